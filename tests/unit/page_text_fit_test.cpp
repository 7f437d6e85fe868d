// Every page that the panel draws with texts, drawn by its own builder in
// each installed language and watched object by object through the page
// engine's draw observer: a text that leaves its own box, its clip, the
// shape it stands on or the screen, or runs into another text, is reported
// with its language, page, object and the text slot it came from.
//
// The tour below puts the screens into the states that show their texts
// (the long variants: an alarm of each kind, every help line, every washing
// program, every recipe of the maker's book, every parameter name); a last
// check makes sure that every page whose script shows a text variable was
// drawn with a text in the tour. PAGE_TEXT_FIT_PICTURES=DIR keeps the screen
// after each step, PAGE_TEXT_FIT_TRACE lists the pages each step drew texts on.
#include "control/alarm_detect.h"
#include "control/board_status.h"
#include "control/boiler.h"
#include "control/cycle_pages.h"
#include "control/cycle_state.h"
#include "control/heating.h"
#include "control/maintenance_requests.h"
#include "control/pending_edits.h"
#include "control/relay_link.h"
#include "control/tray_timers.h"
#include "data/alarm_log.h"
#include "data/language_tables.h"
#include "data/flash_backup.h"
#include "data/haccp_rotation.h"
#include "data/param_transfer.h"
#include "data/recipe_transfer.h"
#include "data/recipe_write.h"
#include "data/service_export.h"
#include "data/update_launch.h"
#include "data/working_recipe_copy.h"
#include "screens/ui_startup.h"
#include "statemachine/job_pages.h"
#include "statemachine/settings_handlers.h"
#include "data/machine_state.h"
#include "data/nameplate.h"
#include "data/network_query.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/recipe_lists.h"
#include "data/service_records.h"
#include "frame/device_helpers.h"
#include "frame/program_frame.h"
#include "screen/display.h"
#include "screen/fonts.h"
#include "screen/keyboard.h"
#include "screen/page_engine.h"
#include "screen/page_format.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screen/screen_kit.h"
#include "screen/text_draw.h"
#include "screens/alarm_log_page.h"
#include "screens/alarm_texts.h"
#include "screens/clock_fields.h"
#include "screens/cooking_page.h"
#include "screens/home_page.h"
#include "screens/import_pages.h"
#include "screens/level_pages.h"
#include "screens/maintenance_banners.h"
#include "screens/phase_lists.h"
#include "screens/phase_popups.h"
#include "screens/popups.h"
#include "screens/recipe_lists.h"
#include "screens/relay_board_pages.h"
#include "screens/service_pages.h"
#include "screens/settings_pages.h"
#include "screens/special_cycles.h"
#include "screens/ui_text.h"
#include "screens/washing_pages.h"
#include "statemachine/common_tail.h"
#include "statemachine/dialog_handlers.h"
#include "statemachine/keyboard_handlers.h"
#include "statemachine/password_entry.h"
#include "statemachine/screen_dispatch.h"
#include "statemachine/screen_machine.h"
#include "statemachine/service_handlers.h"
#include "fb_png.h"
#include "handler_inputs_fixture.h"
#include "temp_root.h"
#include "ui_world.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A rectangle whose four edges all belong to it. One pixel has x1 == x2 and y1 == y2, and an edge
// pair in reverse order means that there is nothing in it, as in {0, 0, -1, -1}.
struct Box {
    int x1, y1, x2, y2;
    bool empty() const { return x2 < x1 || y2 < y1; }
    bool contains(int x, int y) const { return x1 <= x && x <= x2 && y1 <= y && y <= y2; }
    // Counts both edges: 10..19 by 5..9 gives 10 * 5 = 50. The value means something just for a
    // box that is not empty, so callers test that first. The cast makes the product a long.
    long area() const { return static_cast<long>(x2 - x1 + 1) * (y2 - y1 + 1); }
};

// Boxes that share a single column or row overlap, as both edges count: 10..19 meets 19..30 but
// not 20..30. Neither box may be empty.
bool overlap(const Box &a, const Box &b) { return a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2; }

// A shape a text can stand on: a frame (its inside) or a filled rectangle.
// (A background rectangle only repaints what a live value covers, and an
// icon's picture may reach under its caption: neither is a text's room.)
struct Shape {
    // The room left for a text. For a frame this is the recorded box less the border on each side;
    // for a filled rectangle it is the whole recorded box.
    Box inside;
    std::int16_t page;
    int index;
};

// A text drawn: the pixels its glyphs ink.
struct DrawnText {
    Box ink;
    std::int16_t page;
    int index;
    // Kept in full, since it serves to recognise the same text drawn again in its place and to
    // name this text when a later one runs into it.
    std::u16string text;
};

