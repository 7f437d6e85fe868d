// relay_board_pages.h - the relay-board page (heating power of the model, the
// inverter's identification, the fan parameter and the six fan-speed steps
// with the inverter choice), the inverter parameter page (one register of an
// inverter read or set through the relay board's tunnel) and the procedure
// page that assigns the bus addresses of up to two inverters.
//
// The builders only show what the link and the stores hold; the relay-board
// handlers send the requests and move the procedure on.
#pragma once

#include <cstdint>

inline constexpr std::int16_t PAGE_RELAY_BOARD = 738;
inline constexpr std::int16_t PAGE_BOARD_SLIDER_STEP = 780;
inline constexpr std::int16_t PAGE_BOARD_SLIDER_FAN = 781;
inline constexpr std::int16_t PAGE_PROCEDURE = 790;
inline constexpr std::int16_t PAGE_INVERTER_PARAMS = 791;

// The zone marks of the six speed steps: 27 to 32 as drawn normally, 68 + k
// while step k (1-6) is being edited.
inline constexpr std::uint8_t SPEED_MARK_FIRST = 27;
inline constexpr std::uint8_t SPEED_MARK_EDITED = 68;

// The register the inverter page starts from.
inline constexpr std::uint16_t INVERTER_FIRST_REGISTER = 2000;

// Status marks of the inverter page.
inline constexpr std::uint8_t INVERTER_MARK_WAITING = 1;
inline constexpr std::uint8_t INVERTER_MARK_ANSWERED = 2;
inline constexpr std::uint8_t INVERTER_MARK_EXCEPTION = 3;
inline constexpr std::uint8_t INVERTER_MARK_NO_ANSWER = 4;

// Modbus functions of the tunnel.
inline constexpr std::uint8_t MODBUS_READ_HOLDING = 3;
inline constexpr std::uint8_t MODBUS_READ_INPUT = 4;
inline constexpr std::uint8_t MODBUS_WRITE_SINGLE = 6;
inline constexpr std::uint8_t MODBUS_EXCEPTION_BIT = 0x80;

// 1 while the encoder edits the inverter page's register or value, and which
// (0 the register, 1 the value).
extern std::uint8_t inverter_field_editing;
extern std::uint8_t inverter_edited_field;
// Bit 0 inverter 1 answered, bit 1 inverter 2 answered, during the procedure.
extern std::uint8_t inverter_presence;
// The procedure has reached the second inverter.
extern std::uint8_t procedure_two_units;

// The drive type of the inverter in PARAM_INVERTER: P182 x 2, plus 1 when P171 is 2.
std::int32_t inverter_drive_type();
// The number of heating groups (1 or 2) of the configured tray model and the
// power of group g (1 or 2) in watts.
int heating_groups();
int group_power(int group);
// The inverter choice the page shows: 0 on an electric oven, else P182 + 1.
std::uint8_t inverter_choice_of_params();

void show_relay_board();     // 55, page 738
void show_inverter_params(); // 115, page 791
void show_procedure();       // 97, page 790
void inverter_row(std::int16_t row);
