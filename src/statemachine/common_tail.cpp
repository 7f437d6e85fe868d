// common_tail.cpp - the end of every pass of the screen state machine.
//
// Four parts in a fixed order: the live refresh of the cooking pages, the
// phase lists and the running overview (only in the cooking contexts), the
// reminders, the alarm page, and the presentation. Each badge is drawn over
// the page without rebuilding it, and only when its value differs from what
// it last showed; refresh_page presents at most once per pass. The alarm page
// comes when an alarm is new, when an alarm of REPEATED_ALARMS comes or goes,
// and every 60 s while one of them is active; it records where to return, and
// a probe choice returns to the page it was opened over.
#include "statemachine/common_tail.h"

#include "control/alarm_detect.h"
#include "control/board_status.h"
#include "control/control_pass.h"
#include "control/cycle_access.h"
#include "control/cycle_operations.h"
#include "control/cycle_state.h"
#include "control/maintenance_requests.h"
#include "control/pending_edits.h"
#include "control/phase_scan.h"
#include "control/setpoints.h"
#include "control/tick_service.h"
#include "control/tray_timers.h"
#include "data/machine_state.h"
#include "data/param_store.h"
#include "data/working_recipe.h"
#include "frame/input_devices.h"
#include "frame/program_frame.h"
#include "frame/wide_text.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/screen_kit.h"
#include "screens/alarm_texts.h"
#include "screens/clock_fields.h"
#include "screens/cooking_page.h"
#include "screens/level_pages.h"
#include "screens/maintenance_banners.h"
#include "screens/page_overlays.h"
#include "screens/phase_lists.h"
#include "screens/phase_popups.h"
#include "screens/special_cycles.h"
#include "screens/ui_text.h"
#include "screens/washing_pages.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <algorithm>
#include <cstdio>

// One flag per status line of the cooking pages, indexed by BADGE_*. status_lines sets a flag when
// it writes that line, so the text is not written again on the next pass, and clears all four
// together when a state ends; phase_snap_back drops the steam flag on its own.
std::array<std::uint8_t, 4> status_badge_flags{};
// Last values drawn on the phase lists. A phase that differs from badge_phase_seen rebuilds the
// whole list, while a different temperature or minute count redraws just its badge.
std::uint16_t badge_phase_seen = 0;
std::int16_t badge_minutes_seen = 0;
std::int16_t badge_temperature_seen = 0;
// Copies of set_temp_state and time_state from the last comparison in tail_live_refresh; a
// difference asks for a redraw of the page and not of one field.
std::uint8_t set_temp_state_copy = 0;
std::uint8_t time_state_copy = 0;
// The alarm word as tail_alarm_page last evaluated it. Its XOR with the current word shows which
// alarms came or went.
std::uint64_t alarm_word_seen = 0;
// 0xFFFF stands for no held button; tail_present restores it as soon as no finger is on the
// screen.
std::uint16_t held_button = 0xFFFF;
std::uint8_t held_button_pending = 0;

