// recipe_lists.cpp - the list codes of read_recipe_db and the recently used ring.
//
// Each list opens its book, fills the row buffers within their sizes (400
// rows, 10 categories, 35 favourites per book, 20 dishes and dish levels) and
// closes it on every path, kicking the watchdog per row. A statement that
// fails records RDB_LIST_FAILED (or the dish codes' own errors) and leaves
// text 236 in slot 1, so a broken or locked database is never taken for an
// empty one. The ring keeps the last 15 different names and lists all it
// keeps, newest first.
#include "data/recipe_lists.h"

#include "data/db_support.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/working_recipe.h"
#include "frame/device_helpers.h"
#include "frame/wide_text.h"
#include "screen/page_vars.h"
#include "screens/level_pages.h"

#include <algorithm>

// Every list here works on globals shared with the other recipe modules: a query's rows are copied
// into these buffers, and db_row_count is both the next free row and the final count. Row r has
// its text in list_row_texts[r + 1] and its value in list_row_values[r], and slot 1 doubles as the
// place for the "No data" text. The lists build on each other: listing categories leaves the
// category numbers that list_builder_recipes picks from, and that in turn leaves the names and
// current_category that list_dishes looks up. The book lists count up from the db_row_count they
// find, so it must be 0 on entry.
std::array<WideText, LIST_ROWS + 1> list_row_texts{};
std::array<std::int32_t, LIST_ROWS> list_row_values{};
std::array<std::uint8_t, LIST_ROWS> list_row_icons{};
// Dishes are written from index 1; index 0 receives text 236 when the dish query fails.
std::array<WideText, DISH_ROWS + 1> help_lines{};
// A slot whose first unit is 0 is free, and list_recent_recipes skips it.
std::array<WideText, RECENT_RECIPES> recent_recipes{};
// The slot the next name goes into. It is 0 only while nothing has been added since the start or
// the last clear; after an add it lies between 1 and RECENT_RECIPES, because the wrap to 0 is put
// off until the next add.
std::int32_t recent_next = 0;

