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
#include <sys/types.h>

struct tsdev;

// --- input devices (frame/input_devices)
extern tsdev *ts_handle;
extern int encoder_fd;
extern int keys_fd;
extern std::int16_t encoder_reading;
extern std::int16_t encoder_delta;
extern std::uint8_t touch_flags;
extern std::uint8_t key_flags;
extern std::uint8_t board_key_flags;
void input_open();
void input_poll();
void touch_drain();
void keys_end_pass();
void board_key_end_pass();
void touch_end_pass();
extern std::uint8_t board_key_raw;
extern std::uint8_t board_key_repeat_interval;
extern std::uint8_t touch_repeat_delay;
extern std::uint16_t touch_zone;
void board_key_detect();
void board_key_process();

// --- screen kit (screen/)
void show_message_box(std::uint16_t page, int focus, std::uint8_t bar_type, std::uint8_t value);
extern std::uint8_t accent_popup_timer;
int paged_list_scroll(std::int16_t delta);
void select_wash_program_texts();
extern std::array<std::int16_t, 6> six_step_values;

// --- rating plate and inverter parameters (data/)
extern std::uint8_t setup_state;
extern std::uint8_t inverter_dl_delay;

// --- working recipe copy, recipe databases (data/)
void ensure_state_multiprobe_table();
void ensure_user_multiprobe_table();
void read_builder_db_version();
void read_user_db_version();
void reap_save_child();
std::int32_t save_working_recipe();
extern std::int16_t recipe_id;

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

// --- control, heating, auxiliaries, boiler, alarms (control/)
void control_pass();
void control_off_pass();
void compute_fan_cycle();
void alarm_detect();
extern std::uint64_t alarm_word;
extern std::uint64_t alarm_word_logged;
inline constexpr int ALARM_NO_CONNECTION = 0;
std::uint8_t alarm_severity();
extern std::array<std::uint8_t, 5> control_flags;
extern std::array<std::uint8_t, 2> burner_command;
extern std::array<std::uint8_t, 4> burner_fan_speed;
extern std::uint8_t fan_command;
extern std::uint8_t indicator_bits;
void usage_counters_second();
void usage_counters_fold();
void usage_counters_10min();
void count_boiler_hours();
extern std::uint8_t buzzer_request;
extern std::uint8_t buzzer_repeat_count;
inline constexpr std::uint8_t BUZZER_END = 1;
inline constexpr std::uint8_t BUZZER_PHASE = 2;
inline constexpr std::uint8_t BUZZER_KEY_CLICK = 0x20;
inline constexpr std::uint8_t BUZZER_MESSAGE = 64;
inline constexpr std::uint8_t BUZZER_SILENCE = 0x7f;
extern std::uint8_t maint_requests;
inline constexpr std::uint8_t MAINT_DESCALE_HOURS = 0x02;
inline constexpr std::uint8_t MAINT_DESCALE_HOURS_SOON = 0x10;
extern std::uint8_t boiler_state;
extern std::int32_t descaling_interval;
inline constexpr std::uint8_t MAINT_DRAIN = 0x01;
inline constexpr std::uint8_t MAINT_DESCALE_DATE = 0x04;
inline constexpr std::uint8_t MAINT_DESCALE_DATE_SOON = 0x20;
// The stand-ins only set and clear the request bits.
void service_request_set(std::uint8_t bits);
void service_request_clear(std::uint8_t bits);
inline constexpr std::uint8_t BOILER_DAILY_CHECK = 10;

// --- working recipe (control/ or data/ working recipe record)
struct PhaseSlot {
    std::uint16_t MODO_COT;
    std::int16_t SET_UMIDITA;
    std::int16_t SET_CAMERA;
    std::int16_t SET_SPILLONE;
    std::int16_t SET_TIMER;
    std::int16_t SET_VENTOLE;
    std::int16_t PREAP_SFIATO;
    std::int16_t SPORCO;
};
extern std::array<PhaseSlot, 16> phase_table;
extern std::uint16_t recipe_finishes;
extern std::uint8_t recipe_phase_count;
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
inline constexpr std::uint8_t SCREEN_WASH_END = 56;
extern std::uint8_t screen_code;
extern std::uint8_t shown_phase;
extern std::uint8_t buzzer_silenced;
extern std::int16_t reminder_countdown;
extern std::uint32_t home_reminder_ticks;
extern std::uint8_t screen_key_delay;
extern std::uint8_t inputs_enabled;
// The time editor's hour and minute page variables.
void set_time_editor_fields(std::int16_t minutes);
void refresh_clock_fields();
inline constexpr std::uint8_t SCREEN_MANUAL_COOKING = 6;
inline constexpr std::uint8_t SCREEN_RECIPE_COOKING = 14;
inline constexpr std::uint8_t SCREEN_LEVELS = 59;
inline constexpr std::uint8_t SCREEN_LEVEL_COOKING = 61;
inline constexpr std::uint8_t SCREEN_OUTPUT_TEST = 48;
extern std::uint8_t ui_activity;
void start_user_interface();
void run_screen_machine();
inline constexpr std::uint8_t SCREEN_JOB_WAIT = 73;
extern std::uint8_t job_code;
extern pid_t job_pid;
// The counters-changed flag of the screen machine; flush_max_probes clears it.
extern std::uint8_t counters_changed;
// --- rating plate, model code and passwords (data/nameplate)
extern WideText password_buffer;
extern WideText level4_password;
void load_password(std::uint8_t level);
