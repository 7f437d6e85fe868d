// tools_graphics.cpp - back buffer, rotation, clip and primitives of the tools.
//
// Every primitive rotates its user-interface coordinates onto the panel,
// orders and clips them to the clip rectangle (itself always inside the panel)
// and only then writes, so no call can write outside the back buffer. The
// frame memory is written by flush_back_buffer alone, and only while a mapping
// of at least one whole frame exists.
#include "tools/minigui/tools_graphics.h"

#include "platform/framebuffer.h"
#include "tools/minigui/tools_devices.h"
#include "tools/minigui/tools_scripts.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>

// Draws into a back buffer in memory and copies it to the mapped frame memory on request. The
// primitives share the origin, the clip area and the dirty spans kept in these globals: x plus the
// origin picks a panel row, y a column counted back from the right edge. init_framebuffer must run
// before the first flush, because it sets the source that the flush copies. When the device cannot
// be opened, drawing still works on the back buffer and the flush does nothing.
std::array<std::array<std::uint16_t, PANEL_COLUMNS>, PANEL_ROWS> back_buffer{};
// A span of -1 marks a clean row. Zero-filled spans would instead claim that column 0 of each row
// had changed, hence the initialiser.
std::array<DirtySpan, PANEL_ROWS> dirty_rows = [] {
    std::array<DirtySpan, PANEL_ROWS> rows{};
    rows.fill({-1, -1});
    return rows;
}();
// Held in panel columns and rows, with the origin already added, so a later change of the origin
// does not move a clip rectangle that is already set.
ClipArea clip_area{{0, PANEL_COLUMNS - 1, 0, PANEL_ROWS - 1}, 0};
std::int16_t ui_origin_x = 0, ui_origin_y = 0;
// The descriptor -1 and MAP_FAILED together stand for the closed state that framebuffer_ready and
// close_framebuffer test.
ToolsFramebuffer tools_fb{-1, MAP_FAILED, 0, {}, {}, nullptr};

namespace {

constexpr std::uint32_t kActivateForce = 128;

int panel_row(int x) { return x + ui_origin_x; }
// With a zero origin, y = 0 lands on the last column and growing y moves to lower columns. This is
// why rotate_rect takes the first column from the larger y.
int panel_column(int y) { return PANEL_COLUMNS - 1 - ui_origin_y - y; }

void widen_dirty(int row, int first, int last)
{
    // One span per row, so separate changes merge with the gap between them: 10..20 widened by
    // 50..60 becomes 10..60.
    DirtySpan &d = dirty_rows[static_cast<std::size_t>(row)];
    if (d.first < 0 || first < d.first)
        d.first = static_cast<std::int16_t>(first);
    if (d.last < 0 || last > d.last)
        d.last = static_cast<std::int16_t>(last);
}

bool inside_clip(int row, int column)
{
    const PanelRect &c = clip_area.rect;
    return !clip_area.empty && row >= c.first_row && row <= c.last_row && column >= c.first_column &&
           column <= c.last_column;
}

void set_panel_pixel(int row, int column, std::uint16_t colour)
{
    // Pixels outside the clip are dropped silently, so callers such as render_glyph and put_pixel
    // need no bounds check of their own.
    if (!inside_clip(row, column))
        return;
    back_buffer[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = colour;
    widen_dirty(row, column, column);
}

// The panel rectangle of user-interface corners in any order.
PanelRect rotate_rect(int x0, int y0, int x1, int y1)
{
    const int r0 = panel_row(std::min(x0, x1)), r1 = panel_row(std::max(x0, x1));
    const int c0 = panel_column(std::max(y0, y1)), c1 = panel_column(std::min(y0, y1));
    // Saturates instead of wrapping: 40000 cast straight to 16 bits would become -25536 and could
    // turn a far-off edge into one on the other side of the panel.
    auto narrow = [](int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); };
    return {narrow(c0), narrow(c1), narrow(r0), narrow(r1)};
}

bool intersect(PanelRect &r, const PanelRect &with)
{
    // r is trimmed in place even when the result is false; after a failure its bounds may be
    // crossed and must not be used for indexing.
    r.first_column = std::max(r.first_column, with.first_column);
    r.last_column = std::min(r.last_column, with.last_column);
    r.first_row = std::max(r.first_row, with.first_row);
    r.last_row = std::min(r.last_row, with.last_row);
    return r.first_column <= r.last_column && r.first_row <= r.last_row;
}

template <typename Op> void for_rect(int x0, int y0, int x1, int y1, Op op)
{
    // Clipping comes before any indexing, and op runs exactly once on each remaining pixel, which
    // invert_rect depends on.
    PanelRect r = rotate_rect(x0, y0, x1, y1);
    if (!clip_rect_to_view(r))
        return;
    for (int row = r.first_row; row <= r.last_row; ++row) {
        auto &line = back_buffer[static_cast<std::size_t>(row)];
        for (int column = r.first_column; column <= r.last_column; ++column)
            op(line[static_cast<std::size_t>(column)]);
        widen_dirty(row, r.first_column, r.last_column);
    }
}

template <typename Plot> void step_line(int x0, int y0, int x1, int y1, Plot plot)
{
    const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    // Both end points are plotted, so a line has steps + 1 points and equal ends give a single
    // one. From (0, 0) to (4, 2) there are 4 steps and y runs 0, 1, 1, 2, 2.
    const int steps = std::max(dx, dy);
    // Stepped along the longer axis; the other moves by the rounded fraction.
    for (int i = 0; i <= steps; ++i) {
        const int along_x = dx >= dy ? i : (steps == 0 ? 0 : (i * dx * 2 + steps) / (steps * 2));
        const int along_y = dx >= dy ? (steps == 0 ? 0 : (i * dy * 2 + steps) / (steps * 2)) : i;
        plot(i, x0 + sx * along_x, y0 + sy * along_y);
    }
}

// Half width of row dy of an ellipse; -1 outside it.
int ellipse_half_width(int rx, int ry, int dy)
{
    if (std::abs(dy) > ry)
        return -1;
    // A flat ellipse is one row of full width; the early return also avoids dividing by zero
    // below.
    if (ry == 0)
        return rx;
    const double t = static_cast<double>(dy) / ry;
    // Rounded to the nearest pixel: radii 5 and 5 with dy 3 give 5 * 0.8 = 4. The max keeps the
    // square root's argument from going negative.
    return static_cast<int>(std::floor(rx * std::sqrt(std::max(0.0, 1.0 - t * t)) + 0.5));
}

} // namespace

