// working_recipe_copy.cpp - the differential save of the working recipe into
// the state database, the collection of its child, and the load at start-up.
//
// The parent keeps what it handed to the save child (saved_*) and makes it the
// snapshot only when that child exits with status 0; a child that fails, is
// killed or cannot be collected leaves the snapshots as they were, so its
// differences are written by the next save. The next save waits for the
// previous child (kicking the watchdog) at most SAVE_CHILD_WAIT_US; a child
// still running then is killed and collected before a new one starts, so two
// writers never overlap. Every value is bound; an UPDATE that hits no row is a
// failure (the copy's rows are installed). Failures record state_db_error 20
// and the step: 1 prepare, 2 bind, 37 step (every failure of the name, level
// and load operations is 37).
#include "data/working_recipe_copy.h"

#include "control/cycle_state.h"
#include "control/tray_timers.h"
#include "data/db_support.h"
#include "data/language_tables.h"
#include "data/machine_state.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/working_recipe.h"
#include "frame/device_helpers.h"
#include "frame/wide_text.h"
#include "platform/clock.h"
#include "screen/page_vars.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

// Row i holds the four targets of phase i + 1, as in recipe_probe_setpoints. Only the load and a
// save child that exits with 0 change it.
std::array<std::array<std::int16_t, 4>, RECIPE_PHASES> recipe_probe_snapshot{};
std::array<LevelRecord, LEVEL_RECORDS> level_snapshot{};
pid_t save_child_pid = 0;
void (*save_child_start_hook)() = nullptr;

