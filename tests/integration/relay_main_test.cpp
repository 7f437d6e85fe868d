// The real main on the simulator's relay line: its request rhythm, the
// fatal error of a missing port, faults of the line and the shutdown frames.
#include "frame/device_helpers.h"
#include "panel_fixture.h"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A number after "name=" in a reply line of the simulator; -1 when missing.
long field(const std::string &line, const std::string &name)
{
    const auto at = line.find(name + "=");
    if (at == std::string::npos)
        return -1;
    return std::strtol(line.c_str() + at + name.size() + 1, nullptr, 10);
}

const char *kOutputsOff = "82 00 0E 00 00 00 00 00 00 00 00 00 00 00 00 00 00 FC 3E";

} // namespace

TEST(RelayMain, OneRequestOnTheLineAtATime)
{
    PanelRun run{PanelOptions{5.0, false, {}}};
    // An oven without a boiler (steam injected directly): nothing to fill,
    // drain or heat while it stands idle.
    run.root().set_parameter(46, 1);
    run.sim_ok("relay-board pace line");
    run.start_main();
    ASSERT_TRUE(wait_until([&] { return field(run.sim_ok("relay-frames"), "t0") >= 20; })) << run.main_output();
    run.sim_ok("relay-timing reset");
    ASSERT_TRUE(wait_until([&] { return field(run.sim_ok("relay-timing"), "taken") >= 150; }, 120))
        << run.sim("relay-timing") << run.main_output();
    const std::string timing = run.sim_ok("relay-timing");
    EXPECT_EQ(field(timing, "overlaps"), 0) << "a request came while a reply was still on the line: " << timing;
    const std::string status = run.sim_ok("relay-status");
    EXPECT_NE(status.find("on=none"), std::string::npos) << "an idle oven: every output off: " << status;
    const std::string frames = run.sim_ok("relay-frames");
    EXPECT_EQ(field(frames, "bad-crc"), 0) << frames;
    EXPECT_EQ(field(frames, "skipped"), 0) << frames;
    // Besides the outputs requests only the setup requests after the parameter load.
    EXPECT_EQ(field(frames, "total"), field(frames, "t0") + 5) << frames;
}

TEST(RelayMain, LineFaultsNeverStopTheRequests)
{
    PanelRun run;
    ASSERT_TRUE(wait_until([&] { return field(run.sim_ok("relay-frames"), "t0") >= 10; })) << run.main_output();
    for (const char *fault : {"silence", "gap", "bad-crc", "long-length", "no-echo"}) {
        SCOPED_TRACE(fault);
        run.sim_ok(std::string("relay-fault ") + fault + " on");
        const long before = field(run.sim_ok("relay-frames"), "t0");
        ASSERT_TRUE(wait_until([&] { return field(run.sim_ok("relay-frames"), "t0") >= before + 10; }))
            << run.main_output();
        run.sim_ok(std::string("relay-fault ") + fault + " off");
    }
    // After the faults every reply is read whole again.
    run.sim_ok("relay-timing reset");
    ASSERT_TRUE(wait_until([&] { return field(run.sim_ok("relay-timing"), "taken") >= 20; }));
    EXPECT_TRUE(run.main_running());
}

TEST(RelayMain, MissingSerialPortIsFatal)
{
    PanelRun run{PanelOptions{20.0, false, {}}};
    ASSERT_EQ(unlink(run.root().host("/dev/ttyAM0").c_str()), 0);
    run.start_main();
    int status = 0;
    ASSERT_TRUE(run.wait_main_exit(status)) << run.main_output();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 10);
    EXPECT_NE(run.main_output().find("CHECK SERIAL"), std::string::npos) << run.main_output();
}

TEST(RelayMain, ShutdownEndsWithOutputsOffFrames)
{
    PanelRun run;
    ASSERT_TRUE(wait_until([&] { return field(run.sim_ok("relay-frames"), "t0") >= 10; })) << run.main_output();
    const long before = field(run.sim_ok("relay-frames"), "t0");
    run.signal_main(SIGTERM);
    int status = 0;
    ASSERT_TRUE(run.wait_main_exit(status, 120)) << run.main_output();
    // The shutdown counts link cycles; a cycle whose reply is still awaited sends nothing.
    EXPECT_GT(field(run.sim_ok("relay-frames"), "t0"), before);
    EXPECT_EQ(run.sim_ok("relay-last 0"), kOutputsOff);
}

TEST(RelayMain, LineClosedWhileAReplyIsAwaitedEndsTheExchange)
{
    PanelRun run{PanelOptions{20.0, false, {}}};
    run.root().set_parameter(188, 0); // no dimming: the backlight level changes only at a link loss
    DeviceStandin *backlight = run.root().device("/dev/lcdlight");
    ASSERT_NE(backlight, nullptr);
    run.start_main();
    ASSERT_TRUE(wait_until([&] { return field(run.sim_ok("relay-frames"), "t0") >= 10; })) << run.main_output();

    // During a run: the board's side closes once while the panel awaits the
    // reply; the exchange ends and the link goes on over the line opened anew,
    // long before the link could count as lost.
    run.sim_ok("relay-fault hangup 1");
    ASSERT_TRUE(wait_until([&] { return field(run.sim_ok("relay-frames"), "hang-ups") == 1; }))
        << run.main_output();
    const long replies = field(run.sim_ok("relay-frames"), "replies");
    ASSERT_TRUE(wait_until([&] { return field(run.sim_ok("relay-frames"), "replies") >= replies + 20; }))
        << "no exchange after the line closed: " << run.sim("relay-frames") << "\n" << run.main_output();
    EXPECT_EQ(backlight->request_count[BACKLIGHT_LEVEL], 0u) << "the link was counted lost";
    EXPECT_TRUE(run.main_running());

    // During the shutdown: every request finds the line closing under it; the
    // outputs-off frames still go out and the program gives way to the splash.
    run.sim_ok("relay-fault hangup on");
    ASSERT_TRUE(wait_until([&] { return field(run.sim_ok("relay-frames"), "hang-ups") >= 5; }));
    const long before = field(run.sim_ok("relay-frames"), "t0");
    run.signal_main(SIGTERM);
    int status = 0;
    ASSERT_TRUE(run.wait_main_exit(status, 120)) << "the shutdown never ended: " << run.sim("relay-frames");
    EXPECT_GE(field(run.sim_ok("relay-frames"), "t0"), before + 10);
    EXPECT_EQ(run.sim_ok("relay-last 0"), kOutputsOff);
    EXPECT_NE(run.main_output().find("fine!"), std::string::npos) << run.main_output();
    EXPECT_TRUE(run.root().exists("/var/tmp/splash_started")) << run.main_output();
}
