// washing.cpp - one pass of a washing or rinse program, the detergent
// dosing windows, the step timing and the shared end or abort.
//
// Every pass first takes the program's outputs back (wash pump, detergent
// pump, washing fan, indicator) and the step then switches on again what it
// needs, so a pass that pauses leaves nothing running that the step had
// started. While an alarm is active, the door is open or the program is
// paused the steps do not run and the tick service holds their timers.
// Fan "a/b" below is a reversal cycle of runs of a seconds with pauses of b
// seconds: where a washing step's notation reads "(x) / 2 / 15" it means
// a = x / 2 and b = 15, and "(60 - P6) / P6" means a = 60 - P6 and b = P6;
// neither is a further division.
#include "control/washing.h"

#include "control/boiler.h"
#include "control/chamber_regulation.h"
#include "control/condenser_valve.h"
#include "control/control_bits.h"
#include "control/cooking_control.h"
#include "control/damper.h"
#include "control/descaling.h"
#include "control/fan.h"
#include "control/gas_heating.h"
#include "control/heating.h"
#include "control/maintenance_requests.h"
#include "control/steam_regulation.h"
#include "control/usage_counters.h"
#include "control/water_spray.h"
#include "data/haccp_log.h"

#include <algorithm>
#include <array>
#include <initializer_list>

// Runs the washing and rinse programs as state machines on operating_substate. washing_program and
// rinse_program first reset the outputs, then run either held_pass or the current step, and
// program_tail records a changed step for resuming. A step repeats until wash_step_timer, which
// counts down in ticks of a tenth of a second, reaches zero; it then loads the timer and fan cycle
// of the next step, which runs from the following pass. The timer loaders for the detergent steps
// also set dosing_reference_ticks, against which detergent_pump_control places its windows.
// washing_durations adds up the same parameters separately, so a changed step length must be
// changed there too.
std::uint8_t program_indicator = 0;
// Last program_ticks_left seen while the timer of step 4, 9 or 13 was still running.
// waits_for_descaling writes it back on each waiting pass, which is how the remaining time stands
// still.
std::uint32_t held_program_ticks = 0;
// Becomes 1 when a hard-plus program returns from step 7 to step 3. It stops a second return and
// moves the phases of steps 3 to 7 up by five; step 0 clears it.
std::uint8_t second_pass_done = 0;
// Value of wash_step_timer at which the dosing schedule begins, in ticks. It leaves out the
// priming time, so the windows keep their places after priming of whatever length.
std::int32_t dosing_reference_ticks = 0;

bool control_flag(ControlFlagBit flag) { return flag_test(control_flags, flag.byte, flag.bit); }
void put_control_flag(ControlFlagBit flag, bool on) { flag_put(control_flags, flag.byte, flag.bit, on); }

