// recipe_write.cpp - write_recipe_db, delete_recipes, the multi-select jobs
// and the multi-probe table of an older user database.
//
// Each write runs inside one transaction (Transaction below): any statement
// that fails rolls everything back, and the working recipe's name is put back
// as it was, so a failed save leaves neither a half recipe nor a renamed one.
// A recipe is deleted by its number, with its names and level names in every
// language. A new recipe never gets a name that another user recipe of the
// language has. UPDATE statements that hit no row count as failures.
#include "data/recipe_write.h"

#include "control/cycle_state.h"
#include "control/pending_edits.h"
#include "control/tray_timers.h"
#include "data/db_support.h"
#include "data/machine_state.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/recipe_lists.h"
#include "data/working_recipe.h"
#include "frame/device_helpers.h"
#include "frame/wide_text.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/screen_kit.h"
#include "screens/recipe_lists.h"
#include "statemachine/job_pages.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

// MAX over an empty table still returns one row, holding NULL, which reads as 0, so the first
// recipe stored gets number 1.
constexpr const char *kMaxRecipe = "SELECT MAX (ID_RICETTA) FROM RICETTA;";
constexpr const char *kInsertRecipe = "INSERT INTO RICETTA (CATEGORIA, ID_RICETTA, FINITURE, PREFERITI) VALUES "
                                      "(:categoria,:idricetta,:finiture,:preferiti);";
constexpr const char *kInsertName =
    "INSERT INTO LINGUA_RICETTA (ID_LINGUA, RICETTA, NOME) VALUES (:lingua,:id_ricetta,:nome);";
// There is no column list, so the nine values must stand in the table's own column order, and a
// column added to FASE would make this insert fail. It is formatted, not bound, which works
// because insert_phases passes plain integers.
constexpr const char *kInsertPhase = "INSERT INTO FASE VALUES (%i, %i, %i, %i, %i, %i, %i, %i, %i);";
// The order is recipe, phase, then the four set points, as in kCreateMultiProbe; the two texts
// have to change together.
constexpr const char *kInsertMultiProbe = "INSERT INTO MULTISONDA VALUES(%i, %i, %i, %i, %i, %i);";
constexpr const char *kStoredName = "SELECT NOME FROM LINGUA_RICETTA WHERE ID_LINGUA=:lingua AND RICETTA=:ricetta;";
constexpr const char *kRename = "UPDATE LINGUA_RICETTA SET NOME=:nomenew WHERE ID_LINGUA=:lingua AND RICETTA=:ricetta";
constexpr const char *kUpdateRecipe =
    "UPDATE RICETTA SET FINITURE=:finiture, CATEGORIA=:categoria WHERE ID_RICETTA=:ricetta;";
// The highest phase number is taken as the count of stored phases: update_recipe_rows rewrites
// phases 1 to that number and inserts the ones after it.
constexpr const char *kMaxPhase = "SELECT MAX (N_FASE) FROM FASE WHERE RICETTA=:ricetta;";
constexpr const char *kUpdatePhase =
    "UPDATE FASE SET MODO_COT=:modocot, SET_CAMERA=:setcamera, SET_SPILLONE=:setspillone, "
    "SET_UMIDITA=:setumidita, SET_TIMER=:settimer, SET_VENTOLE=:setventole, PREAP_SFIATO=:preapsfiato WHERE "
    "(RICETTA=:ricetta AND N_FASE=:fase);";
constexpr const char *kUpdateMultiProbe =
    "UPDATE MULTISONDA SET SP1=:sp1, SP2=:sp2, SP3=:sp3, SP4=:sp4 WHERE FASE=:fase AND RICETTA=:ricetta;";
constexpr const char *kInsertLevelName = "INSERT INTO LINGUA_LIVELLO (ID_LINGUA, RICETTA, LIVELLO, NOME) VALUES "
                                         "(:lingua, :ricetta, :livello,:nome);";
constexpr const char *kInsertLevel =
    "INSERT INTO LIVELLO (RICETTA, ID_LIVELLO, VALORE, TIPO) VALUES (:ricetta, :livello,:valore,:tipo);";
constexpr const char *kUpdateLevelName =
    "UPDATE LINGUA_LIVELLO SET NOME=:nome WHERE ID_LINGUA=:lingua AND RICETTA=:ricetta AND LIVELLO=:livello;";
constexpr const char *kUpdateLevel =
    "UPDATE LIVELLO SET VALORE=:valore, TIPO=:tipo WHERE RICETTA=:ricetta AND ID_LIVELLO=:livello;";
// A name is matched within the current language. The callers step once and use the first row, so
// they depend on names being unique per language.
constexpr const char *kFindUserRecipe = "SELECT RICETTA FROM LINGUA_RICETTA WHERE NOME=:nome AND ID_LINGUA=:lingua;";
// The category is part of the key, so the same name in another category of the builder database is
// not matched.
constexpr const char *kFindBuilderRecipe =
    "SELECT LINGUA_RICETTA.RICETTA FROM LINGUA_RICETTA, RICETTA WHERE RICETTA.ID_RICETTA=LINGUA_RICETTA.RICETTA "
    "AND LINGUA_RICETTA.NOME=:nome AND LINGUA_RICETTA.ID_LINGUA=:lingua AND RICETTA.CATEGORIA=:categoria;";
// The favourite marks are the texts '*' and 'N' (single quotes: string
// literals in every SQLite build).
constexpr const char *kSetFavourite = "UPDATE RICETTA SET PREFERITI='*' WHERE ID_RICETTA=:ricetta;";
constexpr const char *kClearFavourite = "UPDATE RICETTA SET PREFERITI='N' WHERE ID_RICETTA=:ricetta;";
constexpr const char *kSetAllFavourites = "UPDATE RICETTA SET PREFERITI='*';";
// Like kSetAllFavourites it names no recipe, and the same text is prepared on the user or the
// builder database, depending on the connection given.
constexpr const char *kClearAllFavourites = "UPDATE RICETTA SET PREFERITI='N';";
constexpr const char *kSetEdit = "UPDATE MODIFICA SET SET_VALUE=:set_value WHERE TIPO=:tipo AND RICETTA=:ricetta";
// Each row takes its own default inside the database, so no value has to be read first and one
// statement covers every edit of the recipe.
constexpr const char *kResetEdits = "UPDATE MODIFICA SET SET_VALUE=DEFAULT_VALUE WHERE RICETTA=:ricetta";
constexpr const char *kSavePreheat = "UPDATE PRERISCALDO SET MODO_COT=:modocot, SET_CAMERA=:camera, SET_DEF=0, "
                                     "RICETTA=0 WHERE INDICE=:indice;";
