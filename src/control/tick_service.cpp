// tick_service.cpp - the per-tick countdowns and the one-second, minute,
// ten-minute and hourly duties.
//
// Two kinds of counter: a plain countdown is decremented when not 0 and never
// passes 0; a cycle counter ("N to 0") fires when it is found at 0 and is then
// reloaded with N, so it fires every N+1 counts. The two periodic records are
// plain countdowns tested after their count, so they come every N counts. The order of the steps is
// fixed: later steps of the same tick, and every later step of the pass, see
// a timer that reached 0 here as 0.
#include "control/tick_service.h"

#include "control/alarm_detect.h"
#include "control/board_status.h"
#include "control/buzzer_command.h"
#include "control/control_pass.h"
#include "control/control_timers.h"
#include "control/core_rise.h"
#include "control/cycle_operations.h"
#include "control/cycle_state.h"
#include "control/fan.h"
#include "control/gas_heating.h"
#include "control/maintenance_requests.h"
#include "control/relay_link.h"
#include "control/tray_timers.h"
#include "control/usage_counters.h"
#include "data/flash_backup.h"
#include "data/haccp_log.h"
#include "data/machine_state.h"
#include "data/nameplate.h"
#include "data/param_store.h"
#include "data/recipe_copy_import.h"
#include "data/service_records.h"
#include "data/working_recipe.h"
#include "data/working_recipe_copy.h"
#include "frame/device_helpers.h"
#include "frame/input_devices.h"
#include "frame/program_frame.h"
#include "screen/keyboard.h"
#include "screen/screen_kit.h"
#include "screens/clock_fields.h"
#include "screens/maintenance_banners.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"
#include "statemachine/value_editors.h" // options_input_guard

#include <algorithm>
#include <cstdlib>

// Moves the oven's software time on by one tick whenever the superloop has flagged one.
// tick_service first runs the fast timers, then enters one_second_part when second_countdown is
// found at 0; from there the slower duties branch into minute_part and, while cooking or
// preheating, cooking_second and cooking_minute. Results leave through shared globals: timers that
// their owners load and test for 0, and tick_flags bits that announce a second, a minute or a due
// repeat. Conditions around some groups freeze those timers instead of clearing them, so a wash
// interrupted by an open door resumes with the time it had left.
std::int16_t cycle_elapsed_minutes = 0;
std::uint8_t second_countdown = 9;
std::uint8_t animation_countdown = 3;
std::uint8_t animation_frame = 0;
std::uint8_t blink_countdown = 4;
std::uint8_t minute_event_countdown = 59;
std::uint8_t ten_minute_countdown = 9;
std::uint8_t hour_countdown = 59;
std::uint8_t thirty_second_countdown = 29;
std::uint8_t end_repeat_countdown = 0;
std::uint8_t notice_repeat_countdown = 0;
std::uint8_t notice_repeat_count = 0;
std::uint8_t sixty_second_countdown = 0;
std::uint8_t cooking_minute_countdown = 59;
std::uint8_t cooking_save_countdown = 29;
std::uint8_t resume_save_countdown = 9;
std::uint16_t clock_refresh_countdown = 599;
std::uint8_t descaling_gate_seconds = 0;
std::uint16_t minutes_since_start = 0;
std::uint16_t components_sample_ticks = 0;
std::array<std::int16_t, 10> components_history{};
std::uint8_t components_history_index = 0;
std::uint8_t components_history_count = 0;
std::uint8_t preheat_blink_step = 0;
std::uint16_t preheat_blink_ticks = 0;
std::int32_t preheat_blink_rounds = 5;

