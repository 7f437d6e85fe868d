// The language tables against the installed lingue.db and a small fixture:
// the language list limit, slot placement and cutting, accents and failures.
#include "data_test_support.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The path as seen inside a test's root: db_exec and exists take it together with the root, and
// root.host turns it into the path that the shell's rm needs.
constexpr const char *kLingue = "/database/lingue.db";

// Stops at the end of the slot as well as at a zero, because a text of 40 units fills its slot and
// leaves no terminator; reading it as a plain C string would run on past the slot.
std::u16string slot_text(int slot)
{
    const StringSlot &s = string_table[static_cast<std::size_t>(slot)];
    std::u16string text;
    for (std::size_t i = 0; i < s.size() && s[i] != 0; ++i)
        text.push_back(s[i]);
    return text;
}

// The letters repeat after Z, so units(40) is A to Z followed by A to N. units(45) starts with the
// same 40 units, which lets a cut text be compared with units(40).
std::u16string units(std::size_t n)
{
    std::u16string s;
    for (std::size_t i = 0; i < n; ++i)
        s.push_back(static_cast<char16_t>(u'A' + i % 26));
    return s;
}

// Narrows each unit to one char, so it is right only for units below 128, such as the capitals
// that units() gives.
std::string ascii(const std::u16string &s) { return std::string(s.begin(), s.end()); }

// A fixture language database: 21 languages, language AA with all 660 slots
// but slot 5, a 40- and a 45-unit text, a row for slot 700; languages BB (no
// accents) and CC (accents for key 5 only).
void write_fixture(const TempRoot &root)
{
    // Only rows are deleted, so the fixture keeps the tables of the installed database. The
    // inserts share one transaction, which spares SQLite a commit for each of the several hundred
    // rows.
    std::string sql = "DELETE FROM LISTA_LINGUA; DELETE FROM LINGUA; DELETE FROM LISTA_CHARSET; "
                      "DELETE FROM CHARSET_ACCENTI; BEGIN;";
    const char *codes[] = {"AA", "BB", "CC", "TOOLONG"};
    // The number i is also the index the tests put in current_language: 0 is AA, 1 is BB, 2 is CC.
    // From 4 on the codes are L4 to L20, so the last row is one more than the list keeps.
    for (int i = 0; i < 21; ++i) {
        const std::string code = i < 4 ? codes[i] : "L" + std::to_string(i);
        sql += "INSERT INTO LISTA_LINGUA VALUES(" + std::to_string(i) + ", '" + code + "', 'Name " + code + "');";
    }
    for (int slot = 0; slot < 660; ++slot) {
        if (slot == 5)
            continue;
        std::string text = "AA " + std::to_string(slot);
        if (slot == 10)
            text = ascii(units(40));
        if (slot == 11)
            text = ascii(units(45));
        sql += "INSERT INTO LINGUA VALUES('AA', " + std::to_string(slot) + ", '" + text + "');";
    }
    // Key 5 of set 8 gets seven letters, one more than the six variants an entry holds, to
    // exercise the cut.
    sql += "INSERT INTO LINGUA VALUES('AA', 700, 'out of range');"
           "INSERT INTO LINGUA VALUES('BB', 0, 'BB 0'); INSERT INTO LINGUA VALUES('CC', 0, 'CC 0');"
           "INSERT INTO LISTA_CHARSET VALUES('AA', 263);" // only the low byte counts: 7
           "INSERT INTO LISTA_CHARSET VALUES('BB', 0); INSERT INTO LISTA_CHARSET VALUES('CC', 8);"
           "INSERT INTO CHARSET_ACCENTI VALUES(7, 3, 'xyz'); INSERT INTO CHARSET_ACCENTI VALUES(7, 5, 'ab');"
           "INSERT INTO CHARSET_ACCENTI VALUES(7, 40, 'zz'); INSERT INTO CHARSET_ACCENTI VALUES(8, 5, 'qrstuvw');"
           "COMMIT;";
    db_exec(root, kLingue, sql);
}

} // namespace

