// The small cycle tasks: the phase scan, the probe targets, the phase count,
// the set-points, the indicator field, the buzzer command and the core rise.
#include "control/buzzer_command.h"
#include "cycle_world.h"

#include <gtest/gtest.h>

namespace {

// Each test fills the global cycle state (recipe, parameters, run state, temperatures), calls one
// task and checks the globals or the value it leaves. Recipes are written with set_recipe(), whose
// first entry lands in phase_table[1], so phases count from 1. Several tasks keep state between
// calls: the set-point task treats its first pass differently, the buzzer task counts repeats and
// the core rise fills a ring of samples. The order and number of calls inside a test are therefore
// part of what it checks.
class SmallCycleTasks : public CycleTest {
protected:
};

} // namespace

TEST_F(SmallCycleTasks, PhaseScanLooksAtTheRemainingPhasesOnly)
{
    struct Case {
        const char *what;
        std::uint8_t from;
        bool boiler;
        bool no_steam;
        bool boiler_wanted;
    };
    // CF_NO_STEAM speaks of the phases left, not of the oven: without a boiler it stays false as
    // long as phase 3 is still ahead. From phase 4 no steam is left, so it becomes true and no
    // boiler is wanted.
    const Case cases[] = {
        {"steam third phase, scanned from 1, oven with boiler", 1, true, false, true},
        {"steam third phase, scanned from 4", 4, true, true, false},
        {"steam third phase, scanned from 1, no boiler", 1, false, false, false},
        {"idle at start-up (phase 0) scans nothing", 0, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The scan leaves its results in shared flags, so every case starts from a clean world and
        // cannot pass on the flags of the case before.
        reset_cycle_world();
        // Parameter 46 works inverted: 0 is an oven with a boiler, 1 one without.
        set_param(46, c.boiler ? 0 : 1);
        set_recipe({{MODE_CONVECTION}, {MODE_CONVECTION}, {MODE_STEAM, 100}, {MODE_CONVECTION}});
        current_phase = c.from;
        scan_phase_table();
        EXPECT_EQ(cycle_flag(CF_NO_STEAM), c.no_steam);
        EXPECT_EQ(cycle_flag(CF_BOILER_WANTED), c.boiler_wanted);
    }
}

TEST_F(SmallCycleTasks, PhaseScanFindsOpenEndsCoreProbesAndHumidity)
{
    // The fields are mode, chamber set-point, core target, time and humidity. A time of -1 makes
    // the phase open-ended.
    set_recipe({{MODE_CONVECTION, 180, 0, 20}, {MODE_CONVECTION, 160, 0, -1}});
    scan_phase_table();
    EXPECT_TRUE(cycle_flag(CF_OPEN_ENDED));
    EXPECT_EQ(recipe_open_ended, 1);
    EXPECT_EQ(core_probe_in_use, 0);

    set_recipe({{MODE_CONVECTION, 180, 0, 20}, {MODE_COMBI, 160, 65, 0, 50}, {MODE_CONVECTION | MODE_MULTI_PROBE, 0, 70}});
    scan_phase_table();
    EXPECT_FALSE(cycle_flag(CF_OPEN_ENDED));
    EXPECT_EQ(core_probe_in_use, 2) << "the last phase with a core target decides";
    // This is not the same as CF_OPEN_ENDED: no time is -1 here, yet phases with a core target and
    // no time still give 1. With times of 20 and 10 below it falls to 0.
    EXPECT_EQ(recipe_open_ended, 1);
    EXPECT_TRUE(cycle_flag(CF_HUMIDITY_USED));

    set_recipe({{MODE_CONVECTION, 180, 0, 20}, {MODE_CONVECTION, 160, 0, 10}});
    scan_phase_table();
    EXPECT_EQ(recipe_open_ended, 0);
    EXPECT_FALSE(cycle_flag(CF_HUMIDITY_USED));
}

TEST_F(SmallCycleTasks, BlockedBoilerTurnsRemainingSteamPhasesIntoConvection)
{
    // The oven has a boiler; parameter 308 and the maintenance request together block it.
    set_param(46, 0);
    set_param(308, 1);
    maint_requests = MAINT_ANY;
    set_recipe({{MODE_COMBI, 180, 0, 10, 60}, {MODE_COMBI | MODE_VENT_OPEN, 170, 0, 10, 60}, {MODE_STEAM, 100, 0, 5, 0}});
    current_phase = 2;
    scan_phase_table();
    EXPECT_EQ(phase_table[1].MODO_COT, MODE_COMBI) << "an earlier phase is not changed";
    EXPECT_EQ(phase_table[1].SET_UMIDITA, 60);
    // Only the cooking mode is replaced; the vent bit of the phase survives, while its humidity of
    // 60 is set to 0.
    EXPECT_EQ(phase_table[2].MODO_COT, MODE_CONVECTION | MODE_VENT_OPEN);
    EXPECT_EQ(phase_table[2].SET_UMIDITA, 0);
    EXPECT_EQ(phase_table[3].MODO_COT, MODE_CONVECTION);
    EXPECT_TRUE(cycle_flag(CF_NO_STEAM));
}

TEST_F(SmallCycleTasks, ProbeTargetsOfAPhase)
{
    run_state = RUN_COOKING;
    set_recipe({{MODE_CONVECTION, 180, 70}, {MODE_CONVECTION | MODE_MULTI_PROBE, 180, 70}, {MODE_CONVECTION, 180, 0}});
    struct Case {
        const char *what;
        std::uint8_t phase;
        std::int16_t core, point0, point1, sp1;
        std::uint8_t mask_before, want;
    };
    // Bits 0 and 1 of the result are the points reached, and 0x80 is added when nothing is left to
    // reach. With point 0 at 72 against 70 and point 1 at 61 against 60 that is 0x01 + 0x02 + 0x80
    // = 0x83; with point 1 at 50 only 0x01 remains.
    const Case cases[] = {
        {"single probe below target", 1, 60, 0, 0, 0, 0, 0},
        {"single probe at target", 1, 70, 0, 0, 0, 0, 0x81},
        {"single probe, reached before", 1, 60, 0, 0, 0, 0x01, 0x81},
        {"single probe missing is not reached", 1, PROBE_MISSING, 0, 0, 0, 0, 0},
        {"no core target", 3, 90, 0, 0, 0, 0, 0},
        {"multi-probe, SP1 0: point 0 is enough", 2, 0, 70, 0, 0, 0, 0x81},
        {"multi-probe, point 0 only", 2, 0, 72, 50, 60, 0, 0x01},
        {"multi-probe, both points", 2, 0, 72, 61, 60, 0, 0x83},
        {"multi-probe, point 1 kept from the mask", 2, 0, 72, 20, 60, 0x02, 0x83},
        {"multi-probe, point 0 missing", 2, 0, PROBE_MISSING, 61, 60, 0, 0x02},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        core_temp = c.core;
        multiprobe_temps[0] = c.point0;
        multiprobe_temps[1] = c.point1;
        // Point 0 is held against the core target of the phase, point 1 against this value; 0
        // means point 1 has no target.
        recipe_probe_setpoints[1][0] = c.sp1;
        // A point already in the mask stays reached when its probe cools: 60 against 70 still
        // gives 0x81 if bit 0 was set before.
        probe_target_mask = c.mask_before;
        EXPECT_EQ(phase_probe_targets(c.phase), c.want);
    }
    // A core of 90 is well above the target of 70, so only the run state can make the result 0.
    run_state = RUN_IDLE;
    core_temp = 90;
    EXPECT_EQ(phase_probe_targets(1), 0) << "no cycle";
}

TEST_F(SmallCycleTasks, CountRecipePhasesAndHoldingValues)
{
    struct Case {
        std::uint16_t finishes;
        std::int16_t want_target;
    };
    // The high nibble of the finishing byte picks the chamber target. 0xf0 gives the same 80 as
    // 0x30, so a large nibble does not read past the choices.
    const Case cases[] = {{0x00, 70}, {0x10, 70}, {0x20, 75}, {0x30, 80}, {0xf0, 80}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.finishes);
        set_recipe({{MODE_CONVECTION}, {MODE_COMBI, 160, 68}, {0}, {MODE_CONVECTION}}, c.finishes);
        count_recipe_phases();
        EXPECT_EQ(recipe_phase_count, 2) << "the recipe ends at the first empty slot";
        EXPECT_EQ(holding_chamber_target, c.want_target);
        EXPECT_EQ(holding_core_target, 68);
    }
    // The loop left a count of 2 and a core target of 68; an empty recipe must clear both.
    set_recipe({});
    count_recipe_phases();
    EXPECT_EQ(recipe_phase_count, 0);
    EXPECT_EQ(holding_core_target, 0);
}

