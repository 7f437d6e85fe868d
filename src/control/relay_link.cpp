// relay_link.cpp - one exchange with the relay board at a time.
//
// relay_send writes a request only when no reply is awaited; the receive step
// gathers the echo and the reply over as many passes as it takes, each wait at
// most 200 ms, and ends the exchange on a complete reply, on silence, or on a
// read that gives end of file or an error (the line closed). The reply's
// length byte comes from the board: a length that cannot fit the receive
// buffer behind the echo ends the exchange as a corrupt frame, and bytes
// beyond a complete reply are dropped with the exchange. A reply counts
// only with its start byte and CRC right; a dropped one changes nothing else.
// The line is reached through platform/serial.h only.
#include "control/relay_link.h"

#include "control/alarm_detect.h"
#include "control/board_status.h"
#include "control/control_pass.h"
#include "control/cycle_state.h"
#include "control/fan.h"
#include "control/gas_heating.h"
#include "control/indicator_bits.h"
#include "data/machine_state.h"
#include "data/param_store.h"
#include "frame/device_helpers.h"
#include "frame/program_frame.h"
#include "platform/serial.h"

#include <algorithm>
#include <cstring>

std::array<std::uint8_t, 3> relay_outputs{};
int relay_fd = -1;
std::uint8_t relay_port_open = 0;
std::array<std::uint8_t, RELAY_FRAME_MAX> relay_tx_frame{};
std::uint16_t relay_tx_length = 0;
std::array<std::uint8_t, RELAY_FRAME_MAX> relay_rx_buffer{};
std::uint16_t relay_rx_count = 0;
std::uint16_t relay_rx_expected = 0;
std::array<std::uint8_t, RELAY_FRAME_MAX> relay_reply{};
std::uint16_t relay_reply_length = RELAY_STATUS_FRAME;
std::uint8_t relay_link_flags = 0;
std::uint8_t relay_msg_type = 0;
std::uint8_t send_burner_setup = 0;
std::uint8_t send_fan_setup = 0;
std::uint8_t link_alive_counter = LINK_ALIVE_STARTUP_TICKS;
std::uint8_t buzzer_command = 0;
std::uint8_t buzzer_setting = 0;

std::array<std::uint8_t, INVERTER_REQUEST_MAX> inverter_request{};
std::uint8_t inverter_request_length = 6;
std::array<std::uint8_t, RELAY_FRAME_MAX> inverter_reply{};
std::uint16_t inverter_reply_marker = 2000;
std::uint8_t inverter_reply_skip = 0;
std::uint16_t inverter_reply_word = 0;
std::uint16_t inverter_reply_value = 0;
std::uint8_t reply_countdown = 20;

namespace {

constexpr std::array<std::uint16_t, 256> make_crc_table()
{
    std::array<std::uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xA001 : c >> 1;
        t[i] = static_cast<std::uint16_t>(c);
    }
    return t;
}
constexpr auto kCrcTable = make_crc_table();
static_assert(kCrcTable[1] == 0xC0C1);

// The serial port of the board.
constexpr const char *kRelayPort = "/dev/ttyAM0";

// The smallest type-7 payload the parser may read: it reads payload bytes 0
// to 6 and the marker, board status and key code in the last four, so every
// index stays inside the payload that came.
constexpr std::size_t kInverterMinPayload = 7;

// Parameter times 100 / 30, truncated towards zero. A speed above 7650 rpm
// does not fit the byte of 30 rpm units: it is sent as 255, never wrapped
// to a low speed.
std::uint8_t per_30rpm(int number)
{
    const int units = param(number) * 100 / 30;
    return static_cast<std::uint8_t>(units < 0 ? 0 : (units > 255 ? 255 : units));
}
std::uint8_t low_byte(int value) { return static_cast<std::uint8_t>(value & 0xff); }

// The buzzer command of a setup or inverter request: silent while the board reports a status.
std::uint8_t setup_buzzer_command()
{
    if (board_status_byte != 0)
        buzzer_command = BUZZER_SILENCE;
    return buzzer_command;
}

