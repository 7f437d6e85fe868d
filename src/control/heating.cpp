// heating.cpp - the heating requests, the four PID channels and the
// regulation pairs that the electric and the gas heating share.
//
// The step is the velocity form: the output moves by the proportional,
// integral and derivative increments and is clamped to +-1000. A band of 0
// gives no gain, so such a step changes nothing; a result that is not a
// finite number is dropped the same way.
#include "control/heating.h"

#include "control/alarm_detect.h"
#include "control/chamber_regulation.h"
#include "control/control_bits.h"

#include <cmath>

std::uint8_t heating_requests = 0;
std::array<PidChannel, 4> pid_channels{};
std::array<std::uint16_t, 2> heat_period_ticks{};
std::array<std::uint16_t, 2> heat_on_ticks{};

std::uint8_t burner_test_number = 0;
// burner_test_hold_ignition and burner_test_low_fire are page variables (screen/page_vars.def).

void pid_step(std::uint8_t channel, std::int16_t measured, std::int16_t target, std::uint8_t direction,
              std::uint16_t band, std::int16_t integral_time, std::int16_t derivative_time)
{
    if (channel >= pid_channels.size() || band == 0)
        return;
    PidChannel &pid = pid_channels[channel];
    int raw = 0;
    if (direction == 0)
        raw = target - measured;
    else if (direction == 1)
        raw = measured - target;
    const std::int16_t e = static_cast<std::int16_t>(raw);

    const float kp = 1000.0f / static_cast<float>(band);
    const float p = static_cast<float>(e - pid.last_error) * kp;
    const float i = integral_time != 0 ? static_cast<float>(e) * kp / static_cast<float>(integral_time) : 0.0f;
    const float d = derivative_time != 0
                        ? static_cast<float>(e - 2 * pid.last_error + pid.prior_error) * kp *
                              static_cast<float>(derivative_time)
                        : 0.0f;
    float output = pid.output + p + i + d / 10.0f;
    if (!std::isfinite(output))
        return;
    if (output < -1000.0f)
        output = -1000.0f;
    if (output > 1000.0f)
        output = 1000.0f;
    pid.output = output;

    pid.prior_error = pid.last_error;
    if (e > 0 && e > static_cast<int>(band))
        pid.last_error = static_cast<std::int16_t>(band);
    else if (e < 0 && -e > static_cast<int>(band))
        pid.last_error = static_cast<std::int16_t>(-static_cast<int>(band));
    else
        pid.last_error = e;
}

void pid_reset(std::uint8_t channel)
{
    if (channel >= pid_channels.size())
        return;
    pid_channels[channel].output = 0.0f;
    pid_channels[channel].last_error = 0;
    pid_channels[channel].prior_error = 0;
    if (channel < 2) {
        heat_on_ticks[channel] = 0;
        heat_period_ticks[channel] = 0;
    }
}

bool heating_steam_phase() { return (running_phase().MODO_COT & MODE_STEAM) != 0; }
bool heating_combi_phase() { return (running_phase().MODO_COT & MODE_COMBI) != 0; }
bool heating_reduced_power_phase() { return (running_phase().MODO_COT & MODE_REDUCED_POWER) != 0; }

namespace {

std::uint16_t band_of(int number) { return static_cast<std::uint16_t>(parameter(number)); }

void step_with_gains(std::uint8_t channel, std::int16_t measured, std::int16_t target, int first_gain)
{
    pid_step(channel, measured, target, 0, band_of(first_gain), parameter(first_gain + 1), parameter(first_gain + 2));
}

} // namespace

void pid_step_chamber(std::uint8_t channel)
{
    const int gains = heating_steam_phase() && parameter(46) != 0 ? 292 : 289;
    step_with_gains(channel, chamber_temp, chamber_setpoint, gains);
}

void pid_step_boiler(std::uint8_t channel, bool gas)
{
    if (flag_test(control_flags, 0, 1) || run_state == RUN_IDLE)
        step_with_gains(channel, boiler_temp, parameter(57), 292);
    else if (heating_steam_phase() && chamber_setpoint < parameter(135) + parameter(219))
        step_with_gains(channel, chamber_temp, chamber_setpoint, 292);
    else if (quench_temp != PROBE_MISSING)
        step_with_gains(channel, quench_temp, quench_threshold, 292);
    else
        step_with_gains(channel, gas ? chamber_temp : boiler_temp, chamber_setpoint, 292);
}
