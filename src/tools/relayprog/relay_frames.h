// relay_frames.h - the bytes relayprog exchanges with the relay board: the
// normal-mode commands and their answers, the boot loader's strings, the
// 132-byte transfer frames, and the version records of the firmware file.
//
// Everything here is a pure function of bytes: an answer is judged only from
// the bytes that actually arrived (the count the read returned), never from
// what a buffer held before, so a silent board can never look like one that
// answered.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// The bitwise NOT of the 8-bit sum of all bytes but the last of a frame.
constexpr std::uint8_t relay_frame_checksum(std::span<const std::uint8_t> frame)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < frame.size(); ++i)
        sum += frame[i];
    return static_cast<std::uint8_t>(~sum);
}

// The NOT of the 8-bit sum of a run of bytes.
constexpr std::uint8_t relay_not_sum(std::span<const std::uint8_t> bytes)
{
    unsigned sum = 0;
    for (std::uint8_t b : bytes)
        sum += b;
    return static_cast<std::uint8_t>(~sum);
}

// RelayCommandFrame, normal mode at 9600 baud: start byte, command, checksum.
inline constexpr std::uint8_t RELAY_FRAME_START = 0x82;
inline constexpr std::uint8_t RELAY_CMD_VERSION = 'd';
inline constexpr std::uint8_t RELAY_CMD_RESET = 'e';
constexpr std::array<std::uint8_t, 3> relay_command_frame(std::uint8_t command)
{
    std::array<std::uint8_t, 3> f{RELAY_FRAME_START, command, 0};
    f[2] = relay_frame_checksum(f);
    return f;
}
inline constexpr auto kVersionQueryFrame = relay_command_frame(RELAY_CMD_VERSION);
inline constexpr auto kResetFrame = relay_command_frame(RELAY_CMD_RESET);
static_assert(kVersionQueryFrame[2] == 0x19 && kResetFrame[2] == 0x18);

// RelayProbeFrame: the status request of the older boards, 13 bytes.
constexpr std::array<std::uint8_t, 13> relay_probe_frame()
{
    std::array<std::uint8_t, 13> f{RELAY_FRAME_START, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x00, 0};
    f[12] = relay_frame_checksum(f);
    return f;
}
inline constexpr auto kProbeFrame = relay_probe_frame();
static_assert(kProbeFrame[12] == 0x6C);

// The version reply, counted from the first byte received (the echo first).
inline constexpr std::size_t VERSION_REPLY_BYTES = 10; // 3 echoed, 7 answered
struct BoardVersion {
    std::uint16_t version;
    std::uint16_t revision;
};
// True when `count` bytes hold a whole version reply with a right sum.
bool decode_version_reply(std::span<const std::uint8_t> received, BoardVersion &out);

// Results of the status probe.
enum ProbeResult : int {
    PROBE_NO_ANSWER = -1,  // any other count, or a wrong sum
    PROBE_PROTOCOL_17 = -2, // 38 bytes: an older board of protocol 17
    PROBE_PROTOCOL_18 = -3, // 44 bytes: protocol 18
    PROBE_NO_POWER = -4,   // nothing at all, not even the echo
};
inline constexpr std::size_t PROBE_17_BYTES = 38;
inline constexpr std::size_t PROBE_18_BYTES = 44;
ProbeResult classify_probe_reply(std::span<const std::uint8_t> received);

// BootLoaderDialog, at 19200 baud.
inline constexpr std::array<std::uint8_t, 5> kBootRequest = {'b', 'o', 'o', 't', 0};
inline constexpr std::uint8_t BOOT_ID_REQUEST = 'b';
inline constexpr char BOOT_ID[] = "M16C/62P";  // at positions 3 to 10 after the 'b'
inline constexpr std::size_t BOOT_ID_FIRST = 3;
inline constexpr std::uint8_t BOOT_ERASE = '2';
inline constexpr std::uint8_t BOOT_PROGRAM = '4';
inline constexpr std::uint8_t BOOT_YES = 'y';
inline constexpr char ERASE_DONE_TEXT[] = "All user blocks erased"; // the last 22 bytes of the read
inline constexpr std::size_t ERASE_DONE_BYTES = 22;
bool boot_id_matches(std::span<const std::uint8_t> received);
bool erase_reply_done(std::span<const std::uint8_t> received);

// XmodemFrame: SOH, block, its complement, 128 data bytes, their 8-bit sum.
inline constexpr std::uint8_t XMODEM_SOH = 0x01;
inline constexpr std::uint8_t XMODEM_EOT = 0x04;
inline constexpr std::uint8_t XMODEM_ACK = 0x06;
inline constexpr std::uint8_t XMODEM_NAK = 0x15;
inline constexpr std::size_t XMODEM_DATA_BYTES = 128;
inline constexpr std::size_t XMODEM_FRAME_BYTES = 132;
inline constexpr std::uint8_t XMODEM_PAD = 0xFF;
using XmodemFrame = std::array<std::uint8_t, XMODEM_FRAME_BYTES>;
// A frame of block `block` (counting modulo 256) from up to 128 data bytes,
// the rest padded with 0xFF.
XmodemFrame build_xmodem_frame(std::uint8_t block, std::span<const std::uint8_t> data);
// The board's answer to a frame of `sent` bytes: the byte after the echo, or
// -1 when nothing came after the echo.
int frame_answer(std::span<const std::uint8_t> received, std::size_t sent);
// Frames a file of `size` bytes takes: every started 128 bytes.
constexpr long xmodem_frame_count(long size) { return size <= 0 ? 0 : (size + 127) / 128; }
static_assert(xmodem_frame_count(256) == 2 && xmodem_frame_count(257) == 3 && xmodem_frame_count(0) == 0);

// FirmwareVersionHeader: version and revision, little-endian, then 4 unused
// bytes; at the start of the file and again as a trailer 10 bytes before its
// end (whose last 2 bytes are not examined).
inline constexpr std::size_t FIRMWARE_HEADER_BYTES = 8;
inline constexpr long FIRMWARE_TRAILER_FROM_END = 10;
// The least a firmware file can be: its header, and the trailer after it.
inline constexpr long FIRMWARE_MIN_BYTES = FIRMWARE_HEADER_BYTES + FIRMWARE_TRAILER_FROM_END;
struct FirmwareVersionHeader {
    std::uint16_t version;
    std::uint16_t revision;
};
FirmwareVersionHeader decode_firmware_header(std::span<const std::uint8_t, FIRMWARE_HEADER_BYTES> bytes);
