// cooking_page.cpp - binds a phase of the working recipe to the cooking page.
//
// Each bind rewrites the page variables it owns and leaves the others, so the
// fields that only a phase with a mode sets keep the previous phase's values
// when an empty phase is bound. Phase numbers are clamped into 1-15 and the
// per-mode limit tables are read only for the mode values they have entries
// for. Texts are copied with their 40-unit bound and always terminated.
#include "screens/cooking_page.h"

#include "control/alarm_detect.h"
#include "control/board_status.h"
#include "control/control_pass.h"
#include "control/control_timers.h"
#include "control/cycle_operations.h"
#include "control/cycle_state.h"
#include "control/pending_edits.h"
#include "control/setpoints.h"
#include "control/tray_timers.h"
#include "data/machine_state.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/working_recipe.h"
#include "data/working_recipe_copy.h"
#include "frame/device_helpers.h"
#include "frame/program_frame.h"
#include "frame/wide_text.h"
#include "screen/page_vars.h"
#include "screens/level_pages.h"
#include "screens/ui_text.h"
#include "statemachine/common_tail.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <cstdint>

// Turns a stored cooking phase and the oven's live state into the page variables that the cooking
// page shows. bind_phase_to_screen is the main path: it runs the small bind helpers in a fixed
// order, because several write the same state variables and the later one wins.
// prepare_phase_editor instead corrects the phase itself before loading it for editing, and
// reset_manual_page builds on it to show a blank manual page. reset_manual_recipe works on the
// data beneath: it empties the working recipe and the run state tied to it, then saves. The
// helpers share the phase table and the page variables and return nothing, so the order of calls
// is their contract.
CookingPageVars cooking_page_vars{};
// Not the displayed number, which is shown_temperature_state: this is a latch that
// update_shown_temperature sets to the setpoint once the displayed value has reached its ceiling.
// Comparing it with the current setpoint tells whether that has happened for this setpoint.
std::int16_t shown_temperature = 0;
float shown_temperature_state = 0.0f;
float shown_temperature_prev = 0.0f;
std::array<WideText, 4> option_captions{};
std::uint8_t recipe_changed = 0;