// A recipe goes by its number, with its names and level names in every language.
constexpr const char *kDeleteOne[] = {
    "DELETE FROM FASE WHERE RICETTA=:ricetta;",
    "DELETE FROM MULTISONDA WHERE RICETTA=:ricetta;",
    "DELETE FROM RICETTA WHERE ID_RICETTA=:ricetta;",
    "DELETE FROM LINGUA_RICETTA WHERE RICETTA=:ricetta;",
    "DELETE FROM LINGUA_LIVELLO WHERE RICETTA=:ricetta;",
    "DELETE FROM LIVELLO WHERE RICETTA=:ricetta;",
};
// These are the same six tables as in kDeleteOne. A new table that holds rows per recipe has to
// join both lists, or its rows outlive the recipe.
constexpr const char *kDeleteAll[] = {
    "DELETE FROM FASE;",           "DELETE FROM RICETTA;",        "DELETE FROM MULTISONDA;",
    "DELETE FROM LINGUA_RICETTA;", "DELETE FROM LINGUA_LIVELLO;", "DELETE FROM LIVELLO;",
};
constexpr const char *kProbeMultiProbe = "SELECT * FROM MULTISONDA WHERE RICETTA=:ricetta;";
constexpr const char *kCreateMultiProbe =
    "CREATE TABLE MULTISONDA (RICETTA INT(2) NOT NULL, FASE INT(2) NOT NULL, SP1 INT(5), SP2 INT(5), SP3 INT(5), "
    "SP4 INT(5), PRIMARY KEY (RICETTA, FASE));";

// Upper bound for the slots store_edits reads, whatever pending_edit_count says: a count of 5
// still writes three.
constexpr std::size_t kMaxPendingEdits = 3;

void kick() { (void)watchdog_command(WATCHDOG_KICK); }

// Kicks the watchdog first, because a step can wait on storage or on a lock. The result also goes
// to recipe_db_rc, where a caller without the local code can still pick it up for its error
// report.
int step(sqlite3_stmt *s)
{
    kick();
    const int rc = sqlite3_step(s);
    recipe_db_rc = rc;
    return rc;
}

// True when the statement is ready. Otherwise rdb_fail records the caller's error code together
// with the SQLite code, and its false result ends the caller's condition chain.
bool prepare(sqlite3 *db, const char *text, Statement &s, std::int32_t error)
{
    const int rc = db_prepare(db, text, s);
    recipe_db_rc = rc;
    return rc == SQLITE_OK || rdb_fail(error, rc);
}

// Turns a bind result into a bool so that binds can be chained with ||. The first one that fails
// records the error and skips the remaining binds and the step.
bool bound(int rc, std::int32_t error) { return rc == SQLITE_OK || rdb_fail(error, rc); }

// Steps a write to its end; with `one_row`, a write that changed no row fails too.
bool written(sqlite3 *db, sqlite3_stmt *s, std::int32_t error, bool one_row = false)
{
    const int rc = step(s);
    if (rc != SQLITE_DONE)
        return rdb_fail(error, rc);
    // sqlite3_changes reports the last write on the connection, so it must be read right after the
    // step. It counts matched rows, even those whose value stays the same: marking a recipe that
    // is already a favourite gives 1 and passes. Callers for whom zero rows is normal leave
    // one_row off.
    if (one_row && sqlite3_changes(db) == 0)
        return rdb_fail(error, SQLITE_NOTFOUND);
    return true;
}

bool exec_ok(int rc, std::int32_t error) { return rc == SQLITE_OK || rdb_fail(error, rc); }

// One transaction on an open connection: rolled back unless committed. It
// takes the write lock at its start, waiting there for another writer: a
// transaction that has read first and then meets another's write lock gets
// SQLITE_BUSY at once, without the wait.
class Transaction {
public:
    // A BEGIN that fails leaves open_ false and sets no recipe_db_error here. Callers must test
    // begun() before writing and report the failure themselves.
    explicit Transaction(sqlite3 *db) : db_(db) { open_ = rdb_exec(db_, "BEGIN IMMEDIATE TRANSACTION;") == SQLITE_OK; }
    // This is what lets the writers return early at any failing statement. The object must be
    // declared after the DbCloser, since locals are destroyed in reverse order and the rollback
    // needs the connection still open. The rollback's own result is dropped, so the error already
    // recorded stays.
    ~Transaction()
    {
        if (open_)
            (void)sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
    }
    // A copy would roll back, at its own end, a transaction that the first object is still using.
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    bool begun() const { return open_; }
    bool commit(std::int32_t error)
    {
        if (!open_)
            return rdb_fail(error, recipe_db_rc);
        const int rc = rdb_exec(db_, "COMMIT;");
        if (rc != SQLITE_OK)
            return rdb_fail(error, rc);
        // Cleared only once COMMIT has succeeded. After a failed commit open_ stays true and the
        // destructor rolls back.
        open_ = false;
        return true;
    }

private:
    // Borrowed, not owned: the DbCloser of the calling function closes it.
    sqlite3 *db_;
    bool open_ = false;
};

// The name fields that a save may change, put back when it fails.
struct NameState {
    // The member initialisers take the snapshot when the object is built, so it must be created
    // before the first statement that can change a name.
    RecipeText recipe_name = working_recipe.recipe_name;
    RecipeText stored = stored_recipe_name;
    WideText shown = name_text;
    void restore() const
    {
        working_recipe.recipe_name = recipe_name;
        stored_recipe_name = stored;
        name_text = shown;
    }
};

// Mode 1 gives category 20 and mode 2 gives 21; mode 0 and any other value give the ordinary user
// category.
int category_of_level_mode() { return level_mode == 1 ? 20 : level_mode == 2 ? 21 : CATEGORY_USER; }

// recipe_name and name_text := `name`.
void set_recipe_name(const char16_t *name)
{
    // The two targets have different limits, so a long name can be cut shorter in recipe_name than
    // in name_text. name_text has one unit beyond WIDE_TEXT_UNITS, which takes the terminator even
    // when the name fills the rest.
    wide_ncopy(working_recipe.recipe_name.data(), name, RECIPE_TEXT_UNITS);
    wide_ncopy(name_text.data(), name, WIDE_TEXT_UNITS);
    name_text[WIDE_TEXT_UNITS] = 0;
}

// recipe_name_work := recipe_name, and the argument points at it.
void name_argument_from_recipe()
{
    // The name is handed on through recipe_name_arg. Pointing it at a work copy keeps the working
    // recipe's own name unchanged until set_recipe_name writes the final one back.
    wide_ncopy(recipe_name_work.data(), working_recipe.recipe_name.data(), WIDE_TEXT_UNITS);
    recipe_name_work[WIDE_TEXT_UNITS] = 0;
    recipe_name_arg = recipe_name_work.data();
}

// recipe_name_work := the text of list row recipe_list_row.
void name_argument_from_list_row()
{
    // Row texts sit one slot after their row number: row 0 reads list_row_texts[1]. A row past the
    // array gives an empty name instead of a read outside it.
    const std::size_t slot = static_cast<std::size_t>(recipe_list_row) + 1;
    if (slot < list_row_texts.size())
        wide_copy(recipe_name_work, list_row_texts[slot].data());
    else
        recipe_name_work.fill(0);
    recipe_name_arg = recipe_name_work.data();
}