TEST_F(SmallCycleTasks, DeltaTSetpointFollowsTheCoreAndNeverRunsAway)
{
    struct Case {
        const char *what;
        std::int16_t above, core, floor, want;
    };
    // The result is core plus offset, at least parameter 181 and at most the 16-bit maximum. 5 +
    // 20 = 25 is raised to 30, and 30000 + 32000 = 62000 stops at 32767. A missing probe gives the
    // floor alone, whatever the offset.
    const Case cases[] = {
        {"20 above a core of 45", 20, 45, 30, 65},
        {"raised to parameter 181", 20, 5, 30, 30},
        {"missing core probe: parameter 181", 0, PROBE_MISSING, 30, 30},
        {"missing core probe with a large offset", 100, PROBE_MISSING, 40, 40},
        {"no 16-bit wrap", 32000, 30000, 30, 32767},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set_param(181, c.floor);
        EXPECT_EQ(delta_t_setpoint(c.above, c.core), c.want);
    }
    // Through the pass task.
    set_param(181, 30);
    // With MODE_DELTA_T the chamber field holds the offset, so 20 over a core of 45 gives 65.
    set_recipe({{MODE_CONVECTION | MODE_DELTA_T, 20, 70, -1}});
    run_state = RUN_COOKING;
    core_temp = 45;
    update_setpoints();
    EXPECT_EQ(chamber_setpoint, 65);
    core_temp = PROBE_MISSING;
    update_setpoints();
    EXPECT_EQ(chamber_setpoint, 30);
}