// Fills the payload of the chosen type; returns its length.
std::size_t fill_payload(std::uint8_t *p)
{
    const std::uint8_t type = relay_msg_type;
    if (type == RELAY_MSG_OUTPUTS) {
        p[0] = relay_outputs[0];
        p[1] = relay_outputs[1];
        p[2] = relay_outputs[2];
        p[3] = burner_command[1];
        p[4] = buzzer_setting;
        p[5] = buzzer_command;
        p[6] = fan_command;
        p[7] = 0;
        p[8] = indicator_bits;
        p[9] = burner_command[0];
        for (std::size_t i = 0; i < 4; ++i)
            p[10 + i] = burner_fan_speed[i];
        return RELAY_OUTPUTS_LENGTH;
    }
    if (type >= 1 && type <= 4) {
        const int i = type - 1;
        p[0] = per_30rpm(151 + 4 * i);
        p[1] = per_30rpm(152 + 4 * i);
        p[2] = per_30rpm(153 + 4 * i);
        p[3] = low_byte(param(154 + 4 * i));
        p[4] = low_byte(param(197 + 2 * i));
        p[5] = per_30rpm(198 + 2 * i);
        p[6] = buzzer_setting;
        p[7] = setup_buzzer_command();
        if (type == 4)
            send_burner_setup = 0;
        return RELAY_BURNER_SETUP_LENGTH;
    }
    if (type == RELAY_MSG_FAN_SETUP) {
        for (int i = 0; i < 6; ++i)
            p[i] = low_byte(param(173 + i) / 20);
        p[6] = low_byte(param(6));
        p[7] = low_byte(param(171) | (param(182) << 4));
        p[8] = buzzer_setting;
        p[9] = setup_buzzer_command();
        send_fan_setup = 0;
        relay_msg_type = RELAY_MSG_OUTPUTS;
        return RELAY_FAN_SETUP_LENGTH;
    }
    if (type == RELAY_MSG_INVERTER) {
        const std::size_t n = std::min<std::size_t>(inverter_request_length, inverter_request.size());
        std::memcpy(p, inverter_request.data(), n);
        p[n] = buzzer_setting;
        p[n + 1] = setup_buzzer_command();
        relay_msg_type = RELAY_MSG_OUTPUTS;
        return n + 2;
    }
    // Types 5 and above 7: an empty frame with that type; the next request is type 0.
    relay_msg_type = RELAY_MSG_OUTPUTS;
    return 0;
}

std::uint16_t stored_crc(const std::uint8_t *at) { return static_cast<std::uint16_t>((at[0] << 8) | at[1]); }

void end_exchange()
{
    relay_link_flags &= static_cast<std::uint8_t>(~(LINK_REPLY_AWAITED | LINK_LENGTH_KNOWN));
    relay_close();
}

// A complete exchange: the reply behind the echo is taken when it is whole and valid.
void take_reply()
{
    const std::size_t at = relay_tx_length;
    if (relay_rx_buffer[at] != RELAY_FRAME_START)
        return;
    relay_reply.fill(0);
    std::memcpy(relay_reply.data(), relay_rx_buffer.data() + at, relay_reply_length);
    const std::size_t body = relay_reply_length - 2u;
    if (crc16(static_cast<std::uint8_t>(body), relay_reply.data()) != stored_crc(relay_reply.data() + body))
        return;
    relay_link_flags |= LINK_REPLY_PENDING;
    link_alive_counter = LINK_ALIVE_TICKS;
    constexpr std::uint64_t no_connection = std::uint64_t{1} << ALARM_NO_CONNECTION;
    if (alarm_word & no_connection) {
        backlight_command(BACKLIGHT_LEVEL, backlight_percent);
        alarm_word &= ~no_connection;
    }
    if (reply_countdown != 0)
        --reply_countdown;
}

} // namespace

std::uint16_t crc16(std::uint8_t length, const std::uint8_t *bytes)
{
    unsigned crc = 0xFFFF;
    for (std::uint8_t i = 0; i < length; ++i)
        crc = (crc >> 8) ^ kCrcTable[(crc ^ bytes[i]) & 0xFF];
    return static_cast<std::uint16_t>(crc);
}

void relay_open()
{
    if (relay_port_open)
        return;
    relay_port_open = 1;
    relay_fd = serial_open(kRelayPort);
    if (relay_fd < 0) {
        relay_port_open = 0;
        show_fatal_error(FATAL_SERIAL);
    }
}

void relay_close()
{
    if (!relay_port_open)
        return;
    std::uint8_t discard[RELAY_CLOSE_DRAIN];
    (void)serial_read(relay_fd, discard, sizeof discard);
    serial_close(relay_fd);
    relay_fd = -1;
    relay_port_open = 0;
}

void relay_build_request()
{
    if (send_burner_setup)
        relay_msg_type = static_cast<std::uint8_t>(relay_msg_type + 1);
    else if (send_fan_setup)
        relay_msg_type = RELAY_MSG_FAN_SETUP;
    else if (cycle_flags[4] & CF4_INVERTER_REQUEST)
        relay_msg_type = RELAY_MSG_INVERTER;
    else
        relay_msg_type = RELAY_MSG_OUTPUTS;

    relay_tx_frame.fill(0);
    relay_tx_frame[0] = RELAY_FRAME_START;
    relay_tx_frame[1] = relay_msg_type;
    const std::size_t length = fill_payload(relay_tx_frame.data() + RELAY_FRAME_HEADER);
    relay_tx_frame[2] = static_cast<std::uint8_t>(length);
    const std::size_t body = length + RELAY_FRAME_HEADER;
    const std::uint16_t crc = crc16(static_cast<std::uint8_t>(body), relay_tx_frame.data());
    relay_tx_frame[body] = static_cast<std::uint8_t>(crc >> 8);
    relay_tx_frame[body + 1] = static_cast<std::uint8_t>(crc & 0xff);
    relay_tx_length = static_cast<std::uint16_t>(body + 2);
}

void relay_send()
{
    if (relay_link_flags & LINK_REPLY_AWAITED)
        return;
    relay_build_request();
    relay_open();
    (void)serial_write(relay_fd, relay_tx_frame.data(), relay_tx_length);
    relay_link_flags |= LINK_REPLY_AWAITED;
    buzzer_command = 0;
    relay_rx_count = 0;
    relay_rx_expected = static_cast<std::uint16_t>(relay_tx_length + RELAY_STATUS_FRAME);
}

