// The control against the simulator's oven model: main's frame and control
// in a child (ControlRig), the oven model moving with the outputs it sends.
#include "control_rig.h"

#include <algorithm>
#include <iterator>
#include <ctime>
#include <vector>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The regulation tests run at a lower time scale, so that a busy machine
// that delays the child's passes still gives the regulators their ticks.
constexpr double kRegulationScale = 10.0;

// Program seconds of that time scale, for sampling over a while.
void sleep_program_seconds(double seconds, double scale = kRegulationScale)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds / scale));
}

constexpr const char *kConvectionOven = R"(param 46 1
param 47 0
param 289 20
param 290 120
param 302 10
param 306 40
param 55 5
param 56 10
param 1 20
param 18 10
param 6 10
param 8 120
param 9 600
param 23 10
param 300 0
param 304 0
param 305 0
start-values)";

TEST(ControlRun, ConvectionPhaseHeatsToTheSetPointAndHoldsIt)
{
    ControlRig rig(kRegulationScale);
    rig.command(kConvectionOven);
    rig.command("phase 1 1 180 0 -1 4\nset current_phase 1\nset chamber_setpoint 180\ncycle 2 1 1\nset run_state 1");
    ASSERT_TRUE(rig.wait([&] { return rig.status_number("chamber_temp") >= 178; }, 180));
    // Held within the regulation band, with the chamber element switched by the PID.
    int low = 1000, high = -1000, element_off = 0, element_on = 0, fan_running = 0;
    // Samples 3.3 s apart never stay in step with the elements' 10 s switching cycle.
    for (int i = 0; i < 60; ++i) {
        sleep_program_seconds(3.3);
        auto s = rig.status();
        const int t = std::atoi(s["chamber_temp"].c_str());
        low = std::min(low, t);
        high = std::max(high, t);
        (std::atoi(s["relay0"].c_str()) & 0x04 ? element_on : element_off) += 1;
        // The fan runs the phase's speed step, or pauses in its reversal cycle.
        const int speed = std::atoi(s["fan_command"].c_str()) & 0x07;
        EXPECT_TRUE(speed == 4 || speed == 0) << speed;
        fan_running += speed == 4;
        EXPECT_EQ(s["alarm_word"], "0");
    }
    // A loaded machine can delay the control by several ticks; the band still
    // tells regulation from an element left on (far above) or off (far below).
    EXPECT_GE(low, 160);
    EXPECT_LE(high, 195);
    EXPECT_GT(element_on, 0);
    EXPECT_GT(element_off, 0);
    EXPECT_GT(fan_running, 0);
}

// An electric oven with a boiler: the boiler keeps its level, preheats to
// parameter 57 and makes steam under the steam and combi regulators.
constexpr const char *kBoilerOven = R"(param 46 0
param 47 0
param 57 95
param 205 5
param 58 3
param 35 2
param 36 120
param 246 0
param 292 30
param 293 60
param 303 10
param 307 50
param 289 20
param 290 120
param 302 10
param 306 40
param 55 5
param 56 10
param 1 20
param 17 95
param 81 50
param 135 80
param 219 10
param 39 95
param 59 5
param 54 3
param 53 5
param 134 80
param 5 60
param 23 10
param 40 10
param 30 70
param 69 100
param 73 50
param 6 10
param 8 120
param 9 600
start-values
cycle 3 2 1
set boiler_state 9
release-preheat 1)";

std::vector<std::string> boiler_steps(ControlRig &rig)
{
    std::vector<std::string> steps;
    for (const std::string &e : rig.events())
        if (e.rfind("boiler ", 0) == 0)
            steps.push_back(e);
    return steps;
}

TEST(ControlRun, SteamPhaseFillsHeatsAndMakesSteam)
{
    ControlRig rig;
    rig.command(kBoilerOven);
    rig.command("phase 1 4 100 0 -1 3\nset current_phase 1\nset chamber_setpoint 100\nset run_state 1");
    // The boiler fills to its upper probe, preheats (the cycle held meanwhile) and boils.
    ASSERT_TRUE(rig.wait([&] { return rig.oven("water") >= 70.0; }, 120));
    ASSERT_TRUE(rig.wait([&] { return rig.oven("steaming") == 1.0; }, 300));
    EXPECT_EQ(rig.status_number("run_state"), 1);
    ASSERT_TRUE(rig.wait([&] { return rig.status_number("chamber_temp") >= 85; }, 300));
    EXPECT_GE(rig.status_number("quench_temp"), 60);
    // Boiling takes the water off; the fill control tops it up again.
    const auto fills_before = boiler_steps(rig).size();
    ASSERT_TRUE(rig.wait([&] { return boiler_steps(rig).size() >= fills_before + 2; }, 300));
    const auto steps = boiler_steps(rig);
    const auto ready = std::find(steps.begin(), steps.end(), "boiler 9 drain 0 fill 0");
    ASSERT_NE(ready, steps.end());
    for (auto step = ready; step != steps.end(); ++step)
        EXPECT_EQ(step->rfind("boiler 9 drain 0", 0), 0u) << *step;
    EXPECT_EQ(rig.status()["alarm_word"], "0");
}

