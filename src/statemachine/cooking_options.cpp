// cooking_options.cpp - the cooking options popup, its sub-pages and the
// readings page.
//
// Each sub-page stores only when its choice was offered (never from a
// notice) and then returns to the popup, or to the cooking page when START
// ended the stack. The delta-T choice switches the reduced fan with it, as the
// options always did. A notice closes on its confirm like any sub-page.
#include "statemachine/cooking_options.h"

#include "control/alarm_detect.h"
#include "control/board_status.h"
#include "control/cycle_operations.h"
#include "control/cycle_state.h"
#include "control/tick_service.h"
#include "data/param_store.h"
#include "data/working_recipe.h"
#include "frame/input_devices.h"
#include "frame/wide_text.h"
#include "screen/keyboard.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screens/cooking_page.h"
#include "screens/phase_lists.h"
#include "screens/phase_popups.h"
#include "screens/service_pages.h"
#include "screens/ui_text.h"
#include "screens/washing_pages.h"
#include "statemachine/cooking_handlers.h"
#include "statemachine/handler_inputs.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"
#include "statemachine/value_editors.h"

#include <algorithm>
#include <cstdio>

namespace {

// Two-row lists hand this x to option_list for the tail rows, while the four-row lists hand it 0.
constexpr std::int16_t kTwoRowTail = 800;
constexpr std::uint8_t kStatusBarTimeEditor = 5;
constexpr std::uint8_t kVentRestarted = 0x10; // cycle_flags byte 7
constexpr int kRowReadings = 7;

// Phase numbers start at 1, so phase_table[1] is the first phase. Both accessors pass the number
// through clamp_phase before indexing the table.
PhaseSlot &shown() { return phase_table[clamp_phase(shown_phase)]; }
PhaseSlot &last_phase() { return phase_table[clamp_phase(recipe_phase_count)]; }
bool idle() { return run_state == RUN_IDLE; }
bool running() { return run_state != RUN_IDLE; }
bool shown_is_running_phase() { return running() && shown_phase == current_phase; }
// Judged by the screen the popup returns to, because screen_code already names the popup or one of
// its sub-pages while these functions run.
bool level_page() { return edit_return_screen == SCREEN_LEVEL_COOKING; }
std::uint16_t mode_of(const PhaseSlot &p) { return p.MODO_COT & PHASE_MODE_MASK; }
// A row keeps the same screen_code whether it offers a choice or only a notice, so the page shown
// is what tells the two apart. store_option relies on this to store nothing from a notice.
bool on_notice() { return current_page == PAGE_OPTION_NOTICE; }

// Offsets and texts are set before show_page draws with them. The caller has already set
// screen_code to its row, so handle_option_page takes the confirm and finds PAGE_OPTION_NOTICE.
void notice(int title, int line, std::int16_t offset_y)
{
    popup_offset_x = 0;
    popup_offset_y = offset_y;
    set_language_text(text_slots[1], title);
    set_language_text(text_slots[2], line);
    confirm_mode = CONFIRM_MODE_NOTICE;
    show_page(PAGE_OPTION_NOTICE, -1, 1);
}

// The current state becomes the initial focus: 1 for on, 0 for off. The store functions test
// focus_index == 1, so the two numberings have to stay in step.
void yes_no_choice(std::int16_t page, int title, bool on)
{
    popup_offset_x = 0;
    popup_offset_y = 0;
    set_language_text(text_slots[1], title);
    set_language_text(confirm_lines[2], 436);
    set_language_text(confirm_lines[3], 435);
    confirm_mode = CONFIRM_MODE_CHOICE;
    show_page(page, on ? 1 : 0, 1);
}

// Callers fill option_captions and text_slots[1] first. The sub-page origin is cleared only after
// show_page, so an origin set by the caller, such as the -60 of row_time_options, is still in
// place for this one draw and does not carry over to the next page.
void option_list(int rows, int selected, std::int16_t tail_x, std::int16_t height)
{
    recent_list_height = height;
    option_tail_rows_x = tail_x;
    list_set_provider(option_caption_row, static_cast<std::int16_t>(rows), static_cast<std::int16_t>(selected));
    show_page(PAGE_OPTION_LIST, -1, 1);
    subpage_origin_x = 0;
    subpage_origin_y = 0;
    confirm_mode = CONFIRM_MODE_CHOICE;
}

// Shows one of the four captions the caller has just put in option_captions; an index outside 0 to
// 3 falls back to 0. store_option recognises this page and stores nothing from it.
void read_only_choice(int choice)
{
    popup_offset_x = 0;
    popup_offset_y = 0;
    const std::size_t i = choice >= 0 && choice < 4 ? static_cast<std::size_t>(choice) : 0;
    wide_copy(option_choice_text, option_captions[i].data());
    show_page(PAGE_OPTION_CHOICE_READONLY, static_cast<int>(i), 1);
}

// Rebuilds the caption from vent_preopen_value, so it has to run again after each change of that
// value and before the list is drawn.
void vent_row1_caption()
{
    char text[40];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(vent_preopen_value));
    WideText number{};
    wide_copy(number, to_wide(text));
    wide_copy(option_captions[1], wide_join_space(number.data(), language_text(216)));
}

