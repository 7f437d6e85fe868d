// The preheat pages and the save choice: when a page starts its preheat,
// what it says of the chamber, the mode zones, the return when the preheat is
// left or finished, and the save choice's rows for a user's and a maker's
// recipe. The preheat is started by the real start_cooking in a temporary
// root (its HACCP line is the real cooking log).
#include "control/alarm_detect.h"
#include "control/board_status.h"
#include "control/cycle_state.h"
#include "control/maintenance_requests.h"
#include "control/tray_timers.h"
#include "data/haccp_log.h"
#include "data/working_recipe.h"
#include "frame/program_frame.h"
#include "handler_inputs_fixture.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screens/cooking_page.h"
#include "screens/special_cycles.h"
#include "statemachine/dial_editors.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"
#include "temp_root.h"
#include "ui_world.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

// Tests the preheat pages and the save choice through global state: a test sets temperatures,
// modes and the current screen, opens a page or queues one input, runs the screen machine once,
// and reads the globals left behind. A touch or key is dropped after its pass, while an injected
// button survives to be handled by the next one. Finished preheats are also checked in the cooking
// log under the temporary root. Cases share the globals, so whatever an earlier case moved is set
// again before the next.
void pass()
{
    run_screen_machine();
    handler_inputs::clear();
}

// Counts lines holding the text anywhere, each line once. A log that doesn't exist yet reads as 0,
// the same as a log without a match.
int cooking_log_lines(const TempRoot &root, const char *state)
{
    std::ifstream in(root.host(HACCP_COOKING_CSV));
    std::string line;
    int n = 0;
    while (std::getline(in, line))
        n += line.find(state) != std::string::npos ? 1 : 0;
    return n;
}

class Preheat : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The root comes first, so that anything the test logs lands in the temporary tree.
        root.use_in_process();
        UiWorld::set_param(74, 600);
        UiWorld::set_param(217, 20);
        // Equal times mean no idle time has passed when the first pass runs.
        now_time = last_input_time = 100;
        // Step 0 is the one the manual page reads and the mode zones change; the recipe page's
        // preheat sits in step 8.
        auto_step_index = 0;
        auto_steps[0].type = PHASE_CONVECTION;
        auto_steps[0].value = 200;
        UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 30));
        // This screen and page are where a finished preheat has to return.
        screen_code = SCREEN_MANUAL_COOKING;
        current_page = 711;
    }
    TempRoot root;
    UiWorld world;
};

} // namespace

