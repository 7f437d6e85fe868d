// relayprog.cpp - the relay board's programmer.
//
//   relayprog <firmware file> [-f|-m]
//
// Without an option it checks the board's firmware against the file and
// reprograms the board through its boot loader when the file carries a higher
// revision (updater runs it so at every start); "-f" programs whenever the
// board answers; "-m" is the technician's menu on standard input. The exit
// status is the result as a byte: 0 nothing to do or programmed, 255 a
// failure (also a port that cannot be opened, and no file named), 254 and 253
// an older board of protocol 17 or 18 left alone.
#include "tools/relayprog/boot_serial.h"
#include "tools/relayprog/relay_programmer.h"
#include "tools/relayprog/relayprog_menu.h"

#include "platform/device.h"
#include "platform/process.h"
#include "tools/minigui/tools_devices.h"
#include "tools/minigui/tools_screens.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/kd.h>

namespace {

constexpr int kFailure = 255; // -1 as a byte

void console_to_graphics()
{
    const int fd = dev_open("/dev/tty0", O_WRONLY);
    if (fd < 0) {
        std::printf("No /dev/tty0 device\r\n");
        return;
    }
    (void)dev_ioctl(fd, KDSETMODE, KD_GRAPHICS);
    (void)dev_close(fd);
}

} // namespace

int main(int argc, char **argv)
{
    platform_init();
    // The trace goes out as it is made: a run that ends on a fatal screen is
    // ended from outside, and its lines must be there.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < 2 || argv[1][0] == '\0') {
        std::fprintf(stderr, "usage: relayprog <firmware file> [-f|-m]\n");
        return kFailure;
    }
    const char *file = argv[1];

    (void)watchdog_ioctl(2);
    init_display();
    console_to_graphics();
    set_start_texts();
    std::printf("QNV bootloader started...\r");
    const int port = open_boot_serial();
    if (port < 0)
        return kFailure;

    int forced = 0;
    if (argc >= 3) {
        if (std::strcmp(argv[2], "-f") == 0) {
            forced = 1;
        } else if (std::strcmp(argv[2], "-m") == 0) {
            return run_relayprog_menu(file, port);
        } else {
            std::printf("Parametro non valido\r\n");
            (void)backlight_ioctl(2, 0);
            close_boot_serial(port);
            return 0;
        }
    }
    const int result = auto_update_board(file, port, forced);
    close_boot_serial(port);
    return result & 0xff;
}
