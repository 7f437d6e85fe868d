// The popups of the cooking and maintenance flow and a job, end to end: the
// real main against the simulator, answered by taps on their buttons and the
// relay board's keys. Each step waits for the screen and page main traces and
// keeps its screenshot (PANEL_SCREENSHOT_DIR).
#include "panel_fixture.h"
#include "screen_check.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>

namespace {

constexpr int KEY_START_STOP = 2;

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

long hex_field(const std::string &reply, const std::string &name)
{
    const auto at = reply.find(name + "=");
    return at == std::string::npos ? -1 : std::stol(reply.substr(at + name.size() + 1), nullptr, 16);
}

class Flow {
public:
    Flow(std::string name, double scale = 20.0) : name_(std::move(name)), run(options(scale))
    {
        // Popups answer by the idle time-out only after P74 seconds: long
        // enough that a slow pass of a loaded machine closes none.
        run.root().set_parameter(74, 600);
    }
    static PanelOptions options(double scale)
    {
        PanelOptions o;
        o.time_scale = scale;
        o.start_main = false;
        o.trace_screens = true;
        return o;
    }
    bool db_run_state(const std::string &sql) { return db_run(run.root().host("/database/stati_macchina.db"), sql); }

    void start()
    {
        run.start_main();
        const long before = replies();
        ASSERT_TRUE(wait_until([&] { return replies() > before + 40; }, 60)) << run.main_output();
    }
    long replies()
    {
        const std::string r = run.sim("relay-frames");
        const auto at = r.find("replies=");
        return at == std::string::npos ? -1 : std::stol(r.substr(at + 8));
    }
    // Waits until main shows (screen, page), then keeps the screenshot of the step.
    bool reach(int screen, int page, const std::string &step, double timeout_s = 60)
    {
        const bool ok = wait_until([&] { return run.screen_shown() == ScreenShown{screen, page}; }, timeout_s);
        if (!ok)
            ADD_FAILURE() << "waited for screen " << screen << " page " << page << ", main shows screen "
                          << run.screen_shown().screen << " page " << run.screen_shown().page;
        keep_screenshot(run, name_, step);
        return ok;
    }
    // A tap, and the finger's release read by main before the next input.
    void tap(int x, int y)
    {
        run.sim_ok("tap " + std::to_string(x) + " " + std::to_string(y));
        EXPECT_TRUE(wait_until(
            [&] {
                const std::string state = run.sim_ok("touch-state");
                return state.rfind("up", 0) == 0 && state.substr(state.rfind(' ') + 1) == "0";
            },
            30));
    }
    void board_key(int code)
    {
        const long before = replies();
        run.sim_ok("board-key-hold " + std::to_string(code));
        EXPECT_TRUE(wait_until([&] { return replies() >= before + 4; }, 30));
        run.sim_ok("board-key 0");
    }
    unsigned cycle_field() { return static_cast<unsigned>(hex_field(run.sim_ok("relay-status"), "indicator") & 0x30); }

private:
    std::string name_;

public:
    PanelRun run;
};

// The one button of page 746 and the two buttons of its two-button bar.
constexpr int ONLY_X = 400, ONLY_Y = 306, FIRST_X = 294, SECOND_X = 506, BAR_Y = 306;

} // namespace

TEST(PopupFlow, NearEndAndEndOfCookingAreAnsweredOnTheCookingPage)
{
    Flow f("popup_cooking_end");
    // A manual cycle resumed with three minutes left.
    ASSERT_TRUE(f.db_run_state("UPDATE FASE SET MODO_COT=1, SET_CAMERA=160, SET_TIMER=3, SET_VENTOLE=3 WHERE "
                               "RICETTA=1 AND N_FASE=1;"
                               "UPDATE LINGUA_RICETTA SET NOME='Manual cooking' WHERE RICETTA=1;"
                               "UPDATE CONF_MACCHINA SET NUM_F=1, STATO=6, TIMER=3 WHERE NUMERO=0;"));
    f.start();
    ASSERT_TRUE(f.reach(68, 746, "1_near_end"));
    f.tap(ONLY_X, ONLY_Y);
    ASSERT_TRUE(f.reach(6, 711, "2_cooking_page_again"));
    // The end of the cycle: its notice, answered; the cooking page again.
    ASSERT_TRUE(f.reach(63, 746, "3_end_of_cooking", 120));
    f.tap(ONLY_X, ONLY_Y);
    ASSERT_TRUE(f.reach(6, 711, "4_after_the_end"));
    EXPECT_EQ(f.cycle_field(), 0u) << "nothing cooks any more";
}

TEST(PopupFlow, ProgrammedStartAfterAPowerFailureWaitsForStart)
{
    Flow f("popup_programmed_start");
    // A start programmed for a year from now, pending when the power went.
    ASSERT_TRUE(f.db_run_state("UPDATE FASE SET MODO_COT=1, SET_CAMERA=160, SET_TIMER=20, SET_VENTOLE=3 WHERE "
                               "RICETTA=1 AND N_FASE=1;"
                               "UPDATE CONF_MACCHINA SET NUM_F=1, STATI=17, STATO=6, TIMER=20 WHERE NUMERO=0;"
                               "UPDATE BUF_DATA SET GIORNO=1, MESE=1, ANNO=99, MINUTI=0, ORA=6 WHERE NUMERO=0;"));
    f.start();
    ASSERT_TRUE(f.reach(64, 747, "1_programmed_start_note"));
    // A touch does not answer it, nothing cooks.
    f.tap(ONLY_X, 346);
    EXPECT_EQ(f.run.screen_shown(), (ScreenShown{64, 747}));
    EXPECT_NE(f.cycle_field(), 0x20u) << "held, not cooking";
    const std::string status = f.run.sim_ok("relay-status");
    EXPECT_EQ(status.find("chamber-heat"), std::string::npos) << "no heating before the start: " << status;
    // START begins the cycle now.
    f.board_key(KEY_START_STOP);
    ASSERT_TRUE(f.reach(6, 711, "2_started"));
    EXPECT_TRUE(wait_until([&] { return f.cycle_field() == 0x20; }, 60)) << "cooking";
}

TEST(PopupFlow, HaccpQuestionAtStartArchivesTheLogOnItsSecondButton)
{
    Flow f("popup_haccp_question");
    // A cooking log of another day: an archive is due, and parameter 187 0 asks.
    f.run.root().set_parameter(187, 0);
    f.run.root().write_file("/database/log/haccp.csv", "an earlier day's log\r\n");
    f.start();
    ASSERT_TRUE(f.reach(81, 746, "1_question"));
    f.tap(SECOND_X, BAR_Y);
    // The archive job: its wait page, then the home page.
    ASSERT_TRUE(f.reach(0, 789, "2_home"));
    const std::vector<ScreenShown> trace = f.run.screen_trace();
    EXPECT_NE(std::find(trace.begin(), trace.end(), ScreenShown{73, 746}), trace.end()) << "the job's wait page";
    EXPECT_TRUE(wait_until([&] { return !f.run.root().exists("/database/log/haccp.csv"); }, 30))
        << "the log archived and removed";
    EXPECT_EQ(run_command("ls '" + f.run.root().host("/database/log/haccp") + "'/haccp* > /dev/null"), 0)
        << "its archive";
}
