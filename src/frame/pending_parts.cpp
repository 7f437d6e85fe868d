// pending_parts.cpp - start values and empty bodies of what pending_parts.h lists.
#include "frame/pending_parts.h"

#include "control/damper.h"
#include "control/maintenance_requests.h"
#include "control/phase_scan.h"
#include "control/setpoints.h"
#include "data/db_support.h"
#include "data/machine_state.h"
#include "data/working_recipe.h"
#include "statemachine/home_handlers.h"


std::array<std::int16_t, 6> six_step_values{};

// --- rating plate, model code, passwords and inverter parameters (data/nameplate)
std::uint8_t setup_state = 3;
std::uint8_t inverter_dl_delay{};
WideText password_buffer{};
WideText level4_password{};
void load_password(std::uint8_t) {}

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
std::array<std::uint8_t, 32> pending_haccp_events{};
std::uint8_t pending_haccp_event_count{};
void log_cooking_haccp(std::uint8_t event)
{
    if (pending_haccp_event_count < pending_haccp_events.size())
        pending_haccp_events[pending_haccp_event_count++] = event;
}
std::uint32_t periodic_log_countdown{};
std::uint8_t level_probe_bits{};
std::uint8_t wait_spinner_countdown{};

// --- alarm log and usage counters
std::uint64_t alarm_word_logged{};
void usage_counters_second() {}
void usage_counters_fold() {}
void usage_counters_10min() {}
std::uint8_t buzzer_repeat_count{};

// --- automatic steps (control/auto_steps)
std::uint16_t auto_step_flags() { return auto_steps[auto_step_index < auto_steps.size() ? auto_step_index : 0].type; }


// --- tick service's neighbours, washing programs
std::int16_t cycle_elapsed_minutes{};
void wash_end() {}

// --- screens and the screen state machine (screens/, statemachine/)
std::int16_t reminder_countdown{};
std::uint32_t home_reminder_ticks{};
std::uint8_t job_code{};
pid_t job_pid = -1;
std::uint8_t counters_changed{};
// Stand-in of the user-interface start-up until its module is written: the
// working recipe as the state database holds it, the clock read, the vent
// damper's first command (it drives the damper to its closed position once
// after power-on), the phase scan and the set-points once, and the home page.
void start_user_interface()
{
    reset_screen_state();
    load_working_recipe();
    refresh_clock_fields();
    damper_queue_push();
    scan_phase_table();
    update_setpoints();
    screen_code = SCREEN_HOME;
    show_home_page(HOME_ICON_NONE);
    home_zone = 0;
    redraw_request = 1;
    touch_zone = 0xFFFF;
}

// ---------------------------------------------------------------------------
// Further stand-ins of the oven control's neighbours.

// --- tick service
std::uint8_t program_indicator{};

// --- tray timers, automatic steps, output test (control/auto_steps)
std::array<AutoStepRecord, 10> auto_steps{};
std::uint8_t auto_step_index{};
void output_test() {}
// The preheat step of a user recipe as the automatic steps will compute it:
// type 2 for a combi phase 1, else 1 (an empty phase 1: 0), its chamber set-point
// (a delta-T phase above the core, at least P181) raised by P206 % and capped
// by P16 (type 1) or P41 (type 2).
void compute_auto_step_target(std::uint8_t index)
{
    if (recipe_from_builder != 0 || index >= auto_steps.size())
        return;
    AutoStepRecord &step = auto_steps[index];
    const PhaseSlot &phase = phase_table[1];
    const std::uint16_t mode = phase.MODO_COT & MODE_MASK;
    step.type = mode == 0 ? 0 : mode == MODE_COMBI ? 2 : 1;
    int v = phase.SET_CAMERA;
    if (phase.MODO_COT & MODE_DELTA_T) {
        v = phase.SET_CAMERA + core_temp;
        if (core_temp == PROBE_MISSING || v <= param(181))
            v = param(181);
    }
    v += param(206) * v / 100;
    if (step.type == 1 && v > param(16))
        v = param(16);
    if (step.type == 2 && v > param(41))
        v = param(41);
    step.value = static_cast<std::int16_t>(v);
}

// --- washing and descaling programs
std::uint8_t wash_phase{};
void washing_program() {}
void rinse_program() {}
void drain_clean_program() {}
void descaling_program() {}
void auto_descaling_program(std::uint8_t) {}

// --- screens and the screen state machine
std::uint16_t shown_alarm_number = 255;

// ---------------------------------------------------------------------------
// What the screens and the screen state machine use of modules not written yet.

// --- recipe import by USB (data/recipe_transfer)
void run_recipe_import() {}

// --- cycle operations (control/cycle_*)

// --- tray-timer pages (screens/level_pages)
void setup_level_list(std::uint8_t) {}
void reset_level_names() {}


// --- cycle supervisor (control/cycle_*)

// ===========================================================================
// Neighbours of the cycle tasks.

void delete_alarm_log_bg() {}

// --- tray timers and automatic steps
std::int16_t level_tick_minute{};
std::array<std::uint8_t, 8> level_probe_snapshot{};
std::uint8_t level_timers_tick() { return 0; }
std::uint16_t normalise_level_timers() { return 0; }
void reset_level_timers() {}
int level_count() { return 10; }

// --- the recipe menu
std::uint8_t recipe_unsaved{};

// --- recipe list pages: nothing is marked until those pages exist.
std::array<std::uint8_t, 400> recipe_marks{};
std::uint16_t marked_count{};

