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
inline constexpr std::uint8_t BUZZER_ALARM = 4;
inline constexpr std::uint8_t BUZZER_WARNING = 8;
inline constexpr std::uint8_t BUZZER_NOTICE = 16;
inline constexpr std::uint8_t BUZZER_KEY_CLICK = 0x20;
inline constexpr std::uint8_t BUZZER_MESSAGE = 64;
inline constexpr std::uint8_t BUZZER_SILENCE = 0x7f;
extern std::uint8_t maint_requests;
inline constexpr std::uint8_t MAINT_DRAIN = 0x01;
inline constexpr std::uint8_t MAINT_DESCALE_HOURS = 0x02;
inline constexpr std::uint8_t MAINT_DESCALE_DATE = 0x04;
inline constexpr std::uint8_t MAINT_DESCALE_HOURS_SOON = 0x10;
inline constexpr std::uint8_t MAINT_DESCALE_DATE_SOON = 0x20;
inline constexpr std::uint8_t MAINT_ANY = 0x40;
extern std::uint16_t boiler_step_timer;
extern std::uint8_t boiler_state;
extern std::uint16_t drain_extra_ticks;
extern std::int32_t descaling_interval;
extern std::uint16_t no_water_timer;
extern std::uint16_t fill_limit_timer;

// --- washing programs (control/washing)
void wash_end();

// --- screens and the screen state machine (screens/, statemachine/)
inline constexpr std::uint8_t SCREEN_WASH_END = 56;
extern std::uint8_t screen_code;
extern std::uint8_t ui_activity;
void start_user_interface();
void run_screen_machine();

// ===========================================================================
// Neighbours of the cycle tasks (control/cycle_*, phase_scan, setpoints,
// indicator_bits, buzzer_command, core_rise, board_keys): what they read,
// write or call of modules that are not here yet. Same rule as above: the
// owner moves the entry into its header and deletes it here.

// --- working recipe record (data/working_recipe)
inline constexpr int RECIPE_PHASES = 15;
inline constexpr int LEVEL_RECORDS = 20;
using RecipeText = std::array<char16_t, 40>;
inline constexpr std::uint16_t MODE_CONVECTION = 0x0001;
inline constexpr std::uint16_t MODE_COMBI = 0x0002;
inline constexpr std::uint16_t MODE_STEAM = 0x0004;
inline constexpr std::uint16_t MODE_MASK = 0x0007;
inline constexpr std::uint16_t MODE_DELTA_T = 0x0020;
inline constexpr std::uint16_t MODE_VENT_OPEN = 0x0040;
inline constexpr std::uint16_t MODE_FAN_PULSE = 0x0080;
inline constexpr std::uint16_t MODE_MULTI_PROBE = 0x0400;
inline constexpr std::uint16_t FINISH_VENT_KEY_OFF = 0x8000;
inline constexpr std::int16_t PHASE_NO_TIME_LIMIT = -1;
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
#pragma pack(push, 1)
struct RecipeBlock {
    RecipeText recipe_name;
    RecipeText recipe_category_name;
    std::uint16_t recipe_finishes;
    std::array<PhaseSlot, RECIPE_PHASES> recipe_phases;
};
#pragma pack(pop)
extern RecipeBlock working_recipe;
// Phase n (1 to 15) of the working recipe; other numbers are clamped into 1 to 15.
struct PhaseTableView {
    static constexpr std::size_t clamp(std::size_t n) { return n < 1 ? 1 : (n > RECIPE_PHASES ? RECIPE_PHASES : n); }
    PhaseSlot &operator[](std::size_t n) const { return working_recipe.recipe_phases[clamp(n) - 1]; }
};
inline constexpr PhaseTableView phase_table{};
extern std::array<std::array<std::int16_t, 4>, RECIPE_PHASES> recipe_probe_setpoints;
extern std::int16_t recipe_id;
extern std::uint8_t recipe_from_builder;
extern std::uint8_t level_mode;
extern std::uint8_t recipe_phase_count;
extern std::uint16_t shown_phase_count;
#pragma pack(push, 1)
struct LevelRecord {
    RecipeText name;
    std::uint16_t flags;
    std::int16_t target;
    std::int16_t remaining;
};
#pragma pack(pop)
extern std::array<LevelRecord, LEVEL_RECORDS> level_records;
extern std::uint8_t level_core_target_min;
extern std::uint16_t level_longest_time;

// --- recipe databases and writes (data/recipe_db, data/recipe_write)
extern std::uint8_t category_group;
extern std::int32_t recipe_db_error;
extern std::int32_t db_row_count;
extern std::array<std::uint8_t, 6> recipe_category_flags;
int write_recipe_db(std::uint8_t code);
// --- working-recipe copy (data/working_recipe_copy)
std::int32_t save_working_recipe();

// --- parameter store (data/param_store)
inline constexpr std::uint8_t DEC_TEMPERATURE = 0x08;
std::int16_t c_to_display(std::int16_t value, std::uint8_t dec_flags, std::uint8_t unit_flag);

// --- machine state store (data/machine_state): the resume row, the
// programmed start and the boiler hours
#pragma pack(push, 1)
struct ConfRow {
    std::uint16_t NUM_F;
    std::uint16_t STATI;
    std::uint32_t STATO;
    std::uint32_t COPIA_STRUCT;
    std::uint16_t MORVEL;
    std::uint16_t NUM_P;
    std::uint16_t SOTTOSTATO;
    std::int16_t TIMER;
    std::uint16_t LINGUA;
};
#pragma pack(pop)
struct MachineStateRecord {
    ConfRow resume_row;
    std::array<std::uint32_t, 12> service_counters;
};
extern MachineStateRecord machine_state;
struct DelayedStart {
    std::uint8_t day, month, year, minute, hour, spare;
};
extern DelayedStart delayed_start;
void save_resume_state();
void clear_resume_state();
void clear_delayed_start();

