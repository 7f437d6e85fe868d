// recipe_db.cpp - openers, the loading codes of read_recipe_db, unique names,
// the user-recipe count, the versions and the special offsets.
//
// A load changes the working recipe only once its phases have been read: a
// recipe that is not found, or has no phases, leaves it as it was. Once the
// phases come, all fifteen slots are rewritten, so no phase of the previous
// recipe survives behind a shorter one. Maker's temperatures are stored in
// Celsius and shown in the unit of display; the chamber value of a delta-T
// phase is a difference and is converted as one (x 9/5, no offset). Every row
// read kicks the watchdog. An empty result (RDB_NO_ROWS) is turned into 0
// before read_recipe_db returns; every real failure keeps its code.
#include "data/recipe_db.h"

#include "control/cycle_state.h"
#include "control/pending_edits.h"
#include "control/phase_scan.h"
#include "control/tray_timers.h"
#include "data/db_support.h"
#include "data/language_tables.h"
#include "data/machine_state.h"
#include "data/param_store.h"
#include "data/recipe_lists.h"
#include "data/working_recipe.h"
#include "frame/device_helpers.h"
#include "frame/wide_text.h"
#include "screen/page_vars.h"
#include "screens/cooking_page.h"

#include <cstdio>

// Outcome of the last operation. read_recipe_db sets it to RDB_OK on entry, but every opener that
// goes through open_into overwrites it too, so a code that must outlive a second open has to be
// saved first, as load_builder_recipe does around load_special_offsets.
std::int32_t recipe_db_error = 0;
// The raw SQLite result behind recipe_db_error. prepare, step, rdb_exec and open_into store theirs
// even on success, so it describes the latest of those calls and not necessarily the one that
// failed.
std::int32_t recipe_db_rc = 0;
std::int32_t db_row_count = 0;
std::int32_t found_recipe_id = 0;

sqlite3 *user_db = nullptr;
sqlite3 *builder_db = nullptr;
sqlite3 *copy_db = nullptr;
sqlite3 *help_db = nullptr;

WideText recipe_name_work{};
// Points at the name the loads search for. load_list_row points it back at recipe_name_work;
// make_unique_recipe_name writes its result through it, so the target needs room for
// WIDE_TEXT_UNITS units.
char16_t *recipe_name_arg = recipe_name_work.data();
std::uint16_t recipe_list_row = 0;
std::uint8_t current_category = 0;
std::uint8_t category_group = 0;
std::uint16_t category_index = 0;
// Entries 0, 1, 3, 4 and 5 are set for categories 13, 11, 14, 15 and 16. Entry 2 is not a yes/no
// flag: set_level_kind_flag stores 1 for the one-column level category, 2 for the two-column one
// and 0 otherwise.
std::array<std::uint8_t, 6> recipe_category_flags{};
std::uint8_t user_db_full = 0;
std::uint16_t recipe_list_count = 0;
// Indexed from zero, so entry 0 belongs to phase 1, the same way as working_recipe.recipe_phases
// but one less than the index used with phase_table.
std::array<SpecialOffset, RECIPE_PHASES> special_offsets{};
std::uint8_t special_offsets_blocked = 0;
// Set just for the duration of read_recipe_copy_db. While it is set, open_user_source opens the
// copy in user_db, recipes are found by name without a language, and level names are bound in the
// language found with that name.
std::uint8_t reading_transfer_copy = 0;

