// The real main in the simulator ends with a fatal error after the screen is
// up: the framebuffer shows the fatal page with its reason, exactly as the
// screen kit draws it.
#include "frame/wide_text.h"
#include "panel_fixture.h"
#include "screen/display.h"
#include "screen/page_vars.h"
#include "screen/screen_kit.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <vector>

namespace {

// The expected picture is not a stored image: this process draws the page with the screen kit,
// turns its back buffer into framebuffer bytes and compares them with the device file main leaves
// behind. That file is read only after main has exited, so the frame can no longer change. A
// second comparison, with another reason, shows that the match depends on the reason text.
std::vector<std::uint8_t> read_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The fatal page with a reason, drawn in this process into a root of its own.
std::vector<std::uint8_t> expected_fatal_page(const char *reason)
{
    TempRoot scratch;
    scratch.use_in_process();
    gui_init();
    // The slots are global and outlive a call, so text from an earlier page is cleared before
    // slots 1 and 2 are filled.
    for (WideText &t : text_slots)
        t = {};
    wide_copy(text_slots[1], to_wide("FATAL ERROR"));
    wide_copy(text_slots[2], to_wide(reason));
    show_message_box(746, -1, 1, 0);
    std::vector<std::uint8_t> bytes(SCREEN_FRAME_BYTES);
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            const std::uint16_t p = screen_back_buffer[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            // Rows follow each other without padding, two bytes a pixel, low byte first: x=3, y=1
            // starts at 2 * (SCREEN_WIDTH + 3), and a pixel 0x1234 is stored as 0x34, 0x12.
            const std::size_t i = 2 * (static_cast<std::size_t>(y) * SCREEN_WIDTH + static_cast<std::size_t>(x));
            bytes[i] = static_cast<std::uint8_t>(p & 0xFF);
            bytes[i + 1] = static_cast<std::uint8_t>(p >> 8);
        }
    (void)fb_close();
    return bytes;
}

} // namespace

TEST(FatalScreen, MissingParameterDatabaseShowsItsReason)
{
    PanelRun run(PanelOptions{.time_scale = 20, .start_main = false, .env = {}});
    // Removed after the root is set up but before main starts; a result other than 0 would mean
    // the test ran with the database still in place.
    ASSERT_EQ(std::remove(run.root().host("/database/parametri.db").c_str()), 0);
    run.start_main();
    int status = 0;
    ASSERT_TRUE(run.wait_main_exit(status, 120)) << run.main_output();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 5);
    EXPECT_NE(run.main_output().find("FATAL ERROR: RELOAD PARAMETERS"), std::string::npos) << run.main_output();

    const std::string png = run.root().host("/screen.png");
    EXPECT_EQ(run_command(std::string(PANEL_SCREENSHOT_BIN) + " '" + run.root().host("/dev/fb0") + "' '" + png + "'"),
              0);
    EXPECT_TRUE(run.root().exists("/screen.png"));
    // The copy is an optional extra for people to look at, so its result is ignored; the verdict
    // on the picture rests on the raw bytes below.
    if (const char *dir = std::getenv("PANEL_SCREENSHOT_DIR"))
        (void)run_command("cp '" + png + "' '" + std::string(dir) + "/fatal_reload_parameters.png'");

    const std::vector<std::uint8_t> shown = read_bytes(run.root().host("/dev/fb0"));
    ASSERT_EQ(shown.size(), SCREEN_FRAME_BYTES);
    EXPECT_TRUE(shown == expected_fatal_page("RELOAD PARAMETERS")) << "the presented frame is the fatal page";
    EXPECT_FALSE(shown == expected_fatal_page("CHECK SERIAL")) << "and its reason is the one drawn";
}
