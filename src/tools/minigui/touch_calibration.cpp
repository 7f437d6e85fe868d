// touch_calibration.cpp - sampling at five crosses, the least-squares fit and
// the calibration file.
//
// A sample is taken only when tslib delivered one (a partly read packet gives
// none and is read on); at most 128 slots are filled, the last one reused. A
// point is sampled again until at least 20 samples were taken. The result
// screen is drawn after the fit and the write, so it never says "Calibration
// OK" for constants that were not saved; the old file stays after a failure.
// The calibration file is the one tslib reads (platform/touch_screen.h).
#include "tools/minigui/touch_calibration.h"

#include "platform/clock.h"
#include "platform/touch_screen.h"
#include "tools/minigui/tools_devices.h"
#include "tools/minigui/tools_screens.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

CalibrationRecord calibration_record{};
const std::array<CalibrationTarget, 5> calibration_targets = {{
    {50, 50, "Top left"},
    {750, 50, "Top right"},
    {750, 430, "Bot right"},
    {50, 430, "Bot left"},
    {400, 240, "Center"},
}};
tsdev *calibration_touch = nullptr;
std::uint8_t calibration_saved = 0;

namespace {

constexpr int kPauseSteps = 10;
constexpr std::int64_t kPauseStepUs = 1000;

void read_raw(tsdev *touch, TouchSample &sample)
{
    for (;;) {
        const int got = ts_read_raw(touch, &sample, 1);
        if (got == 1)
            return;
        if (got < 0) {
            std::perror("ts_read");
            std::exit(1);
        }
    }
}

void show_sample_box()
{
    show_screen(SCR_CALIB_SAMPLE, -1, 1);
    refresh_screen();
}

std::int32_t median_of(TouchSample *samples, int count, bool by_x)
{
    std::qsort(samples, static_cast<std::size_t>(count), sizeof(TouchSample), by_x ? compare_sample_x : compare_sample_y);
    auto value = [&](int i) { return by_x ? samples[i].x : samples[i].y; };
    if (count & 1)
        return value(count / 2);
    return (value(count / 2 - 1) + value(count / 2)) / 2;
}

void sample_point(int n)
{
    CalibrationRecord &r = calibration_record;
    const CalibrationTarget &t = calibration_targets[static_cast<std::size_t>(n)];
    if (n > 0) {
        show_screen(SCR_CALIB_CROSS_ERASE, -1, 1); // the cross still stands at the last target
        refresh_screen();
    }
    screen_text_lines.cross_u = static_cast<std::uint16_t>(t.y);
    screen_text_lines.cross_v = static_cast<std::uint16_t>(800 - t.x);
    show_screen(SCR_CALIB_CROSS, -1, 1);
    refresh_screen();
    for (bool first = true;; first = false) {
        (void)watchdog_ioctl(0);
        if (!(first && n == 0))
            for (int i = 0; i < kPauseSteps; ++i)
                clock_sleep_us(kPauseStepUs);
        const int result = get_calibration_sample(calibration_touch, &r.x[n], &r.y[n]);
        r.xfb[n] = t.x;
        r.yfb[n] = t.y;
        std::printf("%s : X = %4d Y = %4d\n", t.name, r.x[n], r.y[n]);
        std::fflush(stdout);
        if (result == 0)
            return;
    }
}

void open_touch()
{
    const std::string path = touch_device_path("/dev/input/event0");
    calibration_touch = path.empty() ? nullptr : ts_open(path.c_str(), 0);
    if (!calibration_touch) {
        std::perror("ts_open");
        std::exit(1);
    }
    // The raw samples pass no module, but ts_config reads the old calibration
    // file: one that tslib cannot use is kept from it, and is written anew in step 6.
    touch_check_calibration();
    if (ts_config(calibration_touch) != 0) {
        std::perror("ts_config");
        std::exit(1);
    }
}

void finish()
{
    CalibrationRecord &r = calibration_record;
    int saved = fit_calibration(r);
    if (saved) {
        std::printf("Calibration constants: ");
        for (std::int32_t v : r.a)
            std::printf("%d ", v);
        std::printf("\n");
        saved = write_calibration_file(r) == 0;
    } else {
        std::printf("Calibration failed.\n");
    }
    calibration_saved = saved ? 1 : 0;
    set_text_line(screen_text_lines.msg_line_1, "Calibrate Touch");
    set_text_line(screen_text_lines.msg_line_2, saved ? "Calibration OK" : "Calibration failed");
    set_text_line(screen_text_lines.msg_line_3, "");
    set_text_line(screen_text_lines.msg_line_4, "Restart OVEN");
    set_text_line(screen_text_lines.msg_line_5, "");
    set_text_line(screen_text_lines.msg_line_6, "");
    screen_text_lines.sample_count = 0;
    show_screen(SCR_CALIB_TEXT, 0, 1);
    refresh_screen();
    std::fflush(stdout);
    if (calibration_touch)
        ts_close(calibration_touch);
    calibration_touch = nullptr;
}

} // namespace

int compare_sample_x(const void *a, const void *b)
{
    return static_cast<const TouchSample *>(a)->x - static_cast<const TouchSample *>(b)->x;
}

int compare_sample_y(const void *a, const void *b)
{
    return static_cast<const TouchSample *>(a)->y - static_cast<const TouchSample *>(b)->y;
}

void open_touch_for_calibration() { open_touch(); }

