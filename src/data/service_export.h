// service_export.h - the service export: the report OV_S.txt with counters,
// versions and histories, the alarm report and the HACCP logs, packed into
// "Export_S.tar.gz" on the USB stick (S the serial number as a file name).
#pragma once

#include <cstdint>
#include <string>

inline constexpr std::uint8_t JOB_SERVICE_EXPORT = 8;
// Left by an export that did not reach the stick whole; removed when the next
// export starts.
inline constexpr const char *SERVICE_ERROR_MARKER = "/var/tmp/service_error";

// Starts the export job (or shows why the stick cannot be used).
void export_service_data();

// Writes the service report to a board path; false when it cannot be written.
bool write_service_report(const std::string &board_file);
