// The tools' screen scripts: the 25 compiled scripts read with the format's
// field rules, hand-assembled scripts for the placement rules, each screen's
// variable texts, and what the screen compiler and the image converter refuse.
#include "tools_test_support.h"

#include "tools/minigui/tools_screens.h"
#include "tools/minigui/tools_scripts.h"

#include <bit>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <png.h>
#include <set>

namespace {

// --- The script format, read by its field rules alone.

bool any_of(int t, std::initializer_list<int> types)
{
    for (int v : types)
        if (v == t)
            return true;
    return false;
}

// Bytes used by a script's declared commands, or -1 when they run past its end.
long parsed_length(std::span<const std::uint8_t> s)
{
    // Two bytes of first variable index and one of command count come before the first command.
    if (s.size() < 3)
        return -1;
    std::size_t at = 3;
    for (int i = 0; i < s[2]; ++i) {
        // The whole seven-byte header must fit before its flags are read.
        if (at + 7 > s.size())
            return -1;
        const std::uint8_t *h = &s[at];
        at += 7;
        // The low five bits are the command type; the three above are flags that add fields of
        // their own further down.
        const int t = h[0] & 0x1F;
        // Types 0 and 11 carry their text directly after the header. If the closing zero is
        // missing, the scan stops at the end and the extra step puts the position one past it,
        // which the check at the end of the loop turns into -1.
        if (any_of(t, {0, 11})) {
            while (at < s.size() && s[at] != 0)
                ++at;
            ++at;
        }
        // Each any_of counts as 0 or 1, so these sums add one byte for each group the type belongs
        // to; a type in several groups gets several bytes.
        at += any_of(t, {0, 5, 6, 8, 11, 13, 15, 29}) + any_of(t, {0, 8, 11, 13}) + any_of(t, {11, 13}) +
              any_of(t, {6, 8, 13});
        at += (t == 3) + 2 * (t == 6) + any_of(t, {7, 14}) + 4 * (t == 9) + 2 * any_of(t, {5, 6, 10, 18});
        const bool a = any_of(t, {0, 1, 2, 3, 4, 5, 6, 8, 11, 13, 15, 16, 17, 29});
        const bool b = any_of(t, {0, 3, 5, 6, 8, 11, 13, 15, 16, 17, 19, 29});
        // A colour choice of 3 means the colour itself follows in two bytes; other choices take no
        // space. The type decides which of the four choices count at all.
        at += 2 * (a && (h[3] & 7) == 3) + 2 * (a && ((h[5] >> 1) & 7) == 3);
        at += 2 * (b && ((h[3] >> 3) & 7) == 3) + 2 * (b && ((h[5] >> 4) & 7) == 3);
        at += 2 * (any_of(t, {10, 18}) && (h[6] & 2));
        at += ((h[0] & 0x20) != 0) + ((h[0] & 0x40) != 0) + ((h[6] & 1) != 0) + 4 * ((h[0] & 0x80) != 0);
        // Each of the low four bits of the third header byte announces a two-byte value, each of
        // the high four a single byte. A rectangle with x, y, x1 and y1 therefore has 8 bytes
        // here.
        at += 2 * std::popcount(static_cast<unsigned>(h[2] & 0x0F)) + std::popcount(static_cast<unsigned>(h[2] & 0xF0));
        at += ((h[4] & 0x40) != 0) + (any_of(t, {0, 8, 11, 13}) && (h[5] & 0x80)) + (t == 2 && (h[4] & 0x10));
        if (at > s.size())
            return -1;
    }
    // The result may be less than the script's size, so callers compare the two to find spare
    // bytes as well. A script of one pixel with x and y gives 3 + 7 + 2 + 4 = 16.
    return static_cast<long>(at);
}

// --- Hand-assembled scripts.

void put16(std::vector<std::uint8_t> &v, int x)
{
    // Low byte first, as the scripts store their numbers: 300 becomes 0x2C, 0x01.
    v.push_back(static_cast<std::uint8_t>(x & 0xFF));
    v.push_back(static_cast<std::uint8_t>((x >> 8) & 0xFF));
}

std::vector<std::uint8_t> script(int first_var, const std::vector<std::vector<std::uint8_t>> &commands)
{
    std::vector<std::uint8_t> s;
    put16(s, first_var);
    // The count is a single byte, so a test script can hold at most 255 commands.
    s.push_back(static_cast<std::uint8_t>(commands.size()));
    for (const auto &c : commands)
        s.insert(s.end(), c.begin(), c.end());
    // This checks the builders below against the field rules, so a malformed test script is
    // reported here and not mistaken for a drawing error. The check does not stop the test.
    EXPECT_EQ(parsed_length(s), static_cast<long>(s.size())) << "a test script must follow the format";
    return s;
}

// A red pixel; h2 says which of x and y are given.
std::vector<std::uint8_t> pixel(std::uint8_t h1, std::uint8_t h2, int x, int y)
{
    // The flags in h2 must agree with the values appended below. With H2_Y alone, the x argument
    // is ignored and no bytes are written for it.
    std::vector<std::uint8_t> c = {WIDGET_PIXEL, h1, h2, COLOUR_INLINE, 0, 0, 0};
    put16(c, TOOLS_RED);
    if (h2 & H2_X)
        put16(c, x);
    if (h2 & H2_Y)
        put16(c, y);
    return c;
}

// A red filled rectangle at x, y with a width of w (x1 anchored to x), 2 high.
std::vector<std::uint8_t> rect(int align, int x, int y, int w)
{
    std::vector<std::uint8_t> c = {WIDGET_RECT, (1 << 4) | (1 << 6), H2_X | H2_Y | H2_X1 | H2_Y1,
                                   static_cast<std::uint8_t>(COLOUR_INLINE | (align << 6)), 0, 0, 0};
    put16(c, TOOLS_RED);
    put16(c, x);
    put16(c, y);
    // Offsets from x and y to the last pixel drawn, so a width of 10 is stored as 9 and the height
    // of 2 as 1.
    put16(c, w - 1);
    put16(c, 1);
    return c;
}

// A bound text variable in the small font, red, no background.
std::vector<std::uint8_t> value(int x, int y)
{
    // Without a background the text only adds red pixels, so tests must clear the back buffer
    // before they look for ink again.
    const int colours = COLOUR_INLINE | (COLOUR_NONE << 3) | (int{ALIGN_LEFT} << 6);
    std::vector<std::uint8_t> c = {WIDGET_VALUE, 0, H2_X | H2_Y, static_cast<std::uint8_t>(colours), 0, 0, 0, 0, 0xFF, VAR_TEXT};
    put16(c, TOOLS_RED);
    put16(c, x);
    put16(c, y);
    return c;
}

std::vector<std::uint8_t> switch_u8(int first, int count, int x, int y)
{
    // The fields after the header are the number of cases, the first screen number, and the place
    // where the chosen screen is drawn. Cases use consecutive screens: first 15 and count 2 mean
    // screens 15 and 16.
    std::vector<std::uint8_t> c = {WIDGET_SWITCH, 0, H2_X | H2_Y, 0, 0, 0, 0, 0xFF, VAR_U8};
    put16(c, count);
    put16(c, first);
    put16(c, x);
    put16(c, y);
    return c;
}

class ToolsScripts : public ::testing::Test {
protected:
    void SetUp() override
    {
        fresh_library(root);
        // Commands can take over values from the one before, such as position and alignment, so
        // each test must start from the same decode record and not from what an earlier test left.
        show_screen(-1, -1, 1); // the decode record's defaults
    }
    // Looks at the back buffer, so a script's result can be checked without presenting a frame.
    bool red(int x, int y) { return back_buffer_at(x, y) == TOOLS_RED; }
    TempRoot root;
};

// The text variables by name.
char *text_variable(const std::string &name)
{
    ScreenTextLines &t = screen_text_lines;
    const std::map<std::string, char *> all = {
        {"line_product", t.line_product}, {"line_title", t.line_title}, {"line_board", t.line_board},
        {"line_version", t.line_version}, {"line_blank", t.line_blank}, {"line_erase_title", t.line_erase_title},
        {"msg_line_1", t.msg_line_1},     {"msg_line_2", t.msg_line_2}, {"msg_line_3", t.msg_line_3},
        {"msg_line_4", t.msg_line_4},     {"msg_line_5", t.msg_line_5}, {"msg_line_6", t.msg_line_6},
    };
    // An unknown name throws here and fails the test. The plain pointer loses the array size, so
    // callers cast it back to an array of SCREEN_TEXT_BYTES for set_text_line.
    return all.at(name);
}

} // namespace

