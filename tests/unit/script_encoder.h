// script_encoder.h - a test-side writer of page scripts, made from the byte
// format alone (not from the page compiler), for hand-assembled test pages.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Plain values from which encode_object picks what the type needs; a field that does not belong to
// the type is ignored. An empty optional leaves out both its flag in the header and its bytes.
struct TestObject {
    int type = 0;
    std::u16string text;
    int font_byte = 255;
    int var_type = 4;
    int border = 1;
    int page_count = 0;
    int clip = 0;
    std::array<int, 4> format{}; // kind, flags, width, decimals
    int number = 0;
    std::array<int, 4> wrap{1, 1, 0, 1};
    int zone = 0;
    // Mode 3 means that the colour itself follows in the script as 16 bits. With another mode only
    // the header carries the choice, and the values below are not written.
    int fg_mode = 0, bg_mode = 0, ffg_mode = 0, fbg_mode = 0;
    int fg = 0, bg = 0, ffg = 0, fbg = 0;
    int align = 0, spacing = 0, list_part = 0;
    bool underline = false, live = false, layered = false;
    std::optional<int> key, regs_a, regs_b, padding, focus, rtl, dash;
    // Written as one 16-bit value followed by two single bytes.
    std::optional<std::array<int, 3>> box;
    std::array<std::optional<int>, 4> coords; // x, y, x2, y2
    std::array<std::optional<int>, 4> bind;   // binding types
    std::array<int, 4> modes{};
    int row_height = 0;
};

inline bool test_type_in(int t, std::initializer_list<int> types)
{
    for (int v : types)
        if (v == t)
            return true;
    return false;
}

