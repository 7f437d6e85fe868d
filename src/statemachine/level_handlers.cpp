// level_handlers.cpp - the level page, the level editor, the preset list and
// the answers of the placement question and note.
//
// A level index from a touch, the cursor or a countdown event is bounded by
// the levels of the layout before it addresses a record. The editor's limits
// always keep the minimum at most the maximum (a staggered time entered while
// cooking is bounded by the longest time left, never by a negative one).
#include "statemachine/level_handlers.h"

#include "control/alarm_detect.h"
#include "control/board_status.h"
#include "control/cycle_operations.h"
#include "control/cycle_pages.h"
#include "control/cycle_state.h"
#include "control/tick_service.h"
#include "control/tray_timers.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/recipe_lists.h"
#include "data/working_recipe.h"
#include "frame/input_devices.h"
#include "frame/program_frame.h"
#include "frame/wide_text.h"
#include "screen/keyboard.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screen/screen_kit.h"
#include "screens/cooking_page.h"
#include "screens/home_page.h"
#include "screens/level_pages.h"
#include "screens/popups.h"
#include "screens/recipe_lists.h"
#include "screens/ui_text.h"
#include "statemachine/adjust_editors.h"
#include "statemachine/handler_inputs.h"
#include "statemachine/password_entry.h"
#include "statemachine/recipe_book_handlers.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"
#include "statemachine/value_editors.h"

#include <algorithm>
#include <cstring>

// Turns touches, encoder steps, keys and cooking events into changes of the level records and
// moves between the level screens. The level page first settles door events or counts the levels
// down, then acts on input. Taking a row sets level_selected and either changes that level, places
// the chosen preset or opens the editor. The editor works on the level at level_selected: it picks
// a kind, opens a value between edit_min and edit_max, and stores it when the value is closed. The
// preset list and the placement answers share level_preset_choice and come back to the level page.
std::uint8_t level_staggered_choice = 0;