namespace {

constexpr const char *kUserDbFile = "/database/utente.db";
constexpr const char *kBuilderDbFile = "/database/morvel.db";
constexpr const char *kCopyDbFile = "/var/tmp/utente_copy.db";

constexpr const char *kFindBuilderRecipe =
    "SELECT LINGUA_CATEGORIA.NOME, LINGUA_CATEGORIA.CATEGORIA, RICETTA.ID_RICETTA FROM LINGUA_CATEGORIA, RICETTA, "
    "LINGUA_RICETTA WHERE (RICETTA.ID_RICETTA=LINGUA_RICETTA.RICETTA AND "
    "LINGUA_CATEGORIA.CATEGORIA=RICETTA.CATEGORIA AND LINGUA_CATEGORIA.ID_LINGUA=LINGUA_RICETTA.ID_LINGUA AND "
    "LINGUA_RICETTA.ID_LINGUA=:lingua AND LINGUA_RICETTA.NOME=:ricetta AND LINGUA_CATEGORIA.CATEGORIA=:categoria);";
// read_phase_row and the loaders fetch these columns by position: 2 to 8 are the phase values, 9
// the recipe, 10 the category and 11 SPORCO. A column added or moved here must be followed there
// and in kUserPhases.
constexpr const char *kBuilderPhases =
    "SELECT RICETTA.FINITURE, FASE.N_FASE, FASE.MODO_COT, FASE.SET_CAMERA, FASE.SET_SPILLONE, FASE.SET_UMIDITA, "
    "FASE.SET_TIMER, FASE.SET_VENTOLE, PREAP_SFIATO, RICETTA.ID_RICETTA, RICETTA.CATEGORIA, SPORCO FROM "
    "RICETTA,FASE WHERE (RICETTA.ID_RICETTA=FASE.RICETTA AND RICETTA.ID_RICETTA=:ricetta) ORDER BY FASE.N_FASE;";
// Same order as kBuilderPhases up to column 10, but without SPORCO, which is why read_phase_row
// touches column 11 for the maker's book alone.
constexpr const char *kUserPhases =
    "SELECT RICETTA.FINITURE, FASE.N_FASE, FASE.MODO_COT, FASE.SET_CAMERA, FASE.SET_SPILLONE, FASE.SET_UMIDITA, "
    "FASE.SET_TIMER, FASE.SET_VENTOLE, PREAP_SFIATO, RICETTA.ID_RICETTA, RICETTA.CATEGORIA FROM RICETTA,FASE "
    "WHERE (RICETTA.ID_RICETTA=FASE.RICETTA AND RICETTA.ID_RICETTA=:ricetta) ORDER BY FASE.N_FASE;";
// With SELECT * the table's own column order counts: read_multiprobe takes the phase from column 1
// and three targets from columns 2 to 4, and kInsertMultiProbe fills six columns in that same
// order.
constexpr const char *kMultiProbe = "SELECT * FROM MULTISONDA WHERE RICETTA=:ricetta;";
constexpr const char *kInsertMultiProbe = "INSERT INTO MULTISONDA VALUES(%i, %i, %i, %i, %i, %i);";
constexpr const char *kFindUserRecipe = "SELECT RICETTA FROM LINGUA_RICETTA WHERE NOME=:nome AND ID_LINGUA=:lingua;";
// In the transfer copy: by the name alone, with the language the name is in.
constexpr const char *kFindCopyRecipe = "SELECT RICETTA, ID_LINGUA FROM LINGUA_RICETTA WHERE NOME=:nome;";
// The order by ID_LIVELLO decides where a level lands, since load_level_recipe fills level_records
// by arrival and does not read the identifier.
constexpr const char *kLevels =
    "SELECT LIVELLO.ID_LIVELLO, LINGUA_LIVELLO.NOME, LIVELLO.VALORE, LIVELLO.TIPO FROM LIVELLO, LINGUA_LIVELLO "
    "WHERE LINGUA_LIVELLO.ID_LINGUA=:lingua AND LINGUA_LIVELLO.RICETTA=:ricetta AND "
    "LINGUA_LIVELLO.RICETTA=LIVELLO.RICETTA AND LIVELLO.ID_LIVELLO=LINGUA_LIVELLO.LIVELLO ORDER BY "
    "LIVELLO.ID_LIVELLO;";
constexpr const char *kInsertLevelName = "INSERT INTO LINGUA_LIVELLO (ID_LINGUA, RICETTA, LIVELLO, NOME) VALUES "
                                         "(:lingua, :ricetta, :livello,:nome);";
constexpr const char *kInsertLevel =
    "INSERT INTO LIVELLO (RICETTA, ID_LIVELLO, VALORE, TIPO) VALUES (:ricetta, :livello,:valore,:tipo);";
constexpr const char *kEdits =
    "SELECT MODIFICA.TIPO, MODIFICA.FASE, MODIFICA.VAL_MIN, MODIFICA.VAL_MAX, MODIFICA.SET_VALUE, "
    "MODIFICA.DEFAULT_VALUE, MODIFICA.RICETTA FROM MODIFICA WHERE (MODIFICA.RICETTA=:ricetta) ORDER BY "
    "MODIFICA.TIPO;";
constexpr const char *kBuilderPreheat =
    "SELECT PRERISCALDO.MODO_COT, PRERISCALDO.SET_CAMERA FROM PRERISCALDO WHERE PRERISCALDO.RICETTA=:ricetta;";
// The rows of recipe 0 are the preheat slots. Their order by INDICE gives the slot number, because
// load_preheat_slots counts rows and does not fetch the index.
constexpr const char *kUserPreheat =
    "SELECT PRERISCALDO.MODO_COT, PRERISCALDO.SET_CAMERA, PRERISCALDO.SET_DEF FROM PRERISCALDO WHERE "
    "PRERISCALDO.RICETTA=0 ORDER BY PRERISCALDO.INDICE;";
constexpr const char *kCategoryOfId = "SELECT CATEGORIA FROM RICETTA WHERE ID_RICETTA=:ricetta;";
constexpr const char *kSpecial = "SELECT * FROM RICETTA_SPECIAL WHERE ID_RICETTA=:ricetta;";
constexpr const char *kNameInUse =
    "SELECT RICETTA.ID_RICETTA, LINGUA_RICETTA.NOME FROM LINGUA_RICETTA, RICETTA WHERE "
    "(LINGUA_RICETTA.RICETTA=RICETTA.ID_RICETTA AND LINGUA_RICETTA.ID_LINGUA=:lingua AND "
    "LINGUA_RICETTA.NOME=:ccc);";
constexpr const char *kSchemaVersion = "PRAGMA schema_version;";
constexpr const char *kUserVersion = "PRAGMA user_version;";
constexpr const char *kCountUser = "SELECT COUNT (*) FROM LINGUA_RICETTA WHERE RICETTA>0 AND ID_LINGUA=:lingua";

// Bounds the rows stepped through, not the phases stored: rows numbered outside 1 to 15 are
// skipped but still use up the allowance.
constexpr int kBuilderPhaseRows = 35;
constexpr int kPreheatSlots = 9;
constexpr int kUniqueNameUnits = 25;
constexpr int kLastSuffix = 999;

// The language of the copy's name that the last copy read found (its levels are read in it).
std::array<char, 8> copy_name_language{};

void kick() { (void)watchdog_command(WATCHDOG_KICK); }

// The language that the user-recipe reads bind: the copy's name's, or the current one.
int bind_read_language(sqlite3_stmt *statement)
{
    // The levels of a copied recipe are named in the language of the recipe's own name, which may
    // differ from the one the machine is showing. read_user_recipe must therefore have filled
    // copy_name_language before this is used on the copy.
    return reading_transfer_copy ? db_bind_text(statement, ":lingua", copy_name_language.data())
                                 : bind_language(statement);
}

// The transfer copy is outside input: its schema is not trusted and no value
// read from it may be larger than COPY_DB_VALUE_LIMIT.
void harden_copy_connection(sqlite3 *db)
{
    if (!db)
        return;
    (void)sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    (void)sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    (void)sqlite3_limit(db, SQLITE_LIMIT_LENGTH, COPY_DB_VALUE_LIMIT);
}

// Prepares `text` into `s` and answers true on success. A failure is recorded under `error` and
// gives false, so callers can chain it with `bound` in one condition and simply return when the
// chain breaks.
bool prepare(sqlite3 *db, const char *text, Statement &s, std::int32_t error)
{
    const int rc = db_prepare(db, text, s);
    recipe_db_rc = rc;
    return rc == SQLITE_OK || rdb_fail(error, rc);
}

// Turns the result of a bind into a bool for the same chains as prepare. A successful bind leaves
// recipe_db_rc alone.
bool bound(int rc, std::int32_t error) { return rc == SQLITE_OK || rdb_fail(error, rc); }

// One step, kicking the watchdog first.
int step(sqlite3_stmt *s)
{
    kick();
    const int rc = sqlite3_step(s);
    recipe_db_rc = rc;
    return rc;
}

// Reads an integer column and keeps its low 16 bits. SQLite gives 0 for a NULL column, so a
// missing value cannot be told from a stored zero.
std::int16_t column16(sqlite3_stmt *s, int i) { return static_cast<std::int16_t>(sqlite3_column_int(s, i)); }

// Opens `file` into `handle` and sets both result variables. Success writes RDB_OK, which wipes
// any error recorded earlier in the same operation. Callers test the handle for null and leave the
// error as set here.
void open_into(const char *file, sqlite3 *&handle)
{
    recipe_db_rc = db_open_installed(file, handle);
    recipe_db_error = recipe_db_rc == SQLITE_OK ? RDB_OK : RDB_OPEN_FAILED;
}

void set_level_kind_flag(int category)
{
    recipe_category_flags[2] = category == CATEGORY_LEVELS_ONE_COLUMN    ? 1
                               : category == CATEGORY_LEVELS_TWO_COLUMNS ? 2
                                                                         : 0;
}

// The text of list row `row` (slot row + 1); an empty text for a row outside the buffers.
const char16_t *list_row_text(std::uint16_t row)
{
    static const WideText empty{};
    // Texts sit one slot higher than their row: row 0 is in slot 1. The sum is made in size_t, so
    // row 65535 gives slot 65536, which fails the range test, and does not wrap round to slot 0.
    const std::size_t slot = static_cast<std::size_t>(row) + 1;
    return slot < list_row_texts.size() ? list_row_texts[slot].data() : empty.data();
}

// Values are indexed by the row itself, unlike the texts: row 0 has its text in slot 1 but its
// value in entry 0. A row outside the array reads as 0.
std::int32_t list_row_value(std::uint16_t row)
{
    return row < list_row_values.size() ? list_row_values[row] : 0;
}

// A phase row of either book into `phase`: the stored values, converted from
// Celsius for the maker's book.
void read_phase_row(sqlite3_stmt *s, PhaseSlot &phase, bool from_builder)
{
    // Starting from an empty slot clears the fields that a row does not supply, such as SPORCO for
    // a user recipe.
    phase = PhaseSlot{};
    phase.MODO_COT = static_cast<std::uint16_t>(sqlite3_column_int(s, 2));
    phase.SET_CAMERA = column16(s, 3);
    phase.SET_SPILLONE = column16(s, 4);
    phase.SET_UMIDITA = column16(s, 5);
    phase.SET_TIMER = column16(s, 6);
    phase.SET_VENTOLE = column16(s, 7);
    phase.PREAP_SFIATO = column16(s, 8);
    if (from_builder) {
        // The mode must be read before the chamber value is converted, because it decides how. A
        // stored 30 becomes 54 in Fahrenheit when it is a delta-T difference, but 86 when it is an
        // absolute temperature.
        const bool delta_t = (phase.MODO_COT & MODE_DELTA_T) != 0;
        phase.SET_CAMERA = celsius_to_display(phase.SET_CAMERA, delta_t);
        phase.SET_SPILLONE = celsius_to_display(phase.SET_SPILLONE, false);
        // Unit flag 0 is Fahrenheit, where a stored 0 has just been converted to 32. Without this
        // step a phase with no core target would appear to have one of 32 degrees, and the tests
        // for SET_SPILLONE == 0 elsewhere would miss it.
        if (display_unit_flag() == 0 && phase.SET_SPILLONE == 32)
            phase.SET_SPILLONE = 0; // no core target stays no core target
        // A stored fan value of 0 in the maker's book is replaced by 3; a user recipe keeps its 0.
        if (phase.SET_VENTOLE == 0)
            phase.SET_VENTOLE = 3;
        phase.SPORCO = column16(s, 11);
    }
}

// A core target of the maker's book in the unit of display; 0 (no target) stays 0.
std::int16_t builder_core_target(std::int16_t celsius) { return celsius == 0 ? 0 : celsius_to_display(celsius, false); }

// Reads the multi-probe rows of recipe_id into recipe_probe_setpoints (all
// cleared first), the maker's Celsius targets in the unit of display. Returns
// the rows read within phases 1-15 as a bit mask (bit k-1 for phase k), or -1
// when the rows cannot be read.
std::int32_t read_multiprobe(sqlite3 *db, bool from_builder)
{
    // Clearing comes before the query, so a recipe without rows, or a query that cannot be
    // prepared, does not keep the probe targets of the recipe loaded before.
    for (auto &targets : recipe_probe_setpoints)
        targets.fill(0);
    Statement s;
    // The helpers that record errors are bypassed here on purpose of the result: -1 tells the
    // caller about the failure while recipe_db_error stays as it was, so unreadable probe rows do
    // not turn a loaded recipe into a failed one.
    if (db_prepare(db, kMultiProbe, s) != SQLITE_OK || db_bind_int(s.get(), ":ricetta", recipe_id) != SQLITE_OK)
        return -1;
    std::int32_t seen = 0;
    int rc;
    while ((rc = step(s.get())) == SQLITE_ROW) {
        const int k = sqlite3_column_int(s.get(), 1);
        if (k < 1 || k > RECIPE_PHASES)
            continue;
        auto &targets = recipe_probe_setpoints[static_cast<std::size_t>(k - 1)];
        targets = {column16(s.get(), 2), column16(s.get(), 3), column16(s.get(), 4), 0};
        if (from_builder)
            for (std::size_t v = 0; v < 3; ++v)
                targets[v] = builder_core_target(targets[v]);
        // Rows for phases 1 and 3 give binary 101, that is 5. read_user_recipe tests these bits to
        // find the phases that have no row yet.
        seen |= 1 << (k - 1);
    }
    if (rc != SQLITE_DONE) {
        // Rows already taken before the failure are dropped again, so the targets are either a
        // full reading or all zero.
        for (auto &targets : recipe_probe_setpoints)
            targets.fill(0);
        return -1;
    }
    return seen;
}

// Code 41: the maker's preheat of recipe_id into automatic step 8.
void load_builder_preheat()
{
    open_builder_db();
    // Declared before the Statement, so C++ destroys the statement first and the closer last. The
    // same order is kept in the other functions that open a database: a connection should not be
    // closed while one of its statements is alive.
    DbCloser closer(builder_db);
    if (!builder_db)
        return;
    AutoStepRecord &step8 = auto_steps[8];
    // Name, type and value get their defaults before the query, so a recipe without a preheat row
    // ends with type 0 and value 0 and not with the previous recipe's preheat.
    copy_language_text(step8.name.data(), 446);
    step8.type = 0;
    step8.value = 0;
    Statement s;
    if (!prepare(builder_db, kBuilderPreheat, s, RDB_READ_FAILED) ||
        !bound(db_bind_int(s.get(), ":ricetta", recipe_id), RDB_READ_FAILED))
        return;
    const int rc = step(s.get());
    if (rc == SQLITE_ROW) {
        step8.type = static_cast<std::uint16_t>(sqlite3_column_int(s.get(), 0));
        step8.value = celsius_to_display(column16(s.get(), 1), false);
    } else if (rc != SQLITE_DONE) {
        (void)rdb_fail(RDB_READ_FAILED, rc);
        return;
    }
    // Reached with or without a preheat row, but not after a failed read. The edits loaded next
    // may set it to 5.
    phase_list_state = 0;
}

// The phase field that a modifiable value of `kind` sets.
std::int16_t *edit_field(PhaseSlot &phase, std::uint8_t kind)
{
    // Kinds other than 0 to 3 give nullptr, and load_builder_edits then leaves the phase untouched
    // while the entry itself stays in pending_edits.
    switch (kind) {
    case 0: return &phase.SET_CAMERA;
    case 1: return &phase.SET_TIMER;
    case 2: return &phase.SET_SPILLONE;
    case 3: return &phase.SET_UMIDITA;
    default: return nullptr;
    }
}

// A chamber value of a delta-T phase is a difference; other temperatures are absolute.
bool edit_is_temperature(const PendingEdit &edit) { return edit.kind == 0 || edit.kind == 2; }
// Looks at the mode of the phase in phase_table, so the phases of this recipe must already be in
// place when the edits are read. With another recipe's phases there, a difference of 30 could be
// converted as a temperature. The range test comes first and guards the index.
bool edit_is_difference(const PendingEdit &edit)
{
    return edit.kind == 0 && edit.phase >= 1 && edit.phase <= RECIPE_PHASES &&
           (phase_table[edit.phase].MODO_COT & MODE_DELTA_T) != 0;
}

// Code 40: the modifiable values of recipe_id into pending_edits and the phases.
void load_builder_edits()
{
    open_builder_db();
    DbCloser closer(builder_db);
    if (!builder_db)
        return;
    Statement s;
    if (!prepare(builder_db, kEdits, s, RDB_READ_FAILED) ||
        !bound(db_bind_int(s.get(), ":ricetta", recipe_id), RDB_READ_FAILED))
        return;
    int rc = step(s.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        (void)rdb_fail(RDB_READ_FAILED, rc);
        return;
    }
    // A non-zero parameter 185 is handled as if the recipe had no modifiable values. RDB_NO_EDITS
    // is not turned into RDB_OK by the dispatcher, so callers can tell this case from a successful
    // load.
    if (rc == SQLITE_DONE || param(185) != 0) {
        recipe_db_error = RDB_NO_EDITS;
        phase_list_state = 5;
        return;
    }
    // Rows are gathered here first. A fourth row or a read failing half-way then returns with
    // pending_edits and the phases untouched.
    std::array<PendingEdit, 3> loaded{};
    std::size_t count = 0;
    for (; rc == SQLITE_ROW; rc = step(s.get())) {
        if (count == loaded.size()) {
            (void)rdb_fail(RDB_EDIT_WRITE_FAILED, rc); // more than three: nothing is used
            return;
        }
        PendingEdit &edit = loaded[count++];
        edit.kind = static_cast<std::uint8_t>(sqlite3_column_int(s.get(), 0));
        edit.phase = static_cast<std::uint16_t>(sqlite3_column_int(s.get(), 1));
        edit.minimum = column16(s.get(), 2);
        edit.maximum = column16(s.get(), 3);
        edit.current = column16(s.get(), 4);
        edit.default_value = column16(s.get(), 5);
        edit.recipe = static_cast<std::uint16_t>(sqlite3_column_int(s.get(), 6));
        if (edit_is_temperature(edit)) {
            const bool difference = edit_is_difference(edit);
            edit.minimum = celsius_to_display(edit.minimum, difference);
            edit.maximum = celsius_to_display(edit.maximum, difference);
            edit.current = celsius_to_display(edit.current, difference);
            edit.default_value = celsius_to_display(edit.default_value, difference);
        }
        // Taken after the conversion, so the reference is in the unit of display like the current
        // value it starts equal to.
        edit.reference = edit.current;
    }
    if (rc != SQLITE_DONE) {
        (void)rdb_fail(RDB_READ_FAILED, rc);
        return;
    }
    // Entries after the loaded ones are emptied: none of a previous recipe stays.
    for (std::size_t i = 0; i < pending_edits.size(); ++i)
        pending_edits[i] = i < count ? loaded[i]
                                     : PendingEdit{PENDING_EMPTY_PHASE, PENDING_EMPTY_KIND, 0, 0, 0, 0, 0, 0};
    // load_builder_recipe needs this count together with RDB_OK to decide that edits were really
    // loaded, and applies special offsets only then.
    db_row_count = static_cast<std::int32_t>(count);
    for (std::size_t i = 0; i < count; ++i) {
        const PendingEdit &edit = pending_edits[i];
        // An entry with a phase outside 1 to 15 stays in the list but changes no phase; the test
        // keeps it from indexing past phase_table.
        if (edit.phase < 1 || edit.phase > RECIPE_PHASES)
            continue;
        if (std::int16_t *field = edit_field(phase_table[edit.phase], edit.kind))
            *field = edit.current;
    }
    // The time entry stands for the whole timed cooking: the minutes of the
    // timed phases without a core target, up to the first empty phase.
    for (std::size_t i = 0; i < count; ++i) {
        if (pending_edits[i].kind != 1)
            continue;
        // Summed after the loop above has written the edited times into the phases, so the edited
        // values are counted. With timers of 10, 20 and 15 where the third phase has a core
        // target, the total is 30. A negative timer is left out.
        int total = 0;
        for (int n = 1; n <= RECIPE_PHASES; ++n) {
            const PhaseSlot &phase = phase_table[static_cast<std::size_t>(n)];
            if (phase.MODO_COT == 0)
                break;
            if ((phase.MODO_COT & MODE_MASK) != 0 && phase.SET_TIMER >= 0 && phase.SET_SPILLONE == 0)
                total += phase.SET_TIMER;
        }
        pending_edits[i].current = static_cast<std::int16_t>(total);
        // Just the first time entry receives the total; a second one would keep its own stored
        // minutes.
        break;
    }
}

// Code 3: the maker's recipe named at recipe_name_arg, of current_category.
void load_builder_recipe()
{
    // Set before anything is read, so these two change even when the recipe is not found or the
    // database does not open.
    recipe_from_builder = 1;
    level_mode = 0;
    {
        // The inner block closes this connection before the preheat, edit and offset reads further
        // down, each of which opens builder_db for itself.
        open_builder_db();
        DbCloser closer(builder_db);
        if (!builder_db)
            return;
        Statement s;
        if (!prepare(builder_db, kFindBuilderRecipe, s, RDB_READ_FAILED) ||
            !bound(bind_language(s.get()), RDB_READ_FAILED) ||
            !bound(bind_name(s.get(), ":ricetta", recipe_name_arg), RDB_READ_FAILED) ||
            !bound(db_bind_int(s.get(), ":categoria", current_category), RDB_READ_FAILED))
            return;
        int rc = step(s.get());
        // A level recipe from the one-column category is looked for a second time in the
        // two-column category. Resetting the statement keeps the language and name already bound,
        // so only the category has to be bound again.
        if (rc == SQLITE_DONE && current_category == CATEGORY_LEVELS_ONE_COLUMN) {
            sqlite3_reset(s.get());
            if (!bound(db_bind_int(s.get(), ":categoria", CATEGORY_LEVELS_TWO_COLUMNS), RDB_READ_FAILED))
                return;
            rc = step(s.get());
        }
        if (rc == SQLITE_DONE) {
            // The list shows the empty text in its first row, and RDB_NO_ROWS becomes RDB_OK when
            // the dispatcher returns. A caller therefore sees no error for a recipe that does not
            // exist.
            set_empty_list_text();
            recipe_db_error = RDB_NO_ROWS;
            return;
        }
        if (rc != SQLITE_ROW) {
            (void)rdb_fail(RDB_READ_FAILED, rc);
            return;
        }
        const int category = sqlite3_column_int(s.get(), 1);
        category_group = category_group_of(category);
        // Assigned as a whole, so flags left by the previous recipe are cleared. Entry 2 is 0 at
        // this point and gets its value from set_level_kind_flag.
        recipe_category_flags = {static_cast<std::uint8_t>(category == 13), static_cast<std::uint8_t>(category == 11), 0,
                                 static_cast<std::uint8_t>(category == 14), static_cast<std::uint8_t>(category == 15),
                                 static_cast<std::uint8_t>(category == 16)};
        set_level_kind_flag(category);
        recipe_id = column16(s.get(), 2);
        // Receives the category's name, column 0, and not the recipe's. After load_list_row this
        // is the buffer recipe_name_arg points to, so the searched name is gone from here on; the
        // recipe's own name is taken from the list row below.
        db_column_text16(s.get(), 0, recipe_name_work.data(), WIDE_TEXT_UNITS);
        recipe_name_work[WIDE_TEXT_UNITS] = 0;
        db_column_text16(s.get(), 0, working_recipe.recipe_category_name.data(), RECIPE_TEXT_UNITS);
        s.reset();

        if (!prepare(builder_db, kBuilderPhases, s, RDB_READ_FAILED) ||
            !bound(db_bind_int(s.get(), ":ricetta", recipe_id), RDB_READ_FAILED))
            return;
        rc = step(s.get());
        if (rc == SQLITE_DONE) {
            set_empty_list_text();
            recipe_db_error = RDB_NO_ROWS;
            return;
        }
        if (rc != SQLITE_ROW) {
            (void)rdb_fail(RDB_READ_FAILED, rc);
            return;
        }
        // Starts empty and is filled by phase number, so a number missing from the database leaves
        // an empty slot at its place. Nothing reaches working_recipe until the whole read has
        // succeeded.
        std::array<PhaseSlot, RECIPE_PHASES> read{};
        const std::uint16_t finishes = static_cast<std::uint16_t>(sqlite3_column_int(s.get(), 0));
        std::int16_t id = recipe_id;
        std::uint8_t delta_t = 0;
        int phases = 0;
        // The next step is taken in the loop header, so a row skipped with `continue` still
        // advances to the following one.
        for (int rows = 0; rc == SQLITE_ROW && rows < kBuilderPhaseRows; ++rows, rc = step(s.get())) {
            const int n = sqlite3_column_int(s.get(), 1);
            if (n < 1 || n > RECIPE_PHASES)
                continue;
            PhaseSlot &phase = read[static_cast<std::size_t>(n - 1)];
            read_phase_row(s.get(), phase, true);
            if (phase.MODO_COT & MODE_DELTA_T)
                delta_t = 1;
            id = column16(s.get(), 9);
            ++phases;
        }
        // SQLITE_ROW at this point means that the row limit ended the loop, which is accepted;
        // other results apart from SQLITE_DONE are read failures.
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            (void)rdb_fail(RDB_READ_FAILED, rc);
            return;
        }
        wide_ncopy(working_recipe.recipe_name.data(), list_row_text(recipe_list_row), RECIPE_TEXT_UNITS);
        working_recipe.recipe_finishes = finishes;
        working_recipe.recipe_phases = read;
        recipe_has_delta_t = delta_t;
        chamber_setpoint_memory = param(81);
        recipe_id = id;
        // load_special_offsets ignores offsets for phases at or beyond this count, so it has to be
        // set before that call.
        shown_phase_count = static_cast<std::uint16_t>(phases);
        recipe_phase_count = static_cast<std::uint8_t>(phases);
        s.reset();
        (void)read_multiprobe(builder_db, true);
    }
    // Preheat, then the modifiable values (each an operation of its own); a
    // failed preheat read is not hidden by the edits that follow.
    read_recipe_db(RECIPE_OP_LOAD_BUILDER_PREHEAT);
    // Kept aside because the next read_recipe_db resets recipe_db_error on entry.
    const std::int32_t preheat_error = recipe_db_error;
    auto_step_index = 8;
    // The edits of the recipe loaded before this one never carry over.
    clear_pending_edits();
    // Comes after the phases are stored, because the edits read the phase modes to convert their
    // values and then write into those same phases.
    read_recipe_db(RECIPE_OP_LOAD_EDITS);
    // Without edits read now, pending_edits still holds another recipe's.
    const bool edits_loaded = recipe_db_error == RDB_OK && db_row_count > 0;
    // The preheat error replaces success or the absence of edits, but a real failure of the edit
    // read is reported in preference to it.
    if (preheat_error != RDB_OK && (recipe_db_error == RDB_OK || recipe_db_error == RDB_NO_EDITS))
        recipe_db_error = preheat_error;
    count_recipe_phases();
    clear_cycle_flag(SPECIAL_OFFSETS_APPLIED);
    const std::int32_t status = recipe_db_error; // the opener of the offsets clears it
    const bool special = load_special_offsets() != 0;
    recipe_db_error = status;
    if (special && edits_loaded) {
        // The first core-temperature entry supplies the base value. It and the offsets are both in
        // the unit of display, so they can be added directly. A recipe without such an entry gets
        // no offsets applied, and the flag cleared above stays clear.
        for (const PendingEdit &edit : pending_edits) {
            if (edit.phase != PENDING_EMPTY_PHASE && edit.kind == 2) {
                apply_special_offsets(edit.current);
                break;
            }
        }
    }
    set_option_captions();
}

