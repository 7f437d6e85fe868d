// page_format.cpp - reading page scripts: the primitives and parse_object.
//
// The reader stops at the end of its script: a read past it returns 0 and
// marks the reader overrun, and parse_object then reports the object as
// unfinished, so a truncated script can never make the engine read beyond it.
#include "screen/page_format.h"

namespace {

bool type_in(std::uint8_t type, std::initializer_list<int> types)
{
    for (int t : types)
        if (t == type)
            return true;
    return false;
}

// Writes the bit in both directions, so a flag left by the object parsed before cannot linger when
// this object turns it off.
void set_bit(std::uint32_t &style, std::uint32_t bit, bool on)
{
    if (on)
        style |= bit;
    else
        style &= ~bit;
}

} // namespace

PageAssets page_assets{page_table, page_select_values, binding_table, image_table};

// Puts back the same four tables the definition above starts with, dropping whatever was assigned
// to page_assets since.
void page_assets_reset() { page_assets = PageAssets{page_table, page_select_values, binding_table, image_table}; }

std::uint8_t ScriptReader::u8()
{
    // overrun is set here and not cleared by later reads, so a caller can make many reads and test
    // it once at the end. Neither cursor nor bytes_read moves on a failed read.
    if (cursor >= script.size()) {
        overrun = true;
        return 0;
    }
    ++bytes_read;
    return script[cursor++];
}

std::int16_t ScriptReader::le16()
{
    // The two reads are separate statements because the operands of a single expression could be
    // evaluated in either order, which could swap the bytes. Bytes FE FF give 0xFFFE, returned as
    // -2.
    const std::uint8_t lo = u8();
    const std::uint8_t hi = u8();
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
}

// A script too short for the header gives zeros for what is missing, so only reader.overrun tells
// a truncated header from a real zero.
ScriptHeader read_script_header(ScriptReader &reader)
{
    ScriptHeader h{};
    h.first_binding = static_cast<std::uint16_t>(reader.le16());
    h.object_count = reader.u8();
    return h;
}