namespace {

int washing_system() { return parameter(218); }
bool hard_plus(std::uint8_t mode) { return mode == MODE_HARD_PLUS_CLEAN || mode == MODE_HARD_PLUS_CLEAN_PURVEL; }
bool with_descaling(std::uint8_t mode) { return mode == MODE_HARD_CLEAN_PURVEL || mode == MODE_HARD_PLUS_CLEAN_PURVEL; }

// Negative lengths become 0 instead of wrapping to a huge unsigned timer: a rinse parameter of 0
// minutes gives 0 * 600 - 1 = -1, which ends the step at once.
std::uint32_t ticks(long long value) { return static_cast<std::uint32_t>(std::clamp<long long>(value, 0, 0xffffffffLL)); }
// Saturates to the 16-bit range. set_setpoint uses it for temperatures and the spray time for
// ticks, so the name does not give the unit.
std::int16_t seconds(long long value) { return static_cast<std::int16_t>(std::clamp<long long>(value, -32768, 32767)); }

void set_phase(int n)
{
    current_phase = static_cast<std::uint8_t>(std::clamp(n, 0, 255));
    shown_phase = current_phase;
}

void set_step(std::uint16_t step) { operating_substate = step; }

void set_setpoint(int value) { chamber_setpoint = seconds(value); }

// The chamber has reached its set-point in the direction the step goes.
bool setpoint_reached()
{
    return control_flag(CTL_COOL_DOWN_DIRECTION) ? chamber_temp <= chamber_setpoint : chamber_temp >= chamber_setpoint;
}

bool chamber_cooling() { return control_flag(CTL_CHAMBER_COOLING); }

void stop_cooling()
{
    put_control_flag(CTL_CHAMBER_COOLING, false);
    spray_cooling = 0;
}

// The fan of a pump rinse, set when the hot wash before it ends: type 2
// runs 45/15, the others by the whole minutes m of the rinse.
void pump_rinse_fan()
{
    if (washing_system() == 2) {
        washing_fan_runs(45, 15, false);
        return;
    }
    // Reads wash_step_timer, so the caller must load the rinse time first. With 3000 ticks, m is
    // 5, giving runs of 180 / 10 + 2 = 20 seconds and pauses of 45. Below 600 ticks m is 0,
    // leaving runs of 2 seconds without a pause.
    const long long m = wash_step_timer / 600;
    washing_fan_runs(36 * m / 10 + 2, 9 * m, false);
}

// Heating withdrawn: with steam wanted and no alarm behind the stop, only
// the chamber requests go, so the boiler keeps its heat.
void drop_heating(bool alarm)
{
    if (control_flag(CTL_STEAM_REQUESTED) && !alarm)
        heating_requests &= static_cast<std::uint8_t>(~(HEAT_CHAMBER | HEAT_CHAMBER_FULL));
    else
        heating_requests = 0;
}

// The default of 12 is the hard wash. Soft clean goes from step 5 to step 11 and so has five
// phases fewer, 7; hard plus repeats steps 3 to 7 and has five more, 17. Fast clean has only its
// cool-down and final rinse. These totals must agree with washing_step_phase and the increments on
// entering steps 12 and 13.
std::uint16_t phase_count_of(std::uint8_t mode)
{
    switch (mode) {
    case MODE_FAST_CLEAN:
        return 2;
    case MODE_SOFT_CLEAN:
        return 7;
    case MODE_HARD_PLUS_CLEAN:
    case MODE_HARD_PLUS_CLEAN_PURVEL:
        return 17;
    default:
        return 12;
    }
}

// The length of a type-2 detergent step and its four fan steps in seconds.
struct PauseTiming {
    std::array<long long, 4> steps;
    long long initial_pause;
    // In ticks, unlike the fan steps and the initial pause, which are in seconds.
    long long length;
};
PauseTiming pause_timing()
{
    const long long a = static_cast<long long>(parameter(127)) + parameter(238);
    const long long c = parameter(247);
    PauseTiming t{};
    // Each half of the step is a pause of c, a run of a - c and a pause of 15 seconds, so
    // detergent and wash pump together fill the pause and the run. With a = 40 and c = 10 the
    // steps are 30, 25, 30, 15 after an initial pause of 10: the 25 is the closing 15 of the first
    // half plus the opening 10 of the second. The length is 100 + 10 * 100 = 1100 ticks. When a is
    // below c the run keeps the whole of a, as a - c would be negative.
    if (a < c)
        t.steps = {a, 15, a, 15};
    else
        t.steps = {a - c, c + 15, a - c, 15};
    t.initial_pause = c;
    t.length = c * 10 + 10 * (t.steps[0] + t.steps[1] + t.steps[2] + t.steps[3]);
    return t;
}

// The detergent step's timer by washing system: type 2 the paused fan,
// type 0 the fan with `prime_seconds` of priming; type 1 has none.
std::uint32_t detergent_step_timer(std::uint16_t prime_seconds)
{
    // Does more than compute a length: both functions restart the fan cycle and set the priming
    // time and the dosing reference. Call it only when the detergent step is really to start
    // again.
    return washing_system() == 2 ? washing_fan_pause() : washing_fan_timing(prime_seconds);
}

// Mode 22 goes from its cool-down straight to the final rinse.
void fast_clean_final_rinse()
{
    // Chosen so that two runs with one pause between them fill the rinse. With parameter 241 at 6
    // the runs are (60 + 45) / 2 = 52 seconds, and 52 + 15 + 52 = 119 seconds fits the 1200 ticks
    // loaded below.
    washing_fan_runs((static_cast<long long>(parameter(241)) * 10 + 45) / 2, 15, true);
    wash_step_timer = ticks(static_cast<long long>(parameter(241)) * 100 + 600);
    // A spray time still running is left alone rather than restarted.
    if (spray_on_ticks == 0)
        spray_on_ticks = seconds(parameter(23) * 10LL);
    program_ticks_left = washing_durations(MODE_FAST_CLEAN);
    set_phase(2);
    spray_cooling = 0;
    set_step(12);
}

void leave_cool_down()
{
    if (operating_mode == MODE_FAST_CLEAN) {
        fast_clean_final_rinse();
        return;
    }
    // For type 2 the timer loaded here is a delay that step 2 waits out before the detergent step
    // begins. Type 0 needs none, because step 2 loads its timer itself.
    set_step(2);
    if (washing_system() == 2)
        wash_step_timer = ticks(parameter(6) * 10LL);
}

// The pause test of both programs: an alarm of any severity, the open door
// or the pause bit hold the step logic.
bool program_held()
{
    return alarm_severity() != SEVERITY_NONE || !door_closed() || control_flag(CTL_PROGRAM_PAUSED);
}

void held_pass(bool rinse)
{
    const bool alarm = alarm_severity() != SEVERITY_NONE;
    drop_heating(alarm);
    program_indicator = 2;
    spray_cooling = 0;
    damper_queue_close();
    // An open door without an alarm is the one hold that leaves chamber cooling on. The test below
    // relies on this, letting the cool-down step finish while the door stays open.
    if (alarm || door_closed())
        put_control_flag(CTL_CHAMBER_COOLING, false);
    // Cooling with the door open goes on, and ends the cool-down step.
    if (!door_closed() && operating_substate == 1 && setpoint_reached()) {
        if (rinse)
            set_step(2);
        else
            leave_cool_down();
    }
    // While the end signal is still counting, the attention flag stays as it is, so opening the
    // door after a rinse does not cut the signal short.
    if (end_signal_seconds == 0)
        put_control_flag(CTL_ATTENTION, false);
}

// The tail of both programs: cooling ends, and the step goes to the resume record.
void program_tail()
{
    if (chamber_cooling() && (cycle_flag(CF_DOOR_CHANGED) || chamber_setpoint >= chamber_temp))
        stop_cooling();
    // Saved only when the step differs from the record, not on every pass. It runs after a held
    // pass as well, because held_pass can itself move the program out of the cool-down.
    if (operating_substate != machine_state.resume_row.SOTTOSTATO) {
        machine_state.resume_row.SOTTOSTATO = operating_substate;
        save_resume_state();
    }
}

void wash_pump_by_fan(bool at_least)
{
    // The wash pump works in the fan pauses, states 2 and 4. Type 2 also keeps it on during a run
    // until the last 15 seconds (150 ticks); `at_least` decides whether the pass at exactly 150
    // still counts.
    const bool pause = fan_cycle_state == 2 || fan_cycle_state == 4;
    const bool run = fan_cycle_state == 1 || fan_cycle_state == 3;
    const bool run_left = at_least ? fan_cycle_ticks >= 150 : fan_cycle_ticks > 150;
    output_set(OUT_WASH_PUMP, pause || (washing_system() == 2 && run && run_left));
}

void close_damper_unless_cooling()
{
    if (!chamber_cooling())
        damper_queue_close();
}

// Steps 4, 9 and 13 of modes 28 and 29 wait for the descaling program to
// reach `phase`; the program time stands still meanwhile. True while waiting.
bool waits_for_descaling(std::uint8_t phase)
{
    if (!with_descaling(operating_mode) || wash_phase >= phase)
        return false;
    program_ticks_left = held_program_ticks;
    return true;
}

// The spray rule of the dry steps 7 and 8.
void dry_step_spray()
{
    if (spray_cooling != 0 && !control_flag(CTL_BOILER_OPERATIVE))
        spray_cooling = 0;
}

void detergent_step_end(std::uint16_t next)
{
    // The tank is charged once, when the step timer has run out, not while the pump doses. For
    // type 2 with parameter 127 at 20 and parameter 295 at 5, the dose is 40 and the counter rises
    // by 200. A step left earlier does not reach this booking.
    add_detergent_consumption(static_cast<std::uint16_t>(parameter(295)), detergent_dose());
    set_step(next);
    wash_step_timer = ticks(parameter(236) * 600LL);
}

void washing_step()
{
    const std::uint8_t mode = operating_mode;
    const int type = washing_system();
    // The step is copied once, so a set_step below takes effect on the next pass and two steps
    // never run in the same one.
    const std::uint16_t step = operating_substate;
    // Steps 12 and 13 are left out because their phase is the previous one plus one, set as they
    // are entered. Recomputing it here would give 0.
    if (step >= 3 && step <= 11)
        set_phase(washing_step_phase(mode, step, second_pass_done != 0));
    switch (step) {
    case 0:
        put_control_flag(CTL_COOL_DOWN_DIRECTION, false);
        second_pass_done = 0;
        put_control_flag(CTL_RETIMING_REQUEST, false);
        alarm_holdoff = 30;
        set_phase(1);
        compute_fan_cycle();
        set_setpoint(parameter(116));
        program_indicator = 1;
        // The direction is fixed once for the cool-down, after the set-point is written. A chamber
        // at 90 with a set-point of 60 must fall to 60; one at 40 must rise to it.
        put_control_flag(CTL_COOL_DOWN_DIRECTION, chamber_setpoint < chamber_temp);
        shown_phase_count = phase_count_of(mode);
        wash_water_ticks = static_cast<std::uint16_t>(parameter(262) != 0 ? std::clamp(parameter(21) * 10, 0, 0xffff) : 0);
        set_cycle_flag(CF_NO_STEAM);
        clear_cycle_flag(CF_POWER_FAIL_RESUME);
        set_step(1);
        break;
    case 1:
        set_phase(1);
        set_setpoint(parameter(116));
        program_indicator = 1;
        spray_period_ticks = 0;
        cooling_entry(0);
        put_control_flag(CTL_WASHING_FAN, true);
        put_cycle_flag(CF_NO_STEAM, spray_cooling == 0);
        condenser_threshold = parameter(5);
        if (!chamber_cooling()) {
            convection_regulation();
            damper_queue_close();
        }
        if (mode != MODE_FAST_CLEAN) {
            if (setpoint_reached())
                leave_cool_down();
        } else if (setpoint_reached() || chamber_setpoint >= chamber_temp) {
            // FAST CLEAN lets the water run in before its final rinse.
            if (wash_water_ticks != 0) {
                if (chamber_cooling()) {
                    stop_cooling();
                } else if (heating_requests & HEAT_CHAMBER) {
                    // Only the chamber bits are cleared, so a boiler request survives while the
                    // water runs in.
                    heating_requests &= static_cast<std::uint8_t>(~(HEAT_CHAMBER | HEAT_CHAMBER_FULL));
                    burner_set_idle(1);
                    burner_set_idle(3);
                }
            } else {
                fast_clean_final_rinse();
            }
        }
        break;
    case 2:
        set_phase(2);
        heating_requests = 0;
        put_control_flag(CTL_COOL_DOWN_DIRECTION, false);
        put_control_flag(CTL_CHAMBER_COOLING, false);
        set_setpoint(70);
        put_control_flag(CTL_ATTENTION, true);
        set_cycle_flag(CF_NO_STEAM);
        if (type == 2 || control_flag(CTL_DETERGENT_CONFIRMED)) {
            program_indicator = 1;
            put_control_flag(CTL_ATTENTION, false);
        } else {
            program_indicator = 2;
        }
        spray_cooling = 0;
        if (type == 2) {
            // Type 2 asks for no confirmation: it goes on when the delay from leave_cool_down and
            // the water run-in are both over. The fan cycle is started only on that last pass.
            if (wash_step_timer == 0 && wash_water_ticks == 0) {
                wash_step_timer = washing_fan_pause();
                program_ticks_left = washing_durations(mode);
                set_step(3);
            }
        } else if (type == 0) {
            // Reloaded on every pass, so neither the step nor the program time advances while the
            // program waits for the detergent confirmation. The lower bound of 0 matters: a
            // parameter of -1 cast to 16 bits would prime for 65535 seconds.
            wash_step_timer = washing_fan_timing(static_cast<std::uint16_t>(std::max<int>(parameter(45), 0)));
            program_ticks_left = washing_durations(mode);
            if (control_flag(CTL_DETERGENT_CONFIRMED) && wash_water_ticks == 0)
                set_step(3);
        }
        // Type 1 has no detergent program; the program lists offer none.
        break;
    case 3:
    case 8: {
        if (step == 3) {
            // Used up here, so the confirmation cannot carry over to a later program.
            put_control_flag(CTL_DETERGENT_CONFIRMED, false);
            if (!alarm_active(ALARM_WASHING_TEMPERATURE))
                put_control_flag(CTL_ATTENTION, false);
        }
        program_indicator = 1;
        set_setpoint(parameter(step == 3 ? 117 : 120));
        // The running detergent step starts again with the current parameters. It must happen
        // before detergent_pump_control, which reads the new timer and reference.
        if (control_flag(CTL_RETIMING_REQUEST)) {
            if (step == 3) {
                if (type != 1) {
                    wash_step_timer = detergent_step_timer(static_cast<std::uint16_t>(std::max<int>(parameter(45), 0)));
                    program_ticks_left = washing_durations(mode);
                }
            } else {
                // Step 8 exchanges its old remaining time for the new length within the program
                // time: 10000 left with 1200 on the timer becomes 8800, and a new step of 1799
                // makes it 10599. The test keeps the unsigned subtraction from wrapping below
                // zero.
                program_ticks_left = program_ticks_left > wash_step_timer ? program_ticks_left - wash_step_timer : 0;
                wash_step_timer = detergent_step_timer(0);
                program_ticks_left += wash_step_timer;
            }
            put_control_flag(CTL_RETIMING_REQUEST, false);
            detergent_check_ticks = static_cast<std::uint16_t>(std::clamp(parameter(263) * 10, 0, 0xffff));
        }
        detergent_pump_control();
        if (step == 3) {
            put_control_flag(CTL_WASHING_FAN, true);
            convection_regulation();
            condenser_threshold = parameter(5);
            damper_queue_close();
            set_cycle_flag(CF_NO_STEAM);
        } else {
            put_control_flag(CTL_WASHING_FAN, true);
            spray_period_ticks = 0;
            convection_regulation();
            set_cycle_flag(CF_NO_STEAM);
            dry_step_spray();
            condenser_threshold = parameter(5);
        }
        if (wash_step_timer == 0)
            detergent_step_end(step == 3 ? 4 : 9);
        break;
    }
    case 4:
    case 9:
        program_indicator = 1;
        put_control_flag(CTL_CHAMBER_COOLING, false);
        drop_heating(false);
        set_cycle_flag(CF_NO_STEAM);
        // The program time is noted on each pass of the soak, so the value held is the one from
        // just before the timer ran out.
        if (wash_step_timer != 0) {
            held_program_ticks = program_ticks_left;
            break;
        }
        if (waits_for_descaling(step == 4 ? 12 : 30))
            break;
        if (step == 4) {
            set_step(5);
            wash_step_timer = ticks(parameter(240) * 600LL);
            // Two runs and one pause fill the step: with parameter 240 at 5 minutes, (300 - 15) /
            // 2 = 142, and 142 + 15 + 142 = 299 of the 300 seconds.
            washing_fan_runs((parameter(240) * 60LL - 15) / 2, 15, true);
        } else {
            washing_fan_runs(82, 15, false);
            set_step(10);
            wash_step_timer = ticks(parameter(240) * 600LL);
        }
        break;
    case 5:
    case 10:
        if (step == 5)
            put_control_flag(CTL_WASHING_FAN, true);
        program_indicator = 1;
        set_setpoint(parameter(step == 5 ? 118 : 121));
        if (step == 10)
            damper_queue_close();
        condenser_threshold = parameter(134);
        spray_period_ticks = 0;
        clear_cycle_flag(CF_NO_STEAM);
        steam_mode_regulation();
        close_damper_unless_cooling();
        if (step == 10)
            put_control_flag(CTL_WASHING_FAN, true);
        if (wash_step_timer == 0) {
            // Soft clean leaves here for the last pump rinse and skips steps 6 to 10, so it doses
            // detergent once.
            if (step == 10 || mode == MODE_SOFT_CLEAN) {
                set_step(11);
                wash_step_timer = ticks(parameter(126) * 100LL);
                if (step == 10)
                    spray_cooling = 0;
            } else {
                set_step(6);
                wash_step_timer = ticks(parameter(125) * 100LL);
            }
            // Must follow the loading of wash_step_timer in both branches, since the fan times are
            // derived from it.
            pump_rinse_fan();
        }
        break;
    case 6:
    case 11:
        put_control_flag(CTL_WASHING_FAN, true);
        program_indicator = 1;
        set_setpoint(parameter(step == 6 ? 119 : 122));
        output_set(OUT_WASH_WATER, true);
        wash_pump_by_fan(step == 11);
        put_control_flag(CTL_CHAMBER_COOLING, false);
        steam_mode_regulation();
        condenser_threshold = parameter(134);
        close_damper_unless_cooling();
        clear_cycle_flag(CF_NO_STEAM);
        if (wash_step_timer != 0)
            break;
        if (step == 6) {
            set_setpoint(parameter(120));
            convection_regulation();
            washing_fan_runs(60LL - parameter(6), parameter(6), false);
            set_step(7);
            wash_step_timer = ticks(parameter(239) * 600LL);
        } else {
            washing_fan_runs(150, 15, true);
            set_step(12);
            wash_step_timer = ticks(parameter(241) * 100LL);
            // Raises the phase reached in step 11: 5 to 6 for soft, 10 to 11 for hard, 15 to 16
            // for hard plus. The end of step 12 adds one more, which gives the totals of
            // phase_count_of.
            set_phase(current_phase + 1);
            if (spray_on_ticks == 0)
                spray_on_ticks = seconds(parameter(23) * 10LL);
        }
        break;
    case 7:
        dry_step_spray();
        condenser_threshold = parameter(5);
        spray_period_ticks = 0;
        put_control_flag(CTL_WASHING_FAN, true);
        program_indicator = 1;
        set_setpoint(parameter(120));
        convection_regulation();
        set_cycle_flag(CF_NO_STEAM);
        if (wash_step_timer != 0)
            break;
        // Hard plus returns to step 3 once, so it doses three times: step 3 twice and step 8 once.
        // The other modes that get here go straight to step 8.
        if (hard_plus(mode) && second_pass_done == 0) {
            second_pass_done = 1;
            set_step(3);
        } else {
            set_step(8);
        }
        // Shared by both branches, and without priming, since the first detergent step has already
        // done it. This also replaces the fan cycle that was set for the drying step.
        wash_step_timer = detergent_step_timer(0);
        break;
    case 12:
        damper_queue_close();
        spray_cooling = 1;
        spray_period_ticks = 0;
        put_control_flag(CTL_WASHING_FAN, true);
        program_indicator = 1;
        set_setpoint(mode == MODE_FAST_CLEAN ? 10 : parameter(123));
        output_set(OUT_WASH_WATER, true);
        output_set(OUT_WASH_PUMP, true);
        convection_regulation();
        clear_cycle_flag(CF_NO_STEAM);
        condenser_threshold = parameter(5);
        if (wash_step_timer == 0) {
            washing_fan_runs(200, 15, false);
            set_step(13);
            // Fast clean has no closing dry time; with 0 on the timer, step 13 is over in its
            // first unheld pass.
            wash_step_timer = mode == MODE_FAST_CLEAN ? 0 : ticks(parameter(243) * 600LL);
            set_phase(current_phase + 1);
            spray_cooling = 0;
        }
        break;
    case 13:
        put_control_flag(CTL_WASHING_FAN, true);
        program_indicator = 1;
        set_setpoint(parameter(124));
        spray_period_ticks = 0;
        damper_queue_close();
        convection_regulation();
        set_cycle_flag(CF_NO_STEAM);
        condenser_threshold = parameter(5);
        if (wash_step_timer != 0) {
            held_program_ticks = program_ticks_left;
            break;
        }
        if (waits_for_descaling(40))
            break;
        set_step(14);
        buzzer_request = BUZZER_END;
        break;
    case 14:
        set_setpoint(0);
        convection_regulation();
        condenser_threshold = 200;
        put_control_flag(CTL_WASHING_FAN, false);
        program_indicator = 0;
        put_control_flag(CTL_CHAMBER_COOLING, false);
        heating_requests = 0;
        set_cycle_flag(CF_NO_STEAM);
        // Written before the step returns to 0. The record still holds step 14, so program_tail
        // sees a change and saves the resume state in this same pass.
        machine_state.resume_row.STATI = RESUME_WASH_ENDED;
        set_step(0);
        break;
    default:
        // Not a step of the program (a damaged resume record): nothing runs.
        break;
    }
}

void rinse_step()
{
    switch (operating_substate) {
    case 1:
        program_indicator = 1;
        spray_period_ticks = 0;
        set_phase(1);
        condenser_threshold = parameter(5);
        set_setpoint(parameter(116));
        cooling_entry(0);
        put_control_flag(CTL_WASHING_FAN, true);
        set_cycle_flag(CF_NO_STEAM);
        if (!chamber_cooling()) {
            convection_regulation();
            damper_queue_close();
        }
        if (setpoint_reached())
            set_step(2);
        shown_phase_count = 3;
        clear_cycle_flag(CF_POWER_FAIL_RESUME);
        break;
    case 2:
        // Waits for the START key (board keys move the step to 3).
        set_setpoint(0);
        convection_regulation();
        set_cycle_flag(CF_NO_STEAM);
        condenser_threshold = parameter(5);
        put_control_flag(CTL_COOL_DOWN_DIRECTION, false);
        put_control_flag(CTL_CHAMBER_COOLING, false);
        put_control_flag(CTL_WASHING_FAN, false);
        program_indicator = 2;
        put_control_flag(CTL_ATTENTION, true);
        // Reloaded on every pass, so the rinse time starts only when the step moves on. A
        // parameter 266 of 5 gives 2999 ticks.
        wash_step_timer = ticks(parameter(266) * 600LL - 1);
        program_ticks_left = wash_duration(MODE_CL_CLEAN);
        washing_fan_runs(parameter(8) / 2 - parameter(6), parameter(6), false);
        break;
    case 3:
        set_phase(2);
        put_control_flag(CTL_ATTENTION, false);
        program_indicator = 1;
        damper_queue_close();
        if (wash_step_timer == 0) {
            set_step(4);
            wash_step_timer = ticks(parameter(267) * 600LL - 1);
            compute_fan_cycle();
        }
        break;
    case 4:
        set_phase(3);
        put_control_flag(CTL_ATTENTION, false);
        put_control_flag(CTL_WASHING_FAN, true);
        set_setpoint(parameter(268));
        program_indicator = 1;
        condenser_threshold = parameter(134);
        spray_period_ticks = 0;
        damper_queue_close();
        steam_mode_regulation();
        clear_cycle_flag(CF_NO_STEAM);
        if (wash_step_timer == 0) {
            set_step(5);
            buzzer_request = BUZZER_END;
            end_signal_seconds = 30;
        }
        break;
    // The end state has no exit here: each pass keeps the heating, the cooling and the fan off
    // until the program is ended from outside.
    case 5:
        set_setpoint(0);
        steam_mode_regulation();
        set_cycle_flag(CF_NO_STEAM);
        condenser_threshold = 200;
        put_control_flag(CTL_CHAMBER_COOLING, false);
        put_control_flag(CTL_WASHING_FAN, false);
        heating_requests = 0;
        break;
    default:
        break;
    }
}

} // namespace

