// page_widgets.cpp - touch-zone lookup, focus moves and the page list moves.
//
// A list move redraws as little as it can: the two rows whose selection
// changed and the scrollbar, or the whole window when it scrolls.
#include "screen/page_widgets.h"

#include <algorithm>

namespace {

// Moves the page list's selection or window, moves the focus between occupied slots and finds the
// touch zone under a point. A list move first changes list_selected_row or list_top_row, then
// repaints through list_redraw or, for two rows only, through list_draw_row. That method calls the
// row provider before it draws a shifted copy of the row template. focus_next and focus_prev only
// search for an occupied slot and leave the switch itself to focus_set.
bool list_usable()
{
    return page_list.has_box && page_list.has_template && list_row_count > 0;
}

bool fits() { return list_row_count <= list_visible_rows; }

// Rows s and c (absolute) and the scrollbar, after the selection moved.
void redraw_two_rows(int s, int c)
{
    // Either row may lie outside the window after the move; list_draw_row rejects such an index,
    // so no check is needed here.
    list_draw_row(s - list_top_row);
    list_draw_row(c - list_top_row);
    list_draw_scrollbar();
}

} // namespace

void list_set_provider(ListRowProvider provider, std::int16_t row_count, std::int16_t selected_row)
{
    list_row_callback = provider;
    list_row_count = row_count < 0 ? 0 : row_count;
    if (selected_row <= -2)
        selected_row = -1;
    // The count has to be stored before this limit is applied. With an empty list the limit is 0 -
    // 1, so a selection of 0 or more ends as -1, none.
    if (selected_row > list_row_count - 1)
        selected_row = static_cast<std::int16_t>(list_row_count - 1);
    list_selected_row = selected_row;
}

int list_down()
{
    if (!list_usable())
        return 0;
    if (list_selected_row < 0) {
        if (fits() || list_top_row >= list_row_count - list_visible_rows)
            return 0;
        ++list_top_row;
        list_redraw();
        return 1;
    }
    const int s = list_selected_row;
    if (s >= list_row_count - 1)
        return 0;
    const int c = s + 1;
    list_selected_row = static_cast<std::int16_t>(c);
    // Scrolls one row early, so that the row after the selection stays in view. With 10 rows, 5
    // visible and top row 0, moving from row 3 to 4 makes the top row 1. Moving to row 9, the
    // last, has nothing further to reveal and only repaints two rows.
    if (list_visible_rows < list_row_count && (c < list_row_count - 1 || list_visible_rows <= 2) &&
        c - list_top_row >= list_visible_rows - 1 && list_top_row + 1 < c) {
        ++list_top_row;
        list_redraw();
    } else {
        redraw_two_rows(s, c);
    }
    return 1;
}

int list_up()
{
    if (!list_usable())
        return 0;
    if (list_selected_row < 0) {
        if (fits() || list_top_row <= 0)
            return 0;
        --list_top_row;
        list_redraw();
        return 1;
    }
    const int s = list_selected_row;
    if (s <= 0)
        return 0;
    const int c = s - 1;
    list_selected_row = static_cast<std::int16_t>(c);
    // The mirror of list_down: the row above the selection is kept in view. With 5 visible rows
    // and top row 5, moving from row 6 to 5 makes the top row 4.
    if (list_visible_rows < list_row_count && !(c == 0 && list_visible_rows > 2) && c <= list_top_row &&
        c < list_top_row + list_visible_rows - 2) {
        --list_top_row;
        list_redraw();
    } else {
        redraw_two_rows(s, c);
    }
    return 1;
}

std::int16_t list_selected_offset()
{
    if (list_selected_row < 0)
        return 0;
    return static_cast<std::int16_t>(page_list.row_height * (list_selected_row - list_top_row));
}

void list_draw_row(int k)
{
    const int shown = list_visible_rows < list_row_count ? list_visible_rows : list_row_count;
    if (!list_row_callback || !list_usable() || k < 0 || k >= shown)
        return;
    const int row = list_top_row + k;
    // The provider gets the absolute row, not k, and must run before the drawing so that the
    // template shows this row's values.
    list_row_callback(static_cast<std::int16_t>(row));
    current_object = page_list.row_template;
    const auto dy = static_cast<std::int16_t>(k * page_list.row_height);
    current_object.y = static_cast<std::int16_t>(current_object.y + dy);
    current_object.y2 = static_cast<std::int16_t>(current_object.y2 + dy);
    current_object.anchor_y = static_cast<std::int16_t>(current_object.anchor_y + dy);
    if (drawing_enabled) {
        current_object.text_clip_x1 = page_list.box_x1;
        current_object.text_clip_y1 = page_list.box_y1;
        current_object.text_clip_x2 = page_list.box_x2;
        current_object.text_clip_y2 = page_list.box_y2;
    }
    focused_colours = 0;
    const bool selected = row == list_selected_row;
    draw_object(selected ? (page_list.template_focusable ? 2 : 1) : 0);
}

int focus_set(int focus_number)
{
    if (focus_number == -1) {
        focus_clear();
        return 0;
    }
    if (focus_number < 0 || focus_number >= FOCUS_SLOTS || !focus_slots[static_cast<std::size_t>(focus_number)].used)
        return 0;
    // The old object is drawn unfocused while focus_index still names it; changing the index first
    // would leave its highlight on the screen.
    focus_draw(0);
    focus_index = static_cast<std::int16_t>(focus_number);
    focus_draw(1);
    return 1;
}

int focus_next()
{
    for (int i = focus_index < 0 ? 0 : focus_index + 1; i < FOCUS_SLOTS; ++i)
        if (focus_slots[static_cast<std::size_t>(i)].used)
            return focus_set(i);
    return 0;
}

int focus_prev()
{
    // Without a focus the index is -1, so the search starts at -2 and ends at once with 0.
    for (int i = std::min<int>(focus_index, FOCUS_SLOTS) - 1; i >= 0; --i)
        if (focus_slots[static_cast<std::size_t>(i)].used)
            return focus_set(i);
    return 0;
}

void focus_clear()
{
    focus_draw(0);
    focus_index = -1;
}

int touch_zone_at(int x, int y)
{
    if (x < 0 || x > 799 || y < 0 || y > 479)
        return -1;
    for (int zone = 0; zone < TOUCH_ZONES; ++zone) {
        const PageTouchZone &z = page_zones[static_cast<std::size_t>(zone)];
        if (z.active && z.x1 <= x && x <= z.x2 && z.y1 <= y && y <= z.y2)
            return zone;
    }
    return -1;
}
