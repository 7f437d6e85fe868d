// fb_png.cpp - panel frames to PNG with libpng (5 bits a colour widened to 8).
#include "fb_png.h"

#include <cstdio>
#include <fstream>
#include <png.h>
#include <vector>

namespace {

// Turns 16-bit panel pixels into 8-bit RGB PNG files. Each converter checks that its source holds
// a whole frame, then hands write_png a callable that maps an output (x, y) to one pixel word, so
// the landscape, in-memory and portrait pictures differ only in that mapping and in the size.
// write_png builds the picture under a temporary name and renames it last, so png_path receives
// only a finished file. fb_file_to_png loads one frame, picks the converter and turns its false
// into a message.
template <typename PixelAt>
bool write_png(PixelAt pixel_at, const std::string &png_path, int width = FB_WIDTH, int height = FB_HEIGHT)
{
    const std::string tmp = png_path + ".tmp";
    std::FILE *f = std::fopen(tmp.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports a later write error by jumping back to this setjmp with a non-zero value, so
    // this one branch cleans up after failed creation and failed writing alike.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        std::remove(tmp.c_str());
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
    // The top three bits are repeated at the bottom so that the full range is reached: 31 gives
    // 248 | 7 = 255, 16 gives 132, 0 stays 0.
    auto widen = [](unsigned v5) { return static_cast<png_byte>((v5 << 3) | (v5 >> 2)); };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned v = pixel_at(x, y);
            row[x * 3 + 0] = widen(v & 0x1f);
            row[x * 3 + 1] = widen((v >> 5) & 0x1f);
            row[x * 3 + 2] = widen((v >> 10) & 0x1f);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // fclose flushes the last buffered bytes, so a full disk may show only here; the rename is
    // then skipped.
    const bool closed = std::fclose(f) == 0;
    return closed && std::rename(tmp.c_str(), png_path.c_str()) == 0;
}

} // namespace

bool frame_bytes_to_png(std::span<const std::uint8_t> bytes, const std::string &png_path)
{
    if (bytes.size() < static_cast<std::size_t>(FB_BYTES))
        return false;
    return write_png(
        [bytes](int x, int y) {
            // Pixel (1, 2) starts at byte 2 * 1600 + 2 = 3202.
            const std::size_t at = static_cast<std::size_t>(y) * FB_ROW_BYTES + static_cast<std::size_t>(x) * 2;
            return static_cast<unsigned>(bytes[at] | (bytes[at + 1] << 8));
        },
        png_path);
}

bool back_buffer_to_png(std::span<const std::uint16_t> pixels, const std::string &png_path)
{
    if (pixels.size() < static_cast<std::size_t>(FB_WIDTH * FB_HEIGHT))
        return false;
    return write_png([pixels](int x, int y) { return static_cast<unsigned>(pixels[static_cast<std::size_t>(y) * FB_WIDTH + x]); },
                     png_path);
}

bool frame_bytes_to_portrait_png(std::span<const std::uint8_t> bytes, const std::string &png_path)
{
    if (bytes.size() < static_cast<std::size_t>(FB_BYTES))
        return false;
    return write_png(
        [bytes](int x, int y) {
            // The portrait top left (0, 0) is the last pixel of panel row 0, byte 1598; the bottom
            // right (479, 799) is byte 766,400, the start of the last panel row.
            const std::size_t at = static_cast<std::size_t>(x) * FB_ROW_BYTES + static_cast<std::size_t>(FB_WIDTH - 1 - y) * 2;
            return static_cast<unsigned>(bytes[at] | (bytes[at + 1] << 8));
        },
        png_path, FB_HEIGHT, FB_WIDTH);
}

bool fb_file_to_png(const std::string &fb_path, const std::string &png_path, std::string &error, bool portrait)
{
    std::ifstream in(fb_path, std::ios::binary);
    if (!in) {
        error = "cannot open " + fb_path;
        return false;
    }
    std::vector<std::uint8_t> bytes(FB_BYTES);
    in.read(reinterpret_cast<char *>(bytes.data()), FB_BYTES);
    // Only a short read fails; bytes after the first frame are left unread.
    if (in.gcount() != FB_BYTES) {
        error = fb_path + " is shorter than one frame (768000 bytes)";
        return false;
    }
    if (!(portrait ? frame_bytes_to_portrait_png(bytes, png_path) : frame_bytes_to_png(bytes, png_path))) {
        error = "cannot write " + png_path;
        return false;
    }
    return true;
}
