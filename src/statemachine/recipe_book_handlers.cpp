// recipe_book_handlers.cpp - the recipe book's screens.
//
// A recipe is loaded only from a row the cook sees, and only what loaded is
// opened: a read that fails leaves the list shown (the database alarm tells
// the failure). The marks the jobs act on are those of the list shown.
#include "statemachine/recipe_book_handlers.h"

#include "control/alarm_detect.h"
#include "control/cycle_operations.h"
#include "control/cycle_state.h"
#include "control/pending_edits.h"
#include "control/tray_timers.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/recipe_lists.h"
#include "data/recipe_transfer.h"
#include "data/recipe_write.h"
#include "data/working_recipe.h"
#include "frame/device_helpers.h"
#include "frame/input_devices.h"
#include "frame/wide_text.h"
#include "screen/keyboard.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screen/screen_kit.h"
#include "screens/cooking_page.h"
#include "screens/home_page.h"
#include "screens/level_pages.h"
#include "screens/phase_lists.h"
#include "screens/recipe_lists.h"
#include "screens/settings_pages.h"
#include "screens/ui_text.h"
#include "statemachine/common_tail.h"
#include "statemachine/handler_inputs.h"
#include "statemachine/job_pages.h"
#include "statemachine/password_entry.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <algorithm>

// Screen and page from which a category list, a levels recipe or a row of the recipe pages was
// opened. open_levels_recipe() sets the screen only and leaves the page as it was.
std::uint8_t recipe_origin_screen = 0;
std::int16_t recipe_origin_page = 0;
// The list a maker's recipe was opened from: the favourites, or the recipe pages. Both places set
// the pair before they build the phase list.
std::uint8_t recipe_origin_list = 0;
std::int16_t recipe_origin_list_page = 0;
std::uint8_t cooking_origin_screen = 0;
std::int16_t cooking_origin_page = 0;
// The name that name_text gets back when the recent recipes are left without a choice, or when the
// "no recipes" note closes.
WideText name_before_edit{};

