// The relay board's keys: START/STOP by run state and operating mode, the
// cooling key, the lamp, the manual vent and the home key.
#include "control/cycle_supervisor.h"
#include "cycle_world.h"
#include "data/haccp_log.h"
#include "screens/alarm_texts.h"

#include <gtest/gtest.h>

namespace {

// Fixture with a recipe of two convection phases, 180 degrees for 30 minutes and 160 degrees for
// 20 minutes. The base class sets up first, so the recipe is laid over the state it prepares.
class BoardKeys : public CycleTest {
protected:
    void SetUp() override
    {
        CycleTest::SetUp();
        set_recipe({{MODE_CONVECTION, 180, 0, 30}, {MODE_CONVECTION, 160, 0, 20}});
    }
};

} // namespace

TEST_F(BoardKeys, StartStopByRunStateAndMode)
{
    enum Effect { STARTS, STOPS, NOTHING, WASH_PAUSE };
    struct Case {
        const char *what;
        std::uint8_t run, mode, screen;
        Effect want;
    };
    // The same key depends on three things. The alarm page blocks a start but not a stop, and the
    // washing program turns the press into a pause of the wash. A paused cycle is stopped by the
    // key, not resumed.
    const Case cases[] = {
        {"idle, mode 0", RUN_IDLE, 0, SCREEN_MANUAL_COOKING, STARTS},
        {"idle, editor closed", RUN_IDLE, MODE_EDITOR_CLOSED, SCREEN_MANUAL_COOKING, STARTS},
        {"cooking", RUN_COOKING, 0, SCREEN_MANUAL_COOKING, STOPS},
        {"held in preheat", RUN_PREHEAT, 0, SCREEN_MANUAL_COOKING, STOPS},
        {"paused", RUN_PAUSED, 0, SCREEN_MANUAL_COOKING, STOPS},
        {"waiting for the boiler", RUN_WAIT_BOILER, 0, SCREEN_MANUAL_COOKING, STOPS},
        {"end wait", RUN_END, 0, SCREEN_MANUAL_COOKING, STOPS},
        {"holding step", RUN_COOKING, MODE_HOLDING, SCREEN_MANUAL_COOKING, STOPS},
        {"cooking, on the alarm page", RUN_COOKING, 0, SCREEN_ALARM, STOPS},
        {"idle on the alarm page", RUN_IDLE, 0, SCREEN_ALARM, NOTHING},
        {"output test", RUN_IDLE, MODE_OUTPUT_TEST, SCREEN_MANUAL_COOKING, NOTHING},
        {"washing program", RUN_IDLE, MODE_SOFT_CLEAN, SCREEN_MANUAL_COOKING, WASH_PAUSE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset_cycle_world();
        // The reset leaves phase 1 empty, and an empty phase 1 refuses to start, so the recipe
        // must be loaded again for each row.
        set_recipe({{MODE_CONVECTION, 180, 0, 30}, {MODE_CONVECTION, 160, 0, 20}});
        run_state = c.run;
        operating_mode = c.mode;
        screen_code = c.screen;
        press_board_key(BOARD_KEY_START_STOP);
        handle_board_keys();
        switch (c.want) {
        case STARTS:
            EXPECT_EQ(run_state, RUN_COOKING);
            // The 30 minutes come from phase 1, which shows that the start loaded the first phase
            // and not the second.
            EXPECT_EQ(phase_minutes_left, 30);
            EXPECT_EQ(haccp_events(), std::vector<std::uint8_t>{HACCP_COOK_START});
            break;
        case STOPS:
            EXPECT_EQ(run_state, RUN_IDLE);
            // A stop also returns the mode to 0, which matters for the row that begins in
            // MODE_HOLDING.
            EXPECT_EQ(operating_mode, 0);
            // The whole list is compared, so a stop that logs a second event fails too.
            EXPECT_EQ(haccp_events(), std::vector<std::uint8_t>{HACCP_COOK_STOP});
            break;
        case NOTHING:
            EXPECT_EQ(run_state, c.run);
            EXPECT_EQ(operating_mode, c.mode);
            EXPECT_TRUE(haccp_events().empty());
            break;
        case WASH_PAUSE:
            EXPECT_TRUE(ctl_flag(1, CTL1_WASH_PAUSED));
            EXPECT_EQ(operating_mode, c.mode);
            break;
        }
        // Checked for every effect, including NOTHING: a press that was refused is used up as well
        // and cannot act in a later pass.
        EXPECT_EQ(board_key_flags & 0x20, 0) << "the event is taken";
    }
}

TEST_F(BoardKeys, StartIsRefusedOrDeferred)
{
    // An alarm of any severity: nothing starts.
    alarm_word = alarm_mask(ALARM_CAVITY_FLAME_BLOCK);
    press_board_key(BOARD_KEY_START_STOP);
    handle_board_keys();
    EXPECT_EQ(run_state, RUN_IDLE);
    EXPECT_EQ(shown_alarm_number, 255);

    // An empty phase 1 and no preheat: nothing to run.
    reset_cycle_world();
    press_board_key(BOARD_KEY_START_STOP);
    handle_board_keys();
    EXPECT_EQ(run_state, RUN_IDLE);
    EXPECT_TRUE(haccp_events().empty());

    // A steam recipe while the boiler is operative but not ready: the wait.
    reset_cycle_world();
    set_recipe({{MODE_STEAM, 100, 0, 30}});
    scan_phase_table();
    set_ctl_flag(0, CTL0_BOILER_OPERATIVE);
    // 3 stands for a boiler that is not ready yet, 9 below for a ready one.
    boiler_state = 3;
    press_board_key(BOARD_KEY_START_STOP);
    handle_board_keys();
    EXPECT_EQ(run_state, RUN_WAIT_BOILER);
    // ... released by the supervisor once the boiler is ready.
    boiler_state = 9;
    // The old press is removed first, so the step from waiting to cooking can only come from the
    // boiler state.
    clear_board_keys();
    supervise_cycle();
    EXPECT_EQ(run_state, RUN_COOKING);

    // A start that shows the empty-slot notice is not turned into a wait.
    reset_cycle_world();
    set_recipe({{MODE_STEAM, 100, 0, 30}});
    scan_phase_table();
    set_ctl_flag(0, CTL0_BOILER_OPERATIVE);
    boiler_state = 3;
    screen_code = SCREEN_LEVEL_COOKING;
    // The recipe has one phase, so phase 3 is an empty slot. The boiler is in the same state as in
    // the waiting case, yet the notice comes up and the run state stays idle.
    shown_phase = 3;
    press_board_key(BOARD_KEY_START_STOP);
    handle_board_keys();
    EXPECT_EQ(run_state, RUN_IDLE);
    EXPECT_EQ(screen_code, SCREEN_EMPTY_PHASE_NOTE);
}

TEST_F(BoardKeys, StartOnAnArmedDelayedStartStartsItNow)
{
    operating_mode = MODE_DELAYED_START;
    // An armed delayed start is built by hand: a started cycle is put on pause under
    // MODE_DELAYED_START and the start record is filled in.
    start_cooking();
    run_state = RUN_PAUSED;
    delayed_start = DelayedStart{1, 1, 30, 0, 8, 0};
    press_board_key(BOARD_KEY_START_STOP);
    handle_board_keys();
    EXPECT_EQ(operating_mode, 0);
    EXPECT_EQ(run_state, RUN_COOKING);
    // The stored resume row must be back at 0 too, not just the operating mode.
    EXPECT_EQ(machine_state.resume_row.STATI, 0);
}

TEST_F(BoardKeys, ProbeNoticeConfirmedStartsWhenTheDoorCloses)
{
    start_cooking();
    run_state = RUN_PAUSED;
    screen_code = SCREEN_PROBE_NOTE;
    previous_screen = SCREEN_MANUAL_COOKING;
    // No key is pressed in this test; the confirmed notice and the door closing now are what start
    // the cycle.
    set_cycle_flag(CF_PROBE_NOTE_CONFIRMED);
    set_cycle_flag(CF_DOOR_CLOSED_NOW);
    handle_board_keys();
    EXPECT_EQ(run_state, RUN_COOKING);
    // The handler leaves the notice for the screen kept in previous_screen.
    EXPECT_EQ(screen_code, SCREEN_MANUAL_COOKING);
    // The confirmation is used up, so a later closing of the door does not start on it again.
    EXPECT_FALSE(cycle_flag(CF_PROBE_NOTE_CONFIRMED));
}

TEST_F(BoardKeys, CoolingKeyNeedsTheOpenDoor)
{
    struct Case {
        const char *what;
        bool door_open;
        std::int16_t chamber;
        bool cooling_before;
        bool want_cooling;
        bool want_not_open_alarm;
    };
    const Case cases[] = {
        {"door closed, hot", false, 120, false, false, true},
        {"door closed, cold", false, 40, false, false, false},
        {"door open, hot: starts", true, 120, false, true, false},
        {"door open, cold: nothing", true, 40, false, false, false},
        {"door open, cooling: a second press ends it", true, 120, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset_cycle_world();
        // Parameter 38 is the limit between cold and hot: 120 lies above 50 and 40 below it. The
        // alarm for a door that is not open comes only when the chamber is hot.
        set_param(38, 50);
        set_param(6, 4);
        chamber_temp = c.chamber;
        if (c.door_open)
            open_door();
        if (c.cooling_before)
            set_ctl_flag(0, CTL0_COOLING);
        // Raised before each press, so that every row proves the key clears it, even where cooling
        // does not start or is ended.
        alarm_word = alarm_mask(ALARM_OPEN_DOOR_COOLING);
        press_board_key(BOARD_KEY_COOLING);
        handle_board_keys();
        EXPECT_EQ(ctl_flag(0, CTL0_COOLING), c.want_cooling);
        EXPECT_EQ((alarm_word & alarm_mask(ALARM_DOOR_NOT_OPEN)) != 0, c.want_not_open_alarm);
        EXPECT_EQ(alarm_word & alarm_mask(ALARM_OPEN_DOOR_COOLING), 0u);
        if (c.want_cooling) {
            EXPECT_EQ(fan_step_seconds[0], 300);
            EXPECT_EQ(fan_step_seconds[1], 4);
            // Parameter 6 gives a pause of 4 s, and the step counter is loaded with that pause, 4
            // * 10 = 40 ticks, not with the run of 300 s.
            EXPECT_EQ(fan_cycle_ticks, 40);
        }
    }
    // An injected press from the screen machine acts the same and is consumed.
    reset_cycle_world();
    chamber_temp = 120;
    open_door();
    set_cycle_flag(CF_COOLING_KEY_INJECTED);
    handle_board_keys();
    EXPECT_TRUE(ctl_flag(0, CTL0_COOLING));
    EXPECT_FALSE(cycle_flag(CF_COOLING_KEY_INJECTED));
}

TEST_F(BoardKeys, LampHomeAndVentKeys)
{
    // lamp_timer takes only the low byte of parameter 75: 0x1234 gives 0x34.
    set_param(75, 0x1234);
    buzzer_request = BUZZER_END;
    press_board_key(BOARD_KEY_LAMP);
    handle_board_keys();
    EXPECT_TRUE(cycle_flag(CF_LAMP_KEY));
    EXPECT_EQ(lamp_timer, 0x34);
    // The lamp key also silences a pending end signal.
    EXPECT_EQ(buzzer_request, 0);
    press_board_key(BOARD_KEY_LAMP);
    handle_board_keys();
    EXPECT_FALSE(cycle_flag(CF_LAMP_KEY));

    buzzer_request = BUZZER_END;
    tap_board_key(BOARD_KEY_HOME);
    handle_board_keys();
    EXPECT_EQ(buzzer_command, BUZZER_SILENCE);

    // Parameter 255 = 0: a tap on the running convection phase toggles its vent option.
    start_cooking();
    // Removes any key state left over before the tap, so the vent option can only be changed by
    // the taps that follow.
    clear_board_keys();
    tap_board_key(BOARD_KEY_VENT);
    handle_board_keys();
    EXPECT_TRUE(phase_table[1].MODO_COT & MODE_VENT_OPEN);
    // The second tap takes back the first, which shows a toggle and not a one-way setting.
    tap_board_key(BOARD_KEY_VENT);
    handle_board_keys();
    EXPECT_FALSE(phase_table[1].MODO_COT & MODE_VENT_OPEN);

    // Parameter 255 = 5: the key holds the vent open for 5 s.
    set_param(255, 5);
    press_board_key(BOARD_KEY_VENT);
    handle_board_keys();
    EXPECT_TRUE(cycle_flag(CF_VENT_KEY_OPEN));
    // 5 s at ten ticks a second.
    EXPECT_EQ(vent_open_ticks, 50);
    // The key is let go and its time set to 0 before the next call, which then closes the vent.
    clear_board_keys();
    vent_open_ticks = 0; // the tick service counted it down
    handle_board_keys();
    EXPECT_FALSE(cycle_flag(CF_VENT_KEY_OPEN));

    // The vent key does nothing with FINITURE bit 15 or in a humid phase.
    working_recipe.recipe_finishes = FINISH_VENT_KEY_OFF;
    press_board_key(BOARD_KEY_VENT);
    handle_board_keys();
    EXPECT_FALSE(cycle_flag(CF_VENT_KEY_OPEN));
}
