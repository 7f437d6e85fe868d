// Cooking cycles end to end: the real main against the simulator's oven
// model, driven by the relay board's own keys, door and probes.
//
// The recipe is a user recipe of the book, opened from the favourites as a
// cook opens it, then started with the board's START key. What the test watches is what leaves
// the panel: the output frames (outputs, fan step, indicator field, buzzer
// commands) and the resume row in the state database.
#include "panel_fixture.h"
#include "recipe_driver.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Phase {
    int mode, chamber, core, humidity, timer, fan;
};

constexpr int CONVECTION = 1, COMBI = 2;
constexpr int KEY_START_STOP = 2;
constexpr int KEY_BACK = 4;

bool db_run(const std::string &file, const std::string &sql)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_busy_timeout(db, 5000);
        char *message = nullptr;
        ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
        if (!ok)
            ADD_FAILURE() << file << ": " << (message ? message : "?") << " in " << sql;
        sqlite3_free(message);
    } else {
        ADD_FAILURE() << "cannot open " << file;
    }
    sqlite3_close(db);
    return ok;
}

// The resume row (CONF_MACCHINA row 0) as main last saved it.
struct ResumeRow {
    long num_f = -1, stati = -1, stato = -1, timer = -1;
};

ResumeRow read_resume_row(const std::string &file)
{
    ResumeRow row;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT NUM_F, STATI, STATO, TIMER FROM CONF_MACCHINA WHERE NUMERO=0;", -1, &s,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW) {
            row.num_f = sqlite3_column_int(s, 0);
            row.stati = sqlite3_column_int(s, 1);
            row.stato = sqlite3_column_int(s, 2);
            row.timer = sqlite3_column_int(s, 3);
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return row;
}

// The last output request as the simulator saw it.
struct Frame {
    unsigned fan = 0, indicator = 0, buzzer = 0;
    std::string on;
    unsigned fan_step() const { return fan & 0x07; }
    unsigned cycle_field() const { return indicator & 0x30; }
    bool has(const std::string &output) const { return ("," + on + ",").find("," + output + ",") != std::string::npos; }
    bool heats_chamber() const { return has("chamber-heat-a") || has("chamber-heat-b"); }
    bool heats_boiler() const { return has("boiler-heat-a") || has("boiler-heat-b"); }
};

unsigned hex_field(const std::string &text, const std::string &name)
{
    const auto at = text.find(name + "=");
    return at == std::string::npos ? 0 : static_cast<unsigned>(std::stoul(text.substr(at + name.size() + 1), nullptr, 16));
}

class CookingCycle : public ::testing::Test {
protected:
    CookingCycle() : run(options()) {}

    static PanelOptions options()
    {
        PanelOptions o;
        o.start_main = false;
        o.trace_screens = true;
        return o;
    }

    std::string state_db() { return run.root().host("/database/stati_macchina.db"); }

    // The recipe to cook: a user recipe, the only favourite.
    void set_recipe(const std::vector<Phase> &phases, int finishes = 0)
    {
        std::vector<CookPhase> cook;
        for (const Phase &p : phases)
            cook.push_back({p.mode, p.chamber, p.core, p.humidity, p.timer, p.fan});
        add_only_favourite(run.root(), "Cycle", cook, finishes);
    }

    void set_param(int number, int value)
    {
        ASSERT_TRUE(db_run(run.root().host("/database/parametri.db"),
                           "UPDATE PARAMETRI SET SET_VALUE=" + std::to_string(value) +
                               " WHERE NUMERO=" + std::to_string(number) + ";"));
    }

    // main running, the link up and the recipe opened from the favourites,
    // as a cook opens it.
    void start()
    {
        run.start_main();
        ASSERT_TRUE(wait_until([&] { return frames_total() > 60; }, 60)) << run.main_output();
        ASSERT_TRUE(open_first_favourite(run)) << run.main_output();
    }

    long frames_total()
    {
        const std::string reply = run.sim("relay-frames");
        const auto at = reply.find("total=");
        return at == std::string::npos ? -1 : std::stol(reply.substr(at + 6));
    }

    Frame frame()
    {
        const std::string text = run.sim_ok("relay-status");
        Frame f;
        f.fan = hex_field(text, "fan");
        f.indicator = hex_field(text, "indicator");
        const auto b = text.find(" buzzer=");
        if (b != std::string::npos)
            f.buzzer = static_cast<unsigned>(std::stoul(text.substr(b + 8)));
        const auto on = text.find("on=");
        if (on != std::string::npos)
            f.on = text.substr(on + 3);
        return f;
    }

