// The UTF-16 text helpers: the cut rule, joins, copies, comparison and search,
// with 40-unit sources that carry no terminator.
#include "frame/wide_text.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Checks the UTF-16 helpers at the edges of a 40-unit text field: conversion to and from bytes,
// padding, joining, copying, length, comparison and search. Sources come from units, which repeats
// 26 consecutive characters from first, so units(40) runs a to z and then a to n, and a shifted or
// cut result differs from the expected text. Unterminated wraps such a text without an end mark,
// to show that a helper stops at 40 units by itself. Tables hold the cases that differ in their
// data alone.
std::u16string units(std::size_t n, char16_t first = u'a')
{
    std::u16string s;
    for (std::size_t i = 0; i < n; ++i)
        s.push_back(static_cast<char16_t>(first + i % 26));
    return s;
}

// A 40-unit text with no terminator, followed by units that must never be read.
struct Unterminated {
    std::array<char16_t, 48> storage{};
    // text must hold at least 40 units, since the loop copies that many unchecked. Storage units
    // 40 to 47 stay '#', so a helper that reads too far meets a visible character inside the
    // array.
    explicit Unterminated(const std::u16string &text)
    {
        storage.fill(u'#');
        for (std::size_t i = 0; i < 40; ++i)
            storage[i] = text[i];
    }
    const char16_t *data() const { return storage.data(); }
};

} // namespace

// The cut is not a plain maximum: 39 units pass whole, but from 40 on just the first 30 remain.
TEST(WideText, CutRuleOfTheConversions)
{
    struct Case {
        std::size_t in_len;
        std::size_t out_len;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {39, 39}, {40, 30}, {45, 30}, {120, 30}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in_len);
        const std::string narrow(c.in_len, 'x');
        const std::u16string wide = to_wide(narrow.c_str());
        EXPECT_EQ(wide, std::u16string(c.out_len, u'x'));
        const std::u16string source(c.in_len, u'y');
        EXPECT_EQ(std::string(to_narrow(source.c_str())), std::string(c.out_len, 'y'));
    }
    // One to one: a byte becomes the unit of the same value, a unit keeps its low byte.
    EXPECT_EQ(to_wide("\xE9")[0], u'\u00E9');
    // 0x0421 keeps its low byte 0x21, which is '!'.
    EXPECT_EQ(std::string(to_narrow(u"\u0421\u00E9")), "!\xE9");
    // A 40-unit source without terminator is cut by the same rule.
    const Unterminated full(units(40));
    EXPECT_EQ(std::string(to_narrow(full.data())).size(), 30u);
}

