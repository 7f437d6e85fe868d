// pending_parts.cpp - start values and empty bodies of what pending_parts.h lists.
#include "frame/pending_parts.h"

#include "control/damper.h"
#include "control/maintenance_requests.h"
#include "control/phase_scan.h"
#include "control/setpoints.h"
#include "data/db_support.h"
#include "data/machine_state.h"
#include "data/working_recipe.h"
#include "data/flash_backup.h"
#include "data/haccp_rotation.h"
#include "data/param_transfer.h"
#include "data/recipe_transfer.h"
#include "data/service_export.h"
#include "data/update_launch.h"
#include "data/alarm_log.h"
#include "frame/device_helpers.h"
#include "screen/page_widgets.h"
#include "screens/alarm_log_page.h"
#include "screens/relay_board_pages.h"
#include "screens/ui_text.h"
#include "statemachine/handler_idiom.h"
#include "statemachine/settings_handlers.h"

#include <sys/wait.h>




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

// ===========================================================================
// The job pages until they are written: the confirmation starts the job the
// opener named (or goes back), the wait page waits for the child and then
// shows the menu the job was started from. No result page is shown, so
// nothing is said about how the job went.

namespace {

constexpr const char *kSpinnerMarks[3] = {"\\", "-", "/"};

void wait_page_texts()
{
    popup_offset_x = 0;
    popup_offset_y = 0;
    set_language_text(text_slots[1], 269);
    wide_copy(text_slots[2], to_wide(kSpinnerMarks[wait_spinner_index % 3]));
    clear_text(text_slots[3]);
    clear_text(text_slots[4]);
}

void show_wait_page()
{
    wait_page_texts();
    show_message_box(MSGBOX_PAGE_TWO_LINES, -1, 1, 0);
    refresh_page();
}

void back_from_job(std::uint8_t job)
{
    switch (job) {
    case JOB_IMPORT_RECIPES:
    case JOB_EXPORT_RECIPES:
        show_recipe_management();
        break;
    case JOB_UPDATE_SOFTWARE:
    case JOB_RESTORE_BACKUP:
        show_versions();
        break;
    case JOB_EXPORT_HACCP:
    case JOB_EXPORT_HACCP_ARCHIVE:
        show_haccp_menu();
        break;
    case JOB_CONVERT_UNITS:
        param_values[75] = unit_before_edit;
        show_full_parameter_list(0, -1);
        break;
    case JOB_IMPORT_PARAMETERS:
    case JOB_EXPORT_PARAMETERS:
        show_full_parameter_list(0, -1);
        break;
    case JOB_SERVICE_EXPORT:
        show_display_export_menu();
        break;
    default:
        show_home_page(HOME_ICON_NONE);
        break;
    }
}

void start_job(std::uint8_t job)
{
    popup_offset_x = 0;
    popup_offset_y = 0;
    wait_spinner_index = 0;
    switch (job) {
    case JOB_EXPORT_RECIPES:
        export_recipes_usb();
        break;
    case JOB_UPDATE_SOFTWARE:
        // Returns only when the update could not be handed over.
        (void)exec_updater();
        show_versions();
        break;
    case JOB_EXPORT_HACCP:
        show_wait_page();
        export_haccp_current_usb();
        break;
    case JOB_EXPORT_HACCP_ARCHIVE:
        show_wait_page();
        export_haccp_archive_usb();
        break;
    case JOB_RESTORE_BACKUP:
        show_wait_page();
        restore_from_flash();
        break;
    case JOB_IMPORT_PARAMETERS:
        show_wait_page();
        import_params_usb();
        break;
    case JOB_EXPORT_PARAMETERS:
        show_wait_page();
        export_params_usb();
        break;
    case JOB_CONVERT_UNITS:
        (void)set_param_value(76, param(76));
        show_wait_page();
        (void)convert_units_job();
        break;
    case JOB_SERVICE_EXPORT:
        show_wait_page();
        export_service_data();
        break;
    default:
        // The recipe import is not offered yet.
        back_from_job(job);
        break;
    }
}

void end_job(std::uint8_t job)
{
    switch (job) {
    case JOB_RESTORE_BACKUP:
        (void)finish_restore_job();
        show_versions();
        break;
    case JOB_IMPORT_PARAMETERS:
        load_parameters();
        show_full_parameter_list(0);
        break;
    case JOB_EXPORT_PARAMETERS:
        show_full_parameter_list(0);
        break;
    case JOB_CONVERT_UNITS:
        load_parameters();
        show_full_parameter_list(0);
        read_recipe_db(RECIPE_OP_LIST_USER);
        prepare_phase_editor();
        reset_manual_recipe();
        break;
    case JOB_ARCHIVE_HACCP_ASKED:
        show_home_page(HOME_ICON_NONE);
        break;
    case JOB_ARCHIVE_HACCP:
        show_settings_submenu();
        break;
    case JOB_DELETE_ALARM_LOG:
        show_alarm_log();
        break;
    case JOB_SAVE_CONFIG_CELSIUS:
    case JOB_SAVE_CONFIG_FAHRENHEIT:
    case JOB_SAVE_CONFIG_NEW_UNIT:
        load_parameters();
        (void)compose_model_code();
        set_nameplate_model();
        format_gas_info();
        apply_burner_speeds();
        load_nameplate();
        setup_state |= SETUP_UI_STARTED;
        level_mode = 1;
        reset_manual_recipe();
        level_mode = 0;
        show_configuration();
        break;
    case JOB_DELETE_RECIPES:
        show_favourite_select();
        break;
    case JOB_CLEAR_FAVOURITES:
        show_favourites();
        break;
    case JOB_SET_FAVOURITES:
        show_favourite_select();
        break;
    case JOB_HACCP_SPACE_CHECK:
        apply_haccp_policy();
        break;
    default:
        back_from_job(job);
        break;
    }
}

} // namespace

void handle_job_confirm()
{
    touch_latch = 0;
    if (back_key() || idle_timed_out()) {
        (void)focus_set(1);
        touch_latch = 1;
        ui_activity = 1;
    }
    if (touch_pressed()) {
        (void)focus_set(button_code);
        touch_latch = 1;
        ui_activity = 1;
    }
    clear_consumed();
    if (encoder_steps != 0) {
        (void)(encoder_steps < 0 ? focus_prev() : focus_next());
        redraw_request = 1;
        ui_activity = 1;
    }
    if (!confirm_key() && touch_latch == 0)
        return;
    const std::uint8_t job = job_code;
    if (focus_index == 0)
        start_job(job);
    else {
        popup_offset_x = 0;
        popup_offset_y = 0;
        back_from_job(job);
    }
    consume_touch();
    redraw_request = 1;
}

void handle_job_wait()
{
    int status = 0;
    const pid_t r = job_pid > 0 ? waitpid(job_pid, &status, WNOHANG | WUNTRACED) : -1;
    if (r >= 0) {
        if (wait_spinner_countdown == 0) {
            wait_spinner_index = static_cast<std::uint8_t>((wait_spinner_index + 1) % 3);
            show_wait_page();
            wait_spinner_countdown = 10;
            redraw_request = 1;
        }
        return;
    }
    watchdog_timeout = 10;
    (void)watchdog_command(WATCHDOG_KICK);
    popup_offset_x = 0;
    popup_offset_y = 0;
    job_pid = -1;
    end_job(job_code);
    consume_touch();
    redraw_request = 1;
}

