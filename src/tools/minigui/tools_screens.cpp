// tools_screens.cpp - showing screens, refreshing kept widgets, button focus.
//
// A screen keeps at most 100 widgets, 2 buttons and 10 background images;
// what a script asks beyond that is drawn but not kept. While a refresh draws
// the kept widgets again (a kept switch runs its chosen screen again), nothing
// new is kept, so a refresh never grows the slots. A progress child is always
// waited for after its SIGTERM, so it cannot present a frame after the
// parent's last one.
#include "tools/minigui/tools_screens.h"

#include "tools/minigui/tools_devices.h"
#include "tools/minigui/tools_graphics.h"
#include "tools/minigui/tools_text.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/wait.h>

// Runs a screen's script into the back buffer and keeps copies of decoded commands, so that a
// refresh or a focus change can draw single widgets again. Such a redraw puts the copy back into
// decoded_command and its origin into ui_origin_x and ui_origin_y, then calls the script engine;
// the engine calls back here to store widgets, buttons and background images. show_screen and
// set_button_focus change only the back buffer, while refresh_screen ends with the copy to the
// panel. init_display comes first, since it sets the clip and opens the framebuffer.
std::int16_t current_screen = -1;
std::int16_t focused_button = -1;
std::uint8_t focus_enabled = 0;
std::array<WidgetSlot, WIDGET_SLOTS> widget_slots{};
std::array<WidgetSlot, BUTTON_SLOTS> button_slots{};
std::array<BackgroundImage, BACKGROUND_IMAGES> background_images{};
int background_count = 0;
std::span<const std::uint8_t> overlay_script{};
std::uint32_t refresh_count = 0;

namespace {

bool refreshing = false;

void command_defaults()
{
    ScreenCommand &d = decoded_command;
    // Resets the whole record, saved registers and previous box included, because the decoder
    // carries drawing state from command to command and a new screen must not start with the last
    // one's.
    d = ScreenCommand{};
    d.font = 0;
    d.alignment = ALIGN_LEFT;
    d.layout = LAYOUT_PROPORTIONAL;
    d.colour_a = TOOLS_BLACK;
    d.colour_b = TOOLS_WHITE;
    d.colour_c = TOOLS_WHITE;
    d.colour_d = TOOLS_BLACK;
    d.button = -1;
}

// Draws a kept widget again where it was drawn.
void draw_slot(const WidgetSlot &slot, int mode)
{
    // The slot's origin applies to this widget only, so the caller's is put back below.
    // decoded_command is not put back and still holds the redrawn record afterwards.
    const std::int16_t x = ui_origin_x, y = ui_origin_y;
    ui_origin_x = slot.origin_x;
    ui_origin_y = slot.origin_y;
    decoded_command = slot.command;
    redraw_widget_background();
    render_widget(mode);
    ui_origin_x = x;
    ui_origin_y = y;
}

void store(WidgetSlot &slot, std::uint8_t every_refresh)
{
    // The copy holds the address of the bound variable, not its value, so a later redraw shows
    // what the variable holds by then.
    slot.command = decoded_command;
    slot.origin_x = ui_origin_x;
    slot.origin_y = ui_origin_y;
    slot.used = 1;
    slot.redraw = 0;
    slot.every_refresh = every_refresh;
}

bool has_button(int n) { return n >= 0 && n < BUTTON_SLOTS && button_slots[static_cast<std::size_t>(n)].used; }

void draw_button(int n, bool focused)
{
    if (!has_button(n))
        return;
    const WidgetSlot &slot = button_slots[static_cast<std::size_t>(n)];
    draw_slot(slot, focused ? DRAW_FOCUSED : DRAW_NORMAL);
}

void clear_buttons_and_backgrounds()
{
    for (WidgetSlot &b : button_slots)
        b.used = 0;
    background_count = 0;
}

} // namespace

void init_display()
{
    ui_origin_x = ui_origin_y = 0;
    set_clip_rect(0, 0, UI_WIDTH - 1, UI_HEIGHT - 1);
    (void)init_framebuffer();
    clear_back_buffer();
    for (WidgetSlot &s : widget_slots)
        s.used = 0;
    clear_buttons_and_backgrounds();
    focus_enabled = 0;
    focused_button = 0;
    current_screen = -1;
    refresh_count = 0;
}

