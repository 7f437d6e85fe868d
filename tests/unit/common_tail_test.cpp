// The common tail run alone: when the alarm page is due and where it returns,
// the near-end notice once per minute, the reminders, the end of the pass.
#include "control/alarm_detect.h"
#include "control/board_status.h"
#include "control/cycle_state.h"
#include "control/maintenance_requests.h"
#include "control/tick_service.h"
#include "data/machine_state.h"
#include "screens/clock_fields.h"
#include "control/phase_scan.h"
#include "control/boiler.h"
#include "data/working_recipe_copy.h"
#include "frame/input_devices.h"
#include "frame/program_frame.h"
#include "screen/display.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screens/alarm_texts.h"
#include "screens/cooking_page.h"
#include "screens/level_pages.h"
#include "screens/maintenance_banners.h"
#include "statemachine/common_tail.h"
#include "statemachine/screen_machine.h"
#include "temp_root.h"
#include "ui_world.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The counters, the clock and the boiler as a fresh start has them.
void reset_counters_and_clock()
{
    // These are globals shared by all tests of the program; a drain mark or wash count left by one
    // test would change which page the next one gets.
    machine_state.boiler_counters = {};
    machine_state.boiler_counters_row1 = {};
    machine_state.service_counters.fill(0);
    delayed_start = {};
    clock_now = {};
    core_probe_in_use = 0;
    boiler_state = 0;
    // Equal times mean that no time has passed since the last input.
    last_input_time = now_time = 0;
}

// Fixture for calling single steps of the tail directly. Each test sets the globals that a step
// reads, calls it once per simulated pass and looks at the screen code, page and flags it leaves.
class CommonTail : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.use_in_process();
        reset_counters_and_clock();
    }
    void TearDown() override
    {
        // Spins until reap_save_child returns something other than 0. The fixture's members are
        // destroyed only after TearDown, so the temporary root still exists while this waits.
        while (reap_save_child() == 0) {
        }
    }
    TempRoot root;
    UiWorld world;
};

constexpr std::uint64_t bit(int code) { return alarm_bit(code); }

} // namespace

