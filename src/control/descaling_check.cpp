// descaling_check.cpp - the hour schedule, the calendar deadline and the
// descaling notices.
//
// Dates are counted as days of the proleptic Gregorian calendar, so a
// deadline any number of days ahead is a valid date and the days left are
// exact across month and year ends. A power-fail resumption in progress
// suppresses every notice; the maintenance requests are still set.
#include "control/descaling_check.h"

#include "control/control_bits.h"
#include "control/maintenance_requests.h"
#include "data/haccp_rotation.h"
#include "frame/wide_text.h"
#include "screen/page_vars.h"
#include "screen/screen_kit.h"
#include "screens/clock_fields.h"
#include "screens/home_page.h"
#include "screens/maintenance_banners.h"
#include "screens/ui_text.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

// Days since 1970-01-01 of a date; a day beyond its month's length counts
// on into the following months, a month beyond 12 into the following years.
long long days_from_civil(long long y, long long m, long long d)
{
    // A month outside 1 to 12 moves the year first: month 13 adds one year and month 0 takes one
    // away. The next line then folds them to 1 and 12.
    y += (m - 1) >= 0 ? (m - 1) / 12 : -((12 - m) / 12);
    m = ((m - 1) % 12 + 12) % 12 + 1;
    // Years are counted from March here, so a leap day falls at the end of its year and the month
    // formula below needs no leap case.
    y -= m <= 2 ? 1 : 0;
    // Subtracting 399 first makes negative years round down, since C++ division truncates towards
    // zero; yoe thus stays within 0 to 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Inverse of days_from_civil, packed as yyyymmdd. Day 0 becomes 719468, which gives era 4, year
// 369 of that era and day 306 counted from 1 March; mp is then 10, so the month is January of the
// following year and the result 19700101.
std::uint32_t civil_from_days(long long z)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1;
    const long long m = mp < 10 ? mp + 3 : mp - 9;
    const long long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return static_cast<std::uint32_t>(y * 10000 + m * 100 + d);
}

// The date is not validated: 20240231 counts as 2 March 2024. A deadline of 0 means none is fixed,
// so callers must test for it before they come here.
long long days_of(std::uint32_t yyyymmdd)
{
    return days_from_civil(yyyymmdd / 10000, (yyyymmdd / 100) % 100, yyyymmdd % 100);
}

std::uint32_t today()
{
    return 20000000u + clock_now[CLOCK_NOW_YEAR] * 10000u + clock_now[CLOCK_NOW_MONTH] * 100u +
           clock_now[CLOCK_NOW_DAY];
}

using Lines = std::array<const char16_t *, 5>;

const char16_t *text(int number) { return language_text(number); }

// The notice on the message page: lines in text slots 1, 2, 5, 6 and 7.
void show_notice(std::int16_t page, const Lines &lines)
{
    // The current screen must be saved before screen_code is overwritten below, or the notice
    // would record itself as the previous screen.
    previous_screen = screen_code;
    previous_page = current_page;
    popup_offset_x = 0;
    popup_offset_y = 0;
    constexpr std::array<std::size_t, 5> kSlots = {1, 2, 5, 6, 7};
    for (std::size_t i = 0; i < kSlots.size(); ++i)
        wide_copy(text_slots[kSlots[i]], lines[i] != nullptr ? lines[i] : to_wide(""));
    wide_copy(text_slots[3], text(431));
    screen_code = SCREEN_BOILER_COUNTERS;
    show_message_box(static_cast<std::uint16_t>(page), 0, 1, 1);
    redraw_request = 1;
}

std::int16_t blocking_page()
{
    return (maint_requests & MAINT_ANY) ? MSGBOX_PAGE_FIVE_LINES : MSGBOX_PAGE_FOUR_LINES;
}

