// gas_heating.cpp - the four burner sequencers (idle, start delay,
// ignition, low fire, high fire or modulating), their pairing and the
// burner bytes of the outputs request.
//
// Burners 1 and 3 heat the cavity, 2 and 4 the boiler. A burner returns to
// idle as soon as its group is not requested and to ignition on any loss of
// flame or fan speed. Fan speeds reported by the board are only compared;
// the speeds sent are clamped to their byte.
#include "control/gas_heating.h"

#include "control/alarm_detect.h"
#include "control/control_bits.h"
#include "control/heating.h"

#include <algorithm>

// Runs the burners from the heating requests, one gas_heating call per control pass. The pass
// first plans which PID channels may modulate, steps the requested ones once a second and picks
// the alternating burners, because the sequencers read all three results. Each sequencer then
// moves its burner by timers, flame input and fan feedback, after which the pairs are matched and
// the states packed into burner_command. A burner's state, timers, fan speed and PID channel share
// one index, the burner number less 1.
std::array<std::uint8_t, 4> burner_state{};
std::array<std::uint8_t, 4> burner_flame_wait_started{};

std::uint8_t burner_alternate_mask = 0;
// Set when sync_pair finds burners 1 and 3 in the same state above ignition. gas_heating clears it
// while HEAT_CHAMBER is not requested, so each new start has to be matched again.
std::uint8_t cavity_burners_synced = 0;
std::uint8_t boiler_burners_synced = 0;
std::array<std::uint8_t, 2> burner_command{};
std::array<std::uint8_t, 4> burner_fan_speed{};

namespace {

// Per burner 1..4 at index 0..3.
constexpr std::array<RelayOutputBit, 4> kBurnerOutput = {OUT_CHAMBER_HEAT_B, OUT_BOILER_HEAT_B, OUT_CHAMBER_HEAT_A,
                                                         OUT_BOILER_HEAT_A};
constexpr std::array<int, 4> kFlameInput = {13, 14, 8, 9};

// Set by every gas heating pass; read by the water-output guard.
std::uint8_t cavity_group_ready = 0;
std::uint8_t boiler_group_ready = 0;

bool cavity_burner(int burner) { return (burner & 1) != 0; }
std::uint8_t request_bit(int burner) { return cavity_burner(burner) ? HEAT_CHAMBER : HEAT_BOILER; }
std::uint8_t full_bit(int burner) { return cavity_burner(burner) ? HEAT_CHAMBER_FULL : HEAT_BOILER_FULL; }
std::uint16_t &group_stage_delay(int burner) { return cavity_burner(burner) ? chamber_stage_delay : boiler_stage_delay; }

// Applies the floor first and then the 16-bit limit: a value of 50 with a floor of 100 gives 100,
// and 300 stays 300.
std::uint16_t at_least(int value, int floor)
{
    return static_cast<std::uint16_t>(std::clamp(std::max(value, floor), 0, 0xffff));
}

// Ten ticks make one second; the clamp keeps a long delay from wrapping negative in 16 bits.
std::int16_t delay_ticks(int seconds) { return static_cast<std::int16_t>(std::clamp(seconds * 10, -32768, 32767)); }

void stop_burner(int burner)
{
    const std::size_t i = static_cast<std::size_t>(burner - 1);
    burner_state[i] = BURNER_IDLE;
    burner_fan_speed[i] = 0;
    pid_reset(static_cast<std::uint8_t>(i));
}

// The pair rule: a burner that lost its flame above ignition goes back to
// ignition; once both share a firing state they are synced and the follower
// takes the leader's state.
void sync_pair(int follower, int leader, std::uint8_t &synced)
{
    std::uint8_t &f = burner_state[static_cast<std::size_t>(follower - 1)];
    std::uint8_t &l = burner_state[static_cast<std::size_t>(leader - 1)];
    if (!input_on(kFlameInput[static_cast<std::size_t>(leader - 1)]) && l > BURNER_IGNITION) {
        l = BURNER_IGNITION;
        synced = 0;
    }
    if (!input_on(kFlameInput[static_cast<std::size_t>(follower - 1)]) && f > BURNER_IGNITION) {
        f = BURNER_IGNITION;
        synced = 0;
    }
    // Two burners both at 3 become synced; if the leader later reaches 4 while the follower is at
    // 3, the follower is set to 4. Before that, with one still at 2, each keeps its own state.
    if (!synced && f == l && f > BURNER_IGNITION)
        synced = 1;
    if (synced && f != l)
        f = l;
}

} // namespace

