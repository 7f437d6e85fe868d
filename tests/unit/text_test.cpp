// Text layout, drawing, wrapping and number formatting on a small synthetic
// font built here (the real fonts' metrics are the generator's business).
#include "screen/display.h"
#include "screen/fonts.h"
#include "screen/number_format.h"
#include "screen/page_engine.h"
#include "screen/text_draw.h"

#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Checks text layout, drawing, wrapping and number formatting against a tiny font whose glyphs are
// solid blocks, so expected positions can be worked out by hand. The font is installed in the
// global font assets for the life of each test. Drawing tests fill in current_object, draw into
// the back buffer and compare the columns that carry this ink colour; layout tests read the shared
// line positions and glyphs. Formatting tests set the format fields of current_object and read
// format_buffer. Those buffers hold the latest result, so they are read before the next call.
constexpr std::uint16_t kInk = 0x001F;

// A glyph whose every row in 0..rows-1 is inked across its width.
std::vector<std::uint8_t> block_glyph(int x_offset, int width, int y_offset, int rows, std::array<int, 5> left,
                                      std::array<int, 5> right)
{
    // Builds one record: five left edges, five right edges, x offset, width, y offset and row
    // count (14 bytes), then a bitmap of repeated rows, then the pixels of the rows not repeated.
    // A block 4 wide and 8 high takes 14 + 1 + 1 = 16 bytes, as its one stored row serves all
    // eight.
    std::vector<std::uint8_t> g;
    for (int v : left)
        g.push_back(static_cast<std::uint8_t>(v));
    for (int v : right)
        g.push_back(static_cast<std::uint8_t>(v));
    g.push_back(static_cast<std::uint8_t>(x_offset));
    g.push_back(static_cast<std::uint8_t>(width));
    g.push_back(static_cast<std::uint8_t>(y_offset));
    g.push_back(static_cast<std::uint8_t>(rows));
    // Index of the repeat bitmap, kept because the pixel bytes are appended before its bits are
    // set.
    const std::size_t repeat = g.size();
    // One bit a row, rounded up to bytes, with at least one byte: the space has 0 rows but still
    // gets a bitmap.
    g.resize(g.size() + static_cast<std::size_t>(std::max(1, (rows + 7) / 8)), 0);
    std::vector<std::uint8_t> row(static_cast<std::size_t>((width + 7) / 8), 0);
    // Pixels run from the high bit down: width 4 gives 0xF0, width 2 gives 0xC0.
    for (int c = 0; c < width; ++c)
        row[static_cast<std::size_t>(c / 8)] |= static_cast<std::uint8_t>(0x80 >> (c % 8));
    // A glyph without rows stores no pixel row at all.
    if (rows > 0)
        g.insert(g.end(), row.begin(), row.end());
    // Repeat bits run from the low bit up. Row 0 has nothing above it to repeat, so its bit stays
    // 0: 8 rows give 0xFE, the comma's 3 rows give 0x06.
    for (int r = 1; r < rows; ++r)
        g[repeat + static_cast<std::size_t>(r / 8)] |= static_cast<std::uint8_t>(1 << (r % 8));
    return g;
}

// Gives the same edge in all five height bands, for glyphs with straight sides.
std::array<int, 5> all(int v) { return {v, v, v, v, v}; }

// Line height 10, ascent 8; fixed advance 6, figure cell 5, extra spacing 1.
struct TestFont {
    // Owns the glyph bytes that the pointers in glyphs refer to. The table likewise points at this
    // object's own font, so a copy of a TestFont would still refer to the original.
    std::vector<std::vector<std::uint8_t>> records;
    std::vector<std::uint16_t> codes;
    std::vector<const GlyphRecord *> glyphs;
    FontDescriptor font{};
    std::array<const FontDescriptor *, FONT_COUNT> table{};

