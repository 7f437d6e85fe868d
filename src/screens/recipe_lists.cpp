// recipe_lists.cpp - the recipe book's page builders and row providers.
//
// Item i of a list is list_row_texts[i + 1], list_row_values[i] and
// list_row_icons[i]. The multi-select list counts what it lists (the user
// recipes that RECIPE_OP_LIST_USER shows, levels recipes left out under
// P184), never every recipe of the book, and every read clears every mark, so
// that a job never acts on a row the cook did not see marked.
#include "screens/recipe_lists.h"

#include "control/cycle_state.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/recipe_lists.h"
#include "data/working_recipe.h"
#include "frame/device_helpers.h"
#include "frame/wide_text.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screen/screen_kit.h"
#include "screens/home_page.h"
#include "screens/ui_text.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <algorithm>
#include <cstdio>

// Turns database reads into list pages. A builder calls read_recipe_db, tests the result with
// recipe_read_failed, registers a row provider and shows the page; the provider then runs for each
// row drawn and puts that row's name and mark into the page variables. The multi-select lists
// share recipe_marks, marked_count and recipe_list_count, while the two-column lists share
// paged_list, with list_half as the page number. Builders that can fail save the calling screen
// and page before they set screen_code, so that the one-row notice can return there.
std::array<std::uint8_t, MULTISELECT_ROWS> recipe_marks{};
// Index into the whole list, not a row of the visible page. Drawing can move it too:
// select_recipe_row sets it to the row that holds the loaded recipe.
std::int16_t recipe_list_cursor = 0;
// Recipes in the whole category; paged_list.count holds only those of the page shown.
std::uint16_t recipe_page_total = 0;
// Stands in for the category name when the working recipe carries none, see show_recipe_pages.
WideText shown_category_name{};

namespace {

constexpr int kNoRecipes = 117;
constexpr int kNoData = 236;
constexpr int kDatabaseError = 413;
constexpr int kCategoryRows = 4;
constexpr int kRecipeRows = 5;

void kick() { (void)watchdog_command(WATCHDOG_KICK); }

// Needs static storage because list_item_text returns a reference to it for items out of range.
const WideText kEmptyText{};

void put_prefixed(const char *prefix, const WideText &name)
{
    // Built in a longer buffer and cut to a page text.
    std::array<char16_t, 50> buffer{};
    std::size_t n = 0;
    for (; prefix[n] != 0; ++n)
        buffer[n] = static_cast<char16_t>(prefix[n]);
    // The buffer starts as zeros and the bound keeps its last element untouched, so the text stays
    // terminated however long the name is. The prefix is copied without a bound; the ones used
    // here have two or four characters.
    for (std::size_t i = 0; i < name.size() && name[i] != 0 && n + 1 < buffer.size(); ++i)
        buffer[n++] = name[i];
    wide_copy(name_text, buffer.data());
}

// Compares texts held in arrays of different length. A RecipeText that fills its array has no
// terminator, so the list name must then end exactly at b.size(); this needs WideText to be at
// least one element longer. Two empty names count as equal.
bool names_equal(const WideText &a, const RecipeText &b)
{
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (a[i] != b[i])
            return false;
        if (a[i] == 0)
            return true;
    }
    return a[b.size()] == 0;
}

// Items beyond the mark array read as unmarked. show_user_list can register more rows than
// MULTISELECT_ROWS, so the provider may ask for such an item.
std::uint8_t mark_of(int item)
{
    return item >= 0 && item < MULTISELECT_ROWS ? recipe_marks[static_cast<std::size_t>(item)] : 0;
}

// The user recipes as listed: RECIPE_OP_LIST_USER, counted as shown.
void count_listed_user_recipes()
{
    read_recipe_db(RECIPE_OP_LIST_USER);
    // A failed read and a negative row count both become 0, which keeps a negative number from
    // turning into a huge unsigned count.
    recipe_list_count = recipe_read_failed() ? 0 : static_cast<std::uint16_t>(std::max(db_row_count, 0));
}

// The item of a paged list row: the first item of the page, the row and the column being drawn.
int paged_item(std::int16_t row)
{
    // With first 2, four rows per column, drawing column 1 and row 1, the item is 2 + 1 + 4 = 7.
    return paged_list.first + row + paged_list.rows * paged_list.drawing_column;
}

void set_page_counter(int page, int pages)
{
    char counter[16];
    std::snprintf(counter, sizeof counter, "%d/%d", page, pages);
    wide_copy(text_slots[3], to_wide(counter));
}

