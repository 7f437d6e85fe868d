// special_cycle_handlers.cpp - the manual and the recipe preheat pages and the
// save choice.
//
// On the preheat pages every pass marks the special cycle as shown (the START
// preheat test of the preamble skips its question) and disarms it; leaving
// the page arms it only when the preheat was reached. The mode zones of the
// manual preheat page change the automatic step's mode (steam and combi refused while a
// maintenance request blocks the boiler) and then open the set-point editor.
#include "statemachine/special_cycle_handlers.h"

#include "control/alarm_detect.h"
#include "control/board_status.h"
#include "control/control_pass.h"
#include "control/cycle_operations.h"
#include "control/cycle_pages.h"
#include "control/cycle_state.h"
#include "control/maintenance_requests.h"
#include "control/phase_scan.h"
#include "control/tray_timers.h"
#include "data/haccp_log.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/recipe_write.h"
#include "data/working_recipe.h"
#include "frame/input_devices.h"
#include "frame/wide_text.h"
#include "screen/keyboard.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screen/screen_kit.h"
#include "screens/cooking_page.h"
#include "screens/home_page.h"
#include "screens/level_pages.h"
#include "screens/phase_lists.h"
#include "screens/popups.h"
#include "screens/special_cycles.h"
#include "screens/ui_text.h"
#include "statemachine/common_tail.h"
#include "statemachine/dial_editors.h"
#include "statemachine/handler_inputs.h"
#include "statemachine/password_entry.h"
#include "statemachine/recipe_book_handlers.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <algorithm>

