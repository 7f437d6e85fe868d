// chamber_regulation.cpp - cooling entries and the chamber regulators of
// convection and combi phases, the combi humidity by the quenching probe and
// the gas preheat staircase.
//
// Each regulator works on heating_requests in place: it sets and clears
// only the bits its rule names, so the bands between the thresholds keep
// the previous pass's decision (hysteresis).
#include "control/chamber_regulation.h"

#include "control/boiler.h"
#include "control/control_bits.h"
#include "control/cooking_control.h"
#include "control/damper.h"
#include "control/fan.h"
#include "control/heating.h"
#include "control/steam_regulation.h"
#include "control/water_spray.h"

// Turns chamber and quenching-probe temperatures into heat, steam, spray and damper decisions.
// convection_regulation and combi_chamber_regulation both run chamber_steps, which ends in
// gas_preheat_hysteresis, so an active staircase has the last word there on HEAT_CHAMBER.
// combi_humidity_regulation reads the HEAT_BOILER bit and takes chamber bits away, so its drops
// hold only if it runs after the combi chamber step. The gas_ flags keep the staircase's progress
// from pass to pass, while the tick service counts its pause.
std::int16_t quench_threshold = 0;
std::uint8_t gas_stage1_done = 0;
std::uint8_t gas_stage2_done = 0;
std::uint8_t gas_setpoint_reached = 0;

namespace {

void request(std::uint8_t bits) { heating_requests |= bits; }
void drop(std::uint8_t bits) { heating_requests &= static_cast<std::uint8_t>(~bits); }

bool fan_in_run_step() { return fan_cycle_state == 1 || fan_cycle_state == 3; }

void start_cooling_actions()
{
    flag_set(control_flags, 0, 4);
    spray_cooling = parameter(220) != 0;
    spray_on_ticks = static_cast<std::int16_t>(parameter(23) * 10);
}

// Ends the spray and flag 0.4 only; damper moves already queued are left to run.
void cooling_off()
{
    spray_cooling = 0;
    flag_clear(control_flags, 0, 4);
}

// The chamber part shared by convection and combi: steps 3 to 6 of the
// convection regulation. `pulse_drops` are the bits the fan-pulse branch
// clears when it holds the heat off.
void chamber_steps(std::uint16_t word, std::uint8_t pulse_drops)
{
    const int sp = chamber_setpoint;
    const int t = chamber_temp;
    const bool pulse = (word & MODE_FAN_PULSE) != 0;
    if (t < sp) {
        // With set-point 180 and parameter 55 = 3, heat is requested at 177 or less and dropped
        // from 180; 178 and 179 keep the earlier decision.
        if (t <= sp - parameter(55)) {
            if (!pulse) {
                request(HEAT_CHAMBER);
            } else {
                // Bit 0 means the set-point has been reached with the fan pulse, bit 1 that the
                // chamber has since fallen through the band. With both set, heat waits for a run
                // step of the fan cycle; with neither set, during the first heat-up, it is
                // requested at once.
                if (fan_hold_flags & 0x01)
                    fan_hold_flags |= 0x02;
                flag_clear(control_flags, 2, 0);
                flag_set(control_flags, 2, 1);
                if ((fan_hold_flags == 3 && fan_in_run_step()) || fan_hold_flags == 0)
                    request(HEAT_CHAMBER);
                else
                    drop(pulse_drops);
            }
        }
    } else {
        // Flag 2.0 lets the fan cycle be loaded once on arrival; without it each pass at the
        // set-point would load it again. Falling through the band clears the flag for the next
        // arrival.
        if (pulse && !flag_test(control_flags, 2, 0)) {
            set_fan_cycle(parameter(143), parameter(144));
            fan_hold_flags |= 0x01;
            flag_set(control_flags, 2, 0);
            flag_clear(control_flags, 2, 1);
        }
        fan_hold_flags &= static_cast<std::uint8_t>(~0x02);
        drop(HEAT_CHAMBER);
    }
    if ((word & MODE_REDUCED_POWER) == 0) {
        fan_hold_flags = 0;
        flag_clear(control_flags, 2, 0);
        // The full stage ends below the set-point: with 180, parameter 56 = 10 and parameter 55 =
        // 3 it is requested up to 167 and dropped from 170.
        const int second = sp - parameter(56);
        if (t <= second - parameter(55))
            request(HEAT_CHAMBER_FULL);
        else if (t >= second)
            drop(HEAT_CHAMBER_FULL);
    }
    gas_preheat_hysteresis();
}

} // namespace

