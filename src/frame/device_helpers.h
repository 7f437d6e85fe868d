// device_helpers.h - the watchdog, the backlight with the LCD controller's
// liveness check, and the hardware clock.
//
// Each call opens its device, issues one request and closes it again; no
// descriptor is kept between calls.
#pragma once

#include <cstdint>
#include <ctime>

enum : std::uint8_t {
    WATCHDOG_KICK = 0,
    WATCHDOG_RESTART = 1,
    WATCHDOG_STOP = 2,
    WATCHDOG_SET_TIMEOUT = 3,
};

enum : std::uint8_t {
    BACKLIGHT_ON = 1,
    BACKLIGHT_OFF = 2,
    BACKLIGHT_LEVEL = 3,
    BACKLIGHT_DMA_COUNTER = 4,
    BACKLIGHT_INIT = 8,
};

// The time-out the watchdog is to run with; long jobs raise it to 15.
extern std::uint8_t watchdog_timeout;
// The time-out last programmed into the driver; 0xff after WATCHDOG_STOP.
extern std::uint8_t watchdog_programmed;
// 1 once the backlight driver answered its initialisation; the screens offer
// the brightness setting only then.
extern std::uint8_t backlight_ready;
extern std::uint32_t dma_last_count;
extern std::uint16_t dma_same_count;
// Program time of the first of the equal DMA readings now counted.
extern std::int64_t dma_same_since_us;

// A controller is taken for stalled only after more than this many equal
// readings that also span more than kDmaStallMinUs of program time.
inline constexpr std::uint16_t kDmaSameReadingsTolerated = 200;
inline constexpr std::int64_t kDmaStallMinUs = 200000;

// Called when the LCD controller has stalled; the default prints nothing more
// and never returns, so the hardware watchdog resets the board. Tests replace it.
extern void (*dma_stall_hook)();

int watchdog_command(std::uint8_t command);
void backlight_command(std::uint8_t command, int value);
std::time_t rtc_read(int utc);
void rtc_write(std::time_t t, int utc);
void rtc_to_system(int utc);
