// The recipe lists against real books: the user's list with hidden tray
// recipes and its limit of 400, the category lists, the favourites of both
// books merged by name, the recently used ring, dishes and dish levels, and
// lists that cannot be read keeping their error.
#include "recipe_fixture.h"

namespace {

// These values go into TestPhase::mode, which add_user_recipe writes as the third column of a FASE
// row.
constexpr int COMBI = 2, STEAM = 4;

// Slot 0 of the text table is not a list row, so row r is read from slot r + 1. Nothing checks
// `rows` against db_row_count: slots beyond it may hold older text, so assert the count before
// calling this.
std::vector<std::string> row_texts(int rows)
{
    std::vector<std::string> out;
    for (int r = 0; r < rows; ++r)
        out.push_back(utf8(list_row_texts[static_cast<std::size_t>(r) + 1].data()));
    return out;
}

// Values are indexed from 0, one lower than the texts: the row whose text is in slot 1 has its
// value in entry 0. The result is a copy, so a later read cannot change it.
std::vector<std::int32_t> row_values(int rows)
{
    return {list_row_values.begin(), list_row_values.begin() + rows};
}

// The names, phases, probe rows and levels are deleted along with the recipes, so a test can
// insert low recipe numbers again without meeting rows of the default installation.
void empty_user_book(const RecipeWorld &w)
{
    w.sql(kUserDb, "DELETE FROM RICETTA; DELETE FROM LINGUA_RICETTA; DELETE FROM FASE; DELETE FROM MULTISONDA;"
                   "DELETE FROM LIVELLO; DELETE FROM LINGUA_LIVELLO;");
}

} // namespace

