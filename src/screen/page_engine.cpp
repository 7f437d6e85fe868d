// page_engine.cpp - show_page, run_page, draw_object, refresh_page and the
// registrations of the page shown last.
//
// Limits hold whatever a script says: 15 focus slots (a focus number outside
// 0-14, asked for or carried, never becomes focus_index), 100 live slots, 55
// zones (a zone number above 54 is not registered), 10 background slots (the
// last one reused), a scrollbar no wider than the screen, binding indexes
// past the table read as empty entries, and a sub-page that is already being
// drawn (a page including itself, directly or through others) draws nothing,
// so a faulty script can neither write outside the tables, nor recurse
// without end, nor keep the loop from the watchdog for long.
#include "screen/page_engine.h"

#include "frame/device_helpers.h"
#include "frame/wide_text.h"
#include "screen/display.h"
#include "screen/fonts.h"
#include "screen/graphics.h"
#include "screen/number_format.h"
#include "screen/text_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// Runs page scripts and keeps what is needed to redraw parts of a page later. run_page parses
// objects one after another into the shared current_object, resolves their coordinates, and
// draw_object registers and draws them; sub-pages re-enter run_page. show_page resets this state,
// runs the page with page_running set, then draws the list and settles the focus. refresh_page,
// focus_draw and list_draw_window replay stored copies through the same draw_object with
// page_running clear. Since the state is global and drawing overwrites current_object, a replay
// must load its copy before it draws.
PageObject current_object{};
std::int16_t current_page = -1;
std::int16_t focus_index = 0;
std::uint8_t focus_enabled = 0;
// The first focus number inside the slot range met while the page ran, -1 for none. show_page
// falls back to it when the number asked for was not drawn.
std::int8_t first_focus_met = -1;
std::uint8_t focused_drawn = 0;
std::array<FocusSlot, FOCUS_SLOTS> focus_slots{};
std::array<PageObject, LIVE_SLOTS> live_slots{};
int live_count = 0;
std::array<PageTouchZone, TOUCH_ZONES> page_zones{};
std::array<BackgroundSlot, BACKGROUND_SLOTS> background_slots{};
int background_count = 0;
// Coordinate registers that scripts use to carry a position from one object to a later one.
// Register number 0 means no register, so entry 0 is not used by position.
std::array<std::int16_t, 4> x_registers{};
std::array<std::int16_t, 4> y_registers{};
PageListParts page_list{};
// Cleared while the row template of a list is run: its objects are positioned and registered, but
// the visible rows are drawn later by list_draw_window.
std::uint8_t drawing_enabled = 1;
// Chooses between the normal and the focused colour pair in draw_by_type. It stays set while a
// focused sub-page runs, so the members inherit the highlight.
std::uint8_t focused_colours = 0;
// Set while show_page runs the script. Focus slots, live slots, touch zones and background slots
// are filled only then, so that a later replay does not register its objects a second time.
std::uint8_t page_running = 0;
// The clip set by the last viewport object; text clips are cut down to it.
std::int16_t clip_base_x1 = 0, clip_base_y1 = 0, clip_base_x2 = SCREEN_WIDTH - 1, clip_base_y2 = SCREEN_HEIGHT - 1;
// The box around everything drawn since this flag was cleared. The coordinates mean nothing while
// the flag is 0.
std::uint8_t subpage_box_used = 0;
std::int16_t subpage_box_x1 = 0, subpage_box_y1 = 0, subpage_box_x2 = 0, subpage_box_y2 = 0;
std::int16_t text_layer = 0;

PageDrawObserver page_draw_observer = nullptr;

// Called with a row number just before that row's template is drawn, which is the moment to load
// the row's values into the variables the template shows.
ListRowProvider list_row_callback = nullptr;
std::int16_t list_row_count = 0;
std::int16_t list_selected_row = -1;
std::int16_t list_top_row = 0;
std::int16_t list_visible_rows = 0;

namespace {

constexpr int kMaxPageDepth = 16;
// The stack of pages now being run, outermost first. run_subpage searches it to refuse a page that
// is already open.
std::array<std::int16_t, kMaxPageDepth> running_pages{};
int running_depth = 0;
bool in_row_template = false; // the row template object is being drawn
int live_slot_taken = -1;     // the live slot the object being drawn took

void kick() { (void)watchdog_command(WATCHDOG_KICK); }

// Clamps instead of wrapping: 40000 becomes 32767, whereas a plain cast would give -25536 and move
// the object to the other side.
std::int16_t s16(std::int64_t v) { return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32768, 32767)); }

bool type_in(std::uint8_t type, std::initializer_list<int> types)
{
    for (int t : types)
        if (t == type)
            return true;
    return false;
}

// The types whose x, y, x2 and y2 are two corners of a box. position shifts such a box as a whole
// for the alignment, and set_last_box offers it as the reference for later objects.
bool box_type(std::uint8_t type) { return type_in(type, {2, 3, 4, 7, 10, 11, 12, 13, 14, 18, 19}); }

PageScript script_of(std::int16_t page)
{
    if (page < 0 || static_cast<std::size_t>(page) >= page_assets.pages.size())
        return {};
    return page_assets.pages[static_cast<std::size_t>(page)];
}

const void *binding_at(std::uint16_t index)
{
    return index < page_assets.bindings.size() ? page_assets.bindings[index] : nullptr;
}

void order(std::int16_t &a, std::int16_t &b)
{
    if (a > b)
        std::swap(a, b);
}

void widen_subpage_box(int x1, int y1, int x2, int y2)
{
    if (!subpage_box_used) {
        subpage_box_used = 1;
        subpage_box_x1 = s16(x1);
        subpage_box_y1 = s16(y1);
        subpage_box_x2 = s16(x2);
        subpage_box_y2 = s16(y2);
        return;
    }
    subpage_box_x1 = std::min(subpage_box_x1, s16(x1));
    subpage_box_y1 = std::min(subpage_box_y1, s16(y1));
    subpage_box_x2 = std::max(subpage_box_x2, s16(x2));
    subpage_box_y2 = std::max(subpage_box_y2, s16(y2));
}

