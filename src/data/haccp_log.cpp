// haccp_log.cpp - the record writers, the start-date readers and the archive copy.
//
// A writer holds the log lock (log_files.h) from its size test to the end of
// its record, so a job never removes a log between a record's test and its
// write. A text record is one write(2) on a descriptor opened for appending;
// a write that fails is cut off again, so no half line stays in a log. The
// database is opened, used and closed within each call; values are bound.
// Recipe names come from stored and imported recipes: a control character in
// one (a TAB, CR or LF would start a new field or line) is written as a blank.
#include "data/haccp_log.h"

#include "control/board_status.h"
#include "control/control_timers.h"
#include "control/cycle_state.h"
#include "control/descaling.h"
#include "control/phase_scan.h"
#include "control/tick_service.h"
#include "control/tray_timers.h"
#include "data/db_support.h"
#include "data/language_tables.h"
#include "data/log_files.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/working_recipe.h"
#include "frame/device_helpers.h"
#include "frame/wide_text.h"
#include "platform/board_path.h"
#include "platform/file_system.h"
#include "screen/page_vars.h"
#include "screens/clock_fields.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

// Turns cooking and cleaning events into log records and keeps dated archive copies of those logs.
// Cooking records go to the database or to a text file depending on current_language, cleaning
// records to a text file, and a record that is refused or fails leaves its reason in
// recipe_db_error. Archiving derives each log's start date, picks an archive name from it and
// notes the outcome in a HaccpArchiveSet. remove_archived_haccp_logs needs that filled set,
// because it deletes a log only when its copy is marked as archived. The two space figures below
// are shared state: a writer refreshes them just before over_limit reads the free one.
double fs_total_mb = 0.0;
// Stays 0 until a space query succeeds, and over_limit takes anything below 1.0 as full.
double fs_free_mb = 0.0;
// Restarted by log_cleaning_haccp at param(132) * 600, the factor that also divides
// wash_elapsed_ticks in the cleaning line; a parameter of 5 gives 3000.
std::uint32_t periodic_log_countdown = 0;
// The probe state at the last cleaning record, in the bit layout of level_bits_now.
std::uint8_t level_probe_bits = 0;

namespace {

// SQLite fixes the text encoding when the database gets its first content, so this must run before
// the table is created.
constexpr const char *kCreatePragma = "PRAGMA encoding=\"UTF-16\";";
// The key covers index, date and time together, so a row repeating all three is refused;
// insert_cooking_row avoids that by taking the highest index plus one.
constexpr const char *kCreateTable =
    "CREATE TABLE LOG_HACCP (INDICE INT(5), DATA INT(10), ORA INT(10), NOME VARCHAR(30), N_FASE INT(5), "
    "TIMER_COTT INT(5), CAMERA INT (5), SPILLONE INT (5), MANT INT(1), MANT1 INT(1), PRIMARY KEY "
    "(INDICE,DATA,ORA));";
constexpr const char *kSelectMaxIndex = "SELECT MAX(INDICE) FROM LOG_HACCP;";
constexpr const char *kSelectMinDate = "SELECT MIN(DATA) FROM LOG_HACCP;";
// The ten names are all different, so SQLite numbers them 1 to 10 in this order, and the insert
// binds by those numbers.
constexpr const char *kInsertRow =
    "INSERT INTO LOG_HACCP VALUES(:indice,:data,:ora,:nome,:n_fase,:timer_cott,:camera,:spillone,:mant,:mant1);";
// Rows of an archive (attached as "a") that the current log lacks.
constexpr const char *kArchiveRowsMissing =
    "SELECT COUNT(*) FROM (SELECT * FROM a.LOG_HACCP EXCEPT SELECT * FROM main.LOG_HACCP);";
constexpr const char *kAttachArchive = "ATTACH DATABASE ?1 AS a;";
// Files in the log folder whose names start with this are removed when a new cooking or cleaning
// log is about to be made.
constexpr const char *kOtherEdition = "tarnel_haccp";
constexpr int kBusyWaitMs = 2000;
// The sequence has three digits in an archive name, and archive_sequence accepts no other length.
constexpr int kMaxArchiveSequence = 999;

void kick() { (void)watchdog_command(WATCHDOG_KICK); }

// fmt must take exactly one int. A result longer than 31 characters is cut by snprintf.
std::string format(const char *fmt, int value)
{
    char text[32];
    std::snprintf(text, sizeof text, fmt, value);
    return text;
}

std::string padded(const std::string &text, int width) { return narrow_padded(text.c_str(), width); }

// A missing probe shows as ERR in place of a number. Otherwise at least three characters are
// written: 7 becomes "007" and -5 becomes "-05".
std::string probe_field(std::int16_t value)
{
    return padded(value == PROBE_MISSING ? std::string("ERR") : format("%03d", value), 7);
}

// The letter of Latin Extended-A (U+0100-U+017F) without its accent: what
// the 8-bit log keeps of a Polish, Czech or Hungarian letter.
constexpr char kLatinExtendedBase[] = "AaAaAaCcCcCcCcDd"
                                      "DdEeEeEeEeEeGgGg"
                                      "GgGgHhHhIiIiIiIi"
                                      "IiIiJjKkkLlLlLlL"
                                      "lLlNnNnNnnNnOoOo"
                                      "OoOoRrRrRrSsSsSs"
                                      "SsTtTtTtUuUuUuUu"
                                      "UuUuWwYyYZzZzZzs";

// A name field of `width` in 8 bits: Latin-1 as it is, a letter of Latin
// Extended-A as its base letter, any other unit beyond Latin-1 as "?" (its
// low byte would be some other character), control bytes as blanks.
std::string name_field(const char16_t *name, int width)
{
    // Starts as all zeros, so a name shorter than the buffer stays terminated after the copy.
    WideText folded{};
    for (std::size_t i = 0; i < static_cast<std::size_t>(WIDE_TEXT_UNITS) && name[i] != 0; ++i) {
        const char16_t unit = name[i];
        // The table is indexed from U+0100: U+0141 gives index 65, an "L", and the last unit it
        // covers, U+017F, gives index 127.
        folded[i] = unit <= 0xFF ? unit
                    : unit < 0x180 ? static_cast<char16_t>(kLatinExtendedBase[unit - 0x100])
                                   : u'?';
    }
    std::string out = to_narrow_padded(folded.data(), width);
    // The cast matters where char is signed: an accented Latin-1 letter would be negative there
    // and be blanked as if it were a control byte. Replacing one for one keeps the field width.
    for (char &c : out)
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    return out;
}

std::string date_time_fields()
{
    // Day, month, year, hour and minute come from clock_now[0] to clock_now[4], with the year
    // counted from 2000. Day and month lead the line at fixed positions, which first_record_date
    // relies on when it reads the date back.
    char text[40];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d\t%02d:%02d\t", clock_now[0], clock_now[1], 2000 + clock_now[2],
                  clock_now[3], clock_now[4]);
    return text;
}

