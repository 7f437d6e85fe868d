// fonts.h - the ten fonts of the screen engine and the glyph lookup.
//
// A font is a slice of the shared code-point and glyph tables: slot `first`
// is its default glyph, its characters are slots first + 1 .. first + count in
// ascending code-point order. The built-in tables are generated from the font
// sources at build time; tests may put tables of their own in font_assets.
#pragma once

#include "screen/graphics.h"

#include <array>
#include <cstdint>
#include <span>

// 24 bytes, little-endian; the bytes marked unused are not read by the engine.
struct FontDescriptor {
    std::uint32_t glyph_count;
    std::uint32_t first;
    std::uint8_t fixed_advance;    // pen advance in spacing mode 1
    std::uint8_t line_height;
    std::uint8_t unused_10, unused_11;
    std::uint8_t ascent;           // rows from the top of the line box to the reference line
    std::uint8_t unused_13, unused_14;
    std::uint8_t underline_top;    // rows counted from the top of the line box
    std::uint8_t underline_bottom;
    std::uint8_t unused_17;
    std::uint8_t figure_cell;      // cell of fixed-width characters in spacing mode 3
    std::uint8_t extra_spacing;    // pixels between glyphs in modes 2 and 3
    std::uint8_t unused_20;
    std::uint8_t padding[3];
};
static_assert(sizeof(FontDescriptor) == 24);

inline constexpr int FONT_COUNT = 10;

// The built-in tables (generated). Entries 0 and 5 of font_table are the same font.
extern const std::array<const FontDescriptor *, FONT_COUNT> font_table;
extern const std::span<const std::uint16_t> code_point_table;
extern const std::span<const GlyphRecord *const> glyph_table;

// The tables the engine draws with: the built-in ones unless a test sets its own.
struct FontAssets {
    std::span<const FontDescriptor *const> fonts;
    std::span<const std::uint16_t> code_points;
    std::span<const GlyphRecord *const> glyphs;
};
extern FontAssets font_assets;
void font_assets_reset();

extern const FontDescriptor *current_font;

// current_font := font_table entry (0 for numbers above 9).
void select_font(unsigned number);
// The glyph slot of a unit in a font; the font's default slot when it lacks it.
std::uint32_t glyph_index(const FontDescriptor *font, char16_t unit);
const GlyphRecord *glyph_at(std::uint32_t slot);
