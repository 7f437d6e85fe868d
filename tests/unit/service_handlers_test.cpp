// The technician's service pages and their handlers against the installed
// parameters: the burner list's rows by P167 and P46, the burner test's
// switches, save and leaving, the speed slider, the output test, the counters
// and their resets with and without service access, the probe readings and
// their maxima, the readings rows and the alarm log's deletion.
#include "control/board_status.h"
#include "control/control_timers.h"
#include "control/cycle_state.h"
#include "control/fan.h"
#include "control/heating.h"
#include "control/relay_link.h"
#include "data/alarm_log.h"
#include "data/language_tables.h"
#include "data/machine_state.h"
#include "data/nameplate.h"
#include "data/param_store.h"
#include "data/working_recipe.h"
#include "data/working_recipe_copy.h"
#include "data_test_support.h"
#include "frame/input_devices.h"
#include "frame/program_frame.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screen/screen_kit.h"
#include "screens/alarm_log_page.h"
#include "screens/recipe_lists.h"
#include "screens/service_pages.h"
#include "screens/ui_text.h"
#include "statemachine/dial_editors.h"
#include "statemachine/dialog_handlers.h"
#include "statemachine/job_pages.h"
#include "statemachine/recipe_book_handlers.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"
#include "statemachine/service_handlers.h"
#include "temp_root.h"
#include "ui_world.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

// Puts the input globals at rest. The helpers below begin with it, so one input cannot mix with
// the one before; nothing clears an input after a pass, which is why tests also call it directly.
void no_input()
{
    touch_flags = 0;
    key_code = 0;
    key_flags = 0;
    board_key_code = board_key_repeat_code = board_key_repeat_flags = board_key_flags = 0;
    encoder_steps = 0;
    encoder_delta = 0;
    button_code = BUTTON_NONE;
    button_injected = 0;
    touch_latch = 0;
    // Both times are equal, so a handler that looks at the time since the last input sees none.
    last_input_time = now_time = 100;
}

// Sets button_code and not touch_zone, because pass() goes straight to the handler and skips the
// preamble that turns a zone into a button.
void touch(std::uint16_t zone)
{
    no_input();
    touch_flags = INPUT_EVENT | INPUT_ACTIVE;
    button_code = zone;
}

void confirm()
{
    no_input();
    key_code = 1;
    key_flags = INPUT_EVENT;
}

// The short press arrives in the repeat code and flags; board_key_code stays 0, unlike for START.
void back()
{
    no_input();
    board_key_repeat_code = 4;
    board_key_repeat_flags = 0x08;
    board_key_flags = 0x40;
}

void start()
{
    no_input();
    board_key_code = 2;
    board_key_flags = INPUT_EVENT;
}

// Fills both encoder values, with three units of delta for a step. Tests that need to show which
// of the two a handler reads set just one of them.
void turn(int steps)
{
    no_input();
    encoder_steps = static_cast<std::int16_t>(steps);
    encoder_delta = static_cast<std::int16_t>(3 * steps);
}

// Plays one pass of the screen machine for the service pages by calling the handler of the current
// screen. The handler may change the screen, so the next call can reach another one.
void pass()
{
    switch (screen_code) {
    case SCREEN_BURNER_LIST: handle_burner_list(); break;
    case SCREEN_BURNER_TEST: handle_burner_test(); break;
    case SCREEN_SLIDER: handle_speed_slider(); break;
    case SCREEN_PROBE_READINGS: handle_probe_readings(); break;
    case SCREEN_PROBE_DETAIL: handle_probe_detail(); break;
    case SCREEN_PROBE_DETAIL_2: handle_probe_max_reset(); break;
    case SCREEN_COUNTERS: handle_counters(); break;
    case SCREEN_DESCALING_COUNTER: handle_descaling_counter(); break;
    case SCREEN_OUTPUT_TEST: handle_output_test(); break;
    case SCREEN_ALARM_LOG: handle_alarm_log(); break;
    case SCREEN_ALARM_LOG_2: handle_alarm_log_list(); break;
    case SCREEN_CONFIRM: handle_confirm_dialog(); break;
    // FAIL returns from this function only. The test is marked as failed but carries on with its
    // next line.
    default: FAIL() << "no service handler for screen " << int(screen_code);
    }
}

