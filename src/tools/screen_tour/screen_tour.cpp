// screen_tour.cpp - shows the maintenance tools' 25 screens one after the other.
//
//   screen_tour [SCREEN...]
//
// Each screen is drawn with the texts that updater or relayprog give it and
// presented; "screen N NAME shown" on standard output says so. It stays until
// a key of the panel is pressed or a touch is held on the screen (on the
// three question screens a touch on a button, or the encoder, moves the focus
// first; a key then goes on). With screen numbers only those are shown. The
// small screens that others place (the strips, the bands, the boxes, the
// warning image) are drawn at the place their page puts them, over the page
// they belong to, so that each can be seen doing its part. The program runs
// on the board root like the tools (PANEL_ROOT on a PC) and leaves the
// backlight off at its end.
#include "platform/clock.h"
#include "platform/process.h"
#include "tools/minigui/tools_devices.h"
#include "tools/minigui/tools_screens.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Step {
    int screen;
    const char *name;
    std::vector<int> base;  // screens drawn first, in order
    int origin_x, origin_y; // where the screen's page places it
    int focus;
};

const std::array<Step, TOOL_SCREEN_COUNT> kSteps = {{
    {SCR_ASK_UPDATE, "SCR_ASK_UPDATE", {}, 0, 0, 0},
    {SCR_ASK_PARAMS, "SCR_ASK_PARAMS", {}, 0, 0, 1},
    {SCR_CALIB_TEXT, "SCR_CALIB_TEXT", {}, 0, 0, -1},
    {SCR_RELAY_CHECK, "SCR_RELAY_CHECK", {}, 0, 0, -1},
    {SCR_CALIB_CROSS, "SCR_CALIB_CROSS", {SCR_CALIB_TEXT}, 0, 0, -1},
    {SCR_CALIB_CROSS_ERASE, "SCR_CALIB_CROSS_ERASE", {SCR_CALIB_TEXT, SCR_CALIB_CROSS}, 0, 0, -1},
    {SCR_ASK_ERASE, "SCR_ASK_ERASE", {}, 0, 0, 0},
    {SCR_ERASE_PROGRESS, "SCR_ERASE_PROGRESS", {}, 0, 0, -1},
    {SCR_CRITICAL, "SCR_CRITICAL", {}, 0, 0, -1},
    {SCR_PRODUCT_STRIP, "SCR_PRODUCT_STRIP", {}, 240, 150, -1},
    {SCR_TITLE_STRIP, "SCR_TITLE_STRIP", {}, 240, 200, -1},
    {SCR_PLEASE_WAIT, "SCR_PLEASE_WAIT", {SCR_RELAY_CHECK}, 0, 0, -1},
    {SCR_PLEASE_WAIT_CLEAR, "SCR_PLEASE_WAIT_CLEAR", {SCR_RELAY_CHECK}, 0, 0, -1},
    {SCR_WARNING_CLEAR, "SCR_WARNING_CLEAR", {SCR_RELAY_CHECK}, 240, 483, -1},
    {SCR_WARNING_IMAGE, "SCR_WARNING_IMAGE", {SCR_RELAY_CHECK}, 240, 483, -1},
    {SCR_BOX_OFF, "SCR_BOX_OFF", {SCR_CALIB_TEXT, SCR_CALIB_SAMPLE}, 150, 685, -1},
    {SCR_BOX_ON, "SCR_BOX_ON", {SCR_CALIB_TEXT, SCR_CALIB_SAMPLE}, 150, 685, -1},
    {SCR_SUMMARY, "SCR_SUMMARY", {}, 0, 0, -1},
    {SCR_PROGRESS_PERCENT, "SCR_PROGRESS_PERCENT", {SCR_RELAY_UPDATE}, 0, 580, -1},
    {SCR_TWO_LINES, "SCR_TWO_LINES", {SCR_RELAY_UPDATE}, 0, 580, -1},
    {SCR_CALIB_SAMPLE, "SCR_CALIB_SAMPLE", {SCR_CALIB_TEXT}, 0, 0, -1},
    {SCR_UPDATING, "SCR_UPDATING", {}, 0, 0, -1},
    {SCR_RELAY_UPDATE, "SCR_RELAY_UPDATE", {}, 0, 0, -1},
    {SCR_MAIN_RESTORE, "SCR_MAIN_RESTORE", {}, 0, 0, -1},
    {SCR_DB_RESTORE, "SCR_DB_RESTORE", {}, 0, 0, -1},
}};

