// The default installation's databases hold what the program needs to start
// and work: a coherent parameter set, complete texts in every language and
// the fixed rows of the state and counter databases.
#include "data_test_support.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

// Checks the content of the installed databases with plain SQL on a temporary copy, without
// loading them through the program's own data modules. installed_parameters() and language_codes()
// read whole tables for the tests that compare many rows, and the other checks fetch one number
// each through db_int(). Each test makes its own TempRoot, so the tests do not depend on each
// other or on their order. Many checks protect relations between rows or tables, so changing one
// default may require changing others.
constexpr const char *kParams = "/database/parametri.db";
constexpr const char *kLingue = "/database/lingue.db";

// Filled by position from columns 1 to 6 of the query in installed_parameters(), so the field
// order and the column order must change together.
struct Param {
    long long def, min, max, unit, set, dec;
};

// Keyed by parameter number. Rows that share a number collapse into one entry, which the caller
// notices as a size below 311.
std::map<int, Param> installed_parameters(const TempRoot &root)
{
    std::map<int, Param> out;
    sqlite3 *db = nullptr;
    // The ASSERT macros cannot be used in a function that returns a value, so a failed open or
    // prepare is only recorded and the function runs on. With a null statement sqlite3_step() does
    // not return a row, and the map comes back empty.
    EXPECT_EQ(sqlite3_open_v2(root.host(kParams).c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT NUMERO, DEFAULT_VALUE, MIN_VALUE, MAX_VALUE, UNITA_MISURA, SET_VALUE, DEC "
                                 "FROM PARAMETRI WHERE TIPO_FORNO=1",
                                 -1, &s, nullptr),
              SQLITE_OK);
    while (sqlite3_step(s) == SQLITE_ROW)
        out[sqlite3_column_int(s, 0)] = {sqlite3_column_int64(s, 1), sqlite3_column_int64(s, 2),
                                         sqlite3_column_int64(s, 3), sqlite3_column_int64(s, 4),
                                         sqlite3_column_int64(s, 5), sqlite3_column_int64(s, 6)};
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

std::vector<std::string> language_codes(const TempRoot &root)
{
    std::vector<std::string> codes;
    sqlite3 *db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(root.host(kLingue).c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *s = nullptr;
    // The order matters to the caller, which expects the first code to be EN. The code itself is
    // read from column 1 of the table.
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT * FROM LISTA_LINGUA ORDER BY INDICE", -1, &s, nullptr), SQLITE_OK);
    while (sqlite3_step(s) == SQLITE_ROW)
        codes.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(s, 1)));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return codes;
}

} // namespace

TEST(DefaultDatabases, ParametersAreCompleteAndWithinTheirLimits)
{
    TempRoot root;
    const auto p = installed_parameters(root);
    // Keys in the map are unique, so 311 entries that all lie between 1 and 311 leave no gap in
    // the numbering.
    ASSERT_EQ(p.size(), 311u);
    for (const auto &[n, v] : p) {
        SCOPED_TRACE(n);
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 311);
        EXPECT_EQ(v.set, v.def) << "installed at its default";
        EXPECT_LE(v.min, v.def);
        EXPECT_LE(v.def, v.max);
        EXPECT_EQ(v.dec & DEC_FAHRENHEIT, 0) << "the database is installed in Celsius";
        // Compared as an equivalence: a temperature with another unit fails, and so does a plain
        // value that uses unit 0.
        const bool temperature = (v.dec & (DEC_TEMPERATURE | DEC_TEMP_DIFFERENCE)) != 0;
        EXPECT_EQ(v.unit == 0, temperature) << "unit 0 (deg C / deg F) belongs to the temperatures alone";
    }
    EXPECT_FALSE(root.exists("/database/fornoUSA"));
}

