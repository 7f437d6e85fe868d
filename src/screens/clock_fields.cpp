// clock_fields.cpp - the hardware clock copied into the clock page variables,
// and the programmed start kept valid and not before now.
//
// The clock is read as local time (the board's clock keeps local time). A
// clock that reads a year before 2000 (a clock that lost its time, or one that
// cannot be read) still fills the fields but never marks them changed. The
// year fields stay within what the date editors set (the full year 2006 to
// 2099, the year minus 2000 always the full year's), so an early clock never
// leaves a wrapped year in the unsigned field for an editor to start from.
// The programmed start is compared with now as a whole date and time: a
// start before now becomes now, a later one is kept as it is.
#include "screens/clock_fields.h"

#include "control/tick_service.h"
#include "frame/device_helpers.h"
#include "statemachine/screen_machine.h"

#include <algorithm>
#include <ctime>
#include <tuple>

std::array<std::uint8_t, 6> clock_now{};
std::uint8_t clock_changed = 0;

namespace {

constexpr int kFirstShownYear = 2006;
constexpr int kLastShownYear = 2099;

std::uint16_t field(int value) { return static_cast<std::uint16_t>(value); }

} // namespace

int days_in_month(int month, int full_year)
{
    switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12:
        return 31;
    case 4: case 6: case 9: case 11:
        return 30;
    case 2:
        return full_year % 4 == 0 ? 29 : 28;
    default:
        return 0;
    }
}

void refresh_clock_fields()
{
    clock_changed = 0;
    if (screen_code != SCREEN_CLOCK_SETTING && screen_code != SCREEN_DELAYED_START) {
        const std::time_t now = rtc_read(0);
        std::tm b{};
        localtime_r(&now, &b);
        const int clock_year = b.tm_year + 1900;
        const int full_year = std::clamp(clock_year, kFirstShownYear, kLastShownYear);
        const int year = full_year - 2000;
        const int month = b.tm_mon + 1;
        const int day_minute = b.tm_hour * 60 + b.tm_min;
        if (field(b.tm_mday) != clock_fields[CLOCK_FIELD_DAY] || field(month) != clock_fields[CLOCK_FIELD_MONTH] ||
            field(year) != clock_fields[CLOCK_FIELD_YEAR] ||
            field(day_minute) != clock_fields[CLOCK_FIELD_DAY_MINUTE]) {
            clock_changed = clock_year >= 2000 ? 1 : 0;
            clock_fields[CLOCK_FIELD_DAY] = field(b.tm_mday);
            clock_now[CLOCK_NOW_DAY] = static_cast<std::uint8_t>(b.tm_mday);
            clock_fields[CLOCK_FIELD_MONTH] = field(month);
            clock_now[CLOCK_NOW_MONTH] = static_cast<std::uint8_t>(month);
            clock_fields[CLOCK_FIELD_YEAR] = field(year);
            clock_fields[CLOCK_FIELD_FULL_YEAR] = field(full_year);
            clock_now[CLOCK_NOW_YEAR] = static_cast<std::uint8_t>(year);
            clock_fields[CLOCK_FIELD_DAY_MINUTE] = field(day_minute);
            clock_fields[CLOCK_FIELD_MINUTE] = field(b.tm_min);
            clock_now[CLOCK_NOW_MINUTE] = static_cast<std::uint8_t>(b.tm_min);
            clock_fields[CLOCK_FIELD_HOUR] = field(b.tm_hour);
            clock_now[CLOCK_NOW_HOUR] = static_cast<std::uint8_t>(b.tm_hour);
            clock_now[CLOCK_NOW_SECOND] = static_cast<std::uint8_t>(b.tm_sec);
            // A leap second (60) must not make the countdown wrap.
            clock_refresh_countdown = static_cast<std::uint16_t>(std::max(0, (59 - b.tm_sec) * 10 + 9));
        }
    }
    clock_fields[CLOCK_FIELD_DAY_MINUTE_SHOWN] = clock_fields[CLOCK_FIELD_DAY_MINUTE];
}

void clamp_start_time_fields()
{
    auto &f = clock_fields;
    const int days = days_in_month(f[CLOCK_FIELD_MONTH], f[CLOCK_FIELD_FULL_YEAR]);
    if (days != 0 && f[CLOCK_FIELD_DAY] > days)
        f[CLOCK_FIELD_DAY] = field(days);

    const int now_year = 2000 + clock_now[CLOCK_NOW_YEAR];
    const auto start = std::make_tuple(static_cast<int>(f[CLOCK_FIELD_FULL_YEAR]), static_cast<int>(f[CLOCK_FIELD_MONTH]),
                                       static_cast<int>(f[CLOCK_FIELD_DAY]), static_cast<int>(f[CLOCK_FIELD_HOUR]),
                                       static_cast<int>(f[CLOCK_FIELD_MINUTE]));
    const auto now = std::make_tuple(now_year, static_cast<int>(clock_now[CLOCK_NOW_MONTH]),
                                     static_cast<int>(clock_now[CLOCK_NOW_DAY]),
                                     static_cast<int>(clock_now[CLOCK_NOW_HOUR]),
                                     static_cast<int>(clock_now[CLOCK_NOW_MINUTE]));
    if (start < now) {
        f[CLOCK_FIELD_FULL_YEAR] = field(now_year);
        f[CLOCK_FIELD_MONTH] = clock_now[CLOCK_NOW_MONTH];
        f[CLOCK_FIELD_DAY] = clock_now[CLOCK_NOW_DAY];
        f[CLOCK_FIELD_HOUR] = clock_now[CLOCK_NOW_HOUR];
        f[CLOCK_FIELD_MINUTE] = clock_now[CLOCK_NOW_MINUTE];
    }
    f[CLOCK_FIELD_YEAR] = field(f[CLOCK_FIELD_FULL_YEAR] - 2000);
}
