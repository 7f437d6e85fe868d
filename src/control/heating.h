// heating.h - the heating requests that the regulators raise and the shared
// velocity-form PID with its four channels.
//
// The PID runs once a second per channel and keeps its output within
// -1000 .. +1000 per mille. A band of 0 or a step that would leave the output
// non-finite leaves the output where it was, so no NaN or infinity ever
// reaches the on-time or fan-speed conversions.
#pragma once

#include "control/control_timers.h"
#include "screen/page_vars.h"

#include <array>
#include <cstdint>

inline constexpr std::uint8_t HEAT_CHAMBER = 0x01;
inline constexpr std::uint8_t HEAT_CHAMBER_FULL = 0x02;
inline constexpr std::uint8_t HEAT_BOILER = 0x04;
inline constexpr std::uint8_t HEAT_BOILER_FULL = 0x08;

extern std::uint8_t heating_requests;

struct PidChannel {
    float output;
    std::int16_t last_error;
    std::int16_t prior_error;
    std::uint8_t run;
};
extern std::array<PidChannel, 4> pid_channels;

// Electric time-proportioning of channels 0 (chamber) and 1 (boiler), ticks.
extern std::array<std::uint16_t, 2> heat_period_ticks;
extern std::array<std::uint16_t, 2> heat_on_ticks;
// chamber_stage_delay and boiler_stage_delay (control_timers.h) are reloaded
// with parameter 1 while their group is not requested.

// Burner test, set by the burner test page and the screen machine (the page
// variables burner_test_phase, burner_test_hold_ignition and
// burner_test_low_fire are the burner test page's, screen/page_vars.h).
extern std::uint8_t burner_test_number;

void pid_step(std::uint8_t channel, std::int16_t measured, std::int16_t target, std::uint8_t direction,
              std::uint16_t band, std::int16_t integral_time, std::int16_t derivative_time);
void pid_reset(std::uint8_t channel);

// The steam phase, combi phase and reduced-power tests of the running phase.
bool heating_steam_phase();
bool heating_combi_phase();
bool heating_reduced_power_phase();
// One step of the chamber channel(s) against the chamber set-point, with
// the boiler gains for a steam phase on an oven without boiler.
void pid_step_chamber(std::uint8_t channel);
// One step of a boiler channel with the first matching regulation pair
// (boiler to parameter 57, chamber in a low steam phase, quench probe,
// fallback: the boiler probe on electric ovens, the chamber on gas ovens).
void pid_step_boiler(std::uint8_t channel, bool gas);
