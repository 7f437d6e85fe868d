// The SQL dump import on the installed user database: the dump format with
// its substitutions, and hostile dumps that must change nothing but the
// recipe tables (or nothing at all).
#include "data_test_support.h"

#include "data/job_files.h"
#include "data/recipe_db.h"
#include "data/recipe_transfer.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// A path on the device; the root object of the fixture maps it to a file in its own test
// directory.
constexpr const char *kUser = "/database/utente.db";

// Gives a test its own installed databases, English as the language in use, and a marker file
// whose text shows whether an import wrote where it should not.
struct DumpRoot : DataRoot {
    DumpRoot()
    {
        load_language_list();
        current_language = 0; // English
        root.write_file("/var/tmp/marker", "untouched");
    }
    // Runs one dump as an import job would, with the connection and the next free number prepared
    // first. `before` is the count of recipes already taken: with 399 and a dump of two blocks the
    // result is 1. The result -99 means the database did not open, which no expected value here
    // can be confused with.
    int import(const std::string &dump, int before = 0)
    {
        root.write_file("/var/tmp/dump.sql", dump);
        open_user_db();
        if (!user_db)
            return -99;
        // Numbering starts above the highest stored recipe, so the n-th block of a dump is
        // expected under max + n.
        const long long max = db_int(root, kUser, "SELECT MAX(ID_RICETTA) FROM RICETTA");
        import_next_id = static_cast<std::int32_t>(max + 1);
        const int n = run_sql_dump("/var/tmp/dump.sql", before);
        // The handle is a global: it is closed before the checks read the file and cleared so that
        // nothing uses it afterwards.
        sqlite3_close(user_db);
        user_db = nullptr;
        return n;
    }
    // A fingerprint of the database for comparing before and after: row counts, schema names and
    // user_version in one string.
    std::string state()
    {
        std::string out;
        for (const char *t : {"RICETTA", "LINGUA_RICETTA", "FASE", "MULTISONDA", "LIVELLO", "LINGUA_LIVELLO", "PRERISCALDO"})
            out += std::string(t) + "=" + std::to_string(db_int(root, kUser, std::string("SELECT COUNT(*) FROM ") + t)) + " ";
        return out + db_text(root, kUser, "SELECT group_concat(name) FROM sqlite_master") + " " +
               std::to_string(db_int(root, kUser, "PRAGMA user_version"));
    }
};

// One recipe block as an export writes it. '#nr' stands for the recipe number and #'...' marks the
// name, which goes in raw: quotes inside it are not doubled, so the importer has to find the real
// end itself.
std::string recipe(const char *name, bool crlf = false)
{
    const std::string end = crlf ? "\r\n" : "\n";
    return std::string("INSERT INTO \"RICETTA\" VALUES ('#nr', 9, 0, 'N');") + end +
           "INSERT INTO \"LINGUA_RICETTA\" VALUES ('IT', '#nr', #'" + name + "');" + end +
           "INSERT INTO \"FASE\" VALUES ('#nr', 1, 1, 180, 0, 0, 20, 3, 0);" + end;
}

} // namespace

