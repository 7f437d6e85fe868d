// recipe_saving.h - the working recipe stored as a new user recipe from the
// cooking page and the keyboard, and the notices that tell the cook how the
// save went.
//
// A recipe counts as stored (recipe_stored) only when its insert succeeded.
// An insert refused because the recipe book is full is not a database fault:
// the cook sees the "Recipe book full" notice and the database alarm stays off.
#pragma once

#include "statemachine/dialog_handlers.h" // PAGE_CONFIRM

#include <cstdint>

enum class SaveOutcome : std::uint8_t { stored, book_full, failed };

// write_recipe_db(RECIPE_OP_INSERT_USER); recipe_stored := 1 when it succeeded.
// A full book shows its notice over the cooking page (screen 33) and clears
// the error; any other failure stays in recipe_db_error for the alarm.
SaveOutcome store_new_user_recipe();

// The yes/no dialog as a notice with one button (text 430): lines `line1`
// and `line2` (0 empty), returning to the page the save was made from (a
// cooking page, the running overview or a phase list; the cooking page from
// the keyboard).
void show_save_notice(int line1, int line2);

// True when the last save of this pass showed the book-full notice.
bool recipe_book_full_notice_shown();
// Called at the start of each save.
void clear_save_notice_mark();