TEST(RecipeLists, UserRecipesHideTrayRecipesOnRequest)
{
    RecipeWorld w;
    empty_user_book(w);
    w.add_user_recipe(1, {{"EN", "A"}}, {{STEAM, 100, 0, 0, 5, 3, 0}});
    w.add_user_recipe(2, {{"EN", "B"}}, {{COMBI, 170, 0, 30, -1, 4, 0}}, 20);
    // The second name must not make a fourth row: the list takes the names of the current
    // language, here English.
    w.add_user_recipe(3, {{"EN", "C"}, {"IT", "Ci"}}, {{STEAM, 100, 0, 0, 5, 3, 0}});

    read_recipe_db(RECIPE_OP_LIST_USER);
    EXPECT_EQ(recipe_db_error, RDB_OK);
    ASSERT_EQ(db_row_count, 3);
    EXPECT_EQ(row_texts(3), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(row_values(3), (std::vector<std::int32_t>{9, 20, 9}));

    // With parameter 184 at 1 the category 20 recipe, B, drops out and C moves up to row 2 with no
    // gap.
    RecipeWorld::set_param(184, 1);
    read_recipe_db(RECIPE_OP_LIST_USER);
    ASSERT_EQ(db_row_count, 2);
    EXPECT_EQ(row_texts(2), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(row_values(2), (std::vector<std::int32_t>{9, 9}));

    // An empty book: no rows, text 236, no error.
    empty_user_book(w);
    read_recipe_db(RECIPE_OP_LIST_USER);
    EXPECT_EQ(recipe_db_error, RDB_OK);
    EXPECT_EQ(db_row_count, 0);
    // The "No data" text stands in slot 1 although the count is 0, so the count, not the text,
    // tells whether there is a row.
    EXPECT_EQ(utf8(list_row_texts[1].data()), "No data");
}

TEST(RecipeLists, UserListLimitOf400)
{
    RecipeWorld w;
    for (const int n : {400, 401}) {
        SCOPED_TRACE(n);
        empty_user_book(w);
        // The recursive query numbers the recipes 1 to n. The names are padded to three digits so
        // that text order equals number order, which puts R400 in row 400 and leaves R401 as the
        // one cut off.
        w.sql(kUserDb, "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " + std::to_string(n) +
                           ") INSERT INTO RICETTA SELECT i, 9, 0, 'N' FROM k;"
                           "INSERT INTO LINGUA_RICETTA SELECT 'EN', ID_RICETTA, printf('R%03d', ID_RICETTA) FROM RICETTA;");
        read_recipe_db(RECIPE_OP_LIST_USER);
        EXPECT_EQ(db_row_count, 400);
        // The book already counts as full at exactly 400, with no error. Only the 401st recipe,
        // which no longer fits the list, raises RDB_USER_FULL.
        EXPECT_EQ(user_db_full, 1);
        EXPECT_EQ(recipe_db_error, n == 400 ? RDB_OK : RDB_USER_FULL);
        EXPECT_EQ(utf8(list_row_texts[400].data()), "R400");
    }
}

TEST(RecipeLists, FailuresKeepTheirError)
{
    RecipeWorld w;
    // A broken user book: the list fails visibly, not as an empty list.
    w.sql(kUserDb, "DROP TABLE LINGUA_RICETTA;");
    read_recipe_db(RECIPE_OP_LIST_USER);
    EXPECT_EQ(recipe_db_error, RDB_LIST_FAILED);
    EXPECT_EQ(db_row_count, 0);
    EXPECT_EQ(utf8(list_row_texts[1].data()), "No data");

    // Favourites: the maker's favourites are listed, the user book's failure kept.
    read_recipe_db(RECIPE_OP_LIST_FAVOURITES);
    EXPECT_EQ(recipe_db_error, RDB_LIST_FAILED);
    EXPECT_EQ(db_row_count, 5);
    EXPECT_EQ(utf8(list_row_texts[1].data()), "Baguettes");

    // A locked maker's book.
    DbLock lock(w.root, kBuilderDb);
    read_recipe_db(RECIPE_OP_LIST_CATEGORIES_LOW);
    EXPECT_EQ(recipe_db_error, RDB_LIST_FAILED);
    EXPECT_EQ(recipe_db_rc, SQLITE_BUSY);
}

TEST(RecipeLists, Categories)
{
    RecipeWorld w;
    read_recipe_db(RECIPE_OP_LIST_CATEGORIES_LOW);
    ASSERT_EQ(db_row_count, 7);
    EXPECT_EQ(row_texts(2), (std::vector<std::string>{"Meat", "Poultry"}));
    EXPECT_EQ(row_values(7), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7}));

    read_recipe_db(RECIPE_OP_LIST_CATEGORIES_MID);
    EXPECT_EQ(row_values(db_row_count), (std::vector<std::int32_t>{11, 12, 13, 14, 15, 16, 20, 30, 40}));
    RecipeWorld::set_param(184, 1);
    read_recipe_db(RECIPE_OP_LIST_CATEGORIES_MID);
    EXPECT_EQ(row_values(db_row_count), (std::vector<std::int32_t>{11, 12, 13, 14, 15, 16, 30, 40}));
    read_recipe_db(RECIPE_OP_LIST_CATEGORIES_30S);
    EXPECT_EQ(row_values(db_row_count), (std::vector<std::int32_t>{31, 32}));
    // Category names follow current_language, but fixed texts such as "Nessun dato" come from the
    // string table, which has to be loaded again after the switch.
    current_language = 1;
    load_string_table();
    read_recipe_db(RECIPE_OP_LIST_CATEGORIES_40S);
    EXPECT_EQ(row_texts(db_row_count), (std::vector<std::string>{"Secondi per banchetti", "Contorni per banchetti"}));

    // Twelve rows in range: ten are listed.
    w.sql(kBuilderDb, "DELETE FROM LINGUA_CATEGORIA;"
                      "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 12)"
                      "  INSERT INTO LINGUA_CATEGORIA SELECT 'IT', 40 + i, printf('C%d', i), i FROM k;");
    read_recipe_db(RECIPE_OP_LIST_CATEGORIES_MID);
    EXPECT_EQ(db_row_count, 0) << "41-49 have a list of their own; 50 and above are out of range";
    EXPECT_EQ(utf8(list_row_texts[1].data()), "Nessun dato");
    // Subtracting 29 turns 41 to 52 into 12 to 23. The old and new ranges do not overlap, so no
    // row takes a number that another still has. Parameter 184 is still 1 from above, which is why
    // 20 stays hidden.
    w.sql(kBuilderDb, "UPDATE LINGUA_CATEGORIA SET CATEGORIA = CATEGORIA - 29;"); // 12 to 23
    read_recipe_db(RECIPE_OP_LIST_CATEGORIES_MID);
    EXPECT_EQ(row_values(db_row_count), (std::vector<std::int32_t>{12, 13, 14, 15, 16, 17, 18, 19, 22, 23}))
        << "20 (hidden) and 21 are dropped, ten kept rows end the list";
}

