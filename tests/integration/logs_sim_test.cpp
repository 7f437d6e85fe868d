// The logs end to end. A cooking cycle of the real main against the
// simulator writes its HACCP lines, and the simulator's alarms land in the
// alarm log, which purges its old rows. The simulator's USB stick takes the
// HACCP exports, and fails them as a stick does in the field: full, or
// pulled in the middle of a copy. Cycles in Chinese, Russian and German keep
// their records where their language wants them, with the recipe's name
// whole, and their exports open on a PC.
#include "panel_fixture.h"
#include "recipe_driver.h"

#include "control/board_status.h"
#include "control/cycle_state.h"
#include "data/alarm_log.h"
#include "data/haccp_log.h"
#include "data/haccp_rotation.h"
#include "data/language_tables.h"
#include "data/log_files.h"
#include "data/nameplate.h"
#include "data/param_store.h"
#include "data/usb_stick.h"
#include "frame/wide_text.h"
#include "platform/clock.h"
#include "screen/page_vars.h"
#include "screens/clock_fields.h"
#include "statemachine/job_pages.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <cstdio>
#include <algorithm>
#include <ctime>
#include <fstream>
#include <ostream>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

constexpr int KEY_START_STOP = 2;

// Runs one or more statements, creating the file if it is absent, as the planted alarm log needs.
// A failing statement is reported here with its text; a failing open only gives false, which is
// why callers wrap the call in ASSERT_TRUE.
bool db_exec(const std::string &file, const std::string &sql)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_busy_timeout(db, 5000);
        char *message = nullptr;
        ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
        if (!ok)
            ADD_FAILURE() << file << ": " << (message ? message : "?") << " in " << sql;
        sqlite3_free(message);
    }
    sqlite3_close(db);
    return ok;
}

// Members follow the column order of LOG_ALLARMI. The date is yyyymmdd and the time hhmm as plain
// numbers, so 800 is 08:00. word has one bit per alarm code, 1 for code 0 and 0x10 for code 4, and
// needs 64 bits because bit 41 is tested below.
struct AlarmRow {
    long long index, date, time, word, kind;
};

// Made to be polled while main writes. A file or table not yet there, or a lock that outlasts the
// timeout, gives an empty or short list without a failure, and the caller's wait_until asks again.
std::vector<AlarmRow> alarm_rows(const std::string &file)
{
    std::vector<AlarmRow> rows;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT * FROM LOG_ALLARMI ORDER BY INDICE", -1, &s, nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW)
                rows.push_back({sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1), sqlite3_column_int64(s, 2),
                                sqlite3_column_int64(s, 3), sqlite3_column_int64(s, 4)});
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return rows;
}

// Returns the lines without their ends. all_crlf turns false at a line that lacks its CR:
// "a\r\nb\n" gives a and b with false. An absent file gives no lines and leaves it true, so
// callers check the number of lines as well.
std::vector<std::string> crlf_lines(const std::string &file, bool &all_crlf)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> out;
    std::string line;
    all_crlf = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        else
            all_crlf = false;
        out.push_back(line);
    }
    return out;
}

// Empty fields are kept, the last one included: a cooking sample ends in a tab with nothing after
// it and still gives nine fields, with "" as its state.
std::vector<std::string> tab_fields(const std::string &line)
{
    std::vector<std::string> out;
    std::size_t from = 0;
    while (true) {
        const std::size_t tab = line.find('\t', from);
        out.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos)
            return out;
        from = tab + 1;
    }
}

// The board's clock as main reads it: program wall time, in UTC fields.
struct ProgramTime {
    std::time_t t;
    // tm_year counts from 1900 and tm_mon from 0, so 15 March 2026 gives 2026 * 10000 + 3 * 100 +
    // 15 = 20260315, the form of the logs' date columns.
    long long date() const
    {
        std::tm b{};
        gmtime_r(&t, &b);
        return (b.tm_year + 1900) * 10000LL + (b.tm_mon + 1) * 100 + b.tm_mday;
    }
    // At 10:30 that day: 20260315 * 10000 + 1030 = 202603151030. Such numbers sort in time order
    // but their differences are not minutes, so an offset has to be applied to t before the
    // conversion.
    long long stamp() const // yyyymmddhhmm
    {
        std::tm b{};
        gmtime_r(&t, &b);
        return date() * 10000 + b.tm_hour * 100 + b.tm_min;
    }
};

