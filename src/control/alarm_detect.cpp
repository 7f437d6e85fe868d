// alarm_detect.cpp - one rebuild of the alarm word per pass, the severity
// of the active alarms and the database-error alarm.
//
// The order of the steps is fixed: the lockout and drain checks read what
// earlier steps decided in the same pass. The user's acknowledgments live
// in alarm_memory; a bit there keeps an idle oven's probe, water and level
// alarms quiet until their cause has gone.
#include "control/alarm_detect.h"

#include "control/boiler.h"
#include "control/burner_lockout.h"
#include "control/control_bits.h"
#include "control/descaling.h"
#include "control/fan.h"
#include "control/gas_heating.h"
#include "data/nameplate.h"
#include "data/recipe_db.h"
#include "screens/alarm_texts.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <cstdlib>

// Rebuilds the alarm word once per pass and derives from it the buzzer request and the severity
// that stops heating or the whole oven. alarm_detect first drops the bits that do not persist,
// then the checks raise the codes whose cause they find, several of them only after a countdown
// that they reload while the cause is absent. alarm_memory can hold back some of these codes and
// is cleared when the cause has gone. Buzzer requests and the user's reset follow the checks, so
// alarm_severity gives the state of the pass only when it is called after alarm_detect.
const std::array<const char *, ALARM_CODE_COUNT> alarm_names = {
    "NO CONNECTION",
    "CHAMBER THERMOSTAT",
    "BOILER THERMOSTAT",
    "FAN MOTOR OVERHEAT",
    "CAVITY SENSOR",
    "NO GAS",
    "COMPONENTS OVERTEMPERATURE",
    "CAVITY BURNER 1",
    "BOILER BURNER 1",
    "CAVITY BURNER 2",
    "BOILER BURNER 2",
    "INVERTER OVERCURRENT 1",
    "INVERTER GENERIC 1",
    "INVERTER TIMEOUT 1",
    "INVERTER THERMAL 1",
    "INVERTER OVERCURRENT 2",
    "INVERTER GENERIC 2",
    "INVERTER TIMEOUT 2",
    "INVERTER THERMAL 2",
    "TOUCH SCREEN",
    "WASHING TEMPERATURE",
    "NO WATER",
    "WATER PRESSURE SWITCH",
    "BOILER PROBE",
    "CORE PROBE",
    "QUENCHING PROBE",
    "CAVITY FLAME BLOCK",
    "BOILER FLAME BLOCK",
    "COMPONENTS PREALARM TEMP.",
    "NO DRAIN",
    "FLASH SERIAL ERROR",
    "LEVELS PROBE",
    "OPEN DOOR (COOLING)",
    "LEVEL UP",
    "LEVEL DRAIN",
    "PURVEL PUMP KO",
    "RTC ERROR",
    "NO VESTRO",
    "DB ERROR",
    "NO DRAIN 1st TRY",
    "NO DRAIN REBOUND",
    "HIGH TEMP BOILER",
    "DOOR NOT OPEN PRESSING DOWNT",
};

std::uint64_t alarm_word = 0;
std::uint64_t alarm_memory = 0;
std::uint64_t burner_alarm_memory = 0;
std::uint8_t alarm_reset_request = 0;
std::uint8_t buzzer_silenced = 0;
std::uint8_t buzzer_request = 0;

