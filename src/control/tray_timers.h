// tray_timers.h - the tray timers of a level recipe (level_records), the
// automatic steps with the preheat step derived from a user recipe, and the
// level count they share.
//
// Every loop runs over at most the twenty level records whatever the
// parameters say, and a level's multi-probe point indexes the four
// multi-probe values only after it is clamped.
#pragma once

#include "data/working_recipe.h"

#include <array>
#include <cstdint>

// The level flags are LevelFlags of data/working_recipe.h.
// The flags of a synchronised level that has finished.
inline constexpr std::uint16_t LEVEL_SYNC_FINISHED = 0x000C;
// Bits kept by reset_level_timers and, with no cycle running, by normalise_level_timers.
inline constexpr std::uint16_t LEVEL_RESET_KEEP = 0xF127;
inline constexpr std::uint16_t LEVEL_NORMALISE_KEEP = 0xF027;
// The event summary of level_timers_tick: the first event's level in the
// low six bits with this bit, and LEVEL_EVENT_OTHER_HALF for a later event
// on the other half of the level page.
inline constexpr std::uint8_t LEVEL_EVENT_FIRST = 0x40;
inline constexpr std::uint8_t LEVEL_EVENT_OTHER_HALF = 0x80;

// cycle_elapsed_minutes at the last countdown and the multi-probe readings
// at the last core test; the level page stores both after each call.
extern std::int16_t level_tick_minute;
extern std::array<std::uint8_t, 8> level_probe_snapshot;
// 1 when a synchronised level finished in the last level_timers_tick.
extern std::uint8_t level_finished;

struct AutoStepRecord {
    std::array<char16_t, 40> name;
    std::uint16_t type;   // low three bits: cooking mode as in MODO_COT
    std::int16_t value;   // chamber temperature of the step
};
extern std::array<AutoStepRecord, 10> auto_steps;
extern std::uint8_t auto_step_index;
// The type word of the automatic step in use (the index clamped to the table).
std::uint16_t auto_step_flags();

// The number of level records in use: parameter 235 / 10 above 200, else
// the rows of the level page; never more than the level records.
int level_count();
void reset_level_timers();
// Returns the longest target of the synchronised levels (kept by callers
// in level_longest_time).
std::int16_t normalise_level_timers();
// One countdown or core test of the levels; the event summary.
std::uint8_t level_timers_tick();
// The preheat step auto_steps[auto_step_index] of a user recipe from its phase 1.
void compute_auto_step_target();
