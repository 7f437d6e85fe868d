// The recipe book, the phase lists and their editors against the default
// recipe books in a temporary root: the builders' pages and rows, the
// handlers driven with the input events of a pass, and the pages drawn and
// kept as pictures (PANEL_SCREENSHOT_DIR) for a person to look at; the
// cooking page of a maker's recipe with its pending edits.
#include "fb_png.h"
#include "recipe_fixture.h"

#include "control/board_keys.h"
#include "control/cycle_operations.h"
#include "control/phase_scan.h"
#include "control/tray_timers.h"
#include "data/machine_state.h"
#include "frame/input_devices.h"
#include "frame/program_frame.h"
#include "screen/display.h"
#include "screens/cooking_page.h"
#include "screens/level_pages.h"
#include "screens/phase_lists.h"
#include "screens/recipe_lists.h"
#include "screens/ui_text.h"
#include "statemachine/adjust_editors.h"
#include "statemachine/common_tail.h"
#include "statemachine/dial_editors.h"
#include "statemachine/phase_list_handlers.h"
#include "statemachine/recipe_book_handlers.h"
#include "statemachine/recipe_saving.h"
#include "statemachine/screen_dispatch.h"
#include "statemachine/screen_machine.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <span>
#include <string>

namespace {

// Without the variable the pictures go into the working directory.
std::string screenshot_dir()
{
    const char *dir = std::getenv("PANEL_SCREENSHOT_DIR");
    return dir ? dir : ".";
}

// Writes the back buffer as it stands, so call it right after the page to be kept was drawn. The
// result is dropped on purpose: a picture that cannot be written does not fail the test.
void keep_picture(const std::string &name)
{
    (void)back_buffer_to_png(std::span<const std::uint16_t>(&screen_back_buffer[0][0], 800 * 480),
                             screenshot_dir() + "/recipe_book_" + name + ".png");
}

// The input events of one pass: a touch of `zone`, encoder steps, keys.
void no_input()
{
    // The handlers read their input from globals, so an event left over from one pass would be
    // taken again by the next. The helpers below start by clearing them here, which also means
    // that they do not combine: the last one called before a pass decides its input.
    touch_flags = 0;
    button_code = BUTTON_NONE;
    button_injected = 0;
    encoder_steps = 0;
    encoder_delta = 0;
    key_code = 0;
    key_flags = 0;
    board_key_code = 0;
    board_key_flags = 0;
    board_key_repeat_code = 0;
    board_key_repeat_flags = 0;
    touch_latch = 0;
    // Equal times, so that no time has gone by since the last input.
    last_input_time = now_time = 1000;
}
// Sets the zone's code with its event flags but not touch_zone. A page that waits for the finger
// to lift needs that too, see tap_cooking_zone.
void touch(int zone)
{
    no_input();
    touch_flags = INPUT_EVENT | INPUT_ACTIVE;
    button_code = static_cast<std::uint16_t>(zone);
}
void turn(int steps)
{
    no_input();
    encoder_steps = static_cast<std::int16_t>(steps);
    encoder_delta = static_cast<std::int16_t>(steps);
}
void ok_key()
{
    no_input();
    key_code = 1;
    key_flags = INPUT_EVENT;
}
// One pass of the handler of the screen shown.
void pass() { (void)dispatch_screen(screen_code); }

// The screen, list and cycle state lives in globals that outlast a test. A test builds this world
// first and so starts idle, on the home screen, at phase 1, with no rows counted and no input
// waiting.
struct BookWorld : RecipeWorld {
    BookWorld()
    {
        set_param(74, 60);
        set_param(76, 1);
        run_state = RUN_IDLE;
        operating_mode = 0;
        current_phase = shown_phase = 1;
        list_half = 0;
        recipe_list_cursor = 0;
        recipe_list_count = 0;
        screen_code = SCREEN_HOME;
        no_input();
    }
    // The maker's recipe `name` of category `category` opened as from the recipe pages.
    void open_builder(const std::string &name, int category)
    {
        // The range query takes its category from the list rows, so the category goes into row 0
        // and category_index points there. The rows found come back with their texts one slot
        // further on: row i has its name in list_row_texts[i + 1].
        list_row_values[0] = category;
        category_index = 0;
        read_recipe_db(RECIPE_OP_LIST_BUILDER_RANGE);
        int row = -1;
        for (int i = 0; i < db_row_count; ++i)
            if (utf8(list_row_texts[static_cast<std::size_t>(i) + 1].data()) == name)
                row = i;
        // A fatal assertion in a helper leaves only the helper. The calling test carries on, so
        // its own checks after this call must catch a recipe that did not open.
        ASSERT_GE(row, 0) << name;
        // Row and name must both be set before the load, and the list can be shown only once the
        // load has filled the phase table.
        recipe_list_row = static_cast<std::uint16_t>(row);
        set_name_arg(name);
        phase_list_state = 0;
        read_recipe_db(RECIPE_OP_LOAD_BUILDER);
        ASSERT_EQ(recipe_db_error, RDB_OK);
        show_phase_list(0);
    }
};

} // namespace

// The expected angles fit (v - min) * 265 / (max - min), cut to a whole number and never below 5.
// For 48..68 at 49 that is 265 / 20 = 13; for 0..599 at 300 it is 79500 / 599 = 132. The range
// 60..60 has no width and must give 5 instead of dividing by zero.
TEST(DialNeedle, CoversTheWholeArcForWideAndNarrowRanges)
{
    struct Case {
        int min, max, v, want;
    };
    const Case cases[] = {
        {0, 599, 0, 5},     {0, 599, 300, 132}, {0, 599, 599, 265}, {0, 599, 598, 264},
        {90, 240, 165, 132}, {50, 250, 150, 132}, {32, 572, 302, 132}, {60, 60, 60, 5},
        {48, 68, 68, 265},  {48, 68, 49, 13},   {0, 1000, 2, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " v " << c.v);
        EXPECT_EQ(dial_needle_angle(c.v, c.min, c.max), c.want);
    }
    // Over a range wider than 265 the needle moves with the value.
    int last = 0;
    for (int v = 0; v <= 599; v += 50) {
        const int a = dial_needle_angle(v, 0, 599);
        EXPECT_GE(a, last);
        last = a;
    }
    // The loop above would also accept a needle that stays at 5. Dividing before multiplying would
    // cause just that, since 265 / 599 is 0 in whole numbers; this check rules it out.
    EXPECT_GT(dial_needle_angle(300, 0, 599), 100);
}

