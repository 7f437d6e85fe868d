// phase_popups.cpp - the cooking-alarm editor, the cooking options popup, the
// core-probe choice and the rows of their lists.
//
// The cooking alarm is counted in seconds in 32 bits (the longest alarm,
// 599 minutes, does not fit 16), and the editor's start value is always kept
// within its limits, so the value the editor writes back on its exit is one
// the cook could have set. A probe that is missing never shows its target as
// reached by its reading.
#include "screens/phase_popups.h"

#include "control/board_status.h"
#include "control/cycle_state.h"
#include "data/working_recipe.h"
#include "frame/device_helpers.h"
#include "frame/input_devices.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screens/cooking_page.h"
#include "screens/ui_text.h"
#include "statemachine/screen_machine.h"

#include <algorithm>

// Opens the popups for the cooking alarm, the cooking options and the probe choice, and fills the
// rows of their lists. Each show function writes shared page variables, screen_code among them,
// and shows its page; list rows come from a provider registered before that. options_variant picks
// the long or the two-row options list. The caption of option row 0 depends on the same minutes
// left that limit the time editor, so the two conditions belong together.
std::uint8_t options_variant = 0;
std::array<std::int16_t, 2> probe_choice_readings{};

namespace {

constexpr std::uint8_t kStatusBarTimeEditor = 5;
constexpr std::uint8_t kStatusBarProbeChoice = 12;
constexpr std::int16_t kOptionsListHeight = 350;
constexpr std::int16_t kTwoRowListHeight = 50;
constexpr int kOptionsRows = 8;
constexpr int kTwoRows = 2;
// Entry 0 is not looked up: cooking_option_row takes the text of row 0 from options_row0_text.
constexpr std::array<int, kOptionsRows> kOptionCaptions{0, 70, 71, 72, 73, 74, 620, 69};

void kick() { (void)watchdog_command(WATCHDOG_KICK); }

bool alarm_running() { return cycle_flag(CF_REMINDER_ARMED) && reminder_seconds > 0; }

// A begun minute counts as a whole one: 59 seconds give 1, 90 seconds give 2.
std::int16_t minutes_of_alarm() { return static_cast<std::int16_t>(reminder_seconds / 60 + 1); }

// Reading and target of probe row 0 or 1 of shown_phase.
std::int16_t probe_reading(int row) { return multiprobe_temps[row == 0 ? 0 : 1]; }

std::int16_t probe_target(int row)
{
    const std::uint8_t n = clamp_phase(shown_phase);
    if (row == 0)
        return phase_table[n].SET_SPILLONE;
    // These setpoints start at index 0 for phase 1, so n has to be at least 1 here.
    return recipe_probe_setpoints[static_cast<std::size_t>(n - 1)][0];
}

} // namespace

int options_row0_text()
{
    const PhaseSlot &running = phase_table[clamp_phase(current_phase)];
    // More than one minute must be left because the editor's upper limit is the minutes left minus
    // 1; with 2 left, 1 can still be set.
    const bool time_to_set = running.SET_TIMER == PHASE_TIME_UNLIMITED ||
                             (running.SET_TIMER > 0 && phase_minutes_left > 1);
    return level_mode == 0 && run_state != RUN_IDLE && shown_phase == current_phase && time_to_set ? 324 : 547;
}

void show_time_editor()
{
    touch_flags |= INPUT_CONSUMED;
    edit_min = 0;
    edit_max = static_cast<std::int16_t>(phase_minutes_left - 1);
    if (phase_table[clamp_phase(shown_phase)].SET_TIMER == PHASE_TIME_UNLIMITED) {
        edit_max = COOKING_ALARM_MAX_MINUTES;
        edit_value = alarm_running() ? minutes_of_alarm() : 1;
    } else {
        edit_value = alarm_running() ? minutes_of_alarm() : edit_max;
    }
    // An alarm longer than the minutes left (the phase time was shortened
    // meanwhile) opens at the longest alarm the phase still allows.
    if (edit_max < edit_min)
        edit_max = edit_min;
    // std::clamp needs its lower limit not to exceed the upper one, which the test before it
    // ensures: with 0 minutes left, -1 becomes 0. With 20 minutes left, an alarm of 1500 seconds
    // counts as 26 minutes and opens at 19.
    edit_value = std::clamp(edit_value, edit_min, edit_max);
    set_cycle_flag(CF_TIME_EDIT_DIRECT);
    set_cycle_flag(CF_TIME_EDIT_ALARM);
    time_minutes = static_cast<std::int16_t>(edit_value % 60);
    time_hours = static_cast<std::uint8_t>(edit_value / 60);
    time_format = 0;
    previous_screen = screen_code;
    if (screen_code == SCREEN_OPTION_ROW0) {
        previous_page = PAGE_COOKING_OPTIONS;
        popup_offset_x = 200;
        popup_offset_y = -230;
    } else {
        popup_offset_x = 0;
        popup_offset_y = 0;
        previous_page = current_page;
        // The background is shown only when the editor does not open from an option row.
        // current_page is put back afterwards, so the editor opens over the page that was shown
        // and not over its own background.
        const std::int16_t beneath = current_page;
        subpage_origin_x = 0;
        subpage_origin_y = 0;
        show_page(PAGE_ALARM_EDITOR_BACKGROUND, -1, 1);
        current_page = beneath;
    }
    screen_code = SCREEN_TIME_EDITOR;
    status_bar_kind = kStatusBarTimeEditor;
    show_page(PAGE_PHASE_TIME_EDITOR, -1, 1);
    redraw_request = 98;
}

