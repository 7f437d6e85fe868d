// descaling.cpp - one pass of a boiler-cleaning program: the common frame,
// the kinds of phase the programs are built of, and their tables.
//
// Each program is a table from phase number to the kind of phase; the kind
// says what runs each pass and when and where the phase is left. The tables
// cover every phase a program has: a larger phase restored from the state
// database is taken as the program's last phase (modes 26 and 30) or as its
// start (modes 27 to 29). Step timers are 32-bit ticks, so soaks of hours
// keep their length. In modes 28 and 29 the washing program shows the
// indicator and the program time; these programs then leave both alone.
#include "control/descaling.h"

#include "control/boiler.h"
#include "control/chamber_regulation.h"
#include "control/condenser_valve.h"
#include "control/control_bits.h"
#include "control/damper.h"
#include "control/fan.h"
#include "control/heating.h"
#include "control/maintenance_requests.h"
#include "control/steam_regulation.h"
#include "control/usage_counters.h"
#include "control/water_spray.h"
#include "data/haccp_log.h"

#include <algorithm>

// Runs a boiler-cleaning program as a table-driven state machine, one pass per call. run_program
// first switches off outputs and requests, then lets the handler for the kind of wash_phase switch
// on what it needs, and ends with the fill control, the water timers and the saved phase. A
// handler leaves through go_on, which looks up the next phase, and usually loads boiler_step_timer
// with the length of the phase it enters. An alarm, an open door or a pause replaces the handler
// by held_pass, so the phase stands still. The arrays here are indexed by program, so the programs
// do not share these values.
std::uint8_t wash_phase = 0;
// Nonzero lets the tail of run_program call boiler_fill_control; the handlers set it for their own
// phase.
std::array<std::uint8_t, 3> boiler_fill_enabled{};
// Decided in the first 50 ticks of a drain and kept for the rest of it, while the boiler
// temperature may change.
std::array<std::uint8_t, 3> boiler_was_hot{};
// The program time last kept by keep_time. Phases of unknown length write it back on each pass, so
// the remaining time stands still while they wait.
std::array<std::uint32_t, 3> held_descaling_ticks{};

