// level_pages.cpp - the level page, its layouts by oven size, the level
// editor, the replace question and refusal note, the generated names and the
// row providers of the level and dish-preset lists.
//
// The layouts, by oven size P235 (tray count x 10 plus a kind digit) and the
// single or twin request; one boundary per rule, used alike by the pages,
// the touch mapping and the level count:
//   P235 up to 61      single: 1 column of P235/10 rows    twin: 2 columns of P235/10
//   P235 62 to 200     single: 2 columns, P235/10 levels   twin: 4 columns of P235/20
//   P235 above 200     single only: 2 columns of 5, twenty levels in two halves of ten
// A twin layout needs two positions per tray in the twenty records; when they
// do not fit (more than ten trays) the request is taken as single. No level
// index leaves the records: a row of the list names level first + row +
// rows x column (+ 10 on the second half) and shows nothing past the count.
#include "screens/level_pages.h"

#include "control/alarm_detect.h"
#include "control/board_status.h"
#include "control/cycle_state.h"
#include "control/tray_timers.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/recipe_lists.h"
#include "frame/device_helpers.h"
#include "frame/input_devices.h"
#include "frame/wide_text.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/screen_kit.h"
#include "screens/cooking_page.h"
#include "statemachine/adjust_editors.h"
#include "screens/ui_text.h"
#include "statemachine/screen_machine.h"

#include <algorithm>
#include <cstdio>

// Index of the level the editor opens, counted from 0; show_level_editor limits it to the last
// record.
std::uint8_t level_selected = 0;
std::uint8_t level_preset_choice = 0;
std::uint8_t level_preset_count = 0;
// Holds the result of scan_levels, or the level's own probe input while the editor shows a
// core-probe level. place_preset writes it into the record, so it has to be current before a
// preset is placed.
std::uint8_t level_free_column = 0;
std::uint8_t level_event = 0;

