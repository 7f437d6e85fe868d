// clock.h - every read of a clock and every timed wait of the program.
//
// Program time runs PANEL_TIME_SCALE times faster than the machine's (1 when
// unset, as on the board), so that minutes of oven time pass in seconds with
// the same code paths. The monotonic clock drives ticks, countdowns and idle
// tests; the wall clock only what shows or logs the time of day. On a PC the
// system clock is a stand-in offset under the root: setting it never touches
// the machine's own clock.
#pragma once

#include <cstdint>
#include <ctime>
#include <sys/time.h>

// Monotonic program time in microseconds (arbitrary origin, shared by all
// processes of one machine).
std::int64_t clock_monotonic_us();

// The wall clock as gettimeofday(2) and time(2) give it.
void clock_gettimeofday(timeval *tv);
std::time_t clock_time();

// On a PC: the wall clock as it runs before any stand-in setting of the
// system clock, the time base the hardware clock's stand-in counts from, so
// that setting the system clock from the hardware clock leaves the latter
// where it was. On the board: clock_time().
std::time_t clock_base_time();

// settimeofday(2): on the board the real call; on a PC the stand-in offset.
int clock_settimeofday(const timeval *tv, const struct timezone *tz);

// Waits until fd is readable or timeout_us of program time have passed;
// returns like select(2): 1 readable, 0 timed out, -1 error.
int clock_wait_readable(int fd, std::int64_t timeout_us);

// Sleeps for that much program time (tools and the simulator; never main's loop).
void clock_sleep_us(std::int64_t us);

double clock_time_scale();

// Re-reads PANEL_TIME_SCALE, PANEL_TIME_EPOCH and the stand-in clock offset.
void clock_reload();
