// relayprog_menu.cpp - the technician's menu.
//
// The first character of each line is the command; the rest of the line is
// dropped. The end of the input ends the menu as 'x' does, so a menu fed from
// a file or a closed terminal never spins on its help.
#include "tools/relayprog/relayprog_menu.h"

#include "tools/relayprog/boot_serial.h"
#include "tools/relayprog/relay_programmer.h"

#include "tools/minigui/tools_devices.h"

#include <cstdio>

void print_menu_help()
{
    std::printf("QNV programmer 2007\r\n"
                "v: chiedi versione (solo in funzionamento normale)\r\n"
                "r: manda in reset (solo in funzionamento normale)\r\n"
                "b: lancia il bootloader (entro 5S dal reset)\r\n"
                "e: cancella flash (solo in  bootloader)\r\n"
                "p: programma la flash (solo in bootloader)\r\n"
                "x: esci\r\n"
                ">");
    std::fflush(stdout);
}

namespace {

// The next line's first character; EOF at the end of the input. A line longer
// than the buffer is read to its end.
int next_command()
{
    int first = std::getchar();
    if (first == EOF)
        return EOF;
    for (int c = first; c != '\n' && c != EOF;)
        c = std::getchar();
    return first;
}

} // namespace

int run_relayprog_menu(const char *file, int port)
{
    print_menu_help();
    for (;;) {
        const int command = next_command();
        switch (command) {
        case 'v':
            (void)query_board_version(file, port);
            break;
        case 'r':
            (void)reset_board(port);
            break;
        case 'b':
            (void)request_boot_mode(port);
            break;
        case 'e':
            (void)erase_board_flash(port);
            break;
        case 'p':
            (void)program_board_flash(file, port);
            break;
        case 'x':
        case EOF:
            (void)backlight_ioctl(2, 0);
            close_boot_serial(port);
            return 0;
        default:
            print_menu_help();
            break;
        }
        std::fflush(stdout);
    }
}
