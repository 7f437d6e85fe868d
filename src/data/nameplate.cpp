// nameplate.cpp - rating plate, gas and tray lists, burner data, the model
// code and the passwords.
//
// Limits held whatever the tables hold: model_code never takes more than 12
// characters (a MODELLO or a composition that would be longer is refused,
// never cut into another model's name); the lists never take more than 21
// rows; a burner row whose INDICE_GAS lies outside 1 to 4 is refused, so the
// burner speeds only ever land in parameters 151 to 165; texts are cut to
// the 40 units of a WideText. A password level without a stored row gets the
// level's default from the installation settings, which is not an error of
// the database. Values are always bound.
#include "data/nameplate.h"

#include "control/heating.h"
#include "data/db_support.h"
#include "data/install_settings.h"
#include "data/machine_state.h"
#include "data/param_store.h"
#include "data/service_records.h"
#include "frame/device_helpers.h"
#include "frame/wide_text.h"
#include "screen/page_vars.h"
#include "screens/clock_fields.h"

#include <cstdio>
#include <cstring>
#include <string>

// Thirteen chars, all zero until load_nameplate or compose_model_code fills them. The burner
// queries and set_nameplate_model bind this text, so one of those two must have succeeded before
// they can find the right rows.
std::array<char, MODEL_CODE_CHARS + 1> model_code{};
WideText serial_number = [] {
    WideText t{};
    wide_copy(t, u"N.D.");
    return t;
}();
// load_nameplate and insert_nameplate touch only the SETUP_NAMEPLATE bit, by masking, so the other
// bits survive both.
std::uint8_t setup_state = 0;
// The three tray arrays share one index: entry i describes the tray chosen when parameter 150
// holds i. They are replaced together, so a reader never pairs a name with another list's size.
std::array<WideText, TRAY_LIST_ENTRIES> tray_names{};
std::array<std::int16_t, TRAY_LIST_ENTRIES> tray_sizes{};
std::array<std::array<std::int16_t, 3>, TRAY_LIST_ENTRIES> tray_model_values{};
std::uint8_t tray_count = 0;
std::array<WideText, GAS_LIST_ENTRIES> gas_type_names{};
std::array<WideText, GAS_LIST_ENTRIES> gas_names{};
std::uint8_t gas_count = 0;
// Shared by the gas and burner formatters. Each must widen its text before the next format
// overwrites it, as format_burner_setup does between its uses.
std::array<char, 128> text_work_buffer{};
WideText password_buffer{};
WideText level4_password{};

