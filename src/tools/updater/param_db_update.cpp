// param_db_update.cpp - scripts, the APPEND merge, overrides and units.
//
// Every function opens its own connection and closes it on every path. Rows
// are copied between the two parameter files by position, as both carry
// main's column order; a new file without MOD_PARAMETRI or PARAM_INVERTER
// (one from an older build) simply has no rows there. A parameter that the
// load did not find (no Italian name, another oven type, a number above 400)
// is never converted or overridden from a guessed DEC byte. The working copy
// is installed when anything in it changed: rows copied, overrides applied,
// parameters converted; otherwise the installed file stays as it is.
#include "tools/updater/param_db_update.h"

#include "platform/board_path.h"
#include "platform/file_system.h"
#include "tools/minigui/tools_devices.h"
#include "tools/updater/update_files.h"
#include "tools/updater/update_sources.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>

// Row n-1 holds parameter n, so P76 is at index 75. param_loaded runs parallel to it, because a
// zeroed row alone cannot tell a parameter that was not loaded from one whose values are 0.
std::array<ParamRow, PARAM_TABLE_ROWS> param_table{};
std::array<std::uint8_t, PARAM_TABLE_ROWS> param_loaded{};
int param_count = 0;
// Raised by set_param_value and set_param_dec. merge_param_db sets it to 0 before the overrides
// and the unit step, then reads it to decide whether the working copy must be installed.
int param_rows_changed = 0;

