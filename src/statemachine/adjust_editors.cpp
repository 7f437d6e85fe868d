// adjust_editors.cpp - screens 24, 25, 28 and 117.
//
// The dial editors act on the entry of the dial that opened them
// (adjust_dial). The time dial keeps the minutes already cooked of a running
// phase: its remaining time moves by exactly what the phase time moved.
#include "statemachine/adjust_editors.h"

#include "control/board_status.h"
#include "control/cycle_operations.h"
#include "control/cycle_state.h"
#include "control/pending_edits.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/recipe_lists.h"
#include "data/working_recipe.h"
#include "frame/device_helpers.h"
#include "frame/input_devices.h"
#include "frame/wide_text.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screen/screen_kit.h"
#include "screens/cooking_page.h"
#include "screens/level_pages.h"
#include "screens/phase_lists.h"
#include "screens/phase_popups.h"
#include "screens/recipe_lists.h"
#include "screens/ui_text.h"
#include "statemachine/common_tail.h"
#include "statemachine/dial_editors.h"
#include "statemachine/handler_inputs.h"
#include "statemachine/phase_list_handlers.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <algorithm>

// Runs four dial and list screens, one pass of a handler at a time: each pass gathers touch,
// encoder, keys and idle time into touch_latch and ui_activity, applies dial movement, and returns
// early unless something confirms or closes the screen. The two dial editors write the dialled
// value into the recipe while the dial turns, then on closing update the pending edit, its change
// bit and the asterisk on the recipe name. The list loader replaces the working recipe with the
// chosen row. The probe choice switches between a two-row list and a value editor through
// field_editing. Handlers share edit_value, edit_min and edit_max, which must be set before a dial
// editor runs.
std::uint8_t adjust_dial = 0;
// Phase number of the time entry that screen 25 last worked on, refreshed on each pass that finds
// such an entry.
std::uint8_t dial_time_phase = 0;
// Minutes on the time dial, kept apart from the phase's SET_TIMER. Both move by the same amount,
// but each is clamped to its own limits: this one to edit_min and edit_max, SET_TIMER to the
// entry's minimum and maximum.
std::uint16_t time_dial_value = 0;