void tap(std::uint16_t zone)
{
    touch(zone);
    pass();
}

// Runs the handlers against parameters and tables loaded from a temporary root. The members are
// destroyed after TearDown, so the root still exists while child processes are being waited for.
class ServiceHandlers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first because the directory, the language tables and the parameters below are all
        // found through the root.
        root.use_in_process();
        std::filesystem::create_directories(root.host("/var/tmp"));
        load_language_list();
        current_language = 0;
        load_string_table();
        load_parameters();
        // A fatal failure in SetUp keeps the test body from running, so no test works on
        // parameters that did not load.
        ASSERT_EQ(param_db_error, 0);
        setup_state = SETUP_COMPLETE;
        // The flags and counters are globals of the process. Two of the tests switch technician
        // access on and do not switch it off again.
        cycle_flags.fill(0);
        machine_state.usage_counters.fill(0);
        machine_state.service_counters.fill(0);
        machine_state.boiler_counters = {};
        machine_state.boiler_counters_row1 = {};
        // Set after load_parameters, so that the loaded value cannot replace it.
        UiWorld::set_param(47, 1);
        no_input();
    }
    void TearDown() override
    {
        // Repeats until the call returns something other than 0, so that a save still under way is
        // not left behind for the next test.
        while (reap_save_child() == 0) {
        }
        // Drops the value pointers the pages may have set, so that none of them is used in the
        // next test.
        service_value_ptrs.fill(nullptr);
        // A job still running is waited for, and -1 restores the mark for no job that the alarm
        // log test relies on.
        if (job_pid > 0) {
            int status = 0;
            (void)waitpid(job_pid, &status, 0);
            job_pid = -1;
        }
    }
    TempRoot root;
    UiWorld world;
};

} // namespace

TEST_F(ServiceHandlers, BurnerListRowsByBurnersFitted)
{
    // Each row checks two ways to reach a burner: touched is a direct touch of a row, down_from
    // and down_to are the selection before and after one encoder step.
    struct Case {
        int p167, p46;
        std::uint16_t touched;
        bool latched; // the touch opens the test
        int down_from, down_to;
    };
    // The expected moves show that missing rows are skipped, not stopped at: with P167 = 2 a step
    // from row 1 lands on 3, with P167 = 1 and no boiler a step from 0 lands on 2. Where only row
    // 0 exists the selection stays there.
    const Case cases[] = {
        {0, 0, 3, true, 1, 2},
        {2, 0, 2, false, 1, 3}, // P167 = 2: row 2 is passed over
        {1, 1, 1, false, 0, 2}, // P167 = 1 without boiler: row 1 is passed over
        {1, 0, 3, false, 1, 2}, // P167 = 1: at most row 2
        {3, 1, 1, false, 0, 0}, // P167 = 3 without boiler: row 0 only
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "P167 " << c.p167 << " P46 " << c.p46);
        UiWorld::set_param(167, static_cast<std::int16_t>(c.p167));
        UiWorld::set_param(46, static_cast<std::int16_t>(c.p46));
        show_burner_list();
        tap(c.touched);
        EXPECT_EQ(screen_code, c.latched ? SCREEN_BURNER_TEST : SCREEN_BURNER_LIST);
        // A burner test that was opened is left by its own back key, so that its mode and switches
        // do not reach the next row.
        if (screen_code == SCREEN_BURNER_TEST) {
            back();
            pass();
        }
        show_burner_list();
        list_selected_row = static_cast<std::int16_t>(c.down_from);
        turn(1);
        pass();
        EXPECT_EQ(list_selected_row, c.down_to);
        EXPECT_EQ(screen_code, SCREEN_BURNER_LIST);
    }
}