void open_minutes_view(std::int16_t offset_y)
{
    consume_touch();
    screen_code = SCREEN_TIME_EDITOR;
    // Minimum, maximum and value are all the elapsed minutes, which leaves the time editor no room
    // to change the figure: it serves as a display here.
    edit_min = edit_max = edit_value = cycle_elapsed_minutes;
    set_time_fields(edit_value);
    // Format 1 is for a negative value, 2 from 600 minutes up and 0 in between: 599 gives 0, 600
    // gives 2.
    time_format = edit_value < 0 ? 1 : (edit_value >= 600 ? 2 : 0);
    previous_page = PAGE_COOKING_OPTIONS;
    previous_screen = SCREEN_TIME_EDITOR;
    popup_offset_x = 200;
    popup_offset_y = offset_y;
    set_cycle_flag(CF_TIME_EDIT_ALARM);
    status_bar_kind = kStatusBarTimeEditor;
    show_page(PAGE_PHASE_TIME_EDITOR, -1, 1);
}

// --- the rows of the popup
void row_time_options()
{
    // The text chosen for row 0 also decides its action. With 324 a two-row list opens, and
    // store_option later leads to the time editor (row 1) or the elapsed minutes; with another
    // text the elapsed minutes open at once.
    if (options_row0_text() == 324) {
        screen_code = SCREEN_OPTION_ROW0;
        set_language_text(option_captions[0], 547);
        set_language_text(option_captions[1], 548);
        set_language_text(text_slots[1], 324);
        subpage_origin_x = 0;
        subpage_origin_y = -60;
        option_list(2, 0, kTwoRowTail, 0);
    } else {
        open_minutes_view(-330);
    }
}

void row_delta_t()
{
    PhaseSlot &p = shown();
    edit_old_value = p.MODO_COT;
    screen_code = SCREEN_OPTION_ROW1;
    set_language_text(text_slots[1], 70);
    // While delta-T is on, SET_CAMERA holds the difference and not a chamber temperature. The
    // chamber setpoint is therefore remembered only while the flag is off, and store_delta_t puts
    // it back when the option is switched off.
    if (!(p.MODO_COT & PHASE_DELTA_T))
        chamber_setpoint_memory = p.SET_CAMERA;
    if (running() && p.SET_TIMER != 0)
        p.MODO_COT = static_cast<std::uint16_t>(p.MODO_COT & ~PHASE_DELTA_T);
    popup_offset_x = 0;
    popup_offset_y = 0;
    // Delta-T is relative to a core target, so a phase with SET_SPILLONE at 0 gets only the
    // notice, as do level programs, the excluded operating modes and an active core probe alarm.
    if (level_page() || p.SET_SPILLONE == 0 || operating_mode > 17 || operating_mode == MODE_FINISHING ||
        operating_mode == MODE_HOLDING || alarm_active(ALARM_CORE_PROBE))
        notice(211, 212, 0);
    else
        yes_no_choice(PAGE_OPTION_YES_NO_DELTA_T, 70, (p.MODO_COT & PHASE_DELTA_T) != 0);
}

