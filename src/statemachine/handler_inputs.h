// handler_inputs.h - the input tests of the handler idiom, shared by the
// screen handlers: a touch press, the confirm key, the back key (a short
// press of board key 4), the START/STOP key and the idle time-out. They are
// the handler idiom's (statemachine/handler_idiom.h); this header adds the
// two clears the recipe book and keyboard handlers name.
//
// Each test reads the input events of the pass and changes nothing.
#pragma once

#include "control/board_keys.h"
#include "data/param_store.h"
#include "frame/input_devices.h"
#include "frame/program_frame.h"
#include "statemachine/handler_idiom.h"
#include "statemachine/screen_machine.h"

// The touch of this pass may be taken again (the handler idiom's clear).
inline void clear_consumed() { clear_touch_consumed(); }
// The keyboard page's mark of the touch byte cleared (the page is left).
inline void clear_keyboard_touch_mark() { touch_flags &= static_cast<std::uint8_t>(~INPUT_KEYBOARD_PAGE); }
