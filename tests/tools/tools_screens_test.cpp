// The tools' screens: the button focus, the kept widgets that a refresh draws
// from the current variables, the slots kept by clear = 0, progress children
// that stop drawing before the parent's last frame, and the backlight and
// watchdog helpers.
#include "tools_test_support.h"

#include "platform/framebuffer.h"
#include "tools/minigui/tools_devices.h"
#include "tools/minigui/tools_screens.h"

#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class ToolsScreens : public ::testing::Test {
protected:
    // The root member is built before SetUp runs, so the library starts each test on a new
    // directory tree.
    void SetUp() override { fresh_library(root); }
    // Inside the START UPDATE and NO UPDATE buttons: blue when focused, grey otherwise.
    static std::uint16_t button(int n) { return back_buffer_at(n == 0 ? 24 : 264, 604); }
    TempRoot root;
};

// A script with one button, number 1 (a text in a box).
std::vector<std::uint8_t> one_button_script()
{
    // First variable index 0 in two bytes, low byte first, then a count of one command.
    std::vector<std::uint8_t> s = {0, 0, 1};
    // Colour choices are three bits wide. The first two share a byte with the alignment in bits 6
    // and 7; the other two sit in bits 1 to 3 and 4 to 6 of theirs.
    const int colours_ab = COLOUR_INLINE | (COLOUR_INLINE << 3) | (int{ALIGN_LEFT} << 6);
    const int colours_cd = (COLOUR_INLINE << 1) | (COLOUR_INLINE << 4);
    // These seven header bytes decide which optional fields follow, so a flag changed here needs
    // its bytes added or removed below.
    const std::uint8_t h[] = {static_cast<std::uint8_t>(int{WIDGET_TEXT} | int{H0_TEXT_BOX}), 0, H2_X | H2_Y, static_cast<std::uint8_t>(colours_ab), H4_BUTTON,
                              static_cast<std::uint8_t>(colours_cd), 0};
    s.insert(s.end(), h, h + 7);
    for (char c : std::string("OK"))
        s.push_back(static_cast<std::uint8_t>(c));
    // The text has no length field; the reader scans to this zero.
    s.push_back(0);
    const std::uint16_t fields[] = {TOOLS_BLUE, TOOLS_YELLOW, TOOLS_LIGHT_GREY, TOOLS_BLUE};
    s.push_back(0);    // font
    s.push_back(0xFF); // style
    for (std::uint16_t c : fields) {
        s.push_back(static_cast<std::uint8_t>(c & 0xFF));
        s.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    const std::uint8_t box_and_place[] = {100, 0, 30, 10, 20, 0, 100, 0, 1};
    // Four bytes for the box, x = 20, y = 100, and last the button number 1 that H4_BUTTON calls
    // for.
    s.insert(s.end(), box_and_place, box_and_place + 9);
    return s;
}

} // namespace

TEST_F(ToolsScreens, FocusMovesBetweenTheTwoButtons)
{
    // The second argument is the button to focus, -1 for none, and the third is clear.
    show_screen(SCR_ASK_UPDATE, -1, 1);
    EXPECT_EQ(focused_button, -1);
    EXPECT_EQ(focus_enabled, 0);
    EXPECT_EQ(button(0), TOOLS_LIGHT_GREY);
    EXPECT_EQ(button(1), TOOLS_LIGHT_GREY);

    // The first step forward focuses button 0.
    EXPECT_EQ(focus_next_button(), 1);
    EXPECT_EQ(focused_button, 0);
    EXPECT_EQ(button(0), TOOLS_BLUE);
    EXPECT_EQ(focus_next_button(), 1);
    EXPECT_EQ(focused_button, 1);
    EXPECT_EQ(button(0), TOOLS_LIGHT_GREY);
    EXPECT_EQ(button(1), TOOLS_BLUE);
    // Focus does not wrap round: at either end the step returns 0 and the focused button stays as
    // it was.
    EXPECT_EQ(focus_next_button(), 0) << "nothing after button 1";
    EXPECT_EQ(focused_button, 1);
    EXPECT_EQ(focus_prev_button(), 1);
    EXPECT_EQ(focus_prev_button(), 0) << "nothing before button 0";
    EXPECT_EQ(focused_button, 0);
    EXPECT_EQ(set_button_focus(5), 0);
    EXPECT_EQ(focused_button, 0);
    // A return of 0 does not always mean nothing changed. Number 5 left the focus alone, while -1
    // also returns 0 but drops the focus and redraws button 0 in grey.
    EXPECT_EQ(set_button_focus(-1), 0);
    EXPECT_EQ(focused_button, -1);
    EXPECT_EQ(button(0), TOOLS_LIGHT_GREY);

    // Shown with a focus, that button is drawn focused.
    show_screen(SCR_ASK_PARAMS, 1, 1);
    EXPECT_EQ(focused_button, 1);
    EXPECT_EQ(focus_enabled, 1);
    EXPECT_EQ(button(1), TOOLS_BLUE);
    EXPECT_EQ(button(0), TOOLS_LIGHT_GREY);
}

