// fb_png.h - a picture of the screen: the 800 x 480 RGB565 framebuffer as a PNG.
#pragma once

#include <cstdint>
#include <span>
#include <string>

inline constexpr int FB_WIDTH = 800;
inline constexpr int FB_HEIGHT = 480;
inline constexpr int FB_ROW_BYTES = 1600;
inline constexpr int FB_BYTES = FB_ROW_BYTES * FB_HEIGHT; // 768,000

// Writes the pixels (RGB565, rows of 1,600 bytes) as an RGB PNG; false on failure.
bool rgb565_to_png(std::span<const std::uint8_t> pixels, const std::string &png_path);

// Reads a framebuffer file and writes its PNG; a short or missing file gives
// false and the reason in `error`.
bool fb_file_to_png(const std::string &fb_path, const std::string &png_path, std::string &error);
