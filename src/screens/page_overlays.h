// page_overlays.h - sub-pages drawn over the page that is shown, and the
// message pages that popups cover one another with.
//
// An overlay (a badge, a banner, the clock) is drawn at an origin over the
// current page, followed by the status bar of the page (554 + status_bar_kind),
// which brings the page's touch zones back; afterwards current_page names the
// page beneath again and the origins are 0, 0. Nothing here presents.
#pragma once

#include <cstdint>

inline constexpr std::int16_t PAGE_STATUS_BAR_FIRST = 554;

// The message pages that carry popups, notices and wait pages.
inline constexpr std::int16_t MESSAGE_PAGES[] = {746, 747, 748, 752, 754};

// True when `page` is one of MESSAGE_PAGES.
bool is_message_page(std::int16_t page);
// True when the page shown is a message page (a popup is up).
bool message_page_shown();

// `page` drawn at (x, y) through subpage_origin_x/y, then the status bar;
// current_page is kept.
void draw_badge(std::int16_t page, std::int16_t x, std::int16_t y);
// The same with the popup offsets as the origin (the clocks, the banners'
// icon), both offsets 0 afterwards.
void draw_at_popup_offset(std::int16_t page, std::int16_t x, std::int16_t y);
// The status bar of the page shown (554 + status_bar_kind), current_page kept.
void draw_page_status_bar();
