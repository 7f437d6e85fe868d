// The parameter-database update in-process on a temporary root: the APPEND
// merge of older and newer files, the override cascade, the unit of the
// temperature parameters, and the line scripts with their working copies.
#include "updater_test_support.h"

#include "platform/process.h"
#include "tools/updater/param_db_update.h"
#include "tools/updater/update_sources.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The tests build an installed and an offered parameter database in a temporary root, run the
// merge or a script in this process, and query the installed file afterwards. Marker files on the
// stick folder steer the merge, while fornoUSA in the database folder goes with an oven whose
// temperatures are in Fahrenheit. The update code keeps its state in globals and works on fixed
// board paths, so the root has to be in use before anything else is called. Several tests compare
// the whole file byte for byte to show that a refused update left nothing behind.
class ParamDbUpdate : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.use_in_process();
        platform_init();
        // These globals outlive a test, so each one starts again from loose files on the stick and
        // edition 0.
        package_mode = 0;
        edition_flag = 0;
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
        // outside its root.
        ASSERT_EQ(chdir(root.path().c_str()), 0);
    }
    // A host path, for SQL helpers and shell commands. The file helpers of root take the board
    // path instead, such as "/database/parametri.db".
    std::string installed() const { return root.host("/database/parametri.db"); }
    std::string offered() const { return root.host("/var/tmp/mnt/usb/parametri.db"); }
    std::string value(const std::string &query) const { return sql_value(installed(), query); }
    int set_value(int n) const
    {
        // Text that is not a number makes std::stoi throw, which fails the test instead of passing
        // for a value.
        return std::stoi(value("SELECT SET_VALUE FROM PARAMETRI WHERE NUMERO=" + std::to_string(n)));
    }
    int dec(int n) const { return std::stoi(value("SELECT DEC FROM PARAMETRI WHERE NUMERO=" + std::to_string(n))); }
    // The file is empty because its presence alone is the option.
    void marker(const char *name) const { root.write_file(std::string("/var/tmp/mnt/usb/") + name, ""); }

    TempRoot root;
};

// For absolute temperatures only; a difference must be converted without the 32 degree offset.
int fahrenheit_of(int c) { return to_fahrenheit(c, DEC_TEMPERATURE); }

} // namespace

TEST(ParamConversion, CelsiusToFahrenheitRoundsHalfAwayFromZero)
{
    struct Case {
        int celsius;
        std::uint8_t dec;
        int want;
    };
    // An absolute value is c * 9 / 5 + 32, so -18 gives -0.4 and ends as 0. A difference has no
    // offset: 10 gives 18, and 3 gives 5.4 and ends as 5. With neither kind in dec the number
    // passes through, as 42 does.
    const Case cases[] = {
        {25, DEC_TEMPERATURE, 77},    {-18, DEC_TEMPERATURE, 0},      {0, DEC_TEMPERATURE, 32},
        {-40, DEC_TEMPERATURE, -40},  {100, DEC_TEMPERATURE, 212},    {10, DEC_TEMP_DIFFERENCE, 18},
        {-10, DEC_TEMP_DIFFERENCE, -18}, {3, DEC_TEMP_DIFFERENCE, 5}, {42, 0, 42},
    };
    for (const Case &c : cases)
        EXPECT_EQ(to_fahrenheit(c.celsius, c.dec), c.want) << c.celsius << " dec " << int(c.dec);
}

