// The recipe books of the default installation: the tables and columns the
// recipe code reads by position, what a shipped oven offers (categories in
// both groups, enough recipes, every cooking mode, probes, preheats,
// adjustable values, dirt values, tray programmes), set-points within the
// oven's own limits, every installed language, and every recipe loading as it is.
#include "recipe_fixture.h"

#include <map>
#include <set>

namespace {

std::vector<std::string> columns(const RecipeWorld &w, const char *db, const std::string &table)
{
    std::vector<std::string> out;
    sqlite3 *h = nullptr;
    // Opened read-only, SQLite does not create a file that is absent, so a wrong path cannot leave
    // an empty database behind in the test's root.
    sqlite3_open_v2(w.root.host(db).c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(h, ("PRAGMA table_info(" + table + ")").c_str(), -1, &s, nullptr) == SQLITE_OK)
        while (sqlite3_step(s) == SQLITE_ROW)
            out.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(s, 1)));
    // The statement has to go first: sqlite3_close refuses to close a connection that still has
    // one open. Finalizing a null statement does nothing.
    sqlite3_finalize(s);
    sqlite3_close(h);
    return out;
}

using Rows = std::vector<std::vector<long long>>;

// Reads every result column as an integer, in the order of the SELECT, so callers index a row by
// position. SQL NULL reads as 0: the MAX(N_FASE) of a recipe without phases arrives as 0, not as a
// gap in the row.
Rows int_rows(const RecipeWorld &w, const char *db, const std::string &query)
{
    Rows out;
    sqlite3 *h = nullptr;
    sqlite3_open_v2(w.root.host(db).c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *s = nullptr;
    // A query that fails to compile leaves the statement null and the result empty. A caller
    // looping over no rows would pass without checking anything, so the failure has to be reported
    // here, with the query text.
    EXPECT_EQ(sqlite3_prepare_v2(h, query.c_str(), -1, &s, nullptr), SQLITE_OK) << query;
    while (s && sqlite3_step(s) == SQLITE_ROW) {
        std::vector<long long> row;
        for (int i = 0; i < sqlite3_column_count(s); ++i)
            row.push_back(sqlite3_column_int64(s, i));
        out.push_back(row);
    }
    sqlite3_finalize(s);
    sqlite3_close(h);
    return out;
}

struct Named {
    long long id, category;
    std::string name;
};

// The query has to select the id, the category and the name in this order, and the name must not
// be NULL, because a std::string is built straight from the column's text.
std::vector<Named> names(const RecipeWorld &w, const char *db, const std::string &query)
{
    std::vector<Named> out;
    sqlite3 *h = nullptr;
    sqlite3_open_v2(w.root.host(db).c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(h, query.c_str(), -1, &s, nullptr), SQLITE_OK) << query;
    while (s && sqlite3_step(s) == SQLITE_ROW)
        out.push_back({sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1),
                       reinterpret_cast<const char *>(sqlite3_column_text(s, 2))});
    sqlite3_finalize(s);
    sqlite3_close(h);
    return out;
}

using Columns = std::vector<std::string>;

} // namespace

