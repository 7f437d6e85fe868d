// board_status.cpp - a valid status reply turned into the oven's process image.
//
// Runs once per pass from the receive step. Only a reply that the link has
// taken as valid is decoded; it is read from the zero-filled copy, so a short
// reply never reads stale bytes. A received input word changes board_inputs
// only with the third consecutive reply that carries it.
#include "control/board_status.h"

#include "control/alarm_detect.h"
#include "control/cycle_state.h"
#include "control/relay_link.h"
#include "control/tick_service.h"
#include "data/machine_state.h"
#include "data/param_store.h"
#include "data/working_recipe.h"
#include "frame/input_devices.h"
#include "frame/program_frame.h"

#include <algorithm>

// Turns a pending relay board reply into shared globals that hold until the next one: probe
// temperatures, debounced inputs, key code and burner feedback. decode_board_status is the entry
// point and fixes the order: offset filter, key handling, probes, demo values or maxima, inputs,
// then the core minimum. Probes come before the demo values and maxima because both start from the
// temperatures just stored. Input edges are found against the old board_inputs, so that word is
// replaced last.
std::int16_t components_temp = 0;
std::int16_t aux_probe_temp = 0;
std::array<std::int16_t, 4> core_point_temps{};
std::int16_t chamber_temp = 0;
std::int16_t boiler_temp = 0;
std::int16_t quench_temp = 0;
std::int16_t components_temp_raw = 0;
std::int16_t core_temp = 0;
std::array<std::int16_t, 4> multiprobe_temps{};
std::int32_t chamber_offset_filter = 0;

std::uint16_t board_inputs = BOARD_INPUTS_START;
std::uint16_t last_raw_inputs = 0;
// Starts above the usual 1, so a first word equal to the initial last_raw_inputs of 0 is taken
// only with the sixth reply.
std::uint8_t input_stable_count = 5;
std::uint8_t input1_event = 0;
std::uint8_t level_settle_count = 0;
std::uint8_t level_change_count = 0;
std::uint8_t input_settle_countdown = INPUT_SETTLE_START_TICKS;
std::uint8_t end_input_window = 0;

std::array<std::uint16_t, 4> burner_fan_feedback{};
std::uint8_t burner_status = 0;
std::uint8_t board_status_byte = 0;
std::uint8_t board_revision = 0;
std::uint16_t board_version = 0;
std::uint8_t setup_reply_seen = 0;

