// clock_fields.h - the clock that the pages show and the date the logs use.
//
// refresh_clock_fields copies the hardware clock into the page variables
// clock_fields and into clock_now; only the date and time editors write the
// fields besides it, while their screens are shown (the refresh leaves them
// alone there), and clamp_start_time_fields keeps the delayed start's valid.
#pragma once

#include "screen/page_vars.h"

#include <array>
#include <cstddef>
#include <cstdint>

// The entries of clock_fields (unsigned 16-bit page variables).
enum : std::size_t {
    CLOCK_FIELD_DAY = 0,
    CLOCK_FIELD_MONTH = 1,          // 1 to 12
    CLOCK_FIELD_YEAR = 2,           // year - 2000
    CLOCK_FIELD_FULL_YEAR = 3,      // at least 2006
    CLOCK_FIELD_HOUR = 4,
    CLOCK_FIELD_MINUTE = 5,
    CLOCK_FIELD_DAY_MINUTE = 6,     // hour * 60 + minute
    CLOCK_FIELD_DAY_MINUTE_SHOWN = 7, // the page copy of the minute of the day
};

// The entries of clock_now.
enum : std::size_t {
    CLOCK_NOW_DAY = 0,
    CLOCK_NOW_MONTH = 1,
    CLOCK_NOW_YEAR = 2, // full year - 2000
    CLOCK_NOW_HOUR = 3,
    CLOCK_NOW_MINUTE = 4,
    CLOCK_NOW_SECOND = 5,
};

// The current date and time as the logs, the delayed start and the descaling
// check read it; kept only by refresh_clock_fields.
extern std::array<std::uint8_t, 6> clock_now;
// 1 after a refresh that changed the fields; the pages that show the clock
// redraw it, and the end of the screen machine's pass clears it.
extern std::uint8_t clock_changed;

// Reads the hardware clock into clock_fields and clock_now when the day, the
// month, the year or the minute changed, and times the next read to fall just
// after the next full minute (clock_refresh_countdown). On the clock setting
// and delayed-start screens the fields are left as the editor has them.
void refresh_clock_fields();

// The fields of the delayed-start editor made valid: the day within its month
// (February 29 in years divisible by 4), and the date and time not before
// now (clock_now): a start before now becomes now. The year minus 2000 follows
// the full year.
void clamp_start_time_fields();

// Days of a month (1 to 12) in a year; 0 for another month number.
int days_in_month(int month, int full_year);
