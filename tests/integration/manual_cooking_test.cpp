// Manual cooking from the touch screen, end to end: the real main against
// the simulator, driven as a cook drives it (touches at screen points, the
// encoder, the panel's confirm key, the relay board's START and back keys).
// Each scenario is a table of steps: the input, then the screen code and
// page that main's screen trace must reach; its effects are read where they
// land (the user book, the state database, the relay frames, the oven
// model, the hardware clock). Every screen a scenario reaches is kept as a
// screenshot under build/screenshots/manual_cooking/, named by scenario and
// step.
#include "panel_fixture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int SCREEN_HOME = 0, SCREEN_CLOCK = 1, SCREEN_DELAYED_START = 2, SCREEN_DELAYED_START_NOTE = 64, SCREEN_HELP = 3, SCREEN_MANUAL = 6, SCREEN_FAVOURITES = 7, SCREEN_WASHING_LIST = 10, SCREEN_PREHEAT = 58,
              SCREEN_KEYBOARD = 17, SCREEN_VALUE = 19, SCREEN_TIME = 20, SCREEN_PHASES = 22, SCREEN_OPTIONS = 29,
              SCREEN_END = 63, SCREEN_NEAR_END = 68, SCREEN_PASSWORD_PROMPT = 82, SCREEN_PASSWORD_NOTE = 84;
constexpr int PAGE_HOME = 789, PAGE_COOKING = 711, PAGE_VALUE = 771, PAGE_TIME = 772, PAGE_CLOCK = 775,
              PAGE_KEYBOARD = 394, PAGE_MESSAGE = 746, PAGE_LEGEND = 767;
constexpr int KEY_START_STOP = 2, KEY_BACK = 4;

// Screen points of the controls.
struct Point {
    int x, y;
};
constexpr Point HOME_MANUAL{138, 340}, HOME_CLOCK{170, 50};
constexpr Point CONVECTION{66, 170}, STEAM{191, 170}, COMBI{316, 170}, SET_TEMPERATURE{180, 300},
                TIME{55, 420}, CORE{150, 420}, HUMIDITY{530, 300}, PHASES{517, 50}, SAVE{750, 50},
                DELAYED_START{750, 170}, OPTIONS{650, 420};
constexpr Point KEY_OK{711, 437};
constexpr Point MESSAGE_FIRST{294, 307}, MESSAGE_SECOND{506, 307}, MESSAGE_ONLY{400, 307};

std::string db_value(const std::string &file, const std::string &query)
{
    std::string value = "(none)";
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, query.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW &&
            sqlite3_column_text(s, 0) != nullptr)
            value = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return value;
}

long hex_field(const std::string &reply, const std::string &name)
{
    const auto at = reply.find(name + "=");
    return at == std::string::npos ? -1 : std::stol(reply.substr(at + name.size() + 1), nullptr, 16);
}

double oven_field(const std::string &reply, const std::string &name)
{
    const auto at = reply.find(name + "=");
    return at == std::string::npos ? -1000.0 : std::atof(reply.substr(at + name.size() + 1).c_str());
}

// One run of main with a screen trace, the parameters a scenario needs, and
// its screenshots.
class Scenario {
public:
    explicit Scenario(std::string name, std::vector<std::pair<int, int>> params = {}, double scale = 20.0)
        : name_(std::move(name)), run_(options(scale))
    {
        // Editors and popups take their answer after P74 seconds: long
        // enough here that no slow pass of a loaded machine closes one.
        run_.root().set_parameter(74, 600);
        for (const auto &[n, v] : params)
            run_.root().set_parameter(n, v);
        const char *dir = std::getenv("PANEL_SCREENSHOT_DIR");
        shots_ = std::string(dir ? dir : run_.root().path()) + "/manual_cooking";
        std::filesystem::create_directories(shots_);
        started_ = std::time(nullptr);
        run_.start_main();
        EXPECT_TRUE(reach(SCREEN_HOME, PAGE_HOME, "home")) << run_.main_output();
    }

