// control_fixture.h - a clean oven for the control's unit tests.
//
// ControlTest points the board layer at a temporary root and resets every
// global the control reads or writes to the state
// of a configured, idle electric oven with a boiler: door closed, both
// boiler levels covered, probes at room temperature, all parameters 0 but
// the few that the set-up below names. Tests then set what their case needs
// and call the real control functions. Helpers build phases and run ticks.
#pragma once

#include "control/alarm_detect.h"
#include "control/board_status.h"
#include "control/boiler.h"
#include "control/burner_lockout.h"
#include "control/chamber_regulation.h"
#include "control/condenser_valve.h"
#include "control/control_pass.h"
#include "control/control_timers.h"
#include "control/cooking_control.h"
#include "control/cycle_operations.h"
#include "control/cycle_state.h"
#include "control/damper.h"
#include "control/descaling.h"
#include "control/electric_heating.h"
#include "control/fan.h"
#include "control/gas_heating.h"
#include "control/heating.h"
#include "control/lamp_timed_output.h"
#include "control/maintenance_requests.h"
#include "control/output_test.h"
#include "control/phase_scan.h"
#include "control/relay_link.h"
#include "control/setpoints.h"
#include "control/steam_regulation.h"
#include "control/tick_service.h"
#include "control/tray_timers.h"
#include "control/usage_counters.h"
#include "control/washing.h"
#include "control/water_spray.h"
#include "data/machine_state.h"
#include "data/nameplate.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/working_recipe.h"
#include "frame/input_devices.h"
#include "frame/program_frame.h"
#include "screen/page_vars.h"
#include "screens/clock_fields.h"
#include "statemachine/screen_machine.h"
#include "temp_root.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>

// Parameter numbers count from 1 and the table from 0, so number 76 is stored at index 75. Number
// 0 is not valid: the -1 turns into a huge index once cast. The value is narrowed to 16 bits, so
// it has to lie between -32768 and 32767.
inline void set_param(int number, int value) { param_values[static_cast<std::size_t>(number - 1)] = static_cast<std::int16_t>(value); }

inline std::int16_t parameter(int number) { return param_values[static_cast<std::size_t>(number - 1)]; }

// The pairs are applied in list order, so when a number appears twice the later value stays.
inline void set_params(std::initializer_list<std::pair<int, int>> values)
{
    for (const auto &[number, value] : values)
        set_param(number, value);
}

// Changes one input and leaves the others as they were, so a test can take one level away from the
// idle oven and keep the door closed. Bits count from 0. The casts are there because the bit
// operations are done in int.
inline void set_input(int bit, bool on)
{
    if (on)
        board_inputs = static_cast<std::uint16_t>(board_inputs | (1u << bit));
    else
        board_inputs = static_cast<std::uint16_t>(board_inputs & ~(1u << bit));
}

inline bool out(RelayOutputBit bit) { return relay_output_on(bit); }

// Byte and bit both count from 0: cflag(3, 3) tests mask 0x08 of control_flags[3]. The cyflag
// helpers address cycle_flags in the same way, so the two prefixes must not be mixed up.
inline bool cflag(int byte, int bit) { return (control_flags[static_cast<std::size_t>(byte)] >> bit) & 1u; }
inline bool cyflag(int byte, int bit) { return (cycle_flags[static_cast<std::size_t>(byte)] >> bit) & 1u; }
inline void set_cflag(int byte, int bit, bool on = true)
{
    // This has to be a reference; with a plain auto the change would go to a copy and the flag
    // would stay as it was.
    auto &b = control_flags[static_cast<std::size_t>(byte)];
    b = static_cast<std::uint8_t>(on ? (b | (1u << bit)) : (b & ~(1u << bit)));
}
inline void set_cyflag(int byte, int bit, bool on = true)
{
    auto &b = cycle_flags[static_cast<std::size_t>(byte)];
    b = static_cast<std::uint8_t>(on ? (b | (1u << bit)) : (b & ~(1u << bit)));
}

// The alarm code is the bit position itself, not a mask: a code of 4 tests 0x10. To raise an alarm
// the tests assign alarm_bit(code) to the word instead.
inline bool alarm_on(AlarmCode code) { return (alarm_word >> code) & 1u; }

// Phase n of the working recipe.
inline PhaseSlot &phase(int n) { return phase_table[static_cast<std::size_t>(n)]; }

