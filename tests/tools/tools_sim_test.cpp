// The tools' library against the simulator: the screen tour presents the 25
// screens (their pictures kept in the build's screenshots/tools/), and the touch
// calibration runs end to end through the simulator's touch controller and
// real tslib, after which the tools' own input reads the new calibration.
#include "panel_fixture.h"
#include "tools_test_support.h"

#include "tools/minigui/tools_devices.h"
#include "tools/minigui/tools_screens.h"
#include "tools/minigui/touch_calibration.h"

#include <cmath>
#include <fcntl.h>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Plays the user of the tools against a simulated panel and checks what they draw, log and write.
// In the tour, a log line tells that a screen is up, the test takes a picture and checks pixels,
// and a simulated key press lets the tour go on. In the calibration, a forked child runs the steps
// while the parent plays the finger and watches the simulator's queue to know when a tap is
// consumed. Both processes meet in the run's root, which holds the log, the framebuffer and the
// calibration file. The names stand in tour order, since a log line carries index and name
// together.
const char *const kScreenNames[TOOL_SCREEN_COUNT] = {
    "SCR_ASK_UPDATE",      "SCR_ASK_PARAMS",      "SCR_CALIB_TEXT",     "SCR_RELAY_CHECK",   "SCR_CALIB_CROSS",
    "SCR_CALIB_CROSS_ERASE", "SCR_ASK_ERASE",     "SCR_ERASE_PROGRESS", "SCR_CRITICAL",      "SCR_PRODUCT_STRIP",
    "SCR_TITLE_STRIP",     "SCR_PLEASE_WAIT",     "SCR_PLEASE_WAIT_CLEAR", "SCR_WARNING_CLEAR", "SCR_WARNING_IMAGE",
    "SCR_BOX_OFF",         "SCR_BOX_ON",          "SCR_SUMMARY",        "SCR_PROGRESS_PERCENT", "SCR_TWO_LINES",
    "SCR_CALIB_SAMPLE",    "SCR_UPDATING",        "SCR_RELAY_UPDATE",   "SCR_MAIN_RESTORE",  "SCR_DB_RESTORE",
};

// The search resumes one character after a hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
int count_of(const std::string &text, const std::string &what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// An answer such as "up 120 0" gives {"up", 120, 0}. Numbers missing from a short answer stay 0.
std::tuple<std::string, long, long> touch_state(PanelRun &run)
{
    std::istringstream in(run.sim_ok("touch-state"));
    std::string down;
    long read = 0, queued = 0;
    in >> down >> read >> queued;
    return {down, read, queued};
}

// Both conditions are needed: with the finger up but packets still queued, the reader has not yet
// come to the end of the tap.
bool finger_up_and_read(PanelRun &run)
{
    const auto [down, read, queued] = touch_state(run);
    return down == "up" && queued == 0;
}

} // namespace

