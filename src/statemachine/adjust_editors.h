// adjust_editors.h - the editors of the adjustment dials of a maker's recipe
// on the phase list 705 (screen 24: chamber, core or humidity on pages
// 756-758; screen 25: the time on pages 762-764), the choice of another
// maker's recipe for the phase list (screen 28, page 787) and the core-probe
// choice of a multi-probe phase (screen 117, pages 623 and 584).
//
// A dial editor writes into the phase of the entry of the dial that opened
// it, never into another entry of the same kind. The time dial moves the
// running phase's remaining time with the phase time, minute for minute, and
// hands it over through store_running_phase_edit.
#pragma once

#include "screen/page_vars.h"

#include <cstdint>

inline constexpr std::int16_t PAGE_PROBE_TARGET_EDITOR = 584;

// The dial (0 to 2) whose editor is open: the entry it edits.
extern std::uint8_t adjust_dial;
// The phase of the time entry while screen 25 runs.
extern std::uint8_t dial_time_phase;
// The time the time dial shows (minutes); the time editor's limits are on this scale.
extern std::uint16_t time_dial_value;
// field_editing (a page variable): 1 while a probe target is being edited on
// screen 117, or a field of the date and time editor is being changed.

void handle_adjust_editor();      // 24
void handle_adjust_time_editor(); // 25
void handle_phase_list_load();    // 28
void handle_probe_choice();       // 117

// The "*" after a maker's recipe name while a pending edit differs.
void apply_name_mark();
