// import_pages.h - the pages of the recipe import from a copy database: the
// progress page with its spinner and stop button, and the question asked for
// a recipe whose name is already in use, with its answer-for-all box.
//
// Both are message page 752 (text slots 1, 2 and 5) with their bar: the
// progress page one button (text slot 3), the question two (slots 3 and 4)
// and the box drawn over them by page 797, zone and focus 2, ticked while
// slot 7 holds "C", its caption in slot 8. Only the import child shows them.
// The builders fill the slots, show the page and ask for a redraw; they set
// no screen code and read no input.
#pragma once

#include "frame/wide_text.h"

#include <cstdint>

inline constexpr std::int16_t PAGE_IMPORT = 752;
inline constexpr std::int16_t PAGE_IMPORT_ANSWER_BOX = 797;
// The zone and focus of the answer-for-all box on the question.
inline constexpr std::uint16_t IMPORT_ANSWER_BOX_ZONE = 2;

// Progress: text 269, the spinner glyph wait_spinner_index, the stop button (text 434).
void show_import_progress();
// The question for `name`: text 606, the name ("ml- " and the name for a
// levels recipe), text 607, the buttons 225 and 226 (focus on the second),
// and the box, not ticked.
void show_import_question(const char16_t *name, bool levels_recipe);
// The box ticked or not, the question shown again with the focus on the second button.
void show_import_question_again(bool ticked);
