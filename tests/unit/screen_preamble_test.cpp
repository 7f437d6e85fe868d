// The preamble of run_screen_machine: keys that work on every page, the
// alarm-word housekeeping and the button of the pass.
#include "control/alarm_detect.h"
#include "control/board_keys.h"
#include "control/board_status.h"
#include "control/boiler.h"
#include "control/control_pass.h"
#include "control/control_timers.h"
#include "control/cycle_state.h"
#include "control/heating.h"
#include "control/maintenance_requests.h"
#include "control/tick_service.h"
#include "control/tray_timers.h"
#include "data/nameplate.h"
#include "frame/input_devices.h"
#include "frame/program_frame.h"
#include "screen/page_engine.h"
#include "screens/cooking_page.h"
#include "screens/home_page.h"
#include "statemachine/password_entry.h"
#include "statemachine/screen_dispatch.h"
#include "statemachine/screen_machine.h"
#include "ui_world.h"

#include <gtest/gtest.h>

namespace {

// The value is 0x22. OnlyANewPressCounts gives the same key 0x02 alone and nothing happens, so
// 0x20 is the bit that makes a press count.
constexpr std::uint8_t kPress = 0x20 | 0x02;

// Fills the code and flags of a new press and leaves board_key_repeat_code and
// board_key_repeat_flags alone. The held home key is read from that second pair, so the home key
// tests write it themselves.
void press_board_key(std::uint8_t code)
{
    board_key_code = code;
    board_key_flags = kPress;
}

// The one is 64 bits wide because alarm numbers go past 31: bit(41) on a plain int would be
// undefined. The code must stay within 0 to 63.
std::uint64_t bit(int code) { return std::uint64_t{1} << code; }

} // namespace