namespace {

constexpr std::int16_t kConfirmPage = 707;
// These bits share their bytes with other flags, so they are set and cleared by mask; assigning a
// whole byte would lose its other bits.
constexpr std::uint8_t kLevelsNamed = 0x02;       // cycle_flags byte 8
constexpr std::uint8_t kLevelsLayoutLocked = 0x01; // cycle_flags byte 8
constexpr std::uint8_t kLevelsDefaultNames = 0x08; // cycle_flags byte 7


void copy_name(WideText &dest, const WideText &source) { wide_copy(dest, source.data()); }

// Copies dest.size() characters whatever the length of the text, without stopping at its end, so
// `source` must be at least as long as `dest`.
void name_into_recipe(RecipeText &dest, const WideText &source)
{
    for (std::size_t i = 0; i < dest.size(); ++i)
        dest[i] = source[i];
}

// The page's first button highlighted while it is pressed.
void touch_to_focus()
{
    // A redraw is asked for only when focus_set() returns true.
    if (focus_set(button_code))
        redraw_request = 95;
}

// Moves the focus by one button per pass, however many steps the encoder counted. When
// focus_prev() or focus_next() returns false, no redraw is asked for.
void encoder_to_focus()
{
    if (encoder_steps < 0 && focus_prev())
        redraw_request = 96;
    else if (encoder_steps > 0 && focus_next())
        redraw_request = 97;
}

// Screen 30: the row's load by its value, then what it opens.
void open_levels_recipe(std::uint8_t origin, std::int32_t value)
{
    // The origin and the stored marks are written before the load, so they stay changed even when
    // the read below fails and the list remains on screen.
    recipe_origin_screen = origin;
    recipe_stored = 1;
    save_as_new = 0;
    list_page_mode = 1;
    // A levels row of the user book is read here, because open_selected_row() reads only its
    // CATEGORY_USER rows. A favourite arrives already loaded by its list row, so it needs no
    // second read, only its layout flags.
    if (origin == SCREEN_USER_BOOK) {
        cycle_flags[8] &= static_cast<std::uint8_t>(~kLevelsNamed);
        read_recipe_db(RECIPE_OP_LOAD_LEVELS);
        if (recipe_read_failed())
            return;
    } else if ((cycle_flags[7] & kLevelsDefaultNames) == 0) {
        // Without the default-names bit a favourite opens with its layout locked; with the bit
        // set, the else branch below unlocks it. The named mark is dropped in both cases.
        cycle_flags[8] |= kLevelsLayoutLocked;
        cycle_flags[8] &= static_cast<std::uint8_t>(~kLevelsNamed);
    } else {
        cycle_flags[8] &= static_cast<std::uint8_t>(~(kLevelsLayoutLocked | kLevelsNamed));
    }
    for (std::size_t i = 0; i < working_recipe.recipe_name.size(); ++i)
        title_text[i] = working_recipe.recipe_name[i];
    set_language_text(text_slots[1], 402);
    list_half = 0;
    // The row's value carries the layout: a value of 20 gives level_mode 1, and 21 gives 2.
    // setup_level_list() takes the distance from the one-column value instead, so it gets 0 for
    // one column.
    level_mode = static_cast<std::uint8_t>(value - 19);
    setup_level_list(static_cast<std::uint8_t>(value - CATEGORY_LEVELS_ONE_COLUMN));
    show_levels_half(list_half, level_cursor);
}

// The selected row of the user book or the favourites, loaded and opened.
void open_selected_row(std::uint8_t origin)
{
    // Copied once, so that the row checked here is the row loaded below. A negative row (nothing
    // selected) or one past the end, which includes any row of an empty list, opens nothing.
    const std::int16_t row = list_selected_row;
    if (row < 0 || row >= static_cast<int>(recipe_list_count))
        return;
    recipe_list_row = static_cast<std::uint16_t>(row);
    const std::int32_t value = list_item_value(row);
    // State left by the recipe opened before is cleared ahead of the read, so the recipe loaded
    // next does not start out marked as changed or as a new one to save.
    phase_list_state = 0;
    recipe_changed = 0;
    save_as_new = 0;
    // The two lists load differently. A favourite is read by its row number, whatever kind of
    // recipe it is. A user-book row is read by name, so name_text must hold the row's text and
    // recipe_name_arg must point at it before the read.
    if (origin == SCREEN_FAVOURITES) {
        recipe_stored = 1;
        read_recipe_db(RECIPE_OP_LOAD_LIST_ROW);
    } else {
        copy_name(name_text, list_item_text(row));
        recipe_name_arg = name_text.data();
        shown_phase = 1;
        if (value == CATEGORY_USER)
            read_recipe_db(RECIPE_OP_LOAD_USER);
    }
    if (recipe_read_failed())
        return;
    // The order of cases: levels recipes first, then user recipes; what is left is handled as a
    // maker's recipe. A user-book levels row has not been read yet at this point;
    // open_levels_recipe() does that.
    if (value == CATEGORY_LEVELS_ONE_COLUMN || value == CATEGORY_LEVELS_TWO_COLUMNS) {
        open_levels_recipe(origin, value);
        return;
    }
    if (value == CATEGORY_USER) {
        shown_phase = 1;
        open_loaded_user_recipe(origin);
        return;
    }
    // A maker's recipe among the favourites: its phase list.
    pending_change_bits = 0;
    // Must name the favourites here, since open_recipe_page_row() writes the recipe pages into the
    // same pair, and an old value would point to the wrong list.
    recipe_origin_list = SCREEN_FAVOURITES;
    recipe_origin_list_page = PAGE_RECIPE_MULTISELECT;
    current_phase = shown_phase = 1;
    show_phase_list(0);
}

// The question of zone 12 of the user book and the favourites.
void ask_about_marks(std::uint8_t screen)
{
    // With nothing selected the row is negative; cast straight to 16 unsigned bits, -1 would
    // become 65535, so it is raised to 0 first.
    recipe_list_row = static_cast<std::uint16_t>(std::max<int>(list_selected_row, 0));
    popup_offset_x = popup_offset_y = 0;
    if (screen == SCREEN_USER_BOOK) {
        // Two or more marks choose a different pair of question lines from one mark or none. The
        // favourites have a single wording, and their own dialog style.
        const bool several = marked_count >= 2;
        open_confirm_dialog({several ? 603 : 227, several ? 604 : 228, 225, 226}, 0, 1, screen,
                            PAGE_RECIPE_MULTISELECT);
    } else {
        open_confirm_dialog({223, 224, 225, 226}, 0, 3, screen, PAGE_RECIPE_MULTISELECT);
    }
}

// Asks before a job on recipes; the job is only noted in job_code here, not run. It does not go
// through open_confirm_dialog() because it needs another screen code and a shifted popup, and that
// function sets the offsets to zero.
void open_job_confirmation(std::uint8_t job)
{
    job_code = job;
    // The page beneath is noted before screen_code and the page change below; taken later, the
    // popup would name itself as the screen to return to.
    previous_screen = screen_code;
    previous_page = current_page;
    constexpr int kLines[4] = {352, 353, 225, 226};
    for (std::size_t i = 0; i < 4; ++i)
        set_language_text(confirm_lines[i], kLines[i]);
    confirm_mode = 0;
    confirm_style = 0;
    popup_offset_x = -172;
    popup_offset_y = -150;
    screen_code = SCREEN_JOB_CONFIRM;
    show_page(kConfirmPage, 1, 1);
    consume_touch();
    redraw_request = 1;
}

// The multi-select list of screens 30, 7 and 112.
void handle_multiselect(std::uint8_t screen, std::uint8_t source)
{
    // One pass runs touch, encoder, confirm and back in that order without returning after a
    // touch. A touched zone may already have opened a dialog, so the later steps that leave or
    // rebuild the list first check that screen_code is still this list.
    const int rows = static_cast<int>(recipe_list_count);
    if (touch_pressed()) {
        touch_latch = 1;
        selected_item = static_cast<std::int16_t>(button_code);
        ui_activity = 1;
    }
    // The touch is tested before the consumed mark is cleared, so a touch that opened this page is
    // still marked at that test. The handlers below keep the same order.
    clear_consumed();
    bool open = false;
    if (touch_latch != 0) {
        const int zone = selected_item;
        // The first five zones are the visible rows, and a touch toggles the mark of the row it
        // hits: zone 2 with list_top_row 4 is row 6. With only three recipes, zones 3 and 4 do
        // nothing.
        if (zone < std::min(5, rows)) {
            toggle_recipe_mark(static_cast<std::int16_t>(zone + list_top_row), source);
        } else if (zone == 8) {
            if (list_up())
                redraw_request = 1;
        } else if (zone == 9) {
            if (list_down())
                redraw_request = 1;
        } else if (zone == 10 && screen != SCREEN_RECIPE_EXPORT_SELECT) {
            // Opening is only noted here and done further down, so that this button and the
            // confirm key share one path. The export list has no opening: it serves only to mark
            // rows.
            open = true;
        } else if (zone == 11 && screen == SCREEN_USER_BOOK) {
            if (rows > 0) {
                recipe_list_row = static_cast<std::uint16_t>(std::max<int>(list_selected_row, 0));
                set_favourites_selected_bg();
            }
        } else if (zone == 12) {
            if (screen == SCREEN_RECIPE_EXPORT_SELECT) {
                // An export needs at least one marked row; without marks a notice comes up in
                // place of the job's confirmation.
                if (marked_count > 0)
                    open_job_confirmation(JOB_EXPORT_RECIPES);
                else
                    open_confirm_dialog({236, 0, 0, 430}, 1, 2, screen, PAGE_RECIPE_MULTISELECT);
            } else if (rows > 0) {
                ask_about_marks(screen);
            }
        } else if (zone == 13) {
            show_recipe_multiselect(1, source);
            list_redraw();
            redraw_request = 1;
        }
        // The latch is dropped as soon as the zone has been served, so one touch does not act
        // again on the next pass.
        touch_latch = 0;
    }
    // The encoder scrolls by one row per pass, whatever the number of steps.
    if (encoder_steps < 0) {
        if (list_up())
            redraw_request = 1;
        ui_activity = 1;
    } else if (encoder_steps > 0) {
        if (list_down())
            redraw_request = 1;
        ui_activity = 1;
    }
    if (confirm_key() && screen != SCREEN_RECIPE_EXPORT_SELECT) {
        open = true;
        ui_activity = 1;
    }
    // Leaves the handler even when the load failed and the list is still shown; the touch is used
    // up either way, so the same touch does not start a second load.
    if (open && screen_code == screen) {
        open_selected_row(screen);
        consume_touch();
        return;
    }
    if (back_key() && screen_code == screen) {
        ui_activity = 1;
        // Each list goes back to where it belongs: the user book to the recipe menu, the
        // favourites to the home page with their row count emptied, and the export list to the
        // recipe management page.
        if (screen == SCREEN_USER_BOOK) {
            show_recipe_menu();
        } else if (screen == SCREEN_FAVOURITES) {
            recipe_list_count = 0;
            home_zone = 0;
            show_home_page(HOME_ICON_NONE);
        } else {
            show_recipe_management();
        }
        consume_touch();
        return;
    }
    // A long list scrolled to its last row is laid out again around it.
    const int longer_than = screen == SCREEN_FAVOURITES ? 8 : 5;
    // Lays out again only while the last row is selected and the top row is still more than seven
    // rows from the end. With 12 rows and row 11 selected, a top row of 4 qualifies (4 + 7 < 12),
    // a top row of 5 does not.
    if (screen_code == screen && redraw_request != 0 && rows > longer_than && list_selected_row == rows - 1 &&
        list_top_row + 7 < rows) {
        // The provider is set again with the same row count and the current selection, so the
        // selection survives the rebuild. It must match `source`, or the rows would come from the
        // other list.
        list_set_provider(source == LIST_SOURCE_USER ? select_recipe_row : favourite_row,
                          static_cast<std::int16_t>(rows), list_selected_row);
        show_page(PAGE_RECIPE_MULTISELECT, -1, 1);
    }
}

// Items of the page of nine shown on the recipe pages.
int items_on_page() { return std::max<int>(page_row_index(static_cast<std::int16_t>(recipe_page_total), list_half), 0); }

// Puts the cursor on the first item of the new page. With nine items to a page, page 2 (counted
// from 0) begins at item 18. The callers check the range; nothing is checked here.
void change_recipe_page(int page)
{
    recipe_list_cursor = static_cast<std::int16_t>(page * RECIPES_PER_PAGE);
    set_recipe_page(static_cast<std::uint8_t>(page));
    (void)paged_list_scroll(0);
}

// True while at least one item lies beyond the page shown. With nine to a page and 18 items, page
// 0 can go forward (9 < 18), page 1 cannot (18 < 18 is false).
bool can_page_forward() { return (list_half + 1) * RECIPES_PER_PAGE < static_cast<int>(recipe_page_total); }

// Opens the recipe under the cursor in one of three ways: a plain recipe as a phase list, a user
// row as an empty-handed levels page bearing its name, and a levels recipe read first and then
// shown in one or two columns.
void open_recipe_page_row()
{
    // This cursor counts through all pages, not within the one shown; handle_recipe_pages() adds
    // the page's offset before calling.
    const int item = recipe_list_cursor;
    if (item < 0 || item >= static_cast<int>(recipe_page_total))
        return;
    // Despite its name, the array is used here for the kind of recipe: its value is compared with
    // the category codes and picks the path below.
    const std::uint8_t layout = list_row_icons[static_cast<std::size_t>(item)];
    recipe_list_row = static_cast<std::uint16_t>(item);
    copy_name(name_text, list_item_text(item));
    // Set before the reads below, together with the name and the row. It points into name_text, so
    // changing name_text afterwards also changes what the argument says.
    recipe_name_arg = name_text.data();
    // A recipe counts as plain only when neither its category nor its own row says levels or user.
    // In a levels category this branch is skipped, whatever the row's value.
    if (recipe_category_flags[2] == 0 && layout != CATEGORY_LEVELS_ONE_COLUMN && layout != CATEGORY_LEVELS_TWO_COLUMNS &&
        layout != CATEGORY_USER) {
        pending_change_bits = 0;
        recipe_origin_list = SCREEN_RECIPE_PAGES;
        recipe_origin_list_page = PAGE_RECIPE_PAGES;
        phase_list_state = 0;
        recipe_changed = 0;
        read_recipe_db(RECIPE_OP_LOAD_BUILDER);
        if (recipe_read_failed())
            return;
        current_phase = shown_phase = 1;
        show_phase_list(0);
        return;
    }
    // Nothing is read from the database for this kind: the levels page opens unlocked, in
    // one-column mode, with the row's text as the recipe name.
    if (layout == CATEGORY_USER) {
        recipe_origin_screen = SCREEN_RECIPE_PAGES;
        recipe_origin_page = PAGE_CATEGORY_LIST;
        cycle_flags[8] &= static_cast<std::uint8_t>(~kLevelsLayoutLocked);
        level_mode = 1;
        recipe_from_builder = 0;
        name_into_recipe(working_recipe.recipe_name, name_text);
        cycle_flags[8] |= kLevelsNamed;
        show_levels_page(1);
        return;
    }
    // Kept at 0 until the read has succeeded, so a failed load does not leave a levels mode behind
    // on the recipe pages.
    level_mode = 0;
    read_recipe_db(RECIPE_OP_LOAD_BUILDER);
    if (recipe_read_failed())
        return;
    // A levels recipe shows no dials: no modifiable values is no error.
    if (recipe_db_error == RDB_NO_EDITS)
        recipe_db_error = RDB_OK;
    // The row decides between the columns, not the category: a two-column row gives 2, and any
    // other row that gets here gives 1. level_mode follows the same value.
    recipe_category_flags[2] = layout == CATEGORY_LEVELS_TWO_COLUMNS ? 2 : 1;
    level_mode = recipe_category_flags[2];
    recipe_from_builder = 1;
    category_group = 1;
    cycle_flags[8] |= kLevelsLayoutLocked;
    cycle_flags[8] &= static_cast<std::uint8_t>(~kLevelsNamed);
    show_levels_page(0);
    // The name read with the recipe replaces the row's text that served for the load, before the
    // levels are drawn.
    for (std::size_t i = 0; i < working_recipe.recipe_name.size(); ++i)
        name_text[i] = working_recipe.recipe_name[i];
    show_levels_half(list_half, level_cursor);
}

} // namespace

