// graphics.h - drawing primitives on the back buffer: clip, draw origin,
// lines, frames, rectangles, ellipses, glyph bitmaps and images.
//
// Coordinates are signed 16-bit, relative to the draw origin, inclusive; every
// write is cut to the clip rectangle, which always lies on the screen, so no
// primitive writes outside screen_back_buffer whatever it is given.
#pragma once

#include <cstdint>

// Colour argument of the ellipse primitives meaning "do not draw this part".
inline constexpr std::uint32_t NO_COLOUR = 0x10000000;

extern std::int16_t draw_origin_x;
extern std::int16_t draw_origin_y;
// Absolute, inclusive; blocked while clip_empty is non-zero.
extern std::int16_t clip_x1, clip_y1, clip_x2, clip_y2;
extern std::uint8_t clip_empty;

// Image record: u16 width, u16 height (little-endian), then width x height
// little-endian pixels row by row from the top.
using ImageRecord = std::uint8_t;
// Glyph record: bytes 0-4 left profile, 5-9 right profile, 10 x offset,
// 11 width, 12 y offset, 13 row count, from 14 the repeat bits
// (ceil(rows / 8) bytes, at least 1), then the stored rows, ceil(width / 8)
// bytes each, leftmost pixel in the most significant bit.
using GlyphRecord = std::uint8_t;

void clip_reset();
void clip_set(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
// Absolute coordinates, pairs ordered: 0 when nothing of the rectangle is
// visible, else the rectangle is cut to the clip and 1 is returned.
int clip_to_view(std::int16_t &x1, std::int16_t &y1, std::int16_t &x2, std::int16_t &y2);

void draw_pixel(std::int16_t x, std::int16_t y, std::uint16_t colour);
void draw_line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint16_t colour);
void draw_hline(std::int16_t x1, std::int16_t x2, std::int16_t y, std::uint16_t colour);
void draw_vline(std::int16_t x, std::int16_t y1, std::int16_t y2, std::uint16_t colour);
void draw_dashed_line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                      std::uint8_t pattern, std::uint16_t colour);
void draw_frame(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint16_t colour);
void fill_rect(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint16_t colour);
void draw_ellipse(std::int16_t cx, std::int16_t cy, std::int16_t rx, std::int16_t ry,
                  std::uint32_t border, std::uint32_t fill);
void draw_circle(std::int16_t cx, std::int16_t cy, std::int16_t r, std::uint32_t border, std::uint32_t fill);
void draw_glyph(std::int16_t x, std::int16_t y, const GlyphRecord *glyph, std::uint16_t colour);
// key -1 copies every pixel; any other key is the transparent colour.
void blit_image(const ImageRecord *image, std::int16_t x, std::int16_t y, std::int16_t wx1,
                std::int16_t wy1, std::int16_t wx2, std::int16_t wy2, int key, int windowed);
// image_table[number]; a number without an image draws nothing.
void draw_image(std::int16_t number, std::int16_t x, std::int16_t y, int key);
void draw_image_window(std::int16_t number, std::int16_t x, std::int16_t y, std::int16_t wx1,
                       std::int16_t wy1, std::int16_t wx2, std::int16_t wy2, int key);
void clear_screen();
std::uint32_t isqrt(std::uint32_t a);
