// The home page handler, the date and time editor, the delayed-start
// editor's "nothing to program" path and the help legend, driven as a person
// drives them: a touch, the confirm key, the encoder, the back key.
#include "control/cycle_state.h"
#include "control/maintenance_requests.h"
#include "data/machine_state.h"
#include "data/nameplate.h"
#include "data/recipe_lists.h"
#include "data/working_recipe.h"
#include "frame/device_helpers.h"
#include "frame/program_frame.h"
#include "handler_inputs_fixture.h"
#include "platform/clock.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screens/clock_fields.h"
#include "screens/cooking_page.h"
#include "screens/home_page.h"
#include "statemachine/home_handlers.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"
#include "temp_root.h"
#include "ui_world.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace hi = handler_inputs;

namespace {

// Drives the handlers behind the home screen with simulated touches, keys and encoder steps, then
// checks the globals they leave: screen code, page, editor fields and cycle state. An input is set
// through the hi helpers, one handler pass consumes it, and hi::clear removes it so that the next
// pass does not see it again. SetUp opens the home page on a temporary root with a fixed time
// zone, and the tests go on from there or put a screen in place by hand. The state is global and
// outlives a pass, so the order of touches and passes within a test matters.
class HomeHandlers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The environment is settled before clock_reload runs, and tzset makes the C library take
        // up the changed TZ. With UTC0 local time equals UTC, which lets the set button test build
        // its expected time with timegm.
        unsetenv("PANEL_TIME_SCALE");
        setenv("TZ", "UTC0", 1);
        tzset();
        clock_reload();
        root.use_in_process();
        hi::clear();
        UiWorld::set_param(74, 30);
        // Equal times mean that no idle time has gone by when the first pass runs.
        now_time = last_input_time = 1000;
        screen_code = SCREEN_HOME;
        show_home_page(HOME_ICON_NONE);
    }
    void TearDown() override
    {
        // A save may still be running in a child process. TearDown runs before the members are
        // destroyed, so the child has ended before the temporary root goes away.
        hi::wait_for_save_child();
        unsetenv("TZ");
        tzset();
    }

    // One pass of the home page with the inputs set before it.
    void home_pass()
    {
        handle_home_screen();
        hi::clear();
    }

    // Members are built in this order and destroyed in reverse, so the root exists before the
    // world and outlasts it.
    TempRoot root;
    UiWorld world;
};

} // namespace

TEST_F(HomeHandlers, ZonesByPanelLockAndSetUp)
{
    // One touch and what it must lead to. A setup of 0 is the state before the set-up and 3 the
    // finished one; lock goes into P141.
    struct Case {
        const char *what;
        std::uint8_t setup;
        std::int16_t lock;
        std::uint16_t zone;
        std::uint8_t screen; // after the pass
        std::int16_t page;
    };
    // Zones 8 and 4 come back under three conditions, finished, before the set-up and locked, so a
    // different result can only come from the condition. Zone 6 is the exception to the lock: it
    // opens with P141 at 0 and at 1.
    const Case cases[] = {
        {"manual cooking", 3, 0, 8, SCREEN_MANUAL_COOKING, PAGE_COOKING},
        {"the clock", 3, 0, 4, SCREEN_CLOCK_SETTING, PAGE_CLOCK_EDITOR},
        {"the help legend", 3, 0, 6, SCREEN_HELP_LEGEND, PAGE_HELP_LEGEND},
        {"before the set-up only the machine data", 0, 0, 8, SCREEN_HOME, PAGE_HOME},
        {"before the set-up the clock neither", 0, 0, 4, SCREEN_HOME, PAGE_HOME},
        {"locked: manual cooking asks the password", 3, 1, 8, SCREEN_PASSWORD_PROMPT, 746},
        {"locked: the clock asks the password", 3, 1, 4, SCREEN_PASSWORD_PROMPT, 746},
        {"locked: machine data asks the password", 3, 1, 5, SCREEN_PASSWORD_PROMPT, 746},
        {"locked: the recipe book asks the password", 3, 1, 0, SCREEN_PASSWORD_PROMPT, 746},
        {"locked: the help legend stays open", 3, 1, 6, SCREEN_HELP_LEGEND, PAGE_HELP_LEGEND},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UiWorld w;
        // The set-up state and the lock are in place before the page is shown, because
        // show_home_page itself reads P141 for its icons.
        setup_state = c.setup;
        UiWorld::set_param(141, c.lock);
        screen_code = SCREEN_HOME;
        show_home_page(HOME_ICON_NONE);
        hi::touch(c.zone);
        home_pass();
        EXPECT_EQ(screen_code, c.screen);
        EXPECT_EQ(current_page, c.page);
    }
}

