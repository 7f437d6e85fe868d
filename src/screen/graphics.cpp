// graphics.cpp - drawing primitives on the back buffer.
//
// Every write goes through a rectangle or pixel that has been cut to the clip
// rectangle, and the clip never leaves the screen, so nothing outside
// screen_back_buffer is ever written. Coordinates are computed in int after the
// draw origin is added, so large coordinates are cut, never wrapped.
//
// A page is drawn inside one pass of the superloop, so the inner loops are
// kept short: fills store 16 bytes at a time (memset when both bytes of the
// colour are equal), a glyph or an image is cut to the clip once per row span
// and never tested pixel by pixel, and a keyed image row is taken four pixels
// at a time where they hold no key colour.
#include "screen/graphics.h"

#include "frame/device_helpers.h"
#include "screen/display.h"
#include "screen/page_format.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <utility>

std::int16_t draw_origin_x = 0;
std::int16_t draw_origin_y = 0;
std::int16_t clip_x1 = 0, clip_y1 = 0, clip_x2 = SCREEN_WIDTH - 1, clip_y2 = SCREEN_HEIGHT - 1;
std::uint8_t clip_empty = 0;

namespace {

// Cuts an absolute, ordered rectangle to the clip; false when nothing is left.
bool clip_rect(int &x1, int &y1, int &x2, int &y2)
{
    if (clip_empty || x1 > clip_x2 || x2 < clip_x1 || y1 > clip_y2 || y2 < clip_y1)
        return false;
    x1 = std::max<int>(x1, clip_x1);
    y1 = std::max<int>(y1, clip_y1);
    x2 = std::min<int>(x2, clip_x2);
    y2 = std::min<int>(y2, clip_y2);
    return x1 <= x2 && y1 <= y2;
}

void order(int &a, int &b)
{
    if (a > b)
        std::swap(a, b);
}

// One pixel at absolute coordinates, when inside the clip.
void put_pixel(int x, int y, std::uint16_t colour)
{
    int x2 = x, y2 = y;
    if (clip_rect(x, y, x2, y2))
        screen_back_buffer[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = colour;
}

// n pixels of one colour from p on: 16-byte stores between the pixels up to
// the first 16-byte boundary and those after the last.
void fill_pixels(std::uint16_t *p, int n, std::uint16_t colour)
{
    if ((colour & 0xFF) == (colour >> 8)) {
        std::memset(p, colour & 0xFF, static_cast<std::size_t>(n) * 2);
        return;
    }
    while (n > 0 && (reinterpret_cast<std::uintptr_t>(p) & 15) != 0) {
        *p++ = colour;
        --n;
    }
    const std::uint64_t four = colour * 0x0001000100010001ull;
    const std::uint64_t eight[2] = {four, four};
    // p is on a 16-byte boundary from here on: the stores are whole words.
    for (; n >= 32; n -= 32, p += 32) {
        auto *q = static_cast<std::uint8_t *>(__builtin_assume_aligned(p, 16));
        std::memcpy(q, eight, 16);
        std::memcpy(q + 16, eight, 16);
        std::memcpy(q + 32, eight, 16);
        std::memcpy(q + 48, eight, 16);
    }
    for (; n >= 8; n -= 8, p += 8)
        std::memcpy(__builtin_assume_aligned(p, 16), eight, 16);
    while (n-- > 0)
        *p++ = colour;
}

// A filled rectangle at absolute, ordered coordinates.
void fill_abs(int x1, int y1, int x2, int y2, std::uint16_t colour)
{
    if (!clip_rect(x1, y1, x2, y2))
        return;
    for (int y = y1; y <= y2; ++y)
        fill_pixels(&screen_back_buffer[static_cast<std::size_t>(y)][static_cast<std::size_t>(x1)], x2 - x1 + 1,
                    colour);
}

// Steps a line at absolute coordinates; `emit` gets each step number and pixel.
// Vertical lines step along y and horizontal ones along x, with offset 0.
template <typename Emit> void step_line(int x1, int y1, int x2, int y2, Emit emit)
{
    const int dx = std::abs(x2 - x1);
    const int dy = std::abs(y2 - y1);
    const int slope = dx == 0 ? 0 : (dy * 10000) / dx;
    if (dx == 0 || slope > 10000) {
        if (y1 > y2) {
            std::swap(y1, y2);
            std::swap(x1, x2);
        }
        for (int j = 0; j <= y2 - y1; ++j) {
            const int u = slope == 0 ? 0 : (j * 10000 + slope / 2) / slope;
            emit(j, x1 < x2 ? x1 + u : x1 - u, y1 + j);
        }
    } else {
        if (x1 > x2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        for (int i = 0; i <= x2 - x1; ++i) {
            const int u = (i * slope + 5000) / 10000;
            emit(i, x1 + i, y1 < y2 ? y1 + u : y1 - u);
        }
    }
}

std::uint16_t image_u16(const ImageRecord *p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// The board's ARMv5 core reads a word only at a word boundary; other
// machines read one anywhere.
#if defined(__arm__) && !defined(__ARM_FEATURE_UNALIGNED)
constexpr bool kWordsAtBoundariesOnly = true;
#else
constexpr bool kWordsAtBoundariesOnly = false;
#endif

// The pixels of an image row that differ from the key colour. Where the
// machine's words are little-endian like the record, the row is read a word
// at a time (on the board from the first word boundary of the record on): a
// word of key pixels is passed over, one without a key pixel is copied whole,
// and only a mixed word is taken pixel by pixel. (On the board a row whose
// pixels lie at odd addresses never meets a boundary and is taken pixel by
// pixel.)
void copy_unkeyed(std::uint16_t *dst, const ImageRecord *src, int count, std::uint16_t key)
{
    auto pixel = [&](int k) {
        const std::uint16_t p = image_u16(src + 2 * k);
        if (p != key)
            dst[k] = p;
    };
    int i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        using Word = std::uintptr_t;
        constexpr int lanes = sizeof(Word) / 2;
        constexpr auto lanes_low = static_cast<Word>(0x0001000100010001ull);
        constexpr auto lanes_high = static_cast<Word>(0x8000800080008000ull);
        if constexpr (kWordsAtBoundariesOnly)
            for (; i < count && reinterpret_cast<std::uintptr_t>(src + 2 * i) % sizeof(Word) != 0; ++i)
                pixel(i);
        const Word keys = key * lanes_low;
        for (; i + lanes <= count; i += lanes) {
            Word word;
            if constexpr (kWordsAtBoundariesOnly)
                std::memcpy(&word, __builtin_assume_aligned(src + 2 * i, sizeof(Word)), sizeof word);
            else
                std::memcpy(&word, src + 2 * i, sizeof word);
            const Word diff = word ^ keys; // a lane is 0 where the pixel is the key
            if (diff == 0)
                continue;
            if (((diff - lanes_low) & ~diff & lanes_high) == 0) {
                std::memcpy(dst + i, &word, sizeof word);
                continue;
            }
            for (int k = i; k < i + lanes; ++k)
                pixel(k);
        }
    }
    for (; i < count; ++i)
        pixel(i);
}

} // namespace

void clip_reset()
{
    clip_empty = 0;
    clip_x1 = 0;
    clip_y1 = 0;
    clip_x2 = SCREEN_WIDTH - 1;
    clip_y2 = SCREEN_HEIGHT - 1;
}

void clip_set(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2)
{
    clip_empty = (x2 < x1 || y2 < y1) ? 1 : 0;
    int ax1 = x1 + draw_origin_x, ay1 = y1 + draw_origin_y;
    int ax2 = x2 + draw_origin_x, ay2 = y2 + draw_origin_y;
    order(ax1, ax2);
    order(ay1, ay2);
    clip_x1 = static_cast<std::int16_t>(std::clamp(ax1, 0, 32767));
    clip_y1 = static_cast<std::int16_t>(std::clamp(ay1, 0, 32767));
    clip_x2 = static_cast<std::int16_t>(std::clamp(ax2, -32768, SCREEN_WIDTH - 1));
    clip_y2 = static_cast<std::int16_t>(std::clamp(ay2, -32768, SCREEN_HEIGHT - 1));
}

int clip_to_view(std::int16_t &x1, std::int16_t &y1, std::int16_t &x2, std::int16_t &y2)
{
    int a = x1, b = y1, c = x2, d = y2;
    if (!clip_rect(a, b, c, d))
        return 0;
    x1 = static_cast<std::int16_t>(a);
    y1 = static_cast<std::int16_t>(b);
    x2 = static_cast<std::int16_t>(c);
    y2 = static_cast<std::int16_t>(d);
    return 1;
}

void draw_pixel(std::int16_t x, std::int16_t y, std::uint16_t colour)
{
    put_pixel(x + draw_origin_x, y + draw_origin_y, colour);
}

void draw_line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint16_t colour)
{
    int ax1 = x1 + draw_origin_x, ay1 = y1 + draw_origin_y;
    int ax2 = x2 + draw_origin_x, ay2 = y2 + draw_origin_y;
    if (ax1 == ax2) {
        order(ay1, ay2);
        fill_abs(ax1, ay1, ax1, ay2, colour);
        return;
    }
    if (ay1 == ay2) {
        order(ax1, ax2);
        fill_abs(ax1, ay1, ax2, ay1, colour);
        return;
    }
    step_line(ax1, ay1, ax2, ay2, [colour](int, int x, int y) { put_pixel(x, y, colour); });
}

void draw_hline(std::int16_t x1, std::int16_t x2, std::int16_t y, std::uint16_t colour)
{
    draw_line(x1, y, x2, y, colour);
}

void draw_vline(std::int16_t x, std::int16_t y1, std::int16_t y2, std::uint16_t colour)
{
    draw_line(x, y1, x, y2, colour);
}

void draw_dashed_line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                      std::uint8_t pattern, std::uint16_t colour)
{
    step_line(x1 + draw_origin_x, y1 + draw_origin_y, x2 + draw_origin_x, y2 + draw_origin_y,
              [colour, pattern](int step, int x, int y) {
                  if (pattern & (1u << (step % 8)))
                      put_pixel(x, y, colour);
              });
}

