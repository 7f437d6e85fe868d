// The page engine on hand-assembled pages: positions, alignment, bindings,
// sub-pages, the registrations it keeps, focus, the list parts and refresh.
#include "platform/framebuffer.h"
#include "screen/display.h"
#include "screen/number_format.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screen/text_draw.h"
#include "script_encoder.h"
#include "temp_root.h"

#include <gtest/gtest.h>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Two different inks, so that a pixel tells whether an object was drawn in its normal or its
// focused colour.
constexpr std::uint16_t kInk = 0x001F;
constexpr std::uint16_t kFocusInk = 0x03E0;

// These live outside the fixture because the binding table holds plain pointers to them. SetUp
// resets the numbers but not the text, so a test that shows var_text fills it first.
std::int16_t var_a = 0;
std::int16_t var_b = 0;
std::uint8_t var_state = 0;
std::int16_t var_value = 0;
WideText var_text{};

class PageEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.use_in_process();
        gui_init();
        // Every page number gets an empty script, so a page that a test does not define draws
        // nothing.
        scripts.assign(PAGE_COUNT, {});
        tables.assign(PAGE_COUNT, PageScript{});
        select_values.assign(PAGE_COUNT, 0);
        // The position in this list is the binding number: var_a is 1, var_b 2, var_state 3,
        // var_value 4 and var_text 5. The first_binding of a page counts from here, so a new entry
        // belongs at the end.
        bindings = {nullptr, &var_a, &var_b, &var_state, &var_value, var_text.data()};
        var_a = var_b = var_value = 0;
        var_state = 0;
        list_row_callback = nullptr;
        list_row_count = 0;
        list_selected_row = -1;
    }
    void TearDown() override
    {
        // The fixture's tables are destroyed after this, so page_assets must go back to the
        // built-in pages first.
        page_assets_reset();
        (void)fb_close();
    }
    // Replaces one page and installs the tables again, so it can be called repeatedly and in any
    // order of pages.
    void set_page(int page, int first_binding, const std::vector<TestObject> &objects)
    {
        scripts[static_cast<std::size_t>(page)] = encode_script(first_binding, objects);
        install();
    }
    // Must run after scripts or bindings are assigned directly, because either may then have new
    // storage that page_assets does not yet know.
    void install()
    {
        for (std::size_t i = 0; i < scripts.size(); ++i)
            tables[i] = PageScript{scripts[i]};
        page_assets = PageAssets{tables, select_values, bindings, image_table};
    }
    // The coordinates are x, y, x2 and y2, both corners included, so equal corners draw a single
    // pixel. Colour mode 3 takes the colour from the object itself.
    static TestObject rect(int x1, int y1, int x2, int y2, int colour = kInk)
    {
        TestObject t;
        t.type = OBJ_FILLED_RECT;
        t.coords = {{{x1}, {y1}, {x2}, {y2}}};
        t.fg_mode = 3;
        t.fg = colour;
        return t;
    }
    TempRoot root;
    std::vector<std::vector<std::uint8_t>> scripts;
    std::vector<PageScript> tables;
    std::vector<std::uint16_t> select_values;
    std::vector<void *> bindings;
};

} // namespace

TEST_F(PageEngine, EmptyPagesDrawNothingAndForgetThePageBefore)
{
    // SetUp has not installed the fixture's tables yet, but a reset makes sure that page 795 is
    // the built-in one.
    page_assets_reset();
    show_page(795, 0, 1); // the one-button bar: a zone and a focusable button
    EXPECT_EQ(page_zones[0].active, 1);
    EXPECT_EQ(focus_slots[0].used, 1);
    // A copy of all pixels: an empty page must leave the picture standing while it drops the
    // zones, focus slots and live objects of the page before.
    const auto before = screen_back_buffer;
    for (std::int16_t page : {554, 571}) {
        SCOPED_TRACE(page);
        // The second argument is the focus number asked for; -1 asks for none.
        show_page(page, -1, 1);
        EXPECT_EQ(screen_back_buffer, before);
        EXPECT_EQ(current_page, page);
        EXPECT_EQ(page_zones[0].active, 0);
        EXPECT_EQ(focus_slots[0].used, 0);
        EXPECT_EQ(live_count, 0);
        EXPECT_EQ(focus_enabled, 0);
    }
}

