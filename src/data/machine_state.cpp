// machine_state.cpp - loads and saves of the resume and configuration rows, the
// programmed start, the counters, the boiler counters and the probe maxima.
//
// Each operation opens its database, runs one statement (two for the drain
// and hours load) and closes it on every path; a failure records error 20 and
// the step that failed, and leaves memory as it was (or zeroed, for the loads
// that clear first). A save that fails leaves the configuration row differing
// from its snapshot, so the main loop tries it again on the next pass.
#include "data/machine_state.h"

#include "control/alarm_detect.h"
#include "control/boiler.h"
#include "control/maintenance_requests.h"
#include "data/db_support.h"
#include "data/param_store.h"
#include "frame/device_helpers.h"
#include "frame/pending_parts.h"
#include "frame/program_frame.h"
#include "platform/board_path.h"
#include "platform/shell.h"

#include <cstdio>
#include <cstring>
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

// Runs one prepared statement on an opened database; returns true on a row
// (want_row) or on completion (!want_row). Prepare and bind failures are
// recorded by the callers, which know their steps.
bool step_ok(sqlite3_stmt *statement, bool want_row)
{
    const int rc = sqlite3_step(statement);
    state_db_result = static_cast<std::int16_t>(rc);
    return want_row ? rc == SQLITE_ROW : rc == SQLITE_DONE;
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
    kick();
    open_state_db();
    DbCloser closer(state_db);
    if (!state_db)
        return;
    Statement s;
    int rc = db_prepare(state_db, kSelectConfRow, s);
    if (rc != SQLITE_OK)
        return fail(rc, 1);
    rc = db_bind_int(s.get(), ":numero", number);
    if (rc != SQLITE_OK)
        return fail(rc, 2);
    if (!step_ok(s.get(), true))
        return fail(state_db_result, 3);
    read_conf_row(s.get(), row, columns);
}

// Writes `row` to CONF_MACCHINA row `number`. With `config` the last three
// columns are written as 0 and the bind failures use the configuration steps.
bool save_conf_row(int number, const ConfRow &row, bool config)
{
    kick();
    open_state_db();
    DbCloser closer(state_db);
    if (!state_db)
        return false;
    Statement s;
    int rc = db_prepare(state_db, kUpdateConfRow, s);
    if (rc != SQLITE_OK) {
        fail(rc, 26);
        return false;
    }
    struct Value {
        const char *name;
        std::int64_t value;
    };
    const Value values[] = {
        {":num_f", row.NUM_F},     {":stati", row.STATI}, {":stato", row.STATO},
        {":copia_struct", row.COPIA_STRUCT}, {":morvel", row.MORVEL}, {":num_p", row.NUM_P},
        {":sottostato", config ? 0 : row.SOTTOSTATO}, {":timer", config ? 0 : row.TIMER},
        {":lingua", config ? 0 : row.LINGUA},
    };
    for (int i = 0; i < 9; ++i) {
        rc = db_bind_int(s.get(), values[i].name, values[i].value);
        if (rc != SQLITE_OK) {
            fail(rc, static_cast<std::uint8_t>(config ? (i < 6 ? 27 : 28) : 27 + i));
            return false;
        }
    }
    rc = db_bind_int(s.get(), ":numero", number);
    if (rc != SQLITE_OK) {
        fail(rc, 36);
        return false;
    }
    if (!step_ok(s.get(), false)) {
        fail(state_db_result, 37);
        return false;
    }
    return true;
}