// The lists are compared whole, so a renamed, added, missing or moved column fails. Order matters
// as much as the names: a column put in the middle would shift every position after it.
TEST(DefaultRecipeBooks, TablesAsTheRecipeCodeReadsThem)
{
    RecipeWorld w;
    const Columns phase9 = {"RICETTA", "N_FASE", "MODO_COT", "SET_CAMERA", "SET_SPILLONE",
                            "SET_UMIDITA", "SET_TIMER", "SET_VENTOLE", "PREAP_SFIATO"};
    // The maker's phases have the same nine columns and SPORCO behind them, so positions 0 to 8
    // mean the same in both books.
    Columns phase10 = phase9;
    phase10.push_back("SPORCO");
    const Columns probes = {"RICETTA", "FASE", "SP1", "SP2", "SP3", "SP4"};
    EXPECT_EQ(columns(w, kUserDb, "RICETTA"), (Columns{"ID_RICETTA", "CATEGORIA", "FINITURE", "PREFERITI"}));
    EXPECT_EQ(columns(w, kUserDb, "LINGUA_RICETTA"), (Columns{"ID_LINGUA", "RICETTA", "NOME"}));
    EXPECT_EQ(columns(w, kUserDb, "FASE"), phase9);
    EXPECT_EQ(columns(w, kUserDb, "MULTISONDA"), probes);
    EXPECT_EQ(columns(w, kUserDb, "LIVELLO"), (Columns{"RICETTA", "ID_LIVELLO", "VALORE", "TIPO"}));
    EXPECT_EQ(columns(w, kUserDb, "LINGUA_LIVELLO"), (Columns{"ID_LINGUA", "RICETTA", "LIVELLO", "NOME"}));
    EXPECT_EQ(columns(w, kUserDb, "PRERISCALDO"), (Columns{"INDICE", "MODO_COT", "SET_CAMERA", "SET_DEF", "RICETTA"}));

    EXPECT_EQ(columns(w, kBuilderDb, "RICETTA"),
              (Columns{"ID_RICETTA", "CATEGORIA", "FINITURE", "PREFERITI", "MULTILIVELLO", "ORDINE"}));
    EXPECT_EQ(columns(w, kBuilderDb, "LINGUA_RICETTA"), (Columns{"ID_LINGUA", "RICETTA", "NOME"}));
    EXPECT_EQ(columns(w, kBuilderDb, "LINGUA_CATEGORIA"), (Columns{"ID_LINGUA", "CATEGORIA", "NOME", "ORDINE"}));
    EXPECT_EQ(columns(w, kBuilderDb, "FASE"), phase10);
    EXPECT_EQ(columns(w, kBuilderDb, "MULTISONDA"), probes);
    // Positions 1 and 2 agree with the user's table, but the recipe number is at 0 here and at 4
    // there.
    EXPECT_EQ(columns(w, kBuilderDb, "PRERISCALDO"), (Columns{"RICETTA", "MODO_COT", "SET_CAMERA"}));
    EXPECT_EQ(columns(w, kBuilderDb, "MODIFICA"),
              (Columns{"RICETTA", "TIPO", "FASE", "VAL_MIN", "VAL_MAX", "SET_VALUE", "DEFAULT_VALUE"}));
    EXPECT_EQ(columns(w, kBuilderDb, "PIETANZA"), (Columns{"ID_LINGUA", "RICETTA", "ID", "NOME_PIETANZA"}));
    EXPECT_EQ(columns(w, kBuilderDb, "PIETANZA_LIVELLO"),
              (Columns{"ID", "RICETTA", "TIPO", "VALORE", "VAL_START", "ORDINE_VIS"}));
    EXPECT_EQ(columns(w, kBuilderDb, "LINGUA_PIETANZA_LIVELLO"), (Columns{"ID", "ID_LINGUA", "NOME_LIVELLO"}));
    // Just the width and the first column are fixed for this table; the names of the other three
    // are left open.
    EXPECT_EQ(columns(w, kBuilderDb, "RICETTA_SPECIAL").size(), 4u);
    EXPECT_EQ(columns(w, kBuilderDb, "RICETTA_SPECIAL").front(), "ID_RICETTA");

    // Readable with the sqlite3 command-line tool, and whole.
    for (const char *db : {kUserDb, kBuilderDb}) {
        SCOPED_TRACE(db);
        // The pipeline's exit status is that of grep, which is 0 when a whole line reads ok.
        // SQLite prints that single word for a sound file and a list of problems otherwise.
        EXPECT_EQ(run_command("sqlite3 " + w.root.host(db) + " 'PRAGMA integrity_check;' | grep -qx ok"), 0);
    }
}

