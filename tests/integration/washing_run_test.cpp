// The washing and descaling programs end to end: main's frame and control
// in a child (ControlRig) against the simulator's oven model. A program is
// started the way the washing page starts it (the mode with step and phase
// 0); the rig stands in for the washing page at its end and for the user on
// the alarm page. What the test watches is what the simulator saw: the
// relay frames, the tanks, the boiler's water and scale.
#include "control_rig.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int KEY_START_STOP = 2;

// An electric oven with a boiler, washing system type `type`, every step a
// few seconds to a minute of program time.
std::string washing_oven(int type)
{
    std::ostringstream s;
    s << R"(param 46 0
param 47 0
param 57 95
param 205 5
param 58 3
param 35 2
param 36 120
param 246 0
param 55 5
param 56 10
param 1 20
param 17 95
param 39 95
param 134 80
param 5 60
param 23 10
param 6 10
param 8 120
param 9 600
param 116 60
param 117 60
param 118 90
param 119 70
param 120 80
param 121 90
param 122 70
param 123 60
param 124 90
param 125 6
param 126 6
param 127 20
param 45 10
param 236 0
param 238 5
param 239 0
param 240 1
param 241 1
param 243 0
param 247 5
param 262 1
param 21 5
param 263 0
param 266 1
param 267 1
param 268 100
param 295 10
param 296 10
param 146 300
param 250 5
param 213 5
start-values
cycle 3 2 1
set boiler_state 9
end-programs 1
)";
    s << "param 218 " << type << "\n";
    return s.str();
}

struct ProgramStep {
    int mode, step, phase, shown;
};

std::vector<ProgramStep> program_steps(ControlRig &rig)
{
    std::vector<ProgramStep> steps;
    for (const std::string &e : rig.events()) {
        if (e.rfind("program ", 0) != 0)
            continue;
        ProgramStep p{};
        if (std::sscanf(e.c_str(), "program mode %d step %d phase %d shown %d", &p.mode, &p.step, &p.phase,
                        &p.shown) == 4)
            steps.push_back(p);
    }
    return steps;
}

// The distinct steps (or phases) of the last run of `mode`.
std::vector<int> run_of(ControlRig &rig, int mode, bool phases = false)
{
    std::vector<int> seen;
    for (const ProgramStep &p : program_steps(rig)) {
        if (p.mode != mode)
            continue;
        const int v = phases ? p.phase : p.step;
        if (seen.empty() || seen.back() != v)
            seen.push_back(v);
    }
    return seen;
}

