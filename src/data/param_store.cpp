// param_store.cpp - loading, writing, overriding and converting the parameters.
//
// Every database operation opens "/database/parametri.db", runs its statement
// and closes it on every path; a failed statement records error 19 and its
// step. Values are always bound. param_values and param_descriptors only ever
// change inside their 311 entries: rows that name another parameter are shown
// in the list but never stored. The temporary override cascade keeps, for each
// parameter it touches, the value from before the cascade, and never writes
// past its undo table: an override that could not be undone is not applied.
// A SET_VALUE that this module writes is in Fahrenheit exactly when the
// parameter's DEC_FAHRENHEIT bit is set. Every load that read parameters and
// every value written asks the relay link for the burner and fan setup
// requests, so that the relay board always runs on the values in force.
#include "data/param_store.h"

#include "control/relay_link.h"
#include "data/db_support.h"
#include "data/language_tables.h"
#include "data/machine_state.h"
#include "data/nameplate.h"
#include "frame/device_helpers.h"
#include "frame/wide_text.h"
#include "platform/shell.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/screen_kit.h"
#include "statemachine/job_pages.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

DbVersionRecord db_versions{};
std::array<std::int16_t, PARAM_COUNT> param_values{};
std::array<ParamDescriptor, PARAM_COUNT> param_descriptors{};
std::array<ParamDisplayRow, PARAM_DISPLAY_ROWS> param_display_rows{};
std::int16_t param_row_count = 0;
std::array<std::int16_t, PARAM_DISPLAY_ROWS> param_view{};
std::int16_t param_view_count = 0;
std::int16_t param_view_mask = 0;
bool param_view_mask_valid = false;
std::array<OverrideUndoEntry, OVERRIDE_UNDO_ENTRIES> override_undo{};
std::int16_t override_undo_count = 0;
sqlite3 *parameter_db = nullptr;
std::int16_t param_db_result = 0;
std::int16_t param_db_error = 0;
std::uint8_t param_db_step = 0;