// One UPDATE of a single counter value on the conf database.
bool update_conf_value(const char *text, const char *value_name, std::int64_t value, int number,
                       std::uint8_t step_prepare, std::uint8_t step_value, std::uint8_t step_number,
                       std::uint8_t step_step)
{
    kick();
    open_conf_db();
    DbCloser closer(conf_db);
    if (!conf_db)
        return false;
    Statement s;
    int rc = db_prepare(conf_db, text, s);
    if (rc != SQLITE_OK) {
        fail(rc, step_prepare);
        return false;
    }
    rc = db_bind_int(s.get(), value_name, value);
    if (rc != SQLITE_OK) {
        fail(rc, step_value);
        return false;
    }
    rc = db_bind_int(s.get(), ":numero", number);
    if (rc != SQLITE_OK) {
        fail(rc, step_number);
        return false;
    }
    if (!step_ok(s.get(), false)) {
        fail(state_db_result, step_step);
        return false;
    }
    flag_copia_db |= BACKUP_CONF;
    return true;
}

// One SELECT of a CONTATORI_BOILER column of row `number` on the opened conf database.
bool select_conf_value(const char *text, int number, std::uint32_t &out)
{
    Statement s;
    int rc = db_prepare(conf_db, text, s);
    if (rc != SQLITE_OK) {
        fail(rc, 57);
        return false;
    }
    rc = db_bind_int(s.get(), ":numero", number);
    if (rc != SQLITE_OK) {
        fail(rc, 58);
        return false;
    }
    if (!step_ok(s.get(), true)) {
        fail(state_db_result, 59);
        return false;
    }
    out = static_cast<std::uint32_t>(sqlite3_column_int64(s.get(), 0));
    return true;
}

// CONTATORI row `number`: `count` columns into `out`.
void load_counter_row(int number, std::uint32_t *out, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = 0;
    kick();
    open_conf_db();
    DbCloser closer(conf_db);
    if (!conf_db)
        return;
    Statement s;
    int rc = db_prepare(conf_db, kSelectCounters, s);
    if (rc != SQLITE_OK)
        return fail(rc, 4);
    rc = db_bind_int(s.get(), ":numero", number);
    if (rc != SQLITE_OK)
        return fail(rc, 5);
    if (!step_ok(s.get(), true))
        return fail(state_db_result, 6);
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<std::uint32_t>(sqlite3_column_int64(s.get(), i + 1));
}

void load_boiler_row(int number, std::uint32_t *on, std::uint32_t *hours, std::uint32_t *days)
{
    kick();
    open_conf_db();
    DbCloser closer(conf_db);
    if (!conf_db)
        return;
    Statement s;
    int rc = db_prepare(conf_db, kSelectBoilerCounters, s);
    if (rc != SQLITE_OK)
        return fail(rc, 49);
    rc = db_bind_int(s.get(), ":numero", number);
    if (rc != SQLITE_OK)
        return fail(rc, 50);
    if (!step_ok(s.get(), true))
        return fail(state_db_result, 51);
    if (on)
        *on = static_cast<std::uint32_t>(sqlite3_column_int64(s.get(), 0));
    if (hours)
        *hours = static_cast<std::uint32_t>(sqlite3_column_int64(s.get(), 1));
    if (days)
        *days = static_cast<std::uint32_t>(sqlite3_column_int64(s.get(), 2));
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
    const int rc = db_open_installed(kStateDbFile, state_db);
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
    kick();
    open_state_db();
    DbCloser closer(state_db);
    if (!state_db)
        return;
    Statement s;
    int rc = db_prepare(state_db, kSelectDelayedStart, s);
    if (rc != SQLITE_OK)
        return fail(rc, 37);
    rc = db_bind_int(s.get(), ":numero", 0);
    if (rc != SQLITE_OK)
        return fail(rc, 38);
    if (!step_ok(s.get(), true))
        return fail(state_db_result, 39);
    std::uint8_t *bytes[] = {&delayed_start.day,    &delayed_start.month, &delayed_start.year,
                             &delayed_start.minute, &delayed_start.hour,  &delayed_start.spare};
    for (int i = 0; i < 6; ++i)
        *bytes[i] = static_cast<std::uint8_t>(sqlite3_column_int(s.get(), i + 1));
}

