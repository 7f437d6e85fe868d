// screen_kit.cpp - message box, paged list, nine-row index, screen state
// reset and the washing-program texts.
//
// The paged list keeps its cursor inside the items; an empty list has cursor
// 0 and its scroll mark at the start of the track.
#include "screen/screen_kit.h"

#include "control/alarm_detect.h"
#include "control/cycle_state.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/working_recipe.h"
#include "frame/device_helpers.h"
#include "frame/input_devices.h"
#include "screen/keyboard.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screens/clock_fields.h"
#include "screens/wash_programs.h"
#include "statemachine/password_entry.h"
#include "statemachine/screen_machine.h"

#include <algorithm>
#include <array>

// Builds shared screen services on top of show_page and the list state of the page engine. The
// message box draws two pages, one over the other, and puts current_page back to the first. The
// paged list turns one cursor into a first item, a slot and a column, then draws its columns as
// separate pages that take turns using the engine's single list state. The remaining functions
// choose a row index, return shared screen variables to their start values and rewrite text
// numbers in the washing-program tables.
std::int16_t saved_page = -1;
PagedList paged_list{};

namespace {

int clamp(int v, int low, int high) { return v < low ? low : (v > high ? high : v); }

// The top edge of the button bar for a message page. The low two-line page has its bar at 317 only
// with the one-button bar; with another type it falls through to 277.
std::int16_t bar_y(std::uint16_t page, std::uint8_t bar_type)
{
    if (page == MSGBOX_PAGE_FOUR_LINES || page == MSGBOX_PAGE_FIVE_LINES ||
        (page == MSGBOX_PAGE_TWO_LINES_LOW && bar_type == 1))
        return 317;
    if (page == MSGBOX_PAGE_LARGE_LINE)
        return 307;
    return 277;
}

// Items of each column when the list is drawn.
std::array<int, 4> column_items(int rows, int columns, int count)
{
    // The first column is given its full number of rows even when there are fewer items, so the
    // provider can be asked for rows past the last item. With 5 rows, 3 columns and 12 items the
    // result is 5, 5, 2, 0.
    std::array<int, 4> items{rows, 0, 0, 0};
    if (count <= rows)
        return items;
    if (count > rows * columns) {
        items = {rows, rows, rows, rows};
        return items;
    }
    if (columns == 2 || 2 * rows >= count) {
        items[1] = count - rows;
        return items;
    }
    items[1] = rows;
    if (columns == 3 || 3 * rows >= count) {
        items[2] = count - 2 * rows;
        return items;
    }
    items[2] = rows;
    items[3] = count - 3 * rows;
    return items;
}

} // namespace

void show_message_box(std::uint16_t page, int focus, std::uint8_t bar_type, std::uint8_t value)
{
    (void)watchdog_command(WATCHDOG_KICK);
    // Both values are set before the message page is shown, because its own bar object is drawn
    // during that call.
    msgbox_type = bar_type;
    msgbox_value = value;
    show_page(static_cast<std::int16_t>(page), focus, 1);
    if (bar_type > 2)
        return; // the page's own bar object finds no page and draws nothing
    subpage_origin_x = MSGBOX_BAR_X;
    subpage_origin_y = bar_y(page, bar_type);
    // Taken after the message page is shown, so it names that page; the bar's show_page would
    // otherwise leave current_page on the bar.
    saved_page = current_page;
    show_page(static_cast<std::int16_t>(MSGBOX_BAR_PAGE + bar_type), focus, 1);
    current_page = saved_page;
    // Back to zero, or the next page shown would be drawn shifted by the bar's offset.
    subpage_origin_x = subpage_origin_y = 0;
}

void paged_list_clear()
{
    const ListRowProvider provider = paged_list.row_provider;
    paged_list = PagedList{};
    paged_list.row_provider = provider;
}

