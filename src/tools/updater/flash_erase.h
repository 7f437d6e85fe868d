// flash_erase.h - the serial data flash's chip erase and its file system's remount.
//
// The driver "/dev/flash_seriale" takes the flash's SPI opcodes as its ioctl
// requests. The erase waits for the busy bit to clear for at most
// FLASH_ERASE_MAX_POLLS status reads a second apart; a status read that fails,
// or an erase that never ends, is a failed erase, never a success.
#pragma once

inline constexpr int FLASH_ERASE_MAX_POLLS = 300;

// Erases the whole flash and mounts its partition again, showing each stage
// on SCR_ERASE_PROGRESS; 0 on success, -1 on failure.
int erase_serial_flash();
