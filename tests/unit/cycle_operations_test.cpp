// The cycle operations: start, stop, phase advance, the end and its wait,
// the holding step, the time edit of the running phase and the pending edits.
#include "cycle_world.h"
#include "data/haccp_log.h"
#include "data/recipe_db.h"
#include "data_test_support.h"

#include <gtest/gtest.h>

namespace {

// Adds nothing to CycleTest and only gives these tests a suite name of their own. The root_ used
// by the database checks is inherited.
class CycleOperations : public CycleTest {
protected:
};

// Builds the expected log. The parentheses of the call keep the commas of the list from splitting
// the arguments of EXPECT_EQ. Vectors compare in order and length, so an extra event fails a test
// as much as a lacking one.
std::vector<std::uint8_t> events(std::initializer_list<std::uint8_t> list) { return list; }

} // namespace

TEST_F(CycleOperations, StartSumsTheMinutesUpToAnOpenOrCorePhase)
{
    struct Case {
        const char *what;
        std::vector<PhaseFields> phases;
        std::int16_t want_phase, want_total;
    };
    // The phase fields are mode, chamber temperature, core target and minutes, with -1 for no time
    // limit. The sum stops before a later phase that is open or has a core target: 30 + 20 gives
    // 50, but a core target of 70 in the second phase leaves 30.
    const Case cases[] = {
        {"30 + 20", {{MODE_CONVECTION, 180, 0, 30}, {MODE_CONVECTION, 160, 0, 20}}, 30, 50},
        {"second phase open", {{MODE_CONVECTION, 180, 0, 30}, {MODE_CONVECTION, 160, 0, -1}}, 30, 30},
        {"second phase by the core", {{MODE_CONVECTION, 180, 0, 30}, {MODE_COMBI, 160, 70, 20}}, 30, 30},
        {"three timed phases", {{MODE_CONVECTION, 180, 0, 5}, {MODE_STEAM, 100, 0, 6}, {MODE_COMBI, 150, 0, 7}}, 5, 18},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The cycle state is global. Without the reset a case would start from the running cycle
        // of the one before and find its start event in the log.
        reset_cycle_world();
        set_recipe(c.phases);
        start_cooking();
        EXPECT_EQ(run_state, RUN_COOKING);
        EXPECT_EQ(current_phase, 1);
        EXPECT_EQ(phase_minutes_left, c.want_phase);
        EXPECT_EQ(total_minutes_left, c.want_total);
        EXPECT_EQ(chamber_setpoint, c.phases[0].chamber);
        EXPECT_EQ(machine_state.resume_row.NUM_F, 1);
        // The row keeps the minutes of the running phase, not of the whole cycle: 5 and not 18 for
        // the three timed phases.
        EXPECT_EQ(machine_state.resume_row.TIMER, c.want_phase);
        EXPECT_EQ(machine_state.resume_row.STATO, SCREEN_MANUAL_COOKING);
        EXPECT_EQ(machine_state.resume_row.COPIA_STRUCT, 711u);
        EXPECT_EQ(haccp_events(), events({HACCP_COOK_START}));
        // The resume row reached the state database.
        EXPECT_EQ(db_int(root_, "/database/stati_macchina.db", "SELECT NUM_F FROM CONF_MACCHINA WHERE NUMERO=0"), 1);
        EXPECT_EQ(db_int(root_, "/database/stati_macchina.db", "SELECT TIMER FROM CONF_MACCHINA WHERE NUMERO=0"),
                  c.want_phase);
        EXPECT_EQ(db_int(root_, "/database/stati_macchina.db", "SELECT STATO FROM CONF_MACCHINA WHERE NUMERO=0"),
                  SCREEN_MANUAL_COOKING);
    }
}

