// fb_png.h - a picture of the screen: the 800 x 480 frame as a PNG.
//
// The panel's pixels are 16-bit words with red in bits 0-4, green in 5-9 and
// blue in 10-14 (bit 15 ignored); the framebuffer file holds the presented
// back buffer in exactly that form, little-endian, rows of 1,600 bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

inline constexpr int FB_WIDTH = 800;
inline constexpr int FB_HEIGHT = 480;
inline constexpr int FB_ROW_BYTES = 1600;
inline constexpr int FB_BYTES = FB_ROW_BYTES * FB_HEIGHT; // 768,000

// Writes the frame bytes (little-endian panel pixels) as an RGB PNG; false on failure.
bool frame_bytes_to_png(std::span<const std::uint8_t> bytes, const std::string &png_path);

// The same for a back buffer in memory (800 x 480 pixels, row-major).
bool back_buffer_to_png(std::span<const std::uint16_t> pixels, const std::string &png_path);

// The frame as the maintenance tools' portrait interface shows it: 480 x 800,
// user-interface (x, y) being panel row x and panel column 799 - y.
bool frame_bytes_to_portrait_png(std::span<const std::uint8_t> bytes, const std::string &png_path);

// Reads a framebuffer file (or a saved back buffer) and writes its PNG (in
// portrait when asked); a short or missing file gives false and the reason in `error`.
bool fb_file_to_png(const std::string &fb_path, const std::string &png_path, std::string &error,
                    bool portrait = false);