// What the database part of code 6 achieved.
enum class UserLoad { not_loaded, loaded };

// Code 6, the database part. The working recipe changes only once the
// phases have been read; a multi-probe row that cannot be added then records
// RDB_INSERT_FAILED but the recipe stays loaded.
UserLoad read_user_recipe()
{
    open_user_source();
    DbCloser closer(user_db);
    if (!user_db)
        return UserLoad::not_loaded;
    Statement s;
    // The flag selects the query as well as the binding: the copy's query has no language
    // parameter, so binding one to it would fail.
    const bool copy = reading_transfer_copy != 0;
    if (!prepare(user_db, copy ? kFindCopyRecipe : kFindUserRecipe, s, RDB_READ_FAILED) ||
        !bound(bind_name(s.get(), ":nome", recipe_name_arg), RDB_READ_FAILED) ||
        (!copy && !bound(bind_language(s.get()), RDB_READ_FAILED)))
        return UserLoad::not_loaded;
    int rc = step(s.get());
    // A user recipe name that is not found counts as a read failure here, SQLITE_DONE included.
    // This differs from the maker's book, where the same case is reported as RDB_NO_ROWS and ends
    // as RDB_OK.
    if (rc != SQLITE_ROW) {
        (void)rdb_fail(RDB_READ_FAILED, rc);
        return UserLoad::not_loaded;
    }
    found_recipe_id = sqlite3_column_int(s.get(), 0);
    if (copy) {
        copy_name_language.fill(0);
        // SQLite may return null here, and the text it returns is valid only until the statement
        // moves on, so it is copied before the reset. At most 7 characters are taken into the 8,
        // which keeps the closing zero.
        const auto *language = reinterpret_cast<const char *>(sqlite3_column_text(s.get(), 1));
        for (std::size_t i = 0; language && language[i] != 0 && i + 1 < copy_name_language.size(); ++i)
            copy_name_language[i] = language[i];
    }
    recipe_id = static_cast<std::int16_t>(found_recipe_id);
    s.reset();

    if (!prepare(user_db, kUserPhases, s, RDB_READ_FAILED) ||
        !bound(db_bind_int(s.get(), ":ricetta", recipe_id), RDB_READ_FAILED))
        return UserLoad::not_loaded;
    rc = step(s.get());
    if (rc == SQLITE_DONE) {
        set_empty_list_text();
        recipe_db_error = RDB_NO_ROWS;
        return UserLoad::not_loaded;
    }
    if (rc != SQLITE_ROW) {
        (void)rdb_fail(RDB_READ_FAILED, rc);
        return UserLoad::not_loaded;
    }
    // All rows first, so that a read failing half-way changes nothing.
    std::array<PhaseSlot, RECIPE_PHASES> phases{};
    // Read from the first row before the loop, since it belongs to the recipe and is repeated by
    // the join on each phase row.
    std::uint16_t finishes = static_cast<std::uint16_t>(sqlite3_column_int(s.get(), 0));
    std::int16_t id = recipe_id;
    std::uint8_t kind = 0;
    std::uint8_t delta_t = 0;
    int count = 0;
    for (int rows = 0; rc == SQLITE_ROW && rows < RECIPE_PHASES; ++rows, rc = step(s.get())) {
        const int n = sqlite3_column_int(s.get(), 1);
        if (n < 1 || n > RECIPE_PHASES)
            continue;
        PhaseSlot &phase = phases[static_cast<std::size_t>(n - 1)];
        read_phase_row(s.get(), phase, false);
        if (phase.MODO_COT & MODE_DELTA_T)
            delta_t = 1;
        id = column16(s.get(), 9);
        const int category = sqlite3_column_int(s.get(), 10);
        kind = category == CATEGORY_LEVELS_ONE_COLUMN ? 1 : category == CATEGORY_LEVELS_TWO_COLUMNS ? 2 : 0;
        ++count;
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        (void)rdb_fail(RDB_READ_FAILED, rc);
        return UserLoad::not_loaded;
    }
    s.reset();
    // The phase query does not return a name, so the name that was searched for becomes the
    // recipe's name. From there it is also copied to name_text.
    RecipeText name{};
    wide_ncopy(name.data(), recipe_name_arg, RECIPE_TEXT_UNITS);
    working_recipe.recipe_name = name;
    wide_ncopy(name_text.data(), name.data(), WIDE_TEXT_UNITS);
    name_text[WIDE_TEXT_UNITS] = 0;
    working_recipe.recipe_finishes = finishes;
    // The whole array is assigned, empty slots included, which is what removes the phases of a
    // longer recipe loaded earlier.
    working_recipe.recipe_phases = phases;
    recipe_has_delta_t = delta_t;
    chamber_setpoint_memory = param(81);
    recipe_id = id;
    level_mode = kind;
    recipe_phase_count = static_cast<std::uint8_t>(count);
    shown_phase_count = static_cast<std::uint16_t>(count);
    copy_language_text(working_recipe.recipe_category_name.data(), level_mode == 0 ? 17 : 310);

    // Multi-probe rows that an older recipe lacks are added, one per phase.
    const std::int32_t seen = read_multiprobe(user_db, false);
    // Without a complete reading there is no telling which rows are missing, so none are added and
    // the recipe stays loaded without an error.
    if (seen < 0)
        return UserLoad::loaded;
    bool begun = false;
    for (int k = 1; k <= recipe_phase_count; ++k) {
        if (seen & (1 << (k - 1)))
            continue;
        // The transaction starts at the first missing row, so a recipe that has all its rows
        // causes no write. With three phases and a mask of 5, just the row for phase 2 is
        // inserted, with zero targets.
        if (!begun && rdb_exec(user_db, "BEGIN TRANSACTION;") != SQLITE_OK) {
            (void)rdb_fail(RDB_INSERT_FAILED, recipe_db_rc);
            return UserLoad::loaded;
        }
        begun = true;
        const int irc = db_exec_fmt(user_db, kInsertMultiProbe, static_cast<int>(recipe_id), k, 0, 0, 0, 0);
        // Undoes the rows added so far as well. The failure is recorded after the rollback, with
        // the insert's own code, because rdb_exec overwrites recipe_db_rc.
        if (irc != SQLITE_OK) {
            (void)rdb_exec(user_db, "ROLLBACK;");
            (void)rdb_fail(RDB_INSERT_FAILED, irc);
            return UserLoad::loaded;
        }
    }
    if (begun) {
        if (rdb_exec(user_db, "COMMIT;") == SQLITE_OK) {
            // Raised after a successful commit and not before, so the backup is asked for when the
            // stored recipes have actually changed.
            flag_copia_db |= BACKUP_USER_RECIPES;
        } else {
            (void)rdb_fail(RDB_INSERT_FAILED, recipe_db_rc);
            (void)rdb_exec(user_db, "ROLLBACK;");
        }
    }
    return UserLoad::loaded;
}

