// relay_port.cpp - pseudo-terminal of the relay board's serial line.
#include "relay_port.h"

#include "sim_core.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Gives the simulated board a raw pseudo-terminal, linked at the simulated /dev/ttyAM0. At start
// open_port() creates the pair and watches the master; the panel's bytes go through
// master_readable() to the receiver, and relay_port_write() sends the board's bytes back. A
// hang-up swaps in a new pair, while receiver and counters carry on.
int master_fd = -1;
// Held open so that the master does not see a hang-up whenever the panel closes the port.
int slave_keep_fd = -1;
std::uint64_t bytes_received = 0;
std::uint64_t hang_ups = 0;
std::function<void(const std::uint8_t *, std::size_t)> receiver;

void master_readable()
{
    std::uint8_t buffer[512];
    const ssize_t n = read(master_fd, buffer, sizeof buffer);
    if (n <= 0)
        return;
    bytes_received += static_cast<std::uint64_t>(n);
    if (receiver)
        receiver(buffer, static_cast<std::size_t>(n));
}

void open_port()
{
    master_fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_fd < 0 || grantpt(master_fd) != 0 || unlockpt(master_fd) != 0) {
        std::perror("oven-sim: relay pseudo-terminal");
        std::exit(1);
    }
    const char *slave_name = ptsname(master_fd);
    slave_keep_fd = open(slave_name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    tcgetattr(slave_keep_fd, &t);
    // Raw mode keeps the terminal from echoing the board's bytes back to it or translating binary
    // values such as 0x0D.
    cfmakeraw(&t);
    tcsetattr(slave_keep_fd, TCSANOW, &t);
    // The link is replaced in one step: a panel opening the port while the
    // line is renewed finds the old line or the new one, never no port.
    const std::string link = sim_path("/dev/ttyAM0");
    const std::string fresh = link + ".new";
    // A leftover link would make symlink() fail with EEXIST.
    unlink(fresh.c_str());
    if (symlink(slave_name, fresh.c_str()) != 0 || rename(fresh.c_str(), link.c_str()) != 0) {
        std::perror("oven-sim: link /dev/ttyAM0");
        std::exit(1);
    }
    sim_watch_fd(master_fd, master_readable);
}

const bool registered = [] {
    sim_at_start(open_port);
    sim_register_command("relay board", "relay-bytes", "relay-bytes: bytes received from the panel so far",
                         [](const SimArgs &) {
                             return "ok " + std::to_string(bytes_received);
                         });
    return true;
}();

} // namespace

void relay_port_set_receiver(std::function<void(const std::uint8_t *, std::size_t)> r)
{
    receiver = std::move(r);
}

void relay_port_write(const std::uint8_t *data, std::size_t size)
{
    while (size > 0) {
        // write() may take only part of the data, so the loop advances by n; errors other than
        // EINTR drop the rest.
        const ssize_t n = write(master_fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

int relay_port_unread()
{
    int n = 0;
    // Asked on the slave side, FIONREAD counts what the board sent and the panel has not yet read.
    if (slave_keep_fd < 0 || ioctl(slave_keep_fd, FIONREAD, &n) != 0)
        return 0;
    return n;
}

int relay_port_baud()
{
    termios t{};
    if (slave_keep_fd < 0 || tcgetattr(slave_keep_fd, &t) != 0)
        return 0;
    // Both slave descriptors share one set of terminal settings, so this is the speed the panel
    // chose; 0 means unknown.
    switch (cfgetospeed(&t)) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
    }
}

std::uint64_t relay_port_bytes_received() { return bytes_received; }

void relay_port_hang_up()
{
    const int old_master = master_fd;
    const int old_slave = slave_keep_fd;
    // Unwatched before it is closed, since the system may reuse the descriptor number.
    sim_unwatch_fd(old_master);
    open_port(); // the new line is linked before the old one goes
    close(old_slave);
    close(old_master);
    ++hang_ups;
}

std::uint64_t relay_port_hang_ups() { return hang_ups; }