namespace {

// The badge and editor page numbers below are bases to which the dial index is added, so the
// chamber badge of dial 2 is page 66.
constexpr std::int16_t kChamberBadge = 64;
constexpr std::int16_t kCoreBadge = 43;
constexpr std::int16_t kHumidityBadge = 56;
constexpr std::int16_t kTimeBadgeMinutes = 77;
constexpr std::int16_t kTimeBadgeHours = 81;
constexpr std::int16_t kAdjustEditorPage = 756;
constexpr std::int16_t kAdjustTimePage = 762;
constexpr std::int16_t kProbeChoicePage = 623;
// One bit per dial, four bits apart: dial 1 changed alone gives 0x010, dials 0 and 2 together give
// 0x101.
constexpr std::uint16_t kChangeBit[3] = {0x001, 0x010, 0x100};

bool cooking() { return run_state != RUN_IDLE; }
// In these two modes, closing the core or chamber editor leaves operating_mode as it is.
bool waiting_mode() { return operating_mode == MODE_FINISHING || operating_mode == MODE_HOLDING; }

// An adjust_dial beyond the table falls back to entry 0, so the reference returned is valid as
// long as the table is not empty.
PendingEdit &dial_entry() { return pending_edits[adjust_dial < pending_edits.size() ? adjust_dial : 0]; }

// Called only while no cycle runs. Puts both phase counters back to phase 1, clears the preheat
// hold and the cooling badge, and shows the list in state 4. The touch is consumed last so that
// the press that started this does not act again on the next screen.
void start_from_list_editor()
{
    cycle_flags[4] &= static_cast<std::uint8_t>(~0x03);
    preheat_hold = 0;
    status_badge_flags[BADGE_COOLING] = 0;
    current_phase = 1;
    shown_phase = 1;
    phase_list_state = 4;
    show_phase_list(0);
    consume_touch();
    ui_activity = 1;
}

// Draws a badge at x, y without changing the caller's page. The origin must return to zero before
// the status bar is drawn, or the bar would be shifted to the badge's place. current_page is
// restored at the end, so a caller can set it to its editor page before the call and find it
// unchanged.
void draw_badge(std::int16_t page, std::int16_t x, std::int16_t y)
{
    saved_page = current_page;
    badge_x = x;
    badge_y = y;
    subpage_origin_x = x;
    subpage_origin_y = y;
    show_page(page, -1, 0);
    subpage_origin_x = subpage_origin_y = 0;
    show_page(static_cast<std::int16_t>(PAGE_STATUS_BAR_FIRST_KIND + status_bar_kind), -1, 0);
    badge_x = badge_y = 0;
    current_page = saved_page;
}

// Returns to the screen that opened the editor, with the editor and popup offsets cleared so that
// later pages are not drawn displaced. The list is shown with argument 1 only when that screen was
// SCREEN_PHASE_LIST.
void close_to_list()
{
    screen_code = previous_screen;
    editor_x = editor_y = 0;
    popup_offset_x = popup_offset_y = 0;
    show_phase_list(previous_screen == SCREEN_PHASE_LIST ? 1 : 0);
    consume_touch();
}

// i must be 0 to 2. The bit is cleared as well as set, so dialling back to the reference value
// removes the change again.
void set_change_bit(int i, bool differs)
{
    if (differs)
        pending_change_bits |= kChangeBit[i];
    else
        pending_change_bits = static_cast<std::uint16_t>(pending_change_bits & ~kChangeBit[i]);
}

// The time entry edited on screen 25: the dial's own entry when it is a time entry.
int time_entry()
{
    // The opening dial wins when its entry is of kind 1; otherwise the first entry of that kind is
    // taken. The result is -1 when there is none, and the caller then closes the editor.
    if (adjust_dial < pending_edits.size() && pending_edits[adjust_dial].kind == 1)
        return adjust_dial;
    for (std::size_t i = 0; i < pending_edits.size(); ++i)
        if (pending_edits[i].kind == 1)
            return static_cast<int>(i);
    return -1;
}

// Row 0 reads the phase's own core target, the other row the first recipe probe setpoint of the
// phase. Phases count from 1 and the setpoint rows from 0, hence the minus one: phase 3 reads row
// 2.
std::int16_t probe_row_target(int row)
{
    return row == 0 ? phase_table[shown_phase].SET_SPILLONE
                    : recipe_probe_setpoints[static_cast<std::size_t>(clamp_phase(shown_phase) - 1)][0];
}

// Leaves the probe choice for the screen it came from. Any previous screen that is not one of the
// three lists leads to the cooking page, which needs shown_phase bound to its variables before it
// is drawn.
void close_probe_choice()
{
    ui_activity = 1;
    field_editing = 0;
    screen_code = previous_screen;
    editor_x = editor_y = 0;
    switch (previous_screen) {
    case SCREEN_RUNNING_PHASES: show_running_phases(list_half); break;
    case SCREEN_PHASE_LIST_EDITED: show_phase_list(0); break;
    case SCREEN_PHASE_LIST: show_phase_list(1); break;
    default:
        bind_phase_to_screen(shown_phase);
        show_page(PAGE_COOKING, -1, 1);
        redraw_request = 1;
        break;
    }
    consume_touch();
}

} // namespace

// Keeps a trailing asterisk on the name in step with pending_change_bits: "ROAST" becomes "ROAST*"
// at the first change and "ROAST" again once all bits are clear. A name already in the right form
// is left alone, so repeated calls add no second mark. Call it after set_change_bit, since it
// reads the bits.
void apply_name_mark()
{
    const int len = text_length(name_text);
    const bool marked = len > 0 && name_text[static_cast<std::size_t>(len - 1)] == u'*';
    if (pending_change_bits != 0 && !marked) {
        const int at = len < 30 ? len : 30;
        name_text[static_cast<std::size_t>(at)] = u'*';
        if (at + 1 < 30)
            name_text[static_cast<std::size_t>(at) + 1] = 0;
        list_buttons_state = 1;
    } else if (pending_change_bits == 0 && marked) {
        name_text[static_cast<std::size_t>(len - 1)] = 0;
        list_buttons_state = 0;
    }
}

