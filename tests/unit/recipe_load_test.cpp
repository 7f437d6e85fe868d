// Loading recipes into the working recipe from real recipe databases: each
// loading code, Celsius and Fahrenheit display, delta-T differences, missing
// multi-probe and level rows, long recipes, empty and locked books, unique
// names, the count and its limit, the versions and the special offsets.
#include "control/tray_timers.h"
#include "recipe_fixture.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// The mode is a number with flag bits on top: the 33 in the test recipe's second phase is 0x20 +
// 1, convection with the delta-T bit set.
constexpr int CONVECTION = 1, COMBI = 2, STEAM = 4, DELTA_T = 0x20;

// A maker's recipe of category 1 with rows a loader must skip (N_FASE 0 and
// 16), a delta-T phase, multi-probe targets, a preheat and two modifiable values.
void add_builder_test_recipe(const RecipeWorld &w)
{
    // A maker's FASE row has one column more than a user's: SPORCO at the end, 4 for phase 1. A
    // MODIFICA row holds the recipe, the kind, the phase, the minimum, the maximum, the current
    // value and the default. Its current values differ from the stored phases on purpose, 190
    // against 180 and 25 against 20, so a test can tell which of the two was loaded.
    w.sql(kBuilderDb,
          "INSERT INTO RICETTA VALUES(9001, 1, 18, 'N', 0, 99);"
          "INSERT INTO LINGUA_RICETTA VALUES('EN', 9001, 'Test roast');"
          "INSERT INTO FASE VALUES(9001, 0, 1, 99, 0, 0, 1, 1, 0, 9);"
          "INSERT INTO FASE VALUES(9001, 1, 1, 180, 0, 0, 10, 0, 0, 4);"
          "INSERT INTO FASE VALUES(9001, 2, 33, 20, 60, 0, -1, 4, 0, 2);"
          "INSERT INTO FASE VALUES(9001, 3, 2, 160, 0, 50, 20, 5, 3, 1);"
          "INSERT INTO FASE VALUES(9001, 16, 1, 99, 0, 0, 1, 1, 0, 9);"
          "INSERT INTO MULTISONDA VALUES(9001, 2, 62, 64, 0, 0);"
          "INSERT INTO MULTISONDA VALUES(9001, 16, 1, 1, 1, 1);"
          "INSERT INTO PRERISCALDO VALUES(9001, 1, 200);"
          "INSERT INTO MODIFICA VALUES(9001, 0, 1, 150, 220, 190, 180);"
          "INSERT INTO MODIFICA VALUES(9001, 1, 3, 10, 40, 25, 20);");
}

// The name goes into both the list row and the name argument, and the category into both the row
// value and current_category, so every input of the lookup agrees. The outcome is left in the
// shared records, so check recipe_db_error after each call.
void load_builder(RecipeWorld &w, const std::string &name, int category)
{
    w.set_list_row(0, name, category);
    w.set_name_arg(name);
    current_category = static_cast<std::uint8_t>(category);
    read_recipe_db(RECIPE_OP_LOAD_BUILDER);
}

} // namespace

