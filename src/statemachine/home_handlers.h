// home_handlers.h - the handlers of the home page (screen 0), the date and
// time setting (screen 1), the delayed-start editor (screen 2), the home help
// legend (screen 3) and the context help of the list pages (screen 95).
//
// A zone that the home page refuses (before the set-up, or under the panel
// lock) is never remembered as the zone the confirm key repeats, and the
// password prompt of the panel lock is the only thing a locked pass does.
// The clock sub-pages and their places are the handler idiom's
// (statemachine/handler_idiom.h).
#pragma once

#include "statemachine/recipe_book_handlers.h"

#include <cstdint>

inline constexpr std::int16_t PAGE_CLOCK_EDITOR = 775;
inline constexpr std::int16_t PAGE_HELP_LEGEND = 767;
inline constexpr std::int16_t PAGE_HELP_LINES = 725;

// The field of the date and time editor being changed (its focus, 0-4).
extern std::uint8_t clock_edit_field;
// cooking_origin_screen/page (statemachine/recipe_book_handlers.h): where the
// cooking page was opened from; its back key returns there.

void handle_home_screen();        // screen 0
void handle_clock_setting();      // screen 1
void handle_delayed_start();      // screen 2
void handle_help_legend();        // screen 3
void handle_context_help();       // screen 95