TEST(SqlDump, RecipesAreAddedWithNumbersAndUniqueNames)
{
    DumpRoot d;
    // Read before the import, because the five blocks are looked up as max + 1 to max + 5.
    const long long max = db_int(d.root, kUser, "SELECT MAX(ID_RICETTA) FROM RICETTA");
    const std::string existing = db_text(d.root, kUser, "SELECT NOME FROM LINGUA_RICETTA WHERE ID_LINGUA='EN' AND RICETTA>0 LIMIT 1");
    ASSERT_NE(existing, "(no row)");
    const std::string long_name = "Roast chicken with herbs and lemon";       // 34 characters
    const std::string accented = "Crème brûlée caramélisée à l'orange"; // é across the cut
    // Line ends are mixed on purpose, and the lines starting with > and < must be passed over
    // without counting as recipes.
    const std::string dump = "> EXPORT TOTAL 5\r\n" + recipe("O'Brien's stew", true) + "\r\n" + recipe(existing.c_str(), true) +
                             "\r\n< end of block\r\n" + recipe(long_name.c_str()) + "\n" + recipe(accented.c_str()) + "\n" +
                             recipe(long_name.c_str()) + "\n";
    EXPECT_EQ(d.import(dump), 5);
    // The first block, with no empty line before it, is a recipe of its own.
    EXPECT_EQ(db_text(d.root, kUser, "SELECT NOME FROM LINGUA_RICETTA WHERE RICETTA=" + std::to_string(max + 1)),
              "O'Brien's stew");
    // recipe() writes 'IT' in every block, so 'EN' here proves that the language is replaced on
    // import.
    EXPECT_EQ(db_text(d.root, kUser, "SELECT ID_LINGUA FROM LINGUA_RICETTA WHERE RICETTA=" + std::to_string(max + 1)),
              "EN") << "the names land in the language in use";
    EXPECT_EQ(db_int(d.root, kUser, "SELECT COUNT(*) FROM FASE WHERE RICETTA=" + std::to_string(max + 1)), 1);
    EXPECT_EQ(db_text(d.root, kUser, "SELECT NOME FROM LINGUA_RICETTA WHERE RICETTA=" + std::to_string(max + 2)),
              existing + "(001)");
    EXPECT_EQ(db_text(d.root, kUser, "SELECT NOME FROM LINGUA_RICETTA WHERE RICETTA=" + std::to_string(max + 3)),
              long_name.substr(0, 30));
    EXPECT_EQ(db_text(d.root, kUser, "SELECT NOME FROM LINGUA_RICETTA WHERE RICETTA=" + std::to_string(max + 4)),
              "Crème brûlée caramélisée à l'o") << "30 characters, none cut in half";
    const std::string second = db_text(d.root, kUser, "SELECT NOME FROM LINGUA_RICETTA WHERE RICETTA=" + std::to_string(max + 5));
    EXPECT_NE(second, long_name.substr(0, 30)) << "made unique: " << second;
    // The limit is 30 characters and a suffix such as (001) takes 5, so the first 25 characters of
    // the name survive.
    EXPECT_EQ(second.substr(0, 25), long_name.substr(0, 25));
    EXPECT_EQ(flag_copia_db & BACKUP_USER_RECIPES, BACKUP_USER_RECIPES);

    // The limit: no block after the one that passes 399 recipes.
    EXPECT_EQ(d.import(recipe("A") + "\n" + recipe("B") + "\n", 399), 1);

    // Line ends and checksum lists.
    d.root.write_file("/var/tmp/crlf.txt", "a\r\nb\r\n");
    EXPECT_EQ(copy_text_line_ends("/var/tmp/crlf.txt", "/var/tmp/lf.txt", 2), 0);
    EXPECT_EQ(d.root.read_file("/var/tmp/lf.txt"), "a\nb\n");
    // Mode 2 above turned CRLF into LF; mode 1 does the reverse.
    EXPECT_EQ(copy_text_line_ends("/var/tmp/lf.txt", "/var/tmp/crlf2.txt", 1), 0);
    EXPECT_EQ(d.root.read_file("/var/tmp/crlf2.txt"), "a\r\nb\r\n");
    EXPECT_EQ(copy_text_line_ends("/var/tmp/none.txt", "/var/tmp/x.txt", 2), -2);
}

