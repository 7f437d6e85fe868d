// alarm_log.cpp - the alarm log's writer, reader, report and delete job.
//
// The database is opened, used and closed within each call. The purge comes
// before the size test and is followed by a VACUUM when it removed rows, so
// a log that reached its limit shrinks again as its rows age. The 64-bit
// alarm word is bound as a 64-bit integer and read back bit for bit. The
// report's folder and name carry the serial number only as one plain
// file-name component (usb_stick.h).
#include "data/alarm_log.h"

#include "control/alarm_detect.h"
#include "control/cycle_state.h"
#include "data/db_support.h"
#include "data/haccp_log.h"
#include "data/language_tables.h"
#include "data/log_files.h"
#include "data/machine_state.h"
#include "data/nameplate.h"
#include "data/recipe_db.h"
#include "data/usb_stick.h"
#include "frame/device_helpers.h"
#include "frame/wide_text.h"
#include "platform/board_path.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/screen_kit.h"
#include "screens/clock_fields.h"
#include "statemachine/job_pages.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

std::array<AlarmHistoryEntry, ALARM_HISTORY_ENTRIES> alarm_history{};

namespace {

constexpr const char *kOtherEditionWriter = "/database/log/logallarmi_a.db";
constexpr const char *kOtherEditionReader = "/database/log/log_allarmi_a.db";
constexpr const char *kPragma = "PRAGMA encoding=\"UTF-16\";";
constexpr const char *kCreateTable = "CREATE TABLE LOG_ALLARMI (INDICE INT(5), DATA INT(10), ORA INT(10), ALLARME "
                                     "INT(10), TIPO INT(1), PRIMARY KEY (INDICE));";
constexpr const char *kCreateIndex = "CREATE INDEX DATA_IDX ON LOG_ALLARMI(DATA,ORA,INDICE);";
constexpr const char *kInsert = "INSERT INTO LOG_ALLARMI VALUES (:indice,:data,:ora,:allarme,:tipo)";
constexpr const char *kPurge = "DELETE FROM LOG_ALLARMI WHERE DATA<=:data;";
constexpr const char *kMaxIndex = "SELECT MAX(INDICE) FROM LOG_ALLARMI;";
constexpr const char *kSelectAll = "SELECT * FROM LOG_ALLARMI ORDER BY DATA DESC, ORA DESC;";
constexpr const char *kStarLine = "***********************************";
constexpr std::uint64_t kAlarmKindMask = 0xFFFFFull | (std::uint64_t{1} << 41);
constexpr int kBusyWaitMs = 2000;

void kick() { (void)watchdog_command(WATCHDOG_KICK); }

// Opens the log (creating it when `create`); the SQLite result, also kept in recipe_db_rc.
int open_log(sqlite3 *&db, bool create)
{
    db = nullptr;
    const std::string host = board_path(ALARM_LOG_DB);
    const int rc = sqlite3_open_v2(host.c_str(), &db, SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0), nullptr);
    recipe_db_rc = rc;
    if (rc != SQLITE_OK) {
        std::fprintf(stderr, "Can't open database: %s\n", db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        db = nullptr;
        return rc;
    }
    sqlite3_busy_timeout(db, kBusyWaitMs);
    return rc;
}

// Makes the log with its table and index; false when it cannot be made.
bool create_log(const char *other_edition)
{
    (void)remove_log_file(other_edition);
    sqlite3 *db = nullptr;
    DbCloser closer(db);
    if (open_log(db, true) != SQLITE_OK)
        return false;
    (void)sqlite3_exec(db, kPragma, nullptr, nullptr, nullptr);
    (void)sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr);
    (void)sqlite3_exec(db, kCreateIndex, nullptr, nullptr, nullptr);
    return true;
}

void sql_failed(sqlite3 *db, int rc, std::int32_t error)
{
    recipe_db_rc = rc;
    recipe_db_error = error;
    std::fprintf(stderr, "SQL error: %s\n", sqlite3_errmsg(db));
}

// The purge; false when it failed. Space freed by it goes back to the file system.
bool purge(sqlite3 *db)
{
    Statement del;
    int rc = db_prepare(db, kPurge, del);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_int64(del.get(), 1, alarm_log_purge_date());
    if (rc == SQLITE_OK)
        rc = sqlite3_step(del.get());
    recipe_db_rc = rc;
    if (rc != SQLITE_DONE) {
        sql_failed(db, rc, RDB_DELETE_FAILED);
        return false;
    }
    del.reset();
    if (sqlite3_changes(db) > 0)
        (void)sqlite3_exec(db, "VACUUM;", nullptr, nullptr, nullptr);
    return true;
}