namespace {

constexpr int kLevelName = 308;
constexpr int kTwinName = 623;
constexpr int kDefaultProgramName = 310;
constexpr int kLevelsHeading = 402;
constexpr int kOtherHalfEvents = 426;
constexpr int kLevelLoaded = 445;
constexpr int kOk = 430;
constexpr int kInUse = 638;
constexpr int kReplace = 639;
constexpr int kYes = 225;
constexpr int kNo = 226;
constexpr int kCannotPlace = 640;
constexpr int kLevelBusy = 641;
constexpr int kHalfRows = 10; // levels on each half of an oven of more than 200
constexpr int kLongName = 20;
constexpr std::uint8_t kLevelNotice = BUZZER_NOTICE; // the level-notice bit of buzzer_request

void kick() { (void)watchdog_command(WATCHDOG_KICK); }

std::int16_t p235() { return param(235); }

bool running() { return run_state != RUN_IDLE; }

bool multiprobe() { return (phase_table[1].MODO_COT & PHASE_MULTIPROBE) != 0; }

// The levels the list holds in its current layout, at most the records.
int levels_counted() { return std::min(level_count(), LEVEL_RECORDS); }

// Gives nullptr for an index outside the records, so callers test the result instead of checking
// the range themselves.
LevelRecord *record(int index)
{
    if (index < 0 || index >= LEVEL_RECORDS)
        return nullptr;
    return &level_records[static_cast<std::size_t>(index)];
}

// The copy ends at the first zero, at the end of the source or at WIDE_TEXT_UNITS, so a record
// name that fills its field needs no terminator. The rest of dest is zeroed, which leaves no tail
// of a longer earlier text.
void copy_record_name(WideText &dest, const RecipeText &source)
{
    std::size_t i = 0;
    for (; i < source.size() && i < WIDE_TEXT_UNITS && source[i] != 0; ++i)
        dest[i] = source[i];
    for (; i < dest.size(); ++i)
        dest[i] = 0;
}

// A name too long for the record is cut: the last unit is kept back for the terminating zero, and
// the unused remainder is zeroed.
void copy_name_to_record(RecipeText &dest, const WideText &source)
{
    std::size_t i = 0;
    for (; i + 1 < dest.size() && source[i] != 0; ++i)
        dest[i] = source[i];
    for (; i < dest.size(); ++i)
        dest[i] = 0;
}

// "caption nn": a language text, one space, two digits.
void numbered_name(WideText &dest, int caption, int number)
{
    char digits[8];
    // The clamp keeps the number within two digits: 7 gives "07", 120 gives "99".
    std::snprintf(digits, sizeof digits, "%02d", std::clamp(number, 0, 99));
    WideText head{};
    set_language_text(head, caption);
    wide_copy(dest, wide_join_space(head.data(), to_wide(digits)));
}

// The list row of level `index` (row index + 1) from its record.
void name_to_list_row(int index)
{
    if (const LevelRecord *level = record(index))
        copy_record_name(list_row_texts[static_cast<std::size_t>(index) + 1], level->name);
}

void set_mode_icon()
{
    // The levels cook with phase 1 of the phase table. The bits are tested in order, so with
    // several set convection wins over combi and combi over steam; icon 3 remains when none is
    // set.
    const std::uint16_t mode = phase_table[1].MODO_COT;
    page_mode_icon = 3;
    if (mode & PHASE_CONVECTION)
        page_mode_icon = 0;
    else if (mode & PHASE_COMBI)
        page_mode_icon = 1;
    else if (mode & PHASE_STEAM)
        page_mode_icon = 2;
}

void set_layout_buttons()
{
    // An oven in halves has no layout choice: both buttons are 0 and slot 2 names the half that is
    // not shown.
    if (levels_in_halves()) {
        wide_copy(text_slots[2], to_wide(list_half == 0 ? "11-20>>" : "<<01-10"));
        level_mode_buttons = {0, 0};
        return;
    }
    clear_text(text_slots[2]);
    // level_mode counts from 1, so 2 is the twin layout. A button gets 2 for the layout in use, 1
    // for the one that can be chosen and 0 once the layout is locked: single gives {2, 1}, or {2,
    // 0} when locked.
    const bool twin = level_mode == 2;
    if (cycle_flag(CF_LEVELS_LAYOUT_LOCKED))
        level_mode_buttons = {static_cast<std::uint8_t>(twin ? 0 : 2), static_cast<std::uint8_t>(twin ? 2 : 0)};
    else
        level_mode_buttons = {static_cast<std::uint8_t>(twin ? 1 : 2), static_cast<std::uint8_t>(twin ? 2 : 1)};
}

// Modes 1 and 2 give kinds 8 and 9 on a small oven, 13 and 14 on the others.
void set_status_bar() { status_bar_kind = static_cast<std::uint8_t>(level_mode + (small_oven() ? 7 : 12)); }

void set_title()
{
    copy_record_name(title_text, working_recipe.recipe_name);
    set_language_text(text_slots[1], kLevelsHeading);
}

// Shows page 768 with its list drawn; the page shown is the level page.
void present_levels_page()
{
    show_page(PAGE_LEVELS, -1, 1);
    (void)paged_list_scroll(0);
    current_page = PAGE_LEVELS;
    screen_code = SCREEN_LEVELS;
    redraw_request = 130;
}

// The cursor at `cursor`, on the list page that holds it.
void place_cursor(int cursor)
{
    PagedList &p = paged_list;
    // At least 1, because an empty layout has no rows and the division below would fail.
    const int per_page = std::max(p.rows * p.columns, 1);
    const int c = std::clamp(cursor, 0, std::max<int>(p.count - 1, 0));
    p.cursor = static_cast<std::int16_t>(c);
    // The page start is pulled back so that the last page is a full one. With 12 levels and 10 per
    // page, cursor 11 would start at 10 but is limited to 12 - 10 = 2, which puts it in slot 9.
    p.first = static_cast<std::int16_t>(std::min(c / per_page * per_page, std::max<int>(p.count - per_page, 0)));
    p.slot = static_cast<std::int16_t>(c - p.first);
}

void save_page_under_message()
{
    // A message opened over another message keeps the page saved first, so that the way back leads
    // to the page underneath and not to the earlier message.
    if (current_page != MSGBOX_PAGE_TWO_LINES && current_page != MSGBOX_PAGE_FOUR_LINES &&
        current_page != MSGBOX_PAGE_TWO_LINES_LOW) {
        previous_screen = screen_code;
        previous_page = current_page;
    }
    popup_offset_x = 0;
    popup_offset_y = 0;
}

void place_preset(LevelRecord &level, const LevelRecord &preset)
{
    // With the default-names flag still set, the next setup_level_list would write generated names
    // over the preset's name. The lock turns the other layout's button to 0, since another layout
    // would give the filled records other positions.
    clear_cycle_flag(CF_LEVELS_DEFAULT_NAMES);
    set_cycle_flag(CF_LEVELS_LAYOUT_LOCKED);
    level = preset;
    // A core-probe level watches the free input (the preset's own input bits
    // are replaced, not combined: a combination could name an input in use).
    if (level.flags & LEVEL_CORE_PROBE)
        level.flags = static_cast<std::uint16_t>((level.flags & ~LEVEL_PROBE_POINT_MASK) |
                                                 (level_free_column << LEVEL_PROBE_POINT_SHIFT));
}

} // namespace

