// relay_frames.cpp - building and judging the relay board's bytes.
//
// Every judge takes the bytes that arrived, counted, and looks only at
// positions inside them: a reply cut short is no reply.
#include "tools/relayprog/relay_frames.h"

#include <algorithm>
#include <cstring>

bool decode_version_reply(std::span<const std::uint8_t> r, BoardVersion &out)
{
    if (r.size() < VERSION_REPLY_BYTES)
        return false;
    // Positions 3 to 8 are the answer, 9 the NOT of their sum.
    if (relay_not_sum(r.subspan(3, 6)) != r[9])
        return false;
    out.version = static_cast<std::uint16_t>((r[5] << 8) | r[6]);
    out.revision = static_cast<std::uint16_t>((r[7] << 8) | r[8]);
    return true;
}

ProbeResult classify_probe_reply(std::span<const std::uint8_t> r)
{
    constexpr std::size_t echoed = kProbeFrame.size();
    if (r.empty())
        return PROBE_NO_POWER;
    if (r.size() == PROBE_17_BYTES && relay_not_sum(r.subspan(echoed, PROBE_17_BYTES - 1 - echoed)) == r.back())
        return PROBE_PROTOCOL_17;
    if (r.size() == PROBE_18_BYTES && relay_not_sum(r.subspan(echoed, PROBE_18_BYTES - 1 - echoed)) == r.back())
        return PROBE_PROTOCOL_18;
    return PROBE_NO_ANSWER;
}

bool boot_id_matches(std::span<const std::uint8_t> r)
{
    constexpr std::size_t n = sizeof BOOT_ID - 1;
    return r.size() >= BOOT_ID_FIRST + n && std::memcmp(r.data() + BOOT_ID_FIRST, BOOT_ID, n) == 0;
}

bool erase_reply_done(std::span<const std::uint8_t> r)
{
    // Only the first 21 of the 22 characters are compared, as the boot loader
    // has always been judged.
    return r.size() > ERASE_DONE_BYTES &&
           std::memcmp(r.data() + r.size() - ERASE_DONE_BYTES, ERASE_DONE_TEXT, ERASE_DONE_BYTES - 1) == 0;
}

XmodemFrame build_xmodem_frame(std::uint8_t block, std::span<const std::uint8_t> data)
{
    XmodemFrame f{};
    f[0] = XMODEM_SOH;
    f[1] = block;
    f[2] = static_cast<std::uint8_t>(~block);
    const std::size_t n = std::min(data.size(), XMODEM_DATA_BYTES);
    std::copy_n(data.begin(), n, f.begin() + 3);
    std::fill(f.begin() + 3 + static_cast<std::ptrdiff_t>(n), f.begin() + 3 + XMODEM_DATA_BYTES, XMODEM_PAD);
    unsigned sum = 0;
    for (std::size_t i = 0; i < XMODEM_DATA_BYTES; ++i)
        sum += f[3 + i];
    f[XMODEM_FRAME_BYTES - 1] = static_cast<std::uint8_t>(sum);
    return f;
}

int frame_answer(std::span<const std::uint8_t> r, std::size_t sent)
{
    return r.size() > sent ? r[sent] : -1;
}

FirmwareVersionHeader decode_firmware_header(std::span<const std::uint8_t, FIRMWARE_HEADER_BYTES> b)
{
    return {static_cast<std::uint16_t>(b[0] | (b[1] << 8)), static_cast<std::uint16_t>(b[2] | (b[3] << 8))};
}