// Code 6: the user recipe named at recipe_name_arg.
void load_user_recipe()
{
    recipe_from_builder = 0;
    level_mode = 0;
    if (read_user_recipe() != UserLoad::loaded)
        return;
    // Skipped when the load failed, so the counts, captions and automatic step are not recomputed
    // for a recipe that did not arrive.
    count_recipe_phases();
    db_row_count = recipe_phase_count;
    shown_phase_count = recipe_phase_count;
    set_option_captions();
    // The automatic step follows the mode of phase 1. The three tests are independent, so if more
    // than one matches the last one wins; if none does, the index stays as it was. The target is
    // computed afterwards because it comes after the choice of step.
    const std::uint16_t mode = phase_table[1].MODO_COT;
    if (mode & MODE_CONVECTION)
        auto_step_index = 0;
    if (mode & MODE_COMBI)
        auto_step_index = 2;
    if (mode & MODE_STEAM)
        auto_step_index = 4;
    compute_auto_step_target();
}

// Level n of a level recipe cleared: not in use.
void clear_level(LevelRecord &level)
{
    // The name is left alone: load_level_recipe has already put the stored name there and shows it
    // for unused levels too.
    level.target = 0;
    level.remaining = 0;
    level.flags = LEVEL_FREE;
}

// Code 39: code 6, then the tray levels.
void load_level_recipe()
{
    recipe_db_error = RDB_OK;
    // Called directly and not through read_recipe_db, so found_recipe_id and db_row_count keep the
    // results of this part. It closes its connection before the levels are read through a new one.
    load_user_recipe();
    if (recipe_db_error != RDB_OK)
        return;
    recipe_from_builder = 0;
    // A reference, so the change from two columns to one made further down also changes the list's
    // own entry. A row outside the array falls back to entry 0.
    std::int32_t &row_value = list_row_values[recipe_list_row < list_row_values.size() ? recipe_list_row : 0];
    level_mode = row_value == CATEGORY_LEVELS_ONE_COLUMN ? 1 : 2;
    open_user_source();
    DbCloser closer(user_db);
    if (!user_db)
        return;
    Statement s;
    if (!prepare(user_db, kLevels, s, RDB_READ_FAILED) || !bound(bind_read_language(s.get()), RDB_READ_FAILED) ||
        !bound(db_bind_int(s.get(), ":ricetta", recipe_id), RDB_READ_FAILED))
        return;
    int rc = step(s.get());
    if (rc == SQLITE_DONE) {
        set_empty_list_text();
        recipe_db_error = RDB_NO_ROWS;
        return;
    }
    if (rc != SQLITE_ROW) {
        (void)rdb_fail(RDB_READ_FAILED, rc);
        return;
    }
    clear_cycle_flag(CF_LEVEL_TIMERS);
    // Assumed until a level in use has a non-zero value, which clears it.
    set_cycle_flag(CF_LEVELS_WITHOUT_VALUES);
    active_level_mask = 0;
    level_core_target_max = 0;
    // Starts at the top of the range so that the first core target replaces it. If no level uses
    // the core probe, the minimum stays 255 and the maximum 0.
    level_core_target_min = 255;
    level_longest_time = 0;
    // Levels in use per column. With parameter 235 at 65, k is 6: the first 6 levels are used in
    // one column, or the first 12 in two. Above 200, two columns are reduced to one.
    const int k = param(235) / 10;
    int n = 0;
    for (; rc == SQLITE_ROW && n < LEVEL_RECORDS; ++n, rc = step(s.get())) {
        LevelRecord &level = level_records[static_cast<std::size_t>(n)];
        db_column_text16(s.get(), 1, level.name.data(), RECIPE_TEXT_UNITS);
        wide_ncopy(list_row_texts[static_cast<std::size_t>(n + 1)].data(), level.name.data(), RECIPE_TEXT_UNITS);
        if (param(235) > 200 && row_value == CATEGORY_LEVELS_TWO_COLUMNS)
            row_value = CATEGORY_LEVELS_ONE_COLUMN;
        const bool in_use = row_value == CATEGORY_LEVELS_ONE_COLUMN ? n < k : n < 2 * k;
        // An unused level keeps its row and name but loses its target and flags. It also skips the
        // summaries below, so a value stored for it has no effect on the flags, the mask or the
        // core limits.
        if (!in_use) {
            clear_level(level);
            continue;
        }
        const std::int16_t value = column16(s.get(), 2);
        const std::uint16_t type = static_cast<std::uint16_t>(sqlite3_column_int(s.get(), 3));
        level.target = value;
        level.remaining = value;
        if (value != 0)
            clear_cycle_flag(CF_LEVELS_WITHOUT_VALUES);
        level.flags = type;
        if (type & LEVEL_STAGGERED)
            set_cycle_flag(CF_LEVEL_TIMERS);
        // Bit 0 stands for the first level, following its position in level_records.
        if (type & LEVEL_ACTIVE_MASK)
            active_level_mask |= 1u << n;
        if (type & LEVEL_CORE_PROBE) {
            const auto target = static_cast<std::uint8_t>(value);
            if (target > level_core_target_max)
                level_core_target_max = target;
            if (target < level_core_target_min)
                level_core_target_min = target;
        }
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        (void)rdb_fail(RDB_READ_FAILED, rc);
        return;
    }
    s.reset();

    // Levels without a row get the default name and are stored, in one transaction.
    if (n < LEVEL_RECORDS) {
        // The missing levels are taken to be the last ones: if 12 rows were read, identifiers 13
        // onwards are inserted. This relies on the stored identifiers running from 1 without gaps.
        if (rdb_exec(user_db, "BEGIN TRANSACTION;") != SQLITE_OK) {
            (void)rdb_fail(RDB_READ_FAILED, recipe_db_rc);
            return;
        }
        Statement names;
        Statement values;
        bool ok = prepare(user_db, kInsertLevelName, names, RDB_READ_FAILED) &&
                  prepare(user_db, kInsertLevel, values, RDB_READ_FAILED);
        WideText tray{};
        copy_language_text(tray.data(), 308);
        for (int i = n; ok && i < LEVEL_RECORDS; ++i) {
            LevelRecord &level = level_records[static_cast<std::size_t>(i)];
            char number[16];
            // Two digits at least, so the seventh tray is shown with 07 after language text 308.
            std::snprintf(number, sizeof number, "%02d", i + 1);
            WideText digits{};
            wide_copy(digits, to_wide(number));
            wide_ncopy(level.name.data(), wide_join_space(tray.data(), digits.data()), RECIPE_TEXT_UNITS);
            wide_ncopy(list_row_texts[static_cast<std::size_t>(i + 1)].data(), level.name.data(), RECIPE_TEXT_UNITS);
            level.flags = LEVEL_FREE;
            level.target = 0;
            // SQLite refuses to bind to a statement that has been stepped and not reset, so both
            // are reset before each new level.
            sqlite3_reset(names.get());
            sqlite3_reset(values.get());
            ok = bound(bind_read_language(names.get()), RDB_READ_FAILED) &&
                 bound(db_bind_int(names.get(), ":ricetta", recipe_id), RDB_READ_FAILED) &&
                 bound(db_bind_int(names.get(), ":livello", i + 1), RDB_READ_FAILED) &&
                 bound(bind_name(names.get(), ":nome", level.name.data()), RDB_READ_FAILED) &&
                 bound(db_bind_int(values.get(), ":ricetta", recipe_id), RDB_READ_FAILED) &&
                 bound(db_bind_int(values.get(), ":livello", i + 1), RDB_READ_FAILED) &&
                 bound(db_bind_int(values.get(), ":valore", 0), RDB_READ_FAILED) &&
                 bound(db_bind_int(values.get(), ":tipo", LEVEL_FREE), RDB_READ_FAILED);
            if (ok) {
                // An insert reports success with SQLITE_DONE. The value row is written just after
                // the name row succeeds, and kLevels needs both, as its join skips a level that
                // has only one of them.
                int irc = step(names.get());
                if (irc == SQLITE_DONE)
                    irc = step(values.get());
                ok = irc == SQLITE_DONE || rdb_fail(RDB_READ_FAILED, irc);
            }
        }
        names.reset();
        values.reset();
        // One failed level leaves `ok` false and the rollback removes the levels inserted before
        // it. The error has then been recorded already, so just a failed commit is recorded in the
        // branch below.
        if (ok && rdb_exec(user_db, "COMMIT;") == SQLITE_OK) {
            flag_copia_db |= BACKUP_USER_RECIPES;
        } else {
            if (ok)
                (void)rdb_fail(RDB_READ_FAILED, recipe_db_rc);
            (void)rdb_exec(user_db, "ROLLBACK;");
        }
    }
    // Runs after all levels are in place. Without a staggered level in use, level_longest_time
    // keeps the 0 set earlier.
    if (cycle_flag(CF_LEVEL_TIMERS))
        level_longest_time = normalise_level_timers();
    count_recipe_phases();
}

