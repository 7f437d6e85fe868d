// The tick service driven tick by tick: every countdown, cycle and duty at its period.
#include "control/alarm_detect.h"
#include "control/board_status.h"
#include "control/boiler.h"
#include "control/buzzer_command.h"
#include "control/control_bits.h"
#include "control/control_pass.h"
#include "control/control_timers.h"
#include "control/cycle_operations.h"
#include "control/cycle_state.h"
#include "control/fan.h"
#include "control/gas_heating.h"
#include "control/maintenance_requests.h"
#include "control/relay_link.h"
#include "control/tick_service.h"
#include "data/flash_backup.h"
#include "data/haccp_log.h"
#include "data/machine_state.h"
#include "data/nameplate.h"
#include "data/param_store.h"
#include "data/working_recipe.h"
#include "data_test_support.h"
#include "frame/input_devices.h"
#include "frame/program_frame.h"
#include "screen/keyboard.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

void set_param(int number, int value) { param_values[static_cast<std::size_t>(number - 1)] = static_cast<std::int16_t>(value); }

// One superloop pass with a tick: the tick flag, the service, then what the
// callback observes, then the end-of-pass clearing of the one-pass bits.
void run_ticks(int n, const std::function<void(int)> &observe = {})
{
    for (int i = 0; i < n; ++i) {
        tick_flags[0] |= TICK_EVENT;
        tick_service();
        if (observe)
            observe(i);
        tick_flags[0] &= static_cast<std::uint8_t>(~(0x01 | 0x02 | 0x10 | 0x20 | 0x40 | 0x80));
        tick_flags[1] &= static_cast<std::uint8_t>(~0x10);
    }
}

// The ticks (0-based) on which `flag` of tick_flags byte `byte` was set, in the first n ticks.
std::vector<int> ticks_with(int n, int byte, std::uint8_t flag)
{
    std::vector<int> at;
    run_ticks(n, [&](int i) {
        if (tick_flags[static_cast<std::size_t>(byte)] & flag)
            at.push_back(i);
    });
    return at;
}

class TickService : public ::testing::Test {
protected:
    void SetUp() override
    {
        param_values.fill(0);
        tick_flags = {};
        tick_service_start_values();
        clock_refresh_countdown = 0;
        cycle_flags.fill(0);
        control_flags.fill(0);
        alarm_word = 0;
        run_state = 0;
        operating_mode = 0;
        preheat_hold = 0;
        board_inputs = INPUT_DOOR_CLOSED;
        relay_outputs.fill(0);
        machine_state = {};
        link_alive_counter = LINK_ALIVE_STARTUP_TICKS;
        startup_delay = 30;
        setup_state = 3;
        working_recipe = RecipeBlock{};
        current_phase = shown_phase = 1;
    }
};

} // namespace

TEST_F(TickService, NothingHappensWithoutATick)
{
    tick_service();
    EXPECT_EQ(second_countdown, 9);
    EXPECT_EQ(startup_delay, 30);
    EXPECT_EQ(tick_flags[0], 0);
}

TEST_F(TickService, SecondsBlinkAnimationAndScreenTicks)
{
    EXPECT_EQ(ticks_with(40, 1, TICK_SECOND), (std::vector<int>{9, 19, 29, 39}));
    tick_service_start_values();
    EXPECT_EQ(ticks_with(20, 0, TICK_BLINK_CHANGED), (std::vector<int>{4, 9, 14, 19}));
    tick_service_start_values();
    std::vector<int> phase_on;
    run_ticks(20, [&](int i) {
        if (tick_flags[0] & TICK_BLINK_PHASE)
            phase_on.push_back(i);
    });
    EXPECT_EQ(phase_on, (std::vector<int>{4, 5, 6, 7, 8, 14, 15, 16, 17, 18})) << "500 ms on, 500 ms off";
    tick_service_start_values();
    EXPECT_EQ(ticks_with(3, 0, TICK_SCREEN_TICK), (std::vector<int>{0, 1, 2}));
    tick_service_start_values();
    run_ticks(4 * 29 - 1);
    EXPECT_EQ(animation_frame, 28);
    run_ticks(4);
    EXPECT_EQ(animation_frame, 0) << "29 frames, one every 4 ticks";
}

