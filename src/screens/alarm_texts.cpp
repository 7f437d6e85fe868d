// alarm_texts.cpp - the priority tables of the alarm page.
//
// Each table row names an alarm code and its text slot; the first row whose
// code is set in alarm_word wins. Every row records its code as the shown
// alarm, the drain retries 39 and 40 too (without a number the common tail
// would take the page for one not yet shown and rebuild it in every pass).
// The database alarm chooses its text by the error kind of the last database
// operation and then clears that kind, so each failure is told once; the
// failed counters load is told on the alarm text line, where page 701 shows it.
#include "screens/alarm_texts.h"

#include "control/alarm_detect.h"
#include "control/washing.h"
#include "data/machine_state.h"
#include "data/recipe_db.h"
#include "frame/wide_text.h"
#include "screen/page_vars.h"
#include "screens/ui_text.h"

#include <array>

std::uint16_t shown_alarm_number = NO_ALARM_SHOWN;

namespace {

struct AlarmRow {
    std::uint8_t code;
    std::int16_t text; // a slot of the language table; kRtcLiteral and kDrainRetry below
};

constexpr std::int16_t kTitleSevere = 22;
constexpr std::int16_t kTitleOther = 24;
constexpr std::int16_t kCallService = 23;
constexpr std::int16_t kConnectionTitle = 259;
constexpr std::int16_t kConnectionText = 260;
constexpr std::int16_t kDrainText = 16;
constexpr std::int16_t kDoorText = 516;
constexpr std::int16_t kDbTitle = 413;
constexpr std::int16_t kRtcLiteral = -1;

constexpr std::array<AlarmRow, 22> kLowOrder{{
    {ALARM_NO_CONNECTION, kConnectionText},
    {ALARM_CHAMBER_THERMOSTAT, 0},
    {ALARM_BOILER_THERMOSTAT, 1},
    {ALARM_FAN_MOTOR_OVERHEAT, 2},
    {ALARM_CAVITY_SENSOR, 3},
    {ALARM_HIGH_TEMP_BOILER, 642},
    {ALARM_NO_GAS, 4},
    {ALARM_COMPONENTS_OVERTEMPERATURE, 5},
    {ALARM_BOILER_PROBE, 10},
    {ALARM_CAVITY_BURNER_1, 363},
    {ALARM_BOILER_BURNER_1, 364},
    {ALARM_CAVITY_BURNER_2, 365},
    {ALARM_BOILER_BURNER_2, 366},
    {ALARM_INVERTER_OVERCURRENT_1, 367},
    {ALARM_INVERTER_GENERIC_1, 368},
    {ALARM_INVERTER_TIMEOUT_1, 369},
    {ALARM_INVERTER_THERMAL_1, 472},
    {ALARM_INVERTER_OVERCURRENT_2, 370},
    {ALARM_INVERTER_GENERIC_2, 371},
    {ALARM_INVERTER_TIMEOUT_2, 372},
    {ALARM_INVERTER_THERMAL_2, 473},
    {ALARM_TOUCH_SCREEN, 424},
}};

// The database alarm (38) is the last row of the high order, handled apart.
constexpr std::array<AlarmRow, 21> kHighOrder{{
    {ALARM_FLASH_SERIAL_ERROR, 398},
    {ALARM_RTC_ERROR, kRtcLiteral},
    {ALARM_NO_VESTRO, 584},
    {ALARM_PURVEL_PUMP_KO, 573},
    {ALARM_LEVELS_PROBE, 496},
    {ALARM_LEVEL_DRAIN, 546},
    {ALARM_LEVEL_UP, 524},
    {ALARM_NO_WATER, 8},
    {ALARM_WATER_PRESSURE_SWITCH, 9},
    {ALARM_QUENCHING_PROBE, 12},
    {ALARM_CORE_PROBE, 11},
    {ALARM_CAVITY_FLAME_BLOCK, 13},
    {ALARM_BOILER_FLAME_BLOCK, 14},
    {ALARM_COMPONENTS_PREALARM, 15},
    {ALARM_NO_DRAIN, kDrainText},
    {ALARM_NO_DRAIN_FIRST_TRY, kDrainText},
    {ALARM_NO_DRAIN_REBOUND, kDrainText},
    {ALARM_WASHING_TEMPERATURE, 7},
    {ALARM_BOILER_PROBE, 10},
    {ALARM_OPEN_DOOR_COOLING, kDoorText},
    {ALARM_DOOR_NOT_OPEN, kDoorText},
}};

// Text of the database alarm by recipe_db_error.
struct DbErrorRow {
    std::int32_t kind;
    std::int16_t title;
    std::int16_t text; // kCleanLog: the literal
};
constexpr std::int16_t kCleanLog = -1;
constexpr std::array<DbErrorRow, 8> kDbErrors{{
    {3, kDbTitle, 157},
    {4, kDbTitle, 414},
    {5, kDbTitle, 416},
    {6, kDbTitle, 417},
    {7, kDbTitle, 418},
    {21, kDbTitle, 415},
    {22, 345, kCleanLog},
    {23, 486, kCleanLog},
}};

bool active(unsigned code) { return code < 64 && (alarm_word >> code) & 1u; }

void set_texts(std::int16_t title, std::int16_t text)
{
    set_language_text(alarm_title, title);
    set_language_text(alarm_text, text);
}

void database_texts()
{
    for (const DbErrorRow &row : kDbErrors) {
        if (row.kind != recipe_db_error)
            continue;
        set_language_text(alarm_title, row.title);
        if (row.text == kCleanLog)
            wide_copy(alarm_text, to_wide("Please clean log"));
        else
            set_language_text(alarm_text, row.text);
        return;
    }
    if (counters_load_failed != 0) {
        set_language_text(alarm_title, kDbTitle);
        wide_copy(alarm_text, to_wide("Counters problem"));
        counters_load_failed = 0;
        return;
    }
    // Any other kind: the language's texts 419 and 420 say that no recipe was
    // marked for an export, which is not what failed here; the alarm says
    // "database error" and asks for the service.
    set_texts(kDbTitle, kCallService);
}

} // namespace

