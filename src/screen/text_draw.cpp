// text_draw.cpp - laying out, measuring and drawing UTF-16 text.
//
// Every buffer is fixed: at most 100 characters are laid out, at most 50
// wrapped lines are kept, and indexes never leave the buffers whatever the
// text. A character the font lacks is drawn with the font's default glyph.
#include "screen/text_draw.h"

#include "screen/page_engine.h"

#include <algorithm>

// Turns UTF-16 text into positioned glyphs and draws it on one line or wrapped in a box, and also
// computes and paints the boxes around text. layout_glyphs fills line_glyphs and
// line_proportional, measure_glyphs derives line_positions from them, and the drawing functions
// add those positions to an aligned start. These buffers hold one text at a time, so measuring
// another text replaces the layout. The font comes from current_font, and spacing, alignment and
// style from current_object, so both must be set before the drawing functions run.
std::array<const GlyphRecord *, TEXT_MAX_UNITS> line_glyphs{};
// 1 when the character is placed by the extent of its ink, 0 when it occupies a fixed cell; kept
// in step with line_glyphs.
std::array<std::uint8_t, TEXT_MAX_UNITS> line_proportional{};
// One entry longer than the glyph buffer, because measure_glyphs stores the total width behind the
// last position.
std::array<std::int16_t, TEXT_MAX_UNITS + 1> line_positions{};
int line_length = 0;
std::array<char16_t, TEXT_MAX_UNITS + 1> text_buffer{};
std::int16_t last_text_x1 = 0, last_text_y1 = 0, last_text_x2 = 0, last_text_y2 = 0;
int wrap_line_count = 0;
// The box around the ink of the last wrapped text, not cut to the clip; x2 below x1 means that
// there was no ink.
std::int16_t wrap_ink_x1 = 0, wrap_ink_y1 = 0, wrap_ink_x2 = -1, wrap_ink_y2 = -1;