namespace {

// The same bit values recur in different bytes (0x02 is kStepFinished in byte 4 but
// kConvectionOnly in byte 2), so a mask is valid only with the byte named beside it.
constexpr std::uint8_t kAutoProgram = 0x01; // cycle_flags byte 4
constexpr std::uint8_t kStepFinished = 0x02;
constexpr std::uint8_t kConvectionOnly = 0x02; // cycle_flags byte 2
constexpr std::uint8_t kHumidityUsed = 0x08;
constexpr std::uint8_t kCoolingRequested = 0x10; // control_flags byte 0
constexpr std::uint8_t kManualSpray = 0x01;      // control_flags byte 1
constexpr std::uint16_t kDoorClosed = 0x0002;    // board_inputs
constexpr std::uint8_t kUnitFahrenheit = 12;
constexpr std::uint8_t kUnitCelsius = 0;
// From here to kRecipeName these are text numbers for set_language_text() and the dialog rows, not
// states; kDoorOpen is shown while idle, the two door lines while cooking runs or is about to
// start.
constexpr int kDoorOpen = 206;
constexpr int kCooling = 203;
constexpr int kDoorOpenLine = 470;
constexpr int kDoorClosedLine = 471;
constexpr int kStored1 = 195;
constexpr int kStored2 = 196;
constexpr int kOk = 430;
constexpr int kOverwrite1 = 233;
constexpr int kOverwrite2 = 234;
constexpr int kYes = 225;
constexpr int kNo = 226;
constexpr int kRecipeName = 235;
constexpr int kLongName = 20;
// Button code of the set-point zone. The mode zones inject it so that a later pass opens the
// editor as if the zone had been touched.
constexpr std::uint16_t kSetPointZone = 3;

bool running() { return run_state != RUN_IDLE; }
// The input bit is set while the door is closed, so a cleared bit reads as open.
bool door_open() { return (board_inputs & kDoorClosed) == 0; }
bool automatic_running() { return (cycle_flags[4] & kAutoProgram) != 0; }
bool step_finished() { return (cycle_flags[4] & kStepFinished) != 0; }
// A pending request blocks the boiler only when P308 is non-zero; with P308 at 0 steam and combi
// stay available.
bool boiler_blocked() { return (maint_requests & MAINT_ANY) != 0 && param(308) != 0; }

// Returns a reference, so callers write straight into the automatic step. An index past the end
// falls back to the last record.
AutoStepRecord &step() { return auto_steps[std::min<std::size_t>(auto_step_index, auto_steps.size() - 1)]; }

void copy_recipe_name(WideText &dest)
{
    // Stops at the first zero, at the end of the source or at WIDE_TEXT_UNITS, whichever comes
    // first.
    std::size_t i = 0;
    for (; i < working_recipe.recipe_name.size() && i < WIDE_TEXT_UNITS && working_recipe.recipe_name[i] != 0; ++i)
        dest[i] = working_recipe.recipe_name[i];
    // The rest is zeroed so that a short name leaves no tail of a longer one that stood in dest
    // before.
    for (; i < dest.size(); ++i)
        dest[i] = 0;
}

int recipe_name_length()
{
    // A name without a terminator counts as RECIPE_TEXT_UNITS long, so the scan stays within that
    // bound.
    int n = 0;
    while (n < RECIPE_TEXT_UNITS && working_recipe.recipe_name[static_cast<std::size_t>(n)] != 0)
        ++n;
    return n;
}

// The step's mode in the humidity and convection bits of cycle_flags byte 2.
void mode_bits(std::uint16_t mode)
{
    // Both bits are cleared first, so at most one is set afterwards; steam leaves both at 0.
    cycle_flags[2] &= static_cast<std::uint8_t>(~(kConvectionOnly | kHumidityUsed));
    if (mode == PHASE_CONVECTION)
        cycle_flags[2] |= kConvectionOnly;
    else if (mode == PHASE_COMBI)
        cycle_flags[2] |= kHumidityUsed;
}

void draw_icon(std::int16_t page, std::int16_t x) { draw_subpage(page, x, PREHEAT_ICON_Y); }

// The mode tiles of the manual preheat page: `mode` drawn on, the tile that was on drawn off.
void show_mode(std::uint16_t mode)
{
    // The icon flags still describe what is on the screen, so the tile to draw off must be found
    // before they are overwritten below. Each tile has an off page and, one number higher, an on
    // page: 124 and 125, 343 and 344, 287 and 288.
    if (icon_convection && mode != PHASE_CONVECTION)
        draw_icon(124, PREHEAT_CONVECTION_X);
    if (icon_steam && mode != PHASE_STEAM)
        draw_icon(343, PREHEAT_STEAM_X);
    if (icon_combi && mode != PHASE_COMBI)
        draw_icon(287, PREHEAT_COMBI_X);
    icon_convection = mode == PHASE_CONVECTION ? 1 : 0;
    icon_steam = mode == PHASE_STEAM ? 1 : 0;
    icon_combi = mode == PHASE_COMBI ? 1 : 0;
    if (mode == PHASE_CONVECTION)
        draw_icon(125, PREHEAT_CONVECTION_X);
    else if (mode == PHASE_STEAM)
        draw_icon(344, PREHEAT_STEAM_X);
    else if (mode == PHASE_COMBI)
        draw_icon(288, PREHEAT_COMBI_X);
    draw_status_bar();
    redraw_request = 1;
}

// Changes the mode in its three places together: the step record, the flag bits and the tiles.
// Writing `type` directly would leave the other two showing the old mode. The whole field is
// replaced, so bits outside PHASE_MODE_MASK are lost.
void set_step_mode(std::uint16_t mode)
{
    step().type = mode;
    mode_bits(mode);
    show_mode(mode);
}

// The limits of the set temperature of a mode, as on the cooking page.
void set_point_limits(std::uint16_t mode)
{
    switch (mode) {
    case PHASE_COMBI:
        edit_min = param(80);
        edit_max = param(41);
        break;
    case PHASE_CONVECTION:
        edit_min = param(51);
        edit_max = param(16);
        break;
    case PHASE_STEAM:
        edit_min = param(81);
        edit_max = param(42);
        break;
    default: {
        // P76 is non-zero for Celsius. The Fahrenheit limits are computed in tenths and truncated:
        // 30 gives (540 + 325) / 10 = 86, and 300 gives (5400 + 325) / 10 = 572.
        const bool celsius = param(76) != 0;
        edit_min = static_cast<std::int16_t>(celsius ? 30 : (18 * 30 + 325) / 10);
        edit_max = static_cast<std::int16_t>(celsius ? 300 : (18 * 300 + 325) / 10);
        break;
    }
    }
}

void open_set_point_editor(std::uint8_t return_screen, std::int16_t return_page, std::int16_t offset_x,
                           std::int16_t offset_y)
{
    // Both preheat pages open the editor through here; they differ only in the popup offsets and
    // in the screen and page recorded for the return.
    popup_offset_x = offset_x;
    popup_offset_y = offset_y;
    temp_kind_state = 1;
    set_temp_state = 0;
    previous_screen = return_screen;
    previous_page = return_page;
    msgbox_type = param(76) == 0 ? kUnitFahrenheit : kUnitCelsius;
    editor_unit_shown = 1;
    // The limits come from the step's mode, so the mode must be stored in the step before the
    // editor opens. They are also needed by the clamp below.
    set_point_limits(step().type & PHASE_MODE_MASK);
    // A step nobody stored has the set-point 0: the editor opens within its
    // limits, so that what it shows is what a confirm stores.
    edit_value = step().value;
    // std::clamp needs its lower bound not above the upper one. If the parameters are set the
    // other way round, the stored value is shown unclamped. With limits 30 and 300, a step value
    // of 0 opens as 30.
    if (edit_min <= edit_max)
        edit_value = std::clamp(edit_value, edit_min, edit_max);
    edit_target = &set_temperature;
    editor_kind = 0;
    screen_code = SCREEN_VALUE_EDITOR;
    show_page(771, -1, 1);
    touch_flags |= INPUT_CONSUMED;
    redraw_request = 1;
}

// The return of a preheat page by edit_return_screen.
void return_from_preheat()
{
    // edit_return_screen must have been set before the preheat page was entered. The list screens
    // are rebuilt by their own functions; any screen not named here goes to the default branch,
    // which also needs edit_return_page.
    switch (edit_return_screen) {
    case SCREEN_HOME:
        operating_mode = 0;
        screen_code = SCREEN_HOME;
        show_home_page(HOME_ICON_NONE);
        home_zone = 0;
        break;
    case SCREEN_RUNNING_PHASES:
        show_running_phases(list_half);
        break;
    case SCREEN_PHASE_LIST_EDITED:
        show_phase_list(0);
        break;
    case SCREEN_PHASE_LIST:
        show_phase_list(1);
        break;
    default:
        copy_recipe_name(name_text);
        operating_mode = 0;
        screen_code = edit_return_screen;
        // The recipe is shown from its first phase again, and that phase is bound before the page
        // is drawn so that the page shows its values.
        current_phase = 1;
        shown_phase = 1;
        bind_phase_to_screen(1);
        if (edit_return_screen == SCREEN_LEVEL_COOKING)
            show_levels_half(list_half, level_cursor);
        else
            show_page(edit_return_page, -1, 1);
        break;
    }
}

// A finished preheat arms the next START; the core-probe notice follows
// when the recipe asks for it.
void leave_preheat(bool log_preheat)
{
    // The run state at this moment decides the result, so it has to be read before run_state is
    // set to idle below. Leaving while idle drops the preheat; leaving while running sets
    // preheat_hold, which probe_notice_after_return() reads.
    if (!running()) {
        preheat_cycle = 0;
    } else {
        if (log_preheat)
            log_cooking_haccp(HACCP_COOK_PREHEAT_OK);
        preheat_hold = 1;
        set_cycle_flag(CF_PREHEAT_PAGE);
    }
    run_state = RUN_IDLE;
    // A name of 20 characters still counts as short; 21 makes the title long.
    title_is_long = recipe_name_length() > kLongName ? 1 : 0;
}

void probe_notice_after_return()
{
    // Must run after leave_preheat(), which sets preheat_hold. The notice also needs P256 non-zero
    // and a mode in the first phase; the redraw is requested either way.
    if (preheat_hold != 0 && param(256) != 0 && (phase_table[1].MODO_COT & PHASE_MODE_MASK) != 0)
        show_probe_notice();
    redraw_request = 1;
}

void show_chamber_reading()
{
    chamber_temp_value = chamber_temp;
    // A missing probe is marked in set_temp_state, which open_set_point_editor() resets to 0 for
    // its own use.
    set_temp_state = chamber_temp == PROBE_MISSING ? 1 : 0;
    chamber_value_hidden = 0;
}

bool may_start()
{
    // No key is involved: the preheat pages test this on their passes and start by themselves once
    // the chamber is colder and no alarm is present. A run state other than idle keeps it from
    // starting again.
    return !running() && alarm_severity() == SEVERITY_NONE && preheat_chamber_state() == PreheatChamber::colder;
}

// The keyboard for a recipe name: typed anew (save as new) or the name shown.
void open_name_keyboard(bool rename)
{
    keyboard_password_mode = 0;
    keyboard_serial_mode = 0;
    panel_unlock_mode = 0;
    level_naming = 0;
    clear_text(keyboard_text);
    int n = 0;
    if (rename) {
        wide_copy(keyboard_text, name_text.data());
        // n is the position of the underscore cursor, with the terminator right after it. A
        // five-letter name puts the cursor at index 5 and the zero at 6; a new name starts with
        // the cursor at 0. The cap leaves a place for the cursor after a name of full length.
        n = std::min(text_length(keyboard_text), WIDE_TEXT_UNITS - 1);
        recipe_list_row = 0;
    }
    keyboard_text[static_cast<std::size_t>(n)] = u'_';
    keyboard_text[static_cast<std::size_t>(n + 1)] = 0;
    keyboard_select_key(0);
    screen_code = SCREEN_KEYBOARD;
    selected_item = 0;
    set_language_text(keyboard_prompt, kRecipeName);
    if (rename && previous_screen == SCREEN_LEVEL_COOKING)
        level_mode = static_cast<std::uint8_t>(small_oven() ? paged_list.columns : std::max(paged_list.columns / 2, 1));
    keyboard_shift = static_cast<std::uint8_t>(n);
    keyboard_text_long = rename && n > kLongName ? 1 : 0;
    accent_popup_shown = 0;
    accent_count = 0;
    show_page(PAGE_KEYBOARD, -1, 1);
    touch_flags |= INPUT_CONSUMED | INPUT_KEYBOARD_PAGE;
    redraw_request = 1;
}

} // namespace