namespace {

// The bit is set while the door is closed, so door_open tests for its absence.
constexpr std::uint16_t kDoorClosed = 0x0002;  // board_inputs
constexpr std::int16_t kPhaseRowPitch = 51;
constexpr std::int16_t kPhaseRowTop = 106;
constexpr std::int16_t kTimeFieldX = 201;
constexpr std::int16_t kTimeFieldY = 446;
constexpr std::int16_t kVentX = 390;
constexpr std::int16_t kVentY = 250;
constexpr std::int16_t kFanX = 390;
constexpr std::int16_t kFanY = 376;
constexpr std::int16_t kSetTemperatureX = 100;
constexpr std::int16_t kSetTemperatureY = 250;
constexpr std::int16_t kPreheatSetTemperatureX = 132;
constexpr std::int16_t kPreheatSetTemperatureY = 339;
constexpr std::int16_t kChamberX = 224;
constexpr std::int16_t kChamberY = 321;
constexpr std::int16_t kPreheatChamberX = 259;
constexpr std::int16_t kPreheatChamberY = 418;
constexpr std::int16_t kPageRunningPhases = 712;
constexpr std::int16_t kPageSpecialCycleA = 783;
constexpr std::int16_t kPageStatusLinesFirst = 401;
constexpr std::int16_t kPageListStatusFirst = 628;

bool cycle_runs() { return run_state != RUN_IDLE; }
bool on(std::uint8_t screen, std::initializer_list<std::uint8_t> screens)
{
    return std::find(screens.begin(), screens.end(), screen) != screens.end();
}
bool door_open() { return (board_inputs & kDoorClosed) == 0; }
bool idle_for_more_than(int seconds) { return now_time - last_input_time > seconds; }
std::int16_t shown_chamber() { return static_cast<std::int16_t>(shown_temperature_state); }
// A slot without mode bits counts as empty: it ends the recipe for final_phase and keeps
// set-points from being shown on the cooking page.
bool has_mode(const PhaseSlot &phase) { return (phase.MODO_COT & PHASE_MODE_MASK) != 0; }
// The code is a bit position and must be below the width of alarm_word, because a larger shift is
// undefined. alarm_page_due therefore tests for NO_ALARM_SHOWN before it calls this.
bool active(unsigned code) { return (alarm_word >> code) & 1u; }

PhaseSlot &final_phase()
{
    // Starts at slot 1 and advances while the next slot has a mode: with modes in slots 1 to 3 and
    // none in 4 it returns slot 3. Slot 1 is returned even when it is empty, and phases behind a
    // gap are not found. The n < RECIPE_PHASES test comes first and keeps the index n + 1 within
    // RECIPE_PHASES.
    int n = 1;
    while (n < RECIPE_PHASES && has_mode(phase_table[static_cast<std::size_t>(n + 1)]))
        ++n;
    return phase_table[static_cast<std::size_t>(n)];
}
// Compares addresses, not contents, so two phases with equal settings are still told apart. This
// needs running_phase_slot to refer to the slot inside phase_table itself.
bool running_is_last() { return &running_phase_slot() == &final_phase(); }

// The slot (1 to 3) of the pending edit of `kind` for the running phase, 0 none.
int pending_slot(std::uint8_t kind)
{
    for (int i = 0; i < 3; ++i) {
        const PendingEdit &e = pending_edits[static_cast<std::size_t>(i)];
        // The search stops at the first empty entry, so the edits must be kept packed from index
        // 0; an edit behind a gap would not be found.
        if (e.phase == PENDING_EMPTY_PHASE)
            break;
        if (e.kind == kind && e.phase == current_phase)
            return i + 1;
    }
    return 0;
}

// y of the running phase's row on the lists; on the running overview rows
// count from the half shown.
std::int16_t phase_row_y(int extra = 0)
{
    // The overview holds six phases per half. Phase 8 on half 1 becomes row 2, so y = 2 * 51 + 106
    // = 208; on the other lists the phase number is used as it is.
    int p = current_phase;
    if (screen_code == SCREEN_RUNNING_PHASES)
        p -= 6 * list_half;
    return static_cast<std::int16_t>(p * kPhaseRowPitch + kPhaseRowTop + extra);
}
// Phases 1 to 6 give half 0 and phases 7 to 12 give half 1; subtracting 1 first is what keeps
// phase 6 in the first half.
bool running_phase_in_half_shown() { return list_half == (current_phase - 1) / 6; }

void draw_list_badge(std::int16_t page, std::int16_t x, std::int16_t y)
{
    // The badge and the status bar are pages of their own, so the number of the list page is kept
    // here and put back at the end. Otherwise later code would take the status bar for the current
    // page.
    const std::int16_t beneath = current_page;
    badge_x = x;
    badge_y = y;
    saved_page = beneath;
    show_page(page, -1, 1);
    // The offset must be back at 0 before the status bar is drawn, since it is meant for the badge
    // page alone.
    badge_x = 0;
    badge_y = 0;
    show_page(static_cast<std::int16_t>(PAGE_STATUS_BAR_FIRST + status_bar_kind), -1, 1);
    current_page = beneath;
    redraw_request = 160;
}

void rebuild_list()
{
    if (screen_code == SCREEN_RUNNING_PHASES)
        show_running_phases(list_half);
    else
        show_phase_list(screen_code == SCREEN_PHASE_LIST ? 1 : 0);
    redraw_request = 161;
}

// --- A. live refresh -----------------------------------------------------------

void phase_snap_back()
{
    // Applies when the user looks at a phase later than the running one. An earlier phase, an idle
    // oven and the phase options screen are left alone.
    if (shown_phase <= current_phase || !cycle_runs() || screen_code == SCREEN_PHASE_OPTIONS)
        return;
    // param(74) is the number of seconds without input after which the page returns to the running
    // phase.
    if (on(screen_code, {SCREEN_MANUAL_COOKING, SCREEN_RECIPE_COOKING}) && idle_for_more_than(param(74))) {
        clear_text(cooking_lines[0]);
        status_badge_flags[BADGE_STEAM] = 0;
        // A slot that was opened but got no mode is taken out of the phase count again; the test
        // against 0 stops the count from wrapping or going negative.
        if (!has_mode(shown_phase_slot()) && shown_phase_count > 0)
            --shown_phase_count;
        // Forgetting the last notified minute lets near_end_notice come again for the running
        // phase: with 3 minutes left, 0 differs from 3 and the notice is due.
        near_end_minutes = 0;
        shown_phase = current_phase;
        bind_phase_to_screen(current_phase);
        show_page(PAGE_COOKING, -1, 1);
        refresh_page();
    }
    // Also reached while a later phase is still on view, so that phase is bound and drawn anew on
    // each such pass.
    if (screen_code == SCREEN_MANUAL_COOKING && cooking_page_variant == 0 && has_mode(shown_phase_slot())) {
        bind_phase_to_screen(shown_phase);
        show_page(PAGE_COOKING, -1, 1);
        redraw_request = 1;
    }
}

// The remaining time (or the core temperature) in the header of the lists.
void remaining_field()
{
    const std::int16_t x = screen_code == SCREEN_PHASE_LIST_EDITED ? 210 : 461;
    constexpr std::int16_t y = 3;
    const bool holding = operating_mode == MODE_HOLDING;
    const bool hold_core = holding && holding_core_target != 0;
    // Decides by the end of the whole cycle and not of the running phase: time counts when the
    // last phase has no core set-point, or when holding has no core target.
    const bool ends_by_time = (holding || final_phase().SET_SPILLONE == 0) && !hold_core;
    const PhaseSlot &phase = running_phase_slot();
    if (ends_by_time && (core_probe_in_use == 0 || running_is_last())) {
        const bool has_time = holding ? !hold_core : phase.SET_TIMER != 0;
        // Compares with badge_minutes_seen but does not update it. list_badges does that further
        // down, after its own time badge, so this function has to run before that badge or the
        // header would miss the change.
        if (!has_time || phase_minutes_left == badge_minutes_seen)
            return;
        // Holding shows the minutes of its own phase, cooking the minutes of all that is left. 75
        // minutes become 1 h 15 min on page 673; 600 minutes become 10 h 0 min on page 675. The
        // clamps keep the values within 8 bits and turn a negative rest into 0.
        const int minutes = holding ? phase_minutes_left : total_minutes_left;
        left_hours = static_cast<std::uint8_t>(std::clamp(minutes / 60, 0, 255));
        left_minutes = static_cast<std::uint8_t>(std::clamp(minutes % 60, 0, 59));
        std::int16_t page;
        if (phase.SET_TIMER == PHASE_TIME_UNLIMITED) {
            left_time_icon = 3;
            page = 674;
        } else if (minutes < 60) {
            left_time_icon = 1;
            page = 672;
        } else if (minutes < 600) {
            left_time_icon = 2;
            page = 673;
        } else {
            left_time_icon = 4;
            page = 675;
        }
        draw_badge(page, x, y);
        redraw_request = 160;
        return;
    }
    // Reached when the cycle ends by core temperature, or when it ends by time but a core probe is
    // in use in a phase before the last. In the second case the running phase decides whether
    // there is a single core value to show.
    const PhaseSlot &owner = ends_by_time ? phase : final_phase();
    // A multi-probe phase has no single core temperature for this field, and an unchanged value
    // needs no drawing.
    if ((owner.MODO_COT & PHASE_MULTIPROBE) || core_temp == left_core_value)
        return;
    left_time_icon = 0;
    left_core_value = core_temp;
    draw_badge(671, x, y);
    redraw_request = 160;
}

void list_badges()
{
    const PhaseSlot &phase = running_phase_slot();
    const bool holding = operating_mode == MODE_HOLDING;
    const bool hold_core = holding && holding_core_target != 0;
    const bool overview = screen_code == SCREEN_RUNNING_PHASES;
    const bool plain = screen_code == SCREEN_PHASE_LIST;

    // A new phase moves the highlighted row, and a vent pre-opening that has run out changes the
    // running phase's row, so single badges are not enough. The return skips them for this pass,
    // because the list has just been drawn whole.
    if (badge_phase_seen != current_phase ||
        (phase.PREAP_SFIATO != 0 && vent_preopen_minutes == 0 && !cycle_flag(CF_VENT_PREOPENED))) {
        rebuild_list();
        return;
    }
    remaining_field();

    const std::int16_t chamber = shown_chamber();
    if (chamber != badge_temperature_seen) {
        phase_chamber_value = chamber;
        if (overview) {
            if (running_phase_in_half_shown())
                draw_list_badge(33, 234, phase_row_y());
        } else if (plain) {
            // Kind 0 is the pending chamber edit. The slot number picks the page: 33 without an
            // edit, 34 to 36 for slots 1 to 3. The running overview uses page 33 without looking
            // for pending edits.
            const int s = pending_slot(0);
            draw_list_badge(static_cast<std::int16_t>(s ? 33 + s : 33), 234, phase_row_y());
        } else {
            const int s = pending_slot(0);
            draw_list_badge(static_cast<std::int16_t>(s ? 63 + s : 63), 153, phase_row_y());
        }
        badge_temperature_seen = chamber;
    }

    const bool ends_by_core = holding ? hold_core : phase.SET_SPILLONE != 0;
    // probe_choice_readings[0] serves here as the last core temperature drawn. The badge appears
    // only if the phase, or holding, ends by core temperature and the phase has one probe.
    if (!(phase.MODO_COT & PHASE_MULTIPROBE) && core_temp != probe_choice_readings[0] && ends_by_core) {
        phase_core_value = core_temp;
        if (overview) {
            if (running_phase_in_half_shown())
                draw_list_badge(37, 344, phase_row_y());
        } else if (plain) {
            const int s = pending_slot(2);
            draw_list_badge(static_cast<std::int16_t>(s ? 42 + s : 42), 234, phase_row_y());
        } else {
            const int s = pending_slot(2);
            // Kind 2 is the pending core edit, on pages 37 to 40 for this list; the badge sits one
            // pixel higher than the others in its row.
            draw_list_badge(static_cast<std::int16_t>(s ? 37 + s : 37), 226, phase_row_y(-1));
        }
        probe_choice_readings[0] = core_temp;
    }

    // While holding, the core target decides between time and core temperature; otherwise the
    // phase's own timer does, and a value of 0 or below gives no time badge.
    const bool ends_by_time = holding ? !hold_core : phase.SET_TIMER > 0;
    if (phase_minutes_left != badge_minutes_seen && ends_by_time) {
        // A phase that has overrun shows 0 minutes instead of a negative time.
        const int minutes = std::max<int>(phase_minutes_left, 0);
        phase_hours = static_cast<std::uint8_t>(std::min(minutes / 60, 255));
        phase_minutes = static_cast<std::uint8_t>(minutes % 60);
        const bool hours = phase_hours != 0;
        if (overview) {
            if (running_phase_in_half_shown())
                draw_list_badge(hours ? 71 : 67, 345, phase_row_y());
        } else if (plain) {
            const int s = pending_slot(1);
            // Kind 1 is the pending time edit. Pages 67 to 70 show minutes alone and 71 to 74 show
            // hours as well, each in the order no edit, then slots 1 to 3. The ranges touch, so a
            // fourth slot would land on the page of the other format.
            draw_list_badge(static_cast<std::int16_t>((hours ? 71 : 67) + s), 345, phase_row_y());
        } else {
            const int s = pending_slot(1);
            draw_list_badge(static_cast<std::int16_t>((hours ? 80 : 76) + s), 226, phase_row_y());
        }
        // Keeps the raw count, not the one limited to 0, because the comparison above uses the raw
        // count as well.
        badge_minutes_seen = phase_minutes_left;
    }
}

void special_cycle_b_values()
{
    // The index is limited to the last record, so a step counter that has run past the table still
    // reads a valid entry.
    const AutoStepRecord &step = auto_steps[std::min<std::size_t>(auto_step_index, auto_steps.size() - 1)];
    set_temperature = step.value;
    if (shown_chamber() != chamber_temp_value) {
        chamber_temp_value = shown_chamber();
        if (chamber_temp == PROBE_MISSING)
            set_temp_state = 1;
        redraw_request = 110;
    }
}

void cooking_page_values()
{
    const PhaseSlot &phase = shown_phase_slot();
    const bool preheat_page = screen_code == SCREEN_SPECIAL_CYCLE_A;
    const bool cooking_page = on(screen_code, {SCREEN_MANUAL_COOKING, SCREEN_RECIPE_COOKING, SCREEN_LEVEL_COOKING});
    const AutoStepRecord &step = auto_steps[std::min<std::size_t>(auto_step_index, auto_steps.size() - 1)];
    // On the preheat page an automatic step with a type supplies the set temperature in place of
    // the phase, so the phase's chamber set-point is not consulted.
    if (preheat_page && step.type != 0) {
        set_temp_state = 0;
        temp_kind_state = 1;
        if (set_temperature != step.value) {
            set_temperature = step.value;
            draw_badge(669, kPreheatSetTemperatureX, kPreheatSetTemperatureY);
            redraw_request = 120;
        }
    } else if (!(phase.MODO_COT & PHASE_DELTA_T) || preheat_page || screen_code == SCREEN_SPECIAL_CYCLE_B) {
        if (!has_mode(phase)) {
            // State 2 means there is no phase to show a temperature for; it also keeps the chamber
            // field at the end of this function from being drawn.
            set_temp_state = 2;
        } else {
            set_temp_state = 0;
            temp_kind_state = (phase.MODO_COT & PHASE_DELTA_T) ? 2 : 1;
            if (set_temperature != phase.SET_CAMERA) {
                set_temperature = phase.SET_CAMERA;
                // A change asks for a presentation on each of these screens, but the badge itself
                // is drawn on the three cooking pages alone, where its coordinates apply.
                redraw_request = 110;
                if (cooking_page) {
                    draw_badge(669, kSetTemperatureX, kSetTemperatureY);
                    redraw_request = 120;
                }
            }
        }
    } else {
        set_temperature = phase.SET_CAMERA;
        temp_kind_state = 2;
        set_temp_state = 0;
    }
    // Compares the displayed chamber value, while the missing probe is recognised from the raw
    // chamber_temp. Page 101 replaces page 100 when the probe is missing.
    if (shown_chamber() != chamber_temp_value && set_temp_state != 2) {
        chamber_temp_value = shown_chamber();
        const bool missing = chamber_temp == PROBE_MISSING;
        set_temp_state = missing ? 1 : 0;
        draw_badge(missing ? 101 : 100, preheat_page ? kPreheatChamberX : kChamberX,
                   preheat_page ? kPreheatChamberY : kChamberY);
        redraw_request = 110;
    }
}

// Returns 0 while the preheat is not reached, 1 when it is reached or held, and 2 when the chamber
// is too hot. The order of the tests matters: a hold gives 1 whatever the temperature, and too hot
// is tested before reached because such a temperature satisfies both.
std::uint8_t preheat_state_now()
{
    const AutoStepRecord &step = auto_steps[std::min<std::size_t>(auto_step_index, auto_steps.size() - 1)];
    const int v = step.value;
    const int t = chamber_temp;
    const bool reached = cycle_flag(CF_PREHEAT_PAGE);
    if (preheat_hold != 0)
        return 1;
    // As the lists' builder: without a set-point there is nothing to compare.
    if (v == 0 || t == PROBE_MISSING)
        return 0;
    // param(217) is the allowed excess in percent, and 0 switches this state off. With a set-point
    // of 200 and 10 percent the limit is 200 + 20 = 220. The division drops fractions, so 155
    // gives 155 + 15 = 170.
    if (param(217) != 0 && t >= v + v * param(217) / 100)
        return 2;
    // Before CF_PREHEAT_PAGE is set the step's temperature counts; afterwards the set-point of
    // phase 1 does. With a step of 200 and a first phase of 180, state 1 begins at 200 and then
    // lasts until the chamber falls below 180.
    if ((t >= phase_table[1].SET_CAMERA && reached) || (t >= v && !reached))
        return 1;
    return 0;
}

// Chooses the layout by length: 59 minutes gives 3, 60 and 599 give 0, 600 gives 7.
// draw_time_field turns these into pages 349, 346 and 353.
std::uint8_t time_state_of(int minutes)
{
    if (minutes < 60)
        return 3;
    return minutes < 600 ? 0 : 7;
}

void draw_time_field()
{
    // States 1, 3, 4, 5 and 7 have a page at 346 plus the state; every other state, 0 included,
    // uses page 346.
    std::int16_t page = 346;
    switch (time_state) {
    case 1: page = 347; break;
    case 3: page = 349; break;
    case 4: page = 350; break;
    case 5: page = 351; break;
    case 7: page = 353; break;
    default: page = 346; break;
    }
    draw_badge(page, kTimeFieldX, kTimeFieldY);
    redraw_request = 120;
}

void time_and_core_fields()
{
    PhaseSlot &phase = shown_phase_slot();
    const bool special = on(screen_code, {SCREEN_SPECIAL_CYCLE_A, SCREEN_SPECIAL_CYCLE_B});
    // Without a running cycle, on a list or the level page, or with another phase on view, the
    // fields take the phase's set values. Live values follow below and are reached just for the
    // running phase on its own page.
    if (!cycle_runs() || on(screen_code, {SCREEN_PHASE_LIST_EDITED, SCREEN_PHASE_LIST, SCREEN_RUNNING_PHASES, SCREEN_LEVELS}) ||
        shown_phase != current_phase) {
        if (phase.SET_SPILLONE == 0 || special) {
            // A phase without a mode keeps the time already shown, and the special cycles do not
            // take theirs from the phase.
            if (phase.SET_TIMER != time_hours * 60 + time_minutes && has_mode(phase) && !special) {
                time_minutes = static_cast<std::int16_t>(phase.SET_TIMER % 60);
                time_hours = static_cast<std::uint8_t>(std::clamp(phase.SET_TIMER / 60, 0, 255));
                time_state = phase.SET_TIMER == PHASE_TIME_UNLIMITED ? 4 : time_state_of(phase.SET_TIMER);
            }
        } else if (phase.SET_SPILLONE != core_setpoint_value) {
            core_setpoint_value = phase.SET_SPILLONE;
            // State 1 shows the core value and 5 a missing probe. core_setpoint_value holds the
            // set-point here, but the live part below stores the measured temperature in it.
            time_state = core_temp == PROBE_MISSING ? 5 : 1;
            if (phase.MODO_COT & PHASE_DELTA_T)
                core_state = 3;
            redraw_request = 110;
        }
        if (on(screen_code, {SCREEN_MANUAL_COOKING, SCREEN_LEVEL_COOKING}) && cooking_page_variant == 0 &&
            has_mode(phase)) {
            bind_phase_to_screen(shown_phase);
            show_page(PAGE_COOKING, -1, 1);
        }
        return;
    }
    const bool missing = core_temp == PROBE_MISSING;
    // core_setpoint_value now acts as the last core temperature drawn. Holding is left to the next
    // block, since it has its own target, and a marked multi-probe phase has no single reading to
    // show.
    if (core_phase() && multiprobe_marks[0] == 0 && multiprobe_marks[1] == 0 && core_temp != core_setpoint_value &&
        operating_mode != MODE_HOLDING && screen_code != SCREEN_SPECIAL_CYCLE_A) {
        core_setpoint_value = core_temp;
        time_state = missing ? 5 : 1;
        draw_time_field();
    }
    // Holding with a core target shows the core temperature even if the phase itself ended by
    // time, hence the separate test without core_phase.
    if (operating_mode == MODE_HOLDING && holding_core_target != 0 && core_setpoint_value != core_temp) {
        core_setpoint_value = core_temp;
        time_state = missing ? 5 : 1;
        core_state = 1;
        time_mode_state = 0;
        draw_time_field();
    }
    // The countdown below belongs to the manual and the recipe page; the level page and the
    // preheat page stop here.
    if (!on(screen_code, {SCREEN_MANUAL_COOKING, SCREEN_RECIPE_COOKING}))
        return;
    const PhaseSlot &run = running_phase_slot();
    bool changed = false;
    // An unlimited phase changes its state once; time_state 4 then keeps this block from running
    // again and keeps the total time out of the field.
    if (run.SET_TIMER == PHASE_TIME_UNLIMITED && time_state != 4) {
        time_state = 4;
        core_state = 0;
        // An armed reminder that is still counting selects mode 2 in place of 1 for the unlimited
        // time.
        const bool alarm_counting = cycle_runs() && reminder_seconds != 0 && cycle_flag(CF_REMINDER_ARMED) &&
                                    shown_phase == current_phase;
        time_mode_state = alarm_counting ? 2 : 1;
        changed = true;
    }
    const int shown_time = time_hours * 60 + time_minutes;
    // Starting from the time already shown means that a core phase or an unlimited one finds no
    // difference and leaves the field alone.
    int wanted = shown_time;
    if (operating_mode == MODE_HOLDING && holding_core_target == 0)
        wanted = phase_minutes_left;
    else if (operating_mode != MODE_HOLDING && !core_phase() && time_state != 4)
        wanted = total_minutes_left;
    if (wanted != shown_time) {
        // A rest below 0 is shown as 0. 125 minutes become 2 h 5 min with state 0; the unlimited
        // state 4 is not replaced by a layout chosen from the length.
        const int minutes = std::max(wanted, 0);
        time_hours = static_cast<std::uint8_t>(std::min(minutes / 60, 255));
        time_minutes = static_cast<std::int16_t>(minutes % 60);
        if (time_state != 4)
            time_state = time_state_of(minutes);
        changed = true;
    }
    if (changed)
        draw_time_field();
}

void vent_icon()
{
    if (on(screen_code, {SCREEN_PHASE_LIST_EDITED, SCREEN_SPECIAL_CYCLE_A, SCREEN_SPECIAL_CYCLE_B,
                         SCREEN_RUNNING_PHASES, SCREEN_PHASE_LIST}))
        return;
    const PhaseSlot &phase = shown_phase_slot();
    std::uint8_t wanted;
    if (phase.PREAP_SFIATO != 0) {
        // 2 stands for a pre-opening that still counts down and 3 for one that has run out during
        // a cycle. With no cycle and no minutes left the icon stays as it is.
        if (vent_preopen_minutes != 0)
            wanted = 2;
        else if (cycle_runs())
            wanted = 3;
        else
            return;
    } else {
        wanted = (phase.MODO_COT & PHASE_VENT_OPEN) ? 1 : 0;
    }
    if (icon_vent == wanted)
        return;
    icon_vent = wanted;
    // The pages follow the icon value: 326 for a closed vent, 327 for an open one, 328 and 329 for
    // the two stages of the pre-opening.
    draw_badge(static_cast<std::int16_t>(326 + wanted), kVentX, kVentY);
    redraw_request = 1;
}

void humidity_icon()
{
    if (on(screen_code, {SCREEN_PHASE_LIST_EDITED, SCREEN_SPECIAL_CYCLE_A, SCREEN_SPECIAL_CYCLE_B,
                         SCREEN_RUNNING_PHASES, SCREEN_PHASE_LIST}))
        return;
    const PhaseSlot &phase = shown_phase_slot();
    // Outside holding this function just switches the icon off when the phase has no humidity.
    // While holding it follows humidity_setpoint in both directions, because the phase's own value
    // no longer applies.
    if (operating_mode != MODE_HOLDING) {
        if (phase.SET_UMIDITA == 0 && icon_humidity != 0) {
            icon_humidity_off = 1;
            icon_humidity = 0;
            redraw_request = 111;
        }
    } else if (humidity_value != humidity_setpoint) {
        humidity_value = humidity_setpoint;
        icon_humidity = humidity_value != 0 ? 1 : 0;
        icon_humidity_off = icon_humidity ? 0 : 1;
        redraw_request = 111;
    }
}

void fan_icon()
{
    if (!on(screen_code, {SCREEN_MANUAL_COOKING, SCREEN_RECIPE_COOKING, SCREEN_LEVEL_COOKING}))
        return;
    const PhaseSlot &phase = shown_phase_slot();
    // The icon follows the speed alone, so a change of the fan option by itself does not redraw it
    // here.
    if (fan_value == phase.SET_VENTOLE)
        return;
    fan_value = static_cast<std::uint8_t>(phase.SET_VENTOLE);
    const bool option = (phase.MODO_COT & PHASE_FAN_OPTION) != 0;
    // Speeds up to fan_reduced_limit, the limit included, light the reduced icon and higher ones
    // the full icon; the other is set to 0. The lit icon has 1, or 2 when the phase has the fan
    // option.
    if (phase.SET_VENTOLE <= fan_reduced_limit()) {
        icon_fan_full = 0;
        icon_fan_reduced = option ? 2 : 1;
    } else {
        icon_fan_full = option ? 2 : 1;
        icon_fan_reduced = 0;
    }
    // As in draw_list_badge, the overlay and the status bar are drawn with the page number kept
    // aside, but the position is passed in editor_x and editor_y, which are cleared before the bar
    // is drawn.
    const std::int16_t beneath = current_page;
    editor_x = kFanX;
    editor_y = kFanY;
    saved_page = beneath;
    show_page(static_cast<std::int16_t>(853 + fan_toggle_enabled), -1, 1);
    editor_x = 0;
    editor_y = 0;
    show_page(static_cast<std::int16_t>(PAGE_STATUS_BAR_FIRST + status_bar_kind), -1, 1);
    current_page = beneath;
    redraw_request = 1;
}

void show_near_end_notice(const char16_t *second_line)
{
    // The return page is recorded just when the box is not up yet. A second notice over the first
    // would otherwise record the box itself and closing it would lead nowhere else.
    if (current_page != MSGBOX_PAGE_TWO_LINES) {
        previous_screen = screen_code;
        previous_page = current_page;
    }
    // Fills the second and third text; the caller must have put the first line in text_slots[1]
    // before the call.
    wide_copy(text_slots[2], second_line);
    set_language_text(text_slots[3], 430);
    screen_code = SCREEN_NEAR_END;
    popup_offset_x = 0;
    popup_offset_y = 0;
    show_message_box(MSGBOX_PAGE_TWO_LINES, 0, 1, 0);
    redraw_request = 19;
    ui_activity = 1;
}

void near_end_notice()
{
    const bool mode_ok = operating_mode != MODE_FINISHING && operating_mode != MODE_HOLDING;
    const bool screen_ok = !on(screen_code, {SCREEN_LEVELS, SCREEN_LEVEL_COOKING});
    char number[16];
    // near_end_minutes holds the minute last handled, so each value from 5 down to 1 brings one
    // notice. This branch is for cycles without a core probe.
    if (near_end_minutes != total_minutes_left && cycle_runs() && total_minutes_left >= 1 && total_minutes_left <= 5 &&
        core_probe_in_use == 0 && mode_ok && screen_ok) {
        if (has_mode(shown_phase_slot())) {
            set_language_text(text_slots[1], 328);
            std::snprintf(number, sizeof number, "%1d", total_minutes_left);
            WideText unit{};
            set_language_text(unit, total_minutes_left == 1 ? 408 : 329);
            WideText minutes{};
            wide_copy(minutes, to_wide(number));
            show_near_end_notice(wide_join_space(minutes.data(), unit.data()));
        }
        // The minute counts as handled even when the shown phase is empty and no box came up, so
        // the notice does not appear late within the same minute.
        near_end_minutes = total_minutes_left;
        return;
    }
    const PhaseSlot &phase = running_phase_slot();
    const int target = phase.SET_SPILLONE;
    // For the core probe near_end_minutes is compared with the elapsed minutes instead, which
    // limits the notice to one per minute. With a target of 70 and param(248) at 5, it comes from
    // 65 to 69 and no longer at 70.
    if (near_end_minutes != cycle_elapsed_minutes && core_probe_in_use != 0 && cycle_runs() &&
        shown_phase == current_phase && running_is_last() && param(248) != 0 && core_temp >= target - param(248) &&
        !(phase.MODO_COT & PHASE_MULTIPROBE) && target > core_temp && mode_ok && has_mode(phase) && screen_ok) {
        set_language_text(text_slots[1], 330);
        // The space after \xB0 is needed: without it the C or F would be read as a further hex
        // digit of the escape. param(76) selects Celsius when it is not 0.
        std::snprintf(number, sizeof number, param(76) != 0 ? "%1d \xB0 C" : "%1d \xB0 F", target - core_temp);
        WideText caption{};
        set_language_text(caption, 331);
        WideText difference{};
        wide_copy(difference, to_wide(number));
        show_near_end_notice(wide_join_space(caption.data(), difference.data()));
        near_end_minutes = cycle_elapsed_minutes;
    }
}

void status_lines()
{
    if (screen_code == SCREEN_SPECIAL_CYCLE_B)
        return;
    bool changed = false;
    auto &flags = status_badge_flags;
    const bool cooling = ctl_flag(0, CTL0_COOLING);
    const bool steam = ctl_flag(0, CTL0_BOILER_HEATING);
    // The branches are in order of priority, and each one is skipped once its flag is set. A state
    // already announced therefore lets the following ones have their turn, and the last branch
    // deals with states that have ended.
    if (operating_mode == MODE_HOLDING && !flags[BADGE_HOLDING] && cycle_runs()) {
        set_language_text(cooking_lines[0], 73);
        flags[BADGE_HOLDING] = 1;
        changed = true;
    } else if (operating_mode == MODE_FINISHING && !flags[BADGE_FINISHING] && cycle_runs()) {
        set_language_text(cooking_lines[0], 74);
        flags[BADGE_FINISHING] = 1;
        changed = true;
    } else if (steam && cycle_runs() && !cycle_flag(CF_NO_STEAM) && !active(ALARM_NO_WATER) && !flags[BADGE_STEAM]) {
        set_language_text(cooking_lines[0], 202);
        flags[BADGE_STEAM] = 1;
        changed = true;
    } else if (cooling && !flags[BADGE_COOLING] && door_open() && !cycle_flag(CF_DOOR_CHANGED) &&
               !on(screen_code, {SCREEN_PHASE_LIST_EDITED, SCREEN_PHASE_LIST})) {
        set_language_text(cooking_lines[0], 206);
        set_language_text(cooking_lines[1], 203);
        // The event is consumed together with the cooling lines, or the last branch would take the
        // same door opening for a new one and overwrite them.
        input1_event = 0;
        start_hint = 0;
        if (screen_code == SCREEN_SPECIAL_CYCLE_A)
            page_mode_icon = 2;
        flags[BADGE_COOLING] = 1;
        changed = true;
    } else {
        // On these pages the lines are in use for something else or there is nothing started yet,
        // so neither a door event nor an ended state may change them.
        const bool skip = (screen_code == SCREEN_MANUAL_COOKING && start_hint != 0) ||
                          (screen_code == SCREEN_PHASE_LIST_EDITED && phase_list_started == 0) ||
                          screen_code == SCREEN_PHASE_LIST;
        if (skip) {
        } else if (input1_event != 0 && door_open()) {
            set_language_text(cooking_lines[0], 206);
            input1_event = 0;
            // Clearing the flag lets the cooling branch run again on a later pass and add its
            // second line under the door text.
            if (cooling)
                flags[BADGE_COOLING] = 0;
            changed = true;
        } else if ((!door_open() && input1_event != 0) || (flags[BADGE_COOLING] && !cooling) ||
                   (flags[BADGE_STEAM] && (!steam || cycle_flag(CF_NO_STEAM))) ||
                   ((flags[BADGE_FINISHING] || flags[BADGE_HOLDING]) && operating_mode != MODE_FINISHING &&
                    operating_mode != MODE_HOLDING)) {
            // Reached when the door has closed again, when cooling or steam has ended, or when
            // finishing or holding is over. The code below decides what the page shows instead.
            if (screen_code == SCREEN_SPECIAL_CYCLE_A)
                page_mode_icon = 2;
            bool offer = false;
            // A chamber that is too hot replaces the start hint with its own two lines;
            // page_mode_icon 4 also protects them from the clearing below.
            if (screen_code == SCREEN_SPECIAL_CYCLE_A && preheat_chamber_state() == PreheatChamber::too_hot) {
                start_hint = 2;
                page_mode_icon = 4;
                set_language_text(cooking_lines[1], 502);
                set_language_text(cooking_lines[0], 654);
            } else if (on(screen_code, {SCREEN_RECIPE_COOKING, SCREEN_LEVEL_COOKING})) {
                // These pages draw start_hint as the box of the preheat offer:
                // it stays where the page offers the preheat (an idle level
                // programme on its first phase), with its two lines, and
                // nowhere else - an offer box over a cycle or over a maker's
                // recipe (which preheats by its own step) offers nothing.
                offer = screen_code == SCREEN_LEVEL_COOKING && !cycle_runs() && shown_phase == 1 &&
                        preheat_hold == 0 && service_test_cycle == 0;
                start_hint = offer ? 1 : 0;
                if (offer) {
                    set_language_text(cooking_lines[0], 25);
                    set_language_text(cooking_lines[1], 26);
                } else {
                    clear_text(cooking_lines[0]);
                    clear_text(cooking_lines[1]);
                }
            } else {
                start_hint = 1;
                clear_text(cooking_lines[0]);
                clear_text(cooking_lines[1]);
            }
            // The door text takes the first line from whatever was chosen above, the preheat offer
            // included. With the door closed, the too-hot lines and the offer stay and other pages
            // lose the first line.
            if (door_open())
                set_language_text(cooking_lines[0], 206);
            else if (page_mode_icon != 4 && !offer)
                clear_text(cooking_lines[0]);
            // All flags are cleared, not just that of the ended state, so a state that still lasts
            // writes its line again on the next pass. If steam ends while holding goes on, the
            // holding text comes back this way.
            flags.fill(0);
            input1_event = 0;
            changed = true;
        }
    }
    if (!changed)
        return;
    redraw_request = 150;
    switch (screen_code) {
    case SCREEN_MANUAL_COOKING:
        start_hint = 0;
        // Pages 401 to 404 belong to variants 0 to 3, and a higher variant uses the last one.
        // current_page is then set to the cooking page, which lies beneath the lines.
        draw_badge(static_cast<std::int16_t>(kPageStatusLinesFirst + std::min<int>(cooking_page_variant, 3)), 0, 0);
        current_page = PAGE_COOKING;
        break;
    case SCREEN_PHASE_LIST_EDITED:
        // The page is 628 plus phase_list_started, so 629 for the value 1. A list that has not
        // been started draws no status lines.
        if (phase_list_started != 0)
            draw_badge(static_cast<std::int16_t>(kPageListStatusFirst + phase_list_started), 0, 0);
        break;
    case SCREEN_RECIPE_COOKING:
    case SCREEN_LEVEL_COOKING:
        show_page(PAGE_COOKING, -1, 1);
        break;
    case SCREEN_LEVELS:
        // The level page shows the lines in its program box: drawn again, or
        // a closed door would read as open until the next redraw.
        show_levels_half(list_half, level_cursor);
        break;
    case SCREEN_SPECIAL_CYCLE_A:
        show_page(kPageSpecialCycleA, -1, 1);
        break;
    default:
        break;
    }
    redraw_request = 10;
}

} // namespace