// Each row runs one pass with a fresh settings key press. Where the key is refused, the screen,
// the mode and the alarm reset request must be as before; where it is accepted, the whole state of
// the password entry is checked.
TEST(SettingsKey, OpensThePasswordEntryUnlessThePageOrTheModeForbidsIt)
{
    // alarms is the complete alarm word, built with bit(), and alarm_return goes into
    // alarm_return_screen. opens is the expected outcome and selects which group of checks runs.
    struct Case {
        const char *what;
        std::uint8_t screen;
        std::uint8_t mode;
        std::uint64_t alarms;
        std::uint8_t alarm_return;
        bool opens;
    };
    // The rows with a program differ by mode and alarm together. Mode 23 stays closed without an
    // alarm, opens with alarm 5 and stays closed with alarm 25. Mode 26 stays closed even with
    // alarm 5, and mode 30 even with alarm 41, which opens the entry in mode 22.
    const Case cases[] = {
        {"manual cooking page", SCREEN_MANUAL_COOKING, 0, 0, 0, true},
        {"home page during an armed delayed start", SCREEN_HOME, 17, 0, 0, true},
        {"settings menu itself", SCREEN_SETTINGS, 0, 0, 0, false},
        {"user parameters", SCREEN_USER_PARAMETERS, 0, 0, 0, false},
        {"service procedure page", SCREEN_PROCEDURE, 0, 0, 0, false},
        {"a job's wait page: the job ends first", SCREEN_JOB_WAIT, 0, 0, 0, false},
        {"output test page", SCREEN_OUTPUT_TEST, 20, bit(3), 0, false},
        {"washing without alarm", SCREEN_WASHING, 23, 0, 0, false},
        {"washing with a stopping alarm", SCREEN_WASHING, 23, bit(5), 11, true},
        {"washing with the boiler over-temperature alarm", SCREEN_ALARM, 22, bit(41), 11, true},
        {"washing with an alarm outside 0-19 and 41", SCREEN_ALARM, 23, bit(25), 11, false},
        {"output test with an alarm, on the alarm page", SCREEN_ALARM, 20, bit(3), 48, true},
        {"boiler descaling with a stopping alarm", SCREEN_ALARM, 26, bit(5), 11, false},
        {"descaling with the pump, alarm page back to 11", SCREEN_ALARM, 27, bit(1), 11, false},
        {"drain clean on the washing page", SCREEN_WASHING, 30, bit(41), 11, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UiWorld world;
        screen_code = c.screen;
        operating_mode = c.mode;
        alarm_word = c.alarms;
        alarm_return_screen = c.alarm_return;
        press_board_key(settings_key);
        run_screen_preamble();
        if (!c.opens) {
            EXPECT_EQ(screen_code, c.screen);
            EXPECT_EQ(operating_mode, c.mode) << "a program keeps running";
            EXPECT_EQ(alarm_reset_request, 0);
            continue;
        }
        // From here on the key was accepted. The same end state is expected from every opening
        // row, whichever page and mode it started from.
        EXPECT_EQ(screen_code, SCREEN_KEYBOARD);
        EXPECT_EQ(current_page, PAGE_KEYBOARD);
        EXPECT_EQ(previous_screen, SCREEN_SETTINGS) << "a correct password leads to the settings menu";
        EXPECT_EQ(previous_page, 729);
        // The reset is requested even when no alarm stands: the first two rows have an empty alarm
        // word and still expect 1.
        EXPECT_EQ(alarm_reset_request, 1);
        // Opening the entry ends the mode the row started in, so the rows with 17, 20, 22 and 23
        // all finish at 0.
        EXPECT_EQ(operating_mode, 0);
        EXPECT_EQ(operating_substate, 0);
        EXPECT_EQ(keyboard_password_mode, 1);
        EXPECT_EQ(narrow(keyboard_text), "_");
        EXPECT_EQ(narrow(title_text), "_");
        // The prompt is compared with text slot 237 and not with a literal, so a reworded text
        // does not break the test.
        EXPECT_EQ(narrow(keyboard_prompt), slot_text(237));
        EXPECT_EQ(keyboard_shift, 0);
        EXPECT_EQ(selected_item, 0);
        EXPECT_NE(redraw_request, 0);
        // Comparing with the full mask demands both bits; a check for non-zero would pass with
        // just one of them.
        EXPECT_EQ(touch_flags & 0x41, 0x41) << "touch consumed, keyboard page marked";
    }
}

TEST(SettingsKey, OnlyANewPressCounts)
{
    UiWorld world;
    screen_code = SCREEN_MANUAL_COOKING;
    board_key_code = settings_key;
    board_key_flags = 0x02; // no event in this pass
    run_screen_preamble();
    EXPECT_EQ(screen_code, SCREEN_MANUAL_COOKING);
}

// A row that goes home needs three things at once: a page that allows it, setup state 3 and no
// running cycle. The last four rows keep the manual cooking page or vary one condition on it to
// show each refusal.
TEST(HomeKey, HeldKeyGoesHomeOnlyWhereAllowed)
{
    // repeat_flags is the state of the held key. Both 0x30 and 0x20 lead home, so the 0x10 bit is
    // not required; 0x08 does not.
    struct Case {
        std::uint8_t screen;
        std::uint8_t setup;
        std::uint8_t run;
        std::uint8_t repeat_flags;
        bool goes_home;
    };
    const Case cases[] = {
        {SCREEN_MANUAL_COOKING, 3, 0, 0x30, true},
        {SCREEN_RECIPE_MENU, 3, 0, 0x20, true},
        {SCREEN_HOME, 3, 0, 0x30, false},
        {SCREEN_WASHING, 3, 0, 0x30, false},
        {SCREEN_ALARM, 3, 0, 0x30, false},
        {SCREEN_CONFIGURATION, 3, 0, 0x30, false},
        {SCREEN_BURNER_TEST, 3, 0, 0x30, false},
        {SCREEN_OUTPUT_TEST, 3, 0, 0x30, false},
        {SCREEN_RELAY_BOARD, 3, 0, 0x30, false},
        {SCREEN_JOB_WAIT, 3, 0, 0x30, false},
        {SCREEN_INVERTER_DOWNLOAD, 3, 0, 0x30, false},
        {SCREEN_MANUAL_COOKING, 1, 0, 0x30, false},
        {SCREEN_MANUAL_COOKING, 3, 1, 0x30, false},
        {SCREEN_MANUAL_COOKING, 3, 0, 0x08, false}, // a short press is the back key
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "screen " << int(c.screen) << " setup " << int(c.setup) << " run "
                                        << int(c.run) << " flags " << int(c.repeat_flags));
        UiWorld world;
        screen_code = c.screen;
        setup_state = c.setup;
        run_state = c.run;
        board_key_repeat_code = BOARD_KEY_HOME;
        board_key_repeat_flags = c.repeat_flags;
        // Phase 2 is planted as a witness. Going home replaces the working recipe with an empty
        // one and its MODO_COT drops to 0; a refused key must leave the convection phase standing.
        UiWorld::set_phase(2, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 20));
        run_screen_preamble();
        if (c.goes_home) {
            EXPECT_EQ(screen_code, SCREEN_HOME);
            EXPECT_EQ(current_page, PAGE_HOME);
            EXPECT_NE(redraw_request, 0);
            EXPECT_EQ(narrow(working_recipe.recipe_name.data()), slot_text(17)) << "an empty manual recipe";
            EXPECT_EQ(phase_table[2].MODO_COT, 0);
        } else {
            EXPECT_EQ(screen_code, c.screen);
            // The page is still -1, so the refused key has not shown a page, not even the current
            // one again.
            EXPECT_EQ(current_page, -1);
            EXPECT_EQ(phase_table[2].MODO_COT, PHASE_CONVECTION) << "the working recipe is kept";
        }
    }
}