// Code 7: the recipe of list row recipe_list_row, by its value.
void load_list_row()
{
    // The name is copied out of the list first, because the loads may replace list row texts: the
    // empty text goes into slot 1 and a level recipe writes its tray names over the rows.
    wide_ncopy(recipe_name_work.data(), list_row_text(recipe_list_row), WIDE_TEXT_UNITS);
    recipe_name_work[WIDE_TEXT_UNITS] = 0;
    recipe_name_arg = recipe_name_work.data();
    const std::int32_t value = list_row_value(recipe_list_row);
    // Set before the dispatch, since load_builder_recipe binds it as the category to search in.
    current_category = static_cast<std::uint8_t>(value);
    if (value == CATEGORY_LEVELS_ONE_COLUMN || value == CATEGORY_LEVELS_TWO_COLUMNS)
        read_recipe_db(RECIPE_OP_LOAD_LEVELS);
    else if (value == CATEGORY_USER)
        read_recipe_db(RECIPE_OP_LOAD_USER);
    else
        read_recipe_db(RECIPE_OP_LOAD_BUILDER);
}

// Code 36: the user's preheat slots into automatic steps 0 to 8.
void load_preheat_slots()
{
    // Opens the machine's own database and not open_user_source; read_recipe_copy_db does not let
    // this code through for the copy.
    open_user_db();
    DbCloser closer(user_db);
    if (!user_db)
        return;
    Statement s;
    if (!prepare(user_db, kUserPreheat, s, RDB_READ_FAILED))
        return;
    int rc = step(s.get());
    if (rc == SQLITE_DONE) {
        set_empty_list_text();
        recipe_db_error = RDB_NO_ROWS;
        return;
    }
    // At most nine rows are used. The ninth lands in step 8, the same record that
    // load_builder_preheat fills with a maker's recipe's preheat. If fewer rows exist, the
    // remaining steps keep what they had.
    for (int n = 0; rc == SQLITE_ROW && n < kPreheatSlots; ++n, rc = step(s.get())) {
        AutoStepRecord &slot = auto_steps[static_cast<std::size_t>(n)];
        copy_language_text(slot.name.data(), 446);
        slot.type = static_cast<std::uint16_t>(sqlite3_column_int(s.get(), 0));
        slot.value = celsius_to_display(column16(s.get(), 1), false);
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        (void)rdb_fail(RDB_READ_FAILED, rc);
}

// Code 42: the category of recipe_id.
void load_category_of_id()
{
    open_builder_db();
    DbCloser closer(builder_db);
    if (!builder_db)
        return;
    Statement s;
    if (!prepare(builder_db, kCategoryOfId, s, RDB_READ_FAILED) ||
        !bound(db_bind_int(s.get(), ":ricetta", recipe_id), RDB_READ_FAILED))
        return;
    // Cleared before the query, so an unknown recipe ends with group 0 and index 0 and without an
    // error.
    category_index = 0;
    category_group = 0;
    const int rc = step(s.get());
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE)
            (void)rdb_fail(RDB_READ_FAILED, rc);
        return;
    }
    const int c = sqlite3_column_int(s.get(), 0);
    category_group = category_group_of(c);
    // The index counts from zero inside the group: category 43 gives group 3 and index 2, category
    // 14 gives group 1 and index 3, category 5 gives group 0 and index 4.
    switch (category_group) {
    case 3: category_index = static_cast<std::uint16_t>(c - 41); break;
    case 2: category_index = static_cast<std::uint16_t>(c - 31); break;
    case 1:
        // The comparisons below use the index, so 2, 0, 3, 4 and 5 mean categories 13, 11, 14, 15
        // and 16, matching the flags set by load_builder_recipe.
        category_index = static_cast<std::uint16_t>(c - 11);
        recipe_category_flags[0] = category_index == 2;
        recipe_category_flags[1] = category_index == 0;
        recipe_category_flags[3] = category_index == 3;
        recipe_category_flags[4] = category_index == 4;
        recipe_category_flags[5] = category_index == 5;
        break;
    default: category_index = static_cast<std::uint16_t>(c - 1); break;
    }
}

