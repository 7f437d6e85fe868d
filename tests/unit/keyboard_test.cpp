// The on-screen keyboard: captions by layout and case, key states, the accent
// popup, and a name typed on the real page 394 the way the keyboard screen
// drives these operations.
#include "data/language_tables.h"
#include "fb_png.h"
#include "frame/wide_text.h"
#include "screen/display.h"
#include "screen/keyboard.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "statemachine/password_entry.h"
#include "temp_root.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

void reset_keyboard()
{
    keyboard_lower_case = 1;
    keyboard_latin = 0;
    keyboard_cyrillic = 0;
    keyboard_shift = 0;
    keyboard_force_upper = keyboard_force_lower = 0;
    current_language = 0;
    current_charset = 0;
    accent_count = 0;
    accent_popup_timer = 0;
    accent_table = {};
    for (WideText &c : key_captions)
        c = {};
    string_table[431] = {u'O', u'K'};
}

std::u16string caption(int key) { return key_captions[static_cast<std::size_t>(key)].data(); }

} // namespace

TEST(KeyboardCaptions, LayoutAndCaseByLanguage)
{
    struct Case {
        const char *what;
        int language;
        bool lower;       // shift 1 from upper case gives lower case; shift 0 upper
        bool force_upper, force_lower;
        std::u16string k0, k17, k24, k25, k26, k29, k32;
        bool latin, cyrillic;
    };
    const Case cases[] = {
        {"Latin upper", 0, false, false, false, u"A", u"R", u"Y", u"Z", u"0", u"3", u"6", true, false},
        {"Latin lower", 3, true, false, false, u"a", u"r", u"y", u"z", u"0", u"3", u"6", true, false},
        {"Cyrillic lower (8)", 8, true, false, false, u"\u0430", u"\u0441", u"\u0448", u"\u0449", u"\u044D",
         u"\u044A", u"0", false, true},
        {"Cyrillic upper (12)", 12, false, false, false, u"\u0410", u"\u0421", u"\u0428", u"\u0429", u"\u042D",
         u"\u042A", u"0", false, true},
        {"Greek upper", 11, false, false, false, u"\u0391", u"\u03A3", u"", u"", u"0", u"3", u"6", false, false},
        {"Greek lower", 11, true, false, false, u"\u03B1", u"\u03C3", u"", u"", u"0", u"3", u"6", false, false},
        {"forced upper: Latin", 8, true, true, false, u"A", u"R", u"Y", u"Z", u"0", u"3", u"6", true, false},
        {"forced lower: Latin", 11, false, false, true, u"a", u"r", u"y", u"z", u"0", u"3", u"6", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset_keyboard();
        current_language = c.language;
        // Start from the other case, so that every case writes.
        keyboard_lower_case = c.lower ? 0 : 1;
        keyboard_force_upper = c.force_upper;
        keyboard_force_lower = c.force_lower;
        keyboard_write_captions(c.lower ? 1 : 0);
        EXPECT_EQ(keyboard_lower_case, (c.lower || c.force_lower) && !c.force_upper ? 1 : 0);
        EXPECT_EQ(caption(0), c.k0);
        EXPECT_EQ(caption(17), c.k17);
        EXPECT_EQ(caption(24), c.k24);
        EXPECT_EQ(caption(25), c.k25);
        EXPECT_EQ(caption(26), c.k26);
        EXPECT_EQ(caption(29), c.k29);
        EXPECT_EQ(caption(32), c.k32);
        EXPECT_EQ(keyboard_latin, c.latin ? 1 : 0);
        EXPECT_EQ(keyboard_cyrillic, c.cyrillic ? 1 : 0);
        EXPECT_EQ(caption(36), u"\u008F");
        EXPECT_EQ(caption(37), u"\u0090");
        EXPECT_EQ(caption(38), u"<<");
        EXPECT_EQ(caption(39), u"canc");
        EXPECT_EQ(caption(40), u"SPACE");
        EXPECT_EQ(caption(41), u"ESC");
        EXPECT_EQ(caption(42), u"OK");
    }
}

TEST(KeyboardCaptions, ShiftWritesOnlyWhenTheCaseChanges)
{
    reset_keyboard();
    keyboard_lower_case = 0;
    keyboard_write_captions(1);
    EXPECT_EQ(caption(0), u"a");
    key_captions[0][0] = u'#';
    keyboard_write_captions(1);
    EXPECT_EQ(caption(0), u"#") << "already lower case: nothing written";
    keyboard_write_captions(0);
    EXPECT_EQ(caption(0), u"A");
    // A forced case writes whenever the Latin layout was not in use.
    current_language = 8;
    keyboard_write_captions(0);
    EXPECT_EQ(caption(0), u"\u0410");
    keyboard_force_upper = 1;
    keyboard_write_captions(0);
    EXPECT_EQ(caption(0), u"A");
    reset_keyboard();
}

TEST(KeyboardKeys, SelectMarkAndHighlight)
{
    reset_keyboard();
    keyboard_select_key(41);
    for (int k = 0; k < KEYBOARD_KEYS; ++k) {
        const int want = k == 41 ? 85 : (k == 42 ? 41 : k);
        EXPECT_EQ(key_states[static_cast<std::size_t>(k)], want) << "key " << k;
    }
    keyboard_select_key(42);
    EXPECT_EQ(key_states[42], 83);
    EXPECT_EQ(key_states[41], 84);
    keyboard_select_key(7);
    EXPECT_EQ(key_states[7], 49);
    EXPECT_EQ(key_states[42], 41);

    // Below 0: nothing at all; above 42: every key normal.
    key_captions[0][0] = u'#';
    keyboard_select_key(-1);
    EXPECT_EQ(key_states[7], 49);
    EXPECT_EQ(caption(0), u"#");
    keyboard_select_key(60);
    EXPECT_EQ(key_states[7], 7);

    keyboard_mark_key(5);
    for (int k = 0; k < KEYBOARD_KEYS; ++k)
        EXPECT_EQ(key_states[static_cast<std::size_t>(k)], k == 5 ? 1 : 0);
    for (int n : {20, 0, -1, 43}) {
        keyboard_mark_key(n);
        for (int k = 0; k < KEYBOARD_KEYS; ++k)
            EXPECT_EQ(key_states[static_cast<std::size_t>(k)], 0) << "mark " << n << " key " << k;
    }
}

TEST(KeyboardAccents, FillAndHighlightThePopup)
{
    reset_keyboard();
    accent_table[4] = {3, {u'\u00E8', u'\u00E9', u'\u00EB', 0, 0, 0}};
    accent_table[0] = {1, {u'\u00E0', 0, 0, 0, 0, 0}};

    // No charset: nothing, whatever the table holds.
    EXPECT_EQ(keyboard_fill_accents(4), 0);
    EXPECT_EQ(accent_popup_timer, 0);

    current_charset = 2;
    EXPECT_EQ(keyboard_fill_accents(4), 3);
    EXPECT_EQ(accent_popup_timer, ACCENT_POPUP_TICKS);
    const std::uint8_t want_states[] = {0, 1, 2, 6, 6, 6};
    const std::u16string want_texts[] = {u"\u00E8", u"\u00E9", u"\u00EB", u"", u"", u""};
    for (int i = 0; i < KEYBOARD_ACCENTS; ++i) {
        EXPECT_EQ(accent_states[static_cast<std::size_t>(i)], want_states[i]);
        EXPECT_EQ(std::u16string(accent_texts[static_cast<std::size_t>(i)].data()), want_texts[i]);
    }
    // A key without variants, or no character key: 0 and the popup as it was.
    accent_popup_timer = 5;
    EXPECT_EQ(keyboard_fill_accents(5), 0);
    EXPECT_EQ(keyboard_fill_accents(36), 0);
    EXPECT_EQ(accent_popup_timer, 5);
    EXPECT_EQ(std::u16string(accent_texts[0].data()), u"\u00E8");

    accent_count = 3;
    keyboard_select_key(4);
    keyboard_highlight_accent(1);
    const std::uint8_t want_highlight[] = {0, 8, 2, 6, 6, 6};
    for (int i = 0; i < KEYBOARD_ACCENTS; ++i)
        EXPECT_EQ(accent_states[static_cast<std::size_t>(i)], want_highlight[i]);
    EXPECT_EQ(key_states[4], 4) << "the keys back to normal";
    reset_keyboard();
}

namespace {

// The keyboard page in a temporary root: typing the way the keyboard screen
// does, on zones of the real page 394 found by touch_zone_at.
class KeyboardPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.use_in_process();
        gui_init();
        reset_keyboard();
        current_charset = 1; // Italian accents
        accent_table[4] = {2, {u'\u00E8', u'\u00E9', 0, 0, 0, 0}};
        accent_table[0] = {1, {u'\u00E0', 0, 0, 0, 0, 0}};
        wide_copy(keyboard_prompt, to_wide("Recipe name"));
        text = u"_";
        keyboard_shift = 0;
        keyboard_text_long = 0;
        accent_popup_shown = 0;
        keyboard_select_key(0);
        show();
    }
    void TearDown() override
    {
        (void)fb_close();
        reset_keyboard();
    }

    void show()
    {
        wide_copy(keyboard_text, text.c_str());
        show_page(394, -1, 1);
    }

    // The centre of a zone of the page shown.
    std::pair<int, int> centre(int zone) const
    {
        const PageTouchZone &z = page_zones[static_cast<std::size_t>(zone)];
        EXPECT_EQ(z.active, 1) << "zone " << zone;
        return {(z.x1 + z.x2) / 2, (z.y1 + z.y2) / 2};
    }

    // A touch on key k: the zone under the point, the key highlighted, the
    // editing done as the keyboard screen does it, and the page shown again.
    void press_key(int key)
    {
        const auto [x, y] = centre(6 + key);
        const int zone = touch_zone_at(x, y);
        ASSERT_EQ(zone, 6 + key);
        keyboard_select_key(zone - 6);
        ASSERT_EQ(key_states[static_cast<std::size_t>(key)], key_highlighted_value(key));
        const std::size_t c = keyboard_shift;
        if (key < KEYBOARD_CHARACTER_KEYS) {
            text = text.substr(0, c) + caption(key).substr(0, 1) + text.substr(c);
            ++keyboard_shift;
        } else if (key == KEY_CURSOR_LEFT && c > 0) {
            std::swap(text[c], text[c - 1]);
            --keyboard_shift;
        } else if (key == KEY_CURSOR_RIGHT && c + 1 < text.size()) {
            std::swap(text[c], text[c + 1]);
            ++keyboard_shift;
        } else if (key == KEY_BACKSPACE && c > 0) {
            text = text.substr(0, c - 1) + text.substr(c);
            --keyboard_shift;
        }
        // The case follows the cursor: capitals at the start, lower case after.
        keyboard_write_captions(keyboard_shift);
        if (key < KEYBOARD_CHARACTER_KEYS && keyboard_shift > 1) {
            accent_count = static_cast<std::uint8_t>(keyboard_fill_accents(key));
            accent_popup_shown = accent_count != 0;
        } else {
            accent_count = 0;
            accent_popup_shown = 0;
        }
        show();
    }

    // A touch on entry i of the open accent popup replaces the letter typed.
    void choose_accent(int entry)
    {
        const auto [x, y] = centre(entry);
        ASSERT_EQ(touch_zone_at(x, y), entry) << "the popup's zone lies over the keys";
        keyboard_highlight_accent(entry);
        ASSERT_EQ(accent_states[static_cast<std::size_t>(entry)], ACCENT_HIGHLIGHTED + entry);
        text[keyboard_shift - 1u] = accent_texts[static_cast<std::size_t>(entry)][0];
        accent_count = 0;
        accent_popup_shown = 0;
        show();
    }

    TempRoot root;
    std::u16string text;
};