// Phase k (1 to shown_phase_count) of the working recipe as new FASE and
// MULTISONDA rows of recipe `id`.
bool insert_phases(int id, int first, int last)
{
    // An empty range, with first above last, inserts nothing and counts as success;
    // update_recipe_rows depends on that when no phase was added.
    for (int k = first; k <= last; ++k) {
        kick();
        // phase_table counts from 1 and recipe_probe_setpoints from 0, so phase 1 uses
        // phase_table[1] and set points [0].
        const PhaseSlot &p = phase_table[static_cast<std::size_t>(k)];
        const auto &sp = recipe_probe_setpoints[static_cast<std::size_t>(k - 1)];
        if (!exec_ok(db_exec_fmt(user_db, kInsertPhase, id, k, static_cast<int>(p.MODO_COT), p.SET_CAMERA, p.SET_SPILLONE,
                                 p.SET_UMIDITA, p.SET_TIMER, p.SET_VENTOLE, p.PREAP_SFIATO),
                     RDB_INSERT_FAILED))
            return false;
        kick();
        // The working recipe supplies three set points per phase; the fourth column is written as
        // 0, here and in the update.
        if (!exec_ok(db_exec_fmt(user_db, kInsertMultiProbe, id, k, sp[0], sp[1], sp[2], 0), RDB_INSERT_FAILED))
            return false;
    }
    return true;
}

// The limit keeps the loops within phase_table when shown_phase_count is larger than a recipe can
// hold. A count of 0 stores no phase rows.
int phases_to_store() { return shown_phase_count > RECIPE_PHASES ? RECIPE_PHASES : shown_phase_count; }

// The rows of a new user recipe, inside the caller's transaction on user_db;
// its number in `id`.
bool insert_recipe_rows(int &id)
{
    Statement s;
    if (!prepare(user_db, kMaxRecipe, s, RDB_INSERT_FAILED))
        return false;
    int rc = step(s.get());
    if (rc != SQLITE_ROW)
        return rdb_fail(RDB_INSERT_FAILED, rc);
    // With 41 as the highest number the new recipe becomes 42. The caller's transaction already
    // holds the write lock, so no other writer can take the same number before the insert below.
    id = sqlite3_column_int(s.get(), 0) + 1;
    s.reset();

    if (!prepare(user_db, kInsertRecipe, s, RDB_INSERT_FAILED) ||
        !bound(db_bind_int(s.get(), ":categoria", category_of_level_mode()), RDB_INSERT_FAILED) ||
        !bound(db_bind_int(s.get(), ":idricetta", id), RDB_INSERT_FAILED) ||
        !bound(db_bind_int(s.get(), ":finiture", working_recipe.recipe_finishes), RDB_INSERT_FAILED) ||
        !bound(db_bind_text(s.get(), ":preferiti", "N"), RDB_INSERT_FAILED) || !written(user_db, s.get(), RDB_INSERT_FAILED))
        return false;
    s.reset();

    // Language and number are bound at once, but the name comes last, because
    // make_unique_recipe_name still has to settle it.
    if (!prepare(user_db, kInsertName, s, RDB_INSERT_FAILED) || !bound(bind_language(s.get()), RDB_INSERT_FAILED) ||
        !bound(db_bind_int(s.get(), ":id_ricetta", id), RDB_INSERT_FAILED))
        return false;
    name_argument_from_recipe();
    // stored_recipe_name keeps the name as it was asked for, before it is made unique. NameState
    // puts back the earlier value if the save fails.
    wide_ncopy(stored_recipe_name.data(), recipe_name_work.data(), RECIPE_TEXT_UNITS);
    if (make_unique_recipe_name() != 0)
        return rdb_fail(RDB_INSERT_FAILED, recipe_db_rc);
    // The working recipe and the displayed name take the final name, so they agree with the row
    // inserted next. If a later row fails, the caller's NameState undoes this.
    set_recipe_name(recipe_name_arg);
    if (!bound(bind_name(s.get(), ":nome", recipe_name_arg), RDB_INSERT_FAILED) ||
        !written(user_db, s.get(), RDB_INSERT_FAILED))
        return false;
    s.reset();
    return insert_phases(id, 1, phases_to_store());
}

// The 20 level rows of a new level recipe `id`, flags masked as stored.
bool insert_level_rows(int id)
{
    // Both statements are prepared once and run again for each record. A failure in either loop
    // returns false, and the caller's transaction then removes the rows already written.
    Statement names;
    Statement values;
    if (!prepare(user_db, kInsertLevelName, names, RDB_INSERT_FAILED) ||
        !prepare(user_db, kInsertLevel, values, RDB_INSERT_FAILED))
        return false;
    // Every record gets a row, also one without a name, numbered from 1: record 0 becomes LIVELLO
    // 1. update_level_rows relies on this, since it updates rows and adds none.
    for (int i = 0; i < LEVEL_RECORDS; ++i) {
        const LevelRecord &level = level_records[static_cast<std::size_t>(i)];
        // A statement that has been stepped refuses new bindings until it is reset. The reset
        // keeps the old values, so each parameter is bound again for every row.
        sqlite3_reset(names.get());
        if (!bound(bind_language(names.get()), RDB_INSERT_FAILED) ||
            !bound(db_bind_int(names.get(), ":ricetta", id), RDB_INSERT_FAILED) ||
            !bound(db_bind_int(names.get(), ":livello", i + 1), RDB_INSERT_FAILED) ||
            !bound(db_bind_text16(names.get(), ":nome", level.name.data(), wide_len(level.name.data())),
                   RDB_INSERT_FAILED) ||
            !written(user_db, names.get(), RDB_INSERT_FAILED))
            return false;
    }
    for (int i = 0; i < LEVEL_RECORDS; ++i) {
        const LevelRecord &level = level_records[static_cast<std::size_t>(i)];
        sqlite3_reset(values.get());
        if (!bound(db_bind_int(values.get(), ":ricetta", id), RDB_INSERT_FAILED) ||
            !bound(db_bind_int(values.get(), ":livello", i + 1), RDB_INSERT_FAILED) ||
            !bound(db_bind_int(values.get(), ":valore", level.target), RDB_INSERT_FAILED) ||
            !bound(db_bind_int(values.get(), ":tipo", level_flags_for_storage(level.flags)), RDB_INSERT_FAILED) ||
            !written(user_db, values.get(), RDB_INSERT_FAILED))
            return false;
    }
    return true;
}

