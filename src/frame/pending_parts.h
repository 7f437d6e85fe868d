// pending_parts.h - what the frame calls of modules that are not written yet.
//
// Each group names the module that will own it. The entries do nothing (or
// hold their start value) so that main links and runs now; whoever writes the
// owning module moves the declaration into that module's header, with the
// type its design gives, and deletes the entry here and in pending_parts.cpp.
#pragma once

#include "frame/wide_text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// --- screen kit (screen/)
extern std::array<std::int16_t, 6> six_step_values;

// --- rating plate, model code and passwords (data/nameplate)
extern WideText password_buffer;
extern WideText level4_password;
void load_password(std::uint8_t level);

// --- rating plate and inverter parameters (data/)
extern std::uint8_t setup_state;
extern std::uint8_t inverter_dl_delay;

// --- working recipe copy, recipe databases (data/)
void ensure_state_multiprobe_table();
void ensure_user_multiprobe_table();
void read_builder_db_version();
void read_user_db_version();
void reap_save_child();
// The copy of the working recipe in the state database (recipe 1) read back
// at the start of the user interface. Until the copy exists the stand-in
// reads what the copy's load reads first: the phases and the finishing
// options; a test that sets those rows starts main with its own recipe.
void load_working_recipe();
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
// HACCP logs. Until the log exists the stand-in keeps the last cooking
// events written, so that the cycle's tests can read them.
inline constexpr std::uint8_t HACCP_COOK_SAMPLE = 0;
inline constexpr std::uint8_t HACCP_COOK_START = 1;
inline constexpr std::uint8_t HACCP_COOK_STOP = 2;
inline constexpr std::uint8_t HACCP_COOK_END = 4;
inline constexpr std::uint8_t HACCP_COOK_END_CYCLE = 5;
inline constexpr std::uint8_t HACCP_COOK_END_COOKING = 6;
inline constexpr std::uint8_t HACCP_COOK_RESTART = 7;
inline constexpr std::uint8_t HACCP_CLEAN_PAUSE = 1;
void log_cleaning_haccp(std::uint8_t event);
void log_cooking_haccp(std::uint8_t event);
extern std::array<std::uint8_t, 32> pending_haccp_events;
extern std::uint8_t pending_haccp_event_count;
extern std::uint32_t periodic_log_countdown;
extern std::uint8_t level_probe_bits;
extern std::uint8_t wait_spinner_countdown;

// --- alarm log and usage counters: the alarm word last logged, the
// end-signal repeat count
extern std::uint64_t alarm_word_logged;
void usage_counters_second();
void usage_counters_fold();
void usage_counters_10min();
extern std::uint8_t buzzer_repeat_count;

// --- automatic steps (control/auto_steps)
// The mode and flag bits of the current automatic step (auto_steps[auto_step_index]).
std::uint16_t auto_step_flags();


// --- tick service's neighbours: the minutes of the cooking cycle
extern std::int16_t cycle_elapsed_minutes;

// --- washing programs (control/washing)
void wash_end();

// --- screens and the screen state machine (screens/, statemachine/)
inline constexpr std::uint8_t SCREEN_WASH_END = 56;
extern std::uint8_t screen_code;
extern std::int16_t reminder_countdown;
extern std::uint32_t home_reminder_ticks;
extern std::uint8_t screen_key_delay;
// 0 until the screen state machine's first pass, which sets it to 1 in every pass.
extern std::uint8_t inputs_enabled;
// The time editor's hour and minute page variables.
void set_time_editor_fields(std::int16_t minutes);
void refresh_clock_fields();
inline constexpr std::uint8_t SCREEN_OUTPUT_TEST = 48;
extern std::uint8_t ui_activity;
inline constexpr std::uint8_t SCREEN_JOB_WAIT = 73;
extern std::uint8_t job_code;
extern pid_t job_pid;
// The counters-changed flag of the screen machine; flush_max_probes clears it.
extern std::uint8_t counters_changed;
// The stand-in does what the start of the user interface does for the
// cycle: the working recipe loaded, then the phase scan and the set-points once.
void start_user_interface();
void run_screen_machine();

// ---------------------------------------------------------------------------
// Further stand-ins that the oven control (control/, data/working_recipe)
// reads and writes before their owners exist. Same rule as above.

// --- tick service: the washing-program indicator
extern std::uint8_t program_indicator;


// --- recipe databases and writes (data/recipe_db, data/recipe_write)
extern std::int32_t recipe_db_error;
extern std::int32_t db_row_count;
extern std::uint8_t category_group;
extern std::array<std::uint8_t, 6> recipe_category_flags;
int write_recipe_db(std::uint8_t code);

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
inline constexpr std::uint8_t SCREEN_BOARD_NOTE = 89;
inline constexpr std::uint8_t SCREEN_PROCEDURE = 97;
inline constexpr std::uint8_t SCREEN_BOILER_BLOCK_PROMPT = 104;
extern std::array<std::uint8_t, 5> clock_now; // day, month, year - 2000, hour, minute
extern std::uint16_t shown_alarm_number;

// ===========================================================================
// Neighbours of the cycle tasks (control/cycle_*, phase_scan, setpoints,
// indicator_bits, buzzer_command, core_rise, board_keys) that are not here
// yet. Same rule as above.

// --- alarm log (data/alarm_log)
void delete_alarm_log_bg();
// --- device helpers (frame/device_helpers)
extern std::uint8_t backlight_ready;