// Builds yyyymmdd, so dates compare in time order as plain numbers. Day 9, month 4, year 25 gives
// 20000000 + 250000 + 400 + 9 = 20250409.
std::int32_t date_number() { return 20000000 + clock_now[2] * 10000 + clock_now[1] * 100 + clock_now[0]; }

// A resume after a power failure overrides the event, whatever it was. An event beyond the table
// gives an empty state field instead of a read past its end.
template <std::size_t N> const char *state_text(const std::array<const char *, N> &table, std::uint8_t event)
{
    if (power_fail_resume())
        return "PF";
    return event < table.size() ? table[event] : "";
}

const char16_t *auto_step_name()
{
    // An index past the end falls back to the last step, so the name is always taken from an
    // existing entry.
    const std::size_t i = auto_step_index < auto_steps.size() ? auto_step_index : auto_steps.size() - 1;
    return auto_steps[i].name.data();
}

// Decides, for the text line and the database row alike, whether the name comes from the automatic
// step or from the working recipe.
bool special_cycle_page() { return screen_code == SCREEN_SPECIAL_CYCLE_A; }

std::string cooking_titles()
{
    return std::string("Log Haccp. Software: ") + SOFTWARE_VERSION + "\r\n" + padded("Date", 8) + "\tTime\t" +
           padded("Recipe", 30) + "\tCycle\tCooking Time\tChamber\tCore\tM/F\tState\r\n";
}

// Two lines as in cooking_titles, for the same reason; the titles follow the order in which
// cleaning_line adds its fields.
std::string cleaning_titles()
{
    return std::string("Log Haccp Cleaning programs. Software: ") + SOFTWARE_VERSION + "\r\n" + padded("Date", 8) +
           "\tTime\t" + padded("Cleaning Program", 30) +
           "\tPhase\tCleaning Time\tChamber\tBoiler\tBoilerPhase\tLevelPrb\tState\r\n";
}

// The fields must stay in the order of cooking_titles, with a TAB after each but the last. The
// name and the core and mode fields depend on whether the special cycle page is shown.
std::string cooking_line(std::uint8_t event)
{
    const bool special = special_cycle_page();
    std::string line = date_time_fields();
    line += name_field(special ? auto_step_name() : working_recipe.recipe_name.data(), 30) + "\t";
    line += padded(format("%02d", shown_phase), 5) + "\t";
    line += padded(format("%03d", cycle_elapsed_minutes), 12) + "\t";
    line += probe_field(chamber_temp) + "\t";
    if (special) {
        // Fills both the core and the M/F columns, so that the state stays in its own column.
        line += "--- \t-\t";
    } else {
        line += probe_field(core_temp) + "\t";
        const char *mf = operating_mode == MODE_HOLDING ? "M" : operating_mode == MODE_FINISHING ? "F" : "-";
        line += padded(mf, 3) + "\t";
    }
    line += state_text(HACCP_COOK_STATE_TEXTS, event);
    line += "\r\n";
    return line;
}