    TestFont()
    {
        // Appends to both lists together, so a code and its record share one index.
        auto add = [this](char16_t code, std::vector<std::uint8_t> g) {
            codes.push_back(code);
            records.push_back(std::move(g));
        };
        // Has to be the first entry: a character the font lacks falls back to index 0.
        add(0, block_glyph(0, 3, 0, 8, all(0), all(2)));          // default glyph
        add(u' ', block_glyph(0, 4, 0, 0, all(0), all(3)));       // space: no ink, 4 wide
        add(u',', block_glyph(1, 2, 6, 3, all(1), all(2)));       // proportional in mode 3
        add(u'-', block_glyph(1, 3, 4, 1, all(1), all(3)));
        add(u'1', block_glyph(1, 3, 0, 8, all(1), all(3)));
        add(u'5', block_glyph(1, 3, 0, 8, all(1), all(3)));
        for (char16_t c : std::u16string(u"ABCD"))
            add(c, block_glyph(0, 4, 0, 8, all(0), all(3)));
        // V narrows downwards and W widens at its right, so the bands differ and kerning has to
        // find the closest one. They stand at index 10 and 11, which later tests rely on.
        add(u'V', block_glyph(0, 7, 0, 8, {0, 1, 2, 3, 4}, {6, 5, 4, 3, 2}));
        add(u'W', block_glyph(2, 7, 0, 8, {2, 2, 2, 2, 2}, {2, 3, 4, 5, 8}));
        for (auto &r : records)
            glyphs.push_back(r.data());
        // The last index, not the number of records: 12 records with the default glyph give 11.
        font.glyph_count = static_cast<std::uint32_t>(codes.size() - 1);
        font.first = 0;
        font.fixed_advance = 6;
        font.line_height = 10;
        font.ascent = 8;
        font.underline_top = 9;
        font.underline_bottom = 9;
        font.figure_cell = 5;
        font.extra_spacing = 1;
        // All font numbers lead to this one font.
        table.fill(&font);
        font_assets = FontAssets{table, codes, glyphs};
    }
    // The global assets must not keep pointing into this object once the test ends.
    ~TestFont() { font_assets_reset(); }
};

class Text : public ::testing::Test {
protected:
    void SetUp() override
    {
        clear_screen();
        clip_reset();
        draw_origin_x = draw_origin_y = 0;
        // Starts from a blank object so no format or style is carried over from an earlier test;
        // then left-aligned, kerned text without a background.
        current_object = PageObject{};
        current_object.alignment = 1;
        current_object.spacing = 2;
        current_object.style = STYLE_TRANSPARENT;
        // The whole 800 by 480 screen, so text is not cut unless a test sets a smaller box.
        set_text_box_clip(0, 0, 799, 479);
        drawing_enabled = 1;
        // Works because test_font is a member: it is built, and the assets installed, before SetUp
        // runs.
        select_font(0);
    }
    static void set_text_box_clip(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2)
    {
        current_object.text_clip_x1 = x1;
        current_object.text_clip_y1 = y1;
        current_object.text_clip_x2 = x2;
        current_object.text_clip_y2 = y2;
    }
    // Columns of row y that carry ink.
    static std::vector<int> ink_columns(int y)
    {
        std::vector<int> cols;
        // Only an exact match with the ink colour counts, so the background is ignored.
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            if (screen_back_buffer[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == kInk)
                cols.push_back(x);
        return cols;
    }
    TestFont test_font;
};

} // namespace