// --- screen 24 ----------------------------------------------------------------------

void handle_adjust_editor()
{
    if (idle_timed_out()) {
        // An idle timeout latches like a touch, so the editor closes by the same path and keeps
        // the value dialled so far.
        touch_latch = 1;
        ui_activity = 1;
    }
    if (touch_pressed()) {
        injected_button = button_code;
        touch_latch = 1;
        ui_activity = 1;
    }
    clear_consumed();
    PendingEdit &e = dial_entry();
    const int dial = adjust_dial;
    if (encoder_delta != 0) {
        int v = edit_value;
        // A step counts only while the value is short of the limit in that direction, and the
        // clamp cuts the overshoot: at 248 with edit_max 250, a delta of 5 gives 253 and then 250.
        if (encoder_delta > 0 && v < edit_max)
            v += encoder_delta;
        else if (encoder_delta < 0 && v > edit_min)
            v += encoder_delta;
        v = std::clamp<int>(v, edit_min, edit_max);
        ui_activity = 1;
        if (v != edit_value) {
            edit_value = static_cast<std::int16_t>(v);
            set_dial_needle(dial, dial_needle_angle(v, e.minimum, e.maximum));
            dial_value[static_cast<std::size_t>(dial)] = edit_value;
            // The target is written on every change, not only on closing, so leaving the screen by
            // any key does not bring the old value back.
            if (edit_target != nullptr)
                *edit_target = edit_value;
            const std::int16_t page = static_cast<std::int16_t>(kAdjustEditorPage + dial);
            draw_over_page(page);
            current_page = page;
            const std::int16_t y = static_cast<std::int16_t>(e.phase * PHASE_ROW_HEIGHT + (dial > 0 && e.kind != 3 ? 105 : 106));
            if (e.kind == 0) {
                phase_chamber_value = edit_value;
                draw_badge(static_cast<std::int16_t>(kChamberBadge + dial), 153, y);
            } else if (e.kind == 2) {
                phase_core_value = edit_value;
                draw_badge(static_cast<std::int16_t>(kCoreBadge + dial), 226, y);
            } else {
                phase_humidity = edit_value;
                draw_badge(static_cast<std::int16_t>(kHumidityBadge + dial), 299, y);
            }
            redraw_request = 1;
        }
    }
    if (start_key() && !cooking()) {
        start_from_list_editor();
        return;
    }
    // Confirm, back, a touch and the idle timeout all go on to the storing steps below.
    if (!confirm_key() && touch_latch == 0 && !back_key())
        return;
    ui_activity = 1;
    PhaseSlot &phase = phase_table[e.phase];
    if (editor_kind == EDITOR_CORE) {
        if (!waiting_mode())
            operating_mode = 4;
        phase.SET_SPILLONE = edit_value;
        // A phase ends by core temperature or by time, not both: setting the core target clears
        // the timer, as the time editor clears the core target.
        phase.SET_TIMER = 0;
        if (cycle_flags[6] & 0x04)
            apply_special_offsets(phase.SET_SPILLONE);
    } else if (editor_kind == EDITOR_CHAMBER) {
        if (!waiting_mode())
            operating_mode = MODE_TEMPERATURE_EDITOR;
        phase.SET_CAMERA = edit_value;
    } else {
        operating_mode = 3;
        phase.SET_UMIDITA = edit_value;
    }
    set_dial_needle(dial, dial_needle_angle(edit_value, e.minimum, e.maximum));
    // The comparison is with the reference, not with the previous value, so the change bit tells
    // whether the entry differs from its starting point after any number of edits.
    set_change_bit(dial, edit_value != e.reference);
    e.current = edit_value;
    apply_name_mark();
    if (edit_target != nullptr)
        *edit_target = edit_value;
    close_to_list();
}

// --- screen 25 ----------------------------------------------------------------------

