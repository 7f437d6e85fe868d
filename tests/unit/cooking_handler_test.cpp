// The manual cooking page's handler: which zones it takes in which state, the
// 3-second hold of the set temperature and time, the choice of a mode, the
// fan toggle, the back key by the page's origin, and the limits its editors
// open with, for each mode and unit.
#include "control/cycle_operations.h"
#include "control/cycle_state.h"
#include "control/maintenance_requests.h"
#include "data/working_recipe.h"
#include "frame/input_devices.h"
#include "frame/program_frame.h"
#include "handler_inputs_fixture.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screens/cooking_page.h"
#include "screens/home_page.h"
#include "screens/phase_popups.h"
#include "statemachine/cooking_handlers.h"
#include "statemachine/home_handlers.h"
#include "statemachine/password_entry.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"
#include "statemachine/value_editors.h"
#include "temp_root.h"
#include "ui_world.h"

#include <gtest/gtest.h>

namespace hi = handler_inputs;

namespace {

// Runs the real page handler without a display: a test prepares the globals, fakes a touch, calls
// the handler and then looks at the screen code and at the phase. Each test has its own temporary
// root. Many build a further UiWorld in their body to start again from a fresh state and then set
// the needed parameters anew.
class CookingHandler : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.use_in_process();
        // Drops any touch or key left over from an earlier test, which the first pass would
        // otherwise take as a press.
        hi::clear();
        // The limits of the default installation (Celsius).
        const std::pair<int, int> params[] = {{13, 100}, {14, 180}, {15, 160}, {16, 300}, {41, 250}, {42, 130},
                                              {49, 70},  {50, 99},  {51, 30},  {52, 20},  {74, 30},  {76, 1},
                                              {80, 30},  {81, 30},  {145, 5},  {195, 0},  {281, 0}};
        for (const auto &[n, v] : params)
            UiWorld::set_param(n, v);
        // Both times are equal, so no idle time has gone by since the last input when the test
        // starts.
        now_time = last_input_time = 100;
        // Comes last, because opening the page reads the parameters and the shown phase that the
        // lines above prepare.
        open_manual_page();
    }

    // Enters the page as if from the home page, which is what the back key goes by. The phase is
    // bound to the page's variables here, so call this again after changing the phase, the run
    // state or the parameters; otherwise the page may still show the earlier ones.
    static void open_manual_page()
    {
        screen_code = SCREEN_MANUAL_COOKING;
        cooking_origin_screen = SCREEN_HOME;
        cooking_origin_page = PAGE_HOME;
        bind_phase_to_screen(shown_phase);
        show_page(PAGE_COOKING, -1, 1);
    }

    // One pass of the cooking page (and the preamble's button choice before it).
    static void pass()
    {
        handle_manual_cooking();
        // A faked touch lasts for one pass. A test that keeps the finger down has to set the touch
        // again before each further pass.
        hi::clear();
    }

    // A short press of `zone`: the press, then its release.
    static void tap(std::uint16_t zone)
    {
        hi::touch(zone);
        pass();
        // Zones with a hold function do nothing at the press and wait for the release, which this
        // second pass supplies. Other zones have acted already. When the screen has changed, the
        // cooking handler must not run again, as the page is no longer its own.
        if (screen_code == SCREEN_MANUAL_COOKING && held_button_pending) {
            touch_zone = TOUCH_NO_FINGER;
            pass();
        }
    }

    // TearDown runs before the members are destroyed, so a save still being written can finish
    // before its directory goes.
    void TearDown() override { hi::wait_for_save_child(); }

    // Declared before the world and therefore built first and destroyed last; keep this order.
    TempRoot root;
    UiWorld world;
};

} // namespace