namespace {

constexpr int kRecipe = 1;
constexpr int kCategory = 1;

constexpr const char *kSelectPhases = "SELECT * FROM FASE WHERE RICETTA=:ricetta ORDER BY N_FASE;";
constexpr const char *kUpdatePhase =
    "UPDATE FASE SET MODO_COT=:modocot, SET_CAMERA=:setcamera, SET_SPILLONE=:setspillone, "
    "SET_UMIDITA=:setumidita, SET_TIMER=:settimer, SET_VENTOLE=:setventole, PREAP_SFIATO=:preapsfiato WHERE "
    "RICETTA=:ricetta AND N_FASE=:fase;";
// No condition links the two name tables to RICETTA, and the load takes the first row of the join.
// The copy therefore relies on each name table holding one row.
constexpr const char *kSelectNames = "SELECT LINGUA_RICETTA.NOME, LINGUA_CATEGORIA.NOME, RICETTA.FINITURE FROM RICETTA, "
                                     "LINGUA_RICETTA, LINGUA_CATEGORIA WHERE RICETTA.ID_RICETTA=:ricetta;";
constexpr const char *kUpdateName = "UPDATE LINGUA_RICETTA SET ID_LINGUA=:lingua, NOME=:nomenew WHERE RICETTA=:ricetta";
constexpr const char *kUpdateRecipe =
    "UPDATE RICETTA SET CATEGORIA=:categoria, FINITURE=:finiture, PREFERITI='N' WHERE ID_RICETTA=:ricetta;";
constexpr const char *kUpdateCategory =
    "UPDATE LINGUA_CATEGORIA SET ID_LINGUA=:lingua, NOME=:nomenew WHERE CATEGORIA=:categoria";
// Also serves as the test for the table: preparing it fails when MULTISONDA does not exist.
constexpr const char *kSelectMultiProbe = "SELECT * FROM MULTISONDA WHERE RICETTA=:ricetta;";
constexpr const char *kUpdateMultiProbe =
    "UPDATE MULTISONDA SET SP1=:sp1, SP2=:sp2, SP3=:sp3, SP4=:sp4 WHERE FASE=:fase AND RICETTA=:ricetta;";
// The join matches on the level number and on the recipe, because a level number alone need not be
// unique between recipes. VALORE carries the target and TIPO the flags.
constexpr const char *kSelectLevels =
    "SELECT LIVELLO.ID_LIVELLO, LINGUA_LIVELLO.NOME, LIVELLO.VALORE, LIVELLO.TIPO FROM LIVELLO, LINGUA_LIVELLO "
    "WHERE LINGUA_LIVELLO.LIVELLO=LIVELLO.ID_LIVELLO AND LIVELLO.RICETTA=LINGUA_LIVELLO.RICETTA AND "
    "LIVELLO.RICETTA=:ricetta";
constexpr const char *kUpdateLevel =
    "UPDATE LIVELLO SET VALORE=:valore, TIPO=:tipo WHERE RICETTA=:ricetta AND ID_LIVELLO=:livello";
constexpr const char *kUpdateLevelName =
    "UPDATE LINGUA_LIVELLO SET ID_LINGUA=:lingua, NOME=:nomenew WHERE RICETTA=:ricetta AND LIVELLO=:livello";
constexpr const char *kCreateMultiProbe =
    "CREATE TABLE MULTISONDA (RICETTA INT(2) NOT NULL, FASE INT(2) NOT NULL, SP1 INT(5), SP2 INT(5), SP3 INT(5), "
    "SP4 INT(5), PRIMARY KEY (RICETTA, FASE));";
constexpr const char *kInsertMultiProbe = "INSERT INTO MULTISONDA VALUES(%i, %i, %i, %i, %i, %i);";

constexpr std::uint8_t kStepPrepare = 1;
constexpr std::uint8_t kStepBind = 2;
constexpr std::uint8_t kStepStep = 37;

// What the running save child was given, made the snapshot when it succeeds.
RecipeBlock saved_block{};
// Filled just before the fork, so the parent can go on editing the live values while the child
// writes. Copying the live values into the snapshots later would mark edits as saved that the
// child never saw.
std::array<std::array<std::int16_t, 4>, RECIPE_PHASES> saved_probes{};
std::array<LevelRecord, LEVEL_RECORDS> saved_levels{};
bool saved_with_levels = false;

int kick() { return watchdog_command(WATCHDOG_KICK); }

// Returns false so that a caller can record the failure and leave in one statement. In the save
// child this changes only the child's own memory; the parent learns of the failure through the
// exit status.
bool fail(int rc, std::uint8_t step)
{
    state_db_result = static_cast<std::int16_t>(rc);
    state_db_error = STATE_DB_STATEMENT_FAILED;
    state_db_step = step;
    return false;
}

// One UPDATE of one row on the open state database: `bind` binds the values
// (false on a failed bind); the steps recorded are those of the writer.
template <typename Bind>
bool update_row(const char *text, Bind bind, std::uint8_t prepare_step, std::uint8_t bind_step)
{
    Statement s;
    int rc = db_prepare(state_db, text, s);
    if (rc != SQLITE_OK)
        return fail(rc, prepare_step);
    if (!bind(s.get()))
        return fail(SQLITE_RANGE, bind_step);
    rc = sqlite3_step(s.get());
    state_db_result = static_cast<std::int16_t>(rc);
    if (rc != SQLITE_DONE)
        return fail(rc, kStepStep);
    // SQLite counts a matched row as changed even when the new values equal the old ones, so
    // rewriting the same data still gives 1. A count of 0 or of several rows is recorded as
    // SQLITE_NOTFOUND.
    if (sqlite3_changes(state_db) != 1)
        return fail(SQLITE_NOTFOUND, kStepStep);
    return true;
}

bool ok(int rc) { return rc == SQLITE_OK; }

bool bind_text(sqlite3_stmt *s, const char *name, const RecipeText &text)
{
    // The length is counted here because a text that fills all 40 units has no terminating zero.
    // Four letters followed by a zero give 4, and a full text gives 40.
    int units = 0;
    while (units < RECIPE_TEXT_UNITS && text[static_cast<std::size_t>(units)] != 0)
        ++units;
    return ok(db_bind_text16(s, name, text.data(), units));
}

// Compares all 80 bytes, including whatever lies after the terminating zero. Two texts that read
// alike but have different leftovers there count as different, which costs one extra write.
bool texts_differ(const RecipeText &a, const RecipeText &b) { return !bytes_equal(a.data(), b.data(), sizeof a); }

bool phase_differs(const PhaseSlot &a, const PhaseSlot &b)
{
    // SPORCO is not part of the copy.
    return a.MODO_COT != b.MODO_COT || a.SET_UMIDITA != b.SET_UMIDITA || a.SET_CAMERA != b.SET_CAMERA ||
           a.SET_SPILLONE != b.SET_SPILLONE || a.SET_TIMER != b.SET_TIMER || a.SET_VENTOLE != b.SET_VENTOLE ||
           a.PREAP_SFIATO != b.PREAP_SFIATO;
}

// Limits level_count() to 0 to 20, so the loop over level_records stays inside the array whatever
// the count says.
int levels_in_use()
{
    const int n = level_count();
    return n < 0 ? 0 : (n > LEVEL_RECORDS ? LEVEL_RECORDS : n);
}

// The save child's work: every part that differs from the snapshots. True
// when everything it wrote was written.
bool write_differences()
{
    // Below, each writer is called before "&& all" is evaluated. With the operands swapped, one
    // failed part would stop the remaining parts from being tried.
    bool all = true;
    kick();
    // The name, the finishing options and the category name share one writer, so a change in one
    // of them rewrites all three.
    if (texts_differ(working_recipe.recipe_name, recipe_snapshot.recipe_name) ||
        working_recipe.recipe_finishes != recipe_snapshot.recipe_finishes ||
        texts_differ(working_recipe.recipe_category_name, recipe_snapshot.recipe_category_name))
        all = save_state_recipe_name() && all;
    // i runs from 0 to 14 and the writers add 1 for the phase number in the table. A phase and its
    // probe targets are compared separately, so a change in one does not rewrite the other.
    for (std::uint8_t i = 0; i < RECIPE_PHASES; ++i) {
        kick();
        if (phase_differs(working_recipe.recipe_phases[i], recipe_snapshot.recipe_phases[i]))
            all = save_state_phase(i) && all;
        if (!bytes_equal(recipe_probe_setpoints[i].data(), recipe_probe_snapshot[i].data(), sizeof recipe_probe_setpoints[i]))
            all = save_state_multiprobe(i) && all;
    }
    // With level_mode 0 the levels are neither compared nor written. The parent keeps to the same
    // rule through saved_with_levels.
    if (level_mode != 0) {
        const int count = levels_in_use();
        for (int i = 0; i < count; ++i) {
            kick();
            const LevelRecord &level = level_records[static_cast<std::size_t>(i)];
            const LevelRecord &known = level_snapshot[static_cast<std::size_t>(i)];
            // The remaining time is left out, so a running countdown alone causes no write. The
            // flags are compared in full although only some bits are stored, so a level that
            // merely gains LEVEL_DONE is written again with the same TIPO.
            if (texts_differ(level.name, known.name) || level.target != known.target || level.flags != known.flags)
                all = save_state_level(static_cast<std::uint8_t>(i)) && all;
        }
    }
    return all;
}

// The state database opened for one writer; null (error recorded) when it cannot be.
bool open_for_writer()
{
    open_state_db();
    return state_db != nullptr;
}

// Runs only after the child has exited with 0. The levels are skipped when that save had none,
// because saved_levels then still holds the records of an earlier save.
void take_saved_as_snapshots()
{
    recipe_snapshot = saved_block;
    recipe_probe_snapshot = saved_probes;
    if (saved_with_levels)
        level_snapshot = saved_levels;
}

} // namespace