// Three passes follow the consumed mark: the settings key sets it, the home key leaves the
// keyboard, and a new touch must then be accepted. If the mark outlived the keyboard, the home
// page would take no touches.
TEST(HomeKey, TouchesAreTakenAgainAfterThePasswordKeyboard)
{
    UiWorld world;
    setup_state = 3;
    screen_code = SCREEN_HOME;
    touch_zone = TOUCH_NO_FINGER;
    // The settings key opens the keyboard and marks the touch consumed.
    press_board_key(settings_key);
    run_screen_preamble();
    ASSERT_EQ(screen_code, SCREEN_KEYBOARD);
    EXPECT_NE(touch_flags & INPUT_CONSUMED, 0);
    // The press is withdrawn by hand, since otherwise the settings key would still be standing as
    // a new event in the next pass.
    board_key_flags = 0;
    board_key_code = 0;
    // The held home key leaves it for the home page.
    board_key_repeat_code = BOARD_KEY_HOME;
    board_key_repeat_flags = BOARD_KEY_HELD | BOARD_KEY_HOLD_EVENT;
    run_screen_preamble();
    ASSERT_EQ(screen_code, SCREEN_HOME);
    // The held key is released for the same reason, so that the third pass sees nothing but the
    // touch.
    board_key_repeat_code = 0;
    board_key_repeat_flags = 0;
    // The next press of a zone is a touch press of the home page.
    touch_zone = 8;
    // The bits are added with |= so that a consumed mark left over from the keyboard would still
    // be there. A plain assignment would erase it and the test could not fail.
    touch_flags |= INPUT_EVENT | INPUT_ACTIVE;
    run_screen_preamble();
    EXPECT_EQ(button_code, 8);
    // The mask includes INPUT_CONSUMED but the expected value does not, so the bit has to be clear
    // while the other two are kept.
    EXPECT_EQ(touch_flags & (INPUT_EVENT | INPUT_ACTIVE | INPUT_CONSUMED), INPUT_EVENT | INPUT_ACTIVE);
    touch_flags = 0;
}

// An injected button wins over the touched zone and is used up, which puts 0xFFFF back in its
// place. If it equals the last one taken, or forms an alias pair with it on a cooking page, it
// stays stored and the zone counts.
TEST(ButtonChoice, InjectedButtonsAndAliasPairs)
{
    // 0xFFFF stands for no button in the injected, last, zone and button fields alike.
    struct Case {
        std::uint16_t injected;
        std::uint16_t last;
        std::uint8_t screen;
        std::uint16_t zone;
        std::uint16_t want_button;
        std::uint8_t want_injected_flag;
        std::uint16_t want_injected_after;
    };
    // Worked rows: injected 5 with zone 3 gives button 5 and leaves 0xFFFF. Injected 5 after a
    // last 5, with zone 7, gives button 7 and leaves the 5 in place. The pairs used are 15 with 5,
    // 16 with 7 and 18 with 10.
    const Case cases[] = {
        {0xFFFF, 0xFFFF, SCREEN_HOME, 3, 3, 0, 0xFFFF},
        {0xFFFF, 0xFFFF, SCREEN_HOME, 0xFFFF, 0xFFFF, 0, 0xFFFF},
        {5, 0xFFFF, SCREEN_MANUAL_COOKING, 3, 5, 1, 0xFFFF},
        {5, 5, SCREEN_MANUAL_COOKING, 7, 7, 0, 5},           // the button last taken
        {15, 5, SCREEN_MANUAL_COOKING, 0xFFFF, 0xFFFF, 0, 15}, // alias pair (15, 5) keeps it stored
        {5, 15, SCREEN_RECIPE_COOKING, 2, 2, 0, 5},            // either order
        {16, 7, SCREEN_LEVEL_COOKING, 254, 254, 0, 16},
        {18, 10, SCREEN_LEVEL_COOKING, 1, 1, 0, 18},
        {15, 5, SCREEN_HOME, 2, 15, 1, 0xFFFF},                // pairs count only on the cooking pages
        {15, 6, SCREEN_MANUAL_COOKING, 2, 15, 1, 0xFFFF},      // not a pair
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "injected " << c.injected << " last " << c.last << " screen "
                                        << int(c.screen));
        UiWorld world;
        injected_button = c.injected;
        last_injected_button = c.last;
        screen_code = c.screen;
        touch_zone = c.zone;
        // The flag starts at 1, so the rows that want 0 prove that the pass clears it and does not
        // merely leave it unset.
        button_injected = 1;
        run_screen_preamble();
        EXPECT_EQ(button_code, c.want_button);
        EXPECT_EQ(button_injected, c.want_injected_flag);
        EXPECT_EQ(injected_button, c.want_injected_after);
    }
}