// Stores the box in current_object, from where run_page copies it to the live slot, and adds it to
// the box of the enclosing sub-page. restore_backgrounds later uses it to know which area to
// repaint.
void record_drawn_box(int x1, int y1, int x2, int y2)
{
    current_object.box_recorded = 1;
    current_object.rec_x1 = s16(x1);
    current_object.rec_y1 = s16(y1);
    current_object.rec_x2 = s16(x2);
    current_object.rec_y2 = s16(y2);
    widen_subpage_box(x1, y1, x2, y2);
}

// The text clip is kept inside the object so that focus, live and template copies carry it along.
// A replay can then apply the same clip without running the script again.
void set_text_clip(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2)
{
    current_object.text_clip_x1 = x1;
    current_object.text_clip_y1 = y1;
    current_object.text_clip_x2 = x2;
    current_object.text_clip_y2 = y2;
}

void apply_text_clip()
{
    const PageObject &o = current_object;
    clip_set(o.text_clip_x1, o.text_clip_y1, o.text_clip_x2, o.text_clip_y2);
}

// Copies the object's script text into the text buffer; returns its length.
int load_script_text()
{
    const PageObject &o = current_object;
    // An object without text gives an empty line. The terminator goes to index n, so text_buffer
    // needs one unit more than TEXT_MAX_UNITS.
    const int n = o.text ? std::min<int>(o.text_length, TEXT_MAX_UNITS) : 0;
    for (int i = 0; i < n; ++i)
        text_buffer[static_cast<std::size_t>(i)] =
            static_cast<char16_t>(o.text[2 * i] | (o.text[2 * i + 1] << 8));
    text_buffer[static_cast<std::size_t>(n)] = 0;
    return n;
}

// The value of the object's variable into the text buffer; -1 without a variable.
int load_value_text()
{
    PageObject &o = current_object;
    if (!o.variable)
        return -1;
    if (o.variable_type == VAR_TEXT) {
        const auto *units = static_cast<const char16_t *>(o.variable);
        int n = 0;
        // A text variable that fills all WIDE_TEXT_UNITS units need not be terminated; the length
        // limit ends the copy.
        while (n < WIDE_TEXT_UNITS && units[n] != 0) {
            text_buffer[static_cast<std::size_t>(n)] = units[n];
            ++n;
        }
        text_buffer[static_cast<std::size_t>(n)] = 0;
        return n;
    }
    // read_variable has to come first: it may change current_object.format_kind and it sets
    // format_exponent, and format_value uses both. A number that does not fit returns 0, which
    // draws an empty text, unlike the -1 of a missing variable.
    const int n = format_value(read_variable(o.variable, o.variable_type), o.variable_type);
    for (int i = 0; i < n; ++i)
        text_buffer[static_cast<std::size_t>(i)] = static_cast<unsigned char>(format_buffer[static_cast<std::size_t>(i)]);
    text_buffer[static_cast<std::size_t>(n)] = 0;
    return n;
}

// Runs a sub-page in the current object; false when it may not run.
void run_subpage(std::int16_t page, int mode)
{
    if (page < 0 || running_depth >= kMaxPageDepth)
        return;
    for (int i = 0; i < running_depth; ++i)
        if (running_pages[static_cast<std::size_t>(i)] == page)
            return;
    running_pages[static_cast<std::size_t>(running_depth++)] = page;
    run_page(script_of(page), mode);
    --running_depth;
}

// select_values is indexed by page number and holds the variable value that selects the page. With
// number 20 and page_count 3, pages 20 to 22 are tried, and a variable equal to select_values[21]
// picks page 21. The first match wins; -1 means no sub-page is drawn.
std::int16_t select_page(const PageObject &o)
{
    if (!o.variable)
        return -1;
    const std::int32_t value = read_variable(o.variable, o.variable_type);
    for (int k = 0; k < o.page_count; ++k) {
        const int page = o.number + k;
        if (page < 0 || static_cast<std::size_t>(page) >= page_assets.select_values.size())
            break;
        if (page_assets.select_values[static_cast<std::size_t>(page)] == value)
            return static_cast<std::int16_t>(page);
    }
    return -1;
}

// Fills the object's own box if it has one, runs the chosen page and records the area for a later
// repaint. The box takes precedence over the area the members drew; with neither, the object
// counts as having no recorded box.
void draw_subpage(int mode)
{
    PageObject &o = current_object;
    const bool own_box = o.box_width != 0;
    const std::uint16_t bg = static_cast<std::uint16_t>(focused_colours ? o.focused_background : o.background);
    const bool transparent = focused_colours ? (o.style & STYLE_FOCUSED_TRANSPARENT) : (o.style & STYLE_TRANSPARENT);
    std::int16_t bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
    if (own_box) {
        fill_object_box(bg, transparent || !drawing_enabled);
        // Copied at once, because the texts inside the sub-page overwrite the last_text values.
        bx1 = last_text_x1;
        by1 = last_text_y1;
        bx2 = last_text_x2;
        by2 = last_text_y2;
    }
    // Must be read before the sub-page runs: o refers to current_object, which the members
    // overwrite.
    const std::int16_t page = o.type == OBJ_SUBPAGE ? o.number : select_page(o);
    // What the sub-page draws is measured on its own, then added to the page's box.
    const std::uint8_t outer_used = subpage_box_used;
    const std::int16_t ox1 = subpage_box_x1, oy1 = subpage_box_y1, ox2 = subpage_box_x2, oy2 = subpage_box_y2;
    subpage_box_used = 0;
    if (page >= 0)
        run_subpage(page, mode);
    const std::uint8_t drew = subpage_box_used;
    const std::int16_t dx1 = subpage_box_x1, dy1 = subpage_box_y1, dx2 = subpage_box_x2, dy2 = subpage_box_y2;
    subpage_box_used = outer_used;
    subpage_box_x1 = ox1;
    subpage_box_y1 = oy1;
    subpage_box_x2 = ox2;
    subpage_box_y2 = oy2;
    // The parent continues from the sub-page's last object: current_object is it.
    if (own_box)
        record_drawn_box(bx1, by1, bx2, by2);
    else if (drew)
        record_drawn_box(dx1, dy1, dx2, dy2);
    else
        current_object.box_recorded = 0;
}