TEST_F(CycleOperations, CoreTargetEndsAPhaseOnlyWhenReachedByAdvance)
{
    // A phase with a time and a core target does not end by the core at the start ...
    set_recipe({{MODE_CONVECTION, 180, 70, 30}, {MODE_COMBI, 160, 75, 20}, {MODE_CONVECTION, 150, 0, 5}});
    start_cooking();
    EXPECT_FALSE(core_phase());
    // ... one reached by the phase advance does.
    advance_phase();
    EXPECT_EQ(current_phase, 2);
    EXPECT_TRUE(core_phase());
    // Phase 2 has 20 minutes set, yet the timer is 0, because once reached by the advance it ends
    // by the core. The total is 0 too, as the sum does not go past such a phase to the 5 minutes
    // of phase 3.
    EXPECT_EQ(machine_state.resume_row.TIMER, 0);
    EXPECT_EQ(total_minutes_left, 0);
    EXPECT_EQ(buzzer_request, BUZZER_PHASE);
    // A core phase with time 0 ends by the core also at the start.
    reset_cycle_world();
    set_recipe({{MODE_CONVECTION, 180, 70, 0}});
    start_cooking();
    EXPECT_TRUE(core_phase());
}

TEST_F(CycleOperations, TwoPhaseCycleLogsStartPhaseEndAndEnd)
{
    set_recipe({{MODE_CONVECTION, 180, 0, 10}, {MODE_COMBI, 160, 0, 5, 50}});
    start_cooking();
    advance_phase();
    EXPECT_EQ(current_phase, 2);
    EXPECT_EQ(phase_minutes_left, 5);
    EXPECT_EQ(total_minutes_left, 5);
    EXPECT_EQ(machine_state.resume_row.NUM_F, 2);
    advance_phase(); // the last phase is over, no end wait (parameter 287 is 0)
    EXPECT_EQ(run_state, RUN_IDLE);
    EXPECT_EQ(cycle_ended, 1);
    EXPECT_EQ(buzzer_request, BUZZER_END);
    EXPECT_EQ(screen_code, SCREEN_COOKING_END) << "the end notice";
    EXPECT_EQ(current_phase, 1);
    // HACCP_COOK_END_CYCLE comes from the advance to phase 2, while cooking goes on;
    // HACCP_COOK_END comes from the advance that finds no further phase.
    EXPECT_EQ(haccp_events(), events({HACCP_COOK_START, HACCP_COOK_END_CYCLE, HACCP_COOK_END}));

    // A stop by the cook logs STOP; during the shutdown nothing.
    reset_cycle_world();
    set_recipe({{MODE_CONVECTION, 180, 0, 10}});
    start_cooking();
    stop_cooking();
    EXPECT_EQ(haccp_events(), events({HACCP_COOK_START, HACCP_COOK_STOP}));
    // The world is not reset here, so the log grows and the last expectation repeats the first two
    // events.
    start_cooking();
    // Set only after the start, so that the start is still logged and just the stop stays silent.
    shutting_down = 1;
    stop_cooking();
    EXPECT_EQ(haccp_events(), events({HACCP_COOK_START, HACCP_COOK_STOP, HACCP_COOK_START}));
}

TEST_F(CycleOperations, LastPhaseWaitsForTheCookWithParameter287)
{
    // A parameter 287 other than 0 makes the end of a timed last phase wait for the cook; 288
    // gives the length of that wait in minutes.
    set_param(287, 5);
    set_param(288, 2);
    set_recipe({{MODE_CONVECTION, 180, 0, 10}});
    start_cooking();
    advance_phase();
    EXPECT_EQ(run_state, RUN_END);
    // Parameter 288 is 2, and 2 * 60 = 120 seconds.
    EXPECT_EQ(end_wait_seconds, 120);
    EXPECT_EQ(screen_code, SCREEN_PHASE_CHANGE);
    EXPECT_EQ(previous_screen, SCREEN_MANUAL_COOKING);
    // Tested as a bit, so other requests may be set beside it.
    EXPECT_TRUE(buzzer_request & BUZZER_END);
    EXPECT_EQ(machine_state.resume_row.TIMER, 0);
    // The log has HACCP_COOK_END_COOKING and not yet HACCP_COOK_END, since the cycle is still in
    // its end wait.
    EXPECT_EQ(haccp_events(), events({HACCP_COOK_START, HACCP_COOK_END_COOKING}));

    // Without a time limit the end comes at once.
    reset_cycle_world();
    // Set again after the reset, so that it is the open time of -1, and not a parameter of 0, that
    // makes the cycle end without a wait.
    set_param(287, 5);
    set_recipe({{MODE_CONVECTION, 180, 0, -1}});
    start_cooking();
    advance_phase();
    EXPECT_EQ(run_state, RUN_IDLE);
}

