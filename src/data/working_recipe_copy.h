// working_recipe_copy.h - the copy of the working recipe in
// "/database/stati_macchina.db" (recipe 1, in the tables of a user recipe),
// from which a cycle interrupted by a power failure resumes.
//
// A save writes, in a child process, only what differs from the snapshots:
// what the state database is known to hold. The snapshots take the saved
// values only once the child has ended with success, so a write that failed
// is written again by the next save. Only one save child writes at a time.
// The program updates the installed rows of recipe 1 and inserts none, but
// the 15 multi-probe rows of a table it had to create.
#pragma once

#include "data/working_recipe.h"

#include <array>
#include <cstdint>
#include <sys/types.h>

// What the state database holds (recipe_snapshot, the block, is declared with
// the working recipe).
extern std::array<std::array<std::int16_t, 4>, RECIPE_PHASES> recipe_probe_snapshot;
extern std::array<LevelRecord, LEVEL_RECORDS> level_snapshot;
// The running (or last) save child; 0 when none is known.
extern pid_t save_child_pid;

// How long a save waits for the previous save child (program time).
inline constexpr std::int64_t SAVE_CHILD_WAIT_US = 15'000'000;

// At start-up: creates MULTISONDA with its 15 rows when the state database lacks it.
void ensure_state_multiprobe_table();
// Starts a differential save in a child: -1 when fork fails (nothing saved,
// the snapshots unchanged), else the watchdog result. Waits first for the
// previous save child, at most SAVE_CHILD_WAIT_US; one that is still running
// then is stopped, and its work is done again by this save.
std::int32_t save_working_recipe();
// Collects an ended save child without waiting: 1 when there is none, 0 while
// it runs and in the call that collects it.
std::uint8_t reap_save_child();
// At the start of the user interface: the copy into the working recipe and the snapshots.
void load_working_recipe();

// The writers of the save child, each for one part of the copy; true when written.
bool save_state_recipe_name();
bool save_state_phase(std::uint8_t index);      // phase index 0 to 14
bool save_state_multiprobe(std::uint8_t index); // phase index 0 to 14
bool save_state_level(std::uint8_t index);      // level index 0 to 19

// 1 when the n bytes at a and b are equal.
std::uint8_t bytes_equal(const void *a, const void *b, std::uint32_t n);
void copy_bytes(void *destination, const void *source, std::uint32_t n);

// Called first thing in every save child; tests make a child hang with it.
extern void (*save_child_start_hook)();