// Turns the engine's 16-bit characters into UTF-8 for the messages, one unit at a time, in one to
// three bytes. For example 0x0416 becomes 0xC0 | 0x10 = 0xD0, then 0x80 | 0x16 = 0x96.
std::string utf8(const std::u16string &text)
{
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Reads text slot n up to its first zero or the end of the slot, so a slot filled to its last
// character needs no terminator. The caller must pass a number inside the table.
std::u16string slot_of(int n)
{
    const auto &s = string_table[static_cast<std::size_t>(n)];
    std::u16string t;
    for (std::size_t i = 0; i < s.size() && s[i] != 0; ++i)
        t += s[i];
    return t;
}

// The language text the drawn text holds: the longest slot found in it; -1 for none.
int slot_in(const std::u16string &text)
{
    int best = -1;
    std::size_t best_length = 0;
    for (int n = 0; n < static_cast<int>(string_table.size()); ++n) {
        const std::u16string s = slot_of(n);
        // Slots shorter than two characters are passed over, because a single letter would be
        // found in almost any text. Requiring a longer match than the best so far also spares a
        // search, and among slots of equal length the lowest number wins.
        if (s.size() < 2 || s.size() <= best_length)
            continue;
        if (text.find(s) != std::u16string::npos) {
            best = n;
            best_length = s.size();
        }
    }
    return best;
}

// Checks each object right after the engine has drawn it. The shapes and texts seen so far are
// kept for the scene, so that a new text can be held against them. Positions and characters come
// from the engine's globals, which describe the object just drawn; the watch must therefore be
// called from the draw observer and not later.
class Watch {
public:
    // The label put in front of each fault. run_steps sets it before a step draws anything.
    std::string step;
    std::vector<std::string> faults;
    // Grows over all steps and is not cleared with a scene, as the closing check of the tour asks
    // whether a page ever showed a text.
    std::set<int> pages_with_text;

    // Forgets what is on the screen but keeps the faults and the page list. Without this, a text
    // of the new page would seem to run into the texts of the page it replaced.
    void begin_scene()
    {
        shapes_.clear();
        texts_.clear();
    }

    void object_drawn(std::int16_t page, int index)
    {
        // PAGE_BEGINS is a signal and not an object number, so it must be handled before
        // current_object is looked at.
        if (index == PAGE_BEGINS) {
            begin_scene();
            return;
        }
        const PageObject &o = current_object;
        switch (o.type) {
        case OBJ_FRAME:
        case OBJ_FILLED_RECT: {
            // Without a recorded box the rec_ fields say nothing about this object, so it can
            // neither carry a text nor hide one.
            if (!o.box_recorded)
                break;
            // A frame's border counts as at least one pixel even if its width is 0. With a border
            // of 2, a frame recorded at 10..109 leaves 12..107 for its text.
            const int inset = o.type == OBJ_FRAME ? std::max<int>(o.border_width, 1) : 0;
            const Box box{o.rec_x1, o.rec_y1, o.rec_x2, o.rec_y2};
            shapes_.push_back({{box.x1 + inset, box.y1 + inset, box.x2 - inset, box.y2 - inset}, page, index});
            // An opaque shape hides the texts drawn before under it (a popup over its page).
            const bool opaque = o.type == OBJ_FILLED_RECT || !(o.style & STYLE_TRANSPARENT);
            // A text is forgotten when its ink lies wholly within the outer box, border included.
            // One that is covered in part stays on the list, since the rest of it is still visible
            // and a later text can run into it.
            if (opaque)
                std::erase_if(texts_, [&](const DrawnText &t) {
                    return t.ink.x1 >= box.x1 && t.ink.x2 <= box.x2 && t.ink.y1 >= box.y1 && t.ink.y2 <= box.y2;
                });
            break;
        }
        // These two kinds are laid out as one line, whose glyphs are still in the engine's line
        // tables, so the ink is worked out glyph by glyph.
        case OBJ_TEXT:
        case OBJ_VALUE:
            single_line(page, index);
            break;
        // For wrapped text the line tables cannot describe all the lines, so the ink box that the
        // engine gathers while wrapping is used instead.
        case OBJ_WRAPPED_TEXT:
        case OBJ_WRAPPED_VALUE:
            wrapped(page, index);
            break;
        // Other kinds are neither a text nor a shape that gives a text its room.
        default:
            break;
        }
    }

private:
    std::vector<Shape> shapes_;
    // Holds the texts still visible in this scene; opaque shapes take away the ones they cover.
    std::vector<DrawnText> texts_;

    // Copies the characters the engine has just drawn, with variables already filled in. This is
    // the text as seen on the screen, so it may hold more than a single language slot.
    static std::u16string drawn_text()
    {
        std::u16string t;
        for (std::size_t i = 0; i < text_buffer.size() && text_buffer[i] != 0; ++i)
            t += text_buffer[i];
        return t;
    }
    // An empty string also counts as blank, because all_of is true when there is nothing to test.
    static bool blank(const std::u16string &t)
    {
        return std::all_of(t.begin(), t.end(), [](char16_t c) { return c == u' '; });
    }

    // Builds a message of the form [step] page P object N: "text" (text S) and then what is wrong.
    // The slot is searched for here and not for each text drawn, as it means a walk through the
    // whole string table. The test of the watch looks for parts of this wording, so a change here
    // must be made there too.
    void fault(std::int16_t page, int index, const std::u16string &text, const std::string &what)
    {
        std::ostringstream out;
        const int slot = slot_in(text);
        out << "[" << step << "] page " << page << " object " << index << ": \"" << utf8(text) << "\"";
        if (slot >= 0)
            out << " (text " << slot << ")";
        out << " " << what;
        faults.push_back(out.str());
    }

    // Together with rows this writes a box as in "22..765 x 134..151", a form that the watch's own
    // test expects to the letter.
    static std::string span(const Box &b) { return std::to_string(b.x1) + ".." + std::to_string(b.x2); }
    static std::string rows(const Box &b) { return std::to_string(b.y1) + ".." + std::to_string(b.y2); }

    // The innermost shape under a point, drawn before in this scene.
    const Shape *standing_on(int x, int y) const
    {
        // Shapes may be nested, such as a button on a panel, and the smallest one around the point
        // is taken as the text's own. Of two with equal area the one drawn first is kept. With no
        // shape there the result is null and the text is not held to any.
        const Shape *best = nullptr;
        for (const Shape &s : shapes_)
            if (!s.inside.empty() && s.inside.contains(x, y) && (!best || s.inside.area() < best->inside.area()))
                best = &s;
        return best;
    }

    // The text's ink against its clip, the screen, the shape under its
    // anchor and the texts drawn before it; one fault a text at most per kind.
    void check_room(std::int16_t page, int index, const std::u16string &text, const Box &ink, int anchor_x)
    {
        const PageObject &o = current_object;
        const Box clip{o.text_clip_x1, o.text_clip_y1, o.text_clip_x2, o.text_clip_y2};
        const std::string at = "at " + span(ink) + " x " + rows(ink);
        // The screen is looked at only if the clip holds the text, so one overflow does not give
        // two messages about the same edge.
        if (ink.x1 < clip.x1 || ink.x2 > clip.x2 || ink.y1 < clip.y1 || ink.y2 > clip.y2)
            fault(page, index, text, at + " is cut by its clip " + span(clip) + " x " + rows(clip));
        else if (ink.x1 < 0 || ink.x2 >= SCREEN_WIDTH || ink.y1 < 0 || ink.y2 >= SCREEN_HEIGHT)
            fault(page, index, text, at + " leaves the screen");
        // The shape is looked up at the text's anchor and its middle row, not at the centre of the
        // ink. A caption that starts in a narrow row and runs far out of it may have its centre
        // beyond the row, and would then be matched with another shape or with none.
        if (const Shape *s = standing_on(anchor_x, (ink.y1 + ink.y2) / 2)) {
            if (ink.x1 < s->inside.x1 || ink.x2 > s->inside.x2 || ink.y1 < s->inside.y1 || ink.y2 > s->inside.y2)
                fault(page, index, text,
                      at + " leaves the shape it stands on (page " + std::to_string(s->page) + " object " +
                          std::to_string(s->index) + ", " + span(s->inside) + " x " + rows(s->inside) + ")");
        }
        // The search ends at the first text that is hit, so a long caption crossing a whole row of
        // values is reported once.
        for (const DrawnText &t : texts_) {
            if (t.text == text && t.ink.x1 == ink.x1 && t.ink.x2 == ink.x2 && t.ink.y1 == ink.y1)
                continue; // the same text drawn again in its place (focus, a layer of the row)
            if (overlap(t.ink, ink)) {
                const int other = slot_in(t.text);
                fault(page, index, text,
                      at + " runs into \"" + utf8(t.text) + "\"" +
                          (other >= 0 ? " (text " + std::to_string(other) + ")" : std::string()) + " (page " +
                          std::to_string(t.page) + " object " + std::to_string(t.index) + ", " + span(t.ink) + ")");
                break;
            }
        }
        // The text is added after the loop, so that it is not compared with itself, and also when
        // it was at fault, so that later texts are still checked against it.
        texts_.push_back({ink, page, index, text});
        pages_with_text.insert(page);
    }

    // The pixels the laid-out line inks, from its glyphs as drawn at (x, top).
    static Box line_ink(int x, int top)
    {
        // Starts as an empty box, which the first glyph with pixels replaces; each further glyph
        // widens it. Starting from a real point such as 0, 0 would stretch the ink to the corner
        // of the screen.
        Box ink{0, 0, -1, -1};
        for (int i = 0; i < line_length; ++i) {
            const GlyphRecord *g = line_glyphs[static_cast<std::size_t>(i)];
            // A missing glyph or one without width or height, such as a space, inks nothing.
            // Counting it would make trailing spaces look like an overflow.
            if (!g || g[11] == 0 || g[13] == 0)
                continue;
            // In the glyph record, bytes 10 and 12 are the offsets from the pen and bytes 11 and
            // 13 the width and height. With the line at 100, a glyph position of 20, an offset of
            // 1 and a width of 8, the ink covers 121..128.
            const int x1 = x + line_positions[static_cast<std::size_t>(i)] + g[10];
            const Box b{x1, top + g[12], x1 + g[11] - 1, top + g[12] + g[13] - 1};
            ink = ink.empty() ? b : Box{std::min(ink.x1, b.x1), std::min(ink.y1, b.y1), std::max(ink.x2, b.x2),
                                        std::max(ink.y2, b.y2)};
        }
        return ink;
    }

    void single_line(std::int16_t page, int index)
    {
        // Blank texts end here and do not reach check_room, so a page that drew nothing but spaces
        // is not counted as having shown a text.
        const std::u16string text = drawn_text();
        if (text.empty() || blank(text))
            return;
        const PageObject &o = current_object;
        const Box ink = line_ink(last_text_x1, last_text_y1);
        if (ink.empty())
            return;
        // A width of 0 means that the object has no box of its own. Its text is then held just to
        // the clip, the screen, its shape and its neighbours.
        if (o.box_width != 0) {
            const int w = o.box_width;
            // The object's x is the left edge, the middle or the right edge of the box, depending
            // on the alignment. With x = 200 and a width of 101 the box is 200..300 when left
            // aligned, 150..250 for alignment 2 and 100..200 for alignment 3.
            const int bx1 = o.alignment == 2 ? o.x - w / 2 : o.alignment == 3 ? o.x - w + 1 : o.x;
            // The rows are copied from the ink because this box limits the width alone; height is
            // left to the clip and the shape.
            const Box own{bx1, ink.y1, bx1 + w - 1, ink.y2};
            if (ink.x1 < own.x1 || ink.x2 > own.x2)
                fault(page, index, text, "at " + span(ink) + " leaves its box " + span(own));
        }
        // The anchor is the side of the ink that stays put when the text grows: its middle, its
        // right end or its left end. It is what ties an overlong text to the shape it was meant
        // for.
        const int anchor = o.alignment == 2 ? (ink.x1 + ink.x2) / 2 : o.alignment == 3 ? ink.x2 : ink.x1;
        check_room(page, index, text, ink, anchor);
    }

    void wrapped(std::int16_t page, int index)
    {
        const std::u16string text = drawn_text();
        // These four globals cover all the lines of the last wrapped text. An empty box means that
        // no pixel was drawn, and then there is nothing to check.
        const Box ink{wrap_ink_x1, wrap_ink_y1, wrap_ink_x2, wrap_ink_y2};
        if (text.empty() || blank(text) || ink.empty())
            return;
        const PageObject &o = current_object;
        // A wrapped object carries its room in its own coordinates, x, y to x2, y2, so here the
        // height is checked as well as the width. Too many lines show up as ink below y2.
        const Box box{o.x, o.y, o.x2, o.y2};
        if (ink.x1 < box.x1 || ink.x2 > box.x2 || ink.y1 < box.y1 || ink.y2 > box.y2)
            fault(page, index, text,
                  "wrapped into " + std::to_string(wrap_line_count) + " lines at " + span(ink) + " x " + rows(ink) +
                      " leaves its box " + span(box) + " x " + rows(box));
        // The middle of the ink serves as anchor here, whatever the alignment, since the lines of
        // a wrapped text differ in length.
        check_room(page, index, text, ink, (ink.x1 + ink.x2) / 2);
    }
};

// The engine's observer is a plain function and cannot carry an object with it, so observe finds
// the watch through this pointer. It is set just while run_steps is at work.
Watch *watch = nullptr;
void observe(std::int16_t page, int index) { watch->object_drawn(page, index); }

// One stop of the tour. The name goes into the messages and into the picture's file name, so it
// should be unique and fit for a file. All steps share the same globals, so show should put back
// what would disturb the steps after it.
struct Step {
    std::string name;
    std::function<void()> show;
};

using namespace handler_inputs;

// One pass of the handler of the screen shown, with the inputs set before it.
void pass()
{
    (void)dispatch_screen(screen_code);
    // Without this, the touch or key just handled would still be there on the next pass and would
    // be acted on twice.
    clear();
}
void tap(std::uint16_t zone)
{
    // Clearing first makes sure that the handler sees this touch alone, and no key or touch left
    // over from earlier. Which handler runs depends on screen_code, so that must be right before a
    // tap.
    clear();
    touch(zone);
    pass();
}
[[maybe_unused]] void ok()
{
    // The confirm input acts on the row under the cursor, where a tap names its zone; callers
    // therefore place the cursor first.
    clear();
    confirm();
    pass();
}

template <std::size_t N> void put(std::array<char16_t, N> &dest, const char *text)
{
    // The array is zeroed first and at most N - 1 characters are copied, so the result ends in a
    // zero even when the text is cut. An array of 5 given "Roast" holds "Roas".
    dest.fill(0);
    const char16_t *wide = to_wide(text);
    for (std::size_t i = 0; i + 1 < N && wide[i] != 0; ++i)
        dest[i] = wide[i];
}

// The cooking page of the manual recipe as the home page opens it, phase 1 shown.
void manual_cooking_page()
{
    // Only the state of the home screen is set, without drawing it. The tap on zone 8 then goes
    // through the real home handler, which prepares the recipe and the phase as it does on the
    // panel.
    screen_code = SCREEN_HOME;
    current_page = PAGE_HOME;
    tap(8);
}

void add_home(std::vector<Step> &t)
{
    t.push_back({"home", [] {
                     // Chamber temperature and the value of automatic step 6 decide the preheat
                     // display: 25 against 180 is cold here, and the next step uses 185 for the
                     // reached state.
                     chamber_temp = 25;
                     auto_steps[6].value = 180;
                     show_home_page(HOME_ICON_NONE);
                 }});
    t.push_back({"home_preheat_reached", [] {
                     chamber_temp = 185;
                     preheat_hold = 1;
                     show_home_page(HOME_ICON_WASHING);
                 }});
    t.push_back({"home_preheat_too_hot", [] {
                     preheat_hold = 0;
                     // With the value still 180 from the first step, a chamber at 230 is well past
                     // it, also with the 10 set here. Parameter and temperature are put back at
                     // the end because the later steps expect a cold chamber.
                     UiWorld::set_param(217, 10);
                     chamber_temp = 230;
                     show_home_page(HOME_ICON_NONE);
                     UiWorld::set_param(217, 0);
                     chamber_temp = 25;
                 }});
    for (int system : {0, 1, 2})
        for (bool due : {false, true})
            t.push_back({"home_washing_" + std::to_string(system) + (due ? "_due" : ""), [system, due] {
                             UiWorld::set_param(218, static_cast<std::int16_t>(system));
                             UiWorld::set_param(249, 1);
                             maint_requests = due ? MAINT_DESCALE_HOURS : 0;
                             show_home_page(HOME_ICON_NONE);
                             // The request and both parameters go back to 0, or the home pages of
                             // all later steps would carry the washing texts too.
                             maint_requests = 0;
                             UiWorld::set_param(218, 0);
                             UiWorld::set_param(249, 0);
                         }});
    t.push_back({"home_locked_demo", [] {
                     UiWorld::set_param(141, 1);
                     UiWorld::set_param(142, 1);
                     show_home_page(HOME_ICON_NONE);
                     UiWorld::set_param(141, 0);
                     UiWorld::set_param(142, 0);
                 }});
    t.push_back({"home_banners", [] {
                     show_home_page(HOME_ICON_NONE);
                     draw_maintenance_banner(1);
                     // The home page is drawn afresh between the two kinds of banner, so that the
                     // second is not checked against the texts of the first.
                     show_home_page(HOME_ICON_NONE);
                     service_time_left = 0;
                     draw_service_due_banner(1);
                     draw_service_due_banner(0);
                     service_time_left = 100;
                 }});
    t.push_back({"clock_setting", [] {
                     // The tap is dispatched by screen_code, and the step before may have left any
                     // screen there.
                     screen_code = SCREEN_HOME;
                     show_home_page(HOME_ICON_NONE);
                     tap(4);
                 }});
    t.push_back({"help_legend", [] {
                     screen_code = SCREEN_HOME;
                     show_home_page(HOME_ICON_NONE);
                     tap(6);
                 }});
    // The first tap on zone 6 opens the help; the second picks the zone whose help lines are
    // wanted.
    for (int zone : {0, 1, 2, 3, 5, 7, 8, 9})
        t.push_back({"help_lines_" + std::to_string(zone), [zone] {
                         screen_code = SCREEN_HOME;
                         show_home_page(HOME_ICON_NONE);
                         tap(6);
                         tap(static_cast<std::uint16_t>(zone));
                         // Every line of the list, the last ones scrolled into view.
                         for (int row = 0; row < list_row_count; ++row) {
                             list_selected_row = static_cast<std::int16_t>(row);
                             show_page(current_page, -1, 1);
                         }
                         // Back to no selection, as list pages drawn later read the same variable.
                         list_selected_row = -1;
                     }});
}

void add_cooking(std::vector<Step> &t)
{
    // The phases are chosen for the length of what they show. The fourth argument is the time: 125
    // needs hours and minutes, 700 needs two digits for its 11 hours, and -1 means no time at all.
    struct Phase {
        const char *name;
        PhaseSlot phase;
    };
    const Phase phases[] = {
        {"convection", UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 35, 6)},
        {"combi_core", UiWorld::make_phase(PHASE_COMBI, 160, 75, 0, 3, 60, 0, PHASE_FAN_REDUCED | PHASE_VENT_OPEN)},
        {"steam_hours", UiWorld::make_phase(PHASE_STEAM, 100, 0, 125, 2)},
        {"delta_t", UiWorld::make_phase(PHASE_COMBI, 30, 70, 0, 6, 40, 0, PHASE_DELTA_T)},
        // The widest difference: P50 allows 120.
        {"delta_t_wide", UiWorld::make_phase(PHASE_COMBI, 120, 70, 0, 6, 40, 0, PHASE_DELTA_T)},
        {"multiprobe", UiWorld::make_phase(PHASE_CONVECTION, 170, 65, 0, 6, 0, 0, PHASE_MULTIPROBE)},
        {"no_time", UiWorld::make_phase(PHASE_CONVECTION, 200, 0, -1, 6, 0, 0, PHASE_FAN_OPTION)},
        {"ten_hours", UiWorld::make_phase(PHASE_CONVECTION, 90, 0, 700, 1)},
    };
    for (const Phase &p : phases)
        t.push_back({std::string("cooking_") + p.name, [p] {
                         // The phase is captured by copy, and has to be: the table is local to
                         // add_cooking, which has returned long before the step runs.
                         manual_cooking_page();
                         UiWorld::set_phase(1, p.phase);
                         // An empty phase 2 and a count of 1 remove what earlier steps left in the
                         // recipe, so the page shows this phase alone.
                         UiWorld::set_phase(2, UiWorld::make_phase(0, 0, 0, 0));
                         recipe_phase_count = 1;
                         // The page shows the screen's copies of the phase values, so the phase
                         // must be bound after it is written and before the page is drawn.
                         bind_phase_to_screen(1);
                         show_page(PAGE_COOKING, -1, 1);
                     }});
    t.push_back({"phase_selector_action", [] {
                     for (bool running : {false, true}) {
                         manual_cooking_page();
                         UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 35, 6));
                         UiWorld::set_phase(2, UiWorld::make_phase(PHASE_COMBI, 160, 0, 20, 6, 50));
                         recipe_phase_count = 2;
                         // Two cases are wanted: running with the current phase on show, and idle
                         // with phase 2 on show while phase 1 is the current one.
                         shown_phase = running ? 1 : 2;
                         current_phase = 1;
                         run_state = running ? RUN_COOKING : RUN_IDLE;
                         bind_phase_to_screen(shown_phase);
                         show_page(PAGE_COOKING, -1, 1);
                         tap(14);
                         run_state = RUN_IDLE;
                         shown_phase = 1;
                     }
                 }});
    t.push_back({"cooking_named_recipe", [] {
                     manual_cooking_page();
                     put(name_text, "Roast chicken with sage butter");
                     // put writes just the characters, so the flag for a long title has to be set
                     // by hand. It is cleared again because later steps use short names.
                     title_is_long = 1;
                     show_page(PAGE_COOKING, -1, 1);
                     title_is_long = 0;
                 }});
    t.push_back({"cooking_short_name", [] {
                     manual_cooking_page();
                     put(name_text, "Roast beef");
                     title_is_long = 0;
                     show_page(PAGE_COOKING, -1, 1);
                 }});
    t.push_back({"cooking_empty_phase", [] {
                     manual_cooking_page();
                     // The recipe opened by the home page has no phase 3 set up, so this brings up
                     // the texts of an empty phase.
                     shown_phase = 3;
                     reset_manual_page();
                     show_page(PAGE_COOKING, -1, 1);
                     shown_phase = 1;
                 }});
    // The status lines the cycle tasks write, each on the cooking page.
    const std::pair<int, int> lines[] = {{73, 0}, {74, 0}, {202, 0}, {206, 203}, {654, 502}, {331, 3}};
    for (const auto &[first, second] : lines)
        t.push_back({"cooking_status_" + std::to_string(first), [first, second] {
                         manual_cooking_page();
                         run_state = RUN_COOKING;
                         set_language_text(cooking_lines[0], first);
                         // A second number of 0 stands for no second line. The line must then be
                         // cleared, or it would keep the text of the status before.
                         if (second != 0)
                             set_language_text(cooking_lines[1], second);
                         else
                             clear_text(cooking_lines[1]);
                         // The same status lines are drawn in all four variants of the page,
                         // because the room beside them differs with the variant chosen by
                         // cooking_page_variant.
                         for (std::uint8_t variant = 0; variant < 4; ++variant) {
                             cooking_page_variant = variant;
                             show_page(PAGE_COOKING, -1, 1);
                         }
                         // The page variant, run state, mode and board inputs go back to the
                         // values that the other cooking steps start from.
                         cooking_page_variant = 1;
                         run_state = RUN_IDLE;
                         operating_mode = 0;
                         board_inputs = 0x0002;
                     }});
    // The editors over the cooking page, as its zones open them.
    for (int zone : {5, 6, 7, 9, 10, 11, 12, 13, 14, 19, 20})
        t.push_back({"cooking_zone_" + std::to_string(zone), [zone] {
                         manual_cooking_page();
                         // This phase has a chamber temperature, a core target, a time and a
                         // humidity, so whichever editor the tapped zone opens finds a value to
                         // show.
                         UiWorld::set_phase(1, UiWorld::make_phase(PHASE_COMBI, 160, 75, 35, 3, 60));
                         bind_phase_to_screen(1);
                         show_page(PAGE_COOKING, -1, 1);
                         tap(static_cast<std::uint16_t>(zone));
                     }});
}