// Each row gives a starting state, a zone and the screen expected after a tap. A zone that is
// refused shows up as the cooking screen staying where it is. The run, mode and lock columns go to
// run_state, operating_mode and parameter 141.
TEST_F(CookingHandler, ZonesTakenByState)
{
    struct Case {
        const char *what;
        PhaseSlot phase;
        std::uint8_t run;
        std::uint8_t mode;
        std::int16_t lock;
        std::uint16_t zone;
        std::uint8_t screen; // the screen after the zone
    };
    // The arguments of make_phase used here are mode, chamber temperature, core target and
    // minutes, followed where needed by fan, humidity and, as the last one, extra mode flags. So
    // `core` cooks at 180 degrees to a core target of 60, without a time.
    const PhaseSlot conv = UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 20);
    const PhaseSlot core = UiWorld::make_phase(PHASE_CONVECTION, 180, 60, 0);
    const PhaseSlot steam = UiWorld::make_phase(PHASE_STEAM, 100, 0, 20);
    const PhaseSlot empty = UiWorld::make_phase(0, 30, 0, -1);
    const Case cases[] = {
        {"set temperature", conv, 0, 0, 0, 5, SCREEN_VALUE_EDITOR},
        {"its second zone", conv, 0, 0, 0, 15, SCREEN_VALUE_EDITOR},
        {"time", conv, 0, 0, 0, 6, SCREEN_TIME_EDITOR},
        {"core", conv, 0, 0, 0, 7, SCREEN_VALUE_EDITOR},
        {"humidity", conv, 0, 0, 0, 9, SCREEN_VALUE_EDITOR},
        {"humidity refused on steam", steam, 0, 0, 0, 9, SCREEN_MANUAL_COOKING},
        {"options", conv, 0, 0, 0, 11, SCREEN_COOKING_OPTIONS},
        {"delayed start", conv, 0, 0, 0, 12, SCREEN_DELAYED_START},
        {"delayed start refused while cooking", conv, 1, 0, 0, 12, SCREEN_MANUAL_COOKING},
        {"save", conv, 0, 0, 0, 13, SCREEN_KEYBOARD},
        {"save refused while cooking", conv, 1, 0, 0, 13, SCREEN_MANUAL_COOKING},
        {"phase selector", conv, 0, 0, 0, 1, SCREEN_PHASE_OPTIONS},
        {"an empty phase takes only the modes", empty, 0, 0, 0, 5, SCREEN_MANUAL_COOKING},
        {"an empty phase: the selector neither", empty, 0, 0, 0, 1, SCREEN_MANUAL_COOKING},
        {"running phase with a core target: no time", core, 1, 0, 0, 6, SCREEN_MANUAL_COOKING},
        {"running phase without a core target: no core", conv, 1, 0, 0, 7, SCREEN_MANUAL_COOKING},
        {"preheat wait: the options", conv, 1, MODE_FINISHING, 0, 11, SCREEN_COOKING_OPTIONS},
        {"preheat wait: no time", conv, 1, MODE_FINISHING, 0, 6, SCREEN_MANUAL_COOKING},
        {"core wait: the core editor with a target", core, 1, MODE_HOLDING, 0, 7, SCREEN_VALUE_EDITOR},
        {"panel lock: the password", conv, 0, 0, 1, 5, SCREEN_PASSWORD_PROMPT},
        {"panel lock: also the options", conv, 0, 0, 1, 11, SCREEN_PASSWORD_PROMPT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new world for each row, so that the screen, phase and run state reached by one row do
        // not reach the next. Parameters have to be set after it.
        UiWorld w;
        UiWorld::set_param(74, 30);
        UiWorld::set_param(141, c.lock);
        UiWorld::set_phase(1, c.phase);
        run_state = c.run;
        operating_mode = c.mode;
        open_manual_page();
        tap(c.zone);
        EXPECT_EQ(screen_code, c.screen);
    }
}

TEST_F(CookingHandler, RefusedZoneDropsAPendingInjectedZone)
{
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_STEAM, 100, 0, 20));
    open_manual_page();
    // Stands for an editor still waiting to open: button 5 is the set temperature, which would
    // open its editor in the next pass. The refused press has to cancel it, or the editor would
    // appear although the user touched something else.
    injected_button = 5;
    hi::touch(9); // humidity on steam
    pass();
    EXPECT_EQ(injected_button, BUTTON_NONE);
    EXPECT_EQ(screen_code, SCREEN_MANUAL_COOKING);
}