TEST(LanguageTables, DefaultInstallation)
{
    DataRoot d;
    load_language_list();
    EXPECT_EQ(lingue_db_error, 0);
    // The thirteen languages at the indexes the keyboard and the HACCP log go by.
    const char *codes[] = {"EN", "IT", "DE", "FR", "ES", "PT", "ZH", "NL", "RU", "PL", "SV", "EL", "UK"};
    // Stops the test on a wrong count, before the loop compares entries that were not loaded.
    ASSERT_EQ(language_count, 13);
    for (int i = 0; i < 13; ++i)
        EXPECT_STREQ(language_list[static_cast<std::size_t>(i)].code.data(), codes[i]) << i;
    EXPECT_EQ(std::u16string(language_list[1].name.data()), u"Italiano");
    EXPECT_EQ(std::u16string(language_list[6].name.data()), u"\u7B80\u4F53\u4E2D\u6587");
    EXPECT_EQ(std::u16string(language_list[12].name.data()), u"\u0423\u043A\u0440\u0430\u0457\u043D\u0441\u044C\u043A\u0430");
    EXPECT_EQ(db_versions[5], 1u) << "the user version of lingue.db";
    EXPECT_NE(db_versions[4], 0u) << "its schema version";

    // load_string_table goes by current_language, an index into the list loaded above, so both
    // have to be in place before the call.
    current_language = 0;
    load_string_table();
    EXPECT_EQ(lingue_db_error, 0);
    EXPECT_EQ(slot_text(17), u"Manual cooking");
    EXPECT_EQ(slot_text(430), u"OK");
    EXPECT_EQ(current_charset, 0) << "English has no accents";

    current_language = 1;
    load_string_table();
    EXPECT_EQ(lingue_db_error, 0);
    EXPECT_EQ(slot_text(17), u"Cottura manuale");
    EXPECT_EQ(slot_text(225), u"S\u00CC");
    EXPECT_EQ(current_charset, 1);
    EXPECT_EQ(accent_table[4].count, 4);
    EXPECT_EQ(accent_table[4].variants[0], u'\u00E8');
    EXPECT_EQ(accent_table[0].count, 2);
    EXPECT_EQ(accent_table[1].count, 0);

    // Russian: its texts, Yo on the key of Ie; Chinese: no accents at all.
    current_language = 8;
    load_string_table();
    EXPECT_EQ(lingue_db_error, 0);
    EXPECT_EQ(slot_text(18), u"\u0420\u0435\u0446\u0435\u043F\u0442\u044B");
    EXPECT_EQ(current_charset, 8);
    EXPECT_EQ(std::u16string(accent_table[5].variants.data(), 2), u"\u0451\u0401");
    // A load does not clear keys that its set leaves out, so this zero depends on what the
    // installed set 8 holds for key 0, not on a general reset.
    EXPECT_EQ(accent_table[0].count, 0) << "the Italian accents of key 0 are gone";
    current_language = 6;
    load_string_table();
    EXPECT_EQ(lingue_db_error, 0);
    EXPECT_EQ(current_charset, 0);
    // SQLite puts its rollback journal beside the database when a transaction writes.
    EXPECT_FALSE(d.root.exists("/database/lingue.db-journal")) << "the database is only read";
}

TEST(LanguageTables, ListKeepsTwentyLanguagesAndBoundedCodes)
{
    DataRoot d;
    write_fixture(d.root);
    load_language_list();
    EXPECT_EQ(lingue_db_error, 0);
    EXPECT_EQ(language_count, 20);
    EXPECT_STREQ(language_list[3].code.data(), "TOOLO") << "a code is cut to 5 characters";
    EXPECT_EQ(std::u16string(language_list[19].name.data()), u"Name L19");
}

TEST(LanguageTables, SlotsArePlacedByIndex)
{
    DataRoot d;
    write_fixture(d.root);
    load_language_list();
    current_language = 0;
    // Filled with no terminator, so the empty text expected below can only come from the load
    // clearing the slot.
    string_table[5].fill(u'x');
    load_string_table();
    EXPECT_EQ(lingue_db_error, 0);
    EXPECT_EQ(slot_text(0), u"AA 0");
    EXPECT_EQ(slot_text(5), u"") << "a slot without a row is empty";
    // Every slot after the missing one keeps its own text.
    EXPECT_EQ(slot_text(6), u"AA 6");
    // If rows were placed in order of arrival, the gap at 5 would shift these by one and slot 300
    // would read "AA 301".
    EXPECT_EQ(slot_text(300), u"AA 300");
    EXPECT_EQ(slot_text(659), u"AA 659");
    // The row for slot 700 lands nowhere.
    for (int slot = 0; slot < STRING_SLOTS; ++slot)
        EXPECT_NE(slot_text(slot), u"out of range") << "slot " << slot;
    // 40 units fill the slot with no terminator; a longer text is cut to 40.
    EXPECT_EQ(std::u16string(string_table[10].data(), 40), units(40));
    EXPECT_EQ(std::u16string(string_table[11].data(), 40), units(40));
    WideText copy{};
    // The source has no terminator, so wide_copy has to stop by itself after 40 units; otherwise
    // the start of slot 11 would follow in the copy.
    wide_copy(copy, string_table[10].data());
    EXPECT_EQ(std::u16string(copy.data()), units(40));
}