void draw_frame(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint16_t colour)
{
    int ax1 = x1 + draw_origin_x, ay1 = y1 + draw_origin_y;
    int ax2 = x2 + draw_origin_x, ay2 = y2 + draw_origin_y;
    order(ax1, ax2);
    order(ay1, ay2);
    int cx1 = ax1, cy1 = ay1, cx2 = ax2, cy2 = ay2;
    if (!clip_rect(cx1, cy1, cx2, cy2))
        return;
    fill_abs(ax1, ay1, ax1, ay2, colour);
    fill_abs(ax2, ay1, ax2, ay2, colour);
    if (ax2 - ax1 > 1) {
        fill_abs(ax1 + 1, ay1, ax2 - 1, ay1, colour);
        fill_abs(ax1 + 1, ay2, ax2 - 1, ay2, colour);
    }
}

void fill_rect(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint16_t colour)
{
    int ax1 = x1 + draw_origin_x, ay1 = y1 + draw_origin_y;
    int ax2 = x2 + draw_origin_x, ay2 = y2 + draw_origin_y;
    order(ax1, ax2);
    order(ay1, ay2);
    fill_abs(ax1, ay1, ax2, ay2, colour);
}

std::uint32_t isqrt(std::uint32_t a)
{
    if (a == 0)
        return 0;
    std::uint32_t x = a / 2 + 1;
    std::uint32_t y = (x + a / x) / 2;
    while (y < x) {
        x = y;
        y = (x + a / x) / 2;
    }
    return x;
}

