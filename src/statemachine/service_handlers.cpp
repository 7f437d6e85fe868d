// service_handlers.cpp - burner list and burner test, speed slider, probe
// readings and maxima, counters, descaling counter, output test, boiler
// counter notice and the alarm log.
//
// Every handler follows the handler idiom. The burner test keeps operating
// mode 7 while it is shown and gives the burners back to the normal heating
// when it is left; it starts nothing itself (the START key starts the test
// phase through the cycle task). The output test drives an item only while
// the door is closed. Counter resets and the deletion of the alarm log are
// offered only with service access, and happen only on the yes of their
// question.
#include "statemachine/service_handlers.h"

#include "control/alarm_detect.h"
#include "control/board_status.h"
#include "control/control_timers.h"
#include "control/cycle_operations.h"
#include "control/cycle_state.h"
#include "control/fan.h"
#include "control/gas_heating.h"
#include "control/heating.h"
#include "control/maintenance_requests.h"
#include "control/relay_link.h"
#include "data/alarm_log.h"
#include "data/flash_backup.h"
#include "data/haccp_rotation.h"
#include "data/machine_state.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/working_recipe.h"
#include "frame/input_devices.h"
#include "frame/wide_text.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screen/screen_kit.h"
#include "screens/alarm_log_page.h"
#include "screens/cooking_page.h"
#include "screens/home_page.h"
#include "screens/maintenance_banners.h"
#include "screens/page_overlays.h"
#include "screens/popups.h"
#include "screens/recipe_lists.h"
#include "screens/service_pages.h"
#include "screens/settings_pages.h"
#include "screens/ui_text.h"
#include "statemachine/dial_editors.h"
#include "statemachine/dialog_handlers.h"
#include "statemachine/handler_idiom.h"
#include "statemachine/recipe_book_handlers.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <algorithm>

// Runs the technician's service screens, one pass per call: a handler takes the touch, then the
// encoder and keys, and either stays on its page or sets screen_code and draws another. The burner
// list sets burner_under_test, and the burner test works on copies of the speeds and two values,
// which reach the parameters only through save_burner_speeds. Editors and questions opened on top
// find their way back through previous_screen and previous_page, so these must be set before the
// page changes. The probe, counter and alarm pages share the list state, and the output test
// shares cycle flags and the operating mode with the control side.
std::uint8_t probe_maximum_slot = 0;
// Set by open_speed_slider and null again once the slider closes. It points into
// burner_test_speeds, so a confirmed slider changes the working copy and not the stored parameter.
std::int32_t *speed_slider_target = nullptr;