// One pass first turns input into touch_latch (1 to act on the zone, 2 to ask for the password),
// then takes a single branch: START, leaving, the automatic start, the password prompt, and last
// the zone. An earlier branch therefore wins over a touch made in the same pass.
void handle_special_cycle_a()
{
    status_bar_kind = 1;
    preheat_cycle = 1;
    preheat_hold = 0;
    core_probe_in_use = 0;

    // An injected button counts like a touch, which is how the set-point zone injected by a mode
    // choice reaches the editor.
    if (touch_pressed() || button_injected != 0) {
        ui_activity = 1;
        last_injected_button = button_code;
        selected_item = static_cast<std::int16_t>(button_code);
        touch_latch = 1;
        if (button_code == 4 && preheat_save_locked != 0) {
            touch_latch = 0;
            injected_button = BUTTON_NONE;
            last_injected_button = BUTTON_NONE;
        }
        // With P141 set, a press on any zone leads to the password prompt, even on the locked save
        // zone whose latch was just cleared. The injected code is dropped so that it is not acted
        // on later.
        if (param(141) != 0) {
            touch_latch = 2;
            injected_button = BUTTON_NONE;
            last_injected_button = BUTTON_NONE;
        }
    }

    const std::uint16_t mode = step().type & PHASE_MODE_MASK;
    // Convection is forced when a request appears during steam or combi. Testing the tile as well
    // keeps this from redrawing on each pass once convection is shown.
    if (boiler_blocked() && (mode != PHASE_CONVECTION || icon_convection == 0))
        set_step_mode(PHASE_CONVECTION);

    // START only refreshes the page here, with the door message if the door is open; the cooking
    // itself begins through may_start().
    if (start_key() && !running()) {
        ui_activity = 1;
        if (door_open())
            set_language_text(cooking_lines[1], kDoorOpen);
        else
            clear_text(cooking_lines[1]);
        show_page(PAGE_SPECIAL_CYCLE_A, -1, 1);
        redraw_request = 1;
    } else if ((back_key() && !automatic_running()) || step_finished()) {
        // The back key is ignored during an automatic program, but a finished step leaves the page
        // even then. The order matters: the preheat is armed, the page it came from is restored,
        // and only then may the probe notice appear.
        ui_activity = 1;
        leave_preheat(true);
        return_from_preheat();
        probe_notice_after_return();
        touch_flags |= INPUT_CONSUMED;
        return;
    } else if (may_start()) {
        start_cooking();
    } else if (touch_latch == 2) {
        show_password_prompt();
    } else if (touch_latch == 1) {
        switch (button_code) {
        case 0:
            control_flags[1] &= static_cast<std::uint8_t>(~kManualSpray);
            set_step_mode(PHASE_CONVECTION);
            injected_button = kSetPointZone;
            break;
        case 1:
        case 2:
            if (boiler_blocked()) {
                // The refusal breaks out before the mode is changed and before the editor zone is
                // injected, so the step stays as it was.
                show_mode_blocked_note();
                break;
            }
            if (button_code == 1) {
                set_step_mode(PHASE_STEAM);
                // Steam takes P13 when the step's value lies above it, or when it equals P51, the
                // lower limit of convection. With P13 at 100, a step of 180 becomes 100.
                if (step().value > param(13) || step().value == param(51))
                    step().value = param(13);
            } else {
                set_step_mode(PHASE_COMBI);
            }
            injected_button = kSetPointZone;
            break;
        case 3:
            open_set_point_editor(SCREEN_SPECIAL_CYCLE_A, PAGE_SPECIAL_CYCLE_A, 0, 60);
            break;
        case 4:
            // The recipe is written before the dialog opens; the dialog only reports it and offers
            // OK.
            write_recipe_db(RECIPE_OP_SAVE_PREHEAT);
            touch_flags &= static_cast<std::uint8_t>(~INPUT_KEYBOARD_PAGE);
            open_confirm_dialog({kStored1, kStored2, 0, kOk}, 1, 2, SCREEN_SPECIAL_CYCLE_A, PAGE_SPECIAL_CYCLE_A);
            injected_button = BUTTON_NONE;
            break;
        case 5:
            set_cycle_flag(CF_COOLING_KEY_INJECTED);
            break;
        default:
            break;
        }
        redraw_request = 1;
    }
    clear_consumed();
}

