// phase_advance.cpp - advance_phase moves the cycle to the next phase or
// decides what follows the last one (the end, the end wait or the holding
// step); store_running_phase_edit commits a time edit of the running phase.
#include "control/alarm_detect.h"
#include "control/board_keys.h"
#include "control/cycle_access.h"
#include "control/cycle_operations.h"
#include "control/cycle_pages.h"
#include "control/cycle_state.h"
#include "control/setpoints.h"
#include "control/tick_service.h"
#include "data/haccp_log.h"
#include "data/machine_state.h"
#include "data/recipe_db.h"
#include "data/working_recipe.h"
#include "data/working_recipe_copy.h"
#include "frame/device_helpers.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screens/cooking_page.h"
#include "screens/phase_lists.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

namespace {

// Moves a cycle out of its running phase and takes in time edits made to that phase. advance_phase
// resets what belongs to the old phase, then takes one of three paths: the next phase, the holding
// step, or the end with its optional wait. The path updates the shared cycle state and the resume
// row, and after it advance_phase saves the resume state and refreshes the page.
// store_running_phase_edit is the other entry; it can also turn an end wait back into cooking.
void clear_spray_timers()
{
    spray_period_ticks = 0;
    spray_period_alt_ticks = 0;
    spray_on_left = 0;
    spray_missed_ticks = 0;
    spray_carry_ticks = 0;
    clear_ctl_flag(2, CTL2_SPRAY_ALT);
}

// advance_phase zeroes fan_hold_flags before it picks a path, so the bit set here lasts until the
// next phase change.
void hold_fan_cycle(std::int16_t run, std::int16_t pause)
{
    set_fan_cycle(run, pause);
    fan_hold_flags |= 0x01;
    fan_cycle_ticks = 0;
    fan_cycle_state = 4;
}

// The last phase is over and no holding option follows.
void end_or_wait()
{
    const PhaseSlot &running = running_phase_slot();
    // The cycle ends at once when the wait is disabled, when the phase has a timer below 1, or
    // when it is resuming after a power failure.
    if (param_at(287) == 0 || running.SET_TIMER < 1 || power_fail_resume()) {
        end_cooking();
        return;
    }
    run_state = RUN_END;
    log_cooking_haccp(HACCP_COOK_END_COOKING);
    cooking_log_countdown = static_cast<std::uint16_t>(param_at(132) * 60);
    // Parameter 288 is in minutes: 2 gives a wait of 120 seconds.
    end_wait_seconds = static_cast<std::uint16_t>(param_at(288) * 60);
    // Added to the pending requests instead of replacing them, and store_running_phase_edit takes
    // off just this bit when more time is given.
    buzzer_request |= BUZZER_END;
    show_notice_popup(SCREEN_PHASE_CHANGE, category_group == 0 ? 327 : 506, 608);
    redraw_request = 1;
    machine_state.resume_row.TIMER = 0;
}

// The last phase is over and the holding option m begins (operating mode 9).
void begin_holding(int option)
{
    // Comes before SET_SPILLONE is read below, so the core target is taken after the saved fields
    // are back in place.
    restore_saved_phase_fields();
    machine_state.resume_row.STATI = MODE_HOLDING;
    operating_mode = MODE_HOLDING;
    finish_option = static_cast<std::int16_t>(option);
    // A target that is already set, such as the one count_recipe_phases loads, is kept; zero means
    // take the option's own temperature.
    if (holding_chamber_target == 0)
        holding_chamber_target = holding_temperature(option);
    holding_core_target = phase_table[clamp_phase(current_phase)].SET_SPILLONE;
    if (holding_core_target != 0)
        cooking_page_vars.shows_core_target = 1;
    elapsed_minutes = 0;
    clear_cycle_flag(CF_HOLD_CORE_ENTERED);
    hold_fan_cycle(param_at(115), param_at(43));
    // Option 1 holds with the damper open, options 2 and 3 with it closed.
    if (option == 1)
        damper_queue_open();
    else
        damper_queue_close();
    buzzer_request = BUZZER_PHASE;
    minute_event_countdown = 0;
    log_cooking_haccp(HACCP_COOK_SAMPLE);
    cooking_log_countdown = static_cast<std::uint16_t>(param_at(132) * 60);
    if (holding_core_target == 0)
        cooking_page_vars.running_list_marks |= 0x01;
    else
        core_at_phase_start = core_temp;
}

// The order matters: the saved fields are restored, the dirt is counted and the old phase is
// compared with the next while current_phase still points to the ending phase. What follows the
// increment reads the new phase.
void begin_next_phase()
{
    // 3.1 to 3.4
    clear_cooking_lines();
    restore_saved_phase_fields();
    count_phase_dirt();
    const PhaseSlot &ending = running_phase_slot();
    const PhaseSlot &next = phase_table[clamp_phase(current_phase + 1)];
    if (next.SET_VENTOLE != ending.SET_VENTOLE)
        fan_change_ticks = 40;
    // Taken before current_phase moves, because the fan decision further down needs to know how
    // the former phase ran.
    const bool fan_pulse_before = (ending.MODO_COT & MODE_FAN_PULSE) != 0;
    current_phase = clamp_phase(current_phase + 1);
    clear_cycle_flag(CF_VENT_PREOPENED);
    PhaseSlot &phase = running_phase_slot();
    vent_preopen_minutes = vent_preopen_for(phase.SET_TIMER, phase.PREAP_SFIATO);
    // 3.5 The page.
    if (screen_code == SCREEN_RUNNING_PHASES) {
        // Phases 1 to 6 are on the first half of the list, later ones on the second.
        list_half = current_phase > 6 ? 1 : 0;
        show_running_phases(list_half);
    } else if (screen_code == SCREEN_MANUAL_COOKING || screen_code == SCREEN_RECIPE_COOKING) {
        list_half = current_phase > 6 ? 1 : 0;
        draw_subpage(695, 550, 77);
        status_bar_kind = 2;
        draw_subpage(556, 0, 0);
    }
    redraw_request = 1;
    if (screen_code == SCREEN_PHASE_OPTIONS)
        cooking_page_vars.option_phase = current_phase;
    // 3.6 to 3.9
    (void)watchdog_command(WATCHDOG_KICK);
    (void)save_working_recipe();
    (void)watchdog_command(WATCHDOG_KICK);
    if (phase.SET_TIMER != PHASE_NO_TIME_LIMIT) {
        phase_minutes_left = phase.SET_TIMER;
        cooking_minute_countdown = 59;
        cooking_save_countdown = 29;
    }
    // A phase without a time limit or with a core target has no known length, so the total is 0
    // instead of a misleading sum.
    total_minutes_left = phase.SET_TIMER == PHASE_NO_TIME_LIMIT || phase.SET_SPILLONE != 0
                             ? 0
                             : minutes_from_phase(current_phase, phase.SET_TIMER);
    machine_state.resume_row.NUM_F = current_phase;
    // 3.10 The shown temperature and the cool-down towards a lower set-point.
    if (!cycle_flag(CF_COOL_DOWN) && phase.SET_CAMERA < chamber_temp)
        shown_temperature = phase.SET_CAMERA;
    // Compares with the set-point in force, not with the measured temperature. Going from 220 to
    // 160 with the chamber at 215 sets the cool-down flag, and the display takes 160 if
    // CF_COOL_DOWN was clear.
    if (phase.SET_CAMERA < chamber_setpoint) {
        clear_cycle_flag(CF_COOL_DOWN);
        set_ctl_flag(0, CTL0_COOL_DOWN);
    }
    // 3.11, 3.12
    clear_spray_timers();
    clear_cycle_flag(CF_CORE_PHASE);
    // phase_probe_targets keeps bits once they are stored, so one left over from the old phase
    // would count as a reached target in the new one.
    probe_target_mask = probe_choice_mask = 0;
    if (phase.SET_SPILLONE == 0) {
        machine_state.resume_row.TIMER = phase_minutes_left;
    } else {
        set_cycle_flag(CF_CORE_PHASE);
        machine_state.resume_row.TIMER = 0;
    }
    // 3.13 to 3.15
    if (phase.MODO_COT & MODE_STEAM)
        rearm_setpoint_cap();
    // Two pulse phases in a row do not restart the pulse timing; it is loaded on entry from a
    // phase without pulses.
    if (phase.MODO_COT & MODE_FAN_PULSE) {
        if (!fan_pulse_before && current_phase != 1)
            hold_fan_cycle(param_at(143), param_at(144));
    } else {
        compute_fan_cycle();
    }
    if (phase.MODO_COT & MODE_VENT_OPEN) {
        set_ctl_flag(2, CTL2_VENT_OPTION);
        vent_open_ticks = static_cast<std::uint16_t>(param_at(279) * 10);
    }
    // 3.16
    buzzer_request = BUZZER_PHASE;
    clear_cycle_flag(CF_SKIP_DIRT);
    minute_event_countdown = 0;
    log_cooking_haccp(HACCP_COOK_END_CYCLE);
    // The phase change has just been logged, so the periodic interval starts afresh: parameter 132
    // at 5 gives 300.
    cooking_log_countdown = static_cast<std::uint16_t>(param_at(132) * 60);
    if (phase.SET_SPILLONE != 0)
        core_at_phase_start = core_temp;
    if (phase.MODO_COT & MODE_DELTA_T)
        set_temperature = phase.SET_CAMERA;
}

// On these screens advance_phase neither binds the phase nor shows the page again, so a notice
// such as the one from end_or_wait is not drawn over.
bool page_keeps_its_screen()
{
    switch (screen_code) {
    case SCREEN_PHASE_CHANGE:
    case SCREEN_PHASE_LIST_EDITED:
    case SCREEN_COOKING_END:
    case SCREEN_RUNNING_PHASES:
    case SCREEN_NEAR_END:
    case SCREEN_PROBE_NOTE:
    case SCREEN_BOILER_COUNTERS:
    case SCREEN_REMINDER:
    case SCREEN_MODE_BLOCKED_NOTE:
        return true;
    default:
        return false;
    }
}

} // namespace

