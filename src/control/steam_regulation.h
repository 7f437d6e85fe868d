// steam_regulation.h - the regulator of steam phases: the chamber and steam
// demand bits from the chamber and the quenching probe in the set-point
// ranges, mapped to heating requests, and the spray of ovens whose boiler is
// not in use.
#pragma once

#include <cstdint>

inline constexpr std::uint8_t STEAM_CHAMBER = 0x01;
inline constexpr std::uint8_t STEAM_FULL = 0x02;
inline constexpr std::uint8_t STEAM_STEAM = 0x04;

extern std::uint8_t steam_demand;

// The spray-time pair of a humidity row (0..9, clamped): parameter 269 + row
// for a boiler not in use, parameter 64 + row for one in use.
std::int16_t spray_pair_value(unsigned row, bool boiler_in_use);

void steam_mode_regulation();
