// updater at boot, end to end against the simulator: the normal start runs
// relayprog on the installed firmware, restores the databases an interrupted
// update left, checks main's files (restoring them from their package) and
// starts main, which then talks to the relay board. A stick that is no
// update, or a question nobody answers, does not keep the oven from starting.
#include "updater_test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - status; }

} // namespace

TEST(UpdaterBoot, StartsMainAfterItsChecks)
{
    UpdaterRun run;
    TempRoot &root = run.root();
    const std::string installed_main = root.read_file("/usr/bin/main");

    // The plain boot.
    run.start(true);
    ASSERT_EQ(exit_code(run.wait_exit()), 1) << run.output();
    EXPECT_EQ(run.relayprog_calls(), "relayprog " + root.host("/usr/bin/basekelvra.bin") + "\n");
    ASSERT_TRUE(run.main_talks()) << run.output();
    EXPECT_EQ(run.output().find("screen "), std::string::npos) << "no screen of the updater at a plain boot";
    run.kill_all();

    // A forced relay-board update asked by the last update, with the newer firmware file only.
    ASSERT_EQ(rename(root.host("/usr/bin/basekelvra.bin").c_str(), root.host("/usr/bin/basekelvranew.bin").c_str()), 0);
    root.write_file("/database/log/OWBRV001", "");
    root.write_file("/var/tmp/relayprog_called", "");
    run.start(true);
    ASSERT_EQ(exit_code(run.wait_exit()), 1) << run.output();
    EXPECT_EQ(run.relayprog_calls(), "relayprog " + root.host("/usr/bin/basekelvranew.bin") + " -f\n");
    EXPECT_FALSE(root.exists("/database/log/OWBRV001")) << "forced once";
    ASSERT_TRUE(run.main_talks()) << run.output();
    run.kill_all();

    // A damaged main is put back from its package; a missing backlight stops nothing.
    root.write_file("/usr/bin/main", installed_main.substr(0, installed_main.size() / 2));
    ASSERT_EQ(chmod(root.host("/usr/bin/main").c_str(), 0755), 0);
    ASSERT_EQ(rename(root.host("/dev/lcdlight").c_str(), root.host("/dev/lcdlight.gone").c_str()), 0);
    run.start(true);
    ASSERT_EQ(exit_code(run.wait_exit()), 1) << run.output();
    EXPECT_NE(run.output().find("screen 23:"), std::string::npos) << "the restore screen\n" << run.output();
    EXPECT_EQ(root.read_file("/usr/bin/main"), installed_main);
    ASSERT_TRUE(run.main_talks()) << run.output();
    run.kill_all();
    ASSERT_EQ(rename(root.host("/dev/lcdlight.gone").c_str(), root.host("/dev/lcdlight").c_str()), 0);

    // Damaged with a damaged package, or with none: the critical-error screen, and no main.
    struct Case {
        const char *what;
        const char *package; // what becomes of maintgz.tar.gz
    };
    const std::string package = root.read_file("/usr/bin/maintgz.tar.gz");
    for (const Case &c : {Case{"a damaged package", "damaged"}, Case{"no package", nullptr}}) {
        SCOPED_TRACE(c.what);
        root.write_file("/usr/bin/main", "#!/bin/sh\n");
        if (c.package)
            root.write_file("/usr/bin/maintgz.tar.gz", package.substr(0, package.size() - 100));
        else
            ASSERT_EQ(unlink(root.host("/usr/bin/maintgz.tar.gz").c_str()), 0);
        run.start(true);
        ASSERT_EQ(exit_code(run.wait_exit()), 0) << run.output();
        EXPECT_NE(run.output().find("screen 8: [Found a critical error] [cannot start the oven]"), std::string::npos)
            << run.output();
        run.screenshot(c.package ? "critical_error" : "critical_error_no_package");
        EXPECT_EQ(root.read_file("/usr/bin/main"), "#!/bin/sh\n");
        EXPECT_EQ(root.device("/dev/lcdlight")->last_request, 1) << "the screen lit";
    }
    run.kill_all();
}

