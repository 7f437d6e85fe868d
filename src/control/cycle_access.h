// cycle_access.h - small readers the cycle modules share: a parameter by its
// number, the door input, a bit of control_flags, the running and the shown
// phase of the working recipe, and the automatic step in use.
//
// Nothing here owns state. Every index that comes from outside (a phase
// number restored from the state database, an automatic-step index) is
// clamped before it reaches a table.
#pragma once

#include "control/alarm_detect.h"
#include "control/board_status.h"
#include "control/boiler.h"
#include "control/burner_lockout.h"
#include "control/control_pass.h"
#include "control/control_timers.h"
#include "control/cycle_state.h"
#include "control/damper.h"
#include "control/fan.h"
#include "control/heating.h"
#include "control/lamp_timed_output.h"
#include "control/maintenance_requests.h"
#include "control/relay_link.h"
#include "control/tick_service.h"
#include "control/tray_timers.h"
#include "control/water_spray.h"
#include "data/language_tables.h"
#include "data/machine_state.h"
#include "data/param_store.h"
#include "data/working_recipe.h"
#include "frame/input_devices.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/screen_kit.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <cstddef>
#include <cstdint>

// Parameter n (1 to 311) in the unit of display.
inline std::int16_t param_at(int n)
{
    if (n < 1 || n > static_cast<int>(param_values.size()))
        return 0;
    return param_values[static_cast<std::size_t>(n - 1)];
}

// Board input 1: set while the door is closed.
inline bool door_is_closed() { return (board_inputs & 0x0002) != 0; }

inline bool ctl_flag(int byte, std::uint8_t mask) { return (control_flags[static_cast<std::size_t>(byte)] & mask) != 0; }
inline void set_ctl_flag(int byte, std::uint8_t mask) { control_flags[static_cast<std::size_t>(byte)] |= mask; }
inline void clear_ctl_flag(int byte, std::uint8_t mask)
{
    control_flags[static_cast<std::size_t>(byte)] &= static_cast<std::uint8_t>(~mask);
}

// control_flags bits the cycle tasks use.
inline constexpr std::uint8_t CTL0_BOILER_HEATING = 0x02;  // 0.1 boiler heating wanted
inline constexpr std::uint8_t CTL0_BOILER_OPERATIVE = 0x04; // 0.2
inline constexpr std::uint8_t CTL0_DAMPER_CLOSED = 0x08;   // 0.3
inline constexpr std::uint8_t CTL0_COOLING = 0x10;         // 0.4 cooling with the open door
inline constexpr std::uint8_t CTL0_CAVITY_LOCKOUT = 0x20;  // 0.5
inline constexpr std::uint8_t CTL0_COOL_DOWN = 0x80;       // 0.7
inline constexpr std::uint8_t CTL1_MANUAL_SPRAY = 0x01;    // 1.0
inline constexpr std::uint8_t CTL1_WASH_PAUSED = 0x08;     // 1.3
inline constexpr std::uint8_t CTL1_NO_FIRST_HEAT = 0x80;   // 1.7
inline constexpr std::uint8_t CTL2_SPRAY_ALT = 0x04;       // 2.2
inline constexpr std::uint8_t CTL2_VENT_OPTION = 0x08;     // 2.3
inline constexpr std::uint8_t CTL2_BOILER_LOCKOUT = 0x40;  // 2.6
inline constexpr std::uint8_t CTL3_WASH_STEP_CONFIRMED = 0x40; // 3.6

inline PhaseSlot &running_phase_slot() { return phase_table[clamp_phase(current_phase)]; }
inline PhaseSlot &shown_phase_slot() { return phase_table[clamp_phase(shown_phase)]; }

// The phase after phase n is empty, or there is none (n is 15).
inline bool last_phase(int n) { return n >= 15 || phase_table[static_cast<std::size_t>(n + 1)].MODO_COT == 0; }

// The low and high nibbles of the finishing options (FINITURE).
inline std::uint8_t finishing_nibble() { return static_cast<std::uint8_t>(working_recipe.recipe_finishes & 0x0f); }
inline std::uint8_t holding_nibble() { return static_cast<std::uint8_t>((working_recipe.recipe_finishes >> 4) & 0x0f); }

inline AutoStepRecord &auto_step_in_use()
{
    const std::size_t i = auto_step_index < auto_steps.size() ? auto_step_index : auto_steps.size() - 1;
    return auto_steps[i];
}

inline bool preheat_page_shown() { return screen_code == SCREEN_SPECIAL_CYCLE_A || screen_code == SCREEN_SPECIAL_CYCLE_B; }

inline std::uint64_t alarm_mask(int code) { return std::uint64_t{1} << code; }
