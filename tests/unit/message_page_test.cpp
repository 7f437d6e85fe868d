// The message pages as a person sees them: page 746 with a message and the
// one-button bar, presented to the framebuffer file of a temporary root and
// pictured by the screenshot tool (the PNG is kept in PANEL_SCREENSHOT_DIR
// when that is set, to be looked at).
#include "fb_png.h"
#include "frame/wide_text.h"
#include "platform/framebuffer.h"
#include "screen/display.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "temp_root.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <png.h>
#include <vector>

namespace {

// What show_message_box does for a type-1 box: the page, then its bar on its
// own at the bar's place, so that the bar's zone is the one in force.
void show_box(std::int16_t page, std::int16_t bar_y)
{
    msgbox_type = 1;
    msgbox_value = 0;
    show_page(page, -1, 1);
    subpage_origin_x = 299;
    subpage_origin_y = bar_y;
    const std::int16_t saved = current_page;
    show_page(795, -1, 1);
    current_page = saved;
    subpage_origin_x = subpage_origin_y = 0;
}

struct Ink {
    int left = 800, right = -1, top = 480, bottom = -1;
};

// The extent of the black pixels (the message text) inside a rectangle.
Ink black_ink(int x1, int y1, int x2, int y2)
{
    Ink ink;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (screen_back_buffer[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == COLOUR_BLACK) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}

} // namespace

TEST(MessagePage, FatalErrorBoxIsLegibleCentredAndWhole)
{
    TempRoot root;
    root.use_in_process();
    gui_init();
    ASSERT_EQ(fb_ready(), 1);
    wide_copy(text_slots[1], to_wide("FATAL ERROR"));
    wide_copy(text_slots[2], to_wide("RELOAD PARAMETERS"));
    wide_copy(text_slots[3], to_wide("OK"));
    show_box(746, 277);
    EXPECT_EQ(current_page, 746);
    EXPECT_EQ(page_zones[0].active, 1); // the bar's button takes the touch
    EXPECT_EQ(page_zones[0].x1, 279); // the one-button bar is centred on the box
    EXPECT_EQ(page_zones[0].y1, 277);
    EXPECT_EQ(page_zones[0].x2, 520);
    EXPECT_EQ(page_zones[0].y2, 336);

    // The box lies on the screen, symmetric about the middle column.
    EXPECT_NE(screen_back_buffer[200][100], COLOUR_WHITE);
    EXPECT_NE(screen_back_buffer[200][699], COLOUR_WHITE);
    EXPECT_EQ(screen_back_buffer[200][99], COLOUR_WHITE);
    EXPECT_EQ(screen_back_buffer[200][700], COLOUR_WHITE);
    // Each line and the caption: inked, centred within two pixels, inside the box.
    const Ink line1 = black_ink(104, 100, 695, 170), line2 = black_ink(104, 171, 695, 240);
    const Ink caption = black_ink(281, 279, 518, 334);
    for (const Ink *ink : {&line1, &line2}) {
        ASSERT_GT(ink->right, ink->left);
        EXPECT_LE(std::abs((ink->left + ink->right) - 800), 4);
        EXPECT_GT(ink->bottom - ink->top, 20); // capitals of the 47-pixel font
    }
    EXPECT_GT(line2.top, line1.bottom);
    ASSERT_GT(caption.right, caption.left);
    EXPECT_GT(caption.left, 281);
    EXPECT_LT(caption.right, 518);

    // Presented and pictured from the framebuffer file as the panel shows it.
    ASSERT_EQ(fb_present(), 1);
    const char *dir = std::getenv("PANEL_SCREENSHOT_DIR");
    const std::string png = dir ? std::string(dir) + "/page_746.png" : root.host("/page_746.png");
    ASSERT_EQ(run_command(std::string("'") + PANEL_SCREENSHOT_BIN + "' '" + root.host("/dev/fb0") + "' '" + png + "'"), 0);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, png.c_str()));
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    ASSERT_EQ(image.width, 800u);
    ASSERT_EQ(image.height, 480u);
    auto at = [&](int x, int y) { return &rgb[(static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x)) * 3]; };
    EXPECT_EQ(at(0, 0)[0], 255); // white background
    // Every pixel of the picture is the back buffer's, widened from 5 to 8 bits a colour.
    int differing = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 800; ++x) {
            const unsigned v = screen_back_buffer[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            const std::uint8_t *p = at(x, y);
            differing += p[0] >> 3 != (v & 31) || p[1] >> 3 != ((v >> 5) & 31) || p[2] >> 3 != ((v >> 10) & 31);
        }
    EXPECT_EQ(differing, 0);
    // The box's border is dark blue: blue well above red.
    EXPECT_GT(at(100, 200)[2], at(100, 200)[0] + 40);
    (void)fb_close();
}
