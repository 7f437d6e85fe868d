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

// --- language tables (data/language_tables)
extern std::uint8_t current_language;
extern std::uint8_t language_count;
extern std::array<WideText, 660> string_table;
void load_language_list();
void load_string_table();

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

// --- relay link, tick service, alarm log: the buzzer setting, the
// end-signal repeat count and the alarm word last logged
extern std::uint64_t alarm_word_logged;
extern std::uint8_t buzzer_setting;
extern std::uint8_t buzzer_repeat_count;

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
void start_user_interface();
void run_screen_machine();

// ---------------------------------------------------------------------------
// Further stand-ins that the control core (control/, data/working_recipe)
// reads and writes before their owners exist. Same rule: the owner moves
// the declaration into its header and deletes the entry here.

// --- relay link (control/relay_link): the output bytes and their bit names
struct RelayOutputBit {
    std::uint8_t byte;
    std::uint8_t mask;
};
extern std::array<std::uint8_t, 3> relay_outputs;
inline constexpr RelayOutputBit OUT_CHAMBER_HEAT_A{0, 0x01};
inline constexpr RelayOutputBit OUT_BOILER_HEAT_A{0, 0x02};
inline constexpr RelayOutputBit OUT_CHAMBER_HEAT_B{0, 0x04};
inline constexpr RelayOutputBit OUT_BOILER_HEAT_B{0, 0x08};
inline constexpr RelayOutputBit OUT_TIMED{0, 0x10};
inline constexpr RelayOutputBit OUT_FAN_HIGH{0, 0x20};
inline constexpr RelayOutputBit OUT_CONDENSER_VALVE{0, 0x40};
inline constexpr RelayOutputBit OUT_HUMIDIFIER{1, 0x01};
inline constexpr RelayOutputBit OUT_DRAIN_VALVE{1, 0x02};
inline constexpr RelayOutputBit OUT_DAMPER_MOTOR{1, 0x04};
inline constexpr RelayOutputBit OUT_FILL_VALVE{1, 0x08};
inline constexpr RelayOutputBit OUT_LAMP{1, 0x10};
inline constexpr RelayOutputBit OUT_WASH_PUMP{1, 0x20};
inline constexpr RelayOutputBit OUT_WASH_WATER{1, 0x40};
inline constexpr RelayOutputBit OUT_FAN_FORWARD{2, 0x01};
inline constexpr RelayOutputBit OUT_DETERGENT_PUMP{2, 0x02};
inline constexpr RelayOutputBit OUT_FAN_LOW{2, 0x04};
inline constexpr RelayOutputBit OUT_DESCALER_PUMP{2, 0x08};
inline constexpr RelayOutputBit OUT_FAN_REVERSE{2, 0x10};
inline constexpr RelayOutputBit OUT_CAVITY_BURNER_RESET{2, 0x20};
inline constexpr RelayOutputBit OUT_BOILER_BURNER_RESET{2, 0x40};

// --- board status decoding (control/board_status): probes and board values
inline constexpr std::int16_t PROBE_MISSING = 0x7fff;
extern std::int16_t components_temp;
extern std::int16_t components_temp_raw;
extern std::int16_t chamber_temp;
extern std::int16_t boiler_temp;
extern std::int16_t quench_temp;
extern std::int16_t core_temp;
extern std::array<std::uint16_t, 4> burner_fan_feedback;
extern std::uint8_t burner_status;
extern std::uint8_t level_settle_count;
extern std::uint8_t level_change_count;

// --- tick service (control/tick_service): counters the control reads or reloads
extern std::uint16_t minutes_since_start;
extern std::uint8_t thirty_second_countdown;
extern std::array<std::int16_t, 10> components_history;
extern std::uint8_t components_history_index;
extern std::uint8_t components_history_count;
extern std::uint16_t components_sample_ticks;
extern std::uint8_t program_indicator;

// --- input devices (frame/input_devices): the board's keys
extern std::uint8_t board_key_code;
extern std::uint8_t board_key_repeat_code;

// --- parameter store (data/param_store)
inline constexpr std::uint8_t DEC_TEMPERATURE = 0x08;
std::int16_t c_to_display(std::int16_t value, std::uint8_t dec_flags, std::uint8_t unit_flag);
int set_param_value(std::int32_t number, std::int32_t value);
void apply_temporary_overrides(std::uint8_t gas, std::int32_t model, std::uint8_t washing);
void undo_overrides();

// --- machine state store (data/machine_state): boiler counters
struct BoilerCountersRow0 {
    std::uint32_t ORE_BOILER_ON;
    std::uint32_t ORE_BOILER;
    std::uint32_t GIORNI_DISINCRO;
    std::uint32_t SCARICO_BOILER;
};
struct BoilerCountersRow1 {
    std::uint32_t ORE_BOILER_ON;
    std::uint32_t ORE_BOILER;
};
struct MachineStateRecord {
    BoilerCountersRow0 boiler_counters;
    BoilerCountersRow1 boiler_counters_row1;
};
extern MachineStateRecord machine_state;
extern std::uint8_t counters_load_failed;
void save_drain_count();
void save_boiler_hours_row1();
void clear_boiler_hours_row1();
std::uint8_t check_descaling_due();

// --- rating plate (data/nameplate)
extern std::uint8_t setup_state;

// --- recipe databases (data/recipe_db)
extern std::int32_t recipe_db_error;

// --- HACCP logs (data/haccp_log)
void log_cleaning_haccp(std::uint8_t event);

// --- cycle supervisor, cycle operations, small cycle tasks, board keys (control/cycle_*)
inline constexpr std::uint8_t RUN_IDLE = 0;
inline constexpr std::uint8_t RUN_COOKING = 1;
inline constexpr std::uint8_t RUN_PREHEAT = 2;
inline constexpr std::uint8_t RUN_PAUSED = 3;
inline constexpr std::uint8_t RUN_WAIT_BOILER = 4;
inline constexpr std::uint8_t RUN_END = 6;
inline constexpr std::uint8_t MODE_OUTPUT_TEST = 20;
extern std::uint16_t operating_substate;
extern std::uint8_t current_phase;
extern std::uint8_t shown_phase;
extern std::int16_t phase_minutes_left;
extern std::uint8_t preheat_hold;
extern std::uint8_t preheat_cycle;
extern std::int16_t chamber_setpoint;
extern std::uint8_t humidity_setpoint;
extern std::uint8_t core_probe_in_use;
extern std::int16_t vent_preopen_minutes;
extern std::uint8_t burner_test_active;
extern std::uint16_t vent_open_ticks;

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
extern std::uint16_t alarm_holdoff;
extern std::uint16_t detergent_prime_ticks;
void washing_program();
void rinse_program();
void drain_clean_program();
void descaling_program();
void auto_descaling_program(std::uint8_t after_washing);

// --- screens and the screen state machine: further values
inline constexpr std::uint8_t SCREEN_OUTPUT_TEST = 48;
inline constexpr std::uint8_t SCREEN_BOARD_NOTE = 89;
inline constexpr std::uint8_t SCREEN_PROCEDURE = 97;
inline constexpr std::uint8_t SCREEN_BOILER_BLOCK_PROMPT = 104;
extern std::array<std::uint8_t, 5> clock_now; // day, month, year - 2000, hour, minute
extern std::uint16_t shown_alarm_number;
extern std::uint8_t service_test_cycle;