void reset_badges_seen()
{
    // With 0 here, any running phase other than 0 makes list_badges rebuild the whole list on the
    // next pass instead of adding single badges.
    badge_phase_seen = 0;
    badge_minutes_seen = 0;
    badge_temperature_seen = 0;
}

void tail_live_refresh()
{
    // Relies on the order of the operating modes: everything above MODE_DELAYED_START is left
    // without a live refresh.
    if (operating_mode > MODE_DELAYED_START)
        return;
    phase_snap_back();
    if (!on(screen_code, {SCREEN_MANUAL_COOKING, SCREEN_PHASE_LIST_EDITED, SCREEN_RECIPE_COOKING,
                          SCREEN_SPECIAL_CYCLE_A, SCREEN_LEVELS, SCREEN_LEVEL_COOKING, SCREEN_SPECIAL_CYCLE_B,
                          SCREEN_RUNNING_PHASES, SCREEN_PHASE_LIST}))
        return;
    // Must come before the value functions, because shown_chamber reads the result.
    update_shown_temperature();
    const bool lists = on(screen_code, {SCREEN_PHASE_LIST_EDITED, SCREEN_PHASE_LIST, SCREEN_RUNNING_PHASES});
    if (screen_code == SCREEN_SPECIAL_CYCLE_B)
        special_cycle_b_values();
    else if (lists && cycle_runs())
        list_badges();
    else if (on(screen_code, {SCREEN_MANUAL_COOKING, SCREEN_RECIPE_COOKING, SCREEN_SPECIAL_CYCLE_A,
                              SCREEN_LEVEL_COOKING}))
        cooking_page_values();
    // A list without a cycle has no live badges; it is rebuilt only when the preheat state differs
    // from the one last marked.
    if (lists && !cycle_runs()) {
        const std::uint8_t state = preheat_state_now();
        if (state != preheat_mark) {
            rebuild_list();
            preheat_mark = state;
        }
    }
    time_and_core_fields();
    vent_icon();
    humidity_icon();
    fan_icon();
    // Compared after all field functions have run, so a state changed by any of them in this pass
    // is noticed at once.
    if (set_temp_state != set_temp_state_copy || time_state != time_state_copy) {
        set_temp_state_copy = set_temp_state;
        time_state_copy = time_state;
        redraw_request = 111;
    }
    // 111 stands for a changed state that the single badges do not cover, so the page itself is
    // drawn again before it is presented.
    if (redraw_request == 111 &&
        on(screen_code, {SCREEN_MANUAL_COOKING, SCREEN_RECIPE_COOKING, SCREEN_LEVELS, SCREEN_LEVEL_COOKING}))
        show_page(current_page, -1, 1);
    // Comes after the page drawing so that its box is not painted over. It sets screen_code to
    // SCREEN_NEAR_END, so status_lines afterwards draws no cooking page on top of it.
    near_end_notice();
    status_lines();
}

