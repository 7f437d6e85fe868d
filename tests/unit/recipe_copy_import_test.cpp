// The recipe import from a copy database: the reads of the copy (every
// language, names found alone, levels in the language of their name, hostile
// copies), and the import child's steps over real databases, driven pass by
// pass with the input events a cook gives, in a forked child as on the
// board. Outcomes are checked with SQL on the user book and the copy.
#include "recipe_fixture.h"

#include "data/recipe_copy_import.h"
#include "data/recipe_transfer.h"
#include "frame/input_devices.h"
#include "frame/program_frame.h"
#include "platform/board_path.h"
#include "screen/page_engine.h"
#include "screens/import_pages.h"
#include "statemachine/import_handlers.h"
#include "statemachine/screen_machine.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char *kCopy = "/var/tmp/utente_copy.db";

std::string row_name(int row) { return utf8(list_row_texts[static_cast<std::size_t>(row) + 1].data()); }

// Names of the copy's recipes, in the order of the copy's list.
const char *const kQuoted = "Chef's \"special\"; DROP TABLE RICETTA;--";

struct CopyWorld : RecipeWorld {
    CopyWorld() { std::filesystem::create_directories(root.host("/var/tmp")); }

    // The copy: the installed user book's file, emptied, then `sql` run on it.
    void make_copy(const std::string &sql) const
    {
        std::filesystem::copy_file(root.host(kUserDb), root.host(kCopy),
                                   std::filesystem::copy_options::overwrite_existing);
        db_exec(root, kCopy,
                "DELETE FROM LINGUA_LIVELLO; DELETE FROM LIVELLO; DELETE FROM MULTISONDA; DELETE FROM FASE;"
                "DELETE FROM LINGUA_RICETTA; DELETE FROM RICETTA WHERE ID_RICETTA != 0;" +
                    sql);
    }
    // A recipe of the copy with one name per language and `phases` phases of 180 degrees, `minutes` each.
    static std::string recipe(int id, const std::vector<std::pair<std::string, std::string>> &names, int phases,
                              int minutes, int category = 9)
    {
        std::string s = "INSERT INTO RICETTA VALUES(" + std::to_string(id) + ", " + std::to_string(category) + ", 0, 'N');";
        for (const auto &[code, name] : names)
            s += "INSERT INTO LINGUA_RICETTA VALUES('" + code + "', " + std::to_string(id) + ", " + sql_quote(name) + ");";
        for (int k = 1; k <= phases; ++k)
            s += "INSERT INTO FASE VALUES(" + std::to_string(id) + ", " + std::to_string(k) + ", 1, 180, 0, 0, " +
                 std::to_string(minutes) + ", 3, 0);";
        return s;
    }
    // The tray levels 1..n of recipe `id` named "<prefix> k" in `code`.
    static std::string levels(int id, const std::string &code, const std::string &prefix, int n, bool values = true)
    {
        std::string s;
        for (int k = 1; k <= n; ++k) {
            if (values)
                s += "INSERT OR IGNORE INTO LIVELLO VALUES(" + std::to_string(id) + ", " + std::to_string(k) + ", " +
                     std::to_string(k) + ", 2);";
            s += "INSERT INTO LINGUA_LIVELLO VALUES('" + code + "', " + std::to_string(id) + ", " + std::to_string(k) +
                 ", " + sql_quote(prefix + " " + std::to_string(k)) + ");";
        }
        return s;
    }
    // The usual copy: new recipes, names the user book already has, a levels recipe, a quoted name.
    void make_usual_copy() const
    {
        make_copy(recipe(10, {{"EN", "Bread rolls"}}, 2, 12) +
                  recipe(11, {{"EN", "House roast chicken"}, {"IT", "Pollo arrosto della casa"}}, 3, 21) +
                  recipe(12, {{"EN", "Jacket potatoes"}}, 1, 55) + recipe(13, {{"EN", "Lunch trays"}}, 1, 30, 20) +
                  levels(13, "EN", "Shelf", 20) + recipe(14, {{"EN", kQuoted}}, 1, 9));
    }
    long long user_count(const std::string &where) const
    {
        return count(kUserDb, "SELECT COUNT(*) FROM LINGUA_RICETTA WHERE ID_LINGUA='EN' AND RICETTA>0" +
                                  (where.empty() ? std::string() : " AND " + where));
    }
};

// --- the input events of one pass of the import child

