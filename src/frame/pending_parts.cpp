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
std::array<WideText, 10> text_slots{};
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

// --- washing programs (control/washing)
void wash_end() {}

// --- screens and the screen state machine (screens/, statemachine/)
std::uint8_t screen_code{};
std::uint8_t ui_activity{};
void start_user_interface() {}
void run_screen_machine() {}

// ===========================================================================
// Neighbours of the cycle tasks.

// --- working recipe record (data/working_recipe)
RecipeBlock working_recipe{};
std::array<std::array<std::int16_t, 4>, RECIPE_PHASES> recipe_probe_setpoints{};
std::uint8_t recipe_from_builder{};
std::uint8_t level_mode{};
std::uint8_t recipe_phase_count{};
std::uint16_t shown_phase_count{};
std::array<LevelRecord, LEVEL_RECORDS> level_records{};
std::uint8_t level_core_target_min = 255;
std::uint16_t level_longest_time{};

// --- recipe databases and writes
std::uint8_t category_group{};
std::int32_t recipe_db_error{};
std::int32_t db_row_count{};
std::array<std::uint8_t, 6> recipe_category_flags{};
int write_recipe_db(std::uint8_t) { return 0; }
std::int32_t save_working_recipe() { return 0; }

// --- parameter store
std::int16_t c_to_display(std::int16_t value, std::uint8_t, std::uint8_t) { return value; }

// --- machine state store
MachineStateRecord machine_state{};
DelayedStart delayed_start{};
void save_resume_state() {}
void clear_resume_state() {}
void clear_delayed_start() {}

// --- HACCP logs
std::array<std::uint8_t, 32> pending_haccp_events{};
std::uint8_t pending_haccp_event_count{};
void log_cooking_haccp(std::uint8_t event)
{
    if (pending_haccp_event_count < pending_haccp_events.size())
        pending_haccp_events[pending_haccp_event_count++] = event;
}
void log_cleaning_haccp(std::uint8_t) {}
void delete_alarm_log_bg() {}

// --- relay link, board status, input devices, device helpers
std::uint8_t relay_rx_count{};
std::uint8_t relay_rx_expected{};
std::int16_t chamber_temp{};
std::int16_t core_temp{};
std::array<std::int16_t, 4> multiprobe_temps{};
std::uint8_t board_key_code{};
std::uint8_t board_key_repeat_flags{};
std::uint8_t board_key_repeat_code{};
std::uint8_t backlight_ready{};

// --- tick service
std::uint8_t thirty_second_countdown{};
std::uint8_t sixty_second_countdown{};
std::uint8_t cooking_minute_countdown{};
std::uint8_t cooking_save_countdown{};
std::uint8_t minute_event_countdown{};
std::uint8_t end_repeat_countdown{};
std::uint8_t notice_repeat_countdown{};
std::uint8_t notice_repeat_count{};
std::uint8_t preheat_blink_step{};
std::uint8_t indicator_seconds{};
std::uint8_t program_indicator{};
std::int16_t core_rise{};
std::int16_t cycle_elapsed_minutes{};

// --- control pass, heating, auxiliaries, boiler, alarms
std::array<std::uint8_t, 5> control_flags{};
std::uint8_t heating_requests{};
// The unconditional rules of the severity: codes 0-19 and 41 stop all, the
// flame blocks, the washing temperature, the level, drain-level, pump and
// the missing-vestro alarms stop heating.
std::uint8_t alarm_severity()
{
    constexpr std::uint64_t stop_all = 0xfffffull | (1ull << 41);
    constexpr std::uint64_t stop_heating =
        (1ull << 20) | (1ull << 26) | (1ull << 27) | (1ull << 31) | (1ull << 34) | (1ull << 35) | (1ull << 37);
    if (alarm_word & stop_all)
        return 1;
    if (alarm_word & stop_heating)
        return 2;
    return 0;
}
void reset_cavity_burner_retries() {}
void reset_boiler_burner_retries() {}
std::array<std::uint8_t, 5> damper_queue{};
std::uint8_t damper_read_index{};
std::uint8_t damper_moving{};
void damper_queue_open() {}
void damper_queue_close() {}
std::uint8_t fan_cycle_state{};
std::uint16_t fan_cycle_ticks{};
std::array<std::int16_t, 4> fan_step_seconds{};
std::uint8_t fan_hold_flags{};
void set_fan_cycle(std::int16_t, std::int16_t) {}
std::uint16_t spray_period_ticks{};
std::uint16_t spray_period_alt_ticks{};
std::int16_t spray_on_left{};
std::int16_t spray_carry_ticks{};
std::int16_t spray_missed_ticks{};
std::uint8_t spray_burst{};
std::uint8_t spray_cooling{};
std::uint8_t lamp_timer{};
std::uint8_t end_signal_seconds{};
std::uint8_t wash_phase{};

// --- tray timers and automatic steps
std::array<AutoStepRecord, 10> auto_steps{};
std::uint8_t auto_step_index{};
std::int16_t level_tick_minute{};
std::array<std::uint8_t, 8> level_probe_snapshot{};
std::uint8_t level_timers_tick() { return 0; }
std::uint16_t normalise_level_timers() { return 0; }
void reset_level_timers() {}
int level_count() { return 10; }

// --- page engine and screen kit
std::int16_t current_page{};
std::int16_t subpage_origin_x{};
std::int16_t subpage_origin_y{};
void show_page(std::int16_t page, int, std::uint8_t) { current_page = page; }

// --- screens and the screen state machine
std::uint8_t previous_screen{};
std::int16_t previous_page{};
std::uint8_t redraw_request{};
std::uint8_t preheat_indicator{};
std::uint8_t recipe_unsaved{};
std::uint16_t shown_alarm_number{};
std::int16_t shown_temperature{};
float shown_temperature_state{};
std::array<std::uint8_t, 5> clock_now{};
std::uint16_t recipe_list_row{};
std::array<WideText, 64> list_row_texts{};
WideText name_text{};
std::uint8_t status_bar_kind{};
std::uint8_t finish_icons_drawn{};
std::uint8_t cooking_notice_flag{};
CookingPageVars cooking_page_vars{};
std::array<WideText, 2> cooking_lines{};
void show_home_page(std::uint8_t) { screen_code = SCREEN_HOME; }
void bind_phase_to_screen(std::uint8_t) {}
void show_probe_choice(std::uint8_t) { screen_code = SCREEN_PROBE_CHOICE; }
void show_levels_half(std::uint8_t, std::uint8_t) { screen_code = SCREEN_LEVELS; }
void show_phase_list(std::uint8_t plain) { screen_code = plain ? SCREEN_PHASE_LIST : SCREEN_PHASE_LIST_EDITED; }
void show_running_phases(std::uint8_t) { screen_code = SCREEN_RUNNING_PHASES; }
void show_pause_popup() { screen_code = SCREEN_PAUSE; }
void show_start_prompt() {}
void show_maintenance_reminder(std::uint8_t) { screen_code = SCREEN_REMINDER; }
