// The watchdog, backlight and clock helpers against the device stand-ins of a temporary root.
#include "control/cycle_state.h"
#include "frame/device_helpers.h"
#include "platform/clock.h"
#include "temp_root.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

class DeviceHelpers : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("PANEL_TIME_SCALE");
        setenv("TZ", "UTC0", 1);
        tzset();
        root.use_in_process();
        watchdog_timeout = 10;
        // Differs from the time-out of 10, so the first kick has to program the device.
        watchdog_programmed = 0;
        dma_last_count = 0;
        dma_same_count = 0;
        stalls = 0;
        // Counts stalls where the program would otherwise be stopped. The lambda captures nothing,
        // which is why the counter is a static member.
        dma_stall_hook = [] { ++stalls; };
        cycle_flags[6] = 0;
    }
    void TearDown() override
    {
        unsetenv("PANEL_TIME_SCALE");
        unsetenv("TZ");
        tzset();
        // Must follow the removal of PANEL_TIME_SCALE, or a test's slowed clock would carry over
        // into the next test.
        clock_reload();
    }

    TempRoot root;
    static inline int stalls = 0;
};

} // namespace

TEST_F(DeviceHelpers, WatchdogProgramsTimeOutsOnlyWhenTheyChange)
{
    DeviceStandin *wd = root.device("/dev/wd_lh");
    ASSERT_NE(wd, nullptr);
    struct Step {
        const char *what;
        std::uint8_t set_timeout; // 0: leave watchdog_timeout as it is
        std::uint8_t command;
        int want_request;
        int want_arg;
        std::uint8_t want_programmed;
    };
    // The rows form one sequence and can't be reordered. A kick sends request 3 when
    // watchdog_timeout differs from watchdog_programmed, otherwise request 0. Restart goes back to
    // 10 by itself, although 15 was set just before. After a stop the programmed value is 0xff,
    // and kicks send request 0 even with 15 wanted.
    const Step steps[] = {
        {"first kick programs 10", 0, WATCHDOG_KICK, 3, 10, 10},
        {"next kick keeps alive", 0, WATCHDOG_KICK, 0, 10, 10},
        {"a job's 15 at the next kick", 15, WATCHDOG_KICK, 3, 15, 15},
        {"kick with 15 programmed", 0, WATCHDOG_KICK, 0, 15, 15},
        {"back to 10 after the job", 10, WATCHDOG_KICK, 3, 10, 10},
        {"restart programs 10", 15, WATCHDOG_RESTART, 3, 10, 10},
        {"stop", 0, WATCHDOG_STOP, 2, 10, 0xff},
        {"kick after stop sends 0", 0, WATCHDOG_KICK, 0, 10, 0xff},
        {"changed time-out after stop is not programmed", 15, WATCHDOG_KICK, 0, 15, 0xff},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        if (s.set_timeout)
            watchdog_timeout = s.set_timeout;
        const std::uint64_t calls_before = wd->calls;
        EXPECT_EQ(watchdog_command(s.command), 0);
        // One device call per command: a kick that programs the time-out does not send a
        // keep-alive as well.
        EXPECT_EQ(wd->calls, calls_before + 1);
        EXPECT_EQ(wd->last_request, s.want_request);
        EXPECT_EQ(wd->last_arg, s.want_arg);
        EXPECT_EQ(watchdog_programmed, s.want_programmed);
    }
}

TEST_F(DeviceHelpers, FailedSetTimeOutFallsBackToCommandOne)
{
    DeviceStandin *wd = root.device("/dev/wd_lh");
    ASSERT_NE(wd, nullptr);
    // Request 3 fails, so the helper sends request 1 with the wanted 15. It then sets both the
    // wanted and the programmed time-out to 10, so the two agree again.
    wd->fail_request = 3;
    watchdog_timeout = 15;
    EXPECT_EQ(watchdog_command(WATCHDOG_KICK), 0); // the fallback's result
    EXPECT_EQ(wd->request_count[3], 1u);
    EXPECT_EQ(wd->request_count[1], 1u);
    EXPECT_EQ(wd->last_arg_of[1], 15);
    EXPECT_EQ(watchdog_timeout, 10);
    EXPECT_EQ(watchdog_programmed, 10);
}

TEST_F(DeviceHelpers, MissingWatchdogReportsFailure)
{
    ASSERT_EQ(unlink(root.host("/dev/wd_lh").c_str()), 0);
    EXPECT_LT(watchdog_command(WATCHDOG_KICK), 0);
}