namespace {

// The join gives one row per recipe name in the bound language, so a recipe without a name in that
// language is not listed. The recipe with ID 0 is left out.
constexpr const char *kUserList =
    "SELECT RICETTA.ID_RICETTA, LINGUA_RICETTA.NOME, RICETTA.CATEGORIA FROM LINGUA_RICETTA, RICETTA WHERE "
    "(RICETTA.ID_RICETTA!=0 AND LINGUA_RICETTA.RICETTA=RICETTA.ID_RICETTA AND LINGUA_RICETTA.ID_LINGUA=:lingua) "
    "ORDER BY LINGUA_RICETTA.NOME;";
// The transfer copy's list: every name of every language is one row.
constexpr const char *kCopyList =
    "SELECT RICETTA.ID_RICETTA, LINGUA_RICETTA.NOME, RICETTA.CATEGORIA FROM LINGUA_RICETTA, RICETTA WHERE "
    "(RICETTA.ID_RICETTA!=0 AND LINGUA_RICETTA.RICETTA=RICETTA.ID_RICETTA) ORDER BY LINGUA_RICETTA.NOME;";
// Both bounds are inclusive, so a single category is asked for by binding the same number twice.
// Rows come in the stored ORDINE, not by name.
constexpr const char *kBuilderRange =
    "SELECT RICETTA.ID_RICETTA, LINGUA_RICETTA.NOME, RICETTA.MULTILIVELLO FROM LINGUA_RICETTA, RICETTA WHERE "
    "(RICETTA.ID_RICETTA!=0 AND LINGUA_RICETTA.RICETTA=RICETTA.ID_RICETTA AND LINGUA_RICETTA.ID_LINGUA=:lingua "
    "AND RICETTA.CATEGORIA>=:categoria AND RICETTA.CATEGORIA<=:categoria1) ORDER BY RICETTA.ORDINE;";
constexpr const char *kCategoriesLow =
    "SELECT LINGUA_CATEGORIA.NOME, CATEGORIA FROM LINGUA_CATEGORIA WHERE LINGUA_CATEGORIA.ID_LINGUA=:lingua AND "
    "LINGUA_CATEGORIA.CATEGORIA<:categoria ORDER BY LINGUA_CATEGORIA.ORDINE;";
// Both bounds are exclusive: 30 and 40 give the categories 31 to 39.
constexpr const char *kCategoriesBetween =
    "SELECT LINGUA_CATEGORIA.NOME, LINGUA_CATEGORIA.CATEGORIA FROM LINGUA_CATEGORIA WHERE "
    "LINGUA_CATEGORIA.ID_LINGUA=:lingua AND LINGUA_CATEGORIA.CATEGORIA>:categoria AND "
    "LINGUA_CATEGORIA.CATEGORIA<:categoria_end ORDER BY LINGUA_CATEGORIA.ORDINE;";
// The favourite mark is the text '*' (single quotes: a string literal in
// every SQLite build, also one without double-quoted strings).
constexpr const char *kFavourites =
    "SELECT LINGUA_RICETTA.NOME, RICETTA.CATEGORIA FROM RICETTA, LINGUA_RICETTA WHERE "
    "(RICETTA.ID_RICETTA=LINGUA_RICETTA.RICETTA AND LINGUA_RICETTA.ID_LINGUA=:lingua AND RICETTA.PREFERITI='*') "
    "ORDER BY LINGUA_RICETTA.NOME;";
// The name must match exactly in the current language and within one category. find_dish_recipe
// runs it a second time with another :categoria.
constexpr const char *kFindDishRecipe =
    "SELECT LINGUA_RICETTA.RICETTA FROM LINGUA_RICETTA, RICETTA WHERE RICETTA.ID_RICETTA=LINGUA_RICETTA.RICETTA "
    "AND LINGUA_RICETTA.NOME=:nome AND LINGUA_RICETTA.ID_LINGUA=:lingua AND RICETTA.CATEGORIA=:categoria;";
constexpr const char *kDishes = "SELECT NOME_PIETANZA FROM PIETANZA WHERE (PIETANZA.ID_LINGUA=:lingua AND "
                                "PIETANZA.RICETTA=:ricetta) ORDER BY ID;";
// The column order is what list_dish_levels reads by index: 1 type, 2 value, 3 start value, 4
// name. A level without a name in the bound language drops out through the join.
constexpr const char *kDishLevels =
    "SELECT PIETANZA_LIVELLO.ID, PIETANZA_LIVELLO.TIPO, PIETANZA_LIVELLO.VALORE, PIETANZA_LIVELLO.VAL_START, "
    "LINGUA_PIETANZA_LIVELLO.NOME_LIVELLO FROM PIETANZA_LIVELLO,  LINGUA_PIETANZA_LIVELLO WHERE "
    "(LINGUA_PIETANZA_LIVELLO.ID_LINGUA=:lingua AND PIETANZA_LIVELLO.RICETTA=:ricetta AND "
    "PIETANZA_LIVELLO.ID=LINGUA_PIETANZA_LIVELLO.ID) ORDER BY ORDINE_VIS;";

void kick() { (void)watchdog_command(WATCHDOG_KICK); }

// Leaves the result in recipe_db_rc as well, so that callers which only learn "failed" can still
// report the SQLite code.
int step(sqlite3_stmt *s)
{
    kick();
    const int rc = sqlite3_step(s);
    recipe_db_rc = rc;
    return rc;
}

// On failure the caller's own error code is recorded, which lets the same helper serve the lists
// and the dish codes. The false result ends the && chain of the caller before anything is bound to
// a statement that does not exist.
bool prepare(sqlite3 *db, const char *text, Statement &s, std::int32_t error)
{
    const int rc = db_prepare(db, text, s);
    recipe_db_rc = rc;
    return rc == SQLITE_OK || rdb_fail(error, rc);
}

// Turns a bind result into a link of the same && chain: the first bind that fails records its
// error and the later ones are not tried.
bool bound(int rc, std::int32_t error) { return rc == SQLITE_OK || rdb_fail(error, rc); }

// A list that cannot be read: its error, text 236 in slot 1 and no rows.
void list_failed(std::int32_t error, int rc, std::int32_t first_value)
{
    (void)rdb_fail(error, rc);
    set_empty_list_text();
    // Callers pass the value that row 0 shall carry beside the "No data" text: CATEGORY_USER for
    // the user list, 0 for the maker's lists.
    list_row_values[0] = first_value;
    // Rows already copied before the failure stay in the buffers but no longer count, so a list
    // that broke off halfway is not shown as a shorter one.
    db_row_count = 0;
}

void put_row_text(std::size_t row, sqlite3_stmt *s, int column)
{
    WideText &slot = list_row_texts[row + 1];
    db_column_text16(s, column, slot.data(), WIDE_TEXT_UNITS);
    // The last unit is set to 0 whatever the copy did, so a name that fills the slot still ends.
    slot[WIDE_TEXT_UNITS] = 0;
}

// Only the two level categories keep their number; any other stored category becomes 9. A user
// recipe stored with category 13, for example, is listed with value 9.
std::int32_t user_row_value(int category)
{
    return category == CATEGORY_LEVELS_ONE_COLUMN || category == CATEGORY_LEVELS_TWO_COLUMNS ? category
                                                                                             : CATEGORY_USER;
}

struct FavouriteRow {
    WideText name;
    std::int32_t value;
};

// The favourites of one book into `rows`; false (with the error recorded) when
// the book cannot be read.
bool read_favourites(sqlite3 *&handle, void (*opener)(), bool user_book, std::array<FavouriteRow, FAVOURITES_PER_BOOK> &rows,
                     int &count)
{
    count = 0;
    opener();
    // Declared before the statement and therefore destroyed after it: the statement must be
    // finalized first, since SQLite does not close a connection that still has open statements.
    DbCloser closer(handle);
    if (!handle)
        return false;
    Statement s;
    if (!prepare(handle, kFavourites, s, RDB_LIST_FAILED) || !bound(bind_language(s.get()), RDB_LIST_FAILED))
        return false;
    int rc = SQLITE_DONE;
    // The count is tested before the step, so a full buffer ends the loop without fetching another
    // row. Further favourites of the book are left out without an error.
    while (count < FAVOURITES_PER_BOOK && (rc = step(s.get())) == SQLITE_ROW) {
        FavouriteRow &row = rows[static_cast<std::size_t>(count++)];
        db_column_text16(s.get(), 0, row.name.data(), WIDE_TEXT_UNITS);
        row.name[WIDE_TEXT_UNITS] = 0;
        const int category = sqlite3_column_int(s.get(), 1);
        row.value = user_book ? user_row_value(category) : category;
    }
    // With a full buffer rc still holds SQLITE_ROW from the last row, which is no failure; only a
    // loop that ended early has to have ended with SQLITE_DONE.
    if (count < FAVOURITES_PER_BOOK && rc != SQLITE_DONE)
        return rdb_fail(RDB_LIST_FAILED, rc);
    return true;
}

// Looks up the maker's recipe `name` of current_category (and of 21 when
// `retry_21`, or when the category is 20) into recipe_id. 1 found, 0 not
// found, -1 the look-up cannot be made.
int find_dish_recipe(const char16_t *name, bool always_retry_21)
{
    Statement s;
    if (db_prepare(builder_db, kFindDishRecipe, s) != SQLITE_OK)
        return -1;
    if (bind_name(s.get(), ":nome", name) != SQLITE_OK || bind_language(s.get()) != SQLITE_OK ||
        db_bind_int(s.get(), ":categoria", current_category) != SQLITE_OK)
        return -1;
    int rc = step(s.get());
    // Only a clean "no row" leads to the second try; an error goes straight to the -1 at the end.
    // Level recipes of 20 and 21 are listed together, so a name picked under 20 may be stored
    // under 21.
    if (rc == SQLITE_DONE && (always_retry_21 || current_category == CATEGORY_LEVELS_ONE_COLUMN)) {
        // SQLite refuses to bind to a statement that has been stepped and not reset. The reset
        // keeps the name and the language bound, so only the category is bound again.
        sqlite3_reset(s.get());
        if (db_bind_int(s.get(), ":categoria", CATEGORY_LEVELS_TWO_COLUMNS) != SQLITE_OK)
            return -1;
        rc = step(s.get());
    }
    if (rc == SQLITE_ROW) {
        // recipe_id is a global: the dish queries of both callers bind it right after a successful
        // look-up. It is left as it was when nothing is found.
        recipe_id = static_cast<std::int16_t>(sqlite3_column_int(s.get(), 0));
        return 1;
    }
    return rc == SQLITE_DONE ? 0 : -1;
}

} // namespace

