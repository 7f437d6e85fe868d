// usage_counters.h - the usage counters of the machine-state record, the
// detergent and descaler tanks, the doses of both agents and the length of
// each washing and descaling program.
//
// The counters live in machine_state (CONTATORI rows 0 and 1); this module
// only adds to them. The tick service calls the three counter steps, the
// programs add what they dose, and the pages read the tank levels and
// program durations.
#pragma once

#include <array>
#include <cstdint>

// Columns of CONTATORI row 0 (machine_state.usage_counters) counted here.
inline constexpr int USAGE_CONVECTION = 1;
inline constexpr int USAGE_STEAM = 2;
inline constexpr int USAGE_COMBI = 3;
inline constexpr int USAGE_CONVECTION_HEATING = 4;
inline constexpr int USAGE_STEAM_HEATING = 5;
inline constexpr int USAGE_COMBI_HEATING = 6;
inline constexpr int USAGE_COOLING_DOOR_OPEN = 7;
inline constexpr int USAGE_CONDENSER_MINUTES = 8;
inline constexpr int USAGE_FILL_VALVE_MINUTES = 9;
inline constexpr int USAGE_SPRAY_MINUTES = 10;
inline constexpr int USAGE_DETERGENT_PUMP_MINUTES = 11;
inline constexpr int USAGE_WASH_PUMP_MINUTES = 12;
inline constexpr int USAGE_WASH_HARD = 13;
inline constexpr int USAGE_WASH_SOFT = 14;
inline constexpr int USAGE_ALARM_MINUTES = 15;
// Columns of CONTATORI row 1 (machine_state.service_counters) counted here.
inline constexpr int SERVICE_WASH_HARD_PLUS = 0;
inline constexpr int SERVICE_BOILER_WARM_UP = 1;
inline constexpr int SERVICE_DESCALER_PUMP_MINUTES = 3;
inline constexpr int SERVICE_WASH_FAST = 8;
inline constexpr int SERVICE_DETERGENT_CONSUMED = 9;
inline constexpr int SERVICE_DESCALER_CONSUMED = 10;

// Seconds of on-time not yet folded into minutes: condenser valve, fill
// valve, water spray, detergent pump, wash pump, descaler pump, any alarm.
extern std::array<std::uint16_t, 7> usage_second_accumulators;
// Hours by which the descaling is overdue, 0 to 10 (set by descaler_extra_doses).
extern std::uint8_t extra_descaler_doses;

void usage_counters_second();
void usage_counters_fold();
void usage_counters_10min();

// Percent left in the tank, 0.0 to 100.0 (0.0 with no capacity set).
float tank_level_detergent();
float tank_level_descaler();
// The tank's consumption counter += a x b, then the counters are saved.
void add_detergent_consumption(std::uint16_t a, std::uint16_t b);
void add_descaler_consumption(std::uint16_t a, std::uint16_t b);
// The tank was refilled.
void reset_detergent_consumption();
void reset_descaler_consumption();

// The detergent of one detergent step by the washing system (parameter 218).
std::uint16_t detergent_dose();
// The descaler dose with the surcharge for an overdue descaling; sets
// extra_descaler_doses.
std::uint16_t descaler_extra_doses();
// Ticks of the whole program of operating mode `mode`; 0 for a cooking mode.
std::uint32_t wash_duration(std::uint8_t mode);