TEST_F(PageEngine, RelativeCoordinates)
{
    TestObject anchor = rect(10, 20, 30, 40);
    TestObject beside = rect(0, 0, 4, 4);
    beside.coords = {{std::nullopt, std::nullopt, {4}, {4}}};
    beside.modes = {3, 3, 1, 1}; // one past the last box's right, its bottom row; x2, y2 from this x, y
    TestObject again = rect(0, 0, 0, 0);
    again.coords = {{std::nullopt, {5}, {2}, {2}}};
    again.modes = {1, 1, 1, 1}; // the previous object's x and y
    TestObject below = rect(0, 0, 0, 0);
    below.coords = {{std::nullopt, {10}, {1}, {1}}};
    below.modes = {2, 2, 1, 1}; // the last box's left column and top row
    // The order counts, since each object is placed from the one drawn before it: the anchor ends
    // at (30, 40), so the next starts at (31, 40).
    set_page(10, 0, {anchor, beside, again, below});
    show_page(10, -1, 1);
    // The last object drawn leaves its own corner as the anchor.
    EXPECT_EQ(current_object.anchor_x, 31);
    EXPECT_EQ(current_object.anchor_y, 55);
    // below: the box of again is (31, 45)-(33, 47), so (31, 55)-(32, 56).
    EXPECT_EQ(screen_back_buffer[55][31], kInk);
    EXPECT_EQ(screen_back_buffer[56][32], kInk);
    // The white pixels just above and to the left show that the box starts exactly there and not
    // merely covers the point.
    EXPECT_EQ(screen_back_buffer[54][31], COLOUR_WHITE);
    EXPECT_EQ(screen_back_buffer[55][30], COLOUR_WHITE);
    // beside: (31, 40)-(35, 44); again: x 31, y 40 + 5 = 45, to (33, 47).
    EXPECT_EQ(screen_back_buffer[40][31], kInk);
    EXPECT_EQ(screen_back_buffer[44][35], kInk);
    EXPECT_EQ(screen_back_buffer[45][31], kInk);
    EXPECT_EQ(screen_back_buffer[47][33], kInk);
    EXPECT_EQ(screen_back_buffer[39][31], COLOUR_WHITE);
    EXPECT_EQ(screen_back_buffer[44][36], COLOUR_WHITE);
}

TEST_F(PageEngine, BindingsAreTakenInOrderAndRegistersCarry)
{
    var_a = 100;
    var_b = 50;
    TestObject r = rect(1, 2, 10, 10);
    r.bind = {{{4}, {4}, std::nullopt, {4}}}; // x + var_a, y + var_b, y2 + var_state (read as s16)
    r.regs_a = 0x04 | 0x40;                      // store x into x register 1, y into y register 1
    // Both corners are moved by the register: with 101 and 52 stored by the first object, (5,
    // 5)-(9, 9) becomes (106, 57)-(110, 61).
    TestObject s = rect(0, 0, 0, 0);
    s.coords = {{{5}, {5}, {9}, {9}}};
    s.regs_a = 0x01 | 0x10; // add register 1 to x and y
    s.regs_b = 0x01 | 0x10;
    // Bindings 1 (var_a), 2 (var_b), 0 (empty: taken, adds nothing).
    scripts[11] = encode_script(1, {r, s});
    // The third entry is null. It is still used up by y2, which stays 10, so the first box runs
    // from (101, 52) back to (10, 10) and has to be put in order before drawing.
    bindings = {nullptr, &var_a, &var_b, nullptr};
    install();
    show_page(11, -1, 1);
    EXPECT_EQ(x_registers[1], 101);
    EXPECT_EQ(y_registers[1], 52);
    EXPECT_EQ(screen_back_buffer[52][101], kInk); // (101, 52)-(10, 10) ordered
    EXPECT_EQ(screen_back_buffer[10][10], kInk);
    EXPECT_EQ(screen_back_buffer[57][106], kInk); // the second from the registers: (106, 57)-(110, 61)
    EXPECT_EQ(screen_back_buffer[61][110], kInk);
    EXPECT_EQ(screen_back_buffer[62][110], COLOUR_WHITE);
}