void save_delayed_start()
{
    kick();
    open_state_db();
    DbCloser closer(state_db);
    if (!state_db)
        return;
    Statement s;
    int rc = db_prepare(state_db, kUpdateDelayedStart, s);
    if (rc != SQLITE_OK)
        return fail(rc, 40);
    const char *names[] = {":giorno", ":mese", ":anno", ":minuti", ":ora", ":dummi"};
    const std::uint8_t values[] = {delayed_start.day,    delayed_start.month, delayed_start.year,
                                   delayed_start.minute, delayed_start.hour,  delayed_start.spare};
    for (int i = 0; i < 6; ++i) {
        rc = db_bind_int(s.get(), names[i], values[i]);
        if (rc != SQLITE_OK)
            return fail(rc, static_cast<std::uint8_t>(41 + i));
    }
    rc = db_bind_int(s.get(), ":numero", 0);
    if (rc != SQLITE_OK)
        return fail(rc, 47);
    if (!step_ok(s.get(), false))
        return fail(state_db_result, 48);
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
    kick();
    {
        open_conf_db();
        DbCloser closer(conf_db);
        if (conf_db) {
            Statement s;
            int rc = db_prepare(conf_db, kUpdateCounters, s);
            bool ok = rc == SQLITE_OK;
            if (!ok)
                fail(rc, 7);
            for (int i = 0; ok && i < USAGE_COUNTERS; ++i) {
                rc = db_bind_int(s.get(), kCounterBindNames[i], machine_state.usage_counters[i]);
                if (rc != SQLITE_OK) {
                    fail(rc, static_cast<std::uint8_t>(8 + i));
                    ok = false;
                }
            }
            if (ok && (rc = db_bind_int(s.get(), ":numero", 0)) != SQLITE_OK) {
                fail(rc, 24);
                ok = false;
            }
            if (ok && !step_ok(s.get(), false))
                fail(state_db_result, 25);
        }
    }
    // Whatever the outcome: the marked maxima and the boiler counters.
    flush_max_probes();
    save_boiler_counters();
    max_probe_dirty = 0;
    flag_copia_db |= BACKUP_CONF;
}

void save_service_counters()
{
    kick();
    {
        open_conf_db();
        DbCloser closer(conf_db);
        if (conf_db) {
            Statement s;
            int rc = db_prepare(conf_db, kUpdateCounters, s);
            bool ok = rc == SQLITE_OK;
            if (!ok)
                fail(rc, 7);
            for (int i = 0; ok && i < USAGE_COUNTERS; ++i) {
                const bool stored = i < SERVICE_COUNTERS;
                rc = db_bind_int(s.get(), kCounterBindNames[i], stored ? machine_state.service_counters[i] : 0);
                if (rc != SQLITE_OK) {
                    fail(rc, stored ? 8 : 9);
                    ok = false;
                }
            }
            if (ok && (rc = db_bind_int(s.get(), ":numero", 1)) != SQLITE_OK) {
                fail(rc, 24);
                ok = false;
            }
            if (ok && !step_ok(s.get(), false))
                fail(state_db_result, 25);
        }
    }
    flag_copia_db |= BACKUP_CONF;
}

