// Power failures end to end: the real main cooks, washes or descales in the
// simulator, is killed with SIGKILL in the middle (to its files a power cut)
// and started again. The resume row and the working-recipe copy it left are
// all the new process has; it must take the interrupted cycle or program up
// again on the page of its kind, from where it stood, with the recipe as the
// cook left it, and every database must stay whole through any number of
// cuts.
//
// A run starts from the state a first power failure left: the resume row and
// the copy written into the state database, as the cycle start writes them.
// Each step keeps its screenshot under PANEL_SCREENSHOT_DIR.
#include "panel_fixture.h"
#include "screen_check.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <sqlite3.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

constexpr int KEY_VENT = 1;
constexpr int CONVECTION = 1, COMBI = 2;
constexpr int VENT_OPEN = 0x40;

struct Phase {
    int mode, chamber, core, humidity, timer, fan;
};

struct Resume {
    int num_f = 0, stati = 0, stato = 0, morvel = 0, num_p = 0, sottostato = 0, timer = 0;
};

bool db_run(const std::string &file, const std::string &sql)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_busy_timeout(db, 10000);
        char *message = nullptr;
        ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
        if (!ok)
            ADD_FAILURE() << file << ": " << (message ? message : "?") << " in " << sql;
        sqlite3_free(message);
    }
    sqlite3_close(db);
    return ok;
}

// Column 0 of a query as text; "(none)" without a row.
std::string db_value(const std::string &file, const std::string &query)
{
    std::string value = "(none)";
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, query.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
            const unsigned char *t = sqlite3_column_text(s, 0);
            value = t ? reinterpret_cast<const char *>(t) : "NULL";
        } else if (s == nullptr) {
            value = std::string("error: ") + sqlite3_errmsg(db);
        }
        sqlite3_finalize(s);
    } else {
        value = "error: cannot open";
    }
    sqlite3_close(db);
    return value;
}

long hex_field(const std::string &reply, const std::string &name)
{
    const auto at = reply.find(name + "=");
    return at == std::string::npos ? -1 : std::stol(reply.substr(at + name.size() + 1), nullptr, 16);
}

double number_field(const std::string &reply, const std::string &name)
{
    const auto at = (" " + reply).find(" " + name + "=");
    return at == std::string::npos ? -1 : std::atof(reply.c_str() + at + name.size() + 1);
}

class PowerCut {
public:
    explicit PowerCut(std::string scenario) : scenario_(std::move(scenario)), run(options()) {}

    static PanelOptions options()
    {
        PanelOptions o;
        o.start_main = false;
        o.trace_screens = true;
        return o;
    }

    std::string state_db() { return run.root().host("/database/stati_macchina.db"); }

    // Recipe 1 of the state database: the working recipe's copy.
    void copy(const std::string &name, const std::vector<Phase> &phases)
    {
        std::ostringstream sql;
        sql << "UPDATE LINGUA_RICETTA SET NOME='" << name << "' WHERE RICETTA=1;";
        for (int n = 1; n <= 15; ++n) {
            const Phase p = n <= static_cast<int>(phases.size()) ? phases[static_cast<std::size_t>(n - 1)]
                                                                  : Phase{0, 0, 0, 0, 0, 0};
            sql << "UPDATE FASE SET MODO_COT=" << p.mode << ", SET_CAMERA=" << p.chamber << ", SET_SPILLONE=" << p.core
                << ", SET_UMIDITA=" << p.humidity << ", SET_TIMER=" << p.timer << ", SET_VENTOLE=" << p.fan
                << ", PREAP_SFIATO=0 WHERE RICETTA=1 AND N_FASE=" << n << ";";
        }
        ASSERT_TRUE(db_run(state_db(), sql.str()));
    }
    void resume_row(const Resume &r)
    {
        ASSERT_TRUE(db_run(state_db(), "UPDATE CONF_MACCHINA SET NUM_F=" + std::to_string(r.num_f) +
                                           ", STATI=" + std::to_string(r.stati) + ", STATO=" + std::to_string(r.stato) +
                                           ", MORVEL=" + std::to_string(r.morvel) + ", NUM_P=" + std::to_string(r.num_p) +
                                           ", SOTTOSTATO=" + std::to_string(r.sottostato) +
                                           ", TIMER=" + std::to_string(r.timer) + " WHERE NUMERO=0;"));
    }
    std::string resume(const char *column)
    {
        return db_value(state_db(), std::string("SELECT ") + column + " FROM CONF_MACCHINA WHERE NUMERO=0");
    }
    long resume_number(const char *column) { return std::atol(resume(column).c_str()); }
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
    unsigned cycle_field() { return static_cast<unsigned>(hex_field(run.sim_ok("relay-status"), "indicator") & 0x30); }
    bool cooking() { return cycle_field() == 0x20; }