// Fills the recipe slot only. The setpoints in force, chamber_setpoint and humidity_setpoint, are
// separate globals that stay at 0 after the reset, so a test that needs them sets them next to
// this call. Without the optional arguments the phase has no humidity, a timer of -1 and fan 3.
inline void set_phase(int n, std::uint16_t mode, int chamber, int humidity = 0, int timer = -1, int fan = 3)
{
    PhaseSlot &p = phase(n);
    // Replaces the whole slot first, so a core target or any other field left by an earlier phase
    // in the same test cannot survive into this one.
    p = PhaseSlot{};
    p.MODO_COT = mode;
    p.SET_CAMERA = static_cast<std::int16_t>(chamber);
    p.SET_UMIDITA = static_cast<std::int16_t>(humidity);
    p.SET_TIMER = static_cast<std::int16_t>(timer);
    p.SET_VENTOLE = static_cast<std::int16_t>(fan);
}

// The globals outlive each test, so every value is put back by hand. A global newly read or
// written by the control needs a line here too; otherwise a test can pass or fail depending on
// which one ran before it.
inline void reset_control_state()
{
    // Has to run before the set_params at the end, which writes its few values over these zeros.
    // Parameters that a test leaves out therefore read 0, and that switches off options tested for
    // non-zero.
    param_values.fill(0);
    relay_outputs = {0, 0, 0};
    board_inputs = INPUT_DOOR_CLOSED | INPUT_LEVEL_UPPER | INPUT_LEVEL_HEATING;
    tick_flags = {0, 0};
    control_flags.fill(0);
    cycle_flags.fill(0);
    alarm_word = alarm_memory = burner_alarm_memory = 0;
    alarm_reset_request = buzzer_silenced = buzzer_request = buzzer_command = 0;
    heating_requests = 0;
    // The loop variable is a reference so that the channels themselves are cleared and not copies
    // of them.
    for (PidChannel &c : pid_channels)
        c = PidChannel{};
    heat_period_ticks = {0, 0};
    heat_on_ticks = {0, 0};
    chamber_stage_delay = boiler_stage_delay = 0;
    burner_state.fill(0);
    burner_start_timer.fill(0);
    burner_purge_timer.fill(0);
    burner_flame_wait_timer.fill(0);
    burner_high_timer.fill(0);
    burner_low_timer.fill(0);
    burner_fan_settle.fill(0);
    burner_flame_wait_started.fill(0);
    burner_fan_feedback.fill(0);
    burner_fan_speed.fill(0);
    burner_command = {0, 0};
    burner_status = 0;
    burner_alternate_mask = cavity_burners_synced = boiler_burners_synced = 0;
    burner_test_active = burner_test_number = burner_test_phase = 0;
    burner_test_hold_ignition = burner_test_low_fire = 0;
    cavity_reset_pulse_ticks = boiler_reset_pulse_ticks = 0;
    cavity_reset_wait_ticks = boiler_reset_wait_ticks = 0;
    cavity_reset_count = boiler_reset_count = 0;
    cavity_flame_timer = boiler_flame_timer = 0;
    level_check_delay_1 = level_check_delay_2 = 0;
    detergent_check_ticks = fan_check_delay = 0;
    alarm_holdoff = 0;
    detergent_prime_ticks = 0;
    damper_queue.fill(0);
    damper_read_index = damper_write_index = damper_last_index = 0;
    damper_step_index = 0;
    damper_step_ticks = damper_hold_ticks = 0;
    damper_hold_phase = damper_moving = 0;
    fan_command = fan_cycle_state = 0;
    fan_cycle_ticks = 0;
    fan_step_seconds = {0, 0, 0, 0};
    fan_run_seconds = 0;
    fan_hold_flags = fan_brake_ticks = 0;
    core_fan_ticks = 0;
    spray_period_ticks = spray_period_alt_ticks = spray_on_left = 0;
    spray_on_ticks = spray_carry_ticks = spray_missed_ticks = 0;
    spray_burst = humidifier_on = spray_cooling = 0;
    cooling_spray_ticks = 0;
    cooling_spray_on = 0;
    spray_pulse_ticks = spray_enable_ticks = 0;
    lamp_timer = lamp_blink_ticks = 0;
    timed_output_ticks = 0;
    condenser_threshold = 0;
    condenser_pulse_timer = 0;
    vent_hold_timer = condenser_delay_timer = 0;
    quench_threshold = 0;
    gas_preheat_hold_ticks = 0;
    gas_stage1_done = gas_stage2_done = gas_setpoint_reached = 0;
    steam_demand = 0;
    // The boiler starts as ready, so a test does not have to run the start-up steps first. Tests
    // of the other steps assign their own state, such as BOILER_INIT or BOILER_DRAIN_OPEN, before
    // the pass.
    boiler_state = BOILER_READY;
    boiler_step_timer = drain_extra_ticks = fill_runon_timer = 0;
    fill_limit_timer = no_water_timer = 0;
    fill_pause_seconds = 0;
    drain_failures = 0;
    maint_requests = 0;
    descaling_interval = 333;
    gas_drop_latch = 0;
    water_on_ticks = 0;
    no_water_reload = 0;
    machine_state = MachineStateRecord{};
    // A fixed time, so that no result depends on the moment at which the tests run.
    clock_now = {15, 3, 26, 10, 30};
    working_recipe = RecipeBlock{};
    recipe_probe_setpoints = {};
    auto_steps = {};
    auto_step_index = 0;
    // Phase 1 is the running and the shown one. phase() indexes the table without an offset, so
    // set_phase(1, ...) fills exactly the slot that these two point at.
    current_phase = 1;
    shown_phase = 1;
    run_state = RUN_IDLE;
    operating_mode = 0;
    operating_substate = 0;
    phase_minutes_left = 0;
    preheat_hold = preheat_cycle = 0;
    chamber_setpoint = 0;
    humidity_setpoint = 0;
    core_probe_in_use = 0;
    vent_preopen_minutes = 0;
    vent_open_ticks = 0;
    wash_phase = 0;
    // This value stands for a configured oven. With 1, as one of the pass tests sets it,
    // control_pass() switches the outputs off instead of regulating.
    setup_state = 3;
    screen_code = 0;
    service_test_cycle = 0;
    counters_load_failed = 0;
    recipe_db_error = 0;
    level_settle_count = level_change_count = 0;
    minutes_since_start = 0;
    components_history.fill(0);
    components_history_index = components_history_count = 0;
    components_sample_ticks = 0;
    thirty_second_countdown = 0;
    board_key_code = board_key_repeat_code = 0;
    board_key_flags = 0;
    chamber_temp = 25;
    boiler_temp = 25;
    quench_temp = 25;
    core_temp = 25;
    components_temp = 30;
    // The raw figure is ten times the one above, 300 for 30, so the two have to be changed
    // together.
    components_temp_raw = 300;
    program_indicator = 0;
    wash_step_timer = 0;
    program_ticks_left = 0;
    held_program_ticks = 0;
    second_pass_done = 0;
    dosing_reference_ticks = 0;
    wash_water_ticks = 0;
    end_signal_seconds = 0;
    descaling_heat_gate = 0;
    boiler_fill_enabled.fill(0);
    boiler_was_hot.fill(0);
    held_descaling_ticks.fill(0);
    usage_second_accumulators.fill(0);
    extra_descaler_doses = 0;
    output_test_idle_ticks = 0;
    level_records = {};
    // The maximum starts at the bottom and the minimum at the top, so the first real target can
    // replace both.
    level_core_target_max = 0;
    level_core_target_min = 255;
    level_longest_time = 0;
    level_tick_minute = 0;
    level_probe_snapshot.fill(0);
    level_finished = 0;
    cycle_elapsed_minutes = 0;
    multiprobe_temps = {0, 0, 0, 0};
    recipe_from_builder = 0;
    total_minutes_left = 0;
    // A P76 of 1 is Celsius; 309 and 61 keep the over-temperature alarms away.
    set_params({{76, 1}, {309, 200}, {61, 90}, {62, 80}, {146, 300}});
}

