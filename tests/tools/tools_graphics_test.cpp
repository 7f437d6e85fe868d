// The tools' raster layer: the portrait interface rotated onto the panel, the
// clip, the rotated images, the framebuffer that is refused when missing or
// too small, and the helpers no screen uses.
#include "tools_test_support.h"

#include "platform/framebuffer.h"
#include "tools/minigui/tools_colour_math.h"
#include "tools/minigui/tools_graphics.h"
#include "tools/minigui/tools_scripts.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Calls the drawing functions directly and checks single pixels, in the back buffer through
// get_pixel and in the frame read back from the root after a flush. Each test has its own root,
// and fresh_library runs on it before the body, so the tests start from a white picture. Drawing
// lands in back_buffer and marks the touched columns of a row in dirty_rows; flush_back_buffer
// carries it to the device. The clip stays in force between calls, so a test that sets one also
// has to widen it again before drawing elsewhere.
class ToolsGraphics : public ::testing::Test {
protected:
    void SetUp() override { fresh_library(root); }
    TempRoot root;
};

} // namespace

TEST_F(ToolsGraphics, InterfacePointsLandOnTheirPanelPixels)
{
    struct Case {
        int x, y;          // user interface
        int row, column;   // panel
    };
    // The panel row is the interface x and the panel column is 799 - y: (120, 630) lands on row
    // 120, column 169. The four corners show that neither axis is mirrored or one pixel off.
    const Case cases[] = {
        {0, 0, 0, 799}, {479, 0, 479, 799}, {0, 799, 0, 0}, {479, 799, 479, 0}, {120, 630, 120, 169},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        // Two cases share row 0 and two share row 479. Without the cleaning, a row's range would
        // run from column 0 to 799 instead of holding the one new pixel.
        mark_all_clean();
        put_pixel(c.x, c.y, TOOLS_RED);
        EXPECT_EQ(back_buffer[c.row][c.column], TOOLS_RED);
        EXPECT_EQ(dirty_rows[c.row].first, c.column);
        EXPECT_EQ(dirty_rows[c.row].last, c.column);
    }
    // The loop has wiped the marks of the earlier cases, yet all five pixels are expected in the
    // frame.
    flush_back_buffer();
    const std::vector<std::uint8_t> frame = read_frame(root);
    for (const Case &c : cases)
        EXPECT_EQ(ui_pixel(frame, c.x, c.y), TOOLS_RED) << c.x << "," << c.y;
    EXPECT_EQ(ui_pixel(frame, 1, 1), TOOLS_WHITE);
    // Outside the panel nothing is written.
    put_pixel(-1, 5, TOOLS_BLUE);
    // x 480 would be one row past the panel. y 800 would be column -1, which in memory is the end
    // of the row before, so a missing check could go unnoticed without a crash. Reading outside
    // gives 0, not the white background.
    put_pixel(480, 5, TOOLS_BLUE);
    put_pixel(5, 800, TOOLS_BLUE);
    EXPECT_EQ(get_pixel(5, 800), 0);
}

