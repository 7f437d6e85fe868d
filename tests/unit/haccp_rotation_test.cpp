// The HACCP space check, the policy, the rotation and the exports, with their
// real children, against a temporary root whose disk and stick can be full
// or go away: no record lost, and what failed reported.
#include "log_test_support.h"

#include "data/log_files.h"
#include "data/usb_stick.h"
#include "frame/device_helpers.h"
#include "screen/page_vars.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The last path component is the serial number "N.D." in the form serial_file_name() gives it. The
// exports put their files in this folder, so a test that leaves another serial number set would
// move them elsewhere.
constexpr const char *kStickFolder = "/media/sda1/N.D.";

// Tests work on current logs written by the helpers and on archives named by the day a log was
// begun, not by the day it was archived. The helpers append to a log that still exists, so a test
// that wants a new log must rotate or remove the old one first.
class HaccpRotation : public LogTest {
protected:
    // Records of a cooking and a cleaning log begun on day d of March 2026 at `hour`.
    void write_logs(std::uint8_t day, int records = 3, std::uint8_t hour = 9)
    {
        // The fields are day, month, year, hour and minute; the first record written after this
        // fixes the start date that the archive name carries.
        clock_now = {day, 3, 26, hour, 0};
        for (int i = 0; i < records; ++i) {
            // Each pair of records gets its own minute: with the default hour, i = 2 is written at
            // 09:02.
            clock_now[4] = static_cast<std::uint8_t>(i);
            log_cooking_haccp(i == 0 ? HACCP_COOK_START : HACCP_COOK_SAMPLE);
            // The cleaning record is written under a cleaning mode, and the mode goes back to 0 so
            // that the next cooking record is not written under it.
            operating_mode = MODE_HARD_CLEAN;
            log_cleaning_haccp(HACCP_CLEAN_SAMPLE);
            operating_mode = 0;
        }
        // Moving the clock to 20 March makes a log begun on an earlier day a log of another day,
        // while write_logs(20) leaves one begun today.
        clock_now = {20, 3, 26, 12, 0}; // today, later
        // A failed assertion here leaves only this helper; the calling test goes on with whatever
        // was written.
        ASSERT_EQ(recipe_db_error, 0);
    }
    // A cooking log above its limit, begun on day d at `hour`.
    void write_full_log(std::uint8_t day, std::uint8_t hour)
    {
        write_logs(day, 1, hour);
        std::string content = root.read_file(HACCP_COOKING_CSV);
        // The padding goes after the real records, so the start date at the head of the log stays
        // readable. The size is 100 bytes above 1,536,000; only the cooking log is enlarged, the
        // cleaning log keeps its one record.
        content.resize(1536100, 'x');
        root.write_file(HACCP_COOKING_CSV, content);
    }
    // Stands in for the space check by setting its verdict directly: 1 means an archive is due, 2
    // means the archive space is full. The result is the exit status of the background child, 0
    // for success and 1 for a failure, and the files may be examined only after wait_job() has
    // returned.
    int rotate(std::uint8_t state)
    {
        haccp_space_state = state;
        rotate_haccp_logs_bg();
        return wait_job();
    }
    std::vector<std::string> archives(const char *folder = HACCP_COOKING_ARCHIVES) const
    {
        return log_folder_files(folder);
    }
    bool error_marker() const { return root.exists(HACCP_ERROR_MARKER); }
};

std::string file_text(const TempRoot &root, const std::string &board) { return root.read_file(board); }

} // namespace

