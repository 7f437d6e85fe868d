// fan.h - the convection fan: the speed step of the phase, the reversal
// cycle (run, pause, reverse run, pause) with its lengths fitted to the
// remaining phase time, and the contactor or inverter relays.
//
// The speed from the recipe is clamped to 0..6 so it never spills into the
// reverse and pause bits; a full cycle length of 0 never divides.
#pragma once

#include "control/control_timers.h"

#include <array>
#include <cstdint>

inline constexpr std::uint8_t FAN_SPEED_MASK = 0x07;
inline constexpr std::uint8_t FAN_REVERSE = 0x08;
inline constexpr std::uint8_t FAN_PAUSE = 0x10;

extern std::uint8_t fan_command;
extern std::uint8_t fan_cycle_state;               // 1 run, 2 pause, 3 reverse run, 4 pause
extern std::array<std::int16_t, 4> fan_step_seconds; // lengths of states 1 to 4
extern std::uint8_t fan_hold_flags;
// fan_cycle_ticks, fan_run_seconds, fan_brake_ticks and core_fan_ticks are in control_timers.h.

void fan_speed_select();
void compute_fan_cycle();
void fan_outputs();
void fan_cycle();
void set_fan_cycle(std::int16_t run_seconds, std::int16_t pause_seconds);