TEST_F(ToolsGraphics, RectanglesInAnyCornerOrderAndTheClip)
{
    plot_filled_rect(10, 20, 30, 40, TOOLS_BLUE);
    const std::vector<std::uint16_t> forward = back_buffer_copy();
    clear_back_buffer();
    plot_filled_rect(30, 40, 10, 20, TOOLS_BLUE);
    // Both corners belong to the rectangle: 30 and 40 are painted, 31 and 41 are not, whichever
    // corner comes first.
    EXPECT_EQ(back_buffer_copy(), forward);
    EXPECT_EQ(get_pixel(10, 20), TOOLS_BLUE);
    EXPECT_EQ(get_pixel(30, 40), TOOLS_BLUE);
    EXPECT_EQ(get_pixel(31, 40), TOOLS_WHITE);
    EXPECT_EQ(get_pixel(30, 41), TOOLS_WHITE);

    // An empty clip changes nothing.
    clear_back_buffer();
    const std::vector<std::uint16_t> white = back_buffer_copy();
    // The left edge 100 lies beyond the right edge 50. Unlike the corners of a rectangle, these
    // are not swapped; a swap would let the area from 50 to 100 be painted.
    set_clip_rect(100, 100, 50, 50);
    plot_filled_rect(0, 0, 479, 799, TOOLS_RED);
    plot_line(0, 0, 479, 799, TOOLS_RED);
    invert_rect(0, 0, 479, 799);
    EXPECT_EQ(back_buffer_copy(), white);

    // A clip lets only its own pixels change.
    set_clip_rect(5, 6, 9, 10);
    plot_filled_rect(0, 0, 479, 799, TOOLS_RED);
    EXPECT_EQ(get_pixel(5, 6), TOOLS_RED);
    EXPECT_EQ(get_pixel(9, 10), TOOLS_RED);
    EXPECT_EQ(get_pixel(4, 6), TOOLS_WHITE);
    EXPECT_EQ(get_pixel(9, 11), TOOLS_WHITE);
    clip_full_screen();
    invert_rect(5, 6, 5, 6);
    // The complement is computed as an int with its high bits set, so it is cut back to 16 bits
    // before comparing.
    EXPECT_EQ(get_pixel(5, 6), static_cast<std::uint16_t>(~TOOLS_RED));
}

TEST_F(ToolsGraphics, ImagesAreStoredRotatedClippedAndKeyed)
{
    // 3 wide and 2 tall on screen: each stored row is a screen column, bottom first.
    // Screen:  row 0: R G B      row 1: W K (key)
    const std::uint16_t key = TOOLS_LIGHT_GREY;
    // The leading 2 and 3 are the length and number of the stored rows, so the screen height and
    // width. The pairs follow: WHITE, RED is the left column from bottom to top, which puts red at
    // (10, 20) and white at (10, 21).
    const std::uint16_t image[] = {2, 3, TOOLS_WHITE, TOOLS_RED, TOOLS_BLACK, TOOLS_DARK_GREEN, key, TOOLS_BLUE};
    plot_filled_rect(0, 0, 479, 799, TOOLS_YELLOW);
    DeviceStandin *watchdog = root.device("/dev/wd_lh");
    // The counter keeps running, so only the difference counts. It is 3 because the drawing goes
    // by stored rows, one for each screen column, not by the 2 screen rows.
    const std::uint64_t kicks = watchdog->request_count[2];
    render_bitmap(image, 10, 20, nullptr, key, 0);
    EXPECT_EQ(get_pixel(10, 20), TOOLS_RED);
    EXPECT_EQ(get_pixel(11, 20), TOOLS_DARK_GREEN);
    EXPECT_EQ(get_pixel(12, 20), TOOLS_BLUE);
    EXPECT_EQ(get_pixel(10, 21), TOOLS_WHITE);
    EXPECT_EQ(get_pixel(11, 21), TOOLS_BLACK);
    EXPECT_EQ(get_pixel(12, 21), TOOLS_YELLOW) << "the key colour leaves the background";
    EXPECT_EQ(watchdog->request_count[2] - kicks, 3u) << "one watchdog call for each row drawn";

    // Without a key every pixel is copied.
    render_bitmap(image, 10, 20, nullptr, -1, 0);
    // No 16-bit colour equals -1, so as a key it matches no pixel.
    EXPECT_EQ(get_pixel(12, 21), key);

    // Partly outside the panel: only the visible columns, nothing beyond.
    render_bitmap(image, 478, 798, nullptr, -1, 0);
    // The image columns fall on 478, 479 and 480, and the last one is dropped.
    EXPECT_EQ(get_pixel(478, 798), TOOLS_RED);
    EXPECT_EQ(get_pixel(479, 799), TOOLS_BLACK);
    render_bitmap(image, -2, -1, nullptr, -1, 0);
    // Shifted by -2 and -1, image column 2 and row 1 meet the panel's corner.
    EXPECT_EQ(get_pixel(0, 0), key) << "the third column's bottom pixel";

    // A window: only the part inside the panel rectangle.
    plot_filled_rect(0, 0, 479, 799, TOOLS_YELLOW);
    const PanelRect window{0, 799, 11, 11}; // panel row 11: screen column 11
    render_bitmap(image, 10, 20, &window, -1, 1);
    EXPECT_EQ(get_pixel(10, 20), TOOLS_YELLOW);
    EXPECT_EQ(get_pixel(11, 20), TOOLS_DARK_GREEN);
    EXPECT_EQ(get_pixel(12, 20), TOOLS_YELLOW);
}

