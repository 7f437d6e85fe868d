// language_tables.h - the installed languages, the interface texts of the
// current language and the keyboard accents of its charset.
//
// Everything comes from "/database/lingue.db", which is installed with the
// software and never written: the program opens it read-only and creates no
// table. Missing rows never stop the program; they leave the previous
// contents in place and are only recorded in the status.
#pragma once

#include "data/machine_state.h"
#include "frame/wide_text.h"

#include <array>
#include <cstdint>
#include <sqlite3.h>

inline constexpr int LANGUAGE_LIST_ENTRIES = 20;
inline constexpr int LANGUAGE_CODE_CHARS = 5;
inline constexpr int STRING_SLOTS = 660;
inline constexpr int STRING_SLOT_UNITS = 40;
inline constexpr int ACCENT_KEYS = 36;
inline constexpr int ACCENT_VARIANTS = 6;

struct LanguageEntry {
    WideText name;                                   // the language's own name
    std::array<char, LANGUAGE_CODE_CHARS + 1> code;  // "IT", at most 5 characters
};

struct AccentEntry {
    std::uint16_t count; // non-zero variants
    std::array<char16_t, ACCENT_VARIANTS> variants;
};

// A text of 40 units fills its slot without a terminator; readers copy at
// most 40 units (wide_copy).
using StringSlot = std::array<char16_t, STRING_SLOT_UNITS>;

extern std::array<LanguageEntry, LANGUAGE_LIST_ENTRIES> language_list;
extern std::uint8_t language_count;
// The index of the current language in language_list: kept in the resume row.
inline std::uint16_t &current_language = machine_state.resume_row.LINGUA;
extern std::array<StringSlot, STRING_SLOTS> string_table;
extern std::array<AccentEntry, ACCENT_KEYS> accent_table;
extern std::uint8_t current_charset;

// Status of "lingue.db".
extern sqlite3 *lingue_db;
extern std::int16_t lingue_db_result;
extern std::int16_t lingue_db_error; // 0 ok, 4 cannot open, 18 a list statement, 19 a version statement
extern std::uint8_t lingue_db_step;  // 1 prepare, 2 bind, 3 no row, 7 version
extern std::int16_t lingue_db_rows;

inline constexpr std::int16_t LINGUE_DB_OPEN_FAILED = 4;
inline constexpr std::int16_t LINGUE_DB_LIST_FAILED = 18;
inline constexpr std::int16_t LINGUE_DB_VERSION_FAILED = 19;

// Opens the database into lingue_db (the caller closes it).
void open_language_db();
// The versions into db_versions entries 4 and 5, and language_list.
void load_language_list();
// string_table of the current language, then its accents.
void load_string_table();
// accent_table of the current language; its accent set number, 0 for none.
std::uint8_t load_accent_table();

// The code of the current language ("" when the list has no such entry): the
// :lingua value of the name queries.
const char *current_language_code();