// Opens the common confirmation page. `lines` holds text numbers, and 0 means an empty line; that
// line is cleared, or the text of the dialog before would still show. The caller names the screen
// and page to return to, which need not be the current ones.
void open_confirm_dialog(const int (&lines)[4], std::uint8_t mode, std::uint8_t style, std::uint8_t return_screen,
                         std::int16_t return_page)
{
    for (std::size_t i = 0; i < 4; ++i) {
        if (lines[i] == 0)
            clear_text(confirm_lines[i]);
        else
            set_language_text(confirm_lines[i], lines[i]);
    }
    confirm_mode = mode;
    confirm_style = style;
    previous_screen = return_screen;
    previous_page = return_page;
    popup_offset_x = popup_offset_y = 0;
    screen_code = SCREEN_CONFIRM;
    show_page(kConfirmPage, 1, 1);
    consume_touch();
    redraw_request = 1;
}

// Call it right after the load and before any other read: the number of phases is taken from
// db_row_count, which belongs to the last query. A negative count is taken as 0.
void open_loaded_user_recipe(std::uint8_t origin)
{
    shown_phase_count = static_cast<std::uint16_t>(std::max(db_row_count, 0));
    recipe_phase_count = static_cast<std::uint8_t>(std::max(db_row_count, 0));
    save_as_new = 0;
    list_half = 0;
    current_phase = 1;
    if (origin == SCREEN_USER_BOOK) {
        recipe_stored = 1;
        // For a user-book recipe the automatic step follows the mode of the first phase: combi 2,
        // convection 0, steam 4. With another mode the index keeps its earlier value, and the
        // target is computed from that.
        switch (phase_table[1].MODO_COT & PHASE_MODE_MASK) {
        case PHASE_COMBI: auto_step_index = 2; break;
        case PHASE_CONVECTION: auto_step_index = 0; break;
        case PHASE_STEAM: auto_step_index = 4; break;
        default: break;
        }
        compute_auto_step_target();
    }
    // The cooking page's and the overview's back key return to this list.
    cooking_origin_screen = origin;
    cooking_origin_page = PAGE_RECIPE_MULTISELECT;
    // A recipe of one phase, or none, opens on the cooking page bound to phase 1; from two phases
    // on it opens on the running overview. The start hint is set only when it comes from the user
    // book.
    if (recipe_phase_count < 2) {
        screen_code = SCREEN_MANUAL_COOKING;
        if (origin == SCREEN_USER_BOOK) {
            start_hint = 1;
            set_language_text(cooking_lines[0], 25);
            set_language_text(cooking_lines[1], 26);
            status_badge_flags[BADGE_STEAM] = 0;
        }
        bind_phase_to_screen(1);
        status_bar_kind = 2;
        show_page(PAGE_COOKING, -1, 1);
        redraw_request = 1;
    } else {
        show_running_phases(0);
    }
    // More than 20 characters count as long: a name of 20 gives 0, one of 21 gives 1.
    title_is_long = text_length(name_text) > 20 ? 1 : 0;
}

