// cooking_control.cpp - what the running phase asks of heating, steam,
// humidity and vent in each pass, with the boiler preheat, the automatic
// preheat step and the scaled quenching threshold.
//
// The humidity row is clamped to the ten rows of its tables (a set-point of
// 100 or more uses the last row). compute_quench_threshold interpolates in
// the unit of display, between its two converted temperatures, so Celsius
// and Fahrenheit give the same factor for the same physical temperature.
#include "control/cooking_control.h"

#include "control/alarm_detect.h"
#include "control/boiler.h"
#include "control/chamber_regulation.h"
#include "control/condenser_valve.h"
#include "control/control_bits.h"
#include "control/damper.h"
#include "control/fan.h"
#include "control/gas_heating.h"
#include "control/heating.h"
#include "control/maintenance_requests.h"
#include "control/steam_regulation.h"
#include "control/water_spray.h"

#include <cmath>

namespace {

// Requests persist in one shared word from pass to pass, and request() and drop() change only the
// bits they are given. A branch that wants heat off must therefore drop it; leaving a bit alone
// keeps the last decision, which the hysteresis bands below rely on.
void request(std::uint8_t bits) { heating_requests |= bits; }
void drop(std::uint8_t bits) { heating_requests &= static_cast<std::uint8_t>(~bits); }

void boiler_burners_idle()
{
    burner_set_idle(2);
    burner_set_idle(4);
}

bool boiler_operative() { return flag_test(control_flags, 0, 2); }
bool cooling() { return flag_test(control_flags, 0, 4); }

void vent_by_phase_option()
{
    if (running_phase().MODO_COT & MODE_VENT_OPEN)
        damper_queue_open();
    else
        damper_queue_close();
}

// The vent of a phase with a humidity set-point: shut while the chamber is
// not humid enough, else one vent pulse per vent hold.
void humidity_vent(int threshold)
{
    const PhaseSlot &phase = running_phase();
    // With a threshold of 80 and parameter 40 at 3, the vent stays shut until quench_temp reaches
    // 83. From a set-point of 90 up, parameter 207 or the phase's damper option keeps it shut at
    // any reading.
    if (quench_temp < threshold + parameter(40) ||
        (humidity_setpoint >= 90 && (parameter(207) != 0 || (phase.MODO_COT & MODE_DAMPER_OPTION)))) {
        damper_queue_close();
    } else if (vent_hold_timer == 0) {
        // One pulse is an opening and a closing queued in this order. Reloading the hold timer
        // blocks the next pulse; while it is not zero, a humid chamber queues nothing here.
        damper_queue_open();
        damper_queue_close();
        vent_hold_timer = static_cast<std::uint16_t>(parameter(113));
        condenser_delay_timer = static_cast<std::uint16_t>(parameter(82));
    }
}

void holding_step()
{
    // While the cooling flag is up (the cooling entry tests the door itself)
    // the fan runs without pauses; the holding regulation starts, and the
    // cooling entry is given up, only once the cooling is over.
    if (cooling()) {
        // States 1 and 3 are the run steps (see run_step below). Reloading the ticks in each pass
        // keeps the step from running out into a pause.
        fan_cycle_state = fan_cycle_state < 3 ? 1 : 3;
        fan_cycle_ticks = 200;
    } else {
        flag_set(cycle_flags, 3, 6);
        drop(HEAT_BOILER_FULL);
        if (chamber_temp >= chamber_setpoint) {
            drop(HEAT_CHAMBER | HEAT_CHAMBER_FULL);
            // Bit 1.7 stores the chamber request further down, so finding it set here means that
            // the heat was on until now. The fan cycle is thus set up when the heat goes off, not
            // again in each pass above the set-point.
            if (flag_test(control_flags, 1, 7)) {
                set_fan_cycle(parameter(115), parameter(43));
                fan_hold_flags |= 0x01;
            }
            fan_hold_flags &= static_cast<std::uint8_t>(~0x02);
        }
        // With a set-point of 70 and parameter 55 at 2, heat is dropped from 70 up and considered
        // again from 68 down; at 69 neither block touches the request.
        if (chamber_temp <= chamber_setpoint - parameter(55)) {
            if (fan_hold_flags & 0x01)
                fan_hold_flags |= 0x02;
            // Before the set-point is first reached the hold flags are 0 and heat does not wait
            // for the fan. Afterwards both flags are up when the chamber is too cold, and heat is
            // requested only during a run step of the fan.
            const bool run_step = fan_cycle_state == 1 || fan_cycle_state == 3;
            if ((fan_hold_flags == 3 && run_step) || fan_hold_flags == 0)
                request(HEAT_CHAMBER);
            else
                drop(HEAT_CHAMBER | HEAT_BOILER_FULL);
        }
        flag_put(control_flags, 1, 7, (heating_requests & HEAT_CHAMBER) != 0);
    }

    if (humidity_setpoint == 0) {
        drop(HEAT_BOILER | HEAT_BOILER_FULL);
    } else if (core_fan_ticks == 0) {
        spray_cooling = 0;
        drop(HEAT_BOILER | HEAT_BOILER_FULL);
    } else if (!boiler_operative()) {
        drop(HEAT_BOILER | HEAT_BOILER_FULL);
        spray_cooling = 1;
    } else {
        // Boiler steam displaces chamber heat here. Bit 1.7 was stored before this, so it still
        // holds the chamber's own decision.
        drop(HEAT_CHAMBER | HEAT_CHAMBER_FULL);
        request(HEAT_BOILER);
        spray_cooling = 0;
    }

    if (holding_option() == 1)
        damper_queue_open();
    else
        damper_queue_close();
    // cooking_control has already run the preheat in this pass; it gets a second turn only when
    // the holding step left no heat requested.
    if (heating_requests == 0)
        preheat_control();
}

void convection_phase()
{
    // The cooling flag is read once, before the regulation, so every decision of this pass rests
    // on the same answer.
    const bool was_cooling = cooling();
    if (!was_cooling)
        convection_regulation();
    const PhaseSlot &phase = running_phase();
    // A phase with PREAP_SFIATO set follows its vent option until vent_preopen_minutes is 0, then
    // the vent opens whatever the option says. In operating mode 8 this also holds with a humidity
    // set-point, even while cooling.
    if ((humidity_setpoint == 0 && !was_cooling) || (humidity_setpoint != 0 && operating_mode == 8)) {
        if (phase.PREAP_SFIATO == 0 || vent_preopen_minutes != 0)
            vent_by_phase_option();
        else
            damper_queue_open();
    }
    if (humidity_setpoint != 0 && !was_cooling) {
        const int t = humidity_threshold();
        quench_threshold = static_cast<std::int16_t>(t);
        humidity_vent(t);
    }
}

void combi_phase()
{
    const bool was_cooling = cooling();
    if (!was_cooling)
        combi_chamber_regulation();
    if (humidity_setpoint == 0 && !was_cooling) {
        vent_by_phase_option();
        combi_humidity_regulation();
    }
    if (humidity_setpoint != 0 && !was_cooling) {
        const int t = humidity_threshold();
        quench_threshold = static_cast<std::int16_t>(t);
        const unsigned row = humidity_row(humidity_setpoint);
        // Below the threshold the chamber lacks humidity: the boiler supplies steam, or the water
        // spray replaces it when the boiler is not operative.
        if (quench_temp < t) {
            if (!boiler_operative()) {
                drop(HEAT_BOILER);
                spray_cooling = 1;
            } else {
                spray_cooling = 0;
                // A row value below 100 lets the boiler heat only while spray_on_left is not 0; at
                // 100 or more the boiler request stays up regardless.
                if (spray_on_left == 0 && spray_pair_value(row, true) < 100) {
                    drop(HEAT_BOILER | HEAT_BOILER_FULL);
                    flag_clear(control_flags, 2, 4);
                } else {
                    drop(HEAT_CHAMBER_FULL);
                    request(HEAT_BOILER);
                }
            }
        } else {
            spray_cooling = 0;
            drop(HEAT_BOILER);
            flag_clear(control_flags, 2, 4);
        }
        const int steam_value = boiler_operative() ? parameter(73) : spray_pair_value(row, false);
        // Multiplying before dividing keeps the tenths: a value of 40 with parameter 23 at 15
        // gives 600 / 10 = 60, while 15 / 10 taken first would be cut to 1 and give 40.
        spray_on_ticks = static_cast<std::int16_t>(steam_value * parameter(23) / 10);
        // This comes after combi_chamber_regulation, so the reduced-power option overrides a full
        // chamber stage requested there.
        if (running_phase().MODO_COT & MODE_REDUCED_POWER)
            drop(HEAT_CHAMBER_FULL);
        humidity_vent(t);
    }
    // Tested last and also while cooling, so no boiler request made above survives while input 11
    // is off.
    if (!input_on(11)) {
        drop(HEAT_BOILER | HEAT_BOILER_FULL);
        boiler_burners_idle();
    }
}

// With a burner test active the phase is regulated on the boiler temperature by
// boiler_request_control, instead of by the steam regulation. The vent is kept shut except while
// cooling.
void steam_phase()
{
    if (burner_test_active != 0)
        boiler_request_control();
    else
        steam_mode_regulation();
    if (!cooling())
        damper_queue_close();
}

} // namespace