TEST(RecipeLoad, MakersRecipeInCelsiusAndFahrenheit)
{
    struct Case {
        const char *what;
        int p76;
        int chamber1, delta2, core2, chamber3, preheat, edit_min, edit_current, edit_default, probe1, probe2;
    };
    // Temperatures convert as C * 9 / 5 + 32, rounded to the nearest degree: 190 gives 374, while
    // 62 gives 143.6 and so 144, and 64 gives 147.2 and so 147. The delta-T difference leaves out
    // the 32: 20 * 9 / 5 = 36.
    const Case cases[] = {
        {"Celsius", 1, 190, 20, 60, 160, 200, 150, 190, 180, 62, 64},
        // A delta-T difference of 20 K is 36 degrees F, not 68; a core target of 0 stays 0;
        // the multi-probe targets are core temperatures like the phase's own.
        {"Fahrenheit", 0, 374, 36, 140, 320, 392, 302, 374, 356, 144, 147},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a world of its own, so the second one converts from the stored Celsius
        // values and not from what the first one left in the records.
        RecipeWorld w;
        add_builder_test_recipe(w);
        RecipeWorld::set_param(76, c.p76);
        load_builder(w, "Test roast", 1);
        ASSERT_EQ(recipe_db_error, RDB_OK);

        EXPECT_EQ(recipe_id, 9001);
        EXPECT_EQ(recipe_from_builder, 1);
        EXPECT_EQ(utf8(working_recipe.recipe_name.data()), "Test roast");
        EXPECT_EQ(utf8(working_recipe.recipe_category_name.data()), "Meat");
        EXPECT_EQ(working_recipe.recipe_finishes, 18);
        EXPECT_EQ(recipe_phase_count, 3) << "rows with N_FASE 0 and 16 are skipped";
        EXPECT_EQ(shown_phase_count, 3);
        EXPECT_EQ(recipe_has_delta_t, 1);

        const PhaseSlot &p1 = phase_table[1];
        EXPECT_EQ(p1.SET_CAMERA, c.chamber1) << "the modifiable chamber value, in the unit of display";
        EXPECT_EQ(p1.SET_SPILLONE, 0);
        EXPECT_EQ(p1.SET_VENTOLE, 3) << "a stored fan of 0 is step 3";
        EXPECT_EQ(p1.SPORCO, 4);
        const PhaseSlot &p2 = phase_table[2];
        EXPECT_EQ(p2.MODO_COT, 33);
        EXPECT_EQ(p2.SET_CAMERA, c.delta2);
        EXPECT_EQ(p2.SET_SPILLONE, c.core2);
        const PhaseSlot &p3 = phase_table[3];
        EXPECT_EQ(p3.SET_CAMERA, c.chamber3);
        EXPECT_EQ(p3.SET_TIMER, 25) << "the modifiable time of phase 3";
        EXPECT_EQ(p3.PREAP_SFIATO, 3);
        EXPECT_EQ(phase_table[4].MODO_COT, 0);

        // The probe targets are indexed from 0 while phase_table starts at 1, so entry 1 here
        // belongs to phase 2, the phase with the MULTISONDA row 62, 64.
        EXPECT_EQ(recipe_probe_setpoints[1][0], c.probe1);
        EXPECT_EQ(recipe_probe_setpoints[1][1], c.probe2);
        EXPECT_EQ(recipe_probe_setpoints[1][2], 0) << "no target stays no target";
        // A maker's recipe that starts with convection puts its preheat in slot 8. A user recipe
        // of the same kind selects slot 0, as the user recipe test below shows.
        EXPECT_EQ(auto_steps[8].type, CONVECTION);
        EXPECT_EQ(auto_steps[8].value, c.preheat);
        EXPECT_EQ(utf8(auto_steps[8].name.data()), "Preheat");
        EXPECT_EQ(auto_step_index, 8);

        // What db_row_count means depends on the loading code: here it counts the MODIFICA rows,
        // after a user recipe the phases.
        EXPECT_EQ(db_row_count, 2) << "after a maker's recipe: the edits loaded";
        EXPECT_EQ(pending_edits[0].kind, 0);
        EXPECT_EQ(pending_edits[0].minimum, c.edit_min);
        EXPECT_EQ(pending_edits[0].current, c.edit_current);
        EXPECT_EQ(pending_edits[0].default_value, c.edit_default);
        EXPECT_EQ(pending_edits[0].reference, c.edit_current);
        EXPECT_EQ(pending_edits[1].kind, 1);
        // 35 is 10 minutes of phase 1 plus the modified 25 of phase 3. Phase 2 runs to its core
        // target of 60 and has the time -1, so it adds nothing.
        EXPECT_EQ(pending_edits[1].current, 35) << "the time entry: the timed phases without a core target";
        // The entry after the last edit carries the empty mark, which is how a reader of the array
        // finds its end.
        EXPECT_EQ(pending_edits[2].phase, PENDING_EMPTY_PHASE);
    }
}

