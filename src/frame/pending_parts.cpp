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

// --- framebuffer, page engine and screen kit (screen/)
std::uint8_t fb_ready{};
std::array<WideText, 11> text_slots{};
std::int16_t popup_offset_x{};
std::int16_t popup_offset_y{};
void gui_init() {}
void fb_close() {}
void show_message_box(std::uint16_t, int, std::uint8_t, std::uint8_t) {}
void refresh_page() {}

// --- language tables (data/language_tables)
std::uint8_t current_language{};
std::uint8_t language_count = 1;
std::array<WideText, 660> string_table{};
void load_language_list() {}
void load_string_table() {}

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

// --- user-interface start-up (screens/ui_startup)
void start_user_interface() {}

// ===== What the screens and the screen state machine use of modules not written yet.

// --- input devices (frame/input_devices)
std::uint16_t touch_zone = 0xFFFF;
std::uint8_t touch_repeat_delay{};
std::int16_t encoder_steps{};
std::uint16_t key_code{};
std::uint8_t board_key_code{};
std::uint8_t board_key_repeat_code{};
std::uint8_t board_key_repeat_flags{};

// --- page engine (screen/page_engine)
void show_page(std::int16_t page, std::int16_t, std::uint8_t) { current_page = page; }
std::int16_t current_page = -1;
std::int16_t saved_page{};
std::int16_t subpage_origin_x{};
std::int16_t subpage_origin_y{};
PageVars page_vars{};

// --- screen kit and keyboard (screen/screen_kit, screen/keyboard)
void reset_screen_state() {}
void keyboard_mark_key(int) {}
void keyboard_select_key(int) {}
std::uint8_t keyboard_shift{};

// --- machine state store (data/machine_state)
void clear_resume_state() {}
std::int32_t service_time_left{};

// --- rating plate and passwords (data/nameplate)
void load_password(std::uint8_t) {}
WideText password_buffer{};
WideText level4_password{};
std::uint8_t setup_state{};

// --- working recipe (data/working_recipe)
RecipeBlock working_recipe{};
std::array<std::array<std::int16_t, 4>, RECIPE_PHASES> recipe_probe_setpoints{};
std::uint8_t recipe_from_builder{};
std::uint8_t level_mode{};
std::uint8_t recipe_phase_count{};
std::uint16_t shown_phase_count{};
std::uint8_t recipe_has_delta_t{};
std::uint8_t level_core_target_max{};
std::uint8_t level_core_target_min{};
std::uint16_t level_longest_time{};

// --- working-recipe copy (data/recipe_copy)
void save_working_recipe() {}

// --- recipe databases and lists (data/recipe_db, data/recipe_lists)
std::array<std::uint8_t, 6> recipe_category_flags{};
std::array<WideText, 21> help_lines{};
void clear_special_offsets() {}

// --- recipe import by USB (data/recipe_transfer)
void run_recipe_import() {}

// --- board status (control/board_status)
std::int16_t chamber_temp{};
std::int16_t core_temp{};

// --- tick service (control/tick_service)
std::uint32_t home_reminder_ticks{};

// --- control pass and alarms (control/)
std::array<std::uint8_t, 5> control_flags{};
std::uint64_t alarm_memory{};
std::uint8_t alarm_reset_request{};
void raise_db_error_alarm() {}
std::uint8_t drain_failures{};
std::uint16_t program_ticks_left{};
std::uint8_t burner_test_hold_ignition{};
std::uint8_t burner_test_low_fire{};

// --- cycle state and operations (control/cycle_*)
std::uint16_t operating_substate{};
std::uint8_t current_phase{};
std::uint8_t shown_phase{};
std::int16_t phase_minutes_left{};
std::int16_t total_minutes_left{};
std::uint8_t preheat_cycle{};
std::uint8_t preheat_hold{};
std::int16_t reminder_seconds{};
std::uint16_t pending_change_bits{};
std::int16_t vent_preopen_minutes{};
std::uint8_t service_test_cycle{};
std::uint8_t store_on_start{};
std::int16_t chamber_setpoint{};
void clear_pending_edits() {}

// --- automatic steps (control/auto_steps)
std::array<AutoStepRecord, 9> auto_steps{};
std::uint8_t auto_step_index{};

// --- tray-timer pages (screens/level_pages)
void setup_level_list(std::uint8_t) {}
void reset_level_names() {}
