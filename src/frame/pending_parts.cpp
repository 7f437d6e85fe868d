// pending_parts.cpp - start values and empty bodies of what pending_parts.h lists.
#include "frame/pending_parts.h"

#include "control/damper.h"
#include "control/maintenance_requests.h"
#include "control/phase_scan.h"
#include "control/setpoints.h"
#include "data/db_support.h"
#include "data/machine_state.h"
#include "data/working_recipe.h"


std::array<std::int16_t, 6> six_step_values{};


std::uint8_t wait_spinner_countdown{};
std::uint8_t wait_spinner_index{};

// --- alarm log
std::uint64_t alarm_word_logged{};
std::uint8_t buzzer_repeat_count{};

// --- tick service's neighbours
std::int16_t cycle_elapsed_minutes{};

// --- screens and the screen state machine (screens/, statemachine/)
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
    // A working recipe without a name is the manual recipe, named as its reset names it.
    if (working_recipe.recipe_name[0] == 0)
        for (std::size_t i = 0; i + 1 < working_recipe.recipe_name.size() && string_table[17][i] != 0; ++i)
            working_recipe.recipe_name[i] = string_table[17][i];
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
// --- special cycles, washing and tray levels: not offered until they exist.
void show_special_cycle_a() {}
void show_wash_programs() {}
void show_level_editor() {}
void show_special_cycle_b() {}
// --- tray-timer pages: not shown until they exist.
void show_levels_page(std::uint8_t) {}
// --- settings, information and service pages that the home page's tiles open:
// not offered until they exist.
void show_settings_menu() {}
void show_configuration() {}
void show_user_parameter_list(std::int16_t) {}
void show_user_parameter_editor(std::int16_t) {}
void show_readings() {}
void refresh_readings() {}
// Until the settings sub-menu exists, the jobs that return to it return home.
void show_settings_submenu()
{
    haccp_space_state = 0;
    show_home_page(HOME_ICON_NONE);
    redraw_request = 1;
}

// ===========================================================================
// Page builders not written yet: the home page, which always tells the truth.

namespace {
void home_instead() { show_home_page(HOME_ICON_NONE); }
} // namespace


void show_languages() { home_instead(); }
void show_machine_data() { home_instead(); }
void show_counters(std::uint8_t) { home_instead(); }
void show_probe_readings() { home_instead(); }
void show_burner_test(std::uint8_t) { home_instead(); }
void show_tank_popup() { home_instead(); }
std::array<std::uint32_t *, 28> service_value_ptrs{};
std::uint8_t burner_under_test{};
std::array<std::int32_t, 3> burner_test_speeds{};
std::array<std::int32_t, 3> burner_test_bars{};
std::array<std::uint8_t, 7> relay_item_selectors{};