namespace {

// sqlite3_close refuses a connection that still has statements. Functions here declare the Db
// before its Stmt objects, so that destruction in reverse order finalizes the statements first;
// keep that order.
struct DbClose {
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};
struct StmtFinalize {
    void operator()(sqlite3_stmt *s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, DbClose>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalize>;

// load_param_table reads these columns by position: DEC is column 7, after NOME at 6, which it
// does not read. Reordering the list means changing the indexes there.
constexpr const char *kLoad =
    "SELECT PARAMETRI.NUMERO, DEFAULT_VALUE, MIN_VALUE, MAX_VALUE, UNITA_MISURA, SET_VALUE, LINGUA_PARAMETRI.NOME, "
    "DEC, INDICE_UTENTE FROM PARAMETRI, LINGUA_PARAMETRI WHERE TIPO_FORNO=:tipo AND LINGUA_PARAMETRI.LINGUA=:lingua "
    "AND LINGUA_PARAMETRI.NUMERO=PARAMETRI.NUMERO ORDER BY INDICE_VIS;";
constexpr const char *kSetDec = "UPDATE PARAMETRI SET DEC=:dec WHERE NUMERO=:parametro;";
constexpr const char *kSetValue = "UPDATE PARAMETRI SET SET_VALUE=:valore WHERE NUMERO=:parametro;";
// Prepared but not stepped: SQLite resolves column names when it compiles, so a failed prepare
// already shows that LAVAGGIO or its table is missing.
constexpr const char *kHasWashing = "SELECT LAVAGGIO FROM MOD_PARAMETRI;";
constexpr const char *kAddWashing = "ALTER TABLE MOD_PARAMETRI ADD LAVAGGIO INT(5) DEFAULT 0;";
// Serves twice: ensure_inverter_table just prepares it to see whether the table exists, and
// merge_inverters runs it to look up one register by its key.
constexpr const char *kFindInverter = "SELECT * FROM PARAM_INVERTER WHERE ID=:id AND TIPO=:tipo;";
constexpr const char *kCreateInverter =
    "CREATE TABLE PARAM_INVERTER (ID INT(4) NOT NULL, TIPO INT(2) NOT NULL, SET_VALUE INT(4), MIN_VALUE INT(4), "
    "MAX_VALUE INT(4), DEF_VALUE INT(4), NOME VARCHAR(30), PRIMARY KEY (ID, TIPO));";
// LAVAGGIO stands last, where ALTER TABLE ADD also puts it. Both ways of getting the column
// therefore give the same order, on which the positional INSERT and the SELECT * readers depend.
constexpr const char *kCreateOverrides =
    "CREATE TABLE MOD_PARAMETRI (INDICE int(5) NOT NULL default '0', BOILER int(5) default NULL, GAS int(5) default "
    "NULL, MODELLO int(5) default NULL, NUMEROPAR int(5) default NULL, VALORE int(5) default NULL, LAVAGGIO int(5) "
    "default 0, PRIMARY KEY (INDICE));";
constexpr const char *kOverrideRows =
    "SELECT * FROM MOD_PARAMETRI WHERE BOILER=:boiler AND GAS=:gas AND MODELLO=:modello AND LAVAGGIO=:lavaggio;";
constexpr const char *kApplyOverride =
    "UPDATE PARAMETRI SET SET_VALUE=:set, DEFAULT_VALUE=:def, DEC=:dec WHERE NUMERO=:numero;";

constexpr int kP76 = 76, kP46 = 46, kP47 = 47, kP218 = 218, kP235 = 235;

// Opens without SQLITE_OPEN_CREATE, so a missing file is an error and not a new empty database.
// The handle is wrapped before the result is tested because SQLite usually returns one even on
// failure, and it must be closed. Callers learn of a failed open when their prepare or exec fails.
Db open_db(const char *board_db)
{
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(board_path(board_db).c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    Db db(raw);
    if (rc != SQLITE_OK)
        std::fprintf(stderr, "Can't open database: %s\n", raw ? sqlite3_errmsg(raw) : "out of memory");
    return db;
}

// A null result means that the SQL did not compile. No message is printed, since several callers
// use this as a test for a missing table or column.
Stmt prepare(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return Stmt(nullptr);
    }
    return Stmt(raw);
}

bool exec(sqlite3 *db, const char *sql)
{
    char *message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK)
        std::printf("SQL error: %s\n", message ? message : sqlite3_errstr(rc));
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

// A NULL column gives a null pointer, which %q would print as the text (NULL); here it becomes an
// empty string. The pointer belongs to the statement and holds until its next step, so it has to
// be used at once.
const char *text_or_empty(sqlite3_stmt *s, int column)
{
    const unsigned char *t = sqlite3_column_text(s, column);
    return t ? reinterpret_cast<const char *>(t) : "";
}

// Does no range check: number must be 1 to PARAM_TABLE_ROWS. Numbers read from a database go
// through a range test or loaded() before they come here.
ParamRow &param(int number) { return param_table[static_cast<std::size_t>(number - 1)]; }
bool loaded(int number)
{
    return number >= 1 && number <= PARAM_TABLE_ROWS && param_loaded[static_cast<std::size_t>(number - 1)] != 0;
}

// The marker file records that the parameters were converted to Fahrenheit: convert_param_units
// creates it after converting and removes it on the way back to Celsius. The exit status of ls is
// the answer; its output is thrown away.
bool marker_present() { return shell_ok("ls /database/fornoUSA >/var/tmp/empty"); }
bool work_file_present(const char *board_file) { return board_file_exists(board_file); }

// Whether the P76 value means Fahrenheit.
bool fahrenheit_selected() { return param(kP76).SET_VALUE == 0; }

// After a script or a merge: a database still in Celsius while P76 asks for
// Fahrenheit is reset to its defaults and converted whole; with the marker
// only the parameters not yet converted are.
void unit_step()
{
    if (!fahrenheit_selected())
        return;
    // P76 is set to 1 in the table alone, for the length of one call. That makes
    // convert_param_units take its Celsius branch, which clears the Fahrenheit flags and restores
    // the defaults, so the call below converts every flagged parameter from a Celsius value.
    if (!marker_present()) {
        param(kP76).SET_VALUE = 1;
        convert_param_units();
        param(kP76).SET_VALUE = 0;
    }
    convert_param_units();
}

// The scalar result of a one-value query; `fallback` when the table is
// missing (prepare fails) and allowed, -1 on an error.
int scalar(sqlite3 *db, const char *sql, int fallback, bool missing_is_empty)
{
    Stmt s = prepare(db, sql);
    if (!s)
        return missing_is_empty ? fallback : -1;
    // MAX() over an empty table still returns one row, holding NULL, which sqlite3_column_int
    // reads as 0. An empty table thus counts as highest number 0 and the merge starts at 1.
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_ROW)
        return sqlite3_column_int(s.get(), 0);
    return rc == SQLITE_DONE ? fallback : -1;
}

// The new file's rows of one table by number, each inserted into the
// installed copy with `insert`; the rows copied, or -1.
template <typename Insert> int copy_rows(sqlite3 *from, const char *select, int number, int columns, Insert insert)
{
    Stmt s = prepare(from, select);
    if (!s || sqlite3_bind_int(s.get(), 1, number) != SQLITE_OK)
        return -1;
    int copied = 0;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        (void)watchdog_ioctl(0);
        // The insert callbacks address columns by index and write a fixed number of values, so a
        // row of another width is refused before anything is read from it. Rows inserted before a
        // failure are left to the caller's transaction.
        if (sqlite3_column_count(s.get()) != columns) {
            std::printf("%s: %d columns, not %d\n", select, sqlite3_column_count(s.get()), columns);
            return -1;
        }
        if (insert(s.get()) != SQLITE_OK)
            return -1;
        ++copied;
    }
    return rc == SQLITE_DONE ? copied : -1;
}

// A NULL reads as 0, so an integer that is NULL in the new file is copied as 0.
int col(sqlite3_stmt *s, int c) { return sqlite3_column_int(s, c); }

// Step 4 of the merge: parameters above the installed highest number, with
// their names. The rows copied, or -1.
int merge_parameters(sqlite3 *flash, sqlite3 *copy)
{
    const int installed = scalar(flash, "SELECT MAX(NUMERO) FROM PARAMETRI;", 0, false);
    const int offered = scalar(copy, "SELECT MAX(NUMERO) FROM PARAMETRI;", 0, false);
    if (installed < 0 || offered < 0)
        return -1;
    std::printf("Numero parametri %d, copia %d\n", installed, offered);
    if (offered <= installed) {
        std::printf("Aggiornamento tecnici non necessario\n");
        return 0;
    }
    int copied = 0;
    // With 210 installed and 213 offered, 211 to 213 are tried. A number absent from the new file
    // gives 0 rows and is passed over. Parameters up to 210 are not compared, so the installed
    // values stay.
    for (int n = installed + 1; n <= offered; ++n) {
        const int rows = copy_rows(copy, "SELECT * FROM PARAMETRI WHERE NUMERO=:numero;", n, 11, [&](sqlite3_stmt *s) {
            return db_exec_fmt(flash, "INSERT INTO PARAMETRI VALUES(%i, %i, '%q', %i, %i, %i, %i, %i, %i, %i, %i);",
                               col(s, 0), col(s, 1), text_or_empty(s, 2), col(s, 3), col(s, 4), col(s, 5), col(s, 6),
                               col(s, 7), col(s, 8), col(s, 9), col(s, 10));
        });
        if (rows < 0)
            return -1;
        if (rows == 0)
            continue;
        copied += rows;
        const int names =
            copy_rows(copy, "SELECT * FROM LINGUA_PARAMETRI WHERE NUMERO=:numero;", n, 3, [&](sqlite3_stmt *s) {
                return db_exec_fmt(flash, "INSERT INTO LINGUA_PARAMETRI VALUES(%i, '%q', '%q');", col(s, 0),
                                   text_or_empty(s, 1), text_or_empty(s, 2));
            });
        if (names < 0) {
            (void)db_exec_fmt(flash, "DELETE FROM PARAMETRI WHERE NUMERO=%i", n);
            return -1;
        }
    }
    return copied;
}

// Step 5: overrides above the installed highest index. The rows copied, or -1.
int merge_overrides(sqlite3 *flash, sqlite3 *copy)
{
    Stmt max_installed = prepare(flash, "SELECT MAX(INDICE) FROM MOD_PARAMETRI;");
    // A failed prepare is taken as a missing table. It is created empty, the second prepare then
    // succeeds, and MAX gives 0, so all rows with an index of 1 or more are copied.
    if (!max_installed) {
        if (!exec(flash, kCreateOverrides))
            return -1;
        max_installed = prepare(flash, "SELECT MAX(INDICE) FROM MOD_PARAMETRI;");
        if (!max_installed)
            return -1;
    }
    const int rc = sqlite3_step(max_installed.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        std::printf("step error\n");
        return -1;
    }
    const int installed = rc == SQLITE_ROW ? sqlite3_column_int(max_installed.get(), 0) : 0;
    // Here a missing table counts as empty: the new file then offers 0 and nothing is merged,
    // where merge_parameters treats the same case as an error.
    const int offered = scalar(copy, "SELECT MAX(INDICE) FROM MOD_PARAMETRI;", 0, true);
    if (offered < 0)
        return -1;
    std::printf("Numero Modifica parametri %d, copia %d\n", installed, offered);
    if (offered <= installed) {
        std::printf("Aggiornamento Modifica non necessario\n");
        return 0;
    }
    int copied = 0;
    for (int i = installed + 1; i <= offered; ++i) {
        // Seven columns include LAVAGGIO, so both files must have been through
        // ensure_washing_column before the merge reaches this point.
        const int rows = copy_rows(copy, "SELECT * FROM MOD_PARAMETRI WHERE INDICE=:numero;", i, 7, [&](sqlite3_stmt *s) {
            return db_exec_fmt(flash, "INSERT INTO MOD_PARAMETRI VALUES(%i, %i,  %i, %i, %i, %i, %i);", col(s, 0),
                               col(s, 1), col(s, 2), col(s, 3), col(s, 4), col(s, 5), col(s, 6));
        });
        if (rows < 0)
            return -1;
        copied += rows;
    }
    return copied;
}

// Step 6: inverter registers the installed copy does not have. The rows copied, or -1.
int merge_inverters(sqlite3 *flash, sqlite3 *copy)
{
    Stmt rows = prepare(copy, "SELECT * FROM PARAM_INVERTER;");
    if (!rows)
        return 0; // an older file without the table: nothing new
    // Needs PARAM_INVERTER in the installed copy, which merge_param_db provides through
    // ensure_inverter_table. Unlike the two merges above, this one looks up each (ID, TIPO) pair,
    // so it also fills gaps; a pair already present keeps its installed values.
    Stmt find = prepare(flash, kFindInverter);
    if (!find)
        return -1;
    int copied = 0;
    int rc;
    while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
        (void)watchdog_ioctl(0);
        sqlite3_stmt *r = rows.get();
        if (sqlite3_column_count(r) != 7)
            return -1;
        // SQLite rejects a bind on a statement that has been stepped and not reset, so the reset
        // must come before the new key.
        sqlite3_reset(find.get());
        if (sqlite3_bind_int(find.get(), 1, col(r, 0)) != SQLITE_OK ||
            sqlite3_bind_int(find.get(), 2, col(r, 1)) != SQLITE_OK)
            return -1;
        const int found = sqlite3_step(find.get());
        if (found == SQLITE_ROW)
            continue;
        if (found != SQLITE_DONE)
            return -1;
        if (db_exec_fmt(flash, "INSERT INTO PARAM_INVERTER VALUES(%i, %i, %i, %i, %i, %i, '%q');", col(r, 0), col(r, 1),
                        col(r, 2), col(r, 3), col(r, 4), col(r, 5), text_or_empty(r, 6)) != SQLITE_OK)
            return -1;
        ++copied;
    }
    return rc == SQLITE_DONE ? copied : -1;
}