std::uint8_t bytes_equal(const void *a, const void *b, std::uint32_t n) { return std::memcmp(a, b, n) == 0 ? 1 : 0; }

// memmove allows the two areas to overlap.
void copy_bytes(void *destination, const void *source, std::uint32_t n) { std::memmove(destination, source, n); }

// --- writers (in the save child) ---------------------------------------------

bool save_state_recipe_name()
{
    if (!open_for_writer())
        return false;
    DbCloser closer(state_db);
    const char *language = current_language_code();
    // The three updates run in order and stop at the first failure. The child then exits with 1,
    // which leaves the snapshots unchanged.
    return update_row(
               kUpdateName,
               [&](sqlite3_stmt *s) {
                   return ok(db_bind_text(s, ":lingua", language)) &&
                          bind_text(s, ":nomenew", working_recipe.recipe_name) &&
                          ok(db_bind_int(s, ":ricetta", kRecipe));
               },
               kStepStep, kStepStep) &&
           update_row(
               kUpdateRecipe,
               [&](sqlite3_stmt *s) {
                   return ok(db_bind_int(s, ":categoria", kCategory)) &&
                          ok(db_bind_int(s, ":finiture", working_recipe.recipe_finishes)) &&
                          ok(db_bind_int(s, ":ricetta", kRecipe));
               },
               kStepStep, kStepStep) &&
           update_row(
               kUpdateCategory,
               [&](sqlite3_stmt *s) {
                   return ok(db_bind_text(s, ":lingua", language)) &&
                          bind_text(s, ":nomenew", working_recipe.recipe_category_name) &&
                          ok(db_bind_int(s, ":categoria", kCategory));
               },
               kStepStep, kStepStep);
}