    bool wait_frame(const std::function<bool(const Frame &)> &condition, double timeout_s = 60)
    {
        return wait_until([&] { return condition(frame()); }, timeout_s);
    }
    bool wait_cycle_field(unsigned field, double timeout_s = 60)
    {
        return wait_frame([&](const Frame &f) { return f.cycle_field() == field; }, timeout_s);
    }
    // Polled slowly: a reader holding the database at the moment main writes
    // the row would make that write fail.
    bool wait_resume(const std::function<bool(const ResumeRow &)> &condition, double timeout_s = 60)
    {
        return wait_until(
            [&] {
                if (condition(read_resume_row(state_db())))
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
                return false;
            },
            timeout_s);
    }

    // How many output requests carried buzzer command `command`.
    long buzzer_count(int command)
    {
        const std::string text = " " + run.sim_ok("relay-buzzer");
        const std::string key = " b" + std::to_string(command) + "=";
        const auto at = text.find(key);
        return at == std::string::npos ? 0 : std::stol(text.substr(at + key.size()));
    }

    // Outputs requests since the last "relay-outputs reset" ("requests"), and
    // for each output how many of them switched it on.
    long output_count(const std::string &name)
    {
        const std::string text = " " + run.sim_ok("relay-outputs");
        const std::string key = " " + name + "=";
        const auto at = text.find(key);
        return at == std::string::npos ? -1 : std::stol(text.substr(at + key.size()));
    }
    // Counts the outputs over at least `requests` outputs requests from now.
    void count_outputs_over(long requests)
    {
        run.sim_ok("relay-outputs reset");
        ASSERT_TRUE(wait_until([&] { return output_count("requests") >= requests; }, 120)) << run.main_output();
    }

    long replies_sent()
    {
        const std::string reply = run.sim("relay-frames");
        const auto at = reply.find("replies=");
        return at == std::string::npos ? -1 : std::stol(reply.substr(at + 8));
    }

    // The board's START/STOP key, held until the panel has read it in a few
    // status replies (however slow the machine), then let go.
    void press_start_stop()
    {
        const long before = replies_sent();
        run.sim_ok("board-key-hold " + std::to_string(KEY_START_STOP));
        EXPECT_TRUE(wait_until([&] { return replies_sent() >= before + 4; }, 30));
        run.sim_ok("board-key 0");
    }

    // A short press of the board's back key: held for two status replies, let go.
    void press_back()
    {
        const long before = replies_sent();
        run.sim_ok("board-key-hold " + std::to_string(KEY_BACK));
        EXPECT_TRUE(wait_until([&] { return replies_sent() >= before + 2; }, 30));
        run.sim_ok("board-key 0");
        const long released = replies_sent();
        EXPECT_TRUE(wait_until([&] { return replies_sent() >= released + 2; }, 30));
    }

    // A cycle runs (cooking) after START, and its resume row is saved.
    void start_cooking_by_key()
    {
        press_start_stop();
        ASSERT_TRUE(wait_cycle_field(0x20)) << run.sim("relay-status") << "\n" << run.sim("relay-frames") << "\n"
                                            << run.main_output();
        ASSERT_TRUE(wait_resume([](const ResumeRow &r) { return r.num_f == 1; }));
    }

    PanelRun run;
};

const std::vector<Phase> kOneConvectionPhase = {{CONVECTION, 180, 0, 0, 30, 3}};

} // namespace

