// board_keys.h - the relay board's own keys: START/STOP, cooling, lamp,
// manual vent, the home key that silences the buzzer and the alarm-log
// delete key.
//
// Key codes are only compared, never used as an index.
#pragma once

#include "control/control_timers.h" // vent_open_ticks

#include <cstdint>

inline constexpr std::uint8_t BOARD_KEY_VENT = 1;
inline constexpr std::uint8_t BOARD_KEY_START_STOP = 2;
inline constexpr std::uint8_t BOARD_KEY_HOME = 4;
inline constexpr std::uint8_t BOARD_KEY_LAMP = 16;
inline constexpr std::uint8_t BOARD_KEY_COOLING = 32;
inline constexpr std::uint8_t BOARD_KEY_CLEAR_LOG = 57;

extern std::uint8_t vent_key_held;

// Once per pass, right after supervise_cycle.
void handle_board_keys();
