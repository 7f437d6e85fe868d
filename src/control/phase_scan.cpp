// phase_scan.cpp - the scan of the remaining phases, the probe targets of a
// phase and the counts made when a recipe is loaded.
//
// A core reading of PROBE_MISSING never counts as a reached target: the
// reached bits stay set once stored, so a missing probe must not set them.
#include "control/phase_scan.h"

#include "control/cycle_access.h"
#include "control/cycle_state.h"
#include "control/maintenance_requests.h"
#include "data/working_recipe.h"

#include <array>
#include <cstring>
#include <type_traits>

// Derives from the recipe's phases the flags and values that the rest of the control reads.
// scan_phase_table rebuilds them from the current phase onwards, and scan_phase_table_when_changed
// skips that work while a snapshot of inputs and results still matches. phase_probe_targets
// reports separately how far a phase's core targets are reached, building on the bits stored in
// probe_target_mask. count_recipe_phases sets the phase count and the holding targets, which
// advance_phase later relies on.
std::uint8_t core_probe_in_use = 0;

namespace {

// All three are needed: parameter 46 at zero, parameter 308 set and MAINT_ANY standing.
bool boiler_blocked_for_maintenance()
{
    return param_at(46) == 0 && (maint_requests & MAINT_ANY) != 0 && param_at(308) != 0;
}

std::uint8_t probe_kind(const PhaseSlot &phase) { return (phase.MODO_COT & MODE_MULTI_PROBE) ? 2 : 1; }

// A probe reading reaches a set-point taken as unsigned 16-bit.
bool reaches(std::int16_t reading, std::int16_t setpoint)
{
    if (reading == PROBE_MISSING)
        return false;
    // A stored set-point of -1 is read as 65535, which no 16-bit reading can reach.
    return static_cast<int>(reading) >= static_cast<int>(static_cast<std::uint16_t>(setpoint));
}

// Everything scan_phase_table reads, and what it leaves in the flags and
// values it sets, as the last scan found and left them.
struct ScanInputs {
    // A copy of the phases, not a reference, so that a later edit in the table shows up as a
    // difference.
    std::array<PhaseSlot, RECIPE_PHASES> phases;
    std::int16_t boiler_parameter;      // 46
    std::int16_t maintenance_parameter; // 308
    std::uint16_t auto_step_type;
    std::uint8_t operating_mode, preheat_cycle, current_phase, maint_any;
    std::uint8_t control_flags_1, cycle_flags_5, level_mode, level_core_target_min;
    // Left by the scan.
    std::array<std::uint8_t, 4> kept_flags; // cycle_flags bytes 0, 2, 3 under kScanFlagMasks
    std::uint8_t core_probe_in_use, recipe_open_ended;
};
// memcmp also compares padding, whose bytes may differ between equal values. A new member that
// brings in padding fails here and has to be placed so that the gap closes.
static_assert(std::has_unique_object_representations_v<ScanInputs>);

// The bits of cycle_flags bytes 0 to 3 that the scan sets or clears.
constexpr std::array<std::uint8_t, 4> kScanFlagMasks = {
    CF_OPEN_ENDED.mask, 0, static_cast<std::uint8_t>(CF_NO_STEAM.mask | CF_HUMIDITY_USED.mask),
    static_cast<std::uint8_t>(CF_BOILER_WANTED.mask | CF_FAN_PULSE_PHASE.mask)};
// The masks are indexed by flag byte, so a flag moved to another byte must move in the table too.
// The zero entry stands for byte 1, which the scan does not touch.
static_assert(CF_OPEN_ENDED.byte == 0 && CF_NO_STEAM.byte == 2 && CF_HUMIDITY_USED.byte == 2 &&
              CF_BOILER_WANTED.byte == 3 && CF_FAN_PULSE_PHASE.byte == 3);

ScanInputs scan_inputs_now()
{
    ScanInputs in{};
    in.phases = working_recipe.recipe_phases;
    in.boiler_parameter = param_at(46);
    in.maintenance_parameter = param_at(308);
    in.auto_step_type = auto_step_in_use().type;
    in.operating_mode = operating_mode;
    in.preheat_cycle = preheat_cycle;
    in.current_phase = current_phase;
    in.maint_any = static_cast<std::uint8_t>(maint_requests & MAINT_ANY);
    in.control_flags_1 = static_cast<std::uint8_t>(control_flags[1] & CTL1_MANUAL_SPRAY);
    in.cycle_flags_5 = static_cast<std::uint8_t>(cycle_flags[CF_MAINT_OVERRIDE.byte] & CF_MAINT_OVERRIDE.mask);
    in.level_mode = level_mode;
    in.level_core_target_min = level_core_target_min;
    // The results are part of the snapshot, so a scan flag changed by other code also leads to a
    // new scan.
    for (std::size_t b = 0; b < kScanFlagMasks.size(); ++b)
        in.kept_flags[b] = static_cast<std::uint8_t>(cycle_flags[b] & kScanFlagMasks[b]);
    in.core_probe_in_use = core_probe_in_use;
    in.recipe_open_ended = recipe_open_ended;
    return in;
}

bool scanned_once = false;
ScanInputs last_scan{};

} // namespace

