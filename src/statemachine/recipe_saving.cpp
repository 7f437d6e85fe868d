// recipe_saving.cpp - the insert of the working recipe and its notices.
#include "statemachine/recipe_saving.h"

#include "data/recipe_db.h"
#include "data/recipe_write.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screens/cooking_page.h"
#include "screens/phase_lists.h"
#include "screens/ui_text.h"
#include "statemachine/screen_machine.h"

namespace {

// Describes the last save only: store_new_user_recipe clears it first and sets it again just when
// the insert was refused for a full book.
bool book_full_shown = false;

void set_line(WideText &line, int text)
{
    if (text == 0)
        clear_text(line);
    else
        set_language_text(line, text);
}

} // namespace

void clear_save_notice_mark() { book_full_shown = false; }

bool recipe_book_full_notice_shown() { return book_full_shown; }

void show_save_notice(int line1, int line2)
{
    set_line(confirm_lines[0], line1);
    set_line(confirm_lines[1], line2);
    clear_text(confirm_lines[2]);
    set_language_text(confirm_lines[3], 430);
    confirm_mode = 1;
    confirm_style = 0;
    // The page the save was made from: a cooking page, the running overview or
    // a phase list (the keyboard saves for the manual cooking page).
    switch (screen_code) {
    case SCREEN_RUNNING_PHASES:
        previous_page = PAGE_RUNNING_PHASES;
        break;
    case SCREEN_RECIPE_COOKING:
    case SCREEN_LEVEL_COOKING:
        previous_page = PAGE_COOKING;
        break;
    case SCREEN_PHASE_LIST_EDITED:
        previous_page = PAGE_PHASE_LIST_EDITED;
        break;
    case SCREEN_PHASE_LIST:
        previous_page = PAGE_PHASE_LIST;
        break;
    default:
        // The keyboard is not a screen to return to, so screen_code itself is moved to the cooking
        // screen and previous_screen picks that up below.
        screen_code = SCREEN_MANUAL_COOKING;
        previous_page = PAGE_COOKING;
        break;
    }
    // Has to run after the switch, which may have replaced screen_code, and before SCREEN_CONFIRM
    // overwrites it; otherwise the return screen would be lost.
    previous_screen = screen_code;
    popup_offset_x = 0;
    popup_offset_y = 0;
    screen_code = SCREEN_CONFIRM;
    show_page(PAGE_CONFIRM, 1, 1);
    redraw_request = 1;
}

SaveOutcome store_new_user_recipe()
{
    clear_save_notice_mark();
    write_recipe_db(RECIPE_OP_INSERT_USER);
    if (recipe_db_error == RDB_OK) {
        recipe_stored = 1;
        return SaveOutcome::stored;
    }
    // The return value is what tells the caller of a full book, since the error code is reset here
    // before the notice is drawn.
    if (recipe_db_error == RDB_USER_FULL) {
        recipe_db_error = RDB_OK;
        show_save_notice(415, 416);
        book_full_shown = true;
        return SaveOutcome::book_full;
    }
    // recipe_stored is left as it was, so a failed insert does not mark the working recipe as
    // stored.
    return SaveOutcome::failed;
}