namespace {

// cycle_flags bits the decoder sets.
constexpr std::uint8_t CF2_DOOR_CHANGED = 0x40;
constexpr std::uint8_t CF5_DOOR_CLOSED_NOW = 0x04; // the door was closed in this pass (it was open before)
constexpr std::uint8_t CF5_INPUTS_ACCEPTED = 0x80;
constexpr std::uint8_t CF7_INPUT0_CHANGED = 0x20;
constexpr std::uint8_t CF7_INPUT0_STATE = 0x80;
constexpr std::uint8_t kEndInputWindowTicks = 30;
constexpr std::uint8_t kLevelSettleTicks = 15;
constexpr std::uint8_t kRunEnd = 6;

// Where each probe slot goes and the parameter of its offset (0: none; the
// chamber's offset is the filtered one).
struct ProbeSlot {
    std::int16_t *value;
    int offset_param;
};
constexpr int kChamberSlot = 6;
const std::array<ProbeSlot, PROBE_SLOTS> probe_slot_table = {{
    {&components_temp, 0},
    {&aux_probe_temp, 92},
    {&core_point_temps[0], 91},
    {&core_point_temps[1], 91},
    {&core_point_temps[2], 91},
    {&core_point_temps[3], 91},
    {&chamber_temp, 0},
    {&boiler_temp, 89},
    {&quench_temp, 90},
}};

// a / 10 rounded half away from zero (both divisions truncate towards zero).
int tenths_to_whole(int tenths) { return tenths >= 0 ? (tenths + 5) / 10 : (tenths - 5) / 10; }

std::int16_t chamber_offset()
{
    const std::int32_t f = chamber_offset_filter;
    return static_cast<std::int16_t>(f >= 0 ? (f + 50) / 100 : (f - 50) / 100);
}

void advance_offset_filter()
{
    // shown_phase is limited to the last table entry before it is used as an index.
    const std::size_t shown = std::min<std::size_t>(shown_phase, phase_table.size() - 1);
    const int o = (phase_table[shown].MODO_COT & 0x04) ? param(149) : param(88);
    // Each step moves the filter a fiftieth of the way towards 100 times the offset. For an offset
    // of 5 it goes 0, 10, 19 and so on, and stops at 451 because the division truncates;
    // chamber_offset still rounds that to 5.
    chamber_offset_filter = (49 * chamber_offset_filter + 100 * o) / 50;
}

void decode_probes(const std::array<std::uint8_t, RELAY_FRAME_MAX> &r)
{
    const bool celsius = param(76) != 0;
    for (int s = 0; s < PROBE_SLOTS; ++s) {
        const std::size_t at = STATUS_PROBES + 2 * static_cast<std::size_t>(s);
        const auto raw = static_cast<std::int16_t>((r[at] << 8) | r[at + 1]);
        if (s == 0)
            components_temp_raw = static_cast<std::int16_t>(raw - PROBE_RAW_BIAS);
        const ProbeSlot &slot = probe_slot_table[static_cast<std::size_t>(s)];
        const std::int16_t v = probe_from_raw(raw, celsius);
        // The marker is stored without an offset, since adding one would turn it into an ordinary
        // number.
        if (v == PROBE_MISSING) {
            *slot.value = PROBE_MISSING;
            continue;
        }
        const int offset = s == kChamberSlot ? chamber_offset() : (slot.offset_param ? param(slot.offset_param) : 0);
        *slot.value = static_cast<std::int16_t>(v + offset);
    }
}

void demo_probes()
{
    // Needs the components_temp that decode_probes has just stored: with 30 there, the core points
    // read 40 and the chamber, boiler and quench 80.
    const auto plus = [](int d) { return static_cast<std::int16_t>(components_temp + d); };
    core_point_temps.fill(plus(10));
    core_temp = plus(10);
    aux_probe_temp = components_temp;
    chamber_temp = boiler_temp = quench_temp = plus(50);
}

void record_maximum(int entry, std::int16_t value)
{
    ProbeMaximum &m = machine_state.probe_maxima[static_cast<std::size_t>(entry)];
    // PROBE_MISSING is the largest int16; recorded once, it could not be exceeded by a real
    // reading.
    if (value == PROBE_MISSING || value <= m.MAX_REL)
        return;
    m.MAX_REL = value;
    if (m.MAX_REL > m.MAX_ASS)
        m.MAX_ASS = m.MAX_REL;
    max_probe_dirty |= std::uint32_t{1} << entry;
}

void accept_inputs(std::uint16_t w)
{
    // A differing word restarts the count at 1. The second equal reply lowers it to 0 and the
    // third gets past both tests; one deviating reply starts this over.
    if (w != last_raw_inputs) {
        last_raw_inputs = w;
        input_stable_count = 1;
        return;
    }
    if (input_stable_count != 0) {
        --input_stable_count;
        return;
    }
    const std::uint16_t n = static_cast<std::uint16_t>(w ^ INPUT_WORD_XOR);
    const std::uint16_t changed = static_cast<std::uint16_t>(n ^ board_inputs);
    if (changed & INPUT_DETERGENT_MISSING) {
        // Once the settle time after start-up is over, an accepted change in either direction
        // toggles the state bit. Before that, a change only forces the bit to 0.
        if (input_settle_countdown == 0) {
            cycle_flags[7] |= CF7_INPUT0_CHANGED;
            cycle_flags[7] ^= CF7_INPUT0_STATE;
            if (buzzer_command == 0 && param(287) != 0 && run_state == kRunEnd)
                buzzer_command |= BUZZER_KEY_CLICK;
        } else {
            cycle_flags[7] &= static_cast<std::uint8_t>(~CF7_INPUT0_STATE);
        }
    }
    if (!(cycle_flags[7] & CF7_INPUT0_STATE))
        end_input_window = kEndInputWindowTicks;
    if (changed & INPUT_LEVEL_UPPER) {
        level_settle_count = kLevelSettleTicks;
        level_change_count = static_cast<std::uint8_t>(level_change_count + 1);
    }
    if (changed & INPUT_DOOR_CLOSED) {
        cycle_flags[2] |= CF2_DOOR_CHANGED;
        // board_inputs still holds the old word here, so a changed door bit that was 0 means the
        // door has just closed.
        if (!(board_inputs & INPUT_DOOR_CLOSED))
            cycle_flags[5] |= CF5_DOOR_CLOSED_NOW;
        input1_event = 1;
    }
    cycle_flags[5] |= CF5_INPUTS_ACCEPTED;
    board_inputs = n;
    // With 1 here a steady word is accepted again on every second reply. It then has no changed
    // bits but still sets CF5_INPUTS_ACCEPTED.
    input_stable_count = 1;
}

void update_core()
{
    // Starting from the largest int16 lets a valid point win over a missing one; the result is
    // PROBE_MISSING only when all four points are missing.
    std::int16_t lowest = PROBE_MISSING;
    for (std::int16_t t : core_point_temps)
        lowest = std::min(lowest, t);
    core_temp = lowest;
    multiprobe_temps[0] = std::min(core_point_temps[0], core_point_temps[3]);
    multiprobe_temps[1] = std::min(core_point_temps[2], core_point_temps[1]);
    multiprobe_temps[2] = 0;
    multiprobe_temps[3] = 0;
}

} // namespace