void handle_special_cycle_b()
{
    preheat_cycle = 1;
    preheat_hold = 0;
    core_probe_in_use = 0;
    injected_button = BUTTON_NONE;
    status_bar_kind = 7;

    if (touch_pressed()) {
        ui_activity = 1;
        // Unlike the manual page, P141 here makes the touch do nothing and no password is asked.
        touch_latch = param(141) != 0 ? 0 : 1;
        selected_item = static_cast<std::int16_t>(button_code);
    }

    const bool cooling_requested = (control_flags[0] & kCoolingRequested) != 0;
    const bool door_changed = cycle_flag(CF_DOOR_CHANGED);
    // A reference, so that setting badge below changes the shared status flag. It also remembers
    // that the cooling message is already up, which keeps the first branch from repeating.
    std::uint8_t &badge = status_badge_flags[BADGE_COOLING];
    // A door opened in this very pass goes to the third branch, which shows only the door text;
    // the cooling message follows once the change flag is gone.
    if (!running() && cooling_requested && badge == 0 && door_open() && !door_changed) {
        set_language_text(cooking_lines[1], kDoorOpen);
        set_language_text(cooking_lines[0], kCooling);
        clear_text(text_slots[10]);
        input1_event = 0;
        badge = 1;
        preheat_state = PREHEAT_STATE_NORMAL;
        draw_subpage(static_cast<std::int16_t>(PAGE_PREHEAT_LINES + 1), 0, 0);
        show_chamber_reading();
        show_page(PAGE_SPECIAL_CYCLE_B_VALUES, -1, 1);
        redraw_request = 1;
    } else if (!running() && ((!cooling_requested && badge != 0) || (!door_open() && door_changed))) {
        // Reached when the cooling request ends or the door closes. Clearing the badge lets the
        // cooling message come back if the door is opened again while the request stands.
        badge = 0;
        const PreheatChamber state = preheat_chamber_state();
        preheat_state = state == PreheatChamber::too_hot ? PREHEAT_STATE_TOO_HOT : PREHEAT_STATE_NORMAL;
        set_preheat_lines(state);
        draw_subpage(static_cast<std::int16_t>(PAGE_PREHEAT_LINES + preheat_state), 0, 0);
        if (door_open())
            set_language_text(text_slots[10], kDoorOpen);
        else if (state != PreheatChamber::too_hot)
            clear_text(text_slots[10]);
        show_chamber_reading();
        show_page(PAGE_SPECIAL_CYCLE_B_VALUES, -1, 1);
        redraw_request = 1;
    } else if (!running() && door_open() && door_changed) {
        set_language_text(text_slots[10], kDoorOpen);
        redraw_request = 1;
    } else if (running() && door_changed) {
        set_language_text(text_slots[10], door_open() ? kDoorOpenLine : kDoorClosedLine);
        redraw_request = 1;
    }

    // This chain is separate from the one above, so leaving, starting or a touch is handled in the
    // same pass as a door or cooling change.
    if ((back_key() && !automatic_running()) || step_finished()) {
        ui_activity = 1;
        leave_preheat(false);
        title_is_long = recipe_name_length() > kLongName ? 1 : 0;
        // The recipe preheat returns to the phase list whatever edit_return_screen holds, and it
        // leaves without the HACCP entry that the manual page writes.
        show_phase_list(0);
        probe_notice_after_return();
        touch_flags |= INPUT_CONSUMED;
    } else if (may_start()) {
        // The running door texts are set before the start, because the door branch above replaces
        // them only when the door changes.
        set_language_text(text_slots[10], door_open() ? kDoorOpenLine : kDoorClosedLine);
        redraw_request = 1;
        start_cooking();
    } else if (touch_latch == 1) {
        if (button_code == 0)
            open_set_point_editor(SCREEN_SPECIAL_CYCLE_B, PAGE_SPECIAL_CYCLE_B_VALUES, 350, 45);
        else if (button_code == 1)
            set_cycle_flag(CF_COOLING_KEY_INJECTED);
    }
    clear_consumed();
}