namespace {

constexpr const char *kParamDbFile = "/database/parametri.db";
constexpr const char *kFallbackLanguage = "IT";

constexpr const char *kSchemaVersion = "PRAGMA schema_version;";
constexpr const char *kUserVersion = "PRAGMA user_version;";
constexpr const char *kLoad =
    "SELECT PARAMETRI.NUMERO, DEFAULT_VALUE, MIN_VALUE, MAX_VALUE, UNITA_MISURA, SET_VALUE, "
    "LINGUA_PARAMETRI.NOME, DEC, INDICE_UTENTE FROM PARAMETRI, LINGUA_PARAMETRI WHERE TIPO_FORNO=:tipo AND "
    "LINGUA_PARAMETRI.LINGUA=:lingua AND LINGUA_PARAMETRI.NUMERO=PARAMETRI.NUMERO ORDER BY INDICE_VIS;";
constexpr const char *kNameCount = "SELECT COUNT (*) FROM LINGUA_PARAMETRI WHERE LINGUA=:lingua;";
constexpr const char *kSetValue = "UPDATE PARAMETRI SET SET_VALUE=:valore WHERE NUMERO=:parametro;";
constexpr const char *kSetDefault = "UPDATE PARAMETRI SET DEFAULT_VALUE=:valore WHERE NUMERO=:parametro;";
constexpr const char *kSetDec = "UPDATE PARAMETRI SET DEC=:dec WHERE NUMERO=:parametro;";
constexpr const char *kWashingColumnTest = "SELECT LAVAGGIO FROM MOD_PARAMETRI;";
constexpr const char *kWashingColumnAdd = "ALTER TABLE MOD_PARAMETRI ADD LAVAGGIO INT(5) DEFAULT 0;";
constexpr const char *kOverrides =
    "SELECT * FROM MOD_PARAMETRI WHERE BOILER=:boiler AND GAS=:gas AND MODELLO=:modello AND LAVAGGIO=:lavaggio;";

// The columns of the load statement.
enum LoadColumn { kNumero, kDefault, kMin, kMax, kUnit, kSetValueColumn, kName, kDec, kUserIndex };
// The columns of MOD_PARAMETRI read by position.
constexpr int kOverrideNumber = 4;
constexpr int kOverrideValue = 5;

// The configuration save stores these parameters, in this order.
constexpr int kConfigurationParams[] = {129, 76, 47, 46, 137, 150, 235, 179, 171, 218, 249, 284, 168};
constexpr std::int16_t kSixSteps[6] = {500, 680, 860, 1040, 1220, 1400};

void kick() { (void)watchdog_command(WATCHDOG_KICK); }

std::uint8_t unit_flag() { return static_cast<std::uint8_t>(param(76) & 0xff); }

// The unit of an override value: Fahrenheit only while the display is in
// Fahrenheit and the parameter's stored value is too. Between a change of
// P76 and the conversion of the database (the configuration save child) the
// value stays Celsius, so that the conversion that follows turns it into
// Fahrenheit once, and a stored SET_VALUE is always in the unit its DEC says.
std::uint8_t value_unit_flag(std::uint8_t dec)
{
    return unit_flag() == 0 && (dec & DEC_FAHRENHEIT) != 0 ? 0 : 1;
}

void fail(int rc, std::uint8_t step)
{
    param_db_result = static_cast<std::int16_t>(rc);
    param_db_error = PARAM_DB_STATEMENT_FAILED;
    param_db_step = step;
}

// One PRAGMA into a db_versions entry; false when it cannot be prepared.
bool read_version(const char *text, std::size_t entry)
{
    Statement s;
    const int rc = db_prepare(parameter_db, text, s);
    if (rc != SQLITE_OK) {
        fail(rc, 7);
        return false;
    }
    db_versions[entry] = 0;
    if (sqlite3_step(s.get()) == SQLITE_ROW)
        db_versions[entry] = static_cast<std::uint32_t>(sqlite3_column_int64(s.get(), 0));
    return true;
}

// The UPDATE of one column of one parameter, with its step numbers.
int update_param(const char *text, const char *value_name, std::int32_t number, std::int32_t value,
                 std::uint8_t step_prepare, std::uint8_t step_value, std::uint8_t step_number, std::uint8_t step_step)
{
    open_param_db();
    DbCloser closer(parameter_db);
    if (!parameter_db)
        return -1;
    Statement s;
    int rc = db_prepare(parameter_db, text, s);
    if (rc != SQLITE_OK) {
        fail(rc, step_prepare);
        return -1;
    }
    rc = db_bind_int(s.get(), value_name, value);
    if (rc != SQLITE_OK) {
        fail(rc, step_value);
        return -1;
    }
    rc = db_bind_int(s.get(), ":parametro", number);
    if (rc != SQLITE_OK) {
        fail(rc, step_number);
        return -1;
    }
    rc = sqlite3_step(s.get());
    param_db_result = static_cast<std::int16_t>(rc);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        fail(rc, step_step);
        return -1;
    }
    flag_copia_db |= BACKUP_PARAMS;
    return 0;
}

bool marker_present() { return shell_run("ls /database/fornoUSA >/var/tmp/empty") == 0; }

// The undo entry of a parameter, or -1.
int undo_entry_of(int index)
{
    for (int e = 0; e < override_undo_count; ++e)
        if (override_undo[e].index == index)
            return e;
    return -1;
}

// The relay board gets its burner and fan setup from the values in force.
void request_board_setup()
{
    send_burner_setup = 1;
    send_fan_setup = 1;
}

std::int16_t round_tenths(int t) { return static_cast<std::int16_t>(t >= 0 ? (t + 5) / 10 : (t - 5) / 10); }

} // namespace

void open_param_db()
{
    param_db_error = 0;
    const int rc = db_open_installed(kParamDbFile, parameter_db);
    param_db_result = static_cast<std::int16_t>(rc);
    if (rc != SQLITE_OK)
        param_db_error = PARAM_DB_OPEN_FAILED;
}

const char *select_param_name_language()
{
    if (current_language >= language_count || current_language >= LANGUAGE_LIST_ENTRIES)
        return kFallbackLanguage;
    const char *code = language_list[current_language].code.data();
    open_param_db();
    DbCloser closer(parameter_db);
    if (!parameter_db)
        return kFallbackLanguage;
    Statement s;
    if (db_prepare(parameter_db, kNameCount, s) != SQLITE_OK)
        return kFallbackLanguage;
    if (db_bind_text(s.get(), ":lingua", code) != SQLITE_OK)
        return kFallbackLanguage;
    if (sqlite3_step(s.get()) != SQLITE_ROW)
        return kFallbackLanguage;
    return sqlite3_column_int(s.get(), 0) == PARAM_COUNT ? code : kFallbackLanguage;
}