// Follows one test from opening to leaving. The steps build on each other: the speed taken in the
// slider is the one the save stores, and the run state is changed only after that.
TEST_F(ServiceHandlers, BurnerTestStartsNothingAndKeepsItsSwitches)
{
    UiWorld::set_param(167, 0);
    UiWorld::set_param(46, 0);
    UiWorld::set_param(289, 40);
    show_burner_list();
    tap(0); // chamber burner 1
    ASSERT_EQ(screen_code, SCREEN_BURNER_TEST);
    EXPECT_EQ(burner_under_test, 1);
    EXPECT_EQ(burner_test_active, 1);
    EXPECT_EQ(run_state, RUN_IDLE) << "opening the test starts no cycle";
    EXPECT_EQ(phase_table[1].MODO_COT, 1);
    EXPECT_EQ(phase_table[1].SET_CAMERA, param(14));
    EXPECT_EQ(burner_test_hold_ignition, 1);
    EXPECT_EQ(burner_test_low_fire, 1);
    EXPECT_EQ(burner_run_switch, 0);
    EXPECT_EQ(burner_test_phase, 3) << "P289 set: the regulation";
    EXPECT_EQ(burner_test_speeds[0], param(151) * 100);
    // The bar is the speed divided by 30 in whole numbers, so 1500 would give 50.
    EXPECT_EQ(burner_test_bars[0], param(151) * 100 / 30);
    // An empty pass: the handler itself sets mode 7, and without the run switch it asks for no
    // heating.
    no_input();
    pass();
    EXPECT_EQ(operating_mode, 7);
    EXPECT_EQ(heating_requests, 0);

    // The run switch toggles on a cavity burner.
    tap(0);
    EXPECT_EQ(burner_run_switch, 1);
    tap(0);
    EXPECT_EQ(burner_run_switch, 0);
    // Switch A off leaves B; B goes off only while A is off; A on switches B on again.
    tap(4);
    EXPECT_EQ(burner_test_hold_ignition, 0);
    EXPECT_EQ(burner_test_low_fire, 1);
    tap(6);
    EXPECT_EQ(burner_test_low_fire, 0);
    tap(4);
    EXPECT_EQ(burner_test_hold_ignition, 1);
    EXPECT_EQ(burner_test_low_fire, 1);
    tap(6);
    EXPECT_EQ(burner_test_low_fire, 1) << "B stays on while A is on";
    // The status field alternates 3 and 4.
    tap(9);
    EXPECT_EQ(burner_test_phase, 4);
    tap(9);
    EXPECT_EQ(burner_test_phase, 3);

    // The minimum speed's slider: 100 a step within its limits; OK takes it.
    tap(3);
    ASSERT_EQ(screen_code, SCREEN_SLIDER);
    // Remembered so that the checks hold for whatever speed the installed parameters give.
    const std::int32_t before = burner_test_speeds[1];
    no_input();
    // The slider reads encoder_delta, not encoder_steps: 2 units give 200.
    encoder_delta = 2;
    pass();
    // edit_value is the slider's working copy. The speed in the test follows only with OK,
    // together with its bar.
    EXPECT_EQ(edit_value, before + 200);
    confirm();
    pass();
    EXPECT_EQ(screen_code, SCREEN_BURNER_TEST);
    EXPECT_EQ(burner_test_speeds[1], before + 200);
    EXPECT_EQ(burner_test_bars[1], (before + 200) / 30);
    // The back key leaves the slider without storing.
    tap(3);
    no_input();
    // Moves the working copy only, so the speed checked below must still be the one confirmed
    // before.
    encoder_delta = -1;
    pass();
    back();
    pass();
    EXPECT_EQ(burner_test_speeds[1], before + 200);

    // Save: the changed speed is stored in hundreds, the setup goes to the board.
    send_burner_setup = 0;
    tap(8);
    EXPECT_EQ(screen_code, SCREEN_CONFIRM);
    EXPECT_EQ(send_burner_setup, 1);
    EXPECT_EQ(param(152), before / 100 + 2);
    // The parameter in memory and the row in the database are checked separately, since a save has
    // to reach both.
    EXPECT_EQ(db_int(root, "/database/parametri.db", "SELECT SET_VALUE FROM PARAMETRI WHERE NUMERO=152"),
              before / 100 + 2);
    touch(1);
    pass();
    EXPECT_EQ(screen_code, SCREEN_BURNER_TEST);

    // The back key is ignored while the test phase runs; idle it leaves the test.
    run_state = RUN_COOKING;
    back();
    pass();
    EXPECT_EQ(screen_code, SCREEN_BURNER_TEST);
    run_state = RUN_IDLE;
    back();
    pass();
    EXPECT_EQ(screen_code, SCREEN_BURNER_LIST);
    EXPECT_EQ(burner_test_active, 0);
    EXPECT_EQ(burner_test_hold_ignition, 0);
    EXPECT_EQ(operating_mode, 0);
}

