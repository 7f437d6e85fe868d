// The tools' fonts and texts: the generated fonts' metrics, the three
// layouts, the 100-character limit, the replacement glyph and number texts.
#include "tools_test_support.h"

#include "tools/minigui/tools_scripts.h"
#include "tools/minigui/tools_text.h"

#include <gtest/gtest.h>
#include <string>

namespace {

constexpr int kSmall = 1;
constexpr int kLarge = 2;

const std::uint8_t *glyph_of(int font, unsigned char c)
{
    prepare_text(std::string(1, static_cast<char>(c)).c_str(), font, LAYOUT_PROPORTIONAL);
    return prepared_text.glyphs[0];
}

int ink_end(const std::uint8_t *g) { return g[GLYPH_LEFT] + g[GLYPH_WIDTH]; }

std::string number(std::int64_t v, int type, std::array<std::uint8_t, 4> format)
{
    number_format = format;
    char out[32];
    format_number_text(v, type, out, sizeof out);
    return out;
}

} // namespace

TEST(ToolsFonts, TheTwoFontsHaveTheirMetrics)
{
    struct Case {
        int entry;
        int first0, first1, last0, last1, glyph0, glyph1, replacement, advance, line, ascent, ul0, ul1, digit, gap;
    };
    const Case cases[] = {
        {0, 0x20, 0x01, 0xFF, 0x00, 0, 0xFFFF, 224, 17, 31, 23, 25, 26, 14, 3},
        {1, 0x20, 0x01, 0xFF, 0x00, 0, 0xFFFF, 224, 17, 31, 23, 25, 26, 14, 3},
        {2, 0x20, 0xBF, 0xFF, 0xFF, 225, 449, 514, 21, 47, 37, 39, 41, 18, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        const ToolsFontDescriptor &f = tools_font_table[static_cast<std::size_t>(c.entry)];
        EXPECT_EQ(f.first_char[0], c.first0);
        EXPECT_EQ(f.first_char[1], c.first1);
        EXPECT_EQ(f.last_char[0], c.last0);
        EXPECT_EQ(f.last_char[1], c.last1);
        EXPECT_EQ(font_first_glyph(f, 0), c.glyph0);
        EXPECT_EQ(font_first_glyph(f, 1), c.glyph1);
        EXPECT_EQ(font_replacement(f), c.replacement);
        EXPECT_EQ(f.advance, c.advance);
        EXPECT_EQ(f.line_height, c.line);
        EXPECT_EQ(f.ascent, c.ascent);
        EXPECT_EQ(f.underline_first, c.ul0);
        EXPECT_EQ(f.underline_last, c.ul1);
        EXPECT_EQ(f.digit_width, c.digit);
        EXPECT_EQ(f.gap, c.gap);
    }
    // Every glyph fits its font's line box.
    for (int g = 0; g < TOOLS_GLYPH_COUNT; ++g) {
        const std::uint8_t *r = tools_glyph_table[static_cast<std::size_t>(g)];
        ASSERT_NE(r, nullptr) << g;
        const int line = g < 225 ? 31 : 47;
        EXPECT_LE(r[GLYPH_TOP] + r[GLYPH_HEIGHT], line) << "glyph " << g;
    }
}

TEST(ToolsFonts, LayoutsPlaceCharactersByTheirProfiles)
{
    const ToolsFontDescriptor &f = tools_font_table[kLarge];
    // Proportional: the ink of "AV" comes closer than the glyphs' boxes; "HH"
    // keeps the gap between its straight sides.
    auto box_gap = [&](const char *pair) {
        prepare_text(pair, kLarge, LAYOUT_PROPORTIONAL);
        const int advance = prepared_text.offsets[1] - prepared_text.offsets[0];
        const std::uint8_t *first = glyph_of(kLarge, static_cast<unsigned char>(pair[0]));
        const std::uint8_t *second = glyph_of(kLarge, static_cast<unsigned char>(pair[1]));
        return advance + second[GLYPH_LEFT] - ink_end(first);
    };
    EXPECT_LT(box_gap("AV"), f.gap);
    EXPECT_EQ(box_gap("HH"), f.gap);

    // A proportional string starts where its ink starts.
    prepare_text("H", kLarge, LAYOUT_PROPORTIONAL);
    EXPECT_EQ(prepared_text.offsets[0], -glyph_of(kLarge, 'H')[GLYPH_LEFT]);

    // Fixed-width digits: every digit the same advance, around a colon too.
    prepare_text("10:05", kLarge, LAYOUT_FIGURES);
    const auto &o = prepared_text.offsets;
    EXPECT_EQ(o[0], 0);
    EXPECT_EQ(o[1] - o[0], f.digit_width + f.gap);
    EXPECT_EQ(o[4] - o[3], f.digit_width + f.gap);
    const std::uint8_t *colon = glyph_of(kLarge, ':');
    prepare_text("10:05", kLarge, LAYOUT_FIGURES);
    EXPECT_EQ(o[2] - o[1], f.digit_width - colon[GLYPH_LEFT] + f.gap);
    EXPECT_EQ(o[3] - o[2], colon[GLYPH_LEFT] + colon[GLYPH_WIDTH] + f.gap);
    EXPECT_EQ(prepared_text.width, o[4] + f.digit_width);

    // Fixed pitch: the font's advance.
    prepare_text("i W", kSmall, LAYOUT_FIXED);
    EXPECT_EQ(prepared_text.offsets[1], 17);
    EXPECT_EQ(prepared_text.offsets[2], 34);
}

TEST(ToolsFonts, LongTextsAndCharactersOutsideTheFont)
{
    const std::string long_text(120, 'W');
    const int width_120 = prepare_text(long_text.c_str(), kSmall, LAYOUT_PROPORTIONAL);
    EXPECT_EQ(prepared_text.count, 100);
    const int width_100 = prepare_text(std::string(100, 'W').c_str(), kSmall, LAYOUT_PROPORTIONAL);
    EXPECT_EQ(width_120, width_100);

    // Codes below 0x20 lie outside both fonts: the replacement box.
    EXPECT_EQ(glyph_of(kSmall, 0x10), tools_glyph_table[224]);
    EXPECT_EQ(glyph_of(kLarge, 0x10), tools_glyph_table[514]);
    EXPECT_EQ(glyph_of(kLarge, 'A'), tools_glyph_table[225 + 'A' - 0x20]);
    EXPECT_EQ(glyph_of(kSmall, 0xFF), tools_glyph_table[223]);
    // The large font's second range is reached only when a text selects it.
    text_char_range = 1;
    EXPECT_EQ(glyph_of(kLarge, 0xC0), tools_glyph_table[449 + 1]);
    EXPECT_EQ(glyph_of(kLarge, 'A'), tools_glyph_table[225 + 'A' - 0x20]);
    text_char_range = 0;
}

TEST(ToolsFonts, NumberTexts)
{
    struct Case {
        std::int64_t value;
        int type;
        std::array<std::uint8_t, 4> format; // mode, flags, width, decimals
        const char *text;
    };
    const Case cases[] = {
        {7, VAR_U8, {0, 26, 3, 0}, "007"},        // the percentage: zero fill, right, keep zeros
        {100, VAR_U8, {0, 26, 3, 0}, "100"},
        {7, VAR_U8, {0, 20, 3, 0}, " 7 "},        // the sample count: centred, keep zeros
        {25, VAR_U8, {0, 20, 3, 0}, "25 "},
        {7, VAR_U8, {0, 0, 3, 0}, "7  "},
        {7, VAR_U8, {0, 8, 3, 0}, "  7"},
        {-7, VAR_S16, {0, 10, 4, 0}, "-007"},
        {5, VAR_S16, {0, 1, 0, 0}, "+5"},
        {-5, VAR_S8, {0, 1, 0, 0}, "-5"},
        {1234567, VAR_S32, {0, 32, 0, 0}, "1.234.567"},
        {1234, VAR_S16, {0, 0, 0, 2}, "12,34"},
        {1200, VAR_S16, {0, 0, 0, 2}, "12"},
        {1200, VAR_S16, {0, 16, 0, 2}, "12,00"},
        {5, VAR_S16, {0, 16, 0, 2}, "0,05"},
        {-15, VAR_S16, {0, 0, 0, 1}, "-1,5"},
        {12345, VAR_S16, {0, 0, 3, 0}, "---"},
        {300, VAR_U8, {0, 0, 0, 0}, "255"},
        {-300, VAR_S8, {0, 0, 0, 0}, "-128"},
        {70000, VAR_U16, {0, 0, 0, 0}, "65535"},
        {255, VAR_U8, {2, 0, 0, 0}, "FF"},
        {3725, VAR_S32, {4, 0, 0, 0}, "01:02:05"},
        {125, VAR_S32, {3, 0, 0, 0}, "02:05"},
        {13 * 60 + 5, VAR_S32, {7, 0, 0, 0}, "1:05PM"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(number(c.value, c.type, c.format), c.text) << c.value << " with flags " << int(c.format[1]);
    // The text is cut to the caller's buffer.
    number_format = {0, 0, 0, 0};
    char small[3];
    EXPECT_EQ(format_number_text(123456, VAR_S32, small, sizeof small), 2);
    EXPECT_STREQ(small, "12");
}

TEST(ToolsFonts, TextsDrawInTheirBoxWithAlignmentAndUnderline)
{
    TempRoot root;
    fresh_library(root);
    ScreenCommand &d = decoded_command;
    d = ScreenCommand{};
    d.font = kSmall;
    d.layout = LAYOUT_PROPORTIONAL;
    d.alignment = ALIGN_CENTRE;
    d.x = 240;
    d.y = 400;
    d.box_width = 200;
    d.header[4] = H4_UNDERLINE;
    render_text("MMMM", 4, TOOLS_RED, TOOLS_BLUE, 0);
    // The box: 200 wide centred on x, from the ascent above the base line to the line's end below it.
    EXPECT_EQ(d.box.left, 140);
    EXPECT_EQ(d.box.right, 340);
    EXPECT_EQ(d.box.top, 400 - 23);
    EXPECT_EQ(d.box.bottom, 400 + 31 - 23 - 1);
    EXPECT_EQ(back_buffer_at(140, 377), TOOLS_BLUE);
    EXPECT_EQ(back_buffer_at(339, 407), TOOLS_BLUE);
    EXPECT_EQ(back_buffer_at(139, 377), TOOLS_WHITE);
    EXPECT_EQ(back_buffer_at(140, 408), TOOLS_WHITE);
    // The underline runs under the text at rows 25-26 of the line.
    const int start = 240 - prepared_text.width / 2;
    EXPECT_EQ(back_buffer_at(start + 1, 377 + 25), TOOLS_RED);
    EXPECT_EQ(back_buffer_at(start + 1, 377 + 26), TOOLS_RED);
    EXPECT_EQ(back_buffer_at(start + 1, 377 + 27), TOOLS_BLUE);
    // Right-aligned text ends at x; transparent text leaves the background.
    d.alignment = ALIGN_RIGHT;
    d.box_width = 0;
    d.header[4] = 0;
    d.y = 600;
    render_text("MMMM", 4, TOOLS_RED, TOOLS_BLUE, 1);
    EXPECT_EQ(d.box.right, 240);
    EXPECT_EQ(d.box.left, 240 - prepared_text.width);
    EXPECT_EQ(back_buffer_at(240 - prepared_text.width / 2, 605), TOOLS_WHITE) << "no box is filled";
}