namespace {

// The plate table has no join condition: its rows are paired with the one gas row and the one tray
// row selected by number. If either of those is missing, the query gives no row even though a
// plate is stored.
constexpr const char *kLoadPlate = "SELECT MATRICOLA, MODELLO, TIPO, NOME FROM DATI_TARGA, TIPO_GAS, TEGLIE_FORNO WHERE "
                                   "(TIPO_GAS.NUMERO=:tipo_gas AND TEGLIE_FORNO.NUMERO=:teglie);";
// No column list is given, so the table must have exactly two columns, serial number first. The
// model starts empty and is filled by set_nameplate_model.
constexpr const char *kInsertPlate = "INSERT INTO DATI_TARGA VALUES (:matricola,'');";
constexpr const char *kSetModel = "UPDATE DATI_TARGA SET MODELLO=:modello WHERE MATRICOLA=:matricola;";
constexpr const char *kDeletePlate = "DELETE FROM DATI_TARGA WHERE MATRICOLA=:matricola;";
// The order by NUMERO makes list index and row number agree. The columns are read by position, so
// their order in the table matters too.
constexpr const char *kTrays = "SELECT * FROM TEGLIE_FORNO ORDER BY NUMERO;";
constexpr const char *kGases = "SELECT TIPO, NOME FROM TIPO_GAS ORDER BY NUMERO;";
constexpr const char *kGas = "SELECT * FROM TIPO_GAS WHERE NUMERO=:numero;";
constexpr const char *kBurnerSizes =
    "SELECT MIX, ORIFIZIO FROM BRUCIATORE WHERE INDICE_GAS=:indicegas AND TIPO_GAS=:tipogas AND DATI_TARGA=:modello;";
// The order by INDICE_GAS is relied on by apply_burner_speeds, where the highest burner must be
// seen last.
constexpr const char *kBurnerSpeeds = "SELECT INDICE_GAS, IGN, MIN, MAX FROM BRUCIATORE WHERE TIPO_GAS=:tipogas AND "
                                      "DATI_TARGA=:modello ORDER BY INDICE_GAS;";
constexpr const char *kComposition = "SELECT * FROM COMPOSIZIONE_MODELLO WHERE POSIZIONE=:posizione;";
constexpr const char *kLoadPassword = "SELECT PASSWD FROM PASSWORD WHERE NUMERO=:numero;";
constexpr const char *kSavePassword = "UPDATE PASSWORD SET PASSWD=:passwd WHERE NUMERO=:numero;";
constexpr const char *kAddPassword = "INSERT INTO PASSWORD (NUMERO, PASSWD) VALUES (:numero, :passwd);";

// The composition stops once the code is longer than this.
constexpr std::size_t kCompositionEnough = 10;

void kick() { (void)watchdog_command(WATCHDOG_KICK); }

// Records the SQLite code together with the step number, which tells the failing statement or
// binding apart. It returns void so that callers can write "return fail(...)" and leave in one
// line.
void fail(int rc, std::uint8_t step)
{
    param_db_result = static_cast<std::int16_t>(rc);
    param_db_error = PARAM_DB_STATEMENT_FAILED;
    param_db_step = step;
}

// Records the result of a step that must complete (101) and reports it.
bool step_done(sqlite3_stmt *s, std::uint8_t step)
{
    const int rc = sqlite3_step(s);
    param_db_result = static_cast<std::int16_t>(rc);
    // A statement that returns a row counts as failed here too, so this is only for INSERT, UPDATE
    // and DELETE, not for queries.
    if (rc != SQLITE_DONE) {
        fail(rc, step);
        return false;
    }
    return true;
}

// A NULL column becomes an empty text, so callers can use strlen and %s directly. The pointer
// belongs to SQLite and ends with the next step, reset or finalize of the statement, so copy the
// text before that.
const char *column_text(sqlite3_stmt *s, int column)
{
    const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(s, column));
    return t ? t : "";
}

// A database text as a WideText: byte by byte, cut to 40 units.
void set_wide(WideText &out, const char *text)
{
    // Clearing everything first leaves the text terminated wherever the loop stops and removes the
    // tail of a longer former text. The cast through unsigned char below keeps bytes from 0x80 up
    // from being sign-extended: 0xE9 becomes 0x00E9, not 0xFFE9.
    out.fill(0);
    for (int i = 0; i < WIDE_TEXT_UNITS && text[i] != 0; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
}

// The value of parameter `number`, or a value no composition row asks for.
int param_or_none(int number) { return number >= 1 && number <= PARAM_COUNT ? param(number) : -32769; }

// The parameters hold a choice counted from 0, while NUMERO counts from 1: parameter 137 at 0
// selects gas row 1.
int gas_row() { return param(137) + 1; }
int tray_row() { return param(150) + 1; }

const char16_t *serial_units() { return serial_number.data(); }
int serial_length() { return wide_len(serial_number.data()); }

// Builds the setting's name from kind and level: "default" and 3 give default_password_3.
std::string setting_of_level(const char *kind, int level)
{
    return install_setting(std::string(kind) + "_password_" + std::to_string(level));
}

} // namespace