TEST(RecipePages, PagesOfNineKeepTheCursorOnItsPage)
{
    BookWorld w;
    struct Case {
        int total, page;
        int rows_on_page;
        std::string counter;
    };
    // Pages hold nine recipes, but a total of exactly ten stays on one page of ten. 18 makes two
    // full pages, and 19 makes three with a single recipe on the last.
    const Case cases[] = {{9, 0, 9, "1/1"}, {10, 0, 10, "1/1"}, {18, 0, 9, "1/2"}, {18, 1, 9, "2/2"},
                          {19, 2, 1, "3/3"}, {19, 1, 9, "2/3"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.total << " recipes, page " << c.page);
        recipe_page_total = static_cast<std::uint16_t>(c.total);
        recipe_list_cursor = static_cast<std::int16_t>(c.page * RECIPES_PER_PAGE);
        set_recipe_page(static_cast<std::uint8_t>(c.page));
        EXPECT_EQ(paged_list.count, c.rows_on_page);
        EXPECT_EQ(utf8(text_slots[3].data()), c.counter);
    }
    // The tenth recipe of a category of ten stays the tenth.
    recipe_page_total = 10;
    // Counted in nines, cursor 9 would be the first row of a second page. With ten recipes there
    // is no such page, so the cursor has to stay at 9 on the page that begins with recipe 0.
    recipe_list_cursor = 9;
    set_recipe_page(0);
    EXPECT_EQ(paged_list.cursor, 9);
    EXPECT_EQ(paged_list.first, 0);
}

TEST(RecipeLists, MultiSelectCountsWhatIsListedAndClearsEveryMark)
{
    BookWorld w;
    // The default book holds four user recipes and one levels recipe.
    RecipeWorld::set_param(184, 1);
    // Marks left in every slot, so that the loop below proves that opening the list clears them
    // beyond the four rows listed too.
    recipe_marks.fill(1);
    screen_code = SCREEN_RECIPE_MENU;
    // Despite its name this opens the selection page of the user book.
    show_favourite_select();
    EXPECT_EQ(screen_code, SCREEN_USER_BOOK);
    EXPECT_EQ(recipe_list_count, 4) << "the levels recipe is hidden under P184";
    for (int i = 0; i < MULTISELECT_ROWS; ++i)
        ASSERT_EQ(recipe_marks[static_cast<std::size_t>(i)], 0) << "row " << i;
    // Select all marks exactly the rows listed.
    show_recipe_multiselect(1, LIST_SOURCE_USER);
    EXPECT_EQ(marked_count, 4);
    // Index 3 is the last of the four rows listed and index 4 the first slot after them, so the
    // pair of checks pins where select-all stops.
    EXPECT_EQ(recipe_marks[3], 1);
    EXPECT_EQ(recipe_marks[4], 0);
    // A second select-all clears them.
    show_recipe_multiselect(1, LIST_SOURCE_USER);
    EXPECT_EQ(marked_count, 0);
    // A list read again counts anew (recipe_list_count 0) from what it lists.
    recipe_list_count = 0;
    show_recipe_multiselect(1, LIST_SOURCE_USER);
    EXPECT_EQ(recipe_list_count, 4);

    // With P184 at 0 the levels recipe is listed again, which makes five. The count is set to 0
    // first so that the list is read anew.
    RecipeWorld::set_param(184, 0);
    recipe_list_count = 0;
    show_favourite_select();
    EXPECT_EQ(recipe_list_count, 5);
    keep_picture("user_book");
}

TEST(RecipeLists, NoFavouriteShowsTheNoRecipesTextAndAFailedReadTheDatabaseError)
{
    BookWorld w;
    // The favourites are gathered from the user book and the maker's book, so the marks must go
    // from both before the list is empty.
    w.sql(kUserDb, "UPDATE RICETTA SET PREFERITI='N';");
    w.sql(kBuilderDb, "UPDATE RICETTA SET PREFERITI='N';");
    screen_code = SCREEN_HOME;
    show_favourites();
    EXPECT_EQ(screen_code, SCREEN_NO_RECIPES);
    EXPECT_EQ(list_return_screen, SCREEN_HOME);
    EXPECT_EQ(utf8(list_row_texts[1].data()), utf8(string_table[117].data()));

    // A book that cannot be read: the notice names the error and returns where the cook was.
    std::remove(w.root.host(kUserDb).c_str());
    // Another starting screen than in the first half, so that a return screen left from there
    // cannot pass the check below.
    screen_code = SCREEN_RECIPE_MENU;
    current_page = PAGE_RECIPE_MENU;
    show_favourite_select();
    EXPECT_EQ(screen_code, SCREEN_NO_RECIPES);
    EXPECT_EQ(list_return_screen, SCREEN_RECIPE_MENU);
    EXPECT_EQ(utf8(list_row_texts[1].data()), utf8(string_table[413].data()));
    EXPECT_NE(recipe_db_error, RDB_OK) << "the database alarm shows it too";
}

// The cells of the phase list are touch zones in columns of six: the zone is 2 + 6 * column + row,
// with column A as 0 and rows from 1. Column A of phase 2 is therefore 2 + 0 + 2 = 4, and its
// column B is 2 + 6 + 2 = 10.
TEST(PhaseList, MakersRecipeShowsItsDialsAndItsAdjustableColumnsOnly)
{
    BookWorld w;
    w.open_builder("Braised beef", 1); // adjust time phase=2 min=90 max=240
    EXPECT_EQ(screen_code, SCREEN_PHASE_LIST_EDITED);
    EXPECT_EQ(current_page, PAGE_PHASE_LIST_EDITED);
    EXPECT_EQ(pending_edit_count, 1);
    EXPECT_EQ(dial_value[0], 160) << "the whole timed cooking: 10 + 150 minutes";
    EXPECT_EQ(dial_value_kind[0], 4);
    keep_picture("phase_list_705");
    // Locked: column A of phase 2 refused, column B of phase 2 (its time) taken.
    touch(4);
    pass();
    EXPECT_EQ(screen_code, SCREEN_PHASE_LIST_EDITED);
    touch(10);
    pass();
    EXPECT_EQ(screen_code, SCREEN_DIAL_EDITOR_RUNNING);
    EXPECT_EQ(shown_phase, 2);
    EXPECT_EQ(edit_min, 90);
    EXPECT_EQ(edit_max, 240);
    keep_picture("time_editor_over_705");
    turn(20);
    pass();
    // The turn alone already writes the phase table: 150 + 20 steps = 170, inside 90..240. The OK
    // key that follows closes the editor and brings the list back with its mark for a changed
    // value.
    EXPECT_EQ(phase_table[2].SET_TIMER, 170);
    ok_key();
    pass();
    EXPECT_EQ(screen_code, SCREEN_PHASE_LIST_EDITED);
    EXPECT_EQ(pending_change_bits & 0x001, 0x001) << "the time differs from the stored one";
    EXPECT_EQ(utf8(name_text.data()).back(), '*');
}