// A line script on a working copy of `installed`, installed back when every
// line ran: the lines run, or -1.
int run_line_script(const std::string &installed, const char *work, const char *stick_script, const char *script,
                    bool parameters)
{
    (void)change_dir("/var/tmp");
    // The script runs on a copy, and the installed file is replaced only after the last line has
    // succeeded. A failure half way leaves it as it was.
    if (install_copy(installed, work) != 0)
        return -1;
    // In package mode nothing is copied from the stick: the script must already be at its path in
    // /var/tmp.
    if (!package_mode && install_copy(stick_script, script) != 0)
        return -1;
    std::FILE *file = std::fopen(board_path(script).c_str(), "rb");
    if (!file) {
        std::perror(script);
        return -1;
    }
    if (parameters) {
        (void)ensure_washing_column(work);
        (void)ensure_inverter_table();
    }
    int result;
    {
        Db db = open_db(work);
        // A script reaches its working copy only: no other file can be attached.
        sqlite3_limit(db.get(), SQLITE_LIMIT_ATTACHED, 0);
        int count = 0;
        bool whole = true;
        result = 0;
        char line[SCRIPT_LINE_BYTES];
        while (read_text_line(file, line) == 0) {
            (void)watchdog_ioctl(0);
            // Each line has its own transaction, so a failing line is undone without touching the
            // ones before it.
            if (!exec(db.get(), "BEGIN TRANSACTION;")) {
                result = -1;
                whole = false;
                break;
            }
            if (!exec(db.get(), line)) {
                (void)sqlite3_exec(db.get(), "ROLLBACK;", nullptr, nullptr, nullptr);
                // A line that fails returns the number of lines completed before it, not -1: if
                // the fourth line fails, the result is 3. A caller can tell this from success by
                // comparing with count_script_lines.
                result = count;
                whole = false;
                break;
            }
            if (!exec(db.get(), "COMMIT;")) {
                result = -1;
                whole = false;
                break;
            }
            ++count;
        }
        // read_text_line returns -1 both at the end of the file and on a read error, so the loop
        // ends alike for both. Without this test a script cut short by a read error would be
        // installed as complete.
        if (whole && std::ferror(file)) {
            std::perror(script);
            result = -1;
            whole = false;
        }
        if (whole)
            result = count;
        // The connection is closed before load_param_table opens the same file and before the file
        // is copied back.
        db.reset();
        if (whole) {
            // The script may have changed P76, DEC bytes or values, so the table is read again
            // before the units are brought into line.
            if (parameters) {
                (void)load_param_table();
                unit_step();
            }
            if (install_database(work, installed) != 0)
                result = -1;
        }
    }
    std::fclose(file);
    (void)shell_ok(std::string("rm -f ") + script);
    return result;
}

