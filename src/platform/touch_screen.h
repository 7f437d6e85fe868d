// touch_screen.h - where tslib finds the touch device, its configuration and
// its calibration.
//
// On the board the device path stands as given and tslib keeps its own
// defaults ("/etc/ts.conf", "/etc/pointercal"). On a PC the device path is put
// under the root and only a pseudo-terminal is accepted there (the simulator's
// touch controller), never an input device of the machine itself; tslib's
// TSLIB_CONFFILE and TSLIB_CALIBFILE are pointed at the root's files unless
// the caller named other files.
//
// tslib's linear module takes the calibration file on trust (it divides by
// its seventh number), so the file is checked before tslib is configured: one
// that tslib cannot use is kept from it, and the touch screen then runs as
// with no calibration file at all.
#pragma once

#include <string>
#include <string_view>

// The path to hand to ts_open for a board device path; on a PC an empty
// string when the path names a character device that is not a pseudo-terminal.
std::string touch_device_path(std::string_view board_device);

// Whether the text of a calibration file is one tslib's linear module can
// use: seven whole numbers in the int range with a seventh (the divisor) that
// is not 0, then either nothing or the resolution of the calibration as two
// numbers above 0 (anything after them is not looked at). The text ends at
// its first NUL byte, as tslib's reading does: the calibration tool writes
// its numbers and a NUL over the start of an older, longer file. When it
// cannot be used, `why` says what is wrong.
bool touch_calibration_usable(std::string_view text, std::string &why);

// Checks the calibration file that tslib's next ts_config will read
// (TSLIB_CALIBFILE, else "/etc/pointercal"). A missing file is tslib's own
// "no calibration"; a file it cannot use is kept from it (TSLIB_CALIBFILE then
// names a path that cannot exist) and the log says so. Call it before ts_config.
void touch_check_calibration();

// The calibration file that the touch calibration writes: the one tslib
// reads (TSLIB_CALIBFILE when set, else "/etc/pointercal", under the root on
// a PC), also while touch_check_calibration keeps an unusable one from tslib.
std::string touch_calibration_file();
