// boot_serial.cpp - the relay board's port for relayprog.
//
// Every read waits with select through src/platform, so on a PC the waits
// follow the time scale and never touch a device of the machine. A read never
// stores more than its caller's `max` bytes.
#include "tools/relayprog/boot_serial.h"

#include "platform/clock.h"
#include "platform/serial.h"

#include <cerrno>
#include <cstdio>

namespace {

// Opens the line, sends with a bounded retry and offers two timed reads, which differ in how they
// measure silence: read_with_timeout uses the monotonic clock, while read_serial_echo changes to
// the time of day once the gap reaches 1000 ms. No state is kept here, so the caller holds the
// descriptor from open_boot_serial and passes it to the calls that use the line.
constexpr const char *kPortPath = "/dev/ttyAM0";
constexpr std::int64_t kWriteWaitUs = 1000000;
// The longest single wait of read_serial_echo's whole-second gaps: short, so
// that the second's turn is seen soon after it comes.
constexpr std::int64_t kSecondPollUs = 100000;

std::int64_t now_us() { return clock_monotonic_us(); }

} // namespace

int open_boot_serial()
{
    const int port = serial_open(kPortPath);
    if (port < 0) {
        std::perror("Can't open serial port!");
        return -1;
    }
    // The port is closed on this path, so a result of -1 leaves the caller nothing to close.
    if (serial_set_speed(port, 19200) != 0) {
        std::perror("SetupSerial error");
        serial_close(port);
        return -1;
    }
    return port;
}

void close_boot_serial(int port) { serial_close(port); }

int set_serial_9600(int port) { return serial_set_speed(port, 9600); }
int set_serial_19200(int port) { return serial_set_speed(port, 19200); }

long send_bytes(int port, std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    // One deadline serves the whole call and is tested only after a write that took nothing; a
    // count below bytes.size() tells the caller the send was cut short.
    const std::int64_t give_up = now_us() + kWriteWaitUs;
    while (done < bytes.size()) {
        const long n = serial_write(port, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
        if (now_us() > give_up)
            break;
        clock_sleep_us(1000);
    }
    return static_cast<long>(done);
}

int read_with_timeout(int port, std::uint8_t *buffer, int max, int gap_ms)
{
    int count = 0;
    std::int64_t last = now_us();
    const std::int64_t gap_us = static_cast<std::int64_t>(gap_ms) * 1000;
    while (count < max) {
        // Recomputed on each pass, so a failed read does not extend the gap: with gap_ms 50 and a
        // last byte at 30 ms, waiting ends at 80 ms.
        const std::int64_t left = gap_us - (now_us() - last);
        if (left <= 0 || serial_wait_readable(port, left) <= 0)
            break;
        const long n = serial_read(port, buffer + count, static_cast<std::size_t>(max - count));
        if (n > 0) {
            count += static_cast<int>(n);
            last = now_us();
        } else if (n == 0) {
            break; // the line was closed
        }
    }
    return count;
}

int read_serial_echo(int port, std::uint8_t *buffer, int max, int gap_ms)
{
    int count = 0;
    std::uint8_t byte = 0;
    const bool whole_seconds = gap_ms >= 1000;
    const std::int64_t gap_us = static_cast<std::int64_t>(gap_ms) * 1000;
    std::int64_t last_us = now_us();
    std::time_t last_s = now_s();
    for (;;) {
        std::int64_t wait;
        if (whole_seconds) {
            // The comparison is strict: gap_ms 2500 gives a limit of 2, so after a byte in second
            // 10 the loop ends when second 13 is seen.
            if (elapsed_s_over(last_s, gap_ms / 1000))
                break;
            wait = kSecondPollUs;
        } else {
            wait = gap_us - (now_us() - last_us);
            if (wait <= 0)
                break;
        }
        if (serial_wait_readable(port, wait) <= 0)
            continue;
        const long n = serial_read(port, &byte, 1);
        if (n == 0)
            break;
        if (n < 0)
            continue;
        std::fputc(byte, stdout);
        // Surplus bytes still renew both time marks below, so a line that keeps sending holds the
        // call open past `max`.
        if (count < max)
            buffer[count++] = byte;
        last_us = now_us();
        last_s = now_s();
    }
    std::fflush(stdout);
    return count;
}

void drain_serial(int port)
{
    std::uint8_t buffer[256];
    while (serial_read(port, buffer, sizeof buffer) > 0) {
    }
}

std::time_t now_s() { return clock_time(); }

bool elapsed_s_over(std::time_t start, long limit) { return now_s() - start > limit; }