TEST(ToolsScreenTable, EveryScriptUsesExactlyItsOwnBytes)
{
    for (int n = 0; n < TOOL_SCREEN_COUNT; ++n) {
        SCOPED_TRACE(n);
        const std::span<const std::uint8_t> s = tools_screen_table[static_cast<std::size_t>(n)];
        EXPECT_EQ(parsed_length(s), static_cast<long>(s.size()));
        EXPECT_GT(s[2], 0) << "every screen draws something";
        if (n + 1 < TOOL_SCREEN_COUNT) {
            // Together with the length check above, this shows that no bytes lie unused between
            // two neighbouring scripts.
            EXPECT_EQ(s.data() + s.size(), tools_screen_table[static_cast<std::size_t>(n + 1)].data())
                << "the scripts lie back to back";
        }
    }
    // The first four screens are the cases for 0 and the last four those for 1, in pairs: 11 and
    // 12, 13 and 14, 15 and 16, 18 and 19.
    const std::uint8_t cases[] = {11, 13, 15, 18, 12, 14, 16, 19};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(screen_case_values[cases[i]], i < 4 ? 0 : 1) << int(cases[i]);
    EXPECT_EQ(image_width(tools_image_table[0]), 74);
    EXPECT_EQ(image_height(tools_image_table[0]), 74);
    // Unlike image 0, this one is not square, so exchanged width and height would show.
    EXPECT_EQ(image_width(tools_image_table[1]), 100);
    EXPECT_EQ(image_height(tools_image_table[1]), 91);
}