// The cooking options popup and the option page behind each of its rows, for
// an idle timed phase, a combi phase with a core target and a running phase.
void add_options(std::vector<Step> &t)
{
    struct Case {
        const char *name;
        PhaseSlot phase;
        bool running;
    };
    const Case cases[] = {
        {"idle", UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 35, 6), false},
        {"core", UiWorld::make_phase(PHASE_COMBI, 40, 75, 0, 3, 60, 0, PHASE_MULTIPROBE | PHASE_DELTA_T), false},
        {"running", UiWorld::make_phase(PHASE_CONVECTION, 180, 0, -1, 6, 0, 0, PHASE_FAN_OPTION | PHASE_VENT_OPEN), true},
    };
    // Each of the three phases is combined with eight rows, which makes 24 steps. One step opens
    // one row, since the option page it leads to takes the place of the popup.
    for (const Case &c : cases)
        for (int row = 0; row < 8; ++row)
            t.push_back({std::string("options_") + c.name + "_row" + std::to_string(row), [c, row] {
                             manual_cooking_page();
                             UiWorld::set_phase(1, c.phase);
                             recipe_phase_count = 1;
                             // Set before the phase is bound and the popup opened, as the rows
                             // offered can depend on the run state.
                             if (c.running) {
                                 run_state = RUN_COOKING;
                                 current_phase = 1;
                                 phase_minutes_left = 40;
                             }
                             bind_phase_to_screen(1);
                             show_page(PAGE_COOKING, -1, 1);
                             // The first tap opens the popup over the cooking page, the second
                             // picks one of its rows. If a row does nothing for this phase, the
                             // popup itself has still been drawn and checked.
                             tap(11);
                             tap(static_cast<std::uint16_t>(row));
                             run_state = RUN_IDLE;
                             // The popup's variant is kept in a global, so it is reset along with
                             // the run state before the next step opens its own.
                             options_variant = 0;
                         }});
    t.push_back({"options_holding", [] {
                     manual_cooking_page();
                     operating_mode = MODE_HOLDING;
                     run_state = RUN_COOKING;
                     show_cooking_options(0);
                     operating_mode = 0;
                     run_state = RUN_IDLE;
                     options_variant = 0;
                 }});
    t.push_back({"probe_choice", [] {
                     manual_cooking_page();
                     UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 170, 65, 0, 6, 0, 0, PHASE_MULTIPROBE));
                     bind_phase_to_screen(1);
                     // One probe has a reading and the other is missing, so the number and the
                     // text shown in place of a number are both drawn.
                     multiprobe_temps = {54, static_cast<std::int16_t>(PROBE_MISSING)};
                     show_probe_choice(0);
                     show_probe_choice(1);
                 }});
    t.push_back({"cooking_alarm_editor", [] {
                     manual_cooking_page();
                     phase_minutes_left = 30;
                     show_time_editor();
                 }});
    t.push_back({"save_choice", [] {
                     manual_cooking_page();
                     // Marking the recipe as stored makes the tap on zone 13 lead to the choice of
                     // how to save. The keyboard step taps the same zone without the mark and gets
                     // the keyboard.
                     recipe_stored = 1;
                     new_recipe_naming = 0;
                     tap(13);
                     recipe_stored = 0;
                 }});
}

