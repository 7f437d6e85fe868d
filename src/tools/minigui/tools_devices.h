// tools_devices.h - the maintenance tools' devices: backlight, watchdog, touch
// screen, encoder and keys, and the poll that turns them into the event flags
// of one loop pass.
//
// A sibling of main's input layer (the same devices, the same flag bits), kept
// apart so that updater and relayprog link nothing of main. Every device is
// reached through src/platform, so on a PC only the root's stand-ins and the
// simulator's touch controller are ever opened.
#pragma once

#include <cstdint>

struct tsdev;

// Bits of touch_flags and key_flags (the same values as main's input flags).
enum ToolsInputFlags : std::uint8_t {
    TOOLS_INPUT_CONSUMED = 0x01, // touch: the update flow took this press; it clears the bit every pass
    TOOLS_INPUT_ACTIVE = 0x02,   // held: a zone confirmed, a release, a new key code
    TOOLS_INPUT_NEW = 0x04,      // touch: a new zone entered by this sample; keys: a new code
    TOOLS_INPUT_SEEN = 0x08,     // the active bit was seen in this pass; the end of the pass clears
    TOOLS_INPUT_AT_ORIGIN = 0x10, // touch: the sample lay at (0, 0)
    TOOLS_INPUT_EVENT = 0x20,    // an event of this pass
    TOOLS_INPUT_RELEASED = 0x40, // keys: the key was let go
    TOOLS_INPUT_LATCHED = 0x80,  // touch: a press was confirmed; zone changes wait for the lift
};

// A rectangle of the portrait user interface, bounds included. Samples are
// compared as unsigned values, so a negative coordinate lies in no zone.
struct TouchZone {
    std::uint32_t u_min, v_min, u_max, v_max;
};

inline constexpr int TOOLS_NO_ZONE = 0xffff;       // touch_zone while no finger is down
inline constexpr std::uint8_t TOOLS_ZONE_COUNTDOWN = 3; // samples after entering a zone: five to hold it
inline constexpr int TOOLS_ENCODER_REST = 1000;     // the encoder's reading without movement
inline constexpr int TOOLS_ENCODER_UNITS_PER_STEP = 3;
inline constexpr int TOOLS_TOUCH_RAW_BYTES = 32768;

struct ToolsInputState {
    std::uint8_t touch_flags;
    int keys_fd, encoder_fd;
    const TouchZone *touch_zones; // the shown screen's zones, set by the caller
    std::uint8_t zone_count;      // zones in the table; 0 disables zone hits
    std::uint8_t zone_hit;        // zone of the last sample, zone_count when none
    int touch_zone;               // zone latched for the press, TOOLS_NO_ZONE when none
    std::uint8_t touch_countdown; // samples still needed on one zone
    int touch_u, touch_v;         // the last sample in user-interface coordinates
    std::uint8_t key_flags;
    std::int16_t key_reading, key_last;
    std::int16_t key_code;        // code of the key pressed in this pass, 0 after it
    std::int16_t encoder_delta;   // movement of this pass
    std::int16_t encoder_accumulator;
    std::int16_t encoder_steps;   // accumulator / 3, toward zero
    std::uint8_t input_enabled;   // 0: no new presses or zones, no encoder movement
};
extern ToolsInputState tools_input;

// The touch handle of open_input_devices (tslib, non-blocking); nullptr while closed.
extern tsdev *tools_touch;

// Opens "/dev/lcdlight", issues (command, argument) and closes it; the
// driver's result. A device that cannot be opened is reported with perror and
// gives -1: the program goes on without the backlight. The tools use (1, 100)
// while they show screens and (2, 0) before they hand over.
int backlight_ioctl(int command, int argument);

// Opens "/dev/wd_lh", sends the command and closes it. Commands 0, 1 and 2
// all send driver command 2 (main's stop command: the tools never arm the
// watchdog, so their endless waits last until the oven is switched off);
// command 3 sends 3 with 10 and, when that fails, 0; others go unchanged.
int watchdog_ioctl(int command);

// Touch through tslib (TSLIB_TSDEVICE, else "/dev/input/event0", non-blocking):
// a failed open ends the program with status 1 ("ts_open"), a failed
// configuration with status 2 ("ts_config"). The encoder (ENCODER_DEVICE,
// else "/dev/encoder") and the keys (KEYS_DEVICE, else "/dev/keys"): a device
// that cannot be opened is skipped by the poll.
void open_input_devices();
void close_touch_device();

// One touch sample, the encoder movement and the key code into the flags of
// this pass. A zone counts as held on the fifth sample on it; lifting the
// finger never confirms. A device read that fails is no movement and no key.
void poll_input_devices();

// End of the pass: what the pass has seen is cleared.
void clear_key_events();
void clear_touch_events();

// Called by the screen functions around their drawing; they return their argument.
int draw_enter_hook(int value);
int draw_leave_hook(int value);

// Operations that no program calls.
void inject_key_event();    // reads the key device and raises its events as the poll does
void latch_key_code();      // key_code = the current reading
void take_key_event();      // the release and code part of the key poll
int read_touch_raw_bytes(); // reads up to 32 KB from the touch descriptor; the byte count or -1