// --- screen 5 -------------------------------------------------------------------

void handle_recipe_menu()
{
    // A touch both focuses its button and latches, so it is carried out in this same pass; the
    // encoder only moves the focus and waits for the confirm key.
    if (touch_pressed()) {
        touch_to_focus();
        touch_latch = 1;
        ui_activity = 1;
    }
    clear_consumed();
    if (encoder_steps != 0) {
        encoder_to_focus();
        ui_activity = 1;
    }
    if (back_key()) {
        ui_activity = 1;
        home_zone = 0;
        show_home_page(HOME_ICON_NONE);
        consume_touch();
        return;
    }
    if (!confirm_key() && touch_latch == 0)
        return;
    ui_activity = 1;
    if (focus_index == 0) {
        recipe_list_cursor = 0;
        show_favourite_select();
        // The "no recipes" note comes up only if the call above really ended on the user book and
        // its list is empty. Its return is the recipe menu, not the empty list.
        if (screen_code == SCREEN_USER_BOOK && recipe_list_count == 0) {
            row_frame = 0;
            show_no_recipes_row(236, SCREEN_RECIPE_MENU, PAGE_RECIPE_MENU);
        }
        consume_touch();
    } else if (focus_index == 1) {
        // The second button starts a new recipe by asking for its name. The manual page is reset
        // to one phase first, then the keyboard is opened as if from the cooking page, so the
        // keyboard's previous screen is that page and not this menu.
        keyboard_mark_key(20);
        shown_phase_count = 1;
        current_phase = 1;
        shown_phase = 1;
        reset_manual_page();
        clear_text(keyboard_text);
        keyboard_select_key(0);
        set_language_text(keyboard_prompt, 235);
        probe_test_mode = 0;
        previous_screen = SCREEN_MANUAL_COOKING;
        previous_page = PAGE_COOKING;
        new_recipe_naming = 1;
        selected_item = 0;
        // The entry starts as a lone cursor mark. It must come after clear_text() above, which
        // would otherwise wipe it.
        keyboard_text[0] = u'_';
        keyboard_shift = 0;
        keyboard_text_long = 0;
        accent_popup_shown = 0;
        accent_count = 0;
        keyboard_password_mode = 0;
        screen_code = SCREEN_KEYBOARD;
        show_page(PAGE_KEYBOARD, -1, 1);
        recipe_list_row = 0;
        save_as_new = 1;
        new_recipe_pending = 1;
        // Marks the touch as used and the page as a keyboard page in one step, in place of the
        // consume_touch() of the other branch.
        touch_flags |= INPUT_CONSUMED | INPUT_KEYBOARD_PAGE;
        redraw_request = 1;
    }
}