// Scales base by a factor that is parameter 194 / 10 up to the first temperature, 1 from the
// second on, and a straight line between. With converted temperatures of 100 and 200 and parameter
// 194 at 5, t = 150 gives 0.5 + 0.5 * 50 / 100 = 0.75, so a base of 80 becomes 60.
std::uint16_t compute_quench_threshold(std::int16_t t, std::uint16_t base)
{
    // Equal temperatures turn the scaling off. Without this return, a t at or below them would
    // still be multiplied by k.
    if (parameter(192) == parameter(193))
        return base;
    const std::uint8_t unit = static_cast<std::uint8_t>(parameter(76) & 0xff);
    const float k = static_cast<float>(parameter(194)) / 10.0f;
    const float t1 = c_to_display(parameter(192), DEC_TEMPERATURE, unit);
    const float t2 = c_to_display(parameter(193), DEC_TEMPERATURE, unit);
    float factor = 1.0f;
    if (t <= t1)
        factor = k;
    else if (t < t2)
        factor = k + (1.0f - k) * (static_cast<float>(t) - t1) / (t2 - t1);
    const float result = static_cast<float>(base) * factor;
    // Converting a float that does not fit the integer type is undefined, so NaN, infinity and
    // negative results become 0 and large ones are capped before the cast. The cast cuts the
    // fraction: 60.9 gives 60.
    if (!std::isfinite(result) || result <= 0.0f)
        return 0;
    return static_cast<std::uint16_t>(result >= 65535.0f ? 65535.0f : result);
}