void save_counters()
{
    kick();
    // Held back while the backup child archives the conf database, and while
    // the user has silenced the buzzer - except for the final save of the
    // shutdown, which would otherwise lose the counters since the last save.
    if (backup_running || (buzzer_silenced && !shutting_down)) {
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
    kick();
    {
        open_conf_db();
        DbCloser closer(conf_db);
        if (conf_db && select_conf_value(kSelectDrainCount, 0, machine_state.boiler_counters.SCARICO_BOILER))
            (void)select_conf_value(kSelectBoilerHours, 1, machine_state.boiler_counters_row1.ORE_BOILER);
    }
    boiler_state = BOILER_DAILY_CHECK;
    if (machine_state.boiler_counters_row1.ORE_BOILER != 0 && param(46) == 0)
        service_request_set(MAINT_DRAIN);
}

void save_boiler_counters()
{
    kick();
    open_conf_db();
    DbCloser closer(conf_db);
    if (!conf_db)
        return;
    Statement s;
    int rc = db_prepare(conf_db, kUpdateBoilerCounters, s);
    if (rc != SQLITE_OK)
        return fail(rc, 52);
    const BoilerCountersRow0 &row = machine_state.boiler_counters;
    const char *names[] = {":ore_on", ":ore", ":day"};
    const std::uint32_t values[] = {row.ORE_BOILER_ON, row.ORE_BOILER, row.GIORNI_DISINCRO};
    for (int i = 0; i < 3; ++i) {
        rc = db_bind_int(s.get(), names[i], values[i]);
        if (rc != SQLITE_OK)
            return fail(rc, static_cast<std::uint8_t>(53 + i));
    }
    rc = db_bind_int(s.get(), ":numero", 0);
    if (rc != SQLITE_OK)
        return fail(rc, 56);
    if (!step_ok(s.get(), false))
        return fail(state_db_result, 57);
    flag_copia_db |= BACKUP_CONF;
}

void save_boiler_hours_row1()
{
    (void)update_conf_value(kUpdateBoilerHours, ":oreb", machine_state.boiler_counters_row1.ORE_BOILER, 1, 60, 61,
                            62, 63);
}

void save_drain_count()
{
    (void)update_conf_value(kUpdateDrainCount, ":scarico", machine_state.boiler_counters.SCARICO_BOILER, 0, 60, 61,
                            62, 63);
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
    kick();
    open_conf_db();
    DbCloser closer(conf_db);
    if (!conf_db)
        return;
    Statement s;
    int rc = db_prepare(conf_db, kUpdateBoilerBase, s);
    if (rc != SQLITE_OK)
        return fail(rc, 52);
    std::uint32_t &base = machine_state.boiler_counters_row1.ORE_BOILER_ON;
    base = machine_state.boiler_counters.ORE_BOILER;
    service_request_clear(MAINT_DESCALE_HOURS_SOON);
    service_request_clear(MAINT_DESCALE_HOURS);
    rc = db_bind_int(s.get(), ":ore_on", base);
    if (rc != SQLITE_OK)
        return fail(rc, 53);
    rc = db_bind_int(s.get(), ":numero", 1);
    if (rc != SQLITE_OK)
        return fail(rc, 56);
    if (!step_ok(s.get(), false))
        return fail(state_db_result, 57);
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
    kick();
    open_conf_db();
    DbCloser closer(conf_db);
    if (!conf_db)
        return;
    Statement s;
    const int rc = db_prepare(conf_db, kSelectMaxProbes, s);
    if (rc != SQLITE_OK)
        return fail(rc, 64);
    // Every slot is cleared, so that a shorter table leaves no stale maxima.
    machine_state.probe_maxima.fill(ProbeMaximum{});
    if (!step_ok(s.get(), true))
        return fail(state_db_result, 65);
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
    kick();
    open_conf_db();
    DbCloser closer(conf_db);
    if (!conf_db)
        return;
    Statement s;
    int rc = db_prepare(conf_db, kUpdateMaxProbe, s);
    if (rc != SQLITE_OK)
        return fail(rc, 67);
    const ProbeMaximum &m = machine_state.probe_maxima[slot];
    rc = db_bind_int(s.get(), ":maxrel", m.MAX_REL);
    if (rc == SQLITE_OK)
        rc = db_bind_int(s.get(), ":maxass", m.MAX_ASS);
    if (rc != SQLITE_OK)
        return fail(rc, 68);
    rc = db_bind_int(s.get(), ":indice", slot + 1);
    if (rc != SQLITE_OK)
        return fail(rc, 69);
    if (!step_ok(s.get(), false))
        return fail(state_db_result, 80);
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
    counters_changed = 0;
}
