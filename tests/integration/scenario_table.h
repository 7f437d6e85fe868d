// scenario_table.h - scenarios of the real main as tables of steps.
//
// A scenario runs main against the simulator in a root of its own and drives
// it as a person would - touches at screen points, encoder detents, the
// panel's confirm key, the relay board's keys - step after step. Each step
// waits for the screen code and page that main traces, and for the effect it
// names (the relay frames, the databases, the presented frame); every step
// keeps its screenshot under PANEL_SCREENSHOT_DIR/<folder>, named by
// scenario and step.
#pragma once

#include "panel_fixture.h"

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The inputs of a step.
enum class Do {
    nothing, // only wait for the screen
    tap,     // a touch at (x, y)
    turn,    // x encoder detents
    ok,      // the panel's confirm key
    board,   // the relay board's key x, pressed and let go
    hold,    // the relay board's key x held three seconds and more
    sim,     // a simulator command
    call,    // the step's action, on the files of the run (a stick's, the flash's)
};

using Effect = std::function<bool(PanelRun &)>;

struct Step {
    Do what;
    int x = 0, y = 0;
    std::string command;
    ScreenShown want;
    const char *name;
    double timeout_s = 60;
    Effect effect = nullptr; // waited for, when given
    const char *effect_name = "";
    std::function<void(PanelRun &)> action = nullptr;
};

struct Scenario {
    const char *name;
    std::vector<std::pair<int, int>> params; // parameters stored before main starts
    std::function<void(TempRoot &)> setup;   // the root's files before main starts
    std::vector<Step> steps;
};

// Runs a scenario from the home page that the start of the user interface
// shows; failures are reported to the running test.
void run_scenario(const Scenario &s, const std::string &folder);

// Steps.
Step tap(int x, int y, ScreenShown want, const char *name, double timeout_s = 60);
Step key(Do what, int code, ScreenShown want, const char *name, double timeout_s = 60);
Step turn(int detents, ScreenShown want, const char *name);
Step sim(const std::string &command, ScreenShown want, const char *name, double timeout_s = 60);
Step then(ScreenShown want, const char *name, double timeout_s = 60);
Step call(std::function<void(PanelRun &)> action, ScreenShown want, const char *name);
Step with(Step s, Effect effect, const char *what);
// The steps with the effect on their last.
std::vector<Step> with_last(std::vector<Step> s, Effect effect, const char *what);
// The digits typed on the keyboard page, then its OK key.
std::vector<Step> typed(const char *digits, ScreenShown after, const char *name);
// Steps one after the other.
std::vector<Step> steps(std::initializer_list<std::vector<Step>> parts);
Effect both(Effect a, Effect b);

// The relay board's keys and the screen points of the pages the scenarios use.
inline constexpr int KEY_START_STOP = 2, KEY_BACK = 4, KEY_SETTINGS = 54;
inline constexpr int HOME_RECIPES_X = 100, HOME_TILE_Y = 180, HOME_FAVOURITES_X = 298, HOME_MANUAL_X = 138,
                     HOME_LOWER_Y = 340, HOME_WASHING_X = 665, HOME_MACHINE_DATA_X = 630, HOME_MACHINE_DATA_Y = 50;
// The one button of 746, the two of 747.
inline constexpr int ONLY_X = 400, ONLY_Y = 306, FIRST_X = 294, TALL_BAR_Y = 347, SECOND_X = 506;
// The machine data page's rows: the settings, the sub-menu, the languages.
inline constexpr int MACHINE_ROW_X = 170, SETTINGS_ROW_Y = 150, SUBMENU_ROW_Y = 240;
// Item i of a menu page (two columns of five rows).
inline constexpr int menu_x(int i) { return i < 5 ? 200 : 600; }
inline constexpr int menu_y(int i) { return 140 + 68 * (i % 5); }
// The two items of the recipe management, the HACCP menu and the display and export menu.
inline constexpr int MENU_ITEM_X = 400, MENU_FIRST_Y = 190, MENU_SECOND_Y = 340;

// Screen codes and pages that the scenarios wait for (-1: any page).
inline constexpr ScreenShown HOME{0, 789}, MACHINE_DATA{38, 717}, KEYBOARD{17, 394}, SETTINGS{40, -1},
                             SUBMENU{69, -1}, JOB_CONFIRM{71, 707}, PARAMETERS{16, 769};

// A line of a message box: language text `text` (0: none), then `literal`
// (after a space when both are there).
struct BoxLine {
    int text = 0;
    std::string literal;
};
inline BoxLine line(int text, std::string literal = {}) { return {text, std::move(literal)}; }
// The message box that main presents equals the one this process draws with
// the default installation's texts: page 746 (lines 1 and 2) or 747 (lines 1,
// 2, 5 and 6), its one OK button focused.
Effect box_shows(int page, std::array<BoxLine, 4> lines);
// The same with lines known only when the box is shown (a count of records).
Effect box_shows(int page, std::function<std::array<BoxLine, 4>(PanelRun &)> lines);
// The screen trace holds `shown` after the last time it held `after`.
Effect traced_after(ScreenShown after, ScreenShown shown);

// A value of a database of the run, by one SQL query ("(none)" without a row).
std::string db_value(PanelRun &run, const std::string &board_file, const std::string &query);
