// serial.cpp - open, configure, wait, read, write and close of the serial port.
#include "platform/serial.h"

#include "platform/clock.h"
#include "platform/device.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

// Opens the line with fixed settings and then works on the caller's descriptor, which goes through
// wait, read or write, an optional speed change and close; no state is kept between calls.
int serial_open(std::string_view board_path)
{
    const int fd = dev_open(board_path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    (void)fcntl(fd, F_SETFL, O_NONBLOCK);
    termios t{}; // a fresh set, not the one the port had
    // PARENB without PARODD means even parity; with the start bit a byte takes 1 + 8 + 1 + 2 = 12
    // bits, so 9600 baud carries 800 bytes a second.
    t.c_cflag = CS8 | PARENB | CSTOPB | CREAD | CLOCAL;
    t.c_iflag = 0;
    t.c_oflag = 0;
    t.c_lflag = 0;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    (void)cfsetispeed(&t, B9600);
    (void)cfsetospeed(&t, B9600);
    (void)tcflush(fd, TCIFLUSH);
    (void)tcsetattr(fd, TCSANOW, &t);
    return fd;
}

int serial_wait_readable(int fd, std::int64_t timeout_us) { return clock_wait_readable(fd, timeout_us); }

long serial_read(int fd, std::uint8_t *buffer, std::size_t size)
{
    if (size == 0)
        return 0;
    return static_cast<long>(read(fd, buffer, size));
}

long serial_write(int fd, const std::uint8_t *data, std::size_t size)
{
    // May take fewer bytes than size; the rest is left to the caller.
    return static_cast<long>(write(fd, data, size));
}

int serial_set_speed(int fd, int baud)
{
    speed_t speed;
    if (baud == 9600)
        speed = B9600;
    else if (baud == 19200)
        speed = B19200;
    else
        return -1;
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return -1;
    (void)cfsetispeed(&t, speed);
    (void)cfsetospeed(&t, speed);
    // TCSANOW switches at once, without waiting for queued output to go out.
    return tcsetattr(fd, TCSANOW, &t) == 0 ? 0 : -1;
}

void serial_close(int fd)
{
    // A failed serial_open's -1 may be passed here.
    if (fd >= 0)
        (void)dev_close(fd);
}