// One PRAGMA into db_versions[entry]; false after recording RDB_VERSION_FAILED.
bool read_version(sqlite3 *db, const char *text, std::size_t entry)
{
    db_versions[entry] = 0;
    Statement s;
    if (!prepare(db, text, s, RDB_VERSION_FAILED))
        return false;
    if (step(s.get()) == SQLITE_ROW)
        db_versions[entry] = static_cast<std::uint32_t>(sqlite3_column_int64(s.get(), 0));
    return true;
}

// 1 when `name` is a user recipe name of the current language, 0 when not,
// -1 when the look-up failed.
int name_in_use(sqlite3_stmt *s, const char16_t *name)
{
    // The reset lets one prepared statement serve every candidate name in make_unique_recipe_name.
    sqlite3_reset(s);
    if (bind_language(s) != SQLITE_OK || bind_name(s, ":ccc", name) != SQLITE_OK)
        return -1;
    const int rc = step(s);
    return rc == SQLITE_ROW ? 1 : rc == SQLITE_DONE ? 0 : -1;
}

} // namespace

// --- shared helpers -----------------------------------------------------------

bool rdb_fail(std::int32_t error, int rc)
{
    // Returns false in every case, so a caller can record an error and yield failure in a single
    // expression, as prepare and bound do.
    recipe_db_error = error;
    recipe_db_rc = rc;
    return false;
}

