// recipe_db.h - the two recipe databases, their shared status, the openers
// and the reading side: loading a recipe into the working recipe, unique
// names, the user-recipe count and the database versions.
//
// "/database/utente.db" holds the user's recipes (read and written),
// "/database/morvel.db" the maker's recipe book (read; only favourite marks and
// modifiable values are written), "/var/tmp/utente_copy.db" the transfer copy
// of the user database. The copy may come from a USB stick: it is opened with
// its schema untrusted (defensive mode, no functions with side effects from its
// views or triggers) and a bound on the size of any value read. Every operation opens its file, works, finalizes and
// closes before it returns; nothing is cached but the globals below. Every
// name and number is bound, never pasted. The list codes of read_recipe_db
// live in recipe_lists, the writes and deletes in recipe_write.
#pragma once

#include "control/cycle_state.h"
#include "data/working_recipe.h"
#include "frame/wide_text.h"

#include <array>
#include <cstdint>
#include <sqlite3.h>

inline constexpr int USER_RECIPE_LIMIT = 400;

// recipe_db_error codes, shared by the recipe and log databases.
inline constexpr std::int32_t RDB_OK = 0;
inline constexpr std::int32_t RDB_PREHEAT_WRITE_FAILED = 1;
inline constexpr std::int32_t RDB_EDIT_WRITE_FAILED = 2;
inline constexpr std::int32_t RDB_FAVOURITE_FAILED = 3;
inline constexpr std::int32_t RDB_OPEN_FAILED = 4;
inline constexpr std::int32_t RDB_INSERT_FAILED = 5;
inline constexpr std::int32_t RDB_UPDATE_FAILED = 6;
inline constexpr std::int32_t RDB_DELETE_FAILED = 7;
inline constexpr std::int32_t RDB_DISH_READ_FAILED = 9;
inline constexpr std::int32_t RDB_LIST_FAILED = 10;
inline constexpr std::int32_t RDB_NAME_FAILED = 12;
inline constexpr std::int32_t RDB_READ_FAILED = 13;
inline constexpr std::int32_t RDB_NO_ROWS = 14;
inline constexpr std::int32_t RDB_NO_EDITS = 15;
inline constexpr std::int32_t RDB_SQL_IMPORT_FAILED = 17;
inline constexpr std::int32_t RDB_VERSION_FAILED = 19;
inline constexpr std::int32_t RDB_USER_FULL = 21;
inline constexpr std::int32_t RDB_HACCP_FULL = 22;
inline constexpr std::int32_t RDB_ALARM_LOG_FULL = 23;

