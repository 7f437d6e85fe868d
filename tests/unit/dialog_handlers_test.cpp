// The yes/no dialog's answers and the alarm page's leave rules, run as the
// screen machine runs them: the inputs of a pass, then the handler.
#include "control/alarm_detect.h"
#include "control/board_keys.h"
#include "control/boiler.h"
#include "control/control_pass.h"
#include "control/control_timers.h"
#include "control/cycle_state.h"
#include "control/maintenance_requests.h"
#include "control/phase_scan.h"
#include "data/machine_state.h"
#include "data/working_recipe_copy.h"
#include "frame/input_devices.h"
#include "frame/program_frame.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screens/alarm_texts.h"
#include "screens/clock_fields.h"
#include "screens/cooking_page.h"
#include "screens/home_page.h"
#include "screens/service_pages.h"
#include "statemachine/common_tail.h"
#include "statemachine/dialog_handlers.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"
#include "temp_root.h"
#include "ui_world.h"

#include <gtest/gtest.h>

namespace {

// The counters, the clock and the boiler as a fresh start has them.
void reset_counters_and_clock()
{
    machine_state.boiler_counters = {};
    machine_state.boiler_counters_row1 = {};
    machine_state.service_counters.fill(0);
    delayed_start = {};
    clock_now = {};
    core_probe_in_use = 0;
    boiler_state = 0;
    last_input_time = now_time = 0;
}

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.use_in_process();
        reset_counters_and_clock();
        UiWorld::set_param(74, 30); // the idle time-out answers after 30 s without input
    }
    void TearDown() override
    {
        while (reap_save_child() == 0) {
        }
        service_value_ptrs.fill(nullptr);
    }
    TempRoot root;
    UiWorld world;
};

void no_input()
{
    touch_flags = 0;
    key_code = 0;
    key_flags = 0;
    board_key_code = board_key_repeat_code = board_key_repeat_flags = board_key_flags = 0;
    encoder_steps = 0;
    button_code = BUTTON_NONE;
    last_input_time = now_time = 100;
}

void back_key()
{
    no_input();
    board_key_repeat_code = BOARD_KEY_HOME;
    board_key_repeat_flags = BOARD_KEY_SHORT_PRESS;
    board_key_flags = INPUT_RELEASED;
}

void touch(std::uint16_t zone)
{
    no_input();
    touch_flags = INPUT_EVENT | INPUT_ACTIVE;
    button_code = zone;
}

// The dialog as its opener shows it: a question (or a notice) over `page` of
// `screen`, focus on the second button.
void open_dialog(std::uint8_t screen, std::int16_t page, std::uint8_t mode, std::uint8_t style)
{
    previous_screen = screen;
    previous_page = page;
    confirm_mode = mode;
    confirm_style = style;
    screen_code = SCREEN_CONFIRM;
    show_page(PAGE_CONFIRM, 1, 1);
}

} // namespace

TEST_F(Dialogs, FocusTouchesAndTheIdleTimeOut)
{
    // A question: a touch on the first button answers yes.
    std::uint32_t counter = 1234;
    service_value_ptrs[3] = &counter;
    list_selected_row = 3;
    open_dialog(SCREEN_COUNTERS, 708, 0, 0);
    touch(0);
    handle_confirm_dialog();
    EXPECT_EQ(counter, 0u);
    EXPECT_EQ(counters_reset_pending, 1);
    EXPECT_NE(touch_flags & INPUT_CONSUMED, 0) << "the touch is not taken again by the next page";

    // A notice: only the second button counts; the first zone does nothing.
    // The counters page the answer shows points its rows at the real
    // counters again: the test's counter is put back before each question.
    counter = 99;
    counters_reset_pending = 0;
    service_value_ptrs[3] = &counter;
    open_dialog(SCREEN_COUNTERS, 708, 1, 0);
    touch(0);
    handle_confirm_dialog();
    EXPECT_EQ(screen_code, SCREEN_CONFIRM);
    touch(1);
    handle_confirm_dialog();
    EXPECT_EQ(counter, 99u) << "the second button answers no";

    // The encoder moves the focus to yes, the back key answers with it.
    service_value_ptrs[3] = &counter;
    open_dialog(SCREEN_COUNTERS, 708, 0, 0);
    no_input();
    encoder_steps = -1;
    handle_confirm_dialog();
    EXPECT_EQ(focus_index, 0);
    back_key();
    handle_confirm_dialog();
    EXPECT_EQ(counter, 0u);

    // Left alone for P74 seconds it answers no.
    counter = 5;
    service_value_ptrs[3] = &counter;
    open_dialog(SCREEN_COUNTERS, 708, 0, 0);
    focus_set(0);
    no_input();
    now_time = last_input_time + 30;
    handle_confirm_dialog();
    EXPECT_EQ(counter, 5u);
    EXPECT_NE(screen_code, SCREEN_CONFIRM);
}

