// maintenance_requests.cpp - set and clear of the maintenance requests with
// the temporary overrides that block the boiler, the descaling interval and
// the ten-minute boiler hour count.
//
// maint_requests changes only here. While a blocking request stands, the
// temporary parameter overrides are active (cycle_flags 5.3) and the boiler
// is not usable (cycle_flags 3.2 clear).
#include "control/maintenance_requests.h"

#include "control/boiler.h"
#include "control/control_bits.h"

#include <algorithm>

// Collects request bits in one byte and turns those selected by maint_blocking_mask into a boiler
// block. service_request_set adds bits and can start the block; service_request_clear removes bits
// and then either lifts the block or starts one that was held back. count_boiler_hours feeds the
// early warning into service_request_set, while compute_descaling_interval works on its own from
// the water parameters.
std::uint8_t maint_requests = 0;
std::uint32_t descaling_interval = 333;

namespace {

void apply_overrides_and_block()
{
    // Flag 5.3 is tested before it is set, so a second blocking request does not apply the
    // overrides again before undo_overrides has run.
    if (!flag_test(cycle_flags, 5, 3))
        apply_temporary_overrides(static_cast<std::uint8_t>(parameter(47) + 1), parameter(235),
                                  static_cast<std::uint8_t>(parameter(218) + 1));
    flag_clear(cycle_flags, 3, 2);
    flag_set(cycle_flags, 5, 3);
}

} // namespace

std::uint8_t maint_blocking_mask()
{
    // 0x05 leaves out MAINT_DESCALE_HOURS, so with parameter 286 set that request is recorded
    // without blocking.
    std::uint8_t mask = parameter(286) != 0 ? 0x05 : 0x07;
    if (parameter(308) != 0)
        mask |= MAINT_ANY;
    return mask;
}

void service_request_set(std::uint8_t bits)
{
    if (parameter(46) != 0)
        return;
    // A request already due swallows its own early warning: with 0x02 standing, a call with 0x10
    // adds nothing.
    if (maint_requests & MAINT_DESCALE_HOURS)
        bits &= static_cast<std::uint8_t>(~MAINT_DESCALE_HOURS_SOON);
    if (maint_requests & MAINT_DESCALE_DATE)
        bits &= static_cast<std::uint8_t>(~MAINT_DESCALE_DATE_SOON);
    // Must be worked out before MAINT_ANY is added, since 0x41 would no longer equal MAINT_DRAIN.
    // A drain request alone during the daily check is recorded but does not block.
    const bool only_daily_drain = bits == MAINT_DRAIN && boiler_state == BOILER_DAILY_CHECK;
    // MAINT_ANY comes with these requests and counts as set by this call.
    if ((bits & (MAINT_DRAIN | MAINT_DESCALE_HOURS | MAINT_DESCALE_DATE)) && parameter(308) != 0)
        bits |= MAINT_ANY;
    maint_requests |= bits;
    if ((bits & maint_blocking_mask()) && !only_daily_drain && !flag_test(cycle_flags, 5, 4))
        apply_overrides_and_block();
}

void service_request_clear(std::uint8_t bits)
{
    maint_requests &= static_cast<std::uint8_t>(~bits);
    // MAINT_ANY goes with the last real request. From 0x43, clearing 0x01 leaves 0x42; clearing
    // 0x02 then leaves 0x40, which drops to 0.
    if ((bits == MAINT_DESCALE_DATE || bits == MAINT_DESCALE_HOURS || bits == MAINT_DRAIN) &&
        (maint_requests & (MAINT_DRAIN | MAINT_DESCALE_HOURS | MAINT_DESCALE_DATE)) == 0)
        maint_requests &= static_cast<std::uint8_t>(~MAINT_ANY);
    if ((maint_requests & maint_blocking_mask()) == 0) {
        if (flag_test(cycle_flags, 5, 3))
            undo_overrides();
        flag_set(cycle_flags, 3, 2);
        flag_clear(cycle_flags, 5, 3);
        flag_clear(cycle_flags, 5, 4);
    } else if (!flag_test(cycle_flags, 5, 3) && boiler_state == BOILER_READY) {
        apply_overrides_and_block();
        flag_clear(cycle_flags, 5, 4);
    }
}

void compute_descaling_interval()
{
    // Hardness above 50 matches no step below, so the present interval stays.
    long interval = static_cast<long>(descaling_interval);
    if (parameter(130) != 0 && parameter(128) != 0) {
        // With parameter 130 at 50 and parameter 128 at 10 this gives 500; results above 999 are
        // cut by the clamp.
        interval = static_cast<long>(parameter(130)) * 100 / parameter(128);
    } else {
        const int hardness = parameter(129);
        if (hardness < 7)
            interval = 166;
        else if (hardness <= 15)
            interval = 100;
        else if (hardness <= 25)
            interval = 60;
        else if (hardness <= 50)
            interval = 45;
    }
    descaling_interval = static_cast<std::uint32_t>(std::clamp<long>(interval, 0, 999));
}

void count_boiler_hours()
{
    BoilerCountersRow0 &row0 = machine_state.boiler_counters;
    const bool demo_descaling = parameter(142) != 0 && parameter(249) != 0 && parameter(46) == 0;
    if (!demo_descaling) {
        if (output_on(OUT_BOILER_HEAT_B)) {
            ++row0.ORE_BOILER_ON;
            ++row0.ORE_BOILER;
        }
        if ((maint_requests & (MAINT_DESCALE_DATE | MAINT_DESCALE_DATE_SOON)) == 0 && check_descaling_due() != 0 &&
            (maint_requests & (MAINT_DESCALE_HOURS | MAINT_DESCALE_HOURS_SOON)) == 0)
            service_request_set(MAINT_DESCALE_HOURS_SOON);
        return;
    }
    // Six counts make an hour: parameter 257 at 50 and a row 1 count of 1000 give 1300. The
    // counter then jumps to 1301, so the next call finds it past the target and does not save
    // again.
    const std::uint32_t target =
        static_cast<std::uint32_t>(std::max<int>(parameter(257), 0)) * 6u + machine_state.boiler_counters_row1.ORE_BOILER_ON;
    if (row0.ORE_BOILER < target) {
        row0.ORE_BOILER = target + 1;
        save_counters();
    }
    if (check_descaling_due() != 0)
        service_request_set(MAINT_DESCALE_HOURS_SOON);
}
