// finishing_steps.h - the steps that follow a recipe's cooking near and
// after its end: the drying step A (operating mode 8) and the holding step
// (operating mode 9), run by the supervisor once per pass.
//
// Each field of the running phase is saved once before it is first changed;
// a field that already holds its original is never saved again, so the
// originals survive a step that ends and begins again in later passes.
#pragma once

#include <cstdint>

// 1 once the finishing icons are drawn on the cooking page (the stop clears it).
extern std::uint8_t finish_icons_drawn;

// Mode 0 or 7: the drying step A is due for the running phase.
bool finishing_step_due();
// Begins operating mode 8 with option n.
void begin_finishing_step(std::uint8_t option);
// One pass of operating mode 8 and of operating mode 9.
void run_finishing_step();
void run_holding_step();
