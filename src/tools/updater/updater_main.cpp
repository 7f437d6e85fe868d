// updater_main.cpp - the entry of updater: the board layer first (on a PC
// the root's own tools come first in PATH), then the flow.
#include "platform/process.h"
#include "tools/updater/update_flow.h"

int main()
{
    platform_init();
    return updater_main();
}