void no_input()
{
    touch_flags = 0;
    button_code = BUTTON_NONE;
    encoder_steps = 0;
    encoder_delta = 0;
    key_code = 0;
    key_flags = 0;
    board_key_code = 0;
    board_key_flags = 0;
    board_key_repeat_code = 0;
    board_key_repeat_flags = 0;
}
void touch(int zone)
{
    touch_flags = INPUT_EVENT | INPUT_ACTIVE;
    button_code = static_cast<std::uint16_t>(zone);
}

// Runs the import child's steps in a forked child from SCREEN_IMPORT_START,
// one pass at a time with a 100 ms tick. At each pass on the question page
// the next of `answers` is given ("yes", "no", "box": touches; "ok": the
// confirm key; "enc+", "enc-": one encoder step); `stop_at` touches the
// progress page once import_index reaches it. The questions asked (the name
// line) go to "/asked.txt". The child's exit status, or -1.
int run_import_child(const TempRoot &root, const std::vector<std::string> &answers, int stop_at = -1)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        std::ofstream asked(root.host("/asked.txt"));
        std::size_t next = 0;
        bool question_logged = false;
        import_child = 1;
        screen_code = SCREEN_IMPORT_START;
        for (int pass = 0; pass < 200000; ++pass) {
            no_input();
            tick_flags[0] |= 0x01;
            if (screen_code == SCREEN_IMPORT_QUESTION) {
                if (!question_logged) {
                    asked << utf8(text_slots[2].data()) << "\n" << std::flush;
                    question_logged = true;
                }
                const std::string a = next < answers.size() ? answers[next++] : "none";
                if (a == "yes")
                    touch(0);
                else if (a == "no")
                    touch(1);
                else if (a == "box")
                    touch(IMPORT_ANSWER_BOX_ZONE);
                else if (a == "ok") {
                    key_code = 1;
                    key_flags = INPUT_EVENT;
                } else if (a == "enc+")
                    encoder_steps = 1;
                else if (a == "enc-")
                    encoder_steps = -1;
                else
                    _exit(98); // a question the case did not expect
            } else {
                question_logged = false;
                if (screen_code == SCREEN_IMPORT_RECIPE && stop_at >= 0 && import_index >= stop_at) {
                    touch(0);
                    stop_at = -1;
                }
            }
            run_recipe_import();
            handle_import_child();
        }
        _exit(97); // never reached the end
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

} // namespace

