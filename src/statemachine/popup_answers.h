// popup_answers.h - the answers to the popups and notices of the cooking and
// maintenance flow: the pause (screen 62), the end of cooking and the phase
// change (63, 113), the programmed start (64), the empty phase (65), the near
// end (68), the HACCP question (81), the core-probe note (100), the boiler
// state (103), the blocked boiler (104), the reminders (105, 122), the
// washing reminder (106) and the START question (125).
//
// Each answer returns to the screen the popup covered (previous_screen) and
// builds its page again by the kind of page it was; the cycle state changes
// only as each answer names. Under the popups that stay up for long the
// clock of the page beneath is drawn again when it changes.
#pragma once

#include <cstdint>

void handle_pause_popup();        // 62
void handle_cooking_end();        // 63 and 113
void handle_delayed_start_note(); // 64
void handle_empty_phase_note();   // 65
void handle_near_end();           // 68
void handle_haccp_prompt();       // 81
void handle_probe_note();         // 100
void handle_boiler_state_note();  // 103
void handle_boiler_block();       // 104
void handle_reminder();           // 105 and 122
void handle_wash_reminder();      // 106
void handle_start_prompt();       // 125

// The clock of the page beneath a popup drawn again when it changed
// (behind a cooking or phase-list page, or the home page); current_page
// names `message_page` afterwards.
void redraw_clock_under_popup(std::int16_t message_page);
