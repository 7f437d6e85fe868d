// relay_boot_loader.h - the relay board's firmware and boot loader as the
// programmer meets them: the version query, the reset into the boot loader,
// the boot ID, the erase, the frames of a new image and the restart.
//
// Every byte from the panel reaches this module first. While the board's
// firmware runs and the line is at 9600 baud, what is not one of the
// programmer's commands is handed on to the normal side (relay_board.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Takes the bytes the panel sent; the panel's normal requests among them are
// appended to `normal`.
void boot_loader_receive(const std::uint8_t *data, std::size_t size, std::vector<std::uint8_t> &normal);

// The running firmware's revision: its low byte goes in every status reply.
std::uint8_t firmware_revision_byte();
void firmware_set_revision(std::uint16_t revision);
