// inverters.h - the fan's motor inverters behind the relay board's tunnel.
//
// Two Modbus RTU drives at addresses 1 and 2 with a register file each. The
// relay board hands them the panel's six request bytes (address, function,
// register, quantity or value) and passes their answer back in its type-7
// reply; when the addressed drive does not answer, the reply carries address
// 0 and nothing of a drive. Used by relay_board.cpp only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace inverters {

// The drive's answer to the request bytes (address first); empty when no
// drive answers.
std::vector<std::uint8_t> answer(const std::uint8_t *request, std::size_t size);

// The identification words that register 1 answers (the relay-board
// command's inverter-word and inverter-value).
void set_identification(std::uint16_t word, std::uint16_t value);

} // namespace inverters