int paged_list_scroll(std::int16_t delta)
{
    PagedList &p = paged_list;
    const int rows = p.rows;
    const int columns = p.columns;
    const int per_page = rows * columns;
    const int count = p.count;
    const std::array<int, 4> items = column_items(rows, columns, count);

    bool page_moved = false;
    if (delta != 10) {
        p.cursor = static_cast<std::int16_t>(count > 0 ? clamp(p.cursor + delta, 0, count - 1) : 0);
        int slot = clamp(p.slot + delta, 0, per_page > 0 ? per_page - 1 : 0);
        slot = count > 0 ? std::min(slot, count - 1) : 0;
        p.slot = static_cast<std::int16_t>(slot);
        if (p.cursor >= per_page && (p.slot == per_page - 1 || p.slot == 0)) {
            p.first = static_cast<std::int16_t>(p.first + delta);
            page_moved = true;
        }
        if (p.cursor < p.first) {
            p.first = p.cursor;
            page_moved = true;
        }
        // Keeps the last page full: 12 items at 10 per page allow a first item of 2 at most. The
        // lower limit is applied last, since a list shorter than a page makes count - per_page
        // negative.
        p.first = static_cast<std::int16_t>(std::max(std::min<int>(p.first, count - per_page), 0));
    } else {
        p.cursor = static_cast<std::int16_t>(p.first + p.slot);
    }

    int row = 0;
    int column = 0;
    int changed = 0;
    // A cleared list has no rows yet; the test avoids a division by zero and leaves row and column
    // at 0.
    if (rows != 0) {
        row = p.slot % rows;
        column = p.slot / rows;
        changed = row != list_selected_row ? 1 : 0;
        list_selected_row = static_cast<std::int16_t>(row);
    }

    // An empty list has its mark at the start (no division by zero).
    const int percent = (p.cursor == 0 || count <= 0) ? 0 : (100 * p.cursor + 100) / count;
    // The mark counts the cursor's item as passed: cursor 4 of 10 items gives 500 / 10 = 50
    // percent, or 100 pixels on a track of 200. The last item gives 100 percent, the first is set
    // to 0.
    paged_list_scroll_pos = static_cast<std::int16_t>(static_cast<double>(p.track_length) * percent / 100.0);

    if (column != p.column || page_moved || delta == 0 || delta == 10) {
        p.column = static_cast<std::uint8_t>(column);
        auto draw_column = [&](int k) {
            // Set before the provider is installed and the page shown, because the provider gets
            // only a row number and reads the column from here. Columns without the cursor are
            // drawn with selection -1.
            p.drawing_column = static_cast<std::uint8_t>(k);
            list_set_provider(p.row_provider, static_cast<std::int16_t>(items[static_cast<std::size_t>(k)]),
                              static_cast<std::int16_t>(k == column ? row : -1));
            show_page(static_cast<std::int16_t>(p.column0_page + k), -1, 1);
        };
        // The cursor's column last, so that the list state left behind is its own.
        for (int k = 0; k < columns && k < 4; ++k)
            if (k != column)
                draw_column(k);
        if (column < columns && column < 4)
            draw_column(column);
    } else {
        p.drawing_column = p.column;
        list_redraw();
    }
    redraw_request = 1;
    return changed;
}

std::int16_t page_row_index(std::int16_t item, std::int16_t page)
{
    // An item beyond the page shown gives its bottom row: item 12 is row 9 on page 0 and row 3 on
    // page 1, while item 20 is row 9 on page 1 and row 2 on page 2.
    if (item <= 10)
        return item;
    if (page == 0)
        return 9;
    if (item <= 18)
        return static_cast<std::int16_t>(item - 9);
    if (page == 1)
        return 9;
    return static_cast<std::int16_t>(item - 18);
}

void reset_screen_state()
{
    home_zone = 0;
    last_injected_button = 0xFFFF;
    touch_zone = TOUCH_NO_FINGER;
    // The screen machine's touch bits: no keyboard page, and no touch left
    // marked consumed by a page that is gone (its handler would have cleared it).
    touch_flags &= static_cast<std::uint8_t>(~(INPUT_KEYBOARD_PAGE | INPUT_CONSUMED));
    redraw_request = 0;
    clock_changed = 0;
    recipe_category_flags = {};
    buzzer_silenced = 0;
    alarm_reset_request = 0;
    phase_list_state = 0;
    popup_offset_y = 0;
    subpage_origin_y = 0;
    burner_test_hold_ignition = 0;
    burner_test_low_fire = 0;
    door_check_off = 0;
    recipe_db_error = 0;
    list_half = 0;
    keyboard_shift = 0;
    keyboard_force_upper = 0;
    keyboard_force_lower = 0;
    selected_item = 0;
    buzzer_request = 0;
    preheat_hold = 0;
    recipe_from_builder = 0;
    level_mode = 0;
    current_category = 0;
    category_group = 0;
    // Only the masked bits are cleared in these three bytes; the other bits keep their values.
    cycle_flags[4] &= static_cast<std::uint8_t>(~0x03);
    cycle_flags[5] &= static_cast<std::uint8_t>(~0x20);
    cycle_flags[8] &= static_cast<std::uint8_t>(~0x04);
    screen_state_counter = 6;
}

void select_wash_program_texts()
{
    // Parameter numbers start at 1 and the array at 0, so parameter 310 is at index 309.
    const bool alternative = param_values[309] != 0;
    for (int set : {2, 3, 5}) {
        for (WashProgram &program : wash_program_sets[static_cast<std::size_t>(set)]) {
            if (program.mode == 24 || program.mode == 28) {
                // Both settings write title and row, so the function can run again after the
                // parameter changes. Texts 521 and 523 belong to modes 24 and 28 normally, and
                // pass to modes 25 and 29 in the alternative.
                program.title = alternative ? 601 : 521;
                program.row = alternative ? 602 : 523;
            } else if (program.mode == 25 || program.mode == 29) {
                program.title = alternative ? 521 : 113;
                program.row = alternative ? 523 : 180;
            }
        }
    }
}