TEST_F(CycleOperations, PhaseFifteenIsAlwaysTheLast)
{
    std::vector<PhaseFields> phases(15, PhaseFields{MODE_CONVECTION, 180, 0, 1});
    set_recipe(phases);
    start_cooking();
    // Jumps to the last phase instead of advancing fourteen times. The shown phase has to move
    // along with the running one.
    current_phase = shown_phase = 15;
    // The advance must end the cycle here and not look for a phase 16.
    advance_phase();
    EXPECT_EQ(run_state, RUN_IDLE);
    EXPECT_EQ(cycle_ended, 1);
}

TEST_F(CycleOperations, HoldingStepFollowsTheLastPhase)
{
    set_recipe({{MODE_CONVECTION, 180, 0, 10}, {MODE_COMBI, 160, 68, 0, 40}}, 0x20);
    count_recipe_phases();
    start_cooking();
    advance_phase();
    // The first advance leads to phase 2; this one finds no further phase and enters the holding
    // step instead of ending, so the cycle keeps running.
    advance_phase();
    EXPECT_EQ(operating_mode, MODE_HOLDING);
    EXPECT_EQ(run_state, RUN_COOKING);
    EXPECT_EQ(finish_option, 2);
    EXPECT_EQ(holding_chamber_target, 75);
    // The core target 68 is taken over from the last phase. Its chamber temperature of 160 is not:
    // the holding step has 75.
    EXPECT_EQ(holding_core_target, 68);
    EXPECT_EQ(machine_state.resume_row.STATI, MODE_HOLDING);
    // Entering the holding step logs HACCP_COOK_SAMPLE, and no end event is written.
    EXPECT_EQ(haccp_events(), events({HACCP_COOK_START, HACCP_COOK_END_CYCLE, HACCP_COOK_SAMPLE}));

    // While the finishing step A is in force, the end of the last phase waits.
    reset_cycle_world();
    set_recipe({{MODE_CONVECTION, 180, 0, 10}}, 0x21);
    start_cooking();
    operating_mode = MODE_FINISHING;
    // A marker value put in both variables: if the advance did touch the fan flags, the comparison
    // below would show it.
    const auto fan_hold = fan_hold_flags = 0x55;
    advance_phase();
    EXPECT_EQ(operating_mode, MODE_FINISHING);
    EXPECT_EQ(run_state, RUN_COOKING);
    EXPECT_EQ(fan_hold_flags, fan_hold) << "nothing happens in this pass";
}

TEST_F(CycleOperations, StopGivesTheRunningPhaseItsOwnFieldsBack)
{
    struct Case {
        const char *what;
        std::int16_t humidity;
    };
    // A saved humidity of 0 and of 100 both come back as they were.
    const Case cases[] = {{"humidity 0", 0}, {"humidity 100", 100}, {"humidity 60", 60}};
    // Humidity 0 is a real value and must not be taken for "nothing saved". Which fields were
    // saved is told by saved_phase_flags alone.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset_cycle_world();
        set_recipe({{MODE_COMBI | MODE_MULTI_PROBE, 160, 0, 10, c.humidity, 4}}, 0x01);
        start_cooking();
        // Fills the saved fields by hand, as if the running phase had been changed for a while,
        // and marks all four as valid.
        saved_phase_mode = MODE_COMBI | MODE_MULTI_PROBE;
        saved_phase_fan = 4;
        saved_phase_chamber = 160;
        saved_phase_humidity = c.humidity;
        saved_phase_flags = SAVED_MODE | SAVED_FAN | SAVED_CHAMBER | SAVED_HUMIDITY;
        // Neither the chamber temperature 160 nor the fan speed 4 appears in this slot, so the
        // checks on them pass only if the stop writes the saved fields back.
        phase_table[1] = PhaseSlot{0x41, 0, 180, 0, 10, 6, 0, 0};
        stop_cooking();
        EXPECT_EQ(phase_table[1].MODO_COT, MODE_COMBI | MODE_MULTI_PROBE);
        EXPECT_EQ(phase_table[1].SET_UMIDITA, c.humidity);
        EXPECT_EQ(phase_table[1].SET_CAMERA, 160);
        EXPECT_EQ(phase_table[1].SET_VENTOLE, 4);
        // The flags are used up by the stop, so a later one does not restore the same fields
        // again.
        EXPECT_EQ(saved_phase_flags, 0);
    }
}