namespace {

// Stands in for a null glyph: its zero width and height make it inkless, and it has an entry for
// each index read here, up to 14.
constexpr GlyphRecord kNoGlyph[15] = {};

const GlyphRecord *glyph_or_none(const GlyphRecord *g) { return g ? g : kNoGlyph; }
bool profile_flag(const GlyphRecord *g) { return (g[14] & 1) != 0; }
int left_extent(const GlyphRecord *g) { return profile_flag(g) ? g[0] : g[10]; }
// One past the last ink column, whereas glyph_span works with the last column itself.
int right_extent(const GlyphRecord *g) { return profile_flag(g) ? g[5] + 1 : g[10] + g[11]; }

int font_line_height() { return current_font ? current_font->line_height : 0; }
int font_ascent() { return current_font ? current_font->ascent : 0; }

bool fixed_in_mode_3(char16_t unit)
{
    // These characters share one cell width in mode 3, so changing a digit in the middle of a
    // number does not move the characters after it.
    return (unit >= u'0' && unit <= u'9') || unit == u' ' || unit == u'*' || unit == u'+' || unit == u'-' ||
           unit == u'/' || unit == u'=';
}

void record_box(int x1, int y1, int x2, int y2)
{
    last_text_x1 = static_cast<std::int16_t>(x1);
    last_text_y1 = static_cast<std::int16_t>(y1);
    last_text_x2 = static_cast<std::int16_t>(x2);
    last_text_y2 = static_cast<std::int16_t>(y2);
}

void fill_padded(int x1, int y1, int x2, int y2, std::uint16_t colour)
{
    // Works on copies because set_text_box changes its arguments; the box recorded by the caller
    // stays without the padding.
    std::int16_t a = static_cast<std::int16_t>(x1), b = static_cast<std::int16_t>(y1);
    std::int16_t c = static_cast<std::int16_t>(x2), d = static_cast<std::int16_t>(y2);
    set_text_box(a, b, c, d);
    fill_rect(a, b, c, d, colour);
}

void fill_rows(int x1, int x2, int top, std::uint16_t colour)
{
    if (!current_font || x2 < x1)
        return;
    fill_rect(static_cast<std::int16_t>(x1), static_cast<std::int16_t>(top + current_font->underline_top),
              static_cast<std::int16_t>(x2), static_cast<std::int16_t>(top + current_font->underline_bottom), colour);
}

void reverse_range(int first, int last)
{
    // Glyphs and their flags must turn round together. The positions are not reversed, so the
    // caller has to measure again afterwards.
    std::reverse(line_glyphs.begin() + first, line_glyphs.begin() + last + 1);
    std::reverse(line_proportional.begin() + first, line_proportional.begin() + last + 1);
}

// Both indexes are inclusive and apply to the text as well as to line_glyphs, since one character
// gives one glyph.
struct WrapLine {
    int first, last; // last < first: an empty line
};

// Breaks the laid-out text into lines of at most `width` pixels.
int break_lines(const char16_t *text, int n, int width, std::array<WrapLine, WRAP_MAX_LINES> &lines)
{
    // Needs line_positions measured in the text's original order. A line is extended one word at a
    // time and emitted when the next word no longer fits. Once the line table is full, the rest of
    // the text is dropped.
    int count = 0;
    int line_first = 0, line_end = -1; // line_end < line_first: nothing on the line yet
    auto emit = [&](int first, int last) {
        if (count < WRAP_MAX_LINES)
            lines[static_cast<std::size_t>(count++)] = {first, last};
    };
    auto span = [&](int first, int last) {
        int l = 0, r = 0;
        return glyph_span(first, last, line_positions.data(), &l, &r);
    };
    int cur = 0;
    while (cur < n && count < WRAP_MAX_LINES) {
        int p = cur;
        while (p < n - 1) {
            // A word ends at a line feed, before a space, or after a hyphen that no space follows.
            // Spaces in front of a word belong to it: "AB CD" splits into "AB" and " CD".
            const char16_t c = text[p];
            if (c == 10 || (c != u' ' && text[p + 1] == u' ') || (c == u'-' && text[p + 1] != u' '))
                break;
            ++p;
        }
        const bool line_feed = text[p] == 10;
        const int word_end = line_feed ? p - 1 : p;
        if (word_end >= cur) {
            if (span(line_first, word_end) > width && line_end >= line_first) {
                emit(line_first, line_end);
                line_first = line_end + 1;
                while (line_first < word_end && text[line_first] == u' ')
                    ++line_first;
                // The word is not checked again on its new line; if it is too wide there as well,
                // the next word pushes it out as a line of its own.
                line_end = word_end;
            } else if (span(line_first, word_end) > width && !line_feed) {
                emit(line_first, word_end); // an over-long word on a line of its own
                line_first = p + 1;
                line_end = p;
                cur = p + 1;
                continue;
            } else {
                line_end = word_end;
            }
        }
        if (line_feed) {
            emit(line_first, line_end);
            line_first = p + 1;
            line_end = p;
        }
        cur = p + 1;
    }
    // The last line has no line feed or following word to emit it. Text that ends in a line feed
    // leaves nothing here and gets no extra empty line.
    if (line_end >= line_first && count < WRAP_MAX_LINES)
        emit(line_first, line_end);
    return count;
}

} // namespace

void layout_glyphs(const char16_t *text, int length)
{
    // A length beyond the buffers is cut here, and callers continue with line_length rather than
    // the length they passed.
    const int n = std::clamp(length, 0, TEXT_MAX_UNITS);
    const int mode = current_object.spacing;
    for (int i = 0; i < n; ++i) {
        const std::uint32_t slot = glyph_index(current_font, text[i]);
        line_glyphs[static_cast<std::size_t>(i)] = glyph_at(slot);
        std::uint8_t prop = 0;
        if (mode == 2)
            prop = 1;
        else if (mode == 3)
            prop = (fixed_in_mode_3(text[i]) || slot == 0) ? 0 : 1;
        line_proportional[static_cast<std::size_t>(i)] = prop;
    }
    line_length = n;
}