namespace {

enum class Kind : std::uint8_t {
    start,
    fill,
    drain,
    drain_on,
    check,
    retry,
    retry_wait, // mode 30: wait, then the whole program again
    flush,
    settle,
    user_wait,  // mode 26: the START key goes on
    heat_fill,  // mode 26: fill, then the heated step
    soak,
    steam,
    dosing,
    refill,
    heat,
    hot_hold,
    boil,
    end,
    // No table entry leads to this kind and its handler has no way out, so phase 41 has to be set
    // and left from elsewhere.
    after_abort,
};
using K = Kind;

constexpr std::array<Kind, 9> kDrainClean = {K::start, K::fill,  K::drain,  K::drain_on, K::check,
                                             K::retry_wait, K::flush, K::settle, K::end};
// The index is wash_phase. Handlers also compare the number itself, such as 9 in heat_fill_phase
// and 8 in held_pass, so inserting an entry means changing kDescalingNext, kDescalingShown and
// those comparisons together.
constexpr std::array<Kind, 29> kDescaling = {
    K::start,     K::fill,  K::drain,    K::drain_on, K::check, K::retry,     K::flush, K::settle,
    K::user_wait, K::heat_fill, K::soak, K::fill,     K::drain, K::drain_on,  K::check, K::retry,
    K::flush,     K::settle, K::heat_fill, K::steam,  K::fill,  K::drain,     K::drain_on, K::check,
    K::retry,     K::flush, K::settle,   K::heat_fill, K::end};
// The last drain round is ordered differently: drain-on phase 34 jumps to the check in 36, and a
// failed check goes back to the retry in 35 and from there to the fill in 32.
constexpr std::array<Kind, 42> kAutoDescaling = {
    K::start,  K::fill,   K::drain,    K::drain_on, K::check,    K::retry,    K::flush,  K::settle, K::dosing,
    K::refill, K::fill,   K::heat,     K::hot_hold, K::steam,    K::fill,     K::drain,  K::drain_on, K::check,
    K::retry,  K::flush,  K::settle,   K::fill,     K::drain,    K::drain_on, K::check,  K::retry,  K::flush,
    K::settle, K::fill,   K::heat,     K::hot_hold, K::boil,     K::fill,     K::drain,  K::drain_on, K::retry,
    K::check,  K::flush,  K::settle,   K::fill,     K::end,      K::after_abort};

// Next phase with the boiler found empty / otherwise (or no check).
struct Next {
    std::uint8_t empty;
    std::uint8_t other;
};
// A failed first check starts the whole program again (4 to 5 to 0). The later ones go back only
// to the fill of their own round: 15 to 11 and 24 to 20. Phases 8 and 28 point to themselves, as
// nothing in the table leaves them.
constexpr std::array<Next, 29> kDescalingNext = {{
    {1, 1},   {2, 2},   {3, 3},   {4, 4},   {6, 5},   {0, 0},   {7, 7},   {8, 8},   {8, 8},   {10, 10},
    {11, 11}, {12, 12}, {13, 13}, {14, 14}, {16, 15}, {11, 11}, {17, 17}, {18, 18}, {19, 19}, {20, 20},
    {21, 21}, {22, 22}, {23, 23}, {25, 24}, {20, 20}, {26, 26}, {27, 27}, {28, 28}, {28, 28},
}};
// Phase 21's next depends on the extra doses; the entry here is the one with few.
constexpr std::array<Next, 41> kAutoNext = {{
    {1, 1},   {2, 2},   {3, 3},   {4, 4},   {6, 5},   {0, 0},   {7, 7},   {8, 8},   {9, 9},   {10, 10},
    {11, 11}, {12, 12}, {14, 13}, {14, 14}, {15, 15}, {16, 16}, {17, 17}, {19, 18}, {14, 14}, {20, 20},
    {21, 21}, {29, 29}, {23, 23}, {24, 24}, {26, 25}, {21, 21}, {27, 27}, {28, 28}, {29, 29}, {30, 30},
    {32, 31}, {32, 32}, {33, 33}, {34, 34}, {36, 36}, {32, 32}, {37, 35}, {38, 38}, {39, 39}, {40, 40},
    {40, 40},
}};
// Spot checks against a shifted table: std::array fills missing entries with zeros without an
// error, and one lost pair would misdirect the phases after it.
static_assert(kDescalingNext[23].empty == 25 && kAutoNext[36].other == 35);

// A drain-on phase, its check and its retry share one number, so the display does not jump while a
// check is repeated: phases 3, 4 and 5 show 3.
constexpr std::array<std::uint8_t, 9> kDrainCleanShown = {0, 1, 2, 3, 3, 3, 4, 5, 6};
constexpr std::array<std::uint8_t, 29> kDescalingShown = {0,  1,  2,  3,  3,  3,  4,  5,  6,  7,
                                                          8,  9,  10, 11, 11, 11, 12, 13, 14, 15,
                                                          16, 17, 18, 18, 18, 19, 20, 21, 22};

// Fixed for one pass. The program selects the tables and array slots, the mode selects parameters
// and special cases within a kind.
struct Run {
    std::uint8_t mode;
    DescalingProgram program;
    bool after_washing; // modes 28 and 29
};

bool upper_level() { return input_on(10); }
bool lower_level() { return input_on(11); }
bool boiler_filled() { return control_flag(CTL_BOILER_FILLED); }

// Negative values become 0; cast directly, -1 would turn into a timer of more than four billion
// ticks.
std::uint32_t ticks(long long value) { return static_cast<std::uint32_t>(std::clamp<long long>(value, 0, 0xffffffffLL)); }
// Ten ticks make a second: a parameter of 30 gives 300. The long long factor keeps the product
// from overflowing before the clamp.
std::uint32_t seconds_ticks(int parameter_number) { return ticks(parameter(parameter_number) * 10LL); }
// Limits to the 16 bits of these timers: 70000 becomes 65535 instead of wrapping to 4464.
std::uint16_t timer_seconds(int value) { return static_cast<std::uint16_t>(std::clamp(value, 0, 0xffff)); }

std::uint8_t &fill_enabled(const Run &r) { return boiler_fill_enabled[r.program]; }
std::uint32_t &held(const Run &r) { return held_descaling_ticks[r.program]; }

void indicator(const Run &r, std::uint8_t value)
{
    if (!r.after_washing)
        program_indicator = value;
}
void time_from_held(const Run &r)
{
    if (!r.after_washing)
        program_ticks_left = held(r);
}
void keep_time(const Run &r) { held(r) = program_ticks_left; }

void draining(bool on) { put_cycle_flag(CF_DRAINING, on); }
void no_steam(bool on) { put_cycle_flag(CF_NO_STEAM, on); }

void clear_no_water_alarm()
{
    alarm_word &= ~alarm_bit(ALARM_NO_WATER);
    alarm_memory &= ~alarm_bit(ALARM_NO_WATER);
}

void heat_boiler()
{
    // Boiler and chamber requests are exclusive here: asking for the boiler takes the chamber's
    // bits back.
    heating_requests |= HEAT_BOILER | HEAT_BOILER_FULL;
    heating_requests &= static_cast<std::uint8_t>(~(HEAT_CHAMBER | HEAT_CHAMBER_FULL));
}

Kind kind_of(const Run &r, std::uint8_t phase)
{
    switch (r.program) {
    case PROGRAM_DRAIN_CLEAN:
        return kDrainClean[std::min<std::size_t>(phase, kDrainClean.size() - 1)];
    case PROGRAM_DESCALING:
        return kDescaling[std::min<std::size_t>(phase, kDescaling.size() - 1)];
    default:
        // Unlike the other two programs, a phase past the table runs the start kind instead of the
        // last one.
        return phase < kAutoDescaling.size() ? kAutoDescaling[phase] : K::start;
    }
}

std::uint8_t next_phase(const Run &r, std::uint8_t phase, std::uint8_t outcome)
{
    switch (r.program) {
    case PROGRAM_DRAIN_CLEAN:
        switch (phase) {
        case 4:
            return outcome == DRAIN_EMPTY ? 6 : 5;
        case 5:
            return 0;
        default:
            return static_cast<std::uint8_t>(std::min<int>(phase + 1, 8));
        }
    case PROGRAM_DESCALING:
        return next_descaling_phase(phase, outcome);
    default:
        return next_auto_descaling_phase(phase, outcome);
    }
}

void go_on(const Run &r, std::uint8_t outcome = 0) { wash_phase = next_phase(r, wash_phase, outcome); }

bool is_check_phase(const Run &r) { return kind_of(r, wash_phase) == K::check; }

// The boiler holds water: the level input still settles, or the lower level
// (the drain-check probe with parameter 284) is covered.
bool water_left() { return level_settle_count != 0 || (parameter(284) != 0 ? input_on(15) : lower_level()); }

void start_phase(const Run &r)
{
    indicator(r, 1);
    draining(false);
    fill_enabled(r) = 0;
    boiler_was_hot[r.program] = 0;
    // A start reached through a retry keeps the count. Otherwise each repetition would begin at 0
    // and the limits in check_phase could not be reached.
    if (!control_flag(drain_retry))
        drain_failures = 0;
    put_control_flag(drain_alarm_confirmed, false);
    compute_fan_cycle();
    no_steam(true);
    no_water_timer = timer_seconds(parameter(36));
    fill_limit_timer = timer_seconds(parameter(246));
    no_water_reload = timer_seconds(parameter(36));
    clear_no_water_alarm();
    if (cycle_flag(CF_MAINT_OVERRIDE)) {
        set_cycle_flag(CF_OVERRIDES_UNDONE);
        undo_overrides();
        clear_cycle_flag(CF_MAINT_OVERRIDE);
        set_cycle_flag(CF_BOILER_WANTED);
    }
    if (r.program == PROGRAM_AUTO_DESCALING)
        (void)descaler_extra_doses();
    // Modes 28 and 29 fall to the default, which leaves the program time and phase count as they
    // are.
    switch (r.mode) {
    case MODE_DRN_CLEAN:
        program_ticks_left = wash_duration(MODE_DRN_CLEAN);
        shown_phase_count = 5;
        break;
    case MODE_DE_CLEAN:
        program_ticks_left = descaling_duration(1);
        shown_phase_count = 21;
        break;
    case MODE_PURVEL:
        program_ticks_left = wash_duration(MODE_PURVEL);
        shown_phase_count = 31;
        break;
    default:
        break;
    }
    // Kept after the time is set, because the fill phase that follows writes the held value back
    // on each pass.
    keep_time(r);
    clear_cycle_flag(CF_POWER_FAIL_RESUME);
    // Starts from 0 and not from wash_phase: a phase past the table also runs this handler, and
    // next_auto_descaling_phase would return such a number unchanged.
    wash_phase = next_phase(r, 0, 0);
}

void fill_phase(const Run &r)
{
    indicator(r, 1);
    draining(false);
    // The descaling fills only until the boiler is full (the level reached
    // and the fill's run-on over), so that it can be left.
    fill_enabled(r) = r.mode == MODE_DE_CLEAN ? !(upper_level() && boiler_filled()) : 1;
    no_steam(false);
    time_from_held(r);
    // A full boiler alone is not enough; the level reading must also be valid before the phase is
    // left.
    if (!(upper_level() && boiler_filled() && cycle_flag(CF_LEVEL_VALID)))
        return;
    no_water_timer = timer_seconds(parameter(36));
    fill_limit_timer = timer_seconds(parameter(246));
    no_water_reload = timer_seconds(parameter(36));
    clear_no_water_alarm();
    drain_extra_ticks = timer_seconds(parameter(213) * 10);
    // Loaded for a drain, which is what follows most fills; drain_phase measures its progress
    // against this same length.
    boiler_step_timer = seconds_ticks(250);
    put_control_flag(drain_retry, false);
    go_on(r);
    if (r.mode == MODE_PURVEL && wash_phase == 2)
        total_minutes_left = 0;
}

void open_drain(const Run &r)
{
    // The tail reloads no_water_timer from this value while the fill valve is closed, so a drain
    // runs under the limit of parameter 260 instead of 36.
    no_water_reload = timer_seconds(parameter(260));
    indicator(r, 1);
    draining(true);
    fill_enabled(r) = 0;
    output_set(OUT_DRAIN_VALVE, true);
}

void drain_phase(const Run &r)
{
    open_drain(r);
    no_steam(r.mode == MODE_DE_CLEAN);
    const std::uint32_t length = seconds_ticks(250);
    // With parameter 250 at 60 the length is 600 ticks, and a timer at 560 means 40 have passed. A
    // timer above the length counts as 0 passed; the unsigned difference would wrap.
    const std::uint32_t passed = length > boiler_step_timer ? length - boiler_step_timer : 0;
    if (passed < 50) {
        // Mode 30 always counts as hot, and so does phase 22 of the automatic program. Otherwise
        // parameter 254 is the limit, and a temperature equal to it is not hot.
        bool hot = true;
        if (r.mode == MODE_DE_CLEAN)
            hot = boiler_temp > parameter(254);
        else if (r.mode != MODE_DRN_CLEAN)
            hot = boiler_temp > parameter(254) || wash_phase == 22;
        boiler_was_hot[r.program] = hot ? 1 : 0;
    }
    // The condenser valve joins after 20 seconds of a hot drain; a drain of 20 seconds or less
    // ends before that.
    if (passed > 200 && boiler_was_hot[r.program] != 0)
        output_set(OUT_CONDENSER_VALVE, true);
    if (boiler_step_timer == 0) {
        boiler_step_timer = seconds_ticks(252);
        go_on(r);
    }
}

void drain_on_phase(const Run &r)
{
    open_drain(r);
    no_steam(true);
    if (boiler_step_timer == 0) {
        boiler_step_timer = BOILER_LEVEL_TEST_TICKS;
        go_on(r);
    }
}

void check_phase(const Run &r)
{
    no_water_reload = timer_seconds(parameter(260));
    put_control_flag(drain_check_request, true);
    draining(true);
    indicator(r, 1);
    fill_enabled(r) = 0;
    output_set(OUT_DRAIN_VALVE, true);
    if (r.mode != MODE_DRN_CLEAN)
        no_steam(true);
    // water_left is also true while the level input settles, so an early dry reading does not end
    // the check.
    if (!water_left()) {
        boiler_step_timer = seconds_ticks(22);
        go_on(r, DRAIN_EMPTY);
        clear_boiler_hours_row1();
        if (r.mode != MODE_DRN_CLEAN)
            drain_failures = 0;
        return;
    }
    // Water left: the drain alarm is raised meanwhile; the retry waits for
    // the user's confirmation.
    if (boiler_step_timer != 0 || !control_flag(drain_alarm_confirmed))
        return;
    // Any outcome but DRAIN_EMPTY takes the retry branch of the table.
    go_on(r, 1);
    boiler_step_timer = seconds_ticks(250);
    // The wait that follows was not in the planned time: with parameter 250 at 60 the remaining
    // time grows by 600 ticks.
    program_ticks_left += boiler_step_timer;
    put_control_flag(drain_alarm_confirmed, false);
    if (drain_failures >= 3) {
        if (r.mode == MODE_DRN_CLEAN) {
            log_cleaning_haccp(HACCP_CLEAN_END_NO_DRAIN);
            // Overrides the phase go_on has just chosen: mode 30 gives up on the drain after three
            // failures and goes to the settle phase, past the flush. The time left is then that
            // one wait.
            wash_phase = 7;
            program_ticks_left = boiler_step_timer;
        } else {
            log_cleaning_haccp(HACCP_CLEAN_NO_DRAIN);
        }
        service_request_set(MAINT_DRAIN);
        save_boiler_hours_row1();
    }
    // From the second failure on, the pause flag sends the following passes to held_pass until
    // something clears it.
    if ((r.mode == MODE_DE_CLEAN || r.mode == MODE_PURVEL) && drain_failures >= 2)
        put_control_flag(CTL_PROGRAM_PAUSED, true);
}

// The phase after a failed drain check waits with the valves shut.
void quiet_phase(const Run &r, bool reload_long)
{
    if (reload_long)
        no_water_reload = timer_seconds(parameter(260));
    indicator(r, 1);
    draining(false);
    fill_enabled(r) = 0;
    no_steam(true);
}

void retry_phase(const Run &r)
{
    quiet_phase(r, true);
    put_control_flag(drain_retry, false);
    // Keeps following the countdown, so the fill after the retry holds the time from here and not
    // an older one.
    keep_time(r);
    if (boiler_step_timer != 0)
        return;
    program_ticks_left += static_cast<std::uint32_t>(std::max(parameter(252) + parameter(250), 0));
    // Tells start_phase, if the retry leads there, to keep the failure count; the next completed
    // fill clears it.
    put_control_flag(drain_retry, true);
    clear_no_water_alarm();
    no_water_reload = timer_seconds(parameter(36));
    fill_limit_timer = timer_seconds(parameter(246));
    go_on(r);
}

void retry_wait_phase(const Run &r)
{
    no_water_reload = timer_seconds(parameter(260));
    indicator(r, 1);
    draining(false);
    fill_enabled(r) = 0;
    keep_time(r);
    if (boiler_step_timer != 0)
        return;
    put_control_flag(drain_retry, true);
    go_on(r);
}

void flush_phase(const Run &r)
{
    open_drain(r);
    no_steam(true);
    // Fill and drain valves are open together, so fresh water runs through the boiler.
    output_set(OUT_FILL_VALVE, true);
    if (boiler_step_timer == 0) {
        boiler_step_timer = seconds_ticks(250);
        go_on(r);
    }
}

void settle_phase(const Run &r)
{
    quiet_phase(r, r.mode != MODE_DE_CLEAN);
    keep_time(r);
    if (boiler_step_timer != 0)
        return;
    fill_limit_timer = timer_seconds(parameter(246));
    clear_no_water_alarm();
    no_water_reload = timer_seconds(parameter(36));
    if (r.mode == MODE_DE_CLEAN)
        no_water_timer = timer_seconds(parameter(36));
    // Only the settle in phase 7 is followed by the dosing, so only there is the pump time loaded.
    // With parameter 253 at 60, two extra doses and parameter 285 at 25 it is 60 + 60 * 2 * 25 /
    // 100 = 90 seconds, or 900 ticks.
    if (r.program == PROGRAM_AUTO_DESCALING && wash_phase == 7) {
        const long long dose = parameter(253);
        boiler_step_timer = ticks((dose + dose * extra_descaler_doses * parameter(285) / 100) * 10);
    }
    go_on(r);
}

// Has no exit of its own: the program time is held and the phase stays until wash_phase is changed
// from outside.
void user_wait_phase(const Run &r)
{
    indicator(r, 2);
    put_control_flag(CTL_ATTENTION, true);
    no_water_reload = timer_seconds(parameter(36));
    time_from_held(r);
    no_steam(true);
}

void heat_fill_phase(const Run &r)
{
    put_control_flag(CTL_ATTENTION, false);
    indicator(r, 1);
    fill_enabled(r) = 1;
    no_steam(false);
    clear_cycle_flag(CF_POWER_FAIL_RESUME);
    time_from_held(r);
    if (!(upper_level() && boiler_filled()))
        return;
    // Minutes to ticks: 10 gives 5999, and 0 gives 0 through the clamp. wash_phase has to be read
    // before go_on changes it.
    boiler_step_timer = ticks(parameter(wash_phase == 9 ? 94 : 96) * 600LL - 1);
    descaling_heat_gate = 1;
    go_on(r);
}

void soak_phase(const Run &r)
{
    fill_enabled(r) = 1;
    no_steam(false);
    // No heating with the lower level uncovered, whatever the temperature. The soak time runs on
    // regardless, as the exit looks at the timer alone.
    if (boiler_temp >= parameter(95) || !lower_level()) {
        heating_requests = 0;
        put_control_flag(CTL_WASHING_FAN, false);
    } else if (descaling_heat_gate != 0) {
        heating_requests |= HEAT_BOILER | HEAT_BOILER_FULL;
    } else {
        heating_requests = 0;
    }
    if (boiler_step_timer == 0)
        go_on(r);
}

void steam_phase(const Run &r)
{
    fill_enabled(r) = 1;
    put_control_flag(CTL_WASHING_FAN, true);
    // Must be set on each pass: run_program has just put 200 back.
    condenser_threshold = parameter(134);
    no_steam(false);
    if (r.program == PROGRAM_DESCALING) {
        chamber_setpoint = parameter(97);
        spray_period_ticks = 0;
    } else {
        indicator(r, 1);
        chamber_setpoint = parameter(118);
        put_control_flag(CTL_CHAMBER_COOLING, false);
        put_control_flag(drain_retry, false);
    }
    // Called after the setpoint and the cooling flag are in place for this program.
    steam_mode_regulation();
    // Calling this on each pass does not fill the ring: damper_queue_close refuses a close that is
    // already pending or was the last one queued.
    if (!control_flag(CTL_CHAMBER_COOLING))
        damper_queue_close();
    if (boiler_step_timer == 0)
        go_on(r);
}

void dosing_phase(const Run &r)
{
    no_water_reload = timer_seconds(parameter(36));
    indicator(r, 1);
    draining(false);
    fill_enabled(r) = 0;
    no_steam(true);
    output_set(OUT_DESCALER_PUMP, true);
    keep_time(r);
    if (boiler_step_timer != 0)
        return;
    // Booked once, in the pass that leaves the phase.
    add_descaler_consumption(static_cast<std::uint16_t>(parameter(297)), descaler_extra_doses());
    // Sets the phase directly instead of using the table: with parameter 261 at 0 there is no
    // refill time, and phase 9 is skipped.
    wash_phase = parameter(261) == 0 ? 10 : 9;
}

void refill_phase(const Run &r)
{
    no_water_reload = timer_seconds(parameter(36));
    indicator(r, 1);
    fill_enabled(r) = 0;
    no_steam(false);
    // The timer is loaded again while the lower level is uncovered, so the level must stay covered
    // for the full time: 20 seconds start over from 200 ticks at each dry reading.
    if (!lower_level()) {
        fill_enabled(r) = 1;
        boiler_step_timer = seconds_ticks(261);
        time_from_held(r);
    }
    if (lower_level() && boiler_step_timer == 0 && !alarm_active(ALARM_PURVEL_PUMP_KO))
        go_on(r);
}

// The heat and hot-hold phases keep the boiler at the soak temperature.
void heat_phase(const Run &r, bool hold)
{
    if (!hold)
        drain_failures = 0;
    no_water_reload = timer_seconds(parameter(260));
    fill_enabled(r) = 1;
    no_steam(false);
    if (boiler_temp < parameter(254))
        heat_boiler();
    if (!hold) {
        time_from_held(r);
        if (boiler_temp >= parameter(254)) {
            // Read before go_on moves 11 to 12. Only that hold has a length, parameter 258 in
            // minutes: 15 gives 9000 ticks. The hold after phase 29 starts with the timer at 0.
            const bool soak = wash_phase == 11;
            go_on(r);
            boiler_step_timer = soak ? ticks(parameter(258) * 600LL) : 0;
        }
        return;
    }
    if (boiler_step_timer != 0)
        return;
    // Without a washing beside it, the end of the timer is enough to go on; with one, the
    // washing's substate is awaited as well.
    if (!r.after_washing) {
        go_on(r, 0);
        boiler_step_timer = ticks(parameter(259) * 600LL);
        washing_fan_runs((parameter(259) * 60LL - 15) / 2, 15, true);
        return;
    }
    // Beside the washing: on once the washing has passed its step.
    if (operating_substate > (wash_phase == 12 ? 6 : 11))
        go_on(r, DRAIN_EMPTY);
}

void boil_phase(const Run &r)
{
    indicator(r, 1);
    fill_enabled(r) = 1;
    put_control_flag(CTL_WASHING_FAN, true);
    put_control_flag(drain_retry, false);
    condenser_threshold = parameter(134);
    no_steam(false);
    const std::uint8_t unit = static_cast<std::uint8_t>(parameter(76) & 0xff);
    // A fixed 110 degrees Celsius, converted as a temperature and not as a difference, so 230 in
    // Fahrenheit.
    if (boiler_temp < c_to_display(110, DEC_TEMPERATURE, unit))
        heat_boiler();
    if (boiler_step_timer == 0)
        go_on(r);
}

void end_phase(const Run &r)
{
    if (!r.after_washing) {
        no_water_reload = timer_seconds(parameter(260));
        draining(false);
        indicator(r, 1);
        put_control_flag(CTL_WASHING_FAN, false);
        put_control_flag(CTL_CHAMBER_COOLING, false);
        // Renewed on each pass in this phase, so the 30 seconds do not run out while the program
        // stands at its end.
        end_signal_seconds = 30;
        no_water_timer = 60;
        buzzer_request = BUZZER_END;
        if (r.mode == MODE_PURVEL)
            clear_boiler_hours_row1();
    }
    no_steam(true);
    drain_extra_ticks = 0;
    boiler_step_timer = 0;
    fill_enabled(r) = 0;
}

void after_abort_phase(const Run &r)
{
    no_water_reload = timer_seconds(parameter(260));
    draining(false);
    fill_enabled(r) = 0;
}

void run_phase(const Run &r)
{
    // Without a default, a compiler can warn when a Kind is added and has no handler here.
    switch (kind_of(r, wash_phase)) {
    case K::start: start_phase(r); break;
    case K::fill: fill_phase(r); break;
    case K::drain: drain_phase(r); break;
    case K::drain_on: drain_on_phase(r); break;
    case K::check: check_phase(r); break;
    case K::retry: retry_phase(r); break;
    case K::retry_wait: retry_wait_phase(r); break;
    case K::flush: flush_phase(r); break;
    case K::settle: settle_phase(r); break;
    case K::user_wait: user_wait_phase(r); break;
    case K::heat_fill: heat_fill_phase(r); break;
    case K::soak: soak_phase(r); break;
    case K::steam: steam_phase(r); break;
    case K::dosing: dosing_phase(r); break;
    case K::refill: refill_phase(r); break;
    case K::heat: heat_phase(r, false); break;
    case K::hot_hold: heat_phase(r, true); break;
    case K::boil: boil_phase(r); break;
    case K::end: end_phase(r); break;
    case K::after_abort: after_abort_phase(r); break;
    }
}

void held_pass(const Run &r)
{
    program_indicator = 2;
    heating_requests = 0;
    put_control_flag(CTL_WASHING_FAN, false);
    // run_program has closed the valve earlier in this pass; a drain that had begun goes on
    // through an alarm, an open door or a pause.
    if (cycle_flag(CF_DRAINING))
        output_set(OUT_DRAIN_VALVE, true);
    if (is_check_phase(r))
        put_control_flag(drain_check_request, true);
    // An open door alone does not end the chamber cooling.
    if (alarm_severity() != SEVERITY_NONE || control_flag(CTL_PROGRAM_PAUSED))
        put_control_flag(CTL_CHAMBER_COOLING, false);
    if (r.mode == MODE_DE_CLEAN && !door_closed() && wash_phase == 8) {
        set_fan_cycle(300, 15);
        fan_cycle_ticks = 0;
        fan_cycle_state = 3;
    }
}

void run_program(const Run &r)
{
    // A phase from a damaged resume record: the last phase of modes 26 and
    // 30; modes 27 to 29 take anything above 41 as their start.
    if (r.program == PROGRAM_DRAIN_CLEAN && wash_phase >= kDrainClean.size())
        wash_phase = static_cast<std::uint8_t>(kDrainClean.size() - 1);
    if (r.program == PROGRAM_DESCALING && wash_phase >= kDescaling.size())
        wash_phase = static_cast<std::uint8_t>(kDescaling.size() - 1);

    // 1. Everything the phase does not switch on again this pass.
    if (!r.after_washing) {
        heating_requests = 0;
        put_control_flag(CTL_WASHING_FAN, false);
        program_indicator = 0;
        condenser_threshold = 200;
        if (r.mode != MODE_DE_CLEAN)
            spray_cooling = 0;
        if (r.mode == MODE_PURVEL)
            put_control_flag(CTL_CHAMBER_COOLING, false);
    }
    // Outputs start each pass switched off, so a valve or pump of the previous phase does not stay
    // on after the phase is left.
    put_control_flag(drain_check_request, false);
    output_set(OUT_DRAIN_VALVE, false);
    output_set(OUT_CONDENSER_VALVE, false);
    output_set(OUT_DESCALER_PUMP, false);
    // In the two hot holds beside the washing, the fill valve stays as it was found.
    if (!(r.after_washing && (wash_phase == 12 || wash_phase == 30)))
        output_set(OUT_FILL_VALVE, false);
    quench_threshold = parameter(134);

    // 2, 3.
    if (alarm_severity() != SEVERITY_NONE || !door_closed() || control_flag(CTL_PROGRAM_PAUSED))
        held_pass(r);
    else
        run_phase(r);

    // 4. Tail.
    if (r.program == PROGRAM_DRAIN_CLEAN)
        shown_phase = drain_clean_shown_phase(wash_phase);
    else if (r.program == PROGRAM_DESCALING)
        shown_phase = descaling_shown_phase(wash_phase);
    // Read after the handler, which may just have switched the filling on or off.
    if (fill_enabled(r) != 0)
        boiler_fill_control();
    // The no-water time therefore runs only while the fill valve is open and the lower level is
    // still uncovered.
    if (!output_on(OUT_FILL_VALVE) || lower_level())
        no_water_timer = no_water_reload;
    // The fill limit runs only between the two levels: lower covered, upper not yet, and filling
    // enabled.
    if (upper_level() || !lower_level() || fill_enabled(r) == 0)
        fill_limit_timer = timer_seconds(parameter(246));
    // Saves on a change of phase and not on each pass. Beside the washing the record is left
    // untouched.
    if (!r.after_washing && machine_state.resume_row.SOTTOSTATO != wash_phase) {
        machine_state.resume_row.SOTTOSTATO = wash_phase;
        save_resume_state();
    }
}

} // namespace

