// relay_link.h - the request-reply exchange with the relay board.
//
// At most one request is on the line: relay_send builds and writes the next
// request only when no reply is awaited, and every superloop pass runs one
// receive step that waits at most 200 ms. The port is opened for each exchange
// and closed after the reply or the time-out. The line echoes every request,
// so the reply is looked for right after the echo. A reply is taken only whole,
// with its start byte and CRC right and its length inside the receive buffer;
// anything else is dropped without any other effect.
//
// Frame, both directions: 0x82, type, payload length L, L payload bytes,
// CRC-16/MODBUS over the first L+3 bytes stored high byte first; L+5 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr std::uint8_t RELAY_FRAME_START = 0x82;
inline constexpr std::size_t RELAY_FRAME_MAX = 256;
// Start byte, type and length before the payload; the CRC after it.
inline constexpr std::size_t RELAY_FRAME_HEADER = 3;
inline constexpr std::size_t RELAY_FRAME_OVERHEAD = 5;

// Request types and their payload lengths.
inline constexpr std::uint8_t RELAY_MSG_OUTPUTS = 0;       // L 14
inline constexpr std::uint8_t RELAY_MSG_BURNER_SETUP = 1;  // types 1 to 4, L 8
inline constexpr std::uint8_t RELAY_MSG_FAN_SETUP = 6;     // L 10
inline constexpr std::uint8_t RELAY_MSG_INVERTER = 7;      // L = inverter_request_length + 2
inline constexpr std::uint8_t RELAY_OUTPUTS_LENGTH = 14;
inline constexpr std::uint8_t RELAY_BURNER_SETUP_LENGTH = 8;
inline constexpr std::uint8_t RELAY_FAN_SETUP_LENGTH = 10;
// The status reply: type 0 (2 acknowledges a setup request), L 28, 33 bytes.
inline constexpr std::uint8_t RELAY_STATUS_LENGTH = 28;
inline constexpr std::size_t RELAY_STATUS_FRAME = RELAY_STATUS_LENGTH + RELAY_FRAME_OVERHEAD;
// The status reply's type when it acknowledges a setup request.
inline constexpr std::uint8_t RELAY_MSG_SETUP_REPLY = 2;

// The longest wait of one receive step, in program microseconds.
inline constexpr std::int64_t RELAY_REPLY_WAIT_US = 200000;
// Ticks of silence before the link counts as lost, after a valid reply and at start-up.
inline constexpr std::uint8_t LINK_ALIVE_TICKS = 100;
inline constexpr std::uint8_t LINK_ALIVE_STARTUP_TICKS = 50;
// Bytes that relay_close reads and discards before it closes the port.
inline constexpr std::size_t RELAY_CLOSE_DRAIN = 36;

// One output of relay_outputs: its byte and bit mask (1 = load on).
struct RelayOutputBit {
    std::uint8_t byte;
    std::uint8_t mask;
};
inline constexpr RelayOutputBit OUT_CHAMBER_HEAT_A{0, 0x01};      // gas ovens: burner 3
inline constexpr RelayOutputBit OUT_BOILER_HEAT_A{0, 0x02};       // gas ovens: burner 4
inline constexpr RelayOutputBit OUT_CHAMBER_HEAT_B{0, 0x04};      // gas ovens: burner 1
inline constexpr RelayOutputBit OUT_BOILER_HEAT_B{0, 0x08};       // gas ovens: burner 2
inline constexpr RelayOutputBit OUT_TIMED{0, 0x10};
inline constexpr RelayOutputBit OUT_FAN_HIGH{0, 0x20};
inline constexpr RelayOutputBit OUT_CONDENSER_VALVE{0, 0x40};
inline constexpr RelayOutputBit OUT_HUMIDIFIER{1, 0x01};
inline constexpr RelayOutputBit OUT_DRAIN_VALVE{1, 0x02};
inline constexpr RelayOutputBit OUT_DAMPER_MOTOR{1, 0x04};
inline constexpr RelayOutputBit OUT_FILL_VALVE{1, 0x08};
inline constexpr RelayOutputBit OUT_LAMP{1, 0x10};
inline constexpr RelayOutputBit OUT_WASH_PUMP{1, 0x20};
inline constexpr RelayOutputBit OUT_WASH_WATER{1, 0x40};
inline constexpr RelayOutputBit OUT_FAN_FORWARD{2, 0x01};
inline constexpr RelayOutputBit OUT_DETERGENT_PUMP{2, 0x02};
inline constexpr RelayOutputBit OUT_FAN_LOW{2, 0x04};
inline constexpr RelayOutputBit OUT_DESCALER_PUMP{2, 0x08};
inline constexpr RelayOutputBit OUT_FAN_REVERSE{2, 0x10};
inline constexpr RelayOutputBit OUT_CAVITY_BURNER_RESET{2, 0x20};
inline constexpr RelayOutputBit OUT_BOILER_BURNER_RESET{2, 0x40};