std::string cleaning_program_name()
{
    // With this parameter at 2, the two HARD CLEAN modes are logged as MEDIUM CLEAN; the HARD PLUS
    // modes keep their names.
    const bool medium = param(218) == 2;
    switch (operating_mode) {
    case MODE_CL_CLEAN: return "CL CLEAN";
    case MODE_FAST_CLEAN: return "FAST CLEAN";
    case MODE_SOFT_CLEAN: return "SOFT CLEAN";
    case MODE_HARD_CLEAN: return medium ? "MEDIUM CLEAN" : "HARD CLEAN";
    case MODE_HARD_PLUS_CLEAN: return "HARD PLUS CLEAN";
    case MODE_DE_CLEAN: return "DE CLEAN";
    case MODE_PURVEL: return "PURVEL";
    case MODE_HARD_CLEAN_PURVEL: return medium ? "MEDIUM CLEAN + PURVEL" : "HARD CLEAN + PURVEL";
    case MODE_HARD_PLUS_CLEAN_PURVEL: return "HARD PLUS CLEAN + PURVEL";
    case MODE_DRN_CLEAN: return "DRN CLEAN";
    // A mode without a name is logged by its number, so the record is still written.
    default: return format("Lav code: %d", operating_mode);
    }
}

// Indexed by washing phase, giving the boiler step. Phases 3, 4 and 5 share step 3, so phase 6 is
// step 4 and the last phase, 8, is step 6.
constexpr std::array<std::uint8_t, 9> kDrainCleanSteps = {0, 1, 2, 3, 3, 3, 4, 5, 6};
// Three groups of three phases share a step (3, 11 and 18), which makes the step lag the phase by
// 6 at the end: phase 28 is step 22.
constexpr std::array<std::uint8_t, 29> kDescalingSteps = {0,  1,  2,  3,  3,  3,  4,  5,  6,  7,  8,  9,  10, 11, 11,
                                                          11, 12, 13, 14, 15, 16, 17, 18, 18, 18, 19, 20, 21, 22};
// Four groups of three phases share a step (3, 14, 19 and 28), so phase 40 ends on step 32, 8
// behind.
constexpr std::array<std::uint8_t, 41> kWashingSteps = {0,  1,  2,  3,  3,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                                        12, 13, 14, 14, 14, 15, 16, 17, 18, 19, 19, 19, 20, 21,
                                                        22, 23, 24, 25, 26, 27, 28, 28, 28, 29, 30, 31, 32};
// A list with too few values would still compile, its tail filled with zeros. Checking the last
// entry of each map stops the build in that case.
static_assert(kWashingSteps[40] == 32 && kDescalingSteps[28] == 22 && kDrainCleanSteps[8] == 6);

// The boiler step of the washing phase; a phase beyond the program's map
// shows the map's last step.
template <std::size_t N> int step_of(const std::array<std::uint8_t, N> &map)
{
    // N - 1 is the last valid index: in the drain map of 9 entries, phase 20 is read as phase 8
    // and gives step 6.
    return map[std::min<std::size_t>(wash_phase, N - 1)];
}

// The two modes named here have maps of their own; every other mode is read through the washing
// map, including modes that cleaning_program_name shows only as a number.
int boiler_step()
{
    if (operating_mode == MODE_DRN_CLEAN)
        return step_of(kDrainCleanSteps);
    if (operating_mode == MODE_DE_CLEAN)
        return step_of(kDescalingSteps);
    return step_of(kWashingSteps);
}

// The three level probes (input bits 15, 11, 10): letters and the bits of level_probe_bits.
std::uint8_t level_bits_now()
{
    std::uint8_t b = 0;
    // The sense is inverted: an input bit that is clear sets its bit in the result, and
    // level_letters then writes it as "O".
    if (!(board_inputs & INPUT_LEVEL_LOWEST))
        b |= 0x01;
    if (!(board_inputs & INPUT_LEVEL_HEATING))
        b |= 0x02;
    if (!(board_inputs & INPUT_LEVEL_UPPER))
        b |= 0x04;
    return b;
}

// Writes the lowest bit first, "O" for a set bit and "C" for a clear one: 0x05 becomes "O-C-O".
std::string level_letters(std::uint8_t bits)
{
    std::string out;
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            out += '-';
        out += (bits >> i) & 1u ? 'O' : 'C';
    }
    return out;
}

std::string cleaning_line(std::uint8_t event)
{
    std::string line = date_time_fields();
    line += padded(cleaning_program_name(), 30) + "\t";
    line += padded(format("%02d", shown_phase), 5) + "\t";
    // Whole minutes only, as the division drops the rest: 1830 ticks give 1830 / 600 = 3, written
    // "003".
    line += padded(format("%03d", static_cast<int>(wash_elapsed_ticks / 600u)), 12) + "\t";
    line += probe_field(chamber_temp) + "\t";
    line += probe_field(boiler_temp) + "\t";
    line += padded(format("%02d", boiler_step()), 12) + "\t";
    line += padded(level_letters(level_bits_now()), 9) + "\t";
    line += state_text(HACCP_CLEAN_STATE_TEXTS, event);
    line += "\r\n";
    return line;
}