// The low byte of parameter 76. In this code 0 selects Fahrenheit and any other value Celsius.
std::uint8_t display_unit_flag() { return static_cast<std::uint8_t>(param(76) & 0xff); }

// Converts a stored Celsius value for display. `difference` must be true for delta-T chamber
// values and special offsets: 10 degrees of difference is 18 in Fahrenheit, while a temperature of
// 10 is 50.
std::int16_t celsius_to_display(std::int16_t value, bool difference)
{
    return c_to_display(value, difference ? DEC_TEMP_DIFFERENCE : DEC_TEMPERATURE, display_unit_flag());
}

std::int16_t display_to_celsius(std::int16_t value, bool difference)
{
    if (!difference || display_unit_flag() != 0)
        return f_to_c(value, display_unit_flag());
    // A difference: x 5/9, rounded to the nearest degree.
    const int tenths = value * 50 / 9;
    // Integer division truncates towards zero, so the half is added with the sign of the value. 25
    // gives 138 tenths and then 14; -25 gives -138 and then -14.
    return static_cast<std::int16_t>(tenths >= 0 ? (tenths + 5) / 10 : (tenths - 5) / 10);
}

// Copies exactly RECIPE_TEXT_UNITS units, so `out` must have room for that many. An index outside
// the table fills them with zeros, giving an empty text. A larger buffer has to be terminated by
// the caller.
void copy_language_text(char16_t *out, int n)
{
    for (int i = 0; i < RECIPE_TEXT_UNITS; ++i)
        out[i] = n >= 0 && n < STRING_SLOTS ? string_table[static_cast<std::size_t>(n)][static_cast<std::size_t>(i)] : 0;
}

// Writes language text 236 into slot 1, which is the text of list row 0.
void set_empty_list_text()
{
    copy_language_text(list_row_texts[1].data(), 236);
    list_row_texts[1][WIDE_TEXT_UNITS] = 0;
}

int bind_language(sqlite3_stmt *statement, const char *name)
{
    return db_bind_text(statement, name, current_language_code());
}

int bind_name(sqlite3_stmt *statement, const char *name, const char16_t *text)
{
    return db_bind_text16(statement, name, text, wide_len(text));
}

// Runs SQL that returns no rows. The result is also left in recipe_db_rc, from where callers take
// the code when they record a failure.
int rdb_exec(sqlite3 *db, const char *text)
{
    const int rc = sqlite3_exec(db, text, nullptr, nullptr, nullptr);
    recipe_db_rc = rc;
    return rc;
}

// The two upper ranges are tested first, since the last test accepts anything from 11 up.
// Categories 30, 40 and 50 fall outside both ranges and therefore belong to group 1.
std::uint8_t category_group_of(int category)
{
    if (category >= 41 && category <= 49)
        return 3;
    if (category >= 31 && category <= 39)
        return 2;
    if (category >= 11)
        return 1;
    return 0;
}

// --- openers -------------------------------------------------------------------

void open_user_db() { open_into(kUserDbFile, user_db); }
void open_builder_db() { open_into(kBuilderDbFile, builder_db); }
void open_copy_db()
{
    open_into(kCopyDbFile, copy_db);
    // These settings belong to a connection and not to the file, so they have to be applied after
    // each open.
    harden_copy_connection(copy_db);
}
void open_copy_db_as_user()
{
    // The copy is opened under the user_db handle, so the user-recipe loads run on it without
    // change. Anything they write, such as missing probe rows or tray levels, then goes into the
    // copy.
    open_into(kCopyDbFile, user_db);
    harden_copy_connection(user_db);
}
void open_user_source()
{
    if (reading_transfer_copy)
        open_copy_db_as_user();
    else
        open_user_db();
}

// --- the dispatcher --------------------------------------------------------------

void read_recipe_db(std::int32_t code)
{
    // The loads that call this function again, such as load_builder_recipe and load_list_row, go
    // through this reset each time, so what they need from an earlier call must be saved. An
    // unknown code does nothing more and leaves RDB_OK.
    recipe_db_error = RDB_OK;
    db_row_count = 0;
    found_recipe_id = 0;
    switch (code) {
    case RECIPE_OP_LOAD_BUILDER: load_builder_recipe(); break;
    case RECIPE_OP_LOAD_USER: load_user_recipe(); break;
    case RECIPE_OP_LOAD_LIST_ROW: load_list_row(); break;
    case RECIPE_OP_LIST_RECENT: list_recent_recipes(); break;
    case RECIPE_OP_LIST_USER: list_user_recipes(); break;
    case RECIPE_OP_LIST_BUILDER_RANGE: list_builder_recipes(); break;
    case RECIPE_OP_LIST_CATEGORIES_LOW:
    case RECIPE_OP_LIST_CATEGORIES_MID:
    case RECIPE_OP_LIST_CATEGORIES_30S:
    case RECIPE_OP_LIST_CATEGORIES_40S: list_categories(code); break;
    case RECIPE_OP_LIST_FAVOURITES: list_favourites(); break;
    case RECIPE_OP_LIST_DISHES: list_dishes(); break;
    case RECIPE_OP_LOAD_PREHEAT_SLOTS: load_preheat_slots(); break;
    case RECIPE_OP_LOAD_LEVELS: load_level_recipe(); break;
    case RECIPE_OP_LOAD_EDITS: load_builder_edits(); break;
    case RECIPE_OP_LOAD_BUILDER_PREHEAT: load_builder_preheat(); break;
    case RECIPE_OP_CATEGORY_OF_ID: load_category_of_id(); break;
    case RECIPE_OP_LIST_DISH_LEVELS: list_dish_levels(); break;
    default: break;
    }
    if (recipe_db_error == RDB_NO_ROWS)
        recipe_db_error = RDB_OK;
}

