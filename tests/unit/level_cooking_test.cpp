// The cooking page of a level program (screen 61): the zones it takes, the
// way back to the level page by the time and core fields, the back key and
// the idle time-out, the set temperature above the highest core target, the
// mode without the blocked-mode note, the delayed start that returns to the
// level page, the door of a running cycle, and the save of a user's and of
// a maker's program.
#include "control/cycle_state.h"
#include "control/maintenance_requests.h"
#include "control/tray_timers.h"
#include "data/language_tables.h"
#include "data/machine_state.h"
#include "data/recipe_db.h"
#include "data/recipe_lists.h"
#include "frame/program_frame.h"
#include "handler_inputs_fixture.h"
#include "screen/page_engine.h"
#include "screens/cooking_page.h"
#include "screens/level_pages.h"
#include "screens/recipe_lists.h"
#include "statemachine/cooking_handlers.h"
#include "statemachine/level_handlers.h"
#include "statemachine/screen_machine.h"
#include "temp_root.h"
#include "ui_world.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>

namespace hi = handler_inputs;

namespace {

// Pages, handlers and the tray table talk through globals, so each test needs its own start state.
// The root is declared before the world, so it is built first and destroyed last.
class LevelCooking : public ::testing::Test {
protected:
    // The fixture's members are already constructed when this runs, so the parameters set here
    // override whatever the world put in them.
    void SetUp() override
    {
        root.use_in_process();
        hi::clear();
        // Pairs of parameter number and value. The tests lean on three of them directly: P74 is
        // the idle time-out of 30 seconds, P145 the 5 degrees kept between a core target and the
        // chamber, and P235 the oven model that decides the level layout.
        const std::pair<int, int> params[] = {{13, 100}, {14, 180}, {15, 160}, {16, 300}, {41, 250}, {42, 130},
                                              {49, 70},  {50, 99},  {51, 30},  {52, 20},  {74, 30},  {76, 1},
                                              {80, 30},  {81, 30},  {145, 5},  {195, 0},  {235, 101}, {281, 0}};
        for (const auto &[n, v] : params)
            UiWorld::set_param(n, v);
        // Equal clocks mean no idle time has passed, so a pass cannot time out until a test moves
        // now_time on.
        now_time = last_input_time = 100;
    }

    // A user's level program of one convection phase, its cooking page opened
    // from the level page.
    static void open(const PhaseSlot &phase)
    {
        // The phase, the mode and the names must stand before the level page is drawn. The cooking
        // page is then reached through the real touch handler, so its entry work is done as on the
        // panel. A failed ASSERT leaves only this helper, not the calling test.
        UiWorld::set_phase(1, phase);
        level_mode = 1;
        recipe_from_builder = 0;
        reset_level_names();
        show_levels_page(1);
        hi::touch(1);
        handle_levels();
        hi::clear();
        ASSERT_EQ(screen_code, SCREEN_LEVEL_COOKING);
    }

    // One turn of the page's handler. The inputs are cleared afterwards so that a touch counts for
    // a single pass.
    static void pass()
    {
        handle_level_cooking();
        hi::clear();
    }
    // Some buttons act when the finger is lifted, not when it lands. If the first pass leaves the
    // page open with a button held, a second pass without a finger completes the tap; if the page
    // has already changed, that second pass would run the wrong handler.
    static void tap(std::uint16_t zone)
    {
        hi::touch(zone);
        pass();
        if (screen_code == SCREEN_LEVEL_COOKING && held_button_pending) {
            touch_zone = TOUCH_NO_FINGER;
            pass();
        }
    }

    // TearDown runs before the members are destroyed, so the wait for the save child ends while
    // the temporary root still exists.
    void TearDown() override { hi::wait_for_save_child(); }

    TempRoot root;
    UiWorld world;
};

} // namespace

