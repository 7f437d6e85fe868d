// The cycle supervisor over passes: severities, link loss, door pause and
// resume, end of a phase, the end wait, the finishing step A, the holding
// step, the delayed start and the power-fail restart.
#include "control/cycle_supervisor.h"
#include "cycle_world.h"
#include "data/haccp_log.h"
#include "screens/clock_fields.h"

#include <gtest/gtest.h>

namespace {

// Drives supervise_cycle() pass by pass against global state that the tests write by hand: recipe,
// temperatures, minute and second counters, alarm word and door input. The base fixture resets
// that state before each test, start_two_phases() gives a running cycle with a timed phase and a
// core phase, and pass() stands for one frame. Results are read back from the same globals and
// from the logged events. Recipe and start parameters must be set before start_cooking(), and
// flags such as the door change must be raised before the pass that should see them.
class CycleSupervisor : public CycleTest {
protected:

    // One pass of the cycle tasks; the one-pass flags cleared as the frame does.
    static void pass()
    {
        // The supervisor runs before the flags are cleared, so a flag raised by a test is seen by
        // the next pass and gone in the one after. Each mask drops a single bit: ~0x40 cast to a
        // byte is 0xBF, which leaves the other seven bits of that byte alone.
        supervise_cycle();
        cycle_flags[2] &= static_cast<std::uint8_t>(~0x40);
        cycle_flags[5] &= static_cast<std::uint8_t>(~0x04);
        cycle_flags[7] &= static_cast<std::uint8_t>(~0x20);
        cycle_flags[8] &= static_cast<std::uint8_t>(~0x08);
    }
    // Raises only the change flag. The position comes from open_door() or close_door(), so a test
    // calls both for a real movement, or just one to check the position or the change by itself.
    static void door_moves() { set_cycle_flag(CF_DOOR_CHANGED); }

    static void start_two_phases(std::uint16_t finishes = 0)
    {
        // The fields are mode, chamber, core, timer, humidity. Phase 1 is therefore 10 minutes at
        // 180 with no core target, and phase 2 is 160 degrees with a core target of 70 and 50 %
        // humidity.
        set_recipe({{MODE_CONVECTION, 180, 0, 10}, {MODE_COMBI, 160, 70, 30, 50}}, finishes);
        // Tests with a single convection phase and no core target start without these two calls.
        count_recipe_phases();
        scan_phase_table();
        start_cooking();
    }
};

} // namespace

TEST_F(CycleSupervisor, CoreProbeRecipeStartsWithThePausePopup)
{
    // The core target of 70 in phase 2 is what makes this a core probe recipe. The popup only
    // covers the screen; the cycle behind it is already cooking.
    start_two_phases();
    EXPECT_EQ(screen_code, SCREEN_PAUSE);
    EXPECT_EQ(run_state, RUN_COOKING);
}

TEST_F(CycleSupervisor, DoorPausesAndClosingResumesWithParameter77)
{
    set_param(77, 1);
    start_two_phases();
    open_door();
    door_moves();
    pass();
    EXPECT_EQ(run_state, RUN_PAUSED);
    // No change flag is raised for this pass, so it checks that the pause holds on its own and not
    // only in the pass that saw the door move.
    pass();
    EXPECT_EQ(run_state, RUN_PAUSED) << "stays paused while the door is open";
    close_door();
    door_moves();
    pass();
    EXPECT_EQ(run_state, RUN_COOKING);

    // Without parameter 77 it stays paused; START/STOP stops it.
    set_param(77, 0);
    open_door();
    door_moves();
    pass();
    close_door();
    door_moves();
    pass();
    EXPECT_EQ(run_state, RUN_PAUSED);
    // The key is handled by a direct call, so the stop needs no supervisor pass.
    press_board_key(BOARD_KEY_START_STOP);
    handle_board_keys();
    EXPECT_EQ(run_state, RUN_IDLE);

    // The burner and output test pages keep the door from pausing.
    clear_board_keys();
    start_two_phases();
    // The same door opening paused the cycle a few steps above with parameter 77 at 0, so
    // door_check_off is what makes the difference here.
    door_check_off = 1;
    open_door();
    door_moves();
    pass();
    EXPECT_EQ(run_state, RUN_COOKING);
}

