// machine_state.cpp - loads and saves of the resume and configuration rows, the
// programmed start, the counters, the boiler counters and the probe maxima.
//
// Each operation opens its database, runs one statement (two for the drain
// and hours load) and closes it on every path; a failure records error 20 and
// the step that failed, and leaves memory as it was (or zeroed, for the loads
// that clear first). A save that fails leaves the configuration row differing
// from its snapshot, so the main loop tries it again on the next pass. The
// state database is checked at every open: one that is missing, not a
// database or fails its integrity check is replaced by its safety copy, and
// the log says so.
#include "data/machine_state.h"

#include "control/alarm_detect.h"
#include "control/boiler.h"
#include "control/maintenance_requests.h"
#include "data/db_support.h"
#include "data/flash_backup.h"
#include "data/param_store.h"
#include "frame/device_helpers.h"
#include "frame/program_frame.h"
#include "platform/board_path.h"
#include "platform/shell.h"
#include "screen/page_vars.h"
#include "statemachine/dialog_handlers.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

MachineStateRecord machine_state{};
std::array<std::uint8_t, CONF_ROW_BYTES> conf_row1_snapshot{};
DelayedStart delayed_start{};
std::uint8_t counters_loaded = 0;
std::uint8_t counters_load_failed = 0;
std::int32_t service_time_left = 0;
std::uint8_t counters_save_countdown = 0;
std::uint32_t max_probe_dirty = 0;

sqlite3 *conf_db = nullptr;
sqlite3 *state_db = nullptr;
std::int16_t state_db_result = 0;
std::int16_t state_db_error = 0;
std::uint8_t state_db_step = 0;

