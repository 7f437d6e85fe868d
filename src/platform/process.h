// process.h - what the program asks of the system about itself: the kernel
// release, replacing the process with another program, and the environment
// a PC run needs (PATH with the root's own tools first).
#pragma once

#include <string>

// Call first in main(): on a PC puts the root's /usr/bin, /bin and /sbin at
// the front of PATH, so the installation's tools are the root's stand-ins.
void platform_init();

// The kernel release name as uname(2) gives it; on a PC PANEL_KERNEL_RELEASE
// stands in for it, or the board's own release when it is not set.
inline constexpr const char *PANEL_BOARD_KERNEL_RELEASE = "2.6.29-board_012";
std::string platform_kernel_release();

// execl(board path, arg0, NULL); returns only when the exec failed.
void platform_exec(const char *board_program, const char *arg0);
