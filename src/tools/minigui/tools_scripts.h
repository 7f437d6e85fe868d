// tools_scripts.h - the tools' screens: byte-coded screen scripts, the table
// of the 25 screens, the variables the scripts read, and the engine that
// decodes and draws a script.
//
// A script is 2 bytes (little-endian) for the index of its first variable in
// tools_variable_table, 1 byte for its command count, then the commands. A
// command is 7 header bytes H0-H6 and the optional fields that its type and
// header announce, in a fixed order (decode_screen_command). Script
// coordinates are portrait: x 0-479, y 0-799.
#pragma once

#include "tools/minigui/tools_graphics.h"

#include <array>
#include <cstdint>
#include <span>

// The screens of tools_screen_table.
enum ToolScreen : std::uint8_t {
    SCR_ASK_UPDATE = 0,
    SCR_ASK_PARAMS = 1,
    SCR_CALIB_TEXT = 2,
    SCR_RELAY_CHECK = 3,
    SCR_CALIB_CROSS = 4,
    SCR_CALIB_CROSS_ERASE = 5,
    SCR_ASK_ERASE = 6,
    SCR_ERASE_PROGRESS = 7,
    SCR_CRITICAL = 8,
    SCR_PRODUCT_STRIP = 9,
    SCR_TITLE_STRIP = 10,
    SCR_PLEASE_WAIT = 11,
    SCR_PLEASE_WAIT_CLEAR = 12,
    SCR_WARNING_CLEAR = 13,
    SCR_WARNING_IMAGE = 14,
    SCR_BOX_OFF = 15,
    SCR_BOX_ON = 16,
    SCR_SUMMARY = 17,
    SCR_PROGRESS_PERCENT = 18,
    SCR_TWO_LINES = 19,
    SCR_CALIB_SAMPLE = 20,
    SCR_UPDATING = 21,
    SCR_RELAY_UPDATE = 22,
    SCR_MAIN_RESTORE = 23,
    SCR_DB_RESTORE = 24,
};
inline constexpr int TOOL_SCREEN_COUNT = 25;
inline constexpr int TOOLS_VARIABLE_COUNT = 40;
inline constexpr int TOOLS_IMAGE_COUNT = 2;
inline constexpr int SCRIPT_HEADER_BYTES = 3;
inline constexpr int COMMAND_HEADER_BYTES = 7;

// The colours of the screens.
enum : std::uint16_t {
    TOOLS_BLACK = 0x0000,
    TOOLS_WHITE = 0x7FFF,
    TOOLS_BLUE = 0x7C00,
    TOOLS_RED = 0x001F,
    TOOLS_LIGHT_GREY = 0x6F7A,
    TOOLS_ORANGE = 0x1AFF,
    TOOLS_MAGENTA = 0x7C1F,
    TOOLS_YELLOW = 0x03FF,
    TOOLS_VIOLET = 0x641F,
    TOOLS_DARK_GREEN = 0x0962,
};

// Widget types (H0 bits 0-4).
enum : std::uint8_t {
    WIDGET_TEXT = 0,        // inline text with its optional background box
    WIDGET_PIXEL = 1,
    WIDGET_LINE = 2,        // dashed with the line style
    WIDGET_FRAME = 3,       // border in colour A, inside in colour B unless none
    WIDGET_RECT = 4,        // filled in colour A
    WIDGET_SUBSCREEN = 5,   // runs screen `number` from this position
    WIDGET_SWITCH = 6,      // runs the screen of number .. number + count - 1 whose case value matches
    WIDGET_CLIP = 7,        // the box becomes the clip (clip flag bit 0)
    WIDGET_VALUE = 8,       // the bound variable as text or number
    WIDGET_FORMAT = 9,      // number format of the following numbers
    WIDGET_IMAGE = 10,
    WIDGET_TEXT_BOX = 11,   // kept for later use, not drawn
    WIDGET_NONE_12 = 12,
    WIDGET_VALUE_BOX = 13,  // kept for later use, not drawn
    WIDGET_ORIGIN = 14,     // origin move (clip flag bit 1) and clip
    WIDGET_NONE_15 = 15,
    WIDGET_CIRCLE = 16,     // centre (x, y), radius x1
    WIDGET_ELLIPSE = 17,    // radii x1 and y1
    WIDGET_BACKGROUND = 18, // an image, redrawn under widgets that are redrawn later
    WIDGET_FILL = 19,       // filled in colour B
};

