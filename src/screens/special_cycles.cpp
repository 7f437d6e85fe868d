// special_cycles.cpp - the manual preheat page and the recipe preheat page.
//
// A page is set up, its screen code set, and only then is the preheat started
// (start_cooking runs the automatic step alone on these screens). The chamber
// state is taken once per build: colder than the set-point (the preheat
// starts), warm, too hot (P217 percent above it, the page offers cooling),
// unset (the step has no mode or set-point yet: no state is claimed, nothing
// starts until the cook gives it both), or the probe missing (its reading is
// no temperature: the page says so and starts nothing, as the alarm that
// stops the oven also keeps it from doing).
#include "screens/special_cycles.h"

#include "control/alarm_detect.h"
#include "control/board_status.h"
#include "control/cycle_operations.h"
#include "control/cycle_pages.h"
#include "control/cycle_state.h"
#include "control/pending_edits.h"
#include "control/tray_timers.h"
#include "data/param_store.h"
#include "data/working_recipe.h"
#include "frame/wide_text.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/screen_kit.h"
#include "screens/cooking_page.h"
#include "screens/ui_text.h"
#include "statemachine/screen_machine.h"

#include <algorithm>

namespace {

constexpr int kPreheatLine1 = 266;
constexpr int kPreheatLine2 = 267;
constexpr int kPreheatLine3 = 268;
constexpr int kTooHot = 502;
constexpr int kCoolDownFirst = 654;
constexpr int kMissing = 331;
constexpr int kChamberProbe = 3;
constexpr int kDoorOpen = 206;
constexpr int kDoorOpenLine = 470;
constexpr int kDoorClosedLine = 471;
constexpr int kLongName = 20;
constexpr std::uint16_t kDoorClosed = 0x0002; // board_inputs
constexpr std::uint8_t kAutoProgramBits = 0x03; // cycle_flags byte 4

bool door_open() { return (board_inputs & kDoorClosed) == 0; }

AutoStepRecord &current_step()
{
    return auto_steps[std::min<std::size_t>(auto_step_index, auto_steps.size() - 1)];
}

void copy_name(WideText &dest, const char16_t *source, std::size_t units)
{
    std::size_t i = 0;
    for (; i < units && i < WIDE_TEXT_UNITS && source[i] != 0; ++i)
        dest[i] = source[i];
    for (; i < dest.size(); ++i)
        dest[i] = 0;
}

void set_mode_icons(std::uint16_t type)
{
    const std::uint16_t mode = type & PHASE_MODE_MASK;
    icon_convection = mode == PHASE_CONVECTION ? 1 : 0;
    icon_combi = mode == PHASE_COMBI ? 1 : 0;
    icon_steam = mode == PHASE_STEAM ? 1 : 0;
}

void clear_automatic_bits()
{
    cycle_flags[4] &= static_cast<std::uint8_t>(~kAutoProgramBits);
    clear_cycle_flag(CF_PREHEAT_PAGE);
}

// The "*" after a maker's recipe name with pending edits; 1 while shown.
void mark_pending(WideText &name)
{
    const int len = text_length(name);
    const bool marked = len > 0 && name[static_cast<std::size_t>(len - 1)] == u'*';
    if (pending_change_bits != 0 && !marked && len < WIDE_TEXT_UNITS) {
        name[static_cast<std::size_t>(len)] = u'*';
        name[static_cast<std::size_t>(len + 1)] = 0;
    } else if (pending_change_bits == 0 && marked) {
        name[static_cast<std::size_t>(len - 1)] = 0;
    }
    const int now = text_length(name);
    list_buttons_state = now > 0 && name[static_cast<std::size_t>(now - 1)] == u'*' ? 1 : 0;
}

bool may_start(PreheatChamber state) { return alarm_severity() == SEVERITY_NONE && state == PreheatChamber::colder; }

} // namespace

std::int16_t preheat_setpoint() { return current_step().value; }

PreheatChamber preheat_chamber_state()
{
    if (chamber_temp == PROBE_MISSING)
        return PreheatChamber::probe_missing;
    // A step without a mode or a set-point (a preheat slot nobody stored)
    // gives nothing to compare: a set-point of 0 would make every chamber
    // too hot and ask a cook to cool a cold oven.
    if ((current_step().type & PHASE_MODE_MASK) == 0 || preheat_setpoint() <= 0)
        return PreheatChamber::unset;
    const int t = preheat_setpoint();
    if (param(217) != 0 && chamber_temp >= t + param(217) * t / 100)
        return PreheatChamber::too_hot;
    return chamber_temp < t ? PreheatChamber::colder : PreheatChamber::warm;
}