void washing_fan_runs(long long a, long long b, bool one_tick_less)
{
    fan_step_seconds = {seconds(a), seconds(b), seconds(a), seconds(b)};
    // The cycle restarts with a run, state 1 or 3, but stays in the half it was in. From state 4
    // it goes to 3, not back to 1.
    fan_cycle_state = (fan_cycle_state == 3 || fan_cycle_state == 4) ? 3 : 1;
    // Only the current run is shortened by a tick; the stored step lengths stay whole. A run of 52
    // seconds starts with 519 instead of 520.
    fan_cycle_ticks = static_cast<std::uint16_t>(std::clamp<long long>(a * 10 - (one_tick_less ? 1 : 0), 0, 0xffff));
}

std::uint8_t washing_step_phase(std::uint8_t mode, std::uint16_t step, bool second_pass)
{
    // Gives consecutive phases although steps repeat or are skipped. Hard: steps 3 to 11 are
    // phases 2 to 10. Hard plus: steps 3 to 7 are phases 2 to 6, then 7 to 11 on the second pass,
    // and steps 8 to 11 are 12 to 15. Soft: steps 3 to 5 are 2 to 4, and step 11 is 5. Steps
    // outside 3 to 11 return 0.
    const bool repeated = hard_plus(mode);
    if (step >= 3 && step <= 7)
        return static_cast<std::uint8_t>(repeated && second_pass ? step + 4 : step - 1);
    if (step >= 8 && step <= 10)
        return static_cast<std::uint8_t>(repeated ? step + 4 : step - 1);
    if (step == 11)
        return static_cast<std::uint8_t>(repeated ? 15 : (mode == MODE_SOFT_CLEAN ? 5 : 10));
    return 0;
}