// --- the recently used ring ------------------------------------------------------

void list_recent_recipes()
{
    db_row_count = 0;
    recipe_from_builder = 0;
    // Below 1 means that no name has been added, since an add leaves recent_next at 1 or more even
    // after wrapping.
    if (recent_next < 1) {
        set_empty_list_text();
        return;
    }
    // Newest first: the slots below recent_next, then (once the ring has
    // wrapped) the older ones above it.
    const int next = std::min<int>(recent_next, RECENT_RECIPES);
    for (int k = 0; k < RECENT_RECIPES; ++k) {
        // Adding RECENT_RECIPES keeps the left side of % positive, as a negative remainder would
        // index before the array. With 15 slots and next = 3, k = 0, 1, 2 give 2, 1, 0, and k = 3
        // gives (3 - 1 - 3 + 15) % 15 = 14, then on down to 3.
        const int i = (next - 1 - k + RECENT_RECIPES) % RECENT_RECIPES;
        const WideText &name = recent_recipes[static_cast<std::size_t>(i)];
        // Before the ring has filled up, the walk also passes the slots not yet used; they take no
        // row, so the list has no gaps.
        if (name[0] == 0)
            continue;
        wide_copy(list_row_texts[static_cast<std::size_t>(db_row_count) + 1], name.data());
        list_row_values[static_cast<std::size_t>(db_row_count)] = CATEGORY_USER;
        ++db_row_count;
    }
}