TEST(RecipeLoad, MakersRecipeLookUpAndCategories)
{
    RecipeWorld w;
    // A recipe of category 21 is found when looked up as category 20.
    load_builder(w, "Banquet plates, two columns", 20);
    EXPECT_EQ(recipe_db_error, RDB_NO_EDITS) << "found; it has no adjustable values";
    EXPECT_EQ(recipe_id, 2101);
    EXPECT_EQ(recipe_category_flags[2], 2);
    EXPECT_EQ(category_group, 1);

    // A name that is not in the category: nothing changes, text 236 in row 1.
    const RecipeBlock before = working_recipe;
    load_builder(w, "Roast chicken", 3);
    // A maker's recipe that is not found gives RDB_OK, whereas a user recipe that is not found
    // gives RDB_READ_FAILED. Callers cannot tell from the error alone that this lookup found
    // nothing.
    EXPECT_EQ(recipe_db_error, RDB_OK);
    EXPECT_EQ(utf8(list_row_texts[1].data()), "No data");
    EXPECT_TRUE(bytes_equal(&before, &working_recipe, sizeof before));

    // The category of a recipe number.
    struct Case {
        int category;
        int group, index;
    };
    // In these cases the index is (category - 1) modulo 10, so 10 gives 9, 16 gives 5, and 31 and
    // 41 both give 0. The last two differ only in their group.
    for (const Case c : {Case{41, 3, 0}, Case{31, 2, 0}, Case{10, 0, 9}, Case{16, 1, 5}}) {
        SCOPED_TRACE(c.category);
        w.sql(kBuilderDb, "UPDATE RICETTA SET CATEGORIA=" + std::to_string(c.category) + " WHERE ID_RICETTA=101;");
        // The recipe number is the input here. The flags are cleared for each case so that a mark
        // left by an earlier one cannot pass for a new one.
        recipe_id = 101;
        recipe_category_flags = {};
        read_recipe_db(RECIPE_OP_CATEGORY_OF_ID);
        EXPECT_EQ(category_group, c.group);
        EXPECT_EQ(category_index, c.index);
        EXPECT_EQ(recipe_category_flags[5], c.category == 16 ? 1 : 0);
    }
}

TEST(RecipeLoad, ModifiableValues)
{
    RecipeWorld w;
    add_builder_test_recipe(w);
    // A fourth row: nothing is used, error 2.
    w.sql(kBuilderDb, "INSERT INTO MODIFICA VALUES(9001, 2, 2, 50, 70, 60, 60);"
                      "INSERT INTO MODIFICA VALUES(9001, 3, 3, 30, 80, 50, 50);");
    load_builder(w, "Test roast", 1);
    EXPECT_EQ(recipe_db_error, RDB_EDIT_WRITE_FAILED);
    EXPECT_EQ(phase_table[1].SET_CAMERA, 180) << "the phases keep their stored values";
    EXPECT_EQ(phase_table[3].SET_TIMER, 20);

    // Three rows: all three current values go into the phases.
    w.sql(kBuilderDb, "DELETE FROM MODIFICA WHERE RICETTA=9001 AND TIPO=3;");
    load_builder(w, "Test roast", 1);
    EXPECT_EQ(recipe_db_error, RDB_OK);
    EXPECT_EQ(db_row_count, 3);
    EXPECT_EQ(phase_table[1].SET_CAMERA, 190);
    EXPECT_EQ(phase_table[3].SET_TIMER, 25);
    EXPECT_EQ(phase_table[2].SET_SPILLONE, 60);

    // None, or switched off by parameter 185: 15, and no edits of another recipe remain.
    load_builder(w, "Roast beef", 1);
    EXPECT_EQ(pending_edits[0].kind, 2) << "Roast beef has its core value";
    load_builder(w, "Steamed broccoli", 4);
    EXPECT_EQ(recipe_db_error, RDB_NO_EDITS);
    EXPECT_EQ(phase_list_state, 5);
    EXPECT_EQ(pending_edits[0].phase, PENDING_EMPTY_PHASE);
    // Test roast still has its three MODIFICA rows, so this time the missing edits come from the
    // parameter and not from the book.
    RecipeWorld::set_param(185, 1);
    load_builder(w, "Test roast", 1);
    EXPECT_EQ(recipe_db_error, RDB_NO_EDITS);
}