std::string parameter_db(int edition) { return edition == 1 ? "/database/parametri_a.db" : "/database/parametri.db"; }

} // namespace

// Works in tenths of a degree and rounds halves away from zero. A temperature of 37 gives
// 18*37+320 = 986, then 991/10 = 99; -20 gives -40, then -45/10 = -4. A difference takes no
// offset: 5 gives 90, then 95/10 = 9. With both bits set the temperature rule wins; with neither
// the value is returned unchanged.
int to_fahrenheit(int celsius, std::uint8_t dec)
{
    int v;
    if (dec & DEC_TEMPERATURE)
        v = 18 * celsius + 320;
    else if (dec & DEC_TEMP_DIFFERENCE)
        v = 18 * celsius;
    else
        return celsius;
    return static_cast<std::int16_t>(v >= 0 ? (v + 5) / 10 : (v - 5) / 10);
}

// Text must be passed with %q inside quotes: sqlite3_vmprintf then doubles any apostrophe in a
// name, so it cannot end the SQL string early.
int db_exec_fmt(sqlite3 *db, const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    char *sql = sqlite3_vmprintf(format, args);
    va_end(args);
    if (!sql)
        return SQLITE_NOMEM;
    char *message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK)
        std::printf("SQL error: %s\n", message ? message : sqlite3_errstr(rc));
    sqlite3_free(message);
    sqlite3_free(sql);
    return rc;
}

