// flash_backup.h - copies of the databases on the board's serial data flash:
// its status, its mount, the hourly backup child and the restore job.
//
// The flash is mounted (jffs2) on "/var/tmp/mnt/flash" and holds one gzip
// tar archive per database, each with the database file at its root. A
// backup runs in a child process of its own process group, works in its own
// folder, takes consistent copies with SQLite's online backup, and replaces
// each archive on the flash by a rename, so a backup stopped at any point
// leaves every archive whole, old or new. The change bits it saved are
// cleared only when it succeeded; a failed or stopped backup is retried at
// the next hour. While a backup or a restore runs the counters are not saved.
#pragma once

#include <cstdint>
#include <sys/types.h>

inline constexpr std::uint8_t JOB_RESTORE_BACKUP = 4;
inline constexpr const char *FLASH_MOUNT_POINT = "/var/tmp/mnt/flash";
inline constexpr const char *FLASH_DEVICE = "/dev/mtdblock3";
inline constexpr const char *FLASH_STATUS_DEVICE = "/dev/flash_seriale";
inline constexpr const char *FLASH_ERROR_MARKER = "/var/tmp/flasherror";
inline constexpr unsigned long FLASH_MOUNT_FLAGS = 0xC0ED0010; // MS_MGC_VAL | MS_SYNCHRONOUS
inline constexpr int FLASH_STATUS_REQUEST = 5;
inline constexpr std::uint8_t BACKUP_MINUTES = 15;

extern std::uint8_t backup_running;
extern pid_t backup_pid;
extern std::uint8_t backup_timeout; // minutes, counted down by the tick service
// The change bits the running backup saves.
extern std::uint16_t backup_bits;
// An hourly backup that waits for a user job to end.
extern std::uint8_t backup_waiting;
extern std::uint8_t restore_running;

// The flash's status (0 all well), or -1 when it cannot be read or reports 255.
int read_flash_status();
// 0 when the flash is mounted, -1 otherwise (the flash alarm is raised).
std::int16_t mount_flash();
void unmount_flash();

// The hourly decision of the tick service, and its once-a-minute retry of a
// backup that waited for a user job.
void decide_hourly_backup();
void start_waiting_backup();
// Starts a backup child when flag_copia_db has bits set.
void start_flash_backup();
// The child's work on these change bits: true when every copy was made.
bool backup_databases_to_flash(std::uint16_t bits);
void on_backup_sigint(int);
// Every pass while backup_running: 1 the child has ended, 2 it was stopped
// after its 15 minutes, 0 it runs.
int supervise_flash_backup();

// The restore job (or its refusal page).
void restore_from_flash();
// The job-end work of the restore, after its child was collected: true when
// every database came back (no "/var/tmp/flasherror"); then the date and count
// of the restore are recorded and the parameters, counters and rating plate
// reloaded.
bool finish_restore_job();
