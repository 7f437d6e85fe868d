// The whole user interface end to end, as one table of scenarios: the real
// main against the simulator, driven as a cook or a technician drives it -
// touches at screen points, encoder detents, the panel's confirm key, the
// relay board's keys - and each step checked by the screen code and page that
// main traces, with the effects the scenario names (the cycle in the relay
// frames, the oven model, the databases, the presented page). Every step
// keeps its screenshot under PANEL_SCREENSHOT_DIR/whole_interface, named by
// scenario and step.
//
// Each scenario runs in a root of its own (one table entry, one test of
// the table), from the home page that the start of the user interface shows.
#include "panel_fixture.h"
#include "recipe_driver.h"
#include "scenario_table.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Finds the first "name=" in a simulator reply and reads the hexadecimal number after it, so
// "indicator=20" gives 0x20, that is 32. Parsing stops at the first character that is no hex
// digit, so the fields behind it do no harm. The search is a plain substring search: a longer
// field name ending in the same letters and standing earlier in the reply would be taken instead.
// A field that is absent gives -1.
long hex_field(const std::string &reply, const std::string &name)
{
    const auto at = reply.find(name + "=");
    // The offset skips the name and its equals sign: for "indicator" 9 + 1 = 10 characters.
    // std::stol throws when no hex digit follows.
    return at == std::string::npos ? -1 : std::stol(reply.substr(at + name.size() + 1), nullptr, 16);
}

// Bits 0x30 of the indicator carry the cycle's state: 0x20 is a running cycle, 0x30 one that is
// held or waits for the user, 0 none. Testing for one bit alone would count a held cycle as
// cooking. A reply without the field gives -1, whose masked value 0x30 is not cooking either.
bool cooking(PanelRun &run) { return (hex_field(run.sim_ok("relay-status"), "indicator") & 0x30) == 0x20; }
// Not the opposite of cooking(): a held cycle (0x30) and a reply without the field are neither
// cooking nor idle. A check that a cycle has ended therefore needs this function, not a negated
// cooking().
bool idle(PanelRun &run) { return (hex_field(run.sim_ok("relay-status"), "indicator") & 0x30) == 0; }

// Both points are tapped on page 711: the first leads to the editor {19, 771}, the second to {20,
// 772}.
constexpr int CONVECTION_X = 66, CONVECTION_Y = 170, TIME_X = 55, TIME_Y = 420;
constexpr int OPEN_X = 95, OPEN_Y = 441; // the favourites' open button
// The rows lie in one column, so a tap of the fourth row takes ROW1_X with ROW4_Y. The same points
// serve page 734 and page 736.
constexpr int ROW1_X = 200, ROW1_Y = 150, ROW4_Y = 350;

// P1 of the default installation, which an editor left by the back key keeps.
const std::string &first_parameter()
{
    // The lambda runs once, at the first call, and later calls return the kept string. It reads a
    // temporary root of its own, so nothing a scenario does to its database can change the
    // expected value. That root lives only inside the lambda; the text is copied out before it
    // goes.
    static const std::string stored = [] {
    TempRoot root;
    std::string value;
    // The shell sees the path and the SQL each in single quotes, so neither may contain one. This
    // SQL gets by without because it compares a number.
    FILE *p = popen(("sqlite3 '" + root.host("/database/parametri.db") +
                     "' 'SELECT SET_VALUE FROM PARAMETRI WHERE NUMERO=1'")
                        .c_str(),
                    "r");
    char line[64] = {};
    // One line of at most 63 characters is enough for the single value. When popen fails or
    // sqlite3 prints nothing, the value stays empty.
    if (p && std::fgets(line, sizeof line, p))
        value = line;
    if (p)
        pclose(p);
    // fgets keeps the line end that sqlite3 prints after the row; left in place, it would make the
    // comparison with the bare value of db_value fail.
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
        value.pop_back();
    return value;
    }();
    return stored;
}

// Builds a check that reads the stored password when it is called, not when the table is built.
// The password change uses it twice: after 5555 and 5556 the row must still hold 3333, after 5555
// typed twice it must hold 5555.
Effect user_password_is(const std::string &password)
{
    // The password is captured by copy: the argument is a temporary string made from a literal,
    // gone long before the check runs.
    return [password](PanelRun &run) {
        return db_value(run, "/database/parametri.db", "SELECT PASSWD FROM PASSWORD WHERE NUMERO=3") == password;
    };
}

