// cycle_start.cpp - start_cooking: a cycle set up and started from the page
// on which START was given (a preheat page, a level page or a recipe).
//
// Also called while a cycle runs (the START prompt): the running phase's
// minutes and the fan cycle are then kept.
#include "control/alarm_detect.h"
#include "control/core_rise.h"
#include "control/cycle_access.h"
#include "control/cycle_operations.h"
#include "control/cycle_pages.h"
#include "control/cycle_state.h"
#include "control/maintenance_requests.h"
#include "control/phase_scan.h"
#include "control/setpoints.h"
#include "control/tick_service.h"
#include "control/tray_timers.h"
#include "data/haccp_log.h"
#include "data/machine_state.h"
#include "data/recipe_write.h"
#include "data/working_recipe.h"
#include "data/working_recipe_copy.h"
#include "frame/device_helpers.h"
#include "frame/wide_text.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/screen_kit.h"
#include "screens/cooking_page.h"
#include "screens/level_pages.h"
#include "screens/maintenance_banners.h"
#include "screens/phase_lists.h"
#include "screens/popups.h"
#include "statemachine/common_tail.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

namespace {

// Sets up a cycle from the page START was given on. start_cooking first clears what belongs to one
// cycle, then goes by screen_code: a preheat page runs start_preheat, a level page gets its cursor
// placed or an empty-phase note, and a shown phase with a nonzero MODO_COT goes on to
// start_recipe_cycle. That function reads the old run_state to tell a fresh start from START
// during a running cycle, so run_state is overwritten only after the minutes and the fan cycle are
// settled. record_and_rebuild comes last, because it displays and stores values computed before
// it.
bool level_page_shown()
{
    return screen_code == SCREEN_LEVELS || screen_code == SCREEN_LEVEL_COOKING || screen_code == SCREEN_LEVEL_EDITOR;
}

void kick() { (void)watchdog_command(WATCHDOG_KICK); }

// Runs on every start, also when a cycle is already running. It therefore leaves run_state,
// phase_minutes_left and elapsed_minutes alone: start_recipe_cycle still needs them to decide what
// to keep.
void clear_per_cycle_state()
{
    cooking_page_vars.running_list_marks = 0;
    if (heating_requests & 0x01)
        clear_ctl_flag(1, CTL1_NO_FIRST_HEAT);
    else
        set_ctl_flag(1, CTL1_NO_FIRST_HEAT);
    clear_ctl_flag(2, 0x03);
    cycle_elapsed_minutes = 0;
    cycle_ended = 0;
    reminder_seconds = 0;
    level_tick_minute = 0;
    level_probe_snapshot.fill(0);
    near_end_minutes = 0;
    reset_badges_seen();
    // Only the notice bit is dropped; other requests in buzzer_request stay pending.
    buzzer_request &= static_cast<std::uint8_t>(~BUZZER_NOTICE);
    preheat_hold = 0;
    clear_cycle_flag(CF_AUTO_PROGRAM);
    clear_cycle_flag(CF_PREHEAT_REACHED);
    clear_cycle_flag(CF_PREHEAT_PAGE);
    rearm_setpoint_cap();
    clear_core_history(param_at(191) != 0);
    spray_period_ticks = 0;
    spray_period_alt_ticks = 0;
    spray_on_left = 0;
    spray_missed_ticks = 0;
    spray_carry_ticks = 0;
    clear_ctl_flag(2, CTL2_SPRAY_ALT);
    fan_hold_flags = 0;
    // The phase table is scanned again only when a preheat came before. Starting a preheat over a
    // preheat also passes here, and start_preheat then sets preheat_cycle back to 1.
    if (preheat_cycle != 0) {
        preheat_cycle = 0;
        scan_phase_table();
    }
    cooking_minute_countdown = 59;
    cooking_save_countdown = 29;
    cooking_page_vars.level_edit_mark = 0;
}

// Pairs the measured chamber temperature with the setpoint, so chamber_setpoint must be final
// before the call. The recipe start loads it from the running phase first; a preheat shows the
// setpoint already in force.
void show_shown_temperature()
{
    shown_temperature_state = static_cast<float>(chamber_temp);
    shown_temperature = chamber_setpoint;
}

// Step 2: a preheat on the automatic step of the preheat pages.
void start_preheat()
{
    // Preheat page A uses status bar kind 1 and the single page 783. Any other preheat page uses
    // kind 7 and three pages, shown in the order 626, 629, 615.
    const bool page_a = screen_code == SCREEN_SPECIAL_CYCLE_A;
    status_bar_kind = page_a ? 1 : 7;
    probe_target_mask = probe_choice_mask = 0;
    show_shown_temperature();
    // A preheat started here runs as RUN_COOKING, not RUN_PREHEAT; preheat_cycle and
    // CF_AUTO_PROGRAM, set below, are what mark it as a preheat.
    run_state = RUN_COOKING;
    clear_cycle_flag(CF_POWER_FAIL_RESUME);
    clear_cycle_flag(CF_CORE_PHASE);
    phase_minutes_left = 0;
    clear_cycle_flag(CF_PREHEAT_REACHED);
    set_cycle_flag(CF_AUTO_PROGRAM);
    preheat_cycle = 1;
    clear_cooking_lines();
    if (page_a) {
        set_line_by_door();
        show_page(783, -1, 1);
    } else {
        set_text_slot(10, door_is_closed() ? 471 : 470);
        show_page(626, -1, 1);
        show_page(629, -1, 1);
        show_page(615, -1, 1);
    }
    redraw_request = 1;
    compute_fan_cycle();
    log_cooking_haccp(HACCP_COOK_START);
    // The parameter is scaled by 60, so a value of 2 gives 120. The result fits the 16-bit
    // countdown up to a parameter of 1092.
    cooking_log_countdown = static_cast<std::uint16_t>(param_at(132) * 60);
}

// Step 3: the level pages position themselves on the level the tray timers report.
void prepare_level_page()
{
    start_hint = 0;
    clear_cooking_lines();
    if (cycle_flag(CF_LEVEL_TIMERS)) {
        // Only the low six bits carry the level, and the result is capped at the last level
        // record.
        int i = level_timers_tick() & 0x3f;
        if (i >= LEVEL_RECORDS)
            i = LEVEL_RECORDS - 1;
        // With parameter 235 at 200 or less, the second half starts above level_count(); otherwise
        // it starts at 11. The cursor is then limited to 0..9. Without paging, 11 gives half 1 and
        // cursor 1, while 10 stays in half 0 and is cut from 10 to 9. With paging and six levels,
        // 7 gives half 1 and 7 - 10 = -3, raised to 0.
        const bool paged = param_at(235) <= 200;
        list_half = (paged ? i > level_count() : i >= 11) ? 1 : 0;
        const int cursor = i - 10 * list_half;
        level_cursor = static_cast<std::uint8_t>(cursor < 0 ? 0 : (cursor > 9 ? 9 : cursor));
    }
    redraw_request = 1;
}

// Step 5.3: the page drawn at the start.
void draw_start_page()
{
    if (screen_code == SCREEN_MANUAL_COOKING || screen_code == SCREEN_RUNNING_PHASES) {
        start_hint = 0;
        wide_copy(cooking_lines[0], to_wide(""));
        set_line_by_door();
        // The kind is capped at 3, so the overlay is one of pages 401 to 404.
        const int kind = cooking_page_vars.status_message_kind > 3 ? 3 : cooking_page_vars.status_message_kind;
        draw_subpage(static_cast<std::int16_t>(401 + kind), 0, 0);
        draw_status_bar();
        // draw_subpage keeps the current page, so the cooking page has to be named here. The
        // running phase list is left as the current page.
        if (screen_code == SCREEN_MANUAL_COOKING)
            current_page = PAGE_COOKING;
        redraw_request = 1;
    } else if (screen_code == SCREEN_RECIPE_COOKING) {
        start_hint = 0;
        wide_copy(cooking_lines[0], to_wide(""));
        set_line_by_door();
        draw_subpage(cooking_page_vars.status_message_kind == 0 ? 414 : 415, 0, 0);
        draw_status_bar();
        current_page = PAGE_COOKING;
        redraw_request = 1;
    } else {
        set_line_by_door();
    }
}

// Step 5.15: the remaining-time display of the cooking page.
void set_remaining_display()
{
    const PhaseSlot &running = running_phase_slot();
    // The clamp turns a phase count of 0 into index 1, which keeps the access inside the table.
    const PhaseSlot &last = phase_table[clamp_phase(recipe_phase_count)];
    const bool uses_core = core_probe_in_use != 0;
    const bool running_is_last = current_phase >= recipe_phase_count;
    // Time is shown only if the last phase has no core value, the running phase has a timer, and
    // either no probe is in use or the last phase is running. If the timer is 0 and the core
    // branch below does not apply either, the display fields keep their former values.
    if (last.SET_SPILLONE == 0 && (!uses_core || running_is_last) && running.SET_TIMER != 0) {
        // 135 minutes left become 2 hours and 15 minutes with kind 2. The limits are 59 for kind
        // 1, 60 to 599 for kind 2 and 600 upwards for kind 4; a phase without time limit is tested
        // first and gives kind 3 whatever the total.
        cooking_page_vars.remaining_hours = static_cast<std::int16_t>(total_minutes_left / 60);
        cooking_page_vars.remaining_minutes = static_cast<std::int16_t>(total_minutes_left % 60);
        if (running.SET_TIMER == PHASE_NO_TIME_LIMIT)
            cooking_page_vars.remaining_kind = 3;
        else if (total_minutes_left < 60)
            cooking_page_vars.remaining_kind = 1;
        else if (total_minutes_left < 600)
            cooking_page_vars.remaining_kind = 2;
        else
            cooking_page_vars.remaining_kind = 4;
    } else if (last.SET_SPILLONE != 0 || (uses_core && !running_is_last)) {
        // Kind 0 goes with the measured core temperature instead of a time.
        cooking_page_vars.remaining_kind = 0;
        cooking_page_vars.remaining_core = core_temp;
    }
}

// Compares a terminated copy, because the name array may be filled to its last element. WideText
// must be able to hold as many characters as the name has.
bool is_named(const RecipeText &name, int text)
{
    WideText copy{};
    wide_ncopy(copy.data(), name.data(), static_cast<int>(name.size()));
    copy.back() = 0;
    return wide_compare(copy.data(), language_text(text)) == 0;
}

void set_cycle_lines()
{
    start_hint = 0;
    wide_copy(cooking_lines[0], to_wide(""));
    set_line_by_door();
}

// Step 5.15: the recently used list, the resume row's page, the working
// recipe saved and the page rebuilt.
void record_and_rebuild()
{
    // Needs current_phase and total_minutes_left in their final form, and CF_POWER_FAIL_RESUME not
    // yet cleared, since the reminder test at the end still asks for it.
    shown_phase = current_phase;
    set_remaining_display();
    // Builder recipes, level programs, unsaved recipes and those still carrying text 17 or 310 as
    // their name are not written. The result is ignored, so a failed write does not hold up the
    // start.
    if (recipe_from_builder == 0 && level_mode == 0 && recipe_unsaved == 0 &&
        !is_named(working_recipe.recipe_name, 17) && !is_named(working_recipe.recipe_name, 310))
        (void)write_recipe_db(10);
    ConfRow &row = machine_state.resume_row;
    // Level mode is tested first and wins over a builder recipe. MORVEL gets level_mode + 1, so
    // level mode 1 is stored as 2.
    if (level_mode != 0) {
        row.STATO = SCREEN_LEVELS;
        row.COPIA_STRUCT = 768;
        row.MORVEL = static_cast<std::uint16_t>(level_mode + 1);
    } else if (recipe_from_builder != 0) {
        row.STATO = SCREEN_PHASE_LIST_EDITED;
        row.COPIA_STRUCT = 705;
    } else {
        row.STATO = SCREEN_MANUAL_COOKING;
        row.COPIA_STRUCT = PAGE_COOKING;
    }
    // The watchdog is kicked on both sides of the save, so that the time the save takes is not
    // added to the drawing before or after it.
    kick();
    (void)save_working_recipe();
    kick();
    if (screen_code == SCREEN_RUNNING_PHASES) {
        set_cycle_lines();
        cooking_page_vars.page_flags.fill(0);
        // Phases 1 to 6 are on the first half of the list; phase 7 is the first to open the second
        // half.
        list_half = current_phase > 6 ? 1 : 0;
        show_running_phases(list_half);
    } else if (screen_code == SCREEN_MANUAL_COOKING) {
        bind_phase_to_screen(shown_phase);
        set_line_by_door();
        show_page(PAGE_COOKING, -1, 1);
    } else if (screen_code == SCREEN_PHASE_LIST || screen_code == SCREEN_PHASE_LIST_EDITED) {
        set_cycle_lines();
        cooking_page_vars.page_flags.fill(0);
        show_phase_list(screen_code == SCREEN_PHASE_LIST ? 1 : 0);
    } else if (level_page_shown()) {
        show_levels_half(list_half, level_cursor);
    }
    save_resume_state();
    // The reminder needs an open request that is either a descale-hours one or backed by the
    // override flag, and a cycle that uses steam or humidity. It is held back on the pause screen
    // and after a power failure. When shown, it replaces the run_state chosen in step 5.12 with
    // RUN_PAUSED.
    if (param_at(46) == 0 && maint_requests != 0 &&
        (cycle_flag(CF_MAINT_OVERRIDE) || (maint_requests & (MAINT_DESCALE_HOURS | MAINT_DESCALE_HOURS_SOON))) &&
        (!cycle_flag(CF_NO_STEAM) || cycle_flag(CF_HUMIDITY_USED)) && screen_code != SCREEN_PAUSE &&
        !power_fail_resume()) {
        show_maintenance_reminder(3);
        run_state = RUN_PAUSED;
    }
}

// Step 5: the recipe cycle.
void start_recipe_cycle()
{
    // Read once at the top, so that step 5.12 judges the page START came from even if a popup
    // changes screen_code in between.
    const bool level_page = level_page_shown();
    // 5.1
    probe_target_mask = probe_choice_mask = 0;
    // A first guess from phase 1, or from the shown phase on a resume. Step 5.7 clears the flag
    // again if the running phase has a timer.
    put_cycle_flag(CF_CORE_PHASE,
                   phase_table[1].SET_SPILLONE != 0 || (power_fail_resume() && shown_phase_slot().SET_SPILLONE != 0));
    // 5.2
    if (store_on_start != 0 && (screen_code == SCREEN_MANUAL_COOKING || screen_code == SCREEN_RUNNING_PHASES)) {
        (void)write_recipe_db(18);
        // The request is used up by one start. Clearing recipe_unsaved here also lets
        // record_and_rebuild write the recipe to the recently used list in step 5.15.
        store_on_start = 0;
        recipe_unsaved = 0;
        cooking_page_vars.recipe_list_states.fill(0);
    }
    // 5.3
    draw_start_page();
    kick();
    // 5.4
    if (core_probe_in_use != 0) {
        // Severity 0 asks for the pause popup, except in a delayed start or a resume; severity 2
        // only zeroes the countdown. Other severities change nothing here.
        const std::uint8_t severity = alarm_severity();
        if (severity == 0 && operating_mode != MODE_DELAYED_START && !power_fail_resume())
            show_pause_popup();
        else if (severity == 2)
            sixty_second_countdown = 0;
    }
    // 5.5 An open time edit of the running cycle is committed.
    if (run_state != RUN_IDLE && operating_mode == MODE_TIME_EDITOR) {
        // Must happen before step 5.7 drops the editor mode. The cycle is not idle, so step 5.8
        // keeps the edited minutes, and the total and the vent time below are worked out from
        // them.
        shown_phase_slot().SET_TIMER = edit_phase_timer;
        if (edit_minutes_left != phase_minutes_left)
            machine_state.resume_row.TIMER = edit_minutes_left;
        phase_minutes_left = edit_minutes_left;
        edit_phase_timer = 0;
    }
    // 5.6
    clear_cycle_flag(CF_VENT_PREOPENED);
    vent_preopen_minutes = vent_preopen_for(shown_phase_slot().SET_TIMER, shown_phase_slot().PREAP_SFIATO);
    mode_stack_depth = 0;
    log_cooking_haccp(HACCP_COOK_START);
    cooking_log_countdown = static_cast<std::uint16_t>(param_at(132) * 60);
    if (running_phase_slot().SET_SPILLONE != 0)
        core_at_phase_start = core_temp;
    // 5.7
    if (operating_mode != MODE_DELAYED_START) {
        // A delayed start keeps its mode through the start; an open editor or any other mode falls
        // back to 0.
        operating_mode = 0;
        mode_stack[0] = 0;
    }
    operating_substate = 0;
    current_phase = clamp_phase(current_phase);
    shown_phase = current_phase;
    probe_target_mask = probe_choice_mask = 0;
    // Taken after current_phase is clamped, because the reference stays bound to this slot for the
    // rest of the function.
    const PhaseSlot &running = running_phase_slot();
    if (running.SET_TIMER != 0)
        clear_cycle_flag(CF_CORE_PHASE);
    // 5.8
    if (!power_fail_resume() && run_state == RUN_IDLE) {
        // A fresh start loads the full phase time, unless the phase has no limit. A resume keeps
        // the minutes left but restarts elapsed_minutes. START during a running cycle takes
        // neither branch and keeps both.
        elapsed_minutes = 0;
        if (running.SET_TIMER != PHASE_NO_TIME_LIMIT)
            phase_minutes_left = running.SET_TIMER;
    } else if (power_fail_resume()) {
        elapsed_minutes = 0;
        cooking_minute_countdown = 59;
        cooking_save_countdown = 29;
    }
    // 5.9
    total_minutes_left = minutes_from_phase(current_phase, phase_minutes_left);
    // 5.10
    chamber_setpoint = running.SET_CAMERA;
    // Cooling down is requested only when the chamber is hotter than the new setpoint: 150 against
    // 80 sets the flag, equal values do not.
    if (chamber_setpoint < chamber_temp) {
        set_ctl_flag(0, CTL0_COOL_DOWN);
        clear_cycle_flag(CF_COOL_DOWN);
    }
    // 5.11
    if (run_state == RUN_IDLE) {
        // Only a start from idle sets the fan cycle. Bit 0 of fan_hold_flags has to be set after
        // clear_per_cycle_state, which zeroes that byte.
        if (running.MODO_COT & MODE_FAN_PULSE) {
            set_fan_cycle(param_at(143), param_at(144));
            fan_hold_flags |= 0x01;
            fan_cycle_ticks = 0;
            fan_cycle_state = 4;
        } else {
            compute_fan_cycle();
        }
    }
    // 5.12
    show_shown_temperature();
    // With synchronised tray timers a level page starts paused. The tests for RUN_IDLE above
    // depend on the old value, so this assignment must stay below them.
    run_state = (level_page && cycle_flag(CF_LEVEL_TIMERS)) ? RUN_PAUSED : RUN_COOKING;
    // 5.13
    ConfRow &row = machine_state.resume_row;
    row.NUM_P = static_cast<std::uint16_t>(recipe_id);
    row.MORVEL = level_mode != 0 ? static_cast<std::uint16_t>(level_mode + 1) : recipe_from_builder;
    row.NUM_F = shown_phase;
    // -1 in the resume row stands for a phase without time limit.
    row.TIMER = shown_phase_slot().SET_TIMER == PHASE_NO_TIME_LIMIT ? static_cast<std::int16_t>(-1) : phase_minutes_left;
    boiler_hours_at_start = machine_state.boiler_counters.ORE_BOILER / 6;
    // 5.14
    if (screen_code == SCREEN_MANUAL_COOKING || screen_code == SCREEN_RECIPE_COOKING) {
        draw_subpage(695, 325, 148);
        status_bar_kind = 2;
        draw_subpage(556, 0, 0);
        current_page = PAGE_COOKING;
        redraw_request = 1;
    }
    kick();
    // 5.15
    if (service_test_cycle == 0 && burner_test_active == 0)
        record_and_rebuild();
    // 5.16
    clear_cycle_flag(CF_POWER_FAIL_RESUME);
}

} // namespace

