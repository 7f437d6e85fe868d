// alarm_detect.h - the alarm word, rebuilt every pass from the board's
// inputs, the probes and the control's timers, with the severity the
// control acts on, the buzzer requests and the user's reset.
//
// Only the codes of ALARM_KEEP_MASK survive from one pass to the next; all
// others are recomputed. Board values are only compared, never used as an
// index.
#pragma once

#include "control/control_timers.h"
#include "control/relay_link.h"

#include <array>
#include <cstdint>

enum AlarmCode : std::uint8_t {
    ALARM_NO_CONNECTION = 0,
    ALARM_CHAMBER_THERMOSTAT = 1,
    ALARM_BOILER_THERMOSTAT = 2,
    ALARM_FAN_MOTOR_OVERHEAT = 3,
    ALARM_CAVITY_SENSOR = 4,
    ALARM_NO_GAS = 5,
    ALARM_COMPONENTS_OVERTEMPERATURE = 6,
    ALARM_CAVITY_BURNER_1 = 7,
    ALARM_BOILER_BURNER_1 = 8,
    ALARM_CAVITY_BURNER_2 = 9,
    ALARM_BOILER_BURNER_2 = 10,
    ALARM_INVERTER_OVERCURRENT_1 = 11,
    ALARM_INVERTER_GENERIC_1 = 12,
    ALARM_INVERTER_TIMEOUT_1 = 13,
    ALARM_INVERTER_THERMAL_1 = 14,
    ALARM_INVERTER_OVERCURRENT_2 = 15,
    ALARM_INVERTER_GENERIC_2 = 16,
    ALARM_INVERTER_TIMEOUT_2 = 17,
    ALARM_INVERTER_THERMAL_2 = 18,
    ALARM_TOUCH_SCREEN = 19,
    ALARM_WASHING_TEMPERATURE = 20,
    ALARM_NO_WATER = 21,
    ALARM_WATER_PRESSURE_SWITCH = 22,
    ALARM_BOILER_PROBE = 23,
    ALARM_CORE_PROBE = 24,
    ALARM_QUENCHING_PROBE = 25,
    ALARM_CAVITY_FLAME_BLOCK = 26,
    ALARM_BOILER_FLAME_BLOCK = 27,
    ALARM_COMPONENTS_PREALARM = 28,
    ALARM_NO_DRAIN = 29,
    ALARM_FLASH_SERIAL_ERROR = 30,
    ALARM_LEVELS_PROBE = 31,
    ALARM_OPEN_DOOR_COOLING = 32,
    ALARM_LEVEL_UP = 33,
    ALARM_LEVEL_DRAIN = 34,
    ALARM_PURVEL_PUMP_KO = 35,
    ALARM_RTC_ERROR = 36,
    ALARM_NO_VESTRO = 37,
    ALARM_DB_ERROR = 38,
    ALARM_NO_DRAIN_FIRST_TRY = 39,
    ALARM_NO_DRAIN_REBOUND = 40,
    ALARM_HIGH_TEMP_BOILER = 41,
    ALARM_DOOR_NOT_OPEN = 42,
};
inline constexpr int ALARM_CODE_COUNT = 43;

// The names the alarm report prints, in code order (the last one is cut to 28 characters).
extern const std::array<const char *, ALARM_CODE_COUNT> alarm_names;

// Codes 0, 7-19, 26, 27, 29, 30, 32, 36, 37 and 42.
inline constexpr std::uint64_t ALARM_KEEP_MASK = (std::uint64_t{0x431} << 32) | 0x6c0fff81u;

enum AlarmSeverity : std::uint8_t {
    SEVERITY_NONE = 0,
    SEVERITY_STOP_ALL = 1,
    SEVERITY_STOP_HEATING = 2,
    SEVERITY_CORE_PROBE = 3,
};

// Buzzer requests (buzzer_request) and one-shot commands (buzzer_command).
inline constexpr std::uint8_t BUZZER_END = 1;
inline constexpr std::uint8_t BUZZER_PHASE = 2;
inline constexpr std::uint8_t BUZZER_ALARM = 4;
inline constexpr std::uint8_t BUZZER_WARNING = 8;
inline constexpr std::uint8_t BUZZER_NOTICE = 16;
inline constexpr std::uint8_t BUZZER_KEY_CLICK = 0x20;
inline constexpr std::uint8_t BUZZER_MESSAGE = 64;
inline constexpr std::uint8_t BUZZER_SILENCE = 0x7f;

extern std::uint64_t alarm_word;
extern std::uint64_t alarm_memory;
extern std::uint64_t burner_alarm_memory;
extern std::uint8_t alarm_reset_request;
extern std::uint8_t buzzer_silenced;
extern std::uint8_t buzzer_request;
// buzzer_command, the one-shot command of the next request, is the relay link's.

void alarm_detect();
std::uint8_t alarm_severity();
void raise_db_error_alarm();

// The bit of alarm code `code` in alarm_word and alarm_memory.
inline constexpr std::uint64_t alarm_bit(int code) { return std::uint64_t{1} << code; }
inline bool alarm_active(AlarmCode code) { return (alarm_word >> code) & 1u; }
