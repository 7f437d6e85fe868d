// popups.cpp - the popups and notices, and the descaling counter page.
//
// The return rule is one function for all of them: the page beneath is
// recorded unless a message page (746, 747, 748, 752, 754) is shown, so a
// popup over another popup returns to the page under both. The descaling
// counter shows its hours in 16-bit page variables, so more than 255 hours
// are shown as they are, and a counter past its interval shows 0 hours left,
// never a wrapped value.
#include "screens/popups.h"

#include "control/boiler.h"
#include "control/cycle_state.h"
#include "control/maintenance_requests.h"
#include "control/phase_scan.h"
#include "data/machine_state.h"
#include "data/param_store.h"
#include "data/working_recipe.h"
#include "frame/device_helpers.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/screen_kit.h"
#include "screens/cooking_page.h"
#include "screens/home_page.h"
#include "screens/page_overlays.h"
#include "screens/ui_text.h"
#include "statemachine/screen_machine.h"

#include <algorithm>
#include <cstdio>

// Builds each popup in shared state: text goes into text_slots, show_message_box draws the page,
// and screen_code names the handler that takes over once the builder returns. A builder that
// records its return does so before it writes screen_code, since the record copies the current
// screen and page. The HACCP prompt, the delayed-start note and the descaling counter leave
// previous_screen and previous_page as they find them. The descaling counter is a full page,
// filled from the boiler counters before it is shown.
std::uint8_t shown_boiler_state = 10;

namespace {

constexpr std::uint8_t kNoticeOpen = 0x10; // cycle_flags byte 1: a core-probe or reminder notice is shown
constexpr std::uint8_t kBarOne = 1;
constexpr std::uint8_t kBarTwo = 0;

void slot(std::size_t n, int text) { set_language_text(text_slots[n], text); }
void empty_slot(std::size_t n) { clear_text(text_slots[n]); }

void zero_popup_offsets()
{
    popup_offset_x = 0;
    popup_offset_y = 0;
}

// The usual ending: the message page with its bar, the screen code, a redraw.
void open_popup(std::uint8_t screen, std::uint16_t page, int focus, std::uint8_t bar)
{
    screen_code = screen;
    show_message_box(page, focus, bar, 0);
    redraw_request = 1;
}

// Hours of a count of ten-minute units, as a 16-bit page value.
std::uint16_t hours_of(std::uint32_t ten_minutes)
{
    // Six ten-minute units make an hour and part hours are dropped: 599 units give 99. The cap is
    // applied before the cast, so a huge count shows 65535 and does not wrap.
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(ten_minutes / 6, 0xFFFF));
}

} // namespace

// Must run before the builder sets screen_code. Called after that, it would pair the popup's own
// code with the old page, and leaving the popup would lead back to the popup.
void remember_page_beneath()
{
    if (message_page_shown())
        return;
    previous_screen = screen_code;
    previous_page = current_page;
}

void show_pause_popup()
{
    zero_popup_offsets();
    // Raised from either of these screens, the popup keeps the return recorded earlier, so leaving
    // it does not lead back to the options or the start prompt.
    if (screen_code != SCREEN_PHASE_OPTIONS && screen_code != SCREEN_START_PROMPT)
        remember_page_beneath();
    slot(1, 312);
    // The value 2 is what show_probe_notice stores for a phase with the PHASE_MULTIPROBE flag;
    // every other value gets text 313.
    slot(2, core_probe_in_use == 2 ? 621 : 313);
    slot(3, 225);
    open_popup(SCREEN_PAUSE, MSGBOX_PAGE_TWO_LINES, 0, kBarOne);
    ui_activity = 1;
}

void show_start_prompt()
{
    zero_popup_offsets();
    remember_page_beneath();
    // This set stays for any preheat_indicator other than 2 and 3. Only the value 2 also changes
    // the caption in slot 3, from 225 to 226.
    int lines[4] = {25, 26, 655, 656};
    int yes = 225;
    if (preheat_indicator == 2) {
        lines[0] = 650, lines[1] = 651, lines[2] = 652, lines[3] = 653;
        yes = 226;
    } else if (preheat_indicator == 3) {
        lines[0] = 646, lines[1] = 647, lines[2] = 648, lines[3] = 649;
    }
    slot(1, lines[0]);
    slot(2, lines[1]);
    slot(5, lines[2]);
    slot(6, lines[3]);
    slot(3, yes);
    slot(4, 541);
    open_popup(SCREEN_START_PROMPT, MSGBOX_PAGE_FOUR_LINES, 1, kBarTwo);
    ui_activity = 1;
}

void show_password_prompt()
{
    zero_popup_offsets();
    remember_page_beneath();
    slot(1, 390);
    slot(2, 391);
    slot(3, 392);
    slot(4, 393);
    open_popup(SCREEN_PASSWORD_PROMPT, MSGBOX_PAGE_TWO_LINES, 1, kBarTwo);
}

void show_boiler_block_prompt()
{
    zero_popup_offsets();
    remember_page_beneath();
    slot(1, 565);
    slot(2, 566);
    slot(3, 225);
    slot(4, 226);
    open_popup(SCREEN_BOILER_BLOCK_PROMPT, MSGBOX_PAGE_TWO_LINES, 1, kBarTwo);
}

void show_mode_blocked_note()
{
    zero_popup_offsets();
    remember_page_beneath();
    slot(1, 627);
    slot(2, 628);
    slot(3, 430);
    open_popup(SCREEN_MODE_BLOCKED_NOTE, MSGBOX_PAGE_TWO_LINES, 0, kBarOne);
}

void show_haccp_prompt()
{
    slot(1, 381);
    slot(2, 345);
    slot(3, 225);
    slot(4, 226);
    open_popup(SCREEN_HACCP_PROMPT, MSGBOX_PAGE_TWO_LINES, 1, kBarTwo);
}

