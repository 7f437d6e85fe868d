// job_files.cpp - working folders, checked copies and installs, checksum lists.
//
// Folders and lists go through the shell helper with quoted operands; the
// copies are plain reads and writes, each result tested, the written file
// synced before it counts as written.
#include "data/job_files.h"

#include "data/db_support.h"
#include "frame/device_helpers.h"
#include "frame/program_frame.h"
#include "platform/board_path.h"
#include "platform/file_system.h"
#include "platform/shell.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>


// Gives the jobs their file and database operations and reports failures by return value: a bool,
// an errno value or -2. Callers pass board paths, which board_path translates just before the
// shell, stdio or SQLite uses them. install_file builds on job_copy_file, and md5_list_matches on
// copy_text_line_ends. The two database functions open their own connections for each call, so
// nothing stays open between calls.
bool job_folder_fresh(const char *board_folder)
{
    job_folder_remove(board_folder);
    return shell_run("mkdir -p {}", {board_path(board_folder)}) == 0;
}

void job_folder_remove(const char *board_folder) { (void)shell_run("rm -rf {}", {board_path(board_folder)}); }

int job_copy_file(std::string_view board_from, std::string_view board_to)
{
    std::uint64_t copied = 0;
    return fs_copy_file(board_from, board_to, copied);
}

int install_file(std::string_view board_from, std::string_view board_target)
{
    const std::string target(board_target);
    // The copy lies in the target's own folder, because rename replaces a file in one step only
    // within one file system.
    const std::string beside = target + ".new";
    int error = job_copy_file(board_from, beside);
    if (error == 0 && std::rename(board_path(beside).c_str(), board_path(target).c_str()) != 0)
        error = errno;
    // Both a failed copy and a failed rename end here. The error was saved first, so unlink can
    // change errno without harm.
    if (error != 0)
        (void)unlink(board_path(beside).c_str());
    return error;
}

bool md5_list_matches(const std::string &board_list)
{
    if (md5create_ok == 0)
        return true;
    const std::size_t dot = board_list.rfind('.');
    if (dot == std::string::npos)
        return false;
    // Puts "1" before the last dot: "list.md5" becomes "list1.md5". The original must move away
    // because copy_text_line_ends empties its destination on opening and so cannot convert a file
    // onto itself.
    const std::string original = board_list.substr(0, dot) + "1" + board_list.substr(dot);
    if (std::rename(board_path(board_list).c_str(), board_path(original).c_str()) != 0)
        return false;
    if (copy_text_line_ends(original.c_str(), board_list.c_str(), 2) != 0)
        return false;
    // Status 0 only: 1 is a mismatch, 2 a file missing or unreadable.
    return shell_exit_code(shell_run("md5check {}", {board_path(board_list)})) == 0;
}

bool board_file_exists(std::string_view board_path_text)
{
    struct stat st {};
    return stat(board_path(board_path_text).c_str(), &st) == 0;
}

int copy_text_line_ends(const char *board_source, const char *board_destination, int mode)
{
    std::FILE *in = std::fopen(board_path(board_source).c_str(), "rb");
    if (!in)
        return -2;
    std::FILE *out = std::fopen(board_path(board_destination).c_str(), "wb");
    if (!out) {
        std::fclose(in);
        return -2;
    }
    // An int, not a char, so that the byte 0xFF stays distinct from EOF.
    int c;
    while ((c = std::fgetc(in)) != EOF) {
        if (c == '\r')
            continue;
        // Existing CRs were dropped above, so in mode 1 a CR LF in the source comes out as one CR
        // LF, not CR CR LF.
        if (c == '\n' && mode == 1)
            std::fputc('\r', out);
        std::fputc(c, out);
    }
    std::fclose(in);
    return std::fclose(out) == 0 ? 0 : -2;
}

int parse_decimal(const char *text)
{
    if (text == nullptr)
        return -1;
    long long value = 0;
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return -1;
        value = value * 10 + (*p - '0');
        // Tested after each digit, so the long long itself cannot overflow: "2147483648" goes from
        // 214748364 to 2147483648 and gives -1.
        if (value > INT_MAX)
            return -1;
    }
    return static_cast<int>(value);
}

bool snapshot_database(const char *board_database, const std::string &board_copy)
{
    sqlite3 *from = nullptr;
    if (db_open_installed(board_database, from, DbAccess::read_only) != SQLITE_OK)
        return false;
    DbCloser close_from(from);
    sqlite3 *to = nullptr;
    if (sqlite3_open_v2(board_path(board_copy).c_str(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // SQLite usually hands out a handle even when the open fails, and it must be closed here
        // because no DbCloser holds it yet.
        sqlite3_close(to);
        return false;
    }
    DbCloser close_to(to);
    sqlite3_busy_timeout(from, 5000);
    sqlite3_backup *b = sqlite3_backup_init(to, "main", from, "main");
    if (!b)
        return false;
    int rc;
    // Copies 64 pages a step and kicks the watchdog in between, so a large database does not
    // starve it. Busy and locked are retried; any other code ends the loop.
    while ((rc = sqlite3_backup_step(b, 64)) == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        (void)watchdog_command(WATCHDOG_KICK);
    const bool done = rc == SQLITE_DONE;
    // The finish call stands first so that it runs even after a failed copy; it frees the backup
    // before the closers close both connections.
    return sqlite3_backup_finish(b) == SQLITE_OK && done;
}

bool database_sound(const std::string &board_file)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(board_path(board_file).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    DbCloser closer(db);
    Statement s;
    if (db_prepare(db, "PRAGMA quick_check;", s) != SQLITE_OK || sqlite3_step(s.get()) != SQLITE_ROW)
        return false;
    // quick_check gives the single row "ok" for a good database and descriptions of problems
    // otherwise, so the first row decides.
    const auto *result = reinterpret_cast<const char *>(sqlite3_column_text(s.get(), 0));
    return result && std::string(result) == "ok";
}

