// The thirteen installed languages as the panel loads them: every text, name
// (the recipe books' too) and key caption drawn with real glyphs of the
// fonts that show it, every
// letter of a language typeable on its keyboard, and accents that belong to
// the language chosen, whatever was chosen before.
#include "data_test_support.h"

#include "screen/fonts.h"
#include "screen/keyboard.h"
#include "screen/page_vars.h"
#include "statemachine/password_entry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <array>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The fonts that draw language texts, names and captions (one repertoire).
constexpr int kTextFonts[] = {0, 3, 4};

std::u16string slot(int n)
{
    const StringSlot &s = string_table[static_cast<std::size_t>(n)];
    std::u16string text;
    for (std::size_t i = 0; i < s.size() && s[i] != 0; ++i)
        text.push_back(s[i]);
    return text;
}

std::string hex(char16_t unit)
{
    std::ostringstream out;
    out << "U+" << std::hex << std::uppercase << static_cast<unsigned>(unit);
    return out.str();
}

// Adds a line to `faults` for every unit of `text` that a text font lacks.
void check_glyphs(const std::u16string &text, const std::string &where, std::vector<std::string> &faults)
{
    for (char16_t unit : text)
        for (int f : kTextFonts) {
            const FontDescriptor *font = font_table[static_cast<std::size_t>(f)];
            if (glyph_index(font, unit) == font->first)
                faults.push_back(where + ": " + hex(unit) + " missing from font " + std::to_string(f));
        }
}

std::string code_of(std::uint16_t language) { return language_list[language].code.data(); }

enum class Script { latin, greek, cyrillic, other };

Script script_of(char16_t c)
{
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7))
        return Script::latin;
    if (c == 0x386 || (c >= 0x388 && c <= 0x3CE))
        return Script::greek;
    if (c >= 0x400 && c <= 0x481)
        return Script::cyrillic;
    if (c >= 0x48A && c <= 0x4FF)
        return Script::cyrillic;
    return Script::other;
}

// The other case of a letter of the fonts' alphabets; 0 when it has none.
char16_t other_case(char16_t c)
{
    const auto pairs = [c](char16_t first, char16_t last, bool upper_even) -> char16_t {
        if (c < first || c > last)
            return 0;
        const bool even = (c & 1) == 0;
        return static_cast<char16_t>(even == upper_even ? c + 1 : c - 1);
    };
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<char16_t>(c + 0x20);
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return static_cast<char16_t>(c - 0x20);
    if (c == 0xFF)
        return 0x178;
    if (c == 0x178)
        return 0xFF;
    for (const auto &[first, last, upper_even] :
         {std::tuple{0x100, 0x137, true}, std::tuple{0x139, 0x148, false}, std::tuple{0x14A, 0x177, true},
          std::tuple{0x179, 0x17E, false}, std::tuple{0x490, 0x4BF, true}})
        if (const char16_t o = pairs(static_cast<char16_t>(first), static_cast<char16_t>(last), upper_even))
            return o;
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
        return static_cast<char16_t>(c + 0x20);
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2)
        return static_cast<char16_t>(c - 0x20);
    const std::map<char16_t, char16_t> greek = {{0x386, 0x3AC}, {0x388, 0x3AD}, {0x389, 0x3AE}, {0x38A, 0x3AF},
                                                {0x38C, 0x3CC}, {0x38E, 0x3CD}, {0x38F, 0x3CE}, {0x3AA, 0x3CA},
                                                {0x3AB, 0x3CB}};
    for (const auto &[upper, lower] : greek) {
        if (c == upper)
            return lower;
        if (c == lower)
            return upper;
    }
    if (c >= 0x410 && c <= 0x42F)
        return static_cast<char16_t>(c + 0x20);
    if (c >= 0x430 && c <= 0x44F)
        return static_cast<char16_t>(c - 0x20);
    if (c >= 0x400 && c <= 0x40F)
        return static_cast<char16_t>(c + 0x50);
    if (c >= 0x450 && c <= 0x45F)
        return static_cast<char16_t>(c - 0x50);
    return 0;
}