std::string report_folder() { return "/var/tmp/" + serial_file_name(); }

std::string alarm_line(const AlarmHistoryEntry &e, int code)
{
    char text[128];
    const int day = e.DATA % 100;
    const int month = (e.DATA / 100) % 100;
    const int year = (e.DATA / 10000) % 100;
    int n = std::snprintf(text, sizeof text, "%s%02d/%02d/%02d %02d:%02d ", e.kind ? "!!! - " : "*   - ", day, month,
                          year, e.ORA / 100, e.ORA % 100);
    if (code < ALARM_CODE_COUNT)
        std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "(%02d) %s ", code,
                      alarm_names[static_cast<std::size_t>(code)]);
    else
        std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "%02d (NAME NOT FOUND) ", code);
    return std::string(text) + "\r\n";
}

void put(std::FILE *f, const std::string &line) { std::fputs((line + "\r\n").c_str(), f); }

void write_report_head(std::FILE *f)
{
    put(f, kStarLine);
    put(f, "Kelvra. List of alarms");
    put(f, kStarLine);
    put(f, std::string("Serial number: ") + to_narrow(serial_number.data()));
    put(f, std::string("Model        : ") + model_code.data());
    put(f, kStarLine);
}

void write_report_tail(std::FILE *f, int alarms, int attentions)
{
    char text[64];
    put(f, kStarLine);
    put(f, ">>>> TOTAL NUMBER OF ALARMS");
    std::snprintf(text, sizeof text, ">>>> ALARM (!!!)     : %04d", alarms);
    put(f, text);
    std::snprintf(text, sizeof text, ">>>> ATTENTION (*)   : %04d", attentions);
    put(f, text);
    put(f, kStarLine);
    std::snprintf(text, sizeof text, "Date: %02d/%02d/%02d  Time: %02d:%02d", clock_now[0], clock_now[1], clock_now[2],
                  clock_now[3], clock_now[4]);
    put(f, text);
    put(f, kStarLine);
}

// The report file, after the earlier reports of the folder are gone; null when it cannot be made.
std::FILE *open_report()
{
    const std::string folder = report_folder();
    for (const std::string &name : log_folder_files(folder))
        if (name.size() >= 7 && name.compare(0, 3, "AL_") == 0 && name.compare(name.size() - 4, 4, ".txt") == 0)
            (void)remove_log_file(folder + "/" + name);
    const std::string file = folder + "/AL_" + serial_file_name() + ".txt";
    return std::fopen(board_path(file).c_str(), "wb");
}

} // namespace

std::int32_t alarm_log_purge_date()
{
    int year = 2000 + clock_now[2];
    int month = clock_now[1] - 2;
    if (month <= 0) {
        month += 12;
        year -= 1;
    }
    return year * 10000 + month * 100 + clock_now[0];
}

void log_alarm_word()
{
    kick();
    (void)make_log_folder(HACCP_LOG_FOLDER);
    if (!log_file_exists(ALARM_LOG_DB) && !create_log(kOtherEditionWriter)) {
        recipe_db_error = RDB_OPEN_FAILED;
        return;
    }
    sqlite3 *db = nullptr;
    DbCloser closer(db);
    if (open_log(db, false) != SQLITE_OK) {
        recipe_db_error = RDB_OPEN_FAILED;
        return;
    }
    // The purge runs once a run and whenever the log is at its limit; a
    // failed purge is tried again at the next row and does not cost this one.
    if (!cycle_flag(CF_ALARM_LOG_PURGED) || log_file_size(ALARM_LOG_DB) > ALARM_LOG_LIMIT_BYTES - 1) {
        if (purge(db))
            set_cycle_flag(CF_ALARM_LOG_PURGED);
    }
    get_fs_space_mb(ALARM_LOG_DB, fs_total_mb, fs_free_mb);
    if (log_file_size(ALARM_LOG_DB) > ALARM_LOG_LIMIT_BYTES - 1 || fs_free_mb < 1.0) {
        recipe_db_error = RDB_ALARM_LOG_FULL;
        return;
    }
    Statement max;
    int rc = db_prepare(db, kMaxIndex, max);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(max.get());
    recipe_db_rc = rc;
    if (rc != SQLITE_ROW)
        return sql_failed(db, rc, RDB_INSERT_FAILED);
    const std::int64_t index = sqlite3_column_int64(max.get(), 0) + 1;
    max.reset();

    const std::uint64_t word = alarm_word;
    const std::int64_t values[5] = {index, 20000000 + clock_now[2] * 10000 + clock_now[1] * 100 + clock_now[0],
                                    clock_now[3] * 100 + clock_now[4], static_cast<std::int64_t>(word),
                                    (word & kAlarmKindMask) != 0 ? 1 : 0};
    Statement insert;
    rc = db_prepare(db, kInsert, insert);
    for (int i = 0; i < 5 && rc == SQLITE_OK; ++i)
        rc = sqlite3_bind_int64(insert.get(), i + 1, values[i]);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(insert.get());
    recipe_db_rc = rc;
    if (rc != SQLITE_DONE)
        return sql_failed(db, rc, RDB_INSERT_FAILED);
    flag_copia_db = static_cast<std::uint16_t>((flag_copia_db | BACKUP_ALARM_LOG) & ~BACKUP_DROP_ALARM_LOG);
}

