// The reply path over fixed corpora of any bytes: random lines, and mutations
// of a valid status reply and a valid inverter reply with their CRC made right.
// Under the sanitizer build an out-of-bounds access fails the run.
#include "control/board_status.h"
#include "control/cycle_state.h"
#include "control/relay_link.h"
#include "relay_reply_fuzz.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

const std::vector<std::uint8_t> kStatus = {0x82, 0x00, 0x1C, 0x37, 0x8C, 0x02, 0x26, 0x7F, 0xFF, 0x01, 0x90,
                                           0x01, 0x90, 0x01, 0x90, 0x01, 0x90, 0x01, 0xC2, 0x01, 0x90, 0x01,
                                           0x90, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x52, 0x4F};
const std::vector<std::uint8_t> kInverter = {0x82, 0x07, 0x0B, 1, 3, 4, 0, 0x9D, 0, 5, 0, 1, 0, 0, 0, 0};

void run(std::uint8_t how, std::uint8_t fix, const std::vector<std::uint8_t> &line)
{
    std::vector<std::uint8_t> input{how, fix};
    input.insert(input.end(), line.begin(), line.end());
    relay_fuzz_one(input.data(), input.size());
    ASSERT_LE(relay_rx_count, RELAY_FRAME_MAX);
}

} // namespace

TEST(RelayReplyFuzz, TheHarnessReachesTheDecoders)
{
    chamber_temp = 0;
    run(0x20 | 0x80, 0, kStatus); // a type-0 request, one read, Celsius
    EXPECT_EQ(chamber_temp, 25);
    cycle_flags[4] = 0;
    run(0x03 | 0x40, 0x40 | (6 << 1), kInverter); // an inverter request, CRC made right
    EXPECT_TRUE(cycle_flags[4] & CF4_INVERTER_REPLY);
}

TEST(RelayReplyFuzz, AnyBytesOnTheLine)
{
    std::mt19937 rng(20261221);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 20000; ++i) {
        std::vector<std::uint8_t> line(static_cast<std::size_t>(byte(rng) + byte(rng) / 4));
        for (auto &b : line)
            b = static_cast<std::uint8_t>(byte(rng));
        run(static_cast<std::uint8_t>(byte(rng)), static_cast<std::uint8_t>(byte(rng)), line);
    }
}

TEST(RelayReplyFuzz, MutatedValidReplies)
{
    std::mt19937 rng(4);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 20000; ++i) {
        std::vector<std::uint8_t> line = (i % 2) ? kInverter : kStatus;
        const int edits = 1 + byte(rng) % 4;
        for (int e = 0; e < edits; ++e) {
            const auto at = static_cast<std::size_t>(byte(rng)) % line.size();
            switch (byte(rng) % 3) {
            case 0: line[at] = static_cast<std::uint8_t>(byte(rng)); break;
            case 1: line.insert(line.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(byte(rng))); break;
            default: if (line.size() > 1) line.erase(line.begin() + static_cast<std::ptrdiff_t>(at)); break;
            }
        }
        // Length bytes from 0 to 255, the CRC made right so the frame is taken.
        if (i % 5 == 0 && line.size() > 2)
            line[2] = static_cast<std::uint8_t>(byte(rng));
        line.resize(line.size() + static_cast<std::size_t>(byte(rng)), 0x82);
        run(static_cast<std::uint8_t>(byte(rng) | ((i % 2) ? 0x03 : 0)), static_cast<std::uint8_t>(byte(rng) | 0x40), line);
    }
}
