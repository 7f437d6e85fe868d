// pending_parts.h - what the frame calls of modules that are not written yet.
//
// Each group names the module that will own it. The entries do nothing (or
// hold their start value) so that main links and runs now; whoever writes the
// owning module moves the declaration into that module's header, with the
// type its design gives, and deletes the entry here and in pending_parts.cpp.
#pragma once

#include "frame/wide_text.h"

#include <array>
#include <cstdint>

// --- language tables (data/language_tables)
extern std::uint8_t current_language;
extern std::uint8_t language_count;
extern std::array<WideText, 660> string_table;
void load_language_list();
void load_string_table();
// The accented variants the keyboard offers for each character key (0-35).
struct AccentEntry {
    std::uint16_t count; // non-zero variants
    std::array<char16_t, 6> variants;
};
extern std::array<AccentEntry, 36> accent_table;
extern std::uint8_t current_charset; // 0: the language has no accents

// --- parameter store (data/param_store)
extern std::array<std::int16_t, 311> param_values;
extern int param_db_error;
extern int param_row_count;
void load_parameters();

// --- machine state store (data/machine_state)
extern std::uint8_t backlight_percent;
void load_machine_conf();
void load_delayed_start();
void load_boiler_counters();
void load_counters();
void load_boiler_drain_and_hours();
void save_counters();
void save_machine_conf_if_changed();
// Boiler counters of machine_state (ten-minute units): ORE_BOILER and ORE_BOILER_ON of a row.
std::int32_t boiler_counter_hours(int row);
std::int32_t boiler_counter_hours_on(int row);

// --- working recipe copy, recipe databases (data/)
void ensure_state_multiprobe_table();
void ensure_user_multiprobe_table();
void read_builder_db_version();
void read_user_db_version();
void reap_save_child();
extern std::int16_t recipe_id;

// --- logs, backup, update launch, network (data/)
void log_alarm_word();
void query_network();
std::int16_t mount_flash();
void start_auto_update();
extern std::uint8_t backup_running;
void supervise_flash_backup();

// --- relay link and board status (control/relay_link, control/board_status)
extern std::uint8_t relay_link_flags;
extern std::uint8_t link_alive_counter;
extern std::uint16_t board_inputs;
int relay_open();
void relay_close();
void relay_send();
void relay_receive();
void relay_outputs_off();
void relay_set_drain_valve(bool open);

// --- tick service (control/tick_service)
extern std::uint16_t clock_refresh_countdown;
void tick_service();
void tick_service_start_values();

// --- control, heating, auxiliaries, boiler, alarms (control/)
void control_pass();
void control_off_pass();
void compute_fan_cycle();
void alarm_detect();
extern std::uint64_t alarm_word;
extern std::uint64_t alarm_word_logged;
extern std::uint8_t buzzer_command;
extern std::uint8_t buzzer_request;
extern std::uint8_t buzzer_setting;
extern std::uint8_t buzzer_repeat_count;
inline constexpr std::uint8_t BUZZER_END = 1;
inline constexpr std::uint8_t BUZZER_PHASE = 2;
inline constexpr std::uint8_t BUZZER_KEY_CLICK = 0x20;
inline constexpr std::uint8_t BUZZER_MESSAGE = 64;
inline constexpr std::uint8_t BUZZER_SILENCE = 0x7f;
extern std::uint8_t maint_requests;
inline constexpr std::uint8_t MAINT_DESCALE_HOURS = 0x02;
inline constexpr std::uint8_t MAINT_DESCALE_HOURS_SOON = 0x10;
extern std::uint16_t boiler_step_timer;
extern std::uint8_t boiler_state;
extern std::uint16_t drain_extra_ticks;
extern std::int32_t descaling_interval;
extern std::uint16_t no_water_timer;
extern std::uint16_t fill_limit_timer;

// --- cycles (control/cycle_*), small cycle tasks, board keys, washing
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
inline constexpr std::uint8_t SCREEN_WASH_END = 56;
extern std::uint8_t screen_code;
extern std::uint8_t ui_activity;
// 0 until the screen state machine's first pass, which sets it to 1 in every pass.
extern std::uint8_t inputs_enabled;
void start_user_interface();
void run_screen_machine();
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
extern std::uint8_t recipe_category_flags;
extern std::uint8_t buzzer_silenced;
extern std::uint8_t alarm_reset_request;
extern std::uint8_t phase_list_state;
extern std::uint8_t list_half;
extern std::uint8_t preheat_hold;
extern std::uint8_t recipe_from_builder;
extern std::uint8_t level_mode;
extern std::uint8_t current_category;
extern std::uint8_t category_group;
extern std::uint8_t recipe_db_error;
