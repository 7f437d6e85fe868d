// electric_heating.cpp - two element stages for the chamber and two for the
// boiler, switched from the heating requests and the PID outputs.
//
// Stage B carries the time-proportioned output; stage A joins at high
// output unless the phase forbids full power. The elements are cleared at
// the start of every pass and set again only by the rules below.
#include "control/electric_heating.h"

#include "control/alarm_detect.h"
#include "control/control_bits.h"
#include "control/heating.h"

namespace {

// Limits the value to 16 bits, so a negative count becomes 0 instead of wrapping to a long
// on-time.
std::uint16_t clamp_ticks(int ticks) { return static_cast<std::uint16_t>(ticks < 0 ? 0 : (ticks > 0xffff ? 0xffff : ticks)); }

// One tick of the time-proportioning of channel 0 (chamber) or 1 (boiler).
void proportion_tick(std::uint8_t channel, int period_parameter)
{
    // The on-time runs down on every call, also while the period is still counting, so it ends
    // inside its window.
    if (heat_on_ticks[channel] != 0)
        --heat_on_ticks[channel];
    if (heat_period_ticks[channel] != 0) {
        --heat_period_ticks[channel];
        return;
    }
    // A zero output opens no window, so the next non-zero output starts one on the following tick
    // without waiting out a period.
    const float output = pid_channels[channel].output;
    if (output == 0.0f)
        return;
    const int period = clamp_ticks(parameter(period_parameter) * 10);
    heat_period_ticks[channel] = static_cast<std::uint16_t>(period);
    // Output is scaled to 1000 for a full window. With a period of 200 ticks, an output of 250
    // gives 51 ticks on, and -100 gives -19, which becomes 0.
    int on = static_cast<int>(static_cast<float>(period) * output / 1000.0f + 1.0f);
    if (on < 0)
        on = 0;
    // An on-time shorter than parameter 305, in ticks, is dropped, so the element is not switched
    // for a very short pulse.
    if (on < parameter(305))
        on = 0;
    // An off gap that would be too short is closed. With period 200 and parameter 304 at 2, 191
    // ticks on leave 9, below 20, so 201 is loaded. The extra tick matters because the next window
    // opens 201 calls later; 200 would leave one tick off.
    if (period - on < parameter(304) * 10)
        on = period + 1;
    heat_on_ticks[channel] = clamp_ticks(on);
}

void chamber_stages()
{
    const PidChannel &pid = pid_channels[0];
    if ((heating_requests & HEAT_CHAMBER) == 0) {
        pid_reset(0);
        return;
    }
    if (pid.run && pid.output < static_cast<float>(parameter(306) * 10)) {
        output_set(OUT_CHAMBER_HEAT_B, heat_on_ticks[0] != 0);
        // Each off part of stage B reloads the delay, so stage A cannot join straight after B has
        // been off.
        if (heat_on_ticks[0] == 0)
            chamber_stage_delay = static_cast<std::uint16_t>(parameter(1));
    } else if (pid.run) {
        output_set(OUT_CHAMBER_HEAT_B, true);
        // With both PID channels running at high output and both requests set, neither stage A
        // joins, because each one requires the other's request to be absent.
        if (heat_on_ticks[0] != 0 && chamber_stage_delay == 0 && (heating_requests & HEAT_BOILER) == 0 &&
            !heating_reduced_power_phase())
            output_set(OUT_CHAMBER_HEAT_A, true);
    } else {
        output_set(OUT_CHAMBER_HEAT_B, true);
        if ((heating_requests & HEAT_CHAMBER_FULL) != 0 && chamber_stage_delay == 0)
            output_set(OUT_CHAMBER_HEAT_A, true);
    }
}

void boiler_stages()
{
    const PidChannel &pid = pid_channels[1];
    // Any one of these conditions leaves both boiler elements off, as electric_heating cleared
    // them before this call.
    if (parameter(46) != 0 || (heating_requests & HEAT_BOILER) == 0 || !input_on(11) ||
        alarm_active(ALARM_HIGH_TEMP_BOILER)) {
        pid_reset(1);
        return;
    }
    if (pid.run && pid.output < static_cast<float>(parameter(307) * 10)) {
        if (pid.output <= 0.0f) {
            // As designed: a boiler channel at or below zero keeps stage B on.
            output_set(OUT_BOILER_HEAT_B, true);
            heat_on_ticks[1] = 10;
        } else {
            output_set(OUT_BOILER_HEAT_B, heat_on_ticks[1] != 0);
            if (heat_on_ticks[1] == 0)
                boiler_stage_delay = static_cast<std::uint16_t>(parameter(1));
        }
    } else if (pid.run) {
        output_set(OUT_BOILER_HEAT_B, true);
        if (heat_on_ticks[1] != 0 && boiler_stage_delay == 0 && (heating_requests & HEAT_CHAMBER) == 0)
            output_set(OUT_BOILER_HEAT_A, true);
    } else {
        output_set(OUT_BOILER_HEAT_B, true);
        if ((heating_requests & HEAT_BOILER_FULL) != 0 && boiler_stage_delay == 0)
            output_set(OUT_BOILER_HEAT_A, true);
    }
}

} // namespace

void select_pid_channels()
{
    std::uint8_t chamber = 0;
    if (operating_mode < 18) {
        if (heating_steam_phase() && parameter(46) != 0)
            chamber = parameter(292) != 0 && parameter(303) != 0;
        else
            chamber = parameter(289) != 0 && parameter(302) != 0;
    }
    pid_channels[0].run = chamber;
    // Parameter 303 is also the window length of this channel, so a value of 0 selects the fixed
    // stages instead of a window without length.
    pid_channels[1].run = operating_mode < 18 && parameter(292) != 0 && parameter(303) != 0 &&
                          !flag_test(control_flags, 0, 1) && parameter(46) == 0 && !heating_combi_phase();
    pid_channels[2].run = 0;
    pid_channels[3].run = 0;
}

void electric_heating()
{
    output_set(OUT_CHAMBER_HEAT_A, false);
    output_set(OUT_CHAMBER_HEAT_B, false);
    output_set(OUT_BOILER_HEAT_A, false);
    output_set(OUT_BOILER_HEAT_B, false);
    // Reloading while there is no request makes stage A wait the full delay after the next request
    // begins.
    if ((heating_requests & HEAT_CHAMBER) == 0)
        chamber_stage_delay = static_cast<std::uint16_t>(parameter(1));
    if ((heating_requests & HEAT_BOILER) == 0)
        boiler_stage_delay = static_cast<std::uint16_t>(parameter(1));

    // Must come before the loop and the stage functions, which choose between proportioned and
    // fixed stages by the run flags set here.
    select_pid_channels();

    if (one_second_tick()) {
        if (heating_requests & HEAT_CHAMBER)
            pid_step_chamber(0);
        if (heating_requests & HEAT_BOILER)
            pid_step_boiler(1, false);
    }

    // Runs after the PID steps, so a window opened in this pass uses the newest output, and before
    // the stage functions, which read the on-times.
    for (std::uint8_t channel = 0; channel < 2; ++channel) {
        if (!pid_channels[channel].run) {
            pid_reset(channel);
            continue;
        }
        if (heating_tick())
            proportion_tick(channel, channel == 0 ? 302 : 303);
    }

    chamber_stages();
    boiler_stages();
}