std::int16_t probe_from_raw(std::int16_t raw, bool celsius)
{
    if (raw == PROBE_MISSING)
        return PROBE_MISSING;
    // A raw 450 is 250 tenths: 25 in Celsius, or 250 * 9 / 5 + 320 = 770 tenths, so 77, in
    // Fahrenheit.
    const int t = raw - PROBE_RAW_BIAS;
    if (celsius)
        return static_cast<std::int16_t>(tenths_to_whole(t));
    return static_cast<std::int16_t>(tenths_to_whole(t * 9 / 5 + 320));
}

void take_board_key(std::uint8_t code)
{
    board_key_raw = code;
    board_key_detect();
    board_key_process();
}

void decode_board_status()
{
    // Stands before the pending test so that the filter keeps its tick rate when no reply has
    // arrived.
    if (tick_flags[0] & TICK_EVENT)
        advance_offset_filter();
    if (!(relay_link_flags & LINK_REPLY_PENDING))
        return;
    const std::array<std::uint8_t, RELAY_FRAME_MAX> r = relay_reply; // zero-filled behind the reply
    const bool setup_reply = r[1] == RELAY_MSG_SETUP_REPLY;
    if (setup_reply && setup_reply_seen == 0)
        setup_reply_seen = 1;
    for (std::size_t i = 0; i < 4; ++i)
        burner_fan_feedback[i] = static_cast<std::uint16_t>(r[STATUS_BURNER_FANS + i] * 30);
    burner_status = r[STATUS_BURNER_STATUS];
    if (!setup_reply)
        board_status_byte = r[STATUS_BOARD_STATUS];
    board_version = 301;
    board_revision = r[STATUS_BOARD_REVISION];
    // Keys are handled before this reply's probes and inputs are decoded, so the temperatures and
    // board_inputs are still those from earlier replies.
    take_board_key(r[STATUS_KEY_CODE]);
    // Makes each reply count once; otherwise accept_inputs would take several passes over one
    // reply for consecutive replies.
    relay_link_flags &= static_cast<std::uint8_t>(~LINK_REPLY_PENDING);

    decode_probes(r);
    std::uint16_t w = static_cast<std::uint16_t>(r[STATUS_INPUTS_LOW] | (r[STATUS_INPUTS_HIGH] << 8));
    // Maxima are recorded only in the other branch, which keeps the invented temperatures out of
    // the stored records.
    if (param(142) != 0) {
        demo_probes();
        w |= 0x0002; // the door reads closed
    } else {
        record_maximum(MAX_ENTRY_CHAMBER, chamber_temp);
        record_maximum(MAX_ENTRY_BOILER, boiler_temp);
        record_maximum(MAX_ENTRY_QUENCH, quench_temp);
        record_maximum(MAX_ENTRY_ELECTRONICS, components_temp);
    }
    accept_inputs(w);
    update_core();
}
