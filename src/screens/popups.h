// popups.h - the small popups and notices that interrupt a page, and the
// descaling counter page of the service family.
//
// Each popup fills the text slots of a message page (lines 1-2 in slots 1-2,
// lines 3-4 in slots 5-6, captions in slots 3-4), remembers the screen and
// page it covers in previous_screen/previous_page, shows the page through
// show_message_box, sets screen_code for the handler that answers it and asks
// for a redraw. A popup raised over a message page keeps the page beneath
// both as the return, so nested popups return to the page under all of them.
// None of them reads input.
#pragma once

#include <cstdint>

inline constexpr std::int16_t PAGE_DESCALING_COUNTER = 727;
inline constexpr std::int16_t PAGE_DESCALING_COUNTER_AUTO = 728;

// The boiler state the boiler state notice was last built for (10 at start).
extern std::uint8_t shown_boiler_state;

// previous_screen/previous_page := the screen and page shown, unless a
// message page is shown.
void remember_page_beneath();

void show_pause_popup();         // screen 62
void show_start_prompt();        // screen 125, by preheat_indicator
void show_password_prompt();     // screen 82
void show_boiler_block_prompt(); // screen 104
void show_mode_blocked_note();   // screen 122
void show_haccp_prompt();        // screen 81
void show_probe_notice();        // screen 100; recomputes core_probe_in_use
void show_delayed_start_note();  // screen 64: the date and time of delayed_start
void show_boiler_state_note();   // screen 103, by boiler_state
void show_descaling_counter();   // screen 107, page 727 or 728 (P249)
