// input_devices.cpp - debounce, steps, key changes and board-key timing.
//
// The touch debounce counts samples, not time: a press is confirmed on the
// fifth sample on one zone and then nothing more is raised until the finger
// leaves. A device read that fails counts as no movement and no key change;
// it never raises an event.
#include "frame/input_devices.h"

#include "control/alarm_detect.h"
#include "control/relay_link.h"
#include "frame/program_frame.h"
#include "platform/device.h"
#include "platform/touch_screen.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "statemachine/screen_machine.h"

#include <cstdlib>
#include <fcntl.h>
#include <tslib.h>
#include <unistd.h>

// Turns touch, encoder and key readings into flag bits and codes that the rest of the pass acts
// on. Local devices are polled through input_poll after input_open, while the relay board's keys
// enter through board_key_detect and board_key_process. An active bit blocks the next detection
// until the end-of-pass function clears it, which happens only once the seen bit shows that the
// input was handled. Touch and keys share buzzer_command for their click; board keys request none
// here.
std::uint8_t touch_flags = 0;
std::uint8_t key_flags = 0;
std::uint8_t board_key_flags = 0;
std::uint8_t board_key_repeat_flags = 0;

tsdev *ts_handle = nullptr;
std::uint16_t touch_zone = TOUCH_NO_FINGER;
std::uint8_t touch_debounce = 0;
std::uint8_t touch_repeat_delay = 0;

int encoder_fd = -1;
std::int16_t encoder_reading = ENCODER_REST;
std::int16_t encoder_delta = 0;
std::int16_t encoder_accumulator = 0;
std::int16_t encoder_steps = 0;

int keys_fd = -1;
std::int16_t key_value = 0;
std::int16_t last_key_value = 0;
std::uint16_t key_code = 0;

std::uint8_t board_key_raw = 0;
std::uint8_t last_board_key = 0;
std::uint8_t board_key_code = 0;
std::uint8_t board_key_repeat_code = 0;
std::uint8_t board_key_repeat_interval = 9;

namespace {

// For keys and board keys only. In touch_flags the bit 0x40 means the keyboard page and must
// outlive the pass, so touch_end_pass uses its own set.
constexpr std::uint8_t kEndOfPassBits = INPUT_ACTIVE | INPUT_RELEASED | INPUT_SEEN | INPUT_EVENT;

// A variable set to an empty string counts as not set.
const char *device_name(const char *variable, const char *fallback)
{
    const char *name = std::getenv(variable);
    return name && *name ? name : fallback;
}

// A click never displaces a buzzer command that is already waiting.
void request_click()
{
    if (buzzer_command == 0)
        buzzer_command |= BUZZER_KEY_CLICK;
}

// Takes one sample and runs it through the debounce. On a new zone, sample 1 sets the event bit
// and the counter to 3, samples 2 to 4 count it down to 0, and sample 5 sets the active bit. The
// event bit waits through those passes because touch_end_pass leaves it alone until the press has
// been seen.
void touch_poll()
{
    ts_sample sample{};
    const int got = ts_handle ? ts_read(ts_handle, &sample, 1) : 0;
    if (got == 1 && !(touch_flags & INPUT_ACTIVE)) {
        int zone = touch_zone_at(static_cast<std::int16_t>(sample.x), static_cast<std::int16_t>(sample.y));
        if (zone < 0)
            zone = TOUCH_NO_ZONE;
        bool debounce_started = false;
        // Another zone before confirmation starts the count again. Once the press is held, sliding
        // to another zone changes nothing until release.
        if (zone != touch_zone && !(touch_flags & INPUT_HELD) && inputs_enabled != 0) {
            touch_zone = static_cast<std::uint16_t>(zone);
            debounce_started = true;
        }
        // A release needs no debounce: with the counter at 0 and no start pending, the branch
        // below sets the active bit on this same sample.
        if (sample.pressure == 0) {
            touch_flags &= static_cast<std::uint8_t>(~INPUT_HELD);
            touch_debounce = 0;
            touch_zone = TOUCH_NO_FINGER;
            touch_flags |= INPUT_EVENT;
            debounce_started = false;
        }
        if (debounce_started) {
            touch_flags |= INPUT_EVENT;
            touch_debounce = TOUCH_DEBOUNCE_SAMPLES;
        } else if (touch_debounce != 0) {
            --touch_debounce;
        } else {
            touch_flags |= INPUT_ACTIVE;
        }
        if (!(touch_flags & INPUT_EVENT))
            touch_flags &= static_cast<std::uint8_t>(~INPUT_ACTIVE); // a resting finger raises nothing
    }
    if (touch_flags & INPUT_ACTIVE) {
        touch_flags |= INPUT_SEEN;
        if (touch_flags & INPUT_EVENT) {
            touch_repeat_delay = TOUCH_REPEAT_TICKS;
            // A release is an event too, but its zone is TOUCH_NO_FINGER, so it does not set the
            // held bit again.
            if (touch_zone != TOUCH_NO_FINGER)
                touch_flags |= INPUT_HELD;
        }
    }
    // With the keyboard shown zones 0 to 53 click, otherwise 0 to 253. TOUCH_NO_ZONE and
    // TOUCH_NO_FINGER lie at or above both limits and stay silent.
    const std::uint16_t limit = (touch_flags & INPUT_KEYBOARD_PAGE) ? TOUCH_CLICK_LIMIT_KEYBOARD : TOUCH_CLICK_LIMIT;
    if ((touch_flags & INPUT_EVENT) && (touch_flags & INPUT_ACTIVE) && !(touch_flags & INPUT_CONSUMED) &&
        touch_zone < limit)
        request_click();
}

// Small movements add up across passes until they make a step. Readings of 1002 and 1002 give
// movements of 2 and 2: first 2 / 3 = 0 steps, then 4 / 3 = 1 step.
void encoder_poll()
{
    if (encoder_fd <= 0) {
        encoder_reading = encoder_delta = encoder_steps = 0;
        return;
    }
    const int reading = dev_ioctl(encoder_fd, 1, 0);
    // A failed read is no movement, like a disabled input.
    encoder_reading = (reading < 0 || inputs_enabled == 0) ? ENCODER_REST : static_cast<std::int16_t>(reading);
    encoder_reading = static_cast<std::int16_t>(encoder_reading - ENCODER_REST);
    encoder_delta = encoder_reading;
    encoder_accumulator = static_cast<std::int16_t>(encoder_accumulator + encoder_reading);
    encoder_steps = static_cast<std::int16_t>(encoder_accumulator / ENCODER_UNITS_PER_STEP);
    // A step drops the remainder too, so the 1 left over from 4 is not carried on. Division rounds
    // toward zero, so both directions behave alike.
    if (encoder_steps != 0)
        encoder_accumulator = 0;
}

} // namespace