void reset_keyboard()
{
    keyboard_lower_case = 1;
    keyboard_latin = 0;
    keyboard_cyrillic = 0;
    keyboard_shift = 0;
    keyboard_force_upper = keyboard_force_lower = 0;
}

// The characters the keyboard of the current language types: the captions of
// its character keys in both cases and the accents each key offers.
std::set<char16_t> typeable_characters(std::vector<std::string> &faults)
{
    std::set<char16_t> typed;
    reset_keyboard();
    for (int shift : {0, 1}) {
        keyboard_write_captions(shift);
        for (int k = 0; k < KEYBOARD_KEYS; ++k) {
            const std::u16string caption = key_captions[static_cast<std::size_t>(k)].data();
            check_glyphs(caption, code_of(current_language) + " key " + std::to_string(k), faults);
            if (k < KEYBOARD_CHARACTER_KEYS)
                typed.insert(caption.begin(), caption.end());
        }
    }
    for (int k = 0; k < KEYBOARD_CHARACTER_KEYS; ++k) {
        const int count = keyboard_fill_accents(k);
        for (int i = 0; i < count; ++i) {
            const std::u16string accent = accent_texts[static_cast<std::size_t>(i)].data();
            check_glyphs(accent, code_of(current_language) + " accent of key " + std::to_string(k), faults);
            typed.insert(accent.begin(), accent.end());
        }
    }
    return typed;
}

Script keyboard_script(std::uint16_t language)
{
    return language == 8 || language == 12 ? Script::cyrillic : language == 11 ? Script::greek : Script::latin;
}

} // namespace