// Codes 18 and 37: the working recipe as a new user recipe (with its levels).
void insert_user_recipe(bool with_levels)
{
    // With the user book full nothing is written. The error goes out with SQLITE_OK, as no SQLite
    // call failed, and a language text, 17 for an ordinary recipe or 310 for a level recipe, takes
    // the place of the name.
    if (user_db_full == 1) {
        (void)rdb_fail(RDB_USER_FULL, SQLITE_OK);
        WideText fallback{};
        copy_language_text(fallback.data(), level_mode == 0 ? 17 : 310);
        set_recipe_name(fallback.data());
        return;
    }
    const NameState before;
    int id = 0;
    {
        // This block ends the transaction and closes the connection before count_user_recipes runs
        // below.
        open_user_db();
        DbCloser closer(user_db);
        if (!user_db)
            return;
        // Recipe rows, level rows and the commit run in this order inside one condition. The first
        // that fails skips the rest, and leaving the block rolls back.
        Transaction transaction(user_db);
        if (!transaction.begun() || !insert_recipe_rows(id) || (with_levels && !insert_level_rows(id)) ||
            !transaction.commit(RDB_INSERT_FAILED)) {
            // A BEGIN that failed has set no error of its own. Without this line the save would
            // report success although nothing was stored.
            if (recipe_db_error == RDB_OK)
                recipe_db_error = RDB_INSERT_FAILED;
            before.restore();
            return;
        }
    }
    found_recipe_id = id;
    recipe_id = static_cast<std::int16_t>(id);
    recipe_from_builder = 0;
    count_user_recipes();
    // Set again after count_user_recipes, so that the caller finds the new recipe's number here
    // whatever the count left behind.
    found_recipe_id = id;
    // Reached only after the commit, so a failed save asks for no backup.
    flag_copia_db |= BACKUP_USER_RECIPES;
}

// Code 37: a new level recipe of one phase.
void insert_level_recipe()
{
    int columns = paged_list.columns;
    // From 62 upwards the column count is halved before it is taken as the level mode: 4 columns
    // become mode 2, and 2 become mode 1. A single column gives 0, which the check below replaces.
    if (param(235) >= 62)
        columns /= 2;
    // Without a level list on screen the recipe keeps the kind it has, so it
    // is never stored as an ordinary recipe without its levels.
    if (columns < 1 || columns > 2)
        columns = level_mode != 0 ? level_mode : 1;
    // The mode is now 1 or 2, so the recipe is stored under category 20 or 21. It has to be set
    // before the insert, which reads it through category_of_level_mode.
    level_mode = static_cast<std::uint8_t>(columns);
    // phases_to_store reads this count during the insert, so it must be 1 before the call.
    shown_phase_count = 1;
    insert_user_recipe(true);
}