// Puts the name of the working recipe into the ring. It goes through recipe_name_work and
// overwrites what was there, so a caller that has a name waiting in that buffer loses it.
void add_recent_recipe()
{
    wide_ncopy(recipe_name_work.data(), working_recipe.recipe_name.data(), WIDE_TEXT_UNITS);
    recipe_name_work[WIDE_TEXT_UNITS] = 0;
    // A name already kept stays in its old place; using a recipe again does not make it the
    // newest. As free slots are empty texts, an empty name matches one of them and is not added
    // while any is left.
    for (const WideText &slot : recent_recipes)
        if (wide_compare(slot.data(), recipe_name_work.data()) == 0)
            return;
    // After the 15th name recent_next is 15, one past the last slot, and is brought back to 0 only
    // here, where the oldest name is then overwritten. Wrapping at the increment instead would
    // make a full ring look empty to list_recent_recipes.
    if (recent_next >= RECENT_RECIPES || recent_next < 0)
        recent_next = 0;
    wide_copy(recent_recipes[static_cast<std::size_t>(recent_next)], recipe_name_work.data());
    ++recent_next;
}

// The texts must be emptied together with the index: names left behind would still be taken for
// duplicates by add_recent_recipe and appear again in the list after the next add.
void clear_recent_recipes()
{
    for (WideText &slot : recent_recipes)
        slot.fill(0);
    recent_next = 0;
}

// --- the books -------------------------------------------------------------------

void list_user_recipes()
{
    recipe_from_builder = 0;
    level_mode = 0;
    user_db_full = 0;
    open_user_source();
    DbCloser closer(user_db);
    if (!user_db)
        return;
    Statement s;
    const bool copy = reading_transfer_copy != 0;
    // The copy's query has no :lingua parameter, so the language is bound only for the user
    // database.
    if (!prepare(user_db, copy ? kCopyList : kUserList, s, RDB_LIST_FAILED) ||
        (!copy && !bound(bind_language(s.get()), RDB_LIST_FAILED)))
        return list_failed(recipe_db_error, recipe_db_rc, CATEGORY_USER);
    // With parameter 184 set, the level recipes (20 and 21) are left out of the list.
    const bool hide_levels = param(184) != 0;
    int rc;
    while ((rc = step(s.get())) == SQLITE_ROW) {
        // Reached only when a row beyond the last one arrives: with 400 rows stored, its text
        // would need slot 401, one past the end of list_row_texts. The 400 rows already read stay
        // valid and counted.
        if (db_row_count == LIST_ROWS) {
            (void)rdb_fail(RDB_USER_FULL, rc);
            user_db_full = 1;
            return;
        }
        const std::int32_t value = user_row_value(sqlite3_column_int(s.get(), 2));
        const auto row = static_cast<std::size_t>(db_row_count);
        if (value != CATEGORY_USER && hide_levels) {
            // db_row_count does not move, so the next visible recipe takes this slot. If none
            // follows, the text after the last row is empty rather than left from an earlier list.
            list_row_texts[row + 1].fill(0);
            continue;
        }
        put_row_text(row, s.get(), 1);
        list_row_values[row] = value;
        ++db_row_count;
    }
    if (rc != SQLITE_DONE)
        return list_failed(RDB_LIST_FAILED, rc, CATEGORY_USER);
    // Exactly 400 rows is no error for the list, but the database counts as full all the same.
    if (db_row_count == LIST_ROWS)
        user_db_full = 1;
    if (db_row_count == 0)
        set_empty_list_text();
}

