// The boiler: the drain-and-rinse cycle against a small boiler with level
// probes, the daily check, failures and retries, the hold on severe alarms,
// the fill bursts, the descaling interval and the maintenance requests.
#include "control_fixture.h"

#include <tuple>
#include <vector>

namespace {

// A boiler with two level probes: the heating level uncovers after the
// drain valve has been open `empty_after` ticks, the upper level after 5;
// the fill valve covers both again.
struct FakeBoiler {
    int drain_ticks = 0;
    int empty_after = 15;
    bool drains = true;

    void step()
    {
        if (relay_output_on(OUT_FILL_VALVE)) {
            drain_ticks = 0;
        } else if (relay_output_on(OUT_DRAIN_VALVE) && drains) {
            ++drain_ticks;
        }
        set_input(10, drain_ticks < 5);
        set_input(11, drain_ticks < empty_after);
    }
};

using Step = std::tuple<int, bool, bool>; // state, drain valve, fill valve

class Boiler : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        set_params({{21, 2}, {252, 1}, {22, 3}, {213, 1}, {35, 2}, {36, 60}});
        set_cflag(0, 2);  // the boiler is in use
        set_cyflag(5, 7); // the board has reported its inputs
    }
    void pass()
    {
        tick_flags = {TICK_EVENT, 0};
        tick_service();
        boiler.step();
        boiler_manager();
        const Step now{boiler_state, out(OUT_DRAIN_VALVE), out(OUT_FILL_VALVE)};
        if (steps.empty() || steps.back() != now)
            steps.push_back(now);
    }
    void run_until(int state, int limit = 2000)
    {
        for (int i = 0; i < limit && boiler_state != state; ++i)
            pass();
    }

    FakeBoiler boiler;
    std::vector<Step> steps;
};

TEST_F(Boiler, DrainCycleOfABoilerThatEmpties)
{
    boiler_state = BOILER_INIT;
    run_until(BOILER_READY);
    const std::vector<Step> want = {
        {BOILER_WAIT_LEVEL, false, false}, {BOILER_DRAIN_OPEN, false, false}, {BOILER_DRAIN_OPEN, true, false},
        {BOILER_DRAIN_HOLD, true, false},  {BOILER_LEVEL_TEST, true, false},  {BOILER_RINSE, true, false},
        {BOILER_RINSE, true, true},        {BOILER_STOP, true, true},         {BOILER_STOP, false, false},
        {BOILER_READY, false, false},
    };
    EXPECT_EQ(steps, want);
    EXPECT_EQ(machine_state.boiler_counters.SCARICO_BOILER, 20260315u);
    EXPECT_EQ(maint_requests & MAINT_DRAIN, 0);
    EXPECT_EQ(no_water_timer, 60);
}

