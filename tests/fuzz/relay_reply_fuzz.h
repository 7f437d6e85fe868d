// relay_reply_fuzz.h - any bytes on the relay line, through the panel's reply path.
#pragma once

#include <cstddef>
#include <cstdint>

// One input: byte 0 picks the request awaited and how the bytes are cut into
// reads, byte 1 whether the start byte and CRC of the reply behind the echo are
// made right (so the decoders are reached too); the rest is what the board sent
// after the echo. Never touches a device: the port stays closed.
void relay_fuzz_one(const std::uint8_t *data, std::size_t size);
