// washing.h - the chamber washing programs (modes 22 to 25, 28 and 29),
// the rinse program (mode 21), their detergent dosing and step timing, and
// wash_end, the end or abort that every washing and descaling program shares.
//
// The control pass runs one program pass per superloop pass once the boiler
// is ready. A step number restored from the state database that no program
// knows does nothing; step and program times are 32-bit ticks, so a program
// of several hours neither shows a wrapped time nor cuts a long step short.
#pragma once

#include "control/control_timers.h"

#include <cstdint>

// One bit of control_flags.
struct ControlFlagBit {
    std::uint8_t byte;
    std::uint8_t bit;
};
inline constexpr ControlFlagBit CTL_STEAM_REQUESTED{0, 1};     // 0.1 boiler heating wanted
inline constexpr ControlFlagBit CTL_BOILER_OPERATIVE{0, 2};    // 0.2
inline constexpr ControlFlagBit CTL_CHAMBER_COOLING{0, 4};     // 0.4
inline constexpr ControlFlagBit CTL_WASHING_FAN{0, 6};         // 0.6 keeps the fan reversal running
inline constexpr ControlFlagBit CTL_ATTENTION{1, 2};           // 1.2 alarm detection makes it a warning
inline constexpr ControlFlagBit CTL_PROGRAM_PAUSED{1, 3};      // 1.3
inline constexpr ControlFlagBit CTL_COOL_DOWN_DIRECTION{1, 4}; // 1.4 the chamber must fall to the set-point
inline constexpr ControlFlagBit CTL_RETIMING_REQUEST{3, 5};    // 3.5 set by the screen state machine
inline constexpr ControlFlagBit CTL_DETERGENT_CONFIRMED{3, 6}; // 3.6 set by the START key in step 2

bool control_flag(ControlFlagBit flag);
void put_control_flag(ControlFlagBit flag, bool on);

// The step shown on the relay board's indicator: 0 none, 1 running, 2
// waiting for the user or paused.
extern std::uint8_t program_indicator;
// program_ticks_left kept while modes 28 and 29 wait for the descaling.
extern std::uint32_t held_program_ticks;
// 1 once modes 25 and 29 have started their repeated first pass.
extern std::uint8_t second_pass_done;
// The length of the current detergent step; the dosing windows are measured from it.
extern std::int32_t dosing_reference_ticks;
// wash_step_timer, program_ticks_left, detergent_prime_ticks, wash_water_ticks,
// detergent_check_ticks, alarm_holdoff and end_signal_seconds are counted by
// the tick service (control_timers.h).

// The number of the last washing step and of the rinse program's last step.
inline constexpr std::uint16_t WASH_LAST_STEP = 14;
inline constexpr std::uint16_t RINSE_LAST_STEP = 5;
// The resume record's STATI once a washing program has reached its end.
inline constexpr std::uint16_t RESUME_WASH_ENDED = 18;

void washing_program();
void rinse_program();
void wash_end();
// What wash_end does with the boiler step timer for a program and its
// descaling phase: start the final drain, keep a drain that runs, or stop it.
enum class FinalDrain { keep, drain, none };
FinalDrain final_drain_of(std::uint8_t mode, std::uint8_t phase);
// The dosing outputs of a detergent step (steps 3 and 8).
void detergent_pump_control();
// Ticks of a whole detergent program. Only computes: the fan timing and the
// priming countdown of a running step are left as they are.
std::uint32_t washing_durations(std::uint8_t mode);
// Fan timing of a detergent step of washing-system type 0 with `prime_seconds`
// of pump priming; returns the step's length.
std::uint32_t washing_fan_timing(std::uint16_t prime_seconds);
// Fan timing of a detergent step of washing-system type 2; returns its length.
std::uint32_t washing_fan_pause();
// A fan reversal cycle of runs of a seconds and pauses of b seconds, the
// direction kept; the step in progress gets a x 10 ticks, one less with
// `one_tick_less`.
void washing_fan_runs(long long a, long long b, bool one_tick_less);
// The phase the washing page shows for washing step `step` of `mode`
// (steps 3 to 11; 0 for the others, which set their phase themselves).
std::uint8_t washing_step_phase(std::uint8_t mode, std::uint16_t step, bool second_pass);
