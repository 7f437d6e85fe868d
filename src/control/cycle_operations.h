// cycle_operations.h - the operations that change the cooking cycle: start,
// stop, end, phase advance and the time edit of the running phase, with the
// variables they keep.
//
// The state they change is the cycle state of cycle_state.h. Every start
// and stop leaves the running phase with its own fields: what a finishing
// or holding step changed is written back first.
#pragma once

#include "control/control_timers.h" // fan_change_ticks

#include <cstdint>

extern std::int16_t vent_preopen_minutes;
extern std::int16_t core_at_phase_start;
extern std::uint8_t setpoint_cap_countdown;
extern std::uint8_t setpoint_cap_active;
extern std::int16_t near_end_minutes;
extern std::uint32_t boiler_hours_at_start;
extern std::uint8_t service_test_cycle;
// The cooking page in the service menu's probe test runs this service test
// cycle: the screens call it probe_test_mode.
inline std::uint8_t &probe_test_mode = service_test_cycle;
extern std::uint8_t store_on_start;
// A new recipe not stored yet: not added to the recently used at its start.
extern std::uint8_t recipe_unsaved;
// The dirt values of ended phases of maker's recipes: the third column of
// CONTATORI row 1, kept in machine_state with the other service counters.
extern std::uint32_t &dirt_counter;

void start_cooking();
void stop_cooking();
void end_cooking();
void advance_phase();
void store_running_phase_edit();

// Shared steps of the operations.
// The minutes from phase n on: `first` plus SET_TIMER of the phases after n,
// while they have a time limit and no core target.
std::int16_t minutes_from_phase(int n, std::int16_t first);
// vent_preopen_minutes for a phase time of `minutes` and the phase's PREAP_SFIATO.
std::int16_t vent_preopen_for(std::int16_t minutes, std::int16_t preopen);
// Writes back what a finishing or holding step changed in the running phase
// and forgets the saved fields.
void restore_saved_phase_fields();
// The set-point cap starts over.
void rearm_setpoint_cap();
// The dirt value of the running phase of a maker's recipe, when counted.
void count_phase_dirt();
// The set temperature shown on the cooking page for phase `n`.
void show_set_temperature_of(int n);
// The holding set-point of holding option m.
std::int16_t holding_temperature(int option);
