// phase_list_handlers.h - the handlers of the two phase lists of a maker's
// recipe: screen 118 (page 706, the plain list) and screen 13 (page 705, the
// list with the adjustment dials).
//
// A locked recipe accepts touches only on its adjustable values; during a
// cycle only the running phase and the later ones accept touches. The
// editors they open (screens 92, 93, 24, 25, 117) return to the list they
// came from, and write into the phase that was touched.
#pragma once

#include <cstdint>

void handle_phase_list();        // 118
void handle_phase_list_edited(); // 13

// The editors of a phase's column A (chamber) and B (time, core or probe
// choice), opened from screen `from` (13, 118 or 94) for phase n. From 94 the
// pending edits play no part.
void open_chamber_editor(int n, std::uint8_t from);
void open_column_b_editor(int n, std::uint8_t from);
// The delayed-start popup over screen `from` at the popup offset (x, y).
void open_delayed_start(std::uint8_t from, std::int16_t x, std::int16_t y);
// The working recipe stored as a new user recipe, then the user book.
void save_as_user_recipe();
// The first pending edit of `kind` on phase n: its index 0 to 2, or -1.
int pending_edit_of(int n, std::uint8_t kind);