TEST(RecipeLoad, UserRecipesAndMissingMultiProbeRows)
{
    RecipeWorld w;
    w.add_user_recipe(20, {{"EN", "Three phases"}}, {{CONVECTION, 180, 0, 0, 10, 4, 0}, {COMBI, 160, 0, 60, 5, 3, 0},
                                                    {STEAM, 100, 0, 0, 7, 0, 0}},
                      9, false);
    // Phases 1 and 3 get a row and phase 2 does not, so the gap lies in the middle. The 5 in phase
    // 1 shows whether filling the gap leaves existing rows alone.
    w.sql(kUserDb, "INSERT INTO MULTISONDA VALUES(20, 1, 5, 0, 0, 0), (20, 3, 0, 0, 0, 0);");
    RecipeWorld::set_param(76, 0); // user recipes are stored in the unit of display: no conversion
    w.set_name_arg("Three phases");
    read_recipe_db(RECIPE_OP_LOAD_USER);
    ASSERT_EQ(recipe_db_error, RDB_OK);
    EXPECT_EQ(recipe_id, 20);
    EXPECT_EQ(recipe_from_builder, 0);
    EXPECT_EQ(db_row_count, 3);
    EXPECT_EQ(phase_table[1].SET_CAMERA, 180);
    // The same stored fan of 0 becomes step 3 in a maker's recipe.
    EXPECT_EQ(phase_table[3].SET_VENTOLE, 0) << "a user recipe is taken as stored";
    EXPECT_EQ(recipe_probe_setpoints[0][0], 5);
    EXPECT_EQ(utf8(working_recipe.recipe_category_name.data()), "Manual cooking");
    EXPECT_EQ(utf8(name_text.data()), "Three phases");
    EXPECT_EQ(auto_step_index, 0) << "the preheat slot of a convection phase 1";
    EXPECT_EQ(w.count(kUserDb, "SELECT COUNT(*) FROM MULTISONDA WHERE RICETTA=20"), 3)
        << "the missing row of phase 2 is added";
    EXPECT_EQ(w.count(kUserDb, "SELECT SP1 FROM MULTISONDA WHERE RICETTA=20 AND FASE=1"), 5);

    // Without any multi-probe row: rows 1 to 3.
    w.sql(kUserDb, "DELETE FROM MULTISONDA WHERE RICETTA=20;");
    read_recipe_db(RECIPE_OP_LOAD_USER);
    EXPECT_EQ(w.count(kUserDb, "SELECT COUNT(*) FROM MULTISONDA WHERE RICETTA=20 AND SP1=0"), 3);

    // A shorter recipe loaded next leaves nothing of the longer one.
    w.add_user_recipe(21, {{"EN", "One phase"}}, {{STEAM, 98, 0, 0, 12, 2, 0}});
    w.set_name_arg("One phase");
    read_recipe_db(RECIPE_OP_LOAD_USER);
    EXPECT_EQ(recipe_phase_count, 1);
    EXPECT_EQ(phase_table[2].MODO_COT, 0);
    // Slot 4 is the preheat slot of steam, the mode of this recipe's only phase.
    EXPECT_EQ(auto_step_index, 4);
}

