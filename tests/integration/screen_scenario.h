// screen_scenario.h - one run of the real main against the simulator, driven
// as a cook drives the panel.
//
// A scenario starts main on a fresh copy of the default installation (with
// the parameters it names) and its screen trace, then gives it touches at
// screen points, encoder detents, the panel's confirm key and the relay
// board's keys, each read by the panel before the next one. reach() waits
// for a screen code (and page) of the trace and keeps the screenshot of what
// the panel shows under the build's screenshots folder, named by scenario and
// step. Nothing here waits for a time: every wait is for a condition.
#pragma once

#include "panel_fixture.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

struct Point {
    int x, y;
};

// The screen codes, pages and relay-board keys the scenarios name.
namespace ui {
inline constexpr int HOME = 0, WASH_PROGRAMS = 10, WASHING = 11, RECIPE_PAGES = 15, VALUE_EDITOR = 19,
                     WASH_END = 56, PREHEAT_A = 58, LEVELS = 59, LEVEL_EDITOR = 60, LEVEL_COOKING = 61,
                     CATEGORY_LIST_1 = 54, COOKING_END = 63, TANK_POPUP = 111, DISH_PRESETS = 119, START_PROMPT = 125;
inline constexpr int PAGE_HOME = 789, PAGE_MESSAGE = 746, PAGE_MESSAGE_TALL = 747, PAGE_LEVELS = 768,
                     PAGE_LEVEL_EDITOR = 622, PAGE_COOKING = 711, PAGE_PRESETS = 726, PAGE_PREHEAT_A = 783,
                     PAGE_WASH_PROGRAMS = 741, PAGE_WASHING = 740;
inline constexpr int KEY_START_STOP = 2, KEY_BACK = 4, KEY_SETTINGS = 54;

// The home page's tiles.
inline constexpr Point HOME_PROGRAMS{493, 180}, HOME_WASHING{666, 340};
// The buttons of the message pages: 746 (two lines) and 747 (four lines).
inline constexpr Point MESSAGE_FIRST{294, 307}, MESSAGE_SECOND{506, 307}, MESSAGE_ONLY{400, 307};
inline constexpr Point TALL_FIRST{294, 347}, TALL_SECOND{506, 347}, TALL_ONLY{400, 347};
inline constexpr Point TALL_OF_THREE[3] = {{210, 347}, {400, 347}, {590, 347}};
} // namespace ui

class ScreenScenario {
public:
    // `params`: stored parameter values (number, value) set before main starts.
    ScreenScenario(std::string folder, std::string name, std::vector<std::pair<int, int>> params = {},
                   double time_scale = 20.0);

    PanelRun &run() { return run_; }
    // The host path of a board path of the run's root.
    std::string host(const std::string &board_path) { return run_.root().host(board_path); }
    // Starts main and waits for the home page.
    bool start();

    // The last (screen code, page) that main traced.
    std::pair<int, int> screen();
    // Waits for a screen code (and page, unless -1), then keeps the screenshot of the step.
    bool reach(int screen_code, int page, const std::string &step, double timeout_s = 60);
    // Keeps the screenshot of what the panel shows now.
    void shot(const std::string &step);
    // The number of screen changes traced so far, and whether `screen_code`
    // was traced after the first `since` of them.
    std::size_t traced();
    bool traced_since(std::size_t since, int screen_code);

    // A touch at a point, lifted once the panel read it; then a few passes.
    void tap(Point p);
    // Encoder detents, each read by the panel before the next.
    void turn(int detents);
    // The panel's confirm key.
    void confirm();
    // A relay-board key held until main has read it in a few replies, then let go.
    void board_key(int code);
    // A few relay exchanges, so that the passes after an input have run.
    void settle();

    // The simulator's oven model: one named value.
    double oven(const std::string &name);
    // Whether the relay board was last asked to run the output `name`.
    bool output_on(const std::string &name);
    // The cooking-cycle bits of the relay board's indicator: 0x20 a cycle cooks.
    bool cooking();

private:
    static PanelOptions options(double time_scale);
    long replies();
    long touch_bytes_queued();
    long encoder_units_left();

    PanelRun run_;
    std::string name_;
    std::string shots_;
    int step_ = 0;
};

// One value of a query on a database of the run (its first column of the
// first row as text); "(none)" when there is none.
std::string db_value(const std::string &file, const std::string &query);
// Runs SQL on a database of the run; false (and a test failure) when it fails.
bool db_exec(const std::string &file, const std::string &sql);
// The lines of a text file of the run that contain `text`.
std::vector<std::string> lines_with(const std::string &file, const std::string &text);
