// The boot-chain installation and the update hand-over with a stick folder
// of a temporary root, and the service export's report and archive.
#include "data_test_support.h"

#include "data/job_files.h"
#include "data/nameplate.h"
#include "data/service_export.h"
#include "data/update_launch.h"
#include "data/usb_stick.h"
#include "frame/program_frame.h"
#include "platform/device.h"
#include "screen/page_vars.h"

#include <cstdlib>
#include <cstring>
#include "control/cycle_state.h"
#include "control/maintenance_requests.h"
#include "frame/device_helpers.h"
#include "screens/clock_fields.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Prepares a root with loaded texts, no installation marker and a PATH that leads into the root. A
// test then inserts a stick, fills it and calls the code, which reports through text slots and
// marker files. The blocks of a test each create their own object, so each begins uninstalled.
struct StickRoot : DataRoot {
    StickRoot()
    {
        // Language 0 and its string table are loaded first, because the tests compare the slots on
        // the page with entries of that table.
        load_language_list();
        current_language = 0;
        load_string_table();
        // Puts the root's own /usr/bin in front, so that commands looked up by name are found
        // there before those of the host.
        setenv("PATH", (root.host("/usr/bin") + ":" + saved_path).c_str(), 1);
        md5create_ok = 1;
        cycle_flags.fill(0);
        (void)std::remove(root.host(UPDATE_OK_MARKER).c_str());
    }
    // The environment belongs to the process and not to the object, so PATH is put back for the
    // tests that follow.
    ~StickRoot() { setenv("PATH", saved_path.c_str(), 1); }
    // A stick consists of two things here, the storage device and the folder where it is mounted.
    // stick_file() writes into that folder.
    void insert_stick()
    {
        ASSERT_TRUE(dev_create_standin(root.host("/dev/sda1"), DeviceKind::storage));
        ASSERT_EQ(run_command("mkdir -p '" + root.host("/media/sda1") + "'"), 0);
    }
    void stick_file(const std::string &name, const std::string &content) { root.write_file("/media/sda1/" + name, content); }
    // A stick that carries the boot chain, its package checked by its list.
    void boot_chain_stick()
    {
        insert_stick();
        stick_file("updater", "#!/bin/sh\necho updater ran >> \"$PANEL_ROOT/var/tmp/updater_ran\"\n");
        stick_file("relayprog", "relayprog program");
        stick_file("maintgz.tar.gz", "the main package");
        stick_file("mainok.md5", "main files list");
        // md5sum runs inside the folder, so the list holds the bare file name. That lets the same
        // list check the package again after both are copied to /usr/bin.
        ASSERT_EQ(run_command("cd '" + root.host("/media/sda1") + "' && md5sum maintgz.tar.gz > maintgz.md5"), 0);
    }
    // Building the string from the pointer stops at the terminating zero, so leftovers behind the
    // text in the fixed buffer do not disturb a comparison.
    std::u16string slot(int n) { return std::u16string(text_slots[static_cast<std::size_t>(n)].data()); }
    std::u16string text(int n) { return std::u16string(string_table[static_cast<std::size_t>(n)].data()); }
    // A member initialiser runs before the constructor body, so this holds PATH as it was before
    // the root's folder was put in front.
    std::string saved_path = std::getenv("PATH");
};

} // namespace

