// page_overlays.cpp - overlays keep the page beneath current.
#include "screens/page_overlays.h"

#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/screen_kit.h"

#include <algorithm>
#include <iterator>

// Draws a sub-page over the page being shown and then restores current_page, so the page beneath
// stays the current one. The two overlay functions differ only in which pair of origin variables
// carries x and y; both finish with the status bar.
bool is_message_page(std::int16_t page)
{
    return std::find(std::begin(MESSAGE_PAGES), std::end(MESSAGE_PAGES), page) != std::end(MESSAGE_PAGES);
}

bool message_page_shown() { return is_message_page(current_page); }

void draw_page_status_bar()
{
    saved_page = current_page;
    show_page(static_cast<std::int16_t>(PAGE_STATUS_BAR_FIRST + status_bar_kind), -1, 1);
    current_page = saved_page;
}

void draw_badge(std::int16_t page, std::int16_t x, std::int16_t y)
{
    const std::int16_t beneath = current_page;
    subpage_origin_x = x;
    subpage_origin_y = y;
    saved_page = beneath;
    show_page(page, -1, 1);
    // The origin returns to 0, 0 before the status bar is shown, so that x and y move the badge
    // alone and not the bar.
    subpage_origin_x = 0;
    subpage_origin_y = 0;
    show_page(static_cast<std::int16_t>(PAGE_STATUS_BAR_FIRST + status_bar_kind), -1, 1);
    current_page = beneath;
    saved_page = beneath;
}

void draw_at_popup_offset(std::int16_t page, std::int16_t x, std::int16_t y)
{
    const std::int16_t beneath = current_page;
    popup_offset_x = x;
    popup_offset_y = y;
    saved_page = beneath;
    show_page(page, -1, 1);
    popup_offset_x = 0;
    popup_offset_y = 0;
    show_page(static_cast<std::int16_t>(PAGE_STATUS_BAR_FIRST + status_bar_kind), -1, 1);
    current_page = beneath;
    saved_page = beneath;
}
