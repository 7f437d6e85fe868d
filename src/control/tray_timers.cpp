// tray_timers.cpp - reset, normalisation, countdown and core test of the
// tray timers, and the preheat step of a user recipe.
//
// The level count comes from a parameter or from the level page and is
// clamped to the twenty level records; the multi-probe point of a level
// (flag bits 12 to 15) is clamped to the four multi-probe values. The
// watchdog is kicked once per record.
#include "control/tray_timers.h"

#include "control/control_bits.h"
#include "control/tick_service.h"
#include "frame/device_helpers.h"
#include "screen/screen_kit.h"

#include <algorithm>
#include <cstring>

// Runs a timer or a core target for each tray level and turns what happens into one event byte for
// the caller. reset_level_timers reloads the levels from their targets, normalise_level_timers
// turns staggered targets into loading waits, and level_timers_tick counts the minutes and tests
// the core readings. They share the flags and remaining time of level_records, with level_count as
// the common bound. compute_auto_step_target stands apart: it derives the preheat step from phase
// 1 of a recipe.
std::int16_t level_tick_minute = 0;
std::array<std::uint8_t, 8> level_probe_snapshot{};
std::uint8_t level_finished = 0;
std::array<AutoStepRecord, 10> auto_steps{};
std::uint8_t auto_step_index = 0;

namespace {

void kick() { (void)watchdog_command(WATCHDOG_KICK); }

// Compares the minute last handled with the cycle's minute, so several calls within one minute
// count only once. level_tick_minute is not updated in level_timers_tick; the caller has to do
// that after the call, or the levels would lose a minute on each call.
bool counts_down(const LevelRecord &level) { return level.remaining != 0 && level_tick_minute != cycle_elapsed_minutes; }

std::array<std::uint8_t, 8> probe_bytes()
{
    std::array<std::uint8_t, 8> bytes{};
    static_assert(sizeof(multiprobe_temps) == bytes.size());
    std::memcpy(bytes.data(), multiprobe_temps.data(), bytes.size());
    return bytes;
}

std::int16_t probe_of(const LevelRecord &level)
{
    const std::size_t point = std::min<std::size_t>((level.flags & LEVEL_PROBE_POINT_MASK) >> 12, multiprobe_temps.size() - 1);
    return multiprobe_temps[point];
}

// Folds the events of one call into a byte: the first level gives the number, and later ones can
// only add the other-half bit.
struct EventSummary {
    std::uint8_t value = 0;
    int first = -1;

    void add(int level)
    {
        buzzer_request = BUZZER_NOTICE;
        // Makes the tick service find its counter at 0 in the next one-second part, so the
        // thirty-second flag follows the event promptly.
        thirty_second_countdown = 0;
        if (first < 0) {
            first = level;
            value = static_cast<std::uint8_t>((level & 0x3f) + LEVEL_EVENT_FIRST);
            return;
        }
        // With the twenty-level layout and a first event at level 2, level 12 (difference 10) sets
        // the bit and level 11 (difference 9) does not.
        const bool other_half = parameter(235) > 200 ? level - first > 9 : level - first >= level_count();
        if (other_half)
            value |= LEVEL_EVENT_OTHER_HALF;
    }
};

} // namespace

std::uint16_t auto_step_flags() { return current_auto_step().type; }

int level_count()
{
    // Any parameter above 200 gives at least 20 after the division and is clamped to the twenty
    // records; otherwise the page's own count applies.
    const int n = parameter(235) > 200 ? parameter(235) / 10 : paged_list.count;
    return std::clamp(n, 0, LEVEL_RECORDS);
}

void reset_level_timers()
{
    level_core_target_max = 0;
    // The limits start inverted so that the first core level sets both. If there is none, 255
    // remains, which level_timers_tick reads as nothing to test.
    level_core_target_min = 255;
    const int n = level_count();
    for (int i = 0; i < n; ++i) {
        kick();
        LevelRecord &level = level_records[static_cast<std::size_t>(i)];
        level.remaining = level.target;
        if (level.flags & LEVEL_CORE_PROBE) {
            if (level.target > static_cast<std::int16_t>(level_core_target_max))
                level_core_target_max = static_cast<std::uint8_t>(level.target & 0xff);
            if (level.target < static_cast<std::int16_t>(level_core_target_min))
                level_core_target_min = static_cast<std::uint8_t>(level.target & 0xff);
        }
        level.flags &= LEVEL_RESET_KEEP;
    }
}

