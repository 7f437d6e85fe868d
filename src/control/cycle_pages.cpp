// cycle_pages.cpp - the page idioms shared by the supervisor, the cycle
// operations and the board keys.
#include "control/cycle_pages.h"

#include "control/cycle_access.h"
#include "control/cycle_state.h"
#include "control/tray_timers.h"
#include "data/working_recipe.h"
#include "frame/device_helpers.h"
#include "frame/wide_text.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/screen_kit.h"
#include "screens/cooking_page.h"
#include "screens/home_page.h"
#include "screens/level_pages.h"
#include "screens/phase_lists.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

void set_text_slot(int slot, int text)
{
    // A slot outside the table is ignored, so a wrong number changes no text.
    if (slot < 0 || slot >= static_cast<int>(text_slots.size()))
        return;
    wide_copy(text_slots[static_cast<std::size_t>(slot)], language_text(text));
}

void clear_text_slot(int slot)
{
    if (slot < 0 || slot >= static_cast<int>(text_slots.size()))
        return;
    wide_copy(text_slots[static_cast<std::size_t>(slot)], to_wide(""));
}

void save_page_under_popup()
{
    // When a message is already on screen, the page saved under it is kept; otherwise closing the
    // second popup would lead back to the first.
    if (current_page != PAGE_MESSAGE) {
        previous_screen = screen_code;
        previous_page = current_page;
    }
    popup_offset_x = 0;
    popup_offset_y = 0;
}

void show_notice_popup(std::uint8_t screen, int text1, int text2)
{
    // This must come before screen_code is set below, because it records the screen to return to.
    save_page_under_popup();
    set_text_slot(1, text1);
    // A negative text2 means no second line; the slot is emptied so that the text of an earlier
    // popup does not remain.
    if (text2 < 0)
        clear_text_slot(2);
    else
        set_text_slot(2, text2);
    set_text_slot(3, 430);
    screen_code = screen;
    show_message_box(PAGE_MESSAGE, 0, 1, 0);
}

void set_line_by_door()
{
    if (door_is_closed())
        wide_copy(cooking_lines[1], to_wide(""));
    else
        wide_copy(cooking_lines[1], language_text(206));
}

void clear_cooking_lines()
{
    wide_copy(cooking_lines[0], to_wide(""));
    wide_copy(cooking_lines[1], to_wide(""));
}

void draw_subpage(std::int16_t page, std::int16_t x, std::int16_t y)
{
    // The sub-page must not count as the page shown, so current_page is put back afterwards. The
    // origin returns to 0 so that later pages are not drawn shifted.
    const std::int16_t kept = current_page;
    subpage_origin_x = x;
    subpage_origin_y = y;
    show_page(page, -1, 1);
    current_page = kept;
    subpage_origin_x = 0;
    subpage_origin_y = 0;
}

void draw_status_bar() { draw_subpage(static_cast<std::int16_t>(PAGE_STATUS_BAR_BASE + status_bar_kind), 0, 0); }

void reshow_by_recipe_kind(ReshowOptions options)
{
    // Level mode is tested first and wins over the recipe kind. A manual recipe with fewer than
    // two phases goes to the cooking page, a longer one to the running phases, and a maker's
    // recipe back to phase 1 of its list.
    if (level_mode != 0) {
        if (options.clear_level_mark)
            cooking_page_vars.level_edit_mark = 0;
        show_levels_half(list_half, level_cursor);
    } else if (recipe_from_builder == 0) {
        list_half = 0;
        shown_phase = 1;
        if (recipe_phase_count < 2) {
            screen_code = SCREEN_MANUAL_COOKING;
            bind_phase_to_screen(1);
            show_page(PAGE_COOKING, -1, 1);
        } else {
            show_running_phases(0);
        }
    } else {
        if (options.maker_list_running)
            phase_list_state = 4;
        current_phase = 1;
        shown_phase = 1;
        show_phase_list(0);
    }
}

void refresh_after_cooling()
{
    switch (screen_code) {
    case SCREEN_PHASE_LIST_EDITED:
    case SCREEN_PHASE_LIST:
        // Only the two phase lists clear the cooling flag here, and they do so before the list is
        // drawn.
        clear_ctl_flag(0, CTL0_COOLING);
        show_phase_list(screen_code == SCREEN_PHASE_LIST ? 1 : 0);
        redraw_request = 1;
        break;
    case SCREEN_MANUAL_COOKING:
        if (run_state == RUN_IDLE) {
            wide_copy(cooking_lines[0], language_text(25));
            wide_copy(cooking_lines[1], language_text(26));
            start_hint = 1;
        } else {
            start_hint = 0;
            wide_copy(cooking_lines[0], to_wide(""));
            set_line_by_door();
        }
        draw_subpage(402, 0, 0);
        draw_status_bar();
        // draw_subpage restores the page that was current before, so the cooking page has to be
        // named explicitly.
        current_page = PAGE_COOKING;
        redraw_request = 1;
        cooking_page_vars.first_page_flag = 0;
        break;
    case SCREEN_RUNNING_PHASES:
        show_running_phases(list_half);
        break;
    case SCREEN_HOME:
        show_home_page(0);
        break;
    default:
        break;
    }
}

void start_waiting_levels()
{
    // The count is limited to the size of the record table, whatever level_count returns.
    const int count = level_count() < LEVEL_RECORDS ? level_count() : LEVEL_RECORDS;
    for (int i = 0; i < count; ++i) {
        LevelRecord &level = level_records[static_cast<std::size_t>(i)];
        // Only a level with both bits 0x0004 and 0x0040 starts. Its 0x0040 is exchanged for
        // 0x0080, so 0x0044 becomes 0x0084, and its remaining time is loaded from the target. With
        // 0x0040 gone, a second call does not restart it.
        if ((level.flags & 0x0004) && (level.flags & 0x0040)) {
            level.flags = static_cast<std::uint16_t>((level.flags | 0x0080) & ~0x0040);
            level.remaining = level.target;
        }
        (void)watchdog_command(WATCHDOG_KICK);
    }
}