void draw_by_type(int mode)
{
    PageObject &o = current_object;
    const std::uint16_t fg = static_cast<std::uint16_t>(focused_colours ? o.focused_foreground : o.foreground);
    const std::uint16_t bg = static_cast<std::uint16_t>(focused_colours ? o.focused_background : o.background);
    const int transparent =
        (focused_colours ? (o.style & STYLE_FOCUSED_TRANSPARENT) : (o.style & STYLE_TRANSPARENT)) ? 1 : 0;
    const bool draw = drawing_enabled != 0;
    switch (o.type) {
    case OBJ_TEXT: {
        if (o.box_width != 0)
            fill_object_box(bg, transparent || !draw);
        const int n = load_script_text();
        // Also called while drawing is disabled, since set_last_box takes the reference box for
        // the next objects from the last_text values.
        draw_text_line(text_buffer.data(), n, fg, bg, transparent);
        if (draw)
            record_drawn_box(last_text_x1, last_text_y1, last_text_x2, last_text_y2);
        break;
    }
    case OBJ_PIXEL:
        if (draw) {
            draw_pixel(o.x, o.y, fg);
            record_drawn_box(o.x, o.y, o.x, o.y);
        }
        break;
    case OBJ_LINE:
        if (draw) {
            if (o.style & STYLE_UNDERLINE)
                draw_dashed_line(o.x, o.y, o.x2, o.y2, o.dash_pattern, fg);
            else
                draw_line(o.x, o.y, o.x2, o.y2, fg);
            record_drawn_box(std::min(o.x, o.x2), std::min(o.y, o.y2), std::max(o.x, o.x2), std::max(o.y, o.y2));
        }
        break;
    case OBJ_FRAME:
        // Sorts the corners in the object itself, so the recorded box and the last box seen by
        // later objects are ordered as well. Clips and touch zones sort local copies and leave the
        // object's corners as given.
        order(o.x, o.x2);
        order(o.y, o.y2);
        if (draw) {
            draw_box(o.x, o.y, o.x2, o.y2, fg, bg, transparent, o.border_width);
            record_drawn_box(o.x, o.y, o.x2, o.y2);
        }
        break;
    case OBJ_FILLED_RECT:
        order(o.x, o.x2);
        order(o.y, o.y2);
        if (draw) {
            fill_rect(o.x, o.y, o.x2, o.y2, fg);
            record_drawn_box(o.x, o.y, o.x2, o.y2);
        }
        break;
    case OBJ_SUBPAGE:
    case OBJ_SELECT_SUBPAGE:
        draw_subpage(mode);
        break;
    case OBJ_TEXT_CLIP:
        if (o.style & STYLE_CLIP_1) {
            std::int16_t x1 = o.x, y1 = o.y, x2 = o.x2, y2 = o.y2;
            order(x1, x2);
            order(y1, y2);
            // Cuts the requested rectangle down to the viewport, so a text clip can narrow the
            // drawing area but not widen it.
            set_text_clip(std::max(x1, clip_base_x1), std::max(y1, clip_base_y1), std::min(x2, clip_base_x2),
                          std::min(y2, clip_base_y2));
        } else {
            set_text_clip(clip_base_x1, clip_base_y1, clip_base_x2, clip_base_y2);
        }
        apply_text_clip();
        break;
    case OBJ_VALUE: {
        if (o.box_width != 0)
            fill_object_box(bg, transparent || !draw);
        const int n = load_value_text();
        if (n < 0)
            break;
        draw_text_line(text_buffer.data(), n, fg, bg, transparent);
        if (draw)
            record_drawn_box(last_text_x1, last_text_y1, last_text_x2, last_text_y2);
        break;
    }
    case OBJ_IMAGE:
    case OBJ_BACKGROUND_IMAGE: {
        if (!draw)
            break;
        draw_image(o.number, o.x, o.y, o.has_key_colour ? o.key_colour : -1);
        const ImageRecord *image = (o.number >= 0 && static_cast<std::size_t>(o.number) < page_assets.images.size())
                                       ? page_assets.images[static_cast<std::size_t>(o.number)]
                                       : nullptr;
        if (image) {
            // The image record starts with width and height, low byte first: bytes 64 and 1 give
            // 64 + 256 = 320, so an image at x 0 ends at x2 319.
            o.x2 = s16(o.x + (image[0] | (image[1] << 8)) - 1);
            o.y2 = s16(o.y + (image[2] | (image[3] << 8)) - 1);
            record_drawn_box(o.x, o.y, o.x2, o.y2);
        }
        if (o.type == OBJ_BACKGROUND_IMAGE && page_running) {
            BackgroundSlot &slot = background_slots[static_cast<std::size_t>(background_count)];
            slot = {1, o.number, o.x, o.y};
            // The count stops at the last index, so from the tenth image on the same slot is
            // overwritten and the index stays inside the table.
            if (background_count < BACKGROUND_SLOTS - 1)
                ++background_count;
        }
        break;
    }
    case OBJ_WRAPPED_TEXT: {
        const int n = load_script_text();
        draw_text_wrapped(text_buffer.data(), n, fg, bg, transparent);
        if (draw)
            record_drawn_box(o.x, o.y, o.x2, o.y2);
        break;
    }
    case OBJ_TOUCH_ZONE:
        // A later zone with the same number replaces the earlier one. The check on page_running
        // keeps refreshes from moving zones.
        if (page_running && o.zone < TOUCH_ZONES) {
            std::int16_t x1 = o.x, y1 = o.y, x2 = o.x2, y2 = o.y2;
            order(x1, x2);
            order(y1, y2);
            page_zones[o.zone] = {1, x1, y1, x2, y2};
        }
        break;
    case OBJ_WRAPPED_VALUE: {
        const int n = load_value_text();
        if (n < 0)
            break;
        draw_text_wrapped(text_buffer.data(), n, fg, bg, transparent);
        if (draw)
            record_drawn_box(o.x, o.y, o.x2, o.y2);
        break;
    }
    case OBJ_VIEWPORT: {
        // The new base clip stays in force for the following objects until another viewport sets
        // one or show_page resets it. The drawing origin behaves differently: a viewport without
        // STYLE_CLIP_2 puts it back to 0.
        if (o.style & STYLE_CLIP_1) {
            std::int16_t x1 = o.x, y1 = o.y, x2 = o.x2, y2 = o.y2;
            order(x1, x2);
            order(y1, y2);
            clip_base_x1 = x1;
            clip_base_y1 = y1;
            clip_base_x2 = x2;
            clip_base_y2 = y2;
            clip_set(x1, y1, x2, y2);
        }
        draw_origin_x = (o.style & STYLE_CLIP_2) ? o.x : 0;
        draw_origin_y = (o.style & STYLE_CLIP_2) ? o.y : 0;
        break;
    }
    case OBJ_CIRCLE:
        // x2 is the radius here, not a corner; a negative one draws nothing.
        if (draw && o.x2 >= 0) {
            draw_circle(o.x, o.y, o.x2, fg, transparent ? NO_COLOUR : bg);
            record_drawn_box(o.x - o.x2, o.y - o.x2, o.x + o.x2, o.y + o.x2);
        }
        break;
    case OBJ_ELLIPSE:
        if (draw && o.x2 >= 0 && o.y2 >= 0) {
            draw_ellipse(o.x, o.y, o.x2, o.y2, fg, transparent ? NO_COLOUR : bg);
            record_drawn_box(o.x - o.x2, o.y - o.y2, o.x + o.x2, o.y + o.y2);
        }
        break;
    case OBJ_BACKGROUND_RECT:
        order(o.x, o.x2);
        order(o.y, o.y2);
        if (draw) {
            fill_rect(o.x, o.y, o.x2, o.y2, bg);
            record_drawn_box(o.x, o.y, o.x2, o.y2);
        }
        break;
    default:
        break; // 9 and 15 only set the format, font and colours
    }
}