int framebuffer_ready()
{
    return tools_fb.fd >= 0 && tools_fb.memory != MAP_FAILED && tools_fb.memory != nullptr;
}

int framebuffer_blank(int how)
{
    if (tools_fb.fd < 0)
        return -1;
    return fbdev_blank(tools_fb.fd, how);
}

int close_framebuffer()
{
    // Closing twice does no harm: the second call finds the descriptor at -1 and returns 0.
    if (tools_fb.fd < 0)
        return 0;
    if (tools_fb.memory != MAP_FAILED && tools_fb.memory != nullptr)
        (void)fbdev_unmap(tools_fb.memory, tools_fb.length);
    // Reset after unmapping so that framebuffer_ready turns false. Blanking comes next because it
    // still needs the open descriptor, which is given up last.
    tools_fb.memory = MAP_FAILED;
    (void)framebuffer_blank(FB_BLANK_POWERDOWN);
    const int r = fbdev_close(tools_fb.fd);
    tools_fb.fd = -1;
    return r;
}

int open_framebuffer()
{
    if (tools_fb.fd >= 0)
        (void)close_framebuffer();
    tools_fb.memory = MAP_FAILED;
    tools_fb.length = 0;
    // The descriptor stays local until every check has passed. Each failure path closes it and
    // leaves tools_fb in the closed state, so no half-open device is seen by the other functions.
    const int fd = fbdev_open("/dev/fb0");
    if (fd < 0) {
        std::fprintf(stderr, "/dev/fb0: %s: the screens are not shown\n", std::strerror(errno));
        return 0;
    }
    std::memset(&tools_fb.fixed, 0, sizeof tools_fb.fixed);
    std::memset(&tools_fb.variable, 0, sizeof tools_fb.variable);
    if (fbdev_ioctl(fd, FB_GET_FSCREENINFO, &tools_fb.fixed) != 0 ||
        fbdev_ioctl(fd, FB_GET_VSCREENINFO, &tools_fb.variable) != 0) {
        std::fprintf(stderr, "/dev/fb0: no screen information: the screens are not shown\n");
        (void)fbdev_close(fd);
        return 0;
    }
    // flush_back_buffer copies BACK_BUFFER_BYTES without looking at the mapped length, so a
    // smaller frame memory has to be refused here.
    if (tools_fb.fixed.smem_len < BACK_BUFFER_BYTES) {
        std::fprintf(stderr, "/dev/fb0: %u bytes of frame memory, one frame needs %zu: the screens are not shown\n",
                     tools_fb.fixed.smem_len, BACK_BUFFER_BYTES);
        (void)fbdev_close(fd);
        return 0;
    }
    void *memory = fbdev_map(fd, tools_fb.fixed.smem_len);
    if (memory == MAP_FAILED) {
        std::fprintf(stderr, "/dev/fb0: the frame memory cannot be mapped: the screens are not shown\n");
        (void)fbdev_close(fd);
        return 0;
    }
    tools_fb.fd = fd;
    tools_fb.memory = memory;
    // The mapping can be larger than one frame; the full length is kept for the unmapping and for
    // the clearing in init_framebuffer.
    tools_fb.length = tools_fb.fixed.smem_len;
    return 1;
}

