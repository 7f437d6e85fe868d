// phase_list_handlers.cpp - screens 118 and 13, the phase lists.
//
// Every editor opened here names its own return screen and the phase it
// edits (shown_phase), whichever column opened it; the yes/no dialog over a
// list returns to that list's own page.
#include "statemachine/phase_list_handlers.h"

#include "control/alarm_detect.h"
#include "control/cycle_operations.h"
#include "control/cycle_pages.h"
#include "control/cycle_state.h"
#include "control/pending_edits.h"
#include "control/setpoints.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/recipe_lists.h"
#include "data/recipe_write.h"
#include "data/working_recipe.h"
#include "frame/wide_text.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screen/screen_kit.h"
#include "screens/clock_fields.h"
#include "screens/cooking_page.h"
#include "screens/home_page.h"
#include "screens/phase_lists.h"
#include "screens/phase_popups.h"
#include "screens/popups.h"
#include "screens/recipe_lists.h"
#include "screens/special_cycles.h"
#include "screens/ui_text.h"
#include "statemachine/adjust_editors.h"
#include "statemachine/common_tail.h"
#include "statemachine/dial_editors.h"
#include "statemachine/handler_inputs.h"
#include "statemachine/recipe_book_handlers.h"
#include "statemachine/recipe_saving.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <algorithm>