// --- screens 30, 7, 112 -------------------------------------------------------------

void handle_user_book() { handle_multiselect(SCREEN_USER_BOOK, LIST_SOURCE_USER); }

void handle_favourites()
{
    // Cleared on each pass, so a recipe opened from here does not keep the mark that
    // open_recipe_page_row() sets for levels recipes.
    recipe_from_builder = 0;
    handle_multiselect(SCREEN_FAVOURITES, LIST_SOURCE_FAVOURITES);
}

void handle_export_select() { handle_multiselect(SCREEN_RECIPE_EXPORT_SELECT, LIST_SOURCE_USER); }

// --- screens 9, 54, 101, 124 --------------------------------------------------------

void handle_category_list()
{
    // Kept in a local because the calls below change screen_code, while the later tests and the
    // return screen still need the list that was touched.
    const std::uint8_t screen = screen_code;
    category_group = screen == SCREEN_CATEGORY_LIST_0 ? 0
                     : screen == SCREEN_CATEGORY_LIST_1 ? 1
                     : screen == SCREEN_CATEGORY_LIST_2 ? 2
                                                        : 3;
    level_mode = 0;
    // Cleared on each pass and filled again only when a row of list 1 is chosen, so a levels
    // category chosen earlier does not colour the next one.
    recipe_category_flags = {};
    const int count = paged_list.count;
    if (touch_pressed()) {
        const int r = button_code;
        // In list 0 touches reach only the first eight rows; in the others the limit is the row
        // count. With `first` at 8 and 12 rows, zone 3 is row 11 and is taken, while zone 4 would
        // be row 12 and is ignored.
        const int limit = screen == SCREEN_CATEGORY_LIST_0 ? std::min(8, count) : count;
        if (r < 8 && paged_list.first + r < limit) {
            paged_list.slot = static_cast<std::int16_t>(r);
            (void)paged_list_scroll(10);
            touch_latch = 1;
        } else if (r == 8) {
            touch_latch = 1;
        }
        selected_item = static_cast<std::int16_t>(r);
        ui_activity = 1;
    }
    clear_consumed();
    if (encoder_steps != 0) {
        (void)paged_list_scroll(encoder_steps < 0 ? -1 : 1);
        ui_activity = 1;
    }
    if (back_key()) {
        ui_activity = 1;
        // Lists 0 and 1 are left for the home page, dropping the manual recipe; lists 2 and 3 are
        // reached from list 1 and go back to it.
        if (screen == SCREEN_CATEGORY_LIST_0 || screen == SCREEN_CATEGORY_LIST_1) {
            reset_manual_recipe();
            home_zone = 0;
            show_home_page(HOME_ICON_NONE);
        } else {
            category_group = 1;
            recipe_list_cursor = 0;
            show_recipe_category(1);
        }
        consume_touch();
        return;
    }
    // Kept apart from the touch because selected_item may still hold an older zone: the confirm
    // key opens the row under the cursor and never the help popup.
    const bool ok = confirm_key();
    if (!ok && touch_latch == 0)
        return;
    ui_activity = 1;
    category_index = static_cast<std::uint16_t>(std::max<int>(paged_list.cursor, 0));
    recipe_origin_screen = screen;
    recipe_origin_page = PAGE_CATEGORY_LIST;
    const std::int32_t value = list_item_value(category_index);
    // Only list 1 carries these codes. Element 2 holds the number of level columns, 0 for none,
    // and open_recipe_page_row() reads it later; the other elements are plain yes or no.
    if (screen == SCREEN_CATEGORY_LIST_1) {
        recipe_category_flags = {static_cast<std::uint8_t>(value == 13), static_cast<std::uint8_t>(value == 11),
                                 static_cast<std::uint8_t>(value == CATEGORY_LEVELS_ONE_COLUMN    ? 1
                                                           : value == CATEGORY_LEVELS_TWO_COLUMNS ? 2
                                                                                                  : 0),
                                 static_cast<std::uint8_t>(value == 14), static_cast<std::uint8_t>(value == 15),
                                 static_cast<std::uint8_t>(value == 16)};
    }
    // The help popup covers the list: the cursor is saved in recipe_list_cursor and the list's own
    // screen in previous_screen. Its provider replaces the list's, with three lines and no
    // selected row.
    if (!ok && selected_item == 8) {
        previous_screen = screen;
        list_page_mode = 1;
        recent_list_height = screen == SCREEN_CATEGORY_LIST_2 || screen == SCREEN_CATEGORY_LIST_3 ? 40 : 60;
        popup_offset_x = 20;
        popup_offset_y = -100;
        set_language_text(help_lines[0], 515);
        set_language_text(help_lines[1], 508);
        set_language_text(help_lines[2], 509);
        list_set_provider([](std::int16_t row) { help_line_row(row); }, 3, -1);
        recipe_list_cursor = static_cast<std::int16_t>(category_index);
        show_page(PAGE_HELP_POPUP, -1, 1);
        screen_code = SCREEN_HELP;
        consume_touch();
        redraw_request = 4;
        return;
    }
    // These two rows lead to a further list of categories, group 2 or 3, and not to recipes, so no
    // category name is taken.
    if (screen == SCREEN_CATEGORY_LIST_1 && (value == 30 || value == 40)) {
        category_group = value == 30 ? 2 : 3;
        recipe_list_cursor = 0;
        show_recipe_category(category_group);
        consume_touch();
        return;
    }
    // With param(184) set, a levels category does not open and the list stays as it is.
    if (screen == SCREEN_CATEGORY_LIST_1 && param(184) != 0 &&
        (value == CATEGORY_LEVELS_ONE_COLUMN || value == CATEGORY_LEVELS_TWO_COLUMNS))
        return;
    // The chosen name is kept twice: for the screen, where the recent recipes take it back as the
    // title, and in the working recipe.
    copy_name(shown_category_name, list_item_text(category_index));
    name_into_recipe(working_recipe.recipe_category_name, shown_category_name);
    recipe_list_cursor = 0;
    list_half = 0;
    show_recipe_pages();
    consume_touch();
}