// The plate bit and the shown texts are reset before the database is opened, so every early return
// leaves "N.D." on display and the plate marked as absent. The bit is set again only after the
// whole row has been read. model_code is not reset and keeps its last value on failure.
void load_nameplate()
{
    load_service_info();
    setup_state &= static_cast<std::uint8_t>(~SETUP_NAMEPLATE);
    wide_copy(serial_number, u"N.D.");
    wide_copy(model_code_text, u"N.D.");
    wide_copy(gas_type_text, u"N.D.");
    open_param_db();
    DbCloser closer(parameter_db);
    if (!parameter_db)
        return;
    Statement s;
    int rc = db_prepare(parameter_db, kLoadPlate, s);
    if (rc != SQLITE_OK)
        return fail(rc, 25);
    if ((rc = db_bind_int(s.get(), ":tipo_gas", gas_row())) != SQLITE_OK)
        return fail(rc, 26);
    if ((rc = db_bind_int(s.get(), ":teglie", tray_row())) != SQLITE_OK)
        return fail(rc, 27);
    rc = sqlite3_step(s.get());
    param_db_result = static_cast<std::int16_t>(rc);
    if (rc != SQLITE_ROW)
        return fail(rc, 28);
    const char *model = column_text(s.get(), 1);
    if (std::strlen(model) > static_cast<std::size_t>(MODEL_CODE_CHARS)) {
        // A longer name is another model's: it is not cut into one of ours.
        std::fprintf(stderr, "Model code longer than %d characters: %s\n", MODEL_CODE_CHARS, model);
    } else {
        // The fill removes the rest of a longer former code. With at most 12 characters copied
        // into 13, the last char stays NUL.
        model_code.fill(0);
        std::memcpy(model_code.data(), model, std::strlen(model));
    }
    db_column_text16(s.get(), 0, serial_number.data(), WIDE_TEXT_UNITS);
    // Index 40 is the unit after the 40 that may hold text, so the serial number is terminated
    // even when it fills them all.
    serial_number[WIDE_TEXT_UNITS] = 0;
    set_wide(model_code_text, model_code.data());
    WideText type{};
    WideText name{};
    set_wide(type, column_text(s.get(), 2));
    set_wide(name, column_text(s.get(), 3));
    wide_copy(gas_type_text, wide_join_space(type.data(), name.data()));
    setup_state |= SETUP_NAMEPLATE;
    kick();
}

// Stores the current serial_number as a new plate row, then adds it to the serial history with
// today's clock date. The plate bit follows the result: it is cleared when the database does not
// open or the insert fails, and in those cases no history entry is made.
void insert_nameplate()
{
    open_param_db();
    DbCloser closer(parameter_db);
    if (!parameter_db) {
        setup_state &= static_cast<std::uint8_t>(~SETUP_NAMEPLATE);
        return;
    }
    bool done = false;
    {
        // The statement lives in its own block so that it is finalized before the explicit
        // sqlite3_close below; SQLite refuses to close a connection that still has statements.
        Statement s;
        int rc = db_prepare(parameter_db, kInsertPlate, s);
        if (rc != SQLITE_OK)
            fail(rc, 32);
        else if ((rc = db_bind_text16(s.get(), ":matricola", serial_units(), serial_length())) != SQLITE_OK)
            fail(rc, 33);
        else
            done = step_done(s.get(), 34);
    }
    if (!done) {
        setup_state &= static_cast<std::uint8_t>(~SETUP_NAMEPLATE);
        return;
    }
    flag_copia_db |= BACKUP_PARAMS;
    setup_state |= SETUP_NAMEPLATE;
    // The history is a database operation of its own.
    sqlite3_close(parameter_db);
    // The closed handle must not stay in the global: closer was given this variable and still runs
    // at the end of the function.
    parameter_db = nullptr;
    HistoryEntry &entry = history_entries[0];
    // Resetting the whole entry first keeps fields not set here from carrying over values of an
    // earlier use of slot 0.
    entry = HistoryEntry{};
    entry.GG = clock_now[0];
    entry.MM = clock_now[1];
    entry.AA = clock_now[2];
    wide_ncopy(entry.name.data(), serial_number.data(), HISTORY_NAME_UNITS);
    add_serial_history();
}

// Removes the rows stored under the current serial_number, so call it before that text is changed.
// A DELETE that matches nothing also completes and marks the backup. The plate bit of setup_state
// is left as it is.
void delete_nameplate()
{
    open_param_db();
    DbCloser closer(parameter_db);
    if (!parameter_db)
        return;
    Statement s;
    int rc = db_prepare(parameter_db, kDeletePlate, s);
    if (rc != SQLITE_OK)
        return fail(rc, 29);
    if ((rc = db_bind_text16(s.get(), ":matricola", serial_units(), serial_length())) != SQLITE_OK)
        return fail(rc, 30);
    if (step_done(s.get(), 31))
        flag_copia_db |= BACKUP_PARAMS;
}

// Writes model_code into the plate row of the current serial_number. That row must already exist,
// since an UPDATE adds none: insert_nameplate comes first, and model_code must be composed or
// loaded by then.
void set_nameplate_model()
{
    open_param_db();
    DbCloser closer(parameter_db);
    if (!parameter_db)
        return;
    Statement s;
    int rc = db_prepare(parameter_db, kSetModel, s);
    if (rc != SQLITE_OK)
        return fail(rc, 35);
    if ((rc = db_bind_text(s.get(), ":modello", model_code.data())) != SQLITE_OK)
        return fail(rc, 36);
    if ((rc = db_bind_text16(s.get(), ":matricola", serial_units(), serial_length())) != SQLITE_OK)
        return fail(rc, 37);
    if (step_done(s.get(), 38))
        flag_copia_db |= BACKUP_PARAMS;
}