namespace {

constexpr std::uint8_t kRunCooking = 1;
constexpr std::uint8_t kRunEnd = 6;
constexpr std::uint8_t kModeTimeEditor = 2;
constexpr std::uint8_t kModeFinishing = 8;
constexpr std::uint8_t kModeHolding = 9;
constexpr std::uint8_t kModeDescalingSoak = 26;
constexpr std::uint8_t kSetupConfigured = 3;
constexpr std::uint16_t kNoTouchZone = 0xffff;
constexpr std::int32_t kServiceTimeUnset = 5994;
// Alarms whose reminder repeats every 60 s: codes 20 to 38 and 40.
constexpr std::uint64_t kReminderAlarms = ((std::uint64_t{1} << 39) - (std::uint64_t{1} << 20)) | (std::uint64_t{1} << 40);

// The test for 0 matters for the unsigned timers: a decrement at 0 would wrap to the largest value
// and make an expired timer look freshly loaded.
template <typename T> void count_down(T &timer)
{
    if (timer > 0)
        --timer;
}

// A cycle counter: true when found at 0 (the caller reloads it), else one count less.
template <typename T> bool cycle_fires(T &counter)
{
    if (counter == 0)
        return true;
    --counter;
    return false;
}

void kick() { (void)watchdog_command(WATCHDOG_KICK); }

bool door_closed() { return (board_inputs & INPUT_DOOR_CLOSED) != 0; }
bool door_cooling() { return (control_flags[0] & 0x10) != 0; }
bool wash_paused() { return (control_flags[1] & 0x08) != 0; }
bool auto_program() { return (cycle_flags[4] & 0x01) != 0; }

// A phase number beyond the table reads the last slot, so a stray current_phase or shown_phase
// cannot index outside the array.
const PhaseSlot &phase(std::uint8_t number) { return phase_table[std::min<std::size_t>(number, phase_table.size() - 1)]; }

// The parameter is in seconds and a tick is 100 ms. The result has 16 bits, so 6553 s (65530
// ticks) is the largest value that fits. Used as a cycle reload, 5 s gives 50 and therefore a
// period of 51 ticks.
std::uint16_t ticks_of_seconds(int number) { return static_cast<std::uint16_t>(param(number) * 10); }

// Keeps the latest ten components temperatures in a ring while door cooling runs with the door
// open. Leaving that state resets only the index and the count; the old values stay in the array,
// so a reader has to go by components_history_count.
void sample_components()
{
    if (door_cooling() && !door_closed() && param(233) != 0 && param(234) != 0) {
        if (cycle_fires(components_sample_ticks)) {
            components_history[components_history_index] = components_temp_raw;
            if (components_history_count < components_history.size())
                ++components_history_count;
            // The index wraps from 9 to 0. Once ten samples are held the count stays at 10 and the
            // index points at the oldest entry, the next to be overwritten.
            components_history_index = static_cast<std::uint8_t>((components_history_index + 1) % components_history.size());
            components_sample_ticks = static_cast<std::uint16_t>(param(234));
        }
    } else {
        // Reloading while inactive delays the first sample by a whole interval after door cooling
        // starts: with parameter 234 at 50 it is taken on the 51st tick.
        components_sample_ticks = static_cast<std::uint16_t>(param(234));
        components_history_index = 0;
        components_history_count = 0;
    }
}

// Steps a blink pattern during the preheat hold: step 0 lasts 11 ticks, step 1 lasts 6, and step 2
// is a pause of 21 ticks that closes a group. Outside the hold the state is parked so that the
// first tick of the next hold goes straight to step 0.
void preheat_blink()
{
    if (!preheat_hold) {
        preheat_blink_step = 1;
        preheat_blink_ticks = 0;
        preheat_blink_rounds = 5;
        return;
    }
    if (preheat_blink_ticks != 0) {
        --preheat_blink_ticks;
        return;
    }
    ++preheat_blink_step;
    // Step 2 is skipped while rounds remain. From 5, the step 0 entries leave 4, 3, 2, 1 and 0,
    // then the pause is let through, so the first group has five blinks.
    if ((preheat_blink_step == 2 && preheat_blink_rounds != 0) || preheat_blink_step > 2)
        preheat_blink_step = 0;
    switch (preheat_blink_step) {
    case 0:
        preheat_blink_ticks = 10;
        // The first step 0 after the pause takes the count from 0 to -1 and reloads it with 5.
        // Five more follow before it is 0 again, so later groups have six blinks.
        if (--preheat_blink_rounds < 0)
            preheat_blink_rounds = 5;
        break;
    case 1:
        preheat_blink_ticks = 5;
        break;
    default:
        preheat_blink_ticks = 20;
        break;
    }
}

// Three independent on/off cycles that run on each tick whatever the oven is doing. The state is
// flipped before the reload because the new state selects its own duration, for example parameter
// 220 for cooling spray on and 221 for off.
void spray_cycles()
{
    if (cycle_fires(cooling_spray_ticks)) {
        cooling_spray_on = cooling_spray_on ? 0 : 1;
        cooling_spray_ticks = ticks_of_seconds(cooling_spray_on ? 220 : 221);
    }
    if (cycle_fires(spray_pulse_ticks)) {
        control_flags[3] ^= 0x04;
        spray_pulse_ticks = ticks_of_seconds((control_flags[3] & 0x04) ? 244 : 245);
    }
    if (cycle_fires(spray_enable_ticks)) {
        control_flags[4] ^= 0x01;
        spray_enable_ticks = ticks_of_seconds(282);
    }
}

// Counted down first and tested after, like the cooking record: a record
// comes every parameter 132 x 600 ticks, the time the log writer also loads
// after any cleaning record.
void periodic_cleaning_record(std::uint8_t event)
{
    count_down(periodic_log_countdown);
    if (periodic_log_countdown == 0) {
        // 600 ticks make a minute, so parameter 132 at 5 gives 3000 ticks. The arithmetic is 32
        // bits wide because 110 minutes (66000 ticks) would already overflow 16 bits.
        periodic_log_countdown = static_cast<std::uint32_t>(param(132)) * 600u;
        log_cleaning_haccp(event);
    }
}

// Builds one bit per level probe, set when its input bit is clear, and asks for a record when the
// pattern differs from level_probe_bits. That variable is not written here, so the request repeats
// on each tick until the two agree.
void level_record()
{
    std::uint8_t b = 0;
    if (!(board_inputs & INPUT_LEVEL_LOWEST))
        b |= 0x01;
    if (!(board_inputs & INPUT_LEVEL_HEATING))
        b |= 0x02;
    if (!(board_inputs & INPUT_LEVEL_UPPER))
        b |= 0x04;
    if (b != level_probe_bits)
        log_cleaning_haccp(0);
}

void boiler_and_washing_timers()
{
    // In modes up to 19 a running boiler step takes the whole tick: the wash timers below do not
    // move until it has expired.
    if (operating_mode <= 19 && boiler_step_timer != 0) {
        --boiler_step_timer;
        return;
    }
    // Wash time stands still while an alarm has a severity, the door is open or the wash is
    // paused. The timers keep their values and go on from there when the condition ends.
    if (alarm_severity() == 0 && door_closed() && !wash_paused()) {
        ++wash_elapsed_ticks;
        count_down(boiler_step_timer);
        count_down(detergent_check_ticks);
        count_down(wash_water_ticks);
        switch (operating_mode) {
        case 23: case 24: case 25: case 28: case 29:
            count_down(detergent_prime_ticks);
            break;
        default:
            break;
        }
        count_down(program_ticks_left);
        count_down(wash_step_timer);
        if (operating_mode > 20) {
            // Here alarm_severity() is 0, so event 3 marks an alarm bit that does not stop the
            // wash. Mode 20 gets its timers counted but no cleaning records.
            periodic_cleaning_record(alarm_word != 0 ? 3 : 0);
            level_record();
        }
    } else if (operating_mode > 20 && wash_paused()) {
        // A pause stops the timers but not the records. An open door or an alarm with severity,
        // without a pause, reaches neither branch and so makes no record.
        periodic_cleaning_record(alarm_severity() != 0 ? 3 : 2);
        level_record();
    }
}

// These run without any condition on mode, door or alarm, so burner delays and the alarm hold-off
// keep expiring after cooking has ended.
void burner_timers()
{
    for (std::size_t b = 0; b < 4; ++b) {
        count_down(burner_flame_wait_timer[b]);
        count_down(burner_start_timer[b]);
        count_down(burner_purge_timer[b]);
        count_down(burner_fan_settle[b]);
        count_down(burner_high_timer[b]);
        count_down(burner_low_timer[b]);
    }
    count_down(boiler_stage_delay);
    count_down(alarm_holdoff);
    count_down(fan_check_delay);
}

void vent_timer()
{
    if (!cycle_fires(vent_open_ticks))
        return;
    // If the phase does not ask for the cycle or nothing is running, the counter is left at 0 and
    // found there again on the next tick. The vent bit therefore flips on the first tick on which
    // both conditions hold, without waiting out a period.
    if ((phase(current_phase).MODO_COT & 0x40) && run_state != 0) {
        control_flags[2] ^= 0x08;
        vent_open_ticks = ticks_of_seconds((control_flags[2] & 0x08) ? 279 : 280);
    }
}

void ten_minute_part()
{
    machine_state.usage_counters[0] += 1;
    std::uint32_t &service = machine_state.service_counters[11];
    service += 1;
    if (param(299) == 0) {
        // With no interval set the counter is held at 0, so setting parameter 299 later starts a
        // full interval.
        service = 0;
        service_time_left = kServiceTimeUnset;
    } else {
        // Both terms are in ten-minute units: an interval of 500 h is 3000, and a counter at 2990
        // leaves 10, or 100 minutes. An overdue service stays at 0 instead of going negative.
        service_time_left = std::max<std::int32_t>(0, param(299) * 6 - static_cast<std::int32_t>(service));
    }
    kick();
    usage_counters_10min();
    kick();
    count_boiler_hours();
    kick();
}

void minute_part()
{
    minute_event_countdown = 59;
    usage_counters_fold();
    tick_flags[0] |= TICK_MINUTE;
    // Saturates at 10, so it tells the first minutes after start-up apart but cannot measure
    // longer running times.
    if (minutes_since_start < 10)
        ++minutes_since_start;
    if (cycle_fires(ten_minute_countdown)) {
        ten_minute_countdown = 9;
        ten_minute_part();
    }
    count_down(backup_timeout);
    // In the minute the hour falls due only the hourly decision runs; a waiting backup gets its
    // chance to start in the other 59 minutes.
    if (cycle_fires(hour_countdown)) {
        hour_countdown = 59;
        decide_hourly_backup();
    } else {
        start_waiting_backup();
    }
    // The start value is 29 and the reload 59: the first save comes after 30 minutes and the next
    // ones 60 minutes apart, half an hour away from the hourly backup decision.
    if (cycle_fires(counters_save_countdown)) {
        counters_save_countdown = 59;
        kick();
        save_counters();
    }
}

// Tells whether this minute counts towards the set-point cap. The chamber must be above parameter
// 148, equal is not enough, and the mode must have one of its two low bits set. Automatic programs
// take those bits from the current step and also count the preheat hold; other cooking takes them
// from the phase and counts only run state 1.
bool cap_counts()
{
    if (chamber_temp <= param(148))
        return false;
    if (auto_program())
        return (auto_step_flags() & 0x03) != 0 && (run_state == kRunCooking || preheat_hold);
    return run_state == kRunCooking && (phase(current_phase).MODO_COT & 0x03) != 0;
}

void cooking_minute()
{
    switch (screen_code) {
    case SCREEN_MANUAL_COOKING: case SCREEN_RECIPE_COOKING: case SCREEN_LEVELS: case SCREEN_LEVEL_COOKING:
        (void)save_working_recipe();
        break;
    default:
        break;
    }
    cooking_minute_countdown = 59;
    ++elapsed_minutes;
    ++cycle_elapsed_minutes;
    if (param(147) != 0) {
        // With parameter 147 at 30 the count is loaded with 29: 29 qualifying minutes bring it to
        // 0 and the next cooking minute switches the cap on, without asking cap_counts. Within
        // this function the cap is cleared only when the parameter is 0.
        if (setpoint_cap_countdown != 0) {
            if (cap_counts())
                --setpoint_cap_countdown;
        } else {
            setpoint_cap_countdown = static_cast<std::uint8_t>(param(147) - 1);
            setpoint_cap_active = 1;
        }
    } else {
        setpoint_cap_active = 0;
    }
    if (operating_mode == kModeHolding) {
        // Holding has no end time, so the same field counts up and shows the minutes held.
        ++phase_minutes_left;
    } else if (phase_minutes_left != 0) {
        --phase_minutes_left;
        // When the running phase is the one open in the time editor, its edited copies lose the
        // same minute. Otherwise confirming the editor would give back time that has already
        // passed.
        if (operating_mode == kModeTimeEditor && shown_phase == current_phase) {
            count_down(edit_minutes_left);
            count_down(edit_phase_timer);
            set_time_editor_fields(edit_phase_timer);
        }
        count_down(total_minutes_left);
    }
    count_down(vent_preopen_minutes);
    if (cycle_fires(resume_save_countdown)) {
        resume_save_countdown = 9;
        // The row is updated after the countdown above, so the saved time is what is left once
        // this minute has been taken off.
        machine_state.resume_row.TIMER = phase_minutes_left;
        save_resume_state();
    }
}

void cooking_second()
{
    count_down(vent_hold_timer);
    count_down(condenser_delay_timer);
    count_down(condenser_pulse_timer);
    count_down(reminder_seconds);
    count_down(cooking_log_countdown);

    const auto reload_log = [] { cooking_log_countdown = static_cast<std::uint16_t>(param(132) * 60); };
    // Without a core set point, or in an automatic program, samples are logged by time alone. In
    // other core phases a core change larger than parameter 131 also triggers one.
    if (phase(current_phase).SET_SPILLONE == 0 || auto_program()) {
        if (cooking_log_countdown == 0) {
            reload_log();
            log_cooking_haccp(HACCP_COOK_SAMPLE);
        }
    } else if (std::abs(core_temp - core_at_phase_start) > param(131) || cooking_log_countdown == 0) {
        // The reference moves with each sample, so the change is measured from the last record and
        // not from the phase start. With parameter 131 at 2, a record at 40 is followed by one at
        // 43 or 37, or earlier when the time runs out.
        core_at_phase_start = core_temp;
        reload_log();
        log_cooking_haccp(HACCP_COOK_SAMPLE);
    }

    if (cycle_fires(cooking_save_countdown)) {
        cooking_save_countdown = 29;
        // The rise is sampled only in the last phase, with a core set point and a finish selected,
        // before finishing or holding begins. In other cases it is set to 0 so that no old rate
        // remains.
        if (run_state != 0 && phase(shown_phase).SET_SPILLONE != 0 && core_phase() && (recipe_finishes & 0x0f) != 0 &&
            shown_phase == recipe_phase_count && operating_mode != kModeFinishing && operating_mode != kModeHolding)
            core_rise = sample_core_temperature(30);
        else
            core_rise = 0;
    }
    // Cooking minutes are made of cooking seconds, not of the minute event. A partly elapsed
    // minute is kept when cooking stops counting and is completed when it goes on.
    if (cycle_fires(cooking_minute_countdown))
        cooking_minute();
}

void one_second_part()
{
    tick_flags[1] |= TICK_SECOND;
    if (operating_mode == kModeDescalingSoak && operating_substate != 7) {
        descaling_heat_gate = 1;
        // Keeping the window full during the forced part means the gate stays on for another 120 s
        // after it ends, before the first toggle.
        descaling_gate_seconds = 119;
    } else if (cycle_fires(descaling_gate_seconds)) {
        descaling_gate_seconds = 119;
        descaling_heat_gate = descaling_heat_gate ? 0 : 1;
    }
    count_down(reminder_countdown);
    count_down(end_signal_seconds);
    if ((alarm_word & kReminderAlarms) != 0 || (control_flags[1] & 0x04) != 0) {
        if (cycle_fires(sixty_second_countdown)) {
            sixty_second_countdown = 59;
            tick_flags[0] |= TICK_ALARM_REMINDER;
        }
    } else {
        // Held at 0 while nothing is due, so a new alarm raises its first reminder in the second
        // it is noticed and not a minute later.
        sixty_second_countdown = 0;
    }
    usage_counters_second();
    if (setup_state == kSetupConfigured) {
        count_down(no_water_timer);
        count_down(fill_limit_timer);
    }
    count_down(fill_pause_seconds);
    ++fan_run_seconds;
    count_down(lamp_timer);
    // Counted in seconds here, whatever its name says. Once it is 0 the lines below repeat each
    // second, so the flag cannot stay set until the timer is loaded again.
    count_down(output_test_idle_ticks);
    if (output_test_idle_ticks == 0) {
        cycle_flags[1] &= static_cast<std::uint8_t>(~0x08);
        if (screen_code == SCREEN_OUTPUT_TEST)
            (void)paged_list_scroll(0);
    }
    count_down(indicator_seconds);
    count_down(download_timeout);
    if (cycle_fires(minute_event_countdown))
        minute_part();
    if (cycle_fires(thirty_second_countdown)) {
        thirty_second_countdown = 29;
        tick_flags[0] |= TICK_THIRTY_SECONDS;
    }
    if (cycle_fires(end_repeat_countdown)) {
        end_repeat_countdown = 29;
        tick_flags[1] ^= TICK_END_REPEAT_PHASE;
        // The phase bit flips every 30 s but a repeat is signalled only when it becomes set, so
        // repeats are 60 s apart while the count lasts.
        if ((tick_flags[1] & TICK_END_REPEAT_PHASE) && buzzer_repeat_count != 0) {
            --buzzer_repeat_count;
            tick_flags[1] |= TICK_SIGNAL_REPEAT;
        }
    }
    if (cycle_fires(notice_repeat_countdown)) {
        notice_repeat_countdown = 9;
        tick_flags[1] ^= TICK_NOTICE_REPEAT_PHASE;
        // Same scheme with a 10 s flip: notice repeats come 20 s apart and raise the same flag as
        // the end signal.
        if ((tick_flags[1] & TICK_NOTICE_REPEAT_PHASE) && notice_repeat_count != 0) {
            --notice_repeat_count;
            tick_flags[1] |= TICK_SIGNAL_REPEAT;
        }
    }
    if (run_state == kRunEnd)
        count_down(end_wait_seconds);
    if (run_state == kRunCooking || preheat_hold)
        cooking_second();
    second_countdown = 9;
}

} // namespace

