// The answers to the popups of the cooking and maintenance flow, run as the
// screen machine runs them: a popup over its page, the inputs of a pass,
// then the handler; the screen, page and cycle state it leaves.
#include "control/alarm_detect.h"
#include "control/board_keys.h"
#include "control/boiler.h"
#include "control/cycle_state.h"
#include "control/cycle_supervisor.h"
#include "control/maintenance_requests.h"
#include "control/relay_link.h"
#include "control/tray_timers.h"
#include "data/haccp_rotation.h"
#include "data/machine_state.h"
#include "frame/input_devices.h"
#include "frame/program_frame.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screens/alarm_texts.h"
#include "screens/cooking_page.h"
#include "screens/maintenance_banners.h"
#include "screens/popups.h"
#include "statemachine/job_pages.h"
#include "statemachine/popup_answers.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"
#include "temp_root.h"
#include "ui_world.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

void no_input()
{
    // Clears the inputs of all the devices used here, so that a helper that calls this first
    // leaves exactly one kind of input for the next pass.
    touch_flags = 0;
    key_code = 0;
    key_flags = 0;
    board_key_code = board_key_repeat_code = board_key_repeat_flags = board_key_flags = 0;
    encoder_steps = 0;
    button_code = BUTTON_NONE;
    // With both times equal no idle time has passed, so a popup that closes by time-out stays
    // open.
    last_input_time = now_time = 100;
}
void touch(int zone)
{
    no_input();
    // A touch needs both bits along with the button. Zones count from 0, so touch(1) is a popup's
    // second button.
    touch_flags = INPUT_EVENT | INPUT_ACTIVE;
    button_code = static_cast<std::uint16_t>(zone);
}
void ok_key()
{
    no_input();
    key_code = 1;
    key_flags = INPUT_EVENT;
}
void start_key_press()
{
    no_input();
    // START arrives through the board-key variables and OK through key_code. The handlers can tell
    // them apart, and several popups accept one and ignore the other.
    board_key_code = BOARD_KEY_START_STOP;
    board_key_flags = INPUT_EVENT;
}
void idle()
{
    no_input();
    // Puts the last input 1000 ticks back, the opposite of no_input(), so that the idle time-out
    // is due.
    last_input_time = 0;
    now_time = 1000;
}

class PopupAnswers : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.use_in_process();
        (void)run_command("mkdir -p '" + root.host("/var/tmp") + "'");
        UiWorld::set_param(74, 30);
        UiWorld::set_phase(1, UiWorld::make_phase(1, 180, 0, 30));
        // Counters or requests left by an earlier test could open a washing or maintenance
        // reminder where a test expects the page beneath, so they start from zero.
        machine_state.boiler_counters_row1 = {};
        machine_state.service_counters.fill(0);
        maint_requests = 0;
        boiler_state = 0;
        cooking_notice_flag = 0;
        no_input();
    }
    // A popup built by its builder over the cooking page of screen `beneath`.
    static void over(std::uint8_t beneath, std::int16_t page, const std::function<void()> &popup)
    {
        // The screen and page must be in place before the popup is built, because an answer leads
        // back to them.
        screen_code = beneath;
        show_page(page, -1, 1);
        popup();
    }
    // Declared before the world, so it is destroyed after it.
    TempRoot root;
    UiWorld world;
};

} // namespace