TEST_F(CookingCycle, TwoPhasesFromPreheatToTheEndWait)
{
    // Phase 1 convection by time, phase 2 combi ended by the core probe; the
    // end waits for the cook (parameter 287) for one minute (parameter 288).
    set_recipe({{CONVECTION, 180, 0, 0, 2, 3}, {COMBI, 160, 65, 50, 30, 4}});
    set_param(287, 5);
    set_param(288, 1);
    start();
    run.sim_ok("probe core 20");
    ASSERT_EQ(frame().cycle_field(), 0u) << "idle before START";

    // START: the recipe uses the core probe, so the panel first asks for it
    // (the pause notice, answered with its one button); the boiler heats
    // first (the recipe needs steam), the cycle waits.
    press_start_stop();
    ASSERT_TRUE(wait_until([&] { return run.screen_shown() == ScreenShown{62, 746}; }, 60))
        << "insert the probe: screen " << run.screen_shown().screen << " page " << run.screen_shown().page;
    run.sim_ok("tap 400 306");
    ASSERT_TRUE(wait_until([&] { return run.screen_shown() == ScreenShown{94, 712}; }, 60)) << "the overview again";
    ASSERT_TRUE(wait_frame([](const Frame &f) { return f.cycle_field() != 0; })) << run.main_output();
    EXPECT_TRUE(wait_frame([](const Frame &f) { return f.cycle_field() == 0x30 && f.heats_boiler(); }, 30))
        << "preheat: the boiler heats while the cycle waits";
    ASSERT_TRUE(wait_cycle_field(0x20, 120)) << "the boiler is ready: cooking\n" << run.main_output();

    // Phase 1: convection at fan step 3, resumable as phase 1 with its minutes.
    ResumeRow row = read_resume_row(state_db());
    EXPECT_EQ(row.num_f, 1);
    EXPECT_EQ(row.stato, 6) << "resumed on the manual cooking page";
    EXPECT_TRUE(wait_frame([](const Frame &f) { return f.fan_step() == 3 && f.has("fan-forward"); }, 30));
    EXPECT_TRUE(wait_frame([](const Frame &f) { return f.heats_chamber(); }, 30));

    // Two cooking minutes later phase 2 begins; it ends by the core probe only.
    ASSERT_TRUE(wait_resume([](const ResumeRow &r) { return r.num_f == 2; }, 60)) << run.main_output();
    row = read_resume_row(state_db());
    EXPECT_EQ(row.timer, 0) << "a core-probe phase is resumed without minutes";
    EXPECT_TRUE(wait_frame([](const Frame &f) { return f.fan_step() == 4; }, 30)) << "the fan step of phase 2";
    EXPECT_GE(buzzer_count(2), 1) << "the phase signal";
    EXPECT_EQ(frame().cycle_field(), 0x20);

    // The core reaches its target: the end wait with its signal.
    run.sim_ok("relay-buzzer reset");
    run.sim_ok("probe core 70");
    ASSERT_TRUE(wait_cycle_field(0x30, 30)) << "the end wait\n" << run.main_output();
    EXPECT_TRUE(wait_until([&] { return buzzer_count(1) > 0; }, 30)) << "the end signal";
    // The frame in flight when the wait began may still heat; the next ones do not.
    EXPECT_TRUE(wait_frame([](const Frame &f) { return !f.heats_chamber(); }, 30)) << "no heating while the end waits";
    EXPECT_EQ(frame().cycle_field(), 0x30) << "still the end wait";

    // The wait runs out: the cycle ends and nothing is left to resume.
    ASSERT_TRUE(wait_cycle_field(0x00, 60)) << run.main_output();
    ASSERT_TRUE(wait_resume([](const ResumeRow &r) { return r.num_f == 0 && r.stati == 0; }, 30));
    EXPECT_TRUE(wait_frame([](const Frame &f) { return !f.heats_chamber() && !f.has("humidifier"); }, 30));
}

TEST_F(CookingCycle, DoorPausesTheCycleAndClosingResumesIt)
{
    set_recipe(kOneConvectionPhase);
    start();
    start_cooking_by_key();
    ASSERT_TRUE(wait_frame([](const Frame &f) { return f.heats_chamber(); }, 20)) << "heating while cooking";

    run.sim_ok("door open");
    ASSERT_TRUE(wait_cycle_field(0x30, 30)) << "paused";
    EXPECT_TRUE(wait_frame([](const Frame &f) { return !f.heats_chamber(); }, 30)) << "no heating with the door open";

    run.sim_ok("door close");
    ASSERT_TRUE(wait_cycle_field(0x20, 30)) << "closing the door resumes (parameter 77)";
    EXPECT_TRUE(wait_frame([](const Frame &f) { return f.heats_chamber(); }, 20));

    // START/STOP on the board ends the cycle.
    press_start_stop();
    ASSERT_TRUE(wait_cycle_field(0x00, 30));
    ASSERT_TRUE(wait_resume([](const ResumeRow &r) { return r.num_f == 0; }, 30));
    EXPECT_TRUE(wait_frame([](const Frame &f) { return !f.heats_chamber(); }, 30));
}

TEST_F(CookingCycle, StopHeatingAlarmHoldsAndStopAlarmEnds)
{
    // A steam recipe, so that the boiler's level alarms apply.
    set_recipe({{COMBI, 160, 0, 50, 30, 3}});
    start();
    press_start_stop();
    ASSERT_TRUE(wait_cycle_field(0x20, 120)) << run.main_output();

    // The upper level covered while the heating level is not: the levels
    // alarm stops the heating; the cycle is held until it goes.
    run.sim_ok("input 10 on");
    run.sim_ok("input 11 off");
    ASSERT_TRUE(wait_cycle_field(0x30, 30)) << "held\n" << run.main_output();
    EXPECT_TRUE(wait_frame([](const Frame &f) { return !f.heats_chamber(); }, 30));
    run.sim_ok("input 10 model");
    run.sim_ok("input 11 model");
    ASSERT_TRUE(wait_cycle_field(0x20, 120)) << "resumed\n" << run.main_output();
    EXPECT_EQ(read_resume_row(state_db()).num_f, 1) << "the same cycle goes on";

    // A missing chamber probe stops everything.
    run.sim_ok("probe chamber missing");
    ASSERT_TRUE(wait_cycle_field(0x00, 30)) << run.main_output();
    ASSERT_TRUE(wait_resume([](const ResumeRow &r) { return r.num_f == 0; }, 30));
}