void row_vent()
{
    PhaseSlot &p = shown();
    edit_old_value = p.MODO_COT;
    vent_preopen_value = p.PREAP_SFIATO;
    screen_code = SCREEN_OPTION_ROW2;
    const bool timed = p.SET_TIMER != 0 && p.SET_TIMER != PHASE_TIME_UNLIMITED;
    // The pre-opening time is offered only for a convection phase without humidity, with a finite
    // time and with the vent not already set open. The minutes are counted back from the end of
    // the phase, which an unlimited phase does not have.
    if (mode_of(p) == PHASE_CONVECTION && p.SET_UMIDITA == 0 && timed && !(p.MODO_COT & PHASE_VENT_OPEN)) {
        set_language_text(text_slots[1], 71);
        set_language_text(option_captions[0], 215);
        edit_min = 0;
        // The vent can open at most one minute less than the remaining or set time before the end:
        // a 20-minute phase allows 0 to 19. The floor at 0 keeps the range valid for the clamp
        // when less than a minute is left.
        edit_max = static_cast<std::int16_t>(running() ? phase_minutes_left - 1 : p.SET_TIMER - 1);
        if (edit_max < 0)
            edit_max = 0;
        vent_preopen_value = std::clamp(vent_preopen_value, edit_min, edit_max);
        vent_row1_caption();
        popup_offset_x = 0;
        popup_offset_y = 0;
        confirm_style = p.PREAP_SFIATO != 0 ? 4 : ((p.MODO_COT & PHASE_VENT_OPEN) ? 1 : 0);
        // Row 1, the one with the minutes, starts selected. The encoder then changes its number
        // through vent_encoder and does not move the selection.
        option_list(2, 1, kTwoRowTail, 0);
    } else if (p.SET_TIMER == PHASE_TIME_UNLIMITED || (p.MODO_COT & PHASE_VENT_OPEN)) {
        notice(211, 212, 50);
    } else {
        notice(71, 217, 50);
    }
}

void row_fan_option()
{
    PhaseSlot &p = shown();
    edit_old_value = p.MODO_COT;
    screen_code = SCREEN_OPTION_ROW3;
    const bool option = (p.MODO_COT & PHASE_FAN_OPTION) != 0;
    // The choice is open on a phase that is not being cooked. On the running phase the row only
    // reports the state through a notice, and store_option ignores notices.
    if (!shown_is_running_phase())
        yes_no_choice(PAGE_OPTION_YES_NO, 218, option);
    else if (option)
        notice(218, 435, 100);
    else
        notice(211, 212, 100);
}

void row_holding()
{
    edit_old_value = recipe_finishes;
    screen_code = SCREEN_OPTION_ROW4;
    set_language_text(option_captions[0], 436);
    set_language_text(option_captions[1], 219);
    set_language_text(option_captions[2], 220);
    set_language_text(option_captions[3], 221);
    set_language_text(text_slots[1], 73);
    const PhaseSlot &first = phase_table[1];
    // A stored option outside 0 to 3 is shown as 0, so the selection stays inside the four
    // captions.
    const int choice = holding_option() > 3 ? 0 : holding_option();
    // Holding follows the whole recipe, so the first phase decides: it must exist and have an end.
    // There is no idle test here, unlike in row_finishing, so the list also opens during a cycle.
    if (mode_of(first) == 0 || level_page() || first.SET_TIMER == PHASE_TIME_UNLIMITED) {
        if (level_page())
            notice(211, 212, 180);
        else
            read_only_choice(choice);
        return;
    }
    const std::uint16_t high = recipe_finishes & 0xF0;
    // A high nibble of 1, 2 or 3 means an option is already stored, and its chamber target is
    // kept. Otherwise the target is loaded from a parameter, so the editor opened by store_holding
    // has a starting value.
    if (high != 0x10 && high != 0x20 && high != 0x30)
        holding_chamber_target = param(choice <= 1 ? 110 : (choice == 2 ? 111 : 112));
    holding_core_target = last_phase().SET_SPILLONE;
    popup_offset_x = 0;
    popup_offset_y = 0;
    option_list(4, choice, 0, 125);
}

