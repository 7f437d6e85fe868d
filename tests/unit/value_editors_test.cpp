// The value, time and fan editors and the phase selector, opened as the
// cooking page opens them: the encoder moves the value within its limits,
// every close keeps the value shown, the cooking alarm holds long times, the
// selector browses only where it may and acts by the state that opened it.
#include "control/cycle_operations.h"
#include "control/cycle_state.h"
#include "control/tick_service.h"
#include "data/language_tables.h"
#include "data/working_recipe.h"
#include "frame/input_devices.h"
#include "frame/program_frame.h"
#include "handler_inputs_fixture.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screens/cooking_page.h"
#include "screens/phase_popups.h"
#include "statemachine/cooking_handlers.h"
#include "statemachine/cooking_options.h"
#include "statemachine/home_handlers.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"
#include "statemachine/value_editors.h"
#include "temp_root.h"
#include "ui_world.h"

#include <gtest/gtest.h>

namespace hi = handler_inputs;

namespace {

// Opens each test on the cooking page with one convection phase. Tests put an input in place and
// call pass(), which runs the handler of the current screen once, or tap(), which also lifts the
// finger. Results are read from the globals that the handlers and the page share.
class ValueEditors : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.use_in_process();
        hi::clear();
        // Pairs of parameter number and value, set here so that the expected numbers do not depend
        // on the installed parameters.
        const std::pair<int, int> params[] = {{13, 100}, {14, 180}, {16, 300}, {41, 250}, {42, 130}, {49, 70},
                                              {50, 99},  {51, 30},  {52, 20},  {74, 30},  {76, 1},   {145, 5},
                                              {147, 10}, {148, 270}};
        for (const auto &[n, v] : params)
            UiWorld::set_param(n, v);
        // Equal times mean that no idle time has passed. The time-out case moves now_time on by
        // itself.
        now_time = last_input_time = 100;
        UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 20));
        cooking_page();
    }

    // Tests call this again after changing a phase or shown_phase, because the screen variables
    // hold what was bound last and do not follow the table.
    static void cooking_page()
    {
        screen_code = SCREEN_MANUAL_COOKING;
        cooking_origin_screen = SCREEN_HOME;
        // Binding comes before show_page(), so the page is drawn with the values of the shown
        // phase.
        bind_phase_to_screen(shown_phase);
        show_page(PAGE_COOKING, -1, 1);
    }

    // A pass of the cooking page or of whichever editor is open.
    static void pass()
    {
        // The screen is looked up once per pass, so an editor opened by the cooking page gets its
        // first turn in the next pass. The options popup is not served here; a test that needs it
        // calls its handler directly.
        switch (screen_code) {
        case SCREEN_MANUAL_COOKING:
            handle_manual_cooking();
            break;
        case SCREEN_VALUE_EDITOR:
            handle_value_editor();
            break;
        case SCREEN_TIME_EDITOR:
            handle_phase_time_editor();
            break;
        case SCREEN_OPTION_EDITOR:
            handle_fan_editor();
            break;
        case SCREEN_PHASE_OPTIONS:
            handle_phase_selector();
            break;
        default:
            break;
        }
        // An input counts for one pass. Left in place, an encoder step or key would act again in
        // the next handler.
        hi::clear();
    }

    // Touches a zone and, when the page waits for the button to be let go, runs a second pass
    // without a finger, as the action may come on release.
    static void tap(std::uint16_t zone)
    {
        hi::touch(zone);
        pass();
        if (held_button_pending) {
            touch_zone = TOUCH_NO_FINGER;
            pass();
        }
    }

    // A handler may have started a child that saves. It has to end before the temporary root is
    // removed with the fixture's members.
    void TearDown() override { hi::wait_for_save_child(); }

    // Declared before world, so the root exists when world is built and is removed after it.
    TempRoot root;
    UiWorld world;
};

} // namespace

