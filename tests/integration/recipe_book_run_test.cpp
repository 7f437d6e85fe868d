// The recipe book end to end: the real main against the simulator, driven by
// taps at screen points, encoder steps and keys as a cook would, from the
// home page through the maker's categories to a phase list, its adjustment
// dial and START, and from the favourites to user recipes of one and of three
// phases, and a maker's recipe on its own cooking page (its editors, steam,
// START with the list shown, its save into the user book). Each step checks
// the screen code and page that main traces
// (PANEL_SCREEN_TRACE) and keeps a screenshot under PANEL_SCREENSHOT_DIR.
//
// The home page's own handler opens the recipe book.
#include "panel_fixture.h"
#include "screen_check.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool db_exec(const std::string &file, const std::string &sql)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_busy_timeout(db, 5000);
        char *message = nullptr;
        ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
        if (!ok)
            ADD_FAILURE() << (message ? message : "?") << " in " << sql;
        sqlite3_free(message);
    }
    sqlite3_close(db);
    return ok;
}

std::string db_text(const std::string &file, const std::string &query)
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

class RecipeBookRun : public ::testing::Test {
protected:
    RecipeBookRun() : run(options()) {}

    static PanelOptions options()
    {
        PanelOptions o;
        o.start_main = false;
        o.trace_screens = true;
        return o;
    }

    void start()
    {
        run.start_main();
        ASSERT_TRUE(wait_until([&] { return run.screen_shown().screen == 0; }, 60)) << run.main_output();
    }

    // Waits for screen `screen` (and page `page` when not -1), then keeps the screenshot.
    bool reach(int screen, int page, const std::string &step)
    {
        const bool ok = wait_until(
            [&] {
                const ScreenShown t = run.screen_shown();
                return t.screen == screen && (page < 0 || t.page == page);
            },
            30);
        const char *dir = std::getenv("PANEL_SCREENSHOT_DIR");
        const std::string png = (dir ? std::string(dir) : run.root().host("/")) + "/recipe_book_run_" + scenario +
                                "_" + step + ".png";
        run.sim("screenshot " + png);
        if (!ok) {
            const ScreenShown t = run.screen_shown();
            std::string trace;
            for (const ScreenShown &shown : run.screen_trace())
                trace += std::to_string(shown.screen) + "/" + std::to_string(shown.page) + " ";
            ADD_FAILURE() << step << ": screen " << t.screen << " page " << t.page << ", not " << screen << "/"
                          << page << "\ntrace: " << trace << "\n"
                          << run.main_output();
        }
        return ok;
    }

    // A touch at x, y, lifted once the panel has read it: the pages act on
    // the press, so the next touch waits for the lift (else it is a move of
    // the same finger).
    void tap(int x, int y)
    {
        run.sim_ok("tap " + std::to_string(x) + " " + std::to_string(y));
        EXPECT_TRUE(wait_until([&] { return run.sim_ok("touch-state").rfind("up 0", 0) == 0 ||
                                            lifted(run.sim_ok("touch-state")); }, 30));
    }
    static bool lifted(const std::string &state)
    {
        std::istringstream in(state);
        std::string up;
        long samples = 0, bytes = -1;
        in >> up >> samples >> bytes;
        return up == "up" && bytes == 0;
    }