TEST(RecipeLoad, FifteenPhasesAndRecipesThatCannotLoad)
{
    RecipeWorld w;
    std::vector<TestPhase> phases;
    // Phase k gets chamber 100 + k and time k, so a row stored in the wrong slot would show. Slot
    // 15 must hold 115 and 15.
    for (int k = 1; k <= 15; ++k)
        phases.push_back({CONVECTION, 100 + k, 0, 0, k, 3, 0});
    w.add_user_recipe(30, {{"EN", "Fifteen"}}, phases);
    w.set_name_arg("Fifteen");
    read_recipe_db(RECIPE_OP_LOAD_USER);
    ASSERT_EQ(recipe_db_error, RDB_OK);
    EXPECT_EQ(recipe_phase_count, 15);
    EXPECT_EQ(phase_table[15].SET_CAMERA, 115);
    EXPECT_EQ(phase_table[15].SET_TIMER, 15);

    // A recipe whose phases are missing: no error, text 236, nothing changes.
    w.sql(kUserDb, "INSERT INTO RICETTA VALUES(31, 9, 0, 'N'); INSERT INTO LINGUA_RICETTA VALUES('EN', 31, 'Empty');");
    // The fifteen-phase recipe is still loaded at this point, so a load that cleared the working
    // recipe before it found the phases would be noticed.
    const RecipeBlock before = working_recipe;
    w.set_name_arg("Empty");
    read_recipe_db(RECIPE_OP_LOAD_USER);
    EXPECT_EQ(recipe_db_error, RDB_OK);
    EXPECT_EQ(utf8(list_row_texts[1].data()), "No data");
    EXPECT_TRUE(bytes_equal(&before, &working_recipe, sizeof before));
    EXPECT_EQ(recipe_phase_count, 15);

    // A name that is not there: error 13.
    w.set_name_arg("Nowhere");
    read_recipe_db(RECIPE_OP_LOAD_USER);
    EXPECT_EQ(recipe_db_error, RDB_READ_FAILED);

    // Not in the current language.
    w.add_user_recipe(32, {{"IT", "Solo italiano"}}, {{STEAM, 100, 0, 0, 5, 3, 0}});
    w.set_name_arg("Solo italiano");
    read_recipe_db(RECIPE_OP_LOAD_USER);
    EXPECT_EQ(recipe_db_error, RDB_READ_FAILED);
    // The same name is found once the language changes: the lookup matches names of the current
    // language only. The string table need not be reloaded, as no fixed text is checked here.
    current_language = 1;
    read_recipe_db(RECIPE_OP_LOAD_USER);
    EXPECT_EQ(recipe_db_error, RDB_OK);
    EXPECT_EQ(recipe_id, 32);

    // A book that cannot be opened: error 4, nothing changes.
    std::rename(w.root.host(kUserDb).c_str(), w.root.host("/database/utente.away").c_str());
    read_recipe_db(RECIPE_OP_LOAD_USER);
    EXPECT_EQ(recipe_db_error, RDB_OPEN_FAILED);
    EXPECT_EQ(recipe_id, 32);
}

TEST(RecipeLoad, LockedBookIsWaitedForThenReported)
{
    RecipeWorld w;
    w.add_user_recipe(40, {{"EN", "Locked"}}, {{CONVECTION, 150, 0, 0, 20, 3, 0}});
    w.set_name_arg("Locked");

    // A lock that is let go while the load waits: the load goes through.
    {
        // The flag is set only after the lock is taken, and the main thread spins until then.
        // Without it the load could finish before the lock exists, and the test would pass without
        // any waiting.
        std::atomic<bool> held{false};
        std::thread holder([&] {
            DbLock lock(w.root, kUserDb);
            held = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        });
        while (!held)
            std::this_thread::yield();
        // The load has to keep retrying for longer than the 300 ms for which the other thread
        // holds the lock, so shortening its wait below that breaks this test.
        read_recipe_db(RECIPE_OP_LOAD_USER);
        holder.join();
        EXPECT_EQ(recipe_db_error, RDB_OK);
        EXPECT_EQ(recipe_id, 40);
    }

    // A lock held beyond the wait: a read error, the working recipe unchanged.
    recipe_id = 0;
    working_recipe = RecipeBlock{};
    {
        DbLock lock(w.root, kUserDb);
        // The lock is held by this same thread and cannot go away during the call, so the load
        // always uses up its whole wait here.
        read_recipe_db(RECIPE_OP_LOAD_USER);
    }
    // The error is that of reading, not of opening: SQLite opens a locked file without complaint
    // and meets the lock only at the first query.
    EXPECT_EQ(recipe_db_error, RDB_READ_FAILED);
    EXPECT_EQ(recipe_db_rc, SQLITE_BUSY);
    EXPECT_EQ(recipe_id, 0);
    EXPECT_EQ(phase_table[1].MODO_COT, 0);
}