// Appends `bytes` to an open log in one write; a write that fails is cut off
// again. 0 or the errno value.
int append_whole(int fd, const std::string &bytes)
{
    // The end of the log before the write is the length to go back to if the record is not written
    // whole.
    const off_t before = lseek(fd, 0, SEEK_END);
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n == static_cast<ssize_t>(bytes.size()))
        return 0;
    // A short write sets no errno, so it is reported as a full disk. The code is kept in a local
    // because the ftruncate below may change errno.
    const int error = n < 0 ? errno : ENOSPC;
    // When the old length could not be read there is nothing to cut back to, so the file is left
    // as it is.
    if (before >= 0)
        (void)!ftruncate(fd, before);
    return error;
}

void report_write_failure(const char *board_file, int error)
{
    std::fprintf(stderr, "HACCP log %s: %s\n", board_file, std::strerror(error));
    // Separates a full disk from other failures; a short write counts as full too, since
    // append_whole returns ENOSPC for it.
    recipe_db_error = error == ENOSPC ? RDB_HACCP_FULL : RDB_INSERT_FAILED;
}

// A log of exactly HACCP_LOG_LIMIT_BYTES already counts as full. fs_free_mb must have been
// refreshed for the file system in question before this is called.
bool over_limit(long long size) { return size > HACCP_LOG_LIMIT_BYTES - 1 || fs_free_mb < 1.0; }

// Steps 3 to 6 of a text writer: the log made with its titles when missing,
// the limits, the record.
void write_text_record(const char *board_file, const std::string &titles, const std::string &line)
{
    const std::string host = board_path(board_file);
    // Only a log that does not exist gets titles, so they are written once, ahead of its first
    // record.
    if (!log_file_exists(board_file)) {
        remove_log_files_starting(HACCP_LOG_FOLDER, kOtherEdition);
        const int fd = open(host.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::fprintf(stderr, "HACCP log %s cannot be created: %s\n", board_file, std::strerror(errno));
            recipe_db_error = RDB_OPEN_FAILED;
            return;
        }
        // If the titles cannot be written, the record is given up as well.
        const int error = append_whole(fd, titles);
        close(fd);
        if (error != 0) {
            report_write_failure(board_file, error);
            return;
        }
    }
    // Measured after the titles went in, so a new log passes through the same limits as an old
    // one.
    const long long size = log_file_size(board_file);
    get_fs_space_mb(board_file, fs_total_mb, fs_free_mb);
    if (over_limit(size)) {
        recipe_db_error = RDB_HACCP_FULL;
        return;
    }
    // Opened without O_CREAT, as the log exists by now; a log without titles cannot come into
    // being here.
    const int fd = open(host.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "HACCP log %s cannot be opened: %s\n", board_file, std::strerror(errno));
        recipe_db_error = RDB_OPEN_FAILED;
        return;
    }
    int error = append_whole(fd, line);
    // Closing can report a write error that came late. It is taken only when the write itself gave
    // none, so the first error is the one reported.
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        report_write_failure(board_file, error);
}

// A failed statement of the cooking database: its result kept, the record reported missing.
void db_failed(sqlite3 *db, int rc, const char *what)
{
    // The handle must still be open when this is called, because SQLite's message is read from it;
    // a null handle falls back to the general text for the code.
    recipe_db_rc = rc;
    std::fprintf(stderr, "SQL error: %s (%s)\n", db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), what);
    recipe_db_error = RDB_INSERT_FAILED;
}

// Opens the cooking database, creating it with its table when `create`.
int open_cooking_db(sqlite3 *&db, bool create)
{
    const std::string host = board_path(HACCP_COOKING_DB);
    db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(host.c_str(), &db, flags, nullptr);
    recipe_db_rc = rc;
    if (rc != SQLITE_OK) {
        std::fprintf(stderr, "Can't open database: %s\n", db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        // A failed open may still leave a handle to release. Setting it to null afterwards keeps
        // the caller's DbCloser from closing it again.
        sqlite3_close(db);
        db = nullptr;
        return rc;
    }
    sqlite3_busy_timeout(db, kBusyWaitMs);
    // The encoding goes first, while the database is still empty. The results of both statements
    // are not looked at, so a table that could not be made shows up later, when a statement uses
    // it.
    if (create) {
        (void)sqlite3_exec(db, kCreatePragma, nullptr, nullptr, nullptr);
        (void)sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr);
    }
    return SQLITE_OK;
}

