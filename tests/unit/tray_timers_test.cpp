// Tray timers, the preheat step of a user recipe and the output test.
#include "control_fixture.h"
#include "screen/screen_kit.h"

#include <cstring>

namespace {

// Fixture for the level timers: it sets P235 so that level_count() gives 20, then the tests write
// level_records directly and step time with minute().
class TrayTimers : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        set_param(235, 202); // 20 levels
    }
    static LevelRecord &level(int i) { return level_records[static_cast<std::size_t>(i)]; }
    // Writes all three fields together, so run-time flags left by an earlier use of the record,
    // such as LEVEL_DONE, are gone.
    static void make_level(int i, std::uint16_t flags, std::int16_t target, std::int16_t remaining = 0)
    {
        level(i).flags = flags;
        level(i).target = target;
        level(i).remaining = remaining;
    }
    // One cooking minute: the minute changes, the level page runs the timers
    // and stores the minute, as the screen state machine does.
    static std::uint8_t minute()
    {
        // The elapsed minute must move before the tick and be stored after it. Without the store
        // the next tick would take the same minute as new and count it a second time.
        ++cycle_elapsed_minutes;
        const std::uint8_t e = level_timers_tick();
        level_tick_minute = cycle_elapsed_minutes;
        return e;
    }
};

TEST_F(TrayTimers, SynchronisedLevelsWaitSoThatAllEndTogether)
{
    make_level(0, LEVEL_STAGGERED, 30);
    make_level(1, LEVEL_STAGGERED, 20);
    make_level(2, LEVEL_STAGGERED, 10);
    make_level(3, LEVEL_TIMER | LEVEL_EXCLUDED | LEVEL_LOAD_NOW, 5);
    // The longest target sets the common end, and each staggered level waits for the difference:
    // 30 - 30 = 0, 30 - 20 = 10 and 30 - 10 = 20 minutes.
    EXPECT_EQ(normalise_level_timers(), 30);
    EXPECT_EQ(level(0).remaining, 0);
    EXPECT_EQ(level(1).remaining, 10);
    EXPECT_EQ(level(2).remaining, 20);
    EXPECT_EQ(level(3).flags, LEVEL_TIMER) << "no cycle: the run-time bits and the hold go";

    // The first is ready at once, the others after 10 and 20 minutes.
    EXPECT_EQ(level_timers_tick(), LEVEL_EVENT_FIRST + 0);
    EXPECT_TRUE(level(0).flags & LEVEL_LOAD_NOW);
    EXPECT_EQ(buzzer_request, BUZZER_NOTICE);
    int ready1 = -1, ready2 = -1;
    // A later event would overwrite the minute noted before, so the exact 10 and 20 after 25
    // minutes also show that neither level reports twice.
    for (int m = 1; m <= 25; ++m) {
        const std::uint8_t e = minute();
        if (e == LEVEL_EVENT_FIRST + 1)
            ready1 = m;
        if (e == LEVEL_EVENT_FIRST + 2)
            ready2 = m;
    }
    EXPECT_EQ(ready1, 10);
    EXPECT_EQ(ready2, 20);
    EXPECT_EQ(level_timers_tick(), 0) << "no second event without a new minute";

    // Started (START turned ready into started): it cooks its target, then finishes.
    level(2).flags = LEVEL_STAGGERED | LEVEL_LOADED;
    // The first minute leaves 1 and gives no event, the second reaches 0. The finish replaces the
    // flags with LEVEL_SYNC_FINISHED and loads remaining with the target of 10.
    level(2).remaining = 2;
    EXPECT_EQ(minute(), 0);
    EXPECT_EQ(minute(), LEVEL_EVENT_FIRST + 2);
    EXPECT_EQ(level(2).flags, LEVEL_SYNC_FINISHED);
    EXPECT_EQ(level(2).remaining, 10);
    EXPECT_EQ(level_finished, 1);
    // A finished level counts on but raises no further event.
    for (int m = 0; m < 12; ++m)
        EXPECT_EQ(minute(), 0) << m;
    EXPECT_EQ(level(2).flags, LEVEL_SYNC_FINISHED);
    EXPECT_EQ(level(2).remaining, 0);
}