TEST_F(ValueEditors, ValueEditorMovesWithinItsLimits)
{
    struct Case {
        std::int16_t start, min, max, delta, want;
    };
    // Steps beyond an end stop there: 295 + 15 gives 300 and 35 - 15 gives 30. The last row starts
    // below the minimum, and turning up gives 13 and not a jump to 30.
    const Case cases[] = {
        {180, 30, 300, 15, 195}, {295, 30, 300, 15, 300}, {300, 30, 300, 3, 300},
        {35, 30, 300, -15, 30},  {30, 30, 300, -3, 30},   {10, 30, 300, 3, 13},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " + " << c.delta);
        // The editor's state is set by hand, without opening it from a page, so that start values
        // outside the limits can be tried too.
        screen_code = SCREEN_VALUE_EDITOR;
        edit_value = c.start;
        edit_min = c.min;
        edit_max = c.max;
        encoder_delta = c.delta;
        handle_value_editor();
        hi::clear();
        EXPECT_EQ(edit_value, c.want);
    }
}

// Four ways out of the editor must have the same effect on the value. They differ in
// injected_button alone: a touch outside the editor closes it and is handed on to the cooking
// page, so one tap does both.
TEST_F(ValueEditors, EveryCloseKeepsTheValueShown)
{
    struct Case {
        const char *what;
        std::uint16_t zone;
        void (*close)();
        std::uint16_t injected;
    };
    const Case cases[] = {
        {"confirm key", 5, [] { hi::confirm(); }, BUTTON_NONE},
        {"back key", 5, [] { hi::back(); }, BUTTON_NONE},
        {"a touch elsewhere reaches the cooking page", 5, [] { hi::touch(8); }, 8},
        {"the idle time-out", 5, [] { now_time = last_input_time + 30; }, BUTTON_NONE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The case before has stored 189, so the phase is set back to 180, and the clocks with it.
        UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 20));
        now_time = last_input_time = 100;
        cooking_page();
        tap(c.zone);
        ASSERT_EQ(screen_code, SCREEN_VALUE_EDITOR);
        // 180 + 9 gives the 189 expected below, within the limits of the editor.
        encoder_delta = 9;
        pass();
        c.close();
        pass();
        EXPECT_EQ(screen_code, SCREEN_MANUAL_COOKING);
        EXPECT_EQ(current_page, PAGE_COOKING);
        EXPECT_EQ(phase_table[1].SET_CAMERA, 189);
        EXPECT_EQ(set_temperature, 189);
        EXPECT_EQ(injected_button, c.injected);
    }
}

TEST_F(ValueEditors, CoreAndHumidityStores)
{
    // The phase has no core target yet. The editor opens at 70, so 5 steps give 75, and storing it
    // takes away the phase's 20 minutes.
    tap(7);
    ASSERT_EQ(screen_code, SCREEN_VALUE_EDITOR);
    encoder_delta = 5;
    pass();
    hi::confirm();
    pass();
    EXPECT_EQ(phase_table[1].SET_SPILLONE, 75);
    EXPECT_EQ(phase_table[1].SET_TIMER, 0) << "the phase ends by the core probe";
    EXPECT_EQ(time_state, 1);

    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_COMBI, 160, 0, 20, 6, 0, 3, PHASE_VENT_OPEN));
    cooking_page();
    tap(9);
    ASSERT_EQ(screen_code, SCREEN_VALUE_EDITOR);
    // The phase holds no humidity, so the editor offers 70 to start with. Confirming without a
    // turn must store it.
    EXPECT_EQ(edit_value, 70);
    hi::confirm();
    pass();
    EXPECT_EQ(phase_table[1].SET_UMIDITA, 70);
    // A set humidity and an open vent exclude each other, so storing the one clears both the flag
    // and the vent value of the other.
    EXPECT_FALSE(phase_table[1].MODO_COT & PHASE_VENT_OPEN);
    EXPECT_EQ(phase_table[1].PREAP_SFIATO, 0);
    EXPECT_EQ(icon_humidity, 1);
}

