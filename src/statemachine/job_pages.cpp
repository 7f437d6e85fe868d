// job_pages.cpp - the confirmation, wait and result pages of the background jobs.
//
// The confirmation answers once: the first button starts the job through its
// starter, the second (also the back key and the idle time-out) returns to
// the menu that asked; a starter that neither forked a child nor showed a
// result of its own leaves the confirmation for its menu, so a refused or
// failed start never leaves the wait page up without a job. The wait page
// asks the kernel about job_pid only (never about any child: the recipe-save
// and backup children are not the job's), and forgets the pid once the
// child is gone. The job's end reads the job's marker file before it names
// the outcome: a failed transfer is reported as failed.
#include "statemachine/job_pages.h"

#include "control/alarm_detect.h"
#include "control/cycle_state.h"
#include "control/descaling_check.h"
#include "data/alarm_log.h"
#include "data/flash_backup.h"
#include "data/haccp_rotation.h"
#include "data/job_files.h"
#include "data/machine_state.h"
#include "data/nameplate.h"
#include "data/param_store.h"
#include "data/param_transfer.h"
#include "data/recipe_copy_import.h"
#include "data/recipe_db.h"
#include "data/recipe_lists.h"
#include "data/recipe_transfer.h"
#include "data/recipe_write.h"
#include "data/service_export.h"
#include "data/update_launch.h"
#include "data/working_recipe.h"
#include "frame/device_helpers.h"
#include "frame/input_devices.h"
#include "frame/program_frame.h"
#include "frame/wide_text.h"
#include "platform/board_path.h"
#include "platform/shell.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screen/screen_kit.h"
#include "screens/alarm_log_page.h"
#include "screens/cooking_page.h"
#include "screens/home_page.h"
#include "screens/recipe_lists.h"
#include "screens/settings_pages.h"
#include "screens/ui_startup.h"
#include "screens/ui_text.h"
#include "statemachine/dialog_handlers.h"
#include "statemachine/handler_idiom.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"
#include "statemachine/settings_handlers.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <sys/wait.h>

std::uint8_t job_code = 0;
pid_t job_pid = -1;

namespace {

constexpr std::int16_t kPageVersions = 724;
constexpr std::int16_t kPageMenu = 721;
constexpr std::int16_t kPageParameters = 769;
constexpr std::int16_t kPageAlarmLog = 744;
constexpr std::int16_t kPageConfiguration = 765;
constexpr std::int16_t kPageRecipeMenu = 784;
constexpr int kTextOk = 430;
constexpr int kTextWait = 269;
constexpr int kTextAttention = 442;
constexpr int kTextTransferFailed = 455;
constexpr int kTextCheckStick = 456;
constexpr int kTextProcedureFailed = 540;

void kick() { (void)watchdog_command(WATCHDOG_KICK); }

bool marker_present(const char *board_file)
{
    return shell_run("ls -l {} >/var/tmp/empty", {board_path(board_file)}) == 0;
}

void set_slot(std::size_t slot, int text)
{
    if (text > 0)
        set_language_text(text_slots[slot], text);
    else
        clear_text(text_slots[slot]);
}

void no_offsets()
{
    popup_offset_x = 0;
    popup_offset_y = 0;
}

// A result page: two lines, the OK button, the result screen over the menu
// it returns to.
void show_result(std::uint8_t screen, std::uint8_t back_screen, std::int16_t back_page, int line1, int line2)
{
    previous_screen = back_screen;
    previous_page = back_page;
    no_offsets();
    set_slot(1, line1);
    set_slot(2, line2);
    set_slot(3, kTextOk);
    screen_code = screen;
    show_message_box(static_cast<std::uint16_t>(MSGBOX_PAGE_TWO_LINES), 0, 1, 0);
    redraw_request = 1;
}

// The wait page: text 269, the spinner mark in slot 2 (or nothing), no button.
void show_wait_page(bool spinner)
{
    no_offsets();
    set_slot(1, kTextWait);
    if (spinner)
        wide_copy(text_slots[2], to_wide(spinner_glyphs[wait_spinner_index % 3]));
    else
        clear_text(text_slots[2]);
    clear_text(text_slots[3]);
    show_message_box(static_cast<std::uint16_t>(MSGBOX_PAGE_TWO_LINES), -1, 1, 0);
    refresh_page();
}

void show_parameter_list(int focus) { show_full_parameter_list(0, focus); }

// Focus 1 of the confirmation: the menu the job was asked from.
void back_to_menu(std::uint8_t job)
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
        // The unit the parameter editor opened with: declining changes nothing.
        param_values[75] = unit_before_edit;
        show_parameter_list(-1);
        break;
    case JOB_IMPORT_PARAMETERS:
    case JOB_EXPORT_PARAMETERS:
        show_parameter_list(-1);
        break;
    case JOB_SERVICE_EXPORT:
        show_display_export_menu();
        break;
    default:
        show_home_page(HOME_ICON_NONE);
        break;
    }
}

