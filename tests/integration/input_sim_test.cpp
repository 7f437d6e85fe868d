// The simulator's touch controller, encoder and keys read by the panel's input
// module through the real tslib (touchkit, linear and the root's calibration),
// and main's fatal errors for input devices it cannot use.
#include "control/alarm_detect.h"
#include "control/relay_link.h"
#include "frame/input_devices.h"
#include "panel_fixture.h"
#include "platform/device.h"
#include "screen/page_engine.h"
#include "statemachine/screen_machine.h"

#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <tslib.h>
#include <unistd.h>

namespace {

// Runs the input module inside the test process against the simulator's devices. Tests send
// simulator commands, then call passes_until, which repeats pass() while the counters below
// collect what each pass reported.
class InputThroughSimulator : public ::testing::Test {
protected:
    void SetUp() override
    {
        run.root().use_in_process();
        // The input state lives in globals that outlast a test. Without this reset, a finger still
        // down or a part-turned encoder step from one test would count in the next.
        touch_flags = key_flags = 0;
        touch_zone = TOUCH_NO_FINGER;
        touch_debounce = 0;
        encoder_accumulator = 0;
        key_value = last_key_value = 0;
        buzzer_command = 0;
        inputs_enabled = 1;
        page_zones = {};
        input_open();
        ASSERT_NE(ts_handle, nullptr);
    }
    void TearDown() override
    {
        ts_close(ts_handle);
        ts_handle = nullptr;
        dev_close(encoder_fd);
        dev_close(keys_fd);
        // A closed descriptor number can be handed out again by the system, so the stale values
        // are dropped.
        encoder_fd = keys_fd = -1;
        // What the board layer pointed tslib at must not leak into programs
        // that later tests start.
        unsetenv("TSLIB_CONFFILE");
        unsetenv("TSLIB_CALIBFILE");
    }

    // One full pass of the input steps, as the superloop runs them.
    void pass()
    {
        input_poll();
        // Both bits must be set for the flags to count. An event with no zone under it is the
        // release; any other carries the index of the pressed zone.
        if ((touch_flags & INPUT_EVENT) && (touch_flags & INPUT_ACTIVE)) {
            if (touch_zone == TOUCH_NO_FINGER)
                ++releases;
            else
                pressed_zones.push_back(touch_zone);
        }
        if ((key_flags & INPUT_EVENT) && (key_flags & INPUT_ACTIVE)) {
            if (key_flags & INPUT_RELEASED)
                ++key_releases;
            else
                key_presses.push_back(key_code);
        }
        // The results of the pass are collected before the end-of-pass calls below, and steps
        // keeps a signed running total across passes.
        steps += encoder_steps;
        buzzer_command = 0;
        keys_end_pass();
        board_key_end_pass();
        touch_end_pass();
        usleep(500);
    }

    // The touch-state reply holds the finger state, the samples read so far and those still
    // queued. Waiting for an empty queue keeps samples of one tap from spilling into the next.
    bool finger_up_and_read()
    {
        std::istringstream state(run.sim_ok("touch-state"));
        std::string down;
        long read = 0, queued = 0;
        state >> down >> read >> queued;
        return down == "up" && queued == 0;
    }

    // Passes until the condition holds (generous time-out, no timing assumed).
    bool passes_until(const std::function<bool()> &condition)
    {
        // Every check runs a pass first, so the condition judges fresh input.
        return wait_until(
            [&] {
                pass();
                return condition();
            },
            60);
    }

    // main is not started, so it does not compete with the fixture for the same input devices.
    PanelRun run{PanelOptions{.time_scale = 20, .start_main = false, .env = {}}};
    std::vector<std::uint16_t> pressed_zones;
    int releases = 0;
    std::vector<std::uint16_t> key_presses;
    int key_releases = 0;
    int steps = 0;
};

} // namespace

TEST_F(InputThroughSimulator, TapArrivesAtItsScreenPointThroughTheCalibration)
{
    struct Point {
        int x, y;
    };
    const Point points[] = {{123, 321}, {0, 0}, {799, 479}, {400, 240}, {798, 1}};
    for (const Point &p : points) {
        // Zones one pixel wide make an error of a single pixel visible. For x = 123 the neighbour
        // is 124; at the right edge, x = 799, it is 798.
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        // A one-pixel zone at the point, and its neighbour on the right or left.
        const int nx = p.x < 799 ? p.x + 1 : p.x - 1;
        page_zones = {};
        page_zones[0] = {1, static_cast<std::int16_t>(p.x), static_cast<std::int16_t>(p.y),
                               static_cast<std::int16_t>(p.x), static_cast<std::int16_t>(p.y)};
        page_zones[1] = {1, static_cast<std::int16_t>(nx), static_cast<std::int16_t>(p.y),
                               static_cast<std::int16_t>(nx), static_cast<std::int16_t>(p.y)};
        pressed_zones.clear();
        releases = 0;
        run.sim_ok("tap " + std::to_string(p.x) + " " + std::to_string(p.y));
        ASSERT_TRUE(passes_until([&] { return releases == 1 && finger_up_and_read(); }));
        // Comparing the whole list also catches a second press reported for the same tap.
        EXPECT_EQ(pressed_zones, std::vector<std::uint16_t>{0});

        pressed_zones.clear();
        releases = 0;
        run.sim_ok("tap " + std::to_string(nx) + " " + std::to_string(p.y));
        ASSERT_TRUE(passes_until([&] { return releases == 1 && finger_up_and_read(); }));
        EXPECT_EQ(pressed_zones, std::vector<std::uint16_t>{1});
    }
}