    // A relay-board key held until main has read it in a few replies, then let go.
    void board_key(int code)
    {
        const long before = replies();
        run.sim_ok("board-key-hold " + std::to_string(code));
        EXPECT_TRUE(wait_until([&] { return replies() >= before + 4; }, 30));
        run.sim_ok("board-key 0");
    }
    // Encoder detents, one at a time, each read by the panel.
    void turn(int detents)
    {
        for (int i = 0; i < detents; ++i) {
            run.sim_ok("encoder 1");
            EXPECT_TRUE(wait_until([&] {
                const std::string keys = run.sim_ok("panel-keys-state");
                return std::atol(keys.c_str() + keys.rfind(' ') + 1) == 0;
            }, 30));
        }
    }
    // The cooking page's status box drawn as the preheat offer (its orange
    // frame; the other states frame it in dark blue or green).
    bool preheat_offer_shown()
    {
        const std::vector<std::uint16_t> frame = presented_frame(run.root());
        constexpr std::uint16_t orange = (255 >> 3) | ((140 >> 3) << 5); // blue 0
        return !frame.empty() && frame[static_cast<std::size_t>(170 * 800 + 386)] == orange;
    }
    // The relay board's cycle field: 0x20 while a cycle runs, 0 idle.
    long cycle_field()
    {
        const std::string status = run.sim_ok("relay-status");
        const auto at = status.find("indicator=");
        return at == std::string::npos ? -1 : (std::stol(status.substr(at + 10), nullptr, 16) & 0x30);
    }
    long replies()
    {
        const std::string r = run.sim("relay-frames");
        const auto at = r.find("replies=");
        return at == std::string::npos ? -1 : std::stol(r.substr(at + 8));
    }

    PanelRun run;
    std::string scenario;
};

} // namespace

TEST_F(RecipeBookRun, CategoryToAMakersRecipeItsDialAndStart)
{
    scenario = "maker";
    start();
    tap(100, 180); // the maker's recipes
    ASSERT_TRUE(reach(9, -1, "1_categories"));
    tap(200, 150); // Meat
    ASSERT_TRUE(reach(15, -1, "2_recipe_pages"));
    tap(200, 350); // the fourth recipe: Braised beef
    ASSERT_TRUE(reach(13, 705, "3_phase_list"));
    tap(620, 300); // its one dial: the time
    ASSERT_TRUE(reach(25, -1, "4_time_dial"));
    run.sim_ok("encoder 15");
    run.sim_ok("panel-key 1");
    ASSERT_TRUE(reach(13, 705, "5_adjusted"));
    board_key(2);
    // The cycle runs (the relay board's cycle field) with the list kept.
    EXPECT_TRUE(wait_until([&] { return cycle_field() == 0x20; }, 60)) << run.sim_ok("relay-status");
    EXPECT_TRUE(reach(13, 705, "6_cooking"));
    EXPECT_TRUE(run.main_running());
}

TEST_F(RecipeBookRun, FavouritesOpenOneAndThreePhaseUserRecipes)
{
    scenario = "favourites";
    ASSERT_TRUE(db_exec(run.root().host("/database/utente.db"),
                        "INSERT INTO RICETTA VALUES(90, 9, 0, '*');"
                        "INSERT INTO LINGUA_RICETTA VALUES('EN', 90, 'Three stages');"
                        "INSERT INTO FASE VALUES(90, 1, 1, 180, 0, 0, 10, 6, 0);"
                        "INSERT INTO FASE VALUES(90, 2, 2, 160, 0, 50, 20, 4, 0);"
                        "INSERT INTO FASE VALUES(90, 3, 1, 200, 0, 0, 5, 6, 0);"
                        "INSERT INTO MULTISONDA VALUES(90, 1, 0, 0, 0, 0);"
                        "INSERT INTO MULTISONDA VALUES(90, 2, 0, 0, 0, 0);"
                        "INSERT INTO MULTISONDA VALUES(90, 3, 0, 0, 0, 0);"));
    start();
    tap(298, 180); // the favourites
    ASSERT_TRUE(reach(7, 785, "1_favourites"));
    // Rows by name: * Baguettes, Jacket potatoes (one phase), * Pan pizza, * Roast beef,
    // * Roast chicken, * Roast potatoes, Three stages (three phases).
    tap(300, 162);
    run.sim_ok("panel-key 1");
    ASSERT_TRUE(reach(6, 711, "2_one_phase_cooking_page"));
    // The cooking page's back key returns to the favourites, the row kept;
    // five rows down the recipe of three phases opens on the running overview.
    board_key(4);
    ASSERT_TRUE(reach(7, 785, "3_favourites_again"));
    turn(5);
    run.sim_ok("panel-key 1");
    ASSERT_TRUE(reach(94, 712, "4_three_phase_overview"));
}