TEST_F(CycleSupervisor, StopHeatingAlarmHoldsTheCycleAndStopAlarmEndsIt)
{
    start_two_phases();
    alarm_word = alarm_mask(ALARM_CAVITY_FLAME_BLOCK); // severity 2
    pass();
    EXPECT_EQ(run_state, RUN_PREHEAT);
    // The alarm is still present. A second pass must neither resume the cycle nor turn the hold
    // into a stop.
    pass();
    EXPECT_EQ(run_state, RUN_PREHEAT);
    alarm_word = 0;
    pass();
    EXPECT_EQ(run_state, RUN_COOKING) << "resumes with the door closed and no alarm";

    alarm_word = alarm_mask(ALARM_CAVITY_FLAME_BLOCK);
    pass();
    // The door is opened without its change flag, so the resume has to look at the door position.
    // Clearing the alarm alone is not enough.
    open_door();
    alarm_word = 0;
    pass();
    EXPECT_EQ(run_state, RUN_PREHEAT) << "not while the door is open";
    close_door();
    pass();
    EXPECT_EQ(run_state, RUN_COOKING);

    alarm_word = alarm_mask(1); // the chamber thermostat: severity 1
    pass();
    EXPECT_EQ(run_state, RUN_IDLE);
    EXPECT_EQ(haccp_events().back(), HACCP_COOK_STOP);
}

TEST_F(CycleSupervisor, LinkLossStopsOnceAndLetsTheLinkRecover)
{
    start_two_phases();
    link_alive_counter = 0;
    // Any value other than 52 would do: it shows that the 52 expected below was written by the
    // loss handling and was not there before.
    relay_rx_expected = 7;
    pass();
    EXPECT_EQ(run_state, RUN_IDLE);
    EXPECT_EQ(alarm_word, alarm_mask(ALARM_NO_CONNECTION));
    EXPECT_EQ(relay_rx_expected, 52);
    EXPECT_EQ(boiler_state, 9);
    const auto stops = haccp_events().size();

    // Demo mode rebuilds the alarm word every pass: the loss acts only once.
    set_param(142, 1);
    // The counter stays at 0 through all five passes. Reacting to the level instead of to the
    // first loss would write 52 again and log further stops.
    for (int i = 0; i < 5; ++i) {
        alarm_word = 0;
        relay_rx_expected = 7;
        pass();
        EXPECT_EQ(relay_rx_expected, 7) << "the exchange in progress is left alone";
    }
    EXPECT_EQ(haccp_events().size(), stops);

    // A valid reply reloads the counter; the next loss acts again.
    link_alive_counter = 100;
    // This pass with a non-zero counter ends the first loss. Without it the following zero would
    // still belong to the old loss and would not stop the new cycle.
    pass();
    start_two_phases();
    link_alive_counter = 0;
    pass();
    EXPECT_EQ(run_state, RUN_IDLE);
    EXPECT_EQ(relay_rx_expected, 52);
}

TEST_F(CycleSupervisor, PhasesEndByTimeAndByTheCoreProbe)
{
    start_two_phases();
    // One minute left must not end the phase; the advance comes at 0.
    phase_minutes_left = 1;
    pass();
    EXPECT_EQ(current_phase, 1);
    phase_minutes_left = 0; // the tick service counted the last minute
    pass();
    EXPECT_EQ(current_phase, 2);
    EXPECT_TRUE(core_phase());

    phase_minutes_left = 0;
    pass();
    EXPECT_EQ(current_phase, 2) << "a core phase does not end by time";
    // The missing-probe value must be singled out before the comparison with the target, or it
    // could pass for a temperature that has been reached.
    core_temp = PROBE_MISSING;
    pass();
    EXPECT_EQ(run_state, RUN_COOKING) << "a missing probe never ends the phase";
    core_temp = 50;
    pass();
    EXPECT_EQ(run_state, RUN_COOKING) << "nor does a probe back below the target";
    // Equal to the target of 70 is enough. Phase 2 is the last one, so reaching it ends the whole
    // cycle instead of advancing.
    core_temp = 70;
    pass();
    EXPECT_EQ(run_state, RUN_IDLE);
    EXPECT_EQ(cycle_ended, 1);
}