TEST_F(ParamDbUpdate, MergeAddsParametersOverridesAndInvertersOfANewerFile)
{
    // The nines describe a different oven, so these overrides are merged as rows but not applied.
    // If they were, parameter 5 would become 1 and not keep the 555 set below.
    write_param_db(installed(), {.last = 300, .overrides = {{1, 9, 9, 9, 5, 1, 0}, {2, 9, 9, 9, 6, 1, 0}},
                                 .inverters = {{1, 1, 10}}});
    ASSERT_EQ(run_command("sqlite3 '" + installed() + "' 'UPDATE PARAMETRI SET SET_VALUE=555 WHERE NUMERO=5'"), 0);
    write_param_db(offered(), {.last = 311,
                               .overrides = {{1, 9, 9, 9, 5, 1, 0}, {2, 9, 9, 9, 6, 1, 0}, {3, 9, 9, 9, 7, 1, 0}},
                               .inverters = {{1, 1, 99}, {2, 1, 20}}});
    root.write_file("/database/parametri_a.db", "another edition");

    ASSERT_EQ(merge_param_db(0), 0);
    EXPECT_EQ(value("SELECT MAX(NUMERO) FROM PARAMETRI"), "311");
    // Eleven new parameters with a name in two languages each make 22 rows.
    EXPECT_EQ(value("SELECT COUNT(*) FROM LINGUA_PARAMETRI WHERE NUMERO > 300"), "22") << "both names of 301 to 311";
    EXPECT_EQ(value("SELECT NOME FROM LINGUA_PARAMETRI WHERE NUMERO = 305 AND LINGUA = 'EN'"), "Parameter 305");
    EXPECT_EQ(set_value(5), 555) << "the oven's own values stay";
    EXPECT_EQ(value("SELECT COUNT(*) FROM MOD_PARAMETRI"), "3");
    // Register 1 is in both files and keeps the installed 10, not the offered 99; only register 2
    // is added. The apostrophe in the names would end a quoted SQL string, so it must survive the
    // copying.
    EXPECT_EQ(sql_rows(installed(), "SELECT ID, TIPO, SET_VALUE, NOME FROM PARAM_INVERTER ORDER BY ID"),
              "1|1|10|R1's\n2|1|20|R2's")
        << "a register the oven has stays as it is";
    EXPECT_FALSE(root.exists("/database/parametri_a.db"));
    EXPECT_EQ(integrity(installed()), "ok");
}

TEST_F(ParamDbUpdate, MergeOfOlderOrPartialFiles)
{
    struct Case {
        const char *what;
        ParamDbSpec installed, offered;
        const char *marker;
        bool file_changes;
        const char *overrides; // the installed overrides afterwards
    };
    // The last number is the LAVAGGIO value and the fifth the parameter, so b reads back as
    // "2|6|3".
    const std::array<int, 7> a{1, 9, 9, 9, 5, 1, 0}, b{2, 9, 9, 9, 6, 1, 3};
    // A table or column that one of the files lacks must not stop the merge. Overrides copied from
    // a file without LAVAGGIO get 0 there, hence "2|6|0", and an installed file without
    // MOD_PARAMETRI gets the table with the offered rows. Only the first case, with nothing to add
    // and the overrides left unapplied, has to leave the file byte for byte as it was.
    const Case cases[] = {
        {"equal maxima, nothing to apply", {.overrides = {a}}, {.overrides = {a}}, "IgnoraApplicaMod", false, "1|5|0"},
        {"a new file without MOD_PARAMETRI", {.overrides = {a}}, {.last = 305, .overrides_table = false}, nullptr, true,
         "1|5|0"},
        {"a new file without PARAM_INVERTER", {.overrides = {a}, .inverters = {{1, 1, 5}}},
         {.last = 305, .overrides = {a, b}, .inverter_table = false}, nullptr, true, "1|5|0\n2|6|3"},
        {"new overrides without LAVAGGIO", {.overrides = {a}}, {.washing_column = false, .overrides = {a, b}}, nullptr,
         true, "1|5|0\n2|6|0"},
        {"an installed file without MOD_PARAMETRI", {.overrides_table = false}, {.overrides = {a, b}}, nullptr, true,
         "1|5|0\n2|6|3"},
    };
    // The cases share one root, so each writes both databases again and removes the marker of the
    // case before.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write_param_db(installed(), c.installed);
        write_param_db(offered(), c.offered);
        (void)unlink(root.host("/var/tmp/mnt/usb/IgnoraApplicaMod").c_str());
        if (c.marker)
            marker(c.marker);
        root.write_file("/database/parametri_a.db", "another edition");
        // Read after the set-up, so that a difference can only come from the merge.
        const std::string before = root.read_file("/database/parametri.db");
        ASSERT_EQ(merge_param_db(0), 0);
        EXPECT_EQ(root.read_file("/database/parametri.db") != before, c.file_changes);
        EXPECT_EQ(sql_rows(installed(), "SELECT INDICE, NUMEROPAR, LAVAGGIO FROM MOD_PARAMETRI ORDER BY INDICE"),
                  c.overrides);
        EXPECT_FALSE(root.exists("/database/parametri_a.db")) << "the other edition's file goes in every case";
        EXPECT_EQ(integrity(installed()), "ok");
    }
}

TEST_F(ParamDbUpdate, MergeThatCannotCopyANameLeavesTheInstalledFile)
{
    write_param_db(installed(), {.last = 300});
    // A name row of parameter 301 without its parameter: the new name collides.
    ASSERT_EQ(run_command("sqlite3 '" + installed() + "' \"INSERT INTO LINGUA_PARAMETRI VALUES(301, 'IT', 'x')\""), 0);
    // Parameters 301 to 305 would be new. The comparison of the whole file below shows that none
    // of them arrives when one name fails.
    write_param_db(offered(), {.last = 305});
    const std::string before = root.read_file("/database/parametri.db");
    EXPECT_EQ(merge_param_db(0), -1);
    EXPECT_EQ(root.read_file("/database/parametri.db"), before);
}