TEST_F(HomeHandlers, TheConfirmKeyNeverRunsARefusedZone)
{
    // Under the panel lock: a touch on manual cooking asks the password; back
    // on the home page the confirm key asks it again, it never opens the zone.
    UiWorld::set_param(141, 1);
    hi::touch(8);
    home_pass();
    ASSERT_EQ(screen_code, SCREEN_PASSWORD_PROMPT);
    // The screen is put back by hand instead of through the password page, so the confirm key
    // meets whatever zone the refused touch left behind.
    screen_code = SCREEN_HOME;
    show_home_page(HOME_ICON_NONE);
    hi::confirm();
    home_pass();
    EXPECT_EQ(screen_code, SCREEN_PASSWORD_PROMPT);
    // The screen code alone would not tell whether the refused zone had been remembered. A
    // home_zone of 8 here would let a later confirm open manual cooking once the lock is gone.
    EXPECT_NE(home_zone, 8);

    // Before the set-up: a refused touch, then the confirm key, opens nothing.
    UiWorld w;
    setup_state = 0;
    screen_code = SCREEN_HOME;
    show_home_page(HOME_ICON_NONE);
    hi::touch(8);
    // The refused touch leaves the home page showing, so the confirm key can follow at once
    // without showing the page again.
    home_pass();
    hi::confirm();
    home_pass();
    EXPECT_EQ(screen_code, SCREEN_HOME);
    EXPECT_EQ(current_page, PAGE_HOME);

    // Unlocked, the confirm key repeats the zone last touched.
    UiWorld w2;
    screen_code = SCREEN_HOME;
    hi::touch(8);
    home_pass();
    ASSERT_EQ(screen_code, SCREEN_MANUAL_COOKING);
    screen_code = SCREEN_HOME;
    show_home_page(HOME_ICON_NONE);
    hi::confirm();
    home_pass();
    EXPECT_EQ(screen_code, SCREEN_MANUAL_COOKING);
}

TEST_F(HomeHandlers, ManualCookingOpensAnEmptyPhaseFromTheHomePage)
{
    hi::touch(8);
    home_pass();
    EXPECT_EQ(screen_code, SCREEN_MANUAL_COOKING);
    EXPECT_EQ(cooking_origin_screen, SCREEN_HOME);
    EXPECT_EQ(cooking_origin_page, PAGE_HOME);
    EXPECT_EQ(save_as_new, 1);
    EXPECT_EQ(narrow(name_text), slot_text(17));
    EXPECT_EQ(cooking_page_variant, 0) << "the mode captions of an empty phase";
    // Opening the page starts nothing: the operating mode stays 0 until a cycle is really started.
    EXPECT_EQ(operating_mode, 0);
}

