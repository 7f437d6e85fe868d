// touch_screen.cpp - the touch device path and tslib's files on a PC.
#include "platform/touch_screen.h"

#include "platform/board_path.h"

#include <cstdlib>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// Points a tslib variable at the root's file, unless someone else set it. A
// value this layer set itself follows the root when the root changes (tests).
void point_into_root(const char *variable, const char *board_file, std::string &set_by_us)
{
    const char *now = std::getenv(variable);
    if (now && set_by_us != now)
        return;
    set_by_us = board_path(board_file);
    setenv(variable, set_by_us.c_str(), 1);
}

bool is_pseudo_terminal(const struct stat &st)
{
    const unsigned maj = major(st.st_rdev);
    return maj >= 136 && maj <= 143;
}

} // namespace

std::string touch_device_path(std::string_view board_device)
{
    if (panel_root().empty())
        return std::string(board_device);
    static std::string conf_set, calib_set;
    point_into_root("TSLIB_CONFFILE", "/etc/ts.conf", conf_set);
    point_into_root("TSLIB_CALIBFILE", "/etc/pointercal", calib_set);
    std::string host = board_path(board_device);
    struct stat st {};
    if (stat(host.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && !is_pseudo_terminal(st))
        return std::string(); // a PC run never reaches the machine's own input devices
    return host;
}

std::string touch_calibration_file()
{
    const char *named = std::getenv("TSLIB_CALIBFILE");
    if (named && *named)
        return named;
    return board_path("/etc/pointercal");
}
