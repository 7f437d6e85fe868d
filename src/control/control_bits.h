// control_bits.h - small readers and writers the control modules share: a
// parameter by its number, a flag bit of cycle_flags or control_flags, a
// board input bit, a relay output bit, and the view of the running phase.
//
// Only the control's own .cpp files include this header; nothing here owns
// state. Every index that comes from recipes or the state database is
// clamped before it reaches a table.
#pragma once

#include "control/alarm_detect.h"
#include "control/board_status.h"
#include "control/control_pass.h"
#include "control/control_timers.h"
#include "control/core_rise.h"
#include "control/cycle_operations.h"
#include "control/cycle_state.h"
#include "control/indicator_bits.h"
#include "control/phase_scan.h"
#include "control/relay_link.h"
#include "control/setpoints.h"
#include "control/tick_service.h"
#include "control/tray_timers.h"
#include "data/machine_state.h"
#include "data/param_store.h"
#include "data/working_recipe.h"
#include "frame/input_devices.h"
#include "frame/program_frame.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// Parameter n (1 to 311) in the unit of display.
inline std::int16_t parameter(int n) { return param_values[static_cast<std::size_t>(n - 1)]; }

// A flag bit of a byte array: byte `byte`, bit `bit` (cycle_flags, control_flags).
inline bool flag_test(std::span<const std::uint8_t> flags, int byte, int bit)
{
    return (flags[static_cast<std::size_t>(byte)] >> bit) & 1u;
}
inline void flag_put(std::span<std::uint8_t> flags, int byte, int bit, bool on)
{
    std::uint8_t &b = flags[static_cast<std::size_t>(byte)];
    const auto mask = static_cast<std::uint8_t>(1u << bit);
    b = static_cast<std::uint8_t>(on ? (b | mask) : (b & ~mask));
}
inline void flag_set(std::span<std::uint8_t> flags, int byte, int bit) { flag_put(flags, byte, bit, true); }
inline void flag_clear(std::span<std::uint8_t> flags, int byte, int bit) { flag_put(flags, byte, bit, false); }

// Board input bit n as decoded (1 = active; bit 1 is the closed door).
inline bool input_on(int n) { return (board_inputs >> n) & 1u; }
inline bool door_closed() { return input_on(1); }

inline bool output_on(RelayOutputBit bit) { return relay_output_on(bit); }
inline void output_set(RelayOutputBit bit, bool on) { relay_output_set(bit, on); }

inline bool heating_tick() { return (tick_flags[0] & TICK_EVENT) != 0; }
inline bool one_second_tick() { return (tick_flags[1] & TICK_SECOND) != 0; }

// The operating modes of the washing and descaling programs.
inline bool washing_mode(std::uint8_t mode) { return mode >= 21 && mode <= 30; }
// An automatic program (the preheat step of the preheat pages) runs.
inline bool automatic_program() { return flag_test(cycle_flags, 4, 0); }
// The automatic step in use, the index clamped to the table.
inline AutoStepRecord &current_auto_step()
{
    const std::size_t i = auto_step_index < auto_steps.size() ? auto_step_index : auto_steps.size() - 1;
    return auto_steps[i];
}
inline PhaseSlot &running_phase() { return phase_table[current_phase]; }
inline std::uint16_t running_mode() { return phase_mode(running_phase()); }

// The phase word of the regulators: the running phase's MODO_COT in the
// cooking modes, the automatic step's type during an automatic program, 0
// in the washing and descaling modes.
inline std::uint16_t regulation_phase_word()
{
    if (washing_mode(operating_mode))
        return 0;
    if (automatic_program())
        return current_auto_step().type;
    if (current_phase >= 16)
        return 0;
    return running_phase().MODO_COT;
}
