// recipe_write.h - the writing side of the recipe databases: saving the
// working recipe as a new user recipe or over the stored one (with its
// multi-probe targets and tray levels), favourite marks in both books, the
// modifiable values of the maker's recipes, the user's preheat slots, the
// deletes, and the three background jobs of the multi-select list.
//
// Every write is one transaction that is committed whole or rolled back, so a
// failure or a power cut leaves the old recipe or the new one, never half of
// it. A successful write marks its database for the next flash backup.
#pragma once

#include <cstdint>

// Background jobs of the multi-select list (job_code values).
inline constexpr std::uint8_t JOB_DELETE_RECIPES = 15;
inline constexpr std::uint8_t JOB_CLEAR_FAVOURITES = 16;
inline constexpr std::uint8_t JOB_SET_FAVOURITES = 17;

// One write (codes 10-19, 32-34, 37, 38, 44, 47, 48); the outcome in recipe_db_error.
void write_recipe_db(std::int32_t code);
// One delete (codes 21, 23, 45, 46).
void delete_recipes(std::uint32_t code);

// The jobs: the marked rows of the list (recipe_marks), every row when all are
// marked, or the row recipe_list_row when none is. The parent shows the wait
// page; the child ends with status 0, or 1 when a write failed.
void delete_selected_recipes_bg();
void set_favourites_selected_bg();
void clear_favourites_selected_bg();

// At start-up: creates MULTISONDA in a user database that lacks it.
void ensure_user_multiprobe_table();