// The order inside the loop matters: log line, picture, pixels, release of the old key, new press.
// A press before the checks would let the tour change the framebuffer under them.
TEST(ToolsThroughTheSimulator, TheTourPresentsEveryScreen)
{
    PanelRun run(PanelOptions{.time_scale = 1, .start_main = false, .env = {}});
    // The result is ignored because the directory may exist from an earlier run.
    mkdir(PANEL_TOOL_SCREENSHOT_DIR, 0755);
    const std::string log = run.root().host("/tour.log");
    const int tour = spawn_program(PANEL_SCREEN_TOUR_BIN, {}, run.root(), log);
    for (int n = 0; n < TOOL_SCREEN_COUNT; ++n) {
        SCOPED_TRACE(kScreenNames[n]);
        // The space after the number keeps screen 1 from matching the line of screen 10.
        const std::string line = "screen " + std::to_string(n) + " " + kScreenNames[n] + " shown";
        ASSERT_TRUE(wait_until([&] { return run.root().read_file("/tour.log").find(line) != std::string::npos; }, 60))
            << run.root().read_file("/tour.log");
        // Two digits make the pictures sort in tour order: entry 3 becomes 03_SCR_RELAY_CHECK.png.
        const std::string png = std::string(PANEL_TOOL_SCREENSHOT_DIR) + "/" + (n < 10 ? "0" : "") + std::to_string(n) +
                                "_" + kScreenNames[n] + ".png";
        run.sim_ok("screenshot " + png + " portrait");
        const std::vector<std::uint8_t> frame = read_frame(run.root());
        if (n == SCR_ASK_UPDATE) {
            // The rotation, by pixels at known places: the buttons' frames and
            // focus (START UPDATE focused) and the STOP signs.
            EXPECT_EQ(ui_pixel(frame, 20, 600), TOOLS_BLUE) << "START UPDATE's top left corner";
            EXPECT_EQ(ui_pixel(frame, 219, 659), TOOLS_BLUE) << "its bottom right corner";
            // Together with the blue corner, the two grey neighbours fix the frame's top left at
            // exactly (20, 600); up to (219, 659) it measures 200 by 60 pixels.
            EXPECT_EQ(ui_pixel(frame, 19, 600), TOOLS_LIGHT_GREY);
            EXPECT_EQ(ui_pixel(frame, 20, 599), TOOLS_LIGHT_GREY);
            EXPECT_EQ(ui_pixel(frame, 24, 604), TOOLS_BLUE) << "focused: blue inside";
            EXPECT_EQ(ui_pixel(frame, 264, 604), TOOLS_LIGHT_GREY) << "NO UPDATE: grey inside";
            const std::uint16_t stop_red = rgb555(0xd0, 0x18, 0x18);
            for (int left : {10, 400}) {
                EXPECT_EQ(ui_pixel(frame, left + 37, 350 + 12), stop_red) << "a STOP sign at x " << left;
                EXPECT_EQ(ui_pixel(frame, left + 1, 350 + 1), TOOLS_LIGHT_GREY) << "its cut corner shows the page";
                EXPECT_EQ(ui_pixel(frame, left + 1, 350 + 37), stop_red) << "its left side";
            }
            EXPECT_EQ(ui_pixel(frame, 100, 50), TOOLS_BLACK) << "the top band";
            EXPECT_EQ(ui_pixel(frame, 100, 750), TOOLS_BLACK) << "the bottom band";
        }
        if (n == SCR_WARNING_IMAGE) {
            EXPECT_EQ(ui_pixel(frame, 240, 483 + 30), rgb555(0xf8, 0xe0, 0x00)) << "the yellow of the triangle";
        }
        // This is entry 13 and SCR_WARNING_IMAGE is entry 14, so in the run this check comes
        // before the one above. Both look at pixel (240, 513).
        if (n == SCR_WARNING_CLEAR) {
            EXPECT_EQ(ui_pixel(frame, 240, 483 + 30), TOOLS_LIGHT_GREY) << "the triangle covered";
        }
        if (n == SCR_CALIB_CROSS) {
            // The centre target (400, 240) is (240, 400) in portrait coordinates; the frame's
            // corner lies 20 to the left and 19 above, at (220, 381).
            EXPECT_EQ(ui_pixel(frame, 220, 381), TOOLS_BLUE) << "the cross's frame around the centre target";
            EXPECT_EQ(ui_pixel(frame, 230, 399), TOOLS_BLUE) << "its left bar";
        }
        if (n == SCR_CALIB_CROSS_ERASE) {
            EXPECT_EQ(ui_pixel(frame, 220, 381), TOOLS_LIGHT_GREY) << "the cross erased";
        }
        if (n == SCR_BOX_ON) {
            EXPECT_EQ(ui_pixel(frame, 155, 690), TOOLS_RED);
        }
        if (n == SCR_BOX_OFF) {
            EXPECT_EQ(ui_pixel(frame, 155, 690), TOOLS_LIGHT_GREY);
        }
        // The key of the screen before must have been let go, and the tour must
        // have read it so, or this press is no change.
        long released_at = -1;
        ASSERT_TRUE(wait_until([&] {
            std::istringstream state(run.sim_ok("panel-keys-state"));
            long held = 0, reads = 0;
            state >> held >> reads;
            if (held != 0)
                return false;
            // The first poll that finds the key up notes the read count, and the wait ends once
            // the count has passed it. With the key seen up at 40 reads, read 41 must have found
            // it up.
            if (released_at < 0)
                released_at = reads;
            return reads > released_at;
        }, 30));
        run.sim_ok("panel-key 1");
    }
    const int status = wait_program(tour, 60);
    // A time-out gives -1, which WIFEXITED does not take for a normal exit, so it fails here as
    // well.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // A screen presented twice would get through the loop but not through this count.
    EXPECT_EQ(count_of(run.root().read_file("/tour.log"), " shown"), TOOL_SCREEN_COUNT);
    EXPECT_EQ(run.root().device("/dev/lcdlight")->last_request, 2) << "the backlight is left off";
}