void draw_ellipse(std::int16_t cx, std::int16_t cy, std::int16_t rx, std::int16_t ry, std::uint32_t border,
                  std::uint32_t fill)
{
    if (border == NO_COLOUR && fill == NO_COLOUR)
        return;
    if (rx < 0 || ry < 0)
        return;
    const bool filled = fill != NO_COLOUR;
    const auto b = static_cast<std::uint16_t>(border == NO_COLOUR ? fill : border);
    const auto f = static_cast<std::uint16_t>(fill);
    // A run across the major axis: `across` is the offset of the row (or column)
    // from the centre line, from..to the span along it, both relative to the centre.
    const bool wide = rx >= ry;
    auto run = [&](int across, int from, int to, std::uint16_t colour) {
        if (from > to)
            return;
        if (wide)
            draw_line(static_cast<std::int16_t>(cx + from), static_cast<std::int16_t>(cy + across),
                      static_cast<std::int16_t>(cx + to), static_cast<std::int16_t>(cy + across), colour);
        else
            draw_line(static_cast<std::int16_t>(cx + across), static_cast<std::int16_t>(cy + from),
                      static_cast<std::int16_t>(cx + across), static_cast<std::int16_t>(cy + to), colour);
    };
    if (rx == 0) {
        draw_vline(cx, static_cast<std::int16_t>(cy - ry), static_cast<std::int16_t>(cy + ry), b);
        return;
    }
    if (ry == 0) {
        draw_hline(static_cast<std::int16_t>(cx - rx), static_cast<std::int16_t>(cx + rx), cy, b);
        return;
    }
    if (rx == 1 || ry == 1) {
        // The thin side: two lines beside the centre line over half the long
        // radius, the centre line's ends in the border, its middle filled.
        const int major = rx == 1 ? ry : rx;
        const int half = major / 2;
        auto line = [&](int across, int from, int to, std::uint16_t colour) {
            if (from > to)
                return;
            if (rx == 1)
                draw_line(static_cast<std::int16_t>(cx + across), static_cast<std::int16_t>(cy + from),
                          static_cast<std::int16_t>(cx + across), static_cast<std::int16_t>(cy + to), colour);
            else
                draw_line(static_cast<std::int16_t>(cx + from), static_cast<std::int16_t>(cy + across),
                          static_cast<std::int16_t>(cx + to), static_cast<std::int16_t>(cy + across), colour);
        };
        line(-1, -half, half, b);
        line(1, -half, half, b);
        line(0, -major, -half - 1, b);
        line(0, half + 1, major, b);
        if (filled)
            line(0, -half, half, f);
        return;
    }
    const std::int64_t major8 = 8 * static_cast<std::int64_t>(wide ? rx : ry);
    const std::int64_t minor8 = 8 * static_cast<std::int64_t>(wide ? ry : rx);
    const int major = wide ? rx : ry;
    bool first = true;
    std::int64_t e_prev = 0;
    for (std::int64_t n = minor8 - 4; n > 3; n -= 8) {
        const std::int64_t inside = (1024 - (n * n * 1024) / (minor8 * minor8)) * 256;
        const std::int64_t e = ((major8 * isqrt(static_cast<std::uint32_t>(inside))) >> 9) + 4;
        const int across = static_cast<int>((n + 4) >> 3);
        const int half = static_cast<int>(e >> 3);
        for (int side : {-across, across}) {
            if (first) {
                run(side, -half, half, b);
                continue;
            }
            // The border covers what this row reaches beyond the row before;
            // where it reaches no further, only its end pixels (as on the
            // middle row), never the whole row.
            const int j = std::min(static_cast<int>((e_prev + 8) >> 3), half);
            run(side, -half, -j, b);
            run(side, j, half, b);
            if (filled)
                run(side, -j + 1, j - 1, f);
        }
        first = false;
        e_prev = e;
    }
    const int c = std::min<int>(major, static_cast<int>((e_prev + 8) >> 3));
    run(0, -major, -c, b);
    run(0, c, major, b);
    if (filled && c > 0)
        run(0, -c + 1, c - 1, f);
}