void show_probe_notice()
{
    zero_popup_offsets();
    remember_page_beneath();
    core_probe_in_use = 0;
    // Phases count from 1. The first one with a nonzero SET_SPILLONE decides and the search stops:
    // if phase 1 has 0 and phase 2 is a multi-probe phase with a target, the result is 2, whatever
    // phase 3 holds. With no target in any phase the value stays 0, which selects text 552 below.
    for (int n = 1; n <= RECIPE_PHASES; ++n) {
        const PhaseSlot &phase = phase_table[static_cast<std::size_t>(n)];
        if (phase.SET_SPILLONE != 0) {
            core_probe_in_use = (phase.MODO_COT & PHASE_MULTIPROBE) ? 2 : 1;
            break;
        }
    }
    slot(1, 551);
    slot(2, core_probe_in_use == 0 ? 552 : 553);
    slot(3, 226);
    cycle_flags[1] |= kNoticeOpen;
    screen_code = SCREEN_PROBE_NOTE;
    show_message_box(MSGBOX_PAGE_TWO_LINES, 0, kBarOne, 0);
    redraw_request = 19;
    ui_activity = 1;
}

void show_delayed_start_note()
{
    char line[24];
    slot(1, 332);
    empty_slot(2);
    // Each field is padded to at least two digits, so day 5, month 3, year 24 reads 05/03/24.
    std::snprintf(line, sizeof line, "%02d/%02d/%02d", delayed_start.day, delayed_start.month, delayed_start.year);
    wide_copy(text_slots[5], to_wide(line));
    std::snprintf(line, sizeof line, "%02d:%02d", delayed_start.hour, delayed_start.minute);
    WideText at{};
    set_language_text(at, 333);
    wide_copy(text_slots[6], wide_join_space(at.data(), to_wide(line)));
    empty_slot(3);
    screen_code = SCREEN_DELAYED_START_NOTE;
    show_message_box(MSGBOX_PAGE_FOUR_LINES, -1, kBarOne, 0);
}

void show_boiler_state_note()
{
    zero_popup_offsets();
    remember_page_beneath();
    shown_boiler_state = boiler_state;
    slot(1, 116);
    switch (boiler_state) {
    case 1:
        slot(2, 188);
        break;
    case 2:
    case 3:
        slot(2, 185);
        break;
    case 5:
        slot(2, 186);
        break;
    // Covers every state not listed, 0 and 4 among them.
    default:
        slot(2, 175);
        break;
    }
    // This counter picks the form: zero gives two lines with caption 430, anything else gives four
    // lines with no caption and no focus.
    if (machine_state.boiler_counters_row1.ORE_BOILER == 0) {
        if (current_page == MSGBOX_PAGE_FOUR_LINES) {
            // The home page is built again beneath; the notice keeps its lines.
            const WideText first = text_slots[1];
            const WideText second = text_slots[2];
            show_home_page(HOME_ICON_NONE);
            text_slots[1] = first;
            text_slots[2] = second;
        }
        slot(3, 430);
        (void)watchdog_command(WATCHDOG_KICK);
        screen_code = SCREEN_BOILER_STATE_NOTE;
        show_message_box(MSGBOX_PAGE_TWO_LINES, 0, kBarOne, 0);
    } else {
        text_slots[5] = text_slots[1];
        text_slots[6] = text_slots[2];
        slot(1, 563);
        slot(2, 564);
        empty_slot(3);
        screen_code = SCREEN_BOILER_STATE_NOTE;
        show_message_box(MSGBOX_PAGE_FOUR_LINES, -1, kBarOne, 0);
    }
    redraw_request = 1;
}

void show_descaling_counter()
{
    zero_popup_offsets();
    slot(10, 95);
    set_language_text(title_text, 343);
    const std::uint32_t counted = machine_state.boiler_counters.ORE_BOILER; // ten-minute units
    descaling_hours_since = hours_of(counted);
    slot(1, 44);
    slot(2, 577);
    slot(3, 576);
    edit_max = static_cast<std::int16_t>(std::min<std::uint32_t>(descaling_interval, 0x7FFF));
    // Multiplied in 64 bits, since a large interval times 6 could pass the 32-bit range and make
    // the comparison below wrong.
    const std::uint64_t interval_units = static_cast<std::uint64_t>(descaling_interval) * 6;
    // The comparison comes before the unsigned subtraction, which would wrap once the count passes
    // the interval. Both figures round down, so they need not add up to the interval: 100 hours
    // are 600 units, and a count of 590 shows 98 hours since and 1 hour left.
    edit_min = counted >= interval_units
                   ? 0
                   : static_cast<std::int16_t>(std::min<std::uint64_t>((interval_units - counted) / 6, 0x7FFF));
    const bool automatic = param(249) != 0;
    if (automatic) {
        slot(5, 585);
        const std::int16_t interval = param(257);
        const std::uint32_t base = machine_state.boiler_counters_row1.ORE_BOILER_ON;
        // Counts only the units beyond the base value; a count below the base gives 0. With 1300
        // counted and a base of 1000, since is 50 hours, so an interval of 80 leaves 30 and an
        // interval of 40 leaves 0.
        const std::uint32_t since = counted > base ? (counted - base) / 6 : 0;
        auto_descaling_interval = interval;
        auto_descaling_left =
            static_cast<std::int64_t>(since) >= interval ? 0 : static_cast<std::int16_t>(interval - since);
    }
    show_page(automatic ? PAGE_DESCALING_COUNTER_AUTO : PAGE_DESCALING_COUNTER, -1, 1);
    screen_code = SCREEN_DESCALING_COUNTER;
    redraw_request = 1;
}