TEST_F(HomeHandlers, ClockEditorWrapsCutsTheDayAndBackDiscards)
{
    hi::touch(4);
    home_pass();
    ASSERT_EQ(screen_code, SCREEN_CLOCK_SETTING);
    EXPECT_EQ(narrow(text_slots[7]), slot_text(118));
    EXPECT_EQ(narrow(text_slots[10]), slot_text(433));
    // 29 February 2028 (a leap year) with the fields as the editor has them.
    clock_fields[CLOCK_FIELD_DAY] = 29;
    // The fields are written directly, since the editor works on these same globals. The date is
    // chosen so that a change of year alone makes the day invalid.
    clock_fields[CLOCK_FIELD_MONTH] = 2;
    clock_fields[CLOCK_FIELD_FULL_YEAR] = 2028;
    clock_fields[CLOCK_FIELD_HOUR] = 23;
    clock_fields[CLOCK_FIELD_MINUTE] = 59;
    // One pass of the editor. Clearing the input afterwards keeps one key press from counting
    // twice.
    const auto pass = [] {
        handle_clock_setting();
        hi::clear();
    };
    // The minute field: 59 + 1 wraps to 0, 0 - 1 back to 59.
    hi::touch(4);
    pass();
    // The confirm key works as a switch: the first press opens the touched field for the encoder,
    // the second closes it. Without the first, field_editing would not be 1 and the encoder step
    // would not change the minute.
    hi::confirm();
    pass();
    ASSERT_EQ(field_editing, 1);
    hi::encoder(1);
    pass();
    EXPECT_EQ(clock_fields[CLOCK_FIELD_MINUTE], 0);
    hi::encoder(-1);
    pass();
    EXPECT_EQ(clock_fields[CLOCK_FIELD_MINUTE], 59);
    // Closing a field is the moment when the day is checked against month and year. February 2028
    // has 29 days, so the day must come through unchanged.
    hi::confirm();
    pass();
    EXPECT_EQ(field_editing, 0);
    EXPECT_EQ(clock_fields[CLOCK_FIELD_DAY], 29) << "29 February stays in a leap year";
    // The year down to 2027: leaving the field cuts the day to 28.
    hi::touch(2);
    pass();
    hi::confirm();
    pass();
    // The limits belong to the field that was just opened, so they are read after the confirm and
    // before the encoder moves.
    EXPECT_EQ(edit_min, 2007);
    EXPECT_EQ(edit_max, 2099);
    hi::encoder(-1);
    pass();
    hi::confirm();
    pass();
    EXPECT_EQ(clock_fields[CLOCK_FIELD_FULL_YEAR], 2027);
    EXPECT_EQ(clock_fields[CLOCK_FIELD_DAY], 28) << "no 29 February in 2027";
    // The year's lower limit wraps to the upper one.
    clock_fields[CLOCK_FIELD_FULL_YEAR] = 2007;
    hi::touch(2);
    pass();
    hi::confirm();
    pass();
    // 2007 - 1 falls below the minimum and wraps to 2099. The field is left open, so the back key
    // that follows arrives in the middle of an edit.
    hi::encoder(-1);
    pass();
    EXPECT_EQ(clock_fields[CLOCK_FIELD_FULL_YEAR], 2099);
    // The back key leaves without setting: the real clock comes back.
    hi::back();
    pass();
    EXPECT_EQ(screen_code, SCREEN_HOME);
    EXPECT_EQ(current_page, PAGE_HOME);
    // The year that comes back depends on the day the test runs, so it is only compared with the
    // discarded 2099.
    EXPECT_NE(clock_fields[CLOCK_FIELD_FULL_YEAR], 2099);
    EXPECT_EQ(root.device("/dev/rtc")->offset_s, 0) << "the hardware clock is not written";
}

TEST_F(HomeHandlers, ClockEditorSetButtonWritesTheHardwareClock)
{
    hi::touch(4);
    home_pass();
    clock_fields[CLOCK_FIELD_DAY] = 1;
    clock_fields[CLOCK_FIELD_MONTH] = 6;
    clock_fields[CLOCK_FIELD_FULL_YEAR] = 2031;
    clock_fields[CLOCK_FIELD_HOUR] = 12;
    clock_fields[CLOCK_FIELD_MINUTE] = 30;
    // Zone 5 is the set button. It takes the five fields as they stand, without any of them having
    // been opened for editing.
    hi::touch(5);
    handle_clock_setting();
    hi::clear();
    EXPECT_EQ(screen_code, SCREEN_HOME);
    std::tm want{};
    // std::tm counts years from 1900 and months from 0, so 2031 becomes 131 and June becomes 5.
    want.tm_year = 2031 - 1900;
    want.tm_mon = 5;
    want.tm_mday = 1;
    want.tm_hour = 12;
    want.tm_min = 30;
    const std::time_t target = timegm(&want);
    // Both clocks run on between the set and the read, so a few seconds of difference are allowed.
    EXPECT_NEAR(static_cast<double>(rtc_read(0)), static_cast<double>(target), 5.0) << "the hardware clock";
    EXPECT_NEAR(static_cast<double>(clock_time()), static_cast<double>(target), 5.0) << "the system clock from it";
    EXPECT_EQ(clock_fields[CLOCK_FIELD_FULL_YEAR], 2031) << "the fields follow the clock just set";
    EXPECT_EQ(clock_fields[CLOCK_FIELD_MINUTE], 30);
}

