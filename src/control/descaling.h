// descaling.h - the boiler-cleaning programs: the drain clean (mode 30),
// the descaling with its heated soak (mode 26) and the automatic descaling
// with the descaler pump (mode 27, and beside the washing in modes 28 and
// 29), built as phase tables of a few kinds of phase.
//
// While one of these programs runs with the boiler ready, it drives the
// fill, drain and condenser valves, the descaler pump and the boiler heat
// itself. A phase restored from the state database is brought into its
// program's table before it is used; after every drain the boiler is checked
// empty, and water left waits for the user's confirmation before a retry.
#pragma once

#include "control/control_timers.h"
#include "control/cycle_state.h"
#include "control/washing.h"

#include <array>
#include <cstdint>

// The phase of the running boiler program; also its resume state in modes 26, 27 and 30.
extern std::uint8_t wash_phase;

// The three programs, for the state each keeps of its own.
enum DescalingProgram : std::uint8_t {
    PROGRAM_DRAIN_CLEAN = 0,
    PROGRAM_DESCALING = 1,
    PROGRAM_AUTO_DESCALING = 2,
};
// 1 while the program lets boiler_fill_control fill the boiler.
extern std::array<std::uint8_t, 3> boiler_fill_enabled;
// Decided in the first 5 s of a drain: the condenser valve opens after 20 s.
extern std::array<std::uint8_t, 3> boiler_was_hot;
// program_ticks_left kept while a phase waits.
extern std::array<std::uint32_t, 3> held_descaling_ticks;
// no_water_reload is the control pass's (control_pass.h); descaling_heat_gate
// and the boiler timers are counted by the tick service (control_timers.h).

inline constexpr ControlFlagBit drain_check_request{2, 7};   // alarm detection watches the drain
inline constexpr ControlFlagBit CTL_BOILER_FILLED{3, 4};     // set by boiler_fill_control
inline constexpr ControlFlagBit drain_alarm_confirmed{3, 7}; // set by the screen state machine
inline constexpr ControlFlagBit drain_retry{4, 1};           // a retry keeps drain_failures
inline constexpr CycleFlag CF_DRAINING{5, 0x40};
inline constexpr CycleFlag CF_OVERRIDES_UNDONE{5, 0x10};
inline constexpr CycleFlag CF_LEVEL_VALID{5, 0x80};          // set by the status decoding

// The outcome of a drain check that found the boiler empty; any other value: water.
inline constexpr std::uint8_t DRAIN_EMPTY = 2;

void drain_clean_program();
void descaling_program();
void auto_descaling_program(std::uint8_t after_washing);
// The transition tables of modes 26 and 27 to 29.
std::uint8_t next_descaling_phase(std::uint8_t phase, std::uint8_t outcome);
std::uint8_t next_auto_descaling_phase(std::uint8_t phase, std::uint8_t outcome);
// Estimated ticks of mode 26 from `phase` on.
std::uint32_t descaling_duration(std::uint8_t phase);
// The phase numbers the washing page shows in modes 30 and 26.
std::uint8_t drain_clean_shown_phase(std::uint8_t phase);
std::uint8_t descaling_shown_phase(std::uint8_t phase);
