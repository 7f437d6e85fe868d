// The page-script byte format: parse_object on hand-assembled objects, a
// truncated script, and every script of the compiled page table.
#include "screen/page_engine.h"
#include "screen/page_format.h"
#include "script_encoder.h"

#include <gtest/gtest.h>

namespace {

// Parses one object out of the bytes, on top of the field values already in start. The returned
// object therefore shows both what the script set and what it left alone. The call fails the
// running test if the parse is refused or the reader overruns; consumed, when given, receives the
// number of bytes the reader moved over.
PageObject parse_one(const std::vector<std::uint8_t> &bytes, PageObject start = {}, std::size_t *consumed = nullptr)
{
    ScriptReader r{PageScript{bytes}};
    EXPECT_TRUE(parse_object(r, start, 0));
    EXPECT_FALSE(r.overrun);
    if (consumed)
        *consumed = r.cursor;
    return start;
}

} // namespace

TEST(PageFormat, EveryOptionalFieldRoundTrips)
{
    TestObject t;
    t.type = OBJ_TEXT;
    t.text = u"Ab\u0416";
    // The font byte counts from 0 and the parsed font from 1, so 2 comes back as 3.
    t.font_byte = 2;
    t.fg_mode = 3, t.fg = 0x1234;
    t.ffg_mode = 3, t.ffg = 0x0101;
    t.bg_mode = 3, t.bg = 0x2222;
    t.fbg_mode = 3, t.fbg = 0x0303;
    t.align = 3, t.spacing = 3, t.underline = true, t.live = true, t.layered = true;
    t.regs_a = 0x9D, t.regs_b = 0x41;
    t.padding = 0x0F;
    t.box = {{120, 30, 9}};
    // The values -5 and 300 show that a coordinate is signed and wider than one byte.
    t.coords = {{{-5}, {300}, {7}, {8}}};
    // The two slots without a value must come back as NO_BINDING; the test below reads that for
    // slot 2.
    t.bind = {{{4}, {1}, std::nullopt, std::nullopt}};
    t.modes = {1, 2, 3, 0};
    t.focus = 7;
    t.rtl = 1;
    const std::vector<std::uint8_t> bytes = encode_object(t);
    std::size_t consumed = 0;
    const PageObject o = parse_one(bytes, {}, &consumed);
    // Objects follow each other in a script without a gap, so a parse one byte short or long would
    // misread the object after this one.
    EXPECT_EQ(consumed, bytes.size());
    EXPECT_EQ(o.type, OBJ_TEXT);
    EXPECT_EQ(o.text_length, 3);
    // Characters are stored as two bytes, low byte first. The third character sits at bytes 4 and
    // 5, and 0x16 with 0x04 shifted up gives 0x0416.
    EXPECT_EQ(o.text[4] | (o.text[5] << 8), 0x0416);
    EXPECT_EQ(o.font, 3);
    EXPECT_EQ(o.foreground, 0x1234);
    EXPECT_EQ(o.focused_foreground, 0x0101);
    EXPECT_EQ(o.background, 0x2222);
    EXPECT_EQ(o.focused_background, 0x0303);
    // Colour mode 3 stores a colour, which also leaves both transparent flags clear.
    EXPECT_EQ(o.style & (STYLE_TRANSPARENT | STYLE_FOCUSED_TRANSPARENT), 0u);
    EXPECT_EQ(o.alignment, 3);
    EXPECT_EQ(o.spacing, 3);
    EXPECT_TRUE(o.style & STYLE_UNDERLINE);
    EXPECT_TRUE(o.style & STYLE_LIVE);
    EXPECT_TRUE(o.style & STYLE_LAYERED);
    EXPECT_TRUE(o.style & STYLE_RIGHT_TO_LEFT);
    EXPECT_EQ(o.registers_a, 0x9D);
    EXPECT_EQ(o.registers_b, 0x41);
    EXPECT_EQ(o.padding, 0x0F);
    EXPECT_EQ(o.box_width, 120);
    EXPECT_EQ(o.top_extent, 30);
    EXPECT_EQ(o.bottom_extent, 9);
    EXPECT_EQ(o.x, -5);
    EXPECT_EQ(o.y, 300);
    EXPECT_EQ(o.x2, 7);
    EXPECT_EQ(o.y2, 8);
    EXPECT_EQ(o.binding_type[0], 4);
    EXPECT_EQ(o.binding_type[1], 1);
    EXPECT_EQ(o.binding_type[2], NO_BINDING);
    EXPECT_EQ(o.coord_mode[0], 1);
    EXPECT_EQ(o.coord_mode[2], 3);
    EXPECT_EQ(o.focus_number, 7);

    // The fields of the other object types, each consumed exactly.
    std::vector<TestObject> others(6);
    others[0].type = OBJ_SELECT_SUBPAGE, others[0].var_type = 1, others[0].page_count = 3, others[0].number = 794,
    others[0].font_byte = 255, others[0].box = {{0, 0, 0}};
    // In the byte 0x3F, bits 2 and 3 hold the pad mode, here 3. The remaining four bits switch on
    // the four style flags checked further down.
    others[1].type = OBJ_NUMBER_FORMAT, others[1].format = {1, 0x3F, 8, 2};
    others[2].type = OBJ_WRAPPED_VALUE, others[2].wrap = {2, 3, -4, 1}, others[2].var_type = 9;
    others[3].type = OBJ_LINE, others[3].dash = 0xA5, others[3].coords = {{{1}, {2}, {3}, {4}}};
    others[4].type = OBJ_BACKGROUND_IMAGE, others[4].number = 17, others[4].key = 0x7FFF, others[4].live = true;
    others[5].type = OBJ_FRAME, others[5].border = 0, others[5].list_part = 3, others[5].row_height = 60;
    // This round checks type and length for each kind of object. The values that belong to a
    // single kind are checked one by one after it.
    for (const TestObject &t2 : others) {
        SCOPED_TRACE(t2.type);
        const std::vector<std::uint8_t> b = encode_object(t2);
        std::size_t n = 0;
        const PageObject p = parse_one(b, {}, &n);
        EXPECT_EQ(n, b.size());
        EXPECT_EQ(p.type, t2.type);
    }
    const PageObject sel = parse_one(encode_object(others[0]));
    EXPECT_EQ(sel.page_count, 3);
    EXPECT_EQ(sel.number, 794);
    const PageObject fmt = parse_one(encode_object(others[1]));
    EXPECT_EQ(fmt.format_kind, 1);
    EXPECT_EQ(fmt.pad_mode, 3);
    EXPECT_EQ(fmt.field_width, 8);
    EXPECT_EQ(fmt.decimals, 2);
    EXPECT_EQ(fmt.style & (STYLE_PLUS_SIGN | STYLE_LEADING_ZEROS | STYLE_KEEP_ZEROS | STYLE_THOUSANDS),
              STYLE_PLUS_SIGN | STYLE_LEADING_ZEROS | STYLE_KEEP_ZEROS | STYLE_THOUSANDS);
    const PageObject wrap = parse_one(encode_object(others[2]));
    EXPECT_EQ(wrap.line_pitch, -4);
    EXPECT_EQ(wrap.v_align, 3);
    const PageObject line = parse_one(encode_object(others[3]));
    EXPECT_EQ(line.dash_pattern, 0xA5);
    EXPECT_TRUE(line.style & STYLE_UNDERLINE);
    const PageObject image = parse_one(encode_object(others[4]));
    EXPECT_EQ(image.key_colour, 0x7FFF);
    EXPECT_TRUE(image.has_key_colour);
    const PageObject frame = parse_one(encode_object(others[5]));
    EXPECT_EQ(frame.border_width, 1); // a border width of 0 draws 1
    EXPECT_EQ(frame.row_height, 60);
}