void handle_adjust_time_editor()
{
    operating_mode = MODE_TIME_EDITOR;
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
    const int entry = time_entry();
    if (entry < 0) {
        close_to_list();
        return;
    }
    PendingEdit &e = pending_edits[static_cast<std::size_t>(entry)];
    dial_time_phase = static_cast<std::uint8_t>(e.phase);
    PhaseSlot &phase = phase_table[e.phase];
    // Done on each pass, even before the dial moves: opening the time editor already makes this a
    // timed phase, without core target or delta-T mode.
    phase.SET_SPILLONE = 0;
    phase.MODO_COT = static_cast<std::uint16_t>(phase.MODO_COT & ~PHASE_DELTA_T);
    // The remaining time is touched only when the edited phase is the one now cooking; a later
    // phase changes only its own timer and the total.
    const bool running = cooking() && e.phase == current_phase;

    bool moved = false;
    // Equal limits mean a time that cannot be changed; the encoder is then ignored and the closing
    // steps skip the entry.
    if (encoder_delta != 0 && edit_min < edit_max) {
        // The phase time moves within the entry's limits; the dial and, for the
        // running phase, the remaining time move by what it moved.
        const int before = phase.SET_TIMER;
        const int after = std::clamp<int>(before + encoder_delta, e.minimum, e.maximum);
        // The movement is measured after clamping, so the remaining time never moves by more than
        // the phase time did. With 60 minutes set, 40 left and a maximum of 65, a delta of 10
        // gives 65 set and 45 left, and the 20 minutes cooked stay cooked.
        const int moved_by = after - before;
        phase.SET_TIMER = static_cast<std::int16_t>(after);
        time_dial_value = static_cast<std::uint16_t>(std::clamp<int>(time_dial_value + moved_by, edit_min, edit_max));
        if (running)
            phase_minutes_left = static_cast<std::int16_t>(std::max(phase_minutes_left + moved_by, 0));
        // Recomputed for any edited phase during cooking, because a later phase's timer also
        // counts in the total.
        if (cooking())
            total_minutes_left = minutes_from_phase(current_phase, phase_minutes_left);
        moved = moved_by != 0;
        ui_activity = 1;
    }
    edit_value = static_cast<std::int16_t>(time_dial_value);
    // Split for display: 135 minutes give 2 hours and 15 minutes. Under one hour the minutes badge
    // and value kind 1 are used, from one hour on the hours badge and kind 4.
    time_hours = static_cast<std::uint8_t>(edit_value / 60);
    time_minutes = static_cast<std::int16_t>(edit_value % 60);
    time_format = 0;
    if (moved) {
        const int dial = adjust_dial;
        const std::int16_t page = static_cast<std::int16_t>(kAdjustTimePage + dial);
        set_dial_needle(dial, dial_needle_angle(time_hours * 60 + time_minutes, edit_min, edit_max));
        dial_value[static_cast<std::size_t>(dial)] = edit_value;
        dial_value_kind[static_cast<std::size_t>(dial)] = time_hours == 0 ? 1 : 4;
        draw_over_page(page);
        current_page = page;
        phase_hours = time_hours;
        phase_minutes = static_cast<std::uint8_t>(time_minutes);
        draw_badge(static_cast<std::int16_t>((time_hours == 0 ? kTimeBadgeMinutes : kTimeBadgeHours) + dial), 226,
                   static_cast<std::int16_t>(e.phase * PHASE_ROW_HEIGHT + 106));
        redraw_request = 1;
    }
    if (start_key() && !cooking()) {
        start_from_list_editor();
        return;
    }
    if (!confirm_key() && touch_latch == 0 && !back_key())
        return;
    ui_activity = 1;
    if (edit_min < edit_max) {
        // A time_dial_value of 65535 reads as -1 once cast to 16 signed bits; it is shown through
        // time_state 4 instead of being split into hours and minutes.
        if (edit_value == -1) {
            time_state = 4;
            time_minutes = -1;
        } else {
            time_hours = static_cast<std::uint8_t>(edit_value / 60);
            time_minutes = static_cast<std::int16_t>(edit_value % 60);
            time_state = time_hours == 0 ? 3 : 0;
        }
        set_change_bit(entry, phase.SET_TIMER != e.reference);
        e.current = edit_value;
    }
    // The running phase's new time goes through the cycle, so that the resume
    // record follows: the remaining time as the dial left it.
    if (running && phase.SET_TIMER != time_before_edit) {
        const std::int16_t left = phase_minutes_left;
        shown_phase = static_cast<std::uint8_t>(e.phase);
        edit_phase_timer = phase.SET_TIMER;
        edit_minutes_left = left;
        // The value wanted is already in edit_minutes_left; the extra minute only makes
        // phase_minutes_left differ from it when the edit is stored, even if both were equal.
        phase_minutes_left = static_cast<std::int16_t>(left + 1); // recorded as a change
        store_running_phase_edit();
    }
    apply_name_mark();
    consume_touch();
    const int dial = entry;
    dial_value_kind[static_cast<std::size_t>(dial)] = time_hours == 0 ? 1 : 4;
    dial_icon[static_cast<std::size_t>(dial)] = time_hours == 0 ? 2 : 1;
    screen_code = previous_screen;
    if (operating_mode != MODE_DELAYED_START)
        operating_mode = MODE_EDITOR_CLOSED;
    close_to_list();
}