TEST_F(TrayTimers, PlainTimersAndCoreProbeLevels)
{
    make_level(0, LEVEL_TIMER, 2, 2);
    make_level(1, LEVEL_TIMER | LEVEL_EXCLUDED, 1, 1);
    make_level(2, LEVEL_CORE_PROBE, 60);
    make_level(3, LEVEL_CORE_PROBE | LEVEL_EXCLUDED, 40);
    make_level(4, LEVEL_CORE_PROBE | LEVEL_STOPPED, 40);
    make_level(5, LEVEL_TIMER | LEVEL_STOPPED, 1, 1);
    // Held and stopped levels count for the target range too: the minimum of 40 comes only from
    // levels 3 and 4.
    reset_level_timers();
    EXPECT_EQ(level_core_target_min, 40);
    EXPECT_EQ(level_core_target_max, 60);
    EXPECT_EQ(level(4).flags, LEVEL_CORE_PROBE) << "the stop bit is a run-time bit";
    // The reset cleared LEVEL_STOPPED, so it is set again for the ticks below. The hold on levels
    // 1 and 3 survives the reset and needs no such repair.
    level(4).flags |= LEVEL_STOPPED;
    level(5).flags |= LEVEL_STOPPED;

    // 50 lies between the core targets: levels 3 and 4 would be done at 40 if they were tested,
    // while level 2 still waits for 60.
    core_temp = 50;
    multiprobe_temps = {50, 0, 0, 0};
    EXPECT_EQ(minute(), 0);
    EXPECT_EQ(level(1).remaining, 1) << "held: not counted";
    EXPECT_EQ(level(5).remaining, 1) << "stopped: not counted";
    // Level 0 has counted 2, 1, 0. A plain timer that ends is marked done and gets its target back
    // in remaining.
    EXPECT_EQ(minute(), LEVEL_EVENT_FIRST + 0);
    EXPECT_TRUE(level(0).flags & LEVEL_DONE);
    EXPECT_EQ(level(0).remaining, 2);
    level_probe_snapshot = {};

    // The core test runs only on changed readings.
    core_temp = 65;
    std::array<std::uint8_t, 8> before{};
    std::memcpy(before.data(), multiprobe_temps.data(), 8);
    level_probe_snapshot = before;
    EXPECT_EQ(level_timers_tick(), 0);
    multiprobe_temps[0] = 65;
    EXPECT_EQ(level_timers_tick(), LEVEL_EVENT_FIRST + 2);
    EXPECT_TRUE(level(2).flags & LEVEL_DONE);
    EXPECT_FALSE(level(3).flags & LEVEL_DONE) << "held: not tested";
    EXPECT_FALSE(level(4).flags & LEVEL_DONE) << "stopped: not tested";
}

TEST_F(TrayTimers, MultiProbePointsAreClamped)
{
    // With MODE_MULTI_PROBE the top four flag bits choose the reading: 0x1000 is index 1 and
    // 0xF000 is 15, cut to index 3 because there are four readings.
    phase(1).MODO_COT = MODE_CONVECTION | MODE_MULTI_PROBE;
    make_level(0, LEVEL_CORE_PROBE | 0x1000, 50); // point 1
    make_level(1, LEVEL_CORE_PROBE | 0xF000, 50); // point 15: the last value
    reset_level_timers();
    // Index 1 holds 55 and passes the target of 50, index 3 holds 45 and does not. Raising it to
    // 51 completes level 1, and level 0, already done, does not report again.
    multiprobe_temps = {0, 55, 0, 45};
    EXPECT_EQ(level_timers_tick(), LEVEL_EVENT_FIRST + 0);
    EXPECT_FALSE(level(1).flags & LEVEL_DONE);
    multiprobe_temps[3] = 51;
    EXPECT_EQ(level_timers_tick(), LEVEL_EVENT_FIRST + 1);
}

TEST_F(TrayTimers, EventSummaryNamesTheFirstLevelAndTheOtherHalf)
{
    make_level(2, LEVEL_TIMER, 1, 1);
    make_level(15, LEVEL_TIMER, 1, 1);
    // 0xC2 is 0x42, the event of level 2, plus 0x80 for another level ending in the same minute in
    // the other half. Level 15 is 13 places away; level 9 is 7 away and leaves 0x80 clear.
    EXPECT_EQ(minute(), 0xC2);
    make_level(2, LEVEL_TIMER, 1, 1);
    make_level(15, 0, 0);
    make_level(9, LEVEL_TIMER, 1, 1);
    EXPECT_EQ(minute(), 0x42) << "7 levels apart: the same half";
}