TEST(PhaseList, AdjustmentDialEditsTheEntryOfTheDialThatOpenedIt)
{
    BookWorld w;
    w.open_builder("Roast beef", 1);
    // Two chamber adjustments of one kind on different phases.
    pending_edits[0] = {1, 0, 200, 250, 230, 230, 230, 101};
    pending_edits[1] = {2, 0, 120, 160, 140, 140, 140, 101};
    // Marks the third slot as unused, so that the count is 2 whatever edits the recipe itself
    // brought along.
    pending_edits[2] = {PENDING_EMPTY_PHASE, PENDING_EMPTY_KIND, 0, 0, 0, 0, 0, 0};
    // The phase table gets the values of the two entries, so that neither dial starts out as
    // changed.
    phase_table[1].SET_CAMERA = 230;
    phase_table[2].SET_CAMERA = 140;
    show_phase_list(0);
    ASSERT_EQ(pending_edit_count, 2);
    touch(41); // dial 2
    pass();
    ASSERT_EQ(screen_code, SCREEN_ADJUST_EDITOR);
    EXPECT_EQ(edit_value, 140);
    keep_picture("adjust_editor_dial2");
    turn(5);
    pass();
    ok_key();
    pass();
    // 140 + 5 steps = 145, inside the 120..160 of entry 1 but outside the 200..250 of entry 0.
    EXPECT_EQ(phase_table[2].SET_CAMERA, 145) << "dial 2 edits phase 2";
    EXPECT_EQ(phase_table[1].SET_CAMERA, 230) << "entry 1's phase is untouched";
    EXPECT_EQ(pending_edits[1].current, 145);
    EXPECT_EQ(pending_edits[0].current, 230);
    // A change of the second entry shows as 0x010, one of the first as 0x001. Comparing the whole
    // value also proves that the first entry is not marked.
    EXPECT_EQ(pending_change_bits, 0x010);
}

TEST(PhaseList, TimeDialOfTheRunningPhaseKeepsTheMinutesCooked)
{
    BookWorld w;
    w.open_builder("Braised beef", 1);
    phase_table[2].SET_TIMER = 60;
    // The range ends at 70, so the 30 steps below take the time from 60 only to 70.
    pending_edits[0] = {2, 1, 50, 70, 70, 60, 60, 104};
    show_phase_list(0);
    run_state = RUN_COOKING;
    current_phase = 2;
    phase_minutes_left = 55; // 5 minutes cooked
    touch(40);
    pass();
    ASSERT_EQ(screen_code, SCREEN_ADJUST_TIME_EDITOR);
    turn(30); // past the maximum of 70
    pass();
    EXPECT_EQ(phase_table[2].SET_TIMER, 70);
    // 70 minutes set less the 5 already cooked leave 65. Copying the new set time into the minutes
    // left would give 70 and cook those 5 minutes again.
    EXPECT_EQ(phase_minutes_left, 65) << "ten minutes more, not the whole phase time again";
    ok_key();
    pass();
    EXPECT_EQ(phase_minutes_left, 65);
    EXPECT_EQ(machine_state.resume_row.TIMER, 65) << "the resume record follows";
    run_state = RUN_IDLE;
}

TEST(PhaseList, PlainListFavouriteReturnsToItsOwnPageAndProbeChoiceEditsThePhaseTouched)
{
    BookWorld w;
    w.open_builder("Roast beef", 1); // phase 2: core, multi-probe
    // State 1 with no pending edits gives the plain list. The maker's recipe would otherwise open
    // on the page with the dials, and the return page checked below would be the wrong one.
    phase_list_state = 1;
    recipe_changed = 1;
    clear_pending_edits();
    show_phase_list(1);
    ASSERT_EQ(screen_code, SCREEN_PHASE_LIST);
    keep_picture("phase_list_706");
    touch(42);
    pass();
    EXPECT_EQ(screen_code, SCREEN_CONFIRM);
    // The notice goes back to whatever is recorded here, so it has to be the plain list and not
    // the edited one.
    EXPECT_EQ(previous_screen, SCREEN_PHASE_LIST);
    EXPECT_EQ(previous_page, PAGE_PHASE_LIST);
    EXPECT_EQ(w.count(kBuilderDb, "SELECT COUNT(*) FROM RICETTA WHERE PREFERITI='*' AND ID_RICETTA=101;"), 1);

    show_phase_list(1);
    // Set to the other phase on purpose: the 2 expected below can then come only from the row
    // touched.
    shown_phase = 1;
    touch(10); // column B of phase 2
    pass();
    EXPECT_EQ(screen_code, SCREEN_PROBE_CHOICE);
    EXPECT_EQ(shown_phase, 2);
    EXPECT_EQ(previous_screen, SCREEN_PHASE_LIST);
}

