// tools_devices.cpp - backlight, watchdog and the input poll of the tools.
//
// The touch countdown counts samples, not time: the sample that enters a zone
// raises the event and starts the countdown at 3, three more count it down and
// the fifth holds the zone and latches the press; until the finger is lifted no
// other zone is taken. A lift clears the latched zone, so a release never
// confirms. A failed encoder or key read counts as no movement and no key
// (the reading -1 would otherwise be a turn of 333 steps or a key of code -1).
// Devices are opened through src/platform only.
#include "tools/minigui/tools_devices.h"

#include "platform/device.h"
#include "platform/touch_screen.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <tslib.h>
#include <unistd.h>

ToolsInputState tools_input{.touch_flags = 0, .keys_fd = -1, .encoder_fd = -1, .touch_zones = nullptr, .zone_count = 0,
                            .zone_hit = 0, .touch_zone = TOOLS_NO_ZONE, .touch_countdown = 0, .touch_u = 0, .touch_v = 0,
                            .key_flags = 0, .key_reading = 0, .key_last = 0, .key_code = 0, .encoder_delta = 0,
                            .encoder_accumulator = 0, .encoder_steps = 0, .input_enabled = 1};
tsdev *tools_touch = nullptr;

namespace {

constexpr unsigned long kDeviceReading = 1; // encoder and keys: the reading
constexpr int kWatchdogStop = 2;
constexpr int kWatchdogSetTimeout = 3;
constexpr int kWatchdogTimeout = 10;

const char *device_name(const char *variable, const char *fallback)
{
    const char *name = std::getenv(variable);
    return name && *name ? name : fallback;
}

bool zone_contains(const TouchZone &z, int u, int v)
{
    const auto uu = static_cast<std::uint32_t>(u), vv = static_cast<std::uint32_t>(v);
    return z.u_min <= uu && uu <= z.u_max && z.v_min <= vv && vv <= z.v_max;
}

void poll_touch()
{
    ToolsInputState &s = tools_input;
    ts_sample sample{};
    if (!tools_touch || ts_read(tools_touch, &sample, 1) != 1 || (s.touch_flags & TOOLS_INPUT_ACTIVE))
        return;
    s.touch_v = 800 - sample.x;
    s.touch_u = sample.y;
    s.zone_hit = s.zone_count;
    for (std::uint8_t i = 0; s.touch_zones && i < s.zone_count; ++i) {
        if (zone_contains(s.touch_zones[i], s.touch_u, s.touch_v)) {
            s.zone_hit = i;
            break;
        }
    }
    if (sample.x == 0 && sample.y == 0)
        s.touch_flags |= TOOLS_INPUT_AT_ORIGIN;
    if (s.zone_hit != s.touch_zone && !(s.touch_flags & TOOLS_INPUT_LATCHED) && s.input_enabled) {
        s.touch_flags |= TOOLS_INPUT_NEW;
        s.touch_zone = s.zone_hit;
    }
    if (sample.pressure == 0) {
        s.touch_countdown = 0;
        s.touch_zone = TOOLS_NO_ZONE;
        s.touch_flags &= static_cast<std::uint8_t>(~(TOOLS_INPUT_LATCHED | TOOLS_INPUT_NEW));
        s.touch_flags |= TOOLS_INPUT_EVENT;
    }
    if (s.touch_flags & TOOLS_INPUT_NEW) {
        s.touch_flags |= TOOLS_INPUT_EVENT;
        s.touch_flags &= static_cast<std::uint8_t>(~TOOLS_INPUT_NEW);
        s.touch_countdown = TOOLS_ZONE_COUNTDOWN;
    } else if (s.touch_countdown == 0) {
        s.touch_flags |= TOOLS_INPUT_ACTIVE;
    } else {
        --s.touch_countdown;
    }
    if (!(s.touch_flags & (TOOLS_INPUT_AT_ORIGIN | TOOLS_INPUT_EVENT)))
        s.touch_flags &= static_cast<std::uint8_t>(~(TOOLS_INPUT_ACTIVE | TOOLS_INPUT_AT_ORIGIN));
}

void poll_encoder()
{
    ToolsInputState &s = tools_input;
    int reading = dev_ioctl(s.encoder_fd, kDeviceReading, 0);
    if (reading < 0 || !s.input_enabled)
        reading = TOOLS_ENCODER_REST;
    const auto movement = static_cast<std::int16_t>(reading - TOOLS_ENCODER_REST);
    s.encoder_accumulator = static_cast<std::int16_t>(s.encoder_accumulator + movement);
    s.encoder_steps = static_cast<std::int16_t>(s.encoder_accumulator / TOOLS_ENCODER_UNITS_PER_STEP);
    if (s.encoder_steps != 0)
        s.encoder_accumulator = 0;
    s.encoder_delta = movement;
}

// Reads the key device unless a key event is still being handled.
void read_key()
{
    ToolsInputState &s = tools_input;
    if (s.key_flags & TOOLS_INPUT_ACTIVE)
        return;
    const int code = dev_ioctl(s.keys_fd, kDeviceReading, 0);
    if (code < 0)
        return;
    s.key_reading = static_cast<std::int16_t>(code);
    if (s.key_reading != s.key_last && s.input_enabled) {
        s.key_last = s.key_reading;
        s.key_flags |= TOOLS_INPUT_ACTIVE | TOOLS_INPUT_NEW | TOOLS_INPUT_EVENT;
    }
}

} // namespace

