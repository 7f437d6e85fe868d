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

// --- framebuffer, page engine and screen kit (screen/)
extern std::uint8_t fb_ready;
extern std::array<WideText, 10> text_slots;
extern std::int16_t popup_offset_x;
extern std::int16_t popup_offset_y;
void gui_init();
void fb_close();
void show_message_box(std::uint16_t page, int focus, std::uint8_t bar_type, std::uint8_t value);
void refresh_page();
void select_wash_program_texts();
extern std::array<std::int16_t, 6> six_step_values;

// --- rating plate, model code and passwords (data/nameplate)
extern WideText password_buffer;
extern WideText level4_password;
void load_password(std::uint8_t level);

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
inline constexpr std::uint8_t MAINT_DRAIN = 0x01;
inline constexpr std::uint8_t MAINT_DESCALE_HOURS = 0x02;
inline constexpr std::uint8_t MAINT_DESCALE_DATE = 0x04;
inline constexpr std::uint8_t MAINT_DESCALE_HOURS_SOON = 0x10;
inline constexpr std::uint8_t MAINT_DESCALE_DATE_SOON = 0x20;
// The stand-ins only set and clear the request bits.
void service_request_set(std::uint8_t bits);
void service_request_clear(std::uint8_t bits);
inline constexpr std::uint8_t BOILER_DAILY_CHECK = 10;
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
inline constexpr std::uint8_t SCREEN_JOB_WAIT = 73;
extern std::uint8_t job_code;
extern pid_t job_pid;
extern std::uint8_t buzzer_silenced;
// The counters-changed flag of the screen machine; flush_max_probes clears it.
extern std::uint8_t counters_changed;
void start_user_interface();
void run_screen_machine();