// Precondition for the last phase with a holding option: the mode must be 0 or MODE_EDITOR_CLOSED,
// or the call returns with just current_phase clamped. The other cases go ahead in whatever mode
// is set.
void advance_phase()
{
    current_phase = clamp_phase(current_phase);
    const bool last = last_phase(current_phase);
    // Options above 3 count as 3, which agrees with the default case in count_recipe_phases.
    const int holding = holding_nibble() > 3 ? 3 : holding_nibble();
    // A holding option while an editor or the finishing step is in force:
    // nothing happens; the supervisor calls again once the mode is back.
    if (last && holding != 0 && operating_mode != 0 && operating_mode != MODE_EDITOR_CLOSED)
        return;

    // 1.
    if (heating_requests & 0x01)
        clear_ctl_flag(1, CTL1_NO_FIRST_HEAT);
    else
        set_ctl_flag(1, CTL1_NO_FIRST_HEAT);
    clear_ctl_flag(2, 0x03);
    // Must stay ahead of the three paths, because hold_fan_cycle sets a bit here that a later
    // reset would wipe out.
    fan_hold_flags = 0;
    spray_period_ticks = 0;
    spray_missed_ticks = 0;
    spray_carry_ticks = 0;
    reminder_seconds = 0;
    if (shown_phase > current_phase)
        shown_phase = current_phase;

    // 2, 3.
    if (last && holding == 0)
        end_or_wait();
    else if (last)
        begin_holding(holding);
    else
        begin_next_phase();

    // 4, 5.
    shown_phase = current_phase;
    // Saved after the path has run, so a restart finds the new phase and timer. Preheating and the
    // service test leave the stored state alone.
    if (!preheat_page_shown() && service_test_cycle == 0)
        save_resume_state();
    if (!page_keeps_its_screen()) {
        bind_phase_to_screen(shown_phase);
        show_page(current_page, -1, 1);
        redraw_request = 1;
    }
}

