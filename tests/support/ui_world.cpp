// ui_world.cpp - the known state of the screens' globals for unit tests.
#include "ui_world.h"

#include "control/alarm_detect.h"
#include "control/board_status.h"
#include "control/boiler.h"
#include "control/control_pass.h"
#include "control/control_timers.h"
#include "control/cycle_operations.h"
#include "control/heating.h"
#include "control/maintenance_requests.h"
#include "control/pending_edits.h"
#include "control/setpoints.h"
#include "control/tick_service.h"
#include "control/tray_timers.h"
#include "data/language_tables.h"
#include "data/machine_state.h"
#include "data/nameplate.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/recipe_lists.h"
#include "frame/input_devices.h"
#include "frame/program_frame.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screens/alarm_texts.h"
#include "screens/clock_fields.h"
#include "screens/cooking_page.h"
#include "screens/maintenance_banners.h"
#include "screens/phase_popups.h"
#include "screens/popups.h"
#include "statemachine/common_tail.h"
#include "statemachine/cooking_handlers.h"
#include "statemachine/cooking_options.h"
#include "statemachine/dialog_handlers.h"
#include "statemachine/home_handlers.h"
#include "statemachine/keyboard_handlers.h"
#include "statemachine/password_entry.h"
#include "statemachine/screen_machine.h"
#include "statemachine/value_editors.h"

#include <cstdio>

// Puts the global variables of the screens, the state machine and the control code into one fixed
// idle state: home screen, no button, a recipe of one phase. The tables and the variables listed
// in page_vars.def come first, then the single variables group by group. The object holds no data:
// the static setters write to the same globals, so a test constructs a UiWorld first and sets its
// parameters afterwards, or the constructor would wipe them. Nothing is restored at the end of a
// test; the next construction does that.
UiWorld::UiWorld()
{
    // Each slot gets its own number as text, slot 25 becoming "T025". The slot is zeroed first, so
    // the copied characters are followed by a terminator and no text of an earlier test remains
    // behind them.
    for (std::size_t n = 0; n < string_table.size(); ++n) {
        char text[8];
        std::snprintf(text, sizeof text, "T%03zu", n);
        string_table[n].fill(0);
        for (std::size_t i = 0; text[i] != 0; ++i)
            string_table[n][i] = static_cast<char16_t>(text[i]);
    }
    param_values.fill(0);
// The list in page_vars.def is expanded with these two macros, turning each entry into an
// assignment of a zero value. A variable added to the list is therefore reset here without another
// edit. The macros are undefined afterwards so that the names are free for another expansion.
#define PAGE_VAR(type, name) name = page_var_##type{};
#define PAGE_ARRAY(type, name, count) name = {};
#include "screen/page_vars.def"
#undef PAGE_VAR
#undef PAGE_ARRAY
    for (WideText &slot : text_slots)
        slot.fill(0);
    working_recipe = RecipeBlock{};
    for (auto &targets : recipe_probe_setpoints)
        targets.fill(0);
    for (auto &step : auto_steps)
        step = AutoStepRecord{};
    help_lines = {};
    recipe_category_flags.fill(0);
    cycle_flags.fill(0);
    control_flags.fill(0);
    tick_flags.fill(0);
    status_badge_flags.fill(0);
    option_captions = {};

    screen_code = SCREEN_HOME;
    button_code = BUTTON_NONE;
    touch_latch = 0;
    injected_button = BUTTON_NONE;
    last_injected_button = BUTTON_NONE;
    button_injected = 0;
    previous_screen = 0;
    previous_page = 0;
    alarm_return_screen = 0;
    preheat_indicator = 0;
    selected_item = 0;
    home_zone = 0;
    ui_activity = 0;
    redraw_request = 0;
    recipe_stored = new_recipe_naming = save_as_new = 0;
    keyboard_password_mode = 0;

    touch_flags = key_flags = board_key_flags = 0;
    // Starts at 0xFFFF, as current_page below starts at -1; neither may be folded into a general
    // fill with zero.
    touch_zone = 0xFFFF;
    key_code = 0;
    board_key_code = board_key_repeat_code = board_key_repeat_flags = 0;
    encoder_steps = 0;
    encoder_delta = 0;
    keyboard_shift = 0;
    current_page = -1;
    popup_offset_x = popup_offset_y = 0;

    run_state = 0;
    operating_mode = 0;
    operating_substate = 0;
    // Phases count from 1, so the current, shown and browsed phases start at 1 and the phase
    // counts say one phase, not none.
    current_phase = 1;
    shown_phase = 1;
    phase_minutes_left = 0;
    total_minutes_left = 0;
    preheat_cycle = 0;
    preheat_hold = 0;
    reminder_seconds = 0;
    pending_change_bits = 0;
    vent_preopen_minutes = 0;
    service_test_cycle = 0;
    store_on_start = 0;
    chamber_setpoint = 0;
    chamber_temp = 0;
    core_temp = 0;
    // A plain zero would read as an open door.
    board_inputs = 0x0002; // door closed
    alarm_word = 0;
    counters_load_failed = 0;
    recipe_db_error = 0;
    alarm_memory = 0;
    alarm_reset_request = 0;
    maint_requests = 0;
    drain_failures = 0;
    program_ticks_left = 0;
    boiler_step_timer = 0;
    buzzer_request = 0;
    setup_state = 3;
    service_time_left = 100;
    home_reminder_ticks = 0;
    auto_step_index = 0;
    recipe_from_builder = 0;
    level_mode = 0;
    recipe_phase_count = 1;
    recipe_has_delta_t = 0;
    recipe_id = 0;
    shown_temperature = 0;
    shown_temperature_state = 0.0f;
    shown_temperature_prev = 0.0f;
    recipe_changed = 0;

    // The manual cooking handlers, editors, options and keyboard.
    held_button = BUTTON_NONE;
    held_button_pending = 0;
    // The editors' target is a pointer, so it gets a real variable: a test that never picks a
    // target still has a valid one, not one left by an earlier test.
    edit_target = &set_temperature;
    edit_old_value = 0;
    finish_value_edit = delta_t_edit = editing_pending_value = time_edit_limited = 0;
    options_input_guard = 0;
    phase_browse_bound = phase_browse_back = 0;
    phase_browse_origin = 1;
    phase_action_kind = PhaseAction::none;
    options_variant = 0;
    level_selected = 0;
    info_focus = 0;
    edit_return_screen = option_return_screen = 0;
    edit_return_page = option_return_page = 0;
    cooking_origin_screen = 0;
    cooking_origin_page = 0;
    keyboard_serial_mode = password_change_step = panel_unlock_mode = level_naming = 0;
    param_edit_pending = 0;
    keyboard_last_key = 6;
    accent_count = 0;
    password_buffer_kept = 0;
    password_buffer = {};
    level4_password = {};
    name_before_edit = {};
    new_password = {};
    current_charset = 0;
    current_language = 0;
    cycle_elapsed_minutes = 0;
    mode_stack_depth = 0;
    edit_phase_timer = edit_minutes_left = 0;
    holding_chamber_target = holding_core_target = 0;
    chamber_setpoint_memory = 0;
    recipe_db_error = 0;
    user_db_full = 0;
    shown_phase_count = 1;
    fan_change_ticks = 0;
    list_half = 0;
    level_cursor = 0;
    probe_target_mask = 0;
    multiprobe_temps.fill(0);
    now_time = last_input_time = 0;
    touch_repeat_delay = 30;
    // The named "none" value is used here, while alarm_word_seen beside it simply starts at zero.
    shown_alarm_number = NO_ALARM_SHOWN;
    alarm_word_seen = 0;
    alarm_return_page = 0;
    alarm_return_rebuild = 0;
    list_return_screen = 0;
    list_return_page = 0;
    clock_changed = 0;
    reminder_countdown = 0;
    shown_boiler_state = 10;
    // This state is reset through a function call, unlike the plain assignments around it.
    reset_badges_seen();
    set_temp_state_copy = time_state_copy = 0;
    counters_reset_pending = 0;
    probe_choice_readings = {};
}