TEST_F(CycleSupervisor, OpenPhaseNeverEndsByTime)
{
    // A timer of -1 marks the phase as open.
    set_recipe({{MODE_CONVECTION, 180, 0, -1}});
    start_cooking();
    for (int i = 0; i < 3; ++i)
        pass();
    EXPECT_EQ(run_state, RUN_COOKING);
}

TEST_F(CycleSupervisor, EndWaitIsExtendedByADoubleToggleOfInput0)
{
    set_param(287, 5);
    set_param(288, 3);
    set_recipe({{MODE_CONVECTION, 180, 0, 10}});
    start_cooking();
    phase_minutes_left = 0;
    pass();
    ASSERT_EQ(run_state, RUN_END);
    // Keeps the time-out away, so that only the input changes can decide the outcome.
    end_wait_seconds = 100;

    // First change: the toggle bit set, the window runs.
    set_cycle_flag(CF_INPUT0_CHANGED);
    set_cycle_flag(CF_INPUT0_TOGGLE);
    end_input_window = 30;
    pass();
    EXPECT_EQ(run_state, RUN_END);
    // Second change within the window.
    set_cycle_flag(CF_INPUT0_CHANGED);
    // Two changes bring the toggle bit back to clear. With the window still at 20, that counts as
    // a double toggle and extends the cooking; a bit still set when the window reaches 0 is a
    // single toggle and ends the wait, as EndWaitEnds checks.
    clear_cycle_flag(CF_INPUT0_TOGGLE);
    end_input_window = 20;
    pass();
    EXPECT_EQ(run_state, RUN_COOKING);
    // The 5 minutes of parameter 287 must reach the running counter, the phase row and the stored
    // resume row, so that all three agree on the extended time.
    EXPECT_EQ(phase_minutes_left, 5);
    EXPECT_EQ(phase_table[1].SET_TIMER, 5);
    EXPECT_EQ(machine_state.resume_row.TIMER, 5);
    EXPECT_EQ(buzzer_command, BUZZER_SILENCE);
    EXPECT_EQ(screen_code, SCREEN_MANUAL_COOKING) << "the page under the end question";
    EXPECT_EQ(haccp_events().back(), HACCP_COOK_RESTART);
}

