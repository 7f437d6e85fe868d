// special_cycle_handlers.h - the handlers of the manual preheat page (screen
// 58), the recipe preheat page (screen 87) and the save choice (screen 32).
//
// A preheat page starts its one-step preheat by itself while the chamber is
// colder than the step's set-point and no alarm stops the oven, lets the cook
// change the step's mode and set-point or ask for cooling, and leaves on the
// back key (no preheat running) or when the step has finished; a finished
// preheat arms the next START to cook without asking again. The save choice
// overwrites the stored recipe (after asking), saves it as a new one or
// renames it; a maker's recipe can only be saved as a new one.
#pragma once

void handle_special_cycle_a(); // screen 58
void handle_special_cycle_b(); // screen 87
void handle_save_choice();     // screen 32
