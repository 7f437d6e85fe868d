// The whole user interface end to end, as one table of scenarios: the real
// main against the simulator, driven as a cook drives it - touches at screen
// points, encoder detents, the panel's confirm key, the relay board's keys -
// and each step checked by the screen code and page that main traces, with
// the effects the scenario names (the cycle in the relay frames, the oven
// model, the databases). Every step keeps its screenshot under
// PANEL_SCREENSHOT_DIR/whole_interface, named by scenario and step.
//
// Each scenario runs in a root of its own (one table entry, one test of
// the table), from the home page that the start of the user interface shows.
#include "panel_fixture.h"
#include "recipe_driver.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int KEY_START_STOP = 2, KEY_BACK = 4;

// The inputs of a step.
enum class Do {
    nothing,  // only wait for the screen
    tap,      // a touch at (x, y)
    turn,     // x encoder detents
    ok,       // the panel's confirm key
    board,    // the relay board's key x, pressed and let go
    hold,     // the relay board's key x held three seconds and more
    sim,      // a simulator command
};

struct Step {
    Do what;
    int x = 0, y = 0;
    std::string command;
    ScreenShown want;
    const char *name;
    double timeout_s = 60;
    std::function<bool(PanelRun &)> effect = nullptr; // waited for, when given
    const char *effect_name = "";
};

struct WholeScenario {
    const char *name;
    std::vector<std::pair<int, int>> params;
    std::function<void(TempRoot &)> setup;
    std::vector<Step> steps;
};

long hex_field(const std::string &reply, const std::string &name)
{
    const auto at = reply.find(name + "=");
    return at == std::string::npos ? -1 : std::stol(reply.substr(at + name.size() + 1), nullptr, 16);
}

bool cooking(PanelRun &run) { return (hex_field(run.sim_ok("relay-status"), "indicator") & 0x30) == 0x20; }
bool idle(PanelRun &run) { return (hex_field(run.sim_ok("relay-status"), "indicator") & 0x30) == 0; }

class Driver {
public:
    Driver(const WholeScenario &s) : name_(s.name), run_(options())
    {
        // Popups and editors answer by the idle time-out only after P74
        // seconds: long enough that a slow pass of a loaded machine closes none.
        run_.root().set_parameter(74, 600);
        for (const auto &[n, v] : s.params)
            run_.root().set_parameter(n, v);
        if (s.setup)
            s.setup(run_.root());
        const char *dir = std::getenv("PANEL_SCREENSHOT_DIR");
        shots_ = std::string(dir ? dir : run_.root().path()) + "/whole_interface";
        std::filesystem::create_directories(shots_);
        run_.start_main();
    }

    PanelRun &run() { return run_; }

    void input(const Step &s)
    {
        switch (s.what) {
        case Do::nothing:
            break;
        case Do::tap:
            run_.sim_ok("tap " + std::to_string(s.x) + " " + std::to_string(s.y));
            EXPECT_TRUE(wait_until([&] { return touch_state() == "up" && queued() == 0; }, 30));
            break;
        case Do::turn: {
            const int step = s.x < 0 ? -1 : 1;
            for (int i = 0; i != s.x; i += step) {
                run_.sim_ok("encoder " + std::to_string(step));
                EXPECT_TRUE(wait_until([&] { return encoder_units_left() == 0; }, 30));
                settle();
            }
            break;
        }
        case Do::ok:
            run_.sim_ok("panel-key 1");
            break;
        case Do::board: {
            const long before = replies();
            run_.sim_ok("board-key-hold " + std::to_string(s.x));
            EXPECT_TRUE(wait_until([&] { return replies() >= before + 4; }, 30));
            run_.sim_ok("board-key 0");
            break;
        }
        case Do::hold: {
            // Three seconds of program time and more, the key's long press.
            const double until = run_.program_time() + 4.0;
            run_.sim_ok("board-key-hold " + std::to_string(s.x));
            EXPECT_TRUE(wait_until([&] { return run_.program_time() >= until; }, 30));
            settle();
            run_.sim_ok("board-key 0");
            break;
        }
        case Do::sim:
            run_.sim_ok(s.command);
            break;
        }
        settle();
    }

    bool reach(const Step &s)
    {
        // Page -1: any page of the screen.
        const auto shown = [&] {
            const ScreenShown now = run_.screen_shown();
            return now.screen == s.want.screen && (s.want.page < 0 || now.page == s.want.page);
        };
        const bool ok = wait_until(shown, s.timeout_s);
        shot(s.name);
        if (!ok) {
            const ScreenShown now = run_.screen_shown();
            ADD_FAILURE() << s.name << ": waited for screen " << s.want.screen << " page " << s.want.page
                          << ", main shows screen " << now.screen << " page " << now.page << "\n"
                          << run_.main_output();
        }
        return ok;
    }