void input_open()
{
    const std::string touch = touch_device_path(device_name("TSLIB_TSDEVICE", "/dev/input/event0"));
    // The 1 asks tslib for non-blocking reads, which touch_poll needs because it reads in every
    // pass.
    ts_handle = touch.empty() ? nullptr : ts_open(touch.c_str(), 1);
    if (!ts_handle)
        show_fatal_error(FATAL_TOUCH_OPEN);
    // tslib's linear module reads the calibration file during ts_config and
    // divides by it: a file it cannot use is kept from it first.
    touch_check_calibration();
    // show_fatal_error does not return, so the handle is valid here.
    if (ts_config(ts_handle) != 0)
        show_fatal_error(FATAL_TOUCH_CONFIG);

    encoder_fd = dev_open(device_name("ENCODER_DEVICE", "/dev/encoder"), O_RDONLY | O_NONBLOCK);
    if (encoder_fd < 0)
        show_fatal_error(FATAL_ENCODER);

    // A keys device that cannot be opened is simply not polled.
    keys_fd = dev_open(device_name("KEYS_DEVICE", "/dev/keys"), O_RDONLY | O_NONBLOCK);

    touch_repeat_delay = TOUCH_REPEAT_TICKS;
}

void input_poll()
{
    touch_poll();
    encoder_poll();
    // Both calls belong to one pass: a change found by keys_read is marked seen by keys_process,
    // and only then can keys_end_pass clear it.
    if (keys_fd > 0) {
        keys_read();
        keys_process();
    }
}

void keys_read()
{
    // The value stays frozen while an earlier change is still being handled.
    if (key_flags & INPUT_ACTIVE)
        return;
    const int reading = dev_ioctl(keys_fd, 1, 0);
    if (reading < 0)
        return; // a failed read is no key change
    key_value = static_cast<std::int16_t>(reading);
    // While inputs are disabled last_key_value stays, so a key still held
    // when they come back raises its event then.
    if (key_value != last_key_value && inputs_enabled != 0) {
        key_flags |= INPUT_EVENT | INPUT_ACTIVE;
        last_key_value = key_value;
    }
}