namespace {

// A new press of the relay board's settings key.
bool settings_key_press() { return board_key_code == settings_key && (board_key_flags & INPUT_EVENT); }

constexpr std::uint8_t kBurnerTestMode = 7;
constexpr std::uint8_t kBurnerStatusBar = 3;
constexpr int kVisibleServiceRows = 7;
constexpr std::int16_t kPageValueEditor = 771;
// Vertical offset of the slider popup for speeds 0, 1 and 2. The same page is drawn at three
// heights, so an entry is needed for each value of editor_kind the slider can have.
constexpr std::int16_t kSliderY[3] = {0, 80, 160};

bool technician_access() { return cycle_flag(CF_TECHNICIAN_ACCESS); }
bool cycle_runs() { return run_state != RUN_IDLE; }
// True for burners 1 and 3, false for 2 and 4. The limits and the two extra test values depend on
// this, while the three speeds have their own parameters for each burner.
bool cavity_burner() { return (burner_under_test % 2) == 1; }

// The parameter of speed k (0 ignition, 1 minimum, 2 maximum) of the burner under test.
int speed_param(int k) { return 147 + 4 * burner_under_test + k; }
// Burners 1 and 3 share parameters 289 and 290, burners 2 and 4 share 292 and 293. Saving these
// values from one burner's test therefore changes them for its partner too.
int test_param_a() { return cavity_burner() ? 289 : 292; }
int test_param_b() { return cavity_burner() ? 290 : 293; }

// Parameter numbers start at 1 and the table at 0, so number must be at least 1; a 0 would wrap to
// a huge index.
const ParamDescriptor &descriptor(int number) { return param_descriptors[static_cast<std::size_t>(number - 1)]; }


// --- the burner list ---

int burner_row_limited(int row, int direction)
{
    // Parameters 167 and 46 decide which rows can be chosen. Rows past the end are cut back, and a
    // gap in the middle is jumped in the direction of travel. With parameter 167 at 2, turning
    // down from row 1 lands on 2 and goes on to 3, and turning up from 3 lands on 2 and goes on to
    // 1. Direction 0 counts as down.
    const int p167 = param(167);
    const bool no_boiler = param(46) != 0;
    if (p167 == 3)
        row = std::min(row, no_boiler ? 0 : 1);
    if (p167 == 1)
        row = std::min(row, 2);
    if (p167 == 2 && row == 2)
        row = direction >= 0 ? 3 : 1;
    if (p167 == 1 && no_boiler && row == 1)
        row = direction >= 0 ? 2 : 0;
    // The last clamp holds the result inside the list whatever the parameters contain, so the
    // caller can use it as a row directly.
    return std::clamp(row, 0, BURNER_LIST_ROWS - 1);
}

void select_burner_row(int row)
{
    list_selected_row = static_cast<std::int16_t>(row);
    list_redraw();
    redraw_request = 1;
}

// --- the burner test ---

void leave_burner_test()
{
    // Resets the whole test state before the list is drawn. Burner 0 fails the range check at the
    // top of handle_burner_test, so that handler can do nothing but come back here until the list
    // picks a burner again.
    burner_test_active = 0;
    burner_test_number = 0;
    burner_run_switch = 0;
    burner_test_hold_ignition = 0;
    burner_test_low_fire = 0;
    burner_under_test = 0;
    operating_mode = 0;
    reset_manual_recipe();
    show_burner_list();
}

void redraw_burner_test()
{
    show_page(PAGE_BURNER_TEST, -1, 1);
    redraw_request = 1;
}

void open_speed_slider(int k)
{
    // The working speeds carry a factor of 100 against the parameters, so the limits are scaled
    // alike: a descriptor maximum of 60 becomes 6000. The scaled limit has to fit 16 bits, which
    // means descriptor limits of at most 327.
    const int number = speed_param(k);
    edit_min = static_cast<std::int16_t>(descriptor(number).MIN_VALUE * 100);
    edit_max = static_cast<std::int16_t>(descriptor(number).MAX_VALUE * 100);
    // A speed outside the limits opens at the nearest one. The speed itself stays as it is until
    // the slider is confirmed.
    edit_value = static_cast<std::int16_t>(std::clamp<std::int32_t>(burner_test_speeds[static_cast<std::size_t>(k)],
                                                                   edit_min, edit_max));
    speed_slider_target = &burner_test_speeds[static_cast<std::size_t>(k)];
    // Keeps the speed's index so that handle_speed_slider finds the same vertical offset when it
    // redraws the popup.
    editor_kind = static_cast<std::uint8_t>(k);
    popup_offset_x = 0;
    popup_offset_y = kSliderY[k];
    previous_screen = SCREEN_BURNER_TEST;
    previous_page = PAGE_BURNER_TEST;
    screen_code = SCREEN_SLIDER;
    show_page(PAGE_SPEED_SLIDER, -1, 1);
    redraw_request = 1;
}

void open_temperature_editor()
{
    popup_offset_x = 0;
    popup_offset_y = -210;
    previous_screen = SCREEN_BURNER_TEST;
    previous_page = PAGE_BURNER_TEST;
    msgbox_type = param(76) == 0 ? 12 : 0;
    // Burners 1 and 3 are limited by parameters 51 and 16, burners 2 and 4 by 81 and 42, so
    // burner_under_test must be valid before the editor opens.
    edit_min = cavity_burner() ? param(51) : param(81);
    edit_max = cavity_burner() ? param(16) : param(42);
    edit_value = phase_table[1].SET_CAMERA;
    edit_target = &set_temperature;
    editor_kind = 0;
    screen_code = SCREEN_VALUE_EDITOR;
    show_page(kPageValueEditor, -1, 1);
    redraw_request = 1;
}

// Opens the dial on one of the two extra test values. edit_target points at the working copy, so
// the parameter keeps its old value until save_burner_speeds runs, and edit_old_value holds the
// value from before the edit.
void open_test_value_dial(bool second)
{
    const int number = second ? test_param_b() : test_param_a();
    edit_min = descriptor(number).MIN_VALUE;
    edit_max = descriptor(number).MAX_VALUE;
    std::int16_t &value = second ? burner_test_param_b : burner_test_param_a;
    edit_value = value;
    edit_old_value = value;
    edit_target = &value;
    editor_kind = 3;
    // The first value takes its type from the temperature unit in parameter 76, as the temperature
    // editor does; the second has type 2 whatever the unit.
    msgbox_type = second ? 2 : (param(76) == 0 ? 12 : 0);
    editor_x = 530;
    editor_y = second ? 130 : 70;
    previous_screen = SCREEN_BURNER_TEST;
    previous_page = PAGE_BURNER_TEST;
    screen_code = SCREEN_DIAL_EDITOR;
    draw_over_page(PAGE_DIAL_EDITOR);
    redraw_request = 1;
}

void save_burner_speeds()
{
    // Turns the working speeds back into parameter units. The division drops the remainder, so
    // 4550 is stored as 45. Comparing first avoids writing parameters that have not changed.
    for (int k = 0; k < 3; ++k) {
        const int number = speed_param(k);
        const int value = burner_test_speeds[static_cast<std::size_t>(k)] / 100;
        if (value != param(number)) {
            param_values[static_cast<std::size_t>(number - 1)] = static_cast<std::int16_t>(value);
            (void)set_param_value(number, value);
        }
    }
    // The same compare and write for the two extra values, which carry no factor of 100.
    const auto store = [](int number, std::int16_t value) {
        if (value == param(number))
            return;
        param_values[static_cast<std::size_t>(number - 1)] = value;
        (void)set_param_value(number, value);
    };
    store(test_param_a(), burner_test_param_a);
    store(test_param_b(), burner_test_param_b);
    // The notice appears even when no value differed, so the technician gets an answer to each
    // press of the save button.
    open_confirm_dialog({253, 254, 0, 430}, 1, 0, SCREEN_BURNER_TEST, PAGE_BURNER_TEST);
    // Raised whether or not something changed. Leaving the full parameter list raises the same
    // request.
    send_burner_setup = 1;
}

void burner_test_zone(std::uint16_t zone)
{
    // Zones that change something on the page itself return from inside the switch. Those that
    // open another page break out of it and reach consume_touch at the end.
    switch (zone) {
    case 0:
        // For burners 2 and 4 the touch can only set the run switch, and no badge is drawn. It
        // goes back to 0 when the test is left. Burners 1 and 3 toggle it.
        if (!cavity_burner()) {
            burner_run_switch = 1;
            return;
        }
        burner_run_switch = burner_run_switch != 0 ? 0 : 1;
        // Switching on while the cycle is paused also resumes it; switching off leaves run_state
        // alone.
        if (burner_run_switch != 0 && run_state == RUN_PAUSED)
            run_state = RUN_COOKING;
        draw_badge(burner_run_switch != 0 ? PAGE_SWITCH_ON : PAGE_SWITCH_OFF, BURNER_RUN_SWITCH_X,
                   BURNER_RUN_SWITCH_Y);
        redraw_request = 1;
        return;
    case 1:
        open_temperature_editor();
        break;
    case 2:
        open_speed_slider(0);
        break;
    case 3:
        open_speed_slider(1);
        break;
    case 5:
        open_speed_slider(2);
        break;
    case 4:
        // Holding the ignition forces low fire on, and releasing it leaves low fire as it is. From
        // both off, zone 4 turns both on, zone 6 then changes nothing, zone 4 releases the hold,
        // and only then can zone 6 turn low fire off.
        burner_test_hold_ignition = burner_test_hold_ignition != 0 ? 0 : 1;
        if (burner_test_hold_ignition != 0)
            burner_test_low_fire = 1;
        redraw_burner_test();
        return;
    case 6:
        // Low fire may be switched on at any time, but off only while the ignition is not held.
        if (burner_test_low_fire == 0)
            burner_test_low_fire = 1;
        else if (burner_test_hold_ignition == 0)
            burner_test_low_fire = 0;
        redraw_burner_test();
        return;
    case 7:
        open_confirm_dialog({251, 252, 225, 226}, 0, 0, SCREEN_BURNER_TEST, PAGE_BURNER_TEST);
        break;
    case 8:
        save_burner_speeds();
        break;
    case 9:
        // The phases swap in pairs, 1 with 2 and 3 with 4, so a touch never crosses from one pair
        // to the other. In any other phase the touch is ignored and nothing is redrawn.
        switch (burner_test_phase) {
        case 1: burner_test_phase = 2; break;
        case 2: burner_test_phase = 1; break;
        case 3: burner_test_phase = 4; break;
        case 4: burner_test_phase = 3; break;
        default: return;
        }
        redraw_burner_test();
        return;
    case 10:
        open_test_value_dial(false);
        break;
    case 11:
        open_test_value_dial(true);
        break;
    default:
        return;
    }
    // Reached after a popup or dialog was opened. Without this the new page could act on the same
    // touch that opened it.
    consume_touch();
}

// --- the service lists (probe readings, counters) ---

// A touch on a row selects it (true); zones 7 and 8 and the encoder scroll.
bool service_list_input(std::uint16_t zone, bool touched)
{
    bool row = false;
    if (touched && zone < kVisibleServiceRows) {
        // The zone counts visible rows, so the scroll position is added: with row 5 at the top,
        // zone 3 means row 8. A touch below the last entry selects nothing and returns false.
        const int target = list_top_row + zone;
        if (target < list_row_count) {
            list_selected_row = static_cast<std::int16_t>(target);
            list_redraw();
            redraw_request = 1;
            row = true;
        }
    } else if ((touched && zone == 7) || encoder_steps < 0) {
        // One list step per pass, however large encoder_steps is. The return value stays false, so
        // scrolling never counts as choosing a row.
        if (list_up())
            redraw_request = 1;
    } else if ((touched && zone == 8) || encoder_steps > 0) {
        if (list_down())
            redraw_request = 1;
    }
    return row;
}

// --- the output test ---

bool test_running() { return cycle_flag(CF_OUTPUT_TEST_ON); }
bool door_closed() { return (board_inputs & INPUT_DOOR_CLOSED) != 0; }

void draw_output_mark(std::int16_t page, std::int16_t x, std::int16_t y)
{
    // The origin is moved only for this one draw and put back to 0 at once; left in place, it
    // would shift later sub-pages.
    subpage_origin_x = x;
    subpage_origin_y = y;
    show_page(page, -1, 1);
    subpage_origin_x = 0;
    subpage_origin_y = 0;
}

void redraw_output_indicators()
{
    // Compares the inputs with the marks drawn last and draws only the differences, so it can be
    // called on each pass without flicker or needless drawing.
    bool changed = false;
    const std::uint8_t door_open = door_closed() ? 0 : 1;
    if (door_open != output_door_mark) {
        output_door_mark = door_open;
        draw_output_mark(door_open ? PAGE_SWITCH_OFF : PAGE_SWITCH_ON, 720, 15);
        changed = true;
    }
    // The marks use the upper input byte, so bits 7, 3 and 2 here are bits 15, 11 and 10 of
    // board_inputs. The state is added to the page number: inputs of 0x8000 give 0x80, mark 0
    // becomes 1, and page 93 is drawn instead of 92.
    const std::uint8_t high = static_cast<std::uint8_t>(board_inputs >> 8);
    struct Mark {
        std::size_t index;
        unsigned bit;
        std::int16_t page;
        std::int16_t y;
        bool boiler_only;
    };
    static constexpr Mark kMarks[3] = {{0, 7, 92, 200, true}, {1, 3, 90, 291, false}, {2, 2, 94, 381, true}};
    for (const Mark &m : kMarks) {
        // With parameter 46 set there is no boiler, so marks 0 and 2 are neither compared nor
        // drawn.
        if (m.boiler_only && param(46) != 0)
            continue;
        const std::uint8_t state = (high >> m.bit) & 1u;
        if (state == output_input_marks[m.index])
            continue;
        output_input_marks[m.index] = state;
        draw_output_mark(static_cast<std::int16_t>(m.page + state), 729, m.y);
        changed = true;
    }
    if (changed) {
        // Drawing a mark shows another page, so the item list is refreshed afterwards. The focus
        // is saved first and set again, unless there was none.
        const int focus = focus_index;
        (void)paged_list_scroll(0);
        if (focus >= 0)
            (void)focus_set(focus);
        redraw_request = 1;
    }
}

void output_test_start_stop()
{
    // Toggles the test of the item under the cursor. An empty item can only end a test, never
    // start one.
    const int cursor = paged_list.cursor;
    const bool empty = list_item_text(cursor)[0] == 0;
    if (empty) {
        clear_cycle_flag(CF_OUTPUT_TEST_ON);
    } else {
        // Items count from 1 while the cursor counts from 0, so cursor 14 is item 15. The tick and
        // fan settings below use the same item number.
        operating_substate = static_cast<std::uint16_t>(cursor + 1);
        const int item = cursor + 1;
        output_test_idle_ticks = 20;
        if (item == 17) {
            // Item 17 gets a time that depends on parameter 6: a value of 3 gives 26 ticks. It
            // also restarts the fan cycle from state 4. Items 15 and 16 get 40 ticks and the rest
            // 20.
            output_test_idle_ticks = static_cast<std::int16_t>(param(6) * 8 + 2);
            fan_cycle_state = 4;
            fan_cycle_ticks = 0;
        } else if (item == 15 || item == 16) {
            output_test_idle_ticks = 40;
        }
        cycle_flags[CF_OUTPUT_TEST_ON.byte] ^= CF_OUTPUT_TEST_ON.mask;
        // Checked after the toggle, so with an open door the flag ends up cleared whichever way it
        // was flipped.
        if (!door_closed())
            clear_cycle_flag(CF_OUTPUT_TEST_ON);
        // Flipped only when the press really left the test running, so this bit alternates from
        // one successful start to the next. Stops and refused starts leave it alone.
        if (test_running())
            cycle_flags[0] ^= 0x04;
    }
    list_redraw();
    redraw_request = 1;
}

// --- the alarm log ---

void show_alarm_list(std::uint8_t kind)
{
    set_language_text(title_text, kind == 1 ? 487 : 488);
    set_language_text(text_slots[8], 486);
    const int entries = read_alarm_log(kind, 0);
    recipe_list_count = static_cast<std::uint16_t>(std::max(entries, 0));
    // An empty log and a negative result from the read both give a count of 0, yet the list still
    // gets one row, so it is never set up with no rows.
    const std::int16_t rows = static_cast<std::int16_t>(entries > 0 ? entries : 1);
    list_set_provider(alarm_history_row, rows, 0);
    screen_code = SCREEN_ALARM_LOG_2;
    show_page(PAGE_ALARM_LOG_LIST, -1, 1);
    redraw_request = 1;
}

} // namespace

