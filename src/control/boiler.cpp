// boiler.cpp - the boiler's fill control and its state machine.
//
// The state machine runs once per pass from the control pass. Severe
// alarms hold it: any drain in progress is finished and the boiler is left
// ready. Counters and the drain stamp are written through the machine
// state store.
#include "control/boiler.h"

#include "control/alarm_detect.h"
#include "control/condenser_valve.h"
#include "control/control_bits.h"
#include "control/gas_heating.h"
#include "control/heating.h"
#include "control/maintenance_requests.h"
#include "data/nameplate.h"
#include "screens/clock_fields.h"

// Keeps the boiler filled and takes it through draining, a level test and a rinse. In
// boiler_manager, hold_pass may claim the whole pass; otherwise the daily check or
// run_state_machine moves boiler_state, and the fill control runs last in the states that keep a
// level. The steps are timed by shared countdowns that are loaded here but lowered elsewhere. The
// stored drain stamp and failed-drain count decide at the daily check whether a cycle starts, is
// skipped or is blocked.
std::uint8_t boiler_state = BOILER_DAILY_CHECK;
std::uint8_t drain_failures = 0;

namespace {

constexpr std::uint64_t kHoldAlarms = ((std::uint64_t{1} << 20) - 1) | (std::uint64_t{1} << ALARM_HIGH_TEMP_BOILER);

std::uint16_t ticks_of_seconds(int seconds)
{
    // Ten ticks make a second. The limits keep the value inside the 16-bit countdown: 6554 seconds
    // give 65535 instead of wrapping round to 4.
    const int ticks = seconds * 10;
    return static_cast<std::uint16_t>(ticks < 0 ? 0 : (ticks > 0xffff ? 0xffff : ticks));
}

void valves(bool drain, bool fill)
{
    output_set(OUT_DRAIN_VALVE, drain);
    output_set(OUT_FILL_VALVE, fill);
}

void set_draining(bool on) { flag_put(cycle_flags, 5, 6, on); }
bool draining() { return flag_test(cycle_flags, 5, 6); }

// Whatever its name says, this field is used here as the number of failed drains: level_test
// raises it, and a non-zero value blocks the boiler at the daily check.
std::uint32_t failed_drain_count() { return machine_state.boiler_counters_row1.ORE_BOILER; }

void store_drain_stamp(std::uint32_t stamp)
{
    // Besides real dates, 0 and 1 are stored as marks; neither can equal a yyyymmdd date, so
    // drain_done_today stays false for them.
    machine_state.boiler_counters.SCARICO_BOILER = stamp;
    save_drain_count();
}

std::uint32_t today_stamp()
{
    return drain_stamp(2000u + clock_now[CLOCK_NOW_YEAR], clock_now[CLOCK_NOW_MONTH], clock_now[CLOCK_NOW_DAY]);
}

void reload_no_water_timer() { no_water_timer = static_cast<std::uint16_t>(parameter(36)); }

// Step 2: not in use, a severe alarm or an unconfigured machine.
bool hold_pass()
{
    const bool severe = (alarm_word & kHoldAlarms) != 0;
    if (flag_test(control_flags, 0, 2) && !severe && setup_state == 3)
        return false;
    valves(false, false);
    // A severe alarm turns a running cycle into a plain drain. The comparison relies on the enum
    // order, with the cycle's steps below BOILER_DRAIN. BOILER_STOP keeps its current countdown;
    // earlier steps get a new one.
    if (severe && draining() && boiler_state < BOILER_DRAIN) {
        if (boiler_state != BOILER_STOP)
            boiler_step_timer = static_cast<std::uint16_t>(ticks_of_seconds(parameter(21)) + drain_extra_ticks);
        boiler_state = BOILER_DRAIN;
    }
    // During a hold the drain valve may stay open only while drain_extra_ticks lasts, even if the
    // step timer is still running.
    if (drain_extra_ticks == 0) {
        set_draining(false);
        return true;
    }
    if (draining() && boiler_step_timer != 0) {
        output_set(OUT_DRAIN_VALVE, true);
        return true;
    }
    if (boiler_step_timer == 0) {
        set_draining(false);
        boiler_state = BOILER_READY;
    }
    return true;
}

void ready_or_daily_check()
{
    if (boiler_state == BOILER_READY) {
        if (failed_drain_count() != 0)
            service_request_set(MAINT_DRAIN);
    } else {
        // No cycle is needed if one was completed today or the boiler is still at parameter 60 or
        // hotter. A stored failure is tested first and blocks in either case.
        const bool fine = drain_done_today(machine_state.boiler_counters.SCARICO_BOILER) ||
                          boiler_temp >= parameter(60);
        if (failed_drain_count() != 0) {
            boiler_state = BOILER_BLOCKED;
        } else if (fine) {
            boiler_state = BOILER_READY;
        } else {
            boiler_state = BOILER_INIT;
            store_drain_stamp(0);
        }
    }
    valves(false, false);
}

void level_test()
{
    flag_set(control_flags, 2, 7);
    valves(true, false);
    const bool lower_covered = parameter(284) != 0 ? input_on(15) : input_on(11);
    // The test passes only if the upper level input has been steady for its 15 ticks and the lower
    // one has gone off, which shows that water has left.
    if (level_settle_count == 0 && !lower_covered) {
        boiler_step_timer = ticks_of_seconds(parameter(22));
        boiler_state = BOILER_RINSE;
        clear_boiler_hours_row1();
        return;
    }
    if (boiler_step_timer != 0)
        return;
    if (!flag_test(control_flags, 3, 7))
        return; // waits, drain open, for the answer to the drain alarm
    flag_clear(control_flags, 3, 7);
    boiler_step_timer = ticks_of_seconds(parameter(21));
    // From two failures on, the failure is stored and the boiler drains and becomes ready. Below
    // that, BOILER_DRAIN_REFILL leads back to BOILER_INIT for another try.
    if (drain_failures >= 2) {
        boiler_state = BOILER_DRAIN;
        store_drain_stamp(1);
        ++machine_state.boiler_counters_row1.ORE_BOILER;
        save_boiler_hours_row1();
    } else {
        boiler_state = BOILER_DRAIN_REFILL;
    }
}

void run_state_machine()
{
    condenser_threshold = 200;
    switch (boiler_state) {
    case BOILER_INIT:
        valves(false, false);
        boiler_state = BOILER_WAIT_LEVEL;
        flag_clear(cycle_flags, 5, 5);
        flag_clear(control_flags, 3, 7);
        // Bit 4.1 is set at the end of BOILER_DRAIN_REFILL, so drain_failures survives a retry but
        // starts from 0 in a fresh cycle. It is cleared after use and covers one retry.
        if (!flag_test(control_flags, 4, 1))
            drain_failures = 0;
        flag_clear(control_flags, 4, 1);
        break;
    case BOILER_WAIT_LEVEL:
        valves(false, false);
        if (!flag_test(cycle_flags, 5, 7))
            break;
        // Bit 3.4 is set by boiler_fill_control when the run-on is over, so the drain starts from
        // a boiler filled to the upper level.
        if (input_on(10) && flag_test(control_flags, 3, 4)) {
            boiler_state = BOILER_DRAIN_OPEN;
            drain_extra_ticks = ticks_of_seconds(parameter(213));
            boiler_step_timer = ticks_of_seconds(parameter(21));
        } else if (fill_limit_timer == 0 && parameter(246) != 0) {
            boiler_state = BOILER_READY;
            store_drain_stamp(1);
        }
        break;
    case BOILER_DRAIN_OPEN:
        // The fill valve is shut on purpose while draining, so the no-water countdown is kept at
        // its full value instead of running out.
        reload_no_water_timer();
        set_draining(true);
        valves(true, false);
        if (boiler_step_timer == 0) {
            boiler_step_timer = ticks_of_seconds(parameter(252));
            boiler_state = BOILER_DRAIN_HOLD;
        }
        break;
    case BOILER_DRAIN_HOLD:
        reload_no_water_timer();
        set_draining(true);
        valves(true, false);
        if (boiler_step_timer == 0) {
            boiler_step_timer = BOILER_LEVEL_TEST_TICKS;
            boiler_state = BOILER_LEVEL_TEST;
        }
        break;
    case BOILER_LEVEL_TEST:
        level_test();
        break;
    case BOILER_RINSE:
        reload_no_water_timer();
        set_draining(true);
        valves(true, true);
        if (boiler_step_timer == 0) {
            boiler_step_timer = ticks_of_seconds(parameter(21));
            boiler_state = BOILER_STOP;
        }
        break;
    case BOILER_STOP:
        reload_no_water_timer();
        valves(false, false);
        if (boiler_step_timer == 0) {
            boiler_state = BOILER_READY;
            service_request_clear(MAINT_DRAIN);
            // The only place that stores today's date: a cycle counts as done after the rinse and
            // the wait that follows it.
            store_drain_stamp(today_stamp());
        }
        break;
    case BOILER_DRAIN:
    case BOILER_DRAIN_REFILL:
        reload_no_water_timer();
        set_draining(drain_extra_ticks != 0);
        valves(drain_extra_ticks != 0, false);
        if (boiler_step_timer == 0) {
            if (boiler_state == BOILER_DRAIN_REFILL) {
                boiler_state = BOILER_INIT;
                flag_set(control_flags, 4, 1);
            } else {
                boiler_state = BOILER_READY;
                if (failed_drain_count() != 0)
                    service_request_set(MAINT_DRAIN);
            }
        }
        break;
    case BOILER_BLOCKED:
        reload_no_water_timer();
        valves(false, false);
        break;
    default:
        // Not a state of the machine: treat as not yet initialised.
        boiler_state = BOILER_INIT;
        valves(false, false);
        break;
    }
}

} // namespace

