// pending_parts.cpp - start values and empty bodies of what pending_parts.h lists.
#include "frame/pending_parts.h"

#include <cstdio>

#include "control/damper.h"
#include "control/maintenance_requests.h"
#include "control/phase_scan.h"
#include "control/setpoints.h"
#include "data/db_support.h"
#include "data/machine_state.h"
#include "data/working_recipe.h"
#include "statemachine/home_handlers.h"


std::array<std::int16_t, 6> six_step_values{};


std::uint8_t wait_spinner_countdown{};
std::uint8_t wait_spinner_index{};

// --- alarm log
std::uint64_t alarm_word_logged{};
std::uint8_t buzzer_repeat_count{};

// --- tick service's neighbours
std::int16_t cycle_elapsed_minutes{};

// --- screens and the screen state machine (screens/, statemachine/)
std::int16_t reminder_countdown{};
std::uint32_t home_reminder_ticks{};
std::uint8_t job_code{};
pid_t job_pid = -1;
std::uint8_t counters_changed{};
// Stand-in of the user-interface start-up until its module is written: the
// working recipe as the state database holds it, the rating plate with the
// gas and tray lists, the clock read, the vent damper's first command (it
// drives the damper to its closed position once after power-on), the phase
// scan and the set-points once, and the home page.
void start_user_interface()
{
    reset_screen_state();
    load_working_recipe();
    load_nameplate();
    load_tray_list();
    load_gas_list();
    refresh_clock_fields();
    damper_queue_push();
    setup_state |= SETUP_UI_STARTED;
    // No cycle is resumed: the home page's phase view shows the first phase.
    shown_phase = 1;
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


// --- screens and the screen state machine
std::uint16_t shown_alarm_number = 255;

// ---------------------------------------------------------------------------
// What the screens and the screen state machine use of modules not written yet.

// --- recipe import from a copy database
void run_recipe_import() {}

// --- cycle operations (control/cycle_*)

// --- tray-timer pages (screens/level_pages)
void setup_level_list(std::uint8_t) {}
void reset_level_names() {}


// --- cycle supervisor (control/cycle_*)

// ===========================================================================
// Neighbours of the cycle tasks.


// --- the recipe menu
std::uint8_t recipe_unsaved{};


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
// The programmed-start notice as its builder will show it: the date and time
// of delayed_start on the tall message page, no button; the cycle supervisor
// replaces it with the cooking page when the start comes.
void show_delayed_start_note()
{
    char date[16];
    char time[8];
    std::snprintf(date, sizeof date, "%02d/%02d/%02d", delayed_start.day, delayed_start.month, delayed_start.year);
    std::snprintf(time, sizeof time, "%02d:%02d", delayed_start.hour, delayed_start.minute);
    wide_copy(text_slots[1], string_table[332].data());
    text_slots[2].fill(0);
    wide_copy(text_slots[5], to_wide(date));
    WideText at{};
    wide_copy(at, string_table[333].data());
    wide_copy(text_slots[6], wide_join_space(at.data(), to_wide(time)));
    text_slots[3].fill(0);
    text_slots[4].fill(0);
    screen_code = SCREEN_DELAYED_START_NOTE;
    show_message_box(747, -1, 1, 0);
}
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

// --- special cycles, washing and tray levels
void show_special_cycle_a() {}
void show_wash_programs() {}
void show_level_editor() {}

// --- settings, information and service pages
void show_machine_data() {}
void show_settings_menu() {}
void show_configuration() {}
void show_user_parameter_list(std::int16_t) {}
void show_user_parameter_editor(std::int16_t) {}
void show_readings() {}
void refresh_readings() {}
void show_probe_readings() {}

// --- special-cycle pages: not offered until they exist.
void show_special_cycle_b() {}
// --- tray-timer pages: not shown until they exist.
void show_levels_page(std::uint8_t) {}
// The HACCP question as its builder shows it; its answers come with the
// screen machine's handler of screen 81.
void show_haccp_prompt()
{
    constexpr std::array<std::size_t, 4> texts = {381, 345, 225, 226};
    for (std::size_t slot = 1; slot <= texts.size(); ++slot)
        wide_copy(text_slots[slot], string_table[texts[slot - 1]].data());
    screen_code = SCREEN_HACCP_PROMPT;
    show_message_box(746, 1, 0, 0);
    redraw_request = 1;
}
// Until the settings sub-menu exists, the jobs that return to it return home.
void show_settings_submenu()
{
    haccp_space_state = 0;
    show_home_page(HOME_ICON_NONE);
    redraw_request = 1;
}
