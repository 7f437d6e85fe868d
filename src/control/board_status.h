// board_status.h - the process image decoded from the relay board's status replies.
//
// Every valid status reply becomes nine probe values in the display unit with
// their calibration offsets, the debounced input word, the board's key code,
// the burner feedback and the board's status bytes. A received input word is
// taken only with the third consecutive reply that carries it. The values hold
// from one reply to the next; a lost link leaves them as they are.
#pragma once

#include <array>
#include <cstdint>

// An absent or faulty probe, wherever a probe value is stored.
inline constexpr std::int16_t PROBE_MISSING = 0x7fff;
// Raw probe values are tenths of a degree Celsius plus this.
inline constexpr int PROBE_RAW_BIAS = 200;
// The received input word is stored XOR this, so that every input reads 1 when active.
inline constexpr std::uint16_t INPUT_WORD_XOR = 0x8c35;
// board_inputs at start-up: the stored form of a received word of 0x0003.
inline constexpr std::uint16_t BOARD_INPUTS_START = 0x8c36;
inline constexpr std::uint8_t INPUT_SETTLE_START_TICKS = 80;

// Bits of board_inputs (1 = active).
inline constexpr std::uint16_t INPUT_DETERGENT_MISSING = 1u << 0; // also the end-of-cooking confirm
inline constexpr std::uint16_t INPUT_DOOR_CLOSED = 1u << 1;
inline constexpr std::uint16_t INPUT_GAS_MISSING = 1u << 2;
inline constexpr std::uint16_t INPUT_CAVITY_LOCKOUT = 1u << 3;
inline constexpr std::uint16_t INPUT_BOILER_THERMOSTAT = 1u << 4;
inline constexpr std::uint16_t INPUT_CHAMBER_THERMOSTAT = 1u << 5;
inline constexpr std::uint16_t INPUT_FAN = 1u << 6;               // thermal contact or running feedback
inline constexpr std::uint16_t INPUT_WATER_BUDGET_RESET = 1u << 7;
inline constexpr std::uint16_t INPUT_FLAME_BURNER_3 = 1u << 8;
inline constexpr std::uint16_t INPUT_FLAME_BURNER_4 = 1u << 9;
inline constexpr std::uint16_t INPUT_LEVEL_UPPER = 1u << 10;
inline constexpr std::uint16_t INPUT_LEVEL_HEATING = 1u << 11;
inline constexpr std::uint16_t INPUT_BOILER_LOCKOUT = 1u << 12;
inline constexpr std::uint16_t INPUT_FLAME_BURNER_1 = 1u << 13;
inline constexpr std::uint16_t INPUT_FLAME_BURNER_2 = 1u << 14;
inline constexpr std::uint16_t INPUT_LEVEL_LOWEST = 1u << 15;

// Offsets of the status reply (BoardStatusReply), counted from its start byte.
inline constexpr std::size_t STATUS_INPUTS_LOW = 3;
inline constexpr std::size_t STATUS_INPUTS_HIGH = 4;
inline constexpr std::size_t STATUS_PROBES = 5;       // nine int16, high byte first
inline constexpr std::size_t STATUS_KEY_CODE = 23;
inline constexpr std::size_t STATUS_BURNER_FANS = 24; // four bytes, units of 30 rpm
inline constexpr std::size_t STATUS_BURNER_STATUS = 28;
inline constexpr std::size_t STATUS_BOARD_STATUS = 29;
inline constexpr std::size_t STATUS_BOARD_REVISION = 30;
inline constexpr int PROBE_SLOTS = 9;

// Entries of the probe maxima in machine_state.
inline constexpr int MAX_ENTRY_CHAMBER = 0;
inline constexpr int MAX_ENTRY_BOILER = 6;
inline constexpr int MAX_ENTRY_QUENCH = 7;
inline constexpr int MAX_ENTRY_ELECTRONICS = 15;

// --- probe values, whole degrees of the display unit or PROBE_MISSING
extern std::int16_t components_temp;                  // slot 0, electronics
extern std::int16_t aux_probe_temp;                   // slot 1
extern std::array<std::int16_t, 4> core_point_temps;  // slots 2 to 5
extern std::int16_t chamber_temp;                     // slot 6
extern std::int16_t boiler_temp;                      // slot 7
extern std::int16_t quench_temp;                      // slot 8
// Slot 0 as received minus 200: tenths of a degree Celsius.
extern std::int16_t components_temp_raw;
// The lowest of the four core points.
extern std::int16_t core_temp;
// [0] the lower of points 1 and 4, [1] the lower of points 3 and 2, [2] and [3] 0.
extern std::array<std::int16_t, 4> multiprobe_temps;
// The chamber calibration offset in hundredths of a degree, filtered each tick.
extern std::int32_t chamber_offset_filter;

// --- inputs
extern std::uint16_t board_inputs;
extern std::uint16_t last_raw_inputs;
extern std::uint8_t input_stable_count;
extern std::uint8_t input1_event;
// Ticks since the last accepted change of the upper level input, from 15 down.
extern std::uint8_t level_settle_count;
extern std::uint8_t level_change_count;
extern std::uint8_t input_settle_countdown;
extern std::uint8_t end_input_window;

// --- board feedback
extern std::array<std::uint16_t, 4> burner_fan_feedback; // rpm
extern std::uint8_t burner_status;
extern std::uint8_t board_status_byte;
extern std::uint8_t board_revision;
extern std::uint16_t board_version;
extern std::uint8_t setup_reply_seen;

// Decodes a pending valid status reply (and advances the chamber-offset
// filter on a tick); called once per pass by the receive step.
void decode_board_status();
// Hands a key code of the board to the key helpers.
void take_board_key(std::uint8_t code);

// One probe value from a raw reading: PROBE_MISSING for 0x7fff, else whole
// degrees (Celsius when `celsius`, else Fahrenheit) rounded half away from zero.
std::int16_t probe_from_raw(std::int16_t raw, bool celsius);