int glyph_advance(int i, int mode)
{
    // The last buffer entry has no right neighbour to be spaced against; only the fixed mode has
    // an advance that does not depend on one.
    if (!current_font || i < 0 || i + 1 >= TEXT_MAX_UNITS)
        return mode == 1 && current_font ? current_font->fixed_advance : 0;
    const GlyphRecord *a = glyph_or_none(line_glyphs[static_cast<std::size_t>(i)]);
    const GlyphRecord *b = glyph_or_none(line_glyphs[static_cast<std::size_t>(i + 1)]);
    const int extra = current_font->extra_spacing;
    auto kerned = [&] {
        // Entries 0-4 are the left edges and 5-9 the right edges of the ink in five bands. The
        // widest need of the five decides, so the closest band keeps exactly extra_spacing blank
        // columns. With right edges 8, 9, 9, 8, 7 and left edges 0, 1, 0, 2, 1 the maximum is 9;
        // with an extra of 1 the advance is 11, leaving column 10 blank.
        int best = a[5] - b[0];
        for (int k = 1; k < 5; ++k)
            best = std::max(best, a[5 + k] - b[k]);
        return best + extra + 1;
    };
    switch (mode) {
    case 1:
        return current_font->fixed_advance;
    case 2:
        return kerned();
    case 3: {
        const bool pa = line_proportional[static_cast<std::size_t>(i)] != 0;
        const bool pb = line_proportional[static_cast<std::size_t>(i + 1)] != 0;
        // Two proportional neighbours are kerned. Otherwise a proportional glyph ends at its ink
        // and a fixed one at its cell, and the left offset of a following proportional glyph is
        // taken off so that its ink starts right after the gap.
        if (pa && pb)
            return kerned();
        if (pa)
            return a[10] + a[11] + extra;
        if (pb)
            return current_font->figure_cell + extra - b[10];
        return current_font->figure_cell + extra;
    }
    default:
        return 0;
    }
}

int measure_glyphs(int mode, int n, std::int16_t *positions)
{
    // Measures what layout_glyphs left in the buffers. If positions is given it needs n + 1
    // entries; a null pointer asks for the width alone.
    n = std::clamp(n, 0, TEXT_MAX_UNITS);
    if (n == 0 || !current_font) {
        if (positions)
            positions[0] = 0;
        return 0;
    }
    const GlyphRecord *first = glyph_or_none(line_glyphs[0]);
    // Starts left of zero by the first glyph's own margin, so its ink begins at pixel 0. With a
    // margin of 1, an advance of 11 and a right extent of 9, two glyphs measure -1 + 11 + 9 = 19.
    int pos = line_proportional[0] ? -left_extent(first) : 0;
    if (positions)
        positions[0] = static_cast<std::int16_t>(pos);
    for (int i = 0; i + 1 < n; ++i) {
        pos += glyph_advance(i, mode);
        if (positions)
            positions[i + 1] = static_cast<std::int16_t>(pos);
    }
    const GlyphRecord *last = glyph_or_none(line_glyphs[static_cast<std::size_t>(n - 1)]);
    int total;
    if (line_proportional[static_cast<std::size_t>(n - 1)])
        total = pos + right_extent(last);
    else if (mode != 3)
        total = pos + current_font->fixed_advance;
    else
        total = pos + (profile_flag(last) ? last[5] + 1 : current_font->figure_cell + current_font->extra_spacing);
    if (positions)
        positions[n] = static_cast<std::int16_t>(total);
    return total;
}