    PanelRun &run() { return run_; }
    std::string db(const std::string &board_path) { return run_.root().host(board_path); }
    std::time_t started() const { return started_; }

    // The last screen code and page of the trace.
    std::pair<int, int> screen()
    {
        const ScreenShown shown = run_.screen_shown();
        return {shown.screen, shown.page};
    }

    // Waits for a screen (and page, unless -1), then keeps its screenshot.
    bool reach(int screen_code, int page, const std::string &step, double timeout_s = 60)
    {
        const bool ok = wait_until(
            [&] {
                const auto [s, p] = screen();
                return s == screen_code && (page < 0 || p == page);
            },
            timeout_s);
        shot(step);
        return ok;
    }

    void shot(const std::string &step)
    {
        // The page is presented at the end of the pass: a short wait for it.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        char name[256];
        std::snprintf(name, sizeof name, "%s/%s_%02d_%s.png", shots_.c_str(), name_.c_str(), ++step_, step.c_str());
        (void)run_.sim("screenshot " + std::string(name));
    }

    // A touch at a point, lifted after the panel read it; then a few passes.
    void tap(Point p)
    {
        run_.sim_ok("tap " + std::to_string(p.x) + " " + std::to_string(p.y));
        EXPECT_TRUE(wait_until([&] { return run_.sim_ok("touch-state").rfind("up ", 0) == 0 && queued() == 0; }, 30));
        settle();
    }
    // Encoder detents, one at a time, each read by the panel.
    void turn(int detents)
    {
        const int step = detents < 0 ? -1 : 1;
        for (int i = 0; i != detents; i += step) {
            run_.sim_ok("encoder " + std::to_string(step));
            EXPECT_TRUE(wait_until([&] { return encoder_units_left() == 0; }, 30));
            settle();
        }
    }
    void confirm()
    {
        run_.sim_ok("panel-key 1");
        settle();
    }
    // A relay-board key held until main has read it in a few replies, then let go.
    void board_key(int code)
    {
        const long before = replies();
        run_.sim_ok("board-key-hold " + std::to_string(code));
        EXPECT_TRUE(wait_until([&] { return replies() >= before + 4; }, 30));
        run_.sim_ok("board-key 0");
        settle();
    }
    bool cooking() { return (hex_field(run_.sim_ok("relay-status"), "indicator") & 0x30) == 0x20; }
    double chamber() { return oven_field(run_.sim_ok("oven"), "chamber"); }

private:
    static PanelOptions options(double scale)
    {
        PanelOptions o;
        o.time_scale = scale;
        o.start_main = false;
        o.trace_screens = true;
        return o;
    }
    long replies()
    {
        const std::string r = run_.sim("relay-frames");
        const auto at = r.find("replies=");
        return at == std::string::npos ? -1 : std::stol(r.substr(at + 8));
    }
    long queued()
    {
        std::istringstream in(run_.sim_ok("touch-state"));
        std::string state;
        long samples = 0, bytes = 0;
        in >> state >> samples >> bytes;
        return bytes;
    }
    long encoder_units_left()
    {
        const std::string s = run_.sim_ok("panel-keys-state");
        const auto at = s.rfind(' ');
        return at == std::string::npos ? 0 : std::atol(s.c_str() + at + 1);
    }
    // A few relay exchanges, so that the passes after an input have run.
    void settle()
    {
        const long before = replies();
        (void)wait_until([&] { return replies() >= before + 3; }, 30);
    }

    std::string name_;
    PanelRun run_;
    std::string shots_;
    int step_ = 0;
    std::time_t started_ = 0;
};

} // namespace

