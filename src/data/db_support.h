// db_support.h - the SQLite idioms shared by the database modules of main.
//
// Every database operation opens its file, prepares, binds, steps, finalizes
// and closes within the call. The handle guard and the statement holder make
// that hold on every path: a statement is finalized before its handle is
// closed, and the module's handle global is null again when the call returns.
// Installed databases are opened without creating them, so a missing file is
// reported as such and never replaced by an empty one. Values are always
// bound, never pasted into statement texts. The main loop and its forked
// children write the same files: a connection that meets another's lock waits
// for it (kicking the watchdog) for up to kDbBusyWaitMs before its statement
// fails as SQLITE_BUSY.
#pragma once

#include <cstdint>
#include <memory>
#include <sqlite3.h>

struct StatementFinalizer {
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Closes a module's handle global when the operation that opened it returns.
class DbCloser {
public:
    explicit DbCloser(sqlite3 *&handle) : handle_(handle) {}
    ~DbCloser()
    {
        if (handle_) {
            sqlite3_close(handle_);
            handle_ = nullptr;
        }
    }
    DbCloser(const DbCloser &) = delete;
    DbCloser &operator=(const DbCloser &) = delete;

private:
    sqlite3 *&handle_;
};

enum class DbAccess { read_write, read_only };

// How long a statement waits for another process's lock on the same file.
inline constexpr int kDbBusyWaitMs = 3000;

// Opens the installed database at a board path ("/database/parametri.db")
// into `handle`, never creating it. On failure prints "Can't open database: %s\n"
// with SQLite's message to standard error, closes the handle, leaves it null
// and returns the SQLite result; SQLITE_OK on success.
int db_open_installed(const char *board_file, sqlite3 *&handle, DbAccess access = DbAccess::read_write);

// Prepares `text` into `statement`; the SQLite result.
int db_prepare(sqlite3 *db, const char *text, Statement &statement);

// Binding by the names the statement texts use (":numero"); a name that the
// statement lacks gives SQLITE_RANGE.
int db_bind_int(sqlite3_stmt *statement, const char *name, std::int64_t value);
int db_bind_text(sqlite3_stmt *statement, const char *name, const char *text);
int db_bind_text16(sqlite3_stmt *statement, const char *name, const char16_t *text, int units);

// Builds a statement with sqlite3_vmprintf (only %i and %q, which quotes a
// text), runs it with sqlite3_exec and frees what SQLite allocated; the
// SQLite result.
int db_exec_fmt(sqlite3 *db, const char *format, ...);

// The text of a column as UTF-16 (at most `max_units` units copied into `out`,
// the rest of `out` up to max_units set to 0). Units beyond the text count as 0.
void db_column_text16(sqlite3_stmt *statement, int column, char16_t *out, int max_units);