namespace {

constexpr const char *kConfDbFile = "/database/conf_macchina.db";
constexpr const char *kStateDbFile = "/database/stati_macchina.db";
constexpr const char *kSafeStateDbFile = "/database/SAFE_stati_macchina.db";
bool state_restore_failure_reported = false;
constexpr const char *kCountersLockFile = "/var/tmp/contatori_locked";

constexpr const char *kSelectConfRow = "SELECT * FROM CONF_MACCHINA WHERE NUMERO=:numero;";
constexpr const char *kUpdateConfRow =
    "UPDATE CONF_MACCHINA SET NUM_F=:num_f, STATI=:stati, STATO=:stato, COPIA_STRUCT=:copia_struct, "
    "MORVEL=:morvel, NUM_P=:num_p, SOTTOSTATO=:sottostato, TIMER=:timer, LINGUA=:lingua WHERE NUMERO=:numero";
constexpr const char *kSelectDelayedStart = "SELECT * FROM BUF_DATA WHERE NUMERO=:numero;";
constexpr const char *kUpdateDelayedStart = "UPDATE BUF_DATA SET GIORNO=:giorno, MESE=:mese, ANNO=:anno, "
                                            "MINUTI=:minuti, ORA=:ora, DUMMI=:dummi WHERE NUMERO=:numero";
constexpr const char *kSelectCounters = "SELECT * FROM CONTATORI WHERE NUMERO=:numero;";
constexpr const char *kUpdateCounters =
    "UPDATE CONTATORI SET SCHEDA_ON=:scheda, CONTA_MODO_CONV=:modoconv, CONTA_MODO_VAP=:modovap, "
    "CONTA_MODO_MISTO=:modomisto, CONTA_MODO_CONV_ON=:modoconvon, CONTA_MODO_VAP_ON=:modovapon, "
    "CONTA_MODO_MISTO_ON=:modomistoon, CONTA_RAFF_PORTAPERTA=:portaap, ON_CONDENS=:on_co, "
    "ON_CARICO_BOILER=:onboi, ON_UMIDIFICATORE=:onum, ON_DETERGENTE=:onde, ON_LAVAGGIO_CAMERA=:onla, "
    "CONTA_LAV_HARD=:lavhard, CONTA_LAV_SOFT=:lavsoft, CONTA_ALLARMI_ON=:allarmi WHERE NUMERO=:numero";
constexpr const char *kCounterBindNames[USAGE_COUNTERS] = {
    ":scheda", ":modoconv", ":modovap", ":modomisto", ":modoconvon", ":modovapon", ":modomistoon", ":portaap",
    ":on_co",  ":onboi",    ":onum",    ":onde",      ":onla",       ":lavhard",   ":lavsoft",     ":allarmi",
};
constexpr const char *kSelectBoilerCounters =
    "SELECT ORE_BOILER_ON, ORE_BOILER, GIORNI_DISINCRO FROM CONTATORI_BOILER WHERE NUMERO=:numero;";
constexpr const char *kUpdateBoilerCounters = "UPDATE CONTATORI_BOILER SET ORE_BOILER_ON=:ore_on, ORE_BOILER=:ore, "
                                              "GIORNI_DISINCRO=:day WHERE NUMERO=:numero;";
constexpr const char *kUpdateBoilerBase = "UPDATE CONTATORI_BOILER SET ORE_BOILER_ON=:ore_on WHERE NUMERO=:numero;";
constexpr const char *kSelectDrainCount = "SELECT SCARICO_BOILER FROM CONTATORI_BOILER WHERE NUMERO=:numero;";
constexpr const char *kSelectBoilerHours = "SELECT ORE_BOILER FROM CONTATORI_BOILER WHERE NUMERO=:numero;";
constexpr const char *kUpdateDrainCount = "UPDATE CONTATORI_BOILER SET SCARICO_BOILER=:scarico WHERE NUMERO=:numero;";
constexpr const char *kUpdateBoilerHours = "UPDATE CONTATORI_BOILER SET ORE_BOILER=:oreb WHERE NUMERO=:numero;";
constexpr const char *kSelectMaxProbes = "SELECT MAX_REL, MAX_ASS FROM MAX_SONDE ORDER BY INDICE";
constexpr const char *kUpdateMaxProbe = "UPDATE MAX_SONDE SET MAX_REL=:maxrel, MAX_ASS=:maxass WHERE INDICE=:indice";

void kick() { (void)watchdog_command(WATCHDOG_KICK); }

// Records a failed statement: the result, error 20 and the step.
void fail(int rc, std::uint8_t step)
{
    state_db_result = static_cast<std::int16_t>(rc);
    state_db_error = STATE_DB_STATEMENT_FAILED;
    state_db_step = step;
}

enum class Db { conf, state };

// Starts an operation: kicks the watchdog and opens the database into its
// handle global, which the caller's DbCloser closes. Null when it cannot be
// opened (the open has recorded error 4).
sqlite3 *&open_for_operation(Db db)
{
    kick();
    if (db == Db::conf) {
        open_conf_db();
        return conf_db;
    }
    open_state_db();
    return state_db;
}

// A value bound by name and the step recorded when it cannot be bound.
struct Bind {
    const char *name;
    std::int64_t value;
    std::uint8_t step;
};

enum class Expect { row, done };

// One statement: its text, the step recorded when it cannot be prepared, its
// binds in order, and the step recorded when stepping it does not give `expect`.
struct StatementRun {
    const char *text;
    std::uint8_t prepare_step;
    std::span<const Bind> binds;
    std::uint8_t step_step;
    Expect expect;
};

// Prepares `text` on the opened `db`; empty after recording `step` on a failure.
Statement prepare_or_fail(sqlite3 *db, const char *text, std::uint8_t step)
{
    Statement s;
    const int rc = db_prepare(db, text, s);
    if (rc != SQLITE_OK) {
        fail(rc, step);
        s.reset();
    }
    return s;
}

// Binds `binds` in order; the first that fails records its step.
bool bind_or_fail(sqlite3_stmt *statement, std::span<const Bind> binds)
{
    for (const Bind &b : binds) {
        const int rc = db_bind_int(statement, b.name, b.value);
        if (rc != SQLITE_OK) {
            fail(rc, b.step);
            return false;
        }
    }
    return true;
}

// Steps once, keeping the result in state_db_result; a result other than a
// row (Expect::row) or completion (Expect::done) records `step`.
bool step_or_fail(sqlite3_stmt *statement, Expect expect, std::uint8_t step)
{
    const int rc = sqlite3_step(statement);
    state_db_result = static_cast<std::int16_t>(rc);
    if (rc == (expect == Expect::row ? SQLITE_ROW : SQLITE_DONE))
        return true;
    fail(rc, step);
    return false;
}

// Runs `run` on the opened `db`: the statement on its row or done, or empty
// after recording the step that failed.
Statement run_statement(sqlite3 *db, const StatementRun &run)
{
    Statement s = prepare_or_fail(db, run.text, run.prepare_step);
    if (s && bind_or_fail(s.get(), run.binds) && step_or_fail(s.get(), run.expect, run.step_step))
        return s;
    return Statement{};
}

// One whole operation on `db`: opens it, runs `run`, hands the statement to
// `read` while the file is open and closes it on every path. True when the
// statement ran.
template <typename Read>
bool run_operation(Db db, const StatementRun &run, Read read)
{
    sqlite3 *&handle = open_for_operation(db);
    DbCloser closer(handle);
    if (!handle)
        return false;
    const Statement s = run_statement(handle, run);
    if (!s)
        return false;
    read(s.get());
    return true;
}

bool run_operation(Db db, const StatementRun &run)
{
    return run_operation(db, run, [](sqlite3_stmt *) {});
}

void read_conf_row(sqlite3_stmt *s, ConfRow &row, int columns)
{
    // Column 0 is NUMERO; the values follow in ConfRow order.
    const int n = columns;
    if (n > 0) row.NUM_F = static_cast<std::uint16_t>(sqlite3_column_int(s, 1));
    if (n > 1) row.STATI = static_cast<std::uint16_t>(sqlite3_column_int(s, 2));
    if (n > 2) row.STATO = static_cast<std::uint32_t>(sqlite3_column_int64(s, 3));
    if (n > 3) row.COPIA_STRUCT = static_cast<std::uint32_t>(sqlite3_column_int64(s, 4));
    if (n > 4) row.MORVEL = static_cast<std::uint16_t>(sqlite3_column_int(s, 5));
    if (n > 5) row.NUM_P = static_cast<std::uint16_t>(sqlite3_column_int(s, 6));
    if (n > 6) row.SOTTOSTATO = static_cast<std::uint16_t>(sqlite3_column_int(s, 7));
    if (n > 7) row.TIMER = static_cast<std::int16_t>(sqlite3_column_int(s, 8));
    if (n > 8) row.LINGUA = static_cast<std::uint16_t>(sqlite3_column_int(s, 9));
}

// Reads CONF_MACCHINA row `number` into `row` (first `columns` value columns).
void load_conf_row(int number, ConfRow &row, int columns)
{
    row = ConfRow{};
    const Bind binds[] = {{":numero", number, 2}};
    (void)run_operation(Db::state, {kSelectConfRow, 1, binds, 3, Expect::row},
                        [&](sqlite3_stmt *s) { read_conf_row(s, row, columns); });
}

// Writes `row` to CONF_MACCHINA row `number`. With `config` the last three
// columns are written as 0 and the bind failures use the configuration steps.
bool save_conf_row(int number, const ConfRow &row, bool config)
{
    // The configuration row records one step for its first six values and
    // one for the last three; the resume row one step per value.
    const auto step = [config](int i) { return static_cast<std::uint8_t>(config ? (i < 6 ? 27 : 28) : 27 + i); };
    const Bind binds[] = {
        {":num_f", row.NUM_F, step(0)},
        {":stati", row.STATI, step(1)},
        {":stato", row.STATO, step(2)},
        {":copia_struct", row.COPIA_STRUCT, step(3)},
        {":morvel", row.MORVEL, step(4)},
        {":num_p", row.NUM_P, step(5)},
        {":sottostato", config ? 0 : row.SOTTOSTATO, step(6)},
        {":timer", config ? 0 : row.TIMER, step(7)},
        {":lingua", config ? 0 : row.LINGUA, step(8)},
        {":numero", number, 36},
    };
    return run_operation(Db::state, {kUpdateConfRow, 26, binds, 37, Expect::done});
}

// One SELECT of a CONTATORI_BOILER column of row `number` on the opened conf database.
bool select_boiler_value(const char *text, int number, std::uint32_t &out)
{
    const Bind binds[] = {{":numero", number, 58}};
    const Statement s = run_statement(conf_db, {text, 57, binds, 59, Expect::row});
    if (!s)
        return false;
    out = static_cast<std::uint32_t>(sqlite3_column_int64(s.get(), 0));
    return true;
}

// The binds of a CONTATORI row: the sixteen counters, then NUMERO.
using CounterBinds = std::array<Bind, USAGE_COUNTERS + 1>;

// CONTATORI row `number`: `count` columns into `out`.
void load_counter_row(int number, std::uint32_t *out, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = 0;
    const Bind binds[] = {{":numero", number, 5}};
    (void)run_operation(Db::conf, {kSelectCounters, 4, binds, 6, Expect::row}, [&](sqlite3_stmt *s) {
        for (int i = 0; i < count; ++i)
            out[i] = static_cast<std::uint32_t>(sqlite3_column_int64(s, i + 1));
    });
}

void load_boiler_row(int number, std::uint32_t *on, std::uint32_t *hours, std::uint32_t *days)
{
    const Bind binds[] = {{":numero", number, 50}};
    (void)run_operation(Db::conf, {kSelectBoilerCounters, 49, binds, 51, Expect::row}, [&](sqlite3_stmt *s) {
        if (on)
            *on = static_cast<std::uint32_t>(sqlite3_column_int64(s, 0));
        if (hours)
            *hours = static_cast<std::uint32_t>(sqlite3_column_int64(s, 1));
        if (days)
            *days = static_cast<std::uint32_t>(sqlite3_column_int64(s, 2));
    });
}

// True when the opened state database is not a database or fails its
// integrity check; `why` says what was found. A file that is only busy (the
// working-recipe save child writing it) or unreadable for a moment is not
// damaged: it is used as it is and its statements report what they meet.
bool state_db_damaged(sqlite3 *db, std::string &why)
{
    Statement check;
    int rc = db_prepare(db, "PRAGMA integrity_check(1)", check);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(check.get());
    if (rc == SQLITE_ROW) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(check.get(), 0));
        if (text && std::strcmp(text, "ok") == 0)
            return false;
        why = text ? text : "integrity check failed";
        return true;
    }
    const int primary = rc & 0xff;
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
        why = sqlite3_errstr(rc);
        return true;
    }
    return false;
}

