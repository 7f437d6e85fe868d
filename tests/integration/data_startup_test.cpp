// The real main on the default installation's databases: the start-up runs
// to the loop, a missing or empty parameter database is the fatal "RELOAD
// PARAMETERS", and the loop writes a corrected configuration row back.
#include "frame/device_helpers.h"
#include "frame/program_frame.h"
#include "panel_fixture.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>

namespace {

// These tests judge main from outside its process, by device request counters, exit status,
// captured output and rows read through separate SQLite connections. A test that needs altered
// data creates its PanelRun with start_main off, changes the database under that run's root, and
// only then starts main, so the start-up already meets the change. Each PanelRun is local to its
// test or loop pass.
void exec_sql(const TempRoot &root, const char *board_db, const std::string &sql)
{
    sqlite3 *db = nullptr;
    // Without SQLITE_OPEN_CREATE a wrong path fails here instead of producing an empty database. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(sqlite3_open_v2(root.host(board_db).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    char *message = nullptr;
    // EXPECT, not ASSERT, so that the message is freed and the connection closed even when the
    // statement fails.
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

} // namespace

TEST(DataStartup, DefaultInstallationRunsToTheLoop)
{
    PanelRun run;
    DeviceStandin *wd = run.root().device("/dev/wd_lh");
    DeviceStandin *bl = run.root().device("/dev/lcdlight");
    ASSERT_TRUE(wd && bl);
    // The loop runs: the LCD controller is checked pass after pass.
    ASSERT_TRUE(wait_until([&] { return wd->request_count[0] > 50 && bl->request_count[4] > 50; }))
        << run.main_output();
    EXPECT_TRUE(run.main_running()) << run.main_output();
    EXPECT_EQ(bl->last_arg_of[BACKLIGHT_ON], 100) << "the configured brightness";

    // The output is read only after main has exited, so the text checks below also cover what it
    // prints while shutting down.
    run.signal_main(SIGTERM);
    int status = 0;
    ASSERT_TRUE(run.wait_main_exit(status, 120)) << run.main_output();
    const std::string out = run.main_output();
    // The newline in the searched text pins the last number: "0" followed by more digits would not
    // match.
    EXPECT_NE(out.find("flag_copia_db 0 100 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("scheda on cnt 0\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("FATAL"), std::string::npos) << out;
    EXPECT_EQ(out.find("Can't open database"), std::string::npos) << out;
    // The shutdown's counter save leaves no lock behind.
    EXPECT_FALSE(run.root().exists("/var/tmp/contatori_locked"));
}

TEST(DataStartup, UnusableParameterDatabaseIsFatal)
{
    struct Case {
        const char *what;
        const char *command; // run in the root's database folder
        const char *sql;     // run on parametri.db
    };
    // Each case sets either command or sql and leaves the other null, which skips that step. A
    // null sql also marks the case whose file must still be absent at the end.
    const Case cases[] = {
        {"missing", "rm parametri.db", nullptr},
        {"no parameter row", nullptr, "DELETE FROM PARAMETRI"},
        {"no row of oven type 1", nullptr, "UPDATE PARAMETRI SET TIPO_FORNO=2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PanelOptions options;
        options.start_main = false;
        PanelRun run(options);
        if (c.command) {
            ASSERT_EQ(run_command("cd '" + run.root().host("/database") + "' && " + c.command), 0);
        }
        if (c.sql)
            exec_sql(run.root(), "/database/parametri.db", c.sql);
        run.start_main();
        int status = 0;
        ASSERT_TRUE(run.wait_main_exit(status, 120)) << run.main_output();
        // WEXITSTATUS has a meaning only after a normal exit, so death by a signal has to fail
        // first.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), FATAL_PARAMETERS);
        EXPECT_NE(run.main_output().find("FATAL ERROR: RELOAD PARAMETERS"), std::string::npos) << run.main_output();
        if (!c.sql) {
            EXPECT_FALSE(run.root().exists("/database/parametri.db")) << "no empty database is left behind";
        }
    }
}

TEST(DataStartup, LoopWritesBackTheCorrectedConfigurationRow)
{
    PanelOptions options;
    options.start_main = false;
    PanelRun run(options);
    exec_sql(run.root(), "/database/stati_macchina.db", "UPDATE CONF_MACCHINA SET STATI=30 WHERE NUMERO=1");
    run.start_main();
    // A brightness outside 50 to 100 loads as 100, and the loop saves the row.
    ASSERT_TRUE(wait_until([&] {
        sqlite3 *db = nullptr;
        // Stays -1 when the open, prepare or step fails, for instance on a locked database, so
        // that poll counts as "not yet" and the next one tries again.
        long long stati = -1;
        if (sqlite3_open_v2(run.root().host("/database/stati_macchina.db").c_str(), &db, SQLITE_OPEN_READONLY,
                            nullptr) == SQLITE_OK) {
            sqlite3_stmt *s = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT STATI FROM CONF_MACCHINA WHERE NUMERO=1", -1, &s, nullptr) == SQLITE_OK &&
                sqlite3_step(s) == SQLITE_ROW)
                stati = sqlite3_column_int64(s, 0);
            // Finalized before the close, since sqlite3_close refuses a connection with a live
            // statement; a null statement is accepted.
            sqlite3_finalize(s);
        }
        sqlite3_close(db);
        return stati == 100;
    })) << run.main_output();
    EXPECT_TRUE(run.main_running()) << run.main_output();
}