void list_builder_recipes()
{
    recipe_from_builder = 1;
    level_mode = 0;
    open_builder_db();
    DbCloser closer(builder_db);
    if (!builder_db)
        return;
    // The category is taken from the values that an earlier category list left behind, so that
    // list must have run before. The rows read below write texts and icons but not
    // list_row_values, which keeps the categories in place for another choice. An index outside
    // the buffer gives category 0.
    current_category = static_cast<std::uint8_t>(category_index < LIST_ROWS ? list_row_values[category_index] : 0);
    int low = current_category;
    int high = current_category;
    // Choosing either level category lists both, as the range 20 to 21. Any other category is its
    // own lower and upper bound and clears the level kind in recipe_category_flags[2].
    if (current_category == CATEGORY_LEVELS_ONE_COLUMN || current_category == CATEGORY_LEVELS_TWO_COLUMNS) {
        low = CATEGORY_LEVELS_ONE_COLUMN;
        high = CATEGORY_LEVELS_TWO_COLUMNS;
    } else {
        recipe_category_flags[2] = 0;
    }
    Statement s;
    if (!prepare(builder_db, kBuilderRange, s, RDB_LIST_FAILED) || !bound(bind_language(s.get()), RDB_LIST_FAILED) ||
        !bound(db_bind_int(s.get(), ":categoria", low), RDB_LIST_FAILED) ||
        !bound(db_bind_int(s.get(), ":categoria1", high), RDB_LIST_FAILED))
        return list_failed(recipe_db_error, recipe_db_rc, 0);
    int rc;
    while ((rc = step(s.get())) == SQLITE_ROW) {
        // The same bound as in the user list and the same error code, but user_db_full is not
        // touched, as this is the maker's book.
        if (db_row_count == LIST_ROWS) {
            (void)rdb_fail(RDB_USER_FULL, rc);
            return;
        }
        const auto row = static_cast<std::size_t>(db_row_count);
        put_row_text(row, s.get(), 1);
        list_row_icons[row] = static_cast<std::uint8_t>(sqlite3_column_int(s.get(), 2));
        ++db_row_count;
    }
    if (rc != SQLITE_DONE)
        return list_failed(RDB_LIST_FAILED, rc, 0);
    if (db_row_count == 0)
        set_empty_list_text();
}

