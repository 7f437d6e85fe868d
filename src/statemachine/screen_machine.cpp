// screen_machine.cpp - run_screen_machine: preamble, one handler, common tail.
//
// The preamble does what does not depend on the page: the touch latch and the
// keyboard marks, the database alarm, the START preheat test, the settings
// key, the alarm-word housekeeping, the button of the pass, the held home key
// and one step of the recipe import. The handler is chosen only after the
// preamble, which may itself have changed screen_code. Nothing here loops.
#include "statemachine/screen_machine.h"

#include "control/alarm_detect.h"
#include "control/board_keys.h"
#include "control/board_status.h"
#include "control/boiler.h"
#include "control/control_pass.h"
#include "control/control_timers.h"
#include "control/cycle_operations.h"
#include "control/cycle_state.h"
#include "control/tray_timers.h"
#include "data/machine_state.h"
#include "data/nameplate.h"
#include "data/param_store.h"
#include "data/recipe_copy_import.h"
#include "data/working_recipe.h"
#include "frame/input_devices.h"
#include "frame/program_frame.h"
#include "platform/screen_trace.h"
#include "screen/keyboard.h"
#include "screen/page_engine.h"
#include "screen/screen_kit.h"
#include "screens/alarm_texts.h"
#include "screens/cooking_page.h"
#include "screens/home_page.h"
#include "statemachine/common_tail.h"
#include "statemachine/keyboard_handlers.h"
#include "statemachine/password_entry.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_dispatch.h"

#include <algorithm>

std::uint8_t screen_code = SCREEN_HOME;
std::uint16_t button_code = BUTTON_NONE;
std::uint8_t touch_latch = 0;
std::uint16_t injected_button = BUTTON_NONE;
std::uint16_t last_injected_button = BUTTON_NONE;
std::uint8_t button_injected = 0;
std::uint8_t inputs_enabled = 0;
std::uint8_t previous_screen = 0;
std::int16_t previous_page = 0;
std::uint8_t edit_return_screen = 0;
std::int16_t edit_return_page = 0;
std::uint8_t option_return_screen = 0;
std::int16_t option_return_page = 0;
std::uint8_t list_return_screen = 0;
std::int16_t list_return_page = 0;
std::uint8_t alarm_return_screen = 0;
std::int16_t alarm_return_page = 0;
std::uint8_t alarm_return_rebuild = 0;
std::uint8_t preheat_indicator = 0;
std::int16_t selected_item = 0;
std::int16_t home_zone = 0;
std::uint8_t ui_activity = 0;
std::uint8_t redraw_request = 0;
std::uint8_t screen_state_counter = 0;
std::uint8_t recipe_stored = 0;
std::uint8_t new_recipe_naming = 0;
std::uint8_t save_as_new = 0;