bool levels_in_halves() { return p235() > 200; }

bool small_oven() { return p235() <= 61; }

// Works from its arguments alone, and the twin field of the result tells whether the request was
// granted. Size 61 gives 1 column of 6, or 2 of 6 as twin; size 101 as twin gives 4 columns of 5,
// twenty levels; size 121 as twin would need 24 records and becomes a single list of 12 in 2
// columns of 5.
LevelLayout level_layout(std::int16_t size, std::uint8_t twin)
{
    const int trays = std::clamp(size / 10, 0, LEVEL_RECORDS);
    LevelLayout l{};
    if (size > 200) {
        l = {0, 2, 5, kHalfRows, PAGE_LEVELS_SINGLE_2};
        return l;
    }
    // Two positions per tray must fit the records.
    const bool twin_fits = 2 * trays <= LEVEL_RECORDS;
    l.twin = twin != 0 && twin_fits ? 1 : 0;
    if (size <= 61) {
        l.columns = l.twin ? 2 : 1;
        l.rows = static_cast<std::uint8_t>(trays);
        l.items = static_cast<std::uint8_t>(l.columns * trays);
        l.first_page = l.twin ? PAGE_LEVELS_TWIN_2 : PAGE_LEVELS_SINGLE_1;
        return l;
    }
    if (l.twin) {
        l.columns = 4;
        l.rows = static_cast<std::uint8_t>(std::min(size / 20, 5));
        l.items = static_cast<std::uint8_t>(4 * l.rows);
        l.first_page = PAGE_LEVELS_TWIN_4;
        return l;
    }
    // Single: every tray a level, two columns of at most five rows; a larger
    // oven's list pages on.
    l.columns = 2;
    l.items = static_cast<std::uint8_t>(trays);
    l.rows = static_cast<std::uint8_t>(std::min((trays + 1) / 2, 5));
    l.first_page = PAGE_LEVELS_SINGLE_2;
    return l;
}

// Turns the list's column-by-column count n, from 1, into a position number that runs in pairs
// across two neighbouring columns. With five rows, n 1 to 5 give 1, 3, 5, 7, 9 and n 6 to 10 give
// 2, 4, 6, 8, 10; n 11 gives 11 and n 16 gives 12.
int twin_position(int n, int rows)
{
    if (n <= rows)
        return 2 * n - 1;
    if (n <= 2 * rows)
        return 2 * (n - rows);
    if (n <= 3 * rows)
        return 2 * (n - 2 * rows) + 9;
    return 2 * (n - 3 * rows) + 10;
}