void load_parameters()
{
    // The name language is chosen first: it is an operation of its own on the file.
    const char *language = select_param_name_language();
    kick();
    open_param_db();
    {
        DbCloser closer(parameter_db);
        if (!parameter_db)
            return;
        if (!read_version(kSchemaVersion, 0) || !read_version(kUserVersion, 1))
            return;
        Statement s;
        int rc = db_prepare(parameter_db, kLoad, s);
        if (rc != SQLITE_OK)
            return fail(rc, 7);
        rc = db_bind_int(s.get(), ":tipo", 1);
        if (rc != SQLITE_OK)
            return fail(rc, 8);
        rc = db_bind_text(s.get(), ":lingua", language);
        if (rc != SQLITE_OK)
            return fail(rc, 8);
        kick();
        rc = sqlite3_step(s.get());
        param_db_result = static_cast<std::int16_t>(rc);
        if (rc != SQLITE_ROW) {
            // An empty result loads nothing; a failing step is an error.
            if (rc != SQLITE_DONE)
                fail(rc, 9);
            return;
        }
        int r = 0;
        while (rc == SQLITE_ROW && r < PARAM_DISPLAY_ROWS) {
            kick();
            sqlite3_stmt *row = s.get();
            const int i = sqlite3_column_int(row, kNumero) - 1;
            if (i >= 0 && i < PARAM_COUNT) {
                ParamDescriptor &d = param_descriptors[static_cast<std::size_t>(i)];
                d.DEFAULT_VALUE = static_cast<std::int16_t>(sqlite3_column_int(row, kDefault));
                d.MIN_VALUE = static_cast<std::int16_t>(sqlite3_column_int(row, kMin));
                d.MAX_VALUE = static_cast<std::int16_t>(sqlite3_column_int(row, kMax));
                d.UNITA_MISURA = static_cast<std::uint8_t>(sqlite3_column_int(row, kUnit));
                d.DEC = static_cast<std::uint8_t>(sqlite3_column_int(row, kDec));
                d.INDICE_UTENTE = static_cast<std::int16_t>(sqlite3_column_int(row, kUserIndex));
                param_values[static_cast<std::size_t>(i)] =
                    static_cast<std::int16_t>(sqlite3_column_int(row, kSetValueColumn));
            }
            const auto *name = reinterpret_cast<const char *>(sqlite3_column_text(row, kName));
            ParamDisplayRow &display = param_display_rows[static_cast<std::size_t>(r)];
            wide_copy(display.name, to_wide(name ? name : ""));
            display.index = static_cast<std::int16_t>(i);
            ++r;
            rc = sqlite3_step(s.get());
            param_db_result = static_cast<std::int16_t>(rc);
        }
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            fail(rc, 9);
        param_row_count = static_cast<std::int16_t>(r);
        request_board_setup();
        override_undo_count = 0;
        // The rows and flags may have changed: the cached list view indexes them.
        param_view_mask_valid = false;
        param_view_count = 0;
        s.reset();
        select_wash_program_texts();
    }
    // The passwords keep the status of this file.
    const std::int16_t error = param_db_error;
    const std::uint8_t step = param_db_step;
    load_password(4);
    level4_password = password_buffer;
    load_password(1);
    // A level without a stored row has its default password: that is no
    // error of the load. A password statement that fails is one.
    if (param_db_error == 0 || param_db_step == PASSWORD_NO_ROW_STEP) {
        param_db_error = error;
        param_db_step = step;
    }
}

std::int16_t build_param_view(std::int16_t mask)
{
    if (param_view_mask_valid && mask == param_view_mask && param_view_count != 0)
        return param_view_count;
    std::int16_t count = 0;
    for (int r = 0; r < param_row_count && r < PARAM_DISPLAY_ROWS; ++r) {
        const int i = param_display_rows[static_cast<std::size_t>(r)].index;
        const std::uint8_t dec = i >= 0 && i < PARAM_COUNT ? param_descriptors[static_cast<std::size_t>(i)].DEC : 0;
        if (mask == 0 || (dec & mask) != 0)
            param_view[static_cast<std::size_t>(count++)] = static_cast<std::int16_t>(r);
    }
    param_view_count = count;
    if (count != 0) {
        param_view_mask = mask;
        param_view_mask_valid = true;
    }
    return count;
}

int set_param_value(std::int32_t number, std::int32_t value)
{
    const int result = update_param(kSetValue, ":valore", number, value, 12, 13, 15, 16);
    if (result == 0)
        request_board_setup();
    return result;
}

int set_param_default(std::int32_t number, std::int32_t value)
{
    return update_param(kSetDefault, ":valore", number, value, 17, 18, 20, 21);
}

