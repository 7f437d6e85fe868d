// recipe_lists.h - the recipe book's pages: the recipe menu, the recipe
// management menu, the maker's categories, the maker's recipes of a category
// in pages of nine, and the multi-select list of the user book, the
// favourites and the export choice, with their row providers.
//
// The builders read their rows through the recipe list operations, set
// screen_code, show the page and ask for a redraw; none reads input. A list
// that cannot be read is never shown as a list: the no-recipes notice
// (screen 31) names the database error and returns where the cook was. Marks
// belong to the rows of the list last read: every read clears them all.
#pragma once

#include "frame/wide_text.h"

#include <array>
#include <cstdint>

inline constexpr std::int16_t PAGE_RECIPE_MENU = 784;
inline constexpr std::int16_t PAGE_RECIPE_MANAGEMENT = 721;
inline constexpr std::int16_t PAGE_RECIPE_MULTISELECT = 785;
inline constexpr std::int16_t PAGE_CATEGORY_LIST = 732;
inline constexpr std::int16_t PAGE_CATEGORY_COLUMN = 734;
inline constexpr std::int16_t PAGE_RECIPE_PAGES = 733;
inline constexpr std::int16_t PAGE_RECIPE_PAGES_COLUMN = 736;
inline constexpr std::int16_t PAGE_RECIPE_MARK = 600;
inline constexpr std::int16_t PAGE_HELP_POPUP = 725;
inline constexpr std::int16_t PAGE_RECENT_RECIPES = 704;
inline constexpr std::int16_t PAGE_RECIPE_CHOICE = 787;

// Recipes per page of a category; a category of at most 10 shows on one page.
inline constexpr int RECIPES_PER_PAGE = 9;
inline constexpr int MULTISELECT_ROWS = 400;

// Sources of the multi-select list.
inline constexpr std::uint8_t LIST_SOURCE_USER = 0;
inline constexpr std::uint8_t LIST_SOURCE_FAVOURITES = 1;

// The marks of the multi-select list, one per row (1 marked); marked_count
// (a page variable) counts them.
extern std::array<std::uint8_t, MULTISELECT_ROWS> recipe_marks;
// The row under the cursor, kept between visits of a list.
extern std::int16_t recipe_list_cursor;
// The recipes of the category shown on the recipe pages.
extern std::uint16_t recipe_page_total;
// The name of the category chosen on a category list.
extern WideText shown_category_name;

void show_recipe_menu();
void show_recipe_management();
void show_recipe_multiselect(std::uint8_t select_all, std::uint8_t source);
void toggle_recipe_mark(std::int16_t row, std::uint8_t source);
void show_recipe_export_list();
void show_favourite_select();
void show_favourites();
void show_recipe_category(std::uint8_t group);
void show_recipe_pages();

// The recipe pages of page `half` of the category shown: the rows, the
// column list and the page counter (the page itself is drawn by the caller).
void set_recipe_page(std::uint8_t half);
// The number of pages of nine of `total` recipes (1 for at most 10).
int recipe_page_count(int total);

// The no-recipes notice (screen 31) on the multi-select page: one row with
// text `text`, returning to (screen, page).
void show_no_recipes_row(int text, std::uint8_t return_screen, std::int16_t return_page);
// True when the last recipe read failed (an error other than a full book or
// a maker's recipe without modifiable values).
bool recipe_read_failed();

// Row providers.
void text_row(std::int16_t row);
void category_recipe_row(std::int16_t row);
void paged_recipe_row(std::int16_t row);
void select_recipe_row(std::int16_t row);
void favourite_row(std::int16_t row);

// Item i of the list buffers (text slot i + 1).
const WideText &list_item_text(int item);
std::int32_t list_item_value(int item);