// Changes the state alone, unlike stop_burner, which also clears the fan speed and the PID
// channel. Numbers outside 1 to 4 are ignored.
void burner_set_idle(int burner)
{
    if (burner >= 1 && burner <= 4)
        burner_state[static_cast<std::size_t>(burner - 1)] = BURNER_IDLE;
}

// Sets the run flags that let a sequencer modulate instead of stepping between low and high fire.
// Channels 0 and 2 belong to the cavity, 1 and 3 to the boiler. In a burner test only the tested
// burner's channel may run, and only in test phase 4.
void plan_burner_demand()
{
    if (burner_test_active != 0) {
        for (std::size_t i = 0; i < pid_channels.size(); ++i)
            pid_channels[i].run = burner_test_phase == 4 && i + 1 == burner_test_number;
        return;
    }
    const bool reduced = heating_reduced_power_phase();
    std::uint8_t cavity = 0;
    if (operating_mode < 18) {
        // The band tested here is the one pid_step_chamber will use, 292 for steam with parameter
        // 46 set and 289 otherwise. pid_step does nothing with a band of 0, so such a channel must
        // not modulate.
        if (heating_steam_phase() && parameter(46) != 0 && !reduced)
            cavity = parameter(292) != 0;
        else
            cavity = parameter(289) != 0 && (heating_requests & HEAT_CHAMBER) && !(heating_requests & HEAT_BOILER) &&
                     !reduced;
    }
    const std::uint8_t boiler = operating_mode < 18 && parameter(292) != 0 && !flag_test(control_flags, 0, 1) &&
                                !(heating_requests & HEAT_CHAMBER) && (heating_requests & HEAT_BOILER) && !reduced &&
                                !heating_combi_phase();
    pid_channels[0].run = cavity;
    pid_channels[2].run = cavity;
    pid_channels[1].run = boiler;
    pid_channels[3].run = boiler;
}

std::uint8_t select_burners()
{
    if (burner_test_active != 0) {
        std::uint8_t mask = 0;
        if (burner_test_phase == 2 && burner_test_number == 1)
            mask |= 0x01;
        if (burner_test_phase == 2 && burner_test_number == 3)
            mask |= 0x04;
        return mask;
    }
    // 0x05 is bits 0 and 2, burners 1 and 3. Both times have to be non-zero for them to alternate
    // between high and low fire.
    return parameter(85) != 0 && parameter(93) != 0 ? 0x05 : 0x00;
}

std::uint16_t compute_burner_fan_speed(std::uint8_t channel, std::uint8_t burner)
{
    if (channel >= pid_channels.size() || burner < 1 || burner > 4)
        return 0;
    PidChannel &pid = pid_channels[channel];
    // The zero is written back to the channel, so a negative output does not have to be worked off
    // before a later rise takes effect.
    if (pid.output < 0.0f)
        pid.output = 0.0f;
    const int minimum = parameter(148 + 4 * burner);
    const int maximum = parameter(149 + 4 * burner);
    // The limits are in hundreds of rpm and the output is per mille. With limits 20 and 50 and an
    // output of 500, span is 1500 and the speed (2000 + 1500) / 30 = 116, about 3500 rpm.
    const int span = static_cast<int>(static_cast<float>(maximum - minimum) * pid.output / 10.0f);
    const int speed = (100 * minimum + span) / 30;
    // The board takes the speed as one byte of 30 rpm units.
    return static_cast<std::uint16_t>(std::clamp(speed, 0, 255));
}