TEST_F(TickService, CountdownsStopAtZero)
{
    struct Case {
        const char *what;
        std::function<void()> load;
        std::function<int()> value;
        int ticks;
        int want;
    };
    const Case cases[] = {
        {"startup delay", [] { startup_delay = 30; }, [] { return int{startup_delay}; }, 29, 1},
        {"startup delay ends", [] { startup_delay = 30; }, [] { return int{startup_delay}; }, 40, 0},
        {"link alive after start-up", [] { link_alive_counter = 50; }, [] { return int{link_alive_counter}; }, 50, 0},
        {"link alive after a reply", [] { link_alive_counter = 100; }, [] { return int{link_alive_counter}; }, 99, 1},
        {"burner start timer", [] { burner_start_timer = {5, 0, 20, 1}; },
         [] { return burner_start_timer[0] * 1000 + burner_start_timer[1] * 100 + burner_start_timer[2]; }, 10, 10},
        {"level settle", [] { level_settle_count = 15; }, [] { return int{level_settle_count}; }, 14, 1},
        {"damper moving", [] { damper_moving = 3; }, [] { return int{damper_moving}; }, 5, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.load();
        run_ticks(c.ticks);
        EXPECT_EQ(c.value(), c.want);
    }
}

TEST_F(TickService, TimersCountOnlyUnderTheirConditions)
{
    // The drain run-on counts only while the drain valve is open.
    drain_extra_ticks = 20;
    run_ticks(5);
    EXPECT_EQ(drain_extra_ticks, 20);
    relay_output_set(OUT_DRAIN_VALVE, true);
    run_ticks(5);
    EXPECT_EQ(drain_extra_ticks, 15);

    // Flame timers are held at parameter 99 while the lockout input is clear.
    set_param(99, 40);
    run_ticks(1);
    EXPECT_EQ(cavity_flame_timer, 40);
    board_inputs |= INPUT_CAVITY_LOCKOUT;
    run_ticks(10);
    EXPECT_EQ(cavity_flame_timer, 30);
    EXPECT_EQ(boiler_flame_timer, 40);

    // The fan reversal timers stand while idle, run while cooking.
    fan_cycle_ticks = 50;
    run_ticks(5);
    EXPECT_EQ(fan_cycle_ticks, 50);
    run_state = 1;
    run_ticks(5);
    EXPECT_EQ(fan_cycle_ticks, 45);

    // In a cooking mode a running boiler step stops the washing timers.
    wash_step_timer = 100;
    boiler_step_timer = 3;
    run_ticks(5);
    EXPECT_EQ(boiler_step_timer, 0);
    EXPECT_EQ(wash_step_timer, 98) << "counted again once the boiler step ended";

    // Washing timers stand while the door is open.
    run_state = 0;
    operating_mode = 22;
    board_inputs = 0;
    run_ticks(5);
    EXPECT_EQ(wash_step_timer, 98);
    board_inputs = INPUT_DOOR_CLOSED;
    const std::uint32_t elapsed = wash_elapsed_ticks;
    run_ticks(5);
    EXPECT_EQ(wash_step_timer, 93);
    EXPECT_EQ(wash_elapsed_ticks, elapsed + 5);

    // The touch repeat delay counts only while a zone is touched.
    touch_repeat_delay = 30;
    touch_zone = 0xffff;
    run_ticks(3);
    EXPECT_EQ(touch_repeat_delay, 30);
    touch_zone = 4;
    run_ticks(3);
    EXPECT_EQ(touch_repeat_delay, 27);
}

TEST_F(TickService, SprayAndVentCyclesToggleAndReload)
{
    set_param(220, 2); // cooling spray on 2 s
    set_param(221, 3); // off 3 s
    cooling_spray_on = 1;
    cooling_spray_ticks = 0;
    std::vector<int> toggles;
    std::uint8_t last = cooling_spray_on;
    run_ticks(100, [&](int i) {
        if (cooling_spray_on != last)
            toggles.push_back(i);
        last = cooling_spray_on;
    });
    // Off at once (3 s + 1 tick), then on for 2 s + 1 tick, and so on.
    EXPECT_EQ(toggles, (std::vector<int>{0, 31, 52, 83}));

    // The vent pulses of a damper phase, only while a cycle runs.
    set_param(279, 1);
    set_param(280, 2);
    phase_table[1].MODO_COT = 0x41;
    vent_open_ticks = 0;
    run_ticks(3);
    EXPECT_EQ(control_flags[2] & 0x08, 0) << "no cycle, no pulse";
    run_state = 1;
    std::vector<int> vent;
    std::uint8_t open = 0;
    run_ticks(60, [&](int i) {
        if ((control_flags[2] & 0x08) != open)
            vent.push_back(i);
        open = control_flags[2] & 0x08;
    });
    EXPECT_EQ(vent, (std::vector<int>{0, 11, 32, 43})) << "open 1 s, closed 2 s";
}

TEST_F(TickService, MinuteTenMinuteAndServiceCounters)
{
    EXPECT_EQ(ticks_with(1200, 0, TICK_MINUTE), (std::vector<int>{599, 1199}));
    tick_service_start_values();
    set_param(299, 0);
    machine_state.service_counters[11] = 42;
    run_ticks(6000);
    EXPECT_EQ(machine_state.usage_counters[0], 1u) << "the panel-on counter, every ten minutes";
    EXPECT_EQ(service_time_left, 5994);
    EXPECT_EQ(machine_state.service_counters[11], 0u);

    set_param(299, 10); // 60 ten-minute units to a service
    machine_state.service_counters[11] = 58;
    run_ticks(6000);
    EXPECT_EQ(service_time_left, 1);
    run_ticks(12000);
    EXPECT_EQ(service_time_left, 0) << "never below 0";
    EXPECT_EQ(minutes_since_start, 10) << "held at 10";
}

TEST_F(TickService, AlarmReminderAndSignalRepeats)
{
    alarm_word = std::uint64_t{1} << 21;
    std::vector<int> reminders = ticks_with(1300, 0, TICK_ALARM_REMINDER);
    EXPECT_EQ(reminders, (std::vector<int>{9, 609, 1209})) << "within the first second, then every 60 s";
    alarm_word = std::uint64_t{1} << 19; // not a reminder alarm
    EXPECT_TRUE(ticks_with(700, 0, TICK_ALARM_REMINDER).empty());
    alarm_word = std::uint64_t{1} << 40;
    EXPECT_EQ(ticks_with(10, 0, TICK_ALARM_REMINDER), (std::vector<int>{9}));

    // One repeat of the end signal a minute while repeats are left.
    alarm_word = 0;
    tick_service_start_values();
    tick_flags = {};
    buzzer_repeat_count = 2;
    int repeats = 0;
    run_ticks(3 * 600, [&](int) {
        if (tick_flags[1] & TICK_SIGNAL_REPEAT) {
            ++repeats;
            tick_flags[1] &= static_cast<std::uint8_t>(~TICK_SIGNAL_REPEAT);
        }
    });
    EXPECT_EQ(buzzer_repeat_count, 0);
    EXPECT_EQ(repeats, 2);
}

TEST_F(TickService, CookingMinutesCountThePhaseTime)
{
    struct Case {
        const char *what;
        std::uint8_t mode;
        std::int16_t start;
        std::int16_t want;
    };
    const Case cases[] = {
        {"counts down", 0, 5, 2},
        {"stops at 0", 0, 2, 0},
        {"holding step counts up", 9, 5, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tick_service_start_values();
        run_state = 1;
        operating_mode = c.mode;
        phase_minutes_left = c.start;
        total_minutes_left = 50;
        elapsed_minutes = 0;
        run_ticks(3 * 600);
        EXPECT_EQ(phase_minutes_left, c.want);
        EXPECT_EQ(elapsed_minutes, 3);
    }
    // No cycle: no cooking minutes.
    run_state = 0;
    phase_minutes_left = 5;
    run_ticks(1200);
    EXPECT_EQ(phase_minutes_left, 5);
    // The resume row gets the minutes left every 10 cooking minutes.
    tick_service_start_values();
    run_state = 1;
    operating_mode = 0;
    phase_minutes_left = 30;
    machine_state.resume_row.TIMER = -1;
    run_ticks(9 * 600);
    EXPECT_EQ(machine_state.resume_row.TIMER, -1);
    run_ticks(600);
    EXPECT_EQ(machine_state.resume_row.TIMER, 20);
}

TEST_F(TickService, ElectronicsSamplesWhileCoolingWithTheDoorOpen)
{
    set_param(233, 5);
    set_param(234, 10);
    control_flags[0] = 0x10;
    board_inputs = 0;
    components_temp_raw = 300;
    board_inputs = INPUT_DOOR_CLOSED;
    run_ticks(1); // door closed: loaded with parameter 234
    board_inputs = 0;
    run_ticks(10);
    EXPECT_EQ(components_history_count, 0);
    run_ticks(1);
    EXPECT_EQ(components_history_count, 1) << "a sample every 11 ticks";
    EXPECT_EQ(components_history[0], 300);
    run_ticks(12 * 11);
    EXPECT_EQ(components_history_count, 10) << "at most ten";
    // The door closes: the ring starts over.
    board_inputs = INPUT_DOOR_CLOSED;
    run_ticks(1);
    EXPECT_EQ(components_history_count, 0);
    EXPECT_EQ(components_history_index, 0);
}

TEST_F(TickService, PreheatBlinkRunsItsThreeSteps)
{
    preheat_hold = 1;
    preheat_blink_step = 1;
    preheat_blink_ticks = 0;
    preheat_blink_rounds = 0;
    std::vector<int> steps;
    run_ticks(60, [&](int) {
        if (steps.empty() || steps.back() != preheat_blink_step)
            steps.push_back(preheat_blink_step);
    });
    // With no rounds left step 2 comes after step 1; then back to 0 with new rounds.
    EXPECT_EQ(steps, (std::vector<int>{2, 0, 1, 0, 1, 0}));
    preheat_hold = 0;
    run_ticks(1);
    EXPECT_EQ(preheat_blink_step, 1);
    EXPECT_EQ(preheat_blink_rounds, 5);
}

TEST_F(TickService, CountersAreSavedAfterThirtyMinutesThenEveryHour)
{
    TempRoot root;
    root.use_in_process();
    counters_loaded = 1;
    backup_running = 0;
    buzzer_silenced = 0;
    // The panel-on counter advances every ten minutes, so the stored value
    // tells which minute's save reached the database.
    const auto stored = [&] {
        return db_int(root, "/database/conf_macchina.db", "SELECT SCHEDA_ON FROM CONTATORI WHERE NUMERO=0");
    };
    run_ticks(30 * 600 - 1);
    EXPECT_EQ(stored(), 0);
    run_ticks(1);
    EXPECT_EQ(stored(), 3) << "the first save at minute 30";
    run_ticks(60 * 600 - 1);
    EXPECT_EQ(stored(), 3);
    run_ticks(1);
    EXPECT_EQ(stored(), 9) << "then every 60 minutes";
    counters_loaded = 0;
}

TEST_F(TickService, WashingAndCookingRecordsComeAtTheirPeriods)
{
    set_param(132, 5); // a record every 5 minutes
    // A washing program with the door closed: a cleaning record at once, then every 3000 ticks.
    operating_mode = 22;
    periodic_log_countdown = 0;
    // The ticks on which a countdown was loaded with `full` (a record was written).
    const auto reloads = [](int ticks, const auto &countdown, long full) {
        std::vector<int> at;
        long last = countdown();
        run_ticks(ticks, [&](int i) {
            if (countdown() == full && last != full)
                at.push_back(i);
            last = countdown();
        });
        return at;
    };
    const auto cleaning_countdown = [] { return static_cast<long>(periodic_log_countdown); };
    const auto cleaning = [&](int ticks) { return reloads(ticks, cleaning_countdown, 3000); };
    EXPECT_EQ(cleaning(6100), (std::vector<int>{0, 3000, 6000}));
    // The door open: no records; a paused program goes on recording.
    board_inputs = 0;
    periodic_log_countdown = 10;
    EXPECT_TRUE(cleaning(100).empty());
    control_flags[1] |= 0x08;
    EXPECT_EQ(cleaning(100), (std::vector<int>{9}));
    control_flags[1] = 0;
    board_inputs = INPUT_DOOR_CLOSED;
    operating_mode = 0;

    // Cooking without a core target: a record in the first second, then every 300 s.
    run_state = 1;
    cooking_log_countdown = 0;
    const auto cooking_countdown = [] { return static_cast<long>(cooking_log_countdown); };
    const auto cooking = [&](int ticks) { return reloads(ticks, cooking_countdown, 300); };
    EXPECT_EQ(cooking(3100), (std::vector<int>{9, 3009}));
    // With a core target a change of the core temperature by more than parameter 131 records at once.
    phase_table[1].SET_SPILLONE = 70;
    set_param(131, 2);
    core_at_phase_start = 40;
    core_temp = 42;
    cooking_log_countdown = 100;
    EXPECT_TRUE(cooking(50).empty()) << "a difference of 2 is not enough";
    core_temp = 43;
    EXPECT_EQ(cooking(50), (std::vector<int>{9}));
    EXPECT_EQ(core_at_phase_start, 43);
    run_state = 0;
}

TEST_F(TickService, SetPointCapCountsHotCookingMinutes)
{
    set_param(147, 3);
    set_param(148, 100);
    run_state = 1;
    phase_table[1].MODO_COT = 1; // convection
    chamber_temp = 150;
    setpoint_cap_countdown = 0;
    setpoint_cap_active = 0;
    run_ticks(600);
    EXPECT_EQ(setpoint_cap_active, 1);
    EXPECT_EQ(setpoint_cap_countdown, 2) << "loaded with parameter 147 - 1";
    chamber_temp = 100; // not above parameter 148
    run_ticks(2 * 600);
    EXPECT_EQ(setpoint_cap_countdown, 2);
    chamber_temp = 150;
    run_ticks(2 * 600);
    EXPECT_EQ(setpoint_cap_countdown, 0);
    set_param(147, 0);
    run_ticks(600);
    EXPECT_EQ(setpoint_cap_active, 0);
    run_state = 0;
}

TEST_F(TickService, HalfMinuteNoticeRepeatsAndDescalingGate)
{
    EXPECT_EQ(ticks_with(600, 0, TICK_THIRTY_SECONDS), (std::vector<int>{299, 599}));

    // One notice repeat every 20 s while repeats are left.
    tick_service_start_values();
    tick_flags = {};
    buzzer_repeat_count = 0;
    notice_repeat_count = 2;
    std::vector<int> repeats;
    run_ticks(600, [&](int i) {
        if (tick_flags[1] & TICK_SIGNAL_REPEAT) {
            repeats.push_back(i);
            tick_flags[1] &= static_cast<std::uint8_t>(~TICK_SIGNAL_REPEAT);
        }
    });
    EXPECT_EQ(repeats, (std::vector<int>{9, 209}));
    EXPECT_EQ(notice_repeat_count, 0);

    // The descaling heat gate toggles every 120 s, and is held open in the descaling soak.
    struct Case {
        std::uint8_t mode;
        std::uint16_t substate;
        std::vector<int> toggles;
    };
    const Case cases[] = {
        {0, 0, {9, 1209}},
        {26, 7, {9, 1209}},
        {26, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode * 100 + c.substate);
        tick_service_start_values();
        operating_mode = c.mode;
        operating_substate = c.substate;
        descaling_heat_gate = 1;
        std::vector<int> toggles;
        std::uint8_t last = descaling_heat_gate;
        run_ticks(1300, [&](int i) {
            if (descaling_heat_gate != last)
                toggles.push_back(i);
            last = descaling_heat_gate;
        });
        EXPECT_EQ(toggles, c.toggles);
        EXPECT_EQ(descaling_heat_gate, c.toggles.size() % 2 == 0 ? 1 : 0);
    }
    operating_mode = 0;
    operating_substate = 0;
}