namespace {

// Half-second event of the tick service: one smoothing step.
constexpr std::uint8_t kTickHalfSecond = 0x80;
constexpr std::uint8_t kCoolingRequested = 0x10; // control_flags byte 0
constexpr std::uint16_t kDoorClosed = 0x0002;    // board_inputs
constexpr std::uint8_t kResumingCycle = 0x10;    // cycle_flags byte 0
constexpr std::uint8_t kApproachMark = 0x10;     // cycle_flags byte 2
constexpr std::uint8_t kReminderArmed = 0x01;    // cycle_flags byte 5
constexpr std::uint8_t kLevelsNamed = 0x02;      // cycle_flags byte 8
constexpr int kStarAt = 30;                      // unit of the pending-edit mark in a long name


bool idle() { return run_state == 0; }

// The input bit is set while the door is closed, so a clear bit means open.
bool cooling_with_door_open()
{
    return (control_flags[0] & kCoolingRequested) != 0 && (board_inputs & kDoorClosed) == 0;
}

// An index past the table yields the last slot instead of reading outside it.
const AutoStepRecord &current_auto_step()
{
    const std::size_t i = auto_step_index < auto_steps.size() ? auto_step_index : auto_steps.size() - 1;
    return auto_steps[i];
}

void set_lines(int first, int second)
{
    set_language_text(cooking_lines[0], first);
    set_language_text(cooking_lines[1], second);
}

void clear_lines()
{
    clear_text(cooking_lines[0]);
    clear_text(cooking_lines[1]);
}

// The recipe name as a terminated page text.
void copy_recipe_text(WideText &dest, const RecipeText &source)
{
    // The copy is bounded by the source, so WideText must be at least as long as RecipeText, and
    // one unit longer if a completely full name is to end in a zero. The second loop zeroes the
    // rest, so nothing of a longer previous name remains.
    std::size_t i = 0;
    for (; i < source.size() && source[i] != 0; ++i)
        dest[i] = source[i];
    for (; i < dest.size(); ++i)
        dest[i] = 0;
}

// A source as long as dest or longer fills it without a terminating zero. Readers of a RecipeText
// must therefore stop at its size as well as at a zero, as copy_recipe_text does.
void set_recipe_text(RecipeText &dest, const char16_t *source)
{
    std::size_t i = 0;
    for (; i < dest.size() && source[i] != 0; ++i)
        dest[i] = source[i];
    for (; i < dest.size(); ++i)
        dest[i] = 0;
}

// The "*" that marks a name with pending edits on the recipe cooking page.
void mark_pending_edits(WideText &name)
{
    const int len = text_length(name);
    const bool marked = len > 0 && name[static_cast<std::size_t>(len - 1)] == u'*';
    if (pending_change_bits != 0 && !marked) {
        // A short name gets the mark appended: with 12 units the star goes to unit 12 and the zero
        // to 13. From 30 units on, the star overwrites unit 30 and the name is cut there, so 35
        // units become 31. Only the page's copy is changed, not the recipe.
        const int at = len < kStarAt ? len : kStarAt;
        name[static_cast<std::size_t>(at)] = u'*';
        name[static_cast<std::size_t>(at + 1)] = 0;
    } else if (pending_change_bits == 0 && marked) {
        name[static_cast<std::size_t>(len - 1)] = 0;
    }
}

// Takes the phase by reference because it may lower SET_VENTOLE in the phase table itself, not
// just on the page. The icons start as full speed and are switched afterwards if the final speed
// is within the reduced limit, so a low speed shows the reduced icon even without
// PHASE_FAN_REDUCED. With a limit of 3, a reduced phase at speed 5 becomes 3. Icon value 2 instead
// of 1 marks the fan option.
void bind_fan(PhaseSlot &phase)
{
    const bool option = (phase.MODO_COT & PHASE_FAN_OPTION) != 0;
    fan_toggle_enabled = 1;
    icon_fan_full = option ? 2 : 1;
    icon_fan_reduced = 0;
    const std::int16_t limit = fan_reduced_limit();
    if ((phase.MODO_COT & PHASE_FAN_REDUCED) && phase.SET_VENTOLE > limit)
        phase.SET_VENTOLE = limit;
    fan_value = static_cast<std::uint8_t>(phase.SET_VENTOLE);
    if (phase.SET_VENTOLE <= limit) {
        icon_fan_full = 0;
        icon_fan_reduced = option ? 2 : 1;
    }
}

void bind_time(const PhaseSlot &phase, bool past_or_live)
{
    // The set time is the default. Mode 9 in a running cycle shows the minutes left of the phase,
    // and otherwise a past or current phase shows the total left.
    int t = phase.SET_TIMER;
    if (operating_mode == 9 && !idle())
        t = phase_minutes_left;
    else if (past_or_live)
        t = total_minutes_left;
    const int hours = t / 60;
    time_minutes = static_cast<std::int16_t>(t % 60);
    // The hours go into 8 bits, so they are held to 0-255 rather than wrapping.
    time_hours = static_cast<std::uint8_t>(hours < 0 ? 0 : (hours > 255 ? 255 : hours));
    // An unlimited time is recognised by the phase's own negative setting, even when t holds a
    // remaining time. Otherwise the hours choose the layout: 45 minutes gives state 3, 135 minutes
    // (2 h 15) state 0, and 615 minutes (10 h 15) state 7.
    if (phase.SET_TIMER < 0)
        time_state = 4;
    else if (hours >= 10)
        time_state = 7;
    else if (hours >= 1)
        time_state = 0;
    else
        time_state = 3;
}

// Does nothing in level mode, where the bind does not clear the marks either, so whatever the
// level pages put there survives.
void mark_multiprobe()
{
    if (level_mode == 0) {
        multiprobe_marks = {1, 1};
        set_language_text(multiprobe_caption, 620);
    }
}

// Must run after bind_time, whose time_state it replaces when the phase has a core target, and
// before bind_set_temperature, which may replace temp_kind_state.
void bind_core(const PhaseSlot &phase, std::uint8_t n, bool past_or_live)
{
    const bool multiprobe = (phase.MODO_COT & PHASE_MULTIPROBE) != 0;
    if (phase.SET_SPILLONE == 0) {
        temp_kind_state = 1;
        if (multiprobe) {
            core_state = 4;
            mark_multiprobe();
        } else {
            core_state = 0;
        }
        // The count belongs to the running phase only, so other phases show the plain state 1 even
        // while the reminder is armed.
        const bool alarm_counting = !idle() && reminder_seconds != 0 &&
                                    (cycle_flags[5] & kReminderArmed) != 0 && n == current_phase;
        time_mode_state = alarm_counting ? 2 : 1;
        return;
    }
    // Past and current phases show the measured core temperature here, others the target.
    core_setpoint_value = past_or_live ? core_temp : phase.SET_SPILLONE;
    time_state = 1;
    if ((phase.MODO_COT & PHASE_DELTA_T) == 0) {
        core_state = multiprobe ? 5 : 1;
        if (multiprobe)
            mark_multiprobe();
        temp_kind_state = 1;
    } else {
        // Delta-T takes precedence over multiprobe: with both bits set, the state is 3 and no
        // multiprobe marks are made.
        core_state = 3;
        temp_kind_state = 2;
    }
    time_mode_state = 0;
}

// A phase with a temperature but no mode leaves temp_kind_state as bind_core set it. Binding also
// calls update_shown_temperature, so it can advance the smoothing and not merely read its result.
void bind_set_temperature(const PhaseSlot &phase, bool has_mode)
{
    if (phase.SET_CAMERA == PHASE_NO_SET_TEMPERATURE) {
        set_temp_state = 1;
        temp_kind_state = 1;
        return;
    }
    const bool special_cycle = screen_code == SCREEN_SPECIAL_CYCLE_A;
    chamber_value_hidden = 0;
    // In the special cycle the temperature comes from the automatic step, not from the phase, and
    // delta-T is ignored below for the same screen.
    set_temperature = special_cycle ? current_auto_step().value : phase.SET_CAMERA;
    update_shown_temperature();
    chamber_temp_value = static_cast<std::int16_t>(shown_temperature_state);
    if (special_cycle || has_mode) {
        set_temp_state = 0;
        temp_kind_state = ((phase.MODO_COT & PHASE_DELTA_T) && !special_cycle) ? 2 : 1;
    } else {
        set_temp_state = 2;
    }
}

void set_mode_icons(std::uint16_t mode)
{
    icon_convection = mode == PHASE_CONVECTION ? 1 : 0;
    icon_combi = mode == PHASE_COMBI ? 1 : 0;
    icon_steam = mode == PHASE_STEAM ? 1 : 0;
}

// The status lines of a bind (steps 5 and 6 of the binding).
void bind_status_lines(std::uint8_t n, bool running)
{
    // The branches below are ordered by priority: door-open cooling, then a resuming cycle, then
    // the start hint, then the plain lines. A phase already passed in a running cycle matches none
    // of the later ones, so its lines stay as they were.
    const bool manual_or_level = screen_code == SCREEN_MANUAL_COOKING || screen_code == SCREEN_LEVEL_COOKING;
    if (cooling_with_door_open()) {
        start_hint = 0;
        set_lines(203, 206);
    } else if (cycle_flags[0] & kResumingCycle) {
        start_hint = 0;
        clear_lines();
    } else if (n == 1 && !running && preheat_hold == 0 && service_test_cycle == 0 && manual_or_level) {
        start_hint = 1;
        set_lines(25, 26);
    } else if ((n == current_phase && running) || !running) {
        start_hint = 0;
        status_badge_flags[BADGE_STEAM] = 0;
        clear_lines();
        if (preheat_hold != 0 && manual_or_level && n == 1)
            set_language_text(cooking_lines[0], 27);
        if (n > 1 && !running)
            set_language_text(cooking_lines[1], 323);
    } else if (n > current_phase) {
        // Reached only while running, since the branch before takes every idle case. Here
        // start_hint and the steam badge are left alone.
        clear_lines();
        set_language_text(cooking_lines[1], 323);
    }

    const bool from_cooking_page =
        screen_code == SCREEN_RECIPE_COOKING || screen_code == SCREEN_MANUAL_COOKING ||
        (screen_code == SCREEN_PHASE_OPTIONS &&
         (previous_screen == SCREEN_RECIPE_COOKING || previous_screen == SCREEN_MANUAL_COOKING));
    // Comes after the branches so that modes 8 and 9 replace the second line whichever branch
    // wrote it, including the door-open text.
    if (from_cooking_page) {
        if (operating_mode == 9)
            set_language_text(cooking_lines[1], 73);
        else if (operating_mode == 8)
            set_language_text(cooking_lines[1], 74);
    }
}

// Always shows the phase's settings, never live values. Core state and time mode are reset rather
// than derived from the phase, so a core target is loaded as a number without switching the layout
// to it.
void load_phase_into_editor_page(const PhaseSlot &phase)
{
    time_state = 3;
    core_state = 0;
    time_mode_state = 1;
    set_temperature = phase.SET_CAMERA;
    core_setpoint_value = phase.SET_SPILLONE;
    time_minutes = static_cast<std::int16_t>(phase.SET_TIMER % 60);
    const int hours = phase.SET_TIMER / 60;
    time_hours = static_cast<std::uint8_t>(hours < 0 ? 0 : (hours > 255 ? 255 : hours));
    if (phase.SET_TIMER == PHASE_TIME_UNLIMITED)
        time_state = 4;
    else if (hours != 0)
        time_state = 0;
    fan_value = static_cast<std::uint8_t>(phase.SET_VENTOLE);
    humidity_value = phase.SET_UMIDITA;
    set_temp_state = 0;
    icon_humidity_off = 0;
}

// An empty phase still carries a temperature, param(51), and the default fan. What makes it empty
// is MODO_COT 0. The caller chooses the time because phase 1 and later phases differ in the
// editor.
void empty_phase(PhaseSlot &phase, std::int16_t timer)
{
    phase.MODO_COT = 0;
    phase.SET_CAMERA = param(51);
    phase.SET_SPILLONE = 0;
    phase.SET_TIMER = timer;
    phase.SET_UMIDITA = 0;
    phase.SET_VENTOLE = PHASE_DEFAULT_FAN;
    phase.PREAP_SFIATO = 0;
    phase.SPORCO = 0;
}

} // namespace