void washing_program()
{
    put_control_flag(CTL_WASHING_FAN, false);
    program_indicator = 0;
    condenser_threshold = 200;
    quench_threshold = parameter(134);
    output_set(OUT_WASH_PUMP, false);
    output_set(OUT_DETERGENT_PUMP, false);
    output_set(OUT_WASH_WATER, parameter(262) != 0 && operating_substate <= 12);
    if (!with_descaling(operating_mode))
        preheat_control();
    if (program_held())
        held_pass(false);
    else
        washing_step();
    program_tail();
}

void rinse_program()
{
    put_control_flag(CTL_WASHING_FAN, false);
    program_indicator = 0;
    condenser_threshold = 200;
    quench_threshold = parameter(134);
    output_set(OUT_WASH_WATER, parameter(262) != 0);
    if (operating_substate > 4)
        alarm_holdoff = 50;
    else
        preheat_control();
    // Handled before the hold test, so the set-point and direction exist even if the first pass is
    // held. The switch below then runs step 1 in this same pass.
    if (operating_substate == 0) {
        put_control_flag(CTL_COOL_DOWN_DIRECTION, false);
        alarm_holdoff = 30;
        set_phase(1);
        compute_fan_cycle();
        set_setpoint(parameter(116));
        set_step(1);
        program_indicator = 1;
        put_control_flag(CTL_COOL_DOWN_DIRECTION, chamber_setpoint < chamber_temp);
    }
    if (program_held())
        held_pass(true);
    else
        rinse_step();
    program_tail();
}

