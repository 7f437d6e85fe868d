// common_tail.cpp - the end of every pass of the screen state machine.
//
// Presents the page once per pass in which redraw_request is set. The value of
// redraw_request is only a reason code; any non-zero value presents.
#include "statemachine/common_tail.h"

#include "frame/pending_parts.h"
#include "statemachine/screen_machine.h"

std::array<std::uint8_t, 4> status_badge_flags{};

void run_common_tail()
{
    if (redraw_request != 0) {
        refresh_page();
        redraw_request = 0;
    }
}