namespace {

constexpr std::int16_t kDelayedStartPage = 775;
constexpr std::int16_t kClockPage = 683;
constexpr std::int16_t kAdjustEditorPage = 756;
constexpr std::int16_t kAdjustTimePage = 762;
constexpr std::uint8_t kHomeOnBack = 0x01; // cycle_flags byte 6

bool cooking() { return run_state != RUN_IDLE; }
// Finishing and holding are the two modes the editors must not overwrite; they also lock columns A
// and B in zone_allowed.
bool waiting_mode() { return operating_mode == MODE_FINISHING || operating_mode == MODE_HOLDING; }

void editor_mode(std::uint8_t mode)
{
    if (!waiting_mode())
        operating_mode = mode;
}

// Any screen other than the two lists falls through to the running-phases page, so a further list
// needs its own case here or its editors would return to the overview.
std::int16_t list_page_of(std::uint8_t screen)
{
    return screen == SCREEN_PHASE_LIST_EDITED ? PAGE_PHASE_LIST_EDITED
           : screen == SCREEN_PHASE_LIST      ? PAGE_PHASE_LIST
                                              : PAGE_RUNNING_PHASES;
}

// The edited list has no halves, so n is already the visible row. On the others the rows of the
// first half are taken off: with list_half 1, phase PHASES_PER_HALF + 2 is drawn at row 2.
std::int16_t row_y(int n, std::uint8_t from, int offset)
{
    const int visible = from == SCREEN_PHASE_LIST_EDITED ? n : n - PHASES_PER_HALF * list_half;
    return static_cast<std::int16_t>(visible * PHASE_ROW_HEIGHT + offset);
}

void unit_mark() { msgbox_type = param(76) == 0 ? 12 : 0; }

// Both fields go together: zone_test copies the button into last_injected_button before it judges
// the press, so a refused press would otherwise leave its trace there.
void clear_injected()
{
    injected_button = BUTTON_NONE;
    last_injected_button = BUTTON_NONE;
}

// The column and phase of a zone 3-38: column 0 (A) to 5 (F) and the phase
// (without the page offset); -1 outside the columns.
int zone_column(int zone) { return zone >= 3 && zone <= 38 ? (zone - 3) / 6 : -1; }
// Valid for zones 3-38 alone. Zone 16 gives 13 / 6 = column 2 (C) and 13 % 6 + 1 = phase 2; zone 9
// starts column B at phase 1 again.
int zone_phase(int zone) { return (zone - 3) % 6 + 1; }

// While a running cycle holds, the last phase counts as the running one, so zone_allowed treats
// the phases before it as passed.
int running_phase() { return operating_mode == MODE_HOLDING && cooking() ? recipe_phase_count : current_phase; }

// Puts the recipe back to phase 1 for a start; handle_list draws the list afterwards, so the page
// already shows the new phase_list_state.
void end_editing_start()
{
    preheat_hold = 0;
    cycle_flags[4] &= static_cast<std::uint8_t>(~0x03);
    status_badge_flags[BADGE_COOLING] = 0;
    phase_list_state = 4;
    current_phase = 1;
    shown_phase = 1;
}

// The list's phase of a zone: on 706 the page offset applies (it stays 0 there).
int phase_of_zone(int zone, std::uint8_t screen)
{
    return zone_phase(zone) + (screen == SCREEN_PHASE_LIST ? PHASES_PER_HALF * list_half : 0);
}

// Zone test rules shared by both lists; true when the press is taken.
bool zone_allowed(int zone, std::uint8_t screen)
{
    const int column = zone_column(zone);
    // Zones outside the columns are not judged here; zone_test has its own rules for them.
    if (column < 0)
        return true;
    const int n = phase_of_zone(zone, screen);
    // In a locked recipe a cell opens just where a pending edit exists: kind 0 for column A, kind
    // 1 (time) or 2 (core) for column B. Columns C to F are refused.
    if (phase_edit_unlocked == 0) {
        const bool adjustable = (column == 0 && pending_edit_of(n, 0) >= 0) ||
                                (column == 1 && (pending_edit_of(n, 1) >= 0 || pending_edit_of(n, 2) >= 0));
        if (!adjustable)
            return false;
    }
    // The edited list may show another number of phases than the recipe holds, so both counts
    // bound n.
    const int count = screen == SCREEN_PHASE_LIST_EDITED ? static_cast<int>(shown_phase_count) : recipe_phase_count;
    if (n > count || n > recipe_phase_count)
        return false;
    // Phases already passed are closed; the running phase itself can still be opened.
    if (cooking() && n < running_phase())
        return false;
    if (column <= 1 && waiting_mode())
        return false;
    return true;
}

// The touch of a last row (visible row recipe_phase_count + 1) as zone 55 or 56.
int map_last_row(int zone)
{
    // No mapping once the recipe is unlocked to level 2 or the first half has no free row below
    // the last phase.
    if (phase_edit_unlocked >= 2 || recipe_phase_count >= PHASES_PER_HALF)
        return zone;
    // With 3 phases the free row is row 4: its zones 6, 12, 18, 30 and 36 (columns A, B, C, E, F)
    // become 55 and zone 24 (column D) becomes 56.
    const int c = recipe_phase_count;
    if (zone == c + 3 || zone == c + 9 || zone == c + 15 || zone == c + 27 || zone == c + 33)
        return 55;
    if (zone == c + 21)
        return 56;
    return zone;
}

// Lists the recipes to load in place of the current one. Both database reads report through
// db_row_count, so the category search must be finished before the recipe range is read.
void open_recipe_choice(std::uint8_t screen)
{
    // From the favourites the category is known by name, so its index is found again by comparing
    // that name with each row of the category list.
    if (recipe_origin_list == SCREEN_FAVOURITES) {
        read_recipe_db(category_group == 0 ? RECIPE_OP_LIST_CATEGORIES_LOW : RECIPE_OP_LIST_CATEGORIES_MID);
        const int categories = std::max(db_row_count, 0);
        int i = 0;
        for (; i < categories; ++i) {
            const WideText &name = list_item_text(i);
            bool same = true;
            for (std::size_t k = 0; k < working_recipe.recipe_category_name.size(); ++k) {
                if (name[k] != working_recipe.recipe_category_name[k]) {
                    same = false;
                    break;
                }
                // Equal up to and including the terminating zero is a match; what lies behind it
                // in the buffers is not compared.
                if (name[k] == 0)
                    break;
            }
            if (same)
                break;
        }
        category_index = static_cast<std::uint16_t>(i);
    }
    for (std::size_t k = 0; k < working_recipe.recipe_name.size(); ++k)
        name_before_edit[k] = working_recipe.recipe_name[k];
    read_recipe_db(RECIPE_OP_LIST_BUILDER_RANGE);
    recent_list_height = 280;
    int rows = std::max(db_row_count, 0);
    // An empty result and a failed read both show a single row with a message, 413 for the failure
    // and 117 otherwise. The screen code then differs, so the message row is not handled as a
    // recipe to load.
    if (rows == 0 || recipe_read_failed()) {
        set_language_text(list_row_texts[1], recipe_read_failed() ? 413 : 117);
        rows = 1;
        list_return_screen = screen;
        list_return_page = list_page_of(screen);
        screen_code = SCREEN_NO_RECIPES;
    } else {
        previous_screen = screen;
        previous_page = current_page;
        screen_code = SCREEN_PHASE_LIST_LOAD;
    }
    // The old list state is cleared before the provider is set, as the provider and its row count
    // belong to the new list.
    paged_list_clear();
    list_set_provider(select_recipe_row, static_cast<std::int16_t>(rows), 0);
    show_page(PAGE_RECIPE_CHOICE, -1, 1);
    consume_touch();
    redraw_request = 1;
}

void mark_favourite(std::uint8_t screen)
{
    // name_text is parked in name_before_edit during the write and copied back, so a change made
    // to it by the write does not reach the page.
    wide_copy(name_before_edit, name_text.data());
    write_recipe_db(RECIPE_OP_SET_FAV_BUILDER);
    wide_copy(name_text, name_before_edit.data());
    open_confirm_dialog({229, 230, 0, 430}, 1, 2, screen, list_page_of(screen));
    clear_injected();
}

void open_cooking_page_of(int n)
{
    screen_code = SCREEN_RECIPE_COOKING;
    // shown_phase is set first because the binding and the cooking page work on that phase.
    shown_phase = static_cast<std::uint8_t>(n);
    bind_phase_to_screen(shown_phase);
    status_bar_kind = 2;
    show_page(PAGE_COOKING, -1, 1);
    clear_injected();
    consume_touch();
    redraw_request = 1;
}

void unlock_recipe(std::uint8_t variant)
{
    phase_list_state = 1;
    // Pending edits are dropped when the recipe is still locked, before the list is redrawn, since
    // an unlocked recipe is edited in its cells. A repeated press just sets phase_list_state
    // again.
    if (phase_edit_unlocked == 0) {
        recipe_changed = 1;
        clear_pending_edits();
        show_phase_list(variant);
    }
    clear_injected();
}

// Zones 40-42 of screen 13: the adjustment editor of dial `dial` (0 to 2).
void open_adjustment_editor(int dial)
{
    // zone_test lets zones 40-42 through without looking at the entry count, so a dial without an
    // entry is stopped here.
    if (dial >= pending_edit_count)
        return;
    const PendingEdit &e = pending_edits[static_cast<std::size_t>(dial)];
    PhaseSlot &phase = phase_table[e.phase];
    popup_offset_x = popup_offset_y = 0;
    editor_x = editor_y = 0;
    previous_screen = SCREEN_PHASE_LIST_EDITED;
    previous_page = PAGE_PHASE_LIST_EDITED;
    adjust_dial = static_cast<std::uint8_t>(dial);
    ui_activity = 1;
    // Limits come from the entry; the time case below replaces them, as its dial runs on another
    // scale than the phase timer.
    edit_min = e.minimum;
    edit_max = e.maximum;
    editor_unit_shown = e.kind != 1 ? 1 : 0;
    std::int16_t page = static_cast<std::int16_t>(kAdjustEditorPage + dial);
    switch (e.kind) {
    case 0:
        edit_value = phase.SET_CAMERA;
        set_temperature = phase.SET_CAMERA;
        edit_target = &set_temperature;
        editor_kind = EDITOR_CHAMBER;
        unit_mark();
        temp_kind_state = 1;
        set_temp_state = 0;
        screen_code = SCREEN_ADJUST_EDITOR;
        break;
    case 1: {
        // The dial shows e.current, which can differ from SET_TIMER, so the limits are moved by
        // the same distance. With current 20, timer 30, minimum 25 and maximum 40 the dial runs
        // from 20 - 5 = 15 to 20 + 10 = 30.
        const int t = e.current;
        time_dial_value = static_cast<std::uint16_t>(std::max(t, 0));
        edit_min = static_cast<std::int16_t>(t - (phase.SET_TIMER - e.minimum));
        edit_max = static_cast<std::int16_t>((e.maximum - phase.SET_TIMER) + t);
        edit_value = static_cast<std::int16_t>(t);
        time_before_edit = phase.SET_TIMER;
        // When the running phase has less time left than the minimum, both limits and the value
        // become t, which leaves the dial no range to move in.
        if (cooking() && e.phase == current_phase && phase_minutes_left < e.minimum)
            edit_min = edit_max = edit_value = static_cast<std::int16_t>(t);
        // A value of 95 splits into 1 hour and 35 minutes; a negative one shows 0:00 and is marked
        // by time_format 1.
        time_hours = static_cast<std::uint8_t>(std::max<int>(edit_value, 0) / 60);
        time_minutes = static_cast<std::int16_t>(std::max<int>(edit_value, 0) % 60);
        time_format = edit_value < 0 ? 1 : 0;
        dial_time_phase = static_cast<std::uint8_t>(e.phase);
        // Each dial has its own page, counted from a base per kind: the third dial is 764 for a
        // time and 758 for the other kinds.
        page = static_cast<std::int16_t>(kAdjustTimePage + dial);
        screen_code = SCREEN_ADJUST_TIME_EDITOR;
        break;
    }
    case 2:
        core_setpoint_value = phase.SET_SPILLONE;
        edit_value = phase.SET_SPILLONE;
        edit_target = &core_setpoint_value;
        editor_kind = EDITOR_CORE;
        unit_mark();
        screen_code = SCREEN_ADJUST_EDITOR;
        break;
    default:
        humidity_value = phase.SET_UMIDITA;
        edit_value = phase.SET_UMIDITA;
        edit_target = &humidity_value;
        msgbox_type = 1;
        editor_kind = EDITOR_HUMIDITY;
        screen_code = SCREEN_ADJUST_EDITOR;
        break;
    }
    // The height of a dial depends on how many share the page: two sit at -73 and 55, three at
    // -108, -10 and 89, a single one at 0. The overlay must cover the dial that was touched.
    const int entries = pending_edit_count;
    if (dial == 0)
        popup_offset_y = static_cast<std::int16_t>(entries == 2 ? -73 : entries == 3 ? -108 : 0);
    else if (dial == 1)
        popup_offset_y = static_cast<std::int16_t>(entries == 2 ? 55 : -10);
    else
        popup_offset_y = 89;
    draw_over_page(page);
    current_page = page;
    consume_touch();
    redraw_request = 1;
}

// Makes the adjusted values the new references. It does nothing without a change, without entries
// or while storing is locked.
void store_adjustments()
{
    if (pending_change_bits == 0 || pending_edit_count == 0 || edits_store_locked != 0)
        return;
    for (std::size_t i = 0; i < pending_edit_count && i < pending_edits.size(); ++i) {
        PendingEdit &e = pending_edits[i];
        // For a time the reference is the phase's whole timer, since e.current is the dial's value
        // and may be on another scale. The references are set before the write so that it finds
        // the new ones.
        e.reference = e.kind == 1 ? phase_table[e.phase].SET_TIMER : e.current;
    }
    write_recipe_db(RECIPE_OP_SET_EDITS);
    show_phase_list(0);
}

void reset_adjustments()
{
    // Unlike storing, a reset does not ask for a pending change; zone_test has already refused it
    // when there are no entries.
    if (edits_reset_locked != 0)
        return;
    write_recipe_db(RECIPE_OP_RESET_EDITS);
    show_phase_list(0);
}

// The home flag wins over the origin of the recipe. An origin that is neither the recipe pages nor
// the favourites leaves the list up and just takes the press.
void leave_list_by_back()
{
    if (cycle_flags[6] & kHomeOnBack) {
        show_home_page(HOME_ICON_NONE);
    } else if (recipe_origin_list == SCREEN_RECIPE_PAGES || recipe_origin_list == SCREEN_FAVOURITES) {
        // The recipe is given up: heating holds, run state and unsaved changes are cleared before
        // another page can be opened.
        buzzer_request &= static_cast<std::uint8_t>(~0x10);
        cycle_flags[4] &= static_cast<std::uint8_t>(~0x03);
        preheat_hold = 0;
        run_state = RUN_IDLE;
        pending_change_bits = 0;
        if (recipe_origin_list == SCREEN_RECIPE_PAGES) {
            // The category name is copied while working_recipe still holds the recipe, because the
            // reset after it starts a manual one.
            for (std::size_t i = 0; i < shown_category_name.size() && i < working_recipe.recipe_category_name.size(); ++i)
                shown_category_name[i] = working_recipe.recipe_category_name[i];
            recipe_list_cursor = 0;
            list_half = 0;
            show_recipe_pages();
            reset_manual_recipe();
        } else {
            reset_manual_recipe();
            show_favourites();
        }
    }
    consume_touch();
    redraw_request = 34;
}

void clock_redraw()
{
    if (clock_changed == 0)
        return;
    // The offsets are shared by all overlays, so they are borrowed for the clock and zeroed at
    // once; otherwise the next overlay could be displaced.
    popup_offset_x = 713;
    popup_offset_y = 130;
    draw_over_page(kClockPage);
    popup_offset_x = popup_offset_y = 0;
    redraw_request = 100;
    clock_changed = 0;
}

// The zone test of both lists: the latch and selected_item of the pass.
void zone_test(std::uint8_t screen)
{
    // Turns a press into a verdict in touch_latch: 1 runs zone_action, 2 asks for the password, 0
    // drops the press. Later rules can withdraw an earlier 1, so their order matters.
    const bool edited = screen == SCREEN_PHASE_LIST_EDITED;
    if (!touch_pressed() && button_injected == 0)
        return;
    last_injected_button = button_code;
    touch_latch = 1;
    int zone = button_code;
    // With param(141) set, each zone but the one for the special cycle needs the password; that
    // zone is 2 on the edited list and 1 on the other.
    if (param(141) != 0 && zone != (edited ? 2 : 1)) {
        touch_latch = 2;
        injected_button = BUTTON_NONE;
    }
    // Tested on the raw zone and after the password rule, so during a cycle these zones are
    // refused outright and no password is asked.
    if (cooking() && !edited && (zone == 0 || zone == 1 || zone == 41 || zone == 43))
        touch_latch = 0;
    // The mapping must precede the column rules: the free row lies beyond recipe_phase_count, and
    // zone_allowed would refuse it.
    zone = map_last_row(zone);
    if (touch_latch == 1 && zone >= 3 && zone <= 38) {
        // The edited list has four columns: zone 26 is the last of column D, (26 - 3) / 6 = 3.
        // What is left above it after the mapping is refused.
        if (edited && zone > 26)
            touch_latch = 0;
        else if (!zone_allowed(zone, screen))
            touch_latch = 0;
    }
    if (edited && touch_latch == 1) {
        const bool waiting = waiting_mode();
        // A recipe with unsaved adjustments cannot be marked as a favourite; storing or resetting
        // needs at least one entry.
        if (zone == 51 && pending_change_bits != 0)
            touch_latch = 0;
        if ((zone == 52 || zone == 53) && pending_edit_count == 0)
            touch_latch = 0;
        // A dial is closed once its phase has passed. Unused entries carry PENDING_EMPTY_PHASE and
        // are left for open_adjustment_editor to stop.
        if (zone >= 40 && zone <= 42 && cooking()) {
            const PendingEdit &e = pending_edits[static_cast<std::size_t>(zone - 40)];
            if (e.phase != PENDING_EMPTY_PHASE && e.phase < running_phase())
                touch_latch = 0;
        }
        if (cooking() && (zone <= 2 || (zone >= 50 && zone <= 53)))
            touch_latch = 0;
        if (waiting && zone > 39 && zone < 55)
            touch_latch = 0;
    }
    // The mapped zone is kept, not button_code, because zone_action switches on 55 and 56.
    selected_item = static_cast<std::int16_t>(zone);
    if (touch_latch == 0)
        clear_injected();
    ui_activity = 1;
}

// Runs the accepted zone. Zones outside 3-38 give column -1, so the column tests cannot catch the
// buttons, and zones 1 and 2 have swapped roles on the two lists.
void zone_action(std::uint8_t screen)
{
    const bool edited = screen == SCREEN_PHASE_LIST_EDITED;
    const int zone = selected_item;
    const int column = zone_column(zone);
    if (zone == (edited ? 2 : 1)) {
        show_phase_list(0);
        show_special_cycle_b();
    } else if (zone == (edited ? 1 : 2)) {
        open_recipe_choice(screen);
    } else if (column == 0) {
        open_chamber_editor(phase_of_zone(zone, screen), screen);
    } else if (column == 1) {
        open_column_b_editor(phase_of_zone(zone, screen), screen);
    } else if (column >= 2) {
        open_cooking_page_of(phase_of_zone(zone, screen));
    } else if (zone == 55) {
        unlock_recipe(edited ? 0 : 1);
    } else if (zone == 56 || (!edited && zone == 41)) {
        // The same popup opens from two places and is moved to suit: zone 56 is the free row of a
        // list, zone 41 a button of the unedited one.
        if (zone == 56)
            open_delayed_start(screen, 100, 0);
        else
            open_delayed_start(screen, 300, -60);
    } else if (!edited) {
        // Zone 40 here and zone 54 on the other list are counterparts: variant 0 shows the edited
        // list, variant 1 this one.
        if (zone == 40)
            show_phase_list(0);
        else if (zone == 42)
            mark_favourite(screen);
        else if (zone == 43)
            save_as_user_recipe();
    } else {
        if (zone >= 40 && zone <= 42)
            open_adjustment_editor(zone - 40);
        else if (zone == 50)
            save_as_user_recipe();
        else if (zone == 51)
            mark_favourite(screen);
        else if (zone == 52)
            store_adjustments();
        else if (zone == 53)
            reset_adjustments();
        else if (zone == 54)
            show_phase_list(1);
    }
}

// One pass for either list: leftovers of a closed editor are reset, the press is judged, then
// back, password, zone and start are tried in that order. The first three end the pass, so at most
// one of them acts.
void handle_list(std::uint8_t screen)
{
    const bool edited = screen == SCREEN_PHASE_LIST_EDITED;
    time_edit_limited = 0;
    editing_pending_value = 0;
    recipe_from_builder = 1;
    status_bar_kind = edited ? 6 : 4;
    // Closing an editor leaves its mode behind; it is reset here, but finishing, holding and a
    // programmed delayed start must survive the visit to the list.
    if (operating_mode != MODE_FINISHING && operating_mode != MODE_HOLDING && operating_mode != MODE_DELAYED_START)
        operating_mode = MODE_EDITOR_CLOSED;
    if (!edited) {
        if (cooking_page_reshow != 0 && operating_mode != MODE_DELAYED_START) {
            cooking_page_reshow = 0;
            show_phase_list(1);
            redraw_request = 101;
        }
        clock_redraw();
        // While finishing or holding, an injected press is dropped before zone_test can take it.
        if (waiting_mode())
            button_injected = 0;
    }
    zone_test(screen);
    clear_consumed();

    // Back and start work outside a cycle; during one the list stays up.
    if (back_key() && !cooking()) {
        ui_activity = 1;
        leave_list_by_back();
        return;
    }
    if (touch_latch == 2) {
        show_password_prompt();
        return;
    }
    if (touch_latch == 1) {
        // The offset is a default that popups with a place of their own overwrite, so it has to be
        // set before the action. The total is noted here too, while it still has its value from
        // before the edit.
        popup_offset_x = -5;
        remaining_total_before_edit = total_minutes_left;
        zone_action(screen);
        redraw_request = 35;
        return;
    }
    if (start_key() && !cooking() && preheat_indicator == 0) {
        end_editing_start();
        show_phase_list(edited ? 0 : 1);
        consume_touch();
        redraw_request = 36;
        ui_activity = 1;
    }
}

} // namespace

