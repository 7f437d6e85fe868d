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


std::uint8_t wait_spinner_countdown{};
std::uint8_t wait_spinner_index{};

// --- alarm log
std::uint64_t alarm_word_logged{};
std::uint8_t buzzer_repeat_count{};

// --- tick service's neighbours
std::int16_t cycle_elapsed_minutes{};

// --- screens and the screen state machine (screens/, statemachine/)
std::uint8_t screen_key_delay{};
void set_time_editor_fields(std::int16_t) {}
std::uint8_t job_code{};
pid_t job_pid = -1;
std::uint8_t counters_changed{};
// ---------------------------------------------------------------------------
// Further stand-ins of the oven control's neighbours.


// --- screens and the screen state machine

// ---------------------------------------------------------------------------
// What the screens and the screen state machine use of modules not written yet.

// --- recipe import from a copy database
void run_recipe_import() {}

// --- cycle operations (control/cycle_*)

// --- washing pages: the set as the start of the user interface chooses it;
// the list rows stay empty and a program's title is its title text alone.
std::uint8_t wash_program_set{};
std::span<WashProgram> wash_programs{};
std::uint8_t info_focus{};
void load_washing_programs(std::uint8_t) { wash_programs = wash_program_sets[wash_program_set]; }
void washing_program_title(std::uint8_t index)
{
    if (index < wash_programs.size())
        set_language_text(text_slots[1], wash_programs[index].title);
    else
        clear_text(text_slots[1]);
}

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
void show_probe_choice(std::uint8_t) { screen_code = SCREEN_PROBE_CHOICE; }
void show_levels_half(std::uint8_t, std::uint8_t) { screen_code = SCREEN_LEVELS; }
// --- cooking options popup: not offered until it exists.
void show_cooking_options(std::uint8_t) {}
// --- special-cycle pages: not offered until they exist.
void show_special_cycle_a() {}
void show_special_cycle_b() {}
// --- tray-timer pages: not shown until they exist.
void show_levels_page(std::uint8_t) {}
// --- cooking page
std::uint8_t probe_test_mode{};
// --- phase popups
std::array<std::int16_t, 2> probe_choice_readings{};
std::uint8_t level_selected{};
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
void show_configuration() { home_instead(); }
void show_full_parameter_list(std::int16_t, int) { home_instead(); }
std::int16_t unit_before_edit{};
void show_washing_program() { home_instead(); }
std::int16_t edit_return_page{};
// --- recipe import from a copy database: not offered; the menu again.
void start_recipe_copy_import()
{
    show_recipe_management();
    redraw_request = 1;
}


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