void run_burner_sequencer(std::uint8_t burner, std::int16_t start_delay)
{
    if (burner < 1 || burner > 4)
        return;
    const std::size_t i = burner - 1u;
    const std::uint8_t channel = static_cast<std::uint8_t>(i);
    const bool running = pid_channels[i].run != 0;
    const bool requested = (heating_requests & request_bit(burner)) != 0;
    const bool full = (heating_requests & full_bit(burner)) != 0;
    const bool alternates = (burner_alternate_mask >> i) & 1u;
    const bool flame = input_on(kFlameInput[i]);
    const int ignition_speed = parameter(147 + 4 * burner) * 100;
    const int tolerance = parameter(195 + 2 * burner) * 100;
    const int feedback = burner_fan_feedback[i];
    std::uint8_t &state = burner_state[i];

    burner_fan_speed[i] = static_cast<std::uint8_t>(compute_burner_fan_speed(channel, burner));
    // Withdrawing the request overrides whatever state was reached. The idle case below then
    // reloads the start timer, so a new request waits the full delay.
    if (!requested)
        state = BURNER_IDLE;
    // Outside modulation the channel is reset on every pass, so the PID steps made by gas_heating
    // cannot build up and modulation begins from an output of 0.
    if (!running || state != BURNER_MODULATING) {
        burner_fan_speed[i] = 0;
        pid_reset(channel);
        if (state == BURNER_MODULATING)
            state = BURNER_LOW_FIRE;
    }

    bool output = false;
    // The loaded wait keeps the ignition case from switching the output on until it has run out;
    // it lasts at least 200 ticks.
    auto flame_loss = [&] {
        state = BURNER_IGNITION;
        burner_flame_wait_timer[i] = at_least(parameter(232) * 10, 200);
        burner_flame_wait_started[i] = 1;
    };
    auto firing = [&] {
        output = true;
        burner_flame_wait_started[i] = 0;
        burner_flame_wait_timer[i] = 0;
    };

    switch (state) {
    case BURNER_IDLE:
        burner_start_timer[i] = at_least(start_delay, 100);
        if (requested)
            state = BURNER_START_DELAY;
        burner_flame_wait_started[i] = 0;
        burner_flame_wait_timer[i] = 0;
        break;
    case BURNER_START_DELAY:
        burner_purge_timer[i] = at_least(parameter(231) * 10, 100);
        if (burner_start_timer[i] == 0)
            state = BURNER_IGNITION;
        burner_flame_wait_started[i] = 0;
        burner_flame_wait_timer[i] = 0;
        break;
    case BURNER_IGNITION:
        // The output needs the fan within tolerance of the ignition speed and burner_fan_settle
        // run down. Each pass outside the tolerance reloads 10 ticks, so a speed that only crosses
        // the band does not count.
        if (burner_flame_wait_timer[i] == 0) {
            const int off_speed = feedback - ignition_speed;
            if ((off_speed < 0 ? -off_speed : off_speed) < tolerance) {
                if (burner_fan_settle[i] == 0)
                    output = true;
            } else {
                burner_fan_settle[i] = 10;
            }
        }
        // Reloading while the output is off means this timer reaches 0 only after the output has
        // stayed on for the whole time, at least 100 ticks. The flame is not judged before that.
        if (!output)
            burner_purge_timer[i] = at_least(parameter(231) * 10, 100);
        if (burner_purge_timer[i] == 0 && burner_test_hold_ignition == 0) {
            if (flame) {
                state = BURNER_LOW_FIRE;
                // The delay is shared by the group, so a second burner that lights also holds back
                // the first one's step to high fire.
                group_stage_delay(burner) = static_cast<std::uint16_t>(parameter(1));
            } else if (burner_flame_wait_started[i] == 0) {
                burner_flame_wait_timer[i] = at_least(parameter(232) * 10, 200);
                burner_flame_wait_started[i] = 1;
            }
        }
        burner_low_timer[i] = 0;
        break;
    case BURNER_LOW_FIRE:
        // High fire needs the stage delay and low timer at 0 and a full request. A channel that
        // may modulate goes on without waiting for them.
        if (group_stage_delay(burner) == 0 && full && burner_test_low_fire == 0 && burner_low_timer[i] == 0)
            state = running ? BURNER_MODULATING : BURNER_HIGH_FIRE;
        else if (running && burner_test_low_fire == 0)
            state = BURNER_MODULATING;
        // firing clears the flame wait and flame_loss loads it, so firing has to come first or the
        // wait would be lost.
        firing();
        if (!flame || burner_test_hold_ignition != 0)
            flame_loss();
        // Reloaded on every low-fire pass, so the high-fire time starts counting when the burner
        // leaves low fire. burner_low_timer works the same way from the high-fire side: with
        // parameters 85 and 93 at 30 and 10, an alternating burner gets 300 ticks high and 100
        // low.
        burner_high_timer[i] = at_least(parameter(85) * 10, 0);
        if (!full)
            burner_low_timer[i] = 0;
        break;
    case BURNER_HIGH_FIRE:
        burner_low_timer[i] = alternates ? at_least(parameter(93) * 10, 0) : 0;
        if (!full || burner_test_low_fire != 0 || (burner_high_timer[i] == 0 && alternates))
            state = BURNER_LOW_FIRE;
        else if (running)
            state = BURNER_MODULATING;
        firing();
        if (!flame)
            flame_loss();
        break;
    case BURNER_MODULATING:
        if (burner_test_low_fire != 0 || !running || (burner_high_timer[i] == 0 && alternates))
            state = BURNER_LOW_FIRE;
        firing();
        if (!flame)
            flame_loss();
        break;
    default:
        // A state the sequencer never sets: start again from idle.
        state = BURNER_IDLE;
        break;
    }

    output_set(kBurnerOutput[i], output);
    // With an ignition speed of 3000 rpm, feedback below 1500 while the output is on sends the
    // burner back to ignition, where the speed check has to be passed again.
    if (output && feedback < ignition_speed / 2)
        state = BURNER_IGNITION;
}

