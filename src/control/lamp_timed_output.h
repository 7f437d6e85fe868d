// lamp_timed_output.h - the chamber lamp (key, timer or end blink) and the
// timed output that runs while the door is open, at most parameter 136 s.
#pragma once

#include <cstdint>

extern std::uint8_t lamp_timer;        // seconds, loaded by the lamp key
extern std::uint8_t lamp_blink_ticks;  // ticks
extern std::uint16_t timed_output_ticks;

void lamp_control();
void timed_output_control();
