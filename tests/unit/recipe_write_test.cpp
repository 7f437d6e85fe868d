// Writing the recipe books: new recipes, updates, saving under a new name,
// tray-timer recipes, deletes, favourites, modifiable values and preheat
// slots, the limit of 400, unique names, and writes that fail and leave
// nothing half done. Every outcome is checked with SQL on the files.
#include "control/tray_timers.h"
#include "recipe_fixture.h"
#include "screens/recipe_lists.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

// The mode codes as they are stored in MODO_COT, so a convection phase reads back with a leading 1
// in phase_row.
constexpr int CONVECTION = 1, COMBI = 2, STEAM = 4;

// Clears the six recipe tables so that each test knows which numbers exist. PRERISCALDO keeps its
// rows: the preheat checks need them, and so does the UPDATE in during_another_write.
void empty_user_book(const RecipeWorld &w)
{
    w.sql(kUserDb, "DELETE FROM RICETTA; DELETE FROM LINGUA_RICETTA; DELETE FROM FASE; DELETE FROM MULTISONDA;"
                   "DELETE FROM LIVELLO; DELETE FROM LINGUA_LIVELLO;");
}

// Joins seven columns in the order of the phase lists given to set_working, so {CONVECTION, 180,
// 0, 0, 10, 5, 2} is expected back as "1,180,0,0,10,5,2". In SQL a NULL in one column makes the
// whole joined text NULL, so a half-filled row cannot pass.
std::string phase_row(const RecipeWorld &w, int id, int n)
{
    return w.text(kUserDb, "SELECT MODO_COT || ',' || SET_CAMERA || ',' || SET_SPILLONE || ',' || SET_UMIDITA || ',' || "
                           "SET_TIMER || ',' || SET_VENTOLE || ',' || PREAP_SFIATO FROM FASE WHERE RICETTA=" +
                               std::to_string(id) + " AND N_FASE=" + std::to_string(n));
}

// Adds up the rows of one recipe over all six tables. A recipe with one name and one phase counts
// 4: itself, the name, the phase and its probe row. A second language makes it 5, and 0 means that
// nothing is left behind.
long long rows_of(const RecipeWorld &w, int id)
{
    const std::string n = std::to_string(id);
    return w.count(kUserDb, "SELECT (SELECT COUNT(*) FROM RICETTA WHERE ID_RICETTA=" + n +
                                ") + (SELECT COUNT(*) FROM LINGUA_RICETTA WHERE RICETTA=" + n +
                                ") + (SELECT COUNT(*) FROM FASE WHERE RICETTA=" + n +
                                ") + (SELECT COUNT(*) FROM MULTISONDA WHERE RICETTA=" + n +
                                ") + (SELECT COUNT(*) FROM LIVELLO WHERE RICETTA=" + n +
                                ") + (SELECT COUNT(*) FROM LINGUA_LIVELLO WHERE RICETTA=" + n + ")");
}