int apply_framebuffer_mode(int force)
{
    if (!framebuffer_ready())
        return 0;
    // The mode sent back is the one read when the device was opened, with just the activation
    // field changed; the force flag asks the driver to set it even if nothing differs.
    tools_fb.variable.activate = force ? kActivateForce : 0;
    return fbdev_ioctl(tools_fb.fd, FB_PUT_VSCREENINFO, &tools_fb.variable) == 0;
}

int init_framebuffer()
{
    (void)open_framebuffer();
    if (framebuffer_ready())
        std::memset(tools_fb.memory, 0, tools_fb.length);
    // Set even when opening failed; the flush tests framebuffer_ready as well. The result reports
    // the mapping, not whether the mode was accepted.
    tools_fb.source = back_buffer.data();
    (void)apply_framebuffer_mode(1);
    return framebuffer_ready();
}

void flush_back_buffer()
{
    if (!framebuffer_ready() || !tools_fb.source)
        return;
    // Copies the whole frame whatever the dirty spans say, and leaves those spans as they are.
    fbdev_present(tools_fb.memory, tools_fb.source, BACK_BUFFER_BYTES);
}

int clip_rect_to_view(PanelRect &rect)
{
    // With an empty clip area the rectangle comes back unchanged; otherwise it is trimmed, and 0
    // means that nothing of it can be drawn.
    if (clip_area.empty)
        return 0;
    return intersect(rect, clip_area.rect) ? 1 : 0;
}

void clip_full_screen()
{
    clip_area.rect = {0, PANEL_COLUMNS - 1, 0, PANEL_ROWS - 1};
    clip_area.empty = 0;
}

void set_clip_rect(int x0, int y0, int x1, int y1)
{
    PanelRect r = rotate_rect(x0, y0, x1, y1);
    // Tested on the original corners, because rotate_rect has already put them in order. Inverted
    // corners therefore give an empty clip, whereas the drawing functions accept corners in any
    // order.
    const bool inverted = x1 < x0 || y1 < y0;
    const bool visible = intersect(r, {0, PANEL_COLUMNS - 1, 0, PANEL_ROWS - 1});
    clip_area.rect = r;
    clip_area.empty = (inverted || !visible) ? 1 : 0;
}

void mark_all_clean() { dirty_rows.fill({-1, -1}); }

void mark_rect_dirty(const PanelRect &rect)
{
    // Works on a copy, so the caller's rectangle keeps its bounds. The limit is the panel, not the
    // clip area.
    PanelRect r = rect;
    if (!intersect(r, {0, PANEL_COLUMNS - 1, 0, PANEL_ROWS - 1}))
        return;
    for (int row = r.first_row; row <= r.last_row; ++row)
        widen_dirty(row, r.first_column, r.last_column);
}

void clear_back_buffer()
{
    // Fills with white, all fifteen colour bits set, and ignores both clip and origin.
    for (auto &row : back_buffer)
        row.fill(0x7FFF);
    dirty_rows.fill({0, PANEL_COLUMNS - 1});
}

void put_pixel(int x, int y, std::uint16_t colour) { set_panel_pixel(panel_row(x), panel_column(y), colour); }

