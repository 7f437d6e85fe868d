// tools_graphics.h - the tools' raster layer: the panel's framebuffer, the
// back buffer every drawing goes to, the portrait-to-panel rotation, the clip
// and the drawing primitives of the screen scripts.
//
// The tools draw a portrait interface of 480 x 800 (x 0-479, y 0-799) on the
// 800 x 480 landscape panel: user-interface (x, y) is panel row x + origin x
// and panel column 799 - origin y - y. Pixels are 15-bit colours, red in bits
// 0-4, green 5-9, blue 10-14. Nothing reaches the panel until
// flush_back_buffer copies the whole back buffer; a framebuffer that is
// missing or holds less than one frame is refused and nothing is drawn on it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <linux/fb.h>

inline constexpr int PANEL_COLUMNS = 800; // panel x
inline constexpr int PANEL_ROWS = 480;    // panel y
inline constexpr int UI_WIDTH = 480;      // user-interface x
inline constexpr int UI_HEIGHT = 800;     // user-interface y
inline constexpr std::size_t BACK_BUFFER_BYTES = PANEL_COLUMNS * PANEL_ROWS * 2; // 768,000

// A colour argument that draws nothing (ellipse border or fill, a text's background).
inline constexpr std::uint32_t NO_COLOUR = 0x10000000;

// The panel's frame in its own layout: 480 rows of 800 pixels.
extern std::array<std::array<std::uint16_t, PANEL_COLUMNS>, PANEL_ROWS> back_buffer;

// Per panel row the smallest and largest column drawn since the rows were last
// marked clean (-1 when clean). Kept for the primitives; the flush copies all.
struct DirtySpan {
    std::int16_t first, last;
};
extern std::array<DirtySpan, PANEL_ROWS> dirty_rows;

// A rectangle of panel coordinates, bounds included.
struct PanelRect {
    std::int16_t first_column, last_column, first_row, last_row;
};

// Every primitive draws only inside the clip rectangle (panel coordinates);
// `empty` set draws nothing at all.
struct ClipArea {
    PanelRect rect;
    std::uint8_t empty;
};
extern ClipArea clip_area;

// The drawing origin in user-interface coordinates (moved by screen scripts).
extern std::int16_t ui_origin_x, ui_origin_y;

struct ToolsFramebuffer {
    int fd;               // -1 while closed
    void *memory;         // the mapped frame memory, MAP_FAILED while not mapped
    std::size_t length;   // the mapping's length (the fixed information's)
    fb_fix_screeninfo fixed;
    fb_var_screeninfo variable;
    const void *source;   // the buffer flush_back_buffer copies
};
extern ToolsFramebuffer tools_fb;

// An image record of tools_image_table: n, m, then m stored rows of n pixels,
// stored rotated for the panel: a stored row is one screen column (one panel
// row), its first pixel at the bottom; n is the height on screen, m the width.
inline int image_height(const std::uint16_t *image) { return image[0]; }
inline int image_width(const std::uint16_t *image) { return image[1]; }

// Closes an open framebuffer first; opens "/dev/fb0", reads its screen
// information and maps its frame memory. 1 on success; 0 (with a message on
// the console) when it cannot be opened or mapped or holds less than one frame.
int open_framebuffer();
// open_framebuffer, the frame memory cleared, the back buffer made the source
// and the mode written back (activate forced). 1 when the panel can be drawn.
int init_framebuffer();
// Copies the whole back buffer to the panel; nothing while it is not mapped.
void flush_back_buffer();

// A glyph record (tools_text.h) in one colour with (x, y) the top left of its
// line box; only set bits are drawn.
void render_glyph(int x, int y, std::uint16_t colour, const std::uint8_t *glyph);
// An image with its top-left corner at (x, y); with `windowed` only the part
// inside the panel rectangle `window`; pixels equal to `transparent` are
// skipped (-1 draws every pixel). The watchdog is called for every row drawn.
void render_bitmap(const std::uint16_t *image, int x, int y, const PanelRect *window, int transparent,
                   int windowed);
void invert_rect(int x0, int y0, int x1, int y1);
void plot_line(int x0, int y0, int x1, int y1, std::uint16_t colour);
// The same, a pixel drawn where the 8-bit pattern has a set bit (bit i for the
// i-th pixel, repeating).
void plot_dashed_line(int x0, int y0, int x1, int y1, std::uint8_t pattern, std::uint16_t colour);
// Centre (x, y), radii rx and ry; NO_COLOUR for no border or no fill.
void plot_ellipse(int x, int y, int rx, int ry, std::uint32_t border, std::uint32_t fill);
void plot_rect(int x0, int y0, int x1, int y1, std::uint16_t colour);
void plot_filled_rect(int x0, int y0, int x1, int y1, std::uint16_t colour);

// Operations that no program calls.
int framebuffer_ready();
int framebuffer_blank(int how);
int close_framebuffer();
int apply_framebuffer_mode(int force);
int clip_rect_to_view(PanelRect &rect); // 0 when nothing of it is left
void clip_full_screen();
void set_clip_rect(int x0, int y0, int x1, int y1); // user-interface corners
void mark_all_clean();
void mark_rect_dirty(const PanelRect &rect);
void clear_back_buffer(); // white, all dirty
void put_pixel(int x, int y, std::uint16_t colour);
std::uint16_t get_pixel(int x, int y); // 0 outside the panel
void plot_hline(int x0, int x1, int y, std::uint16_t colour);
void plot_vline(int x, int y0, int y1, std::uint16_t colour);
void plot_circle(int x, int y, int radius, std::uint32_t border, std::uint32_t fill);
void plot_framed_rect(int x0, int y0, int x1, int y1, std::uint16_t border, std::uint16_t fill);
void show_image(int number, int x, int y, int transparent);
void show_image_ptr(const std::uint16_t *image, int x, int y, int transparent);
void show_image_window(int number, int x, int y, const PanelRect &window, int transparent);
void show_image_ptr_window(const std::uint16_t *image, int x, int y, const PanelRect &window, int transparent);
