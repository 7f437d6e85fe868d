// damper.h - the vent damper: a ring of five queued commands run one by one
// through their step lists, and the motor pulsing that holds it open.
//
// A command is queued only when it changes something: never twice in a row
// and never while the same command is pending.
#pragma once

#include "control/control_timers.h"

#include <array>
#include <cstdint>

inline constexpr std::uint8_t DAMPER_CMD_INIT = 1;
inline constexpr std::uint8_t DAMPER_CMD_OPEN = 2;
inline constexpr std::uint8_t DAMPER_CMD_CLOSE = 3;

extern std::array<std::uint8_t, 5> damper_queue;
extern std::uint8_t damper_read_index;
extern std::uint8_t damper_write_index;
extern std::uint8_t damper_last_index;
extern std::uint8_t damper_step_index;
extern std::uint8_t damper_hold_phase;
// damper_step_ticks, damper_hold_ticks and damper_moving are in control_timers.h.

void damper_queue_push();
void damper_queue_open();
void damper_queue_close();
void damper_sequencer();
// control_flags 0.3: the damper is closed.
bool damper_closed();