void tail_reminders()
{
    const std::uint32_t since_washing = machine_state.service_counters[SERVICE_DIRTY_OVEN_INDEX];
    // The cast through 16 unsigned bits reads a limit stored as a negative number as a large one:
    // -25536 counts as 40000. A limit of 0 turns the reminder off.
    if (screen_code == SCREEN_HOME && param(264) != 0 &&
        since_washing > static_cast<std::uint32_t>(static_cast<std::uint16_t>(param(264))) && !cycle_runs() &&
        operating_mode < MODE_DELAYED_START) {
        show_washing_reminder();
        return;
    }
    // Nothing is shown until the countdown has run out, and nothing at all without a request.
    if (reminder_countdown != 0 || maint_requests == 0)
        return;
    const bool descaling_hours = (maint_requests & MAINT_DESCALE_HOURS) && param(286) != 0;
    // Without a cycle any request is shown. During one, only descaling by hours with param(286)
    // set can interrupt, and only if steam is allowed or humidity has been used. In the other
    // cases the countdown is started again, with param(286) or 300.
    if (!cycle_runs() || ((!cycle_flag(CF_NO_STEAM) || cycle_flag(CF_HUMIDITY_USED)) && descaling_hours))
        show_maintenance_reminder(REMINDER_PERIODIC);
    else
        reminder_countdown = descaling_hours ? param(286) : 300;
}