TEST_F(HaccpRotation, EveryLogGetsAnArchiveOfItsOwn)
{
    // Two logs begun on 10 March, two full logs begun on 11 March: four
    // archives, named by their start dates in date order, none overwritten.
    std::map<std::string, std::string> kept;
    // Both texts are read before the rotation because a successful one removes the current logs.
    // They are kept under the expected archive path and compared only after the last rotation.
    const auto rotate_and_keep = [&](const std::string &name, const std::string &cleaning_name) {
        const std::string cooking = file_text(root, HACCP_COOKING_CSV);
        const std::string cleaning = file_text(root, HACCP_CLEANING_CSV);
        ASSERT_EQ(rotate(1), 0);
        EXPECT_FALSE(root.exists(HACCP_COOKING_CSV)) << "the current logs start again";
        EXPECT_FALSE(root.exists(HACCP_CLEANING_CSV));
        kept[std::string(HACCP_COOKING_ARCHIVES) + "/" + name] = cooking;
        kept[std::string(HACCP_CLEANING_ARCHIVES) + "/" + cleaning_name] = cleaning;
    };
    write_logs(10);
    rotate_and_keep("haccp20260310.csv", "haccp_cl_20260310.csv");
    // Begun at the same 09:00 as the archived log but with two records instead of three, this is
    // not a continuation of it, so it must get the suffix _001 and not replace the first archive.
    write_logs(10, 2);
    rotate_and_keep("haccp20260310_001.csv", "haccp_cl_20260310_001.csv");
    write_full_log(11, 8);
    rotate_and_keep("haccp20260311.csv", "haccp_cl_20260311.csv");
    // The full logs share a date but begin at 08:00 and 09:00, so they count as two logs and the
    // second gets a suffix.
    write_full_log(11, 9);
    rotate_and_keep("haccp20260311_001.csv", "haccp_cl_20260311_001.csv");

    // Plain byte order of the names is also date order here: the dot sorts before the underscore,
    // which puts the unnumbered archive ahead of its _001 sibling.
    EXPECT_EQ(archives(), (std::vector<std::string>{"haccp20260310.csv", "haccp20260310_001.csv",
                                                    "haccp20260311.csv", "haccp20260311_001.csv"}));
    // Comparing after all four rotations also catches a later rotation that damages an earlier
    // archive, which a check right after each one would miss.
    for (const auto &[path, content] : kept) {
        SCOPED_TRACE(path);
        EXPECT_EQ(file_text(root, path), content);
    }
    EXPECT_FALSE(error_marker());
}

TEST_F(HaccpRotation, ALogArchivedAgainReplacesItsOwnEarlierCopy)
{
    // archive_haccp_logs() is called directly, without the rotation job around it. It copies the
    // logs and leaves the current ones in place, so the next write_logs() extends the same log.
    write_logs(12);
    (void)archive_haccp_logs();
    write_logs(12, 5); // the same log, two records more
    // The return value is the start date as one number, 2026 x 10000 + 3 x 100 + 12 = 20260312.
    EXPECT_EQ(archive_haccp_logs(), 20260312u);
    EXPECT_EQ(archives(), std::vector<std::string>{"haccp20260312.csv"});
    EXPECT_EQ(file_text(root, "/database/log/haccp/haccp20260312.csv"), file_text(root, HACCP_COOKING_CSV));
}

TEST_F(HaccpRotation, FullDiskKeepsTheLogsAndSaysSo)
{
    write_logs(10);
    const std::string cooking = file_text(root, HACCP_COOKING_CSV);
    const std::string cleaning = file_text(root, HACCP_CLEANING_CSV);
    DeviceStandin *disk = root.device("/dev/rootfs");
    // The limit comes after the logs are written, since those writes need room on the same disk.
    limit_storage(disk, STORAGE_LIMITED, 300); // room for part of one copy
    EXPECT_EQ(rotate(1), 1) << "the job reports its failure";
    // The limit is lifted before the checks so that the second rotation below has room; the marker
    // and the logs examined next are what the failed job left behind.
    limit_storage(disk, STORAGE_ROOMY, 0);
    EXPECT_TRUE(error_marker());
    EXPECT_EQ(file_text(root, HACCP_COOKING_CSV), cooking) << "no record lost";
    EXPECT_EQ(file_text(root, HACCP_CLEANING_CSV), cleaning);
    // A cut-off copy under an archive name could later be taken for the whole log, so a failed
    // copy must leave nothing in either folder.
    EXPECT_TRUE(archives().empty()) << "no partial archive stays";
    EXPECT_TRUE(archives(HACCP_CLEANING_ARCHIVES).empty());

    // With room again the next rotation archives and clears the marker.
    EXPECT_EQ(rotate(1), 0);
    // A successful rotation clears the error of the earlier one, so the marker tells about the
    // latest attempt.
    EXPECT_FALSE(error_marker());
    EXPECT_EQ(file_text(root, "/database/log/haccp/haccp20260310.csv"), cooking);
}

