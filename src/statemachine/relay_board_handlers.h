// relay_board_handlers.h - the handlers of the relay-board page (55), its
// slider (26), the download of the fan and inverter settings (88) with its
// result notice (89), the inverter parameter page (115) and the address
// procedure (97).
//
// Every tunnel request is sent the same way (send_inverter_request): the six
// Modbus bytes, the register the answer must carry, 30 replies to wait, the
// pending bit set and the answered bit cleared. A request is over when it is
// answered or the replies ran out; the handler then clears both bits.
#pragma once

#include <cstdint>

// Replies a tunnel request waits for before it counts as not answered.
inline constexpr std::uint8_t INVERTER_REPLIES = 30;
// Seconds a download may take.
inline constexpr std::uint8_t DOWNLOAD_SECONDS = 120;

void handle_relay_board();       // 55
void handle_board_slider();      // 26
void handle_inverter_download(); // 88
void handle_board_note();        // 89
void handle_inverter_params();   // 115
void handle_procedure();         // 97

// One tunnel request to `slave` (0 broadcast): function, register, then the
// quantity or value; `expected` is the register the answer must carry.
void send_inverter_request(std::uint8_t slave, std::uint8_t function, std::uint16_t reg, std::uint16_t word,
                           std::uint16_t expected);
// True once the request sent is over (answered, or its replies ran out).
bool inverter_request_over();
// Both tunnel bits cleared.
void clear_inverter_request();
// How a download ends for the acknowledgement and status bytes of the board's
// last reply, when no inverter is identified: 1 success, -1 failure, 0 not yet.
int download_outcome_without_inverter(bool acknowledged, std::uint8_t reply_type, std::uint8_t board_status,
                                      bool timed_out);