// The queries are of two kinds. Those expected to give 0 count the rows that break a rule, so a
// failure shows how many do; those expected above 0 prove that the book has at least one example
// of a feature.
TEST(DefaultRecipeBooks, WhatTheMakersBookOffers)
{
    RecipeWorld w;
    // Categories in both groups of the home page, named in every installed language.
    const std::string languages = std::to_string(language_count);
    // An assertion, because the number is pasted into the queries below as the required count of
    // names. The literal 13 makes a change in the number of languages stop here first.
    ASSERT_EQ(language_count, 13);
    // DISTINCT is needed because a category has a row for each language: 8 categories in 13
    // languages are 104 rows but count as 8. Categories 8 to 10 and those from 50 up belong to
    // neither group.
    EXPECT_GE(w.count(kBuilderDb, "SELECT COUNT(DISTINCT CATEGORIA) FROM LINGUA_CATEGORIA WHERE CATEGORIA < 8 OR "
                                  "(CATEGORIA > 10 AND CATEGORIA < 50)"),
              8);
    EXPECT_GE(w.count(kBuilderDb, "SELECT COUNT(*) FROM LINGUA_CATEGORIA WHERE CATEGORIA < 8 AND ID_LINGUA='EN'"), 4);
    // A category named in 12 of 13 languages survives the HAVING and counts as 1. One without any
    // name forms no group and is not seen here; the next query finds it if a recipe uses it.
    EXPECT_EQ(w.count(kBuilderDb, "SELECT COUNT(*) FROM (SELECT CATEGORIA FROM LINGUA_CATEGORIA GROUP BY CATEGORIA "
                                  "HAVING COUNT(DISTINCT ID_LINGUA) <> " + languages + ")"),
              0);
    EXPECT_EQ(w.count(kBuilderDb, "SELECT COUNT(*) FROM RICETTA WHERE CATEGORIA NOT IN (SELECT CATEGORIA FROM "
                                  "LINGUA_CATEGORIA)"),
              0);

    // At least 40 recipes, each named in every language, with 1 to 6 phases numbered from 1.
    EXPECT_GE(w.count(kBuilderDb, "SELECT COUNT(*) FROM RICETTA"), 40);
    EXPECT_EQ(w.count(kBuilderDb, "SELECT COUNT(*) FROM RICETTA WHERE (SELECT COUNT(DISTINCT ID_LINGUA) FROM "
                                  "LINGUA_RICETTA WHERE RICETTA=ID_RICETTA) <> " + languages),
              0);
    // The highest phase number has to equal the number of phases, which exposes a gap: phases 1, 2
    // and 4 give a count of 3 but a highest number of 4.
    for (const auto &row : int_rows(w, kBuilderDb,
                                    "SELECT ID_RICETTA, (SELECT COUNT(*) FROM FASE WHERE RICETTA=ID_RICETTA), "
                                    "(SELECT MAX(N_FASE) FROM FASE WHERE RICETTA=ID_RICETTA) FROM RICETTA")) {
        SCOPED_TRACE(row[0]);
        EXPECT_GE(row[1], 1);
        EXPECT_LE(row[1], 6);
        EXPECT_EQ(row[2], row[1]);
    }
    EXPECT_EQ(w.count(kBuilderDb, "SELECT MAX(c) FROM (SELECT COUNT(*) c FROM FASE GROUP BY RICETTA)"), 6);

    // Every way of cooking.
    EXPECT_GT(w.count(kBuilderDb, "SELECT COUNT(*) FROM FASE WHERE MODO_COT & 7 = 1"), 0) << "convection";
    // The low three bits of MODO_COT are the cooking mode and higher bits are flags, so 33 is mode
    // 1 with the delta-T flag 32. In SQLite & binds tighter than =, unlike in C++, so the mask
    // needs no brackets.
    EXPECT_GT(w.count(kBuilderDb, "SELECT COUNT(*) FROM FASE WHERE MODO_COT & 7 = 4"), 0) << "steam";
    EXPECT_GT(w.count(kBuilderDb, "SELECT COUNT(*) FROM FASE WHERE MODO_COT & 7 = 2 AND SET_UMIDITA > 0"), 0);
    // A phase with a core target whose timer holds -1 instead of a duration.
    EXPECT_GT(w.count(kBuilderDb, "SELECT COUNT(*) FROM FASE WHERE SET_SPILLONE > 0 AND SET_TIMER = -1"), 0);
    EXPECT_GT(w.count(kBuilderDb, "SELECT COUNT(*) FROM FASE WHERE MODO_COT & 32"), 0) << "delta-T";
    // The flag alone is not enough: the phase also needs its own MULTISONDA row, matched by recipe
    // and phase number, with a first target above zero.
    EXPECT_GT(w.count(kBuilderDb, "SELECT COUNT(*) FROM FASE f JOIN MULTISONDA m ON m.RICETTA=f.RICETTA AND "
                                  "m.FASE=f.N_FASE WHERE f.MODO_COT & 1024 AND m.SP1 > 0"),
              0)
        << "multi-probe";
    EXPECT_GT(w.count(kBuilderDb, "SELECT COUNT(*) FROM PRERISCALDO"), 0);
    EXPECT_GT(w.count(kBuilderDb, "SELECT COUNT(*) FROM FASE WHERE SPORCO > 0"), 0);
    EXPECT_GT(w.count(kBuilderDb, "SELECT COUNT(*) FROM MODIFICA"), 0);
    // This says something only because the line before has shown that MODIFICA has rows; the
    // maximum over no groups would be NULL.
    EXPECT_LE(w.count(kBuilderDb, "SELECT MAX(c) FROM (SELECT COUNT(*) c FROM MODIFICA GROUP BY RICETTA)"), 3);
    EXPECT_GT(w.count(kBuilderDb, "SELECT COUNT(*) FROM RICETTA_SPECIAL"), 0);
    EXPECT_GT(w.count(kBuilderDb, "SELECT COUNT(*) FROM RICETTA WHERE CATEGORIA IN (20, 21) AND ID_RICETTA IN "
                                  "(SELECT RICETTA FROM PIETANZA_LIVELLO)"),
              0)
        << "tray-timer programmes with preset trays";
    // The outer ID is written with its table name because a bare ID inside the subquery would mean
    // the inner table's own column, and the condition would then hold for every row.
    EXPECT_EQ(w.count(kBuilderDb, "SELECT COUNT(*) FROM PIETANZA_LIVELLO WHERE (SELECT COUNT(DISTINCT ID_LINGUA) FROM "
                                  "LINGUA_PIETANZA_LIVELLO l WHERE l.ID=PIETANZA_LIVELLO.ID) <> " + languages),
              0);
    EXPECT_EQ(w.count(kBuilderDb, "SELECT COUNT(*) FROM (SELECT RICETTA, ID FROM PIETANZA GROUP BY RICETTA, ID "
                                  "HAVING COUNT(DISTINCT ID_LINGUA) <> " + languages + ")"),
              0)
        << "every dish named in every language";
    // A multi-probe row for every phase, so that no load has to add one.
    EXPECT_EQ(w.count(kBuilderDb, "SELECT COUNT(*) FROM FASE f WHERE NOT EXISTS (SELECT 1 FROM MULTISONDA m WHERE "
                                  "m.RICETTA=f.RICETTA AND m.FASE=f.N_FASE)"),
              0);
}