TEST_F(CycleOperations, StopPutsEverythingBackToIdle)
{
    set_recipe({{MODE_CONVECTION, 180, 0, 10}, {MODE_CONVECTION, 160, 0, 10}});
    start_cooking();
    // Moves to phase 2 first, otherwise the return of current_phase to 1 would prove nothing. The
    // lines up to the stop set further state for the same reason.
    advance_phase();
    operating_mode = MODE_EDITOR_CLOSED;
    mode_stack_depth = 2;
    set_cycle_flag(CF_COOL_DOWN);
    set_ctl_flag(0, CTL0_COOLING);
    machine_state.resume_row.STATI = 9;
    stop_cooking();
    EXPECT_EQ(run_state, RUN_IDLE);
    EXPECT_EQ(operating_mode, 0);
    EXPECT_EQ(mode_stack_depth, 0);
    EXPECT_EQ(current_phase, 1);
    EXPECT_EQ(shown_phase, 1);
    EXPECT_EQ(phase_minutes_left, 0);
    EXPECT_EQ(total_minutes_left, 0);
    EXPECT_EQ(machine_state.resume_row.STATI, 0);
    EXPECT_EQ(db_int(root_, "/database/stati_macchina.db", "SELECT NUM_F FROM CONF_MACCHINA WHERE NUMERO=0"), 0)
        << "the resume row is cleared in the state database";
    EXPECT_FALSE(cycle_flag(CF_COOL_DOWN));
    EXPECT_FALSE(ctl_flag(0, CTL0_COOLING));
    // A cycle that ends by itself leaves 1 here; a stop by the cook leaves 0.
    EXPECT_EQ(cycle_ended, 0);
    EXPECT_NE(screen_code, SCREEN_COOKING_END) << "no end notice after a stop by the cook";
}

TEST_F(CycleOperations, TimeEditOfTheRunningPhase)
{
    set_recipe({{MODE_CONVECTION, 180, 0, 30, 0, 3, 5}, {MODE_CONVECTION, 160, 0, 20}});
    start_cooking();
    // The last field of phase 1 asks for pre-opening after 5 minutes. The result is kept as
    // minutes left: 30 - 5 = 25.
    EXPECT_EQ(vent_preopen_minutes, 25);
    set_cycle_flag(CF_REMINDER_ARMED);
    reminder_seconds = 600;
    // The edit is handed over in these two globals, which store_running_phase_edit reads; it takes
    // no arguments.
    edit_phase_timer = 5;
    edit_minutes_left = 5;
    store_running_phase_edit();
    EXPECT_EQ(phase_table[1].SET_TIMER, 5);
    EXPECT_EQ(phase_minutes_left, 5);
    EXPECT_EQ(machine_state.resume_row.TIMER, 5);
    // The 600 seconds are 10 minutes and would outlast the phase, so they are cut to 5 * 60 = 300.
    EXPECT_EQ(reminder_seconds, 300) << "the reminder is shortened to the new time";
    EXPECT_EQ(vent_preopen_minutes, 0) << "pre-opening after 5 minutes of a 5-minute phase";
    // The total is summed anew from the edited phase: 5 + 20 = 25.
    EXPECT_EQ(total_minutes_left, 25);
    EXPECT_EQ(near_end_minutes, 25);
    EXPECT_TRUE(cycle_flag(CF_TIME_EDITED));
    // Back to 0 once stored, so the same edit is not applied twice.
    EXPECT_EQ(edit_phase_timer, 0);

    // A shown phase that is not the running one is not edited.
    shown_phase = 2;
    // 50 differs from both the 20 of phase 2 and the 5 minutes left, so a wrong write to either
    // would show.
    edit_phase_timer = 50;
    edit_minutes_left = 50;
    store_running_phase_edit();
    EXPECT_EQ(phase_table[2].SET_TIMER, 20);
    EXPECT_EQ(phase_minutes_left, 5);

    // An edit in the end wait lets the cycle run again.
    shown_phase = 1;
    // The end wait is set up by hand. Storing new minutes has to leave it and also silence the end
    // buzzer.
    run_state = RUN_END;
    buzzer_request = BUZZER_END;
    edit_phase_timer = 3;
    edit_minutes_left = 3;
    store_running_phase_edit();
    EXPECT_EQ(run_state, RUN_COOKING);
    EXPECT_EQ(buzzer_request, 0);
}

