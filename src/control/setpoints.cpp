// setpoints.cpp - update_setpoints, run once per pass after the board keys.
#include "control/setpoints.h"

#include "control/cycle_access.h"
#include "control/cycle_operations.h"
#include "control/cycle_state.h"
#include "control/tray_timers.h"
#include "data/working_recipe.h"
#include "screens/cooking_page.h"

// On each pass up to MODE_DELAYED_START, derives the chamber set-point from the running phase or
// automatic step, replaces it for a delta-T phase, then judges the cool-down against the result.
// chamber_setpoint also carries state, since the cap test reads the value left by the previous
// pass. CF_COOL_DOWN marks a cool-down in progress; CTL0_COOL_DOWN keeps a new one from starting.
std::int16_t chamber_setpoint = 0;
std::uint8_t humidity_setpoint = 0;

std::int16_t delta_t_setpoint(std::int16_t above_core, std::int16_t core)
{
    const int floor = param_at(181);
    if (core == PROBE_MISSING)
        return static_cast<std::int16_t>(floor);
    // Added in int and limited before narrowing, so the sum cannot wrap negative. With a floor of
    // 60, 20 above a core at 30 gives 50 and returns 60.
    int sum = static_cast<int>(above_core) + static_cast<int>(core);
    if (sum > 32767)
        sum = 32767;
    if (sum < floor)
        sum = floor;
    return static_cast<std::int16_t>(sum);
}

void update_setpoints()
{
    if (operating_mode > MODE_DELAYED_START)
        return;
    const bool automatic = cycle_flag(CF_AUTO_PROGRAM);
    PhaseSlot &phase = running_phase_slot();
    const std::int16_t cap = param_at(148);

    // 1. The chamber set-point, left alone while its editor is open.
    if (operating_mode != MODE_TEMPERATURE_EDITOR) {
        if (!automatic) {
            // Tests the previous pass's set-point: with a cap of 250 and the phase raised from 200
            // to 280, one pass gives 280 and the next 250, which is also written into the phase.
            if ((phase.MODO_COT & (MODE_CONVECTION | MODE_COMBI)) && run_state == RUN_COOKING &&
                setpoint_cap_active != 0 && chamber_setpoint >= cap) {
                chamber_setpoint = cap;
                if (phase.SET_CAMERA != cap)
                    phase.SET_CAMERA = cap;
            } else {
                chamber_setpoint = phase.SET_CAMERA;
            }
        } else {
            AutoStepRecord &step = auto_step_in_use();
            if ((step.type & (MODE_CONVECTION | MODE_COMBI)) && (run_state == RUN_COOKING || preheat_hold != 0) &&
                setpoint_cap_active != 0 && chamber_setpoint >= cap) {
                chamber_setpoint = cap;
                if (step.value != cap)
                    step.value = cap;
            } else {
                chamber_setpoint = step.value;
            }
        }
    }
    // 2.
    if (run_state == RUN_IDLE)
        shown_temperature = chamber_setpoint;
    // 3. Delta-T.
    if (!automatic && (phase.MODO_COT & MODE_DELTA_T))
        chamber_setpoint = delta_t_setpoint(phase.SET_CAMERA, core_temp);
    // 4. A cool-down begins.
    const int margin = param_at(100);
    // With margin 10 and both set-point and shown value at 100, a chamber at 150 starts the
    // cool-down, 110 keeps it and 109 ends it.
    if (chamber_setpoint != 0 && !ctl_flag(0, CTL0_COOL_DOWN) && chamber_temp > chamber_setpoint + margin &&
        run_state != RUN_IDLE && !cycle_flag(CF_COOL_DOWN)) {
        set_cycle_flag(CF_COOL_DOWN);
        shown_temperature_state = static_cast<float>(chamber_temp);
    }
    // 5, 6.
    if (chamber_temp < shown_temperature + margin) {
        set_ctl_flag(0, CTL0_COOL_DOWN);
        shown_temperature = chamber_setpoint;
        clear_cycle_flag(CF_COOL_DOWN);
    }
    if (chamber_temp < chamber_setpoint + margin && !cycle_flag(CF_COOL_DOWN))
        clear_ctl_flag(0, CTL0_COOL_DOWN);
    // 7.
    if (preheat_cycle != 0 || preheat_page_shown()) {
        // Set after the release above, so the next pass cannot start a cool-down while preheating
        // lasts.
        set_ctl_flag(0, CTL0_COOL_DOWN);
        shown_temperature = chamber_setpoint;
        clear_cycle_flag(CF_COOL_DOWN);
    }
    // 8.
    if (!automatic)
        humidity_setpoint = static_cast<std::uint8_t>(phase.SET_UMIDITA & 0xff);
}