void row_finishing()
{
    edit_old_value = recipe_finishes;
    screen_code = SCREEN_OPTION_ROW5;
    set_language_text(option_captions[0], 436);
    set_language_text(option_captions[1], 112);
    set_language_text(option_captions[2], 222);
    set_language_text(option_captions[3], 521);
    set_language_text(text_slots[1], 74);
    const PhaseSlot &first = phase_table[1];
    const int choice = finishing_option_low() > 3 ? 0 : finishing_option_low();
    // Finishing can be changed only before the cycle starts, on a non-empty first phase with a
    // finite time, outside level programs. During a cycle the stored choice is shown read-only.
    if (idle() && mode_of(first) != 0 && !level_page() && first.SET_TIMER != PHASE_TIME_UNLIMITED) {
        popup_offset_x = 0;
        popup_offset_y = 0;
        option_list(4, choice, 0, 125);
    } else if (idle() || level_page()) {
        notice(211, 212, 100);
    } else {
        read_only_choice(choice);
    }
}

void row_multiprobe()
{
    PhaseSlot &p = shown();
    edit_old_value = p.MODO_COT;
    screen_code = SCREEN_OPTION_ROW6;
    const bool multiprobe = (p.MODO_COT & PHASE_MULTIPROBE) != 0;
    // Multi-probe is offered only on the last phase of the recipe, and only while that phase is
    // not running; elsewhere a notice reports the state.
    if (shown_phase == recipe_phase_count && !shown_is_running_phase())
        yes_no_choice(PAGE_OPTION_YES_NO, 620, multiprobe);
    else if (multiprobe)
        notice(620, 435, 100);
    else
        notice(211, 212, 100);
}

void run_option_row(int row)
{
    switch (row) {
    case 0:
        row_time_options();
        break;
    case 1:
        row_delta_t();
        break;
    case 2:
        row_vent();
        break;
    case 3:
        row_fan_option();
        break;
    case 4:
        row_holding();
        break;
    case 5:
        row_finishing();
        break;
    case 6:
        row_multiprobe();
        break;
    case kRowReadings:
        show_readings();
        break;
    default:
        break;
    }
}

// --- the option return
void option_return()
{
    // Leaves a sub-page after its store. START has by then set screen_code to edit_return_screen,
    // which is how this function knows to close the whole stack; after a plain confirm the codes
    // differ and the page that opened the option is shown again.
    keyboard_mark_key(20);
    selected_item = -1;
    consume_touch();
    clear_keyboard_touch_mark();
    if (screen_code == edit_return_screen) {
        if (screen_code == SCREEN_RUNNING_PHASES)
            show_running_phases(list_half);
        else
            show_page(edit_return_page, -1, 1);
    } else {
        screen_code = option_return_screen;
        if (option_return_screen == SCREEN_COOKING_OPTIONS)
            show_cooking_options(info_focus);
        else if (option_return_screen == SCREEN_RUNNING_PHASES)
            show_running_phases(list_half);
        else
            show_page(option_return_page, info_focus, 1);
    }
    redraw_request = 1;
}

// The way out without storing, used by the back key and by the timeout of the holding page.
void back_to_popup()
{
    screen_code = option_return_screen;
    if (option_return_screen == SCREEN_COOKING_OPTIONS)
        show_cooking_options(info_focus);
    else
        show_page(option_return_page, info_focus, 1);
    consume_touch();
    redraw_request = 1;
}

void set_fan_option_icons(bool option)
{
    // The fan setpoint picks which of the two icons is lit and the option picks its state: 2 when
    // on, 1 when off. The other icon is set to 0, so the two are not lit together.
    const bool reduced = shown().SET_VENTOLE <= fan_reduced_limit();
    const std::uint8_t on = option ? 2 : 1;
    icon_fan_full = reduced ? 0 : on;
    icon_fan_reduced = reduced ? on : 0;
}

