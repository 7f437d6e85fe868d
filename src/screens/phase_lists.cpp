// phase_lists.cpp - the phase lists 705 and 706, the running overview 712,
// their row provider and the adjustment dials of page 705.
//
// Phase n is phase_table[n]; the running phase is current_phase, or the last
// phase while the cycle holds in operating mode 9. The needle of a dial is
// (265 x (v - min)) / (max - min), so it moves over the whole arc whatever the
// range. The remaining time of a cycle is never left stale: a running phase
// without a time clears it.
#include "screens/phase_lists.h"

#include "control/alarm_detect.h"
#include "control/board_status.h"
#include "control/control_pass.h"
#include "control/cycle_operations.h"
#include "control/cycle_state.h"
#include "control/pending_edits.h"
#include "control/phase_scan.h"
#include "control/tray_timers.h"
#include "control/washing.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/working_recipe.h"
#include "frame/device_helpers.h"
#include "frame/input_devices.h"
#include "frame/wide_text.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screens/cooking_page.h"
#include "screens/ui_text.h"
#include "statemachine/common_tail.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"
#include "statemachine/value_editors.h"

#include <cmath>

// Copies the working recipe, the running cycle and the pending edits into page variables and then
// shows the page that reads them. Both page builders fix screen_code and list_half before they
// register phase_row, because that provider picks a header, phase or caption row from them.
// set_running_header fills the remaining time and the status line for both, while build_phase_rows
// adds the dials on the list pages. Phases count from 1, which leaves row 0 for the header.
// phase_row also records what it drew in the badge variables.
std::uint8_t phase_edit_unlocked = 0;

namespace {

constexpr std::uint8_t kSteamRequested = 0x02;   // control_flags byte 0
constexpr std::uint8_t kCoolingRequested = 0x10; // control_flags byte 0
constexpr std::uint16_t kDoorClosed = 0x0002;    // board_inputs
constexpr std::uint8_t kAllConvection = 0x02;    // cycle_flags byte 2
constexpr std::uint8_t kPreheatReached = 0x04;   // cycle_flags byte 8
constexpr std::uint8_t kVentPreopened = 0x10;    // cycle_flags byte 7
constexpr int kNeedleLength = 46;

bool cooking() { return run_state != RUN_IDLE; }

// The entry number (1 to 3) of the first pending edit of `kind` on phase n, 0 none.
int edit_entry(int n, std::uint8_t kind)
{
    // The scan stops at the first empty entry, so the pending edits have to be packed from the
    // front. The result is the index plus one, leaving 0 for none.
    for (std::size_t i = 0; i < pending_edits.size(); ++i) {
        const PendingEdit &e = pending_edits[i];
        if (e.phase == PENDING_EMPTY_PHASE)
            break;
        if (e.phase == n && e.kind == kind)
            return static_cast<int>(i) + 1;
    }
    return 0;
}

int preheat_target() { return auto_steps[auto_step_index < auto_steps.size() ? auto_step_index : 0].value; }

// The dots take positions keep and keep + 1. With 20 and 18, a title of 21 characters becomes 18
// and two dots; one of exactly 20 stays whole.
void cut_with_dots(WideText &text, int longer_than, int keep)
{
    if (text_length(text) <= longer_than)
        return;
    text[static_cast<std::size_t>(keep)] = u'.';
    text[static_cast<std::size_t>(keep) + 1] = u'.';
    for (std::size_t i = static_cast<std::size_t>(keep) + 2; i < text.size(); ++i)
        text[i] = 0;
}

void copy_name(WideText &dest, const RecipeText &source)
{
    std::size_t i = 0;
    for (; i < source.size() && source[i] != 0; ++i)
        dest[i] = source[i];
    for (; i < dest.size(); ++i)
        dest[i] = 0;
}

// The "*" after the name while a pending edit differs from its stored value.
void mark_changes(WideText &name)
{
    const int len = text_length(name);
    const bool marked = len > 0 && name[static_cast<std::size_t>(len - 1)] == u'*';
    if (pending_change_bits != 0 && !marked) {
        // The star goes to position 30 at the latest, with its terminator at 31, so a longer name
        // loses its tail. The marked test keeps repeated calls from adding a second star.
        const int at = len < 30 ? len : 30;
        name[static_cast<std::size_t>(at)] = u'*';
        name[static_cast<std::size_t>(at) + 1] = 0;
    } else if (pending_change_bits == 0 && marked) {
        name[static_cast<std::size_t>(len - 1)] = 0;
    }
}

void set_time_fields(int minutes, const PhaseSlot &running)
{
    // A negative count would wrap in the unsigned fields. 125 minutes give 2 h 5 min and icon 2,
    // 45 minutes icon 1, 600 minutes icon 4; PHASE_NO_TIME_LIMIT gives icon 3 whatever the count.
    if (minutes < 0)
        minutes = 0;
    left_hours = static_cast<std::uint8_t>(minutes / 60);
    left_minutes = static_cast<std::uint8_t>(minutes % 60);
    if (running.SET_TIMER == PHASE_NO_TIME_LIMIT)
        left_time_icon = 3;
    else
        left_time_icon = left_hours == 0 ? 1 : (left_hours < 10 ? 2 : 4);
}

void set_core_field(const PhaseSlot &owner)
{
    left_core_value = core_temp;
    left_time_icon = (owner.MODO_COT & PHASE_MULTIPROBE) ? 5 : 0;
}

} // namespace