// The index is tested before the database is opened, so an index above 14 returns false without
// opening it or recording an error.
bool save_state_phase(std::uint8_t index)
{
    if (index >= RECIPE_PHASES || !open_for_writer())
        return false;
    DbCloser closer(state_db);
    const PhaseSlot &p = working_recipe.recipe_phases[index];
    return update_row(
        kUpdatePhase,
        [&](sqlite3_stmt *s) {
            return ok(db_bind_int(s, ":modocot", p.MODO_COT)) && ok(db_bind_int(s, ":setcamera", p.SET_CAMERA)) &&
                   ok(db_bind_int(s, ":setspillone", p.SET_SPILLONE)) &&
                   ok(db_bind_int(s, ":setumidita", p.SET_UMIDITA)) && ok(db_bind_int(s, ":settimer", p.SET_TIMER)) &&
                   ok(db_bind_int(s, ":setventole", p.SET_VENTOLE)) &&
                   ok(db_bind_int(s, ":preapsfiato", p.PREAP_SFIATO)) && ok(db_bind_int(s, ":ricetta", kRecipe)) &&
                   ok(db_bind_int(s, ":fase", index + 1));
        },
        kStepPrepare, kStepBind);
}

bool save_state_multiprobe(std::uint8_t index)
{
    if (index >= RECIPE_PHASES || !open_for_writer())
        return false;
    DbCloser closer(state_db);
    const auto &sp = recipe_probe_setpoints[index];
    return update_row(
        kUpdateMultiProbe,
        [&](sqlite3_stmt *s) {
            return ok(db_bind_int(s, ":sp1", sp[0])) && ok(db_bind_int(s, ":sp2", sp[1])) &&
                   ok(db_bind_int(s, ":sp3", sp[2])) && ok(db_bind_int(s, ":sp4", sp[3])) &&
                   ok(db_bind_int(s, ":fase", index + 1)) && ok(db_bind_int(s, ":ricetta", kRecipe));
        },
        kStepPrepare, kStepBind);
}

// A level lies in two tables. The target and flags are always written, the name only when it
// differs from the snapshot the child inherited at the fork.
bool save_state_level(std::uint8_t index)
{
    if (index >= LEVEL_RECORDS || !open_for_writer())
        return false;
    DbCloser closer(state_db);
    const LevelRecord &level = level_records[index];
    if (!update_row(
            kUpdateLevel,
            [&](sqlite3_stmt *s) {
                // Only the bits of LEVEL_STORED_MASK reach the table. A finished timer with flags
                // 0x000A (LEVEL_TIMER and LEVEL_DONE) is stored as 0x000A & 0xF127 = 0x0002.
                return ok(db_bind_int(s, ":valore", level.target)) &&
                       ok(db_bind_int(s, ":tipo", level_flags_for_storage(level.flags))) &&
                       ok(db_bind_int(s, ":ricetta", kRecipe)) && ok(db_bind_int(s, ":livello", index + 1));
            },
            kStepStep, kStepStep))
        return false;
    if (!texts_differ(level.name, level_snapshot[index].name))
        return true;
    return update_row(
        kUpdateLevelName,
        [&](sqlite3_stmt *s) {
            return ok(db_bind_text(s, ":lingua", current_language_code())) && bind_text(s, ":nomenew", level.name) &&
                   ok(db_bind_int(s, ":ricetta", kRecipe)) && ok(db_bind_int(s, ":livello", index + 1));
        },
        kStepStep, kStepStep);
}