void list_categories(std::int32_t code)
{
    recipe_from_builder = 1;
    level_mode = 0;
    open_builder_db();
    DbCloser closer(builder_db);
    if (!builder_db)
        return;
    // Exclusive bounds, used by the mid list as they stand: 10 and 50 admit 11 to 49, from which
    // the loop then drops the ranges that have their own codes.
    int low = 10;
    int high = 50;
    if (code == RECIPE_OP_LIST_CATEGORIES_30S) {
        low = 30;
        high = 40;
    } else if (code == RECIPE_OP_LIST_CATEGORIES_40S) {
        low = 40;
        high = 50;
    }
    Statement s;
    bool ready;
    if (code == RECIPE_OP_LIST_CATEGORIES_LOW) {
        // The low list has an upper bound only: categories below 8, so 0 to 7 if none is negative.
        ready = prepare(builder_db, kCategoriesLow, s, RDB_LIST_FAILED) &&
                bound(bind_language(s.get()), RDB_LIST_FAILED) &&
                bound(db_bind_int(s.get(), ":categoria", 8), RDB_LIST_FAILED);
    } else {
        ready = prepare(builder_db, kCategoriesBetween, s, RDB_LIST_FAILED) &&
                bound(bind_language(s.get()), RDB_LIST_FAILED) &&
                bound(db_bind_int(s.get(), ":categoria", low), RDB_LIST_FAILED) &&
                bound(db_bind_int(s.get(), ":categoria_end", high), RDB_LIST_FAILED);
    }
    if (!ready)
        return list_failed(recipe_db_error, recipe_db_rc, 0);
    const bool mid = code == RECIPE_OP_LIST_CATEGORIES_MID;
    // Rows the mid list does not fill then read as category 0 instead of a number left by a longer
    // list.
    if (mid)
        std::fill_n(list_row_values.begin(), CATEGORY_ROWS, 0);
    const bool hide_levels = param(184) != 0;
    int rc = SQLITE_DONE;
    while (db_row_count < CATEGORY_ROWS && (rc = step(s.get())) == SQLITE_ROW) {
        const int category = sqlite3_column_int(s.get(), 1);
        const auto row = static_cast<std::size_t>(db_row_count);
        // The mid list leaves out what has a list of its own, and the level recipes.
        if (mid && (category == CATEGORY_LEVELS_TWO_COLUMNS || (category == CATEGORY_LEVELS_ONE_COLUMN && hide_levels) ||
                    (category >= 31 && category <= 39) || (category >= 41 && category <= 49))) {
            list_row_texts[row + 1].fill(0);
            list_row_values[row] = 0;
            continue;
        }
        put_row_text(row, s.get(), 0);
        list_row_values[row] = category;
        ++db_row_count;
    }
    if (db_row_count < CATEGORY_ROWS && rc != SQLITE_DONE)
        return list_failed(RDB_LIST_FAILED, rc, 0);
    if (db_row_count == 0)
        set_empty_list_text();
}

void list_favourites()
{
    recipe_from_builder = 0;
    level_mode = 0;
    // Static, so the rows of the previous call are still in them; only the first builder_count and
    // user_count entries belong to this one.
    static std::array<FavouriteRow, FAVOURITES_PER_BOOK> builder_rows;
    static std::array<FavouriteRow, FAVOURITES_PER_BOOK> user_rows;
    int builder_count = 0;
    int user_count = 0;
    // Each book contributes what it can; a book that cannot be read keeps its
    // error so that the database alarm shows.
    const bool builder_ok = read_favourites(builder_db, open_builder_db, false, builder_rows, builder_count);
    // Saved because opening the user database sets recipe_db_error anew, which would wipe out a
    // failure of the maker's book. It is put back only when the user book was read without one; if
    // both fail, the user book's error stays.
    const std::int32_t builder_error = recipe_db_error;
    const bool user_ok = read_favourites(user_db, open_user_db, true, user_rows, user_count);
    if (!builder_ok && user_ok)
        recipe_db_error = builder_error;

    int b = 0;
    int u = 0;
    std::size_t row = 0;
    auto put = [&](const FavouriteRow &from) {
        wide_copy(list_row_texts[row + 1], from.name.data());
        list_row_values[row] = from.value;
        ++row;
        // Empties the slot after the row just added, so the merged list is followed by an empty
        // text. Two books give at most 70 rows, well inside the 400.
        list_row_texts[row + 1].fill(0);
    };
    // An ordinary merge of two lists that the queries already sorted by name. On equal names the
    // user's recipe comes first, since only a result below 0 picks the maker's.
    while (b < builder_count && u < user_count) {
        if (wide_compare(builder_rows[static_cast<std::size_t>(b)].name.data(),
                         user_rows[static_cast<std::size_t>(u)].name.data()) < 0)
            put(builder_rows[static_cast<std::size_t>(b++)]);
        else
            put(user_rows[static_cast<std::size_t>(u++)]);
    }
    while (b < builder_count)
        put(builder_rows[static_cast<std::size_t>(b++)]);
    while (u < user_count)
        put(user_rows[static_cast<std::size_t>(u++)]);
    db_row_count = static_cast<std::int32_t>(row);
    if (db_row_count == 0) {
        set_empty_list_text();
        list_row_values[0] = 0;
    }
}

// --- dishes ----------------------------------------------------------------------

