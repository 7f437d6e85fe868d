// The cooking options popup and its pages: which choice or notice each row
// offers in which state, what a choice stores, and where the pages return.
// Also the rows of the popup's lists and of the probe popup.
#include "control/alarm_detect.h"
#include "control/board_status.h"
#include "control/cycle_state.h"
#include "data/working_recipe.h"
#include "frame/program_frame.h"
#include "handler_inputs_fixture.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screens/alarm_texts.h"
#include "screens/cooking_page.h"
#include "screens/phase_popups.h"
#include "screens/washing_pages.h"
#include "statemachine/cooking_handlers.h"
#include "statemachine/cooking_options.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"
#include "statemachine/value_editors.h"
#include "temp_root.h"
#include "ui_world.h"

#include <gtest/gtest.h>

namespace hi = handler_inputs;

namespace {

// Drives the options popup through global state: a test writes a phase, parameters and cycle
// state, injects one input, runs one handler pass and reads the page variables back. open_row
// builds the popup over the manual cooking page and confirms a row, which opens that row's
// sub-page; page_pass then gives the sub-page a single pass. Both clear the inputs afterwards, so
// a press cannot act again in the next pass. The phase must be in the table before open_row,
// because the row chooses its page from it.
class CookingOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.use_in_process();
        hi::clear();
        UiWorld::set_param(74, 30);
        UiWorld::set_param(50, 99);
        UiWorld::set_param(42, 130);
        now_time = last_input_time = 100;
    }

    // The popup over the manual cooking page, then row `row` confirmed.
    static void open_row(int row)
    {
        screen_code = SCREEN_MANUAL_COOKING;
        bind_phase_to_screen(shown_phase);
        show_page(PAGE_COOKING, -1, 1);
        edit_return_screen = SCREEN_MANUAL_COOKING;
        edit_return_page = PAGE_COOKING;
        show_cooking_options(0);
        hi::touch(static_cast<std::uint16_t>(row));
        handle_cooking_options();
        hi::clear();
    }
    static void page_pass()
    {
        handle_option_page();
        hi::clear();
    }

    // The fixture's members are destroyed after TearDown, so waiting here lets a save child finish
    // while root still exists.
    void TearDown() override { hi::wait_for_save_child(); }

    TempRoot root;
    UiWorld world;
};

} // namespace