void show_probe_detail(std::uint8_t row, bool absolute)
{
    // Remembered so that the settings key and the reset question act on the row shown here.
    probe_maximum_slot = row;
    set_language_text(text_slots[1], 448);
    set_language_text(text_slots[2], 449);
    set_language_text(text_slots[5], absolute ? 450 : 451);
    wide_copy(name_text, service_row_names[std::min<std::size_t>(row, SERVICE_ROWS - 1)].data());
    probe_scale_max = param(16);
    // Cut to the last entry in the same way as in handle_probe_max_reset, so a reset clears the
    // very entry that is displayed.
    const ProbeMaximum &m = machine_state.probe_maxima[std::min<std::size_t>(row, PROBE_MAXIMA - 1)];
    probe_max_value = absolute ? m.MAX_ASS : m.MAX_REL;
    popup_offset_x = 0;
    popup_offset_y = 0;
    previous_screen = SCREEN_PROBE_READINGS;
    previous_page = PAGE_PROBE_READINGS;
    screen_code = SCREEN_PROBE_DETAIL;
    show_page(PAGE_PROBE_DETAIL, -1, 1);
    redraw_request = 1;
}

// --- screen 42, the burner list ------------------------------------------------------------

void handle_burner_list()
{
    if (touch_pressed()) {
        const std::uint16_t zone = button_code;
        // Touches on the gaps that burner_row_limited jumps are dropped here. Without this, a
        // touch on row 2 with parameter 167 at 2 would move the selection to row 3.
        const bool refused = (zone == 2 && param(167) == 2) || (zone == 1 && param(167) == 1 && param(46) != 0);
        if (zone < BURNER_LIST_ROWS && !refused) {
            list_selected_row = static_cast<std::int16_t>(zone);
            touch_latch = 1;
        }
        ui_activity = 1;
    }
    clear_consumed();
    int direction = 0;
    if (encoder_steps != 0) {
        direction = encoder_steps < 0 ? -1 : 1;
        (void)(direction < 0 ? list_up() : list_down());
        ui_activity = 1;
        redraw_request = 1;
    }
    const int row = list_selected_row < 0 ? 0 : list_selected_row;
    const int limited = burner_row_limited(row, direction);
    // A touched row past the permitted end is pulled back and its latch cleared, so it only moves
    // the selection. With parameter 167 at 3 and 46 at 0, touching row 3 selects row 1 and opens
    // no test.
    if (limited != row) {
        select_burner_row(limited);
        touch_latch = 0;
    } else if (touch_latch != 0 || direction != 0) {
        list_redraw();
    }
    if (back_key()) {
        ui_activity = 1;
        burner_run_switch = 0;
        show_settings_menu();
        consume_touch();
        return;
    }
    if (!confirm_key() && touch_latch == 0)
        return;
    ui_activity = 1;
    previous_screen = SCREEN_BURNER_LIST;
    previous_page = current_page;
    // Must come before the two values are read, because test_param_a and test_param_b choose by
    // this burner. Row 2 gives burner 3, with speeds in parameters 159 to 161 and values in 289
    // and 290.
    burner_under_test = static_cast<std::uint8_t>(list_selected_row + 1);
    burner_test_param_a = param(test_param_a());
    burner_test_param_b = param(test_param_b());
    show_burner_test(burner_under_test);
    consume_touch();
}