// Gives the index of the entry for phase n and kind, or -1. The search ends at the first empty
// entry, so the table must stay packed: an entry behind a gap would not be found.
int pending_edit_of(int n, std::uint8_t kind)
{
    for (std::size_t i = 0; i < pending_edits.size(); ++i) {
        const PendingEdit &e = pending_edits[i];
        if (e.phase == PENDING_EMPTY_PHASE)
            break;
        if (e.phase == n && e.kind == kind)
            return static_cast<int>(i);
    }
    return -1;
}

// Limits are settled in layers and the last one wins: pending entry or mode limits, then delta-T,
// then finishing or holding. n must be a valid index of phase_table; the callers check it.
void open_chamber_editor(int n, std::uint8_t from)
{
    const bool edited = from == SCREEN_PHASE_LIST_EDITED;
    PhaseSlot &phase = phase_table[static_cast<std::size_t>(n)];
    shown_phase = static_cast<std::uint8_t>(n);
    editor_x = edited ? 160 : 240;
    editor_y = edited ? row_y(n, from, 112) : row_y(n, from, 114);
    previous_screen = from;
    previous_page = list_page_of(from);
    unit_mark();
    editor_unit_shown = 1;
    editing_pending_value = 0;
    // The overview of running phases ignores pending edits and uses the limits of the cooking
    // mode.
    const int entry = from == SCREEN_RUNNING_PHASES ? -1 : pending_edit_of(n, 0);
    if (entry >= 0) {
        edit_min = pending_edits[static_cast<std::size_t>(entry)].minimum;
        edit_max = pending_edits[static_cast<std::size_t>(entry)].maximum;
        editing_pending_value = 1;
    } else {
        switch (phase.MODO_COT & PHASE_MODE_MASK) {
        case PHASE_CONVECTION:
            edit_min = param(51);
            edit_max = param(16);
            break;
        case PHASE_COMBI:
            edit_min = param(80);
            edit_max = param(41);
            break;
        case PHASE_STEAM:
            edit_min = param(81);
            edit_max = param(42);
            break;
        default:
            edit_min = celsius_to_display(30, false);
            edit_max = celsius_to_display(300, false);
            break;
        }
        // The chamber must stay above the core target by param(145): with a core target of 65 and
        // a distance of 10 the dial starts at 75.
        if (phase.SET_SPILLONE != 0)
            edit_min = static_cast<std::int16_t>(phase.SET_SPILLONE + param(145));
    }
    edit_old_value = edit_value = phase.SET_CAMERA;
    delta_t_edit = 0;
    // With delta-T the dial sets a difference, so the limits found so far do not apply. In steam,
    // core target plus difference may not pass param(42): with 130 and a core of 70 the maximum is
    // 60.
    if (recipe_has_delta_t != 0) {
        edit_min = 0;
        edit_max = (phase.MODO_COT & PHASE_MODE_MASK) == PHASE_STEAM
                       ? static_cast<std::int16_t>(param(42) - phase.SET_SPILLONE)
                       : param(50);
        delta_t_edit = 1;
    }
    // Equal limits fix the dial: in these two modes the temperature can be looked at but not
    // changed.
    if (operating_mode == MODE_HOLDING)
        edit_min = edit_max = edit_value = chamber_setpoint;
    else if (operating_mode == MODE_FINISHING)
        edit_min = edit_max = phase.SET_CAMERA;
    edit_target = &set_temperature;
    editor_kind = EDITOR_CHAMBER;
    screen_code = SCREEN_DIAL_EDITOR;
    draw_over_page(PAGE_DIAL_EDITOR);
    consume_touch();
    editor_mode(MODE_TEMPERATURE_EDITOR);
}