TEST_F(SmallCycleTasks, SetpointCapIsWrittenIntoConvectionPhasesOnly)
{
    set_param(148, 250);
    set_recipe({{MODE_CONVECTION, 270}, {MODE_STEAM, 270}});
    run_state = RUN_COOKING;
    setpoint_cap_active = 1;
    update_setpoints();
    EXPECT_EQ(chamber_setpoint, 270) << "the first pass takes the phase's set-point";
    // The cap of 250 is applied one pass after the phase's set-point is taken, which is why phase
    // 2 below also gets two passes before it is checked.
    update_setpoints();
    EXPECT_EQ(chamber_setpoint, 250);
    EXPECT_EQ(phase_table[1].SET_CAMERA, 250) << "the cap is stored in the recipe";

    current_phase = 2;
    update_setpoints();
    update_setpoints();
    EXPECT_EQ(chamber_setpoint, 270) << "a steam phase is not capped";
    EXPECT_EQ(phase_table[2].SET_CAMERA, 270);

    operating_mode = MODE_TEMPERATURE_EDITOR;
    // 123 is neither the recipe's 270 nor the cap of 250, so any write by the task would show.
    chamber_setpoint = 123;
    update_setpoints();
    EXPECT_EQ(chamber_setpoint, 123) << "left alone while its editor is open";
}