TEST(RecipeCopyRead, EveryLanguageNamesAloneAndLevelsInTheirNamesLanguage)
{
    CopyWorld w;
    // The installed user book itself as the copy: five recipes in every
    // installed language, "Lunch trays" / "Teglie del pranzo" with 20 tray
    // names in each language.
    std::filesystem::copy_file(w.root.host(kUserDb), w.root.host(kCopy));
    const long long installed_names = w.count(kUserDb, "SELECT COUNT(*) FROM LINGUA_RICETTA");
    const int languages = static_cast<int>(w.count(kCopy, "SELECT COUNT(DISTINCT ID_LINGUA) FROM LINGUA_RICETTA"));
    ASSERT_EQ(languages, 13);

    read_recipe_copy_db(RECIPE_OP_LIST_USER);
    ASSERT_EQ(recipe_db_error, RDB_OK);
    ASSERT_EQ(db_row_count, 5 * languages) << "every name of every language";
    int italian = -1, levels_it = -1, levels_en = -1;
    for (int i = 0; i < db_row_count; ++i) {
        if (row_name(i) == "Patate al cartoccio")
            italian = i;
        if (row_name(i) == "Teglie del pranzo")
            levels_it = i;
        if (row_name(i) == "Lunch trays")
            levels_en = i;
        if (i > 0) {
            EXPECT_LT(row_name(i - 1), row_name(i)) << "ordered by name";
        }
    }
    ASSERT_GE(italian, 0);
    ASSERT_GE(levels_it, 0);
    ASSERT_GE(levels_en, 0);
    EXPECT_EQ(list_row_values[static_cast<std::size_t>(italian)], CATEGORY_USER);
    EXPECT_EQ(list_row_values[static_cast<std::size_t>(levels_it)], CATEGORY_LEVELS_ONE_COLUMN);

    // Levels recipes hidden from the list while P184 is set.
    RecipeWorld::set_param(184, 1);
    read_recipe_copy_db(RECIPE_OP_LIST_USER);
    EXPECT_EQ(db_row_count, 4 * languages);
    RecipeWorld::set_param(184, 0);
    read_recipe_copy_db(RECIPE_OP_LIST_USER);

    // An Italian name found with English as the current language.
    w.set_name_arg("Patate al cartoccio");
    read_recipe_copy_db(RECIPE_OP_LOAD_USER);
    EXPECT_EQ(recipe_db_error, RDB_OK);
    EXPECT_EQ(recipe_id, 2);
    EXPECT_EQ(recipe_phase_count, w.count(kCopy, "SELECT COUNT(*) FROM FASE WHERE RICETTA=2"));

    // Each levels recipe gets its 20 trays in the language of its name, none twice.
    for (const auto &[row, code] : {std::pair{levels_it, "IT"}, std::pair{levels_en, "EN"}}) {
        SCOPED_TRACE(code);
        level_records = {};
        const std::string name = row_name(row);
        w.set_list_row(static_cast<std::uint16_t>(row), name, CATEGORY_LEVELS_ONE_COLUMN);
        w.set_name_arg(name);
        read_recipe_copy_db(RECIPE_OP_LOAD_LEVELS);
        ASSERT_EQ(recipe_db_error, RDB_OK);
        for (int k = 0; k < LEVEL_RECORDS; ++k) {
            EXPECT_EQ(utf8(level_records[static_cast<std::size_t>(k)].name.data()),
                      w.text(kCopy, "SELECT NOME FROM LINGUA_LIVELLO WHERE RICETTA=5 AND ID_LINGUA='" +
                                        std::string(code) + "' AND LIVELLO=" + std::to_string(k + 1)));
        }
        read_recipe_copy_db(RECIPE_OP_LIST_USER);
    }

    // Missing trays are added to the copy in the language of the name.
    db_exec(w.root, kCopy, "DELETE FROM LINGUA_LIVELLO WHERE LIVELLO > 5; DELETE FROM LIVELLO WHERE ID_LIVELLO > 5;");
    read_recipe_copy_db(RECIPE_OP_LIST_USER);
    w.set_list_row(static_cast<std::uint16_t>(levels_it), "Teglie del pranzo", CATEGORY_LEVELS_ONE_COLUMN);
    w.set_name_arg("Teglie del pranzo");
    read_recipe_copy_db(RECIPE_OP_LOAD_LEVELS);
    EXPECT_EQ(recipe_db_error, RDB_OK);
    EXPECT_EQ(w.count(kCopy, "SELECT COUNT(*) FROM LINGUA_LIVELLO WHERE RICETTA=5 AND ID_LINGUA='IT'"), 20);
    EXPECT_EQ(w.count(kCopy, "SELECT COUNT(*) FROM LINGUA_LIVELLO WHERE RICETTA=5 AND ID_LINGUA='EN'"), 5);
    EXPECT_EQ(w.count(kCopy, "SELECT COUNT(*) FROM LIVELLO WHERE RICETTA=5"), 20);

    // Other codes read nothing; the installed book was only read.
    db_row_count = 77;
    read_recipe_copy_db(RECIPE_OP_LOAD_BUILDER);
    EXPECT_EQ(db_row_count, 77);
    EXPECT_EQ(w.count(kUserDb, "SELECT COUNT(*) FROM LINGUA_RICETTA"), installed_names);
    EXPECT_EQ(reading_transfer_copy, 0);
}