TEST_F(ToolsScripts, PositionsAnchorsAndAlignment)
{
    // H1 = 0x55 with only y = 50: 50 below the previous command, at the same x.
    run_screen_script(script(0, {pixel(0, H2_X | H2_Y, 100, 200), pixel(0x55, H2_Y, 0, 50)}), DRAW_AS_SHOWN);
    EXPECT_TRUE(red(100, 200));
    EXPECT_TRUE(red(100, 250));
    EXPECT_EQ(decoded_command.previous_x, 100);
    EXPECT_EQ(decoded_command.previous_y, 250);

    // Alignment 0 keeps the previous one: the second box is centred too.
    run_screen_script(script(0, {rect(ALIGN_CENTRE, 100, 300, 10), rect(ALIGN_KEEP, 200, 310, 10)}), DRAW_AS_SHOWN);
    EXPECT_TRUE(red(96, 300));
    EXPECT_TRUE(red(105, 300));
    EXPECT_FALSE(red(95, 300));
    EXPECT_TRUE(red(196, 310));
    EXPECT_TRUE(red(205, 310));
    EXPECT_FALSE(red(206, 310));
}

TEST_F(ToolsScripts, VariablesAreTakenInOrderFromTheFirstIndex)
{
    // First index 36 and four bound texts: line_board, line_version, line_blank, msg_line_3.
    const std::vector<std::uint8_t> s = script(36, {value(10, 100), value(10, 200), value(10, 300), value(10, 400)});
    // Searches 50 columns and the 21 rows ending at y for a single red pixel, so the test does not
    // depend on the exact shape of a letter.
    auto ink_in = [&](int y) {
        for (int x = 10; x < 60; ++x)
            for (int yy = y - 20; yy <= y; ++yy)
                if (red(x, yy))
                    return true;
        return false;
    };
    set_text_line(screen_text_lines.line_board, "B");
    run_screen_script(s, DRAW_AS_SHOWN);
    EXPECT_TRUE(ink_in(100));
    EXPECT_FALSE(ink_in(200) || ink_in(300) || ink_in(400));
    // Both the old ink and the old text must go, or the B would still be found at 100.
    clear_back_buffer();
    clear_text_lines();
    // Only the last of the four is filled, which shows that empty texts use up their index too;
    // otherwise the fourth widget would not reach msg_line_3.
    set_text_line(screen_text_lines.msg_line_3, "M");
    run_screen_script(s, DRAW_AS_SHOWN);
    EXPECT_FALSE(ink_in(100) || ink_in(200) || ink_in(300));
    EXPECT_TRUE(ink_in(400));
}