TEST(SqlDump, HostileDumpsChangeNothingOutsideTheRecipes)
{
    struct Case {
        const char *what;
        std::string dump;
    };
    const std::string good = "INSERT INTO \"RICETTA\" VALUES ('#nr', 9, 0, 'N');\n";
    // The array keeps the text behind the NUL, and sizeof less one drops just the closing
    // terminator. A string built from the bare pointer would end at the first semicolon and lose
    // the DROP.
    static const char nul_line[] = "INSERT INTO \"RICETTA\" VALUES ('#nr', 9, 0, 'N');\0DROP TABLE FASE;\n";
    const std::string with_nul(nul_line, sizeof nul_line - 1);
    // Several statements carry '#nr' in an SQL comment or a condition, so that a missing
    // placeholder is not the reason they are refused.
    const Case cases[] = {
        {"attach", "ATTACH '/database/parametri.db' AS p; -- '#nr'\n"},
        {"attach in a recipe line", "INSERT INTO \"RICETTA\" VALUES ('#nr', 9, 0, 'N'); ATTACH 'x.db' AS x;\n"},
        {"drop", "DROP TABLE FASE; -- '#nr'\n"},
        {"pragma", "PRAGMA user_version=99; -- '#nr'\n"},
        {"delete", "DELETE FROM RICETTA WHERE '#nr'<>0;\n"},
        {"update", "UPDATE RICETTA SET CATEGORIA=1 WHERE ID_RICETTA<>'#nr';\n"},
        {"another table", "INSERT INTO \"PRERISCALDO\" VALUES ('#nr', 1, 1, 1, 1);\n"},
        {"the schema", "INSERT INTO sqlite_master VALUES ('table','x','x','#nr','');\n"},
        {"insert from a select", "INSERT INTO \"RICETTA\" SELECT '#nr', 9, 0, 'N' FROM PRERISCALDO;\n"},
        {"two statements", good.substr(0, good.size() - 1) + " DELETE FROM FASE;\n"},
        {"a trigger", "INSERT INTO \"RICETTA\" VALUES ('#nr', 9, 0, 'N'); CREATE TRIGGER t AFTER INSERT ON FASE BEGIN DELETE FROM FASE; END;\n"},
        {"no number placeholder", "INSERT INTO \"RICETTA\" VALUES (7, 9, 0, 'N');\n"},
        {"a line without end", std::string(5000, 'x')},
        {"a NUL byte", with_nul},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new root for each case, so that damage from one dump cannot hide or cause a failure in
        // the next.
        DumpRoot d;
        const std::string before = d.state();
        const std::string params = d.root.read_file("/database/parametri.db");
        // The whole dump is refused even where it begins with a valid INSERT: had that one stayed,
        // the RICETTA count in the state would be one higher.
        EXPECT_EQ(d.import(c.dump), -1);
        const std::string after = d.state();
        EXPECT_EQ(after, before);
        EXPECT_EQ(d.root.read_file("/database/parametri.db"), params);
        EXPECT_EQ(d.root.read_file("/var/tmp/marker"), "untouched");
        EXPECT_FALSE(d.root.exists("/var/tmp/x.db"));
    }
}

TEST(SqlDump, ANameIsAValueWhateverItHolds)
{
    DumpRoot d;
    const long long phases = db_int(d.root, kUser, "SELECT COUNT(*) FROM FASE");
    EXPECT_EQ(d.import(recipe("x'); DROP TABLE FASE; --")), 1);
    // One more phase than before shows both that the table still exists and that the recipe's own
    // phase was added.
    EXPECT_EQ(db_int(d.root, kUser, "SELECT COUNT(*) FROM FASE"), phases + 1);
    EXPECT_EQ(db_text(d.root, kUser, "SELECT NOME FROM LINGUA_RICETTA WHERE NOME LIKE 'x%'"), "x'); DROP TABLE FASE; --");
}

TEST(SqlDump, ParseDecimal)
{
    struct Case {
        const char *text;
        int want;
    };
    // Empty text counts as 0, but a sign, a space, a trailing letter or a number too big for an
    // int gives -1.
    const Case cases[] = {{"", 0}, {"0", 0}, {"42", 42}, {"007", 7}, {"12a", -1}, {"-1", -1}, {" 1", -1},
                          {"99999999999", -1}};
    for (const Case &c : cases)
        EXPECT_EQ(parse_decimal(c.text), c.want) << c.text;
    EXPECT_EQ(parse_decimal(nullptr), -1);
}