void start_cooking()
{
    kick();
    clear_per_cycle_state();
    // Remembered before start_preheat redraws the page, because the choice further down needs the
    // same answer.
    const bool preheat_page = preheat_page_shown();
    if (preheat_page)
        start_preheat();
    else if (level_page_shown()) {
        // An empty shown phase starts nothing: the note appears, and closing it leads back to the
        // level cooking screen. previous_screen is therefore set before screen_code changes.
        if (shown_phase_slot().MODO_COT == 0) {
            previous_screen = SCREEN_LEVEL_COOKING;
            previous_page = PAGE_COOKING;
            set_text_slot(1, 334);
            set_text_slot(2, 335);
            set_text_slot(3, 430);
            screen_code = SCREEN_EMPTY_PHASE_NOTE;
            show_message_box(PAGE_MESSAGE, 0, 1, 0);
        } else {
            prepare_level_page();
        }
    }
    // Also covers an empty phase on pages other than the level pages; there the mode is reset
    // without a note.
    if (shown_phase_slot().MODO_COT == 0 || preheat_page)
        reset_operating_mode();
    else
        start_recipe_cycle();
    // Test cycles skip record_and_rebuild, and the resume state is cleared so that none is left
    // behind from them.
    if (service_test_cycle != 0 || burner_test_active != 0)
        clear_resume_state();
}