namespace {

constexpr std::uint8_t kNoticeOpen = 0x10;    // cycle_flags byte 1
constexpr std::uint8_t kAutoProgramBits = 0x03; // cycle_flags byte 4
constexpr std::uint8_t kLevelNotice = BUZZER_NOTICE;
constexpr std::uint8_t kEndSignalNow = 0x02;  // tick_flags byte 1
constexpr int kMaxLevelMinutes = 599;
constexpr int kZoneRowFirst = 3;
constexpr int kZoneRowsSmall = 6;              // rows of a column of the small ovens' pages
constexpr int kZoneRowsLarge = 5;              // rows of a column of the other pages
constexpr int kLevelNameText = 311;
constexpr int kStaggeredDone = 327;
constexpr int kOk = 430;
constexpr int kPresetsTitle = 273;
constexpr int kPlacingFirst = 636;
constexpr int kPlacingSecond = 637;
constexpr int kEmptyPhaseFirst = 334;
constexpr int kEmptyPhaseSecond = 335;
constexpr std::int16_t kHelpPage = 725;
constexpr std::int16_t kPresetRows = 10; // rows the preset list shows at once
constexpr std::int32_t kOtherLevelCategory = 11; // kept by the way back, with 20 and 21

bool running() { return run_state != RUN_IDLE; }
bool multiprobe() { return (phase_table[1].MODO_COT & PHASE_MULTIPROBE) != 0; }
bool staggered_set() { return cycle_flag(CF_LEVEL_TIMERS); }
bool maker_program() { return recipe_from_builder != 0; }

// The index is cut to the last record, so a level_selected beyond the table still gives a valid
// reference; callers need no check of their own.
LevelRecord &selected_level() { return level_records[std::min<std::size_t>(level_selected, LEVEL_RECORDS - 1)]; }

// The readings are compared as raw bytes, so a change in one of them makes the result differ from
// level_probe_snapshot. The static_assert stops the build if multiprobe_temps no longer fills
// exactly eight bytes, which the memcpy relies on.
std::array<std::uint8_t, 8> probe_readings()
{
    std::array<std::uint8_t, 8> bytes{};
    static_assert(sizeof(multiprobe_temps) == bytes.size());
    std::memcpy(bytes.data(), multiprobe_temps.data(), bytes.size());
    return bytes;
}

// Only the two low bits of cycle_flags[4] go: 0x07 becomes 0x04, and the other bits keep their
// meaning for the rest of the program.
void drop_armed_cycle()
{
    preheat_hold = 0;
    cycle_flags[4] &= static_cast<std::uint8_t>(~kAutoProgramBits);
}

// Draws from list_half and level_cursor as they are now, so a caller that moves to another half or
// row has to set both before calling.
void redraw_levels() { show_levels_half(list_half, level_cursor); }

// Copying ends at the first zero, at the end of the source or at WIDE_TEXT_UNITS, whichever comes
// first. The rest of dest is zeroed so that a short name leaves no tail of a longer one behind it.
void copy_recipe_name_into(WideText &dest, const RecipeText &source)
{
    std::size_t i = 0;
    for (; i < source.size() && i < WIDE_TEXT_UNITS && source[i] != 0; ++i)
        dest[i] = source[i];
    for (; i < dest.size(); ++i)
        dest[i] = 0;
}

// --- screen 59 -----------------------------------------------------------------

// Step 6.1: the door was opened and closed: done levels were taken out,
// levels due for loading were loaded.
bool door_changed_levels()
{
    bool changed = false;
    const int n = std::min(level_count(), LEVEL_RECORDS);
    for (int i = 0; i < n; ++i) {
        LevelRecord &level = level_records[static_cast<std::size_t>(i)];
        // A done level is handled once: without a builder recipe LEVEL_DONE is exchanged for
        // LEVEL_STOPPED, so a second call with the door flag still set finds nothing to change.
        if ((level.flags & LEVEL_DONE) && !(level.flags & LEVEL_STOPPED)) {
            changed = true;
            if (maker_program()) {
                // level_mode 1 or 2 gives 0 or 1 here. The test against zero keeps level_mode 0
                // from wrapping to 255 in the cast.
                renumber_level(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(level_mode > 0 ? level_mode - 1 : 0));
            } else {
                level.flags = static_cast<std::uint16_t>((level.flags & ~LEVEL_DONE) | LEVEL_STOPPED);
            }
        } else if ((level.flags & LEVEL_STAGGERED) && (level.flags & LEVEL_LOAD_NOW)) {
            // A level due for loading counts as loaded once the door has been used, and its
            // countdown restarts from the full target. Both flags are changed in one step so the
            // level is never due and loaded at once.
            changed = true;
            level.flags = static_cast<std::uint16_t>((level.flags & ~LEVEL_LOAD_NOW) | LEVEL_LOADED);
            level.remaining = level.target;
        }
    }
    // The notice and the pending event end with the door, even when no level was changed.
    buzzer_request = static_cast<std::uint8_t>(buzzer_request & ~kLevelNotice);
    level_event = 0;
    return changed;
}

// The end of a staggered set: its last level is done.
void end_staggered_set()
{
    touch_latch = 0;
    stop_cooking();
    // When a two-line message box is already up, the return screen stored earlier is kept.
    // Overwriting it would make the way back lead to the message itself.
    if (current_page != MSGBOX_PAGE_TWO_LINES) {
        previous_screen = screen_code;
        previous_page = current_page;
    }
    set_language_text(text_slots[1], kStaggeredDone);
    clear_text(text_slots[2]);
    set_language_text(text_slots[3], kOk);
    screen_code = SCREEN_COOKING_END;
    show_message_box(MSGBOX_PAGE_TWO_LINES, 0, 1, 0);
    buzzer_request = BUZZER_END;
    end_repeat_countdown = 30;
    tick_flags[1] |= kEndSignalNow;
    redraw_request = 1;
}

// Step 6.2: one countdown per cooking minute or on new probe readings.
void count_levels()
{
    // Either cause is enough for a countdown. Probe readings are left out in a staggered set and
    // when scan_levels gives 0, so such cycles count on the minute alone.
    const bool new_minute = cycle_elapsed_minutes != level_tick_minute;
    const bool new_readings = !staggered_set() && scan_levels() != 0 && probe_readings() != level_probe_snapshot;
    if (!new_minute && !new_readings)
        return;
    level_event = level_timers_tick();
    const bool event = (level_event & LEVEL_EVENT_FIRST) != 0;
    // The low six bits carry the level index and LEVEL_EVENT_FIRST says whether an event came at
    // all; without that bit the index must not be used.
    const int index = level_event & 0x3f;
    // The half shown follows an event; without one it stays the cook's (the
    // page is not drawn again, so a half changed here would no longer be the
    // half the touches reach).
    if (event)
        list_half = levels_in_halves() && index >= 10 ? 1 : 0;
    if (event && operating_mode != MODE_DELAYED_START) {
        // The cursor is relative to the half shown. In halves, index 13 selects half 1 and gives
        // cursor 13 - 10 = 3; without halves list_half is 0 and the cursor stays 13, within the
        // record limit.
        level_cursor = static_cast<std::uint8_t>(std::min(index - 10 * list_half, LEVEL_RECORDS - 1));
        redraw_levels();
    }
    // An event in a staggered set pauses the cycle, except under delayed start, where neither the
    // pause nor the redraw takes place.
    if (staggered_set() && event && operating_mode != MODE_DELAYED_START)
        run_state = RUN_PAUSED;
    // The longest time goes down on a new minute only and stops at 0. The editor uses it as the
    // upper limit for levels added while cooking.
    if (staggered_set() && new_minute && level_longest_time > 0)
        --level_longest_time;
    if (level_finished != 0 && staggered_set())
        end_staggered_set();
    // Minute and readings are remembered last, after the tick has used the old ones. Until one of
    // them changes, the following passes return at the top.
    level_tick_minute = cycle_elapsed_minutes;
    level_probe_snapshot = probe_readings();
}

void open_presets_or_help()
{
    level_placing = 0;
    db_row_count = 0;
    if (maker_program())
        read_recipe_db(RECIPE_OP_LIST_DISH_LEVELS);
    // A failed database read gives 0 rows and so opens the help page, just as a recipe that is not
    // from the builder does. The clamp keeps the count within the DISH_ROWS presets.
    const int rows = maker_program() && recipe_db_error == 0 ? std::clamp<int>(db_row_count, 0, DISH_ROWS) : 0;
    previous_screen = SCREEN_LEVELS;
    previous_page = PAGE_LEVELS;
    if (rows == 0) {
        constexpr int lines[] = {515, 512, 513, 514};
        for (std::size_t i = 0; i < std::size(lines); ++i)
            set_language_text(help_lines[i], lines[i]);
        list_set_provider([](std::int16_t row) { help_line_row(row); }, static_cast<std::int16_t>(std::size(lines)), -1);
        recent_list_height = static_cast<std::int16_t>(std::size(lines) * 30 - 30);
        // The offsets apply to this one popup: they are set before show_page and zeroed straight
        // after, so that later popups are not shifted.
        popup_offset_x = 20;
        popup_offset_y = -100;
        screen_code = SCREEN_HELP;
        show_page(kHelpPage, -1, 1);
        popup_offset_x = 0;
        popup_offset_y = 0;
    } else {
        set_language_text(text_slots[7], kPresetsTitle);
        list_set_provider(level_preset_row, static_cast<std::int16_t>(rows), 0);
        // The height spans the gaps between visible rows, 30 each: 4 rows give 90, and 12 rows are
        // cut to 10 and give 270.
        recent_list_height = static_cast<std::int16_t>(std::min<int>(rows, kPresetRows) * 30 - 30);
        level_preset_choice = 0;
        level_preset_count = static_cast<std::uint8_t>(rows);
        screen_code = SCREEN_DISH_PRESETS;
        show_page(PAGE_DISH_PRESETS, -1, 1);
    }
    touch_flags |= INPUT_CONSUMED;
    redraw_request = 1;
}

void open_level_cooking_page()
{
    shown_phase = 1;
    level_placing = 0;
    copy_recipe_name_into(title_text, working_recipe.recipe_category_name);
    copy_recipe_name_into(name_text, working_recipe.recipe_name);
    set_language_text(multiprobe_caption, 309);
    multiprobe_marks = {0, 0};
    screen_code = SCREEN_LEVEL_COOKING;
    touch_flags |= INPUT_CONSUMED;
    // With no mode bits in phase 1 there is nothing to show, so the page starts from the manual
    // defaults; otherwise the phase's own values are loaded.
    if ((phase_table[1].MODO_COT & PHASE_MODE_MASK) == 0)
        reset_manual_page();
    else
        bind_phase_to_screen(1);
    status_bar_kind = 2;
    show_page(PAGE_COOKING, -1, 1);
    redraw_request = 1;
}

// In halves the button turns to the other half and leaves the layout alone, so it works even when
// the layout is locked. Otherwise it switches level_mode between 1 and 2, which a locked layout
// refuses. Both ways put the cursor on row 0, since the old row may mean another level.
void toggle_layout_or_half()
{
    if (levels_in_halves()) {
        list_half = list_half == 0 ? 1 : 0;
        level_cursor = 0;
    } else {
        if (cycle_flag(CF_LEVELS_LAYOUT_LOCKED))
            return;
        level_mode = level_mode == 2 ? 1 : 2;
        setup_level_list(static_cast<std::uint8_t>(level_mode - 1));
        // A twin request that the oven cannot lay out stays single.
        if (level_layout(param(235), 1).twin == 0)
            level_mode = 1;
        level_cursor = 0;
    }
    redraw_levels();
}

// The checks run in a fixed order and one touch does one thing. A level that is both stopped and
// excluded loses LEVEL_STOPPED on the first touch and LEVEL_EXCLUDED on the second, and opens the
// editor on the third. While a preset is being placed, all of these states are passed over.
void take_level_row(int position)
{
    const int index = level_of_position(position);
    if (index < 0)
        return;
    level_selected = static_cast<std::uint8_t>(index);
    LevelRecord &level = level_records[static_cast<std::size_t>(index)];
    if (level_placing != 0) {
        assign_level_preset(level_selected, level_preset_choice, 0);
        // The assignment may move to another screen, such as the replace question answered in
        // handle_level_answer; drawing the levels then would cover it.
        if (screen_code == SCREEN_LEVELS)
            redraw_levels();
        return;
    }
    if ((level.flags & LEVEL_DONE) && maker_program()) {
        renumber_level(level_selected, static_cast<std::uint8_t>(level_mode > 0 ? level_mode - 1 : 0));
        redraw_levels();
    } else if (level.flags & LEVEL_STOPPED) {
        level.flags = static_cast<std::uint16_t>(level.flags & ~LEVEL_STOPPED);
        redraw_levels();
    } else if (level.flags & LEVEL_EXCLUDED) {
        level.flags = static_cast<std::uint16_t>(level.flags & ~LEVEL_EXCLUDED);
        redraw_levels();
    } else {
        show_level_editor();
        // Read after show_level_editor, from the row_frame and level_timer_kind in force then: a
        // time row that is not a plain timer counts as staggered.
        level_staggered_choice = row_frame != 0 && level_timer_kind == 0 ? 1 : 0;
    }
}

// The armed cycle and the manual recipe are dropped first, then recipe_origin_screen decides where
// to go. An origin other than the user book and the favourites leads to the recipe pages.
void leave_level_page()
{
    drop_armed_cycle();
    reset_manual_recipe();
    list_half = 0;
    level_cursor = 0;
    switch (recipe_origin_screen) {
    case SCREEN_USER_BOOK:
        recipe_list_cursor = 0;
        show_favourite_select();
        // No recipe left in the book: the notice, and from it the manual cooking page.
        if (screen_code == SCREEN_USER_BOOK && recipe_list_count == 0) {
            list_return_screen = SCREEN_MANUAL_COOKING;
            list_return_page = PAGE_COOKING;
            screen_code = SCREEN_NO_RECIPES;
        }
        break;
    case SCREEN_FAVOURITES:
        show_favourites();
        break;
    default: {
        // The recipe pages of the level categories; a list row that no longer
        // names one (the rows were read for another list since) names 20.
        const std::int32_t category = list_item_value(category_index);
        if (category != CATEGORY_LEVELS_ONE_COLUMN && category != CATEGORY_LEVELS_TWO_COLUMNS &&
            category != kOtherLevelCategory) {
            // Row 0 is overwritten and category_index pointed at it, so that show_recipe_pages
            // finds a level category. The stored name belonged to the old row and is cleared with
            // it.
            list_row_values[0] = CATEGORY_LEVELS_ONE_COLUMN;
            category_index = 0;
            clear_text(shown_category_name);
        }
        recipe_list_cursor = 0;
        show_recipe_pages();
        break;
    }
    }
    touch_flags |= INPUT_CONSUMED;
}

void show_empty_phase_note()
{
    previous_screen = SCREEN_LEVEL_COOKING;
    previous_page = PAGE_COOKING;
    set_language_text(text_slots[1], kEmptyPhaseFirst);
    set_language_text(text_slots[2], kEmptyPhaseSecond);
    set_language_text(text_slots[3], kOk);
    screen_code = SCREEN_EMPTY_PHASE_NOTE;
    show_message_box(MSGBOX_PAGE_TWO_LINES, 0, 1, 0);
    redraw_request = 1;
}

// --- screen 60 -----------------------------------------------------------------

// The value pages sit over the editor's value (at 500 + editor_x, 150 + editor_y).
constexpr std::int16_t kValueEditorX = -145;
constexpr std::int16_t kValueEditorY = 118;

// With the offsets the page lands at 500 - 145 = 355 and 150 + 118 = 268. They are zeroed after
// the draw so that other subpages keep their own place.
void draw_value_page(std::int16_t page)
{
    editor_x = kValueEditorX;
    editor_y = kValueEditorY;
    draw_subpage(page, 0, 0);
    editor_x = 0;
    editor_y = 0;
    draw_status_bar();
    redraw_request = 1;
}

// Depends on time_hours, so set_time_fields has to run first; otherwise the page follows the
// previous value.
std::int16_t time_page() { return time_hours == 0 ? PAGE_LEVEL_MINUTES : PAGE_LEVEL_HOURS; }

// A negative time counts as 0. 75 minutes become 1 hour and 15 minutes, and 59 leave the hours at
// 0, which makes time_page choose the minutes page.
void set_time_fields(int minutes)
{
    const int v = std::max(minutes, 0);
    time_hours = static_cast<std::uint8_t>(std::min(v / 60, 255));
    time_minutes = static_cast<std::int16_t>(v % 60);
}

// The value of the level taken when a value opens: its target, or, for a
// plain timer of a running cycle, its time left.
std::int16_t open_value(const LevelRecord &level)
{
    const bool plain = (level.flags & LEVEL_TIMER) != 0;
    return (!running() || !plain) ? level.target : level.remaining;
}

// Zone 3 makes the level a core-probe level, zone 2 a plain timer and zone 4 a staggered one.
// Changing kind zeroes target and remaining, because minutes and core values share those fields.
// Choosing the kind a level already has keeps its value. The new kind is written to the level's
// flags only in store_value; until then it lives in row_frame, level_timer_kind and
// level_staggered_choice.
void choose_kind(int zone, LevelRecord &level)
{
    const std::uint8_t free_input = level_free_column;
    const bool offer_inputs = multiprobe() && free_input < 2;
    switch (zone) {
    case 3:
        level_staggered_choice = 0;
        if ((level.flags & LEVEL_TIMER) != 0) {
            level.target = level.remaining = 0;
            level.flags = LEVEL_FREE;
            // With the multiprobe and free_input 1 this gives 7, with free_input 0 it gives 3, and
            // with no input to offer it gives 0.
            level_kind_state = offer_inputs ? static_cast<std::uint8_t>(free_input == 0 ? 3 : 7) : 0;
        } else if (level.flags & LEVEL_FREE) {
            level.target = level.remaining = 0;
            level_kind_state = offer_inputs ? static_cast<std::uint8_t>(free_input == 0 ? 8 : 12) : 0;
        }
        row_frame = 0;
        level_timer_kind = 0;
        break;
    case 2:
        level_staggered_choice = 0;
        if (level.flags & LEVEL_CORE_PROBE) {
            level.flags = LEVEL_FREE;
            level.target = level.remaining = 0;
            // 0 and 255 are neutral starts for the running maximum and minimum: the next core
            // value stored, say 68, becomes both.
            level_core_target_max = 0;
            level_core_target_min = 255;
        } else if (level.flags & LEVEL_FREE) {
            level.target = level.remaining = 0;
        }
        level_kind_state = offer_inputs ? static_cast<std::uint8_t>(free_input == 0 ? 3 : 7) : 1;
        row_frame = 1;
        level_timer_kind = 1;
        break;
    case 4:
        // Only a free level can turn staggered. The return also skips the refresh, so a level of
        // another kind stays as it is on the page.
        if (!(level.flags & LEVEL_FREE))
            return;
        level.target = level.remaining = 0;
        level_staggered_choice = 1;
        level_kind_state = offer_inputs ? static_cast<std::uint8_t>(free_input == 0 ? 3 : 7) : 1;
        row_frame = 1;
        level_timer_kind = 0;
        break;
    default:
        return;
    }
    level_timer_kind_other = level_timer_kind != 0 ? 0 : 1;
    refresh_page();
}

// Holds the rules on which kinds may mix: a staggered set admits neither plain timers nor core
// levels, and it can begin only before cooking and before another value is stored. Renaming is
// also closed while cooking.
bool zone_refused(int zone, const LevelRecord &level)
{
    const bool staggered = staggered_set();
    if (staggered && (zone == 2 || zone == 3))
        return true;
    const std::uint8_t none_free = multiprobe() ? 2 : 1;
    // When scan_levels reports that no probe input is left, a further level cannot become a core
    // level. One that already is a core level may still be opened and changed.
    if (zone == 3 && scan_levels() == none_free && !(level.flags & LEVEL_CORE_PROBE))
        return true;
    if (zone == 4 && !cycle_flag(CF_LEVELS_DEFAULT_NAMES) && !staggered)
        return true;
    if (zone == 4 && running() && !staggered)
        return true;
    if (zone == 1 && running())
        return true;
    // A level already loaded, or due for loading, keeps its time because its countdown depends on
    // it.
    if (zone == 4 && staggered && (level.flags & (LEVEL_LOADED | LEVEL_LOAD_NOW)))
        return true;
    return false;
}

void open_rename()
{
    // The caller has just opened a value. Renaming edits text instead, so the mark is taken back
    // and the editor does not store a number on return.
    field_editing = 0;
    clear_text(keyboard_text);
    keyboard_text[0] = u'_';
    keyboard_shift = 0;
    keyboard_text_long = 0;
    accent_popup_shown = 0;
    accent_count = 0;
    keyboard_select_key(0);
    set_language_text(keyboard_prompt, kLevelNameText);
    // The other uses of the keyboard are switched off before level_naming is set, so that OK hands
    // the text to the level name alone.
    keyboard_password_mode = 0;
    keyboard_serial_mode = 0;
    panel_unlock_mode = 0;
    level_naming = 1;
    selected_item = 0;
    previous_screen = SCREEN_LEVEL_EDITOR;
    previous_page = PAGE_LEVEL_EDITOR;
    screen_code = SCREEN_KEYBOARD;
    show_page(PAGE_KEYBOARD, -1, 1);
    touch_flags |= INPUT_CONSUMED | INPUT_KEYBOARD_PAGE;
    redraw_request = 1;
}

// Step 7: a value opens by the zone taken.
void open_value_by_zone(int zone, LevelRecord &level)
{
    field_editing = 1;
    edit_value = level.target;
    switch (zone) {
    case 1:
        open_rename();
        return;
    case 2:
        edit_min = 0;
        edit_max = kMaxLevelMinutes;
        // While cooking, the time left is edited; store_value later converts it back into a
        // matching target.
        if (running())
            edit_value = level.remaining;
        set_time_fields(edit_value);
        draw_value_page(time_page());
        return;
    case 3: {
        const int p50 = param(50);
        int high = p50;
        // With a mode set, the core limit also stays param(145) below the chamber setting. If
        // param(50) were 99, the setting 80 and param(145) 5, the limit would be min(99, 75) = 75,
        // and an older value of 90 would open as 75.
        if ((phase_table[1].MODO_COT & PHASE_MODE_MASK) != 0)
            high = std::min(p50, phase_table[1].SET_CAMERA - param(145));
        edit_min = 0;
        edit_max = static_cast<std::int16_t>(std::max(high, 0));
        edit_value = std::clamp<std::int16_t>(edit_value, edit_min, edit_max);
        draw_value_page(PAGE_LEVEL_CORE_VALUE);
        return;
    }
    case 4:
        edit_min = 0;
        // While cooking a new staggered time ends before the longest; never a
        // limit below the minimum.
        edit_max = running() ? static_cast<std::int16_t>(std::max<int>(level_longest_time - 1, 0)) : kMaxLevelMinutes;
        // Minimum and maximum both become the target, so the encoder cannot move the time of a
        // level that is loaded or due.
        if (level.flags & (LEVEL_LOAD_NOW | LEVEL_LOADED))
            edit_min = edit_max = edit_value = level.target;
        edit_value = std::clamp<std::int16_t>(edit_value, edit_min, edit_max);
        set_time_fields(edit_value);
        draw_value_page(time_page());
        return;
    default:
        return;
    }
}

// A running plain timer shows its time left; before the start and in a staggered set the target is
// shown. 59 minutes give row_frame 1 and 60 give 2; both are nonzero, which marks the value as a
// time and not a core value.
void refresh_time_fields(const LevelRecord &level)
{
    const bool show_target = !running() || staggered_set();
    set_time_fields(show_target ? level.target : level.remaining);
    level_kind_state = time_hours == 0 ? 1 : 2;
    row_frame = time_hours == 0 ? 1 : 2;
}

// Step 8: the value open is stored into the level.
void store_value(int zone, LevelRecord &level)
{
    const int l = level_selected;
    const int value = edit_value;
    // A finished level that gets a new value must not be counted at once for the minute already
    // running, so the tick minute is set to the current one. The notice for its end is silenced
    // too.
    if (level.flags & (LEVEL_DONE | LEVEL_STOPPED)) {
        level_probe_snapshot.fill(0);
        level_tick_minute = cycle_elapsed_minutes;
        buzzer_request = static_cast<std::uint8_t>(buzzer_request & ~kLevelNotice);
    }
    // Zero gives the level up. The exclusion is read before renumber_level and put back after it.
    // When the last bit of active_level_mask goes, the staggered flag is cleared and
    // CF_LEVELS_DEFAULT_NAMES set, which lets a staggered set be chosen again.
    if (value == 0) {
        const bool excluded = (level.flags & LEVEL_EXCLUDED) != 0;
        renumber_level(level_selected, static_cast<std::uint8_t>(level_mode > 0 ? level_mode - 1 : 0));
        if (excluded)
            level.flags = LEVEL_FREE | LEVEL_EXCLUDED;
        active_level_mask &= ~(1u << l);
        if (active_level_mask == 0) {
            clear_cycle_flag(CF_LEVEL_TIMERS);
            set_cycle_flag(CF_LEVELS_DEFAULT_NAMES);
        }
    } else {
        // The low byte is dropped and rebuilt from the new kind, while the high byte is carried
        // over except where a branch below masks bits out of it.
        const auto keep_high = static_cast<std::uint16_t>(level.flags & 0xFF00);
        if (row_frame == 0) {
            level.target = level.remaining = static_cast<std::int16_t>(value);
            level_core_target_max = std::max<std::uint8_t>(level_core_target_max, static_cast<std::uint8_t>(value));
            level_core_target_min = std::min<std::uint8_t>(level_core_target_min, static_cast<std::uint8_t>(value));
            level.flags = static_cast<std::uint16_t>((keep_high & ~LEVEL_PROBE_POINT_MASK) | LEVEL_CORE_PROBE |
                                                     (level_free_column << LEVEL_PROBE_POINT_SHIFT));
            level_probe_snapshot.fill(0);
        } else if (level_staggered_choice == 0) {
            if (!running() || (level.flags & LEVEL_FREE)) {
                level.target = level.remaining = static_cast<std::int16_t>(value);
            } else {
                // The target moves by as much as the time left, so the time already cooked stays
                // the same. Target 40 with 10 left and a new value of 25 gives target 55 with 25
                // left: 30 minutes done in both cases.
                level.target = static_cast<std::int16_t>(level.target + value - level.remaining);
                level.remaining = static_cast<std::int16_t>(value);
            }
            level.flags = static_cast<std::uint16_t>(keep_high | LEVEL_TIMER);
        } else {
            set_cycle_flag(CF_LEVEL_TIMERS);
            page_mode_icon = 0;
            if (!(level.flags & (LEVEL_LOADED | LEVEL_LOAD_NOW))) {
                level.target = level.remaining = static_cast<std::int16_t>(value);
                level.flags = static_cast<std::uint16_t>((keep_high & ~LEVEL_EXCLUDED) | LEVEL_STAGGERED);
                // A new staggered time can change which level is longest, so the whole set is
                // normalised again; a negative result is taken as 0.
                level_longest_time = static_cast<std::uint16_t>(std::max<int>(normalise_level_timers(), 0));
            }
        }
        if (row_frame != 0) {
            // The flag has to be settled before refresh_time_fields, which asks staggered_set
            // whether to show the target or the time left.
            put_cycle_flag(CF_LEVEL_TIMERS, level_staggered_choice != 0);
            refresh_time_fields(level);
        }
        clear_cycle_flag(CF_LEVELS_DEFAULT_NAMES);
        active_level_mask |= 1u << l;
    }
    field_editing = 0;
    // Zone 0 closes the editor and returns to the level page; another zone closes just the value
    // and shows the editor again.
    if (zone == 0) {
        redraw_levels();
    } else {
        show_page(PAGE_LEVEL_EDITOR, -1, 1);
        redraw_request = 1;
    }
}

} // namespace