// Header bits.
enum : std::uint8_t {
    H0_TYPE = 0x1F,
    H0_POSITION_REGS = 0x20, // field 16
    H0_SIZE_REGS = 0x40,     // field 17
    H0_TEXT_BOX = 0x80,      // field 19
    H2_X = 0x01,
    H2_Y = 0x02,
    H2_X1 = 0x04,
    H2_Y1 = 0x08,
    H2_X_VAR = 0x10, // fields 24-27: the next variable is added, read with this type
    H2_Y_VAR = 0x20,
    H2_X1_VAR = 0x40,
    H2_Y1_VAR = 0x80,
    H4_LAYOUT = 0x03,
    H4_UNDERLINE = 0x10, // a text's underline; a line's dash (field 30)
    H4_KEEP = 0x20,      // stored in a widget slot: refresh_screen draws it again
    H4_BUTTON = 0x40,    // field 28
    H4_TEXT_LIST = 0x80, // types 0 and 11: the text field is a list, the text index picks one
    H5_RTL = 0x80,       // field 29
    H6_BOX_ADJUST = 0x01, // field 18
    H6_TRANSPARENT = 0x02, // field 15
};

// Anchors of H1 (two bits each for x, y, x1, y1).
enum : std::uint8_t {
    ANCHOR_ABSOLUTE = 0,
    ANCHOR_PREVIOUS = 1, // x, y: the previous command's; x1, y1: this command's x or y
    ANCHOR_LEFT = 2,     // the previous box's left (top for y)
    ANCHOR_RIGHT = 3,    // one past the previous box's right (bottom for y)
};

// Colour modes (H3, H5).
enum : std::uint8_t {
    COLOUR_KEEP = 0,
    COLOUR_BLACK = 1,
    COLOUR_WHITE = 2,
    COLOUR_INLINE = 3,
    COLOUR_COPY = 4, // A takes B, B takes A, C takes B, D takes A
    COLOUR_NONE = 5, // B and D only: no background
};

enum : std::uint8_t { ALIGN_KEEP = 0, ALIGN_LEFT = 1, ALIGN_CENTRE = 2, ALIGN_RIGHT = 3 };

// Variable types (fields 5 and 24-27); other values read as 0.
enum : std::uint8_t {
    VAR_BOOL = 0,
    VAR_U8 = 1,
    VAR_S8 = 2,
    VAR_U16 = 3,
    VAR_S16 = 4,
    VAR_U32 = 5,
    VAR_S32 = 6,
    VAR_TEXT = 9,
};

enum : std::uint8_t { CLIP_KEEP_BOX = 0x01, CLIP_MOVE_ORIGIN = 0x02 };
enum : std::uint8_t { BOX_GROW_LEFT = 0x01, BOX_GROW_RIGHT = 0x02, BOX_GROW_TOP = 0x04, BOX_GROW_BOTTOM = 0x08 };

// How render_widget and run_screen_script draw.
enum : int {
    DRAW_NORMAL = 0,
    DRAW_FOCUSED = 1,
    DRAW_AS_SHOWN = 2, // normal, the focused button in its focused colours
};

// A drawn widget's box: right one past the last column, bottom the last row.
struct WidgetBox {
    std::int16_t left, top, right, bottom;
};

// The decode record: the command last decoded, the drawing state carried from
// command to command, and the command's resolved position and box.
struct ScreenCommand {
    std::array<std::uint8_t, COMMAND_HEADER_BYTES> header;
    std::uint8_t type;
    const char *text;        // the inline text (types 0, 11), inside the script
    std::uint8_t font_field; // 0xFF keeps the font; n selects font entry n + 1
    std::uint8_t style;
    std::uint8_t var_type;
    std::uint8_t border;
    std::uint16_t case_count;
    std::uint8_t clip_flags;
    std::array<std::uint8_t, 4> format;
    std::uint16_t number;
    std::uint16_t transparent;
    std::uint8_t position_regs, size_regs, box_adjust;
    std::uint16_t box_width;
    std::uint8_t box_above, box_below;
    std::int16_t in_x, in_y, in_x1, in_y1;
    std::array<std::uint8_t, 4> offset_types;
    std::int8_t button; // -1: not a button
    std::uint8_t rtl;
    std::uint8_t line_style;

