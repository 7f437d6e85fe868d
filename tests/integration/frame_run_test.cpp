// The real main against the simulator: start-up, the running loop and the orderly shutdown.
#include "frame/device_helpers.h"
#include "panel_fixture.h"

#include <csignal>
#include <gtest/gtest.h>
#include <linux/kd.h>
#include <chrono>
#include <sstream>
#include <string>
#include <sys/wait.h>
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

TEST(FrameRun, ShutdownDrainsTheBoilerThenSendsOneSecondOfOutputsOff)
{
    struct Case {
        const char *what;
        int no_boiler;         // parameter 46
        int drain_s;           // parameter 283
        double min_program_s;  // the shutdown lasts at least this long
        long min_frames, max_frames;
    };
    // After SIGTERM: the drain countdown (one frame per tick while the line is
    // free), then ten outputs-off frames; a tick or two may go out before the
    // pass that sees the request. A loaded machine can only lengthen the
    // shutdown and drop countdown frames, so the bounds hold on any machine.
    const Case cases[] = {
        {"nothing to drain", 0, 0, 0.0, 10, 13},
        {"three seconds of drain", 0, 3, 3.0, 20, 43},
        {"no boiler, nothing to drain", 1, 3, 0.0, 10, 13},
    };
    constexpr double kScale = 2;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PanelOptions options;
        options.start_main = false;
        options.time_scale = kScale;
        PanelRun run(options);
        run.root().set_parameter(46, c.no_boiler);
        run.root().set_parameter(283, c.drain_s);
        run.start_main();
        ASSERT_TRUE(wait_until([&] { return frames_total(run) > 40; })) << run.main_output();
        const long before = frames_total(run);
        const auto start = std::chrono::steady_clock::now();
        run.signal_main(SIGTERM);
        int status = 0;
        ASSERT_TRUE(run.wait_main_exit(status, 120)) << run.main_output();
        const double program_s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * kScale;
        const long sent = frames_total(run) - before;
        EXPECT_GE(program_s, c.min_program_s);
        EXPECT_GE(sent, c.min_frames);
        EXPECT_LE(sent, c.max_frames);
        EXPECT_NE(run.sim_ok("relay-status").find("on=none"), std::string::npos);
        EXPECT_NE(run.main_output().find("fine!"), std::string::npos);
    }
}

TEST(FrameRun, MissingParametersEndTheStartWithReloadParameters)
{
    PanelOptions options;
    options.start_main = false;
    PanelRun run(options);
    ASSERT_EQ(run_command("sqlite3 '" + run.root().host("/database/parametri.db") + "' 'DELETE FROM PARAMETRI'"), 0);
    run.start_main();
    int status = 0;
    ASSERT_TRUE(run.wait_main_exit(status, 60)) << run.main_output();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 5);
    EXPECT_NE(run.main_output().find("RELOAD PARAMETERS"), std::string::npos);
    DeviceStandin *wd = run.root().device("/dev/wd_lh");
    ASSERT_NE(wd, nullptr);
    EXPECT_EQ(wd->last_request, WATCHDOG_STOP);
}

TEST(FrameRun, IdleOvenDimsAfterTheSetMinutes)
{
    PanelOptions options;
    options.start_main = false;
    PanelRun run(options);
    run.root().set_parameter(188, 2); // minutes without input
    run.root().set_parameter(142, 0); // no demo mode
    DeviceStandin *bl = run.root().device("/dev/lcdlight");
    ASSERT_NE(bl, nullptr);
    run.start_main();
    // Switched on at full brightness first, then one dimming to half after 120 s
    // (program time) without input.
    ASSERT_TRUE(wait_until([&] { return bl->request_count[1] >= 1; })) << run.main_output();
    const int full = bl->last_arg_of[1];
    EXPECT_EQ(bl->request_count[3], 0u);
    ASSERT_TRUE(wait_until([&] { return bl->request_count[3] >= 1; }, 120)) << run.main_output();
    EXPECT_EQ(bl->last_arg_of[3], full / 2);
    EXPECT_EQ(bl->request_count[3], 1u) << "dimmed once, not again in every pass";

    // A key of the relay board brings the full brightness back.
    run.sim_ok("board-key 3 500");
    ASSERT_TRUE(wait_until([&] { return bl->request_count[3] >= 2; })) << run.main_output();
    EXPECT_EQ(bl->last_arg_of[3], full);

    // Idle again: dimmed again; a touch on the screen (through tslib) wakes it too.
    ASSERT_TRUE(wait_until([&] { return bl->request_count[3] >= 3; }, 120)) << run.main_output();
    EXPECT_EQ(bl->last_arg_of[3], full / 2);
    run.sim_ok("tap 400 470");
    ASSERT_TRUE(wait_until([&] { return bl->request_count[3] >= 4; })) << run.main_output();
    EXPECT_EQ(bl->last_arg_of[3], full);
}

TEST(FrameRun, TouchesNothingOutsideItsRoot)
{
    PanelRun run;
    DeviceStandin *wd = run.root().device("/dev/wd_lh");
    ASSERT_NE(wd, nullptr);
    ASSERT_TRUE(wait_until([&] { return wd->request_count[0] > 10; })) << run.main_output();
    // The root's own stand-in tools answered, not the machine's: the output
    // that lands in /var/tmp/empty (md5create's, and the existence tests'
    // "ls -l" of the state database) names only files under the root.
    std::istringstream lines(run.root().read_file("/var/tmp/empty"));
    for (std::string line; std::getline(lines, line);)
        EXPECT_NE(line.find(run.root().path() + "/"), std::string::npos) << line;
    // The relay port is the simulator's pseudo-terminal.
    EXPECT_TRUE(run.root().exists("/dev/ttyAM0"));
}

TEST(FrameRun, NoAlarmOrControlDuringTheStartUpCountdown)
{
    // A missing chamber probe is an alarm with a buzzer and an indicator as
    // soon as alarm detection and the control run; during the first 30 ticks
    // they do not, and every frame carries all outputs off.
    PanelOptions options;
    options.time_scale = 1;
    options.start_main = false;
    PanelRun run(options);
    run.sim_ok("probe chamber missing");
    run.start_main();
    ASSERT_TRUE(wait_until([&] { return frames_total(run) >= 1; })) << run.main_output();
    int samples = 0;
    while (frames_total(run) < 25) {
        const std::string status = run.sim_ok("relay-status");
        if (frames_total(run) >= 25)
            break; // the sample may already belong to a later tick
        EXPECT_NE(status.find("outputs=00,00,00"), std::string::npos) << status;
        EXPECT_NE(status.find(" buzzer=0 "), std::string::npos) << status;
        ++samples;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_GT(samples, 0);
    // After the countdown the alarm reaches the board.
    ASSERT_TRUE(wait_until([&] { return run.sim_ok("relay-status").find(" buzzer=0 ") == std::string::npos; }))
        << run.sim("relay-status");
}