void show_cooking_options(std::uint8_t row)
{
    set_language_text(text_slots[6], 68);
    popup_offset_x = 0;
    // The 2 is written to the global and not taken back here, so later openings use the two-row
    // list until options_variant is set to 0 again.
    if (options_variant == 0 && (operating_mode == MODE_FINISHING || operating_mode == MODE_HOLDING))
        options_variant = 2;
    popup_offset_y = 0;
    if (options_variant != 0) {
        recent_list_height = kTwoRowListHeight;
        list_set_provider(preheat_option_row, kTwoRows, row);
    } else {
        recent_list_height = kOptionsListHeight;
        list_set_provider(cooking_option_row, kOptionsRows, row);
    }
    show_page(PAGE_COOKING_OPTIONS, 0, 1);
    screen_code = SCREEN_COOKING_OPTIONS;
}

void show_probe_choice(std::uint8_t row)
{
    const std::uint8_t chosen = row == 0 ? 0 : 1;
    badge_x = 0;
    badge_y = 180;
    recent_list_height = 0;
    field_editing = 0;
    level_selected = chosen;
    level_cursor = chosen;
    // Opening the choice again while it is already shown keeps the older previous_screen;
    // otherwise the popup would record itself as the screen before it.
    if (screen_code != SCREEN_PROBE_CHOICE)
        previous_screen = screen_code;
    screen_code = SCREEN_PROBE_CHOICE;
    status_bar_kind = kStatusBarProbeChoice;
    list_set_provider(probe_target_row, kTwoRows, chosen);
    show_page(PAGE_PROBE_CHOICE, -1, 1);
    probe_choice_readings = {multiprobe_temps[0], multiprobe_temps[1]};
    redraw_request = 1;
}

void option_caption_row(std::int16_t row)
{
    list_row_index = row;
    kick();
    if (row >= 0 && static_cast<std::size_t>(row) < option_captions.size())
        wide_copy(text_slots[3], option_captions[static_cast<std::size_t>(row)].data());
    else
        clear_text(text_slots[3]);
}

void cooking_option_row(std::int16_t row)
{
    list_row_index = row;
    if (row == 0)
        set_language_text(text_slots[7], options_row0_text());
    else if (row > 0 && row < kOptionsRows)
        set_language_text(text_slots[7], kOptionCaptions[static_cast<std::size_t>(row)]);
    else
        clear_text(text_slots[7]);
}

void preheat_option_row(std::int16_t row)
{
    list_row_index = row;
    if (row == 0)
        set_language_text(text_slots[7], options_row0_text());
    else if (row == 1)
        set_language_text(text_slots[7], 69);
    else
        clear_text(text_slots[7]);
}

void probe_target_row(std::int16_t row)
{
    kick();
    list_row_index = row;
    const int r = row == 0 ? 0 : 1;
    const std::int16_t reading = probe_reading(r);
    const std::int16_t target = probe_target(r);
    edit_value = reading;
    level_kind_state = reading == PROBE_MISSING ? 3 : 0;
    if (target != 0) {
        row_frame = r == 0 ? 8 : 12;
        chamber_value_hidden = 0;
        set_temperature = target;
        const bool reached_now = reading != PROBE_MISSING && reading >= target;
        // A target once reached stays reached through its bit in the mask, even if the reading
        // falls or the probe goes missing. With target 65 and the bit set, a reading of 63 still
        // gives state 4, but only for the running phase of a cycle.
        const bool reached_before = (probe_target_mask & (r == 0 ? 0x01 : 0x02)) != 0;
        if ((reached_now || reached_before) && run_state != RUN_IDLE && shown_phase == current_phase)
            level_kind_state = 4;
    } else {
        level_kind_state = 5;
        chamber_value_hidden = 1;
        const bool edited = field_editing == 1 && level_selected == r;
        // While it is being edited, a row without a target takes the frame of a row that has one,
        // 8 or 12.
        row_frame = r == 0 ? (edited ? 8 : 3) : (edited ? 12 : 7);
    }
}
