// cooking_handlers.cpp - the cooking pages of the manual recipe (screen 6)
// and of a maker's recipe (screen 14): modes, editors, toggles, phases,
// options, the delayed start, saving and leaving.
//
// Every pass the page marks the working recipe as a manual one (as a maker's
// on screen 14) and takes at most one zone. An editor always opens with its value inside its own limits,
// so that what it writes back on its exit is a value the cook could set. The
// fan toggle writes the phase's fan speed itself (the page's fan value
// follows the phase every pass); on a variable-speed fan, where every speed
// counts as reduced and a toggle would change nothing, the fan zone opens the
// fan editor.
//
// A maker's recipe has the same page and nearly the same handler: its
// adjustable values (the pending edits) bound the editors that open on them
// and refuse the time or core zone where the other one is adjustable, a change
// to steam drops the edits it makes invalid, saving copies the recipe into the
// user book, and the back key and START return to the phase list.
#include "statemachine/cooking_handlers.h"

#include "control/alarm_detect.h"
#include "control/board_status.h"
#include "control/cycle_access.h"
#include "control/cycle_operations.h"
#include "control/cycle_pages.h"
#include "control/cycle_state.h"
#include "control/maintenance_requests.h"
#include "control/pending_edits.h"
#include "control/setpoints.h"
#include "control/tick_service.h"
#include "control/tray_timers.h"
#include "control/water_spray.h"
#include "data/machine_state.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/recipe_lists.h"
#include "data/recipe_write.h"
#include "data/working_recipe.h"
#include "frame/input_devices.h"
#include "frame/wide_text.h"
#include "screen/keyboard.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screens/cooking_page.h"
#include "screens/home_page.h"
#include "screens/level_pages.h"
#include "screens/phase_lists.h"
#include "screens/phase_popups.h"
#include "screens/popups.h"
#include "screens/recipe_lists.h"
#include "screens/service_pages.h"
#include "screens/special_cycles.h"
#include "screens/ui_text.h"
#include "statemachine/dialog_handlers.h"
#include "statemachine/handler_inputs.h"
#include "statemachine/home_handlers.h"
#include "statemachine/keyboard_handlers.h"
#include "statemachine/level_handlers.h"
#include "statemachine/password_entry.h"
#include "statemachine/phase_list_handlers.h"
#include "statemachine/recipe_book_handlers.h"
#include "statemachine/recipe_saving.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"
#include "statemachine/value_editors.h"

#include <algorithm>

