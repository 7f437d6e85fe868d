// board_keys.cpp - handle_board_keys, in the order of its steps.
//
// START/STOP stops any cycle in a cooking context, also on the alarm page.
// A start that leaves no cycle running (an empty slot, a refused start) is
// never turned into a wait for the boiler.
#include "control/board_keys.h"

#include "control/alarm_detect.h"
#include "control/boiler.h"
#include "control/cycle_access.h"
#include "control/cycle_operations.h"
#include "control/cycle_pages.h"
#include "control/cycle_state.h"
#include "control/descaling.h"
#include "control/tick_service.h"
#include "data/alarm_log.h"
#include "data/haccp_log.h"
#include "data/machine_state.h"
#include "data/recipe_db.h"
#include "data/recipe_lists.h"
#include "data/working_recipe.h"
#include "frame/input_devices.h"
#include "frame/wide_text.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screens/alarm_texts.h"
#include "screens/cooking_page.h"
#include "screens/level_pages.h"
#include "screens/phase_lists.h"
#include "screens/popups.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

// Turns the key codes and flags from the board into actions on the cycle, the vent, the lamp, the
// buzzer and the cooling. handle_board_keys lets each step look at the same press and then clears
// the press bit, so that a press acts in one pass only. START/STOP is sorted by context: it stops
// a running cycle, starts one, or goes to the washing program. Starts depend on alarm_severity,
// and a start that needs steam is turned into a wait for the boiler.
std::uint8_t vent_key_held = 0;

