// The power cut at each step of a full update (the updater and everything it
// started killed at once), then the next boot with the stick pulled: the
// oven starts, every database passes SQLite's integrity check, and the
// databases are either all from before the update or all from it.
#include "updater_test_support.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

struct CutCase {
    const char *name;
    const char *after; // the console text after which the power goes; nullptr: a file
    const char *file;  // the file whose appearance it waits for instead
};

std::string user_version(const TempRoot &root, const char *db)
{
    return sql_value(root.host(std::string("/database/") + db), "PRAGMA user_version");
}

} // namespace

class UpdaterPowerCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(UpdaterPowerCut, TheNextBootStillStartsTheOven)
{
    UpdaterRun run;
    TempRoot &root = run.root();
    // The update: everything, with three databases that differ from the installed ones.
    const std::string dir = test_file("cut-db", "") + ".d";
    ASSERT_EQ(run_command("rm -rf '" + dir + "' && mkdir -p '" + dir + "' && cp '" + root.host("/database") +
                          "'/*.db '" + dir + "/'"),
              0);
    std::string parts = " --main --kernel " + test_file("zImage", std::string(200000, 'K')) + " --relay-fw " +
                        test_file("fw.bin", std::string(4000, 'F')) + " --param-sql " +
                        test_file("p.sql", "UPDATE PARAMETRI SET SET_VALUE=3 WHERE NUMERO=2;\n") + " --counters-sql " +
                        test_file("c.sql", "UPDATE CONTATORI SET SCHEDA_ON=5;\n") + " --marker CleanHaccpLog";
    for (const char *db : {"lingue.db", "morvel.db", "utente.db", "parametri.db", "conf_macchina.db",
                           "stati_macchina.db", "SAFE_stati_macchina.db"}) {
        if (std::string(db) == "lingue.db" || std::string(db) == "morvel.db" || std::string(db) == "utente.db") {
            ASSERT_EQ(run_command("sqlite3 '" + dir + "/" + db + "' 'PRAGMA user_version=7'"), 0);
        }
        parts += " --database '" + dir + "/" + db + "'";
    }
    make_update(run.stick(), parts);
    run.insert_stick();
    run.start();
    ASSERT_TRUE(run.wait_output("screen 0:")) << run.output();
    run.confirm_left();
    const CutCase &c = GetParam();
    bool answered = false;
    ASSERT_TRUE(wait_until(
        [&] {
            const std::string out = run.output();
            if (!answered && out.find("screen 1:") != std::string::npos && std::string(c.after ? c.after : "") != "screen 1:") {
                run.confirm_right(); // APPEND
                answered = true;
            }
            return c.after ? out.find(c.after) != std::string::npos : root.exists(c.file);
        },
        120))
        << run.output();
    run.kill_all();

    run.pull_stick();
    run.start();
    const int status = run.wait_exit();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << run.output();
    EXPECT_TRUE(run.main_talks()) << run.output();
    for (const char *db : {"lingue.db", "morvel.db", "utente.db", "parametri.db", "conf_macchina.db",
                           "stati_macchina.db", "SAFE_stati_macchina.db"})
        EXPECT_EQ(integrity(root.host(std::string("/database/") + db)), "ok") << db;
    const std::string texts = user_version(root, "lingue.db");
    EXPECT_EQ(user_version(root, "morvel.db"), texts) << "one set of databases, not a mix";
    EXPECT_EQ(user_version(root, "utente.db"), texts);
    EXPECT_FALSE(root.exists("/database/db_backup.tar.gz")) << "a backup is restored once";
}

INSTANTIATE_TEST_SUITE_P(
    Steps, UpdaterPowerCut,
    ::testing::Values(CutCase{"RelayFirmware", "... Copio FW Base rele", nullptr},
                      CutCase{"Kernel", "... Aggiorno Kernel", nullptr},
                      CutCase{"DatabaseBackup", "... Aggiorno Database", nullptr},
                      CutCase{"DatabaseCopies", nullptr, "/database/db_backupok"},
                      CutCase{"ParameterQuestion", "screen 1:", nullptr},
                      CutCase{"ParameterMerge", "Numero parametri", nullptr},
                      CutCase{"ParameterScript", "... Aggiorno upd parametri", nullptr},
                      CutCase{"MainPackage", "... Aggiorno main", nullptr},
                      CutCase{"CounterScript", nullptr, "/var/tmp/conf_macchina_flash.db"},
                      CutCase{"Summary", "chiudo update", nullptr}),
    [](const ::testing::TestParamInfo<CutCase> &p) { return std::string(p.param.name); });
