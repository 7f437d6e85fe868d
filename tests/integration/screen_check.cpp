// screen_check.cpp - frames, reference pages and screenshots of scenarios.
#include "screen_check.h"

#include "data/language_tables.h"
#include "data/param_store.h"
#include "screen/display.h"
#include "screen/graphics.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

// Turns the bytes of main's framebuffer file into 800 x 480 sixteen-bit pixels and counts where
// they depart from the back buffer that this process draws into. A frame that cannot be read whole
// comes back as an empty vector. differing() counts that as a complete mismatch, so a caller can
// poll the two together without a check in between.
std::vector<std::uint16_t> presented_frame(const TempRoot &root)
{
    std::ifstream in(root.host("/dev/fb0"), std::ios::binary);
    std::vector<char> bytes(800 * 480 * 2);
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        return {};
    std::vector<std::uint16_t> frame(800 * 480);
    // The low byte comes first: 0x34, 0x12 give 0x1234. The uint8_t casts keep a char above 0x7f
    // from being sign-extended over the high byte.
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                              (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
    return frame;
}

ReferenceScreen::ReferenceScreen()
{
    root_.use_in_process();
    load_language_list();
    current_language = 0;
    load_string_table();
    load_parameters();
    EXPECT_EQ(param_db_error, 0);
    gui_init();
}

ReferenceScreen::~ReferenceScreen() { (void)fb_close(); }

int ReferenceScreen::differing(const std::vector<std::uint16_t> &frame, int x1, int y1, int x2, int y2)
{
    // Both bounds count, so 10,20 to 19,24 gives 10 * 5 = 50.
    if (frame.size() != 800u * 480u)
        return (x2 - x1 + 1) * (y2 - y1 + 1);
    int n = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            n += frame[static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x)] !=
                 screen_back_buffer[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
    return n;
}

void keep_screenshot(PanelRun &run, const std::string &scenario, const std::string &step)
{
    const char *dir = std::getenv("PANEL_SCREENSHOT_DIR");
    const std::string png = std::string(dir ? dir : run.root().path().c_str()) + "/" + scenario + "_" + step + ".png";
    run.sim_ok("screenshot " + png);
}