// --- the save and its child ------------------------------------------------------

std::uint8_t reap_save_child()
{
    if (save_child_pid <= 0)
        return 1;
    int status = 0;
    // WNOHANG returns 0 at once while the child runs. WUNTRACED also reports a child that is
    // merely stopped, which must be told apart from an ended one below.
    const pid_t done = waitpid(save_child_pid, &status, WNOHANG | WUNTRACED);
    if (done == 0)
        return 0;
    if (done < 0) {
        // An interrupted call says nothing about the child, so its pid is kept and the next call
        // asks again.
        if (errno == EINTR)
            return 0;
        // Gone without a status: what it wrote is not known, so it is written again.
        save_child_pid = 0;
        return 1;
    }
    if (WIFSTOPPED(status))
        return 0; // stopped, not ended
    save_child_pid = 0;
    // WIFEXITED comes first because a child ended by a signal has no exit status. One failed part
    // is enough for status 1, and then none of the saved values become the snapshot, not even
    // those of parts that were written.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        take_saved_as_snapshots();
    } else {
        // The child's own error values ended with its process, so the parent records the failure
        // again in its own memory.
        state_db_error = STATE_DB_STATEMENT_FAILED;
        state_db_step = kStepStep;
        std::fprintf(stderr, "The working recipe copy was not saved (status %d); the next save writes it\n", status);
    }
    return 0;
}

std::int32_t save_working_recipe()
{
    kick();
    const std::int64_t start = clock_monotonic_us();
    // The call that collects a child returns 0, so the loop goes round once more and ends when the
    // next call finds no child and returns 1.
    while (reap_save_child() == 0) {
        kick();
        // The limit is 15 seconds. With a start at 2,000,000 us, the wait is given up from
        // 17,000,000 us on.
        if (clock_monotonic_us() - start >= SAVE_CHILD_WAIT_US)
            break;
    }
    // The pid is tested, not the elapsed time: a child collected in the very last round has
    // already set it to 0 and must not be signalled.
    if (save_child_pid > 0) {
        // Still writing after the wait: stopped, so that two writers never overlap.
        std::fprintf(stderr, "The previous recipe save did not end; it is stopped and done again\n");
        (void)kill(save_child_pid, SIGKILL);
        int status = 0;
        // Blocks until the killed child is collected, so that it has really ended before the next
        // writer starts and leaves no zombie. Only an interrupted wait is repeated.
        while (waitpid(save_child_pid, &status, 0) < 0 && errno == EINTR) {
        }
        save_child_pid = 0;
    }
    // These copies must be taken before the fork. The child works on the memory as it stood at the
    // fork, so both processes then hold the same values.
    saved_block = working_recipe;
    saved_probes = recipe_probe_setpoints;
    saved_with_levels = level_mode != 0;
    if (saved_with_levels)
        saved_levels = level_records;
    // Text still buffered at the fork would exist in both processes and be printed twice, since
    // the child flushes its streams too.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    // No child exists and save_child_pid is 0 here, so the values just put into saved_* can never
    // become the snapshot.
    if (pid < 0) {
        std::perror("The fork failed!");
        return -1;
    }
    if (pid == 0) {
        if (save_child_start_hook)
            save_child_start_hook();
        const bool all = write_differences();
        std::fflush(stdout);
        std::fflush(stderr);
        // _exit ends the child without running the exit handlers and static destructors it
        // inherited from the parent. The status is the only result the parent receives.
        _exit(all ? 0 : 1);
    }
    save_child_pid = pid;
    return kick();
}

// --- start-up ---------------------------------------------------------------------