void update_shown_temperature()
{
    // If the setpoint drops below the latched one, say from 200 to 180, the displayed value stays
    // frozen as long as the latch exceeds the setpoint.
    if (shown_temperature > chamber_setpoint)
        return;
    // Without the approach mark there is no smoothing. Setting prev too gives a later approach the
    // current temperature to start from.
    if ((cycle_flags[2] & kApproachMark) == 0) {
        shown_temperature_state = static_cast<float>(chamber_temp);
        shown_temperature_prev = static_cast<float>(chamber_temp);
        return;
    }
    // The displayed value may pass the setpoint by param(100). With a setpoint of 200 and an
    // allowance of 5, the ceiling is 205.
    const int ceiling = chamber_setpoint + param(100);
    // Each step moves 1 % of the gap: from 100 towards 150 gives 100.5. Once latched in a running
    // cycle with the chamber at or above the setpoint, the value is no longer smoothed: it holds
    // its last value below the ceiling and is pinned to the ceiling from there up.
    if (chamber_setpoint > chamber_temp || idle() || shown_temperature < chamber_setpoint) {
        if (tick_flags[0] & kTickHalfSecond)
            shown_temperature_state = (shown_temperature_prev * 99.0f + static_cast<float>(chamber_temp)) / 100.0f;
    } else if (chamber_temp >= ceiling) {
        shown_temperature_state = static_cast<float>(ceiling);
    }
    if (static_cast<float>(ceiling) <= shown_temperature_state)
        shown_temperature = chamber_setpoint;
    shown_temperature_prev = shown_temperature_state;
    // Smoothing from below only creeps towards the chamber temperature, so the approach ends when
    // the whole degrees are one apart: 149.3 against 150 clears the mark, and the next call
    // follows the chamber directly.
    if (chamber_temp == static_cast<int>(shown_temperature_state) + 1)
        cycle_flags[2] &= static_cast<std::uint8_t>(~kApproachMark);
}

