// import_pages.cpp - the progress page and the duplicate question of the copy import.
#include "screens/import_pages.h"

#include "data/recipe_copy_import.h"
#include "frame/device_helpers.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/screen_kit.h"
#include "screens/ui_text.h"
#include "statemachine/screen_machine.h"

namespace {

constexpr std::uint8_t kBarOne = 1;
constexpr std::uint8_t kBarTwo = 0;

void slot(std::size_t n, int text) { set_language_text(text_slots[n], text); }
void empty_slot(std::size_t n) { clear_text(text_slots[n]); }

void show_answer_box(bool ticked)
{
    wide_copy(text_slots[7], to_wide(ticked ? "C" : ""));
    import_box_ticked = ticked ? 1 : 0;
    slot(8, 605);
    show_message_box(PAGE_IMPORT, 1, kBarTwo, 0);
    // The box and the bar once more, so that their zones and focus count together.
    subpage_origin_x = 0;
    subpage_origin_y = 0;
    // Page 797 is drawn over the message page with the current focus_index. current_page is saved
    // before and put back after, so that the page on record stays the message page and not the
    // box.
    saved_page = current_page;
    show_page(PAGE_IMPORT_ANSWER_BOX, focus_index, 0);
    current_page = saved_page;
    redraw_request = 1;
}

} // namespace

void show_import_progress()
{
    popup_offset_x = popup_offset_y = 0;
    slot(1, 269);
    // An index past the end of the glyph table falls back to the first glyph.
    const std::size_t glyph = wait_spinner_index < spinner_glyphs.size() ? wait_spinner_index : 0;
    wide_copy(text_slots[2], to_wide(spinner_glyphs[glyph]));
    slot(3, 434);
    empty_slot(5);
    // Slots 7 and 8 may still hold the tick and the caption of an earlier question.
    empty_slot(7);
    empty_slot(8);
    show_message_box(PAGE_IMPORT, 0, kBarOne, 0);
    redraw_request = 1;
}

void show_import_question(const char16_t *name, bool levels_recipe)
{
    popup_offset_x = popup_offset_y = 0;
    slot(1, 606);
    if (levels_recipe)
        wide_copy(text_slots[2], wide_join_space(to_wide("ml- "), name));
    else
        wide_copy(text_slots[2], name);
    slot(5, 607);
    slot(3, 225);
    slot(4, 226);
    show_answer_box(false);
}

// Fills only slots 7 and 8 again: slots 1 to 5 must still hold the texts that show_import_question
// put there, so that function has to run first.
void show_import_question_again(bool ticked) { show_answer_box(ticked); }
