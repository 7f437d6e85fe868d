// handler_inputs.h - the input tests that every page handler makes, in one
// place: a touch press, the confirm, back, START/STOP keys, the idle
// time-out, and the consumed bit of the touch.
//
// A touch press is a touch event of this pass that is active, not yet taken
// by a page, on a touch zone (button_code at most 253: 254 is a touch
// outside every zone). The back key is a short press of board key 4 on its
// release; holding the same key is the home key, which the preamble handles,
// so the two never act in one press.
#pragma once

#include "control/board_keys.h"
#include "data/param_store.h"
#include "frame/input_devices.h"
#include "frame/program_frame.h"
#include "statemachine/screen_machine.h"

#include <cstdint>

inline constexpr std::uint16_t LAST_TOUCH_ZONE_BUTTON = 253;
inline constexpr std::uint16_t KEY_CONFIRM = 1;

inline bool touch_pressed()
{
    return (touch_flags & INPUT_EVENT) && (touch_flags & INPUT_ACTIVE) && !(touch_flags & INPUT_CONSUMED) &&
           button_code <= LAST_TOUCH_ZONE_BUTTON;
}

inline bool confirm_key() { return key_code == KEY_CONFIRM && (key_flags & INPUT_EVENT); }

inline bool back_key()
{
    return board_key_repeat_code == BOARD_KEY_HOME && (board_key_repeat_flags & BOARD_KEY_SHORT_PRESS) &&
           (board_key_flags & INPUT_RELEASED);
}

inline bool start_key() { return board_key_code == BOARD_KEY_START_STOP && (board_key_flags & INPUT_EVENT); }

// P74 seconds or more without input.
inline bool idle_timed_out() { return now_time - last_input_time >= param(74); }

// The touch of this pass is taken: the next page does not take it again.
inline void consume_touch() { touch_flags |= INPUT_CONSUMED; }
inline void clear_touch_consumed() { touch_flags &= static_cast<std::uint8_t>(~INPUT_CONSUMED); }
inline void clear_keyboard_touch_mark() { touch_flags &= static_cast<std::uint8_t>(~INPUT_KEYBOARD_PAGE); }
