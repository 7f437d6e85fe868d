// process.cpp - uname, exec and PATH for the board layer.
#include "platform/process.h"

#include "platform/board_path.h"

#include <cstdlib>
#include <sys/utsname.h>
#include <unistd.h>

void platform_init()
{
    const std::string &root = panel_root();
    if (root.empty())
        return;
    std::string path = root + "/usr/bin:" + root + "/bin:" + root + "/sbin";
    if (const char *old = std::getenv("PATH"); old && *old) {
        const std::string prefix = path + ":";
        if (std::string(old).rfind(prefix, 0) == 0)
            return; // already in front (a child of a PC run)
        path += ":";
        path += old;
    }
    setenv("PATH", path.c_str(), 1);
}

std::string platform_kernel_release()
{
    // A PC stands in for the board: its kernel is the board's, not the
    // machine's own (whose release names no board build).
    if (!panel_root().empty()) {
        const char *r = std::getenv("PANEL_KERNEL_RELEASE");
        return r ? r : PANEL_BOARD_KERNEL_RELEASE;
    }
    utsname u{};
    if (uname(&u) != 0)
        return "";
    return u.release;
}

void platform_exec(const char *board_program, const char *arg0)
{
    const std::string host = board_path(board_program);
    execl(host.c_str(), arg0, static_cast<char *>(nullptr));
}
