// Drawing primitives as pixel sets on the back buffer, and the framebuffer
// device behind it (the PC stand-in of a temporary root).
#include "platform/framebuffer.h"
#include "screen/display.h"
#include "screen/graphics.h"
#include "screen/page_format.h"
#include "temp_root.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::uint16_t kInk = 0x001F;
using PixelSet = std::set<std::pair<int, int>>;

PixelSet inked(std::uint16_t colour = kInk)
{
    PixelSet s;
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            if (screen_back_buffer[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == colour)
                s.insert({x, y});
    return s;
}

class Graphics : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.use_in_process();
        clear_screen();
        clip_reset();
        draw_origin_x = draw_origin_y = 0;
    }
    TempRoot root;
};

// An image record of w x h pixels; pixel (x, y) = base + y * w + x.
std::vector<std::uint8_t> image(int w, int h, std::uint16_t base)
{
    std::vector<std::uint8_t> r = {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
                                   static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(h >> 8)};
    for (int i = 0; i < w * h; ++i) {
        const auto v = static_cast<std::uint16_t>(base + i);
        r.push_back(static_cast<std::uint8_t>(v));
        r.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return r;
}

} // namespace

TEST_F(Graphics, LinesStepByTheirSlope)
{
    struct Case {
        const char *what;
        int x1, y1, x2, y2;
        PixelSet want;
    };
    PixelSet shallow, diagonal, steep;
    for (int i = 0; i <= 10; ++i)
        shallow.insert({i, (i * 5000 + 5000) / 10000});
    for (int i = 0; i <= 6; ++i)
        diagonal.insert({20 + i, 20 + i});
    // 10001/10000: dy = 10001, dx = 10000 is off screen; 11 x 10 gives slope 11000 > 10000.
    for (int j = 0; j <= 11; ++j)
        steep.insert({40 + (j * 10000 + 11000 / 2) / 11000, 40 + j});
    const Case cases[] = {
        {"(0,0)-(10,5): y offsets (i x 5000 + 5000) / 10000", 0, 0, 10, 5, shallow},
        {"45 degrees steps along x", 20, 20, 26, 26, diagonal},
        {"steeper than 45 degrees steps along y", 40, 40, 50, 51, steep},
        {"ends given in reverse order", 10, 5, 0, 0, shallow},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clear_screen();
        draw_line(static_cast<std::int16_t>(c.x1), static_cast<std::int16_t>(c.y1), static_cast<std::int16_t>(c.x2),
                  static_cast<std::int16_t>(c.y2), kInk);
        EXPECT_EQ(inked(), c.want);
    }
}

TEST_F(Graphics, SlopeJustOver45DegreesUsesYStepping)
{
    // dx 10000, dy 10001 from off the screen: the visible pixels are those of
    // the y stepping, x = x1 + (j x 10000 + slope / 2) / slope with slope 10001.
    draw_line(-9990, -9990, 10, 11, kInk);
    PixelSet want;
    const int slope = 10001;
    for (int j = 0; j <= 10001; ++j) {
        const int x = -9990 + (j * 10000 + slope / 2) / slope, y = -9990 + j;
        if (x >= 0 && y >= 0)
            want.insert({x, y});
    }
    EXPECT_EQ(inked(), want);
    EXPECT_FALSE(want.empty());
}

TEST_F(Graphics, DashedLineDrawsThePatternBits)
{
    draw_dashed_line(0, 0, 15, 0, 0x0F, kInk);
    PixelSet want;
    for (int i = 0; i <= 15; ++i)
        if (i % 8 < 4)
            want.insert({i, 0});
    EXPECT_EQ(inked(), want);
}

TEST_F(Graphics, FramesAndRectangles)
{
    draw_frame(10, 10, 11, 14, kInk); // width 2: the two columns only
    PixelSet want;
    for (int y = 10; y <= 14; ++y)
        want.insert({10, y}), want.insert({11, y});
    EXPECT_EQ(inked(), want);

    clear_screen();
    draw_frame(23, 24, 20, 20, kInk); // corners swapped are ordered
    want.clear();
    for (int y = 20; y <= 24; ++y)
        want.insert({20, y}), want.insert({23, y});
    for (int x = 21; x <= 22; ++x)
        want.insert({x, 20}), want.insert({x, 24});
    EXPECT_EQ(inked(), want);

    clear_screen();
    fill_rect(795, 475, 805, 485, kInk); // cut at the screen's corner
    EXPECT_EQ(inked().size(), 25u);
}

