// pending_parts.cpp - start values and empty bodies of what pending_parts.h lists.
#include "frame/pending_parts.h"

#include "control/maintenance_requests.h"


std::array<std::int16_t, 6> six_step_values{};

// --- rating plate, model code, passwords and inverter parameters (data/nameplate)
std::uint8_t setup_state = 3;
std::uint8_t inverter_dl_delay{};
WideText password_buffer{};
WideText level4_password{};
void load_password(std::uint8_t) {}

// --- working recipe copy, recipe databases (data/)
void ensure_state_multiprobe_table() {}
void ensure_user_multiprobe_table() {}
void read_builder_db_version() {}
void read_user_db_version() {}
void reap_save_child() {}
std::int32_t save_working_recipe() { return 0; }

// --- logs, backup, update launch, network (data/)
void log_alarm_word() {}
void query_network() {}
std::int16_t mount_flash() { return -1; }
void start_auto_update() {}
std::uint8_t backup_running{};
void supervise_flash_backup() {}
int read_flash_status() { return 0; }
void start_flash_backup() {}
std::uint8_t backup_timeout{};
void log_cleaning_haccp(std::uint8_t) {}
void log_cooking_haccp(std::uint8_t) {}
std::uint32_t periodic_log_countdown{};
std::uint8_t level_probe_bits{};
std::uint8_t wait_spinner_countdown{};

// --- alarm log, small cycle tasks and usage counters
std::uint64_t alarm_word_logged{};
std::uint8_t indicator_bits{};
void usage_counters_second() {}
void usage_counters_fold() {}
void usage_counters_10min() {}
std::uint8_t buzzer_repeat_count{};

// --- automatic steps (control/auto_steps)
std::uint16_t auto_step_flags() { return auto_steps[auto_step_index < auto_steps.size() ? auto_step_index : 0].type; }

// --- cycles (control/cycle_*), small cycle tasks, board keys, washing
std::uint8_t preheat_hold{};
std::uint8_t current_phase = 1;
std::uint16_t operating_substate{};
std::int16_t core_at_phase_start{};
std::int16_t core_rise{};
std::uint8_t core_phase{};
std::int16_t elapsed_minutes{};
std::int16_t cycle_elapsed_minutes{};
std::uint8_t setpoint_cap_countdown{};
std::uint8_t setpoint_cap_active{};
std::int16_t phase_minutes_left{};
std::int16_t edit_minutes_left{};
std::int16_t edit_phase_timer{};
std::int16_t total_minutes_left{};
std::int16_t vent_preopen_minutes{};
std::int16_t sample_core_temperature(int) { return 0; }
std::array<std::uint8_t, 9> cycle_flags{};
std::uint8_t run_state{};
std::uint8_t operating_mode{};
void supervise_cycle() {}
void stop_cooking() {}
void scan_phase_table() {}
void update_setpoints() {}
void update_indicator_bits() {}
void update_buzzer_command() {}
void handle_board_keys() {}
void wash_end() {}

// --- screens and the screen state machine (screens/, statemachine/)
std::uint8_t shown_phase = 1;
std::int16_t reminder_countdown{};
std::uint32_t home_reminder_ticks{};
std::uint8_t screen_key_delay{};
void set_time_editor_fields(std::int16_t) {}
void refresh_clock_fields() {}
std::uint8_t job_code{};
pid_t job_pid = -1;
std::uint8_t counters_changed{};
void start_user_interface() {}

// ---------------------------------------------------------------------------
// Further stand-ins of the oven control's neighbours.

// --- tick service
std::uint8_t program_indicator{};


// --- recipe databases (data/recipe_db)
std::int32_t recipe_db_error{};

// --- cycle supervisor, cycle operations, small cycle tasks, board keys
std::uint8_t preheat_cycle{};
std::int16_t chamber_setpoint{};
std::uint8_t humidity_setpoint{};
std::uint8_t core_probe_in_use{};
std::uint8_t burner_test_active{};

// --- tray timers, automatic steps, output test (control/auto_steps)
std::array<AutoStepRecord, 10> auto_steps{};
std::uint8_t auto_step_index{};
void output_test() {}

// --- washing and descaling programs
std::uint8_t wash_phase{};
void washing_program() {}
void rinse_program() {}
void drain_clean_program() {}
void descaling_program() {}
void auto_descaling_program(std::uint8_t) {}

// --- screens and the screen state machine
std::array<std::uint8_t, 5> clock_now{};
std::uint16_t shown_alarm_number = 255;
std::uint8_t service_test_cycle{};

// ---------------------------------------------------------------------------
// What the screens and the screen state machine use of modules not written yet.

// --- recipe databases and lists (data/recipe_db, data/recipe_lists)
std::array<std::uint8_t, 6> recipe_category_flags{};
std::array<WideText, 21> help_lines{};
void clear_special_offsets() {}

// --- recipe import by USB (data/recipe_transfer)
void run_recipe_import() {}

// --- cycle operations (control/cycle_*)
std::uint16_t pending_change_bits{};
std::uint8_t store_on_start{};
void clear_pending_edits() {}

// --- tray-timer pages (screens/level_pages)
void setup_level_list(std::uint8_t) {}
void reset_level_names() {}

// --- clock fields (screens/clock_fields)
std::uint8_t clock_changed{};

// --- recipe databases (data/recipe_db)
std::uint8_t current_category{};
std::uint8_t category_group{};

// --- cycle supervisor (control/cycle_*)
std::uint8_t phase_list_state{};
std::uint8_t list_half{};