// --- the stores; false when the page leaves by itself (an editor opened)
bool store_delta_t()
{
    PhaseSlot &p = shown();
    if (focus_index == 1) {
        core_state = 3;
        temp_kind_state = 2;
        popup_offset_x = -115;
        popup_offset_y = 125;
        previous_screen = SCREEN_COOKING_OPTIONS;
        previous_page = PAGE_COOKING_OPTIONS;
        time_mode_state = 0;
        edit_min = 0;
        // In steam the difference may only fill the gap between the core target and param(42). If
        // that parameter were 130 and the core target 70, the limit would be 60. The other modes
        // take param(50) directly.
        edit_max = mode_of(p) == PHASE_STEAM ? static_cast<std::int16_t>(param(42) - p.SET_SPILLONE) : param(50);
        // Must be read before the flag is set further down: only if delta-T was already on does
        // SET_CAMERA hold a difference to start from; otherwise the editor starts at 0.
        core_setpoint_value = (p.MODO_COT & PHASE_DELTA_T) ? p.SET_CAMERA : 0;
        edit_value = core_setpoint_value;
        keep_edit_value_in_limits();
        edit_target = &core_setpoint_value;
        msgbox_type = temperature_unit_mark();
        editor_unit_shown = 1;
        editor_kind = EDITOR_CORE;
        screen_code = SCREEN_VALUE_EDITOR;
        show_page(PAGE_VALUE_EDITOR, -1, 1);
        consume_touch();
        p.MODO_COT |= PHASE_DELTA_T;
        recipe_has_delta_t = 1;
        delta_t_edit = 1;
    } else {
        core_state = 1;
        p.MODO_COT = static_cast<std::uint16_t>(p.MODO_COT & ~PHASE_DELTA_T);
        // Puts back the chamber setpoint that row_delta_t remembered, in the phase and in the live
        // set_temperature, since the difference means nothing without the flag.
        p.SET_CAMERA = chamber_setpoint_memory;
        set_temperature = chamber_setpoint_memory;
        recipe_has_delta_t = 0;
        temp_kind_state = 1;
        consume_touch();
    }
    // The reduced fan goes with delta-T, as this option has always set it.
    if (p.MODO_COT & PHASE_DELTA_T) {
        p.MODO_COT |= PHASE_FAN_REDUCED;
        temp_kind_state = 2;
        time_state = 3;
        // False tells handle_option_page that the value editor is now on screen. Calling
        // option_return after this would replace the editor with the popup.
        return false;
    }
    p.MODO_COT = static_cast<std::uint16_t>(p.MODO_COT & ~PHASE_FAN_REDUCED);
    return true;
}

void store_vent()
{
    PhaseSlot &p = shown();
    if (list_selected_row != 0 && list_selected_row != 1)
        return;
    // A timed pre-opening and a permanently open vent exclude each other, so storing the minutes
    // drops the open flag.
    p.MODO_COT = static_cast<std::uint16_t>(p.MODO_COT & ~PHASE_VENT_OPEN);
    p.PREAP_SFIATO = vent_preopen_value;
    icon_vent = vent_preopen_value == 0 ? 0 : 2;
    if (running()) {
        cycle_flags[7] &= static_cast<std::uint8_t>(~kVentRestarted);
        // Converts minutes before the end into the remaining-minutes count the running cycle works
        // with: 30 minutes left and a pre-opening of 10 give 20. A negative result becomes 0.
        const int left = phase_minutes_left - p.PREAP_SFIATO;
        vent_preopen_minutes = static_cast<std::int16_t>(left > 0 ? left : 0);
    }
}

void store_fan_option()
{
    PhaseSlot &p = shown();
    if (focus_index == 1) {
        // Switching the option on also sets the reduced fan; switching it off clears only the
        // option's own flag.
        p.MODO_COT |= PHASE_FAN_OPTION | PHASE_FAN_REDUCED;
        set_fan_option_icons(true);
    } else {
        p.MODO_COT = static_cast<std::uint16_t>(p.MODO_COT & ~PHASE_FAN_OPTION);
        set_fan_option_icons(false);
    }
}

void store_multiprobe()
{
    PhaseSlot &p = shown();
    if (focus_index == 1) {
        p.MODO_COT |= PHASE_MULTIPROBE;
        // Outside level programs multi-probe cooking clears the phase time.
        if (level_mode == 0)
            p.SET_TIMER = 0;
    } else {
        p.MODO_COT = static_cast<std::uint16_t>(p.MODO_COT & ~PHASE_MULTIPROBE);
        multiprobe_marks[0] = 0;
        // This array starts at 0 while phases start at 1, so phase 1 uses entry 0. Both probe
        // targets are cleared along with the flag, leaving none behind for a phase without
        // multi-probe.
        auto &targets = recipe_probe_setpoints[static_cast<std::size_t>(clamp_phase(shown_phase) - 1)];
        targets[0] = 0;
        targets[1] = 0;
    }
}

