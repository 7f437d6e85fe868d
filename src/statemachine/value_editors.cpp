// value_editors.cpp - the value, time and fan editors and the phase selector.
//
// Values move only within the limits the opener gave; a phase time never
// goes above 599 minutes and below 0 only to "no time limit" (-1) where a
// phase may have none. The cooking alarm is kept in seconds in 32 bits. The
// minutes-cooked view opened from a cooking page returns to that page. The
// phase selector's action (end the running phase, delete the last one) is
// the one its page variant was chosen for.
#include "statemachine/value_editors.h"

#include "control/board_status.h"
#include "control/cycle_operations.h"
#include "control/cycle_pages.h"
#include "control/cycle_state.h"
#include "control/pending_edits.h"
#include "control/tray_timers.h"
#include "control/washing.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/working_recipe.h"
#include "frame/input_devices.h"
#include "screen/keyboard.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screens/cooking_page.h"
#include "screens/phase_lists.h"
#include "screens/phase_popups.h"
#include "screens/ui_text.h"
#include "screens/washing_pages.h"
#include "statemachine/common_tail.h"
#include "statemachine/cooking_handlers.h"
#include "statemachine/cooking_options.h"
#include "statemachine/handler_inputs.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <algorithm>

// Runs the popups that change a set-point, a phase time or alarm, or the fan, and the selector
// that browses, ends or deletes phases. Each handler is one pass: it turns a touch into
// touch_latch, moves the edited value or shown_phase by the encoder, and on a close key hands over
// to closing code. Closing writes the slot of phase_table picked by shown_phase, puts
// previous_screen back into screen_code and draws the page beneath. The editors share edit_value,
// edit_min, edit_max and edit_old_value, so these and previous_screen and previous_page must be
// set before the first pass. The closing steps reset the one-shot marks, so a later editor does
// not inherit them.
std::uint8_t finish_value_edit = 0;
// Set to 5 by each browsing step of the phase selector. The page beneath is rebound while browsing
// only when this reads 0, so a fast turn does not redraw it for each phase passed.
std::uint8_t options_input_guard = 0;
// The phase whose values the page beneath was last bound to. Where it differs from shown_phase, a
// rebind is still due.
std::uint8_t phase_browse_bound = 0;
// Lives for one pass: the back key sets it to force a rebind even though bound and shown phase are
// equal again, and the end of handle_phase_selector clears it.
std::uint8_t phase_browse_back = 0;
std::uint16_t phase_browse_origin = 1;
// Chosen together with phase_action_offered by choose_phase_selector_variant and carried out by
// close_phase_selector, so the action done is the one whose title was shown.
PhaseAction phase_action_kind = PhaseAction::none;