void insert_cooking_row(std::uint8_t event)
{
    // Asked before the database is opened, since opening creates the file; the answer decides on
    // the cleanup, the table and the first index.
    const bool exists = log_file_exists(HACCP_COOKING_DB);
    const long long size = exists ? log_file_size(HACCP_COOKING_DB) : 0;
    // Without a database file the space is asked for its folder, which lies where the file will be
    // made.
    get_fs_space_mb(exists ? HACCP_COOKING_DB : HACCP_LOG_FOLDER, fs_total_mb, fs_free_mb);
    if (over_limit(size)) {
        recipe_db_error = RDB_HACCP_FULL;
        return;
    }
    if (!exists)
        remove_log_files_starting(HACCP_LOG_FOLDER, kOtherEdition);
    sqlite3 *db = nullptr;
    // Declared before the statements, so it is destroyed after them: each is finalized before the
    // connection is closed, on the early returns too.
    DbCloser closer(db);
    if (open_cooking_db(db, !exists) != SQLITE_OK) {
        recipe_db_error = RDB_OPEN_FAILED;
        return;
    }
    // A new database starts at index 0. An existing one continues after its highest index; with an
    // empty table MAX gives NULL, read as 0, so the first row gets 1.
    std::int64_t index = 0;
    if (exists) {
        Statement max;
        int rc = db_prepare(db, kSelectMaxIndex, max);
        recipe_db_rc = rc;
        if (rc != SQLITE_OK)
            return db_failed(db, rc, "index");
        rc = sqlite3_step(max.get());
        recipe_db_rc = rc;
        // MAX returns one row even for an empty table, so any other result is a real failure.
        if (rc != SQLITE_ROW)
            return db_failed(db, rc, "index");
        index = sqlite3_column_int64(max.get(), 0) + 1;
    }
    const char16_t *name = special_cycle_page() ? auto_step_name() : working_recipe.recipe_name.data();
    // The core temperature is stored only when the probe is in use and the shown phase has a
    // SET_SPILLONE value; otherwise the column holds 0.
    const bool core_in_use = core_probe_in_use != 0 && phase_table[shown_phase].SET_SPILLONE != 0;
    // In column order, because the loop below binds entry i to parameter i + 1. The time is packed
    // as hhmm, so 14:05 is 1405. The last value is 1 on a resume after a power failure and event +
    // 1 otherwise, so event 3 is stored as 4.
    const std::int64_t values[10] = {
        index,
        date_number(),
        clock_now[3] * 100 + clock_now[4],
        0, // NOME, bound as text below
        shown_phase,
        cycle_elapsed_minutes,
        chamber_temp,
        core_in_use ? core_temp : 0,
        operating_mode == MODE_HOLDING ? 1 : operating_mode == MODE_FINISHING ? 2 : 0,
        power_fail_resume() ? 1 : event + 1,
    };
    Statement insert;
    int rc = db_prepare(db, kInsertRow, insert);
    recipe_db_rc = rc;
    if (rc != SQLITE_OK)
        return db_failed(db, rc, "insert");
    // Entry 3 is the name, bound to parameter 4 with its length in bytes. The loop stops at the
    // first failed bind, leaving its code in rc.
    for (int i = 0; i < 10 && rc == SQLITE_OK; ++i)
        rc = i == 3 ? sqlite3_bind_text16(insert.get(), 4, name, wide_len(name) * 2, SQLITE_TRANSIENT)
                    : sqlite3_bind_int64(insert.get(), i + 1, values[i]);
    recipe_db_rc = rc;
    if (rc != SQLITE_OK)
        return db_failed(db, rc, "insert");
    rc = sqlite3_step(insert.get());
    recipe_db_rc = rc;
    // An insert returns no rows, so only SQLITE_DONE means that the row was stored.
    if (rc != SQLITE_DONE)
        return db_failed(db, rc, "insert");
}

// A field of the first record: characters [from, from + length) parsed as
// ASCII digits; anything else, or nothing, counts as 0.
std::uint32_t decimal_field(const std::string &line, std::size_t from, std::size_t length)
{
    // A start beyond the end would make substr throw; a field that is merely cut short by the end
    // of the line is still parsed.
    if (from >= line.size())
        return 0;
    const std::string field = line.substr(from, length);
    std::uint32_t value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return value;
}

// The date of a text log's first record (line 3), 0 when it has none.
std::uint32_t first_record_date(const char *board_file, bool &exists)
{
    std::FILE *f = std::fopen(board_path(board_file).c_str(), "rb");
    // Reported apart from the date, since 0 is returned both for a missing log and for one without
    // a readable record.
    exists = f != nullptr;
    if (!f)
        return 0;
    std::string line;
    int lines = 0;
    int c = 0;
    while (lines < 3 && (c = std::fgetc(f)) != EOF) {
        if (c == '\n') {
            ++lines;
            if (lines < 3)
                line.clear();
        } else if (lines == 2 && line.size() < 16) {
            line += static_cast<char>(c);
        }
    }
    // A third line without its line end still counts as long as it has some text.
    const bool complete = lines >= 3 || (lines == 2 && !line.empty());
    std::fclose(f);
    if (!complete)
        return 0;
    // Day, month and year start at characters 0, 3 and 6: "09/04/2025" gives 9 + 400 + 20250000 =
    // 20250409.
    return decimal_field(line, 0, 2) + 100 * decimal_field(line, 3, 2) + 10000 * decimal_field(line, 6, 4);
}

// The start date of a text log by the readers' rule, and the date its archive is named by.
std::uint32_t text_log_start(const char *board_file, std::uint32_t *name_date)
{
    bool exists = false;
    const std::uint32_t first = first_record_date(board_file, exists);
    if (!exists) {
        if (name_date)
            *name_date = 0;
        return 0;
    }
    // The archive keeps the real start date even when the log is over its limit; 1 stands for a
    // log that has no readable date.
    if (name_date)
        *name_date = first == 0 ? 1 : first;
    // The caller gets 1 in place of a date for a log without one or over the limit, and 0, from
    // above, for no log at all.
    if (first == 0 || log_file_size(board_file) > HACCP_LOG_LIMIT_BYTES)
        return 1;
    return first;
}