TEST_F(CycleOperations, StartOnAnEmptyLevelSlotShowsTheNotice)
{
    screen_code = SCREEN_LEVEL_COOKING;
    set_recipe({{MODE_CONVECTION}});
    // Only phase 1 is filled, so the shown slot 2 is empty. The start has to refuse before it
    // changes the run state or writes to the log.
    shown_phase = 2;
    start_cooking();
    EXPECT_EQ(run_state, RUN_IDLE);
    EXPECT_EQ(screen_code, SCREEN_EMPTY_PHASE_NOTE);
    // The screen that was left is kept beside the notice.
    EXPECT_EQ(previous_screen, SCREEN_LEVEL_COOKING);
    EXPECT_TRUE(haccp_events().empty());
}

TEST_F(CycleOperations, PreheatPageStartsTheAutomaticStep)
{
    screen_code = SCREEN_SPECIAL_CYCLE_A;
    // No recipe is set: on this page the start takes its work from the first automatic step.
    auto_steps[0].type = MODE_CONVECTION;
    auto_steps[0].value = 200;
    // A leftover mode that the start has to clear, as checked below.
    operating_mode = MODE_EDITOR_CLOSED;
    start_cooking();
    EXPECT_EQ(run_state, RUN_COOKING);
    EXPECT_EQ(preheat_cycle, 1);
    EXPECT_TRUE(cycle_flag(CF_AUTO_PROGRAM));
    EXPECT_EQ(operating_mode, 0);
    EXPECT_EQ(status_bar_kind, 1);
    EXPECT_EQ(haccp_events(), events({HACCP_COOK_START}));
}

TEST_F(CycleOperations, PendingEditsListRemovesAndCounts)
{
    clear_pending_edits();
    count_pending_edits();
    EXPECT_EQ(pending_edit_count, 0);
    EXPECT_EQ(recipe_db_error, 0);

    set_recipe({{MODE_CONVECTION, 180, 0, 30}, {MODE_CONVECTION, 180, 0, 40}});
    // The first two fields are the phase and the kind of edit; kind 1 is the time.
    pending_edits[0] = PendingEdit{1, 0, 100, 250, 190, 180, 180, 7};
    pending_edits[1] = PendingEdit{2, 1, 1, 90, 45, 40, 40, 7};
    pending_edits[2] = PendingEdit{1, 3, 0, 100, 50, 50, 50, 7};
    count_pending_edits();
    EXPECT_EQ(pending_edit_count, 3);
    // The time entry for phase 2 holds 40, which equals SET_TIMER, and adds no bit. With 41 in the
    // phase below, 0x010 joins and the result is 0x011.
    EXPECT_EQ(pending_change_bits, 0x001) << "a time entry compares the phase's SET_TIMER";
    phase_table[2].SET_TIMER = 41;
    count_pending_edits();
    EXPECT_EQ(pending_change_bits, 0x011);

    // The later entries move down by one: the old second becomes the first, the old third the
    // second, and the freed last place gets the empty marks.
    remove_pending_edit(0);
    EXPECT_EQ(pending_edits[0].phase, 2);
    EXPECT_EQ(pending_edits[1].kind, 3);
    EXPECT_EQ(pending_edits[2].phase, PENDING_EMPTY_PHASE);
    EXPECT_EQ(pending_edits[2].kind, PENDING_EMPTY_KIND);
    EXPECT_EQ(pending_edit_count, 2);
    EXPECT_EQ(edits_removed, 1);
    remove_pending_edit(7); // out of range: nothing moves
    EXPECT_EQ(pending_edit_count, 2);

    // Two entries are still in the list, but after a failed read they do not count: the result is
    // 0, and the error is cleared for the next call.
    recipe_db_error = 15; // left by a failed read of the edits
    count_pending_edits();
    EXPECT_EQ(pending_edit_count, 0);
    EXPECT_EQ(recipe_db_error, 0);
}