    // main started (again); the trace lines of this run begin at the returned index.
    std::size_t power_on()
    {
        const std::size_t from = run.screen_trace().size();
        run.start_main();
        const long before = replies();
        EXPECT_TRUE(wait_until([&] { return replies() > before + 40; }, 60)) << run.main_output();
        return from;
    }
    // The screen and page traced by this run (its lines from `from` on); a
    // program that goes on fast may already have left it.
    bool shows(std::size_t from, const ScreenShown &want, double timeout_s = 60)
    {
        const bool ok = wait_until(
            [&] {
                const std::vector<ScreenShown> t = run.screen_trace();
                for (std::size_t i = from; i < t.size(); ++i)
                    if (t[i] == want)
                        return true;
                return false;
            },
            timeout_s);
        if (!ok) {
            const ScreenShown s = run.screen_shown();
            ADD_FAILURE() << "waited for screen " << want.screen << " page " << want.page << ", main shows screen "
                          << s.screen << " page " << s.page << "\n"
                          << run.main_output();
        }
        return ok;
    }
    void cut()
    {
        run.signal_main(SIGKILL);
        int status = 0;
        ASSERT_TRUE(run.wait_main_exit(status, 30));
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    void tap_board_key(int code)
    {
        const long before = replies();
        run.sim_ok("board-key-hold " + std::to_string(code));
        EXPECT_TRUE(wait_until([&] { return replies() >= before + 4; }, 30));
        run.sim_ok("board-key 0");
    }
    void shot(const std::string &step) { keep_screenshot(run, scenario_, step); }

    // SQLite's integrity check of every database of the installation.
    void expect_databases_whole()
    {
        for (const char *db : {"/database/parametri.db", "/database/lingue.db", "/database/conf_macchina.db",
                               "/database/stati_macchina.db", "/database/SAFE_stati_macchina.db",
                               "/database/utente.db", "/database/morvel.db"})
            EXPECT_EQ(db_value(run.root().host(db), "PRAGMA integrity_check"), "ok") << db;
    }

private:
    std::string scenario_;

public:
    PanelRun run;
};

const std::vector<Phase> kTwoPhases = {{CONVECTION, 180, 0, 0, 40, 3}, {CONVECTION, 160, 0, 0, 60, 4}};

} // namespace

TEST(PowerFailure, ManualCycleResumesWithTheRecipeAsEdited)
{
    PowerCut p("power_manual");
    // The interrupted state: phase 1 of a one-phase manual cycle with 30 minutes left.
    p.copy("Manual cooking", {{CONVECTION, 180, 0, 0, 30, 3}});
    p.resume_row({1, 0, 6, 0, 0, 0, 30});
    std::size_t from = p.power_on();
    ASSERT_TRUE(p.shows(from, {6, 711}));
    ASSERT_TRUE(wait_until([&] { return p.cooking(); }, 60)) << "the cycle goes on by itself";
    p.shot("1_resumed");

    // The cook opens the vent of the running phase; minutes pass.
    p.tap_board_key(KEY_VENT);
    const std::string edited = std::to_string(CONVECTION | VENT_OPEN) + ",180,30,3";
    ASSERT_TRUE(wait_until([&] { return p.phase(1) == edited; }, 60)) << p.phase(1);
    ASSERT_TRUE(wait_until([&] { return p.resume_number("TIMER") <= 28; }, 60)) << p.resume("TIMER");
    const long left = p.resume_number("TIMER");

    p.cut();
    from = p.power_on();
    ASSERT_TRUE(p.shows(from, {6, 711}));
    ASSERT_TRUE(wait_until([&] { return p.cooking(); }, 60));
    p.shot("2_after_the_cut");
    EXPECT_EQ(p.phase(1), edited) << "the recipe as the cook left it";
    EXPECT_EQ(p.resume("NUM_F"), "1");
    const long now = p.resume_number("TIMER");
    EXPECT_LE(now, left) << "the minutes go on from where they stood";
    EXPECT_GE(now, left - 2);
    p.expect_databases_whole();
}