// The rows of recipe_id rewritten from the working recipe, inside the caller's
// transaction on user_db: its name (made unique) when it was renamed, its
// finishing options and kind, its phases and their multi-probe targets.
bool update_recipe_rows()
{
    name_argument_from_recipe();
    Statement s;
    // Renamed only when the name differs from the one it is stored under.
    if (!prepare(user_db, kStoredName, s, RDB_UPDATE_FAILED) || !bound(bind_language(s.get()), RDB_UPDATE_FAILED) ||
        !bound(db_bind_int(s.get(), ":ricetta", recipe_id), RDB_UPDATE_FAILED))
        return false;
    // Both outcomes are valid here: a row holds the stored name, and SQLITE_DONE means there is no
    // name in the current language. Other codes end the save.
    int rc = step(s.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return rdb_fail(RDB_UPDATE_FAILED, rc);
    WideText stored{};
    if (rc == SQLITE_ROW)
        db_column_text16(s.get(), 0, stored.data(), WIDE_TEXT_UNITS);
    s.reset();
    // An unchanged name skips both make_unique_recipe_name and the rename, so an ordinary save
    // leaves the name row alone.
    if (rc == SQLITE_DONE || wide_compare(recipe_name_work.data(), stored.data()) != 0) {
        if (make_unique_recipe_name() != 0)
            return rdb_fail(RDB_UPDATE_FAILED, recipe_db_rc);
        set_recipe_name(recipe_name_arg);
        if (!prepare(user_db, kRename, s, RDB_UPDATE_FAILED) ||
            !bound(bind_name(s.get(), ":nomenew", recipe_name_arg), RDB_UPDATE_FAILED) ||
            !bound(bind_language(s.get()), RDB_UPDATE_FAILED) ||
            !bound(db_bind_int(s.get(), ":ricetta", recipe_id), RDB_UPDATE_FAILED) ||
            !written(user_db, s.get(), RDB_UPDATE_FAILED, true))
            return false;
        s.reset();
    }

    // Must hit a row: a recipe_id that no longer exists fails here with SQLITE_NOTFOUND, and the
    // rename above is rolled back with it.
    if (!prepare(user_db, kUpdateRecipe, s, RDB_UPDATE_FAILED) ||
        !bound(db_bind_int(s.get(), ":finiture", working_recipe.recipe_finishes), RDB_UPDATE_FAILED) ||
        !bound(db_bind_int(s.get(), ":categoria", category_of_level_mode()), RDB_UPDATE_FAILED) ||
        !bound(db_bind_int(s.get(), ":ricetta", recipe_id), RDB_UPDATE_FAILED) ||
        !written(user_db, s.get(), RDB_UPDATE_FAILED, true))
        return false;
    s.reset();

    if (!prepare(user_db, kMaxPhase, s, RDB_UPDATE_FAILED) ||
        !bound(db_bind_int(s.get(), ":ricetta", recipe_id), RDB_UPDATE_FAILED))
        return false;
    rc = step(s.get());
    if (rc != SQLITE_ROW)
        return rdb_fail(RDB_UPDATE_FAILED, rc);
    int m = sqlite3_column_int(s.get(), 0);
    s.reset();
    // MAX gives NULL, read as 0, for a recipe without phases. That is treated as a failure, so
    // such a recipe is not filled with new phases here.
    if (m <= 0)
        return rdb_fail(RDB_UPDATE_FAILED, SQLITE_DONE);
    // Keeps the loops below within phase_table and recipe_probe_setpoints when the database holds
    // a higher phase number.
    if (m > RECIPE_PHASES)
        m = RECIPE_PHASES;

    if (!prepare(user_db, kUpdatePhase, s, RDB_UPDATE_FAILED))
        return false;
    // With 3 phases stored and 5 in the working recipe, phases 1 to 3 are updated and
    // insert_phases adds 4 and 5. With 5 stored and 3 in the working recipe, all 5 are updated and
    // the insert range 6 to 3 is empty.
    for (int k = 1; k <= m; ++k) {
        const PhaseSlot &p = phase_table[static_cast<std::size_t>(k)];
        sqlite3_reset(s.get());
        if (!bound(db_bind_int(s.get(), ":modocot", p.MODO_COT), RDB_UPDATE_FAILED) ||
            !bound(db_bind_int(s.get(), ":setcamera", p.SET_CAMERA), RDB_UPDATE_FAILED) ||
            !bound(db_bind_int(s.get(), ":setspillone", p.SET_SPILLONE), RDB_UPDATE_FAILED) ||
            !bound(db_bind_int(s.get(), ":setumidita", p.SET_UMIDITA), RDB_UPDATE_FAILED) ||
            !bound(db_bind_int(s.get(), ":settimer", p.SET_TIMER), RDB_UPDATE_FAILED) ||
            !bound(db_bind_int(s.get(), ":setventole", p.SET_VENTOLE), RDB_UPDATE_FAILED) ||
            !bound(db_bind_int(s.get(), ":preapsfiato", p.PREAP_SFIATO), RDB_UPDATE_FAILED) ||
            !bound(db_bind_int(s.get(), ":ricetta", recipe_id), RDB_UPDATE_FAILED) ||
            !bound(db_bind_int(s.get(), ":fase", k), RDB_UPDATE_FAILED) || !written(user_db, s.get(), RDB_UPDATE_FAILED))
            return false;
    }
    s.reset();
    // The set points follow in a second pass with their own statement, bounded by the same m, so
    // both tables cover the same phases.
    if (!prepare(user_db, kUpdateMultiProbe, s, RDB_UPDATE_FAILED))
        return false;
    for (int k = 1; k <= m; ++k) {
        const auto &sp = recipe_probe_setpoints[static_cast<std::size_t>(k - 1)];
        sqlite3_reset(s.get());
        if (!bound(db_bind_int(s.get(), ":sp1", sp[0]), RDB_UPDATE_FAILED) ||
            !bound(db_bind_int(s.get(), ":sp2", sp[1]), RDB_UPDATE_FAILED) ||
            !bound(db_bind_int(s.get(), ":sp3", sp[2]), RDB_UPDATE_FAILED) ||
            !bound(db_bind_int(s.get(), ":sp4", 0), RDB_UPDATE_FAILED) ||
            !bound(db_bind_int(s.get(), ":fase", k), RDB_UPDATE_FAILED) ||
            !bound(db_bind_int(s.get(), ":ricetta", recipe_id), RDB_UPDATE_FAILED) ||
            !written(user_db, s.get(), RDB_UPDATE_FAILED))
            return false;
    }
    s.reset();
    // Phases added since the recipe was stored; stored phases beyond the
    // working recipe's count stay and take what its slots hold.
    return insert_phases(recipe_id, m + 1, phases_to_store());
}

// The 20 level rows of recipe_id updated, flags as they are.
bool update_level_rows()
{
    // Runs after update_recipe_rows in the same transaction, so a level that fails also takes back
    // the name, the options and the phases already written.
    Statement names;
    Statement values;
    if (!prepare(user_db, kUpdateLevelName, names, RDB_UPDATE_FAILED) ||
        !prepare(user_db, kUpdateLevel, values, RDB_UPDATE_FAILED))
        return false;
    for (int i = 0; i < LEVEL_RECORDS; ++i) {
        const LevelRecord &level = level_records[static_cast<std::size_t>(i)];
        sqlite3_reset(names.get());
        if (!bound(db_bind_text16(names.get(), ":nome", level.name.data(), wide_len(level.name.data())),
                   RDB_UPDATE_FAILED) ||
            !bound(bind_language(names.get()), RDB_UPDATE_FAILED) ||
            !bound(db_bind_int(names.get(), ":ricetta", recipe_id), RDB_UPDATE_FAILED) ||
            !bound(db_bind_int(names.get(), ":livello", i + 1), RDB_UPDATE_FAILED) ||
            !written(user_db, names.get(), RDB_UPDATE_FAILED))
            return false;
    }
    for (int i = 0; i < LEVEL_RECORDS; ++i) {
        const LevelRecord &level = level_records[static_cast<std::size_t>(i)];
        sqlite3_reset(values.get());
        if (!bound(db_bind_int(values.get(), ":valore", level.target), RDB_UPDATE_FAILED) ||
            !bound(db_bind_int(values.get(), ":tipo", level.flags), RDB_UPDATE_FAILED) ||
            !bound(db_bind_int(values.get(), ":ricetta", recipe_id), RDB_UPDATE_FAILED) ||
            !bound(db_bind_int(values.get(), ":livello", i + 1), RDB_UPDATE_FAILED) ||
            !written(user_db, values.get(), RDB_UPDATE_FAILED))
            return false;
    }
    return true;
}

// Codes 15 and 38: the working recipe over the stored recipe_id (with its levels).
void update_user_recipe(bool with_levels)
{
    // Taken before update_recipe_rows, which may replace the name with a unique one and then fail
    // at a later row.
    const NameState before;
    {
        open_user_db();
        DbCloser closer(user_db);
        if (!user_db)
            return;
        Transaction transaction(user_db);
        if (!transaction.begun() || !update_recipe_rows() || (with_levels && !update_level_rows()) ||
            !transaction.commit(RDB_UPDATE_FAILED)) {
            if (recipe_db_error == RDB_OK)
                recipe_db_error = RDB_UPDATE_FAILED;
            before.restore();
            return;
        }
    }
    if (with_levels)
        recipe_from_builder = 0;
    flag_copia_db |= BACKUP_USER_RECIPES;
}

// Codes 16 and 19.
void save_under_new_name()
{
    // The name goes through the work buffer so that set_recipe_name does not copy recipe_name onto
    // itself. The insert functions take their snapshot after this, so a failed save leaves
    // name_text showing the name the user asked for.
    wide_ncopy(recipe_name_work.data(), working_recipe.recipe_name.data(), WIDE_TEXT_UNITS);
    recipe_name_work[WIDE_TEXT_UNITS] = 0;
    recipe_name_arg = recipe_name_work.data();
    set_recipe_name(recipe_name_arg);
    if (level_mode == 0)
        insert_user_recipe(false);
    else
        insert_level_recipe();
}

// Removes a leading "*" and the unit after it (the favourite mark of a list row).
void strip_favourite_mark(WideText &name)
{
    if (name[0] != u'*')
        return;
    // Copied by way of a second buffer because source and target overlap. A row text of "* Bread"
    // starts again at index 2 and becomes "Bread"; the cleared buffer ends the text.
    WideText rest{};
    wide_ncopy(rest.data(), name.data() + 2, WIDE_TEXT_UNITS - 2);
    name = rest;
}

// Removes a "*" at the end of name_text (the mark of unsaved modifiable values).
void strip_unsaved_mark()
{
    // "Roast*" becomes "Roast". The length test keeps an empty name from being read at index -1.
    const int n = wide_len(name_text.data());
    if (n > 0 && name_text[static_cast<std::size_t>(n - 1)] == u'*')
        name_text[static_cast<std::size_t>(n - 1)] = 0;
}

// Codes 11 and 13: the favourite mark of the list row's user recipe.
void mark_user_favourite(bool set)
{
    // The row is known by its text, so the number is looked up first and the mark is then set by
    // number. The single UPDATE is atomic by itself and needs no explicit transaction.
    name_argument_from_list_row();
    open_user_db();
    DbCloser closer(user_db);
    if (!user_db)
        return;
    Statement s;
    if (!prepare(user_db, kFindUserRecipe, s, RDB_FAVOURITE_FAILED) ||
        !bound(bind_name(s.get(), ":nome", recipe_name_arg), RDB_FAVOURITE_FAILED) ||
        !bound(bind_language(s.get()), RDB_FAVOURITE_FAILED))
        return;
    const int rc = step(s.get());
    if (rc != SQLITE_ROW) {
        (void)rdb_fail(RDB_FAVOURITE_FAILED, rc);
        return;
    }
    found_recipe_id = sqlite3_column_int(s.get(), 0);
    recipe_id = static_cast<std::int16_t>(found_recipe_id);
    // Ends the lookup, so that its read lock is gone before the update on the same connection asks
    // for the write lock.
    s.reset();
    if (!set)
        strip_favourite_mark(recipe_name_work);
    wide_copy(name_text, recipe_name_work.data());
    if (!prepare(user_db, set ? kSetFavourite : kClearFavourite, s, RDB_FAVOURITE_FAILED) ||
        !bound(db_bind_int(s.get(), ":ricetta", recipe_id), RDB_FAVOURITE_FAILED) ||
        !written(user_db, s.get(), RDB_FAVOURITE_FAILED, true)) {
        // The user sees language text 236 in place of the recipe name when the mark could not be
        // written.
        copy_language_text(name_text.data(), 236);
        return;
    }
    flag_copia_db |= BACKUP_USER_RECIPES;
}

// Codes 12 and 14: the favourite mark of the list row's maker's recipe.
void mark_builder_favourite(bool set)
{
    name_argument_from_list_row();
    if (!set) {
        // When a mark is cleared, the category comes from the list row itself and must be set
        // before the lookup, which uses it as part of the key. A row past the list gives 0.
        current_category = static_cast<std::uint8_t>(recipe_list_row < LIST_ROWS ? list_row_values[recipe_list_row] : 0);
        strip_favourite_mark(recipe_name_work);
    }
    open_builder_db();
    DbCloser closer(builder_db);
    if (!builder_db)
        return;
    Statement s;
    if (!prepare(builder_db, kFindBuilderRecipe, s, RDB_FAVOURITE_FAILED) ||
        !bound(bind_name(s.get(), ":nome", recipe_name_arg), RDB_FAVOURITE_FAILED) ||
        !bound(bind_language(s.get()), RDB_FAVOURITE_FAILED) ||
        !bound(db_bind_int(s.get(), ":categoria", current_category), RDB_FAVOURITE_FAILED))
        return;
    const int rc = step(s.get());
    if (rc != SQLITE_ROW) {
        (void)rdb_fail(RDB_FAVOURITE_FAILED, rc);
        return;
    }
    found_recipe_id = sqlite3_column_int(s.get(), 0);
    recipe_id = static_cast<std::int16_t>(found_recipe_id);
    s.reset();
    wide_copy(name_text, recipe_name_work.data());
    if (!prepare(builder_db, set ? kSetFavourite : kClearFavourite, s, RDB_FAVOURITE_FAILED) ||
        !bound(db_bind_int(s.get(), ":ricetta", recipe_id), RDB_FAVOURITE_FAILED) ||
        !written(builder_db, s.get(), RDB_FAVOURITE_FAILED, true)) {
        if (set)
            copy_language_text(name_text.data(), 236);
        return;
    }
    flag_copia_db |= BACKUP_BUILDER_RECIPES;
}

// Codes 44, 47 (user book) and 48 (maker's book): every favourite mark.
void mark_all_favourites(bool builder, bool set)
{
    // A reference to the global pointer, not a copy: the open call on the next line sets the
    // global, and a copy would still hold the old value.
    sqlite3 *&db = builder ? builder_db : user_db;
    builder ? open_builder_db() : open_user_db();
    DbCloser closer(db);
    if (!db)
        return;
    Statement s;
    // Zero changed rows pass here, since marking an empty book is not a failure.
    if (!prepare(db, set ? kSetAllFavourites : kClearAllFavourites, s, RDB_FAVOURITE_FAILED) ||
        !written(db, s.get(), RDB_FAVOURITE_FAILED)) {
        if (set)
            copy_language_text(name_text.data(), 236);
        return;
    }
    flag_copia_db |= builder ? BACKUP_BUILDER_RECIPES : BACKUP_USER_RECIPES;
}

// The chamber value of an edit in a delta-T phase is a difference.
bool edit_is_difference(const PendingEdit &edit)
{
    // The phase range is tested before it is used as an index; reordering the terms could read
    // outside phase_table. The result tells display_to_celsius to convert a span between
    // temperatures instead of a reading.
    return edit.kind == 0 && edit.phase >= 1 && edit.phase <= RECIPE_PHASES &&
           (phase_table[edit.phase].MODO_COT & MODE_DELTA_T) != 0;
}

// Code 32: the current values of the pending edits into MODIFICA.
void store_edits()
{
    open_builder_db();
    DbCloser closer(builder_db);
    if (!builder_db)
        return;
    Transaction transaction(builder_db);
    Statement s;
    if (!transaction.begun() || !prepare(builder_db, kSetEdit, s, RDB_EDIT_WRITE_FAILED)) {
        (void)rdb_fail(RDB_EDIT_WRITE_FAILED, recipe_db_rc);
        return;
    }
    // A count of 0 still writes the first slot, 2 writes two, and anything above 3 writes three.
    const std::size_t count = pending_edit_count == 0 ? 1 : std::min<std::size_t>(pending_edit_count, kMaxPendingEdits);
    for (std::size_t i = 0; i < count; ++i) {
        const PendingEdit &edit = pending_edits[i];
        // Kinds 0 and 2 are converted from the display unit to Celsius, kind 1 takes the timer
        // held in the phase instead of this value, and other kinds are stored as they are.
        std::int32_t value = edit.current;
        if (edit.kind == 1)
            value = phase_table[edit.phase].SET_TIMER;
        else if (edit.kind == 0 || edit.kind == 2)
            value = display_to_celsius(edit.current, edit_is_difference(edit));
        sqlite3_reset(s.get());
        if (!bound(db_bind_int(s.get(), ":set_value", value), RDB_EDIT_WRITE_FAILED) ||
            !bound(db_bind_int(s.get(), ":tipo", edit.kind), RDB_EDIT_WRITE_FAILED) ||
            !bound(db_bind_int(s.get(), ":ricetta", edit.recipe), RDB_EDIT_WRITE_FAILED) ||
            !written(builder_db, s.get(), RDB_EDIT_WRITE_FAILED))
            return;
        ++db_row_count;
    }
    s.reset();
    if (!transaction.commit(RDB_EDIT_WRITE_FAILED)) {
        // The rows counted in the loop were not kept, so the count goes back to zero.
        db_row_count = 0;
        return;
    }
    // The change bits and the trailing mark are cleared after the commit. On an earlier return
    // they stay, and the edits still show as unsaved.
    pending_change_bits = 0;
    strip_unsaved_mark();
    flag_copia_db |= BACKUP_BUILDER_RECIPES;
}

// Code 33: MODIFICA back to its defaults, and the defaults into the edits and phases.
void reset_edits()
{
    open_builder_db();
    DbCloser closer(builder_db);
    if (!builder_db)
        return;
    Statement s;
    // One UPDATE resets all rows of the recipe named in the first slot, and memory changes only
    // after it has succeeded, so database and phases do not drift apart when it fails.
    if (!prepare(builder_db, kResetEdits, s, RDB_EDIT_WRITE_FAILED) ||
        !bound(db_bind_int(s.get(), ":ricetta", pending_edits[0].recipe), RDB_EDIT_WRITE_FAILED))
        return;
    const int rc = step(s.get());
    if (rc != SQLITE_DONE) {
        // A failure that is shown, not an empty result.
        set_empty_list_text();
        (void)rdb_fail(RDB_EDIT_WRITE_FAILED, rc);
        return;
    }
    for (PendingEdit &edit : pending_edits) {
        edit.current = edit.default_value;
        edit.reference = edit.default_value;
        // Slots without a valid phase still get their default above, but must not reach
        // phase_table, where their phase number would index outside the recipe.
        if (edit.phase == PENDING_EMPTY_PHASE || edit.phase < 1 || edit.phase > RECIPE_PHASES)
            continue;
        PhaseSlot &phase = phase_table[edit.phase];
        switch (edit.kind) {
        case 0: phase.SET_CAMERA = edit.default_value; break;
        case 1: phase.SET_TIMER = edit.default_value; break;
        case 2:
            phase.SET_SPILLONE = edit.default_value;
            // Where the special offsets are in use they were applied to the old target, so they
            // are applied again from the default.
            if (cycle_flag(SPECIAL_OFFSETS_APPLIED))
                apply_special_offsets(edit.default_value);
            break;
        case 3: phase.SET_UMIDITA = edit.default_value; break;
        default: break;
        }
    }
    pending_change_bits = 0;
    strip_unsaved_mark();
    db_row_count = pending_edit_count + 1;
    flag_copia_db |= BACKUP_BUILDER_RECIPES;
}

// Code 34: the automatic step auto_step_index as the user's preheat slot.
void save_preheat_slot()
{
    open_user_db();
    DbCloser closer(user_db);
    if (!user_db)
        return;
    // The index is limited for the array read: with 8 steps, index 9 reads the last one, number 7.
    const std::size_t index = auto_step_index < auto_steps.size() ? auto_step_index : auto_steps.size() - 1;
    const AutoStepRecord &slot = auto_steps[index];
    Statement s;
    if (!prepare(user_db, kSavePreheat, s, RDB_PREHEAT_WRITE_FAILED) ||
        !bound(db_bind_int(s.get(), ":modocot", slot.type), RDB_PREHEAT_WRITE_FAILED) ||
        !bound(db_bind_int(s.get(), ":camera", display_to_celsius(slot.value, false)), RDB_PREHEAT_WRITE_FAILED) ||
        !bound(db_bind_int(s.get(), ":indice", auto_step_index), RDB_PREHEAT_WRITE_FAILED) ||
        !written(user_db, s.get(), RDB_PREHEAT_WRITE_FAILED, true))
        return;
    flag_copia_db |= BACKUP_USER_RECIPES;
}

// Codes 21 and 46: the recipe of list row recipe_list_row, by its number.
void delete_list_row_recipe(bool in_copy)
{
    // The copy database is opened into user_db as well, so the lookup and the deletions below are
    // the same for both.
    in_copy ? open_copy_db_as_user() : open_user_db();
    DbCloser closer(user_db);
    if (!user_db)
        return;
    name_argument_from_list_row();
    Statement s;
    if (!prepare(user_db, kFindUserRecipe, s, RDB_DELETE_FAILED) ||
        !bound(bind_name(s.get(), ":nome", recipe_name_arg), RDB_DELETE_FAILED) ||
        !bound(bind_language(s.get()), RDB_DELETE_FAILED))
        return;
    const int rc = step(s.get());
    if (rc != SQLITE_ROW) {
        (void)rdb_fail(RDB_DELETE_FAILED, rc);
        return;
    }
    found_recipe_id = sqlite3_column_int(s.get(), 0);
    recipe_id = static_cast<std::int16_t>(found_recipe_id);
    wide_copy(name_text, recipe_name_work.data());
    // The lookup ends before the transaction starts, so its read lock is not held while BEGIN
    // IMMEDIATE asks for the write lock.
    s.reset();
    Transaction transaction(user_db);
    if (!transaction.begun()) {
        (void)rdb_fail(RDB_DELETE_FAILED, recipe_db_rc);
        return;
    }
    // Deletes may match no row: an ordinary recipe has no level rows, and that must not stop the
    // others. Any real error returns and rolls back the tables already emptied of this recipe.
    for (const char *text : kDeleteOne) {
        if (!prepare(user_db, text, s, RDB_DELETE_FAILED) ||
            !bound(db_bind_int(s.get(), ":ricetta", found_recipe_id), RDB_DELETE_FAILED) ||
            !written(user_db, s.get(), RDB_DELETE_FAILED))
            return;
        s.reset();
    }
    // The commit must stand first in this condition. With the operands swapped, a deletion in the
    // copy would skip it and be rolled back. The copy raises no backup flag, as the user database
    // itself has not changed.
    if (transaction.commit(RDB_DELETE_FAILED) && !in_copy)
        flag_copia_db |= BACKUP_USER_RECIPES;
}

// Code 45: every user recipe; the preheat slots stay.
void delete_all_recipes()
{
    open_user_db();
    DbCloser closer(user_db);
    if (!user_db)
        return;
    // One transaction around the six deletes, so a failure in the last table also brings back the
    // recipes removed from the first.
    Transaction transaction(user_db);
    if (!transaction.begun()) {
        (void)rdb_fail(RDB_DELETE_FAILED, recipe_db_rc);
        return;
    }
    for (const char *text : kDeleteAll) {
        Statement s;
        if (!prepare(user_db, text, s, RDB_DELETE_FAILED) || !written(user_db, s.get(), RDB_DELETE_FAILED))
            return;
    }
    if (transaction.commit(RDB_DELETE_FAILED))
        flag_copia_db |= BACKUP_USER_RECIPES;
}

bool row_marked(std::size_t row) { return row < recipe_marks.size() && recipe_marks[row] != 0; }
// Every row marked stands for every recipe only while the list hides none:
// with the levels recipes left out (P184) the rows go one by one, so that a
// recipe the cook never saw is never deleted or marked.
bool all_rows_marked() { return recipe_list_count > 0 && marked_count >= recipe_list_count && param(184) == 0; }

// Runs `work` in a child behind the wait page; the child's status says
// whether every write succeeded.
void start_recipe_job(std::uint8_t code, void (*work)())
{
    job_code = code;
    // Text still buffered at the fork would exist in both processes and could be printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    job_pid = pid;
    // No child exists, so the wait page is not shown; job_pid keeps the negative value.
    if (pid < 0) {
        std::perror("The fork failed!");
        return;
    }
    // The child changes its own copy of the globals: what reaches the parent is the database
    // content and the exit status. The work opens its connections itself, as an SQLite connection
    // must not be carried across a fork.
    if (pid == 0) {
        work();
        std::fflush(stdout);
        std::fflush(stderr);
        // _exit skips the exit handlers and static destructors inherited from the parent. It does
        // not flush stdio either, hence the two calls before it.
        _exit(recipe_db_error == RDB_OK ? 0 : 1);
    }
    copy_language_text(text_slots[1].data(), 269);
    text_slots[1][WIDE_TEXT_UNITS] = 0;
    text_slots[3][0] = 0;
    text_slots[2][0] = 0;
    show_message_box(MSGBOX_PAGE_TWO_LINES, -1, 1, 0);
    refresh_page();
    screen_code = SCREEN_JOB_WAIT;
    kick();
}

// The jobs' work, in the child. A failed row does not stop the others; the
// first failure is kept for the exit status.
template <typename Each>
void each_marked_row(Each each)
{
    // Each call resets recipe_db_error at its start, so the first failure needs a place of its
    // own. With rows 2, 5 and 7 marked and row 5 failing, row 7 is still handled and the error of
    // row 5 is what remains.
    std::int32_t failure = RDB_OK;
    const std::size_t rows = recipe_list_count < LIST_ROWS ? recipe_list_count : LIST_ROWS;
    for (std::size_t row = 0; row < rows; ++row) {
        if (!row_marked(row))
            continue;
        kick();
        // The per-row functions take no argument; they find their row through this global.
        recipe_list_row = static_cast<std::uint16_t>(row);
        each();
        if (failure == RDB_OK)
            failure = recipe_db_error;
    }
    recipe_db_error = failure;
}

void delete_marked()
{
    // Without marks the job applies to the current row, recipe_list_row. With every row marked,
    // one pass over the whole tables replaces the deletion row by row.
    if (marked_count == 0)
        delete_recipes(static_cast<std::uint32_t>(RECIPE_OP_DELETE_USER));
    else if (all_rows_marked())
        delete_recipes(static_cast<std::uint32_t>(RECIPE_OP_DELETE_ALL_USER));
    else
        each_marked_row([] { delete_recipes(static_cast<std::uint32_t>(RECIPE_OP_DELETE_USER)); });
}

void set_marked_favourites()
{
    if (marked_count == 0)
        write_recipe_db(RECIPE_OP_SET_FAV_USER);
    else if (all_rows_marked())
        write_recipe_db(RECIPE_OP_FAV_ALL_USER);
    else
        each_marked_row([] { write_recipe_db(RECIPE_OP_SET_FAV_USER); });
}

bool user_row(std::uint16_t row)
{
    // A row outside the list reads as 0 instead of going past list_row_values.
    const std::int32_t value = row < LIST_ROWS ? list_row_values[row] : 0;
    return value == CATEGORY_USER || value == CATEGORY_LEVELS_ONE_COLUMN || value == CATEGORY_LEVELS_TWO_COLUMNS;
}

void clear_row_favourite()
{
    // Rows of the list can belong to either database, so the choice is made again for each row
    // from its category.
    write_recipe_db(user_row(recipe_list_row) ? RECIPE_OP_CLEAR_FAV_USER : RECIPE_OP_CLEAR_FAV_BUILDER);
}

void clear_marked_favourites()
{
    if (marked_count == 0) {
        clear_row_favourite();
    } else if (all_rows_marked()) {
        write_recipe_db(RECIPE_OP_CLEAR_FAV_ALL_BUILDER);
        // The second call resets recipe_db_error, so the first result is saved. Both books are
        // tried; if both fail, the user book's error is reported.
        const std::int32_t builder_error = recipe_db_error;
        write_recipe_db(RECIPE_OP_CLEAR_FAV_ALL_USER);
        if (recipe_db_error == RDB_OK)
            recipe_db_error = builder_error;
    } else {
        each_marked_row(clear_row_favourite);
    }
}

} // namespace

