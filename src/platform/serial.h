// serial.h - the relay board's serial line as the program sees it.
//
// The port is opened, configured and closed around every exchange; nothing
// here keeps a descriptor. On the board the path is the real UART; on a PC it
// is the simulator's pseudo-terminal under the root, where the simulator
// reads the line speed and otherwise ignores the settings. Reads and writes
// never block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Opens a board path read-write, without becoming its controlling terminal,
// non-blocking; then sets 9600 baud, 8 data bits, even parity, 2 stop bits,
// receiver on, modem lines ignored, raw, one byte minimum and no inter-byte
// timer, from a fresh attribute set; pending input is flushed. Returns the
// descriptor, or -1 when the port cannot be opened.
int serial_open(std::string_view board_path);

// Waits until the port is readable, at most timeout_us of program time:
// 1 readable, 0 timed out, -1 the wait failed.
int serial_wait_readable(int fd, std::int64_t timeout_us);

// read(2) and write(2) without blocking: the byte count, or -1.
long serial_read(int fd, std::uint8_t *buffer, std::size_t size);
long serial_write(int fd, const std::uint8_t *data, std::size_t size);

// Sets the line speed of an open port (9600 or 19200 baud), keeping its other
// settings: 0, or -1 when the speed is not one of those or cannot be set.
int serial_set_speed(int fd, int baud);

void serial_close(int fd);
