// gas_heating.h - the gas burners: up to four, each with its own ignition
// and firing sequencer, the pair synchronisation, the modulating fan speed
// and the bytes the relay board receives for them.
//
// Board feedback (flame inputs, fan speeds) is only compared; fan speeds sent
// to the board are clamped to their byte.
#pragma once

#include "control/control_timers.h"

#include <array>
#include <cstdint>

enum BurnerState : std::uint8_t {
    BURNER_IDLE = 0,
    BURNER_START_DELAY = 1,
    BURNER_IGNITION = 2,
    BURNER_LOW_FIRE = 3,
    BURNER_HIGH_FIRE = 4,
    BURNER_MODULATING = 6,
};

// Per burner 1 to 4 at index 0 to 3.
extern std::array<std::uint8_t, 4> burner_state;
// Its tick countdowns are in control_timers.h (burner_start_timer,
// burner_purge_timer, burner_flame_wait_timer, burner_high_timer,
// burner_low_timer, burner_fan_settle).
extern std::array<std::uint8_t, 4> burner_flame_wait_started;

extern std::uint8_t burner_alternate_mask;
extern std::uint8_t cavity_burners_synced;
extern std::uint8_t boiler_burners_synced;
extern std::array<std::uint8_t, 2> burner_command;
extern std::array<std::uint8_t, 4> burner_fan_speed;

void plan_burner_demand();
std::uint8_t select_burners();
std::uint16_t compute_burner_fan_speed(std::uint8_t channel, std::uint8_t burner);
void run_burner_sequencer(std::uint8_t burner, std::int16_t start_delay);
void gas_heating();
// The water-output guard of gas ovens in the tail of the control pass.
void drop_unready_burner_requests();
// Sets burner b (1 to 4) idle.
void burner_set_idle(int burner);
