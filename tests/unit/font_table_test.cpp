// The generated fonts: the metrics the engine relies on, the repertoires,
// and glyph records that stay inside their fonts' line boxes.
#include "screen/fonts.h"

#include <gtest/gtest.h>

TEST(FontTable, MetricsAndRepertoires)
{
    struct Case {
        int font;
        int line_height, ascent;
        bool ideographs;
        std::u16string must_have;
    };
    const Case cases[] = {
        {0, 47, 37, true, u"Az09\u00E9\u0151\u01CD\u03A9\u0436\u008F\u0090\u4E2D"},
        {1, 17, 13, false, u"09AFh+,-./:"},
        {2, 47, 37, false, u"0"},
        {3, 25, 20, true, u"Az\u00E9\u03A9\u0436\u008F\u0090\u4E2D"},
        {4, 31, 23, true, u"Az\u00E9\u03A9\u0436\u008F\u0090\u4E2D"},
        {6, 43, 36, false, u"09%'+-:FINh\u00B0"},
        {7, 60, 56, false, u"Az~\u00FF"},
        {8, 80, 75, false, u"09%'-.EFINRh\u00B0"},
        {9, 16, 15, false, u"ABCE "},
    };
    EXPECT_EQ(font_table[5], font_table[0]);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.font);
        const FontDescriptor *f = font_table[static_cast<std::size_t>(c.font)];
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->line_height, c.line_height);
        EXPECT_EQ(f->ascent, c.ascent);
        EXPECT_LT(f->underline_bottom, f->line_height);
        EXPECT_LE(f->underline_top, f->underline_bottom);
        EXPECT_GT(f->figure_cell, 0);
        ASSERT_LE(f->first + f->glyph_count, code_point_table.size() - 1);
        EXPECT_EQ(code_point_table[f->first], 0); // the default glyph's slot
        for (std::uint32_t s = f->first + 2; s <= f->first + f->glyph_count; ++s)
            ASSERT_LT(code_point_table[s - 1], code_point_table[s]) << "slot " << s;
        for (char16_t unit : c.must_have)
            EXPECT_NE(glyph_index(f, unit), f->first) << std::hex << static_cast<int>(unit);
        EXPECT_EQ(glyph_index(f, 0x4E2D) != f->first, c.ideographs); // an ideograph in font 1: the default glyph
        // Every record inside the line box, the profiles inside the glyph's extent.
        for (std::uint32_t s = f->first; s <= f->first + f->glyph_count; ++s) {
            const GlyphRecord *g = glyph_table[s];
            ASSERT_NE(g, nullptr);
            ASSERT_LE(g[12] + g[13], f->line_height) << "slot " << s;
            EXPECT_EQ(g[14] & 1, 0) << "slot " << s; // no glyph uses its profiles as its extent
            for (int k = 0; k < 5; ++k)
                ASSERT_LE(g[k], g[5 + k]) << "slot " << s;
        }
    }
}
