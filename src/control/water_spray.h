// water_spray.h - the water spray into the chamber (humidifier): a period
// with an on-time set by the regulators, the time carried over while the fan
// stands still, the manual spray key and the cooling spray cycle.
#pragma once

#include <cstdint>

extern std::uint16_t spray_period_ticks;
extern std::uint16_t spray_period_alt_ticks;
extern std::int16_t spray_on_ticks;
extern std::int16_t spray_on_left;
extern std::int16_t spray_carry_ticks;
extern std::int16_t spray_missed_ticks;
extern std::uint8_t spray_burst;
extern std::uint8_t humidifier_on;
extern std::uint8_t spray_cooling;
extern std::uint16_t cooling_spray_ticks;
extern std::uint8_t cooling_spray_on;
// Spray pulse of the washing programs and the spray enable cycle (parameter
// 282); the tick service counts them down and toggles their flags.
extern std::uint16_t spray_pulse_ticks;
extern std::uint16_t spray_enable_ticks;

inline constexpr std::uint8_t BOARD_KEY_SPRAY = 8;

void water_spray_control();