// The paged list of a category or recipe page: `columns` columns of at most
// `max_rows` rows of `count` items, the cursor kept on the page.
void set_paged_list(int count, int max_rows, std::int16_t column_page, ListRowProvider provider, int cursor)
{
    // The clear comes first because everything below fills the structure it resets.
    paged_list_clear();
    paged_list.columns = 2;
    // A short list also shortens the columns: 3 items with a maximum of 4 give 3 rows, so the
    // second column starts at item 3.
    paged_list.rows = static_cast<std::uint8_t>(std::min(count, max_rows));
    paged_list.count = static_cast<std::int16_t>(count);
    paged_list.column0_page = column_page;
    paged_list.row_provider = provider;
    // A cursor left over from a longer list lands on the last item, or on 0 when the list is
    // empty.
    if (cursor >= count)
        cursor = count > 0 ? count - 1 : 0;
    if (cursor < 0)
        cursor = 0;
    paged_list.cursor = static_cast<std::int16_t>(cursor);
    const int per_page = 2 * paged_list.rows;
    // Scrolls just far enough to make the cursor the last visible item. With 10 items in 4 rows a
    // page holds 8, so cursor 9 gives first 2 and slot 7. A cursor within the first 8 items leaves
    // first as paged_list_clear set it.
    if (per_page > 0 && cursor >= per_page)
        paged_list.first = static_cast<std::int16_t>(cursor - per_page + 1);
    paged_list.slot = static_cast<std::int16_t>(cursor - paged_list.first);
}

} // namespace

const WideText &list_item_text(int item)
{
    // Texts are shifted by one against values and icons, so the last item with a text is size() -
    // 2. The bound is therefore tested on the slot and not on the item.
    const std::size_t slot = static_cast<std::size_t>(item) + 1;
    return item >= 0 && slot < list_row_texts.size() ? list_row_texts[slot] : kEmptyText;
}

std::int32_t list_item_value(int item)
{
    return item >= 0 && static_cast<std::size_t>(item) < list_row_values.size()
               ? list_row_values[static_cast<std::size_t>(item)]
               : 0;
}

// A maker's recipe without modifiable values is loaded (status RDB_NO_EDITS,
// which the phase list's count of the edits clears).
bool recipe_read_failed()
{
    return recipe_db_error != RDB_OK && recipe_db_error != RDB_USER_FULL && recipe_db_error != RDB_NO_EDITS;
}

// Rounds up, so an exact multiple of RECIPES_PER_PAGE adds no empty page. An empty list still
// counts as one page, which keeps the counter at 1/1.
int recipe_page_count(int total) { return total <= 10 ? 1 : (total + RECIPES_PER_PAGE - 1) / RECIPES_PER_PAGE; }

// --- row providers -------------------------------------------------------------

void text_row(std::int16_t row)
{
    kick();
    list_row_index = row;
    title_is_long = 0;
    wide_copy(name_text, list_item_text(row).data());
    // Points into the shared name_text, so the text behind it changes as soon as another row is
    // drawn.
    recipe_name_arg = name_text.data();
}

void category_recipe_row(std::int16_t row)
{
    kick();
    const int item = paged_item(row);
    list_row_index = static_cast<std::int16_t>(item);
    // Only the low byte of the row value is kept as the category.
    row_category = static_cast<std::uint8_t>(list_item_value(item) & 0xFF);
    wide_copy(name_text, list_item_text(item).data());
    title_is_long = 0;
}

void paged_recipe_row(std::int16_t row)
{
    kick();
    // paged_item counts within the page shown, so the items of the earlier pages are added.
    // list_half must already hold the page being drawn; set_recipe_page sets it before the list is
    // registered.
    const int item = list_half * RECIPES_PER_PAGE + paged_item(row);
    list_row_index = static_cast<std::int16_t>(item);
    wide_copy(name_text, list_item_text(item).data());
    title_is_long = 1;
}