TEST_F(ToolsGraphics, ShapesOfTheScripts)
{
    plot_ellipse(100, 100, 10, 5, NO_COLOUR, NO_COLOUR);
    EXPECT_EQ(get_pixel(100, 100), TOOLS_WHITE);
    plot_circle(100, 100, 10, TOOLS_BLUE, TOOLS_RED);
    EXPECT_EQ(get_pixel(100, 100), TOOLS_RED);
    // A radius of 10 includes the pixel at distance 10, and the one at 11 stays white.
    EXPECT_EQ(get_pixel(110, 100), TOOLS_BLUE);
    EXPECT_EQ(get_pixel(100, 90), TOOLS_BLUE);
    EXPECT_EQ(get_pixel(111, 100), TOOLS_WHITE);
    plot_ellipse(300, 300, 20, 6, TOOLS_BLACK, NO_COLOUR);
    EXPECT_EQ(get_pixel(300, 300), TOOLS_WHITE) << "no fill";
    EXPECT_EQ(get_pixel(320, 300), TOOLS_BLACK);

    plot_line(10, 500, 20, 505, TOOLS_BLACK);
    EXPECT_EQ(get_pixel(10, 500), TOOLS_BLACK);
    EXPECT_EQ(get_pixel(20, 505), TOOLS_BLACK);
    // The pattern is used from its lowest bit, one bit a pixel, and repeats after eight: 10 to 13
    // are drawn, 14 to 17 left out, and 18 is drawn again.
    plot_dashed_line(10, 600, 25, 600, 0x0F, TOOLS_BLACK);
    EXPECT_EQ(get_pixel(10, 600), TOOLS_BLACK);
    EXPECT_EQ(get_pixel(14, 600), TOOLS_WHITE);
    EXPECT_EQ(get_pixel(18, 600), TOOLS_BLACK);
    plot_rect(200, 200, 210, 220, TOOLS_BLACK);
    EXPECT_EQ(get_pixel(200, 220), TOOLS_BLACK);
    EXPECT_EQ(get_pixel(205, 210), TOOLS_WHITE);
}

