// The alarm log against real databases in a temporary root: its rows, the
// purge and its recovery from a full log, the history of the alarm pages,
// the report of the service export and the delete job.
#include "log_test_support.h"

#include "data/log_files.h"

namespace {

// The one must be 64 bits wide before the shift, since shifting a plain int by 32 or more is
// undefined.
constexpr std::uint64_t bit(int n) { return std::uint64_t{1} << n; }
// bit(43) - 1 has bits 0 to 42 set, so its complement is the 21 bits from 43 to 63.
constexpr std::uint64_t kBits43To63 = ~(bit(43) - 1);

// Rows are written through the real log_alarm_word(), while sql() and rows() use connections of
// their own. A test can thus plant or inspect rows without going through the code it checks.
class AlarmLog : public LogTest {
protected:
    // Sets hour and minute and leaves the date of the clock alone: 11 and 5 are stored as time
    // 1105.
    void log_word(std::uint64_t word, std::uint8_t hour, std::uint8_t minute)
    {
        alarm_word = word;
        clock_now[3] = hour;
        clock_now[4] = minute;
        log_alarm_word();
    }
    void sql(const std::string &statements)
    {
        sqlite3 *db = nullptr;
        // Opened without the create flag, so a missing log fails here instead of being made. The
        // assertion leaves this helper only; the calling test goes on.
        ASSERT_EQ(sqlite3_open_v2(host(ALARM_LOG_DB).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        char *message = nullptr;
        EXPECT_EQ(sqlite3_exec(db, statements.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
        sqlite3_free(message);
        sqlite3_close(db);
    }
    // The fields follow the column order of the table, because rows() reads them by position.
    // SQLite integers are signed, so a word with bit 63 set is stored as a negative number and
    // cast back when read.
    struct Row {
        long long index, date, time;
        std::uint64_t word;
        long long kind;
        bool operator==(const Row &) const = default;
    };
    // Gives an empty list for a log without rows and also for one that cannot be opened or has no
    // table. A test that must tell these apart has to check the file as well.
    std::vector<Row> rows()
    {
        std::vector<Row> out;
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(host(ALARM_LOG_DB).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt *s = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT * FROM LOG_ALLARMI ORDER BY INDICE", -1, &s, nullptr) == SQLITE_OK)
                while (sqlite3_step(s) == SQLITE_ROW)
                    out.push_back({sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1), sqlite3_column_int64(s, 2),
                                   static_cast<std::uint64_t>(sqlite3_column_int64(s, 3)), sqlite3_column_int64(s, 4)});
            sqlite3_finalize(s);
        }
        // Also needed when the open failed, since SQLite normally hands back a handle even then.
        sqlite3_close(db);
        return out;
    }
    // A log made by the writer, with one recent row, padded to `size` bytes.
    void log_of_size(long long size)
    {
        log_word(bit(4), 9, 0);
        std::string content = root.read_file(ALARM_LOG_DB);
        // Makes sure that the resize below adds bytes and does not cut the database short. The
        // padding brings the file to the size limit without adding rows.
        ASSERT_LE(static_cast<long long>(content.size()), size);
        content.resize(static_cast<std::size_t>(size), '\0');
        root.write_file(ALARM_LOG_DB, content);
    }
};

} // namespace

TEST_F(AlarmLog, OneRowForEveryChangeWithItsKind)
{
    // Starts from the opposite request, so the last check proves that writing a row changed it.
    flag_copia_db = BACKUP_DROP_ALARM_LOG;
    log_word(bit(1) | bit(22), 10, 0);
    log_word(bit(41), 11, 5);
    log_word(kBits43To63, 12, 59);
    log_word(bit(20) | bit(40) | bit(42), 13, 0);
    EXPECT_EQ(recipe_db_error, 0);
    // Kind 1 needs just one alarm bit in the word: the first row has alarm 1 beside attention 22
    // and still gets 1. Words made up of attentions get 0.
    EXPECT_EQ(rows(), (std::vector<Row>{{1, 20260315, 1000, bit(1) | bit(22), 1},
                                        {2, 20260315, 1105, bit(41), 1},
                                        {3, 20260315, 1259, kBits43To63, 0},
                                        {4, 20260315, 1300, bit(20) | bit(40) | bit(42), 0}}));
    EXPECT_EQ(flag_copia_db, BACKUP_ALARM_LOG) << "the next backup copies the log";
}

TEST_F(AlarmLog, HistoryOfAlarmsAndOfAttentionsNewestFirst)
{
    log_word(bit(1) | bit(22), 10, 0);
    log_word(bit(41), 11, 5);
    log_word(kBits43To63, 12, 59);

    // The history has one entry per bit, not per row. The row with bits 1 and 22 gives bit 1 to
    // this list of alarms and bit 22 to the list of attentions below.
    ASSERT_EQ(read_alarm_log(1, 0), 2);
    EXPECT_EQ(alarm_history[0].mask, bit(41));
    EXPECT_EQ(alarm_history[0].ORA, 1105);
    EXPECT_EQ(alarm_history[1].mask, bit(1));
    EXPECT_EQ(alarm_history[1].DATA, 20260315);
    EXPECT_EQ(alarm_history[1].ORA, 1000);
    EXPECT_EQ(alarm_history[1].kind, 1);

    // 21 entries from the 12:59 row and one from the 10:00 row. Rows run from new to old, but the
    // bits inside a row run from low to high.
    ASSERT_EQ(read_alarm_log(0, 0), 22);
    for (int i = 0; i < 21; ++i) {
        EXPECT_EQ(alarm_history[static_cast<std::size_t>(i)].mask, bit(43 + i)) << i;
        EXPECT_EQ(alarm_history[static_cast<std::size_t>(i)].ORA, 1259);
        EXPECT_EQ(alarm_history[static_cast<std::size_t>(i)].kind, 0);
    }
    EXPECT_EQ(alarm_history[21].mask, bit(22));
    EXPECT_EQ(alarm_history[21].ORA, 1000);
}

TEST_F(AlarmLog, HistoryStopsAt250EntriesInsideARow)
{
    // Makes the file and table that sql() needs. The row is older than the twelve below, so the
    // limit is reached before it.
    log_word(bit(4), 8, 0);
    // The word is written as a signed number because SQLite would turn a decimal literal beyond
    // the signed 64-bit range into a floating-point value.
    for (int i = 0; i < 12; ++i) // 12 rows of 21 attentions: 252
        sql("INSERT INTO LOG_ALLARMI VALUES (" + std::to_string(10 + i) + ", 20260316, " + std::to_string(900 + i) +
            ", " + std::to_string(static_cast<std::int64_t>(kBits43To63)) + ", 0);");
    ASSERT_EQ(read_alarm_log(0, 0), 250);
    EXPECT_EQ(alarm_history[249].ORA, 900) << "the oldest of the twelve rows, cut short";
    // Eleven full rows give 231 entries, which leaves 19 for the row of 9:00: bits 43 to 61.
    EXPECT_EQ(alarm_history[249].mask, bit(61));
}

TEST_F(AlarmLog, PurgeOfRowsTwoMonthsOld)
{
    struct Case {
        std::uint8_t day, month;
        std::int32_t want;
    };
    // Two months are taken off and the day is kept, with a borrow from the year in January. 30
    // April gives 20260230, which is no calendar day but still sorts correctly as a number.
    const Case cases[] = {{15, 1, 20251115}, {31, 3, 20260131}, {30, 4, 20260230}, {1, 12, 20261001}};
    for (const Case &c : cases) {
        clock_now = {c.day, c.month, 26, 10, 0};
        EXPECT_EQ(alarm_log_purge_date(), c.want);
    }

    // The first row of a run purges; the next rows of the run do not.
    clock_now = {15, 1, 26, 10, 0};
    log_word(bit(4), 8, 0);
    // One row on each side of the purge date 20251115 and one exactly on it. The date itself is
    // purged too, so just the row of the 16th stays.
    sql("INSERT INTO LOG_ALLARMI VALUES (10, 20251114, 1200, 16, 1);"
        "INSERT INTO LOG_ALLARMI VALUES (11, 20251115, 1200, 16, 1);"
        "INSERT INTO LOG_ALLARMI VALUES (12, 20251116, 1200, 16, 1);");
    clear_cycle_flag(CF_ALARM_LOG_PURGED); // a new run
    log_word(bit(0), 10, 30);
    EXPECT_TRUE(cycle_flag(CF_ALARM_LOG_PURGED));
    std::vector<long long> dates;
    for (const Row &r : rows())
        dates.push_back(r.date);
    EXPECT_EQ(dates, (std::vector<long long>{20260115, 20251116, 20260115}));
    sql("INSERT INTO LOG_ALLARMI VALUES (20, 20250101, 1200, 16, 1);");
    log_word(bit(4), 10, 31);
    // Three rows were left by the purge, then came the planted one of 2025 and the new one. A
    // second purge would have removed the planted row.
    EXPECT_EQ(rows().size(), 5u) << "no second purge in the same run";
}

TEST_F(AlarmLog, FullLogIsPurgedAndShrinksSoItKeepsWorking)
{
    // 767,999 bytes still take a row.
    log_of_size(767999);
    log_word(bit(0), 10, 0);
    EXPECT_EQ(recipe_db_error, 0);
    EXPECT_EQ(rows().size(), 2u);

    // 768,000 bytes of recent rows: full, and reported.
    ASSERT_TRUE(remove_log_file(ALARM_LOG_DB));
    log_of_size(768000);
    log_word(bit(0), 10, 1);
    EXPECT_EQ(recipe_db_error, RDB_ALARM_LOG_FULL);
    EXPECT_EQ(rows().size(), 1u);

    // Later in the run the rows are old enough: the full log is purged again,
    // gives its space back, and takes the row.
    recipe_db_error = 0;
    // Marks the purge of this run as done, so what removes the old row below must be the handling
    // of the full log.
    set_cycle_flag(CF_ALARM_LOG_PURGED);
    sql("UPDATE LOG_ALLARMI SET DATA = 20251201;");
    // Padded again so that the file has exactly the limiting size whatever the update did to it.
    std::string content = root.read_file(ALARM_LOG_DB);
    content.resize(768000, '\0');
    root.write_file(ALARM_LOG_DB, content);
    log_word(bit(0), 10, 2);
    EXPECT_EQ(recipe_db_error, 0);
    EXPECT_EQ(rows().size(), 1u) << "the old row went, the new one came";
    // Deleting rows does not shrink a SQLite file by itself. If the space were not given back, the
    // log would still measure as full at the next row.
    EXPECT_LT(log_file_size(ALARM_LOG_DB), 100000);
}

TEST_F(AlarmLog, ReportOfTheServiceExport)
{
    ASSERT_EQ(run_command("mkdir -p '" + host("/var/tmp/N.D.") + "'"), 0);
    root.write_file("/var/tmp/N.D./AL_old.txt", "an earlier report");
    log_word(bit(1) | bit(22), 10, 0);
    log_word(bit(41) | bit(50), 11, 5);
    // Moved on after the rows were logged, so the footer must show the time of the report while
    // the lines keep their own times.
    clock_now = {20, 3, 26, 12, 7};
    EXPECT_EQ(read_alarm_log(0, 1), 0);
    EXPECT_FALSE(root.exists("/var/tmp/N.D./AL_old.txt"));
    const std::string stars = "***********************************";
    bool crlf = false;
    EXPECT_EQ(lines("/var/tmp/N.D./AL_N.D..txt", &crlf),
              (std::vector<std::string>{stars, "Kelvra. List of alarms", stars, "Serial number: N.D.",
                                        "Model        : ", stars, "!!! - 15/03/26 11:05 (41) HIGH TEMP BOILER ",
                                        "*   - 15/03/26 11:05 50 (NAME NOT FOUND) ",
                                        "!!! - 15/03/26 10:00 (01) CHAMBER THERMOSTAT ",
                                        "*   - 15/03/26 10:00 (22) WATER PRESSURE SWITCH ", stars,
                                        ">>>> TOTAL NUMBER OF ALARMS", ">>>> ALARM (!!!)     : 0002",
                                        ">>>> ATTENTION (*)   : 0002", stars, "Date: 20/03/26  Time: 12:07", stars}));
    EXPECT_TRUE(crlf);

    // An empty log: the frame and totals of zero.
    sql("DELETE FROM LOG_ALLARMI;");
    EXPECT_EQ(read_alarm_log(0, 1), 0);
    const auto empty = lines("/var/tmp/N.D./AL_N.D..txt");
    // The 17 lines of the full report less its four entries.
    ASSERT_EQ(empty.size(), 13u);
    EXPECT_EQ(empty[6], stars);
    EXPECT_EQ(empty[8], ">>>> ALARM (!!!)     : 0000");
    EXPECT_EQ(empty[9], ">>>> ATTENTION (*)   : 0000");

    // A report that cannot be made is a history read.
    log_word(bit(3), 13, 0);
    ASSERT_EQ(run_command("rm -rf '" + host("/var/tmp/N.D.") + "'"), 0);
    // With no folder to write to, the call returns the number of history entries, here the single
    // alarm just logged, and not the 0 of a finished report.
    EXPECT_EQ(read_alarm_log(1, 1), 1);
    EXPECT_EQ(alarm_history[0].mask, bit(3));

    // A serial number that cannot name a file names the report's folder by
    // its replacement, and the report still tells the oven's serial number.
    wide_copy(serial_number, u"KV/0042");
    ASSERT_EQ(run_command("mkdir -p '" + host("/var/tmp/NO_SERIAL") + "'"), 0);
    EXPECT_EQ(read_alarm_log(0, 1), 0);
    const auto odd = lines("/var/tmp/NO_SERIAL/AL_NO_SERIAL.txt");
    ASSERT_GT(odd.size(), 3u);
    EXPECT_EQ(odd[3], "Serial number: KV/0042");
}

TEST_F(AlarmLog, MissingLogReadsEmptyAndIsMade)
{
    root.write_file("/database/log/log_allarmi_a.db", "another edition");
    EXPECT_EQ(read_alarm_log(1, 0), 0);
    // Checked apart from the rows, because rows() is empty for a missing file as well.
    EXPECT_TRUE(root.exists(ALARM_LOG_DB));
    EXPECT_FALSE(root.exists("/database/log/log_allarmi_a.db"));
    EXPECT_TRUE(rows().empty());
}

TEST_F(AlarmLog, DeleteJobDropsTheBackupOnlyWhenTheLogIsGone)
{
    log_word(bit(4), 10, 0);
    ASSERT_EQ(flag_copia_db, BACKUP_ALARM_LOG);
    EXPECT_EQ(delete_alarm_log_bg(), 0);
    EXPECT_EQ(job_code, JOB_DELETE_ALARM_LOG);
    EXPECT_EQ(screen_code, SCREEN_JOB_WAIT);
    EXPECT_FALSE(root.exists(ALARM_LOG_DB));
    EXPECT_EQ(flag_copia_db, BACKUP_DROP_ALARM_LOG);
    int status = 0;
    // With WNOHANG the call returns 0 for a child that still runs. Getting the pid back shows that
    // the job had ended and that its status was left for the wait page to collect.
    EXPECT_EQ(waitpid(job_pid, &status, WNOHANG | WUNTRACED), job_pid)
        << "the wait page collects the ended job as it collects every job";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // A log that cannot be removed keeps its flash copy.
    log_word(bit(4), 10, 1);
    // A folder with something in it takes the place of the log, which neither a file removal nor
    // the removal of an empty folder can delete. Starting the job still returns 0; the failure
    // shows in its exit status.
    ASSERT_EQ(rename(host(ALARM_LOG_DB).c_str(), (host(ALARM_LOG_DB) + ".keep").c_str()), 0);
    ASSERT_EQ(run_command("mkdir -p '" + host(ALARM_LOG_DB) + "/x'"), 0);
    EXPECT_EQ(delete_alarm_log_bg(), 0);
    EXPECT_TRUE(root.exists(ALARM_LOG_DB));
    EXPECT_EQ(flag_copia_db, BACKUP_ALARM_LOG);
    EXPECT_EQ(wait_job(), 1) << "the job says that the log stayed";
}

TEST_F(AlarmLog, RowThatCannotBeWrittenShowsAsTheDatabaseAlarm)
{
    // These bytes have no SQLite header, so the file exists but cannot be used as a database.
    root.write_file(ALARM_LOG_DB, std::string(4096, 'z'));
    log_word(bit(4), 10, 0);
    EXPECT_NE(recipe_db_error, 0);
    raise_db_error_alarm();
    EXPECT_TRUE(alarm_active(ALARM_DB_ERROR));
    EXPECT_FALSE(cycle_flag(CF_ALARM_LOG_PURGED)) << "the purge is tried again";
}
