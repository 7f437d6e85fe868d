// condenser_valve.cpp - the condenser (drain-quenching) valve rule.
//
// The valve is switched off first and on again only by the rules below;
// never while the door is open. A missing quenching probe reads 32767 and
// so opens the valve outside convection phases, as designed.
#include "control/condenser_valve.h"

#include "control/alarm_detect.h"
#include "control/control_bits.h"
#include "control/cooking_control.h"

std::int16_t condenser_threshold = 0;

std::uint8_t humidity_row(unsigned humidity)
{
    const unsigned row = humidity / 10;
    return static_cast<std::uint8_t>(row > 9 ? 9 : row);
}

std::int16_t humidity_quench_threshold(unsigned humidity) { return parameter(25 + humidity_row(humidity)); }

void condenser_valve_control()
{
    if (condenser_delay_timer != 0 && vent_hold_timer != 0)
        condenser_pulse_timer = static_cast<std::uint8_t>(parameter(83));

    const bool washing = operating_mode >= 21 && operating_mode <= 30;
    const std::uint16_t mode = washing ? MODE_STEAM : running_mode();
    if (!washing)
        condenser_threshold = mode == MODE_STEAM ? parameter(134) : parameter(5);

    output_set(OUT_CONDENSER_VALVE, false);
    if (!door_closed() || (alarm_active(ALARM_QUENCHING_PROBE) && alarm_severity() == SEVERITY_CORE_PROBE))
        return;

    const bool probe_missing = quench_temp == PROBE_MISSING;
    bool open = false;
    if (humidity_setpoint == 0) {
        if (!(mode == MODE_CONVECTION && probe_missing))
            open = quench_temp > condenser_threshold && (run_state == RUN_COOKING || operating_mode >= 20);
    } else if (!probe_missing) {
        int threshold = humidity_quench_threshold(humidity_setpoint);
        if ((mode == MODE_CONVECTION || mode == MODE_COMBI) && parameter(190) != 0)
            threshold = compute_quench_threshold(chamber_setpoint, static_cast<std::uint16_t>(threshold));
        open = run_state != RUN_IDLE && (quench_temp >= threshold + 2 * parameter(40) ||
                                         (condenser_delay_timer == 0 && condenser_pulse_timer != 0));
    }
    output_set(OUT_CONDENSER_VALVE, open);
}