void set_dial_needle(int i, int angle)
{
    dial_angle[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(angle);
    // 5 degrees is the needle at the start of the scale (down left), 265 at its end.
    const double radians = (225.0 - angle) * 3.14159265358979 / 180.0;
    // The scale turns clockwise while cos and sin count anticlockwise, hence 225 minus the angle;
    // the sine is negated because y grows downwards. Angle 5 gives (-35, 30), 135 gives (0, -46)
    // and 265 gives (35, 30).
    dial_needle_x[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::lround(kNeedleLength * std::cos(radians)));
    dial_needle_y[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::lround(-kNeedleLength * std::sin(radians)));
}

namespace {

void set_needle(int i, int angle) { set_dial_needle(i, angle); }

// The caption depends on the dial as well as the kind, and the order of the flag tests is a
// precedence that changes between dials. With flags 1 and 3 set and 5 clear, a time edit gets 624
// on dial 0 but 645 on dial 1.
int dial_caption(int dial, const PendingEdit &e)
{
    const auto &f = recipe_category_flags;
    const bool steam = (phase_table[e.phase].MODO_COT & PHASE_MODE_MASK) == PHASE_STEAM;
    const bool b1 = f[1] != 0, b3 = f[3] != 0, b4 = f[4] != 0, b5 = f[5] != 0;
    switch (e.kind) {
    case 0:
        if (dial == 0)
            return steam || (category_group != 0 && !b5) ? 507 : 32;
        if (b5)
            return dial == 1 ? 626 : 625;
        return steam || category_group != 0 ? 507 : 32;
    case 1:
        if (dial == 0)
            return b5 ? 625 : (b3 || b4) ? 624 : b1 ? 645 : 33;
        if (dial == 1)
            return (b5 || b1) ? 645 : (b3 || b4) ? 624 : 33;
        return b5 ? 626 : (b3 || b4) ? 624 : 33;
    case 2:
        if (dial == 0)
            return (b3 || b4) ? 624 : b1 ? 507 : 33;
        if (dial == 1) {
            if (b5)
                return 626;
            if (b1)
                return 507;
            if (pending_edits[0].kind == 1)
                return 32;
            return (b3 || b4) ? 624 : 33;
        }
        return b5 ? 626 : (b3 || b4) ? 624 : 33;
    default:
        return 307;
    }
}

WideText &dial_caption_slot(int dial) { return text_slots[dial == 0 ? 1 : dial == 1 ? 2 : 8]; }

} // namespace

// The first test also guards the division against an empty range. Values at or beyond a limit go
// to 5 or 265. For 100 to 200, a value of 150 gives 265 x 50 / 100 = 132, the fraction being
// dropped.
std::int16_t dial_needle_angle(int v, int min, int max)
{
    if (max <= min)
        return 5;
    long angle = (265L * (v - min)) / (max - min);
    if (angle > 265 || v >= max)
        angle = 265;
    if (angle < 1 || v <= min)
        angle = 5;
    return static_cast<std::int16_t>(angle);
}

// Entry i must be in use, because its phase number indexes phase_table without a check;
// build_phase_rows keeps to that by stopping at pending_edit_count.
void build_dial(int i)
{
    const PendingEdit &e = pending_edits[static_cast<std::size_t>(i)];
    const PhaseSlot &phase = phase_table[e.phase];
    set_language_text(dial_caption_slot(i), dial_caption(i, e));
    int v = 0;
    switch (e.kind) {
    case 0:
        // set_temperature is shared by the dials, so two temperature edits leave the later one's
        // value here. dial_value keeps each dial's own.
        set_temperature = phase.SET_CAMERA;
        v = phase.SET_CAMERA;
        dial_value_kind[static_cast<std::size_t>(i)] = 0;
        dial_icon[static_cast<std::size_t>(i)] = 5;
        break;
    case 1: {
        // The time dial shows the whole timed cooking (the entry's value in force).
        const int minutes = e.current < 0 ? 0 : e.current;
        time_minutes = static_cast<std::int16_t>(minutes % 60);
        time_hours = static_cast<std::uint8_t>(minutes / 60);
        v = time_hours * 60 + time_minutes;
        dial_value_kind[static_cast<std::size_t>(i)] = time_hours == 0 ? 1 : 4;
        dial_icon[static_cast<std::size_t>(i)] = time_hours == 0 ? 2 : 1;
        break;
    }
    case 2:
        core_setpoint_value = phase.SET_SPILLONE;
        v = phase.SET_SPILLONE;
        dial_value_kind[static_cast<std::size_t>(i)] = 2;
        dial_icon[static_cast<std::size_t>(i)] = 0;
        break;
    default:
        humidity_value = phase.SET_UMIDITA;
        v = phase.SET_UMIDITA;
        dial_value_kind[static_cast<std::size_t>(i)] = 3;
        dial_icon[static_cast<std::size_t>(i)] = 6;
        break;
    }
    dial_value[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(v);
    // The time entry's limits are those of its phase; the dial shows the whole time.
    int min = e.minimum, max = e.maximum;
    if (e.kind == 1) {
        // Both limits move by the same distance as the value, so the needle keeps the phase's own
        // place in its range. With a phase time of 30, limits 20 and 50 and a whole time of 90,
        // they become 80 and 110 and the angle is 265 x 10 / 30 = 88.
        min = v - (phase.SET_TIMER - e.minimum);
        max = v + (e.maximum - phase.SET_TIMER);
    }
    set_needle(i, dial_needle_angle(v, min, max));
}

void build_phase_rows()
{
    if (pending_edit_count == 0) {
        // show_phase_list calls this after its state switch, so without edits these locks replace
        // the 0 that states 0 to 2 have just written.
        edits_store_locked = 1;
        edits_reset_locked = 1;
        clear_text(option_lines[1]);
        clear_text(option_lines[2]);
        if (!cooking()) {
            if (recipe_category_flags[0] != 0) {
                set_language_text(option_lines[2], 182);
            } else {
                set_language_text(option_lines[1], 124);
                set_language_text(option_lines[2], 271);
            }
        }
        clear_text(dial_note_text);
        if (recipe_db_error == RDB_NO_EDITS)
            recipe_db_error = RDB_OK;
        return;
    }
    for (int i = 0; i < 3 && i < pending_edit_count; ++i)
        build_dial(i);
}

// What counts as remaining depends on how the recipe ends. Holding without a core target shows the
// phase's minutes. A last phase without a core setpoint gives the total minutes, unless a core
// probe is in use before that phase is reached; the other cases show the core temperature. A
// recipe without phases is treated as having one.
void set_running_header()
{
    const int last = recipe_phase_count > 0 ? recipe_phase_count : 1;
    const PhaseSlot &last_phase = phase_table[static_cast<std::size_t>(last)];
    const PhaseSlot &running = phase_table[current_phase];
    left_time_icon = 1;
    if (operating_mode == MODE_HOLDING && holding_core_target == 0) {
        set_time_fields(phase_minutes_left, running);
    } else if (last_phase.SET_SPILLONE == 0) {
        if (core_probe_in_use == 0 || current_phase >= last) {
            if (running.SET_TIMER != 0) {
                set_time_fields(total_minutes_left, running);
            } else {
                // A running phase without a time: no remaining time to show.
                left_hours = 0;
                left_minutes = 0;
                left_core_value = 0;
            }
        } else {
            set_core_field(running);
        }
    } else {
        // The phase passed decides only the icon, as the value is core_temp either way. With a
        // setpoint in phase 3 of 3 alone, phase 1 takes the icon of phase 3.
        set_core_field(current_phase < last && running.SET_SPILLONE != 0 ? running : last_phase);
    }

    // The order of the tests is the priority of the status line: holding, finishing, steam,
    // cooling, open door. The branches set badges but clear none. A steam request under
    // ALARM_NO_WATER falls through to the cooling and door tests.
    const bool door_closed = (board_inputs & kDoorClosed) != 0;
    if (operating_mode == MODE_HOLDING) {
        set_language_text(cooking_lines[0], 73);
        status_badge_flags[BADGE_HOLDING] = 1;
    } else if (operating_mode == MODE_FINISHING) {
        set_language_text(cooking_lines[0], 74);
        status_badge_flags[BADGE_FINISHING] = 1;
    } else if ((control_flags[0] & kSteamRequested) && cooking() && !(cycle_flags[2] & kAllConvection) &&
               !alarm_active(ALARM_NO_WATER)) {
        set_language_text(cooking_lines[0], 202);
        status_badge_flags[BADGE_STEAM] = 1;
    } else if ((control_flags[0] & kCoolingRequested) && door_closed) {
        set_language_text(cooking_lines[0], 206);
        set_language_text(cooking_lines[1], 203);
        status_badge_flags[BADGE_COOLING] = 1;
    } else if (!door_closed) {
        set_language_text(cooking_lines[0], 206);
    } else {
        clear_text(cooking_lines[0]);
    }
}

namespace {

// A list shown during a cycle is the list of the running phase, also when
// that phase's row lies outside the rows shown (a phase after the sixth):
// the tail shows the list again only when the running phase changes.
void list_shown_for_running_phase()
{
    if (cooking())
        badge_phase_seen = current_phase;
}

} // namespace

void show_phase_list(std::uint8_t variant)
{
    variant = variant != 0 ? 1 : 0;
    preheat_mark = 0;
    auto_step_index = 8;
    popup_offset_x = popup_offset_y = 0;
    status_bar_kind = variant == 0 ? 6 : 4;
    count_pending_edits();
    phase_list_mode = 0;
    if (recipe_changed && !cooking() && (phase_list_state == 1 || phase_list_state == 2))
        phase_list_state = 3;
    if (cooking())
        phase_list_state = 4;

    // Both lines are emptied first because set_running_header writes the second one only while
    // cooling and never clears it.
    clear_text(cooking_lines[0]);
    clear_text(cooking_lines[1]);
    if (!cooking()) {
        if (auto_steps[auto_step_index].type == 0)
            phase_list_mode = 1;
    } else {
        phase_list_mode = 2;
        shown_phase = current_phase;
        set_running_header();
    }

    // Param 217 is a percentage above the target: with t = 200 and 10, the mark turns from 1 to 2
    // at 220. A 0 there switches mark 2 off. A missing probe gives 0, unless preheat_hold is set,
    // which wins over the reading.
    const int t = preheat_target();
    if (preheat_hold != 0)
        preheat_mark = 1;
    else if (t != 0 && param(217) != 0 && chamber_temp != PROBE_MISSING && chamber_temp >= t + param(217) * t / 100)
        preheat_mark = 2;
    else
        preheat_mark = chamber_temp != PROBE_MISSING && t != 0 && chamber_temp >= t ? 1 : 0;

    clear_text(text_slots[10]);
    clear_text(preheat_line_2);
    copy_name(title_text, working_recipe.recipe_category_name);
    copy_name(name_text, working_recipe.recipe_name);
    title_is_long = 1;
    if (phase_list_mode != 1) {
        // Shortening comes before the star, which a cut would otherwise remove. A name of 27
        // characters becomes 24 and two dots, with the star at position 26.
        cut_with_dots(title_text, 20, 18);
        cut_with_dots(name_text, 26, 24);
    }
    mark_changes(name_text);

    const std::uint8_t changes = pending_change_bits != 0 ? 1 : 0;
    // The column headers in every state: the message pages share text slots
    // 3-6, so a popup shown since the last build (the start's questions, a
    // wait page) would otherwise leave its captions as the headers.
    for (int k = 0; k < 4; ++k)
        set_language_text(text_slots[static_cast<std::size_t>(3 + k)], 28 + k);
    // Each case writes the same six variables, so nothing remains from the state shown before.
    // During a cycle, state 4 allows editing only if the recipe has been changed.
    switch (phase_list_state) {
    case 0:
    case 1:
    case 2:
        list_buttons_state = changes;
        recipe_run_mark = 0;
        edits_reset_locked = edits_store_locked = 0;
        phase_list_started = 0;
        phase_edit_unlocked = phase_list_state == 0 ? 0 : 1;
        break;
    case 3:
        list_buttons_state = 2;
        recipe_run_mark = 0;
        edits_reset_locked = edits_store_locked = 1;
        phase_list_started = 0;
        phase_edit_unlocked = 1;
        break;
    case 4:
        list_buttons_state = 2;
        recipe_run_mark = 2;
        edits_reset_locked = edits_store_locked = 1;
        phase_list_started = 1;
        phase_edit_unlocked = recipe_changed ? 1 : 0;
        break;
    default:
        list_buttons_state = changes;
        recipe_run_mark = 0;
        edits_reset_locked = edits_store_locked = 1;
        phase_list_started = 0;
        phase_edit_unlocked = 0;
        break;
    }
    phase_bar_state = 4;

    build_phase_rows();

    // Variant 0 survives only with a pending edit and a state other than 1. This has to be settled
    // before screen_code, the unlock button and the page number, which are derived from it.
    if (variant == 0 && (pending_edit_count == 0 || phase_list_state == 1)) {
        status_bar_kind = 4;
        variant = 1;
    }
    screen_code = variant == 0 ? SCREEN_PHASE_LIST_EDITED : SCREEN_PHASE_LIST;
    unlock_button_state = variant == 0 ? 0 : (phase_edit_unlocked == 0 ? 1 : 2);

    popup_offset_x = popup_offset_y = 0;
    list_half = 0;
    // One header and up to six phases, plus a caption row if a place is free. Four phases give 6
    // rows: the header, phases 1 to 4, and row 5, which phase_row recognises as recipe_phase_count
    // + 1.
    int rows = recipe_phase_count < PHASES_PER_HALF ? recipe_phase_count + 1 : PHASES_PER_HALF + 1;
    if (recipe_phase_count < PHASES_PER_HALF && phase_edit_unlocked < 2)
        ++rows;
    list_set_provider(phase_row, static_cast<std::int16_t>(rows), -1);
    show_page(static_cast<std::int16_t>(PAGE_PHASE_LIST_EDITED + variant), -1, 1);
    list_shown_for_running_phase();
    touch_flags |= INPUT_CONSUMED;
    redraw_request = 40;
}

void phase_row(std::int16_t row)
{
    // While holding, the last phase counts as the running one, so the earlier phases get their
    // done mark whatever current_phase says.
    const int running = cooking() && operating_mode == MODE_HOLDING ? recipe_phase_count : current_phase;
    const int n = list_half * PHASES_PER_HALF + row;
    list_row_index = static_cast<std::int16_t>(n);
    // The rows share these variables, so they are zeroed before the early returns; otherwise a
    // header or caption row would keep the previous row's values.
    phase_row_kind = phase_running_mark = phase_mode_icon = phase_temp_mark = 0;
    phase_time_mark = phase_hours = phase_minutes = phase_humidity_kind = phase_fan = phase_done_mark = 0;
    phase_chamber_value = phase_core_value = phase_humidity = 0;
    phase_row_marks = {0, 0, 0, 0};
    // The caption of a header or last row (the page's name_text stays the recipe's).
    clear_text(text_slots[9]);
    (void)watchdog_command(WATCHDOG_KICK);

    const bool list_screen = screen_code == SCREEN_PHASE_LIST_EDITED || screen_code == SCREEN_PHASE_LIST;
    if (n == recipe_phase_count + 1 && phase_edit_unlocked < 2 && list_screen) {
        set_language_text(text_slots[9], 469);
        phase_row_kind = static_cast<std::uint8_t>(phase_edit_unlocked + (cooking() ? 5 : 3));
        return;
    }
    // Row 0 of a half is its header. In half 1 that makes n = 6, and phase 6 is not lost, being
    // row 6 of half 0.
    if (n == 0 || n == PHASES_PER_HALF * list_half) {
        set_language_text(text_slots[9], 476);
        phase_row_kind = 0;
        return;
    }
    if (n < 1 || n > RECIPE_PHASES)
        return;
    const PhaseSlot &phase = phase_table[static_cast<std::size_t>(n)];
    const bool is_running = cooking() && n == running;
    phase_row_kind = phase.SET_SPILLONE != 0 ? 1 : 2;
    phase_running_mark = is_running ? 1 : 0;
    phase_mode_icon = static_cast<std::uint8_t>((phase.MODO_COT & PHASE_MODE_MASK) / 2);
    phase_temp_mark = static_cast<std::uint8_t>(edit_entry(n, 0));
    // The running row shows measured values and the others their setpoints: here the chamber
    // temperature with its fraction cut off, below the minutes left or the core temperature.
    phase_chamber_value = is_running ? static_cast<std::int16_t>(std::trunc(shown_temperature_state)) : phase.SET_CAMERA;
    if (phase_row_kind == 2) {
        const int minutes = is_running ? phase_minutes_left : phase.SET_TIMER;
        const int shown = minutes < 0 ? 0 : minutes;
        phase_hours = static_cast<std::uint8_t>(shown / 60);
        phase_minutes = static_cast<std::uint8_t>(shown % 60);
        // One number carries two facts: the low two bits hold the edit entry, 1 to 3, while 4 is
        // added for a time of an hour or more and 8 for no limit. A 90 minute phase under entry 2
        // gives 6, which the row marks below split again.
        int mark = edit_entry(n, 1);
        if (phase.SET_TIMER == PHASE_NO_TIME_LIMIT)
            mark += 8;
        else if (phase_hours != 0)
            mark += 4;
        phase_time_mark = static_cast<std::uint8_t>(mark);
    } else {
        const int entry = edit_entry(n, 2);
        phase_time_mark = static_cast<std::uint8_t>(entry != 0 ? entry : (phase.MODO_COT & PHASE_MULTIPROBE) ? 4 : 0);
        phase_core_value = is_running ? core_temp : phase.SET_SPILLONE;
    }
    if (phase.SET_UMIDITA != 0) {
        phase_humidity_kind = static_cast<std::uint8_t>(edit_entry(n, 3));
        phase_humidity = phase.SET_UMIDITA;
    } else if (phase.MODO_COT & PHASE_VENT_OPEN) {
        phase_humidity_kind = 5;
    } else if (phase.PREAP_SFIATO != 0) {
        phase_humidity = phase.PREAP_SFIATO;
        phase_humidity_kind = 6;
        // Once vent_preopen_minutes is 0, drawing the running row also sets a bit in cycle_flags,
        // so a call of phase_row can change the cycle's state.
        if (is_running && vent_preopen_minutes == 0) {
            phase_humidity_kind = 7;
            cycle_flags[7] |= kVentPreopened;
        }
    } else {
        phase_humidity_kind = 4;
    }
    phase_fan = static_cast<std::uint8_t>(phase.SET_VENTOLE & 0xFF);
    phase_row_marks[0] = phase_temp_mark != 0 ? 1 : 0;
    phase_row_marks[1] = (phase_time_mark & 0x03) != 0 ? 1 : 0;
    phase_row_marks[2] = phase_humidity_kind >= 1 && phase_humidity_kind <= 3 ? 1 : 0;
    // Core rows are excluded because a 4 in their phase_time_mark means multiprobe and would be
    // taken for the hours mark.
    phase_row_marks[3] = phase_row_kind == 1 ? 0 : (phase_time_mark & 8) ? 2 : (phase_time_mark & 4) ? 1 : 0;
    phase_done_mark = cooking() && n > 0 && n < running ? 1 : 0;
    // The running row tells the tail what its badges now show.
    if (is_running) {
        badge_phase_seen = static_cast<std::uint16_t>(n);
        badge_temperature_seen = phase_chamber_value;
        if (phase_row_kind == 2)
            badge_minutes_seen = phase_minutes_left;
    }
}

void show_running_phases(std::uint8_t half)
{
    copy_name(name_text, working_recipe.recipe_name);
    title_is_long = text_length(name_text) > 20 ? 1 : 0;
    screen_code = SCREEN_RUNNING_PHASES;
    for (int k = 0; k < 4; ++k)
        set_language_text(text_slots[static_cast<std::size_t>(3 + k)], 28 + k);
    // Rounds up: 8 phases give (8 + 5) / 6 = 2 pages. A half past the last wraps to 0, so a caller
    // can step on by one without knowing the count.
    const int halves = recipe_phase_count > PHASES_PER_HALF ? (recipe_phase_count + PHASES_PER_HALF - 1) / PHASES_PER_HALF : 1;
    if (half >= halves)
        half = 0;
    list_half = half;
    int rows = recipe_phase_count - half * PHASES_PER_HALF;
    rows = rows < 0 ? 0 : (rows > PHASES_PER_HALF ? PHASES_PER_HALF : rows);
    list_set_provider(phase_row, static_cast<std::int16_t>(rows + 1), -1);
    // 3 one page, 2 the page with the last phase, 1 more pages follow.
    phase_bar_state = halves == 1 ? 3 : (half + 1 == halves ? 2 : 1);

    if (!cooking()) {
        cooking_page_variant = 2;
        const int t = preheat_target();
        // Gives the reached mark a hysteresis: until the flag is set the chamber must reach t,
        // afterwards the temperature of phase 1 is enough. With t = 220 and phase 1 at 200, a drop
        // to 205 keeps the mark and a drop to 199 removes it.
        const bool reached_before = (cycle_flags[8] & kPreheatReached) != 0;
        int first = 286, second = 287;
        if (preheat_hold != 0) {
            preheat_mark = 1;
            first = 204;
            second = 430;
        } else if (t == 0 || chamber_temp == PROBE_MISSING) {
            // Nothing to compare with: the line claims no state.
            preheat_mark = 0;
            first = 204;
            second = 0;
        } else if (param(217) != 0 && chamber_temp >= t + param(217) * t / 100) {
            preheat_mark = 2;
            first = 500;
            second = 501;
        } else if ((reached_before && chamber_temp >= phase_table[1].SET_CAMERA) ||
                   (!reached_before && chamber_temp >= t)) {
            preheat_mark = 1;
            cycle_flags[8] |= kPreheatReached;
            first = 204;
            second = 430;
        } else {
            preheat_mark = 0;
        }
        set_language_text(text_slots[10], first);
        if (second != 0)
            set_language_text(preheat_line_2, second);
        else
            clear_text(preheat_line_2);
    } else {
        shown_phase = current_phase;
        clear_text(cooking_lines[0]);
        clear_text(cooking_lines[1]);
        set_running_header();
        const bool cooling = (control_flags[0] & kCoolingRequested) != 0;
        const bool last_cases = operating_mode != MODE_HOLDING && operating_mode != MODE_FINISHING &&
                                status_badge_flags[BADGE_STEAM] == 0;
        // set_running_header does not clear badges, so a cooling badge left from when the door was
        // closed is taken back here.
        if (cooling && last_cases && (board_inputs & kDoorClosed) == 0)
            status_badge_flags[BADGE_COOLING] = 0;
        if (cooling && (board_inputs & kDoorClosed))
            redraw_request = 1;
        cooking_page_variant = 3;
    }
    start_hint = 0;
    status_bar_kind = 4;
    show_page(PAGE_RUNNING_PHASES, -1, 1);
    list_shown_for_running_phase();
    touch_flags |= INPUT_CONSUMED;
    redraw_request = 40;
}
