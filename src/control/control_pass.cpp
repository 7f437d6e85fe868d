// control_pass.cpp - the control pass: dispatch on operating_mode to the
// cooking control, the output test or the washing programs, the common tail
// of the water-supply timers, and the control-off pass of demo mode.
//
// Each output rule clears its own bits and sets them again when its
// conditions hold, so relay_outputs is rebuilt by the rules of every pass.
#include "control/control_pass.h"

#include "control/alarm_detect.h"
#include "control/boiler.h"
#include "control/burner_lockout.h"
#include "control/condenser_valve.h"
#include "control/control_bits.h"
#include "control/cooking_control.h"
#include "control/damper.h"
#include "control/descaling.h"
#include "control/electric_heating.h"
#include "control/fan.h"
#include "control/gas_heating.h"
#include "control/heating.h"
#include "control/lamp_timed_output.h"
#include "control/output_test.h"
#include "control/washing.h"
#include "control/water_spray.h"
#include "data/haccp_log.h"
#include "data/nameplate.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

// Runs one control pass: it settles whether the boiler is in use, dispatches on operating_mode,
// then applies the water timers and the final heating cuts. In both cooking and washing, the
// regulators or programs form heating_requests first, drop_chamber_requests trims them, and
// heating() acts on what is left. limit_boilerless_injection comes last in both because it
// overrides water outputs that earlier rules have set. Flags, timers and the boiler state carry
// over between passes.
std::array<std::uint8_t, 5> control_flags{};
std::uint8_t gas_drop_latch = 0;
std::uint16_t water_on_ticks = 0;
std::uint16_t no_water_reload = 0;

namespace {

void heating()
{
    if (parameter(47) == 0)
        electric_heating();
    else
        gas_heating();
}

void burner_retries()
{
    // The reset pulses are measured in ticks, so a pass without a tick event must not advance
    // them.
    if (!heating_tick())
        return;
    if (flag_test(control_flags, 0, 5))
        burner_reset_retry_cavity();
    if (flag_test(control_flags, 2, 6))
        burner_reset_retry_boiler();
}

void cooking_modes()
{
    // The cooking rules start with the washing outputs off, so none stays on after a washing
    // program is left.
    output_set(OUT_WASH_PUMP, false);
    output_set(OUT_WASH_WATER, false);
    output_set(OUT_DETERGENT_PUMP, false);
    alarm_word &= ~alarm_bit(ALARM_WASHING_TEMPERATURE);
    flag_clear(control_flags, 1, 2);
    flag_clear(control_flags, 1, 3);
    flag_clear(control_flags, 0, 6);
    program_indicator = 0;
    flag_clear(cycle_flags, 5, 6);

    boiler_manager();
    cooking_control();
    drop_chamber_requests();
    heating();
    condenser_valve_control();
    water_spray_control();
    lamp_control();
    damper_sequencer();
    fan_cycle();
    timed_output_control();
    burner_retries();
    // Cleared after the tasks above, so the flag stays readable to them for the whole pass.
    flag_clear(cycle_flags, 1, 7);
    limit_boilerless_injection();
}

// condenser_valve_control begins by switching the valve off, so it is skipped in these phases to
// leave the output as the program set it.
bool condenser_runs_in_program()
{
    if (operating_mode == 30)
        return false;
    if (operating_mode >= 27 && operating_mode <= 29)
        return !(wash_phase == 2 || wash_phase == 15 || wash_phase == 22 || wash_phase == 33);
    if (operating_mode == 26)
        return !(wash_phase == 2 || wash_phase == 12 || wash_phase == 21);
    return true;
}

void run_program()
{
    switch (operating_mode) {
    case 30:
        drain_clean_program();
        break;
    case 27:
        auto_descaling_program(0);
        break;
    case 26:
        descaling_program();
        break;
    case 21:
        rinse_program();
        break;
    case 28:
    case 29:
        washing_program();
        // Moving to phase 41 makes this condition false, so the log entry and wash_end are not
        // repeated on the next pass.
        if (drain_failures > 2 && wash_phase <= 40) {
            log_cleaning_haccp(HACCP_CLEAN_END_NO_DRAIN);
            wash_end();
            wash_phase = 41;
        }
        auto_descaling_program(1);
        break;
    default: // 22 to 25
        washing_program();
        break;
    }
}

void washing_modes()
{
    flag_set(control_flags, 3, 3);
    const bool ready = boiler_state >= BOILER_READY;
    if (!ready) {
        // The boiler is drained before any program step runs.
        program_indicator = 1;
        if (boiler_state <= BOILER_STOP) {
            // The drain time is loaded only when coming from a state below BOILER_STOP. Parameter
            // 250 = 30 with 50 extra ticks gives 350 ticks.
            if (boiler_state != BOILER_STOP)
                boiler_step_timer = static_cast<std::uint16_t>(parameter(250) * 10 + drain_extra_ticks);
            boiler_state = BOILER_DRAIN;
        }
    } else {
        run_program();
    }
    // boiler_state is read afresh because the program just run may have changed it; with the
    // boiler ready, modes 26 to 30 go without the boiler manager.
    if (!(boiler_state >= BOILER_READY && operating_mode >= 26 && operating_mode <= 30))
        boiler_manager();
    fan_cycle();
    damper_sequencer();
    water_spray_control();
    if (condenser_runs_in_program())
        condenser_valve_control();
    lamp_control();
    timed_output_control();
    // Flag 3.1 is cleared at the start of the pass. While nothing sets it again, the spray pulse
    // is held at the start of its on time, so the next use begins with a full pulse.
    if (!flag_test(control_flags, 3, 1)) {
        flag_set(control_flags, 3, 2);
        spray_pulse_ticks = static_cast<std::uint16_t>(parameter(244) * 10 - 1);
    }
    burner_retries();
    drop_chamber_requests();
    heating();
    limit_boilerless_injection();
}

void water_supply_tail()
{
    // With parameter 36 = 600 the limit is 9, so parameter 260 replaces the start-up value from
    // minute 10 on.
    if (minutes_since_start > parameter(36) / 60 - 1)
        no_water_reload = static_cast<std::uint16_t>(parameter(260));
    if (operating_mode >= 21 && operating_mode <= 25)
        no_water_reload = 60;
    // The no-water time runs only with the fill valve open and input 11 off, the fill limit only
    // with input 11 on, so these two rules never let both run down together.
    if (screen_code == SCREEN_BOILER_BLOCK_PROMPT || !output_on(OUT_FILL_VALVE) || input_on(11))
        no_water_timer = no_water_reload;
    if (input_on(10) || !input_on(11) || (boiler_state >= BOILER_DRAIN_OPEN && boiler_state <= BOILER_DRAIN_REFILL))
        fill_limit_timer = static_cast<std::uint16_t>(parameter(246));
    if (!flag_test(cycle_flags, 3, 2) && flag_test(cycle_flags, 5, 3)) {
        no_water_timer = static_cast<std::uint16_t>(parameter(36));
        fill_limit_timer = static_cast<std::uint16_t>(parameter(246));
        level_check_delay_1 = 50;
        level_check_delay_2 = 50;
    }
}

} // namespace

