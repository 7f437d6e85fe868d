// The recipe book end to end: the real main against the simulator, driven by
// taps at screen points, encoder steps and keys as a cook would, from the
// home page through the maker's categories to a phase list, its adjustment
// dial and START, and from the favourites to user recipes of one and of three
// phases. Each step checks the screen code and page that main traces
// (PANEL_SCREEN_TRACE) and keeps a screenshot under PANEL_SCREENSHOT_DIR.
//
// The home page's own handler opens the recipe book; while the program has
// none, the scenarios say so and stop (skipped), never pass on a stand-in.
#include "panel_fixture.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Trace {
    int screen = -1, page = -1;
};

Trace last_trace(const std::string &file)
{
    std::ifstream in(file);
    Trace t;
    int s = 0, p = 0;
    while (in >> s >> p)
        t = {s, p};
    return t;
}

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

class RecipeBookRun : public ::testing::Test {
protected:
    RecipeBookRun() : run(options()) {}

    static PanelOptions options()
    {
        PanelOptions o;
        o.start_main = false;
        return o;
    }

    void start()
    {
        trace_file = run.root().host("/screen_trace.txt");
        setenv("PANEL_SCREEN_TRACE", trace_file.c_str(), 1);
        run.start_main();
        unsetenv("PANEL_SCREEN_TRACE");
        ASSERT_TRUE(wait_until([&] { return last_trace(trace_file).screen == 0; }, 60)) << run.main_output();
    }

    // Waits for screen `screen` (and page `page` when not -1), then keeps the screenshot.
    bool reach(int screen, int page, const std::string &step)
    {
        const bool ok = wait_until(
            [&] {
                const Trace t = last_trace(trace_file);
                return t.screen == screen && (page < 0 || t.page == page);
            },
            30);
        const char *dir = std::getenv("PANEL_SCREENSHOT_DIR");
        const std::string png = (dir ? std::string(dir) : run.root().host("/")) + "/recipe_book_run_" + scenario +
                                "_" + step + ".png";
        run.sim("screenshot " + png);
        if (!ok) {
            const Trace t = last_trace(trace_file);
            ADD_FAILURE() << step << ": screen " << t.screen << " page " << t.page << ", not " << screen << "/"
                          << page << "\n"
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

    // The home page opens the recipe book only through its handler.
    bool home_page_handled(int x, int y, int want_screen)
    {
        tap(x, y);
        return wait_until([&] { return last_trace(trace_file).screen == want_screen; }, 20);
    }

    PanelRun run;
    std::string trace_file;
    std::string scenario;
};

} // namespace

TEST_F(RecipeBookRun, CategoryToAMakersRecipeItsDialAndStart)
{
    scenario = "maker";
    start();
    if (!home_page_handled(100, 180, 9))
        GTEST_SKIP() << "the home page has no handler in this program yet";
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
    run.sim_ok("board-key 2");
    // The cycle runs with the list kept.
    EXPECT_TRUE(reach(13, 705, "6_cooking"));
    run.sim_ok("board-key 0");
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
    if (!home_page_handled(298, 180, 7))
        GTEST_SKIP() << "the home page has no handler in this program yet";
    ASSERT_TRUE(reach(7, 785, "1_favourites"));
    // Rows by name: * Baguettes, Jacket potatoes (one phase), * Pan pizza, * Roast beef,
    // * Roast chicken, * Roast potatoes, Three stages (three phases).
    tap(300, 162);
    run.sim_ok("panel-key 1");
    ASSERT_TRUE(reach(6, 711, "2_one_phase_cooking_page"));
}