TEST_F(HaccpRotation, FullSpaceDeletesTheOldestArchivesByFileCalls)
{
    // The oldest cooking "archive" is a name that a network user planted; it
    // is removed as a file and never reaches a shell.
    const std::string planted = "00;touch PWNED_haccp";
    for (const char *name : {"haccp20260101.csv", "haccp20260201.csv"})
        root.write_file(std::string(HACCP_COOKING_ARCHIVES) + "/" + name, "old\r\n");
    // Age is judged by name order: the digit 0 sorts before the letter h, which makes this the
    // first entry and the one to go.
    root.write_file(std::string(HACCP_COOKING_ARCHIVES) + "/" + planted, "x");
    for (const char *name : {"haccp_cl_20260101.csv", "haccp_cl_20260201.csv"})
        root.write_file(std::string(HACCP_CLEANING_ARCHIVES) + "/" + name, "old\r\n");
    write_logs(10);
    // State 2 removes one entry from each folder and adds the new archive. The cooking folder goes
    // from three entries to two and back to three; the cleaning folder loses its January file and
    // stays at two.
    EXPECT_EQ(rotate(2), 0);
    EXPECT_EQ(archives(), (std::vector<std::string>{"haccp20260101.csv", "haccp20260201.csv", "haccp20260310.csv"}));
    EXPECT_EQ(archives(HACCP_CLEANING_ARCHIVES),
              (std::vector<std::string>{"haccp_cl_20260201.csv", "haccp_cl_20260310.csv"}));
    // The path is relative because the touch in the planted name is too: a shell would have
    // created the file in the working directory.
    EXPECT_NE(access("PWNED_haccp", F_OK), 0) << "a planted name ran as a command";

    // Parameter 187 = 3: every cooking archive goes, the cleaning archives stay.
    log_set_param(187, 3);
    write_logs(11);
    EXPECT_EQ(rotate(2), 0);
    EXPECT_TRUE(archives().empty());
    // The two cleaning archives from above and the one of 11 March make three.
    EXPECT_EQ(archives(HACCP_CLEANING_ARCHIVES).size(), 3u);
}

// A language switch can leave a text log and a database log of cooking side by side, and one
// rotation has to archive both. The cleaning log is a text file in either language, so its records
// from before and after the switch share one file.
TEST_F(HaccpRotation, BothKindsAreArchivedAfterALanguageSwitchAndTheCleaningLogRestarts)
{
    write_logs(10);                      // text language
    current_language = 12;               // a database language
    clock_now = {14, 3, 26, 8, 0};
    log_cooking_haccp(HACCP_COOK_START); // the database log begins
    operating_mode = MODE_SOFT_CLEAN;
    log_cleaning_haccp(HACCP_CLEAN_START);
    ASSERT_EQ(recipe_db_error, 0);
    clock_now = {20, 3, 26, 12, 0};

    EXPECT_EQ(rotate(1), 0);
    // Each cooking log keeps its own start date and file type: the text log of 10 March and the
    // database begun on 14 March.
    EXPECT_EQ(archives(), (std::vector<std::string>{"haccp20260310.csv", "haccp20260314.db"}));
    // The record of 14 March was appended to the cleaning log of 10 March, so there is one
    // cleaning archive and it has the earlier date.
    EXPECT_EQ(archives(HACCP_CLEANING_ARCHIVES), std::vector<std::string>{"haccp_cl_20260310.csv"});
    EXPECT_FALSE(root.exists(HACCP_COOKING_CSV));
    EXPECT_FALSE(root.exists(HACCP_COOKING_DB));
    EXPECT_FALSE(root.exists(HACCP_CLEANING_CSV)) << "the cleaning log starts again in a database language too";
    log_cleaning_haccp(HACCP_CLEAN_END);
    // Three lines are the two heading lines and the one new record, which shows that a new file
    // was begun with its headings.
    EXPECT_EQ(lines(HACCP_CLEANING_CSV).size(), 3u);
}