// This process reads the clock as main does (same root, scale and epoch).
ProgramTime program_now() { return {clock_time()}; }

// Has to run before this process first asks for program time or opens a board path. The scale and
// epoch travel through the environment, and the last argument of setenv overwrites what an earlier
// test in the same process left there.
void share_clock(PanelRun &run)
{
    char scale[32];
    std::snprintf(scale, sizeof scale, "%g", run.time_scale());
    setenv("PANEL_TIME_SCALE", scale, 1);
    setenv("PANEL_TIME_EPOCH", run.time_epoch().c_str(), 1);
    run.root().use_in_process();
}

// The panel is made without starting main, so that a test can prepare the databases and then call
// run.start_main(). One test below does not start it and calls the log and export code in this
// process instead. The constructor shares the clock, so program_now() fits the panel from a test's
// first line.
class Logs : public ::testing::Test {
protected:
    static PanelOptions options()
    {
        PanelOptions o;
        o.start_main = false;
        o.trace_screens = true;
        return o;
    }
    Logs() : run(options()) { share_clock(run); }

    long replies_sent()
    {
        const std::string reply = run.sim("relay-frames");
        const auto at = reply.find("replies=");
        return at == std::string::npos ? -1 : std::stol(reply.substr(at + 8));
    }
    // The bits 0x30 of the hexadecimal indicator value: the tests wait for 0x20 during cooking and
    // 0x00 when it is over. A missing indicator gives 0xff, which is neither, so such an answer
    // cannot pass for the end of the cycle.
    unsigned cycle_field()
    {
        const std::string text = run.sim_ok("relay-status");
        const auto at = text.find("indicator=");
        return at == std::string::npos ? 0xff : static_cast<unsigned>(std::stoul(text.substr(at + 10), nullptr, 16)) & 0x30;
    }
    void press_start_stop()
    {
        // The key is held until four more replies have gone out, so the press follows the traffic
        // with main and not a fixed delay. EXPECT lets the release below run even if the replies
        // stop; otherwise the key would stay down.
        const long before = replies_sent();
        run.sim_ok("board-key-hold " + std::to_string(KEY_START_STOP));
        EXPECT_TRUE(wait_until([&] { return replies_sent() >= before + 4; }, 30));
        run.sim_ok("board-key 0");
    }
    std::string host(const std::string &board) { return run.root().host(board); }

    PanelRun run;
};

// True when `text` has the shape of `pattern`: '9' a digit, anything else itself.
bool shaped(const std::string &text, const std::string &pattern)
{
    // Equal length makes padding part of the shape, so trailing spaces in a pattern must be there
    // in the same number. In "99/99/2099" the 2 and the 0 must stand as they are.
    if (text.size() != pattern.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (pattern[i] == '9' ? (text[i] < '0' || text[i] > '9') : text[i] != pattern[i])
            return false;
    return true;
}

// "yyyymmddhhmm" of a record's date and time fields ("15/03/2026", "10:30").
long long record_stamp(const std::vector<std::string> &f)
{
    return std::stoll(f[0].substr(6, 4) + f[0].substr(3, 2) + f[0].substr(0, 2) + f[1].substr(0, 2) + f[1].substr(3, 2));
}

} // namespace