// Zone 42 flips to the next six phases and, after the last ones, back to the first. The bar value
// tells where the page stands: 1 when more phases follow, 2 on the last page, 3 when one page
// holds them all.
TEST(RunningOverview, PagesThroughSixPhasesAtATime)
{
    BookWorld w;
    struct Case {
        int phases;
        std::vector<int> halves; // the halves shown by successive flips from 0
        std::vector<int> bar;
    };
    const Case cases[] = {
        {6, {0, 0}, {3, 3}},
        {7, {0, 1, 0}, {1, 2, 1}},
        {15, {0, 1, 2, 0}, {1, 1, 2, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.phases << " phases");
        std::vector<TestPhase> phases(static_cast<std::size_t>(c.phases), TestPhase{1, 180, 0, 0, 10, 6, 0});
        w.set_working("Long recipe", phases);
        recipe_phase_count = static_cast<std::uint8_t>(c.phases);
        show_running_phases(0);
        for (std::size_t k = 0; k < c.halves.size(); ++k) {
            EXPECT_EQ(list_half, c.halves[k]) << "flip " << k;
            EXPECT_EQ(phase_bar_state, c.bar[k]) << "flip " << k;
            // The count has one entry more than the phases shown. With 15 phases the third page
            // shows 15 - 12 = 3 of them, so it is 4.
            const int rows = std::min(6, c.phases - 6 * list_half) + 1;
            EXPECT_EQ(list_row_count, rows);
            touch(42);
            pass();
        }
    }
    keep_picture("running_overview_712");
}

TEST(RunningOverview, HeaderClearsTheRemainingTimeOfAPhaseWithoutATime)
{
    BookWorld w;
    w.set_working("Two phases", {{1, 180, 0, 0, 20, 6, 0}, {1, 200, 0, 0, 30, 6, 0}});
    run_state = RUN_COOKING;
    current_phase = 1;
    total_minutes_left = 50;
    show_running_phases(0);
    EXPECT_EQ(left_minutes, 50);
    keep_picture("running_overview_cooking");
    // Only the phase loses its time; total_minutes_left still holds 50. The header must therefore
    // be cleared explicitly and not keep the figure of the drawing before.
    phase_table[1].SET_TIMER = 0;
    show_running_phases(0);
    EXPECT_EQ(left_hours, 0);
    EXPECT_EQ(left_minutes, 0) << "no stale remaining time";
    run_state = RUN_IDLE;
}

TEST(RecentRecipes, StartOverTheRunningOverviewStaysOnTheOverview)
{
    BookWorld w;
    w.set_working("Two phases", {{1, 180, 0, 0, 20, 6, 0}, {1, 200, 0, 0, 30, 6, 0}});
    show_running_phases(0);
    // Puts the working recipe into the recent ones, so that the choice opened from the overview
    // has a row to show.
    add_recent_recipe();
    touch(0);
    pass();
    ASSERT_EQ(screen_code, SCREEN_RECIPE_CHOICE);
    keep_picture("recent_recipes_704");
    no_input();
    board_key_code = BOARD_KEY_START_STOP;
    board_key_flags = INPUT_EVENT;
    pass();
    // The START key closes the choice and must lead back to the page it was opened over, not to a
    // cooking page.
    EXPECT_EQ(screen_code, SCREEN_RUNNING_PHASES);
}

TEST(RecipeBookPages, MenusAndListsAreDrawn)
{
    BookWorld w;
    show_recipe_menu();
    keep_picture("recipe_menu_784");
    show_recipe_management();
    // The number after the caption is the count of recipes in the user book, five here, padded to
    // three digits.
    EXPECT_EQ(utf8(text_slots[2].data()), utf8(string_table[377].data()) + " 005");
    keep_picture("recipe_management_721");
    screen_code = SCREEN_HOME;
    show_recipe_category(0);
    EXPECT_EQ(screen_code, SCREEN_CATEGORY_LIST_0);
    keep_picture("categories_732");
    touch(0);
    pass();
    EXPECT_EQ(screen_code, SCREEN_RECIPE_PAGES);
    EXPECT_EQ(recipe_page_total, 7);
    keep_picture("recipe_pages_733");
    screen_code = SCREEN_HOME;
    show_favourites();
    EXPECT_EQ(screen_code, SCREEN_FAVOURITES);
    keep_picture("favourites_785");
}

// A maker's recipe without modifiable values, and a levels recipe (which
// has none), open from the recipe pages without a database error.
TEST(RecipePages, RecipesWithoutModifiableValuesOpen)
{
    BookWorld w;
    struct Case {
        std::uint8_t group;
        int category_zone, recipe_zone;
        const char *name;
        std::uint8_t want_screen;
    };
    // The first case ends on the phase list and the second on the level page, since a levels
    // recipe has trays instead of phases to show. Both are reached by touches alone, through the
    // category list and the recipe pages, so the whole way to the load is covered.
    const Case cases[] = {
        {0, 0, 2, "Crisp pork belly", SCREEN_PHASE_LIST},
        {1, 6, 0, "Breakfast trays", SCREEN_LEVELS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        screen_code = SCREEN_HOME;
        // The cursor survives from the case before. Back at 0, the recipe zone counts from the
        // first page again.
        recipe_list_cursor = 0;
        show_recipe_category(c.group);
        touch(c.category_zone);
        pass();
        ASSERT_EQ(screen_code, SCREEN_RECIPE_PAGES);
        touch(c.recipe_zone);
        pass();
        EXPECT_EQ(screen_code, c.want_screen);
        EXPECT_EQ(recipe_db_error, RDB_OK) << "no database alarm";
        EXPECT_EQ(utf8(working_recipe.recipe_name.data()), c.name);
    }
}

// The back key of an idle level page returns to the list the program came
// from: the recipe pages of the level categories (even when the list rows
// were read for another list since), or the user book with its notice when
// the book is empty.
TEST(LevelPageBack, ReturnsToTheListOfTheProgram)
{
    BookWorld w;
    // A short press of the key is reported on its release, through the repeat code and not through
    // board_key_code. That is why only the repeat fields and the released flag are filled here.
    const auto back = [] {
        no_input();
        board_key_repeat_code = BOARD_KEY_HOME;
        board_key_repeat_flags = BOARD_KEY_SHORT_PRESS;
        board_key_flags = INPUT_RELEASED;
    };
    screen_code = SCREEN_HOME;
    show_recipe_category(1);
    touch(6); // tray timer programmes
    pass();
    ASSERT_EQ(screen_code, SCREEN_RECIPE_PAGES);
    touch(0);
    pass();
    ASSERT_EQ(screen_code, SCREEN_LEVELS);
    // A list read since (the user book read by a save) left other rows.
    list_row_values.fill(CATEGORY_USER);
    back();
    pass();
    EXPECT_EQ(screen_code, SCREEN_RECIPE_PAGES);
    // The list is read anew with the level categories. Using the rows overwritten above would have
    // listed the user book instead.
    EXPECT_EQ(recipe_page_total, 4) << "the programmes of categories 20 and 21";
    EXPECT_EQ(utf8(list_row_texts[1].data()), "Breakfast trays");

    // A levels recipe of the user book, opened from it; the book empty since.
    w.sql(kUserDb, "DELETE FROM RICETTA; DELETE FROM LINGUA_RICETTA; DELETE FROM FASE;");
    // Sets the origin by hand, because the book is already empty and the recipe can no longer be
    // opened from its list.
    recipe_origin_screen = SCREEN_USER_BOOK;
    setup_level_list(0);
    show_levels_half(0, 0);
    back();
    pass();
    EXPECT_EQ(screen_code, SCREEN_NO_RECIPES);
    // The list to go back to has no rows, so the notice takes its place, and leaving the notice
    // leads to manual cooking instead of the empty book.
    EXPECT_EQ(list_return_screen, SCREEN_MANUAL_COOKING);
    EXPECT_EQ(list_return_page, PAGE_COOKING);
}

namespace {

// Runs the list job that the handler started and waits for its child.
int finish_job()
{
    // Returns the raw wait status, which is 0 only for a child that exited with 0; without a job
    // it stays -1, so the callers' check for 0 fails. The test for a positive pid matters because
    // waitpid with 0 or -1 would wait for some other child.
    int status = -1;
    if (job_pid > 0)
        waitpid(job_pid, &status, 0);
    // Forgets the child just collected, so that a second call cannot wait for it again.
    job_pid = -1;
    return status;
}

} // namespace

TEST(UserBookJobs, DeleteTwoMarkedRecipesAndSelectAllWithHiddenLevelsRecipes)
{
    BookWorld w;
    const auto count_user = [&] { return w.count(kUserDb, "SELECT COUNT(*) FROM RICETTA WHERE ID_RICETTA>0;"); };
    ASSERT_EQ(count_user(), 5);
    screen_code = SCREEN_RECIPE_MENU;
    show_favourite_select();
    ASSERT_EQ(recipe_list_count, 5);
    // Rows by name: Apple crumble, House roast chicken, Jacket potatoes, Lunch trays, Steamed green beans.
    touch(0);
    pass();
    touch(2);
    pass();
    EXPECT_EQ(marked_count, 2);
    keep_picture("user_book_two_marked");
    // The deletion runs in a child process, so the database may be looked at only after finish_job
    // has waited for it.
    delete_selected_recipes_bg();
    EXPECT_EQ(finish_job(), 0);
    EXPECT_EQ(count_user(), 3);
    // Names are stored apart from the recipes, one row for each language, so both tables are
    // checked: the marked recipes must lose their names and the others keep theirs.
    EXPECT_EQ(w.count(kUserDb, "SELECT COUNT(*) FROM LINGUA_RICETTA WHERE NOME='Apple crumble' OR "
                               "NOME='Jacket potatoes';"),
              0);
    EXPECT_EQ(w.count(kUserDb, "SELECT COUNT(*) FROM LINGUA_RICETTA WHERE RICETTA=1;"), language_count)
        << "the recipe not marked keeps its names in every language";

    // With the levels recipes hidden, select-all deletes only what was listed.
    RecipeWorld::set_param(184, 1);
    screen_code = SCREEN_RECIPE_MENU;
    recipe_list_count = 0;
    show_favourite_select();
    // Three recipes are left, and one of them is the levels recipe now hidden, which leaves two
    // rows to select.
    ASSERT_EQ(recipe_list_count, 2);
    touch(13);
    pass();
    EXPECT_EQ(marked_count, 2);
    delete_selected_recipes_bg();
    EXPECT_EQ(finish_job(), 0);
    EXPECT_EQ(count_user(), 1);
    // One recipe is left at this point, so the query has a single row and its value is the
    // category of that recipe.
    EXPECT_EQ(w.count(kUserDb, "SELECT CATEGORIA FROM RICETTA WHERE ID_RICETTA>0;"), 20)
        << "the hidden levels recipe stays";
    RecipeWorld::set_param(184, 0);
}

// Of 17 recipes added the first two must drop out. With the newest on top, row 15 holds recipe 17
// - 14 = 3.
TEST(RecentRecipes, KeepTheLastFifteen)
{
    BookWorld w;
    for (int i = 1; i <= 17; ++i) {
        put_text(working_recipe.recipe_name, "Recipe " + std::to_string(i));
        add_recent_recipe();
    }
    // Replaces the working recipe only to have phases for the overview. It is not added to the
    // recent ones, so Recipe 17 stays on top.
    w.set_working("Two phases", {{1, 180, 0, 0, 20, 6, 0}, {1, 200, 0, 0, 30, 6, 0}});
    show_running_phases(0);
    touch(0);
    pass();
    ASSERT_EQ(screen_code, SCREEN_RECIPE_CHOICE);
    EXPECT_EQ(list_row_count, 15);
    EXPECT_EQ(utf8(list_row_texts[1].data()), "Recipe 17") << "newest first";
    EXPECT_EQ(utf8(list_row_texts[15].data()), "Recipe 3");
}

TEST(PhaseList, LastRowUnlocksTheRecipeAndStartKeepsTheList)
{
    BookWorld w;
    w.open_builder("Roast pork loin", 1); // two phases, a core adjustment on phase 2
    ASSERT_EQ(screen_code, SCREEN_PHASE_LIST_EDITED);
    ASSERT_EQ(recipe_phase_count, 2);
    // The last row is visible row 3: column A there is zone 5, column D zone 23.
    touch(5);
    pass();
    EXPECT_EQ(screen_code, SCREEN_PHASE_LIST) << "unlocked: the plain list, every value editable";
    EXPECT_EQ(phase_edit_unlocked, 1);
    // Unlocking gives up the adjustable values with their ranges, as each phase value can now be
    // edited directly.
    EXPECT_EQ(pending_edit_count, 0);
    touch(3); // column A of phase 1, refused while locked, now open
    pass();
    EXPECT_EQ(screen_code, SCREEN_DIAL_EDITOR);
    EXPECT_EQ(shown_phase, 1);
    ok_key();
    pass();
    EXPECT_EQ(screen_code, SCREEN_PHASE_LIST);
    no_input();
    board_key_code = BOARD_KEY_START_STOP;
    board_key_flags = INPUT_EVENT;
    pass();
    // START moves the list to state 4 and to phase 1 but leaves the same page on show.
    EXPECT_EQ(phase_list_state, 4);
    EXPECT_EQ(current_phase, 1);
    EXPECT_EQ(screen_code, SCREEN_PHASE_LIST);
}

// --- the cooking page of a maker's recipe (screen 14) ---------------------------------

namespace {

// Braised beef (phase 1 convection 250 degrees 10 minutes, phase 2 combi 140
// degrees 90 % 150 minutes), modified while idle so that every column of its
// phase list is open, with `edits` pending; then column C of phase n touched.
void open_makers_cooking_page(BookWorld &w, int n, std::initializer_list<PendingEdit> edits)
{
    // The limits that the tests below expect when no pending edit narrows them are among these
    // values: 30..250 for the temperature in combi, 30..130 in steam and 20..99 for the core.
    // Change them together.
    const std::pair<int, int> params[] = {{13, 100}, {41, 250}, {42, 130}, {49, 70}, {50, 99},
                                          {52, 20},  {80, 30},  {81, 30},  {145, 5}};
    for (const auto &[number, value] : params)
        RecipeWorld::set_param(number, value);
    w.open_builder("Braised beef", 1);
    // The back key of the cooking page goes to the phase list because an origin is set; with 0
    // here it goes home.
    recipe_origin_list = SCREEN_RECIPE_PAGES;
    // The recipe brings its own adjustable time, which has to go before the wanted edits are
    // written from slot 0 on. The recount comes after them, since the pages work with
    // pending_edit_count.
    clear_pending_edits();
    std::size_t i = 0;
    for (const PendingEdit &e : edits)
        pending_edits[i++] = e;
    count_pending_edits();
    recipe_changed = 1;
    phase_list_state = 3;
    show_phase_list(0);
    touch(14 + n);
    pass();
    // These assertions leave only this helper, so a test goes on even when the page did not open.
    ASSERT_EQ(screen_code, SCREEN_RECIPE_COOKING);
    ASSERT_EQ(shown_phase, n);
}

// A short press of a zone of the cooking page: the press, then the lift.
void tap_cooking_zone(int zone)
{
    // Some zones act when the finger lifts and not on the press, so touch_zone has to show the
    // finger first and then its absence. The second pass runs only if the page is still shown and
    // a button is held: after a change of screen it would reach the handler of the new page.
    touch(zone);
    touch_zone = static_cast<std::uint16_t>(zone);
    pass();
    if (screen_code == SCREEN_RECIPE_COOKING && held_button_pending) {
        no_input();
        touch_zone = TOUCH_NO_FINGER;
        pass();
    }
}

void start_key_pass()
{
    no_input();
    board_key_code = BOARD_KEY_START_STOP;
    board_key_flags = INPUT_EVENT;
    pass();
}

// The second number is the kind: 0 the chamber temperature, 1 the time, 2 the core temperature, 3
// the humidity. The next two are the range the editor may use, so this entry lets phase 2 run from
// 90 to 240 minutes.
constexpr PendingEdit kTimeOfPhase2{2, 1, 90, 240, 150, 150, 150, 104};
constexpr PendingEdit kCoreOfPhase1{1, 2, 48, 68, 60, 60, 60, 104};

} // namespace

// A phase ends either by time or by core temperature, so an adjustable one of the two closes the
// other, but only in its own phase. An entry also replaces the general limits of its editor with
// its own range.
TEST(RecipeCookingPage, PendingEditsBoundItsEditorsAndTheTimeAndCoreCloseEachOther)
{
    struct Case {
        const char *what;
        std::initializer_list<PendingEdit> edits;
        int phase;
        int zone;
        std::uint8_t screen; // after the zone
        std::int16_t min, max;
    };
    // Rows that expect SCREEN_RECIPE_COOKING are refusals: no editor opens, so their 0, 0 is never
    // compared.
    const Case cases[] = {
        {"time of phase 2: its adjustable range", {kTimeOfPhase2}, 2, 6, SCREEN_TIME_EDITOR, 90, 240},
        {"core of phase 2: closed by its adjustable time", {kTimeOfPhase2}, 2, 7, SCREEN_RECIPE_COOKING, 0, 0},
        {"core of phase 1: the time of another phase leaves it open", {kTimeOfPhase2}, 1, 7, SCREEN_VALUE_EDITOR,
         20, 99},
        {"core of phase 1: its adjustable range", {kCoreOfPhase1}, 1, 7, SCREEN_VALUE_EDITOR, 48, 68},
        {"time of phase 1: closed by its adjustable core", {kCoreOfPhase1}, 1, 6, SCREEN_RECIPE_COOKING, 0, 0},
        {"set temperature: its adjustable range", {{2, 0, 120, 160, 140, 140, 140, 104}}, 2, 5, SCREEN_VALUE_EDITOR,
         120, 160},
        {"humidity: its adjustable range", {{2, 3, 60, 95, 90, 90, 90, 104}}, 2, 9, SCREEN_VALUE_EDITOR, 60, 95},
        {"set temperature without an edit: the range of combi", {kCoreOfPhase1}, 2, 5, SCREEN_VALUE_EDITOR, 30, 250},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BookWorld w;
        open_makers_cooking_page(w, c.phase, c.edits);
        tap_cooking_zone(c.zone);
        ASSERT_EQ(screen_code, c.screen);
        EXPECT_EQ(previous_screen, SCREEN_RECIPE_COOKING);
        if (c.screen == SCREEN_RECIPE_COOKING)
            continue;
        EXPECT_EQ(edit_min, c.min);
        EXPECT_EQ(edit_max, c.max);
        if (c.screen == SCREEN_VALUE_EDITOR) {
            // The starting value must lie inside the range too, even where the phase had no value
            // of this kind before.
            EXPECT_GE(edit_value, edit_min);
            EXPECT_LE(edit_value, edit_max);
        } else {
            EXPECT_EQ(time_edit_limited, 1);
        }
    }

    // The adjustable time moved past its maximum stops there, and the name
    // is marked as holding an unsaved adjustment.
    BookWorld w;
    open_makers_cooking_page(w, 2, {kTimeOfPhase2});
    tap_cooking_zone(6);
    // 150 + 200 steps would be 350, far past the top of the range, so the time has to stop at 240.
    turn(200);
    pass();
    EXPECT_EQ(phase_table[2].SET_TIMER, 240);
    ok_key();
    pass();
    EXPECT_EQ(screen_code, SCREEN_RECIPE_COOKING);
    EXPECT_EQ(pending_change_bits, 0x001);
    EXPECT_EQ(utf8(name_text.data()), "Braised beef*");
    keep_picture("cooking_page_14_time_adjusted");
}

TEST(RecipeCookingPage, RunningPhaseWithFewerMinutesLeftThanItsRangeShowsThemFixed)
{
    BookWorld w;
    open_makers_cooking_page(w, 2, {{2, 1, 20, 240, 150, 150, 150, 104}});
    run_state = RUN_COOKING;
    current_phase = 2;
    phase_minutes_left = 12;
    tap_cooking_zone(6);
    ASSERT_EQ(screen_code, SCREEN_TIME_EDITOR);
    EXPECT_EQ(edit_value, 12) << "the minutes left, not the range's minimum";
    EXPECT_EQ(edit_min, 12);
    EXPECT_EQ(edit_max, 12);
    EXPECT_EQ(time_minutes, 12);
    turn(5);
    pass();
    ok_key();
    pass();
    EXPECT_EQ(phase_minutes_left, 12) << "a fixed editor stores nothing";
    run_state = RUN_IDLE;
}

// Steam sets the chamber to 100 degrees. The range 120..160 cannot hold that, so its entry goes,
// and so does the humidity of the same phase; the entry of the other phase is not concerned.
TEST(RecipeCookingPage, SteamDropsTheEditsItMakesInvalid)
{
    // The set temperature (its range above steam's) and the humidity of phase
    // 2 go, the core of phase 1 stays; the "*" follows the recount.
    BookWorld w;
    open_makers_cooking_page(w, 2,
                             {{2, 0, 120, 160, 150, 140, 140, 104}, kCoreOfPhase1, {2, 3, 60, 95, 80, 90, 90, 104}});
    // Makes sure that a change was marked before, or the 0 expected after the tap would prove
    // nothing.
    ASSERT_NE(pending_change_bits, 0);
    // Cleared so that the 1 checked below can come only from the tap.
    recipe_changed = 0;
    tap_cooking_zone(3);
    EXPECT_EQ(phase_table[2].MODO_COT & PHASE_MODE_MASK, PHASE_STEAM);
    EXPECT_EQ(phase_table[2].SET_CAMERA, 100);
    EXPECT_EQ(pending_edit_count, 1);
    // The core entry was second of three and is now first: the entries left move up, leaving no
    // gap before them.
    EXPECT_EQ(pending_edits[0].phase, 1);
    EXPECT_EQ(pending_edits[0].kind, 2);
    EXPECT_EQ(pending_change_bits, 0);
    EXPECT_EQ(recipe_changed, 1);
    EXPECT_EQ(auto_step_index, 8) << "a maker's recipe keeps its own preheat";
    // The set-temperature editor opens in the next pass, with steam's range.
    no_input();
    // The handler asks for the next button through injected_button. The test hands it back as the
    // input of the following pass, flagged as injected, to open the editor.
    button_code = injected_button;
    button_injected = 1;
    pass();
    ASSERT_EQ(screen_code, SCREEN_VALUE_EDITOR);
    EXPECT_EQ(edit_min, 30);
    EXPECT_EQ(edit_max, 130);

    // A set-temperature range that steam's temperature still reaches stays.
    BookWorld w2;
    // 100 lies inside 90..160, so this entry survives the same tap that dropped 120..160.
    open_makers_cooking_page(w2, 2, {{2, 0, 90, 160, 140, 140, 140, 104}});
    tap_cooking_zone(3);
    EXPECT_EQ(pending_edit_count, 1);
    EXPECT_EQ(pending_edits[0].kind, 0);
}

TEST(RecipeCookingPage, SaveCopiesTheRecipeIntoTheUserBookOrSaysTheBookIsFull)
{
    BookWorld w;
    open_makers_cooking_page(w, 1, {kTimeOfPhase2});
    // Differs from the stored 150, so the 200 read back from the copy proves that the working
    // values are saved and not the maker's.
    phase_table[2].SET_TIMER = 200;
    tap_cooking_zone(13);
    ASSERT_EQ(screen_code, SCREEN_USER_BOOK);
    EXPECT_EQ(current_page, PAGE_RECIPE_MULTISELECT);
    ASSERT_GE(list_selected_row, 0);
    EXPECT_EQ(utf8(list_item_text(list_selected_row).data()), "Braised beef") << "the copy is the row selected";
    EXPECT_EQ(w.count(kUserDb, "SELECT COUNT(*) FROM LINGUA_RICETTA WHERE ID_LINGUA='EN' AND NOME='Braised beef';"), 1);
    EXPECT_EQ(w.count(kUserDb, "SELECT SET_TIMER FROM FASE WHERE N_FASE=2 AND RICETTA=(SELECT RICETTA FROM "
                               "LINGUA_RICETTA WHERE ID_LINGUA='EN' AND NOME='Braised beef');"),
              200);
    // Once the copy is stored the working recipe is reset, which an empty mode in phase 1 shows.
    EXPECT_EQ(phase_table[1].MODO_COT, 0) << "the working recipe is the manual one again";
    keep_picture("cooking_page_14_saved");

    // A full book: the notice over the cooking page, nothing stored, no database alarm.
    BookWorld full;
    // Adds 401 names, with ids 1000 to 1400, and no recipes or phases. The names alone are enough
    // to make the book count as full.
    full.sql(kUserDb, "WITH RECURSIVE n(i) AS (SELECT 1000 UNION ALL SELECT i + 1 FROM n WHERE i < 1400) "
                      "INSERT INTO LINGUA_RICETTA SELECT 'EN', i, 'Recipe ' || i FROM n;");
    const long long before = full.count(kUserDb, "SELECT COUNT(*) FROM LINGUA_RICETTA;");
    open_makers_cooking_page(full, 1, {kTimeOfPhase2});
    tap_cooking_zone(13);
    EXPECT_EQ(screen_code, SCREEN_CONFIRM);
    EXPECT_EQ(utf8(confirm_lines[0].data()), utf8(string_table[415].data()));
    EXPECT_EQ(utf8(confirm_lines[1].data()), utf8(string_table[416].data()));
    EXPECT_EQ(previous_screen, SCREEN_RECIPE_COOKING);
    EXPECT_EQ(previous_page, PAGE_COOKING);
    // A full book is an ordinary refusal with its own notice, so it must not raise the database
    // alarm.
    EXPECT_EQ(recipe_db_error, RDB_OK);
    EXPECT_EQ(full.count(kUserDb, "SELECT COUNT(*) FROM LINGUA_RICETTA;"), before);
    EXPECT_EQ(phase_table[1].MODO_COT & PHASE_MODE_MASK, PHASE_CONVECTION) << "the recipe stays on its page";
}

TEST(RecipeCookingPage, BackAndStartReturnToThePhaseList)
{
    BookWorld w;
    open_makers_cooking_page(w, 2, {kTimeOfPhase2});
    // Both marks are cleared by hand, and a pass without input has to set them again: the page
    // renews them as it runs, not only when it is opened.
    recipe_from_builder = 0;
    machine_state.resume_row.MORVEL = 0;
    no_input();
    pass();
    EXPECT_EQ(recipe_from_builder, 1);
    EXPECT_EQ(machine_state.resume_row.MORVEL, 1) << "the resume row names a maker's recipe";
    EXPECT_EQ(auto_step_index, 8);
    no_input();
    board_key_repeat_code = BOARD_KEY_HOME;
    board_key_repeat_flags = BOARD_KEY_SHORT_PRESS;
    board_key_flags = INPUT_RELEASED | INPUT_EVENT;
    pass();
    EXPECT_EQ(screen_code, SCREEN_PHASE_LIST_EDITED);
    // The page was open on phase 2, but leaving it puts the shown phase back to the current one.
    EXPECT_EQ(shown_phase, current_phase);

    // START with no cycle: the phase list, with phase 1, where the cycle runs.
    BookWorld w2;
    open_makers_cooking_page(w2, 2, {kTimeOfPhase2});
    start_key_pass();
    EXPECT_EQ(screen_code, SCREEN_PHASE_LIST_EDITED);
    EXPECT_EQ(phase_list_state, 4);
    // The cycle starts at phase 1 although the page showed phase 2 when the key was pressed.
    EXPECT_EQ(current_phase, 1);
    EXPECT_EQ(shown_phase, 1);

    // Opened from no list: home; a running cycle keeps its recipe.
    for (const std::uint8_t run : {RUN_IDLE, RUN_COOKING}) {
        SCOPED_TRACE(run == RUN_IDLE ? "idle" : "cooking");
        BookWorld w3;
        open_makers_cooking_page(w3, 1, {kTimeOfPhase2});
        recipe_origin_list = 0;
        run_state = run;
        no_input();
        board_key_repeat_code = BOARD_KEY_HOME;
        board_key_repeat_flags = BOARD_KEY_SHORT_PRESS;
        board_key_flags = INPUT_RELEASED | INPUT_EVENT;
        pass();
        EXPECT_EQ(screen_code, SCREEN_HOME);
        // Going home while idle empties the working recipe, so the mode of phase 1 becomes 0.
        // While cooking it must stay, because the cycle still runs from that table.
        EXPECT_EQ(phase_table[1].MODO_COT != 0, run == RUN_COOKING);
        run_state = RUN_IDLE;
        operating_mode = 0;
    }
}

TEST(RecipeCookingPage, ZonesThatDifferFromTheManualPage)
{
    struct Case {
        const char *what;
        std::uint8_t run;
        int zone;
        std::uint8_t screen;
    };
    const Case cases[] = {
        {"recently used: nothing", RUN_IDLE, 0, SCREEN_RECIPE_COOKING},
        {"preheat offer: nothing", RUN_IDLE, 19, SCREEN_RECIPE_COOKING},
        {"delayed start while its programmed start waits", RUN_PAUSED, 12, SCREEN_DELAYED_START},
        {"delayed start refused while cooking", RUN_COOKING, 12, SCREEN_RECIPE_COOKING},
        {"save refused while cooking", RUN_COOKING, 13, SCREEN_RECIPE_COOKING},
        {"overview: the phase list", RUN_IDLE, 20, SCREEN_PHASE_LIST_EDITED},
        {"phase selector", RUN_IDLE, 1, SCREEN_PHASE_OPTIONS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BookWorld w;
        open_makers_cooking_page(w, 1, {kTimeOfPhase2});
        run_state = c.run;
        // The paused state alone does not tell a programmed start from other pauses; the operating
        // mode does. It is set only after the page is open, because opening it needs an idle
        // machine at phase 1.
        if (c.run == RUN_PAUSED)
            operating_mode = MODE_DELAYED_START; // a programmed start
        tap_cooking_zone(c.zone);
        EXPECT_EQ(screen_code, c.screen);
        if (c.screen == SCREEN_DELAYED_START) {
            EXPECT_EQ(popup_offset_x, 0);
            EXPECT_EQ(popup_offset_y, -310);
            EXPECT_EQ(previous_screen, SCREEN_RECIPE_COOKING);
        }
        // Put back so that the run state and mode do not reach the next test.
        run_state = RUN_IDLE;
        operating_mode = 0;
    }
}

// Slots 3 to 6 hold the captions of columns A to D, strings 28 to 31, but popups write to the same
// slots. They are overwritten just once, before the first state, so state 3 has to restore the
// headers and states 4 and 5 have to keep them.
TEST(PhaseList, ColumnHeadersStayWhenAPopupUsedTheirSlotsBeforeTheCycleStarted)
{
    BookWorld w;
    w.set_working("Two phases", {{1, 180, 0, 0, 20, 6, 0}, {1, 200, 0, 0, 30, 6, 0}});
    show_phase_list(1);
    // A popup between the list and the start of the cycle (its lines and captions).
    for (int slot = 3; slot <= 6; ++slot)
        set_language_text(text_slots[static_cast<std::size_t>(slot)], 175);
    for (std::uint8_t state : {std::uint8_t{3}, std::uint8_t{4}, std::uint8_t{5}}) {
        phase_list_state = state;
        run_state = state == 4 ? RUN_COOKING : RUN_IDLE;
        show_phase_list(1);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(utf8(text_slots[static_cast<std::size_t>(3 + k)].data()), utf8(string_table[28 + k].data()))
                << "state " << int(state) << ", header " << k;
    }
    run_state = RUN_IDLE;
}

// Showing the list marks the input of the pass as consumed. A running list that was shown again in
// each pass would therefore swallow the touches meant for its cells.
TEST(PhaseList, ARunningListIsNotBuiltAgainEveryPassAndTakesItsTouches)
{
    BookWorld w;
    w.open_builder("Braised beef", 1);
    recipe_origin_list = SCREEN_RECIPE_PAGES;
    touch(5); // the last row: unlocked, every column open
    pass();
    ASSERT_EQ(screen_code, SCREEN_PHASE_LIST);
    run_state = RUN_COOKING;
    phase_list_state = 4;
    current_phase = 1;
    show_phase_list(1);
    // The flags are cleared before each pass, so a consumed mark found afterwards was set in that
    // pass. The common tail runs as well, because a rebuild could come from there and not only
    // from the handler.
    for (int k = 0; k < 3; ++k) {
        no_input();
        pass();
        run_common_tail();
        EXPECT_FALSE(touch_flags & INPUT_CONSUMED) << "pass " << k << ": the list was shown again";
    }
    touch(16); // phase 2, column C
    pass();
    EXPECT_EQ(screen_code, SCREEN_RECIPE_COOKING);
    EXPECT_EQ(shown_phase, 2);
    run_state = RUN_IDLE;
}