TEST(RecipeCopyRead, HostileCopiesFailTheirReadAndChangeNothingElse)
{
    struct Case {
        const char *what;
        std::string sql;       // run on the emptied copy
        bool garbage = false;  // the copy is not a database at all
        std::int32_t list_error;
        int rows;
        std::string load;      // a name then loaded ("" none)
        std::int32_t load_error;
    };
    const std::string long_name(5000, 'x');
    const std::string sixty(60, 'y');
    const Case cases[] = {
        {"no names table", CopyWorld::recipe(10, {{"EN", "A"}}, 1, 5) + "DROP TABLE LINGUA_RICETTA;", false,
         RDB_LIST_FAILED, 0, "", RDB_OK},
        {"no phases table", CopyWorld::recipe(10, {{"EN", "A"}}, 1, 5) + "DROP TABLE FASE;", false, RDB_OK, 1, "A",
         RDB_READ_FAILED},
        {"quotes in a name", CopyWorld::recipe(10, {{"EN", kQuoted}}, 2, 5), false, RDB_OK, 1, kQuoted, RDB_OK},
        {"a name beyond the value limit", CopyWorld::recipe(10, {{"EN", long_name}}, 1, 5), false, RDB_LIST_FAILED, 0,
         "", RDB_OK},
        {"a name longer than a text", CopyWorld::recipe(10, {{"EN", sixty}}, 1, 5), false, RDB_OK, 1, "", RDB_OK},
        {"not a database", "", true, RDB_LIST_FAILED, 0, "", RDB_OK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CopyWorld w;
        const long long installed = w.count(kUserDb, "SELECT COUNT(*) FROM LINGUA_RICETTA");
        if (c.garbage)
            w.root.write_file(kCopy, std::string(8192, 'Z'));
        else
            w.make_copy(c.sql);
        read_recipe_copy_db(RECIPE_OP_LIST_USER);
        EXPECT_EQ(recipe_db_error, c.list_error);
        EXPECT_EQ(db_row_count, c.rows);
        if (c.rows == 1 && c.load.empty()) {
            EXPECT_EQ(row_name(0), sixty.substr(0, WIDE_TEXT_UNITS)) << "cut to a text's 40 units";
        }
        if (!c.load.empty()) {
            w.set_name_arg(c.load);
            read_recipe_copy_db(RECIPE_OP_LOAD_USER);
            EXPECT_EQ(recipe_db_error, c.load_error);
            if (c.load_error == RDB_OK) {
                EXPECT_EQ(recipe_phase_count, 2);
            }
        }
        EXPECT_EQ(w.count(kUserDb, "SELECT COUNT(*) FROM LINGUA_RICETTA"), installed);
        EXPECT_EQ(reading_transfer_copy, 0);
    }
}

TEST(RecipeCopyImport, ChildStepsAnswerDuplicatesAndEnd)
{
    struct Case {
        const char *what;
        std::vector<std::string> answers;
        int stop_at;
        int fill_user_book_to; // EN user recipes before, 0: as installed
        int status;
        std::string result;
        std::vector<std::string> asked;
        std::vector<std::string> now_present; // EN names of the user book afterwards
        std::vector<std::string> absent;
    };
    const std::string quoted = kQuoted;
    const Case cases[] = {
        {"asked for each duplicate: yes, no, yes", {"yes", "no", "yes"}, -1, 0, 0, " 1/6",
         {"House roast chicken", "Jacket potatoes", "ml-  Lunch trays"},
         {"Bread rolls", quoted, "House roast chicken(001)", "Lunch trays(001)", "Pollo arrosto della casa"},
         {"Jacket potatoes(001)"}},
        {"box ticked with the encoder and the keys, then yes: every duplicate imported",
         {"enc+", "ok", "enc-", "enc-", "ok"}, -1, 0, 0, " 0/6", {"House roast chicken"},
         {"Bread rolls", quoted, "House roast chicken(001)", "Jacket potatoes(001)", "Lunch trays(001)",
          "Pollo arrosto della casa"},
         {}},
        {"box touched, then no: every duplicate skipped", {"box", "no"}, -1, 0, 0, " 3/6", {"House roast chicken"},
         {"Bread rolls", quoted, "Pollo arrosto della casa"},
         {"House roast chicken(001)", "Jacket potatoes(001)", "Lunch trays(001)"}},
        {"box ticked and unticked again: asked each time", {"box", "box", "no", "no", "no"}, -1, 0, 0, " 3/6",
         {"House roast chicken", "Jacket potatoes", "ml-  Lunch trays"},
         {"Bread rolls", quoted, "Pollo arrosto della casa"}, {"House roast chicken(001)"}},
        {"a touch on the progress page stops after the recipe in hand", {}, 1, 0, 0, " 0/6", {}, {"Bread rolls"},
         {quoted}},
        {"399 user recipes: the first insert fills the book", {}, -1, 399, 0, " 0/6", {}, {"Bread rolls"},
         {quoted}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CopyWorld w;
        w.make_usual_copy();
        if (c.fill_user_book_to > 0) {
            const long long have = w.user_count("");
            w.sql(kUserDb, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                               std::to_string(c.fill_user_book_to - have) +
                               ") INSERT INTO LINGUA_RICETTA SELECT 'EN', 1000 + i, 'Filler ' || i FROM n;");
            ASSERT_EQ(w.user_count(""), c.fill_user_book_to);
        }
        const long long before = w.user_count("");
        ASSERT_EQ(run_import_child(w.root, c.answers, c.stop_at), c.status);
        EXPECT_EQ(w.root.read_file(IMPORT_RESULT_FILE), c.result);
        EXPECT_EQ(lines_of(w.root.exists("/asked.txt") ? w.root.read_file("/asked.txt") : ""), c.asked);
        for (const std::string &name : c.now_present)
            EXPECT_EQ(w.user_count("NOME=" + sql_quote(name)), 1) << name;
        for (const std::string &name : c.absent)
            EXPECT_EQ(w.user_count("NOME=" + sql_quote(name)), 0) << name;
        EXPECT_EQ(w.user_count(""), before + static_cast<long long>(c.now_present.size()))
            << "nothing but the recipes named";
        EXPECT_FALSE(w.root.exists(kCopy)) << "the copy is removed at the end";
        EXPECT_FALSE(w.root.exists(RECIPE_ERROR_MARKER));
    }
}

TEST(RecipeCopyImport, ImportedRecipesAreTheCopysWhole)
{
    CopyWorld w;
    w.make_usual_copy();
    ASSERT_EQ(run_import_child(w.root, {"yes", "yes", "yes"}), 0);
    const auto id_of = [&](const std::string &name) {
        return std::to_string(w.count(kUserDb, "SELECT RICETTA FROM LINGUA_RICETTA WHERE ID_LINGUA='EN' AND NOME=" +
                                                   sql_quote(name)));
    };
    // The copy's phases, not the installed recipe's of the same name.
    const std::string chicken = id_of("House roast chicken(001)");
    EXPECT_EQ(w.count(kUserDb, "SELECT COUNT(*) FROM FASE WHERE RICETTA=" + chicken), 3);
    EXPECT_EQ(w.count(kUserDb, "SELECT SUM(SET_TIMER) FROM FASE WHERE RICETTA=" + chicken), 63);
    EXPECT_EQ(w.count(kUserDb, "SELECT COUNT(*) FROM MULTISONDA WHERE RICETTA=" + chicken), 3);
    // Its Italian name is a recipe of its own, stored under the language in use.
    const std::string pollo = id_of("Pollo arrosto della casa");
    EXPECT_NE(pollo, chicken);
    EXPECT_EQ(w.count(kUserDb, "SELECT COUNT(*) FROM FASE WHERE RICETTA=" + pollo), 3);
    // The levels recipe keeps its kind and its 20 named trays.
    const std::string trays = id_of("Lunch trays(001)");
    EXPECT_EQ(w.count(kUserDb, "SELECT CATEGORIA FROM RICETTA WHERE ID_RICETTA=" + trays), CATEGORY_LEVELS_ONE_COLUMN);
    EXPECT_EQ(w.count(kUserDb, "SELECT COUNT(*) FROM LINGUA_LIVELLO WHERE ID_LINGUA='EN' AND RICETTA=" + trays), 20);
    EXPECT_EQ(w.text(kUserDb, "SELECT NOME FROM LINGUA_LIVELLO WHERE LIVELLO=7 AND RICETTA=" + trays), "Shelf 7");
    EXPECT_EQ(w.count(kUserDb, "SELECT COUNT(*) FROM LIVELLO WHERE RICETTA=" + trays), 20);
    EXPECT_EQ(w.count(kUserDb, "SELECT VALORE FROM LIVELLO WHERE ID_LIVELLO=3 AND RICETTA=" + trays), 3);
    // The quoted name is stored as it is, and every table is still there.
    EXPECT_EQ(w.user_count("NOME=" + sql_quote(kQuoted)), 1);
    EXPECT_EQ(w.count(kUserDb, "SELECT COUNT(*) FROM sqlite_master WHERE name='RICETTA'"), 1);
    // The new recipes are marked for the next flash backup (in the child's configuration row).
    EXPECT_NE(w.count("/database/stati_macchina.db", "SELECT NUM_F FROM CONF_MACCHINA WHERE NUMERO=1") &
                  BACKUP_USER_RECIPES,
              0);
}

TEST(RecipeCopyImport, CopiesThatCannotBeReadEndTheImportAsFailed)
{
    struct Case {
        const char *what;
        std::string sql;
        std::string result;
        long long imported;
    };
    const Case cases[] = {
        {"no phases table", CopyWorld::recipe(10, {{"EN", "A"}}, 1, 5) + "DROP TABLE FASE;", " 0/1", 0},
        {"no names table", CopyWorld::recipe(10, {{"EN", "A"}}, 1, 5) + "DROP TABLE LINGUA_RICETTA;", " 0/0", 0},
        {"a recipe without phases after a good one",
         CopyWorld::recipe(10, {{"EN", "A good one"}}, 1, 5) + CopyWorld::recipe(11, {{"EN", "B empty"}}, 0, 5) +
             CopyWorld::recipe(12, {{"EN", "C never reached"}}, 1, 5),
         " 0/3", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CopyWorld w;
        w.make_copy(c.sql);
        const long long before = w.user_count("");
        EXPECT_EQ(run_import_child(w.root, {}), 1);
        EXPECT_EQ(w.root.read_file(IMPORT_RESULT_FILE), c.result);
        EXPECT_TRUE(w.root.exists(RECIPE_ERROR_MARKER));
        EXPECT_EQ(w.user_count(""), before + c.imported);
        EXPECT_EQ(w.user_count("NOME='B empty'"), 0);
    }
}