std::uint16_t pixel(int x, int y) { return screen_back_buffer[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]; }

} // namespace

TEST_F(KeyboardPage, TypesANameWithAnAccentShiftBackspaceAndCursorKeys)
{
    // Every key has its zone, and the text field is zone 54.
    for (int k = 0; k < KEYBOARD_KEYS; ++k)
        EXPECT_EQ(page_zones[static_cast<std::size_t>(6 + k)].active, 1) << "key " << k;
    EXPECT_EQ(page_zones[54].active, 1);
    for (int z = 0; z < 6; ++z)
        EXPECT_EQ(page_zones[static_cast<std::size_t>(z)].active, 0) << "no popup zones while it is closed";
    EXPECT_EQ(caption(12), u"M") << "capitals at the start";

    // "C", then lower case: "r", "e" and its accent popup, choose "è", "m", "e".
    press_key(2);
    EXPECT_EQ(caption(12), u"m");
    press_key(17);
    press_key(4);
    ASSERT_EQ(accent_count, 2);
    ASSERT_EQ(accent_popup_shown, 1);
    for (int z = 0; z < 6; ++z)
        EXPECT_EQ(page_zones[static_cast<std::size_t>(z)].active, 1) << "popup zone " << z;
    const char *dir = std::getenv("PANEL_SCREENSHOT_DIR");
    if (dir)
        (void)back_buffer_to_png({&screen_back_buffer[0][0], 800 * 480}, std::string(dir) + "/keyboard_accents.png");
    choose_accent(0);
    press_key(12);
    press_key(4);
    EXPECT_EQ(text, u"Crème_");

    // Backspace removes the "e"; cursor left twice and a "x" goes before "èm".
    press_key(KEY_BACKSPACE);
    EXPECT_EQ(text, u"Crèm_");
    press_key(KEY_CURSOR_LEFT);
    press_key(KEY_CURSOR_LEFT);
    EXPECT_EQ(text, u"Cr_èm");
    press_key(KEY_CURSOR_RIGHT);
    EXPECT_EQ(text, u"Crè_m");
    // Back to the start: the captions return to capitals.
    for (int i = 0; i < 3; ++i)
        press_key(KEY_CURSOR_LEFT);
    EXPECT_EQ(text, u"_Crèm");
    EXPECT_EQ(keyboard_lower_case, 0);
    EXPECT_EQ(caption(12), u"M");
    if (dir)
        (void)back_buffer_to_png({&screen_back_buffer[0][0], 800 * 480}, std::string(dir) + "/keyboard.png");

    // The highlighted key is drawn dark: key 36 (cursor left) was pressed last.
    const auto [lx, ly] = centre(6 + KEY_CURSOR_LEFT);
    const auto [rx, ry] = centre(6 + KEY_CURSOR_RIGHT);
    EXPECT_NE(pixel(lx - 30, ly - 25), pixel(rx - 30, ry - 25));
    EXPECT_EQ(pixel(rx - 30, ry - 25), COLOUR_WHITE);
}
