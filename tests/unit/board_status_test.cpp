// Decoding of the board's status replies: probes, offsets and units, the input
// word with its three-in-a-row rule, maxima, keys and the board bytes.
#include "control/alarm_detect.h"
#include "control/board_status.h"
#include "control/control_bits.h"
#include "control/cycle_state.h"
#include "control/fan.h"
#include "control/gas_heating.h"
#include "control/relay_link.h"
#include "control/tick_service.h"
#include "data/machine_state.h"
#include "data/param_store.h"
#include "data/working_recipe.h"
#include "frame/input_devices.h"
#include "frame/program_frame.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

void set_param(int number, int value) { param_values[static_cast<std::size_t>(number - 1)] = static_cast<std::int16_t>(value); }

struct Reply {
    std::uint8_t type = 0;
    std::uint16_t raw_inputs = 0x8C37; // door closed
    std::array<std::int16_t, 9> probes{550, 0x7fff, 400, 400, 400, 400, 450, 400, 400};
    std::uint8_t key = 0;
    std::array<std::uint8_t, 4> fans{};
    std::uint8_t burner_status = 0;
    std::uint8_t board_status = 0;
    std::uint8_t revision = 6;
};

// Puts a reply in the link's reply buffer as a valid, pending reply and decodes it.
void decode(const Reply &r)
{
    relay_reply.fill(0);
    auto &b = relay_reply;
    b[0] = 0x82;
    b[1] = r.type;
    b[2] = 28;
    b[3] = static_cast<std::uint8_t>(r.raw_inputs & 0xff);
    b[4] = static_cast<std::uint8_t>(r.raw_inputs >> 8);
    for (std::size_t s = 0; s < 9; ++s) {
        const auto u = static_cast<std::uint16_t>(r.probes[s]);
        b[5 + 2 * s] = static_cast<std::uint8_t>(u >> 8);
        b[6 + 2 * s] = static_cast<std::uint8_t>(u & 0xff);
    }
    b[23] = r.key;
    for (std::size_t i = 0; i < 4; ++i)
        b[24 + i] = r.fans[i];
    b[28] = r.burner_status;
    b[29] = r.board_status;
    b[30] = r.revision;
    relay_reply_length = 33;
    relay_link_flags |= LINK_REPLY_PENDING;
    decode_board_status();
}

class BoardStatus : public ::testing::Test {
protected:
    void SetUp() override
    {
        param_values.fill(0);
        set_param(76, 1);
        tick_flags = {};
        relay_link_flags = 0;
        chamber_offset_filter = 0;
        board_inputs = BOARD_INPUTS_START;
        last_raw_inputs = 0;
        input_stable_count = 5;
        input_settle_countdown = 0;
        cycle_flags.fill(0);
        machine_state = {};
        max_probe_dirty = 0;
        working_recipe = RecipeBlock{};
        shown_phase = 0;
        level_settle_count = 0;
        level_change_count = 0;
        input1_event = 0;
        setup_reply_seen = 0;
        board_status_byte = 0;
        buzzer_command = 0;
        run_state = 0;
    }
};

} // namespace

TEST_F(BoardStatus, RawProbeValuesToWholeDegrees)
{
    struct Case {
        std::int16_t raw;
        bool celsius;
        std::int16_t want;
    };
    const Case cases[] = {
        {450, true, 25},  {454, true, 25},  {455, true, 26},  {195, true, -1},  {196, true, 0},
        {200, true, 0},   {145, true, -6},  {0x7fff, true, PROBE_MISSING},
        {450, false, 77}, {100, false, 14}, {200, false, 32}, {0, false, -4},  {0x7fff, false, PROBE_MISSING},
        {2700, true, 250}, {2700, false, 482},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.raw << (c.celsius ? " C" : " F"));
        EXPECT_EQ(probe_from_raw(c.raw, c.celsius), c.want);
    }
}

