// page_object.h - the record of one page object as parsed and positioned.
//
// The engine keeps one current object that every parse overwrites field by
// field: what an object does not carry stays as the object before it (or the
// last object of a sub-page) left it. Copies of it are kept for focusable and
// live objects and for the row template of a page list.
#pragma once

#include <array>
#include <cstdint>

// Style bits.
inline constexpr std::uint32_t STYLE_IN_USE = 0x0001;
inline constexpr std::uint32_t STYLE_TRANSPARENT = 0x0002;
inline constexpr std::uint32_t STYLE_UNDERLINE = 0x0004; // or dashed, for lines
inline constexpr std::uint32_t STYLE_PLUS_SIGN = 0x0008;
inline constexpr std::uint32_t STYLE_LEADING_ZEROS = 0x0010;
inline constexpr std::uint32_t STYLE_LIVE = 0x0020;
inline constexpr std::uint32_t STYLE_ROW_TEMPLATE = 0x0040;
inline constexpr std::uint32_t STYLE_LAYERED = 0x0080;
inline constexpr std::uint32_t STYLE_CLIP_1 = 0x0200;
inline constexpr std::uint32_t STYLE_CLIP_2 = 0x0400;
inline constexpr std::uint32_t STYLE_RIGHT_TO_LEFT = 0x0800;
inline constexpr std::uint32_t STYLE_KEEP_ZEROS = 0x1000;
inline constexpr std::uint32_t STYLE_THOUSANDS = 0x2000;
inline constexpr std::uint32_t STYLE_FOCUSED_TRANSPARENT = 0x8000;

// Object types.
enum : std::uint8_t {
    OBJ_TEXT = 0,
    OBJ_PIXEL = 1,
    OBJ_LINE = 2,
    OBJ_FRAME = 3,
    OBJ_FILLED_RECT = 4,
    OBJ_SUBPAGE = 5,
    OBJ_SELECT_SUBPAGE = 6,
    OBJ_TEXT_CLIP = 7,
    OBJ_VALUE = 8,
    OBJ_NUMBER_FORMAT = 9,
    OBJ_IMAGE = 10,
    OBJ_WRAPPED_TEXT = 11,
    OBJ_TOUCH_ZONE = 12,
    OBJ_WRAPPED_VALUE = 13,
    OBJ_VIEWPORT = 14,
    OBJ_STYLE = 15,
    OBJ_CIRCLE = 16,
    OBJ_ELLIPSE = 17,
    OBJ_BACKGROUND_IMAGE = 18,
    OBJ_BACKGROUND_RECT = 19,
};

// Variable types of value objects and coordinate bindings.
enum : std::uint8_t {
    VAR_BOOL = 0,
    VAR_U8 = 1,
    VAR_S8 = 2,
    VAR_U16 = 3,
    VAR_S16 = 4,
    VAR_U32 = 5,
    VAR_S32 = 6,
    VAR_FLOAT = 7,
    VAR_DOUBLE = 8,
    VAR_TEXT = 9,
};

// List parts (header byte 4, bits 2-3).
enum : std::uint8_t { LIST_NONE = 0, LIST_BOX = 1, LIST_SCROLLBAR = 2, LIST_ROW_TEMPLATE = 3 };

inline constexpr std::uint8_t NO_BINDING = 0xFF;

struct PageObject {
    const void *variable;          // page variable of types 6, 8, 13 (and what later objects inherit)
    const std::uint8_t *text;      // UTF-16LE units inside the script (types 0, 11)
    std::int16_t number;           // page, first page or image number
    std::int16_t x, y;             // position (centre of circles and ellipses)
    std::int16_t x2, y2;           // second corner, radius or radii
    std::int16_t box_width;        // 0: none
    std::uint8_t top_extent, bottom_extent;
    std::int16_t anchor_x, anchor_y;
    std::int16_t last_left, last_top, last_right, last_bottom; // right is one past the box
    std::uint8_t box_recorded;
    std::int16_t rec_x1, rec_y1, rec_x2, rec_y2;
    std::int16_t text_clip_x1, text_clip_y1, text_clip_x2, text_clip_y2;
    std::uint8_t font;
    std::uint16_t text_length;
    std::uint8_t type;
    std::uint32_t style;
    std::uint8_t alignment;        // 1 left, 2 centre, 3 right
    std::int16_t foreground, background, focused_foreground, focused_background;
    std::uint8_t padding;          // bit 0 left, 1 right, 2 top, 3 bottom
    std::uint8_t spacing;          // 1 fixed, 2 kerned, 3 proportional with fixed figures
    std::uint8_t border_width;
    std::uint8_t field_width, decimals, pad_mode, format_kind;
    std::int8_t focus_number;      // 0-14, -1 none
    std::uint8_t focus_depth;
    std::int8_t owner_focus;       // focus number under which it is redrawn focused, -1 none
    std::uint8_t variable_type;
    std::int16_t page_count;
    std::uint8_t h_align, v_align;
    std::int8_t line_pitch;
    std::uint8_t add_line_height;
    std::uint8_t zone;
    std::uint16_t key_colour;
    std::uint8_t dash_pattern;

    // What the parse read for the positioning step of the engine.
    std::array<std::uint8_t, 4> coord_mode;   // x, y, x2, y2: 0 absolute, 1-3 relative
    std::array<std::uint8_t, 4> binding_type; // NO_BINDING when none
    std::uint8_t registers_a, registers_b;
    std::uint8_t list_part;
    std::uint8_t row_height;
    std::uint8_t has_key_colour;
};
