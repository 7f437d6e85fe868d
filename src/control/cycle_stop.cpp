// cycle_stop.cpp - stop_cooking puts everything back to idle; end_cooking
// ends a cycle whose last phase is over.
//
// The running phase gets back every field a finishing or holding step
// changed, with its real value (a humidity of 100 stays 100). During the
// program's shutdown the stop writes no HACCP line.
#include "control/alarm_detect.h"
#include "control/core_rise.h"
#include "control/cycle_access.h"
#include "control/cycle_operations.h"
#include "control/cycle_pages.h"
#include "control/cycle_state.h"
#include "control/finishing_steps.h"
#include "control/maintenance_requests.h"
#include "control/pending_edits.h"
#include "control/setpoints.h"
#include "control/tray_timers.h"
#include "data/haccp_log.h"
#include "data/machine_state.h"
#include "data/recipe_db.h"
#include "data/recipe_lists.h"
#include "data/working_recipe.h"
#include "frame/device_helpers.h"
#include "frame/program_frame.h"
#include "frame/wide_text.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screens/cooking_page.h"
#include "screens/maintenance_banners.h"
#include "screens/phase_lists.h"
#include "statemachine/common_tail.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

namespace {

// Brings a cycle back to idle, either on a stop or after its last phase. end_cooking picks the
// page, sets cycle_ended and then calls stop_cooking, which reads that flag to choose the HACCP
// line and the closing notice. The order matters: the dirt count needs the phase data before the
// reset, and the end signal is set after it. A maintenance reminder counts as due only with
// parameter 46 at 0 and no date-soon descale request pending.
bool maintenance_due()
{
    return maint_requests != 0 && param_at(46) == 0 && !(maint_requests & MAINT_DESCALE_DATE_SOON);
}

} // namespace

