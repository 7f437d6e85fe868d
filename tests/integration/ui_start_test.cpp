// The real main in the simulator starts the user interface on the home page
// (after the wait page of the start-up's HACCP space check): the presented
// frame shows page 789, and the simulator's screenshot of it is kept for a
// person to look at.
#include "panel_fixture.h"
#include "screen_check.h"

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

namespace {

// The screen and page traced last, once they are (screen, page).
bool traced_at(PanelRun &run, int screen, int page, double timeout_s = 60)
{
    return wait_until([&] { return run.screen_shown() == ScreenShown{screen, page}; }, timeout_s);
}

long replies(PanelRun &run)
{
    const std::string r = run.sim("relay-frames");
    const auto at = r.find("replies=");
    return at == std::string::npos ? -1 : std::stol(r.substr(at + 8));
}

// A tap of the one button of the tall message pages (747, 748), once the
// start-up's countdown (during which no screen takes input) is over.
void tap_lower_button(PanelRun &run)
{
    EXPECT_TRUE(wait_until([&] { return replies(run) > 40; }, 60));
    run.sim_ok("tap 400 346");
}

} // namespace

TEST(UiStart, WithoutARatingPlateOnlyTheMachineDataNoticeComes)
{
    PanelRun run(PanelOptions{20.0, false, {}, true});
    ASSERT_EQ(run_command("sqlite3 '" + run.root().host("/database/parametri.db") + "' 'DELETE FROM DATI_TARGA;'"), 0);
    run.start_main();
    ASSERT_TRUE(traced_at(run, 67, 748)) << run.main_output();
    keep_screenshot(run, "ui_start", "machine_data_notice");
    // One button, no job started beneath it (the oven is not set up).
    for (const ScreenShown &s : run.screen_trace()) {
        EXPECT_NE(s.screen, 73) << "no job without a rating plate";
    }
    EXPECT_NE(presented_pixel(run.root(), 400, 346), presented_pixel(run.root(), 295, 346))
        << "the one button's caption in the middle of the bar";
}

TEST(UiStart, UpdateNoteAnsweredLeadsHomeOrToTheMachineDataNotice)
{
    struct Case {
        const char *step;
        bool plate;
        ScreenShown after;
    };
    const Case cases[] = {
        {"update_note_then_home", true, {0, 789}},
        {"update_note_then_machine_data", false, {67, 748}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.step);
        // The boot chain not installed and no stick: the note at start-up says why.
        PanelRun run(PanelOptions{20.0, false, {}, true});
        ASSERT_EQ(run_command("rm -f '" + run.root().host("/etc/updateok") + "'"), 0);
        if (!c.plate) {
            ASSERT_EQ(run_command("sqlite3 '" + run.root().host("/database/parametri.db") + "' 'DELETE FROM DATI_TARGA;'"),
                      0);
        }
        run.start_main();
        ASSERT_TRUE(traced_at(run, 86, 747)) << run.main_output();
        keep_screenshot(run, "ui_start", std::string(c.step) + "_1");
        tap_lower_button(run);
        ASSERT_TRUE(traced_at(run, c.after.screen, c.after.page)) << run.main_output();
        keep_screenshot(run, "ui_start", std::string(c.step) + "_2");
    }
}