void add_popups(std::vector<Step> &t)
{
    // Each entry is a name and the function that opens the popup. Entries that need a state first
    // are small lambdas without captures, which convert to the same function pointer type as the
    // plain functions.
    const std::pair<const char *, void (*)()> popups[] = {
        {"pause", show_pause_popup},
        {"start_prompt", [] { preheat_indicator = 1; show_start_prompt(); }},
        {"start_prompt_hot", [] { preheat_indicator = 2; show_start_prompt(); }},
        {"start_prompt_cold", [] { preheat_indicator = 3; show_start_prompt(); }},
        {"password", show_password_prompt},
        {"boiler_block", show_boiler_block_prompt},
        {"mode_blocked", show_mode_blocked_note},
        {"haccp", show_haccp_prompt},
        {"probe_notice", show_probe_notice},
        {"delayed_start", [] { delayed_start = {28, 2, 24, 30, 6, 0}; show_delayed_start_note(); }},
        {"washing_reminder", show_washing_reminder},
        {"washing_reminder_rinse", [] { UiWorld::set_param(218, 1); show_washing_reminder(); UiWorld::set_param(218, 0); }},
    };
    for (const auto &[name, open] : popups)
        t.push_back({std::string("popup_") + name, [open] {
                         // Phase 1 is given a time of 0 and a core target of 70, so the popups
                         // that look at the phase find a cycle led by the core temperature.
                         UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 70, 0));
                         show_home_page(HOME_ICON_NONE);
                         open();
                     }});
    for (std::uint8_t state = 0; state < 12; ++state)
        t.push_back({"popup_boiler_state_" + std::to_string(state), [state] {
                         show_home_page(HOME_ICON_NONE);
                         boiler_state = state;
                         shown_boiler_state = 10;
                         machine_state.boiler_counters_row1.ORE_BOILER = 1;
                         show_boiler_state_note();
                         boiler_state = 0;
                         machine_state.boiler_counters_row1.ORE_BOILER = 0;
                     }});
    // The maintenance reminder by what is due, with the short and the long texts.
    struct Due {
        const char *name;
        std::uint8_t bits;
        std::int16_t p308, p286;
    };
    // p308 picks the long wording, as each pair with the ending _long shows. p286 makes the
    // difference between the two kinds of hours reminder: 0 for the blocking one and 5 for the
    // plain one.
    const Due dues[] = {
        {"drain", MAINT_DRAIN, 0, 0},
        {"drain_long", MAINT_DRAIN, 1, 0},
        {"hours_block", MAINT_DESCALE_HOURS, 0, 0},
        {"hours_block_long", MAINT_DESCALE_HOURS | MAINT_ANY, 1, 0},
        {"date", MAINT_DESCALE_DATE, 0, 0},
        {"date_long", MAINT_DESCALE_DATE, 1, 0},
        {"hours", MAINT_DESCALE_HOURS, 0, 5},
        {"hours_soon", MAINT_DESCALE_HOURS_SOON, 0, 5},
        {"date_soon", MAINT_DESCALE_DATE_SOON, 0, 0},
        {"any", MAINT_ANY, 0, 0},
    };
    // The ten cases are drawn in each of the three contexts, so this adds 30 steps.
    for (const Due &d : dues)
        for (std::uint8_t context : {REMINDER_PERIODIC, REMINDER_COOKING_END, REMINDER_COOKING_START})
            t.push_back({std::string("reminder_") + d.name + "_" + std::to_string(context), [d, context] {
                             UiWorld::set_param(308, d.p308);
                             UiWorld::set_param(286, d.p286);
                             maint_requests = d.bits;
                             // The due day is one number made of year, month and day. It lies
                             // three days after the clock set below, leap day included, so the
                             // reminder speaks of a day still to come.
                             machine_state.boiler_counters.GIORNI_DISINCRO = 20240301;
                             clock_now = {27, 2, 24, 9, 5, 0};
                             show_home_page(HOME_ICON_NONE);
                             if (context == REMINDER_COOKING_START)
                                 run_state = RUN_COOKING;
                             category_group = 1;
                             show_maintenance_reminder(context);
                             category_group = 0;
                             run_state = RUN_IDLE;
                             maint_requests = 0;
                             UiWorld::set_param(308, 0);
                             UiWorld::set_param(286, 0);
                         }});
    t.push_back({"descaling_counter", [] {
                     descaling_interval = 333;
                     machine_state.boiler_counters.ORE_BOILER = 300 * 6;
                     show_descaling_counter();
                     // The page is drawn a second time with these parameters set, to bring up its
                     // other form.
                     UiWorld::set_param(249, 1);
                     UiWorld::set_param(257, 100);
                     show_descaling_counter();
                     UiWorld::set_param(249, 0);
                 }});
    // The alarm page with each alarm, and the alarm log with every alarm logged.
    for (int code = 0; code < ALARM_CODE_COUNT; ++code)
        t.push_back({"alarm_" + std::to_string(code), [code] {
                         show_home_page(HOME_ICON_NONE);
                         // alarm_word has one bit for each alarm, so this makes the given alarm
                         // the only active one.
                         alarm_word = alarm_bit(code);
                         const bool severe = alarm_is_severe(static_cast<unsigned>(code));
                         alarm_page_kind = severe ? ALARM_PAGE_SEVERE : ALARM_PAGE_OTHER;
                         // Gives the alarm texts that quote the recipe database error a number to
                         // show. It is cleared again below, since a standing error would change
                         // later pages.
                         recipe_db_error = 4;
                         // The text has to be prepared by the function that fits the kind of alarm
                         // before the page is drawn, because the page shows what that function
                         // left behind.
                         severe ? alarm_text_low() : alarm_text_high();
                         show_page(PAGE_ALARM, -1, 1);
                         alarm_word = 0;
                         recipe_db_error = 0;
                     }});
    t.push_back({"alarm_log", [] {
                     show_alarm_log();
                     // The log is drawn with this flag bit set and again without it, still without
                     // the entries that are added below.
                     cycle_flags[4] |= 0x04;
                     show_alarm_log();
                     cycle_flags[4] &= static_cast<std::uint8_t>(~0x04);
                     clock_now = {5, 3, 24, 7, 45, 0};
                     // Alarms are logged one at a time, each alone in alarm_word, so that each
                     // code is logged by a call of its own.
                     for (int code = 0; code < ALARM_CODE_COUNT; ++code) {
                         alarm_word = alarm_bit(code);
                         log_alarm_word();
                     }
                     alarm_word = 0;
                     for (std::uint8_t kind : {std::uint8_t{1}, std::uint8_t{0}}) {
                         // The count must be read anew for each kind, as read_alarm_log replaces
                         // the rows that the list draws from.
                         recipe_list_count = static_cast<std::uint16_t>(read_alarm_log(kind, 0));
                         set_language_text(title_text, kind ? 487 : 488);
                         set_language_text(text_slots[8], 486);
                         for (int row = 0; row < recipe_list_count; ++row) {
                             // Moving the selected row through the whole list scrolls every entry
                             // into view, so texts below the first screenful are checked as well.
                             list_set_provider(alarm_history_row, static_cast<std::int16_t>(recipe_list_count),
                                               static_cast<std::int16_t>(row));
                             show_page(PAGE_ALARM_LOG_LIST, -1, 1);
                         }
                     }
                 }});
    t.push_back({"confirm_dialog", [] {
                     show_home_page(HOME_ICON_NONE);
                     set_language_text(confirm_lines[0], 282);
                     set_language_text(confirm_lines[1], 283);
                     set_language_text(confirm_lines[2], 225);
                     set_language_text(confirm_lines[3], 226);
                     confirm_mode = 0;
                     show_page(PAGE_CONFIRM, 1, 1);
                     confirm_mode = 1;
                     clear_text(confirm_lines[2]);
                     set_language_text(confirm_lines[3], 430);
                     show_page(PAGE_CONFIRM, 1, 1);
                     confirm_mode = 0;
                 }});
    t.push_back({"leave_changed_recipe", [] {
                     manual_cooking_page();
                     UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 35, 6));
                     recipe_changed = 1;
                     recipe_stored = 1;
                     clear();
                     // Leaving with the back key while the recipe counts as changed is what makes
                     // the handler ask first. The question cannot be opened without going through
                     // the handler, hence the pass.
                     back();
                     pass();
                     recipe_changed = 0;
                     recipe_stored = 0;
                 }});
    t.push_back({"import", [] {
                     show_import_progress();
                     // The names are long on purpose, since a recipe's name is put into the
                     // question and has to fit there too.
                     show_import_question(u"Roast chicken with potatoes and herbs", false);
                     show_import_question(u"Lunch trays", true);
                     show_import_question_again(true);
                 }});
}