namespace {

constexpr std::uint8_t kStatusBarCooking = 2;
constexpr std::uint8_t kTouchHoldTicks = 30;
constexpr std::uint8_t kFanChangeTicks = 40;
constexpr std::int16_t kSaveChoicePage = 713;
constexpr std::int16_t kRecentRecipesPage = 704;
constexpr std::int16_t kFavouritesPage = 785;
constexpr std::uint8_t kNoticeOpen = 0x10; // cycle_flags byte 1
constexpr std::uint8_t kMakersPreheatStep = 8;
// The kinds of a pending edit.
constexpr std::uint8_t kEditChamber = 0, kEditTime = 1, kEditCore = 2, kEditHumidity = 3;

// The page being handled: the manual cooking page (screen 6), the cooking
// page of a maker's recipe (screen 14, maker_page) or the cooking page of a
// level program (screen 61, level_page); the editors and popups opened from
// it return to it.
bool maker_page = false;
bool level_page = false;

PhaseSlot &shown() { return phase_table[clamp_phase(shown_phase)]; }

bool idle() { return run_state == RUN_IDLE; }
bool running() { return run_state != RUN_IDLE; }
bool waiting_mode() { return operating_mode == MODE_FINISHING || operating_mode == MODE_HOLDING; }
bool probe_test() { return service_test_cycle != 0; }
bool shown_is_running_phase() { return running() && shown_phase == current_phase; }
std::uint16_t mode_of(const PhaseSlot &p) { return p.MODO_COT & PHASE_MODE_MASK; }

std::uint8_t page_screen()
{
    if (level_page)
        return SCREEN_LEVEL_COOKING;
    return maker_page ? SCREEN_RECIPE_COOKING : SCREEN_MANUAL_COOKING;
}

void return_to_cooking_page()
{
    previous_screen = page_screen();
    previous_page = PAGE_COOKING;
}

// The index of the first pending edit of `kind` for the shown phase, -1 when
// none applies (always none on the manual page).
int pending_edit_index(std::uint8_t kind) { return maker_page ? pending_edit_of(shown_phase, kind) : -1; }
// That edit (its range bounds the editor of its value), or nullptr.
const PendingEdit *adjustable(std::uint8_t kind)
{
    const int i = pending_edit_index(kind);
    return i < 0 ? nullptr : &pending_edits[static_cast<std::size_t>(i)];
}

// The limits of the set-temperature and core-temperature editors for the
// shown phase, as zones 5 and 7 open them (below).
void set_temperature_editor_limits();
void core_editor_limits();

void draw_item(std::int16_t page, std::int16_t x, std::int16_t y)
{
    draw_subpage(page, x, y);
    draw_status_bar();
}

void clear_injected() { injected_button = BUTTON_NONE; }

void copy_working_name(WideText &dest)
{
    std::size_t i = 0;
    for (; i + 1 < dest.size() && working_recipe.recipe_name[i] != 0; ++i)
        dest[i] = working_recipe.recipe_name[i];
    for (; i < dest.size(); ++i)
        dest[i] = 0;
}

// --- refusals of a taken zone (the zone after its mapping)
bool zone_refused(std::uint16_t z)
{
    const PhaseSlot &p = shown();
    const bool has_core = p.SET_SPILLONE != 0;
    if (waiting_mode()) {
        const bool accepted = z == 5 || (z == 7 && has_core) || z == 11 || z == 20;
        if (!accepted)
            return true;
    } else {
        if (z == 0 && (running() || probe_test()))
            return true;
        if (p.MODO_COT == 0 && (z < 2 || z > 4))
            return true;
        if (z == 13 && (p.MODO_COT == 0 || running()) && (maker_page || !probe_test()))
            return true;
        if (running() && current_phase >= shown_phase) {
            if (z == 6 && has_core)
                return true;
            if (z == 7 && !has_core)
                return true;
        }
        if (z == 9 && mode_of(p) == PHASE_STEAM)
            return true;
    }
    // On a maker's recipe the delayed start opens also while its programmed
    // start waits (run_state 3), to be seen or cancelled; over a cycle that
    // cooks it stays closed, since a start programmed there would restart it.
    const bool start_programmed = operating_mode == MODE_DELAYED_START;
    if (z == 12 && (probe_test() || (running() && !(maker_page && start_programmed))))
        return true;
    if (z == 19 && (running() || ctl_flag(0, CTL0_COOLING) || preheat_hold != 0 || start_hint == 0 ||
                    shown_phase > 1 || probe_test()))
        return true;
    if (z == 20 && recipe_phase_count == 1)
        return true;
    // The time and the core target of one phase are not both adjustable: the
    // one that is keeps the other closed.
    if ((z == 6 && adjustable(kEditCore)) || (z == 7 && adjustable(kEditTime)))
        return true;
    return false;
}

// --- editors
void open_set_temperature_editor()
{
    popup_offset_x = 0;
    popup_offset_y = 0;
    temp_kind_state = (shown().MODO_COT & PHASE_DELTA_T) ? 2 : 1;
    set_temp_state = 0;
    return_to_cooking_page();
    msgbox_type = temperature_unit_mark();
    editor_unit_shown = 1;
    screen_code = SCREEN_VALUE_EDITOR;
    set_temperature_editor_limits();
    if (maker_page)
        edit_old_value = shown().SET_CAMERA;
    // A level program keeps the chamber above its highest core target by P145.
    if (level_page && level_core_target_min != 255) {
        edit_min = static_cast<std::int16_t>(std::min<int>(level_core_target_max + param(145), edit_max));
        keep_edit_value_in_limits();
    }
    edit_target = &set_temperature;
    editor_kind = EDITOR_SET_TEMPERATURE;
    show_page(PAGE_VALUE_EDITOR, -1, 1);
    consume_touch();
    if (!waiting_mode())
        operating_mode = MODE_TEMPERATURE_EDITOR;
}

void open_locked_setpoint_view()
{
    temp_kind_state = 2;
    set_temp_state = 0;
    return_to_cooking_page();
    msgbox_type = temperature_unit_mark();
    editor_unit_shown = 1;
    screen_code = SCREEN_VALUE_EDITOR;
    edit_min = edit_max = edit_value = chamber_setpoint;
    edit_target = &chamber_temp_value;
    editor_kind = EDITOR_SET_TEMPERATURE;
    show_page(PAGE_VALUE_EDITOR, -1, 1);
    consume_touch();
}

void show_time_and_core_icons(std::int16_t time_page, std::int16_t core_page)
{
    draw_subpage(time_page, 10, 376);
    draw_item(core_page, 110, 376);
}

void open_time_editor()
{
    PhaseSlot &p = shown();
    popup_offset_x = 0;
    popup_offset_y = 0;
    recipe_has_delta_t = 0;
    time_state = 3;
    // A maker's recipe has no holding lock on its time: its icons always change.
    const bool holding = operating_mode == MODE_HOLDING && !maker_page;
    if (time_mode_state == 0 && !holding) {
        time_mode_state = 1;
        core_state = 0;
        show_time_and_core_icons(337, 129);
    }
    const bool running_phase = shown_is_running_phase();
    edit_value = running_phase ? phase_minutes_left : p.SET_TIMER;
    time_before_edit = edit_value;
    if (maker_page) {
        time_edit_limited = 0;
        edit_old_value = edit_value;
        if (const PendingEdit *edit = adjustable(kEditTime)) {
            time_edit_limited = 1;
            edit_min = edit->minimum;
            edit_max = edit->maximum;
            // Fewer minutes left than the range allows: the editor shows
            // them and cannot move (its close then stores nothing).
            if (running_phase && phase_minutes_left < edit->minimum)
                edit_min = edit_max = edit_value;
        }
    }
    set_time_fields(edit_value);
    time_format = (edit_value < 0 || (running_phase && p.SET_TIMER == PHASE_TIME_UNLIMITED)) ? 1 : 0;
    return_to_cooking_page();
    if (holding) {
        edit_min = edit_max = edit_value = cycle_elapsed_minutes;
        set_time_fields(edit_value);
        time_format = edit_value < 0 ? 1 : (edit_value >= 600 ? 2 : 0);
        set_cycle_flag(CF_TIME_EDIT_ALARM);
    } else {
        p.SET_SPILLONE = 0;
        if (p.MODO_COT & PHASE_DELTA_T) {
            p.MODO_COT = static_cast<std::uint16_t>(p.MODO_COT & ~PHASE_DELTA_T);
            p.SET_CAMERA = chamber_setpoint_memory;
            if (mode_of(p) == PHASE_STEAM && p.SET_CAMERA >= param(42))
                p.SET_CAMERA = param(13);
            set_temperature = p.SET_CAMERA;
        }
        recipe_has_delta_t = 0;
        temp_kind_state = 1;
    }
    show_page(PAGE_PHASE_TIME_EDITOR, -1, 1);
    consume_touch();
    screen_code = SCREEN_TIME_EDITOR;
    if (running_phase) {
        edit_phase_timer = p.SET_TIMER;
        edit_minutes_left = phase_minutes_left;
    }
    if (!waiting_mode())
        operating_mode = MODE_TIME_EDITOR;
}

void open_core_editor()
{
    PhaseSlot &p = shown();
    if (p.MODO_COT & PHASE_MULTIPROBE) {
        show_probe_choice(0);
        return;
    }
    popup_offset_x = 0;
    popup_offset_y = 125;
    return_to_cooking_page();
    if (maker_page)
        edit_old_value = core_setpoint_value;
    if (core_state == 0 && (operating_mode != MODE_HOLDING || maker_page)) {
        time_mode_state = 0;
        const bool delta_t = (p.MODO_COT & PHASE_DELTA_T) != 0;
        core_state = delta_t ? 3 : 1;
        show_time_and_core_icons(336, delta_t ? 132 : 130);
    }
    core_editor_limits();
    edit_target = &core_setpoint_value;
    msgbox_type = temperature_unit_mark();
    editor_unit_shown = 1;
    screen_code = SCREEN_VALUE_EDITOR;
    editor_kind = EDITOR_CORE;
    show_page(PAGE_VALUE_EDITOR, -1, 1);
    consume_touch();
}

void toggle_vent()
{
    consume_touch();
    clear_injected();
    PhaseSlot &p = shown();
    const bool preopen_free = p.PREAP_SFIATO == 0 || (shown_is_running_phase() && vent_preopen_minutes == 0);
    const std::uint16_t before = p.MODO_COT;
    if (operating_mode < 18 && mode_of(p) == PHASE_CONVECTION && p.SET_UMIDITA == 0 && preopen_free) {
        p.PREAP_SFIATO = 0;
        p.MODO_COT ^= PHASE_VENT_OPEN;
        icon_vent = (p.MODO_COT & PHASE_VENT_OPEN) ? 1 : 0;
        draw_item(static_cast<std::int16_t>(326 + icon_vent), 390, 250);
    }
    if (maker_page) {
        edit_old_value = static_cast<std::int16_t>(before);
        if (p.MODO_COT != before)
            recipe_changed = 1;
    }
}

void open_humidity_editor()
{
    PhaseSlot &p = shown();
    popup_offset_x = 350;
    popup_offset_y = 0;
    if (icon_humidity == 0) {
        icon_humidity = 1;
        draw_item(120, 490, 250);
    }
    icon_humidity_off = 0;
    return_to_cooking_page();
    const PendingEdit *edit = adjustable(kEditHumidity);
    edit_min = edit ? edit->minimum : 0;
    edit_max = edit ? edit->maximum : 99;
    msgbox_type = 1;
    editor_unit_shown = 1;
    if (mode_of(p) == PHASE_COMBI && p.SET_UMIDITA == 0)
        p.SET_UMIDITA = 70;
    humidity_value = p.SET_UMIDITA;
    if (maker_page)
        edit_old_value = p.SET_UMIDITA;
    edit_value = std::clamp<std::int16_t>(humidity_value, edit_min, edit_max);
    edit_target = &humidity_value;
    screen_code = SCREEN_VALUE_EDITOR;
    editor_kind = EDITOR_HUMIDITY;
    show_page(PAGE_VALUE_EDITOR, -1, 1);
    consume_touch();
}

void set_fan_icons(std::int16_t fan)
{
    const std::uint8_t on = (shown().MODO_COT & PHASE_FAN_OPTION) ? 2 : 1;
    if (fan <= fan_reduced_limit()) {
        icon_fan_full = 0;
        icon_fan_reduced = on;
    } else {
        icon_fan_reduced = 0;
        icon_fan_full = on;
    }
}

void draw_fan_tile()
{
    editor_x = 390;
    editor_y = 376;
    draw_item(static_cast<std::int16_t>(853 + (fan_toggle_enabled ? 1 : 0)), 0, 0);
    editor_x = 0;
    editor_y = 0;
}

void open_fan_editor()
{
    PhaseSlot &p = shown();
    popup_offset_x = 0;
    popup_offset_y = 0;
    const std::uint8_t on = (p.MODO_COT & PHASE_FAN_OPTION) ? 2 : 1;
    icon_fan_reduced = 0;
    icon_fan_full = on;
    if (fan_value <= fan_reduced_limit() && param(281) == 0) {
        icon_fan_full = 0;
        icon_fan_reduced = on;
    }
    return_to_cooking_page();
    if (maker_page)
        previous_page = current_page;
    edit_min = 1;
    edit_max = 6;
    msgbox_type = 9;
    editor_unit_shown = 1;
    fan_value = static_cast<std::uint8_t>(p.SET_VENTOLE);
    edit_value = std::clamp<std::int16_t>(static_cast<std::int16_t>(p.SET_VENTOLE & 0xff), edit_min, edit_max);
    edit_old_value = p.SET_VENTOLE;
    screen_code = SCREEN_OPTION_EDITOR;
    editor_kind = EDITOR_FAN;
    show_page(PAGE_FAN_EDITOR, -1, 1);
    consume_touch();
}

void toggle_fan()
{
    PhaseSlot &p = shown();
    const std::int16_t limit = fan_reduced_limit();
    const std::int16_t fan = p.SET_VENTOLE <= limit ? PHASE_DEFAULT_FAN : limit;
    p.SET_VENTOLE = fan;
    fan_value = static_cast<std::uint8_t>(fan);
    const bool reduced = fan < 3 || (fan == 3 && param(195) == 0);
    if (reduced)
        p.MODO_COT |= PHASE_FAN_REDUCED;
    else
        p.MODO_COT = static_cast<std::uint16_t>(p.MODO_COT & ~PHASE_FAN_REDUCED);
    set_fan_icons(fan);
    clear_injected();
    if (idle() || shown_is_running_phase())
        fan_change_ticks = kFanChangeTicks;
    draw_fan_tile();
}

void open_phase_selector()
{
    phase_browse_bound = 0;
    phase_action_offered = 0;
    clear_text(phase_options_title);
    return_to_cooking_page();
    choose_phase_selector_variant(true);
    consume_touch();
    selected_item = 0;
    phase_browse_origin = shown_phase;
    screen_code = SCREEN_PHASE_OPTIONS;
    operating_mode = MODE_EDITOR_CLOSED;
    options_input_guard = 5;
}

void open_recent_recipes()
{
    read_recipe_db(RECIPE_OP_LIST_RECENT);
    const int rows = db_row_count;
    recent_list_height = rows < 5 ? 0 : (rows <= 8 ? static_cast<std::int16_t>(rows * 70 - 280) : 280);
    if (rows <= 0) {
        copy_working_name(name_text);
    } else {
        copy_working_name(name_before_edit);
        return_to_cooking_page();
        screen_code = SCREEN_RECIPE_CHOICE;
        list_set_provider(favourite_row, static_cast<std::int16_t>(rows), 0);
        show_page(kRecentRecipesPage, -1, 1);
    }
    clear_injected();
    consume_touch();
}

void open_delayed_start()
{
    return_to_cooking_page();
    popup_offset_x = maker_page ? 0 : 300;
    popup_offset_y = maker_page ? -310 : -60;
    field_editing = 0;
    set_language_text(text_slots[7], 261);
    if (operating_mode == MODE_DELAYED_START) {
        set_language_text(text_slots[10], 432);
        show_page(PAGE_CLOCK_EDITOR, 5, 1);
    } else {
        set_language_text(text_slots[10], 433);
        show_page(PAGE_CLOCK_EDITOR, 3, 1);
    }
    screen_code = SCREEN_DELAYED_START;
}

void save_recipe()
{
    consume_touch();
    if (probe_test()) {
        show_probe_readings();
        return;
    }
    clear_text(keyboard_text);
    if (save_as_new == 0) {
        wide_copy(keyboard_text, name_text.data());
        name_before_edit = name_text;
    }
    keyboard_password_mode = 0;
    keyboard_serial_mode = 0;
    level_naming = 0;
    accent_count = 0;
    accent_popup_shown = 0;
    keyboard_select_key(0);
    screen_code = SCREEN_KEYBOARD;
    return_to_cooking_page();
    set_language_text(keyboard_prompt, 235);
    selected_item = 0;
    touch_flags |= INPUT_CONSUMED | INPUT_KEYBOARD_PAGE;
    // The name with its cursor mark fits the keyboard's limit.
    int length = std::min(text_length(keyboard_text), KEYBOARD_NAME_LIMIT - 1);
    keyboard_text[static_cast<std::size_t>(length)] = u'_';
    for (std::size_t i = static_cast<std::size_t>(length + 1); i < keyboard_text.size(); ++i)
        keyboard_text[i] = 0;
    ++length;
    keyboard_shift = static_cast<std::uint8_t>(length - 1);
    if (new_recipe_naming == 0 && recipe_stored == 0) {
        keyboard_text_long = length > 20 ? 1 : 0;
        keyboard_select_key(0);
        show_page(PAGE_KEYBOARD, -1, 1);
    } else if (new_recipe_naming == 0) {
        set_language_text(text_slots[1], 263);
        set_language_text(text_slots[2], 264);
        set_language_text(text_slots[3], 265);
        screen_code = SCREEN_SAVE_CHOICE;
        clear_keyboard_touch_mark();
        list_set_provider(bare_row, 3, 0);
        show_page(kSaveChoicePage, 0, 1);
    } else {
        screen_code = page_screen();
        clear_keyboard_touch_mark();
        popup_offset_x = 0;
        popup_offset_y = 0;
        const SaveOutcome saved = store_new_user_recipe();
        new_recipe_naming = 0;
        save_as_new = 0;
        if (saved == SaveOutcome::stored) {
            new_recipe_pending = 0;
            show_save_notice(262, 0);
        } else if (saved == SaveOutcome::failed) {
            show_page(PAGE_COOKING, -1, 1);
        }
    }
}

// --- modes
// A change to steam drops what no longer fits of the shown phase's pending
// edits: a set temperature whose range lies above the new one, and humidity.
void drop_edits_steam_cannot_keep()
{
    const int chamber = pending_edit_index(kEditChamber);
    if (chamber >= 0 && pending_edits[static_cast<std::size_t>(chamber)].minimum > shown().SET_CAMERA) {
        remove_pending_edit(static_cast<std::uint8_t>(chamber));
        recipe_changed = 1;
    }
    const int humidity = pending_edit_index(kEditHumidity);
    if (humidity >= 0) {
        remove_pending_edit(static_cast<std::uint8_t>(humidity));
        recipe_changed = 1;
    }
}

void choose_mode(std::uint16_t zone)
{
    // The recipes of the maker and the level programs choose a mode without
    // the blocked-mode note.
    if (!maker_page && !level_page && (zone == 3 || zone == 4) && (maint_requests & MAINT_ANY)) {
        show_mode_blocked_note();
        return;
    }
    PhaseSlot &p = shown();
    const std::uint16_t mode = zone == 2 ? PHASE_CONVECTION : (zone == 3 ? PHASE_STEAM : PHASE_COMBI);
    const std::uint8_t slot = zone == 2 ? 0 : (zone == 3 ? 4 : 2);
    const std::uint16_t mode_before = mode_of(p);
    if (maker_page)
        edit_old_value = static_cast<std::int16_t>(mode_before);
    // 1.
    if (mode == PHASE_CONVECTION)
        spray_burst = 0;
    // 2. The preheat slot of the mode (a maker's recipe keeps its own preheat).
    if (!maker_page && shown_phase == 1 && idle() && !probe_test() && auto_step_index != slot) {
        auto_step_index = slot;
        compute_auto_step_target();
        preheat_hold = 0;
        clear_cycle_flag(CF_AUTO_PROGRAM);
        clear_cycle_flag(CF_PREHEAT_REACHED);
        buzzer_request &= static_cast<std::uint8_t>(~BUZZER_NOTICE);
    }
    // 3.
    if (mode != PHASE_CONVECTION) {
        p.PREAP_SFIATO = 0;
        icon_vent = 0;
    }
    // 4.
    temp_kind_state = (p.MODO_COT & PHASE_DELTA_T) ? 2 : 1;
    set_fan_icons(p.SET_VENTOLE);
    // 5. The phase itself.
    if (operating_mode < 18 && !waiting_mode()) {
        const bool delta_t = (p.MODO_COT & PHASE_DELTA_T) != 0;
        if (p.MODO_COT == 0 && mode_stack_depth < mode_stack.size())
            mode_stack[mode_stack_depth++] = operating_mode;
        if (mode == PHASE_CONVECTION) {
            if (!delta_t && p.SET_CAMERA == param(51))
                p.SET_CAMERA = param(14);
            if (p.SET_UMIDITA != 0) {
                p.SET_UMIDITA = 0;
                icon_humidity = 0;
                icon_humidity_off = 1;
                draw_subpage(119, 490, 250);
                draw_item(97, 642, 321);
            }
        } else if (mode == PHASE_COMBI) {
            if (!delta_t && p.SET_CAMERA == param(51))
                p.SET_CAMERA = param(15);
        } else {
            if (!delta_t) {
                if (p.MODO_COT == 0 || p.SET_CAMERA > param(13))
                    p.SET_CAMERA = param(13);
                if (p.SET_SPILLONE > p.SET_CAMERA - param(145))
                    p.SET_SPILLONE = static_cast<std::int16_t>(p.SET_CAMERA - param(145));
            } else if (p.SET_CAMERA + p.SET_SPILLONE > param(42)) {
                p.SET_CAMERA = static_cast<std::int16_t>(param(13) / 2);
                p.SET_SPILLONE = static_cast<std::int16_t>(param(13) - p.SET_CAMERA);
            }
            p.SET_UMIDITA = 0;
            icon_humidity = 0;
            icon_humidity_off = 1;
            draw_subpage(119, 490, 250);
            draw_item(97, 642, 321);
        }
        if (mode != PHASE_CONVECTION && (p.MODO_COT & PHASE_VENT_OPEN)) {
            p.MODO_COT = static_cast<std::uint16_t>(p.MODO_COT & ~PHASE_VENT_OPEN);
            draw_item(326, 390, 250);
        }
        p.MODO_COT = static_cast<std::uint16_t>((p.MODO_COT & ~PHASE_MODE_MASK) | mode);
        if (mode == PHASE_STEAM && operating_mode == 3) {
            mode_stack_depth = 0;
            operating_mode = 0;
        }
        set_temperature = p.SET_CAMERA;
    }
    if (maker_page) {
        if (mode_of(p) != mode_before)
            recipe_changed = 1;
        if (mode == PHASE_STEAM)
            drop_edits_steam_cannot_keep();
    }
    // 6. The mode tiles.
    const bool conv = mode == PHASE_CONVECTION, steam = mode == PHASE_STEAM, combi = mode == PHASE_COMBI;
    if (icon_convection != (conv ? 1 : 0) || icon_steam != (steam ? 1 : 0) || icon_combi != (combi ? 1 : 0)) {
        icon_convection = conv ? 1 : 0;
        icon_steam = steam ? 1 : 0;
        icon_combi = combi ? 1 : 0;
        draw_subpage(static_cast<std::int16_t>(124 + icon_convection), 10, 110);
        draw_subpage(static_cast<std::int16_t>(343 + icon_steam), 135, 110);
        draw_item(static_cast<std::int16_t>(287 + icon_combi), 260, 110);
    }
    // 7. The set-temperature editor opens in the next pass.
    compute_auto_step_target();
    injected_button = 5;
}

// --- back key
void leave_cooking_page()
{
    save_as_new = 0;
    new_recipe_naming = 0;
    operating_mode = 0;
    cooking_page_reshow = 0;
    switch (cooking_origin_screen) {
    case SCREEN_FAVOURITES:
        show_favourites();
        set_language_text(text_slots[1], 21);
        break;
    case SCREEN_USER_BOOK:
        recipe_list_cursor = 0;
        show_favourite_select();
        if (db_row_count == 0) {
            list_return_screen = SCREEN_MANUAL_COOKING;
            list_return_page = PAGE_COOKING;
            screen_code = SCREEN_NO_RECIPES;
        }
        break;
    case SCREEN_HOME:
        screen_code = SCREEN_HOME;
        show_home_page(HOME_ICON_NONE);
        home_zone = 0;
        break;
    case SCREEN_RECIPE_MENU:
        if (new_recipe_pending != 0 && phase_table[1].MODO_COT != 0) {
            previous_screen = SCREEN_RECIPE_MENU;
            previous_page = PAGE_RECIPE_MENU;
            set_language_text(confirm_lines[0], 325);
            set_language_text(confirm_lines[1], 326);
            set_language_text(confirm_lines[2], 225);
            set_language_text(confirm_lines[3], 226);
            confirm_mode = 0;
            confirm_style = 0;
            screen_code = SCREEN_CONFIRM;
            show_page(PAGE_CONFIRM, 1, 1);
        } else {
            show_recipe_menu();
        }
        break;
    default:
        show_page(cooking_origin_page, -1, 1);
        break;
    }
    consume_touch();
    buzzer_request &= static_cast<std::uint8_t>(~BUZZER_NOTICE);
    clear_cycle_flag(CF_AUTO_PROGRAM);
    clear_cycle_flag(CF_PREHEAT_REACHED);
    preheat_hold = 0;
    new_recipe_naming = 0;
    redraw_request = 1;
    if (new_recipe_pending == 0 || shown().MODO_COT == 0)
        reset_manual_recipe();
}

// The back key of a maker's recipe: its phase list, or home when the recipe
// came from no list (a running cycle keeps its recipe).
void leave_makers_cooking_page()
{
    ui_activity = 1;
    if (recipe_origin_list == 0) {
        screen_code = SCREEN_HOME;
        if (idle())
            reset_manual_recipe();
        home_zone = 0;
        show_home_page(HOME_ICON_NONE);
    } else {
        show_phase_list(0);
    }
    injected_button = BUTTON_NONE;
    last_injected_button = BUTTON_NONE;
    shown_phase = current_phase;
    consume_touch();
    redraw_request = 1;
}

// START with no cycle running on a maker's recipe: the cycle that the
// board-key task starts in this pass runs with the phase list shown.
void start_from_phase_list()
{
    clear_cycle_flag(CF_AUTO_PROGRAM);
    clear_cycle_flag(CF_PREHEAT_REACHED);
    preheat_hold = 0;
    status_badge_flags[BADGE_COOLING] = 0;
    current_phase = 1;
    shown_phase = 1;
    phase_list_state = 4;
    show_phase_list(0);
    consume_touch();
    redraw_request = 1;
    ui_activity = 1;
}

void back_key_action()
{
    if (shown().MODO_COT == 0 && shown_phase > 1) {
        --shown_phase;
        if (shown_phase_count > 1)
            --shown_phase_count;
        bind_phase_to_screen(shown_phase);
        show_page(PAGE_COOKING, -1, 1);
        buzzer_request &= static_cast<std::uint8_t>(~BUZZER_NOTICE);
        redraw_request = 1;
        return;
    }
    if (probe_test()) {
        show_probe_readings();
        return;
    }
    injected_button = BUTTON_NONE;
    last_injected_button = BUTTON_NONE;
    if (recipe_phase_count >= 2)
        show_running_phases(list_half);
    else if (idle())
        leave_cooking_page();
}

void zone_action(std::uint16_t zone)
{
    switch (zone) {
    case 0:
        if (!maker_page)
            open_recent_recipes();
        break;
    case 1:
        open_phase_selector();
        break;
    case 2:
    case 3:
    case 4:
        choose_mode(zone);
        break;
    case 5:
        open_set_temperature_editor();
        break;
    case 6:
        open_time_editor();
        break;
    case 7:
        open_core_editor();
        break;
    case 8:
        toggle_vent();
        break;
    case 9:
        open_humidity_editor();
        break;
    case 10:
        if (fan_toggle_enabled == 0 || param(281) != 0)
            open_fan_editor();
        else
            toggle_fan();
        break;
    case 11:
        return_to_cooking_page();
        previous_page = current_page;
        edit_return_screen = page_screen();
        edit_return_page = current_page;
        show_cooking_options(0);
        consume_touch();
        break;
    case 12:
        open_delayed_start();
        break;
    case 13:
        if (maker_page)
            save_as_user_recipe();
        else
            save_recipe();
        break;
    case 19:
        if (!maker_page)
            show_special_cycle_a();
        break;
    case 20:
        injected_button = BUTTON_NONE;
        last_injected_button = BUTTON_NONE;
        if (maker_page)
            show_phase_list(0);
        else
            show_running_phases(list_half);
        break;
    default:
        break;
    }
    redraw_request = 1;
}

// The long-press action of zone 5 or 6 (held 3 seconds).
void long_press(std::uint16_t zone)
{
    if (zone == 5) {
        if (recipe_has_delta_t != 0 && running())
            open_locked_setpoint_view();
        return;
    }
    const PhaseSlot &running_phase = phase_table[clamp_phase(current_phase)];
    const bool time_left = (running_phase.SET_TIMER > 0 && phase_minutes_left > 1) ||
                           running_phase.SET_TIMER == PHASE_TIME_UNLIMITED;
    if (level_mode == 0 && running() && shown_phase == current_phase && time_left) {
        edit_return_screen = page_screen();
        edit_return_page = PAGE_COOKING;
        show_time_editor();
    }
}

// --- the cooking page of a level program (screen 61) ----------------------------

// Its second zones, and the time and core fields, which lead back to the
// level page (the levels keep the times and the core targets).
std::uint16_t level_zone_of(std::uint16_t zone)
{
    switch (zone) {
    case 14:
        return 1;
    case 15:
        return 5;
    case 17:
        return 9;
    case 18:
        return 10;
    case 16:
    case 7:
        return 6;
    default:
        return zone;
    }
}

bool level_zone_refused(std::uint16_t z)
{
    const PhaseSlot &p = shown();
    // The recently used recipes, the phase selector and the running overview
    // are for recipes of phases: a level program has its one phase.
    if (z == 0 || z == 1 || z == 20)
        return true;
    if (p.MODO_COT == 0 && !((z >= 2 && z <= 4) || z == 6))
        return true;
    if (z == 13 && running())
        return true;
    if (z == 9 && mode_of(p) == PHASE_STEAM)
        return true;
    if (z == 12 && running())
        return true;
    if (z == 19 && (running() || preheat_hold != 0 || ctl_flag(0, CTL0_COOLING)))
        return true;
    return false;
}

void back_to_levels()
{
    injected_button = BUTTON_NONE;
    last_injected_button = BUTTON_NONE;
    operating_mode = 0;
    consume_touch();
    show_levels_half(list_half, level_cursor);
    redraw_request = 1;
}

// Zone 13 of a maker's level program: a copy in the user recipes, then the
// user book on its row.
void copy_maker_program()
{
    consume_touch();
    count_user_recipes();
    if (user_db_full != 0) {
        show_save_notice(415, 416);
        return;
    }
    write_recipe_db(RECIPE_OP_SAVE_AS_NEW);
    if (recipe_db_error == RDB_USER_FULL) {
        recipe_db_error = RDB_OK;
        show_save_notice(415, 416);
        return;
    }
    if (recipe_db_error != RDB_OK)
        return; // the database alarm tells of the failed copy
    read_recipe_db(RECIPE_OP_LIST_USER);
    recipe_list_cursor = 0;
    WideText name{};
    copy_working_name(name);
    for (int i = 0; i < db_row_count && i + 1 < static_cast<int>(list_row_texts.size()); ++i)
        if (wide_compare(list_row_texts[static_cast<std::size_t>(i) + 1].data(), name.data()) == 0)
            recipe_list_cursor = static_cast<std::int16_t>(i);
    show_favourite_select();
    if (screen_code == SCREEN_USER_BOOK && recipe_list_count == 0) {
        list_return_screen = SCREEN_RECIPE_MENU;
        list_return_page = PAGE_RECIPE_MENU;
        screen_code = SCREEN_NO_RECIPES;
    }
    reset_manual_recipe();
}

void level_zone_action(std::uint16_t zone)
{
    switch (zone) {
    case 2:
    case 3:
    case 4:
        choose_mode(zone);
        break;
    case 5:
        open_set_temperature_editor();
        break;
    case 6:
        back_to_levels();
        return;
    case 8:
        toggle_vent();
        break;
    case 9:
        open_humidity_editor();
        break;
    case 10:
        if (fan_toggle_enabled == 0 || param(281) != 0)
            open_fan_editor();
        else
            toggle_fan();
        break;
    case 11:
        return_to_cooking_page();
        previous_page = current_page;
        edit_return_screen = page_screen();
        edit_return_page = current_page;
        show_cooking_options(0);
        consume_touch();
        break;
    case 12:
        open_delayed_start();
        previous_screen = SCREEN_LEVELS;
        previous_page = PAGE_LEVELS;
        break;
    case 13:
        if (recipe_from_builder != 0) {
            copy_maker_program();
        } else {
            copy_working_name(name_before_edit);
            save_recipe();
        }
        break;
    case 19:
        show_special_cycle_a();
        break;
    default:
        break;
    }
    redraw_request = 1;
}

} // namespace

