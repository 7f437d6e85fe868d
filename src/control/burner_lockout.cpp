// burner_lockout.cpp - lockout detection and reset pulses of the two gas
// burner groups.
//
// Each group runs the same steps on its own variables: the cavity group
// (burners 1 and 3, input 3, control_flags 0.5, OUT_CAVITY_BURNER_RESET)
// and the boiler group (burners 2 and 4, input 12, control_flags 2.6,
// OUT_BOILER_BURNER_RESET).
#include "control/burner_lockout.h"

#include "control/alarm_detect.h"
#include "control/control_bits.h"
#include "control/gas_heating.h"

// Tries to clear a burner lockout with timed reset pulses and raises the flame-block alarm when
// the attempts are used up. lockout_check starts an attempt and sets the group's running bit;
// retry_step then times pulse and wait, one tick per call, and clears the bit. Both work on the
// globals of one group, picked by cavity_group or boiler_group.
std::int16_t cavity_reset_pulse_ticks = 0;
std::int16_t boiler_reset_pulse_ticks = 0;
std::int16_t cavity_reset_wait_ticks = 0;
std::int16_t boiler_reset_wait_ticks = 0;
std::int8_t cavity_reset_count = 0;
std::int8_t boiler_reset_count = 0;

namespace {

constexpr std::int16_t kResetPulseTicks = 10;

// The reference members make this a view of the globals: it is returned by value, yet writes
// through it, even through a const group, change the shared counters.
struct LockoutGroup {
    std::int16_t &pulse_ticks;
    std::int16_t &wait_ticks;
    std::int8_t &count;
    std::uint16_t &flame_timer;
    int running_byte;
    int running_bit;
    RelayOutputBit reset_output;
    AlarmCode flame_block;
    int lockout_input;
    int first_burner;  // 1 or 2; the group's other burner is this + 2
};

LockoutGroup cavity_group()
{
    return {cavity_reset_pulse_ticks, cavity_reset_wait_ticks, cavity_reset_count, cavity_flame_timer,
            0, 5, OUT_CAVITY_BURNER_RESET, ALARM_CAVITY_FLAME_BLOCK, 3, 1};
}

LockoutGroup boiler_group()
{
    return {boiler_reset_pulse_ticks, boiler_reset_wait_ticks, boiler_reset_count, boiler_flame_timer,
            2, 6, OUT_BOILER_BURNER_RESET, ALARM_BOILER_FLAME_BLOCK, 12, 2};
}

// Expects the running bit to be set; a call after the wait has ended would count one more attempt.
void retry_step(const LockoutGroup &g)
{
    if (g.pulse_ticks > 0) {
        --g.pulse_ticks;
        output_set(g.reset_output, true);
        return;
    }
    output_set(g.reset_output, false);
    --g.wait_ticks;
    if (g.wait_ticks > 0)
        return;
    // With parameter 87 at 3, the attempts at counts 0 and 1 reload the flame timer; the one at
    // count 2 raises the alarm and leaves the count at 3, which stops further starts.
    if (g.count < parameter(87) - 1) {
        // The lockout must persist parameter 99 ticks again before the next reset.
        g.flame_timer = static_cast<std::uint16_t>(parameter(99));
    } else {
        alarm_word |= alarm_bit(g.flame_block);
        g.pulse_ticks = 0;
    }
    ++g.count;
    flag_clear(control_flags, g.running_byte, g.running_bit);
}

void lockout_check(const LockoutGroup &g, bool warming_up)
{
    // Burner n is entry n - 1: the cavity group reads entries 0 and 2, the boiler group 1 and 3.
    const bool burner_firing = burner_state[static_cast<std::size_t>(g.first_burner - 1)] > BURNER_START_DELAY ||
                               burner_state[static_cast<std::size_t>(g.first_burner + 1)] > BURNER_START_DELAY;
    const bool present = input_on(g.lockout_input) && g.flame_timer == 0 && parameter(47) != 0 &&
                         (operating_mode >= 21 || burner_firing || warming_up);
    const bool running = flag_test(control_flags, g.running_byte, g.running_bit);
    if (present) {
        if (!running && g.count < parameter(87)) {
            g.pulse_ticks = kResetPulseTicks;
            // The pulse is part of parameter 86: at 50, the output is on for 10 calls and off for
            // 40.
            g.wait_ticks = static_cast<std::int16_t>(parameter(86) - 10);
            flag_set(control_flags, g.running_byte, g.running_bit);
            alarm_word &= ~alarm_bit(g.flame_block);
            burner_set_idle(g.first_burner);
            burner_set_idle(g.first_burner + 2);
        }
    } else if ((alarm_memory >> g.flame_block) & 1u) {
        // Clearing the count here gives a later lockout its full number of attempts again.
        g.pulse_ticks = 0;
        g.count = 0;
        alarm_word &= ~alarm_bit(g.flame_block);
        alarm_memory &= ~alarm_bit(g.flame_block);
        flag_clear(control_flags, g.running_byte, g.running_bit);
    }
}

} // namespace

void burner_reset_retry_cavity() { retry_step(cavity_group()); }
void burner_reset_retry_boiler() { retry_step(boiler_group()); }

void reset_cavity_burner_retries()
{
    // If an attempt is running, its running bit stays set; the next retry step finds no pulse
    // left, switches the output off and continues with the wait.
    cavity_reset_pulse_ticks = 0;
    cavity_reset_count = 0;
}

void reset_boiler_burner_retries()
{
    boiler_reset_pulse_ticks = 0;
    boiler_reset_count = 0;
}

void cavity_lockout_check() { lockout_check(cavity_group(), false); }
void boiler_lockout_check() { lockout_check(boiler_group(), flag_test(control_flags, 0, 1)); }
