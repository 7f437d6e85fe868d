// The parameter store against the installed parametri.db and variants of it:
// loading and its limits, the name language, the list view, single writes,
// the override cascades with undo, the unit conversions and the two jobs.
#include "control/relay_link.h"
#include "data_test_support.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace {

// A path inside the test's root: the helpers pass it together with the TempRoot, and root.host()
// turns it into the real file name.
constexpr const char *kParams = "/database/parametri.db";

// Parameter numbers start at 1 and the table at 0, so value_of(14) reads element 13. Number 0
// would wrap to a huge index, and nothing here checks for it.
std::int16_t value_of(int number) { return param_values[static_cast<std::size_t>(number - 1)]; }
void set_value(int number, std::int16_t v) { param_values[static_cast<std::size_t>(number - 1)] = v; }
// Hands out a reference, so a test can change a descriptor in memory behind the store's back, as
// the list view test does to prove that its cache is used.
ParamDescriptor &descriptor_of(int number) { return param_descriptors[static_cast<std::size_t>(number - 1)]; }

// Reads the file, not param_values. Many tests compare this with value_of() to tell whether a call
// changed the database, the memory or both. The query selects by NUMERO alone, without the oven
// type, so it suits a number that has a single row.
long long db_set_value(const TempRoot &root, int number)
{
    return db_int(root, kParams, "SELECT SET_VALUE FROM PARAMETRI WHERE NUMERO=" + std::to_string(number));
}
long long db_default(const TempRoot &root, int number)
{
    return db_int(root, kParams, "SELECT DEFAULT_VALUE FROM PARAMETRI WHERE NUMERO=" + std::to_string(number));
}
long long db_dec(const TempRoot &root, int number)
{
    return db_int(root, kParams, "SELECT DEC FROM PARAMETRI WHERE NUMERO=" + std::to_string(number));
}

// The installed database loaded with the English names, as at start-up.
struct LoadedRoot : DataRoot {
    LoadedRoot()
    {
        // The languages come first and the choice second, because load_parameters() picks the
        // names by current_language. Index 0 gives the English names and index 1 the Italian ones.
        load_language_list();
        current_language = 0;
        load_parameters();
    }
};

// Takes a display row counted from 0, not a parameter number. The text is cut at wide_len(), since
// the array behind it is longer than the name, and each wide character is narrowed to a char, so
// this fits plain ASCII names.
std::string name_of_row(int row)
{
    const WideText &name = param_display_rows[static_cast<std::size_t>(row)].name;
    return std::string(name.begin(), name.begin() + wide_len(name.data()));
}

// Reaps the child that a job started, so its writes to the database are finished when this
// returns. An ASSERT that fails here leaves this helper but not the calling test, which goes on
// with its next line.
void wait_for_job()
{
    // Checked first because waitpid() with 0 or -1 would wait for some other child instead of the
    // job.
    ASSERT_GT(job_pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(job_pid, &status, 0), job_pid);
    // The exit status has a meaning only after a normal exit; a child killed by a signal stops
    // here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace

TEST(ParamStore, CelsiusAndFahrenheit)
{
    struct Case {
        std::int16_t value;
        std::uint8_t dec;
        std::uint8_t unit;
        std::int16_t want;
    };
    // Unit 0 is Fahrenheit and 1 is Celsius. A temperature is scaled and shifted: 180 * 9 / 5 + 32
    // = 356. A difference is only scaled: 10 * 9 / 5 = 18. With both bits set the temperature rule
    // wins, so 100 gives 212 and not 180. At -18 the exact result is -0.4, which must come out as
    // 0. Without either bit, or in Celsius, the value passes unchanged.
    const Case to_display[] = {
        {180, DEC_TEMPERATURE, 0, 356},     {-18, DEC_TEMPERATURE, 0, 0},
        {-40, DEC_TEMPERATURE, 0, -40},     {10, DEC_TEMP_DIFFERENCE, 0, 18},
        {-10, DEC_TEMP_DIFFERENCE, 0, -18}, {100, DEC_TEMPERATURE | DEC_TEMP_DIFFERENCE, 0, 212},
        {55, 0, 0, 55},                     {180, DEC_TEMPERATURE, 1, 180},
        {10, DEC_TEMP_DIFFERENCE, 1, 10},
    };
    for (const Case &c : to_display) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c_to_display(c.value, c.dec, c.unit), c.want);
    }
    struct Back {
        std::int16_t value;
        std::uint8_t unit;
        std::int16_t want;
    };
    // The way back takes no DEC bits, so it treats its input as a temperature and not as a
    // difference: (356 - 32) * 5 / 9 = 180. Unit 1 again returns the value as it is.
    const Back to_celsius[] = {{356, 0, 180}, {32, 0, 0}, {-40, 0, -40}, {212, 0, 100}, {356, 1, 356}};
    for (const Back &c : to_celsius) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(f_to_c(c.value, c.unit), c.want);
    }
}