// The start date of the cooking database; a missing one is created when `create`.
std::uint32_t db_log_start(bool create, std::uint32_t *name_date)
{
    // Set before anything can fail, so each early return leaves 0 here.
    if (name_date)
        *name_date = 0;
    (void)make_log_folder(HACCP_LOG_FOLDER);
    if (!log_file_exists(HACCP_COOKING_DB)) {
        if (create) {
            // Creating the file is a change to the log, so it takes the same lock as the record
            // writers.
            HaccpLogLock lock;
            sqlite3 *db = nullptr;
            DbCloser closer(db);
            (void)open_cooking_db(db, true);
        }
        return 0;
    }
    sqlite3 *db = nullptr;
    DbCloser closer(db);
    // A database that cannot be opened is reported like a missing one, with 0.
    if (open_cooking_db(db, false) != SQLITE_OK)
        return 0;
    Statement min;
    int rc = db_prepare(db, kSelectMinDate, min);
    recipe_db_rc = rc;
    if (rc != SQLITE_OK)
        return 0;
    rc = sqlite3_step(min.get());
    recipe_db_rc = rc;
    if (rc != SQLITE_ROW)
        return 0;
    // MIN of an empty table is NULL, read as 0; the rules of text_log_start then turn it into 1.
    const auto first = static_cast<std::uint32_t>(sqlite3_column_int64(min.get(), 0));
    if (name_date)
        *name_date = first == 0 ? 1 : first;
    if (first == 0 || log_file_size(HACCP_COOKING_DB) > HACCP_LOG_LIMIT_BYTES)
        return 1;
    return first;
}

// True when every row of the archive database is in the current one.
bool db_rows_contained(const std::string &archive, const char *current)
{
    sqlite3 *db = nullptr;
    DbCloser closer(db);
    if (db_open_installed(current, db, DbAccess::read_only) != SQLITE_OK)
        return false;
    // A connection has one busy handler, so this replaces the one set by db_open_installed: the
    // wait is up to 2000 ms here.
    sqlite3_busy_timeout(db, kBusyWaitMs);
    Statement attach;
    // SQLite opens the attached file itself, so it needs the path on the host, not the board path.
    const std::string host = board_path(archive);
    if (db_prepare(db, kAttachArchive, attach) != SQLITE_OK ||
        sqlite3_bind_text(attach.get(), 1, host.c_str(), -1, SQLITE_TRANSIENT) != SQLITE_OK ||
        sqlite3_step(attach.get()) != SQLITE_DONE)
        return false;
    attach.reset();
    Statement missing;
    if (db_prepare(db, kArchiveRowsMissing, missing) != SQLITE_OK || sqlite3_step(missing.get()) != SQLITE_ROW)
        return false;
    // EXCEPT leaves the archive's rows that the current log lacks; a count of 0 means it lacks
    // none. Any failure above answers false, so an archive that could not be compared is not taken
    // for an older copy.
    return sqlite3_column_int64(missing.get(), 0) == 0;
}

bool archive_superseded(const std::string &archive, const char *current, bool database)
{
    // Records are added at the end of a text log, so an earlier copy is the beginning of the
    // current one. A database file can change anywhere inside, so its rows are compared instead.
    return database ? db_rows_contained(archive, current) : log_file_starts_with(current, archive);
}