TEST_F(CookingHandler, HeldTimeOpensTheRunningPhasesAlarmReleasedTheTimeEditor)
{
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 30));
    run_state = RUN_COOKING;
    phase_minutes_left = 20;
    open_manual_page();
    // Held: the press waits, then three seconds later the cooking alarm.
    hi::touch(6);
    pass();
    EXPECT_EQ(screen_code, SCREEN_MANUAL_COOKING);
    // The zone is remembered as held and nothing has opened yet. The ASSERT ends the test here if
    // that fails, since the loop below makes sense only for a pending hold.
    ASSERT_EQ(held_button, 6);
    // The finger stays down for three repeats. The touch is set again in each round because pass()
    // clears it. The repeat delay is 10 in the first two rounds and 0 in the third, and after that
    // the hold is expected to count as complete.
    for (int tick = 0; tick < 3; ++tick) {
        touch_zone = 6;
        button_code = 6;
        touch_repeat_delay = static_cast<std::uint8_t>(tick == 2 ? 0 : 10);
        pass();
    }
    EXPECT_EQ(screen_code, SCREEN_TIME_EDITOR);
    EXPECT_TRUE(cycle_flag(CF_TIME_EDIT_ALARM));
    EXPECT_TRUE(cycle_flag(CF_TIME_EDIT_DIRECT));
    // One minute less than the 20 that are left, so the alarm falls before the end of the phase.
    EXPECT_EQ(edit_max, 19);

    // Released before: the time editor of the running phase.
    UiWorld w;
    UiWorld::set_param(74, 30);
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 30));
    run_state = RUN_COOKING;
    phase_minutes_left = 20;
    open_manual_page();
    hi::touch(6);
    pass();
    touch_zone = TOUCH_NO_FINGER;
    pass();
    EXPECT_EQ(screen_code, SCREEN_TIME_EDITOR);
    EXPECT_FALSE(cycle_flag(CF_TIME_EDIT_ALARM));
    // The editor starts from the 20 minutes left and not from the 30 that the phase was set to;
    // the full time is kept beside it in edit_phase_timer.
    EXPECT_EQ(edit_value, 20) << "the minutes left of the running phase";
    EXPECT_EQ(edit_minutes_left, 20);
    EXPECT_EQ(edit_phase_timer, 30);
}