// Turns the script's coordinates into screen positions. To the written number it adds, in this
// order, a bound variable, a register and a reference point chosen by the mode, then clamps and
// may store the result in a register. x and y are finished before x2 and y2, which may refer to
// them. binding moves on with each bound coordinate, so the script's bindings must be taken in
// exactly this order.
void position(PageObject &o, std::uint16_t &binding)
{
    const bool second = box_type(o.type) || type_in(o.type, {16, 17});
    std::int16_t *coords[4] = {&o.x, &o.y, &o.x2, &o.y2};
    for (int c = 0; c < 4; ++c) {
        if (c >= 2 && !second)
            break;
        // A circle has a radius but no fourth coordinate, so nothing is read or stored for it.
        if (c == 3 && o.type == OBJ_CIRCLE)
            break;
        std::int64_t v = *coords[c]; // wide enough for any bound 32-bit value
        const std::uint8_t bt = o.binding_type[static_cast<std::size_t>(c)];
        if (bt != NO_BINDING) {
            // The index advances even when the entry is empty; otherwise later objects would read
            // their neighbours' variables.
            const void *ref = binding_at(binding++);
            if (ref)
                v += read_variable(ref, bt);
        }
        // One byte serves two coordinates, low four bits for x and high four for y. Of the four
        // bits the lower two name the register to add, the upper two the one to store into. With
        // 0x94, x is stored in x register 1; y adds y register 1 and is stored in y register 2.
        const std::uint8_t regs = c < 2 ? o.registers_a : o.registers_b;
        const int shift = (c % 2) * 4;
        const int add = (regs >> shift) & 3;
        const int store = (regs >> (shift + 2)) & 3;
        auto &bank = (c % 2 == 0) ? x_registers : y_registers;
        if (add)
            v += bank[static_cast<std::size_t>(add)];
        const int mode = o.coord_mode[static_cast<std::size_t>(c)];
        switch (c) {
        case 0:
            v += mode == 1 ? o.anchor_x : mode == 2 ? o.last_left : mode == 3 ? o.last_right : 0;
            break;
        case 1:
            v += mode == 1 ? o.anchor_y : mode == 2 ? o.last_top : mode == 3 ? o.last_bottom : 0;
            break;
        case 2:
            // Mode 1 makes x2 an offset from the finished x: x 110 and offset 49 give x2 159, a
            // box 50 wide.
            v += mode == 1 ? o.x : mode == 2 ? o.last_left : mode == 3 ? o.last_right : 0;
            break;
        default:
            v += mode == 1 ? o.y : mode == 2 ? o.last_top : mode == 3 ? o.last_bottom : 0;
            break;
        }
        *coords[c] = s16(v);
        if (store)
            bank[static_cast<std::size_t>(store)] = *coords[c];
    }
    // Taken before the alignment shift, so objects placed relative to the anchor follow the
    // script's point and not the shifted edge.
    o.anchor_x = o.x;
    o.anchor_y = o.y;
    if (box_type(o.type)) {
        // Moves the box so that x was its left edge, middle or right edge. A box from 110 to 159
        // has w 50: alignment 2 shifts by 24 to 86-135, alignment 3 by 49 to 61-110.
        const int w = o.x2 - o.x + 1;
        const int shift = o.alignment == 2 ? (w - 1) / 2 : o.alignment == 3 ? w - 1 : 0;
        o.x = s16(o.x - shift);
        o.x2 = s16(o.x2 - shift);
    } else if (o.type == OBJ_CIRCLE || o.type == OBJ_ELLIPSE) {
        // x is the centre for drawing, so the shift goes the other way for alignment 1: the centre
        // moves right by the radius and the script's x becomes the left edge. Alignment 2 needs no
        // change.
        if (o.alignment == 1)
            o.x = s16(o.x + o.x2);
        else if (o.alignment == 3)
            o.x = s16(o.x - o.x2);
    }
}

