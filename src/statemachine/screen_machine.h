// screen_machine.h - run_screen_machine, the one entry of the screen state
// machine, and the state it keeps between passes.
//
// Each call runs the preamble (keys that work on every page, alarm-word
// housekeeping, the choice of the button of the pass, one recipe-import step),
// then exactly one handler chosen by screen_code, then the common tail. There
// is no loop inside: a handler that changes the page sets screen_code, and the
// new page's handler runs in the next pass.
#pragma once

#include "control/cycle_operations.h"
#include "statemachine/screen_codes.h"

#include <array>
#include <cstdint>
#include <utility>

// The button of a pass: a touch zone 0-54, or an injected button.
inline constexpr std::uint16_t BUTTON_NONE = 0xFFFF;
inline constexpr std::uint16_t BUTTON_OUTSIDE_ZONES = 254;

// On the cooking pages (6, 14, 61) the zones 14 to 18 are second zones of the
// controls 1, 5, 6 or 7, 9 and 10.
inline constexpr std::array<std::pair<std::uint16_t, std::uint16_t>, 6> ZONE_ALIAS_PAIRS{{
    {14, 1}, {15, 5}, {16, 6}, {16, 7}, {17, 9}, {18, 10}}};

// The relay board's settings key (the other board keys: control/board_keys.h).
inline constexpr std::uint8_t settings_key = 54;

// --- the state of the screen state machine (zero at start unless said)
extern std::uint8_t screen_code;          // SCREEN_CODE of the page handled in this pass
extern std::uint16_t button_code;         // touch zone or injected button of the pass
extern std::uint8_t touch_latch;          // 1 a zone touch was taken, 2 a page-specific meaning
extern std::uint16_t injected_button;     // handled as button_code in the next pass; starts BUTTON_NONE
extern std::uint16_t last_injected_button; // the button last taken on a cooking page
extern std::uint8_t button_injected;      // 1 when button_code came from injected_button
extern std::uint8_t inputs_enabled;       // 1 from the first pass on; input polling obeys it
extern std::uint8_t previous_screen;      // where popups, dialogs, the keyboard and jobs return
extern std::int16_t previous_page;
extern std::uint8_t edit_return_screen;   // the cooking page the editors return to
extern std::int16_t edit_return_page;
extern std::uint8_t option_return_screen; // where the option sub-pages return
extern std::int16_t option_return_page;
extern std::uint8_t list_return_screen;
extern std::int16_t list_return_page;
extern std::uint8_t alarm_return_screen;  // where the alarm page returns (set by the tail)
extern std::int16_t alarm_return_page;
extern std::uint8_t alarm_return_rebuild;
extern std::uint8_t preheat_indicator;    // 0-3, computed when START is pressed
extern std::int16_t selected_item;
extern std::int16_t home_zone;
extern std::uint8_t ui_activity;          // any handled input; main counts it as input
extern std::uint8_t redraw_request;       // non-zero: the tail presents the page, then clears it
// A counter of the screen machine's transient state, set to 6 by every
// reset_screen_state; the handlers that read it come with their pages.
extern std::uint8_t screen_state_counter;

// Recipe-saving state of the cooking pages and the keyboard.
extern std::uint8_t recipe_stored;        // the working recipe was stored as a user recipe
extern std::uint8_t new_recipe_naming;    // a new recipe is being named
extern std::uint8_t save_as_new;          // the typed name makes a new copy of the recipe
// A new recipe named from the recipe menu waits to be stored: the flag
// start_cooking stores it by (store_on_start of the cycle operations).
inline std::uint8_t &new_recipe_pending = store_on_start;

// The one entry: preamble, one handler, common tail.
void run_screen_machine();

// The preamble alone (run_screen_machine runs it first).
void run_screen_preamble();

// True when the two buttons are one of the ZONE_ALIAS_PAIRS, in either order.
bool zone_alias_pair(std::uint16_t a, std::uint16_t b);