void hour_schedule()
{
    // 0 means nothing is due and 1 that descaling is due soon; any other value is handled as due
    // now.
    const std::uint8_t r = check_descaling_due();
    if (r == 0) {
        clear_cycle_flag(CF_MAINT_OVERRIDE);
        check_haccp_space_bg();
        return;
    }
    if (r == 1) {
        service_request_set(MAINT_DESCALE_HOURS_SOON);
        if (!power_fail_resume()) {
            show_home_page(HOME_ICON_NONE);
            show_notice(MSGBOX_PAGE_FOUR_LINES, {text(555), text(556), text(557), nullptr, nullptr});
        }
    } else {
        service_request_set(MAINT_DESCALE_HOURS);
        if (!power_fail_resume()) {
            show_home_page(HOME_ICON_NONE);
            if (parameter(308) != 0)
                show_notice(blocking_page(), {text(629), text(630), text(631), text(632), text(633)});
            else if (parameter(286) == 0)
                show_notice(blocking_page(), {text(558), text(559), text(560), nullptr, nullptr});
            else
                show_notice(blocking_page(), {text(555), text(556), text(557), nullptr, nullptr});
        }
    }
    // Set even when a power-fail resumption held the notice back. Parameter 286 replaces the
    // default of 300 only while the hours request stands: 120 gives 120, and 0 gives 300.
    reminder_countdown = static_cast<std::int16_t>(
        (maint_requests & MAINT_DESCALE_HOURS) && parameter(286) != 0 ? parameter(286) : 300);
}

void date_schedule(bool pending)
{
    // The first check without a deadline only fixes one and saves it; notices start with a later
    // check. A negative parameter 183 counts as 0 days, so the deadline is then today.
    if (descaling_deadline == 0 && !pending) {
        descaling_deadline =
            date_after_days(2000 + clock_now[CLOCK_NOW_YEAR], clock_now[CLOCK_NOW_MONTH], clock_now[CLOCK_NOW_DAY],
                            std::max<int>(parameter(183), 0));
        save_boiler_counters();
        return;
    }
    if (power_fail_resume()) {
        // A fixed deadline waits for a later check; a pending automatic
        // descaling is due all the same, only its notice waits.
        if (descaling_deadline == 0)
            service_request_set(MAINT_DESCALE_DATE);
        return;
    }
    // Without a deadline this point is reached only when pending is set; -1 then keeps the 0 from
    // being read as a date.
    const std::int32_t left = descaling_deadline != 0 ? days_between(today(), descaling_deadline) : -1;
    // The deadline day itself gives 0 and still counts as soon; the day after gives -1 and is due.
    if (left < 0 || pending) {
        service_request_set(MAINT_DESCALE_DATE);
        if (parameter(308) != 0)
            show_notice(blocking_page(), {text(629), text(630), text(631), text(634), text(635)});
        else
            show_notice(blocking_page(), {text(339), text(340), text(341), nullptr, nullptr});
        return;
    }
    service_request_set(MAINT_DESCALE_DATE_SOON);
    char number[16];
    // left is 0 or more here, so at most ten digits and the terminator go into the buffer; 5 is
    // shown as 05 and 120 as 120.
    std::snprintf(number, sizeof number, "%02d", static_cast<int>(left));
    WideText days{};
    wide_copy(days, to_wide(number));
    WideText line{};
    wide_copy(line, wide_join_space(text(338), days.data()));
    show_notice(MSGBOX_PAGE_FOUR_LINES, {text(336), text(337), line.data(), nullptr, nullptr});
}

} // namespace

std::uint32_t date_after_days(int year, int month, int day, int days)
{
    // Going through the day count handles month ends and leap years: 28 February 2024 plus 2 days
    // gives 20240301.
    return civil_from_days(days_from_civil(year, month, day) + days);
}

std::int32_t days_between(std::uint32_t from, std::uint32_t to)
{
    const long long n = days_of(to) - days_of(from);
    return static_cast<std::int32_t>(std::clamp<long long>(n, -2147483647LL, 2147483647LL));
}

void check_descaling_schedule()
{
    if (parameter(46) != 0) {
        check_haccp_space_bg();
        return;
    }
    set_cycle_flag(CF_BOILER_WANTED);
    compute_descaling_interval();
    // Six counts make one hour, and the remainder is dropped: 605 counts give 100 hours.
    const std::uint32_t hours = machine_state.boiler_counters.ORE_BOILER / 6u;
    boiler_hours_at_start = hours;
    // Both values must be non-zero. A pending descaling goes to the date schedule even while the
    // hours are below the interval.
    const bool pending = parameter(249) != 0 && descaling_pending != 0;
    if (hours < descaling_interval && !pending)
        hour_schedule();
    else
        date_schedule(pending);
}