bool conf_row_differs() { return std::memcmp(&machine_state.config_row, conf_row1_snapshot.data(), CONF_ROW_BYTES) != 0; }

void take_conf_snapshot() { std::memcpy(conf_row1_snapshot.data(), &machine_state.config_row, CONF_ROW_BYTES); }

} // namespace

void open_conf_db()
{
    state_db_error = 0;
    const int rc = db_open_installed(kConfDbFile, conf_db);
    state_db_result = static_cast<std::int16_t>(rc);
    if (rc != SQLITE_OK)
        state_db_error = STATE_DB_OPEN_FAILED;
}

void open_state_db()
{
    state_db_error = 0;
    if (shell_run("ls -l /database/stati_macchina.db > /var/tmp/empty") != 0)
        (void)shell_run("cp /database/SAFE_stati_macchina.db /database/stati_macchina.db > /var/tmp/empty");
    int rc = db_open_installed(kStateDbFile, state_db);
    std::string why;
    if (rc == SQLITE_OK && state_db_damaged(state_db, why)) {
        // A damaged file is replaced like a missing one; a journal left beside
        // it belongs to the damaged file and must not be played into the copy.
        sqlite3_close(state_db);
        state_db = nullptr;
        (void)shell_run("rm -f /database/stati_macchina.db-journal");
        (void)shell_run("cp /database/SAFE_stati_macchina.db /database/stati_macchina.db > /var/tmp/empty");
        rc = db_open_installed(kStateDbFile, state_db);
        std::string still;
        if (rc == SQLITE_OK && !state_db_damaged(state_db, still)) {
            std::fprintf(stderr, "%s is damaged (%s): restored from %s\n", kStateDbFile, why.c_str(),
                         kSafeStateDbFile);
            state_restore_failure_reported = false;
        } else {
            if (state_db) {
                sqlite3_close(state_db);
                state_db = nullptr;
            }
            rc = SQLITE_CORRUPT;
            // Told once: every later operation finds the same file.
            if (!state_restore_failure_reported)
                std::fprintf(stderr, "%s is damaged (%s) and %s cannot replace it\n", kStateDbFile, why.c_str(),
                             kSafeStateDbFile);
            state_restore_failure_reported = true;
        }
    }
    state_db_result = static_cast<std::int16_t>(rc);
    if (rc != SQLITE_OK)
        state_db_error = STATE_DB_OPEN_FAILED;
}

