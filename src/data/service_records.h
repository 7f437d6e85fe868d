// service_records.h - the service records of "/database/parametri.db": the
// service contact, the histories of service calls and of serial numbers, and
// the set-points of the fan's motor inverters with their download through the
// relay board's inverter tunnel.
//
// The four tables are created when they are missing. Every operation opens
// the parameter database and closes it again, except the download, which
// keeps its own handle and its register list open over the passes it runs
// (one step per main-loop pass) and closes them when it ends. Failures record
// param_db_error 19 with step 26 (statements, table creation) or 28 (the
// service contact). Values are always bound.
#pragma once

#include "frame/wide_text.h"

#include <array>
#include <cstdint>

inline constexpr int HISTORY_ENTRIES = 20;
inline constexpr int HISTORY_NAME_UNITS = 30;
inline constexpr int SERVICE_PHONE_UNITS = 11;

struct ServiceInfo {
    std::array<char16_t, SERVICE_PHONE_UNITS + 1> phone;
    std::uint8_t GG, MM, AA;
};

struct HistoryEntry {
    std::array<char16_t, HISTORY_NAME_UNITS + 1> name;
    std::int32_t TEC_CODE;
    std::uint8_t GG, MM, AA, SPECIAL;
};

struct InverterParam {
    std::int16_t ID;
    std::uint8_t TIPO;
    std::int16_t SET_VALUE, MIN_VALUE, MAX_VALUE, DEF_VALUE;
};

extern ServiceInfo service_info;
extern std::uint8_t service_info_present;
// Newest first; entry 0 is also the input of add_service_call and add_serial_history.
extern std::array<HistoryEntry, HISTORY_ENTRIES> history_entries;
extern std::uint8_t serial_special_next;
extern InverterParam inverter_param;

// The download's states.
enum : std::uint8_t {
    INVERTER_DL_IDLE = 0,
    INVERTER_DL_OPEN = 1,
    INVERTER_DL_LIST = 2,
    INVERTER_DL_NEXT = 3,
    INVERTER_DL_READ = 4,
    INVERTER_DL_WAIT_READ = 5,
    INVERTER_DL_WRITE = 6,
    INVERTER_DL_WAIT_WRITE = 7,
    INVERTER_DL_END_OF_LIST = 8,
    INVERTER_DL_FAILED = 9,
    INVERTER_DL_CLOSE = 10,
    INVERTER_DL_DONE = 11,
};
extern std::uint8_t inverter_dl_state;
extern std::uint8_t inverter_dl_retries;    // read attempts of the current register
extern std::uint8_t inverter_write_retries; // write attempts of the current register
extern std::uint8_t inverter_dl_delay;      // ticks, counted down by the tick service
extern std::int32_t inverter_target_value;
extern std::uint8_t inverter_slave;         // 1 or 2
extern std::int32_t inverter_dl_count;      // registers read from the list

void load_service_info();
void save_service_info();
void load_service_calls();
void add_service_call();
void trim_service_calls();
void trim_serial_history();
void load_serial_history();
void add_serial_history();
void clear_serial_history();
std::int32_t count_inverter_params(std::uint8_t type);
std::uint8_t read_inverter_param(std::int32_t id, std::int32_t type);
std::int32_t set_inverter_param(std::int32_t id, std::int32_t type, std::int32_t value);
// One step of the download per call; a non-zero restart starts it over.
std::uint8_t step_inverter_download(std::uint8_t type, std::uint8_t restart);