namespace {

// Both ends are included: codes(7, 18) sets bits 7 to 18, which is 0x7ff80. A first code above the
// last gives an empty mask.
constexpr std::uint64_t codes(int first, int last)
{
    std::uint64_t mask = 0;
    for (int c = first; c <= last; ++c)
        mask |= alarm_bit(c);
    return mask;
}

// Codes 39 (NO DRAIN 1st TRY) and 42 (DOOR NOT OPEN) are in neither this mask nor the warning
// mask, so they set no buzzer request here, and alarm_severity ignores them too.
constexpr std::uint64_t kStopAllCodes = codes(0, 19) | alarm_bit(ALARM_HIGH_TEMP_BOILER);
constexpr std::uint64_t kWarningCodes = codes(20, 38) | alarm_bit(ALARM_NO_DRAIN_REBOUND);
constexpr std::uint64_t kBurnerCodes = codes(7, 18);
constexpr std::uint64_t kStopHeatingCodes =
    alarm_bit(ALARM_BOILER_FLAME_BLOCK) | alarm_bit(ALARM_CAVITY_FLAME_BLOCK) |
    alarm_bit(ALARM_WASHING_TEMPERATURE) | alarm_bit(ALARM_LEVEL_DRAIN) | alarm_bit(ALARM_LEVELS_PROBE) |
    alarm_bit(ALARM_PURVEL_PUMP_KO) | alarm_bit(ALARM_NO_VESTRO);

void raise(AlarmCode code) { alarm_word |= alarm_bit(code); }
// Needed for codes in ALARM_KEEP_MASK such as NO DRAIN, whose bit in the word would outlive its
// cause. forget touches only the memory and leaves a raised alarm standing.
void clear_both(AlarmCode code)
{
    alarm_word &= ~alarm_bit(code);
    alarm_memory &= ~alarm_bit(code);
}
bool remembered(AlarmCode code) { return (alarm_memory >> code) & 1u; }
void forget(AlarmCode code) { alarm_memory &= ~alarm_bit(code); }

// Raised while idle and not acknowledged, or whenever the rest of the
// recipe needs steam or humidity.
bool due(AlarmCode code)
{
    // The memory counts only in an idle oven with flag 2/1 set and flag 2/3 clear; in any other
    // flag state the alarm is raised even if its bit is remembered.
    return (run_state == RUN_IDLE && !remembered(code)) || !flag_test(cycle_flags, 2, 1) ||
           flag_test(cycle_flags, 2, 3);
}

void fan_motor_check()
{
    if (parameter(301) == 0) {
        if (input_on(6) && alarm_holdoff == 0)
            raise(ALARM_FAN_MOTOR_OVERHEAT);
        return;
    }
    // With parameter 301 the input is the fan's running feedback.
    const bool fan_commanded = (fan_command & FAN_SPEED_MASK) != 0;
    if (!fan_commanded) {
        // Reloads the run-up time while the fan is off: parameter 301 = 5 gives 50 ticks in which
        // missing feedback is accepted after a start. With parameter 215 set the delay is not
        // reloaded, so a later fan command gets no new run-up time.
        if (parameter(215) == 0)
            fan_check_delay = static_cast<std::uint16_t>(parameter(301) * 10);
        return;
    }
    if (fan_check_delay != 0 || alarm_holdoff != 0)
        return;
    // Parameter 215 works as a latch. The code is not in the keep mask, but with 215 set it is
    // raised again on each pass that commands the fan with both delays at zero, even if the
    // feedback has come back.
    if (!input_on(6) || parameter(215) != 0) {
        raise(ALARM_FAN_MOTOR_OVERHEAT);
        if (parameter(215) == 0) {
            // Takes the fan out of service until the technician sets it back.
            param_values[214] = 1;
            (void)set_param_value(215, 1);
        }
    }
}

// Follows one drain for as long as flag 2/7 is set. Flag 4/3 marks the level as settled and flag
// 4/2 marks the drain as failed, so each verdict falls at most once; clearing 2/7 arms both again.
void drain_check()
{
    if (!flag_test(control_flags, 2, 7)) {
        flag_clear(control_flags, 4, 2);
        flag_clear(control_flags, 4, 3);
        level_settle_count = 15;
        level_change_count = 0;
        clear_both(ALARM_NO_DRAIN);
        clear_both(ALARM_NO_DRAIN_FIRST_TRY);
        return;
    }
    const bool lower_covered = parameter(284) != 0 ? input_on(15) : input_on(11);
    // The settle count, set back to 15 by the last branch while the level is covered, must have
    // reached zero, so a briefly uncovered probe is not taken for a drained boiler. Two or more
    // level changes by then are a rebound.
    if (level_settle_count == 0 && !lower_covered && !flag_test(control_flags, 4, 3)) {
        flag_set(control_flags, 4, 3);
        if (level_change_count > 1)
            raise(ALARM_NO_DRAIN_REBOUND);
    } else if (boiler_step_timer == 0 && !flag_test(control_flags, 4, 2)) {
        if (!lower_covered) {
            clear_both(ALARM_NO_DRAIN);
            clear_both(ALARM_NO_DRAIN_FIRST_TRY);
        } else {
            flag_set(control_flags, 4, 2);
            // With drain_failures at 0 this is the first-try code, which the next pass drops. From
            // 1 on it is NO DRAIN, which is in the keep mask and stays until this function clears
            // it or the user resets.
            raise(drain_failures == 0 ? ALARM_NO_DRAIN_FIRST_TRY : ALARM_NO_DRAIN);
        }
    } else if (lower_covered) {
        level_settle_count = 15;
    }
}

void boiler_checks()
{
    if (parameter(249) != 0 && parameter(261) != 0 && operating_mode == 27 && wash_phase == 9 && input_on(10))
        raise(ALARM_PURVEL_PUMP_KO);

    drain_check();

    if (parameter(284) == 0) {
        forget(ALARM_LEVEL_DRAIN);
    } else {
        if (level_check_delay_2 == 0 && !input_on(15) && input_on(11))
            raise(ALARM_LEVEL_DRAIN);
        // The contradiction is input 11 on with input 15 off. Whenever it is absent the delay
        // starts again at 50, so it must last without a break until the delay has run out.
        if (input_on(15) || !input_on(11)) {
            level_check_delay_2 = 50;
            forget(ALARM_LEVEL_DRAIN);
        }
    }

    if (!input_on(11)) {
        // An open drain valve lowers the level on purpose, so a low level then says nothing about
        // the water supply.
        if (no_water_timer == 0 && due(ALARM_NO_WATER) && !output_on(OUT_DRAIN_VALVE))
            raise(ALARM_NO_WATER);
    } else {
        forget(ALARM_NO_WATER);
    }

    if (parameter(246) == 0) {
        clear_both(ALARM_LEVEL_UP);
    } else if (!input_on(10)) {
        if (fill_limit_timer == 0 && due(ALARM_LEVEL_UP))
            raise(ALARM_LEVEL_UP);
    } else {
        forget(ALARM_LEVEL_UP);
    }

    // Upper level covered while the heating level is not: one of the probes is wrong.
    const bool levels_wrong = input_on(10) && !input_on(11) && boiler_state == BOILER_READY &&
                              !(operating_mode >= 26 && operating_mode <= 30);
    if (levels_wrong) {
        if (level_check_delay_1 == 0 && due(ALARM_LEVELS_PROBE))
            raise(ALARM_LEVELS_PROBE);
    } else {
        // Modes 26 to 30 also end up here, so after them the probes get the full delay of 50
        // before they are judged.
        level_check_delay_1 = 50;
        forget(ALARM_LEVELS_PROBE);
    }
}

bool detergent_mode(std::uint8_t mode)
{
    return (mode >= 22 && mode <= 25) || mode == 28 || mode == 29;
}

void detergent_check()
{
    const bool watched = detergent_mode(operating_mode) && (operating_substate == 3 || operating_substate == 8) &&
                         output_on(OUT_DETERGENT_PUMP) && detergent_prime_ticks == 0 && parameter(263) != 0;
    // The early return leaves the countdown alone; a pass that is not watched, or has input 0 off,
    // reloads it below. With parameter 263 = 4, input 0 must stay on for 40 ticks. The code is in
    // the keep mask, so it outlasts its cause.
    if (watched && input_on(0)) {
        if (detergent_check_ticks == 0)
            raise(ALARM_NO_VESTRO);
        return;
    }
    detergent_check_ticks = static_cast<std::uint16_t>(parameter(263) * 10);
}

void open_door_cooling_check()
{
    if (!flag_test(control_flags, 0, 4) || door_closed() || parameter(233) == 0 || parameter(234) == 0 ||
        components_sample_ticks != 0)
        return;
    if (components_history_count < 10)
        return;
    const std::size_t index = components_history_index < components_history.size() ? components_history_index : 0;
    // The raw reading is compared with ten times the parameter: parameter 233 = 5 needs a change
    // of 50, and a rise counts as much as a fall.
    const int change = std::abs(static_cast<int>(components_temp_raw) - components_history[index]);
    if (change >= parameter(233) * 10) {
        raise(ALARM_OPEN_DOOR_COOLING);
        // Ends the watch after one alarm. The code is in the keep mask, so it stays without being
        // raised again.
        flag_clear(control_flags, 0, 4);
    }
}

// The alarm request is written after the warning and replaces it: NO WATER together with NO GAS
// gives 4, not 8. Both assignments also drop other pending requests, while the else branches
// remove only their own bit.
void buzzer_requests()
{
    if ((alarm_word & kWarningCodes) != 0 || flag_test(control_flags, 1, 2))
        buzzer_request = BUZZER_WARNING;
    else
        buzzer_request &= static_cast<std::uint8_t>(~BUZZER_WARNING);
    if ((alarm_word & kStopAllCodes) != 0 && operating_mode != MODE_OUTPUT_TEST)
        buzzer_request = BUZZER_ALARM;
    else if (screen_code != SCREEN_BOARD_NOTE)
        buzzer_request &= static_cast<std::uint8_t>(~BUZZER_ALARM);
    if (buzzer_silenced != 0)
        buzzer_request = 0;
}

void user_reset()
{
    if (alarm_reset_request == 0)
        return;
    // During a running service or burner test the request is not served. It is not cleared either,
    // so a later pass can still serve it.
    if (!(run_state == RUN_IDLE || (service_test_cycle == 0 && burner_test_active == 0)))
        return;
    if (operating_mode == 26 || operating_mode == 27)
        return;
    // The thermostat's state has to be copied before the word is masked below; after that its bit
    // would read as clear.
    burner_alarm_memory &= ~alarm_bit(2);
    burner_alarm_memory |= alarm_word & alarm_bit(ALARM_BOILER_THERMOSTAT);
    if ((alarm_word & kBurnerCodes) != 0 && buzzer_command != BUZZER_KEY_CLICK && screen_code != SCREEN_PROCEDURE)
        buzzer_command = BUZZER_SILENCE;
    alarm_word &= alarm_bit(ALARM_NO_CONNECTION);
    alarm_memory = alarm_word;
    if (!alarm_active(ALARM_NO_CONNECTION))
        shown_alarm_number = 255;
    if (screen_code != SCREEN_BOARD_NOTE)
        buzzer_request = 0;
}

} // namespace