std::uint8_t temperature_unit_mark() { return param(76) == 0 ? 12 : 0; }

std::uint16_t cooking_zone_of(std::uint16_t zone)
{
    const bool multiprobe = (shown().MODO_COT & PHASE_MULTIPROBE) != 0;
    switch (zone) {
    case 14:
        return 1;
    case 15:
        return 5;
    case 17:
        return 9;
    case 18:
        return 10;
    case 16:
        return (multiprobe || time_mode_state == 0) ? 7 : 6;
    case 6:
        return multiprobe ? 7 : 6;
    default:
        return zone;
    }
}

void show_empty_phase_captions()
{
    popup_offset_x = 0;
    popup_offset_y = 0;
    for (std::size_t i = 0; i < mode_captions.size(); ++i)
        set_language_text(mode_captions[i], 197 + static_cast<int>(i));
    cooking_page_variant = 0;
    set_temp_state = 2;
    draw_item(401, 0, 0);
}

namespace {

void set_temperature_editor_limits()
{
    const PhaseSlot &p = shown();
    const std::uint8_t unit = static_cast<std::uint8_t>(param(76) & 0xff);
    // An adjustable set temperature of a maker's recipe has its own range.
    if (const PendingEdit *edit = adjustable(kEditChamber)) {
        edit_min = edit->minimum;
        edit_max = edit->maximum;
    } else {
        switch (mode_of(p)) {
        case 2:
            edit_min = param(80);
            edit_max = param(41);
            break;
        case 1:
            edit_min = param(51);
            edit_max = param(16);
            break;
        case 4:
            edit_min = param(81);
            edit_max = param(42);
            break;
        default:
            edit_min = c_to_display(30, DEC_TEMPERATURE, unit);
            edit_max = c_to_display(300, DEC_TEMPERATURE, unit);
            break;
        }
        if (p.SET_SPILLONE != 0)
            edit_min = static_cast<std::int16_t>(p.SET_SPILLONE + param(145));
    }
    edit_value = p.SET_CAMERA;
    if (recipe_has_delta_t != 0) {
        edit_min = 0;
        edit_max = param(50);
        if (mode_of(p) == PHASE_STEAM)
            edit_max = static_cast<std::int16_t>(param(42) - p.SET_SPILLONE);
        delta_t_edit = 1;
        edit_value = p.SET_CAMERA;
    }
    if (operating_mode == MODE_HOLDING) {
        edit_min = edit_max = edit_value = chamber_setpoint;
    } else if (operating_mode == MODE_FINISHING) {
        edit_min = edit_max = p.SET_CAMERA;
    }
    keep_edit_value_in_limits();
}

void core_editor_limits()
{
    PhaseSlot &p = shown();
    // An adjustable core target of a maker's recipe has its own range.
    if (const PendingEdit *edit = adjustable(kEditCore)) {
        edit_min = edit->minimum;
        edit_max = edit->maximum;
    } else {
        edit_min = param(52) == 0 ? 1 : param(52);
        edit_max = static_cast<std::int16_t>(p.SET_CAMERA - param(145));
    }
    if (edit_max > param(50) || (p.MODO_COT & PHASE_DELTA_T))
        edit_max = param(50);
    if ((p.MODO_COT & PHASE_DELTA_T) && mode_of(p) == PHASE_STEAM)
        edit_max = static_cast<std::int16_t>(param(42) - p.SET_CAMERA);
    if (p.SET_SPILLONE == 0 && p.SET_CAMERA > param(49))
        p.SET_SPILLONE = param(49);
    if (operating_mode == MODE_HOLDING) {
        edit_min = edit_max = core_setpoint_value = holding_core_target;
    } else {
        if (operating_mode == MODE_FINISHING)
            edit_min = edit_max = p.SET_SPILLONE;
        // The phase now ends by the core probe.
        p.SET_TIMER = 0;
        core_setpoint_value = p.SET_SPILLONE;
    }
    edit_value = core_setpoint_value;
    keep_edit_value_in_limits();
}

} // namespace