TEST_F(ValueEditors, DeltaTConfirmedAsZeroGivesBackTheAbsoluteSetPoint)
{
    // With PHASE_DELTA_T the 40 is a difference to the core and not a chamber temperature.
    // Dropping the flag without restoring the set point would leave a chamber at 40 degrees.
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 40, 60, 0, 6, 0, 0, PHASE_DELTA_T));
    // Keeps the absolute set point while the phase works with the difference; this is the 190 that
    // must come back.
    chamber_setpoint_memory = 190;
    recipe_has_delta_t = 1;
    // The editor is set up by hand as the options popup opens it. previous_screen names the popup
    // and edit_return_screen the cooking page, and the close has to choose the popup.
    previous_screen = SCREEN_COOKING_OPTIONS;
    previous_page = PAGE_COOKING_OPTIONS;
    edit_return_screen = SCREEN_MANUAL_COOKING;
    screen_code = SCREEN_VALUE_EDITOR;
    current_page = PAGE_VALUE_EDITOR;
    delta_t_edit = 1;
    editor_kind = EDITOR_CORE;
    edit_target = &core_setpoint_value;
    edit_min = 0;
    edit_max = 99;
    edit_value = 0;
    hi::confirm();
    pass();
    EXPECT_FALSE(phase_table[1].MODO_COT & PHASE_DELTA_T);
    EXPECT_EQ(phase_table[1].SET_CAMERA, 190);
    EXPECT_EQ(set_temperature, 190);
    EXPECT_EQ(recipe_has_delta_t, 0);
    EXPECT_EQ(screen_code, SCREEN_COOKING_OPTIONS) << "back to the options popup";
}

TEST_F(ValueEditors, PhaseTimeForms)
{
    struct Case {
        const char *what;
        std::int16_t timer;
        int phase;
        std::uint16_t finishes;
        int delta;
        std::int16_t want_timer;
        std::uint8_t format;
        std::uint8_t hours;
        std::int16_t minutes;
    };
    // 590 + 30 stops at 599. Going below 0 means no time limit, stored as -1, but just for a
    // recipe of one phase without a finishing option; in the two other cases 2 - 9 ends at 0.
    const Case cases[] = {
        {"under an hour", 20, 1, 0, 15, 35, 0, 0, 35},
        {"with hours", 50, 1, 0, 30, 80, 0, 1, 20},
        {"up to 599 minutes", 590, 1, 0, 30, 599, 0, 9, 59},
        {"below 0 on one phase: no time limit", 2, 1, 0, -9, -1, 1, 0, -1},
        {"below 0 with a finishing option: 0", 2, 1, 0x01, -9, 0, 0, 0, 0},
        {"below 1 on phase 2: 0", 2, 2, 0, -9, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // When phase 2 is under test, phase 1 needs a time of its own, as a phase without limit
        // could have no successor.
        UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, c.phase == 1 ? c.timer : 30));
        UiWorld::set_phase(2, c.phase == 2 ? UiWorld::make_phase(PHASE_CONVECTION, 180, 0, c.timer)
                                           : UiWorld::make_phase(0, 30, 0, 0));
        recipe_finishes = c.finishes;
        shown_phase = static_cast<std::uint8_t>(c.phase);
        cooking_page();
        tap(6);
        ASSERT_EQ(screen_code, SCREEN_TIME_EDITOR);
        encoder_delta = static_cast<std::int16_t>(c.delta);
        pass();
        // Checked before the confirm key: the editor writes the time into the phase while the
        // encoder turns.
        EXPECT_EQ(phase_table[static_cast<std::size_t>(c.phase)].SET_TIMER, c.want_timer);
        EXPECT_EQ(time_format, c.format);
        hi::confirm();
        pass();
        EXPECT_EQ(screen_code, SCREEN_MANUAL_COOKING);
        if (c.want_timer < 0) {
            EXPECT_EQ(time_state, 4);
        } else {
            EXPECT_EQ(time_hours, c.want_timer / 60);
            EXPECT_EQ(time_minutes, c.want_timer % 60);
            // The display form follows the length: below 60 minutes it is 3, from there to 599 it
            // is 0. A phase without limit has the form 4, checked above.
            EXPECT_EQ(time_state, c.want_timer >= 600 ? 7 : (c.want_timer < 60 ? 3 : 0));
        }
    }
}

