// device_helpers.cpp - watchdog, backlight and hardware clock of main.
//
// After WATCHDOG_STOP no kick programs a time-out again. The LCD liveness
// check stops the program only when the DMA counter stood still for more than
// 200 readings and more than 200 ms: a live controller moves once a frame, and
// the superloop can pass many times within one frame.
#include "control/cycle_state.h"
#include "frame/device_helpers.h"

#include "platform/clock.h"
#include "platform/device.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/rtc.h>
#include <string>
#include <unistd.h>

// Sends single requests to the watchdog, the backlight driver and the hardware clock, and keeps in
// variables what must last between calls. A backlight switch-on also kicks the watchdog, and the
// DMA reading taken through the backlight driver decides whether dma_stall_hook runs. The clock
// functions convert between the driver's fields and time_t, and rtc_to_system builds on rtc_read.
std::uint8_t watchdog_timeout = 10;
std::uint8_t watchdog_programmed = 0;
std::uint8_t backlight_ready = 0;
std::uint32_t dma_last_count = 0;
std::uint16_t dma_same_count = 0;
std::int64_t dma_same_since_us = 0;

namespace {

[[noreturn]] void stall_forever()
{
    // pause returns after each handled signal, and SIGTERM only sets a flag, so the loop goes back
    // to sleep. Nothing kicks the watchdog from here.
    for (;;)
        pause();
}

constexpr std::uint8_t kClockFaultByte = 6;
constexpr std::uint8_t kClockFaultBit = 0x10;

// rtc_read and rtc_write both report here, so the bit tells the result of the latest access, and a
// success clears an earlier fault.
void set_clock_fault(bool fault)
{
    if (fault)
        cycle_flags[kClockFaultByte] |= kClockFaultBit;
    else
        cycle_flags[kClockFaultByte] &= static_cast<std::uint8_t>(~kClockFaultBit);
}

// The clock's broken-down time and the C library's carry the same fields.
std::tm tm_from_rtc(const rtc_time &rt)
{
    std::tm b{};
    b.tm_sec = rt.tm_sec;
    b.tm_min = rt.tm_min;
    b.tm_hour = rt.tm_hour;
    b.tm_mday = rt.tm_mday;
    b.tm_mon = rt.tm_mon;
    b.tm_year = rt.tm_year;
    b.tm_wday = rt.tm_wday;
    b.tm_yday = rt.tm_yday;
    return b;
}

rtc_time rtc_from_tm(const std::tm &b)
{
    rtc_time rt{};
    rt.tm_sec = b.tm_sec;
    rt.tm_min = b.tm_min;
    rt.tm_hour = b.tm_hour;
    rt.tm_mday = b.tm_mday;
    rt.tm_mon = b.tm_mon;
    rt.tm_year = b.tm_year;
    rt.tm_wday = b.tm_wday;
    rt.tm_yday = b.tm_yday;
    return rt;
}

// The second path is tried only when the first fails. The result stays negative when both fail,
// which callers must check.
int open_rtc(int flags)
{
    int fd = dev_open("/dev/rtc", flags);
    if (fd < 0)
        fd = dev_open("/dev/misc/rtc", flags);
    return fd;
}

} // namespace

void (*dma_stall_hook)() = stall_forever;

// A changed watchdog_timeout reaches the driver with the next kick. At the start 10 differs from
// 0, so the first kick programs 10 and later ones are plain kicks.
int watchdog_command(std::uint8_t command)
{
    const int fd = dev_open("/dev/wd_lh", O_RDONLY | O_NONBLOCK);
    if (command == WATCHDOG_KICK && watchdog_timeout != watchdog_programmed &&
        watchdog_programmed <= 15)
        command = WATCHDOG_SET_TIMEOUT;
    // A restart skips the test above, so it programs the time-out even after a stop, and kicks can
    // program again from then on.
    if (command == WATCHDOG_RESTART) {
        command = WATCHDOG_SET_TIMEOUT;
        watchdog_timeout = 10;
    }
    int r = dev_ioctl(fd, command, watchdog_timeout);
    // After a refusal both variables end at 10, so the refused value is not tried again at every
    // kick.
    if (command == WATCHDOG_SET_TIMEOUT && r < 0) {
        r = dev_ioctl(fd, 1, watchdog_timeout);
        watchdog_timeout = 10;
    }
    if (command == WATCHDOG_SET_TIMEOUT)
        watchdog_programmed = watchdog_timeout;
    else if (command == WATCHDOG_STOP)
        watchdog_programmed = 0xff;
    if (fd >= 0)
        dev_close(fd);
    return r;
}