int load_param_table()
{
    // Cleared before the file is opened, so after a failure the table is empty or partly filled,
    // not a mix of old and new rows.
    param_table = {};
    param_loaded = {};
    param_count = 0;
    Db db = open_db(PARAM_FLASH_DB);
    Stmt s = prepare(db.get(), kLoad);
    if (!s)
        return -1;
    sqlite3_bind_int(s.get(), sqlite3_bind_parameter_index(s.get(), ":tipo"), 1);
    sqlite3_bind_text(s.get(), sqlite3_bind_parameter_index(s.get(), ":lingua"), "IT", -1, SQLITE_STATIC);
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        (void)watchdog_ioctl(0);
        const int number = sqlite3_column_int(s.get(), 0);
        if (number < 1 || number > PARAM_TABLE_ROWS)
            continue; // no room in the table: never stored
        ParamRow &row = param(number);
        row.DEFAULT_VALUE = sqlite3_column_int(s.get(), 1);
        row.MIN_VALUE = sqlite3_column_int(s.get(), 2);
        row.MAX_VALUE = sqlite3_column_int(s.get(), 3);
        row.UNITA_MISURA = static_cast<std::uint8_t>(sqlite3_column_int(s.get(), 4));
        row.SET_VALUE = sqlite3_column_int(s.get(), 5);
        row.DEC = static_cast<std::uint8_t>(sqlite3_column_int(s.get(), 7));
        std::uint8_t &seen = param_loaded[static_cast<std::size_t>(number - 1)];
        // Should a number come up twice, the later row overwrites the earlier one and param_count
        // still rises once.
        if (!seen) {
            seen = 1;
            ++param_count;
        }
    }
    return rc == SQLITE_DONE ? 0 : -1;
}

