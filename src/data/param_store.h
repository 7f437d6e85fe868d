// param_store.h - the 311 numbered parameters of "/database/parametri.db".
//
// The values live in param_values (parameter n is entry n-1, in the unit of
// display) and their descriptors in param_descriptors; every subsystem reads
// them directly. Editors write single values back one by one. On top sit the
// parameter list view, the MOD_PARAMETRI override cascades (persistent, and
// temporary with an undo table), the Celsius/Fahrenheit conversion, and the
// two background jobs that save the machine configuration and convert the
// units in a child process. The database is installed, never created here.
#pragma once

#include "frame/wide_text.h"

#include <array>
#include <cstdint>
#include <sqlite3.h>

inline constexpr int PARAM_COUNT = 311;
inline constexpr int PARAM_DISPLAY_ROWS = 312;
inline constexpr int OVERRIDE_ROWS_PER_COMBINATION = 101;
inline constexpr int OVERRIDE_UNDO_ENTRIES = 100;

// The DEC flag byte of a parameter.
inline constexpr std::uint8_t DEC_ONE_DECIMAL = 0x01;
inline constexpr std::uint8_t DEC_EDIT_LOCK = 0x04;
inline constexpr std::uint8_t DEC_TEMPERATURE = 0x08;
inline constexpr std::uint8_t DEC_TEMP_DIFFERENCE = 0x20;
inline constexpr std::uint8_t DEC_FAHRENHEIT = 0x40;
inline constexpr std::uint8_t DEC_USER_PARAM = 0x80;

// Background jobs of this module (job_code values).
inline constexpr std::uint8_t JOB_CONVERT_UNITS = 7;
inline constexpr std::uint8_t JOB_SAVE_CONFIG_CELSIUS = 13;
inline constexpr std::uint8_t JOB_SAVE_CONFIG_FAHRENHEIT = 14;
inline constexpr std::uint8_t JOB_SAVE_CONFIG_NEW_UNIT = 19;

struct ParamDescriptor {
    std::uint8_t DEC;
    std::uint8_t UNITA_MISURA;
    std::int16_t DEFAULT_VALUE; // Celsius for temperatures
    std::int16_t MIN_VALUE;
    std::int16_t MAX_VALUE;
    std::int16_t INDICE_UTENTE;
};

struct ParamDisplayRow {
    WideText name;      // the LINGUA_PARAMETRI name
    std::int16_t index; // NUMERO - 1
};

struct OverrideUndoEntry {
    std::int16_t index;
    std::int16_t old_default;
    std::int16_t old_value;
};

// Schema and user versions: 0/1 parametri.db, 2/3 the maker's recipes,
// 4/5 lingue.db, 6/7 the user recipes.
using DbVersionRecord = std::array<std::uint32_t, 8>;
extern DbVersionRecord db_versions;

extern std::array<std::int16_t, PARAM_COUNT> param_values;

// Parameter n (1 to PARAM_COUNT) in the unit of display.
inline std::int16_t param(int number) { return param_values[static_cast<std::size_t>(number - 1)]; }
extern std::array<ParamDescriptor, PARAM_COUNT> param_descriptors;
extern std::array<ParamDisplayRow, PARAM_DISPLAY_ROWS> param_display_rows;
extern std::int16_t param_row_count;

// Display-row numbers that the parameter list shows, and the mask of the last
// build that found rows.
extern std::array<std::int16_t, PARAM_DISPLAY_ROWS> param_view;
extern std::int16_t param_view_count;
extern std::int16_t param_view_mask;
extern bool param_view_mask_valid;

extern std::array<OverrideUndoEntry, OVERRIDE_UNDO_ENTRIES> override_undo;
extern std::int16_t override_undo_count;

// Status of "parametri.db".
extern sqlite3 *parameter_db;
extern std::int16_t param_db_result;
extern std::int16_t param_db_error; // 0 ok, 4 the file cannot be opened, 19 a statement failed
extern std::uint8_t param_db_step;

inline constexpr std::int16_t PARAM_DB_OPEN_FAILED = 4;
inline constexpr std::int16_t PARAM_DB_STATEMENT_FAILED = 19;

// Opens "/database/parametri.db" into parameter_db (the caller closes it).
void open_param_db();
void load_parameters();
// The code whose names the load uses: the current language's when it has
// exactly 311 names, else "IT".
const char *select_param_name_language();
std::int16_t build_param_view(std::int16_t mask);

// Database writes of one parameter; memory is the caller's. 0 on success.
int set_param_value(std::int32_t number, std::int32_t value);
int set_param_default(std::int32_t number, std::int32_t value);
int set_param_dec(std::int32_t number, std::int32_t flags);

void ensure_washing_column();
void apply_overrides(std::uint8_t boiler, std::uint8_t gas, std::int32_t model, std::uint8_t persist,
                     std::uint8_t washing);
void apply_all_overrides(std::uint8_t boiler, std::uint8_t gas, std::int32_t model, std::uint8_t washing);
void apply_temporary_overrides(std::uint8_t gas, std::int32_t model, std::uint8_t washing);
void undo_overrides();

// A Celsius value in the unit of display (unit flag: the low byte of P76,
// non-zero for Celsius), and the inverse.
std::int16_t c_to_display(std::int16_t value, std::uint8_t dec_flags, std::uint8_t unit_flag);
std::int16_t f_to_c(std::int16_t value, std::uint8_t unit_flag);

void reset_six_steps();
void compute_six_step_values();
void convert_units();

// The two background jobs: -1 when fork fails, else the watchdog result in
// the parent; the child never returns.
std::int32_t save_configuration_job();
std::int32_t convert_units_job();