// Walks the positions from 1 upward and appends at most one fragment for each, taken from the
// first row whose tray and parameter conditions both hold. The code grows in a local string and is
// copied only at the end, so every return of 0 leaves model_code untouched.
std::uint8_t compose_model_code()
{
    open_param_db();
    DbCloser closer(parameter_db);
    if (!parameter_db)
        return 0;
    Statement s;
    if (db_prepare(parameter_db, kComposition, s) != SQLITE_OK)
        return 0;
    std::string code;
    for (int position = 1;; ++position) {
        const int rc = db_bind_int(s.get(), ":posizione", position);
        if (rc != SQLITE_OK) {
            fail(rc, 8);
            return 0;
        }
        bool any_row = false;
        bool matched = false;
        while (sqlite3_step(s.get()) == SQLITE_ROW) {
            any_row = true;
            // Only the first matching row counts; later matches for the same position are stepped
            // over, not appended.
            if (matched)
                continue; // the rest of the position's rows
            const int trays = sqlite3_column_int(s.get(), 3);
            const int number = sqlite3_column_int(s.get(), 4);
            const int value = sqlite3_column_int(s.get(), 5);
            const bool tray_ok = trays == 0 || trays == tray_row();
            // A 0 in either condition means it does not apply. The stored value counts from 1 and
            // the parameter from 0, so a row asking for value 3 matches a parameter that holds 2.
            const bool param_ok = number == 0 || param_or_none(number) == value - 1;
            if (!tray_ok || !param_ok)
                continue;
            matched = true;
            const char *fragment = column_text(s.get(), 2);
            // Checked before appending: 9 characters plus a fragment of 4 would make 13, so the
            // whole composition is refused.
            if (code.size() + std::strlen(fragment) > static_cast<std::size_t>(MODEL_CODE_CHARS)) {
                std::fprintf(stderr, "Model code longer than %d characters: %s%s\n", MODEL_CODE_CHARS, code.c_str(),
                             fragment);
                return 0;
            }
            code += fragment;
        }
        // Needed before the next turn: SQLite rejects a new binding on a statement that has been
        // stepped and not reset.
        sqlite3_reset(s.get());
        // A position without any rows ends the composition, so a gap in the numbering hides what
        // follows. A position whose rows merely do not match adds nothing and the walk goes on. At
        // 10 characters it also continues; at 11 it stops.
        if (!any_row || code.size() > kCompositionEnough)
            break;
    }
    model_code.fill(0);
    std::memcpy(model_code.data(), code.data(), code.size());
    return 1;
}

// Reads up to 21 tray models into local arrays, then replaces the global lists and adjusts the
// upper limit of parameter 150 to the number read.
void load_tray_list()
{
    open_param_db();
    DbCloser closer(parameter_db);
    if (!parameter_db)
        return;
    Statement s;
    const int rc = db_prepare(parameter_db, kTrays, s);
    if (rc != SQLITE_OK)
        return fail(rc, 39);
    // Filled aside, so that a list that fails keeps its previous entries.
    std::array<WideText, TRAY_LIST_ENTRIES> names{};
    std::array<std::int16_t, TRAY_LIST_ENTRIES> sizes{};
    std::array<std::array<std::int16_t, 3>, TRAY_LIST_ENTRIES> values{};
    int count = 0;
    int step = SQLITE_ROW;
    // The count is tested before stepping, so a 22nd row is never fetched and cannot overrun the
    // arrays.
    while (count < TRAY_LIST_ENTRIES && (step = sqlite3_step(s.get())) == SQLITE_ROW) {
        const auto i = static_cast<std::size_t>(count++);
        set_wide(names[i], column_text(s.get(), 1));
        sizes[i] = static_cast<std::int16_t>(sqlite3_column_int(s.get(), 2));
        for (int k = 0; k < 3; ++k)
            values[i][static_cast<std::size_t>(k)] = static_cast<std::int16_t>(sqlite3_column_int(s.get(), 3 + k));
    }
    // With no entries, step holds the code that ended the loop at once: SQLITE_DONE for an empty
    // table, otherwise the read error.
    if (count == 0)
        return fail(step, 40);
    tray_names = names;
    tray_sizes = sizes;
    tray_model_values = values;
    tray_count = static_cast<std::uint8_t>(count);
    // Descriptor 149 belongs to parameter 150, which counts from 0: seven trays give a maximum of
    // 6, which tray_row turns into row 7. This pairing needs NUMERO to run from 1 without gaps.
    param_descriptors[149].MAX_VALUE = static_cast<std::int16_t>(count - 1);
}

