// tools_text.cpp - glyph mapping, the three layouts, text drawing and number texts.
//
// A text is cut to 100 characters; a character outside the font's ranges is
// drawn with the font's replacement glyph, and a glyph number past the table
// draws nothing, so no text can read outside the glyph table. Number texts are
// cut to the caller's buffer and to a width of at most 12.
#include "tools/minigui/tools_text.h"

#include "tools/minigui/tools_graphics.h"
#include "tools/minigui/tools_scripts.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

// Turns 8-bit strings into glyph pointers and pen offsets, draws them for the decoded command, and
// formats values as number or time strings. map_text fills the shared prepared_text with
// characters and glyphs, and layout_text then derives the offsets from them. prepare_text and
// render_text both run this pair, so each call replaces the result of the one before.
// measure_char_range reads that result and needs one of the two to have run first.
// format_number_text stands apart: it takes its settings from number_format and leaves
// prepared_text alone.
PreparedText prepared_text{};
// Read while characters are mapped, so a change takes effect at the next prepare_text or
// render_text. With 1 the font's second range is tried first; any other value leaves just range 0.
std::uint8_t text_char_range = 0;
// Mode, flags, width and decimals, in this order, as format_number_text reads them.
std::array<std::uint8_t, 4> number_format{0, 0, 0, 0};