// --- configuration rows and the programmed start

void load_resume_state() { load_conf_row(0, machine_state.resume_row, 9); }

void load_machine_conf_row() { load_conf_row(1, machine_state.config_row, 6); }

void load_machine_conf()
{
    load_resume_state();
    load_machine_conf_row();
    const ConfRow &row = machine_state.config_row;
    std::printf("flag_copia_db %d %d %d\n", row.NUM_F, row.STATI, static_cast<int>(row.STATO));
    take_conf_snapshot();
    // After the snapshot, so that the corrected value is saved by the next pass.
    if (backlight_percent < 50 || backlight_percent > 100)
        backlight_percent = 100;
}

void save_resume_state() { (void)save_conf_row(0, machine_state.resume_row, false); }

void save_machine_conf()
{
    if (save_conf_row(1, machine_state.config_row, true))
        take_conf_snapshot();
}

void save_machine_conf_if_changed()
{
    if (conf_row_differs())
        save_machine_conf();
}

void clear_resume_state()
{
    ConfRow &row = machine_state.resume_row;
    const bool any = row.NUM_F || row.STATI || row.STATO || row.COPIA_STRUCT || row.MORVEL || row.NUM_P ||
                     row.SOTTOSTATO || row.TIMER;
    if (!any)
        return;
    const std::uint16_t language = row.LINGUA & 0xff;
    row = ConfRow{};
    row.LINGUA = language;
    save_resume_state();
}