// The counterpart of the chamber burner: phase type 4 in place of 1, the set-point from P13 in
// place of P14, and a run switch that is on from the start. With P292 at 0 the status field begins
// at 0.
TEST_F(ServiceHandlers, BoilerBurnerTestIsASteamPhase)
{
    UiWorld::set_param(167, 0);
    UiWorld::set_param(46, 0);
    UiWorld::set_param(292, 0);
    burner_under_test = 2;
    burner_test_param_a = 0;
    show_burner_test(2);
    EXPECT_EQ(phase_table[1].MODO_COT, 4);
    EXPECT_EQ(phase_table[1].SET_CAMERA, param(13));
    EXPECT_EQ(burner_kind_mark, 1);
    EXPECT_EQ(burner_run_switch, 1);
    EXPECT_EQ(burner_test_phase, 0);
    tap(0);
    EXPECT_EQ(burner_run_switch, 1) << "a boiler burner's switch only goes on";
    // START only prepares the phase: the cycle task starts it.
    start();
    pass();
    EXPECT_EQ(shown_phase, 1);
    EXPECT_EQ(run_state, RUN_IDLE);
}

// Confirm and START both toggle the selected item, and the door must be closed for it to go on.
// While an item runs, the cursor and the back key are locked.
TEST_F(ServiceHandlers, OutputTestItemsRunOnlyWithTheDoorClosed)
{
    // The test opens the page directly and so sets the mode itself; leaving by the back key must
    // bring both values to 0.
    operating_mode = MODE_OUTPUT_TEST;
    operating_substate = 1;
    show_output_test();
    ASSERT_EQ(screen_code, SCREEN_OUTPUT_TEST);
    EXPECT_EQ(paged_list.count, 19);
    EXPECT_EQ(narrow(list_item_text(16)), "Fan HI");

    board_inputs = 0; // the door open
    tap(8);           // the ninth item, "Boiler fill valve"
    EXPECT_EQ(paged_list.cursor, 8);
    confirm();
    pass();
    EXPECT_FALSE(cycle_flag(CF_OUTPUT_TEST_ON)) << "the open door stops it";
    // The substate is the cursor plus one, 8 giving 9 and 16 giving 17. It follows the selection
    // even when the open door keeps the output off.
    EXPECT_EQ(operating_substate, 9);

    board_inputs = INPUT_DOOR_CLOSED;
    start();
    pass();
    EXPECT_TRUE(cycle_flag(CF_OUTPUT_TEST_ON));
    // While it runs the cursor stays, and the back key does not leave.
    tap(2);
    EXPECT_EQ(paged_list.cursor, 8);
    back();
    pass();
    EXPECT_EQ(screen_code, SCREEN_OUTPUT_TEST);
    confirm();
    pass();
    EXPECT_FALSE(cycle_flag(CF_OUTPUT_TEST_ON));
    // The fan's item runs for P6 x 8 + 2 with the fan's pause.
    tap(16);
    confirm();
    pass();
    EXPECT_EQ(operating_substate, 17);
    // With P6 at 10 the pause would be 82 ticks.
    EXPECT_EQ(output_test_idle_ticks, param(6) * 8 + 2);
    EXPECT_EQ(fan_cycle_state, 4);
    // The item is switched off first, because the back key would be ignored while it runs.
    confirm();
    pass();
    back();
    pass();
    EXPECT_EQ(screen_code, SCREEN_SETTINGS);
    EXPECT_EQ(operating_mode, 0);
    EXPECT_EQ(operating_substate, 0);
}

