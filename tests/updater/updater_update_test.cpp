// Updates end to end against the simulator, with stick folders made by
// scripts/make_update: every step together (loose files and the package
// form), each step alone, every failure the summary must name while the
// rest still goes in, the parameter question, the flash erase, the touch
// calibration, and a second update after an interrupted one.
#include "updater_test_support.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Turns a wait status into one number to compare. A normal exit gives 0 to 255; anything else
// lands far below zero, so it cannot be mistaken for an expected code. Killed by SIGKILL (status
// 9) gives -1009, and the -1 that wait_exit returns on a time-out gives -999.
int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - status; }

// The log writes a screen as its number followed by its lines in brackets. The tests look for this
// whole text, so an error line on screen 17 in place of these lines makes the search fail.
constexpr const char *kCompleted = "screen 17: [Update completed] [Disconnect USB stick] [and reboot the oven]";

// 300010 bytes, well inside the 2 MiB partition. The different text at the end makes a copy that
// stops early show up in a comparison. Name and content are the same on each call, so a check can
// call this again to get what it compares with.
std::string kernel_image() { return test_file("zImage", std::string(300000, 'K') + "kernel end"); }
// Returns the path, not the bytes. The name is part of the content, so two firmware files with
// different names can be told apart after installation, even when both have the same length, as
// FW0100.BIN and FW0200.BIN do.
std::string new_firmware(const char *name = "fw.bin") { return test_file(name, std::string(5000, 'F') + name); }
// A script that logs its own calls. The dollar signs reach the file unexpanded, so PANEL_ROOT and
// the arguments are filled in when the script runs. The word "new" sets its lines apart from those
// of the program it replaces.
std::string new_shutdown()
{
    return test_file("shutdown", "#!/bin/sh\necho \"new shutdown $*\" >> \"$PANEL_ROOT/var/tmp/shutdown_called\"\n", true);
}
// Logs under the name relayprog2, so a line in the call log shows which of the two programs, the
// installed one or the one from the stick, was run.
std::string new_relayprog()
{
    return test_file("relayprog", "#!/bin/sh\necho \"relayprog2 $*\" >> \"$PANEL_ROOT/var/tmp/relayprog_called\"\n", true);
}
// Stays alive for 1000 seconds, so the updater finds a main that keeps running after it was
// started.
std::string small_main() { return test_file("main", "#!/bin/sh\n# main of the update\nsleep 1000\n", true); }

