// job_files.h - the files of the background jobs: a working folder of each
// job's own under "/var/tmp", installing a finished file over an installed
// one, and the checksum check of files that came from the stick.
//
// A job never works on the files of another: each has its folder, made
// empty when the job starts and removed when it ends. A file is installed by
// copying it next to its target ("<target>.new", synced to the medium) and
// renaming it over the target in one step, so a power cut leaves either the
// old file or the new one, never a part of either.
#pragma once

#include <string>
#include <string_view>

// Working folders of the jobs.
inline constexpr const char *JOB_FOLDER_PARAM_EXPORT = "/var/tmp/job_param_export";
inline constexpr const char *JOB_FOLDER_PARAM_IMPORT = "/var/tmp/job_param_import";
inline constexpr const char *JOB_FOLDER_RECIPE_EXPORT = "/var/tmp/job_recipe_export";
inline constexpr const char *JOB_FOLDER_RECIPE_IMPORT = "/var/tmp/job_recipe_import";
inline constexpr const char *JOB_FOLDER_BACKUP = "/var/tmp/job_backup";
inline constexpr const char *JOB_FOLDER_RESTORE = "/var/tmp/job_restore";
inline constexpr const char *JOB_FOLDER_SERVICE_EXPORT = "/var/tmp/job_service_export";
inline constexpr const char *JOB_FOLDER_BOOT_CHAIN = "/var/tmp/job_boot_chain";

// Removes and makes the folder anew, empty; false when it cannot be made.
bool job_folder_fresh(const char *board_folder);
// Removes the folder with everything in it.
void job_folder_remove(const char *board_folder);

// Copies a file whole (created or emptied, synced) through the board layer,
// which knows a full or pulled stick: 0 or an errno value.
int job_copy_file(std::string_view board_from, std::string_view board_to);
// Installs board_from as board_target by a copy beside the target and a
// rename over it: 0, or an errno value with the target left as it was.
int install_file(std::string_view board_from, std::string_view board_target);

// The checksum list `board_list` from the stick, checked with md5check after
// its line ends were made LF: true only for exit status 0 (every file named
// there present and matching). Without the checksum tools (md5create_ok
// clear) no check is made and the files count as good.
bool md5_list_matches(const std::string &board_list);

// True when a board path names an existing file or folder.
bool board_file_exists(std::string_view board_path);

// Copies a text file byte by byte, dropping every CR; mode 1 writes each LF
// as CR LF, any other mode as LF. 0, or -2 when either file cannot be opened.
int copy_text_line_ends(const char *board_source, const char *board_destination, int mode);

// The value of a text of ASCII digits (an empty text is 0); -1 for a null
// pointer or any other character, and for a value beyond the int range.
int parse_decimal(const char *text);

// A consistent copy of a database (SQLite's online backup), whatever is
// written to it meanwhile; false when it could not be made whole.
bool snapshot_database(const char *board_database, const std::string &board_copy);
// A database file that SQLite can read whole (its quick check passes).
bool database_sound(const std::string &board_file);
