// handler_inputs.h - the input tests of the handler idiom, shared by the
// screen handlers: a touch press, the confirm key, the back key (a short
// press of board key 4), the START/STOP and settings keys and the idle
// time-out. They are the handler idiom's (statemachine/handler_idiom.h); this
// header adds the settings key and the keyboard page's clear.
//
// Each test reads the input events of the pass and changes nothing.
#pragma once

#include "control/board_keys.h"
#include "data/param_store.h"
#include "frame/input_devices.h"
#include "frame/program_frame.h"
#include "statemachine/handler_idiom.h"
#include "statemachine/screen_machine.h"

// The relay board's settings key.
inline bool settings_key_pressed() { return board_key_code == settings_key && (board_key_flags & INPUT_EVENT); }
// The keyboard page's mark of the touch byte cleared (the page is left).
inline void clear_keyboard_touch_mark() { touch_flags &= static_cast<std::uint8_t>(~INPUT_KEYBOARD_PAGE); }