// The subtraction belongs to the second choice only: the limit is 6 when param(281) is set,
// otherwise 3 less param(195), so 2 when that is 1.
std::int16_t fan_reduced_limit()
{
    return static_cast<std::int16_t>(param(281) != 0 ? 6 : 3 - param(195));
}

// Also guards the limit tables: a mode of at least 1 and at most their size keeps the row, mode -
// 1, inside them.
bool phase_valid_for_editor(const PhaseSlot &phase)
{
    const unsigned mode = phase.MODO_COT & PHASE_MODE_MASK;
    return mode >= 1 && mode <= temp_limit_min.size() && phase.MODO_COT != PHASE_MODO_COT_INVALID;
}

void bind_phase_to_screen(std::uint8_t number)
{
    const std::uint8_t n = clamp_phase(number);
    PhaseSlot &phase = phase_table[n];
    const bool running = !idle();
    // Chooses measured or remaining values over settings. The recipe cooking page, and the options
    // page of the current phase, keep showing the settings even during a run.
    const bool past_or_live = running && n <= current_phase && screen_code != SCREEN_RECIPE_COOKING &&
                              !(screen_code == SCREEN_PHASE_OPTIONS && n == current_phase);
    const std::uint16_t mode = phase.MODO_COT & PHASE_MODE_MASK;

    // 1 to 4: layout.
    cooking_page_variant = 1;
    status_bar_kind = 2;
    const bool level_category = recipe_category_flags[2] != 0;
    // Without the builder, state 3 needs phase 1 and a recipe of fewer than two phases. With the
    // builder only the level category counts: set gives 3, clear gives 0, whatever the phase.
    phase_bar_state =
        (((n < 2 && recipe_phase_count < 2) || recipe_from_builder) && (!recipe_from_builder || level_category)) ? 3
                                                                                                               : 0;
    if (recipe_from_builder)
        recipe_run_mark = running ? 2 : 0;
    if (screen_code == SCREEN_RECIPE_COOKING || recipe_from_builder)
        auto_step_index = 8;
    if (screen_code == SCREEN_LEVEL_COOKING && !recipe_from_builder) {
        cooking_page_variant = 4;
        level_row_icon = (cycle_flags[8] & kLevelsNamed) ? 1 : 0;
    } else if (screen_code == SCREEN_RECIPE_COOKING) {
        cooking_page_variant = 0;
    }

    // 5, 6: status lines.
    bind_status_lines(n, running);

    // 7: mode icons; phase 1 also chooses the manual preheat slot.
    if (screen_code == SCREEN_SPECIAL_CYCLE_A)
        set_mode_icons(current_auto_step().type & PHASE_MODE_MASK);
    else
        set_mode_icons(mode);
    if (n == 1) {
        if (mode == PHASE_CONVECTION)
            auto_step_index = 0;
        else if (mode == PHASE_COMBI)
            auto_step_index = 2;
        else if (mode == PHASE_STEAM)
            auto_step_index = 4;
    }

    // 8 to 10: fan, humidity, time.
    if (mode != 0)
        bind_fan(phase);
    humidity_value = phase.SET_UMIDITA;
    if (mode != 0)
        bind_time(phase, past_or_live);

    // 11, 12: core target.
    if (level_mode == 0)
        multiprobe_marks = {0, 0};
    bind_core(phase, n, past_or_live);

    // 13, 14: humidity and vent icons.
    icon_humidity = phase.SET_UMIDITA != 0 ? 1 : 0;
    // A phase with a pre-opening shows 2, and 3 once it is the running phase and no pre-opening
    // minutes remain. Without one, the icon just follows the vent bit.
    icon_humidity_off = icon_humidity ? 0 : 1;
    if (phase.PREAP_SFIATO == 0)
        icon_vent = (phase.MODO_COT & PHASE_VENT_OPEN) ? 1 : 0;
    else
        icon_vent = (running && n == current_phase && vent_preopen_minutes == 0) ? 3 : 2;

    // 15: set temperature and the shown chamber temperature.
    bind_set_temperature(phase, mode != 0);

    // 16, 17: names.
    copy_recipe_text(name_text, working_recipe.recipe_name);
    if (screen_code == SCREEN_RECIPE_COOKING) {
        copy_recipe_text(title_text, working_recipe.recipe_category_name);
        mark_pending_edits(name_text);
    }
    // Measured after the pending-edit mark is added, so a 20-unit name with its star counts as
    // long.
    title_is_long = text_length(name_text) > 20 ? 1 : 0;

    // 18.
    if (screen_code != SCREEN_SPECIAL_CYCLE_A)
        set_option_captions();
}