// --- screen 43, the burner test ------------------------------------------------------------

void handle_burner_test()
{
    operating_mode = kBurnerTestMode;
    status_bar_kind = kBurnerStatusBar;
    // Protects the array index below: burner 0 would wrap to a huge one. An invalid number ends
    // the test and returns to the list.
    if (burner_under_test < 1 || burner_under_test > 4) {
        leave_burner_test();
        return;
    }
    const std::size_t b = burner_under_test - 1u;
    // Only the low three bits of MODO_COT are compared, so a value of 12 also counts as 4 and
    // shows the boiler temperature instead of the chamber's.
    const bool steam = (phase_table[1].MODO_COT & 7) == 4;
    const std::int16_t temperature = steam ? boiler_temp : chamber_temp;
    // This badge and the two after it are drawn only when their value differs from the last one
    // shown, since the handler runs again and again while the page is open.
    if (temperature != chamber_temp_value) {
        chamber_temp_value = temperature;
        set_temp_state = temperature == PROBE_MISSING ? 1 : 0;
        draw_badge(set_temp_state != 0 ? 101 : 100, BURNER_TEMP_X, BURNER_TEMP_Y);
        redraw_request = 1;
    }
    const std::int32_t speed = burner_live_speed_of(burner_under_test);
    const std::int16_t modulation = burner_modulation_of(burner_under_test);
    if (speed != burner_live_speed || modulation != burner_modulation) {
        burner_live_speed = speed;
        // The bar uses the same divisor of 30 as burner_test_bars, so live and set speeds can be
        // compared by length: 3000 gives 100.
        burner_live_bar = speed / 30;
        burner_modulation = modulation;
        draw_badge(PAGE_BURNER_FAN, BURNER_FAN_X, BURNER_FAN_Y);
        redraw_request = 1;
    }
    const std::uint8_t step = ignition_step_of(static_cast<std::uint8_t>(burner_state[b] & 7));
    if (step != burner_ignition_step) {
        burner_ignition_step = step;
        draw_badge(static_cast<std::int16_t>(PAGE_IGNITION_STEP + step), BURNER_STEP_X, BURNER_STEP_Y);
        redraw_request = 1;
    }
    if (touch_pressed() || button_injected != 0) {
        touch_latch = 1;
        ui_activity = 1;
        // While burner_dial_mark is 0, zones 10 and 11 are ignored, so the dial for the two extra
        // values cannot be opened.
        if ((button_code == 10 || button_code == 11) && burner_dial_mark == 0)
            touch_latch = 0;
    }
    clear_consumed();
    // The back key has no effect during a cycle, so the test state is not reset under a running
    // burner. The cycle has to end first.
    if (back_key() && !cycle_runs()) {
        ui_activity = 1;
        leave_burner_test();
        consume_touch();
        return;
    }
    if (start_key() && !cycle_runs())
        shown_phase = 1; // the cycle task starts the test phase on the same key
    if (touch_latch != 0)
        burner_test_zone(button_code);
}