// relay_link_flags bits.
inline constexpr std::uint8_t LINK_REPLY_AWAITED = 0x01;
inline constexpr std::uint8_t LINK_REPLY_PENDING = 0x02;   // a valid reply waits to be decoded
inline constexpr std::uint8_t LINK_LENGTH_KNOWN = 0x04;
inline constexpr std::uint8_t LINK_INVERTER_EXPECTED = 0x08; // set by the inverter page

// cycle_flags byte 4 bits of the inverter tunnel.
inline constexpr std::uint8_t CF4_INVERTER_REQUEST = 0x10;
inline constexpr std::uint8_t CF4_INVERTER_REPLY = 0x20;
inline constexpr std::uint8_t CF4_INVERTER_VALUE = 0x40;

inline constexpr std::size_t INVERTER_REQUEST_MAX = 32;

// --- state of the link
// The output bits the control builds every pass; payload bytes 0 to 2 of a type-0 request.
extern std::array<std::uint8_t, 3> relay_outputs;
extern int relay_fd;
extern std::uint8_t relay_port_open;
extern std::array<std::uint8_t, RELAY_FRAME_MAX> relay_tx_frame;
extern std::uint16_t relay_tx_length;
extern std::array<std::uint8_t, RELAY_FRAME_MAX> relay_rx_buffer;
extern std::uint16_t relay_rx_count;
extern std::uint16_t relay_rx_expected;
// The last complete reply from its start byte, zero-filled behind it.
extern std::array<std::uint8_t, RELAY_FRAME_MAX> relay_reply;
extern std::uint16_t relay_reply_length;
extern std::uint8_t relay_link_flags;
extern std::uint8_t relay_msg_type;
extern std::uint8_t send_burner_setup;
extern std::uint8_t send_fan_setup;
// Ticks left until the link counts as lost (counted down by the tick service).
extern std::uint8_t link_alive_counter;
// One-shot buzzer command of the next request (cleared after each send).
extern std::uint8_t buzzer_command;
// Buzzer setting of the next request (parameter 79; 180 for the key click).
extern std::uint8_t buzzer_setting;

// --- the inverter tunnel (type-7 requests and replies)
extern std::array<std::uint8_t, INVERTER_REQUEST_MAX> inverter_request;
extern std::uint8_t inverter_request_length;
extern std::array<std::uint8_t, RELAY_FRAME_MAX> inverter_reply;
extern std::uint16_t inverter_reply_marker;
extern std::uint8_t inverter_reply_skip;
extern std::uint16_t inverter_reply_word;
extern std::uint16_t inverter_reply_value;
// Valid replies still awaited by the inverter download.
extern std::uint8_t reply_countdown;

inline void relay_output_set(RelayOutputBit out, bool on)
{
    if (on)
        relay_outputs[out.byte] |= out.mask;
    else
        relay_outputs[out.byte] &= static_cast<std::uint8_t>(~out.mask);
}
inline bool relay_output_on(RelayOutputBit out) { return (relay_outputs[out.byte] & out.mask) != 0; }

// CRC-16/MODBUS (initial 0xFFFF, reflected polynomial 0xA001, no final XOR)
// over `length` bytes; the length is one byte, as in the frames.
std::uint16_t crc16(std::uint8_t length, const std::uint8_t *bytes);

// Opens and configures the port unless it is open; a port that cannot be
// opened is the fatal error "CHECK SERIAL".
void relay_open();
// When open: reads and discards up to 36 pending bytes, then closes.
void relay_close();
// Unless a reply is awaited: builds the next request and writes it.
void relay_send();
// One receive step, then the decoding of a pending reply. An awaited reply
// ends the exchange after 200 ms of silence, or at once when the port reads
// as ready but gives end of file or an error, so no exchange lasts for ever.
void relay_receive();
// Chooses the type of the next request and fills relay_tx_frame.
void relay_build_request();
// Clears every output and builds a request (the shutdown's outputs-off frame).
void relay_outputs_off();
// The last step of every receive step, awaited or not: a pending valid
// type-7 reply goes to the inverter parser, anything else to the status
// decoder (which also runs its per-tick work).
void relay_dispatch_reply();
// Handles a valid type-7 reply waiting in relay_reply.
void relay_parse_inverter_reply();

// The receive step after a read: appends at most the bytes still expected
// to relay_rx_buffer, learns the reply's length, and when the exchange is
// complete closes it and takes a valid reply. Returns the bytes appended.
// relay_receive calls it with every read (also an empty one); tests and the
// fuzz target feed it directly.
std::size_t relay_feed(const std::uint8_t *bytes, std::size_t size);