// Compares just the first content.size() bytes, because a partition is longer than the image
// written to it. The first argument is the bytes themselves, the second a path. A missing or
// shorter file gives a gcount below the size and so false.
bool starts_with_file(const std::string &content, const std::string &host_file)
{
    std::ifstream in(host_file, std::ios::binary);
    std::string head(content.size(), '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    return in.gcount() == static_cast<std::streamsize>(content.size()) && head == content;
}

// Reads the whole file in binary. A file that cannot be opened gives an empty string and no error,
// so a wrong path shows up as a failed comparison in the caller.
std::string file_of(const std::string &host_file)
{
    std::ifstream in(host_file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Databases for a stick: the installation's own, with user_version 7 on
// three of them and a parameter 312 more in parametri.db.
std::string changed_databases(const TempRoot &root)
{
    // test_file is used here just to get a path in the build's directory; the databases go into a
    // directory beside that file, named with ".d" added.
    const std::string dir = test_file("db", "") + ".d";
    // The directory is cleared first, because its path is the same on each call and databases from
    // an earlier root would otherwise stay in it. The glob stands outside the quotes so that the
    // shell expands it.
    EXPECT_EQ(run_command("rm -rf '" + dir + "' && mkdir -p '" + dir + "' && cp '" + root.host("/database") + "'/*.db '" +
                          dir + "/'"),
              0);
    // user_version is a number in the SQLite file header. Setting it marks the file without
    // touching a table, so reading 7 on the oven later proves that the stick's copy was installed.
    for (const char *db : {"lingue.db", "morvel.db", "utente.db"})
        EXPECT_EQ(run_command("sqlite3 '" + dir + "/" + db + "' 'PRAGMA user_version=7'"), 0);
    // Copies the row of parameter 1 under the new number, and its names in LINGUA_PARAMETRI as
    // well, so the added parameter has a text in each language that parameter 1 has.
    EXPECT_EQ(run_command("sqlite3 '" + dir + "/parametri.db' \"INSERT INTO PARAMETRI SELECT 312, TIPO_FORNO, NOME, "
                          "DEFAULT_VALUE, MIN_VALUE, MAX_VALUE, UNITA_MISURA, SET_VALUE, DEC, 312, 312 FROM PARAMETRI "
                          "WHERE NUMERO=1; INSERT INTO LINGUA_PARAMETRI SELECT 312, LINGUA, 'P312' FROM "
                          "LINGUA_PARAMETRI WHERE NUMERO=1;\""),
              0);
    // Each option is added with a leading space, so callers can append the result straight after
    // another option, as in "--main" + changed_databases(root).
    std::string args;
    for (const char *db : {"lingue.db", "morvel.db", "utente.db", "parametri.db", "conf_macchina.db",
                           "stati_macchina.db", "SAFE_stati_macchina.db"})
        args += " --database '" + dir + "/" + db + "'";
    return args;
}

// The result is text: compare with "7", not 7. A missing or unreadable database gives "" or an
// "error: ..." text, which fails that comparison too.
std::string user_version(const TempRoot &root, const char *db)
{
    return sql_value(root.host(std::string("/database/") + db), "PRAGMA user_version");
}

// Creates five files the deletion has to remove, two of them inside directories, and
// logallarmi.db, which lies beside them and has to survive.
void haccp_logs(const TempRoot &root)
{
    EXPECT_EQ(run_command("cd '" + root.host("/database/log") + "' && mkdir -p haccp tarnel_haccp && touch haccp.db "
                          "haccp.csv haccp/2024.csv tarnel_haccp.csv tarnel_haccp/a.csv logallarmi.db"),
              0);
}

// True when the five files are gone and logallarmi.db is still there, so a deletion that empties
// the whole log directory gives false as well. The two directories themselves are not looked at.
bool haccp_logs_gone(const TempRoot &root)
{
    return !root.exists("/database/log/haccp.db") && !root.exists("/database/log/haccp.csv") &&
           !root.exists("/database/log/haccp/2024.csv") && !root.exists("/database/log/tarnel_haccp.csv") &&
           !root.exists("/database/log/tarnel_haccp/a.csv") && root.exists("/database/log/logallarmi.db");
}

// Runs an update through its questions; `params` answers the parameter question.
void run_update(UpdaterRun &run, int params_button = 1, const std::string &pictures = "")
{
    // The ASSERT macros return from the function they stand in, which is why this helper returns
    // void. After a failed one the calling test goes on with its own checks.
    run.start();
    // The colon belongs to the search text: without it, "screen 1" would also be found in "screen
    // 17".
    ASSERT_TRUE(run.wait_output("screen 0:")) << run.output();
    if (!pictures.empty())
        run.screenshot(pictures + "_1_ask_update");
    run.confirm_left();
    // Not every update asks about the parameters, so the wait also ends when the program does.
    // Waiting for the question alone would use up the full 120 seconds on a stick without
    // parametri.db.
    ASSERT_TRUE(wait_until([&] { return run.output().find("screen 1:") != std::string::npos || !run.running(); }, 120))
        << run.output();
    // The output is read again, because the wait may have ended through the program's exit. In
    // that case there is no question to answer and no button is pressed.
    if (run.output().find("screen 1:") != std::string::npos) {
        if (!pictures.empty())
            run.screenshot(pictures + "_2_ask_params");
        // 0 presses the left button, OVERWRITE; any other value presses the right one, APPEND.
        if (params_button == 0)
            run.confirm_left();
        else
            run.confirm_right();
    }
    // 0 is the exit code after an update, also when its summary names errors. A start without a
    // stick ends with 1 in the tests below.
    ASSERT_EQ(exit_code(run.wait_exit()), 0) << run.output();
    // The program has already ended here; the summary is still in the frame buffer, so the picture
    // can be taken afterwards.
    if (!pictures.empty())
        run.screenshot(pictures + "_3_summary");
}

} // namespace

// The parameter chooses the form of the stick: false for loose files, true for a package.
class UpdaterEveryStep : public ::testing::TestWithParam<bool> {};

TEST_P(UpdaterEveryStep, InstallsWhatTheStickCarries)
{
    const bool package = GetParam();
    UpdaterRun run;
    TempRoot &root = run.root();
    // The logs have to exist before the update, or their deletion could not be seen.
    haccp_logs(root);
    const std::string zimage = kernel_image(), firmware = new_firmware(), relayprog = new_relayprog(),
                      shutdown = new_shutdown();
    const std::string param_sql = test_file("upd.sql", "UPDATE PARAMETRI SET SET_VALUE=2 WHERE NUMERO=2;\n");
    const std::string counters_sql = test_file("cc.sql", "UPDATE CONTATORI SET SCHEDA_ON=4242;\n");
    // The databases are copied from the root while this command line is put together, so they
    // carry the oven's state from before the update. The two markers ask for the deletion of the
    // HACCP logs and for a forced flash of the relay board.
    make_update(run.stick(), "--main" + changed_databases(root) + " --kernel " + zimage + " --relay-fw " + firmware +
                                 " --relayprog " + relayprog + " --shutdown " + shutdown + " --param-sql " + param_sql +
                                 " --counters-sql " + counters_sql + " --marker CleanHaccpLog --marker OverWBRFWVer" +
                                 (package ? " --package T1 --crlf" : ""));
    if (package) {
        // Loose files beside a package do not count.
        root.write_file("/media/sda1/zImage", "not the kernel");
        root.write_file("/media/sda1/basekelvra.bin", "not the firmware");
        root.write_file("/media/sda1/lingue.db", "not a database");
    }
    // An installation under the name basekelvra.bin has to remove this file; the check further
    // down expects exactly one of the two names to be left.
    root.write_file("/usr/bin/basekelvranew.bin", "old firmware under the new name");
    run.insert_stick();
    // Button 1 is APPEND, so parameter 312 comes in while the oven keeps its parameter table.
    run_update(run, 1, package ? "package" : "loose");
    const std::string out = run.output();
    EXPECT_NE(out.find(kCompleted), std::string::npos) << out;
    EXPECT_NE(out.find("chiudo update"), std::string::npos);

    // A comparison of the whole file would fail here: the partition is 2097152 bytes long and the
    // image 300010.
    EXPECT_TRUE(starts_with_file(file_of(zimage), root.host("/dev/mtdblock1")));
    struct stat partition {};
    ASSERT_EQ(stat(root.host("/dev/mtdblock1").c_str(), &partition), 0);
    EXPECT_EQ(partition.st_size, 2 * 1024 * 1024) << "the partition keeps its size";
    EXPECT_EQ(root.read_file("/usr/bin/basekelvra.bin"), file_of(firmware));
    EXPECT_FALSE(root.exists("/usr/bin/basekelvranew.bin"));
    EXPECT_EQ(root.read_file("/usr/bin/relayprog"), file_of(relayprog));
    EXPECT_EQ(root.read_file("/sbin/shutdown"), file_of(shutdown));
    // The new program is not just copied but also started during the update, and its first call
    // leaves this line.
    EXPECT_NE(root.read_file("/var/tmp/shutdown_called").find("new shutdown"), std::string::npos);
    for (const char *db : {"lingue.db", "morvel.db", "utente.db"})
        EXPECT_EQ(user_version(root, db), "7") << db;
    const std::string parameters = root.host("/database/parametri.db");
    EXPECT_EQ(sql_value(parameters, "SELECT MAX(NUMERO) FROM PARAMETRI"), "312") << "appended";
    EXPECT_EQ(sql_value(parameters, "SELECT SET_VALUE FROM PARAMETRI WHERE NUMERO=2"), "2") << "the script ran";
    // The script has no WHERE, so it sets each row; the minimum would reveal a row left at a lower
    // count.
    EXPECT_EQ(sql_value(root.host("/database/conf_macchina.db"), "SELECT MIN(SCHEDA_ON) FROM CONTATORI"), "4242");
    EXPECT_NE(out.find("Update 2/2"), std::string::npos) << "the parameter script and the counter script";
    EXPECT_TRUE(haccp_logs_gone(root));
    // The marker on the stick turns into this request file, which outlives the update. The next
    // boot answers it with the "-f" checked below.
    EXPECT_TRUE(root.exists("/database/log/OWBRV001"));
    // The backup serves an interrupted or failed update. Once the update has succeeded it must go,
    // or the next start would put the old databases back.
    EXPECT_FALSE(root.exists("/database/db_backup.tar.gz"));
    for (const char *left : {"/var/tmp/CleanHaccpLog", "/var/tmp/shutdown.md5"})
        EXPECT_FALSE(root.exists(left)) << left << ": nothing of the update stays for the next one";
    // The lists name their files without a path, so md5sum has to run in that directory. With
    // --status it prints nothing and the result is its exit code.
    EXPECT_EQ(run_command("cd '" + root.host("/usr/bin") + "' && md5sum -c --status mainok.md5 && md5sum -c --status "
                          "maintgz.md5"),
              0)
        << "main's files and its package in place";
    for (const char *db : {"lingue.db", "morvel.db", "utente.db", "parametri.db", "conf_macchina.db",
                           "stati_macchina.db", "SAFE_stati_macchina.db"})
        EXPECT_EQ(integrity(root.host(std::string("/database/") + db)), "ok") << db;
    // lstat rather than stat: in the simulator a mounted file system is a symbolic link at the
    // mount point, and stat would follow it and report a directory in both cases.
    struct stat mount_point {};
    ASSERT_EQ(lstat(root.host("/var/tmp/mnt/usb").c_str(), &mount_point), 0);
    EXPECT_TRUE(S_ISDIR(mount_point.st_mode)) << "the stick unmounted";

    // The next boot: the new relayprog flashes once with force, and main runs.
    run.pull_stick();
    // Emptied so that the comparison below sees the calls of the next boot alone.
    root.write_file("/var/tmp/relayprog_called", "");
    run.start();
    // Without a stick there is nothing to install, and the updater ends with 1 after starting
    // main.
    ASSERT_EQ(exit_code(run.wait_exit()), 1) << run.output();
    // Comparing the whole log proves three things at once: one single call, made by the new
    // program, with the new firmware and the force option.
    EXPECT_EQ(run.relayprog_calls(), "relayprog2 " + root.host("/usr/bin/basekelvra.bin") + " -f\n");
    EXPECT_TRUE(run.main_talks()) << run.output();
}

// Bool() yields false and then true, and the lambda turns them into readable test names.
INSTANTIATE_TEST_SUITE_P(LooseAndPackage, UpdaterEveryStep, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &p) { return p.param ? "Package" : "LooseFiles"; });

// One update with a single part. stick runs first and returns the options for make_update, check
// runs after the program has ended. The name becomes part of the test's name, so it may hold
// letters and digits but no spaces.
struct StepCase {
    const char *name;
    std::function<std::string(UpdaterRun &)> stick; // make_update's parts; may prepare the root
    std::function<void(UpdaterRun &)> check;
};

class UpdaterOneStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(UpdaterOneStep, AloneAsTheOnlyPartOfAnUpdate)
{
    UpdaterRun run;
    // The stick function runs before make_update, since its result is the argument. What it
    // changes in the root is therefore in place before the stick is built and before the updater
    // starts.
    make_update(run.stick(), GetParam().stick(run));
    run.insert_stick();
    run_update(run);
    EXPECT_NE(run.output().find(kCompleted), std::string::npos) << run.output();
    EXPECT_EQ(run.output().find("screen 1:"), std::string::npos) << "no parameter question without parametri.db";
    GetParam().check(run);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, UpdaterOneStep,
    ::testing::Values(
        StepCase{"Kernel", [](UpdaterRun &) { return "--kernel " + kernel_image(); },
                 [](UpdaterRun &r) { EXPECT_TRUE(starts_with_file(file_of(kernel_image()), r.root().host("/dev/mtdblock1"))); }},
        StepCase{"Databases",
                 [](UpdaterRun &r) {
                     // The mark is set on a second copy in a directory of its own, which lets the
                     // file keep the name lingue.db that the updater installs it under.
                     const std::string db = test_file("lingue.db", r.root().read_file("/database/lingue.db"));
                     EXPECT_EQ(run_command("mkdir -p " + db + ".d && cp " + db + " " + db + ".d/lingue.db && sqlite3 " +
                                           db + ".d/lingue.db 'PRAGMA user_version=7'"),
                               0);
                     return "--database " + db + ".d/lingue.db";
                 },
                 [](UpdaterRun &r) {
                     EXPECT_EQ(user_version(r.root(), "lingue.db"), "7");
                     EXPECT_FALSE(r.root().exists("/database/db_backup.tar.gz"));
                 }},
        StepCase{"DatabasesOnAnOvenThatHasNone",
                 [](UpdaterRun &r) {
                     // The databases the oven lost come back from a stick: there is nothing to back up first.
                     const std::string db = test_file("lingue.db", r.root().read_file("/database/lingue.db"));
                     // The order matters: lingue.db was read from the root above, and the rm at
                     // the end of this command takes away the oven's databases, that one included.
                     EXPECT_EQ(run_command("mkdir -p " + db + ".d && cp " + db + " " + db + ".d/lingue.db && sqlite3 " +
                                           db + ".d/lingue.db 'PRAGMA user_version=7' && rm '" +
                                           r.root().host("/database") + "'/*.db"),
                               0);
                     return "--database " + db + ".d/lingue.db";
                 },
                 [](UpdaterRun &r) {
                     EXPECT_EQ(user_version(r.root(), "lingue.db"), "7");
                     // This file marks a finished backup. With no databases to save, the update
                     // must neither leave such a mark nor fail for want of a backup.
                     EXPECT_FALSE(r.root().exists("/database/db_backupok"));
                 }},
        StepCase{"Main", [](UpdaterRun &) { return "--main-program " + small_main(); },
                 [](UpdaterRun &r) {
                     EXPECT_EQ(r.root().read_file("/usr/bin/main"), file_of(small_main()));
                     EXPECT_EQ(run_command("cd '" + r.root().host("/usr/bin") + "' && md5sum -c --status mainok.md5"), 0);
                     // The package itself is kept beside the program, byte for byte as on the
                     // stick, in addition to the files unpacked from it.
                     EXPECT_EQ(r.root().read_file("/usr/bin/maintgz.tar.gz"), r.root().read_file("/media/sda1/maintgz.tar.gz"));
                 }},
        StepCase{"RelayFirmware",
                 [](UpdaterRun &r) {
                     // An older firmware under the other name, which the installation has to clear
                     // away.
                     r.root().write_file("/usr/bin/basekelvranew.bin", "old");
                     return "--relay-fw " + new_firmware();
                 },
                 [](UpdaterRun &r) {
                     EXPECT_EQ(r.root().read_file("/usr/bin/basekelvra.bin"), file_of(new_firmware()));
                     EXPECT_FALSE(r.root().exists("/usr/bin/basekelvranew.bin"));
                     EXPECT_FALSE(r.root().exists("/database/log/OWBRV001")) << "no forced request asked";
                 }},
        StepCase{"NewRelayFirmware", [](UpdaterRun &) { return "--relay-fw-new " + new_firmware("FW0200.BIN"); },
                 [](UpdaterRun &r) {
                     // The file is installed under a fixed name, whatever it was called on the
                     // stick, and the firmware under the other name is removed. This is the mirror
                     // image of the case above.
                     EXPECT_EQ(r.root().read_file("/usr/bin/basekelvranew.bin"), file_of(new_firmware("FW0200.BIN")));
                     EXPECT_FALSE(r.root().exists("/usr/bin/basekelvra.bin"));
                 }},
        StepCase{"Relayprog", [](UpdaterRun &) { return "--relayprog " + new_relayprog(); },
                 [](UpdaterRun &r) {
                     EXPECT_EQ(r.root().read_file("/usr/bin/relayprog"), file_of(new_relayprog()));
                     // The content alone is not enough: without the execute bit the next boot
                     // could not run the program.
                     EXPECT_EQ(access(r.root().host("/usr/bin/relayprog").c_str(), X_OK), 0);
                 }},
        StepCase{"Shutdown", [](UpdaterRun &) { return "--shutdown " + new_shutdown(); },
                 [](UpdaterRun &r) {
                     EXPECT_EQ(r.root().read_file("/sbin/shutdown"), file_of(new_shutdown()));
                     // The program is started without waiting for it to finish, so its line may
                     // appear in the log after the updater has ended.
                     EXPECT_TRUE(wait_until([&] {
                         return r.root().read_file("/var/tmp/shutdown_called").find("new shutdown") != std::string::npos;
                     }));
                 }},
        StepCase{"ParameterScript",
                 [](UpdaterRun &) {
                     return "--param-sql " + test_file("p.sql", "UPDATE PARAMETRI SET SET_VALUE=3 WHERE NUMERO=2;\n"
                                                                "UPDATE PARAMETRI SET SET_VALUE=4 WHERE NUMERO=4;\n");
                 },
                 [](UpdaterRun &r) {
                     EXPECT_EQ(sql_value(r.root().host("/database/parametri.db"),
                                         "SELECT GROUP_CONCAT(SET_VALUE) FROM PARAMETRI WHERE NUMERO IN (2, 4)"),
                               "3,4");
                     // The total follows the newlines, not the statements: two statements that
                     // each end in a newline count as 3, the empty rest after the last newline
                     // included. The counter script below has no newline and counts as 1.
                     EXPECT_NE(r.output().find("Update 3/3"), std::string::npos);
                 }},
        StepCase{"CounterScript",
                 [](UpdaterRun &) { return "--counters-sql " + test_file("c.sql", "UPDATE CONTATORI SET SCHEDA_ON=9;"); },
                 [](UpdaterRun &r) {
                     EXPECT_EQ(sql_value(r.root().host("/database/conf_macchina.db"),
                                         "SELECT MAX(SCHEDA_ON) FROM CONTATORI"),
                               "9");
                     EXPECT_NE(r.output().find("Update 1/1"), std::string::npos);
                 }},
        StepCase{"HaccpDeletion",
                 [](UpdaterRun &r) {
                     haccp_logs(r.root());
                     return std::string("--marker CleanHaccpLog");
                 },
                 [](UpdaterRun &r) { EXPECT_TRUE(haccp_logs_gone(r.root())); }}),
    [](const ::testing::TestParamInfo<StepCase> &p) { return std::string(p.param.name); });

// One thing that goes wrong in an update. The order is stick, make_update, spoil, the run, check.
// spoil can therefore damage the finished stick or the root without make_update noticing.
struct FailureCase {
    const char *name;
    std::function<std::string(UpdaterRun &)> stick;
    std::function<void(UpdaterRun &)> spoil; // after make_update
    std::vector<const char *> summary;       // lines the summary shows
    std::function<void(UpdaterRun &)> check;
};

class UpdaterFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(UpdaterFailure, IsNamedAndTheRestStillGoesIn)
{
    UpdaterRun run;
    make_update(run.stick(), GetParam().stick(run));
    GetParam().spoil(run);
    run.insert_stick();
    // The case's name goes into the picture names, so each failure leaves its own set of
    // screenshots.
    run_update(run, 1, std::string("failure_") + GetParam().name);
    const std::string out = run.output();
    // Built as one unbroken text. For "Kernel copy" it reads "screen 17: [Found error:] [Kernel
    // copy] [Check updates and restart] [the update process]", so an error that is missing, added
    // or in another order fails the search.
    std::string summary = "screen 17: [Found error:]";
    for (const char *line : GetParam().summary)
        summary += std::string(" [") + line + "]";
    summary += " [Check updates and restart] [the update process]";
    EXPECT_NE(out.find(summary), std::string::npos) << out;
    GetParam().check(run);
}

namespace {

// Replaces the 32 hexadecimal digits at the start of each line and leaves the file names alone:
// the list stays well formed but no longer matches. The pattern is tied to the start of the line,
// so lists with CRLF endings are changed in the same way.
void spoil_list(UpdaterRun &r, const char *list)
{
    EXPECT_EQ(run_command("cd '" + r.stick() + "' && sed -i 's/^[0-9a-f]\\{32\\}/00000000000000000000000000000000/' " + list), 0);
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Failures, UpdaterFailure,
    ::testing::Values(
        FailureCase{"KernelList",
                    [](UpdaterRun &) { return "--kernel " + kernel_image() + " --relay-fw " + new_firmware(); },
                    [](UpdaterRun &r) { spoil_list(r, "zImage.md5"); }, {"Kernel copy"},
                    [](UpdaterRun &r) {
                        // The partition must still be 2 MiB of zero bytes, which means that the
                        // list is checked before the first byte is written. A half-written kernel
                        // would show here.
                        EXPECT_EQ(r.root().read_file("/dev/mtdblock1"), std::string(2 * 1024 * 1024, '\0'));
                        EXPECT_EQ(r.root().read_file("/usr/bin/basekelvra.bin"), file_of(new_firmware()));
                    }},
        FailureCase{"KernelTooLarge",
                    [](UpdaterRun &) {
                        // 3145728 bytes against a partition of 2097152. The checksum is right, so
                        // the size alone has to stop the copy, again before anything is written.
                        return "--kernel " + test_file("big", std::string(3 * 1024 * 1024, 'B')) + " --relay-fw " +
                               new_firmware();
                    },
                    [](UpdaterRun &) {}, {"Kernel copy"},
                    [](UpdaterRun &r) {
                        EXPECT_EQ(r.root().read_file("/dev/mtdblock1"), std::string(2 * 1024 * 1024, '\0'));
                        EXPECT_NE(r.output().find("KERNEL too large"), std::string::npos);
                    }},
        FailureCase{"MainList",
                    [](UpdaterRun &) { return "--main-program " + small_main() + " --relay-fw " + new_firmware(); },
                    [](UpdaterRun &r) { spoil_list(r, "maintgz.md5"); }, {"Process copy"},
                    [](UpdaterRun &r) {
                        EXPECT_NE(r.root().read_file("/usr/bin/main"), file_of(small_main()));
                        EXPECT_EQ(r.root().read_file("/usr/bin/basekelvra.bin"), file_of(new_firmware()));
                    }},
        FailureCase{"MainPackageWithoutItsList",
                    [](UpdaterRun &) { return "--main-program " + small_main(); },
                    [](UpdaterRun &r) {
                        // A package of main alone, with a list that matches it.
                        EXPECT_EQ(run_command("cd '" + r.stick() + "' && mkdir p && cp " + small_main() +
                                              " p/main && tar czf maintgz.tar.gz -C p main && rm -r p && md5sum "
                                              "maintgz.tar.gz > maintgz.md5"),
                                  0);
                    },
                    {"Process copy"},
                    [](UpdaterRun &r) {
                        EXPECT_NE(r.root().read_file("/usr/bin/main"), file_of(small_main())) << "not installed";
                        // The installed list still matches the installed files, so the refused
                        // package has replaced neither of them.
                        EXPECT_EQ(run_command("cd '" + r.root().host("/usr/bin") + "' && md5sum -c --status mainok.md5"), 0);
                    }},
        FailureCase{"ShutdownList", [](UpdaterRun &) { return "--shutdown " + new_shutdown(); },
                    [](UpdaterRun &r) {
                        // This list lies inside the archive, beyond the reach of spoil_list. The
                        // archive is unpacked, the checksum replaced and both files packed again
                        // under the same name.
                        EXPECT_EQ(run_command("cd '" + r.stick() + "' && mkdir s && tar xzf shutdown.tar.gz -C s && sed -i "
                                              "'s/^[0-9a-f]\\{32\\}/00000000000000000000000000000000/' s/shutdown.md5 && tar czf shutdown.tar.gz -C s shutdown "
                                              "shutdown.md5 && rm -r s"),
                                  0);
                    },
                    {"Shutdown copy"},
                    [](UpdaterRun &r) { EXPECT_NE(r.root().read_file("/sbin/shutdown"), file_of(new_shutdown())); }},
        FailureCase{"ShutdownNotMoved", [](UpdaterRun &) { return "--shutdown " + new_shutdown(); },
                    [](UpdaterRun &r) {
                        // An mv that cannot put the new program in place.
                        r.root().write_file("/usr/bin/mv", "#!/bin/sh\n[ \"$1\" = shutdown ] && exit 1\nexec /bin/mv \"$@\"\n");
                        EXPECT_EQ(chmod(r.root().host("/usr/bin/mv").c_str(), 0755), 0);
                    },
                    {"Shutdown copy"},
                    [](UpdaterRun &r) {
                        EXPECT_NE(r.root().read_file("/sbin/shutdown"), file_of(new_shutdown()));
                        // The comparison is exact: one line with nothing after the space, so one
                        // call without arguments. It is a wait because the program runs on its own
                        // after being started.
                        EXPECT_TRUE(wait_until([&] { return r.root().read_file("/var/tmp/shutdown_called") == "shutdown \n"; }))
                            << "the installed shutdown program, stopped for the new one, runs again";
                    }},
        FailureCase{"RelayFirmwareNotWritable",
                    [](UpdaterRun &r) {
                        r.root().write_file("/usr/bin/basekelvranew.bin", "the firmware in use");
                        return "--relay-fw " + new_firmware();
                    },
                    [](UpdaterRun &r) {
                        // A directory with an entry in it takes the place of the file, and a file
                        // can be neither written nor renamed over it. This fails for root as well,
                        // where removing write permission would not.
                        EXPECT_EQ(run_command("rm '" + r.root().host("/usr/bin/basekelvra.bin") + "' && mkdir -p '" +
                                              r.root().host("/usr/bin/basekelvra.bin/x") + "'"),
                                  0);
                    },
                    {"Relay board copy"},
                    [](UpdaterRun &r) {
                        EXPECT_EQ(r.root().read_file("/usr/bin/basekelvranew.bin"), "the firmware in use")
                            << "the old firmware stays while the new one is not in place";
                    }},
        FailureCase{"DatabaseCopy",
                    [](UpdaterRun &r) {
                        // A copy of lingue.db under another name, so a valid database arrives as
                        // helpmo.db. The firmware beside it shows that the later steps still run.
                        return "--database " + test_file("helpmo.db", r.root().read_file("/database/lingue.db")) +
                               " --relay-fw " + new_firmware();
                    },
                    [](UpdaterRun &r) {
                        // Two changes: a marked lingue.db joins the stick, and a directory blocks
                        // the name helpmo.db.part, under which the new file is first written. One
                        // database thus goes in and the other fails, which leaves the oven with a
                        // mixed set.
                        EXPECT_EQ(run_command("cd '" + r.stick() + "' && cp '" +
                                              r.root().host("/database/lingue.db") + "' lingue.db && sqlite3 lingue.db "
                                              "'PRAGMA user_version=7' && mkdir -p '" +
                                              r.root().host("/database/helpmo.db.part/x") + "'"),
                                  0);
                    },
                    {"Database copy"},
                    [](UpdaterRun &r) {
                        EXPECT_EQ(r.root().read_file("/usr/bin/basekelvra.bin"), file_of(new_firmware()));
                        // The backup stays, so the next start puts the previous databases back whole.
                        EXPECT_TRUE(r.root().exists("/database/db_backup.tar.gz"));
                        EXPECT_TRUE(r.root().exists("/database/db_backupok"));
                        // lingue.db was already replaced when the other copy failed. This is the
                        // mixed state that the start below has to undo.
                        EXPECT_EQ(user_version(r.root(), "lingue.db"), "7");
                        r.pull_stick();
                        r.start();
                        EXPECT_EQ(exit_code(r.wait_exit()), 1) << r.output();
                        // The mark is gone, so the database from before the update is back. The
                        // backup is removed after that, or each later boot would restore it again.
                        EXPECT_NE(user_version(r.root(), "lingue.db"), "7") << r.output();
                        EXPECT_FALSE(r.root().exists("/database/db_backup.tar.gz"));
                    }},
        FailureCase{"PackageList",
                    [](UpdaterRun &r) {
                        return "--relay-fw " + new_firmware() + " --database " + r.root().host("/database/lingue.db") +
                               " --package X --crlf";
                    },
                    [](UpdaterRun &r) { spoil_list(r, "KelvraUpdate_X.md5"); }, {"Packed update error"},
                    [](UpdaterRun &r) {
                        EXPECT_NE(r.root().read_file("/usr/bin/basekelvra.bin"), file_of(new_firmware()));
                        // Each step announces itself with a text ending in "... ". A package whose
                        // list does not match has to be refused before the first of them.
                        EXPECT_EQ(r.output().find("... "), std::string::npos) << "no step ran";
                    }},
        FailureCase{"PackageTruncated", [](UpdaterRun &) { return "--relay-fw " + new_firmware() + " --main --package X"; },
                    [](UpdaterRun &r) {
                        // The list is made again for the shortened package, so the checksum passes
                        // and the unpacking has to notice the damage. The package needs --main for
                        // its size: a firmware of 5006 bytes alone would stay below the 100000
                        // bytes kept, and nothing would be cut.
                        EXPECT_EQ(run_command("cd '" + r.stick() + "' && head -c 100000 KelvraUpdate_X.tar.gz > "
                                              "KelvraUpdate.tar.gz && md5sum KelvraUpdate.tar.gz > KelvraUpdate_X.md5 && "
                                              "mv KelvraUpdate.tar.gz KelvraUpdate_X.tar.gz"),
                                  0);
                    },
                    {"Packed update error"},
                    [](UpdaterRun &r) { EXPECT_NE(r.root().read_file("/usr/bin/basekelvra.bin"), file_of(new_firmware())); }},
        FailureCase{"PackageOnAFullDisk", [](UpdaterRun &) { return "--relay-fw " + new_firmware() + " --main --package X"; },
                    [](UpdaterRun &r) {
                        // The package and its list are intact here; there is no room to unpack it.
                        // 4 << 20 is 4194304, of which 200000 are free. The limits are set before
                        // the updater starts, so the unpacking is the step that meets them.
                        DeviceStandin *disk = r.root().device("/dev/rootfs");
                        disk->space_total = 4 << 20;
                        disk->space_free = 200000;
                        disk->mode = STORAGE_LIMITED;
                    },
                    {"Packed update error"},
                    [](UpdaterRun &r) { EXPECT_NE(r.root().read_file("/usr/bin/basekelvra.bin"), file_of(new_firmware())); }}),
    [](const ::testing::TestParamInfo<FailureCase> &p) { return std::string(p.param.name); });

TEST(UpdaterRelayFirmware, OfTwoFirmwareFilesOneIsInstalled)
{
    UpdaterRun run;
    make_update(run.stick(), "--relay-fw-new " + new_firmware("FW0100.BIN"));
    // The second file is added by hand after make_update has finished, which puts two candidates
    // for the same place on the stick.
    ASSERT_EQ(run_command("cp " + new_firmware("FW0200.BIN") + " '" + run.stick() + "/FW0200.BIN'"), 0);
    run.insert_stick();
    run_update(run);
    EXPECT_NE(run.output().find(kCompleted), std::string::npos) << run.output();
    // The two contents differ in the name at their end, so this tells which file was taken:
    // FW0200.BIN, the one with the higher number.
    EXPECT_EQ(run.root().read_file("/usr/bin/basekelvranew.bin"), file_of(new_firmware("FW0200.BIN")));
    EXPECT_FALSE(run.root().exists("/usr/bin/basekelvra.bin")) << "the old one goes once the new one is in place";
}

TEST(UpdaterParameters, OverwriteAppendOrTheCustomersOwn)
{
    struct Case {
        const char *what;
        int button;
        bool clienti;
        const char *p1;   // SET_VALUE of parameter 1 afterwards: the oven's own (111), or the new file's (nullptr)
        bool merged;      // parameter 312 came in
    };
    // The third case presses OVERWRITE but expects what APPEND gives: with Clienti.txt on the
    // stick the oven's own value 111 stays, and parameter 312 still comes in.
    const Case cases[] = {
        {"OVERWRITE", 0, false, nullptr, true},
        {"APPEND", 1, false, "111", true},
        {"OVERWRITE with Clienti.txt on the stick", 0, true, "111", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UpdaterRun run;
        TempRoot &root = run.root();
        // Taken before parameter 1 is changed below, so the stick holds the original value and the
        // oven 111. In the other order both would hold 111 and the outcomes could not be told
        // apart.
        const std::string stick = changed_databases(root);
        const std::string offered_p1 =
            sql_value(root.host("/database/parametri.db"), "SELECT SET_VALUE FROM PARAMETRI WHERE NUMERO=1");
        root.set_parameter(1, 111);
        root.write_file("/database/parametri_a.db", "another edition");
        make_update(run.stick(), stick + (c.clienti ? " --marker Clienti.txt" : ""));
        run.insert_stick();
        run_update(run, c.button, c.button == 1 ? "parameters_append" : "");
        EXPECT_NE(run.output().find(kCompleted), std::string::npos) << run.output();
        const std::string p = root.host("/database/parametri.db");
        // nullptr stands for the stick's value, which is read from the database at run time and so
        // cannot be written in the table.
        EXPECT_EQ(sql_value(p, "SELECT SET_VALUE FROM PARAMETRI WHERE NUMERO=1"), c.p1 ? c.p1 : offered_p1);
        EXPECT_EQ(sql_value(p, "SELECT COUNT(*) FROM PARAMETRI WHERE NUMERO=312"), c.merged ? "1" : "0");
        EXPECT_FALSE(root.exists("/database/parametri_a.db"));
        EXPECT_FALSE(root.exists("/database/db_backup.tar.gz"));
        EXPECT_EQ(integrity(p), "ok");
    }
}

TEST(UpdaterFlashErase, OfferedOnLaterKernelsAndDoneOnlyWhenAsked)
{
    struct Case {
        const char *what;
        const char *release;
        int button; // -1: no question
        int status; // the flash's status register
        const char *summary;
    };
    // The build is the number after the underscore: 7 gets no question, 8 and 85 do. The last case
    // has the status 255 for a flash that does not answer, which must end in an error and not in
    // an erase.
    const Case cases[] = {
        {"kernel build 7: not offered", "2.6.29_7", -1, 0, kCompleted},
        {"NO", "2.6.29_8", 0, 0, kCompleted},
        {"ERASE, busy for three reads", "2.6.29_85", 1, 0, kCompleted},
        {"ERASE without a flash", "2.6.29_85", 1, 255, "[Found error:] [Flash erase error]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UpdaterRun run;
        // Set before start(), which hands these variables to the program.
        run.env = {{"PANEL_KERNEL_RELEASE", c.release}};
        DeviceStandin *flash = run.root().device("/dev/flash_seriale");
        // value is what the status register reads once the flash is idle; mode is the number of
        // reads that report it busy after the erase has begun.
        flash->value = c.status;
        flash->mode = 3;
        make_update(run.stick(), "--marker dFsAuTo0x01 --relay-fw " + new_firmware());
        // A file whose disappearance shows that the erase reached the flash's contents.
        run.root().write_file("/media/mtdblock3/parametri.tar.gz", "a backup on the flash");
        run.insert_stick();
        // The steps of run_update are written out here because this update asks on screen 6, which
        // that helper does not answer.
        run.start();
        ASSERT_TRUE(run.wait_output("screen 0:")) << run.output();
        run.confirm_left();
        if (c.button >= 0) {
            ASSERT_TRUE(run.wait_output("screen 6:")) << run.output();
            if (c.button == 1)
                run.screenshot("erase_question");
            c.button == 1 ? run.confirm_right() : run.confirm_left();
        }
        // This also covers the case without a question. If one came up all the same, nobody would
        // answer it, wait_exit would time out with -1 and exit_code would give -999.
        ASSERT_EQ(exit_code(run.wait_exit()), 0) << run.output();
        EXPECT_NE(run.output().find(c.summary), std::string::npos) << run.output();
        // Pressing ERASE is not enough; the flash must also answer with a usable status.
        const bool erased = c.button == 1 && c.status == 0;
        EXPECT_EQ(flash->flash_erases, erased ? 1 : 0);
        if (erased) {
            // A serial flash drops its write permission after each operation, so it is given
            // twice: once for the write to the status register and once for the erase.
            EXPECT_EQ(flash->request_count[FLASH_WRITE_ENABLE], 2u);
            EXPECT_EQ(flash->request_count[FLASH_WRITE_STATUS], 1u);
            EXPECT_EQ(flash->last_arg_of[FLASH_WRITE_STATUS], 0) << "every protection bit cleared";
            EXPECT_EQ(flash->request_count[FLASH_READ_STATUS], 5u) << "one before, three busy and one done";
            EXPECT_NE(run.output().find("Erase ok!"), std::string::npos);
            struct stat mount_point {};
            EXPECT_EQ(lstat(run.root().host("/var/tmp/mnt/flash").c_str(), &mount_point), 0);
            // As with the stick, a link at the mount point stands for a mounted file system. It
            // has to be released for the erase and must be back afterwards.
            EXPECT_TRUE(S_ISLNK(mount_point.st_mode)) << "the flash's file system mounted again";
        }
        EXPECT_EQ(run.root().exists("/media/mtdblock3/parametri.tar.gz"), !erased) << "the flash's files";
        EXPECT_EQ(run.root().read_file("/usr/bin/basekelvra.bin"), file_of(new_firmware())) << "the other steps ran";
    }
}

TEST(UpdaterCalibration, RunsAloneAndEndsWithoutASummary)
{
    UpdaterRun run(1.0);
    TempRoot &root = run.root();
    haccp_logs(root);
    // The second marker asks for a step that would normally run. It is there to show that the
    // calibration takes the place of the other steps.
    make_update(run.stick(), "--marker BfxWjSRK0x49 --marker CleanHaccpLog");
    run.insert_stick();
    const std::string calibration_before = root.read_file("/etc/pointercal");
    // A sync that notes the calibration file as it is flushed.
    root.write_file("/usr/bin/sync", "#!/bin/sh\ncp \"$PANEL_ROOT/etc/pointercal\" \"$PANEL_ROOT/var/tmp/pointercal_synced\"\n"
                                     "exec /bin/sync\n");
    // The wrapper keeps the calibration file as it was at the latest sync. If the updater flushed
    // before writing the new values, the copy would hold the old ones and the comparison at the
    // end would fail.
    ASSERT_EQ(chmod(root.host("/usr/bin/sync").c_str(), 0755), 0);
    run.start();
    ASSERT_TRUE(run.wait_output("screen 0:")) << run.output();
    run.confirm_left();
    ASSERT_TRUE(run.wait_output("screen 2:")) << run.output();
    // The cross of the first target (top left, at panel 50, 50) is drawn before a finger comes.
    auto cross_shown = [&] {
        std::ifstream in(root.host("/dev/fb0"), std::ios::binary);
        std::vector<char> frame(768000);
        in.read(frame.data(), static_cast<std::streamsize>(frame.size()));
        const std::size_t at = static_cast<std::size_t>(50 - 20) * 1600 + static_cast<std::size_t>(799 - (750 - 19)) * 2;
        return (static_cast<unsigned char>(frame[at]) | (static_cast<unsigned char>(frame[at + 1]) << 8)) == 0x7C00;
    };
    // Touching before the first target is up could lose the touch, and the points after it would
    // then be out of step.
    ASSERT_TRUE(wait_until(cross_shown, 60)) << run.output();
    // The names and the targets are in the order in which the program asks for the points; the two
    // tables have to be kept in step.
    const char *names[] = {"Top left", "Top right", "Bot right", "Bot left", "Center"};
    const int targets[5][2] = {{50, 50}, {750, 50}, {750, 430}, {50, 430}, {400, 240}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(names[i]);
        // Makes up a touch panel whose raw Y axis runs against the screen: the target 50, 50
        // becomes 250, 1750, the centre 400, 240 becomes 950, 1180, and 750, 430 becomes 1650,
        // 610.
        const int rx = 150 + targets[i][0] * 2, ry = 1900 - targets[i][1] * 3;
        run.panel().sim_ok("tap-raw " + std::to_string(rx) + " " + std::to_string(ry) + " 30 1");
        // The next tap waits until this point is reported, so that two taps cannot fall on the
        // same target.
        ASSERT_TRUE(run.wait_output(std::string(names[i]) + " : X =", 60)) << run.output();
    }
    ASSERT_EQ(exit_code(run.wait_exit()), 0) << run.output();
    EXPECT_EQ(run.output().find("screen 17:"), std::string::npos) << "no summary after a calibration";
    EXPECT_NE(root.read_file("/etc/pointercal"), calibration_before);
    EXPECT_EQ(root.read_file("/var/tmp/pointercal_synced"), root.read_file("/etc/pointercal"))
        << "the new calibration flushed before the oven is switched off";
    EXPECT_FALSE(haccp_logs_gone(root)) << "the logs are kept: the calibration ends the program";
    run.screenshot("calibration_done");
}

TEST(UpdaterInterrupted, ASecondUpdateKeepsTheBackupOfTheFirst)
{
    UpdaterRun run;
    TempRoot &root = run.root();
    // The bytes from before the first attempt; the last comparison needs them, since by then the
    // file has been replaced twice.
    const std::string texts = root.read_file("/database/lingue.db");
    make_update(run.stick(), changed_databases(root));
    run.insert_stick();
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        run.start();
        ASSERT_TRUE(run.wait_output("screen 0:")) << run.output();
        run.confirm_left();
        // By the time this question appears the backup is made and the other databases are copied,
        // so stopping here leaves the oven between the old and the new set.
        ASSERT_TRUE(run.wait_output("screen 1:")) << run.output();
        // SIGKILL gives the program no chance to tidy up, just as a power cut would not.
        run.kill_all(); // the power goes while the question waits
        EXPECT_TRUE(root.exists("/database/db_backup.tar.gz"));
        EXPECT_TRUE(root.exists("/database/db_backupok"));
        EXPECT_EQ(user_version(root, "lingue.db"), "7") << "half installed";
        // The second attempt starts from databases that are already half replaced. A fresh backup
        // would save that state over the good one, so the updater has to keep the first and say
        // so.
        if (attempt == 1) {
            EXPECT_NE(run.output().find("Database backup of an interrupted update kept"), std::string::npos);
        }
    }
    run.pull_stick();
    run.start();
    ASSERT_EQ(exit_code(run.wait_exit()), 1) << run.output();
    // Compared byte for byte. A backup taken during the second attempt would bring back a file
    // with user_version 7 and fail here.
    EXPECT_EQ(root.read_file("/database/lingue.db"), texts) << "the databases from before the first update";
    EXPECT_TRUE(run.main_talks()) << run.output();
}