TEST(ManualCooking, ConvectionCycleRunsToItsEnd)
{
    Scenario s("convection");
    // Home -> manual cooking -> convection: the set temperature opens in the next pass.
    s.tap(HOME_MANUAL);
    ASSERT_TRUE(s.reach(SCREEN_MANUAL, PAGE_COOKING, "manual_page"));
    s.tap(CONVECTION);
    ASSERT_TRUE(s.reach(SCREEN_VALUE, PAGE_VALUE, "set_temperature_editor"));
    s.turn(5); // 180 + 5 detents of 3 units
    s.shot("set_temperature_195");
    s.confirm();
    ASSERT_TRUE(s.reach(SCREEN_MANUAL, PAGE_COOKING, "set_temperature_stored"));
    // The time: 4 detents from "no limit" (-1 + 12 = 11 minutes), more than
    // the 5 minutes from which the near-end notice comes over the page.
    s.tap(TIME);
    ASSERT_TRUE(s.reach(SCREEN_TIME, PAGE_TIME, "time_editor"));
    s.turn(4);
    s.shot("time_11_minutes");
    s.confirm();
    ASSERT_TRUE(s.reach(SCREEN_MANUAL, PAGE_COOKING, "time_stored"));

    // START: the cycle runs in the oven model and the working recipe holds the phase.
    const double cold = s.chamber();
    s.board_key(KEY_START_STOP);
    ASSERT_TRUE(wait_until([&] { return s.cooking(); }, 60)) << s.run().main_output();
    s.shot("cooking");
    const std::string state = s.db("/database/stati_macchina.db");
    EXPECT_TRUE(wait_until(
        [&] {
            return db_value(state, "SELECT MODO_COT || ',' || SET_CAMERA || ',' || SET_TIMER FROM FASE "
                                   "WHERE RICETTA=1 AND N_FASE=1") == "1,195,11";
        },
        60))
        << db_value(state, "SELECT MODO_COT || ',' || SET_CAMERA || ',' || SET_TIMER FROM FASE WHERE N_FASE=1");
    EXPECT_TRUE(wait_until([&] { return s.chamber() > cold + 5.0; }, 60)) << "the chamber heats";

    // The running phase's time edited: 3 detents, 9 minutes more; the resume
    // row keeps the new minutes left.
    const auto left = [&] { return std::atoi(db_value(state, "SELECT TIMER FROM CONF_MACCHINA WHERE NUMERO=0").c_str()); };
    s.tap(TIME);
    ASSERT_TRUE(s.reach(SCREEN_TIME, PAGE_TIME, "running_time_editor"));
    s.turn(3);
    s.confirm();
    ASSERT_TRUE(s.reach(SCREEN_MANUAL, PAGE_COOKING, "running_time_stored"));
    EXPECT_TRUE(wait_until([&] { return left() >= 12; }, 60)) << "minutes left " << left();
    EXPECT_TRUE(s.cooking());

    // Five minutes before the end the near-end notice, then the end of the
    // phase ends the cycle: the end-of-cooking popup.
    EXPECT_TRUE(s.reach(SCREEN_NEAR_END, PAGE_MESSAGE, "near_end_notice", 120)) << s.run().main_output();
    EXPECT_TRUE(s.cooking());
    EXPECT_TRUE(s.reach(SCREEN_END, PAGE_MESSAGE, "end_popup", 120)) << s.run().main_output();
    EXPECT_FALSE(s.cooking());
}