    // The home page after the start-up (its check's wait page gone), past the
    // start-up countdown in which no page takes a touch.
    bool at_home()
    {
        const bool ok = wait_until([&] { return run_.screen_shown() == ScreenShown{0, 789}; }, 60) &&
                        wait_until([&] { return replies() > 40; }, 60);
        shot("home");
        return ok;
    }

private:
    static PanelOptions options()
    {
        PanelOptions o;
        o.start_main = false;
        o.trace_screens = true;
        return o;
    }
    void shot(const char *step)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        char file[512];
        std::snprintf(file, sizeof file, "%s/%s_%02d_%s.png", shots_.c_str(), name_.c_str(), ++step_, step);
        (void)run_.sim("screenshot " + std::string(file));
    }
    long replies()
    {
        const std::string r = run_.sim("relay-frames");
        const auto at = r.find("replies=");
        return at == std::string::npos ? -1 : std::stol(r.substr(at + 8));
    }
    void settle()
    {
        const long before = replies();
        (void)wait_until([&] { return replies() >= before + 3; }, 30);
    }
    std::string touch_state()
    {
        std::istringstream in(run_.sim_ok("touch-state"));
        std::string state;
        in >> state;
        return state;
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

    std::string name_;
    PanelRun run_;
    std::string shots_;
    int step_ = 0;
};

// Screen points.
constexpr int HOME_RECIPES_X = 100, HOME_TILE_Y = 180, HOME_FAVOURITES_X = 298, HOME_MANUAL_X = 138,
              HOME_LOWER_Y = 340, HOME_WASHING_X = 665;
constexpr int CONVECTION_X = 66, CONVECTION_Y = 170, TIME_X = 55, TIME_Y = 420;
// The buttons of the message pages: the one button of 746, the two of 747.
constexpr int ONLY_X = 400, ONLY_Y = 306, FIRST_X = 294, TALL_BAR_Y = 347, SECOND_X = 506;
constexpr int OPEN_X = 95, OPEN_Y = 441; // the favourites' open button
constexpr int ROW1_X = 200, ROW1_Y = 150, ROW4_Y = 350;

Step tap(int x, int y, ScreenShown want, const char *name, double timeout_s = 60)
{
    return {Do::tap, x, y, "", want, name, timeout_s};
}
Step key(Do what, int code, ScreenShown want, const char *name, double timeout_s = 60)
{
    return {what, code, 0, "", want, name, timeout_s};
}
Step sim(const std::string &command, ScreenShown want, const char *name, double timeout_s = 60)
{
    return {Do::sim, 0, 0, command, want, name, timeout_s};
}
Step then(ScreenShown want, const char *name, double timeout_s = 60)
{
    return {Do::nothing, 0, 0, "", want, name, timeout_s};
}
Step with(Step s, std::function<bool(PanelRun &)> effect, const char *what)
{
    s.effect = std::move(effect);
    s.effect_name = what;
    return s;
}

