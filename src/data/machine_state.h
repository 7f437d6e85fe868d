// machine_state.h - everything about the oven that must survive a power failure.
//
// machine_state is loaded once at start-up from two installed databases and
// each group is written back by its own save: "/database/stati_macchina.db"
// keeps the resume row, the configuration row (CONF_MACCHINA rows 0 and 1) and
// the programmed start (BUF_DATA); "/database/conf_macchina.db" keeps the usage
// and service counters (CONTATORI), the boiler counters (CONTATORI_BOILER) and
// the probe maxima (MAX_SONDE). The program creates none of these tables and
// only updates their rows. A missing state database is first restored from
// its safety copy "/database/SAFE_stati_macchina.db".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <sqlite3.h>

// One CONF_MACCHINA row, fields in column order (22 bytes of data).
struct ConfRow {
    std::uint16_t NUM_F;
    std::uint16_t STATI;
    std::uint32_t STATO;
    std::uint32_t COPIA_STRUCT;
    std::uint16_t MORVEL;
    std::uint16_t NUM_P;
    std::uint16_t SOTTOSTATO;
    std::int16_t TIMER;
    std::uint16_t LINGUA;
};
inline constexpr std::size_t CONF_ROW_BYTES = 22;
static_assert(offsetof(ConfRow, LINGUA) + sizeof(std::uint16_t) == CONF_ROW_BYTES,
              "the 22 data bytes of a configuration row come first, without gaps");

// CONTATORI_BOILER row 0 and row 1 (ten-minute units).
struct BoilerCountersRow0 {
    std::uint32_t ORE_BOILER_ON;   // total boiler heating time
    std::uint32_t ORE_BOILER;      // heating time the descaling interval is measured on
    std::uint32_t GIORNI_DISINCRO; // written by the boiler counters page
    std::uint32_t SCARICO_BOILER;  // boiler drains not completed
};
struct BoilerCountersRow1 {
    std::uint32_t ORE_BOILER_ON; // row 0 ORE_BOILER at the last descaling (the base)
    std::uint32_t ORE_BOILER;    // drain-pending mark
};

struct ProbeMaximum {
    std::int16_t MAX_REL; // highest since the last reset
    std::int16_t MAX_ASS; // highest ever
};

inline constexpr int PROBE_MAXIMA = 30;
inline constexpr int USAGE_COUNTERS = 16;
inline constexpr int SERVICE_COUNTERS = 12;

struct MachineStateRecord {
    ConfRow resume_row; // CONF_MACCHINA row 0
    ConfRow config_row; // CONF_MACCHINA row 1
    BoilerCountersRow0 boiler_counters;
    BoilerCountersRow1 boiler_counters_row1;
    std::array<ProbeMaximum, PROBE_MAXIMA> probe_maxima;       // slot k is MAX_SONDE INDICE k+1
    std::array<std::uint32_t, USAGE_COUNTERS> usage_counters;   // CONTATORI row 0
    std::array<std::uint32_t, SERVICE_COUNTERS> service_counters; // CONTATORI row 1, first 12 columns
};
extern MachineStateRecord machine_state;

// The columns of CONTATORI row 1 that this module itself corrects or clears.
inline constexpr int SERVICE_DIRTY_OVEN_INDEX = 2;
inline constexpr int SERVICE_DESCALER_RUNS_LATE = 6;
inline constexpr int SERVICE_DESCALER_HOURS_LATE = 7;
inline constexpr int SERVICE_TIME_SINCE_CALL = 11;

// Probe maxima slots that the periodic flush saves.
inline constexpr int PROBE_SLOT_CHAMBER = 0;
inline constexpr int PROBE_SLOT_BOILER = 6;
inline constexpr int PROBE_SLOT_QUENCH = 7;
inline constexpr int PROBE_SLOT_BOARD = 15;

