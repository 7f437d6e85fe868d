// tools_colour_math.h - fixed-point trigonometry and colour operations of the
// tools' raster layer. No screen uses them; they are kept with these results.
//
// Angles in Q12 are radians times 4096, so a full turn is 25736. Colours of 24
// bits are 0x00BBGGRR; panel colours are 15-bit (red in bits 0-4).
#pragma once

#include <cstdint>

inline constexpr int Q12_FULL_TURN = 25736;

int degrees_to_q12(int degrees);
int q12_to_degrees(int angle);
// Q12 sine and cosine: folded into the first quarter, then a Taylor series
// (terms to x^7 for the sine, to x^6 for the cosine).
int sine_q12(int angle);
int cosine_q12(int angle);
int sine_degrees(int degrees);
int cosine_degrees(int degrees);
// Newton's method from n / 2 + 1 (the floor of the root; 0 for 0).
std::uint32_t integer_sqrt(std::uint32_t n);

int colour_red(std::uint32_t colour);
int colour_green(std::uint32_t colour);
int colour_blue(std::uint32_t colour);
std::uint32_t set_colour_red(std::uint32_t colour, int red);
std::uint32_t set_colour_green(std::uint32_t colour, int green);
std::uint32_t set_colour_blue(std::uint32_t colour, int blue);
std::uint16_t rgb888_to_rgb555(std::uint32_t colour); // x * 31 / 255 per channel
std::uint32_t rgb555_to_rgb888(std::uint16_t pixel);  // x * 255 / 31, to the nearest
int rgb888_grey(std::uint32_t colour);                // (r + g + b) / 3
std::uint32_t grey_to_rgb888(int grey);
int rgb555_grey(std::uint16_t pixel);
std::uint16_t grey_to_rgb555(int grey);
// Each channel moved towards white (lighten) or black (darken) by a per-mille amount.
std::uint32_t lighten_rgb888(std::uint32_t colour, int per_mille);
std::uint16_t lighten_rgb555(std::uint16_t pixel, int per_mille);
std::uint32_t darken_rgb888(std::uint32_t colour, int per_mille);
std::uint16_t darken_rgb555(std::uint16_t pixel, int per_mille);
// Colours whose channel sum (of 8-bit channels) is 384 or more are darkened,
// the others lightened.
std::uint32_t contrast_rgb888(std::uint32_t colour, int per_mille);
std::uint16_t contrast_rgb555(std::uint16_t pixel, int per_mille);