void scan_phase_table_when_changed()
{
    const ScanInputs now = scan_inputs_now();
    if (scanned_once && std::memcmp(&now, &last_scan, sizeof now) == 0)
        return;
    scan_phase_table();
    // Taken again after the scan, because the scan changes its own inputs: it sets flags and may
    // rewrite phases to convection. Keeping the earlier snapshot would make the next call see a
    // difference and scan once more.
    last_scan = scan_inputs_now();
    scanned_once = true;
}

void scan_phase_table()
{
    recipe_open_ended = 0;
    core_probe_in_use = 0;
    clear_cycle_flag(CF_OPEN_ENDED);
    // Starts from no steam, and a phase that needs steam clears it again below. In modes above 19
    // the flag keeps its former value at this point.
    if (operating_mode <= 19)
        set_cycle_flag(CF_NO_STEAM);
    clear_cycle_flag(CF_HUMIDITY_USED);
    clear_cycle_flag(CF_FAN_PULSE_PHASE);

    // During preheating the automatic step decides, not the recipe: a type with bit 0 clear uses
    // steam. The return skips the phases and the boiler request.
    if (preheat_cycle != 0) {
        if ((auto_step_in_use().type & 0x01) == 0)
            clear_cycle_flag(CF_NO_STEAM);
        core_probe_in_use = 0;
        set_cycle_flag(CF_OPEN_ENDED);
        return;
    }

    // Covers the whole table, including phases already done, unlike the loop below, which starts
    // at the current phase and stops at the first empty one.
    for (int n = 1; n <= RECIPE_PHASES; ++n)
        if (phase_table[static_cast<std::size_t>(n)].MODO_COT & MODE_FAN_PULSE)
            set_cycle_flag(CF_FAN_PULSE_PHASE);

    if (current_phase != 0) {
        const bool blocked = boiler_blocked_for_maintenance();
        for (int n = clamp_phase(current_phase); n <= RECIPE_PHASES; ++n) {
            PhaseSlot &phase = phase_table[static_cast<std::size_t>(n)];
            if (phase.MODO_COT == 0)
                break;
            // The working phase itself is changed, so it stays on convection after the request is
            // cleared until something writes it again. Doing this before the mode is read keeps
            // the phase from counting as a steam phase.
            if (blocked && (phase.MODO_COT & (MODE_COMBI | MODE_STEAM))) {
                phase.MODO_COT = static_cast<std::uint16_t>((phase.MODO_COT & ~MODE_MASK) | MODE_CONVECTION);
                if (phase.SET_UMIDITA != 0)
                    phase.SET_UMIDITA = 0;
            }
            // The last remaining phase with a core target decides: a single-probe phase 2 followed
            // by a multi-probe phase 4 gives 2.
            if (phase.SET_SPILLONE != 0)
                core_probe_in_use = probe_kind(phase);
            if (phase.SET_TIMER == PHASE_NO_TIME_LIMIT)
                set_cycle_flag(CF_OPEN_ENDED);
            if (phase.SET_UMIDITA != 0 || ctl_flag(1, CTL1_MANUAL_SPRAY))
                set_cycle_flag(CF_HUMIDITY_USED);
            const std::uint16_t mode = phase.MODO_COT & MODE_MASK;
            if (mode != 0 && mode != MODE_CONVECTION)
                clear_cycle_flag(CF_NO_STEAM);
        }
    }

    if (!cycle_flag(CF_NO_STEAM) && param_at(46) == 0 && !cycle_flag(CF_MAINT_OVERRIDE))
        set_cycle_flag(CF_BOILER_WANTED);
    // Comes after the loop so that in level mode the probe kind of phase 1 replaces the one found
    // there, and before recipe_open_ended, which depends on it.
    if (level_mode != 0 && level_core_target_min != 255)
        core_probe_in_use = probe_kind(phase_table[1]);
    recipe_open_ended = (cycle_flag(CF_OPEN_ENDED) || core_probe_in_use != 0) ? 1 : 0;
}