// Tells wash_end what to do with the boiler timer: drain loads a fresh drain time, keep leaves
// what remains, none sets it to zero. In MODE_DRN_CLEAN, phases 2 to 6 drain, phase 7 keeps and
// other phases give none. Modes without a descaling or drain program keep the timer.
FinalDrain final_drain_of(std::uint8_t mode, std::uint8_t phase)
{
    const auto in = [phase](std::initializer_list<int> phases) {
        return std::find(phases.begin(), phases.end(), phase) != phases.end();
    };
    switch (mode) {
    case MODE_PURVEL:
    case MODE_HARD_CLEAN_PURVEL:
    case MODE_HARD_PLUS_CLEAN_PURVEL:
        if (in({2, 3, 4, 6, 15, 16, 17, 19, 22, 23, 24, 26, 33, 34, 36, 37}))
            return FinalDrain::drain;
        if (in({5, 7, 18, 20, 25, 27, 35, 38, 41}))
            return FinalDrain::keep;
        return FinalDrain::none;
    case MODE_DE_CLEAN:
        if (in({2, 3, 4, 6, 12, 13, 14, 16, 21, 22, 23, 25}))
            return FinalDrain::drain;
        if (in({5, 7, 15, 17, 24, 26}))
            return FinalDrain::keep;
        return FinalDrain::none;
    case MODE_DRN_CLEAN:
        if (phase >= 2 && phase <= 6)
            return FinalDrain::drain;
        if (phase == 7)
            return FinalDrain::keep;
        return FinalDrain::none;
    default:
        return FinalDrain::keep;
    }
}

