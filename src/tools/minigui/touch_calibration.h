// touch_calibration.h - the five-point touch-screen calibration of updater.
//
// The update flow calls calibration_step with the steps 0 to 6, one a pass:
// 0 opens the touch device in blocking mode, 1 to 5 show a cross at a target
// and take the median of at least 20 stable raw samples there, 6 fits the
// seven constants with tslib's five-point least-squares method, writes the
// calibration file that tslib reads in all three programs and shows the
// result. The fit runs before the result is shown, so the screen and the exit
// status tell what happened: the flow ends with calibration_exit_status().
#pragma once

#include <array>
#include <cstdint>
#include <tslib.h>

// The raw medians, the targets in panel coordinates and the constants.
struct CalibrationRecord {
    std::int32_t x[5], y[5];
    std::int32_t xfb[5], yfb[5];
    std::int32_t a[7];
};
extern CalibrationRecord calibration_record;

struct CalibrationTarget {
    std::int32_t x, y; // panel coordinates (800 x 480)
    const char *name;
};
extern const std::array<CalibrationTarget, 5> calibration_targets;

// One raw sample: tslib's own record (its size differs between the board and a PC).
using TouchSample = ts_sample;

inline constexpr int CALIBRATION_MIN_SAMPLES = 20;
inline constexpr int CALIBRATION_SLOTS = 128;
inline constexpr int CALIBRATION_STABLE_UNITS = 3;
inline constexpr std::int32_t CALIBRATION_SCALE = 65536;

// The touch handle from step 0 to step 6.
extern tsdev *calibration_touch;
// 1 once step 6 fitted the constants and wrote the file; 0 otherwise.
extern std::uint8_t calibration_saved;

// Returns 1; ends the program with status 1 when the touch device cannot be
// opened or configured, or a raw read fails.
int calibration_step(int step);
// Waits for a touch, collects raw samples until the finger is lifted (a
// sample more than 3 units from the reference restarts the count) and gives
// the medians (either output may be absent): 0 with 20 samples or more, else -1.
int get_calibration_sample(tsdev *touch, std::int32_t *x, std::int32_t *y);
// 1 with a[0] to a[6] filled; 0 when the points are degenerate.
int fit_calibration(CalibrationRecord &record);
int compare_sample_x(const void *a, const void *b);
int compare_sample_y(const void *a, const void *b);
// "/dev/input/event0" in blocking mode, configured, as calibration_touch;
// ends the program with status 1 on failure. Step 0 does the same itself.
void open_touch_for_calibration();
// The seven constants in tslib's order (a[1] a[2] a[0] a[4] a[5] a[3] a[6]),
// then one NUL, written over the start of the calibration file (created when
// missing); 0, or -1 when the file cannot be written.
int write_calibration_file(const CalibrationRecord &record);
// The program's exit status after the calibration: 0 when it was saved, 1 otherwise.
int calibration_exit_status();