TEST(ControlRun, CombiHoldsItsHumidityThroughTheQuenchingProbe)
{
    ControlRig rig(kRegulationScale);
    rig.command(kBoilerOven);
    rig.command("phase 1 2 150 50 -1 3\nset current_phase 1\nset chamber_setpoint 150\nset humidity_setpoint 50\n"
                "cycle 2 3 1\nset run_state 1");
    ASSERT_TRUE(rig.wait([&] { return rig.status_number("quench_temp") >= 70; }, 400));
    EXPECT_EQ(rig.status_number("quench_threshold"), 70);
    int low = 1000, high = -1000, steam_on = 0, steam_off = 0;
    for (int i = 0; i < 40; ++i) {
        sleep_program_seconds(5);
        const long long q = rig.status_number("quench_temp");
        low = std::min<int>(low, static_cast<int>(q));
        high = std::max<int>(high, static_cast<int>(q));
        (rig.status_number("heating_requests") & 0x04 ? steam_on : steam_off) += 1;
    }
    // Steam is asked for below the threshold and not above it: the probe stays near it.
    EXPECT_GE(low, 55);
    EXPECT_LE(high, 95);
    EXPECT_GT(steam_on, 0);
    EXPECT_GT(steam_off, 0);
}

TEST(ControlRun, DailyDrainAndRinseCycleRunsItsStatesWithTheValves)
{
    ControlRig rig;
    rig.sim_ok("oven-set water 80");
    // The hardware clock on a day of its own (early in the day, so that the
    // scaled program time stays on it); the panel reads it within a minute.
    std::tm day{};
    day.tm_year = 2031 - 1900;
    day.tm_mon = 5 - 1;
    day.tm_mday = 17;
    day.tm_hour = 1;
    rig.panel().root().device("/dev/rtc")->offset_s = timegm(&day) - std::time(nullptr);
    ASSERT_TRUE(rig.wait([&] { return rig.status_number("clock_date") == 20310517; }, 60));
    rig.command(kBoilerOven);
    rig.command("param 60 101\nparam 21 10\nparam 252 5\nparam 22 5\nparam 213 2\nset boiler_stamp 0\nset boiler_state 10");
    ASSERT_TRUE(rig.wait(
        [&] {
            const auto steps = boiler_steps(rig);
            return steps.size() > 6 && steps.back().rfind("boiler 9", 0) == 0;
        },
        300));
    std::vector<std::string> states;
    for (const std::string &step : boiler_steps(rig)) {
        const std::string state = step.substr(0, step.find(" drain"));
        if (states.empty() || states.back() != state)
            states.push_back(state);
    }
    // The start-up's own daily check may have begun a drain; the check the
    // test asked for finds no drain today and starts the cycle in the same
    // pass: the last start of the cycle.
    const auto last = std::find(states.rbegin(), states.rend(), "boiler 0");
    ASSERT_NE(last, states.rend());
    const auto start = std::prev(last.base());
    ASSERT_NE(start, states.end());
    ASSERT_NE(start, states.begin());
    EXPECT_TRUE(start[-1] == "boiler 9" || start[-1] == "boiler 10") << start[-1];
    const std::vector<std::string> from_check(start, states.end());
    const std::vector<std::string> want = {"boiler 0", "boiler 1", "boiler 2", "boiler 3",
                                           "boiler 4", "boiler 5", "boiler 6", "boiler 9"};
    EXPECT_EQ(from_check, want);
    const auto steps = boiler_steps(rig);
    auto seen = [&](const std::string &line) { return std::find(steps.begin(), steps.end(), line) != steps.end(); };
    EXPECT_TRUE(seen("boiler 2 drain 1 fill 0"));
    EXPECT_TRUE(seen("boiler 4 drain 1 fill 0"));
    EXPECT_TRUE(seen("boiler 5 drain 1 fill 1"));
    EXPECT_TRUE(seen("boiler 6 drain 0 fill 0"));
    EXPECT_FALSE(seen("boiler 6 drain 1 fill 0"));
    // The completed cycle is stamped with the clock's date; the status
    // snapshot may trail the step log by a report.
    EXPECT_TRUE(rig.wait([&] { return rig.status_number("boiler_stamp") == 20310517; }, 60))
        << rig.status_number("boiler_stamp");
    EXPECT_EQ(rig.status_number("failed_drains"), 0);
}