TEST_F(PopupAnswers, PauseHoldsTheCycleUntilItIsAnswered)
{
    over(SCREEN_MANUAL_COOKING, PAGE_COOKING, show_pause_popup);
    ASSERT_EQ(screen_code, SCREEN_PAUSE);
    // Set after the popup is built, so the pause found below is the work of the handler, which
    // holds the cycle on a pass without an answer too.
    run_state = RUN_COOKING;
    idle(); // P256 is 0: the idle time-out does not answer
    handle_pause_popup();
    EXPECT_EQ(screen_code, SCREEN_PAUSE);
    EXPECT_EQ(run_state, RUN_PAUSED) << "held while the notice is up";
    // Parameter 256 at 1 lets the same idle input close the popup that it left open before.
    UiWorld::set_param(256, 1);
    idle();
    handle_pause_popup();
    EXPECT_EQ(screen_code, SCREEN_MANUAL_COOKING);
    EXPECT_EQ(current_page, PAGE_COOKING);
    EXPECT_EQ(run_state, RUN_COOKING) << "given back";

    // Closed by START, the cycle stays held for the board-key task, which resumes it.
    over(SCREEN_MANUAL_COOKING, PAGE_COOKING, show_pause_popup);
    start_key_press();
    handle_pause_popup();
    EXPECT_EQ(screen_code, SCREEN_MANUAL_COOKING);
    // START closes the popup like the other answers but does not give the cycle back. An answer
    // that resumed it here would leave the board-key task to act on a cycle that already runs.
    EXPECT_EQ(run_state, RUN_PAUSED);

    // A descaling due by the boiler's hours: the reminder follows the pause.
    over(SCREEN_MANUAL_COOKING, PAGE_COOKING, show_pause_popup);
    // Raised while the popup is already open: the handler looks at the requests when it is
    // answered, and the reminder takes the place of the cooking page.
    maint_requests = MAINT_DESCALE_HOURS;
    ok_key();
    handle_pause_popup();
    EXPECT_EQ(screen_code, SCREEN_REMINDER);
}

TEST_F(PopupAnswers, EndOfCookingSilencesAndMayAskForAWashing)
{
    // The pause builder only supplies a popup over the page; the screen code written after it
    // decides which notice this is.
    over(SCREEN_MANUAL_COOKING, PAGE_COOKING, [] { show_pause_popup(); screen_code = SCREEN_COOKING_END; });
    // The start values differ from the expected ones, so both buzzer variables must really be
    // written by the answer.
    buzzer_request = 0xFF;
    buzzer_command = 0x11;
    cooking_notice_flag = 1;
    run_state = RUN_IDLE;
    touch(0);
    handle_cooking_end();
    EXPECT_EQ(buzzer_request, 0xAC);
    EXPECT_EQ(buzzer_command, 0);
    EXPECT_EQ(cooking_notice_flag, 0);
    EXPECT_EQ(screen_code, SCREEN_MANUAL_COOKING);
    EXPECT_EQ(current_page, PAGE_COOKING);

    // Cooked longer than P264 since the last washing, and nothing runs.
    UiWorld::set_param(264, 5);
    // 6 exceeds the limit of 5 in parameter 264. The oven is still idle from the first half, which
    // the reminder needs as well. The phase change notice goes through the same handler as the end
    // of cooking.
    machine_state.service_counters[SERVICE_DIRTY_OVEN_INDEX] = 6;
    over(SCREEN_MANUAL_COOKING, PAGE_COOKING, [] { show_pause_popup(); screen_code = SCREEN_PHASE_CHANGE; });
    ok_key();
    handle_cooking_end();
    EXPECT_EQ(screen_code, SCREEN_WASH_REMINDER);
}