void draw_circle(std::int16_t cx, std::int16_t cy, std::int16_t r, std::uint32_t border, std::uint32_t fill)
{
    draw_ellipse(cx, cy, r, r, border, fill);
}

void draw_glyph(std::int16_t x, std::int16_t y, const GlyphRecord *glyph, std::uint16_t colour)
{
    if (clip_empty || !glyph)
        return;
    const int width = glyph[11];
    const int rows = glyph[13];
    if (width == 0 || rows == 0)
        return;
    const int left = x + draw_origin_x + glyph[10];
    const int top = y + draw_origin_y + glyph[12];
    // The columns and screen rows inside the clip, once for the whole glyph.
    const int c_first = std::max(0, clip_x1 - left);
    const int c_last = std::min(width - 1, clip_x2 - left);
    const int r_first = std::max(0, clip_y1 - top);
    const int r_last = std::min(rows - 1, clip_y2 - top);
    if (c_first > c_last || r_first > r_last)
        return;
    const GlyphRecord *repeat = glyph + 14;
    const int row_bytes = (width + 7) / 8;
    const GlyphRecord *bitmap = repeat + (rows + 7) / 8;
    const int b_first = c_first / 8, b_last = c_last / 8;
    // The clip's edges as masks of the first and the last byte of a row.
    const unsigned first_mask = 0xFFu >> (c_first % 8);
    const unsigned last_mask = (0xFF00u >> (c_last % 8 + 1)) & 0xFFu;
    int stored = -1;
    for (int r = 0; r <= r_last; ++r) {
        if (r == 0 || !(repeat[r / 8] & (1u << (r % 8))))
            ++stored;
        if (r < r_first)
            continue;
        const GlyphRecord *bits = bitmap + stored * row_bytes;
        auto &line = screen_back_buffer[static_cast<std::size_t>(top + r)];
        for (int b = b_first; b <= b_last; ++b) {
            unsigned byte = bits[b];
            if (b == b_first)
                byte &= first_mask;
            if (b == b_last)
                byte &= last_mask;
            // Set bits only, most significant (leftmost) first.
            while (byte != 0) {
                const int m = std::countl_zero(static_cast<std::uint8_t>(byte));
                line[static_cast<std::size_t>(left + 8 * b + m)] = colour;
                byte &= ~(0x80u >> m);
            }
        }
    }
}