void level_generated_name(WideText &dest, std::uint8_t index, std::uint8_t twin)
{
    // The caption follows the layout that was granted, so a twin request that does not fit still
    // yields single level names. index counts from 0, the number in the name from 1.
    const LevelLayout l = level_layout(p235(), twin);
    if (l.twin)
        numbered_name(dest, kTwinName, twin_position(index + 1, std::max<int>(l.rows, 1)));
    else
        numbered_name(dest, kLevelName, index + 1);
}

// Puts all the records back to free with single-layout names, whatever the current layout is. The
// list rows are left alone; they follow when name_to_list_row copies the names.
void reset_level_names()
{
    for (int i = 0; i < LEVEL_RECORDS; ++i) {
        kick();
        LevelRecord &level = level_records[static_cast<std::size_t>(i)];
        WideText name{};
        numbered_name(name, kLevelName, i + 1);
        copy_name_to_record(level.name, name);
        level.target = 0;
        level.remaining = 0;
        level.flags = LEVEL_FREE;
    }
}

void renumber_level(std::uint8_t index, std::uint8_t twin)
{
    // The notice bit is cleared before the index is checked, so it goes even when the index names
    // no record.
    buzzer_request = static_cast<std::uint8_t>(buzzer_request & ~kLevelNotice);
    LevelRecord *level = record(index);
    if (level == nullptr)
        return;
    WideText name{};
    level_generated_name(name, index, twin);
    copy_name_to_record(level->name, name);
    // Has to follow the copy into the record, because the row text is taken from there.
    name_to_list_row(index);
    level->target = 0;
    level->remaining = 0;
    level->flags = LEVEL_FREE;
}

void name_level_columns(std::uint8_t twin)
{
    // In halves the layout counts only the ten levels of one half, but both halves need names, so
    // the loop covers all the records.
    const int n = levels_in_halves() ? LEVEL_RECORDS : std::min<int>(level_layout(p235(), twin).items, LEVEL_RECORDS);
    for (int i = 0; i < n; ++i) {
        kick();
        WideText name{};
        level_generated_name(name, static_cast<std::uint8_t>(i), twin);
        copy_name_to_record(level_records[static_cast<std::size_t>(i)].name, name);
        name_to_list_row(i);
    }
}

// Finds a free probe input and, on the way, refreshes the lowest and highest core target. With
// multiprobe the result is 0 or 1 for the first free input and 2 for none; otherwise 0 means free
// and 1 in use. Without a core-probe level the limits stay at 255 and 0, a minimum above the
// maximum.
std::uint8_t scan_levels()
{
    level_core_target_min = 255;
    level_core_target_max = 0;
    bool used[2] = {false, false};
    const int count = levels_counted();
    for (int i = 0; i < count; ++i) {
        kick();
        const LevelRecord &level = level_records[static_cast<std::size_t>(i)];
        if ((level.flags & LEVEL_CORE_PROBE) == 0)
            continue;
        const unsigned input = (level.flags & LEVEL_PROBE_POINT_MASK) >> LEVEL_PROBE_POINT_SHIFT;
        if (input < 2)
            used[input] = true;
        const auto target = static_cast<std::uint8_t>(level.target);
        if (target > level_core_target_max)
            level_core_target_max = target;
        if (target < level_core_target_min)
            level_core_target_min = target;
    }
    if (multiprobe())
        return !used[0] ? 0 : (!used[1] ? 1 : 2);
    return used[0] ? 1 : 0;
}