// Notes the box, scrollbar and row template of a list when they first appear; later objects with
// the same role are ignored. A frame gives its inside, without the border. For the template it
// also switches drawing off, which run_page undoes after the object.
void define_list_parts(PageObject &o)
{
    const bool list_type = type_in(o.type, {3, 4, 5, 6, 7, 10, 16, 17, 18});
    if (o.list_part == LIST_BOX && list_type && !page_list.has_box) {
        const int shrink = o.type == OBJ_FRAME ? o.border_width : 0;
        std::int16_t x1 = o.x, y1 = o.y, x2 = o.x2, y2 = o.y2;
        order(x1, x2);
        order(y1, y2);
        page_list.has_box = 1;
        page_list.box_x1 = s16(x1 + shrink);
        page_list.box_y1 = s16(y1 + shrink);
        page_list.box_x2 = s16(x2 - shrink);
        page_list.box_y2 = s16(y2 - shrink);
    } else if (o.list_part == LIST_SCROLLBAR && list_type && !page_list.has_scrollbar) {
        const int shrink = o.type == OBJ_FRAME ? o.border_width : 0;
        std::int16_t x1 = o.x, y1 = o.y, x2 = o.x2, y2 = o.y2;
        order(x1, x2);
        order(y1, y2);
        page_list.has_scrollbar = 1;
        page_list.bar_x1 = s16(x1 + shrink);
        page_list.bar_y1 = s16(y1 + shrink);
        page_list.bar_x2 = s16(x2 - shrink);
        page_list.bar_y2 = s16(y2 - shrink);
        // The arrows and the checkered thumb are drawn row by row over the
        // width: a bar is never taken wider than the screen.
        const int w = std::min(page_list.bar_x2 - page_list.bar_x1, SCREEN_WIDTH - 1);
        page_list.bar_width = s16(w);
        // For a bar from y 0 to 199 with w 15 the arrow height is 7 + 2 = 9 and the track 199 - 14
        // - 15 - 4 = 166. That is how far the top of the square thumb can travel between the two
        // arrow fields.
        page_list.arrow_height = s16(w / 2 + 2);
        page_list.track_length = s16((page_list.bar_y2 - page_list.bar_y1) - 2 * (w / 2) - w - 4);
        page_list.bar_foreground = o.foreground;
        page_list.bar_background = o.background;
    } else if (o.list_part == LIST_ROW_TEMPLATE && !page_list.has_template) {
        page_list.has_template = 1;
        page_list.template_focusable = 0;
        page_list.row_height = o.row_height;
        // The list box must come before the template in the script; without it the height is 0 and
        // no row is visible.
        const int height = page_list.has_box ? page_list.box_y2 - page_list.box_y1 + 1 : 0;
        list_visible_rows = s16(o.row_height > 0 ? height / o.row_height : 0);
        page_list.row_template = o;
        in_row_template = true;
        drawing_enabled = 0;
    }
}

// Draws both arrows as stacks of lines that shrink by one pixel at each end towards the tip, then
// a separating line below the upper and above the lower arrow. With w 15 there are 7 lines, from
// x1 + 1 to x1 + 14 at the base down to x1 + 7 to x1 + 8 at the tip.
void draw_scrollbar_arrows()
{
    const PageListParts &p = page_list;
    const int w = p.bar_width;
    const auto colour = static_cast<std::uint16_t>(p.bar_foreground);
    auto row = [colour](int x1, int x2, int y) {
        draw_hline(static_cast<std::int16_t>(x1), static_cast<std::int16_t>(x2), static_cast<std::int16_t>(y), colour);
    };
    for (int k = 0; k < w / 2; ++k) {
        row(p.bar_x1 + k + 1, p.bar_x1 + w - k - 1, p.bar_y1 + w / 2 - k);
        row(p.bar_x1 + k + 1, p.bar_x1 + w - k - 1, p.bar_y2 - w / 2 + k);
    }
    row(p.bar_x1, p.bar_x2, p.bar_y1 + w / 2 + 2);
    row(p.bar_x1, p.bar_x2, p.bar_y2 - w / 2 - 2);
}

// Sets the reference that coordinate modes 2 and 3 use for later objects. last_right is one pixel
// past the right edge, so the next object can start there without overlap, while last_bottom is
// the bottom row itself. Sub-pages leave what their members set.
void set_last_box(PageObject &o)
{
    switch (o.type) {
    case OBJ_TEXT:
    case OBJ_VALUE:
        o.last_left = last_text_x1;
        o.last_top = last_text_y1;
        o.last_right = s16(last_text_x2 + 1);
        o.last_bottom = last_text_y2;
        break;
    case OBJ_PIXEL:
        o.last_left = o.x;
        o.last_top = o.y;
        o.last_right = s16(o.x + 1);
        o.last_bottom = o.y;
        break;
    case OBJ_CIRCLE:
        o.last_left = s16(o.x - o.x2);
        o.last_top = s16(o.y - o.x2);
        o.last_right = s16(o.x + o.x2 + 1);
        o.last_bottom = s16(o.y + o.x2);
        break;
    case OBJ_ELLIPSE:
        o.last_left = s16(o.x - o.x2);
        o.last_top = s16(o.y - o.y2);
        o.last_right = s16(o.x + o.x2 + 1);
        o.last_bottom = s16(o.y + o.y2);
        break;
    case OBJ_SUBPAGE:
    case OBJ_SELECT_SUBPAGE:
    case OBJ_NUMBER_FORMAT:
    case OBJ_STYLE:
        break;
    default:
        if (box_type(o.type)) {
            o.last_left = o.x;
            o.last_top = o.y;
            o.last_right = s16(o.x2 + 1);
            o.last_bottom = o.y2;
        }
        break;
    }
}

} // namespace