void list_dishes()
{
    open_builder_db();
    DbCloser closer(builder_db);
    if (!builder_db)
        return;
    const std::size_t slot = static_cast<std::size_t>(recipe_list_row) + 1;
    // A row number outside the list leaves the name empty, and the look-up is then made with an
    // empty name instead of reading past the buffer.
    WideText name{};
    if (slot < list_row_texts.size())
        name = list_row_texts[slot];
    const int found = find_dish_recipe(name.data(), false);
    if (found < 0) {
        (void)rdb_fail(RDB_NAME_FAILED, recipe_db_rc);
        return;
    }
    // A name that is not in the maker's book simply has no dishes: the count is 0 and no error is
    // recorded, unlike in list_dish_levels.
    if (found == 0) {
        db_row_count = 0;
        return;
    }
    Statement s;
    if (!prepare(builder_db, kDishes, s, RDB_DISH_READ_FAILED) || !bound(bind_language(s.get()), RDB_DISH_READ_FAILED) ||
        !bound(db_bind_int(s.get(), ":ricetta", recipe_id), RDB_DISH_READ_FAILED)) {
        // The message goes to index 0 of the dish lines; list_row_texts is left alone and still
        // holds the recipe names of the list.
        copy_language_text(help_lines[0].data(), 236);
        return;
    }
    int rc = SQLITE_DONE;
    while (db_row_count < DISH_ROWS && (rc = step(s.get())) == SQLITE_ROW) {
        WideText &line = help_lines[static_cast<std::size_t>(db_row_count) + 1];
        db_column_text16(s.get(), 0, line.data(), WIDE_TEXT_UNITS);
        line[WIDE_TEXT_UNITS] = 0;
        // Overwritten with each row, so name_text ends up holding the last dish read.
        wide_copy(name_text, line.data());
        ++db_row_count;
    }
    if (db_row_count < DISH_ROWS && rc != SQLITE_DONE) {
        copy_language_text(help_lines[0].data(), 236);
        (void)rdb_fail(RDB_DISH_READ_FAILED, rc);
    }
}

void list_dish_levels()
{
    recipe_from_builder = 1;
    open_builder_db();
    DbCloser closer(builder_db);
    if (!builder_db)
        return;
    // Looks the working recipe up by its name and always tries category 21 after current_category,
    // whatever that is. Here a recipe that is not found is an error, as there are no levels to
    // show without it.
    const int found = find_dish_recipe(working_recipe.recipe_name.data(), true);
    if (found < 0) {
        (void)rdb_fail(RDB_NAME_FAILED, recipe_db_rc);
        return;
    }
    if (found == 0) {
        (void)rdb_fail(RDB_DISH_READ_FAILED, SQLITE_DONE);
        return;
    }
    Statement s;
    if (!prepare(builder_db, kDishLevels, s, RDB_LIST_FAILED) || !bound(bind_language(s.get()), RDB_LIST_FAILED) ||
        !bound(db_bind_int(s.get(), ":ricetta", recipe_id), RDB_LIST_FAILED))
        return list_failed(recipe_db_error, recipe_db_rc, 0);
    // The answer of scan_levels that means "no probe point is free".
    const std::uint8_t no_point_free = (phase_table[1].MODO_COT & MODE_MULTI_PROBE) ? 2 : 1;
    int rc = SQLITE_DONE;
    while (db_row_count < LEVEL_RECORDS && (rc = step(s.get())) == SQLITE_ROW) {
        const auto type = static_cast<std::uint16_t>(sqlite3_column_int(s.get(), 1));
        // scan_levels is asked only for core-probe rows. A level left out does not advance
        // db_row_count, so the records in dish_levels stay contiguous.
        if ((type & LEVEL_CORE_PROBE) && scan_levels() == no_point_free)
            continue;
        LevelRecord &level = dish_levels[static_cast<std::size_t>(db_row_count)];
        level.flags = type;
        level.target = static_cast<std::int16_t>(sqlite3_column_int(s.get(), 2));
        // The maker's book keeps a core-probe tray's temperature in Celsius.
        if ((type & LEVEL_CORE_PROBE) && level.target != 0)
            level.target = celsius_to_display(level.target, false);
        level.remaining = static_cast<std::int16_t>(sqlite3_column_int(s.get(), 3));
        db_column_text16(s.get(), 4, level.name.data(), RECIPE_TEXT_UNITS);
        ++db_row_count;
    }
    // As in the other lists, a full buffer is a normal end. After a failure the records already
    // stored remain in dish_levels, but the count of 0 takes them out of use.
    if (db_row_count < LEVEL_RECORDS && rc != SQLITE_DONE)
        list_failed(RDB_LIST_FAILED, rc, 0);
}