TEST_F(HomeHandlers, DelayedStartAtTheCurrentMinuteProgramsNothing)
{
    // The fields are filled from the clock and then left alone, so the chosen start is the current
    // minute and there is no delay to program.
    refresh_clock_fields();
    screen_code = SCREEN_MANUAL_COOKING;
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 20));
    // The editor is opened directly here, so the place it returns to has to be filled in by hand.
    previous_screen = SCREEN_MANUAL_COOKING;
    previous_page = PAGE_COOKING;
    screen_code = SCREEN_DELAYED_START;
    show_page(PAGE_CLOCK_EDITOR, 3, 1);
    hi::touch(5);
    handle_delayed_start();
    hi::clear();
    EXPECT_EQ(screen_code, SCREEN_MANUAL_COOKING);
    EXPECT_EQ(operating_mode, 0);
    EXPECT_EQ(run_state, RUN_IDLE);
    EXPECT_EQ(delayed_start.hour, 0);
    EXPECT_EQ(delayed_start.minute, 0);
}

TEST_F(HomeHandlers, HelpLegendOpensTheLinesOfATouchedIcon)
{
    hi::touch(6);
    home_pass();
    ASSERT_EQ(screen_code, SCREEN_HELP_LEGEND);
    EXPECT_EQ(narrow(name_text), slot_text(119));
    EXPECT_EQ(narrow(second_name_text), slot_text(120));
    // One pass of the legend, with the input cleared so that a touch which opens the lines does
    // not close them in the next pass.
    const auto pass = [] {
        handle_help_legend();
        hi::clear();
    };
    hi::touch(8);
    pass();
    EXPECT_EQ(current_page, PAGE_HELP_LINES);
    EXPECT_EQ(recent_list_height, 300);
    // The offset is half the list's height upwards: -300 / 2 = -150.
    EXPECT_EQ(popup_offset_y, -150);
    EXPECT_EQ(list_row_count, 11);
    EXPECT_EQ(narrow(help_lines[2]), slot_text(403));
    // Any touch on the lines: the legend again; the legend's zones 4 and 6 do nothing.
    hi::touch(0);
    pass();
    EXPECT_EQ(current_page, PAGE_HELP_LEGEND);
    hi::touch(4);
    pass();
    EXPECT_EQ(current_page, PAGE_HELP_LEGEND);
    hi::back();
    pass();
    EXPECT_EQ(screen_code, SCREEN_HOME);
    EXPECT_EQ(current_page, PAGE_HOME);
}

TEST_F(HomeHandlers, AProgrammedStartKeepsTheRecipesSource)
{
    // The recipe's source as two globals, and the MORVEL the resume row must carry for it, kept as
    // text for the comparison.
    struct Case {
        const char *what;
        std::uint8_t builder, levels;
        const char *morvel;
    };
    // With neither mark set MORVEL is 0, the builder mark alone gives 1, and a level mode of 2
    // gives 3.
    const Case cases[] = {{"a manual recipe", 0, 0, "0"}, {"a maker's recipe", 1, 0, "1"}, {"a levels recipe", 0, 2, "3"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UiWorld w;
        UiWorld::set_param(74, 30);
        refresh_clock_fields();
        UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 20));
        recipe_from_builder = c.builder;
        level_mode = c.levels;
        previous_screen = SCREEN_MANUAL_COOKING;
        previous_page = PAGE_COOKING;
        screen_code = SCREEN_DELAYED_START;
        show_page(PAGE_CLOCK_EDITOR, 3, 1);
        // One year ahead keeps the start away from the current minute, which would program nothing
        // as in the test above.
        clock_fields[CLOCK_FIELD_FULL_YEAR] = static_cast<std::uint16_t>(clock_fields[CLOCK_FIELD_FULL_YEAR] + 1);
        (void)focus_set(5);
        // With the focus on 5 the confirm key does what a touch on zone 5 does, so this covers the
        // other way to the set button.
        hi::confirm();
        handle_delayed_start();
        hi::clear();
        EXPECT_EQ(operating_mode, MODE_DELAYED_START);
        // A start that is waiting counts as a paused run, not an idle one, and the resume row
        // already holds its mode.
        EXPECT_EQ(run_state, RUN_PAUSED);
        EXPECT_EQ(machine_state.resume_row.STATI, MODE_DELAYED_START);
        EXPECT_EQ(std::to_string(machine_state.resume_row.MORVEL), c.morvel);
        // The cancel leaves no cycle behind.
        screen_code = SCREEN_DELAYED_START;
        // The programmed start is still pending. Putting the editor and its return screen back by
        // hand lets the back key act as the cancel.
        previous_screen = SCREEN_MANUAL_COOKING;
        hi::back();
        handle_delayed_start();
        hi::clear();
        EXPECT_EQ(operating_mode, 0);
        EXPECT_EQ(run_state, RUN_IDLE);
    }
}