int set_param_dec(std::int32_t number, std::int32_t flags)
{
    return update_param(kSetDec, ":dec", number, flags, 12, 13, 15, 16);
}

void ensure_washing_column()
{
    kick();
    open_param_db();
    DbCloser closer(parameter_db);
    if (!parameter_db)
        return;
    {
        Statement test;
        if (db_prepare(parameter_db, kWashingColumnTest, test) == SQLITE_OK)
            return;
    }
    Statement add;
    int rc = db_prepare(parameter_db, kWashingColumnAdd, add);
    if (rc != SQLITE_OK)
        return fail(rc, 26);
    rc = sqlite3_step(add.get());
    param_db_result = static_cast<std::int16_t>(rc);
    if (rc != SQLITE_DONE)
        fail(rc, 26);
}

void apply_overrides(std::uint8_t boiler, std::uint8_t gas, std::int32_t model, std::uint8_t persist,
                     std::uint8_t washing)
{
    struct Override {
        int index;
        std::int16_t value;
    };
    std::array<Override, OVERRIDE_ROWS_PER_COMBINATION> rows{};
    int count = 0;
    kick();
    open_param_db();
    {
        DbCloser closer(parameter_db);
        if (!parameter_db)
            return;
        Statement s;
        if (db_prepare(parameter_db, kOverrides, s) != SQLITE_OK)
            return;
        (void)db_bind_int(s.get(), ":boiler", boiler);
        (void)db_bind_int(s.get(), ":gas", gas);
        (void)db_bind_int(s.get(), ":modello", model);
        if (db_bind_int(s.get(), ":lavaggio", washing) != SQLITE_OK)
            return;
        while (count < OVERRIDE_ROWS_PER_COMBINATION && sqlite3_step(s.get()) == SQLITE_ROW) {
            rows[static_cast<std::size_t>(count)].index = sqlite3_column_int(s.get(), kOverrideNumber) - 1;
            rows[static_cast<std::size_t>(count)].value =
                static_cast<std::int16_t>(sqlite3_column_int(s.get(), kOverrideValue));
            ++count;
        }
    }
    for (int e = 0; e < count; ++e) {
        kick();
        const int i = rows[static_cast<std::size_t>(e)].index;
        const std::int16_t v = rows[static_cast<std::size_t>(e)].value;
        if (i < 0 || i >= PARAM_COUNT)
            continue; // names no parameter
        ParamDescriptor &d = param_descriptors[static_cast<std::size_t>(i)];
        std::int16_t &value = param_values[static_cast<std::size_t>(i)];
        if (persist == 0 && undo_entry_of(i) < 0) {
            // The first entry of a parameter holds its value from before the cascade.
            if (override_undo_count >= OVERRIDE_UNDO_ENTRIES)
                continue;
            override_undo[static_cast<std::size_t>(override_undo_count++)] = {static_cast<std::int16_t>(i),
                                                                               d.DEFAULT_VALUE, value};
        }
        d.DEFAULT_VALUE = v;
        value = c_to_display(v, d.DEC, value_unit_flag(d.DEC));
        if (persist != 0) {
            (void)set_param_value(i + 1, value);
            (void)set_param_default(i + 1, v);
        }
    }
}

void apply_all_overrides(std::uint8_t boiler, std::uint8_t gas, std::int32_t model, std::uint8_t washing)
{
    ensure_washing_column();
    for (const std::uint8_t w : {std::uint8_t{0}, washing}) {
        apply_overrides(0, 0, 0, 1, w);
        apply_overrides(0, 0, model, 1, w);
        apply_overrides(0, gas, 0, 1, w);
        apply_overrides(0, gas, model, 1, w);
        apply_overrides(boiler, 0, 0, 1, w);
        apply_overrides(boiler, 0, model, 1, w);
        apply_overrides(boiler, gas, 0, 1, w);
        apply_overrides(boiler, gas, model, 1, w);
    }
}

void apply_temporary_overrides(std::uint8_t gas, std::int32_t model, std::uint8_t washing)
{
    override_undo_count = 0;
    ensure_washing_column();
    for (const std::uint8_t w : {std::uint8_t{0}, washing}) {
        apply_overrides(2, 0, 0, 0, w);
        apply_overrides(2, 0, model, 0, w);
        apply_overrides(2, gas, 0, 0, w);
        apply_overrides(2, gas, model, 0, w);
    }
}