TEST(RecipeLists, MakersRecipesOfACategory)
{
    RecipeWorld w;
    // The category to list comes from the value of the chosen list row: current_category is 20
    // only after the read.
    w.set_list_row(0, "Tray timer programmes", 20);
    category_index = 0;
    recipe_category_flags[2] = 1;
    read_recipe_db(RECIPE_OP_LIST_BUILDER_RANGE);
    EXPECT_EQ(current_category, 20);
    ASSERT_EQ(db_row_count, 4) << "categories 20 and 21 together";
    EXPECT_EQ(row_texts(4), (std::vector<std::string>{"Breakfast trays", "Vegetables by tray", "Free tray timers",
                                                     "Banquet plates, two columns"}));
    // Icons are indexed from 0 like the values, so entries 2 and 3 belong to "Free tray timers"
    // and "Banquet plates, two columns".
    EXPECT_EQ(list_row_icons[2], 9);
    EXPECT_EQ(list_row_icons[3], 21);

    w.set_list_row(0, "Meat", 1);
    read_recipe_db(RECIPE_OP_LIST_BUILDER_RANGE);
    EXPECT_EQ(db_row_count, 7);
    EXPECT_EQ(utf8(list_row_texts[1].data()), "Roast beef") << "in the book's order";
    // The flag was set to 1 by hand at the start of the test and must be gone once category 1 is
    // listed.
    EXPECT_EQ(recipe_category_flags[2], 0);
}

TEST(RecipeLists, FavouritesOfBothBooksMergeByName)
{
    RecipeWorld w;
    empty_user_book(w);
    // The default favourites are cleared first, so the maker's side of the merge is exactly Beef
    // in category 1 and Pork in category 2.
    w.sql(kBuilderDb, "UPDATE RICETTA SET PREFERITI='N';"
                      "INSERT INTO RICETTA VALUES(9101, 1, 0, '*', 0, 1), (9102, 2, 0, '*', 0, 1);"
                      "INSERT INTO LINGUA_RICETTA VALUES('EN', 9101, 'Beef'), ('EN', 9102, 'Pork');");
    w.add_user_recipe(1, {{"EN", "Apple"}}, {{STEAM, 100, 0, 0, 5, 3, 0}});
    w.add_user_recipe(2, {{"EN", "Beef"}}, {{COMBI, 170, 0, 30, -1, 4, 0}}, 21);
    w.sql(kUserDb, "UPDATE RICETTA SET PREFERITI='*';");

    read_recipe_db(RECIPE_OP_LIST_FAVOURITES);
    EXPECT_EQ(recipe_db_error, RDB_OK);
    ASSERT_EQ(db_row_count, 4);
    // Equal names are both kept, not folded into one row. The values tell them apart: 21 is the
    // category of the user's Beef, 1 that of the maker's.
    EXPECT_EQ(row_texts(4), (std::vector<std::string>{"Apple", "Beef", "Beef", "Pork"}));
    EXPECT_EQ(row_values(4), (std::vector<std::int32_t>{9, 21, 1, 2})) << "the user's Beef first";
    // The slot after the last row is empty, so the text list also has an end mark of its own.
    EXPECT_EQ(list_row_texts[5][0], 0);

    w.sql(kBuilderDb, "UPDATE RICETTA SET PREFERITI='N';");
    w.sql(kUserDb, "UPDATE RICETTA SET PREFERITI='N';");
    read_recipe_db(RECIPE_OP_LIST_FAVOURITES);
    EXPECT_EQ(db_row_count, 0);
    EXPECT_EQ(utf8(list_row_texts[1].data()), "No data");
}

TEST(RecipeLists, RecentlyUsedRingListsAllItKeeps)
{
    RecipeWorld w;
    read_recipe_db(RECIPE_OP_LIST_RECENT);
    EXPECT_EQ(db_row_count, 0);
    EXPECT_EQ(utf8(list_row_texts[1].data()), "No data");

    // The ring keeps 15 names, so adding 17 drops recipes 1 and 2 and leaves 17 down to 3, newest
    // first. The name is taken from the working recipe, not from recipe_name_arg.
    for (int i = 1; i <= 17; ++i) {
        put_text(working_recipe.recipe_name, "Recipe " + std::to_string(i));
        write_recipe_db(RECIPE_OP_ADD_RECENT);
    }
    read_recipe_db(RECIPE_OP_LIST_RECENT);
    ASSERT_EQ(db_row_count, 15) << "all 15 kept after the ring wrapped";
    const auto texts = row_texts(15);
    EXPECT_EQ(texts.front(), "Recipe 17");
    EXPECT_EQ(texts[1], "Recipe 16");
    EXPECT_EQ(texts.back(), "Recipe 3");
    EXPECT_EQ(row_values(15), std::vector<std::int32_t>(15, 9));

    // A name still kept is not added again, wherever its slot.
    put_text(working_recipe.recipe_name, "Recipe 5");
    write_recipe_db(RECIPE_OP_ADD_RECENT);
    read_recipe_db(RECIPE_OP_LIST_RECENT);
    EXPECT_EQ(db_row_count, 15);
    // Adding a kept name does not move it to the front either: Recipe 17 stays first.
    EXPECT_EQ(utf8(list_row_texts[1].data()), "Recipe 17");

    delete_recipes(RECIPE_OP_CLEAR_RECENT);
    read_recipe_db(RECIPE_OP_LIST_RECENT);
    EXPECT_EQ(db_row_count, 0);
    EXPECT_EQ(recent_next, 0);
}