// The screen is split at x = 400: the finger lands in zone 4 at x = 100 and slides to x = 600 in
// zone 5. Only the zone first touched may be reported, and only once.
TEST_F(InputThroughSimulator, HeldFingerStreamsAndSlidesWithoutSecondPress)
{
    page_zones[4] = {1, 0, 0, 399, 479};
    page_zones[5] = {1, 400, 0, 799, 479};
    run.sim_ok("touch 100 100");
    ASSERT_TRUE(passes_until([&] { return pressed_zones.size() == 1; }));
    // The controller keeps streaming while the finger rests and slides.
    std::istringstream before(run.sim_ok("touch-state"));
    std::string down;
    long read_before = 0;
    before >> down >> read_before;
    run.sim_ok("touch 600 100");
    // The release waits until ten more samples have been read, so the finger is seen resting or
    // sliding before it lifts.
    ASSERT_TRUE(passes_until([&] {
        std::istringstream now(run.sim_ok("touch-state"));
        std::string d;
        long read = 0;
        now >> d >> read;
        return read >= read_before + 10;
    }));
    run.sim_ok("release");
    ASSERT_TRUE(passes_until([&] { return releases == 1 && finger_up_and_read(); }));
    EXPECT_EQ(pressed_zones, std::vector<std::uint16_t>{4});
}

TEST_F(InputThroughSimulator, EncoderTurnsAndKeyTaps)
{
    run.sim_ok("encoder 2");
    // The total is never reset within the test: 2, then 2 - 3 = -1, then back to 0.
    ASSERT_TRUE(passes_until([&] { return steps == 2; }));
    run.sim_ok("encoder -3");
    ASSERT_TRUE(passes_until([&] { return steps == -1; }));
    // Each half step alone yields nothing; the remainder must be carried over to the second
    // command.
    run.sim_ok("encoder-units 2");
    run.sim_ok("encoder-units 2");
    ASSERT_TRUE(passes_until([&] { return steps == 0; })) << "four units make one step";

    run.sim_ok("panel-key 5");
    ASSERT_TRUE(passes_until([&] { return key_releases == 1; }));
    EXPECT_EQ(key_presses, std::vector<std::uint16_t>{5});
}

TEST(MainInput, UnusableTouchOrEncoderIsFatal)
{
    struct Case {
        const char *variable;
        const char *value;
        int want_status;
        const char *want_text;
    };
    // Each case points one variable at a device that does not exist; the exit status and the text
    // tell which device stopped the start.
    const Case cases[] = {
        {"TSLIB_TSDEVICE", "/dev/input/none", 1, "FATAL ERROR: CHECK TOUCH"},
        {"ENCODER_DEVICE", "/dev/none", 3, "FATAL ERROR: CHECK ENCODER"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.variable);
        PanelRun run(PanelOptions{.time_scale = 20, .start_main = true, .env = {{c.variable, c.value}}});
        int status = 0;
        ASSERT_TRUE(run.wait_main_exit(status, 60)) << run.main_output();
        // The exit status has a meaning only after a normal exit, so a death by signal stops the
        // test here.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.want_status);
        EXPECT_NE(run.main_output().find(c.want_text), std::string::npos) << run.main_output();
    }
}

// A calibration file tslib cannot use (divisor 0) used to end main with
// SIGFPE at the first touch: main now says so in its log and runs on.
TEST(MainInput, UnusableCalibrationFileIsToldAndTouchesGoOn)
{
    PanelRun run(PanelOptions{.time_scale = 20, .start_main = false, .env = {}});
    // The file has to be replaced before main starts. The seventh number is the divisor.
    run.root().write_file("/etc/pointercal", "0 0 0 0 0 0 0");
    run.start_main();
    // A first t0 frame shows that main is sending to the relay board before the taps begin.
    ASSERT_TRUE(wait_until([&] { return run.sim_ok("relay-frames").find("t0=") != std::string::npos; }))
        << run.main_output();
    for (int i = 0; i < 3; ++i) {
        run.sim_ok("tap 400 240");
        // The wait also ends when main has died, so that the check after the loop reports it with
        // main's output instead of a time-out here.
        ASSERT_TRUE(wait_until([&] { return run.sim_ok("touch-state").rfind("up", 0) == 0 || !run.main_running(); }));
    }
    std::istringstream state(run.sim_ok("touch-state"));
    std::string up;
    long read = 0;
    state >> up >> read;
    EXPECT_TRUE(run.main_running()) << run.main_output();
    // Three taps of at least eight samples each make 24.
    EXPECT_GE(read, 3 * 8) << "main read every sample of the taps";
    EXPECT_NE(run.main_output().find("Touch calibration"), std::string::npos) << run.main_output();
    EXPECT_NE(run.main_output().find("without calibration"), std::string::npos) << run.main_output();
}
