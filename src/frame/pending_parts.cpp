// pending_parts.cpp - start values and empty bodies of what pending_parts.h lists.
#include "frame/pending_parts.h"

#include "control/damper.h"
#include "control/maintenance_requests.h"
#include "control/phase_scan.h"
#include "control/setpoints.h"
#include "data/db_support.h"
#include "data/machine_state.h"
#include "data/working_recipe.h"
#include "screens/ui_text.h"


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

// --- settings pages: no job is opened from them yet; the pages that return
// to them show the home page.
void show_versions() { home_instead(); }
void show_haccp_menu() { home_instead(); }
void show_display_export_menu() { home_instead(); }
void show_full_parameter_list(std::int16_t, int) { home_instead(); }
std::int16_t unit_before_edit{};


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