// Low byte first: 0x1234 becomes 34 12. A negative value keeps its two's complement form, so -1
// becomes FF FF.
inline void put16(std::vector<std::uint8_t> &b, int v)
{
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

// Writes seven header bytes, then the fields in a fixed order. Nothing separates or names the
// fields, so a reader finds them by type and header flags alone, and moving one line here shifts
// every byte after it.
inline std::vector<std::uint8_t> encode_object(const TestObject &o)
{
    std::vector<std::uint8_t> b;
    const int t = o.type;
    // The type has the low five bits and must stay below 32, or it would run into the flags. Type
    // 11 with a box gives 0x8B.
    int h0 = t | (o.regs_a ? 0x20 : 0) | (o.regs_b ? 0x40 : 0) | (o.box ? 0x80 : 0);
    int h1 = 0, h2 = 0;
    for (int i = 0; i < 4; ++i) {
        // Two bits for each coordinate's mode, x lowest. A mode above 3 would spill into its
        // neighbour.
        h1 |= o.modes[static_cast<std::size_t>(i)] << (2 * i);
        if (o.coords[static_cast<std::size_t>(i)])
            h2 |= 1 << i;
        // Coordinates use the low half of the byte and bindings the high half: x and y2 give 0x09,
        // a binding on y adds 0x20.
        if (o.bind[static_cast<std::size_t>(i)])
            h2 |= 0x10 << i;
    }
    // Three bits for each mode and two for the alignment: modes 3 and 3 with alignment 1 give 3 +
    // 24 + 64 = 0x5B.
    const int h3 = o.fg_mode | (o.bg_mode << 3) | (o.align << 6);
    const int h4 = o.spacing | (o.list_part << 2) | ((o.underline || o.dash) ? 0x10 : 0) | (o.live ? 0x20 : 0) |
                   (o.focus ? 0x40 : 0) | (o.layered ? 0x80 : 0);
    const int h5 = (o.ffg_mode << 1) | (o.fbg_mode << 4) | (o.rtl ? 0x80 : 0);
    const int h6 = (o.padding ? 1 : 0) | (o.key ? 2 : 0);
    for (int h : {h0, h1, h2, h3, h4, h5, h6})
        b.push_back(static_cast<std::uint8_t>(h));
    // The text goes out as UTF-16 units with a zero unit as its end; an empty text is that zero
    // alone.
    if (t == 0 || t == 11) {
        for (char16_t c : o.text)
            put16(b, c);
        put16(b, 0);
    }
    if (test_type_in(t, {0, 5, 6, 8, 11, 13, 15}))
        b.push_back(static_cast<std::uint8_t>(o.font_byte));
    // A fixed zero byte that comes after the font byte and, for type 13, before the variable type.
    if (t == 11 || t == 13)
        b.push_back(0);
    if (test_type_in(t, {6, 8, 13}))
        b.push_back(static_cast<std::uint8_t>(o.var_type));
    if (t == 3)
        b.push_back(static_cast<std::uint8_t>(o.border));
    if (t == 6)
        put16(b, o.page_count);
    if (t == 7 || t == 14)
        b.push_back(static_cast<std::uint8_t>(o.clip));
    if (t == 9)
        for (int v : o.format)
            b.push_back(static_cast<std::uint8_t>(v));
    if (test_type_in(t, {5, 6, 10, 18}))
        put16(b, o.number);
    if (t == 11 || t == 13)
        for (int v : o.wrap)
            b.push_back(static_cast<std::uint8_t>(v));
    if (t == 12)
        b.push_back(static_cast<std::uint8_t>(o.zone));
    // The two colour lists differ: types 1, 2 and 4 have foreground colours only, type 19
    // background colours only.
    if (test_type_in(t, {0, 1, 2, 3, 4, 5, 6, 8, 11, 13, 15, 16, 17})) {
        if (o.fg_mode == 3)
            put16(b, o.fg);
        if (o.ffg_mode == 3)
            put16(b, o.ffg);
    }
    if (test_type_in(t, {0, 3, 5, 6, 8, 11, 13, 15, 16, 17, 19})) {
        if (o.bg_mode == 3)
            put16(b, o.bg);
        if (o.fbg_mode == 3)
            put16(b, o.fbg);
    }
    // From here on the header flags decide, not the type.
    if (o.key)
        put16(b, *o.key);
    if (o.regs_a)
        b.push_back(static_cast<std::uint8_t>(*o.regs_a));
    if (o.regs_b)
        b.push_back(static_cast<std::uint8_t>(*o.regs_b));
    if (o.padding)
        b.push_back(static_cast<std::uint8_t>(*o.padding));
    if (o.box) {
        put16(b, (*o.box)[0]);
        b.push_back(static_cast<std::uint8_t>((*o.box)[1]));
        b.push_back(static_cast<std::uint8_t>((*o.box)[2]));
    }
    // Absent coordinates leave no gap; the bits in the third header byte tell which ones these
    // are.
    for (const auto &c : o.coords)
        if (c)
            put16(b, *c);
    for (const auto &t2 : o.bind)
        if (t2)
            b.push_back(static_cast<std::uint8_t>(*t2));
    if (o.focus)
        b.push_back(static_cast<std::uint8_t>(*o.focus));
    // The row height has no flag of its own: list part 3 in the header announces it.
    if (o.list_part == 3)
        b.push_back(static_cast<std::uint8_t>(o.row_height));
    if (o.rtl)
        b.push_back(static_cast<std::uint8_t>(*o.rtl));
    if (o.dash)
        b.push_back(static_cast<std::uint8_t>(*o.dash));
    return b;
}

// The count is a single byte, so at most 255 objects can be described. With no objects the script
// is three bytes long.
inline std::vector<std::uint8_t> encode_script(int first_binding, const std::vector<TestObject> &objects)
{
    std::vector<std::uint8_t> b;
    put16(b, first_binding);
    b.push_back(static_cast<std::uint8_t>(objects.size()));
    for (const TestObject &o : objects) {
        const std::vector<std::uint8_t> ob = encode_object(o);
        b.insert(b.end(), ob.begin(), ob.end());
    }
    return b;
}