TEST(ParamStore, DefaultInstallationLoads)
{
    LoadedRoot d;
    EXPECT_EQ(param_db_error, 0);
    EXPECT_EQ(param_row_count, PARAM_COUNT);
    EXPECT_EQ(db_versions[1], 1u);
    EXPECT_EQ(value_of(76), 1) << "Celsius";
    EXPECT_EQ(value_of(235), 101);
    EXPECT_EQ(value_of(14), 180);
    // Compared for equality, not with a mask, so a stray extra bit such as the user or Fahrenheit
    // bit would fail here too.
    EXPECT_EQ(descriptor_of(16).DEC, DEC_TEMPERATURE);
    EXPECT_EQ(descriptor_of(16).MAX_VALUE, 300);
    EXPECT_EQ(descriptor_of(18).DEC, DEC_TEMP_DIFFERENCE);
    EXPECT_EQ(descriptor_of(88).MIN_VALUE, -20);
    EXPECT_EQ(name_of_row(0), "Heating stage delay");
    // In the full list, rows and parameters run in step: the last row, 310, leads to index 310,
    // which is parameter 311.
    EXPECT_EQ(param_display_rows[310].index, 310);
    EXPECT_EQ(override_undo_count, 0);
}

// The fallback is all or nothing. The second case deletes the name of parameter 20, yet row 0
// turns Italian as well; one name too many has the same effect as one too few. The row count stays
// 311 because it comes from the parameters, not from the names.
TEST(ParamStore, NamesFallBackToItalianUnlessExactly311)
{
    struct Case {
        const char *what;
        const char *change;
        const char *want_first_name;
    };
    const Case cases[] = {
        {"311 English names", "", "Heating stage delay"},
        {"310 English names", "DELETE FROM LINGUA_PARAMETRI WHERE LINGUA='EN' AND NUMERO=20", "Ritardo stadi riscaldamento"},
        {"312 English names", "INSERT INTO LINGUA_PARAMETRI VALUES(400, 'EN', 'extra')", "Ritardo stadi riscaldamento"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DataRoot d;
        // The change must reach the file before the load, as the names are read there and the test
        // looks at the loaded rows.
        db_exec(d.root, kParams, c.change);
        load_language_list();
        current_language = 0;
        load_parameters();
        EXPECT_EQ(param_db_error, 0);
        EXPECT_EQ(name_of_row(0), c.want_first_name);
        EXPECT_EQ(param_row_count, 311);
    }
}

TEST(ParamStore, LoadReadsAtMost312RowsOfOvenType1)
{
    DataRoot d;
    // Rows 312 and 313 lie just at and just past the limit. Both get Italian names, so the name of
    // row 311 shows which of them was read.
    db_exec(d.root, kParams,
            "INSERT INTO PARAMETRI VALUES(312, 1, 'x', 5, 0, 9, 3, 5, 0, 312, 312);"
            "INSERT INTO PARAMETRI VALUES(313, 1, 'y', 6, 0, 9, 3, 6, 0, 313, 313);"
            "INSERT INTO LINGUA_PARAMETRI VALUES(312, 'IT', 'Extra 312'), (313, 'IT', 'Extra 313');"
            // Another oven type is never loaded.
            "INSERT INTO PARAMETRI VALUES(14, 2, 'z', 222, 0, 300, 0, 222, 8, 14, 0);");
    load_language_list();
    current_language = 1; // Italian
    load_parameters();
    EXPECT_EQ(param_db_error, 0);
    EXPECT_EQ(param_row_count, 312) << "the 313th row is not read";
    EXPECT_EQ(name_of_row(311), "Extra 312");
    EXPECT_EQ(param_display_rows[311].index, 311) << "a row beyond the parameters is listed but has no value";
    // The row of oven type 2 has the same number 14 and the value 222; 180 shows that it did not
    // overwrite the row of type 1.
    EXPECT_EQ(value_of(14), 180);
    EXPECT_EQ(value_of(311), 10);
}

TEST(ParamStore, EmptyOrMissingDatabase)
{
    DataRoot d;
    db_exec(d.root, kParams, "DELETE FROM PARAMETRI");
    load_parameters();
    EXPECT_EQ(param_db_error, 0);
    EXPECT_EQ(param_row_count, 0) << "no row: nothing loaded (fatal at start-up)";

    // Imitates an earlier successful load. The value 123 differs from the installed 180, so it
    // could not have come from the file.
    param_row_count = 311;
    set_value(14, 123);
    load_parameters();
    EXPECT_EQ(param_row_count, 311) << "a reload without rows keeps the old values";
    EXPECT_EQ(value_of(14), 123);

    // With the file gone, the load and the write must both report failure, and neither may leave a
    // new file behind.
    ASSERT_EQ(run_command("rm '" + d.root.host(kParams) + "'"), 0);
    load_parameters();
    EXPECT_EQ(param_db_error, PARAM_DB_OPEN_FAILED);
    EXPECT_NE(set_param_value(14, 5), 0);
    EXPECT_FALSE(d.root.exists(kParams)) << "an installed database is never created";
}

TEST(ParamStore, ListViewByMaskWithCache)
{
    LoadedRoot d;
    // Mask 0 filters nothing, so the view holds all 311 rows.
    const std::int16_t all = build_param_view(0);
    EXPECT_EQ(all, 311);
    const std::int16_t users = build_param_view(DEC_USER_PARAM);
    ASSERT_GT(users, 0);
    ASSERT_LT(users, 311);
    for (int k = 0; k < users; ++k) {
        // Two steps lead from the view to the parameter: param_view holds a row number, and that
        // row's index selects the descriptor. Using the view entry directly as a parameter index
        // would skip the row table.
        const int index = param_display_rows[static_cast<std::size_t>(param_view[static_cast<std::size_t>(k)])].index;
        EXPECT_NE(param_descriptors[static_cast<std::size_t>(index)].DEC & DEC_USER_PARAM, 0);
    }
    // The same mask again returns the cached view without a new scan.
    descriptor_of(1).DEC |= DEC_USER_PARAM;
    // Parameter 1 has just gained the bit in memory, so a new scan would count users + 1. The old
    // count proves that the cached view answered.
    EXPECT_EQ(build_param_view(DEC_USER_PARAM), users);
    // A mask that selects nothing is not cached.
    EXPECT_EQ(build_param_view(0x02), 0);
    EXPECT_EQ(build_param_view(0x02), 0);
    // A reload rebuilds the rows, so the cache is dropped with it.
    db_exec(d.root, kParams, "UPDATE PARAMETRI SET DEC = DEC | 128 WHERE NUMERO IN (1, 2)");
    load_parameters();
    // Parameters 1 and 2 gained the bit in the file, and the reload brought it into the
    // descriptors. A cache that outlived the reload would still answer with the old count.
    EXPECT_EQ(build_param_view(DEC_USER_PARAM), users + 2);
}

TEST(ParamStore, SingleWritesSetTheBackupBit)
{
    LoadedRoot d;
    // Cleared first, so that the bit found after the three writes comes from them.
    flag_copia_db = 0;
    EXPECT_EQ(set_param_value(14, 190), 0);
    EXPECT_EQ(set_param_default(14, 185), 0);
    EXPECT_EQ(set_param_dec(14, DEC_TEMPERATURE | DEC_USER_PARAM), 0);
    EXPECT_EQ(flag_copia_db, BACKUP_PARAMS);
    EXPECT_EQ(db_set_value(d.root, 14), 190);
    EXPECT_EQ(db_default(d.root, 14), 185);
    EXPECT_EQ(db_dec(d.root, 14), DEC_TEMPERATURE | DEC_USER_PARAM);
    // The setters write to the file alone. A caller that wants the new value at work must also
    // store it in param_values or reload.
    EXPECT_EQ(value_of(14), 180) << "memory is the caller's";

    flag_copia_db = 0;
    // Renaming the table lets the database open and makes the statement fail, which separates this
    // error from PARAM_DB_OPEN_FAILED.
    db_exec(d.root, kParams, "ALTER TABLE PARAMETRI RENAME TO P_OLD");
    EXPECT_NE(set_param_value(14, 1), 0);
    EXPECT_EQ(param_db_error, PARAM_DB_STATEMENT_FAILED);
    // The step number tells which write failed: 12 for the value and 17 for the default, though
    // both leave the same error code.
    EXPECT_EQ(param_db_step, 12);
    EXPECT_NE(set_param_default(14, 1), 0);
    EXPECT_EQ(param_db_step, 17);
    EXPECT_EQ(flag_copia_db, 0) << "a failed write sets no backup bit";
}

// Both boards must be asked, so asked() needs both flags. They are cleared before the value write
// and again before the failing cases, because a flag left from an earlier success would hide a
// missing request or look like a wrong one.
TEST(ParamStore, LoadsAndValueWritesAskForTheBoardSetup)
{
    auto asked = [] { return send_burner_setup != 0 && send_fan_setup != 0; };
    auto clear = [] { send_burner_setup = send_fan_setup = 0; };
    LoadedRoot d;
    EXPECT_TRUE(asked()) << "after the load";
    clear();
    EXPECT_EQ(set_param_value(152, 20), 0);
    EXPECT_TRUE(asked()) << "after a value is saved";

    clear();
    db_exec(d.root, kParams, "DELETE FROM PARAMETRI");
    load_parameters();
    EXPECT_FALSE(asked()) << "a load that read nothing changed nothing";
    db_exec(d.root, kParams, "DROP TABLE PARAMETRI");
    EXPECT_NE(set_param_value(152, 20), 0);
    EXPECT_FALSE(asked()) << "a failed write changed nothing";
}

TEST(ParamStore, PersistentCascadeRunsFromGeneralToSpecific)
{
    LoadedRoot d;
    // The columns are INDICE, BOILER, GAS, MODELLO, NUMEROPAR, VALORE and LAVAGGIO, and a 0 in a
    // condition column matches any oven. The rows are stored out of cascade order on purpose: 101,
    // the most specific for parameter 14, stands before the more general 102, so applying them by
    // INDICE would end at 175.
    db_exec(d.root, kParams,
            "INSERT INTO MOD_PARAMETRI VALUES(100, 0, 0, 0, 14, 170, 0);"
            "INSERT INTO MOD_PARAMETRI VALUES(101, 1, 1, 101, 14, 190, 0);" // most specific: wins
            "INSERT INTO MOD_PARAMETRI VALUES(102, 0, 0, 101, 14, 175, 0);"
            "INSERT INTO MOD_PARAMETRI VALUES(103, 1, 0, 0, 15, 150, 0);"
            "INSERT INTO MOD_PARAMETRI VALUES(104, 1, 0, 0, 15, 155, 0);"   // same combination: later row wins
            "INSERT INTO MOD_PARAMETRI VALUES(105, 1, 1, 101, 13, 99, 0);"
            "INSERT INTO MOD_PARAMETRI VALUES(106, 0, 0, 0, 13, 95, 1);"    // washing rows come after all others
            "INSERT INTO MOD_PARAMETRI VALUES(107, 0, 0, 0, 400, 1, 0);");  // no such parameter: ignored
    // Boiler, gas, model and washing system, in this order. Parameter 14 goes through 170 and 175
    // to 190. Parameter 13 first takes 99 from its exact match, then 95 from the washing row,
    // although that row names no boiler, gas or model.
    apply_all_overrides(1, 1, 101, 1);
    EXPECT_EQ(value_of(14), 190);
    EXPECT_EQ(value_of(15), 155);
    EXPECT_EQ(value_of(13), 95);
    // An override replaces the default together with the value, in memory and in the file.
    EXPECT_EQ(descriptor_of(14).DEFAULT_VALUE, 190);
    EXPECT_EQ(db_set_value(d.root, 14), 190);
    EXPECT_EQ(db_default(d.root, 14), 190);
    EXPECT_EQ(db_default(d.root, 15), 155);
    EXPECT_EQ(db_set_value(d.root, 13), 95);
    EXPECT_EQ(override_undo_count, 0) << "the persistent cascade records nothing to undo";
}

TEST(ParamStore, PersistentCascadeInFahrenheitStoresBothUnits)
{
    LoadedRoot d;
    db_exec(d.root, kParams, "INSERT INTO MOD_PARAMETRI VALUES(100, 0, 0, 0, 14, 200, 0);"
                             "INSERT INTO MOD_PARAMETRI VALUES(101, 0, 0, 0, 18, 10, 0);");
    // A database in Fahrenheit, as the unit job leaves it.
    set_value(76, 0);
    // Both copies of parameter 76 are needed: convert_units() decides by the one in memory, and
    // the reload two lines below would bring back Celsius if the file still held 1.
    ASSERT_EQ(set_param_value(76, 0), 0);
    convert_units();
    load_parameters();
    ASSERT_EQ(value_of(76), 0);
    ASSERT_EQ(value_of(14), 356);
    apply_all_overrides(1, 1, 101, 1);
    // Overrides are stored in Celsius, and memory holds the unit of display: 200 * 9 / 5 + 32 =
    // 392. Parameter 18 is a difference, so its 10 becomes 18 in SET_VALUE.
    EXPECT_EQ(value_of(14), 392);
    EXPECT_EQ(db_default(d.root, 14), 200) << "DEFAULT_VALUE stays Celsius";
    EXPECT_EQ(db_set_value(d.root, 14), 392) << "SET_VALUE in the unit of display";
    EXPECT_EQ(db_set_value(d.root, 18), 18);
    EXPECT_EQ(db_default(d.root, 18), 10);
}

TEST(ParamStore, TemporaryCascadeIsUndoneToThePreviousValues)
{
    LoadedRoot d;
    db_exec(d.root, kParams, "INSERT INTO MOD_PARAMETRI VALUES(100, 2, 0, 0, 14, 150, 0);"
                             "INSERT INTO MOD_PARAMETRI VALUES(101, 2, 1, 0, 14, 160, 0);"
                             "INSERT INTO MOD_PARAMETRI VALUES(102, 2, 1, 101, 36, 700, 1);");
    set_value(14, 175); // edited in memory, differs from the database
    // Gas, model and washing system; the boiler is not passed, as this cascade takes the rows with
    // BOILER 2. Parameter 14 goes from 175 to 150 by the general row and to 160 by the row for
    // gas.
    apply_temporary_overrides(1, 101, 1);
    EXPECT_EQ(value_of(14), 160);
    EXPECT_EQ(value_of(283), 0) << "the installed row for ovens without boiler";
    EXPECT_EQ(value_of(36), 700);
    EXPECT_EQ(db_set_value(d.root, 14), 180) << "the database keeps the persistent values";
    // Parameter 14 is overridden twice but recorded once, before its first change. A second entry
    // holding 150 could make the undo stop at the wrong value.
    EXPECT_EQ(override_undo_count, 3) << "one entry per parameter";
    undo_overrides();
    EXPECT_EQ(value_of(14), 175) << "the value from before the cascade, not the intermediate one";
    // The undo covers the default as well as the value. The default was 180 before the cascade,
    // while the value had been edited to 175.
    EXPECT_EQ(descriptor_of(14).DEFAULT_VALUE, 180);
    EXPECT_EQ(value_of(283), 3);
    EXPECT_EQ(value_of(36), 600);
    EXPECT_EQ(descriptor_of(36).DEFAULT_VALUE, 600);
}

// Asks for 202 overrides on 202 different parameters, half of them for any model and half for
// model 101, so the limit has to hold over both groups of rows together.
TEST(ParamStore, TemporaryCascadeNeverWritesPastItsUndoTable)
{
    LoadedRoot d;
    // The installed overrides go first; the one on parameter 283 would otherwise take an undo
    // entry of its own and upset the count.
    std::string sql = "DELETE FROM MOD_PARAMETRI; BEGIN;";
    int index = 1;
    for (int p = 1; p <= 101; ++p, ++index)
        sql += "INSERT INTO MOD_PARAMETRI VALUES(" + std::to_string(index) + ", 2, 0, 0, " + std::to_string(p) +
               ", 999, 0);";
    for (int p = 102; p <= 202; ++p, ++index)
        sql += "INSERT INTO MOD_PARAMETRI VALUES(" + std::to_string(index) + ", 2, 0, 101, " + std::to_string(p) +
               ", 999, 0);";
    sql += "COMMIT;";
    db_exec(d.root, kParams, sql);
    // A copy of all values, so the last comparison also catches a change to a parameter that had
    // no override.
    const auto before = param_values;
    apply_temporary_overrides(1, 101, 1);
    EXPECT_EQ(override_undo_count, OVERRIDE_UNDO_ENTRIES);
    // The value 999 serves as the mark of an applied override. The count holds as long as no
    // installed parameter has that value already.
    int applied = 0;
    for (const std::int16_t v : param_values)
        applied += v == 999;
    EXPECT_EQ(applied, OVERRIDE_UNDO_ENTRIES) << "only overrides that can be undone are applied";
    undo_overrides();
    EXPECT_EQ(param_values, before);
}

TEST(ParamStore, WashingColumnIsAddedWhenMissing)
{
    LoadedRoot d;
    // Rebuilds the table with six columns, without LAVAGGIO. The cascade has to add the column
    // before it can select by it, and the old row must then read 0.
    db_exec(d.root, kParams,
            "DROP TABLE MOD_PARAMETRI;"
            "CREATE TABLE MOD_PARAMETRI (INDICE int(5) NOT NULL default '0', BOILER int(5), GAS int(5), "
            "MODELLO int(5), NUMEROPAR int(5), VALORE int(5), PRIMARY KEY (INDICE));"
            "INSERT INTO MOD_PARAMETRI VALUES(1, 0, 0, 0, 14, 170);");
    apply_all_overrides(1, 1, 101, 1);
    EXPECT_EQ(param_db_error, 0);
    EXPECT_EQ(db_int(d.root, kParams, "SELECT LAVAGGIO FROM MOD_PARAMETRI WHERE INDICE=1"), 0);
    EXPECT_EQ(value_of(14), 170) << "old rows apply to any washing system";
}

TEST(ParamStore, UnitConversionOfTheDatabase)
{
    LoadedRoot d;
    // The value is moved away from its default of 300, so that the return to Celsius can show
    // which of the two it takes.
    db_exec(d.root, kParams, "UPDATE PARAMETRI SET SET_VALUE=250 WHERE NUMERO=16");
    load_parameters();
    ASSERT_FALSE(d.root.exists("/database/fornoUSA"));
    set_value(76, 0);
    param_row_count = 5; // the conversion covers every parameter, whatever the list holds
    convert_units();
    EXPECT_TRUE(d.root.exists("/database/fornoUSA"));
    // 250 * 9 / 5 + 32 = 482 for a temperature; the difference in parameter 18 goes from 20 to 36
    // without the shift.
    EXPECT_EQ(db_set_value(d.root, 16), 482);
    EXPECT_EQ(db_set_value(d.root, 18), 36) << "a difference is scaled";
    EXPECT_EQ(db_set_value(d.root, 309), 248) << "the last temperature parameter";
    EXPECT_EQ(db_set_value(d.root, 36), 600) << "no temperature: unchanged";
    EXPECT_EQ(db_dec(d.root, 16), DEC_TEMPERATURE | DEC_FAHRENHEIT);
    EXPECT_EQ(db_default(d.root, 16), 300) << "defaults stay Celsius";
    EXPECT_EQ(value_of(16), 250) << "memory waits for the reload";

    // Twice: nothing is converted again.
    convert_units();
    // Converting 482 once more would give about 900. The database is already in the unit that
    // parameter 76 asks for, so the second call leaves it alone.
    EXPECT_EQ(db_set_value(d.root, 16), 482);

    set_value(76, 1);
    convert_units();
    EXPECT_FALSE(d.root.exists("/database/fornoUSA"));
    EXPECT_EQ(db_dec(d.root, 16), DEC_TEMPERATURE);
    // Converting 482 back would give 250. The result 300 shows that the stored value is dropped
    // for the default, so values edited before the change of unit do not survive it.
    EXPECT_EQ(db_set_value(d.root, 16), 300) << "back in Celsius every temperature takes its default";
    EXPECT_EQ(db_set_value(d.root, 18), 20);
}

TEST(ParamStore, ConfigurationSaveJobRunsInAChild)
{
    LoadedRoot d;
    db_exec(d.root, kParams, "INSERT INTO MOD_PARAMETRI VALUES(100, 1, 1, 101, 14, 185, 1);");
    // Both edits exist in memory only. The child inherits them with its copy of the process and
    // writes them to the file, which the reload further down reads back.
    set_value(129, 20);
    set_value(168, 1);
    job_code = JOB_SAVE_CONFIG_CELSIUS;
    screen_code = 0;
    EXPECT_GE(save_configuration_job(), 0);
    EXPECT_EQ(screen_code, SCREEN_JOB_WAIT);
    // The database may be half written until the child has ended, so nothing is read from it
    // before this.
    wait_for_job();
    EXPECT_EQ(value_of(14), 180) << "the child changed only the database";
    EXPECT_FALSE(d.root.exists("/database/fornoUSA"));
    load_parameters();
    EXPECT_EQ(value_of(129), 20);
    EXPECT_EQ(value_of(168), 1);
    // The override for this oven wins over the 180 that memory held when the job began.
    EXPECT_EQ(value_of(14), 185);
    EXPECT_EQ(descriptor_of(14).DEFAULT_VALUE, 185);

    // A new unit: the database follows parameter 76.
    set_value(76, 0);
    job_code = JOB_SAVE_CONFIG_NEW_UNIT;
    EXPECT_GE(save_configuration_job(), 0);
    wait_for_job();
    load_parameters();
    EXPECT_TRUE(d.root.exists("/database/fornoUSA"));
    EXPECT_EQ(value_of(76), 0);
    // The 185 of the first save is converted: 185 * 9 / 5 + 32 = 365.
    EXPECT_EQ(value_of(14), 365);
    EXPECT_EQ(descriptor_of(14).DEC & DEC_FAHRENHEIT, DEC_FAHRENHEIT);
}

TEST(ParamStore, UnitConversionJobRunsInAChild)
{
    LoadedRoot d;
    set_value(76, 0);
    // The child takes the unit from the memory it inherits; this write lets the reload find the
    // same unit in the file.
    EXPECT_EQ(set_param_value(76, 0), 0);
    screen_code = 0;
    EXPECT_GE(convert_units_job(), 0);
    EXPECT_EQ(screen_code, SCREEN_JOB_WAIT);
    wait_for_job();
    load_parameters();
    EXPECT_TRUE(d.root.exists("/database/fornoUSA"));
    // 300 * 9 / 5 + 32 = 572, and 100 becomes 212 for parameter 13.
    EXPECT_EQ(value_of(16), 572);
    EXPECT_EQ(value_of(13), 212);

}

TEST(ParamStore, SavingInFahrenheitWithoutTheMarkerConvertsOnce)
{
    LoadedRoot d;
    // Fahrenheit chosen on the configuration page; the database is still Celsius.
    set_value(76, 0);
    // Still a Celsius number, although parameter 76 already says Fahrenheit: the absent marker
    // file is what shows that the values have not been converted.
    set_value(14, 200);
    job_code = JOB_SAVE_CONFIG_FAHRENHEIT;
    EXPECT_GE(save_configuration_job(), 0);
    wait_for_job();
    load_parameters();
    EXPECT_TRUE(d.root.exists("/database/fornoUSA"));
    EXPECT_EQ(value_of(76), 0);
    EXPECT_EQ(value_of(16), 572);
    // 200 * 9 / 5 + 32 = 392. A second conversion would give about 738. The default keeps its
    // Celsius 180.
    EXPECT_EQ(value_of(14), 392) << "the edited value, converted once";
    EXPECT_EQ(descriptor_of(14).DEFAULT_VALUE, 180);
}
