// pending_parts.cpp - start values and empty bodies of what pending_parts.h lists.
#include "frame/pending_parts.h"


// --- language tables (data/language_tables)
std::uint8_t current_language{};
std::uint8_t language_count = 1;
std::array<WideText, 660> string_table{};
void load_language_list() {}
void load_string_table() {}
std::array<AccentEntry, 36> accent_table{};
std::uint8_t current_charset{};

// --- parameter store (data/param_store)
std::array<std::int16_t, 311> param_values{};
int param_db_error{};
int param_row_count = 311;
void load_parameters() {}

// --- machine state store (data/machine_state)
std::uint8_t backlight_percent = 100;
void load_machine_conf() {}
void load_delayed_start() {}
void load_boiler_counters() {}
void load_counters() {}
void load_boiler_drain_and_hours() {}
void save_counters() {}
void save_machine_conf_if_changed() {}
std::int32_t boiler_counter_hours(int) { return 0; }
std::int32_t boiler_counter_hours_on(int) { return 0; }

// --- working recipe copy, recipe databases (data/)
void ensure_state_multiprobe_table() {}
void ensure_user_multiprobe_table() {}
void read_builder_db_version() {}
void read_user_db_version() {}
void reap_save_child() {}
std::int16_t recipe_id{};

// --- logs, backup, update launch, network (data/)
void log_alarm_word() {}
void query_network() {}
std::int16_t mount_flash() { return -1; }
void start_auto_update() {}
std::uint8_t backup_running{};
void supervise_flash_backup() {}

// --- relay link and board status (control/relay_link, control/board_status)
std::uint8_t relay_link_flags{};
std::uint8_t link_alive_counter{};
std::uint16_t board_inputs{};
int relay_open() { return 0; }
void relay_close() {}
void relay_send() {}
void relay_receive() {}
void relay_outputs_off() {}
void relay_set_drain_valve(bool) {}

// --- tick service (control/tick_service)
std::uint16_t clock_refresh_countdown{};
void tick_service() {}
void tick_service_start_values() {}

// --- control, heating, auxiliaries, boiler, alarms (control/)
void control_pass() {}
void control_off_pass() {}
void compute_fan_cycle() {}
void alarm_detect() {}
std::uint64_t alarm_word{};
std::uint64_t alarm_word_logged{};
std::uint8_t buzzer_command{};
std::uint8_t buzzer_request{};
std::uint8_t buzzer_setting{};
std::uint8_t buzzer_repeat_count{};
std::uint8_t maint_requests{};
std::uint16_t boiler_step_timer{};
std::uint8_t boiler_state{};
std::uint16_t drain_extra_ticks{};
std::int32_t descaling_interval{};
std::uint16_t no_water_timer{};
std::uint16_t fill_limit_timer{};

// --- cycles (control/cycle_*), small cycle tasks, board keys, washing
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
std::uint8_t ui_activity{};
std::uint8_t inputs_enabled{};
void start_user_interface() {}
void run_screen_machine() {}
std::uint8_t redraw_request{};
std::int16_t home_zone{};
std::uint16_t last_injected_button = 0xFFFF;
std::int16_t selected_item{};
std::uint8_t keyboard_shift{};
std::uint8_t keyboard_force_upper{};
std::uint8_t keyboard_force_lower{};
std::uint8_t accent_count{};
std::uint8_t clock_changed{};
std::uint8_t recipe_category_flags{};
std::uint8_t buzzer_silenced{};
std::uint8_t alarm_reset_request{};
std::uint8_t phase_list_state{};
std::uint8_t list_half{};
std::uint8_t preheat_hold{};
std::uint8_t recipe_from_builder{};
std::uint8_t level_mode{};
std::uint8_t current_category{};
std::uint8_t category_group{};
std::uint8_t recipe_db_error{};