// The sequence of an archive name of that stem ("" 0, "_001" 1 ...), or -1 when it is not one.
int archive_sequence(const std::string &name, const std::string &stem, const std::string &ext)
{
    // The length is tested first, as the unsigned subtractions after it would wrap around for a
    // name shorter than stem and extension together.
    if (name.size() < stem.size() + ext.size() || name.compare(0, stem.size(), stem) != 0 ||
        name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
        return -1;
    const std::string middle = name.substr(stem.size(), name.size() - stem.size() - ext.size());
    if (middle.empty())
        return 0;
    // With stem "haccp20250409" and extension ".csv", the name "haccp20250409_012.csv" leaves
    // "_012" and gives 12; any other shape is not a sequence.
    if (middle.size() != 4 || middle[0] != '_')
        return -1;
    int value = 0;
    for (std::size_t i = 1; i < 4; ++i) {
        if (middle[i] < '0' || middle[i] > '9')
            return -1;
        value = value * 10 + (middle[i] - '0');
    }
    // "_000" is rejected, because sequence 0 is the name without a suffix.
    return value > 0 ? value : -1;
}

// The archive a current log goes to: an archive of the same start date that
// the log holds whole (an earlier copy of this same log), else the next free
// sequence of that date. "" when all sequences are taken.
std::string archive_name_for(const char *current, const char *folder, const char *prefix, std::uint32_t date,
                             const char *ext, bool database)
{
    char stem[32];
    std::snprintf(stem, sizeof stem, "%s%08lu", prefix, static_cast<unsigned long>(date));
    // With no archive of this stem the next sequence becomes 0, the plain name.
    int highest = -1;
    for (const std::string &name : log_folder_files(folder)) {
        const int sequence = archive_sequence(name, stem, ext);
        if (sequence < 0)
            continue;
        const std::string path = std::string(folder) + "/" + name;
        // Reusing this name replaces the older copy, which loses nothing as the current log still
        // holds all of it.
        if (archive_superseded(path, current, database))
            return path;
        highest = std::max(highest, sequence);
    }
    // Counts on from the highest sequence without filling gaps: with 0 and 3 present, the next is
    // 4.
    const int next = highest + 1;
    if (next > kMaxArchiveSequence)
        return {};
    char name[64];
    if (next == 0)
        std::snprintf(name, sizeof name, "%s%s", stem, ext);
    else
        std::snprintf(name, sizeof name, "%s_%03d%s", stem, next, ext);
    return std::string(folder) + "/" + name;
}

// Copies one current log into its archive, under the log lock.
void archive_one(HaccpArchiveCopy &copy, const char *folder, const char *prefix, std::uint32_t date, const char *ext,
                 bool database)
{
    copy.present = log_file_exists(copy.log);
    if (!copy.present)
        return;
    kick();
    // Held from the choice of the name to the end of the copy, so no writer adds a record between
    // the comparison and the copying.
    HaccpLogLock lock;
    copy.archive = archive_name_for(copy.log, folder, prefix, date, ext, database);
    if (copy.archive.empty()) {
        std::fprintf(stderr, "HACCP archive: no free name for %s of %08lu\n", copy.log, static_cast<unsigned long>(date));
        return;
    }
    std::uint64_t bytes = 0;
    const int error = copy_log_verified(copy.log, copy.archive, bytes);
    if (error != 0) {
        std::fprintf(stderr, "HACCP archive %s: %s\n", copy.archive.c_str(), std::strerror(error));
        return;
    }
    // Reached only after a verified copy. On the returns above it stays false, and
    // remove_archived_haccp_logs then keeps the log.
    copy.archived = true;
}

} // namespace

void get_fs_space_mb(const char *board_file, double &total_mb, double &free_mb)
{
    FsSpace space{};
    // When the query fails, both figures keep their earlier values, and those are what over_limit
    // then judges by.
    if (fs_space(board_file, space) == 0) {
        total_mb = static_cast<double>(space.block_size * space.blocks) / 1048576.0;
        free_mb = static_cast<double>(space.block_size * space.free_blocks) / 1048576.0;
    }
    std::printf("%0.2f/%0.2f Mb\n", free_mb, total_mb);
}

bool haccp_db_language()
{
    // These language numbers log cooking to the database, all others to the text file. Changing
    // the language therefore leaves the other log behind, which is why archiving handles both.
    return current_language == 6 || current_language == 8 || current_language == 11 || current_language == 12;
}

void log_cleaning_haccp(std::uint8_t event)
{
    // Restarted by every cleaning record, whatever its event, so the periodic record is counted
    // from the latest one.
    periodic_log_countdown = static_cast<std::uint32_t>(param(132)) * 600u;
    // The probes are taken as seen whether or not the record can be written,
    // so that a full log is not asked for a level record on every tick.
    level_probe_bits = level_bits_now();
    (void)make_log_folder(HACCP_COOKING_ARCHIVES);
    HaccpLogLock lock;
    write_text_record(HACCP_CLEANING_CSV, cleaning_titles(), cleaning_line(event));
}

void log_cooking_haccp(std::uint8_t event)
{
    (void)make_log_folder(HACCP_COOKING_ARCHIVES);
    kick();
    HaccpLogLock lock;
    // Both branches run under the lock taken above, which lasts to the end of the call.
    if (haccp_db_language())
        insert_cooking_row(event);
    else
        write_text_record(HACCP_COOKING_CSV, cooking_titles(), cooking_line(event));
}

std::uint32_t get_cooking_log_start_date()
{
    // This reader has a side effect: a missing database is created with its table, and the date
    // returned is then 0.
    if (haccp_db_language())
        return db_log_start(true, nullptr);
    return text_log_start(HACCP_COOKING_CSV, nullptr);
}

std::uint32_t get_cleaning_log_start_date() { return text_log_start(HACCP_CLEANING_CSV, nullptr); }

std::uint32_t archive_haccp_logs()
{
    // For callers that only want the start date; the set is dropped, so nothing can be removed on
    // the strength of this copy.
    HaccpArchiveSet set;
    return archive_haccp_logs(set);
}

