// The real main in the simulator starts the user interface on the home page
// (after the wait page of the start-up's HACCP space check): the presented
// frame shows page 789, and the simulator's screenshot of it is kept for a
// person to look at.
#include "panel_fixture.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::uint16_t rgb555(int r, int g, int b) { return static_cast<std::uint16_t>((r >> 3) | ((g >> 3) << 5) | ((b >> 3) << 10)); }

// The presented pixel at (x, y) of the root's framebuffer, or 0xFFFF when the
// frame is not there yet.
std::uint16_t presented_pixel(TempRoot &root, int x, int y)
{
    std::ifstream in(root.host("/dev/fb0"), std::ios::binary);
    std::vector<char> bytes(800 * 480 * 2);
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        return 0xFFFF;
    const std::size_t at = (static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x)) * 2;
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                      (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
}

PanelOptions traced()
{
    PanelOptions o;
    o.trace_screens = true;
    return o;
}

// The home page itself, once the start-up's HACCP space check has ended and
// its wait popup is gone: screen 0 on page 789, its header presented.
bool home_page_shown(PanelRun &run, std::uint16_t header)
{
    return wait_until([&] { return run.screen_shown() == ScreenShown{0, 789}; }, 60.0) &&
           wait_until([&] { return presented_pixel(run.root(), 400, 50) == header; }, 60.0);
}

} // namespace

TEST(UiStart, MainShowsTheHomePage)
{
    PanelRun run(traced());
    const std::uint16_t header = rgb555(0xC9, 0xD6, 0xE3);
    const std::uint16_t frame = rgb555(0, 40, 100);
    const std::uint16_t tile = rgb555(0xFB, 0xFB, 0xFB);
    ASSERT_TRUE(home_page_shown(run, header)) << run.main_output();
    // Before it, the check's wait page over the home page.
    ASSERT_FALSE(run.screen_trace().empty());
    EXPECT_EQ(run.screen_trace().front(), (ScreenShown{73, 746}));
    // Tile frames and faces where the home page has them: the recipe book's
    // frame at its left edge, the favourites tile's face, the washing tile's frame.
    EXPECT_EQ(presented_pixel(run.root(), 10, 180), frame);
    EXPECT_EQ(presented_pixel(run.root(), 230, 120), tile);
    EXPECT_EQ(presented_pixel(run.root(), 790, 340), frame);
    // The preheat tile of an oven just started (no automatic step loaded,
    // a cold chamber) on its plain face, not the "too hot" one.
    EXPECT_EQ(presented_pixel(run.root(), 290, 280), tile);
    EXPECT_TRUE(run.main_running());

    const char *dir = std::getenv("PANEL_SCREENSHOT_DIR");
    const std::string png = dir ? std::string(dir) + "/main_home_page.png" : run.root().host("/home_page.png");
    run.sim_ok("screenshot " + png);
    std::ifstream shot(png, std::ios::binary);
    char signature[8] = {};
    ASSERT_TRUE(shot.read(signature, 8));
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
}

namespace {

// How many outputs requests carried the key click.
long clicks(PanelRun &run)
{
    const std::string text = " " + run.sim_ok("relay-buzzer");
    const auto at = text.find(" b32=");
    return at == std::string::npos ? 0 : std::stol(text.substr(at + 5));
}

} // namespace

TEST(UiStart, TouchesClickAgainAfterThePasswordKeyboardIsLeftByTheHomeKey)
{
    PanelRun run(traced());
    const std::uint16_t header = rgb555(0xC9, 0xD6, 0xE3);
    ASSERT_TRUE(home_page_shown(run, header)) << run.main_output();
    // A touch of the manual cooking tile (zone 8) clicks.
    const long at_start = clicks(run);
    run.sim_ok("tap 138 340");
    ASSERT_TRUE(wait_until([&] { return clicks(run) > at_start; }, 30)) << "the home page's touch clicks";

    // The settings key opens the password keyboard; the held home key leaves
    // it. Each key is held until its page shows, however slow the machine.
    run.sim_ok("board-key-hold 54");
    ASSERT_TRUE(wait_until([&] { return presented_pixel(run.root(), 400, 50) != header; }, 30))
        << "the keyboard page";
    run.sim_ok("board-key 0");
    run.sim_ok("board-key-hold 4");
    ASSERT_TRUE(wait_until([&] { return presented_pixel(run.root(), 400, 50) == header; }, 60))
        << "back on the home page\n" << run.main_output();
    run.sim_ok("board-key 0");

    const long before = clicks(run);
    run.sim_ok("tap 138 340");
    EXPECT_TRUE(wait_until([&] { return clicks(run) > before; }, 30)) << "a touch of the home page clicks again";
    EXPECT_TRUE(run.main_running());
}