TEST_F(TrayTimers, LevelCountNeverPassesTheRecords)
{
    struct Case {
        int p235;
        int list_rows;
        int want;
    };
    // With P235 at 101 the count follows the list rows: 10 stays 10, 400 is cut to 20 and -5 is
    // raised to 0. The larger P235 values give 20 even with no rows.
    for (const Case c : {Case{202, 0, 20}, Case{250, 0, 20}, Case{32767, 0, 20}, Case{101, 10, 10},
                         Case{101, 400, 20}, Case{101, -5, 0}}) {
        set_param(235, c.p235);
        paged_list.count = static_cast<std::int16_t>(c.list_rows);
        EXPECT_EQ(level_count(), c.want) << c.p235 << " " << c.list_rows;
    }
    paged_list.count = 0;
    // P235 asks for more than the table holds while all its records are in use, so the calls below
    // must stop at the last record. The last two have no expected value; they only have to return.
    set_param(235, 250);
    for (int i = 0; i < LEVEL_RECORDS; ++i)
        make_level(i, LEVEL_STAGGERED, 5);
    EXPECT_EQ(normalise_level_timers(), 5);
    reset_level_timers();
    (void)level_timers_tick();
}

TEST_F(TrayTimers, PreheatStepOfAUserRecipe)
{
    struct Case {
        const char *what;
        std::uint16_t mode;
        std::int16_t chamber;
        std::int16_t core;
        std::uint16_t type;
        std::int16_t value;
    };
    // P206 adds 10 per cent, P16 caps convection and P41 caps combi: 200 gives 220, 240 gives 264
    // cut to 250, and combi 190 gives 209 cut to 200.
    set_params({{206, 10}, {16, 250}, {41, 200}, {181, 50}});
    // For delta-T the core temperature is added before the 10 per cent: 40 + 30 = 70 gives 77.
    // Without a probe there is no sum, and the 50 of P181 gives 55.
    const Case cases[] = {
        {"convection", MODE_CONVECTION, 200, 25, 1, 220},
        {"convection capped", MODE_CONVECTION, 240, 25, 1, 250},
        {"combi preheats as combi", MODE_COMBI, 190, 25, 2, 200},
        {"steam preheats as convection", MODE_STEAM, 100, 25, 1, 110},
        {"empty phase 1", 0, 0, 25, 0, 0},
        {"delta-T above the core", MODE_CONVECTION | MODE_DELTA_T, 40, 30, 1, 77},
        {"delta-T at most P181", MODE_CONVECTION | MODE_DELTA_T, 20, 30, 1, 55},
        {"delta-T without a core probe", MODE_CONVECTION | MODE_DELTA_T, 40, PROBE_MISSING, 1, 55},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set_phase(1, c.mode, c.chamber);
        core_temp = c.core;
        auto_step_index = 3;
        // The step is cleared so that a result of the former case cannot satisfy this one.
        auto_steps[3] = AutoStepRecord{};
        compute_auto_step_target();
        EXPECT_EQ(auto_steps[3].type, c.type);
        EXPECT_EQ(auto_steps[3].value, c.value);
    }
    set_param(16, 210);
    set_phase(1, MODE_CONVECTION, 200);
    compute_auto_step_target();
    EXPECT_EQ(auto_steps[3].value, 210);
    // A maker's recipe keeps its step; an index past the table uses the last step.
    recipe_from_builder = 1;
    // 1 is a marker no calculation here would give, so finding it again proves that the step was
    // not written.
    auto_steps[3].value = 1;
    compute_auto_step_target();
    EXPECT_EQ(auto_steps[3].value, 1);
    recipe_from_builder = 0;
    auto_step_index = 200;
    compute_auto_step_target();
    EXPECT_EQ(auto_steps[9].value, 210);
    EXPECT_EQ(auto_step_flags(), 1);
}