void select_recipe_row(std::int16_t row)
{
    kick();
    const int item = paged_item(row);
    list_row_index = static_cast<std::int16_t>(item);
    page_mode_icon = mark_of(item);
    title_is_long = 1;
    const WideText &name = list_item_text(item);
    const std::int32_t value = list_item_value(item);
    // The level prefixes depend on screen_code, so a builder has to set its code before it shows
    // the page, or the rows are drawn without them.
    const bool book = screen_code == SCREEN_USER_BOOK || screen_code == SCREEN_RECIPE_EXPORT_SELECT;
    if (book && value == CATEGORY_LEVELS_ONE_COLUMN)
        put_prefixed("ml- ", name);
    else if (book && value == CATEGORY_LEVELS_TWO_COLUMNS)
        put_prefixed("mlp-", name);
    else
        wide_copy(name_text, name.data());
    // Compares the name without its prefix. Drawing the row of the loaded recipe moves the cursor
    // there, so the next list built from recipe_list_cursor starts at that recipe.
    if (names_equal(name, working_recipe.recipe_name))
        recipe_list_cursor = static_cast<std::int16_t>(item);
}

void favourite_row(std::int16_t row)
{
    kick();
    list_row_index = row;
    page_mode_icon = mark_of(row);
    title_is_long = 1;
    const WideText &name = list_item_text(row);
    switch (list_item_value(row)) {
    case CATEGORY_LEVELS_ONE_COLUMN: put_prefixed("ml- ", name); break;
    case CATEGORY_LEVELS_TWO_COLUMNS: put_prefixed("mlp-", name); break;
    case CATEGORY_USER: wide_copy(name_text, name.data()); break;
    // Any value other than the two levels categories and CATEGORY_USER gets the star, on whatever
    // screen the list is drawn.
    default: put_prefixed("* ", name); break;
    }
}

// --- menus -----------------------------------------------------------------------

void show_recipe_menu()
{
    set_language_text(text_slots[1], 18);
    set_language_text(text_slots[2], 63);
    set_language_text(text_slots[3], 65);
    show_page(PAGE_RECIPE_MENU, 0, 1);
    screen_code = SCREEN_RECIPE_MENU;
    redraw_request = 1;
}

void show_recipe_management()
{
    set_language_text(title_text, 347);
    title_is_long = text_length(title_text) > 16 ? 1 : 0;
    set_language_text(text_slots[1], 350);
    // Leaves its result in db_row_count, which picks between text 362 for an empty book and the
    // three-digit count, for example 007.
    count_user_recipes();
    if (db_row_count == 0) {
        set_language_text(text_slots[2], 362);
    } else {
        char count[8];
        std::snprintf(count, sizeof count, "%03d", static_cast<int>(db_row_count));
        wide_copy(text_slots[2], wide_join_space(language_text(377), to_wide(count)));
    }
    set_language_text(text_slots[3], 348);
    pending_edit_count = 1;
    set_language_text(text_slots[4], 351);
    clear_text(text_slots[5]);
    set_language_text(text_slots[6], 349);
    // Page 721 also carries the display and export menu: its recipe body.
    menu_variant = 0;
    show_page(PAGE_RECIPE_MANAGEMENT, -1, 1);
    screen_code = SCREEN_RECIPE_MANAGEMENT;
    // Reset once the page is drawn, so the long-title setting does not carry over to the next
    // page.
    title_is_long = 0;
    redraw_request = 1;
}

// --- the multi-select list ------------------------------------------------------

void show_recipe_multiselect(std::uint8_t select_all, std::uint8_t source)
{
    // Read before the loop below rewrites the marks, because row 0 decides which way select-all
    // goes.
    const std::uint8_t first_mark = recipe_marks[0];
    paged_list_clear();
    // User recipes are read again only when no count is held, so a caller that has just listed
    // them keeps its rows. Favourites are read on every call.
    if (source == LIST_SOURCE_USER && recipe_list_count == 0) {
        count_listed_user_recipes();
    } else if (source == LIST_SOURCE_FAVOURITES) {
        read_recipe_db(RECIPE_OP_LIST_FAVOURITES);
        recipe_list_count = recipe_read_failed() ? 0 : static_cast<std::uint16_t>(std::max(db_row_count, 0));
    }
    const int count = std::min<int>(recipe_list_count, MULTISELECT_ROWS);
    // Select-all works as a switch on row 0. With 12 recipes listed and row 0 unmarked, all 12 are
    // marked and marked_count becomes 12; the next call finds row 0 marked and clears them all.
    // With select_all 0 the marks are always cleared.
    const std::uint8_t mark = select_all != 0 && first_mark == 0 ? 1 : 0;
    // Runs over the whole array and not just the listed rows, so no mark of an earlier, longer
    // list survives.
    for (int i = 0; i < MULTISELECT_ROWS; ++i)
        recipe_marks[static_cast<std::size_t>(i)] = i < count ? mark : 0;
    marked_count = recipe_marks[0] != 0 && select_all != 0 ? static_cast<std::uint16_t>(count) : 0;
    list_set_provider(source == LIST_SOURCE_USER ? select_recipe_row : favourite_row,
                      static_cast<std::int16_t>(count), recipe_list_cursor);
    show_page(PAGE_RECIPE_MULTISELECT, -1, 1);
}