void control_pass()
{
    if (setup_state != 3) {
        relay_outputs = {0, 0, 0};
        // Called after the outputs are cleared, so the lamp still works on an unconfigured
        // machine.
        lamp_control();
        burner_set_idle(1);
        burner_set_idle(2);
        burner_set_idle(4);
        heating_requests = 0;
        return;
    }

    flag_clear(control_flags, 3, 3);
    flag_clear(control_flags, 3, 1);
    if (parameter(46) == 0 && flag_test(cycle_flags, 3, 2)) {
        flag_set(control_flags, 0, 2);
    } else {
        flag_set(control_flags, 3, 3);
        flag_clear(control_flags, 0, 2);
        // Without a usable boiler the state is forced to ready on each pass; otherwise
        // washing_modes would wait for a drain before running its program.
        boiler_state = BOILER_READY;
    }

    if (operating_mode <= 18)
        cooking_modes();
    else if (operating_mode == MODE_OUTPUT_TEST) {
        alarm_word &= ~alarm_bit(ALARM_WASHING_TEMPERATURE);
        damper_sequencer();
        output_test();
    } else if (operating_mode >= 21 && operating_mode <= 30) {
        washing_modes();
    }
    // Mode 19 runs only the tail.

    if (!(operating_mode >= 26 && operating_mode <= 30))
        water_supply_tail();

    if (parameter(47) != 0)
        drop_unready_burner_requests();
    // The regulators keep earlier bits inside their bands, so this also erases their memory:
    // chamber heat returns only by a fresh request.
    if (buzzer_silenced != 0)
        heating_requests = 0;
}

void control_off_pass()
{
    alarm_word = 0;
    flag_clear(control_flags, 1, 2);
    flag_clear(control_flags, 1, 3);
    flag_clear(control_flags, 0, 6);
    program_indicator = 0;
    flag_clear(cycle_flags, 1, 7);
    damper_write_index = 0;
    damper_queue = {0, 0, 0, 0, 0};
    boiler_state = BOILER_READY;
    relay_outputs = {0, 0, 0};
    lamp_control();
}

// Electric heat is dropped on each pass while the condition lasts. With gas and a stopped fan the
// latch allows a single drop; it is re-armed when the condition ends or a steam phase runs.
void drop_chamber_requests()
{
    if (running_phase().MODO_COT & MODE_STEAM) {
        gas_drop_latch = 0;
        return;
    }
    const bool fan_out_of_service = parameter(215) != 0 && parameter(301) != 0;
    const bool fan_stopped = (fan_command & FAN_SPEED_MASK) == 0;
    const bool drop =
        fan_out_of_service || (fan_stopped && (parameter(300) != 0 || (operating_mode >= 21 && operating_mode <= 31)));
    if (!drop) {
        gas_drop_latch = 0;
        return;
    }
    if (fan_out_of_service || parameter(47) == 0) {
        heating_requests &= static_cast<std::uint8_t>(~(HEAT_CHAMBER | HEAT_CHAMBER_FULL));
    } else if (gas_drop_latch == 0) {
        gas_drop_latch = 1;
        heating_requests &= static_cast<std::uint8_t>(~(HEAT_CHAMBER | HEAT_CHAMBER_FULL));
    }
}

void limit_boilerless_injection()
{
    if (parameter(46) == 0)
        return;
    if (input_on(7))
        water_on_ticks = 0;
    constexpr RelayOutputBit water[] = {OUT_HUMIDIFIER, OUT_CONDENSER_VALVE, OUT_WASH_PUMP, OUT_FILL_VALVE};
    bool any_on = false;
    for (RelayOutputBit bit : water)
        any_on = any_on || output_on(bit);
    // Time adds up over separate openings until input 7 resets it, and the count stops at its
    // maximum so that it cannot wrap to zero and release the valves.
    if (heating_tick() && any_on && water_on_ticks < 0xffff)
        ++water_on_ticks;
    // Closing the outputs does not reset the count, so they stay closed until input 7 is active. A
    // parameter 37 of zero or less keeps them closed throughout.
    if (water_on_ticks >= static_cast<std::uint16_t>(parameter(37) > 0 ? parameter(37) : 0)) {
        for (RelayOutputBit bit : water)
            output_set(bit, false);
    }
}

void control_start_values()
{
    no_water_reload = static_cast<std::uint16_t>(parameter(36));
}
