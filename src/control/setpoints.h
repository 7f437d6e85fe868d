// setpoints.h - the chamber and humidity set-points of the running phase or
// automatic step, with the set-point cap, delta-T and the cool-down marks.
//
// A delta-T phase follows the core probe; without a core reading it falls
// back to the lowest delta-T set-point (parameter 181) and never heats
// without limit.
#pragma once

#include <cstdint>

extern std::int16_t chamber_setpoint;
extern std::uint8_t humidity_setpoint;

void update_setpoints();
// The chamber set-point of a delta-T phase: SET_CAMERA above the core
// temperature, at least parameter 181; parameter 181 with a missing core.
std::int16_t delta_t_setpoint(std::int16_t above_core, std::int16_t core);