void drain_clean_program() { run_program({MODE_DRN_CLEAN, PROGRAM_DRAIN_CLEAN, false}); }

void descaling_program() { run_program({MODE_DE_CLEAN, PROGRAM_DESCALING, false}); }

void auto_descaling_program(std::uint8_t after_washing)
{
    run_program({operating_mode, PROGRAM_AUTO_DESCALING, after_washing != 0});
}

std::uint8_t next_descaling_phase(std::uint8_t phase, std::uint8_t outcome)
{
    if (phase >= kDescalingNext.size())
        return phase;
    const Next n = kDescalingNext[phase];
    return outcome == DRAIN_EMPTY ? n.empty : n.other;
}

std::uint8_t next_auto_descaling_phase(std::uint8_t phase, std::uint8_t outcome)
{
    if (phase >= kAutoNext.size())
        return phase;
    // More than two extra doses add a further drain and rinse: 3 goes to 22, while 2 goes straight
    // to the heating in 29.
    if (phase == 21)
        return extra_descaler_doses > 2 ? 22 : 29;
    // heat_phase also passes DRAIN_EMPTY beside the washing, to take the first column: 12 goes to
    // 14 and 30 to 32, past the steam and boil phases.
    const Next n = kAutoNext[phase];
    return outcome == DRAIN_EMPTY ? n.empty : n.other;
}