// The result page shown again over the recipe management drawn anew (whose
// builder fills the text slots of its own items).
void result_over_recipe_management()
{
    const auto lines = text_slots;
    const std::uint8_t back_screen = previous_screen;
    const std::int16_t back_page = previous_page;
    const std::uint16_t page = static_cast<std::uint16_t>(current_page);
    show_recipe_management();
    text_slots = lines;
    previous_screen = back_screen;
    previous_page = back_page;
    no_offsets();
    screen_code = SCREEN_JOB_DONE_RECIPES;
    show_message_box(page, 0, 1, 0);
}

void start_recipe_import()
{
    wide_copy(text_slots[2], to_wide(spinner_glyphs[0]));
    for (std::size_t slot : {3, 5, 7, 8})
        clear_text(text_slots[slot]);
    wait_spinner_index = 0;
    usb_import_source = probe_import_source();
    if (usb_import_source & IMPORT_SOURCE_NO_STICK) {
        show_result(SCREEN_JOB_DONE_RECIPES, SCREEN_RECIPE_MANAGEMENT, kPageMenu, 360, 361);
    } else if (usb_import_source & IMPORT_SOURCE_SQL) {
        show_message_box(static_cast<std::uint16_t>(MSGBOX_PAGE_TWO_LINES), -1, 1, 0);
        refresh_page();
        import_recipes_sql();
    } else if (usb_import_source & IMPORT_SOURCE_COPY) {
        show_message_box(static_cast<std::uint16_t>(MSGBOX_PAGE_LARGE_LINE), -1, 1, 0);
        refresh_page();
        start_recipe_copy_import();
        // A refusal of the copy import stands on the smaller message page:
        // the menu beneath is drawn again, so that no "Please wait" stays.
        if (screen_code == SCREEN_JOB_DONE_RECIPES)
            result_over_recipe_management();
    } else {
        show_result(SCREEN_JOB_DONE_RECIPES, SCREEN_RECIPE_MANAGEMENT, kPageMenu, kTextAttention, 423);
    }
}

void start_update()
{
    const std::uint8_t r = exec_updater();
    // Only a failed hand-over comes back here.
    if (r == EXEC_UPDATER_NO_STICK)
        show_result(SCREEN_JOB_DONE_VERSIONS, SCREEN_VERSIONS, kPageVersions, 360, 361);
    else if (r == EXEC_UPDATER_MISSING)
        show_result(SCREEN_JOB_DONE_VERSIONS, SCREEN_VERSIONS, kPageVersions, kTextAttention, 479);
    else
        show_result(SCREEN_JOB_DONE_VERSIONS, SCREEN_VERSIONS, kPageVersions, kTextAttention, kTextProcedureFailed);
}

// The menu beneath the confirmation drawn again (the unit conversion's
// parameter list as it stands), so that the wait and result pages stand over
// the menu they return to, not over the question already answered.
void redraw_menu_beneath(std::uint8_t job)
{
    no_offsets();
    if (job == JOB_CONVERT_UNITS)
        show_parameter_list(-1);
    else
        back_to_menu(job);
    screen_code = SCREEN_JOB_CONFIRM;
    no_offsets();
}

