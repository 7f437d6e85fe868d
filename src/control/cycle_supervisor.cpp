// cycle_supervisor.cpp - supervise_cycle, in the order of its steps.
//
// The link loss is latched apart from the alarm word, so it acts once per
// loss even where the alarm word is rebuilt every pass (demo mode), and the
// link can answer again. A delayed start that is armed is not started by
// the door.
#include "control/cycle_supervisor.h"

#include "control/alarm_detect.h"
#include "control/board_keys.h"
#include "control/boiler.h"
#include "control/cycle_access.h"
#include "control/cycle_operations.h"
#include "control/cycle_pages.h"
#include "control/cycle_state.h"
#include "control/finishing_steps.h"
#include "control/phase_scan.h"
#include "control/tick_service.h"
#include "data/haccp_log.h"
#include "data/machine_state.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/recipe_lists.h"
#include "data/working_recipe.h"
#include "frame/device_helpers.h"
#include "frame/wide_text.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screens/clock_fields.h"
#include "screens/cooking_page.h"
#include "screens/level_pages.h"
#include "screens/phase_lists.h"
#include "screens/phase_popups.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

// Advances the cooking cycle by one pass of ordered checks on shared global state: run_state,
// operating_mode, the alarm severity, the door and the link counter. Steps hand results to later
// ones through these globals, so the call order in supervise_cycle is part of the logic: the
// cooling target is computed before the chamber is compared with it, and the probe targets are
// read before the end of a phase is judged. A change of run_state already counts for the steps
// after it in the same pass. The operating mode comes last and runs the finishing, holding or
// delayed-start step.
std::uint8_t cooking_notice_flag = 0;