// Estimates the ticks left from a phase onwards by the drain rounds and heated steps still ahead.
// With drains at 150 seconds, parameter 94 at 30 and 96 at 20, phase 1 gives 150 * 30 + 50 * 600 +
// 225 = 34725 and phase 13 gives (20 * 30 + 150) * 20 + 150 = 15150.
std::uint32_t descaling_duration(std::uint8_t phase)
{
    const auto p = [](int n) { return static_cast<long long>(parameter(n)); };
    const long long drains = p(250) * 2 + p(252) + p(251);
    long long result;
    if (phase >= 22)
        result = drains * 10 + 75;
    else if (phase >= 13)
        result = (p(96) * 30 + drains) * 20 + 150;
    else if (phase >= 9)
        result = ((p(94) + p(96)) * 30 + drains) * 20 + 150;
    else
        result = drains * 30 + (p(94) + p(96)) * 600 + 225;
    return ticks(result);
}

std::uint8_t drain_clean_shown_phase(std::uint8_t phase)
{
    return kDrainCleanShown[std::min<std::size_t>(phase, kDrainCleanShown.size() - 1)];
}

std::uint8_t descaling_shown_phase(std::uint8_t phase)
{
    return kDescalingShown[std::min<std::size_t>(phase, kDescalingShown.size() - 1)];
}