// Goes through the installation from the finished state to its failures. A success has to leave
// the marker, the boot script and the checked files; a failure shows its reason on the page and
// must not leave a boot script.
TEST(BootChain, InstalledOnlyWhenWholeAndChecked)
{
    {
        StickRoot s;
        s.root.write_file(UPDATE_OK_MARKER, "");
        screen_code = SCREEN_HOME;
        start_auto_update();
        EXPECT_EQ(screen_code, SCREEN_HOME) << "installed already: nothing shown";
        (void)std::remove(s.root.host(UPDATE_OK_MARKER).c_str());
        start_auto_update();
        EXPECT_EQ(screen_code, SCREEN_UPDATE_NOTE);
        EXPECT_EQ(s.slot(5), s.text(360)) << "no stick";
    }
    {
        StickRoot s;
        s.boot_chain_stick();
        // An older script in the same folder has to give way to the new one, or the boot would run
        // both.
        s.root.write_file("/etc/rcS.d/S89opie", "old boot script");
        start_auto_update();
        EXPECT_EQ(s.slot(5), s.text(459));
        EXPECT_TRUE(s.root.exists(UPDATE_OK_MARKER));
        EXPECT_FALSE(s.root.exists("/etc/rcS.d/S89opie"));
        // Compared as a whole, since this text is what the machine runs at boot.
        EXPECT_EQ(s.root.read_file("/etc/rcS.d/S90main"), "#!/bin/sh\n#Impostato per update automatico QNV\n\n"
                                                         "/sbin/shutdown &\n\n/usr/bin/updater &\n\n");
        EXPECT_EQ(s.root.read_file("/usr/bin/relayprog"), "relayprog program");
        EXPECT_EQ(s.root.read_file("/usr/bin/maintgz.tar.gz"), "the main package");
        // The boot script starts the updater by its path, which needs the execute permission.
        EXPECT_EQ(access(s.root.host("/usr/bin/updater").c_str(), X_OK), 0);
        // Checks the installed copy and not the stick, so damage during copying would show here.
        EXPECT_EQ(run_command("cd '" + s.root.host("/usr/bin") + "' && md5sum -c --status maintgz.md5"), 0);
        EXPECT_FALSE(s.root.exists("/usr/bin/updater.new"));

        // The hand-over: the installed updater replaces the process.
        const pid_t child = fork();
        // A successful exec does not return, so it has to happen in a child; otherwise the test
        // program itself would be replaced.
        if (child == 0) {
            (void)exec_updater();
            // Reached if the exec fails. _exit() ends the child without the exit handlers and
            // buffered output it inherited from the test program.
            _exit(3);
        }
        int status = 0;
        // The child must have ended before its file is read.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_EQ(s.root.read_file("/var/tmp/updater_ran"), "updater ran\n");
    }
    struct Case {
        const char *what;
        const char *missing;
        // This file is taken from an otherwise complete stick, so each message belongs to one
        // cause.
        int line5_text; // 0: a literal
        const char *line5_literal;
    };
    const Case cases[] = {
        {"no updater", "updater", 0, "Updater"},      {"no relayprog", "relayprog", 0, "Relayprog"},
        {"no package", "maintgz.tar.gz", 480, ""},    {"no package list", "maintgz.md5", 481, ""},
        {"no file list", "mainok.md5", 482, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        StickRoot s;
        s.boot_chain_stick();
        ASSERT_EQ(std::remove(s.root.host(std::string("/media/sda1/") + c.missing).c_str()), 0);
        start_auto_update();
        // Two of the messages are program names that are not in the string table. Text number 0
        // marks them, and the literal is compared instead.
        EXPECT_EQ(s.slot(5), c.line5_text ? s.text(c.line5_text) : std::u16string(to_wide(c.line5_literal)));
        EXPECT_EQ(s.slot(6), s.text(479));
        EXPECT_TRUE(s.root.exists(UPDATE_ERROR_MARKER));
        EXPECT_FALSE(s.root.exists(UPDATE_OK_MARKER));
        EXPECT_FALSE(s.root.exists("/etc/rcS.d/S90main"));
    }
    {
        // A package that does not match its list: nothing becomes the boot path.
        StickRoot s;
        s.boot_chain_stick();
        // Written after the list was made, so the checksum in maintgz.md5 no longer fits the
        // package.
        s.stick_file("maintgz.tar.gz", "a damaged main package");
        start_auto_update();
        EXPECT_EQ(s.slot(5), u"Error");
        EXPECT_FALSE(s.root.exists(UPDATE_OK_MARKER));
        EXPECT_FALSE(s.root.exists("/etc/rcS.d/S90main"));
    }
    {
        // Without the checksum tools and without their archive: marked, the rest installed.
        StickRoot s;
        s.boot_chain_stick();
        md5create_ok = 0;
        start_auto_update();
        EXPECT_TRUE(s.root.exists(UPDATE_ERROR_MARKER));
        EXPECT_EQ(s.root.read_file("/usr/bin/relayprog"), "relayprog program");
        EXPECT_EQ(s.slot(5), u"Error");
    }
}

TEST(UpdateHandOver, NoStickNoUpdaterOrAnUncheckedOne)
{
    StickRoot s;
    // An installation without updater (the default one has it).
    ASSERT_EQ(unlink(s.root.host("/usr/bin/updater").c_str()), 0);
    // Runs in the test process itself, so these calls have to be refusals that return; an exec
    // that succeeded would end the test here.
    EXPECT_EQ(exec_updater(), EXEC_UPDATER_NO_STICK);
    s.insert_stick();
    EXPECT_EQ(exec_updater(), EXEC_UPDATER_MISSING);
    EXPECT_EQ(watchdog_timeout, 10);
    // A stick updater without a matching list is never copied.
    s.stick_file("updater", "#!/bin/sh\nexit 0\n");
    s.stick_file("updater.md5", "00000000000000000000000000000000  updater\n");
    EXPECT_EQ(exec_updater(), EXEC_UPDATER_MISSING);
    EXPECT_FALSE(s.root.exists("/usr/bin/updater"));
}

// Sets known values in memory and looks for them in the report, then runs the export as a job and
// reads the archive's list of members.
TEST(ServiceExport, ReportAndArchive)
{
    StickRoot s;
    load_parameters();
    load_counters();
    load_boiler_counters();
    wide_copy(serial_number, u"N.D.");
    // Seven bytes are the six characters and the terminating zero.
    std::memcpy(model_code.data(), "CEM101", 7);
    // The date is a number of the form YYMMDD without its leading zero: 90315 is 09-03-15, which
    // the report prints as 15/03/09.
    machine_state.config_row.STATO = 90315;
    machine_state.config_row.COPIA_STRUCT = 0;
    // The counter runs in steps of ten minutes, so 600 are 100 hours. Against the interval of 50
    // the report has to show -50 hours.
    machine_state.boiler_counters.ORE_BOILER = 600;
    descaling_interval = 50; // overdue by 50 hours
    clock_now = {16, 3, 26, 9, 5};
    ASSERT_TRUE(write_service_report("/var/tmp/OV.txt"));
    const std::string report = s.root.read_file("/var/tmp/OV.txt");
    for (const char *line : {"**************************************\r\nKelvra. Exported Values\r\n",
                             "Serial number: N.D.\r\n", "Model        : CEM101\r\n", "On Service from : 15/03/09\r\n",
                             "Last Recovery from serial flash : NEVER\r\n", "Keyboard       : VER306REV003\r\n",
                             "Hour to descaling (h)         : -50 \r\n", "Last #20 Service calls\r\n",
                             "Date: 16/03/26  Time: 09:05\r\n**************************************\r\n"})
        EXPECT_NE(report.find(line), std::string::npos) << line;
    // Lines end in CR LF. Two line feeds or two carriage returns in a row would mean that an end
    // was written twice or incompletely.
    EXPECT_EQ(report.find("\n\n"), std::string::npos);
    EXPECT_EQ(report.find("\r\r"), std::string::npos);

    // No stick: said at once.
    export_service_data();
    EXPECT_EQ(screen_code, SCREEN_JOB_DONE_EXPORT);
    s.insert_stick();
    // The archived log lies in the haccp folder and the current one beside it. Both are expected
    // in the same haccp folder of the archive.
    s.root.write_file("/database/log/haccp/haccp20260301.csv", "archived log");
    s.root.write_file("/database/log/haccp.csv", "current log");
    export_service_data();
    ASSERT_EQ(screen_code, SCREEN_JOB_WAIT);
    int status = 0;
    ASSERT_EQ(waitpid(job_pid, &status, 0), job_pid);
    // The exit status has a meaning only after a normal end, so WIFEXITED comes first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The two dots are right: one ends the serial number N.D. and the other begins the extension.
    ASSERT_TRUE(s.root.exists("/media/sda1/Export_N.D..tar.gz"));
    // The status of the pipe is that of sort, so a tar that fails shows up as missing members
    // below and not here.
    ASSERT_EQ(run_command("tar -tzf '" + s.root.host("/media/sda1/Export_N.D..tar.gz") + "' | sort > '" +
                          s.root.host("/var/tmp/members") + "'"),
              0);
    const std::string members = s.root.read_file("/var/tmp/members");
    for (const char *m : {"N.D./OV_N.D..txt", "N.D./haccp/haccp20260301.csv", "N.D./haccp/haccp.csv"})
        EXPECT_NE(members.find(m), std::string::npos) << m << " in\n" << members;
    // The folder in which the archive was put together must be gone after the job.
    EXPECT_FALSE(s.root.exists("/var/tmp/N.D."));

    // Serial numbers that are no plain file names never name a path.
    s.root.write_file("/var/marker", "untouched");
    // The parent folder, an empty name, a path separator, a leading dash as in an option, and a
    // character whose low byte 0x2F becomes a slash when cut to eight bits.
    for (const char16_t *serial : {u"..", u"", u"a/b", u"-x", u"\u012Fetc"}) {
        wide_copy(serial_number, serial);
        export_service_data();
        ASSERT_EQ(waitpid(job_pid, &status, 0), job_pid);
        EXPECT_TRUE(s.root.exists("/media/sda1/Export_NO_SERIAL.tar.gz"));
        // Used as a folder below /var/tmp, the name .. would mean /var. The marker there and the
        // folder itself show that the clean-up stayed in its place.
        EXPECT_EQ(s.root.read_file("/var/marker"), "untouched");
        EXPECT_TRUE(s.root.exists("/var/tmp"));
    }
}