TEST_F(ToolsScreens, AScreenWithOneButton)
{
    // The script is run directly, without show_screen and its clear, so the slots are emptied
    // here; otherwise the check that button 0 is unused could see an older entry.
    reset_widget_slots();
    // Keep this vector alive to the end of the test, because each focus change below draws the
    // button again from that text.
    const std::vector<std::uint8_t> script = one_button_script(); // the button's text stays in the script
    run_screen_script(script, DRAW_AS_SHOWN);
    ASSERT_EQ(button_slots[1].used, 1);
    EXPECT_EQ(button_slots[0].used, 0);
    EXPECT_EQ(set_button_focus(0), 0) << "button 0 does not exist";
    EXPECT_EQ(focused_button, -1);
    EXPECT_EQ(focus_next_button(), 1) << "the missing button 0 is skipped";
    EXPECT_EQ(focused_button, 1);
    EXPECT_EQ(back_buffer_at(110, 75), TOOLS_BLUE) << "the button's box in its focused background";
    EXPECT_EQ(focus_prev_button(), 0);
    EXPECT_EQ(focused_button, 1);
}

TEST_F(ToolsScreens, RefreshDrawsKeptWidgetsFromTheirCurrentValues)
{
    set_text_line(screen_text_lines.msg_line_1, "...........");
    show_screen(SCR_UPDATING, -1, 1);
    refresh_screen();
    const std::vector<std::uint16_t> eleven = back_buffer_copy();
    set_text_line(screen_text_lines.msg_line_1, ".");
    show_screen(SCR_UPDATING, -1, 1);
    refresh_screen();
    const std::vector<std::uint16_t> one = back_buffer_copy();
    // If both pictures were equal, the comparisons after this line would prove nothing.
    ASSERT_NE(eleven, one);

    // The same screen, only the variable changed between two refreshes.
    set_text_line(screen_text_lines.msg_line_1, "...........");
    refresh_screen();
    EXPECT_EQ(back_buffer_copy(), eleven);
    // The frame is read as bytes, so each 16-bit pixel is split low byte first before comparing.
    EXPECT_EQ(read_frame(root), [&] {
        std::vector<std::uint8_t> bytes;
        for (std::uint16_t p : eleven) {
            bytes.push_back(static_cast<std::uint8_t>(p & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(p >> 8));
        }
        return bytes;
    }()) << "the refresh presents the whole back buffer";
    // Going from eleven dots to one shows that a refresh paints the box background too; without it
    // ten old dots would remain.
    set_text_line(screen_text_lines.msg_line_1, ".");
    refresh_screen();
    EXPECT_EQ(back_buffer_copy(), one) << "the box covers the longer text";

    // A kept switch follows its variable: the sample box's indicator boxes.
    show_screen(SCR_CALIB_SAMPLE, -1, 1);
    EXPECT_EQ(back_buffer_at(150, 685), TOOLS_LIGHT_GREY);
    screen_text_lines.sample_ok = 1;
    refresh_screen();
    EXPECT_EQ(back_buffer_at(150, 685), TOOLS_RED);
    EXPECT_EQ(back_buffer_at(330, 685), TOOLS_RED);
    // Each used flag adds 1, so the sum is the number of occupied slots after clear = 1 and one
    // refresh.
    int kept = 0;
    for (const WidgetSlot &s : widget_slots)
        kept += s.used;
    EXPECT_EQ(kept, 4) << "count, two switches, msg_line_6; a refresh keeps nothing new";
}

TEST_F(ToolsScreens, ClearZeroKeepsThePreviousScreensWidgets)
{
    // The box of screen 21's msg_line_2: 400 wide centred at (240, 670).
    auto msg_line_2_box = [] {
        std::vector<std::uint16_t> out;
        for (int x = 40; x < 440; ++x)
            for (int y = 647; y < 678; ++y)
                out.push_back(back_buffer_at(x, y));
        return out;
    };
    set_text_line(screen_text_lines.msg_line_2, "Shutdown ERROR");
    show_screen(SCR_UPDATING, -1, 1);
    refresh_screen();
    const std::vector<std::uint16_t> before = msg_line_2_box();
    screen_text_lines.cross_u = 240;
    screen_text_lines.cross_v = 100;
    show_screen(SCR_CALIB_CROSS, -1, 0);
    // The text changes only after the new screen is shown, so the refresh alone can bring it into
    // the box, and only through a slot kept from screen 21.
    set_text_line(screen_text_lines.msg_line_2, "Update 3 of 4");
    refresh_screen();
    EXPECT_NE(msg_line_2_box(), before) << "screen 21's msg_line_2 is drawn again with its new text";

    set_text_line(screen_text_lines.msg_line_2, "Shutdown ERROR");
    show_screen(SCR_UPDATING, -1, 1);
    refresh_screen();
    show_screen(SCR_CALIB_CROSS, -1, 1);
    set_text_line(screen_text_lines.msg_line_2, "Update 3 of 4");
    refresh_screen();
    // Clearing drops the slots but leaves the old pixels in this area, so an unchanged box means
    // that nothing drew msg_line_2 again.
    EXPECT_EQ(msg_line_2_box(), before) << "with clear = 1 the old widgets are gone";
}

TEST_F(ToolsScreens, AStoppedProgressChildDrawsNoMore)
{
    // The screen is shown before the fork, so the child starts with the kept widgets and can
    // refresh at once.
    show_screen(SCR_UPDATING, -1, 1);
    refresh_screen();
    const pid_t child = fork();
    // This branch never leaves its loop, so the child cannot run on into the parent's checks; only
    // a signal ends it.
    if (child == 0) {
        // A progress child: the dots and a refresh, for ever.
        for (int n = 0;; n = (n + 1) % 11) {
            set_text_line(screen_text_lines.msg_line_1, std::string(static_cast<std::size_t>(n + 1), '.').c_str());
            refresh_screen();
        }
    }
    // A failed fork gives -1, which must not be passed on as a process number.
    ASSERT_GT(child, 0);
    // The parent goes on: its own last frame.
    set_text_line(screen_text_lines.msg_line_2, "Update completed");
    set_text_line(screen_text_lines.msg_line_1, "");
    const int status = stop_progress_child(child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    // Signal 0 only asks whether the process exists. An ended child that nobody has waited for
    // would still be found, so ESRCH proves that the wait took place.
    EXPECT_EQ(kill(child, 0), -1);
    EXPECT_EQ(errno, ESRCH) << "the child is gone, not only signalled";
    refresh_screen();
    std::vector<std::uint8_t> mine;
    for (std::uint16_t p : back_buffer_copy()) {
        mine.push_back(static_cast<std::uint8_t>(p & 0xFF));
        mine.push_back(static_cast<std::uint8_t>(p >> 8));
    }
    // A frame from the child after the parent's refresh would differ from the parent's own buffer.
    EXPECT_EQ(read_frame(root), mine);
    EXPECT_EQ(stop_progress_child(child), -1) << "a child that was waited for is not waited for twice";
}

TEST_F(ToolsScreens, BacklightAndWatchdog)
{
    DeviceStandin *light = root.device("/dev/lcdlight");
    EXPECT_EQ(backlight_ioctl(1, 100), 0);
    EXPECT_EQ(light->last_request, 1);
    EXPECT_EQ(light->last_arg, 100);
    EXPECT_EQ(backlight_ioctl(2, 0), 0);
    EXPECT_EQ(light->last_request, 2);

    // Without the device the program goes on without the backlight.
    unlink(root.host("/dev/lcdlight").c_str());
    // Capturing must begin before the call, since the message is written during it.
    testing::internal::CaptureStderr();
    EXPECT_EQ(backlight_ioctl(1, 100), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("/dev/lcdlight: No such file or directory"),
              std::string::npos);

    DeviceStandin *dog = root.device("/dev/wd_lh");
    struct Case {
        int command;
        int fail_request;
        int request, arg;
    };
    // With -1 no request is made to fail. Command 3 sends request 3 with argument 10; when that
    // fails, as in the fifth row, request 0 follows with the same 10. Commands 0, 1 and 2 all end
    // in request 2.
    const Case cases[] = {{0, -1, 2, 0}, {1, -1, 2, 0}, {2, -1, 2, 0}, {3, -1, 3, 10}, {3, 3, 0, 10}, {7, -1, 7, 0}};
    for (const Case &c : cases) {
        // Set again for each row, so the failure of the fifth row does not reach command 7.
        dog->fail_request = c.fail_request;
        (void)watchdog_ioctl(c.command);
        EXPECT_EQ(dog->last_request, c.request) << c.command;
        EXPECT_EQ(dog->last_arg, c.arg) << c.command;
    }
}