namespace {

// Steps 3 to 5 of a pass of a cooking page: the clock, the editor mode, then
// the zone that a touch or an injected button takes, mapped by zone_of and
// dropped when refused says so. True when a finger touched.
bool take_cooking_zone(std::uint16_t (*zone_of)(std::uint16_t), bool (*refused)(std::uint16_t))
{
    // 3.
    if (redraw_clock(PAGE_CLOCK_COOKING, CLOCK_COOKING_X, CLOCK_COOKING_Y, current_page))
        redraw_request = 1;
    // 4.
    if (!waiting_mode() && operating_mode != MODE_DELAYED_START)
        operating_mode = MODE_EDITOR_CLOSED;
    if (waiting_mode())
        button_injected = 0;
    // 5. The zone taken.
    const bool real_touch = touch_pressed();
    if (real_touch || button_injected) {
        last_injected_button = button_code;
        const std::uint16_t zone = zone_of(button_code);
        button_code = zone;
        (void)focus_set(zone);
        selected_item = static_cast<std::int16_t>(zone);
        touch_latch = 1;
        if (refused(zone)) {
            touch_latch = 0;
            injected_button = BUTTON_NONE;
        }
        if (zone >= 2 && zone <= 4)
            last_injected_button = BUTTON_NONE;
        if (param(141) != 0 && zone != 19) {
            touch_latch = 2;
            injected_button = BUTTON_NONE;
            last_injected_button = BUTTON_NONE;
        }
        ui_activity = 1;
    }
    clear_consumed();
    return real_touch;
}

// Steps 3 to 8 of a pass, the same on both pages but where maker_page says.
void cooking_page_pass()
{
    const bool real_touch = take_cooking_zone(cooking_zone_of, zone_refused);
    // 6. Zones 5 and 6 wait for their release or for 3 seconds.
    if (touch_latch == 1 && real_touch && (selected_item == 5 || selected_item == 6)) {
        held_button = static_cast<std::uint16_t>(selected_item);
        held_button_pending = 1;
        touch_latch = 0;
        injected_button = BUTTON_NONE;
        last_injected_button = held_button;
    } else if (held_button_pending != 0 && !real_touch) {
        if (touch_zone != TOUCH_NO_FINGER && cooking_zone_of(touch_zone) == held_button) {
            if (touch_repeat_delay == 0) {
                const std::uint16_t zone = held_button;
                held_button = BUTTON_NONE;
                held_button_pending = 0;
                touch_repeat_delay = kTouchHoldTicks;
                long_press(zone);
                redraw_request = 1;
                return;
            }
        } else if (touch_zone == TOUCH_NO_FINGER) {
            selected_item = static_cast<std::int16_t>(held_button);
            touch_latch = 1;
            held_button_pending = 0;
            held_button = BUTTON_NONE;
            touch_repeat_delay = kTouchHoldTicks;
        } else {
            // The finger moved to another zone: the press counts for nothing.
            held_button_pending = 0;
            held_button = BUTTON_NONE;
        }
    }
    // 7. An empty phase of the manual recipe shows the mode captions.
    if (!maker_page && shown().MODO_COT == 0 && cooking_page_variant != 0) {
        show_empty_phase_captions();
        redraw_request = 1;
    }
    // 8.
    if (back_key()) {
        ui_activity = 1;
        if (maker_page)
            leave_makers_cooking_page();
        else
            back_key_action();
        return;
    }
    if (touch_latch == 2) {
        show_password_prompt();
        return;
    }
    if (touch_latch == 1)
        zone_action(static_cast<std::uint16_t>(selected_item));
    if (maker_page && start_key() && idle() && screen_code == SCREEN_RECIPE_COOKING)
        start_from_phase_list();
}

} // namespace

