// The touch calibration: the sampling rules on raw samples through real
// tslib, the five-point fit, the calibration file, and the result screen that
// tells the fit's outcome.
#include "tools_test_support.h"

#include "tools/minigui/tools_screens.h"
#include "tools/minigui/touch_calibration.h"

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Tests the calibration in parts, inside the test process. Scripted packets go through tslib into
// the sampler, hand-made records go straight into the fit and the file writer, and the last step
// is run on such records to compare its screen, file and exit status. The parts share the
// library's globals, so the fixture resets the record and the saved flag before a test, and
// afterwards closes the touch device and clears the tslib variables. A test that samples must
// create its ScriptedTouch before it opens the device.
class Calibration : public ::testing::Test {
protected:
    void SetUp() override
    {
        fresh_library(root);
        calibration_record = CalibrationRecord{};
        calibration_saved = 0;
    }
    void TearDown() override
    {
        if (calibration_touch)
            ts_close(calibration_touch);
        // The pointer is a global that outlives the fixture, so a closed device must not stay in
        // it.
        calibration_touch = nullptr;
        unsetenv("TSLIB_CONFFILE");
        unsetenv("TSLIB_CALIBFILE");
    }

    // Opens the touch device as step 0 does and lets tslib read once.
    void open_and_prime()
    {
        open_touch_for_calibration();
        ASSERT_NE(calibration_touch, nullptr);
        const int fd = ts_fd(calibration_touch);
        const int flags = fcntl(fd, F_GETFL);
        // Nothing is queued yet, so a blocking read would hang here. The old flags are put back
        // afterwards, because the sampler is meant to wait for its samples.
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        ts_sample s{};
        (void)ts_read_raw(calibration_touch, &s, 1);
        fcntl(fd, F_SETFL, flags);
    }

    // Pairs the raw points with the targets by index, so the caller must list them in target
    // order. The constants start at zero.
    static CalibrationRecord record_of(const std::array<std::pair<int, int>, 5> &raw)
    {
        CalibrationRecord r{};
        for (int i = 0; i < 5; ++i) {
            r.x[i] = raw[static_cast<std::size_t>(i)].first;
            r.y[i] = raw[static_cast<std::size_t>(i)].second;
            r.xfb[i] = calibration_targets[static_cast<std::size_t>(i)].x;
            r.yfb[i] = calibration_targets[static_cast<std::size_t>(i)].y;
        }
        return r;
    }

    // Where the constants put a raw point, as tslib's linear module computes it.
    static std::pair<int, int> mapped(const CalibrationRecord &r, int x, int y)
    {
        // The sums need 64 bits: 65536 * 32768 already exceeds a 32-bit int. The division
        // truncates, and a[6] must not be 0, so this is for records whose fit succeeded.
        const long long px = (static_cast<long long>(r.a[0]) + static_cast<long long>(r.a[1]) * x +
                              static_cast<long long>(r.a[2]) * y) / r.a[6];
        const long long py = (static_cast<long long>(r.a[3]) + static_cast<long long>(r.a[4]) * x +
                              static_cast<long long>(r.a[5]) * y) / r.a[6];
        return {static_cast<int>(px), static_cast<int>(py)};
    }

    TempRoot root;
};

} // namespace

