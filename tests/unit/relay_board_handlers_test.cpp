// The relay-board page, its sliders and download, the inverter parameter page
// and the address procedure, with the tunnel's answers set by the test: the
// power lines and steps as shown, the slider limits and locks, what the save
// stores, how a download ends, the status marks of the inverter page and the
// procedure's steps and requests.
#include "control/alarm_detect.h"
#include "control/board_status.h"
#include "control/control_timers.h"
#include "control/cycle_state.h"
#include "control/relay_link.h"
#include "data/language_tables.h"
#include "data/nameplate.h"
#include "data/param_store.h"
#include "data/service_records.h"
#include "data_test_support.h"
#include "frame/input_devices.h"
#include "frame/program_frame.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screens/relay_board_pages.h"
#include "screens/ui_text.h"
#include "statemachine/relay_board_handlers.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"
#include "temp_root.h"
#include "ui_world.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

namespace {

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
    last_input_time = now_time = 100;
}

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

void back()
{
    no_input();
    board_key_repeat_code = 4;
    board_key_repeat_flags = 0x08;
    board_key_flags = 0x40;
}

void pass()
{
    switch (screen_code) {
    case SCREEN_RELAY_BOARD: handle_relay_board(); break;
    case SCREEN_BOARD_SLIDER: handle_board_slider(); break;
    case SCREEN_INVERTER_DOWNLOAD: handle_inverter_download(); break;
    case SCREEN_BOARD_NOTE: handle_board_note(); break;
    case SCREEN_INVERTER_PARAMS: handle_inverter_params(); break;
    case SCREEN_PROCEDURE: handle_procedure(); break;
    default: FAIL() << "no relay-board handler for screen " << int(screen_code);
    }
}

void tap(std::uint16_t zone)
{
    touch(zone);
    pass();
}

std::vector<std::uint8_t> request_sent()
{
    return {inverter_request.begin(), inverter_request.begin() + 6};
}

// The tunnel's answer to the request sent: `reply` from the inverter.
void answer(std::initializer_list<std::uint8_t> reply)
{
    inverter_reply.fill(0);
    std::size_t i = 0;
    for (std::uint8_t b : reply)
        inverter_reply[i++] = b;
    cycle_flags[4] |= CF4_INVERTER_REPLY;
}

// The tunnel's replies ran out without an answer from the inverter.
void no_answer(std::initializer_list<std::uint8_t> last_reply = {})
{
    inverter_reply.fill(0);
    std::size_t i = 0;
    for (std::uint8_t b : last_reply)
        inverter_reply[i++] = b;
    reply_countdown = 0;
}

class RelayBoardHandlers : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.use_in_process();
        std::filesystem::create_directories(root.host("/var/tmp"));
        load_language_list();
        current_language = 0;
        load_string_table();
        load_parameters();
        ASSERT_EQ(param_db_error, 0);
        load_tray_list();
        setup_state = SETUP_COMPLETE;
        cycle_flags.fill(0);
        relay_link_flags = 0;
        UiWorld::set_param(47, 1);
        no_input();
    }
    TempRoot root;
    UiWorld world;
};

} // namespace