// Focus 0 of the confirmation: the job's starter.
void start_job(std::uint8_t job)
{
    redraw_menu_beneath(job);
    set_slot(1, kTextWait);
    clear_text(text_slots[3]);
    switch (job) {
    case JOB_IMPORT_RECIPES:
        start_recipe_import();
        break;
    case JOB_EXPORT_RECIPES:
        export_recipes_usb();
        break;
    case JOB_UPDATE_SOFTWARE:
        start_update();
        break;
    case JOB_EXPORT_HACCP:
    case JOB_EXPORT_HACCP_ARCHIVE:
        show_wait_page(false);
        if (job == JOB_EXPORT_HACCP)
            export_haccp_current_usb();
        else
            export_haccp_archive_usb();
        break;
    case JOB_CONVERT_UNITS:
    case JOB_RESTORE_BACKUP:
    case JOB_IMPORT_PARAMETERS:
    case JOB_EXPORT_PARAMETERS:
    case JOB_SERVICE_EXPORT:
        if (job == JOB_CONVERT_UNITS)
            (void)set_param_value(76, param(76));
        wait_spinner_index = 0;
        show_wait_page(true);
        if (job == JOB_RESTORE_BACKUP)
            restore_from_flash();
        else if (job == JOB_IMPORT_PARAMETERS)
            import_params_usb();
        else if (job == JOB_EXPORT_PARAMETERS)
            export_params_usb();
        else if (job == JOB_SERVICE_EXPORT)
            export_service_data();
        else
            (void)convert_units_job();
        break;
    default:
        break;
    }
    // No child and no result of the starter's own (a refusal without a page,
    // a failed fork): back to the menu rather than a wait page without a job.
    if (screen_code == SCREEN_JOB_CONFIRM) {
        std::fprintf(stderr, "job %d did not start\n", job);
        back_to_menu(job);
    }
}

// The recipe jobs' result: the count of recipes, or the failure.
void end_recipe_job(std::int32_t count)
{
    // The menu beneath drawn again: the copy import's taller wait page and
    // the import child's pages are gone from under the result.
    show_recipe_management();
    no_offsets();
    previous_screen = SCREEN_RECIPE_MANAGEMENT;
    previous_page = kPageMenu;
    const bool failed = marker_present(RECIPE_ERROR_MARKER);
    set_slot(1, failed ? kTextTransferFailed : 355);
    char number[16];
    std::snprintf(number, sizeof number, "%02d", static_cast<int>(count < 0 ? 0 : count));
    WideText line{};
    wide_copy(line, language_text(359));
    wide_copy(text_slots[2], wide_join_space(line.data(), to_wide(number)));
    clear_text(text_slots[5]);
    set_slot(6, failed ? kTextCheckStick : 356);
    set_slot(3, kTextOk);
    flag_copia_db |= BACKUP_USER_RECIPES;
    screen_code = SCREEN_JOB_DONE_RECIPES;
    // One answer: the one-button bar.
    show_message_box(static_cast<std::uint16_t>(MSGBOX_PAGE_FOUR_LINES), 0, 1, 0);
}

void end_restore()
{
    previous_screen = SCREEN_VERSIONS;
    previous_page = kPageVersions;
    if (!finish_restore_job()) {
        set_slot(1, 398);
        wide_copy(text_slots[2], to_wide("NO DATA"));
    } else {
        if (param_db_error != 0 || param_row_count == 0)
            show_fatal_error(FATAL_PARAMETERS);
        kick();
        load_boiler_drain_and_hours();
        kick();
        load_max_probes();
        if (setup_state & SETUP_NAMEPLATE) {
            setup_state |= SETUP_COMPLETE;
            set_cycle_flag(CF_POWER_FAIL_RESUME);
            check_descaling_schedule();
            clear_cycle_flag(CF_POWER_FAIL_RESUME);
            reset_manual_recipe();
        }
        set_slot(1, kTextAttention);
        set_slot(2, 443);
    }
    set_slot(3, kTextOk);
    screen_code = SCREEN_JOB_DONE_VERSIONS;
    no_offsets();
    show_message_box(static_cast<std::uint16_t>(MSGBOX_PAGE_TWO_LINES), 0, 1, 0);
}