void alarm_detect()
{
    // raise only sets bits, so without this mask an alarm would stay on after its cause had gone.
    alarm_word &= ALARM_KEEP_MASK;

    if (input_on(5) && alarm_holdoff == 0)
        raise(ALARM_CHAMBER_THERMOSTAT);
    if (input_on(4) && alarm_holdoff == 0 && parameter(46) == 0)
        raise(ALARM_BOILER_THERMOSTAT);
    if (parameter(46) == 0 && boiler_temp != PROBE_MISSING && boiler_temp > parameter(309))
        raise(ALARM_HIGH_TEMP_BOILER);
    fan_motor_check();
    if (input_on(2) && parameter(47) != 0 && alarm_holdoff == 0 && setup_state == 3)
        raise(ALARM_NO_GAS);
    if (components_temp > parameter(61))
        raise(ALARM_COMPONENTS_OVERTEMPERATURE);
    if (chamber_temp == PROBE_MISSING)
        raise(ALARM_CAVITY_SENSOR);

    if (parameter(47) != 0 && setup_state == 3 && parameter(142) == 0) {
        for (int b = 0; b < 4; ++b) {
            // Burner b has code 7 + b: a burner_status of 4 (bit 2) raises code 9, CAVITY BURNER
            // 2, and clears 7, 8 and 10. The clearing is needed because these codes are in the
            // keep mask.
            const std::uint64_t bit = alarm_bit(ALARM_CAVITY_BURNER_1 + b);
            if ((burner_status >> b) & 1u) {
                alarm_word |= bit;
                burner_alarm_memory |= bit;
            } else {
                alarm_word &= ~bit;
                burner_alarm_memory &= ~bit;
            }
        }
    }

    // Exactly at parameter 62 neither branch runs: the alarm is not raised, but an acknowledgment
    // is kept until the temperature is really below the limit.
    if (components_temp < parameter(62))
        forget(ALARM_COMPONENTS_PREALARM);
    else if (components_temp > parameter(62) && !remembered(ALARM_COMPONENTS_PREALARM))
        raise(ALARM_COMPONENTS_PREALARM);

    if (operating_mode >= 21 && chamber_temp > parameter(146) && operating_substate > 2)
        raise(ALARM_WASHING_TEMPERATURE);
    if (core_temp == PROBE_MISSING && core_probe_in_use != 0)
        raise(ALARM_CORE_PROBE);

    if (parameter(46) == 0) {
        boiler_checks();
    } else if (water_on_ticks >= static_cast<std::uint16_t>(parameter(37))) {
        if (due(ALARM_NO_WATER))
            raise(ALARM_NO_WATER);
    } else {
        forget(ALARM_NO_WATER);
    }

    if (boiler_temp == PROBE_MISSING) {
        // This is not due(): flag 2/3 alone does not raise the boiler probe alarm.
        if (parameter(46) == 0 &&
            ((run_state == RUN_IDLE && !remembered(ALARM_BOILER_PROBE)) || !flag_test(cycle_flags, 2, 1)))
            raise(ALARM_BOILER_PROBE);
    } else {
        forget(ALARM_BOILER_PROBE);
    }
    if (quench_temp == PROBE_MISSING) {
        if (due(ALARM_QUENCHING_PROBE))
            raise(ALARM_QUENCHING_PROBE);
    } else {
        forget(ALARM_QUENCHING_PROBE);
    }

    detergent_check();
    cavity_lockout_check();
    boiler_lockout_check();
    open_door_cooling_check();
    buzzer_requests();

    // The two flame blocks cannot stay acknowledged beyond one pass; their bits in the word are
    // not touched.
    forget(ALARM_CAVITY_FLAME_BLOCK);
    forget(ALARM_BOILER_FLAME_BLOCK);

    user_reset();
    // Without the connection the other alarms rest on inputs that are no longer current, so this
    // one replaces them all. It comes last so that no check can add a code afterwards.
    if (alarm_active(ALARM_NO_CONNECTION))
        alarm_word = alarm_bit(ALARM_NO_CONNECTION);
    if (alarm_reset_request == 0)
        burner_alarm_memory = 0;
}