TEST(ManualCooking, ThreePhasesSavedUnderATypedName)
{
    Scenario s("three_phases");
    s.tap(HOME_MANUAL);
    ASSERT_TRUE(s.reach(SCREEN_MANUAL, PAGE_COOKING, "manual_page"));

    // Phase 1: combi with 70 % humidity, 30 minutes.
    s.tap(COMBI);
    ASSERT_TRUE(s.reach(SCREEN_VALUE, PAGE_VALUE, "p1_set_temperature"));
    s.confirm();
    ASSERT_TRUE(s.reach(SCREEN_MANUAL, PAGE_COOKING, "p1_combi"));
    s.tap(HUMIDITY);
    ASSERT_TRUE(s.reach(SCREEN_VALUE, PAGE_VALUE, "p1_humidity_editor"));
    s.confirm();
    ASSERT_TRUE(s.reach(SCREEN_MANUAL, PAGE_COOKING, "p1_humidity"));
    s.tap(TIME);
    ASSERT_TRUE(s.reach(SCREEN_TIME, PAGE_TIME, "p1_time_editor"));
    s.turn(10); // -1 + 30 = 29 minutes
    s.confirm();
    ASSERT_TRUE(s.reach(SCREEN_MANUAL, PAGE_COOKING, "p1_done"));

    // Phase 2 through the phase selector: convection ending by the core probe.
    s.tap(PHASES);
    ASSERT_TRUE(s.reach(SCREEN_PHASES, -1, "selector"));
    s.turn(1);
    s.shot("selector_phase_2");
    s.confirm();
    ASSERT_TRUE(s.reach(SCREEN_MANUAL, PAGE_COOKING, "p2_empty"));
    s.tap(CONVECTION);
    ASSERT_TRUE(s.reach(SCREEN_VALUE, PAGE_VALUE, "p2_set_temperature"));
    s.confirm();
    ASSERT_TRUE(s.reach(SCREEN_MANUAL, PAGE_COOKING, "p2_convection"));
    s.tap(CORE);
    ASSERT_TRUE(s.reach(SCREEN_VALUE, PAGE_VALUE, "p2_core_editor"));
    s.turn(-2); // 70 - 6
    s.confirm();
    ASSERT_TRUE(s.reach(SCREEN_MANUAL, PAGE_COOKING, "p2_core_64"));

    // Phase 3: steam, 10 minutes.
    s.tap(PHASES);
    ASSERT_TRUE(s.reach(SCREEN_PHASES, -1, "selector_again"));
    s.turn(1);
    s.confirm();
    ASSERT_TRUE(s.reach(SCREEN_MANUAL, PAGE_COOKING, "p3_empty"));
    s.tap(STEAM);
    ASSERT_TRUE(s.reach(SCREEN_VALUE, PAGE_VALUE, "p3_set_temperature"));
    s.confirm();
    ASSERT_TRUE(s.reach(SCREEN_MANUAL, PAGE_COOKING, "p3_steam"));
    s.tap(TIME);
    ASSERT_TRUE(s.reach(SCREEN_TIME, PAGE_TIME, "p3_time_editor"));
    s.turn(4); // 0 + 12
    s.confirm();
    ASSERT_TRUE(s.reach(SCREEN_MANUAL, PAGE_COOKING, "p3_done"));

    // Saved under a typed name: the keyboard, "Stew", OK.
    s.tap(SAVE);
    ASSERT_TRUE(s.reach(SCREEN_KEYBOARD, PAGE_KEYBOARD, "keyboard"));
    for (Point key : {Point{672, 288}, Point{750, 288}, Point{360, 214}, Point{204, 362}}) // S T E W
        s.tap(key);
    s.shot("typed_stew");
    s.tap(KEY_OK);
    ASSERT_TRUE(s.reach(SCREEN_MANUAL, PAGE_COOKING, "saved"));
    const std::string book = s.db("/database/utente.db");
    const std::string id = db_value(book, "SELECT RICETTA FROM LINGUA_RICETTA WHERE NOME='Stew'");
    ASSERT_NE(id, "(none)") << "the recipe is in the user book";
    const auto phase = [&](int n) {
        return db_value(book, "SELECT MODO_COT || ',' || SET_CAMERA || ',' || SET_SPILLONE || ',' || SET_UMIDITA || "
                              "',' || SET_TIMER FROM FASE WHERE RICETTA=" + id + " AND N_FASE=" + std::to_string(n));
    };
    EXPECT_EQ(phase(1), "2,160,0,70,29");
    EXPECT_EQ(phase(2), "1,180,64,0,0");
    EXPECT_EQ(phase(3), "4,100,0,0,12");
    EXPECT_EQ(db_value(book, "SELECT COUNT(*) FROM FASE WHERE RICETTA=" + id), "3");

}