TEST_F(DeviceHelpers, BacklightCommands)
{
    DeviceStandin *bl = root.device("/dev/lcdlight");
    DeviceStandin *wd = root.device("/dev/wd_lh");
    ASSERT_NE(bl, nullptr);
    ASSERT_NE(wd, nullptr);
    struct Case {
        std::uint8_t command;
        int value;
        int want_value;
        std::uint64_t want_kicks;
    };
    // Off raises 0 to 99 but passes 99 and 100 on unchanged. Only the on command kicks the
    // watchdog, twice.
    const Case cases[] = {
        {BACKLIGHT_OFF, 0, 99, 0},     {BACKLIGHT_OFF, 99, 99, 0},  {BACKLIGHT_OFF, 100, 100, 0},
        {BACKLIGHT_ON, 80, 80, 2},     {BACKLIGHT_LEVEL, 40, 40, 0}, {BACKLIGHT_INIT, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << int(c.command) << " value " << c.value);
        const std::uint64_t kicks_before = wd->calls;
        backlight_command(c.command, c.value);
        EXPECT_EQ(bl->last_request, c.command);
        EXPECT_EQ(bl->last_arg, c.want_value);
        EXPECT_EQ(wd->calls - kicks_before, c.want_kicks);
    }
}

TEST_F(DeviceHelpers, BacklightIsReadyOnlyWhenItsDriverAnswersTheInit)
{
    // Cleared first, so that the 1 at the end can only come from the second, answered init.
    backlight_ready = 0;
    DeviceStandin *bl = root.device("/dev/lcdlight");
    ASSERT_NE(bl, nullptr);
    bl->fail_request = BACKLIGHT_INIT;
    backlight_command(BACKLIGHT_INIT, 0);
    EXPECT_EQ(backlight_ready, 0);
    bl->fail_request = -1;
    backlight_command(BACKLIGHT_INIT, 0);
    EXPECT_EQ(backlight_ready, 1);
}

TEST_F(DeviceHelpers, StalledLcdControllerNeedsMoreThan200EqualReadingsOverTime)
{
    DeviceStandin *bl = root.device("/dev/lcdlight");
    ASSERT_NE(bl, nullptr);
    bl->mode = DMA_FROZEN;
    bl->value = 1234;

    // Program time nearly stands still: any number of readings spans under 200 ms.
    setenv("PANEL_TIME_SCALE", "0.0001", 1);
    clock_reload();
    // A stall needs both enough equal readings and enough time. 1000 readings pass the count of
    // 200, but at a scale of 0.0001 a span of 200 ms would take 2000 real seconds.
    for (int i = 0; i < 1000; ++i)
        backlight_command(BACKLIGHT_DMA_COUNTER, 0);
    EXPECT_EQ(stalls, 0) << "a burst of equal readings within one frame is not a stall";

    // Real time: 200 equal readings after a change are tolerated, however long
    // they take; the 201st, more than 200 ms after the first, stops the program.
    unsetenv("PANEL_TIME_SCALE");
    clock_reload();
    bl->mode = DMA_NO_DRIVER; // a failed read starts the count again
    backlight_command(BACKLIGHT_DMA_COUNTER, 0);
    EXPECT_EQ(dma_same_count, 0);
    bl->mode = DMA_FROZEN;
    backlight_command(BACKLIGHT_DMA_COUNTER, 0); // 1234 after 0: a change
    // The change before the loop left the count at 0, so these readings bring it to exactly 200,
    // one short of a stall.
    for (int i = 0; i < 200; ++i)
        backlight_command(BACKLIGHT_DMA_COUNTER, 0);
    // Meets the time condition. Nothing is reported during the sleep, since the check runs only
    // with a reading.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(stalls, 0);
    EXPECT_EQ(dma_same_count, 200);
    backlight_command(BACKLIGHT_DMA_COUNTER, 0);
    EXPECT_EQ(stalls, 1);

    // A changed reading starts the count again.
    dma_same_count = 0;
    bl->value = 1235;
    backlight_command(BACKLIGHT_DMA_COUNTER, 0);
    EXPECT_EQ(dma_same_count, 0);
    EXPECT_EQ(dma_last_count, 1235u);
}

TEST_F(DeviceHelpers, LiveLcdControllerIsNeverTakenForStalled)
{
    // The stand-in's counter moves once per 60 Hz frame, as a live controller's does.
    for (int i = 0; i < 5000; ++i)
        backlight_command(BACKLIGHT_DMA_COUNTER, 0);
    // About 15 frames at 60 Hz, so the next reading differs from the last one in the loop although
    // more than 200 ms have passed.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    backlight_command(BACKLIGHT_DMA_COUNTER, 0);
    EXPECT_EQ(stalls, 0);
}