TEST(DefaultRecipeBooks, SetPointsWithinTheOvensLimits)
{
    RecipeWorld w;
    // Takes the limit from DEFAULT_VALUE, so the book is measured against the oven's default
    // parameters and not against numbers repeated in this test. Each call runs a query of its own.
    const auto p = [&](int n) {
        return w.count("/database/parametri.db", "SELECT DEFAULT_VALUE FROM PARAMETRI WHERE NUMERO=" + std::to_string(n));
    };
    struct Limits {
        long long low, high;
    };
    const std::map<long long, Limits> chamber = {{1, {p(51), p(16)}}, {2, {p(80), p(41)}}, {4, {p(81), p(42)}}};
    for (const char *db : {kBuilderDb, kUserDb}) {
        SCOPED_TRACE(db);
        for (const auto &f : int_rows(w, db,
                                      "SELECT RICETTA, N_FASE, MODO_COT, SET_CAMERA, SET_SPILLONE, SET_UMIDITA, "
                                      "SET_TIMER, SET_VENTOLE, PREAP_SFIATO FROM FASE")) {
            SCOPED_TRACE(testing::Message() << "recipe " << f[0] << " phase " << f[1]);
            const long long mode = f[2] & 7;
            // Only 1, 2 and 4 are keys, so no mode bit (0) or two together (3, 5, 6) fail. It has
            // to be an assertion: chamber.at() below throws for a key that is absent.
            ASSERT_TRUE(chamber.count(mode)) << "one cooking mode";
            // With bit 32 SET_CAMERA is a difference and not a chamber temperature, so the chamber
            // limits do not apply to it; P50, which also caps the core target, is its upper limit.
            if (f[2] & 32) {
                EXPECT_GT(f[3], 0) << "a delta-T difference";
                EXPECT_LE(f[3], p(50));
                EXPECT_GT(f[4], 0) << "delta-T follows the core";
            } else {
                EXPECT_GE(f[3], chamber.at(mode).low);
                EXPECT_LE(f[3], chamber.at(mode).high);
                // A target of 0 means that the phase has none. Otherwise it has to be strictly
                // lower: 70 in a chamber at 70 fails.
                if (f[4] > 0) {
                    EXPECT_LT(f[4], f[3]) << "a core target below the chamber";
                }
            }
            EXPECT_LE(f[4], p(50));
            EXPECT_TRUE(f[5] == 0 || (mode == 2 && f[5] <= 100)) << "humidity belongs to combi";
            EXPECT_TRUE(f[6] == -1 || (f[6] > 0 && f[6] <= 720));
            EXPECT_GE(f[7], 1);
            EXPECT_LE(f[7], 6);
            // With a timer of 30 a value of 29 passes and 30 fails. With a timer of -1 a positive
            // value fails, so an untimed phase has 0 here.
            EXPECT_TRUE(f[8] == 0 || f[8] < f[6]) << "the vent opens within the phase";
        }
    }
    // Minimum <= set value <= maximum, and the set value equals the default, so the default is
    // within the range as well.
    for (const auto &m : int_rows(w, kBuilderDb, "SELECT RICETTA, VAL_MIN, VAL_MAX, SET_VALUE, DEFAULT_VALUE FROM MODIFICA")) {
        SCOPED_TRACE(m[0]);
        EXPECT_LE(m[1], m[3]);
        EXPECT_LE(m[3], m[2]);
        EXPECT_EQ(m[3], m[4]) << "shipped at their defaults";
    }
}

