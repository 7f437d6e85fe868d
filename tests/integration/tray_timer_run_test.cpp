// Multi-level cooking and the preheat from the touch screen, end to end:
// the real main against the simulator, driven as a cook drives it from the
// home page's programmes tile to the level page of a maker's tray-timer
// programme. Each scenario checks the screen code and page that main traces,
// what the level page shows of each tray (the colour of its row's frame in
// the frame presented), and what the run left in the databases and logs;
// every screen it reaches is kept under build/screenshots/tray_timers/.
#include "screen_check.h"
#include "screen_scenario.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace ui;

namespace {

constexpr Point CATEGORY_TRAYS{597, 335};
// The tray-timer programmes: Breakfast trays, Vegetables by tray, Free tray
// timers (one column), Banquet plates (two columns).
constexpr Point FIRST_RECIPE{200, 144}, BANQUET_PLATES{200, 354};
constexpr Point LEVELS_PRESETS{600, 300}, LEVELS_COOKING_PAGE{665, 160}, LEVELS_LAYOUT{730, 300};
constexpr Point COOKING_TIME{55, 420};
constexpr Point EDITOR_DONE{690, 309}, EDITOR_TIMER{100, 175};
constexpr Point HOME_PREHEAT{404, 339}, PREHEAT_CONVECTION{65, 225};

// The tray rows of the level page of the larger ovens: two columns of five.
Point tray_row(int position)
{
    const int column = position / 5, row = position % 5;
    return {column == 0 ? 138 : 400, 116 + 77 * row};
}
Point preset_row(int row) { return {400, 125 + 30 * row}; }

// How the level page draws a tray's row, by the colour of its frame (the
// focus changes the inside of a row, never its frame).
enum class Tray { free_or_taken_out, counting, done, other };

int rgb555(int r, int g, int b) { return (r >> 3) | ((g >> 3) << 5) | ((b >> 3) << 10); }

Tray tray_look(const std::vector<std::uint16_t> &frame, int position)
{
    if (frame.empty())
        return Tray::other;
    const int column = position / 5, row = position % 5;
    const int x = (column == 0 ? 10 : 273) + 1, y = 80 + 77 * row + 36;
    const int pixel = frame[static_cast<std::size_t>(y * 800 + x)];
    if (pixel == rgb555(128, 128, 128))
        return Tray::free_or_taken_out;
    if (pixel == rgb555(0, 40, 100))
        return Tray::counting;
    if (pixel == rgb555(0, 100, 0))
        return Tray::done;
    return Tray::other;
}

Tray tray_look(ScreenScenario &s, int position) { return tray_look(presented_frame(s.run().root()), position); }

// The note of the level page that events happened on the other half too
// (dark red text under the controls).
bool other_half_noted(const std::vector<std::uint16_t> &frame)
{
    if (frame.empty())
        return false;
    for (int y = 420; y < 472; ++y)
        for (int x = 540; x < 790; ++x)
            if (frame[static_cast<std::size_t>(y * 800 + x)] == rgb555(140, 0, 0))
                return true;
    return false;
}

// The manual preheat page's status box with a dark red line (too hot, cool down first, door
// open), and its cooling tile framed in orange (cooling offered).
bool preheat_lines_warn(const std::vector<std::uint16_t> &frame)
{
    if (frame.empty())
        return false;
    for (int y = 112; y < 230; ++y)
        for (int x = 424; x < 787; ++x)
            if (frame[static_cast<std::size_t>(y * 800 + x)] == rgb555(140, 0, 0))
                return true;
    return false;
}
bool cooling_offered(const std::vector<std::uint16_t> &frame)
{
    return !frame.empty() && frame[static_cast<std::size_t>(385 * 800 + 612)] == rgb555(255, 140, 0);
}

} // namespace