TEST_F(ToolsScripts, SwitchesDrawTheScreenOfTheMatchingCase)
{
    // Index 8 is relay_alarm_view; screens 15 and 16 are the boxes off (0) and on (1).
    const std::vector<std::uint8_t> s = script(8, {switch_u8(15, 2, 50, 60)});
    // The value 1 matches screen 16, whose box covers 20 by 20 pixels from the switch's own place:
    // x 50 to 69 and y 60 to 79.
    screen_text_lines.relay_alarm_view = 1;
    run_screen_script(s, DRAW_AS_SHOWN);
    EXPECT_TRUE(red(50, 60));
    EXPECT_TRUE(red(69, 79));
    EXPECT_FALSE(red(70, 80));
    // The buffer is not cleared in between, so the grey box has to cover the red one.
    screen_text_lines.relay_alarm_view = 0;
    run_screen_script(s, DRAW_AS_SHOWN);
    EXPECT_EQ(back_buffer_at(50, 60), TOOLS_LIGHT_GREY);
    // No case matches: nothing is drawn.
    clear_back_buffer();
    const std::vector<std::uint16_t> white = back_buffer_copy();
    // A value without a case must not fall back to the first or last screen.
    screen_text_lines.relay_alarm_view = 5;
    run_screen_script(s, DRAW_AS_SHOWN);
    EXPECT_EQ(back_buffer_copy(), white);
}

TEST_F(ToolsScripts, ScriptsCannotReachPastTheirTables)
{
    auto ink_in = [&](int y) {
        for (int x = 10; x < 60; ++x)
            for (int yy = y - 20; yy <= y; ++yy)
                if (red(x, yy))
                    return true;
        return false;
    };
    // Both texts are filled, so a third widget that wrongly repeated a neighbouring variable would
    // leave ink at 300.
    for (const std::string name : {"line_blank", "msg_line_3"})
        set_text_line(*reinterpret_cast<char(*)[SCREEN_TEXT_BYTES]>(text_variable(name)), "X");
    // Indexes 38, 39 and 40: the third lies past the table and binds nothing.
    run_screen_script(script(38, {value(10, 100), value(10, 200), value(10, 300)}), DRAW_AS_SHOWN);
    EXPECT_TRUE(ink_in(100));
    EXPECT_TRUE(ink_in(200));
    EXPECT_FALSE(ink_in(300));
    // A command cut by the end of its script is not drawn.
    clear_back_buffer();
    std::vector<std::uint8_t> cut = script(38, {value(10, 100), value(10, 200)});
    // Each of these commands is 16 bytes long, so the cut leaves the second with one byte of its x
    // and no y, while the count still says two. It is done after script(), whose format check
    // would reject the shortened bytes.
    cut.resize(cut.size() - 3);
    run_screen_script(cut, DRAW_AS_SHOWN);
    EXPECT_TRUE(ink_in(100));
    EXPECT_FALSE(ink_in(200));
    // A sub-screen number past the table draws nothing.
    clear_back_buffer();
    const std::vector<std::uint16_t> white = back_buffer_copy();
    std::vector<std::uint8_t> sub = {WIDGET_SUBSCREEN, 0, 0, 0, 0, 0, 0, 0xFF};
    // The bytes are well formed, so the format check passes and the bad number is met only when
    // the script runs.
    put16(sub, 99);
    run_screen_script(script(0, {sub}), DRAW_AS_SHOWN);
    EXPECT_EQ(back_buffer_copy(), white);
}