const TouchZone kQuestionZones[2] = {{20, 600, 220, 660}, {260, 600, 460, 660}};
const TouchZone kWholeScreen[1] = {{0, 0, UI_WIDTH - 1, UI_HEIGHT}};

void messages(const char *m1, const char *m2, const char *m3, const char *m4, const char *m5, const char *m6)
{
    ScreenTextLines &t = screen_text_lines;
    set_text_line(t.msg_line_1, m1);
    set_text_line(t.msg_line_2, m2);
    set_text_line(t.msg_line_3, m3);
    set_text_line(t.msg_line_4, m4);
    set_text_line(t.msg_line_5, m5);
    set_text_line(t.msg_line_6, m6);
}

// The texts each program writes before it shows the screen.
void set_texts(int screen)
{
    ScreenTextLines &t = screen_text_lines;
    const bool relay = screen == SCR_RELAY_CHECK || screen == SCR_RELAY_UPDATE || screen == SCR_PLEASE_WAIT ||
                       screen == SCR_PLEASE_WAIT_CLEAR || screen == SCR_WARNING_CLEAR || screen == SCR_WARNING_IMAGE ||
                       screen == SCR_PROGRESS_PERCENT || screen == SCR_TWO_LINES;
    set_text_line(t.line_product, "KELVRA VERSION");
    set_text_line(t.line_title, "SOFTWARE UPDATER");
    set_text_line(t.line_board, relay ? "RELAY PC BOARD" : "LCD BOARD");
    set_text_line(t.line_version, relay ? "VER132REV006" : "VER133REV012");
    set_text_line(t.line_blank, "");
    set_text_line(t.line_erase_title, "ERASE SERIAL FLASH");
    messages("", "", "", "", "", "");
    t.relay_alarm_view = 0;
    t.relay_message_mode = 0;
    t.sample_ok = 0;
    t.sample_count = 0;
    t.cross_u = 240; // the centre target
    t.cross_v = 400;
    switch (screen) {
    case SCR_CALIB_TEXT:
    case SCR_CALIB_CROSS:
    case SCR_CALIB_CROSS_ERASE:
        messages("Calibrate Touch", "Press in center of", "cross to calibrate", "Don't move and wait", "red box light on", "");
        break;
    case SCR_CALIB_SAMPLE:
        messages("Calibrate Touch", "Press in center of", "cross to calibrate", "Don't move and wait", "red box light on",
                 "Sample OK. Release");
        t.sample_count = 25;
        t.sample_ok = 1;
        break;
    case SCR_BOX_ON:
        messages("Calibrate Touch", "Press in center of", "cross to calibrate", "Don't move and wait", "red box light on", "");
        t.sample_count = 15;
        break;
    case SCR_BOX_OFF:
        messages("Calibrate Touch", "Press in center of", "cross to calibrate", "Don't move and wait", "red box light on",
                 "Sample OK. Release");
        t.sample_count = 25;
        t.sample_ok = 1;
        break;
    case SCR_RELAY_CHECK:
        t.relay_message_mode = 1;
        messages("Waiting for boot", "Board in bootloader mode", "", "", "", "");
        break;
    case SCR_PLEASE_WAIT:
    case SCR_WARNING_CLEAR:
        t.relay_alarm_view = 1; // the page shows the empty band and the image; the screen puts the other back
        t.relay_message_mode = 1;
        messages("Trying to find software version", "Timeout connection", "", "", "", "");
        break;
    case SCR_PLEASE_WAIT_CLEAR:
    case SCR_WARNING_IMAGE:
        t.relay_message_mode = 1;
        messages("Check power supply", "relay PC board", "", "", "", "");
        break;
    case SCR_PROGRESS_PERCENT:
        t.relay_message_mode = 1;
        t.sample_count = 66;
        messages("Sending file completed", "Waiting for program", "", "", "", "");
        break;
    case SCR_TWO_LINES:
        t.sample_count = 66;
        messages("Waiting for", "erasing flash", "", "", "", "");
        break;
    case SCR_RELAY_UPDATE:
        t.sample_count = 7;
        messages("", "Waiting for program", "", "", "", "");
        break;
    case SCR_ERASE_PROGRESS:
        messages("Please wait", "Erasing...", "", "", "", "");
        break;
    case SCR_CRITICAL:
        messages("Found a critical error", "cannot start the oven", "Please load into USB stick", "new process files",
                 "and restart the oven", "");
        break;
    case SCR_SUMMARY:
        messages("Update completed", "Disconnect USB stick", "and reboot the oven", "", "", "");
        break;
    case SCR_UPDATING:
        messages("......", "Process MD5 error", "", "", "", "");
        break;
    case SCR_MAIN_RESTORE:
    case SCR_DB_RESTORE:
        messages("", "", ".....", "", "", "");
        break;
    default:
        break;
    }
}