void wash_end()
{
    log_cleaning_haccp(HACCP_CLEAN_END_FORCED);
    // Must come before wash_phase is cleared below, because the choice depends on the phase in
    // which the program stopped.
    switch (final_drain_of(operating_mode, wash_phase)) {
    case FinalDrain::drain:
        boiler_step_timer = static_cast<std::uint32_t>(drain_extra_ticks) + ticks(parameter(250) * 10LL);
        break;
    case FinalDrain::none:
        boiler_step_timer = 0;
        break;
    case FinalDrain::keep:
        break;
    }
    clear_cycle_flag(CF_DRAINING);
    program_indicator = 0;
    wash_phase = 0;
    // The drain state is entered only with time on the timer, so a kept timer that has already run
    // out starts no drain.
    if (boiler_step_timer != 0 && boiler_state != BOILER_DRAIN)
        boiler_state = BOILER_DRAIN;
    if (machine_state.boiler_counters_row1.ORE_BOILER != 0) {
        service_request_set(MAINT_DRAIN);
        save_boiler_hours_row1();
    }
    damper_queue_close();
}

void detergent_pump_control()
{
    output_set(OUT_WASH_WATER, true);
    // The step timer counts down, so the higher window comes first. Windows include their lower
    // bound but not the upper, so neighbouring ones share no tick.
    const long long t = wash_step_timer;
    const long long r = dosing_reference_ticks;
    const auto within = [t](long long from, long long to) { return from <= t && t < to; };
    const long long window = parameter(127);
    switch (washing_system()) {
    case 0: {
        const long long offset = parameter(6) * 10LL;
        const long long third = r / 3;
        // With parameter 127 at 20, parameter 6 at 15 and r = 1799, the pump runs for timer values
        // 1549 to 1648 and, from a third of 599, 349 to 448. That is twice half of parameter 127,
        // 20 seconds in all, which with the priming makes up what detergent_dose charges.
        output_set(OUT_DETERGENT_PUMP, detergent_prime_ticks > 0 ||
                                           within(r - offset - window * 5, r - offset) ||
                                           within(third - offset - window * 5, third - offset));
        break;
    }
    case 2: {
        const long long half = r / 2;
        const long long pump = parameter(238) * 10LL;
        // With r = 1100 and parameters 127 and 238 at 20, detergent runs from 1099 down to 900 and
        // the wash pump from 899 to 700; the second half repeats this from 549 to 350 and 349 to
        // 150. The two detergent windows are the 2 * parameter 127 of detergent_dose.
        output_set(OUT_DETERGENT_PUMP, within(r - window * 10, r) || within(half - window * 10, half));
        output_set(OUT_WASH_PUMP, within(r - window * 10 - pump, r - window * 10) ||
                                      within(half - window * 10 - pump, half - window * 10));
        break;
    }
    default:
        break;
    }
}

