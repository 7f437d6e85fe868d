// fonts.cpp - font selection and the glyph lookup over the shared tables.
//
// A lookup never leaves the font's slice of the tables it was given: a slice
// that reaches past them is searched only as far as the tables go, and a miss
// gives the font's default slot.
#include "screen/fonts.h"

#include <algorithm>

FontAssets font_assets{font_table, code_point_table, glyph_table};
const FontDescriptor *current_font = nullptr;

void font_assets_reset() { font_assets = FontAssets{font_table, code_point_table, glyph_table}; }

void select_font(unsigned number)
{
    if (number >= FONT_COUNT)
        number = 0;
    current_font = number < font_assets.fonts.size() ? font_assets.fonts[number] : nullptr;
}

std::uint32_t glyph_index(const FontDescriptor *font, char16_t unit)
{
    if (!font)
        return 0;
    const std::size_t size = font_assets.code_points.size();
    std::size_t lo = static_cast<std::size_t>(font->first) + 1;
    std::size_t hi = std::min<std::size_t>(lo + font->glyph_count, size); // one past the last slot
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        const std::uint16_t cp = font_assets.code_points[mid];
        if (cp == unit)
            return static_cast<std::uint32_t>(mid);
        if (cp < unit)
            lo = mid + 1;
        else
            hi = mid;
    }
    return font->first;
}

const GlyphRecord *glyph_at(std::uint32_t slot)
{
    return slot < font_assets.glyphs.size() ? font_assets.glyphs[slot] : nullptr;
}