TEST(TrayTimerRun, TenTraysPlacedTimedTakenOutAndEnded)
{
    ScreenScenario s("tray_timers", "ten_trays");
    ASSERT_TRUE(s.start());
    const std::string state = s.host("/database/stati_macchina.db");
    s.tap(HOME_PROGRAMS);
    ASSERT_TRUE(s.reach(CATEGORY_LIST_1, -1, "categories"));
    s.tap(CATEGORY_TRAYS);
    ASSERT_TRUE(s.reach(RECIPE_PAGES, -1, "tray_programmes"));
    s.tap(FIRST_RECIPE);
    ASSERT_TRUE(s.reach(LEVELS, PAGE_LEVELS, "breakfast_trays"));

    // Two of the recipe's dishes placed: bacon (8 minutes) on tray 1, hash
    // browns (16) on tray 4.
    const struct {
        int preset, tray;
        const char *step;
    } placed[] = {{0, 0, "bacon_on_1"}, {2, 3, "hash_browns_on_4"}};
    for (const auto &p : placed) {
        s.tap(LEVELS_PRESETS);
        ASSERT_TRUE(s.reach(DISH_PRESETS, PAGE_PRESETS, std::string("presets_for_") + p.step));
        s.tap(preset_row(p.preset));
        ASSERT_TRUE(s.reach(LEVELS, PAGE_LEVELS, std::string("placing_") + p.step));
        s.tap(tray_row(p.tray));
        ASSERT_TRUE(s.reach(LEVELS, PAGE_LEVELS, p.step));
    }
    // Tray 7 by hand: a plain timer of 21 minutes (7 detents of 3) in the editor.
    s.tap(tray_row(6));
    ASSERT_TRUE(s.reach(LEVEL_EDITOR, PAGE_LEVEL_EDITOR, "editor_tray_7"));
    s.tap(EDITOR_TIMER);
    s.turn(7);
    s.shot("tray_7_timer_21");
    s.tap(EDITOR_DONE);
    ASSERT_TRUE(s.reach(LEVELS, PAGE_LEVELS, "tray_7_set"));

    // START cooks at once: the recipe has no preheat step, so no question.
    const std::size_t before_start = s.traced();
    s.board_key(KEY_START_STOP);
    ASSERT_TRUE(wait_until([&] { return s.cooking(); }, 60)) << s.run().main_output();
    s.shot("cooking");
    EXPECT_FALSE(s.traced_since(before_start, START_PROMPT));
    EXPECT_EQ(s.screen(), std::make_pair(LEVELS, PAGE_LEVELS));
    // The programme's cooking page, and from its time field back.
    s.tap(LEVELS_COOKING_PAGE);
    ASSERT_TRUE(s.reach(LEVEL_COOKING, PAGE_COOKING, "programme_cooking_page"));
    s.tap(COOKING_TIME);
    ASSERT_TRUE(s.reach(LEVELS, PAGE_LEVELS, "back_by_the_time_field"));
    // The working recipe keeps the three trays with their timers (flags: a plain timer).
    const auto tray = [&](int n) {
        return db_value(state, "SELECT LIVELLO.VALORE || ',' || LIVELLO.TIPO || ',' || NOME FROM LIVELLO, LINGUA_LIVELLO "
                               "WHERE LIVELLO.RICETTA=1 AND LINGUA_LIVELLO.RICETTA=1 AND LINGUA_LIVELLO.LIVELLO="
                               "LIVELLO.ID_LIVELLO AND ID_LIVELLO=" + std::to_string(n));
    };
    EXPECT_TRUE(wait_until(
        [&] { return tray(1) == "8,2,Bacon" && tray(4) == "16,2,Hash browns" && tray(7) == "21,2,Tray 07"; }, 60))
        << tray(1) << " | " << tray(4) << " | " << tray(7);

    const auto looks = [&](Tray a, Tray b, Tray c) {
        return s.screen() == std::make_pair(LEVELS, PAGE_LEVELS) && tray_look(s, 0) == a && tray_look(s, 3) == b &&
               tray_look(s, 6) == c;
    };
    EXPECT_TRUE(looks(Tray::counting, Tray::counting, Tray::counting));

    // The bacon ends first; the others count on.
    ASSERT_TRUE(wait_until([&] { return tray_look(s, 0) == Tray::done; }, 120));
    s.shot("bacon_done");
    EXPECT_TRUE(looks(Tray::done, Tray::counting, Tray::counting));

    // The door opened and closed: the bacon was taken out, its tray is free
    // again under its own name; the others go on.
    s.run().sim_ok("door open");
    s.settle();
    s.shot("door_open");
    s.run().sim_ok("door close");
    s.settle();
    ASSERT_TRUE(wait_until([&] { return tray_look(s, 0) == Tray::free_or_taken_out; }, 60));
    s.shot("bacon_taken_out_door_closed");
    EXPECT_TRUE(looks(Tray::free_or_taken_out, Tray::counting, Tray::counting));
    EXPECT_TRUE(wait_until([&] { return tray(1) == "0,32,Tray 01"; }, 60)) << tray(1);

    // Then the hash browns, then tray 7: every tray has ended.
    ASSERT_TRUE(wait_until([&] { return tray_look(s, 3) == Tray::done; }, 120));
    s.shot("hash_browns_done");
    EXPECT_TRUE(looks(Tray::free_or_taken_out, Tray::done, Tray::counting));
    ASSERT_TRUE(wait_until([&] { return tray_look(s, 6) == Tray::done; }, 120));
    s.shot("all_trays_done");
    EXPECT_TRUE(looks(Tray::free_or_taken_out, Tray::done, Tray::done));
    EXPECT_TRUE(s.cooking()) << "the programme runs on until it is stopped";
    s.board_key(KEY_START_STOP);
    EXPECT_TRUE(wait_until([&] { return !s.cooking(); }, 60));
    s.shot("stopped");
}