// --- screen 23, the speed slider ------------------------------------------------------------

void handle_speed_slider()
{
    // A time-out closes the slider like a confirm, so the value reached so far is kept; only the
    // back key drops it.
    if (idle_timed_out()) {
        touch_latch = 1;
        ui_activity = 1;
    }
    if (touch_pressed()) {
        touch_latch = 1;
        injected_button = button_code;
        ui_activity = 1;
    }
    clear_consumed();
    if (encoder_delta != 0) {
        // One encoder step is 100, a whole parameter unit. From 4500 a delta of 2 gives 4700, or
        // 4600 if that is the maximum.
        const int v = std::clamp<int>(edit_value + 100 * encoder_delta, edit_min, edit_max);
        edit_value = static_cast<std::int16_t>(v);
        popup_offset_x = 0;
        popup_offset_y = kSliderY[std::min<int>(editor_kind, 2)];
        show_page(PAGE_SPEED_SLIDER, -1, 1);
        redraw_request = 1;
        ui_activity = 1;
    }
    const bool back = back_key();
    if (!back && !confirm_key() && touch_latch == 0)
        return;
    ui_activity = 1;
    if (!back && speed_slider_target != nullptr)
        *speed_slider_target = edit_value;
    if (back)
        injected_button = BUTTON_NONE;
    // The bars are worked out again from the working speeds before the test page is drawn, so a
    // confirmed change shows at once: 4500 gives a bar of 150.
    for (std::size_t i = 0; i < burner_test_bars.size(); ++i)
        burner_test_bars[i] = burner_test_speeds[i] / 30;
    speed_slider_target = nullptr;
    popup_offset_x = 0;
    popup_offset_y = 0;
    screen_code = previous_screen;
    show_page(previous_page, -1, 1);
    // As a signed 16-bit value this is -1, meaning that no item is selected on the page shown
    // again.
    selected_item = static_cast<std::int16_t>(0xFFFF);
    consume_touch();
    redraw_request = 1;
}