TEST_F(RelayBoardHandlers, PageShowsThePowerOfTheModelAndItsSteps)
{
    tray_model_values[0] = {1, 4500, 0};
    UiWorld::set_param(150, 0);
    UiWorld::set_param(171, 2);
    show_relay_board();
    EXPECT_EQ(screen_code, SCREEN_RELAY_BOARD);
    EXPECT_EQ(narrow(text_slots[5]), "Power group 1: 4.50kW");
    EXPECT_EQ(narrow(text_slots[6]), "");
    EXPECT_EQ(six_step_values[0], param(173) * 2) << "doubled when P171 is 2";
    EXPECT_EQ(relay_fan_field, param(6));
    EXPECT_EQ(relay_item_selectors[6], param(182) + 1);
    EXPECT_EQ(relay_item_selectors[0], 27);
    EXPECT_EQ(narrow(text_slots[10]), "");

    tray_model_values[0] = {2, 5500, 5250};
    show_relay_board();
    EXPECT_EQ(narrow(text_slots[6]), "Power group 2: 5.25kW");
    // The inverter's identification.
    cycle_flags[4] |= CF4_INVERTER_VALUE;
    inverter_reply_word = 157;
    inverter_reply_value = 12;
    show_relay_board();
    EXPECT_EQ(narrow(text_slots[10]), "QNV: VER157REV012");
    cycle_flags[4] |= CF4_INVERTER_REQUEST;
    relay_link_flags |= LINK_INVERTER_EXPECTED;
    show_relay_board();
    EXPECT_EQ(narrow(text_slots[10]), "FW....");
    // An electric oven has no inverter choice and refuses zone 9.
    cycle_flags[4] = 0;
    relay_link_flags = 0;
    UiWorld::set_param(47, 0);
    show_relay_board();
    EXPECT_EQ(relay_item_selectors[6], 0);
    tap(9);
    EXPECT_EQ(relay_item_selectors[6], 0);
    UiWorld::set_param(47, 1);
    show_relay_board();
    tap(9);
    EXPECT_EQ(relay_item_selectors[6], param(182) == 0 ? 2 : 1);
}

TEST_F(RelayBoardHandlers, StepSlidersKeepTheStepsInOrder)
{
    UiWorld::set_param(171, 1);
    show_relay_board();
    struct Case {
        std::uint16_t zone;
        int min, max;
    };
    const Case cases[] = {
        {1, 500, six_step_values[1]},
        {3, six_step_values[1], six_step_values[3]},
        {6, six_step_values[4], 1400},
    };
    set_cycle_flag(CF_TECHNICIAN_ACCESS);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zone);
        show_relay_board();
        tap(c.zone);
        ASSERT_EQ(screen_code, SCREEN_BOARD_SLIDER);
        EXPECT_EQ(current_page, PAGE_BOARD_SLIDER_STEP);
        EXPECT_EQ(relay_item_selectors[c.zone - 1u], 68 + c.zone);
        EXPECT_EQ(edit_min, c.min);
        EXPECT_EQ(edit_max, c.max);
        back();
        pass();
        EXPECT_EQ(screen_code, SCREEN_RELAY_BOARD);
        EXPECT_EQ(relay_item_selectors[c.zone - 1u], 27 + c.zone - 1);
    }
    // 20 a unit; OK takes the value; clamped at the next step.
    show_relay_board();
    tap(2);
    const int step2 = six_step_values[1];
    no_input();
    encoder_delta = 1;
    pass();
    EXPECT_EQ(edit_value, std::min(step2 + 20, static_cast<int>(six_step_values[2])));
    confirm();
    pass();
    EXPECT_EQ(six_step_values[1], std::min(step2 + 20, static_cast<int>(six_step_values[2])));
    // The fan parameter's slider: P172's limits, 1 a unit.
    tap(0);
    EXPECT_EQ(current_page, PAGE_BOARD_SLIDER_FAN);
    EXPECT_EQ(edit_min, param_descriptors[171].MIN_VALUE);
    EXPECT_EQ(edit_max, param_descriptors[171].MAX_VALUE);
    back();
    pass();

    // Without service access a step whose parameter is locked cannot move.
    clear_cycle_flag(CF_TECHNICIAN_ACCESS);
    param_descriptors[173].DEC |= DEC_EDIT_LOCK; // P174, step 2
    show_relay_board();
    tap(2);
    EXPECT_EQ(edit_min, edit_max);
    EXPECT_EQ(edit_min, six_step_values[1]);
}