void load_delayed_start()
{
    delayed_start = DelayedStart{};
    const Bind binds[] = {{":numero", 0, 38}};
    (void)run_operation(Db::state, {kSelectDelayedStart, 37, binds, 39, Expect::row}, [](sqlite3_stmt *s) {
        std::uint8_t *bytes[] = {&delayed_start.day,    &delayed_start.month, &delayed_start.year,
                                 &delayed_start.minute, &delayed_start.hour,  &delayed_start.spare};
        for (int i = 0; i < 6; ++i)
            *bytes[i] = static_cast<std::uint8_t>(sqlite3_column_int(s, i + 1));
    });
}

void save_delayed_start()
{
    const DelayedStart &d = delayed_start;
    const Bind binds[] = {
        {":giorno", d.day, 41}, {":mese", d.month, 42}, {":anno", d.year, 43},   {":minuti", d.minute, 44},
        {":ora", d.hour, 45},   {":dummi", d.spare, 46}, {":numero", 0, 47},
    };
    (void)run_operation(Db::state, {kUpdateDelayedStart, 40, binds, 48, Expect::done});
}

void clear_delayed_start()
{
    const DelayedStart &d = delayed_start;
    if (d.day || d.month || d.year || d.minute || d.hour) {
        delayed_start = DelayedStart{};
        save_delayed_start();
    }
}

// --- counters

void load_usage_counters()
{
    load_counter_row(0, machine_state.usage_counters.data(), USAGE_COUNTERS);
    std::printf("scheda on cnt %d\n", static_cast<int>(machine_state.usage_counters[0]));
}

void load_service_counters()
{
    load_counter_row(1, machine_state.service_counters.data(), SERVICE_COUNTERS);
    auto &service = machine_state.service_counters;
    if (param(264) == 0)
        service[SERVICE_DIRTY_OVEN_INDEX] = 0;
    const std::int64_t left =
        static_cast<std::int64_t>(param(299)) * 6 - static_cast<std::int64_t>(service[SERVICE_TIME_SINCE_CALL]);
    service_time_left = static_cast<std::int32_t>(left < 0 ? 0 : left);
    if (param(299) == 0) {
        service[SERVICE_TIME_SINCE_CALL] = 0;
        service_time_left = 5994;
    }
}

void load_counters()
{
    counters_loaded = 1;
    counters_load_failed = 0;
    load_usage_counters();
    const bool usage_failed = state_db_error != 0;
    load_service_counters();
    if (usage_failed || state_db_error != 0) {
        counters_loaded = 0;
        counters_load_failed = 1;
    }
}

void save_usage_counters()
{
    CounterBinds binds{};
    for (int i = 0; i < USAGE_COUNTERS; ++i)
        binds[i] = {kCounterBindNames[i], machine_state.usage_counters[i], static_cast<std::uint8_t>(8 + i)};
    binds[USAGE_COUNTERS] = {":numero", 0, 24};
    (void)run_operation(Db::conf, {kUpdateCounters, 7, binds, 25, Expect::done});
    // Whatever the outcome: the marked maxima and the boiler counters.
    flush_max_probes();
    save_boiler_counters();
    max_probe_dirty = 0;
    flag_copia_db |= BACKUP_CONF;
}

