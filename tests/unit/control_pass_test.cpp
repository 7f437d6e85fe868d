// The control pass by operating mode, the cooking control of the phase
// kinds, the boiler preheat and request control, the quenching threshold
// and the water budget of ovens without boiler.
#include "control_fixture.h"

namespace {

using ControlPass = ControlTest;

// The expected values lie on a line from half of the base value 80 at parameter 192 to all of it
// at parameter 193, and stay flat outside. At 85 degrees that is 40 + 40 * 15 / 30 = 60; 78
// degrees gives 50.67 by this line and 50 is expected.
TEST_F(ControlPass, QuenchThresholdScaledByTemperature)
{
    set_params({{192, 70}, {193, 100}, {194, 5}});
    struct Case {
        int p76;
        std::int16_t t;
        std::uint16_t want;
    };
    const Case cases[] = {
        {1, 85, 60}, {1, 70, 40}, {1, 50, 40}, {1, 100, 80}, {1, 130, 80}, {1, 78, 50},
        // In Fahrenheit both limits are converted, so 185 F (85 C) gives the same 60.
        {0, 185, 60}, {0, 158, 40}, {0, 212, 80},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.t);
        set_param(76, c.p76);
        EXPECT_EQ(compute_quench_threshold(c.t, 80), c.want);
    }
    // With both limits equal there is no slope to compute, and dividing by their distance would
    // divide by zero. The base value is expected back unscaled, even at 50, which lies below the
    // limit.
    set_param(193, 70);
    EXPECT_EQ(compute_quench_threshold(50, 80), 80);
}

// A row covers ten percent of humidity and the last one is 9. Humidity 10 is row 1 and reads
// parameter 26, so 101. Both 100 and 255 must stay in row 9 and read parameter 34, so 109, instead
// of running on into the parameters behind the table.
TEST_F(ControlPass, HumidityRowIsClampedToTheTables)
{
    for (int n = 0; n < 10; ++n)
        set_param(25 + n, 100 + n);
    struct Case {
        unsigned humidity;
        std::int16_t want;
    };
    const Case cases[] = {{0, 100}, {9, 100}, {10, 101}, {99, 109}, {100, 109}, {255, 109}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.humidity);
        humidity_setpoint = static_cast<std::uint8_t>(c.humidity);
        EXPECT_EQ(humidity_threshold(), c.want);
        EXPECT_EQ(spray_pair_value(humidity_row(c.humidity), true), parameter(64 + humidity_row(c.humidity)));
    }
}