TEST_F(CookingOptions, EachRowOffersItsChoiceOrANotice)
{
    // confirm is the expected confirm_mode: 2 on a page whose choice can be stored, 3 on a notice
    // that can only be closed. With 0 the mode is not checked.
    struct Case {
        const char *what;
        PhaseSlot phase;
        std::uint8_t run;
        std::uint8_t mode;
        int row;
        std::uint8_t screen;
        std::int16_t page;
        std::uint8_t confirm;
    };
    // make_phase takes mode, chamber temperature, core target, minutes, fan, humidity, vent
    // pre-opening and flags. A core target of 0 means none and a time of -1 means no limit.
    const PhaseSlot core = UiWorld::make_phase(PHASE_CONVECTION, 180, 60, 0);
    const PhaseSlot timed = UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 10);
    const PhaseSlot open_ended = UiWorld::make_phase(PHASE_CONVECTION, 180, 0, -1);
    const PhaseSlot combi = UiWorld::make_phase(PHASE_COMBI, 180, 0, 10, 6, 40);
    const Case cases[] = {
        {"delta-T on a core phase", core, 0, 0, 1, SCREEN_OPTION_ROW1, PAGE_OPTION_YES_NO_DELTA_T, 2},
        {"delta-T without a core target", timed, 0, 0, 1, SCREEN_OPTION_ROW1, PAGE_OPTION_NOTICE, 3},
        {"vent pre-opening of a timed convection phase", timed, 0, 0, 2, SCREEN_OPTION_ROW2, PAGE_OPTION_LIST, 2},
        {"vent pre-opening without time limit", open_ended, 0, 0, 2, SCREEN_OPTION_ROW2, PAGE_OPTION_NOTICE, 3},
        {"vent pre-opening of a combi phase", combi, 0, 0, 2, SCREEN_OPTION_ROW2, PAGE_OPTION_NOTICE, 3},
        {"fan option while idle", timed, 0, 0, 3, SCREEN_OPTION_ROW3, PAGE_OPTION_YES_NO, 2},
        {"fan option of the running phase", timed, 1, 0, 3, SCREEN_OPTION_ROW3, PAGE_OPTION_NOTICE, 3},
        {"holding of a timed recipe", timed, 0, 0, 4, SCREEN_OPTION_ROW4, PAGE_OPTION_LIST, 2},
        {"holding without time limit: read-only", open_ended, 0, 0, 4, SCREEN_OPTION_ROW4,
         PAGE_OPTION_CHOICE_READONLY, 0},
        {"finishing while idle", timed, 0, 0, 5, SCREEN_OPTION_ROW5, PAGE_OPTION_LIST, 2},
        {"finishing while cooking: read-only", timed, 1, 0, 5, SCREEN_OPTION_ROW5, PAGE_OPTION_CHOICE_READONLY, 0},
        {"multi-point probe on the last phase", timed, 0, 0, 6, SCREEN_OPTION_ROW6, PAGE_OPTION_YES_NO, 2},
        {"multi-point probe on the running phase", timed, 1, 0, 6, SCREEN_OPTION_ROW6, PAGE_OPTION_NOTICE, 3},
        {"time options while the phase runs", timed, 1, 0, 0, SCREEN_OPTION_ROW0, PAGE_OPTION_LIST, 2},
        {"time options while idle: the minutes cooked", timed, 0, 0, 0, SCREEN_TIME_EDITOR, PAGE_PHASE_TIME_EDITOR, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UiWorld w;
        UiWorld::set_param(74, 30);
        UiWorld::set_phase(1, c.phase);
        run_state = c.run;
        operating_mode = c.mode;
        phase_minutes_left = 8;
        open_row(c.row);
        EXPECT_EQ(screen_code, c.screen);
        EXPECT_EQ(current_page, c.page);
        if (c.confirm != 0) {
            EXPECT_EQ(confirm_mode, c.confirm);
        }
    }
}

TEST_F(CookingOptions, TheDeltaTNoticeWhileTheCoreProbeAlarmIsActive)
{
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 60, 0));
    // The same phase gets the yes/no page in the table test above, so the notice comes from the
    // alarm. The bit must be set before the row is opened, because the page is chosen then.
    alarm_word = alarm_bit(ALARM_CORE_PROBE);
    open_row(1);
    EXPECT_EQ(current_page, PAGE_OPTION_NOTICE);
    // Its confirm closes it, changing nothing.
    hi::confirm();
    page_pass();
    EXPECT_EQ(screen_code, SCREEN_COOKING_OPTIONS);
    EXPECT_FALSE(phase_table[1].MODO_COT & PHASE_DELTA_T);
}

TEST_F(CookingOptions, TheTwoRowFormTakesItsSecondRowAsTheReadings)
{
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 10));
    // The finishing mode brings up the short form, where a touched index is not the option row:
    // index 1 is mapped to 7. Code that compares row numbers has to take options_variant into
    // account.
    operating_mode = MODE_FINISHING;
    screen_code = SCREEN_MANUAL_COOKING;
    edit_return_screen = SCREEN_MANUAL_COOKING;
    show_cooking_options(0);
    EXPECT_EQ(options_variant, 2);
    EXPECT_EQ(list_row_count, 2);
    EXPECT_EQ(recent_list_height, 50);
    hi::touch(1);
    handle_cooking_options();
    hi::clear();
    EXPECT_EQ(info_focus, 7) << "the second row counts as the readings row";
    // The readings (row 7) open through their builder; the popup rows of the
    // two-row form are the time options and the readings.
    preheat_option_row(1);
    EXPECT_EQ(narrow(text_slots[7]), slot_text(69));
}