// Screen 52: false when the value editor opened.
bool store_holding()
{
    popup_offset_x = 200;
    const int row = list_selected_row < 0 ? 0 : (list_selected_row > 3 ? 3 : list_selected_row);
    popup_offset_y = row <= 1 ? 0 : (row == 2 ? 50 : 100);
    // Holding lives in the high nibble of recipe_finishes and finishing in the low one, so each
    // store keeps the other's half: 0x12 with row 3 becomes 0x32 here, and store_finishing with
    // row 1 then makes it 0x31.
    recipe_finishes = static_cast<std::uint16_t>((recipe_finishes & 0x000F) | (row << 4));
    set_option_captions();
    finish_value_edit = 0;
    // Row 0 needs no target. After START screen_code already equals edit_return_screen, so the
    // choice is stored without opening the editor and the target set by row_holding stands.
    if (row == 0 || screen_code == edit_return_screen)
        return true;
    finish_value_edit = 1;
    previous_screen = SCREEN_COOKING_OPTIONS;
    previous_page = PAGE_COOKING_OPTIONS;
    msgbox_type = temperature_unit_mark();
    editor_unit_shown = 1;
    const std::uint8_t unit = static_cast<std::uint8_t>(param(76) & 0xff);
    // The last phase decides which target is edited. Without a core target it is the chamber
    // temperature, from 30 to 200 degrees Celsius converted to the display unit; with one it is
    // the core temperature, which may not exceed that phase's own target.
    if (last_phase().SET_SPILLONE == 0) {
        edit_target = &holding_chamber_target;
        editor_kind = EDITOR_SET_TEMPERATURE;
        edit_min = c_to_display(30, DEC_TEMPERATURE, unit);
        edit_max = c_to_display(200, DEC_TEMPERATURE, unit);
        edit_value = holding_chamber_target;
    } else {
        edit_target = &holding_core_target;
        editor_kind = EDITOR_CORE;
        edit_min = c_to_display(0, DEC_TEMPERATURE, unit);
        edit_max = last_phase().SET_SPILLONE;
        edit_value = holding_core_target;
    }
    keep_edit_value_in_limits();
    screen_code = SCREEN_VALUE_EDITOR;
    show_page(PAGE_VALUE_EDITOR, -1, 1);
    consume_touch();
    return false;
}

void store_finishing()
{
    const int row = list_selected_row < 0 ? 0 : (list_selected_row > 3 ? 3 : list_selected_row);
    recipe_finishes = static_cast<std::uint16_t>((recipe_finishes & 0x00F0) | row);
    set_option_captions();
}

// The vent page is left out although it also shows PAGE_OPTION_LIST: there the encoder changes
// minutes, and a touch confirms without moving the selection.
bool list_page(std::uint8_t page)
{
    return page == SCREEN_OPTION_ROW5 || page == SCREEN_OPTION_ROW4 || page == SCREEN_OPTION_ROW0;
}
bool choice_page(std::uint8_t page)
{
    return page == SCREEN_OPTION_ROW1 || page == SCREEN_OPTION_ROW3 || page == SCREEN_OPTION_ROW6;
}

// The store of the page shown; false when the page left by itself.
bool store_option(std::uint8_t page)
{
    // Guards all the stores: a confirm on a notice or a read-only choice returns true, so the page
    // closes normally with the recipe unchanged.
    const bool offered = !on_notice() && current_page != PAGE_OPTION_CHOICE_READONLY;
    if (!offered)
        return true;
    switch (page) {
    case SCREEN_OPTION_ROW0:
        if (list_selected_row == 1) {
            show_time_editor();
        } else {
            open_minutes_view(-230);
        }
        // Both branches have opened another screen, so the caller must not run option_return over
        // it.
        return false;
    case SCREEN_OPTION_ROW1:
        return store_delta_t();
    case SCREEN_OPTION_ROW2:
        store_vent();
        return true;
    case SCREEN_OPTION_ROW3:
        store_fan_option();
        return true;
    case SCREEN_OPTION_ROW6:
        store_multiprobe();
        return true;
    case SCREEN_OPTION_ROW5:
        store_finishing();
        return true;
    case SCREEN_OPTION_ROW4:
        return store_holding();
    default:
        return true;
    }
}

