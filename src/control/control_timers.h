// control_timers.h - the software timers of the control that the tick service counts.
//
// Each timer belongs to the control module named beside it: that module loads
// it and tests it for 0; tick_service only counts it (ticks, or seconds in the
// one-second part) and, where noted, reloads it or toggles its flag. Nothing
// else writes them. Timers the tick service owns itself are in tick_service.h;
// the board decoder's in board_status.h.
#pragma once

#include <array>
#include <cstdint>

// --- alarm detection: flame signals and level checks (ticks)
extern std::uint16_t cavity_flame_timer;   // held at parameter 99 while input bit 3 is 0
extern std::uint16_t boiler_flame_timer;   // the same with input bit 12
extern std::uint8_t level_check_delay_1;
extern std::uint8_t level_check_delay_2;
extern std::uint16_t fan_check_delay;

// --- auxiliaries (ticks unless named seconds)
extern std::uint16_t cooling_spray_ticks;  // reloaded here: parameter 220 x 10 on, 221 x 10 off
extern std::uint8_t cooling_spray_on;      // toggled here
extern std::uint16_t spray_pulse_ticks;    // toggles control_flags byte 3 bit 2 (244 / 245 x 10)
extern std::uint16_t spray_enable_ticks;   // toggles control_flags byte 4 bit 0 (282 x 10)
extern std::uint16_t core_fan_ticks;
extern std::uint16_t timed_output_ticks;
extern std::uint8_t lamp_blink_ticks;
extern std::uint16_t fan_cycle_ticks;
extern std::uint8_t fan_brake_ticks;
extern std::uint16_t spray_period_ticks;
extern std::uint16_t spray_period_alt_ticks;
extern std::uint16_t spray_on_left;
extern std::uint16_t damper_step_ticks;
extern std::uint16_t damper_hold_ticks;
extern std::uint8_t damper_moving;
extern std::uint8_t lamp_timer;            // seconds
extern std::uint16_t fan_run_seconds;      // seconds, counted up
extern std::uint16_t vent_hold_timer;      // seconds
extern std::uint16_t condenser_delay_timer; // seconds
extern std::uint8_t condenser_pulse_timer; // seconds

// --- heating (ticks)
extern std::uint16_t chamber_stage_delay;
extern std::uint16_t boiler_stage_delay;
extern std::uint16_t gas_preheat_hold_ticks;
// The burner sequencers, burners 1 to 4 at index 0 to 3.
extern std::array<std::uint16_t, 4> burner_flame_wait_timer;
extern std::array<std::uint16_t, 4> burner_start_timer;
extern std::array<std::uint16_t, 4> burner_purge_timer;
extern std::array<std::uint8_t, 4> burner_fan_settle;
extern std::array<std::uint16_t, 4> burner_high_timer;
extern std::array<std::uint16_t, 4> burner_low_timer;

// --- boiler
extern std::uint32_t boiler_step_timer;    // ticks (a soak of hours does not fit 16 bits)
extern std::uint16_t drain_extra_ticks;    // ticks, counted while OUT_DRAIN_VALVE is on
extern std::uint16_t fill_runon_timer;     // ticks
extern std::uint16_t no_water_timer;       // seconds, counted once the machine is configured
extern std::uint16_t fill_limit_timer;     // seconds, likewise
extern std::uint8_t fill_pause_seconds;

// --- washing and descaling programs (ticks unless named seconds)
extern std::uint32_t wash_elapsed_ticks;   // counted up
extern std::uint16_t detergent_check_ticks;
extern std::uint16_t wash_water_ticks;
extern std::uint16_t detergent_prime_ticks;
extern std::uint32_t program_ticks_left;
extern std::uint32_t wash_step_timer;
extern std::uint8_t alarm_holdoff;
extern std::uint8_t descaling_heat_gate;   // toggled every 120 s here, held 1 in mode 26

// --- cycles and small cycle tasks
extern std::uint8_t fan_change_ticks;      // ticks
extern std::uint16_t vent_open_ticks;      // ticks; toggles control_flags byte 2 bit 3
extern std::uint8_t end_signal_seconds;
extern std::uint16_t end_wait_seconds;
// Seconds left of the cooking alarm (up to 599 minutes: 32 bits).
extern std::int32_t reminder_seconds;
extern std::uint16_t cooking_log_countdown; // seconds to the next cooking record
extern std::uint8_t indicator_seconds;
extern std::int16_t output_test_idle_ticks; // seconds an output-test item may stay on
extern std::uint8_t download_timeout;       // seconds the relay-board page's download may still take
