// cycle_operations.cpp - the variables of the cycle operations and the steps
// that start, stop and phase advance share.
#include "control/cycle_operations.h"

#include "control/cycle_access.h"
#include "control/cycle_state.h"
#include "data/machine_state.h"
#include "data/working_recipe.h"
#include "screen/page_vars.h"

std::int16_t vent_preopen_minutes = 0;
std::int16_t core_at_phase_start = 0;
std::uint8_t setpoint_cap_countdown = 0;
std::uint8_t setpoint_cap_active = 0;
std::int16_t near_end_minutes = 0;
std::uint32_t boiler_hours_at_start = 0;
std::uint8_t service_test_cycle = 0;
std::uint8_t store_on_start = 0;
std::uint8_t recipe_unsaved = 0;
// This is an alias of the element in machine_state, not a copy, so there is nothing to
// synchronise.
std::uint32_t &dirt_counter = machine_state.service_counters[SERVICE_DIRTY_OVEN_INDEX];

std::int16_t minutes_from_phase(int n, std::int16_t first)
{
    // With first = 10 and following phases of 20 and 15 minutes before one without a time limit,
    // the result is 45. Summing in int lets the limits below work before the value is narrowed.
    int total = first;
    for (int k = n + 1; k <= RECIPE_PHASES; ++k) {
        const PhaseSlot &phase = phase_table[static_cast<std::size_t>(k)];
        if (phase.SET_TIMER == PHASE_NO_TIME_LIMIT || phase.SET_SPILLONE != 0)
            break;
        total += phase.SET_TIMER;
    }
    if (total > 32767)
        total = 32767;
    if (total < -32768)
        total = -32768;
    return static_cast<std::int16_t>(total);
}

std::int16_t vent_preopen_for(std::int16_t minutes, std::int16_t preopen)
{
    // A 30-minute phase with a pre-opening of 5 gives 25. A pre-opening as long as the phase or
    // longer gives 0, which convection_phase takes as open now.
    return preopen < minutes ? static_cast<std::int16_t>(minutes - preopen) : 0;
}

void restore_saved_phase_fields()
{
    // The fields go back to whichever phase is current, so this has to run before current_phase
    // changes. Clearing the flags makes a second call do nothing.
    PhaseSlot &phase = running_phase_slot();
    if (saved_phase_flags & SAVED_MODE)
        phase.MODO_COT = static_cast<std::uint16_t>(saved_phase_mode);
    if (saved_phase_flags & SAVED_FAN)
        phase.SET_VENTOLE = saved_phase_fan;
    if (saved_phase_flags & SAVED_CHAMBER)
        phase.SET_CAMERA = saved_phase_chamber;
    if (saved_phase_flags & SAVED_HUMIDITY)
        phase.SET_UMIDITA = saved_phase_humidity;
    saved_phase_flags = 0;
    saved_phase_mode = saved_phase_fan = saved_phase_chamber = saved_phase_humidity = 0;
}

void rearm_setpoint_cap()
{
    setpoint_cap_active = 0;
    setpoint_cap_countdown = static_cast<std::uint8_t>(param_at(147) - 1);
}

void count_phase_dirt()
{
    if (param_at(264) != 0 && recipe_from_builder != 0 && !cycle_flag(CF_SKIP_DIRT)) {
        const std::int16_t dirt = running_phase_slot().SPORCO;
        // A negative value would become a huge unsigned number in the cast, so only positive ones
        // are added.
        if (dirt > 0)
            dirt_counter += static_cast<std::uint32_t>(dirt);
        save_counters();
    }
}

void show_set_temperature_of(int n)
{
    const PhaseSlot &phase = phase_table[clamp_phase(n)];
    // In a delta-T phase SET_CAMERA is a difference above the core target: 20 with a target of 65
    // shows 85, but never less than parameter 181.
    if (phase.MODO_COT & MODE_DELTA_T) {
        int value = phase.SET_CAMERA + phase.SET_SPILLONE;
        if (value < param_at(181))
            value = param_at(181);
        set_temperature = static_cast<std::int16_t>(value > 32767 ? 32767 : value);
    } else {
        set_temperature = phase.SET_CAMERA;
    }
}

std::int16_t holding_temperature(int option)
{
    // Options above 3 share parameter 112, and 0 falls to parameter 110 like 1.
    if (option >= 3)
        return param_at(112);
    return option == 2 ? param_at(111) : param_at(110);
}