TEST(ManualCooking, ProgrammedStartStartsAtItsTimeAndTheClockIsSet)
{
    Scenario s("programmed_start");
    s.tap(HOME_MANUAL);
    ASSERT_TRUE(s.reach(SCREEN_MANUAL, PAGE_COOKING, "manual_page"));
    s.tap(CONVECTION);
    ASSERT_TRUE(s.reach(SCREEN_VALUE, PAGE_VALUE, "set_temperature"));
    s.confirm();
    ASSERT_TRUE(s.reach(SCREEN_MANUAL, PAGE_COOKING, "convection"));
    s.tap(TIME);
    s.turn(4);
    s.confirm();
    ASSERT_TRUE(s.reach(SCREEN_MANUAL, PAGE_COOKING, "timed"));

    // The delayed start: the minute two ahead, then the set button.
    s.tap(DELAYED_START);
    ASSERT_TRUE(s.reach(SCREEN_DELAYED_START, PAGE_CLOCK, "delayed_start_editor"));
    s.tap({350 + 406, 270 + 70}); // the minute field
    s.confirm();
    s.turn(1);
    s.turn(1);
    s.confirm();
    s.shot("two_minutes_later");
    s.tap({350 + 220, 270 + 120}); // the set button
    ASSERT_TRUE(s.reach(SCREEN_DELAYED_START_NOTE, 747, "programmed"));
    const std::string state = s.db("/database/stati_macchina.db");
    // The resume record is saved in the pass that programs the start, or soon after it.
    EXPECT_TRUE(wait_until([&] { return db_value(state, "SELECT STATI FROM CONF_MACCHINA WHERE NUMERO=0") == "17"; },
                           30))
        << "a start is programmed";
    EXPECT_EQ(db_value(state, "SELECT MORVEL FROM CONF_MACCHINA WHERE NUMERO=0"), "0") << "a manual recipe";
    // It starts by itself at its minute.
    EXPECT_TRUE(wait_until([&] { return s.cooking(); }, 120)) << s.run().main_output();
    EXPECT_TRUE(s.reach(SCREEN_MANUAL, PAGE_COOKING, "started"));
    EXPECT_TRUE(wait_until([&] { return db_value(state, "SELECT STATI FROM CONF_MACCHINA WHERE NUMERO=0") != "17"; },
                           60));
    s.board_key(KEY_START_STOP);
    ASSERT_TRUE(wait_until([&] { return !s.cooking(); }, 60));

    // Home (the held home key), then the clock set one year ahead.
    s.run().sim_ok("board-key-hold 4");
    ASSERT_TRUE(s.reach(SCREEN_HOME, PAGE_HOME, "home"));
    s.run().sim_ok("board-key 0");
    s.tap(HOME_CLOCK);
    ASSERT_TRUE(s.reach(SCREEN_CLOCK, PAGE_CLOCK, "clock_editor"));
    s.tap({50 + 251, 260 + 70}); // the year
    s.confirm();
    s.turn(1);
    s.confirm();
    s.shot("next_year");
    const std::int64_t before = s.run().root().device("/dev/rtc")->offset_s;
    s.tap({50 + 220, 260 + 120}); // set
    ASSERT_TRUE(s.reach(SCREEN_HOME, PAGE_HOME, "clock_set"));
    const std::int64_t offset = s.run().root().device("/dev/rtc")->offset_s;
    EXPECT_GT(offset - before, 364LL * 86400 - 2 * 3600) << "the hardware clock a year ahead";
    EXPECT_LT(offset - before, 366LL * 86400 + 2 * 3600);
}