// One copy of the default installation for all control tests of the process,
// so that what the control stores (a parameter, the boiler counters) goes to
// real databases under a temporary root.
inline TempRoot &control_root()
{
    // Built at the first call and kept until the process ends, so a run without any ControlTest
    // never creates it, and the tests that follow reuse the same directory.
    static TempRoot root;
    return root;
}

class ControlTest : public ::testing::Test {
protected:
    // The root is put in place first and the reset comes last, so the reset decides what the
    // globals hold when the test body starts.
    void SetUp() override
    {
        control_root().use_in_process();
        reset_control_state();
    }
    // Resets again at the end, so that tests of other fixtures in the same process do not inherit
    // a running cycle or a raised alarm.
    void TearDown() override { reset_control_state(); }

    // The flags of a pass that took a 100 ms tick (and, with `second`, the one-second event).
    static void tick(bool second = false)
    {
        // Only raises the flags and runs no control code; the test calls the control function
        // itself. Both bytes are assigned whole, so a one-second event from an earlier call is
        // dropped unless `second` is given again.
        tick_flags[0] = TICK_EVENT;
        tick_flags[1] = second ? TICK_SECOND : 0;
    }
    // Use this after tick() when a later call in the same test must not count another 100 ms.
    static void no_tick() { tick_flags = {0, 0}; }
};