namespace {

bool cycle_runs() { return run_state != RUN_IDLE; }

void clear_mode_stack_top()
{
    // A depth at or past the end falls back to the last slot: with depth equal to MODE_STACK_SIZE
    // the entry cleared is MODE_STACK_SIZE - 1, so nothing outside the array is written.
    const std::size_t i = mode_stack_depth < MODE_STACK_SIZE ? mode_stack_depth : MODE_STACK_SIZE - 1;
    mode_stack[i] = 0;
}

void put_recipe_name_in_list()
{
    // Text entry 0 is skipped: list row 0 has its name in entry 1. A row beyond the texts is
    // ignored without an error.
    const std::size_t row = static_cast<std::size_t>(recipe_list_row) + 1;
    if (row < list_row_texts.size()) {
        wide_ncopy(list_row_texts[row].data(), working_recipe.recipe_name.data(), 40);
        list_row_texts[row].back() = 0;
    }
}

void update_cooling_target()
{
    const std::uint8_t unit = static_cast<std::uint8_t>(param_at(76) & 0xff);
    int target;
    // The 30 and 1 degrees are margins: converted as differences (54 and
    // 2 in Fahrenheit), never as temperatures.
    if (preheat_cycle == 0) {
        target = param_at(38);
    } else if (param_at(217) == 0) {
        target = phase_table[1].SET_CAMERA + c_to_display(30, DEC_TEMP_DIFFERENCE, unit);
    } else {
        const int v = auto_step_in_use().value;
        // With a step value of 200, parameter 217 at 10 and Celsius this gives 200 + 20 - 1 = 219.
        // The percentage is an integer division, so 5 percent of 155 adds 7.
        target = v + v * param_at(217) / 100 - c_to_display(1, DEC_TEMP_DIFFERENCE, unit);
    }
    // Saturates instead of wrapping: 40000 is stored as 32767, where a plain cast to 16 bits would
    // give -25536 and the chamber could not count as cold.
    cooling_target = static_cast<std::int16_t>(target > 32767 ? 32767 : (target < -32768 ? -32768 : target));
}

void count_phases()
{
    // Counts from phase 1 to the first one with MODO_COT 0, so a phase after a gap is left out: 1,
    // 2 and 4 filled give 2. The limit is tested first, which keeps the index at RECIPE_PHASES or
    // below.
    int count = 0;
    while (count < RECIPE_PHASES && phase_table[static_cast<std::size_t>(count + 1)].MODO_COT != 0)
        ++count;
    recipe_phase_count = static_cast<std::uint8_t>(count);
    if (operating_mode < MODE_OUTPUT_TEST) {
        // An empty recipe still shows one phase, and the count is at least the phase on screen: 2
        // phases with shown_phase at 3 give 3.
        int shown = count == 0 ? 1 : count;
        if (shown < shown_phase)
            shown = shown_phase;
        shown_phase_count = static_cast<std::uint16_t>(shown);
    }
}

void apply_alarm_severity()
{
    // An armed delayed start is left alone here; fire_delayed_start judges the alarms when its
    // time comes.
    if ((cycle_runs() || preheat_hold != 0) && alarm_severity() == 1 && operating_mode != MODE_DELAYED_START)
        stop_cooking();
    // Severity 2 interrupts the cycle without ending it: door_and_cooling returns from RUN_PREHEAT
    // to RUN_COOKING once the severity is 0 and its door and boiler conditions hold.
    if (run_state == RUN_COOKING && alarm_severity() == 2)
        run_state = RUN_PREHEAT;
    if (preheat_hold != 0 && alarm_severity() == 2) {
        preheat_hold = 0;
        clear_cycle_flag(CF_AUTO_PROGRAM);
        clear_cycle_flag(CF_PREHEAT_REACHED);
    }
}

void demo_preheat_reached()
{
    if (param_at(142) != 0 && cycle_flag(CF_AUTO_PROGRAM) && run_state == RUN_COOKING &&
        auto_step_in_use().value <= chamber_temp && preheat_page_shown()) {
        set_cycle_flag(CF_PREHEAT_REACHED);
        buzzer_request = BUZZER_NOTICE;
        thirty_second_countdown = 0;
    }
}

void handle_link_loss()
{
    if (link_alive_counter != 0) {
        link_loss_latched = 0;
        return;
    }
    if (link_loss_latched != 0)
        return;
    link_loss_latched = 1;
    // Replaces the whole word, so alarm bits set before the loss are dropped.
    alarm_word = alarm_mask(ALARM_NO_CONNECTION);
    relay_close();
    relay_link_flags &= static_cast<std::uint8_t>(~0x01);
    buzzer_command = 0;
    relay_rx_count = 0;
    if (cycle_runs())
        stop_cooking();
    preheat_hold = 0;
    clear_cycle_flag(CF_AUTO_PROGRAM);
    clear_cycle_flag(CF_PREHEAT_REACHED);
    relay_rx_expected = 52;
    relay_link_flags &= static_cast<std::uint8_t>(~0x04);
    // Empties the slot being run and no other. damper_sequencer then looks through the ring from
    // slot 0 for a command that is still queued. The index is tested because it is reduced modulo
    // the ring size in the sequencer, not here.
    if (damper_read_index < damper_queue.size())
        damper_queue[damper_read_index] = 0;
    // 9 is the value reminder_and_probe_choice asks for before it lets RUN_WAIT_BOILER go on to
    // cooking.
    boiler_state = 9;
    // Half by integer division, so 75 percent becomes 37; before the backlight is ready the level
    // is 1.
    if (param_at(142) == 0)
        backlight_command(BACKLIGHT_LEVEL, backlight_ready != 0 ? backlight_percent / 2 : 1);
}

void rebuild_page_under_end_question()
{
    redraw_request = 1;
    // Set before the switch, which chooses the rebuild by the screen being returned to and not by
    // the question being closed.
    screen_code = previous_screen;
    switch (screen_code) {
    case SCREEN_LEVELS:
        show_levels_half(list_half, level_cursor);
        break;
    case SCREEN_PHASE_LIST:
    case SCREEN_PHASE_LIST_EDITED:
    case SCREEN_RECIPE_COOKING:
        show_phase_list(screen_code == SCREEN_PHASE_LIST ? 1 : 0);
        break;
    case SCREEN_RUNNING_PHASES:
        show_running_phases(list_half);
        break;
    default:
        bind_phase_to_screen(shown_phase);
        show_page(previous_page, -1, 1);
        break;
    }
}

void end_wait()
{
    // Parameter 287 is both a switch and a time: 0 means there is no end wait, any other value is
    // also the phase time given when cooking goes on.
    if (run_state != RUN_END || param_at(287) == 0)
        return;
    const bool door_moved = cycle_flag(CF_DOOR_CHANGED);
    // Three events end the cooking: the countdown at 0, a door movement while parameter 288 is 0,
    // or input 0 toggled with its window over. If the toggle is set, the window is still open and
    // nothing else applies, neither branch acts and the wait continues.
    if (end_wait_seconds == 0 || (param_at(288) == 0 && door_moved) ||
        (cycle_flag(CF_INPUT0_TOGGLE) && end_input_window == 0)) {
        end_cooking();
        buzzer_request &= static_cast<std::uint8_t>(~BUZZER_END);
        buzzer_command = BUZZER_SILENCE;
    } else if (cycle_flag(CF_INPUT0_CHANGED) && !cycle_flag(CF_INPUT0_TOGGLE)) {
        // A second change of input 0 within the window: cooking goes on.
        log_cooking_haccp(HACCP_COOK_RESTART);
        cooking_log_countdown = static_cast<std::uint16_t>(param_at(132) * 60);
        run_state = RUN_COOKING;
        clear_cycle_flag(CF_LAMP_KEY);
        // The phase needs a new time before this pass goes further: end_of_phase runs later and
        // leaves a timed phase whose phase_minutes_left is 0.
        edit_phase_timer = edit_minutes_left = param_at(287);
        machine_state.resume_row.TIMER = param_at(287);
        store_running_phase_edit();
        buzzer_request &= static_cast<std::uint8_t>(~BUZZER_END);
        buzzer_command = BUZZER_SILENCE;
        if (screen_code == SCREEN_PHASE_CHANGE)
            rebuild_page_under_end_question();
    }
}

void door_and_cooling()
{
    const bool closed = door_is_closed();
    const bool moved = cycle_flag(CF_DOOR_CHANGED);
    // 9. Resume when the door is closed.
    if (closed && operating_mode != MODE_DELAYED_START &&
        ((run_state == RUN_PREHEAT && (!ctl_flag(0, CTL0_BOILER_HEATING) || cycle_flag(CF_NO_STEAM))) ||
         (run_state == RUN_PAUSED && moved && param_at(77) != 0))) {
        if (param_at(222) != 0 && recipe_category_flags[1] != 0) {
            spray_burst = 1;
            // Parameter 222 at 3 gives a burst count of 30.
            spray_on_left = static_cast<std::int16_t>(param_at(222) * 10);
        }
        // An alarm of severity 2 has just put the cycle into RUN_PREHEAT; without this test it
        // would be back in cooking in the same pass with the alarm still present.
        if (alarm_severity() == 0)
            run_state = RUN_COOKING;
        clear_ctl_flag(0, CTL0_BOILER_HEATING);
    }
    // 10. The door opened during a preheat hold.
    if (!closed && preheat_hold != 0) {
        preheat_hold = 0;
        clear_cycle_flag(CF_AUTO_PROGRAM);
        clear_cycle_flag(CF_PREHEAT_REACHED);
        // With preheat_cycle at 0, update_cooling_target takes its target from parameter 38 again.
        preheat_cycle = 0;
        buzzer_request &= static_cast<std::uint8_t>(~BUZZER_NOTICE);
        damper_queue_close();
    }
    // 11. The door opened while cooking.
    if (run_state == RUN_COOKING && !closed && door_check_off == 0) {
        // Step 9 takes RUN_PAUSED back to cooking only on a door change that leaves the door
        // closed, and only with parameter 77 set.
        run_state = RUN_PAUSED;
        damper_queue_close();
    }
    // 12. The end of cooling with the open door.
    const bool cooling = ctl_flag(0, CTL0_COOLING);
    // Evaluated even when no cooling runs, so spray_cooling is cleared in any pass that finds the
    // chamber at or below the target.
    const bool cold = chamber_temp <= cooling_target;
    if ((cooling && moved) || cold) {
        if (cooling) {
            // A preheat cycle counts as reached only if the target was met. With a target of 219,
            // a chamber at 219 sets CF_PREHEAT_REACHED, while a door movement at 230 breaks the
            // cooling off and refreshes instead.
            if (preheat_cycle == 0 || chamber_temp > cooling_target) {
                refresh_after_cooling();
            } else {
                clear_ctl_flag(0, CTL0_COOLING);
                set_cycle_flag(CF_PREHEAT_REACHED);
            }
        }
        clear_ctl_flag(0, CTL0_COOLING);
        spray_cooling = 0;
    }
    // 13. While the door is open.
    if (!closed) {
        // One alarm or warning bit keeps the whole request; without either, an end or notice
        // signal is silenced by the open door.
        if (buzzer_request != 0 && !(buzzer_request & (BUZZER_ALARM | BUZZER_WARNING))) {
            buzzer_request = 0;
            buzzer_command = BUZZER_SILENCE;
        }
        clear_cycle_flag(CF_OUTPUT_TEST_ON);
        spray_burst = 0;
        spray_on_left = 0;
    }
}

void reminder_and_probe_choice()
{
    // 14, 15.
    if (run_state == RUN_WAIT_BOILER && boiler_state == 9 && alarm_severity() == 0)
        run_state = RUN_COOKING;
    if (!cycle_runs()) {
        // Disarming here keeps a reminder left over from one cycle from showing as soon as the
        // next cycle runs.
        reminder_seconds = 0;
        clear_cycle_flag(CF_REMINDER_ARMED);
    }
    // 16. The cooking reminder.
    if (reminder_seconds == 0 && cycle_flag(CF_REMINDER_ARMED) && cycle_runs()) {
        show_notice_popup(SCREEN_COOKING_END, 549, 550);
        redraw_request = 19;
        // The seconds stay at 0, so without disarming the notice would open again on the next
        // pass.
        clear_cycle_flag(CF_REMINDER_ARMED);
        cooking_notice_flag = 1;
        buzzer_request |= BUZZER_MESSAGE;
    }
    // 17, 18. The core-probe choice of a multi-point phase.
    probe_target_mask = phase_probe_targets(current_phase);
    const bool choice_screen = screen_code == SCREEN_PROBE_CHOICE || screen_code == SCREEN_MANUAL_COOKING ||
                               screen_code == SCREEN_RECIPE_COOKING || screen_code == SCREEN_RUNNING_PHASES ||
                               screen_code == SCREEN_PHASE_LIST_EDITED || screen_code == SCREEN_PHASE_LIST;
    // The choice is shown when the targets differ from those last asked about. Bit 0x80 rules it
    // out, because end_of_phase reads that bit as the end of a core phase.
    if (cycle_runs() && (running_phase_slot().MODO_COT & MODE_MULTI_PROBE) && choice_screen &&
        probe_target_mask != probe_choice_mask && !(probe_target_mask & 0x80)) {
        show_probe_choice(level_cursor);
        buzzer_request = BUZZER_PHASE;
        probe_choice_mask = probe_target_mask;
    }
}

void end_of_phase()
{
    if (run_state != RUN_COOKING || operating_mode == MODE_HOLDING || cycle_flag(CF_AUTO_PROGRAM))
        return;
    const bool by_time = phase_minutes_left == 0 && running_phase_slot().SET_TIMER != PHASE_NO_TIME_LIMIT && !core_phase();
    // A missing probe blocks this end, so a reading that is not a temperature cannot finish the
    // phase.
    const bool by_probe = (probe_target_mask & 0x80) && core_phase() && core_temp != PROBE_MISSING;
    if (by_time || by_probe) {
        clear_cycle_flag(CF_SKIP_DIRT);
        advance_phase();
    }
}

bool delayed_start_time_reached()
{
    const int now[5] = {clock_now[CLOCK_NOW_YEAR], clock_now[CLOCK_NOW_MONTH], clock_now[CLOCK_NOW_DAY],
                        clock_now[CLOCK_NOW_HOUR], clock_now[CLOCK_NOW_MINUTE]};
    const int at[5] = {delayed_start.year, delayed_start.month, delayed_start.day, delayed_start.hour,
                       delayed_start.minute};
    // The first differing field decides, from the year down: 14:05 against 13:50 on the same day
    // is reached, although 5 is less than 50. Equal fields count as reached, and a start whose
    // minute was missed still fires later.
    for (int i = 0; i < 5; ++i)
        if (now[i] != at[i])
            return now[i] > at[i];
    return true;
}

void fire_delayed_start()
{
    clear_delayed_start();
    cooking_page_vars.delayed_start_mark = 0;
    clear_cooking_lines();
    recipe_list_row = 0;
    put_recipe_name_in_list();
    wide_ncopy(name_text.data(), working_recipe.recipe_name.data(), 40);
    name_text.back() = 0;
    if (level_mode != 0 && cycle_flag(CF_LEVEL_TIMERS))
        start_waiting_levels();
    reshow_by_recipe_kind({.maker_list_running = true});
    redraw_request = 1;
    // Any alarm severity other than 0 gives the start up for good: cooking is stopped, and the
    // armed time and the resume state are cleared.
    if (alarm_severity() == 0) {
        machine_state.resume_row.STATI = 0;
        // The mode leaves the delayed start before the state is saved, and the next pass no longer
        // comes through this case.
        operating_mode = 0;
        clear_mode_stack_top();
        save_resume_state();
        run_state = RUN_COOKING;
        buzzer_request = BUZZER_PHASE;
    } else {
        stop_cooking();
        put_recipe_name_in_list();
        clear_delayed_start();
        clear_resume_state();
        machine_state.resume_row.STATI = 0;
        reset_operating_mode();
    }
}

void operating_mode_step()
{
    switch (operating_mode) {
    case 0:
    case MODE_EDITOR_CLOSED:
        // An idle machine is kept at phase 1 for the next start. A pending power-failure resume is
        // excepted, as this would overwrite the phase it came back with.
        if (!cycle_runs() && !power_fail_resume()) {
            current_phase = 1;
            buzzer_request &= static_cast<std::uint8_t>(~BUZZER_PHASE);
        }
        if (finishing_step_due())
            begin_finishing_step(finishing_nibble());
        // The resume waits for as long as an alarm is present; its flag is cleared only after the
        // restart, so the request is not lost meanwhile.
        if (power_fail_resume() && alarm_severity() == 0) {
            start_cooking();
            clear_cycle_flag(CF_POWER_FAIL_RESUME);
        }
        break;
    case MODE_FINISHING:
        run_finishing_step();
        break;
    case MODE_HOLDING:
        run_holding_step();
        break;
    case MODE_DELAYED_START:
        if (delayed_start_time_reached())
            fire_delayed_start();
        break;
    default:
        break;
    }
}

} // namespace

void supervise_cycle()
{
    // The phase numbers index the working recipe; they may come back from
    // the state database with any value. The washing and descaling programs
    // number their own phases beyond 15 (up to 22) and index no recipe.
    const bool program_phases = operating_mode >= MODE_CL_CLEAN && operating_mode <= MODE_DRN_CLEAN;
    if (current_phase > RECIPE_PHASES && !program_phases)
        current_phase = RECIPE_PHASES;
    if (shown_phase > RECIPE_PHASES && !program_phases)
        shown_phase = RECIPE_PHASES;
    // 1 to 4.
    if (cycle_runs())
        preheat_hold = 0;
    update_cooling_target();
    count_phases();
    // 5 to 8.
    apply_alarm_severity();
    demo_preheat_reached();
    handle_link_loss();
    end_wait();
    // 9 to 13.
    door_and_cooling();
    // 14 to 18.
    reminder_and_probe_choice();
    // 19, 20.
    end_of_phase();
    operating_mode_step();
}
