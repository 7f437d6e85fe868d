// haccp_rotation.h - when the current HACCP logs are archived, and the jobs
// that archive them, make room, and export the logs and the archives to the
// USB stick.
//
// A check job measures the archives and the free space and leaves its verdict
// in a marker file; apply_haccp_policy acts on it by parameter 187; the
// rotation archives the current logs and removes them, and deletes the
// oldest archives when space is short; the exports copy the current logs or
// the archives into the oven's folder on the stick. All long work runs in a
// child made with fork. A log or an archive is removed only after its copy
// is verified; a job that could not do everything keeps what it could not
// copy, leaves the marker HACCP_ERROR_MARKER, prints what failed and ends
// with status 1.
#pragma once

#include <cstdint>

inline constexpr const char *HACCP_MARKER_DUE = "/var/tmp/ClearHaccp1";
inline constexpr const char *HACCP_MARKER_FULL = "/var/tmp/ClearHaccp2";
// Left by a rotation or an export that could not copy or remove everything.
inline constexpr const char *HACCP_ERROR_MARKER = "/var/tmp/haccp_error";

inline constexpr int HACCP_ARCHIVE_FILE_LIMIT = 30;

// job_code values of the HACCP jobs.
inline constexpr std::uint8_t JOB_EXPORT_HACCP = 3;
inline constexpr std::uint8_t JOB_EXPORT_HACCP_ARCHIVE = 9;
inline constexpr std::uint8_t JOB_ARCHIVE_HACCP_ASKED = 10;
inline constexpr std::uint8_t JOB_ARCHIVE_HACCP = 11;
inline constexpr std::uint8_t JOB_HACCP_SPACE_CHECK = 18;

// 0 nothing due, 1 an archive is due, 2 the log space is full.
extern std::uint8_t haccp_space_state;

void check_haccp_space_bg();
void apply_haccp_policy();
void rotate_haccp_logs_bg();
void export_haccp_current_usb();
void export_haccp_archive_usb();

// What apply_haccp_policy does for parameter 187 and a space state, once the
// machine is fully set up.
enum class HaccpPolicyAction { home, ask, rotate };
HaccpPolicyAction haccp_policy_action(int param_187, std::uint8_t state);