TEST_F(RelayBoardHandlers, SaveStoresTheFanSettingsAndDownloads)
{
    UiWorld::set_param(171, 2);
    show_relay_board();
    tap(7); // the default steps: 500 to 1400 by 180, doubled
    EXPECT_EQ(six_step_values[0], 1000);
    EXPECT_EQ(six_step_values[5], 2800);
    tap(9);
    const std::uint8_t choice = relay_item_selectors[6];
    send_fan_setup = 0;
    tap(8);
    EXPECT_EQ(screen_code, SCREEN_INVERTER_DOWNLOAD);
    EXPECT_EQ(send_fan_setup, 1);
    EXPECT_EQ(download_timeout, DOWNLOAD_SECONDS);
    EXPECT_EQ(param(173), 500) << "halved when P171 is 2";
    EXPECT_EQ(param(178), 1400);
    EXPECT_EQ(param(182), choice - 1);
    EXPECT_EQ(db_int(root, "/database/parametri.db", "SELECT SET_VALUE FROM PARAMETRI WHERE NUMERO=178"), 1400);
    EXPECT_EQ(db_int(root, "/database/parametri.db", "SELECT SET_VALUE FROM PARAMETRI WHERE NUMERO=182"), choice - 1);
    // While the fan setup has not gone out, nothing ends.
    pass();
    EXPECT_EQ(screen_code, SCREEN_INVERTER_DOWNLOAD);
}

TEST_F(RelayBoardHandlers, DownloadWithoutAnInverterEndsOnTheBoardsAnswer)
{
    struct Case {
        bool acknowledged;
        std::uint8_t reply_type, status;
        bool timed_out;
        int outcome;
    };
    const Case cases[] = {
        {true, RELAY_MSG_SETUP_REPLY, 2, false, 1},  // acknowledged with the status 2: success at once
        {false, 0, 2, false, -1},                     // the status 2 without the acknowledgement: failure at once
        {false, 0, 0, false, 0},                      // waiting
        {true, RELAY_MSG_SETUP_REPLY, 0, false, 0},   // acknowledged, the status not yet given
        {false, 0, 0, true, -1},                      // the time-out is over: failure
        {true, RELAY_MSG_SETUP_REPLY, 2, true, 1},    // the acknowledgement counts even at the end
    };
    for (const Case &c : cases)
        EXPECT_EQ(download_outcome_without_inverter(c.acknowledged, c.reply_type, c.status, c.timed_out), c.outcome)
            << c.acknowledged << " " << int(c.reply_type) << " " << int(c.status) << " " << c.timed_out;

    // The whole page: the acknowledgement ends it with the success notice.
    show_relay_board();
    tap(8);
    ASSERT_EQ(screen_code, SCREEN_INVERTER_DOWNLOAD);
    send_fan_setup = 0;
    relay_reply.fill(0);
    relay_reply[1] = RELAY_MSG_SETUP_REPLY;
    relay_reply[29] = 2;
    setup_reply_seen = 1;
    no_input();
    pass();
    EXPECT_EQ(screen_code, SCREEN_BOARD_NOTE);
    EXPECT_EQ(narrow(text_slots[1]), narrow(language_text(253)));
    EXPECT_EQ(download_timeout, 0);
    tap(0);
    EXPECT_EQ(screen_code, SCREEN_RELAY_BOARD);

    // A status reply with the failure mark: the failure notice and the buzzer.
    tap(8);
    send_fan_setup = 0;
    relay_reply.fill(0);
    relay_reply[29] = 2;
    setup_reply_seen = 0;
    buzzer_request = 0;
    no_input();
    pass();
    EXPECT_EQ(screen_code, SCREEN_BOARD_NOTE);
    EXPECT_EQ(narrow(text_slots[1]), narrow(language_text(474)));
    EXPECT_EQ(buzzer_request, 4);
}