TEST_F(PopupAnswers, NoticesReturnToThePageBeneath)
{
    struct Case {
        const char *what;
        std::uint8_t popup;
        void (*handler)();
        void (*input)();
        std::uint8_t beneath;
        int want_screen;
    };
    // Most rows return to the screen beneath. Over the options page the near-end notice goes to
    // edit_return_screen instead, which is why the loop sets it to a screen different from all
    // those beneath. In the row with START the probe note must stay open.
    const Case cases[] = {
        {"near end, idle", SCREEN_NEAR_END, handle_near_end, idle, SCREEN_MANUAL_COOKING, SCREEN_MANUAL_COOKING},
        {"near end over the options: their screen", SCREEN_NEAR_END, handle_near_end, ok_key, SCREEN_COOKING_OPTIONS,
         SCREEN_RECIPE_COOKING},
        {"empty phase", SCREEN_EMPTY_PHASE_NOTE, handle_empty_phase_note, ok_key, SCREEN_LEVEL_COOKING,
         SCREEN_LEVEL_COOKING},
        {"probe note: not START", SCREEN_PROBE_NOTE, handle_probe_note, start_key_press, SCREEN_MANUAL_COOKING,
         SCREEN_PROBE_NOTE},
        {"probe note: OK", SCREEN_PROBE_NOTE, handle_probe_note, ok_key, SCREEN_MANUAL_COOKING, SCREEN_MANUAL_COOKING},
        {"mode blocked", SCREEN_MODE_BLOCKED_NOTE, handle_reminder, ok_key, SCREEN_MANUAL_COOKING,
         SCREEN_MANUAL_COOKING},
        {"reminder over the idle home page", SCREEN_REMINDER, handle_reminder, ok_key, SCREEN_HOME, SCREEN_HOME},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        edit_return_screen = SCREEN_RECIPE_COOKING;
        edit_return_page = PAGE_COOKING;
        run_state = RUN_IDLE;
        // Page 789 stands for the home page; the other cases lie over the cooking page.
        over(c.beneath, c.beneath == SCREEN_HOME ? 789 : PAGE_COOKING,
             [&] { show_mode_blocked_note(); screen_code = c.popup; });
        // Set after the popup is built, so a cleared flag can only come from the handler.
        set_cycle_flag(CF_PROBE_NOTE_CONFIRMED);
        c.input();
        c.handler();
        EXPECT_EQ(screen_code, c.want_screen);
        if (c.want_screen != c.popup) {
            // The mark is checked for the probe note, the blocked mode and the reminder. For the
            // near-end and empty-phase notices the condition is false whatever the flag holds, and
            // a popup that stays open does not get here.
            EXPECT_FALSE(cycle_flag(CF_PROBE_NOTE_CONFIRMED) && c.popup != SCREEN_NEAR_END &&
                         c.popup != SCREEN_EMPTY_PHASE_NOTE)
                << "the notice's open mark cleared";
        }
    }
}

TEST_F(PopupAnswers, ReminderHoldsItsCountdownAndGivesTheCycleBack)
{
    over(SCREEN_MANUAL_COOKING, PAGE_COOKING, [] { show_maintenance_reminder(REMINDER_COOKING_START); });
    ASSERT_EQ(screen_code, SCREEN_REMINDER);
    run_state = RUN_PAUSED;
    // Starts from 0, so the 300 found after one pass without input shows that the open popup winds
    // the countdown up again.
    reminder_countdown = 0;
    no_input();
    handle_reminder();
    EXPECT_EQ(reminder_countdown, 300);
    EXPECT_EQ(home_reminder_ticks, 10u);
    EXPECT_EQ(screen_code, SCREEN_REMINDER);
    ok_key();
    handle_reminder();
    EXPECT_EQ(screen_code, SCREEN_MANUAL_COOKING);
    EXPECT_EQ(current_page, PAGE_COOKING);
    // The cycle was paused before the answer, so closing the reminder resumes it, while the same
    // popup over an idle home page leaves the oven idle.
    EXPECT_EQ(run_state, RUN_COOKING);
}

TEST_F(PopupAnswers, BoilerNotes)
{
    // The state note: while the drain is pending only a touch closes it.
    machine_state.boiler_counters_row1.ORE_BOILER = 1;
    // This state, together with boiler hours above 0, makes the drain pending: OK is then ignored
    // and a touch is accepted.
    boiler_state = 2;
    over(SCREEN_HOME, 789, show_boiler_state_note);
    ok_key();
    handle_boiler_state_note();
    EXPECT_EQ(screen_code, SCREEN_BOILER_STATE_NOTE);
    touch(0);
    handle_boiler_state_note();
    EXPECT_EQ(screen_code, SCREEN_HOME);
    EXPECT_TRUE(cycle_flags[5] & 0x20);
    // The boiler ready closes it by itself.
    machine_state.boiler_counters_row1.ORE_BOILER = 0;
    over(SCREEN_HOME, 789, show_boiler_state_note);
    // Changed after the note is built and without an input, so the closing below comes from the
    // boiler's state alone.
    boiler_state = BOILER_READY;
    no_input();
    handle_boiler_state_note();
    EXPECT_EQ(screen_code, SCREEN_HOME);

    // The blocked boiler: drain again (first button) or declare it ready,
    // with a service request (second).
    UiWorld::set_param(46, 0);
    over(SCREEN_HOME, 789, show_boiler_block_prompt);
    // The boiler is still BOILER_READY from the note before, so the 0 below shows that the first
    // button restarted it.
    touch(0);
    handle_boiler_block();
    EXPECT_EQ(boiler_state, 0);
    EXPECT_EQ(screen_code, SCREEN_HOME);
    over(SCREEN_HOME, 789, show_boiler_block_prompt);
    touch(1);
    handle_boiler_block();
    // The second button skips the drain now but leaves MAINT_DRAIN behind, so the drain stays
    // requested.
    EXPECT_EQ(boiler_state, BOILER_READY);
    EXPECT_TRUE(maint_requests & MAINT_DRAIN);
}