TEST(ManualCooking, PanelLockOnEveryHomeZone)
{
    Scenario s("panel_lock", {{141, 1}});
    struct Zone {
        Point at;
        bool asks;
        int screen; // when it does not ask
    };
    const Zone zones[] = {
        {{103, 180}, true, 0},          {{298, 180}, false, SCREEN_FAVOURITES}, {{493, 180}, true, 0},
        {{692, 180}, true, 0},          {{138, 340}, true, 0},            {{404, 340}, false, SCREEN_PREHEAT},
        {{666, 340}, false, SCREEN_WASHING_LIST}, {{170, 50}, true, 0},           {{630, 50}, true, 0},
        {{740, 50}, false, SCREEN_HELP},
    };
    int n = 0;
    for (const Zone &z : zones) {
        SCOPED_TRACE(testing::Message() << "zone at " << z.at.x << "," << z.at.y);
        s.tap(z.at);
        const std::string step = "zone_" + std::to_string(n++);
        if (z.asks) {
            ASSERT_TRUE(s.reach(SCREEN_PASSWORD_PROMPT, PAGE_MESSAGE, step));
            s.tap(MESSAGE_SECOND); // no
        } else {
            s.shot(step);
            EXPECT_EQ(s.screen().first, z.screen);
            if (z.screen != SCREEN_HOME)
                s.board_key(KEY_BACK);
        }
        ASSERT_TRUE(s.reach(SCREEN_HOME, PAGE_HOME, step + "_home"));
    }
    // The confirm key after a refused touch asks the password, it never opens the zone.
    s.tap(HOME_MANUAL);
    ASSERT_TRUE(s.reach(SCREEN_PASSWORD_PROMPT, PAGE_MESSAGE, "manual_refused"));
    s.tap(MESSAGE_SECOND);
    ASSERT_TRUE(s.reach(SCREEN_HOME, PAGE_HOME, "home_again"));
    s.confirm();
    ASSERT_TRUE(s.reach(SCREEN_PASSWORD_PROMPT, PAGE_MESSAGE, "ok_key_asks"));
    EXPECT_NE(s.screen().first, SCREEN_MANUAL);

    // A wrong password keeps the lock and says so.
    s.tap(MESSAGE_FIRST);
    ASSERT_TRUE(s.reach(SCREEN_KEYBOARD, PAGE_KEYBOARD, "password_keyboard"));
    for (Point key : {Point{48, 140}, Point{126, 140}, Point{204, 140}}) // 0 1 2
        s.tap(key);
    s.tap(KEY_OK);
    ASSERT_TRUE(s.reach(SCREEN_PASSWORD_NOTE, PAGE_MESSAGE, "wrong_password"));
    s.tap(MESSAGE_ONLY);
    ASSERT_TRUE(s.reach(SCREEN_HOME, PAGE_HOME, "still_locked"));
    EXPECT_EQ(db_value(s.db("/database/parametri.db"), "SELECT SET_VALUE FROM PARAMETRI WHERE NUMERO=141"), "1");
    s.tap(HOME_MANUAL);
    ASSERT_TRUE(s.reach(SCREEN_PASSWORD_PROMPT, PAGE_MESSAGE, "locked_after"));

    // The level-3 password (the installation's default, 3333) unlocks it for good.
    s.tap(MESSAGE_FIRST);
    ASSERT_TRUE(s.reach(SCREEN_KEYBOARD, PAGE_KEYBOARD, "password_again"));
    for (int i = 0; i < 4; ++i)
        s.tap({282, 140}); // 3
    s.tap(KEY_OK);
    ASSERT_TRUE(s.reach(SCREEN_PASSWORD_NOTE, PAGE_MESSAGE, "unlocked"));
    s.tap(MESSAGE_ONLY);
    ASSERT_TRUE(s.reach(SCREEN_HOME, PAGE_HOME, "home_unlocked"));
    EXPECT_EQ(db_value(s.db("/database/parametri.db"), "SELECT SET_VALUE FROM PARAMETRI WHERE NUMERO=141"), "0");
    s.tap(HOME_MANUAL);
    EXPECT_TRUE(s.reach(SCREEN_MANUAL, PAGE_COOKING, "manual_cooking_open"));
}