void toggle_recipe_mark(std::int16_t row, std::uint8_t source)
{
    // The row must lie inside both the array and the list. A notice shown while recipe_list_count
    // is 0 therefore cannot be marked.
    if (row >= 0 && row < MULTISELECT_ROWS && row < static_cast<int>(recipe_list_count)) {
        std::uint8_t &mark = recipe_marks[static_cast<std::size_t>(row)];
        mark = mark != 0 ? 0 : 1;
        if (mark != 0)
            ++marked_count;
        else if (marked_count > 0)
            --marked_count;
        // The mark is drawn as a small page at its own origin. current_page is put back and the
        // origin returned to 0 before the full list page is shown below, which would otherwise be
        // drawn shifted.
        saved_page = current_page;
        subpage_origin_x = 334;
        subpage_origin_y = 69;
        show_page(PAGE_RECIPE_MARK, -1, 0);
        current_page = saved_page;
        subpage_origin_x = subpage_origin_y = 0;
    }
    recipe_list_cursor = row;
    paged_list_clear();
    if (source == LIST_SOURCE_USER) {
        if (recipe_list_count == 0)
            count_listed_user_recipes();
        list_set_provider(select_recipe_row, static_cast<std::int16_t>(recipe_list_count), recipe_list_cursor);
    } else {
        if (recipe_list_count == 0) {
            read_recipe_db(RECIPE_OP_LIST_FAVOURITES);
            recipe_list_count = recipe_read_failed() ? 0 : static_cast<std::uint16_t>(std::max(db_row_count, 0));
        }
        list_set_provider(favourite_row, static_cast<std::int16_t>(recipe_list_count), recipe_list_cursor);
    }
    show_page(PAGE_RECIPE_MULTISELECT, -1, 1);
    redraw_request = 1;
}

// Shows one message as the only row of the multi-select page. The return screen and page come from
// the caller, because screen_code is overwritten here.
void show_no_recipes_row(int text, std::uint8_t return_screen, std::int16_t return_page)
{
    clear_text(text_slots[3]);
    show_recipe_multiselect(0, LIST_SOURCE_USER);
    paged_list_clear();
    // Written only after show_recipe_multiselect, which reads the user list again when
    // recipe_list_count is 0 and may refill the row texts.
    set_language_text(list_row_texts[1], text);
    // The user category gets no prefix in select_recipe_row, so the message is shown as it is.
    list_row_values[0] = CATEGORY_USER;
    list_return_screen = return_screen;
    list_return_page = return_page;
    screen_code = SCREEN_NO_RECIPES;
    marked_count = 0;
    recipe_marks.fill(0);
    list_set_provider(select_recipe_row, 1, 0);
    show_page(PAGE_RECIPE_MULTISELECT, -1, 1);
    redraw_request = 1;
}

namespace {

// Twins: the export choice (112) and the user book with its favourite marking (30).
void show_user_list(bool export_list)
{
    const std::uint8_t caller = screen_code;
    const std::int16_t caller_page = current_page;
    set_language_text(text_slots[1], export_list ? 347 : 64);
    set_language_text(text_slots[2], 66);
    read_recipe_db(RECIPE_OP_LIST_USER);
    if (recipe_read_failed()) {
        // Never the caller's handler over a list page: the error, then back.
        const std::int32_t error = recipe_db_error;
        row_frame = export_list ? 1 : 0;
        phase_temp_mark = 0;
        recipe_list_count = 0;
        show_no_recipes_row(kDatabaseError, caller, caller_page);
        recipe_db_error = error;
        return;
    }
    // Set before any page is drawn, since select_recipe_row looks at screen_code to choose the
    // level prefixes.
    screen_code = export_list ? SCREEN_RECIPE_EXPORT_SELECT : SCREEN_USER_BOOK;
    clear_text(text_slots[3]);
    row_frame = export_list ? 1 : 0;
    phase_temp_mark = 0;
    // The row count and the status are copied because an empty list makes show_recipe_multiselect
    // read again, which changes both.
    const std::int32_t listed = std::max(db_row_count, 0);
    const std::int32_t error = recipe_db_error;
    // The marks of the list just read, all cleared; the count is what is listed.
    recipe_list_count = static_cast<std::uint16_t>(listed);
    show_recipe_multiselect(0, LIST_SOURCE_USER);
    recipe_db_error = error;
    paged_list_clear();
    recipe_list_limit = USER_RECIPE_LIMIT;
    if (listed > 0) {
        list_set_provider(select_recipe_row, static_cast<std::int16_t>(listed), recipe_list_cursor);
    } else {
        // An empty book still gets one row, holding a notice. recipe_list_count stays apart from
        // that row, so toggle_recipe_mark does not take it for a recipe.
        set_language_text(list_row_texts[1], kNoData);
        list_set_provider(select_recipe_row, 1, 0);
    }
    show_page(PAGE_RECIPE_MULTISELECT, -1, 1);
    redraw_request = 1;
}

} // namespace