// With set-point 180 and margin 5, cooling starts at 186 and ends at 185. When the chamber is hot
// but the door is open, neither branch runs and the present cooling state stays.
void cooling_entry(std::uint16_t margin)
{
    const int limit = chamber_setpoint + static_cast<int>(margin);
    if (chamber_temp > limit && door_closed()) {
        spray_cooling = parameter(220) != 0;
        flag_clear(control_flags, 0, 6);
        flag_set(control_flags, 0, 4);
        damper_queue_open();
        spray_on_ticks = static_cast<std::int16_t>(parameter(23) * 10);
        drop(HEAT_CHAMBER | HEAT_CHAMBER_FULL);
    } else if (chamber_temp <= limit) {
        cooling_off();
    }
}

void phase_cooling_entry()
{
    const std::uint16_t mode = regulation_phase_word() & MODE_MASK;
    if (mode == MODE_CONVECTION)
        cooling_entry(static_cast<std::uint16_t>(parameter(18)));
    else if (mode == MODE_COMBI)
        cooling_entry(static_cast<std::uint16_t>(parameter(19)));
}

void core_mode_cooling_entry()
{
    if (flag_test(cycle_flags, 3, 6))
        return;
    const std::uint16_t mode = regulation_phase_word() & MODE_MASK;
    if (mode == MODE_CONVECTION || mode == MODE_COMBI)
        cooling_entry(0);
    else if (mode == MODE_STEAM)
        cooling_control();
}

void cooling_control()
{
    if (automatic_program() || operating_mode >= 21) {
        cooling_off();
        return;
    }
    const int sp = chamber_setpoint;
    const int t = chamber_temp;
    // Runs again on each pass above the start threshold, so the spray period is held at its
    // beginning until the temperature falls below it.
    auto start = [] {
        start_cooling_actions();
        if (parameter(221) == 0)
            damper_queue_open();
        else
            damper_queue_close();
        spray_period_ticks = 0;
        flag_clear(control_flags, 2, 2);
    };
    if (sp > parameter(17)) {
        // With set-point 100, parameter 53 = 5 and parameter 54 = 2, cooling starts at 106, the
        // spray stops at 102 and the rest ends at 100. The stop tests come last and so win over a
        // start.
        if (t > sp + parameter(53) && door_closed())
            start();
        // The spray stops at parameter 54 above the set-point, the cooling at it.
        if (t <= sp + parameter(54))
            spray_cooling = 0;
        if (t <= sp)
            cooling_off();
    } else {
        // One degree above the set-point in Celsius (parameter 76 = 1), two in Fahrenheit.
        if (t > sp - parameter(76) + 2 && door_closed())
            start();
        // With set-point 60 and parameter 76 = 1, 62 starts and 61 stops, leaving no band between;
        // with parameter 76 = 0 the start moves to 63 and 62 keeps the state.
        if (t <= sp + 1)
            cooling_off();
    }
}