namespace {

constexpr std::uint8_t kInputEvent = 0x20;
constexpr std::uint8_t kKeyboardPage = 0x40;      // touch_flags
constexpr std::uint8_t kHoldEvent = 0x20;         // board_key_repeat_flags
constexpr std::uint8_t kPreheatReached = 0x04;    // cycle_flags byte 8
constexpr std::uint8_t kNoticeOpen = 0x10;        // cycle_flags byte 1
constexpr std::uint8_t kClockFailure = 0x10;      // cycle_flags byte 6
constexpr std::uint8_t kClockAlarmSeen = 0x08;    // tick_flags byte 1
constexpr std::uint8_t kDrainAlarmConfirmed = 0x80; // control_flags byte 3
constexpr int kNoKeyMark = 20;
constexpr int kSettingsPasswordPrompt = 237;
constexpr std::int16_t kSettingsMenuPage = 729;
constexpr unsigned kAlarmNoDrainFirstTry = 39;
constexpr unsigned kAlarmNoDrainRebound = 40;
constexpr unsigned kAlarmRtcError = 36;
constexpr unsigned kAlarmHighTempBoiler = 41;

// Alarms that let the settings key through during the washing and service
// modes: codes 0 to 19 and 41.
constexpr std::uint64_t kSettingsAlarmMask = ((std::uint64_t{1} << 20) - 1) | (std::uint64_t{1} << kAlarmHighTempBoiler);

// The boiler programs: descaling, descaling with the pump, drain clean.
constexpr std::array<std::uint8_t, 3> kBoilerProgramModes{26, 27, 30};
// The job's wait page (73) too: leaving it would leave the job's end undone
// (its reloads and its result) and its child uncollected.
constexpr std::array<std::uint8_t, 14> kSettingsKeyIgnored{16, 39, 40, 42, 43, 44, 47, 48, 55, 73, 79, 90, 91, 97};
constexpr std::array<std::uint8_t, 9> kHomeKeyIgnored{0, 11, 35, 41, 43, 48, 55, 73, 88};
constexpr std::array<std::uint8_t, 3> kCookingScreens{SCREEN_MANUAL_COOKING, SCREEN_RECIPE_COOKING,
                                                      SCREEN_LEVEL_COOKING};

template <std::size_t N> bool one_of(std::uint8_t value, const std::array<std::uint8_t, N> &set)
{
    return std::find(set.begin(), set.end(), value) != set.end();
}


std::uint64_t alarm_bit(unsigned code) { return std::uint64_t{1} << code; }

bool board_key_pressed(std::uint8_t code) { return board_key_code == code && (board_key_flags & kInputEvent); }

// START preheat test: what the board-key task asks before a maker's recipe starts.
void start_preheat_test()
{
    if (!board_key_pressed(BOARD_KEY_START_STOP) || preheat_cycle != 0 || recipe_from_builder == 0 ||
        run_state != 0 || preheat_indicator != 0)
        return;
    // A recipe without a preheat (its step has no mode) starts at once: there
    // is no preheat to recommend, and no temperature the chamber is too hot for.
    const std::size_t step = std::min<std::size_t>(auto_step_index, auto_steps.size() - 1);
    if ((auto_steps[step].type & 0x07) == 0)
        return;
    if (param(217) != 0) {
        const int target = auto_steps[step].value;
        if (chamber_temp >= target + target * param(217) / 100) {
            preheat_indicator = 2;
            return;
        }
    }
    const bool reached = (cycle_flags[8] & kPreheatReached) != 0;
    if (chamber_temp >= phase_table[1].SET_CAMERA && reached)
        preheat_indicator = 0;
    else if (preheat_hold == 0)
        preheat_indicator = reached ? 3 : 1;
    else
        preheat_indicator = 0;
}

// The settings key opens the password entry of the settings menu from almost any page.
void settings_key_test()
{
    if (!board_key_pressed(settings_key))
        return;
    if (operating_mode > 19) {
        // A boiler program is never abandoned without its final drain.
        const bool stopping_alarm = (alarm_word & kSettingsAlarmMask) != 0;
        if (!stopping_alarm || one_of(operating_mode, kBoilerProgramModes))
            return;
    }
    if (one_of(screen_code, kSettingsKeyIgnored))
        return;
    if (run_state != 0)
        stop_cooking();
    alarm_reset_request = 1;
    load_password(4);
    level4_password = password_buffer;
    load_password(1);
    open_password_entry(kSettingsPasswordPrompt, SCREEN_SETTINGS, kSettingsMenuPage);
    operating_mode = 0;
    operating_substate = 0;
    clear_resume_state();
}

void alarm_word_housekeeping()
{
    if (alarm_word & alarm_bit(kAlarmNoDrainFirstTry)) {
        control_flags[3] |= kDrainAlarmConfirmed;
        ++drain_failures;
        if (one_of(operating_mode, kBoilerProgramModes))
            program_ticks_left = program_ticks_left > boiler_step_timer ? program_ticks_left - boiler_step_timer : 0;
        boiler_step_timer = 0;
        alarm_memory &= ~alarm_bit(kAlarmNoDrainFirstTry);
        alarm_word &= ~alarm_bit(kAlarmNoDrainFirstTry);
    }
    if (alarm_word & alarm_bit(kAlarmNoDrainRebound)) {
        alarm_memory &= ~alarm_bit(kAlarmNoDrainRebound);
        alarm_word &= ~alarm_bit(kAlarmNoDrainRebound);
    }
    if ((cycle_flags[6] & kClockFailure) && !(tick_flags[1] & kClockAlarmSeen))
        alarm_word |= alarm_bit(kAlarmRtcError);
    if (screen_code != SCREEN_PROBE_NOTE)
        cycle_flags[1] &= static_cast<std::uint8_t>(~kNoticeOpen);
}

void choose_button()
{
    button_injected = 0;
    if (injected_button == BUTTON_NONE || injected_button == last_injected_button) {
        button_code = touch_zone;
    } else if (one_of(screen_code, kCookingScreens) && zone_alias_pair(injected_button, last_injected_button)) {
        button_code = touch_zone;
    } else {
        button_code = injected_button;
        button_injected = 1;
        injected_button = BUTTON_NONE;
    }
}

void home_key_test()
{
    const bool held = board_key_repeat_code == BOARD_KEY_HOME && (board_key_repeat_flags & kHoldEvent);
    if (!held || one_of(screen_code, kHomeKeyIgnored) || setup_state != 3 || run_state != 0)
        return;
    // Leaving the keyboard this way ends its password modes too.
    leave_keyboard_modes();
    reset_screen_state();
    reset_manual_recipe();
    show_home_page(HOME_ICON_NONE);
    redraw_request = 1;
}

} // namespace

bool zone_alias_pair(std::uint16_t a, std::uint16_t b)
{
    for (const auto &[second, first] : ZONE_ALIAS_PAIRS)
        if ((a == second && b == first) || (a == first && b == second))
            return true;
    return false;
}

void run_screen_preamble()
{
    touch_latch = 0;
    keyboard_mark_key(kNoKeyMark);
    raise_db_error_alarm();
    start_preheat_test();
    settings_key_test();
    alarm_word_housekeeping();
    choose_button();
    inputs_enabled = 1;
    home_key_test();
    if (screen_code == SCREEN_KEYBOARD) {
        touch_flags |= kKeyboardPage;
    } else {
        touch_flags &= static_cast<std::uint8_t>(~kKeyboardPage);
        keyboard_shift = 0;
    }
    run_recipe_import();
}

void run_screen_machine()
{
    run_screen_preamble();
    (void)dispatch_screen(screen_code);
    run_common_tail();
}
