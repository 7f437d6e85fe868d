// cooking_handlers.h - the handlers of the cooking pages: the manual cooking
// page (screen 6, page 711) and what the editors and popups opened from it
// share with it; the recipe and levels cooking pages (screens 14, 61).
//
// The page takes a zone only where the state allows it (a refused zone does
// nothing and drops a pending injected zone), tells a short press of the set
// temperature and time zones from a 3-second hold, and opens the editors with
// limits that the stored value then always keeps. START is the board-key
// task's: this handler only prepares the page for it.
#pragma once

// held_button and held_button_pending (the zone held on the set temperature
// or time, and whether its press waits for its release or for the 3 seconds)
// are the common tail's, which clears them once no touch is held.
#include "statemachine/common_tail.h"

#include <cstdint>

void handle_manual_cooking();     // screen 6
// Screens 14 and 61 (a maker's recipe, a levels recipe on page 711): the clock
// in the delayed-start tile kept current and the touch-consumed bit cleared
// after the touch test, so that touches keep clicking. Their own controls
// come with the recipe cooking page.
void handle_cooking_screen();

// The zone of the cooking page that a touch of `zone` stands for (the second
// zones 14-18 and the time zone of a multi-probe phase).
std::uint16_t cooking_zone_of(std::uint16_t zone);

// The unit mark of the temperature editors: 12 Fahrenheit (P76 = 0), 0 Celsius.
std::uint8_t temperature_unit_mark();

// The mode captions of an empty phase drawn over page 711 (sub-page 401 and
// the status bar).
void show_empty_phase_captions();

// The limits of the set-temperature editor for the shown phase, as zone 5
// opens it (edit_min, edit_max, edit_value; delta_t_edit for a delta-T recipe).
void set_temperature_editor_limits();
// The limits of the core-temperature editor, as zone 7 opens it.
void core_editor_limits();
