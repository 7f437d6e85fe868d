// The panel's relay link, status decoding and tick service in this process,
// against the real simulator over its pseudo-terminal: the simulator's faults
// and model on one side, the link's acceptance on the other.
#include "control/alarm_detect.h"
#include "control/board_status.h"
#include "control/boiler.h"
#include "control/control_pass.h"
#include "control/cycle_state.h"
#include "control/fan.h"
#include "control/gas_heating.h"
#include "control/maintenance_requests.h"
#include "control/relay_link.h"
#include "control/tick_service.h"
#include "data/machine_state.h"
#include "data/param_store.h"
#include "data/working_recipe.h"
#include "frame/device_helpers.h"
#include "frame/input_devices.h"
#include "frame/program_frame.h"
#include "panel_fixture.h"
#include "platform/clock.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace {

void set_param_for_test(int number, int value) { param_values[static_cast<std::size_t>(number - 1)] = static_cast<std::int16_t>(value); }

class LinkAgainstSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("PANEL_TIME_SCALE", "5", 1);
        run.root().use_in_process();
        relay_link_flags = 0;
        relay_port_open = 0;
        relay_msg_type = 0;
        send_burner_setup = send_fan_setup = 0;
        relay_outputs.fill(0);
        param_values.fill(0);
        param_values[75] = 1; // Celsius
        alarm_word = 0;
        cycle_flags.fill(0);
        tick_flags = {};
        tick_service_start_values();
        board_inputs = BOARD_INPUTS_START;
        input_stable_count = 5;
        link_alive_counter = LINK_ALIVE_STARTUP_TICKS;
        setup_reply_seen = 0;
        burner_command.fill(0);
        tick_base = clock_monotonic_us();
    }
    void TearDown() override
    {
        relay_close();
        unsetenv("PANEL_TIME_SCALE");
    }

    // Superloop passes as the frame runs them (tick, send, receive, tick service)
    // until `ticks` ticks have been taken.
    void run_ticks(int ticks)
    {
        for (int taken = 0; taken < ticks;) {
            const std::int64_t now = clock_monotonic_us();
            if (now - tick_base >= 100000) {
                tick_base = now;
                tick_flags[0] |= TICK_EVENT;
                relay_send();
                ++taken;
            }
            relay_receive();
            tick_service();
            tick_flags[0] &= static_cast<std::uint8_t>(~(0x01 | 0x02 | 0x10 | 0x20 | 0x40 | 0x80));
            tick_flags[1] &= static_cast<std::uint8_t>(~0x10);
        }
    }
    // Passes until the condition holds or `ticks` ticks have gone by.
    bool run_until(const std::function<bool()> &condition, int ticks = 200)
    {
        for (int i = 0; i < ticks; ++i) {
            if (condition())
                return true;
            run_ticks(1);
        }
        return condition();
    }
    // Ticks until a valid reply refreshed the link.
    bool refreshed()
    {
        link_alive_counter = 60;
        return run_until([] { return link_alive_counter > 60; }, 40);
    }

    // A time scale that leaves the 200 ms reply wait 40 ms of real time.
    PanelRun run{PanelOptions{5.0, false, {}}};
};

} // namespace

TEST_F(LinkAgainstSim, ModelValuesReachTheProcessImage)
{
    run.sim_ok("probe chamber 181.4");
    run.sim_ok("probe core2 55");
    run.sim_ok("probe boiler missing");
    ASSERT_TRUE(run_until([] { return chamber_temp == 181; }));
    EXPECT_EQ(core_point_temps[1], 55);
    EXPECT_EQ(boiler_temp, PROBE_MISSING);
    EXPECT_EQ(components_temp, 35) << "the electronics at about 35 degrees";
    EXPECT_TRUE(board_inputs & INPUT_DOOR_CLOSED);

    // The door input changes only after three equal replies, then stays.
    run.sim_ok("door open");
    ASSERT_TRUE(run_until([] { return !(board_inputs & INPUT_DOOR_CLOSED); }));
    run.sim_ok("door close");
    ASSERT_TRUE(run_until([] { return (board_inputs & INPUT_DOOR_CLOSED) != 0; }));

    // A held board key reaches the key helpers.
    run.sim_ok("board-key-hold 2");
    ASSERT_TRUE(run_until([] { return board_key_raw == 2; }));
    run.sim_ok("board-key 0");
    ASSERT_TRUE(run_until([] { return board_key_raw == 0; }));

    // Setup requests are acknowledged with type-2 replies.
    send_burner_setup = 1;
    ASSERT_TRUE(run_until([] { return setup_reply_seen == 1; }));
    run_ticks(5);
    EXPECT_EQ(send_burner_setup, 0);
    const std::string frames = run.sim_ok("relay-frames");
    for (const char *t : {"t1=1", "t2=1", "t3=1", "t4=1"})
        EXPECT_NE(frames.find(t), std::string::npos) << frames;
}