void write_recipe_db(std::int32_t code)
{
    // Results of an earlier call are cleared first, so the caller and each_marked_row see just
    // this operation. An unknown code does nothing and ends as RDB_OK.
    db_row_count = 0;
    recipe_db_error = RDB_OK;
    found_recipe_id = 0;
    switch (code) {
    case RECIPE_OP_ADD_RECENT: add_recent_recipe(); break;
    case RECIPE_OP_SET_FAV_USER: mark_user_favourite(true); break;
    case RECIPE_OP_SET_FAV_BUILDER: mark_builder_favourite(true); break;
    case RECIPE_OP_CLEAR_FAV_USER: mark_user_favourite(false); break;
    case RECIPE_OP_CLEAR_FAV_BUILDER: mark_builder_favourite(false); break;
    case RECIPE_OP_UPDATE_USER: update_user_recipe(false); break;
    case RECIPE_OP_SAVE_AS:
    case RECIPE_OP_SAVE_AS_NEW: save_under_new_name(); break;
    case RECIPE_OP_INSERT_USER: insert_user_recipe(false); break;
    case RECIPE_OP_SET_EDITS: store_edits(); break;
    case RECIPE_OP_RESET_EDITS: reset_edits(); break;
    case RECIPE_OP_SAVE_PREHEAT: save_preheat_slot(); break;
    case RECIPE_OP_INSERT_LEVELS: insert_level_recipe(); break;
    case RECIPE_OP_UPDATE_LEVELS: update_user_recipe(true); break;
    case RECIPE_OP_FAV_ALL_USER: mark_all_favourites(false, true); break;
    case RECIPE_OP_CLEAR_FAV_ALL_USER: mark_all_favourites(false, false); break;
    case RECIPE_OP_CLEAR_FAV_ALL_BUILDER: mark_all_favourites(true, false); break;
    default: break;
    }
    // Finding no rows is not an error for the callers. Left in place, it would make a background
    // job exit with status 1.
    if (recipe_db_error == RDB_NO_ROWS)
        recipe_db_error = RDB_OK;
}

