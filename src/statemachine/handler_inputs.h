// handler_inputs.h - the input tests of the handler idiom, shared by the
// screen handlers: a touch press, the confirm key, the back key (a short
// press of board key 4), the START/STOP and settings keys and the idle time-out.
//
// Each test reads the input events of the pass and changes nothing.
#pragma once

#include "control/board_keys.h"
#include "data/param_store.h"
#include "frame/input_devices.h"
#include "frame/program_frame.h"
#include "statemachine/screen_machine.h"

// A new press of a touch zone (not yet consumed), button_code below 254.
inline bool touch_pressed()
{
    return (touch_flags & INPUT_EVENT) && (touch_flags & INPUT_ACTIVE) && !(touch_flags & INPUT_CONSUMED) &&
           button_code <= 253;
}
inline bool confirm_key() { return key_code == 1 && (key_flags & INPUT_EVENT); }
inline bool back_key()
{
    return board_key_repeat_code == BOARD_KEY_HOME && (board_key_repeat_flags & BOARD_KEY_SHORT_PRESS) &&
           (board_key_flags & INPUT_RELEASED);
}
inline bool start_key() { return board_key_code == BOARD_KEY_START_STOP && (board_key_flags & INPUT_EVENT); }
// The relay board's settings key.
inline bool settings_key_pressed() { return board_key_code == settings_key && (board_key_flags & INPUT_EVENT); }
// P74 seconds or more since the last input.
inline bool idle_timed_out() { return now_time - last_input_time >= param(74); }
// The touch of this pass is taken: the next page does not take it again.
inline void consume_touch() { touch_flags |= INPUT_CONSUMED; }
inline void clear_consumed() { touch_flags &= static_cast<std::uint8_t>(~INPUT_CONSUMED); }