TEST_F(Boiler, DailyCheckComparesTheFullDate)
{
    set_param(60, 90);
    struct Case {
        const char *what;
        std::uint32_t stamp;
        std::int16_t boiler;
        std::uint32_t failed;
        int want;
    };
    const Case cases[] = {
        {"drained today", 20260315, 25, 0, BOILER_READY},
        {"same day of an earlier year", 20250315, 25, 0, BOILER_INIT},
        {"a stamp of the old month-day form", 3151030, 25, 0, BOILER_INIT},
        {"hot boiler: no drain needed", 20260314, 90, 0, BOILER_READY},
        {"a drain has failed", 20260315, 25, 1, BOILER_BLOCKED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        machine_state.boiler_counters.SCARICO_BOILER = c.stamp;
        machine_state.boiler_counters_row1.ORE_BOILER = c.failed;
        boiler_temp = c.boiler;
        boiler_state = BOILER_DAILY_CHECK;
        boiler_manager();
        EXPECT_EQ(boiler_state, c.want);
        EXPECT_FALSE(out(OUT_DRAIN_VALVE));
        if (c.want == BOILER_INIT) {
            EXPECT_EQ(machine_state.boiler_counters.SCARICO_BOILER, 0u);
        }
    }
}

TEST_F(Boiler, FailedLevelTestWaitsRetriesAndFails)
{
    boiler.drains = false;
    boiler_state = BOILER_INIT;
    run_until(BOILER_LEVEL_TEST);
    for (int i = 0; i < 200; ++i)
        pass();
    // Without the user's answer the level test waits with the drain open.
    EXPECT_EQ(boiler_state, BOILER_LEVEL_TEST);
    EXPECT_TRUE(out(OUT_DRAIN_VALVE));

    // First answer: drain, refill and start again, keeping the failure count.
    drain_failures = 1;
    set_cflag(3, 7);
    pass();
    EXPECT_EQ(boiler_state, BOILER_DRAIN_REFILL);
    run_until(BOILER_WAIT_LEVEL);
    EXPECT_EQ(drain_failures, 1);
    run_until(BOILER_LEVEL_TEST);

    // Second answer with two failures: the drain fails for good.
    drain_failures = 2;
    set_cflag(3, 7);
    for (int i = 0; i < 100; ++i)
        pass();
    run_until(BOILER_READY);
    EXPECT_EQ(boiler_state, BOILER_READY);
    EXPECT_EQ(machine_state.boiler_counters.SCARICO_BOILER, 1u);
    EXPECT_EQ(machine_state.boiler_counters_row1.ORE_BOILER, 1u);
    EXPECT_TRUE(maint_requests & MAINT_DRAIN);

    // The next daily check blocks the boiler.
    boiler_state = BOILER_DAILY_CHECK;
    pass();
    EXPECT_EQ(boiler_state, BOILER_BLOCKED);
}

TEST_F(Boiler, SevereAlarmFinishesARunningDrain)
{
    set_param(213, 10); // 10 s of extra drain time
    boiler_state = BOILER_INIT;
    run_until(BOILER_DRAIN_HOLD);
    ASSERT_TRUE(cyflag(5, 6));
    const int extra_left = drain_extra_ticks;
    ASSERT_GT(extra_left, 0);
    alarm_word = alarm_bit(ALARM_CHAMBER_THERMOSTAT);
    pass();
    EXPECT_EQ(boiler_state, BOILER_DRAIN);
    EXPECT_EQ(boiler_step_timer, 20 + drain_extra_ticks);
    // While the alarm stands the drain valve stays open for the extra drain
    // time left, the fill valve shut.
    int drain_open = 0;
    for (int i = 0; i < 300; ++i) {
        pass();
        drain_open += out(OUT_DRAIN_VALVE);
        EXPECT_FALSE(out(OUT_FILL_VALVE));
    }
    EXPECT_NEAR(drain_open, extra_left, 2);
    EXPECT_FALSE(cyflag(5, 6));
    // Once the alarm has gone the drain ends and the boiler is ready.
    alarm_word = 0;
    run_until(BOILER_READY);
    EXPECT_EQ(boiler_state, BOILER_READY);
}

TEST_F(Boiler, FillRunsOnAndThenInBursts)
{
    set_params({{246, 5}});
    set_input(10, false); // the upper probe stays uncovered
    fill_limit_timer = 5;
    int on_ticks = 0;
    for (int i = 0; i < 1000; ++i) {
        tick_flags = {TICK_EVENT, 0};
        tick_service();
        boiler_fill_control();
        on_ticks += out(OUT_FILL_VALVE);
    }
    // 5 s of topping up, 45 s of pause, 15 s of filling, then a pause again.
    EXPECT_NEAR(on_ticks, 200, 10);
    EXPECT_FALSE(out(OUT_FILL_VALVE));

    // The heating level uncovered drops the boiler heat.
    heating_requests = HEAT_BOILER | HEAT_BOILER_FULL | HEAT_CHAMBER;
    set_input(11, false);
    boiler_fill_control();
    EXPECT_EQ(heating_requests, HEAT_CHAMBER);
}

TEST_F(ControlTest, DescalingIntervalFromTheWaterData)
{
    struct Case {
        int p130, p128, p129;
        std::uint32_t want;
    };
    const Case cases[] = {
        {1500, 10, 0, 999}, {300, 100, 0, 300}, {0, 10, 6, 166}, {0, 0, 7, 100}, {0, 0, 15, 100},
        {0, 0, 16, 60},     {0, 0, 25, 60},     {0, 0, 26, 45},  {0, 0, 50, 45}, {0, 0, 51, 45},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.p129);
        set_params({{130, c.p130}, {128, c.p128}, {129, c.p129}});
        compute_descaling_interval();
        EXPECT_EQ(descaling_interval, c.want);
    }
}

