// The rating plate, gas and tray lists, burner speeds, model code and
// passwords against the installed parametri.db and variants of it.
#include "data_test_support.h"

#include "control/heating.h"
#include "data/nameplate.h"
#include "data/service_records.h"
#include "screen/page_vars.h"
#include "screens/clock_fields.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Names the database as seen from inside the test root; exec and number pass it on together with
// that root.
constexpr const char *kParams = "/database/parametri.db";

// Takes the units that wide_len counts, so what is left in the buffer behind a shorter text does
// not enter the comparison.
std::u16string text_of(const char16_t *t) { return std::u16string(t, static_cast<std::size_t>(wide_len(t))); }
std::u16string text_of(const WideText &t) { return text_of(t.data()); }

// The languages are loaded before the parameters, and the model code and setup bits are cleared
// last. What a test then finds in those two comes from the call it makes, not from the start-up
// load or from the test before.
struct LoadedRoot : DataRoot {
    LoadedRoot()
    {
        load_language_list();
        current_language = 0;
        load_parameters();
        model_code.fill(0);
        setup_state = 0;
    }
    void exec(const std::string &sql) const { db_exec(root, kParams, sql); }
    long long number(const std::string &query) const { return db_int(root, kParams, query); }
};

// Parameters are numbered from 1 and stored from index 0, so number 137 lands in element 136.
// Number 0 would index far outside the array. Only the value in memory changes; the PARAMETRI
// table keeps its own.
void set_param(int number, int value) { param_values[static_cast<std::size_t>(number - 1)] = static_cast<std::int16_t>(value); }

} // namespace

TEST(Nameplate, RatingPlateRowOrNone)
{
    LoadedRoot r;
    load_nameplate();
    EXPECT_EQ(text_of(serial_number), u"KV000001");
    EXPECT_STREQ(model_code.data(), "CEM101");
    EXPECT_EQ(text_of(model_code_text), u"CEM101");
    EXPECT_EQ(text_of(gas_type_text), u"METANO G20");
    EXPECT_EQ(setup_state & SETUP_NAMEPLATE, SETUP_NAMEPLATE);

    // A MODELLO longer than twelve characters is never cut into a model name.
    r.exec("UPDATE DATI_TARGA SET MODELLO='ABCDEFGHIJKLMN';");
    load_nameplate();
    // The name of fourteen letters is dropped whole, so the code from the first load stays.
    EXPECT_STREQ(model_code.data(), "CEM101");

    // Without a row: "N.D.", the plate bit clear, the UI bit kept.
    r.exec("DELETE FROM DATI_TARGA;");
    // Both bits are set beforehand, so the check below can show that one is cleared and the other
    // survives.
    setup_state = SETUP_COMPLETE;
    load_nameplate();
    EXPECT_EQ(text_of(serial_number), u"N.D.");
    EXPECT_EQ(text_of(model_code_text), u"N.D.");
    EXPECT_EQ(text_of(gas_type_text), u"N.D.");
    EXPECT_EQ(setup_state, SETUP_UI_STARTED);
    EXPECT_EQ(param_db_error, PARAM_DB_STATEMENT_FAILED);
    EXPECT_EQ(param_db_step, 28);

    // Entering the plate: the row, the bit, the backup mark and the serial history.
    wide_copy(serial_number, u"SN 77");
    // The day and year set here come back from the serial history below as GG 15 and AA 26, so the
    // insert has to take its date from clock_now.
    clock_now = {15, 3, 26, 10, 0};
    // Cleared first, so that the backup bit found afterwards can only come from the insert.
    flag_copia_db = 0;
    insert_nameplate();
    EXPECT_EQ(setup_state & SETUP_NAMEPLATE, SETUP_NAMEPLATE);
    EXPECT_EQ(flag_copia_db & BACKUP_PARAMS, BACKUP_PARAMS);
    // Seven bytes are the six letters and the terminator. The row must exist by now:
    // set_nameplate_model fills in MODELLO, and the query finds the row by the serial number just
    // entered.
    std::memcpy(model_code.data(), "CGV061", 7);
    set_nameplate_model();
    EXPECT_EQ(db_text(r.root, kParams, "SELECT MODELLO FROM DATI_TARGA WHERE MATRICOLA='SN 77'"), "CGV061");
    load_serial_history();
    EXPECT_EQ(text_of(history_entries[0].name.data()), u"SN 77");
    EXPECT_EQ(history_entries[0].GG, 15);
    EXPECT_EQ(history_entries[0].AA, 26);
    delete_nameplate();
    EXPECT_EQ(r.number("SELECT COUNT(*) FROM DATI_TARGA"), 0);
}

