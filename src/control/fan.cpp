// fan.cpp - the fan's speed step, its reversal cycle and its relays.
//
// The cycle runs forward, pauses, runs in reverse and pauses again; the
// lengths are fitted so that the remaining phase time holds whole cycles.
// fan_command carries the speed (0..6), the reverse bit and the pause bit;
// the relays follow it, with the run's direction contactor kept on for the
// first 20 ticks of a pause.
#include "control/fan.h"

#include "control/control_bits.h"
#include "control/heating.h"

#include <algorithm>

std::uint8_t fan_command = 0;
std::uint8_t fan_cycle_state = 0;
std::array<std::int16_t, 4> fan_step_seconds{};
std::uint8_t fan_hold_flags = 0;

namespace {

// The speed step of the run in progress or of the run just ended; 0 while
// the cycle stands. The pauses carry speed 0 in fan_command, so the relays
// take the stopped fan from here.
std::uint8_t run_speed = 0;

// The cooling flag (control_flags 0.4, "cooling with the door open") alone:
// the cooling entries test the door when they raise it.
bool cooling() { return flag_test(control_flags, 0, 4); }
bool run_step(std::uint8_t state) { return state == 1 || state == 3; }

std::int16_t seconds(long value) { return static_cast<std::int16_t>(std::clamp<long>(value, -32768, 32767)); }

std::int16_t step_length(std::uint8_t state)
{
    return state >= 1 && state <= 4 ? fan_step_seconds[state - 1u] : 0;
}

void load_step_ticks()
{
    const long ticks = static_cast<long>(step_length(fan_cycle_state)) * 10;
    fan_cycle_ticks = static_cast<std::uint16_t>(std::clamp<long>(ticks, 0, 0xffff));
}

void set_lengths(long run1, long pause1, long run2, long pause2)
{
    fan_step_seconds = {seconds(run1), seconds(pause1), seconds(run2), seconds(pause2)};
}

void standard_lengths()
{
    const long run = parameter(8) / 2 - parameter(6);
    set_lengths(run, parameter(6), run, parameter(6));
}

std::uint8_t phase_speed()
{
    // A recipe value above 6 must not spill into the reverse and pause bits.
    return static_cast<std::uint8_t>(std::clamp<int>(running_phase().SET_VENTOLE, 0, 6));
}

} // namespace

void set_fan_cycle(std::int16_t run_seconds, std::int16_t pause_seconds)
{
    fan_step_seconds = {run_seconds, pause_seconds, run_seconds, pause_seconds};
}

void fan_speed_select()
{
    if (operating_mode < 21 && !automatic_program() && !cooling()) {
        if (run_state == RUN_COOKING)
            fan_command = static_cast<std::uint8_t>((fan_command & ~FAN_SPEED_MASK) | phase_speed());
        else
            fan_command = 0;
        return;
    }
    fan_command = static_cast<std::uint8_t>((fan_command & ~FAN_SPEED_MASK) | 6);
}

void compute_fan_cycle()
{
    if (fan_run_seconds < static_cast<std::uint16_t>(std::max<int>(parameter(6), 0)))
        fan_cycle_state = fan_cycle_state < 3 ? 1 : 3;
    else
        fan_cycle_state = (fan_cycle_state == 1 || fan_cycle_state == 2) ? 3 : 1;
    if (cooling())
        load_step_ticks();

    const PhaseSlot &phase = running_phase();
    const long minutes = phase_minutes_left;
    const long t = minutes * 60;
    const long p6 = parameter(6);
    const long p8 = parameter(8);
    const long p9 = parameter(9);
    const bool standard = phase.SET_TIMER == PHASE_NO_TIME_LIMIT || phase.SET_SPILLONE != 0 ||
                          operating_mode == 9 || (operating_mode >= 21 && operating_mode <= 30) ||
                          automatic_program();
    if (standard) {
        standard_lengths();
    } else if (t > 0 && t <= p9 / 2) {
        set_lengths(t, 0, 0, 0);
    } else if (t > p9 / 2 && t <= p9) {
        if (t > p6)
            set_lengths(t - p6, p6, 0, 0);
        else
            standard_lengths();
    } else if (t > p9 && p8 > 0) {
        const long n = t / p8;
        const long half = (minutes * 30) / (n + 1);
        if (half > p6)
            set_lengths(half - p6, p6, half - p6, p6);
        else
            standard_lengths();
    } else {
        // No time left, or no full cycle length to divide by.
        standard_lengths();
    }

    if (!cooling())
        load_step_ticks();
}

