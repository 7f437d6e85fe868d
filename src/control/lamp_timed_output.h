// lamp_timed_output.h - the chamber lamp (key, timer or end blink) and the
// timed output that runs while the door is open, at most parameter 136 s.
#pragma once

#include "control/control_timers.h"

#include <cstdint>

// lamp_timer (seconds, loaded by the lamp key), lamp_blink_ticks and
// timed_output_ticks are in control_timers.h.

void lamp_control();
void timed_output_control();