// --- screens 44, 79 and 78, probe readings -----------------------------------------------------

void handle_probe_readings()
{
    probe_test_mode = 1;
    // A time-out only counts as activity here, so the readings stay on screen when left alone.
    if (idle_timed_out())
        ui_activity = 1;
    const bool touched = touch_pressed();
    const std::uint16_t zone = button_code;
    if (touched)
        ui_activity = 1;
    clear_consumed();
    const bool row_touched = service_list_input(zone, touched);
    if (encoder_steps != 0)
        ui_activity = 1;
    if (back_key() && !cycle_runs()) {
        ui_activity = 1;
        show_settings_menu();
        reset_manual_recipe();
        consume_touch();
        return;
    }
    if (touched && zone == 9) {
        current_phase = 1;
        shown_phase = 1;
        // Phase 1 without a mode gets a fresh manual page; otherwise its existing settings are put
        // on the screen, so a manual phase already set is not lost.
        if (phase_table[1].MODO_COT == 0)
            reset_manual_page();
        else
            bind_phase_to_screen(1);
        set_language_text(text_slots[10], 41);
        clear_text(cooking_lines[0]);
        clear_text(cooking_lines[1]);
        wide_copy(title_text, working_recipe.recipe_name.data());
        status_bar_kind = 2;
        // Records where the cooking page was opened from, so that leaving it can lead back to the
        // readings.
        cooking_origin_screen = SCREEN_PROBE_READINGS;
        cooking_origin_page = PAGE_PROBE_READINGS;
        screen_code = SCREEN_MANUAL_COOKING;
        show_page(PAGE_COOKING, -1, 1);
        consume_touch();
        redraw_request = 1;
        return;
    }
    if (confirm_key() || row_touched) {
        const int row = list_selected_row;
        if (row == 0 || row == 6 || row == 7 || row == 15) {
            ui_activity = 1;
            show_probe_detail(static_cast<std::uint8_t>(row), false);
            consume_touch();
            return;
        }
    }
    // The readings are refreshed only in passes without touch or encoder movement, and not in one
    // that leaves the page, because those paths return earlier.
    if (!touched && encoder_steps == 0)
        refresh_probe_readings();
}