TEST_F(PageEngine, CentredTextAndBoxes)
{
    TestObject t;
    t.type = OBJ_TEXT;
    t.text = u"CENTRE";
    t.font_byte = 4; // font 0
    // Alignment 2 centres the text on x = 400.
    t.align = 2;
    t.fg_mode = 3, t.fg = kInk;
    t.coords = {{{400}, {100}, std::nullopt, std::nullopt}};
    TestObject frame = rect(100, 200, 199, 249);
    frame.type = OBJ_FRAME;
    // The box from 100 to 199 is centred on its x of 100 and so covers 51 to 150.
    frame.align = 2; // width 100: moved left by 49
    frame.border = 0;
    set_page(12, 0, {t, frame});
    show_page(12, -1, 1);
    // Starting with left beyond right lets the assertion below catch a text that drew no ink. The
    // rows searched end above the frame at 200, whose ink would spoil the middle.
    int left = 800, right = -1;
    for (int y = 60; y < 110; ++y)
        for (int x = 0; x < 800; ++x)
            if (screen_back_buffer[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == kInk)
                left = std::min(left, x), right = std::max(right, x);
    ASSERT_GE(right, left);
    // One pixel of play allows for rounding when the inked width is even.
    EXPECT_LE(std::abs((left + right) / 2 - 400), 1);
    EXPECT_EQ(screen_back_buffer[200][51], kInk); // the frame's left column
    EXPECT_EQ(screen_back_buffer[200][150], kInk);
    EXPECT_EQ(screen_back_buffer[201][52], COLOUR_WHITE); // border 0 draws 1: the inside is not ink
}

TEST_F(PageEngine, FocusFallsBackToTheFirstNumberMet)
{
    TestObject a = rect(10, 10, 20, 20);
    a.type = OBJ_FRAME;
    a.focus = 5;
    a.ffg_mode = 3, a.ffg = kFocusInk;
    // Mode 5 leaves the background unpainted, so only the outline of each frame is ink.
    a.bg_mode = 5, a.fbg_mode = 5;
    TestObject b = a;
    b.coords = {{{30}, {10}, {40}, {20}}};
    b.focus = 1;
    set_page(13, 0, {a, b});
    // No object has number 3. The fallback is the first number in drawing order, 5, and not the
    // lowest, 1.
    show_page(13, 3, 1);
    EXPECT_EQ(focus_index, 5);
    EXPECT_EQ(focus_enabled, 1);
    EXPECT_EQ(screen_back_buffer[10][10], kFocusInk); // redrawn focused
    EXPECT_EQ(screen_back_buffer[10][30], kInk);
    EXPECT_TRUE(focus_slots[5].used && focus_slots[1].used);

    show_page(13, 1, 1); // the requested number exists
    EXPECT_EQ(focus_index, 1);

    set_page(14, 0, {rect(0, 0, 1, 1)});
    show_page(14, 3, 1); // no focus numbers at all
    EXPECT_EQ(focus_enabled, 0);
}

TEST_F(PageEngine, ZonesAreRegisteredUpToFiftyFour)
{
    TestObject z;
    z.type = OBJ_TOUCH_ZONE;
    z.zone = 54;
    // The corners are given backwards on purpose; the zone must be stored with x1 and y1 as the
    // smaller values, or a touch inside it might not be found.
    z.coords = {{{100}, {90}, {10}, {20}}};
    TestObject beyond = z;
    // Number 60 lies past the last zone; a page that carries it must still leave zone 54
    // registered correctly.
    beyond.zone = 60;
    set_page(15, 0, {z, beyond});
    show_page(15, -1, 1);
    EXPECT_EQ(page_zones[54].active, 1);
    EXPECT_EQ(page_zones[54].x1, 10);
    EXPECT_EQ(page_zones[54].x2, 100);
    EXPECT_EQ(page_zones[54].y1, 20);
    EXPECT_EQ(page_zones[54].y2, 90);
}

TEST_F(PageEngine, SubPagesByNumberAndByValue)
{
    // Page 20 draws sub-page 21 and, by var_state, one of 30-32.
    TestObject sub;
    sub.type = OBJ_SUBPAGE;
    sub.number = 21;
    TestObject choose;
    choose.type = OBJ_SELECT_SUBPAGE;
    choose.number = 30;
    choose.page_count = 3;
    // Type 1 reads a single byte, matching var_state. Reading a wider type here would take in
    // bytes next to it.
    choose.var_type = 1;
    // The plain sub-page takes no binding, so entry 3, var_state, goes to the selection.
    set_page(20, 3, {sub, choose});
    set_page(21, 0, {rect(0, 0, 0, 0)});
    for (int i = 0; i < 3; ++i) {
        set_page(30 + i, 0, {rect(10 + i, 0, 10 + i, 0)});
        // Pages 30, 31 and 32 answer to the values 1, 2 and 3. State 3 draws the pixel at x = 12,
        // and state 0 matches no page, so none of the three is drawn.
        select_values[static_cast<std::size_t>(30 + i)] = static_cast<std::uint16_t>(i + 1);
    }
    install();
    for (std::uint8_t state : {1, 3, 0}) {
        SCOPED_TRACE(state);
        // Pixels from the state before would otherwise still be there and count as drawn.
        clear_screen();
        var_state = state;
        show_page(20, -1, 1);
        EXPECT_EQ(screen_back_buffer[0][0], kInk);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(screen_back_buffer[0][static_cast<std::size_t>(10 + i)] == kInk, state == i + 1);
    }
}

// The page compiler refuses such a source, but the engine has to end the loop by itself too. Each
// page draws its pixel before it includes the other, so both show that the first round was
// completed.
TEST_F(PageEngine, PageIncludingItselfStops)
{
    TestObject self;
    self.type = OBJ_SUBPAGE;
    self.number = 40;
    TestObject other = self;
    other.number = 41;
    set_page(40, 0, {rect(1, 1, 1, 1), other});
    set_page(41, 0, {rect(2, 2, 2, 2), self});
    show_page(40, -1, 1);
    EXPECT_EQ(screen_back_buffer[1][1], kInk);
    EXPECT_EQ(screen_back_buffer[2][2], kInk);
}

TEST_F(PageEngine, NumberFormatCarriesIntoSubPages)
{
    var_value = 215;
    TestObject fmt;
    fmt.type = OBJ_NUMBER_FORMAT;
    // With one decimal the stored 215 is shown as 21,5. The format is set in page 50 and the value
    // stands in page 51, so it has to outlast the step into the sub-page.
    fmt.format = {0, 0, 0, 1}; // one decimal
    TestObject sub;
    sub.type = OBJ_SUBPAGE;
    sub.number = 51;
    TestObject value;
    value.type = OBJ_VALUE;
    value.var_type = 4;
    value.coords = {{{10}, {100}, std::nullopt, std::nullopt}};
    set_page(50, 0, {fmt, sub});
    set_page(51, 4, {value});
    show_page(50, -1, 1);
    EXPECT_STREQ(format_buffer.data(), "21,5");

    // The format set by page 50 must not leak into the next page shown: 215 comes out with seven
    // spaces before it.
    set_page(52, 4, {value}); // without a format: the page's default field of 10, spaces before
    show_page(52, -1, 1);
    EXPECT_STREQ(format_buffer.data(), "       215");
}

TEST_F(PageEngine, ListBoxAndRowTemplate)
{
    // The box covers rows 100 to 399, which is 300 pixels, so templates 60 high give five visible
    // rows.
    TestObject box = rect(10, 100, 400, 399);
    box.list_part = LIST_BOX;
    TestObject row;
    row.type = OBJ_SUBPAGE;
    row.number = 61;
    row.list_part = LIST_ROW_TEMPLATE;
    row.row_height = 60;
    row.coords = {{{10}, {100}, std::nullopt, std::nullopt}};
    // The row's objects are placed from the template's position, which moves row by row.
    TestObject cell = rect(10, 10, 10, 10, 0x0101);
    // Mode 1 counts from the position of the template: 100 + 10 and 10 + 10 put the pixel of the
    // first row at y 110, x 20, and each further row 60 lower.
    cell.modes = {1, 1, 1, 1};
    set_page(60, 0, {box, row});
    set_page(61, 0, {cell});
    // There is no row callback and no row yet, so only the box is drawn.
    show_page(60, -1, 1);
    EXPECT_EQ(list_visible_rows, 5);
    EXPECT_TRUE(page_list.has_box && page_list.has_template);
    EXPECT_EQ(screen_back_buffer[110][20], kInk); // the template itself is not drawn

    // Static, because the callback is a lambda without captures and could not reach an ordinary
    // local variable.
    static int rows_asked = 0;
    rows_asked = 0;
    list_row_callback = [](std::int16_t) { ++rows_asked; };
    list_row_count = 8;
    list_selected_row = 6;
    show_page(60, -1, 1);
    // The window holds rows 3 to 7. Centring alone would start at 4 and leave its last line empty,
    // so the start is cut to 3.
    EXPECT_EQ(list_top_row, 3); // 6 - 5 / 2, within 0..8 - 5
    EXPECT_EQ(rows_asked, 5);
    // The selected row (6, the fourth shown) in the focused colours.
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(screen_back_buffer[static_cast<std::size_t>(110 + 60 * k)][20], k == 3 ? COLOUR_WHITE : 0x0101) << k;
}

TEST_F(PageEngine, RefreshRedrawsLiveObjectsAndPresents)
{
    // Clears the count of presents, which would otherwise include those of earlier tests.
    fbdev_record = {};
    ASSERT_EQ(fb_init(), 1);
    wide_copy(var_text, to_wide("ONE"));
    TestObject value;
    value.type = OBJ_VALUE;
    value.var_type = 9;
    value.font_byte = 4;
    value.live = true;
    value.fg_mode = 3, value.fg = kInk;
    value.bg_mode = 2;
    // The background box is 200 wide, so a shorter text still wipes all of the longer one before
    // it.
    value.box = {{200, 0, 0}};
    value.coords = {{{10}, {100}, std::nullopt, std::nullopt}};
    TestObject fixed = value;
    fixed.live = false;
    fixed.coords = {{{300}, {100}, std::nullopt, std::nullopt}};
    // The two values show the same text, but each takes an entry of its own, so the pointer stands
    // here twice.
    bindings = {nullptr, var_text.data(), var_text.data()};
    scripts[70] = encode_script(1, {value, fixed});
    install();
    show_page(70, -1, 1);
    EXPECT_EQ(live_count, 1);
    EXPECT_EQ(fbdev_record.presents, 0u); // show_page never presents
    // Counts ink between two columns. The live text lies below x = 250 and the fixed one from 290
    // on, so they can be counted apart.
    auto ink_in = [](int x1, int x2) {
        int n = 0;
        for (int y = 60; y < 120; ++y)
            for (int x = x1; x < x2; ++x)
                n += screen_back_buffer[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == kInk;
        return n;
    };
    const int one_live = ink_in(0, 250), one_fixed = ink_in(290, 600);
    EXPECT_GT(one_live, 0);
    wide_copy(var_text, to_wide("I"));
    refresh_page();
    EXPECT_EQ(fbdev_record.presents, 1u);
    EXPECT_LT(ink_in(0, 250), one_live); // the old text is gone under the box
    // The variable behind the fixed object changed as well, yet its old text stays, because a
    // refresh draws only live objects.
    EXPECT_EQ(ink_in(290, 600), one_fixed);
    const std::string frame = root.read_file("/dev/fb0");
    // Presenting must bring the whole frame to the device file, byte for byte as in the back
    // buffer.
    EXPECT_EQ(std::memcmp(frame.data(), screen_back_buffer.data(), SCREEN_FRAME_BYTES), 0);
}

TEST_F(PageEngine, RefreshRestoresBackgroundImagesUnderLiveText)
{
    // A 200 x 100 image of one colour under a transparent live text.
    std::vector<std::uint8_t> picture = {200, 0, 100, 0};
    for (int i = 0; i < 200 * 100; ++i)
        picture.push_back(0x42), picture.push_back(0x01);
    std::vector<const ImageRecord *> images(IMAGE_COUNT, nullptr);
    // The address is taken only after the last push_back, since growing the vector may move the
    // pixels.
    images[3] = picture.data();
    // The image record starts with width and height, low byte first, and so do its pixels: 0x42,
    // 0x01 is the colour 0x0142 counted at the end.
    TestObject bg = [] {
        TestObject t;
        t.type = OBJ_BACKGROUND_IMAGE;
        t.number = 3;
        t.coords = {{{0}, {0}, std::nullopt, std::nullopt}};
        return t;
    }();
    TestObject value;
    value.type = OBJ_VALUE;
    value.var_type = 9;
    value.font_byte = 4;
    value.live = true;
    value.fg_mode = 3, value.fg = kInk;
    // The text paints no background, so its old pixels can only go if the refresh draws the image
    // again beneath it.
    value.bg_mode = 5;
    value.coords = {{{10}, {60}, std::nullopt, std::nullopt}};
    wide_copy(var_text, to_wide("WWWW"));
    bindings = {nullptr, var_text.data()};
    scripts[80] = encode_script(1, {bg, value});
    for (std::size_t i = 0; i < scripts.size(); ++i)
        tables[i] = PageScript{scripts[i]};
    // Set by hand because install would put in the built-in image table instead of this one.
    page_assets = PageAssets{tables, select_values, bindings, images};
    show_page(80, -1, 1);
    EXPECT_EQ(background_count, 1);
    auto count = [](std::uint16_t colour) {
        int n = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x)
                n += screen_back_buffer[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == colour;
        return n;
    };
    const int ink_before = count(kInk);
    EXPECT_GT(ink_before, 0);
    var_text[0] = 0; // the text becomes empty: only the image is left
    refresh_page();
    EXPECT_EQ(count(kInk), 0);
    // All 20000 pixels have the colour of the image again, so nothing of the old text is left.
    EXPECT_EQ(count(0x0142), 200 * 100);
}

TEST_F(PageEngine, HugeBoundValuesAreCutToTheCoordinateRange)
{
    // Adding 32000 to this exceeds 32 bits. A sum that wrapped round or was cut to 16 bits could
    // turn negative and draw a bar across the screen; it has to stop at 32767, beyond the right
    // edge.
    static std::int32_t huge = 2147483647;
    TestObject r = rect(32000, 5, 32767, 6);
    r.bind = {{{6}, std::nullopt, std::nullopt, std::nullopt}}; // x + a s32 near its maximum
    bindings = {nullptr, &huge};
    scripts[90] = encode_script(1, {r});
    install();
    show_page(90, -1, 1);
    EXPECT_EQ(current_object.x, 32767);
    for (int x = 0; x < SCREEN_WIDTH; ++x)
        EXPECT_EQ(screen_back_buffer[5][static_cast<std::size_t>(x)], COLOUR_WHITE);
}

// A focus number outside the 15 slots, asked for or carried by an object,
// never becomes the focus: focus_index stays a slot or -1 for the widgets.
TEST_F(PageEngine, FocusNumbersOutsideTheSlotsNeverBecomeTheFocus)
{
    TestObject far = rect(10, 10, 20, 20);
    far.type = OBJ_FRAME;
    // This object comes first on the page, but 20 is past the last slot, 14, so the fallback has
    // to pass over it to number 2.
    far.focus = 20;
    far.bg_mode = 5, far.fbg_mode = 5;
    TestObject two = far;
    two.coords = {{{30}, {10}, {40}, {20}}};
    two.focus = 2;
    set_page(13, 0, {far, two});
    show_page(13, 15, 1);
    EXPECT_EQ(focus_index, 2) << "the first focusable number met";
    EXPECT_EQ(focus_enabled, 1);

    // The widgets' moves start inside the slots, whatever focus_index holds.
    focus_index = 40;
    EXPECT_EQ(focus_prev(), 1);
    EXPECT_EQ(focus_index, 2);

    set_page(14, 0, {rect(0, 0, 1, 1)});
    // The values are the first number past the slots, one further out, the largest signed byte,
    // and a negative number other than -1.
    for (int asked : {15, 20, 127, -5}) {
        SCOPED_TRACE(asked);
        show_page(14, asked, 1); // no focus numbers at all
        EXPECT_EQ(focus_enabled, 0);
        EXPECT_EQ(focus_index, -1);
        // With no slot in use both moves must return 0 and not search on for ever.
        EXPECT_EQ(focus_prev(), 0);
        EXPECT_EQ(focus_next(), 0);
    }
}

// A scrollbar far wider than the screen is drawn as one as wide as the
// screen: its arrows and its checkered thumb stay bounded.
TEST_F(PageEngine, ScrollbarWidthIsBoundedByTheScreen)
{
    TestObject box = rect(0, 100, 399, 399);
    box.list_part = LIST_BOX;
    // Reaches to the largest coordinate. The size of the arrows depends on the width of the bar,
    // so the width has to be cut before they are worked out.
    TestObject bar = rect(0, 0, 32767, 479, 0x0101);
    bar.list_part = LIST_SCROLLBAR;
    bar.bg_mode = 2;
    TestObject row;
    row.type = OBJ_SUBPAGE;
    row.number = 71;
    row.list_part = LIST_ROW_TEMPLATE;
    row.row_height = 60;
    row.coords = {{{10}, {100}, std::nullopt, std::nullopt}};
    set_page(70, 0, {box, bar, row});
    set_page(71, 0, {rect(0, 0, 1, 1)});
    // The rows need no data here, but the list has to have a callback to count as filled.
    list_row_callback = [](std::int16_t) {};
    list_row_count = 8; // more rows than the five shown: the bar is drawn
    list_selected_row = 0;
    show_page(70, -1, 1);
    EXPECT_TRUE(page_list.has_scrollbar);
    EXPECT_LE(page_list.bar_width, SCREEN_WIDTH - 1);
    // Half the permitted width plus two is the upper bound, which keeps the drawing of the arrows
    // short.
    EXPECT_LE(page_list.arrow_height, SCREEN_WIDTH / 2 + 2);
    EXPECT_EQ(screen_back_buffer[5][5], 0x0101) << "the bar itself is drawn";
}
