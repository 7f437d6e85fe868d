// The HACCP record writers against a temporary root: the lines field by
// field, the database rows, the limits, the start dates and the failures
// that must show as the database alarm.
#include "log_test_support.h"

#include "control/alarm_detect.h"
#include "data/log_files.h"

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using Fields = std::vector<std::string>;

// "Roast beef" is 10 characters, and 20 blanks fill the recipe column to its 30. The database rows
// store the same name without the padding.
const std::string kName30 = "Roast beef                    ";

// Adds nothing to LogTest. The tests expect values such as 15/03/2026, 10:30, 45 minutes, 180 and
// 54 without setting them, so the state they start from has to supply these.
class HaccpLog : public LogTest {};

// A text of n characters "a".."z" repeated.
std::u16string letters(int n)
{
    // Neighbouring letters differ, so a shortened name shows which end was cut: 31 letters end in
    // "abcde", 30 in "abcd".
    std::u16string s;
    for (int i = 0; i < n; ++i)
        s += static_cast<char16_t>(u'a' + i % 26);
    return s;
}

// Cuts each unit down to one char, which is right only for plain ASCII such as the output of
// letters().
std::string narrow(const std::u16string &s) { return std::string(s.begin(), s.end()); }

} // namespace

TEST_F(HaccpLog, FirstCookingRecordMakesTheTitlesThenTheRecord)
{
    log_cooking_haccp(HACCP_COOK_START);
    bool crlf = false;
    const auto l = lines(HACCP_COOKING_CSV, &crlf);
    ASSERT_EQ(l.size(), 3u);
    EXPECT_TRUE(crlf) << "every line ends with CR LF";
    EXPECT_EQ(l[0], "Log Haccp. Software: VER306REV003");
    EXPECT_EQ(tab_fields(l[1]), (Fields{"Date    ", "Time", "Recipe                        ", "Cycle",
                                         "Cooking Time", "Chamber", "Core", "M/F", "State"}));
    // Text columns have fixed widths: 30 for the recipe, 5, 12, 7 and 7 for the numbers, 3 for
    // M/F. The numbers are zero-padded first, so 45 minutes read "045". The state comes last and
    // has no padding.
    EXPECT_EQ(tab_fields(l[2]), (Fields{"15/03/2026", "10:30", kName30, "02   ", "045         ", "180    ",
                                         "054    ", "-  ", "START"}));
    // The date is read back from the log as year x 10000 + month x 100 + day, so 15/03/2026 gives
    // 20260315.
    EXPECT_EQ(get_cooking_log_start_date(), 20260315u);
    EXPECT_EQ(recipe_db_error, 0);
}