void set_preheat_lines(PreheatChamber state)
{
    if (state == PreheatChamber::too_hot) {
        set_language_text(cooking_lines[0], kTooHot);
        set_language_text(cooking_lines[1], kCoolDownFirst);
    } else if (state == PreheatChamber::probe_missing) {
        set_language_text(cooking_lines[0], kMissing);
        set_language_text(cooking_lines[1], kChamberProbe);
    } else {
        clear_text(cooking_lines[0]);
        clear_text(cooking_lines[1]);
    }
}

void show_special_cycle_a()
{
    status_bar_kind = 1;
    edit_return_screen = screen_code;
    edit_return_page = current_page;
    const AutoStepRecord &step = current_step();
    copy_name(name_text, step.name.data(), step.name.size());
    set_mode_icons(step.type);
    clear_text(preheat_note_text);
    clear_text(dial_note_text);
    set_language_text(text_slots[10], kPreheatLine1);
    set_language_text(preheat_line_2, kPreheatLine2);
    set_language_text(preheat_line_3, kPreheatLine3);
    const PreheatChamber state = preheat_chamber_state();
    page_mode_icon = state == PreheatChamber::too_hot ? PREHEAT_PAGE_TOO_HOT : PREHEAT_PAGE_NORMAL;
    set_preheat_lines(state);
    preheat_save_locked = 1;
    set_temp_state = 0;
    temp_kind_state = 1; // the set-point is an absolute temperature
    chamber_value_hidden = state == PreheatChamber::probe_missing ? 1 : 0;
    set_temperature = step.value;
    chamber_temp_value = chamber_temp;
    title_is_long = text_length(name_text) > kLongName ? 1 : 0;
    if (door_open())
        set_language_text(cooking_lines[1], kDoorOpen);
    else if (state != PreheatChamber::too_hot && state != PreheatChamber::probe_missing)
        clear_text(cooking_lines[1]);
    show_page(PAGE_SPECIAL_CYCLE_A, -1, 1);
    preheat_hold = 0;
    buzzer_request = static_cast<std::uint8_t>(buzzer_request & ~BUZZER_NOTICE);
    clear_automatic_bits();
    screen_code = SCREEN_SPECIAL_CYCLE_A;
    injected_button = BUTTON_NONE;
    redraw_request = 1;
    if (run_state == RUN_IDLE && may_start(state))
        start_cooking();
}

void show_special_cycle_b()
{
    auto_step_index = AUTO_STEP_BUILDER_PREHEAT;
    if ((current_step().type & PHASE_MODE_MASK) == 0 || preheat_hold != 0)
        return;
    copy_name(name_text, working_recipe.recipe_name.data(), working_recipe.recipe_name.size());
    copy_name(title_text, working_recipe.recipe_category_name.data(), working_recipe.recipe_category_name.size());
    mark_pending(name_text);
    title_is_long = text_length(name_text) > kLongName ? 1 : 0;
    show_page(PAGE_SPECIAL_CYCLE_B, -1, 1);
    preheat_state = PREHEAT_STATE_NORMAL;
    const std::int16_t page = current_page;
    const PreheatChamber state = preheat_chamber_state();
    if (state == PreheatChamber::too_hot)
        preheat_state = PREHEAT_STATE_TOO_HOT;
    set_preheat_lines(state);
    chamber_value_hidden = 0;
    draw_subpage(static_cast<std::int16_t>(PAGE_PREHEAT_STATE + preheat_state), 0, 0);
    draw_subpage(static_cast<std::int16_t>(PAGE_PREHEAT_LINES + preheat_state), 0, 0);
    current_page = page;
    screen_code = SCREEN_SPECIAL_CYCLE_B;
    set_language_text(text_slots[10], door_open() ? kDoorOpenLine : kDoorClosedLine);
    set_temperature = preheat_setpoint();
    chamber_temp_value = chamber_temp;
    set_temp_state = state == PreheatChamber::probe_missing ? 1 : 0;
    status_bar_kind = 7;
    show_page(PAGE_SPECIAL_CYCLE_B_VALUES, -1, 1);
    redraw_request = 1;
    clear_automatic_bits();
    if (run_state == RUN_IDLE && may_start(state)) {
        start_cooking();
    } else if (door_open()) {
        set_language_text(text_slots[10], kDoorOpen);
    } else {
        clear_text(text_slots[10]);
    }
}
