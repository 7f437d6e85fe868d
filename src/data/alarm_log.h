// alarm_log.h - the log of the alarm word: "/database/log/logallarmi.db".
//
// One row for every change of alarm_word to a non-zero value. Rows dated two
// months back or older are purged before the first row of each run, and
// again whenever the log has reached ALARM_LOG_LIMIT_BYTES, and the space
// they took is given back to the file system, so the log never stays full
// with old rows. The reader fills the history of the alarm pages (one entry
// per set bit, newest rows first, at most ALARM_HISTORY_ENTRIES) or writes
// the text report of the service export. A row that cannot be written is
// reported through recipe_db_error, so the database alarm shows it.
#pragma once

#include "control/cycle_state.h"

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr const char *ALARM_LOG_DB = "/database/log/logallarmi.db";
inline constexpr long long ALARM_LOG_LIMIT_BYTES = 768000;
inline constexpr std::size_t ALARM_HISTORY_ENTRIES = 250;
inline constexpr std::uint8_t JOB_DELETE_ALARM_LOG = 12;

// Set once the log has been purged in this run (cycle_flags byte 6 bit 1).
inline constexpr CycleFlag CF_ALARM_LOG_PURGED{6, 0x02};

struct AlarmHistoryEntry {
    std::int32_t DATA;  // yyyymmdd
    std::int32_t ORA;   // hhmm
    std::uint64_t mask; // the one alarm bit of the entry
    std::uint8_t kind;  // 1 alarm, 0 attention
};
extern std::array<AlarmHistoryEntry, ALARM_HISTORY_ENTRIES> alarm_history;

// 1 (an alarm, "!!!") for the bits 0 to 19 and 41, else 0 (an attention, "*").
constexpr std::uint8_t alarm_kind_of_bit(int bit) { return bit <= 19 || bit == 41 ? 1 : 0; }

// The date on or before which rows are purged: two months before clock_now,
// same day number (yyyymmdd; 30 April gives 20260230, all of February).
std::int32_t alarm_log_purge_date();

// Writes one row for the current alarm_word.
void log_alarm_word();

// kind 1 alarms or 0 attentions into alarm_history, newest first; returns
// the number of entries. With report 1 writes "/var/tmp/S/AL_S.txt" instead
// (S the serial file name) and returns 0. 0 when there is no log.
std::int32_t read_alarm_log(std::uint8_t kind, std::uint8_t report);

// The delete job; -1 when the fork fails. The backup bits say that the log
// was deleted only once it is gone.
int delete_alarm_log_bg();
