// display.cpp - the back buffer and the framebuffer device behind it.
//
// fb_present copies at most one back buffer (768,000 bytes), whatever frame
// memory length the device reports, and writes nothing while the device is not
// open and mapped: a failed mapping leaves fb_ready false and the engine goes
// on drawing into the back buffer.
#include "screen/display.h"

#include "platform/framebuffer.h"
#include "screen/graphics.h"
#include "screen/page_engine.h"

#include <algorithm>
#include <cstring>
#include <sys/mman.h>

std::array<std::array<std::uint16_t, SCREEN_WIDTH>, SCREEN_HEIGHT> screen_back_buffer{};
FbState fb_state{-1, MAP_FAILED, {}, {}, nullptr};

namespace {

constexpr long kBlankPowerdown = 10;

std::size_t mapped_length() { return fb_state.fixed.smem_len; }

} // namespace

int fb_ready() { return fb_state.fd >= 0 && fb_state.memory != MAP_FAILED && fb_state.memory != nullptr; }

int fb_open()
{
    if (fb_state.fd >= 0)
        (void)fb_close();
    fb_state.fd = fbdev_open("/dev/fb0");
    fb_state.memory = MAP_FAILED;
    if (fb_state.fd < 0)
        return 0;
    std::memset(&fb_state.fixed, 0, sizeof fb_state.fixed);
    std::memset(&fb_state.variable, 0, sizeof fb_state.variable);
    (void)fbdev_ioctl(fb_state.fd, FB_GET_FSCREENINFO, &fb_state.fixed);
    (void)fbdev_ioctl(fb_state.fd, FB_GET_VSCREENINFO, &fb_state.variable);
    fb_state.memory = fbdev_map(fb_state.fd, mapped_length());
    if (fb_state.memory == MAP_FAILED) {
        // Without frame memory there is nothing to present to: give the device up.
        (void)fbdev_close(fb_state.fd);
        fb_state.fd = -1;
        return 0;
    }
    return 1;
}

int fb_activate(int force)
{
    if (!fb_ready())
        return 0;
    fb_state.variable.activate = force ? FB_ACTIVATE_FORCE : FB_ACTIVATE_NOW;
    (void)fbdev_ioctl(fb_state.fd, FB_PUT_VSCREENINFO, &fb_state.variable);
    return 1;
}

int fb_init()
{
    (void)fb_open();
    if (fb_ready())
        std::memset(fb_state.memory, 0, mapped_length());
    fb_state.source = screen_back_buffer.data();
    (void)fb_activate(1);
    return fb_ready();
}

int fb_present()
{
    if (!fb_ready() || !fb_state.source)
        return 0;
    fbdev_present(fb_state.memory, fb_state.source, std::min(mapped_length(), SCREEN_FRAME_BYTES));
    return 1;
}

int fb_close()
{
    if (!fb_ready())
        return 0;
    (void)fbdev_unmap(fb_state.memory, mapped_length());
    fb_state.memory = MAP_FAILED;
    (void)fbdev_blank(fb_state.fd, kBlankPowerdown);
    const int result = fbdev_close(fb_state.fd);
    fb_state.fd = -1;
    return result;
}

void gui_init()
{
    draw_origin_x = 0;
    draw_origin_y = 0;
    (void)fb_init();
    clip_reset();
    reset_page_state();
    drawing_enabled = 1;
    list_row_callback = nullptr;
    set_text_layer(0);
}
