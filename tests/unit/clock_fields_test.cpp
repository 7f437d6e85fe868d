// The clock fields read from the hardware clock of a temporary root.
#include "control/cycle_state.h"
#include "control/tick_service.h"
#include "platform/clock.h"
#include "screen/page_vars.h"
#include "screens/clock_fields.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"
#include "temp_root.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <vector>

namespace {

class ClockFields : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("PANEL_TIME_SCALE");
        setenv("TZ", "UTC0", 1);
        // The C library takes up a changed TZ with tzset, so this must follow setenv. With UTC0,
        // local time equals the UTC time that set_clock computes.
        tzset();
        clock_reload();
        root.use_in_process();
        rtc = root.device("/dev/rtc");
        // A fatal failure in SetUp keeps the test body from running, so set_clock never follows a
        // null rtc.
        ASSERT_NE(rtc, nullptr);
        clock_fields = {};
        clock_now = {};
        clock_changed = 0;
        screen_code = SCREEN_HOME;
    }
    void TearDown() override
    {
        screen_code = SCREEN_HOME;
        unsetenv("TZ");
        tzset();
        cycle_flags[6] = 0;
    }

    // The hardware clock set to that time of day (UTC, as TZ is here).
    void set_clock(int year, int month, int day, int hour, int minute, int second)
    {
        std::tm b{};
        // std::tm counts years from 1900 and months from 0: May 2031 goes in as year 131, month 4.
        b.tm_year = year - 1900;
        b.tm_mon = month - 1;
        b.tm_mday = day;
        b.tm_hour = hour;
        b.tm_min = minute;
        b.tm_sec = second;
        // Stored as a distance from the base time, not as a fixed time, so the clock goes on
        // running after it is set. timegm reads the fields as UTC whatever TZ says.
        rtc->offset_s = timegm(&b) - clock_base_time();
    }

    // Widened to int so that the arrays compare with plain number lists and a failure prints
    // numbers, not characters for the byte-sized clock_now.
    std::vector<int> fields() const { return {clock_fields.begin(), clock_fields.end()}; }
    std::vector<int> now() const { return {clock_now.begin(), clock_now.end()}; }

    TempRoot root;
    DeviceStandin *rtc = nullptr;
};

} // namespace

TEST_F(ClockFields, CopiesTheHardwareClockAndTimesTheNextReadAfterTheFullMinute)
{
    set_clock(2031, 5, 17, 10, 42, 20);
    // A start value that the refresh has to replace; the expected countdown for second 20 is 399.
    clock_refresh_countdown = 599;
    refresh_clock_fields();
    EXPECT_EQ(clock_changed, 1);
    // Order: day, month, two-digit year, full year, hour, minute, then the minute of the day
    // twice, the last being the page's copy. 10:42 gives 10 * 60 + 42 = 642.
    EXPECT_EQ(fields(), (std::vector<int>{17, 5, 31, 2031, 10, 42, 642, 642}));
    // The clock runs during the test, so the second is read back and the expectations below are
    // built from it.
    const int second = clock_now[CLOCK_NOW_SECOND];
    EXPECT_GE(second, 20);
    EXPECT_LE(second, 22) << "the test took more than two seconds";
    EXPECT_EQ(now(), (std::vector<int>{17, 5, 31, 10, 42, second}));
    // Ten counts to a second: at second 20 this is 39 * 10 + 9 = 399, the last count before the
    // minute is full.
    EXPECT_EQ(clock_refresh_countdown, (59 - second) * 10 + 9);

    // Within the same minute nothing changes.
    clock_refresh_countdown = 599;
    // The untouched 599 shows that the countdown is set only when a change was found.
    refresh_clock_fields();
    EXPECT_EQ(clock_changed, 0);
    EXPECT_EQ(clock_refresh_countdown, 599);

    // The next day at the same time of day: the date alone changed.
    set_clock(2031, 5, 18, 10, 42, 20);
    refresh_clock_fields();
    EXPECT_EQ(clock_changed, 1);
    EXPECT_EQ(clock_now[CLOCK_NOW_DAY], 18);
}

TEST_F(ClockFields, EditorScreensKeepTheirFields)
{
    // On these two screens the refresh must not overwrite the fields with the clock, or the user's
    // entry would be lost.
    for (const SCREEN_CODE editor : {SCREEN_CLOCK_SETTING, SCREEN_DELAYED_START}) {
        SCOPED_TRACE(static_cast<int>(editor));
        // 8:15 is minute 495. The last field starts at 0 so that the copy made by the refresh can
        // be seen.
        clock_fields = {3, 4, 30, 2030, 8, 15, 495, 0};
        clock_now = {1, 1, 31, 0, 0, 0};
        // Starts set, so the 0 expected below must be written by the refresh.
        clock_changed = 1;
        screen_code = editor;
        set_clock(2031, 5, 17, 10, 42, 20);
        refresh_clock_fields();
        EXPECT_EQ(clock_changed, 0);
        EXPECT_EQ(fields(), (std::vector<int>{3, 4, 30, 2030, 8, 15, 495, 495})) << "only the page copy follows";
        EXPECT_EQ(now(), (std::vector<int>{1, 1, 31, 0, 0, 0}));
    }
}

