// pending_parts.cpp - start values and empty bodies of what pending_parts.h lists.
#include "frame/pending_parts.h"


// --- input devices (frame/input_devices)
tsdev *ts_handle = nullptr;
int encoder_fd = -1;
int keys_fd = -1;
std::int16_t encoder_reading{};
std::int16_t encoder_delta{};
std::uint8_t touch_flags{};
std::uint8_t key_flags{};
std::uint8_t board_key_flags{};
void input_open() {}
void input_poll() {}
void touch_drain() {}
void keys_end_pass() {}
void board_key_end_pass() {}
void touch_end_pass() {}
std::uint8_t board_key_raw{};
std::uint8_t board_key_repeat_interval = 9;
std::uint8_t touch_repeat_delay{};
std::uint16_t touch_zone = 0xffff;
void board_key_detect() {}
void board_key_process() {}

// --- screen kit (screen/)
void show_message_box(std::uint16_t, int, std::uint8_t, std::uint8_t) {}
std::uint8_t accent_popup_timer{};
int paged_list_scroll(std::int16_t) { return 0; }
void select_wash_program_texts() {}
std::array<std::int16_t, 6> six_step_values{};

// --- rating plate and inverter parameters (data/)
std::uint8_t setup_state{};
std::uint8_t inverter_dl_delay{};

// --- working recipe copy, recipe databases (data/)
void ensure_state_multiprobe_table() {}
void ensure_user_multiprobe_table() {}
void read_builder_db_version() {}
void read_user_db_version() {}
void reap_save_child() {}
std::int32_t save_working_recipe() { return 0; }
std::int16_t recipe_id{};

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

// --- control, heating, auxiliaries, boiler, alarms (control/)
void control_pass() {}
void control_off_pass() {}
void compute_fan_cycle() {}
void alarm_detect() {}
std::uint64_t alarm_word{};
std::uint64_t alarm_word_logged{};
std::uint8_t alarm_severity() { return 0; }
std::array<std::uint8_t, 5> control_flags{};
std::array<std::uint8_t, 2> burner_command{};
std::array<std::uint8_t, 4> burner_fan_speed{};
std::uint8_t fan_command{};
std::uint8_t indicator_bits{};
void usage_counters_second() {}
void usage_counters_fold() {}
void usage_counters_10min() {}
void count_boiler_hours() {}
std::uint8_t buzzer_request{};
std::uint8_t buzzer_repeat_count{};
std::uint8_t maint_requests{};
std::uint8_t boiler_state{};
std::int32_t descaling_interval{};
void service_request_set(std::uint8_t bits) { maint_requests |= bits; }
void service_request_clear(std::uint8_t bits) { maint_requests &= static_cast<std::uint8_t>(~bits); }

// --- working recipe (control/ or data/ working recipe record)
std::array<PhaseSlot, 16> phase_table{};
std::uint16_t recipe_finishes{};
std::uint8_t recipe_phase_count{};
std::uint16_t auto_step_flags() { return 0; }

// --- cycles (control/cycle_*), small cycle tasks, board keys, washing
std::uint8_t preheat_hold{};
std::uint8_t current_phase{};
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
std::uint8_t screen_code{};
std::uint8_t shown_phase{};
std::uint8_t buzzer_silenced{};
std::int16_t reminder_countdown{};
std::uint32_t home_reminder_ticks{};
std::uint8_t screen_key_delay{};
std::uint8_t inputs_enabled{};
void set_time_editor_fields(std::int16_t) {}
void refresh_clock_fields() {}
std::uint8_t ui_activity{};
void start_user_interface() {}
void run_screen_machine() {}
std::uint8_t job_code{};
pid_t job_pid = -1;
std::uint8_t counters_changed{};
// --- rating plate, model code and passwords (data/nameplate)
WideText password_buffer{};
WideText level4_password{};
void load_password(std::uint8_t) {}
