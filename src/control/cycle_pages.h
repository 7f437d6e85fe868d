// cycle_pages.h - the page idioms of the cycle tasks: the popup convention,
// the door line of the cooking page, overlays drawn at a sub-page origin,
// "re-show by recipe kind" and "refresh after cooling".
//
// These only set page variables and call the page builders; they never
// change the cycle state beyond what each idiom names.
#pragma once

#include "frame/wide_text.h"
#include "screens/cooking_page.h"
#include "screens/ui_text.h"

#include <cstdint>

inline constexpr std::int16_t PAGE_MESSAGE = 746;
inline constexpr std::int16_t PAGE_STATUS_BAR_BASE = 554;

// Text slot n := language text `text` (an out-of-range slot is left alone).
void set_text_slot(int slot, int text);
// Text slot n := the empty text.
void clear_text_slot(int slot);
// A popup covers the page: remember the page under it (unless the message
// page is already shown) and zero the popup offsets.
void save_page_under_popup();
// The message popup with one button (text 430) over the page: save the page,
// texts 1 and 2, show page 746.
void show_notice_popup(std::uint8_t screen, int text1, int text2);
// The second status line of the cooking page: text 206 while the door is
// open, empty while it is closed.
void set_line_by_door();
void clear_cooking_lines();
// Draws an overlay page at (x, y) keeping the current page.
void draw_subpage(std::int16_t page, std::int16_t x, std::int16_t y);
void draw_status_bar();

struct ReshowOptions {
    bool maker_list_running = false; // a maker's recipe sets phase_list_state := 4
    bool clear_level_mark = false;   // a level recipe clears the level page's edit mark
};
void reshow_by_recipe_kind(ReshowOptions options = {});
void refresh_after_cooling();

// The waiting synchronised levels of a level recipe start now.
void start_waiting_levels();