// Reads the optional fields in one fixed order, with the header bits and the type deciding which
// are there. One byte too many or too few shifts everything after it, including the next object.
// After false, o may mix new fields with those of the object before.
bool parse_object(ScriptReader &r, PageObject &o, int /*text_layer: only layer 0 is enabled*/)
{
    // All seven header bytes are read before o is touched, so running out here leaves the current
    // object as it was.
    const std::uint8_t h0 = r.u8(), h1 = r.u8(), h2 = r.u8(), h3 = r.u8(), h4 = r.u8(), h5 = r.u8(), h6 = r.u8();
    if (r.overrun)
        return false;
    const std::uint8_t type = h0 & 0x1F;
    o.type = type;
    o.style |= STYLE_IN_USE;
    o.style &= ~STYLE_ROW_TEMPLATE;
    // Two bits per coordinate, x lowest: h1 = 0x24 gives x 0, y 1, x2 2 and y2 0.
    for (int i = 0; i < 4; ++i)
        o.coord_mode[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((h1 >> (2 * i)) & 3);
    // Alignment 0 means keep the inherited value, as spacing 0 does below.
    if (((h3 >> 6) & 3) != 0 && type != OBJ_PIXEL && type != OBJ_NUMBER_FORMAT)
        o.alignment = static_cast<std::uint8_t>((h3 >> 6) & 3);
    const bool text_type = type_in(type, {0, 5, 6, 8, 11, 13});
    if (text_type && (h4 & 3) != 0)
        o.spacing = h4 & 3;
    o.list_part = static_cast<std::uint8_t>((h4 >> 2) & 3);
    if (text_type || type == OBJ_LINE)
        set_bit(o.style, STYLE_UNDERLINE, (h4 & 0x10) != 0);
    // A type outside this list loses the live bit even when its header sets it.
    set_bit(o.style, STYLE_LIVE, (h4 & 0x20) != 0 && type_in(type, {0, 1, 2, 3, 4, 5, 6, 8, 10, 11, 13, 16, 17, 18}));
    if (type == OBJ_TEXT || type == OBJ_WRAPPED_TEXT)
        set_bit(o.style, STYLE_LAYERED, (h4 & 0x80) != 0);

    // 1. Text.
    if (type == OBJ_TEXT || type == OBJ_WRAPPED_TEXT) {
        // Points into the script instead of copying, so the script bytes must outlive the object
        // and its copies. The length counts 16-bit units without the closing zero; it stops at
        // 0xFFFF, but reading goes on to the zero so that the next field starts in the right
        // place.
        o.text = r.script.data() + r.cursor;
        std::uint16_t n = 0;
        while (true) {
            const std::uint16_t unit = static_cast<std::uint16_t>(r.le16());
            if (r.overrun)
                return false;
            if (unit == 0)
                break;
            if (n < 0xFFFF)
                ++n;
        }
        o.text_length = n;
    }
    // 2-11.
    if (type_in(type, {0, 5, 6, 8, 11, 13, 15})) {
        const std::uint8_t font = r.u8();
        // 255 keeps the inherited font; other values are stored one higher, so byte 0 becomes font
        // 1.
        if (font != 255)
            o.font = static_cast<std::uint8_t>(font + 1);
    }
    // The byte is not used, but it must be consumed to keep the following fields aligned.
    if (type == OBJ_WRAPPED_TEXT || type == OBJ_WRAPPED_VALUE)
        (void)r.u8();
    if (type_in(type, {6, 8, 13}))
        o.variable_type = r.u8();
    if (type == OBJ_FRAME) {
        const std::uint8_t width = r.u8();
        o.border_width = width ? width : 1;
    }
    if (type == OBJ_SELECT_SUBPAGE)
        o.page_count = r.le16();
    if (type == OBJ_TEXT_CLIP || type == OBJ_VIEWPORT) {
        const std::uint8_t clip = r.u8();
        set_bit(o.style, STYLE_CLIP_1, (clip & 1) != 0);
        set_bit(o.style, STYLE_CLIP_2, (clip & 2) != 0);
    }
    if (type == OBJ_NUMBER_FORMAT) {
        o.format_kind = r.u8();
        const std::uint8_t flags = r.u8();
        set_bit(o.style, STYLE_PLUS_SIGN, (flags & 0x01) != 0);
        set_bit(o.style, STYLE_LEADING_ZEROS, (flags & 0x02) != 0);
        o.pad_mode = static_cast<std::uint8_t>((flags >> 2) & 3);
        set_bit(o.style, STYLE_KEEP_ZEROS, (flags & 0x10) != 0);
        set_bit(o.style, STYLE_THOUSANDS, (flags & 0x20) != 0);
        o.field_width = r.u8();
        o.decimals = r.u8();
    }
    if (type_in(type, {5, 6, 10, 18}))
        o.number = r.le16();
    if (type == OBJ_WRAPPED_TEXT || type == OBJ_WRAPPED_VALUE) {
        o.h_align = r.u8();
        o.v_align = r.u8();
        o.line_pitch = static_cast<std::int8_t>(r.u8());
        o.add_line_height = r.u8();
    }
    if (type == OBJ_TOUCH_ZONE)
        o.zone = r.u8();

    // 12, 13. Colours, then the colour modes.
    const int fg_mode = h3 & 7, bg_mode = (h3 >> 3) & 7;
    const int ffg_mode = (h5 >> 1) & 7, fbg_mode = (h5 >> 4) & 7;
    std::int16_t fg_value = 0, ffg_value = 0, bg_value = 0, fbg_value = 0;
    const bool has_fg = type_in(type, {0, 1, 2, 3, 4, 5, 6, 8, 11, 13, 15, 16, 17});
    const bool has_bg = type_in(type, {0, 3, 5, 6, 8, 11, 13, 15, 16, 17, 19});
    // Explicit colours come in the order foreground, focused foreground, background, focused
    // background, and only for types that have them. A mode 3 on another type reads nothing and
    // changes nothing.
    if (has_fg && fg_mode == 3)
        fg_value = r.le16();
    if (has_fg && ffg_mode == 3)
        ffg_value = r.le16();
    if (has_bg && bg_mode == 3)
        bg_value = r.le16();
    if (has_bg && fbg_mode == 3)
        fbg_value = r.le16();
    // Mode 4 takes the opposite colour, so the old pair is saved before either is overwritten.
    // With foreground 0x7FFF and background 0, mode 4 on both gives 0 and 0x7FFF; without the
    // copies both would end up 0. A background value read for this object replaces the old one as
    // the source.
    const std::int16_t old_fg = o.foreground, old_bg = o.background;
    const std::int16_t stored_bg = (has_bg && bg_mode == 3) ? bg_value : old_bg;
    auto apply_fore = [](int mode, bool has_value, std::int16_t value, std::int16_t swapped, std::int16_t &colour) {
        if (mode == 1)
            colour = 0x0000;
        else if (mode == 2)
            colour = 0x7FFF;
        else if (mode == 3 && has_value)
            colour = value;
        else if (mode == 4)
            colour = swapped;
    };
    auto apply_back = [&o](int mode, bool has_value, std::int16_t value, std::int16_t swapped, std::int16_t &colour,
                           std::uint32_t transparent_bit) {
        if (mode == 1)
            colour = 0x0000;
        else if (mode == 2)
            colour = 0x7FFF;
        else if (mode == 3 && has_value)
            colour = value;
        else if (mode == 4)
            colour = swapped;
        else if (mode == 5)
            o.style |= transparent_bit;
        // Choosing a solid colour ends inherited transparency. Mode 0, or mode 3 without a value,
        // leaves both the colour and the bit alone.
        if (mode >= 1 && mode <= 4 && (mode != 3 || has_value))
            o.style &= ~transparent_bit;
    };
    apply_fore(fg_mode, has_fg, fg_value, stored_bg, o.foreground);
    apply_back(bg_mode, has_bg, bg_value, old_fg, o.background, STYLE_TRANSPARENT);
    apply_fore(ffg_mode, has_fg, ffg_value, stored_bg, o.focused_foreground);
    // Unlike the normal background, this one swaps with the foreground just set for this object,
    // so it has to follow the first call.
    apply_back(fbg_mode, has_bg, fbg_value, o.foreground, o.focused_background, STYLE_FOCUSED_TRANSPARENT);

    // 14-18.
    o.has_key_colour = 0;
    if ((type == OBJ_IMAGE || type == OBJ_BACKGROUND_IMAGE) && (h6 & 2)) {
        o.key_colour = static_cast<std::uint16_t>(r.le16());
        o.has_key_colour = 1;
    }
    o.registers_a = (h0 & 0x20) ? r.u8() : 0;
    o.registers_b = (h0 & 0x40) ? r.u8() : 0;
    if (h6 & 1) {
        // The byte is taken from the script for every type, but types without text store 0.
        const std::uint8_t pad = r.u8();
        o.padding = text_type ? pad : 0;
    }
    if (h0 & 0x80) {
        const std::int16_t width = r.le16();
        o.box_width = type_in(type, {0, 5, 6, 8}) ? width : 0;
        o.top_extent = r.u8();
        o.bottom_extent = r.u8();
    }
    // 19, 20. Coordinates start from their stored values (0 when absent).
    std::int16_t *coords[4] = {&o.x, &o.y, &o.x2, &o.y2};
    // Bit i of the low half of h2 announces a coordinate word, bit i of the high half a binding
    // byte, and all words come before the bindings. h2 = 0x13 reads x, y, then the binding type of
    // x.
    for (int i = 0; i < 4; ++i)
        *coords[i] = (h2 & (1 << i)) ? r.le16() : 0;
    for (int i = 0; i < 4; ++i)
        o.binding_type[static_cast<std::size_t>(i)] = (h2 & (0x10 << i)) ? r.u8() : NO_BINDING;
    // 21-24.
    o.focus_number = -1;
    // The focus byte is consumed whatever the type, while types outside the list stay at -1.
    if (h4 & 0x40) {
        const std::uint8_t focus = r.u8();
        if (type_in(type, {0, 1, 2, 3, 4, 5, 6, 8, 11, 13, 16, 17}))
            o.focus_number = static_cast<std::int8_t>(focus);
    }
    if (o.list_part == LIST_ROW_TEMPLATE)
        o.row_height = r.u8();
    if (type_in(type, {0, 8, 11, 13})) {
        // Without the header bit the direction goes back to left to right; it is not inherited by
        // these types.
        const bool rtl = (h5 & 0x80) ? r.u8() != 0 : false;
        set_bit(o.style, STYLE_RIGHT_TO_LEFT, rtl);
    }
    // The header bit that sets STYLE_UNDERLINE on a line also announces its dash byte; otherwise
    // the earlier pattern stays.
    if (type == OBJ_LINE && (h4 & 0x10))
        o.dash_pattern = r.u8();
    return !r.overrun;
}