TEST(InstalledLanguages, EveryTextAndNameHasItsGlyphs)
{
    DataRoot d;
    load_language_list();
    ASSERT_EQ(language_count, 13);
    std::vector<std::string> faults;
    std::size_t ideographs = 0;
    for (std::uint16_t language = 0; language < language_count; ++language) {
        const std::string code = code_of(language);
        check_glyphs(language_list[language].name.data(), code + " language name", faults);
        current_language = language;
        load_string_table();
        ASSERT_EQ(lingue_db_error, 0) << code;
        for (int n = 0; n < STRING_SLOTS; ++n) {
            const std::u16string text = slot(n);
            EXPECT_FALSE(text.empty()) << code << " slot " << n << " is empty";
            check_glyphs(text, code + " slot " + std::to_string(n), faults);
            for (char16_t unit : text) {
                EXPECT_GE(unit, 0x20) << code << " slot " << n << ": a control character";
                EXPECT_FALSE(unit >= 0x7F && unit <= 0x9F) << code << " slot " << n << ": a symbol glyph's code";
                ideographs += unit >= 0x4E00;
            }
        }
        // The parameter names of this language (8-bit, shown byte by byte).
        load_parameters();
        ASSERT_EQ(param_db_error, 0) << code;
        ASSERT_EQ(param_row_count, 311) << code;
        for (int r = 0; r < param_row_count; ++r)
            check_glyphs(param_display_rows[static_cast<std::size_t>(r)].name.data(),
                         code + " name of P" + std::to_string(param_display_rows[static_cast<std::size_t>(r)].index + 1),
                         faults);
    }
    // The names of the recipe books, in every language they are given in.
    struct Names {
        const char *db, *query;
    };
    const Names books[] = {
        {"/database/morvel.db", "SELECT ID_LINGUA, NOME FROM LINGUA_CATEGORIA"},
        {"/database/morvel.db", "SELECT ID_LINGUA, NOME FROM LINGUA_RICETTA"},
        {"/database/morvel.db", "SELECT ID_LINGUA, NOME_PIETANZA FROM PIETANZA"},
        {"/database/morvel.db", "SELECT ID_LINGUA, NOME_LIVELLO FROM LINGUA_PIETANZA_LIVELLO"},
        {"/database/utente.db", "SELECT ID_LINGUA, NOME FROM LINGUA_RICETTA"},
        {"/database/utente.db", "SELECT ID_LINGUA, NOME FROM LINGUA_LIVELLO"},
    };
    std::set<std::string> book_languages;
    for (const Names &b : books) {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(d.root.host(b.db).c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt *st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, b.query, -1, &st, nullptr), SQLITE_OK) << b.query;
        while (sqlite3_step(st) == SQLITE_ROW) {
            const std::string code = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
            const auto *units = static_cast<const char16_t *>(sqlite3_column_text16(st, 1));
            const std::u16string name = units ? units : u"";
            book_languages.insert(code);
            check_glyphs(name, code + " name in " + b.db, faults);
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    EXPECT_EQ(book_languages.size(), 13u) << "the recipe books are named in every language";
    EXPECT_GT(ideographs, 1000u) << "the Chinese texts are written in ideographs";
    std::string list;
    for (std::size_t i = 0; i < faults.size() && i < 40; ++i)
        list += "\n  " + faults[i];
    EXPECT_TRUE(faults.empty()) << faults.size() << " characters drawn with a default glyph:" << list;
}

TEST(InstalledLanguages, EveryLetterOfALanguageCanBeTyped)
{
    DataRoot d;
    load_language_list();
    ASSERT_EQ(language_count, 13);
    std::vector<std::string> faults;
    for (std::uint16_t language = 0; language < language_count; ++language) {
        const std::string code = code_of(language);
        current_language = language;
        load_string_table();
        const Script script = keyboard_script(language);
        const std::set<char16_t> typed = typeable_characters(faults);
        // Letters of the keyboard's script that the texts use, in both cases:
        // what a cook needs to type names in that language. (Latin acronyms
        // such as HACCP in the Cyrillic and Greek texts are not typed there,
        // nor the ideographs of the Chinese ones.)
        std::set<char16_t> needed;
        for (int n = 0; n < STRING_SLOTS; ++n)
            for (char16_t unit : slot(n))
                if (script_of(unit) == script) {
                    needed.insert(unit);
                    if (const char16_t o = other_case(unit))
                        needed.insert(o);
                }
        // Portuguese a has four accented forms: the six places of its key
        // take them in small letters and only two capitals.
        if (code == "PT") {
            needed.erase(u'\u00C0');
            needed.erase(u'\u00C2');
        }
        for (char16_t letter : needed)
            if (!typed.count(letter))
                faults.push_back(code + ": " + hex(letter) + " cannot be typed");
        for (char16_t c : typed)
            if (script_of(c) != Script::other && script_of(c) != script && !(c >= u'0' && c <= u'9'))
                faults.push_back(code + ": the keyboard offers " + hex(c) + " of another script");
    }
    std::string list;
    for (std::size_t i = 0; i < faults.size() && i < 40; ++i)
        list += "\n  " + faults[i];
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:" << list;
}

TEST(InstalledLanguages, AccentsAreThoseOfTheLanguageChosenWhateverCameBefore)
{
    DataRoot d;
    load_language_list();
    ASSERT_EQ(language_count, 13);
    // Each language loaded once after a start with no accents, then after
    // every other language: its accent table is the same each time.
    std::map<std::uint16_t, std::array<AccentEntry, ACCENT_KEYS>> fresh;
    for (std::uint16_t language = 0; language < language_count; ++language) {
        accent_table = {};
        current_language = language;
        load_string_table();
        fresh[language] = accent_table;
    }
    for (std::uint16_t before = 0; before < language_count; ++before)
        for (std::uint16_t language = 0; language < language_count; ++language) {
            current_language = before;
            load_string_table();
            current_language = language;
            load_string_table();
            for (int k = 0; k < ACCENT_KEYS; ++k) {
                const AccentEntry &a = accent_table[static_cast<std::size_t>(k)];
                const AccentEntry &b = fresh[language][static_cast<std::size_t>(k)];
                const bool offered = current_charset != 0 && a.count != 0;
                const bool offered_fresh = current_charset != 0 && b.count != 0;
                EXPECT_EQ(offered, offered_fresh) << code_of(language) << " after " << code_of(before) << ", key " << k;
                if (offered && offered_fresh) {
                    EXPECT_EQ(a.variants, b.variants) << code_of(language) << " after " << code_of(before) << ", key " << k;
                }
            }
        }
}