bool take_level_door_events()
{
    if (!cycle_flag(CF_DOOR_CHANGED))
        return false;
    return door_changed_levels();
}

// Zones are numbered with a fixed number of rows to a column, which can differ from the rows the
// list really has. In a large oven zone 10 gives 10 - 3 = 7, so column 1 and row 2; with 5 list
// rows that is position 7. Zones outside the grid or past the last listed level give -1.
int level_position_of_zone(int zone)
{
    const int z = zone - kZoneRowFirst;
    if (z < 0)
        return -1;
    const int rows = paged_list.rows;
    const int columns = paged_list.columns;
    int column = 0;
    int row = 0;
    if (small_oven()) {
        column = z / kZoneRowsSmall;
        row = z % kZoneRowsSmall;
    } else {
        column = z / kZoneRowsLarge;
        row = z % kZoneRowsLarge;
    }
    if (column >= columns || row >= rows)
        return -1;
    const int position = column * rows + row;
    return position < paged_list.count - paged_list.first ? position : -1;
}

void handle_levels()
{
    category_group = 1;
    cycle_flags[1] &= static_cast<std::uint8_t>(~kNoticeOpen);
    status_bar_kind = static_cast<std::uint8_t>(level_mode + (small_oven() ? 7 : 12));
    level_mode = static_cast<std::uint8_t>(small_oven() ? paged_list.columns : std::max(paged_list.columns / 2, 1));

    if (!cycle_flag(CF_PREHEAT_PAGE) && chamber_temp >= auto_steps[std::min<std::size_t>(auto_step_index, auto_steps.size() - 1)].value)
        set_cycle_flag(CF_PREHEAT_PAGE);

    // True once, after the first value has been stored: the layout is then locked and the page
    // redrawn. Placing a preset puts this off until it ends.
    const bool unlocked = !cycle_flag(CF_LEVELS_DEFAULT_NAMES) && !cycle_flag(CF_LEVELS_LAYOUT_LOCKED);
    if (level_placing == 0 && (static_cast<std::int16_t>(shown_temperature_state) != phase_chamber_value || unlocked)) {
        if (unlocked)
            set_cycle_flag(CF_LEVELS_LAYOUT_LOCKED);
        redraw_levels();
    }

    int position = -1;
    if (touch_pressed()) {
        ui_activity = 1;
        touch_latch = 1;
        const int zone = button_code;
        if (zone >= kZoneRowFirst) {
            position = level_position_of_zone(zone);
            if (position < 0) {
                touch_latch = 0;
            } else {
                paged_list.slot = static_cast<std::int16_t>(position);
                (void)paged_list_scroll(10);
                current_page = PAGE_LEVELS;
            }
        }
        if (zone == 2 && !levels_in_halves() && cycle_flag(CF_LEVELS_LAYOUT_LOCKED))
            touch_latch = 0;
        // With param(141) at 0 a touch acts normally, but the buttons in zones 0 to 2 are dead
        // during placement. With another value each touch becomes latch 2, which leads to the
        // password prompt further down and nowhere else.
        if (param(141) == 0) {
            if (level_placing != 0 && zone <= 2)
                touch_latch = 0;
        } else {
            touch_latch = 2;
            injected_button = BUTTON_NONE;
            last_injected_button = BUTTON_NONE;
        }
    }
    clear_consumed();
    if (encoder_steps != 0) {
        ui_activity = 1;
        (void)paged_list_scroll(encoder_steps < 0 ? -1 : 1);
        current_page = PAGE_LEVELS;
    }
    level_cursor = static_cast<std::uint8_t>(std::max<int>(paged_list.cursor, 0));

    if (!running()) {
        level_tick_minute = 0;
        level_probe_snapshot.fill(0);
    } else if (cycle_flag(CF_DOOR_CHANGED)) {
        // Door events and countdown exclude each other within a pass, so no level is counted down
        // while the door flag is set.
        if (take_level_door_events())
            redraw_levels();
    } else {
        count_levels();
        // The countdown may have ended a staggered set and opened its message; the input of this
        // pass must not act on the levels behind it.
        if (screen_code != SCREEN_LEVELS)
            return;
    }

    const bool confirm = confirm_key();
    if ((confirm || touch_latch == 2) && param(141) != 0) {
        show_password_prompt();
        return;
    }
    // During placement, back or an idle timeout only ends the placement. The return keeps the same
    // key press from also leaving the page.
    if (back_key() || idle_timed_out()) {
        if (level_placing != 0) {
            level_placing = 0;
            ui_activity = 1;
            redraw_levels();
            return;
        }
    }
    if (confirm || touch_latch == 1) {
        ui_activity = 1;
        // Confirm stands for a touch on the row under the cursor: cursor 0 becomes zone 3, so it
        // can never reach the buttons in zones 0 to 2.
        const int zone = confirm ? level_cursor + kZoneRowFirst : button_code;
        if (zone == 0)
            open_presets_or_help();
        else if (zone == 1)
            open_level_cooking_page();
        else if (zone == 2)
            toggle_layout_or_half();
        else
            take_level_row(confirm ? level_cursor : paged_list.cursor);
        return;
    }
    if (back_key() && !running()) {
        ui_activity = 1;
        leave_level_page();
        return;
    }
    if (start_key() && !running() && (phase_table[clamp_phase(shown_phase)].MODO_COT & PHASE_MODE_MASK) == 0) {
        ui_activity = 1;
        show_empty_phase_note();
    }
}