// Also loads two timers that are not defined above, the counter save and the input settling time.
// cycle_elapsed_minutes is left untouched.
void tick_service_start_values()
{
    second_countdown = 9;
    animation_countdown = 3;
    animation_frame = 0;
    blink_countdown = 4;
    minute_event_countdown = 59;
    ten_minute_countdown = 9;
    hour_countdown = 59;
    counters_save_countdown = 29;
    thirty_second_countdown = 29;
    end_repeat_countdown = 0;
    notice_repeat_countdown = 0;
    notice_repeat_count = 0;
    sixty_second_countdown = 0;
    cooking_minute_countdown = 59;
    cooking_save_countdown = 29;
    resume_save_countdown = 9;
    clock_refresh_countdown = 599;
    descaling_gate_seconds = 0;
    minutes_since_start = 0;
    components_sample_ticks = 0;
    components_history.fill(0);
    components_history_index = 0;
    components_history_count = 0;
    preheat_blink_step = 0;
    preheat_blink_ticks = 0;
    preheat_blink_rounds = 5;
    input_settle_countdown = INPUT_SETTLE_START_TICKS;
}

void tick_service()
{
    // The event bit is only read here, so a second call in the same pass would count everything
    // twice.
    if (!(tick_flags[0] & TICK_EVENT))
        return;
    // 1.
    count_down(inverter_dl_delay);
    count_down(input_settle_countdown);
    count_down(end_input_window);
    count_down(home_reminder_ticks);
    if (touch_zone != kNoTouchZone)
        count_down(touch_repeat_delay);
    // 2, 3.
    sample_components();
    preheat_blink();
    // 4.
    if (cycle_fires(clock_refresh_countdown)) {
        clock_refresh_countdown = 599;
        refresh_clock_fields();
    }
    // 5.
    count_down(accent_popup_timer);
    count_down(board_key_repeat_interval);
    count_down(options_input_guard);
    count_down(startup_delay);
    // 6.
    if (!(board_inputs & INPUT_CAVITY_LOCKOUT))
        cavity_flame_timer = static_cast<std::uint16_t>(param(99));
    else
        count_down(cavity_flame_timer);
    // Reloaded on each tick without the lockout input, so the time covers one unbroken lockout: a
    // single clear reading starts it again in full. The cavity timer above works the same way.
    if (!(board_inputs & INPUT_BOILER_LOCKOUT))
        boiler_flame_timer = static_cast<std::uint16_t>(param(99));
    else
        count_down(boiler_flame_timer);
    // 7.
    spray_cycles();
    // 8.
    count_down(wait_spinner_countdown);
    count_down(core_fan_ticks);
    count_down(timed_output_ticks);
    count_down(lamp_blink_ticks);
    count_down(level_check_delay_1);
    count_down(level_check_delay_2);
    count_down(level_settle_count);
    count_down(fan_change_ticks);
    // 9.
    if (run_state != 0 || preheat_hold ||
        (operating_mode > 19 && alarm_severity() == 0 && door_closed() && !wash_paused()) || door_cooling()) {
        // Door cooling is enough to keep the fan timers moving with the door open. A wash with the
        // door open and no door cooling freezes them.
        count_down(fan_cycle_ticks);
        count_down(fan_brake_ticks);
    }
    // 10.
    if (run_state == kRunCooking || preheat_hold || operating_mode > 19) {
        // Unlike the fan timers, these keep counting in modes above 19 even with the door open, an
        // alarm or a pause.
        count_down(chamber_stage_delay);
        count_down(spray_period_ticks);
        count_down(spray_period_alt_ticks);
        count_down(spray_on_left);
        count_down(gas_preheat_hold_ticks);
    }
    // 11.
    burner_timers();
    // 12.
    if (relay_output_on(OUT_DRAIN_VALVE))
        count_down(drain_extra_ticks);
    // 13.
    boiler_and_washing_timers();
    // 14.
    count_down(fill_runon_timer);
    count_down(damper_step_ticks);
    count_down(damper_hold_ticks);
    count_down(damper_moving);
    count_down(link_alive_counter);
    // 15.
    vent_timer();
    // 16.
    if (cycle_fires(animation_countdown)) {
        animation_countdown = 3;
        // 29 frames of 4 ticks each: a full turn of the animation takes 116 ticks, or 11.6 s.
        animation_frame = static_cast<std::uint8_t>(animation_frame >= 28 ? 0 : animation_frame + 1);
    }
    // 17, 18.
    if (cycle_fires(blink_countdown)) {
        blink_countdown = 4;
        // The phase is a level that persists, while the changed bit is an event set at each flip.
        // Two flips make one blink of 10 ticks, or 1 s.
        tick_flags[0] ^= TICK_BLINK_PHASE;
        tick_flags[0] |= TICK_BLINK_CHANGED;
    }
    tick_flags[0] |= TICK_SCREEN_TICK;
    // 19.
    if (second_countdown != 0) {
        --second_countdown;
        // With a reload of 9, nine ticks leave here and the tenth finds 0 and runs the one-second
        // part.
        return;
    }
    one_second_part();
}