TEST_F(LinkAgainstSim, LineFaultsAreDroppedAndTheLinkRecovers)
{
    ASSERT_TRUE(refreshed()) << run.sim("relay-frames");
    struct Case {
        const char *fault;
        bool taken; // the reply still counts
    };
    const Case cases[] = {
        {"pieces", true},      {"trailing", true},     {"bad-crc", false}, {"bad-start", false},
        {"no-echo", false},    {"long-length", false}, {"gap", false},     {"silence", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        run.sim_ok(std::string("relay-fault ") + c.fault + " on");
        run_ticks(3); // let an exchange begun before the switch end
        link_alive_counter = 60;
        run_ticks(10);
        if (c.taken)
            EXPECT_GT(link_alive_counter, 60) << "replies taken despite the fault";
        else
            EXPECT_EQ(link_alive_counter, 50) << "no reply counted in 10 ticks";
        run.sim_ok(std::string("relay-fault ") + c.fault + " off");
        EXPECT_TRUE(refreshed()) << "the link recovers";
    }
}

TEST_F(LinkAgainstSim, SilenceRunsTheLinkCounterOutAndAReplyClearsTheAlarm)
{
    DeviceStandin *bl = run.root().device("/dev/lcdlight");
    ASSERT_NE(bl, nullptr);
    // After start-up the link counts as lost after 50 ticks without a reply.
    run.sim_ok("relay-fault silence on");
    link_alive_counter = LINK_ALIVE_STARTUP_TICKS;
    run_ticks(49);
    EXPECT_EQ(link_alive_counter, 1);
    run_ticks(1);
    EXPECT_EQ(link_alive_counter, 0);
    // After a valid reply it takes 100 ticks.
    run.sim_ok("relay-fault silence off");
    ASSERT_TRUE(run_until([] { return link_alive_counter > LINK_ALIVE_TICKS - 3; }));
    run.sim_ok("relay-fault silence on");
    run_ticks(3);
    ASSERT_TRUE(run_until([] { return link_alive_counter == 0; }, 120));

    // The lost-link alarm (raised by the cycle supervisor) is cleared by the next
    // valid reply, which also restores the backlight.
    alarm_word = std::uint64_t{1} << ALARM_NO_CONNECTION;
    backlight_percent = 70;
    const std::uint64_t level_calls = bl->request_count[3];
    run_ticks(10);
    EXPECT_EQ(alarm_word, std::uint64_t{1});
    run.sim_ok("relay-fault silence off");
    ASSERT_TRUE(run_until([] { return alarm_word == 0; }));
    EXPECT_EQ(bl->request_count[3], level_calls + 1);
    EXPECT_EQ(bl->last_arg_of[3], 70);
}

TEST_F(LinkAgainstSim, InverterTunnelRoundTrip)
{
    run.sim_ok("relay-board inverter-word 0xC1");
    run.sim_ok("relay-board inverter-value 1234");
    inverter_request = {1, 3, 0x00, 0x01, 0, 1};
    inverter_request_length = 6;
    inverter_reply_marker = 0x0001;
    inverter_reply_skip = 0;
    relay_link_flags |= LINK_INVERTER_EXPECTED;
    cycle_flags[4] |= CF4_INVERTER_REQUEST;
    ASSERT_TRUE(run_until([] { return (cycle_flags[4] & CF4_INVERTER_REPLY) != 0; }));
    EXPECT_TRUE(cycle_flags[4] & CF4_INVERTER_VALUE);
    EXPECT_EQ(inverter_reply_word, 0xC1);
    EXPECT_EQ(inverter_reply_value, 1234);
    EXPECT_NE(run.sim_ok("relay-last 7"), "");
}

TEST_F(LinkAgainstSim, LinePacedRepliesAreAssembledOverPasses)
{
    run.sim_ok("relay-board pace line");
    run.sim_ok("relay-timing reset");
    ASSERT_TRUE(refreshed());
    run_ticks(30);
    EXPECT_GE(link_alive_counter, LINK_ALIVE_TICKS - 3);
    const std::string timing = run.sim_ok("relay-timing");
    EXPECT_NE(timing.find("overlaps=0"), std::string::npos) << "a request while a reply was on the line: " << timing;
}

TEST_F(LinkAgainstSim, OvenModelFollowsTheOutputs)
{
    run.sim_ok("oven-set speed 20");
    ASSERT_TRUE(run_until([] { return chamber_temp != 0 && chamber_temp != PROBE_MISSING; }));

    // The chamber heats with its two stages and cools faster with the door open.
    const std::int16_t cold = chamber_temp;
    relay_output_set(OUT_CHAMBER_HEAT_A, true);
    relay_output_set(OUT_CHAMBER_HEAT_B, true);
    ASSERT_TRUE(run_until([&] { return chamber_temp > cold + 40; })) << run.sim("oven");
    relay_outputs.fill(0);
    run.sim_ok("door open");
    const std::int16_t hot = chamber_temp;
    ASSERT_TRUE(run_until([&] { return chamber_temp < hot - 20; })) << run.sim("oven");
    run.sim_ok("door close");

    // Filling covers the level probes in their order: lowest, heating, upper.
    std::vector<std::uint16_t> order;
    const auto note_levels = [&] {
        for (std::uint16_t bit : {INPUT_LEVEL_LOWEST, INPUT_LEVEL_HEATING, INPUT_LEVEL_UPPER})
            if ((board_inputs & bit) && std::find(order.begin(), order.end(), bit) == order.end())
                order.push_back(bit);
        return order.size() == 3;
    };
    relay_output_set(OUT_FILL_VALVE, true);
    ASSERT_TRUE(run_until(note_levels, 400)) << run.sim("oven");
    EXPECT_EQ(order, (std::vector<std::uint16_t>{INPUT_LEVEL_LOWEST, INPUT_LEVEL_HEATING, INPUT_LEVEL_UPPER}));
    relay_output_set(OUT_FILL_VALVE, false);

    // The boiler heats under water to boiling; the steam drives the quench probe up,
    // the condenser valve brings it down.
    relay_output_set(OUT_BOILER_HEAT_B, true);
    ASSERT_TRUE(run_until([] { return boiler_temp >= 99; }, 400)) << run.sim("oven");
    ASSERT_TRUE(run_until([] { return quench_temp >= 70; }, 400)) << run.sim("oven");
    EXPECT_LE(boiler_temp, 100) << "boiling holds the boiler at 100";
    relay_output_set(OUT_BOILER_HEAT_B, false);
    relay_output_set(OUT_CONDENSER_VALVE, true);
    ASSERT_TRUE(run_until([] { return quench_temp < 40; }, 400)) << run.sim("oven");
    relay_output_set(OUT_CONDENSER_VALVE, false);

    // A dead drain valve keeps the water; a working one uncovers the heating level.
    run.sim_ok("valve-dead drain on");
    relay_output_set(OUT_DRAIN_VALVE, true);
    run_ticks(30);
    EXPECT_TRUE(board_inputs & INPUT_LEVEL_UPPER) << run.sim("oven");
    run.sim_ok("valve-dead drain off");
    ASSERT_TRUE(run_until([] { return !(board_inputs & INPUT_LEVEL_HEATING); }, 400)) << run.sim("oven");
    relay_output_set(OUT_DRAIN_VALVE, false);

    // Gas burner 1 in ignition: its fan at the ignition speed of its setup, a flame
    // about a second later; a lockout takes the flame and shows in the status.
    set_param_for_test(151, 60); // 6000 rpm: 200 units of 30 rpm
    send_burner_setup = 1;
    run_ticks(6);
    burner_command[0] = 0x01 | (2 << 2);
    relay_output_set(OUT_CHAMBER_HEAT_B, true);
    ASSERT_TRUE(run_until([] { return (board_inputs & INPUT_FLAME_BURNER_1) != 0; })) << run.sim("oven");
    EXPECT_EQ(burner_fan_feedback[0], 200 * 30);
    run.sim_ok("burner-lockout 1 on");
    ASSERT_TRUE(run_until([] { return !(board_inputs & INPUT_FLAME_BURNER_1) && (burner_status & 0x01); }))
        << run.sim("oven");
    EXPECT_TRUE(board_inputs & INPUT_CAVITY_LOCKOUT);
    burner_command.fill(0);
    relay_outputs.fill(0);
}