void store_running_phase_edit()
{
    // An edit is taken just for the phase that is running; with another phase shown, only the
    // totals at the end are worked out again.
    if (run_state != RUN_IDLE && shown_phase == current_phase) {
        PhaseSlot &phase = running_phase_slot();
        phase.SET_TIMER = edit_phase_timer;
        // Compared before phase_minutes_left is overwritten below, so an unchanged remaining time
        // causes no save and no edit mark.
        if (phase_minutes_left != edit_minutes_left) {
            machine_state.resume_row.TIMER = edit_minutes_left;
            (void)save_working_recipe();
            save_resume_state();
            set_cycle_flag(CF_TIME_EDITED);
        }
        phase_minutes_left = edit_minutes_left;
        edit_phase_timer = 0;
        // A reminder may not lie beyond the remaining time: with 600 seconds set and 4 minutes
        // left it becomes 240, while with 10 minutes left it stays.
        if (cycle_flag(CF_REMINDER_ARMED) && edit_minutes_left < reminder_seconds / 60 && phase.SET_TIMER > 0)
            reminder_seconds = std::int32_t{edit_minutes_left} * 60;
        if (phase.PREAP_SFIATO != 0 && vent_preopen_minutes != 0) {
            clear_cycle_flag(CF_VENT_PREOPENED);
            vent_preopen_minutes = vent_preopen_for(edit_minutes_left, phase.PREAP_SFIATO);
        }
        // New time given during the end wait resumes the cooking and silences the end signal.
        if (run_state == RUN_END) {
            run_state = RUN_COOKING;
            buzzer_request &= static_cast<std::uint8_t>(~BUZZER_END);
        }
    }
    if (run_state != RUN_IDLE) {
        total_minutes_left = minutes_from_phase(current_phase, phase_minutes_left);
        near_end_minutes = total_minutes_left;
    }
}