TEST_F(CookingOptions, Stores)
{
    // Vent pre-opening: the encoder chooses 0 .. time - 1, OK stores it.
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 10));
    open_row(2);
    // Twelve steps are more than the range holds. With 10 minutes the highest value is 10 - 1 = 9,
    // so the last steps must leave it there and not wrap round to 0.
    for (int i = 0; i < 12; ++i) {
        hi::encoder(1);
        page_pass();
    }
    EXPECT_EQ(vent_preopen_value, 9) << "at most the phase time - 1";
    EXPECT_EQ(narrow(option_captions[1]), "9 " + slot_text(216));
    hi::confirm();
    page_pass();
    EXPECT_EQ(phase_table[1].PREAP_SFIATO, 9);
    EXPECT_EQ(icon_vent, 2);
    EXPECT_EQ(screen_code, SCREEN_COOKING_OPTIONS);

    // The fan option on (with the reduced fan) and the multi-point probe off.
    open_row(3);
    hi::touch(1);
    page_pass();
    EXPECT_TRUE(phase_table[1].MODO_COT & PHASE_FAN_OPTION);
    EXPECT_TRUE(phase_table[1].MODO_COT & PHASE_FAN_REDUCED);
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 60, 0, 6, 0, 0, PHASE_MULTIPROBE));
    // Entry 0 belongs to phase 1, as this table counts from 0 and phase_table from 1. The 55 and
    // 50 are there to show that switching the option off clears the targets too.
    recipe_probe_setpoints[0] = {55, 50, 0, 0};
    open_row(6);
    hi::touch(0);
    page_pass();
    EXPECT_FALSE(phase_table[1].MODO_COT & PHASE_MULTIPROBE);
    EXPECT_EQ(recipe_probe_setpoints[0][0], 0);
    EXPECT_EQ(recipe_probe_setpoints[0][1], 0);

    // Finishing: the low nibble; holding choice 2: the value editor for its temperature.
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 10));
    recipe_phase_count = 1;
    recipe_finishes = 0;
    open_row(5);
    hi::touch(2);
    page_pass();
    EXPECT_EQ(recipe_finishes & 0x0F, 2);
    UiWorld::set_param(111, 85);
    open_row(4);
    // Holding sits in the high nibble: choice 2 is stored as 0x20 and read back as (0x20 >> 4) &
    // 0x0F = 2. It also needs a temperature, so the page goes on to the value editor instead of
    // back to the popup.
    hi::touch(2);
    page_pass();
    EXPECT_EQ((recipe_finishes >> 4) & 0x0F, 2);
    EXPECT_EQ(screen_code, SCREEN_VALUE_EDITOR);
    EXPECT_EQ(finish_value_edit, 1);
    EXPECT_EQ(edit_target, &holding_chamber_target);
}

TEST_F(CookingOptions, DeltaTOnOpensItsValueAndSwitchesTheReducedFan)
{
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 60, 0));
    open_row(1);
    hi::touch(1);
    page_pass();
    EXPECT_EQ(screen_code, SCREEN_VALUE_EDITOR);
    EXPECT_EQ(delta_t_edit, 1);
    // SetUp gives parameter 50 this value. With the flag set, the phase's chamber temperature is a
    // difference, which is why the absolute 180 must be kept elsewhere.
    EXPECT_EQ(edit_max, 99);
    EXPECT_TRUE(phase_table[1].MODO_COT & PHASE_DELTA_T);
    EXPECT_TRUE(phase_table[1].MODO_COT & PHASE_FAN_REDUCED) << "as the option has always done";
    EXPECT_EQ(chamber_setpoint_memory, 180) << "the absolute set-point kept";
}

