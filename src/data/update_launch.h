// update_launch.h - the boot chain that starts `updater` at every boot,
// installed from a USB stick at start-up, and the hand-over to `updater`
// for a software update from the menu.
#pragma once

#include <cstdint>

inline constexpr std::uint8_t JOB_UPDATE_SOFTWARE = 2;
inline constexpr const char *UPDATE_OK_MARKER = "/etc/updateok";
inline constexpr const char *UPDATE_ERROR_MARKER = "/var/tmp/update_error";
inline constexpr std::uint8_t EXEC_UPDATER_NO_STICK = 0x80;
inline constexpr std::uint8_t EXEC_UPDATER_MISSING = 0x40;
// The longest the installation's copies may take.
inline constexpr int BOOT_CHAIN_SECONDS = 600;

// At start-up, while "/etc/updateok" is missing: installs the boot chain
// from a stick that carries it and shows the result.
void start_auto_update();
// Replaces main with the installed updater (taking the stick's when its
// checksum list confirms it); returns 0x80 when the stick cannot be mounted,
// 0x40 when there is no updater to run, 0 when the exec itself failed.
std::uint8_t exec_updater();