TEST_F(ParamDbUpdate, OverridesCascadeFromTheGeneralToTheSpecific)
{
    // The oven: boiler type 0 (column 1), gas type 1 (column 2), model 101, washing type 1 (column 2).
    ParamDbSpec spec{.p46 = 0, .p47 = 1, .p218 = 1, .p235 = 101,
                     .overrides = {
                         {1, 1, 0, 0, 5, 500, 0},    // (b, 0, 0)
                         {2, 1, 2, 101, 5, 600, 0},  // (b, g, m): the more specific value stays
                         {3, 0, 0, 0, 7, 70, 0},     // any oven
                         {4, 0, 0, 0, 7, 71, 2},     // any oven with this washing system
                         {5, 1, 0, 0, 13, 30, 0},    // a temperature
                         {6, 2, 0, 0, 5, 999, 0},    // another boiler type: not this oven
                         {7, 1, 2, 102, 8, 999, 0},  // another model
                     }};
    // Both files are the same, so there is nothing to add and any change comes from applying the
    // overrides.
    write_param_db(installed(), spec);
    write_param_db(offered(), spec);
    ASSERT_EQ(merge_param_db(0), 0);
    // Rows 1 and 2 both match this oven; the row naming boiler, gas and model gives 600 and wins
    // over the 500 for the boiler type alone.
    EXPECT_EQ(set_value(5), 600);
    // Rows 3 and 4 both fit any oven, and the one that also names the washing column 2 wins with
    // 71.
    EXPECT_EQ(set_value(7), 71);
    // Row 7 differs from this oven in the model alone, which is enough to leave parameter 8 at its
    // built value.
    EXPECT_EQ(set_value(8), 8);
    EXPECT_EQ(set_value(13), 30);
    EXPECT_EQ(value("SELECT DEFAULT_VALUE FROM PARAMETRI WHERE NUMERO=13"), "30");

    // The same in a Fahrenheit oven: the temperature goes in converted, its default in Celsius.
    spec.p76 = 0;
    // The flags say the temperatures in the file are converted already, so only the value brought
    // by the override needs converting: 30 becomes 86.
    spec.fahrenheit_flags = true;
    write_param_db(installed(), spec);
    write_param_db(offered(), spec);
    root.write_file("/database/fornoUSA", "");
    ASSERT_EQ(merge_param_db(0), 0);
    EXPECT_EQ(set_value(13), fahrenheit_of(30));
    EXPECT_EQ(value("SELECT DEFAULT_VALUE FROM PARAMETRI WHERE NUMERO=13"), "30");
    EXPECT_EQ(dec(13) & DEC_FAHRENHEIT, DEC_FAHRENHEIT);
    EXPECT_EQ(set_value(5), 600) << "not a temperature: as it is";
}

