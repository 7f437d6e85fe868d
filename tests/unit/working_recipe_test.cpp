// The working recipe's byte layout, the phase-number view and the level flags.
#include "data/working_recipe.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The tests write the one global working_recipe through its named fields, through phase_table or
// through recipe_finishes, and read it back another way, so they show that these are views of the
// same storage and not copies. The fixture empties that shared block before and after each test.
// The last test needs no block: it feeds flag words to the mode and level helpers.
class WorkingRecipe : public ::testing::Test {
protected:
    void SetUp() override { working_recipe = RecipeBlock{}; }
    void TearDown() override { working_recipe = RecipeBlock{}; }
};

TEST_F(WorkingRecipe, LayoutIsLittleEndianAndPacked)
{
    working_recipe.recipe_finishes = 0x8031;
    working_recipe.recipe_phases[0].MODO_COT = 0x0402;
    working_recipe.recipe_phases[14].SPORCO = -2;
    const auto *bytes = reinterpret_cast<const unsigned char *>(&working_recipe);
    // Low byte first: 0x8031 is stored as 31 80. The phases follow at byte 162, and 16 bytes each
    // put SPORCO of the last one at 162 + 14 * 16 + 14 = 400, where -2 reads FE FF.
    EXPECT_EQ(bytes[160], 0x31);
    EXPECT_EQ(bytes[161], 0x80);
    EXPECT_EQ(bytes[162], 0x02);
    EXPECT_EQ(bytes[163], 0x04);
    EXPECT_EQ(bytes[400], 0xFE);
    EXPECT_EQ(bytes[401], 0xFF);
    EXPECT_EQ(sizeof(LevelRecord), 86u);
}

TEST_F(WorkingRecipe, PhaseNumberIndexesThePhaseTableAndStrayNumbersAreClamped)
{
    for (int n = 1; n <= RECIPE_PHASES; ++n)
        working_recipe.recipe_phases[static_cast<std::size_t>(n - 1)].SET_CAMERA = static_cast<std::int16_t>(100 + n);
    EXPECT_EQ(phase_table[1].SET_CAMERA, 101);
    EXPECT_EQ(phase_table[15].SET_CAMERA, 115);
    // 0 (no cycle) and anything above 15 (a bad stored phase) stay inside the fifteen phases.
    EXPECT_EQ(phase_table[0].SET_CAMERA, 101);
    EXPECT_EQ(phase_table[16].SET_CAMERA, 115);
    EXPECT_EQ(phase_table[255].SET_CAMERA, 115);
    // A write through the view has to reach the recipe itself.
    phase_table[3].SET_TIMER = 42;
    EXPECT_EQ(working_recipe.recipe_phases[2].SET_TIMER, 42);
}

TEST_F(WorkingRecipe, FinishingOptionsAreOneValue)
{
    recipe_finishes = 0x8023;
    EXPECT_EQ(working_recipe.recipe_finishes, 0x8023);
    // 0x8023 splits into the low byte 0x23, whose low half is 3 and high half 2; the upper byte
    // must not leak into any of the three.
    EXPECT_EQ(finishing_options_byte(), 0x23);
    EXPECT_EQ(finishing_option_low(), 3);
    EXPECT_EQ(holding_option(), 2);
    EXPECT_TRUE(working_recipe.recipe_finishes & FINISH_VENT_KEY_OFF);
}

TEST(WorkingRecipeBits, ModeAndLevelFlags)
{
    struct ModeCase {
        std::uint16_t modo_cot;
        std::uint16_t mode;
        bool reduced;
    };
    // The three reduced cases have no bit in common, so MODE_REDUCED_POWER must be a mask of
    // several bits, tested against zero.
    const ModeCase modes[] = {
        {0x0001, MODE_CONVECTION, false}, {0x0042, MODE_COMBI, false}, {0x0414, MODE_STEAM, true},
        {0x0081, MODE_CONVECTION, true},  {0x0202, MODE_COMBI, true},  {0x0000, 0, false},
    };
    for (const ModeCase &c : modes) {
        SCOPED_TRACE(c.modo_cot);
        PhaseSlot p{};
        p.MODO_COT = c.modo_cot;
        EXPECT_EQ(phase_mode(p), c.mode);
        EXPECT_EQ((p.MODO_COT & MODE_REDUCED_POWER) != 0, c.reduced);
    }

    struct LevelCase {
        std::uint16_t flags;
        std::uint16_t stored;
        bool active;
    };
    // Storage drops the bits 0x0ED8, so 0x00FF becomes 0x0027. A level can have bits worth storing
    // and still be inactive, as 0x0120 shows.
    const LevelCase levels[] = {
        {0x00FF, 0x0027, true}, {0xF001, 0xF001, true}, {0x0120, 0x0120, false}, {0x0E58, 0x0000, false},
    };
    for (const LevelCase &c : levels) {
        SCOPED_TRACE(c.flags);
        LevelRecord level{};
        level.flags = c.flags;
        EXPECT_EQ(level_flags_for_storage(level.flags), c.stored);
        EXPECT_EQ(level_is_active(level), c.active);
    }
}

} // namespace