void stop_cooking()
{
    (void)watchdog_command(WATCHDOG_KICK);
    // 1, 2.
    fan_hold_flags = 0;
    mode_stack_depth = 0;
    // Must run while current_phase still names the phase whose fields were changed; it is set to 1
    // further down.
    restore_saved_phase_fields();
    finish_icons_drawn = 0;
    cooking_page_vars.running_list_marks = 0;
    // 3.
    machine_state.resume_row.STATI = 0;
    reset_operating_mode();
    elapsed_minutes = 0;
    cooking_log_countdown = 0;
    core_at_phase_start = core_temp;
    spray_burst = 0;
    clear_core_history(param_at(191) != 0);
    cooking_page_vars.level_edit_mark = 0;
    // 4.
    if (shutting_down == 0)
        log_cooking_haccp(cycle_ended != 0 ? HACCP_COOK_END : HACCP_COOK_STOP);
    // 5.
    buzzer_request &= static_cast<std::uint8_t>(~BUZZER_NOTICE);
    clear_cycle_flag(CF_AUTO_PROGRAM);
    // Set here, not cleared; the next start clears it again.
    set_cycle_flag(CF_PREHEAT_REACHED);
    tick_flags[0] &= static_cast<std::uint8_t>(~0x10);
    preheat_hold = 0;
    preheat_cycle = 0;
    phase_minutes_left = 0;
    run_state = RUN_IDLE;
    probe_target_mask = probe_choice_mask = 0;
    total_minutes_left = 0;
    reminder_seconds = 0;
    near_end_minutes = 0;
    reset_badges_seen();
    // Both go back to phase 1 before the temperature display, the lists and the screen binding
    // below use them.
    current_phase = 1;
    shown_phase = 1;
    shown_temperature = chamber_setpoint;
    clear_cycle_flag(CF_COOL_DOWN);
    clear_cycle_flag(CF_POWER_FAIL_RESUME);
    clear_cycle_flag(CF_CORE_PHASE);
    damper_queue_close();
    clear_ctl_flag(0, CTL0_COOLING | CTL0_COOL_DOWN);
    rearm_setpoint_cap();
    // 6.
    show_set_temperature_of(shown_phase);
    // 7.
    if (recipe_from_builder == 0 && screen_code != SCREEN_RUNNING_PHASES && service_test_cycle == 0) {
        start_hint = 1;
        wide_copy(cooking_lines[0], language_text(25));
        wide_copy(cooking_lines[1], language_text(26));
    }
    // 8.
    if (screen_code == SCREEN_PAUSE || screen_code == SCREEN_CONFIRM) {
        // Leaves the popup for the page under it. This comes before step 10, which chooses the
        // list to redraw by screen_code.
        screen_code = previous_screen;
        show_page(previous_page, -1, 1);
    }
    (void)watchdog_command(WATCHDOG_KICK);
    // 9.
    if (recipe_from_builder != 0) {
        // The state is 5 without pending edits and 0 with some, but removed edits override both:
        // two pending and one removed give 3.
        phase_list_state = pending_edit_count == 0 ? 5 : 0;
        if (edits_removed != 0)
            phase_list_state = 3;
    }
    // 10.
    if (screen_code == SCREEN_RECIPE_COOKING || screen_code == SCREEN_PHASE_LIST_EDITED ||
        screen_code == SCREEN_PHASE_LIST) {
        show_phase_list(screen_code == SCREEN_PHASE_LIST ? 1 : 0);
    } else if (screen_code == SCREEN_RUNNING_PHASES) {
        list_half = 0;
        show_running_phases(0);
    }
    // 11.
    if (!preheat_page_shown() && service_test_cycle == 0) {
        recipe_list_row = 0;
        // At most 40 characters are copied, and the last element is forced to zero so that a
        // full-length name still ends.
        wide_ncopy(list_row_texts[1].data(), working_recipe.recipe_name.data(), 40);
        list_row_texts[1].back() = 0;
        clear_delayed_start();
        clear_resume_state();
    }
    // 12.
    if (level_mode != 0) {
        // Staggered tray timers are kept and normalised, which also yields the longest time;
        // others are simply reset.
        if (!cycle_flag(CF_LEVEL_TIMERS))
            reset_level_timers();
        else
            level_longest_time = normalise_level_timers();
    }
    // 13.
    if (screen_code != SCREEN_PHASE_LIST_EDITED && screen_code != SCREEN_PHASE_LIST &&
        screen_code != SCREEN_RUNNING_PHASES)
        bind_phase_to_screen(shown_phase);
    // 14. The closing notice.
    if (cycle_ended == 0) {
        // After a stop only a due reminder appears. After a finished cycle the reminder takes the
        // place of the end popup, so the two are not shown together.
        if (maintenance_due())
            show_maintenance_reminder(0);
    } else if (maintenance_due()) {
        show_maintenance_reminder(1);
    } else {
        show_notice_popup(SCREEN_COOKING_END, category_group == 0 ? 327 : 506, -1);
    }
    // 15.
    redraw_request = 1;
}

void end_cooking()
{
    clear_cooking_lines();
    // The phase-change screen gives way to the one before it, so that the tests below see the real
    // page.
    if (screen_code == SCREEN_PHASE_CHANGE)
        screen_code = previous_screen;
    if (recipe_from_builder == 0) {
        if (screen_code == SCREEN_RUNNING_PHASES) {
            list_half = 0;
            show_running_phases(0);
        } else {
            screen_code = SCREEN_MANUAL_COOKING;
            status_bar_kind = 2;
            show_page(PAGE_COOKING, -1, 1);
        }
    } else if (screen_code == SCREEN_RECIPE_COOKING) {
        // Zeroed before stop_cooking, which therefore skips its tray timer step for this page.
        level_mode = 0;
        show_page(PAGE_COOKING, -1, 1);
    } else {
        show_phase_list(screen_code == SCREEN_PHASE_LIST ? 1 : 0);
    }
    // Has to be 1 before stop_cooking runs, or the end would be logged and announced as a stop.
    // clear_per_cycle_state puts it back to 0 at the next start.
    cycle_ended = 1;
    count_phase_dirt();
    clear_cycle_flag(CF_SKIP_DIRT);
    stop_cooking();
    // Set after stop_cooking, which clears the notice bit of this same variable.
    buzzer_request = BUZZER_END;
    end_signal_seconds = 30;
    tick_flags[0] |= 0x02;
}