// --- screen 15 ----------------------------------------------------------------------

void handle_recipe_pages()
{
    recipe_changed = 0;
    const int n = recipe_page_total;
    if (touch_pressed()) {
        const int r = button_code;
        selected_item = static_cast<std::int16_t>(r);
        // Zones below 10 are rows and count only when the page shown has that many items; 10 is
        // the dish information, 20 and 21 turn the page.
        if (r < items_on_page() && r < 10) {
            paged_list.slot = static_cast<std::int16_t>(r);
            (void)paged_list_scroll(10);
            touch_latch = 1;
        } else if (r == 10 || r == 20 || r == 21) {
            touch_latch = 1;
        }
        ui_activity = 1;
    }
    clear_consumed();
    if (encoder_steps != 0) {
        // The cursor from before the scroll tells when the end of the page is reached: if it did
        // not move, the page turns in the direction of the step, provided there is one.
        const std::int16_t before = paged_list.cursor;
        (void)paged_list_scroll(encoder_steps < 0 ? -1 : 1);
        if (paged_list.cursor == before && n > 10) {
            if (encoder_steps < 0 && list_half > 0)
                change_recipe_page(list_half - 1);
            else if (encoder_steps > 0 && can_page_forward())
                change_recipe_page(list_half + 1);
        }
        // Computed after a possible page turn, so it uses the new list_half. With nine to a page,
        // cursor 4 on page 1 is item 13.
        recipe_list_cursor = static_cast<std::int16_t>(paged_list.cursor + list_half * RECIPES_PER_PAGE);
        ui_activity = 1;
    }
    if (back_key()) {
        ui_activity = 1;
        recipe_list_cursor = 0;
        show_recipe_category(category_group);
        consume_touch();
        return;
    }
    const bool ok = confirm_key();
    if (!ok && touch_latch == 0)
        return;
    ui_activity = 1;
    recipe_list_cursor = static_cast<std::int16_t>(paged_list.cursor + list_half * RECIPES_PER_PAGE);
    // The confirm key gives -1, so a zone left from an earlier touch cannot turn the page or open
    // the dishes: the key opens the row.
    const int zone = ok ? -1 : selected_item;
    if (zone == 20 || zone == 21) {
        list_page_mode = 3;
        // At the first or the last page the arrow does nothing; the pages do not wrap round.
        if (zone == 20 && list_half > 0)
            change_recipe_page(list_half - 1);
        else if (zone == 21 && can_page_forward())
            change_recipe_page(list_half + 1);
        return;
    }
    if (zone == 10) {
        list_page_mode = 4;
        refresh_page();
        set_language_text(help_lines[0], 273);
        // The row must be set before the read, as the query for the dishes has no other argument
        // here.
        recipe_list_row = static_cast<std::uint16_t>(std::max<int>(recipe_list_cursor, 0));
        read_recipe_db(RECIPE_OP_LIST_DISHES);
        const int dishes = std::max(db_row_count, 0);
        // One row more than the dishes, for the heading in help_lines[0]. Four dishes give five
        // rows and a height of 120; with none, the heading stands alone.
        list_set_provider([](std::int16_t row) { help_line_row(row); }, static_cast<std::int16_t>(dishes + 1), -1);
        recent_list_height = static_cast<std::int16_t>(30 * dishes);
        popup_offset_x = 20;
        popup_offset_y = -100;
        show_page(PAGE_HELP_POPUP, -1, 1);
        screen_code = SCREEN_DISH_INFO;
        consume_touch();
        redraw_request = 1;
        return;
    }
    open_recipe_page_row();
    consume_touch();
}

