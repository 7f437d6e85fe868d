// relay_frame.cpp - CRC and framing of the simulated relay board.
#include "relay_frame.h"

namespace board {

// Builds and checks the board's frames: crc() seals what frame() builds and, in next(), decides
// whether buffered bytes really are a frame. Unfinished input stays in pending_ between feeds, so
// a frame may arrive in pieces.
std::uint16_t crc(const std::uint8_t *data, std::size_t size)
{
    std::uint16_t c = 0xFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        c ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1u) ? static_cast<std::uint16_t>((c >> 1) ^ 0xA001u) : static_cast<std::uint16_t>(c >> 1);
    }
    return c;
}

std::vector<std::uint8_t> frame(std::uint8_t type, const std::vector<std::uint8_t> &payload)
{
    std::vector<std::uint8_t> f(payload.size() + 5);
    f[0] = kStart;
    f[1] = type;
    // The length is a single byte, so a payload must not exceed 255 bytes: 256 would be announced
    // as 0.
    f[2] = static_cast<std::uint8_t>(payload.size());
    for (std::size_t i = 0; i < payload.size(); ++i)
        f[3 + i] = payload[i];
    f.resize(payload.size() + 3);
    const std::uint16_t c = crc(f.data(), f.size());
    f.push_back(static_cast<std::uint8_t>(c >> 8));
    f.push_back(static_cast<std::uint8_t>(c & 0xff));
    return f;
}

bool FrameReader::next(std::vector<std::uint8_t> &out)
{
    while (!pending_.empty()) {
        if (pending_[0] != kStart) {
            pending_.erase(pending_.begin());
            ++skipped_;
            continue;
        }
        if (pending_.size() < 3)
            return false;
        // Start, type, length and two CRC bytes surround the payload: a length of 4 gives 9 bytes,
        // with the CRC at indexes 7 and 8.
        const std::size_t total = static_cast<std::size_t>(pending_[2]) + 5;
        if (pending_.size() < total)
            return false;
        const std::uint16_t want = crc(pending_.data(), total - 2);
        const std::uint16_t got = static_cast<std::uint16_t>((pending_[total - 2] << 8) | pending_[total - 1]);
        // Dropping just the start byte, not the whole length, keeps a real frame that begins
        // inside the rejected bytes.
        if (want != got) {
            // Not a frame after all: resynchronise on the next start byte.
            pending_.erase(pending_.begin());
            ++skipped_;
            ++bad_crc_;
            continue;
        }
        out.assign(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(total));
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(total));
        return true;
    }
    return false;
}

} // namespace board