// The table is built at the first call and then shared, so the test list and the test bodies index
// the same entries. An entry has its name, a list of number pairs (empty in all but panel_lock), a
// function that prepares the root or nullptr, and its steps. Each step gives an action, the
// {screen, page} expected after it and a name. A step starts where the one before it ended, so
// inserting or removing one shifts the starting page of the next.
const std::vector<Scenario> &scenarios()
{
    // with() adds an effect to a step and the words that describe it. Where typed() supplies
    // several steps at once, steps() joins them with the single ones in the order written. In the
    // first scenario START is expected to lead straight to the near-end popup {68, 746}, so
    // cooking is checked while that popup is up, and idle only at the end popup.
    static const std::vector<Scenario> all = {
        {"manual_convection_to_its_end",
         {},
         nullptr,
         {tap(HOME_MANUAL_X, HOME_LOWER_Y, {6, 711}, "manual_cooking"),
          tap(CONVECTION_X, CONVECTION_Y, {19, 771}, "set_temperature_editor"),
          turn(2, {19, 771}, "set_temperature_turned"),
          key(Do::ok, 0, {6, 711}, "set_temperature_stored"),
          tap(TIME_X, TIME_Y, {20, 772}, "time_editor"),
          turn(2, {20, 772}, "time_5_minutes"),
          key(Do::ok, 0, {6, 711}, "time_stored"),
          with(key(Do::board, KEY_START_STOP, {68, 746}, "start_then_near_end"), cooking, "cooking"),
          tap(ONLY_X, ONLY_Y, {6, 711}, "near_end_answered"),
          with(then({63, 746}, "end_popup", 180), idle, "the cycle has ended"),
          tap(ONLY_X, ONLY_Y, {6, 711}, "end_answered"),
          key(Do::board, KEY_BACK, {0, 789}, "home")}},
        {"favourites_one_and_three_phases",
         {},
         [](TempRoot &root) {
             // This favourite must come first in the list: the scenario opens it without turning
             // the encoder and expects the cooking page 711.
             add_only_favourite(root, "A one phase", {{1, 180, 0, 0, 20, 3}});
             // One detent further down. Its three phases make the same open button lead to the
             // overview page 712 instead of the cooking page.
             add_favourite(root, 901, "B three phases",
                                {{1, 180, 0, 0, 10, 6}, {2, 160, 0, 50, 20, 4}, {1, 200, 0, 0, 5, 6}});
         },
         {tap(HOME_FAVOURITES_X, HOME_TILE_Y, {7, 785}, "favourites"),
          tap(OPEN_X, OPEN_Y, {6, 711}, "one_phase_cooking_page"),
          key(Do::board, KEY_BACK, {7, 785}, "back_to_the_favourites"),
          turn(1, {7, 785}, "second_row"),
          tap(OPEN_X, OPEN_Y, {94, 712}, "three_phase_overview")}},
        {"makers_recipe_dial_and_start",
         {},
         nullptr,
         {tap(HOME_RECIPES_X, HOME_TILE_Y, {9, 734}, "categories"),
          tap(ROW1_X, ROW1_Y, {15, 736}, "recipe_pages"),
          tap(ROW1_X, ROW4_Y, {13, 705}, "phase_list"),
          tap(620, 300, {25, -1}, "time_dial"),
          turn(5, {25, -1}, "time_adjusted"),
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
        {"settings_passwords_parameter_back",
         {},
         nullptr,
         steps({{key(Do::board, KEY_SETTINGS, KEYBOARD, "settings_key_asks_the_password")},
                typed("1234", MACHINE_DATA, "wrong_password_machine_data"),
                {tap(MACHINE_ROW_X, SETTINGS_ROW_Y, KEYBOARD, "settings_row")},
                typed("7777", {84, 746}, "service_code_resets_the_user_password"),
                {key(Do::ok, 0, MACHINE_DATA, "note_answered"),
                 tap(MACHINE_ROW_X, SETTINGS_ROW_Y, KEYBOARD, "settings_row_again")},
                typed("1111", SETTINGS, "level_1_settings"),
                {key(Do::board, KEY_BACK, MACHINE_DATA, "left"),
                 tap(MACHINE_ROW_X, SETTINGS_ROW_Y, KEYBOARD, "settings_row_for_level_4")},
                typed("4444", SETTINGS, "level_4_settings"),
                {tap(menu_x(1), menu_y(1), PARAMETERS, "parameter_list"),
                 tap(180, 445, {34, 755}, "first_parameter_edited"),
                 turn(2, {34, 755}, "value_moved"),
                 with(key(Do::board, KEY_BACK, PARAMETERS, "back_stores_nothing"),
                      [](PanelRun &run) {
                          // The editor was turned by two detents before the back key, so a stored
                          // edit would show here as a different number. Both sides are text that
                          // sqlite3 printed from the same column, so they compare without any
                          // conversion.
                          return db_value(run, "/database/parametri.db", "SELECT SET_VALUE FROM PARAMETRI WHERE NUMERO=1") ==
                                 first_parameter();
                      },
                      "P1 as it was"),
                 key(Do::board, KEY_BACK, SETTINGS, "settings_menu")}})},
        {"password_change",
         {},
         nullptr,
         steps({{tap(HOME_MACHINE_DATA_X, HOME_MACHINE_DATA_Y, MACHINE_DATA, "machine_data"),
                 tap(MACHINE_ROW_X, SUBMENU_ROW_Y, SUBMENU, "settings_submenu"),
                 tap(menu_x(3), menu_y(3), KEYBOARD, "old_password")},
                typed("3333", KEYBOARD, "new_password"),
                typed("5555", KEYBOARD, "new_password_again"),
                with_last(typed("5556", {84, 746}, "typings_differ"), user_password_is("3333"), "unchanged"),
                {key(Do::ok, 0, SUBMENU, "back_to_the_submenu"),
                 tap(menu_x(3), menu_y(3), KEYBOARD, "old_password_again")},
                typed("3333", KEYBOARD, "new_password_2"),
                typed("5555", KEYBOARD, "new_password_2_again"),
                with_last(typed("5555", {84, 746}, "password_changed"), user_password_is("5555"), "stored"),
                {key(Do::ok, 0, SUBMENU, "submenu")}})},
        {"recipe_import_confirmation_spinner_result",
         {},
         [](TempRoot &root) {
             // A failing ASSERT leaves only this lambda, and the files after it are then not
             // written.
             ASSERT_EQ(run_command("mkdir -p '" + root.host("/media/sda1") + "'"), 0);
             // An export of one recipe with its name and one phase; the same '#nr' in all three
             // statements ties them together. Lines end in CR LF. The name must stay the one the
             // last step counts in the database.
             root.write_file("/media/sda1/utexport.sql",
                             "> TOTAL 1\r\nINSERT INTO \"RICETTA\" VALUES ('#nr', 9, 0, 'N');\r\n"
                             "INSERT INTO \"LINGUA_RICETTA\" VALUES ('EN', '#nr', #'Stick recipe');\r\n"
                             "INSERT INTO \"FASE\" VALUES ('#nr', 1, 1, 200, 0, 0, 15, 3, 0);\r\n\r\n");
             // The sum is taken after the export is written and over its exact bytes, so a changed
             // export needs no constant updated here. Running md5sum inside the directory puts the
             // bare file name into the sum file, and sed adds the CR so that its line ends in CR
             // LF too.
             ASSERT_EQ(run_command("cd '" + root.host("/media/sda1") +
                                   "' && md5sum utexport.sql | sed 's/$/\\r/' > utexport.md5"),
                       0);
         },
         {sim("stick insert", HOME, "stick_in"),
          tap(HOME_MACHINE_DATA_X, HOME_MACHINE_DATA_Y, MACHINE_DATA, "machine_data"),
          tap(MACHINE_ROW_X, SUBMENU_ROW_Y, SUBMENU, "settings_submenu"),
          tap(menu_x(2), menu_y(2), {70, 721}, "recipe_management"),
          tap(MENU_ITEM_X, MENU_SECOND_Y, JOB_CONFIRM, "import_confirmation"),
          turn(-1, JOB_CONFIRM, "yes_focused"),
          with(key(Do::ok, 0, {72, 747}, "import_result"),
               both(traced_after(JOB_CONFIRM, {73, 746}),
                    both(box_shows(747, {line(355), line(359, "01"), line(0), line(356)}),
                         [](PanelRun &run) {
                             // The export has one name row, so the count must be exactly 1: 0
                             // would mean nothing was imported, 2 that it went in twice. The wait
                             // page {73, 746} is looked for in the trace because the step itself
                             // ends on the result page.
                             return db_value(run, "/database/utente.db",
                                             "SELECT COUNT(*) FROM LINGUA_RICETTA WHERE NOME='Stick recipe'") == "1";
                         })),
               "the wait page, then one recipe imported and said so"),
          key(Do::ok, 0, {70, 721}, "back_to_recipe_management")}},
    };
    return all;
}

// The parameter is an index into scenarios(), so the fixture holds no state of its own.
class WholeInterface : public ::testing::TestWithParam<std::size_t> {};

} // namespace

// The second argument is the folder name under which the screenshots are kept.
TEST_P(WholeInterface, Scenario) { run_scenario(scenarios()[GetParam()], "whole_interface"); }

// The range excludes its end: 11 entries give the indices 0 to 10, and a new entry becomes a test
// without a change here. The type is spelled out because the literal 0 is an int and size() is
// not, so the compiler could not deduce one type for both.
INSTANTIATE_TEST_SUITE_P(Table, WholeInterface, ::testing::Range<std::size_t>(0, scenarios().size()),
                         [](const ::testing::TestParamInfo<std::size_t> &info) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // wants each name once in the table, so scenario names must keep to
                             // that. The panel lock entry runs as
                             // Table/WholeInterface.Scenario/panel_lock.
                             std::string name = scenarios()[info.param].name;
                             return name;
                         });
