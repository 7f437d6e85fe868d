// indicator_bits.h - the two fields the relay board shows on its front: the
// cycle (0x20 running, 0x30 waiting or ended) and the vent damper (0x03
// moving or queued, 0x02 open). Sent with every request of the link.
#pragma once

#include <cstdint>

extern std::uint8_t indicator_bits;

void update_indicator_bits();