// START on an idle maker's recipe decides the preheat indicator from the chamber temperature, the
// preheat step's value, the P217 band and whether the preheat was already reached or is armed.
TEST(StartPreheatTest, IndicatorByBandSetPointAndArmedPreheat)
{
    struct Case {
        const char *what;
        std::int16_t p217;
        std::int16_t chamber;
        std::int16_t step_value;
        std::int16_t phase1_camera;
        bool reached;
        bool armed;
        std::uint8_t want;
    };
    // P217 counts as a percentage of the step value: 10 percent of 200 is 20, so a chamber at 220
    // is inside the band and gives 2. At 219 with the preheat reached the answer is 0, and at 150
    // it is 3 if reached and 1 if not.
    const Case cases[] = {
        {"inside the P217 band", 10, 220, 200, 180, false, false, 2},
        {"band edge truncates", 15, 219, 130, 180, false, false, 2}, // 130 + 19
        {"below the band, preheat reached and hot", 10, 219, 200, 180, true, false, 0},
        {"below the set-point, reached", 10, 150, 200, 180, true, false, 3},
        {"below the set-point, not reached", 10, 150, 200, 180, false, false, 1},
        {"preheat armed", 10, 150, 200, 180, false, true, 0},
        {"no band without P217", 0, 500, 200, 180, false, false, 1},
        {"a recipe without a preheat on a cold oven", 10, 20, 0, 180, false, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UiWorld world;
        UiWorld::set_param(217, c.p217);
        chamber_temp = c.chamber;
        auto_step_index = 8;
        auto_steps[8].value = c.step_value;
        // A step value of 0 also gets type 0, which is how the last row describes a recipe without
        // a preheat step.
        auto_steps[8].type = c.step_value != 0 ? PHASE_CONVECTION : 0;
        UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, c.phase1_camera, 0, 30));
        // Bit 0x04 of this byte tells the pass that the preheat has been reached; it separates
        // result 3 from result 1 at the same 150 degrees.
        cycle_flags[8] = c.reached ? 0x04 : 0;
        preheat_hold = c.armed ? 1 : 0;
        // Without this mark the indicator would stay 0 in every row, as the user recipe row of the
        // next test shows.
        recipe_from_builder = 1;
        screen_code = SCREEN_PHASE_LIST_EDITED;
        press_board_key(BOARD_KEY_START_STOP);
        run_screen_preamble();
        EXPECT_EQ(preheat_indicator, c.want);
    }
}

TEST(StartPreheatTest, OnlyForAnIdleMakersRecipeWithoutAPreheatPage)
{
    struct Case {
        const char *what;
        std::uint8_t from_builder, run, special_page, indicator_before;
        bool key;
        std::uint8_t want;
    };
    // The last row is the reference and gives 1. Each other row changes a single condition of it,
    // so a wrong result points at that condition. The row that starts with 3 must keep it and not
    // be decided again as 1.
    const Case cases[] = {
        {"user recipe", 0, 0, 0, 0, true, 0},
        {"cycle running", 1, 1, 0, 0, true, 0},
        {"preheat page", 1, 0, 1, 0, true, 0},
        {"already decided", 1, 0, 0, 3, true, 3},
        {"no START", 1, 0, 0, 0, false, 0},
        {"idle maker's recipe", 1, 0, 0, 0, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UiWorld world;
        UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 30));
        // A chamber at 25 against a step of 200 is well below the set-point, so a decision taken
        // here gives 1, which differs from the untouched 0.
        chamber_temp = 25;
        auto_step_index = 8;
        auto_steps[8].type = PHASE_CONVECTION;
        auto_steps[8].value = 200;
        recipe_from_builder = c.from_builder;
        run_state = c.run;
        preheat_cycle = c.special_page;
        preheat_indicator = c.indicator_before;
        if (c.key)
            press_board_key(BOARD_KEY_START_STOP);
        run_screen_preamble();
        EXPECT_EQ(preheat_indicator, c.want);
    }
}