int glyph_span(int first, int last, const std::int16_t *positions, int *left, int *right)
{
    // An empty or invalid range has width 0, and both edges are still set.
    if (!current_font || first < 0 || last < first || last >= TEXT_MAX_UNITS) {
        *left = *right = 0;
        return 0;
    }
    const GlyphRecord *a = glyph_or_none(line_glyphs[static_cast<std::size_t>(first)]);
    const GlyphRecord *b = glyph_or_none(line_glyphs[static_cast<std::size_t>(last)]);
    *left = positions[first] + (line_proportional[static_cast<std::size_t>(first)] ? left_extent(a) : 0);
    if (line_proportional[static_cast<std::size_t>(last)])
        *right = positions[last] + (profile_flag(b) ? b[5] : b[10] + b[11] - 1);
    else
        *right = positions[last] + current_font->fixed_advance - 1;
    // Both edges are inclusive and relative to the start of the whole text, so a wrapped line must
    // subtract left to begin at its own edge.
    return *right - *left + 1;
}

int text_width(const char16_t *text, const FontDescriptor *font, int mode)
{
    // The font and spacing stay changed after the call, even when the text is empty; a caller that
    // still needs the old values has to save them.
    current_font = font;
    current_object.spacing = static_cast<std::uint8_t>(mode);
    if (!text || !font || text[0] == 0)
        return 0;
    int n = 0;
    while (n < TEXT_MAX_UNITS && text[n] != 0)
        ++n;
    layout_glyphs(text, n);
    return measure_glyphs(mode, n, line_positions.data());
}

void draw_text_line(const char16_t *text, int length, std::uint16_t colour, std::uint16_t background,
                    int no_background)
{
    layout_glyphs(text, length);
    const int n = line_length;
    // Reversed before measuring, because kerning depends on which glyphs are neighbours.
    if ((current_object.style & STYLE_RIGHT_TO_LEFT) && n > 1)
        reverse_range(0, n - 1);
    const int w = measure_glyphs(current_object.spacing, n, line_positions.data());
    int x = current_object.x;
    // With x = 100 and a width of 21, centred text covers 90 to 110 and right-aligned text 80 to
    // 100.
    if (current_object.alignment == 2 && length != 0)
        x -= w / 2;
    else if (current_object.alignment == 3)
        x = x - w + 1;
    // The object's y is the baseline here, while draw_text_wrapped takes it as the top of the box.
    const int top = current_object.y - font_ascent();
    // Recorded before the drawing test, so the box is known even while drawing is disabled.
    record_box(x, top, x + w - 1, top + font_line_height() - 1);
    if (!drawing_enabled)
        return;
    // An object with a box width gets no background here; its box is the one that object_text_box
    // computes.
    if (n > 0 && !no_background && current_object.box_width == 0)
        fill_padded(x, top, x + w - 1, top + font_line_height() - 1, background);
    for (int i = 0; i < n; ++i)
        draw_glyph(static_cast<std::int16_t>(x + line_positions[static_cast<std::size_t>(i)]),
                   static_cast<std::int16_t>(top), line_glyphs[static_cast<std::size_t>(i)], colour);
    if ((current_object.style & STYLE_UNDERLINE) && n > 0)
        fill_rows(x, x + w - 1, top, colour);
}

