// param_transfer.cpp - parameter export, import and the merge.
//
// The merge copies rows whole, each column bound as it came, so a name with a
// quote is stored as it is; it writes only into the target copy. Nothing here
// copies over the live database: the import installs its result with
// install_file after the serial number has been written into it, and only
// when every step before succeeded.
#include "data/param_transfer.h"

#include "data/db_support.h"
#include "data/job_files.h"
#include "platform/board_path.h"
#include "frame/device_helpers.h"

#include <cstdio>
#include <string>

namespace {

constexpr const char *kMaxParam = "SELECT MAX(NUMERO) FROM PARAMETRI;";
constexpr const char *kParamRows = "SELECT * FROM PARAMETRI WHERE NUMERO=:numero;";
constexpr const char *kInsertParam = "INSERT INTO PARAMETRI VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11);";
constexpr const char *kNameRows = "SELECT * FROM LINGUA_PARAMETRI WHERE NUMERO=:numero;";
constexpr const char *kInsertName = "INSERT INTO LINGUA_PARAMETRI VALUES(?1, ?2, ?3);";
constexpr const char *kDropParam = "DELETE FROM PARAMETRI WHERE NUMERO=?1;";
constexpr const char *kMaxOverride = "SELECT MAX(INDICE) FROM MOD_PARAMETRI;";
constexpr const char *kCreateOverrides =
    "CREATE TABLE MOD_PARAMETRI (INDICE int(5) NOT NULL default '0', BOILER int(5) default NULL, GAS int(5) default "
    "NULL, MODELLO int(5) default NULL, NUMEROPAR int(5) default NULL, VALORE int(5) default NULL, LAVAGGIO int(5) "
    "default 0, PRIMARY KEY (INDICE));)";
constexpr const char *kOverrideRows = "SELECT * FROM MOD_PARAMETRI WHERE INDICE=:numero;";
constexpr const char *kInsertOverride = "INSERT INTO MOD_PARAMETRI VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7);";

void kick() { (void)watchdog_command(WATCHDOG_KICK); }

bool open_work_db(const std::string &file, sqlite3 *&db)
{
    db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "Can't open database: %s\n", db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close(db);
    db = nullptr;
    return false;
}

// The maximum of a one-column query (0 for an empty table); false when it fails.
bool max_of(sqlite3 *db, const char *text, long long &out)
{
    Statement s;
    if (db_prepare(db, text, s) != SQLITE_OK)
        return false;
    if (sqlite3_step(s.get()) != SQLITE_ROW)
        return false;
    out = sqlite3_column_int64(s.get(), 0);
    return true;
}

// Inserts every row of `select` (bound :numero = k) of the source into the
// target with `insert`, column by column; `columns` columns, missing ones 0.
bool copy_rows(sqlite3 *source, sqlite3 *target, const char *select, const char *insert, long long k, int columns)
{
    Statement rows;
    if (db_prepare(source, select, rows) != SQLITE_OK || db_bind_int(rows.get(), ":numero", k) != SQLITE_OK)
        return false;
    int rc;
    while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
        kick();
        Statement put;
        if (db_prepare(target, insert, put) != SQLITE_OK)
            return false;
        const int have = sqlite3_column_count(rows.get());
        for (int c = 0; c < columns; ++c) {
            const int bound = c < have ? sqlite3_bind_value(put.get(), c + 1, sqlite3_column_value(rows.get(), c))
                                       : sqlite3_bind_int(put.get(), c + 1, 0);
            if (bound != SQLITE_OK)
                return false;
        }
        if (sqlite3_step(put.get()) != SQLITE_DONE)
            return false;
    }
    return rc == SQLITE_DONE;
}

} // namespace

std::int32_t merge_newer_params(const std::string &board_folder)
{
    sqlite3 *t = nullptr;
    sqlite3 *s = nullptr;
    if (!open_work_db(board_path(board_folder + "/param_flash.db"), t))
        return -1;
    DbCloser close_t(t);
    if (!open_work_db(board_path(board_folder + "/param_copy.db"), s))
        return -1;
    DbCloser close_s(s);

    long long n_t = 0, n_s = 0;
    if (!max_of(t, kMaxParam, n_t) || !max_of(s, kMaxParam, n_s))
        return -1;
    std::printf("Numero parametri %lld, copia %lld\n", n_t, n_s);
    if (n_t < n_s) {
        for (long long k = n_t + 1; k <= n_s; ++k)
            if (!copy_rows(s, t, kParamRows, kInsertParam, k, 11))
                return -1;
        for (long long k = n_t + 1; k <= n_s; ++k) {
            if (copy_rows(s, t, kNameRows, kInsertName, k, 3))
                continue;
            Statement drop;
            if (db_prepare(t, kDropParam, drop) == SQLITE_OK && sqlite3_bind_int64(drop.get(), 1, k) == SQLITE_OK)
                (void)sqlite3_step(drop.get());
            return -1;
        }
    } else {
        std::printf("Aggiornamento tecnici non necessario\n");
    }

    long long m_t = 0, m_s = 0;
    {
        Statement probe;
        if (db_prepare(t, kMaxOverride, probe) != SQLITE_OK) {
            Statement create;
            if (db_prepare(t, kCreateOverrides, create) != SQLITE_OK || sqlite3_step(create.get()) != SQLITE_DONE)
                return -1;
        }
    }
    if (!max_of(t, kMaxOverride, m_t)) {
        std::printf("step error\n");
        return -1;
    }
    if (!max_of(s, kMaxOverride, m_s))
        return -1;
    std::printf("Numero Modifica parametri %lld, copia %lld\n", m_t, m_s);
    if (m_t < m_s) {
        for (long long k = m_t + 1; k <= m_s; ++k)
            if (!copy_rows(s, t, kOverrideRows, kInsertOverride, k, 7))
                return -1;
    } else {
        std::printf("Aggiornamento Modifica non necessario\n");
    }
    if (n_t < n_s || m_t < m_s)
        std::printf("copia nuovi parametri\n");
    std::fflush(stdout);
    return 0;
}