// Writes to the file only; the caller keeps param_table in step. It opens its own connection, so
// no other one may hold a write transaction on the working copy, which is why merge_param_db
// closes its two first.
int set_param_value(int number, int value)
{
    Db db = open_db(PARAM_FLASH_DB);
    Stmt s = prepare(db.get(), kSetValue);
    if (!s)
        return sqlite3_errcode(db.get());
    sqlite3_bind_int(s.get(), 1, value);
    sqlite3_bind_int(s.get(), 2, number);
    const int rc = sqlite3_step(s.get());
    // sqlite3_changes counts the rows the WHERE matched, even when the value written equals the
    // old one. A number that is not in PARAMETRI adds 0.
    if (rc == SQLITE_DONE)
        param_rows_changed += sqlite3_changes(db.get());
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int set_param_dec(int number, int dec)
{
    Db db = open_db(PARAM_FLASH_DB);
    Stmt s = prepare(db.get(), kSetDec);
    if (!s)
        return sqlite3_errcode(db.get());
    sqlite3_bind_int(s.get(), 1, dec);
    sqlite3_bind_int(s.get(), 2, number);
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_DONE)
        param_rows_changed += sqlite3_changes(db.get());
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

void convert_param_units()
{
    const bool fahrenheit = fahrenheit_selected();
    for (int n = 1; n <= PARAM_TABLE_ROWS; ++n) {
        if (!loaded(n))
            continue;
        ParamRow &row = param(n);
        if (!(row.DEC & (DEC_TEMPERATURE | DEC_TEMP_DIFFERENCE)))
            continue;
        (void)watchdog_ioctl(0);
        // Goes over all loaded temperature parameters, flagged or not, so any set value among them
        // is replaced by its default.
        if (!fahrenheit) {
            // Celsius: the flag goes and the value is the default again (defaults stay in Celsius).
            row.DEC = static_cast<std::uint8_t>(row.DEC & ~DEC_FAHRENHEIT);
            (void)set_param_dec(n, row.DEC);
            row.SET_VALUE = row.DEFAULT_VALUE;
            (void)set_param_value(n, row.SET_VALUE);
        } else if (!(row.DEC & DEC_FAHRENHEIT)) {
            // The flag in DEC keeps a value from being converted twice: 100 becomes 212, and a
            // second pass would make it 414. It is stored together with the value, so the check
            // holds across later runs.
            row.DEC = static_cast<std::uint8_t>(row.DEC | DEC_FAHRENHEIT);
            (void)set_param_dec(n, row.DEC);
            row.SET_VALUE = to_fahrenheit(static_cast<std::int16_t>(row.SET_VALUE), row.DEC);
            (void)set_param_value(n, row.SET_VALUE);
        }
    }
    // The marker is brought into line after the rows, so that the next unit_step knows whether a
    // full reset is needed.
    if (!fahrenheit)
        (void)shell_ok("rm /database/fornoUSA");
    else if (!marker_present())
        (void)shell_ok("touch /database/fornoUSA");
}

int apply_override_rows(int boiler, int gas, int model, int status, int washing)
{
    Db db = open_db(PARAM_FLASH_DB);
    Stmt rows = prepare(db.get(), kOverrideRows);
    Stmt update = prepare(db.get(), kApplyOverride);
    if (!rows || !update)
        return 0;
    sqlite3_bind_int(rows.get(), 1, static_cast<std::uint8_t>(boiler));
    sqlite3_bind_int(rows.get(), 2, static_cast<std::uint8_t>(gas));
    sqlite3_bind_int(rows.get(), 3, model);
    sqlite3_bind_int(rows.get(), 4, static_cast<std::uint8_t>(washing));
    const bool fahrenheit = (param(kP76).SET_VALUE & 0xFF) == 0;
    int found = 0;
    int rc;
    while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
        (void)watchdog_ioctl(0);
        // Counted before the loaded() test, so a row that is skipped still makes the result 1.
        ++found;
        const int number = sqlite3_column_int(rows.get(), 4);
        const int value = sqlite3_column_int(rows.get(), 5);
        if (!loaded(number)) {
            std::printf("Override of parameter %d skipped: not loaded\n", number);
            continue;
        }
        ParamRow &row = param(number);
        int set = value;
        // The override's value is in Celsius. It goes unchanged into DEFAULT_VALUE, and only
        // SET_VALUE is converted: in Fahrenheit, 180 on a temperature parameter stores 356 as set
        // and 180 as default. The flag follows, so unit_step does not convert it again.
        if (row.DEC & (DEC_TEMPERATURE | DEC_TEMP_DIFFERENCE)) {
            if (fahrenheit) {
                set = to_fahrenheit(static_cast<std::int16_t>(value), row.DEC);
                row.DEC = static_cast<std::uint8_t>(row.DEC | DEC_FAHRENHEIT);
            } else {
                row.DEC = static_cast<std::uint8_t>(row.DEC & ~DEC_FAHRENHEIT);
            }
        }
        sqlite3_reset(update.get());
        sqlite3_bind_int(update.get(), 1, set);
        sqlite3_bind_int(update.get(), 2, value);
        sqlite3_bind_int(update.get(), 3, row.DEC);
        sqlite3_bind_int(update.get(), 4, number);
        if (sqlite3_step(update.get()) != SQLITE_DONE)
            return 0;
        row.SET_VALUE = set;
        row.DEFAULT_VALUE = value;
    }
    if (rc != SQLITE_DONE)
        return 0;
    // No matching rows hands back the status passed in, so the cascade remembers that an earlier
    // level applied something. Errors return 0.
    return found == 0 ? status : 1;
}

