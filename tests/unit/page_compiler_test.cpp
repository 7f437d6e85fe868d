// The page compiler refuses what the engine cannot draw safely, naming the
// page and the object; a sound source compiles.
#include "temp_root.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

// The output is empty both when the compiler wrote no file and when it wrote an empty one.
struct Result {
    int status;
    std::string message;
    std::string output;
};

// Runs the real compiler as a process. It takes the output file, the variable list, the image list
// and then the source, and its messages are caught in a file. Use a fresh directory for each call,
// or the output of an earlier run would be read as this one's.
Result compile(const TempRoot &dir, const std::string &source)
{
    const std::string src = dir.host("/a.page"), out = dir.host("/pages.cpp"), err = dir.host("/err.txt");
    dir.write_file("/a.page", source);
    // The single quotes keep paths with blanks in one piece; a path that itself holds a single
    // quote would break the command.
    const std::string cmd = std::string("'") + PANEL_PAGE_COMPILER_BIN + "' '" + out + "' '" + PANEL_SOURCE_DIR +
                            "/src/screen/page_vars.def' '" + PANEL_SOURCE_DIR + "/assets/images/images.txt' '" + src +
                            "' 2> '" + err + "'";
    Result r;
    r.status = run_command(cmd);
    r.message = dir.read_file("/err.txt");
    r.output = dir.exists("/pages.cpp") ? dir.read_file("/pages.cpp") : "";
    return r;
}

} // namespace

TEST(PageCompiler, RefusesWhatTheEngineCannotDrawSafely)
{
    // The wanted text may stand anywhere in the message, so a case can leave out the path or the
    // line number in front.
    struct Case {
        const char *what;
        const char *source;
        const char *want;
    };
    // Groups are given as first page and count: 199,3 covers 199 to 201 and so includes page 200
    // itself, and 10,3 covers 10 to 12, where pages 10 and 12 clash although 11 is not defined.
    // The long text is 70 + 41 = 111 units. The limits of 54 and 14 are the last zone and the last
    // focus slot of the page engine.
    const Case cases[] = {
        {"a page that includes itself", "page 100\n  rect x=0 y=0 x2=1 y2=1\n  subpage 100\nend\n",
         "a.page:3: page 100, object 2 (subpage), page 100 includes itself (100 -> 100)"},
        {"through another page", "page 100\n  subpage 101\nend\npage 101\n  subpage 100\nend\n",
         "page 101, object 1 (subpage), page 100 includes itself (100 -> 101 -> 100)"},
        {"through a group", "page 200\n  select $msgbox_type pages=199,3\nend\n",
         "page 200, object 1 (select), page 200 includes itself"},
        {"a row height of 0", "page 7\n  subpage 8 list=row rowh=0\nend\n", "page 7, object 1 (subpage), a row height of 0"},
        {"a zone above 54", "page 7\n  zone 55 x=0 y=0 x2=9 y2=9\nend\n", "page 7, object 1 (zone), zone 55 is above 54"},
        {"a focus number above 14", "page 7\n  text \"A\" x=1 y=1 focus=15\nend\n",
         "page 7, object 1 (text), focus number 15 is above 14"},
        {"an unknown variable", "page 7\n  value $no_such_thing x=1 y=1\nend\n", "no page variable 'no_such_thing'"},
        {"an attribute the type does not use", "page 7\n  rect x=1 y=1 x2=5 y2=5 font=3\nend\n",
         "'font' does not apply to a rect"},
        {"a text too long", "page 7\n  text \"" "0123456789012345678901234567890123456789012345678901234567890123456789"
                              "01234567890123456789012345678901234567890\" x=1 y=1\nend\n",
         "a text of 111 units (100 at most)"},
        {"a page twice", "page 7\nend\npage 7\nend\n", "page 7 is defined twice"},
        {"two pages of one value in a group",
         "page 7\n  select $msgbox_type pages=10,3\nend\npage 10 value=1\nend\npage 12 value=1\nend\n",
         "page 7, object 1 (select), pages 10 and 12 of the group share the value 1"},
        {"a text variable as a coordinate", "page 7\n  rect x=$title_text y=1 x2=2 y2=2\nend\n",
         "a text variable cannot be bound here"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Created anew for each case, so no output file of another case can be found.
        TempRoot dir;
        const Result r = compile(dir, c.source);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.message.find(c.want), std::string::npos) << r.message;
        // A refused source must not leave a partly written page table that a build could pick up.
        EXPECT_EQ(r.output, "");
    }
}

