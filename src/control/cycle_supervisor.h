// cycle_supervisor.h - the main-loop task that moves the cooking cycle on
// outside the control pass: alarm severities, the link loss, the end wait,
// the door pause, the end of cooling, the cooking reminder, the core-probe
// choice, the end of a phase, the finishing and holding steps, the delayed
// start and the restart after a power failure.
#pragma once

#include <cstdint>

// Set with the cooking reminder's notice; its answer clears it.
extern std::uint8_t cooking_notice_flag;

// Once per pass, after the screen state machine and before the board keys.
void supervise_cycle();