std::uint32_t washing_fan_timing(std::uint16_t prime_seconds)
{
    detergent_prime_ticks = static_cast<std::uint16_t>(std::min<unsigned>(prime_seconds * 10u, 0xffffu));
    fan_step_seconds = {60, 60, 60, 60};
    fan_cycle_state = (fan_cycle_state == 3 || fan_cycle_state == 4) ? 3 : 1;
    // Priming lengthens only the first run, so a full 60 seconds follow it. With 30 seconds of
    // priming the first run is 900 ticks and the returned step length 300 + 1799 = 2099.
    fan_cycle_ticks = static_cast<std::uint16_t>(std::min<unsigned>(600u + prime_seconds * 10u, 0xffffu));
    dosing_reference_ticks = 1799;
    return static_cast<std::uint32_t>(prime_seconds) * 10u + 1799u;
}

std::uint32_t washing_fan_pause()
{
    const PauseTiming t = pause_timing();
    detergent_prime_ticks = 0;
    // The step opens in a pause, state 4, lasting the initial pause, before the first run.
    fan_cycle_state = 4;
    fan_step_seconds = {seconds(t.steps[0]), seconds(t.steps[1]), seconds(t.steps[2]), seconds(t.steps[3])};
    fan_cycle_ticks = static_cast<std::uint16_t>(std::clamp<long long>(t.initial_pause * 10, 0, 0xffff));
    dosing_reference_ticks = static_cast<std::int32_t>(std::clamp<long long>(t.length, 0, 0x7fffffff));
    return ticks(t.length);
}