namespace {

// Digits and the signs that the fixed-digit layout puts in digit cells.
bool in_digit_cell(std::uint8_t c)
{
    // The space counts as a digit cell, so a number padded with spaces keeps its columns as its
    // value changes. The separators '.', ',' and ':' do not count and are spaced by their ink.
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '/' || c == '*' || c == '=' || c == ' ';
}

const ToolsFontDescriptor &font_of(int font)
{
    return tools_font_table[static_cast<std::size_t>(std::clamp(font, 0, TOOLS_FONT_COUNT - 1))];
}

const std::uint8_t *glyph_number(int n)
{
    return n >= 0 && n < TOOLS_GLYPH_COUNT ? tools_glyph_table[static_cast<std::size_t>(n)] : nullptr;
}

const std::uint8_t *glyph_for(const ToolsFontDescriptor &f, std::uint8_t c)
{
    // An empty second range (first above last) is skipped, and a character outside it still gets
    // its chance in range 0.
    if (text_char_range == 1 && f.first_char[1] <= f.last_char[1] && c >= f.first_char[1] && c <= f.last_char[1])
        return glyph_number(font_first_glyph(f, 1) + (c - f.first_char[1]));
    if (f.first_char[0] <= f.last_char[0] && c >= f.first_char[0] && c <= f.last_char[0])
        return glyph_number(font_first_glyph(f, 0) + (c - f.first_char[0]));
    return glyph_number(font_replacement(f));
}

int left_of(const std::uint8_t *g) { return g ? g[GLYPH_LEFT] : 0; }
int width_of(const std::uint8_t *g) { return g ? g[GLYPH_WIDTH] : 0; }

// Where a proportional character's ink starts.
int start_of(const std::uint8_t *g)
{
    if (!g)
        return 0;
    return (g[GLYPH_FLAGS] & GLYPH_PROFILE_FLAG) ? g[GLYPH_LEFT_PROFILE] : g[GLYPH_LEFT];
}

// As close as the five bands allow, plus the gap.
int kerned_advance(const ToolsFontDescriptor &f, const std::uint8_t *a, const std::uint8_t *b)
{
    // -255 is the lowest difference two profile bytes can give, so the first band replaces it.
    int closest = -255;
    for (int band = 0; band < 5; ++band) {
        const int right = a ? a[GLYPH_RIGHT_PROFILE + band] : 0;
        const int left = b ? b[GLYPH_LEFT_PROFILE + band] : 0;
        // The band where the two glyphs come closest decides. With a right edge of 10, a left edge
        // of 2 and a gap of 2 the advance is 8 + 2 + 1 = 11: the second glyph's ink starts at
        // column 13 and columns 11 and 12 stay empty.
        closest = std::max(closest, right - left);
    }
    return closest + f.gap + 1;
}

// Distance from the pen position of character i - 1 to that of character i, so i must be at least
// 1 and below the mapped count.
int advance(const ToolsFontDescriptor &f, int layout, int i)
{
    const PreparedText &p = prepared_text;
    const std::uint8_t *a = p.glyphs[static_cast<std::size_t>(i - 1)];
    const std::uint8_t *b = p.glyphs[static_cast<std::size_t>(i)];
    if (layout == LAYOUT_FIXED)
        return f.advance;
    if (layout != LAYOUT_FIGURES)
        return kerned_advance(f, a, b);
    const bool da = in_digit_cell(p.chars[static_cast<std::size_t>(i - 1)]);
    const bool db = in_digit_cell(p.chars[static_cast<std::size_t>(i)]);
    if (da && db)
        return f.digit_width + f.gap;
    // Taking off the left bearing of b makes its ink, not its origin, start one gap after the
    // digit cell.
    if (da)
        return f.digit_width - left_of(b) + f.gap;
    // A digit cell starts one gap after the ink of a, whatever the ink inside the cell looks like.
    if (db)
        return left_of(a) + width_of(a) + f.gap;
    return kerned_advance(f, a, b);
}

// Columns that the last character adds after its pen position. In the fixed layout this is the
// glyph's ink, not the full advance, so the empty rest of the last cell is not part of the width.
int extent_of(int layout, int i)
{
    const PreparedText &p = prepared_text;
    if (layout == LAYOUT_FIGURES && in_digit_cell(p.chars[static_cast<std::size_t>(i)]))
        return font_of(p.font).digit_width;
    const std::uint8_t *g = p.glyphs[static_cast<std::size_t>(i)];
    return left_of(g) + width_of(g);
}

void map_text(const char *text, int length, int font, bool reverse)
{
    PreparedText &p = prepared_text;
    const ToolsFontDescriptor &f = font_of(font);
    p.font = static_cast<std::uint8_t>(std::clamp(font, 0, TOOLS_FONT_COUNT - 1));
    int n = 0;
    // Stops at the length as well as at the NUL, so a caller that passes a length needs no
    // terminator. A null text gives a count of 0.
    while (text && n < length && n < TOOLS_TEXT_MAX && text[n] != '\0')
        ++n;
    p.count = static_cast<std::uint8_t>(n);
    for (int i = 0; i < n; ++i) {
        // Reversing here, before the layout, lets the spacing see the neighbours as they are
        // drawn: "abc" is stored as c, b, a.
        const auto c = static_cast<std::uint8_t>(text[reverse ? n - 1 - i : i]);
        p.chars[static_cast<std::size_t>(i)] = c;
        p.glyphs[static_cast<std::size_t>(i)] = glyph_for(f, c);
    }
}

// Limits a value to its type's range instead of wrapping it: 300 as VAR_U8 gives 255. A VAR_BOOL
// keeps values up to 255, and types not listed are treated as signed 32-bit.
std::int64_t clamp_to_type(std::int64_t v, int type)
{
    switch (type) {
    case VAR_BOOL:
    case VAR_U8:
        return std::clamp<std::int64_t>(v, 0, 255);
    case VAR_S8:
        return std::clamp<std::int64_t>(v, -128, 127);
    case VAR_U16:
        return std::clamp<std::int64_t>(v, 0, 65535);
    case VAR_S16:
        return std::clamp<std::int64_t>(v, -32768, 32767);
    case VAR_U32:
        return std::clamp<std::int64_t>(v, 0, 0xFFFFFFFFLL);
    default:
        return std::clamp<std::int64_t>(v, -2147483648LL, 2147483647LL);
    }
}

std::string group_digits(const std::string &digits, char separator)
{
    std::string out;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Counts from the right end, so the first group may be short: "1234567" becomes
        // "1.234.567".
        if (i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

// At least two digits.
std::string two(std::int64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); }

std::string am_pm(std::int64_t hour, bool lower)
{
    return hour < 12 ? (lower ? "am" : "AM") : (lower ? "pm" : "PM");
}

// Modes 3-9: times. 3 mm:ss and 4 hh:mm:ss of seconds; 5 hh:mm of minutes;
// 6 and 7 h:mm with am/pm and AM/PM of minutes of the day; 8 and 9 h:mm:ss
// with am/pm and AM/PM of seconds of the day.
std::string time_text(int mode, std::int64_t v)
{
    // Negative times show as zero, which also keeps the remainders below from going negative.
    v = std::max<std::int64_t>(v, 0);
    switch (mode) {
    case 3:
        // Minutes are not wrapped at the hour: 3725 gives "62:05" here and "01:02:05" in mode 4.
        return two(v / 60) + ":" + two(v % 60);
    case 4:
        return two(v / 3600) + ":" + two(v / 60 % 60) + ":" + two(v % 60);
    case 5:
        return two(v / 60) + ":" + two(v % 60);
    case 6:
    case 7: {
        const std::int64_t h = v / 60 % 24;
        // Hours 0 and 12 both read 12: 0 minutes gives "12:00am" and 780 gives "1:00pm".
        return std::to_string(h % 12 == 0 ? 12 : h % 12) + ":" + two(v % 60) + am_pm(h, mode == 6);
    }
    default: {
        const std::int64_t h = v / 3600 % 24;
        return std::to_string(h % 12 == 0 ? 12 : h % 12) + ":" + two(v / 60 % 60) + ":" + two(v % 60) +
               am_pm(h, mode == 8);
    }
    }
}

} // namespace

int layout_text(int layout, int count, std::int16_t *offsets)
{
    const PreparedText &p = prepared_text;
    const ToolsFontDescriptor &f = font_of(p.font);
    // Entries past the mapped count may be left over from an earlier text, so a larger count is
    // cut down to it.
    count = std::clamp(count, 0, static_cast<int>(p.count));
    if (count == 0)
        return 0;
    const bool first_proportional =
        layout != LAYOUT_FIXED && !(layout == LAYOUT_FIGURES && in_digit_cell(p.chars[0]));
    // A proportional first character is shifted so that its ink starts at column 0, which can make
    // offsets[0] negative. A first character in a fixed or digit cell keeps its bearing so that
    // the columns line up.
    int at = first_proportional ? -start_of(p.glyphs[0]) : 0;
    offsets[0] = static_cast<std::int16_t>(at);
    for (int i = 1; i < count; ++i) {
        at += advance(f, layout, i);
        offsets[i] = static_cast<std::int16_t>(at);
    }
    return at + extent_of(layout, count - 1);
}

int prepare_text(const char *text, int font, int layout)
{
    map_text(text, TOOLS_TEXT_MAX, font, false);
    prepared_text.width = static_cast<std::int16_t>(layout_text(layout, prepared_text.count, prepared_text.offsets.data()));
    return prepared_text.width;
}

int measure_char_range(int first, int last)
{
    const PreparedText &p = prepared_text;
    if (p.count == 0)
        return 0;
    first = std::clamp(first, 0, p.count - 1);
    last = std::clamp(last, first, p.count - 1);
    const std::uint8_t *g_first = p.glyphs[static_cast<std::size_t>(first)];
    const std::uint8_t *g_last = p.glyphs[static_cast<std::size_t>(last)];
    // Measures from the ink of the first character to the end of the ink of the last, without the
    // outer bearings; both indexes were clamped to the prepared text.
    return (p.offsets[static_cast<std::size_t>(last)] + left_of(g_last) + width_of(g_last)) -
           (p.offsets[static_cast<std::size_t>(first)] + left_of(g_first));
}

// Font, layout, alignment, direction, position and box settings come from decoded_command, with
// d.y as the base line; its box is written back even when neither background nor text is drawn.
void render_text(const char *text, int length, std::uint32_t colour, std::uint32_t background, int transparent)
{
    ScreenCommand &d = decoded_command;
    const ToolsFontDescriptor &f = font_of(d.font);
    map_text(text, length, d.font, d.rtl != 0);
    PreparedText &p = prepared_text;
    const int width = layout_text(d.layout, p.count, p.offsets.data());
    p.width = static_cast<std::int16_t>(width);

    int start = d.x;
    if (d.alignment == ALIGN_CENTRE)
        start = d.x - width / 2;
    else if (d.alignment == ALIGN_RIGHT)
        start = d.x - width;

    // The background box: the text's own extent, or the command's box width
    // placed by the same alignment; from the ascent (or the height the
    // command gives) above the base line to the rest of the line below it.
    int left = start, right = start + width - 1;
    // The given width changes just the background and the recorded box. The glyphs keep their own
    // start, so a longer text is not cut to the box here.
    if (d.box_width > 0) {
        const int w = d.box_width;
        left = d.alignment == ALIGN_CENTRE ? d.x - w / 2 : d.alignment == ALIGN_RIGHT ? d.x - w + 1 : d.x;
        right = left + w - 1;
    }
    const int line_top = d.y - f.ascent;
    int top = d.y - (d.box_above ? d.box_above : f.ascent);
    // The last row is inclusive: with y 100, ascent 20 and line height 26 the default box covers
    // rows 80 to 105.
    int bottom = d.y + (d.box_below ? d.box_below : f.line_height - f.ascent) - 1;
    if (d.box_adjust & BOX_GROW_LEFT)
        --left;
    if (d.box_adjust & BOX_GROW_RIGHT)
        ++right;
    if (d.box_adjust & BOX_GROW_TOP)
        --top;
    if (d.box_adjust & BOX_GROW_BOTTOM)
        ++bottom;
    // An empty text without a box width or growth has right = left - 1, and this test then skips
    // the fill.
    if (!transparent && !(background & NO_COLOUR) && left <= right)
        plot_filled_rect(left, top, right, bottom, static_cast<std::uint16_t>(background));

    if (!(colour & NO_COLOUR)) {
        for (int i = 0; i < p.count; ++i)
            render_glyph(start + p.offsets[static_cast<std::size_t>(i)], line_top, static_cast<std::uint16_t>(colour),
                         p.glyphs[static_cast<std::size_t>(i)]);
        if ((d.header[4] & H4_UNDERLINE) && width > 0)
            plot_filled_rect(start, line_top + f.underline_first, start + width - 1, line_top + f.underline_last,
                             static_cast<std::uint16_t>(colour));
    }
    // The box keeps right as one past the last column but bottom as the last row, hence the + 1 on
    // one side alone.
    d.box = {static_cast<std::int16_t>(left), static_cast<std::int16_t>(top), static_cast<std::int16_t>(right + 1),
             static_cast<std::int16_t>(bottom)};
}

int format_number_text(std::int64_t value, int variable_type, char *out, std::size_t size)
{
    if (!out || size == 0)
        return 0;
    const int mode = number_format[0];
    const int flags = number_format[1];
    const int width = std::min<int>(number_format[2], NUMBER_WIDTH_MAX);
    const int decimals = std::min<int>(number_format[3], 9);
    const std::int64_t v = clamp_to_type(value, variable_type);

    std::string sign, body;
    if (mode <= 2) {
        const bool negative = v < 0;
        // The clamp above has brought the value into 32-bit range, so negating it cannot overflow.
        // Hexadecimal uses the magnitude too: -255 as VAR_S16 gives "-FF".
        const std::uint64_t magnitude = negative ? static_cast<std::uint64_t>(-v) : static_cast<std::uint64_t>(v);
        if (negative)
            sign = "-";
        else if (flags & NUMBER_PLUS)
            sign = "+";
        if (mode == 2) {
            char b[24];
            std::snprintf(b, sizeof b, "%llX", static_cast<unsigned long long>(magnitude));
            body = (flags & NUMBER_THOUSANDS) ? group_digits(b, '.') : b;
        } else {
            std::string digits = std::to_string(magnitude);
            std::string fraction;
            if (decimals > 0) {
                // Pads so that a digit is left before the comma: 5 with 2 decimals becomes "005"
                // and then "0,05".
                if (static_cast<int>(digits.size()) < decimals + 1)
                    digits.insert(0, static_cast<std::size_t>(decimals + 1) - digits.size(), '0');
                fraction = digits.substr(digits.size() - static_cast<std::size_t>(decimals));
                digits.erase(digits.size() - static_cast<std::size_t>(decimals));
                // Without the flag 1250 with 2 decimals gives "12,5", and 1200 gives "12" with no
                // comma.
                if (!(flags & NUMBER_KEEP_ZEROS))
                    while (!fraction.empty() && fraction.back() == '0')
                        fraction.pop_back();
            }
            body = (flags & NUMBER_THOUSANDS) ? group_digits(digits, '.') : digits;
            if (!fraction.empty())
                body += "," + fraction;
        }
    } else {
        body = time_text(mode, v);
    }

    std::string text = sign + body;
    const int align = (flags & NUMBER_ALIGN_MASK) >> 2;
    if (width > 0) {
        const int length = static_cast<int>(text.size());
        if (length > width) {
            // A number too long for its width is replaced by dashes, so a cut number cannot be
            // taken for a smaller value: 12345 in width 3 gives "---".
            text.assign(static_cast<std::size_t>(width), '-');
        } else if (length < width) {
            const auto fill = static_cast<std::size_t>(width - length);
            // The zeros go between sign and digits, so -5 in width 4 gives "-005". With the other
            // alignments the flag has no effect and spaces are used.
            if ((flags & NUMBER_ZERO_FILL) && align == 2)
                text = sign + std::string(fill, '0') + body;
            else if (align == 2)
                text = std::string(fill, ' ') + text;
            else if (align == 1)
                text = std::string(fill / 2, ' ') + text + std::string(fill - fill / 2, ' ');
            else
                text += std::string(fill, ' ');
        }
    }
    // Leaves room for the NUL; the returned length does not count it.
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return static_cast<int>(n);
}