namespace {

// Where the alarm page returns, chosen when it comes over a page.
void choose_alarm_return()
{
    const std::uint8_t s = screen_code;
    // These screens lie over another page, the dial editors 24 and 25 and the recipe choice 28
    // among them, so the alarm returns to the page beneath and not to the editor.
    if (on(s, {1, 2, 10, 12, 18, 19, 20, 21, 22, 23, 24, 25, 27, 28, 29, 32, 33, 34, 60, 125})) {
        alarm_return_screen = previous_screen;
        alarm_return_page = previous_page;
    } else if (on(s, {31, 36, 49, 50, 51, 52, 53, 99, 116})) {
        // These screens keep their way back in the list_return pair, not in the previous pair.
        alarm_return_screen = list_return_screen;
        alarm_return_page = list_return_page;
    } else if (s == SCREEN_PROBE_CHOICE) {
        // The probe choice opens over a cooking page, a phase list or the
        // running overview: back to that page, never to the manual cooking page.
        alarm_return_screen = previous_screen;
        alarm_return_page = previous_page;
    } else if (s == SCREEN_MANUAL_COOKING) {
        alarm_return_screen = SCREEN_MANUAL_COOKING;
        alarm_return_page = PAGE_COOKING;
    } else if (s == SCREEN_LEVEL_COOKING) {
        alarm_return_screen = SCREEN_LEVEL_COOKING;
        alarm_return_page = PAGE_COOKING;
    } else if (operating_mode <= MODE_OUTPUT_TEST) {
        // Other screens are returned to directly. This test relies on the order of the modes:
        // above MODE_OUTPUT_TEST the return goes to the washing page.
        alarm_return_screen = s;
        alarm_return_page = current_page;
    } else {
        alarm_return_screen = SCREEN_WASHING;
        alarm_return_page = PAGE_WASHING;
    }
    // Judged by the screen that will be returned to, not the one the alarm covers, so it has to
    // follow the choice above.
    const std::uint8_t r = alarm_return_screen;
    const bool built = on(r, {5, 7, 9, 15, 30, 38, 40, 42, 44, 47, 56, 57, 62, 63, 65, 66, 67, 68, 69, 72, 74, 76,
                              80, 81, 82, 84, 100, 104, 105, 111, 113, 120, 121, 122}) ||
                       (r == SCREEN_BOILER_STATE_NOTE && machine_state.boiler_counters_row1.ORE_BOILER == 0);
    alarm_return_rebuild = built ? 1 : 0;
}

bool alarm_page_due()
{
    const unsigned shown = shown_alarm_number;
    // No alarm is on show, so any is due. This also keeps the special number away from the shift
    // in active.
    if (shown >= NO_ALARM_SHOWN)
        return true;
    // From here on the order is one of rank: a lost connection replaces any other alarm, a severe
    // alarm replaces one that is not severe, and a thermostat alarm replaces another severe one. A
    // new alarm of lower rank leaves the page as it is.
    if (active(ALARM_NO_CONNECTION) && shown != ALARM_NO_CONNECTION)
        return true;
    const bool severe_active = (alarm_word & SEVERE_ALARMS) != 0;
    if (severe_active && !alarm_is_severe(shown))
        return true;
    if (alarm_is_severe(shown) && (active(ALARM_CHAMBER_THERMOSTAT) || active(ALARM_BOILER_THERMOSTAT)) &&
        shown != ALARM_CHAMBER_THERMOSTAT && shown != ALARM_BOILER_THERMOSTAT)
        return true;
    // The alarm on show has gone while others remain, so the page must move on to one of them.
    return !active(shown);
}

} // namespace