// --- tray timers and automatic steps (control/tray_timers)
extern std::int16_t level_tick_minute;
extern std::array<std::uint8_t, 8> level_probe_snapshot;
std::uint8_t level_timers_tick();
std::uint16_t normalise_level_timers();
void reset_level_timers();
// The number of tray levels in use.
int level_count();

// --- screens and the screen state machine (screens/, statemachine/)
inline constexpr std::uint8_t SCREEN_HOME = 0;
inline constexpr std::uint8_t SCREEN_MANUAL_COOKING = 6;
inline constexpr std::uint8_t SCREEN_PHASE_LIST_EDITED = 13;
inline constexpr std::uint8_t SCREEN_RECIPE_COOKING = 14;
inline constexpr std::uint8_t SCREEN_RECIPE_CHOICE = 18;
inline constexpr std::uint8_t SCREEN_PHASE_OPTIONS = 22;
inline constexpr std::uint8_t SCREEN_PHASE_LIST_LOAD = 28;
inline constexpr std::uint8_t SCREEN_COOKING_OPTIONS = 29;
inline constexpr std::uint8_t SCREEN_CONFIRM = 33;
inline constexpr std::uint8_t SCREEN_ALARM = 35;
inline constexpr std::uint8_t SCREEN_OPTION_ROW2 = 53;
inline constexpr std::uint8_t SCREEN_SPECIAL_CYCLE_A = 58;
inline constexpr std::uint8_t SCREEN_LEVELS = 59;
inline constexpr std::uint8_t SCREEN_LEVEL_EDITOR = 60;
inline constexpr std::uint8_t SCREEN_LEVEL_COOKING = 61;
inline constexpr std::uint8_t SCREEN_PAUSE = 62;
inline constexpr std::uint8_t SCREEN_COOKING_END = 63;
inline constexpr std::uint8_t SCREEN_EMPTY_PHASE_NOTE = 65;
inline constexpr std::uint8_t SCREEN_BOILER_COUNTERS = 66;
inline constexpr std::uint8_t SCREEN_NEAR_END = 68;
inline constexpr std::uint8_t SCREEN_SPECIAL_CYCLE_B = 87;
inline constexpr std::uint8_t SCREEN_ALARM_LOG = 90;
inline constexpr std::uint8_t SCREEN_RUNNING_PHASES = 94;
inline constexpr std::uint8_t SCREEN_PROBE_NOTE = 100;
inline constexpr std::uint8_t SCREEN_REMINDER = 105;
inline constexpr std::uint8_t SCREEN_WASH_REMINDER = 106;
inline constexpr std::uint8_t SCREEN_PHASE_CHANGE = 113;
inline constexpr std::uint8_t SCREEN_PROBE_CHOICE = 117;
inline constexpr std::uint8_t SCREEN_PHASE_LIST = 118;
inline constexpr std::uint8_t SCREEN_MODE_BLOCKED_NOTE = 122;
extern std::uint8_t previous_screen;
extern std::int16_t previous_page;
extern std::uint8_t redraw_request;
extern std::int16_t home_zone;
extern std::uint16_t last_injected_button;
extern std::int16_t selected_item;
// The keyboard page: the cursor position (passed to the caption writer as the
// shift), the two forced-case flags and the entries of the open accent popup.
extern std::uint8_t keyboard_shift;
extern std::uint8_t keyboard_force_upper;
extern std::uint8_t keyboard_force_lower;
extern std::uint8_t accent_count;
// Transient screen state that reset_screen_state returns to 0.
extern std::uint8_t clock_changed;
extern std::uint8_t current_category;
extern std::uint8_t preheat_indicator;
extern std::uint8_t recipe_unsaved;
extern std::int16_t shown_temperature;
extern float shown_temperature_state;
extern std::uint16_t recipe_list_row;
extern std::array<WideText, 64> list_row_texts;
extern WideText name_text;
extern std::uint8_t status_bar_kind;
extern std::uint8_t finish_icons_drawn;
extern std::uint8_t cooking_notice_flag;
// The page variables of the cooking page (page 711) that the cycle tasks write.
struct CookingPageVars {
    std::uint8_t start_hint;
    std::array<std::uint8_t, 2> mode_icons;
    std::uint8_t delayed_start_mark;
    std::uint8_t status_message_kind;
    std::uint8_t remaining_kind;
    std::int16_t remaining_hours;
    std::int16_t remaining_minutes;
    std::int16_t remaining_core;
    std::int16_t set_temperature;
    std::uint8_t shows_core_target;
    std::uint8_t first_page_flag;
    std::uint8_t running_list_marks;
    std::uint8_t level_edit_mark;
    std::array<std::uint8_t, 4> page_flags;
    std::uint8_t option_phase;
    std::array<std::uint8_t, 2> recipe_list_states;
};
extern CookingPageVars cooking_page_vars;
extern std::array<WideText, 2> cooking_lines;
void show_home_page(std::uint8_t pressed_icon);
void bind_phase_to_screen(std::uint8_t phase);
void show_probe_choice(std::uint8_t level_cursor_row);
void show_levels_half(std::uint8_t half, std::uint8_t cursor);
void show_phase_list(std::uint8_t plain);
void show_running_phases(std::uint8_t half);
void show_pause_popup();
void show_start_prompt();
void show_maintenance_reminder(std::uint8_t kind);