// --- HACCP logs (data/haccp_log). Until the log exists the stand-in keeps
// the last events written, so that the cycle's tests can read them.
inline constexpr std::uint8_t HACCP_COOK_SAMPLE = 0;
inline constexpr std::uint8_t HACCP_COOK_START = 1;
inline constexpr std::uint8_t HACCP_COOK_STOP = 2;
inline constexpr std::uint8_t HACCP_COOK_END = 4;
inline constexpr std::uint8_t HACCP_COOK_END_CYCLE = 5;
inline constexpr std::uint8_t HACCP_COOK_END_COOKING = 6;
inline constexpr std::uint8_t HACCP_COOK_RESTART = 7;
inline constexpr std::uint8_t HACCP_CLEAN_PAUSE = 1;
void log_cooking_haccp(std::uint8_t event);
void log_cleaning_haccp(std::uint8_t event);
extern std::array<std::uint8_t, 32> pending_haccp_events;
extern std::uint8_t pending_haccp_event_count;
// --- alarm log (data/alarm_log)
void delete_alarm_log_bg();

// --- relay link (control/relay_link)
extern std::uint8_t relay_rx_count;
extern std::uint8_t relay_rx_expected;
// --- board status decoding (control/board_status)
inline constexpr std::int16_t PROBE_MISSING = 0x7fff;
extern std::int16_t chamber_temp;
extern std::int16_t core_temp;
extern std::array<std::int16_t, 4> multiprobe_temps;
// --- input devices (frame/input_devices): the board's key events
extern std::uint8_t board_key_code;
extern std::uint8_t board_key_repeat_flags;
extern std::uint8_t board_key_repeat_code;
// --- device helpers (frame/device_helpers)
extern std::uint8_t backlight_ready;

// --- tick service (control/tick_service)
extern std::uint8_t thirty_second_countdown;
extern std::uint8_t sixty_second_countdown;
extern std::uint8_t cooking_minute_countdown;
extern std::uint8_t cooking_save_countdown;
extern std::uint8_t minute_event_countdown;
extern std::uint8_t end_repeat_countdown;
extern std::uint8_t notice_repeat_countdown;
extern std::uint8_t notice_repeat_count;
extern std::uint8_t preheat_blink_step;
extern std::uint8_t indicator_seconds;
extern std::uint8_t program_indicator;
extern std::int16_t core_rise;
extern std::int16_t cycle_elapsed_minutes;

// --- control pass, heating, auxiliaries, boiler, alarms (control/)
extern std::array<std::uint8_t, 5> control_flags;
extern std::uint8_t heating_requests;
std::uint8_t alarm_severity();
void reset_cavity_burner_retries();
void reset_boiler_burner_retries();
inline constexpr int ALARM_NO_CONNECTION = 0;
inline constexpr int ALARM_CAVITY_FLAME_BLOCK = 26;
inline constexpr int ALARM_BOILER_FLAME_BLOCK = 27;
inline constexpr int ALARM_OPEN_DOOR_COOLING = 32;
inline constexpr int ALARM_DOOR_NOT_OPEN = 42;
inline constexpr std::uint8_t DAMPER_CMD_OPEN = 2;
extern std::array<std::uint8_t, 5> damper_queue;
extern std::uint8_t damper_read_index;
extern std::uint8_t damper_moving;
void damper_queue_open();
void damper_queue_close();
extern std::uint8_t fan_cycle_state;
extern std::uint16_t fan_cycle_ticks;
extern std::array<std::int16_t, 4> fan_step_seconds;
extern std::uint8_t fan_hold_flags;
void set_fan_cycle(std::int16_t run_seconds, std::int16_t pause_seconds);
extern std::uint16_t spray_period_ticks;
extern std::uint16_t spray_period_alt_ticks;
extern std::int16_t spray_on_left;
extern std::int16_t spray_carry_ticks;
extern std::int16_t spray_missed_ticks;
extern std::uint8_t spray_burst;
extern std::uint8_t spray_cooling;
extern std::uint8_t lamp_timer;
extern std::uint8_t end_signal_seconds;
extern std::uint8_t wash_phase;

// --- tray timers and automatic steps (control/tray_timers, control/auto_steps)
struct AutoStepRecord {
    std::array<char16_t, 40> name;
    std::uint16_t type;
    std::int16_t value;
};
extern std::array<AutoStepRecord, 10> auto_steps;
extern std::uint8_t auto_step_index;
extern std::int16_t level_tick_minute;
extern std::array<std::uint8_t, 8> level_probe_snapshot;
std::uint8_t level_timers_tick();
std::uint16_t normalise_level_timers();
void reset_level_timers();
// The number of tray levels in use.
int level_count();

// --- page engine and screen kit (screen/)
extern std::int16_t current_page;
extern std::int16_t subpage_origin_x;
extern std::int16_t subpage_origin_y;
void show_page(std::int16_t page, int focus, std::uint8_t present);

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
extern std::uint8_t preheat_indicator;
extern std::uint8_t recipe_unsaved;
extern std::uint16_t shown_alarm_number;
extern std::int16_t shown_temperature;
extern float shown_temperature_state;
extern std::array<std::uint8_t, 5> clock_now; // day, month, year - 2000, hour, minute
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
