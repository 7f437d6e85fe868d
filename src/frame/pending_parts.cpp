// pending_parts.cpp - start values and empty bodies of what pending_parts.h lists.
#include "frame/pending_parts.h"

#include "control/maintenance_requests.h"
#include "control/phase_scan.h"
#include "control/setpoints.h"
#include "data/db_support.h"
#include "data/machine_state.h"
#include "data/working_recipe.h"


std::array<std::int16_t, 6> six_step_values{};

// --- working recipe copy, recipe databases (data/)
void ensure_state_multiprobe_table() {}
void ensure_user_multiprobe_table() {}
void read_builder_db_version() {}
void read_user_db_version() {}
void reap_save_child() {}
void load_working_recipe()
{
    open_state_db();
    DbCloser closer(state_db);
    if (state_db == nullptr)
        return;
    Statement phases;
    if (db_prepare(state_db, "SELECT * FROM FASE WHERE RICETTA=:ricetta ORDER BY N_FASE;", phases) != SQLITE_OK ||
        db_bind_int(phases.get(), ":ricetta", 1) != SQLITE_OK)
        return;
    int rows = 0;
    while (sqlite3_step(phases.get()) == SQLITE_ROW) {
        const int n = sqlite3_column_int(phases.get(), 1);
        if (n >= 1 && n <= RECIPE_PHASES) {
            PhaseSlot &phase = working_recipe.recipe_phases[static_cast<std::size_t>(n - 1)];
            const auto column = [&](int i) { return static_cast<std::int16_t>(sqlite3_column_int(phases.get(), i)); };
            phase.MODO_COT = static_cast<std::uint16_t>(sqlite3_column_int(phases.get(), 2));
            phase.SET_CAMERA = column(3);
            phase.SET_SPILLONE = column(4);
            phase.SET_UMIDITA = column(5);
            phase.SET_TIMER = column(6);
            phase.SET_VENTOLE = column(7);
            phase.PREAP_SFIATO = column(8);
            recipe_snapshot.recipe_phases[static_cast<std::size_t>(n - 1)] = phase;
            recipe_snapshot.recipe_phases[static_cast<std::size_t>(n - 1)].SPORCO = 0;
        }
        if (++rows >= RECIPE_PHASES || working_recipe.recipe_phases[0].MODO_COT == 0)
            break;
    }
    Statement names;
    if (db_prepare(state_db, "SELECT RICETTA.FINITURE FROM RICETTA WHERE RICETTA.ID_RICETTA=:ricetta;", names) ==
            SQLITE_OK &&
        db_bind_int(names.get(), ":ricetta", 1) == SQLITE_OK && sqlite3_step(names.get()) == SQLITE_ROW) {
        working_recipe.recipe_finishes = static_cast<std::uint16_t>(sqlite3_column_int(names.get(), 0));
        recipe_snapshot.recipe_finishes = working_recipe.recipe_finishes;
    }
}
std::int32_t save_working_recipe() { return 0; }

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
std::uint8_t screen_key_delay{};
void set_time_editor_fields(std::int16_t) {}
void refresh_clock_fields() {}
std::uint8_t job_code{};
pid_t job_pid = -1;
std::uint8_t counters_changed{};
// Stand-in of the user-interface start-up until its module is written: the
// working recipe as the state database holds it, the rating plate with the
// gas and tray lists, the phase scan and the set-points once, and the home page.
void start_user_interface()
{
    reset_screen_state();
    load_working_recipe();
    load_nameplate();
    load_tray_list();
    load_gas_list();
    setup_state |= SETUP_UI_STARTED;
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

// --- recipe databases and writes (data/recipe_db, data/recipe_write)
std::int32_t recipe_db_error{};
std::int32_t db_row_count{};
std::uint8_t category_group{};
std::array<std::uint8_t, 6> recipe_category_flags{};
int write_recipe_db(std::uint8_t) { return 0; }

// --- tray timers, automatic steps, output test (control/auto_steps)
std::array<AutoStepRecord, 10> auto_steps{};
std::uint8_t auto_step_index{};
void output_test() {}

// --- washing and descaling programs
std::uint8_t wash_phase{};
void washing_program() {}
void rinse_program() {}
void drain_clean_program() {}
void descaling_program() {}
void auto_descaling_program(std::uint8_t) {}

// --- screens and the screen state machine
std::array<std::uint8_t, 5> clock_now{};
std::uint16_t shown_alarm_number = 255;

// ---------------------------------------------------------------------------
// What the screens and the screen state machine use of modules not written yet.

// --- recipe databases and lists (data/recipe_db, data/recipe_lists)
std::array<WideText, 21> help_lines{};
void clear_special_offsets() {}

// --- recipe import by USB (data/recipe_transfer)
void run_recipe_import() {}

// --- cycle operations (control/cycle_*)

// --- tray-timer pages (screens/level_pages)
void setup_level_list(std::uint8_t) {}
void reset_level_names() {}

// --- clock fields (screens/clock_fields)
std::uint8_t clock_changed{};

// --- recipe databases (data/recipe_db)
std::uint8_t current_category{};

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

// --- recipe lists and the recipe menu
std::uint8_t recipe_unsaved{};
std::uint16_t recipe_list_row{};
std::array<WideText, 64> list_row_texts{};

// --- pages of the cycle's popups and lists; each sets the screen code as its owner will
std::uint8_t finish_icons_drawn{};
std::uint8_t cooking_notice_flag{};
void show_probe_choice(std::uint8_t) { screen_code = SCREEN_PROBE_CHOICE; }
void show_levels_half(std::uint8_t, std::uint8_t) { screen_code = SCREEN_LEVELS; }
void show_phase_list(std::uint8_t plain) { screen_code = plain ? SCREEN_PHASE_LIST : SCREEN_PHASE_LIST_EDITED; }
void show_running_phases(std::uint8_t) { screen_code = SCREEN_RUNNING_PHASES; }
void show_pause_popup() { screen_code = SCREEN_PAUSE; }
void show_start_prompt() {}
void show_maintenance_reminder(std::uint8_t) { screen_code = SCREEN_REMINDER; }
