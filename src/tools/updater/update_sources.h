// update_sources.h - what an update consists of: the trigger files on the
// stick's root or in an update package, the package's check and unpacking,
// and the installation of the database files of an edition.
//
// The stick is mounted on "/var/tmp/mnt/usb" before any of this runs. A
// package is taken only when its checksum list names it and matches, it
// lists as plain files without directories, "/var/tmp" has room for it and
// every member arrived whole; otherwise nothing of it is used. The recipe
// copy that main's recipe export leaves on the stick ("utente_copy.db") is
// not an update.
#pragma once

#include <cstdint>

// The steps of an update (update_flags), each set when its trigger file is there.
enum UpdFlags : std::uint32_t {
    UPD_KERNEL = 0x1,          // "zImage"
    UPD_DATABASES = 0x2,       // any "*.db" but "utente_copy.db"
    UPD_MAIN = 0x4,            // "maintgz.tar.gz"
    UPD_RELAY_FW = 0x10,       // "basekelvra.bin"
    UPD_RELAY_PROG = 0x20,     // "relayprog"
    UPD_SHUTDOWN = 0x40,       // "shutdown.tar.gz"
    UPD_PARAM_SQL = 0x80,      // "upd_p_db.sql"
    UPD_ERASE_FLASH = 0x100,   // "dFsAuTo0x01", only when kernel_build > 7
    UPD_TOUCH_CAL = 0x200,     // "BfxWjSRK0x49", only when no bit above is set
    UPD_PACKAGE = 0x400,       // an update package on the stick; alone
    UPD_CLEAN_HACCP = 0x800,   // "CleanHaccpLog"
    UPD_CLEAN_COUNTERS = 0x1000, // "CleanCounters.sql"
    UPD_RELAY_FW_NEW = 0x2000, // any "FW*.BIN"
};

inline constexpr const char *STICK_DIR = "/var/tmp/mnt/usb";
inline constexpr const char *PACKAGE_DIR = "/var/tmp";

// 1: the Tarnel edition, whose database files carry the suffix "_a".
extern std::uint8_t edition_flag;
// 1 while the steps take their files from the unpacked package in "/var/tmp".
extern std::uint8_t package_mode;

// The directory the steps take their files from, with a trailing '/'.
const char *update_source_dir();

// The step word of the stick's root; sets edition_flag.
int scan_stick_for_updates();
// Checks and unpacks the stick's package into "/var/tmp" and returns the step
// word found there (0 and UPD_ERR_PACKAGE when the package cannot be used);
// sets edition_flag and package_mode.
int unpack_update_package();

// Removes from "/var/tmp" the trigger files, check lists and markers that an
// earlier update may have left there (its package's members), so that only
// the package now unpacked decides what runs.
void remove_update_leftovers();

// Copy the database files of the edition into "/database" (installed by
// rename, one at a time); the number of files that could not be installed.
int install_databases_from_stick(int edition);
int install_databases_from_package(int edition);

// Copies a text file dropping every CR; mode 1 writes every LF as CR LF.
// 0, or -2 when either file cannot be opened, -1 when a write fails.
int copy_text_line_ends(const char *board_source, const char *board_destination, int mode);