TEST(RecipeLists, DishesAndDishLevels)
{
    RecipeWorld w;
    // The dish list needs two inputs: the recipe name from the chosen list row and the category
    // from current_category.
    w.set_list_row(0, "Roast chicken", 2);
    current_category = 2;
    read_recipe_db(RECIPE_OP_LIST_DISHES);
    EXPECT_EQ(recipe_db_error, RDB_OK);
    ASSERT_EQ(db_row_count, 3);
    EXPECT_EQ(utf8(help_lines[1].data()), "Whole chicken");
    EXPECT_EQ(utf8(name_text.data()), "Chicken legs") << "the last dish";

    // More than 20 dishes: the first 20 by number.
    std::string s;
    // Cut i gets number 100 - i, so the order by number is the reverse of the insertion order. Cut
    // 21 (79) comes first, Cut 2 (98) is the twentieth, and Cut 1 (99) is left out.
    for (int i = 1; i <= 21; ++i)
        s += "INSERT INTO PIETANZA VALUES('EN', 101, " + std::to_string(100 - i) + ", 'Cut " + std::to_string(i) + "');";
    w.sql(kBuilderDb, "DELETE FROM PIETANZA WHERE RICETTA=101;" + s);
    w.set_list_row(0, "Roast beef", 1);
    current_category = 1;
    read_recipe_db(RECIPE_OP_LIST_DISHES);
    EXPECT_EQ(db_row_count, 20);
    EXPECT_EQ(utf8(help_lines[1].data()), "Cut 21");
    EXPECT_EQ(utf8(help_lines[20].data()), "Cut 2");

    // A recipe that is not in the category: no dishes, no error.
    current_category = 3;
    read_recipe_db(RECIPE_OP_LIST_DISHES);
    EXPECT_EQ(db_row_count, 0);
    EXPECT_EQ(recipe_db_error, RDB_OK);

    // The preset trays of the working recipe's programme.
    put_text(working_recipe.recipe_name, "Breakfast trays");
    current_category = 20;
    read_recipe_db(RECIPE_OP_LIST_DISH_LEVELS);
    EXPECT_EQ(recipe_db_error, RDB_OK);
    ASSERT_EQ(db_row_count, 5);
    EXPECT_EQ(utf8(dish_levels[2].name.data()), "Hash browns");
    EXPECT_EQ(dish_levels[2].flags, 0x0002);
    EXPECT_EQ(dish_levels[2].target, 16);
    EXPECT_EQ(dish_levels[2].remaining, 16);

    // Core-probe presets: skipped once the probe point they need is taken.
    put_text(working_recipe.recipe_name, "Banquet plates, two columns");
    read_recipe_db(RECIPE_OP_LIST_DISH_LEVELS);
    ASSERT_EQ(db_row_count, 3) << "found as category 21";
    EXPECT_EQ(dish_levels[0].flags, 0x0001);
    EXPECT_EQ(dish_levels[0].target, 75);
    // In Fahrenheit a preset core temperature is shown as one; minutes stay minutes.
    RecipeWorld::set_param(76, 0);
    read_recipe_db(RECIPE_OP_LIST_DISH_LEVELS);
    ASSERT_EQ(db_row_count, 3);
    // 75 degrees C is 75 * 9 / 5 + 32 = 167 degrees F.
    EXPECT_EQ(dish_levels[0].target, 167);
    EXPECT_EQ(dish_levels[2].target, 12);
    EXPECT_EQ(dish_levels[2].remaining, 12);
    RecipeWorld::set_param(76, 1);
    // Level 1 now uses a core probe, so two of the three presets drop out and the remaining one
    // moves up to entry 0.
    level_records[0].flags = LEVEL_CORE_PROBE;
    level_records[0].target = 70;
    read_recipe_db(RECIPE_OP_LIST_DISH_LEVELS);
    EXPECT_EQ(db_row_count, 1);
    EXPECT_EQ(utf8(dish_levels[0].name.data()), "Side dish plates");

    put_text(working_recipe.recipe_name, "Nothing of the kind");
    read_recipe_db(RECIPE_OP_LIST_DISH_LEVELS);
    // An unknown programme is an error here, whereas the dish list above answers an unknown recipe
    // with no rows and RDB_OK.
    EXPECT_EQ(recipe_db_error, RDB_DISH_READ_FAILED);
}