TEST_F(CommonTail, AlarmPageIsDueWhenNewRepeatedOrAMinuteHasPassed)
{
    // word holds the alarms standing now, seen those known from the pass before, and shown the
    // number on the alarm page. Rows with page 701 start with the alarm page already up.
    struct Case {
        const char *what;
        std::uint64_t word, seen;
        std::uint16_t shown;
        std::uint8_t screen;
        std::int16_t page;
        bool repeat_event;
        bool shows; // the alarm page is (re)built in this pass
    };
    // Three things decide: whether an alarm is new, whether it outranks the shown one, and whether
    // the page is still up. Alarm 21 joining 25 brings the page back from the home page, but
    // leaves it alone when it is up. If 25 goes and 21 stays, the page is rebuilt, since the shown
    // number no longer stands. Alarms 39 and 40 alone never open it.
    const Case cases[] = {
        {"no alarm", 0, 0, NO_ALARM_SHOWN, 0, 789, false, false},
        {"only the drain retries", bit(39) | bit(40), 0, NO_ALARM_SHOWN, 0, 789, true, false},
        {"a new alarm", bit(4), 0, NO_ALARM_SHOWN, 0, 789, false, true},
        {"the shown severe alarm again", bit(4), bit(4), 4, 0, 789, true, false},
        {"a second severe alarm does not replace it", bit(4) | bit(5), bit(4), 4, 35, 701, false, false},
        {"a thermostat alarm does", bit(4) | bit(1), bit(4), 4, 35, 701, false, true},
        {"the connection alarm does", bit(0) | bit(4), bit(4), 4, 35, 701, false, true},
        {"a severe alarm replaces an attention", bit(25) | bit(7), bit(25), 25, 35, 701, false, true},
        {"the shown alarm has gone", bit(21), bit(21) | bit(25), 25, 35, 701, false, true},
        {"an attention alarm comes: back over the page", bit(25) | bit(21), bit(25), 25, 0, 789, false, true},
        {"it comes while the page is up: kept", bit(25) | bit(21), bit(25), 25, 35, 701, false, false},
        {"the minute's reminder brings it back", bit(25), bit(25), 25, 0, 789, true, true},
        {"no reminder for a severe alarm", bit(4), bit(4), 4, 0, 789, true, false},
        {"the retry shown with an attention alarm: not rebuilt", bit(40) | bit(20), bit(40) | bit(20), 40, 35, 701,
         false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        alarm_word = c.word;
        alarm_word_seen = c.seen;
        shown_alarm_number = c.shown;
        screen_code = c.screen;
        current_page = c.page;
        tick_flags[0] = c.repeat_event ? TICK_ALARM_REMINDER : 0;
        // Cleared so that a 115 afterwards comes from this call; that value marks the alarm page
        // as built.
        redraw_request = 0;
        tail_alarm_page();
        EXPECT_EQ(redraw_request == 115, c.shows);
        if (c.shows) {
            EXPECT_EQ(screen_code, SCREEN_ALARM);
            EXPECT_EQ(current_page, 701);
        }
        // With an alarm other than 39 and 40 standing, the whole word must be remembered, even if
        // the page was not rebuilt. For bits 40 and 20 the mask leaves bit 20, so both bits are
        // expected in alarm_word_seen.
        if (c.word != 0 && (c.word & ~(bit(39) | bit(40))) != 0) {
            EXPECT_EQ(alarm_word_seen, c.word);
        }
    }
}

TEST_F(CommonTail, AlarmPageReturnsToThePageItCame) 
{
    // The first group is the state when the alarm strikes; the want fields and rebuild are what
    // the tail must store for the way back.
    struct Case {
        const char *what;
        std::uint8_t screen, previous, list_return;
        std::int16_t page;
        std::uint8_t mode;
        std::uint32_t drain_mark;
        std::uint8_t want_screen;
        std::int16_t want_page;
        std::uint8_t rebuild;
    };
    // The 9s are fillers that no row expects as a result, so a return taken from the wrong source
    // shows up. Cooking and washing screens go back to their main page, not to the page that was
    // up: 746 and 768 become 711, and 741 becomes 740.
    const Case cases[] = {
        {"home", 0, 9, 9, 789, 0, 0, 0, 789, 0},
        {"a value editor: its return", SCREEN_VALUE_EDITOR, 6, 9, 771, 1, 0, 6, 705, 0},
        {"the yes/no dialog: the page beneath it", SCREEN_CONFIRM, 47, 9, 707, 0, 0, 47, 705, 1},
        {"a list notice: the list's return", SCREEN_NO_RECIPES, 9, 5, 785, 0, 0, 5, 784, 1},
        {"the probe choice over a phase list: back to the list", SCREEN_PROBE_CHOICE, 13, 9, 623, 0, 0, 13, 705, 0},
        {"the manual cooking page", SCREEN_MANUAL_COOKING, 9, 9, 746, 0, 0, 6, 711, 0},
        {"the level cooking page", SCREEN_LEVEL_COOKING, 9, 9, 768, 0, 0, 61, 711, 0},
        {"the recipe cooking page", SCREEN_RECIPE_COOKING, 9, 9, 711, 0, 0, 14, 711, 0},
        {"the counters: built again", SCREEN_COUNTERS, 9, 9, 708, 0, 0, 47, 708, 1},
        {"the boiler notice without a drain: built again", SCREEN_BOILER_STATE_NOTE, 9, 9, 746, 0, 0, 103, 746, 1},
        {"the boiler notice with a drain: shown again", SCREEN_BOILER_STATE_NOTE, 9, 9, 747, 0, 1, 103, 747, 0},
        {"washing: the washing page", 11, 9, 9, 741, 24, 0, 11, 740, 0},
        {"the output test: its page", SCREEN_OUTPUT_TEST, 9, 9, 703, 20, 0, 48, 703, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        alarm_word = bit(4);
        // With no alarm shown, alarm 4 opens the page in every row, and the return is worked out
        // afresh.
        shown_alarm_number = NO_ALARM_SHOWN;
        screen_code = c.screen;
        current_page = c.page;
        previous_screen = c.previous;
        // Differs from the list's 784 below, so the stored page tells which of the two returns was
        // used.
        previous_page = 705;
        list_return_screen = c.list_return;
        list_return_page = 784;
        operating_mode = c.mode;
        // Only this mark separates the two boiler notice rows: 0 asks for page 746 to be built
        // again, 1 shows 747 as it is.
        machine_state.boiler_counters_row1.ORE_BOILER = c.drain_mark;
        // Set in every row, so the check below sees both that the output test clears this bit and
        // that the other modes leave it alone.
        cycle_flags[1] = 0x08;
        tail_alarm_page();
        EXPECT_EQ(screen_code, SCREEN_ALARM);
        EXPECT_EQ(alarm_return_screen, c.want_screen);
        EXPECT_EQ(alarm_return_page, c.want_page);
        EXPECT_EQ(alarm_return_rebuild, c.rebuild);
        EXPECT_EQ(cycle_flags[1] & 0x08, c.mode == MODE_OUTPUT_TEST ? 0 : 0x08) << "the output test stops its item";
        // Once up, the page keeps its return.
        screen_code = SCREEN_ALARM;
        // Alarm 1 replaces the shown alarm 4, so the page is built a second time, now from the
        // alarm screen itself. Storing the return again here would make the alarm page lead back
        // to itself.
        alarm_word = bit(4) | bit(1);
        tail_alarm_page();
        EXPECT_EQ(alarm_return_screen, c.want_screen);
    }
}

TEST_F(CommonTail, NearEndNoticeOncePerMinuteFromFiveToOne)
{
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 30));
    struct Case {
        const char *what;
        std::uint8_t screen, mode;
        int notices;
    };
    // Only the plain cooking page gives notices, one for each minute from 5 down to 1; the
    // finishing and holding steps on the same screen give none.
    const Case cases[] = {
        {"the cooking page", SCREEN_MANUAL_COOKING, 0, 5},
        {"the finishing step", SCREEN_MANUAL_COOKING, MODE_FINISHING, 0},
        {"the holding step", SCREEN_MANUAL_COOKING, MODE_HOLDING, 0},
        {"the level cooking page", SCREEN_LEVEL_COOKING, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Reset for each case, so that a minute already announced in the case before does not
        // count as announced here.
        near_end_minutes = 0;
        run_state = RUN_COOKING;
        operating_mode = c.mode;
        int notices = 0;
        std::string last;
        for (int minutes = 7; minutes >= 0; --minutes) {
            // Three passes within the same minute: a notice repeated on every pass would give 15
            // instead of 5.
            for (int pass = 0; pass < 3; ++pass) {
                // A notice switches the screen to SCREEN_NEAR_END, so the cooking screen has to be
                // put back before the next pass.
                screen_code = c.screen;
                current_page = 711;
                total_minutes_left = static_cast<std::int16_t>(minutes);
                tail_live_refresh();
                if (screen_code == SCREEN_NEAR_END) {
                    ++notices;
                    // Overwritten by each notice; as the minutes fall, the text of the one-minute
                    // notice is what remains.
                    last = narrow(text_slots[2]);
                    // The notice must remember the screen it covers.
                    EXPECT_EQ(previous_screen, c.screen);
                }
            }
        }
        EXPECT_EQ(notices, c.notices);
        if (c.notices != 0) {
            EXPECT_EQ(last, "1 T408") << "one minute: the singular";
        }
    }
}

TEST_F(CommonTail, TheLevelPageShowsTheDoorLineAsTheDoorIs)
{
    UiWorld::set_param(235, 101);
    level_mode = 1;
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, -1));
    reset_level_names();
    show_levels_page(1);
    run_state = RUN_COOKING;
    // Copies the pixels of the box with the status lines, columns 545 to 785 and rows 170 to 235.
    // The text lines alone would not show whether an old line was really wiped from the screen.
    const auto lines_box = [] {
        std::vector<std::uint16_t> pixels;
        for (int y = 170; y < 236; ++y)
            for (int x = 545; x < 786; ++x)
                pixels.push_back(screen_back_buffer[y][x]);
        return pixels;
    };
    // Runs one refresh with the door in the given state and the input event raised, as when the
    // door has just moved.
    const auto door = [](bool closed) {
        board_inputs = closed ? INPUT_DOOR_CLOSED : 0;
        input1_event = 1;
        screen_code = SCREEN_LEVELS;
        tail_live_refresh();
    };
    // The reference picture is taken after a refresh with the door closed, so it comes about the
    // same way as the last picture it is compared with.
    door(true);
    const std::vector<std::uint16_t> closed = lines_box();
    door(false);
    EXPECT_EQ(narrow(cooking_lines[0]), slot_text(206));
    EXPECT_EQ(screen_code, SCREEN_LEVELS);
    const std::vector<std::uint16_t> open = lines_box();
    EXPECT_NE(open, closed) << "the door line is drawn";
    door(true);
    EXPECT_EQ(narrow(cooking_lines[0]), "");
    // The pixels must match exactly: a remnant of the door line or a damaged background would fail
    // here.
    EXPECT_EQ(lines_box(), closed) << "and taken away when the door closes";
}