TEST_F(ValueEditors, TimeEditorDisplayOfItsForms)
{
    struct Case {
        std::int16_t minutes;
        std::uint8_t format;
    };
    // The forms as the encoder reaches them: under ten hours, ten hours or
    // more, no time limit.
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 500));
    cooking_page();
    tap(6);
    ASSERT_EQ(screen_code, SCREEN_TIME_EDITOR);
    EXPECT_EQ(time_format, 0);
    encoder_delta = 99; // at most 599
    pass();
    EXPECT_EQ(time_format, 0);
    EXPECT_EQ(time_hours, 9);
    EXPECT_EQ(time_minutes, 59);
    // 599 - 600 is -1, just past zero, which is the step into no time limit.
    encoder_delta = -600; // below 0: no time limit
    pass();
    EXPECT_EQ(phase_table[1].SET_TIMER, -1);
    EXPECT_EQ(time_format, 1);
    EXPECT_EQ(time_state, 4);
    // Counts up from the stored -1, so 46 steps are needed to reach 45.
    encoder_delta = 46; // from "no limit" (-1) to 45
    pass();
    EXPECT_EQ(phase_table[1].SET_TIMER, 45);
    EXPECT_EQ(time_format, 0);
    hi::confirm();
    pass();

    // Ten hours or more: the minutes cooked, from the options popup's row 0
    // while the cycle runs without an alarm to set; read-only, back to the popup.
    run_state = RUN_COOKING;
    // 725 minutes are 12 hours and 5 minutes, which puts the display in its form for ten hours or
    // more.
    cycle_elapsed_minutes = 725;
    // A phase that ends by its core target of 60 and has no time, so there is nothing to edit and
    // the editor can just show the minutes cooked.
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 60, 0));
    cooking_page();
    tap(11);
    ASSERT_EQ(screen_code, SCREEN_COOKING_OPTIONS);
    hi::touch(0);
    // Called directly, since pass() has no branch for the options popup. For the same reason the
    // inputs are cleared by hand on the next line.
    handle_cooking_options();
    hi::clear();
    ASSERT_EQ(screen_code, SCREEN_TIME_EDITOR);
    EXPECT_EQ(time_format, 2);
    EXPECT_EQ(time_hours, 12);
    EXPECT_EQ(time_minutes, 5);
    encoder_delta = 30;
    pass();
    EXPECT_EQ(edit_value, 725) << "read-only";
    hi::confirm();
    pass();
    EXPECT_EQ(screen_code, SCREEN_COOKING_OPTIONS);

    // The same view opened by a cooking page goes back to that page.
    previous_screen = SCREEN_MANUAL_COOKING;
    // Same view, other origin: the screen and page remembered here decide where the close leads,
    // not the kind of time shown.
    previous_page = PAGE_COOKING;
    edit_return_screen = SCREEN_MANUAL_COOKING;
    set_cycle_flag(CF_TIME_EDIT_ALARM);
    screen_code = SCREEN_TIME_EDITOR;
    show_page(PAGE_PHASE_TIME_EDITOR, -1, 1);
    hi::confirm();
    pass();
    EXPECT_EQ(screen_code, SCREEN_MANUAL_COOKING);
    EXPECT_EQ(current_page, PAGE_COOKING);
}