TEST_F(ServiceHandlers, CountersResetOnlyWithServiceAccess)
{
    // The counter has six units an hour, so it counts in steps of ten minutes.
    machine_state.usage_counters[0] = 600; // 100 operating hours
    show_counters(0);
    EXPECT_EQ(counter_reset_mark, 2);
    EXPECT_EQ(list_row_count, 27);
    tap(9);
    EXPECT_EQ(screen_code, SCREEN_COUNTERS) << "no reset without service access";
    confirm();
    pass();
    EXPECT_EQ(screen_code, SCREEN_COUNTERS);

    set_cycle_flag(CF_TECHNICIAN_ACCESS);
    // The page is shown again because the reset mark is expected to follow the access when the
    // list is built: 2 without it, 0 with it.
    show_counters(0);
    EXPECT_EQ(counter_reset_mark, 0);
    tap(9);
    ASSERT_EQ(screen_code, SCREEN_CONFIRM);
    touch(1); // no
    pass();
    EXPECT_EQ(machine_state.usage_counters[0], 600u);
    EXPECT_EQ(screen_code, SCREEN_COUNTERS);
    tap(9);
    touch(0); // yes
    pass();
    // A yes clears the counter in memory at once and leaves a pending mark. The database is
    // written when the page is left, which also takes the mark back.
    EXPECT_EQ(machine_state.usage_counters[0], 0u);
    EXPECT_EQ(counters_reset_pending, 1);
    back();
    pass();
    EXPECT_EQ(screen_code, SCREEN_SETTINGS);
    EXPECT_EQ(counters_reset_pending, 0);
    EXPECT_EQ(db_int(root, "/database/conf_macchina.db", "SELECT SCHEDA_ON FROM CONTATORI WHERE NUMERO=0"), 0);

    // Row 26 opens the descaling counter, whose resets ask the same question.
    show_counters(26);
    confirm();
    pass();
    EXPECT_EQ(screen_code, SCREEN_DESCALING_COUNTER);
    tap(0);
    EXPECT_EQ(screen_code, SCREEN_CONFIRM);
    // The list keeps its row during the question, so the counters can return to the place they
    // were left at.
    EXPECT_EQ(list_selected_row, 26);
}

TEST_F(ServiceHandlers, CounterRowsAndTheirReduction)
{
    // Any oven without a boiler drops the four boiler rows, whatever P46 holds.
    for (int p46 : {0, 1, 2}) {
        UiWorld::set_param(46, static_cast<std::int16_t>(p46));
        // Row 30 does not exist in either list, so the selection must be brought back to the last
        // one: 26 of 27 rows or 22 of 23.
        show_counters(30);
        EXPECT_EQ(list_row_count, p46 == 0 ? 27 : 23) << "P46 " << p46;
        EXPECT_EQ(list_selected_row, list_row_count - 1);
    }
    // The display holds at most 99999, and the multiplier counts how often that was taken off:
    // 250000 - 2 x 99999 = 50002.
    const ReducedCounter r = reduce_counter(250000);
    EXPECT_EQ(r.value, 50002);
    EXPECT_EQ(r.multiplier, 2);
    UiWorld::set_param(46, 0);
    // Row 9 shows counter 8, one lower than its row; the multiplier is added to the row's name in
    // brackets.
    machine_state.usage_counters[8] = 250000; // row 9, a count (kind 4)
    show_counters(0);
    counter_row(9);
    EXPECT_EQ(counter_value, 50002);
    EXPECT_EQ(narrow(name_text), narrow(language_text(295)) + " (2)");
    counter_row(26);
    EXPECT_EQ(counter_push_mark, 1);
    UiWorld::set_param(299, 100);
    // 60 units at six an hour are 10 hours, so 90 of the 100 set in P299 remain.
    machine_state.service_counters[SERVICE_TIME_SINCE_CALL] = 60;
    show_counters(0);
    counter_row(1);
    EXPECT_EQ(counter_value, 90) << "100 hours of interval, 10 gone";
}