TEST_F(PopupAnswers, ProgrammedStartNoteWaitsForStart)
{
    over(SCREEN_MANUAL_COOKING, PAGE_COOKING, [] {
        previous_screen = SCREEN_MANUAL_COOKING; // as its openers set it
        previous_page = PAGE_COOKING;
        show_delayed_start_note();
    });
    ASSERT_EQ(screen_code, SCREEN_DELAYED_START_NOTE);
    // Neither the mode nor the run state starts at its expected value, so the first pass proves
    // that the handler sets both.
    operating_mode = 0;
    run_state = RUN_COOKING;
    // The plus turns each lambda into a plain function pointer. Without it the three would have
    // different types and the list could not be deduced.
    for (auto input : {+[] { ok_key(); }, +[] { touch(0); }, +[] { idle(); }}) {
        input();
        handle_delayed_start_note();
        EXPECT_EQ(screen_code, SCREEN_DELAYED_START_NOTE) << "only START answers it";
        EXPECT_EQ(run_state, RUN_PAUSED);
        EXPECT_EQ(operating_mode, MODE_DELAYED_START);
    }
    start_key_press();
    handle_delayed_start_note();
    EXPECT_EQ(screen_code, SCREEN_MANUAL_COOKING);
    // Here START gives the cycle back itself, whereas the pause popup leaves that to the board-key
    // task.
    EXPECT_EQ(run_state, RUN_COOKING);
}

TEST_F(PopupAnswers, StartQuestionTakesStartForItself)
{
    preheat_indicator = 1;
    over(SCREEN_PHASE_LIST_EDITED, 705, show_start_prompt);
    ASSERT_EQ(screen_code, SCREEN_START_PROMPT);
    // START means "start now"; with an alarm that stops the oven nothing starts.
    alarm_word = alarm_bit(ALARM_CHAMBER_THERMOSTAT);
    start_key_press();
    handle_start_prompt();
    // The handler takes the event away once it has used it; left set, the same press could be read
    // a second time as a start or stop.
    EXPECT_EQ(board_key_flags & INPUT_EVENT, 0) << "the board-key task does not take it again";
    EXPECT_EQ(run_state, RUN_IDLE);
    EXPECT_EQ(preheat_indicator, 0);
    EXPECT_EQ(shown_alarm_number, 255);
    // Cleared, so that the alarm plays no part in the second answer.
    alarm_word = 0;
    // The first button: the recipe preheat page of the maker's recipe's preheat.
    auto_steps[8].type = 1;
    auto_steps[8].value = 200;
    // The first answer cleared the indicator, so it is set again before the question is asked
    // anew.
    preheat_indicator = 1;
    over(SCREEN_PHASE_LIST_EDITED, 705, show_start_prompt);
    touch(0);
    handle_start_prompt();
    EXPECT_EQ(screen_code, SCREEN_SPECIAL_CYCLE_B);
    EXPECT_EQ(preheat_indicator, 0);
}

TEST_F(PopupAnswers, HaccpQuestionArchivesOnItsSecondButton)
{
    over(SCREEN_HOME, 789, show_haccp_prompt);
    ASSERT_EQ(screen_code, SCREEN_HACCP_PROMPT);
    encoder_steps = 0;
    touch(1);
    handle_haccp_prompt();
    // The job code is set even though no job follows. With nothing to archive the popup closes
    // straight to the home page.
    EXPECT_EQ(job_code, JOB_ARCHIVE_HACCP_ASKED);
    EXPECT_EQ(screen_code, SCREEN_HOME) << "nothing to archive in a fresh root";
}
