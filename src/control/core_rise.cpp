// core_rise.cpp - sample_core_temperature and the ring it fills.
//
// The indexes are kept within the ring whatever they were set to, and the
// window option is clamped to the four window parameters.
#include "control/core_rise.h"

#include "control/cycle_access.h"

std::array<std::int16_t, CORE_HISTORY_SIZE> core_temp_history{};
std::int16_t core_history_write = 0;
std::int16_t core_history_start = 0;
std::int16_t core_history_count = 0;
std::int16_t core_rise = 0;

namespace {

std::int16_t ring_index(std::int16_t i) { return (i < 0 || i >= CORE_HISTORY_SIZE) ? 0 : i; }
// After index 99 the ring goes on at 0, overwriting the oldest samples.
std::int16_t ring_next(std::int16_t i) { return static_cast<std::int16_t>(i >= CORE_HISTORY_SIZE - 1 ? 0 : i + 1); }

} // namespace

std::int16_t sample_core_temperature(std::int16_t period)
{
    core_history_write = ring_index(core_history_write);
    core_history_start = ring_index(core_history_start);
    core_temp_history[static_cast<std::size_t>(core_history_write)] = core_temp;

    int option = finishing_nibble();
    if (option > 3)
        option = 3;
    const int window_seconds = param_at(226 + option) * 60;
    int rise = 0;
    // The sample just stored counts too. With a 10-minute window and a 30 s period, the 20th
    // sample is the first to be compared, with sample 1; then both indexes move together. At 30 s
    // the window must not exceed 50 minutes, or writing overtakes the start.
    if ((static_cast<int>(core_history_count) + 1) * period >= window_seconds) {
        rise = core_temp_history[static_cast<std::size_t>(core_history_write)] -
               core_temp_history[static_cast<std::size_t>(core_history_start)];
        core_history_start = ring_next(core_history_start);
    }
    // The count stops at its limit, since wrapping negative would make the window look unfilled.
    if (core_history_count < 32767)
        ++core_history_count;
    core_history_write = ring_next(core_history_write);
    // A result of 1 also stands for a falling core or an unfilled window.
    if (rise < 1)
        rise = 1;
    if (rise > 32767)
        rise = 32767;
    return static_cast<std::int16_t>(rise);
}

void clear_core_history(bool samples)
{
    core_history_write = 0;
    core_history_start = 0;
    core_history_count = 0;
    if (samples)
        core_temp_history.fill(0);
}