void end_parameter_transfer(std::uint8_t job)
{
    previous_screen = SCREEN_USER_PARAMETERS;
    previous_page = kPageParameters;
    if (marker_present(PARAM_ERROR_MARKER)) {
        set_slot(1, kTextTransferFailed);
        set_slot(2, kTextCheckStick);
    } else {
        if (job == JOB_EXPORT_PARAMETERS) {
            set_slot(1, 457);
        } else {
            set_slot(1, 458);
            kick();
            load_parameters();
        }
        set_slot(2, 459);
    }
    set_slot(3, kTextOk);
    screen_code = SCREEN_JOB_DONE_PARAMETERS;
    show_message_box(static_cast<std::uint16_t>(MSGBOX_PAGE_TWO_LINES), 0, 1, 0);
}

// The model code from the oven's kind when the database composes none.
void fallback_model_code()
{
    std::string code = "C";
    code += param(47) == 0 ? "E" : (param(47) == 1 ? "G" : "");
    code += param(46) == 0 ? "M" : (param(46) == 1 ? "V" : "");
    const int tray = param(150);
    if (tray >= 0 && tray < TRAY_LIST_ENTRIES) {
        const WideText &name = tray_names[static_cast<std::size_t>(tray)];
        for (std::size_t i = 2; i < 6 && name[i] != 0; ++i)
            code += static_cast<char>(name[i] & 0xff);
    }
    code.resize(std::min<std::size_t>(code.size(), MODEL_CODE_CHARS));
    model_code.fill(0);
    std::copy(code.begin(), code.end(), model_code.begin());
}

// A notice on the yes/no dialog: its only answer is the second button.
void show_notice_dialog(int line1, int line2, std::uint8_t back_screen, std::int16_t back_page)
{
    set_language_text(confirm_lines[0], line1);
    set_language_text(confirm_lines[1], line2);
    clear_text(confirm_lines[2]);
    set_language_text(confirm_lines[3], kTextOk);
    confirm_mode = 1;
    confirm_style = 0;
    screen_code = SCREEN_CONFIRM;
    previous_screen = back_screen;
    previous_page = back_page;
    show_page(PAGE_CONFIRM, 1, 1);
}

void end_configuration_save()
{
    load_parameters();
    if (compose_model_code() == 0)
        fallback_model_code();
    wide_copy(model_code_text, to_wide(model_code.data()));
    kick();
    set_nameplate_model();
    kick();
    format_gas_info();
    kick();
    apply_burner_speeds();
    kick();
    load_nameplate();
    setup_state |= SETUP_UI_STARTED;
    level_mode = 1;
    reset_manual_recipe();
    level_mode = 0;
    show_configuration();
    show_notice_dialog(282, 283, SCREEN_CONFIGURATION, kPageConfiguration);
    ui_activity = 1;
}

} // namespace

