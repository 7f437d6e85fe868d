// tools_text.h - the tools' two bitmap fonts for 8-bit texts (codes 0x20 to
// 0xFF), the layout of a string in three spacing modes, text drawing with
// alignment, underline and a background box, and the number texts of the
// screens' number widgets.
//
// Glyphs are stored as columns of the portrait interface (tools_graphics.h).
// At most 100 characters of a text are laid out and drawn.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr int TOOLS_FONT_COUNT = 3;    // 0 and 1 the small font, 2 the large font
inline constexpr int TOOLS_GLYPH_COUNT = 515; // 0-224 small, 225-514 large
inline constexpr int TOOLS_TEXT_MAX = 100;

// Text layouts (H4 bits 0-1 of a screen command).
enum : std::uint8_t {
    LAYOUT_FIXED = 1,        // every character the font's advance
    LAYOUT_PROPORTIONAL = 2, // glyphs as close as their five-band profiles allow, plus the gap
    LAYOUT_FIGURES = 3,      // proportional, with digits and signs in cells of the digit width
};

// A font descriptor as stored: 24 bytes; 16-bit fields little-endian.
struct ToolsFontDescriptor {
    std::uint8_t first_char[2];     // 0, 1: first character of range 0 and of range 1
    std::uint8_t last_char[2];      // 2, 3: last character of each range
    std::uint8_t first_glyph[2][2]; // 4-5, 6-7: first glyph of each range
    std::uint8_t replacement[2];    // 8-9: glyph of a character outside the ranges
    std::uint8_t advance;           // 10: advance of the fixed-pitch layout
    std::uint8_t line_height;       // 11
    std::uint8_t unused_12[2];
    std::uint8_t ascent;            // 14: above the base line; default top of a text's box
    std::uint8_t unused_15[2];
    std::uint8_t underline_first;   // 17: rows of the underline below the top of the line
    std::uint8_t underline_last;    // 18
    std::uint8_t unused_19;
    std::uint8_t digit_width;       // 20: a digit's cell in the fixed-digit layout
    std::uint8_t gap;               // 21: between characters in the proportional layouts
    std::uint8_t unused_22[2];
};
static_assert(sizeof(ToolsFontDescriptor) == 24);

inline int font_first_glyph(const ToolsFontDescriptor &f, int range)
{
    return f.first_glyph[range][0] | (f.first_glyph[range][1] << 8);
}
inline int font_replacement(const ToolsFontDescriptor &f) { return f.replacement[0] | (f.replacement[1] << 8); }

// Glyph record bytes: the left profile (first inked column of five horizontal
// bands of the line box), the right profile (last inked column), the bitmap's
// left offset, width in columns, top offset below the top of the line and
// height; then the flags byte: bit 0 the profile flag (the first left-profile
// value is the character's start), bits 1 on, continuing in the following
// bytes, one bit per column but the last: the next column repeats this one.
// Then the stored columns, (height + 7) / 8 bytes each, bottom pixel first.
enum : int {
    GLYPH_LEFT_PROFILE = 0,
    GLYPH_RIGHT_PROFILE = 5,
    GLYPH_LEFT = 10,
    GLYPH_WIDTH = 11,
    GLYPH_TOP = 12,
    GLYPH_HEIGHT = 13,
    GLYPH_FLAGS = 14,
};
inline constexpr std::uint8_t GLYPH_PROFILE_FLAG = 0x01;

extern const std::array<ToolsFontDescriptor, TOOLS_FONT_COUNT> tools_font_table;
extern const std::array<const std::uint8_t *, TOOLS_GLYPH_COUNT> tools_glyph_table;

// The string prepared for layout and drawing.
struct PreparedText {
    std::uint8_t count;
    std::uint8_t font;
    std::array<std::uint8_t, TOOLS_TEXT_MAX> chars;
    std::array<const std::uint8_t *, TOOLS_TEXT_MAX> glyphs;
    std::array<std::int16_t, TOOLS_TEXT_MAX> offsets;
    std::int16_t width;
};
extern PreparedText prepared_text;

// The character range texts use: 0 the font's range 0; 1 range 1 for the
// characters it covers. reset_selection_state restores 0.
extern std::uint8_t text_char_range;

// The number format of the last type-9 command: mode, flags, width, decimals.
extern std::array<std::uint8_t, 4> number_format;
enum : std::uint8_t {
    NUMBER_PLUS = 0x01,        // "+" before values that are not negative
    NUMBER_ZERO_FILL = 0x02,   // zeros between the sign and the digits (right alignment only)
    NUMBER_ALIGN_MASK = 0x0C,  // 0 left, 4 centred, 8 right, within the width
    NUMBER_KEEP_ZEROS = 0x10,  // keep the trailing zeros of the decimals
    NUMBER_THOUSANDS = 0x20,   // "." between groups of three digits
};
inline constexpr int NUMBER_WIDTH_MAX = 12;

// Maps a text (at most 100 characters, stopping at a NUL) to its glyphs in
// `font` and lays it out; returns its width.
int prepare_text(const char *text, int font, int layout);
// Fills the x offset of each of the first `count` prepared characters (from
// the text's position) and returns the width of the string.
int layout_text(int layout, int count, std::int16_t *offsets);
// Pixel extent of prepared characters first to last.
int measure_char_range(int first, int last);
// Draws up to 100 characters at the position of the decoded command with its
// font, alignment, layout, underline, box and right-to-left settings; fills
// the background box first unless `transparent` or the background is
// NO_COLOUR. The drawn box becomes the command's box.
void render_text(const char *text, int length, std::uint32_t colour, std::uint32_t background, int transparent);
// The text of a number of a variable type (limited to its range) by
// number_format; writes at most size - 1 characters and a NUL, returns the length.
int format_number_text(std::int64_t value, int variable_type, char *out, std::size_t size);