// The configuration row's NUM_F: one bit per database changed since the last
// flash backup. Set by every writer after a successful write.
inline std::uint16_t &flag_copia_db = machine_state.config_row.NUM_F;
inline constexpr std::uint16_t BACKUP_PARAMS = 0x01;
inline constexpr std::uint16_t BACKUP_USER_RECIPES = 0x02;
inline constexpr std::uint16_t BACKUP_BUILDER_RECIPES = 0x04;
inline constexpr std::uint16_t BACKUP_CONF = 0x08;
inline constexpr std::uint16_t BACKUP_ALARM_LOG = 0x20;
inline constexpr std::uint16_t BACKUP_DROP_ALARM_LOG = 0x40;

// The display brightness in percent (50 to 100): the configuration row's STATI.
inline std::uint16_t &backlight_percent = machine_state.config_row.STATI;
// The configuration save's date of putting into service and the restores
// from the serial flash (dates as (year - 2000) x 10000 + month x 100 + day),
// and P249 switched off without service access: the configuration row's
// STATO, COPIA_STRUCT, MORVEL and NUM_P.
inline std::uint32_t &service_start_date = machine_state.config_row.STATO;
inline std::uint32_t &last_restore_date = machine_state.config_row.COPIA_STRUCT;
inline std::uint16_t &restore_count = machine_state.config_row.MORVEL;
inline std::uint16_t &p249_cleared_by_user = machine_state.config_row.NUM_P;

// config_row as last loaded or saved; compared every pass.
extern std::array<std::uint8_t, CONF_ROW_BYTES> conf_row1_snapshot;

// The programmed start, BUF_DATA row 0; all zero when none is programmed.
struct DelayedStart {
    std::uint8_t day;
    std::uint8_t month;
    std::uint8_t year; // year - 2000
    std::uint8_t minute;
    std::uint8_t hour;
    std::uint8_t spare;
};
extern DelayedStart delayed_start;

extern std::uint8_t counters_loaded;      // 1 when both counter rows loaded
extern std::uint8_t counters_load_failed; // read by the alarm detection
extern std::int32_t service_time_left;    // ten-minute units
extern std::uint8_t counters_save_countdown; // run by the tick service
extern std::uint32_t max_probe_dirty;     // bit n: probe slot n changed since the last save

// Status of both machine-state databases.
extern sqlite3 *conf_db;
extern sqlite3 *state_db;
extern std::int16_t state_db_result;
extern std::int16_t state_db_error; // 0 ok, 4 a file cannot be opened, 20 a statement failed
extern std::uint8_t state_db_step;

inline constexpr std::int16_t STATE_DB_OPEN_FAILED = 4;
inline constexpr std::int16_t STATE_DB_STATEMENT_FAILED = 20;

// Opening (within an operation; the caller closes).
void open_conf_db();
void open_state_db();

// Configuration rows and the programmed start (state database).
void load_resume_state();
void load_machine_conf_row();
void load_machine_conf();
void save_resume_state();
void save_machine_conf();
void save_machine_conf_if_changed();
void clear_resume_state();
void load_delayed_start();
void save_delayed_start();
void clear_delayed_start();

// Counters (conf database).
void load_usage_counters();
void load_service_counters();
void load_counters();
void save_usage_counters();
void save_service_counters();
void save_counters();
std::uint8_t counters_locked(const char *board_file);

// Boiler counters (conf database).
void load_boiler_counters_row0();
void load_boiler_counters_row1();
void load_boiler_counters();
void load_boiler_drain_and_hours();
void save_boiler_counters();
void save_boiler_hours_row1();
void save_drain_count();
void clear_boiler_hours_row1();
void clear_drain_count();
// 0 not due, 1 due within the hour, 2 due.
std::uint8_t check_descaling_due();
void rebase_boiler_hours();
void reset_after_descaling();

// Probe maxima (conf database).
void load_max_probes();
void save_max_probe(std::uint8_t slot);
void flush_max_probes();