std::vector<int> range(int from, int to)
{
    std::vector<int> v;
    for (int i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

std::vector<int> join(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> v;
    for (const auto &p : parts)
        v.insert(v.end(), p.begin(), p.end());
    return v;
}

// The outputs of the last request, as the simulator names them.
std::set<std::string> outputs_on(ControlRig &rig)
{
    const std::string text = rig.sim_ok("relay-status");
    std::set<std::string> on;
    const auto at = text.find("on=");
    if (at == std::string::npos)
        return on;
    std::istringstream list(text.substr(at + 3));
    std::string name;
    while (std::getline(list, name, ','))
        if (!name.empty())
            on.insert(name.substr(0, name.find(' ')));
    return on;
}

unsigned cycle_field(ControlRig &rig)
{
    const std::string text = rig.sim_ok("relay-status");
    const auto at = text.find("indicator=");
    return at == std::string::npos ? 0 : static_cast<unsigned>(std::stoul(text.substr(at + 10), nullptr, 16)) & 0x30;
}

long replies(ControlRig &rig)
{
    const std::string reply = rig.panel().sim("relay-frames");
    const auto at = reply.find("replies=");
    return at == std::string::npos ? -1 : std::stol(reply.substr(at + 8));
}

// The board's START/STOP key, held until the panel has read it in a few replies.
void press_start(ControlRig &rig)
{
    const long before = replies(rig);
    rig.sim_ok("board-key-hold " + std::to_string(KEY_START_STOP));
    EXPECT_TRUE(wait_until([&] { return replies(rig) >= before + 4; }, 30));
    rig.sim_ok("board-key 0");
}

enum class Start { not_needed, at_step_2 };

// Runs program `mode` to its end, pressing START where it waits for the user
// in step 2, and samples the outputs the simulator saw in each step (or phase).
std::map<int, std::set<std::string>> run_program(ControlRig &rig, int mode, Start start, double timeout_s = 240,
                                                 bool by_phase = false)
{
    std::map<int, std::set<std::string>> seen;
    rig.command("program " + std::to_string(mode));
    const bool waits_at_step_2 = start == Start::at_step_2;
    bool pressed = false;
    EXPECT_TRUE(rig.wait(
        [&] {
            auto s = rig.status();
            const int now_mode = std::atoi(s["operating_mode"].c_str());
            const int step = std::atoi(s[by_phase ? "wash_phase" : "operating_substate"].c_str());
            if (now_mode == mode) {
                // Outputs are read apart from the status: they count for the
                // step only when they come from a request sent after the step
                // was read, and the step is still the same after them.
                const long answered = replies(rig);
                if (!wait_until([&] { return replies(rig) > answered; }, 10))
                    return false;
                const std::set<std::string> on = outputs_on(rig);
                auto after = rig.status();
                if (after["operating_mode"] == s["operating_mode"] &&
                    after[by_phase ? "wash_phase" : "operating_substate"] == s[by_phase ? "wash_phase" : "operating_substate"])
                    seen[step].insert(on.begin(), on.end());
            }
            if (waits_at_step_2 && !by_phase && now_mode == mode && step == 2 && !pressed &&
                s["program_indicator"] == "2") {
                press_start(rig);
                pressed = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            const auto steps = program_steps(rig);
            return !steps.empty() && steps.back().mode == 0 && pressed == (waits_at_step_2 && !by_phase) &&
                   std::any_of(steps.begin(), steps.end(), [mode](const ProgramStep &p) { return p.mode == mode; });
        },
        timeout_s));
    return seen;
}

bool has(const std::set<std::string> &outputs, const std::string &name) { return outputs.count(name) != 0; }
std::set<std::string> in_step(const std::map<int, std::set<std::string>> &seen, int step)
{
    const auto it = seen.find(step);
    return it == seen.end() ? std::set<std::string>{} : it->second;
}

TEST(WashingRun, FastSoftAndRinseProgramsRunTheirStepsWithTheirOutputs)
{
    ControlRig rig;
    rig.command(washing_oven(0));
    const double detergent_tank = rig.oven("detergent");

    // FAST CLEAN: cool-down, final rinse, end.
    auto outputs = run_program(rig, 22, Start::not_needed);
    EXPECT_EQ(run_of(rig, 22), (std::vector<int>{0, 1, 12, 13, 14}));
    EXPECT_TRUE(has(in_step(outputs, 12), "wash-pump") && has(in_step(outputs, 12), "wash-water")) << "the final rinse";
    EXPECT_GT(rig.oven("wash_pump_s"), 0.0);
    EXPECT_GT(rig.oven("rinse_s"), 0.0);

    // SOFT CLEAN (type 0): START confirms the detergent in step 2.
    outputs = run_program(rig, 23, Start::at_step_2);
    EXPECT_EQ(run_of(rig, 23), join({range(0, 5), range(11, 14)}));
    EXPECT_EQ(run_of(rig, 23, true), std::vector<int>{0}) << "the washing steps leave the descaling phase alone";
    EXPECT_TRUE(has(in_step(outputs, 3), "detergent") && has(in_step(outputs, 3), "wash-water")) << "the detergent step doses";
    EXPECT_TRUE(has(in_step(outputs, 11), "wash-water"));
    EXPECT_TRUE(has(in_step(outputs, 11), "wash-pump")) << "the pump rinse sprays in the fan's pauses";
    EXPECT_TRUE(has(in_step(outputs, 5), "fan-forward") || has(in_step(outputs, 5), "fan-reverse"));
    // The tank falls in the oven, and the panel books the dose: P295 x (P45 + P127) of a 10 l tank.
    EXPECT_LT(rig.oven("detergent"), detergent_tank - 5.0);
    EXPECT_EQ(rig.status_number("detergent_consumed"), 10 * (10 + 20));

    // The rinse program waits for START in its step 2.
    outputs = run_program(rig, 21, Start::at_step_2);
    EXPECT_EQ(run_of(rig, 21), range(0, 5));
    EXPECT_EQ(rig.status_number("alarm_word"), 0);
}

TEST(WashingRun, HardAndHardPlusRepeatTheirPasses)
{
    ControlRig rig;
    rig.command(washing_oven(2));
    rig.command("param 125 2\nparam 126 2\nparam 127 10"); // type 2 rinses by the run time left, not the minutes

    auto outputs = run_program(rig, 24, Start::not_needed, 300);
    EXPECT_EQ(run_of(rig, 24), range(0, 14));
    EXPECT_TRUE(has(in_step(outputs, 3), "detergent")) << "type 2 doses at the start of the step";
    EXPECT_TRUE(has(in_step(outputs, 8), "detergent")) << "and in the second pass";

    outputs = run_program(rig, 25, Start::not_needed, 300);
    EXPECT_EQ(run_of(rig, 25), join({range(0, 7), range(3, 7), range(8, 14)}));
    // Shown phases 1 to 17: 2-6, 7-11 for the repeated pass, then 12-17.
    std::vector<int> shown;
    for (const ProgramStep &p : program_steps(rig))
        if (p.mode == 25 && (shown.empty() || shown.back() != p.shown))
            shown.push_back(p.shown);
    EXPECT_EQ(shown.back(), 17);
    EXPECT_TRUE(std::is_sorted(shown.begin() + 1, shown.end()));
    EXPECT_EQ(rig.status_number("detergent_consumed"), 10 * (2 * 10) * 5) << "five detergent steps, 2 x P127 each";
    EXPECT_EQ(rig.status_number("alarm_word"), 0);
}

// Waits until the program's phase stands still for a while (a held program).
void expect_held(ControlRig &rig, const char *why)
{
    ASSERT_TRUE(rig.wait([&] { return cycle_field(rig) == 0x30; }, 60)) << why;
    // The status trails the frames by a few passes.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long long phase = rig.status_number("wash_phase");
    const long long timer = rig.status_number("boiler_step_timer");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(rig.status_number("wash_phase"), phase) << why;
    EXPECT_EQ(rig.status_number("boiler_step_timer"), timer) << why << ": the step's time stands";
}

TEST(WashingRun, DoorStopAndAlarmHoldADescalingAndItsAbortDrainsTheBoiler)
{
    ControlRig rig;
    rig.command(washing_oven(0));
    // Long drain steps, and an extra drain longer than all of them, so that
    // the boiler still drains when the program is aborted.
    rig.command("param 250 100\nparam 252 100\nparam 213 3000\nparam 22 5\nparam 94 1\nparam 96 1\nend-programs 0");
    rig.command("program 26");
    ASSERT_TRUE(rig.wait([&] { return rig.status_number("wash_phase") == 2; }, 120));
    // The next request carries the phase's outputs.
    ASSERT_TRUE(rig.wait([&] { return has(outputs_on(rig), "drain"); }, 30));
    EXPECT_EQ(cycle_field(rig), 0x20u) << "running";

    rig.sim_ok("door open");
    expect_held(rig, "door open");
    EXPECT_TRUE(has(outputs_on(rig), "drain")) << "a drain that runs stays open";
    rig.sim_ok("door close");
    ASSERT_TRUE(rig.wait([&] { return cycle_field(rig) == 0x20; }, 60));

    press_start(rig); // the washing key pauses the program
    expect_held(rig, "paused by the key");
    press_start(rig);
    ASSERT_TRUE(rig.wait([&] { return cycle_field(rig) == 0x20; }, 60));

    rig.sim_ok("input 5 on"); // the chamber thermostat
    expect_held(rig, "alarm");
    EXPECT_TRUE(alarm_in(rig.status()["alarm_word"], 1));
    rig.sim_ok("input 5 model");
    ASSERT_TRUE(rig.wait([&] { return cycle_field(rig) == 0x20; }, 60));
    ASSERT_TRUE(rig.wait([&] { return rig.status_number("wash_phase") == 3; }, 120));

    // The abort in a drain phase: the final drain runs after the program.
    rig.command("abort");
    ASSERT_TRUE(rig.wait([&] { return rig.status_number("operating_mode") == 0; }, 30));
    ASSERT_TRUE(rig.wait([&] { return rig.status_number("boiler_state") == 7; }, 30));
    const long long final_drain = rig.status_number("boiler_step_timer");
    EXPECT_GT(final_drain, 1000) << "the extra drain and parameter 250";
    ASSERT_TRUE(rig.wait([&] { return has(outputs_on(rig), "drain"); }, 30)) << "the final drain";
    ASSERT_TRUE(rig.wait([&] { return rig.status_number("boiler_step_timer") < final_drain; }, 30)) << "counts down";
    EXPECT_EQ(rig.status_number("wash_phase"), 0);
    EXPECT_EQ(rig.status_number("program_indicator"), 0);
}

TEST(DescalingRun, AutomaticDescalingDosesHeatsFlushesAndDissolvesTheScale)
{
    ControlRig rig;
    rig.sim_ok("oven-set scale 0.3");
    rig.sim_ok("oven-set scale-rate 0");
    rig.command(washing_oven(0));
    rig.command("param 249 1\nparam 250 30\nparam 252 5\nparam 251 5\nparam 22 20\nparam 253 20\nparam 254 90\n"
                "param 257 100\nparam 258 1\nparam 259 1\nparam 261 3\nparam 285 10\nparam 297 5\nparam 298 10\n"
                "param 260 180\nset boiler_hours 600\nset boiler_base 600");
    const double descaler_tank = rig.oven("descaler");
    const auto outputs = run_program(rig, 27, Start::not_needed, 400, true);
    EXPECT_EQ(run_of(rig, 27, true), (std::vector<int>{0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 19,
                                                       20, 21, 29, 30, 31, 32, 33, 34, 36, 37, 38, 39, 40}));
    EXPECT_TRUE(has(in_step(outputs, 8), "descaler")) << "the descaler pump doses";
    EXPECT_TRUE(has(in_step(outputs, 1), "fill"));
    EXPECT_TRUE(has(in_step(outputs, 2), "drain"));
    EXPECT_TRUE(has(in_step(outputs, 6), "fill") && has(in_step(outputs, 6), "drain")) << "the flush";
    EXPECT_TRUE(has(in_step(outputs, 11), "boiler-heat-a") || has(in_step(outputs, 11), "boiler-heat-b")) << "the hot soak";
    // The agent went from the tank into the boiler and took scale with it.
    EXPECT_LT(rig.oven("descaler"), descaler_tank - 5.0);
    EXPECT_EQ(rig.status_number("descaler_consumed"), 5 * 20);
    EXPECT_LT(rig.oven("scale"), 0.3);
    EXPECT_EQ(rig.status_number("alarm_word"), 0);

    // The drain clean in the same oven (its boiler full from the descaling, so
    // the fill is left at once): drain, check, flush, settle, end.
    const auto drain_clean = run_program(rig, 30, Start::not_needed, 200, true);
    EXPECT_EQ(run_of(rig, 30, true), (std::vector<int>{0, 1, 2, 3, 4, 6, 7, 8}));
    std::string sampled;
    for (const auto &[step, on] : drain_clean)
        sampled += " " + std::to_string(step) + (on.count("drain") ? "(drain)" : "");
    EXPECT_TRUE(has(in_step(drain_clean, 2), "drain")) << "steps sampled:" << sampled;
    // The level check lasts 76 ticks (under half a second of real time here):
    // its outputs count when a sample of a loaded machine fell within it.
    EXPECT_TRUE(drain_clean.count(4) == 0 || has(in_step(drain_clean, 4), "drain")) << "the check drains";
    EXPECT_TRUE(has(in_step(drain_clean, 6), "fill") && has(in_step(drain_clean, 6), "drain")) << "the flush";
    EXPECT_FALSE(has(in_step(drain_clean, 7), "drain")) << "the settle";
    EXPECT_EQ(rig.status_number("alarm_word"), 0);
}

TEST(DescalingRun, ScaledBoilerFailsItsDrainCheckTwiceAndThePauseHoldsTheDescaling)
{
    ControlRig rig;
    rig.sim_ok("oven-set scale 1"); // drains at a fraction of the clean rate
    rig.sim_ok("oven-set scale-rate 0");
    rig.command(washing_oven(0));
    rig.command("param 250 5\nparam 252 3\nparam 22 3\nconfirm-drain 1\nend-programs 0");
    rig.command("program 26");
    ASSERT_TRUE(rig.wait([&] { return rig.status_number("drain_failures") >= 2; }, 240));
    // The first failure is answered by the screen machine, the retry starts the
    // program again with the count kept; the second one, confirmed on the
    // alarm page, pauses the descaling in its retry.
    ASSERT_TRUE(rig.wait([&] { return rig.status_number("wash_phase") == 5; }, 60));
    const auto phases = run_of(rig, 26, true);
    const std::vector<int> want = {0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5};
    EXPECT_EQ(phases, want);
    ASSERT_TRUE(rig.wait([&] { return cycle_field(rig) == 0x30; }, 60)) << "the pause shows on the board";
    const auto control = rig.status()["control"];
    EXPECT_NE(std::atoi(control.substr(control.find(',') + 1).c_str()) & 0x08, 0) << "the pause bit: " << control;
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(rig.status_number("wash_phase"), 5) << "held in the retry";
    EXPECT_GT(rig.oven("water"), 30.0) << "the scaled boiler still holds water";
    EXPECT_EQ(rig.status_number("drain_failures"), 2);
}

} // namespace