void handle_probe_detail()
{
    const bool touched = touch_pressed();
    clear_consumed();
    // Tested before the other keys: it redraws this page with the highest value ever and stays on
    // it.
    if (settings_key_press()) {
        ui_activity = 1;
        show_probe_detail(probe_maximum_slot, true);
        return;
    }
    // Confirm and time-out both just go back to the readings. The reset question is reached only
    // by touching the page.
    if (back_key() || confirm_key() || idle_timed_out()) {
        ui_activity = 1;
        show_probe_readings();
        consume_touch();
        return;
    }
    if (!touched)
        return;
    ui_activity = 1;
    static constexpr std::array<int, 4> kLines{257, 258, 225, 226};
    for (std::size_t i = 0; i < 4; ++i)
        set_language_text(confirm_lines[i], kLines[i]);
    confirm_mode = 0;
    confirm_style = 0;
    popup_offset_x = -55;
    popup_offset_y = -160;
    screen_code = SCREEN_PROBE_DETAIL_2;
    show_page(PAGE_CONFIRM, 1, 1);
    consume_touch();
    redraw_request = 1;
}

void handle_probe_max_reset()
{
    // A time-out answers with item 1. Only item 0 resets, so a question left unanswered changes
    // nothing.
    if (idle_timed_out()) {
        (void)focus_set(1);
        touch_latch = 1;
        ui_activity = 1;
    }
    if (touch_pressed()) {
        (void)focus_set(button_code);
        touch_latch = 1;
        ui_activity = 1;
    }
    clear_consumed();
    if (encoder_steps != 0) {
        (void)(encoder_steps < 0 ? focus_prev() : focus_next());
        redraw_request = encoder_steps < 0 ? 96 : 97;
        ui_activity = 1;
    }
    if (!back_key() && !confirm_key() && touch_latch == 0)
        return;
    ui_activity = 1;
    if (focus_index == 0) {
        const std::size_t slot = std::min<std::size_t>(probe_maximum_slot, PROBE_MAXIMA - 1);
        // Clears only the maximum since the last reset; MAX_ASS, the highest ever, is kept. The
        // slot's own bit marks the change, so slot 2 adds 4 to max_probe_dirty and leaves the bits
        // of other slots alone.
        machine_state.probe_maxima[slot].MAX_REL = 0;
        max_probe_dirty |= 1u << slot;
    }
    popup_offset_x = 0;
    popup_offset_y = 0;
    show_probe_readings();
    consume_touch();
}

// --- screens 47 and 107, counters -----------------------------------------------------------

void handle_counters()
{
    if (idle_timed_out())
        ui_activity = 1;
    const bool touched = touch_pressed();
    const std::uint16_t zone = button_code;
    if (touched) {
        touch_latch = 1;
        ui_activity = 1;
    }
    clear_consumed();
    const bool row_touched = service_list_input(zone, touched);
    if (encoder_steps != 0)
        ui_activity = 1;
    if (back_key()) {
        ui_activity = 1;
        // The value pointers belong to the counter rows, so they are dropped before another page
        // is shown.
        service_value_ptrs.fill(nullptr);
        if (counters_reset_pending != 0 && backup_running == 0)
            save_counters();
        counters_reset_pending = 0;
        show_settings_menu();
        consume_touch();
        return;
    }
    const int row = list_selected_row;
    const bool confirm = confirm_key();
    // Row 26 is no counter but the way into the descaling page. It opens on a plain row touch and
    // needs no service access.
    if ((confirm || row_touched) && row == 26) {
        ui_activity = 1;
        show_descaling_counter();
        consume_touch();
        return;
    }
    // Touching a counter row only selects it. The reset question needs the confirm key or zone 9,
    // a row from 0 to 25, and service access.
    if ((confirm || (touched && zone == 9)) && row >= 0 && row < 26 && technician_access()) {
        ui_activity = 1;
        open_confirm_dialog({257, 258, 225, 226}, 0, 0, SCREEN_COUNTERS, PAGE_COUNTERS);
    }
}

