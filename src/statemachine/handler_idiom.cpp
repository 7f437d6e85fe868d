// handler_idiom.cpp - the shared input tests and the clock redraw.
#include "statemachine/handler_idiom.h"

#include "control/board_keys.h"
#include "data/param_store.h"
#include "frame/input_devices.h"
#include "frame/program_frame.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screens/clock_fields.h"
#include "screens/page_overlays.h"
#include "statemachine/screen_machine.h"

// Turns the global touch, key and time state of a pass into yes/no answers for the page handlers.
// A handler tests the touch first, then clears the consumed bit, and sets it again when it changes
// page, so the order of these steps matters. The clock redraw also works on shared state: the
// popup offset and current_page.
bool touch_pressed()
{
    return (touch_flags & INPUT_EVENT) && (touch_flags & INPUT_ACTIVE) && !(touch_flags & INPUT_CONSUMED) &&
           button_code <= 253;
}

bool confirm_key() { return key_code == 1 && (key_flags & INPUT_EVENT); }

bool back_key()
{
    return board_key_repeat_code == BOARD_KEY_HOME && (board_key_repeat_flags & BOARD_KEY_SHORT_PRESS) &&
           (board_key_flags & INPUT_RELEASED);
}

bool start_key() { return board_key_code == BOARD_KEY_START_STOP && (board_key_flags & INPUT_EVENT); }

bool idle_timed_out() { return now_time - last_input_time >= param(74); }

void clear_consumed() { touch_flags &= static_cast<std::uint8_t>(~INPUT_CONSUMED); }

void consume_touch() { touch_flags |= INPUT_CONSUMED; }

std::int16_t home_clock_page() { return param(141) != 0 ? PAGE_CLOCK_HOME_LOCKED : PAGE_CLOCK_HOME; }

bool redraw_clock(std::int16_t clock_page, std::int16_t x, std::int16_t y, std::int16_t page_beneath,
                  bool with_status_bar)
{
    if (clock_changed == 0)
        return false;
    if (with_status_bar) {
        draw_at_popup_offset(clock_page, x, y);
    } else {
        popup_offset_x = x;
        popup_offset_y = y;
        show_page(clock_page, -1, 1);
        popup_offset_x = 0;
        popup_offset_y = 0;
    }
    // The page beneath is named again because handlers compare current_page, as the help legend
    // does, and must not find the clock sub-page there.
    current_page = page_beneath;
    clock_changed = 0;
    return true;
}
