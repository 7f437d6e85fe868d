// handler_inputs_fixture.h - the input events of one pass for the handler
// tests: a touch of a zone, the confirm, back, START and home keys, encoder
// steps. Each setter leaves the other inputs of the pass as they are; clear()
// is the end of a pass.
#pragma once

#include "control/board_keys.h"
#include "frame/input_devices.h"
#include "data/working_recipe_copy.h"
#include "statemachine/screen_machine.h"

#include <sys/wait.h>

#include <cstdint>

namespace handler_inputs {

inline void clear()
{
    touch_flags &= INPUT_KEYBOARD_PAGE;
    touch_zone = TOUCH_NO_FINGER;
    button_code = BUTTON_NONE;
    key_code = 0;
    key_flags = 0;
    board_key_code = 0;
    board_key_flags = 0;
    board_key_repeat_code = 0;
    board_key_repeat_flags = 0;
    encoder_steps = 0;
    encoder_delta = 0;
    touch_latch = 0;
    button_injected = 0;
}

// A press of zone `zone` in this pass (the finger stays down).
inline void touch(std::uint16_t zone)
{
    touch_flags = static_cast<std::uint8_t>((touch_flags & INPUT_KEYBOARD_PAGE) | INPUT_EVENT | INPUT_ACTIVE);
    touch_zone = zone;
    button_code = zone;
}

inline void confirm()
{
    key_code = 1;
    key_flags = INPUT_EVENT | INPUT_ACTIVE;
}

inline void back()
{
    board_key_repeat_code = BOARD_KEY_HOME;
    board_key_repeat_flags = BOARD_KEY_SHORT_PRESS;
    board_key_flags = INPUT_RELEASED | INPUT_EVENT;
}

inline void start()
{
    board_key_code = BOARD_KEY_START_STOP;
    board_key_flags = INPUT_EVENT | INPUT_ACTIVE;
}

inline void encoder(int steps)
{
    encoder_steps = static_cast<std::int16_t>(steps);
    encoder_delta = static_cast<std::int16_t>(steps);
}

// A working-recipe save that a handler started (in a child) ends before the
// test's root goes.
inline void wait_for_save_child()
{
    if (save_child_pid > 0) {
        (void)waitpid(save_child_pid, nullptr, 0);
        save_child_pid = 0;
    }
}

} // namespace handler_inputs