TEST(Nameplate, ListsAndGasTexts)
{
    LoadedRoot r;
    // Inserts 25 trays, more than the list takes. Tray i gets the name "TRAY i" and the size 100 +
    // i, so each element shows which row it came from.
    r.exec("DELETE FROM TEGLIE_FORNO; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 25) "
           "INSERT INTO TEGLIE_FORNO SELECT i, 'TRAY ' || i, 100 + i, 1, 550, 0 FROM n;");
    load_tray_list();
    EXPECT_EQ(tray_count, 21);
    // Element 149 describes parameter 150. Its upper limit follows the list as the last index, 21
    // - 1 = 20, so the parameter cannot select a tray that was not loaded.
    EXPECT_EQ(param_descriptors[149].MAX_VALUE, 20);
    EXPECT_EQ(text_of(tray_names[20]), u"TRAY 21");
    EXPECT_EQ(tray_sizes[0], 101);
    EXPECT_EQ(tray_model_values[0][1], 550);
    // A list that fails keeps what it had.
    r.exec("DELETE FROM TEGLIE_FORNO;");
    // An empty table counts as a failed load: the 21 trays stay and step 40 is reported.
    load_tray_list();
    EXPECT_EQ(tray_count, 21);
    EXPECT_EQ(param_db_step, 40);

    load_gas_list();
    EXPECT_EQ(gas_count, 4);
    // Parameter 137 holds a gas index from 0, so four gases give a maximum of 3.
    EXPECT_EQ(param_descriptors[136].MAX_VALUE, 3);
    EXPECT_EQ(text_of(gas_names[3]), u"G31");
    EXPECT_EQ(text_of(gas_type_names[2]), u"GPL");

    set_param(137, 0);
    format_gas_info();
    EXPECT_EQ(text_of(gas_info_text), u"G20 tra 8.5 e 9.5 CO<100ppm");

    std::memcpy(model_code.data(), "CGM101", 7);
    burner_test_number = 2;
    // At the lower limit of parameter 179 the mixer and the diaphragm share the first text and the
    // second is emptied. At 200 above it the first text asks for the CO2 range and the diaphragm
    // moves to the second, so both texts have to be written on each call.
    set_param(179, param_descriptors[178].MIN_VALUE);
    format_burner_setup();
    EXPECT_EQ(text_of(burner_mix_text), u"MIX 28.0 mm Diaframma 6.5 mm");
    EXPECT_EQ(text_of(burner_orifice_text), u"");
    set_param(179, param_descriptors[178].MIN_VALUE + 200);
    format_burner_setup();
    EXPECT_EQ(text_of(burner_mix_text), u"MIX to be in CO2 range");
    EXPECT_EQ(text_of(burner_orifice_text), u"Diaframma 6.5mm");
}