void delete_recipes(std::uint32_t code)
{
    // Same contract as write_recipe_db: the three result fields describe this call alone, and an
    // empty result ends as RDB_OK.
    db_row_count = 0;
    recipe_db_error = RDB_OK;
    found_recipe_id = 0;
    switch (code) {
    case RECIPE_OP_DELETE_USER: delete_list_row_recipe(false); break;
    case RECIPE_OP_CLEAR_RECENT: clear_recent_recipes(); break;
    case RECIPE_OP_DELETE_ALL_USER: delete_all_recipes(); break;
    case RECIPE_OP_DELETE_IN_COPY: delete_list_row_recipe(true); break;
    default: break;
    }
    if (recipe_db_error == RDB_NO_ROWS)
        recipe_db_error = RDB_OK;
}

// Returns right after the fork, with the wait page set up; the outcome comes later through the
// child's exit status.
void delete_selected_recipes_bg() { start_recipe_job(JOB_DELETE_RECIPES, delete_marked); }
void set_favourites_selected_bg() { start_recipe_job(JOB_SET_FAVOURITES, set_marked_favourites); }
void clear_favourites_selected_bg() { start_recipe_job(JOB_CLEAR_FAVOURITES, clear_marked_favourites); }

void ensure_user_multiprobe_table()
{
    open_user_db();
    DbCloser closer(user_db);
    if (!user_db)
        return;
    Statement s;
    // Preparing is enough as a test, because SQLite resolves table names at that point and fails
    // on a missing one. The statement is not stepped, so its parameter can stay unbound.
    if (db_prepare(user_db, kProbeMultiProbe, s) == SQLITE_OK)
        return;
    s.reset();
    if (!prepare(user_db, kCreateMultiProbe, s, RDB_EDIT_WRITE_FAILED))
        return;
    (void)written(user_db, s.get(), RDB_EDIT_WRITE_FAILED);
}