// Gives each staggered level not yet loaded a wait that lets all of them finish together: with a
// longest time of 60, a 45-minute level waits 15 and the 60-minute one waits 0.
std::int16_t normalise_level_timers()
{
    const int n = level_count();
    const bool idle = run_state == RUN_IDLE;
    std::int16_t longest = 0;
    if (idle) {
        for (int i = 0; i < n; ++i) {
            const LevelRecord &level = level_records[static_cast<std::size_t>(i)];
            if ((level.flags & LEVEL_STAGGERED) && level.target > longest)
                longest = level.target;
        }
    } else {
        // During a run the longest time comes from the stored value, so the reference for the
        // waits does not shift when records change.
        longest = static_cast<std::int16_t>(level_longest_time);
    }
    for (int i = 0; i < n; ++i) {
        kick();
        LevelRecord &level = level_records[static_cast<std::size_t>(i)];
        if (idle)
            level.flags &= LEVEL_NORMALISE_KEEP;
        if ((level.flags & LEVEL_STAGGERED) && !(level.flags & LEVEL_LOADED))
            level.remaining = static_cast<std::int16_t>(longest - level.target);
    }
    return longest;
}

std::uint8_t level_timers_tick()
{
    level_finished = 0;
    EventSummary events;
    const int n = level_count();
    for (int i = 0; i < n; ++i) {
        kick();
        LevelRecord &level = level_records[static_cast<std::size_t>(i)];
        const std::uint16_t f = level.flags;
        if (f & LEVEL_EXCLUDED)
            continue;
        if (!(f & LEVEL_TIMER) && (f & LEVEL_STAGGERED)) {
            // Synchronised: first the wait, then (started) the cooking time.
            if (counts_down(level))
                --level.remaining;
            if (level.remaining == 0 && (f & LEVEL_LOADED)) {
                // The flags are replaced, not added to, which takes the level out of its loaded
                // state. The target is put back as the remaining time.
                level.flags = LEVEL_SYNC_FINISHED;
                level.remaining = level.target;
                level_finished = 1;
                events.add(i);
            } else if (level.remaining == 0 && !(f & (LEVEL_LOAD_NOW | LEVEL_DONE))) {
                // The wait stays at 0 until the tray is loaded; this flag keeps the same event
                // from being reported on each call.
                level.flags |= LEVEL_LOAD_NOW;
                events.add(i);
            }
        } else if ((f & LEVEL_TIMER) && !(f & (LEVEL_DONE | LEVEL_STOPPED))) {
            if (counts_down(level))
                --level.remaining;
            if (level.remaining == 0) {
                level.flags |= LEVEL_DONE;
                level.remaining = level.target;
                events.add(i);
            }
        }
    }

    const std::array<std::uint8_t, 8> readings = probe_bytes();
    // Core targets are tested only when a probe byte has changed since the snapshot, level timers
    // are not selected and at least one core level exists.
    if (readings != level_probe_snapshot && !cycle_flag(CF_LEVEL_TIMERS) && level_core_target_min != 255) {
        const bool multi = (phase_table[1].MODO_COT & MODE_MULTI_PROBE) != 0;
        for (int i = 0; i < n; ++i) {
            LevelRecord &level = level_records[static_cast<std::size_t>(i)];
            // Flags are read again because the first loop may have set the done bit.
            const std::uint16_t f = level.flags;
            if (!(f & LEVEL_CORE_PROBE) || (f & (LEVEL_EXCLUDED | LEVEL_DONE | LEVEL_STOPPED)))
                continue;
            const std::int16_t reading = multi ? probe_of(level) : core_temp;
            if (level.target <= reading) {
                level.flags |= LEVEL_DONE;
                level.remaining = level.target;
                events.add(i);
            }
        }
    }
    return events.value;
}

void compute_auto_step_target()
{
    if (recipe_from_builder != 0)
        return;
    AutoStepRecord &step = current_auto_step();
    const PhaseSlot &first = phase_table[1];
    // Phase 1's cooking mode: a combi phase is preheated as combi (2), a
    // convection or steam phase as convection (1); an empty phase 1 gives 0.
    const std::uint16_t mode = first.MODO_COT & MODE_MASK;
    step.type = mode == 0 ? 0 : (mode == MODE_COMBI ? 2 : 1);
    int v = first.SET_CAMERA;
    if (first.MODO_COT & MODE_DELTA_T) {
        const int sum = first.SET_CAMERA + core_temp;
        // The set point is relative to the core here, with parameter 181 as the floor. With 30 set
        // and a floor of 100, a core of 50 gives 100 and a core of 90 gives 120. A missing probe
        // also gives the floor.
        v = (core_temp == PROBE_MISSING || sum <= parameter(181)) ? parameter(181) : sum;
    }
    // Parameter 206 is a percentage added for preheating: 180 with 10 gives 198. The limit for the
    // step type follows, so a limit of 190 would win; type 0 has no such limit.
    int value = v + parameter(206) * v / 100;
    if (step.type == 1)
        value = std::min<int>(value, parameter(16));
    else if (step.type == 2)
        value = std::min<int>(value, parameter(41));
    step.value = static_cast<std::int16_t>(std::clamp(value, -32768, 32767));
}