TEST_F(BoardStatus, SlotsGetTheirOffsetsButMissingProbesNone)
{
    set_param(92, 2);  // aux
    set_param(91, -1); // core points
    set_param(89, 3);  // boiler
    set_param(90, -4); // quench
    Reply r;
    r.probes = {550, 600, 400, 0x7fff, 410, 420, 450, 1200, 0x7fff};
    decode(r);
    EXPECT_EQ(components_temp, 35) << "no offset";
    EXPECT_EQ(components_temp_raw, 350);
    EXPECT_EQ(aux_probe_temp, 42);
    EXPECT_EQ(core_point_temps, (std::array<std::int16_t, 4>{19, PROBE_MISSING, 20, 21}));
    EXPECT_EQ(core_temp, 19);
    EXPECT_EQ(multiprobe_temps, (std::array<std::int16_t, 4>{19, 20, 0, 0}));
    EXPECT_EQ(chamber_temp, 25);
    EXPECT_EQ(boiler_temp, 103);
    EXPECT_EQ(quench_temp, PROBE_MISSING);
    EXPECT_EQ(board_revision, 6);
    EXPECT_EQ(board_version, 301);

    r.probes = {0x7fff, 0x7fff, 0x7fff, 0x7fff, 0x7fff, 0x7fff, 0x7fff, 0x7fff, 0x7fff};
    decode(r);
    EXPECT_EQ(core_temp, PROBE_MISSING);
    EXPECT_EQ(chamber_temp, PROBE_MISSING);
    EXPECT_EQ(components_temp_raw, 0x7fff - 200);

    // In Fahrenheit the offsets are added to the converted value.
    set_param(76, 0);
    r.probes = {550, 600, 400, 400, 400, 400, 450, 1200, 400};
    decode(r);
    EXPECT_EQ(chamber_temp, 77);
    EXPECT_EQ(boiler_temp, 212 + 3);
    EXPECT_EQ(core_temp, 68 - 1);
}

TEST_F(BoardStatus, ChamberOffsetSettlesThroughItsFilterOnTicks)
{
    struct Case {
        int offset;
        std::int32_t settles_at;
        std::int16_t chamber;
    };
    const Case cases[] = {{-1, -51, 24}, {1, 51, 26}, {0, 0, 25}, {5, 451, 30}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offset);
        chamber_offset_filter = 0;
        set_param(88, c.offset);
        tick_flags[0] = TICK_EVENT;
        for (int i = 0; i < 1000; ++i)
            decode_board_status(); // no reply pending: only the filter moves
        EXPECT_EQ(chamber_offset_filter, c.settles_at);
        decode(Reply{});
        EXPECT_EQ(chamber_temp, c.chamber);
    }
    // No tick, no filter step; a steam phase shown takes parameter 149.
    chamber_offset_filter = 0;
    set_param(88, 1);
    set_param(149, -3);
    tick_flags[0] = 0;
    decode_board_status();
    EXPECT_EQ(chamber_offset_filter, 0);
    phase_table[2].MODO_COT = 4;
    shown_phase = 2;
    tick_flags[0] = TICK_EVENT;
    decode_board_status();
    EXPECT_EQ(chamber_offset_filter, -6);
    // A missing chamber probe stays missing whatever the filter holds.
    Reply missing;
    missing.probes[6] = 0x7fff;
    decode(missing);
    EXPECT_EQ(chamber_temp, PROBE_MISSING);
}

TEST_F(BoardStatus, InputWordIsTakenWithTheThirdEqualReply)
{
    // Steps of (raw word received, board_inputs after the decode).
    struct Step {
        std::uint16_t raw;
        std::uint16_t want;
    };
    const std::uint16_t start = BOARD_INPUTS_START;
    const Step steps[] = {
        {0x8C37, start},  // first sight of the word
        {0x8C37, start},  // second
        {0x8C37, 0x0002}, // third: accepted, door closed only
        {0x8037, 0x0002}, // levels covered: one reply changes nothing
        {0x8C37, 0x0002}, // back again
        {0x8037, 0x0002},
        {0x8037, 0x0002},
        {0x8037, 0x0C02}, // third equal reply: heating and upper level covered
        {0x8037, 0x0C02},
    };
    input_stable_count = 5;
    last_raw_inputs = 0;
    int n = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(n++);
        Reply r;
        r.raw_inputs = s.raw;
        decode(r);
        EXPECT_EQ(board_inputs, s.want);
    }
    EXPECT_EQ(level_change_count, 2) << "the start word has the levels covered: two changes";
    EXPECT_EQ(level_settle_count, 15);
    EXPECT_TRUE(cycle_flags[5] & 0x80) << "inputs accepted";
}