std::uint32_t archive_haccp_logs(HaccpArchiveSet &set)
{
    // All three entries are reset first, so results of an earlier run in the same set cannot pass
    // for new ones.
    set[HACCP_LOG_COOKING_CSV] = HaccpArchiveCopy{HACCP_COOKING_CSV, false, false, {}};
    set[HACCP_LOG_COOKING_DB] = HaccpArchiveCopy{HACCP_COOKING_DB, false, false, {}};
    set[HACCP_LOG_CLEANING] = HaccpArchiveCopy{HACCP_CLEANING_CSV, false, false, {}};

    (void)make_log_folder(HACCP_CLEANING_ARCHIVES);
    std::uint32_t cleaning_name = 0;
    (void)text_log_start(HACCP_CLEANING_CSV, &cleaning_name);
    archive_one(set[HACCP_LOG_CLEANING], HACCP_CLEANING_ARCHIVES, "haccp_cl_", cleaning_name, ".csv", false);

    (void)make_log_folder(HACCP_COOKING_ARCHIVES);
    // Comes before the naming dates because it may create the database, which db_log_start(false)
    // below then finds as an existing log.
    const std::uint32_t date = get_cooking_log_start_date();
    std::uint32_t text_name = 0;
    std::uint32_t db_name = 0;
    (void)text_log_start(HACCP_COOKING_CSV, &text_name);
    (void)db_log_start(false, &db_name);
    // Without this, the new empty database would be named by date 1, like a log with rows but no
    // date; with 0 its stem is "haccp00000000".
    if (haccp_db_language() && date == 0)
        db_name = 0; // the empty log that the start date has just made
    // Both cooking logs share folder and prefix; the extension keeps their sequences apart.
    archive_one(set[HACCP_LOG_COOKING_CSV], HACCP_COOKING_ARCHIVES, "haccp", text_name, ".csv", false);
    archive_one(set[HACCP_LOG_COOKING_DB], HACCP_COOKING_ARCHIVES, "haccp", db_name, ".db", true);
    return date;
}

bool remove_archived_haccp_logs(const HaccpArchiveSet &set, bool cooking, bool cleaning)
{
    // Turns false when a wanted, present log has to be kept or cannot be removed. Logs not asked
    // for or not present do not count against it.
    bool all = true;
    for (std::size_t i = 0; i < set.size(); ++i) {
        const HaccpArchiveCopy &copy = set[i];
        // The cooking switch covers both the text log and the database; only the cleaning entry
        // follows the other one.
        const bool wanted = i == HACCP_LOG_CLEANING ? cleaning : cooking;
        if (!wanted || !copy.present)
            continue;
        if (!copy.archived) {
            std::fprintf(stderr, "HACCP log %s kept: no verified archive copy\n", copy.log);
            all = false;
            continue;
        }
        kick();
        // Taken anew for each log and held through comparison, second copy and removal, so no
        // record can arrive between the last check and the deletion.
        HaccpLogLock lock;
        if (!log_files_equal(copy.log, copy.archive)) {
            // Records came after the copy: the archive takes them first.
            std::uint64_t bytes = 0;
            const int error = copy_log_verified(copy.log, copy.archive, bytes);
            if (error != 0) {
                std::fprintf(stderr, "HACCP log %s kept: %s\n", copy.log, std::strerror(error));
                all = false;
                continue;
            }
        }
        if (!remove_log_file(copy.log))
            all = false;
    }
    return all;
}

std::string haccp_copy_name(const std::string &log, const std::string &folder, const std::string &name)
{
    const std::size_t dot = name.find('.');
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    std::string stem = name.substr(0, dot); // without its sequence, if it has one
    // Drops a sequence from the stem: "haccp20250409_012" is tested against its first 13
    // characters, gives 12 and is shortened to them. A stem without a sequence stays whole.
    if (archive_sequence(stem, stem.substr(0, stem.size() >= 4 ? stem.size() - 4 : 0), "") > 0)
        stem.erase(stem.size() - 4);
    const bool database = ext == ".db";
    const auto holds = [&](const std::string &file) {
        return archive_superseded(folder + "/" + file, log.c_str(), database);
    };
    const std::vector<std::string> files = log_folder_files(folder);
    const bool taken = std::find(files.begin(), files.end(), name) != files.end();
    // A file of this name that the log fully holds can be overwritten, so the name is kept.
    if (taken && holds(name))
        return name;
    int highest = -1;
    for (const std::string &file : files) {
        const int sequence = archive_sequence(file, stem, ext);
        // The wanted name was already tested above and is left out here; its own sequence comes in
        // again when the next number is worked out.
        if (sequence < 0 || file == name)
            continue;
        // An older copy under another sequence is preferred even when the wanted name is free, so
        // the folder does not gather several copies of one growing log.
        if (holds(file))
            return file;
        highest = std::max(highest, sequence);
    }
    if (!taken)
        return name;
    // Goes past both the other files and the wanted name: with "_002" taken and "_004" the highest
    // other, the result is "_005".
    const int next = std::max(highest, archive_sequence(name, stem, ext)) + 1;
    if (next > kMaxArchiveSequence)
        return {};
    char text[32];
    std::snprintf(text, sizeof text, "_%03d", next);
    return stem + text + ext;
}

std::string haccp_archive_stem(const std::string &archive)
{
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is taken
    // as the name.
    std::string name = archive.substr(archive.find_last_of('/') + 1);
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos)
        name.erase(dot);
    // The longer prefix is tested first, because a cleaning name also begins with "haccp" and
    // would otherwise keep "_cl_". "haccp_cl_20250409_001.csv" becomes "20250409_001", with its
    // sequence.
    const std::string cleaning = "haccp_cl_";
    if (name.compare(0, cleaning.size(), cleaning) == 0)
        return name.substr(cleaning.size());
    return name.compare(0, 5, "haccp") == 0 ? name.substr(5) : name;
}
