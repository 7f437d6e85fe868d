// screen_kit.h - screen services that many screens share: the message box
// with its button bar, the paged multi-column list, the row index of
// nine-row pages, the reset of the screen state machine's transient state
// and the washing-program texts chosen by a parameter.
//
// The message box leaves the bar as the page whose touch zones and focus are
// in force, with current_page naming the message page. Nothing here presents:
// the caller refreshes, or the screen state machine does at the end of its pass.
#pragma once

#include "screen/page_engine.h"

#include <cstdint>

// Message pages and their button bars (bar page = MSGBOX_BAR_PAGE + type).
inline constexpr std::int16_t MSGBOX_PAGE_TWO_LINES = 746;
inline constexpr std::int16_t MSGBOX_PAGE_FOUR_LINES = 747;
inline constexpr std::int16_t MSGBOX_PAGE_TWO_LINES_LOW = 748;
inline constexpr std::int16_t MSGBOX_PAGE_LARGE_LINE = 752;
inline constexpr std::int16_t MSGBOX_PAGE_FIVE_LINES = 754;
inline constexpr std::int16_t MSGBOX_BAR_PAGE = 794;
inline constexpr std::int16_t MSGBOX_BAR_X = 299;

// current_page kept while a bar or badge is drawn over a page.
extern std::int16_t saved_page;

// The paged multi-column list: columns of `rows` rows side by side, each
// column its own page (column-0 page + k).
struct PagedList {
    std::int16_t cursor;     // selected item, 0 .. count - 1
    std::int16_t first;      // first item of the page shown
    std::int16_t slot;       // position of the cursor on the page, 0 .. rows x columns - 1
    std::uint8_t column;     // column of the cursor
    std::uint8_t rows;       // rows per column
    std::uint8_t columns;    // columns on screen, 1-4
    std::uint8_t drawing_column; // the column being drawn (row providers read it)
    std::int16_t count;      // items
    std::int16_t column0_page;
    std::int16_t track_length; // of the scroll mark, in pixels
    ListRowProvider row_provider;
};
extern PagedList paged_list;

// Draws `page` (a message page) with focus, then the button bar of `bar_type`
// (0 two buttons, 1 one button with the symbol `value`, 2 three buttons);
// another type draws the message page alone.
void show_message_box(std::uint16_t page, int focus, std::uint8_t bar_type, std::uint8_t value);

// Zeroes every field of paged_list but its row provider.
void paged_list_clear();
// 0 draws the list, 10 puts the cursor at first + slot and redraws, any other
// value moves the cursor by that many items; 1 when the selected row within
// its column changed. Asks the screen state machine to present.
int paged_list_scroll(std::int16_t delta);

// The row of an item on lists split into pages of nine rows.
std::int16_t page_row_index(std::int16_t item, std::int16_t page);

// The screen state machine's transient state back to its start values.
void reset_screen_state();

// Parameter 310 chooses the texts of the heavy washing programs.
void select_wash_program_texts();