TEST(DefaultDatabases, ParametersFitTogether)
{
    TempRoot root;
    const auto p = installed_parameters(root);
    // Looks up the default value. at() throws for a number that is not installed, so a missing
    // parameter fails the test instead of reading as 0.
    auto v = [&](int n) { return p.at(n).def; };
    // The oven the defaults describe.
    EXPECT_EQ(v(46), 0) << "boiler";
    EXPECT_EQ(v(47), 0) << "electric";
    EXPECT_EQ(v(76), 1) << "Celsius";
    EXPECT_EQ(v(235), 101) << "10 x GN 1/1";
    // Orderings the control relies on.
    EXPECT_LE(v(51), v(14));
    EXPECT_LE(v(14), v(16));
    EXPECT_LE(v(80), v(15));
    EXPECT_LE(v(15), v(41));
    EXPECT_LE(v(81), v(13));
    EXPECT_LE(v(13), v(42));
    // The sum of the two must stay within parameter 17, so raising either one can break the limit
    // even if it looks small by itself.
    EXPECT_LE(v(135) + v(219), v(17));
    EXPECT_LT(v(17), 100);
    EXPECT_LT(100, v(309));
    EXPECT_LT(v(135), v(39));
    EXPECT_LT(v(62), v(61));
    EXPECT_LT(v(225), v(226));
    EXPECT_GT(v(209), v(210));
    // Compares neighbours from 173/174 up to 177/178, so all six speeds must rise strictly and
    // equal steps fail.
    for (int n = 173; n < 178; ++n)
        EXPECT_LT(v(n), v(n + 1)) << "fan speed steps rise";
    // Divisors, mirrors and byte limits.
    EXPECT_GE(p.at(6).min, 1);
    EXPECT_GE(p.at(8).min, 1);
    EXPECT_GT(v(8), 2 * v(6));
    EXPECT_EQ(v(21), v(250));
    EXPECT_EQ(v(22), v(251));
    // The largest value allowed is 76: 76 x 100 / 30 gives 253, which fits a byte, while 77 would
    // give 256 and wrap to 0.
    for (int n : {151, 152, 153, 155, 156, 157, 159, 160, 161, 163, 164, 165, 198, 200, 202, 204})
        EXPECT_LE(p.at(n).max, 76) << "P" << n << " x 100 / 30 is sent as one byte";
    EXPECT_LE(p.at(283).max, 25);
    for (int n : {227, 228, 229})
        EXPECT_LE(p.at(n).max, 49);
    EXPECT_LE(p.at(183).max, 28);
    EXPECT_NE(v(289), 0);
    EXPECT_NE(v(292), 0);
    EXPECT_GE(p.at(74).min, 5) << "an idle time-out of 0 would close every editor at once";
}

TEST(DefaultDatabases, ConfigurationTablesMatchTheParameters)
{
    TempRoot root;
    const auto p = installed_parameters(root);
    // Parameter 150 counts the tray models from 0 and the table numbers them from 1, hence the +
    // 1. Parameter 137 and the gas table are related in the same way.
    const std::string tray = std::to_string(p.at(150).def + 1);
    EXPECT_EQ(db_int(root, kParams, "SELECT DIMENSIONE FROM TEGLIE_FORNO WHERE NUMERO=" + tray), p.at(235).def);
    // The fan-drive code the configuration page derives from the tray model.
    const long long groups = db_int(root, kParams, "SELECT GRUPPI FROM TEGLIE_FORNO WHERE NUMERO=" + tray);
    const long long first = db_int(root, kParams, "SELECT POTENZA_1 FROM TEGLIE_FORNO WHERE NUMERO=" + tray);
    const long long second = db_int(root, kParams, "SELECT POTENZA_2 FROM TEGLIE_FORNO WHERE NUMERO=" + tray);
    // The first group gives 1 for a power of 550 and 2 otherwise; a second group adds 4 for 550
    // and 8 otherwise. Two groups of 550 give 1 + 4 = 5, and 550 with another power gives 1 + 8 =
    // 9.
    long long drive = first == 550 ? 1 : 2;
    if (groups == 2)
        drive += second == 550 ? 4 : 8;
    EXPECT_EQ(p.at(171).def, drive);
    EXPECT_EQ(db_int(root, kParams, "SELECT COUNT(*) FROM TIPO_GAS WHERE NUMERO=" + std::to_string(p.at(137).def + 1)),
              1);
    EXPECT_LE(db_int(root, kParams, "SELECT COUNT(*) FROM TEGLIE_FORNO"), 21);
    EXPECT_LE(db_int(root, kParams, "SELECT COUNT(*) FROM TIPO_GAS"), 21);
    EXPECT_EQ(db_int(root, kParams, "SELECT COUNT(*) FROM PASSWORD WHERE NUMERO BETWEEN 1 AND 4"), 4);
    // The inner MAX is a column and the outer one the aggregate. The division is done for each row
    // before the largest result is taken.
    EXPECT_EQ(db_int(root, kParams, "SELECT MAX(MAX / 100) FROM BRUCIATORE"), 70);
    EXPECT_EQ(db_int(root, kParams, "SELECT COUNT(*) FROM MOD_PARAMETRI WHERE NUMEROPAR NOT BETWEEN 1 AND 311"), 0);
    EXPECT_EQ(db_int(root, kParams, "SELECT COUNT(*) FROM SERVICE_INFO WHERE ID=0"), 1);
    EXPECT_EQ(db_int(root, kParams, "PRAGMA user_version"), 1);
}