void tail_alarm_page()
{
    // The two drain alarms alone do not open the page; they matter only beside another alarm.
    const std::uint64_t others = alarm_word & ~(alarm_bit(ALARM_NO_DRAIN_FIRST_TRY) | alarm_bit(ALARM_NO_DRAIN_REBOUND));
    if (others == 0)
        return;
    if (operating_mode == MODE_OUTPUT_TEST)
        clear_cycle_flag(CF_OUTPUT_TEST_ON);
    const bool fresh = alarm_page_due();
    const bool repeated_changed = ((alarm_word ^ alarm_word_seen) & REPEATED_ALARMS) != 0;
    const bool repeat_event = (tick_flags[0] & TICK_ALARM_REMINDER) && (alarm_word & REPEATED_ALARMS) != 0;
    if (fresh || repeated_changed || repeat_event) {
        // The return is chosen once, on the way in. Doing it again while the alarm page is up
        // would make the alarm return to itself.
        if (screen_code != SCREEN_ALARM) {
            choose_alarm_return();
            screen_code = SCREEN_ALARM;
        }
        // A repeat or a changed repeated alarm brings the page back if another one is showing, but
        // does not redraw a page that is already up with a valid alarm.
        if (current_page != PAGE_ALARM || fresh) {
            popup_offset_x = 0;
            popup_offset_y = 0;
            // The kind and the text have to be set before show_page, which draws them. One severe
            // alarm among several is enough for the severe page.
            if ((alarm_word & SEVERE_ALARMS) == 0) {
                alarm_page_kind = ALARM_PAGE_OTHER;
                alarm_text_high();
            } else {
                alarm_page_kind = ALARM_PAGE_SEVERE;
                alarm_text_low();
            }
            screen_code = SCREEN_ALARM;
            show_page(PAGE_ALARM, -1, 1);
            redraw_request = 115;
        }
    }
    // Stored after the comparison above; stored earlier, the XOR would be 0 and a change would go
    // unnoticed.
    alarm_word_seen = alarm_word;
}

void tail_present()
{
    // Any value other than 0 leads to one presentation, however many parts asked for it; a later
    // request simply replaces the number of an earlier one.
    if (redraw_request != 0) {
        refresh_page();
        redraw_request = 0;
    }
    // A held zone stays pending while its finger is down: the cooking page
    // tells its release from its 3-second hold (touch_repeat_delay reaching 0).
    if (touch_zone == TOUCH_NO_FINGER) {
        held_button = 0xFFFF;
        held_button_pending = 0;
    }
    // Cleared at the very end, so every part of the pass has seen the same clock event.
    clock_changed = 0;
}

void run_common_tail()
{
    // The alarm page comes after the refresh and the reminders, so it ends on top of a notice
    // raised in the same pass. Presenting has to be last, or the drawing of this pass would wait
    // for the next one.
    tail_live_refresh();
    tail_reminders();
    tail_alarm_page();
    tail_present();
}
