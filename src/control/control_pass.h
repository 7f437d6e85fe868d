// control_pass.h - the control pass of every superloop pass: it rebuilds
// relay_outputs and heating_requests by dispatching on operating_mode, and
// the control-off pass of demo mode.
//
// An unconfigured machine gets all outputs off; a silenced buzzer suppresses
// every heating request of the pass.
#pragma once

#include <array>
#include <cstdint>

// Five bytes of single-bit states of the control; each bit is named where
// it is set or tested.
extern std::array<std::uint8_t, 5> control_flags;

extern std::uint8_t gas_drop_latch;
extern std::uint16_t water_on_ticks;
extern std::uint16_t no_water_reload;

void control_pass();
void control_off_pass();
void drop_chamber_requests();
void limit_boilerless_injection();
// Start values of the control that depend on the parameters (start-up step 13).
void control_start_values();
