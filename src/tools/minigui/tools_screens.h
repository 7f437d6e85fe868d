// tools_screens.h - the top of the tools' screen library: the display, the
// screens shown into the back buffer, the kept widgets that a refresh draws
// again from the current variables, and the focus of at most two buttons.
//
// show_screen never clears the back buffer: a screen paints over what is
// there, so the small screens (the calibration cross, the sample box, the
// progress bands) appear over the page shown before them. Nothing reaches the
// panel until refresh_screen.
#pragma once

#include "tools/minigui/tools_scripts.h"

#include <array>
#include <cstdint>
#include <span>
#include <sys/types.h>

inline constexpr int WIDGET_SLOTS = 100;
inline constexpr int BUTTON_SLOTS = 2;
inline constexpr int BACKGROUND_IMAGES = 10;

struct WidgetSlot {
    ScreenCommand command;    // the decode record of the drawn widget
    std::int16_t origin_x, origin_y; // the drawing origin it was drawn with
    std::uint8_t used;
    std::uint8_t redraw;      // to be drawn again by the next refresh
    std::uint8_t every_refresh; // drawn again by every refresh
};

struct BackgroundImage {
    std::uint16_t number;
    std::int16_t x, y;
    std::int32_t transparent; // -1: none
};

extern std::int16_t current_screen;  // -1 before the first
extern std::int16_t focused_button;  // -1 none, 0 or 1
extern std::uint8_t focus_enabled;   // 1 when the screen was shown with a focus of 0 or more
extern std::array<WidgetSlot, WIDGET_SLOTS> widget_slots;
extern std::array<WidgetSlot, BUTTON_SLOTS> button_slots;
extern std::array<BackgroundImage, BACKGROUND_IMAGES> background_images;
extern int background_count;
// A script refresh_screen runs after the slots when one is registered and a
// slot was drawn again; empty when none.
extern std::span<const std::uint8_t> overlay_script;
// Refreshes counted since init_display.
extern std::uint32_t refresh_count;

// The whole panel as the clip, the framebuffer opened and cleared, the back
// buffer white and dirty, every slot cleared, the focus at button 0 but not
// enabled, no screen.
void init_display();
// Draws screen n into the back buffer: focus is the button to focus (-1 none);
// clear = 1 empties the widget slots, clear = 0 keeps them to be drawn again.
void show_screen(int n, int focus, int clear);
// Draws the kept widgets again from the current values and copies the whole
// back buffer to the panel.
void refresh_screen();
// -1 removes the focus and returns 0; 0 or 1 moves it to that button when the
// screen has it (1), otherwise 0 and nothing changes.
int set_button_focus(int n);
// From -1 to 0 to 1 (skipping a missing button); 1 when the focus moved.
int focus_next_button();
// From 1 to 0; 1 when the focus moved.
int focus_prev_button();

// Ends a progress child: SIGTERM, then waits for it, so that it draws no more
// into the shared frame memory after the caller's own last refresh. The
// child's wait status, or -1 when there was no such child.
int stop_progress_child(pid_t child);

// Stores the decoded command in the next free widget slot (the engine calls
// this for commands with the keep bit; not while a refresh redraws).
void keep_decoded_widget();
// Registers the decoded command as the screen's button of its index.
void register_button();
// Registers a background image of the decoded command (up to 10 a screen).
void register_background_image(int transparent);

// Empties the widget slots, the buttons and the focus and makes the back
// buffer white.
void reset_widget_slots();