// Fixture for the output test mode: item() selects an item through operating_substate and an on
// flag, and nothing switches until output_test() or control_pass() runs.
class OutputTest : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        operating_mode = MODE_OUTPUT_TEST;
        set_params({{6, 10}, {281, 1}});
    }
    static void item(std::uint16_t n, bool on)
    {
        operating_substate = n;
        put_cycle_flag(CF_OUTPUT_TEST_ON, on);
    }
    // Program seconds through the tick service, the control pass every tick.
    static void seconds(int n)
    {
        // Ten ticks make a second. tick_flags is set again before every tick_service() call so
        // that each call sees a fresh tick.
        for (int t = 0; t < n * 10; ++t) {
            tick_flags = {TICK_EVENT, 0};
            tick_service();
            control_pass();
        }
    }
};

TEST_F(OutputTest, EachItemSwitchesItsOutputsWithItsLimit)
{
    struct Case {
        std::uint16_t item;
        std::vector<RelayOutputBit> outputs;
        bool held;
        std::int16_t seconds;
    };
    const Case cases[] = {
        {1, {OUT_CHAMBER_HEAT_B}, false, 20},  {2, {OUT_BOILER_HEAT_B}, false, 20},
        {3, {OUT_CHAMBER_HEAT_A}, false, 20},  {4, {OUT_BOILER_HEAT_A}, false, 20},
        {5, {OUT_CONDENSER_VALVE}, true, 5},   {6, {OUT_HUMIDIFIER}, true, 5},
        {7, {OUT_DRAIN_VALVE}, true, 35},      {8, {OUT_DAMPER_MOTOR}, true, 5},
        {9, {OUT_FILL_VALVE}, false, 5},       {10, {OUT_LAMP}, true, 5},
        {11, {OUT_WASH_PUMP, OUT_WASH_WATER}, true, 5}, {12, {OUT_WASH_WATER}, true, 5},
        {13, {OUT_DETERGENT_PUMP, OUT_WASH_WATER}, true, 5}, {14, {OUT_CAVITY_BURNER_RESET}, false, 40},
        {15, {OUT_BOILER_BURNER_RESET}, false, 40}, {16, {OUT_DESCALER_PUMP}, true, 5},
    };
    set_param(47, 1); // a gas oven, for the burner resets
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        // The burner fields start with wrong values on purpose, so the pass with the item off has
        // to clear the commands and bring the state back to idle.
        relay_outputs = {0, 0, 0};
        burner_command = {0xff, 0xff};
        burner_state.fill(BURNER_LOW_FIRE);
        item(c.item, false);
        output_test_idle_ticks = 0;
        output_test();
        EXPECT_EQ(output_test_idle_ticks, c.seconds) << "loaded while off";
        EXPECT_EQ(burner_command, (std::array<std::uint8_t, 2>{0, 0}));
        EXPECT_EQ(burner_state[0], BURNER_IDLE);
        for (RelayOutputBit b : c.outputs)
            EXPECT_FALSE(out(b));
        item(c.item, true);
        // 3 matches no limit in the table, so it tells a reload from a value left alone.
        // output_test() itself does not count down; that needs ticks.
        output_test_idle_ticks = 3;
        output_test();
        for (RelayOutputBit b : c.outputs)
            EXPECT_TRUE(out(b));
        EXPECT_EQ(output_test_idle_ticks, c.held ? c.seconds : 3) << (c.held ? "held" : "counts down");
        // Counting the set bits of the three relay bytes catches a stray output that the checks by
        // name would miss.
        int on = 0;
        for (unsigned byte = 0; byte < 3; ++byte)
            on += __builtin_popcount(relay_outputs[byte]);
        EXPECT_EQ(on, static_cast<int>(c.outputs.size())) << "only the item's outputs";
        item(c.item, false);
        output_test();
    }

    // The wash pump item takes back control_flags byte 1 bit 1 on every pass.
    for (bool on : {false, true}) {
        control_flags[1] = 0xff;
        item(11, on);
        output_test();
        EXPECT_EQ(control_flags[1], 0xfd) << "on " << on;
    }
    control_flags[1] = 0xff;
    // Item 12 shares OUT_WASH_WATER with item 11, which makes it the closest neighbour to check.
    item(12, true);
    output_test();
    EXPECT_EQ(control_flags[1], 0xff) << "no other item touches it";
}