// The tests run from the strongest reaction to the weakest and the first match wins. The values
// are no ranking: 1 stops everything and 3 is the mildest. Codes without a test, such as DB ERROR,
// give SEVERITY_NONE although they are in the warning mask.
std::uint8_t alarm_severity()
{
    const bool steam_not_needed = flag_test(cycle_flags, 2, 1) && !flag_test(cycle_flags, 2, 3);
    const bool boiler_in_use = flag_test(control_flags, 0, 2);
    if ((alarm_word & kStopAllCodes) != 0 ||
        (alarm_active(ALARM_BOILER_PROBE) && !flag_test(cycle_flags, 2, 1) && boiler_in_use) ||
        (alarm_active(ALARM_QUENCHING_PROBE) && !steam_not_needed))
        return SEVERITY_STOP_ALL;
    const bool water_excused = (steam_not_needed || run_state == RUN_IDLE) && operating_mode < 21;
    const bool core_alarm = alarm_active(ALARM_CORE_PROBE) && core_probe_in_use != 0;
    // A missing core probe that is in use stops heating except in mode 9, where it falls through
    // to SEVERITY_CORE_PROBE.
    if (((alarm_active(ALARM_NO_WATER) || alarm_active(ALARM_LEVEL_UP)) && !water_excused) ||
        (alarm_active(ALARM_NO_DRAIN) && boiler_in_use) || (alarm_word & kStopHeatingCodes) != 0 ||
        (core_alarm && operating_mode != 9))
        return SEVERITY_STOP_HEATING;
    if (core_alarm)
        return SEVERITY_CORE_PROBE;
    return SEVERITY_NONE;
}

// The code is not in the keep mask, so the next alarm_detect drops it; it has to be raised again
// after each pass to stay visible.
void raise_db_error_alarm()
{
    if (counters_load_failed != 0 || recipe_db_error != 0)
        raise(ALARM_DB_ERROR);
}
