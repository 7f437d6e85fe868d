// relay_port.h - the relay board's end of the serial line: a pseudo-terminal
// whose slave is linked at the root's "/dev/ttyAM0".
//
// The simulator keeps a slave descriptor of its own open, so the panel's
// open and close around every exchange never hangs the line up; only
// relay_port_hang_up does, as a pulled cable would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// Bytes the panel sent go to this receiver (the relay board model).
void relay_port_set_receiver(std::function<void(const std::uint8_t *, std::size_t)> receiver);
// Bytes to the panel.
void relay_port_write(const std::uint8_t *data, std::size_t size);
// The line speed the panel set on its end (9600, 19200, ...; 0 when unknown).
int relay_port_baud();
// Bytes written to the panel that it has not read yet (the line's input queue).
int relay_port_unread();
// Bytes received from the panel since the start.
std::uint64_t relay_port_bytes_received();
// Closes the board's side of the line (the panel's open descriptor then reads
// end of file) and opens a new line at the same path at once, so the panel's
// next open finds a working port.
void relay_port_hang_up();
// Hang-ups so far.
std::uint64_t relay_port_hang_ups();