void draw_text_wrapped(const char16_t *text, int length, std::uint16_t colour, std::uint16_t background,
                       int no_background)
{
    PageObject &o = current_object;
    const int x1 = o.x, y1 = o.y, x2 = o.x2, y2 = o.y2;
    const int width = x2 - x1 + 1;
    record_box(x1, y1, x2, y2);
    if (!drawing_enabled || !current_font)
        return;
    if (!no_background && o.box_width == 0)
        fill_padded(x1, y1, x2, y2, background);
    // The flag is cleared once the line height has been added, so drawing the same object again
    // does not add it twice.
    if (o.add_line_height) {
        o.line_pitch = static_cast<std::int8_t>(o.line_pitch + current_font->line_height);
        o.add_line_height = 0;
    }
    layout_glyphs(text, length);
    const int n = line_length;
    measure_glyphs(o.spacing, n, line_positions.data());
    std::array<WrapLine, WRAP_MAX_LINES> lines{};
    const int count = break_lines(text, n, width, lines);
    // Lines are broken in reading order first and then reversed one by one; reversing the whole
    // text would put its last words on the first line. Measuring follows because the neighbours
    // have changed.
    if (o.style & STYLE_RIGHT_TO_LEFT) {
        for (int i = 0; i < count; ++i)
            if (lines[static_cast<std::size_t>(i)].last > lines[static_cast<std::size_t>(i)].first)
                reverse_range(lines[static_cast<std::size_t>(i)].first, lines[static_cast<std::size_t>(i)].last);
        measure_glyphs(o.spacing, n, line_positions.data());
    }

    // Draw inside the box and the page's text clip, then give the text clip back.
    const int cx1 = std::max<int>(x1, o.text_clip_x1), cy1 = std::max<int>(y1, o.text_clip_y1);
    const int cx2 = std::min<int>(x2, o.text_clip_x2), cy2 = std::min<int>(y2, o.text_clip_y2);
    clip_set(static_cast<std::int16_t>(cx1), static_cast<std::int16_t>(cy1), static_cast<std::int16_t>(cx2),
             static_cast<std::int16_t>(cy2));

    const int line_height = current_font->line_height;
    // The last line counts with its full height, the others with the pitch. Three lines of height
    // 20 and pitch 24 give 68, so in a box from 100 to 199 the text starts at 116 when centred and
    // at 132 at the bottom.
    const int h = line_height + (count - 1) * o.line_pitch;
    int top = y1;
    if (o.v_align == 2)
        top = y1 + (y2 - y1 - h + 1) / 2;
    else if (o.v_align == 3)
        top = y2 - h + 1;
    wrap_line_count = count;
    int span_x1 = 0, span_y1 = 0, span_x2 = -1, span_y2 = -1;
    // The step to the next line is in the loop header, so an empty line that is skipped below
    // still takes up its pitch.
    for (int i = 0; i < count; ++i, top += o.line_pitch) {
        const WrapLine &line = lines[static_cast<std::size_t>(i)];
        if (line.last < line.first)
            continue;
        int left = 0, right = 0;
        const int w = glyph_span(line.first, line.last, line_positions.data(), &left, &right);
        int lx = x1;
        if (o.h_align == 2)
            lx = x1 + (width - w) / 2;
        else if (o.h_align == 3)
            lx = x1 + width - w;
        for (int g = line.first; g <= line.last; ++g) {
            const GlyphRecord *glyph = glyph_or_none(line_glyphs[static_cast<std::size_t>(g)]);
            // Spaces and other glyphs without ink do not widen the ink box.
            if (glyph[11] == 0 || glyph[13] == 0)
                continue;
            const int gx = lx + line_positions[static_cast<std::size_t>(g)] - left + glyph[10];
            const int gy = top + glyph[12];
            // x2 below x1 means no ink so far; the first glyph sets the box and later ones can
            // only enlarge it.
            if (span_x2 < span_x1) {
                span_x1 = gx;
                span_y1 = gy;
                span_x2 = gx + glyph[11] - 1;
                span_y2 = gy + glyph[13] - 1;
            } else {
                span_x1 = std::min(span_x1, gx);
                span_x2 = std::max(span_x2, gx + glyph[11] - 1);
                span_y1 = std::min(span_y1, gy);
                span_y2 = std::max(span_y2, gy + glyph[13] - 1);
            }
        }
        if (o.style & STYLE_UNDERLINE)
            fill_rows(lx, lx + w - 1, top, colour);
        // Skips drawing a line wholly above or below the clip. The ink box was extended before
        // this test, so it covers such lines too.
        if (top + line_height < cy1 || top > cy2)
            continue;
        for (int g = line.first; g <= line.last; ++g)
            draw_glyph(static_cast<std::int16_t>(lx + line_positions[static_cast<std::size_t>(g)] - left),
                       static_cast<std::int16_t>(top), line_glyphs[static_cast<std::size_t>(g)], colour);
    }
    wrap_ink_x1 = static_cast<std::int16_t>(span_x1);
    wrap_ink_y1 = static_cast<std::int16_t>(span_y1);
    wrap_ink_x2 = static_cast<std::int16_t>(span_x2);
    wrap_ink_y2 = static_cast<std::int16_t>(span_y2);
    // The narrowed clip must not outlast this text, or later objects on the page would be cut to
    // its box.
    clip_set(o.text_clip_x1, o.text_clip_y1, o.text_clip_x2, o.text_clip_y2);
}