// A press latches its code and asks for a click; a release only sets the released bit and leaves
// key_code alone.
void keys_process()
{
    if (!(key_flags & INPUT_ACTIVE))
        return;
    key_flags |= INPUT_SEEN;
    if (key_value == 0) {
        key_flags |= INPUT_RELEASED;
    } else {
        keys_latch();
        request_click();
    }
}

void keys_latch() { key_code = static_cast<std::uint16_t>(key_value); }

// Several replies can be decoded in one pass. A second change is held back by the active bit, and
// as last_board_key keeps the old code, it is found later if the key still differs.
void board_key_detect()
{
    if (!(board_key_flags & INPUT_ACTIVE) && board_key_raw != last_board_key && inputs_enabled != 0) {
        board_key_flags |= INPUT_EVENT | INPUT_ACTIVE;
        last_board_key = board_key_raw;
    }
}

// Each press or release sets the interval back to 30 ticks. A press also marks a short press and
// stores its code; a release has no latched code and does not.
void board_key_process()
{
    if (board_key_flags & INPUT_ACTIVE) {
        board_key_flags |= INPUT_SEEN;
        if (board_key_raw == 0)
            board_key_flags |= INPUT_RELEASED;
        else
            board_key_latch();
    }
    if (board_key_flags & INPUT_EVENT)
        board_key_repeat_interval = BOARD_KEY_HOLD_TICKS;
    if (board_key_code != 0 && (board_key_flags & INPUT_EVENT)) {
        board_key_repeat_flags |= BOARD_KEY_SHORT_PRESS;
        board_key_repeat_code = board_key_code;
    } else if (board_key_raw != 0 && board_key_repeat_interval == 0) {
        // Still down 3 s after its event or after the last hold step.
        board_key_repeat_interval = BOARD_KEY_HOLD_TICKS;
        board_key_repeat_flags &= static_cast<std::uint8_t>(~BOARD_KEY_SHORT_PRESS);
        board_key_repeat_flags |= BOARD_KEY_HELD | BOARD_KEY_HOLD_EVENT;
    }
}

void board_key_latch() { board_key_code = board_key_raw; }

void keys_end_pass()
{
    // A change that was raised but not yet processed keeps its bits for a later pass.
    if (key_flags & INPUT_SEEN) {
        key_flags &= static_cast<std::uint8_t>(~kEndOfPassBits);
        key_code = 0;
    }
}

void board_key_end_pass()
{
    // Read first, because the released bit is cleared at the end of this function.
    const bool released = board_key_flags & INPUT_RELEASED;
    if (board_key_repeat_code != 0 && (board_key_repeat_flags & BOARD_KEY_SHORT_PRESS) && released) {
        board_key_repeat_flags &= static_cast<std::uint8_t>(~BOARD_KEY_SHORT_PRESS);
        board_key_repeat_code = 0;
    }
    // The interval starts at 30, so reaching 19 means 11 ticks, or 1.1 s. A hold has already
    // cleared the short-press bit, so its hold bits stay up until release.
    if ((board_key_repeat_interval <= BOARD_KEY_SHORT_LIMIT && (board_key_repeat_flags & BOARD_KEY_SHORT_PRESS)) ||
        released) {
        board_key_repeat_flags &= static_cast<std::uint8_t>(~(BOARD_KEY_SHORT_PRESS | BOARD_KEY_HOLD_EVENT));
        if (released) {
            board_key_repeat_flags &= static_cast<std::uint8_t>(~BOARD_KEY_HELD);
            board_key_repeat_code = 0;
        }
    }
    if (board_key_flags & INPUT_SEEN) {
        board_key_flags &= static_cast<std::uint8_t>(~kEndOfPassBits);
        board_key_code = 0;
    }
}

// The held bit survives, which keeps a resting finger from being confirmed twice.
void touch_end_pass()
{
    if (touch_flags & INPUT_SEEN)
        touch_flags &= static_cast<std::uint8_t>(~(INPUT_ACTIVE | INPUT_SEEN | INPUT_EVENT));
}

void touch_drain()
{
    if (!ts_handle)
        return;
    const int fd = ts_fd(ts_handle);
    if (fd < 0)
        return;
    static char buffer[TOUCH_DRAIN_BYTES];
    // Without O_NONBLOCK the read below would wait for a touch when nothing is pending.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && !(flags & O_NONBLOCK))
        (void)fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    (void)!read(fd, buffer, sizeof buffer);
}