TEST(RecipeLoad, LevelRecipesAndTheirMissingLevels)
{
    RecipeWorld w;
    w.add_user_recipe(50, {{"EN", "Trays"}}, {{COMBI, 170, 0, 30, -1, 4, 0}}, 21);
    std::string s;
    // Level n gets the value 2 * n, so level 12 must load as 24. Two levels are special: 3 has
    // type 0x0004 instead of 0x0002, and 4 has the value 0.
    for (int level = 1; level <= 20; ++level) {
        const int value = level == 4 ? 0 : level * 2;
        const int type = level == 3 ? 0x0004 : 0x0002;
        if (level > 16)
            break; // levels 17 to 20 were never stored
        s += "INSERT INTO LIVELLO VALUES(50, " + std::to_string(level) + ", " + std::to_string(value) + ", " +
             std::to_string(type) + ");";
        s += "INSERT INTO LINGUA_LIVELLO VALUES('EN', 50, " + std::to_string(level) + ", 'Level " +
                 std::to_string(level) + "');";
    }
    w.sql(kUserDb, s);
    // 60: six trays a column, two columns: levels 1 to 12 are used.
    RecipeWorld::set_param(235, 60);
    w.set_list_row(0, "Trays", 21);
    read_recipe_db(RECIPE_OP_LOAD_LIST_ROW);
    ASSERT_EQ(recipe_db_error, RDB_OK);
    EXPECT_EQ(level_mode, 2);
    EXPECT_EQ(utf8(level_records[0].name.data()), "Level 1");
    EXPECT_EQ(level_records[0].target, 2);
    EXPECT_EQ(level_records[0].remaining, 2);
    EXPECT_EQ(level_records[11].target, 24);
    // The book does hold 26 for level 13; the loader clears the record because only 12 levels are
    // in use.
    EXPECT_EQ(level_records[12].target, 0) << "level 13 is beyond the oven's trays";
    EXPECT_EQ(level_records[12].flags, LEVEL_FREE);
    EXPECT_TRUE(cycle_flag(CF_LEVEL_TIMERS)) << "level 3 is a synchronised timer";
    EXPECT_FALSE(cycle_flag(CF_LEVELS_WITHOUT_VALUES));
    // Bit n - 1 stands for level n, so twelve levels give 0xFFF. Level 4 is among them although
    // its value is 0.
    EXPECT_EQ(active_level_mask & 0xFFFu, 0xFFFu);
    EXPECT_EQ(active_level_mask >> 12, 0u);

    // Levels 17 to 20 had no rows: created with the default names, and stored.
    EXPECT_EQ(utf8(level_records[16].name.data()), "Tray 17");
    EXPECT_EQ(utf8(list_row_texts[20].data()), "Tray 20");
    EXPECT_EQ(w.count(kUserDb, "SELECT COUNT(*) FROM LINGUA_LIVELLO WHERE RICETTA=50 AND ID_LINGUA='EN'"), 20);
    EXPECT_EQ(w.text(kUserDb, "SELECT NOME FROM LINGUA_LIVELLO WHERE RICETTA=50 AND LIVELLO=18"), "Tray 18");
    // The added rows have the value 0 and type 32, and there are four of them, levels 17 to 20.
    EXPECT_EQ(w.count(kUserDb, "SELECT COUNT(*) FROM LIVELLO WHERE RICETTA=50 AND ID_LIVELLO>16 AND VALORE=0 AND "
                               "TIPO=32"),
              4);
    EXPECT_NE(flag_copia_db & BACKUP_USER_RECIPES, 0);

    // Loaded again with all 20 levels in place: nothing to write, no backup mark.
    flag_copia_db = 0;
    w.set_list_row(0, "Trays", 21);
    read_recipe_db(RECIPE_OP_LOAD_LIST_ROW);
    EXPECT_EQ(recipe_db_error, RDB_OK);
    EXPECT_EQ(flag_copia_db & BACKUP_USER_RECIPES, 0);
}

