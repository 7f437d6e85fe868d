// Usage counters, the two tanks, the doses and their saves.
#include "control_fixture.h"

namespace {

using UsageCounters = ControlTest;

// Outputs are counted by the second and folded into whole minutes, while the rest below 60 stays
// in the accumulator for the next fold.
TEST_F(UsageCounters, SecondsOfOutputsFoldIntoMinutes)
{
    relay_output_set(OUT_CONDENSER_VALVE, true);
    relay_output_set(OUT_DESCALER_PUMP, true);
    alarm_word = alarm_bit(ALARM_NO_WATER);
    // With the call after the loop these make 120 seconds. The wash pump is on for the last one
    // alone, so it must give no minute and keep 1 second.
    for (int s = 0; s < 119; ++s)
        usage_counters_second();
    relay_output_set(OUT_WASH_PUMP, true);
    usage_counters_second();
    usage_counters_fold();
    EXPECT_EQ(machine_state.usage_counters[USAGE_CONDENSER_MINUTES], 2u);
    EXPECT_EQ(usage_second_accumulators[0], 0) << "120 s: two minutes folded";
    EXPECT_EQ(machine_state.service_counters[SERVICE_DESCALER_PUMP_MINUTES], 2u);
    EXPECT_EQ(machine_state.usage_counters[USAGE_ALARM_MINUTES], 2u);
    EXPECT_EQ(machine_state.usage_counters[USAGE_WASH_PUMP_MINUTES], 0u);
    EXPECT_EQ(usage_second_accumulators[4], 1);

    // 119 seconds give one minute and 59 seconds left over.
    reset_control_state();
    // The fill valve was off in the first part, so its minute and the 59 seconds left come from
    // this run.
    relay_output_set(OUT_FILL_VALVE, true);
    for (int s = 0; s < 119; ++s)
        usage_counters_second();
    usage_counters_fold();
    EXPECT_EQ(machine_state.usage_counters[USAGE_FILL_VALVE_MINUTES], 1u);
    EXPECT_EQ(usage_second_accumulators[1], 59);
}

TEST_F(UsageCounters, TenMinuteCountsByModeAndProgram)
{
    struct Case {
        const char *what;
        // Runs after the reset and sets only what the case is about.
        std::function<void()> set;
        // The first value picks the table, false for usage_counters and true for service_counters.
        // An empty list means that nothing may be counted.
        std::vector<std::pair<bool, int>> counted; // (row 1?, column)
    };
    const Case cases[] = {
        {"convection cooking with heat",
         [] {
             set_phase(1, MODE_CONVECTION, 180);
             run_state = RUN_COOKING;
             heating_requests = HEAT_CHAMBER;
         },
         {{false, USAGE_CONVECTION}, {false, USAGE_CONVECTION_HEATING}}},
        {"steam cooking without heat",
         [] {
             set_phase(1, MODE_STEAM, 100);
             run_state = RUN_COOKING;
         },
         {{false, USAGE_STEAM}}},
        {"combi automatic step",
         [] {
             set_cyflag(4, 0);
             auto_steps[0].type = MODE_COMBI;
             heating_requests = HEAT_BOILER;
         },
         {{false, USAGE_COMBI}, {false, USAGE_COMBI_HEATING}}},
        {"boiler warm-up",
         [] {
             set_cflag(0, 1);
             heating_requests = HEAT_BOILER;
         },
         {{true, SERVICE_BOILER_WARM_UP}}},
        {"cooling with the door open",
         [] {
             set_cflag(0, 4);
             set_input(1, false);
         },
         {{false, USAGE_COOLING_DOOR_OPEN}}},
        {"HARD PLUS", [] { operating_mode = MODE_HARD_PLUS_CLEAN_PURVEL; }, {{true, SERVICE_WASH_HARD_PLUS}}},
        {"HARD", [] { operating_mode = MODE_HARD_CLEAN; }, {{false, USAGE_WASH_HARD}}},
        {"SOFT", [] { operating_mode = MODE_SOFT_CLEAN; }, {{false, USAGE_WASH_SOFT}}},
        {"FAST", [] { operating_mode = MODE_FAST_CLEAN; }, {{true, SERVICE_WASH_FAST}}},
        {"idle", [] {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the counts of the case before, so that one call must give exactly 1 in the
        // expected columns.
        reset_control_state();
        c.set();
        usage_counters_10min();
        // Goes over the whole row, so a count in a column that the case does not list fails as
        // well.
        for (int column = 0; column < USAGE_COUNTERS; ++column) {
            const bool want = std::find(c.counted.begin(), c.counted.end(), std::pair{false, column}) != c.counted.end();
            EXPECT_EQ(machine_state.usage_counters[static_cast<std::size_t>(column)], want ? 1u : 0u) << "row 0 " << column;
        }
        for (int column = 0; column < SERVICE_COUNTERS; ++column) {
            const bool want = std::find(c.counted.begin(), c.counted.end(), std::pair{true, column}) != c.counted.end();
            EXPECT_EQ(machine_state.service_counters[static_cast<std::size_t>(column)], want ? 1u : 0u) << "row 1 " << column;
        }
    }
}

TEST_F(UsageCounters, TankLevels)
{
    struct Case {
        int capacity;
        std::uint32_t consumed;
        float want;
    };
    // Capacity is in litres and consumption in millilitres: 2500 used of 10 l leaves 75 percent.
    // More used than the tank holds gives 0, as does a tank of capacity 0, which could not be
    // divided by. The largest count must not turn negative and read as a full tank.
    for (const Case c : {Case{10, 2500, 75.0f}, Case{10, 0, 100.0f}, Case{10, 10000, 0.0f}, Case{10, 25000, 0.0f},
                         Case{0, 0, 0.0f}, Case{50, 50'000'000, 0.0f}, Case{50, 0xffffffffu, 0.0f}}) {
        SCOPED_TRACE(testing::Message() << c.capacity << " l, " << c.consumed << " used");
        // One parameter for each tank; with the same capacity and consumption both must show the
        // same level.
        set_params({{296, c.capacity}, {298, c.capacity}});
        machine_state.service_counters[SERVICE_DETERGENT_CONSUMED] = c.consumed;
        machine_state.service_counters[SERVICE_DESCALER_CONSUMED] = c.consumed;
        EXPECT_FLOAT_EQ(tank_level_detergent(), c.want);
        EXPECT_FLOAT_EQ(tank_level_descaler(), c.want);
    }
}

TEST_F(UsageCounters, ConsumptionIsAddedResetAndSaved)
{
    load_counters();
    // The saves below are judged by loading again, so the test has no basis if this first load
    // fails.
    ASSERT_EQ(counters_loaded, 1);
    // Starts both tanks from zero, whatever the installed database holds.
    reset_detergent_consumption();
    reset_descaler_consumption();
    // The amount is the product of the two arguments: 3 * 40 + 2 * 5 gives the 130 below, and 7 *
    // 9 the 63 of the descaler.
    add_detergent_consumption(3, 40);
    add_detergent_consumption(2, 5);
    add_descaler_consumption(7, 9);
    EXPECT_EQ(machine_state.service_counters[SERVICE_DETERGENT_CONSUMED], 130u);
    // What is saved comes back.
    machine_state.service_counters.fill(0);
    // Memory was set to zero just before, so the values can only come from the database.
    load_counters();
    EXPECT_EQ(machine_state.service_counters[SERVICE_DETERGENT_CONSUMED], 130u);
    EXPECT_EQ(machine_state.service_counters[SERVICE_DESCALER_CONSUMED], 63u);
    // The reset must reach the database too, and must leave the other tank's 63 alone.
    reset_detergent_consumption();
    machine_state.service_counters.fill(0);
    load_counters();
    EXPECT_EQ(machine_state.service_counters[SERVICE_DETERGENT_CONSUMED], 0u);
    EXPECT_EQ(machine_state.service_counters[SERVICE_DESCALER_CONSUMED], 63u);
    // The counter saturates instead of wrapping.
    machine_state.service_counters[SERVICE_DESCALER_CONSUMED] = 0xffffff00u;
    // There is room for 255 more, and 1000 * 1000 is far beyond it, so the counter has to stop at
    // its largest value.
    add_descaler_consumption(1000, 1000);
    EXPECT_EQ(machine_state.service_counters[SERVICE_DESCALER_CONSUMED], 0xffffffffu);
    reset_descaler_consumption();
}

TEST_F(UsageCounters, DetergentDoseByWashingSystem)
{
    set_params({{45, 10}, {127, 20}});
    // With the same two parameters, types 0 and 2 give a dose of 30 and 40, while types 1 and 3
    // use no detergent.
    for (const auto &[type, want] : {std::pair{0, 30}, std::pair{1, 0}, std::pair{2, 40}, std::pair{3, 0}}) {
        set_param(218, type);
        EXPECT_EQ(detergent_dose(), want) << "type " << type;
    }
}

// The dose is P253 plus P285 for each hour overdue, with ten hours at most: 3 hours give 100 + 3 *
// 10 = 130, and 15 hours give 100 + 10 * 10 = 200.
TEST_F(UsageCounters, DescalerDoseWithItsSurchargeForOverdueHours)
{
    struct Case {
        const char *what;
        int interval;      // P257, hours
        std::uint32_t hours; // since the last descaling
        std::uint16_t dose;
        std::uint8_t extra;
    };
    // Several rows lie beyond the range of a signed byte: an interval of 250 hours, one of 200
    // with no hours run, and 390 hours overdue. None of them may turn the sign of the difference.
    const Case cases[] = {
        {"3 hours overdue", 100, 103, 130, 3},
        {"15 hours overdue: ten at most", 100, 115, 200, 10},
        {"not yet due", 100, 50, 100, 0},
        {"freshly descaled, a long interval", 200, 0, 100, 0},
        {"overdue by far more than 127 hours", 10, 400, 200, 10},
        {"long interval, overdue by 5", 250, 255, 150, 5},
    };
    set_params({{253, 100}, {285, 10}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set_param(257, c.interval);
        machine_state.boiler_counters_row1.ORE_BOILER_ON = 1200;
        // Six counts make an hour, and the 5 on top is an hour not yet complete, which must be
        // dropped. For 103 hours the difference is 623, and 623 / 6 gives 103 again.
        machine_state.boiler_counters.ORE_BOILER = 1200 + c.hours * 6 + 5;
        EXPECT_EQ(descaler_extra_doses(), c.dose);
        EXPECT_EQ(extra_descaler_doses, c.extra);
    }
    // A base above the hours (just rebased) is no time at all.
    machine_state.boiler_counters_row1.ORE_BOILER_ON = 5000;
    // The difference 10 - 5000 would wrap to a huge number of hours in unsigned arithmetic. The
    // plain dose of 100 shows that it is taken as zero.
    machine_state.boiler_counters.ORE_BOILER = 10;
    set_param(257, 10);
    EXPECT_EQ(descaler_extra_doses(), 100);
    EXPECT_EQ(extra_descaler_doses, 0);
}

TEST_F(UsageCounters, ProgramDurations)
{
    set_params({{250, 60}, {252, 30}, {251, 30}, {253, 60}, {285, 10}, {258, 30}, {259, 10}, {261, 20}});
    extra_descaler_doses = 0;
    // The bracket adds up to 3620, and ten counts for each give 36200. The 0 is the place of the
    // extra doses.
    EXPECT_EQ(wash_duration(MODE_PURVEL), (30u * 60 + 10 * 120 + 60 * 6 + 30 * 3 + 30 * 3 + 60 + 0 + 20) * 10);
    extra_descaler_doses = 5;
    // Five extra doses put 30 in place of the 0, so the result grows from 36200 to 36500.
    EXPECT_EQ(wash_duration(MODE_PURVEL), (30u * 60 + 10 * 120 + 60 * 6 + 30 * 3 + 30 * 3 + 60 + 30 + 20) * 10);
    EXPECT_EQ(wash_duration(MODE_DRN_CLEAN), (60u * 2 + 30 + 30) * 10 + 75);
    set_params({{258, 240}, {259, 120}});
    // 240 * 60 * 10 is already 144000, so the duration does not fit in 16 bits.
    EXPECT_GT(wash_duration(MODE_PURVEL), 65535u);
    // Modes that are no washing program have a duration of 0.
    EXPECT_EQ(wash_duration(MODE_OUTPUT_TEST), 0u);
    EXPECT_EQ(wash_duration(31), 0u);
}

} // namespace