// The check runs as a background job and leaves its verdict as a marker file: none, due or full.
// Most cases stand in pairs on the two sides of a limit, such as 29 and 30 archives. A log begun
// today gets no verdict even with 30 archives, unless the log itself is oversized.
TEST_F(HaccpRotation, SpaceCheckLeavesItsVerdict)
{
    struct Case {
        const char *what;
        int archive_files;
        long long archive_bytes; // in all
        int log;                 // 0 none, 1 begun today, 2 begun another day, 3 oversized today
        std::int32_t free_bytes; // of the disk; 0 roomy
        const char *marker;      // nullptr: none
    };
    const Case cases[] = {
        {"no cooking log", 29, 29, 0, 0, nullptr},
        {"a log of today", 30, 30, 1, 0, nullptr},
        {"29 archives", 29, 29, 2, 0, HACCP_MARKER_DUE},
        {"30 archives", 30, 30, 2, 0, HACCP_MARKER_FULL},
        {"1,536,000 archive bytes", 2, 1536000, 2, 0, HACCP_MARKER_DUE},
        {"1,536,001 archive bytes", 2, 1536001, 2, 0, HACCP_MARKER_FULL},
        {"an oversized log of today", 0, 0, 3, 0, HACCP_MARKER_DUE},
        {"0.99 MB free", 1, 1, 2, 1038090, HACCP_MARKER_FULL},
    };
    DeviceStandin *disk = root.device("/dev/rootfs");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Resetting the program state does not empty the log folder, so the files of the previous
        // case are removed by the next line.
        reset_log_world();
        ASSERT_EQ(run_command("rm -rf '" + host("/database/log") + "'/*"), 0);
        root.write_file(HACCP_MARKER_DUE, ""); // an old verdict goes first
        for (int i = 0; i < c.archive_files; ++i) {
            // The bytes are shared out evenly and the first file takes the remainder: 1,536,001
            // bytes in 2 files become 768,001 and 768,000. With no archive files the loop body
            // does not run, so there is no division by zero.
            const long long size = c.archive_bytes / c.archive_files + (i == 0 ? c.archive_bytes % c.archive_files : 0);
            (void)make_log_folder(HACCP_COOKING_ARCHIVES);
            // Counting from 1000 keeps the names equally long.
            root.write_file(std::string(HACCP_COOKING_ARCHIVES) + "/haccp2025" + std::to_string(1000 + i) + ".csv",
                            std::string(static_cast<std::size_t>(size), 'a'));
        }
        if (c.log == 1 || c.log == 3)
            write_logs(20, 1);
        if (c.log == 2)
            write_logs(19, 1);
        // One byte above 1,536,000 is enough to make a log begun today due.
        if (c.log == 3) {
            std::string content = root.read_file(HACCP_COOKING_CSV);
            content.resize(1536001, 'x');
            root.write_file(HACCP_COOKING_CSV, content);
        }
        // The limit is set last so that writing the files above does not use it up. 1,038,090
        // bytes is 0.99 x 1,048,576, just under one MB; a 0 in the table means no limit, not an
        // empty disk.
        limit_storage(disk, c.free_bytes ? STORAGE_LIMITED : STORAGE_ROOMY, c.free_bytes);
        check_haccp_space_bg();
        // Job code, wait screen and watchdog time are set by the caller's side as soon as the job
        // starts, so they are checked before the child is waited for.
        EXPECT_EQ(job_code, JOB_HACCP_SPACE_CHECK);
        EXPECT_EQ(screen_code, SCREEN_JOB_WAIT);
        EXPECT_EQ(watchdog_timeout, 15);
        EXPECT_EQ(wait_job(), 0);
        limit_storage(disk, STORAGE_ROOMY, 0);
        // Pointers are compared here, not text, so the table must hold the constants themselves.
        // With nullptr both comparisons are false and neither marker may exist, including the old
        // one written above.
        EXPECT_EQ(root.exists(HACCP_MARKER_DUE), c.marker == HACCP_MARKER_DUE);
        EXPECT_EQ(root.exists(HACCP_MARKER_FULL), c.marker == HACCP_MARKER_FULL);
    }
    // While a power failure is being resumed no check is made.
    reset_log_world();
    set_cycle_flag(CF_POWER_FAIL_RESUME);
    // A started job would overwrite this value with the pid of its child, so finding -1 afterwards
    // proves that none was started.
    job_pid = -1;
    check_haccp_space_bg();
    EXPECT_EQ(job_pid, -1);
}