void fan_outputs()
{
    output_set(OUT_FAN_HIGH, false);
    output_set(OUT_FAN_LOW, false);
    output_set(OUT_FAN_FORWARD, false);
    output_set(OUT_FAN_REVERSE, false);
    const std::uint8_t state = fan_cycle_state;
    const std::uint8_t speed = run_step(state) ? static_cast<std::uint8_t>(fan_command & FAN_SPEED_MASK) : run_speed;
    if (speed == 0 || (parameter(215) != 0 && parameter(301) != 0))
        return;
    if (parameter(281) == 0) {
        if (run_step(state)) {
            output_set(state == 1 ? OUT_FAN_FORWARD : OUT_FAN_REVERSE, true);
            output_set(speed > 3 - parameter(195) ? OUT_FAN_HIGH : OUT_FAN_LOW, true);
        } else if (state == 2 || state == 4) {
            const bool braking = fan_brake_ticks != 0;
            if (state == 2)
                output_set(braking ? OUT_FAN_FORWARD : OUT_FAN_REVERSE, true);
            else
                output_set(braking ? OUT_FAN_REVERSE : OUT_FAN_FORWARD, true);
        }
        return;
    }
    if (state == 1)
        output_set(OUT_FAN_FORWARD, true);
    else if (state == 3)
        output_set(OUT_FAN_REVERSE, true);
}

void fan_cycle()
{
    if (cooling() && run_step(fan_cycle_state))
        load_step_ticks();

    const bool runs = run_state == RUN_COOKING || cooling() || flag_test(control_flags, 0, 6) ||
                      flag_test(cycle_flags, 3, 5);
    if (!runs) {
        fan_command = 0;
        run_speed = 0;
        fan_outputs();
        return;
    }

    if (fan_step_seconds[0] == 0 && fan_step_seconds[2] == 0)
        compute_fan_cycle();

    if (fan_cycle_ticks == 0) {
        if (fan_cycle_state < 4) {
            const bool held = run_step(fan_cycle_state) && (fan_hold_flags == 3 || (fan_hold_flags != 0 && cooling()));
            if (!held)
                ++fan_cycle_state;
        } else {
            if (flag_test(cycle_flags, 2, 2) && !cooling() && operating_mode != 9 &&
                !(phase_table[shown_phase].MODO_COT & MODE_FAN_PULSE)) {
                flag_clear(cycle_flags, 2, 2);
                compute_fan_cycle();
            }
            fan_cycle_state = 1;
        }
        load_step_ticks();
        if (operating_mode == 9 && run_step(fan_cycle_state)) {
            static constexpr std::array<int, 4> kFactor = {0, 0, 0, 1};
            const int f = kFactor[std::min<std::uint8_t>(holding_option(), 3)];
            core_fan_ticks = static_cast<std::uint16_t>(std::clamp(f * parameter(139) * 10 / 3, 0, 0xffff));
        }
    }

    switch (fan_cycle_state) {
    case 1:
        fan_speed_select();
        fan_run_seconds = 0;
        fan_command &= static_cast<std::uint8_t>(~(FAN_REVERSE | FAN_PAUSE));
        fan_brake_ticks = 20;
        run_speed = fan_command & FAN_SPEED_MASK;
        break;
    case 3:
        fan_speed_select();
        fan_run_seconds = 0;
        fan_command = static_cast<std::uint8_t>((fan_command | FAN_REVERSE) & ~FAN_PAUSE);
        fan_brake_ticks = 20;
        run_speed = fan_command & FAN_SPEED_MASK;
        break;
    case 2:
    case 4: {
        std::uint8_t command = fan_cycle_state == 2 ? FAN_REVERSE : 0;
        if (fan_hold_flags == 0 && operating_mode < 20)
            command |= FAN_PAUSE;
        fan_command = command;
        break;
    }
    default:
        break;
    }

    if (burner_test_active != 0 && (burner_test_number == 2 || burner_test_number == 4) &&
        running_phase().SET_VENTOLE == 0) {
        fan_command = 0;
        run_speed = 0;
    }
    fan_outputs();
}