std::uint16_t get_pixel(int x, int y)
{
    const int row = panel_row(x), column = panel_column(y);
    // Reading is bounded by the panel rather than the clip, and a point outside gives 0, the same
    // value as a black pixel.
    if (row < 0 || row >= PANEL_ROWS || column < 0 || column >= PANEL_COLUMNS)
        return 0;
    return back_buffer[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

void render_glyph(int x, int y, std::uint16_t colour, const std::uint8_t *glyph)
{
    if (!glyph)
        return;
    // Four header bytes place the glyph in its box. The repeat mask follows, one bit per column,
    // and then the stored columns: a glyph of 10 by 12 has 2 mask bytes and 2 bytes for each
    // stored column.
    const int left = glyph[10], width = glyph[11], top = glyph[12], height = glyph[13];
    if (width == 0 || height == 0)
        return;
    const std::uint8_t *mask = glyph + 14;
    const int mask_bytes = std::max(1, (width + 7) / 8);
    const int column_bytes = (height + 7) / 8;
    const std::uint8_t *stored = glyph + 14 + mask_bytes;
    // The bottom pixel of the glyph box, in panel columns.
    const int bottom_column = PANEL_COLUMNS - ui_origin_y - y - top - height;
    for (int c = 0; c < width; ++c) {
        const int row = panel_row(x + left + c);
        for (int k = 0; k < height; ++k)
            if (stored[k / 8] & (0x80 >> (k % 8)))
                set_panel_pixel(row, bottom_column + k, colour);
        // Bit c + 1 of the mask: the next column repeats this one.
        const int bit = c + 1;
        // Mask bits count from the lowest, unlike the pixel bits. The width test comes first: at
        // width 8 the last column would otherwise look at bit 8, past the one-byte mask. On a
        // repeat the pointer stays, and the same bytes are drawn again.
        const bool repeats = c + 1 < width && (mask[bit / 8] & (1 << (bit % 8)));
        if (!repeats)
            stored += column_bytes;
    }
}

void render_bitmap(const std::uint16_t *image, int x, int y, const PanelRect *window, int transparent,
                   int windowed)
{
    if (!image)
        return;
    const int n = image_height(image), m = image_width(image);
    // Pixels start after two header words and are stored in panel order: each run of n values is
    // one panel row, which is one column of the upright image, from bottom to top.
    const std::uint16_t *pixels = image + 2;
    const int last_column = panel_column(y);
    const int first_column = last_column - (n - 1);
    for (int r = 0; r < m; ++r) {
        const int row = panel_row(x) + r;
        PanelRect span{static_cast<std::int16_t>(std::clamp(first_column, -32768, 32767)),
                       static_cast<std::int16_t>(std::clamp(last_column, -32768, 32767)),
                       static_cast<std::int16_t>(std::clamp(row, -32768, 32767)),
                       static_cast<std::int16_t>(std::clamp(row, -32768, 32767))};
        // This must precede the indexing of back_buffer, as row may lie outside the panel. The
        // window is in panel columns and rows and narrows the clip further; it does not replace
        // it.
        if (!clip_rect_to_view(span) || (windowed && window && !intersect(span, *window)))
            continue;
        (void)watchdog_ioctl(0);
        const std::uint16_t *src = pixels + static_cast<std::ptrdiff_t>(r) * n;
        auto &line = back_buffer[static_cast<std::size_t>(row)];
        if (transparent < 0) {
            // The difference of the first columns is the number of pixels cut off: with
            // first_column -3 and a span starting at 0, copying starts at the fourth pixel. A
            // negative transparent value selects this opaque copy.
            std::memcpy(&line[static_cast<std::size_t>(span.first_column)], src + (span.first_column - first_column),
                        static_cast<std::size_t>(span.last_column - span.first_column + 1) * 2);
        } else {
            for (int column = span.first_column; column <= span.last_column; ++column) {
                const std::uint16_t p = src[column - first_column];
                if (p != static_cast<std::uint16_t>(transparent))
                    line[static_cast<std::size_t>(column)] = p;
            }
        }
        // The full span is marked, including pixels that were skipped as transparent.
        widen_dirty(row, span.first_column, span.last_column);
    }
}

void invert_rect(int x0, int y0, int x1, int y1)
{
    // Complements all 16 bits, so inverting the same rectangle twice under the same clip restores
    // it.
    for_rect(x0, y0, x1, y1, [](std::uint16_t &p) { p = static_cast<std::uint16_t>(~p); });
}

void plot_filled_rect(int x0, int y0, int x1, int y1, std::uint16_t colour)
{
    for_rect(x0, y0, x1, y1, [colour](std::uint16_t &p) { p = colour; });
}

void plot_rect(int x0, int y0, int x1, int y1, std::uint16_t colour)
{
    // Sorted first so that the four sides meet at the corners. The corner pixels are written
    // twice, which is harmless with a fixed colour.
    const int left = std::min(x0, x1), right = std::max(x0, x1);
    const int top = std::min(y0, y1), bottom = std::max(y0, y1);
    plot_filled_rect(left, top, right, top, colour);
    plot_filled_rect(left, bottom, right, bottom, colour);
    plot_filled_rect(left, top, left, bottom, colour);
    plot_filled_rect(right, top, right, bottom, colour);
}

void plot_line(int x0, int y0, int x1, int y1, std::uint16_t colour)
{
    step_line(x0, y0, x1, y1, [colour](int, int x, int y) { put_pixel(x, y, colour); });
}

void plot_dashed_line(int x0, int y0, int x1, int y1, std::uint8_t pattern, std::uint16_t colour)
{
    // The pattern is read from its lowest bit and repeats every 8 points counted from the start:
    // 0x0F draws four points and skips four.
    step_line(x0, y0, x1, y1, [colour, pattern](int i, int x, int y) {
        if (pattern & (1 << (i % 8)))
            put_pixel(x, y, colour);
    });
}

void plot_ellipse(int x, int y, int rx, int ry, std::uint32_t border, std::uint32_t fill)
{
    if ((border & NO_COLOUR) && (fill & NO_COLOUR))
        return;
    rx = std::abs(rx);
    ry = std::abs(ry);
    for (int dy = -ry; dy <= ry; ++dy) {
        // For radius 5, row 4 has half width 3 and its neighbours 5 and 0, so inner is 0 and all
        // but the centre pixel is border. In the outermost rows one neighbour is -1, which makes
        // the whole row border.
        const int w = ellipse_half_width(rx, ry, dy);
        // Pixels not covered by the rows above and below belong to the border.
        const int inner = std::min(ellipse_half_width(rx, ry, dy - 1), ellipse_half_width(rx, ry, dy + 1));
        for (int dx = -w; dx <= w; ++dx) {
            const bool edge = std::abs(dx) == w || std::abs(dx) > inner;
            // Without a border colour the fill reaches the rim; without a fill colour the inside
            // keeps what was there.
            const std::uint32_t c = edge && !(border & NO_COLOUR) ? border : fill;
            if (!(c & NO_COLOUR))
                put_pixel(x + dx, y + dy, static_cast<std::uint16_t>(c));
        }
    }
}

void plot_hline(int x0, int x1, int y, std::uint16_t colour) { plot_filled_rect(x0, y, x1, y, colour); }

void plot_vline(int x, int y0, int y1, std::uint16_t colour) { plot_filled_rect(x, y0, x, y1, colour); }

void plot_circle(int x, int y, int radius, std::uint32_t border, std::uint32_t fill)
{
    plot_ellipse(x, y, radius, radius, border, fill);
}

void plot_framed_rect(int x0, int y0, int x1, int y1, std::uint16_t border, std::uint16_t fill)
{
    // Fill first, then border: the fill covers the edge pixels too and would erase a border drawn
    // before it.
    plot_filled_rect(x0, y0, x1, y1, fill);
    plot_rect(x0, y0, x1, y1, border);
}

void show_image(int number, int x, int y, int transparent)
{
    // A number outside the table draws nothing, and a null entry is caught in render_bitmap.
    if (number >= 0 && number < static_cast<int>(tools_image_table.size()))
        render_bitmap(tools_image_table[static_cast<std::size_t>(number)], x, y, nullptr, transparent, 0);
}

void show_image_ptr(const std::uint16_t *image, int x, int y, int transparent)
{
    render_bitmap(image, x, y, nullptr, transparent, 0);
}

void show_image_window(int number, int x, int y, const PanelRect &window, int transparent)
{
    // The window is passed on without rotation, so callers give it in panel columns and rows while
    // x and y stay in user-interface coordinates.
    if (number >= 0 && number < static_cast<int>(tools_image_table.size()))
        render_bitmap(tools_image_table[static_cast<std::size_t>(number)], x, y, &window, transparent, 1);
}

void show_image_ptr_window(const std::uint16_t *image, int x, int y, const PanelRect &window, int transparent)
{
    render_bitmap(image, x, y, &window, transparent, 1);
}
