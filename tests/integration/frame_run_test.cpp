// The real main against the simulator: start-up, the running loop and the orderly shutdown.
#include "frame/device_helpers.h"
#include "panel_fixture.h"

#include <csignal>
#include <gtest/gtest.h>
#include <linux/kd.h>
#include <sys/wait.h>
#include <chrono>
#include <thread>

TEST(FrameRun, StartsKicksAndEndsInOrderOnSigterm)
{
    PanelRun run;
    DeviceStandin *wd = run.root().device("/dev/wd_lh");
    DeviceStandin *bl = run.root().device("/dev/lcdlight");
    DeviceStandin *console = run.root().device("/dev/tty0");
    ASSERT_TRUE(wd && bl && console);

    // The loop runs: the watchdog is kicked pass after pass and the LCD is checked.
    ASSERT_TRUE(wait_until([&] { return wd->request_count[0] > 50 && bl->request_count[4] > 50; }))
        << run.main_output();
    EXPECT_EQ(wd->last_arg_of[3], 10) << "the first kick programs 10";
    EXPECT_EQ(bl->request_count[8], 1u) << "the backlight driver is initialised once";
    EXPECT_GE(bl->request_count[1], 1u);
    EXPECT_EQ(console->value, KD_GRAPHICS);
    EXPECT_TRUE(run.root().exists("/database/log/haccp"));
    EXPECT_TRUE(run.root().exists("/var/tmp/mnt/usb"));
    EXPECT_TRUE(run.root().exists("/var/tmp/mnt/flash"));
    EXPECT_TRUE(run.root().exists("/var/tmp/empty"));
    EXPECT_EQ(wd->request_count[2], 0u) << "nothing stops the watchdog while the loop runs";

    run.signal_main(SIGTERM);
    int status = 0;
    ASSERT_TRUE(run.wait_main_exit(status, 120)) << run.main_output();
    // main gave way to the root's splash program, which ended normally.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(run.root().read_file("/var/tmp/splash_started"), "splash started\n");
    const std::string out = run.main_output();
    const auto closing = out.find("Chiudo processo....\n");
    const auto done = out.find("fine!\n");
    ASSERT_NE(closing, std::string::npos) << out;
    ASSERT_NE(done, std::string::npos) << out;
    EXPECT_LT(closing, done);
    EXPECT_EQ(wd->last_request, WATCHDOG_STOP);
    EXPECT_EQ(bl->last_arg_of[2], 99) << "the backlight is switched off";
}

TEST(FrameRun, TouchesNothingOutsideItsRoot)
{
    PanelRun run;
    DeviceStandin *wd = run.root().device("/dev/wd_lh");
    ASSERT_NE(wd, nullptr);
    ASSERT_TRUE(wait_until([&] { return wd->request_count[0] > 10; })) << run.main_output();
    // The root's own stand-in tools answered, not the machine's.
    EXPECT_EQ(run.root().read_file("/var/tmp/empty"), "");
    // The relay port is the simulator's pseudo-terminal.
    EXPECT_TRUE(run.root().exists("/dev/ttyAM0"));
}

namespace {

long frames_total(PanelRun &run)
{
    const std::string reply = run.sim_ok("relay-frames");
    const auto at = reply.find("total=");
    return at == std::string::npos ? -1 : std::stol(reply.substr(at + 6));
}

} // namespace

TEST(FrameRun, TakesOneTickEvery100Milliseconds)
{
    // Real time here: the count of ticks over a window bounds the tick from both sides.
    PanelOptions options;
    options.time_scale = 1;
    PanelRun run(options);
    ASSERT_TRUE(wait_until([&] { return frames_total(run) > 5; })) << run.main_output();

    const auto start = std::chrono::steady_clock::now();
    const long first = frames_total(run);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const long last = frames_total(run);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // Never more than one tick per 100 ms (the base is the moment a tick is taken, so no bursts) ...
    EXPECT_LE(last - first, static_cast<long>(seconds * 10) + 2);
    // ... and the loop keeps ticking.
    EXPECT_GE(last - first, static_cast<long>(seconds * 10 / 2));
}

TEST(FrameRun, SendsOneSecondOfOutputsOffFramesAtTheEnd)
{
    PanelRun run;
    ASSERT_TRUE(wait_until([&] { return frames_total(run) > 40; })) << run.main_output();
    const long before = frames_total(run);
    run.signal_main(SIGTERM);
    int status = 0;
    ASSERT_TRUE(run.wait_main_exit(status, 120)) << run.main_output();
    const long after = frames_total(run);
    // Nothing to drain: no countdown, then ten outputs-off frames (a tick or two may
    // still go out before the pass that sees the request).
    EXPECT_GE(after - before, 10);
    EXPECT_LE(after - before, 13);
    EXPECT_NE(run.sim_ok("relay-status").find("on=none"), std::string::npos);
}