void ensure_state_multiprobe_table()
{
    // Does nothing when the table can already be read, so it can run at every start.
    open_state_db();
    DbCloser closer(state_db);
    if (!state_db)
        return;
    Statement s;
    if (db_prepare(state_db, kSelectMultiProbe, s) == SQLITE_OK)
        return;
    s.reset();
    // The table and its rows together, or neither.
    int rc = sqlite3_exec(state_db, "BEGIN TRANSACTION;", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = db_exec_fmt(state_db, kCreateMultiProbe);
    // Inserts phases 1 to 15 with all four targets at 0. The first failure ends the loop, the
    // COMMIT is skipped and the ROLLBACK below also removes the new table.
    for (int k = 1; rc == SQLITE_OK && k <= RECIPE_PHASES; ++k)
        rc = db_exec_fmt(state_db, kInsertMultiProbe, kRecipe, k, 0, 0, 0, 0);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(state_db, "COMMIT;", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        (void)sqlite3_exec(state_db, "ROLLBACK;", nullptr, nullptr, nullptr);
        (void)fail(rc, 1);
    }
}

// Loads phases, names, probe targets and levels in that order. A failure returns at once, keeping
// what was read and leaving the later parts untouched. level_mode is read but not set here, so it
// must hold its value before the call.
void load_working_recipe()
{
    open_state_db();
    DbCloser closer(state_db);
    if (!state_db)
        return;
    // 1. Phases.
    Statement s;
    int rc = db_prepare(state_db, kSelectPhases, s);
    if (rc != SQLITE_OK || db_bind_int(s.get(), ":ricetta", kRecipe) != SQLITE_OK) {
        (void)fail(rc, kStepStep);
        return;
    }
    int rows = 0;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        kick();
        const int n = sqlite3_column_int(s.get(), 1);
        if (n < 1 || n > RECIPE_PHASES)
            continue; // not a phase: neither read nor counted
        const auto i = static_cast<std::size_t>(n - 1);
        PhaseSlot &phase = working_recipe.recipe_phases[i];
        const auto column = [&](int c) { return static_cast<std::int16_t>(sqlite3_column_int(s.get(), c)); };
        // The numbers are positions in the FASE table, because the query selects every column.
        // That order differs from PhaseSlot: humidity comes after the chamber and core set-points.
        phase.MODO_COT = static_cast<std::uint16_t>(sqlite3_column_int(s.get(), 2));
        phase.SET_CAMERA = column(3);
        phase.SET_SPILLONE = column(4);
        phase.SET_UMIDITA = column(5);
        phase.SET_TIMER = column(6);
        phase.SET_VENTOLE = column(7);
        phase.PREAP_SFIATO = column(8);
        recipe_snapshot.recipe_phases[i] = phase;
        // The dirt value is not loaded, so the snapshot gets a fixed 0. phase_differs ignores the
        // field, so this never causes a write.
        recipe_snapshot.recipe_phases[i].SPORCO = 0;
        ++rows;
        // Reading stops after 15 phases, or as soon as phase 1 turns out to be empty, since an
        // empty first slot means an empty recipe.
        if (rows >= RECIPE_PHASES || working_recipe.recipe_phases[0].MODO_COT == 0)
            break;
    }
    // Rows with a phase number outside 1 to 15 were not counted, so a table holding only such rows
    // also ends here as a failure.
    if (rows == 0) {
        (void)fail(rc, kStepStep);
        return;
    }
    s.reset();

    // 2. Name, category name and finishing options.
    rc = db_prepare(state_db, kSelectNames, s);
    if (rc != SQLITE_OK || db_bind_int(s.get(), ":ricetta", kRecipe) != SQLITE_OK ||
        (rc = sqlite3_step(s.get())) != SQLITE_ROW) {
        (void)fail(rc, kStepStep);
        return;
    }
    db_column_text16(s.get(), 0, working_recipe.recipe_name.data(), RECIPE_TEXT_UNITS);
    db_column_text16(s.get(), 1, working_recipe.recipe_category_name.data(), RECIPE_TEXT_UNITS);
    working_recipe.recipe_finishes = static_cast<std::uint16_t>(sqlite3_column_int(s.get(), 2));
    recipe_snapshot.recipe_name = working_recipe.recipe_name;
    recipe_snapshot.recipe_category_name = working_recipe.recipe_category_name;
    recipe_snapshot.recipe_finishes = working_recipe.recipe_finishes;
    s.reset();

    // 3. Multi-probe targets.
    rc = db_prepare(state_db, kSelectMultiProbe, s);
    if (rc != SQLITE_OK || db_bind_int(s.get(), ":ricetta", kRecipe) != SQLITE_OK) {
        (void)fail(rc, kStepStep);
        return;
    }
    int probe_rows = 0;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        ++probe_rows;
        const int k = sqlite3_column_int(s.get(), 1);
        if (k < 1 || k > RECIPE_PHASES)
            continue;
        const auto i = static_cast<std::size_t>(k - 1);
        for (std::size_t v = 0; v < 4; ++v)
            recipe_probe_setpoints[i][v] = static_cast<std::int16_t>(sqlite3_column_int(s.get(), static_cast<int>(v) + 2));
        // Loaded values go into the snapshot as well, so a save straight after the load finds no
        // difference in them.
        recipe_probe_snapshot[i] = recipe_probe_setpoints[i];
    }
    if (probe_rows == 0) {
        (void)fail(rc, kStepStep);
        return;
    }
    s.reset();

    // 4. The tray levels of a level recipe.
    if (level_mode == 0)
        return;
    rc = db_prepare(state_db, kSelectLevels, s);
    if (rc != SQLITE_OK || db_bind_int(s.get(), ":ricetta", kRecipe) != SQLITE_OK) {
        (void)fail(rc, kStepStep);
        return;
    }
    // With level_mode 2 and param(235) at 50, at most 2 * 5 = 10 rows are read. A limit of 0 reads
    // nothing and ends in the failure for r == 0.
    const int limit = level_mode * (param(235) / 10);
    int r = 0;
    while (r < limit && (rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        kick();
        // The summary is reset only once a first row has arrived, so a query without rows leaves
        // the earlier flags and limits as they were.
        if (r == 0) {
            clear_cycle_flag(CF_LEVEL_TIMERS);
            set_cycle_flag(CF_LEVELS_WITHOUT_VALUES);
            level_core_target_max = 0;
            level_core_target_min = 255;
            active_level_mask = 0;
        }
        // ID_LIVELLO 1 to 20 becomes index 0 to 19. A row outside that range is skipped but still
        // counts towards the limit.
        const int i = sqlite3_column_int(s.get(), 0) - 1;
        if (i >= 0 && i < LEVEL_RECORDS) {
            LevelRecord &level = level_records[static_cast<std::size_t>(i)];
            db_column_text16(s.get(), 1, level.name.data(), RECIPE_TEXT_UNITS);
            level.target = static_cast<std::int16_t>(sqlite3_column_int(s.get(), 2));
            // The remaining time is not stored in the table, so each level starts again from its
            // full target.
            level.remaining = level.target;
            level.flags = static_cast<std::uint16_t>(sqlite3_column_int(s.get(), 3));
            // The flags are replaced, not extended, so a level without a target passes none of the
            // core-probe, active or staggered tests below.
            if (level.target == 0)
                level.flags = LEVEL_FREE;
            // Taken before the timers are normalised at the end, so any change made there counts
            // as a difference for the next save.
            level_snapshot[static_cast<std::size_t>(i)] = level;
            if (level.flags & LEVEL_CORE_PROBE) {
                const auto target = static_cast<std::uint8_t>(level.target);
                if (target > level_core_target_max)
                    level_core_target_max = target;
                // Not an else branch, because the first core-probe level has to set both limits.
                // Targets 60 and then 75 give 60/60 and then a maximum of 75 with the minimum
                // still 60.
                if (target < level_core_target_min)
                    level_core_target_min = target;
            }
            if (level.flags & LEVEL_ACTIVE_MASK)
                active_level_mask |= 1u << r;
            // The flag was set at the first row, and a single level with a target is enough to
            // clear it.
            if (level.target != 0)
                clear_cycle_flag(CF_LEVELS_WITHOUT_VALUES);
            if (level.flags & LEVEL_STAGGERED)
                set_cycle_flag(CF_LEVEL_TIMERS);
        }
        ++r;
    }
    if (r == 0) {
        (void)fail(rc, kStepStep);
        return;
    }
    // Needed only when a staggered level was loaded; otherwise level_longest_time keeps its
    // earlier value. It must follow the loop, once all the level records are in place.
    if (cycle_flag(CF_LEVEL_TIMERS))
        level_longest_time = normalise_level_timers();
}