// Alarms 39 and 40 are taken out of both alarm words in one pass. The failure count, the control
// flag and the zeroed step timer are expected in every mode; the program time is shortened in the
// drain modes 26, 27 and 30.
TEST(AlarmHousekeeping, DrainAlarmsAreCountedAndCleared)
{
    struct Case {
        std::uint8_t mode;
        std::uint16_t ticks_left, step_timer, want_ticks_left;
    };
    // 200 ticks less a step timer of 50 leave 150. In the third row 30 less 50 must stop at 0,
    // because the unsigned 16-bit field would otherwise wrap to 65516. Modes 23 and 0 keep their
    // 200.
    const Case cases[] = {
        {26, 200, 50, 150}, {27, 200, 50, 150}, {30, 30, 50, 0}, // never below zero
        {23, 200, 50, 200}, {0, 200, 50, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.mode));
        UiWorld world;
        operating_mode = c.mode;
        program_ticks_left = c.ticks_left;
        boiler_step_timer = c.step_timer;
        // Alarm 5 is added as a witness: clearing the two drain alarms must not take other alarms
        // with them.
        alarm_word = bit(39) | bit(40) | bit(5);
        alarm_memory = bit(39) | bit(40);
        run_screen_preamble();
        EXPECT_EQ(program_ticks_left, c.want_ticks_left);
        EXPECT_EQ(boiler_step_timer, 0);
        // Two alarm bits stand at the same time, yet they count as one failure.
        EXPECT_EQ(drain_failures, 1);
        EXPECT_EQ(control_flags[3] & 0x80, 0x80);
        EXPECT_EQ(alarm_word, bit(5));
        EXPECT_EQ(alarm_memory, 0u);
    }
}

TEST(AlarmHousekeeping, ClockAlarmAndNoticeMark)
{
    UiWorld world;
    // Bit 0x10 means different things in these two bytes: in byte 6 it is the clock failure, in
    // byte 1 the notice mark.
    cycle_flags[6] = 0x10;
    cycle_flags[1] = 0x10;
    run_screen_preamble();
    EXPECT_TRUE(alarm_word & bit(36)) << "a clock failure raises the clock alarm";
    EXPECT_EQ(cycle_flags[1] & 0x10, 0) << "the notice mark lives only on the core-probe notice";

    UiWorld again;
    // The failure is set again. What differs from the first half is the acknowledgement, which
    // holds the alarm back, and the page, which lets the notice mark stay.
    cycle_flags[6] = 0x10;
    tick_flags[1] = 0x08; // acknowledged on the alarm page
    cycle_flags[1] = 0x10;
    screen_code = SCREEN_PROBE_NOTE;
    run_screen_preamble();
    EXPECT_FALSE(alarm_word & bit(36));
    EXPECT_EQ(cycle_flags[1] & 0x10, 0x10);
}

TEST(Preamble, KeyboardPageMarkAndTouchLatch)
{
    UiWorld world;
    screen_code = SCREEN_KEYBOARD;
    keyboard_shift = 4;
    touch_latch = 2;
    run_screen_preamble();
    EXPECT_EQ(touch_flags & 0x40, 0x40);
    EXPECT_EQ(keyboard_shift, 4);
    EXPECT_EQ(touch_latch, 0);

    // The world is kept on purpose: the second pass starts with the keyboard mark and the shift of
    // 4 from the first, and has to clear both once another page is shown.
    screen_code = SCREEN_HOME;
    run_screen_preamble();
    EXPECT_EQ(touch_flags & 0x40, 0);
    EXPECT_EQ(keyboard_shift, 0);
}

// One pass must do both things, stop the cycle and open the entry. If the cycle went on, it would
// be heating behind the password keyboard with its mode already reset to 0.
TEST(SettingsKey, StopsARunningCycleFirst)
{
    UiWorld world;
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 30));
    screen_code = SCREEN_MANUAL_COOKING;
    run_state = 1;
    operating_mode = 7;
    press_board_key(settings_key);
    run_screen_preamble();
    EXPECT_EQ(run_state, 0) << "the cycle is stopped before the password entry opens";
    EXPECT_EQ(screen_code, SCREEN_KEYBOARD);
    EXPECT_EQ(operating_mode, 0);
}