namespace {

// 9 hours 59 minutes, the last value before set_time_state_of and the time editor switch to their
// forms for 600 and more.
constexpr std::int16_t kMaxPhaseMinutes = 599;
constexpr std::uint8_t kStatusBarCooking = 2;
constexpr std::uint8_t kFanChangeTicks = 40;
constexpr std::int16_t kRunningPhasesPage = 712;
constexpr std::int16_t kSpecialCyclePage = 783;
constexpr std::uint16_t kDoorInput = 0x0002;
constexpr std::uint8_t kCoreTargetMark = 0x20;   // cycle_flags byte 0: the running phase's time cannot be edited
constexpr std::uint8_t kPhaseSkipped = 0x08;     // cycle_flags byte 3
constexpr std::uint8_t kSpecialOffsets = 0x04;   // cycle_flags byte 6
constexpr std::uint16_t kZoneSelectorBody = 50;
constexpr std::uint16_t kZoneAction = 51;
constexpr std::uint16_t kZonePhaseButton = 14;

// Returns a reference into the table, so a write changes the phase at once. A reference taken
// earlier keeps pointing at the old slot when shown_phase moves, so call it again after browsing.
PhaseSlot &shown() { return phase_table[clamp_phase(shown_phase)]; }
bool idle() { return run_state == RUN_IDLE; }
bool running() { return run_state != RUN_IDLE; }
// In these two modes the value editor does not store by kind and the time editor leaves
// operating_mode alone.
bool waiting_mode() { return operating_mode == MODE_FINISHING || operating_mode == MODE_HOLDING; }
bool maker_recipe() { return recipe_from_builder != 0; }
bool shown_is_running_phase() { return running() && shown_phase == current_phase; }
bool shown_has_mode() { return (shown().MODO_COT & PHASE_MODE_MASK) != 0; }

// name_text := the working recipe's name.
void copy_name_to_page()
{
    // Stops one element short of the end, so a full-length name still ends in a zero; the second
    // loop wipes what a longer earlier name left behind.
    std::size_t i = 0;
    for (; i + 1 < name_text.size() && working_recipe.recipe_name[i] != 0; ++i)
        name_text[i] = working_recipe.recipe_name[i];
    for (; i < name_text.size(); ++i)
        name_text[i] = 0;
}

std::int16_t clamp_minutes(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

// Picks the display form with the fields: -1 gives state 4 and no minutes, 45 gives state 3, 90
// gives state 0 with 1 h 30, and 600 gives state 7 with 10 h 0.
void set_time_state_of(std::int16_t minutes)
{
    if (minutes < 0) {
        time_state = 4;
        time_minutes = -1;
        return;
    }
    set_time_fields(minutes);
    time_state = minutes >= 600 ? 7 : (minutes < 60 ? 3 : 0);
}

// The phase list or the running overview under an editor of a maker's recipe.
void show_phase_list_start()
{
    screen_code = SCREEN_RECIPE_COOKING;
    cooking_page_variant = 0;
    show_page(PAGE_COOKING, -1, 1);
    current_phase = 1;
    shown_phase = 1;
    phase_list_state = 4;
}

// The "*" mark of a maker's recipe name with pending edits.
void mark_name_for_edits()
{
    // Looks for the mark first, so repeated calls do not add a second star, and the star goes
    // again once no edit is pending. The length test keeps an empty name from being read at index
    // -1.
    const int len = text_length(name_text);
    const bool marked = len > 0 && name_text[static_cast<std::size_t>(len - 1)] == u'*';
    if (pending_change_bits != 0 && !marked) {
        const int at = len < 30 ? len : 30;
        name_text[static_cast<std::size_t>(at)] = u'*';
        if (at + 1 < 30)
            name_text[static_cast<std::size_t>(at + 1)] = 0;
    } else if (pending_change_bits == 0 && marked) {
        name_text[static_cast<std::size_t>(len - 1)] = 0;
    }
}

// --- screen 19
void store_by_kind()
{
    PhaseSlot &p = shown();
    switch (editor_kind) {
    case EDITOR_CORE:
        time_state = 1;
        operating_mode = 4;
        // A phase runs to a core target or for a time, not both, so storing a core value drops the
        // timer. The time editor does the reverse.
        p.SET_TIMER = 0;
        p.SET_SPILLONE = edit_value;
        if (maker_recipe() && (cycle_flags[6] & kSpecialOffsets)) {
            // Phases count from 1 and special_offsets from 0, so phase 3 uses entry 2.
            const std::size_t i = static_cast<std::size_t>(clamp_phase(shown_phase) - 1);
            apply_special_offsets(static_cast<std::int16_t>(p.SET_SPILLONE + special_offsets[i].b));
            // Read after apply_special_offsets, so the page gets the chamber value as the slot
            // holds it after that call.
            set_temperature = p.SET_CAMERA;
        }
        break;
    case EDITOR_SET_TEMPERATURE:
        // Equal limits mean the set-point is locked. Leaving here also skips the auto step target
        // and the cap below.
        if (edit_min == edit_max)
            break;
        // Opened from a preheat page, the value belongs to the current preheat step and must not
        // touch the cooking phase. The index is held to the last step.
        if (previous_screen == SCREEN_SPECIAL_CYCLE_A || previous_screen == SCREEN_SPECIAL_CYCLE_B) {
            auto_steps[std::min<std::size_t>(auto_step_index, auto_steps.size() - 1)].value = edit_value;
        } else {
            operating_mode = MODE_TEMPERATURE_EDITOR;
            p.SET_CAMERA = edit_value;
            if (maker_recipe() && (cycle_flags[6] & kSpecialOffsets)) {
                const std::size_t i = static_cast<std::size_t>(clamp_phase(shown_phase) - 1);
                apply_special_offsets(static_cast<std::int16_t>(p.SET_CAMERA - special_offsets[i].a));
                core_setpoint_value = p.SET_SPILLONE;
            }
            compute_auto_step_target();
        }
        // Applies to a preheat step as well as to a phase, since both branches above come through
        // here.
        if (edit_value < param(148))
            rearm_setpoint_cap();
        break;
    case EDITOR_HUMIDITY:
        operating_mode = 3;
        p.SET_UMIDITA = edit_value;
        // Zero is a valid setting, shown as humidity off. A value above it also closes the vent in
        // the slot and drops its icon, because humidity cannot be held with the vent open.
        if (edit_value == 0) {
            icon_humidity_off = 1;
            icon_humidity = 0;
        } else {
            p.MODO_COT = static_cast<std::uint16_t>(p.MODO_COT & ~PHASE_VENT_OPEN);
            p.PREAP_SFIATO = 0;
            icon_humidity_off = 0;
            icon_humidity = 1;
            icon_vent = 0;
        }
        break;
    default:
        break;
    }
}

// In delta-T mode SET_CAMERA holds the difference instead of a chamber temperature. Setting 0 ends
// the mode: the flag is cleared and the chamber set-point comes back from chamber_setpoint_memory,
// otherwise the phase would be left with a set-point of 0.
void store_delta_t()
{
    PhaseSlot &p = shown();
    p.SET_CAMERA = edit_value;
    delta_t_edit = 0;
    set_temperature = p.SET_CAMERA;
    if (edit_value == 0) {
        p.MODO_COT = static_cast<std::uint16_t>(p.MODO_COT & ~PHASE_DELTA_T);
        p.SET_CAMERA = chamber_setpoint_memory;
        set_temperature = chamber_setpoint_memory;
        temp_kind_state = 1;
        core_state = 1;
        recipe_has_delta_t = 0;
    } else {
        temp_kind_state = 2;
        core_state = 3;
        // A pending edit of the chamber value is dropped when the new difference lies below its
        // minimum: 40 against a minimum of 120 removes it. The loop stops right after the removal,
        // because the list it walks, and the entry it refers to, have just changed.
        for (std::uint8_t i = 0; i < pending_edits.size(); ++i) {
            const PendingEdit &e = pending_edits[i];
            if (e.phase == shown_phase && e.kind == 0 && p.SET_CAMERA < e.minimum) {
                remove_pending_edit(i);
                break;
            }
        }
        compute_auto_step_target();
    }
    if (maker_recipe() && editing_pending_value == 0 && edit_old_value != p.MODO_COT)
        recipe_changed = 1;
    edit_old_value = 0;
}

// Copies the value just stored into the matching pending edit of this phase, so the count made
// afterwards works on the new value. Kind 1 is the phase time, which close_phase_time refreshes
// itself.
void take_pending_values()
{
    const PhaseSlot &p = shown();
    for (PendingEdit &e : pending_edits) {
        if (e.phase != shown_phase || e.kind >= 20 || e.kind == 1)
            continue;
        if (e.kind == 0 && editor_kind == EDITOR_SET_TEMPERATURE)
            e.current = p.SET_CAMERA;
        else if (e.kind == 2 && editor_kind == EDITOR_CORE)
            e.current = p.SET_SPILLONE;
        else if (e.kind == 3 && editor_kind == EDITOR_HUMIDITY)
            e.current = p.SET_UMIDITA;
    }
}

// Stores first, then refreshes the pending edits from the slot, then draws the page. Turning these
// round would count and show the values from before the edit.
void close_value_editor()
{
    chamber_value_hidden = 0;
    // A finishing value, a difference and a value changed while finishing or holding must not land
    // in the slot by editor_kind. Finishing and holding values leave through edit_target.
    if (!waiting_mode() && finish_value_edit == 0 && delta_t_edit == 0)
        store_by_kind();
    if (delta_t_edit != 0)
        store_delta_t();
    if (maker_recipe() && previous_screen == SCREEN_RECIPE_COOKING)
        take_pending_values();
    if (finish_value_edit != 0 && maker_recipe() && recipe_finishes != edit_old_value)
        recipe_changed = 1;
    screen_code = previous_screen;
    if (edit_target != nullptr)
        *edit_target = edit_value;
    popup_offset_x = 0;
    popup_offset_y = 0;
    if (previous_screen == SCREEN_COOKING_OPTIONS) {
        // The START branch of handle_value_editor may already have put a cooking page up. Then the
        // options popup must not be drawn over it, and the screen goes to the one the options were
        // opened from.
        if (current_page == PAGE_COOKING || current_page == kRunningPhasesPage)
            screen_code = edit_return_screen;
        else
            show_cooking_options(info_focus);
    } else {
        if (previous_screen == SCREEN_RECIPE_COOKING) {
            // The count has to come before the mark, which goes by pending_change_bits. With edits
            // still pending the star tells of them, and recipe_changed is not raised here.
            count_pending_edits();
            mark_name_for_edits();
            if (finish_value_edit == 0 && delta_t_edit == 0 && edit_old_value != static_cast<std::uint16_t>(edit_value) &&
                pending_change_bits == 0)
                recipe_changed = 1;
        }
        if (previous_screen == SCREEN_RUNNING_PHASES)
            show_running_phases(list_half);
        else
            show_page(previous_page, -1, 1);
    }
    redraw_request = 1;
    consume_touch();
    finish_value_edit = 0;
    edit_old_value = 0;
}

// --- screen 20
void phase_time_encoder(int delta)
{
    PhaseSlot &p = shown();
    // A phase that is not running has one time, kept in the slot. The limits are applied in turn:
    // 595 plus 10 gives 605, cut to 599, and cut again to 240 if the opener allowed no more than
    // that.
    if (!shown_is_running_phase()) {
        int t = p.SET_TIMER + delta;
        if (t > kMaxPhaseMinutes)
            t = kMaxPhaseMinutes;
        if (time_edit_limited && t > edit_max)
            t = edit_max;
        // However far the turn went below zero, the result is exactly -1, the one value for no
        // time limit; with finishes in use it stops at 0.
        if (t < 0)
            t = recipe_finishes == 0 ? -1 : 0;
        if (time_edit_limited && t < edit_min)
            t = edit_min;
        // A phase without a time limit would never hand over to the next, so -1 is left to phase
        // 1, and there only while phase 2 has no mode. Otherwise turning below 1 minute rests at
        // 0.
        const bool later_phase = shown_phase > 1 || (phase_table[2].MODO_COT & PHASE_MODE_MASK) != 0;
        if (t < 1 && later_phase)
            t = 0;
        p.SET_TIMER = clamp_minutes(t);
        return;
    }
    if (cycle_flags[0] & kCoreTargetMark)
        return;
    // Brings both counters to the same start, so leaving the unlimited setting with a turn of 5
    // gives 4 in each.
    if (edit_phase_timer < 0)
        edit_minutes_left = -1;
    auto limit = [](int v) {
        if (v > kMaxPhaseMinutes)
            v = kMaxPhaseMinutes;
        if (time_edit_limited && v > edit_max)
            v = edit_max;
        if (v < 0)
            v = -1;
        if (time_edit_limited && v < edit_min)
            v = edit_min;
        if (v < 1 && shown_phase > 1)
            v = 0;
        return clamp_minutes(v);
    };
    // The set time and the time left move by the same amount, so the minutes already cooked stay
    // counted: 60 set with 20 left, turned up by 5, gives 65 and 25.
    edit_phase_timer = limit(edit_phase_timer + delta);
    edit_minutes_left = limit(edit_minutes_left + delta);
    // With more phases in the recipe the running one may not become unlimited. In phase 1, 60 set
    // and 20 left turned back by 30 gives 30 and -1, so both become 0.
    if ((edit_phase_timer < 0 || edit_minutes_left < 0) && recipe_phase_count > 1) {
        edit_phase_timer = 0;
        edit_minutes_left = 0;
    }
}

void close_phase_time()
{
    if (running() && edit_phase_timer < 0)
        edit_minutes_left = 0;
    // A locked time takes the slot's value back, so the comparison and display below work with the
    // stored time; the store is skipped as well.
    if (time_edit_limited && edit_min == edit_max)
        edit_value = shown().SET_TIMER;
    screen_code = previous_screen;
    set_time_state_of(edit_value);
    consume_touch();
    if (!(time_edit_limited && edit_min >= edit_max))
        store_running_phase_edit();
    if (maker_recipe() && previous_screen == SCREEN_RECIPE_COOKING) {
        for (PendingEdit &e : pending_edits)
            if (e.phase == shown_phase && e.kind == 1)
                e.current = shown().SET_TIMER;
        count_pending_edits();
        mark_name_for_edits();
        if (edit_old_value != static_cast<std::uint16_t>(edit_value) && pending_change_bits == 0)
            recipe_changed = 1;
    }
    // The display set from the edited value above is replaced while cooking: the page then shows
    // the total left, or while holding without a core target the minutes left of the phase. This
    // has to follow the store, which may change those counters.
    if (running()) {
        if (operating_mode == MODE_HOLDING) {
            if (holding_core_target == 0 && time_state != 4)
                set_time_state_of(phase_minutes_left);
        } else {
            set_time_state_of(total_minutes_left);
        }
    }
    if (previous_screen == SCREEN_MANUAL_COOKING)
        status_bar_kind = kStatusBarCooking;
    time_state_copy = time_state;
    show_page(previous_page, -1, 1);
    // A delayed start must survive a time edit, so its mode is not overwritten.
    if (operating_mode != MODE_DELAYED_START)
        operating_mode = MODE_EDITOR_CLOSED;
    redraw_request = 1;
    time_edit_limited = 0;
    edit_old_value = 0;
}

bool cooking_screen(std::uint8_t code)
{
    return code == SCREEN_MANUAL_COOKING || code == SCREEN_RECIPE_COOKING || code == SCREEN_LEVEL_COOKING;
}

void close_alarm_form(bool by_back)
{
    const bool direct = cycle_flag(CF_TIME_EDIT_DIRECT);
    if (direct && !by_back) {
        // The form shows started minutes: 290 seconds left reads as 290 / 60 + 1 = 5. Confirming
        // an untouched 5 keeps the countdown at 290 instead of restarting it at 300, while 6 sets
        // 360. With no alarm running the value is taken as it is, and 0 disarms.
        if (edit_value != reminder_seconds / 60 + 1 || reminder_seconds == 0) {
            reminder_seconds = std::int32_t{edit_value} * 60;
            if (edit_value == 0) {
                clear_cycle_flag(CF_REMINDER_ARMED);
            } else {
                set_cycle_flag(CF_REMINDER_ARMED);
                time_mode_state = 2;
            }
        }
    } else if (direct) {
        // Back does more than leave the direct form: it cancels the alarm, even one that was
        // already counting.
        reminder_seconds = 0;
        clear_cycle_flag(CF_REMINDER_ARMED);
        time_mode_state = 1;
    }
    if (direct) {
        screen_code = previous_screen;
        if (previous_screen == SCREEN_MANUAL_COOKING || previous_screen == SCREEN_RECIPE_COOKING) {
            bind_phase_to_screen(current_phase);
            show_page(previous_page, -1, 1);
        } else if (previous_screen == SCREEN_COOKING_OPTIONS || previous_screen == SCREEN_OPTION_ROW0) {
            // In variant 1 the options popup lies over the running overview, so the overview is
            // drawn first and the popup on top.
            if (options_variant == 1)
                show_running_phases(list_half);
            show_cooking_options(info_focus);
        } else {
            show_page(previous_page, -1, 1);
        }
    } else if (screen_code == edit_return_screen) {
        show_page(edit_return_page, -1, 1);
    } else if (cooking_screen(previous_screen)) {
        // The minutes view of a cooking page (in the core-probe wait) goes
        // back to that page, not into the options popup.
        screen_code = previous_screen;
        bind_phase_to_screen(shown_phase);
        show_page(previous_page, -1, 1);
    } else {
        if (options_variant == 1)
            show_running_phases(list_half);
        show_cooking_options(0);
    }
    redraw_request = 1;
    clear_cycle_flag(CF_TIME_EDIT_ALARM);
    clear_cycle_flag(CF_TIME_EDIT_DIRECT);
}

// --- screen 22
void rebind_shown_phase()
{
    phase_browse_bound = shown_phase;
    copy_name_to_page();
    PhaseSlot &p = shown();
    // An empty phase has no values to bind, so the page is reset and its timer starts at 0 instead
    // of staying unlimited.
    if (p.MODO_COT == 0) {
        reset_manual_page();
        p.SET_TIMER = 0;
        if (shown_phase >= 2)
            time_state = 3;
    } else {
        bind_phase_to_screen(shown_phase);
    }
    show_page(previous_page, -1, 1);
}

void delete_shown_phase()
{
    PhaseSlot &p = shown();
    p.MODO_COT = 0;
    p.SET_CAMERA = 0;
    // Must come before SET_TIMER is overwritten: with 90 minutes in total and 30 in this phase, 60
    // remain. An unlimited phase was never part of a minute total, so nothing is taken off.
    if (running() && p.SET_TIMER != PHASE_TIME_UNLIMITED)
        total_minutes_left = clamp_minutes(total_minutes_left - p.SET_TIMER);
    p.SET_TIMER = PHASE_TIME_UNLIMITED;
    p.SET_SPILLONE = 0;
    p.SET_UMIDITA = 0;
    p.SET_VENTOLE = PHASE_DEFAULT_FAN;
    if (shown_phase_count > 1)
        --shown_phase_count;
    // While cooking the page returns to the phase in progress; while idle it falls back to the
    // phase before the deleted one.
    shown_phase = idle() ? clamp_phase(shown_phase - 1) : current_phase;
    bind_phase_to_screen(shown_phase);
}

void close_phase_selector(bool action)
{
    // A phase chosen and confirmed before the encoder rested is bound now, so
    // that the page never shows the values of the phase browsed past.
    if (shown_phase != phase_browse_bound)
        rebind_shown_phase();
    options_input_guard = 0;
    phase_browse_bound = shown_phase;
    // The overview lists six phases to a half, so phase 6 is in half 0 and phase 7 in half 1.
    if (!maker_recipe())
        list_half = static_cast<std::uint8_t>(shown_phase >= 1 ? (shown_phase - 1) / 6 : 0);
    copy_name_to_page();
    screen_code = previous_screen;
    // 2.
    if (running() && shown_phase > current_phase && shown_has_mode())
        bind_phase_to_screen(shown_phase);
    else if (shown_is_running_phase())
        clear_text(cooking_lines[0]);
    // 3.
    if (action && phase_action_offered) {
        if (previous_screen == SCREEN_RECIPE_COOKING)
            clear_text(cooking_lines[1]);
        else if (start_hint == 0)
            clear_text(cooking_lines[0]);
        // The run state is tested again at the moment of the action, so a cycle that stopped while
        // the popup was open is not advanced. The skip mark and the cleared minutes have to be in
        // place before advance_phase runs.
        if (phase_action_kind == PhaseAction::end_running_phase && running()) {
            if (holding_option() != 0 && shown_phase == recipe_phase_count)
                phase_minutes_left = 0;
            cycle_flags[3] |= kPhaseSkipped;
            advance_phase();
        } else if (phase_action_kind == PhaseAction::delete_last_phase) {
            delete_shown_phase();
        }
    }
    // 4.
    if (shown_phase > recipe_phase_count) {
        shown_phase_count = shown_phase;
        reset_manual_page();
        shown().SET_TIMER = 0;
        if (shown_phase >= 2)
            time_state = 3;
    }
    if (shown_phase == current_phase) {
        const bool cooking_page = screen_code == SCREEN_MANUAL_COOKING || screen_code == SCREEN_LEVEL_COOKING;
        // The start hint belongs to an idle cooking page on phase 1 with no preheat hold and no
        // test cycle. Otherwise both lines are cleared, except that a preheat hold keeps a text of
        // its own in the first.
        if (shown_phase == 1 && idle() && preheat_hold == 0 && service_test_cycle == 0 && cooking_page) {
            start_hint = 1;
            set_language_text(cooking_lines[0], 25);
            set_language_text(cooking_lines[1], 26);
        } else {
            start_hint = 0;
            status_badge_flags[BADGE_STEAM] = 0;
            if (preheat_hold != 0 && cooking_page)
                set_language_text(cooking_lines[0], 27);
            else
                clear_text(cooking_lines[0]);
            clear_text(cooking_lines[1]);
        }
        if (shown().SET_TIMER == PHASE_TIME_UNLIMITED)
            time_state = 4;
    }
    // 5.
    keyboard_mark_key(-1);
    if (screen_code != SCREEN_COOKING_END)
        show_page(previous_page, -1, 1);
    // Comes after show_page, so the captions are set on the page just drawn.
    if (screen_code == SCREEN_MANUAL_COOKING && shown().MODO_COT == 0)
        show_empty_phase_captions();
    // 6.
    consume_touch();
    selected_item = -1;
    redraw_request = 1;
}

} // namespace

// Splits 135 into 2 h 15. A negative time gives 0 h 0, so callers that mean no limit must set
// time_minutes and time_state themselves. Hours stop at 255 to fit their byte.
void set_time_fields(std::int16_t minutes)
{
    const int m = minutes % 60;
    time_minutes = static_cast<std::int16_t>(m < 0 || m > 59 ? 0 : m);
    const int h = minutes / 60;
    time_hours = static_cast<std::uint8_t>(h < 0 ? 0 : (h > 255 ? 255 : h));
}

void keep_edit_value_in_limits()
{
    // std::clamp has no defined result when the lower limit is above the upper, so crossed limits
    // leave the value as it is.
    if (edit_min <= edit_max)
        edit_value = std::clamp(edit_value, edit_min, edit_max);
}

void choose_phase_selector_variant(bool opening)
{
    popup_offset_x = 0;
    popup_offset_y = 0;
    std::int16_t page = PAGE_PHASE_SELECTOR;
    phase_number_shown = shown_phase;
    // The running phase is tested first, so a running phase that is also the last is offered to be
    // ended, not deleted. With phase 2 of 3 running, phase 2 can be ended, phase 3 deleted, and
    // phase 4 has no action. While idle, phase 1 cannot be deleted.
    if (running() && shown_phase == current_phase) {
        phase_action_offered = 1;
        phase_action_kind = PhaseAction::end_running_phase;
        set_language_text(phase_options_title, 207);
        page = PAGE_PHASE_SELECTOR_ACTION;
    } else if (shown_phase == recipe_phase_count && (running() || shown_phase >= 2)) {
        phase_action_offered = 1;
        phase_action_kind = PhaseAction::delete_last_phase;
        set_language_text(phase_options_title, 208);
        page = PAGE_PHASE_SELECTOR_ACTION;
    } else {
        phase_action_offered = 0;
        phase_action_kind = PhaseAction::none;
        // Without an action nothing may stay selected, or a confirm could be taken for the action
        // zone.
        selected_item = 0;
        clear_text(phase_options_title);
    }
    if (opening) {
        show_page(page, -1, 1);
        return;
    }
    const bool over_captions = previous_screen == SCREEN_MANUAL_COOKING && cooking_page_variant == 0;
    if (over_captions)
        return;
    // The action page is drawn again on each pass, since its title may have changed with the
    // phase; the plain page only when it is not up yet.
    if (page == PAGE_PHASE_SELECTOR_ACTION || current_page != PAGE_PHASE_SELECTOR)
        show_page(page, -1, 1);
}

void handle_value_editor()
{
    // 1.
    if (idle_timed_out()) {
        touch_latch = 1;
        ui_activity = 1;
    }
    // 2. A touch closes; the page beneath takes it in the next pass.
    if (touch_pressed()) {
        // The touch is passed on as a button for the page beneath, except for a finishing value,
        // where it does nothing but close.
        if (finish_value_edit == 0)
            injected_button = button_code;
        touch_latch = 1;
        ui_activity = 1;
    }
    clear_consumed();
    // 3.
    if (encoder_delta > 0 && edit_value < edit_max) {
        // The sum is made in int and then held to the limit, so a fast turn lands on the end: 248
        // plus 5 with a maximum of 250 gives 250.
        edit_value = static_cast<std::int16_t>(std::min<int>(edit_value + encoder_delta, edit_max));
        redraw_request = 1;
        ui_activity = 1;
    } else if (encoder_delta < 0 && edit_value > edit_min) {
        edit_value = static_cast<std::int16_t>(std::max<int>(edit_value + encoder_delta, edit_min));
        redraw_request = 1;
        ui_activity = 1;
    }
    // 4. START while idle closes; a finishing or delta-T value returns to the cooking page.
    if (start_key() && idle()) {
        if (shown_has_mode())
            touch_latch = 1;
        // Reached when the shown phase has no mode, since the latch is otherwise set just above.
        // The latch set here closes the editor in this same pass.
        if (previous_screen == SCREEN_SPECIAL_CYCLE_A && touch_latch == 0) {
            if (board_inputs & kDoorInput)
                clear_text(cooking_lines[1]);
            else
                set_language_text(cooking_lines[1], 206);
            show_page(kSpecialCyclePage, -1, 1);
            touch_latch = 2;
        }
        if (finish_value_edit != 0 || delta_t_edit != 0) {
            clear_text(cooking_lines[0]);
            clear_text(cooking_lines[1]);
            if (!maker_recipe()) {
                if (previous_screen == SCREEN_MANUAL_COOKING ||
                    (previous_screen == SCREEN_COOKING_OPTIONS && edit_return_screen == SCREEN_MANUAL_COOKING)) {
                    start_hint = 0;
                    screen_code = SCREEN_MANUAL_COOKING;
                    status_bar_kind = kStatusBarCooking;
                    show_page(PAGE_COOKING, -1, 1);
                } else {
                    show_running_phases(list_half);
                }
            } else {
                show_phase_list_start();
            }
        }
    }
    // 5. Every close keeps the value shown.
    if (confirm_key() || touch_latch != 0 || back_key()) {
        ui_activity = 1;
        close_value_editor();
    }
}

void handle_phase_time_editor()
{
    if (!waiting_mode())
        operating_mode = MODE_TIME_EDITOR;
    // Three forms share this popup: the phase time with neither flag, the alarm with both, and
    // with the alarm flag alone a view of minutes that the encoder does not change.
    const bool alarm_form = cycle_flag(CF_TIME_EDIT_ALARM);
    const bool direct = cycle_flag(CF_TIME_EDIT_DIRECT);
    // 1.
    if (idle_timed_out()) {
        touch_latch = 1;
        ui_activity = 1;
    }
    if (touch_pressed()) {
        injected_button = button_code;
        touch_latch = 1;
        ui_activity = 1;
    }
    clear_consumed();
    // 2. A timed phase has no core target.
    if (!alarm_form) {
        // Runs from the first pass on, so merely opening the phase time editor drops the core
        // target and the delta-T mode.
        shown().SET_SPILLONE = 0;
        shown().MODO_COT = static_cast<std::uint16_t>(shown().MODO_COT & ~PHASE_DELTA_T);
    }
    // 3, 4.
    bool moved = false;
    if (encoder_delta != 0) {
        ui_activity = 1;
        if (direct) {
            edit_value = static_cast<std::int16_t>(std::clamp<int>(edit_value + encoder_delta, edit_min, edit_max));
            set_time_fields(edit_value);
            if (previous_page == PAGE_COOKING_OPTIONS) {
                popup_offset_x = 200;
                popup_offset_y = -230;
            }
            show_page(PAGE_PHASE_TIME_EDITOR, -1, 1);
            time_format = 0;
            redraw_request = 1;
        } else if (!alarm_form) {
            phase_time_encoder(encoder_delta);
            moved = true;
        }
    }
    // 5.
    if (!direct && !alarm_form) {
        // The running phase is shown by its minutes left, another phase by its full time.
        edit_value = shown_is_running_phase() ? edit_minutes_left : shown().SET_TIMER;
        if (edit_value < 0)
            edit_value = -1;
        // Setting time_format to 1 makes this switch happen once; without it the page would be
        // redrawn on each pass while the time stays unlimited.
        if (edit_value < 0 && time_format == 0) {
            time_state = 4;
            time_minutes = -1;
            time_format = 1;
            show_page(PAGE_PHASE_TIME_EDITOR, -1, 1);
            redraw_request = 1;
        } else if (moved) {
            if (edit_value >= 0) {
                set_time_fields(edit_value);
                time_format = edit_value >= 600 ? 2 : 0;
            }
            show_page(PAGE_PHASE_TIME_EDITOR, -1, 1);
            redraw_request = 1;
        }
    }
    // 6.
    if (start_key() && idle() && shown_has_mode()) {
        touch_latch = 1;
        if (alarm_form) {
            // Makes the view form close by way of edit_return_page, as close_alarm_form compares
            // the two screens. The direct form still returns to previous_screen.
            screen_code = edit_return_screen;
            if (edit_return_screen == SCREEN_RECIPE_COOKING) {
                phase_list_state = 4;
                current_phase = 1;
                shown_phase = 1;
            }
        }
    }
    // 7, 8.
    const bool back = back_key();
    if (!confirm_key() && touch_latch == 0 && !back)
        return;
    ui_activity = 1;
    if (!alarm_form)
        close_phase_time();
    else
        close_alarm_form(back);
}

void handle_fan_editor()
{
    PhaseSlot &p = shown();
    if (idle_timed_out()) {
        touch_latch = 1;
        ui_activity = 1;
    }
    if (touch_pressed()) {
        injected_button = button_code;
        touch_latch = 1;
        ui_activity = 1;
    }
    clear_consumed();
    // 2. Past the ends the fan option comes and goes, except on the running phase.
    const bool option_may_change = idle() || !shown_is_running_phase();
    if (encoder_steps > 0) {
        if (edit_value + 1 <= edit_max) {
            ++edit_value;
        } else if (option_may_change && icon_fan_full == 2) {
            icon_fan_full = 1;
            edit_value = edit_min;
        } else {
            edit_value = edit_max;
        }
        show_page(PAGE_FAN_EDITOR, -1, 1);
        redraw_request = 1;
        ui_activity = 1;
    } else if (encoder_steps < 0) {
        if (edit_value - 1 >= edit_min) {
            --edit_value;
        } else if (option_may_change && icon_fan_full == 1) {
            icon_fan_full = 2;
            edit_value = 3;
        } else {
            edit_value = edit_min;
        }
        show_page(PAGE_FAN_EDITOR, -1, 1);
        redraw_request = 1;
        ui_activity = 1;
    }
    // 3.
    if (start_key() && idle() && shown_has_mode())
        touch_latch = 1;
    // 4. Close and store.
    if (confirm_key() || touch_latch != 0) {
        ui_activity = 1;
        if (recipe_finishes == 0)
            operating_mode = 5;
        // PHASE_FAN_REDUCED is provisional here, because the last step of the same pass decides it
        // again from the stored speed.
        if (icon_fan_full == 2)
            p.MODO_COT |= PHASE_FAN_OPTION | PHASE_FAN_REDUCED;
        else if (icon_fan_full == 1)
            p.MODO_COT = static_cast<std::uint16_t>(p.MODO_COT & ~PHASE_FAN_OPTION);
        set_option_captions();
        // Has to compare before the new speed is stored. A phase that is not running does not
        // affect the fan now, so it starts no change period.
        if (edit_value != p.SET_VENTOLE && (idle() || shown_is_running_phase()))
            fan_change_ticks = kFanChangeTicks;
        p.SET_VENTOLE = edit_value;
        screen_code = previous_screen;
        fan_value = static_cast<std::uint8_t>(edit_value);
        if (previous_screen == SCREEN_RECIPE_COOKING && edit_old_value != static_cast<std::uint16_t>(edit_value))
            recipe_changed = 1;
        edit_old_value = 0;
        popup_offset_x = 0;
        popup_offset_y = 0;
        bind_phase_to_screen(shown_phase);
        show_page(previous_page, -1, 1);
        consume_touch();
        // The speed and the option bit go into the slot on confirm only, so leaving needs no undo
        // beyond binding the page to the slot again.
        redraw_request = 1;
    } else if (back_key()) {
        // 5. Back without storing.
        ui_activity = 1;
        screen_code = previous_screen;
        edit_old_value = 0;
        popup_offset_x = 0;
        popup_offset_y = 0;
        bind_phase_to_screen(shown_phase);
        show_page(previous_page, -1, 1);
        consume_touch();
        redraw_request = 1;
    }
    // 6.
    const std::int16_t fan = p.SET_VENTOLE;
    // Speeds 1 and 2 count as reduced, 3 only while param(195) is 0, and 4 and above do not. Done
    // on each pass, so the bit follows the slot even when nothing was edited.
    if (fan < 3 || (fan == 3 && param(195) == 0))
        p.MODO_COT |= PHASE_FAN_REDUCED;
    else
        p.MODO_COT = static_cast<std::uint16_t>(p.MODO_COT & ~PHASE_FAN_REDUCED);
}

void handle_phase_selector()
{
    operating_mode = MODE_EDITOR_CLOSED;
    // 1.
    if (touch_pressed()) {
        touch_latch = 1;
        std::uint16_t zone = button_code;
        // A touch on the body counts as one on the phase button, and the button means the action
        // when one is offered: 50 becomes 14 and then 51. Without an action it stays 14 and just
        // takes the phase.
        if (zone == kZoneSelectorBody)
            zone = kZonePhaseButton;
        if (zone == kZonePhaseButton && phase_action_offered)
            zone = kZoneAction;
        injected_button = zone;
        selected_item = static_cast<std::int16_t>(zone);
        ui_activity = 1;
    }
    clear_consumed();
    // 2. The encoder browses the phases.
    if (encoder_steps < 0) {
        options_input_guard = 5;
        shown_phase = clamp_phase(shown_phase - 1);
        selected_item = 0;
        ui_activity = 1;
    } else if (encoder_steps > 0) {
        const PhaseSlot &p = shown();
        // Going on needs a phase that is set up, not multiprobe, and limited in time. Phase 1
        // passes the time test here but is pulled back below if it is unlimited.
        const bool may_go_on = (p.MODO_COT & PHASE_MODE_MASK) != 0 && !(p.MODO_COT & PHASE_MULTIPROBE) &&
                               (p.SET_TIMER != PHASE_TIME_UNLIMITED || shown_phase == 1);
        if (may_go_on) {
            options_input_guard = 5;
            int next = std::min(shown_phase + 1, RECIPE_PHASES);
            // A finished cycle or a stored recipe cannot gain a phase here, so browsing stops at
            // the last one. Elsewhere it may go one past it, which is how a phase is added.
            if ((run_state == RUN_END || previous_screen == SCREEN_RECIPE_COOKING) && next > recipe_phase_count)
                next = std::max<int>(recipe_phase_count, 1);
            shown_phase = static_cast<std::uint8_t>(next);
        }
        selected_item = 0;
        ui_activity = 1;
    }
    // 3.
    if (running() && shown_phase < current_phase)
        shown_phase = current_phase;
    if (phase_table[1].SET_TIMER == PHASE_TIME_UNLIMITED)
        shown_phase = 1;
    // 4.
    choose_phase_selector_variant(false);
    // 5. Back to the phase the selector was opened on.
    if (back_key()) {
        ui_activity = 1;
        phase_browse_back = 1;
        options_input_guard = 0;
        // Drops a phase that was browsed to but not confirmed from the count.
        if (shown_phase > recipe_phase_count)
            shown_phase_count = recipe_phase_count;
        phase_browse_bound = static_cast<std::uint8_t>(phase_browse_origin);
        screen_code = previous_screen;
        shown_phase = clamp_phase(phase_browse_origin);
        show_page(previous_page, -1, 1);
        consume_touch();
    }
    const bool confirm = confirm_key();
    // 6. The page beneath follows the phase shown once the encoder rests.
    if (options_input_guard == 0 && !confirm && touch_latch == 0 &&
        (shown_phase != phase_browse_bound || phase_browse_back)) {
        rebind_shown_phase();
        if (!phase_browse_back)
            choose_phase_selector_variant(true);
        else
            screen_code = previous_screen;
        redraw_request = 1;
    } else if (start_key() && idle() && shown_has_mode()) {
        // 7.
        current_phase = 1;
        shown_phase = 1;
    } else if (confirm || touch_latch != 0) {
        // 8.
        ui_activity = 1;
        // The phase action is done only if its zone is selected; otherwise confirming just takes
        // the phase shown.
        close_phase_selector(selected_item == static_cast<std::int16_t>(kZoneAction));
    }
    // 9.
    phase_browse_back = 0;
}

void set_time_editor_fields(std::int16_t minutes) { set_time_fields(minutes); }