// Works like load_tray_list, for the gas types: both arrays share one index, which is the value of
// parameter 137.
void load_gas_list()
{
    open_param_db();
    DbCloser closer(parameter_db);
    if (!parameter_db)
        return;
    Statement s;
    const int rc = db_prepare(parameter_db, kGases, s);
    if (rc != SQLITE_OK)
        return fail(rc, 42);
    std::array<WideText, GAS_LIST_ENTRIES> types{};
    std::array<WideText, GAS_LIST_ENTRIES> names{};
    int count = 0;
    int step = SQLITE_ROW;
    while (count < GAS_LIST_ENTRIES && (step = sqlite3_step(s.get())) == SQLITE_ROW) {
        const auto i = static_cast<std::size_t>(count++);
        set_wide(types[i], column_text(s.get(), 0));
        set_wide(names[i], column_text(s.get(), 1));
    }
    if (count == 0)
        return fail(step, 43);
    gas_type_names = types;
    gas_names = names;
    gas_count = static_cast<std::uint8_t>(count);
    // Descriptor 136 belongs to parameter 137; five gases allow the choices 0 to 4.
    param_descriptors[136].MAX_VALUE = static_cast<std::int16_t>(count - 1);
}

// Formats the limits of the gas chosen by parameter 137 into gas_info_text. On any failure the
// former text stays.
void format_gas_info()
{
    open_param_db();
    DbCloser closer(parameter_db);
    if (!parameter_db)
        return;
    Statement s;
    int rc = db_prepare(parameter_db, kGas, s);
    if (rc != SQLITE_OK)
        return fail(rc, 43);
    if ((rc = db_bind_int(s.get(), ":numero", gas_row())) != SQLITE_OK)
        return fail(rc, 44);
    rc = sqlite3_step(s.get());
    param_db_result = static_cast<std::int16_t>(rc);
    if (rc != SQLITE_ROW)
        return fail(rc, 45);
    const int co2_min = sqlite3_column_int(s.get(), 3);
    const int co2_max = sqlite3_column_int(s.get(), 4);
    const int co_max = sqlite3_column_int(s.get(), 5);
    // The CO2 limits are stored in tenths: 93 is printed as 9.3. The name is capped at 40 bytes in
    // the work buffer, and the whole sentence is cut to 40 units when widened.
    std::snprintf(text_work_buffer.data(), text_work_buffer.size(), "%.40s tra %d.%d e %d.%d CO<%dppm",
                  column_text(s.get(), 2), co2_min / 10, co2_min % 10, co2_max / 10, co2_max % 10, co_max);
    set_wide(gas_info_text, text_work_buffer.data());
}

// Looks up the sizes for burner_test_number, the chosen gas and model_code, and fills the two
// burner texts. Both texts keep their former content if the row cannot be read.
void format_burner_setup()
{
    open_param_db();
    DbCloser closer(parameter_db);
    if (!parameter_db)
        return;
    Statement s;
    int rc = db_prepare(parameter_db, kBurnerSizes, s);
    if (rc != SQLITE_OK)
        return fail(rc, 46);
    if ((rc = db_bind_int(s.get(), ":indicegas", burner_test_number)) != SQLITE_OK)
        return fail(rc, 47);
    if ((rc = db_bind_int(s.get(), ":tipogas", gas_row())) != SQLITE_OK)
        return fail(rc, 48);
    if ((rc = db_bind_text(s.get(), ":modello", model_code.data())) != SQLITE_OK)
        return fail(rc, 49);
    rc = sqlite3_step(s.get());
    param_db_result = static_cast<std::int16_t>(rc);
    if (rc != SQLITE_ROW)
        return fail(rc, 50);
    const int mix = sqlite3_column_int(s.get(), 0);
    const int orifice = sqlite3_column_int(s.get(), 1);
    // At its minimum, parameter 179 selects one line with both sizes, and the second text is
    // cleared so that no old orifice remains. At other values the first text asks for a MIX within
    // the CO2 range and only the orifice is given as a number. Sizes are in tenths of a
    // millimetre: 125 shows as 12.5.
    if (param(179) == param_descriptors[178].MIN_VALUE) {
        std::snprintf(text_work_buffer.data(), text_work_buffer.size(), "MIX %d.%d mm Diaframma %d.%d mm", mix / 10,
                      mix % 10, orifice / 10, orifice % 10);
        set_wide(burner_mix_text, text_work_buffer.data());
        burner_orifice_text.fill(0);
    } else {
        set_wide(burner_mix_text, "MIX to be in CO2 range");
        std::snprintf(text_work_buffer.data(), text_work_buffer.size(), "Diaframma %d.%dmm", orifice / 10,
                      orifice % 10);
        set_wide(burner_orifice_text, text_work_buffer.data());
    }
}