TEST_F(ControlPass, UnconfiguredMachineGetsEverythingOff)
{
    // Everything is switched on beforehand, so the zeros below can only come from the pass. Of the
    // burner states, the entry at index 2 is expected to keep its 3 while the other three are
    // cleared.
    relay_outputs = {0xff, 0xff, 0xff};
    heating_requests = 0x0f;
    burner_state = {3, 3, 3, 3};
    setup_state = 1;
    control_pass();
    EXPECT_EQ(relay_outputs, (std::array<std::uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(heating_requests, 0);
    EXPECT_EQ(burner_state, (std::array<std::uint8_t, 4>{0, 0, 3, 0}));
}

// One oven state is carried through three passes and the operating mode changes between them. The
// pass in mode 0 proves that the state really asks for heat; without it, the missing heat in mode
// 18 would prove nothing.
TEST_F(ControlPass, ModesEighteenAndNineteen)
{
    set_params({{55, 5}, {289, 0}});
    set_phase(1, MODE_CONVECTION, 180);
    chamber_setpoint = 180;
    chamber_temp = 100;
    run_state = RUN_COOKING;
    set_cyflag(1, 2); // lamp switched on
    tick();
    operating_mode = 0;
    control_pass();
    EXPECT_TRUE(heating_requests & HEAT_CHAMBER);
    EXPECT_TRUE(out(OUT_CHAMBER_HEAT_B));

    operating_mode = 18;
    control_pass();
    EXPECT_EQ(heating_requests, 0);
    EXPECT_FALSE(out(OUT_CHAMBER_HEAT_B));
    EXPECT_TRUE(out(OUT_LAMP)); // the auxiliaries still run

    // Mode 19: only the tail; outputs stay as they were.
    relay_outputs = {0x04, 0x00, 0x00};
    heating_requests = HEAT_CHAMBER;
    operating_mode = 19;
    control_pass();
    EXPECT_EQ(relay_outputs[0], 0x04);
    EXPECT_EQ(heating_requests, HEAT_CHAMBER);
}

TEST_F(ControlPass, WashingProgramDrainsTheBoilerFirst)
{
    set_params({{250, 4}});
    set_cyflag(3, 2);
    operating_mode = 22;
    boiler_state = BOILER_DRAIN_OPEN;
    drain_extra_ticks = 7;
    control_pass();
    EXPECT_EQ(boiler_state, BOILER_DRAIN);
    EXPECT_EQ(program_indicator, 1);
    // Parameter 250 counts units of ten ticks and the extra ticks are added to it: 4 * 10 + 7 =
    // 47.
    EXPECT_EQ(boiler_step_timer, 47);
    EXPECT_TRUE(out(OUT_DRAIN_VALVE));
    EXPECT_TRUE(cflag(3, 3));
    // In the stop step the timer is left as it runs.
    boiler_state = BOILER_STOP;
    // A value that a reload would visibly replace: if this step loaded the timer as the previous
    // one does, 3 would not remain.
    boiler_step_timer = 3;
    control_pass();
    EXPECT_EQ(boiler_state, BOILER_DRAIN);
    EXPECT_EQ(boiler_step_timer, 3);
}

TEST_F(ControlPass, NoBoilerHoldsItReadyAndSilencedBuzzerStopsHeating)
{
    // Parameter 46 set means an oven without boiler. The boiler state starts at BOILER_INIT on
    // purpose, so that reading BOILER_READY afterwards shows that the pass forced it. The chamber
    // is at 25 degrees from the reset, far below 180, so heat is requested.
    set_param(46, 1);
    boiler_state = BOILER_INIT;
    set_phase(1, MODE_CONVECTION, 180);
    chamber_setpoint = 180;
    run_state = RUN_COOKING;
    control_pass();
    EXPECT_EQ(boiler_state, BOILER_READY);
    EXPECT_TRUE(cflag(3, 3));
    EXPECT_FALSE(cflag(0, 2));
    EXPECT_TRUE(heating_requests & HEAT_CHAMBER);
    buzzer_silenced = 1;
    control_pass();
    EXPECT_EQ(heating_requests, 0);
}

TEST_F(ControlPass, WaterBudgetOfOvensWithoutBoiler)
{
    set_params({{46, 1}, {37, 300}});
    int on = 0;
    for (int i = 0; i < 400; ++i) {
        tick();
        // The output is requested anew in each round, as a regulation that keeps asking for water
        // would do, and the limiter has to take it away again. The round in which the count
        // reaches 300 is already off, which leaves 299 rounds with water out of 400.
        relay_output_set(OUT_HUMIDIFIER, true);
        limit_boilerless_injection();
        on += out(OUT_HUMIDIFIER);
    }
    EXPECT_EQ(on, 299);
    EXPECT_GE(water_on_ticks, 300);
    // With input 7 on, the output passes again although the budget was used up just before.
    set_input(7, true);
    relay_output_set(OUT_HUMIDIFIER, true);
    limit_boilerless_injection();
    EXPECT_TRUE(out(OUT_HUMIDIFIER));
}

TEST_F(ControlPass, ChamberHeatDroppedWhileTheFanStands)
{
    set_params({{300, 1}});
    set_phase(1, MODE_CONVECTION, 180);
    // The boiler request is there to show that only the two chamber bits are removed. The fan
    // command is 0 from the reset, so the fan counts as standing.
    heating_requests = HEAT_CHAMBER | HEAT_CHAMBER_FULL | HEAT_BOILER;
    drop_chamber_requests();
    EXPECT_EQ(heating_requests, HEAT_BOILER);
    // Gas ovens drop it once per stop of the fan.
    set_param(47, 1);
    heating_requests = HEAT_CHAMBER;
    drop_chamber_requests();
    EXPECT_EQ(heating_requests, 0);
    heating_requests = HEAT_CHAMBER;
    drop_chamber_requests();
    EXPECT_EQ(heating_requests, HEAT_CHAMBER);
    // A running fan clears the latch, which arms the drop for the next stop. While the latch was
    // set, the second call above left the request alone.
    fan_command = 3;
    drop_chamber_requests();
    EXPECT_EQ(gas_drop_latch, 0);
    // Steam phases never.
    fan_command = 0;
    // The oven is still a gas one and its latch is clear, so a convection phase would lose the
    // request here. It is the steam mode that keeps it.
    set_phase(1, MODE_STEAM, 100);
    drop_chamber_requests();
    EXPECT_EQ(heating_requests, HEAT_CHAMBER);
}

// Humidity 50 selects row 5, so parameter 30 gives the threshold 60. Parameter 40 adds 5, which
// puts the opening point at 65: 64 degrees leaves the vent shut and 70 opens it. The limits for
// scaling are both 0, so the 60 is used as it is.
TEST_F(ControlPass, ConvectionPhaseWithHumidityPulsesTheVent)
{
    set_params({{25 + 5, 60}, {40, 5}, {113, 30}, {82, 4}, {55, 5}});
    set_phase(1, MODE_CONVECTION, 180, 50);
    humidity_setpoint = 50;
    chamber_setpoint = 180;
    chamber_temp = 150;
    run_state = RUN_COOKING;
    set_cflag(0, 3); // the damper is closed
    quench_temp = 64; // below threshold + parameter 40: the vent stays shut
    cooking_control();
    EXPECT_EQ(damper_queue[damper_read_index], 0);
    quench_temp = 70;
    cooking_control();
    // Opening and closing are queued together by the same call, in this order. The two timers
    // checked next are loaded from parameters 113 and 82.
    EXPECT_EQ(damper_queue[0], DAMPER_CMD_OPEN);
    EXPECT_EQ(damper_queue[1], DAMPER_CMD_CLOSE);
    EXPECT_EQ(vent_hold_timer, 30);
    EXPECT_EQ(condenser_delay_timer, 4);
    EXPECT_EQ(quench_threshold, 60);
    // Humidity 90 and more with parameter 207: the vent stays shut.
    damper_queue.fill(0);
    vent_hold_timer = 0;
    // Humidity 95 selects row 9, so parameter 34 has to hold the 60 this time. The quench
    // temperature of 70 would then be high enough to open the vent, which leaves parameter 207 as
    // the reason for it to stay shut.
    set_params({{207, 1}, {34, 60}});
    humidity_setpoint = 95;
    cooking_control();
    EXPECT_EQ(damper_queue[damper_read_index], 0);
}

TEST_F(ControlPass, PreheatHoldsTheCycleWhileTheBoilerHeats)
{
    set_params({{57, 95}, {205, 5}, {58, 3}});
    set_cyflag(3, 2);
    set_cflag(0, 2);
    set_phase(1, MODE_STEAM, 100);
    run_state = RUN_COOKING;
    // Parameter 57 sets the boiler temperature to reach, 95: 60 is cold, and the 96 used further
    // down is just above it.
    boiler_temp = 60;
    preheat_control();
    EXPECT_EQ(run_state, RUN_PREHEAT);
    EXPECT_TRUE(cflag(0, 1));
    EXPECT_EQ(heating_requests, HEAT_BOILER | HEAT_BOILER_FULL);

    // Hot: the warm-up flag goes and, with no cycle cooking, the boiler heat too.
    run_state = RUN_IDLE;
    boiler_temp = 96;
    set_cflag(0, 1, false);
    preheat_control();
    EXPECT_FALSE(cflag(0, 1));
    EXPECT_EQ(heating_requests, 0);

    // A boiler thermostat alarm blocks it.
    boiler_temp = 60;
    alarm_word = alarm_bit(ALARM_BOILER_THERMOSTAT);
    preheat_control();
    EXPECT_EQ(heating_requests, 0);
    EXPECT_FALSE(cflag(0, 1));
}

// The calls build on each other, each starting from the run state that the last one left. A
// missing level only pauses the cycle, and it resumes when the level returns; the no-water alarm
// ends it, leaving the oven idle.
TEST_F(ControlPass, BoilerRequestControlPausesWithoutTheHeatingLevel)
{
    set_params({{58, 3}, {1, 0}});
    set_cflag(0, 2);
    chamber_setpoint = 100;
    boiler_temp = 50;
    run_state = RUN_COOKING;
    boiler_request_control();
    EXPECT_EQ(heating_requests, HEAT_BOILER | HEAT_BOILER_FULL);
    EXPECT_EQ(fan_command, 0);
    set_input(11, false);
    boiler_request_control();
    EXPECT_EQ(run_state, RUN_PAUSED);
    // Masked, so that only the boiler requests are checked and not whatever else may be set.
    EXPECT_EQ(heating_requests & (HEAT_BOILER | HEAT_BOILER_FULL), 0);
    set_input(11, true);
    boiler_request_control();
    EXPECT_EQ(run_state, RUN_COOKING);
    alarm_word = alarm_bit(ALARM_NO_WATER);
    boiler_request_control();
    EXPECT_EQ(run_state, RUN_IDLE);
}

TEST_F(ControlPass, AutomaticStepFallsBackToConvectionWhileMaintenanceBlocks)
{
    set_cyflag(4, 0);
    auto_step_index = 200; // out of the table: the last step is used
    auto_steps.back().type = MODE_STEAM;
    auto_steps.back().value = 180;
    maint_requests = MAINT_ANY;
    chamber_setpoint = 180;
    chamber_temp = 185;
    run_state = RUN_COOKING;
    auto_program_control();
    // The type is changed in the step table itself, so later passes over this step find convection
    // there as well. The index of 200 must not be used to address the table, hence the check on
    // the last entry.
    EXPECT_EQ(auto_steps.back().type, 1);
    EXPECT_EQ(condenser_threshold, parameter(5));
    EXPECT_TRUE(cyflag(4, 1));
    EXPECT_EQ(buzzer_request, BUZZER_NOTICE);
}

} // namespace