TEST_F(CommonTail, TheCookingPagesBoxOffersThePreheatOnlyWhereThePageDoes)
{
    // The door closed after it was open: the status lines are set again.
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, -1));
    // Of these four combinations only the level cooking page with nothing running offers the
    // preheat; its two lines come from text slots 25 and 26.
    const struct {
        std::uint8_t screen;
        std::uint8_t run;
        std::uint8_t hint;
        std::string line1, line2;
    } cases[] = {
        {SCREEN_RECIPE_COOKING, RUN_COOKING, 0, "", ""},
        {SCREEN_RECIPE_COOKING, RUN_IDLE, 0, "", ""},
        {SCREEN_LEVEL_COOKING, RUN_COOKING, 0, "", ""},
        {SCREEN_LEVEL_COOKING, RUN_IDLE, 1, slot_text(25), slot_text(26)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.screen) + " run " + std::to_string(c.run));
        run_state = c.run;
        preheat_hold = 0;
        shown_phase = current_phase = 1;
        // Cleared first, so a hint of 1 after the refresh was set by this pass.
        start_hint = 0;
        board_inputs = INPUT_DOOR_CLOSED;
        input1_event = 1;
        screen_code = c.screen;
        tail_live_refresh();
        EXPECT_EQ(start_hint, c.hint);
        EXPECT_EQ(narrow(cooking_lines[0]), c.line1);
        EXPECT_EQ(narrow(cooking_lines[1]), c.line2);
    }
    run_state = RUN_IDLE;
}