// Works in two stages: the burner rows of the chosen gas and model are read into a local array,
// then written as defaults and current values of the burner parameters. Nothing is changed unless
// at least one valid row was read. Values adjusted since the last call are overwritten.
void apply_burner_speeds()
{
    struct Speeds {
        int burner;
        int ignition, minimum, maximum;
    };
    std::array<Speeds, BURNER_ROWS> rows{};
    int kept = 0;
    // Stays 3 if only burners 1 and 2 have rows, becomes 1 when burner 3 has one and 0 when burner
    // 4 has one. Since rows come in rising order, burners 1 to 4 together end at 0.
    int count_code = 3;
    {
        // The connection lives only inside this block, so it is closed before the parameter writes
        // below begin.
        open_param_db();
        DbCloser closer(parameter_db);
        if (!parameter_db)
            return;
        Statement s;
        int rc = db_prepare(parameter_db, kBurnerSpeeds, s);
        if (rc != SQLITE_OK)
            return fail(rc, 51);
        if ((rc = db_bind_int(s.get(), ":tipogas", gas_row())) != SQLITE_OK)
            return fail(rc, 52);
        if ((rc = db_bind_text(s.get(), ":modello", model_code.data())) != SQLITE_OK)
            return fail(rc, 53);
        int read = 0;
        int step = SQLITE_ROW;
        while (read < BURNER_ROWS && (step = sqlite3_step(s.get())) == SQLITE_ROW) {
            // Refused rows count as well, so at most five rows are read and kept can never pass
            // the end of the array.
            ++read;
            const int b = sqlite3_column_int(s.get(), 0);
            // Burner 0 would lead to parameters 147 to 149, and burner 5 to 167, which holds the
            // count code set below.
            if (b < 1 || b > 4) {
                // Its parameters would be another burner's or none at all.
                std::fprintf(stderr, "Burner row %d refused: burners are 1 to 4\n", b);
                continue;
            }
            // The division drops the remainder: a stored 2550 becomes 25.
            rows[static_cast<std::size_t>(kept++)] = {b, sqlite3_column_int(s.get(), 1) / 100,
                                                      sqlite3_column_int(s.get(), 2) / 100,
                                                      sqlite3_column_int(s.get(), 3) / 100};
            if (b == 3)
                count_code = 1;
            else if (b == 4)
                count_code = 0;
        }
        if (kept == 0)
            return fail(step, 54);
    }
    // Index 166 is parameter 167, as the tables count from 0 and the parameters from 1.
    param_values[166] = static_cast<std::int16_t>(count_code);
    (void)set_param_value(167, count_code);
    for (int r = 0; r < kept; ++r) {
        const Speeds &row = rows[static_cast<std::size_t>(r)];
        // Each burner has a stride of four parameters and uses the first three, for ignition,
        // minimum and maximum: burner 1 gets 151 to 153, burner 2 gets 155 to 157, burner 4 gets
        // 163 to 165. Parameters 154, 158 and 162 are not touched.
        const int first = 147 + 4 * row.burner;
        const int speeds[3] = {row.ignition, row.minimum, row.maximum};
        for (int k = 0; k < 3; ++k) {
            // Up to four distinct burners mean two dozen parameter writes or more in one call, so
            // the watchdog is kicked along the way.
            kick();
            const int number = first + k;
            param_descriptors[static_cast<std::size_t>(number - 1)].DEFAULT_VALUE = static_cast<std::int16_t>(speeds[k]);
            (void)set_param_default(number, speeds[k]);
        }
        for (int k = 0; k < 3; ++k) {
            const int number = first + k;
            param_values[static_cast<std::size_t>(number - 1)] = static_cast<std::int16_t>(speeds[k]);
            (void)set_param_value(number, speeds[k]);
        }
    }
}

