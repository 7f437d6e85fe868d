// input_devices.h - touch screen, encoder, keys device and the relay board's
// keys turned into one-pass input events.
//
// input_poll reads each local device at most once per pass, never blocking;
// the relay board's key code is processed for every decoded reply. The events
// last one pass: the end-of-pass functions clear what the pass has seen. Only
// this module writes the event bytes, except the touch bits 0x01 and 0x40,
// which belong to the screen state machine.
#pragma once

#include <cstdint>

struct tsdev;

// Bits of touch_flags, key_flags and board_key_flags.
enum InputFlags : std::uint8_t {
    INPUT_CONSUMED = 0x01,      // touch: the screen state machine took this press (no click)
    INPUT_ACTIVE = 0x02,        // a confirmed input this pass: a press, a release, a new key value
    INPUT_SEEN = 0x08,          // the active bit was handled; the end of the pass clears
    INPUT_EVENT = 0x20,         // an input event this pass (operator activity)
    INPUT_RELEASED = 0x40,      // keys and board keys: the new value is 0
    INPUT_KEYBOARD_PAGE = 0x40, // touch: the on-screen keyboard page is shown
    INPUT_HELD = 0x80,          // touch: a press was confirmed and the finger is still down
};

// Bits of board_key_repeat_flags.
enum : std::uint8_t {
    BOARD_KEY_SHORT_PRESS = 0x08, // a press less than 1.1 s old
    BOARD_KEY_HELD = 0x10,        // held for 3 s or more
    BOARD_KEY_HOLD_EVENT = 0x20,  // held for 3 s or more (set with BOARD_KEY_HELD)
};

inline constexpr std::uint16_t TOUCH_NO_FINGER = 0xFFFF;
inline constexpr std::uint16_t TOUCH_NO_ZONE = 254;
inline constexpr std::uint8_t TOUCH_DEBOUNCE_SAMPLES = 3;
inline constexpr std::uint8_t TOUCH_REPEAT_TICKS = 30;
// Click limits: zones below the limit click.
inline constexpr std::uint16_t TOUCH_CLICK_LIMIT = 254;
inline constexpr std::uint16_t TOUCH_CLICK_LIMIT_KEYBOARD = 54;
inline constexpr std::int16_t ENCODER_REST = 1000;
inline constexpr std::int16_t ENCODER_UNITS_PER_STEP = 3;
inline constexpr std::uint8_t BOARD_KEY_HOLD_TICKS = 30;
// A press whose interval has counted down to this is no longer short (1.1 s).
inline constexpr std::uint8_t BOARD_KEY_SHORT_LIMIT = 19;
inline constexpr int TOUCH_DRAIN_BYTES = 32768;

extern std::uint8_t touch_flags;
extern std::uint8_t key_flags;
extern std::uint8_t board_key_flags;
extern std::uint8_t board_key_repeat_flags;

// Touch.
extern tsdev *ts_handle;
extern std::uint16_t touch_zone;        // 0-54, TOUCH_NO_ZONE or TOUCH_NO_FINGER
extern std::uint8_t touch_debounce;     // samples still to wait before a zone is confirmed
extern std::uint8_t touch_repeat_delay; // 100 ms ticks; the tick service counts it down

// Encoder.
extern int encoder_fd;
extern std::int16_t encoder_reading; // the reading of this pass, then its movement
extern std::int16_t encoder_delta;   // movement of this pass; the superloop clears it
extern std::int16_t encoder_accumulator;
extern std::int16_t encoder_steps;   // whole steps of this pass

// Keys device.
extern int keys_fd;
extern std::int16_t key_value;
extern std::int16_t last_key_value;
extern std::uint16_t key_code; // latched at a press, 0 after the pass

// Relay-board keys.
extern std::uint8_t board_key_raw; // key code of the last decoded status reply (0 none)
extern std::uint8_t last_board_key;
extern std::uint8_t board_key_code; // latched at a press, 0 after the pass
extern std::uint8_t board_key_repeat_code;
extern std::uint8_t board_key_repeat_interval; // 100 ms ticks; the tick service counts it down

// Opens the three devices; a touch screen that cannot be opened or configured,
// or an encoder that cannot be opened, ends the program with its fatal code.
void input_open();
// One touch sample, the encoder and the keys device: the events of this pass.
void input_poll();

void keys_read();
void keys_process();
void keys_latch();

// For every decoded reply of the relay board, after board_key_raw was stored.
void board_key_detect();
void board_key_process();
void board_key_latch();

// End of a full pass, in this order.
void keys_end_pass();
void board_key_end_pass();
void touch_end_pass();

// Discards what is pending on the touch device (shutdown, before ts_close).
void touch_drain();
