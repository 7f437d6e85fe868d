// water_spray.h - the water spray into the chamber (humidifier): a period
// with an on-time set by the regulators, the time carried over while the fan
// stands still, the manual spray key and the cooling spray cycle.
#pragma once

#include "control/control_timers.h"

#include <cstdint>

// spray_period_ticks, spray_period_alt_ticks and spray_on_left are in control_timers.h.
extern std::int16_t spray_on_ticks;
extern std::int16_t spray_carry_ticks;
extern std::int16_t spray_missed_ticks;
extern std::uint8_t spray_burst;
extern std::uint8_t humidifier_on;
extern std::uint8_t spray_cooling;
// The cooling spray cycle (cooling_spray_ticks, cooling_spray_on), the spray
// pulse of the washing programs (spray_pulse_ticks) and the spray enable
// cycle (spray_enable_ticks) run in the tick service (control_timers.h).

inline constexpr std::uint8_t BOARD_KEY_SPRAY = 8;

void water_spray_control();