TEST_F(HaccpLog, CookingRecordFields)
{
    struct Case {
        const char *what;
        std::function<void()> set;
        std::uint8_t event;
        Fields want;
    };
    // Each want is the whole third line. A missing probe prints ERR, holding prints M and
    // finishing F. The power-failure flag outranks the event, so a STOP prints PF. An accented
    // Latin letter such as \xF3 stays as one byte, while a Cyrillic letter becomes one "?". That
    // literal is split after \xF3 because the "d" that follows is a hex digit and would be taken
    // into the escape.
    const Case cases[] = {
        {"missing chamber probe", [] { chamber_temp = PROBE_MISSING; }, HACCP_COOK_SAMPLE,
         {"15/03/2026", "10:30", kName30, "02   ", "045         ", "ERR    ", "054    ", "-  ", ""}},
        {"missing core probe, holding", [] { core_temp = PROBE_MISSING; operating_mode = MODE_HOLDING; },
         HACCP_COOK_END_COOKING,
         {"15/03/2026", "10:30", kName30, "02   ", "045         ", "180    ", "ERR    ", "M  ", "END COOKING"}},
        {"finishing step", [] { operating_mode = MODE_FINISHING; }, HACCP_COOK_END_CYCLE,
         {"15/03/2026", "10:30", kName30, "02   ", "045         ", "180    ", "054    ", "F  ", "END CYCLE"}},
        {"power failure", [] { set_cycle_flag(CF_POWER_FAIL_RESUME); }, HACCP_COOK_STOP,
         {"15/03/2026", "10:30", kName30, "02   ", "045         ", "180    ", "054    ", "-  ", "PF"}},
        {"unknown event", [] {}, 9,
         {"15/03/2026", "10:30", kName30, "02   ", "045         ", "180    ", "054    ", "-  ", ""}},
        {"long run, early date", [] { cycle_elapsed_minutes = 1234; clock_now = {1, 2, 27, 0, 5}; }, HACCP_COOK_RESTART,
         {"01/02/2027", "00:05", kName30, "02   ", "1234        ", "180    ", "054    ", "-  ", "RESTART"}},
        {"name of 31 characters keeps its last 30", [] { set_recipe_name(letters(31).c_str()); }, HACCP_COOK_PREHEAT_OK,
         {"15/03/2026", "10:30", narrow(letters(31)).substr(1), "02   ", "045         ", "180    ", "054    ", "-  ",
          "PRE OK"}},
        {"name of 40 characters keeps its first 30", [] { set_recipe_name(letters(40).c_str()); }, HACCP_COOK_END,
         {"15/03/2026", "10:30", narrow(letters(30)), "02   ", "045         ", "180    ", "054    ", "-  ", "END"}},
        {"TAB, CR and LF in a name are blanks", [] { set_recipe_name(u"Pizza\tnew\r\nline"); }, HACCP_COOK_SAMPLE,
         {"15/03/2026", "10:30", "Pizza new  line" + std::string(15, ' '), "02   ", "045         ", "180    ", "054    ",
          "-  ", ""}},
        {"a Polish name keeps its letters without their accents, a Cyrillic one none",
         [] { set_recipe_name(u"\u017Burek \u0142\u00F3dzki \u0411\u043E\u0440\u0449"); }, HACCP_COOK_SAMPLE,
         {"15/03/2026", "10:30", "Zurek l\xF3" "dzki ????" + std::string(13, ' '), "02   ", "045         ", "180    ",
          "054    ", "-  ", ""}},
        {"preheat page: the automatic step, no core and no M/F",
         [] {
             // On this page the name column comes from the current automatic step, not the recipe,
             // and the core and M/F columns are the short "--- " and "-".
             screen_code = SCREEN_SPECIAL_CYCLE_A;
             auto_step_index = 1;
             const std::u16string step = u"Preheat 230";
             // Copies 11 characters and no terminator, so the rest of the step name must already
             // be empty for the column to end in blanks.
             std::copy(step.begin(), step.end(), auto_steps[1].name.begin());
         },
         HACCP_COOK_START,
         {"15/03/2026", "10:30", "Preheat 230                   ", "02   ", "045         ", "180    ", "--- ", "-",
          "START"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The order matters: the reset would undo a change made by set(), and without an old log
        // the titles are written again, which puts the record at l[2].
        reset_log_world();
        ASSERT_TRUE(remove_log_file(HACCP_COOKING_CSV));
        c.set();
        log_cooking_haccp(c.event);
        const auto l = lines(HACCP_COOKING_CSV);
        ASSERT_EQ(l.size(), 3u);
        EXPECT_EQ(tab_fields(l[2]), c.want);
    }
}

TEST_F(HaccpLog, CleaningRecordFields)
{
    struct Case {
        const char *what;
        std::uint8_t mode;
        int p218;
        std::uint8_t phase;
        std::uint16_t inputs;
        std::uint8_t event;
        const char *program, *step, *levels, *state;
    };
    // All three level inputs set, which the record prints as C-C-C.
    const std::uint16_t all = INPUT_LEVEL_LOWEST | INPUT_LEVEL_HEATING | INPUT_LEVEL_UPPER;
    // The step is a number looked up per program, not the wash phase itself: phase 6 of the fast
    // clean prints 04, phase 28 of descaling 22. Phase 20 of the drain clean prints 06, the same
    // as its phase 8. Parameter 218 at 2 turns HARD into MEDIUM, with or without PURVEL. A mode
    // without a name prints its number.
    const Case cases[] = {
        {"rinse", MODE_CL_CLEAN, 0, 0, all, HACCP_CLEAN_START, "CL CLEAN", "00", "C-C-C", "START"},
        {"fast", MODE_FAST_CLEAN, 0, 6, INPUT_LEVEL_LOWEST, HACCP_CLEAN_PAUSE, "FAST CLEAN", "04", "C-O-O", "PAUSE"},
        {"soft", MODE_SOFT_CLEAN, 0, 18, 0, HACCP_CLEAN_ERROR, "SOFT CLEAN", "14", "O-O-O", "ERROR"},
        {"hard", MODE_HARD_CLEAN, 0, 40, INPUT_LEVEL_UPPER, HACCP_CLEAN_END_PHASE, "HARD CLEAN", "32", "O-O-C",
         "END PHASE"},
        {"medium", MODE_HARD_CLEAN, 2, 1, all, HACCP_CLEAN_END_PHASE_BOIL, "MEDIUM CLEAN", "01", "C-C-C",
         "END PHASE BOIL"},
        {"hard plus", MODE_HARD_PLUS_CLEAN, 0, 25, all, HACCP_CLEAN_END_NO_DRAIN, "HARD PLUS CLEAN", "19", "C-C-C",
         "END: NO DRAIN ERR"},
        {"descaling", MODE_DE_CLEAN, 0, 28, INPUT_LEVEL_HEATING, HACCP_CLEAN_NO_DRAIN, "DE CLEAN", "22", "O-C-O",
         "NO DRAIN ERR"},
        {"descaling step 14", MODE_DE_CLEAN, 0, 14, all, HACCP_CLEAN_END, "DE CLEAN", "11", "C-C-C", "END CLEAN"},
        {"purvel", MODE_PURVEL, 0, 2, all, HACCP_CLEAN_END_DESCALE, "PURVEL", "02", "C-C-C", "END PURVEL"},
        {"hard + purvel", MODE_HARD_CLEAN_PURVEL, 0, 3, all, HACCP_CLEAN_ERR_DESCALE, "HARD CLEAN + PURVEL", "03",
         "C-C-C", "ERR PURVEL"},
        {"medium + purvel", MODE_HARD_CLEAN_PURVEL, 2, 3, all, HACCP_CLEAN_SAMPLE, "MEDIUM CLEAN + PURVEL", "03",
         "C-C-C", ""},
        {"hard plus + purvel", MODE_HARD_PLUS_CLEAN_PURVEL, 0, 36, all, HACCP_CLEAN_END_FORCED,
         "HARD PLUS CLEAN + PURVEL", "28", "C-C-C", "END CLEAN FORCED"},
        {"drain clean", MODE_DRN_CLEAN, 0, 8, all, HACCP_CLEAN_END, "DRN CLEAN", "06", "C-C-C", "END CLEAN"},
        {"drain clean beyond its map", MODE_DRN_CLEAN, 0, 20, all, HACCP_CLEAN_END, "DRN CLEAN", "06", "C-C-C",
         "END CLEAN"},
        {"another mode", 31, 0, 0, all, 12, "Lav code: 31", "00", "C-C-C", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset_log_world();
        ASSERT_TRUE(remove_log_file(HACCP_CLEANING_CSV));
        operating_mode = c.mode;
        log_set_param(218, c.p218);
        log_set_param(132, 3);
        wash_phase = c.phase;
        board_inputs = c.inputs;
        // A minute is 600 ticks, so these 4799 ticks are one short of 8 minutes and must print
        // 007: the time is rounded down.
        wash_elapsed_ticks = 7 * 600 + 599;
        chamber_temp = 65;
        boiler_temp = PROBE_MISSING;
        log_cleaning_haccp(c.event);
        bool crlf = false;
        const auto l = lines(HACCP_CLEANING_CSV, &crlf);
        ASSERT_EQ(l.size(), 3u);
        EXPECT_TRUE(crlf);
        EXPECT_EQ(l[0], "Log Haccp Cleaning programs. Software: VER306REV003");
        EXPECT_EQ(tab_fields(l[1]), (Fields{"Date    ", "Time", "Cleaning Program              ", "Phase",
                                             "Cleaning Time", "Chamber", "Boiler", "BoilerPhase", "LevelPrb", "State"}));
        std::string program = c.program;
        program.resize(30, ' ');
        // The Phase column stays at 02 in every case, whatever wash_phase holds; the wash phase
        // shows only through the BoilerPhase column.
        EXPECT_EQ(tab_fields(l[2]), (Fields{"15/03/2026", "10:30", program, "02   ", "007         ", "065    ",
                                             "ERR    ", std::string(c.step) + std::string(10, ' '),
                                             std::string(c.levels) + "    ", c.state}));
        // Bit set for an open probe: input bits 15, 11, 10 as bits 0, 1, 2.
        const std::uint8_t open_bits = static_cast<std::uint8_t>(((c.inputs & INPUT_LEVEL_LOWEST) ? 0 : 1) |
                                                                 ((c.inputs & INPUT_LEVEL_HEATING) ? 0 : 2) |
                                                                 ((c.inputs & INPUT_LEVEL_UPPER) ? 0 : 4));
        // The bits run opposite to the inputs: with only the lowest input set the text is C-O-O
        // and the bits are 2 + 4 = 6.
        EXPECT_EQ(level_probe_bits, open_bits);
        EXPECT_EQ(periodic_log_countdown, 3u * 600u) << "the next periodic record, parameter 132 minutes away";
    }
}

TEST_F(HaccpLog, LimitsOfSizeAndSpace)
{
    // A log of 1,535,999 bytes takes one more record; one of 1,536,000 does not.
    struct Case {
        long long size;
        std::int32_t free_bytes;
        bool written;
    };
    // The two limits are tested on both sides: a size of exactly 1,536,000 is refused, while
    // exactly 1.0 MB free is still enough. 1038090 / 1048576 is about 0.99.
    const Case cases[] = {
        {1535999, 64 << 20, true},
        {1536000, 64 << 20, false},
        {1000, 1048576, true},          // 1.0 MB free
        {1000, 1038090, false},         // 0.99 MB free
    };
    DeviceStandin *disk = root.device("/dev/rootfs");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, " + std::to_string(c.free_bytes) + " free");
        reset_log_world();
        limit_storage(disk, STORAGE_LIMITED, c.free_bytes);
        std::string content = "Log Haccp. Software: VER306REV003\r\n";
        // The filler has no line breaks, as only the size counts here.
        content.resize(static_cast<std::size_t>(c.size), 'x');
        root.write_file(HACCP_COOKING_CSV, content);
        log_cooking_haccp(HACCP_COOK_START);
        // Growth is the proof of a write; a refused record must leave the size as it was.
        EXPECT_EQ(log_file_size(HACCP_COOKING_CSV) > c.size, c.written);
        EXPECT_EQ(recipe_db_error, c.written ? 0 : RDB_HACCP_FULL);
        EXPECT_NEAR(fs_free_mb, static_cast<double>(c.free_bytes) / 1048576.0, 1e-9);
        EXPECT_NEAR(fs_total_mb, 64.0, 1e-9);
        raise_db_error_alarm();
        EXPECT_EQ(alarm_active(ALARM_DB_ERROR), !c.written) << "a refused record shows as the database alarm";
        // An alarm left over from a refused case would fail the next case that expects a written
        // record.
        alarm_word = 0;
    }

    // A log past 2 GiB is full as well, not one that cannot be sized or opened
    // (a 32-bit file size would fail both).
    reset_log_world();
    limit_storage(disk, STORAGE_LIMITED, 64 << 20);
    root.write_file(HACCP_COOKING_CSV, "Log Haccp. Software: VER306REV003\r\n");
    // 3,221,225,472 bytes, beyond the 2,147,483,647 that a signed 32-bit size can hold.
    const long long huge = 3LL << 30;
    ASSERT_EQ(run_command("truncate -s 3G '" + root.host(HACCP_COOKING_CSV) + "'"), 0); // sparse
    EXPECT_EQ(log_file_size(HACCP_COOKING_CSV), huge);
    log_cooking_haccp(HACCP_COOK_START);
    EXPECT_EQ(recipe_db_error, RDB_HACCP_FULL);
    EXPECT_EQ(log_file_size(HACCP_COOKING_CSV), huge);
    limit_storage(disk, STORAGE_ROOMY, 0);
}

TEST_F(HaccpLog, StartDates)
{
    // The second line is not the real title line: the date is found by its place at the start of
    // the third line.
    const std::string titles = "Log Haccp. Software: VER306REV003\r\nDate    \tTime\t...\r\n";
    struct Case {
        const char *what;
        const char *content; // nullptr: no log
        long long pad_to;    // 0: as it is
        // 0 means no log, 1 a log without a usable start date, anything else the date as yyyymmdd.
        std::uint32_t want;
    };
    // The full limit here is one byte above the writer's: at 1,536,000 bytes no record is added,
    // but the date is still read. Parts that cannot be read count as 0, so "ab/05/2026" gives
    // 20260000 + 500 + 0, and "07/05" without a year gives 500 + 7.
    const Case cases[] = {
        {"no log", nullptr, 0, 0},
        {"titles only", "", 0, 1},
        {"a first record", "07/05/2026\t10:00\tx\r\n", 0, 20260507},
        {"1,536,000 bytes keep the date", "07/05/2026\t10:00\tx\r\n", 1536000, 20260507},
        {"1,536,001 bytes are full", "07/05/2026\t10:00\tx\r\n", 1536001, 1},
        {"a day of letters counts as 0", "ab/05/2026\t10:00\tx\r\n", 0, 20260500},
        {"a cut first record", "07/05", 0, 500 + 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(remove_log_file(HACCP_CLEANING_CSV));
        if (c.content) {
            std::string content = titles + c.content;
            if (c.pad_to > 0)
                content.resize(static_cast<std::size_t>(c.pad_to), 'x');
            root.write_file(HACCP_CLEANING_CSV, content);
        }
        EXPECT_EQ(get_cleaning_log_start_date(), c.want);
    }
}

TEST_F(HaccpLog, DatabaseLanguagesWriteRowsOfLogHaccp)
{
    // In this language records go to the SQLite file instead of the text log, as with 6, 11 and 12
    // in the tests below.
    current_language = 8;
    core_probe_in_use = 1;
    phase_table[2].SET_SPILLONE = 70;
    log_cooking_haccp(HACCP_COOK_START);
    chamber_temp = PROBE_MISSING;
    operating_mode = MODE_FINISHING;
    log_cooking_haccp(HACCP_COOK_END_CYCLE);
    set_cycle_flag(CF_POWER_FAIL_RESUME);
    operating_mode = MODE_HOLDING;
    phase_table[2].SET_SPILLONE = 0;
    log_cooking_haccp(HACCP_COOK_SAMPLE);
    EXPECT_EQ(recipe_db_error, 0);
    EXPECT_FALSE(root.exists(HACCP_COOKING_CSV)) << "no text log in a database language";

    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(host(HACCP_COOKING_DB).c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT * FROM LOG_HACCP ORDER BY INDICE", -1, &s, nullptr), SQLITE_OK);
    // Rows hold raw numbers where the text log has words: a missing chamber probe is 32767, not
    // ERR, and the mode is 0, 2 for finishing or 1 for holding. The core value is 0 in the last
    // row, after SET_SPILLONE was cleared. The index starts at 0 because the first record made the
    // database itself.
    const std::vector<std::vector<long long>> want = {
        {0, 20260315, 1030, 2, 45, 180, 54, 0, 2},
        {1, 20260315, 1030, 2, 45, 32767, 54, 2, 6},
        {2, 20260315, 1030, 2, 45, 32767, 0, 1, 1},
    };
    std::size_t row = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        // Stops before an unexpected extra row would read past the end of want.
        ASSERT_LT(row, want.size());
        SCOPED_TRACE("row " + std::to_string(row));
        // Column 3 is left out because it is the name, compared as UTF-16 text below.
        const int columns[] = {0, 1, 2, 4, 5, 6, 7, 8, 9};
        for (std::size_t i = 0; i < 9; ++i)
            EXPECT_EQ(sqlite3_column_int64(s, columns[i]), want[row][i]) << "column " << columns[i];
        const auto *name = static_cast<const char16_t *>(sqlite3_column_text16(s, 3));
        EXPECT_EQ(std::u16string(name), u"Roast beef");
        ++row;
    }
    // Without this check the loop would also pass on too few rows.
    EXPECT_EQ(row, want.size());
    sqlite3_finalize(s);
    EXPECT_EQ(sqlite3_prepare_v2(db, "PRAGMA encoding", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)), "UTF-16le");
    sqlite3_finalize(s);
    sqlite3_close(db);
    EXPECT_EQ(get_cooking_log_start_date(), 20260315u);
}

TEST_F(HaccpLog, ExistingEmptyDatabaseStartsAtIndexOne)
{
    current_language = 6;
    // The query itself makes the file, so the same call gives 0 now and 1 the second time.
    EXPECT_EQ(get_cooking_log_start_date(), 0u) << "a missing database is made, empty";
    ASSERT_TRUE(root.exists(HACCP_COOKING_DB));
    EXPECT_EQ(get_cooking_log_start_date(), 1u) << "an empty table has no start date";
    log_cooking_haccp(HACCP_COOK_START);
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(host(HACCP_COOKING_DB).c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT INDICE FROM LOG_HACCP", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    // A database that existed before its first record counts from 1, not from 0 as in the test
    // above.
    EXPECT_EQ(sqlite3_column_int(s, 0), 1);
    sqlite3_finalize(s);
    sqlite3_close(db);
}

TEST_F(HaccpLog, ArchiveCopyInADatabaseLanguageWithoutALogNamesTheNewLogDateZero)
{
    current_language = 12;
    EXPECT_EQ(archive_haccp_logs(), 0u);
    // The archive name carries the log's start date in eight digits, and a missing log has date 0.
    EXPECT_EQ(log_folder_files(HACCP_COOKING_ARCHIVES), std::vector<std::string>{"haccp00000000.db"});
}

TEST_F(HaccpLog, RecordsThatCannotBeWrittenShowAsTheDatabaseAlarm)
{
    // A text log that cannot be opened, and a cooking database that is not one.
    ASSERT_EQ(run_command("mkdir '" + host(HACCP_COOKING_CSV) + "'"), 0);
    // A directory in the log's place makes the open fail even when the tests run as root, which
    // removing write permission would not.
    log_cooking_haccp(HACCP_COOK_START);
    EXPECT_EQ(recipe_db_error, RDB_OPEN_FAILED);
    raise_db_error_alarm();
    EXPECT_TRUE(alarm_active(ALARM_DB_ERROR));

    // The second half needs a fresh start, or the error left by the first half could satisfy its
    // checks.
    reset_log_world();
    current_language = 11;
    // SQLite opens files lazily, so a file without its header may be rejected only at the first
    // statement; hence the check is for any error, not for RDB_OPEN_FAILED.
    root.write_file(HACCP_COOKING_DB, std::string(4096, 'z'));
    log_cooking_haccp(HACCP_COOK_START);
    EXPECT_NE(recipe_db_error, 0);
    EXPECT_NE(recipe_db_rc, SQLITE_OK) << "the SQLite result is kept";
    raise_db_error_alarm();
    EXPECT_TRUE(alarm_active(ALARM_DB_ERROR));
}

TEST_F(HaccpLog, FailedWriteLeavesNoHalfLine)
{
    log_cooking_haccp(HACCP_COOK_START);
    const long long before = log_file_size(HACCP_COOKING_CSV);
    // The next record may grow the log by 10 bytes only: the write stops
    // part-way, as on a full medium.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The limit is set in a child because a lowered hard limit cannot be raised again without
    // privileges and would hold for every later test.
    if (pid == 0) {
        // The default action of SIGXFSZ ends the process; ignored, the write past the limit
        // returns an error the writer can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(before + 10), static_cast<rlim_t>(before + 10)};
        setrlimit(RLIMIT_FSIZE, &limit);
        log_cooking_haccp(HACCP_COOK_STOP);
        // The error code travels as the exit status, which keeps only its low 8 bits. _exit skips
        // the exit handlers and buffer flushes that belong to the parent.
        _exit(recipe_db_error);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), RDB_HACCP_FULL) << "a write cut short: the medium is full";
    EXPECT_EQ(log_file_size(HACCP_COOKING_CSV), before) << "the part written is cut off again";
    // The parent has no limit, so the same record now fits. A leftover half line would run into it
    // and spoil the fields checked below.
    log_cooking_haccp(HACCP_COOK_STOP);
    const auto l = lines(HACCP_COOKING_CSV);
    // Two title lines, the START record and this STOP.
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(tab_fields(l[3]).back(), "STOP");
}