TEST_F(ParamDbUpdate, TemperaturesFollowTheUnitOfP76)
{
    struct Case {
        const char *what;
        ParamDbSpec installed;
        bool marker_before;
        const char *option;
        bool marker_after;
    };
    // With P76 at 0 the result must be Fahrenheit whether the installed file was converted before
    // or not. ResetUM_EU turns values, flags and P76 back and takes the fornoUSA marker away.
    const Case cases[] = {
        {"Fahrenheit selected, the database still in Celsius", {.p76 = 0}, false, nullptr, true},
        {"Fahrenheit, converted already: only the new parameters", {.p76 = 0, .fahrenheit_flags = true}, true, nullptr,
         true},
        {"back to Celsius with ResetUM_EU", {.p76 = 0, .fahrenheit_flags = true}, true, "ResetUM_EU", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write_param_db(installed(), c.installed);
        ParamDbSpec newer = c.installed;
        newer.last = 311;
        // The offered file is always in Celsius, so an installed file that is already converted
        // receives unconverted parameters 301 to 311 beside its own.
        newer.fahrenheit_flags = false;
        write_param_db(offered(), newer);
        (void)unlink(root.host("/database/fornoUSA").c_str());
        (void)unlink(root.host("/var/tmp/mnt/usb/ResetUM_EU").c_str());
        if (c.marker_before)
            root.write_file("/database/fornoUSA", "");
        if (c.option)
            marker(c.option);
        ASSERT_EQ(merge_param_db(0), 0);
        // The only option among these cases is ResetUM_EU, so having one means the oven ends in
        // Celsius.
        const bool celsius = c.option != nullptr;
        EXPECT_EQ(set_value(76), celsius ? 1 : 0);
        // 303 and 309 exist only in the newer file, the others in both. A value converted twice,
        // or a new one missed, would show here.
        for (int n : {3, 13, 253, 303, 309, 19}) {
            SCOPED_TRACE(n);
            // Among these numbers a last digit of 3 marks an absolute temperature and 9 a
            // difference.
            const int d = n % 10 == 3 ? DEC_TEMPERATURE : DEC_TEMP_DIFFERENCE;
            EXPECT_EQ(set_value(n), celsius ? built_default(n) : to_fahrenheit(built_default(n), static_cast<std::uint8_t>(d)));
            // The flag in DEC records that a value is converted, so it has to change together with
            // the value.
            EXPECT_EQ(dec(n), celsius ? d : d | DEC_FAHRENHEIT);
        }
        EXPECT_EQ(set_value(5), 5) << "not a temperature";
        EXPECT_EQ(root.exists("/database/fornoUSA"), c.marker_after);
    }
}

TEST_F(ParamDbUpdate, TheMergeOptionsAreThoseOfTheStickOnly)
{
    // Options an earlier update left in "/var/tmp"; this stick has none of them.
    ParamDbSpec fahrenheit{.p76 = 0, .overrides = {{1, 0, 0, 0, 5, 500, 0}}, .fahrenheit_flags = true};
    write_param_db(installed(), fahrenheit);
    write_param_db(offered(), fahrenheit);
    root.write_file("/database/fornoUSA", "");
    // Obeying ResetUM_EU would turn P76 to 1, and obeying IgnoraApplicaMod would leave parameter 5
    // without its 500.
    for (const char *option : {"ResetUM_EU", "IgnoraApplicaMod", "EliminaFlagUSA"})
        root.write_file(std::string("/var/tmp/") + option, "");
    ASSERT_EQ(merge_param_db(0), 0);
    EXPECT_EQ(set_value(76), 0) << "the oven stays in Fahrenheit";
    EXPECT_EQ(set_value(13), fahrenheit_of(built_default(13)));
    EXPECT_TRUE(root.exists("/database/fornoUSA"));
    EXPECT_EQ(set_value(5), 500) << "the overrides are applied";
}

TEST_F(ParamDbUpdate, TheTableHoldsParameters1To400ByNumber)
{
    write_param_db(installed(), {.last = 420, .p76 = 0});
    // Parameter 253 has no Italian name: the load does not find it.
    ASSERT_EQ(run_command("sqlite3 '" + installed() + "' \"DELETE FROM LINGUA_PARAMETRI WHERE NUMERO=253 AND LINGUA='IT'\""),
              0);
    // load_param_table reads the working database and not the installed one, so the test puts a
    // copy there itself.
    ASSERT_EQ(run_command("cp '" + installed() + "' '" + root.host(PARAM_FLASH_DB) + "'"), 0);
    ASSERT_EQ(load_param_table(), 0);
    // Of 420 parameters the table has room for 400, and 253 is not found without its Italian name,
    // which leaves 399.
    EXPECT_EQ(param_count, 399);
    // The index is the number less one: 252 stands for parameter 253 and 399 for parameter 400.
    // The gap stays empty and later parameters do not move up.
    EXPECT_EQ(param_loaded[252], 0);
    EXPECT_EQ(param_loaded[399], 1);
    EXPECT_EQ(param_table[399].SET_VALUE, 400);
    EXPECT_EQ(param_table[392].DEFAULT_VALUE, built_default(393));
    convert_param_units();
    const std::string flash = root.host(PARAM_FLASH_DB);
    // The conversion changes the working database, so value(), which asks the installed file,
    // would not see it.
    auto set_of = [&](int n) {
        return sql_value(flash, "SELECT SET_VALUE FROM PARAMETRI WHERE NUMERO=" + std::to_string(n));
    };
    EXPECT_EQ(set_of(393), std::to_string(fahrenheit_of(built_default(393)))) << "the highest temperatures too";
    // A parameter that is not in the table is not converted, even though its row is in the file.
    EXPECT_EQ(set_of(253), std::to_string(built_default(253))) << "a parameter the load did not find";
    EXPECT_EQ(set_of(403), std::to_string(built_default(403))) << "beyond the table";
}

TEST_F(ParamDbUpdate, ScriptsRunLineByLineAndAreInstalledOnlyWhole)
{
    struct Case {
        const char *what;
        const char *script;
        int counted, run;
        bool installed;
    };
    // The count is the number of line feeds plus one. The empty piece after a last line feed
    // counts and runs as well, so two statements give 3 with it and 2 without, and an empty file
    // gives 1. A run smaller than the count means that a line was refused or failed.
    const Case cases[] = {
        {"two statements and a line feed",
         "UPDATE PARAMETRI SET SET_VALUE=71 WHERE NUMERO=1;\nUPDATE PARAMETRI SET SET_VALUE=72 WHERE NUMERO=2;\n", 3, 3,
         true},
        {"no line feed at the end",
         "UPDATE PARAMETRI SET SET_VALUE=71 WHERE NUMERO=1;\nUPDATE PARAMETRI SET SET_VALUE=72 WHERE NUMERO=2;", 2, 2,
         true},
        {"the second statement fails",
         "UPDATE PARAMETRI SET SET_VALUE=71 WHERE NUMERO=1;\nUPDATE NO_SUCH_TABLE SET X=1;\n", 3, 1, false},
        {"an empty file", "", 1, 1, false},
        {"another database attached", "ATTACH DATABASE '/tmp/updater-attach-test.db' AS other;\n", 2, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write_param_db(installed(), {.last = 300});
        root.write_file("/var/tmp/mnt/usb/upd_p_db.sql", c.script);
        const std::string before = root.read_file("/database/parametri.db");
        EXPECT_EQ(count_param_script_lines(), c.counted);
        EXPECT_EQ(run_param_script(0), c.run);
        // The empty script fits neither branch: it has no values to check, yet all its lines ran.
        if (c.installed) {
            EXPECT_EQ(set_value(1), 71);
            EXPECT_EQ(set_value(2), 72);
        } else if (c.run != c.counted) {
            // In the failing case the first UPDATE had already succeeded, so equal bytes show that
            // it touched only a working copy.
            EXPECT_EQ(root.read_file("/database/parametri.db"), before) << "the installed file as it was";
        }
        EXPECT_FALSE(root.exists("/var/tmp/upd_p_db.sql"));
        // The script names this path itself, outside the temporary root, so it is looked up
        // directly and not through root.
        EXPECT_EQ(access("/tmp/updater-attach-test.db", F_OK), -1) << "no file made outside the working copy";
        EXPECT_EQ(integrity(installed()), "ok");
    }
    // A script on a Fahrenheit oven whose database is still in Celsius: every
    // temperature ends converted from its default, and the marker is made.
    write_param_db(installed(), {.last = 300, .p76 = 0});
    root.write_file("/var/tmp/mnt/usb/upd_p_db.sql", "UPDATE PARAMETRI SET SET_VALUE=99 WHERE NUMERO=13;\n");
    // One statement and the empty piece after its line feed.
    EXPECT_EQ(run_param_script(0), 2);
    // The conversion starts from the default, so the 99 the script wrote does not remain.
    EXPECT_EQ(set_value(13), fahrenheit_of(built_default(13)));
    EXPECT_TRUE(root.exists("/database/fornoUSA"));
    // A script that is not there although the stick had it: a failure, not 0 of 0.
    (void)unlink(root.host("/var/tmp/mnt/usb/upd_p_db.sql").c_str());
    // An empty script counts as 1, so -1 cannot be mistaken for a script with nothing in it.
    EXPECT_EQ(count_param_script_lines(), -1);
    EXPECT_EQ(run_param_script(0), -1);
}

TEST_F(ParamDbUpdate, TheCounterScriptRunsOnTheCounterDatabase)
{
    const std::string conf = root.host("/database/conf_macchina.db");
    root.write_file("/var/tmp/mnt/usb/CleanCounters.sql", "UPDATE CONTATORI SET SCHEDA_ON=7;\n");
    // Lines are counted as in the parameter script: one statement and the empty piece after it.
    EXPECT_EQ(count_clean_counters_lines(), 2);
    EXPECT_EQ(run_clean_counters_script(0), 2);
    // Equal extremes show that no counter row kept a different value.
    EXPECT_EQ(sql_value(conf, "SELECT MIN(SCHEDA_ON) || '-' || MAX(SCHEDA_ON) FROM CONTATORI"), "7-7");
    EXPECT_FALSE(root.exists("/var/tmp/CleanCounters.sql"));
    EXPECT_EQ(run_clean_counters_script(1), -1) << "edition 1 has no conf_macchina_a.db here";
}
