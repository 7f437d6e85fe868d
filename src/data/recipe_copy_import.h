// recipe_copy_import.h - the recipe import from a copy database on the USB
// stick ("utente_copy.db", written by another oven's export).
//
// main starts it (start_recipe_copy_import) and forks the import child, a
// copy of the whole program that goes on running the main loop - screen,
// input, relay link, in demo mode (P142) so that it switches no output -
// under the screens 126 to 129, where run_recipe_import adds one recipe of
// the copy to the user recipes per step and asks what to do with a name that
// is already in use. main meanwhile waits inside the starter, kicking the
// watchdog. It waits only while the child shows life: the child sends a byte
// through a pipe every IMPORT_HEARTBEAT_US of its loop, and a child silent
// for IMPORT_SILENCE_LIMIT_US, or a SIGTERM to main, ends the wait: the
// child's process group gets SIGTERM, then SIGKILL, and is collected. Before
// main goes on it reloads what the child wrote (the configuration row, the
// counters and the probe maxima), so that its next save never writes its own
// older values over the child's.
//
// The child ends the import (result file " skipped/total", temporary files
// removed, exit status 0, or 1 with RECIPE_ERROR_MARKER when a recipe could
// not be read or stored) when it reaches SCREEN_IMPORT_END or when another
// page than the import's and the alarm page takes the screen.
#pragma once

#include <array>
#include <cstdint>

// The copy's recipe being handled, those still to handle, those not imported
// because the user or the standing answer said so.
extern std::int32_t import_index;
extern std::int32_t import_remaining;
extern std::int32_t import_skipped;
// The standing answer for duplicate names.
inline constexpr std::uint8_t IMPORT_ASK = 0;          // ask for each
inline constexpr std::uint8_t IMPORT_ASK_TICKED = 1;   // the answer-for-all box is ticked
inline constexpr std::uint8_t IMPORT_ALL = 2;          // import every further duplicate
inline constexpr std::uint8_t IMPORT_SKIP_ALL = 3;     // skip every further duplicate
extern std::uint8_t import_answer;
// 100 ms ticks until the next recipe is handled: 20 after an import, 10 after an answer.
extern std::uint8_t import_step_delay;
// 1 in the import child (set at its fork), 0 in main.
extern std::uint8_t import_child;

// The wait spinner of the import's progress page (and of the job wait page):
// its glyphs "\\", "-" and "/", the glyph shown (0-2) and the ticks until
// the next (10; the tick service counts it down).
extern const std::array<const char *, 3> spinner_glyphs;
extern std::uint8_t wait_spinner_index;
extern std::uint8_t wait_spinner_countdown;

inline constexpr const char *IMPORT_RESULT_FILE = "/var/tmp/import_result.txt";
inline constexpr std::int64_t IMPORT_HEARTBEAT_US = 1000000;
inline constexpr std::int64_t IMPORT_SILENCE_LIMIT_US = 60000000;

// Starts the import and returns in main when the child has ended (screen
// 73, usb_job_count := the user recipes before); in the child it returns at
// once with screen_code SCREEN_IMPORT_START. A start that is refused (400
// user recipes, no stick, a copy missing, damaged or not matching its
// checksum list) shows its result page, or sets RDB_USER_FULL, without a child.
void start_recipe_copy_import();

// One step of the import; acts only in the import child.
void run_recipe_import();
