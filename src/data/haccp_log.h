// haccp_log.h - the HACCP records of every cooking cycle and of every washing
// or descaling program, the free space of the log file system, the start
// dates of the current logs and their archive copies.
//
// Cooking records go to "/database/log/haccp.csv", or to the UTF-16 database
// "/database/log/haccp.db" while the language is 6, 8, 11 or 12; cleaning
// records always go to "/database/log/haccp_cl.csv". A writer appends while
// its log is at most HACCP_LOG_LIMIT_BYTES - 1 long and 1.0 MB is free, else
// it sets RDB_HACCP_FULL; a record that cannot be written for any other
// reason sets RDB_OPEN_FAILED or RDB_INSERT_FAILED, so that the database
// alarm shows that a record is missing. A text line is written whole or not
// at all. The archives of a log are named by its start date, with a sequence
// number for a further log begun on the same day; an archive is replaced
// only by a copy that holds all of it, so no archive ever overwrites another.
#pragma once

#include <array>
#include <cstdint>
#include <string>

inline constexpr const char *SOFTWARE_VERSION = "VER306REV003";
inline constexpr long long HACCP_LOG_LIMIT_BYTES = 1536000;

inline constexpr const char *HACCP_LOG_FOLDER = "/database/log";
inline constexpr const char *HACCP_COOKING_CSV = "/database/log/haccp.csv";
inline constexpr const char *HACCP_COOKING_DB = "/database/log/haccp.db";
inline constexpr const char *HACCP_CLEANING_CSV = "/database/log/haccp_cl.csv";
inline constexpr const char *HACCP_COOKING_ARCHIVES = "/database/log/haccp";
inline constexpr const char *HACCP_CLEANING_ARCHIVES = "/database/log/haccp_cl";

// Cooking events.
inline constexpr std::uint8_t HACCP_COOK_SAMPLE = 0;
inline constexpr std::uint8_t HACCP_COOK_START = 1;
inline constexpr std::uint8_t HACCP_COOK_STOP = 2;
inline constexpr std::uint8_t HACCP_COOK_PREHEAT_OK = 3;
inline constexpr std::uint8_t HACCP_COOK_END = 4;
inline constexpr std::uint8_t HACCP_COOK_END_CYCLE = 5;
inline constexpr std::uint8_t HACCP_COOK_END_COOKING = 6;
inline constexpr std::uint8_t HACCP_COOK_RESTART = 7;

// Cleaning events.
inline constexpr std::uint8_t HACCP_CLEAN_SAMPLE = 0;
inline constexpr std::uint8_t HACCP_CLEAN_START = 1;
inline constexpr std::uint8_t HACCP_CLEAN_PAUSE = 2;
inline constexpr std::uint8_t HACCP_CLEAN_ERROR = 3;
inline constexpr std::uint8_t HACCP_CLEAN_END_DESCALE = 4;
inline constexpr std::uint8_t HACCP_CLEAN_ERR_DESCALE = 5;
inline constexpr std::uint8_t HACCP_CLEAN_END_PHASE = 6;
inline constexpr std::uint8_t HACCP_CLEAN_END_PHASE_BOIL = 7;
inline constexpr std::uint8_t HACCP_CLEAN_END_NO_DRAIN = 8;
inline constexpr std::uint8_t HACCP_CLEAN_NO_DRAIN = 9;
inline constexpr std::uint8_t HACCP_CLEAN_END = 10;
inline constexpr std::uint8_t HACCP_CLEAN_END_FORCED = 11;

// The state texts of the events, by code; a code beyond a table has none.
inline constexpr std::array<const char *, 8> HACCP_COOK_STATE_TEXTS = {
    "", "START", "STOP", "PRE OK", "END", "END CYCLE", "END COOKING", "RESTART"};
inline constexpr std::array<const char *, 12> HACCP_CLEAN_STATE_TEXTS = {
    "",          "START",      "PAUSE",          "ERROR",          "END PURVEL",   "ERR PURVEL",
    "END PHASE", "END PHASE BOIL", "END: NO DRAIN ERR", "NO DRAIN ERR", "END CLEAN", "END CLEAN FORCED"};

// Megabytes of the log file system, as last measured (shared by all logs).
extern double fs_total_mb;
extern double fs_free_mb;
// Ticks to the next periodic cleaning record (the tick service counts it).
extern std::uint32_t periodic_log_countdown;
// The level probes as the last cleaning record saw them: bit 0 input bit 15,
// bit 1 input bit 11, bit 2 input bit 10, each set while its probe is open.
extern std::uint8_t level_probe_bits;

// statvfs on a board path: total and free megabytes (free counting the
// reserved blocks); both keep their values when the measurement fails.
// Prints "%0.2f/%0.2f Mb\n" with free and total.
void get_fs_space_mb(const char *board_path, double &total_mb, double &free_mb);

// True while the cooking records go to the database (languages 6, 8, 11, 12).
bool haccp_db_language();

void log_cooking_haccp(std::uint8_t event);
void log_cleaning_haccp(std::uint8_t event);

// 0 no log, 1 no start date readable or a log above HACCP_LOG_LIMIT_BYTES,
// else the yyyymmdd of the first record. For the database languages a
// missing "haccp.db" is created empty (date 0).
std::uint32_t get_cooking_log_start_date();
std::uint32_t get_cleaning_log_start_date();

// One current log and its archive copy made by a job.
struct HaccpArchiveCopy {
    const char *log;       // the current log's board path
    bool present = false;  // the log existed
    bool archived = false; // and its archive copy is verified
    std::string archive;   // the archive's board path ("" when none was made)
};
enum HaccpCurrentLog : std::size_t { HACCP_LOG_COOKING_CSV = 0, HACCP_LOG_COOKING_DB = 1, HACCP_LOG_CLEANING = 2 };
using HaccpArchiveSet = std::array<HaccpArchiveCopy, 3>;

// Copies every current log (the cleaning log and both kinds of cooking log,
// whichever language made them) into the archive folders, and returns the
// current language's cooking log start date (get_cooking_log_start_date).
// Runs inside the jobs' children.
std::uint32_t archive_haccp_logs();
std::uint32_t archive_haccp_logs(HaccpArchiveSet &set);

// Removes the current logs of `set` that were archived (the cooking logs,
// the cleaning log or both), each after checking under the log lock that its
// archive still holds all of it (a record appended since is archived first).
// False when a log that was to go had to stay (no verified archive, or it
// could not be removed); that log keeps all its records.
bool remove_archived_haccp_logs(const HaccpArchiveSet &set, bool cooking, bool cleaning);

// The name that a copy of `log` (a current log or an archive) takes in
// `folder`, which holds copies of earlier logs (the oven's folder on the
// stick): `name` when it is free there or holds an earlier copy of this same
// log (all of it is in `log`); else another name of that start date that
// holds one, or the next free sequence of that date ("haccp20260315_002.csv"),
// so that a copy never replaces one of another log. "" when none is free.
std::string haccp_copy_name(const std::string &log, const std::string &folder, const std::string &name);

// The part of an archive's file name after "haccp" or "haccp_cl_" and before
// the extension: its start date and any sequence ("20260315", "20260315_001").
std::string haccp_archive_stem(const std::string &archive);
