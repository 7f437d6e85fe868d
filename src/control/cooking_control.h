// cooking_control.h - the per-phase choice of heating, steam, humidity and
// vent of the running cycle, the boiler preheat, the automatic preheat step
// and the quenching threshold scaled by temperature.
#pragma once

#include <cstdint>

void cooking_control();
void boiler_request_control();
void preheat_control();
void auto_program_control();
std::uint16_t compute_quench_threshold(std::int16_t t, std::uint16_t base);
// The threshold t of the humidity set-point (scaled with parameter 190).
std::int16_t humidity_threshold();