void set_option_captions()
{
    for (WideText &line : option_lines)
        clear_text(line);
    // Two choices packed in one byte: 0x21 means holding 2 and finishing 1, giving text 405 with
    // 220 on the first line and 406 with 112 on the second.
    const unsigned holding = (working_recipe.recipe_finishes >> 4) & 0x0F;
    const unsigned finishing = working_recipe.recipe_finishes & 0x0F;
    if (holding != 0) {
        set_language_text(option_captions[0], 436);
        set_language_text(option_captions[1], 219);
        set_language_text(option_captions[2], 220);
        set_language_text(option_captions[3], 221);
        // Holding 3 shows its caption without the prefix. Values of 4 and more set the captions
        // but leave the line empty, as there is no caption to index.
        if (holding == 3) {
            set_language_text(option_lines[0], 221);
        } else if (holding < option_captions.size()) {
            WideText prefix{};
            set_language_text(prefix, 405);
            wide_copy(option_lines[0], wide_join_space(prefix.data(), option_captions[holding].data()));
        }
    }
    if (finishing != 0) {
        // Reuses the captions that holding just filled, so with both choices set the finishing
        // ones remain. The holding line was already copied and is not affected.
        set_language_text(option_captions[0], 436);
        set_language_text(option_captions[1], 112);
        set_language_text(option_captions[2], 222);
        set_language_text(option_captions[3], 521);
        if (finishing < option_captions.size()) {
            WideText prefix{};
            set_language_text(prefix, 406);
            wide_copy(option_lines[1], wide_join_space(prefix.data(), option_captions[finishing].data()));
        }
    }
    // Looks at shown_phase, not at the number given to bind_phase_to_screen. This line matches the
    // bound phase only if the caller has set shown_phase to it.
    if (phase_table[clamp_phase(shown_phase)].MODO_COT & PHASE_FAN_OPTION)
        set_language_text(option_lines[2], 407);
}