std::uint32_t drain_stamp(unsigned year, unsigned month, unsigned day)
{
    return static_cast<std::uint32_t>(year) * 10000u + month * 100u + day;
}

bool drain_done_today(std::uint32_t stamp) { return stamp == today_stamp(); }

void boiler_fill_control()
{
    // With the heating level uncovered, the heat requests are dropped and burners 2 and 4 go idle,
    // so the boiler is not heated without water.
    if (!input_on(11)) {
        heating_requests &= static_cast<std::uint8_t>(~(HEAT_BOILER | HEAT_BOILER_FULL));
        burner_set_idle(2);
        burner_set_idle(4);
    }
    // Reloaded until the upper level is reached, so filling runs on for parameter 35 seconds after
    // that.
    if (!input_on(10))
        fill_runon_timer = ticks_of_seconds(parameter(35));
    // When limit and pause have both run out, filling gets another 15 seconds. The reload stands
    // before the test below so that it takes effect in the same pass.
    if (fill_limit_timer == 0 && fill_pause_seconds == 0) {
        fill_limit_timer = 15;
        alarm_memory &= ~alarm_bit(ALARM_LEVEL_UP);
    }
    if (parameter(246) == 0 || fill_limit_timer != 0) {
        if (fill_runon_timer != 0) {
            output_set(OUT_FILL_VALVE, true);
            flag_clear(control_flags, 3, 4);
            fill_pause_seconds = 45;
        } else {
            output_set(OUT_FILL_VALVE, false);
            flag_set(control_flags, 3, 4);
        }
    } else {
        output_set(OUT_FILL_VALVE, false);
        fill_runon_timer = 0;
    }
}

void boiler_manager()
{
    flag_clear(control_flags, 2, 7);
    if (hold_pass())
        return;
    if (boiler_state == BOILER_READY || boiler_state == BOILER_DAILY_CHECK)
        ready_or_daily_check();
    else if (boiler_temp > 0)
        run_state_machine();
    // Must come last, because the steps above have shut the fill valve. It tests the state after
    // any change, so the pass that starts a drain no longer fills.
    if (boiler_state == BOILER_INIT || boiler_state == BOILER_WAIT_LEVEL || boiler_state == BOILER_READY)
        boiler_fill_control();
}
