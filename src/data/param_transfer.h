// param_transfer.h - the parameter database to and from the USB stick, and
// the merge of the installed database's newer parameters into an incoming
// copy (also used by the restore from the backup flash).
//
// Both transfers are background jobs: the parent shows the job wait page,
// the child works in its own folder under "/var/tmp" and tells its outcome
// only through the marker "/var/tmp/param_error". The installed database is
// replaced only whole, by a rename of the finished file over it.
#pragma once

#include <cstdint>
#include <string>

inline constexpr std::uint8_t JOB_IMPORT_PARAMETERS = 5;
inline constexpr std::uint8_t JOB_EXPORT_PARAMETERS = 6;
inline constexpr const char *PARAM_ERROR_MARKER = "/var/tmp/param_error";
inline constexpr const char *PARAM_DB_FILE = "/database/parametri.db";

// Starts the export job (mounting the stick first).
void export_params_usb();
// Starts the import job (mounting the stick and finding the file first).
void import_params_usb();

// Completes "<folder>/param_flash.db" (the target) with the parameters,
// names and override rows that "<folder>/param_copy.db" (the source) has
// beyond the target's highest numbers. 0 when the merge completed (whether
// or not anything was added), -1 on any failure. It installs nothing.
std::int32_t merge_newer_params(const std::string &board_folder);