// The buffer is emptied first and then holds the stored password or the level's default. Each
// failure path still supplies the default, so a missing database does not leave levels 1 to 4
// without one; a level outside that range gets an empty buffer.
void load_password(std::uint8_t level)
{
    password_buffer.fill(0);
    const bool known_level = level >= 1 && level <= PASSWORD_LEVELS;
    const auto use_default = [&] {
        if (known_level)
            set_wide(password_buffer, setting_of_level("default", level).c_str());
    };
    open_param_db();
    DbCloser closer(parameter_db);
    if (!parameter_db)
        return use_default();
    Statement s;
    int rc = db_prepare(parameter_db, kLoadPassword, s);
    if (rc != SQLITE_OK) {
        fail(rc, 22);
        return use_default();
    }
    if ((rc = db_bind_int(s.get(), ":numero", level)) != SQLITE_OK) {
        fail(rc, 23);
        return use_default();
    }
    rc = sqlite3_step(s.get());
    param_db_result = static_cast<std::int16_t>(rc);
    if (rc != SQLITE_ROW) {
        // param_db_result tells the cases apart: SQLITE_DONE means that the level has no row,
        // another code that the read itself failed.
        fail(rc, PASSWORD_NO_ROW_STEP);
        return use_default();
    }
    db_column_text16(s.get(), 0, password_buffer.data(), WIDE_TEXT_UNITS);
    // A level-4 password equal to the retired one is replaced by the default, in the buffer only;
    // the stored row is not changed.
    if (level == 4) {
        const std::string retired = setting_of_level("retired", 4);
        WideText retired_text{};
        set_wide(retired_text, retired.c_str());
        // Without a retired setting the comparison must not count, because an empty text would
        // equal an empty stored password.
        if (!retired.empty() && wide_compare(password_buffer.data(), retired_text.data()) == 0)
            use_default();
    }
}

void save_password(std::int32_t level, const char16_t *text)
{
    // A bad level or a null text is refused before the database is opened, and recorded under the
    // binding step.
    if (level < 1 || level > PASSWORD_LEVELS || text == nullptr) {
        fail(SQLITE_RANGE, 23);
        return;
    }
    open_param_db();
    DbCloser closer(parameter_db);
    if (!parameter_db)
        return;
    const int units = wide_len(text);
    // Tries the UPDATE first and turns to the INSERT only if no row was changed. Both statements
    // use the same two parameter names, so one binding sequence serves both.
    for (const char *statement : {kSavePassword, kAddPassword}) {
        Statement s;
        int rc = db_prepare(parameter_db, statement, s);
        if (rc != SQLITE_OK)
            return fail(rc, 22);
        if ((rc = db_bind_text16(s.get(), ":passwd", text, units)) != SQLITE_OK ||
            (rc = db_bind_int(s.get(), ":numero", level)) != SQLITE_OK)
            return fail(rc, 23);
        if (!step_done(s.get(), 24))
            return;
        // An UPDATE that found no row of the level has stored nothing yet.
        if (sqlite3_changes(parameter_db) > 0) {
            // SQLite counts matched rows as changed even when the new value equals the old, so
            // saving the same password again ends here and does not add a second row.
            flag_copia_db |= BACKUP_PARAMS;
            return;
        }
    }
    // Reached only when both statements completed but neither stored a row; it is reported as a
    // failure so that the caller does not take it for success.
    fail(SQLITE_DONE, 24);
}

// Goes through save_password, so a missing level-3 row is added and the backup is marked.
// password_buffer is not refreshed.
void reset_user_password()
{
    WideText text{};
    set_wide(text, setting_of_level("default", 3).c_str());
    save_password(3, text.data());
}

bool service_code_matches(const char16_t *text)
{
    const std::string code = install_setting("service_code");
    // Without this test an unset code would match an empty entry.
    if (code.empty() || text == nullptr)
        return false;
    WideText wide{};
    // The code gets the same widening as other texts, so only its first 40 characters take part in
    // the comparison.
    set_wide(wide, code.c_str());
    return wide_compare(text, wide.data()) == 0;
}