TEST_F(RelayBoardHandlers, InverterPageReadsWritesAndMarksTheAnswer)
{
    db_exec(root, "/database/parametri.db", "DELETE FROM PARAM_INVERTER WHERE ID=2000 AND TIPO=0;");
    UiWorld::set_param(182, 0);
    UiWorld::set_param(171, 1);
    operating_substate = 0;
    show_inverter_params();
    EXPECT_EQ(screen_code, SCREEN_INVERTER_PARAMS);
    EXPECT_EQ(inverter_register_field, 2000) << "no row: register 2000";
    EXPECT_EQ(inverter_param_value, 0);
    EXPECT_EQ(inverter_slave_address, 1);
    EXPECT_EQ(inverter_read_mark, INVERTER_MARK_WAITING);

    db_exec(root, "/database/parametri.db", "INSERT INTO PARAM_INVERTER VALUES (2000, 0, 50, 10, 90, 50, 'speed');");
    operating_substate = 0;
    show_inverter_params();
    EXPECT_EQ(inverter_param_value, 50);

    // Read Param: function 3, one register, to inverter 1.
    tap(3);
    EXPECT_EQ(request_sent(), (std::vector<std::uint8_t>{1, 3, 0x07, 0xD0, 0, 1}));
    EXPECT_NE(cycle_flags[4] & CF4_INVERTER_REQUEST, 0);
    tap(0); // the register cannot be edited while the request is pending
    EXPECT_EQ(inverter_field_editing, 0);
    answer({1, 3, 2, 0x00, 0x2A});
    no_input();
    pass();
    EXPECT_EQ(inverter_read_mark, INVERTER_MARK_ANSWERED);
    EXPECT_EQ(inverter_reply_field, 42);
    EXPECT_EQ(cycle_flags[4] & (CF4_INVERTER_REQUEST | CF4_INVERTER_REPLY), 0);

    // An exception, then no answer at all, then another inverter's answer.
    tap(3);
    no_answer({1, 0x83, 4});
    no_input();
    pass();
    EXPECT_EQ(inverter_read_mark, INVERTER_MARK_EXCEPTION);
    EXPECT_EQ(inverter_reply_field, 0);
    tap(3);
    no_answer();
    no_input();
    pass();
    EXPECT_EQ(inverter_read_mark, INVERTER_MARK_NO_ANSWER);
    tap(2);
    EXPECT_EQ(inverter_slave_address, 2);
    tap(3);
    EXPECT_EQ(request_sent()[0], 2);
    answer({1, 3, 2, 0x00, 0x2A});
    no_input();
    pass();
    EXPECT_EQ(inverter_reply_field, 0) << "an answer of another inverter shows no value";
    tap(2);

    // The value within its row's limits, wrapping; Set Param writes and stores it.
    tap(1);
    ASSERT_EQ(inverter_field_editing, 1);
    EXPECT_EQ(edit_min, 10);
    EXPECT_EQ(edit_max, 90);
    no_input();
    encoder_delta = 45;
    pass();
    EXPECT_EQ(inverter_param_value, 10) << "above the maximum: the minimum";
    tap(4);
    EXPECT_EQ(inverter_field_editing, 1) << "no request while a field is edited";
    confirm();
    pass();
    EXPECT_EQ(inverter_field_editing, 0);
    tap(4);
    EXPECT_EQ(request_sent(), (std::vector<std::uint8_t>{1, 6, 0x07, 0xD0, 0, 10}));
    EXPECT_EQ(db_int(root, "/database/parametri.db", "SELECT SET_VALUE FROM PARAM_INVERTER WHERE ID=2000 AND TIPO=0"),
              10);
    answer({1, 6, 0x07, 0xD0, 0, 10});
    no_input();
    pass();
    EXPECT_EQ(inverter_write_mark, INVERTER_MARK_ANSWERED);
    EXPECT_EQ(inverter_read_mark, INVERTER_MARK_WAITING);

    // The register wraps 3000 -> 1 and 1 -> 3000 while it is edited.
    tap(0);
    inverter_reply_marker = 3000;
    no_input();
    encoder_delta = 1;
    pass();
    EXPECT_EQ(inverter_reply_marker, 1);
    no_input();
    encoder_delta = -1;
    pass();
    EXPECT_EQ(inverter_reply_marker, 3000);
    tap(0);
    back();
    pass();
    EXPECT_EQ(screen_code, SCREEN_RELAY_BOARD);
}

