// pending_parts.h - what the frame calls of modules that are not written yet.
//
// Each group names the module that will own it. The entries do nothing (or
// hold their start value) so that main links and runs now; whoever writes the
// owning module moves the declaration into that module's header, with the
// type its design gives, and deletes the entry here and in pending_parts.cpp.
#pragma once

#include "frame/wide_text.h"
// The data stores that used to have stand-ins here; the modules written
// against the stand-ins still find them through this header.
#include "data/flash_backup.h"
#include "data/language_tables.h"
#include "data/machine_state.h"
#include "data/nameplate.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/recipe_lists.h"
#include "data/recipe_write.h"
#include "data/recipe_copy_import.h"
#include "data/network_query.h"
#include "data/service_records.h"
#include "data/update_launch.h"
#include "data/working_recipe.h"
#include "data/working_recipe_copy.h"
#include "data/alarm_log.h"
#include "data/haccp_log.h"
#include "data/haccp_rotation.h"
#include "control/alarm_detect.h"
#include "control/boiler.h"
#include "control/maintenance_requests.h"
#include "control/cycle_state.h"
#include "control/cycle_operations.h"
#include "control/setpoints.h"
#include "control/pending_edits.h"
#include "control/phase_scan.h"
#include "frame/input_devices.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/screen_kit.h"
#include "screen/keyboard.h"
// The screen codes and the screen state machine's own state, which the
// stand-ins below and their users name.
#include "statemachine/screen_codes.h"
#include "screens/cooking_page.h"
#include "screens/clock_fields.h"
#include "screens/home_page.h"
#include "screens/phase_popups.h"
#include "screens/recipe_lists.h"
#include "screens/phase_lists.h"
#include "screens/alarm_texts.h"
#include "screens/maintenance_banners.h"
#include "screens/popups.h"
#include "screens/service_pages.h"
#include "screens/settings_pages.h"
#include "statemachine/password_entry.h"
#include "statemachine/screen_machine.h"
#include "statemachine/value_editors.h"
#include "control/descaling.h"
#include "control/output_test.h"
#include "control/tray_timers.h"
#include "control/usage_counters.h"
#include "control/washing.h"
#include "screens/level_pages.h"
#include "screens/special_cycles.h"
#include "screens/washing_pages.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <sys/types.h>


// --- alarm log: the alarm word last logged; the end-signal repeat count
extern std::uint64_t alarm_word_logged;
extern std::uint8_t buzzer_repeat_count;


// --- tick service's neighbours: the minutes of the cooking cycle
extern std::int16_t cycle_elapsed_minutes;

// --- screens and the screen state machine (screens/, statemachine/)
extern std::uint8_t job_code;
extern pid_t job_pid;
// The counters-changed flag of the screen machine; flush_max_probes clears it.
extern std::uint8_t counters_changed;

// ---------------------------------------------------------------------------
// Further stand-ins that the oven control (control/, data/working_recipe)
// reads and writes before their owners exist. Same rule as above.




// ---------------------------------------------------------------------------
// What the screens and the screen state machine use of modules not written yet.

// --- cycle operations (control/cycle_*): the pending edits and the new recipe



// --- cycle supervisor (control/cycle_*): list pages

// ===========================================================================
// Neighbours of the cycle tasks (control/cycle_*, phase_scan, setpoints,
// indicator_bits, buzzer_command, core_rise, board_keys) that are not here
// yet. Same rule as above.


// --- the recipe menu
extern std::uint8_t recipe_unsaved;



// --- pages of the cycle's popups and lists (screens/)
extern std::uint8_t finish_icons_drawn;


// ===========================================================================
// Page builders and page state that the popups, the common tail, the yes/no
// dialog and the alarm page reach before their owners exist. Until a page is
// written its builder shows the home page, the one page that is always true.