TEST_F(Preheat, ManualPageStartsOnlyAColdChamberWithoutAnAlarm)
{
    struct Case {
        const char *what;
        std::int16_t chamber;
        std::uint64_t alarms;
        bool starts;
        std::uint8_t icon;
        int line1; // 0 empty
        // The last two cases override these defaults; the others compare the chamber with a
        // convection set-point of 200.
        std::uint16_t mode = PHASE_CONVECTION;
        std::int16_t setpoint = 200;
    };
    // With a set-point of 200 the too-hot limit is 200 + 20 % = 240, so 239 still shows the normal
    // icon. The last two cases have set-point 0: any warm chamber would be far above it, yet the
    // page must neither start nor call it too hot.
    const Case cases[] = {
        {"10 below", 190, 0, true, PREHEAT_PAGE_NORMAL, 0},
        {"at the set-point", 200, 0, false, PREHEAT_PAGE_NORMAL, 0},
        {"just under 20 % above", 239, 0, false, PREHEAT_PAGE_NORMAL, 0},
        {"20 % above: too hot", 240, 0, false, PREHEAT_PAGE_TOO_HOT, 502},
        {"probe missing", PROBE_MISSING, 0, false, PREHEAT_PAGE_NORMAL, 331},
        {"an alarm that stops the oven", 150, std::uint64_t{1} << 1, false, PREHEAT_PAGE_NORMAL, 0},
        {"a step nobody stored: nothing to compare", 24, 0, false, PREHEAT_PAGE_NORMAL, 0, 0, 0},
        {"a mode without a set-point", 24, 0, false, PREHEAT_PAGE_NORMAL, 0, PHASE_CONVECTION, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The first case leaves a cycle running; without this reset the next case would see that
        // run as its own start.
        run_state = RUN_IDLE;
        alarm_word = c.alarms;
        chamber_temp = c.chamber;
        auto_steps[0].type = c.mode;
        auto_steps[0].value = c.setpoint;
        screen_code = SCREEN_MANUAL_COOKING;
        current_page = 711;
        show_special_cycle_a();
        EXPECT_EQ(screen_code, SCREEN_SPECIAL_CYCLE_A);
        EXPECT_EQ(edit_return_screen, SCREEN_MANUAL_COOKING);
        EXPECT_EQ(run_state != RUN_IDLE, c.starts);
        EXPECT_EQ(page_mode_icon, c.icon);
        EXPECT_EQ(narrow(cooking_lines[0]), c.line1 ? slot_text(c.line1) : "");
        // The missing-probe value must not be compared like a temperature: the page explains it on
        // both lines and hides the chamber value.
        if (c.chamber == PROBE_MISSING) {
            EXPECT_EQ(narrow(cooking_lines[1]), slot_text(3)) << "the chamber probe is missing, not too hot";
            EXPECT_EQ(chamber_value_hidden, 1);
        }
        // Holds whether or not the preheat started: opening the page alone never arms the next
        // START.
        EXPECT_EQ(preheat_save_locked, 1);
        EXPECT_EQ(preheat_hold, 0);
    }
}

TEST_F(Preheat, ModeZonesChangeTheStepAndOpenTheSetPoint)
{
    // 230 lies between the set-point 200 and the limit 240, so the page stays idle and its zones
    // can be tried.
    chamber_temp = 230; // warm: nothing starts
    show_special_cycle_a();
    handler_inputs::touch(1); // steam
    pass();
    EXPECT_EQ(auto_steps[0].type, PHASE_STEAM);
    // Steam leaves both bits of the mask clear, combi sets 0x08 alone.
    EXPECT_EQ(cycle_flags[2] & 0x0A, 0);
    EXPECT_EQ(icon_steam, 1);
    EXPECT_EQ(icon_convection, 0);
    EXPECT_EQ(injected_button, 3) << "the set-point editor follows";
    pass(); // the injected zone 3
    EXPECT_EQ(screen_code, SCREEN_VALUE_EDITOR);
    EXPECT_EQ(previous_screen, SCREEN_SPECIAL_CYCLE_A);
    EXPECT_EQ(previous_page, PAGE_SPECIAL_CYCLE_A);
    EXPECT_EQ(edit_value, auto_steps[0].value);

    show_special_cycle_a();
    handler_inputs::touch(2); // combi
    pass();
    EXPECT_EQ(auto_steps[0].type, PHASE_COMBI);
    EXPECT_EQ(cycle_flags[2] & 0x0A, 0x08);
    // Drops the set-point editor request that may be left from the combi zone; otherwise the next
    // pass could open the editor instead of testing the blocked boiler.
    handler_inputs::clear();
    injected_button = BUTTON_NONE;

    // A maintenance request that blocks the boiler: convection only.
    maint_requests = MAINT_ANY;
    UiWorld::set_param(308, 1);
    // The step is still combi here; opening the page and one pass bring it back to convection
    // without a touch.
    show_special_cycle_a();
    pass();
    EXPECT_EQ(auto_steps[0].type, PHASE_CONVECTION);
    handler_inputs::touch(1);
    pass();
    EXPECT_EQ(screen_code, SCREEN_MODE_BLOCKED_NOTE);
    EXPECT_EQ(auto_steps[0].type, PHASE_CONVECTION);

    // The store zone is always refused; cooling is asked by zone 5.
    maint_requests = 0;
    // Opening the page again leaves the note screen, so the next touches reach the preheat page's
    // zones.
    show_special_cycle_a();
    handler_inputs::touch(4);
    pass();
    EXPECT_EQ(screen_code, SCREEN_SPECIAL_CYCLE_A);
    handler_inputs::touch(5);
    pass();
    EXPECT_TRUE(cycle_flag(CF_COOLING_KEY_INJECTED));
}

TEST_F(Preheat, TheFinishedPreheatReturnsArmedAndLogsOnce)
{
    // 50 below the set-point, so opening the page starts the preheat at once.
    chamber_temp = 150;
    show_special_cycle_a();
    ASSERT_EQ(run_state, RUN_COOKING);
    ASSERT_TRUE(cycle_flag(CF_AUTO_PROGRAM));
    handler_inputs::back(); // the preheat runs: the back key does nothing
    pass();
    EXPECT_EQ(screen_code, SCREEN_SPECIAL_CYCLE_A);
    // pass() runs the screen machine alone, so the test sets the done bit itself.
    cycle_flags[4] |= 0x02; // the supervisor: the step is done
    pass();
    EXPECT_EQ(screen_code, SCREEN_MANUAL_COOKING);
    EXPECT_EQ(current_page, 711);
    EXPECT_EQ(preheat_hold, 1) << "the next START cooks without asking";
    EXPECT_TRUE(cycle_flag(CF_PREHEAT_PAGE));
    EXPECT_EQ(run_state, RUN_IDLE);
    EXPECT_EQ(cooking_log_lines(root, "PRE OK"), 1);

    // From the home page, left by the back key before anything ran.
    cycle_flags[4] = 0;
    // The done bit was cleared just above and 230 starts nothing, so here the back key is free to
    // leave the page.
    chamber_temp = 230;
    screen_code = SCREEN_HOME;
    current_page = 789;
    show_special_cycle_a();
    handler_inputs::back();
    pass();
    EXPECT_EQ(screen_code, SCREEN_HOME);
    // The first half left this at 1; leaving before a preheat has run must not keep the next START
    // armed.
    EXPECT_EQ(preheat_hold, 0);
    EXPECT_EQ(preheat_cycle, 0);
    EXPECT_EQ(cooking_log_lines(root, "PRE OK"), 1);
}

TEST_F(Preheat, RecipePageRunsTheMakersStepAndSaysNothingTooHotOfAMissingProbe)
{
    // Type 0 in step 8 means the recipe has no preheat, and the page must not open.
    auto_steps[8].type = 0;
    screen_code = SCREEN_PHASE_LIST_EDITED;
    show_special_cycle_b();
    EXPECT_EQ(screen_code, SCREEN_PHASE_LIST_EDITED) << "no preheat in the recipe: nothing happens";

    auto_steps[8].type = PHASE_COMBI;
    auto_steps[8].value = 160;
    chamber_temp = PROBE_MISSING;
    show_special_cycle_b();
    EXPECT_EQ(screen_code, SCREEN_SPECIAL_CYCLE_B);
    EXPECT_EQ(preheat_state, PREHEAT_STATE_NORMAL);
    EXPECT_EQ(set_temp_state, 1);
    EXPECT_EQ(narrow(cooking_lines[0]), slot_text(331));
    EXPECT_EQ(run_state, RUN_IDLE);

    // 60 below the step's 160, now with a working probe, so the same call starts the preheat.
    chamber_temp = 100;
    run_state = RUN_IDLE;
    screen_code = SCREEN_PHASE_LIST_EDITED;
    show_special_cycle_b();
    EXPECT_EQ(run_state, RUN_COOKING);
    cycle_flags[4] |= 0x02;
    pass();
    EXPECT_EQ(preheat_hold, 1);
    EXPECT_EQ(cooking_log_lines(root, "PRE OK"), 0) << "the recipe preheat page logs no preheat";
}

TEST_F(Preheat, SaveChoiceRowsForAUsersAndAMakersRecipe)
{
    struct Case {
        const char *what;
        std::uint8_t maker;
        int focus;
        std::uint8_t screen;
        std::uint8_t save_as_new;
    };
    // Rows 0, 1 and 2 are overwrite, save as new and rename. A maker's recipe allows row 1 alone;
    // a refused row leaves the screen where it was.
    const Case cases[] = {
        {"user: overwrite asks", 0, 0, SCREEN_CONFIRM, 0},
        {"user: save as new", 0, 1, SCREEN_KEYBOARD, 1},
        {"user: rename", 0, 2, SCREEN_KEYBOARD, 0},
        {"maker: overwrite refused", 1, 0, SCREEN_SAVE_CHOICE, 0},
        {"maker: save as new", 1, 1, SCREEN_KEYBOARD, 1},
        {"maker: rename refused", 1, 2, SCREEN_SAVE_CHOICE, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        recipe_from_builder = c.maker;
        previous_screen = SCREEN_MANUAL_COOKING;
        previous_page = 711;
        // The save-as-new case leaves 1 here, and the rename case after it expects 0.
        save_as_new = 0;
        screen_code = SCREEN_SAVE_CHOICE;
        focus_index = static_cast<std::int16_t>(c.focus);
        handler_inputs::confirm();
        pass();
        EXPECT_EQ(screen_code, c.screen);
        EXPECT_EQ(save_as_new, c.save_as_new);
        if (c.screen == SCREEN_CONFIRM) {
            EXPECT_EQ(previous_screen, SCREEN_MANUAL_COOKING) << "the dialog answers for the cooking page";
        }
        if (c.screen == SCREEN_KEYBOARD && c.focus == 2) {
            EXPECT_EQ(narrow(keyboard_prompt), slot_text(235));
        }
    }
    // The back key returns to the cooking page.
    recipe_from_builder = 0;
    // previous_screen still holds the cooking page set by the last case, whose rename was refused.
    screen_code = SCREEN_SAVE_CHOICE;
    handler_inputs::back();
    pass();
    EXPECT_EQ(screen_code, SCREEN_MANUAL_COOKING);
}