std::int32_t read_alarm_log(std::uint8_t kind, std::uint8_t report)
{
    (void)make_log_folder(HACCP_LOG_FOLDER);
    if (!log_file_exists(ALARM_LOG_DB)) {
        (void)create_log(kOtherEditionReader);
        return 0;
    }
    sqlite3 *db = nullptr;
    DbCloser closer(db);
    if (open_log(db, false) != SQLITE_OK)
        return 0;
    Statement rows;
    int rc = db_prepare(db, kSelectAll, rows);
    recipe_db_rc = rc;
    if (rc != SQLITE_OK)
        return 0;
    rc = sqlite3_step(rows.get());
    recipe_db_rc = rc;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return 0;

    std::int32_t count = 0;
    // A report that cannot be made turns the call into a history read.
    std::FILE *file = report ? open_report() : nullptr;
    if (file)
        write_report_head(file);
    int alarms = 0;
    int attentions = 0;
    bool full = false;
    while (rc == SQLITE_ROW && !full) {
        kick();
        const auto date = static_cast<std::int32_t>(sqlite3_column_int64(rows.get(), 1));
        const auto time = static_cast<std::int32_t>(sqlite3_column_int64(rows.get(), 2));
        const auto word = static_cast<std::uint64_t>(sqlite3_column_int64(rows.get(), 3));
        for (int bit = 0; bit < 64 && !full; ++bit) {
            if (!((word >> bit) & 1u))
                continue;
            AlarmHistoryEntry &entry = alarm_history[static_cast<std::size_t>(count)];
            entry = AlarmHistoryEntry{date, time, std::uint64_t{1} << bit, alarm_kind_of_bit(bit)};
            if (file) {
                std::fputs(alarm_line(entry, bit).c_str(), file);
                (entry.kind ? alarms : attentions) += 1;
            } else if (entry.kind == kind) {
                ++count;
                full = count >= static_cast<std::int32_t>(ALARM_HISTORY_ENTRIES);
            }
        }
        rc = sqlite3_step(rows.get());
        recipe_db_rc = rc;
    }
    if (file) {
        write_report_tail(file, alarms, attentions);
        std::fclose(file);
    }
    return count;
}

int delete_alarm_log_bg()
{
    wide_copy(text_slots[1], string_table[269].data());
    text_slots[2][0] = 0;
    text_slots[3][0] = 0;
    show_message_box(746, -1, 1, 0);
    refresh_page();
    kick();
    job_code = JOB_DELETE_ALARM_LOG;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("The fork failed!");
        return -1;
    }
    if (pid == 0)
        _exit(remove_log_file(ALARM_LOG_DB) ? 0 : 1);
    job_pid = pid;
    screen_code = SCREEN_JOB_WAIT;
    kick();
    // The child only removes one file: its end is waited for here, and the
    // next flash backup drops its copy of the log only when the log is gone.
    // The child is left to be collected by the wait page, as every job is.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    if (!log_file_exists(ALARM_LOG_DB))
        flag_copia_db = static_cast<std::uint16_t>((flag_copia_db & ~BACKUP_ALARM_LOG) | BACKUP_DROP_ALARM_LOG);
    return 0;
}