TEST_F(RelayBoardHandlers, ProcedureWithOneOrTwoInverters)
{
    // One heating group: the first inverter found ends the procedure.
    tray_model_values[0] = {1, 550, 0};
    UiWorld::set_param(150, 0);
    show_relay_board();
    tap(10);
    ASSERT_EQ(screen_code, SCREEN_PROCEDURE);
    EXPECT_EQ(narrow(text_slots[2]), "Searching inverter 1");
    EXPECT_EQ(list_row_count, 1);
    tap(0);
    EXPECT_EQ(request_sent(), (std::vector<std::uint8_t>{1, 4, 0, 156, 0, 1}));
    EXPECT_EQ(narrow(text_slots[5]), narrow(language_text(533)));
    answer({1, 4, 2, 0, 1});
    no_input();
    pass();
    EXPECT_EQ(operating_substate, 8);
    EXPECT_EQ(narrow(text_slots[5]), narrow(language_text(538)));
    EXPECT_EQ(inverter_presence, 1);
    EXPECT_EQ(narrow(page_button_text), narrow(language_text(542)));
    tap(0); // the end: back to the start
    EXPECT_EQ(operating_substate, 0);

    // Two groups and no inverter at address 1: the address is given by broadcast,
    // asked again, stored; then the second inverter the same way.
    tray_model_values[0] = {2, 550, 550};
    show_relay_board();
    tap(10);
    tap(0);
    no_answer();
    no_input();
    pass();
    EXPECT_EQ(operating_substate, 1);
    EXPECT_EQ(narrow(text_slots[5]), "Disconnect inverter 2") << "the other one must not take address 1";
    tap(0);
    EXPECT_EQ(request_sent(), (std::vector<std::uint8_t>{0, 6, 0, 156, 0, 1}));
    no_answer(); // a broadcast is not answered
    no_input();
    pass();
    EXPECT_EQ(operating_substate, 2);
    EXPECT_EQ(request_sent(), (std::vector<std::uint8_t>{1, 4, 0, 156, 0, 1})) << "sent in the same pass";
    answer({1, 4, 2, 0, 1});
    no_input();
    pass();
    EXPECT_EQ(operating_substate, 3);
    EXPECT_EQ(request_sent(), (std::vector<std::uint8_t>{1, 6, 0x03, 0x1F, 0, 1}));
    answer({1, 6, 0x03, 0x1F, 0, 1});
    no_input();
    pass();
    EXPECT_EQ(operating_substate, 4);
    EXPECT_EQ(narrow(text_slots[2]), "Searching inverter 2");
    EXPECT_EQ(list_row_count, 2);
    tap(0);
    EXPECT_EQ(request_sent()[0], 2);
    no_answer();
    no_input();
    pass();
    EXPECT_EQ(operating_substate, 5);
    EXPECT_EQ(narrow(text_slots[5]), "Disconnect inverter 1");
    tap(0);
    EXPECT_EQ(request_sent(), (std::vector<std::uint8_t>{0, 6, 0, 156, 0, 2}));
    no_answer();
    no_input();
    pass();
    EXPECT_EQ(operating_substate, 6);
    answer({2, 4, 2, 0, 2});
    no_input();
    pass();
    EXPECT_EQ(operating_substate, 7);
    EXPECT_EQ(narrow(text_slots[2]), "Storing address 2");
    answer({2, 6, 0x03, 0x1F, 0, 1});
    no_input();
    pass();
    EXPECT_EQ(operating_substate, 8);
    EXPECT_EQ(narrow(text_slots[5]), narrow(language_text(536)));
    EXPECT_EQ(narrow(text_slots[6]), narrow(language_text(537)));
    EXPECT_EQ(inverter_presence, 3);

    // An inverter that does not answer after its address was given: failed.
    show_relay_board();
    tap(10);
    tap(0);
    no_answer();
    no_input();
    pass();
    tap(0);
    no_answer();
    no_input();
    pass();
    no_answer();
    no_input();
    pass();
    EXPECT_EQ(operating_substate, 9);
    EXPECT_EQ(narrow(text_slots[2]), narrow(language_text(540)));
    back();
    pass();
    EXPECT_EQ(screen_code, SCREEN_RELAY_BOARD);
}