void save_service_counters()
{
    // Row 1 keeps the service counters in its first columns and 0 in the rest.
    CounterBinds binds{};
    for (int i = 0; i < USAGE_COUNTERS; ++i) {
        const bool stored = i < SERVICE_COUNTERS;
        binds[i] = {kCounterBindNames[i], stored ? machine_state.service_counters[i] : 0,
                    static_cast<std::uint8_t>(stored ? 8 : 9)};
    }
    binds[USAGE_COUNTERS] = {":numero", 1, 24};
    (void)run_operation(Db::conf, {kUpdateCounters, 7, binds, 25, Expect::done});
    flag_copia_db |= BACKUP_CONF;
}

void save_counters()
{
    kick();
    // Held back while the backup child archives the conf database or the
    // restore child brings it back, and while the user has silenced the
    // buzzer - except for the final save of the shutdown, which would
    // otherwise lose the counters since the last save.
    if (backup_running || restore_running || (buzzer_silenced && !shutting_down)) {
        if (counters_save_countdown > 10)
            counters_save_countdown = 9;
        return;
    }
    if (counters_loaded == 0 || counters_locked(kCountersLockFile))
        return;
    (void)shell_run("touch /var/tmp/contatori_locked");
    save_usage_counters();
    save_service_counters();
    kick();
    (void)shell_run("rm -rf /var/tmp/contatori_locked");
    if (counters_save_countdown <= 9)
        counters_save_countdown = 9;
}

std::uint8_t counters_locked(const char *board_file)
{
    std::FILE *f = std::fopen(board_path(board_file).c_str(), "r");
    if (!f)
        return 0;
    std::fclose(f);
    return 1;
}

// --- boiler counters

void load_boiler_counters_row0()
{
    BoilerCountersRow0 &row = machine_state.boiler_counters;
    load_boiler_row(0, &row.ORE_BOILER_ON, &row.ORE_BOILER, &row.GIORNI_DISINCRO);
}

void load_boiler_counters_row1() { load_boiler_row(1, &machine_state.boiler_counters_row1.ORE_BOILER_ON, nullptr, nullptr); }

void load_boiler_counters()
{
    load_boiler_counters_row0();
    load_boiler_counters_row1();
}

void load_boiler_drain_and_hours()
{
    {
        DbCloser closer(open_for_operation(Db::conf));
        if (conf_db && select_boiler_value(kSelectDrainCount, 0, machine_state.boiler_counters.SCARICO_BOILER))
            (void)select_boiler_value(kSelectBoilerHours, 1, machine_state.boiler_counters_row1.ORE_BOILER);
    }
    boiler_state = BOILER_DAILY_CHECK;
    if (machine_state.boiler_counters_row1.ORE_BOILER != 0 && param(46) == 0)
        service_request_set(MAINT_DRAIN);
}

void save_boiler_counters()
{
    const BoilerCountersRow0 &row = machine_state.boiler_counters;
    const Bind binds[] = {
        {":ore_on", row.ORE_BOILER_ON, 53}, {":ore", row.ORE_BOILER, 54}, {":day", row.GIORNI_DISINCRO, 55},
        {":numero", 0, 56},
    };
    if (run_operation(Db::conf, {kUpdateBoilerCounters, 52, binds, 57, Expect::done}))
        flag_copia_db |= BACKUP_CONF;
}

void save_boiler_hours_row1()
{
    const Bind binds[] = {{":oreb", machine_state.boiler_counters_row1.ORE_BOILER, 61}, {":numero", 1, 62}};
    if (run_operation(Db::conf, {kUpdateBoilerHours, 60, binds, 63, Expect::done}))
        flag_copia_db |= BACKUP_CONF;
}

void save_drain_count()
{
    const Bind binds[] = {{":scarico", machine_state.boiler_counters.SCARICO_BOILER, 61}, {":numero", 0, 62}};
    if (run_operation(Db::conf, {kUpdateDrainCount, 60, binds, 63, Expect::done}))
        flag_copia_db |= BACKUP_CONF;
}

void clear_boiler_hours_row1()
{
    if (machine_state.boiler_counters_row1.ORE_BOILER == 0)
        return;
    service_request_clear(MAINT_DRAIN);
    machine_state.boiler_counters_row1.ORE_BOILER = 0;
    save_boiler_hours_row1();
}