TEST(Nameplate, BurnerSpeedsOfTheConfiguredGasAndModel)
{
    struct Case {
        const char *what;
        std::vector<int> burners;
        int count_code;
    };
    // The count code is 0 for four burners, 1 for three and 3 for two. In the last case rows 0 and
    // 9 are refused, which leaves burner 1 alone, and the code is again 3.
    const Case cases[] = {
        {"burners 1 to 3", {1, 2, 3}, 1},
        {"burners 1 to 4", {1, 2, 3, 4}, 0},
        {"burners 1 and 2", {1, 2}, 3},
        {"rows outside 1 to 4 refused", {0, 1, 9}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LoadedRoot r;
        std::string sql = "DELETE FROM BRUCIATORE;";
        // Burner b gets 950 + b, 1500 and 6099 rpm. Parameters hold hundreds of rpm rounded down:
        // 951 gives 9, 1500 gives 15 and 6099 gives 60, not 61.
        for (int b : c.burners)
            sql += "INSERT INTO BRUCIATORE VALUES (" + std::to_string(b) + ", 1, 'XM1', " + std::to_string(950 + b) +
                   ", 1500, 6099, 280, 65);";
        r.exec(sql);
        std::memcpy(model_code.data(), "XM1", 4);
        set_param(137, 0);
        // The value -7 marks a parameter as untouched. The range takes in the four numbers before
        // burner 1 and the count code in 167.
        for (int n = 147; n <= 170; ++n)
            set_param(n, -7);
        apply_burner_speeds();
        EXPECT_EQ(param(167), c.count_code);
        // The count code has to reach the table as well as the memory, or the next start would
        // bring back the old one.
        EXPECT_EQ(r.number("SELECT SET_VALUE FROM PARAMETRI WHERE NUMERO=167"), c.count_code);
        // Each burner owns a block of four numbers: burner 1 starts at 151, burner 4 at 163.
        // Burners without a row must keep the marker.
        for (int b = 1; b <= 4; ++b) {
            const bool set = std::find(c.burners.begin(), c.burners.end(), b) != c.burners.end();
            EXPECT_EQ(param(147 + 4 * b), set ? 9 : -7) << "ignition of burner " << b << ", 950 rpm is 9";
            EXPECT_EQ(param(149 + 4 * b), set ? 60 : -7);
            if (set) {
                EXPECT_EQ(r.number("SELECT DEFAULT_VALUE FROM PARAMETRI WHERE NUMERO=" + std::to_string(148 + 4 * b)), 15);
            }
        }
        // By the same formula a burner 0 would start at 147, so a row 0 let through would show up
        // here.
        for (int n = 147; n <= 150; ++n)
            EXPECT_EQ(param(n), -7) << "burner 0 has no parameters";
    }
    // No row for the model: error 54, nothing changes.
    LoadedRoot r;
    std::memcpy(model_code.data(), "NONE", 5);
    set_param(167, -7);
    apply_burner_speeds();
    EXPECT_EQ(param_db_step, 54);
    EXPECT_EQ(param(167), -7);
}

TEST(Nameplate, ModelCodeComposition)
{
    LoadedRoot r;
    // The installed composition for the installed parameters.
    ASSERT_EQ(compose_model_code(), 1);
    EXPECT_STREQ(model_code.data(), "CEM101");

    struct Case {
        const char *what;
        const char *rows;
        std::uint8_t result;
        const char *code;
    };
    // A row gives position, alternative, text, tray condition, parameter number and required
    // value; zeros ask for nothing. The first matching alternative of a position is used, so X
    // wins over Y. Six and five letters make 11, which is over ten, so L is not added. Ten letters
    // do not stop it yet, but three more make 13, over twelve, and the composition is refused.
    const Case cases[] = {
        {"three positions", "(1,1,'AB',0,0,0),(2,1,'12',0,0,0),(3,1,'X',0,0,0)", 1, "AB12X"},
        {"a position without a match adds nothing",
         "(1,1,'AB',0,0,0),(2,1,'Q',0,47,9),(2,2,'R',3,0,0),(3,1,'X',0,0,0),(3,2,'Y',0,0,0)", 1, "ABX"},
        {"the tray condition and the parameter value", "(1,1,'A',1,47,1),(1,2,'B',1,0,0),(2,1,'C',0,46,1)", 1, "AC"},
        {"stops once longer than ten", "(1,1,'ABCDEF',0,0,0),(2,1,'GHIJK',0,0,0),(3,1,'L',0,0,0)", 1, "ABCDEFGHIJK"},
        {"never more than twelve", "(1,1,'ABCDEFGHIJ',0,0,0),(2,1,'KLM',0,0,0)", 0, "KEEP"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        r.exec(std::string("DELETE FROM COMPOSIZIONE_MODELLO; INSERT INTO COMPOSIZIONE_MODELLO VALUES ") + c.rows + ";");
        model_code.fill(0);
        // A known code set beforehand shows that a refused composition leaves model_code alone,
        // while a successful one replaces it.
        std::memcpy(model_code.data(), "KEEP", 5);
        EXPECT_EQ(compose_model_code(), c.result);
        EXPECT_STREQ(model_code.data(), c.code);
    }
}

TEST(Nameplate, PasswordsOfTheFourLevels)
{
    LoadedRoot r;
    for (int level = 1; level <= 4; ++level) {
        load_password(static_cast<std::uint8_t>(level));
        // The installed password of each level is its own digit four times.
        const std::string digits(4, static_cast<char>('0' + level));
        EXPECT_EQ(text_of(password_buffer), std::u16string(digits.begin(), digits.end()));
    }

    // A missing row gives the level's default from the installation
    // settings; at start-up a missing level-1 row is no fatal error.
    r.root.write_file("/etc/panel_settings", "# settings\ndefault_password_1 = 9911\ndefault_password_2=9922\n"
                                             "retired_password_4=4444\ndefault_password_4=9944\n");
    r.exec("DELETE FROM PASSWORD WHERE NUMERO IN (1, 2);");
    load_password(2);
    EXPECT_EQ(text_of(password_buffer), u"9922");
    // The default is handed out, yet the missing row is still reported; only the start-up load
    // below ends without an error.
    EXPECT_EQ(param_db_error, PARAM_DB_STATEMENT_FAILED);
    EXPECT_EQ(param_db_step, 24);
    load_parameters();
    EXPECT_EQ(param_db_error, 0) << "start-up goes on";
    EXPECT_GT(param_row_count, 0);
    EXPECT_EQ(text_of(password_buffer), u"9911");
    // The level-4 row was not deleted. It holds the value listed as retired in the settings, and
    // so the default is taken in its place.
    EXPECT_EQ(text_of(level4_password), u"9944") << "the retired level-4 password counts as the default";
    // Level 3 still has its row, so the settings play no part here.
    load_password(3);
    EXPECT_EQ(text_of(password_buffer), u"3333");

    // A changed password is stored and read back; a level without a row gets one.
    save_password(3, u"new-3");
    EXPECT_EQ(param_db_error, 0);
    // The row of level 1 was deleted above, so saving has to insert one. The accented letter
    // checks that text outside ASCII survives storing and reading.
    save_password(1, u"n\u00e91");
    EXPECT_EQ(param_db_error, 0);
    load_password(1);
    EXPECT_EQ(text_of(password_buffer), u"n\u00e91");
    load_password(3);
    EXPECT_EQ(text_of(password_buffer), u"new-3");
    // Four rows less the two deleted, plus the new one for level 1, make three; saving level 3
    // changed its row and added none.
    EXPECT_EQ(r.number("SELECT COUNT(*) FROM PASSWORD"), 3);
    save_password(5, u"x");
    EXPECT_NE(param_db_error, 0) << "no level 5";
    // Replaces the whole settings file, so the reset has to read it anew. It must also overwrite
    // the password saved for level 3 above.
    r.root.write_file("/etc/panel_settings", "default_password_3=7373\n");
    reset_user_password();
    EXPECT_EQ(param_db_error, 0);
    load_password(3);
    EXPECT_EQ(text_of(password_buffer), u"7373");
}
