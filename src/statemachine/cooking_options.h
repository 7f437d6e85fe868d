// cooking_options.h - the cooking options popup (screen 29, page 770) and
// the pages its rows open: the time options (99), delta-T (49), the vent
// pre-opening (53), the fan option (50), the holding and finishing choices
// (52, 51), the multi-point probe (116) and the readings (36).
//
// The popup and its sub-pages form a small stack over the cooking page:
// the popup returns to edit_return_screen, a sub-page to the popup
// (option_return_screen) on the row it came from (info_focus). An option
// that cannot change in the present state shows a notice instead of its
// choice; a notice never changes the recipe.
#pragma once

#include "screens/service_pages.h"
#include "screens/washing_pages.h"

#include <cstdint>

inline constexpr std::int16_t PAGE_OPTION_CHOICE_READONLY = 714;
inline constexpr std::int16_t PAGE_OPTION_LIST = 715;
inline constexpr std::int16_t PAGE_OPTION_YES_NO_DELTA_T = 709;
inline constexpr std::int16_t PAGE_OPTION_YES_NO = 716;
inline constexpr std::int16_t PAGE_OPTION_NOTICE = 793;

// On the option pages: a choice is offered, or only a notice is shown.
inline constexpr std::uint8_t CONFIRM_MODE_CHOICE = 2;
inline constexpr std::uint8_t CONFIRM_MODE_NOTICE = 3;

// The popup row last confirmed, to which the sub-pages return, is info_focus
// (screens/washing_pages.h), the row chosen on a list.

void handle_cooking_options(); // screen 29
void handle_option_page();     // screens 49, 50/116, 51, 52, 53, 99
void handle_readings();        // screen 36
