// recipe_book_handlers.h - the handlers of the recipe book: the recipe menu
// (5), the user book (30), the favourites (7), the export choice (112), the
// category lists (9, 54, 101, 124), the recipe pages of nine (15), the dish
// information (4), the recently used recipes (18, 27), the no-recipes notice
// (31) and the recipe management menu (70).
//
// They load the recipe the cook picks and hand over to the cooking page, the
// running overview or the phase list; marking starts the list jobs, whose
// confirmations and wait pages are the job pages'. Every handler follows the
// handler idiom of the screen machine.
#pragma once

#include "frame/wide_text.h"

#include <cstdint>

// Where a recipe was opened from: the list screen and page (the tray-timer
// page returns there), the list of a maker's recipe (15 recipe pages or 7
// favourites, 0 before any) for the phase list's back key, and where the
// cooking page's back key leads.
extern std::uint8_t recipe_origin_screen;
extern std::int16_t recipe_origin_page;
extern std::uint8_t recipe_origin_list;
extern std::int16_t recipe_origin_list_page;
extern std::uint8_t cooking_origin_screen;
extern std::int16_t cooking_origin_page;
// The recipe name kept while the recently used list is shown.
extern WideText name_before_edit;

void handle_recipe_menu();        // 5
void handle_user_book();          // 30
void handle_favourites();         // 7
void handle_export_select();      // 112
void handle_category_list();      // 9, 54, 101, 124
void handle_recipe_pages();       // 15
void handle_dish_info();          // 4
void handle_recent_recipes();     // 18, 27
void handle_no_recipes();         // 31
void handle_recipe_management();  // 70

// The yes/no dialog (screen 33, page 707, focus 1) with its four lines by
// text number (0: empty), mode and style, returning to (screen, page).
void open_confirm_dialog(const int (&lines)[4], std::uint8_t mode, std::uint8_t style, std::uint8_t return_screen,
                         std::int16_t return_page);
// Opens the user recipe just loaded: the cooking page (one phase) or the
// running overview, from list `origin` (7 or 30).
void open_loaded_user_recipe(std::uint8_t origin);