void blit_image(const ImageRecord *image, std::int16_t x, std::int16_t y, std::int16_t wx1, std::int16_t wy1,
                std::int16_t wx2, std::int16_t wy2, int key, int windowed)
{
    if (!image)
        return;
    const int w = image_u16(image);
    const int h = image_u16(image + 2);
    if (w == 0 || h == 0)
        return;
    const int ix1 = x + draw_origin_x, iy1 = y + draw_origin_y;
    const int ix2 = ix1 + w - 1, iy2 = iy1 + h - 1;
    int vx1 = ix1, vy1 = iy1, vx2 = ix2, vy2 = iy2;
    if (windowed == 1) {
        vx1 = wx1 + draw_origin_x;
        vy1 = wy1 + draw_origin_y;
        vx2 = wx2 + draw_origin_x;
        vy2 = wy2 + draw_origin_y;
        order(vx1, vx2);
        order(vy1, vy2);
        if (vx1 > ix2 || vx2 < ix1 || vy1 > iy2 || vy2 < iy1)
            return;
        vx1 = std::max(vx1, ix1);
        vy1 = std::max(vy1, iy1);
        vx2 = std::min(vx2, ix2);
        vy2 = std::min(vy2, iy2);
    }
    if (!clip_rect(vx1, vy1, vx2, vy2))
        return;
    const ImageRecord *pixels = image + 4;
    for (int sy = vy1; sy <= vy2; ++sy) {
        (void)watchdog_command(WATCHDOG_KICK);
        const ImageRecord *src = pixels + (static_cast<std::size_t>(sy - iy1) * w + (vx1 - ix1)) * 2;
        auto *dst = &screen_back_buffer[static_cast<std::size_t>(sy)][static_cast<std::size_t>(vx1)];
        const int count = vx2 - vx1 + 1;
        if (key == -1) {
            std::memcpy(dst, src, static_cast<std::size_t>(count) * 2);
            continue;
        }
        copy_unkeyed(dst, src, count, static_cast<std::uint16_t>(key));
    }
}

void draw_image(std::int16_t number, std::int16_t x, std::int16_t y, int key)
{
    if (number < 0 || static_cast<std::size_t>(number) >= page_assets.images.size())
        return;
    blit_image(page_assets.images[static_cast<std::size_t>(number)], x, y, 0, 0, 0, 0, key, 0);
}

void draw_image_window(std::int16_t number, std::int16_t x, std::int16_t y, std::int16_t wx1, std::int16_t wy1,
                       std::int16_t wx2, std::int16_t wy2, int key)
{
    if (number < 0 || static_cast<std::size_t>(number) >= page_assets.images.size())
        return;
    blit_image(page_assets.images[static_cast<std::size_t>(number)], x, y, wx1, wy1, wx2, wy2, key, 1);
}

void clear_screen()
{
    for (auto &row : screen_back_buffer)
        row.fill(COLOUR_WHITE);
}