// An empty phase takes the default temperature of the chosen mode: parameter 14 for convection
// (180), 15 for combi (160) and 13 for steam (100). A phase that already has a mode keeps its
// temperature when the new mode is convection, so 200 stays. Steam replaces the 200 by 100 and
// lowers a core target of 98 to 100 - 5 = 95, the 5 being parameter 145.
TEST_F(CookingHandler, ChoosingAModeOnAnEmptyPhase)
{
    struct Case {
        const char *what;
        std::uint16_t zone;
        PhaseSlot before;
        std::uint16_t mode;
        std::int16_t camera, core, humidity;
        bool vent_open;
    };
    const Case cases[] = {
        {"convection on the empty default", 2, UiWorld::make_phase(0, 30, 0, -1), PHASE_CONVECTION, 180, 0, 0, false},
        {"combi on the empty default", 4, UiWorld::make_phase(0, 30, 0, -1), PHASE_COMBI, 160, 0, 0, false},
        {"steam on an empty phase", 3, UiWorld::make_phase(0, 30, 0, -1), PHASE_STEAM, 100, 0, 0, false},
        {"steam drops humidity and the vent, lowers the core", 3,
         UiWorld::make_phase(PHASE_COMBI, 200, 98, 20, 6, 70, 0, PHASE_VENT_OPEN), PHASE_STEAM, 100, 95, 0, false},
        {"convection keeps a set temperature and drops humidity", 2,
         UiWorld::make_phase(PHASE_COMBI, 200, 0, 20, 6, 70), PHASE_CONVECTION, 200, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Also replaces what the set-up loaded, so the defaults and limits that these rows depend
        // on are written again below.
        UiWorld w;
        for (const auto &[n, v] : std::initializer_list<std::pair<int, int>>{
                 {13, 100}, {14, 180}, {15, 160}, {42, 130}, {51, 30}, {74, 30}, {145, 5}})
            UiWorld::set_param(n, v);
        UiWorld::set_phase(1, c.before);
        open_manual_page();
        tap(c.zone);
        const PhaseSlot &p = phase_table[1];
        EXPECT_EQ(p.MODO_COT & PHASE_MODE_MASK, c.mode);
        EXPECT_EQ(p.SET_CAMERA, c.camera);
        EXPECT_EQ(p.SET_SPILLONE, c.core);
        EXPECT_EQ(p.SET_UMIDITA, c.humidity);
        EXPECT_EQ((p.MODO_COT & PHASE_VENT_OPEN) != 0, c.vent_open);
        EXPECT_EQ(injected_button, 5) << "the set-temperature editor opens in the next pass";
        // The next pass: the injected zone opens the editor.
        button_code = injected_button;
        injected_button = BUTTON_NONE;
        button_injected = 1;
        pass();
        EXPECT_EQ(screen_code, SCREEN_VALUE_EDITOR);
    }
}

TEST_F(CookingHandler, ModesBlockedByAMaintenanceRequestLeaveThePhase)
{
    // The phase is still empty from the set-up. Steam is tried first, so that a mode of 0
    // afterwards shows that the refused choice wrote nothing; after the convection tap this could
    // no longer be seen.
    maint_requests = MAINT_ANY;
    tap(3);
    EXPECT_EQ(phase_table[1].MODO_COT, 0) << "steam blocked";
    tap(2);
    EXPECT_EQ(phase_table[1].MODO_COT & PHASE_MODE_MASK, PHASE_CONVECTION) << "convection still works";
}

// A fan at 6 goes down to the reduced speed, which is 3 with parameter 195 at 0 and 2 with it at
// 1. A fan at that speed or below goes back to 6, so 2 also returns to 6 when the limit is 3.
TEST_F(CookingHandler, FanToggleWritesThePhasesFanSpeed)
{
    struct Case {
        std::int16_t p195;
        std::int16_t before, after;
        bool reduced;
    };
    // Two-speed motor (P281 0): the reduced limit is 3 - P195.
    const Case cases[] = {{0, 6, 3, true}, {0, 3, 6, false}, {0, 2, 6, false}, {1, 6, 2, true}, {1, 2, 6, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "P195 " << c.p195 << ", fan " << c.before);
        UiWorld w;
        UiWorld::set_param(74, 30);
        UiWorld::set_param(195, c.p195);
        UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 20, c.before));
        open_manual_page();
        tap(10);
        EXPECT_EQ(phase_table[1].SET_VENTOLE, c.after);
        // The speed is held in the phase, in the page's variable and, as reduced or not, in a mode
        // flag. The three have to agree after each toggle.
        EXPECT_EQ(fan_value, c.after);
        EXPECT_EQ((phase_table[1].MODO_COT & PHASE_FAN_REDUCED) != 0, c.reduced);
        EXPECT_EQ(fan_change_ticks, 40);
        EXPECT_EQ(screen_code, SCREEN_MANUAL_COOKING);
    }
    // A variable-speed fan (P281 set): the fan editor.
    UiWorld w;
    UiWorld::set_param(74, 30);
    UiWorld::set_param(281, 1);
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 20, 4));
    open_manual_page();
    // Zone 18 is used here, not the toggle's zone 10. The editor opens with the 4 stored in the
    // phase.
    tap(18);
    EXPECT_EQ(screen_code, SCREEN_OPTION_EDITOR);
    EXPECT_EQ(edit_value, 4);
}