void show_recipe_export_list() { show_user_list(true); }

void show_favourite_select() { show_user_list(false); }

void show_favourites()
{
    const std::uint8_t caller = screen_code;
    const std::int16_t caller_page = current_page;
    set_language_text(text_slots[1], 21);
    set_language_text(text_slots[2], 66);
    // Called with select_all 0 to clear the marks. The read that follows supplies the status and
    // the count used for the rest of the page.
    show_recipe_multiselect(0, LIST_SOURCE_FAVOURITES);
    read_recipe_db(RECIPE_OP_LIST_FAVOURITES);
    clear_text(text_slots[3]);
    row_frame = 2;
    phase_temp_mark = 1;
    recipe_list_limit = USER_RECIPE_LIMIT;
    if (recipe_read_failed()) {
        const std::int32_t error = recipe_db_error;
        recipe_list_count = 0;
        show_no_recipes_row(kDatabaseError, caller, caller_page);
        row_frame = 2;
        recipe_db_error = error;
        return;
    }
    recipe_list_count = static_cast<std::uint16_t>(std::max(db_row_count, 0));
    if (recipe_list_count == 0) {
        // No favourite: the notice, returning home.
        set_language_text(list_row_texts[1], kNoRecipes);
        list_return_screen = SCREEN_HOME;
        list_return_page = PAGE_HOME;
        screen_code = SCREEN_NO_RECIPES;
        // The notice takes one row although recipe_list_count is 0, so it can be shown but not
        // marked.
        list_set_provider(favourite_row, 1, 0);
    } else {
        screen_code = SCREEN_FAVOURITES;
        list_set_provider(favourite_row, static_cast<std::int16_t>(recipe_list_count), recipe_list_cursor);
    }
    show_page(PAGE_RECIPE_MULTISELECT, -1, 1);
    redraw_request = 1;
}

// --- the maker's book ------------------------------------------------------------

void show_recipe_category(std::uint8_t group)
{
    // Both tables are indexed by group and must keep the same order: entry 2 reads the 30s
    // categories and answers on SCREEN_CATEGORY_LIST_2. A group above 3 falls back to 0.
    static constexpr std::int32_t kOperation[4] = {RECIPE_OP_LIST_CATEGORIES_LOW, RECIPE_OP_LIST_CATEGORIES_MID,
                                                   RECIPE_OP_LIST_CATEGORIES_30S, RECIPE_OP_LIST_CATEGORIES_40S};
    static constexpr std::uint8_t kScreen[4] = {SCREEN_CATEGORY_LIST_0, SCREEN_CATEGORY_LIST_1,
                                                SCREEN_CATEGORY_LIST_2, SCREEN_CATEGORY_LIST_3};
    if (group > 3)
        group = 0;
    const std::uint8_t caller = screen_code;
    const std::int16_t caller_page = current_page;
    read_recipe_db(kOperation[group]);
    int count = std::max(db_row_count, 0);
    const bool failed = recipe_read_failed();
    if (failed || count == 0) {
        const std::int32_t error = recipe_db_error;
        // A failed read returns where the cook was; an empty group goes home.
        list_return_screen = failed ? caller : static_cast<std::uint8_t>(SCREEN_HOME);
        list_return_page = failed ? caller_page : PAGE_HOME;
        screen_code = SCREEN_NO_RECIPES;
        // The notice is passed on as a list of one item, so the paged list below is built the same
        // way as for real categories.
        db_row_count = 1;
        count = 1;
        set_language_text(list_row_texts[1], failed ? kDatabaseError : kNoRecipes);
        // Clears the value left in row 0, since category_recipe_row copies it into row_category
        // while drawing the notice.
        list_row_values[0] = 0;
        recipe_db_error = error;
    } else {
        selected_item = 0;
        screen_code = kScreen[group];
    }
    // Four rows in two columns show up to 8 categories; with more, the list scrolls to keep the
    // cursor visible.
    set_paged_list(count, kCategoryRows, PAGE_CATEGORY_COLUMN, category_recipe_row, recipe_list_cursor);
    list_page_mode = 0;
    show_page(PAGE_CATEGORY_LIST, -1, 1);
    (void)paged_list_scroll(0);
    redraw_request = 3;
}