// --- screen 4 -----------------------------------------------------------------------

void handle_dish_info()
{
    // Any touch closes the popup, wherever it falls, as do the confirm and back keys.
    const bool touched = touch_pressed();
    clear_consumed();
    if (!touched && !confirm_key() && !back_key())
        return;
    // Undoes the mode 4 set when the popup was opened, before the recipe pages are built again.
    list_page_mode = 0;
    ui_activity = 1;
    show_recipe_pages();
    consume_touch();
}

// --- screens 18, 27 -------------------------------------------------------------------

void handle_recent_recipes()
{
    bool leave = false;
    // Running out of time counts as the back key: the page beneath returns with its old names and
    // nothing is loaded.
    if (idle_timed_out()) {
        ui_activity = 1;
        leave = true;
    }
    if (touch_pressed()) {
        const int r = button_code;
        if (r < list_row_count && r < 6) {
            list_selected_row = static_cast<std::int16_t>(r + list_top_row);
            list_redraw();
            touch_latch = 1;
            redraw_request = 1;
        }
        ui_activity = 1;
    }
    clear_consumed();
    if (encoder_steps < 0 && list_up())
        redraw_request = 1;
    else if (encoder_steps > 0 && list_down())
        redraw_request = 1;
    if (encoder_steps != 0)
        ui_activity = 1;
    // START closes the list without loading the selected row, and only while no cycle runs.
    // run_state is left alone here; the page for cooking is just brought back.
    if (start_key() && run_state == RUN_IDLE) {
        clear_text(cooking_lines[0]);
        clear_text(cooking_lines[1]);
        start_hint = 0;
        ui_activity = 1;
        if (previous_screen == SCREEN_RUNNING_PHASES) {
            // Opened over the running overview: the recipe starts there.
            show_running_phases(list_half);
        } else {
            screen_code = SCREEN_MANUAL_COOKING;
            status_bar_kind = 2;
            show_page(PAGE_COOKING, -1, 1);
            redraw_request = 1;
        }
        consume_touch();
        return;
    }
    if (leave || back_key()) {
        ui_activity = 1;
        screen_code = previous_screen;
        // Title and name are put back before the page beneath is drawn, since both texts may have
        // changed while the list was up.
        wide_copy(title_text, shown_category_name.data());
        wide_copy(name_text, name_before_edit.data());
        if (screen_code == SCREEN_RUNNING_PHASES) {
            show_running_phases(list_half);
        } else {
            show_page(previous_page, -1, 1);
            redraw_request = 1;
        }
        consume_touch();
        return;
    }
    if (!confirm_key() && touch_latch == 0)
        return;
    ui_activity = 1;
    // Stops a choice on an empty list or with nothing selected, before the row number is cast to
    // unsigned for the load.
    if (list_selected_row < 0 || list_selected_row >= list_row_count)
        return;
    recipe_list_row = static_cast<std::uint16_t>(list_selected_row);
    read_recipe_db(RECIPE_OP_LOAD_LIST_ROW);
    if (recipe_read_failed())
        return;
    shown_phase = 1;
    current_phase = 1;
    // db_row_count is the number of phases just loaded, so it is taken before any other query can
    // change it.
    shown_phase_count = static_cast<std::uint16_t>(std::max(db_row_count, 0));
    recipe_phase_count = static_cast<std::uint8_t>(std::max(db_row_count, 0));
    if (previous_screen == SCREEN_RUNNING_PHASES) {
        // The half shown before belonged to the previous recipe, and the new one may have fewer
        // phases, so the overview starts from its first half.
        list_half = 0;
        show_running_phases(0);
    } else {
        // Phase 1 is bound before the page beneath is shown, so the page is drawn with the values
        // of the recipe just loaded.
        bind_phase_to_screen(1);
        keyboard_mark_key(20);
        for (std::size_t i = 0; i < working_recipe.recipe_name.size(); ++i)
            name_text[i] = working_recipe.recipe_name[i];
        screen_code = previous_screen;
        show_page(previous_page, -1, 1);
        redraw_request = 1;
    }
    consume_touch();
}