void show_step(const Step &s)
{
    set_texts(s.screen);
    reset_widget_slots();
    for (int b : s.base)
        show_screen(b, -1, 1);
    ui_origin_x = static_cast<std::int16_t>(s.origin_x);
    ui_origin_y = static_cast<std::int16_t>(s.origin_y);
    show_screen(s.screen, s.focus, 1);
    ui_origin_x = ui_origin_y = 0;
    refresh_screen();
    std::printf("screen %d %s shown\n", s.screen, s.name);
    std::fflush(stdout);
}

bool is_question(int screen) { return screen == SCR_ASK_UPDATE || screen == SCR_ASK_PARAMS || screen == SCR_ASK_ERASE; }

// Polls until the next screen is asked for.
void wait_for_next(const Step &s)
{
    ToolsInputState &in = tools_input;
    const bool question = is_question(s.screen);
    in.touch_zones = question ? kQuestionZones : kWholeScreen;
    in.zone_count = question ? 2 : 1;
    in.input_enabled = 1;
    for (;;) {
        (void)watchdog_ioctl(0);
        poll_input_devices();
        bool next = false;
        const bool touch_held = (in.touch_flags & TOOLS_INPUT_EVENT) && (in.touch_flags & TOOLS_INPUT_ACTIVE) &&
                                in.touch_zone >= 0 && in.touch_zone < in.zone_count;
        if (touch_held) {
            if (question) {
                (void)set_button_focus(in.touch_zone);
                refresh_screen();
                std::printf("focus %d\n", focused_button);
                std::fflush(stdout);
            } else {
                next = true;
            }
        }
        if (question && in.encoder_steps != 0) {
            (void)(in.encoder_steps > 0 ? focus_next_button() : focus_prev_button());
            refresh_screen();
            std::printf("focus %d\n", focused_button);
            std::fflush(stdout);
        }
        if ((in.key_flags & TOOLS_INPUT_EVENT) && (in.key_flags & TOOLS_INPUT_ACTIVE) && in.key_code != 0)
            next = true;
        in.encoder_delta = 0;
        clear_key_events();
        clear_touch_events();
        if (next)
            return;
        clock_sleep_us(2000);
    }
}

} // namespace

int main(int argc, char **argv)
{
    platform_init();
    std::vector<int> screens;
    for (int i = 1; i < argc; ++i) {
        char *end = nullptr;
        const long n = std::strtol(argv[i], &end, 10);
        if (!end || *end || n < 0 || n >= TOOL_SCREEN_COUNT) {
            std::fprintf(stderr, "usage: screen_tour [SCREEN...] (screens 0 to 24)\n");
            return 2;
        }
        screens.push_back(static_cast<int>(n));
    }
    if (screens.empty())
        for (int n = 0; n < TOOL_SCREEN_COUNT; ++n)
            screens.push_back(n);

    (void)watchdog_ioctl(2);
    init_display();
    open_input_devices();
    (void)backlight_ioctl(1, 100);
    for (int n : screens) {
        const Step &s = kSteps[static_cast<std::size_t>(n)];
        show_step(s);
        wait_for_next(s);
    }
    (void)backlight_ioctl(2, 0);
    close_touch_device();
    std::printf("tour ended\n");
    return 0;
}