void setup_level_list(std::uint8_t twin)
{
    const LevelLayout l = level_layout(p235(), twin);
    paged_list_clear();
    paged_list.columns = l.columns;
    paged_list.rows = l.rows;
    paged_list.count = l.items;
    paged_list.column0_page = l.first_page;
    // As long as the names are generated ones, a change of layout numbers them anew. The granted
    // layout is passed on, not the request.
    if (cycle_flag(CF_LEVELS_DEFAULT_NAMES))
        name_level_columns(l.twin);
    paged_list.cursor = 0;
    paged_list.column = 0;
    paged_list.drawing_column = 0;
    paged_list.row_provider = level_row;
}

void show_levels_page(std::uint8_t new_program)
{
    // An empty phase has no mode to cook with, so it is repaired before the mode icon is taken
    // from it.
    if ((phase_table[1].MODO_COT & PHASE_MODE_MASK) == 0)
        prepare_phase_editor();
    recipe_has_delta_t = 0;
    recipe_changed = 0;
    cooking_page_vars.level_edit_mark = 0;
    cooking_page_vars.first_page_flag = 0;
    level_placing = 0;
    set_mode_icon();
    // Uses the smoothed temperature with its fraction dropped, or the plain chamber reading while
    // the smoothed state is not above zero.
    phase_chamber_value = shown_temperature_state > 0 ? static_cast<std::int16_t>(shown_temperature_state) : chamber_temp;
    set_language_text(cooking_lines[0], 25);
    set_language_text(cooking_lines[1], 26);
    title_is_long = text_length(name_text) > kLongName ? 1 : 0;
    level_new_program = new_program;

    active_level_mask = 0;
    recipe_stored = 0;
    new_recipe_naming = 0;
    save_as_new = 1;
    // Must be set before setup_level_list, which writes the generated names only under this flag.
    set_cycle_flag(CF_LEVELS_DEFAULT_NAMES);
    clear_cycle_flag(CF_LEVEL_TIMERS);
    list_half = 0;
    level_cursor = 0;
    setup_level_list(static_cast<std::uint8_t>(level_mode > 0 ? level_mode - 1 : 0));

    if (recipe_from_builder == 0) {
        WideText name{};
        set_language_text(name, kDefaultProgramName);
        // A program that already has a name keeps it; the category name is set to the default
        // either way. A recipe from the builder keeps both.
        if (!cycle_flag(CF_LEVELS_NAMED))
            copy_name_to_record(working_recipe.recipe_name, name);
        copy_name_to_record(working_recipe.recipe_category_name, name);
    }
    set_title();
    for (int i = 0; i < levels_counted(); ++i)
        name_to_list_row(i);
    clear_text(text_slots[3]);
    set_layout_buttons();
    set_status_bar();
    present_levels_page();
}

// Redraws the list that setup_level_list has set up, without resetting any level. A request for
// the second half is ignored on an oven without halves. cursor counts within the half, from 0.
void show_levels_half(std::uint8_t half, std::uint8_t cursor)
{
    list_half = levels_in_halves() && half != 0 ? 1 : 0;
    const int first = list_half * kHalfRows;
    const int n = levels_in_halves() ? kHalfRows : paged_list.count;
    for (int i = 0; i < n && first + i < LEVEL_RECORDS; ++i)
        name_to_list_row(first + i);
    set_layout_buttons();
    // Events on both halves are shown from the first half, whose note points
    // to trays 11-20; on the second half the note would point to itself.
    if (running() && (level_event & LEVEL_EVENT_OTHER_HALF) && list_half == 0)
        set_language_text(text_slots[3], kOtherHalfEvents);
    else
        clear_text(text_slots[3]);
    set_mode_icon();
    phase_chamber_value = static_cast<std::int16_t>(shown_temperature_state);
    set_title();
    place_cursor(cursor);
    // Taken from the list, since place_cursor may have limited the requested value.
    level_cursor = static_cast<std::uint8_t>(paged_list.cursor);
    set_status_bar();
    present_levels_page();
}