TEST_F(ValueEditors, CookingAlarmHoldsLongTimes)
{
    struct Case {
        const char *what;
        std::int16_t minutes;
        void (*close)();
        std::int32_t seconds;
        bool armed;
    };
    // 546 * 60 is 32760 and still fits a signed 16-bit number, while 547 * 60 is 32820 and does
    // not. The rows on both sides of this limit show that the seconds are kept in a wider type.
    const Case cases[] = {
        {"546 minutes", 546, [] { hi::confirm(); }, 546 * 60, true},
        {"547 minutes (beyond 16 bits in seconds)", 547, [] { hi::confirm(); }, 547 * 60, true},
        {"599 minutes", 599, [] { hi::confirm(); }, 599 * 60, true},
        {"0 clears the alarm", 0, [] { hi::confirm(); }, 0, false},
        {"the back key cancels", 300, [] { hi::back(); }, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, -1));
        run_state = RUN_COOKING;
        phase_minutes_left = 0;
        reminder_seconds = 0;
        clear_cycle_flag(CF_REMINDER_ARMED);
        cooking_page();
        // In a running cycle this opens the alarm and not the time of the phase.
        show_time_editor();
        ASSERT_EQ(edit_max, COOKING_ALARM_MAX_MINUTES);
        EXPECT_EQ(edit_value, 1) << "a phase without time limit opens at 1 minute";
        // The editor opens at 1, so one step less than the wanted minutes is turned; for 0 minutes
        // that is a single step down.
        encoder_delta = static_cast<std::int16_t>(c.minutes - 1);
        pass();
        ASSERT_EQ(edit_value, c.minutes);
        c.close();
        pass();
        EXPECT_EQ(reminder_seconds, c.seconds);
        EXPECT_EQ(cycle_flag(CF_REMINDER_ARMED), c.armed);
        EXPECT_EQ(screen_code, SCREEN_MANUAL_COOKING);
        // A flag left set would make the next time editor act on the alarm again instead of the
        // phase's time.
        EXPECT_FALSE(cycle_flag(CF_TIME_EDIT_ALARM));
    }
}

TEST_F(ValueEditors, CookingAlarmConfirmedUnchangedKeepsRunning)
{
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 30));
    run_state = RUN_COOKING;
    phase_minutes_left = 10;
    // One second more than a minute: the editor shows full minutes rounded up, so storing the 2 it
    // shows would stretch the alarm from 61 to 120 seconds.
    reminder_seconds = 61;
    set_cycle_flag(CF_REMINDER_ARMED);
    cooking_page();
    show_time_editor();
    EXPECT_EQ(edit_value, 2) << "61 seconds left open at 2 minutes";
    hi::confirm();
    pass();
    EXPECT_EQ(reminder_seconds, 61) << "not restarted";
}

TEST_F(ValueEditors, FanEditorWrapsThroughTheFanOption)
{
    UiWorld::set_param(281, 1);
    // Starts at the upper end, fan 6 with the option on, where one step up has to leave the
    // option.
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 20, 6, 0, 0, PHASE_FAN_OPTION));
    cooking_page();
    tap(10);
    ASSERT_EQ(screen_code, SCREEN_OPTION_EDITOR);
    // The icon is 2 with the fan option and 1 without it, so the checks below follow the option
    // through it.
    EXPECT_EQ(icon_fan_full, 2);
    hi::encoder(1); // past 6 with the option: the option goes, back to 1
    pass();
    EXPECT_EQ(edit_value, 1);
    EXPECT_EQ(icon_fan_full, 1);
    hi::encoder(-1); // below 1 without the option: the option comes, at 3
    pass();
    EXPECT_EQ(edit_value, 3);
    EXPECT_EQ(icon_fan_full, 2);
    hi::confirm();
    pass();
    EXPECT_EQ(phase_table[1].SET_VENTOLE, 3);
    EXPECT_TRUE(phase_table[1].MODO_COT & PHASE_FAN_OPTION);
    // Storing a new fan value starts this tick counter.
    EXPECT_EQ(fan_change_ticks, 40);
    EXPECT_EQ(screen_code, SCREEN_MANUAL_COOKING);

    // The back key leaves without storing; on the running phase the ends only stop.
    run_state = RUN_COOKING;
    // The stored value is 3, so the steps down give 2, then 1, and the third must stay at 1 and
    // not wrap into the fan option as it did on the idle phase.
    cooking_page();
    tap(10);
    hi::encoder(-1);
    pass();
    hi::encoder(-1);
    pass();
    hi::encoder(-1);
    pass();
    EXPECT_EQ(edit_value, 1) << "the running phase stops at 1";
    hi::back();
    pass();
    // The 1 shown at the end is dropped, and the 3 stored earlier stays.
    EXPECT_EQ(phase_table[1].SET_VENTOLE, 3);
}