// The recipe book: the menus, every category of each group with every page
// of its recipes, and every recipe opened from them; the user book, the
// favourites, the export choice, the recently used recipes.
void add_recipe_book(std::vector<Step> &t)
{
    t.push_back({"recipe_menu", [] {
                     show_recipe_menu();
                     show_recipe_management();
                 }});
    t.push_back({"new_recipe_keyboard", [] {
                     show_recipe_menu();
                     tap(1);
                 }});
    t.push_back({"user_book", [] {
                     show_favourite_select();
                     // One marked recipe, with the matching count, lets the selection list show a
                     // mark and its counter.
                     recipe_marks[1] = 1;
                     marked_count = 1;
                     show_recipe_multiselect(0, LIST_SOURCE_USER);
                     show_recipe_multiselect(1, LIST_SOURCE_USER);
                     show_recipe_export_list();
                     show_favourites();
                     show_no_recipes_row(236, SCREEN_RECIPE_MENU, PAGE_RECIPE_MENU);
                 }});
    for (std::uint8_t group = 0; group < 4; ++group)
        t.push_back({"categories_" + std::to_string(group), [group] {
                         screen_code = SCREEN_HOME;
                         recipe_list_cursor = 0;
                         show_recipe_category(group);
                         // The count is taken before the loop, because opening a category and its
                         // recipes fills paged_list with other rows.
                         const int count = paged_list.count;
                         for (int c = 0; c < count; ++c) {
                             screen_code = group == 0   ? SCREEN_CATEGORY_LIST_0
                                           : group == 1 ? SCREEN_CATEGORY_LIST_1
                                           : group == 2 ? SCREEN_CATEGORY_LIST_2
                                                        : SCREEN_CATEGORY_LIST_3;
                             recipe_list_cursor = 0;
                             // The list is built again for each category. The recipes opened in
                             // the round before have left another screen and another list behind,
                             // and the scroll below counts from the top.
                             show_recipe_category(group);
                             (void)paged_list_scroll(static_cast<std::int16_t>(c));
                             const std::int32_t value = list_item_value(c);
                             if (group == 1 && (value == 30 || value == 40))
                                 continue; // the sub-lists, walked as groups 2 and 3
                             ok();
                             // A row that does not lead to the recipe pages has nothing further to
                             // walk; what it opened has been checked already.
                             if (screen_code != SCREEN_RECIPE_PAGES)
                                 continue;
                             // Every page of the category, then every recipe opened.
                             const int total = recipe_page_total;
                             // Opening the category has drawn its first page, so the tap on zone
                             // 21 that turns the page is needed one time less than there are
                             // pages.
                             for (int page = 1; page < recipe_page_count(total); ++page)
                                 tap(21);
                             for (int r = 0; r < total; ++r) {
                                 // Splits the running number into page and place. If a page held 6
                                 // recipes, number 8 would be on page 1 at place 2, counting both
                                 // from 0.
                                 list_half = static_cast<std::uint8_t>(r / RECIPES_PER_PAGE);
                                 // Opening the recipe before has left this screen, so the page
                                 // must be shown again or the next tap would reach another
                                 // handler.
                                 show_recipe_pages();
                                 tap(static_cast<std::uint16_t>(r % RECIPES_PER_PAGE));
                                 if (screen_code == SCREEN_PHASE_LIST_EDITED || screen_code == SCREEN_PHASE_LIST) {
                                     // The list is redrawn below in the form the recipe opened in.
                                     // Variant 0 is the edited list with its dials, variant 1 the
                                     // plain one.
                                     const std::uint8_t variant = screen_code == SCREEN_PHASE_LIST ? 1 : 0;
                                     for (int dial = 0; dial < pending_edit_count && variant == 0; ++dial) {
                                         // A tap on a dial opens its editor, so the list is
                                         // brought back before the next dial. The dials are the
                                         // zones from 40 on.
                                         show_phase_list(0);
                                         tap(static_cast<std::uint16_t>(40 + dial));
                                     }
                                     if (variant == 0) {
                                         show_phase_list(0);
                                         tap(1); // the other recipes of the category
                                     }
                                     // Draws the same recipe once more as if it were cooking. The
                                     // state is made up by hand, no cycle is started, and the list
                                     // state is set back at once.
                                     run_state = RUN_COOKING;
                                     phase_list_state = 4;
                                     current_phase = 1;
                                     show_phase_list(variant);
                                     phase_list_state = 0;
                                 }
                                 // Back to idle for each recipe, whichever screen it opened, so
                                 // that the next one is not opened as if a cycle were under way.
                                 run_state = RUN_IDLE;
                             }
                             screen_code = SCREEN_RECIPE_PAGES;
                             show_recipe_pages();
                             tap(10); // the dishes of the recipe under the cursor
                         }
                         // Recipes opened above may have switched to the tray levels or set
                         // category flags, and the steps that follow rely on neither being set.
                         level_mode = 0;
                         recipe_category_flags = {};
                     }});
    t.push_back({"recent_recipes", [] {
                     manual_cooking_page();
                     // The recipe must be on the recent list before the tap on zone 0 opens it, or
                     // there would be no row to draw.
                     add_recent_recipe();
                     tap(0);
                 }});
}

// The phase lists of the working recipe: the maker's list with its dials,
// the plain list, the running overview with its remaining time in each form.
void add_phase_lists(std::vector<Step> &t)
{
    // Fills the working recipe with a mix of phases so that all columns have something to show. It
    // also sets the run state and the name, so a step that wants others must set them after
    // calling it.
    const auto fill = [](int phases, bool running) {
        put(name_text, "Roast chicken");
        wide_copy(working_recipe.recipe_name.data(), name_text.data());
        for (int n = 1; n <= phases; ++n) {
            const std::uint16_t modes[] = {PHASE_CONVECTION, PHASE_COMBI, PHASE_STEAM};
            // Odd phases end by core temperature and even ones by time. Phase 1 is combi at 151
            // with core 70, humidity 60 and delta T; phase 2 is steam at 152 for 20 * 2 = 40
            // minutes. Humidity goes to the combi phases alone, those with n % 3 == 1.
            UiWorld::set_phase(n, UiWorld::make_phase(modes[n % 3], static_cast<std::int16_t>(150 + n), n % 2 ? 70 : 0,
                                                      static_cast<std::int16_t>(n % 2 ? 0 : 20 * n), 6,
                                                      static_cast<std::int16_t>(n % 3 == 1 ? 60 : 0), 0,
                                                      n == 1 ? PHASE_DELTA_T : 0));
        }
        recipe_phase_count = static_cast<std::uint8_t>(phases);
        run_state = running ? RUN_COOKING : RUN_IDLE;
        current_phase = 1;
        shown_phase = 1;
    };
    t.push_back({"phase_list_plain", [fill] {
                     // Eight phases first, for a long list, then four phases both idle and
                     // running.
                     fill(8, false);
                     show_phase_list(1);
                     for (bool running : {false, true}) {
                         fill(4, running);
                         phase_list_state = running ? 4 : 0;
                         show_phase_list(1);
                         // The value editors of the columns of phase 1 and 2.
                         for (std::uint16_t zone : {std::uint16_t{3}, std::uint16_t{9}, std::uint16_t{10}}) {
                             // The tap before has opened an editor over the list, so the list is
                             // shown again before the next column is tried.
                             show_phase_list(1);
                             tap(zone);
                         }
                     }
                     run_state = RUN_IDLE;
                     phase_list_state = 0;
                 }});
    // Three adjustment dials (the default book has two at most): chamber,
    // time with hours and humidity, each with its editor.
    t.push_back({"phase_list_three_dials", [fill] {
                     fill(3, false);
                     recipe_from_builder = 1;
                     // The second number tells what the dial sets: 0 the chamber, 1 the time and 3
                     // the humidity. The range follows, and then the value. 90 in a range of 60 to
                     // 240 is a time with hours.
                     pending_edits[0] = {1, 0, 150, 250, 180, 180, 180, 0};
                     pending_edits[1] = {2, 1, 60, 240, 90, 90, 90, 0};
                     pending_edits[2] = {1, 3, 30, 90, 60, 60, 60, 0};
                     pending_edit_count = 3;
                     phase_list_state = 0;
                     show_phase_list(0);
                     for (std::uint16_t dial = 0; dial < 3; ++dial) {
                         show_phase_list(0);
                         tap(static_cast<std::uint16_t>(40 + dial));
                     }
                     // A second round puts times below one hour, such as 40 in a range of 5 to 50,
                     // on the first and third dial, so the form in minutes is drawn there too.
                     pending_edits[0] = {1, 1, 5, 50, 40, 40, 40, 0};
                     pending_edits[2] = {2, 1, 5, 50, 20, 20, 20, 0};
                     for (std::uint16_t dial = 0; dial < 3; ++dial) {
                         show_phase_list(0);
                         tap(static_cast<std::uint16_t>(40 + dial));
                     }
                     // The dials and the builder mark must not outlive the step, as both would
                     // change the phase lists of later ones.
                     clear_pending_edits();
                     recipe_from_builder = 0;
                 }});
    t.push_back({"phase_list_notes", [fill] {
                     fill(3, false);
                     pending_edit_count = 0;
                     for (std::uint8_t flag : {std::uint8_t{0}, std::uint8_t{1}}) {
                         recipe_category_flags[0] = flag;
                         // The rows are built from the category flag, so they have to be rebuilt
                         // each time before the page is drawn directly.
                         build_phase_rows();
                         show_page(PAGE_PHASE_LIST_EDITED, -1, 1);
                     }
                     recipe_category_flags = {};
                 }});
    for (int kind = 0; kind < 4; ++kind)
        t.push_back({"running_phases_" + std::to_string(kind), [fill, kind] {
                         // Kind 0 is idle and the rest are running. Kind 3 has two phases and the
                         // others seven. The name, the remaining time and the inputs are set after
                         // this call, since fill writes the name itself.
                         fill(kind == 3 ? 2 : 7, kind != 0);
                         // 45 minutes stays below the hour, 130 is 2 hours 10, and the 700 set for
                         // kind 2 is 11 hours 40, so each width of the remaining time is drawn.
                         total_minutes_left = kind == 1 ? 45 : 130;
                         if (kind == 2)
                             total_minutes_left = 700;
                         if (kind == 3)
                             put(working_recipe.recipe_name, "Roast beef");
                         if (kind == 2)
                             put(working_recipe.recipe_name, "Roast chicken with sage");
                         board_inputs = kind == 1 ? 0 : 0x0002; // the door open: its line
                         operating_mode = kind == 2 ? MODE_HOLDING : 0;
                         show_running_phases(0);
                         show_running_phases(1);
                         run_state = RUN_IDLE;
                         // The running overview writes its status into the cooking lines, so they
                         // are emptied for the pages that share them.
                         clear_text(cooking_lines[0]);
                         clear_text(cooking_lines[1]);
                     }});
}

