// text_draw.h - UTF-16 text into pixels: line layout in three spacing modes,
// measuring, one-line and word-wrapped drawing, and the object's text box.
//
// Layout works on fixed buffers of 100 characters; a longer text is laid out
// up to its 100th character and a wrapped text stops after 50 lines. The
// spacing mode, alignment, style bits and box come from the page engine's
// current object.
#pragma once

#include "screen/graphics.h"
#include "screen/fonts.h"

#include <array>
#include <cstdint>

inline constexpr int TEXT_MAX_UNITS = 100;
inline constexpr int WRAP_MAX_LINES = 50;

// The line being laid out: glyphs, proportional flags and pen positions 0..n.
extern std::array<const GlyphRecord *, TEXT_MAX_UNITS> line_glyphs;
extern std::array<std::uint8_t, TEXT_MAX_UNITS> line_proportional;
extern std::array<std::int16_t, TEXT_MAX_UNITS + 1> line_positions;
extern int line_length;
// The text of the object being drawn, terminated.
extern std::array<char16_t, TEXT_MAX_UNITS + 1> text_buffer;
// The line or box drawn last.
extern std::int16_t last_text_x1, last_text_y1, last_text_x2, last_text_y2;
// The lines that draw_text_wrapped laid out last: their count and the box
// that their glyphs ink as placed, before clipping (x2 < x1 when none inks).
extern int wrap_line_count;
extern std::int16_t wrap_ink_x1, wrap_ink_y1, wrap_ink_x2, wrap_ink_y2;

void layout_glyphs(const char16_t *text, int length);
int glyph_advance(int i, int mode);
int measure_glyphs(int mode, int n, std::int16_t *positions);
int glyph_span(int first, int last, const std::int16_t *positions, int *left, int *right);
// Width of a whole text; makes the font current and sets the current object's
// spacing mode as a side effect.
int text_width(const char16_t *text, const FontDescriptor *font, int mode);
void draw_text_line(const char16_t *text, int length, std::uint16_t colour, std::uint16_t background,
                    int no_background);
void draw_text_wrapped(const char16_t *text, int length, std::uint16_t colour, std::uint16_t background,
                       int no_background);
// The current object's box (with its padding) into the last text box.
void object_text_box();
void fill_object_box(std::uint16_t background, int no_background);
// Widens a box by the current object's padding bits.
void set_text_box(std::int16_t &x1, std::int16_t &y1, std::int16_t &x2, std::int16_t &y2);
void draw_box(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint16_t border,
              std::uint16_t fill, int no_fill, int border_width);