TEST_F(ToolsGraphics, AFramebufferThatIsMissingOrSmallIsRefused)
{
    struct Case {
        const char *what;
        bool remove_file;
        std::uint32_t smem_len;
        bool fail_map;
        const char *message;
    };
    // A length of 0 leaves the device's own size in place, so the third case gets as far as the
    // mapping. 767998 is one 16-bit pixel short of 480 * 800 * 2 = 768000 bytes.
    const Case cases[] = {
        {"missing", true, 0, false, "/dev/fb0: No such file or directory: the screens are not shown"},
        {"smaller than a frame", false, 767998, false, "767998 bytes of frame memory, one frame needs 768000"},
        {"mapping fails", false, 0, true, "cannot be mapped"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A root for each case, because the first one deletes its device file.
        TempRoot other;
        fresh_library(other);
        if (c.remove_file)
            unlink(other.host("/dev/fb0").c_str());
        // Cleared after the library's own start, so that presents counts only what follows, and
        // before the fault of this case is set.
        fbdev_record = FbDeviceRecord{};
        fbdev_record.smem_len_override = c.smem_len;
        fbdev_record.fail_map = c.fail_map;
        testing::internal::CaptureStderr();
        EXPECT_EQ(init_framebuffer(), 0);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
        // Drawing must stay callable after a refusal; it simply never reaches the device.
        plot_filled_rect(0, 0, 479, 799, TOOLS_RED);
        flush_back_buffer();
        EXPECT_EQ(fbdev_record.presents, 0u) << "nothing is written through a bad mapping";
        EXPECT_EQ(framebuffer_ready(), 0);
    }
    // The last case left fail_map set, so the record is cleared before the library starts again.
    // The start then has to succeed: a refusal is not permanent.
    fbdev_record = FbDeviceRecord{};
    fresh_library(root);
    EXPECT_EQ(framebuffer_ready(), 1);
    EXPECT_EQ(fbdev_record.last_activate, 128u) << "the mode is written back, forced";
}

TEST(ToolsColourMath, HelpersNoScreenUses)
{
    // Results are in units of 1/4096, so the sine of 30 degrees, 0.5, is 2048. The tolerance of 3
    // is less than 0.001.
    EXPECT_NEAR(sine_degrees(90), 4096, 3);
    EXPECT_NEAR(sine_degrees(30), 2048, 3);
    EXPECT_NEAR(sine_degrees(-90), -4096, 3);
    EXPECT_NEAR(sine_degrees(210), -2048, 3);
    EXPECT_NEAR(cosine_degrees(0), 4096, 3);
    EXPECT_NEAR(cosine_degrees(180), -4096, 3);
    EXPECT_NEAR(cosine_degrees(60), 2048, 3);
    EXPECT_EQ(degrees_to_q12(360), Q12_FULL_TURN);
    EXPECT_EQ(q12_to_degrees(Q12_FULL_TURN / 2), 180);
    struct Root {
        std::uint32_t n, root;
    };
    // The root is rounded down: 15 gives 3, and 1000000000 gives 31622 although the exact root is
    // about 31622.8.
    for (const Root &r : {Root{0, 0}, Root{1, 1}, Root{15, 3}, Root{16, 4}, Root{1000000000, 31622}})
        EXPECT_EQ(integer_sqrt(r.n), r.root) << r.n;

    // Red sits in the low bits and blue in the high ones, the reverse of the usual 0xRRGGBB.
    EXPECT_EQ(rgb888_to_rgb555(0x0000FF), TOOLS_RED);
    EXPECT_EQ(rgb888_to_rgb555(0xFF0000), TOOLS_BLUE);
    EXPECT_EQ(rgb555_to_rgb888(TOOLS_WHITE), 0xFFFFFFu);
    EXPECT_EQ(rgb555_to_rgb888(0x0010), 0x000084u) << "16 * 255 / 31 = 131.6, to the nearest";
    EXPECT_EQ(colour_green(set_colour_green(0x123456, 0xAB)), 0xAB);
    // A plain average of the three channels, 255 / 3 = 85, with no weighting by brightness.
    EXPECT_EQ(rgb888_grey(0x0000FF), 85);
    EXPECT_EQ(lighten_rgb888(0x000000, 1000), 0xFFFFFFu);
    // Amounts are thousandths: 500 takes 255 to 127.5, rounded up to 0x80, and 1000 goes all the
    // way.
    EXPECT_EQ(darken_rgb888(0xFFFFFF, 500), 0x808080u);
    EXPECT_EQ(darken_rgb555(TOOLS_WHITE, 1000), TOOLS_BLACK);
    EXPECT_EQ(contrast_rgb888(0xFFFFFF, 1000), 0x000000u);
    EXPECT_EQ(contrast_rgb555(TOOLS_BLACK, 1000), TOOLS_WHITE);
}
