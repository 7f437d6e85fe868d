// display.h - the back buffer and the framebuffer device behind it.
//
// Every primitive draws into screen_back_buffer; nothing reaches the display
// until fb_present copies the buffer into the mapped frame memory. When the
// device cannot be opened or mapped the engine keeps drawing into the back
// buffer and presenting and blanking do nothing. The device itself is reached
// only through platform/framebuffer.h.
#pragma once

#include <array>
#include <cstdint>
#include <linux/fb.h>

inline constexpr int SCREEN_WIDTH = 800;
inline constexpr int SCREEN_HEIGHT = 480;
inline constexpr std::size_t SCREEN_FRAME_BYTES = SCREEN_WIDTH * SCREEN_HEIGHT * 2; // 768,000

// Pixels: bits 0-4 red, 5-9 green, 10-14 blue, bit 15 ignored.
inline constexpr std::uint16_t COLOUR_BLACK = 0x0000;
inline constexpr std::uint16_t COLOUR_WHITE = 0x7FFF;

// u16[480][800], row-major, 1,600 bytes a row.
extern std::array<std::array<std::uint16_t, SCREEN_WIDTH>, SCREEN_HEIGHT> screen_back_buffer;

struct FbState {
    int fd;                       // -1 while closed
    void *memory;                 // the mapped frame memory, or MAP_FAILED
    fb_fix_screeninfo fixed;      // as read from the device (zeroed first)
    fb_var_screeninfo variable;
    const void *source;           // what fb_present copies: always screen_back_buffer
};
extern FbState fb_state;

int fb_ready();
int fb_open();
int fb_activate(int force);
int fb_init();
int fb_present();
int fb_close();

// Start-up of the screen engine: draw origin, framebuffer, clip, page state.
void gui_init();
