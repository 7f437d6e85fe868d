// recipe_transfer.h - user recipes to and from the USB stick: the export of
// the marked recipes as a copy database with its checksum list, and the
// import of an SQL text dump.
//
// The dump comes from outside: only INSERT statements into the six recipe
// tables run, each prepared alone under an authorizer that denies every
// other action (ATTACH, DDL, PRAGMA, reads, other tables), and the recipe
// name goes in as a bound value. The jobs work in their own folders.
#pragma once

#include <cstdint>
#include <string>

inline constexpr std::uint8_t JOB_IMPORT_RECIPES = 0;
inline constexpr std::uint8_t JOB_EXPORT_RECIPES = 1;
inline constexpr std::uint8_t IMPORT_SOURCE_SQL = 0x01;
inline constexpr std::uint8_t IMPORT_SOURCE_COPY = 0x02;
inline constexpr std::uint8_t IMPORT_SOURCE_NO_STICK = 0x80;
// Left by a recipe export or import child that failed.
inline constexpr const char *RECIPE_ERROR_MARKER = "/var/tmp/recipe_error";
// The longest dump line taken; a longer one ends the import.
inline constexpr std::size_t DUMP_LINE_MAX = 4096;

extern std::uint8_t usb_import_source;
extern std::int32_t usb_job_count;
extern std::int32_t import_next_id;
extern std::uint16_t import_total;

// The result page of a recipe job that cannot start (job-end page 72 over
// the recipe management menu): line 1 language text `line1`, line 2 `line2`
// (0: empty), the button text 430.
void show_recipe_job_result(int line1, int line2);

void export_recipes_usb();
std::uint8_t probe_import_source();
void import_recipes_sql();

// The dump's statements run on the open user database (user_db): the SQL
// import child's work, open to tests. `before` is the number of user recipes
// of the language before the import. The number of recipes imported, or -1
// when the import stopped at a statement that failed or was refused.
int run_sql_dump(const std::string &board_dump, int before);