// A short text is filled with spaces on the right, while one that is too long loses its beginning:
// 12 letters at width 5 leave the last five, hijkl. A width of 45 counts as 30, so abc gets 27
// spaces.
TEST(WideText, PaddedNarrowing)
{
    struct Case {
        const char *text;
        int width;
        const char *want;
    };
    const Case cases[] = {
        {"Date", 8, "Date    "},
        {"abcdefghijkl", 5, "hijkl"},
        {"abc", 3, "abc"},
        {"abc", 45, "abc                           "}, // width taken as 30
        {"", 2, "  "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_STREQ(narrow_padded(c.text, c.width), c.want);
        const std::string narrow = c.text;
        // Widened byte by byte without to_wide, so a cut made there cannot affect the result.
        const std::u16string wide(narrow.begin(), narrow.end());
        EXPECT_STREQ(to_narrow_padded(wide.c_str(), c.width), c.want);
    }
}

// The second text is cut to fill the field up to 40 units, as in 36 + 1 + 3, but is dropped whole
// when just two places are left: after 37 units and a space, or after 38 units without one.
TEST(WideText, JoinsKeepTheirLimits)
{
    struct Case {
        const char *what;
        std::u16string a, b;
        bool space;
        std::u16string want;
    };
    const Case cases[] = {
        {"3 and 4 with a space", u"abc", u"defg", true, u"abc defg"},
        {"empty first: no space", u"", u"defg", true, u"defg"},
        {"36 + space + 3 of 10", units(36), units(10, u'A'), true, units(36) + u" " + u"ABC"},
        {"37 + space, second dropped", units(37), units(10, u'A'), true, units(37) + u" "},
        {"join 38 drops the second", units(38), units(5, u'A'), false, units(38)},
        {"join 37 + 3", units(37), units(5, u'A'), false, units(37) + u"ABC"},
        {"join 40 + nothing", units(40), u"xyz", false, units(40)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const char16_t *r = c.space ? wide_join_space(c.a.c_str(), c.b.c_str())
                                    : wide_join(c.a.c_str(), c.b.c_str());
        EXPECT_EQ(std::u16string(r), c.want);
    }
    // A 40-unit first text without terminator: 40 units, a space, the terminator.
    const Unterminated full(units(40));
    // The space is added even after a full first text, so the result has 41 units before its
    // terminator, one more than wide_join gives.
    EXPECT_EQ(std::u16string(wide_join_space(full.data(), u"x")), units(40) + u" ");
    EXPECT_EQ(std::u16string(wide_join(u"ab", full.data())), u"ab" + units(38));
}

TEST(WideText, CopiesStopAtTheirBounds)
{
    WideText dest{};
    // Filled with '#' first, so an end found after the copy was written by wide_copy and was not
    // there before.
    dest.fill(u'#');
    const std::u16string long_text = units(45);
    wide_copy(dest, long_text.c_str());
    EXPECT_EQ(std::u16string(dest.data()), units(40));
    wide_copy(dest, u"");
    EXPECT_EQ(dest[0], 0);

    const Unterminated full(units(40));
    dest.fill(u'#');
    wide_copy(dest, full.data());
    EXPECT_EQ(std::u16string(dest.data()), units(40)) << "40 units and a terminator, nothing past them";

    std::array<char16_t, 8> n{};
    n.fill(u'#');
    wide_ncopy(n.data(), u"ab", 5);
    // The rest of the 5 units is filled with zeros, and the sixth must stay '#'. The length is
    // given explicitly because the zeros would end the string early.
    EXPECT_EQ(std::u16string(n.data(), 6), (std::u16string{u'a', u'b', 0, 0, 0, u'#'}));
    n.fill(u'#');
    wide_ncopy(n.data(), u"abcdef", 5);
    EXPECT_EQ(std::u16string(n.data(), 6), u"abcde#") << "no terminator after n units";

    std::array<char16_t, 4> f{};
    EXPECT_EQ(wide_fill(f.data(), u'-', 3), f.data());
    // f starts zeroed, so its fourth unit ends the text whether or not wide_fill writes a
    // terminator.
    EXPECT_EQ(std::u16string(f.data()), u"---");
}

TEST(WideText, LengthIsBoundedAt40)
{
    EXPECT_EQ(wide_len(u""), 0);
    EXPECT_EQ(wide_len(u"abc"), 3);
    EXPECT_EQ(wide_len(units(39).c_str()), 39);
    const Unterminated full(units(40));
    EXPECT_EQ(wide_len(full.data()), 40);
}

TEST(WideText, CompareOrdersUnsignedUnits)
{
    struct Case {
        const char *what;
        std::u16string a, b;
        int sign;
        // A difference of two 16-bit units lies within 65535 either way, so 0x10000 cannot be a
        // real result and can mark the cases where just the sign counts.
        int exact; // checked when not 0x10000
    };
    // When one text ends first, its terminator is compared as 0: abc against abcx gives 0 - 'x' =
    // -120. U+8BF7 is 35831 unsigned but negative as a signed 16-bit value, which would wrongly
    // sort it before A.
    const Case cases[] = {
        {"equal", u"Pane", u"Pane", 0, 0},
        {"last unit one higher", u"abc", u"abd", -1, -1},
        {"a proper beginning", u"abc", u"abcx", -1, -static_cast<int>(u'x')},
        {"longer first", u"abcx", u"abc", 1, u'x'},
        {"CJK after Latin", u"\u8BF7", u"A", 1, 0x10000},
        {"Latin before CJK", u"A", u"\u8BF7", -1, 0x10000},
        {"top of the range", u"\uFFFF", u"\u0001", 1, 0x10000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int r = wide_compare(c.a.c_str(), c.b.c_str());
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
        if (c.exact != 0x10000) {
            EXPECT_EQ(r, c.exact);
        }
    }
    // Two 40-unit fields without terminator that agree are equal, whatever follows them.
    Unterminated x(units(40)), y(units(40));
    // Unit 40 now differs, '#' against '!', so a comparison running past the field would not
    // return 0.
    y.storage[40] = u'!';
    EXPECT_EQ(wide_compare(x.data(), y.data()), 0);
}

TEST(WideText, FindStaysInsideTheText)
{
    const std::u16string text = u"Chamber probe";
    EXPECT_EQ(wide_find(text.c_str(), u""), text.c_str());
    // Chamber and the space take 8 units, so the match starts at index 8. The search for probes
    // below runs into the end of the text one unit short.
    EXPECT_EQ(wide_find(text.c_str(), u"probe"), text.c_str() + 8);
    EXPECT_EQ(wide_find(text.c_str(), u"Core"), nullptr);
    EXPECT_EQ(wide_find(text.c_str(), u"probes"), nullptr);
    // The units after a 40-unit text are never part of a match.
    Unterminated full(units(37) + u"XYZ");
    // Z is unit 39 and '!' unit 40, so a search that crossed the end of the field would find Z!
    // and XYZ!.
    full.storage[40] = u'!';
    EXPECT_EQ(wide_find(full.data(), u"XYZ"), full.data() + 37);
    EXPECT_EQ(wide_find(full.data(), u"Z!"), nullptr);
    EXPECT_EQ(wide_find(full.data(), u"XYZ!"), nullptr);
}