TEST_F(ControlTest, MaintenanceRequestsSetAndClear)
{
    set_cyflag(3, 2); // the boiler is usable
    struct Step {
        const char *what;
        bool set;
        std::uint8_t bits;
        std::uint8_t want;
        bool usable;
    };
    auto run = [](const std::vector<Step> &steps) {
        for (const Step &s : steps) {
            SCOPED_TRACE(s.what);
            if (s.set)
                service_request_set(s.bits);
            else
                service_request_clear(s.bits);
            EXPECT_EQ(maint_requests, s.want);
            EXPECT_EQ(cyflag(3, 2), s.usable);
            EXPECT_EQ(cyflag(5, 3), !s.usable);
        }
    };
    run({
        {"descaling by hours blocks", true, MAINT_DESCALE_HOURS, 0x02, false},
        {"soon is not set beside the request", true, MAINT_DESCALE_HOURS_SOON, 0x02, false},
        {"a date request too", true, MAINT_DESCALE_DATE, 0x06, false},
        {"its soon bit neither", true, MAINT_DESCALE_DATE_SOON, 0x06, false},
        {"one blocking bit left", false, MAINT_DESCALE_HOURS, 0x04, false},
        {"none left: usable again", false, MAINT_DESCALE_DATE, 0x00, true},
    });

    reset_control_state();
    set_cyflag(3, 2);
    set_param(286, 1);
    run({
        {"with 286 the hour request alone does not block", true, MAINT_DESCALE_HOURS, 0x02, true},
        {"a drain request does", true, MAINT_DRAIN, 0x03, false},
        {"the hour request left does not", false, MAINT_DRAIN, 0x02, true},
    });

    reset_control_state();
    set_cyflag(3, 2);
    set_param(308, 1);
    run({
        {"with 308 a request adds MAINT_ANY", true, MAINT_DRAIN, 0x41, false},
        {"MAINT_ANY stays while a request is left", true, MAINT_DESCALE_DATE, 0x45, false},
        {"", false, MAINT_DRAIN, 0x44, false},
        {"and goes with the last", false, MAINT_DESCALE_DATE, 0x00, true},
    });

    reset_control_state();
    set_cyflag(3, 2);
    boiler_state = BOILER_DAILY_CHECK;
    run({{"the drain request of the daily check does not block", true, MAINT_DRAIN, 0x01, true}});

    reset_control_state();
    set_param(46, 1);
    service_request_set(MAINT_DRAIN);
    EXPECT_EQ(maint_requests, 0);
}

TEST_F(ControlTest, BoilerHoursCountWhileTheElementHeats)
{
    relay_output_set(OUT_BOILER_HEAT_B, true);
    count_boiler_hours();
    relay_output_set(OUT_BOILER_HEAT_B, false);
    count_boiler_hours();
    EXPECT_EQ(machine_state.boiler_counters.ORE_BOILER_ON, 1u);
    EXPECT_EQ(machine_state.boiler_counters.ORE_BOILER, 1u);

    // Demo mode with automatic descaling brings the hours to the descaling limit.
    set_params({{142, 1}, {249, 1}, {257, 10}});
    machine_state.boiler_counters_row1.ORE_BOILER_ON = 100;
    count_boiler_hours();
    EXPECT_EQ(machine_state.boiler_counters.ORE_BOILER, 161u);
}

} // namespace