// Parameter numbers start at 1 and the array at 0: parameter 1 is element 0, parameter 311 is
// element 310. Number 0 would turn into a huge unsigned index, and the access is not
// range-checked.
void UiWorld::set_param(int number, std::int16_t value) { param_values[static_cast<std::size_t>(number - 1)] = value; }

// Only builds the value; the working recipe changes when it is passed to set_phase. Mode and flags
// share MODO_COT and are joined by OR, so mode 2 with flags 0x100 is stored as 0x102, and a flag
// that overlaps the mode's bits would change the mode. Fields without an argument stay zero.
PhaseSlot UiWorld::make_phase(std::uint16_t mode, std::int16_t camera, std::int16_t core, std::int16_t timer,
                              std::int16_t fan, std::int16_t humidity, std::int16_t vent, std::uint16_t flags)
{
    PhaseSlot p{};
    p.MODO_COT = static_cast<std::uint16_t>(mode | flags);
    p.SET_CAMERA = camera;
    p.SET_SPILLONE = core;
    p.SET_TIMER = timer;
    p.SET_VENTOLE = fan;
    p.SET_UMIDITA = humidity;
    p.PREAP_SFIATO = vent;
    return p;
}

// Unlike set_param this subtracts nothing: phase 1 is element 1, and element 0 is not touched for
// phases 1 to 15.
void UiWorld::set_phase(int n, const PhaseSlot &phase) { phase_table[static_cast<std::size_t>(n)] = phase; }

// Stops at the terminator or after 41 characters, so a text that fills its slot is not read
// without end. Each character keeps only its low byte: 0x20AC becomes 0xAC, so different wide
// characters can compare equal.
std::string narrow(const char16_t *text)
{
    std::string s;
    for (int i = 0; i < 41 && text[i] != 0; ++i)
        s.push_back(static_cast<char>(text[i]));
    return s;
}

// Has to give the same text as the constructor's fill, 25 giving "T025"; change both formats
// together.
std::string slot_text(int n)
{
    char text[8];
    std::snprintf(text, sizeof text, "T%03d", n);
    return text;
}