std::uint32_t washing_durations(std::uint8_t mode)
{
    const auto p = [](int n) { return static_cast<long long>(parameter(n)); };
    // The lengths of the detergent steps, as washing_fan_timing (0) and
    // washing_fan_pause return them, without touching the running step.
    const bool type0 = washing_system() == 0;
    // Covers the time from step 3 on; the cool-down and the wait for detergent are not included.
    const long long a = type0 ? 1799 : pause_timing().length;
    // Priming counts once per program however many detergent steps there are, and only for type 0.
    const long long b = type0 ? p(45) * 10 : 0;
    switch (mode) {
    case MODE_FAST_CLEAN:
        return ticks(p(241) * 100 + 599);
    case MODE_HARD_CLEAN:
    case MODE_HARD_CLEAN_PURVEL:
        return ticks(((p(240) + p(236)) * 2 + p(243) + p(239)) * 600 + (p(125) + p(126) + p(241)) * 100 + 2 * a + b +
                     1);
    case MODE_HARD_PLUS_CLEAN:
    case MODE_HARD_PLUS_CLEAN_PURVEL:
        return ticks(((p(240) + p(236)) * 3 + p(239) * 2 + p(243)) * 600 + (p(125) * 2 + p(126) + p(241)) * 100 +
                     3 * a + b + 2);
    default:
        // Soft clean, type 0, with parameters 243, 240 and 236 at 2, 5 and 5 minutes, 126 and 241
        // at 3 and 6, and no priming: 7200 + 900 + 1799 = 9899 ticks. The hard programs above
        // multiply the same terms by how often their steps run.
        return ticks((p(243) + p(240) + p(236)) * 600 + (p(126) + p(241)) * 100 + a + b);
    }
}