TEST_F(SmallCycleTasks, IndicatorFieldFollowsTheCycleAndTheDamper)
{
    struct Case {
        const char *what;
        std::uint8_t run, hold, blink_step, param189, mode;
        std::uint8_t queued, moving, ctl0;
        std::uint8_t before, want;
    };
    // Bits 4 and 5 follow the run state, bits 0 and 1 the damper; 0x08 in control_flags[0] means
    // the damper is closed. Cooking with an open damper is 0x20 + 0x02 = 0x22, and a queued
    // command puts 3 in the low field, giving 0x23.
    const Case cases[] = {
        {"idle, damper closed", RUN_IDLE, 0, 0, 0, 0, 0, 0, 0x08, 0x33, 0x00},
        {"cooking, damper open", RUN_COOKING, 0, 0, 0, 0, 0, 0, 0x00, 0x10, 0x22},
        {"paused", RUN_PAUSED, 0, 0, 0, 0, 0, 0, 0x08, 0x00, 0x30},
        {"ended", RUN_END, 0, 0, 0, 0, 0, 0, 0x08, 0x00, 0x30},
        {"command queued", RUN_COOKING, 0, 0, 0, 0, 2, 0, 0x08, 0x00, 0x23},
        {"damper moving keeps its field", RUN_COOKING, 0, 0, 0, 0, 0, 5, 0x08, 0x01, 0x21},
        {"damper open in mode 12", RUN_COOKING, 0, 0, 0, 12, 0, 0, 0x00, 0x03, 0x20},
        {"preheat hold blinking, step 0", RUN_IDLE, 1, 0, 1, 0, 0, 0, 0x08, 0x00, 0x20},
        {"preheat hold blinking, step 1", RUN_IDLE, 1, 1, 3, 0, 0, 0, 0x08, 0x30, 0x00},
        {"preheat hold without the blink (P189 2)", RUN_IDLE, 1, 1, 2, 0, 0, 0, 0x08, 0x30, 0x00},
    };
    set_recipe({{MODE_CONVECTION}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        run_state = c.run;
        preheat_hold = c.hold;
        preheat_blink_step = c.blink_step;
        set_param(189, c.param189);
        operating_mode = c.mode;
        damper_queue[0] = c.queued;
        damper_moving = c.moving;
        control_flags[0] = c.ctl0;
        // The old value matters: stale bits must be cleared, but a moving damper keeps its low
        // field, so 0x01 becomes 0x21.
        indicator_bits = c.before;
        update_indicator_bits();
        EXPECT_EQ(indicator_bits, c.want);
    }
}

TEST_F(SmallCycleTasks, BuzzerRequestsBecomeOneShotCommands)
{
    // A phase signal is sent once, an alarm in every pass.
    buzzer_request = BUZZER_PHASE;
    update_buzzer_command();
    EXPECT_EQ(buzzer_command, BUZZER_PHASE);
    EXPECT_EQ(buzzer_request, 0);
    buzzer_command = 0; // the link sent it
    // The request was used up by the first pass, so an emptied command stays empty.
    update_buzzer_command();
    EXPECT_EQ(buzzer_command, 0);

    buzzer_request = BUZZER_ALARM;
    for (int pass = 0; pass < 3; ++pass) {
        buzzer_command = 0;
        update_buzzer_command();
        EXPECT_EQ(buzzer_command, BUZZER_ALARM);
    }
    // The alarm request is still standing here, so a pending silence has to win over it until it
    // is sent.
    buzzer_command = BUZZER_SILENCE;
    update_buzzer_command();
    EXPECT_EQ(buzzer_command, BUZZER_SILENCE) << "silence is not overwritten";

    buzzer_command = 0;
    // Requests are compared as whole values, not bit by bit, so a combination sounds nothing.
    buzzer_request = BUZZER_ALARM | BUZZER_PHASE;
    update_buzzer_command();
    EXPECT_EQ(buzzer_command, 0) << "two bits match no rule";

    // A notice waits for the tick event; until then a pass sends nothing.
    buzzer_request = BUZZER_NOTICE;
    update_buzzer_command();
    EXPECT_EQ(buzzer_command, 0);
    tick_flags[0] |= 0x10; // the 30-second event
    update_buzzer_command();
    EXPECT_EQ(buzzer_command, BUZZER_NOTICE);
}

TEST_F(SmallCycleTasks, EndSignalRepeatsAsParameter237Says)
{
    // Passes before the request load the repeat count; the tick service
    // counts it down at the start of each end-signal phase.
    set_param(237, 3);
    // The count is loaded as parameter 237 plus one, because it is lowered before each phase
    // sounds. From 4 it goes to 3, 2 and 1, which sound, and at 0 the request is cleared.
    update_buzzer_command();
    EXPECT_EQ(buzzer_repeat_count, 4);
    buzzer_request = BUZZER_END;
    int sounded_phases = 0;
    for (int phase = 0; phase < 6 && buzzer_request == BUZZER_END; ++phase) {
        // This bit is set for the sounding part of a phase and cleared for the silent part.
        tick_flags[1] |= 0x02;
        --buzzer_repeat_count;
        buzzer_command = 0;
        update_buzzer_command();
        if (buzzer_command == BUZZER_END)
            ++sounded_phases;
        tick_flags[1] &= static_cast<std::uint8_t>(~0x02);
        buzzer_command = 0;
        update_buzzer_command();
        EXPECT_NE(buzzer_command, BUZZER_END) << "silent between the phases";
    }
    EXPECT_EQ(sounded_phases, 3);
    EXPECT_EQ(buzzer_request, 0) << "the request is cleared at the fourth phase";

    set_param(237, 150);
    buzzer_request = BUZZER_END;
    // 200 decrements would run any loaded count out, yet 100 is left after the last pass: for a
    // large parameter the task refills the count instead of ending the request.
    for (int phase = 0; phase < 200; ++phase) {
        --buzzer_repeat_count;
        update_buzzer_command();
    }
    EXPECT_EQ(buzzer_request, BUZZER_END) << "repeats until taken away";
    EXPECT_EQ(buzzer_repeat_count, 100);
}

TEST_F(SmallCycleTasks, MessageSignalStaysWhileItsRepeatsLast)
{
    // A pass without a request loads the repeats, so it has to come before the message is
    // requested.
    update_buzzer_command();
    EXPECT_EQ(notice_repeat_count, 2);
    buzzer_request = BUZZER_MESSAGE;
    update_buzzer_command();
    EXPECT_EQ(buzzer_command, BUZZER_MESSAGE);
    EXPECT_EQ(buzzer_request, BUZZER_MESSAGE);
    notice_repeat_count = 0; // counted down by the tick service
    update_buzzer_command();
    EXPECT_EQ(buzzer_request, 0);
    operating_mode = 18;
    // An alarm normally survives every pass, which makes it the strictest request to see removed.
    buzzer_request = BUZZER_ALARM;
    update_buzzer_command();
    EXPECT_EQ(buzzer_request, 0) << "modes 18 and 19 take every request away";
}

TEST_F(SmallCycleTasks, CoreRiseOverItsWindow)
{
    // The argument below is the seconds between samples: 10 minutes at 30 seconds are 20 samples.
    // Until the window is full the result is 1.
    set_param(226, 10); // a 10-minute window
    for (int call = 1; call <= 19; ++call) {
        core_temp = static_cast<std::int16_t>(20 + call);
        EXPECT_EQ(sample_core_temperature(30), 1) << "call " << call;
    }
    core_temp = 40;
    EXPECT_EQ(sample_core_temperature(30), 40 - 21) << "the 20th call: the rise since the first sample";
    // The 21st sample pushes out the first one, so the comparison is now with 22, the second.
    core_temp = 60;
    EXPECT_EQ(sample_core_temperature(30), 60 - 22) << "the window moves on";
    core_temp = 0;
    EXPECT_EQ(sample_core_temperature(30), 1) << "a fall gives 1";

    // The low finishing nibble picks the window: parameter 226 + k, k clamped to 3.
    clear_core_history(true);
    // Nibble 15 is clamped to 3, so parameter 229 applies. One minute at 30 seconds is two
    // samples, and the second call already gives 25 - 20 = 5.
    set_param(229, 1);
    set_recipe({}, 0x0f);
    core_temp = 20;
    sample_core_temperature(30);
    core_temp = 25;
    EXPECT_EQ(sample_core_temperature(30), 5);

    // Indexes set out of the ring are brought back into it.
    core_history_write = 500;
    core_history_start = -3;
    EXPECT_GE(sample_core_temperature(30), 1);
    EXPECT_GE(core_history_write, 0);
    EXPECT_LT(core_history_write, CORE_HISTORY_SIZE);
}