TEST_F(OutputTest, ConditionsOfTheBoilerElementsAndTheBurnerResets)
{
    set_input(11, false);
    item(2, true);
    output_test_idle_ticks = 3;
    output_test();
    EXPECT_FALSE(out(OUT_BOILER_HEAT_B)) << "without the heating level input";
    EXPECT_EQ(output_test_idle_ticks, 20) << "a failing condition reloads the limit";
    set_input(11, true);
    // The input is back on, so the boiler alarm alone keeps the element off here.
    alarm_word = alarm_bit(ALARM_HIGH_TEMP_BOILER);
    output_test();
    EXPECT_FALSE(out(OUT_BOILER_HEAT_B));
    alarm_word = 0;
    output_test();
    EXPECT_TRUE(out(OUT_BOILER_HEAT_B));

    set_param(47, 0);
    item(14, true);
    output_test();
    EXPECT_FALSE(out(OUT_CAVITY_BURNER_RESET)) << "electric oven";
    EXPECT_FALSE(out(OUT_BOILER_HEAT_B)) << "the former item is off";
}

TEST_F(OutputTest, LimitedItemsSwitchOffByThemselvesHeldOnesStay)
{
    // The second with the item off loads the limit of 5 s. After 3 s on the valve is still open,
    // after 6 s it has closed.
    item(9, false);
    seconds(1);
    item(9, true);
    seconds(3);
    EXPECT_TRUE(out(OUT_FILL_VALVE));
    seconds(3);
    EXPECT_FALSE(out(OUT_FILL_VALVE)) << "off 5 s after it was switched on";
    EXPECT_FALSE(cyflag(1, 3));

    item(7, true);
    // 60 s is well past the 35 s limit of item 7, but a held item reloads its limit on each pass
    // and so never runs out.
    seconds(60);
    EXPECT_TRUE(out(OUT_DRAIN_VALVE));
    EXPECT_TRUE(cyflag(1, 3));
}

TEST_F(OutputTest, FanRunsBothWaysWithPausesAndTheBuzzerSounds)
{
    item(17, false);
    control_pass();
    EXPECT_EQ(output_test_idle_ticks, 800) << "P6 x 80 s";
    item(17, true);
    std::vector<std::pair<int, int>> states; // (state, fan command)
    for (int t = 0; t < 900; ++t) {
        tick_flags = {TICK_EVENT, 0};
        tick_service();
        control_pass();
        // A pair is noted only when the state changes, so the list holds the order of states with
        // the fan command at the start of each.
        if (states.empty() || states.back().first != fan_cycle_state)
            states.emplace_back(fan_cycle_state, fan_command);
    }
    // 300 + 100 + 300 + 100 ticks make a round of 800, so 900 ticks end inside the second forward
    // run. The direction bit is already set in pause 2, before the reverse run.
    const std::vector<std::pair<int, int>> want = {{1, 6}, {2, FAN_REVERSE}, {3, 6 | FAN_REVERSE}, {4, 0}, {1, 6}};
    EXPECT_EQ(states, want) << "300 ticks of run, 100 of pause, with P6 = 10";
    item(17, false);
    control_pass();
    // Switching off leaves state 4, the pause that comes before the forward run.
    EXPECT_EQ(fan_command, 0);
    EXPECT_EQ(fan_cycle_state, 4);

    set_param(281, 0);
    item(18, true);
    control_pass();
    EXPECT_EQ(fan_command & FAN_SPEED_MASK, 1) << "the low speed on a contactor fan";

    item(19, true);
    control_pass();
    EXPECT_EQ(buzzer_request, BUZZER_ALARM);
    EXPECT_EQ(fan_command, 0) << "the fan item before it is stopped";
    item(19, false);
    control_pass();
    EXPECT_EQ(buzzer_request, 0);
}

TEST_F(OutputTest, ASubstateOutsideTheItemsSwitchesNothing)
{
    // 0 and 20 lie just outside the items 1 to 19. The on flag is set, so only the number can keep
    // the outputs off, and the limit must stay at 7.
    for (std::uint16_t n : {0, 20, 255, 0xffff}) {
        relay_outputs = {0, 0, 0};
        item(n, true);
        output_test_idle_ticks = 7;
        output_test();
        EXPECT_EQ(relay_outputs, (std::array<std::uint8_t, 3>{0, 0, 0})) << n;
        EXPECT_EQ(output_test_idle_ticks, 7);
    }
}

} // namespace
