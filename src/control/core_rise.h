// core_rise.h - the rise of the core temperature over a window of minutes,
// sampled every 30 s into a ring of 100 samples, for the finishing step.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int CORE_HISTORY_SIZE = 100;
extern std::array<std::int16_t, CORE_HISTORY_SIZE> core_temp_history;
extern std::int16_t core_history_write;
extern std::int16_t core_history_start;
extern std::int16_t core_history_count;
// The last rise measured (sampled every 30 s by the tick service).
extern std::int16_t core_rise;

// One sample taken `period` seconds after the last; the rise over the window
// (parameter 226 + the low finishing nibble, in minutes) once it is filled,
// and at least 1.
std::int16_t sample_core_temperature(std::int16_t period);
// The ring indexes to 0, and the samples too when `samples` is set.
void clear_core_history(bool samples);