void read_recipe_copy_db(std::int32_t code)
{
    // Any other code returns at once, leaving the results of the previous operation in place.
    if (code != RECIPE_OP_LOAD_USER && code != RECIPE_OP_LIST_USER && code != RECIPE_OP_LOAD_LEVELS)
        return;
    reading_transfer_copy = 1;
    read_recipe_db(code);
    // Must be cleared again after the read, otherwise later user-recipe loads would go on reading
    // the copy.
    reading_transfer_copy = 0;
}

// --- names, count, versions ------------------------------------------------------

std::int32_t recipe_name_exists()
{
    open_user_db();
    DbCloser closer(user_db);
    if (!user_db)
        return 0;
    Statement s;
    if (db_prepare(user_db, kNameInUse, s) != SQLITE_OK)
        return 0;
    if (bind_language(s.get()) != SQLITE_OK || bind_name(s.get(), ":ccc", recipe_name_arg) != SQLITE_OK)
        return 0;
    // A step that fails counts as "in use", like a found row. A database that cannot be opened, or
    // a query that cannot be prepared or bound, gives 0 above.
    return step(s.get()) == SQLITE_DONE ? 0 : 1;
}

// Works on user_db as the caller has opened it, and neither opens nor closes it. Returns 0 with
// recipe_name_arg holding a free name, unchanged if it was free already, or -1 with
// RDB_NAME_FAILED recorded.
int make_unique_recipe_name()
{
    Statement s;
    if (!prepare(user_db, kNameInUse, s, RDB_NAME_FAILED))
        return -1;
    const int first = name_in_use(s.get(), recipe_name_arg);
    if (first == 0)
        return 0;
    if (first < 0) {
        (void)rdb_fail(RDB_NAME_FAILED, recipe_db_rc);
        return -1;
    }

    WideText copy{};
    wide_copy(copy, recipe_name_arg);
    int n = 0;
    // Looks for a counter at the first bracket. "Pane(007)" gives n = 7 and the stem "Pane", so
    // the search goes on at "Pane(008)". Up to three units are read, and a non-digit among them
    // sets n back to 0: "Pane(x)" continues with "Pane(001)".
    for (int i = 0; i < WIDE_TEXT_UNITS && copy[static_cast<std::size_t>(i)] != 0; ++i) {
        if (copy[static_cast<std::size_t>(i)] != u'(')
            continue;
        for (int d = i + 1; d <= i + 3 && d < WIDE_TEXT_UNITS && copy[static_cast<std::size_t>(d)] != 0; ++d) {
            const char16_t unit = copy[static_cast<std::size_t>(d)];
            if (unit < u'0' || unit > u'9') {
                n = 0;
                break;
            }
            n = n * 10 + (unit - u'0');
        }
        // Cuts the name at the bracket whether or not a number followed, so the new suffix
        // replaces the old one and is not added behind it.
        copy[static_cast<std::size_t>(i)] = 0;
        break;
    }
    // Shortening the stem to 25 units leaves 30 in all once the five units of the suffix are
    // added. Two long names that differ only after unit 25 share a stem, and the look-up below
    // keeps their suffixes apart.
    copy[kUniqueNameUnits] = 0;
    // Counts upwards from the number found and does not go back to lower ones. A name ending in
    // "(999)" thus has no candidate left and fails.
    for (int i = n + 1; i <= kLastSuffix; ++i) {
        kick();
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "(%03d)", i);
        WideText candidate{};
        wide_copy(candidate, copy.data());
        const int length = wide_len(candidate.data());
        for (int j = 0; suffix[j] != 0 && length + j < WIDE_TEXT_UNITS; ++j)
            candidate[static_cast<std::size_t>(length + j)] = static_cast<char16_t>(suffix[j]);
        const int used = name_in_use(s.get(), candidate.data());
        if (used < 0) {
            (void)rdb_fail(RDB_NAME_FAILED, recipe_db_rc);
            return -1;
        }
        if (used == 0) {
            wide_ncopy(recipe_name_arg, candidate.data(), WIDE_TEXT_UNITS);
            return 0;
        }
    }
    // Every suffix is taken: no name is made that another recipe already has.
    (void)rdb_fail(RDB_NAME_FAILED, SQLITE_OK);
    return -1;
}

void count_user_recipes()
{
    // Both are cleared first because this function is not run through read_recipe_db. After a
    // failure the count is 0 and the database is not reported as full.
    user_db_full = 0;
    db_row_count = 0;
    open_user_db();
    DbCloser closer(user_db);
    if (!user_db)
        return;
    Statement s;
    if (!prepare(user_db, kCountUser, s, RDB_LIST_FAILED) || !bound(bind_language(s.get()), RDB_LIST_FAILED))
        return;
    const int rc = step(s.get());
    if (rc != SQLITE_ROW) {
        (void)rdb_fail(RDB_LIST_FAILED, rc);
        return;
    }
    db_row_count = sqlite3_column_int(s.get(), 0);
    recipe_list_count = static_cast<std::uint16_t>(db_row_count);
    // Set as soon as the count reaches USER_RECIPE_LIMIT. The count covers names in the current
    // language with a recipe number above 0.
    user_db_full = db_row_count > USER_RECIPE_LIMIT - 1 ? 1 : 0;
}

void read_builder_db_version()
{
    open_builder_db();
    DbCloser closer(builder_db);
    if (builder_db && read_version(builder_db, kSchemaVersion, 2))
        (void)read_version(builder_db, kUserVersion, 3);
}

void read_user_db_version()
{
    open_user_db();
    DbCloser closer(user_db);
    if (user_db && read_version(user_db, kSchemaVersion, 6))
        (void)read_version(user_db, kUserVersion, 7);
}

// --- special offsets ---------------------------------------------------------------

void clear_special_offsets() { special_offsets.fill(SpecialOffset{0, 0}); }

// Fills special_offsets for recipe_id and returns how many rows were accepted. The phases and
// shown_phase_count must be loaded first, as rows are checked against them. Failures give the
// count reached so far, and the opener resets recipe_db_error, so a caller must save it.
std::int32_t load_special_offsets()
{
    clear_special_offsets();
    open_builder_db();
    DbCloser closer(builder_db);
    if (!builder_db)
        return 0;
    Statement s;
    if (db_prepare(builder_db, kSpecial, s) != SQLITE_OK || db_bind_int(s.get(), ":ricetta", recipe_id) != SQLITE_OK)
        return 0;
    int count = 0;
    while (step(s.get()) == SQLITE_ROW) {
        // Phase numbers start at 1. A stored 0 becomes -1 and, as an unsigned byte, 255, which the
        // range test on the next line rejects.
        const auto index = static_cast<std::uint8_t>(sqlite3_column_int(s.get(), 1) - 1);
        if (index >= shown_phase_count || index >= RECIPE_PHASES)
            continue;
        // The offsets are relative to a core temperature, so a phase without a core target takes
        // none.
        if (phase_table[static_cast<std::size_t>(index) + 1].SET_SPILLONE == 0)
            continue;
        // Stored in Celsius degrees like every maker's temperature; they are differences.
        special_offsets[index] = {static_cast<std::uint16_t>(celsius_to_display(column16(s.get(), 2), true)),
                                  static_cast<std::uint16_t>(celsius_to_display(column16(s.get(), 3), true))};
        ++count;
    }
    return count;
}

// Derives chamber and core targets from one core temperature, in the unit of display. With
// core_value 70, an offset a of 20 and b of 5, the phase gets a chamber value of 90 and a core
// target of 65.
void apply_special_offsets(std::int16_t core_value)
{
    if (special_offsets_blocked == 0) {
        for (std::size_t i = 0; i < special_offsets.size(); ++i) {
            const SpecialOffset &offset = special_offsets[i];
            // A zero `a` marks an entry without offsets, so an entry with only `b` set is passed
            // over as well.
            if (offset.a == 0)
                continue;
            PhaseSlot &phase = working_recipe.recipe_phases[i];
            // Offsets are kept unsigned, yet negative ones work: -10 is held as 65526, and adding
            // 70 gives 65596, which becomes 60 in 16 bits.
            phase.SET_CAMERA = static_cast<std::int16_t>(offset.a + core_value);
            phase.SET_SPILLONE = static_cast<std::int16_t>(core_value - offset.b);
        }
    }
    // Set even when special_offsets_blocked kept the phases unchanged, so the flag says that this
    // step was carried out and not that any phase was altered.
    set_cycle_flag(SPECIAL_OFFSETS_APPLIED);
}
