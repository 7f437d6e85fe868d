// burner_lockout.h - the reset pulses that the panel sends when the relay
// board reports a gas burner locked out, per group (cavity burners 1 and 3,
// boiler burners 2 and 4).
//
// A group gets parameter 87 resets, each a 10-tick pulse on its reset output
// followed by a wait of parameter 86 - 10 ticks; after the last one the
// flame-block alarm stands until it is acknowledged with the lockout gone.
// A wait that comes out at zero or below counts as over at once.
#pragma once

#include "control/control_timers.h"

#include <cstdint>

extern std::int16_t cavity_reset_pulse_ticks;
extern std::int16_t boiler_reset_pulse_ticks;
extern std::int16_t cavity_reset_wait_ticks;
extern std::int16_t boiler_reset_wait_ticks;
extern std::int8_t cavity_reset_count;
extern std::int8_t boiler_reset_count;
// cavity_flame_timer and boiler_flame_timer (control_timers.h) are reloaded
// with parameter 99 by the tick service while the lockout input is absent.

// One step of a running reset; control_pass calls them on each tick while
// the group's running flag (control_flags 0.5 / 2.6) is set.
void burner_reset_retry_cavity();
void burner_reset_retry_boiler();
void reset_cavity_burner_retries();
void reset_boiler_burner_retries();

// Steps 18 and 19 of the alarm detection: start a reset when the lockout is
// present, re-arm when it has gone after an acknowledged flame block.
void cavity_lockout_check();
void boiler_lockout_check();
