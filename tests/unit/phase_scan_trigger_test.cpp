// The superloop's phase scan, which runs only when something it reads or
// keeps has changed: after every kind of change it must leave exactly what a
// full scan of the same state leaves.
#include "cycle_world.h"

#include <array>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace {

// What the scan decides: its flags, its two values and the phases it may rewrite.
struct ScanResult {
    bool open_ended, no_steam, humidity, boiler_wanted, fan_pulse;
    std::uint8_t core_probe, open_end_value;
    std::array<PhaseSlot, RECIPE_PHASES> phases;

    bool operator==(const ScanResult &o) const
    {
        // The phases are compared byte by byte, so a difference in a field that the scan was not
        // expected to touch fails as well.
        return open_ended == o.open_ended && no_steam == o.no_steam && humidity == o.humidity &&
               boiler_wanted == o.boiler_wanted && fan_pulse == o.fan_pulse && core_probe == o.core_probe &&
               open_end_value == o.open_end_value &&
               std::memcmp(phases.data(), o.phases.data(), sizeof phases) == 0;
    }
};

ScanResult result_now()
{
    // The values fill the fields by position. Five of them are bools, so swapping two would still
    // compile and would only mislead whoever reads a failure.
    return {cycle_flag(CF_OPEN_ENDED), cycle_flag(CF_NO_STEAM), cycle_flag(CF_HUMIDITY_USED),
            cycle_flag(CF_BOILER_WANTED), cycle_flag(CF_FAN_PULSE_PHASE), core_probe_in_use, recipe_open_ended,
            working_recipe.recipe_phases};
}

// What a full scan of the present state leaves; the state is put back afterwards.
ScanResult full_scan_result()
{
    // Whatever the scan may write is saved here. cycle_flags is kept whole because the five flags
    // are part of it.
    const auto phases = working_recipe.recipe_phases;
    const auto flags = cycle_flags;
    const std::uint8_t probe = core_probe_in_use, open_end = recipe_open_ended;
    scan_phase_table();
    // Taken before the state is put back; afterwards the result of the scan would be lost.
    const ScanResult r = result_now();
    // Without this restore the full scan would already have left the right answer in place, and
    // scan_phase_table_when_changed() could skip its work wrongly and still pass. A new output of
    // the scan must therefore be added here as well as to ScanResult.
    working_recipe.recipe_phases = phases;
    cycle_flags = flags;
    core_probe_in_use = probe;
    recipe_open_ended = open_end;
    return r;
}

class PhaseScanTrigger : public CycleTest {};

} // namespace

TEST_F(PhaseScanTrigger, EveryChangeGivesWhatAFullScanGives)
{
    // Parameter 46 at 0 stands for an oven with a boiler; a later step sets it to 1 and back.
    set_param(46, 0);
    set_recipe({{MODE_CONVECTION, 180, 0, 20}, {MODE_CONVECTION, 160, 0, 10}, {MODE_CONVECTION, 150, 0, 5}});
    current_phase = 1;
    struct Step {
        const char *what;
        std::function<void()> change;
    };
    // The steps build on each other: the edits to phase 3 need the steam recipe and the current
    // phase set before them, so moving a step changes what the later ones test. They touch inputs
    // of the scan, such as the phase, the mode and parameters, and also its own outputs, which
    // another task may overwrite and which the scan must then put right.
    const Step steps[] = {
        {"nothing changed", [] {}},
        {"a new recipe with steam", [] { set_recipe({{MODE_CONVECTION}, {MODE_STEAM, 100, 0, 10}, {MODE_COMBI, 160, 0, 10, 40}}); }},
        {"the next phase runs", [] { current_phase = 2; }},
        {"the last phase runs", [] { current_phase = 3; }},
        {"a phase loses its time limit", [] { phase_table[3].SET_TIMER = PHASE_NO_TIME_LIMIT; }},
        {"a core target is edited in", [] { phase_table[3].SET_SPILLONE = 70; }},
        {"a multi-point probe", [] { phase_table[3].MODO_COT |= MODE_MULTI_PROBE; }},
        {"humidity edited out", [] { phase_table[3].SET_UMIDITA = 0; }},
        {"an earlier phase gets the fan pulse", [] { phase_table[1].MODO_COT |= MODE_FAN_PULSE; }},
        {"the manual spray", [] { set_ctl_flag(1, CTL1_MANUAL_SPRAY); }},
        {"the manual spray off", [] { clear_ctl_flag(1, CTL1_MANUAL_SPRAY); }},
        {"back to the first phase", [] { current_phase = 1; }},
        {"a washing program", [] { operating_mode = 21; }},
        {"no special context", [] { operating_mode = 0; }},
        {"an oven without a boiler", [] { set_param(46, 1); }},
        {"an oven with a boiler", [] { set_param(46, 0); }},
        {"the boiler wanted flag cleared by another task", [] { clear_cycle_flag(CF_BOILER_WANTED); }},
        {"the no-steam flag set by another task", [] { set_cycle_flag(CF_NO_STEAM); }},
        {"the core probe value changed by another task", [] { core_probe_in_use = 0; }},
        {"the open end changed by another task", [] { recipe_open_ended = 0; }},
        {"the maintenance override", [] { set_cycle_flag(CF_MAINT_OVERRIDE); }},
        {"the maintenance override off", [] { clear_cycle_flag(CF_MAINT_OVERRIDE); }},
        {"maintenance asked, the boiler not yet blocked", [] { maint_requests = MAINT_ANY; }},
        {"maintenance blocks the boiler", [] { set_param(308, 1); }},
        {"the request cleared", [] { maint_requests = 0; }},
        {"a level cooking with a core target", [] {
             // Both values are set in one step, since the core target belongs to a level cooking;
             // the next step takes the target away with 255 while the level mode stays on.
             level_mode = 1;
             level_core_target_min = 60;
         }},
        {"the level's target gone", [] { level_core_target_min = 255; }},
        {"a preheat cycle", [] { preheat_cycle = 1; }},
        {"another automatic step", [] {
             // Falls back to entry 0 when the index lies outside the table. Flipping the lowest
             // bit makes the type differ from its old value, whatever that was.
             auto_steps[auto_step_index < auto_steps.size() ? auto_step_index : 0].type ^= 0x01;
         }},
        {"the preheat over", [] { preheat_cycle = 0; }},
        {"phase 0 at rest", [] { current_phase = 0; }},
        {"nothing changed again", [] {}},
    };
    // A first call lets the trigger take note of the starting state, so the step without a change
    // really tests a pass with nothing to do.
    scan_phase_table_when_changed();
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        // The expected result is worked out before the triggered scan runs. The other way round,
        // it would start from a state that the scan had already corrected.
        const ScanResult want = full_scan_result();
        scan_phase_table_when_changed();
        EXPECT_TRUE(result_now() == want);
    }
}