// Column B holds whatever ends the phase: the probe choice for multi-probe, the core target when
// SET_SPILLONE is set, otherwise the time. The last two exclude each other, so opening one clears
// the other's field in the phase.
void open_column_b_editor(int n, std::uint8_t from)
{
    const bool edited = from == SCREEN_PHASE_LIST_EDITED;
    const bool overview = from == SCREEN_RUNNING_PHASES;
    PhaseSlot &phase = phase_table[static_cast<std::size_t>(n)];
    const bool running = cooking() && n == current_phase;
    shown_phase = static_cast<std::uint8_t>(n);
    editor_y = edited ? row_y(n, from, 112) : row_y(n, from, 114);
    previous_screen = from;
    previous_page = list_page_of(from);
    editing_pending_value = 0;
    if (phase.SET_SPILLONE != 0 && (phase.MODO_COT & PHASE_MULTIPROBE)) {
        // The probe choice edits the phase touched and returns to this list.
        editor_x = edited ? 234 : 240;
        show_probe_choice(0);
        if (overview)
            draw_status_bar();
        return;
    }
    if (phase.SET_SPILLONE != 0) {
        editor_x = edited ? 234 : 240;
        const int entry = overview ? -1 : pending_edit_of(n, 2);
        if (entry >= 0) {
            edit_min = pending_edits[static_cast<std::size_t>(entry)].minimum;
            edit_max = pending_edits[static_cast<std::size_t>(entry)].maximum;
            editing_pending_value = 1;
        } else {
            // The minimum is at least 1, because a SET_SPILLONE of 0 means that the phase has no
            // core target and would turn it into a timed one.
            edit_min = param(52) == 0 ? 1 : param(52);
            // Mirror of the chamber rule: with a chamber of 80 and a distance of 5 the core may
            // reach 75, and param(50) caps it for a hot chamber. With delta-T SET_CAMERA is a
            // difference, so the subtraction is replaced, in steam by what is left up to
            // param(42).
            edit_max = static_cast<std::int16_t>(phase.SET_CAMERA - param(145));
            if (edit_max > param(50) || (phase.MODO_COT & PHASE_DELTA_T))
                edit_max = param(50);
            if ((phase.MODO_COT & PHASE_DELTA_T) && (phase.MODO_COT & PHASE_MODE_MASK) == PHASE_STEAM)
                edit_max = static_cast<std::int16_t>(param(42) - phase.SET_CAMERA);
        }
        core_setpoint_value = phase.SET_SPILLONE;
        phase.SET_TIMER = 0;
        edit_value = edit_old_value = phase.SET_SPILLONE;
        edit_target = &core_setpoint_value;
        unit_mark();
        editor_unit_shown = 1;
        editor_kind = EDITOR_CORE;
        screen_code = SCREEN_DIAL_EDITOR;
        draw_over_page(PAGE_DIAL_EDITOR);
        consume_touch();
        return;
    }
    // The time editor.
    editor_x = edited ? 235 : 360;
    recipe_has_delta_t = 0;
    // The running phase is edited by the minutes left, the others by their whole timer.
    edit_value = running ? phase_minutes_left : phase.SET_TIMER;
    // 599 is 9 hours 59 minutes; -1, one step below zero, stands for no time limit.
    edit_min = -1;
    edit_max = 599;
    time_edit_limited = 0;
    const int entry = overview ? -1 : pending_edit_of(n, 1);
    if (entry >= 0) {
        const PendingEdit &e = pending_edits[static_cast<std::size_t>(entry)];
        time_edit_limited = 1;
        edit_max = e.maximum;
        edit_min = e.minimum;
        editing_pending_value = 1;
        // With less time left than the minimum, value and maximum both go to the minimum, so the
        // dial stands still there.
        if (running && phase_minutes_left < e.minimum)
            edit_max = edit_value = e.minimum;
    }
    time_before_edit = edit_value;
    time_minutes = static_cast<std::int16_t>(edit_value < 0 ? 0 : edit_value % 60);
    time_hours = static_cast<std::uint8_t>(edit_value < 0 ? 0 : edit_value / 60);
    edit_old_value = edit_value;
    phase.SET_SPILLONE = 0;
    // A difference to the core makes no sense in a timed phase, so the flag goes and SET_CAMERA,
    // which held the difference, gets an absolute temperature again.
    if (phase.MODO_COT & PHASE_DELTA_T) {
        phase.MODO_COT = static_cast<std::uint16_t>(phase.MODO_COT & ~PHASE_DELTA_T);
        const bool hot_steam = (phase.MODO_COT & PHASE_MODE_MASK) == PHASE_STEAM && phase.SET_CAMERA >= param(42);
        phase.SET_CAMERA = hot_steam ? param(13) : chamber_setpoint_memory;
        temp_kind_state = 1;
    }
    recipe_has_delta_t = 0;
    // An unlimited timer of a phase in a running cycle counts as well as the value -1; either one
    // selects the page without a limit and marks the minutes with 0xFFFF.
    const bool no_limit = (cooking() && phase.SET_TIMER == PHASE_NO_TIME_LIMIT) || edit_value == -1;
    if (no_limit)
        time_minutes = static_cast<std::int16_t>(0xFFFF);
    screen_code = SCREEN_DIAL_EDITOR_RUNNING;
    draw_over_page(no_limit ? PAGE_TIME_EDITOR_NO_LIMIT : PAGE_TIME_EDITOR);
    consume_touch();
    // Timer and minutes left are noted together, so that the edit of a running phase can be
    // related to the state it started from.
    if (running) {
        edit_phase_timer = phase.SET_TIMER;
        edit_minutes_left = phase_minutes_left;
    }
    editor_mode(MODE_TIME_EDITOR);
}