TEST(RecipeLoad, PreheatSlotsOfTheUser)
{
    RecipeWorld w;
    // The slots are expected in the unit of display: 200, 180 and 100 degrees C come out as 392,
    // 356 and 212 degrees F.
    RecipeWorld::set_param(76, 0);
    read_recipe_db(RECIPE_OP_LOAD_PREHEAT_SLOTS);
    EXPECT_EQ(recipe_db_error, RDB_OK);
    EXPECT_EQ(auto_steps[0].type, CONVECTION);
    EXPECT_EQ(auto_steps[0].value, 392);
    EXPECT_EQ(auto_steps[2].type, COMBI);
    EXPECT_EQ(auto_steps[2].value, 356);
    EXPECT_EQ(auto_steps[4].type, STEAM);
    EXPECT_EQ(auto_steps[4].value, 212);
    EXPECT_EQ(utf8(auto_steps[4].name.data()), "Preheat");
}

TEST(RecipeLoad, SpecialOffsetsFollowTheChosenCore)
{
    struct Case {
        const char *what;
        int p76;
        int core, chamber2, core2, chamber3, core3;
    };
    // With a chosen core of 60, phase 2 gets chamber 60 + 30 = 90 and core 60 - 3 = 57. In
    // Fahrenheit the offsets are scaled without the 32 and rounded, 5.4 to 5, so a core of 140
    // gives 194 and 135.
    const Case cases[] = {
        {"Celsius", 1, 60, 90, 57, 65, 60},
        // Offsets of 30 and 3 K are 54 and 5 degrees F.
        {"Fahrenheit", 0, 140, 194, 135, 149, 140},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RecipeWorld w;
        RecipeWorld::set_param(76, c.p76);
        load_builder(w, "Veal, core of choice", 14);
        ASSERT_EQ(recipe_db_error, RDB_OK);
        EXPECT_TRUE(cycle_flag(SPECIAL_OFFSETS_APPLIED));
        // The core is passed in the unit of display, so the Fahrenheit case hands over 140 and not
        // 60.
        apply_special_offsets(static_cast<std::int16_t>(c.core));
        EXPECT_EQ(phase_table[2].SET_CAMERA, c.chamber2);
        EXPECT_EQ(phase_table[2].SET_SPILLONE, c.core2);
        EXPECT_EQ(phase_table[3].SET_CAMERA, c.chamber3);
        EXPECT_EQ(phase_table[3].SET_SPILLONE, c.core3);
        EXPECT_EQ(phase_table[1].SET_SPILLONE, 0) << "a phase without a core target has no offsets";

        const PhaseSlot before = phase_table[2];
        // While blocked, the call leaves the phases as they are but still sets the applied flag.
        // The flag is cleared first because loading the recipe had already set it.
        special_offsets_blocked = 1;
        clear_cycle_flag(SPECIAL_OFFSETS_APPLIED);
        apply_special_offsets(50);
        EXPECT_EQ(phase_table[2].SET_CAMERA, before.SET_CAMERA);
        EXPECT_TRUE(cycle_flag(SPECIAL_OFFSETS_APPLIED));
        special_offsets_blocked = 0;
    }
}