TEST_F(ClockFields, EarlyYearsFillTheFieldsWithinTheEditorsRange)
{
    // A year before 2006 shows as 2006, and the year minus 2000 follows the
    // full year: never the wrapped 65506 of an unsigned 1970 - 2000.
    struct Case {
        int year;
        int changed;
    };
    const Case cases[] = {
        {2003, 1},
        {1999, 0}, // a clock that lost its time is not taken for a change
        {1970, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.year);
        clock_fields = {};
        set_clock(c.year, 2, 9, 7, 5, 0);
        refresh_clock_fields();
        EXPECT_EQ(clock_changed, c.changed);
        // Each of these years gives 2006 and its short form 6, while day, month and time come from
        // the clock unchanged: 7:05 is minute 425.
        EXPECT_EQ(fields(), (std::vector<int>{9, 2, 6, 2006, 7, 5, 425, 425}));
        EXPECT_EQ(clock_now[CLOCK_NOW_YEAR], 6);
        EXPECT_EQ(clock_now[CLOCK_NOW_DAY], 9);
        // Read again in the same minute: nothing changed.
        refresh_clock_fields();
        EXPECT_EQ(clock_changed, 0);
    }
}

// Needs no fixture or clock device: the clamp works on clock_now and clock_fields alone, and both
// are filled by hand for each case.
TEST(ClampStartTimeFields, NotBeforeNowOverDayMonthAndYearEnds)
{
    struct Fields {
        int day, month, year, hour, minute;
    };
    struct Case {
        const char *what;
        Fields now, start, want;
    };
    // The rows rule out a comparison field by field. 16 June 10:05 is kept at 15 June 10:30
    // although its minute is smaller, and 1 January 2032 00:00 is kept although only its year is
    // larger. A day beyond the month's end is cut to the last day, and the result still may not
    // lie before now.
    const Case cases[] = {
        {"yesterday 08:00 at today 10:00 becomes now", {15, 6, 2031, 10, 0}, {14, 6, 2031, 8, 0}, {15, 6, 2031, 10, 0}},
        {"an earlier minute of this hour becomes now", {15, 6, 2031, 10, 30}, {15, 6, 2031, 10, 5}, {15, 6, 2031, 10, 30}},
        {"tomorrow at an earlier minute is kept", {15, 6, 2031, 10, 30}, {16, 6, 2031, 10, 5}, {16, 6, 2031, 10, 5}},
        {"later today is kept", {15, 6, 2031, 10, 30}, {15, 6, 2031, 23, 59}, {15, 6, 2031, 23, 59}},
        {"the last minute of the year, now at midnight", {1, 1, 2032, 0, 0}, {31, 12, 2031, 23, 59}, {1, 1, 2032, 0, 0}},
        {"next year's first minute at the year's last", {31, 12, 2031, 23, 59}, {1, 1, 2032, 0, 0}, {1, 1, 2032, 0, 0}},
        {"the end of a month: 31 June becomes 30 June", {1, 6, 2031, 8, 0}, {31, 6, 2031, 9, 0}, {30, 6, 2031, 9, 0}},
        {"31 April, now 1 May: 30 April is past, so now", {1, 5, 2031, 8, 0}, {31, 4, 2031, 9, 0}, {1, 5, 2031, 8, 0}},
        {"29 February of a year divisible by 4 stays", {1, 2, 2032, 8, 0}, {29, 2, 2032, 9, 0}, {29, 2, 2032, 9, 0}},
        {"29 February of another year becomes the 28th", {1, 2, 2031, 8, 0}, {29, 2, 2031, 9, 0}, {28, 2, 2031, 9, 0}},
        {"an earlier year becomes now", {10, 3, 2031, 12, 0}, {10, 3, 2030, 12, 0}, {10, 3, 2031, 12, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto u = [](int v) { return static_cast<std::uint16_t>(v); };
        clock_now = {static_cast<std::uint8_t>(c.now.day), static_cast<std::uint8_t>(c.now.month),
                     static_cast<std::uint8_t>(c.now.year - 2000), static_cast<std::uint8_t>(c.now.hour),
                     static_cast<std::uint8_t>(c.now.minute), 0};
        // The short year goes in as 0, so the check at the end shows that the clamp fills it from
        // the full year even when the start time is kept.
        clock_fields = {u(c.start.day), u(c.start.month), 0, u(c.start.year), u(c.start.hour), u(c.start.minute), 0, 0};
        clamp_start_time_fields();
        EXPECT_EQ((std::vector<int>{clock_fields[CLOCK_FIELD_DAY], clock_fields[CLOCK_FIELD_MONTH],
                                    clock_fields[CLOCK_FIELD_FULL_YEAR], clock_fields[CLOCK_FIELD_HOUR],
                                    clock_fields[CLOCK_FIELD_MINUTE]}),
                  (std::vector<int>{c.want.day, c.want.month, c.want.year, c.want.hour, c.want.minute}));
        EXPECT_EQ(clock_fields[CLOCK_FIELD_YEAR], c.want.year - 2000);
    }
}

TEST(ClampStartTimeFields, MonthLengths)
{
    // Lengths for a common year, indexed by month - 1. 2032 is divisible by 4, so only its
    // February differs.
    const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int m = 1; m <= 12; ++m) {
        SCOPED_TRACE(m);
        EXPECT_EQ(days_in_month(m, 2031), lengths[m - 1]);
        EXPECT_EQ(days_in_month(m, 2032), m == 2 ? 29 : lengths[m - 1]);
    }
    EXPECT_EQ(days_in_month(13, 2031), 0) << "a month above 12 leaves the day as it is";
}