void clear_drain_count()
{
    machine_state.boiler_counters.SCARICO_BOILER = 0;
    save_drain_count();
}

std::uint8_t check_descaling_due()
{
    const std::uint32_t base = machine_state.boiler_counters_row1.ORE_BOILER_ON;
    std::uint32_t &hours = machine_state.boiler_counters.ORE_BOILER;
    if (base != 0 && hours >= base) {
        if (param(249) == 0)
            return 0;
        const std::int64_t d = static_cast<std::int64_t>(hours - base);
        const std::int64_t interval = static_cast<std::int64_t>(param(257)) * 6;
        if (d >= interval)
            return 2;
        if (d >= interval - 6)
            return 1;
        return 0;
    }
    if (hours == 0)
        hours = 1;
    rebase_boiler_hours();
    return 0;
}

void rebase_boiler_hours()
{
    DbCloser closer(open_for_operation(Db::conf));
    if (!conf_db)
        return;
    const Statement s = prepare_or_fail(conf_db, kUpdateBoilerBase, 52);
    if (!s)
        return;
    // The base moves and the hour requests clear once the statement is
    // ready, whatever its step gives.
    std::uint32_t &base = machine_state.boiler_counters_row1.ORE_BOILER_ON;
    base = machine_state.boiler_counters.ORE_BOILER;
    service_request_clear(MAINT_DESCALE_HOURS_SOON);
    service_request_clear(MAINT_DESCALE_HOURS);
    const Bind binds[] = {{":ore_on", base, 53}, {":numero", 1, 56}};
    if (bind_or_fail(s.get(), binds) && step_or_fail(s.get(), Expect::done, 57))
        flag_copia_db |= BACKUP_CONF;
}

void reset_after_descaling()
{
    machine_state.boiler_counters.ORE_BOILER = 1;
    machine_state.boiler_counters.GIORNI_DISINCRO = 0;
    if (machine_state.config_row.NUM_P != 0 && param(249) != 0)
        machine_state.config_row.NUM_P = 0;
    service_request_clear(MAINT_DESCALE_DATE);
    service_request_clear(MAINT_DESCALE_DATE_SOON);
    machine_state.service_counters[SERVICE_DESCALER_RUNS_LATE] = 0;
    machine_state.service_counters[SERVICE_DESCALER_HOURS_LATE] = 0;
    save_counters();
    save_boiler_counters();
    rebase_boiler_hours();
}

// --- probe maxima

void load_max_probes()
{
    DbCloser closer(open_for_operation(Db::conf));
    if (!conf_db)
        return;
    const Statement s = prepare_or_fail(conf_db, kSelectMaxProbes, 64);
    if (!s)
        return;
    // Every slot is cleared, so that a shorter table leaves no stale maxima.
    machine_state.probe_maxima.fill(ProbeMaximum{});
    if (!step_or_fail(s.get(), Expect::row, 65))
        return;
    for (int slot = 0; slot < PROBE_MAXIMA && state_db_result == SQLITE_ROW; ++slot) {
        kick();
        machine_state.probe_maxima[slot].MAX_REL = static_cast<std::int16_t>(sqlite3_column_int(s.get(), 0));
        machine_state.probe_maxima[slot].MAX_ASS = static_cast<std::int16_t>(sqlite3_column_int(s.get(), 1));
        state_db_result = static_cast<std::int16_t>(sqlite3_step(s.get()));
    }
}

void save_max_probe(std::uint8_t slot)
{
    if (slot >= PROBE_MAXIMA)
        return;
    const ProbeMaximum &m = machine_state.probe_maxima[slot];
    const Bind binds[] = {{":maxrel", m.MAX_REL, 68}, {":maxass", m.MAX_ASS, 68}, {":indice", slot + 1, 69}};
    if (run_operation(Db::conf, {kUpdateMaxProbe, 67, binds, 80, Expect::done}))
        flag_copia_db |= BACKUP_CONF;
}

void flush_max_probes()
{
    kick();
    const int slots[] = {PROBE_SLOT_CHAMBER, PROBE_SLOT_BOILER, PROBE_SLOT_QUENCH, PROBE_SLOT_BOARD};
    for (int slot : slots) {
        if (max_probe_dirty & (1u << slot))
            save_max_probe(static_cast<std::uint8_t>(slot));
        kick();
    }
    max_probe_dirty = 0;
    counters_reset_pending = 0;
}