const std::vector<WholeScenario> &scenarios()
{
    static const std::vector<WholeScenario> all = {
        {"manual_convection_to_its_end",
         {},
         nullptr,
         {tap(HOME_MANUAL_X, HOME_LOWER_Y, {6, 711}, "manual_cooking"),
          tap(CONVECTION_X, CONVECTION_Y, {19, 771}, "set_temperature_editor"),
          {Do::turn, 2, 0, "", {19, 771}, "set_temperature_turned"},
          key(Do::ok, 0, {6, 711}, "set_temperature_stored"),
          tap(TIME_X, TIME_Y, {20, 772}, "time_editor"),
          {Do::turn, 2, 0, "", {20, 772}, "time_5_minutes"},
          key(Do::ok, 0, {6, 711}, "time_stored"),
          with(key(Do::board, KEY_START_STOP, {68, 746}, "start_then_near_end"), cooking, "cooking"),
          tap(ONLY_X, ONLY_Y, {6, 711}, "near_end_answered"),
          with(then({63, 746}, "end_popup", 180), idle, "the cycle has ended"),
          tap(ONLY_X, ONLY_Y, {6, 711}, "end_answered"),
          key(Do::board, KEY_BACK, {0, 789}, "home")}},
        {"favourites_one_and_three_phases",
         {},
         [](TempRoot &root) {
             add_only_favourite(root, "A one phase", {{1, 180, 0, 0, 20, 3}});
             add_favourite(root, 901, "B three phases",
                                {{1, 180, 0, 0, 10, 6}, {2, 160, 0, 50, 20, 4}, {1, 200, 0, 0, 5, 6}});
         },
         {tap(HOME_FAVOURITES_X, HOME_TILE_Y, {7, 785}, "favourites"),
          tap(OPEN_X, OPEN_Y, {6, 711}, "one_phase_cooking_page"),
          key(Do::board, KEY_BACK, {7, 785}, "back_to_the_favourites"),
          {Do::turn, 1, 0, "", {7, 785}, "second_row"},
          tap(OPEN_X, OPEN_Y, {94, 712}, "three_phase_overview")}},
        {"makers_recipe_dial_and_start",
         {},
         nullptr,
         {tap(HOME_RECIPES_X, HOME_TILE_Y, {9, 734}, "categories"),
          tap(ROW1_X, ROW1_Y, {15, 736}, "recipe_pages"),
          tap(ROW1_X, ROW4_Y, {13, 705}, "phase_list"),
          tap(620, 300, {25, -1}, "time_dial"),
          {Do::turn, 5, 0, "", {25, -1}, "time_adjusted"},
          key(Do::ok, 0, {13, 705}, "adjusted"),
          with(key(Do::board, KEY_START_STOP, {13, 705}, "started_the_list_kept"),
               [](PanelRun &run) { return (hex_field(run.sim_ok("relay-status"), "indicator") & 0x30) != 0; },
               "the cycle runs")}},
        {"preheat_question_page_b_then_start",
         {},
         nullptr,
         {tap(HOME_RECIPES_X, HOME_TILE_Y, {9, 734}, "categories"),
          tap(ROW1_X, ROW1_Y, {15, 736}, "recipe_pages"),
          tap(ROW1_X, ROW1_Y, {13, 705}, "phase_list_of_a_recipe_with_preheat"),
          key(Do::board, KEY_START_STOP, {125, 747}, "start_question"),
          with(tap(FIRST_X, TALL_BAR_Y, {87, 615}, "preheat_page_b"),
               [](PanelRun &run) { return (hex_field(run.sim_ok("relay-status"), "indicator") & 0x30) != 0; },
               "the preheat runs"),
          sim("oven-set chamber 255", {13, 705}, "preheat_done_back_to_the_list", 120),
          // START without the question; the recipe's core phase asks for the probe.
          key(Do::board, KEY_START_STOP, {62, 746}, "start_without_the_question"),
          with(tap(ONLY_X, ONLY_Y, {13, 705}, "probe_in_cooking"), cooking, "cooking")}},
        {"washing_program_to_its_end",
         {},
         nullptr,
         {tap(HOME_WASHING_X, HOME_LOWER_Y, {10, 741}, "wash_list"),
          tap(200, 210, {11, 740}, "fast_washing_page"),
          key(Do::board, KEY_START_STOP, {56, 746}, "started_to_its_end", 180),
          tap(ONLY_X, ONLY_Y, {0, 789}, "end_note_closed_after_the_drain", 120)}},
        {"alarm_over_several_screens",
         {},
         nullptr,
         {tap(HOME_MANUAL_X, HOME_LOWER_Y, {6, 711}, "cooking_page"),
          sim("probe chamber missing", {35, 701}, "alarm_over_the_cooking_page"),
          sim("probe chamber model", {35, 701}, "probe_back"),
          key(Do::board, KEY_BACK, {6, 711}, "cooking_page_rebuilt"),
          key(Do::board, KEY_BACK, {0, 789}, "home"),
          tap(HOME_FAVOURITES_X, HOME_TILE_Y, {7, 785}, "favourites"),
          sim("probe chamber missing", {35, 701}, "alarm_over_the_favourites"),
          sim("probe chamber model", {35, 701}, "probe_back_again"),
          key(Do::board, KEY_BACK, {7, 785}, "favourites_rebuilt")}},
        {"home_key_held",
         {},
         nullptr,
         {tap(HOME_WASHING_X, HOME_LOWER_Y, {10, 741}, "wash_list"),
          tap(200, 210, {11, 740}, "washing_page"),
          key(Do::hold, KEY_BACK, {11, 740}, "washing_page_refuses_the_held_key"),
          key(Do::board, KEY_BACK, {10, 741}, "back_to_the_list"),
          key(Do::hold, KEY_BACK, {0, 789}, "the_list_goes_home")}},
        {"panel_lock",
         {{141, 1}},
         nullptr,
         {tap(HOME_MANUAL_X, HOME_LOWER_Y, {82, 746}, "manual_cooking_asks_the_password"),
          tap(SECOND_X, ONLY_Y, {0, 789}, "declined")}},
    };
    return all;
}

class WholeInterface : public ::testing::TestWithParam<std::size_t> {};

} // namespace

TEST_P(WholeInterface, Scenario)
{
    const WholeScenario &s = scenarios()[GetParam()];
    Driver d(s);
    ASSERT_TRUE(d.at_home()) << d.run().main_output();
    for (const Step &step : s.steps) {
        SCOPED_TRACE(step.name);
        d.input(step);
        ASSERT_TRUE(d.reach(step));
        if (step.effect) {
            EXPECT_TRUE(wait_until([&] { return step.effect(d.run()); }, 60)) << step.effect_name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, WholeInterface, ::testing::Range<std::size_t>(0, scenarios().size()),
                         [](const ::testing::TestParamInfo<std::size_t> &info) {
                             std::string name = scenarios()[info.param].name;
                             return name;
                         });