TEST_F(Dialogs, CounterResetsByRow)
{
    std::uint32_t counter = 777;
    // A service interval is set, so that the counters page shown after the
    // answer leaves the count since the last service call as it is.
    UiWorld::set_param(299, 500);
    struct Case {
        int row;
        bool service_reference_cleared;
    };
    for (const Case c : {Case{1, true}, Case{5, false}}) {
        SCOPED_TRACE(c.row);
        counter = 777;
        machine_state.service_counters[11] = 40;
        service_value_ptrs.fill(nullptr);
        service_value_ptrs[static_cast<std::size_t>(c.row)] = &counter;
        list_selected_row = static_cast<std::int16_t>(c.row);
        open_dialog(SCREEN_COUNTERS, 708, 0, 0);
        touch(0);
        handle_confirm_dialog();
        EXPECT_EQ(counter, 0u);
        EXPECT_EQ(machine_state.service_counters[11], c.service_reference_cleared ? 0u : 40u);
    }
    // A row without a counter resets nothing.
    service_value_ptrs.fill(nullptr);
    counters_reset_pending = 0;
    list_selected_row = 8;
    open_dialog(SCREEN_COUNTERS, 708, 0, 0);
    touch(0);
    handle_confirm_dialog();
    EXPECT_EQ(counters_reset_pending, 0);
}

TEST_F(Dialogs, BurnerTestDefaultsAndStartGivesWayToTheCycle)
{
    burner_under_test = 2;
    UiWorld::set_param(155, 12);
    UiWorld::set_param(156, 30);
    UiWorld::set_param(157, 45);
    open_dialog(SCREEN_BURNER_TEST, 703, 0, 0);
    touch(0);
    handle_confirm_dialog();
    EXPECT_EQ(burner_test_speeds, (std::array<std::int32_t, 3>{1200, 3000, 4500}));
    EXPECT_EQ(burner_test_bars, (std::array<std::int32_t, 3>{40, 100, 150}));
    EXPECT_EQ(current_page, 703) << "the page beneath is shown again";
    EXPECT_EQ(screen_code, SCREEN_BURNER_TEST);

    // START over the manual cooking page: phase 1 bound, the page 711 again.
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 20));
    shown_phase = 3;
    open_dialog(SCREEN_MANUAL_COOKING, 711, 0, 1);
    no_input();
    board_key_code = BOARD_KEY_START_STOP;
    board_key_flags = INPUT_EVENT;
    handle_confirm_dialog();
    EXPECT_EQ(screen_code, SCREEN_MANUAL_COOKING);
    EXPECT_EQ(current_page, 711);
    EXPECT_EQ(shown_phase, 1);
    EXPECT_EQ(set_temperature, 180);
}

