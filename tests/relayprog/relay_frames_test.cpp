// relayprog's bytes: the commands and frames it builds, and how it judges
// what came back - by the bytes that arrived, never by a buffer's old content.
#include "tools/relayprog/relay_frames.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> bytes_of(const std::string &text) { return {text.begin(), text.end()}; }

// A version reply after the 3 echoed bytes, with its sum.
std::vector<std::uint8_t> version_reply(std::uint16_t v, std::uint16_t r)
{
    std::vector<std::uint8_t> b = {0x82, 'd', 0x19, 0x82, 'd', static_cast<std::uint8_t>(v >> 8),
                                   static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(r >> 8),
                                   static_cast<std::uint8_t>(r)};
    unsigned sum = 0;
    for (std::size_t i = 3; i < 9; ++i)
        sum += b[i];
    b.push_back(static_cast<std::uint8_t>(~sum));
    return b;
}

// The echoed probe and `body` answer bytes with their sum.
std::vector<std::uint8_t> probe_reply(std::size_t body, bool good_sum)
{
    std::vector<std::uint8_t> b(kProbeFrame.begin(), kProbeFrame.end());
    unsigned sum = 0;
    for (std::size_t i = 0; i < body; ++i) {
        b.push_back(static_cast<std::uint8_t>(i * 13 + 5));
        sum += b.back();
    }
    b.push_back(static_cast<std::uint8_t>(~sum + (good_sum ? 0 : 1)));
    return b;
}

} // namespace

TEST(RelayFrames, CommandsProbeAndTransferFrames)
{
    EXPECT_EQ(std::vector<std::uint8_t>(kVersionQueryFrame.begin(), kVersionQueryFrame.end()),
              (std::vector<std::uint8_t>{0x82, 0x64, 0x19}));
    EXPECT_EQ(std::vector<std::uint8_t>(kResetFrame.begin(), kResetFrame.end()),
              (std::vector<std::uint8_t>{0x82, 0x65, 0x18}));
    EXPECT_EQ(kProbeFrame.size(), 13u);
    EXPECT_EQ(kProbeFrame[10], 0x11);
    EXPECT_EQ(kProbeFrame[12], 0x6C);

    // A last frame of 5 bytes: padded with 0xFF, the sum over all 128.
    const std::vector<std::uint8_t> data = {1, 2, 3, 4, 5};
    const XmodemFrame f = build_xmodem_frame(0x81, data);
    EXPECT_EQ(f[0], XMODEM_SOH);
    EXPECT_EQ(f[1], 0x81);
    EXPECT_EQ(f[2], 0x7E);
    EXPECT_EQ(f[3], 1);
    EXPECT_EQ(f[7], 5);
    EXPECT_EQ(f[8], 0xFF);
    EXPECT_EQ(f[130], 0xFF);
    EXPECT_EQ(f[131], static_cast<std::uint8_t>(15 + 123 * 0xFF));

    // Every started 128 bytes is a frame, so the progress reaches 100 %.
    struct Case {
        long size, frames;
    };
    for (const Case c : {Case{1, 1}, Case{127, 1}, Case{128, 1}, Case{129, 2}, Case{256, 2}, Case{300, 3}, Case{384, 3}}) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(xmodem_frame_count(c.size), c.frames);
    }
}

TEST(RelayFrames, RepliesAreJudgedByTheBytesThatArrived)
{
    BoardVersion v{};
    const std::vector<std::uint8_t> good = version_reply(301, 6);
    ASSERT_TRUE(decode_version_reply(good, v));
    EXPECT_EQ(v.version, 301);
    EXPECT_EQ(v.revision, 6);
    // One byte short: the sum's place never arrived.
    EXPECT_FALSE(decode_version_reply(std::span(good.data(), good.size() - 1), v));
    std::vector<std::uint8_t> bad = good;
    bad[9] ^= 1;
    EXPECT_FALSE(decode_version_reply(bad, v));
    // The echo alone (a board that does not answer).
    EXPECT_FALSE(decode_version_reply(std::span(good.data(), 3), v));

    struct ProbeCase {
        const char *what;
        std::vector<std::uint8_t> received;
        ProbeResult want;
    };
    const std::vector<std::uint8_t> echo(kProbeFrame.begin(), kProbeFrame.end());
    const ProbeCase probes[] = {
        {"nothing", {}, PROBE_NO_POWER},
        {"echo only", echo, PROBE_NO_ANSWER},
        {"protocol 17", probe_reply(24, true), PROBE_PROTOCOL_17},
        {"protocol 17, wrong sum", probe_reply(24, false), PROBE_NO_ANSWER},
        {"protocol 18", probe_reply(30, true), PROBE_PROTOCOL_18},
        {"another count", probe_reply(27, true), PROBE_NO_ANSWER},
    };
    for (const ProbeCase &c : probes) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(classify_probe_reply(c.received), c.want);
    }

    // The boot ID at positions 3 to 10 after the echoed 'b'.
    EXPECT_TRUE(boot_id_matches(bytes_of("b\r\nM16C/62P boot loader\r\n")));
    EXPECT_TRUE(boot_id_matches(bytes_of("b\r\nM16C/62P")));
    EXPECT_FALSE(boot_id_matches(bytes_of("b\r\nM16C/62")));
    EXPECT_FALSE(boot_id_matches(bytes_of("b\r\nM16C/80 boot loader")));
    EXPECT_FALSE(boot_id_matches(bytes_of("b")));

    // The erase message must end the read, after at least one more byte.
    EXPECT_TRUE(erase_reply_done(bytes_of("y\r\nErasing...\r\nAll user blocks erased")));
    EXPECT_TRUE(erase_reply_done(bytes_of("yAll user blocks erased")));
    EXPECT_FALSE(erase_reply_done(bytes_of("All user blocks erased")));
    EXPECT_FALSE(erase_reply_done(bytes_of("y\r\nAll user blocks erased\r\n")));
    EXPECT_FALSE(erase_reply_done(bytes_of("y\r\nErasing...\r\n")));

    // A frame's answer is the byte after its 132 echoed bytes; none when only the echo came.
    std::vector<std::uint8_t> rx(XMODEM_FRAME_BYTES, 0x06); // an old ACK could lie anywhere in a buffer
    EXPECT_EQ(frame_answer(rx, XMODEM_FRAME_BYTES), -1);
    rx.push_back(XMODEM_NAK);
    EXPECT_EQ(frame_answer(rx, XMODEM_FRAME_BYTES), XMODEM_NAK);
    EXPECT_EQ(frame_answer(std::span(rx.data(), 20), XMODEM_FRAME_BYTES), -1);
}

TEST(RelayFrames, FirmwareVersionRecordIsLittleEndian)
{
    const std::array<std::uint8_t, FIRMWARE_HEADER_BYTES> b = {0x2d, 0x01, 0x07, 0x00, 0xaa, 0xbb, 0xcc, 0xdd};
    const FirmwareVersionHeader h = decode_firmware_header(b);
    EXPECT_EQ(h.version, 301);
    EXPECT_EQ(h.revision, 7);
    EXPECT_EQ(FIRMWARE_MIN_BYTES, 18);
}