// The databases are changed before start_main(), and the two faults come after the cycle's end, so
// they do not disturb the cooking records. The logs are read last and measured against the window
// from start to end.
TEST_F(Logs, CookingCycleAndAlarmsLandInTheirLogs)
{
    // One convection phase of two minutes; a cooking record every minute.
    add_only_favourite(run.root(), "Roast", {{1, 180, 0, 0, 2, 3}});
    ASSERT_TRUE(db_exec(host("/database/parametri.db"), "UPDATE PARAMETRI SET SET_VALUE=1 WHERE NUMERO=132;"));
    // The alarm log of earlier runs: a row of 2020 (to be purged) and one of ten days ago.
    const ProgramTime start = program_now();
    const long long ten_days_ago = ProgramTime{start.t - 10 * 86400}.date();
    // The encoding must be set before the first table, as SQLite fixes it then. The planted words
    // fit the rule tested below: 2 is a low bit with kind 1, and 4194304 is bit 22, outside the
    // low twenty, with kind 0.
    ASSERT_TRUE(db_exec(host(ALARM_LOG_DB),
                        "PRAGMA encoding=\"UTF-16\";"
                        "CREATE TABLE LOG_ALLARMI (INDICE INT(5), DATA INT(10), ORA INT(10), ALLARME INT(10), TIPO "
                        "INT(1), PRIMARY KEY (INDICE));"
                        "INSERT INTO LOG_ALLARMI VALUES (1, 20200101, 800, 2, 1);"
                        "INSERT INTO LOG_ALLARMI VALUES (2, " + std::to_string(ten_days_ago) + ", 900, 4194304, 0);"));

    run.start_main();
    ASSERT_TRUE(wait_until([&] { return replies_sent() > 60; }, 60)) << run.main_output();
    ASSERT_TRUE(open_first_favourite(run)) << run.main_output();
    run.sim_ok("probe core 20");
    press_start_stop();
    // The start has to be seen first: without it, the wait for 0x00 could be met by the state
    // before the cycle.
    ASSERT_TRUE(wait_until([&] { return cycle_field() == 0x20; }, 60)) << run.main_output();
    ASSERT_TRUE(wait_until([&] { return cycle_field() == 0x00; }, 120)) << "the cycle ends\n" << run.main_output();

    // The alarms: a missing chamber probe, then a silent relay board.
    run.sim_ok("probe chamber missing");
    ASSERT_TRUE(wait_until([&] {
        for (const AlarmRow &r : alarm_rows(host(ALARM_LOG_DB)))
            if (r.word & 0x10)
                return true;
        return false;
    }, 30)) << run.main_output();
    // The probe is put back before the link is cut: the wait below wants a word of exactly 1,
    // which a chamber alarm still standing would spoil.
    run.sim_ok("probe chamber model");
    run.sim_ok("relay-fault silence on");
    ASSERT_TRUE(wait_until([&] {
        for (const AlarmRow &r : alarm_rows(host(ALARM_LOG_DB)))
            if (r.word == 1)
                return true;
        return false;
    }, 30)) << run.main_output();
    run.sim_ok("relay-fault silence off");
    const ProgramTime end = program_now();
    // clock_now is read once a minute: a record may carry the minute before.
    const long long earliest = ProgramTime{start.t - 60}.stamp();
    const long long latest = end.stamp();

    // The HACCP lines, field by field.
    bool all_crlf = false;
    const auto lines = crlf_lines(host(HACCP_COOKING_CSV), all_crlf);
    EXPECT_TRUE(all_crlf);
    ASSERT_GE(lines.size(), 5u) << "titles, START, a sample, the end";
    EXPECT_EQ(lines[0], "Log Haccp. Software: VER306REV003");
    EXPECT_EQ(lines[1], "Date    \tTime\tRecipe                        \tCycle\tCooking Time\tChamber\tCore\tM/F\tState");
    std::vector<std::string> states;
    long long previous = 0;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        const auto f = tab_fields(lines[i]);
        ASSERT_EQ(f.size(), 9u);
        EXPECT_TRUE(shaped(f[0], "99/99/2099"));
        EXPECT_TRUE(shaped(f[1], "99:99"));
        const long long stamp = record_stamp(f);
        EXPECT_GE(stamp, earliest);
        EXPECT_LE(stamp, latest);
        // Equal stamps are allowed, since a stamp has no seconds and two records can fall in the
        // same minute.
        EXPECT_GE(stamp, previous) << "records in time order";
        previous = stamp;
        EXPECT_EQ(f[2].size(), 30u);
        EXPECT_EQ(f[3], "01   ");
        EXPECT_TRUE(shaped(f[4], "999         ")) << f[4];
        EXPECT_TRUE(shaped(f[5], "999    ")) << f[5];
        EXPECT_EQ(f[6], "020    ");
        EXPECT_EQ(f[7], "-  ");
        states.push_back(f[8]);
    }
    EXPECT_EQ(states.front(), "START");
    EXPECT_EQ(states.back(), "END");
    EXPECT_NE(std::find(states.begin(), states.end(), ""), states.end()) << "a sample while cooking";
    EXPECT_EQ(tab_fields(lines[2])[4], "000         ") << "START at minute 0";

    // The alarm log: the row of 2020 purged, the one of ten days ago kept,
    // then the rows of this run with their words, kinds, dates and times.
    const auto rows = alarm_rows(host(ALARM_LOG_DB));
    ASSERT_GE(rows.size(), 3u);
    // Row 1 is gone and the other keeps its number 2; the rows of this run go on from there with
    // 3, 4 and so on.
    EXPECT_EQ(rows[0].index, 2);
    EXPECT_EQ(rows[0].date, ten_days_ago);
    bool probe = false, link = false;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const AlarmRow &r = rows[i];
        SCOPED_TRACE("row " + std::to_string(r.index));
        EXPECT_EQ(r.index, rows[i - 1].index + 1);
        const long long stamp = r.date * 10000 + r.time;
        EXPECT_GE(stamp, earliest);
        EXPECT_LE(stamp, latest);
        EXPECT_NE(r.word, 0);
        // Kind 1 goes with the codes 0 to 19, the mask 0xFFFFF, and with code 41; the shift binds
        // tighter than the &. The missing probe, 0x10, gives 1, while bit 22 alone gives 0.
        const bool stop_all = (r.word & 0xFFFFF) != 0 || (r.word >> 41 & 1);
        EXPECT_EQ(r.kind, stop_all ? 1 : 0);
        probe = probe || (r.word & 0x10);
        link = link || r.word == 1;
    }
    EXPECT_TRUE(probe) << "the missing chamber probe (code 4)";
    EXPECT_TRUE(link) << "the lost link (code 0)";
}

