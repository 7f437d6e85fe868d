// cooking_handlers.h - the handlers of the cooking pages: the manual cooking
// page (screen 6, page 711), the cooking page of a maker's recipe (screen 14,
// the same page), the cooking page of a level program (screen 61) and what
// the editors and popups opened from them share with them.
//
// The page takes a zone only where the state allows it (a refused zone does
// nothing and drops a pending injected zone), tells a short press of the set
// temperature and time zones from a 3-second hold, and opens the editors with
// limits that the stored value then always keeps. START is the board-key
// task's: these handlers only prepare the page for it (a maker's recipe
// shows its phase list, where its cycle then runs).
#pragma once

// held_button and held_button_pending (the zone held on the set temperature
// or time, and whether its press waits for its release or for the 3 seconds)
// are the common tail's, which clears them once no touch is held.
#include "statemachine/common_tail.h"

#include <cstdint>

void handle_manual_cooking();     // screen 6
// Screen 14: the manual page's handler with the maker's recipe's differences:
// the pending edits (control/pending_edits.h) of the shown phase bound its
// editors, the time and core zones refuse each other where one of them is
// adjustable, saving copies the recipe into the user book, and the back key
// and START return to the phase list (home when the recipe came from no list).
void handle_recipe_cooking();
// Screen 61, the cooking page of a level program: the manual cooking page's
// handling of its one phase, whose time and core fields lead back to the
// level page (the levels keep the times and core targets); the editors and
// popups opened here return to it, the delayed start to the level page.
void handle_level_cooking();

// The zone of the cooking page that a touch of `zone` stands for (the second
// zones 14-18 and the time zone of a multi-probe phase).
std::uint16_t cooking_zone_of(std::uint16_t zone);

// The unit mark of the temperature editors: 12 Fahrenheit (P76 = 0), 0 Celsius.
std::uint8_t temperature_unit_mark();

// The mode captions of an empty phase drawn over page 711 (sub-page 401 and
// the status bar).
void show_empty_phase_captions();