void mark_maker_change(std::uint8_t page)
{
    if (recipe_from_builder != 0) {
        const bool finiture = page == SCREEN_OPTION_ROW5;
        // Compared with the word the row saved in edit_old_value on opening: recipe_finishes for
        // the finishing page, MODO_COT for the others. The comparison must come after the store,
        // and confirming an unchanged choice does not mark the recipe.
        const std::uint16_t now = finiture ? recipe_finishes : shown().MODO_COT;
        const bool compared = page == SCREEN_OPTION_ROW3 || page == SCREEN_OPTION_ROW6 ||
                              page == SCREEN_OPTION_ROW5 || page == SCREEN_OPTION_ROW2;
        if (compared && now != edit_old_value)
            recipe_changed = 1;
    }
    edit_old_value = 0;
}

void vent_encoder()
{
    if (encoder_steps == 0)
        return;
    // Only the direction of the encoder counts: a reading of 3 steps still adds one minute. The
    // result stays within the limits row_vent set.
    const int v = vent_preopen_value + (encoder_steps < 0 ? -1 : 1);
    vent_preopen_value = static_cast<std::int16_t>(std::clamp<int>(v, edit_min, edit_max));
    vent_row1_caption();
    list_set_provider(option_caption_row, 2, 1);
    show_page(PAGE_OPTION_LIST, -1, 1);
    redraw_request = 1;
}

} // namespace

// Runs the popup's rows. A touch or the encoder selects one, and a confirm or the touch latch runs
// it through run_option_row, which opens a sub-page served by handle_option_page or the readings.
void handle_cooking_options()
{
    // 1.
    if (touch_pressed()) {
        int row = button_code;
        // In this variant the second row stands for the readings, so button 1 becomes row 7. The
        // mapping is repeated before the row runs because the encoder can leave the selection at a
        // plain 1.
        if (options_variant != 0 && row == 1)
            row = kRowReadings;
        list_selected_row = static_cast<std::int16_t>(row);
        list_redraw();
        touch_latch = 1;
        ui_activity = 1;
    }
    clear_consumed();
    // 2.
    if (encoder_steps != 0) {
        (void)(encoder_steps < 0 ? list_up() : list_down());
        redraw_request = 1;
        ui_activity = 1;
    }
    // 3. START while idle ends the stack on the cooking page.
    if (start_key() && idle() && mode_of(shown()) != 0) {
        touch_latch = 1;
        screen_code = edit_return_screen;
        if (edit_return_screen != SCREEN_RUNNING_PHASES)
            show_page(edit_return_page, -1, 1);
        consume_touch();
        ui_activity = 1;
        // A maker's recipe starts from its phase list, so the phases go back to the first one.
        if (edit_return_screen == SCREEN_RECIPE_COOKING) {
            phase_list_state = 4;
            current_phase = 1;
            shown_phase = 1;
        }
        list_half = 0;
        if (edit_return_screen == SCREEN_RUNNING_PHASES)
            show_running_phases(0);
        // With no row selected, the confirm step below cannot open an option on top of the page
        // START has just shown.
        list_selected_row = -1;
        redraw_request = 1;
    }
    // 4.
    if (confirm_key() || touch_latch != 0) {
        ui_activity = 1;
        list_return_screen = edit_return_screen;
        list_return_page = edit_return_page;
        // The return point has to be saved before the row runs, because the row functions
        // overwrite screen_code and show their own page. option_return and back_to_popup depend on
        // it.
        option_return_screen = screen_code;
        option_return_page = current_page;
        int row = list_selected_row;
        if (options_variant != 0 && row == 1)
            row = kRowReadings;
        info_focus = static_cast<std::uint8_t>(list_selected_row < 0 ? 0 : list_selected_row);
        if (row >= 0)
            run_option_row(row);
        consume_touch();
        redraw_request = 1;
        return;
    }
    // 5.
    if (back_key() || idle_timed_out()) {
        ui_activity = 1;
        screen_code = edit_return_screen;
        if (edit_return_screen == SCREEN_RUNNING_PHASES) {
            show_running_phases(list_half);
        } else {
            // The options may have changed the phase, so its values are bound to the page again
            // before it is drawn.
            bind_phase_to_screen(shown_phase);
            if (service_test_cycle != 0) {
                set_language_text(text_slots[10], 41);
                clear_text(preheat_line_2);
            }
            show_page(edit_return_page, -1, 1);
        }
        consume_touch();
        redraw_request = 1;
    }
}