// Widens plain ASCII characters one by one. The name is zeroed first and copying stops one place
// before the end, so a terminator always remains, even when a long name is cut.
void set_level_name(LevelRecord &level, const char *name)
{
    level.name.fill(0);
    for (std::size_t i = 0; name[i] != 0 && i + 1 < level.name.size(); ++i)
        level.name[i] = static_cast<char16_t>(name[i]);
}

// The tray-timer pages in each oven size, their editor and the dish presets.
void add_levels(std::vector<Step> &t)
{
    for (std::int16_t size : {std::int16_t{61}, std::int16_t{101}, std::int16_t{102}, std::int16_t{201}})
        for (std::uint8_t twin : {std::uint8_t{0}, std::uint8_t{1}})
            t.push_back({"levels_" + std::to_string(size) + (twin ? "_twin" : ""), [size, twin] {
                             UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 190, 0, -1));
                             param_values[234] = size;
                             // One level list uses mode 1 and the twin form mode 2, so the flag
                             // plus one gives the mode.
                             level_mode = static_cast<std::uint8_t>(twin + 1);
                             // The recipe pages open a program with its name in name_text.
                             put(working_recipe.recipe_name, twin ? "Lunch trays of the canteen" : "Lunch trays");
                             put(name_text, twin ? "Lunch trays of the canteen" : "Lunch trays");
                             // Clears the names that the step before gave to the levels. It has to
                             // come before the page is shown and before the records are filled
                             // below.
                             reset_level_names();
                             show_levels_page(1);
                             // The records cover the forms a row can take: a timer that is running
                             // with 48 of 75 left, one above an hour at 135, one that is done, and
                             // a core target with a name of its own. The remaining rows stay as
                             // they were.
                             level_records[0].flags = LEVEL_TIMER;
                             level_records[0].target = 75;
                             level_records[0].remaining = 48;
                             level_records[1].flags = LEVEL_TIMER;
                             level_records[1].target = 135;
                             level_records[1].remaining = 135;
                             level_records[3].flags = LEVEL_TIMER | LEVEL_DONE;
                             level_records[3].target = 20;
                             level_records[6].flags = LEVEL_CORE_PROBE;
                             level_records[6].target = 72;
                             set_level_name(level_records[6], "Roast beef");
                             run_state = RUN_COOKING;
                             show_levels_half(0, 3);
                             // Only size 201 gets here, the one oven tall enough in this table for
                             // its levels to need a second half.
                             if (size > 200)
                                 show_levels_half(1, 2);
                             run_state = RUN_IDLE;
                             // While a dish is being placed the page shows a prompt of two lines
                             // and the name of the dish, so these slots are filled before it is
                             // drawn.
                             level_placing = 1;
                             set_language_text(text_slots[4], 636);
                             set_language_text(text_slots[5], 637);
                             put(text_slots[6], "Focaccia");
                             show_levels_half(0, 0);
                             level_placing = 0;
                         }});
    t.push_back({"level_editor", [] {
                     param_values[234] = 101;
                     level_mode = 1;
                     reset_level_names();
                     show_levels_page(1);
                     // The editor is opened for a timer, for a core target and for a level with
                     // nothing set, as its texts depend on the flags of the chosen level.
                     for (std::uint16_t kind : {std::uint16_t{LEVEL_TIMER}, std::uint16_t{LEVEL_CORE_PROBE | 0x1000},
                                                std::uint16_t{0}}) {
                         level_records[2].flags = kind;
                         level_records[2].target = 68;
                         level_records[2].remaining = 68;
                         level_selected = 2;
                         show_level_editor();
                     }
                     // The editor keeps the time both as a total and split up, and the pages are
                     // drawn without the code that splits it. The three must agree: 95 is 1 hour
                     // and 35 minutes.
                     edit_value = 95;
                     time_hours = 1;
                     time_minutes = 35;
                     // The offset moves the two pages to where the editor puts them. It goes back
                     // to 0 after them, since the pages drawn later read the same offsets.
                     editor_x = -145;
                     editor_y = 118;
                     show_page(PAGE_LEVEL_HOURS, -1, 1);
                     show_page(PAGE_LEVEL_MINUTES, -1, 1);
                     editor_x = editor_y = 0;
                     show_level_replace_prompt();
                     show_level_refused_note(0);
                     show_level_refused_note(1);
                 }});
    t.push_back({"dish_presets", [] {
                     set_language_text(text_slots[7], 273);
                     const char *names[] = {"Focaccia", "Roast chicken", "Vegetables"};
                     for (int i = 0; i < 3; ++i) {
                         // Starts from an empty record, so no flag or time from elsewhere shows in
                         // the row.
                         dish_levels[static_cast<std::size_t>(i)] = LevelRecord{};
                         set_level_name(dish_levels[static_cast<std::size_t>(i)], names[i]);
                         dish_levels[static_cast<std::size_t>(i)].flags = i == 1 ? LEVEL_CORE_PROBE : LEVEL_TIMER;
                         dish_levels[static_cast<std::size_t>(i)].target = static_cast<std::int16_t>(i == 1 ? 82 : 18);
                     }
                     // The rows are written by hand and not read from the database, so the count,
                     // the list height of 3 * 30 - 30 = 60 and the row provider must be set to
                     // match them.
                     db_row_count = 3;
                     recent_list_height = 3 * 30 - 30;
                     list_set_provider(level_preset_row, 3, 0);
                     show_page(PAGE_DISH_PRESETS, -1, 1);
                 }});
}

// The washing program lists of every washing system, every program's page
// before and while it runs, the tank check and the tank page.
void add_washing(std::vector<Step> &t)
{
    for (std::int16_t system : {std::int16_t{0}, std::int16_t{1}, std::int16_t{2}})
        for (std::int16_t automatic : {std::int16_t{0}, std::int16_t{1}})
            for (bool due : {false, true})
                t.push_back({"washing_" + std::to_string(system) + "_" + std::to_string(automatic) + (due ? "_due" : ""),
                             [system, automatic, due] {
                                 // Here the values go straight into param_values, whose index is
                                 // one below the parameter's number: p310 is written at index 309.
                                 // Other steps use UiWorld::set_param, which takes the number
                                 // itself.
                                 param_values[217] = system;
                                 param_values[248] = automatic;
                                 param_values[45] = 0;
                                 param_values[294] = 2;
                                 param_values[295] = 10;
                                 param_values[296] = 1;
                                 param_values[297] = 5;
                                 maint_requests = due ? MAINT_DESCALE_HOURS : 0;
                                 for (std::int16_t p310 : {std::int16_t{0}, std::int16_t{1}}) {
                                     param_values[309] = p310;
                                     // The texts of the programs depend on the parameters set
                                     // above, so they must be chosen before the list is shown.
                                     select_wash_program_texts();
                                     show_wash_programs();
                                     // The number of programs differs between the systems, so it
                                     // is read after the list has been built.
                                     const int programs = static_cast<int>(wash_programs.size());
                                     for (int i = 0; i < programs; ++i) {
                                         show_washing_page(static_cast<std::uint8_t>(i), WashGauges::by_mode);
                                         // No program is running, so the step, time and descaling
                                         // fields that a running program would draw are given
                                         // values and drawn here by hand onto the washing page.
                                         shown_step = 4;
                                         draw_subpage(PAGE_WASH_STEP, WASH_STEP_X, WASH_STEP_Y);
                                         time_hours = 1;
                                         time_minutes = 5;
                                         time_state = WASH_TIME_HOURS;
                                         // The page number is the base plus the form of the time,
                                         // so time_state and the page must name the same form.
                                         draw_subpage(PAGE_WASH_TIME_FIELD + WASH_TIME_HOURS, WASH_TIME_X, WASH_TIME_Y);
                                         wash_boiler_value = 96;
                                         wash_descaling_step = 12;
                                         draw_subpage(PAGE_DESCALING_STEP, WASH_DESCALING_X, WASH_DESCALING_Y);
                                     }
                                     // The second list changes wash_programs, which is why the
                                     // loop below asks for its size again and does not use the
                                     // number from above.
                                     show_wash_programs_2();
                                     for (int i = 0; i < static_cast<int>(wash_programs.size()); ++i)
                                         show_boiler_program_page(static_cast<std::uint8_t>(i));
                                 }
                                 param_values[309] = 0;
                                 maint_requests = 0;
                             }});
    // The status and extra lines the programs write on the washing page.
    t.push_back({"washing_lines", [] {
                     param_values[217] = 0;
                     // The programs must be loaded before the washing page is shown, as program 0
                     // is looked up in that table.
                     load_washing_programs(0);
                     show_washing_page(0, WashGauges::by_mode);
                     const std::pair<int, int> extra[] = {{563, 564}, {565, 589}, {567, 568}};
                     // The pairs are numbers of language texts that belong together as two lines.
                     // They are drawn directly, since the programs write them only in the course
                     // of a wash.
                     for (const auto &[a, b] : extra) {
                         set_language_text(text_slots[10], a);
                         set_language_text(wash_extra_line, b);
                         draw_subpage(PAGE_WASH_EXTRA_LINES, 0, 0);
                     }
                     for (int status : {172, 173, 174, 175, 176, 177, 180, 181, 182, 183, 184, 185, 186, 187, 188, 192,
                                        193, 194, 401, 523, 602, 609}) {
                         set_language_text(name_text, status);
                         draw_subpage(PAGE_WASH_STATUS_LINE, 0, 0);
                     }
                 }});
    t.push_back({"tank_check", [] {
                     param_values[294] = 2;
                     param_values[295] = 10;
                     param_values[296] = 1;
                     param_values[297] = 5;
                     // The counters are put at a high value for the check of the tanks and go back
                     // to 0 after it, because the service pages show the same counters.
                     machine_state.service_counters[9] = 1000000;
                     machine_state.service_counters[10] = 1000000;
                     load_washing_programs(0);
                     for (std::uint8_t program = 0; program < wash_programs.size(); ++program) {
                         // The popup speaks about the program that has the focus and is opened
                         // from the list of programs. Focus, screen and page are set as they would
                         // be there.
                         info_focus = program;
                         screen_code = SCREEN_WASH_PROGRAMS;
                         current_page = PAGE_WASH_PROGRAMS;
                         show_tank_popup();
                     }
                     show_tank_levels();
                     machine_state.service_counters[9] = 0;
                     machine_state.service_counters[10] = 0;
                 }});
}