namespace {

bool pressed(std::uint8_t key) { return board_key_code == key && (board_key_flags & 0x20); }
bool repeats(std::uint8_t key) { return board_key_repeat_code == key && (board_key_repeat_flags & 0x10); }
// Needs bits from both records: the code and bit 0x08 from the repeat record, and bit 0x40 from
// the press flags. None of the three tests uses up its bits.
bool tapped(std::uint8_t key)
{
    return board_key_repeat_code == key && (board_key_repeat_flags & 0x08) && (board_key_flags & 0x40);
}

// Clears the entry at index mode_stack_depth itself, not the one below it. A depth at or beyond
// the size is brought back to the last entry.
void clear_mode_stack_top()
{
    const std::size_t i = mode_stack_depth < MODE_STACK_SIZE ? mode_stack_depth : MODE_STACK_SIZE - 1;
    mode_stack[i] = 0;
}

void manual_vent()
{
    // Set before any of the exits below, so it follows the key even where the vent may not be
    // moved.
    vent_key_held = (pressed(BOARD_KEY_VENT) || repeats(BOARD_KEY_VENT) || tapped(BOARD_KEY_VENT)) ? 1 : 0;
    // Has to come before the idle exit below; otherwise a cycle that ended with the vent opened by
    // key would leave the damper open.
    if (run_state == RUN_IDLE && cycle_flag(CF_VENT_KEY_OPEN) && vent_open_ticks == 0) {
        clear_cycle_flag(CF_VENT_KEY_OPEN);
        damper_queue_close();
    }
    if ((working_recipe.recipe_finishes & FINISH_VENT_KEY_OFF) || screen_code == SCREEN_ALARM || !door_is_closed() ||
        operating_mode >= 18 || operating_mode == MODE_FINISHING || operating_mode == MODE_HOLDING ||
        ctl_flag(0, CTL0_COOLING) || run_state == RUN_IDLE)
        return;
    PhaseSlot &phase = running_phase_slot();
    // The key works only in convection with no humidity and no vent setting in the phase. Here the
    // flag is dropped without queueing a close command.
    if ((phase.MODO_COT & MODE_MASK) != MODE_CONVECTION || phase.SET_UMIDITA != 0 || phase.PREAP_SFIATO != 0) {
        clear_cycle_flag(CF_VENT_KEY_OPEN);
        return;
    }
    const std::int16_t hold_seconds = param_at(255);
    // With parameter 255 at zero there is no timed opening: a tap flips the vent bit of the
    // running phase, and only while that phase is the one shown.
    if (hold_seconds == 0) {
        if (tapped(BOARD_KEY_VENT) && shown_phase == current_phase)
            phase.MODO_COT ^= MODE_VENT_OPEN;
        return;
    }
    if (phase.MODO_COT & MODE_VENT_OPEN)
        return;
    if (vent_key_held != 0 && shown_phase == current_phase) {
        set_cycle_flag(CF_VENT_KEY_OPEN);
        damper_queue_open();
        // Ten ticks per second: parameter 255 = 12 gives 120. Each pass with the key held starts
        // the time again, so it runs from the release.
        vent_open_ticks = static_cast<std::uint16_t>(hold_seconds * 10);
    } else if (vent_open_ticks == 0 && cycle_flag(CF_VENT_KEY_OPEN)) {
        clear_cycle_flag(CF_VENT_KEY_OPEN);
        damper_queue_close();
    }
    // The vent stays open for the hold time after the damper took the command.
    const std::size_t slot = damper_read_index < damper_queue.size() ? damper_read_index : 0;
    if (damper_queue[slot] == DAMPER_CMD_OPEN && vent_open_ticks != 0)
        vent_open_ticks = static_cast<std::uint16_t>(hold_seconds * 10);
}

void stop_by_key()
{
    // Done first because the branches below choose the page by screen_code.
    if (screen_code == SCREEN_PHASE_CHANGE)
        screen_code = previous_screen;
    stop_cooking();
    if (level_mode != 0) {
        show_levels_half(list_half, level_cursor);
    } else if (screen_code == SCREEN_MANUAL_COOKING) {
        status_bar_kind = 2;
        show_page(PAGE_COOKING, -1, 1);
    } else if (screen_code == SCREEN_COOKING_OPTIONS || screen_code == SCREEN_OPTION_ROW2) {
        show_page(current_page, 0, 1);
    } else if (screen_code != SCREEN_PAUSE && screen_code != SCREEN_BOILER_COUNTERS && screen_code != SCREEN_REMINDER &&
               screen_code != SCREEN_MODE_BLOCKED_NOTE) {
        show_page(current_page, -1, 1);
    }
}

void start_delayed_now()
{
    clear_delayed_start();
    cooking_page_vars.delayed_start_mark = 0;
    clear_cooking_lines();
    // Row 0 of the list maps to text row 1. The bound is checked before the copy, and the last
    // character is set to zero because a name that fills the row may come without an end mark.
    const std::size_t row = static_cast<std::size_t>(recipe_list_row) + 1;
    if (row < list_row_texts.size()) {
        wide_ncopy(list_row_texts[row].data(), working_recipe.recipe_name.data(), 40);
        list_row_texts[row].back() = 0;
    }
    reshow_by_recipe_kind({.maker_list_running = true, .clear_level_mark = true});
    recipe_list_row = 0;
    redraw_request = 1;
    machine_state.resume_row.STATI = 0;
    operating_mode = 0;
    clear_mode_stack_top();
    // This path ends the key handling, so the start does not pass through start_by_state or the
    // wait for the boiler. With an alarm that has a severity, the cycle is stopped and the mode
    // stack emptied instead.
    if (alarm_severity() == 0) {
        save_resume_state();
        run_state = RUN_COOKING;
    } else {
        stop_cooking();
        mode_stack_depth = 0;
        operating_substate = 0;
    }
}

// Step 6.2.6: START by run state.
void start_by_state()
{
    // start_stop_key has already stopped a running cycle on a key press, so a press normally gets
    // here with the oven idle. Pausing and resuming are for the start that comes from the probe
    // note.
    clear_ctl_flag(0, CTL0_BOILER_HEATING);
    switch (run_state) {
    case RUN_IDLE:
        start_cooking();
        break;
    case RUN_COOKING:
        run_state = RUN_PAUSED;
        clear_ctl_flag(0, CTL0_COOLING);
        // Alarm and warning requests survive the pause: a request of 9 (end and warning) becomes
        // 8.
        buzzer_request &= static_cast<std::uint8_t>(~(BUZZER_END | BUZZER_PHASE | BUZZER_NOTICE | BUZZER_MESSAGE));
        break;
    case RUN_PAUSED:
        // With the door open the cycle stays paused, except in a burner test with the door check
        // switched off.
        if (door_is_closed() || (burner_test_active != 0 && door_check_off != 0)) {
            run_state = RUN_COOKING;
            clear_ctl_flag(0, CTL0_COOLING);
            if (level_mode != 0 && cycle_flag(CF_LEVEL_TIMERS)) {
                buzzer_request &= static_cast<std::uint8_t>(~BUZZER_NOTICE);
                start_waiting_levels();
                show_levels_half(list_half, level_cursor);
                redraw_request = 1;
            }
        }
        break;
    default:
        break;
    }
}

void start_by_key()
{
    clear_cycle_flag(CF_PROBE_NOTE_CONFIRMED);
    if (preheat_hold != 0) {
        clear_cycle_flag(CF_AUTO_PROGRAM);
        clear_cycle_flag(CF_PREHEAT_REACHED);
        preheat_hold = 0;
    }
    // Lockouts and retry counts are released before any check, so even a press that starts nothing
    // gives the burners new tries.
    clear_ctl_flag(0, CTL0_CAVITY_LOCKOUT);
    reset_cavity_burner_retries();
    clear_ctl_flag(2, CTL2_BOILER_LOCKOUT);
    reset_boiler_burner_retries();

    if (operating_mode == MODE_DELAYED_START) {
        start_delayed_now();
        return;
    }
    if (screen_code == SCREEN_PROBE_NOTE) {
        if (level_mode != 0) {
            show_levels_half(list_half, level_cursor);
            redraw_request = 1;
        }
        screen_code = previous_screen;
    }
    // A preheat indicator without a preheat cycle makes START show the prompt only; nothing is
    // started by this press.
    if (preheat_indicator != 0 && preheat_cycle == 0) {
        show_start_prompt();
        return;
    }
    // The start is refused and the recipe's page shown again. The lockout release above has still
    // taken effect.
    if (alarm_severity() != 0 || screen_code == SCREEN_RECIPE_CHOICE) {
        reshow_by_recipe_kind({.clear_level_mark = true});
        shown_alarm_number = 255;
        sixty_second_countdown = 0;
        return;
    }
    start_by_state();
    // Tested after the start because run_state tells whether a cycle came of it. boiler_state 9 or
    // the no-steam flag skips the wait.
    if (run_state != RUN_IDLE && ctl_flag(0, CTL0_BOILER_OPERATIVE) && boiler_state != 9 && !cycle_flag(CF_NO_STEAM))
        run_state = RUN_WAIT_BOILER;
}

// Only the change to paused is logged; resuming writes no entry.
void toggle_wash_pause()
{
    control_flags[1] ^= CTL1_WASH_PAUSED;
    if (ctl_flag(1, CTL1_WASH_PAUSED))
        log_cleaning_haccp(HACCP_CLEAN_PAUSE);
}

void washing_key()
{
    const std::uint8_t mode = operating_mode;
    if ((mode >= MODE_FAST_CLEAN && mode <= MODE_HARD_PLUS_CLEAN) || mode == MODE_HARD_CLEAN_PURVEL ||
        mode == MODE_HARD_PLUS_CLEAN_PURVEL) {
        // In substate 2 with parameter 218 at zero the press confirms the step instead of pausing.
        // MODE_FAST_CLEAN has no such confirmation and pauses.
        if (operating_substate == 2 && param_at(218) == 0 && mode != MODE_FAST_CLEAN)
            set_ctl_flag(3, CTL3_WASH_STEP_CONFIRMED);
        else
            toggle_wash_pause();
    } else if (mode == MODE_DE_CLEAN || mode == MODE_PURVEL || mode == MODE_DRN_CLEAN) {
        if (mode == MODE_DE_CLEAN && wash_phase == 8)
            wash_phase = 9;
        else
            toggle_wash_pause();
    } else if (mode == MODE_CL_CLEAN) {
        if (operating_substate == 2)
            operating_substate = 3;
        else
            toggle_wash_pause();
    } else {
        return;
    }
    // Comes after the toggle on purpose: a press during a flame block may just have set the pause,
    // and clearing it here lets the wash go on with fresh burner tries.
    if (alarm_word & alarm_mask(ALARM_CAVITY_FLAME_BLOCK)) {
        clear_ctl_flag(0, CTL0_CAVITY_LOCKOUT);
        clear_ctl_flag(1, CTL1_WASH_PAUSED);
        reset_cavity_burner_retries();
    }
    if (alarm_word & alarm_mask(ALARM_BOILER_FLAME_BLOCK)) {
        clear_ctl_flag(2, CTL2_BOILER_LOCKOUT);
        clear_ctl_flag(1, CTL1_WASH_PAUSED);
        reset_boiler_burner_retries();
    }
}

void start_stop_key()
{
    const bool phase1_mode = (phase_table[1].MODO_COT & MODE_MASK) != 0;
    const bool auto_mode = (auto_step_in_use().type & MODE_MASK) != 0;
    const bool key = pressed(BOARD_KEY_START_STOP);
    // Stopping is tested before starting, so one press cannot do both. Delayed start is left out
    // here but allowed below, so START in that mode begins the cycle at once.
    if (key && (phase1_mode || auto_mode) && run_state != RUN_IDLE && operating_mode < MODE_DELAYED_START) {
        stop_by_key();
        return;
    }
    const bool probe_note_start =
        cycle_flag(CF_DOOR_CLOSED_NOW) && cycle_flag(CF_PROBE_NOTE_CONFIRMED) && screen_code == SCREEN_PROBE_NOTE;
    if ((key || probe_note_start) && (phase1_mode || (preheat_cycle != 0 && auto_mode)) && screen_code != SCREEN_ALARM &&
        screen_code != SCREEN_PHASE_LIST_LOAD && screen_code != SCREEN_WASH_REMINDER &&
        operating_mode <= MODE_DELAYED_START) {
        start_by_key();
        return;
    }
    // What is left is a press that neither stops nor starts a cooking cycle; washing_key ignores
    // it outside the cleaning modes.
    if (key && screen_code != SCREEN_ALARM)
        washing_key();
}

void cooling_key()
{
    if (!(pressed(BOARD_KEY_COOLING) || cycle_flag(CF_COOLING_KEY_INJECTED)))
        return;
    // Returns before the injected flag is cleared, so an injected press stays pending until the
    // mode allows cooling.
    if (!(operating_mode < 18 || operating_mode > 20) || operating_mode == MODE_HOLDING)
        return;
    clear_cycle_flag(CF_COOLING_KEY_INJECTED);
    // Both door alarms are in the keep mask and would otherwise stay in the word after the new
    // press.
    alarm_word &= ~alarm_mask(ALARM_OPEN_DOOR_COOLING);
    if (door_is_closed()) {
        // Cooling needs an open door. Above parameter 38 the user is told so by the alarm; at or
        // below it the press does nothing.
        if (chamber_temp > param_at(38))
            alarm_word |= alarm_mask(ALARM_DOOR_NOT_OPEN);
        return;
    }
    alarm_word &= ~alarm_mask(ALARM_DOOR_NOT_OPEN);
    if (!ctl_flag(0, CTL0_COOLING)) {
        if (chamber_temp <= param_at(38))
            return;
        set_ctl_flag(0, CTL0_COOLING);
        clear_cycle_flag(CF_DOOR_CHANGED);
        if (run_state == RUN_IDLE) {
            // Only an idle oven gets these fan steps; a cycle in progress keeps its own.
            fan_step_seconds = {300, param_at(6), 300, param_at(6)};
            fan_hold_flags = 0;
        }
        fan_cycle_state = param_at(2) == 0 ? 4 : 2;
        fan_cycle_ticks = static_cast<std::uint16_t>(param_at(6) * 10);
        if (screen_code == SCREEN_PHASE_LIST || screen_code == SCREEN_PHASE_LIST_EDITED) {
            show_phase_list(screen_code == SCREEN_PHASE_LIST ? 1 : 0);
            redraw_request = 1;
        }
    } else {
        // The refresh runs while the cooling flag is still set; keep this order.
        refresh_after_cooling();
        clear_ctl_flag(0, CTL0_COOLING);
    }
}

} // namespace

void handle_board_keys()
{
    // 1.
    if (pressed(BOARD_KEY_CLEAR_LOG) && screen_code == SCREEN_ALARM_LOG)
        delete_alarm_log_bg();
    // 2, 3.
    manual_vent();
    // 4. Lamp.
    if (pressed(BOARD_KEY_LAMP)) {
        buzzer_request &= static_cast<std::uint8_t>(~BUZZER_END);
        cycle_flags[CF_LAMP_KEY.byte] ^= CF_LAMP_KEY.mask;
        // The timer is eight bits wide, so only the low byte of parameter 75 counts: 300 would
        // give 44.
        lamp_timer = static_cast<std::uint8_t>(param_at(75) & 0xff);
    }
    // 5. The home key silences a sounding buzzer.
    if (tapped(BOARD_KEY_HOME) && buzzer_request != 0)
        buzzer_command = BUZZER_SILENCE;
    // 6, 7.
    start_stop_key();
    cooling_key();
    // 8.
    board_key_flags &= static_cast<std::uint8_t>(~0x20);
}