TEST_F(CommonTail, RemindersOnTheHomePageAndWhenTheirCountdownRunsOut)
{
    // Washing due: the reminder comes on the home page while nothing runs.
    UiWorld::set_param(264, 5);
    // One above the limit of 5 in parameter 264, so washing is due.
    machine_state.service_counters[SERVICE_DIRTY_OVEN_INDEX] = 6;
    run_state = RUN_COOKING;
    screen_code = SCREEN_HOME;
    tail_reminders();
    EXPECT_EQ(screen_code, SCREEN_HOME) << "not while a cycle runs";
    run_state = RUN_IDLE;
    // Nothing but the run state has changed since the call before, so it alone held the reminder
    // back.
    tail_reminders();
    EXPECT_EQ(screen_code, SCREEN_WASH_REMINDER);

    // The maintenance reminder when its countdown has run out.
    UiWorld::set_param(264, 0);
    // The wash count is still 6; with parameter 264 at 0 it no longer brings its own reminder in
    // front of this one.
    maint_requests = MAINT_DESCALE_DATE_SOON;
    screen_code = SCREEN_HOME;
    // A countdown still running holds the reminder back even on the home page.
    reminder_countdown = 10;
    tail_reminders();
    EXPECT_EQ(screen_code, SCREEN_HOME);
    reminder_countdown = 0;
    tail_reminders();
    EXPECT_EQ(screen_code, SCREEN_REMINDER);
    // Showing the reminder starts the countdown again, so it does not return on the very next
    // pass.
    EXPECT_EQ(reminder_countdown, 300);
    // While cooking only a descaling by hours with P286 comes; the others wait.
    screen_code = SCREEN_HOME;
    run_state = RUN_COOKING;
    reminder_countdown = 0;
    tail_reminders();
    EXPECT_EQ(screen_code, SCREEN_HOME);
    // The countdown starts again although no page came: a reminder held back by cooking waits
    // another full interval.
    EXPECT_EQ(reminder_countdown, 300);
}

TEST_F(CommonTail, EndOfPassPresentsOnceAndClearsTheHeldButton)
{
    redraw_request = 7;
    clock_changed = 1;
    touch_zone = TOUCH_NO_FINGER;
    held_button = 5;
    held_button_pending = 1;
    // With no finger on the panel the held button goes back to 0xFFFF, the value for none, and its
    // pending mark is dropped together with the redraw request and the clock change.
    tail_present();
    EXPECT_EQ(redraw_request, 0);
    EXPECT_EQ(clock_changed, 0);
    EXPECT_EQ(held_button, 0xFFFF);
    EXPECT_EQ(held_button_pending, 0);
    // Held: kept through the whole 3 seconds of a long press (the delay
    // counts down from 30 to 0 while the finger stays).
    for (const std::uint8_t delay : {25, 19, 1}) {
        // The finger rests on zone 5, the zone of the held button. All of this is set again for
        // each delay, so every value is tested from the same state.
        touch_zone = 5;
        held_button = 5;
        held_button_pending = 1;
        touch_repeat_delay = delay;
        tail_present();
        // Printed as int because a std::uint8_t would appear as a character.
        EXPECT_EQ(held_button, 5) << "delay " << int(delay);
        EXPECT_EQ(held_button_pending, 1);
    }
}
