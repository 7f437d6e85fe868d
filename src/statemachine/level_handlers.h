// level_handlers.h - the handlers of multi-level cooking: the level page
// (59), the level editor (60), the dish-preset list (119) and the answers of
// the replace question and the refusal note (120, 121).
//
// While a cycle runs the level page drives the tray timers: once per cooking
// minute, or on new multi-probe readings, it runs the countdown and shows its
// events; a door opening turns done levels into taken-out ones and starts the
// levels due for loading; the last staggered level ends the cycle. The touch
// zones of the list map to positions with the same oven-size boundary as the
// layout, so every level shown is the level a touch takes.
#pragma once

#include <cstdint>

// The staggered choice of the level editor (1: the value is a staggered time).
extern std::uint8_t level_staggered_choice;

// The list position that touch zone `zone` (3 and up) of the level page
// selects, or -1 when the zone holds no level.
int level_position_of_zone(int zone);

// The door event of a running cycle (the level page and the cooking page of
// the level program take it): the levels done were taken out, those due for
// loading were loaded. True when a level changed.
bool take_level_door_events();

void handle_levels();         // screen 59
void handle_level_editor();   // screen 60
void handle_dish_presets();   // screen 119
void handle_level_answer();   // screens 120 and 121