TEST(ControlRun, DrainThatFailsIsRetriedThenReported)
{
    ControlRig rig;
    rig.sim_ok("oven-set water 80");
    rig.sim_ok("valve-dead drain on");
    rig.command(kBoilerOven);
    rig.command("param 60 101\nparam 21 3\nparam 252 2\nparam 22 3\nparam 213 1\nanswer-drain 1\nset boiler_stamp 0\n"
                "set boiler_state 10");
    ASSERT_TRUE(rig.wait([&] { return rig.status_number("failed_drains") == 1; }, 300));
    ASSERT_TRUE(rig.wait([&] { return rig.status_number("boiler_state") == 9; }, 120));
    // The first failed try is answered by the screen machine in its own pass:
    // drain, refill and test again (state 8); the second failure raises the
    // drain alarm (severity 2), which the user confirms.
    bool retried = false, no_drain = false;
    for (const std::string &e : rig.events()) {
        retried = retried || e.rfind("boiler 8 ", 0) == 0;
        if (e.rfind("alarm ", 0) != 0)
            continue;
        const std::string word = e.substr(6, e.find(' ', 6) - 6);
        if (alarm_in(word, 29)) {
            EXPECT_TRUE(retried) << "the drain alarm comes after the retry";
            EXPECT_NE(e.find("severity 2"), std::string::npos) << e;
            no_drain = true;
        }
    }
    EXPECT_TRUE(retried);
    EXPECT_TRUE(no_drain);
    EXPECT_EQ(rig.status_number("boiler_stamp"), 1);
    EXPECT_EQ(rig.status_number("maint_requests") & 0x01, 1);
    EXPECT_FALSE(alarm_in(rig.status()["alarm_word"], 29)) << "cleared once the level test is over";
}

TEST(ControlRun, AlarmsTheModelCanProvoke)
{
    ControlRig rig;
    rig.command(kBoilerOven);
    rig.command("param 309 120\nparam 36 20\nstart-values\nphase 1 4 100 0 -1 3\nset chamber_setpoint 100");
    rig.sim_ok("oven-set water 80");
    auto word = [&] { return rig.status()["alarm_word"]; };
    auto severity = [&] { return rig.status_number("severity"); };

    struct Provoke {
        const char *what;
        const char *on;
        const char *off;
        int code;
        int severity;
    };
    const Provoke cases[] = {
        {"missing chamber probe", "probe chamber missing", "probe chamber model", 4, 1},
        {"chamber thermostat", "input 5 on", "input 5 model", 1, 1},
        {"boiler thermostat", "input 4 on", "input 4 model", 2, 1},
        {"boiler overheating", "probe boiler 150", "probe boiler model", 41, 1},
        {"electronics overheating", "probe electronics 95", "probe electronics model", 6, 1},
        {"level probes disagree", "input 11 off", "input 11 model", 31, 2},
    };
    for (const Provoke &p : cases) {
        SCOPED_TRACE(p.what);
        rig.sim_ok(p.on);
        ASSERT_TRUE(rig.wait([&] { return alarm_in(word(), p.code); }, 60));
        EXPECT_EQ(severity(), p.severity);
        rig.sim_ok(p.off);
        ASSERT_TRUE(rig.wait([&] { return !alarm_in(word(), p.code); }, 60));
    }

    // No water: the fill valve has no effect while the recipe needs steam.
    rig.sim_ok("oven-set water 0");
    rig.sim_ok("valve-dead fill on");
    rig.command("cycle 2 3 1\nset run_state 1");
    ASSERT_TRUE(rig.wait([&] { return alarm_in(word(), 21); }, 120));
    EXPECT_EQ(severity(), 2);
    EXPECT_EQ(rig.status_number("heating_requests") & 0x0c, 0);
    rig.sim_ok("valve-dead fill off");
    ASSERT_TRUE(rig.wait([&] { return !alarm_in(word(), 21); }, 120));
}

TEST(ControlRun, BurnerLockoutIsResetThenBlocks)
{
    ControlRig rig;
    rig.command(kConvectionOven);
    rig.command("param 47 1\nparam 167 2\nparam 230 1\nparam 231 1\nparam 232 2\nparam 151 15\nparam 197 3\n"
                "param 87 2\nparam 86 20\nparam 99 10\nparam 289 0\nstart-values");
    rig.command("phase 1 1 180 0 -1 4\nset current_phase 1\nset chamber_setpoint 180\ncycle 2 1 1\nset run_state 1");
    // The burner lights: flame and low fire.
    ASSERT_TRUE(rig.wait([&] { return rig.oven("flames") >= 1000.0; }, 120));
    // The board's lockout input stays on while the burner tries: parameter 87
    // resets, then the flame block, which stops the heating.
    rig.sim_ok("input 3 on");
    ASSERT_TRUE(rig.wait([&] { return alarm_in(rig.status()["alarm_word"], 26); }, 120));
    EXPECT_EQ(rig.status_number("cavity_resets"), 2);
    EXPECT_GE(rig.status_number("severity"), 1);
    EXPECT_FALSE(alarm_in(rig.status()["alarm_word"], 7)); // the board reported no burner status
    // Cleared once the lockout has gone and the alarm is acknowledged.
    rig.sim_ok("input 3 model");
    rig.command("ack");
    ASSERT_TRUE(rig.wait([&] { return !alarm_in(rig.status()["alarm_word"], 26); }, 60));
    EXPECT_EQ(rig.status_number("cavity_resets"), 0);
}

} // namespace
