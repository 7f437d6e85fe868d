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
// Text slots 1 to 10 (slot n at index n; index 0 unused by the pages).
extern std::array<WideText, 11> text_slots;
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

// --- user-interface start-up (screens/ui_startup)
void start_user_interface();

// ===== What the screens and the screen state machine use of modules not written yet.

// --- input devices (frame/input_devices)
extern std::uint16_t touch_zone;
extern std::uint8_t touch_repeat_delay;
extern std::int16_t encoder_steps;
extern std::uint16_t key_code;
extern std::uint8_t board_key_code;
extern std::uint8_t board_key_repeat_code;
extern std::uint8_t board_key_repeat_flags;

// --- page engine (screen/page_engine): the page shown and the page variables
void show_page(std::int16_t page, std::int16_t focus, std::uint8_t forget);
extern std::int16_t current_page;
extern std::int16_t saved_page;
extern std::int16_t subpage_origin_x;
extern std::int16_t subpage_origin_y;
struct PageVars {
    WideText title_text;
    std::uint8_t title_is_long;
    WideText name_text;
    WideText preheat_line_2;
    std::uint8_t status_bar_kind;
    std::uint8_t list_page_mode;
    std::int16_t list_row_index;
    // home page
    std::uint8_t home_demo_mark;
    std::uint8_t preheat_mark;
    std::uint8_t home_restricted;
    std::uint8_t config_p168;
    std::uint8_t wash_icon_state;
    std::uint8_t home_info_icon;
    std::uint8_t cooking_page_reshow;
    // cooking page
    std::uint8_t cooking_page_variant;
    std::uint8_t phase_bar_state;
    std::uint8_t recipe_run_mark;
    std::uint8_t start_hint;
    std::array<WideText, 2> cooking_lines;
    std::uint8_t icon_convection;
    std::uint8_t icon_combi;
    std::uint8_t icon_steam;
    std::uint8_t fan_toggle_enabled;
    std::uint8_t icon_fan_full;
    std::uint8_t icon_fan_reduced;
    std::uint8_t fan_value;
    std::int16_t humidity_value;
    std::uint8_t icon_humidity;
    std::uint8_t icon_humidity_off;
    std::uint8_t icon_vent;
    std::int16_t set_temperature;
    std::uint8_t set_temp_state;
    std::uint8_t temp_kind_state;
    std::uint8_t chamber_value_hidden;
    std::int16_t chamber_temp_value;
    std::uint8_t time_hours;
    std::int16_t time_minutes;
    std::uint8_t time_state;
    std::uint8_t time_mode_state;
    std::int16_t core_setpoint_value;
    std::uint8_t core_state;
    std::array<std::uint8_t, 2> multiprobe_marks;
    WideText multiprobe_caption;
    std::array<WideText, 3> option_lines;
    std::array<WideText, 5> mode_captions;
    std::uint8_t level_row_icon;
    // keyboard page
    WideText keyboard_text;
    WideText keyboard_prompt;
    std::uint8_t keyboard_text_long;
    std::uint8_t accent_popup_shown;
};
extern PageVars page_vars;

// --- screen kit and keyboard (screen/screen_kit, screen/keyboard)
void reset_screen_state();
void keyboard_mark_key(int key);
void keyboard_select_key(int key);
extern std::uint8_t keyboard_shift;

// --- machine state store (data/machine_state)
void clear_resume_state();
extern std::int32_t service_time_left;

// --- rating plate and passwords (data/nameplate)
void load_password(std::uint8_t level);
extern WideText password_buffer;
extern WideText level4_password;
extern std::uint8_t setup_state;

// --- working recipe (data/working_recipe)
inline constexpr int RECIPE_PHASES = 15;
using RecipeText = std::array<char16_t, 40>;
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
struct RecipeBlock {
    RecipeText recipe_name;
    RecipeText recipe_category_name;
    std::uint16_t recipe_finishes;
    std::array<PhaseSlot, RECIPE_PHASES> recipe_phases;
};
extern RecipeBlock working_recipe;
struct PhaseTableView {
    static constexpr std::size_t clamp(std::size_t n)
    {
        return n < 1 ? 1 : (n > RECIPE_PHASES ? RECIPE_PHASES : n);
    }
    PhaseSlot &operator[](std::size_t n) const { return working_recipe.recipe_phases[clamp(n) - 1]; }
};
inline constexpr PhaseTableView phase_table{};
extern std::array<std::array<std::int16_t, 4>, RECIPE_PHASES> recipe_probe_setpoints;
extern std::uint8_t recipe_from_builder;
extern std::uint8_t level_mode;
extern std::uint8_t recipe_phase_count;
extern std::uint16_t shown_phase_count;
extern std::uint8_t recipe_has_delta_t;
extern std::uint8_t level_core_target_max;
extern std::uint8_t level_core_target_min;
extern std::uint16_t level_longest_time;

// --- working-recipe copy (data/recipe_copy)
void save_working_recipe();

// --- recipe databases and lists (data/recipe_db, data/recipe_lists)
extern std::array<std::uint8_t, 6> recipe_category_flags;
extern std::array<WideText, 21> help_lines;
void clear_special_offsets();

// --- recipe import by USB (data/recipe_transfer)
void run_recipe_import();

// --- board status (control/board_status)
inline constexpr std::int16_t PROBE_MISSING = 0x7fff;
extern std::int16_t chamber_temp;
extern std::int16_t core_temp;

// --- tick service (control/tick_service)
extern std::uint32_t home_reminder_ticks;

// --- control pass and alarms (control/)
extern std::array<std::uint8_t, 5> control_flags;
extern std::uint64_t alarm_memory;
extern std::uint8_t alarm_reset_request;
void raise_db_error_alarm();
inline constexpr std::uint8_t MAINT_ANY = 0x40;
extern std::uint8_t drain_failures;
extern std::uint16_t program_ticks_left;
extern std::uint8_t burner_test_hold_ignition;
extern std::uint8_t burner_test_low_fire;

// --- cycle state and operations (control/cycle_*)
extern std::uint16_t operating_substate;
extern std::uint8_t current_phase;
extern std::uint8_t shown_phase;
extern std::int16_t phase_minutes_left;
extern std::int16_t total_minutes_left;
extern std::uint8_t preheat_cycle;
extern std::uint8_t preheat_hold;
extern std::int16_t reminder_seconds;
extern std::uint16_t pending_change_bits;
extern std::int16_t vent_preopen_minutes;
extern std::uint8_t service_test_cycle;
extern std::uint8_t store_on_start;
extern std::int16_t chamber_setpoint;
void clear_pending_edits();

// --- automatic steps (control/auto_steps)
struct AutoStepRecord {
    RecipeText name;
    std::uint16_t type;
    std::int16_t value;
};
extern std::array<AutoStepRecord, 9> auto_steps;
extern std::uint8_t auto_step_index;

// --- tray-timer pages (screens/level_pages)
void setup_level_list(std::uint8_t kind);
void reset_level_names();
