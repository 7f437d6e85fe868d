// lamp_timed_output.cpp - the lamp rule and the timed output rule, run once
// per pass by the control pass.
//
// The lamp keeps its output between passes only while it blinks at the end
// of a cycle; otherwise it is recomputed from the lamp key's flag or timer.
#include "control/lamp_timed_output.h"

#include "control/alarm_detect.h"
#include "control/control_bits.h"


void lamp_control()
{
    if (buzzer_request == BUZZER_END || run_state == RUN_END) {
        if ((parameter(189) == 1 || parameter(189) == 2) && lamp_blink_ticks == 0) {
            output_set(OUT_LAMP, !output_on(OUT_LAMP));
            lamp_blink_ticks = 10;
        }
        return;
    }
    if (parameter(75) == 0) {
        if (operating_mode == MODE_OUTPUT_TEST) {
            flag_clear(cycle_flags, 1, 2);
            output_set(OUT_LAMP, false);
            return;
        }
        output_set(OUT_LAMP, flag_test(cycle_flags, 1, 2));
        return;
    }
    const bool off = lamp_timer == 0 || operating_mode == 18 || operating_mode == 19 || operating_mode == 20;
    if (off)
        flag_clear(cycle_flags, 1, 2);
    output_set(OUT_LAMP, !off);
}

void timed_output_control()
{
    if (!output_on(OUT_TIMED))
        timed_output_ticks = static_cast<std::uint16_t>(parameter(136) > 0 ? parameter(136) * 10 : 0);
    if (!door_closed() && flag_test(cycle_flags, 2, 6))
        output_set(OUT_TIMED, true);
    if (timed_output_ticks == 0)
        output_set(OUT_TIMED, false);
}
