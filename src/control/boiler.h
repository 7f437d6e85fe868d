// boiler.h - the boiler of an oven with a boiler: the fill valve that keeps
// the level, and the state machine of the daily drain-and-rinse cycle with
// its level test, retries and hold on severe alarms.
//
// Level inputs from the board only move the state machine; they are never
// used as an index. The drain stamp holds the full date (yyyymmdd) so that a
// drain of the same day in an earlier year does not count as today's.
#pragma once

#include "control/control_timers.h"

#include <cstdint>

enum BoilerState : std::uint8_t {
    BOILER_INIT = 0,
    BOILER_WAIT_LEVEL = 1,
    BOILER_DRAIN_OPEN = 2,
    BOILER_DRAIN_HOLD = 3,
    BOILER_LEVEL_TEST = 4,
    BOILER_RINSE = 5,
    BOILER_STOP = 6,
    BOILER_DRAIN = 7,
    BOILER_DRAIN_REFILL = 8,
    BOILER_READY = 9,
    BOILER_DAILY_CHECK = 10,
    BOILER_BLOCKED = 11,
};

inline constexpr std::uint16_t BOILER_LEVEL_TEST_TICKS = 76;

extern std::uint8_t boiler_state;
// Its countdowns are in control_timers.h: boiler_step_timer and
// drain_extra_ticks (ticks), fill_runon_timer (ticks), fill_limit_timer,
// fill_pause_seconds and no_water_timer (seconds).
extern std::uint8_t drain_failures;

void boiler_fill_control();
void boiler_manager();

// The drain stamp of a date: yyyymmdd.
std::uint32_t drain_stamp(unsigned year, unsigned month, unsigned day);
// True when the stamp of the last completed drain cycle is today's date.
bool drain_done_today(std::uint32_t stamp);