TEST_F(CookingHandler, VentTogglesOnlyOnConvectionWithoutHumidity)
{
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 20));
    open_manual_page();
    tap(8);
    EXPECT_TRUE(phase_table[1].MODO_COT & PHASE_VENT_OPEN);
    EXPECT_EQ(icon_vent, 1);
    // The second tap takes the same zone back, which shows that it is a toggle and not a one-way
    // switch.
    tap(8);
    EXPECT_FALSE(phase_table[1].MODO_COT & PHASE_VENT_OPEN);
    // The new slot starts with the vent flag clear, so a tap that wrongly toggled on combi would
    // set it.
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_COMBI, 180, 0, 20, 6, 50));
    tap(8);
    EXPECT_FALSE(phase_table[1].MODO_COT & PHASE_VENT_OPEN) << "not on combi";
}

TEST_F(CookingHandler, BackKeyByOrigin)
{
    // An empty phase 3 steps back to phase 2.
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 20));
    UiWorld::set_phase(2, UiWorld::make_phase(PHASE_COMBI, 160, 0, 20));
    recipe_phase_count = 2;
    // The shown phase lies one behind the last of the two that the recipe has, which is the state
    // while a new phase is being added and has no mode yet.
    shown_phase = 3;
    shown_phase_count = 3;
    reset_manual_page();
    hi::back();
    pass();
    EXPECT_EQ(shown_phase, 2);
    EXPECT_EQ(screen_code, SCREEN_MANUAL_COOKING);
    // With two phases: the running-phases overview.
    hi::back();
    pass();
    EXPECT_EQ(screen_code, SCREEN_RUNNING_PHASES);

    // One idle phase opened from the home page: home, the recipe emptied.
    UiWorld w;
    UiWorld::set_param(74, 30);
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 20));
    open_manual_page();
    hi::back();
    pass();
    EXPECT_EQ(screen_code, SCREEN_HOME);
    EXPECT_EQ(current_page, PAGE_HOME);
    // Leaving for the home page discards the phase, and the recipe gets the text of slot 17 as its
    // name.
    EXPECT_EQ(phase_table[1].MODO_COT, 0);
    EXPECT_EQ(narrow(working_recipe.recipe_name.data()), slot_text(17));

    // One phase while cooking: nothing.
    UiWorld w2;
    UiWorld::set_param(74, 30);
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 20));
    // The setting is the same as in the part before but for the running cycle. Here the key must
    // neither leave the page nor empty the phase, because the cycle is using it.
    run_state = RUN_COOKING;
    open_manual_page();
    hi::back();
    pass();
    EXPECT_EQ(screen_code, SCREEN_MANUAL_COOKING);
    EXPECT_EQ(phase_table[1].MODO_COT, PHASE_CONVECTION);
}

