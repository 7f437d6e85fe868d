// clock_fields.cpp - the hardware clock copied into the clock page variables.
//
// The clock is read as local time (the board's clock keeps local time). A
// clock that reads a year before 2000 (a clock that lost its time, or one that
// cannot be read) still fills the fields but never marks them changed, and the
// full year is never shown earlier than 2006.
#include "screens/clock_fields.h"

#include "control/tick_service.h"
#include "frame/device_helpers.h"
#include "statemachine/screen_machine.h"

#include <algorithm>
#include <ctime>

std::array<std::uint8_t, 6> clock_now{};
std::uint8_t clock_changed = 0;

namespace {

constexpr int kFirstShownYear = 2006;

std::uint16_t field(int value) { return static_cast<std::uint16_t>(value); }

} // namespace

void refresh_clock_fields()
{
    clock_changed = 0;
    if (screen_code != SCREEN_CLOCK_SETTING && screen_code != SCREEN_DELAYED_START) {
        const std::time_t now = rtc_read(0);
        std::tm b{};
        localtime_r(&now, &b);
        const int year = b.tm_year + 1900 - 2000;
        const int month = b.tm_mon + 1;
        const int day_minute = b.tm_hour * 60 + b.tm_min;
        if (field(b.tm_mday) != clock_fields[CLOCK_FIELD_DAY] || field(month) != clock_fields[CLOCK_FIELD_MONTH] ||
            field(year) != clock_fields[CLOCK_FIELD_YEAR] ||
            field(day_minute) != clock_fields[CLOCK_FIELD_DAY_MINUTE]) {
            clock_changed = year >= 0 ? 1 : 0;
            clock_fields[CLOCK_FIELD_DAY] = field(b.tm_mday);
            clock_now[CLOCK_NOW_DAY] = static_cast<std::uint8_t>(b.tm_mday);
            clock_fields[CLOCK_FIELD_MONTH] = field(month);
            clock_now[CLOCK_NOW_MONTH] = static_cast<std::uint8_t>(month);
            clock_fields[CLOCK_FIELD_YEAR] = field(year);
            const int full_year = std::max(year + 2000, kFirstShownYear);
            clock_fields[CLOCK_FIELD_FULL_YEAR] = field(full_year);
            clock_now[CLOCK_NOW_YEAR] = static_cast<std::uint8_t>(full_year - 2000);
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