// Runs `work` while another connection (a job child's, say) is in the middle
// of a write on `board_db`: it holds the write lock, readers may still come,
// and it commits half a second later.
void during_another_write(const RecipeWorld &w, const char *board_db, const std::function<void()> &work)
{
    // Tells the calling thread that the lock is taken; without it `work` could run before the
    // writer and the test would prove nothing.
    std::atomic<bool> held{false};
    std::thread writer([&] {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(w.root.host(board_db).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(db, 20000);
        // BEGIN IMMEDIATE takes the write lock at once instead of at the first write. The check is
        // an EXPECT because an ASSERT would leave the lambda early, `held` would stay false and
        // the caller would spin for ever.
        EXPECT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE; UPDATE PRERISCALDO SET SET_DEF=0;", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        held = true;
        // The transaction stays open during this pause, so a save that does not wait runs into the
        // lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    });
    while (!held)
        std::this_thread::yield();
    // Runs on the calling thread, so the test can read the result globals as soon as the call
    // returns.
    work();
    // The thread uses locals of this function by reference and must end before they go out of
    // scope.
    writer.join();
}

} // namespace

TEST(RecipeWrite, NewRecipeTakesTheNextNumberAndAUniqueName)
{
    RecipeWorld w;
    empty_user_book(w);
    // Numbers 3 and 8 leave gaps, which shows whether a new recipe fills a gap or goes above the
    // highest.
    w.add_user_recipe(3, {{"EN", "Bread"}}, {{CONVECTION, 200, 0, 0, 30, 4, 0}});
    w.add_user_recipe(8, {{"EN", "Stew"}}, {{COMBI, 150, 0, 80, 120, 2, 0}});

    w.set_working("Bread", {{CONVECTION, 180, 0, 0, 10, 5, 2}, {COMBI, 160, 72, 60, -1, 4, 0}});
    // Slots count from 0 and N_FASE from 1, so index 1 is the probe row checked below as FASE=2.
    recipe_probe_setpoints[1] = {74, 76, 0, 0};
    working_recipe.recipe_finishes = 0x21;
    write_recipe_db(RECIPE_OP_INSERT_USER);
    ASSERT_EQ(recipe_db_error, RDB_OK);
    EXPECT_EQ(recipe_id, 9) << "the highest number + 1, though lower ones are free";
    EXPECT_EQ(found_recipe_id, 9);
    // Category 9 is what a plain user recipe gets when it is saved as new.
    EXPECT_EQ(w.count(kUserDb, "SELECT CATEGORIA FROM RICETTA WHERE ID_RICETTA=9"), 9);
    EXPECT_EQ(w.count(kUserDb, "SELECT FINITURE FROM RICETTA WHERE ID_RICETTA=9"), 0x21);
    EXPECT_EQ(w.text(kUserDb, "SELECT PREFERITI FROM RICETTA WHERE ID_RICETTA=9"), "N");
    EXPECT_EQ(w.text(kUserDb, "SELECT NOME FROM LINGUA_RICETTA WHERE RICETTA=9 AND ID_LINGUA='EN'"), "Bread(001)");
    EXPECT_EQ(w.count(kUserDb, "SELECT COUNT(*) FROM LINGUA_RICETTA WHERE RICETTA=9"), 1) << "the current language";
    EXPECT_EQ(phase_row(w, 9, 1), "1,180,0,0,10,5,2");
    // The timer value -1 is stored as it is, not clamped to 0.
    EXPECT_EQ(phase_row(w, 9, 2), "2,160,72,60,-1,4,0");
    EXPECT_EQ(w.count(kUserDb, "SELECT COUNT(*) FROM FASE WHERE RICETTA=9"), 2);
    EXPECT_EQ(w.text(kUserDb, "SELECT SP1 || ',' || SP2 || ',' || SP4 FROM MULTISONDA WHERE RICETTA=9 AND FASE=2"),
              "74,76,0");
    // The suffix must reach the names in memory as well as the file, or the screen would show a
    // name that belongs to recipe 3.
    EXPECT_EQ(utf8(working_recipe.recipe_name.data()), "Bread(001)");
    EXPECT_EQ(utf8(name_text.data()), "Bread(001)");
    EXPECT_EQ(utf8(stored_recipe_name.data()), "Bread") << "the name as typed";
    EXPECT_EQ(recipe_list_count, 3);
    EXPECT_NE(flag_copia_db & BACKUP_USER_RECIPES, 0);

    // Saved again as new under the same name: the next suffix.
    write_recipe_db(RECIPE_OP_SAVE_AS_NEW);
    EXPECT_EQ(recipe_db_error, RDB_OK);
    // The suffix is counted up from the typed name "Bread"; starting from the name in use would
    // have given "Bread(001)(001)".
    EXPECT_EQ(w.text(kUserDb, "SELECT NOME FROM LINGUA_RICETTA WHERE RICETTA=10"), "Bread(002)");
}

TEST(RecipeWrite, FullBookAndFailedSavesWriteNothing)
{
    RecipeWorld w;
    // 400 recipes: refused, the working recipe takes the default name.
    empty_user_book(w);
    // Fills the book to its limit with numbers 1 to 400 and the names R1 to R400, without going
    // through 400 saves.
    w.sql(kUserDb, "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 400)"
                   "  INSERT INTO RICETTA SELECT i, 9, 0, 'N' FROM k;"
                   "INSERT INTO LINGUA_RICETTA SELECT 'EN', ID_RICETTA, printf('R%d', ID_RICETTA) FROM RICETTA;");
    // The rows were added with plain SQL, so the full mark has to be worked out again from the
    // file before the save looks at it.
    count_user_recipes();
    ASSERT_EQ(user_db_full, 1);
    w.set_working("Four hundred and one", {{STEAM, 100, 0, 0, 5, 3, 0}});
    write_recipe_db(RECIPE_OP_INSERT_USER);
    EXPECT_EQ(recipe_db_error, RDB_USER_FULL);
    EXPECT_EQ(utf8(working_recipe.recipe_name.data()), "Manual cooking");
    EXPECT_EQ(w.count(kUserDb, "SELECT COUNT(*) FROM RICETTA"), 400);

    // A phase that cannot be written: the whole recipe is rolled back, its name as it was.
    empty_user_book(w);
    // Emptying the tables with SQL does not reset this mark; left at 1, the save would be refused
    // as full and would not reach the trigger.
    user_db_full = 0;
    // RAISE(ABORT) undoes the failing statement but leaves the transaction open. The rows written
    // before phase 3 therefore go away only if the save itself rolls back.
    w.sql(kUserDb, "CREATE TRIGGER no_phase_3 BEFORE INSERT ON FASE WHEN NEW.N_FASE = 3 "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    w.add_user_recipe(1, {{"EN", "Soup"}}, {{STEAM, 100, 0, 0, 5, 3, 0}});
    w.set_working("Soup", {{STEAM, 100, 0, 0, 5, 3, 0}, {STEAM, 90, 0, 0, 5, 3, 0}, {STEAM, 80, 0, 0, 5, 3, 0}});
    // A known number to start from: the save would move it to 2, and the check below wants it back
    // at 1.
    recipe_id = 1;
    write_recipe_db(RECIPE_OP_INSERT_USER);
    EXPECT_EQ(recipe_db_error, RDB_INSERT_FAILED);
    EXPECT_EQ(rows_of(w, 2), 0) << "no half recipe";
    // "Soup" is taken by recipe 1, so the save had to try a suffixed name; after the failure the
    // typed name must be back.
    EXPECT_EQ(utf8(working_recipe.recipe_name.data()), "Soup");
    EXPECT_EQ(recipe_id, 1);
    // No backup is asked for when the book did not change.
    EXPECT_EQ(flag_copia_db & BACKUP_USER_RECIPES, 0);
}

TEST(RecipeWrite, SavesWaitForAnotherWritersLock)
{
    RecipeWorld w;
    empty_user_book(w);
    w.add_user_recipe(4, {{"EN", "Stock"}}, {{STEAM, 100, 0, 0, 60, 3, 0}});

    // A new recipe (its number is read inside the save's transaction).
    w.set_working("Broth", {{STEAM, 98, 0, 0, 45, 3, 0}});
    // The new number has to come from the book as it is once the lock is free: 4 is the highest,
    // so the recipe becomes 5.
    during_another_write(w, kUserDb, [] { write_recipe_db(RECIPE_OP_INSERT_USER); });
    // On failure the SQLite result code is printed, which tells a busy database from another
    // error.
    EXPECT_EQ(recipe_db_error, RDB_OK) << recipe_db_rc;
    EXPECT_EQ(w.text(kUserDb, "SELECT NOME FROM LINGUA_RICETTA WHERE RICETTA=5"), "Broth");

    // An update (the stored name is read inside the transaction).
    w.set_working("Stock", {{STEAM, 100, 0, 0, 90, 3, 0}});
    // An update finds its target by this number, not by the name in the working recipe.
    recipe_id = 4;
    during_another_write(w, kUserDb, [] { write_recipe_db(RECIPE_OP_UPDATE_USER); });
    EXPECT_EQ(recipe_db_error, RDB_OK) << recipe_db_rc;
    // The timer went from 60 to 90, so the update was written after the wait and not dropped.
    EXPECT_EQ(phase_row(w, 4, 1), "4,100,0,0,90,3,0");
}

TEST(RecipeWrite, UpdateOverTheStoredRecipe)
{
    RecipeWorld w;
    empty_user_book(w);
    // Three phases and two languages, so that both a longer and a shorter recipe can be saved over
    // it and the Italian name can be watched.
    w.add_user_recipe(5, {{"EN", "Roast"}, {"IT", "Arrosto"}},
                      {{CONVECTION, 200, 0, 0, 10, 5, 0}, {CONVECTION, 180, 0, 0, 20, 4, 0}, {CONVECTION, 160, 0, 0, 30, 3, 0}});
    w.add_user_recipe(6, {{"EN", "Other"}}, {{STEAM, 100, 0, 0, 5, 3, 0}});

    // Loaded and saved unchanged: the name stays (no suffix on its own name).
    w.set_name_arg("Roast");
    // Loading by name sets recipe_id, which the update right after it depends on.
    read_recipe_db(RECIPE_OP_LOAD_USER);
    ASSERT_EQ(recipe_id, 5);
    write_recipe_db(RECIPE_OP_UPDATE_USER);
    ASSERT_EQ(recipe_db_error, RDB_OK);
    // The search for a free name has to leave out the recipe's own row, or each save would add
    // another suffix.
    EXPECT_EQ(w.text(kUserDb, "SELECT NOME FROM LINGUA_RICETTA WHERE RICETTA=5 AND ID_LINGUA='EN'"), "Roast");

    // 3 stored phases, 5 in the working recipe: 1 to 3 updated, 4 and 5 added.
    w.set_working("Roast", {{COMBI, 150, 0, 70, 15, 3, 0}, {CONVECTION, 181, 0, 0, 21, 4, 0},
                            {CONVECTION, 161, 0, 0, 31, 3, 0}, {CONVECTION, 220, 0, 0, 5, 6, 0},
                            {CONVECTION, 230, 0, 0, 3, 6, 0}});
    recipe_id = 5;
    write_recipe_db(RECIPE_OP_UPDATE_USER);
    ASSERT_EQ(recipe_db_error, RDB_OK);
    EXPECT_EQ(phase_row(w, 5, 1), "2,150,0,70,15,3,0");
    EXPECT_EQ(phase_row(w, 5, 3), "1,161,0,0,31,3,0");
    EXPECT_EQ(phase_row(w, 5, 5), "1,230,0,0,3,6,0");
    // Phases 4 and 5 need probe rows of their own, so the count follows the phases from 3 to 5.
    EXPECT_EQ(w.count(kUserDb, "SELECT COUNT(*) FROM MULTISONDA WHERE RICETTA=5"), 5);

    // 2 phases in the working recipe: all 5 stored phases updated from the slots.
    w.set_working("Roast", {{STEAM, 100, 0, 0, 8, 3, 0}, {STEAM, 90, 0, 0, 4, 3, 0}});
    write_recipe_db(RECIPE_OP_UPDATE_USER);
    ASSERT_EQ(recipe_db_error, RDB_OK);
    EXPECT_EQ(phase_row(w, 5, 2), "4,90,0,0,4,3,0");
    // A shorter recipe does not remove the surplus rows; they are overwritten from the empty
    // slots, and mode 0 marks where the recipe ends.
    EXPECT_EQ(phase_row(w, 5, 3), "0,0,0,0,0,0,0") << "the recipe ends at phase 3";

    // Renamed to the name of another recipe: renamed with a suffix, the current language only.
    w.set_working("Other", {{STEAM, 100, 0, 0, 8, 3, 0}});
    write_recipe_db(RECIPE_OP_UPDATE_USER);
    ASSERT_EQ(recipe_db_error, RDB_OK);
    // "Other" belongs to recipe 6, so the rename of recipe 5 is given a suffix instead of failing.
    EXPECT_EQ(w.text(kUserDb, "SELECT NOME FROM LINGUA_RICETTA WHERE RICETTA=5 AND ID_LINGUA='EN'"), "Other(001)");
    EXPECT_EQ(w.text(kUserDb, "SELECT NOME FROM LINGUA_RICETTA WHERE RICETTA=5 AND ID_LINGUA='IT'"), "Arrosto");
    EXPECT_EQ(utf8(name_text.data()), "Other(001)");
    // And saved again: still that name.
    write_recipe_db(RECIPE_OP_UPDATE_USER);
    EXPECT_EQ(w.text(kUserDb, "SELECT NOME FROM LINGUA_RICETTA WHERE RICETTA=5 AND ID_LINGUA='EN'"), "Other(001)");

    // A phase that cannot be written: nothing of the update stays.
    w.sql(kUserDb, "CREATE TRIGGER no_update BEFORE UPDATE ON FASE WHEN NEW.N_FASE = 2 "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // Two phases with new values and a new name: the trigger stops phase 2, and what was already
    // written for the rest must come back.
    w.set_working("Renamed", {{CONVECTION, 250, 0, 0, 1, 6, 0}, {CONVECTION, 250, 0, 0, 1, 6, 0}});
    write_recipe_db(RECIPE_OP_UPDATE_USER);
    EXPECT_EQ(recipe_db_error, RDB_UPDATE_FAILED);
    // These are the values of the save as "Other", not the 250 degrees of the refused update.
    EXPECT_EQ(phase_row(w, 5, 1), "4,100,0,0,8,3,0");
    EXPECT_EQ(w.text(kUserDb, "SELECT NOME FROM LINGUA_RICETTA WHERE RICETTA=5 AND ID_LINGUA='EN'"), "Other(001)");
    EXPECT_EQ(utf8(working_recipe.recipe_name.data()), "Renamed") << "the working recipe keeps what the cook typed";

    // A recipe without stored phases cannot be updated.
    w.sql(kUserDb, "DROP TRIGGER no_update; DELETE FROM FASE WHERE RICETTA=6;");
    // The trigger is dropped first, so the failure below can come only from the missing phases.
    recipe_id = 6;
    w.set_working("Other", {{STEAM, 100, 0, 0, 8, 3, 0}});
    write_recipe_db(RECIPE_OP_UPDATE_USER);
    EXPECT_EQ(recipe_db_error, RDB_UPDATE_FAILED);
}

TEST(RecipeWrite, TrayTimerRecipes)
{
    RecipeWorld w;
    empty_user_book(w);
    // Two phases go in, but a tray-timer recipe keeps just the first; the -1 timer belongs to that
    // one.
    w.set_working("Trays", {{COMBI, 170, 0, 30, -1, 4, 0}, {STEAM, 100, 0, 0, 5, 3, 0}});
    // Level i is stored as number i + 1, so index 6 is the level the checks call 7. Each has its
    // own name and target so that swapped rows would be noticed.
    for (int i = 0; i < LEVEL_RECORDS; ++i) {
        LevelRecord &level = level_records[static_cast<std::size_t>(i)];
        put_text(level.name, "Tray " + std::to_string(i + 1));
        level.target = static_cast<std::int16_t>(i);
        // The first level has all low bits set, which makes the mask of a new recipe visible:
        // 0x00FF must come back as 0x0027.
        level.flags = i == 0 ? 0x00FF : LEVEL_FREE;
    }
    paged_list.columns = 2; // the twin layout on screen
    // With two columns on screen this parameter value makes the save work out level_mode 1, and
    // that in turn gives category 20.
    RecipeWorld::set_param(235, 101);
    write_recipe_db(RECIPE_OP_INSERT_LEVELS);
    ASSERT_EQ(recipe_db_error, RDB_OK);
    // Kept aside, because the save under a new name further down moves recipe_id.
    const int id = recipe_id;
    EXPECT_EQ(level_mode, 1) << "two columns halved for a large oven";
    EXPECT_EQ(w.count(kUserDb, "SELECT CATEGORIA FROM RICETTA WHERE ID_RICETTA=" + std::to_string(id)), 20);
    EXPECT_EQ(w.count(kUserDb, "SELECT COUNT(*) FROM FASE WHERE RICETTA=" + std::to_string(id)), 1) << "one phase";
    EXPECT_EQ(w.count(kUserDb, "SELECT COUNT(*) FROM LIVELLO WHERE RICETTA=" + std::to_string(id)), 20);
    EXPECT_EQ(w.count(kUserDb, "SELECT COUNT(*) FROM LINGUA_LIVELLO WHERE RICETTA=" + std::to_string(id)), 20);
    EXPECT_EQ(w.count(kUserDb, "SELECT TIPO FROM LIVELLO WHERE RICETTA=" + std::to_string(id) + " AND ID_LIVELLO=1"),
              0x0027)
        << "a new recipe stores the flags masked";
    EXPECT_EQ(w.text(kUserDb, "SELECT NOME FROM LINGUA_LIVELLO WHERE RICETTA=" + std::to_string(id) + " AND LIVELLO=7"),
              "Tray 7");

    // The update stores the flags as they are, and the new names.
    put_text(level_records[6].name, "Fish");
    // Target and name sit in different tables, LIVELLO and LINGUA_LIVELLO; changing both shows
    // that the update reaches each of them.
    level_records[6].target = 14;
    write_recipe_db(RECIPE_OP_UPDATE_LEVELS);
    ASSERT_EQ(recipe_db_error, RDB_OK);
    EXPECT_EQ(w.count(kUserDb, "SELECT TIPO FROM LIVELLO WHERE RICETTA=" + std::to_string(id) + " AND ID_LIVELLO=1"),
              0x00FF);
    EXPECT_EQ(w.count(kUserDb, "SELECT VALORE FROM LIVELLO WHERE RICETTA=" + std::to_string(id) + " AND ID_LIVELLO=7"),
              14);
    EXPECT_EQ(w.text(kUserDb, "SELECT NOME FROM LINGUA_LIVELLO WHERE RICETTA=" + std::to_string(id) + " AND LIVELLO=7"),
              "Fish");

    // Without the level list on screen the recipe stays a tray-timer recipe.
    paged_list.columns = 0;
    // With no columns to derive it from, level_mode keeps this value, and mode 2 gives category 21
    // where mode 1 gave 20.
    level_mode = 2;
    put_text(working_recipe.recipe_name, "Trays two");
    write_recipe_db(RECIPE_OP_SAVE_AS);
    ASSERT_EQ(recipe_db_error, RDB_OK);
    EXPECT_EQ(w.count(kUserDb, "SELECT CATEGORIA FROM RICETTA WHERE ID_RICETTA=" + std::to_string(recipe_id)), 21);
    // The new recipe gets its own set of twenty level rows, taken from the records in memory.
    EXPECT_EQ(w.count(kUserDb, "SELECT COUNT(*) FROM LIVELLO WHERE RICETTA=" + std::to_string(recipe_id)), 20);
}

TEST(RecipeWrite, DeletesGoByNumberInEveryLanguage)
{
    RecipeWorld w;
    empty_user_book(w);
    w.add_user_recipe(1, {{"EN", "Pasta"}, {"IT", "Pasta al forno"}}, {{COMBI, 160, 0, 40, 30, 4, 0}}, 20);
    // Level rows and their names in two languages, so that all six tables hold something of recipe
    // 1.
    w.sql(kUserDb, "INSERT INTO LIVELLO VALUES(1, 1, 10, 2); INSERT INTO LINGUA_LIVELLO VALUES('EN', 1, 1, 'Tray'),"
                   "('IT', 1, 1, 'Teglia');");
    // Another recipe whose Italian name is the English name of the first.
    w.add_user_recipe(2, {{"EN", "Baked pasta"}, {"IT", "Pasta"}}, {{COMBI, 160, 0, 40, 30, 4, 0}});

    // A delete takes its target from the list row: the name as shown in the current language, and
    // the category.
    w.set_list_row(0, "Pasta", 20);
    delete_recipes(RECIPE_OP_DELETE_USER);
    ASSERT_EQ(recipe_db_error, RDB_OK);
    // The English name is turned into a number first, and the rows are then deleted by that
    // number.
    EXPECT_EQ(found_recipe_id, 1);
    EXPECT_EQ(rows_of(w, 1), 0) << "every table, every language";
    // One recipe row, two names, one phase and one probe row. Deleting by name would have taken
    // the Italian "Pasta" from this recipe too.
    EXPECT_EQ(rows_of(w, 2), 5);
    EXPECT_EQ(w.text(kUserDb, "SELECT NOME FROM LINGUA_RICETTA WHERE RICETTA=2 AND ID_LINGUA='IT'"), "Pasta");
    EXPECT_NE(flag_copia_db & BACKUP_USER_RECIPES, 0);

    // The highest number, deleted and then given to a new recipe: it inherits no name.
    w.add_user_recipe(3, {{"EN", "Third"}, {"IT", "Terzo"}}, {{STEAM, 100, 0, 0, 5, 3, 0}});
    w.set_list_row(0, "Third", 9);
    delete_recipes(RECIPE_OP_DELETE_USER);
    w.set_working("Fourth", {{STEAM, 100, 0, 0, 5, 3, 0}});
    write_recipe_db(RECIPE_OP_INSERT_USER);
    // With 3 deleted the highest number is 2, so 3 is handed out again.
    ASSERT_EQ(recipe_id, 3);
    // A leftover "Terzo" under number 3 would make this 2 and give the new recipe a stranger's
    // Italian name.
    EXPECT_EQ(w.count(kUserDb, "SELECT COUNT(*) FROM LINGUA_RICETTA WHERE RICETTA=3"), 1);

    // Not found: error 7.
    w.set_list_row(0, "Nothing", 9);
    delete_recipes(RECIPE_OP_DELETE_USER);
    EXPECT_EQ(recipe_db_error, RDB_DELETE_FAILED);

    // The transfer copy: the copy changes, the installed book does not, no backup mark.
    run_command("cp " + w.root.host(kUserDb) + " " + w.root.host("/var/tmp/utente_copy.db"));
    // The saves and deletes before this set the mark; it is cleared so that the check below speaks
    // for the delete in the copy alone.
    flag_copia_db = 0;
    w.set_list_row(0, "Baked pasta", 9);
    delete_recipes(RECIPE_OP_DELETE_IN_COPY);
    ASSERT_EQ(recipe_db_error, RDB_OK);
    EXPECT_EQ(w.count("/var/tmp/utente_copy.db", "SELECT COUNT(*) FROM LINGUA_RICETTA WHERE RICETTA=2"), 0);
    // Still five rows: the same name exists in both files, so this shows which of them was opened.
    EXPECT_EQ(rows_of(w, 2), 5);
    EXPECT_EQ(flag_copia_db, 0);
    delete_recipes(RECIPE_OP_DELETE_USER); // "Baked pasta" from the installed book too

    // All: every recipe table empty, the preheat slots stay.
    delete_recipes(RECIPE_OP_DELETE_ALL_USER);
    ASSERT_EQ(recipe_db_error, RDB_OK);
    EXPECT_EQ(w.count(kUserDb, "SELECT (SELECT COUNT(*) FROM RICETTA) + (SELECT COUNT(*) FROM LINGUA_RICETTA) + "
                               "(SELECT COUNT(*) FROM FASE) + (SELECT COUNT(*) FROM MULTISONDA) + "
                               "(SELECT COUNT(*) FROM LIVELLO) + (SELECT COUNT(*) FROM LINGUA_LIVELLO)"),
              0);
    // The nine preheat slots are not part of the recipes, so deleting the whole book must not
    // touch them.
    EXPECT_EQ(w.count(kUserDb, "SELECT COUNT(*) FROM PRERISCALDO"), 9);

    // A delete that fails half-way leaves the recipe whole.
    w.add_user_recipe(4, {{"EN", "Kept"}}, {{STEAM, 100, 0, 0, 5, 3, 0}});
    // The refusal comes at the RICETTA row, so rows already removed from the other tables have to
    // be restored by a rollback.
    w.sql(kUserDb, "CREATE TRIGGER keep BEFORE DELETE ON RICETTA BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    w.set_list_row(0, "Kept", 9);
    delete_recipes(RECIPE_OP_DELETE_USER);
    EXPECT_EQ(recipe_db_error, RDB_DELETE_FAILED);
    // All four rows are back: recipe, name, phase and probe row.
    EXPECT_EQ(rows_of(w, 4), 4);
}

TEST(RecipeWrite, FavouriteMarks)
{
    RecipeWorld w;
    empty_user_book(w);
    w.add_user_recipe(1, {{"EN", "Mine"}}, {{STEAM, 100, 0, 0, 5, 3, 0}});
    // A second recipe that must stay unmarked while the first is changed, and must follow when all
    // are marked.
    w.add_user_recipe(2, {{"EN", "Also mine"}}, {{STEAM, 100, 0, 0, 5, 3, 0}});

    w.set_list_row(0, "Mine", 9);
    // A favourite is stored as '*' and an ordinary recipe as 'N'.
    write_recipe_db(RECIPE_OP_SET_FAV_USER);
    EXPECT_EQ(recipe_db_error, RDB_OK);
    EXPECT_EQ(w.text(kUserDb, "SELECT PREFERITI FROM RICETTA WHERE ID_RICETTA=1"), "*");
    EXPECT_EQ(w.text(kUserDb, "SELECT PREFERITI FROM RICETTA WHERE ID_RICETTA=2"), "N");
    write_recipe_db(RECIPE_OP_CLEAR_FAV_USER);
    EXPECT_EQ(w.text(kUserDb, "SELECT PREFERITI FROM RICETTA WHERE ID_RICETTA=1"), "N");
    // The operations for all recipes do not look at the list row, so both recipes change.
    write_recipe_db(RECIPE_OP_FAV_ALL_USER);
    EXPECT_EQ(w.count(kUserDb, "SELECT COUNT(*) FROM RICETTA WHERE PREFERITI='*'"), 2);
    write_recipe_db(RECIPE_OP_CLEAR_FAV_ALL_USER);
    EXPECT_EQ(w.count(kUserDb, "SELECT COUNT(*) FROM RICETTA WHERE PREFERITI='*'"), 0);

    // The builder's book is addressed by name and category together; this row is recipe 703 in
    // that file.
    w.set_list_row(0, "Meringues", 7);
    current_category = 7;
    // Cleared so that the mark for the builder's book, which is separate from the user's, is seen
    // to come from this write.
    flag_copia_db = 0;
    write_recipe_db(RECIPE_OP_SET_FAV_BUILDER);
    EXPECT_EQ(recipe_db_error, RDB_OK);
    EXPECT_EQ(w.text(kBuilderDb, "SELECT PREFERITI FROM RICETTA WHERE ID_RICETTA=703"), "*");
    EXPECT_NE(flag_copia_db & BACKUP_BUILDER_RECIPES, 0);
    w.set_list_row(0, "Meringues", 7);
    write_recipe_db(RECIPE_OP_CLEAR_FAV_BUILDER);
    EXPECT_EQ(w.text(kBuilderDb, "SELECT PREFERITI FROM RICETTA WHERE ID_RICETTA=703"), "N");
    write_recipe_db(RECIPE_OP_CLEAR_FAV_ALL_BUILDER);
    EXPECT_EQ(w.count(kBuilderDb, "SELECT COUNT(*) FROM RICETTA WHERE PREFERITI='*'"), 0);

    // A name that is not in the book.
    w.set_list_row(0, "Nobody's", 9);
    // No recipe matches the row, and that has to be reported as an error instead of passing as a
    // write of zero rows.
    write_recipe_db(RECIPE_OP_SET_FAV_USER);
    EXPECT_EQ(recipe_db_error, RDB_FAVOURITE_FAILED);
}

TEST(RecipeWrite, ModifiableValuesAndPreheatSlots)
{
    RecipeWorld w;
    // With this setting the values in memory are Fahrenheit while the database keeps Celsius: 160
    // in the file is 160 * 9 / 5 + 32 = 320 in memory.
    RecipeWorld::set_param(76, 0);
    w.set_list_row(0, "Beef fillet, pink", 41);
    w.set_name_arg("Beef fillet, pink");
    current_category = 41;
    read_recipe_db(RECIPE_OP_LOAD_BUILDER);
    ASSERT_EQ(db_row_count, 2);
    // The edits are checked by kind before they are changed, because the test then writes to them
    // by index; kind is the TIPO of the row in MODIFICA.
    ASSERT_EQ(pending_edits[0].kind, 0);
    ASSERT_EQ(pending_edits[1].kind, 2);
    pending_edit_count = 2;
    pending_edits[0].current = 338; // 170 degrees C
    // 136 - 32 = 104, and 104 * 5 / 9 = 57.8, so the 58 expected below needs rounding; cutting off
    // would store 57.
    pending_edits[1].current = 136; // 58 degrees C
    // The trailing star is not part of the stored name; the write has to find the recipe without
    // it and leaves the plain name behind.
    put_text(name_text, "Beef fillet, pink*");
    write_recipe_db(RECIPE_OP_SET_EDITS);
    EXPECT_EQ(recipe_db_error, RDB_OK);
    EXPECT_EQ(db_row_count, 2);
    EXPECT_EQ(w.count(kBuilderDb, "SELECT SET_VALUE FROM MODIFICA WHERE RICETTA=4102 AND TIPO=0"), 170);
    EXPECT_EQ(w.count(kBuilderDb, "SELECT SET_VALUE FROM MODIFICA WHERE RICETTA=4102 AND TIPO=2"), 58);
    // The change goes to SET_VALUE and the default stays at 160, which is what the reset below
    // returns to.
    EXPECT_EQ(w.count(kBuilderDb, "SELECT DEFAULT_VALUE FROM MODIFICA WHERE RICETTA=4102 AND TIPO=0"), 160);
    EXPECT_EQ(utf8(name_text.data()), "Beef fillet, pink");

    write_recipe_db(RECIPE_OP_RESET_EDITS);
    EXPECT_EQ(recipe_db_error, RDB_OK);
    EXPECT_EQ(w.count(kBuilderDb, "SELECT SET_VALUE FROM MODIFICA WHERE RICETTA=4102 AND TIPO=0"), 160);
    // The reset must refresh memory as well as the file, or the next save of the edits would write
    // the old 170 again.
    EXPECT_EQ(pending_edits[0].current, 320);
    EXPECT_EQ(phase_table[2].SET_CAMERA, 320);
    // 54 * 9 / 5 + 32 = 129.2, rounded to 129.
    EXPECT_EQ(phase_table[2].SET_SPILLONE, 129) << "54 degrees C";

    // The user's preheat slot, stored in Celsius; a slot that does not exist is an error.
    auto_step_index = 2;
    // Mode and temperature of the slot; 338 Fahrenheit is stored as 170.
    auto_steps[2] = {{}, COMBI, 338};
    write_recipe_db(RECIPE_OP_SAVE_PREHEAT);
    EXPECT_EQ(recipe_db_error, RDB_OK);
    EXPECT_EQ(w.text(kUserDb, "SELECT MODO_COT || ',' || SET_CAMERA FROM PRERISCALDO WHERE INDICE=2"), "2,170");
    // There is no slot 9, and the save must say so instead of adding a row or ending quietly.
    auto_step_index = 9;
    write_recipe_db(RECIPE_OP_SAVE_PREHEAT);
    EXPECT_EQ(recipe_db_error, RDB_PREHEAT_WRITE_FAILED);
}

TEST(RecipeWrite, JobsActOnTheMarkedRows)
{
    RecipeWorld w;
    empty_user_book(w);
    for (int id = 1; id <= 3; ++id)
        w.add_user_recipe(id, {{"EN", "R" + std::to_string(id)}}, {{STEAM, 100, 0, 0, 5, 3, 0}});
    // Fills the list rows in memory, from which the jobs take the names of the marked recipes.
    read_recipe_db(RECIPE_OP_LIST_USER);
    recipe_list_count = 3;
    // The jobs write in a child process, so the file may be read only after the child has ended.
    // The raw wait status is returned: 0 means a normal exit with code 0, and anything else is a
    // failure.
    const auto wait_job = [&] {
        int status = -1;
        EXPECT_EQ(waitpid(job_pid, &status, 0), job_pid);
        return status;
    };

    recipe_marks = {};
    // Rows 0 and 2 are recipes 1 and 3; the unmarked row between them shows that the marks are
    // followed, not a range.
    recipe_marks[0] = recipe_marks[2] = 1;
    marked_count = 2;
    set_favourites_selected_bg();
    EXPECT_EQ(job_code, JOB_SET_FAVOURITES);
    // The call returns while the child may still be working, so the screen has to be on the
    // waiting page already.
    EXPECT_EQ(screen_code, SCREEN_JOB_WAIT);
    EXPECT_EQ(wait_job(), 0);
    // The inner query fixes the order by number, so the text reads as recipe 1, 2, 3.
    EXPECT_EQ(w.text(kUserDb, "SELECT group_concat(P, '') FROM (SELECT PREFERITI P FROM RICETTA ORDER BY ID_RICETTA)"), "*N*");

    // The marks from before are still set, so this deletes recipes 1 and 3 and leaves 2.
    delete_selected_recipes_bg();
    EXPECT_EQ(job_code, JOB_DELETE_RECIPES);
    EXPECT_EQ(wait_job(), 0);
    EXPECT_EQ(w.count(kUserDb, "SELECT COUNT(*) FROM RICETTA"), 1);
    EXPECT_EQ(w.count(kUserDb, "SELECT ID_RICETTA FROM RICETTA"), 2);

    // Every row marked: the whole book.
    recipe_marks.fill(1);
    // As many marks as listed rows means the whole book. The list in memory still names recipes 1
    // and 3, which are gone, so deleting row by row would meet missing names.
    marked_count = 3;
    delete_selected_recipes_bg();
    EXPECT_EQ(wait_job(), 0);
    EXPECT_EQ(w.count(kUserDb, "SELECT COUNT(*) FROM LINGUA_RICETTA"), 0);

    // A job whose write fails ends with a failing status.
    marked_count = 0;
    // Without marks the job takes the current row. Its recipe was deleted above, so the child
    // cannot find it and must report that in its exit status.
    recipe_list_row = 0;
    delete_selected_recipes_bg();
    EXPECT_NE(wait_job(), 0);
}
