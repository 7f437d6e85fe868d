// The relay-board page and the inverter parameter page of this process
// against the simulator's inverters behind the relay board's tunnel: the
// identification the relay-board page asks for, a register read, written and
// read back, an exception and an inverter that does not answer, each shown by
// the page's status marks. The passes run as the main loop runs them: a
// request every 100 ms tick, one receive step and one handler pass.
#include "control/board_status.h"
#include "control/cycle_state.h"
#include "control/relay_link.h"
#include "data/language_tables.h"
#include "data/nameplate.h"
#include "data/param_store.h"
#include "frame/input_devices.h"
#include "frame/wide_text.h"
#include "panel_fixture.h"
#include "platform/clock.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screens/relay_board_pages.h"
#include "statemachine/info_handlers.h"
#include "statemachine/relay_board_handlers.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

void no_input()
{
    touch_flags = 0;
    key_code = key_flags = 0;
    board_key_code = board_key_flags = board_key_repeat_code = board_key_repeat_flags = 0;
    encoder_steps = encoder_delta = 0;
    button_code = BUTTON_NONE;
    button_injected = 0;
    touch_latch = 0;
}

std::string text_of(const WideText &t)
{
    std::string s;
    for (char16_t c : t) {
        if (c == 0)
            break;
        s += static_cast<char>(c);
    }
    return s;
}

class InverterPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("PANEL_TIME_SCALE", "4", 1);
        clock_reload();
        run.root().use_in_process();
        load_language_list();
        current_language = 0;
        load_string_table();
        load_parameters();
        load_tray_list();
        relay_link_flags = 0;
        relay_port_open = 0;
        relay_msg_type = 0;
        send_burner_setup = send_fan_setup = 0;
        cycle_flags.fill(0);
        setup_reply_seen = 0;
        param_values[46] = 1; // P47: a gas oven
        no_input();
    }
    void TearDown() override
    {
        relay_close();
        unsetenv("PANEL_TIME_SCALE");
        clock_reload();
    }

    // Main-loop passes until `done` holds or `most_ticks` ticks have gone.
    bool passes_until(const std::function<bool()> &done, int most_ticks = 400)
    {
        std::int64_t tick_at = clock_monotonic_us();
        for (int ticks = 0; ticks < most_ticks;) {
            const std::int64_t now = clock_monotonic_us();
            if (now - tick_at >= 100000) {
                tick_at = now;
                relay_send();
                ++ticks;
            }
            relay_receive();
            if (screen_code == SCREEN_RELAY_BOARD)
                handle_relay_board();
            else if (screen_code == SCREEN_INVERTER_PARAMS)
                handle_inverter_params();
            no_input();
            if (done())
                return true;
        }
        return false;
    }
    bool request_over()
    {
        return passes_until([] { return (cycle_flags[4] & (CF4_INVERTER_REQUEST | CF4_INVERTER_REPLY)) == 0; });
    }
    void tap(std::uint16_t zone)
    {
        no_input();
        touch_flags = INPUT_EVENT | INPUT_ACTIVE;
        button_code = zone;
        handle_inverter_params();
        no_input();
    }

    PanelRun run{PanelOptions{4.0, false, {}}};
};

} // namespace

TEST_F(InverterPages, IdentificationReadWriteExceptionAndSilence)
{
    run.sim_ok("inverter 1 reg 2000 321");
    // The relay-board page asks the inverter who it is; the answer names it.
    open_relay_board();
    ASSERT_EQ(screen_code, SCREEN_RELAY_BOARD);
    EXPECT_EQ(text_of(text_slots[10]), "FW....");
    ASSERT_TRUE(request_over());
    EXPECT_NE(cycle_flags[4] & CF4_INVERTER_VALUE, 0) << "the drive code identifies the inverter";
    EXPECT_EQ(text_of(text_slots[10]), "QNV: VER157REV000");

    // The settings key opens the inverter page; it starts at register 2000.
    board_key_code = settings_key;
    board_key_flags = INPUT_EVENT;
    handle_relay_board();
    no_input();
    ASSERT_EQ(screen_code, SCREEN_INVERTER_PARAMS);
    EXPECT_EQ(inverter_register_field, 2000);

    tap(3); // Read Param
    EXPECT_EQ(inverter_read_mark, INVERTER_MARK_WAITING);
    ASSERT_TRUE(request_over());
    EXPECT_EQ(inverter_read_mark, INVERTER_MARK_ANSWERED);
    EXPECT_EQ(inverter_reply_field, 321);

    // A value typed and set reaches the drive; read back, it shows.
    tap(1);
    no_input();
    encoder_delta = static_cast<std::int16_t>(77 - inverter_param_value);
    handle_inverter_params();
    no_input();
    tap(1);
    EXPECT_EQ(inverter_param_value, 77);
    tap(4); // Set Param
    ASSERT_TRUE(request_over());
    EXPECT_EQ(inverter_write_mark, INVERTER_MARK_ANSWERED);
    EXPECT_EQ(run.sim_ok("inverter 1 reg 2000"), "77");
    tap(3);
    ASSERT_TRUE(request_over());
    EXPECT_EQ(inverter_reply_field, 77);

    // Every answer an exception: the exception mark, no value.
    run.sim_ok("inverter 1 exception on");
    tap(3);
    ASSERT_TRUE(request_over());
    EXPECT_EQ(inverter_read_mark, INVERTER_MARK_EXCEPTION);
    EXPECT_EQ(inverter_reply_field, 0);
    run.sim_ok("inverter 1 exception off");

    // The drive silent: no answer in time.
    run.sim_ok("inverter 1 silent on");
    tap(3);
    ASSERT_TRUE(request_over());
    EXPECT_EQ(inverter_read_mark, INVERTER_MARK_NO_ANSWER);
    run.sim_ok("inverter 1 silent off");

    // The second inverter is not fitted: no answer from address 2.
    tap(2);
    EXPECT_EQ(inverter_slave_address, 2);
    tap(3);
    ASSERT_TRUE(request_over());
    EXPECT_EQ(inverter_read_mark, INVERTER_MARK_NO_ANSWER);

    // Back to the relay-board page.
    no_input();
    board_key_repeat_code = 4;
    board_key_repeat_flags = 0x08;
    board_key_flags = 0x40;
    handle_inverter_params();
    EXPECT_EQ(screen_code, SCREEN_RELAY_BOARD);
    // The registers read and written on the way leave the inverter identified.
    EXPECT_NE(cycle_flags[4] & CF4_INVERTER_VALUE, 0);
    EXPECT_EQ(text_of(text_slots[10]), "QNV: VER157REV000");
}
