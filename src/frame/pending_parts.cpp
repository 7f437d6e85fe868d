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

// --- cycle operations (control/cycle_*)



// --- cycle supervisor (control/cycle_*)

// ===========================================================================
// Neighbours of the cycle tasks.


// --- the recipe menu
std::uint8_t recipe_unsaved{};


// --- pages of the cycle's popups and lists; each sets the screen code as its owner will
std::uint8_t finish_icons_drawn{};
std::uint8_t cooking_notice_flag{};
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
std::array<std::uint32_t *, 28> service_value_ptrs{};
std::uint8_t burner_under_test{};
std::array<std::int32_t, 3> burner_test_speeds{};
std::array<std::int32_t, 3> burner_test_bars{};
std::array<std::uint8_t, 7> relay_item_selectors{};