TEST_F(Dialogs, AlarmPageLeavesOnlyWhereItMay)
{
    struct Case {
        const char *what;
        std::uint64_t word;
        std::uint16_t shown;
        std::uint8_t mode;
        bool back, door_opened;
        bool leaves;
    };
    const Case cases[] = {
        {"a severe alarm stays", alarm_bit(4), 4, 0, true, false, false},
        {"the boiler probe is severe, though repeated", alarm_bit(23), 23, 0, true, false, false},
        {"severe beside an attention alarm stays", alarm_bit(4) | alarm_bit(25), 4, 0, true, false, false},
        {"an attention alarm leaves on the back key", alarm_bit(25), 25, 0, true, false, true},
        {"nor without the key", alarm_bit(25), 25, 0, false, false, false},
        {"no alarm left: the back key leaves", 0, 4, 0, true, false, true},
        {"the detergent alarm during washing", alarm_bit(37), 37, MODE_SOFT_CLEAN, true, false, true},
        {"the door alarm leaves when the door opens", alarm_bit(42), 42, 0, false, true, true},
        {"the connection alarm stays", alarm_bit(0), 0, 0, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        alarm_word = c.word;
        shown_alarm_number = c.shown;
        operating_mode = c.mode;
        alarm_return_screen = SCREEN_HOME;
        alarm_return_page = PAGE_HOME;
        screen_code = SCREEN_ALARM;
        current_page = PAGE_ALARM;
        cycle_flags[2] = c.door_opened ? 0x40 : 0;
        if (c.back)
            back_key();
        else
            no_input();
        handle_alarm_page();
        EXPECT_EQ(screen_code != SCREEN_ALARM, c.leaves);
        if (c.leaves) {
            EXPECT_EQ(screen_code, SCREEN_HOME);
            EXPECT_EQ(current_page, PAGE_HOME) << "the home page is built again";
        }
    }
}

TEST_F(Dialogs, LeavingAcknowledgesAndCountsADrainFailure)
{
    // A drain alarm during a descaling program: a drain failure, the step ended.
    alarm_word = alarm_bit(ALARM_NO_DRAIN);
    shown_alarm_number = ALARM_NO_DRAIN;
    operating_mode = MODE_DE_CLEAN;
    program_ticks_left = 1000;
    boiler_step_timer = 300;
    drain_failures = 0;
    alarm_return_screen = SCREEN_WASHING;
    alarm_return_page = 740;
    back_key();
    handle_alarm_page();
    EXPECT_EQ(drain_failures, 1);
    EXPECT_EQ(program_ticks_left, 700u);
    EXPECT_EQ(boiler_step_timer, 0);
    EXPECT_NE(control_flags[3] & 0x80, 0);
    EXPECT_EQ(alarm_word, 0u);
    EXPECT_EQ(shown_alarm_number, NO_ALARM_SHOWN);

    // The one-shot alarms are cleared; a remembered one stays in the memory.
    alarm_word = alarm_bit(ALARM_RTC_ERROR) | alarm_bit(ALARM_OPEN_DOOR_COOLING) | alarm_bit(ALARM_QUENCHING_PROBE);
    shown_alarm_number = ALARM_QUENCHING_PROBE;
    alarm_memory = 0;
    operating_mode = 0;
    alarm_return_screen = SCREEN_HOME;
    back_key();
    handle_alarm_page();
    EXPECT_EQ(alarm_word, alarm_bit(ALARM_QUENCHING_PROBE));
    EXPECT_EQ(alarm_memory, alarm_bit(ALARM_QUENCHING_PROBE));
    EXPECT_EQ(shown_alarm_number, ALARM_QUENCHING_PROBE);
}

TEST_F(Dialogs, AlarmPageBuildsThePageBeneathAgain)
{
    // A popup (the pause notice over the cooking page) comes back over its
    // page, and keeps its own return.
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 20));
    alarm_word = alarm_bit(ALARM_QUENCHING_PROBE);
    shown_alarm_number = ALARM_QUENCHING_PROBE;
    previous_screen = SCREEN_MANUAL_COOKING;
    previous_page = PAGE_COOKING;
    alarm_return_screen = SCREEN_PAUSE;
    alarm_return_page = 746;
    alarm_return_rebuild = 1;
    screen_code = SCREEN_ALARM;
    back_key();
    handle_alarm_page();
    EXPECT_EQ(screen_code, SCREEN_PAUSE);
    EXPECT_EQ(current_page, 746);
    EXPECT_EQ(focus_index, 0);
    EXPECT_EQ(previous_screen, SCREEN_MANUAL_COOKING);
    EXPECT_EQ(previous_page, PAGE_COOKING);

    // The maintenance reminder is built again without taking a new return.
    maint_requests = 0x20;
    previous_screen = SCREEN_HOME;
    previous_page = PAGE_HOME;
    alarm_return_screen = SCREEN_REMINDER;
    alarm_return_page = 747;
    screen_code = SCREEN_ALARM;
    current_page = PAGE_ALARM;
    back_key();
    handle_alarm_page();
    EXPECT_EQ(screen_code, SCREEN_REMINDER);
    EXPECT_EQ(previous_screen, SCREEN_HOME);
    EXPECT_EQ(previous_page, PAGE_HOME);

    // The cooking page: its phase bound again, page 711.
    shown_phase = 1;
    set_temperature = 0;
    alarm_return_screen = SCREEN_MANUAL_COOKING;
    alarm_return_page = PAGE_COOKING;
    screen_code = SCREEN_ALARM;
    back_key();
    handle_alarm_page();
    EXPECT_EQ(screen_code, SCREEN_MANUAL_COOKING);
    EXPECT_EQ(current_page, PAGE_COOKING);
    EXPECT_EQ(set_temperature, 180);

    // The clock beside the alarm box is drawn again; the page stays the alarm page.
    alarm_return_screen = SCREEN_HOME;
    screen_code = SCREEN_ALARM;
    current_page = PAGE_ALARM;
    clock_changed = 1;
    no_input();
    handle_alarm_page();
    EXPECT_EQ(current_page, PAGE_ALARM);
    EXPECT_EQ(clock_changed, 0);
    EXPECT_EQ(redraw_request, 1);

    // The clock alarm, once shown, is acknowledged until main restarts.
    shown_alarm_number = ALARM_RTC_ERROR;
    alarm_word = alarm_bit(ALARM_RTC_ERROR);
    tick_flags[1] = 0;
    handle_alarm_page();
    EXPECT_NE(tick_flags[1] & 0x08, 0);
}