TEST(UpdaterBoot, RestoresTheDatabasesOfAnInterruptedUpdate)
{
    UpdaterRun run;
    TempRoot &root = run.root();
    const std::string parameters = root.read_file("/database/parametri.db");
    const std::string texts = root.read_file("/database/lingue.db");
    ASSERT_EQ(run_command("cd '" + root.host("/database") + "' && tar czf db_backup.tar.gz *.db && touch db_backupok"), 0);
    // The interrupted update had begun to write over them.
    root.write_file("/database/parametri.db", "half a database");
    root.write_file("/database/lingue.db", texts.substr(0, texts.size() / 3));
    run.start(true);
    ASSERT_EQ(exit_code(run.wait_exit()), 1) << run.output();
    EXPECT_NE(run.output().find("screen 24:"), std::string::npos) << run.output();
    EXPECT_EQ(root.read_file("/database/parametri.db"), parameters);
    EXPECT_EQ(root.read_file("/database/lingue.db"), texts);
    EXPECT_FALSE(root.exists("/database/db_backup.tar.gz"));
    EXPECT_FALSE(root.exists("/database/db_backupok"));
    ASSERT_TRUE(run.main_talks()) << run.output();
    run.kill_all();

    // Only the marker (the update had finished): it goes, nothing is restored.
    root.write_file("/database/db_backupok", "");
    ASSERT_EQ(run_command("sqlite3 '" + root.host("/database/lingue.db") + "' 'PRAGMA user_version=9'"), 0);
    run.start(true);
    ASSERT_EQ(exit_code(run.wait_exit()), 1) << run.output();
    EXPECT_EQ(run.output().find("screen 24:"), std::string::npos);
    EXPECT_FALSE(root.exists("/database/db_backupok"));
    EXPECT_EQ(sql_value(root.host("/database/lingue.db"), "PRAGMA user_version"), "9");

    // A backup that cannot be read stays for the next start instead of being thrown away.
    run.kill_all();
    root.write_file("/database/db_backup.tar.gz", "not an archive");
    root.write_file("/database/db_backupok", "");
    run.start(true);
    ASSERT_EQ(exit_code(run.wait_exit()), 1) << run.output();
    EXPECT_NE(run.output().find("Database restore failed"), std::string::npos) << run.output();
    EXPECT_TRUE(root.exists("/database/db_backup.tar.gz"));
    EXPECT_TRUE(root.exists("/database/db_backupok"));
}

TEST(UpdaterBoot, AStickThatIsNoUpdateOrAnUnansweredQuestionStillStartsTheOven)
{
    // The time-out of the question is a minute of program time: three seconds here.
    UpdaterRun run(20.0);
    TempRoot &root = run.root();
    // main's recipe export left on the stick: no question at all.
    root.write_file("/media/sda1/utente_copy.db", root.read_file("/database/utente.db"));
    root.write_file("/media/sda1/utexport.sql", "INSERT INTO x VALUES(1);\n");
    run.insert_stick();
    run.start();
    ASSERT_EQ(exit_code(run.wait_exit()), 1) << run.output();
    EXPECT_EQ(run.output().find("screen 0:"), std::string::npos) << run.output();
    ASSERT_TRUE(run.main_talks()) << run.output();
    run.kill_all();

    // An update on the stick and nobody there to answer: the normal start.
    make_update(run.stick(), "--relay-fw " + root.host("/usr/bin/basekelvra.bin"));
    run.start();
    ASSERT_TRUE(run.wait_output("screen 0:")) << run.output();
    ASSERT_EQ(exit_code(run.wait_exit()), 1) << run.output();
    EXPECT_NE(run.output().find("No answer to the update question: normal start"), std::string::npos);
    ASSERT_TRUE(run.main_talks()) << run.output();
    run.kill_all();

    // NO UPDATE: the normal start.
    run.start();
    ASSERT_TRUE(run.wait_output("screen 0:")) << run.output();
    run.confirm_right();
    ASSERT_EQ(exit_code(run.wait_exit()), 1) << run.output();
    EXPECT_EQ(run.output().find("No answer"), std::string::npos) << "answered: " << run.output();
    EXPECT_EQ(run.output().find("screen 21:"), std::string::npos) << "nothing installed";
    ASSERT_TRUE(run.main_talks()) << run.output();
    EXPECT_FALSE(root.exists("/var/tmp/mnt/usb/basekelvra.bin")) << "the stick unmounted";
    run.kill_all();

    // A stick that does not mount: no question.
    root.device("/dev/sda1")->fail = 1;
    run.start();
    ASSERT_EQ(exit_code(run.wait_exit()), 1) << run.output();
    EXPECT_EQ(run.output().find("screen 0:"), std::string::npos);
}
