// The washing programs from the touch screen, end to end: the real main
// against the simulator, driven as a cook drives it, from the home page's
// washing tile through the list, the tank check and the washing page to the
// end note.
#include "screen_check.h"
#include "screen_scenario.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace ui;

namespace {

// The programs of the list (washing system 0, no automatic descaling): rinse,
// fast, soft, hard, hard plus; two columns of five rows.
constexpr Point RINSE{200, 141}, SOFT_CLEAN{200, 283};

// An electric oven with a boiler and a detergent tank (10 doses of P45 + P127
// for a washing, a 10-litre tank); every washing step a few seconds to a
// minute of program time.
const std::vector<std::pair<int, int>> kWashingOven = {
    {46, 0},   {47, 0},   {57, 95},  {205, 5},  {58, 3},   {35, 2},   {36, 120}, {246, 0},  {55, 5},   {56, 10},
    {1, 20},   {17, 95},  {39, 95},  {134, 80}, {5, 60},   {23, 10},  {6, 10},   {8, 120},  {9, 600},  {116, 60},
    {117, 60}, {118, 90}, {119, 70}, {120, 80}, {121, 90}, {122, 70}, {123, 60}, {124, 90}, {125, 6},  {126, 6},
    {127, 20}, {45, 10},  {236, 0},  {238, 5},  {239, 0},  {240, 1},  {241, 1},  {243, 0},  {247, 5},  {262, 1},
    {21, 5},   {263, 0},  {266, 1},  {267, 1},  {268, 100}, {295, 10}, {296, 10}, {146, 300}, {250, 5}, {213, 5},
    {218, 0},
};

// The detergent consumed, as the panel counts it (thousandths of a litre).
std::string detergent_consumed(ScreenScenario &s)
{
    return db_value(s.host("/database/conf_macchina.db"), "SELECT ON_CARICO_BOILER FROM CONTATORI WHERE NUMERO=1");
}

// The relay board's indicator: the program waits for the cook (0x30).
bool program_waits_for_the_cook(ScreenScenario &s)
{
    const std::string reply = s.run().sim_ok("relay-status");
    const auto at = reply.find("indicator=");
    return at != std::string::npos && (std::stoul(reply.substr(at + 10), nullptr, 16) & 0x30) == 0x30;
}

// The screen left of the message box (x below 100, below the header) is
// the same in both frames.
bool same_left_of_the_note(const std::vector<std::uint16_t> &a, const std::vector<std::uint16_t> &b)
{
    if (a.size() != b.size() || a.empty())
        return false;
    for (int y = 110; y < 480; ++y)
        for (int x = 0; x < 100; ++x)
            if (a[static_cast<std::size_t>(y * 800 + x)] != b[static_cast<std::size_t>(y * 800 + x)])
                return false;
    return true;
}

} // namespace

TEST(WashingPageRun, ShortTankRefilledThenAWashingToItsEndNote)
{
    ScreenScenario s("washing", "soft_clean", kWashingOven);
    // The panel has counted 9.8 litres of the 10 out of the tank, and the
    // tank is indeed empty.
    ASSERT_TRUE(db_exec(s.host("/database/conf_macchina.db"),
                        "UPDATE CONTATORI SET ON_CARICO_BOILER=9800 WHERE NUMERO=1"));
    ASSERT_TRUE(s.start());
    s.run().sim_ok("tank detergent empty");
    const std::string cleaning_log = s.host("/database/log/haccp_cl.csv");

    s.tap(HOME_WASHING);
    ASSERT_TRUE(s.reach(WASH_PROGRAMS, PAGE_WASH_PROGRAMS, "programs"));
    s.tap(SOFT_CLEAN);
    // The tank holds less than the program needs: the three-button check.
    ASSERT_TRUE(s.reach(TANK_POPUP, PAGE_MESSAGE_TALL, "detergent_insufficient"));
    // Refilled in the oven, then the panel told so: its count starts over.
    s.run().sim_ok("tank detergent full");
    s.tap(TALL_OF_THREE[0]);
    ASSERT_TRUE(s.reach(WASHING, PAGE_WASHING, "washing_page"));
    EXPECT_EQ(detergent_consumed(s), "0");
    EXPECT_FALSE(s.cooking()) << "chosen, not started";

    // START runs the program; in its step 2 it waits for the detergent
    // confirmation (START again).
    s.board_key(KEY_START_STOP);
    ASSERT_TRUE(wait_until([&] { return s.cooking(); }, 60)) << s.run().main_output();
    s.shot("started");
    ASSERT_TRUE(wait_until([&] { return program_waits_for_the_cook(s); }, 120));
    s.shot("put_in_the_detergent");
    s.board_key(KEY_START_STOP);
    ASSERT_TRUE(wait_until([&] { return s.cooking(); }, 60));
    s.shot("washing");
    ASSERT_TRUE(s.reach(WASH_END, PAGE_MESSAGE, "end_note", 300)) << s.run().main_output();
    EXPECT_FALSE(s.cooking());
    // The oven's tank gave the detergent the panel counted.
    EXPECT_LT(s.oven("detergent"), 95.0);
    EXPECT_EQ(detergent_consumed(s), "300");
    // The cleaning log: the start, a record per step and the end.
    EXPECT_EQ(lines_with(cleaning_log, "START").size(), 1u);
    EXPECT_EQ(lines_with(cleaning_log, "END CLEAN").size(), 1u);
    EXPECT_GE(lines_with(cleaning_log, "END PHASE").size(), 5u);

    s.tap(MESSAGE_ONLY);
    ASSERT_TRUE(s.reach(HOME, PAGE_HOME, "home"));
    const std::vector<std::uint16_t> home = presented_frame(s.run().root());

    // A rinse (no tank check) stopped by the settings key: the home page
    // beneath the note of the stopped program, which closes once no drain runs.
    s.tap(HOME_WASHING);
    ASSERT_TRUE(s.reach(WASH_PROGRAMS, PAGE_WASH_PROGRAMS, "programs_again"));
    s.tap(RINSE);
    ASSERT_TRUE(s.reach(WASHING, PAGE_WASHING, "rinse_page"));
    s.board_key(KEY_START_STOP);
    ASSERT_TRUE(wait_until([&] { return s.cooking(); }, 60));
    s.shot("rinsing");
    s.board_key(KEY_SETTINGS);
    ASSERT_TRUE(s.reach(WASH_END, PAGE_MESSAGE, "rinse_stopped"));
    EXPECT_TRUE(same_left_of_the_note(presented_frame(s.run().root()), home)) << "the home page beneath the note";
    EXPECT_TRUE(wait_until([&] { return !s.cooking(); }, 60));
    EXPECT_EQ(lines_with(cleaning_log, "END CLEAN FORCED").size(), 1u);
    s.tap(MESSAGE_ONLY);
    ASSERT_TRUE(s.reach(HOME, PAGE_HOME, "home_after_the_rinse"));
}
