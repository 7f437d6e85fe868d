// Alarm detection: alarms from inputs, probes and timers, the due rule,
// severities, the buzzer requests, the user's reset, the drain check and the
// burner lockout resets.
#include "control_fixture.h"

namespace {

using Alarms = ControlTest;

// Each row sets up one cause and checks one alarm code, so other alarms raised by the same pass go
// unnoticed. The rows come in pairs where a condition decides: the same cause with and without the
// setting that lets it count.
TEST_F(Alarms, FromInputsAndProbes)
{
    struct Case {
        const char *what;
        int input;           // -1: none
        std::int16_t chamber, boiler, core, components;
        // Written to parameters 46 and 47. The rows show their effect: p46 at 1 keeps input 4 from
        // raising the boiler thermostat, and p47 at 1 makes input 2 count as missing gas.
        int p46, p47;
        // A value other than zero holds the thermostat alarm back although its input is on.
        std::uint8_t holdoff;
        std::uint8_t probe_in_use;
        AlarmCode want;
        bool raised;
    };
    const Case cases[] = {
        {"chamber thermostat", 5, 25, 25, 25, 30, 0, 0, 0, 0, ALARM_CHAMBER_THERMOSTAT, true},
        {"chamber thermostat held off", 5, 25, 25, 25, 30, 0, 0, 5, 0, ALARM_CHAMBER_THERMOSTAT, false},
        {"boiler thermostat", 4, 25, 25, 25, 30, 0, 0, 0, 0, ALARM_BOILER_THERMOSTAT, true},
        {"no boiler, no boiler thermostat", 4, 25, 25, 25, 30, 1, 0, 0, 0, ALARM_BOILER_THERMOSTAT, false},
        {"fan motor contact", 6, 25, 25, 25, 30, 0, 0, 0, 0, ALARM_FAN_MOTOR_OVERHEAT, true},
        {"no gas on a gas oven", 2, 25, 25, 25, 30, 0, 1, 0, 0, ALARM_NO_GAS, true},
        {"gas input on an electric oven", 2, 25, 25, 25, 30, 0, 0, 0, 0, ALARM_NO_GAS, false},
        {"boiler above parameter 309", -1, 25, 201, 25, 30, 0, 0, 0, 0, ALARM_HIGH_TEMP_BOILER, true},
        {"missing boiler probe is no high temperature", -1, 25, PROBE_MISSING, 25, 30, 0, 0, 0, 0,
         ALARM_HIGH_TEMP_BOILER, false},
        {"electronics too hot", -1, 25, 25, 25, 91, 0, 0, 0, 0, ALARM_COMPONENTS_OVERTEMPERATURE, true},
        {"cavity probe missing", -1, PROBE_MISSING, 25, 25, 30, 0, 0, 0, 0, ALARM_CAVITY_SENSOR, true},
        {"core probe missing while in use", -1, 25, 25, PROBE_MISSING, 30, 0, 0, 0, 1, ALARM_CORE_PROBE, true},
        {"core probe missing, not in use", -1, 25, 25, PROBE_MISSING, 30, 0, 0, 0, 0, ALARM_CORE_PROBE, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture is built once for the whole test, not per row, so without this reset the
        // inputs and alarms of one row would leak into the next.
        reset_control_state();
        if (c.input >= 0)
            set_input(c.input, true);
        chamber_temp = c.chamber;
        boiler_temp = c.boiler;
        core_temp = c.core;
        components_temp = c.components;
        set_params({{46, c.p46}, {47, c.p47}});
        alarm_holdoff = c.holdoff;
        core_probe_in_use = c.probe_in_use;
        alarm_detect();
        EXPECT_EQ(alarm_on(c.want), c.raised);
    }
}

// Two other causes are present, input 5 and a missing chamber probe, yet the pass adds nothing
// while the link alarm is on. The whole word is compared, so one extra bit would fail the test.
TEST_F(Alarms, LinkLossLeavesOnlyItself)
{
    set_input(5, true);
    chamber_temp = PROBE_MISSING;
    alarm_word = alarm_bit(ALARM_NO_CONNECTION);
    alarm_detect();
    EXPECT_EQ(alarm_word, alarm_bit(ALARM_NO_CONNECTION));
}

// The limit has three sides. Above it the alarm is raised, below it the acknowledgment is
// forgotten, and exactly on it neither happens: at 80 the alarm stays off and its memory bit stays
// set.
TEST_F(Alarms, PrealarmAtExactlyParameter62)
{
    components_temp = 80;
    alarm_memory = alarm_bit(ALARM_COMPONENTS_PREALARM);
    alarm_detect();
    EXPECT_FALSE(alarm_on(ALARM_COMPONENTS_PREALARM));
    EXPECT_TRUE(alarm_memory & alarm_bit(ALARM_COMPONENTS_PREALARM));
    components_temp = 81;
    alarm_detect();
    EXPECT_FALSE(alarm_on(ALARM_COMPONENTS_PREALARM)); // acknowledged
    // One pass at 79 drops the memory bit, which is why the same 81 that was held back before now
    // raises the alarm.
    components_temp = 79;
    alarm_detect();
    components_temp = 81;
    alarm_detect();
    EXPECT_TRUE(alarm_on(ALARM_COMPONENTS_PREALARM));
}

// A bit in alarm_memory stands for an alarm the user has acknowledged. It holds the alarm back
// while the oven is idle, but not while a running recipe still needs steam.
TEST_F(Alarms, MissingBoilerProbeIdleOnceThenWhenSteamIsNeeded)
{
    boiler_temp = PROBE_MISSING;
    set_cyflag(2, 1); // nothing left needs steam
    alarm_detect();
    EXPECT_TRUE(alarm_on(ALARM_BOILER_PROBE));
    alarm_memory |= alarm_word; // acknowledged
    alarm_detect();
    EXPECT_FALSE(alarm_on(ALARM_BOILER_PROBE));
    // A running recipe that is not all convection raises it regardless.
    run_state = RUN_COOKING;
    // The third argument clears the flag, so the recipe now counts as needing steam. The memory
    // bit from above is still set and no longer holds the alarm back.
    set_cyflag(2, 1, false);
    alarm_detect();
    EXPECT_TRUE(alarm_on(ALARM_BOILER_PROBE));
    // The probe reads again: the acknowledgment is forgotten.
    boiler_temp = 50;
    alarm_detect();
    EXPECT_FALSE(alarm_memory & alarm_bit(ALARM_BOILER_PROBE));
}

// The causes of all three alarms stay in place through the first two passes. What changes between
// them is one cycle flag, so the due rule alone decides the result.
TEST_F(Alarms, DryConvectionRecipeRunsWithoutWaterLevelAndQuenchAlarms)
{
    set_param(246, 30);
    set_input(10, false);
    set_input(11, false);
    quench_temp = PROBE_MISSING;
    run_state = RUN_COOKING;
    set_cyflag(2, 1); // all remaining phases convection, none with humidity
    alarm_detect();
    EXPECT_FALSE(alarm_on(ALARM_NO_WATER));
    EXPECT_FALSE(alarm_on(ALARM_LEVEL_UP));
    EXPECT_FALSE(alarm_on(ALARM_QUENCHING_PROBE));
    // With a humidity phase left they are due.
    set_cyflag(2, 3);
    alarm_detect();
    EXPECT_TRUE(alarm_on(ALARM_NO_WATER));
    EXPECT_TRUE(alarm_on(ALARM_LEVEL_UP));
    EXPECT_TRUE(alarm_on(ALARM_QUENCHING_PROBE));
    // No water is not raised while the drain valve is open.
    relay_output_set(OUT_DRAIN_VALVE, true);
    alarm_detect();
    EXPECT_FALSE(alarm_on(ALARM_NO_WATER));
}

TEST_F(Alarms, LevelsProbeAndLevelDrain)
{
    set_input(11, false); // upper covered, heating level not: a probe is wrong
    boiler_state = BOILER_READY;
    // The delay is forced to zero so that the check is due in this pass, without running the ticks
    // that would count it down.
    level_check_delay_1 = 0;
    alarm_detect();
    EXPECT_TRUE(alarm_on(ALARM_LEVELS_PROBE));
    set_input(11, true);
    alarm_detect();
    EXPECT_FALSE(alarm_on(ALARM_LEVELS_PROBE));
    // A good reading loads the delay again, so it stands at 50 instead of the zero forced above.
    EXPECT_EQ(level_check_delay_1, 50);

    // The second half follows the same pattern with input 15 and its own delay counter.
    set_param(284, 1);
    set_input(15, false);
    level_check_delay_2 = 0;
    alarm_detect();
    EXPECT_TRUE(alarm_on(ALARM_LEVEL_DRAIN));
    set_input(15, true);
    alarm_detect();
    EXPECT_FALSE(alarm_on(ALARM_LEVEL_DRAIN));
    EXPECT_EQ(level_check_delay_2, 50);
}

TEST_F(Alarms, DrainCheckDuringTheLevelTest)
{
    set_cflag(2, 7); // a level test runs; the heating level stays covered
    level_settle_count = 15;
    // The level is still covered, but with time left on the step timer that is not yet a failure.
    // The same state with the timer at zero is.
    boiler_step_timer = 10;
    alarm_detect();
    EXPECT_FALSE(alarm_on(ALARM_NO_DRAIN_FIRST_TRY));
    boiler_step_timer = 0;
    alarm_detect();
    EXPECT_TRUE(alarm_on(ALARM_NO_DRAIN_FIRST_TRY));
    // Raised once: it lives for this pass only.
    alarm_detect();
    EXPECT_FALSE(alarm_on(ALARM_NO_DRAIN_FIRST_TRY));
    // With a failure counted the next check raises the kept alarm.
    control_flags[4] = 0;
    drain_failures = 1;
    alarm_detect();
    EXPECT_TRUE(alarm_on(ALARM_NO_DRAIN));
    alarm_detect();
    EXPECT_TRUE(alarm_on(ALARM_NO_DRAIN));
    // No test running: re-armed and cleared.
    set_cflag(2, 7, false);
    alarm_detect();
    EXPECT_FALSE(alarm_on(ALARM_NO_DRAIN));
    EXPECT_EQ(level_settle_count, 15);

    // A level that bounced more than once gives the rebound alarm when it uncovers.
    set_cflag(2, 7);
    set_input(11, false);
    // Here the level does uncover, which would otherwise be a good result. A change count of 2 is
    // the smallest that means more than one bounce.
    level_settle_count = 0;
    level_change_count = 2;
    alarm_detect();
    EXPECT_TRUE(alarm_on(ALARM_NO_DRAIN_REBOUND));
}

TEST_F(Alarms, NoDetergentInEverySixDetergentModes)
{
    set_param(263, 2);
    for (std::uint8_t mode : {22, 23, 24, 25, 28, 29}) {
        // Converted to int because a std::uint8_t would be printed as a character, not as its
        // number.
        SCOPED_TRACE(int{mode});
        // Cleared in each round so that every mode has to raise the alarm itself and cannot
        // inherit it from the mode before.
        alarm_word = 0;
        operating_mode = mode;
        operating_substate = 3;
        relay_output_set(OUT_DETERGENT_PUMP, true);
        set_input(0, true);
        detergent_check_ticks = 0;
        alarm_detect();
        EXPECT_TRUE(alarm_on(ALARM_NO_VESTRO));
    }
    alarm_word = 0;
    // Pump output and input 0 are still on from the loop, so the mode is what makes the
    // difference: no alarm, and the check ticks are loaded with 20 again.
    operating_mode = 26;
    alarm_detect();
    EXPECT_FALSE(alarm_on(ALARM_NO_VESTRO));
    EXPECT_EQ(detergent_check_ticks, 20);
}

TEST_F(Alarms, FanFeedbackFailureTakesTheFanOutOfService)
{
    // With this setting input 6 is read as running feedback, so off is the fault. In the table of
    // the first test the same input raises the alarm when it is on.
    set_param(301, 3);
    fan_command = 0;
    alarm_detect();
    // While no speed is commanded the pass keeps the delay loaded, so the fan has time to start
    // before its feedback is judged.
    EXPECT_EQ(fan_check_delay, 30);
    fan_command = 4;
    fan_check_delay = 0;
    set_input(6, false); // no running feedback
    alarm_detect();
    EXPECT_TRUE(alarm_on(ALARM_FAN_MOTOR_OVERHEAT));
    // alarm_detect() writes this parameter itself. The alarm then rests on the parameter and not
    // on the input, so returning feedback does not clear it.
    EXPECT_EQ(parameter(215), 1);
    set_input(6, true);
    alarm_detect();
    EXPECT_TRUE(alarm_on(ALARM_FAN_MOTOR_OVERHEAT)); // out of service until set back
}

// alarm_severity() is called on a hand-made alarm word without a detection pass, so the table
// shows how the state around an alarm changes its weight. A core probe alarm, for example, stops
// the heating in mode 0 but gets its own severity in mode 9.
TEST_F(Alarms, SeverityTable)
{
    struct Case {
        const char *what;
        std::uint64_t word;
        bool steam_needed;
        std::uint8_t run, mode, probe;
        bool boiler_in_use;
        std::uint8_t want;
    };
    const auto bit = [](AlarmCode c) { return alarm_bit(c); };
    const Case cases[] = {
        {"thermostat stops all", bit(ALARM_CHAMBER_THERMOSTAT), false, 1, 0, 0, true, SEVERITY_STOP_ALL},
        {"boiler too hot stops all", bit(ALARM_HIGH_TEMP_BOILER), false, 1, 0, 0, true, SEVERITY_STOP_ALL},
        {"boiler probe with steam needed", bit(ALARM_BOILER_PROBE), true, 1, 0, 0, true, SEVERITY_STOP_ALL},
        {"boiler probe, dry recipe", bit(ALARM_BOILER_PROBE), false, 1, 0, 0, true, SEVERITY_NONE},
        {"no water with steam needed", bit(ALARM_NO_WATER), true, 1, 0, 0, true, SEVERITY_STOP_HEATING},
        {"no water, dry recipe", bit(ALARM_NO_WATER), false, 1, 0, 0, true, SEVERITY_NONE},
        {"no water while washing", bit(ALARM_NO_WATER), false, 1, 22, 0, true, SEVERITY_STOP_HEATING},
        {"no drain, boiler in use", bit(ALARM_NO_DRAIN), false, 1, 0, 0, true, SEVERITY_STOP_HEATING},
        {"flame block", bit(ALARM_CAVITY_FLAME_BLOCK), false, 1, 0, 0, true, SEVERITY_STOP_HEATING},
        {"core probe in use", bit(ALARM_CORE_PROBE), false, 1, 0, 1, true, SEVERITY_STOP_HEATING},
        {"core probe while holding", bit(ALARM_CORE_PROBE), false, 1, 9, 1, true, SEVERITY_CORE_PROBE},
        {"quench probe with humidity left", bit(ALARM_QUENCHING_PROBE), true, 1, 0, 0, true, SEVERITY_STOP_ALL},
        {"nothing", 0, true, 1, 0, 0, true, SEVERITY_NONE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        alarm_word = c.word;
        // The flag means that nothing left needs steam, hence the negation.
        set_cyflag(2, 1, !c.steam_needed);
        run_state = c.run;
        operating_mode = c.mode;
        core_probe_in_use = c.probe;
        set_cflag(0, 2, c.boiler_in_use);
        EXPECT_EQ(alarm_severity(), c.want);
    }
}

TEST_F(Alarms, BuzzerRequestsAndReset)
{
    // With steam still needed, a missing quench probe would rate as stop all, as the severity
    // table shows. This flag makes it the plain warning expected further down.
    set_cyflag(2, 1);
    set_input(5, true);
    alarm_detect();
    EXPECT_EQ(buzzer_request, BUZZER_ALARM);
    // The thermostat input is still on; the output test mode alone takes the buzzer request away.
    operating_mode = MODE_OUTPUT_TEST;
    alarm_detect();
    EXPECT_EQ(buzzer_request, 0);
    operating_mode = 0;
    set_input(5, false);
    quench_temp = PROBE_MISSING;
    alarm_detect();
    EXPECT_EQ(buzzer_request, BUZZER_WARNING);
    buzzer_silenced = 1;
    alarm_detect();
    EXPECT_EQ(buzzer_request, 0);
    buzzer_silenced = 0;

    // A reset keeps only the link alarm, and the memory holds what is left.
    alarm_word |= alarm_bit(ALARM_CAVITY_BURNER_1) | alarm_bit(ALARM_NO_CONNECTION);
    // The request is set once and serves both passes below. Mode 26 leaves it undone, and back in
    // mode 0 it is carried out.
    alarm_reset_request = 1;
    operating_mode = 26;
    alarm_detect();
    EXPECT_TRUE(alarm_on(ALARM_NO_CONNECTION)); // mode 26: nothing reset, the link alarm stands alone
    alarm_word = alarm_bit(ALARM_CAVITY_BURNER_1);
    operating_mode = 0;
    alarm_detect();
    // The quench probe is still missing, yet the word is empty: the pass that carries out the
    // reset does not raise alarms again itself.
    EXPECT_EQ(alarm_word, 0u);
    EXPECT_EQ(alarm_memory, 0u);
    EXPECT_EQ(buzzer_command, BUZZER_SILENCE);
    EXPECT_EQ(buzzer_request, 0);
    // The cause is still there: the alarm comes back with the next pass.
    alarm_reset_request = 0;
    alarm_detect();
    EXPECT_TRUE(alarm_on(ALARM_QUENCHING_PROBE));
}

TEST_F(Alarms, DatabaseErrorAlarm)
{
    raise_db_error_alarm();
    EXPECT_FALSE(alarm_on(ALARM_DB_ERROR));
    recipe_db_error = 14;
    raise_db_error_alarm();
    EXPECT_TRUE(alarm_on(ALARM_DB_ERROR));
    EXPECT_STREQ(alarm_names[ALARM_DB_ERROR], "DB ERROR");
    EXPECT_STREQ(alarm_names[ALARM_DOOR_NOT_OPEN], "DOOR NOT OPEN PRESSING DOWNT");
}

// Plays the burner board with a lasting lockout. The test calls pass() once per tick and watches
// the reset output from outside, counting its pulses and their total length.
class Lockout : public ControlTest {
protected:
    void SetUp() override
    {
        // Runs first because the base class sets the control state that the lines below then
        // change.
        ControlTest::SetUp();
        // Parameter 86 is the wait between resets, from which 10 ticks are taken: 30 leaves 20.
        set_params({{47, 1}, {87, 3}, {86, 30}, {99, 5}});
        burner_state[0] = BURNER_LOW_FIRE;
        set_input(3, true); // the board reports the cavity burner locked out
    }
    // One pass: tick service, alarms, the retry step of the control pass.
    void pass()
    {
        // Sets the tick event by hand, so each pass is exactly one tick and no real time is
        // needed.
        tick_flags = {TICK_EVENT, 0};
        tick_service();
        alarm_detect();
        if (cflag(0, 5))
            burner_reset_retry_cavity();
        pulse_ticks += out(OUT_CAVITY_BURNER_RESET);
        // Counts rising edges: an output that stays on for ten passes adds ten to pulse_ticks but
        // one to pulses.
        if (out(OUT_CAVITY_BURNER_RESET) && !last_output)
            ++pulses;
        last_output = out(OUT_CAVITY_BURNER_RESET);
    }
    int pulses = 0;
    int pulse_ticks = 0;
    bool last_output = false;
};

TEST_F(Lockout, ThirdResetEndsInTheFlameBlock)
{
    // The limit of 400 passes ends the loop if the alarm does not come; the check after it then
    // fails instead of the test hanging.
    for (int i = 0; i < 400 && !alarm_on(ALARM_CAVITY_FLAME_BLOCK); ++i) {
        pass();
        // The board keeps the burner firing while it is locked out.
        burner_state[0] = BURNER_LOW_FIRE;
    }
    EXPECT_TRUE(alarm_on(ALARM_CAVITY_FLAME_BLOCK));
    EXPECT_EQ(pulses, 3);
    // Three pulses of 10 ticks each.
    EXPECT_EQ(pulse_ticks, 30);
    EXPECT_EQ(cavity_reset_count, 3);
    for (int i = 0; i < 100; ++i)
        pass();
    EXPECT_EQ(pulses, 3); // no further reset until acknowledged with the lockout gone
    EXPECT_TRUE(alarm_on(ALARM_CAVITY_FLAME_BLOCK));

    // Both conditions are met here, lockout gone and alarm acknowledged. One pass then clears the
    // block and sets the reset count back to zero, so a later lockout starts counting afresh.
    set_input(3, false);
    alarm_memory |= alarm_word;
    pass();
    EXPECT_FALSE(alarm_on(ALARM_CAVITY_FLAME_BLOCK));
    EXPECT_EQ(cavity_reset_count, 0);
}

TEST_F(Lockout, ShortWaitParameterIsOverAtOnce)
{
    // The difference is -6. If it wrapped to a large unsigned wait, the alarm would not come
    // within the 200 passes below.
    set_param(86, 4); // 4 - 10 ticks: no wait
    for (int i = 0; i < 200 && !alarm_on(ALARM_CAVITY_FLAME_BLOCK); ++i) {
        pass();
        burner_state[0] = BURNER_LOW_FIRE;
    }
    EXPECT_TRUE(alarm_on(ALARM_CAVITY_FLAME_BLOCK));
    EXPECT_EQ(pulses, 3);
}

} // namespace