TEST(PowerFailure, EachRecipeKindResumesOnItsPage)
{
    struct Case {
        const char *what;
        std::vector<Phase> phases;
        Resume row;
        ScreenShown page;
    };
    const std::vector<Case> cases = {
        {"three-phase user recipe: the running overview", {kTwoPhases[0], kTwoPhases[1], {COMBI, 150, 0, 60, 20, 4}},
         {2, 0, 6, 0, 0, 0, 50}, {94, 712}},
        {"maker's recipe: its phase list", {{CONVECTION, 230, 0, 0, 12, 6}, {1025, 140, 54, 0, -1, 4}},
         {1, 0, 13, 1, 101, 0, 10}, {13, 705}},
        {"multi-level recipe: the level page", {{CONVECTION, 200, 0, 0, 30, 4}}, {1, 0, 59, 2, 0, 0, 25}, {59, 768}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PowerCut p(std::string("power_") + std::to_string(c.page.screen));
        p.copy("Roast", c.phases);
        p.resume_row(c.row);
        std::size_t from = p.power_on();
        ASSERT_TRUE(p.shows(from, c.page));
        ASSERT_TRUE(wait_until([&] { return p.cooking(); }, 60)) << p.run.main_output();
        p.shot("1_resumed");
        p.cut();
        from = p.power_on();
        ASSERT_TRUE(p.shows(from, c.page)) << "again after a second cut";
        EXPECT_TRUE(wait_until([&] { return p.cooking(); }, 60));
        EXPECT_EQ(p.resume_number("NUM_F"), c.row.num_f);
        p.shot("2_after_the_cut");
    }
}

TEST(PowerFailure, WashingAndDescalingResumeFromTheirStep)
{
    {
        // A washing program cut in its first twelve steps starts again from
        // step 0, after every cut.
        PowerCut p("power_washing");
        p.resume_row({0, 23, 11, 0, 0, 6, 0});
        std::size_t from = p.power_on();
        ASSERT_TRUE(p.shows(from, {11, 740}));
        p.shot("1_resumed");
        ASSERT_TRUE(wait_until([&] { return p.resume_number("SOTTOSTATO") < 6; }, 60)) << p.resume("SOTTOSTATO");
        ASSERT_TRUE(wait_until([&] { return p.resume_number("SOTTOSTATO") >= 2; }, 120)) << p.resume("SOTTOSTATO");
        p.cut();
        from = p.power_on();
        ASSERT_TRUE(p.shows(from, {11, 740}));
        EXPECT_TRUE(wait_until([&] { return p.resume_number("SOTTOSTATO") < 2; }, 60)) << "from step 0 again";
        EXPECT_EQ(p.resume("STATI"), "23");
        p.shot("2_after_the_cut");
    }
    {
        // Cut in a later step, it goes on from there to its end (the end
        // note), never through its first steps again.
        PowerCut p("power_washing_late");
        p.resume_row({0, 23, 11, 0, 0, 13, 0});
        const std::size_t from = p.power_on();
        ASSERT_TRUE(p.shows(from, {56, 746}, 30)) << "the program's end";
        p.shot("1_end");
    }
    {
        // The automatic descaling past its dosing: resumed there, the
        // descaler is not dosed a second time.
        PowerCut p("power_descaling");
        p.run.sim_ok("tank descaler 80");
        p.resume_row({0, 27, 11, 0, 0, 20, 0});
        std::size_t from = p.power_on();
        ASSERT_TRUE(p.shows(from, {11, 740}));
        p.shot("1_resumed");
        ASSERT_TRUE(wait_until([&] { return p.resume_number("SOTTOSTATO") >= 20; }, 30)) << p.resume("SOTTOSTATO");
        p.cut();
        const double descaler = number_field(p.run.sim_ok("oven"), "descaler");
        from = p.power_on();
        ASSERT_TRUE(p.shows(from, {11, 740}));
        // A while of the program after the restart.
        const long replies = p.replies();
        ASSERT_TRUE(wait_until([&] { return p.replies() > replies + 600; }, 120));
        EXPECT_GE(p.resume_number("SOTTOSTATO"), 20) << "from the phase it stood in";
        EXPECT_EQ(number_field(p.run.sim_ok("oven"), "descaler"), descaler) << "no second dose of descaler";
        p.shot("2_after_the_cut");
    }
    {
        // The boiler descaling: from the start of the section it stood in.
        PowerCut p("power_boiler_descaling");
        p.resume_row({0, 26, 11, 0, 0, 14, 0});
        const std::size_t from = p.power_on();
        ASSERT_TRUE(p.shows(from, {11, 740}));
        EXPECT_TRUE(wait_until([&] { return p.resume_number("SOTTOSTATO") >= 11; }, 60));
        EXPECT_LE(p.resume_number("SOTTOSTATO"), 14);
        p.shot("1_resumed");
    }
}

TEST(PowerFailure, TwentyCutsAtRandomMomentsLeaveEveryDatabaseWholeAndTheCycleResumable)
{
    PowerCut p("power_random");
    p.copy("Two roasts", kTwoPhases);
    p.resume_row({1, 0, 6, 0, 0, 0, 40});
    std::mt19937 random(20261227);
    std::uniform_int_distribution<int> moment_ms(0, 2500);
    long phase = 1;
    for (int cut = 0; cut < 20; ++cut) {
        SCOPED_TRACE("cut " + std::to_string(cut + 1));
        const std::size_t from = p.power_on();
        ASSERT_TRUE(p.shows(from, {94, 712})) << "the running overview of the two phases";
        ASSERT_TRUE(wait_until([&] { return p.cycle_field() != 0; }, 60)) << "the cycle runs again";
        std::this_thread::sleep_for(std::chrono::milliseconds(moment_ms(random)));
        p.cut();
        p.expect_databases_whole();
        const long now = p.resume_number("NUM_F");
        EXPECT_GE(now, phase) << "never back to an earlier phase";
        EXPECT_LE(now, 2);
        EXPECT_EQ(p.resume("STATO"), "6");
        EXPECT_EQ(p.phase(1), "1,180,40,3");
        EXPECT_EQ(p.phase(2), "1,160,60,4");
        phase = now;
    }
    const std::size_t from = p.power_on();
    ASSERT_TRUE(p.shows(from, {94, 712}));
    EXPECT_TRUE(wait_until([&] { return p.cooking(); }, 60));
    p.shot("after_twenty_cuts");
}