void end_job()
{
    watchdog_timeout = 10;
    kick();
    no_offsets();
    switch (job_code) {
    case JOB_IMPORT_RECIPES:
        if (usb_import_source & IMPORT_SOURCE_COPY) {
            // A stick with both files: the text dump first, then the copy.
            start_recipe_copy_import();
            break;
        }
        count_user_recipes();
        end_recipe_job(db_row_count - usb_job_count);
        break;
    case JOB_EXPORT_RECIPES:
        count_user_recipes();
        end_recipe_job(usb_job_count);
        break;
    case JOB_EXPORT_HACCP:
    case JOB_EXPORT_HACCP_ARCHIVE:
        if (marker_present(HACCP_ERROR_MARKER))
            show_result(SCREEN_JOB_DONE_HACCP, SCREEN_HACCP_MENU, kPageMenu, kTextTransferFailed, kTextCheckStick);
        else
            show_result(SCREEN_JOB_DONE_HACCP, SCREEN_HACCP_MENU, kPageMenu, 375, 376);
        break;
    case JOB_RESTORE_BACKUP:
        end_restore();
        break;
    case JOB_IMPORT_PARAMETERS:
    case JOB_EXPORT_PARAMETERS:
        end_parameter_transfer(job_code);
        break;
    case JOB_CONVERT_UNITS:
        load_parameters();
        show_parameter_list(0);
        read_recipe_db(RECIPE_OP_LIST_USER);
        prepare_phase_editor();
        reset_manual_recipe();
        break;
    case JOB_SERVICE_EXPORT:
        // A finished export returns to its menu; one that failed says so.
        if (marker_present(SERVICE_ERROR_MARKER))
            show_result(SCREEN_JOB_DONE_EXPORT, SCREEN_DISPLAY_EXPORT_MENU, kPageMenu, kTextTransferFailed,
                        kTextCheckStick);
        else
            show_display_export_menu();
        break;
    case JOB_ARCHIVE_HACCP_ASKED:
        show_home_page(HOME_ICON_NONE);
        break;
    case JOB_ARCHIVE_HACCP:
        show_settings_submenu();
        break;
    case JOB_DELETE_ALARM_LOG:
        // Only a log that is gone is reported deleted.
        show_result(SCREEN_JOB_DONE_ALARMS, SCREEN_ALARM_LOG, kPageMenu, 561,
                    board_file_exists(ALARM_LOG_DB) ? kTextProcedureFailed : 562);
        break;
    case JOB_SAVE_CONFIG_CELSIUS:
    case JOB_SAVE_CONFIG_FAHRENHEIT:
    case JOB_SAVE_CONFIG_NEW_UNIT:
        end_configuration_save();
        break;
    case JOB_DELETE_RECIPES:
        show_favourite_select();
        if (screen_code == SCREEN_USER_BOOK && recipe_list_count == 0) {
            set_language_text(list_row_texts[1], 236);
            list_return_screen = SCREEN_RECIPE_MENU;
            list_return_page = kPageRecipeMenu;
            screen_code = SCREEN_NO_RECIPES;
            list_set_provider(select_recipe_row, 1, 0);
            show_page(PAGE_RECIPE_MULTISELECT, 0, 1);
        }
        break;
    case JOB_CLEAR_FAVOURITES:
        show_favourites();
        break;
    case JOB_SET_FAVOURITES:
        show_favourite_select();
        show_notice_dialog(229, 230, SCREEN_USER_BOOK, PAGE_RECIPE_MULTISELECT);
        break;
    case JOB_HACCP_SPACE_CHECK:
        apply_haccp_policy();
        break;
    default:
        break;
    }
    redraw_request = 1;
}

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
    if (focus_index == 0) {
        start_job(job);
    } else {
        no_offsets();
        back_to_menu(job);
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
            show_wait_page(true);
            redraw_request = 1;
            wait_spinner_countdown = WAIT_SPINNER_TICKS;
        }
        return;
    }
    job_pid = -1;
    end_job();
}

void handle_job_result()
{
    touch_latch = touch_pressed() ? 1 : 0;
    clear_consumed();
    if (!start_key() && !confirm_key() && touch_latch == 0 && !back_key())
        return;
    consume_touch();
    switch (screen_code) {
    case SCREEN_JOB_DONE_RECIPES:
        show_recipe_management();
        break;
    case SCREEN_JOB_DONE_HACCP:
        show_haccp_menu();
        break;
    case SCREEN_JOB_DONE_VERSIONS:
        show_versions();
        break;
    case SCREEN_JOB_DONE_PARAMETERS:
        show_parameter_list(0);
        break;
    case SCREEN_JOB_DONE_EXPORT:
        show_display_export_menu();
        break;
    default:
        show_alarm_log();
        break;
    }
    redraw_request = 1;
}

void handle_update_note()
{
    touch_latch = touch_pressed() ? 1 : 0;
    clear_consumed();
    if (!start_key() && !confirm_key() && touch_latch == 0 && !back_key())
        return;
    consume_touch();
    show_home_page(HOME_ICON_NONE);
    if ((setup_state & SETUP_NAMEPLATE) == 0)
        show_machine_data_notice();
    redraw_request = 1;
}