// Reads a variable as an integer. Floats come back scaled by the object's decimals, so
// format_value only has to place the comma. Reading has side effects: a non-float type turns the
// exponent kind of current_object into decimal, and a finite float in decimal or exponent kind
// sets format_exponent. A null reference gives 0.
std::int32_t read_variable(const void *reference, std::uint8_t type)
{
    if (!reference)
        return 0;
    PageObject &o = current_object;
    if (o.format_kind == FORMAT_EXPONENT && type != VAR_FLOAT && type != VAR_DOUBLE)
        o.format_kind = FORMAT_DECIMAL;
    auto load = [reference](auto value) {
        std::memcpy(&value, reference, sizeof value);
        return value;
    };
    switch (type) {
    case VAR_BOOL:
        return load(std::uint8_t{}) != 0 ? 1 : 0;
    case VAR_U8:
        return load(std::uint8_t{});
    case VAR_S8:
        return load(std::int8_t{});
    case VAR_U16:
        return load(std::uint16_t{});
    case VAR_S16:
        return load(std::int16_t{});
    case VAR_U32:
        return static_cast<std::int32_t>(load(std::uint32_t{}));
    case VAR_S32:
        return load(std::int32_t{});
    case VAR_FLOAT:
    case VAR_DOUBLE: {
        const double value = type == VAR_FLOAT ? static_cast<double>(load(float{})) : load(double{});
        // Must precede the scaling below: dividing infinity by 10 would keep the loop running for
        // ever, and NaN has no integer value.
        if (!std::isfinite(value))
            return 0;
        auto to_int = [](double d) {
            return static_cast<std::int32_t>(std::clamp(std::trunc(d), -2147483647.0, 2147483647.0));
        };
        if (o.format_kind != FORMAT_DECIMAL && o.format_kind != FORMAT_EXPONENT)
            return to_int(value);
        double v = std::fabs(value);
        int exponent = 0;
        if (o.format_kind == FORMAT_EXPONENT && v != 0) {
            // Brings the value into range for the exponent form: 2500 is divided three times to
            // 2.5 with exponent 3, and with 1 decimal it ends as 25, shown as 2,5E+03. Zero is
            // left out because multiplying it would never reach 1.
            while (v > 10) {
                v /= 10;
                ++exponent;
            }
            while (v < 1) {
                v *= 10;
                --exponent;
            }
        }
        format_exponent = static_cast<std::int16_t>(exponent);
        const double scale = std::pow(10.0, o.decimals);
        const double whole = std::trunc(v * scale);
        // The first digit behind the kept ones decides the rounding. 2.375 with 2 decimals gives
        // whole 237 and next 2375 - 2370 = 5, so the result is 238. The sign is put back
        // afterwards, so negative values round away from zero in the same way.
        const double next = std::trunc(v * scale * 10) - 10 * whole;
        double result = next > 4 ? whole + 1 : whole;
        if (value < 0)
            result = -result;
        return to_int(result);
    }
    default:
        return 0;
    }
}

// Parses and draws the objects of one script in order. Since they share current_object, an object
// starts from what the one before left behind, also across the border of a sub-page. position and
// the variable lookup draw on the same running binding index, so their order must match the
// script's.
void run_page(PageScript script, int draw_mode)
{
    ScriptReader reader{script};
    const ScriptHeader header = read_script_header(reader);
    if (reader.overrun)
        return;
    std::uint16_t binding = header.first_binding;
    const std::uint8_t drawing_at_start = drawing_enabled;
    for (int i = 0; i < header.object_count; ++i) {
        kick();
        if (!parse_object(reader, current_object, text_layer))
            return; // a truncated script: nothing of its last object is used
        PageObject &o = current_object;
        live_slot_taken = -1;
        if (o.type != OBJ_NUMBER_FORMAT)
            position(o, binding);
        // These types take one more binding as their variable, after those of their coordinates.
        if (type_in(o.type, {6, 8, 13}))
            o.variable = binding_at(binding++);
        if ((o.type == OBJ_TEXT_CLIP || o.type == OBJ_VIEWPORT) && (o.style & STYLE_CLIP_1))
            set_text_clip(o.x, o.y, o.x2, o.y2);
        const bool defined_bar_before = page_list.has_scrollbar;
        const bool template_before = in_row_template;
        define_list_parts(o);
        const bool subpage = o.type == OBJ_SUBPAGE || o.type == OBJ_SELECT_SUBPAGE;
        draw_object(draw_mode);
        // Sub-page objects are not reported themselves; their members are, under the sub-page's
        // own number.
        if (page_draw_observer && drawing_enabled && !subpage)
            page_draw_observer(running_depth > 0 ? running_pages[static_cast<std::size_t>(running_depth - 1)]
                                                 : current_page,
                               i);
        // Ends the effect of a row template after its object. Inside a template's sub-page the
        // values at the start were already template mode and no drawing, so there the members keep
        // both.
        in_row_template = template_before;
        drawing_enabled = drawing_at_start;
        if (!defined_bar_before && page_list.has_scrollbar && drawing_enabled)
            draw_scrollbar_arrows();
        set_last_box(current_object);
        // The slot was copied before the object was drawn, so the area it covered has to be added
        // now for restore_backgrounds.
        if (live_slot_taken >= 0) {
            PageObject &slot = live_slots[static_cast<std::size_t>(live_slot_taken)];
            slot.box_recorded = current_object.box_recorded;
            slot.rec_x1 = current_object.rec_x1;
            slot.rec_y1 = current_object.rec_y1;
            slot.rec_x2 = current_object.rec_x2;
            slot.rec_y2 = current_object.rec_y2;
        }
    }
}

// Draws current_object, and during a page run registers it first. Mode 0 uses the normal colours,
// 1 the focused ones, and 2 lets the focus decide. The slot copies are made before drawing because
// a sub-page leaves its last member in current_object.
void draw_object(int draw_mode)
{
    PageObject &o = current_object;
    // A replayed object brings its own clip, which is lifted again at the end; during a page run
    // the clip already in force is used.
    if (!page_running && drawing_enabled)
        apply_text_clip();
    select_font(o.font);
    const bool focusable = focus_enabled && o.focus_number >= 0 && o.focus_number < FOCUS_SLOTS;
    const bool focused_now = focusable && o.focus_number == focus_index;
    if (focused_now)
        focused_drawn = 1;
    int my_live_slot = -1;
    if (page_running) {
        // Only a number of the 15 slots can become the focus.
        if (o.focus_number >= 0 && o.focus_number < FOCUS_SLOTS && first_focus_met < 0)
            first_focus_met = o.focus_number;
        if (focusable) {
            ++o.focus_depth;
            o.owner_focus = o.focus_number;
            if (in_row_template) {
                o.style |= STYLE_ROW_TEMPLATE;
                page_list.template_focusable = 1;
            }
            // If several objects share a focus number, the last one met keeps the slot.
            FocusSlot &slot = focus_slots[static_cast<std::size_t>(o.focus_number)];
            slot.used = 1;
            slot.object = o;
        }
        if ((o.style & STYLE_LIVE) && live_count < LIVE_SLOTS) {
            // Outside a focusable object an owner left from an earlier object must not stick, or
            // refresh_page would highlight this one along with it.
            if (o.focus_depth == 0)
                o.owner_focus = -1;
            if (in_row_template)
                o.style |= STYLE_ROW_TEMPLATE;
            my_live_slot = live_count;
            live_slots[static_cast<std::size_t>(live_count++)] = o;
        }
    }
    // Mode 2 on an object without the focus leaves the flag alone, so members of a focused
    // sub-page keep the highlight they inherited.
    if (draw_mode == 1)
        focused_colours = 1;
    else if (draw_mode == 2 && focused_now)
        focused_colours = 1;
    else if (draw_mode == 0)
        focused_colours = 0;

    draw_by_type(draw_mode);

    if (page_running) {
        if (focusable && current_object.focus_depth > 0)
            --current_object.focus_depth;
        if (draw_mode == 2 && focused_now)
            focused_colours = 0;
    } else {
        clip_reset();
    }
    // Set last, because the members of a sub-page, run in between, reset and overwrite it.
    if (my_live_slot >= 0)
        live_slot_taken = my_live_slot;
}