// The manual and the recipe preheat pages in each state of the chamber.
void add_special_cycles(std::vector<Step> &t)
{
    for (int state = 0; state < 4; ++state)
        t.push_back({"preheat_" + std::to_string(state), [state] {
                         alarm_word = alarm_bit(1); // no preheat starts here
                         // Input 0 is the open door, which only state 2 shows. The other states
                         // have 0x0002, and so do the steps that come after.
                         board_inputs = state == 2 ? 0 : 0x0002;
                         auto_step_index = 0;
                         put(name_text, "");
                         wide_copy(auto_steps[0].name.data(),
                                   to_wide(state == 1 ? "Convection preheat for bread" : "Convection preheat"));
                         auto_steps[0].type = PHASE_CONVECTION;
                         auto_steps[0].value = 200;
                         param_values[216] = 20;
                         // State 0 is too hot, with 245 against a target of 200 and the 20 in
                         // param_values[216]. State 3 has no probe, so its text replaces the
                         // number. States 1 and 2 are still cold at 60, and state 1 also has the
                         // longer name.
                         chamber_temp = state == 0 ? 245 : state == 3 ? PROBE_MISSING : 60;
                         screen_code = SCREEN_MANUAL_COOKING;
                         show_special_cycle_a();
                         wide_copy(working_recipe.recipe_name.data(), to_wide("Roast pork"));
                         wide_copy(working_recipe.recipe_category_name.data(), to_wide("Meat"));
                         auto_steps[8].type = PHASE_COMBI;
                         auto_steps[8].value = 170;
                         // The recipe's own preheat has a target of 170, so 210 takes the place of
                         // 245 as the temperature that is too hot.
                         chamber_temp = state == 0 ? 210 : state == 3 ? PROBE_MISSING : 60;
                         show_special_cycle_b();
                         refresh_page();
                         alarm_word = 0;
                         board_inputs = 0x0002;
                         chamber_temp = 25;
                     }});
}

// The machine data, the settings and information pages, the parameter lists.
void add_settings(std::vector<Step> &t)
{
    t.push_back({"machine_data", [] {
                     service_info = {};
                     const char16_t phone[] = u"0421555123";
                     // std::end of the array lies behind its closing zero, so the terminator is
                     // copied along with the digits.
                     std::copy(std::begin(phone), std::end(phone), service_info.phone.begin());
                     service_info.GG = 12;
                     service_info.MM = 3;
                     service_info.AA = 31;
                     service_info_present = 1;
                     show_machine_data();
                     // The same page without service data, as its lines are then filled in another
                     // way.
                     service_info_present = 0;
                     show_machine_data();
                     // Leaving the machine data before the set-up: the notice.
                     setup_state = 0;
                     // With setup_state at 0 the back key brings up a notice and does not simply
                     // leave. The value 3 set afterwards is the one the other steps need.
                     clear();
                     back();
                     pass();
                     setup_state = 3;
                 }});
    t.push_back({"settings_menus", [] {
                     show_settings_menu();
                     // Both values are drawn because parameter 46 decides which entries and texts
                     // the submenu has.
                     for (std::int16_t p46 : {std::int16_t{0}, std::int16_t{1}}) {
                         UiWorld::set_param(46, p46);
                         UiWorld::set_param(295, 10);
                         UiWorld::set_param(296, 10);
                         UiWorld::set_param(297, 10);
                         UiWorld::set_param(298, 10);
                         show_settings_submenu();
                     }
                     UiWorld::set_param(46, 0);
                 }});
    t.push_back({"languages", [] {
                     // Only the language number changes here, not the loaded texts, so the list is
                     // drawn with each row marked in turn. The number must be put back: run_steps
                     // uses it for the names of the pictures, and the closing check compares it
                     // too.
                     const std::uint16_t kept = current_language;
                     for (std::uint16_t l = 0; l < language_count; ++l) {
                         current_language = l;
                         show_languages();
                     }
                     current_language = kept;
                 }});
    t.push_back({"versions_network_contact", [] {
                     board_version = 301;
                     board_revision = 17;
                     kernel_build = 42;
                     show_versions();
                     net_ip = {192, 168, 101, 160};
                     net_mask = {255, 255, 255, 0};
                     net_mac = {0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
                     show_network(2);
                     show_service_contact(12);
                     show_service_history(0);
                 }});
    t.push_back({"configuration", [] {
                     // Both parameters take the values 0 and 1, which makes four forms of the
                     // page.
                     for (std::int16_t gas : {std::int16_t{0}, std::int16_t{1}})
                         for (std::int16_t boiler : {std::int16_t{0}, std::int16_t{1}}) {
                             UiWorld::set_param(47, gas);
                             UiWorld::set_param(46, boiler);
                             show_configuration();
                         }
                     UiWorld::set_param(47, 0);
                     UiWorld::set_param(46, 0);
                     show_haccp_menu();
                     // The export menu has one form with the backlight ready and one without, and
                     // both are drawn.
                     backlight_ready = 1;
                     show_display_export_menu();
                     backlight_ready = 0;
                     show_display_export_menu();
                     backlight_percent = 73;
                     show_brightness();
                 }});
    // Every parameter row of the full and the user list, and the editor of each.
    t.push_back({"parameter_lists", [] {
                     // The list is opened at each row in turn, so every name is scrolled into view
                     // at least once.
                     for (int row = 0; row < param_row_count; row += 1)
                         show_full_parameter_list(static_cast<std::int16_t>(row));
                     show_user_parameter_list(0);
                     // The editors are opened at rows 0, 5, 10 and so on, one row in five.
                     for (int row = 0; row < param_row_count; row += 5)
                         open_parameter_editor(static_cast<std::int16_t>(row));
                 }});
}

// The service pages, the relay board and the inverter pages.
void add_service(std::vector<Step> &t)
{
    t.push_back({"burners", [] {
                     UiWorld::set_param(47, 1);
                     // Parameter 46 changes the entries of the list, so the list is drawn for both
                     // of its values, with parameter 47 at 1 all the while.
                     for (std::int16_t p46 : {std::int16_t{0}, std::int16_t{1}}) {
                         UiWorld::set_param(46, p46);
                         show_burner_list();
                     }
                     burner_test_param_a = 120;
                     burner_test_param_b = 30;
                     chamber_temp = 185;
                     for (std::uint8_t b = 1; b <= 4; ++b)
                         show_burner_test(b);
                     UiWorld::set_param(47, 0);
                     UiWorld::set_param(46, 0);
                 }});
    t.push_back({"counters_probes_readings", [] {
                     for (std::int16_t p46 : {std::int16_t{0}, std::int16_t{1}}) {
                         UiWorld::set_param(46, p46);
                         // The list is opened at every third row, from 0 to 27, which brings all
                         // parts of it onto the screen.
                         for (std::uint8_t row = 0; row < 28; row += 3)
                             show_counters(row);
                         cycle_flags[4] |= 0x04;
                         show_counters(0);
                         cycle_flags[4] &= static_cast<std::uint8_t>(~0x04);
                     }
                     UiWorld::set_param(46, 0);
                     show_probe_readings();
                     // Selecting each row in turn scrolls the list to its end. show_page is called
                     // directly, because opening the page anew would start again at the top.
                     for (int row = 0; row < list_row_count; ++row) {
                         list_selected_row = static_cast<std::int16_t>(row);
                         show_page(current_page, -1, 1);
                     }
                     show_probe_detail(0, true);
                     show_probe_detail(1, false);
                     for (std::int16_t p214 : {std::int16_t{0}, std::int16_t{2}}) {
                         UiWorld::set_param(214, p214);
                         show_readings();
                     }
                     show_output_test();
                 }});
    t.push_back({"relay_board", [] {
                     show_relay_board();
                     operating_substate = 0;
                     show_inverter_params();
                     // Ten stages are drawn for each of the two presence values. The stage is
                     // written straight into operating_substate, so no real procedure has to run
                     // to reach the later texts.
                     for (std::uint8_t presence : {std::uint8_t{0}, std::uint8_t{3}}) {
                         inverter_presence = presence;
                         for (std::uint32_t step = 0; step <= 9; ++step) {
                             operating_substate = step;
                             show_procedure();
                         }
                     }
                     inverter_presence = 0;
                     operating_substate = 0;
                 }});
}

// The keyboard: every key highlighted, both cases, each accent popup, a long
// text and a password.
void add_keyboard(std::vector<Step> &t)
{
    t.push_back({"keyboard", [] {
                     manual_cooking_page();
                     tap(13);
                     for (int shift : {0, 1}) {
                         // The key captions are filled in separately from drawing, so they are
                         // written once for each case before the keys are walked.
                         keyboard_write_captions(shift);
                         for (int key = 0; key <= 42; ++key) {
                             keyboard_select_key(key);
                             show_page(PAGE_KEYBOARD, -1, 1);
                         }
                     }
                     for (int key = 0; key < 36; ++key) {
                         // Gives the number of accents the key has in the current character set.
                         // Keys without any have no popup and are passed over, so how many of the
                         // popup's pages are drawn depends on the language.
                         accent_count = static_cast<std::uint8_t>(keyboard_fill_accents(key));
                         if (accent_count == 0)
                             continue;
                         accent_popup_shown = 1;
                         for (int entry = 0; entry < accent_count; ++entry) {
                             keyboard_highlight_accent(entry);
                             show_page(PAGE_KEYBOARD, -1, 1);
                         }
                     }
                     // The popup is taken down again, or it would be drawn over the long text and
                     // the password below.
                     accent_popup_shown = 0;
                     accent_count = 0;
                     put(keyboard_text, "Roast chicken with sage butte_");
                     // The length flag is set by hand, as put writes the characters alone: 1 goes
                     // with the long text and 2 with the row of stars.
                     keyboard_text_long = 1;
                     show_page(PAGE_KEYBOARD, -1, 1);
                     keyboard_text_long = 2;
                     put(title_text, "*****");
                     show_page(PAGE_KEYBOARD, -1, 1);
                     keyboard_text_long = 0;
                 }});
}

// The background jobs' confirmations with the lines their callers ask, the
// result page of every job's end (no child, no marker: as each says it),
// and the machine-data notice of the start-up.
void add_jobs(std::vector<Step> &t)
{
    // The four numbers are the language texts of the dialog's lines, in the order in which the
    // callers hand them over.
    const std::pair<std::uint8_t, std::array<int, 4>> confirmations[] = {
        {JOB_UPDATE_SOFTWARE, {352, 353, 225, 226}},  {JOB_RESTORE_BACKUP, {398, 399, 225, 226}},
        {JOB_EXPORT_HACCP, {352, 353, 225, 226}},     {JOB_CONVERT_UNITS, {497, 498, 225, 226}},
        {JOB_CONVERT_UNITS, {497, 499, 225, 226}},    {JOB_IMPORT_RECIPES, {352, 353, 225, 226}},
    };
    // The second line's number is part of the name because the unit conversion appears twice, with
    // 498 and with 499. Otherwise the two steps would share a name and one picture would replace
    // the other.
    for (const auto &[job, lines] : confirmations)
        t.push_back({"job_confirm_" + std::to_string(job) + "_" + std::to_string(lines[1]), [job, lines] {
                         show_home_page(HOME_ICON_NONE);
                         open_job_confirmation(job, lines);
                     }});
    for (std::uint8_t job = 0; job < 20; ++job) {
        if (job == JOB_HACCP_SPACE_CHECK || job == JOB_UPDATE_SOFTWARE)
            continue; // the start-up's own check; the update replaces the program
        t.push_back({"job_end_" + std::to_string(job), [job] {
                         show_home_page(HOME_ICON_NONE);
                         // The end of a job leads back to the screen it was started from, so a
                         // known one is noted here for every job.
                         previous_screen = SCREEN_HOME;
                         previous_page = PAGE_HOME;
                         job_code = job;
                         job_pid = -1;
                         end_job();
                         // Repeats until the result is something other than 0, so a save that the
                         // job's end has begun is dealt with before the next step starts.
                         while (reap_save_child() == 0) {
                         }
                     }});
    }
    t.push_back({"machine_data_notice", [] { show_machine_data_notice(); }});
}

// The tour: each step puts screens into a state and draws them with their builders.
std::vector<Step> tour()
{
    // The order is part of the result, as the steps run one after another in the same process and
    // each finds what the ones before have left. A step added in between must restore the state
    // that it changes.
    std::vector<Step> t;
    add_home(t);
    add_cooking(t);
    add_options(t);
    add_popups(t);
    add_recipe_book(t);
    add_phase_lists(t);
    add_levels(t);
    add_washing(t);
    add_special_cycles(t);
    add_settings(t);
    add_service(t);
    add_keyboard(t);
    add_jobs(t);
    return t;
}

// The pages whose scripts show a text variable (a language text, a name).
std::set<int> pages_with_text_variables()
{
    std::set<int> pages;
    for (int page = 0; page < PAGE_COUNT; ++page) {
        ScriptReader reader{page_table[static_cast<std::size_t>(page)]};
        const ScriptHeader header = read_script_header(reader);
        // Declared outside the loop, since an object takes over the fields that those before it
        // have set, the variable type among them.
        PageObject o{};
        for (int i = 0; i < header.object_count && !reader.overrun; ++i) {
            if (!parse_object(reader, o, 0))
                break;
            // Fixed texts and numbers do not put a page on this list. Just the pages whose text
            // depends on a variable can be drawn empty without anyone noticing.
            if ((o.type == OBJ_VALUE || o.type == OBJ_WRAPPED_VALUE) && o.variable_type == VAR_TEXT)
                pages.insert(page);
        }
    }
    return pages;
}

// The installed texts and parameters of `language`, and the screen engine.
void load_installation(int language)
{
    // The function is void because the ASSERT macros return from it when they fail. The list comes
    // first, as it gives the number of languages that is checked next.
    load_language_list();
    ASSERT_GT(language_count, language);
    // Must be set before the string table is loaded, as the table is read for the current
    // language.
    current_language = static_cast<std::uint16_t>(language);
    load_string_table();
    load_parameters();
    ASSERT_EQ(param_db_error, 0);
    gui_init();
}

// Runs the steps with every drawn object watched. PAGE_TEXT_FIT_PICTURES=DIR
// keeps the screen after each step as DIR/<code>_<step>.png; with
// PAGE_TEXT_FIT_TRACE set each step prints the pages it drew texts on.
void run_steps(const std::vector<Step> &steps, Watch &w)
{
    // The pointer is set before the observer is installed, since observe uses it without a check.
    watch = &w;
    page_draw_observer = observe;
    const bool trace = std::getenv("PAGE_TEXT_FIT_TRACE") != nullptr;
    const char *pictures = std::getenv("PAGE_TEXT_FIT_PICTURES");
    for (const Step &s : steps) {
        w.step = s.name;
        // A step may draw onto a page without starting a new one. Clearing here keeps its texts
        // from being held against those of the step before.
        w.begin_scene();
        // A copy taken before the step lets the trace print only the pages that show a text for
        // the first time in the tour.
        const std::set<int> before = w.pages_with_text;
        s.show();
        // Shows the state at the end of the step. A step that draws several pages leaves the
        // picture of the last one, though all of them have been checked.
        if (pictures)
            (void)back_buffer_to_png({&screen_back_buffer[0][0], SCREEN_WIDTH * SCREEN_HEIGHT},
                                     std::string(pictures) + "/" + language_list[current_language].code.data() + "_" +
                                         s.name + ".png");
        if (trace) {
            std::printf("%s: screen %d page %d, texts on", s.name.c_str(), screen_code, current_page);
            for (int p : w.pages_with_text)
                if (!before.count(p))
                    std::printf(" %d", p);
            std::printf("\n");
        }
    }
    // The observer is removed before the pointer is cleared, the reverse of the start, so there is
    // no moment at which a drawn object could reach a null watch.
    page_draw_observer = nullptr;
    watch = nullptr;
}

// Replaces one loaded text, with zeros behind it. The copy is cut at the size of the slot, and
// slot_of reads a slot that is filled to the end correctly.
void set_slot(int n, const char16_t *text)
{
    string_table[static_cast<std::size_t>(n)].fill(0);
    for (std::size_t i = 0; text[i] != 0 && i < string_table[0].size(); ++i)
        string_table[static_cast<std::size_t>(n)][i] = text[i];
}

bool reported(const std::vector<std::string> &faults, const std::string &a, const std::string &b)
{
    // Both parts must be in the same message. Found in two separate ones they would prove nothing.
    return std::any_of(faults.begin(), faults.end(), [&](const std::string &f) {
        return f.find(a) != std::string::npos && f.find(b) != std::string::npos;
    });
}

// The parameter is the language's place in the installed list.
class PageTextFit : public ::testing::TestWithParam<int> {};

} // namespace