TEST(PageFormat, FontByteKeepsOrSelects)
{
    PageObject o{};
    // The font is carried from parse to parse through o: 255 keeps the 7 held before, 4 selects 5,
    // and 0 selects 1, so 0 is a real choice and not a missing one.
    o.font = 7;
    TestObject t;
    t.type = OBJ_STYLE;
    t.font_byte = 255;
    o = parse_one(encode_object(t), o);
    EXPECT_EQ(o.font, 7);
    t.font_byte = 4;
    o = parse_one(encode_object(t), o);
    EXPECT_EQ(o.font, 5);
    t.font_byte = 0;
    o = parse_one(encode_object(t), o);
    EXPECT_EQ(o.font, 1);
}

TEST(PageFormat, ColourModes)
{
    // One row of the table: the mode of each colour, the stored normal colours, then the colours
    // and flags wanted after the parse. As the rows show, mode 0 keeps, 1 is black, 2 is white, 3
    // is the stored colour, 4 takes the partner's colour and 5 is transparent.
    struct Case {
        const char *what;
        int fg_mode, bg_mode, ffg_mode, fbg_mode;
        int fg, bg;
        std::int16_t want_fg, want_bg, want_ffg, want_fbg;
        bool transparent, focused_transparent;
    };
    // Held before: foreground 0x0011, background 0x0022, focused 0x0033 / 0x0044, both transparent.
    const Case cases[] = {
        {"keep", 0, 0, 0, 0, 0, 0, 0x0011, 0x0022, 0x0033, 0x0044, true, true},
        {"black and white", 1, 2, 2, 1, 0, 0, 0x0000, 0x7FFF, 0x7FFF, 0x0000, false, false},
        {"stored", 3, 3, 0, 0, 0x0101, 0x0202, 0x0101, 0x0202, 0x0033, 0x0044, false, true},
        {"fg mode 4 takes the stored background", 4, 3, 0, 0, 0, 0x0505, 0x0505, 0x0505, 0x0033, 0x0044, false, true},
        {"fg mode 4 without a stored one takes the one held", 4, 0, 0, 0, 0, 0, 0x0022, 0x0022, 0x0033, 0x0044, true, true},
        {"bg mode 4 takes the foreground held before", 3, 4, 0, 0, 0x0707, 0, 0x0707, 0x0011, 0x0033, 0x0044, false, true},
        {"focused pair swapped from the normal one", 3, 3, 4, 4, 0x0707, 0x0808, 0x0707, 0x0808, 0x0808, 0x0707, false, false},
        {"transparent keeps the value", 0, 5, 0, 5, 0, 0, 0x0011, 0x0022, 0x0033, 0x0044, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PageObject o{};
        o.foreground = 0x0011;
        o.background = 0x0022;
        o.focused_foreground = 0x0033;
        o.focused_background = 0x0044;
        // Both flags start set, so a cleared flag must come from the parse. The background modes 1
        // to 4 used here clear the flag of their pair, while the foreground modes leave it alone.
        o.style = STYLE_TRANSPARENT | STYLE_FOCUSED_TRANSPARENT;
        TestObject t;
        t.type = OBJ_TEXT;
        t.fg_mode = c.fg_mode, t.bg_mode = c.bg_mode, t.ffg_mode = c.ffg_mode, t.fbg_mode = c.fbg_mode;
        t.fg = c.fg, t.bg = c.bg;
        o = parse_one(encode_object(t), o);
        EXPECT_EQ(o.foreground, c.want_fg);
        EXPECT_EQ(o.background, c.want_bg);
        EXPECT_EQ(o.focused_foreground, c.want_ffg);
        EXPECT_EQ(o.focused_background, c.want_fbg);
        EXPECT_EQ((o.style & STYLE_TRANSPARENT) != 0, c.transparent);
        EXPECT_EQ((o.style & STYLE_FOCUSED_TRANSPARENT) != 0, c.focused_transparent);
    }
}

TEST(PageFormat, NumberFormatCarriesToLaterObjects)
{
    TestObject fmt;
    fmt.type = OBJ_NUMBER_FORMAT;
    // The second value is 0x28: 0x20 is the thousands flag and 2 << 2 puts pad mode 2 into bits 2
    // and 3.
    fmt.format = {0, 0x20 | (2 << 2), 6, 1};
    TestObject value;
    value.type = OBJ_VALUE;
    const std::vector<std::uint8_t> script = encode_script(0, {fmt, value, value});
    ScriptReader r{PageScript{script}};
    (void)read_script_header(r);
    // A single object goes through all three parses. The value objects set no format of their own,
    // so the width 6 and the one decimal at the end can only come from the format object before
    // them.
    PageObject o{};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(parse_object(r, o, 0));
    EXPECT_EQ(o.type, OBJ_VALUE);
    EXPECT_EQ(o.field_width, 6);
    EXPECT_EQ(o.decimals, 1);
    EXPECT_EQ(o.pad_mode, 2);
    EXPECT_TRUE(o.style & STYLE_THOUSANDS);
    EXPECT_TRUE(r.at_end());
}

TEST(PageFormat, TruncatedScriptStopsAtItsEnd)
{
    TestObject t;
    t.type = OBJ_TEXT;
    t.text = u"truncated";
    t.coords = {{{1}, {2}, std::nullopt, std::nullopt}};
    t.box = {{10, 0, 0}};
    const std::vector<std::uint8_t> whole = encode_script(0, {t, t});
    // The lengths run from 0 to one byte less than the whole script, so the second object is
    // incomplete in each cut and parsed must never reach 2.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        // A copy of exactly n bytes, so that a read past it is a fault the sanitizers see.
        const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(n));
        ScriptReader r{PageScript{cut}};
        (void)read_script_header(r);
        PageObject o{};
        int parsed = 0;
        while (!r.overrun && parsed < 2 && parse_object(r, o, 0))
            ++parsed;
        EXPECT_LT(parsed, 2) << n;
        // The reader must not move its cursor beyond the bytes it has, even when a field is cut in
        // the middle.
        EXPECT_LE(r.cursor, n);
        run_page(PageScript{cut}, 0); // the engine stops there too
    }
}