TEST_F(RecipeBookRun, MakersRecipeOnItsCookingPage)
{
    scenario = "cooking_page";
    start();
    tap(100, 180); // the maker's recipes
    ASSERT_TRUE(reach(9, -1, "1_categories"));
    tap(200, 150); // Meat
    ASSERT_TRUE(reach(15, -1, "2_recipe_pages"));
    tap(200, 350); // Braised beef: convection 250 degrees 10', combi 140 degrees 90 % 2h30
    ASSERT_TRUE(reach(13, 705, "3_phase_list"));
    // The last row unlocks the recipe: the plain list, every column open.
    tap(100, 284);
    ASSERT_TRUE(reach(118, 706, "4_unlocked"));
    tap(400, 233); // phase 2, its humidity
    ASSERT_TRUE(reach(14, 711, "5_phase_2"));

    // The set temperature, 5 detents up; then steam: the humidity goes and
    // the set-temperature editor opens by itself.
    tap(180, 300);
    ASSERT_TRUE(reach(19, 771, "6_set_temperature"));
    turn(5);
    run.sim_ok("panel-key 1");
    ASSERT_TRUE(reach(14, 711, "7_set_temperature_stored"));
    tap(191, 170);
    ASSERT_TRUE(reach(19, 771, "8_steam_set_temperature"));
    run.sim_ok("panel-key 1");
    ASSERT_TRUE(reach(14, 711, "9_steam"));
    // The back key: the list, phase 2 now steam.
    board_key(4);
    ASSERT_TRUE(reach(118, 706, "10_list_again"));

    // START on phase 1's cooking page: the cycle runs with the list shown.
    tap(400, 182);
    ASSERT_TRUE(reach(14, 711, "11_phase_1"));
    board_key(2);
    ASSERT_TRUE(reach(118, 706, "12_cooking_on_the_list"));
    EXPECT_TRUE(wait_until([&] { return cycle_field() == 0x20; }, 60)) << run.sim_ok("relay-status");
    // During the cycle phase 2's page opens, and its save is refused.
    tap(400, 233);
    ASSERT_TRUE(reach(14, 711, "13_phase_2_while_cooking"));
    // Its status box offers no preheat (the orange box of the offer): a
    // maker's recipe preheats by its own step, and a cycle runs.
    const long shown_at = replies();
    ASSERT_TRUE(wait_until([&] { return replies() >= shown_at + 10; }, 60));
    EXPECT_FALSE(preheat_offer_shown()) << "the preheat offer's box over a running maker's recipe";
    tap(750, 50);
    EXPECT_TRUE(reach(14, 711, "14_no_save_while_cooking"));
    board_key(4);
    ASSERT_TRUE(reach(118, 706, "15_list_while_cooking"));
    board_key(2); // stop
    EXPECT_TRUE(wait_until([&] { return cycle_field() == 0x00; }, 60)) << run.sim_ok("relay-status");
    ASSERT_TRUE(reach(118, 706, "16_stopped"));

    // The stop locks the recipe again; unlocked once more, the save copies
    // it, as changed, into the user book, its row selected.
    tap(400, 182);
    EXPECT_TRUE(reach(118, 706, "17_locked_after_the_stop"));
    tap(100, 284);
    ASSERT_TRUE(reach(118, 706, "18_unlocked_again"));
    tap(400, 182);
    ASSERT_TRUE(reach(14, 711, "19_phase_1_again"));
    tap(750, 50);
    ASSERT_TRUE(reach(30, 785, "20_saved_in_the_user_book"));
    const std::string user = run.root().host("/database/utente.db");
    EXPECT_EQ(db_text(user, "SELECT f.MODO_COT || ',' || f.SET_UMIDITA FROM FASE f JOIN LINGUA_RICETTA l ON "
                            "l.RICETTA = f.RICETTA WHERE l.ID_LINGUA = 'EN' AND l.NOME = 'Braised beef' AND "
                            "f.N_FASE = 2;"),
              "4,0")
        << "phase 2 stored as steam, without humidity";
}