// The load is given a name and a category but not the id, so recipe_id shows that it found the
// right recipe under each language's name.
TEST(DefaultRecipeBooks, EveryRecipeLoadsInEveryLanguage)
{
    RecipeWorld w;
    ASSERT_EQ(language_count, 13);
    for (int language = 0; language < language_count; ++language) {
        current_language = static_cast<std::uint16_t>(language);
        // The function takes no argument, so the language has to be chosen before the call.
        load_string_table();
        const std::string code = language_list[static_cast<std::size_t>(language)].code.data();
        SCOPED_TRACE(code);
        const auto book = names(w, kBuilderDb,
                                "SELECT ID_RICETTA, CATEGORIA, NOME FROM RICETTA, LINGUA_RICETTA WHERE "
                                "RICETTA=ID_RICETTA AND ID_LINGUA='" + code + "'");
        // Without this, a language that has no names at all would pass, as the loop below would
        // have nothing to check.
        EXPECT_GE(book.size(), 40u);
        for (const Named &r : book) {
            SCOPED_TRACE(r.name);
            w.set_list_row(0, r.name, static_cast<std::int32_t>(r.category));
            w.set_name_arg(r.name);
            current_category = static_cast<std::uint8_t>(r.category);
            read_recipe_db(RECIPE_OP_LOAD_BUILDER);
            // RDB_NO_EDITS counts as a successful load too: the expectations that follow have to
            // hold after either result.
            EXPECT_TRUE(recipe_db_error == RDB_OK || recipe_db_error == RDB_NO_EDITS) << recipe_db_error;
            EXPECT_EQ(recipe_id, r.id);
            EXPECT_EQ(recipe_phase_count,
                      w.count(kBuilderDb, "SELECT COUNT(*) FROM FASE WHERE RICETTA=" + std::to_string(r.id)));
            EXPECT_NE(working_recipe.recipe_category_name[0], 0);
        }
        for (const Named &r : names(w, kUserDb,
                                    "SELECT ID_RICETTA, CATEGORIA, NOME FROM RICETTA, LINGUA_RICETTA WHERE "
                                    "RICETTA=ID_RICETTA AND ID_LINGUA='" + code + "'")) {
            SCOPED_TRACE(r.name);
            w.set_list_row(0, r.name, static_cast<std::int32_t>(r.category));
            // The user's recipes are loaded by list row alone, without a name argument, and here
            // only RDB_OK is accepted.
            read_recipe_db(RECIPE_OP_LOAD_LIST_ROW);
            EXPECT_EQ(recipe_db_error, RDB_OK);
            EXPECT_EQ(recipe_id, r.id);
            EXPECT_EQ(level_mode, r.category == 20 ? 1 : 0);
        }
    }
    // Counted after all the loads, so these numbers also show that loading neither added nor
    // removed any of these rows. With 13 languages the last one is 260.
    EXPECT_EQ(w.count(kUserDb, "SELECT COUNT(*) FROM PRERISCALDO WHERE RICETTA=0"), 9);
    EXPECT_EQ(w.count(kUserDb, "SELECT COUNT(*) FROM LIVELLO"), 20) << "the tray-timer example has its 20 trays";
    EXPECT_EQ(w.count(kUserDb, "SELECT COUNT(*) FROM LINGUA_LIVELLO"), 20 * language_count);
}