std::int16_t humidity_threshold()
{
    const std::int16_t base = humidity_quench_threshold(humidity_setpoint);
    if (parameter(190) == 0)
        return base;
    // The scale follows the set-point, not the measured chamber temperature, so the threshold does
    // not drift while the chamber heats up.
    return static_cast<std::int16_t>(compute_quench_threshold(chamber_setpoint, static_cast<std::uint16_t>(base)));
}

// Regulates the boiler on chamber_setpoint with the fan held off. With a set-point of 100 and
// parameter 58 at 5, it heats below 95, leaves the boiler requests as they are from 95 to 100 and
// drops them above 100. The checks after that can only take heat away or change run_state.
void boiler_request_control()
{
    const bool operative = boiler_operative();
    fan_command = 0;
    fan_cycle_state = 2;
    fan_cycle_ticks = 10;
    // The delay is reloaded as long as the boiler is not yet requested, so the full stage joins
    // only after the first stage has been requested for that delay.
    if ((heating_requests & HEAT_BOILER) == 0)
        boiler_stage_delay = static_cast<std::uint16_t>(parameter(1));

    if (boiler_temp < chamber_setpoint - parameter(58) && run_state != RUN_IDLE) {
        drop(HEAT_CHAMBER | HEAT_CHAMBER_FULL | HEAT_BOILER);
        if (operative)
            request(HEAT_BOILER);
        if (boiler_stage_delay == 0) {
            if (operative)
                request(HEAT_BOILER | HEAT_BOILER_FULL);
            else
                drop(HEAT_BOILER | HEAT_BOILER_FULL);
        }
    } else {
        drop(HEAT_CHAMBER | HEAT_CHAMBER_FULL);
        if (boiler_temp > chamber_setpoint)
            drop(HEAT_CHAMBER | HEAT_CHAMBER_FULL | HEAT_BOILER | HEAT_BOILER_FULL);
    }

    // cooking_control also calls this outside cooking. No heat is then requested, but the call is
    // still needed to bring a paused run back once input 11 returns; heating follows in the next
    // pass.
    if (run_state != RUN_COOKING)
        drop(HEAT_BOILER | HEAT_BOILER_FULL);
    // Going idle before the input test matters: an idle run is not turned into a pause, so the
    // input coming back cannot resume it after such an alarm.
    if (alarm_active(ALARM_BOILER_FLAME_BLOCK) || alarm_active(ALARM_NO_GAS) || alarm_active(ALARM_NO_WATER) ||
        alarm_active(ALARM_BOILER_PROBE)) {
        drop(HEAT_BOILER | HEAT_BOILER_FULL);
        run_state = RUN_IDLE;
    }
    if (!input_on(11) && run_state != RUN_IDLE) {
        drop(HEAT_BOILER | HEAT_BOILER_FULL);
        boiler_burners_idle();
        run_state = RUN_PAUSED;
    } else if (input_on(11) && run_state == RUN_PAUSED) {
        run_state = RUN_COOKING;
    }
}