int backlight_ioctl(int command, int argument)
{
    const int fd = dev_open("/dev/lcdlight", O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        std::perror("/dev/lcdlight");
        return -1;
    }
    const int r = dev_ioctl(fd, static_cast<unsigned long>(command), argument);
    dev_close(fd);
    return r;
}

int watchdog_ioctl(int command)
{
    const int fd = dev_open("/dev/wd_lh", O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        std::perror("/dev/wd_lh");
    int r;
    if (command >= 0 && command <= 2) {
        r = dev_ioctl(fd, kWatchdogStop, 0);
    } else if (command == kWatchdogSetTimeout) {
        r = dev_ioctl(fd, kWatchdogSetTimeout, kWatchdogTimeout);
        if (r < 0)
            r = dev_ioctl(fd, 0, kWatchdogTimeout);
    } else {
        r = dev_ioctl(fd, static_cast<unsigned long>(command), 0);
    }
    if (fd >= 0)
        dev_close(fd);
    return r;
}

void open_input_devices()
{
    const std::string touch = touch_device_path(device_name("TSLIB_TSDEVICE", "/dev/input/event0"));
    tools_touch = touch.empty() ? nullptr : ts_open(touch.c_str(), 1);
    if (!tools_touch) {
        std::perror("ts_open");
        std::exit(1);
    }
    // tslib's linear module divides by the calibration file's seventh number:
    // a file it cannot use is kept from it first.
    touch_check_calibration();
    if (ts_config(tools_touch) != 0) {
        std::perror("ts_config");
        std::exit(2);
    }
    tools_input.encoder_fd = dev_open(device_name("ENCODER_DEVICE", "/dev/encoder"), O_RDONLY | O_NONBLOCK);
    tools_input.keys_fd = dev_open(device_name("KEYS_DEVICE", "/dev/keys"), O_RDONLY | O_NONBLOCK);
}

void close_touch_device()
{
    if (tools_touch)
        ts_close(tools_touch);
    tools_touch = nullptr;
}

void poll_input_devices()
{
    ToolsInputState &s = tools_input;
    poll_touch();
    if (s.touch_flags & TOOLS_INPUT_ACTIVE) {
        s.touch_flags |= TOOLS_INPUT_SEEN;
        if ((s.touch_flags & TOOLS_INPUT_EVENT) && s.touch_zone != TOOLS_NO_ZONE)
            s.touch_flags |= TOOLS_INPUT_LATCHED;
    }
    // Keys are read in the encoder's step, so only while the encoder is open.
    if (s.encoder_fd < 0)
        return;
    poll_encoder();
    if (s.keys_fd >= 0) {
        read_key();
        take_key_event();
    }
}

void clear_key_events()
{
    ToolsInputState &s = tools_input;
    if (s.key_flags & TOOLS_INPUT_SEEN) {
        s.key_flags &= static_cast<std::uint8_t>(
            ~(TOOLS_INPUT_ACTIVE | TOOLS_INPUT_SEEN | TOOLS_INPUT_EVENT | TOOLS_INPUT_RELEASED));
        s.key_code = 0;
    }
}

void clear_touch_events()
{
    ToolsInputState &s = tools_input;
    if (s.touch_flags & TOOLS_INPUT_SEEN)
        s.touch_flags &= static_cast<std::uint8_t>(~(TOOLS_INPUT_ACTIVE | TOOLS_INPUT_SEEN | TOOLS_INPUT_EVENT));
}

int draw_enter_hook(int value) { return value; }

int draw_leave_hook(int value) { return value; }

void inject_key_event()
{
    if (tools_input.keys_fd < 0)
        return;
    read_key();
    take_key_event();
}

void latch_key_code() { tools_input.key_code = tools_input.key_reading; }

void take_key_event()
{
    ToolsInputState &s = tools_input;
    if (!(s.key_flags & TOOLS_INPUT_ACTIVE))
        return;
    s.key_flags |= TOOLS_INPUT_SEEN;
    if (s.key_reading == 0)
        s.key_flags |= TOOLS_INPUT_RELEASED;
    else
        latch_key_code();
}

int read_touch_raw_bytes()
{
    if (!tools_touch)
        return -1;
    static char buffer[TOOLS_TOUCH_RAW_BYTES];
    return static_cast<int>(read(ts_fd(tools_touch), buffer, sizeof buffer));
}