TEST_F(CookingCycle, LinkLossStopsTheCycleAndTheLinkComesBack)
{
    set_recipe(kOneConvectionPhase);
    start();
    start_cooking_by_key();
    const long before = frames_total();
    run.sim_ok("relay-fault silence on");
    // 100 ticks without a reply: the cycle stops (the resume row is cleared).
    ASSERT_TRUE(wait_resume([](const ResumeRow &r) { return r.num_f == 0; }, 60))
        << run.main_output();
    run.sim_ok("relay-fault silence off");
    ASSERT_TRUE(wait_until([&] { return frames_total() > before + 30; }, 30));
    EXPECT_TRUE(wait_cycle_field(0x00, 30)) << "idle after the loss";
    // The link answers again and a new cycle starts once the cook has
    // acknowledged the lost connection's alarm page with the back key (START
    // is taken neither on the alarm page nor while an alarm of the boiler,
    // which the loss declared ready, still stands).
    bool started = false;
    for (int attempt = 0; attempt < 20 && !started; ++attempt) {
        press_back();
        press_start_stop();
        started = wait_cycle_field(0x20, 3);
    }
    EXPECT_TRUE(started) << run.sim("oven") << "\n" << run.main_output();
}

TEST_F(CookingCycle, FinishingStepDriesTheLastMinutes)
{
    // Option 1 of the finishing step: the last 5 minutes (parameter 104) at
    // fan step 6 with the vent open, then the end.
    set_recipe({{CONVECTION, 150, 0, 0, 7, 3}}, 0x01);
    start();
    start_cooking_by_key();
    EXPECT_TRUE(wait_frame([](const Frame &f) { return f.fan_step() == 3; }, 30));
    ASSERT_TRUE(wait_frame([](const Frame &f) { return f.fan_step() == 6; }, 60)) << run.main_output();
    EXPECT_EQ(frame().cycle_field(), 0x20) << "still cooking";
    ASSERT_TRUE(wait_cycle_field(0x00, 120)) << "the end\n" << run.main_output();
    EXPECT_GE(buzzer_count(1), 1) << "the end signal";
}

TEST_F(CookingCycle, HoldingStepCoolsAHotChamberThenKeepsTheFoodWithoutSpray)
{
    // Holding option 1 after the last phase: the chamber is held at parameter
    // 110 (65 degrees). The phase leaves the chamber far hotter than that.
    set_recipe({{CONVECTION, 180, 0, 0, 1, 4}}, 0x10);
    start();
    run.sim_ok("probe chamber 120");
    start_cooking_by_key();
    // One minute later the holding step begins and runs until it is stopped.
    ASSERT_TRUE(wait_resume([](const ResumeRow &r) { return r.stati == 9; }, 60)) << run.main_output();
    EXPECT_EQ(frame().cycle_field(), 0x20);

    // It cools the hot chamber first: the fan at full speed without pauses,
    // the cooling spray, no heat.
    EXPECT_TRUE(wait_frame([](const Frame &f) { return f.fan_step() == 6; }, 30)) << "the cooling fan step";
    count_outputs_over(300);
    EXPECT_GT(output_count("humidifier"), 0) << "the cooling spray";
    EXPECT_EQ(output_count("chamber-heat-a") + output_count("chamber-heat-b"), 0);
    EXPECT_EQ(frame().fan_step(), 6u);

    // Below the holding set-point the cooling is over for good: the holding
    // fan step, heat by the hysteresis, and no water on the held food.
    run.sim_ok("probe chamber 60");
    ASSERT_TRUE(wait_frame([](const Frame &f) { return f.fan_step() == 3; }, 30)) << "the holding fan step";
    count_outputs_over(600);
    EXPECT_EQ(output_count("humidifier"), 0) << run.sim("relay-outputs");
    EXPECT_GT(output_count("chamber-heat-a") + output_count("chamber-heat-b"), 0) << run.sim("relay-outputs");

    press_start_stop();
    ASSERT_TRUE(wait_cycle_field(0x00, 30));
    ASSERT_TRUE(wait_resume([](const ResumeRow &r) { return r.stati == 0; }, 30));
}