// Returns the stored low bits plus those reached now, with 0x80 once the whole target is met. It
// does not store anything itself; outside a cycle, or for a phase without a core target, it
// returns 0.
std::uint8_t phase_probe_targets(std::uint8_t n)
{
    const std::uint8_t m = probe_target_mask & 0x0f;
    if (run_state == RUN_IDLE || n < 1 || n > RECIPE_PHASES)
        return 0;
    const PhaseSlot &phase = phase_table[n];
    if (phase.SET_SPILLONE == 0)
        return 0;
    if (!(phase.MODO_COT & MODE_MULTI_PROBE))
        return (reaches(core_temp, phase.SET_SPILLONE) || (m & 0x01)) ? 0x81 : m;

    // The set-point table starts at 0 while phases count from 1. A zero second set-point means
    // that the first point alone completes the target.
    const std::int16_t sp1 = recipe_probe_setpoints[static_cast<std::size_t>(n - 1)][0];
    const bool point0 = reaches(multiprobe_temps[0], phase.SET_SPILLONE) || (m & 0x01);
    const bool point1_free = sp1 == 0;
    const bool point1 = (!point1_free && reaches(multiprobe_temps[1], sp1)) || (m & 0x02);
    std::uint8_t result = m;
    if (point0)
        result |= 0x01;
    if (point1)
        result |= 0x02;
    // The points need not be reached together. With set-points 65 and 70, readings 66 and 68 give
    // 0x01; once that is stored, readings 64 and 70 give 0x83.
    if (point0 && (point1 || point1_free))
        result |= 0x80;
    return result;
}

void count_recipe_phases()
{
    int count = 0;
    // The bound is tested first, so a full table ends the count without a read past the last
    // phase.
    while (count < RECIPE_PHASES && phase_table[static_cast<std::size_t>(count + 1)].MODO_COT != 0)
        ++count;
    recipe_phase_count = static_cast<std::uint8_t>(count);
    finish_option = holding_nibble();
    switch (finish_option) {
    case 0:
    case 1:
        holding_chamber_target = param_at(110);
        break;
    case 2:
        holding_chamber_target = param_at(111);
        break;
    default: // 3, and options outside the table
        holding_chamber_target = param_at(112);
        break;
    }
    // The core target comes from the last phase; an empty recipe gets 0 instead of a read of slot
    // 0.
    holding_core_target = count > 0 ? phase_table[static_cast<std::size_t>(count)].SET_SPILLONE : 0;
}
