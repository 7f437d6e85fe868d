// recipe_lists.h - the row buffers of the recipe pages and the list codes of
// read_recipe_db: user recipes, the maker's categories and recipes, the
// favourites of both books, the recently used ring, dishes and dish levels.
//
// Result row r (from 0) goes into list_row_texts[r + 1], list_row_values[r]
// and list_row_icons[r]; no list writes beyond its buffers, whatever the
// database holds. A list that cannot be read keeps its error (the database
// alarm shows it); a list that is merely empty leaves text 236 in slot 1.
#pragma once

#include "data/working_recipe.h"
#include "frame/wide_text.h"

#include <array>
#include <cstdint>

inline constexpr int LIST_ROWS = 400;
inline constexpr int RECENT_RECIPES = 15;
inline constexpr int CATEGORY_ROWS = 10;
inline constexpr int FAVOURITES_PER_BOOK = 35;
inline constexpr int DISH_ROWS = 20;

extern std::array<WideText, LIST_ROWS + 1> list_row_texts; // slot 0 unused by the recipe lists
extern std::array<std::int32_t, LIST_ROWS> list_row_values; // category, or 9, 20, 21
extern std::array<std::uint8_t, LIST_ROWS> list_row_icons;  // MULTILIVELLO of the maker's rows
extern std::array<WideText, DISH_ROWS + 1> help_lines;      // dish names from slot 1

// The recently used recipes, in memory only: recent_next is the slot the next
// name takes (0 to 15).
extern std::array<WideText, RECENT_RECIPES> recent_recipes;
extern std::int32_t recent_next;

// The list codes (called by read_recipe_db with the status cleared).
void list_recent_recipes();     // 8
void list_user_recipes();       // 24
void list_builder_recipes();    // 25
void list_categories(std::int32_t code); // 26, 28, 43, 50
void list_favourites();         // 27
void list_dishes();             // 30
void list_dish_levels();        // 49

// The ring (write_recipe_db 10, delete_recipes 23).
void add_recent_recipe();
void clear_recent_recipes();
