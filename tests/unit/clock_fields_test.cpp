// The clock fields read from the hardware clock of a temporary root.
#include "control/tick_service.h"
#include "frame/pending_parts.h"
#include "platform/clock.h"
#include "screens/clock_fields.h"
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
        tzset();
        clock_reload();
        root.use_in_process();
        rtc = root.device("/dev/rtc");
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
        b.tm_year = year - 1900;
        b.tm_mon = month - 1;
        b.tm_mday = day;
        b.tm_hour = hour;
        b.tm_min = minute;
        b.tm_sec = second;
        rtc->offset_s = timegm(&b) - clock_base_time();
    }

    std::vector<int> fields() const { return {clock_fields.begin(), clock_fields.end()}; }
    std::vector<int> now() const { return {clock_now.begin(), clock_now.end()}; }

    TempRoot root;
    DeviceStandin *rtc = nullptr;
};

} // namespace

TEST_F(ClockFields, CopiesTheHardwareClockAndTimesTheNextReadAfterTheFullMinute)
{
    set_clock(2031, 5, 17, 10, 42, 20);
    clock_refresh_countdown = 599;
    refresh_clock_fields();
    EXPECT_EQ(clock_changed, 1);
    EXPECT_EQ(fields(), (std::vector<int>{17, 5, 31, 2031, 10, 42, 642, 642}));
    const int second = clock_now[CLOCK_NOW_SECOND];
    EXPECT_GE(second, 20);
    EXPECT_LE(second, 22) << "the test took more than two seconds";
    EXPECT_EQ(now(), (std::vector<int>{17, 5, 31, 10, 42, second}));
    EXPECT_EQ(clock_refresh_countdown, (59 - second) * 10 + 9);

    // Within the same minute nothing changes.
    clock_refresh_countdown = 599;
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
    for (const SCREEN_CODE editor : {SCREEN_CLOCK_SETTING, SCREEN_DELAYED_START}) {
        SCOPED_TRACE(static_cast<int>(editor));
        clock_fields = {3, 4, 30, 2030, 8, 15, 495, 0};
        clock_now = {1, 1, 31, 0, 0, 0};
        clock_changed = 1;
        screen_code = editor;
        set_clock(2031, 5, 17, 10, 42, 20);
        refresh_clock_fields();
        EXPECT_EQ(clock_changed, 0);
        EXPECT_EQ(fields(), (std::vector<int>{3, 4, 30, 2030, 8, 15, 495, 495})) << "only the page copy follows";
        EXPECT_EQ(now(), (std::vector<int>{1, 1, 31, 0, 0, 0}));
    }
}

TEST_F(ClockFields, EarlyYearsFillTheFieldsAndShowNoYearBefore2006)
{
    struct Case {
        int year;
        int changed;
        int year_field;
    };
    const Case cases[] = {
        {2003, 1, 3},
        {1999, 0, 0xFFFF}, // a clock that lost its time is not taken for a change
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.year);
        clock_fields = {};
        set_clock(c.year, 2, 9, 7, 5, 0);
        refresh_clock_fields();
        EXPECT_EQ(clock_changed, c.changed);
        EXPECT_EQ(fields(), (std::vector<int>{9, 2, c.year_field, 2006, 7, 5, 425, 425}));
        EXPECT_EQ(clock_now[CLOCK_NOW_YEAR], 6);
        EXPECT_EQ(clock_now[CLOCK_NOW_DAY], 9);
    }
}