// Turns a list position into a record index, or -1 where no level stands. On the second half
// position 3 is record 13.
int level_of_position(int position)
{
    if (position < 0 || position >= paged_list.count)
        return -1;
    const int index = position + (levels_in_halves() ? list_half * kHalfRows : 0);
    return index < levels_counted() ? index : -1;
}

void show_level_editor()
{
    const int l = std::min<int>(level_selected, LEVEL_RECORDS - 1);
    LevelRecord &level = level_records[static_cast<std::size_t>(l)];
    status_bar_kind = 11;
    // The name cut after 20 units, with "..".
    copy_record_name(name_text, level.name);
    if (text_length(name_text) > kLongName) {
        name_text[20] = u'.';
        name_text[21] = u'.';
        name_text[22] = 0;
    }
    set_language_text(level_caption, kOk);
    const bool staggered_loaded = (level.flags & LEVEL_STAGGERED) && running() &&
                                  (level.flags & (LEVEL_LOADED | LEVEL_LOAD_NOW));
    if (staggered_loaded)
        set_language_text(text_slots[10], kLevelLoaded);
    else
        clear_text(text_slots[10]);
    // A level that already has a probe keeps its own input; for the others the scan proposes a
    // free one.
    level_free_column = (level.flags & LEVEL_CORE_PROBE)
                            ? static_cast<std::uint8_t>((level.flags & LEVEL_PROBE_POINT_MASK) >> LEVEL_PROBE_POINT_SHIFT)
                            : scan_levels();
    level_number = static_cast<std::uint8_t>(l + 1);
    field_editing = 0;
    if (!level_is_active(level)) {
        level.target = 0;
        time_hours = 0;
        time_minutes = 0;
        edit_value = 0;
        // A choice of input is offered only with multiprobe and one still free: state 3 stands for
        // the first input, 7 for the second. In all other cases a new level starts as a timer,
        // state 1.
        const bool offer_inputs = multiprobe() && level_free_column < 2;
        level_kind_state = offer_inputs ? static_cast<std::uint8_t>(level_free_column == 0 ? 3 : 7) : 1;
        row_frame = 1;
        level_timer_kind = cycle_flag(CF_LEVEL_TIMERS) ? 0 : 1;
    } else if (level.flags & LEVEL_CORE_PROBE) {
        level_kind_state = level_free_column == 0 ? 8 : 12;
        row_frame = 0;
        edit_value = level.target;
    } else {
        // The remaining time is shown only for a level still counting in a running cycle without
        // staggered timers; otherwise the set time is. A value of 135 minutes becomes 2 hours and
        // 15 minutes.
        const bool show_target = !running() || (level.flags & LEVEL_DONE) || cycle_flag(CF_LEVEL_TIMERS);
        const int value = std::max<int>(show_target ? level.target : level.remaining, 0);
        time_hours = static_cast<std::uint8_t>(std::min(value / 60, 255));
        time_minutes = static_cast<std::int16_t>(value % 60);
        edit_value = static_cast<std::int16_t>(value);
        level_kind_state = time_hours == 0 ? 1 : 2;
        row_frame = time_hours == 0 ? 1 : 2;
        level_timer_kind = (level.flags & LEVEL_TIMER) ? 1 : 0;
    }
    level_timer_kind_other = level_timer_kind != 0 ? 0 : 1;
    previous_screen = SCREEN_LEVELS;
    previous_page = PAGE_LEVELS;
    page_mode_icon = (!cycle_flag(CF_LEVEL_TIMERS) && !(level.flags & LEVEL_EXCLUDED)) ? 1 : 0;
    screen_code = SCREEN_LEVEL_EDITOR;
    touch_flags |= INPUT_CONSUMED;
    show_page(PAGE_LEVEL_EDITOR, -1, 1);
    redraw_request = 1;
}