TEST_F(LevelCooking, ZonesTakenByStateAndTheWayBackByTheTimeFields)
{
    struct Case {
        const char *what;
        PhaseSlot phase;
        std::uint8_t run;
        std::int16_t lock;
        std::uint16_t zone;
        std::uint8_t screen;
    };
    // Three phases cover the refusals: steam has no humidity to set, and a phase of kind 0 counts
    // as empty, so it can be neither adjusted nor saved, yet still leads back to the levels.
    const PhaseSlot conv = UiWorld::make_phase(PHASE_CONVECTION, 180, 0, -1);
    const PhaseSlot steam = UiWorld::make_phase(PHASE_STEAM, 100, 0, -1);
    const PhaseSlot empty = UiWorld::make_phase(0, 30, 0, -1);
    const Case cases[] = {
        {"set temperature", conv, 0, 0, 5, SCREEN_VALUE_EDITOR},
        {"its second zone", conv, 0, 0, 15, SCREEN_VALUE_EDITOR},
        {"the time field: back to the levels", conv, 0, 0, 6, SCREEN_LEVELS},
        {"the core field too", conv, 0, 0, 7, SCREEN_LEVELS},
        {"and their second zone", conv, 0, 0, 16, SCREEN_LEVELS},
        {"humidity", conv, 0, 0, 9, SCREEN_VALUE_EDITOR},
        {"humidity refused on steam", steam, 0, 0, 9, SCREEN_LEVEL_COOKING},
        {"options", conv, 0, 0, 11, SCREEN_COOKING_OPTIONS},
        {"delayed start", conv, 0, 0, 12, SCREEN_DELAYED_START},
        {"delayed start refused while cooking", conv, 1, 0, 12, SCREEN_LEVEL_COOKING},
        {"save", conv, 0, 0, 13, SCREEN_KEYBOARD},
        {"save refused while cooking", conv, 1, 0, 13, SCREEN_LEVEL_COOKING},
        {"no recently used recipes", conv, 0, 0, 0, SCREEN_LEVEL_COOKING},
        {"no phase selector", conv, 0, 0, 1, SCREEN_LEVEL_COOKING},
        {"nor its second zone", conv, 0, 0, 14, SCREEN_LEVEL_COOKING},
        {"no running overview", conv, 0, 0, 20, SCREEN_LEVEL_COOKING},
        {"an empty phase: no set temperature", empty, 0, 0, 5, SCREEN_LEVEL_COOKING},
        {"an empty phase: no save", empty, 0, 0, 13, SCREEN_LEVEL_COOKING},
        {"an empty phase: back to the levels", empty, 0, 0, 6, SCREEN_LEVELS},
        {"panel lock: the password", conv, 0, 1, 5, SCREEN_PASSWORD_PROMPT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A world per row keeps one row's screen change out of the next. P74 is set after it is
        // built, so the time-out is 30 whatever the constructor leaves.
        UiWorld w;
        UiWorld::set_param(74, 30);
        open(c.phase);
        // The lock and the run state are set only after the page is open; otherwise they would
        // already apply to the touch that opens it.
        UiWorld::set_param(141, c.lock);
        run_state = c.run;
        tap(c.zone);
        EXPECT_EQ(screen_code, c.screen);
        if (c.screen == SCREEN_VALUE_EDITOR || c.screen == SCREEN_COOKING_OPTIONS || c.screen == SCREEN_KEYBOARD) {
            EXPECT_EQ(previous_screen, SCREEN_LEVEL_COOKING) << "it returns to this page";
        }
        if (c.screen == SCREEN_DELAYED_START) {
            EXPECT_EQ(previous_screen, SCREEN_LEVELS) << "the delayed start returns to the level page";
            EXPECT_EQ(previous_page, PAGE_LEVELS);
        }
        if (c.screen == SCREEN_LEVELS) {
            EXPECT_EQ(current_page, PAGE_LEVELS);
        }
    }
}

TEST_F(LevelCooking, EachPassNamesTheLevelProgramAndTheBackKeyAndIdleReturn)
{
    open(UiWorld::make_phase(PHASE_CONVECTION, 180, 0, -1));
    // The mode is changed and the row zeroed after the page opened, so the 3 expected below (2 +
    // 1) can only have been written by this pass.
    level_mode = 2;
    machine_state.resume_row.MORVEL = 0;
    pass();
    EXPECT_EQ(machine_state.resume_row.MORVEL, 3) << "level_mode + 1";
    EXPECT_EQ(status_bar_kind, 2);
    // A maker's programme preheats by its own step, not by the manual slot
    // that binding its phase chose.
    recipe_from_builder = 1;
    // Starting from 2 proves that the pass itself puts the step at 8 while a maker's program is
    // loaded.
    auto_step_index = 2;
    pass();
    EXPECT_EQ(auto_step_index, 8);
    recipe_from_builder = 0;
    hi::back();
    pass();
    EXPECT_EQ(screen_code, SCREEN_LEVELS);

    level_mode = 1;
    open(UiWorld::make_phase(PHASE_CONVECTION, 180, 0, -1));
    // 31 seconds is one more than P74. It is counted from last_input_time, so the earlier passes
    // do not matter.
    now_time = last_input_time + 31;
    pass();
    EXPECT_EQ(screen_code, SCREEN_LEVELS) << "P74 seconds without input";
}

TEST_F(LevelCooking, TheChamberStaysAboveTheHighestCoreTargetAndModesAreNotBlocked)
{
    open(UiWorld::make_phase(PHASE_CONVECTION, 180, 0, -1));
    // Two probe levels, 70 and 62 degrees: the limit has to follow the higher one, giving 70 + 5 =
    // 75 as the lowest set temperature. The records are written by hand, so scan_levels has to run
    // before the tap for the page to see them.
    level_records[2].flags = LEVEL_CORE_PROBE;
    level_records[2].target = level_records[2].remaining = 70;
    level_records[5].flags = LEVEL_CORE_PROBE;
    level_records[5].target = level_records[5].remaining = 62;
    (void)scan_levels();
    tap(5);
    ASSERT_EQ(screen_code, SCREEN_VALUE_EDITOR);
    EXPECT_EQ(edit_min, 75) << "the highest core target and P145";
    EXPECT_EQ(edit_max, 300);

    // A maintenance request does not block the steam of a level program.
    UiWorld w;
    UiWorld::set_param(74, 30);
    open(UiWorld::make_phase(PHASE_CONVECTION, 180, 0, -1));
    // The request is raised after the page is open, so it is met by the mode touch alone. The mode
    // is compared under its mask because MODO_COT can carry other bits.
    maint_requests = MAINT_ANY;
    tap(3);
    EXPECT_EQ(phase_table[1].MODO_COT & PHASE_MODE_MASK, PHASE_STEAM);
    EXPECT_NE(screen_code, SCREEN_MODE_BLOCKED_NOTE);
}

TEST_F(LevelCooking, TheDoorOfARunningCycleTakesTheDoneTraysOut)
{
    open(UiWorld::make_phase(PHASE_CONVECTION, 180, 0, -1));
    // One level is done and one still has its full 20 minutes. The door event is set as a flag in
    // place of a real door, and a single pass must handle it.
    level_records[0].flags = LEVEL_TIMER | LEVEL_DONE;
    level_records[0].target = 10;
    level_records[1].flags = LEVEL_TIMER;
    level_records[1].target = level_records[1].remaining = 20;
    run_state = RUN_COOKING;
    set_cycle_flag(CF_DOOR_CHANGED);
    pass();
    // The whole flag word is compared: DONE gives way to STOPPED and the timer kind stays, while
    // the level still counting keeps its flags unchanged.
    EXPECT_EQ(level_records[0].flags, LEVEL_TIMER | LEVEL_STOPPED);
    EXPECT_EQ(level_records[1].flags, LEVEL_TIMER);
    EXPECT_EQ(screen_code, SCREEN_LEVEL_COOKING);
}

TEST_F(LevelCooking, AMakersProgramIsCopiedIntoTheUserRecipes)
{
    load_language_list();
    // The language is chosen before the string table is loaded, because the load reads the texts
    // of the current language.
    current_language = 0;
    load_string_table();
    open(UiWorld::make_phase(PHASE_COMBI, 180, 0, -1));
    // This comes after open, which sets the flag to 0 for a user's program.
    recipe_from_builder = 1;
    const std::u16string name = u"Breakfast trays";
    // The copy below writes no terminator, so the zeros filled in here are what end the name.
    working_recipe.recipe_name.fill(0);
    name.copy(working_recipe.recipe_name.data(), name.size());
    level_records[0].flags = LEVEL_TIMER;
    // The 8 minutes are what the query below looks for as the level's VALORE.
    level_records[0].target = level_records[0].remaining = 8;
    tap(13);
    EXPECT_EQ(recipe_db_error, RDB_OK);
    EXPECT_EQ(screen_code, SCREEN_USER_BOOK);
    // Row texts are held one place after the list cursor, so cursor 0 reads entry 1.
    EXPECT_EQ(narrow(list_row_texts[static_cast<std::size_t>(recipe_list_cursor) + 1]), "Breakfast trays")
        << "the user book on the copy";
    EXPECT_EQ(level_mode, 0) << "the working recipe is the manual one again";
    EXPECT_EQ(recipe_from_builder, 0);

    // The copy is a levels recipe of the user book, with its tray.
    sqlite3 *db = nullptr;
    // A connection of the test's own reads the database file, so the check covers what was stored
    // and not what the program holds in memory.
    ASSERT_EQ(sqlite3_open(root.host("/database/utente.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt *s = nullptr;
    // The recipe is found by its name in the language table, and the inner count takes only its
    // level rows with the value 8. The -1 lets SQLite read the statement up to its terminating
    // zero.
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT RICETTA.CATEGORIA, (SELECT COUNT(*) FROM LIVELLO WHERE LIVELLO.RICETTA = "
                                 "RICETTA.ID_RICETTA AND VALORE = 8) FROM RICETTA, LINGUA_RICETTA WHERE "
                                 "LINGUA_RICETTA.RICETTA = RICETTA.ID_RICETTA AND NOME = 'Breakfast trays'",
                                 -1, &s, nullptr),
              SQLITE_OK);
    // Columns can be read only once a step has returned a row, so a missing copy stops the test
    // here.
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 20);
    EXPECT_EQ(sqlite3_column_int(s, 1), 1);
    // The statement is finalized first, since sqlite3_close refuses with SQLITE_BUSY while one is
    // still open.
    sqlite3_finalize(s);
    sqlite3_close(db);
}