int apply_override_cascade(int boiler, int gas, int model, int washing)
{
    int status = 0;
    // Runs from general to specific, as each level overwrites the one before: a parameter given
    // both for 0, 0, 0 and for this boiler, gas and model ends with the latter. Zero is matched
    // literally, not as a wildcard. Levels that coincide, for instance when model is 0, do no
    // harm, since each value is computed afresh from the stored row.
    for (const int w : {0, washing}) {
        status = apply_override_rows(0, 0, 0, status, w);
        status = apply_override_rows(0, 0, model, status, w);
        status = apply_override_rows(0, gas, 0, status, w);
        status = apply_override_rows(0, gas, model, status, w);
        status = apply_override_rows(boiler, 0, 0, status, w);
        status = apply_override_rows(boiler, 0, model, status, w);
        status = apply_override_rows(boiler, gas, 0, status, w);
        status = apply_override_rows(boiler, gas, model, status, w);
    }
    return status;
}

int ensure_washing_column(const char *board_db)
{
    Db db = open_db(board_db);
    // The statements made here are temporaries, finalized when the condition ends, so none is open
    // when ALTER TABLE runs.
    if (prepare(db.get(), kHasWashing) || !prepare(db.get(), "SELECT * FROM MOD_PARAMETRI;"))
        return SQLITE_OK; // the column is there, or there is no table to add it to
    return exec(db.get(), kAddWashing) ? SQLITE_OK : SQLITE_ERROR;
}

int ensure_inverter_table()
{
    Db db = open_db(PARAM_FLASH_DB);
    if (prepare(db.get(), kFindInverter))
        return SQLITE_OK;
    return exec(db.get(), kCreateInverter) ? SQLITE_OK : SQLITE_ERROR;
}

int read_text_line(std::FILE *file, char (&line)[SCRIPT_LINE_BYTES])
{
    line[0] = '\0';
    if (std::feof(file) || std::ferror(file))
        return -1;
    // Reaching the end without reading a character still returns 0, with an empty line; the next
    // call returns -1. A file holding "a" and "b", each ended by a newline, therefore counts three
    // lines, and the empty one runs as SQL that does nothing. Without the last newline it counts
    // two.
    if (!std::fgets(line, SCRIPT_LINE_BYTES, file)) {
        line[0] = '\0';
        return std::ferror(file) ? -1 : 0;
    }
    const std::size_t n = std::strlen(line);
    if (n > 0 && line[n - 1] == '\n')
        line[n - 1] = '\0';
    return 0;
}

// Uses the same reader as run_line_script, so its count equals the result of a script that ran
// completely.
int count_script_lines(const char *board_file)
{
    std::FILE *file = std::fopen(board_path(board_file).c_str(), "rb");
    if (!file)
        return -1;
    int count = 0;
    char line[SCRIPT_LINE_BYTES];
    while (read_text_line(file, line) == 0)
        ++count;
    std::fclose(file);
    return count;
}

int count_param_script_lines()
{
    // The script is first brought to /var/tmp, so -1 means a failed copy as well as a file that
    // cannot be opened.
    if (!package_mode && install_copy("/var/tmp/mnt/usb/upd_p_db.sql", "/var/tmp/upd_p_db.sql") != 0)
        return -1;
    return count_script_lines("/var/tmp/upd_p_db.sql");
}

int count_clean_counters_lines()
{
    if (!package_mode && install_copy("/var/tmp/mnt/usb/CleanCounters.sql", "/var/tmp/CleanCounters.sql") != 0)
        return -1;
    return count_script_lines("/var/tmp/CleanCounters.sql");
}

int run_param_script(int edition)
{
    return run_line_script(parameter_db(edition), PARAM_FLASH_DB, "/var/tmp/mnt/usb/upd_p_db.sql",
                           "/var/tmp/upd_p_db.sql", true);
}

int run_clean_counters_script(int edition)
{
    return run_line_script(edition == 1 ? "/database/conf_macchina_a.db" : "/database/conf_macchina.db", CONF_FLASH_DB,
                           "/var/tmp/mnt/usb/CleanCounters.sql", "/var/tmp/CleanCounters.sql", false);
}