// The operation codes of read_recipe_db, write_recipe_db and delete_recipes:
// one number space.
inline constexpr std::int32_t RECIPE_OP_LOAD_BUILDER = 3;
inline constexpr std::int32_t RECIPE_OP_LOAD_USER = 6;
inline constexpr std::int32_t RECIPE_OP_LOAD_LIST_ROW = 7;
inline constexpr std::int32_t RECIPE_OP_LIST_RECENT = 8;
inline constexpr std::int32_t RECIPE_OP_ADD_RECENT = 10;
inline constexpr std::int32_t RECIPE_OP_SET_FAV_USER = 11;
inline constexpr std::int32_t RECIPE_OP_SET_FAV_BUILDER = 12;
inline constexpr std::int32_t RECIPE_OP_CLEAR_FAV_USER = 13;
inline constexpr std::int32_t RECIPE_OP_CLEAR_FAV_BUILDER = 14;
inline constexpr std::int32_t RECIPE_OP_UPDATE_USER = 15;
inline constexpr std::int32_t RECIPE_OP_SAVE_AS = 16;
inline constexpr std::int32_t RECIPE_OP_INSERT_USER = 18;
inline constexpr std::int32_t RECIPE_OP_SAVE_AS_NEW = 19;
inline constexpr std::int32_t RECIPE_OP_DELETE_USER = 21;
inline constexpr std::int32_t RECIPE_OP_CLEAR_RECENT = 23;
inline constexpr std::int32_t RECIPE_OP_LIST_USER = 24;
inline constexpr std::int32_t RECIPE_OP_LIST_BUILDER_RANGE = 25;
inline constexpr std::int32_t RECIPE_OP_LIST_CATEGORIES_LOW = 26;
inline constexpr std::int32_t RECIPE_OP_LIST_FAVOURITES = 27;
inline constexpr std::int32_t RECIPE_OP_LIST_CATEGORIES_MID = 28;
inline constexpr std::int32_t RECIPE_OP_LIST_DISHES = 30;
inline constexpr std::int32_t RECIPE_OP_SET_EDITS = 32;
inline constexpr std::int32_t RECIPE_OP_RESET_EDITS = 33;
inline constexpr std::int32_t RECIPE_OP_SAVE_PREHEAT = 34;
inline constexpr std::int32_t RECIPE_OP_LOAD_PREHEAT_SLOTS = 36;
inline constexpr std::int32_t RECIPE_OP_INSERT_LEVELS = 37;
inline constexpr std::int32_t RECIPE_OP_UPDATE_LEVELS = 38;
inline constexpr std::int32_t RECIPE_OP_LOAD_LEVELS = 39;
inline constexpr std::int32_t RECIPE_OP_LOAD_EDITS = 40;
inline constexpr std::int32_t RECIPE_OP_LOAD_BUILDER_PREHEAT = 41;
inline constexpr std::int32_t RECIPE_OP_CATEGORY_OF_ID = 42;
inline constexpr std::int32_t RECIPE_OP_LIST_CATEGORIES_30S = 43;
inline constexpr std::int32_t RECIPE_OP_FAV_ALL_USER = 44;
inline constexpr std::int32_t RECIPE_OP_DELETE_ALL_USER = 45;
inline constexpr std::int32_t RECIPE_OP_DELETE_IN_COPY = 46;
inline constexpr std::int32_t RECIPE_OP_CLEAR_FAV_ALL_USER = 47;
inline constexpr std::int32_t RECIPE_OP_CLEAR_FAV_ALL_BUILDER = 48;
inline constexpr std::int32_t RECIPE_OP_LIST_DISH_LEVELS = 49;
inline constexpr std::int32_t RECIPE_OP_LIST_CATEGORIES_40S = 50;

// Recipe categories.
inline constexpr int CATEGORY_USER = 9;
inline constexpr int CATEGORY_LEVELS_ONE_COLUMN = 20;
inline constexpr int CATEGORY_LEVELS_TWO_COLUMNS = 21;

// Status of the recipe and log databases.
extern std::int32_t recipe_db_error; // 0, or the RDB_* code of the first failure
extern std::int32_t recipe_db_rc;    // the last SQLite result
extern std::int32_t db_row_count;
extern std::int32_t found_recipe_id;

// Connections, open only inside an operation.
extern sqlite3 *user_db;
extern sqlite3 *builder_db;
extern sqlite3 *copy_db;
extern sqlite3 *help_db; // "/database/helpmo.db": installed, never opened

// Arguments of the recipe operations.
extern char16_t *recipe_name_arg;     // the name looked up, saved or deleted
extern WideText recipe_name_work;     // where callers usually copy it
extern std::uint16_t recipe_list_row; // its text is list_row_texts[row + 1]
extern std::uint8_t current_category; // bound as :categoria
extern std::uint8_t category_group;   // 0 to 3
extern std::uint16_t category_index;  // the category's number within its group
// Category 13, category 11, level kind (1 for 20, 2 for 21), category 14, 15, 16.
extern std::array<std::uint8_t, 6> recipe_category_flags;

extern std::uint8_t user_db_full;        // 1 when the current language has 400 user recipes
extern std::uint16_t recipe_list_count;  // the user recipes counted