TEST_F(Graphics, ClipAndDrawOrigin)
{
    clip_set(10, 10, 5, 20); // inverted: blocks everything
    fill_rect(0, 0, 799, 479, kInk);
    draw_pixel(12, 12, kInk);
    draw_line(0, 0, 100, 50, kInk);
    EXPECT_TRUE(inked().empty());

    clip_set(10, 10, 12, 12);
    fill_rect(0, 0, 799, 479, kInk);
    EXPECT_EQ(inked().size(), 9u);

    clear_screen();
    clip_reset();
    draw_origin_x = 100;
    draw_origin_y = 50;
    clip_set(-200, -200, 5, 5); // corners take the origin; the low side stays on the screen
    EXPECT_EQ(clip_x1, 0);
    EXPECT_EQ(clip_y1, 0);
    EXPECT_EQ(clip_x2, 105);
    EXPECT_EQ(clip_y2, 55);
    draw_pixel(0, 0, kInk);
    draw_pixel(6, 0, kInk); // outside the clip
    EXPECT_EQ(inked(), (PixelSet{{100, 50}}));
}

TEST_F(Graphics, EllipsesWithAndWithoutColours)
{
    const std::uint16_t fill = 0x03E0;
    draw_ellipse(100, 100, 20, 10, NO_COLOUR, NO_COLOUR);
    EXPECT_TRUE(inked().empty());
    EXPECT_TRUE(inked(fill).empty());

    draw_ellipse(100, 100, 20, 10, NO_COLOUR, fill); // all of it in the fill colour
    const PixelSet filled = inked(fill);
    EXPECT_TRUE(inked().empty());
    EXPECT_TRUE(filled.count({100, 100}));
    EXPECT_TRUE(filled.count({80, 100}) && filled.count({120, 100})); // the ends of the long axis
    EXPECT_FALSE(filled.count({79, 100}) || filled.count({121, 100}));
    EXPECT_FALSE(filled.count({100, 89}) || filled.count({100, 111}));

    clear_screen();
    draw_ellipse(100, 100, 20, 10, kInk, NO_COLOUR); // an outline: the inside stays white
    const PixelSet border = inked();
    EXPECT_EQ(screen_back_buffer[100][100], COLOUR_WHITE);
    EXPECT_TRUE(border.count({80, 100}) && border.count({120, 100}));
    // The outline is symmetric about both axes.
    for (const auto &[x, y] : border) {
        EXPECT_TRUE(border.count({200 - x, y})) << x << "," << y;
        EXPECT_TRUE(border.count({x, 200 - y})) << x << "," << y;
    }
    // Filled: the same outline, and every pixel between it in the fill colour.
    clear_screen();
    draw_ellipse(100, 100, 20, 10, kInk, fill);
    EXPECT_EQ(inked(), border);
    EXPECT_EQ(screen_back_buffer[100][100], fill);

    clear_screen();
    draw_circle(50, 50, 0, kInk, fill); // radius 0: one vertical run of one pixel
    EXPECT_EQ(inked(), (PixelSet{{50, 50}}));
    clear_screen();
    draw_ellipse(50, 50, 1, 4, kInk, fill); // the thin case
    PixelSet thin;
    for (int y = 48; y <= 52; ++y)
        thin.insert({49, y}), thin.insert({51, y});
    for (int y : {46, 47, 53, 54})
        thin.insert({50, y});
    EXPECT_EQ(inked(), thin);
    EXPECT_EQ(inked(fill).size(), 5u);
}