// Writes its corrections into the phase table, so opening the editor can change the phase: values
// are brought into range, the fan goes back to its default, and a phase without a valid mode is
// emptied.
void prepare_phase_editor()
{
    const std::uint8_t n = clamp_phase(shown_phase);
    PhaseSlot &phase = phase_table[n];
    if (phase_valid_for_editor(phase)) {
        const std::size_t row = (phase.MODO_COT & PHASE_MODE_MASK) - 1u;
        const std::int16_t low = param(temp_limit_min[row]);
        const std::int16_t high = param(temp_limit_max[row]);
        if (phase.SET_CAMERA < low)
            phase.SET_CAMERA = low;
        if (phase.SET_CAMERA > high)
            phase.SET_CAMERA = high;
        // The unsigned comparison catches negative values too: -1 reads as 65535 and becomes the
        // maximum, not 0. The humidity check works the same way.
        if (static_cast<std::uint16_t>(phase.SET_SPILLONE) > static_cast<std::uint16_t>(param(50)))
            phase.SET_SPILLONE = param(50);
        if (static_cast<std::uint16_t>(phase.SET_UMIDITA) > 100u)
            phase.SET_UMIDITA = 100;
        phase.SET_VENTOLE = PHASE_DEFAULT_FAN;
    } else {
        empty_phase(phase, n == 1 ? PHASE_TIME_UNLIMITED : 0);
    }
    load_phase_into_editor_page(phase);
    if (n == 1 && idle() && preheat_hold == 0 && service_test_cycle == 0) {
        start_hint = 1;
        set_lines(25, 26);
    } else {
        start_hint = 0;
        clear_lines();
    }
    // Cleared last, so the corrections above do not count as a change to the recipe.
    recipe_changed = 0;
}