TEST_F(DeviceHelpers, ClockReadsTheFallbackDeviceAndFlagsFaults)
{
    // Set by hand before the good reads, to show that a successful read clears it.
    const std::uint8_t fault = 0x10;
    // Both present: the first device.
    cycle_flags[6] = fault;
    const std::time_t first = rtc_read(0);
    EXPECT_EQ(cycle_flags[6] & fault, 0);
    EXPECT_LE(std::llabs(static_cast<long long>(first - clock_time())), 2);

    // "/dev/rtc" missing, "/dev/misc/rtc" present and an hour ahead.
    ASSERT_EQ(rename(root.host("/dev/rtc").c_str(), root.host("/dev/misc/rtc").c_str()), 0);
    DeviceStandin *misc = root.device("/dev/misc/rtc");
    ASSERT_NE(misc, nullptr);
    // The hour's offset lies far outside the tolerance of 2 s, so it shows which device was read.
    misc->offset_s = 3600;
    const std::uint64_t reads_before = misc->request_count[0];
    cycle_flags[6] = fault;
    const std::time_t second = rtc_read(0);
    EXPECT_EQ(cycle_flags[6] & fault, 0);
    EXPECT_LE(std::llabs(static_cast<long long>(second - clock_time() - 3600)), 2);
    EXPECT_EQ(misc->request_count[0], reads_before + 1);

    // A failing device and then none: the fault bit and the all-zero time.
    misc->fail = 1;
    // mktime normalises day 0 of January 1900 to 31 December 1899, which is -2209075200 in UTC
    // with a 64-bit time_t.
    std::tm zero{};
    zero.tm_isdst = -1;
    const std::time_t all_zero = std::mktime(&zero);
    EXPECT_EQ(rtc_read(0), all_zero);
    EXPECT_EQ(cycle_flags[6] & fault, fault);
    ASSERT_EQ(unlink(root.host("/dev/misc/rtc").c_str()), 0);
    // Cleared, because the bit left by the failing device would otherwise satisfy the last check.
    cycle_flags[6] = 0;
    EXPECT_EQ(rtc_read(0), all_zero);
    EXPECT_EQ(cycle_flags[6] & fault, fault);
}

TEST_F(DeviceHelpers, ClockWriteAndSystemClockNeverTouchTheMachine)
{
    const std::time_t before = std::time(nullptr);
    // 259200 s, far more than the tolerances below, so a change to the wrong clock would show.
    const std::time_t target = clock_time() - 86400 * 3; // three days back
    rtc_write(target, 0);
    EXPECT_EQ(cycle_flags[6] & 0x10, 0);
    EXPECT_LE(std::llabs(static_cast<long long>(rtc_read(0) - target)), 2);

    rtc_to_system(0);
    EXPECT_LE(std::llabs(static_cast<long long>(clock_time() - target)), 2);
    EXPECT_LE(std::llabs(static_cast<long long>(rtc_read(0) - target)), 2) << "the hardware clock stays where it was set";
    // The machine's own clock is where it was.
    EXPECT_LE(std::llabs(static_cast<long long>(std::time(nullptr) - before)), 5);
    // Setting the system clock leaves this file under the temporary root.
    EXPECT_TRUE(root.exists("/dev/system_clock"));

    // A later program run sees the same time of day.
    clock_reload();
    EXPECT_LE(std::llabs(static_cast<long long>(clock_time() - target)), 2);
}

TEST_F(DeviceHelpers, UtcReadRestoresTheTimeZone)
{
    setenv("TZ", "CET-1", 1);
    tzset();
    const std::time_t local = rtc_read(0);
    const std::time_t utc = rtc_read(1);
    // CET-1 is one hour ahead of UTC. A device showing 12:00 means 11:00 UTC when read as local
    // time, 3600 s less than the same fields read as UTC.
    EXPECT_EQ(local - utc, -3600);
    ASSERT_NE(std::getenv("TZ"), nullptr);
    EXPECT_STREQ(std::getenv("TZ"), "CET-1");
    // An unset TZ must come back unset, not as an empty value.
    unsetenv("TZ");
    (void)rtc_read(1);
    EXPECT_EQ(std::getenv("TZ"), nullptr);
    tzset();
}
