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
#include "data/language_tables.h"
#include "data/machine_state.h"
#include "data/param_store.h"
#include "data/working_recipe.h"
#include "control/alarm_detect.h"
#include "control/boiler.h"
#include "control/maintenance_requests.h"
#include "frame/input_devices.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/screen_kit.h"
#include "screen/keyboard.h"
// The screen codes and the screen state machine's own state, which the
// stand-ins below and their users name.
#include "statemachine/screen_codes.h"
#include "statemachine/password_entry.h"
#include "statemachine/screen_machine.h"

#include <array>
#include <cstdint>
#include <sys/types.h>

extern std::array<std::int16_t, 6> six_step_values;

// --- rating plate, model code, passwords and inverter parameters (data/nameplate)
extern std::uint8_t setup_state;
extern std::uint8_t inverter_dl_delay;
extern WideText password_buffer;
extern WideText level4_password;
void load_password(std::uint8_t level);

// --- working recipe copy, recipe databases (data/)
void ensure_state_multiprobe_table();
void ensure_user_multiprobe_table();
void read_builder_db_version();
void read_user_db_version();
void reap_save_child();
std::int32_t save_working_recipe();

// --- logs, backup, update launch, network (data/)
void log_alarm_word();
void query_network();
std::int16_t mount_flash();
void start_auto_update();
extern std::uint8_t backup_running;
void supervise_flash_backup();
int read_flash_status();
void start_flash_backup();
extern std::uint8_t backup_timeout;
inline constexpr std::uint8_t HACCP_COOK_SAMPLE = 0;
void log_cleaning_haccp(std::uint8_t event);
void log_cooking_haccp(std::uint8_t event);
extern std::uint32_t periodic_log_countdown;
extern std::uint8_t level_probe_bits;
extern std::uint8_t wait_spinner_countdown;

// --- alarm log, small cycle tasks and usage counters: the alarm word last
// logged, the board's indicator field, the end-signal repeat count
extern std::uint64_t alarm_word_logged;
extern std::uint8_t indicator_bits;
void usage_counters_second();
void usage_counters_fold();
void usage_counters_10min();
extern std::uint8_t buzzer_repeat_count;

// --- automatic steps (control/auto_steps)
// The mode and flag bits of the current automatic step (auto_steps[auto_step_index]).
std::uint16_t auto_step_flags();

// --- cycles (control/cycle_*), small cycle tasks, board keys, washing
extern std::uint8_t preheat_hold;
extern std::uint8_t current_phase;
extern std::uint16_t operating_substate;
extern std::int16_t core_at_phase_start;
extern std::int16_t core_rise;
extern std::uint8_t core_phase;
extern std::int16_t elapsed_minutes;
extern std::int16_t cycle_elapsed_minutes;
extern std::uint8_t setpoint_cap_countdown;
extern std::uint8_t setpoint_cap_active;
extern std::int16_t phase_minutes_left;
extern std::int16_t edit_minutes_left;
extern std::int16_t edit_phase_timer;
extern std::int16_t total_minutes_left;
extern std::int16_t vent_preopen_minutes;
std::int16_t sample_core_temperature(int seconds);
extern std::array<std::uint8_t, 9> cycle_flags;
extern std::uint8_t run_state;
extern std::uint8_t operating_mode;
void supervise_cycle();
void stop_cooking();
void scan_phase_table();
void update_setpoints();
void update_indicator_bits();
void update_buzzer_command();
void handle_board_keys();
void wash_end();

// --- screens and the screen state machine (screens/, statemachine/)
extern std::uint8_t shown_phase;
extern std::int16_t reminder_countdown;
extern std::uint32_t home_reminder_ticks;
extern std::uint8_t screen_key_delay;
// The time editor's hour and minute page variables.
void set_time_editor_fields(std::int16_t minutes);
void refresh_clock_fields();
extern std::uint8_t job_code;
extern pid_t job_pid;
// The counters-changed flag of the screen machine; flush_max_probes clears it.
extern std::uint8_t counters_changed;
// The user-interface start-up (screens/ui_startup).
void start_user_interface();

// ---------------------------------------------------------------------------
// Further stand-ins that the oven control (control/, data/working_recipe)
// reads and writes before their owners exist. Same rule as above.

// --- tick service: the washing-program indicator
extern std::uint8_t program_indicator;


// --- recipe databases (data/recipe_db)
extern std::int32_t recipe_db_error;

// --- cycle supervisor, cycle operations, small cycle tasks, board keys (control/cycle_*)
inline constexpr std::uint8_t RUN_IDLE = 0;
inline constexpr std::uint8_t RUN_COOKING = 1;
inline constexpr std::uint8_t RUN_PREHEAT = 2;
inline constexpr std::uint8_t RUN_PAUSED = 3;
inline constexpr std::uint8_t RUN_WAIT_BOILER = 4;
inline constexpr std::uint8_t RUN_END = 6;
inline constexpr std::uint8_t MODE_OUTPUT_TEST = 20;
extern std::uint8_t preheat_cycle;
extern std::int16_t chamber_setpoint;
extern std::uint8_t humidity_setpoint;
extern std::uint8_t core_probe_in_use;
extern std::uint8_t burner_test_active;

// --- tray timers, automatic steps, output test (control/auto_steps)
struct AutoStepRecord {
    std::array<char16_t, 40> name;
    std::uint16_t type;
    std::int16_t value;
};
extern std::array<AutoStepRecord, 10> auto_steps;
extern std::uint8_t auto_step_index;
void output_test();

// --- washing and descaling programs (control/washing, control/descaling)
extern std::uint8_t wash_phase;
void washing_program();
void rinse_program();
void drain_clean_program();
void descaling_program();
void auto_descaling_program(std::uint8_t after_washing);

// --- screens and the screen state machine: further values
extern std::array<std::uint8_t, 5> clock_now; // day, month, year - 2000, hour, minute
extern std::uint16_t shown_alarm_number;
extern std::uint8_t service_test_cycle;

// ---------------------------------------------------------------------------
// What the screens and the screen state machine use of modules not written yet.

// --- recipe databases and lists (data/recipe_db, data/recipe_lists)
extern std::array<std::uint8_t, 6> recipe_category_flags;
extern std::array<WideText, 21> help_lines;
void clear_special_offsets();

// --- recipe import by USB (data/recipe_transfer)
void run_recipe_import();

// --- cycle operations (control/cycle_*): the pending edits and the new recipe
extern std::uint16_t pending_change_bits;
extern std::uint8_t store_on_start;
void clear_pending_edits();

// --- tray-timer pages (screens/level_pages)
void setup_level_list(std::uint8_t kind);
void reset_level_names();

// --- clock fields (screens/clock_fields)
extern std::uint8_t clock_changed;

// --- recipe databases (data/recipe_db): the category chosen
extern std::uint8_t current_category;
extern std::uint8_t category_group;

// --- cycle supervisor (control/cycle_*): list pages
extern std::uint8_t phase_list_state;
extern std::uint8_t list_half;