void undo_overrides()
{
    for (int e = 0; e < override_undo_count && e < OVERRIDE_UNDO_ENTRIES; ++e) {
        const OverrideUndoEntry &u = override_undo[static_cast<std::size_t>(e)];
        if (u.index < 0 || u.index >= PARAM_COUNT)
            continue;
        param_descriptors[static_cast<std::size_t>(u.index)].DEFAULT_VALUE = u.old_default;
        param_values[static_cast<std::size_t>(u.index)] = u.old_value;
    }
}

std::int16_t c_to_display(std::int16_t value, std::uint8_t dec_flags, std::uint8_t unit_flag)
{
    if (unit_flag != 0)
        return value;
    if (dec_flags & DEC_TEMPERATURE)
        return round_tenths(18 * value + 320);
    if (dec_flags & DEC_TEMP_DIFFERENCE)
        return round_tenths(18 * value);
    return value;
}

std::int16_t f_to_c(std::int16_t value, std::uint8_t unit_flag)
{
    if (unit_flag != 0)
        return value;
    return round_tenths((50 * value - 1600) / 9);
}

void reset_six_steps()
{
    for (int k = 0; k < 6; ++k)
        param_values[static_cast<std::size_t>(172 + k)] = kSixSteps[k];
    for (int k = 0; k < 6; ++k)
        (void)set_param_value(173 + k, kSixSteps[k]);
}

void compute_six_step_values()
{
    const int factor = param(171) == 2 ? 2 : 1;
    for (int k = 0; k < 6; ++k)
        six_step_values[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(kSixSteps[k] * factor);
}

void convert_units()
{
    const bool to_fahrenheit = param(76) == 0;
    for (int i = 0; i < PARAM_COUNT; ++i) {
        kick();
        ParamDescriptor &d = param_descriptors[static_cast<std::size_t>(i)];
        if ((d.DEC & (DEC_TEMPERATURE | DEC_TEMP_DIFFERENCE)) == 0)
            continue;
        if (to_fahrenheit) {
            if (d.DEC & DEC_FAHRENHEIT)
                continue;
            d.DEC = static_cast<std::uint8_t>(d.DEC | DEC_FAHRENHEIT);
            (void)set_param_dec(i + 1, d.DEC);
            const std::int16_t old = param_values[static_cast<std::size_t>(i)];
            const std::int16_t f = c_to_display(old, d.DEC, 0);
            (void)set_param_value(i + 1, f);
            std::printf("Far %d %d %d %d\n", old, i, f, d.DEC);
        } else {
            d.DEC = static_cast<std::uint8_t>(d.DEC & ~DEC_FAHRENHEIT);
            (void)set_param_dec(i + 1, d.DEC);
            (void)set_param_value(i + 1, d.DEFAULT_VALUE);
        }
    }
    if (to_fahrenheit) {
        if (!marker_present())
            (void)shell_run("touch /database/fornoUSA");
    } else {
        (void)shell_run("rm /database/fornoUSA");
    }
}

std::int32_t save_configuration_job()
{
    popup_offset_x = 0;
    popup_offset_y = 0;
    wide_copy(text_slots[1], string_table[269].data());
    text_slots[2][0] = 0;
    text_slots[3][0] = 0;
    show_message_box(746, -1, 1, 0);
    refresh_page();
    // Nothing buffered may be written twice, by the parent and by the child.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    job_pid = pid;
    if (pid < 0) {
        std::perror("The fork failed!");
        return -1;
    }
    if (pid == 0) {
        for (const int number : kConfigurationParams)
            (void)set_param_value(number, param(number));
        apply_all_overrides(static_cast<std::uint8_t>(param(46) + 1), static_cast<std::uint8_t>(param(47) + 1),
                            param(235), static_cast<std::uint8_t>(param(218) + 1));
        if (job_code == JOB_SAVE_CONFIG_NEW_UNIT) {
            convert_units();
        } else if (job_code == JOB_SAVE_CONFIG_FAHRENHEIT) {
            if (!marker_present()) {
                param_values[75] = 1; // back to Celsius first
                convert_units();
                param_values[75] = 0;
            }
            convert_units();
        }
        std::fflush(stdout);
        _exit(0);
    }
    screen_code = SCREEN_JOB_WAIT;
    return watchdog_command(WATCHDOG_KICK);
}

std::int32_t convert_units_job()
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    job_pid = pid;
    if (pid < 0) {
        std::perror("The fork failed!");
        return -1;
    }
    if (pid == 0) {
        convert_units();
        std::fflush(stdout);
        _exit(0);
    }
    screen_code = SCREEN_JOB_WAIT;
    return watchdog_command(WATCHDOG_KICK);
}