TEST_F(CookingOptions, BackAndStartReturns)
{
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 10));
    open_row(3);
    hi::back();
    page_pass();
    EXPECT_EQ(screen_code, SCREEN_COOKING_OPTIONS) << "a sub-page returns to the popup";
    hi::back();
    handle_cooking_options();
    hi::clear();
    EXPECT_EQ(screen_code, SCREEN_MANUAL_COOKING) << "the popup to the cooking page";
    // START while idle on a sub-page stores its choice and ends on the cooking page.
    open_row(3);
    (void)focus_set(1);
    // No choice is touched: focus_set(1) only moves the focus, so the stored flag shows that START
    // takes the focused choice. Unlike BACK, it skips the popup.
    hi::start();
    page_pass();
    EXPECT_EQ(screen_code, SCREEN_MANUAL_COOKING);
    EXPECT_TRUE(phase_table[1].MODO_COT & PHASE_FAN_OPTION);
}

TEST_F(CookingOptions, ProbeRowsNeverShowAMissingProbeAsReached)
{
    struct Case {
        const char *what;
        std::int16_t reading;
        std::uint8_t reached_bits;
        std::uint8_t run;
        std::uint8_t state;
    };
    // State 0 is a target not reached or an idle oven, 3 a missing probe, 4 a target reached. A
    // reading of 70 against a target of 70 already counts, but not while idle. The last case stays
    // at 4 without a reading, because bit 0 of probe_target_mask remembers that the first probe
    // got there.
    const Case cases[] = {
        {"below the target", 50, 0, 1, 0},
        {"at the target while cooking", 70, 0, 1, 4},
        {"at the target while idle", 70, 0, 0, 0},
        {"a missing probe", PROBE_MISSING, 0, 1, 3},
        {"a missing probe after its target was reached", PROBE_MISSING, 0x01, 1, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UiWorld w;
        UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 70, 0, 6, 0, 0, PHASE_MULTIPROBE));
        multiprobe_temps[0] = c.reading;
        probe_target_mask = c.reached_bits;
        run_state = c.run;
        probe_target_row(0);
        EXPECT_EQ(level_kind_state, c.state);
        EXPECT_EQ(set_temperature, 70);
        EXPECT_EQ(row_frame, 8);
    }
    // A row without target.
    UiWorld w;
    // No probe set-points are stored, so row 0 takes its 70 from the phase's core target and row 1
    // has nothing to show.
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 70, 0, 6, 0, 0, PHASE_MULTIPROBE));
    probe_target_row(1);
    EXPECT_EQ(level_kind_state, 5);
    EXPECT_EQ(chamber_value_hidden, 1);
    EXPECT_EQ(row_frame, 7);
}

TEST_F(CookingOptions, TimeEditorOfTheCookingAlarmStartsInsideItsLimits)
{
    struct Case {
        const char *what;
        std::int16_t timer, left;
        std::int32_t alarm_s;
        std::int16_t max, value;
    };
    // The limit is one minute less than the time left, 10 - 1 = 9, or 599 minutes without a time
    // limit. Alarm seconds are rounded up to minutes, so 61 s starts at 2, while 1200 s would give
    // 20 and is cut to 9.
    const Case cases[] = {
        {"no time limit, no alarm", -1, 0, 0, 599, 1},
        {"10 minutes left, no alarm", 30, 10, 0, 9, 9},
        {"an alarm with 61 seconds", 30, 10, 61, 9, 2},
        {"an alarm longer than the minutes left", 30, 10, 20 * 60, 9, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UiWorld w;
        UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, c.timer));
        run_state = RUN_COOKING;
        phase_minutes_left = c.left;
        reminder_seconds = c.alarm_s;
        if (c.alarm_s != 0)
            set_cycle_flag(CF_REMINDER_ARMED);
        screen_code = SCREEN_MANUAL_COOKING;
        current_page = PAGE_COOKING;
        show_time_editor();
        EXPECT_EQ(edit_min, 0);
        EXPECT_EQ(edit_max, c.max);
        EXPECT_EQ(edit_value, c.value);
        EXPECT_EQ(previous_page, PAGE_COOKING);
        EXPECT_EQ(status_bar_kind, 5);
    }
}