// The cases run one after another on the same open device, so a case must leave the line empty for
// the next.
TEST_F(Calibration, SamplesAreCountedWhileTheFingerStaysPut)
{
    ScriptedTouch touch(root);
    open_and_prime();
    struct Case {
        const char *what;
        std::function<void(ScriptedTouch &)> samples;
        int result;
        int x, y;
        const char *took;
    };
    const Case cases[] = {
        // The first sample after the touch-down lies far from (0, 0) and starts the count.
        {"exactly 20 samples", [](ScriptedTouch &t) { t.press(300, 200, 21); t.lift(300, 200); }, 0, 300, 200,
         "Took 20 samples...(Sample OK)"},
        {"lifted after 19", [](ScriptedTouch &t) { t.press(300, 200, 20); t.lift(300, 200); }, -1, 300, 200,
         "Took 19 samples...(Sample NOT OK)"},
        {"a slide of more than 3 units starts again",
         [](ScriptedTouch &t) {
             // Of the 28 samples just the 23 at the second place are counted, and the result is
             // that place.
             t.press(100, 100, 5);
             t.press(110, 100, 23);
             t.lift(110, 100);
         },
         0, 110, 100, "Took 23 samples...(Sample OK)"},
        {"a wobble of 3 units is still", [](ScriptedTouch &t) { t.press(100, 100, 2); t.press(103, 97, 19); t.lift(103, 97); }, 0, 103, 97,
         "Took 20 samples...(Sample OK)"},
        {"an even count: the truncated mean of the two middle values",
         [](ScriptedTouch &t) {
             // The first sample starts the count, leaving ten of either place. The middle values
             // are 100 and 101 in x, 200 and 203 in y; their means 100.5 and 201.5 are cut to 100
             // and 201.
             t.press(100, 200, 11);
             t.press(101, 203, 10);
             t.lift(101, 203);
         },
         0, 100, 201, "Took 20 samples...(Sample OK)"},
        {"a first sample within 3 of (0, 0) keeps the count", [](ScriptedTouch &t) { t.press(2, 2, 21); t.lift(2, 2); }, 0, 2, 2,
         "Took 21 samples...(Sample OK)"},
        {"no more than 128 slots", [](ScriptedTouch &t) { t.press(400, 300, 300); t.lift(400, 300); }, 0, 400, 300,
         "Took 127 samples...(Sample OK)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The whole touch, with its lift, is queued before the sampler is called. The lift ends
        // the sampling, so one thread is enough.
        c.samples(touch);
        // The start values cannot be mistaken for a result. The refused case expects coordinates
        // too, so they are written whether or not the sample is accepted.
        std::int32_t x = -1, y = -1;
        testing::internal::CaptureStdout();
        const int result = get_calibration_sample(calibration_touch, &x, &y);
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_NE(said.find(c.took), std::string::npos) << said;
        // Samples beyond the slot limit must be read as well: of 300 only 127 are counted, but
        // none may stay behind.
        EXPECT_EQ(touch.queued(), 0);
        EXPECT_EQ(screen_text_lines.sample_ok, c.result == 0 ? 1 : 0);
    }
}

TEST_F(Calibration, TheFitOfFivePoints)
{
    // Raw equal to the panel: the identity.
    CalibrationRecord identity = record_of({{{50, 50}, {750, 50}, {750, 430}, {50, 430}, {400, 240}}});
    // The fit prints to standard output; capturing it keeps the test's own output readable.
    testing::internal::CaptureStdout();
    ASSERT_EQ(fit_calibration(identity), 1);
    (void)testing::internal::GetCapturedStdout();
    // The constants are fixed-point numbers over this divisor, so a factor of 1 is stored as
    // 65536.
    EXPECT_EQ(identity.a[6], 65536);
    ASSERT_EQ(write_calibration_file(identity), 0);
    const std::string file = root.read_file("/etc/pointercal");
    // The comparison ends at the NUL, since the writer leaves whatever an older file had after it.
    EXPECT_EQ(file.substr(0, file.find('\0') + 1), std::string("65536 0 0 0 65536 0 65536") + '\0');

    // A scaled and turned panel: raw x follows the panel's y, raw y the panel's x backwards.
    auto raw_of = [](int px, int py) { return std::pair<int, int>{150 + py * 3, 1900 - px * 2}; };
    std::array<std::pair<int, int>, 5> raw{};
    // The raw points are computed from the library's own targets. Panel point (123, 321), tried
    // below, has raw (1113, 1654).
    for (int i = 0; i < 5; ++i)
        raw[static_cast<std::size_t>(i)] = raw_of(calibration_targets[static_cast<std::size_t>(i)].x,
                                                  calibration_targets[static_cast<std::size_t>(i)].y);
    CalibrationRecord turned = record_of(raw);
    testing::internal::CaptureStdout();
    ASSERT_EQ(fit_calibration(turned), 1);
    (void)testing::internal::GetCapturedStdout();
    // The corners (0, 0) and (799, 479) lie outside the targets, so the fit is also tested beyond
    // its sampled area.
    for (const auto &[px, py] : {std::pair{123, 321}, std::pair{0, 0}, std::pair{799, 479}, std::pair{400, 240}}) {
        const auto [rx, ry] = raw_of(px, py);
        const auto [x, y] = mapped(turned, rx, ry);
        // One unit is allowed because the constants are whole numbers and mapped() truncates.
        EXPECT_NEAR(x, px, 1) << px << "," << py;
        EXPECT_NEAR(y, py, 1) << px << "," << py;
    }

    // Five times the same point: degenerate.
    CalibrationRecord same = record_of({{{500, 500}, {500, 500}, {500, 500}, {500, 500}, {500, 500}}});
    // Five equal points say nothing about scale or direction. The fit must refuse with 0 rather
    // than divide by a determinant near zero.
    testing::internal::CaptureStdout();
    EXPECT_EQ(fit_calibration(same), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("ts_calibrate: determinant is too small -- "),
              std::string::npos);
}

TEST_F(Calibration, TheFileIsWrittenOverTheOldOneWhereTslibLooks)
{
    CalibrationRecord r{};
    // Distinct values show the order in the file, which differs from the array: a[1], a[2], a[0],
    // a[4], a[5], a[3], a[6].
    const std::int32_t constants[7] = {-1000, 2, 3, 4000, 5, 6, 65536};
    std::copy(constants, constants + 7, r.a);
    // An older, longer file: the new text and its NUL over its start, the rest stays.
    const std::string old = "25600 0 0 0 15360 0 65536 800 480 and more\n";
    root.write_file("/etc/pointercal", old);
    ASSERT_EQ(write_calibration_file(r), 0);
    const std::string text = "2 3 -1000 5 6 4000 65536";
    const std::string now = root.read_file("/etc/pointercal");
    // The old file has 43 bytes. The text and its NUL take the first 25, and the other 18 must be
    // unchanged.
    EXPECT_EQ(now.size(), old.size());
    EXPECT_EQ(now.substr(0, text.size() + 1), text + '\0');
    EXPECT_EQ(now.substr(text.size() + 1), old.substr(text.size() + 1));

    // TSLIB_CALIBFILE names another file: that one is written, the root's stays.
    const std::string elsewhere = root.host("/var/tmp/pointercal.test");
    setenv("TSLIB_CALIBFILE", elsewhere.c_str(), 1);
    r.a[0] = 7;
    ASSERT_EQ(write_calibration_file(r), 0);
    EXPECT_EQ(root.read_file("/var/tmp/pointercal.test"), std::string("2 3 7 5 6 4000 65536") + '\0');
    // Equal to the earlier reading, so the write with a[0] = 7 went to the named file alone.
    EXPECT_EQ(root.read_file("/etc/pointercal"), now);

    // An old file that tslib cannot use is kept from tslib at the open, and
    // the calibration writes the real file all the same.
    unsetenv("TSLIB_CALIBFILE");
    root.write_file("/etc/pointercal", "1 2 3 4 5 6 0\n");
    {
        // Passing false keeps the divisor-0 file in place; the default would replace it with the
        // identity.
        ScriptedTouch touch(root, false);
        testing::internal::CaptureStderr();
        open_touch_for_calibration();
        EXPECT_NE(testing::internal::GetCapturedStderr().find("unusable (divisor 0)"), std::string::npos);
    }
    ASSERT_EQ(write_calibration_file(r), 0);
    // The whole file can be compared here: the old text had 14 bytes and the new one has 21 with
    // its NUL, so nothing of the old is left.
    EXPECT_EQ(root.read_file("/etc/pointercal"), std::string("2 3 7 5 6 4000 65536") + '\0');

    // A file that cannot be written is a failure.
    setenv("TSLIB_CALIBFILE", root.host("/no/such/dir/pointercal").c_str(), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(write_calibration_file(r), -1);
    (void)testing::internal::GetCapturedStderr();
}

TEST_F(Calibration, TheResultScreenTellsTheFit)
{
    // Draws the screen that the step should have drawn, into the same back buffer and text lines.
    // The step's own picture must therefore be copied before this is called.
    auto expected_screen = [](const char *line_2) {
        set_text_line(screen_text_lines.msg_line_1, "Calibrate Touch");
        set_text_line(screen_text_lines.msg_line_2, line_2);
        set_text_line(screen_text_lines.msg_line_3, "");
        set_text_line(screen_text_lines.msg_line_4, "Restart OVEN");
        set_text_line(screen_text_lines.msg_line_5, "");
        reset_widget_slots();
        show_screen(SCR_CALIB_TEXT, 0, 1);
        return back_buffer_copy();
    };
    const std::string old = root.read_file("/etc/pointercal");

    // Degenerate points: the screen says the calibration failed, the old file stays, exit status 1.
    calibration_record = record_of({{{500, 500}, {500, 500}, {500, 500}, {500, 500}, {500, 500}}});
    // Step 6 works from the record alone, so it can be run without a touch device.
    testing::internal::CaptureStdout();
    // The step returns 1 for a failed fit and for a good one, so the outcome is read from the exit
    // status, the screen and the file.
    EXPECT_EQ(calibration_step(6), 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Calibration failed."), std::string::npos);
    const std::vector<std::uint16_t> failed = back_buffer_copy();
    EXPECT_EQ(failed, expected_screen("Calibration failed"));
    EXPECT_EQ(root.read_file("/etc/pointercal"), old);
    EXPECT_EQ(calibration_exit_status(), 1);

    // Good points: "Calibration OK", the file written, exit status 0.
    calibration_record = record_of({{{50, 50}, {750, 50}, {750, 430}, {50, 430}, {400, 240}}});
    testing::internal::CaptureStdout();
    EXPECT_EQ(calibration_step(6), 1);
    // The log prints the constants in array order, a[0] first, while the file puts the factors
    // before the offsets. The same identity therefore looks different in the two places.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Calibration constants: 0 65536 0 0 0 65536 65536 "),
              std::string::npos);
    const std::vector<std::uint16_t> ok = back_buffer_copy();
    EXPECT_EQ(ok, expected_screen("Calibration OK"));
    EXPECT_EQ(calibration_exit_status(), 0);
    // The text has 25 characters, and the 26th is the NUL.
    EXPECT_EQ(root.read_file("/etc/pointercal").substr(0, 26), std::string("65536 0 0 0 65536 0 65536") + '\0');

    // A fit that cannot be saved is no success either.
    setenv("TSLIB_CALIBFILE", root.host("/no/such/dir/pointercal").c_str(), 1);
    // The successful step before left the exit status at 0, so this also shows that a later
    // failure turns it back to 1.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    calibration_step(6);
    (void)testing::internal::GetCapturedStdout();
    (void)testing::internal::GetCapturedStderr();
    // The picture must be the same as for degenerate points: the user sees one failure message for
    // both causes.
    EXPECT_EQ(back_buffer_copy(), failed);
    EXPECT_EQ(calibration_exit_status(), 1);
}