// Main is not started: the log writers and the export code are called in this process, and the
// simulator provides the stick. The cases build on each other, since the log written at the top
// serves as the reference until the export that finally removes it.
TEST_F(Logs, StickTakesTheExportsAndFailsThemAsInTheField)
{
    // Records of this process's own, written by the real writers.
    param_values[131] = 1;
    current_language = 0;
    // Day, month, year without its century, hour, minute; the loop below moves index 4. One START
    // at 10:00 and nine samples up to 10:09 make ten records, which with two title lines are the
    // twelve lines expected on the stick.
    clock_now = {15, 3, 26, 10, 0};
    core_temp = 20;
    chamber_temp = 180;
    shown_phase = 1;
    for (int i = 0; i < 10; ++i) {
        clock_now[4] = static_cast<std::uint8_t>(i);
        log_cooking_haccp(i == 0 ? HACCP_COOK_START : HACCP_COOK_SAMPLE);
    }
    // The export happens on the next day, yet the file expected on the stick carries 20260315, the
    // day of the records.
    clock_now = {16, 3, 26, 9, 0};
    serial_number.fill(0);
    wide_copy(serial_number, u"KV 1234");
    load_language_list();
    load_string_table();
    const std::string on_stick = host("/media/sda1/KV 1234/haccp20260315.csv");
    // Waits for the child that the last export started. -1 stands for no child, one killed by a
    // signal or one already collected, so it cannot be mistaken for success, 0, or for the job's
    // own failure code, 1.
    const auto run_job = [] {
        int status = 0;
        if (job_pid <= 0 || waitpid(job_pid, &status, 0) != job_pid || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    };
    const std::string cooking = run.root().read_file(HACCP_COOKING_CSV);

    // No stick: the export cannot start and says so.
    EXPECT_EQ(run.sim_ok("stick state"), "out");
    export_haccp_current_usb();
    EXPECT_EQ(screen_code, SCREEN_JOB_DONE_HACCP);
    EXPECT_EQ(std::u16string(text_slots[1].data()), u"USB stick not found");

    // A stick: the export lands on it and opens as a table.
    run.sim_ok("stick insert");
    // With 0 the log stays on the panel after a good export, as the comparisons further down need.
    // Later exports set 1, with which a good export removes it.
    haccp_space_state = 0;
    export_haccp_current_usb();
    ASSERT_EQ(run_job(), 0);
    // A stick still mounted would answer "mounted", so "in" shows that the job released it.
    EXPECT_EQ(run.sim_ok("stick state").substr(0, 2), "in") << "unmounted after the job";
    bool all_crlf = false;
    EXPECT_EQ(crlf_lines(on_stick, all_crlf).size(), 12u);
    EXPECT_TRUE(all_crlf);
    run.root().write_file("/var/tmp/check.py",
                          "import csv, sys\n"
                          "rows = list(csv.reader(open(sys.argv[1], newline=''), delimiter='\\t', "
                          "quoting=csv.QUOTE_NONE))\n"
                          "titles = [c.strip() for c in rows[1]]\n"
                          "assert titles == ['Date', 'Time', 'Recipe', 'Cycle', 'Cooking Time', 'Chamber', 'Core', "
                          "'M/F', 'State'], titles\n"
                          "assert all(len(r) == 9 for r in rows[2:]), rows\n"
                          "assert [r[1] for r in rows[2:]] == ['10:%02d' % m for m in range(10)], rows\n"
                          "print(len(rows) - 2)\n");
    std::string out;
    {
        // stderr is merged into the output, so a failed Python assertion shows its text in the
        // message; it also makes the exit status non-zero, which pclose returns.
        std::FILE *p = popen(("python3 '" + host("/var/tmp/check.py") + "' '" + on_stick + "' 2>&1").c_str(), "r");
        ASSERT_NE(p, nullptr);
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        EXPECT_EQ(pclose(p), 0) << out;
    }
    EXPECT_EQ(out, "10\n");

    // A full stick, and one pulled in the middle of the copy: the logs stay
    // whole, and the job says that it failed.
    ASSERT_EQ(std::remove(on_stick.c_str()), 0);
    // The pull comes second because it leaves the stick out, which the lines after the loop rely
    // on. The full stick is made roomy again at the end of its turn, so that the second turn tests
    // the pull alone.
    for (const char *fault : {"stick full 100", "stick pull-at 300"}) {
        SCOPED_TRACE(fault);
        run.sim_ok(fault);
        // 1 is the setting under which success deletes the log, so the unchanged log below shows
        // that a failed copy does not lead to the deletion.
        haccp_space_state = 1;
        export_haccp_current_usb();
        EXPECT_EQ(run_job(), 1);
        EXPECT_TRUE(run.root().exists(HACCP_ERROR_MARKER));
        EXPECT_EQ(run.root().read_file(HACCP_COOKING_CSV), cooking);
        EXPECT_FALSE(run.root().exists("/media/sda1/KV 1234/haccp20260315.csv"));
        if (std::string(fault) == "stick full 100")
            run.sim_ok("stick roomy");
    }
    EXPECT_TRUE(wait_until([&] { return run.sim_ok("stick state") == "out"; }, 60))
        << "the stick pulled during the copy is gone";
    export_haccp_current_usb();
    EXPECT_EQ(screen_code, SCREEN_JOB_DONE_HACCP) << "and cannot be mounted";

    // Plugged in again: the export goes through and the current log starts anew.
    run.sim_ok("stick insert");
    haccp_space_state = 1;
    export_haccp_current_usb();
    ASSERT_EQ(run_job(), 0);
    EXPECT_FALSE(run.root().exists(HACCP_ERROR_MARKER));
    EXPECT_EQ(run.root().read_file("/media/sda1/KV 1234/haccp20260315.csv"), cooking);
    EXPECT_FALSE(run.root().exists(HACCP_COOKING_CSV));

    // Pulled while mounted: the mount point is dead until it is released.
    ASSERT_EQ(mount_usb(), 0);
    EXPECT_EQ(run.sim_ok("stick state").substr(0, 7), "mounted");
    run.sim_ok("stick pull");
    // On a dead mount point the folder must be refused, not reported as made. The pull alone
    // leaves "mount-dead" behind; after unmount_usb() the state is plain "out" again.
    EXPECT_FALSE(make_log_folder(usb_serial_folder()));
    EXPECT_EQ(run.sim_ok("stick state"), "out mount-dead");
    unmount_usb();
    EXPECT_EQ(run.sim_ok("stick state"), "out");
}

namespace {

// A recipe cooked in one language, and where its records go.
struct LanguageCycle {
    // code names the language for the recipe's text and for the test; index is the same language
    // as stored in LINGUA and current_language. The two have to agree, or the recipe would be
    // named in a language the panel is not set to.
    const char *code;
    std::uint16_t index;
    std::u16string recipe;
    bool database; // the log database (the text log otherwise)
};

std::string case_name(const ::testing::TestParamInfo<LanguageCycle> &info) { return info.param.code; }
// gtest finds this by the argument's type; without it a failing case would be printed as raw
// bytes.
void PrintTo(const LanguageCycle &c, std::ostream *out) { *out << c.code; }

// A cooking record of the log database.
struct HaccpRow {
    // Numbers from LOG_HACCP, with date and time in the form of AlarmRow. The recipe's name stands
    // fourth in the table, and mant1 holds the record's state plus one.
    long long index, date, time, phase, minutes, chamber, core, mant, mant1;
    std::u16string name;
};

std::vector<HaccpRow> haccp_rows(const std::string &file, std::string &encoding)
{
    std::vector<HaccpRow> rows;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA encoding", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            encoding = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
        if (sqlite3_prepare_v2(db, "SELECT * FROM LOG_HACCP ORDER BY INDICE", -1, &s, nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW) {
                HaccpRow r{};
                // Targets in column order; the nullptr at place 3 is the name, which is text and
                // read separately. SELECT * therefore relies on the table keeping these ten
                // columns in this order.
                long long *numbers[] = {&r.index, &r.date, &r.time, nullptr, &r.phase, &r.minutes,
                                        &r.chamber, &r.core, &r.mant, &r.mant1};
                for (int c = 0; c < 10; ++c)
                    if (numbers[c])
                        *numbers[c] = sqlite3_column_int64(s, c);
                // SQLite owns this text and may free it at the next step, so it is copied into the
                // row at once. A NULL becomes an empty name.
                const auto *name = static_cast<const char16_t *>(sqlite3_column_text16(s, 3));
                r.name = name ? name : u"";
                rows.push_back(r);
            }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return rows;
}

// The exported cooking log of the stick's folder: its name, "" for none.
std::string exported_cooking_log(const TempRoot &root, const std::string &folder)
{
    std::string found;
    if (!root.exists(folder))
        return found;
    // A name such as haccp20260315.csv is taken, while names beginning with haccp_cl are passed
    // over. With several matches the last one listed is returned.
    for (const std::string &name : log_folder_files(folder))
        if (name.rfind("haccp", 0) == 0 && name.rfind("haccp_cl", 0) != 0)
            found = name;
    return found;
}

// Runs python3 on a script of the root; its output, and whether it ended well.
std::string run_python(const TempRoot &root, const std::string &script, const std::string &argument, bool &ok)
{
    std::string out;
    std::FILE *p = popen(("python3 '" + root.host(script) + "' '" + argument + "' 2>&1").c_str(), "r");
    ok = false;
    if (p == nullptr)
        return out;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    ok = pclose(p) == 0;
    return out;
}

// One to three bytes per unit: U+00DF gives C3 9F and U+7EA2 gives E7 BA A2. Units are taken
// singly, so the recipe names must stay within U+FFFF, without surrogate pairs.
std::string utf8(const std::u16string &text)
{
    std::string out;
    for (char16_t u : text) {
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

class HaccpByLanguage : public Logs, public ::testing::WithParamInterface<LanguageCycle> {};

} // namespace

// Main cooks and writes the records; then this process, on the same root, calls the export code
// itself. The records are read on the panel first, so that the file on the stick can be compared
// with them.
TEST_P(HaccpByLanguage, CycleRecordsLandInTheLanguagesLogAndTheExportOpens)
{
    const LanguageCycle &c = GetParam();
    // The panel left in this language, its recipe named in it (a favourite):
    // one convection phase of two minutes, a record every minute.
    ASSERT_TRUE(db_exec(host("/database/stati_macchina.db"),
                        "UPDATE CONF_MACCHINA SET LINGUA=" + std::to_string(c.index) + " WHERE NUMERO=0;"));
    add_only_favourite(run.root(), utf8(c.recipe), {{1, 180, 0, 0, 2, 3}}, 0, c.code);
    ASSERT_TRUE(db_exec(host("/database/parametri.db"), "UPDATE PARAMETRI SET SET_VALUE=1 WHERE NUMERO=132;"));
    const ProgramTime start = program_now();
    run.start_main();
    ASSERT_TRUE(wait_until([&] { return replies_sent() > 60; }, 60)) << run.main_output();
    ASSERT_TRUE(open_first_favourite(run)) << run.main_output();
    run.sim_ok("probe core 20");
    press_start_stop();
    ASSERT_TRUE(wait_until([&] { return cycle_field() == 0x20; }, 60)) << run.main_output();
    ASSERT_TRUE(wait_until([&] { return cycle_field() == 0x00; }, 120)) << "the cycle ends\n" << run.main_output();
    const ProgramTime end = program_now();
    const long long earliest = ProgramTime{start.t - 60}.stamp();
    const long long latest = end.stamp();

    // The records: START, a sample while cooking, END; the name whole.
    std::vector<std::string> states;
    if (c.database) {
        // Both branches also want the other log absent, so a record written in two places does not
        // pass.
        EXPECT_FALSE(run.root().exists(HACCP_COOKING_CSV)) << "no text log in " << c.code;
        std::string encoding;
        const auto rows = haccp_rows(host(HACCP_COOKING_DB), encoding);
        EXPECT_EQ(encoding, "UTF-16le");
        ASSERT_GE(rows.size(), 3u) << run.main_output();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const HaccpRow &r = rows[i];
            SCOPED_TRACE("row " + std::to_string(r.index));
            // The start-up's space check made the log, empty: its rows count from 1.
            EXPECT_EQ(r.index, static_cast<long long>(i) + 1) << "numbered on from the empty log";
            EXPECT_EQ(r.name, c.recipe);
            EXPECT_GE(r.date * 10000 + r.time, earliest);
            EXPECT_LE(r.date * 10000 + r.time, latest);
            EXPECT_EQ(r.phase, 1);
            EXPECT_EQ(r.core, 0) << "no core probe in use";
            EXPECT_EQ(r.mant, 0);
            // mant1 is stored one above the state, so 1 is taken off before the comparison with
            // the HACCP_COOK_ values.
            states.push_back(std::to_string(r.mant1 - 1));
        }
        EXPECT_EQ(states.front(), std::to_string(HACCP_COOK_START));
        EXPECT_EQ(states.back(), std::to_string(HACCP_COOK_END));
        EXPECT_NE(std::find(states.begin(), states.end(), std::to_string(HACCP_COOK_SAMPLE)), states.end());
    } else {
        EXPECT_FALSE(run.root().exists(HACCP_COOKING_DB)) << "no log database in " << c.code;
        bool all_crlf = false;
        const auto lines = crlf_lines(host(HACCP_COOKING_CSV), all_crlf);
        EXPECT_TRUE(all_crlf);
        ASSERT_GE(lines.size(), 5u) << run.main_output();
        // The name's letters as their Latin-1 bytes, padded to 30.
        std::string name(c.recipe.begin(), c.recipe.end());
        // Narrowing a unit to one byte works because the German letters lie below U+0100: U+00DF
        // becomes DF. The name is 25 characters long, so five spaces are added.
        name.resize(30, ' ');
        for (std::size_t i = 2; i < lines.size(); ++i) {
            SCOPED_TRACE(lines[i]);
            const auto f = tab_fields(lines[i]);
            ASSERT_EQ(f.size(), 9u);
            EXPECT_EQ(f[2], name);
            EXPECT_GE(record_stamp(f), earliest);
            EXPECT_LE(record_stamp(f), latest);
            states.push_back(f[8]);
        }
        EXPECT_EQ(states.front(), "START");
        EXPECT_EQ(states.back(), "END");
        EXPECT_NE(std::find(states.begin(), states.end(), ""), states.end());
    }

    // The export of the current log, in this language, onto a stick.
    current_language = c.index;
    // Main has its own memory, so the language, texts and serial number have to be set again for
    // this process. The language is chosen before its texts are loaded.
    load_language_list();
    load_string_table();
    param_values[131] = 1;
    serial_number.fill(0);
    wide_copy(serial_number, u"KV 1234");
    run.sim_ok("stick insert");
    haccp_space_state = 0;
    export_haccp_current_usb();
    int status = -1;
    // Checked before waitpid, because 0 or a negative pid would make it wait for other children of
    // this process.
    ASSERT_GT(job_pid, 0);
    ASSERT_EQ(waitpid(job_pid, &status, 0), job_pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string folder = "/media/sda1/KV 1234";
    // The cycle ran on the run's own clock, so the date in the name is not known beforehand and
    // the file is looked up in the folder.
    const std::string exported = exported_cooking_log(run.root(), folder);
    ASSERT_FALSE(exported.empty()) << "nothing on the stick";
    const std::string on_stick = host(folder + "/" + exported);
    if (c.database) {
        // The log database as it is on the oven: a PC opens it with SQLite
        // and reads the same rows, the names in their own script.
        EXPECT_EQ(exported.substr(exported.size() - 3), ".db");
        std::string encoding;
        const auto rows = haccp_rows(on_stick, encoding);
        EXPECT_EQ(rows.size(), states.size());
        for (const HaccpRow &r : rows)
            EXPECT_EQ(r.name, c.recipe);
        // Sends the rows through CSV text and back, to show that ten columns remain and the names
        // survive; the first row's name is printed for the comparison.
        run.root().write_file("/var/tmp/check.py",
                              "import csv, io, sqlite3, sys\n"
                              "rows = sqlite3.connect(sys.argv[1]).execute('SELECT * FROM LOG_HACCP').fetchall()\n"
                              "out = io.StringIO()\n"
                              "csv.writer(out).writerows(rows)\n"
                              "back = list(csv.reader(io.StringIO(out.getvalue())))\n"
                              "assert len(back) == len(rows) and all(len(r) == 10 for r in back), back\n"
                              "print(back[0][3])\n");
        bool ok = false;
        const std::string out = run_python(run.root(), "/var/tmp/check.py", on_stick, ok);
        EXPECT_TRUE(ok) << out;
        EXPECT_EQ(out, utf8(c.recipe) + "\n");
    } else {
        // The text log opens as a tab-separated table in Latin-1.
        EXPECT_EQ(exported.substr(exported.size() - 4), ".csv");
        EXPECT_EQ(run.root().read_file(folder + "/" + exported), run.root().read_file(HACCP_COOKING_CSV));
        // Latin-1 turns each byte into one character. strip() takes off the padding to 30, so the
        // printed name can be compared with the recipe's own.
        run.root().write_file("/var/tmp/check.py",
                              "import csv, sys\n"
                              "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='latin-1'), "
                              "delimiter='\\t', quoting=csv.QUOTE_NONE))\n"
                              "titles = [c.strip() for c in rows[1]]\n"
                              "assert titles == ['Date', 'Time', 'Recipe', 'Cycle', 'Cooking Time', 'Chamber', "
                              "'Core', 'M/F', 'State'], titles\n"
                              "assert all(len(r) == 9 for r in rows[2:]), rows\n"
                              "print(rows[2][2].strip())\n");
        bool ok = false;
        const std::string out = run_python(run.root(), "/var/tmp/check.py", on_stick, ok);
        EXPECT_TRUE(ok) << out;
        EXPECT_EQ(out, utf8(c.recipe) + "\n");
    }
    EXPECT_TRUE(run.root().exists(c.database ? HACCP_COOKING_DB : HACCP_COOKING_CSV)) << "the current log stays";
}

// Chinese and Russian, whose letters lie outside Latin-1, go to the database, and German, which
// fits in it, to the text log. Together the names use the one, two and three byte branches of
// utf8().
INSTANTIATE_TEST_SUITE_P(
    Languages, HaccpByLanguage,
    ::testing::Values(LanguageCycle{"ZH", 6, u"\u7EA2\u70E7\u6392\u9AA8", true},
                      LanguageCycle{"RU", 8, u"\u041A\u0443\u0440\u0438\u0446\u0430 \u0433\u0440\u0438\u043B\u044C", true},
                      LanguageCycle{"DE", 2, u"K\u00E4sesp\u00E4tzle mit Wei\u00DFwurst", false}),
    case_name);
