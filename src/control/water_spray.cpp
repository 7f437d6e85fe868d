// water_spray.cpp - the water spray (humidifier) rule.
//
// Each spray period gives the on-time the regulators asked for, plus any
// on-time that could not be sprayed while the fan stood still. The manual
// spray key works while a cycle cooks; a manual spray ends when the cycle
// leaves RUN_COOKING, so it never keeps spraying into an idle or opened oven.
#include "control/water_spray.h"

#include "control/control_bits.h"
#include "frame/input_devices.h"
#include "control/fan.h"

std::int16_t spray_on_ticks = 0;
std::int16_t spray_carry_ticks = 0;
std::int16_t spray_missed_ticks = 0;
std::uint8_t spray_burst = 0;
std::uint8_t humidifier_on = 0;
std::uint8_t spray_cooling = 0;

namespace {

std::int16_t add_ticks(int a, int b)
{
    const int sum = a + b;
    return static_cast<std::int16_t>(sum > 32767 ? 32767 : (sum < -32768 ? -32768 : sum));
}

// The on-time of a new period: the regulators' on-time and the carried-over
// time, none when that comes out negative.
std::uint16_t on_time_of_period()
{
    const int ticks = spray_on_ticks + spray_carry_ticks;
    return static_cast<std::uint16_t>(ticks < 0 ? 0 : ticks);
}

std::uint16_t period_ticks() { return static_cast<std::uint16_t>(parameter(23) > 0 ? parameter(23) * 10 : 0); }

// Step 4: the spray of the regulators and of a burst. Returns whether the
// spray counts as kept (decided for a cooking phase other than steam).
bool regulated_spray(std::uint16_t mode)
{
    if (spray_cooling == 0 && spray_burst == 0) {
        humidifier_on = 0;
        return false;
    }
    const bool kept = mode != MODE_STEAM;
    if (!flag_test(control_flags, 3, 1)) {
        if (flag_test(control_flags, 0, 4) || operating_mode == 9) {
            humidifier_on = (parameter(221) == 0 || parameter(220) == 0 || flag_test(control_flags, 3, 3))
                                ? 1
                                : cooling_spray_on;
        } else if (spray_on_left == 0) {
            spray_carry_ticks = add_ticks(spray_carry_ticks, spray_missed_ticks);
            spray_missed_ticks = 0;
            humidifier_on = 0;
            spray_burst = 0;
        } else if (mode == MODE_STEAM || spray_burst != 0) {
            humidifier_on = 1;
        } else if ((fan_command & FAN_SPEED_MASK) == 0) {
            if (heating_tick())
                spray_missed_ticks = add_ticks(spray_missed_ticks, 1);
            humidifier_on = 0;
        } else {
            spray_carry_ticks = 0;
            humidifier_on = 1;
        }
    } else {
        humidifier_on = (parameter(244) == 0 || parameter(245) == 0) ? 1 : flag_test(control_flags, 3, 2);
    }
    return kept;
}

bool spray_key_pressed()
{
    return board_key_code == BOARD_KEY_SPRAY && (board_key_flags & 0x20) && (board_key_flags & 0x02);
}

void manual_spray_key()
{
    const bool manual = flag_test(control_flags, 1, 0);
    if (run_state != RUN_COOKING) {
        if (manual) {
            flag_clear(control_flags, 1, 0);
            humidifier_on = 0;
        }
        return;
    }
    if (parameter(78) == 0) {
        if (spray_key_pressed()) {
            humidifier_on = humidifier_on ? 0 : 1;
            flag_put(control_flags, 1, 0, humidifier_on != 0);
        }
        return;
    }
    if (board_key_repeat_code == BOARD_KEY_SPRAY) {
        humidifier_on = 1;
        flag_set(control_flags, 1, 0);
    } else if (manual) {
        flag_clear(control_flags, 1, 0);
        humidifier_on = 0;
    }
}

} // namespace

void water_spray_control()
{
    const bool washing = operating_mode >= 21 && operating_mode <= 30;
    const std::uint16_t mode = washing ? MODE_STEAM : running_mode();

    if (spray_burst == 0) {
        if (!flag_test(control_flags, 2, 2) && spray_period_ticks == 0) {
            spray_period_ticks = period_ticks();
            spray_on_left = on_time_of_period();
        } else if (flag_test(control_flags, 2, 2) && spray_period_alt_ticks == 0) {
            spray_period_alt_ticks = period_ticks();
            spray_on_left = on_time_of_period();
        }
    }

    if (!flag_test(control_flags, 0, 4) && operating_mode != 9) {
        cooling_spray_ticks = static_cast<std::uint16_t>(parameter(220) > 0 ? parameter(220) * 10 - 1 : 0);
        cooling_spray_on = 1;
    }

    bool kept = false;
    if (!flag_test(control_flags, 1, 0))
        kept = regulated_spray(mode) && !washing;

    manual_spray_key();

    if (parameter(282) != 0 && !kept && !flag_test(control_flags, 1, 0) && !flag_test(control_flags, 4, 0))
        humidifier_on = 0;

    output_set(OUT_HUMIDIFIER, humidifier_on != 0);
}
