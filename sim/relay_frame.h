// relay_frame.h - the relay board's own frame code: CRC, building and parsing.
//
// Written for the board's side alone (it shares nothing with the panel's link
// code), so a fault on either side shows up in the tests. Frame: 0x82, type,
// length L, L payload bytes, CRC-16/MODBUS over the first L+3 bytes, high
// byte first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace board {

inline constexpr std::uint8_t kStart = 0x82;

// CRC-16/MODBUS computed bit by bit.
std::uint16_t crc(const std::uint8_t *data, std::size_t size);

// A whole frame of that type around the payload.
std::vector<std::uint8_t> frame(std::uint8_t type, const std::vector<std::uint8_t> &payload);

// Collects the panel's bytes and cuts whole, valid frames out of them; bytes
// that cannot start a frame and frames with a wrong CRC are skipped and counted.
class FrameReader {
public:
    // Appends bytes; every complete frame found goes to `on_frame`.
    template <typename F> void feed(const std::uint8_t *data, std::size_t size, F on_frame)
    {
        pending_.insert(pending_.end(), data, data + size);
        std::vector<std::uint8_t> f;
        while (next(f))
            on_frame(f);
    }
    std::uint64_t skipped_bytes() const { return skipped_; }
    std::uint64_t bad_crc() const { return bad_crc_; }
    void clear() { pending_.clear(); }

private:
    bool next(std::vector<std::uint8_t> &out);
    std::vector<std::uint8_t> pending_;
    std::uint64_t skipped_ = 0;
    std::uint64_t bad_crc_ = 0;
};

} // namespace board
