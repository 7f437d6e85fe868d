// page_widgets.h - the interactive layer over the page engine: the touch-zone
// lookup, the focus moves and the moves of the page list.
//
// The list state (provider, row count, selection, top row) lives in the page
// engine and survives show_page; only list_set_provider, list_down and
// list_up change it. Every operation is a no-op (result 0) on a page without
// what it needs: a list box and row template, rows, an occupied focus slot.
#pragma once

#include "screen/page_engine.h"

#include <cstdint>

// Installs the provider for the next page that defines a list: a negative
// count is stored as 0; a selection of -2 or less becomes -1 (none), one past
// the last row the last row.
void list_set_provider(ListRowProvider provider, std::int16_t row_count, std::int16_t selected_row);
// One row down (the selection, or the window when none is selected): 1 when
// something changed, else 0.
int list_down();
int list_up();
// Pixels from the top visible row to the selected row; 0 without a selection.
std::int16_t list_selected_offset();
// Draws row k (0 .. visible - 1) of the window from the row template.
void list_draw_row(int k);

// -1 removes the focus (result 0); an occupied focus number 0-14 moves the
// focus there (result 1); anything else changes nothing (0).
int focus_set(int focus_number);
// The next higher (lower) occupied focus number; they never wrap around.
int focus_next();
int focus_prev();
// Draws the focused object unfocused; focus_index := -1.
void focus_clear();

// The lowest-numbered active touch zone of the page shown last that holds the
// point (edges included), or -1; a point off the 800 x 480 screen gives -1.
int touch_zone_at(int x, int y);