// Offsets a and b of the phases of a "special" maker's recipe (phase n at
// index n - 1), in the unit of display: SET_CAMERA := a + x, SET_SPILLONE := x - b.
struct SpecialOffset {
    std::uint16_t a;
    std::uint16_t b;
};
extern std::array<SpecialOffset, RECIPE_PHASES> special_offsets;
extern std::uint8_t special_offsets_blocked;
// cycle_flags 6.2: the offsets have been applied to the working recipe.
inline constexpr CycleFlag SPECIAL_OFFSETS_APPLIED{6, 0x04};
// cycle_flags 7.3: no level of the loaded level recipe has a value.
inline constexpr CycleFlag CF_LEVELS_WITHOUT_VALUES{7, 0x08};

// Openers: recipe_db_rc := the open result; recipe_db_error := 0, or
// RDB_OPEN_FAILED with "Can't open database: %s" on standard error.
void open_user_db();
void open_builder_db();
void open_copy_db();
void open_copy_db_as_user(); // the transfer copy into user_db
// The largest text or blob taken from the transfer copy (bytes); a larger one
// fails its statement.
inline constexpr int COPY_DB_VALUE_LIMIT = 4096;

// One read: a loading code here, a list code of recipe_lists; other codes do
// nothing. The status is cleared on entry, and a read that found nothing ends
// with recipe_db_error 0 and text 236 ("No data") in list_row_texts[1].
void read_recipe_db(std::int32_t code);
// The codes 6, 24 and 39 of read_recipe_db on the transfer copy, every
// language at once: the list holds every name of every language, a recipe is
// found by its name alone, and the levels of a levels recipe are read (and the
// missing ones inserted into the copy) in the language of the name that found
// it. Other codes do nothing.
void read_recipe_copy_db(std::int32_t code);

// 1 when the name at recipe_name_arg names a user recipe of the current language.
std::int32_t recipe_name_exists();
// On the open user_db: turns the name at recipe_name_arg into one that no user
// recipe of the current language has, adding "(nnn)". 0 on success; when the
// search fails or every suffix up to 999 is taken the name is left as it was,
// recipe_db_error is RDB_NAME_FAILED and the result is non-zero.
[[nodiscard]] int make_unique_recipe_name();

void clear_special_offsets();
// Non-zero when some phase of the working recipe got offsets.
std::int32_t load_special_offsets();
void apply_special_offsets(std::int16_t core_value);

void read_builder_db_version();
void read_user_db_version();
// User recipes of the current language into db_row_count and recipe_list_count.
void count_user_recipes();

// The group of a category: 41-49 3, 31-39 2, 11 and above 1, else 0.
std::uint8_t category_group_of(int category);

// --- shared by the recipe modules -------------------------------------------

// 1 while read_recipe_copy_db runs: the user-recipe reads go to the copy.
extern std::uint8_t reading_transfer_copy;
// Opens what the user-recipe reads read into user_db: the transfer copy while
// reading_transfer_copy is set, else the user database.
void open_user_source();

// Records a failure of `error` with SQLite result `rc`; always false.
bool rdb_fail(std::int32_t error, int rc);
// The unit flag of the conversions: the low byte of parameter 76 (non-zero: Celsius).
std::uint8_t display_unit_flag();
// A stored Celsius value in the unit of display: a temperature, or (`difference`)
// a temperature difference, as the chamber value of a delta-T phase is.
std::int16_t celsius_to_display(std::int16_t value, bool difference);
// The inverse, for the values written back in Celsius.
std::int16_t display_to_celsius(std::int16_t value, bool difference);
// Language text n (an empty text outside the table) into `out`.
void copy_language_text(char16_t *out, int n);
// Puts language text 236 ("No data") into list row slot 1.
void set_empty_list_text();
// Binds the current language's code, a UTF-16 name, an integer; SQLite results.
int bind_language(sqlite3_stmt *statement, const char *name = ":lingua");
int bind_name(sqlite3_stmt *statement, const char *name, const char16_t *text);
// Runs a fixed statement text (BEGIN, COMMIT, ROLLBACK) on `db`.
int rdb_exec(sqlite3 *db, const char *text);