void gas_preheat_hysteresis()
{
    const std::uint16_t word = regulation_phase_word();
    const int sp = chamber_setpoint;
    const bool active = operating_mode < 21 && parameter(47) != 0 && parameter(209) > parameter(210) &&
                        parameter(209) != 0 && parameter(211) != 0 && parameter(223) != 0 && parameter(224) != 0 &&
                        sp <= parameter(224) && (word & MODE_FAN_PULSE) == 0 && !automatic_program();
    if (!active)
        return;
    const bool steam = (word & MODE_MASK) == MODE_STEAM;
    auto target = [steam](bool on) {
        if (steam) {
            if (on)
                steam_demand |= STEAM_CHAMBER;
            else
                steam_demand &= static_cast<std::uint8_t>(~STEAM_CHAMBER);
        } else if (on) {
            request(HEAT_CHAMBER);
        } else {
            drop(HEAT_CHAMBER);
        }
    };
    // With set-point 150 below parameter 223, parameter 209 = 20 and parameter 210 = 8, heating
    // pauses at 130 and again at 142. From parameter 223 upwards the band shrinks to parameter
    // 210, so only the second pause remains.
    const int band = sp < parameter(223) ? parameter(209) : parameter(210);
    const int t = chamber_temp;
    const std::uint16_t pause = static_cast<std::uint16_t>(parameter(211) > 0 ? parameter(211) * 10 : 0);

    if (t >= sp) {
        gas_stage1_done = 1;
        gas_stage2_done = 0;
        // Once this is set, a small dip inside the band matches no branch below and the caller's
        // hysteresis decides; only a fall below the band starts the staircase again.
        gas_setpoint_reached = 1;
        gas_preheat_hold_ticks = 0;
        target(false);
    } else if (t < sp - band) {
        if (gas_preheat_hold_ticks == 0) {
            gas_stage1_done = gas_stage2_done = gas_setpoint_reached = 0;
            target(true);
        } else {
            // A pause under way is served in full even if the chamber cools below the band
            // meanwhile.
            target(false);
        }
    } else if (gas_setpoint_reached == 0) {
        std::uint8_t &done = t >= sp - parameter(210) ? gas_stage2_done : gas_stage1_done;
        if (done == 0) {
            target(false);
            gas_preheat_hold_ticks = pause;
            done = 1;
        } else if (gas_preheat_hold_ticks == 0) {
            target(true);
        } else {
            target(false);
        }
    }

    if (!steam) {
        if ((heating_requests & HEAT_CHAMBER_FULL) && !(heating_requests & HEAT_CHAMBER))
            drop(HEAT_CHAMBER_FULL);
    } else {
        steam_demand &= static_cast<std::uint8_t>(~STEAM_FULL);
    }
}

void convection_regulation()
{
    const std::uint16_t word = regulation_phase_word();
    // Must come before the boiler bits are dropped: a boiler request left standing is handed over
    // as chamber heat.
    if ((heating_requests & HEAT_BOILER) && !flag_test(control_flags, 0, 1))
        request(HEAT_CHAMBER);
    drop(HEAT_BOILER | HEAT_BOILER_FULL);
    chamber_steps(word, HEAT_CHAMBER | HEAT_BOILER | HEAT_BOILER_FULL);
    // chamber_steps leaves the full stage untouched at reduced power, so a bit from an earlier
    // pass has to be removed here.
    if (word & MODE_REDUCED_POWER)
        drop(HEAT_CHAMBER_FULL);
    if (boiler_state == BOILER_READY && operating_mode != 28 && operating_mode != 29)
        preheat_control();
}

void combi_chamber_regulation()
{
    drop(HEAT_BOILER_FULL);
    chamber_steps(regulation_phase_word(), HEAT_CHAMBER | HEAT_BOILER_FULL);
}

void combi_humidity_regulation()
{
    const bool reduced = (regulation_phase_word() & MODE_REDUCED_POWER) != 0;
    const int q = quench_temp;
    const int p3 = parameter(3);
    const int low = p3 - parameter(58);
    // Flag 0.2, set by control_pass, chooses the boiler as humidity source; otherwise the spray
    // does it. With parameter 3 = 85 and parameter 58 = 5, the spray starts at 80 and stops at 86.
    if (!flag_test(control_flags, 0, 2)) {
        if (q > p3) {
            spray_cooling = 0;
        } else if (q <= low) {
            spray_cooling = 1;
            spray_on_ticks = static_cast<std::int16_t>(parameter(23) * 10);
        }
    } else {
        spray_cooling = 0;
        if (q <= low) {
            request(HEAT_BOILER);
            drop(HEAT_CHAMBER_FULL);
        } else if (q < p3) {
            // Between the thresholds a boiler still requested keeps the chamber heat off until the
            // probe reaches parameter 3.
            if (heating_requests & HEAT_BOILER)
                drop(HEAT_CHAMBER | HEAT_CHAMBER_FULL);
        } else {
            flag_clear(control_flags, 2, 4);
            drop(HEAT_BOILER | HEAT_BOILER_FULL);
            if (chamber_setpoint < parameter(4))
                drop(HEAT_CHAMBER_FULL);
        }
    }
    if (reduced)
        drop(HEAT_CHAMBER_FULL);
    quench_threshold = static_cast<std::int16_t>(p3);
}