TEST(LanguageTables, AccentsOfTheCurrentCharset)
{
    DataRoot d;
    write_fixture(d.root);
    load_language_list();
    current_language = 0; // AA, set 7
    load_string_table();
    EXPECT_EQ(current_charset, 7);
    EXPECT_EQ(accent_table[3].count, 3);
    EXPECT_EQ(accent_table[5].count, 2);
    // All six places are compared, so the unused ones must be zero. The explicit length is needed
    // because a full entry has no terminator.
    EXPECT_EQ(std::u16string(accent_table[5].variants.data(), 6), (std::u16string{u'a', u'b', 0, 0, 0, 0}));

    current_language = 2; // CC, set 8: only key 5
    load_string_table();
    EXPECT_EQ(current_charset, 8);
    EXPECT_EQ(std::u16string(accent_table[5].variants.data(), 6), u"qrstuv");
    EXPECT_EQ(accent_table[5].count, 6);
    EXPECT_EQ(accent_table[3].count, 3) << "keys the new set does not list keep what an earlier load put there";

    current_language = 1; // BB, no accents
    load_string_table();
    // BB has a charset row holding 0, which is a valid answer and no error, unlike a language
    // whose row is missing.
    EXPECT_EQ(current_charset, 0);
    EXPECT_EQ(lingue_db_error, 0);
}

TEST(LanguageTables, MissingRowsLeaveTheTablesAsTheyWere)
{
    DataRoot d;
    write_fixture(d.root);
    load_language_list();
    current_language = 0;
    load_string_table();
    // The later checks for 7 prove that the set was kept only if this load really put it there.
    ASSERT_EQ(current_charset, 7);

    // A language without texts.
    db_exec(d.root, kLingue, "DELETE FROM LINGUA WHERE LINGUA='CC'");
    // The charset row of CC, set 8, is still present, so a set that stays 7 shows that a load
    // without texts ends before it touches the accents.
    current_language = 2;
    load_string_table();
    EXPECT_EQ(lingue_db_error, LINGUE_DB_LIST_FAILED);
    EXPECT_EQ(lingue_db_step, 3);
    EXPECT_EQ(slot_text(0), u"AA 0");
    EXPECT_EQ(current_charset, 7) << "the accents stay too";

    // A language without a charset row: no accents and an error.
    db_exec(d.root, kLingue, "DELETE FROM LISTA_CHARSET WHERE LINGUA='BB'");
    current_language = 1;
    load_string_table();
    // The texts are stored before the charset is looked up and are not undone when that fails: the
    // new language shows while the error is set.
    EXPECT_EQ(slot_text(0), u"BB 0");
    EXPECT_EQ(current_charset, 0);
    EXPECT_EQ(lingue_db_error, LINGUE_DB_LIST_FAILED);
    EXPECT_EQ(lingue_db_step, 3);

    // An empty list keeps the languages loaded before.
    db_exec(d.root, kLingue, "DELETE FROM LISTA_LINGUA");
    load_language_list();
    EXPECT_EQ(lingue_db_error, LINGUE_DB_LIST_FAILED);
    EXPECT_EQ(lingue_db_step, 3);
    EXPECT_EQ(language_count, 20);
}

TEST(LanguageTables, MissingDatabaseIsReportedAndNotCreated)
{
    DataRoot d;
    // Fills the list while the database still exists, so that there are 13 languages to keep when
    // the next load fails.
    load_language_list();
    ASSERT_EQ(run_command("rm '" + d.root.host(kLingue) + "'"), 0);
    load_language_list();
    EXPECT_EQ(lingue_db_error, LINGUE_DB_OPEN_FAILED);
    EXPECT_EQ(language_count, 13) << "the list loaded before stays";
    load_string_table();
    EXPECT_EQ(lingue_db_error, LINGUE_DB_OPEN_FAILED);
    // Opening a missing file with SQLite's default flags would create an empty database, so this
    // is checked after both loads have tried.
    EXPECT_FALSE(d.root.exists(kLingue));
}