TEST_F(Graphics, EllipsesFromTheirEighthsOfAPixel)
{
    // The rows worked out by hand from the half-widths in eighths: "#" border,
    // "." fill. Where a row reaches no further than the row before it, only its
    // end pixels are border.
    const std::uint16_t fill = 0x03E0;
    struct Case {
        int rx, ry;
        std::vector<std::string> rows; // from cy - ry down, cx - rx to cx + rx
    };
    const Case cases[] = {
        {4, 4, {"  #####  ", " #.....# ", "#.......#", "#.......#", "#.......#", "#.......#", "#.......#", " #.....# ",
                "  #####  "}},
        {6, 3, {"   #######   ", " ##.......## ", "#...........#", "#...........#", "#...........#", " ##.......## ",
                "   #######   "}},
        {3, 6, {"  ###  ", " #...# ", " #...# ", "#.....#", "#.....#", "#.....#", "#.....#", "#.....#", "#.....#",
                "#.....#", " #...# ", " #...# ", "  ###  "}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.rx) + " x " + std::to_string(c.ry));
        clear_screen();
        draw_ellipse(100, 100, static_cast<std::int16_t>(c.rx), static_cast<std::int16_t>(c.ry), kInk, fill);
        std::vector<std::string> drawn;
        for (int y = 100 - c.ry; y <= 100 + c.ry; ++y) {
            std::string row;
            for (int x = 100 - c.rx; x <= 100 + c.rx; ++x) {
                const std::uint16_t p = screen_back_buffer[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
                row += p == kInk ? '#' : p == fill ? '.' : ' ';
            }
            drawn.push_back(row);
        }
        EXPECT_EQ(drawn, c.rows);
        EXPECT_EQ(inked().size() + inked(fill).size(),
                  [&] {
                      std::size_t n = 0;
                      for (const std::string &r : c.rows)
                          n += r.size() - static_cast<std::size_t>(std::count(r.begin(), r.end(), ' '));
                      return n;
                  }())
            << "nothing outside the ellipse";
    }

    // An outline circle: every row but the outermost pair is two runs of
    // border, one at each end, with the inside left as it was.
    clear_screen();
    draw_circle(200, 200, 40, kInk, NO_COLOUR);
    for (int y = 161; y <= 239; ++y) {
        int runs = 0;
        for (int x = 150; x <= 250; ++x)
            runs += screen_back_buffer[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == kInk &&
                    screen_back_buffer[static_cast<std::size_t>(y)][static_cast<std::size_t>(x - 1)] != kInk;
        EXPECT_EQ(runs, 2) << "row " << y;
    }
    EXPECT_EQ(screen_back_buffer[200][200], COLOUR_WHITE);
}

TEST_F(Graphics, IntegerSquareRoot)
{
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {15, 3}, {16, 4}, {262144, 512}, {4294967295u, 65535}};
    for (const auto &[a, want] : cases)
        EXPECT_EQ(isqrt(a), want) << a;
}

TEST_F(Graphics, GlyphOfWidthNineWithRepeatBits)
{
    // Width 9: two bytes a row, the ninth pixel in the top bit of the second.
    // Five screen rows from three stored rows: rows 1 and 3 repeat the row before.
    const std::uint8_t glyph[] = {
        0, 0, 0, 0, 0, 8, 8, 8, 8, 8, // profiles
        2, 9, 3, 5,                   // x offset 2, width 9, y offset 3, 5 rows
        0b00001010,                   // repeat bits: rows 1 and 3
        0x80, 0x80,                   // stored row 0: pixels 0 and 8
        0x00, 0x80,                   // stored row 1 (screen rows 2, 3): pixel 8
        0xFF, 0x80,                   // stored row 2 (screen row 4): all nine
    };
    draw_glyph(10, 20, glyph, kInk);
    PixelSet want;
    for (int r : {0, 1})
        want.insert({12, 23 + r}), want.insert({20, 23 + r});
    for (int r : {2, 3})
        want.insert({20, 23 + r});
    for (int c = 0; c < 9; ++c)
        want.insert({12 + c, 27});
    EXPECT_EQ(inked(), want);

    clear_screen();
    clip_set(0, 0, 19, 479); // the ninth column is cut; clear bits leave the screen as it was
    screen_back_buffer[24][13] = 0x1234;
    draw_glyph(10, 20, glyph, kInk);
    EXPECT_EQ(screen_back_buffer[24][13], 0x1234);
    EXPECT_FALSE(inked().count({20, 23}));
    EXPECT_TRUE(inked().count({12, 23}));
}

TEST_F(Graphics, ImagesWindowsAndKeys)
{
    std::vector<std::uint8_t> img = image(4, 3, 0x0100);
    // Pixel (1, 1) is the white key and pixel (2, 0) is 0xFFFF.
    img[4 + 2 * 5] = 0xFF, img[4 + 2 * 5 + 1] = 0x7F;
    img[4 + 2 * 2] = 0xFF, img[4 + 2 * 2 + 1] = 0xFF;

    screen_back_buffer[11][11] = 0x0042;
    blit_image(img.data(), 10, 10, 0, 0, 0, 0, 0x7FFF, 0);
    EXPECT_EQ(screen_back_buffer[10][10], 0x0100);
    EXPECT_EQ(screen_back_buffer[12][13], 0x0100 + 11);
    EXPECT_EQ(screen_back_buffer[11][11], 0x0042); // the key shows the background
    EXPECT_EQ(screen_back_buffer[10][12], 0xFFFF);

    blit_image(img.data(), 10, 10, 0, 0, 0, 0, -1, 0); // key -1: every pixel
    EXPECT_EQ(screen_back_buffer[11][11], 0x7FFF);

    clear_screen();
    blit_image(img.data(), 798, 478, 0, 0, 0, 0, -1, 0); // half off the screen: cut at the edge
    EXPECT_EQ(screen_back_buffer[478][798], 0x0100);
    EXPECT_EQ(screen_back_buffer[479][798], 0x0100 + 4);
    EXPECT_EQ(screen_back_buffer[478][799], 0x0100 + 1);

    clear_screen();
    blit_image(img.data(), 10, 10, 100, 100, 200, 200, -1, 1); // a window missing the image
    EXPECT_TRUE(inked(0x0100).empty());
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(inked(static_cast<std::uint16_t>(0x0100 + i)).empty());

    blit_image(img.data(), 10, 10, 12, 0, 11, 11, -1, 1); // window corners ordered and cut to the image
    EXPECT_EQ(screen_back_buffer[11][11], 0x7FFF);
    EXPECT_EQ(screen_back_buffer[10][11], 0x0101);
    EXPECT_EQ(screen_back_buffer[10][10], COLOUR_WHITE); // left of the window
    EXPECT_EQ(screen_back_buffer[12][11], COLOUR_WHITE); // below it

    // draw_image on a number without an image draws nothing.
    clear_screen();
    draw_image(IMAGE_COUNT - 1, 0, 0, -1);
    draw_image(-1, 0, 0, -1);
    EXPECT_EQ(inked(COLOUR_WHITE).size(), 384000u);
}