void set_text_box(std::int16_t &x1, std::int16_t &y1, std::int16_t &x2, std::int16_t &y2)
{
    // One bit per side, each moving its edge out by one pixel: a padding of 5 turns 10, 20, 30, 40
    // into 9, 19, 30, 40.
    const std::uint8_t pad = current_object.padding;
    if (pad & 1)
        --x1;
    if (pad & 2)
        ++x2;
    if (pad & 4)
        --y1;
    if (pad & 8)
        ++y2;
}

void object_text_box()
{
    const PageObject &o = current_object;
    const int w = o.box_width;
    int x1, x2;
    if (o.alignment == 2) {
        x1 = o.x - w / 2;
        // Subtracting w / 2 from w keeps the exact width for odd values: x = 100 and w = 21 give
        // 90 to 110, and w = 20 gives 90 to 109.
        x2 = o.x + w - w / 2 - 1;
    } else if (o.alignment == 3) {
        x1 = o.x - w + 1;
        x2 = o.x;
    } else {
        x1 = o.x;
        x2 = o.x + w - 1;
    }
    // An extent of 0 means that the font decides; with both at 0 the box is one line height tall
    // around the baseline.
    const int y1 = o.y - (o.top_extent ? o.top_extent : font_ascent());
    const int y2 = o.bottom_extent ? o.y + o.bottom_extent : o.y + font_line_height() - font_ascent() - 1;
    std::int16_t a = static_cast<std::int16_t>(x1), b = static_cast<std::int16_t>(y1);
    std::int16_t c = static_cast<std::int16_t>(x2), d = static_cast<std::int16_t>(y2);
    set_text_box(a, b, c, d);
    record_box(a, b, c, d);
}

void fill_object_box(std::uint16_t background, int no_background)
{
    // The box is computed and recorded even when nothing is filled.
    object_text_box();
    if (!no_background && drawing_enabled)
        fill_rect(last_text_x1, last_text_y1, last_text_x2, last_text_y2, background);
}

void draw_box(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint16_t border,
              std::uint16_t fill, int no_fill, int border_width)
{
    const int bw = std::max(border_width, 1);
    if (bw == 1) {
        draw_frame(x1, y1, x2, y2, border);
    } else {
        auto band = [border](int a, int b, int c, int d) {
            fill_rect(static_cast<std::int16_t>(a), static_cast<std::int16_t>(b), static_cast<std::int16_t>(c),
                      static_cast<std::int16_t>(d), border);
        };
        // The four bands overlap in the corners, which does no harm because they have one colour.
        band(x1, y1, x1 + bw - 1, y2);
        band(x2 - bw + 1, y1, x2, y2);
        band(x1, y1, x2, y1 + bw - 1);
        band(x1, y2 - bw + 1, x2, y2);
    }
    // Fills only what the border leaves free: a box from 0 to 9 with a border of 2 is filled from
    // 2 to 7. A box exactly two borders wide passes the size test but has no inside, which the
    // last two comparisons catch.
    if (!no_fill && x2 - x1 + 1 >= 2 * bw && y2 - y1 + 1 >= 2 * bw && x1 + bw <= x2 - bw && y1 + bw <= y2 - bw)
        fill_rect(static_cast<std::int16_t>(x1 + bw), static_cast<std::int16_t>(y1 + bw),
                  static_cast<std::int16_t>(x2 - bw), static_cast<std::int16_t>(y2 - bw), fill);
}