// --- screen 31 ----------------------------------------------------------------------

void handle_no_recipes()
{
    const bool touched = touch_pressed();
    clear_consumed();
    // Any input closes this note, START included, and so does the idle time.
    if (!touched && !confirm_key() && !back_key() && !start_key() && !idle_timed_out())
        return;
    ui_activity = 1;
    // Set ahead of the switch for the default case, where show_page() is given only a page number;
    // the other cases build their page with its own function.
    screen_code = list_return_screen;
    wide_copy(name_text, name_before_edit.data());
    recipe_list_cursor = 0;
    switch (list_return_screen) {
    case SCREEN_CATEGORY_LIST_0:
    case SCREEN_CATEGORY_LIST_1:
    case SCREEN_CATEGORY_LIST_2:
    case SCREEN_CATEGORY_LIST_3:
        show_recipe_category(category_group);
        break;
    case SCREEN_RECIPE_MENU: show_recipe_menu(); break;
    case SCREEN_HOME:
        home_zone = 0;
        show_home_page(HOME_ICON_NONE);
        break;
    case SCREEN_RECIPE_MANAGEMENT: show_recipe_management(); break;
    // The argument tells the two phase lists apart: 0 builds the list with adjustments, 1 the
    // plain one.
    case SCREEN_PHASE_LIST_EDITED: show_phase_list(0); break;
    case SCREEN_PHASE_LIST: show_phase_list(1); break;
    case SCREEN_RUNNING_PHASES: show_running_phases(list_half); break;
    default:
        show_page(list_return_page, -1, 1);
        redraw_request = 1;
        break;
    }
    consume_touch();
}

// --- screen 70 ----------------------------------------------------------------------

void handle_recipe_management()
{
    if (touch_pressed()) {
        touch_latch = 1;
        selected_item = static_cast<std::int16_t>(button_code);
        ui_activity = 1;
    }
    clear_consumed();
    if (back_key()) {
        ui_activity = 1;
        screen_code = SCREEN_SETTINGS_SUBMENU;
        show_settings_submenu();
        consume_touch();
        return;
    }
    // Only a touch chooses here; the confirm key has no effect on this page.
    if (touch_latch == 0)
        return;
    if (selected_item == 0) {
        count_user_recipes();
        // The export list opens only if the count was read and there is at least one user recipe;
        // otherwise this page stays and the touch is simply used up.
        if (!recipe_read_failed() && db_row_count > 0) {
            recipe_list_count = 0;
            recipe_list_cursor = 0;
            show_recipe_export_list();
        }
        consume_touch();
    } else if (selected_item == 1) {
        // The import is only asked about here. The confirmation uses up the touch and requests the
        // redraw itself.
        open_job_confirmation(JOB_IMPORT_RECIPES);
    }
}