TEST(TrayTimerRun, TwentyTraysInBothHalves)
{
    // A 20-tray oven shows its levels in two halves of ten; the recipe of
    // the two-column programmes is laid out single here.
    ScreenScenario s("tray_timers", "twenty_trays", {{235, 201}}, 10.0);
    ASSERT_TRUE(s.start());
    s.tap(HOME_PROGRAMS);
    ASSERT_TRUE(s.reach(CATEGORY_LIST_1, -1, "categories"));
    s.tap(CATEGORY_TRAYS);
    ASSERT_TRUE(s.reach(RECIPE_PAGES, -1, "tray_programmes"));
    s.tap(BANQUET_PLATES);
    ASSERT_TRUE(s.reach(LEVELS, PAGE_LEVELS, "banquet_plates_01_10"));

    // Side-dish plates (12 minutes) on tray 2, then on tray 12 of the
    // second half; tray 15 by hand, 3 minutes.
    const auto place_side_dishes = [&](int position, const std::string &step) {
        s.tap(LEVELS_PRESETS);
        ASSERT_TRUE(s.reach(DISH_PRESETS, PAGE_PRESETS, "presets_for_" + step));
        s.tap(preset_row(2));
        ASSERT_TRUE(s.reach(LEVELS, PAGE_LEVELS, "placing_" + step));
        s.tap(tray_row(position));
        ASSERT_TRUE(s.reach(LEVELS, PAGE_LEVELS, step));
    };
    place_side_dishes(1, "side_dishes_on_2");
    s.tap(LEVELS_LAYOUT);
    ASSERT_TRUE(s.reach(LEVELS, PAGE_LEVELS, "half_11_20"));
    place_side_dishes(1, "side_dishes_on_12");
    s.tap(tray_row(4));
    ASSERT_TRUE(s.reach(LEVEL_EDITOR, PAGE_LEVEL_EDITOR, "editor_tray_15"));
    s.tap(EDITOR_TIMER);
    s.turn(1);
    s.tap(EDITOR_DONE);
    ASSERT_TRUE(s.reach(LEVELS, PAGE_LEVELS, "tray_15_3_minutes"));
    EXPECT_EQ(tray_look(s, 1), Tray::counting) << "tray 12";
    EXPECT_EQ(tray_look(s, 4), Tray::counting) << "tray 15";

    s.board_key(KEY_START_STOP);
    ASSERT_TRUE(wait_until([&] { return s.cooking(); }, 60)) << s.run().main_output();
    s.shot("cooking_11_20");
    // Tray 15 ends first, on the half shown.
    ASSERT_TRUE(wait_until([&] { return tray_look(s, 4) == Tray::done; }, 120));
    s.shot("tray_15_done");
    EXPECT_EQ(tray_look(s, 1), Tray::counting) << "tray 12";

    // Trays 2 and 12 end together: the page shows the first half (its tray 5
    // free), where tray 2 ended, and tells of the other half until the next
    // countdown (a cooking minute: six seconds here).
    std::vector<std::uint16_t> frame;
    ASSERT_TRUE(wait_until(
        [&] {
            frame = presented_frame(s.run().root());
            return tray_look(frame, 1) == Tray::done && tray_look(frame, 4) == Tray::free_or_taken_out;
        },
        240));
    s.shot("tray_2_done_with_the_other_half_noted");
    EXPECT_TRUE(other_half_noted(frame));
    s.tap(LEVELS_LAYOUT);
    ASSERT_TRUE(s.reach(LEVELS, PAGE_LEVELS, "half_11_20_trays_12_and_15_done"));
    EXPECT_EQ(tray_look(s, 1), Tray::done) << "tray 12";
    EXPECT_EQ(tray_look(s, 4), Tray::done) << "tray 15";
    EXPECT_FALSE(other_half_noted(presented_frame(s.run().root()))) << "no note pointing to the half shown";
    s.board_key(KEY_START_STOP);
    EXPECT_TRUE(wait_until([&] { return !s.cooking(); }, 60));
}