// Keeps the boiler near parameter 57 and marks with control flag 0.1 that it is warming up.
// Between the lower limit and the target neither branch runs, so the flag and the requests keep
// their state.
void preheat_control()
{
    const std::uint64_t burner_block = alarm_bit(ALARM_BOILER_THERMOSTAT) | alarm_bit(ALARM_BOILER_BURNER_1) |
                                       alarm_bit(ALARM_BOILER_BURNER_2);
    // During an alarm reset the remembered burner alarms still block, even if alarm_word no longer
    // shows them.
    const bool blocked = !boiler_operative() || (alarm_word & burner_block) != 0 ||
                         (alarm_reset_request != 0 && (burner_alarm_memory & burner_block) != 0);
    if (blocked) {
        flag_clear(control_flags, 0, 1);
        drop(HEAT_BOILER | HEAT_BOILER_FULL);
        boiler_burners_idle();
    } else if (burner_test_active == 0 && buzzer_silenced == 0) {
        // With parameter 57 at 90, parameter 58 at 5 and parameter 205 at 10, warming starts below
        // 85 outside cooking and below 80 during it.
        const int margin = run_state == RUN_COOKING ? parameter(205) : parameter(58);
        if (boiler_temp < parameter(57) - margin) {
            flag_set(control_flags, 0, 1);
            if (run_state == RUN_COOKING) {
                // A boiler that is too cold takes the run out of cooking: in automatic programs
                // only for step types 2 and 4, in manual ones unless cycle flag 2.1 is set.
                const unsigned step_type = current_auto_step().type & MODE_MASK;
                if ((automatic_program() && (step_type == 2 || step_type == 4)) ||
                    (!automatic_program() && !flag_test(cycle_flags, 2, 1)))
                    run_state = RUN_PREHEAT;
            }
            // With parameter 47 not 0, a manual convection phase that is heating its chamber gets
            // no boiler heat beside it.
            const bool may_heat = automatic_program() || parameter(47) == 0 ||
                                  (heating_requests & HEAT_CHAMBER) == 0 || running_mode() != MODE_CONVECTION;
            if (boiler_state == BOILER_READY && input_on(11) && may_heat) {
                // The chamber has priority. With parameter 47 at 0, both chamber stages leave the
                // boiler nothing, the first stage alone leaves it its first stage, and an unheated
                // chamber leaves it both.
                const bool chamber = (heating_requests & HEAT_CHAMBER) != 0;
                const bool chamber_full = (heating_requests & HEAT_CHAMBER_FULL) != 0;
                if (chamber_full)
                    drop(HEAT_BOILER);
                else
                    request(HEAT_BOILER);
                if (parameter(47) == 0) {
                    if (chamber)
                        drop(HEAT_BOILER_FULL);
                    else
                        request(HEAT_BOILER_FULL);
                }
            } else {
                drop(HEAT_BOILER | HEAT_BOILER_FULL);
            }
        } else if (boiler_temp > parameter(57)) {
            // Flag 0.1 is tested before it is cleared, so without an alarm the first pass above
            // the target only ends the warming and the next one drops the heat. During cooking
            // without cooling the requests are left to the phase.
            if ((!flag_test(control_flags, 0, 1) && (run_state != RUN_COOKING || cooling())) ||
                alarm_severity() != SEVERITY_NONE)
                drop(HEAT_BOILER | HEAT_BOILER_FULL);
            flag_clear(control_flags, 0, 1);
        }
    } else {
        if (run_state == RUN_IDLE) {
            drop(HEAT_BOILER | HEAT_BOILER_FULL);
            boiler_burners_idle();
        }
        flag_clear(control_flags, 0, 1);
    }

    if (alarm_active(ALARM_BOILER_FLAME_BLOCK) || alarm_active(ALARM_NO_GAS)) {
        flag_clear(control_flags, 0, 1);
        if (run_state != RUN_COOKING)
            drop(HEAT_BOILER | HEAT_BOILER_FULL);
    }
    // These alarms come last so that they cancel boiler heat requested by any branch above,
    // whatever the run state.
    if (alarm_active(ALARM_NO_WATER) || alarm_active(ALARM_BOILER_PROBE) || alarm_active(ALARM_LEVELS_PROBE) ||
        alarm_active(ALARM_LEVEL_UP) || alarm_active(ALARM_LEVEL_DRAIN)) {
        drop(HEAT_BOILER | HEAT_BOILER_FULL);
        boiler_burners_idle();
    }
}

