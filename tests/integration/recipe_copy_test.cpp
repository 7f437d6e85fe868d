// The working-recipe copy end to end: the real main cooks a recipe in the
// simulator (resumed from the state its start recorded), the cook changes the running phase with the relay board's vent
// key, main is killed with SIGKILL in the middle of the cycle (a power cut, as
// far as the files are concerned), and after the restart the copy in the state
// database holds the recipe as edited, from which the cycle is resumed.
#include "panel_fixture.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>

namespace {

constexpr int KEY_VENT = 1;
constexpr int CONVECTION = 1;
constexpr int VENT_OPEN = 0x40;

bool db_run(const std::string &file, const std::string &sql)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_busy_timeout(db, 5000);
        char *message = nullptr;
        ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
        if (!ok)
            ADD_FAILURE() << file << ": " << (message ? message : "?");
        sqlite3_free(message);
    }
    sqlite3_close(db);
    return ok;
}

// Column 0 of a query as text, or "(none)".
std::string db_value(const std::string &file, const std::string &query)
{
    std::string value = "(none)";
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, query.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            value = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return value;
}

long field(const std::string &reply, const std::string &name)
{
    const auto at = reply.find(name + "=");
    return at == std::string::npos ? -1 : std::stol(reply.substr(at + name.size() + 1), nullptr, 16);
}

class RecipeCopyRun {
public:
    RecipeCopyRun() : run(options()) {}

    static PanelOptions options()
    {
        PanelOptions o;
        o.start_main = false;
        return o;
    }

    std::string state_db() { return run.root().host("/database/stati_macchina.db"); }
    std::string phase(int n)
    {
        return db_value(state_db(), "SELECT MODO_COT || ',' || SET_CAMERA || ',' || SET_TIMER || ',' || SET_VENTOLE "
                                    "FROM FASE WHERE RICETTA=1 AND N_FASE=" + std::to_string(n));
    }
    long replies()
    {
        const std::string r = run.sim("relay-frames");
        const auto at = r.find("replies=");
        return at == std::string::npos ? -1 : std::stol(r.substr(at + 8));
    }
    // A key of the relay board held until main has read it in a few replies, then let go.
    void tap_board_key(int code)
    {
        const long before = replies();
        run.sim_ok("board-key-hold " + std::to_string(code));
        EXPECT_TRUE(wait_until([&] { return replies() >= before + 4; }, 30));
        run.sim_ok("board-key 0");
    }
    bool cooking() { return (field(run.sim_ok("relay-status"), "indicator") & 0x30) == 0x20; }
    void start_and_wait_for_the_link()
    {
        run.start_main();
        const long before = replies();
        ASSERT_TRUE(wait_until([&] { return replies() > before + 60; }, 60)) << run.main_output();
    }

    PanelRun run;
};

} // namespace

TEST(RecipeCopyEndToEnd, KilledMidCycleTheCopyHoldsTheRecipeAsEdited)
{
    RecipeCopyRun r;
    // Two convection phases: 2 minutes at 180 and 30 minutes at 160.
    ASSERT_TRUE(db_run(r.state_db(), "UPDATE FASE SET MODO_COT=1, SET_CAMERA=180, SET_TIMER=2, SET_VENTOLE=3 "
                                     "WHERE RICETTA=1 AND N_FASE=1;"
                                     "UPDATE FASE SET MODO_COT=1, SET_CAMERA=160, SET_TIMER=30, SET_VENTOLE=4 "
                                     "WHERE RICETTA=1 AND N_FASE=2;"
                                     "UPDATE LINGUA_RICETTA SET NOME='Two roasts' WHERE RICETTA=1;"
                                     // Phase 1 running, as the cycle's start records it.
                                     "UPDATE CONF_MACCHINA SET NUM_F=1, STATO=6, TIMER=2 WHERE NUMERO=0;"));
    r.start_and_wait_for_the_link();
    ASSERT_TRUE(wait_until([&] { return r.cooking(); }, 60)) << r.run.main_output();

    // The cook opens the vent of the running phase 1 with the board's key.
    r.tap_board_key(KEY_VENT);
    const std::string edited = std::to_string(CONVECTION | VENT_OPEN) + ",180,2,3";
    // Saved by a child at the next cooking minute or at the phase change.
    ASSERT_TRUE(wait_until([&] { return r.phase(1) == edited; }, 60)) << r.phase(1) << "\n" << r.run.main_output();
    ASSERT_TRUE(wait_until(
        [&] { return db_value(r.state_db(), "SELECT NUM_F FROM CONF_MACCHINA WHERE NUMERO=0") == "2"; }, 60))
        << "phase 2 runs";

    // A power cut in the middle of phase 2.
    r.run.signal_main(SIGKILL);
    int status = 0;
    ASSERT_TRUE(r.run.wait_main_exit(status, 30));
    ASSERT_TRUE(WIFSIGNALED(status));

    // The restarted panel finds the recipe as edited.
    r.start_and_wait_for_the_link();
    EXPECT_TRUE(r.run.main_running());
    EXPECT_EQ(r.phase(1), edited);
    EXPECT_EQ(r.phase(2), "1,160,30,4");
    EXPECT_EQ(r.phase(3), "0,0,0,0");
    EXPECT_EQ(db_value(r.state_db(), "SELECT NOME FROM LINGUA_RICETTA WHERE RICETTA=1"), "Two roasts");
    EXPECT_EQ(db_value(r.state_db(), "SELECT NUM_F FROM CONF_MACCHINA WHERE NUMERO=0"), "2")
        << "the resume row still names phase 2";
    EXPECT_EQ(db_value(r.state_db(), "SELECT COUNT(*) FROM MULTISONDA WHERE RICETTA=1"), "15");
}
