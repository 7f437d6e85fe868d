// chamber_regulation.h - the chamber regulators: cooling entries, the
// convection and combi chamber regulation with the fan pulse at set-point,
// the combi humidity by the quenching probe and the gas preheat staircase.
#pragma once

#include "control/control_timers.h"

#include <cstdint>

extern std::int16_t quench_threshold;
extern std::uint8_t gas_stage1_done;
extern std::uint8_t gas_stage2_done;
extern std::uint8_t gas_setpoint_reached;

void cooling_entry(std::uint16_t margin);
void phase_cooling_entry();
void core_mode_cooling_entry();
void cooling_control();
void gas_preheat_hysteresis();
void convection_regulation();
void combi_chamber_regulation();
void combi_humidity_regulation();
