// param_db_update.h - changes to main's parameter and counter databases
// during an update: the SQL scripts of the stick, the APPEND merge of a new
// parameter database, the override cascade of MOD_PARAMETRI and the unit of
// the temperature parameters.
//
// Every change is made on a working copy in "/var/tmp" and installed over
// the live file (written beside it and renamed) only when all of it
// succeeded, so the installed database is always either the old one or the
// whole new one. The scripts run with no other database attachable, so they
// can reach only their working copy. param_table is indexed by parameter
// number - 1 and never written beyond its 400 rows, whatever the database
// holds.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <sqlite3.h>

// One parameter as the updater keeps it: 18 bytes, packed.
struct [[gnu::packed]] ParamRow {
    std::uint8_t DEC;
    std::uint8_t UNITA_MISURA;
    std::int32_t DEFAULT_VALUE;
    std::int32_t MIN_VALUE;
    std::int32_t MAX_VALUE;
    std::int32_t SET_VALUE;
};
static_assert(sizeof(ParamRow) == 18);

inline constexpr int PARAM_TABLE_ROWS = 400;

// Bits of a parameter's DEC byte.
enum : std::uint8_t {
    DEC_TEMPERATURE = 0x08,     // an absolute temperature
    DEC_TEMP_DIFFERENCE = 0x20, // a temperature difference
    DEC_FAHRENHEIT = 0x40,      // the stored SET_VALUE is in Fahrenheit
};

inline constexpr const char *PARAM_FLASH_DB = "/var/tmp/param_flash.db"; // the installed file, being changed
inline constexpr const char *PARAM_COPY_DB = "/var/tmp/param_copy.db";   // the new file of the update
inline constexpr const char *CONF_FLASH_DB = "/var/tmp/conf_macchina_flash.db";
inline constexpr int SCRIPT_LINE_BYTES = 1024; // a read takes at most 1023 characters

extern std::array<ParamRow, PARAM_TABLE_ROWS> param_table;
extern std::array<std::uint8_t, PARAM_TABLE_ROWS> param_loaded; // 1 where the last load found the parameter
extern int param_count;                                          // parameters the last load found
// Rows of PARAMETRI that set_param_value and set_param_dec changed since the count was cleared.
extern int param_rows_changed;

// Runs "upd_p_db.sql" on the edition's parameter database ("parametri.db",
// edition 1 "parametri_a.db"): the lines run, or -1.
int run_param_script(int edition);
// Runs "CleanCounters.sql" on "conf_macchina.db" (edition 1 "conf_macchina_a.db").
int run_clean_counters_script(int edition);
// The APPEND merge of the update's parameter database; 0 or -1.
int merge_param_db(int edition);

// The parameters of "/var/tmp/param_flash.db" (oven type 1, Italian names)
// into param_table; 0, or -1 when the query failed.
int load_param_table();
// Brings the temperature parameters to the unit P76 selects and keeps the
// marker "/database/fornoUSA" in step.
void convert_param_units();
// One combination of MOD_PARAMETRI applied: 1 when rows were applied in
// full, 0 when a statement failed, `status` unchanged when it has no row.
int apply_override_rows(int boiler, int gas, int model, int status, int washing);
// The 16 combinations from the general to the specific.
int apply_override_cascade(int boiler, int gas, int model, int washing);
// Schema updates of a working copy (param_flash.db unless named).
int ensure_washing_column(const char *board_db = PARAM_FLASH_DB);
int ensure_inverter_table();
// One parameter's SET_VALUE or DEC in "/var/tmp/param_flash.db"; the SQLite result.
int set_param_value(int number, int value);
int set_param_dec(int number, int dec);
// Formats a statement with SQLite's printf ("%q" quotes a text), runs it and
// frees it; the SQLite result.
int db_exec_fmt(sqlite3 *db, const char *format, ...);

// The value of a temperature parameter in Fahrenheit (rounded half away
// from zero); other values unchanged.
int to_fahrenheit(int celsius, std::uint8_t dec);

// One line of a script: at most 1023 characters up to a line feed, which is
// dropped; a read that meets the end of the file at once gives an empty line.
// -1 once the end of the file was seen by an earlier read (or a read
// failed): then there is no line; 0 otherwise.
int read_text_line(std::FILE *file, char (&line)[SCRIPT_LINE_BYTES]);
// The lines of a script as the runners read them; -1 when it cannot be read.
int count_script_lines(const char *board_file);
// The same after copying the script from the stick (not in package mode);
// -1 when it cannot be copied or read.
int count_param_script_lines();
int count_clean_counters_lines();