    std::uint8_t font; // tools_font_table entry
    std::uint8_t alignment;
    std::uint8_t layout;
    std::uint32_t colour_a, colour_b, colour_c, colour_d; // NO_COLOUR: none
    std::array<std::int16_t, 4> x_registers, y_registers; // 1-3 in use
    std::int16_t previous_x, previous_y;
    WidgetBox previous_box;

    std::int16_t x, y, x1, y1;
    WidgetBox box;
    const void *bound; // the bound variable of types 6, 8 and 13
};
extern ScreenCommand decoded_command;

// The texts and bytes the screens show. The texts are 8-bit and NUL-terminated.
inline constexpr int SCREEN_TEXT_BYTES = 40;
struct ScreenTextLines {
    char line_product[SCREEN_TEXT_BYTES];
    char line_title[SCREEN_TEXT_BYTES];
    char line_board[SCREEN_TEXT_BYTES];
    char line_version[SCREEN_TEXT_BYTES];
    char line_blank[SCREEN_TEXT_BYTES];
    char line_erase_title[SCREEN_TEXT_BYTES];
    char msg_line_1[SCREEN_TEXT_BYTES];
    char msg_line_2[SCREEN_TEXT_BYTES];
    char msg_line_3[SCREEN_TEXT_BYTES];
    char msg_line_4[SCREEN_TEXT_BYTES];
    char msg_line_5[SCREEN_TEXT_BYTES];
    char msg_line_6[SCREEN_TEXT_BYTES];
    std::uint8_t relay_alarm_view;
    std::uint8_t relay_message_mode;
    std::uint8_t sample_ok;
    std::uint8_t sample_count; // relayprog's relay_progress_percent
    std::uint16_t cross_u;
    std::uint16_t cross_v;
};
extern ScreenTextLines screen_text_lines;
extern std::uint8_t &relay_progress_percent;

// Copies a text into a screen text line, cut to fit.
void set_text_line(char (&line)[SCREEN_TEXT_BYTES], const char *text);

// Indexed by the running variable counter of a script (tools_variables.def).
extern const std::array<const void *, TOOLS_VARIABLE_COUNT> tools_variable_table;
// The case value of each screen for switches (0xFF: none).
extern const std::array<std::uint8_t, TOOL_SCREEN_COUNT> screen_case_values;
// The 25 scripts, back to back in one block of bytes.
extern const std::array<std::span<const std::uint8_t>, TOOL_SCREEN_COUNT> tools_screen_table;
// Image 0: a 74 x 74 STOP sign; image 1: the 100 x 91 warning triangle.
extern const std::array<const std::uint16_t *, TOOLS_IMAGE_COUNT> tools_image_table;

// Runs every command of a script (DRAW_AS_SHOWN, or all normal or all focused).
void run_screen_script(std::span<const std::uint8_t> script, int mode);
// Reads the next command of the script being run into the decode record; with
// H4_TEXT_LIST on a text the text index picks the text of the list. 0 when the
// script ends inside the command (nothing is then drawn).
int decode_screen_command(int text_index);
// Draws the decoded command and records its box.
void render_widget(int mode);
// Redraws the registered background images under the decoded command's box.
void redraw_widget_background();

// The value of a variable read with a variable type (a text reads as 0).
std::int64_t read_variable(const void *variable, int type);

// Texts of scripts that no program looks up: the n-th inline text of a screen
// (nullptr or "" when there is none), and a copy of it.
const char *screen_text_at(int screen, int n);
const char *screen_text_at_alt(int screen, int n);
int lookup_screen_text(int screen, int n, char *out, std::size_t size);
