// descaling_check.h - whether the boiler is due for descaling, by its
// working hours and then by a calendar deadline, with the notice that tells
// the cook.
//
// The deadline is a real calendar date (yyyymmdd) however many days ahead
// it lies, and the days left are counted between real dates.
#pragma once

#include "data/machine_state.h"

#include <cstdint>

// The descaling deadline as yyyymmdd, 0 while none is fixed.
inline std::uint32_t &descaling_deadline = machine_state.boiler_counters.GIORNI_DISINCRO;
// With parameter 249 set, a non-zero value makes the descaling due at once.
inline std::uint16_t &descaling_pending = machine_state.config_row.NUM_P;

void check_descaling_schedule();

// Calendar helpers of the deadline: the date `days` after year-month-day as
// yyyymmdd, and the days from the date `from` to the date `to` (both
// yyyymmdd; a day past the end of its month counts on into the next).
std::uint32_t date_after_days(int year, int month, int day, int days);
std::int32_t days_between(std::uint32_t from, std::uint32_t to);