TEST(TrayTimerRun, PreheatQuestionManualPreheatPageThenStartWithoutTheQuestion)
{
    ScreenScenario s("tray_timers", "preheat");
    // The breakfast programme preheats at 100 degrees by convection.
    ASSERT_TRUE(db_exec(s.host("/database/morvel.db"), "INSERT INTO PRERISCALDO VALUES (2001, 1, 100)"));
    ASSERT_TRUE(s.start());
    s.tap(HOME_PROGRAMS);
    ASSERT_TRUE(s.reach(CATEGORY_LIST_1, -1, "categories"));
    s.tap(CATEGORY_TRAYS);
    ASSERT_TRUE(s.reach(RECIPE_PAGES, -1, "tray_programmes"));
    s.tap(FIRST_RECIPE);
    ASSERT_TRUE(s.reach(LEVELS, PAGE_LEVELS, "breakfast_trays"));
    s.tap(LEVELS_PRESETS);
    ASSERT_TRUE(s.reach(DISH_PRESETS, PAGE_PRESETS, "presets"));
    s.tap(preset_row(0));
    ASSERT_TRUE(s.reach(LEVELS, PAGE_LEVELS, "placing_bacon"));
    s.tap(tray_row(0));
    ASSERT_TRUE(s.reach(LEVELS, PAGE_LEVELS, "bacon_on_1"));

    // START on a cold oven: the preheat question; YES preheats on the manual
    // preheat page.
    const double cold = s.oven("chamber");
    s.board_key(KEY_START_STOP);
    ASSERT_TRUE(s.reach(START_PROMPT, PAGE_MESSAGE_TALL, "preheat_question"));
    EXPECT_FALSE(s.cooking());
    s.tap(TALL_FIRST);
    ASSERT_TRUE(s.reach(PREHEAT_A, PAGE_PREHEAT_A, "preheat_page_a"));
    ASSERT_TRUE(wait_until([&] { return s.cooking(); }, 60)) << "the preheat runs";
    s.shot("preheating");
    // The oven heats towards the set-point; the model's losses hold it a few
    // degrees short under the regulation, so it is given the last degrees.
    ASSERT_TRUE(wait_until([&] { return s.oven("chamber") > 85.0; }, 120)) << s.run().sim_ok("oven");
    s.run().sim_ok("oven-set chamber 102");

    // The step finished: back on the level page, the preheat armed.
    ASSERT_TRUE(s.reach(LEVELS, PAGE_LEVELS, "preheat_finished", 300)) << s.run().main_output();
    EXPECT_GT(s.oven("chamber"), cold + 60.0);
    const std::string cooking_log = s.host("/database/log/haccp.csv");
    EXPECT_EQ(lines_with(cooking_log, "PRE OK").size(), 1u);

    // START cooks the programme without asking again.
    const std::size_t before_start = s.traced();
    s.board_key(KEY_START_STOP);
    ASSERT_TRUE(wait_until([&] { return s.cooking(); }, 60));
    s.shot("cooking");
    EXPECT_FALSE(s.traced_since(before_start, START_PROMPT));
    EXPECT_EQ(s.screen(), std::make_pair(LEVELS, PAGE_LEVELS));
    EXPECT_EQ(tray_look(s, 0), Tray::counting);
    s.board_key(KEY_START_STOP);
    EXPECT_TRUE(wait_until([&] { return !s.cooking(); }, 60));
}

TEST(PreheatPageRun, HomeTileOnAColdOvenClaimsNothingThenPreheatsTheChosenStep)
{
    // The home page's preheat runs its own step, which the default
    // installation leaves empty (no mode, set-point 0).
    ScreenScenario s("tray_timers", "home_preheat");
    ASSERT_TRUE(s.start());
    s.tap(HOME_PREHEAT);
    ASSERT_TRUE(s.reach(PREHEAT_A, PAGE_PREHEAT_A, "page_a_cold_oven"));
    s.settle();
    std::vector<std::uint16_t> frame = presented_frame(s.run().root());
    EXPECT_FALSE(preheat_lines_warn(frame)) << "no \"Chamber too hot\" on a cold oven";
    EXPECT_FALSE(cooling_offered(frame));
    EXPECT_FALSE(s.cooking());

    // Convection: the set-point editor opens by itself, at its minimum
    // rather than at the empty step's 0; raised, the preheat starts by itself.
    s.tap(PREHEAT_CONVECTION);
    ASSERT_TRUE(s.reach(VALUE_EDITOR, -1, "convection_set_point"));
    s.turn(10);
    s.shot("set_point_raised");
    s.confirm();
    ASSERT_TRUE(s.reach(PREHEAT_A, PAGE_PREHEAT_A, "set_point_stored"));
    ASSERT_TRUE(wait_until([&] { return s.cooking(); }, 60)) << "the preheat runs";
    s.shot("preheating");
    frame = presented_frame(s.run().root());
    EXPECT_FALSE(preheat_lines_warn(frame));
    EXPECT_FALSE(cooling_offered(frame));
    s.board_key(KEY_START_STOP);
    EXPECT_TRUE(wait_until([&] { return !s.cooking(); }, 60));
    s.shot("stopped");
}