void handle_save_choice()
{
    touch_latch = 0;
    // An idle timeout acts like a confirm of the row in focus.
    if (idle_timed_out()) {
        touch_latch = 1;
        ui_activity = 1;
    }
    if (touch_pressed()) {
        ui_activity = 1;
        (void)focus_set(button_code);
        touch_latch = 1;
    }
    clear_consumed();
    // A maker's recipe is only ever saved as a new one: the other rows do
    // nothing, whether chosen by a touch or by the confirm key.
    const bool maker = recipe_from_builder != 0;
    bool confirm = confirm_key();
    // Has to follow focus_set() above, so that a touch is judged by the row it landed on. Only row
    // 1, save as new, passes for a maker's recipe.
    if (maker && (focus_index == 0 || focus_index == 2)) {
        touch_latch = 0;
        confirm = false;
    }
    if (encoder_steps != 0) {
        // Only the sign of the encoder count is used: -3 steps move the focus back by one row.
        ui_activity = 1;
        (void)(encoder_steps < 0 ? focus_prev() : focus_next());
        redraw_request = 1;
    }

    // START abandons the save and goes back to the page the choice was opened from; nothing is
    // stored and no cooking is started here.
    if (start_key() && !running()) {
        ui_activity = 1;
        switch (previous_screen) {
        case SCREEN_LEVEL_COOKING:
            operating_mode = 0;
            start_hint = 0;
            clear_text(cooking_lines[0]);
            clear_text(cooking_lines[1]);
            cooking_page_reshow = 0;
            show_levels_half(list_half, level_cursor);
            break;
        case SCREEN_MANUAL_COOKING:
            operating_mode = 0;
            cooking_page_reshow = 0;
            // With an alarm present the phase and the message lines stay as they are, and only the
            // page is shown again.
            if (alarm_severity() == SEVERITY_NONE) {
                current_phase = shown_phase = 1;
                start_hint = 0;
                clear_text(cooking_lines[0]);
                clear_text(cooking_lines[1]);
                bind_phase_to_screen(1);
            }
            screen_code = SCREEN_MANUAL_COOKING;
            show_page(PAGE_COOKING, -1, 1);
            break;
        case SCREEN_RUNNING_PHASES:
            if (alarm_severity() == SEVERITY_NONE) {
                current_phase = shown_phase = 1;
                list_half = 0;
                show_running_phases(0);
            }
            break;
        default:
            break;
        }
        redraw_request = 1;
        return;
    }
    if (back_key()) {
        ui_activity = 1;
        screen_code = previous_screen;
        keyboard_mark_key(20);
        selected_item = -1;
        if (previous_screen == SCREEN_RUNNING_PHASES) {
            show_running_phases(list_half);
        } else {
            // The phase shown before is bound again before its page is drawn; the running list
            // needs no binding here because it is rebuilt from list_half.
            bind_phase_to_screen(shown_phase);
            show_page(previous_page, -1, 1);
        }
        touch_flags &= static_cast<std::uint8_t>(~INPUT_KEYBOARD_PAGE);
        touch_flags |= INPUT_CONSUMED;
        redraw_request = 1;
        return;
    }
    if (!(confirm || touch_latch != 0))
        return;
    ui_activity = 1;
    // Cleared for each choice so that an earlier save as new does not carry over into an overwrite
    // or a rename; row 1 sets it again.
    save_as_new = 0;
    switch (focus_index) {
    case 0:
        // Overwriting is only asked here: the yes and no rows go to the dialog, and the recipe is
        // not written in this handler.
        list_set_provider([](std::int16_t row) { bare_row(row); }, 2, -1);
        open_confirm_dialog({kOverwrite1, kOverwrite2, kYes, kNo}, 0, 0, previous_screen, previous_page);
        break;
    case 1:
        save_as_new = 1;
        open_name_keyboard(false);
        break;
    case 2:
        open_name_keyboard(true);
        break;
    default:
        break;
    }
}