TEST_F(ValueEditors, PhaseSelectorBrowsesWhereItMayAndActsByState)
{
    // Two idle phases: the selector opens on phase 2 (the last) with its
    // action, delete the last phase; the texts of both actions are the same
    // here, so only the state can tell them apart.
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 20));
    UiWorld::set_phase(2, UiWorld::make_phase(PHASE_COMBI, 160, 0, 30));
    // With equal texts, code that chose the action by its label would take the wrong one.
    string_table[207] = string_table[208];
    recipe_phase_count = 2;
    shown_phase = 2;
    shown_phase_count = 2;
    cooking_page();
    tap(1);
    ASSERT_EQ(screen_code, SCREEN_PHASE_OPTIONS);
    EXPECT_EQ(current_page, PAGE_PHASE_SELECTOR_ACTION);
    EXPECT_EQ(phase_action_kind, PhaseAction::delete_last_phase);
    // The guard ignores nothing of the encoder but delays the rebinding.
    hi::encoder(1);
    pass();
    // Phase 3 is the empty place behind the last phase, which the selector may show although the
    // recipe has two.
    EXPECT_EQ(shown_phase, 3);
    EXPECT_EQ(options_input_guard, 5);
    EXPECT_EQ(phase_browse_bound, 0) << "not bound while the guard runs";
    // Ends the waiting time by hand, so that the next pass binds the phase on display.
    options_input_guard = 0;
    pass();
    EXPECT_EQ(phase_browse_bound, 3);
    // An empty phase has no action to offer, so the page without the action button is expected.
    EXPECT_EQ(current_page, PAGE_PHASE_SELECTOR);
    // Back to phase 2 and its action.
    hi::encoder(-1);
    pass();
    options_input_guard = 0;
    pass();
    ASSERT_EQ(current_page, PAGE_PHASE_SELECTOR_ACTION);
    // The action button. What it does is decided by phase_action_kind, which was set when phase 2
    // was bound.
    hi::touch(51);
    pass();
    EXPECT_EQ(phase_table[2].MODO_COT, 0) << "the last phase deleted";
    EXPECT_EQ(phase_table[1].MODO_COT, PHASE_CONVECTION);
    // The deleted phase cannot stay on display, so the view moves back to the last one left.
    EXPECT_EQ(shown_phase, 1);
    EXPECT_EQ(screen_code, SCREEN_MANUAL_COOKING);
}

TEST_F(ValueEditors, PhaseSelectorLimits)
{
    // Phase 1 without time limit: only phase 1.
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, -1));
    cooking_page();
    tap(1);
    hi::encoder(1);
    pass();
    EXPECT_EQ(shown_phase, 1);
    // A running cycle never shows a phase before the running one; never past 15.
    for (int n = 1; n <= 15; ++n)
        UiWorld::set_phase(n, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 10));
    // A full recipe, so the upper end reached below is the limit of 15 and not the end of a
    // shorter recipe.
    recipe_phase_count = 15;
    run_state = RUN_COOKING;
    current_phase = 3;
    shown_phase = 3;
    cooking_page();
    tap(1);
    // On the phase that is running, the action offered is to end it, not to delete it.
    EXPECT_EQ(phase_action_kind, PhaseAction::end_running_phase);
    hi::encoder(-1);
    pass();
    EXPECT_EQ(shown_phase, 3);
    // Twelve steps lead from phase 3 to 15, so the other eight press against the limit. The guard
    // is not reset between them: it delays the binding, not the browsing.
    for (int i = 0; i < 20; ++i) {
        hi::encoder(1);
        pass();
    }
    EXPECT_EQ(shown_phase, 15);
}