TEST(DefaultDatabases, EveryLanguageIsComplete)
{
    TempRoot root;
    const auto codes = language_codes(root);
    // Must stop the test when it fails, because codes[0] is read just below.
    ASSERT_GE(codes.size(), 2u);
    ASSERT_LE(codes.size(), 20u);
    EXPECT_EQ(codes[0], "EN");
    bool italian = false;
    for (const std::string &code : codes) {
        SCOPED_TRACE(code);
        italian |= code == "IT";
        // Reused for both tables of this database that have a LINGUA column; the longer conditions
        // are appended to it with AND.
        const std::string where = " WHERE LINGUA='" + code + "'";
        EXPECT_EQ(db_int(root, kLingue, "SELECT COUNT(*) FROM LINGUA" + where), 660);
        // Together with the row count above, 660 different indices between 0 and 659 mean that
        // every text is present exactly once.
        EXPECT_EQ(db_int(root, kLingue, "SELECT COUNT(DISTINCT INDICE) FROM LINGUA" + where + " AND INDICE BETWEEN 0 AND 659"),
                  660);
        EXPECT_EQ(db_int(root, kLingue, "SELECT COUNT(*) FROM LISTA_CHARSET" + where), 1);
        const long long charset = db_int(root, kLingue, "SELECT CHARSET FROM LISTA_CHARSET" + where);
        // Charset 0 needs no accent rows; any other charset must have at least one.
        if (charset != 0) {
            EXPECT_GT(db_int(root, kLingue, "SELECT COUNT(*) FROM CHARSET_ACCENTI WHERE CHARSET=" + std::to_string(charset)),
                      0);
        }
        // Texts fit their 40-unit slots (length counts characters; these languages need no surrogates).
        EXPECT_EQ(db_int(root, kLingue, "SELECT COUNT(*) FROM LINGUA" + where + " AND LENGTH(STRINGA) > 40"), 0);
        EXPECT_EQ(db_int(root, kParams, "SELECT COUNT(*) FROM LINGUA_PARAMETRI WHERE LINGUA='" + code + "'"), 311);
        EXPECT_EQ(db_int(root, kParams,
                         "SELECT COUNT(*) FROM LINGUA_PARAMETRI WHERE LINGUA='" + code + "' AND LENGTH(NOME) > 39"),
                  0);
    }
    EXPECT_TRUE(italian) << "Italian is the fallback of the parameter names";
}

TEST(DefaultDatabases, StateAndCounterRowsAreInstalled)
{
    TempRoot root;
    // The working file and its SAFE_ copy must both pass the same checks, so a change to the
    // installed rows has to be made in both.
    for (const char *file : {"/database/stati_macchina.db", "/database/SAFE_stati_macchina.db"}) {
        SCOPED_TRACE(file);
        // COUNT returns a row even when nothing matches, so missing rows show up as a wrong number
        // and not as a failed query.
        EXPECT_EQ(db_int(root, file, "SELECT COUNT(*) FROM CONF_MACCHINA WHERE NUMERO IN (0, 1)"), 2);
        EXPECT_EQ(db_int(root, file, "SELECT STATI FROM CONF_MACCHINA WHERE NUMERO=1"), 100);
        EXPECT_EQ(db_int(root, file, "SELECT COUNT(*) FROM BUF_DATA WHERE NUMERO=0"), 1);
        // One row for each of the 15 phase slots of a recipe.
        EXPECT_EQ(db_int(root, file, "SELECT COUNT(*) FROM FASE WHERE RICETTA=1"), 15);
        EXPECT_EQ(db_int(root, file, "SELECT COUNT(*) FROM LIVELLO WHERE RICETTA=1"), 20);
        EXPECT_EQ(db_int(root, file, "SELECT COUNT(*) FROM LINGUA_RICETTA"), 1);
        EXPECT_EQ(db_int(root, file, "SELECT COUNT(*) FROM LINGUA_CATEGORIA"), 1);
    }
    const char *conf = "/database/conf_macchina.db";
    EXPECT_EQ(db_int(root, conf, "SELECT COUNT(*) FROM CONTATORI WHERE NUMERO IN (0, 1)"), 2);
    EXPECT_EQ(db_int(root, conf, "SELECT COUNT(*) FROM CONTATORI_BOILER WHERE NUMERO IN (0, 1)"), 2);
    // Parameter limits play no part here: the 30 probe rows must simply exist with the indices 1
    // to 30, starting at 1 and not at 0.
    EXPECT_EQ(db_int(root, conf, "SELECT COUNT(*) FROM MAX_SONDE WHERE INDICE BETWEEN 1 AND 30"), 30);
}