// Pages count from 0 here and from 1 in the counter, so half 1 of 3 pages shows 2/3. It relies on
// recipe_page_total, which show_recipe_pages sets from its read.
void set_recipe_page(std::uint8_t half)
{
    const int total = recipe_page_total;
    list_half = half;
    set_page_counter(half + 1, recipe_page_count(total));
    const int items = std::max<int>(page_row_index(static_cast<std::int16_t>(total), half), 0);
    // The cursor stays on the page shown: its item on this page.
    const int cursor = recipe_list_cursor - half * RECIPES_PER_PAGE;
    set_paged_list(items, kRecipeRows, PAGE_RECIPE_PAGES_COLUMN, paged_recipe_row, cursor);
}

void show_recipe_pages()
{
    const std::uint8_t caller = screen_code;
    const std::int16_t caller_page = current_page;
    read_recipe_db(RECIPE_OP_LIST_BUILDER_RANGE);
    const bool failed = recipe_read_failed();
    recipe_page_total = failed ? 0 : static_cast<std::uint16_t>(std::max(db_row_count, 0));
    const bool one_page = recipe_page_total <= 10;
    recent_list_height = one_page ? 70 : 0;
    status_bar_kind = one_page ? 15 : 16;
    if (failed || recipe_page_total == 0) {
        const std::int32_t error = recipe_db_error;
        // A failed read returns to the calling screen, while an empty category returns to the
        // category list.
        list_return_screen = failed ? caller : static_cast<std::uint8_t>(SCREEN_CATEGORY_LIST_1);
        list_return_page = failed ? caller_page : PAGE_CATEGORY_LIST;
        screen_code = SCREEN_NO_RECIPES;
        db_row_count = 1;
        set_language_text(list_row_texts[1], failed ? kDatabaseError : kNoRecipes);
        recipe_db_error = error;
        list_page_mode = 3;
        set_page_counter(1, 1);
        // Uses category_recipe_row because paged_recipe_row would add list_half pages to the
        // index. The notice is item 0 and has to appear whichever page was shown last.
        set_paged_list(1, kRecipeRows, PAGE_RECIPE_PAGES_COLUMN, category_recipe_row, 0);
    } else {
        screen_code = SCREEN_RECIPE_PAGES;
        list_page_mode = 3;
        // A cursor beyond the category (another category was shown) starts it over.
        if (recipe_list_cursor < 0 || recipe_list_cursor >= static_cast<int>(recipe_page_total))
            recipe_list_cursor = 0;
        const int pages = recipe_page_count(recipe_page_total);
        std::uint8_t half = list_half;
        // The cursor wins over the page shown last: if its item lies on another page, that page is
        // opened, never one past the last.
        if (recipe_page_total > 10 && recipe_list_cursor / RECIPES_PER_PAGE != half)
            half = static_cast<std::uint8_t>(std::min(recipe_list_cursor / RECIPES_PER_PAGE, pages - 1));
        // A single-page category, or a page number left from a longer one, starts at page 0.
        if (recipe_page_total <= 10 || half >= pages)
            half = 0;
        set_recipe_page(half);
    }
    // Fills in the name only when it is empty, so a category name already in the working recipe is
    // kept and becomes the title.
    if (working_recipe.recipe_category_name[0] == 0)
        for (std::size_t i = 0; i < working_recipe.recipe_category_name.size(); ++i)
            working_recipe.recipe_category_name[i] = shown_category_name[i];
    for (std::size_t i = 0; i < working_recipe.recipe_category_name.size(); ++i)
        title_text[i] = working_recipe.recipe_category_name[i];
    // The recipe's name array may be full and without a terminator, so one is added behind it.
    // title_text must therefore be at least one element longer.
    title_text[working_recipe.recipe_category_name.size()] = 0;
    show_page(PAGE_RECIPE_PAGES, -1, 1);
    (void)paged_list_scroll(0);
    redraw_request = 32;
}