// Must run after preheat_control, whose flag 0.1 it reads to tell a warming boiler from heating
// for the step.
void auto_program_control()
{
    if (!automatic_program()) {
        flag_clear(cycle_flags, 3, 5);
        return;
    }
    damper_queue_close();
    AutoStepRecord &step = current_auto_step();
    const unsigned type = step.type & MODE_MASK;
    // The change is written into the step record itself, so the step remains type 1 after the
    // maintenance request has gone. The switch reads the record again and therefore uses the new
    // type in this same pass.
    if ((type == 2 || type == 4) && (maint_requests & MAINT_ANY))
        step.type = 1;
    switch (step.type & MODE_MASK) {
    case 1:
        condenser_threshold = parameter(5);
        convection_regulation();
        break;
    case 2:
        condenser_threshold = parameter(5);
        combi_chamber_regulation();
        combi_humidity_regulation();
        break;
    case 4:
        condenser_threshold = parameter(134);
        steam_mode_regulation();
        break;
    default:
        break;
    }

    if (chamber_temp < chamber_setpoint) {
        flag_clear(cycle_flags, 4, 1);
    } else {
        // Flag 4.1 remembers that the set-point was reached, so the notice sounds once per
        // arrival; dropping below the set-point arms it again.
        if (!flag_test(cycle_flags, 4, 1) && (buzzer_request & BUZZER_NOTICE) == 0) {
            buzzer_request = BUZZER_NOTICE;
            thirty_second_countdown = 0;
        }
        flag_set(cycle_flags, 4, 1);
    }

    const bool warming = flag_test(control_flags, 0, 1);
    // Flag 3.5 is to show heating for the step, so requests that only serve the boiler warm-up are
    // taken out. The test run_state > RUN_COOKING depends on the numeric order of the run states.
    bool heating_on = heating_requests != 0;
    if ((run_state > RUN_COOKING && warming) ||
        (warming && flag_test(cycle_flags, 4, 1) && (heating_requests & HEAT_CHAMBER) == 0))
        heating_on = false;
    flag_put(cycle_flags, 3, 5, heating_on);

    // An open door, or a run state beyond cooking, stops the step's heat and steam, but a boiler
    // that is warming up may go on.
    if (!door_closed() || run_state > RUN_COOKING) {
        if (!warming) {
            heating_requests = 0;
        } else {
            drop(HEAT_CHAMBER | HEAT_CHAMBER_FULL);
            if (boiler_state == BOILER_READY && input_on(11) && !alarm_active(ALARM_HIGH_TEMP_BOILER)) {
                if (boiler_operative())
                    request(HEAT_BOILER | HEAT_BOILER_FULL);
                else
                    drop(HEAT_BOILER | HEAT_BOILER_FULL);
            }
        }
        spray_cooling = 0;
        steam_demand = 0;
        flag_clear(cycle_flags, 3, 5);
    }
}

// The preheat goes first because the program and phase steps then adjust or override its requests
// in the same word.
void cooking_control()
{
    if (operating_mode >= 18) {
        heating_requests = 0;
        spray_cooling = 0;
        steam_demand = 0;
        flag_clear(control_flags, 1, 6);
    } else {
        preheat_control();
        auto_program_control();
        if (!automatic_program()) {
            // A preheat_hold other than 0 lets the phase logic run outside cooking. Otherwise only
            // the chamber bits are dropped, so the boiler preheat requested above continues.
            if (run_state != RUN_COOKING && preheat_hold == 0) {
                drop(HEAT_CHAMBER | HEAT_CHAMBER_FULL);
                spray_cooling = 0;
                steam_demand = 0;
                if (phase_mode(phase_table[1]) == MODE_STEAM && burner_test_active != 0)
                    boiler_request_control();
            } else {
                // The cooling entry has its turn before the phase step because that step tests the
                // cooling flag.
                if (operating_mode == 9)
                    core_mode_cooling_entry();
                else
                    phase_cooling_entry();
                if (operating_mode == 9) {
                    holding_step();
                } else {
                    switch (running_mode()) {
                    case MODE_CONVECTION:
                        convection_phase();
                        break;
                    case MODE_COMBI:
                        combi_phase();
                        break;
                    case MODE_STEAM:
                        steam_phase();
                        break;
                    default:
                        break;
                    }
                }
            }
        }
    }
    // Placed outside the mode test so that it applies to every path above.
    if ((alarm_active(ALARM_NO_WATER) || alarm_active(ALARM_BOILER_PROBE)) &&
        alarm_severity() == SEVERITY_STOP_HEATING)
        drop(HEAT_BOILER | HEAT_BOILER_FULL);
}
