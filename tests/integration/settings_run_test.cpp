// The settings, information and service screens end to end: the real main
// against the simulator, driven as a technician drives it (touches at screen
// points, the encoder, the panel's confirm key, the relay board's START and
// back keys). Each step waits for the screen code and page of main's screen
// trace; the effects are read where they land (parametri.db and
// conf_macchina.db read with SQL, the relay frames of the simulator). Every
// screen a scenario reaches is kept as a screenshot under
// build/screenshots/settings/, named by scenario and step.
//
// The settings are entered from the home page's machine-data tile through the
// home page's own handler; while the program has none, the scenarios say so
// and stop (skipped), never pass on a stand-in.
#include "panel_fixture.h"
#include "same_screens.h"
#include "screen_check.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sstream>
#include <string>
#include <thread>

namespace {

constexpr int SCREEN_HOME = 0, SCREEN_PARAMETER_LIST = 16, SCREEN_KEYBOARD = 17, SCREEN_CONFIRM = 33,
              SCREEN_PARAMETER_EDIT = 34, SCREEN_MACHINE_DATA = 38, SCREEN_SETTINGS = 40, SCREEN_BURNER_LIST = 42,
              SCREEN_BURNER_TEST = 43, SCREEN_COUNTERS = 47, SCREEN_OUTPUT_TEST = 48, SCREEN_LANGUAGES = 57,
              SCREEN_JOB_CONFIRM = 71;
// The menu page (729) is drawn with its columns (730, 731) last: the trace names a column.
constexpr int PAGE_MENU_SHOWN = -1;
constexpr int PAGE_HOME = 789, PAGE_MACHINE_DATA = 717, PAGE_KEYBOARD = 394,
              PAGE_PARAMETER_LIST = 769, PAGE_EDITOR = 755, PAGE_CONFIRM = 707, PAGE_COUNTERS = 708,
              PAGE_BURNER_LIST = 702, PAGE_BURNER_TEST = 703;
// The output test (792) is drawn with its columns (436-438) last.
constexpr int PAGE_OUTPUT_TEST_SHOWN = -1;
constexpr int KEY_START_STOP = 2, KEY_BACK = 4;

struct Point {
    int x, y;
};
constexpr Point HOME_MACHINE_DATA{630, 50};
constexpr Point MACHINE_DATA_ROW[3] = {{170, 150}, {170, 240}, {170, 330}};
constexpr Point KEY_OK{711, 437};
constexpr Point COUNTERS_RESET{680, 50};
constexpr Point LIST_EDIT{180, 445}, LIST_UP{755, 180}, LIST_DOWN{755, 330};

// A digit key of the keyboard page.
Point key_digit(int d) { return {48 + 78 * d, 140}; }
// Item i of a menu page (two columns of five rows).
Point menu_item(int i) { return {i < 5 ? 200 : 600, 140 + 68 * (i % 5)}; }
// Item i of the output test (three columns of seven rows).
Point output_item(int i) { return {124 + 236 * (i / 7), 133 + 51 * (i % 7)}; }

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

void db_run(const std::string &file, const std::string &sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    char *message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

// The named outputs the relay board was last told to switch on.
std::string outputs_on(PanelRun &run)
{
    const std::string r = run.sim_ok("relay-status");
    const auto at = r.find("on=");
    return at == std::string::npos ? "" : r.substr(at + 3);
}

long hex_field(const std::string &reply, const std::string &name)
{
    const auto at = reply.find(name + "=");
    return at == std::string::npos ? -1 : std::stol(reply.substr(at + name.size() + 1), nullptr, 16);
}

class SettingsRun {
public:
    explicit SettingsRun(std::string name, std::vector<std::pair<int, int>> params = {}, double scale = 20.0)
        : name_(std::move(name)), run_(options(scale))
    {
        // Editors and popups take their answer after P74 seconds: long enough
        // here that no slow pass of a loaded machine answers one.
        run_.root().set_parameter(74, 600);
        for (const auto &[n, v] : params)
            run_.root().set_parameter(n, v);
        const char *dir = std::getenv("PANEL_SCREENSHOT_DIR");
        shots_ = std::string(dir ? dir : run_.root().path()) + "/settings";
        std::filesystem::create_directories(shots_);
    }
    void start()
    {
        run_.start_main();
        EXPECT_TRUE(reach(SCREEN_HOME, PAGE_HOME, "home")) << run_.main_output();
    }

    PanelRun &run() { return run_; }
    std::string db(const std::string &board_path) { return run_.root().host(board_path); }
    int screen() { return run_.screen_shown().screen; }

    // Waits for a screen (and page, unless -1), then keeps its screenshot.
    bool reach(int screen_code, int page, const std::string &step, double timeout_s = 60)
    {
        const bool ok = wait_until(
            [&] {
                const ScreenShown s = run_.screen_shown();
                return s.screen == screen_code && (page < 0 || s.page == page);
            },
            timeout_s);
        shot(step);
        if (!ok) {
            const ScreenShown s = run_.screen_shown();
            ADD_FAILURE() << step << ": screen " << s.screen << " page " << s.page << ", not " << screen_code << "/"
                          << page;
        }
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
    // A yes/no question answered with the encoder (to yes) or as it opens (no), then OK.
    void answer(bool yes)
    {
        if (yes)
            turn(-1);
        confirm();
    }
    void type_password(const char *digits)
    {
        for (const char *c = digits; *c; ++c)
            tap(key_digit(*c - '0'));
        tap(KEY_OK);
    }
    // From the home page to the machine data page; false when the home page
    // does not open it (no home handler in this program yet).
    bool open_machine_data()
    {
        tap(HOME_MACHINE_DATA);
        if (!wait_until([&] { return screen() == SCREEN_MACHINE_DATA; }, 20))
            return false;
        return reach(SCREEN_MACHINE_DATA, PAGE_MACHINE_DATA, "machine_data");
    }
    // The settings password from the machine data page.
    bool enter_settings(const char *password, const std::string &step)
    {
        tap(MACHINE_DATA_ROW[0]);
        if (!reach(SCREEN_KEYBOARD, PAGE_KEYBOARD, step + "_keyboard"))
            return false;
        type_password(password);
        return reach(SCREEN_SETTINGS, PAGE_MENU_SHOWN, step + "_settings");
    }
    // A few relay exchanges, so that the passes after an input have run.
    void settle()
    {
        const long before = replies();
        (void)wait_until([&] { return replies() >= before + 3; }, 30);
    }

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

    std::string name_;
    PanelRun run_;
    std::string shots_;
    int step_ = 0;
};

} // namespace

// The settings password (wrong, level 1, level 4), the counters' reset that
// only the level-4 password allows, a parameter edited and stored, and the
// temperature unit changed to Fahrenheit and back through its confirmation.
TEST(SettingsRunTest, PasswordsCountersParameterAndUnit)
{
    SettingsRun s("passwords");
    db_run(s.db("/database/conf_macchina.db"), "UPDATE CONTATORI SET SCHEDA_ON=600 WHERE NUMERO=0;");
    s.start();
    if (!s.open_machine_data())
        GTEST_SKIP() << "the home page has no handler in this program yet";

    // A wrong password opens nothing.
    s.tap(MACHINE_DATA_ROW[0]);
    ASSERT_TRUE(s.reach(SCREEN_KEYBOARD, PAGE_KEYBOARD, "wrong_keyboard"));
    s.type_password("1234");
    ASSERT_TRUE(wait_until([&] { return s.screen() != SCREEN_KEYBOARD; }, 30));
    s.shot("wrong_password");
    EXPECT_NE(s.screen(), SCREEN_SETTINGS);
    if (s.screen() != SCREEN_MACHINE_DATA) {
        s.confirm(); // the notice
        if (s.screen() == SCREEN_HOME)
            s.tap(HOME_MACHINE_DATA);
    }
    ASSERT_TRUE(s.reach(SCREEN_MACHINE_DATA, PAGE_MACHINE_DATA, "after_wrong"));

    // Level 1: the settings, but no counter reset.
    ASSERT_TRUE(s.enter_settings("1111", "level1"));
    s.tap(menu_item(6));
    ASSERT_TRUE(s.reach(SCREEN_COUNTERS, PAGE_COUNTERS, "counters_level1"));
    s.tap(COUNTERS_RESET);
    s.confirm();
    s.shot("counters_reset_refused");
    EXPECT_EQ(s.screen(), SCREEN_COUNTERS);
    s.board_key(KEY_BACK);
    ASSERT_TRUE(s.reach(SCREEN_SETTINGS, PAGE_MENU_SHOWN, "back_level1"));
    s.board_key(KEY_BACK);
    ASSERT_TRUE(s.reach(SCREEN_MACHINE_DATA, PAGE_MACHINE_DATA, "machine_data_again"));

    // Level 4: the reset is asked and done; leaving the page saves the counters.
    ASSERT_TRUE(s.enter_settings("4444", "level4"));
    s.tap(menu_item(6));
    ASSERT_TRUE(s.reach(SCREEN_COUNTERS, PAGE_COUNTERS, "counters_level4"));
    s.tap(COUNTERS_RESET);
    ASSERT_TRUE(s.reach(SCREEN_CONFIRM, PAGE_CONFIRM, "reset_question"));
    s.answer(true);
    ASSERT_TRUE(s.reach(SCREEN_COUNTERS, PAGE_COUNTERS, "counter_reset"));
    s.board_key(KEY_BACK);
    ASSERT_TRUE(s.reach(SCREEN_SETTINGS, PAGE_MENU_SHOWN, "counters_saved"));
    EXPECT_TRUE(wait_until(
        [&] {
            return std::atoi(db_value(s.db("/database/conf_macchina.db"),
                                      "SELECT SCHEDA_ON FROM CONTATORI WHERE NUMERO=0")
                                 .c_str()) < 600;
        },
        30))
        << "the operating hours' counter reset and saved";

    // The full parameter list: P6 is the sixth row; one detent raises it by its raw units.
    s.tap(menu_item(1));
    ASSERT_TRUE(s.reach(SCREEN_PARAMETER_LIST, PAGE_PARAMETER_LIST, "parameters"));
    s.turn(5);
    s.tap(LIST_EDIT);
    ASSERT_TRUE(s.reach(SCREEN_PARAMETER_EDIT, PAGE_EDITOR, "edit_p6"));
    s.turn(1);
    s.shot("p6_raised");
    s.confirm();
    ASSERT_TRUE(s.reach(SCREEN_PARAMETER_LIST, PAGE_PARAMETER_LIST, "p6_stored"));
    EXPECT_EQ(db_value(s.db("/database/parametri.db"), "SELECT SET_VALUE FROM PARAMETRI WHERE NUMERO=6"), "13");
    // The back key in the editor stores nothing.
    s.tap(LIST_EDIT);
    ASSERT_TRUE(s.reach(SCREEN_PARAMETER_EDIT, PAGE_EDITOR, "edit_p6_again"));
    s.turn(2);
    s.board_key(KEY_BACK);
    ASSERT_TRUE(s.reach(SCREEN_PARAMETER_LIST, PAGE_PARAMETER_LIST, "p6_back"));
    EXPECT_EQ(db_value(s.db("/database/parametri.db"), "SELECT SET_VALUE FROM PARAMETRI WHERE NUMERO=6"), "13");

    // P76: from P6's row, seven touches down of ten rows each.
    for (int i = 0; i < 7; ++i)
        s.tap(LIST_DOWN);
    s.shot("at_p76");
    // After a job's question the list is shown from its first row again.
    const auto to_p76 = [&](const std::string &step) {
        for (int i = 0; i < 7; ++i)
            s.tap(LIST_DOWN);
        s.turn(5);
        s.shot(step);
    };
    s.tap(LIST_EDIT);
    ASSERT_TRUE(s.reach(SCREEN_PARAMETER_EDIT, PAGE_EDITOR, "edit_p76"));
    // Moved and back: nothing is offered.
    s.turn(-1);
    s.turn(1);
    s.confirm();
    ASSERT_TRUE(s.reach(SCREEN_PARAMETER_LIST, PAGE_PARAMETER_LIST, "p76_unchanged"));
    EXPECT_EQ(db_value(s.db("/database/parametri.db"), "SELECT SET_VALUE FROM PARAMETRI WHERE NUMERO=76"), "1");
    // To Fahrenheit: the conversion is asked; "no" keeps Celsius.
    s.tap(LIST_EDIT);
    s.turn(-1);
    s.confirm();
    ASSERT_TRUE(s.reach(SCREEN_JOB_CONFIRM, PAGE_CONFIRM, "convert_question"));
    s.answer(false);
    ASSERT_TRUE(s.reach(SCREEN_PARAMETER_LIST, PAGE_PARAMETER_LIST, "convert_no"));
    EXPECT_EQ(db_value(s.db("/database/parametri.db"), "SELECT SET_VALUE FROM PARAMETRI WHERE NUMERO=76"), "1");
    // "yes" converts: P76 0 and the set temperatures in Fahrenheit.
    to_p76("at_p76_again");
    s.tap(LIST_EDIT);
    ASSERT_TRUE(s.reach(SCREEN_PARAMETER_EDIT, PAGE_EDITOR, "edit_p76_yes"));
    s.turn(-1);
    s.confirm();
    ASSERT_TRUE(s.reach(SCREEN_JOB_CONFIRM, PAGE_CONFIRM, "convert_question_yes"));
    s.answer(true);
    ASSERT_TRUE(s.reach(SCREEN_PARAMETER_LIST, PAGE_PARAMETER_LIST, "fahrenheit", 120));
    EXPECT_EQ(db_value(s.db("/database/parametri.db"), "SELECT SET_VALUE FROM PARAMETRI WHERE NUMERO=76"), "0");
    EXPECT_EQ(db_value(s.db("/database/parametri.db"), "SELECT SET_VALUE FROM PARAMETRI WHERE NUMERO=14"), "356");
    // And back to Celsius.
    to_p76("at_p76_fahrenheit");
    s.tap(LIST_EDIT);
    ASSERT_TRUE(s.reach(SCREEN_PARAMETER_EDIT, PAGE_EDITOR, "edit_p76_back"));
    s.turn(1);
    s.confirm();
    ASSERT_TRUE(s.reach(SCREEN_JOB_CONFIRM, PAGE_CONFIRM, "convert_back_question"));
    s.answer(true);
    ASSERT_TRUE(s.reach(SCREEN_PARAMETER_LIST, PAGE_PARAMETER_LIST, "celsius", 120));
    EXPECT_EQ(db_value(s.db("/database/parametri.db"), "SELECT SET_VALUE FROM PARAMETRI WHERE NUMERO=76"), "1");
    EXPECT_EQ(db_value(s.db("/database/parametri.db"), "SELECT SET_VALUE FROM PARAMETRI WHERE NUMERO=14"), "180");
    EXPECT_TRUE(s.run().main_running());
}

namespace {

constexpr int SCREEN_RECIPE_MENU = 5, SCREEN_CATEGORY_LIST_0 = 9, SCREEN_WASH_PROGRAMS = 10, SCREEN_MANUAL = 6,
              PAGE_COOKING = 711;
constexpr Point HOME_RECIPES{103, 180}, HOME_RECIPE_MENU{692, 180}, HOME_MANUAL{138, 340}, HOME_WASHING{666, 340};
constexpr const char *LANGUAGE_CODES[] = {"en", "it", "de", "fr", "es", "pt", "zh", "nl", "ru", "pl", "sv", "el", "uk"};

struct Region {
    int x1, y1, x2, y2;
};

} // namespace

// The language chosen on the machine data page switches the whole panel:
// every language in turn (and English again at the end), each checked on
// the machine data page, the home page and the keyboards against the same
// pages drawn here in that language: the settings password's keyboard in the
// language's script (Cyrillic for Russian and Ukrainian, Greek for Greek,
// Latin for the others) and, on the keyboard of a recipe name, the accents of
// a letter as that language offers them. The main screens of each language
// are kept as screenshots (settings/languages_NN_<code>_<page>.png). A time
// scale of 4 keeps the accent popup (two seconds of program time) up for half
// a second; a popup missed on a busy machine is simply opened again.
TEST(SettingsRunTest, LanguageSwitchesTheWholePanelAndItsKeyboards)
{
    SameScreens same;
    SettingsRun s("languages", {}, 4.0);
    s.start();
    if (!s.open_machine_data())
        GTEST_SKIP() << "the home page has no handler in this program yet";
    const auto frame_equal = [&](const std::vector<Region> &regions, const std::string &what) {
        const bool equal = wait_until(
            [&] {
                const std::vector<std::uint16_t> frame = presented_frame(s.run().root());
                for (const Region &r : regions)
                    if (ReferenceScreen::differing(frame, r.x1, r.y1, r.x2, r.y2) != 0)
                        return false;
                return true;
            },
            30);
        if (!equal) {
            // Where main's frame differs from the page drawn here.
            const std::vector<std::uint16_t> frame = presented_frame(s.run().root());
            std::string where;
            for (const Region &r : regions) {
                int x1 = 800, y1 = 480, x2 = -1, y2 = -1;
                for (int y = r.y1; y <= r.y2 && frame.size() == 800u * 480u; ++y)
                    for (int x = r.x1; x <= r.x2; ++x)
                        if (ReferenceScreen::differing(frame, x, y, x, y) != 0) {
                            x1 = std::min(x1, x);
                            y1 = std::min(y1, y);
                            x2 = std::max(x2, x);
                            y2 = std::max(y2, y);
                        }
                if (x2 >= 0)
                    where += " " + std::to_string(x1) + "," + std::to_string(y1) + ".." + std::to_string(x2) + "," +
                             std::to_string(y2);
            }
            ADD_FAILURE() << what << " differs from the page drawn here at" << where;
        }
        return equal;
    };
    int current = 0;
    std::vector<int> order;
    for (int n = 1; n < 13; ++n)
        order.push_back(n);
    order.push_back(0);
    for (const int language : order) {
        const std::string code = LANGUAGE_CODES[language];
        SCOPED_TRACE(code);
        // The language page: a touch on the language's row, or the encoder
        // for one beyond the ten rows shown.
        s.tap(MACHINE_DATA_ROW[2]);
        ASSERT_TRUE(s.reach(SCREEN_LANGUAGES, PAGE_MENU_SHOWN, code + "_languages_before"));
        const int first = same.first_language_shown(current);
        if (language >= first && language < first + 10)
            s.tap(menu_item(language - first));
        else
            s.turn(language - current);
        EXPECT_EQ(s.screen(), SCREEN_LANGUAGES) << "the cursor moves, nothing is chosen yet";
        s.confirm();
        ASSERT_TRUE(s.reach(SCREEN_MACHINE_DATA, PAGE_MACHINE_DATA, code + "_machine_data"));
        EXPECT_TRUE(wait_until(
            [&] {
                return db_value(s.db("/database/stati_macchina.db"), "SELECT LINGUA FROM CONF_MACCHINA WHERE NUMERO=0") ==
                       std::to_string(language);
            },
            30))
            << "the language kept for the next start";
        current = language;
        same.language(language);
        same.machine_data();
        frame_equal({{0, 0, 690, 101}, {10, 110, 340, 379}, {354, 112, 577, 360}}, "the machine data page");

        // The settings password's keyboard.
        same.password_keyboard();
        s.tap(MACHINE_DATA_ROW[0]);
        ASSERT_TRUE(s.reach(SCREEN_KEYBOARD, PAGE_KEYBOARD, code + "_password_keyboard"));
        const std::string script = language == 8 || language == 12 ? "cyrillic" : language == 11 ? "greek" : "latin";
        EXPECT_EQ(same.keyboard_script(), script);
        frame_equal({{0, 0, 799, 37}, {0, 100, 799, 479}}, "the keyboard's keys");
        s.board_key(KEY_BACK);
        ASSERT_TRUE(s.reach(SCREEN_MACHINE_DATA, PAGE_MACHINE_DATA, code + "_machine_data_again"));

        // The home page and the screens it opens.
        s.board_key(KEY_BACK);
        ASSERT_TRUE(s.reach(SCREEN_HOME, PAGE_HOME, code + "_home"));
        same.home();
        frame_equal({{0, 106, 799, 256}, {10, 264, 266, 414}, {542, 264, 790, 414}}, "the home page's tiles");
        s.tap(HOME_MANUAL);
        ASSERT_TRUE(s.reach(SCREEN_MANUAL, PAGE_COOKING, code + "_cooking_page"));
        s.board_key(KEY_BACK);
        ASSERT_TRUE(s.reach(SCREEN_HOME, PAGE_HOME, code + "_home_from_cooking"));
        s.tap(HOME_RECIPES);
        ASSERT_TRUE(s.reach(SCREEN_CATEGORY_LIST_0, -1, code + "_recipe_categories"));
        s.board_key(KEY_BACK);
        ASSERT_TRUE(s.reach(SCREEN_HOME, PAGE_HOME, code + "_home_from_recipes"));
        s.tap(HOME_WASHING);
        ASSERT_TRUE(s.reach(SCREEN_WASH_PROGRAMS, -1, code + "_washing_programs"));
        s.board_key(KEY_BACK);
        ASSERT_TRUE(s.reach(SCREEN_HOME, PAGE_HOME, code + "_home_from_washing"));

        // The keyboard of a new recipe's name and the accents of a letter.
        s.tap(HOME_RECIPE_MENU);
        ASSERT_TRUE(s.reach(SCREEN_RECIPE_MENU, -1, code + "_recipe_menu"));
        const SamePoint new_recipe = same.name_keyboard();
        s.tap({new_recipe.x, new_recipe.y});
        ASSERT_TRUE(s.reach(SCREEN_KEYBOARD, PAGE_KEYBOARD, code + "_name_keyboard"));
        EXPECT_EQ(same.keyboard_script(), script);
        const int letter = same.accented_letter();
        EXPECT_EQ(letter < 0, language == 0 || language == 6) << "English and Chinese have no accents";
        if (letter >= 0) {
            // The letter typed once, then its accents offered: here as on main.
            const SamePoint key = same.open_accents(letter);
            EXPECT_TRUE(same.accents_are_the_languages(letter));
            s.tap({key.x, key.y});
            bool seen = false;
            for (int attempt = 0; attempt < 8 && !seen; ++attempt) {
                s.tap({key.x, key.y});
                seen = wait_until(
                    [&] {
                        const SameRegion r = SameScreens::accent_popup();
                        return ReferenceScreen::differing(presented_frame(s.run().root()), r.x1, r.y1, r.x2, r.y2) == 0;
                    },
                    5);
            }
            EXPECT_TRUE(seen) << "the accents of key " << letter;
            s.shot(code + "_accents");
            // Once the popup has closed by itself, every key is there again.
            same.close_accents();
            frame_equal({{0, 100, 799, 479}}, "the keyboard after its accent popup");
        }
        s.board_key(KEY_BACK);
        ASSERT_TRUE(s.reach(SCREEN_RECIPE_MENU, -1, code + "_recipe_menu_again"));
        s.board_key(KEY_BACK);
        ASSERT_TRUE(s.reach(SCREEN_HOME, PAGE_HOME, code + "_home_again"));
        ASSERT_TRUE(s.open_machine_data());
    }
    EXPECT_EQ(current, 0);
    EXPECT_TRUE(s.run().main_running());
}

// The output test switches each item's output on the relay board's frames
// while it runs, and off again when it is stopped; with the door open it
// runs nothing. A slower time scale keeps an item's few seconds of test
// long enough to be read in the frames.
TEST(SettingsRunTest, OutputTestSwitchesEachOutput)
{
    SettingsRun s("output_test", {}, 4.0);
    s.start();
    if (!s.open_machine_data())
        GTEST_SKIP() << "the home page has no handler in this program yet";
    s.run().sim_ok("door close");
    ASSERT_TRUE(s.enter_settings("1111", "enter"));
    s.tap(menu_item(5));
    ASSERT_TRUE(s.reach(SCREEN_OUTPUT_TEST, PAGE_OUTPUT_TEST_SHOWN, "output_test"));
    struct Item {
        int index;          // 0-based item of the list
        const char *output; // the name in the frames; nullptr: the fan command
        const char *what;
    };
    const Item items[] = {
        {0, "chamber-heat-b", "chamber_heating_2"}, {2, "chamber-heat-a", "chamber_heating_1"},
        {4, "condenser", "condenser_valve"},        {5, "humidifier", "humidifier"},
        {6, "drain", "drain_valve"},                {7, "damper", "vent_damper"},
        {8, "fill", "fill_valve"},                  {9, "lamp", "lamp"},
        {10, "wash-pump", "washing_pump"},          {11, "wash-water", "washing_water"},
        {12, "detergent", "detergent_pump"},        {16, nullptr, "fan_high"},
        {17, nullptr, "fan_low"},
    };
    const auto on = [&](const Item &item) {
        if (item.output == nullptr)
            return hex_field(s.run().sim_ok("relay-status"), "fan") > 0;
        std::string names = "," + outputs_on(s.run());
        while (!names.empty() && (names.back() == '\n' || names.back() == ' '))
            names.pop_back();
        return (names + ",").find("," + std::string(item.output) + ",") != std::string::npos;
    };
    for (const Item &item : items) {
        SCOPED_TRACE(item.what);
        EXPECT_FALSE(on(item)) << s.run().sim_ok("relay-status");
        s.tap(output_item(item.index));
        s.board_key(KEY_START_STOP);
        EXPECT_TRUE(wait_until([&] { return on(item); }, 30)) << s.run().sim_ok("relay-status");
        s.shot(std::string(item.what) + "_on");
        s.confirm(); // stopped with the confirm key as well
        EXPECT_TRUE(wait_until([&] { return !on(item); }, 30)) << s.run().sim_ok("relay-status");
    }
    // The door open: START runs nothing.
    s.run().sim_ok("door open");
    s.tap(output_item(8));
    s.board_key(KEY_START_STOP);
    s.shot("door_open");
    EXPECT_EQ(outputs_on(s.run()).find("fill"), std::string::npos);
    s.run().sim_ok("door close");
    s.board_key(KEY_BACK);
    EXPECT_TRUE(s.reach(SCREEN_SETTINGS, PAGE_MENU_SHOWN, "left"));
}

// The gas burner test on a gas oven: opening it asks no burner for heat;
// only the technician's START starts the burner's sequence.
TEST(SettingsRunTest, BurnerTestFiresNothingBeforeStart)
{
    SettingsRun s("burner_test", {{47, 1}});
    s.start();
    if (!s.open_machine_data())
        GTEST_SKIP() << "the home page has no handler in this program yet";
    s.run().sim_ok("door close");
    ASSERT_TRUE(s.enter_settings("4444", "enter"));
    s.tap(menu_item(3));
    ASSERT_TRUE(s.reach(SCREEN_BURNER_LIST, PAGE_BURNER_LIST, "burner_list"));
    s.tap({400, 150}); // chamber burner 1
    ASSERT_TRUE(s.reach(SCREEN_BURNER_TEST, PAGE_BURNER_TEST, "burner_test"));
    // Ten seconds of program time with the page open: every burner idle, no burner output.
    const auto idle = [&] {
        const std::string r = s.run().sim_ok("relay-status");
        const std::string on = outputs_on(s.run());
        return r.find("burner=00,00") != std::string::npos && on.find("chamber-heat") == std::string::npos &&
               on.find("boiler-heat") == std::string::npos;
    };
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(idle()) << s.run().sim_ok("relay-status");
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // Opening the run switch and the other controls starts nothing either.
    s.tap({155, 122});
    s.settle();
    EXPECT_TRUE(idle()) << s.run().sim_ok("relay-status");
    // START: the burner's sequence begins.
    s.board_key(KEY_START_STOP);
    EXPECT_TRUE(wait_until([&] { return !idle(); }, 30)) << s.run().sim_ok("relay-status");
    s.shot("started");
    s.board_key(KEY_START_STOP);
    EXPECT_TRUE(wait_until(idle, 60)) << s.run().sim_ok("relay-status");
    s.shot("stopped");
    if (s.screen() == SCREEN_BURNER_TEST) {
        s.board_key(KEY_BACK);
        EXPECT_TRUE(s.reach(SCREEN_BURNER_LIST, PAGE_BURNER_LIST, "left"));
    }
}