void open_delayed_start(std::uint8_t from, std::int16_t x, std::int16_t y)
{
    previous_screen = from;
    previous_page = list_page_of(from);
    popup_offset_x = x;
    popup_offset_y = y;
    set_language_text(text_slots[7], 261);
    // handle_list leaves MODE_DELAYED_START in place, so the mode still tells here whether a start
    // is already programmed; text and page argument follow it.
    const bool programmed = operating_mode == MODE_DELAYED_START;
    set_language_text(text_slots[10], programmed ? 432 : 433);
    screen_code = SCREEN_DELAYED_START;
    show_page(kDelayedStartPage, programmed ? 5 : 3, 1);
    consume_touch();
    redraw_request = 1;
}

void save_as_user_recipe()
{
    clear_injected();
    // The count comes before the test of user_db_full, so a full book is noticed before anything
    // is written.
    count_user_recipes();
    if (user_db_full != 0) {
        // A full book is no database fault: the cook reads why nothing was
        // saved, over the page the save was made from.
        show_save_notice(415, 416);
        consume_touch();
        return;
    }
    write_recipe_db(RECIPE_OP_SAVE_AS_NEW);
    // After a failed write the function stops before the reset below, so the working recipe is
    // still there.
    if (recipe_read_failed())
        return;
    recipe_list_cursor = 0;
    save_as_new = 0;
    recipe_list_count = 0;
    show_favourite_select();
    // The search applies when the selection led to the user book. Its rows are compared by name
    // with the working recipe; without a match the first row is selected.
    if (screen_code == SCREEN_USER_BOOK) {
        // The recipe just stored is the selected row.
        int row = 0;
        for (int i = 0; i < static_cast<int>(recipe_list_count); ++i) {
            const WideText &name = list_item_text(i);
            bool same = true;
            for (std::size_t k = 0; k < working_recipe.recipe_name.size(); ++k) {
                if (name[k] != working_recipe.recipe_name[k]) {
                    same = false;
                    break;
                }
                if (name[k] == 0)
                    break;
            }
            if (same) {
                row = i;
                break;
            }
        }
        recipe_list_cursor = static_cast<std::int16_t>(row);
        // The list gets at least one row, so that the message for an empty book has a place to
        // stand.
        list_set_provider(select_recipe_row, static_cast<std::int16_t>(std::max<int>(recipe_list_count, 1)),
                          recipe_list_cursor);
        show_page(PAGE_RECIPE_MULTISELECT, -1, 1);
        if (recipe_list_count == 0)
            show_no_recipes_row(236, SCREEN_RECIPE_MENU, PAGE_RECIPE_MENU);
    }
    // The reset waits until here because the search above still needs the recipe's name.
    reset_manual_recipe();
    consume_touch();
}

void handle_phase_list() { handle_list(SCREEN_PHASE_LIST); }

void handle_phase_list_edited() { handle_list(SCREEN_PHASE_LIST_EDITED); }