// Shows a page from a clean state. After the script has run, the list is drawn with page_running
// already clear, and the focus is settled last. A negative focus asks for none. If the number
// asked for was not met, the first one on the page gets the focus and is drawn again highlighted.
void show_page(std::int16_t page, int focus, int forget)
{
    current_page = page;
    first_focus_met = -1;
    focused_drawn = 0;
    focus_index = static_cast<std::int16_t>(focus);
    focus_enabled = focus >= 0 ? 1 : 0;

    // Scripts build on values left by earlier objects, so the first object needs fixed starting
    // values; otherwise a page would look different depending on the page before.
    PageObject &o = current_object;
    o.x = o.y = o.x2 = o.y2 = 0;
    o.anchor_x = o.anchor_y = 0;
    o.last_left = o.last_top = o.last_right = o.last_bottom = 0;
    x_registers.fill(0);
    y_registers.fill(0);
    o.style = STYLE_TRANSPARENT;
    o.foreground = COLOUR_BLACK;
    o.background = COLOUR_WHITE;
    o.focused_foreground = COLOUR_WHITE;
    o.focused_background = COLOUR_BLACK;
    o.alignment = 1;
    o.box_width = 0;
    o.font = 0;
    o.spacing = 2;
    o.field_width = 10;
    o.decimals = 0;
    o.pad_mode = 2;
    o.format_kind = 0;
    o.focus_depth = 0;

    for (FocusSlot &slot : focus_slots)
        slot.used = 0;
    page_zones.fill({});
    background_slots.fill({});
    background_count = 0;
    // Without forget the live objects of the previous page stay registered and are refreshed along
    // with the new ones, sharing the same slots.
    if (forget)
        live_count = 0;

    draw_origin_x = draw_origin_y = 0;
    clip_base_x1 = clip_base_y1 = 0;
    clip_base_x2 = SCREEN_WIDTH - 1;
    clip_base_y2 = SCREEN_HEIGHT - 1;
    set_text_clip(0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1);
    clip_reset();
    page_list.has_box = page_list.has_scrollbar = page_list.has_template = 0;
    page_list.template_focusable = 0;
    drawing_enabled = 1;
    focused_colours = 0;
    in_row_template = false;

    page_running = 1;
    running_depth = 0;
    if (page_draw_observer)
        page_draw_observer(page, PAGE_BEGINS);
    if (page >= 0) {
        running_pages[0] = page;
        running_depth = 1;
        run_page(script_of(page), 2);
    }
    running_depth = 0;
    page_running = 0;
    draw_origin_x = draw_origin_y = 0;

    if (page_list.has_box && page_list.has_template && list_row_count > 0) {
        if (list_visible_rows < list_row_count) {
            // Centres the selected row and keeps the window inside the list. With 20 rows, 5
            // visible and row 10 selected, the top is 10 - 2 = 8; the clamp limits it to 0-15, and
            // no selection gives 0.
            const int top = list_selected_row - list_visible_rows / 2;
            list_top_row = s16(std::clamp(top, 0, list_row_count - list_visible_rows));
        } else {
            list_top_row = 0;
        }
        list_draw_window();
        list_draw_scrollbar();
    }
    clip_reset();

    if (first_focus_met < 0) {
        focus_enabled = 0;
    } else if (focus_enabled && !focused_drawn) {
        focus_index = first_focus_met;
        focus_draw(1);
    }
    // A number asked for outside the slots (15 or more, or below -1) and met
    // nowhere leaves no focus rather than an index past the focus slots.
    if (focus_index < -1 || focus_index >= FOCUS_SLOTS)
        focus_index = -1;
}

// Redraws the live objects that have a variable and presents the frame. For each it repaints the
// background images underneath before drawing, so the old value does not show through. Members of
// the selected list row and objects owned by the current focus get the focused colours.
void refresh_page()
{
    kick();
    for (int i = 0; i < live_count; ++i) {
        const PageObject &slot = live_slots[static_cast<std::size_t>(i)];
        if (!(slot.style & STYLE_IN_USE) || !slot.variable)
            continue;
        kick();
        current_object = slot;
        const bool template_member = (slot.style & STYLE_ROW_TEMPLATE) != 0;
        // A row-template member belongs to the selected row; with no row
        // selected it would land above the list, over the page: not drawn.
        if (template_member && list_selected_row < 0)
            continue;
        if (template_member) {
            // The shift is applied to the copy; in the slot it would add up with every refresh.
            // The anchor moves too, because the members of a sub-page may be placed relative to
            // it.
            const int dy = (list_selected_row - list_top_row) * page_list.row_height;
            current_object.y = s16(current_object.y + dy);
            current_object.y2 = s16(current_object.y2 + dy);
            current_object.anchor_y = s16(current_object.anchor_y + dy);
        }
        restore_backgrounds();
        const bool focused = focus_enabled && focus_index != -1 && slot.owner_focus == focus_index;
        draw_object(template_member || focused ? 1 : 0);
    }
    (void)fb_present();
}

