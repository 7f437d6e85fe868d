// data_test_support.h - reading and changing the databases of a temporary root
// from a test, and putting the data modules' records back to their start.
#pragma once

#include "control/alarm_detect.h"
#include "control/boiler.h"
#include "control/maintenance_requests.h"
#include "data/flash_backup.h"
#include "data/language_tables.h"
#include "data/machine_state.h"
#include "data/param_store.h"
#include "statemachine/job_pages.h"
#include "temp_root.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>

// The program's save children may hold a database's lock while a test reads it:
// the test waits for the lock as the program does, generously.
inline constexpr int kTestBusyWaitMs = 20000;

// Runs statements on a database of the root (the file must exist).
inline void db_exec(const TempRoot &root, const char *board_db, const std::string &sql)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(root.host(board_db).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << board_db;
        sqlite3_close(db);
        return;
    }
    sqlite3_busy_timeout(db, kTestBusyWaitMs);
    char *message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
        ADD_FAILURE() << board_db << ": " << (message ? message : "?") << " in: " << sql;
    sqlite3_free(message);
    sqlite3_close(db);
}

// Column 0 of the first row of a query, as an integer or a text; `missing` when no row.
inline long long db_int(const TempRoot &root, const char *board_db, const std::string &query, long long missing = -99999)
{
    sqlite3 *db = nullptr;
    long long value = missing;
    if (sqlite3_open_v2(root.host(board_db).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, kTestBusyWaitMs);
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, query.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            value = sqlite3_column_int64(s, 0);
        else
            ADD_FAILURE() << board_db << ": no row for " << query;
        sqlite3_finalize(s);
    } else {
        ADD_FAILURE() << "cannot open " << board_db;
    }
    sqlite3_close(db);
    return value;
}

inline std::string db_text(const TempRoot &root, const char *board_db, const std::string &query)
{
    sqlite3 *db = nullptr;
    std::string value = "(no row)";
    if (sqlite3_open_v2(root.host(board_db).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, kTestBusyWaitMs);
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, query.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
            const unsigned char *t = sqlite3_column_text(s, 0);
            value = t ? reinterpret_cast<const char *>(t) : "";
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return value;
}

// The records of the data modules as a freshly started program has them.
inline void reset_data_records()
{
    machine_state = MachineStateRecord{};
    conf_row1_snapshot = {};
    delayed_start = DelayedStart{};
    counters_loaded = counters_load_failed = 0;
    service_time_left = 0;
    counters_save_countdown = 0;
    max_probe_dirty = 0;
    state_db_error = 0;
    state_db_step = 0;
    language_list = {};
    language_count = 0;
    string_table = {};
    accent_table = {};
    current_charset = 0;
    lingue_db_error = 0;
    lingue_db_step = 0;
    param_values = {};
    param_descriptors = {};
    param_display_rows = {};
    param_row_count = 0;
    param_view_count = 0;
    param_view_mask_valid = false;
    override_undo_count = 0;
    param_db_error = 0;
    param_db_step = 0;
    db_versions = {};
    maint_requests = 0;
    backup_running = 0;
    buzzer_silenced = 0;
    boiler_state = 0;
    job_code = 0;
}

// A temporary copy of the default installation that this process uses, with
// the records reset.
struct DataRoot {
    TempRoot root;
    DataRoot()
    {
        root.use_in_process();
        reset_data_records();
    }
};
