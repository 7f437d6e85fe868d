// boot_serial.h - relayprog's serial port to the relay board and its timed reads.
//
// The port is "/dev/ttyAM0", raw, 8E2, receiver on, modem lines ignored; it
// starts at 19200 baud (the boot loader) and the normal-mode commands switch it
// to 9600. The line echoes every byte sent, so every read below counts the
// echo among the bytes it returns. Times are program time (src/platform's
// clock, which the time scale speeds up on a PC).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>

// The port at 19200 baud, or -1 after "Can't open serial port!" or
// "SetupSerial error" on the console.
int open_boot_serial();
void close_boot_serial(int port);

int set_serial_9600(int port);
int set_serial_19200(int port);

// Writes all the bytes (waiting while the line's output queue is full, at most
// a second); the count written.
long send_bytes(int port, std::span<const std::uint8_t> bytes);

// Stores received bytes until `max` are stored or no byte has come for
// `gap_ms` since the start or the last byte; the count stored. Gaps are below
// a second.
int read_with_timeout(int port, std::uint8_t *buffer, int max, int gap_ms);

// The same, copying every byte to standard output; after `max` bytes it reads
// on and drops the surplus. Gaps of a second or more count whole seconds of
// the time of day: it stops once more than gap_ms / 1000 of them have passed
// since the last byte.
int read_serial_echo(int port, std::uint8_t *buffer, int max, int gap_ms);

// Reads and drops pending bytes until a read returns nothing.
void drain_serial(int port);

// Whole seconds of the time of day, and whether more than `limit` of them
// have passed since `start`.
std::time_t now_s();
bool elapsed_s_over(std::time_t start, long limit);
