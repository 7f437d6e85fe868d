// touch_screen.h - where tslib finds the touch device, its configuration and
// its calibration.
//
// On the board the device path stands as given and tslib keeps its own
// defaults ("/etc/ts.conf", "/etc/pointercal"). On a PC the device path is put
// under the root and only a pseudo-terminal is accepted there (the simulator's
// touch controller), never an input device of the machine itself; tslib's
// TSLIB_CONFFILE and TSLIB_CALIBFILE are pointed at the root's files unless
// the caller named other files.
#pragma once

#include <string>
#include <string_view>

// The path to hand to ts_open for a board device path; on a PC an empty
// string when the path names a character device that is not a pseudo-terminal.
std::string touch_device_path(std::string_view board_device);

// The calibration file that tslib reads and the calibration writes:
// TSLIB_CALIBFILE when set, else "/etc/pointercal" (under the root on a PC).
std::string touch_calibration_file();