// --- screen 28 ----------------------------------------------------------------------

void handle_phase_list_load()
{
    const bool idle = idle_timed_out();
    if (idle)
        touch_latch = 1;
    if (touch_pressed()) {
        touch_latch = 1;
        const int zone = button_code;
        selected_item = static_cast<std::int16_t>(zone);
        // Rows really on screen, at most six. With 8 entries and top row 4 only zones 0 to 3 hold
        // a row, so a touch on zone 4 or 5 is dropped below and loads nothing.
        const int visible = std::min<int>(6, list_row_count - list_top_row);
        if (zone < visible) {
            list_selected_row = static_cast<std::int16_t>(list_top_row + zone);
            list_redraw();
            redraw_request = 1;
        } else if (zone < 6) {
            touch_latch = 0;
        }
        ui_activity = 1;
    }
    clear_consumed();
    // Zones 8 and 9 act as scroll keys. Their latch is cleared after scrolling, otherwise the same
    // touch would count as a choice and load the selected row.
    const bool up = encoder_steps < 0 || (touch_latch == 1 && selected_item == 8);
    const bool down = encoder_steps > 0 || (touch_latch == 1 && selected_item == 9);
    if (up || down) {
        if ((up ? list_up() : list_down()) != 0)
            redraw_request = 1;
        touch_latch = 0;
        ui_activity = 1;
    }
    // Back and the idle timeout leave before anything is reset, so the working recipe stays as it
    // was.
    if (back_key() || idle) {
        ui_activity = 1;
        screen_code = SCREEN_PHASE_LIST_EDITED;
        show_phase_list(0);
        consume_touch();
        return;
    }
    if (!confirm_key() && touch_latch == 0)
        return;
    ui_activity = 1;
    const int row = list_selected_row;
    // Guards the empty list and a selection outside it before the current recipe is reset.
    if (row < 0 || row >= list_row_count)
        return;
    // The order matters: reset first, then the name of the chosen row, then the database read, for
    // which recipe_name_arg points at that name. The change bits are cleared too, as a freshly
    // loaded recipe has no edits.
    reset_manual_recipe();
    recipe_list_row = static_cast<std::uint16_t>(row);
    wide_copy(recipe_name_work, list_item_text(row).data());
    recipe_name_arg = recipe_name_work.data();
    pending_change_bits = 0;
    phase_list_state = 0;
    recipe_changed = 0;
    read_recipe_db(RECIPE_OP_LOAD_BUILDER);
    shown_phase = 1;
    current_phase = 1;
    show_phase_list(0);
    consume_touch();
}

// --- screen 117 ---------------------------------------------------------------------