std::size_t relay_feed(const std::uint8_t *bytes, std::size_t size)
{
    if (!(relay_link_flags & LINK_REPLY_AWAITED))
        return 0;
    const std::size_t room = relay_rx_expected > relay_rx_count ? relay_rx_expected - relay_rx_count : 0;
    const std::size_t n = std::min({size, room, RELAY_FRAME_MAX - std::min<std::size_t>(relay_rx_count, RELAY_FRAME_MAX)});
    if (n > 0) {
        std::memcpy(relay_rx_buffer.data() + relay_rx_count, bytes, n);
        relay_rx_count = static_cast<std::uint16_t>(relay_rx_count + n);
    }

    if (!(relay_link_flags & LINK_LENGTH_KNOWN)) {
        if (relay_rx_count > relay_tx_length + 3u) {
            relay_link_flags |= LINK_LENGTH_KNOWN;
            relay_reply_length = static_cast<std::uint16_t>(relay_rx_buffer[relay_tx_length + 2u] + RELAY_FRAME_OVERHEAD);
            if (relay_tx_length + relay_reply_length > RELAY_FRAME_MAX) {
                end_exchange(); // cannot be received whole: a corrupt frame
                return n;
            }
            relay_rx_expected = static_cast<std::uint16_t>(relay_tx_length + relay_reply_length);
        } else {
            relay_reply_length = RELAY_STATUS_FRAME;
            relay_rx_expected = static_cast<std::uint16_t>(relay_tx_length + RELAY_STATUS_FRAME);
        }
    }
    // The first read may bring more than a short reply before its length is
    // known; the surplus is dropped with the exchange, never the reply.
    if (relay_rx_count >= relay_rx_expected) {
        end_exchange();
        take_reply();
    }
    return n;
}

void relay_receive()
{
    if (relay_link_flags & LINK_REPLY_AWAITED) {
        if (serial_wait_readable(relay_fd, RELAY_REPLY_WAIT_US) <= 0) {
            end_exchange();
        } else {
            std::array<std::uint8_t, RELAY_FRAME_MAX> chunk;
            const std::size_t room = relay_rx_expected > relay_rx_count ? relay_rx_expected - relay_rx_count : 0;
            const long n = serial_read(relay_fd, chunk.data(), std::min(room, chunk.size()));
            // A port that reads as ready and then gives end of file or an
            // error (a line closed under the open port) brings nothing now or
            // later: the exchange ends without a reply, as for silence.
            if (n <= 0 && room > 0)
                end_exchange();
            else
                (void)relay_feed(chunk.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
        }
    }
    relay_dispatch_reply();
}

void relay_dispatch_reply()
{
    if ((relay_link_flags & LINK_REPLY_PENDING) && relay_reply[1] == RELAY_MSG_INVERTER)
        relay_parse_inverter_reply();
    else
        decode_board_status();
}

void relay_parse_inverter_reply()
{
    const std::size_t length = relay_reply[2];
    relay_link_flags &= static_cast<std::uint8_t>(~LINK_REPLY_PENDING);
    // A reply too short for the fields it must carry is dropped.
    if (length < kInverterMinPayload)
        return;
    const std::size_t n = length + RELAY_FRAME_OVERHEAD;
    inverter_reply.fill(0);
    std::memcpy(inverter_reply.data(), relay_reply.data() + RELAY_FRAME_HEADER, length);
    take_board_key(relay_reply[n - 3]);
    board_status_byte = relay_reply[n - 4];
    const std::uint16_t marker = static_cast<std::uint16_t>((relay_reply[n - 6] << 8) | relay_reply[n - 5]);
    if (board_status_byte != 0)
        inverter_reply_skip = 0;
    if (inverter_reply[0] != inverter_request[0] || inverter_reply[1] != inverter_request[1] ||
        marker != inverter_reply_marker)
        return;
    if (inverter_reply_skip != 0) {
        --inverter_reply_skip;
        return;
    }
    cycle_flags[4] |= CF4_INVERTER_REPLY;
    if (relay_link_flags & LINK_INVERTER_EXPECTED) {
        const std::uint16_t w = static_cast<std::uint16_t>((inverter_reply[3] << 8) | inverter_reply[4]);
        if (inverter_request[3] == 1 && (w == 0x9d || w == 0xc1)) {
            cycle_flags[4] |= CF4_INVERTER_VALUE;
            inverter_reply_word = w;
            inverter_reply_value = static_cast<std::uint16_t>((inverter_reply[5] << 8) | inverter_reply[6]);
        } else {
            cycle_flags[4] &= static_cast<std::uint8_t>(~CF4_INVERTER_VALUE);
        }
    }
}

void relay_outputs_off()
{
    relay_outputs.fill(0);
    burner_command.fill(0);
    buzzer_setting = 0;
    buzzer_command = 0;
    fan_command = 0;
    indicator_bits = 0;
    relay_build_request();
}
