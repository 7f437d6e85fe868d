// condenser_valve.h - the drain-quenching valve, opened by the quenching
// probe against a threshold and by a delayed condensing pulse after a vent.
//
// The humidity row of the threshold tables is clamped to 0..9, so any
// humidity set-point from a recipe or an import reads a row of the table.
#pragma once

#include "control/control_timers.h"

#include <cstdint>

extern std::int16_t condenser_threshold;
// condenser_pulse_timer, vent_hold_timer and condenser_delay_timer
// (seconds) are in control_timers.h.

// Row 0..9 of the humidity tables for a humidity set-point (100 and above use the last row).
std::uint8_t humidity_row(unsigned humidity);
// The quenching threshold of a humidity set-point: parameter 25 + row.
std::int16_t humidity_quench_threshold(unsigned humidity);

void condenser_valve_control();