TEST_F(CycleSupervisor, EndWaitEnds)
{
    struct Case {
        const char *what;
        std::int16_t p288;
        std::uint16_t seconds;
        bool single_toggle;
        bool door;
    };
    const Case cases[] = {
        {"time-out", 3, 0, false, false},
        {"a single toggle of input 0", 3, 100, true, false},
        {"the door with parameter 288 at 0", 0, 100, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp() runs once for the whole test, so each case needs its own reset; the case before
        // it left the cycle idle and ended.
        reset_cycle_world();
        set_param(287, 5);
        set_param(288, 3);
        set_recipe({{MODE_CONVECTION, 180, 0, 10}});
        start_cooking();
        phase_minutes_left = 0;
        pass();
        ASSERT_EQ(run_state, RUN_END);
        // Set only after the end wait is reached, so all cases arrive there in the same way. In
        // the door case the 100 seconds left rule out the time-out.
        set_param(288, c.p288);
        end_wait_seconds = c.seconds;
        if (c.single_toggle) {
            set_cycle_flag(CF_INPUT0_TOGGLE);
            end_input_window = 0;
        }
        if (c.door)
            door_moves();
        pass();
        EXPECT_EQ(run_state, RUN_IDLE);
        EXPECT_EQ(cycle_ended, 1);
        EXPECT_EQ(buzzer_command, BUZZER_SILENCE);
    }
}

TEST_F(CycleSupervisor, FinishingStepDriesNearTheEndAndKeepsTheOriginals)
{
    set_param(104, 5);  // option 1: the last 5 minutes
    // Three different raises, so the resulting set point shows which one was used. The recipe's
    // 150 lies between 100 and 200, which selects 15 and gives 165; the others would give 160 or
    // 170.
    set_param(101, 10);
    set_param(102, 15);
    set_param(103, 20);
    set_param(225, 100);
    set_param(226, 200);
    set_recipe({{MODE_COMBI | MODE_MULTI_PROBE, 150, 0, 30, 100, 4}}, 0x01);
    count_recipe_phases();
    scan_phase_table();
    start_cooking();
    // 4 minutes left is inside the 5 of parameter 104, so the next pass enters the finishing step.
    // The changed phase row is checked one pass later.
    phase_minutes_left = total_minutes_left = 4;
    pass();
    ASSERT_EQ(operating_mode, MODE_FINISHING);
    pass();
    EXPECT_EQ(phase_table[1].MODO_COT, 0x41);
    EXPECT_EQ(phase_table[1].SET_CAMERA, 165) << "raised by parameter 102 between 225 and 226";
    EXPECT_EQ(phase_table[1].SET_UMIDITA, 0);
    EXPECT_EQ(phase_table[1].SET_VENTOLE, 6);

    // The step ends in a pass in which the phase does not advance (door open),
    // and begins again: the originals are not overwritten.
    open_door();
    door_moves();
    phase_minutes_left = total_minutes_left = 0;
    pass();
    EXPECT_EQ(run_state, RUN_PAUSED);
    EXPECT_EQ(operating_mode, 0);
    // Repeated passes give the step the chance to begin again. A second raise would show 180, and
    // saving the already changed row would make stop_cooking() restore 165 instead of 150.
    for (int i = 0; i < 4; ++i)
        pass();
    EXPECT_EQ(phase_table[1].SET_CAMERA, 165) << "not raised a second time";
    close_door();
    stop_cooking();
    EXPECT_EQ(phase_table[1].MODO_COT, MODE_COMBI | MODE_MULTI_PROBE);
    EXPECT_EQ(phase_table[1].SET_CAMERA, 150);
    EXPECT_EQ(phase_table[1].SET_UMIDITA, 100) << "a real 100 % comes back as 100";
    EXPECT_EQ(phase_table[1].SET_VENTOLE, 4);
}

TEST_F(CycleSupervisor, FinishingStepByTheCoreRise)
{
    set_param(191, 1);
    set_recipe({{MODE_CONVECTION, 180, 75, 0}}, 0x01);
    count_recipe_phases();
    scan_phase_table();
    start_cooking();
    ASSERT_TRUE(core_phase());
    // The step starts once the distance to the target is no more than the rise: 75 - 70 = 5 is
    // above 4, 75 - 71 = 4 is not.
    core_rise = 4;
    core_temp = 70;
    pass();
    EXPECT_EQ(operating_mode, 0) << "5 degrees to go, the rise is 4";
    core_temp = 71;
    pass();
    EXPECT_EQ(operating_mode, MODE_FINISHING);
    core_temp = 75;
    pass();
    EXPECT_EQ(run_state, RUN_IDLE) << "the core target ends the phase";
    EXPECT_EQ(phase_table[1].SET_CAMERA, 180);
}

TEST_F(CycleSupervisor, HoldingStepRunsWithItsSetPoints)
{
    set_param(138, 10);
    // Phase 2 has chamber 40, core target 68, no timer, humidity 40 and fan 5. Each of these set
    // points differs from what the holding step writes, so the checks below cannot pass on the
    // recipe's own values.
    set_recipe({{MODE_CONVECTION, 180, 0, 10}, {MODE_COMBI | MODE_DELTA_T, 40, 68, 0, 40, 5}}, 0x30);
    count_recipe_phases();
    scan_phase_table();
    start_cooking();
    phase_minutes_left = 0;
    pass();
    ASSERT_EQ(current_phase, 2);
    // Reaching the core target of the last phase would normally end the cycle. With the finishing
    // options 0x30 it enters the holding step instead, with a chamber set point of 68 + 10 = 78.
    core_temp = 68;
    pass();
    ASSERT_EQ(operating_mode, MODE_HOLDING);
    pass();
    const PhaseSlot &phase = phase_table[2];
    EXPECT_EQ(phase.SET_CAMERA, 78) << "parameter 138 above the core target";
    EXPECT_EQ(phase.SET_UMIDITA, 30);
    EXPECT_EQ(phase.MODO_COT & MODE_MASK, MODE_CONVECTION);
    EXPECT_TRUE(phase.MODO_COT & 0x0010);
    EXPECT_FALSE(phase.MODO_COT & MODE_DELTA_T);
    EXPECT_EQ(phase.SET_VENTOLE, 3);
    for (int i = 0; i < 3; ++i)
        pass();
    EXPECT_EQ(run_state, RUN_COOKING) << "no time limit: runs until stopped";
    stop_cooking();
    EXPECT_EQ(phase_table[2].SET_CAMERA, 40);
    EXPECT_EQ(phase_table[2].MODO_COT, MODE_COMBI | MODE_DELTA_T);
}

TEST_F(CycleSupervisor, DelayedStartFiresAtItsTime)
{
    set_recipe({{MODE_CONVECTION, 180, 0, 10}});
    // Armed: the screen machine sets mode 17, starts and sets run state 3.
    operating_mode = MODE_DELAYED_START;
    start_cooking();
    run_state = RUN_PAUSED;
    // The minute comes before the hour in this record, while clock_now holds the hour before the
    // minute. Mixing up the two orders gives a wrong start time without any error.
    delayed_start = DelayedStart{15, 6, 24, 30, 12, 0}; // 15.06.2024 12:30
    clock_now = {15, 6, 24, 12, 29};
    pass();
    EXPECT_EQ(operating_mode, MODE_DELAYED_START);
    EXPECT_EQ(run_state, RUN_PAUSED);
    // Parameter 77 lets a closing door resume an ordinary pause, and an armed start also sits in
    // RUN_PAUSED. The supervisor has to tell the two apart.
    set_param(77, 1);
    open_door();
    door_moves();
    pass();
    close_door();
    door_moves();
    pass();
    EXPECT_EQ(run_state, RUN_PAUSED) << "the door does not start an armed delayed start";
    clock_now = {15, 6, 24, 12, 30};
    pass();
    EXPECT_EQ(operating_mode, 0);
    EXPECT_EQ(run_state, RUN_COOKING);
    EXPECT_EQ(buzzer_request, BUZZER_PHASE);

    // A start programmed in the past fires in the next pass; with an alarm it is dropped.
    reset_cycle_world();
    set_recipe({{MODE_CONVECTION, 180, 0, 10}});
    operating_mode = MODE_DELAYED_START;
    start_cooking();
    run_state = RUN_PAUSED;
    // Programmed for 08:00 on 1 January, with the clock at 07:00 on the 2nd. The time of day alone
    // would look too early, so the date has to take part in the comparison.
    delayed_start = DelayedStart{1, 1, 24, 0, 8, 0};
    clock_now = {2, 1, 24, 7, 0};
    alarm_word = alarm_mask(1);
    pass();
    EXPECT_EQ(run_state, RUN_IDLE);
    EXPECT_EQ(operating_mode, 0);
}

TEST_F(CycleSupervisor, PowerFailResumeRestartsWhenNoAlarmStopsIt)
{
    set_recipe({{MODE_CONVECTION, 180, 0, 10}, {MODE_CONVECTION, 170, 0, 20}});
    // The state is written directly, as if restored after a power cut. start_cooking() is not
    // called, and the supervisor must restart phase 2 with the 7 minutes left instead of its full
    // 20.
    current_phase = shown_phase = 2;
    phase_minutes_left = 7;
    set_cycle_flag(CF_POWER_FAIL_RESUME);
    alarm_word = alarm_mask(1);
    pass();
    EXPECT_EQ(run_state, RUN_IDLE);
    EXPECT_TRUE(power_fail_resume()) << "kept until a pass without a stopping alarm";
    alarm_word = 0;
    pass();
    EXPECT_EQ(run_state, RUN_COOKING);
    EXPECT_EQ(current_phase, 2);
    EXPECT_EQ(phase_minutes_left, 7) << "the resumed minutes";
    EXPECT_FALSE(power_fail_resume());

    // A phase number restored out of range is clamped.
    reset_cycle_world();
    set_recipe({{MODE_CONVECTION, 180, 0, 10}});
    // The recipe has 15 phase slots, so a larger number must be cut down before it is used as an
    // index.
    current_phase = shown_phase = 200;
    set_cycle_flag(CF_POWER_FAIL_RESUME);
    pass();
    EXPECT_LE(current_phase, 15);
    EXPECT_LE(shown_phase, 15);
}

TEST_F(CycleSupervisor, CookingReminderShowsItsPopup)
{
    set_recipe({{MODE_CONVECTION, 180, 0, 30}});
    start_cooking();
    set_cycle_flag(CF_REMINDER_ARMED);
    reminder_seconds = 3;
    pass();
    EXPECT_EQ(screen_code, SCREEN_MANUAL_COOKING);
    // The popup appears at 0 and clears the armed flag, so it shows once. Cooking goes on behind
    // it.
    reminder_seconds = 0;
    pass();
    EXPECT_EQ(screen_code, SCREEN_COOKING_END);
    EXPECT_EQ(previous_screen, SCREEN_MANUAL_COOKING);
    EXPECT_TRUE(buzzer_request & BUZZER_MESSAGE);
    EXPECT_FALSE(cycle_flag(CF_REMINDER_ARMED));
    EXPECT_EQ(run_state, RUN_COOKING);
}

TEST_F(CycleSupervisor, CoolingEndsAtItsTarget)
{
    set_param(38, 60);
    set_ctl_flag(0, CTL0_COOLING);
    chamber_temp = 120;
    // Only the position changes here, without the change flag, and cooling goes on. It ends at the
    // target, equality included, or when the door change flag is raised.
    open_door();
    pass();
    EXPECT_TRUE(ctl_flag(0, CTL0_COOLING));
    chamber_temp = 60;
    pass();
    EXPECT_FALSE(ctl_flag(0, CTL0_COOLING));
    set_ctl_flag(0, CTL0_COOLING);
    chamber_temp = 120;
    door_moves();
    pass();
    EXPECT_FALSE(ctl_flag(0, CTL0_COOLING)) << "the door ends it too";
}

TEST_F(CycleSupervisor, PreheatCoolingTargetConvertsItsMarginsAsDifferences)
{
    struct Case {
        const char *what;
        std::int16_t p76, p217;
        std::uint8_t preheat;
        std::int16_t phase1, step;
        std::int16_t want;
    };
    // A margin converts as a difference, without the offset of 32. 30 degrees C become 54 degrees
    // F, so 356 + 54 = 410; converted as a temperature they would be 86. With parameter 217 at 10
    // the step value counts: 150 + 15 - 1 = 164, and 302 + 30 - 2 = 330, where 10 % of 302 counts
    // as 30 and 1 degree C as 2 degrees F.
    const Case cases[] = {
        {"outside a preheat: parameter 38", 1, 10, 0, 180, 150, 60},
        {"phase 1 + 30 degrees C", 1, 0, 1, 180, 150, 210},
        {"phase 1 + 54 degrees F", 0, 0, 1, 356, 302, 410},
        {"step + 10 % - 1 degree C", 1, 10, 1, 180, 150, 164},
        {"step + 10 % - 2 degrees F", 0, 10, 1, 356, 302, 330},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set_param(38, 60);
        set_param(76, c.p76);
        set_param(217, c.p217);
        set_recipe({{MODE_CONVECTION, c.phase1, 0, 10}});
        auto_step_index = 6;
        auto_steps[6].value = c.step;
        preheat_cycle = c.preheat;
        chamber_temp = 20;
        pass();
        EXPECT_EQ(cooling_target, c.want);
    }
    preheat_cycle = 0;
    // reset_cycle_world() does not touch auto_steps, so the value is put back here for the tests
    // that follow.
    auto_steps[6].value = 0;
}
