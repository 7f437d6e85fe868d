// clock.cpp - scaled program time and the stand-in system clock.
//
// With scale s and epoch E (PANEL_TIME_EPOCH, seconds; the moment of first
// use when unset) program wall time is E + (real - E) * s + offset, so every
// process that shares E agrees on the time of day. The offset is what
// clock_settimeofday set on a PC; it lives in the root's "/dev/system_clock".
// At scale 1, as on the board, the clocks take a path of whole numbers only
// (the board has no floating-point unit).
#include "platform/clock.h"

#include "platform/board_path.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/select.h>

namespace {

struct ClockConfig {
    double scale = 1.0;
    bool unscaled = true; // scale 1, as on the board: whole numbers only, no floating point
    std::int64_t epoch_us = 0;
    std::int64_t offset_us = 0;
};

std::int64_t real_mono_us()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

std::int64_t real_wall_us()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

std::string offset_file() { return board_path("/dev/system_clock"); }

std::int64_t read_offset_us()
{
    if (panel_root().empty())
        return 0;
    std::FILE *f = std::fopen(offset_file().c_str(), "r");
    if (!f)
        return 0;
    long long v = 0;
    if (std::fscanf(f, "%lld", &v) != 1)
        v = 0;
    std::fclose(f);
    return v;
}

ClockConfig load_config()
{
    ClockConfig c;
    if (const char *s = std::getenv("PANEL_TIME_SCALE")) {
        const double v = std::atof(s);
        if (v > 0 && std::isfinite(v))
            c.scale = v;
    }
    c.unscaled = c.scale == 1.0;
    if (const char *e = std::getenv("PANEL_TIME_EPOCH"))
        c.epoch_us = static_cast<std::int64_t>(std::atoll(e)) * 1000000;
    else
        c.epoch_us = real_wall_us();
    c.offset_us = read_offset_us();
    return c;
}

ClockConfig &config()
{
    static ClockConfig c = load_config();
    return c;
}

// The machine's time that a span of program time takes.
std::int64_t real_span_us(std::int64_t program_us)
{
    const ClockConfig &c = config();
    return c.unscaled ? program_us : static_cast<std::int64_t>(static_cast<double>(program_us) / c.scale);
}

} // namespace

void clock_reload() { config() = load_config(); }

double clock_time_scale() { return config().scale; }

std::int64_t clock_monotonic_us()
{
    const ClockConfig &c = config();
    if (c.unscaled)
        return real_mono_us();
    return static_cast<std::int64_t>(static_cast<double>(real_mono_us()) * c.scale);
}

void clock_gettimeofday(timeval *tv)
{
    const ClockConfig &c = config();
    const std::int64_t real = real_wall_us();
    const std::int64_t scaled =
        c.unscaled ? real - c.epoch_us : static_cast<std::int64_t>(static_cast<double>(real - c.epoch_us) * c.scale);
    const std::int64_t now = c.epoch_us + scaled + c.offset_us;
    tv->tv_sec = static_cast<time_t>(now / 1000000);
    tv->tv_usec = static_cast<suseconds_t>(now % 1000000);
    if (tv->tv_usec < 0) {
        tv->tv_usec += 1000000;
        tv->tv_sec -= 1;
    }
}

std::time_t clock_time()
{
    timeval tv{};
    clock_gettimeofday(&tv);
    return tv.tv_sec;
}

std::time_t clock_base_time()
{
    if (panel_root().empty())
        return clock_time();
    const ClockConfig &c = config();
    const std::int64_t real = real_wall_us();
    const std::int64_t now = c.epoch_us + static_cast<std::int64_t>(static_cast<double>(real - c.epoch_us) * c.scale);
    return static_cast<std::time_t>(now / 1000000);
}

int clock_settimeofday(const timeval *tv, const struct timezone *tz)
{
    if (panel_root().empty())
        return settimeofday(tv, tz);
    if (!tv)
        return 0; // only the zone: the PC keeps its own
    ClockConfig &c = config();
    c.offset_us = 0;
    timeval unshifted{};
    clock_gettimeofday(&unshifted);
    const std::int64_t want = static_cast<std::int64_t>(tv->tv_sec) * 1000000 + tv->tv_usec;
    const std::int64_t have = static_cast<std::int64_t>(unshifted.tv_sec) * 1000000 + unshifted.tv_usec;
    c.offset_us = want - have;
    std::FILE *f = std::fopen(offset_file().c_str(), "w");
    if (!f)
        return -1;
    std::fprintf(f, "%lld\n", static_cast<long long>(c.offset_us));
    std::fclose(f);
    return 0;
}

int clock_wait_readable(int fd, std::int64_t timeout_us)
{
    if (timeout_us < 0)
        timeout_us = 0;
    const auto real_us = real_span_us(timeout_us);
    timeval tv{static_cast<time_t>(real_us / 1000000), static_cast<suseconds_t>(real_us % 1000000)};
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    int r;
    do {
        r = select(fd + 1, &set, nullptr, nullptr, &tv);
    } while (r < 0 && errno == EINTR && tv.tv_sec + tv.tv_usec > 0);
    if (r < 0 && errno == EINTR)
        return 0;
    return r > 0 ? 1 : r;
}

void clock_sleep_us(std::int64_t us)
{
    if (us <= 0)
        return;
    const auto real_us = real_span_us(us);
    timespec ts{static_cast<time_t>(real_us / 1000000), static_cast<long>(real_us % 1000000) * 1000};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}