// The upper limit of the set temperature depends on the mode: parameter 16 for convection (300),
// 41 for combi (250), 42 for steam (130). A core target raises the lower limit to 70 + 5 = 75. In
// a delta-T recipe the value is a difference to the core, so steam ends at 130 - 60 = 70.
TEST_F(CookingHandler, EditorLimitsByModeAndUnit)
{
    struct Case {
        const char *what;
        std::int16_t celsius; // P76
        PhaseSlot phase;
        std::uint8_t delta_t;
        std::uint16_t zone;
        std::int16_t min, max, value;
        std::uint8_t unit_mark;
    };
    // For the core editor the upper limit is the chamber temperature less parameter 145, but at
    // most parameter 50: 80 gives 75, while 200 gives 195 and is cut to 99. A new target starts at
    // 70 when that fits; with a chamber at 60 the limit is 55, so the value starts at the minimum
    // of 20.
    const Case cases[] = {
        {"convection", 1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 20), 0, 5, 30, 300, 180, 0},
        {"combi", 1, UiWorld::make_phase(PHASE_COMBI, 160, 0, 20), 0, 5, 30, 250, 160, 0},
        {"steam", 1, UiWorld::make_phase(PHASE_STEAM, 100, 0, 20), 0, 5, 30, 130, 100, 0},
        {"with a core target: at least core + P145", 1, UiWorld::make_phase(PHASE_CONVECTION, 180, 70, 0), 0, 5,
         75, 300, 180, 0},
        {"Fahrenheit marks the unit", 0, UiWorld::make_phase(PHASE_CONVECTION, 356, 0, 20), 0, 5, 86, 572, 356, 12},
        {"a delta-T recipe: the difference 0..P50", 1,
         UiWorld::make_phase(PHASE_CONVECTION, 40, 60, 0, 6, 0, 0, PHASE_DELTA_T), 1, 5, 0, 99, 40, 0},
        {"a delta-T steam phase: up to P42 - core", 1,
         UiWorld::make_phase(PHASE_STEAM, 30, 60, 0, 6, 0, 0, PHASE_DELTA_T), 1, 5, 0, 70, 30, 0},
        {"core: P52 .. set - P145", 1, UiWorld::make_phase(PHASE_CONVECTION, 80, 60, 0), 0, 7, 20, 75, 60, 0},
        {"core: at most P50", 1, UiWorld::make_phase(PHASE_CONVECTION, 200, 60, 0), 0, 7, 20, 99, 60, 0},
        {"core: a new target is P49, inside the limits", 1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 20), 0, 7,
         20, 99, 70, 0},
        {"core: a low chamber gives no default, the value starts at the minimum", 1,
         UiWorld::make_phase(PHASE_CONVECTION, 60, 0, 20), 0, 7, 20, 55, 20, 0},
        {"humidity", 1, UiWorld::make_phase(PHASE_COMBI, 160, 0, 20, 6, 40), 0, 9, 0, 99, 40, 1},
        {"humidity: a combi phase without any gets 70", 1, UiWorld::make_phase(PHASE_COMBI, 160, 0, 20), 0, 9, 0, 99,
         70, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UiWorld w;
        const std::pair<int, int> celsius[] = {{13, 100}, {16, 300}, {41, 250}, {42, 130}, {49, 70}, {50, 99},
                                               {51, 30},  {52, 20},  {74, 30},  {80, 30},  {81, 30}, {145, 5}};
        // The same installation in Fahrenheit. Temperatures are converted with the offset, 300 C
        // to 572 F, but parameter 145 is a difference and is only scaled, 5 to 9. Parameter 74
        // stays the same in both lists.
        const std::pair<int, int> fahrenheit[] = {{13, 212}, {16, 572}, {41, 482}, {42, 266}, {49, 158}, {50, 210},
                                                  {51, 86},  {52, 68},  {74, 30},  {80, 86},  {81, 86},  {145, 9}};
        // A span made from an array carries the length in its type, so both branches fit together
        // only while the two lists have equally many entries. A parameter added to one list must
        // be added to the other, or this line no longer compiles.
        for (const auto &[n, v] : c.celsius ? std::span(celsius) : std::span(fahrenheit))
            UiWorld::set_param(n, v);
        UiWorld::set_param(76, c.celsius);
        UiWorld::set_phase(1, c.phase);
        // Set along with the delta-T flag in the phase itself; the rows that use the difference
        // give both.
        recipe_has_delta_t = c.delta_t;
        open_manual_page();
        tap(c.zone);
        // The edit variables say nothing about this zone if its editor did not open, so a failure
        // here ends the test, with the remaining rows not run.
        ASSERT_EQ(screen_code, SCREEN_VALUE_EDITOR);
        EXPECT_EQ(edit_min, c.min);
        EXPECT_EQ(edit_max, c.max);
        EXPECT_EQ(edit_value, c.value);
        EXPECT_EQ(msgbox_type, c.unit_mark);
    }
}

TEST_F(CookingHandler, SaveOpensTheKeyboardForANewName)
{
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 20));
    // Marks the save as one under a new name, which is why the text field holds just the
    // underscore and not the name of the current recipe.
    save_as_new = 1;
    open_manual_page();
    tap(13);
    ASSERT_EQ(screen_code, SCREEN_KEYBOARD);
    EXPECT_EQ(current_page, 394);
    EXPECT_EQ(narrow(keyboard_text), "_") << "a new name starts empty";
    EXPECT_EQ(keyboard_shift, 0);
    // The cooking screen is recorded as the one that the keyboard was opened from.
    EXPECT_EQ(previous_screen, SCREEN_MANUAL_COOKING);
    EXPECT_EQ(narrow(keyboard_prompt), slot_text(235));
}