TEST_F(HaccpRotation, PolicyByParameter187)
{
    using A = HaccpPolicyAction;
    // Rows are parameter 187 from 0 to 4, columns the space state: nothing due, due, full. With
    // parameter 187 at 2, for example, a due archive is rotated without asking, while full space
    // is put to the user.
    const A want[5][3] = {
        {A::home, A::ask, A::ask},
        {A::home, A::rotate, A::home},
        {A::home, A::rotate, A::ask},
        {A::home, A::home, A::rotate},
        {A::home, A::home, A::home},
    };
    for (int p = 0; p < 5; ++p)
        for (std::uint8_t state = 0; state < 3; ++state)
            EXPECT_EQ(haccp_policy_action(p, state), want[p][state]) << "P187 " << p << ", state " << int(state);

    // What each action does, markers consumed.
    struct Case {
        const char *what;
        // Set-up state 3 lets the marker and parameter 187 decide. With state 1 the logs are
        // rotated although no marker exists and the table above would give home for it.
        std::uint8_t setup;
        int p187;
        const char *marker;
        std::uint8_t screen;
        std::uint8_t job;
    };
    const Case cases[] = {
        {"due, asked", 3, 0, HACCP_MARKER_DUE, SCREEN_HACCP_PROMPT, 0},
        {"full, rotated", 3, 3, HACCP_MARKER_FULL, SCREEN_JOB_WAIT, JOB_ARCHIVE_HACCP_ASKED},
        {"nothing due", 3, 1, nullptr, SCREEN_HOME, 0},
        {"not set up: rotated without a marker", 1, 0, nullptr, SCREEN_JOB_WAIT, JOB_ARCHIVE_HACCP_ASKED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset_log_world();
        write_logs(10, 1);
        setup_state = c.setup;
        log_set_param(187, c.p187);
        // The markers are the input of the policy: it takes the space state from these files, so
        // the test does not set haccp_space_state.
        if (c.marker)
            root.write_file(c.marker, "");
        apply_haccp_policy();
        EXPECT_EQ(screen_code, c.screen);
        EXPECT_EQ(job_code, c.job);
        // Only the rotation starts a child; the home and prompt cases have none to wait for.
        if (c.job != 0) {
            EXPECT_EQ(wait_job(), 0);
        }
        // Both markers must be gone whichever action was taken, also when the user has only been
        // asked and nothing is archived yet.
        EXPECT_FALSE(root.exists(HACCP_MARKER_DUE));
        EXPECT_FALSE(root.exists(HACCP_MARKER_FULL));
    }
}

TEST_F(HaccpRotation, ExportOfTheCurrentLogsOpensAsATable)
{
    write_logs(15, 4);
    plug_stick(root);
    // State 0 means that no archive was due, which is why this export must leave the current logs
    // on the oven.
    haccp_space_state = 0;
    export_haccp_current_usb();
    EXPECT_EQ(screen_code, SCREEN_JOB_WAIT);
    ASSERT_EQ(wait_job(), 0);
    // The copy on the stick is named by the start date of the log, not by the clock's 20 March.
    const std::string stick_log = std::string(kStickFolder) + "/haccp20260315.csv";
    ASSERT_TRUE(root.exists(stick_log));
    EXPECT_EQ(file_text(root, stick_log), file_text(root, HACCP_COOKING_CSV));
    EXPECT_EQ(file_text(root, std::string(kStickFolder) + "/haccp_cl_20260315.csv"),
              file_text(root, HACCP_CLEANING_CSV));
    EXPECT_TRUE(root.exists("/database/log/haccp/haccp20260315.csv")) << "archived on the oven too";
    EXPECT_TRUE(root.exists(HACCP_COOKING_CSV)) << "nothing was due: the current logs stay";

    // Python's csv module reads the export as a table: one title, the
    // column titles, and four records of nine fields.
    const std::string script =
        "import csv, sys\n"
        "rows = list(csv.reader(open(sys.argv[1], newline=''), delimiter='\\t', quoting=csv.QUOTE_NONE))\n"
        "assert rows[0] == ['Log Haccp. Software: VER306REV003'], rows[0]\n"
        "assert [c.strip() for c in rows[1]] == ['Date', 'Time', 'Recipe', 'Cycle', 'Cooking Time', 'Chamber', "
        "'Core', 'M/F', 'State'], rows[1]\n"
        "assert all(len(r) == 9 for r in rows[2:]), rows\n"
        "assert [r[8] for r in rows[2:]] == ['START', '', '', ''], rows\n"
        "assert rows[2][0] == '15/03/2026' and rows[2][2].strip() == 'Roast beef', rows[2]\n"
        "print(len(rows) - 2)\n";
    root.write_file("/var/tmp/check.py", script);
    std::string out;
    // The script's assertion messages go to the error stream; 2>&1 brings them into the captured
    // text, which the failure message then shows.
    EXPECT_EQ(command_output("python3 '" + host("/var/tmp/check.py") + "' '" + host(stick_log) + "' 2>&1", out), 0)
        << out;
    EXPECT_EQ(out, "4\n");

    // Chosen after the check found an archive due: the current logs go, as
    // their copies are on the stick and in the archive.
    write_logs(15, 6);
    haccp_space_state = 1;
    export_haccp_current_usb();
    ASSERT_EQ(wait_job(), 0);
    EXPECT_FALSE(root.exists(HACCP_COOKING_CSV));
    EXPECT_FALSE(root.exists(HACCP_CLEANING_CSV));
    // Two heading lines, the four earlier records and the six new ones make 12 lines.
    EXPECT_EQ(file_lines(host(stick_log)).size(), 12u) << "the longer log replaced its own earlier copy";
    EXPECT_EQ(file_lines(host("/database/log/haccp/haccp20260315.csv")).size(), 12u);
}

// Each failure is tried with state 1, in which a successful export would delete the current logs.
// A delete that does not depend on a good copy would therefore show up as a missing log.
TEST_F(HaccpRotation, FullOrPulledStickKeepsEveryRecord)
{
    struct Case {
        const char *what;
        std::int32_t mode;
        std::int32_t free_bytes;
    };
    const Case cases[] = {
        {"full stick", STORAGE_LIMITED, 0},
        {"stick full in the middle of a copy", STORAGE_LIMITED, 200},
        {"stick pulled in the middle of a copy", STORAGE_PULLED_AT, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset_log_world();
        // Both the logs and the stick's folder are emptied, so a copy found later can only come
        // from this case.
        ASSERT_EQ(run_command("rm -rf '" + host("/database/log") + "'/* '" + host("/media") + "'/*"), 0);
        write_logs(16);
        const std::string cooking = file_text(root, HACCP_COOKING_CSV);
        DeviceStandin *stick = plug_stick(root);
        limit_storage(stick, c.mode, c.free_bytes);
        haccp_space_state = 1;
        export_haccp_current_usb();
        EXPECT_EQ(wait_job(), 1) << "the export reports its failure";
        EXPECT_TRUE(error_marker());
        EXPECT_EQ(file_text(root, HACCP_COOKING_CSV), cooking) << "the current log stays whole";
        EXPECT_TRUE(root.exists(HACCP_CLEANING_CSV));
        // The check is for the final name: a partial copy under it would look like a finished
        // export.
        EXPECT_FALSE(root.exists(std::string(kStickFolder) + "/haccp20260316.csv")) << "no copy passes for good";

        // The archive export of a failing stick removes nothing either.
        root.write_file("/database/log/haccp/haccp20260101.csv", "old\r\n");
        // The pulled stick already fails at mounting, so no child is started and the result is
        // read from the screen. A full stick still mounts, and its job runs and ends with 1.
        if (c.mode == STORAGE_PULLED_AT) {
            EXPECT_EQ(stick->fail, 1) << "the stick is gone";
            export_haccp_archive_usb();
            EXPECT_EQ(screen_code, SCREEN_JOB_DONE_HACCP) << "a pulled stick cannot be mounted again";
        } else {
            export_haccp_archive_usb();
            EXPECT_EQ(wait_job(), 1);
        }
        EXPECT_TRUE(root.exists("/database/log/haccp/haccp20260101.csv"));
        // This archive was made on the oven by the failed export of the current logs; in the
        // pulled case the second export starts no job that could have made it.
        EXPECT_TRUE(root.exists("/database/log/haccp/haccp20260316.csv"));
        EXPECT_TRUE(root.exists(HACCP_COOKING_CSV));
        // Each pass plugs in a new stick with its own mapping, so the old one is released here and
        // the pointer must not be used afterwards.
        munmap(stick, sizeof *stick);
    }
}

TEST_F(HaccpRotation, ExportOfTheArchivesMovesThemToTheStick)
{
    write_logs(10);
    ASSERT_EQ(rotate(1), 0);
    write_logs(17);
    plug_stick(root);
    export_haccp_archive_usb();
    ASSERT_EQ(wait_job(), 0);
    // The files of 10 March were archived by the rotation, while those of 17 March were still
    // current logs when the export began. It must therefore archive the current logs before it
    // moves the folders.
    for (const char *name : {"haccp20260310.csv", "haccp20260317.csv", "haccp_cl_20260310.csv", "haccp_cl_20260317.csv"})
        EXPECT_TRUE(root.exists(std::string(kStickFolder) + "/" + name)) << name;
    EXPECT_TRUE(archives().empty());
    EXPECT_TRUE(archives(HACCP_CLEANING_ARCHIVES).empty());
    EXPECT_FALSE(root.exists(HACCP_COOKING_CSV)) << "the current cooking log went with its archive";
    EXPECT_TRUE(root.exists(HACCP_CLEANING_CSV)) << "the current cleaning log stays";
}

TEST_F(HaccpRotation, ExportsNeverOverwriteAnotherLogOnTheStick)
{
    // The archive export moves a log of 10 March to the stick and off the
    // oven; a second log begun that day then takes the same archive name on
    // the oven, but it must not take the first one's place on the stick.
    plug_stick(root);
    write_logs(10);
    const std::string first = file_text(root, HACCP_COOKING_CSV);
    const std::string first_cleaning = file_text(root, HACCP_CLEANING_CSV);
    ASSERT_EQ(rotate(1), 0);
    export_haccp_archive_usb();
    ASSERT_EQ(wait_job(), 0);

    // The first log began at 09:00 and this one at 14:00 on the same date, so they differ in
    // content but compete for the same file name.
    write_logs(10, 2, 14);
    const std::string second = file_text(root, HACCP_COOKING_CSV);
    const std::string second_cleaning = file_text(root, HACCP_CLEANING_CSV);
    haccp_space_state = 0;
    export_haccp_current_usb();
    ASSERT_EQ(wait_job(), 0);
    // The stick's unnumbered files must still be the first log, although the oven's archive folder
    // no longer holds it to show that the name is taken.
    EXPECT_EQ(file_text(root, std::string(kStickFolder) + "/haccp20260310.csv"), first);
    EXPECT_EQ(file_text(root, std::string(kStickFolder) + "/haccp_cl_20260310.csv"), first_cleaning);

    // Exported again with the archives, the second log keeps its one copy.
    ASSERT_EQ(rotate(1), 0);
    export_haccp_archive_usb();
    ASSERT_EQ(wait_job(), 0);
    EXPECT_FALSE(error_marker());
    EXPECT_TRUE(archives().empty());
    EXPECT_TRUE(archives(HACCP_CLEANING_ARCHIVES).empty());
    const std::map<std::string, std::string> want = {{"haccp20260310.csv", first},
                                                     {"haccp20260310_001.csv", second},
                                                     {"haccp_cl_20260310.csv", first_cleaning},
                                                     {"haccp_cl_20260310_001.csv", second_cleaning}};
    std::map<std::string, std::string> stick;
    for (const std::string &name : log_folder_files(kStickFolder))
        stick[name] = file_text(root, std::string(kStickFolder) + "/" + name);
    // Comparing the whole folder also catches a surplus file, such as a second copy of the second
    // log under another number.
    EXPECT_EQ(stick, want);
}

// These exports end before any child is started: they go straight to the result screen with two
// lines of explanation, so there is no wait_job() here.
TEST_F(HaccpRotation, ExportsThatCannotStartSayWhy)
{
    struct Case {
        const char *what;
        bool stick;
        bool logs;
        void (*job)();
        std::u16string line1, line2;
    };
    const Case cases[] = {
        {"current logs, no stick", false, true, export_haccp_current_usb, u"USB stick not found", u"Insert a USB stick"},
        {"archives, no stick", false, true, export_haccp_archive_usb, u"USB stick not found", u"Insert a USB stick"},
        {"current logs, none", true, false, export_haccp_current_usb, u"No HACCP data", u"Nothing to export"},
        {"archives, only cleaning archives", true, true, export_haccp_archive_usb, u"No HACCP data",
         u"Nothing to export"},
    };
    // The expected lines are real texts from the string table, so it must be loaded before the
    // first message is built.
    load_language_list();
    load_string_table();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset_log_world();
        // Removing the device file unplugs a stick that an earlier case put in.
        ASSERT_EQ(run_command("rm -rf '" + host("/database/log") + "'/* '" + host("/dev/sda1") + "'"), 0);
        if (c.stick)
            plug_stick(root);
        if (c.logs) {
            // The current cooking log is removed again, so only cleaning data remains: a current
            // cleaning log and one cleaning archive. That alone is not enough for the archive
            // export.
            write_logs(10, 1);
            (void)remove_log_file(HACCP_COOKING_CSV);
            root.write_file("/database/log/haccp_cl/haccp_cl_20260101.csv", "x");
        }
        c.job();
        EXPECT_EQ(screen_code, SCREEN_JOB_DONE_HACCP);
        EXPECT_EQ(previous_screen, SCREEN_HACCP_MENU);
        EXPECT_EQ(previous_page, 721);
        EXPECT_EQ(std::u16string(text_slots[1].data()), c.line1);
        EXPECT_EQ(std::u16string(text_slots[2].data()), c.line2);
        EXPECT_EQ(std::u16string(text_slots[3].data()), u"OK");
        // The mount point in the test root is a symbolic link, so its absence shows that a stick
        // mounted for the attempt was released again.
        EXPECT_FALSE(std::filesystem::is_symlink(host(USB_MOUNT_POINT))) << "the stick is not left mounted";
    }
}

TEST(UsbStick, SerialFileName)
{
    struct Case {
        const char16_t *serial;
        const char *want;
    };
    // The result becomes a folder name on the stick, so an empty serial and one with a slash, a
    // leading dash, a control character or a letter outside ASCII all give the fallback. Dots are
    // allowed inside a name, but ".." alone is not.
    const Case cases[] = {
        {u"N.D.", "N.D."},     {u"KV-12345", "KV-12345"}, {u"", "NO_SERIAL"},   {u"..", "NO_SERIAL"},
        {u"a/b", "NO_SERIAL"}, {u"-rf", "NO_SERIAL"},     {u"a\nb", "NO_SERIAL"}, {u"x\u012fy", "NO_SERIAL"},
    };
    for (const Case &c : cases) {
        // Clearing first keeps the tail of a longer earlier serial from surviving behind a shorter
        // one.
        serial_number.fill(0);
        wide_copy(serial_number, c.serial);
        EXPECT_EQ(serial_file_name(), c.want);
    }
    // This test has no fixture and the serial number is a global, so the value that kStickFolder
    // relies on is put back by hand.
    wide_copy(serial_number, u"N.D.");
}