// The watch itself: a caption too wide for its menu row, a word too long for
// the wrapped box of an output-test item and a label that runs into the
// value beside it are reported with their page and text slot.
TEST(PageTextFitWatch, ReportsTextsThatLeaveTheirPlace)
{
    // The temporary root has to be in use before anything is loaded, and the world has to exist
    // before the installation fills it.
    TempRoot root;
    root.use_in_process();
    UiWorld world;
    load_installation(0);
    // The texts are replaced after loading, as loading the string table would overwrite them. Each
    // of the three is meant for one kind of fault: the clip, the wrapped box and a neighbouring
    // text.
    set_slot(36, u"Wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww");
    set_slot(76, u"Wwwwwwwwwwwwwwwwwwwww");
    set_slot(52, u"Software of the panel and of its boards");
    Watch w;
    run_steps({{"menu", [] { show_settings_menu(); }},
               {"output_test", [] { show_output_test(); }},
               {"versions", [] { show_versions(); }}},
              w);
    (void)fb_close();
    const std::string all = ::testing::PrintToString(w.faults);
    // Pins the whole message, positions included, so it also guards the way the ink is worked out.
    // A change to the font or the layout of this menu moves these numbers.
    EXPECT_TRUE(reported(w.faults, "[menu] page 311", "(text 36) at 22..765 x 134..151 is cut by its clip")) << all;
    EXPECT_TRUE(reported(w.faults, "[output_test] page 106", "(text 76) wrapped into")) << all;
    EXPECT_TRUE(reported(w.faults, "[versions] page 724", "runs into \"Software of the panel and of its boards\" (text 52)"))
        << all;
    // The other direction: nothing but the three altered texts may be reported. This shows that
    // the watch is quiet about the texts that fit on these pages.
    for (const std::string &f : w.faults)
        EXPECT_TRUE(f.find("(text 36)") != std::string::npos || f.find("(text 76)") != std::string::npos ||
                    f.find("(text 52)") != std::string::npos)
            << "only the texts made too long: " << f;
}

TEST_P(PageTextFit, EveryTextOfEveryPageStaysInItsPlace)
{
    TempRoot root;
    root.use_in_process();
    UiWorld world;
    load_installation(GetParam());
    Watch w;
    run_steps(tour(), w);
    (void)fb_close();
    // Each fault becomes a failure of its own, so one run lists them all and does not stop at the
    // first.
    for (const std::string &f : w.faults)
        ADD_FAILURE() << f;
    // The largest number of accents on any key in this language. It stays 0 for character set 0,
    // and then all the accent pages are left out of the check below.
    int most_accents = 0;
    if (current_charset != 0)
        for (const AccentEntry &e : accent_table)
            most_accents = std::max<int>(most_accents, e.count);
    // The missing pages are gathered in one string, so a single failure names all of them.
    std::string missed;
    // A page that was never drawn with a text has not been checked at all, so silence from the
    // watch is not enough. If a key has at most 4 accents, for example, pages 530, 531, 537 and
    // 538 cannot appear and are passed over; 532 belongs to neither row of accent pages and stays
    // in the check.
    for (int page : pages_with_text_variables()) {
        // The Greek layout leaves keys 24 and 25 without a letter.
        if (current_language == 11 && (page == 464 || page == 465 || page == 506 || page == 507))
            continue;
        // Accent entry i (pages 526 + i, 533 + i) shows only where a key has more than i accents.
        if (page >= 526 && page <= 538 && page != 532 && (page - (page >= 533 ? 533 : 526)) >= most_accents)
            continue;
        if (!w.pages_with_text.count(page))
            missed += " " + std::to_string(page);
    }
    EXPECT_EQ(missed, "") << "pages that show texts but were drawn without one in the tour";
}

namespace {

// Gives each language's test a readable ending. The codes must stand in the order of the installed
// list, as the parameter is used as an index without a check; EL at place 11 matches the Greek
// exception in the test above.
std::string language_code(const ::testing::TestParamInfo<int> &info)
{
    static const char *const codes[] = {"EN", "IT", "DE", "FR", "ES", "PT", "ZH", "NL", "RU", "PL", "SV", "EL", "UK"};
    return codes[info.param];
}

} // namespace

// The end of the range is not included, so the parameters are 0 to 12, one for each of the 13
// codes. A further language needs a longer range and a further code together.
INSTANTIATE_TEST_SUITE_P(Languages, PageTextFit, ::testing::Range(0, 13), language_code);