void handle_probe_choice()
{
    status_bar_kind = 12;
    // New probe readings redraw the list only while no target is being edited, since the redraw
    // would cover the open editor.
    if (field_editing == 0 &&
        (multiprobe_temps[0] != probe_choice_readings[0] || multiprobe_temps[1] != probe_choice_readings[1]))
        show_probe_choice(level_cursor);
    if (touch_pressed() && (button_code == 0 || button_code == 1)) {
        touch_latch = 1;
        if (field_editing == 0) {
            level_selected = static_cast<std::uint8_t>(button_code);
            list_selected_row = static_cast<std::int16_t>(button_code);
            level_cursor = level_selected;
            list_redraw();
            redraw_request = 1;
        }
        ui_activity = 1;
    }
    clear_consumed();
    if (encoder_delta != 0) {
        ui_activity = 1;
        if (field_editing == 0) {
            if ((encoder_delta < 0 ? list_up() : list_down()) != 0)
                redraw_request = 1;
            level_cursor = static_cast<std::uint8_t>(std::max<int>(list_selected_row, 0));
        } else {
            // One unit per pass whatever the encoder delta: from 60, a delta of 7 gives 61.
            edit_value = static_cast<std::int16_t>(std::clamp<int>(edit_value + (encoder_delta < 0 ? -1 : 1), edit_min, edit_max));
            show_page(kProbeChoicePage, -1, 1);
            draw_over_page(PAGE_PROBE_TARGET_EDITOR);
            current_page = PAGE_PROBE_TARGET_EDITOR;
        }
    }
    const bool start = start_key();
    const bool back = back_key();
    // Start and back drop the edit: the stored target is put back into edit_value and the latch
    // set, so the storing steps below run with the old value. Start then also closes the screen,
    // while back returns to the two rows.
    if (field_editing != 0 && (start || back)) {
        touch_latch = 1;
        ui_activity = 1;
        edit_value = probe_row_target(level_selected);
    }
    if (confirm_key()) {
        touch_latch = 1;
        ui_activity = 1;
        if (field_editing == 0) {
            level_selected = static_cast<std::uint8_t>(std::max<int>(list_selected_row, 0));
            level_cursor = level_selected;
            list_redraw();
        }
    }
    // The second row can be opened only when the first has a target; without one its touch or
    // confirm is ignored.
    if (level_selected == 1 && phase_table[shown_phase].SET_SPILLONE == 0)
        touch_latch = 0;
    if (touch_latch == 0) {
        // While cooking, the idle timeout does not close the choice; start and back still do.
        if (field_editing == 0 && (start || back || (idle_timed_out() && !cooking())))
            close_probe_choice();
        return;
    }
    const int row = level_selected != 0 ? 1 : 0;
    PhaseSlot &phase = phase_table[shown_phase];
    // The first press on a row opens its editor and the next one stores the value. An unset target
    // starts from param(49).
    if (field_editing == 0) {
        if (probe_row_target(row) == 0) {
            show_probe_choice(level_cursor);
            refresh_page();
        }
        field_editing = 1;
        editor_x = -200;
        editor_y = static_cast<std::int16_t>(row * 90 + 5);
        edit_value = probe_row_target(row) != 0 ? probe_row_target(row) : param(49);
        // Row 0 cannot be dialled down to zero, but row 1 can, and zero there removes the second
        // target.
        edit_min = static_cast<std::int16_t>(row == 0 ? 1 : 0);
        if ((phase.MODO_COT & PHASE_MODE_MASK) == 0)
            edit_max = param(50);
        else
            edit_max = static_cast<std::int16_t>(std::min<int>(phase.SET_CAMERA - param(145), param(50)));
        draw_over_page(PAGE_PROBE_TARGET_EDITOR);
        current_page = PAGE_PROBE_TARGET_EDITOR;
        consume_touch();
        return;
    }
    editor_x = editor_y = 0;
    const std::uint8_t bit = static_cast<std::uint8_t>(row == 0 ? 0x01 : 0x02);
    std::int16_t &target = row == 0 ? phase.SET_SPILLONE
                                    : recipe_probe_setpoints[static_cast<std::size_t>(clamp_phase(shown_phase) - 1)][0];
    if (edit_value == 0) {
        target = 0;
        probe_target_mask = static_cast<std::uint8_t>(probe_target_mask & ~bit);
        probe_choice_mask = probe_target_mask;
    } else {
        // During cooking a changed target loses its bit in both masks, while confirming the same
        // value leaves them as they are.
        if (cooking() && edit_value != target) {
            probe_target_mask = static_cast<std::uint8_t>(probe_target_mask & ~bit);
            probe_choice_mask = probe_target_mask;
        }
        target = edit_value;
        if (row == 0)
            phase.SET_TIMER = 0;
    }
    field_editing = 0;
    if (start)
        close_probe_choice();
    else
        show_probe_choice(level_selected);
    consume_touch();
}