void show_level_replace_prompt()
{
    // Comes first because it saves screen_code, which is overwritten below.
    save_page_under_message();
    set_language_text(text_slots[1], kInUse);
    set_language_text(text_slots[2], kReplace);
    set_language_text(text_slots[3], kYes);
    set_language_text(text_slots[4], kNo);
    screen_code = SCREEN_LEVEL_REPLACE;
    // The focus starts on the second button, "no", so a plain confirmation does not replace the
    // level.
    show_message_box(MSGBOX_PAGE_TWO_LINES, 1, 0, 0);
    redraw_request = 1;
}

void show_level_refused_note(std::uint8_t no_reason)
{
    save_page_under_message();
    set_language_text(text_slots[1], kCannotPlace);
    if (no_reason == 0)
        set_language_text(text_slots[2], kLevelBusy);
    else
        clear_text(text_slots[2]);
    set_language_text(text_slots[3], kOk);
    screen_code = SCREEN_LEVEL_REFUSED;
    show_message_box(MSGBOX_PAGE_TWO_LINES, 0, 1, 0);
    redraw_request = 1;
}

// Tries the cases in order: unknown level or preset, no probe input, forced or free level, then an
// occupied one. When idle, an active level brings up the replace question; in a running cycle a
// level is reused only if it is done or stopped and no longer active. Whatever remains ends in the
// refusal note.
void assign_level_preset(std::uint8_t level_index, std::uint8_t preset_index, std::uint8_t force)
{
    // Scanned afresh here because both the check for a free input and place_preset depend on it.
    level_free_column = scan_levels();
    level_placing = 0;
    LevelRecord *level = level_index < levels_counted() ? record(level_index) : nullptr;
    const bool preset_known = preset_index < DISH_ROWS && preset_index < db_row_count;
    if (level == nullptr || !preset_known) {
        show_level_refused_note(0);
        return;
    }
    const LevelRecord &preset = dish_levels[preset_index];
    // The scan reports "none free" as 2 with multiprobe and as 1 with a single probe.
    const bool none_free = level_free_column == (multiprobe() ? 2 : 1);
    // A core-probe preset needs a free input, even when placed by force.
    if (none_free && (preset.flags & LEVEL_CORE_PROBE)) {
        show_level_refused_note(1);
        return;
    }
    if (force != 0 || (level->flags & LEVEL_FREE)) {
        place_preset(*level, preset);
        return;
    }
    if (running() && cycle_flag(CF_LEVEL_TIMERS)) {
        show_level_refused_note(0);
        return;
    }
    if (!running()) {
        if (level_is_active(*level))
            show_level_replace_prompt();
        else
            show_level_refused_note(0);
        return;
    }
    if (!level_is_active(*level) && (level->flags & (LEVEL_DONE | LEVEL_STOPPED))) {
        place_preset(*level, preset);
        return;
    }
    show_level_refused_note(0);
}