TEST_F(ToolsScripts, EachScreenShowsItsVariableTexts)
{
    const std::set<std::string> frame = {"line_product", "line_title"};
    auto with = [&](std::set<std::string> s) {
        s.insert(frame.begin(), frame.end());
        return s;
    };
    const std::map<int, std::set<std::string>> texts = {
        {SCR_ASK_UPDATE, with({"line_board", "line_version", "line_blank"})},
        {SCR_ASK_PARAMS, with({"line_version", "line_blank"})},
        {SCR_CALIB_TEXT, {"msg_line_1", "msg_line_2", "msg_line_3", "msg_line_4", "msg_line_5"}},
        {SCR_RELAY_CHECK, {"line_product", "line_version", "msg_line_2"}}, // relay_message_mode 0: screen 18
        {SCR_CALIB_CROSS, {}},
        {SCR_CALIB_CROSS_ERASE, {}},
        {SCR_ASK_ERASE, with({"line_erase_title", "line_version"})},
        {SCR_ERASE_PROGRESS, with({"line_version", "msg_line_1", "msg_line_2"})},
        {SCR_CRITICAL, with({"line_board", "line_version", "line_blank", "msg_line_1", "msg_line_2", "msg_line_3",
                             "msg_line_4", "msg_line_5"})},
        {SCR_PRODUCT_STRIP, {"line_product"}},
        {SCR_TITLE_STRIP, {"line_title"}},
        {SCR_PLEASE_WAIT, {}},
        {SCR_PLEASE_WAIT_CLEAR, {}},
        {SCR_WARNING_CLEAR, {}},
        {SCR_WARNING_IMAGE, {}},
        {SCR_BOX_OFF, {}},
        {SCR_BOX_ON, {}},
        {SCR_SUMMARY, with({"line_version", "line_blank", "msg_line_1", "msg_line_2", "msg_line_3", "msg_line_4",
                            "msg_line_5", "msg_line_6"})},
        {SCR_PROGRESS_PERCENT, {"msg_line_2"}},
        {SCR_TWO_LINES, {"msg_line_1", "msg_line_2"}},
        {SCR_CALIB_SAMPLE, {"msg_line_6"}},
        {SCR_UPDATING, with({"line_version", "line_blank", "msg_line_1", "msg_line_2"})},
        {SCR_RELAY_UPDATE, with({"line_board", "line_version", "line_blank", "msg_line_2"})},
        {SCR_MAIN_RESTORE, with({"line_board", "line_version", "line_blank", "msg_line_3"})},
        {SCR_DB_RESTORE, with({"line_board", "line_version", "line_blank", "msg_line_3"})},
    };
    const std::vector<std::string> all = {"line_product", "line_title", "line_board", "line_version",
                                          "line_blank",   "line_erase_title", "msg_line_1", "msg_line_2",
                                          "msg_line_3",   "msg_line_4", "msg_line_5", "msg_line_6"};
    // A map drops repeated keys without a word, so this also catches a screen listed twice.
    ASSERT_EQ(texts.size(), 25u);
    auto draw = [](int n) {
        // Widgets kept from the screen drawn before must not take part in this picture.
        reset_widget_slots();
        show_screen(n, -1, 1);
        return back_buffer_copy();
    };
    for (const auto &[n, bound] : texts) {
        SCOPED_TRACE("screen " + std::to_string(n));
        clear_text_lines();
        // The picture with all texts empty is the baseline for this screen; below, one text at a
        // time is filled, so a difference can come only from that text.
        const std::vector<std::uint16_t> empty = draw(n);
        for (const std::string &name : all) {
            clear_text_lines();
            set_text_line(*reinterpret_cast<char(*)[SCREEN_TEXT_BYTES]>(text_variable(name)), "WWW");
            // Works in both directions: a listed text must change the picture and an unlisted one
            // must not. For SCR_PRODUCT_STRIP, only line_product may make a difference.
            EXPECT_EQ(draw(n) != empty, bound.count(name) == 1) << name;
        }
    }
}

