// update_flow.h - updater's main flow: started at every boot (and by main for
// an update from its menu), it either installs what the USB stick carries,
// step by step after the technician's yes, and ends on a summary, or takes
// the normal start: the relay board's firmware through relayprog, the restore
// of a database backup that an interrupted update left, the check of main's
// files (reinstalled from their package when they fail it) and main itself.
//
// Each step clears only its own bit of update_flags, whatever its outcome;
// a failure records its UPD_ERR bit and the summary names it, so "Update
// completed" is shown only when every step did what it said. Every progress
// child is stopped (and waited for) before the parent shows another screen,
// so none can paint over it. The start question gives up after a minute
// without input and takes the normal start, so an oven left with a stick in
// starts by itself.
#pragma once

#include <cstdint>
#include <string>

// Bits of `error`, each with the summary text that names it.
enum UpdError : std::uint32_t {
    UPD_ERR_KERNEL = 0x1,          // "Kernel copy": check or write of the kernel image failed
    UPD_ERR_DATABASE = 0x2,        // "Database copy": a database backup, copy or merge failed
    UPD_ERR_MAIN = 0x4,            // "Process copy": main's package failed its check or install
    UPD_ERR_SHUTDOWN = 0x10,       // "Shutdown copy"
    UPD_ERR_PARAM_SQL = 0x20,      // "Update param execute"
    UPD_ERR_CLEAN_COUNTERS = 0x40, // "CleanCounters Error"
    UPD_ERR_FLASH_ERASE = 0x80,    // "Flash erase error"
    UPD_ERR_PACKAGE = 0x100,       // "Packed update error"
    UPD_ERR_RELAY_FILES = 0x200,   // "Relay board copy": a relay firmware or relayprog not installed
};

enum UpdState : std::uint8_t {
    UPD_STATE_ASK = 1,
    UPD_STATE_WORK = 2,
    UPD_STATE_ASK_PARAMS = 3,
    UPD_STATE_ASK_ERASE = 4,
    UPD_STATE_CALIBRATE = 5,
    UPD_STATE_CHILD = 255, // a progress child; never handled by the loop
};

// Program time the start question waits for an answer before the normal start.
inline constexpr std::int64_t ASK_UPDATE_TIMEOUT_US = 60'000'000;

extern std::uint32_t error;
extern std::uint32_t update_flags;
extern std::uint8_t updater_state;
extern int kernel_build;
extern std::uint8_t calibration_counter;

// The build number of a kernel release name: its last character and the two
// before it as long as no underscore comes first, right-aligned in "000",
// read as a decimal number up to the first non-digit ("x_85" 85, "x_7" 7,
// "x_1234" 234).
int parse_kernel_build(const std::string &release);

// The program: never returns on the update road (it ends with _exit); the
// normal start ends with status 1 once main's starter exists, 0 after the
// critical-error screen, and returns 0 when main's starter cannot be forked.
int updater_main();
