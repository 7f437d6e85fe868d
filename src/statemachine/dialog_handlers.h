// dialog_handlers.h - the yes/no dialog (screen 33, page 707) and the alarm
// page (screen 35, page 701).
//
// The dialog's opener sets its texts, confirm_mode, confirm_style and the
// return screen and page; the answer acts by previous_screen (focus 0 is the
// first button, yes). The alarm page is raised by the common tail; its
// handler acknowledges the alarms and returns to alarm_return_screen,
// building that page again. A severe alarm keeps the page until it clears.
#pragma once

#include <cstdint>

inline constexpr std::int16_t PAGE_CONFIRM = 707;

// Set after a counter was reset on the yes/no dialog; the counters page acts on it.
extern std::uint8_t counters_reset_pending;

void handle_confirm_dialog(); // screen 33
void handle_alarm_page();     // screen 35