TEST(ToolsScreenCompiler, RefusesWhatTheEngineCouldNotDrawAsMeant)
{
    struct Case {
        const char *what;
        const char *source;
        const char *message;
    };
    // Most sources define only one screen, so other complaints may be printed as well; the
    // expected message is searched for anywhere in the error output. The third source runs itself
    // by a detour, 9 to 10 and back to 9.
    const Case cases[] = {
        {"a binding out of the table's order", "screen 0 SCR_ASK_UPDATE vars=0\n  value $msg_line_1 x=1 y=2\nend\n",
         "binding 0 is line_board in the variable table, the source names msg_line_1"},
        {"an attribute of another command", "screen 0 SCR_ASK_UPDATE vars=0\n  rect x=1 border=2\nend\n",
         "attribute border does not apply"},
        {"a screen that runs itself", "screen 9 A vars=16\n  sub 10\nend\nscreen 10 B vars=17\n  sub 9\nend\n",
         "runs itself"},
        {"a missing screen", "screen 0 SCR_ASK_UPDATE vars=0\n  rect x=1\nend\n", "no source defines screen 1"},
        {"an image not listed", "screen 0 SCR_ASK_UPDATE vars=0\n  image 7 x=1\nend\n", "image 7 is not in the image list"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory for each case, so the check for a missing out.cpp cannot be upset by an
        // earlier one.
        TempRoot dir;
        dir.write_file("/a.screen", c.source);
        const std::string cmd = std::string("'") + PANEL_TOOLS_SCREEN_COMPILER_BIN + "' '" + dir.host("/out.cpp") + "' '" +
                                PANEL_SOURCE_DIR + "/src/tools/minigui/tools_variables.def' '" + PANEL_SOURCE_DIR +
                                "/assets/tool_images/images.txt' '" + dir.host("/a.screen") + "' 2> '" +
                                dir.host("/err.txt") + "'";
        EXPECT_EQ(run_command(cmd), 1);
        EXPECT_NE(dir.read_file("/err.txt").find(c.message), std::string::npos) << dir.read_file("/err.txt");
        // A refused source must leave no output behind that a build could pick up.
        EXPECT_FALSE(dir.exists("/out.cpp"));
    }
}

TEST(ToolsImageConverter, ImagesAreStoredRotatedForThePanel)
{
    TempRoot dir;
    // 3 wide, 2 tall: red green blue / white black transparent.
    const std::vector<std::uint8_t> rgba = {255, 0, 0, 255,     0, 255, 0, 255, 0, 0, 255, 255,
                                            255, 255, 255, 255, 0, 0, 0, 255,   0, 0, 0, 0};
    // libpng's simplified interface needs the structure zeroed, with the version set, before it is
    // used.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 3;
    image.height = 2;
    image.format = PNG_FORMAT_RGBA;
    // A row stride of 0 means tightly packed rows, here 12 bytes each. The call returns 0 on
    // failure, and without the picture the conversions below would test nothing.
    ASSERT_NE(png_image_write_to_file(&image, dir.host("/dot.png").c_str(), 0, rgba.data(), 0, nullptr), 0);
    auto convert = [&](const std::string &list) {
        dir.write_file("/images.txt", list);
        return run_command(std::string("'") + PANEL_IMAGE_CONVERTER_BIN + "' --tools '" + dir.host("/out.cpp") + "' '" +
                           dir.host("/images.txt") + "' '" + dir.path() + "' '" + dir.path() + "' 2> '" +
                           dir.host("/err.txt") + "'");
    };
    // The colour given here replaces the transparent pixel, the last one of the lower row.
    ASSERT_EQ(convert("0 dot dot.png 3x2 transparent=#d0d8d8\n"), 0) << dir.read_file("/err.txt");
    // Height 2, width 3; each screen column bottom first: white red, black green, grey blue.
    const std::string out = dir.read_file("/out.cpp");
    // Red is in the low five bits, green in the next five, blue above. The grey d0 d8 d8 becomes
    // 26, 27, 27, so 26 + 27 * 32 + 27 * 1024 = 28538. The height comes before the width, unlike
    // in the list.
    EXPECT_NE(out.find("image_0[] = {2,3,\n32767,31,0,992,28538,31744,\n};"), std::string::npos) << out;
    EXPECT_NE(out.find("static_assert(TOOLS_IMAGE_COUNT == 1"), std::string::npos);
    // The size in the list is a check, not a request to scale: a mismatch is an error that names
    // both sizes, width first.
    EXPECT_EQ(convert("0 dot dot.png 2x3\n"), 1);
    EXPECT_NE(dir.read_file("/err.txt").find("dot.png is 3 x 2, the list says 2 x 3"), std::string::npos);
}