// One pass goes from touch to kind to value. With no value open, a kind zone first sets the kind
// and then opens its value in the same pass. With a value open, a permitted zone stores it. Start,
// back, confirm and the idle timeout act as zone 0, so they store and leave as well.
void handle_level_editor()
{
    status_bar_kind = 11;
    category_group = 1;
    LevelRecord &level = selected_level();

    bool taken = false;
    int zone = -1;
    if (touch_pressed()) {
        ui_activity = 1;
        zone = button_code;
        taken = !zone_refused(zone, level);
        // Leaving with no value open still runs through store_value, so the current value is
        // loaded first. For a running plain timer the time left is stored back and the target does
        // not move.
        if (taken && zone == 0 && field_editing == 0) {
            edit_value = open_value(level);
            field_editing = 1;
        }
    }
    // Zone 5 opens the value of the kind shown: row_frame 0 gives zone 3, and a time row gives 4
    // or 2 by level_staggered_choice.
    if (taken && field_editing == 0 && zone == 5)
        zone = row_frame == 0 ? 3 : (level_staggered_choice != 0 ? 4 : 2);
    if (taken && field_editing == 0 && (zone == 2 || zone == 3 || zone == 4))
        choose_kind(zone, level);
    clear_consumed();

    if (field_editing != 0 && encoder_delta != 0) {
        ui_activity = 1;
        // The sum is made as int and clamped before it is narrowed, so a fast turn stops at the
        // limit and cannot wrap.
        edit_value = static_cast<std::int16_t>(std::clamp<int>(edit_value + encoder_delta, edit_min, edit_max));
        // The value page is drawn again with the new value: 585 under an
        // hour, 586 with hours.
        if (row_frame == 0) {
            draw_value_page(PAGE_LEVEL_CORE_VALUE);
        } else {
            set_time_fields(edit_value);
            draw_value_page(time_page());
        }
    }

    if (start_key() || idle_timed_out() || back_key() || confirm_key()) {
        zone = 0;
        button_code = 0;
        taken = true;
        ui_activity = 1;
        drop_armed_cycle();
        buzzer_request = static_cast<std::uint8_t>(buzzer_request & ~kLevelNotice);
        if (field_editing == 0) {
            edit_value = open_value(level);
            field_editing = 1;
        }
    }

    if (taken && zone == 6 && !staggered_set()) {
        level.flags ^= LEVEL_EXCLUDED;
        page_mode_icon = (level.flags & LEVEL_EXCLUDED) ? 0 : 1;
        refresh_page();
    }

    if (!taken)
        return;
    if (field_editing == 0) {
        if (zone == 6) {
            field_editing = 1;
            edit_value = level.target;
            return;
        }
        open_value_by_zone(zone, level);
        return;
    }
    store_value(zone, level);
}