TEST_F(BoardStatus, AcceptedChangesRaiseTheirEvents)
{
    auto accept = [](std::uint16_t n) {
        for (int i = 0; i < 3; ++i) {
            Reply r;
            r.raw_inputs = static_cast<std::uint16_t>(n ^ INPUT_WORD_XOR);
            decode(r);
        }
        ASSERT_EQ(board_inputs, n);
    };
    accept(INPUT_DOOR_CLOSED);
    cycle_flags.fill(0);
    input1_event = 0;
    // The door opens: the change events; the closed-now bit comes only when it was open before.
    accept(0);
    EXPECT_TRUE(cycle_flags[2] & 0x40);
    EXPECT_FALSE(cycle_flags[5] & 0x04);
    EXPECT_EQ(input1_event, 1);
    cycle_flags.fill(0);
    accept(INPUT_DOOR_CLOSED);
    EXPECT_TRUE(cycle_flags[2] & 0x40);
    EXPECT_TRUE(cycle_flags[5] & 0x04);

    // Input 0 while the settling time runs: the tracked state is cleared, no event.
    cycle_flags.fill(0);
    input_settle_countdown = 10;
    cycle_flags[7] = 0x80;
    accept(INPUT_DOOR_CLOSED | INPUT_DETERGENT_MISSING);
    EXPECT_EQ(cycle_flags[7] & 0xA0, 0);
    EXPECT_EQ(end_input_window, 30);
    // After it: the change event, the tracked state toggles, a click in RUN_END with parameter 287.
    input_settle_countdown = 0;
    set_param(287, 1);
    run_state = 6;
    end_input_window = 0;
    accept(INPUT_DOOR_CLOSED);
    EXPECT_TRUE(cycle_flags[7] & 0x20);
    EXPECT_TRUE(cycle_flags[7] & 0x80);
    EXPECT_EQ(buzzer_command, BUZZER_KEY_CLICK);
    EXPECT_EQ(end_input_window, 0) << "not reloaded while the tracked state is set";
}

TEST_F(BoardStatus, MaximaAreRecordedAndMarked)
{
    machine_state.probe_maxima[0] = {100, 300};
    machine_state.probe_maxima[6] = {150, 150};
    Reply r;
    r.probes = {650, 400, 400, 400, 400, 400, 2200, 1700, 0x7fff};
    decode(r);
    EXPECT_EQ(machine_state.probe_maxima[0].MAX_REL, 200);
    EXPECT_EQ(machine_state.probe_maxima[0].MAX_ASS, 300);
    EXPECT_EQ(machine_state.probe_maxima[6].MAX_REL, 150) << "not higher";
    EXPECT_EQ(machine_state.probe_maxima[15].MAX_REL, 45);
    EXPECT_EQ(machine_state.probe_maxima[15].MAX_ASS, 45);
    EXPECT_EQ(machine_state.probe_maxima[7].MAX_REL, 0) << "a missing probe records nothing";
    EXPECT_EQ(max_probe_dirty, (1u << 0) | (1u << 15));

    // Demo mode: everything from the electronics probe, no maxima, the door closed.
    max_probe_dirty = 0;
    set_param(142, 1);
    r.raw_inputs = 0x8C35; // nothing active, the door open
    for (int i = 0; i < 3; ++i)
        decode(r);
    EXPECT_EQ(max_probe_dirty, 0u);
    EXPECT_EQ(chamber_temp, 45 + 50);
    EXPECT_EQ(core_temp, 45 + 10);
    EXPECT_EQ(aux_probe_temp, 45);
    EXPECT_EQ(board_inputs, INPUT_DOOR_CLOSED);
}

TEST_F(BoardStatus, BoardBytesKeysAndSetupAcknowledgements)
{
    Reply r;
    r.key = 2;
    r.fans = {10, 20, 0, 255};
    r.burner_status = 0x05;
    r.board_status = 7;
    decode(r);
    EXPECT_EQ(board_key_raw, 2) << "the key code reaches the key helpers";
    EXPECT_EQ(burner_fan_feedback, (std::array<std::uint16_t, 4>{300, 600, 0, 7650}));
    EXPECT_EQ(burner_status, 0x05);
    EXPECT_EQ(board_status_byte, 7);
    EXPECT_EQ(setup_reply_seen, 0);
    EXPECT_FALSE(relay_link_flags & LINK_REPLY_PENDING);

    // A type-2 acknowledgement: decoded the same, but the board status byte stays.
    r.type = 2;
    r.board_status = 0;
    r.key = 0;
    decode(r);
    EXPECT_EQ(setup_reply_seen, 1);
    EXPECT_EQ(board_status_byte, 7);
    EXPECT_EQ(board_key_raw, 0);

    // Nothing pending: nothing decoded.
    board_key_raw = 9;
    decode_board_status();
    EXPECT_EQ(board_key_raw, 9);
}
