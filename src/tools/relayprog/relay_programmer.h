// relay_programmer.h - relayprog's dialogue with the relay board: the version
// check against the firmware file, the reset into the boot loader, the erase,
// the transfer of the file, and the automatic decision that `updater` runs.
//
// Each operation takes the open port and shows its progress on the check
// screen (SCR_RELAY_CHECK) or the programming screen (SCR_RELAY_UPDATE) and
// on the console. A board is never reported as programmed unless every frame
// of the file and the end of the transfer were acknowledged.
#pragma once

// Result of query_board_version.
enum FwCheck : int {
    FW_NEWER = 1,        // same version, the file's revision is greater
    FW_SAME = 0,         // same version and revision
    FW_OLDER = 2,        // same version, the file's revision is smaller
    FW_NO_ANSWER = -1,   // no valid reply
    FW_NO_FILE = -2,     // the file cannot be opened, or holds no firmware
    FW_WRONG_MAJOR = -3, // neither header nor trailer carries the board's version
};

// Tries and limits of the dialogue.
inline constexpr int RELAY_TRIES = 4;             // queries, reset and boot, re-erases, probes
inline constexpr int FRAME_RESENDS = 11;          // resends of one frame before giving up
inline constexpr long START_BYTE_WAIT_S = 20;     // for the boot loader's first byte
inline constexpr long RESTART_WAIT_S = 10;        // after the transfer, while the board restarts
inline constexpr long EOT_ANSWER_WAIT_S = 10;     // for an answer to one end of transfer
inline constexpr int EOT_SENDS = 16;              // ends of transfer sent before giving up
// On a PC (a board root under PANEL_ROOT) the waits that last until the oven
// is switched off end after this many seconds of program time, so that a
// test run ends; on the board they never end.
inline constexpr long PC_FATAL_WAIT_S = 30;

// The file name as given, a board path; the port from open_boot_serial.
int query_board_version(const char *file, int port);
int reset_board(int port);
int probe_board_status(int port);
int request_boot_mode(int port);
int erase_board_flash(int port);
int program_board_flash(const char *file, int port);
int send_firmware_file(const char *file, int port);
// The automatic (forced 0) or forced (forced 1) run: 0 nothing to do or
// programmed, -1 a failure, -2 or -3 an older board left alone.
int auto_update_board(const char *file, int port, int forced);

// Writes the start texts of the screens.
void set_start_texts();
// The endless wait on a fatal screen: only the watchdog command, until the
// oven is switched off; on a PC it returns after PC_FATAL_WAIT_S.
void wait_on_fatal_screen();