TEST_F(Text, SpacingModes)
{
    struct Case {
        const char *what;
        std::u16string text;
        int mode;
        int want_width;
        std::vector<int> want_positions;
    };
    // The positions list where each glyph starts plus where the line ends, one entry more than the
    // characters. "12" has no glyph for "2"; in fixed mode the default glyph still advances by 6.
    // A lone W starts at -2 so that its ink, at x offset 2, falls on 0, and it ends at -2 + 2 + 7
    // = 7.
    const Case cases[] = {
        {"fixed: two fixed advances", u"12", 1, 12, {0, 6, 12}},
        // "-", "1", "5" take the figure cell plus extra spacing (6); "," is proportional:
        // 1 -> ",": cell + extra - x offset of "," = 5; "," -> 5: x offset + width + extra = 4.
        {"figures fixed, comma proportional", u"-1,5", 3, 21, {0, 6, 11, 15, 21}},
        // Kerned: V's right profile against W's left one: max(6-2, 5-2, 4-2, 3-2, 2-2) + 1 + 1.
        // The line starts at V's ink (x offset 0) and ends at W's ink: 6 + 2 + 7.
        {"kerned by the band profiles", u"VW", 2, 15, {0, 6, 15}},
        {"kerned text starts at its ink", u"W", 2, 7, {-2, 7}},
        {"empty", u"", 2, 0, {0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(text_width(c.text.c_str(), &test_font.font, c.mode), c.want_width);
        // Measuring also stores the mode in the current object, so it affects text drawn
        // afterwards.
        EXPECT_EQ(current_object.spacing, c.mode);
        std::vector<int> positions(line_positions.begin(), line_positions.begin() + static_cast<long>(c.text.size()) + 1);
        if (!c.text.empty()) {
            EXPECT_EQ(positions, c.want_positions);
        }
    }
    // A null font measures as 0 wide.
    EXPECT_EQ(text_width(u"12", nullptr, 1), 0);
}

TEST_F(Text, MissingCharacterTakesTheDefaultGlyph)
{
    const char16_t ideograph[] = {0x4E00, 0};
    EXPECT_EQ(glyph_index(&test_font.font, 0x4E00), 0u);
    EXPECT_EQ(glyph_index(&test_font.font, u'V'), 10u);
    layout_glyphs(ideograph, 1);
    // Compares record pointers, so this is the default glyph itself and not one that looks alike.
    EXPECT_EQ(line_glyphs[0], test_font.glyphs[0]);
    select_font(12); // above 9: font 0
    EXPECT_EQ(current_font, &test_font.font);
}

TEST_F(Text, LineAlignmentBoxAndUnderline)
{
    const std::u16string text = u"AB";
    current_object.x = 100;
    current_object.y = 50;
    current_object.alignment = 2;
    current_object.style |= STYLE_UNDERLINE;
    draw_text_line(text.c_str(), 2, kInk, 0, 1);
    // "AB" kerned: 4 + 1 + 4 = 9 wide, centred: 100 - 4 = 96; top 50 - 8 = 42.
    EXPECT_EQ(last_text_x1, 96);
    // Both corners are inclusive: 96 + 9 - 1 = 104, and 42 + 10 - 1 = 51 for the line height of
    // 10.
    EXPECT_EQ(last_text_x2, 104);
    EXPECT_EQ(last_text_y1, 42);
    EXPECT_EQ(last_text_y2, 51);
    // Column 100 is the kerning gap between A and B; the underline below has to cross it.
    std::vector<int> glyph_row = {96, 97, 98, 99, 101, 102, 103, 104};
    EXPECT_EQ(ink_columns(42), glyph_row);
    std::vector<int> underline;
    for (int x = 96; x <= 104; ++x)
        underline.push_back(x);
    // The underline is a single row, 9 below the top: 42 + 9 = 51.
    EXPECT_EQ(ink_columns(51), underline);

    // Right to left: the glyphs in reverse order (kerning "VW" against "WV").
    clear_screen();
    current_object.style = STYLE_TRANSPARENT | STYLE_RIGHT_TO_LEFT;
    current_object.alignment = 1;
    const std::u16string vw = u"VW";
    draw_text_line(vw.c_str(), 2, kInk, 0, 1);
    // W first (ink from its x offset, so the line starts at -2), then V.
    EXPECT_EQ(line_glyphs[0], test_font.glyphs[11]);
    // The start at -2 and W's x offset of 2 cancel out, so the ink begins exactly at the object's
    // x.
    EXPECT_EQ(last_text_x1, 100);
}

TEST_F(Text, WrappedText)
{
    struct Case {
        const char *what;
        std::u16string text;
        int box_width;
        std::vector<std::vector<int>> want_lines; // ink columns of the first row of each line
    };
    // Both ends are included: span(10, 13) is the four columns of one letter.
    auto span = [](int from, int to) {
        std::vector<int> v;
        for (int x = from; x <= to; ++x)
            v.push_back(x);
        return v;
    };
    auto cat = [](std::vector<int> a, const std::vector<int> &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Box from x 10; A, B, C, D are 4 wide, kerned 1 apart; a space is 4 wide.
    const std::vector<int> ab = cat(span(10, 13), span(15, 18));
    // A to D have the same shape and each line starts at x 10, so the second line inks the same
    // columns as the first.
    const std::vector<int> cd = ab;
    // "AB CD" inks columns 10 to 33, 24 wide: too much for a box of 15, fine in one of 40. The box
    // of 8 ends at column 17, so B loses its last column, and C and D are not seen.
    const Case cases[] = {
        {"two words in a box narrower than both", u"AB CD", 15, {ab, cd}},
        {"both on one line when they fit", u"AB CD", 40, {cat(ab, cat(span(25, 28), span(30, 33)))}},
        {"an over-long word overflows on its own line (cut by the box)", u"ABCD", 8, {cat(span(10, 13), span(15, 17))}},
        {"a break after a hyphen inside a word", u"AB-CD", 15, {ab, cd}},
        {"a line feed", u"AB\nCD", 40, {ab, cd}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clear_screen();
        current_object.x = 10;
        current_object.y = 100;
        // The right edge is inclusive: width 15 from x 10 gives 24.
        current_object.x2 = static_cast<std::int16_t>(10 + c.box_width - 1);
        current_object.y2 = 300;
        current_object.line_pitch = 0;
        current_object.add_line_height = 1;
        current_object.h_align = 1;
        current_object.v_align = 1;
        draw_text_wrapped(c.text.c_str(), static_cast<int>(c.text.size()), kInk, 0, 1);
        for (std::size_t i = 0; i < c.want_lines.size(); ++i)
            EXPECT_EQ(ink_columns(100 + 10 * static_cast<int>(i)), c.want_lines[i]) << "line " << i;
        // One line further down must be blank, which catches an extra line at the end.
        EXPECT_TRUE(ink_columns(100 + 10 * static_cast<int>(c.want_lines.size())).empty());
        if (c.text == u"AB-CD") {
            // The hyphen's ink is at y offset 4, so it is missing from the row checked above. It
            // starts at 9 after kerning (5 + 3 - 1 + 2), and its x offset of 1 puts the ink at 20
            // to 22.
            EXPECT_EQ(ink_columns(104), cat(ab, span(20, 22))); // the hyphen ends line 1
        }
        EXPECT_EQ(current_object.line_pitch, 10); // the line height added once
    }
}

TEST_F(Text, WrapStopsAfterFiftyLines)
{
    for (int feeds : {48, 49, 50}) {
        SCOPED_TRACE(feeds);
        clear_screen();
        std::u16string text(static_cast<std::size_t>(feeds), u'\n');
        text += u"A";
        current_object.x = 10;
        current_object.y = 0;
        current_object.x2 = 100;
        current_object.y2 = 479;
        current_object.line_pitch = 9;
        current_object.add_line_height = 0;
        draw_text_wrapped(text.c_str(), static_cast<int>(text.size()), kInk, 0, 1);
        // The "A" is on line feeds + 1 (9 rows a line, still on the screen); only lines 1-50 are kept.
        EXPECT_EQ(!ink_columns(9 * feeds).empty(), feeds < 50);
    }
}

TEST_F(Text, FormatValue)
{
    struct Case {
        const char *what;
        std::int32_t value;
        std::uint8_t type;
        std::uint8_t kind, decimals, width, pad;
        std::uint32_t style;
        const char *want;
    };
    // Pad mode 0 puts the spaces after, 1 on both sides with the odd one after, 2 before. The sign
    // and the "h" count towards the field: -5 in 4 becomes "-005", and FFF0 loses its first digit
    // to fit as "FF0h". With 11 decimals 2000000000 is 0,02000000000, which becomes short enough
    // once its zeros are dropped.
    const Case cases[] = {
        {"decimals, trailing zeros kept", 1234, VAR_S16, 0, 2, 0, 0, STYLE_KEEP_ZEROS, "12,34"},
        {"thousands", 1234, VAR_S16, 0, 0, 0, 0, STYLE_THOUSANDS, "1.234"},
        {"trailing zeros removed, one stays", 1200, VAR_S16, 0, 2, 0, 0, 0, "12,0"},
        {"one trailing zero removed", 1250, VAR_S16, 0, 2, 0, 0, 0, "12,5"},
        {"leading zeros for decimals", 5, VAR_S16, 0, 2, 0, 0, STYLE_KEEP_ZEROS, "0,05"},
        {"minutes", 125, VAR_U16, 3, 0, 0, 0, 0, "2:05"},
        {"minutes with leading zeros", 125, VAR_U16, 3, 0, 0, 2, STYLE_LEADING_ZEROS, "02:05"},
        {"12-hour clock", 125, VAR_U16, 8, 0, 0, 0, 0, "2:05AM"},
        {"midnight", 0, VAR_U16, 8, 0, 0, 0, 0, "12:00AM"},
        {"afternoon, small letters", 13 * 60 + 7, VAR_U16, 6, 0, 0, 0, 0, "1:07pm"},
        {"seconds", 3725, VAR_U16, 5, 0, 0, 0, 0, "1:02:05"},
        {"negative in a zero-padded field", -5, VAR_S16, 0, 0, 4, 2, STYLE_LEADING_ZEROS, "-005"},
        {"longer than its field", 12345, VAR_S16, 0, 0, 3, 2, 0, "---"},
        {"spaces before", 42, VAR_U8, 0, 0, 5, 2, 0, "   42"},
        {"spaces after", 42, VAR_U8, 0, 0, 5, 0, 0, "42   "},
        {"centred", 42, VAR_U8, 0, 0, 5, 1, 0, " 42  "},
        {"plus sign", 7, VAR_S16, 0, 0, 0, 0, STYLE_PLUS_SIGN, "+7"},
        {"clamped to u8", 300, VAR_U8, 0, 0, 0, 0, 0, "255"},
        {"hexadecimal", 0xBEEF, VAR_U16, 2, 0, 0, 0, 0, "BEEFh"},
        {"negative hexadecimal in a field of 4", -16, VAR_S16, 2, 0, 4, 0, 0, "FF0h"},
        {"field above 12", 1, VAR_U8, 0, 0, 13, 0, 0, ""},
        {"eleven decimals fit once zeros go", 2000000000, VAR_S32, 0, 11, 0, 0, 0, "0,02"},
        {"twelve decimals never fit", 2000000000, VAR_S32, 0, 12, 0, 0, 0, ""},
        {"31 decimals: no text, no endless padding", 5, VAR_S16, 0, 31, 0, 0, 0, ""},
        {"255 decimals", 5, VAR_S32, 1, 255, 0, 0, STYLE_KEEP_ZEROS, ""},
        {"unknown kind", 1, VAR_U8, 10, 0, 0, 0, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The format comes from the current object, not from arguments, so each case sets all five
        // fields.
        current_object.format_kind = c.kind;
        current_object.decimals = c.decimals;
        current_object.field_width = c.width;
        current_object.pad_mode = c.pad;
        current_object.style = c.style;
        const int n = format_value(c.value, c.type);
        EXPECT_EQ(std::string(format_buffer.data()), c.want);
        // The returned length must match the text, which means 0 for the cases that give no text.
        EXPECT_EQ(n, static_cast<int>(std::string(c.want).size()));
    }
}

TEST_F(Text, ExponentFromAFloat)
{
    // read_variable scales 1234.5 to the mantissa 1,2345 rounded at 2 decimals.
    const float value = 1234.5f;
    current_object.format_kind = FORMAT_EXPONENT;
    current_object.decimals = 2;
    current_object.field_width = 0;
    current_object.pad_mode = 2;
    current_object.style = 0;
    // Has to come before format_value: the exponent 3 is not part of the returned 123 (1,2345 x
    // 100, rounded), yet the text printed afterwards contains it.
    const std::int32_t v = read_variable(&value, VAR_FLOAT);
    EXPECT_EQ(v, 123);
    format_value(v, VAR_FLOAT);
    EXPECT_STREQ(format_buffer.data(), "1,23E+03");

    // An integer read with kind 1 turns the format into a decimal one.
    const std::int16_t count = 42;
    EXPECT_EQ(read_variable(&count, VAR_S16), 42);
    EXPECT_EQ(current_object.format_kind, FORMAT_DECIMAL);
}

TEST_F(Text, NumberToText)
{
    // Enough for the longest case: 10 decimal digits and the terminator.
    char buffer[16];
    EXPECT_EQ(number_to_text(0, buffer, 10), 1);
    EXPECT_STREQ(buffer, "0");
    // The largest 32-bit unsigned value; the returned count leaves out the terminator.
    EXPECT_EQ(number_to_text(4294967295u, buffer, 10), 10);
    EXPECT_STREQ(buffer, "4294967295");
    // Plain digits in capitals, without the "h" that format_value adds to hexadecimal.
    EXPECT_EQ(number_to_text(0xABCDEF01u, buffer, 16), 8);
    EXPECT_STREQ(buffer, "ABCDEF01");
}