void backlight_command(std::uint8_t command, int value)
{
    const int fd = dev_open("/dev/lcdlight", O_RDONLY | O_NONBLOCK);
    if (command == BACKLIGHT_ON)
        (void)watchdog_command(WATCHDOG_KICK);
    // An off request carries at least 99: the 0 passed at shutdown goes out as 99.
    if (command == BACKLIGHT_OFF && value <= 99)
        value = 99;
    const int r = dev_ioctl(fd, command, value);
    if (command == BACKLIGHT_INIT && r >= 0)
        backlight_ready = 1;
    if (command == BACKLIGHT_DMA_COUNTER) {
        const std::int64_t now = clock_monotonic_us();
        // A failed reading starts the count anew, so it never adds to a stall.
        if (r == -1) {
            dma_last_count = 0;
            dma_same_count = 0;
            dma_same_since_us = now;
        } else if (static_cast<std::uint32_t>(r) != dma_last_count) {
            dma_last_count = static_cast<std::uint32_t>(r);
            dma_same_count = 0;
            dma_same_since_us = now;
        } else {
            // The count stops at 0xffff; wrapping to 0 would hide a long stall.
            if (dma_same_count < 0xffff)
                dma_same_count += 1;
            if (dma_same_count > kDmaSameReadingsTolerated &&
                now - dma_same_since_us > kDmaStallMinUs) {
                std::printf("Blocco DMA\n");
                std::fflush(stdout);
                // Closed before the hook, because the default hook never returns. A replaced hook
                // may, and then the return avoids a second close.
                if (fd >= 0)
                    dev_close(fd);
                dma_stall_hook();
                return;
            }
        }
    }
    if (command == BACKLIGHT_ON)
        (void)watchdog_command(WATCHDOG_KICK);
    if (fd >= 0)
        dev_close(fd);
}

std::time_t rtc_read(int utc)
{
    const int fd = open_rtc(O_RDONLY);
    rtc_time rt{};
    const bool ok = fd >= 0 && dev_ioctl_ptr(fd, RTC_RD_TIME, &rt) >= 0;
    // After a failed read the zeroed fields still pass through mktime, so this bit, not the
    // result, tells whether the time was read.
    set_clock_fault(!ok);
    if (fd >= 0)
        dev_close(fd);

    std::tm b = tm_from_rtc(rt);
    b.tm_isdst = -1;

    std::string saved_tz;
    bool had_tz = false;
    if (utc) {
        if (const char *tz = std::getenv("TZ")) {
            saved_tz = tz;
            had_tz = true;
        }
        // mktime reads its fields in the local zone, so UTC fields need TZ switched for the call.
        // TZ belongs to the whole process and is put back below.
        setenv("TZ", "UTC 0", 1);
        tzset();
    }
    const std::time_t t = std::mktime(&b);
    if (utc) {
        if (had_tz)
            setenv("TZ", saved_tz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    return t;
}

void rtc_write(std::time_t t, int utc)
{
    const int fd = open_rtc(O_WRONLY);
    std::tm b{};
    if (utc)
        gmtime_r(&t, &b);
    else
        localtime_r(&t, &b);
    rtc_time rt = rtc_from_tm(b);
    rt.tm_isdst = 0;
    const bool ok = fd >= 0 && dev_ioctl_ptr(fd, RTC_SET_TIME, &rt) >= 0;
    set_clock_fault(!ok);
    if (fd >= 0)
        dev_close(fd);
}

void rtc_to_system(int utc)
{
    // tzset fills timezone, which the next lines use, in seconds west of UTC.
    tzset();
    struct timezone tz {};
    tz.tz_minuteswest = static_cast<int>(timezone / 60 - daylight * 60);
    tz.tz_dsttime = 0;
    timeval tv{};
    tv.tv_sec = rtc_read(utc);
    tv.tv_usec = 0;
    (void)clock_settimeofday(&tv, &tz);
}