// --- tray-timer pages: the probe bookkeeping of the levels in use, as the
// level pages will keep it.
std::uint8_t scan_levels()
{
    level_core_target_min = 255;
    level_core_target_max = 0;
    bool used[2] = {false, false};
    const int count = level_count() < LEVEL_RECORDS ? level_count() : LEVEL_RECORDS;
    for (int i = 0; i < count; ++i) {
        const LevelRecord &level = level_records[static_cast<std::size_t>(i)];
        if ((level.flags & LEVEL_CORE_PROBE) == 0)
            continue;
        const unsigned point = (level.flags & LEVEL_PROBE_POINT_MASK) >> 12;
        if (point < 2)
            used[point] = true;
        const auto target = static_cast<std::uint8_t>(level.target);
        if (target > level_core_target_max)
            level_core_target_max = target;
        if (target < level_core_target_min)
            level_core_target_min = target;
    }
    if (phase_table[1].MODO_COT & MODE_MULTI_PROBE)
        return !used[0] ? 0 : (!used[1] ? 1 : 2);
    return used[0] ? 1 : 0;
}

// --- pages of the cycle's popups and lists; each sets the screen code as its owner will
std::uint8_t finish_icons_drawn{};
std::uint8_t cooking_notice_flag{};
void show_levels_half(std::uint8_t, std::uint8_t) { screen_code = SCREEN_LEVELS; }
void show_phase_list(std::uint8_t plain) { screen_code = plain ? SCREEN_PHASE_LIST : SCREEN_PHASE_LIST_EDITED; }
void show_running_phases(std::uint8_t) { screen_code = SCREEN_RUNNING_PHASES; }
void show_pause_popup() { screen_code = SCREEN_PAUSE; }
void show_start_prompt() {}
void show_maintenance_reminder(std::uint8_t) { screen_code = SCREEN_REMINDER; }

// --- popups and notices, clock fields and banners
void show_password_prompt()
{
    if (current_page != 746 && current_page != 747 && current_page != 748) {
        previous_screen = screen_code;
        previous_page = current_page;
    }
    popup_offset_x = 0;
    popup_offset_y = 0;
    wide_copy(text_slots[1], string_table[390].data());
    wide_copy(text_slots[2], string_table[391].data());
    wide_copy(text_slots[3], string_table[392].data());
    wide_copy(text_slots[4], string_table[393].data());
    screen_code = SCREEN_PASSWORD_PROMPT;
    show_message_box(746, 1, 0, 0);
    redraw_request = 1;
}
void show_boiler_block_prompt() {}
void show_boiler_state_note() {}
void show_mode_blocked_note() {}
void show_delayed_start_note() {}
void draw_maintenance_banner(std::uint8_t) {}
void draw_service_due_banner(std::uint8_t) {}
void clamp_start_time_fields()
{
    std::uint16_t &day = clock_fields[CLOCK_FIELD_DAY];
    const int month = clock_fields[CLOCK_FIELD_MONTH];
    const int year = clock_fields[CLOCK_FIELD_FULL_YEAR];
    const int days = month_length(month, year);
    if (month >= 1 && month <= 12 && day > days)
        day = static_cast<std::uint16_t>(days);
    const long long at = ((((year * 100LL + month) * 100 + day) * 100 + clock_fields[CLOCK_FIELD_HOUR]) * 100) +
                         clock_fields[CLOCK_FIELD_MINUTE];
    const int now_year = clock_now[CLOCK_NOW_YEAR] + 2000;
    const long long now = ((((now_year * 100LL + clock_now[CLOCK_NOW_MONTH]) * 100 + clock_now[CLOCK_NOW_DAY]) * 100 +
                            clock_now[CLOCK_NOW_HOUR]) *
                           100) +
                          clock_now[CLOCK_NOW_MINUTE];
    if (at < now) {
        clock_fields[CLOCK_FIELD_FULL_YEAR] = static_cast<std::uint16_t>(now_year);
        clock_fields[CLOCK_FIELD_MONTH] = clock_now[CLOCK_NOW_MONTH];
        clock_fields[CLOCK_FIELD_DAY] = clock_now[CLOCK_NOW_DAY];
        clock_fields[CLOCK_FIELD_HOUR] = clock_now[CLOCK_NOW_HOUR];
        clock_fields[CLOCK_FIELD_MINUTE] = clock_now[CLOCK_NOW_MINUTE];
    }
    clock_fields[CLOCK_FIELD_YEAR] = static_cast<std::uint16_t>(clock_fields[CLOCK_FIELD_FULL_YEAR] - 2000);
}

// --- the recipe book's pages
std::uint16_t recipe_list_cursor{};
void show_recipe_category(std::uint8_t) {}
void show_favourites() {}
void show_favourite_select() {}
void show_recipe_menu() {}
void favourite_row(std::int16_t row) { list_row_index = row; }

// --- special cycles, washing and tray levels
void show_special_cycle_a() {}
void show_wash_programs() {}
void show_level_editor() {}

// --- settings, information and service pages
void show_machine_data() {}
void show_settings_menu() {}
void show_settings_submenu() {}
void show_configuration() {}
void show_user_parameter_list(std::int16_t) {}
void show_user_parameter_editor(std::int16_t) {}
void show_readings() {}
void refresh_readings() {}
void show_probe_readings() {}

// --- rating plate and passwords
WideText serial_number{};
void save_password(std::int32_t, const char16_t *) { param_db_error = 19; }
void reset_user_password() { param_db_error = 19; }
void clear_serial_history() {}
void delete_nameplate() {}
void insert_nameplate() {}
bool service_code_matches(const char16_t *) { return false; }