TEST_F(ServiceHandlers, ProbeReadingsAndTheirMaxima)
{
    chamber_temp = PROBE_MISSING;
    show_probe_readings();
    ASSERT_EQ(screen_code, SCREEN_PROBE_READINGS);
    probe_reading_row(0);
    EXPECT_EQ(probe_state_field, PROBE_STATE_MISSING);
    // All outputs are cleared so that the fill valve is the only one on: row 14 must then show on
    // and row 13 off.
    relay_outputs.fill(0);
    relay_output_set(OUT_FILL_VALVE, true);
    // The rows show a stored reading, so the output change becomes visible only after this
    // refresh.
    refresh_probe_readings();
    probe_reading_row(14);
    EXPECT_EQ(probe_state_field, PROBE_STATE_OUTPUT_ON);
    probe_reading_row(13);
    EXPECT_EQ(probe_state_field, PROBE_STATE_OUTPUT_OFF);

    // Rows 1 to 5 have no maximum; row 6 (the boiler) has.
    tap(2);
    EXPECT_EQ(screen_code, SCREEN_PROBE_READINGS);
    // The first number is the relative maximum, the second the absolute one. The page opens with
    // the first, 210.
    machine_state.probe_maxima[6] = {210, 250};
    tap(6);
    ASSERT_EQ(screen_code, SCREEN_PROBE_DETAIL);
    EXPECT_EQ(probe_max_value, 210);
    no_input();
    board_key_code = 54;
    board_key_flags = INPUT_EVENT;
    pass();
    EXPECT_EQ(probe_max_value, 250) << "the settings key shows the absolute maximum";
    tap(0);
    ASSERT_EQ(screen_code, SCREEN_PROBE_DETAIL_2);
    // Cleared so that the mark checked below comes from the reset.
    max_probe_dirty = 0;
    touch(0);
    pass();
    EXPECT_EQ(machine_state.probe_maxima[6].MAX_REL, 0);
    // The reset clears the relative maximum alone, although the absolute one was on display when
    // it was asked for.
    EXPECT_EQ(machine_state.probe_maxima[6].MAX_ASS, 250);
    // One bit for each reading row: row 6 gives 64, so only that row is marked as changed.
    EXPECT_EQ(max_probe_dirty, 1u << 6);
    EXPECT_EQ(screen_code, SCREEN_PROBE_READINGS);

    // Zone 9: the probes' test on the manual cooking page.
    tap(9);
    EXPECT_EQ(screen_code, SCREEN_MANUAL_COOKING);
    EXPECT_EQ(cooking_origin_screen, SCREEN_PROBE_READINGS);
}

TEST_F(ServiceHandlers, ReadingsRowsByP214)
{
    // The outputs are in tenths: 755 becomes 75 with the half cut off, and anything negative is
    // shown as 0. Channel 0 is read in row 10 and channel 1 in row 11.
    pid_channels[0].output = -40.0f;
    pid_channels[1].output = 755.0f;
    for (int p214 : {0, 1, 2, 3}) {
        UiWorld::set_param(214, static_cast<std::int16_t>(p214));
        show_readings();
        const int rows = p214 == 0 ? 4 : (p214 == 1 ? 10 : 12);
        EXPECT_EQ(list_row_count, rows) << "P214 " << p214;
        // The popup moves up by 22 for each row beyond four: 10 rows give -132 and 12 rows give
        // -176, while the height below grows by the same amount.
        EXPECT_EQ(popup_offset_y, (4 - rows) * 22);
        EXPECT_EQ(reading_list_height, rows * 22 - 88);
    }
    // The loop ended with P214 = 3, so the list has 12 rows and rows 10 and 11 exist.
    reading_row(10);
    EXPECT_EQ(edit_value, 0) << "a negative regulation output shows 0";
    EXPECT_EQ(row_unit_code, 1);
    reading_row(11);
    EXPECT_EQ(edit_value, 75);
    core_point_temps[0] = PROBE_MISSING;
    refresh_readings();
    reading_row(0);
    EXPECT_EQ(reading_missing_mark, 2);
}