int get_calibration_sample(tsdev *touch, std::int32_t *x, std::int32_t *y)
{
    static TouchSample samples[CALIBRATION_SLOTS];
    ScreenTextLines &lines = screen_text_lines;
    do
        read_raw(touch, samples[0]);
    while (samples[0].pressure == 0);

    int count = 0;
    int reference_x = 0, reference_y = 0;
    std::uint8_t shown_ok = lines.sample_ok;
    for (;;) {
        if (count < CALIBRATION_SLOTS - 1)
            ++count;
        TouchSample &s = samples[count];
        read_raw(touch, s);
        const bool moved = std::abs(s.x - reference_x) > CALIBRATION_STABLE_UNITS ||
                           std::abs(s.y - reference_y) > CALIBRATION_STABLE_UNITS;
        if (moved && s.x != 0 && s.y != 0 && s.pressure != 0) {
            // The finger moved: the count starts again from here.
            reference_x = s.x;
            reference_y = s.y;
            count = 0;
            set_text_line(lines.msg_line_6, "");
            lines.sample_ok = 0;
        } else {
            std::printf("%d: x=%d y=%d\n", count, s.x, s.y);
            if (count > CALIBRATION_MIN_SAMPLES - 1) {
                set_text_line(lines.msg_line_6, "Sample OK. Release");
                lines.sample_ok = 1;
            } else if (lines.sample_ok || lines.msg_line_6[0] != '\0') {
                set_text_line(lines.msg_line_6, "");
                lines.sample_ok = 0;
            }
        }
        if ((count != lines.sample_count && count % 5 == 0) || lines.sample_ok != shown_ok) {
            lines.sample_count = static_cast<std::uint8_t>(count);
            shown_ok = lines.sample_ok;
            show_sample_box();
        }
        if (s.pressure == 0)
            break;
    }
    const bool enough = count >= CALIBRATION_MIN_SAMPLES;
    std::printf("Took %d samples...(Sample %s)\n", count, enough ? "OK" : "NOT OK");
    const std::int32_t mx = median_of(samples, count, true);
    const std::int32_t my = median_of(samples, count, false);
    if (x)
        *x = mx;
    if (y)
        *y = my;
    return enough ? 0 : -1;
}

int fit_calibration(CalibrationRecord &r)
{
    // Normal equations of z = c0 + c1 x + c2 y over the five raw points.
    // Computed in double precision and rounded to the nearest 1/65536: in
    // single precision with truncation even raw points equal to the panel's
    // came out as 65535 0 16 ..., one pixel short of every point.
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (int j = 0; j < 5; ++j) {
        const double x = r.x[j], y = r.y[j];
        n += 1.0;
        sx += x;
        sy += y;
        sxx += x * x;
        syy += y * y;
        sxy += x * y;
    }
    const double det = n * (sxx * syy - sxy * sxy) + sx * (sxy * sy - sx * syy) + sy * (sx * sxy - sy * sxx);
    if (det < 0.1 && det > -0.1) {
        std::printf("ts_calibrate: determinant is too small -- %f\n", det);
        return 0;
    }
    // The inverse of the symmetric 3 x 3 matrix, by its cofactors.
    const double i00 = (sxx * syy - sxy * sxy) / det;
    const double i01 = (sxy * sy - sx * syy) / det;
    const double i02 = (sx * sxy - sy * sxx) / det;
    const double i11 = (n * syy - sy * sy) / det;
    const double i12 = (sx * sy - n * sxy) / det;
    const double i22 = (n * sxx - sx * sx) / det;
    auto solve = [&](const std::int32_t *target, std::int32_t *out) {
        double z = 0, zx = 0, zy = 0;
        for (int j = 0; j < 5; ++j) {
            z += target[j];
            zx += static_cast<double>(target[j]) * r.x[j];
            zy += static_cast<double>(target[j]) * r.y[j];
        }
        const double c[3] = {i00 * z + i01 * zx + i02 * zy, i01 * z + i11 * zx + i12 * zy,
                             i02 * z + i12 * zx + i22 * zy};
        std::printf("%f %f %f\n", c[0], c[1], c[2]);
        for (int k = 0; k < 3; ++k)
            out[k] = static_cast<std::int32_t>(std::lround(std::clamp(c[k] * CALIBRATION_SCALE, -2147483648.0, 2147483647.0)));
    };
    solve(r.xfb, &r.a[0]);
    solve(r.yfb, &r.a[3]);
    r.a[6] = CALIBRATION_SCALE;
    return 1;
}

int write_calibration_file(const CalibrationRecord &r)
{
    const std::string path = touch_calibration_file();
    char text[128];
    const int n = std::snprintf(text, sizeof text, "%d %d %d %d %d %d %d", r.a[1], r.a[2], r.a[0], r.a[4], r.a[5],
                                r.a[3], r.a[6]);
    if (n < 0 || n >= static_cast<int>(sizeof text))
        return -1;
    // Written from the start and not shortened; the NUL ends what tslib reads.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        return -1;
    }
    const auto length = static_cast<std::size_t>(n) + 1;
    const bool written = write(fd, text, length) == static_cast<ssize_t>(length);
    if (!written)
        std::perror(path.c_str());
    const bool closed = close(fd) == 0;
    return written && closed ? 0 : -1;
}

int calibration_step(int step)
{
    ScreenTextLines &lines = screen_text_lines;
    lines.sample_ok = 0;
    set_text_line(lines.msg_line_6, "");
    lines.sample_count = 0;
    show_sample_box();
    if (step == 0)
        open_touch();
    else if (step >= 1 && step <= 5)
        sample_point(step - 1);
    else if (step == 6)
        finish();
    return 1;
}

int calibration_exit_status() { return calibration_saved ? 0 : 1; }