void handle_dish_presets()
{
    bool take = false;
    if (touch_pressed()) {
        ui_activity = 1;
        const int row = list_top_row + button_code;
        // The button must be one of the ten visible rows and the row must exist. With list_top_row
        // 4, button 3 means row 7, which is refused when there are only 7 presets.
        if (button_code < kPresetRows && row < level_preset_count) {
            list_selected_row = static_cast<std::int16_t>(row);
            list_redraw();
            touch_latch = 1;
        }
    }
    clear_consumed();
    if (encoder_steps != 0) {
        ui_activity = 1;
        (void)(encoder_steps < 0 ? list_up() : list_down());
        touch_latch = 0;
        redraw_request = 1;
    }
    const bool choose = confirm_key() || touch_latch != 0;
    take = choose || back_key();
    if (!take)
        return;
    ui_activity = 1;
    recent_list_height = 0;
    level_preset_choice = static_cast<std::uint8_t>(std::clamp<int>(list_selected_row, 0, DISH_ROWS - 1));
    // Back leaves the list too, but only a choice starts the placement. From then on
    // take_level_row gives this preset to the row taken, until level_placing is cleared.
    if (choose && level_preset_choice < level_preset_count) {
        level_placing = 1;
        set_language_text(text_slots[4], kPlacingFirst);
        set_language_text(text_slots[5], kPlacingSecond);
        copy_recipe_name_into(text_slots[6], dish_levels[level_preset_choice].name);
    }
    redraw_levels();
    touch_flags |= INPUT_CONSUMED;
}

void handle_level_answer()
{
    if (touch_pressed()) {
        ui_activity = 1;
        (void)focus_set(button_code);
        touch_latch = 1;
    }
    clear_consumed();
    if (encoder_steps != 0) {
        ui_activity = 1;
        (void)(encoder_steps < 0 ? focus_prev() : focus_next());
        redraw_request = 1;
    }
    const bool back = back_key();
    if (!(confirm_key() || touch_latch != 0 || back))
        return;
    ui_activity = 1;
    // The answer is worked out before screen_code is overwritten, as it depends on which box was
    // open. Back counts as no, and so does confirming the refusal note.
    const bool yes = !back && screen_code == SCREEN_LEVEL_REPLACE && focus_index == 0;
    screen_code = previous_screen;
    if (yes)
        assign_level_preset(level_selected, level_preset_choice, 1);
    // The assignment can itself open the refusal note. It runs after the previous screen is
    // restored, and the levels are redrawn only if that note did not appear.
    if (screen_code != SCREEN_LEVEL_REFUSED)
        redraw_levels();
    touch_flags |= INPUT_CONSUMED;
}