TEST(PageFormat, EveryCompiledScriptParsesToItsOwnLength)
{
    ASSERT_EQ(page_table.size(), 923u);
    int with_objects = 0;
    for (std::size_t p = 0; p < page_table.size(); ++p) {
        SCOPED_TRACE(p);
        const PageScript script = page_table[p];
        ScriptReader r{script};
        const ScriptHeader h = read_script_header(r);
        ASSERT_FALSE(r.overrun);
        // The object lives across the whole page, because later objects build on fields that
        // earlier ones have set.
        PageObject o{};
        for (int i = 0; i < h.object_count; ++i)
            ASSERT_TRUE(parse_object(r, o, 0)) << "object " << i;
        EXPECT_EQ(r.cursor, script.size());
        EXPECT_EQ(r.bytes_read, script.size());
        with_objects += h.object_count > 0;
        // A first binding of 0 means that the page has none, which is why entry 0 of the binding
        // table is expected to be null at the end of the test.
        if (h.object_count > 0 && h.first_binding != 0) {
            EXPECT_LT(h.first_binding, binding_table.size());
        }
    }
    // Without this check, a table holding nothing but empty scripts would pass the loop above.
    EXPECT_GT(with_objects, 0);
    for (std::size_t empty : {554u, 599u}) {
        EXPECT_EQ(page_table[empty].size(), 3u);
        EXPECT_EQ(page_table[empty][2], 0);
    }
    EXPECT_EQ(binding_table[0], nullptr);
}