int merge_param_db(int edition)
{
    (void)change_dir("/var/tmp");
    const std::string installed = parameter_db(edition);
    const char *name = edition == 1 ? "parametri_a.db" : "parametri.db";
    const std::string offered = std::string(update_source_dir()) + name;
    // With no installed file the offered one goes in whole. The steps below still run: they find
    // no new rows, but the overrides and the units are still applied to it.
    if (!shell_ok("ls " + installed)) {
        std::printf("copia db parametri!!\n");
        if (install_database(offered, installed) != 0)
            return -1;
    }
    if (install_copy(installed, PARAM_FLASH_DB) != 0 || install_copy(offered, PARAM_COPY_DB) != 0)
        return -1;
    if (load_param_table() != 0)
        return -1;
    (void)ensure_washing_column(PARAM_FLASH_DB);
    (void)ensure_inverter_table();
    (void)ensure_washing_column(PARAM_COPY_DB); // an older new file: its overrides without the column
    int copied = 0;
    {
        // Both connections live in this block alone. Any return before COMMIT closes them and
        // SQLite rolls the merge back; leaving the block normally frees the file for the functions
        // below, which open their own.
        Db flash = open_db(PARAM_FLASH_DB);
        Db copy = open_db(PARAM_COPY_DB);
        if (!exec(flash.get(), "BEGIN TRANSACTION;"))
            return -1;
        const int parameters = merge_parameters(flash.get(), copy.get());
        const int overrides = parameters < 0 ? -1 : merge_overrides(flash.get(), copy.get());
        const int inverters = overrides < 0 ? -1 : merge_inverters(flash.get(), copy.get());
        if (inverters < 0 || !exec(flash.get(), "COMMIT;"))
            return -1;
        copied = parameters + overrides + inverters;
    }
    if (!package_mode) {
        // The options are the stick's: none that an earlier update left here.
        (void)shell_ok("rm -f /var/tmp/IgnoraApplicaMod /var/tmp/EliminaFlagUSA /var/tmp/ResetUM_EU");
        (void)shell_ok("cp /var/tmp/mnt/usb/IgnoraApplicaMod /var/tmp/IgnoraApplicaMod");
        (void)shell_ok("cp /var/tmp/mnt/usb/EliminaFlagUSA /var/tmp/EliminaFlagUSA");
        (void)shell_ok("cp /var/tmp/mnt/usb/ResetUM_EU /var/tmp/ResetUM_EU");
    }
    // The parameters again, new ones included (the installed values are unchanged).
    if (load_param_table() != 0)
        return -1;
    // Only writes made by the unit step from here on should count; merged rows and overrides are
    // tracked by copied and cascade.
    param_rows_changed = 0;
    int cascade = 0;
    if (!work_file_present("/var/tmp/IgnoraApplicaMod")) {
        std::printf("Aggiornamento dei parametri in base ai modificatore\n");
        // The stored choices start at 0, while 0 in an override row marks the general level, so
        // boiler, gas and washing are raised by one: P46 = 0 looks for BOILER = 1. The model in
        // P235 is passed as it is.
        cascade = apply_override_cascade((param(kP46).SET_VALUE & 0xFF) + 1, (param(kP47).SET_VALUE & 0xFF) + 1,
                                         param(kP235).SET_VALUE, (param(kP218).SET_VALUE & 0xFF) + 1);
    }
    // Without the marker, unit_step takes the database as still in Celsius: if P76 asks for
    // Fahrenheit, it resets the temperature parameters to their defaults and converts them all
    // again.
    if (work_file_present("/var/tmp/EliminaFlagUSA")) {
        std::printf("Elimina Flag fornoUSA\n");
        (void)shell_ok("rm /database/fornoUSA");
    }
    if (fahrenheit_selected() && work_file_present("/var/tmp/ResetUM_EU")) {
        std::printf("Elimina conversione in °F riporta in °C\n");
        // Needed in both places: convert_param_units decides from the table, while the file
        // carries the choice to the installed database.
        param(kP76).SET_VALUE = 1;
        (void)set_param_value(kP76, 1);
        convert_param_units();
    } else {
        unit_step();
    }
    int result = 0;
    if (copied > 0 || cascade != 0 || param_rows_changed > 0) {
        if (install_database(PARAM_FLASH_DB, installed) != 0)
            result = -1;
    }
    (void)shell_ok(edition == 1 ? "rm /database/parametri.db" : "rm /database/parametri_a.db");
    (void)shell_ok("rm -f /var/tmp/IgnoraApplicaMod /var/tmp/EliminaFlagUSA /var/tmp/ResetUM_EU");
    return result;
}