void handle_manual_cooking()
{
    maker_page = false;
    level_page = false;
    // 1. The page holds a manual recipe.
    options_variant = 0;
    editing_pending_value = 0;
    recipe_from_builder = 0;
    machine_state.resume_row.MORVEL = 0;
    cycle_flags[1] &= static_cast<std::uint8_t>(~(kNoticeOpen | CF_TIME_EDIT_ALARM.mask));
    clear_cycle_flag(CF_TIME_EDIT_DIRECT);
    status_bar_kind = kStatusBarCooking;
    // 2.
    if (cooking_page_reshow != 0 && operating_mode != MODE_DELAYED_START) {
        cooking_page_reshow = 0;
        show_page(PAGE_COOKING, -1, 1);
        redraw_request = 1;
    }
    cooking_page_pass();
}

void handle_recipe_cooking()
{
    maker_page = true;
    level_page = false;
    // The page holds a maker's recipe, preheated by its own step.
    status_bar_kind = kStatusBarCooking;
    auto_step_index = kMakersPreheatStep;
    options_variant = 0;
    editing_pending_value = 0;
    recipe_from_builder = 1;
    machine_state.resume_row.MORVEL = 1;
    cooking_page_pass();
}

void handle_level_cooking()
{
    maker_page = false;
    level_page = true;
    // 1. The resume row names the level program (its layout); a maker's
    // program preheats by its own step, as its other pages do.
    if (recipe_from_builder != 0)
        auto_step_index = kMakersPreheatStep;
    options_variant = 0;
    editing_pending_value = 0;
    machine_state.resume_row.MORVEL = static_cast<std::uint16_t>(level_mode + 1);
    cycle_flags[1] &= static_cast<std::uint8_t>(~(kNoticeOpen | CF_TIME_EDIT_ALARM.mask));
    clear_cycle_flag(CF_TIME_EDIT_DIRECT);
    status_bar_kind = kStatusBarCooking;
    // 2, 3, 4.
    if (cooking_page_reshow != 0 && operating_mode != MODE_DELAYED_START) {
        cooking_page_reshow = 0;
        show_page(PAGE_COOKING, -1, 1);
        redraw_request = 1;
    }
    const bool real_touch = take_cooking_zone(level_zone_of, level_zone_refused);
    // 6. The set temperature waits for its release or for 3 seconds.
    if (touch_latch == 1 && real_touch && selected_item == 5) {
        held_button = 5;
        held_button_pending = 1;
        touch_latch = 0;
        injected_button = BUTTON_NONE;
        last_injected_button = held_button;
    } else if (held_button_pending != 0 && !real_touch) {
        if (touch_zone != TOUCH_NO_FINGER && level_zone_of(touch_zone) == held_button) {
            if (touch_repeat_delay == 0) {
                held_button = BUTTON_NONE;
                held_button_pending = 0;
                touch_repeat_delay = kTouchHoldTicks;
                long_press(5);
                redraw_request = 1;
                return;
            }
        } else if (touch_zone == TOUCH_NO_FINGER) {
            selected_item = static_cast<std::int16_t>(held_button);
            touch_latch = 1;
            held_button_pending = 0;
            held_button = BUTTON_NONE;
            touch_repeat_delay = kTouchHoldTicks;
        } else {
            held_button_pending = 0;
            held_button = BUTTON_NONE;
        }
    }
    // 7. An empty phase shows the mode captions.
    if (shown().MODO_COT == 0 && cooking_page_variant != 0) {
        show_empty_phase_captions();
        redraw_request = 1;
    }
    // The door of a running cycle takes the done trays out and loads those due.
    if (running())
        (void)take_level_door_events();
    // 8. The back key and the idle time-out return to the level page.
    if (back_key() || idle_timed_out()) {
        ui_activity = 1;
        back_to_levels();
        return;
    }
    if (touch_latch == 2) {
        show_password_prompt();
        return;
    }
    if (touch_latch == 1)
        level_zone_action(static_cast<std::uint16_t>(selected_item));
}