void show_screen(int n, int focus, int clear)
{
    (void)draw_enter_hook(0);
    // Set before the script runs, because a button drawn with DRAW_AS_SHOWN compares itself with
    // these fields while it is drawn.
    focused_button = static_cast<std::int16_t>(focus);
    focus_enabled = focus >= 0 ? 1 : 0;
    current_screen = static_cast<std::int16_t>(n);
    command_defaults();
    clear_buttons_and_backgrounds();
    for (WidgetSlot &s : widget_slots) {
        if (clear)
            s.used = 0;
        else if (s.used)
            s.redraw = 1;
    }
    if (n >= 0 && n < TOOL_SCREEN_COUNT)
        run_screen_script(tools_screen_table[static_cast<std::size_t>(n)], DRAW_AS_SHOWN);
    if (has_button(focus)) {
        draw_button(focus, true);
        focused_button = static_cast<std::int16_t>(focus);
    }
    (void)draw_leave_hook(0);
}

void refresh_screen()
{
    (void)watchdog_ioctl(0);
    (void)draw_enter_hook(0);
    ++refresh_count;
    refreshing = true;
    bool drawn = false;
    for (WidgetSlot &s : widget_slots) {
        if (!s.used || !(s.every_refresh || s.redraw))
            continue;
        (void)watchdog_ioctl(0);
        const bool focused = s.command.button >= 0 && focus_enabled && s.command.button == focused_button;
        draw_slot(s, focused ? DRAW_FOCUSED : DRAW_NORMAL);
        s.redraw = 0;
        drawn = true;
    }
    // Runs while refreshing is still set, so the overlay's own widgets are not kept.
    if (drawn && !overlay_script.empty())
        run_screen_script(overlay_script, DRAW_AS_SHOWN);
    refreshing = false;
    (void)draw_leave_hook(0);
    flush_back_buffer();
}

int set_button_focus(int n)
{
    if (n == -1) {
        draw_button(focused_button, false);
        focused_button = -1;
        return 0;
    }
    if (!has_button(n))
        return 0;
    // When n already has the focus, the plain drawing is skipped and the button is only drawn
    // focused again.
    if (focused_button != n)
        draw_button(focused_button, false);
    draw_button(n, true);
    focused_button = static_cast<std::int16_t>(n);
    return 1;
}

int focus_next_button()
{
    // The search starts at 0 from -1 and at 1 from 0; from 1 it starts at 2 and ends at once, so
    // the focus does not wrap round.
    for (int b = std::max(-1, static_cast<int>(focused_button)) + 1; b < BUTTON_SLOTS; ++b)
        if (has_button(b))
            return set_button_focus(b);
    return 0;
}

int focus_prev_button()
{
    for (int b = std::min(static_cast<int>(focused_button), BUTTON_SLOTS) - 1; b >= 0; --b)
        if (has_button(b))
            return set_button_focus(b);
    return 0;
}

int stop_progress_child(pid_t child)
{
    // kill would take 0 as the caller's whole process group and -1 as every process it may signal,
    // so such ids stop here.
    if (child <= 0)
        return -1;
    (void)kill(child, SIGTERM);
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(child, &status, 0);
        if (r == child)
            return status;
        // A wait interrupted by a signal is repeated; another error, such as ECHILD for a process
        // already waited for, ends the loop.
        if (r < 0 && errno != EINTR)
            return -1;
    }
}

void keep_decoded_widget()
{
    if (refreshing)
        return;
    for (WidgetSlot &s : widget_slots) {
        if (!s.used) {
            store(s, 1);
            return;
        }
    }
}

void register_button()
{
    const int b = decoded_command.button;
    if (refreshing || b < 0 || b >= BUTTON_SLOTS)
        return;
    // A later command with the same index replaces the earlier one.
    store(button_slots[static_cast<std::size_t>(b)], 0);
}

void register_background_image(int transparent)
{
    if (refreshing || background_count >= BACKGROUND_IMAGES)
        return;
    const ScreenCommand &d = decoded_command;
    background_images[static_cast<std::size_t>(background_count++)] = {d.number, d.x, d.y, transparent};
}

void reset_widget_slots()
{
    clear_back_buffer();
    for (WidgetSlot &s : widget_slots)
        s.used = 0;
    clear_buttons_and_backgrounds();
    // Unlike init_display this leaves no button focused, and it does not touch the origin, the
    // clip, current_screen or refresh_count.
    focused_button = -1;
    focus_enabled = 0;
}