void level_row(std::int16_t row)
{
    kick();
    list_row_index = row;
    // The list runs down each column first: with 5 rows, row 2 of column 1 is position 7, which on
    // the second half is record 17, shown as level 18.
    const int position = paged_list.first + row + paged_list.rows * paged_list.drawing_column;
    const int index = level_of_position(position);
    // The page variables are shared by the rows, so they are cleared first; otherwise a row would
    // show values of the one drawn before it.
    time_hours = 0;
    time_minutes = 0;
    core_setpoint_value = 0;
    level_value_kind = 0;
    clear_text(name_text);
    if (index < 0) {
        level_number = 0;
        level_row_state = 0;
        row_frame = 0;
        level_row_icon = 21;
        return;
    }
    const int n = index + 1;
    level_number = static_cast<std::uint8_t>(n);
    LevelRecord &level = level_records[static_cast<std::size_t>(index)];
    // Drawing also tidies the record: a level without a target loses its other flags and becomes
    // free.
    if (level.target == 0)
        level.flags = LEVEL_FREE;
    const std::uint16_t f = level.flags;
    const bool staggered_set = cycle_flag(CF_LEVEL_TIMERS);
    std::uint8_t state = 0;
    std::uint8_t frame = 0;
    // The order sets the priority when several flags are present: an excluded level shows as
    // excluded even if it is done, and a load request comes before stopped and done.
    if (f & LEVEL_FREE) {
        state = 0;
        frame = 0;
    } else if (f & LEVEL_EXCLUDED) {
        state = 3;
        frame = 2;
    } else if (f & LEVEL_LOAD_NOW) {
        state = 4;
        frame = 5;
    } else if (f & LEVEL_STOPPED) {
        state = 3;
        frame = 2;
    } else if (f & LEVEL_DONE) {
        state = 2;
        frame = 3;
    } else if (staggered_set && !(f & LEVEL_LOADED)) {
        state = 3;
        frame = 2;
    } else {
        state = running() ? 1 : 0;
        frame = staggered_set ? 4 : 1;
    }
    level_row_state = state;
    row_frame = frame;
    std::uint8_t icon = 21;
    // Icons come in groups of four per state: core probe, time under an hour, time with hours,
    // done. State 1 with 90 minutes left gives 4 + 2 = 6. The highest state, 4, ends at 19, so 21
    // can stand for no icon.
    if (f & LEVEL_CORE_PROBE)
        icon = static_cast<std::uint8_t>(4 * state);
    else if (f & (LEVEL_TIMER | LEVEL_STAGGERED))
        icon = static_cast<std::uint8_t>(4 * state + 1);
    if (icon < 20) {
        if (f & LEVEL_DONE) {
            icon = static_cast<std::uint8_t>(4 * state + 3);
            level_value_kind = 4;
        } else if (f & LEVEL_CORE_PROBE) {
            if (running()) {
                // The input number is limited to the size of the temperature table. A running
                // cycle shows the measured temperature, an idle one the target.
                const std::size_t input = std::min<std::size_t>((f & LEVEL_PROBE_POINT_MASK) >> LEVEL_PROBE_POINT_SHIFT,
                                                                multiprobe_temps.size() - 1);
                core_setpoint_value = multiprobe_temps[input];
            } else {
                core_setpoint_value = level.target;
            }
            level_value_kind = 1;
        } else {
            // A staggered level that is not loaded yet still shows its full set time, because its
            // countdown is not shown before loading.
            const bool remaining = running() && ((f & LEVEL_TIMER) || (f & LEVEL_LOADED));
            const int value = std::max<int>(remaining ? level.remaining : level.target, 0);
            time_hours = static_cast<std::uint8_t>(std::min(value / 60, 255));
            time_minutes = static_cast<std::int16_t>(value % 60);
            if (time_hours != 0)
                icon = static_cast<std::uint8_t>(4 * state + 2);
            level_value_kind = time_hours != 0 ? 3 : 2;
        }
    }
    level_row_icon = icon;
    // In four columns a short position code replaces the name: level 6 with 5 rows shows as P02.
    if (paged_list.columns == 4) {
        char text[16];
        std::snprintf(text, sizeof text, "P%02d", std::clamp(twin_position(n, std::max<int>(paged_list.rows, 1)), 0, 99));
        wide_copy(name_text, to_wide(text));
    } else {
        wide_copy(name_text, list_row_texts[static_cast<std::size_t>(n)].data());
    }
}

// The outputs are cleared before the range check, so a row past the presets comes out blank. Both
// limits count: the array size and the number of rows in the database.
void level_preset_row(std::int16_t row)
{
    list_row_index = row;
    clear_text(text_slots[6]);
    edit_value = 0;
    level_row_icon = 0;
    if (row < 0 || row >= DISH_ROWS || row >= db_row_count)
        return;
    const LevelRecord &preset = dish_levels[static_cast<std::size_t>(row)];
    copy_record_name(text_slots[6], preset.name);
    // The kind icon: 10 a core-probe preset, 14 a timer.
    level_row_icon = (preset.flags & LEVEL_CORE_PROBE) ? 10 : 14;
    edit_value = preset.target;
}