// Works out the area current_object covered and redraws the part of the registered background
// images inside it. The area is the text box, the box recorded when drawing, or the corners of a
// wrapped text, depending on the type; other types are left alone.
void restore_backgrounds()
{
    PageObject &o = current_object;
    std::int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool have = false;
    if (o.type == OBJ_TEXT || o.type == OBJ_VALUE) {
        if (o.box_width != 0) {
            // The object's font must be selected before its text box is worked out, since
            // draw_object selects it only later.
            select_font(o.font);
            object_text_box();
            x1 = last_text_x1;
            y1 = last_text_y1;
            x2 = last_text_x2;
            y2 = last_text_y2;
            have = true;
        } else if (o.box_recorded) {
            x1 = o.rec_x1;
            y1 = o.rec_y1;
            x2 = o.rec_x2;
            y2 = o.rec_y2;
            have = true;
        }
    } else if ((o.type == OBJ_WRAPPED_TEXT || o.type == OBJ_WRAPPED_VALUE) && (o.style & STYLE_TRANSPARENT)) {
        x1 = o.x;
        y1 = o.y;
        x2 = o.x2;
        y2 = o.y2;
        set_text_box(x1, y1, x2, y2);
        have = true;
    } else if ((o.type == OBJ_SUBPAGE || o.type == OBJ_SELECT_SUBPAGE) && o.box_recorded) {
        x1 = o.rec_x1;
        y1 = o.rec_y1;
        x2 = o.rec_x2;
        y2 = o.rec_y2;
        have = true;
    }
    if (!have)
        return;
    for (const BackgroundSlot &slot : background_slots)
        if (slot.active)
            draw_image_window(slot.image, slot.x, slot.y, x1, y1, x2, y2, -1);
}

// Clears the screen and empties the tables, so refresh, focus and list drawing find no objects to
// draw until show_page runs again.
void reset_page_state()
{
    clear_screen();
    for (FocusSlot &slot : focus_slots)
        slot.used = 0;
    live_count = 0;
    page_zones.fill({});
    background_slots.fill({});
    background_count = 0;
    page_list = PageListParts{};
    current_page = -1;
    focus_enabled = 0;
    focus_index = 0;
}

void set_text_layer(int layer)
{
    // Only layer 0 is enabled: any other request falls back to it.
    (void)layer;
    text_layer = 0;
}

// Draws the visible rows from the stored template: the callback is given the row, then a copy of
// the template is moved down by the row's offset. Needs the box and template noted by the last
// page run, and list_top_row set beforehand.
void list_draw_window()
{
    if (!list_row_callback || !page_list.has_box || !page_list.has_template || list_row_count <= 0)
        return;
    const int rows = std::min<int>(list_visible_rows, list_row_count);
    for (int k = 0; k < rows; ++k) {
        list_row_callback(s16(list_top_row + k));
        // Copied afresh for each row, because drawing a sub-page replaces current_object and the
        // shift must start from the unmoved template.
        current_object = page_list.row_template;
        const int dy = k * page_list.row_height;
        current_object.y = s16(current_object.y + dy);
        current_object.y2 = s16(current_object.y2 + dy);
        current_object.anchor_y = s16(current_object.anchor_y + dy);
        if (drawing_enabled)
            set_text_clip(page_list.box_x1, page_list.box_y1, page_list.box_x2, page_list.box_y2);
        focused_colours = 0;
        int mode = 0;
        // If the template has focusable members, the focus decides which of them is highlighted in
        // the selected row; otherwise the whole row is.
        if (list_top_row + k == list_selected_row)
            mode = page_list.template_focusable ? 2 : 1;
        draw_object(mode);
        if (page_draw_observer && drawing_enabled && current_object.type != OBJ_SUBPAGE &&
            current_object.type != OBJ_SELECT_SUBPAGE)
            page_draw_observer(current_page, -1);
    }
}

void list_draw_scrollbar()
{
    const PageListParts &p = page_list;
    if (!p.has_box || !p.has_scrollbar || list_visible_rows >= list_row_count || !drawing_enabled)
        return;
    const auto fg = static_cast<std::uint16_t>(p.bar_foreground);
    // Erases the old thumb but spares the two separating lines, which lie one pixel outside this
    // area.
    fill_rect(p.bar_x1, s16(p.bar_y1 + p.arrow_height + 1), p.bar_x2, s16(p.bar_y2 - p.arrow_height - 1),
              static_cast<std::uint16_t>(p.bar_background));
    // At least 1 here, as a list that fits was turned away above, so the division cannot be by
    // zero. With 20 rows, 5 visible, a track of 166 and an arrow height of 9, top row 15 puts the
    // thumb at 9 + 15 * 166 / 15 = 175 below the bar's top; with w 15 it ends at 190, on the lower
    // separating line of a bar that ends at 199.
    const int hidden = list_row_count - list_visible_rows;
    const int t = p.bar_y1 + p.arrow_height + (list_top_row * p.track_length) / hidden;
    const int w = p.bar_width;
    draw_frame(p.bar_x1, s16(t), p.bar_x2, s16(t + w), fg);
    for (int i = 1; i <= w - 1; ++i)
        for (int j = 1; j <= w - 1; ++j)
            if ((i + j) % 2 == 1)
                draw_pixel(s16(p.bar_x1 + i), s16(t + j), fg);
    draw_origin_x = draw_origin_y = 0;
}

void list_redraw()
{
    list_draw_window();
    list_draw_scrollbar();
}

// Redraws the object of the current focus highlighted, or normal when on is 0. To move the focus,
// call it with 0 before focus_index changes and with 1 afterwards. Without an enabled focus or a
// used slot it does nothing.
void focus_draw(int on)
{
    if (!focus_enabled || focus_index < 0 || focus_index >= FOCUS_SLOTS)
        return;
    const FocusSlot &slot = focus_slots[static_cast<std::size_t>(focus_index)];
    if (!slot.used)
        return;
    current_object = slot.object;
    if (current_object.style & STYLE_ROW_TEMPLATE) {
        // Rows drawn since may have left another row's values in the variables, so the selected
        // row is loaded again.
        if (list_row_callback)
            list_row_callback(list_selected_row);
        const int dy = (list_selected_row - list_top_row) * page_list.row_height;
        current_object.y = s16(current_object.y + dy);
        current_object.y2 = s16(current_object.y2 + dy);
        current_object.anchor_y = s16(current_object.anchor_y + dy);
    }
    const std::int16_t saved = focus_index;
    // No registered object has focus number -1, so mode 2 finds no focus and the object and its
    // members come out in normal colours. The real index is put back after drawing.
    if (!on)
        focus_index = -1;
    focused_colours = 0;
    restore_backgrounds();
    draw_object(2);
    focus_index = saved;
}