void handle_option_page()
{
    // Taken first because START overwrites screen_code below, while the store, the change mark and
    // the vent cleanup still need to know which option was open.
    const std::uint8_t page = screen_code;
    // 1.
    if (idle_timed_out()) {
        ui_activity = 1;
        // On a timeout the holding page closes without storing. The other pages set the latch,
        // which the last step takes as a confirm of the current selection.
        if (page == SCREEN_OPTION_ROW4) {
            back_to_popup();
            return;
        }
        touch_latch = 1;
    }
    // 2.
    if (touch_pressed()) {
        if (list_page(page) && current_page == PAGE_OPTION_LIST) {
            list_selected_row = static_cast<std::int16_t>(button_code);
            list_redraw();
        } else if (choice_page(page)) {
            (void)focus_set(button_code);
            redraw_request = 95;
        }
        touch_latch = 1;
        ui_activity = 1;
    }
    clear_consumed();
    // 3.
    if (encoder_steps != 0) {
        ui_activity = 1;
        if (page == SCREEN_OPTION_ROW2) {
            if (current_page == PAGE_OPTION_LIST)
                vent_encoder();
        } else if (list_page(page)) {
            (void)(encoder_steps < 0 ? list_up() : list_down());
            redraw_request = 1;
        } else if (choice_page(page)) {
            (void)(encoder_steps < 0 ? focus_prev() : focus_next());
            redraw_request = encoder_steps < 0 ? 96 : 97;
        }
    }
    // 4.
    if (back_key()) {
        ui_activity = 1;
        back_to_popup();
        return;
    }
    // 5, 6.
    if (start_key()) {
        ui_activity = 1;
        // During a cycle START only goes back to the popup and stores nothing.
        if (running()) {
            show_cooking_options(info_focus);
            redraw_request = 1;
            return;
        }
        // While idle, START also confirms the option, provided the phase is not empty. Setting
        // screen_code to the cooking page before the store is what makes option_return leave the
        // popup as well.
        if (mode_of(shown()) != 0)
            touch_latch = 1;
        screen_code = edit_return_screen;
        if (edit_return_screen == SCREEN_RECIPE_COOKING) {
            current_phase = 1;
            shown_phase = 1;
            phase_list_state = 4;
        }
        if (touch_latch == 0) {
            // Nothing to store on an empty phase: the cooking page again.
            bind_phase_to_screen(shown_phase);
            show_page(edit_return_page, -1, 1);
            redraw_request = 1;
            return;
        }
    }
    // 7.
    if (confirm_key() || touch_latch != 0) {
        ui_activity = 1;
        // The store comes first, then the change mark that compares its result, and only then the
        // return, which is skipped when an editor has taken the screen.
        const bool stays = store_option(page);
        mark_maker_change(page);
        if (stays)
            option_return();
        if (page == SCREEN_OPTION_ROW2)
            recent_list_height = 0;
    }
}

// Shows live values: a pass that no key ends finishes with refresh_readings. A timeout counts as
// activity and does not close the page.
void handle_readings()
{
    if (idle_timed_out())
        ui_activity = 1;
    clear_consumed();
    if (start_key()) {
        ui_activity = 1;
        if (running()) {
            show_cooking_options(info_focus);
            redraw_request = 1;
            return;
        }
        clear_text(cooking_lines[0]);
        if (board_inputs & 0x0002)
            clear_text(cooking_lines[1]);
        else
            set_language_text(cooking_lines[1], 206);
        screen_code = edit_return_screen;
        current_phase = 1;
        shown_phase = 1;
        list_half = 0;
        if (edit_return_screen == SCREEN_COOKING_OPTIONS) {
            show_cooking_options(info_focus);
        } else if (edit_return_screen == SCREEN_RUNNING_PHASES) {
            show_running_phases(0);
        } else {
            if (edit_return_screen == SCREEN_RECIPE_COOKING)
                phase_list_state = 4;
            show_page(edit_return_page, info_focus, 1);
        }
        consume_touch();
        redraw_request = 1;
        return;
    }
    if (back_key() || confirm_key()) {
        ui_activity = 1;
        screen_code = SCREEN_COOKING_OPTIONS;
        // The running phase list is redrawn first and the popup after it, so the popup is the last
        // thing put on screen.
        if (options_variant == 1)
            show_running_phases(list_half);
        show_cooking_options(info_focus);
        consume_touch();
        redraw_request = 1;
        return;
    }
    refresh_readings();
}