TEST(PageCompiler, AllocatesBindingsInScriptOrder)
{
    TempRoot dir;
    // Each $ variable takes the next entry in the order of the script, while constants and @
    // positions take none. Page 9 therefore uses entries 1 to 3 for the two offsets and the text
    // slot, and page 10 goes on with 4.
    const Result r = compile(dir,
                             "const LEFT = 40\n"
                             "page 9 value=3\n"
                             "  rect x=LEFT+$popup_offset_x y=10+$popup_offset_y x2=@x+9 y2=@y+9 fg=red\n"
                             "  value $text_slots[2] x=@anchor y=@bottom+5 font=0\n"
                             "end\n"
                             "page 10\n"
                             "  value $msgbox_value x=0 y=0\n"
                             "end\n");
    ASSERT_EQ(r.status, 0) << r.message;
    const std::string &out = r.output;
    const std::size_t table = out.find("void *const bindings[] = {");
    ASSERT_NE(table, std::string::npos);
    // Entry 0 is a null pointer, so the first variable gets number 1. The closing brace is part of
    // the text, which rules out any further entry.
    const std::string expected = "void *const bindings[] = {\n    nullptr,\n    &popup_offset_x,\n    &popup_offset_y,\n"
                                 "    text_slots.data() + 2,\n    &msgbox_value,\n};";
    EXPECT_EQ(out.substr(table, expected.size()), expected);
    // Page 9 starts at entry 1, page 10 at entry 4; pages without a source are empty scripts.
    EXPECT_NE(out.find("constexpr std::uint8_t page_9[] = {\n1,0,2,"), std::string::npos);
    // A script starts with the number of its first binding, low byte first, and then its object
    // count: 4,0,1 is binding 4 and one object. A wrong start would make the page read another
    // page's variables.
    EXPECT_NE(out.find("constexpr std::uint8_t page_10[] = {\n4,0,1,"), std::string::npos);
    EXPECT_NE(out.find("constexpr std::uint8_t page_554[] = {\n0,0,0,\n};"), std::string::npos);
    EXPECT_NE(out.find("PageScript{page_922}"), std::string::npos);
}

TEST(PageCompiler, ColoursByNameAndValue)
{
    TempRoot dir;
    // The # form is 24-bit RGB and is converted to the 16-bit screen format, where red fills the
    // low five bits: #FF0000 becomes 0x001F, stored as 31,0. The 0x form is taken as it is, so
    // 0x1234 is stored as 52,18.
    const Result r = compile(dir, "page 3  # a comment after a blank\n"
                                  "  rect x=0 y=0 x2=1 y2=1 fg=#FF0000\n"
                                  "  rect x=0 y=0 x2=1 y2=1 fg=0x1234\n"
                                  "end\n");
    ASSERT_EQ(r.status, 0) << r.message;
    // Header bytes 3 (colour mode 3, left alignment), then x2, y2 and the stored colour 0x001F, 0x1234.
    EXPECT_NE(r.output.find("constexpr std::uint8_t page_3[] = {\n0,0,2,4,0,12,67,0,0,0,31,0,1,0,1,0,4,0,12,67,0,0,0,52,\n18,1,0,1,0,"),
              std::string::npos)
        << r.output.substr(r.output.find("page_3[]"), 200);
}