void reset_manual_recipe()
{
    set_recipe_text(working_recipe.recipe_name, language_text(17));
    working_recipe.recipe_category_name.fill(0);
    copy_recipe_text(name_text, working_recipe.recipe_name);
    working_recipe.recipe_finishes = 0;
    // Every phase, so that phases after an empty one cannot survive into the next recipe.
    for (PhaseSlot &phase : working_recipe.recipe_phases)
        empty_phase(phase, PHASE_TIME_UNLIMITED);

    for (auto &targets : recipe_probe_setpoints)
        targets.fill(0);
    recipe_id = 0;
    store_on_start = 0;
    recipe_stored = 0;
    new_recipe_naming = 0;
    save_as_new = 0;
    shown_phase = 1;
    current_phase = 1;
    cycle_flags[6] &= static_cast<std::uint8_t>(~0x04);
    clear_special_offsets();
    clear_pending_edits();
    // The maker's recipe preheat (slot 8): no preheat.
    auto_steps[8].type = 0;
    auto_steps[8].value = 0;

    // Must come before level_mode is cleared below, since it still tells which level list to set
    // up again. The mode counts from 1 and the list from 0.
    if (level_mode != 0) {
        setup_level_list(static_cast<std::uint8_t>(level_mode - 1));
        reset_level_names();
    }

    recipe_has_delta_t = 0;
    level_mode = 0;
    multiprobe_marks[0] = 0;
    preheat_indicator = 0;
    cycle_flags[7] = static_cast<std::uint8_t>((cycle_flags[7] & ~0x04) | 0x08);
    level_longest_time = 0;
    // A maximum of 0 with a minimum of 255 is an empty range, not a real pair of targets.
    level_core_target_max = 0;
    level_core_target_min = 255;
    buzzer_request &= static_cast<std::uint8_t>(~0x10);
    preheat_hold = 0;
    cycle_flags[4] &= static_cast<std::uint8_t>(~0x03);
    cycle_flags[8] &= static_cast<std::uint8_t>(~0x07);

    // Saved only after the fields above are reset, so that the stored recipe is the emptied one.
    save_working_recipe();
    (void)watchdog_command(WATCHDOG_KICK);
    clear_resume_state();
    recipe_changed = 0;
}

void reset_manual_page()
{
    // Has to come first: it makes the phase valid and loads its values, and the assignments below
    // then override many of the same page variables to give the blank look.
    prepare_phase_editor();

    set_mode_icons(0);
    temp_kind_state = 0;
    set_temp_state = 2;
    time_mode_state = 0;
    core_state = 0;
    recipe_has_delta_t = 0;
    time_state = 4;
    icon_vent = 0;
    icon_humidity = 0;
    icon_humidity_off = 1;
    icon_fan_full = 0;
    icon_fan_reduced = 0;
    fan_toggle_enabled = 1;
    fan_value = PHASE_DEFAULT_FAN;
    chamber_value_hidden = 1;
    popup_offset_x = 0;
    popup_offset_y = 0;
    recipe_from_builder = 0;
    multiprobe_marks = {0, 0};
    status_bar_kind = 2;

    // Only the three level screens keep their level mode through a reset.
    if (screen_code != SCREEN_LEVELS && screen_code != SCREEN_LEVEL_EDITOR && screen_code != SCREEN_LEVEL_COOKING)
        level_mode = 0;
    if (screen_code != SCREEN_PHASE_OPTIONS) {
        // Caption i takes text 197 + i, so the order of mode_captions must follow the language
        // table.
        for (std::size_t i = 0; i < mode_captions.size(); ++i)
            set_language_text(mode_captions[i], 197 + static_cast<int>(i));
        cooking_page_variant = 0;
    }
    phase_bar_state = 3;

    const bool manual = screen_code == SCREEN_MANUAL_COOKING;
    // Decides the hint and lines again because prepare_phase_editor looks neither at the door nor
    // at the screen. Here the start hint is given on the manual cooking page only.
    if (cooling_with_door_open()) {
        start_hint = 0;
        set_lines(203, 206);
    } else if (shown_phase == 1 && idle() && preheat_hold == 0 && service_test_cycle == 0 && manual) {
        start_hint = 1;
        set_lines(25, 26);
    } else {
        start_hint = 0;
        status_badge_flags[BADGE_STEAM] = 0;
        clear_lines();
        if (preheat_hold != 0 && manual && shown_phase == 1)
            set_language_text(cooking_lines[0], 27);
    }

    title_is_long = text_length(name_text) > 20 ? 1 : 0;
    set_option_captions();
}
