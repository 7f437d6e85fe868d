// touch_screen.cpp - the touch device path, tslib's files on a PC and the
// check of the calibration file.
#include "platform/touch_screen.h"

#include "platform/board_path.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// What this layer last put into each tslib variable: a value it set itself
// follows the root when the root changes (tests). A calibration file kept from
// tslib is remembered, to be checked again at the next open.
std::string conf_set, calib_set, calib_kept;

// A path below a file that always exists as a file: it can never name a file,
// so tslib's linear module finds no calibration there.
constexpr const char *kNoCalibration = "/dev/null/pointercal";

// Points a tslib variable at the root's file, unless someone else set it.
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

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The next whole number of `text` from `at` (blanks skipped), as tslib's
// fscanf("%d") would take it, but only when it fits an int. False when there
// is no such number there.
bool next_number(std::string_view text, std::size_t &at, long long &value)
{
    while (at < text.size() && is_blank(text[at]))
        ++at;
    std::size_t i = at;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const std::size_t digits = i;
    long long v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        v = v * 10 + (text[i] - '0');
        if (v > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
            return false;
        ++i;
    }
    if (i == digits)
        return false;
    v = negative ? -v : v;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    value = v;
    at = i;
    return true;
}

} // namespace

std::string touch_device_path(std::string_view board_device)
{
    if (panel_root().empty())
        return std::string(board_device);
    point_into_root("TSLIB_CONFFILE", "/etc/ts.conf", conf_set);
    point_into_root("TSLIB_CALIBFILE", "/etc/pointercal", calib_set);
    std::string host = board_path(board_device);
    struct stat st {};
    if (stat(host.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && !is_pseudo_terminal(st))
        return std::string(); // a PC run never reaches the machine's own input devices
    return host;
}

bool touch_calibration_usable(std::string_view text, std::string &why)
{
    text = text.substr(0, text.find('\0'));
    std::size_t at = 0;
    long long a[7] = {};
    for (long long &v : a) {
        if (!next_number(text, at, v)) {
            why = "not seven whole numbers";
            return false;
        }
    }
    if (a[6] == 0) {
        why = "divisor 0";
        return false;
    }
    std::size_t rest = at;
    while (rest < text.size() && is_blank(text[rest]))
        ++rest;
    if (rest == text.size())
        return true; // no resolution: tslib takes the numbers alone
    long long width = 0, height = 0;
    if (!next_number(text, at, width) || !next_number(text, at, height) || width <= 0 || height <= 0) {
        why = "no resolution of two numbers above 0 after the seven";
        return false;
    }
    return true;
}

void touch_check_calibration()
{
    const char *named = std::getenv("TSLIB_CALIBFILE");
    // Kept from tslib at the last open: that file is looked at again.
    if (named && calib_set == named && calib_set == kNoCalibration) {
        if (calib_kept.empty())
            unsetenv("TSLIB_CALIBFILE");
        else
            setenv("TSLIB_CALIBFILE", calib_kept.c_str(), 1);
        calib_set = calib_kept;
        named = std::getenv("TSLIB_CALIBFILE");
    }
    const std::string file = named && *named ? std::string(named) : board_path("/etc/pointercal");
    struct stat st {};
    if (stat(file.c_str(), &st) != 0)
        return; // no file: tslib runs without calibration by itself
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string why;
    if (!in.is_open() || !S_ISREG(st.st_mode))
        why = "cannot be read";
    else if (touch_calibration_usable(text.str(), why))
        return;
    std::fprintf(stderr, "Touch calibration %s unusable (%s): the touch screen runs without calibration\n",
                 file.c_str(), why.c_str());
    calib_kept = named && *named ? std::string(named) : std::string();
    calib_set = kNoCalibration;
    setenv("TSLIB_CALIBFILE", calib_set.c_str(), 1);
}

std::string touch_calibration_file()
{
    const char *named = std::getenv("TSLIB_CALIBFILE");
    if (named && calib_set == named && calib_set == kNoCalibration)
        return calib_kept.empty() ? board_path("/etc/pointercal") : calib_kept;
    if (named && *named)
        return named;
    return board_path("/etc/pointercal");
}