// The calibration waits on the touch device for a finger, so it runs in its own process while the
// parent sends the taps. They follow the order of the targets: top left, top right, bottom right,
// bottom left, centre.
TEST(ToolsThroughTheSimulator, TouchCalibrationEndToEnd)
{
    PanelRun run(PanelOptions{.time_scale = 1, .start_main = false, .env = {}});
    TempRoot &root = run.root();
    // The panel's raw readings: x follows the screen's x stretched, y runs backwards.
    auto raw_of = [](int px, int py) {
        // Screen point (50, 50) becomes raw (260, 1725), and (750, 430) becomes (1800, 395).
        return std::pair<int, int>{static_cast<int>(std::lround(150 + px * 2.2)),
                                   static_cast<int>(std::lround(1900 - py * 3.5))};
    };
    const std::string log = root.host("/calibration.log");
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        // Output to a file is fully buffered by default, and _exit does not flush it. Line
        // buffering lets the parent follow the log while the child runs.
        setvbuf(stdout, nullptr, _IOLBF, 0);
        fresh_library(root);
        for (int step = 0; step <= 6; ++step)
            (void)calibration_step(step);
        // _exit skips the exit handlers and static destructors that the child inherited from the
        // test program.
        _exit(calibration_exit_status());
    }
    ASSERT_GT(child, 0);
    auto said = [&] { return root.read_file("/calibration.log"); };
    // Returns when the tap has been read to its end, so two taps cannot run together. A failing
    // ASSERT leaves just this lambda; the test itself goes on.
    auto tap = [&](int px, int py, int samples, int jitter) {
        const auto [rx, ry] = raw_of(px, py);
        run.sim_ok("tap-raw " + std::to_string(rx) + " " + std::to_string(ry) + " " + std::to_string(samples) + " " +
                   std::to_string(jitter));
        ASSERT_TRUE(wait_until([&] { return finger_up_and_read(run); }, 60)) << said();
    };
    // The cross of the first target is shown before the finger comes.
    ASSERT_TRUE(wait_until([&] { return ui_pixel(read_frame(root), 50 - 20, 750 - 19) == TOOLS_BLUE; }, 60)) << said();

    tap(50, 50, 30, 1);
    // The second tap waits until the log names the first point, so it cannot be taken for more
    // samples of that one.
    ASSERT_TRUE(wait_until([&] { return said().find("Top left : X =") != std::string::npos; }, 60)) << said();
    tap(750, 50, 30, 1);
    // The third point: the finger slides after landing, the count starts again.
    {
        const auto [rx, ry] = raw_of(740, 440);
        run.sim_ok("touch-raw " + std::to_string(rx) + " " + std::to_string(ry) + " 1");
        const long before = std::get<1>(touch_state(run));
        // Eight more reads show that samples at raw (1778, 360) have been taken before the finger
        // moves to (1800, 395), well over the 3 units that pass as staying put.
        ASSERT_TRUE(wait_until([&] { return std::get<1>(touch_state(run)) >= before + 8; }, 60));
        const auto [sx, sy] = raw_of(750, 430);
        run.sim_ok("tap-raw " + std::to_string(sx) + " " + std::to_string(sy) + " 45 1");
        ASSERT_TRUE(wait_until([&] { return finger_up_and_read(run); }, 60)) << said();
    }
    // The fourth: lifted too early, then sampled again.
    tap(50, 430, 12, 1);
    // Twelve samples are too few. The second try starts after the refusal is logged.
    ASSERT_TRUE(wait_until([&] { return said().find("(Sample NOT OK)") != std::string::npos; }, 60)) << said();
    tap(50, 430, 30, 0);
    tap(400, 240, 30, 1);

    int status = 0;
    // WNOHANG keeps a child that hangs from blocking the test: the wait runs out and the log is
    // printed.
    ASSERT_TRUE(wait_until([&] { return waitpid(child, &status, WNOHANG) == child; }, 60)) << said();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << said();
    const std::string out = said();
    // The refused first try at the bottom left logs its point too, hence two lines there and one
    // for the others.
    for (const char *point : {"Top left : X =", "Top right : X =", "Bot right : X =", "Bot left : X =", "Center : X ="})
        EXPECT_EQ(count_of(out, point), std::string(point) == "Bot left : X =" ? 2 : 1) << point << "\n" << out;
    EXPECT_NE(out.find("Calibration constants: "), std::string::npos) << out;

    // The calibration file: seven constants and a NUL, and the result on the screen.
    const std::string file = root.read_file("/etc/pointercal");
    const std::size_t nul = file.find('\0');
    ASSERT_NE(nul, std::string::npos);
    // Six spaces separate seven numbers. The count stops at the NUL because bytes after it are not
    // part of the text.
    EXPECT_EQ(std::count(file.begin(), file.begin() + static_cast<long>(nul), ' '), 6) << file;
    mkdir(PANEL_TOOL_SCREENSHOT_DIR, 0755);
    run.sim_ok(std::string("screenshot ") + PANEL_TOOL_SCREENSHOT_DIR + "/calibration_result.png portrait");
    {
        // The expected picture is drawn on a second root, so the framebuffer compared below still
        // holds what the child drew.
        TempRoot scratch;
        fresh_library(scratch);
        set_text_line(screen_text_lines.msg_line_1, "Calibrate Touch");
        set_text_line(screen_text_lines.msg_line_2, "Calibration OK");
        set_text_line(screen_text_lines.msg_line_4, "Restart OVEN");
        show_screen(SCR_CALIB_TEXT, 0, 1);
        std::vector<std::uint8_t> expected;
        for (std::uint16_t p : back_buffer_copy()) {
            // Low byte first, as the framebuffer file stores a pixel: 0x0C7A becomes 7A 0C.
            expected.push_back(static_cast<std::uint8_t>(p & 0xFF));
            expected.push_back(static_cast<std::uint8_t>(p >> 8));
        }
        EXPECT_EQ(read_frame(root), expected) << "the screen says Calibration OK";
    }

    // The tools' own input through tslib reads raw points at their screen points now.
    fresh_library(root);
    // The library was last set up on the scratch root, so it must be put back on the run's root
    // before the devices are opened; otherwise the new calibration would not be the one read.
    open_input_devices();
    ASSERT_NE(tools_touch, nullptr);
    // The first two points are not calibration targets, so they test the fit between the targets.
    for (const auto &[px, py] : {std::pair{123, 321}, std::pair{700, 100}, std::pair{400, 240}}) {
        SCOPED_TRACE(std::to_string(px) + "," + std::to_string(py));
        const auto [rx, ry] = raw_of(px, py);
        run.sim_ok("touch-raw " + std::to_string(rx) + " " + std::to_string(ry));
        bool seen = false;
        ASSERT_TRUE(wait_until([&] {
            poll_input_devices();
            // Coordinates are zero before a point, so non-zero ones mean that a sample has come
            // in. The flag keeps this from one poll to the next.
            seen = seen || (tools_input.touch_u != 0 && tools_input.touch_v != 0);
            clear_touch_events();
            // Panel point (123, 321) is expected at u 321, v 677. Two units are allowed for
            // rounding in the raw values and the constants.
            return seen && std::abs(tools_input.touch_u - py) <= 2 && std::abs(tools_input.touch_v - (800 - px)) <= 2;
        }, 30)) << "u " << tools_input.touch_u << " v " << tools_input.touch_v;
        run.sim_ok("release");
        // This process is now the reader, so it must go on polling or the queue would not empty.
        ASSERT_TRUE(wait_until([&] {
            poll_input_devices();
            clear_touch_events();
            return finger_up_and_read(run);
        }, 30));
        // Without this the last point's coordinates would count as a sample of the next one.
        tools_input.touch_u = tools_input.touch_v = 0;
    }
    close_touch_device();
    // Later tests in this process must not inherit paths that belong to this root.
    unsetenv("TSLIB_CONFFILE");
    unsetenv("TSLIB_CALIBFILE");
}
