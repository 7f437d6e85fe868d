// db_support.cpp - opening installed databases, preparing and binding by name.
//
// Board paths go through board_path(); nothing else here knows the root.
#include "data/db_support.h"

#include "frame/device_helpers.h"
#include "platform/board_path.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// Wraps the SQLite calls that open a file, run statements and move values in and out, and hands
// SQLite's result codes back to the caller. A caller opens first, which also installs
// wait_for_lock on the connection, then prepares into a Statement, binds by name and reads
// columns. db_exec_fmt stands apart, building and running a statement text in one call.
constexpr int kBusySleepMs = 10;

// Called by SQLite while another connection holds the lock: 1 to try again.
int wait_for_lock(void *, int attempts)
{
    // SQLite counts attempts from 0, so attempts 0 to 299 sleep 10 ms each and attempt 300 (300 *
    // 10 = 3000) gives up.
    if (attempts * kBusySleepMs >= kDbBusyWaitMs)
        return 0;
    (void)watchdog_command(WATCHDOG_KICK);
    sqlite3_sleep(kBusySleepMs);
    return 1;
}

} // namespace

int db_open_installed(const char *board_file, sqlite3 *&handle, DbAccess access)
{
    const std::string file = board_path(board_file);
    const int flags = access == DbAccess::read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    handle = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::fprintf(stderr, "Can't open database: %s\n", handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc));
        // SQLite can hand back a handle even when opening fails, and that handle must still be
        // closed; closing a null one does nothing.
        sqlite3_close(handle);
        handle = nullptr;
        return rc;
    }
    sqlite3_busy_handler(handle, wait_for_lock, nullptr);
    return rc;
}

int db_exec_fmt(sqlite3 *db, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char *sql = sqlite3_vmprintf(format, args);
    va_end(args);
    if (sql == nullptr)
        return SQLITE_NOMEM;
    char *message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK)
        std::fprintf(stderr, "SQL error: %s\n", message ? message : sqlite3_errstr(rc));
    sqlite3_free(message);
    sqlite3_free(sql);
    return rc;
}

int db_prepare(sqlite3 *db, const char *text, Statement &statement)
{
    sqlite3_stmt *raw = nullptr;
    const int rc = sqlite3_prepare_v2(db, text, -1, &raw, nullptr);
    // On failure raw is null, so the holder ends up empty; a statement it held before is finalized
    // here.
    statement.reset(raw);
    return rc;
}

int db_bind_int(sqlite3_stmt *statement, const char *name, std::int64_t value)
{
    const int index = sqlite3_bind_parameter_index(statement, name);
    return sqlite3_bind_int64(statement, index, value);
}

int db_bind_text(sqlite3_stmt *statement, const char *name, const char *text)
{
    const int index = sqlite3_bind_parameter_index(statement, name);
    return sqlite3_bind_text(statement, index, text, -1, SQLITE_TRANSIENT);
}

int db_bind_text16(sqlite3_stmt *statement, const char *name, const char16_t *text, int units)
{
    const int index = sqlite3_bind_parameter_index(statement, name);
    // SQLite takes the length in bytes, two for each UTF-16 unit.
    return sqlite3_bind_text16(statement, index, text, units * 2, SQLITE_TRANSIENT);
}

void db_column_text16(sqlite3_stmt *statement, int column, char16_t *out, int max_units)
{
    // The text is fetched first because that call converts the value to UTF-16; the byte count
    // then belongs to the converted form.
    const auto *text = static_cast<const char16_t *>(sqlite3_column_text16(statement, column));
    const int units = text ? sqlite3_column_bytes16(statement, column) / 2 : 0;
    int i = 0;
    // A text of max_units or more fills out completely and leaves no terminating zero.
    for (; i < max_units && i < units && text[i] != 0; ++i)
        out[i] = text[i];
    for (; i < max_units; ++i)
        out[i] = 0;
}