void handle_descaling_counter()
{
    if (idle_timed_out())
        ui_activity = 1;
    const bool touched = touch_pressed();
    clear_consumed();
    if (back_key()) {
        ui_activity = 1;
        show_counters(26);
        consume_touch();
        return;
    }
    // A reset is asked for the touched group only, and only with service access.
    if (!touched || button_code > 1)
        return;
    ui_activity = 1;
    if (!technician_access())
        return;
    // The two descaling groups continue the numbering after counter rows 0 to 25, so button 1
    // becomes 27 and cannot be mistaken for an ordinary counter.
    list_selected_row = static_cast<std::int16_t>(26 + button_code);
    open_confirm_dialog({257, 258, 225, 226}, 0, 0, SCREEN_DESCALING_COUNTER, current_page);
}

// --- screen 48, the output test --------------------------------------------------------------

void handle_output_test()
{
    // While a test runs, neither touch nor encoder may move the cursor, so the item being driven
    // stays the one shown as selected.
    const bool running = test_running();
    if (touch_pressed()) {
        if (!running && button_code < OUTPUT_TEST_COLUMNS * OUTPUT_TEST_ROWS) {
            paged_list.slot = static_cast<std::int16_t>(button_code);
            (void)paged_list_scroll(10);
        }
        ui_activity = 1;
    }
    clear_consumed();
    if (encoder_steps != 0 && !running) {
        (void)paged_list_scroll(encoder_steps < 0 ? -1 : 1);
        ui_activity = 1;
    }
    redraw_output_indicators();
    if ((start_key() || confirm_key()) && operating_mode == MODE_OUTPUT_TEST) {
        ui_activity = 1;
        output_test_start_stop();
    }
    // Reads the flag again rather than using running, because the start or stop just above may
    // have changed it in this same pass.
    if (back_key() && !test_running()) {
        ui_activity = 1;
        output_door_mark = 0;
        operating_mode = 0;
        operating_substate = 0;
        show_settings_menu();
        consume_touch();
    }
}

// --- screen 66, the boiler counter notice ------------------------------------------------------

void handle_boiler_counters()
{
    // Set again on each pass, so the countdown cannot run out while the notice is open. Parameter
    // 286 is used only for an hours request and when it is not 0; otherwise the value is 300.
    reminder_countdown = (maint_requests & MAINT_DESCALE_HOURS) && param(286) != 0 ? param(286) : 300;
    if (previous_screen == SCREEN_HOME)
        (void)redraw_clock(home_clock_page(), CLOCK_HOME_X, CLOCK_HOME_Y,
                           (maint_requests & MAINT_ANY) ? MSGBOX_PAGE_FIVE_LINES : MSGBOX_PAGE_FOUR_LINES);
    const bool touched = touch_pressed();
    clear_consumed();
    if (!touched && !start_key() && !confirm_key() && !back_key())
        return;
    ui_activity = 1;
    // The home page is built afresh through its own function, while any other page is drawn again
    // from the saved screen and page.
    if (previous_screen == SCREEN_HOME) {
        show_home_page(HOME_ICON_NONE);
    } else {
        screen_code = previous_screen;
        show_page(previous_page, -1, 1);
    }
    consume_touch();
    redraw_request = 1;
    check_haccp_space_bg();
}

// --- screens 90 and 91, the alarm log ------------------------------------------------------------

void handle_alarm_log()
{
    const bool touched = touch_pressed();
    clear_consumed();
    if (back_key()) {
        ui_activity = 1;
        buzzer_silenced = 0;
        show_settings_menu();
        consume_touch();
        return;
    }
    if (!touched)
        return;
    ui_activity = 1;
    // The buttons and the list kinds run opposite ways: button 0 opens kind 1 and button 1 opens
    // kind 0.
    switch (button_code) {
    case 0:
        show_alarm_list(1);
        consume_touch();
        break;
    case 1:
        show_alarm_list(0);
        consume_touch();
        break;
    case 2:
        // The whole log goes only on the yes of its question, with service access.
        if (technician_access())
            open_confirm_dialog({255, 256, 225, 226}, 0, 0, SCREEN_ALARM_LOG, PAGE_ALARM_LOG_MENU);
        break;
    default:
        break;
    }
}

void handle_alarm_log_list()
{
    const bool touched = touch_pressed();
    clear_consumed();
    // Button 2 does the same as the back key and leads to the alarm log menu, not to the settings.
    // It is tested before scrolling, so a turn in the same pass is ignored.
    if (back_key() || (touched && button_code == 2)) {
        ui_activity = 1;
        show_alarm_log();
        consume_touch();
        return;
    }
    if ((touched && button_code == 0) || encoder_steps < 0) {
        if (list_up())
            redraw_request = 1;
        ui_activity = 1;
    } else if ((touched && button_code == 1) || encoder_steps > 0) {
        if (list_down())
            redraw_request = 1;
        ui_activity = 1;
    }
}