TEST(RecipeNames, UniqueNames)
{
    RecipeWorld w;
    w.sql(kUserDb, "INSERT INTO RICETTA VALUES(60, 9, 0, 'N'), (61, 9, 0, 'N'), (62, 9, 0, 'N'), (63, 9, 0, 'N');"
                   "INSERT INTO LINGUA_RICETTA VALUES('EN', 60, 'Soup'), ('EN', 61, 'Stew(005)'),"
                   "('EN', 62, 'Abcdefghijklmnopqrstuvwxyz1234'), ('EN', 63, 'Full');"
                   "INSERT INTO LINGUA_RICETTA VALUES('IT', 60, 'Bread');"
                   "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 999)"
                   "  INSERT INTO RICETTA SELECT 1000 + i, 9, 0, 'N' FROM k;"
                   "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 999)"
                   "  INSERT INTO LINGUA_RICETTA SELECT 'EN', 1000 + i, printf('Full(%03d)', i) FROM k;");
    // A name holds at most 30 characters, suffix included. The alphabet name already has 30, so it
    // loses its last five to make room for "(001)". A name that ends in a suffix has it counted
    // up, so Stew(005) becomes Stew(006) and not Stew(005)(001).
    struct Case {
        const char *name;
        const char *want;
        bool ok;
    };
    const Case cases[] = {
        {"Bread", "Bread", true}, // only the Italian book has it
        {"Soup", "Soup(001)", true},
        {"Stew(005)", "Stew(006)", true},
        {"Abcdefghijklmnopqrstuvwxyz1234", "Abcdefghijklmnopqrstuvwxy(001)", true},
        // Every suffix taken: a failure, never a name that exists.
        {"Full", "Full", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The error is reset by hand so that what is checked below comes from this case.
        recipe_db_error = 0;
        w.set_name_arg(c.name);
        // make_unique_recipe_name works on the connection in user_db and leaves opening and
        // closing to its caller. The pointer is reset after closing so that nothing uses the
        // closed handle.
        open_user_db();
        const int rc = make_unique_recipe_name();
        sqlite3_close(user_db);
        user_db = nullptr;
        EXPECT_EQ(rc == 0, c.ok);
        EXPECT_EQ(utf8(recipe_name_arg), c.want);
        EXPECT_EQ(recipe_db_error, c.ok ? RDB_OK : RDB_NAME_FAILED);
    }

    w.set_name_arg("Soup");
    // This check runs with user_db closed, unlike make_unique_recipe_name, which needs the
    // connection open.
    EXPECT_EQ(recipe_name_exists(), 1);
    w.set_name_arg("Bread");
    EXPECT_EQ(recipe_name_exists(), 0);
}

TEST(RecipeBooks, CountLimitAndVersions)
{
    RecipeWorld w;
    count_user_recipes();
    EXPECT_EQ(recipe_list_count, 5) << "the example recipes of a new oven";
    EXPECT_EQ(user_db_full, 0);

    // RICETTA stays empty here, so the count must come from the names. The extra Italian name
    // would give 400 if languages were not told apart, and the case of 399 would then wrongly
    // report a full book.
    for (const int n : {399, 400}) {
        SCOPED_TRACE(n);
        w.sql(kUserDb, "DELETE FROM RICETTA; DELETE FROM LINGUA_RICETTA;"
                       "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " +
                           std::to_string(n) + ") INSERT INTO LINGUA_RICETTA SELECT 'EN', i, printf('R%d', i) FROM k;"
                                               "INSERT INTO LINGUA_RICETTA VALUES('IT', 1, 'Altra');");
        count_user_recipes();
        EXPECT_EQ(db_row_count, n) << "the current language only";
        EXPECT_EQ(user_db_full, n == 400 ? 1 : 0);
    }

    read_builder_db_version();
    read_user_db_version();
    EXPECT_EQ(recipe_db_error, RDB_OK);
    EXPECT_EQ(db_versions[3], 1u);
    EXPECT_EQ(db_versions[7], 1u);
    // Any number above 0 passes for entries 2 and 6, while entries 3 and 7 must be exactly 1. A
    // change of those two in the default databases therefore needs a change here.
    EXPECT_GT(db_versions[2], 0u);
    EXPECT_GT(db_versions[6], 0u);
}