void gas_heating()
{
    relay_outputs[0] &= static_cast<std::uint8_t>(~0x0f);
    plan_burner_demand();
    burner_command = {0, 0};
    if ((heating_requests & HEAT_CHAMBER) == 0)
        cavity_burners_synced = 0;
    if ((heating_requests & HEAT_BOILER) == 0)
        boiler_burners_synced = 0;

    // The PID adds increments at each step, so stepping it on every pass would speed up its
    // response.
    if (one_second_tick()) {
        if (heating_requests & HEAT_CHAMBER) {
            pid_step_chamber(0);
            pid_step_chamber(2);
        }
        if (heating_requests & HEAT_BOILER) {
            for (std::uint8_t channel : {std::uint8_t{1}, std::uint8_t{3}}) {
                // The test regulates the boiler probe straight against chamber_setpoint, because
                // pid_step_boiler would choose its pair by phase and run state.
                if (burner_test_active != 0)
                    pid_step(channel, boiler_temp, chamber_setpoint, 0, static_cast<std::uint16_t>(parameter(292)),
                             parameter(293), parameter(294));
                else
                    pid_step_boiler(channel, true);
            }
        }
    }

    burner_alternate_mask = select_burners();

    if (burner_test_active == 0) {
        // The start delays are staggered. With parameters 230, 196 and 212 at 10, 5 and 3 and both
        // groups requested, burners 1 to 4 wait 100, 150, 130 and 180 ticks. The sequencer raises
        // anything shorter to 100.
        const int chamber_extra = (heating_requests & HEAT_CHAMBER) ? parameter(196) : 0;
        const bool boiler_possible =
            parameter(46) == 0 && input_on(11) && !alarm_active(ALARM_HIGH_TEMP_BOILER);
        run_burner_sequencer(1, delay_ticks(parameter(230)));
        if (boiler_possible)
            run_burner_sequencer(2, delay_ticks(parameter(230) + chamber_extra));
        else
            stop_burner(2);
        // Parameter 167 selects the burners fitted into the pass: 0 allows all four, 1 leaves out
        // burner 4, and other values leave out 3 and 4. Pairs are matched below only where both
        // partners are run.
        if (parameter(167) == 0 || parameter(167) == 1)
            run_burner_sequencer(3, delay_ticks(parameter(230) + parameter(212)));
        else
            stop_burner(3);
        if (parameter(167) == 0 && boiler_possible)
            run_burner_sequencer(4, delay_ticks(parameter(230) + chamber_extra + parameter(212)));
        else
            stop_burner(4);
        if (parameter(167) == 0 || parameter(167) == 1)
            sync_pair(1, 3, cavity_burners_synced);
        if (parameter(167) == 0)
            sync_pair(2, 4, boiler_burners_synced);
    } else {
        run_burner_sequencer(burner_test_number, delay_ticks(parameter(230)));
    }
    cavity_group_ready = 1;
    boiler_group_ready = 1;

    // Three bits hold each state, the highest being 6. Byte 0 has an active bit for burners 1 and
    // 2, one for 3 and 4, then states 1 and 2; byte 1 has states 3 and 4. States 3, 0, 2, 0 give
    // 0x0f and 0x02.
    const auto s = [](int burner) { return static_cast<std::uint8_t>(burner_state[static_cast<std::size_t>(burner - 1)] & 7); };
    std::uint8_t first = 0;
    if (s(1) != BURNER_IDLE || s(2) != BURNER_IDLE)
        first |= 0x01;
    if (s(3) != BURNER_IDLE || s(4) != BURNER_IDLE)
        first |= 0x02;
    first |= static_cast<std::uint8_t>(s(1) << 2);
    first |= static_cast<std::uint8_t>(s(2) << 5);
    burner_command[0] = first;
    burner_command[1] = static_cast<std::uint8_t>(s(3) | (s(4) << 3));
}

// A request that is already present before gas_heating has first marked its group ready switches
// the listed outputs off; with no such request they are left alone.
void drop_unready_burner_requests()
{
    const bool cavity_waiting = (heating_requests & HEAT_CHAMBER) && cavity_group_ready == 0;
    const bool boiler_waiting = (heating_requests & HEAT_BOILER) && boiler_group_ready == 0;
    if (!cavity_waiting && !boiler_waiting)
        return;
    for (RelayOutputBit bit : {OUT_CONDENSER_VALVE, OUT_HUMIDIFIER, OUT_FILL_VALVE, OUT_WASH_PUMP, OUT_WASH_WATER,
                               OUT_DETERGENT_PUMP})
        output_set(bit, false);
}
