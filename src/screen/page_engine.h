// page_engine.h - runs page scripts into the back buffer and keeps what the
// last page registered: touch zones, focusable and live objects, background
// images, position registers and the parts of its page list.
//
// A screen fills the page variables, then show_page draws a page without
// presenting it; refresh_page redraws only the live objects and presents.
// The page state is global and belongs to main's one loop; forked children
// never draw. The widgets (list moves, focus moves, zone lookup) build on the
// state and the drawing steps declared here.
#pragma once

#include "screen/page_format.h"
#include "screen/page_object.h"

#include <array>
#include <cstdint>

inline constexpr int FOCUS_SLOTS = 15;
inline constexpr int LIVE_SLOTS = 100;
inline constexpr int TOUCH_ZONES = 55;
inline constexpr int BACKGROUND_SLOTS = 10;

struct PageTouchZone {
    std::uint8_t active;
    std::int16_t x1, y1, x2, y2; // x1 <= x2, y1 <= y2
};

struct BackgroundSlot {
    std::uint8_t active;
    std::int16_t image;
    std::int16_t x, y;
};

struct FocusSlot {
    std::uint8_t used;
    PageObject object;
};

// The parts of the page list that the current page defined.
struct PageListParts {
    std::uint8_t has_box, has_scrollbar, has_template;
    std::uint8_t template_focusable; // the row template holds a focusable object
    std::int16_t box_x1, box_y1, box_x2, box_y2;
    std::int16_t bar_x1, bar_y1, bar_x2, bar_y2;
    std::int16_t bar_width, arrow_height, track_length;
    std::int16_t bar_foreground, bar_background;
    std::int16_t row_height;
    PageObject row_template;
};

// The current object: every parse overwrites it field by field.
extern PageObject current_object;

extern std::int16_t current_page;
extern std::int16_t focus_index;
extern std::uint8_t focus_enabled;
extern std::int8_t first_focus_met;
extern std::uint8_t focused_drawn;
extern std::array<FocusSlot, FOCUS_SLOTS> focus_slots;
extern std::array<PageObject, LIVE_SLOTS> live_slots;
extern int live_count;
extern std::array<PageTouchZone, TOUCH_ZONES> page_zones;
extern std::array<BackgroundSlot, BACKGROUND_SLOTS> background_slots;
extern int background_count;
extern std::array<std::int16_t, 4> x_registers; // 1-3 used
extern std::array<std::int16_t, 4> y_registers;
extern PageListParts page_list;
extern std::uint8_t drawing_enabled;
extern std::uint8_t focused_colours;  // focused colours in force
extern std::uint8_t page_running;
extern std::int16_t clip_base_x1, clip_base_y1, clip_base_x2, clip_base_y2;
// What a sub-page drew (valid when subpage_box_used).
extern std::uint8_t subpage_box_used;
extern std::int16_t subpage_box_x1, subpage_box_y1, subpage_box_x2, subpage_box_y2;
extern std::int16_t text_layer;

// The page list state (kept across pages until a list operation changes it).
using ListRowProvider = void (*)(std::int16_t row);
extern ListRowProvider list_row_callback;
extern std::int16_t list_row_count;
extern std::int16_t list_selected_row;
extern std::int16_t list_top_row;
extern std::int16_t list_visible_rows;

// Called when show_page begins a page (object index PAGE_BEGINS), then after
// each object it draws (drawing enabled; for a sub-page object, after each
// object of the sub-page instead) with the page or sub-page whose script
// holds it and its index there, or with the page shown and -1 for a row of
// the page list drawn from a row template that is not a sub-page.
// current_object, text_buffer, the last text box and the wrapped lines
// (text_draw.h) are as the object left them. None in the program: the page
// tests watch the layout through it.
inline constexpr int PAGE_BEGINS = -2;
using PageDrawObserver = void (*)(std::int16_t page, int object_index);
extern PageDrawObserver page_draw_observer;

// Makes `page` current and draws it over what the screen shows; forget
// non-zero discards the live objects of the page before.
void show_page(std::int16_t page, int focus, int forget);
// Redraws every live object with current values, then presents.
void refresh_page();
void run_page(PageScript script, int draw_mode);
// Draw modes: 0 normal, 1 focused colours, 2 focused colours for the object
// whose focus number is focus_index (and everything drawn inside it).
void draw_object(int draw_mode);
std::int32_t read_variable(const void *reference, std::uint8_t variable_type);
void restore_backgrounds();
void reset_page_state();
void set_text_layer(int layer);

// Drawing steps of the page list and the focus that show_page uses and the
// widgets call: the visible rows, the scrollbar, both, and the focused object
// drawn on (focused colours) or off.
void list_draw_window();
void list_draw_scrollbar();
void list_redraw();
void focus_draw(int on);