TEST_F(Graphics, FramebufferPresentsOneFrameAndCloses)
{
    fbdev_record = {};
    ASSERT_EQ(fb_init(), 1);
    EXPECT_EQ(fbdev_record.activates, 1u);
    EXPECT_EQ(fbdev_record.last_activate, 0x80u);
    clear_screen();
    fill_rect(0, 0, 0, 0, kInk);
    screen_back_buffer[479][799] = 0x1234;
    EXPECT_EQ(fb_present(), 1);
    EXPECT_EQ(fbdev_record.presents, 1u);
    EXPECT_EQ(fbdev_record.last_present_bytes, SCREEN_FRAME_BYTES);
    EXPECT_EQ(fb_close(), 0);
    EXPECT_EQ(fbdev_record.blanks, 1u);
    EXPECT_EQ(fbdev_record.last_blank, 10);
    EXPECT_EQ(fb_ready(), 0);
    EXPECT_EQ(fb_present(), 0);
    EXPECT_EQ(fb_close(), 0); // nothing open
    const std::string frame = root.read_file("/dev/fb0");
    ASSERT_EQ(frame.size(), SCREEN_FRAME_BYTES);
    EXPECT_EQ(static_cast<unsigned char>(frame[0]), 0x1F);
    EXPECT_EQ(static_cast<unsigned char>(frame[SCREEN_FRAME_BYTES - 2]), 0x34);
    EXPECT_EQ(static_cast<unsigned char>(frame[SCREEN_FRAME_BYTES - 1]), 0x12);
    EXPECT_EQ(static_cast<unsigned char>(frame[2]), 0xFF); // white
}

TEST_F(Graphics, FrameMemoryLongerThanABackBufferGetsOneFrame)
{
    fbdev_record = {};
    fbdev_record.smem_len_override = 2 * SCREEN_FRAME_BYTES; // a driver with a second buffer
    ASSERT_EQ(fb_init(), 1);
    EXPECT_EQ(fb_present(), 1);
    EXPECT_EQ(fbdev_record.last_present_bytes, SCREEN_FRAME_BYTES);
    (void)fb_close();
    fbdev_record = {};
}

TEST_F(Graphics, FailedMappingWritesNothing)
{
    fbdev_record = {};
    fbdev_record.fail_map = true;
    root.write_file("/dev/fb0", std::string(SCREEN_FRAME_BYTES, '\x55'));
    EXPECT_EQ(fb_init(), 0);
    EXPECT_EQ(fb_ready(), 0);
    fill_rect(0, 0, 10, 10, kInk); // the engine keeps drawing into the back buffer
    EXPECT_EQ(screen_back_buffer[5][5], kInk);
    EXPECT_EQ(fb_present(), 0);
    EXPECT_EQ(fb_close(), 0);
    EXPECT_EQ(fbdev_record.presents, 0u);
    EXPECT_EQ(fbdev_record.activates, 0u);
    EXPECT_EQ(fbdev_record.blanks, 0u);
    EXPECT_EQ(root.read_file("/dev/fb0"), std::string(SCREEN_FRAME_BYTES, '\x55'));
    fbdev_record = {};

    // A missing device: not fatal, nothing presented.
    ASSERT_EQ(run_command("rm -f '" + root.host("/dev/fb0") + "'"), 0);
    EXPECT_EQ(fb_init(), 0);
    EXPECT_EQ(fb_present(), 0);
}
