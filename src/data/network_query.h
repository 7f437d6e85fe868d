// network_query.h - the address, netmask and hardware address of the oven's
// network interface.
#pragma once

#include <array>
#include <cstdint>

// The first interface up that is not the loopback: IPv4 address and netmask
// in network byte order, and its hardware address.
extern std::array<std::uint8_t, 4> net_ip;
extern std::array<std::uint8_t, 4> net_mask;
extern std::array<std::uint8_t, 6> net_mac;

// cycle_flags byte 6 bit 3: set while no network was found.
inline constexpr std::uint8_t CF6_NO_NETWORK = 0x08;

// How many interfaces one list request has room for.
inline constexpr int NET_INTERFACES_LISTED = 16;

// 1 when an interface was found (the no-network flag cleared), 0 otherwise.
std::uint8_t query_network();