bool alarm_is_severe(unsigned code) { return code < 64 && (SEVERE_ALARMS >> code) & 1u; }

void alarm_text_low()
{
    set_texts(kTitleSevere, kCallService);
    shown_alarm_number = NO_ALARM_SHOWN;
    for (const AlarmRow &row : kLowOrder) {
        if (!active(row.code))
            continue;
        if (row.code == ALARM_NO_CONNECTION) {
            alarm_page_kind = ALARM_PAGE_ATTEND;
            set_language_text(alarm_title, kConnectionTitle);
        }
        set_language_text(alarm_text, row.text);
        shown_alarm_number = row.code;
        return;
    }
}

void alarm_text_high()
{
    set_texts(kTitleOther, kCallService);
    shown_alarm_number = NO_ALARM_SHOWN;
    for (const AlarmRow &row : kHighOrder) {
        if (!active(row.code))
            continue;
        shown_alarm_number = row.code;
        if (row.code == ALARM_DOOR_NOT_OPEN)
            alarm_page_kind = ALARM_PAGE_ATTEND;
        if (row.text == kRtcLiteral) {
            wide_copy(alarm_text, to_wide("RTC ERROR"));
        } else if (row.code == ALARM_NO_DRAIN_FIRST_TRY || row.code == ALARM_NO_DRAIN_REBOUND) {
            const char *retry = row.code == ALARM_NO_DRAIN_FIRST_TRY ? "#1" : "#2";
            WideText drain{};
            set_language_text(drain, kDrainText);
            wide_copy(alarm_text, wide_join_space(drain.data(), to_wide(retry)));
        } else {
            set_language_text(alarm_text, row.text);
        }
        return;
    }
    if (active(ALARM_DB_ERROR)) {
        shown_alarm_number = ALARM_DB_ERROR;
        database_texts();
        recipe_db_error = 0;
    }
}
