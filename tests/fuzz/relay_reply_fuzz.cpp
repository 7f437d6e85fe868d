// relay_reply_fuzz.cpp - drives the receive step's byte handling and the
// decoders exactly as relay_receive does after each read.
#include "data/param_store.h"
#include "relay_reply_fuzz.h"

#include "control/board_status.h"
#include "control/cycle_state.h"
#include "control/relay_link.h"
#include "frame/program_frame.h"

#include <algorithm>
#include <vector>

// Sets the link's globals from the two control bytes, builds a real request, then feeds its echo
// and the remaining bytes in pieces, dispatching after each.
void relay_fuzz_one(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return;
    const std::uint8_t how = data[0];
    const std::uint8_t fix = data[1];
    data += 2;
    size -= 2;

    // These globals outlive the call, so values left by the previous input are overwritten before
    // the request is built.
    relay_port_open = 0;
    relay_fd = -1;
    relay_link_flags = (how & 0x40) ? LINK_INVERTER_EXPECTED : 0;
    relay_msg_type = 0;
    send_burner_setup = send_fan_setup = 0;
    cycle_flags.fill(0);
    param_values[75] = (how & 0x80) ? 1 : 0;
    param_values[141] = (fix & 0x80) ? 1 : 0; // demo mode
    tick_flags[0] = fix & 0x01;
    inverter_request = {1, 3, 0, 1, 0, 1};
    inverter_reply_marker = 0x0001;
    inverter_reply_skip = fix & 0x01;
    inverter_request_length = static_cast<std::uint8_t>((fix >> 1) & 0x1f);
    // The low two bits choose what is pending: how = 0x43 asks for the inverter request with
    // LINK_INVERTER_EXPECTED set, 0x40 leaves nothing pending.
    switch (how & 0x03) {
    case 0: break;
    case 1: send_burner_setup = 1; break;
    case 2: send_fan_setup = 1; break;
    default: cycle_flags[4] |= CF4_INVERTER_REQUEST; break;
    }
    relay_build_request();
    // The state relay_send leaves behind after writing the request.
    relay_link_flags |= LINK_REPLY_AWAITED;
    relay_rx_count = 0;
    // The echo counts as received bytes, so the expected total is the request's length plus one
    // status frame.
    relay_rx_expected = static_cast<std::uint16_t>(relay_tx_length + RELAY_STATUS_FRAME);

    std::vector<std::uint8_t> line(relay_tx_frame.begin(), relay_tx_frame.begin() + relay_tx_length);
    line.insert(line.end(), data, data + size);
    const std::size_t at = relay_tx_length;
    // Three reply bytes are needed because the third, the length byte, is read below.
    if ((fix & 0x40) && line.size() >= at + 3) {
        line[at] = RELAY_FRAME_START;
        const std::size_t end = at + line[at + 2] + RELAY_FRAME_OVERHEAD;
        // A length byte claiming more than arrived leaves the CRC bytes as they came, so cut-off
        // frames are still tried.
        if (end <= line.size()) {
            const std::uint16_t c = crc16(static_cast<std::uint8_t>(end - at - 2), line.data() + at);
            line[end - 2] = static_cast<std::uint8_t>(c >> 8);
            line[end - 1] = static_cast<std::uint8_t>(c & 0xff);
        }
    }
    // Reads of 1 to 64 bytes, or everything at once.
    const std::size_t piece = (how & 0x20) ? line.size() : 1 + ((how >> 2) & 0x07) * 9;
    std::size_t pos = 0;
    // Dispatching may clear LINK_REPLY_AWAITED, which ends the feeding with bytes left over.
    while (pos < line.size() && (relay_link_flags & LINK_REPLY_AWAITED)) {
        const std::size_t n = std::min(piece, line.size() - pos);
        (void)relay_feed(line.data() + pos, n); // bytes beyond the expected ones stay on the line
        pos += n;
        relay_dispatch_reply();
    }
    // Runs once more without new bytes, however the loop ended.
    relay_dispatch_reply();
}