// job_pid tells whether a deletion was started: -1 means no job, above 0 a child process. It must
// stay -1 without access and after a no.
TEST_F(ServiceHandlers, AlarmLogIsDeletedOnlyOnYesWithServiceAccess)
{
    show_alarm_log();
    ASSERT_EQ(screen_code, SCREEN_ALARM_LOG);
    tap(2);
    EXPECT_EQ(screen_code, SCREEN_ALARM_LOG) << "no deletion without service access";
    EXPECT_EQ(job_pid, -1);

    set_cycle_flag(CF_TECHNICIAN_ACCESS);
    show_alarm_log();
    tap(2);
    ASSERT_EQ(screen_code, SCREEN_CONFIRM);
    EXPECT_EQ(narrow(confirm_lines[0]), "Delete the alarm log?");
    touch(1); // no
    pass();
    EXPECT_EQ(screen_code, SCREEN_ALARM_LOG);
    EXPECT_EQ(job_pid, -1);
    tap(2);
    touch(0); // yes
    pass();
    EXPECT_EQ(job_code, JOB_DELETE_ALARM_LOG);
    EXPECT_GT(job_pid, 0);

    // The lists: alarms (zone 0), with no entry one row; back to the menu.
    int status = 0;
    (void)waitpid(job_pid, &status, 0);
    job_pid = -1;
    show_alarm_log();
    tap(0);
    ASSERT_EQ(screen_code, SCREEN_ALARM_LOG_2);
    EXPECT_EQ(list_row_count, 1);
    tap(2);
    EXPECT_EQ(screen_code, SCREEN_ALARM_LOG);
}

// Returning from the dial must not set the test up again: a fresh opening puts both switches on
// and takes the speeds from the parameters, which would undo the two changes made here.
TEST_F(ServiceHandlers, TestValueDialKeepsTheTestAsItStands)
{
    UiWorld::set_param(167, 0);
    UiWorld::set_param(46, 0);
    UiWorld::set_param(289, 40);
    show_burner_list();
    tap(0);
    ASSERT_EQ(screen_code, SCREEN_BURNER_TEST);
    tap(4); // switch A off
    // Written directly to the test's speed, so that it differs from the stored parameter without a
    // visit to the slider.
    burner_test_speeds[0] += 300; // a speed moved but not saved
    const std::int32_t speed = burner_test_speeds[0];
    tap(10);
    ASSERT_EQ(screen_code, SCREEN_DIAL_EDITOR);
    EXPECT_EQ(editor_x, 530);
    EXPECT_EQ(editor_y, 70);
    no_input();
    // The dial reads encoder_steps, where the slider reads encoder_delta. Two steps take the value
    // from P289's 40 to 42.
    encoder_steps = 2;
    // Called directly, because pass() has no case for the dial's screen and would fail.
    handle_dial_editor();
    confirm();
    handle_dial_editor();
    EXPECT_EQ(screen_code, SCREEN_BURNER_TEST);
    EXPECT_EQ(current_page, PAGE_BURNER_TEST);
    EXPECT_EQ(burner_test_param_a, 42);
    EXPECT_EQ(burner_test_hold_ignition, 0) << "the switch stays as the technician left it";
    EXPECT_EQ(burner_test_speeds[0], speed);
    EXPECT_EQ(param(289), 40) << "stored only by the save";
}
