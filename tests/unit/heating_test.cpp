// The PID steps, the electric time-proportioning and stages, and the gas
// burner sequencer driven pass by pass with the real tick service.
#include "control_fixture.h"

#include <cmath>
#include <vector>

namespace {

using PidStep = ControlTest;

// One step adds to the stored output: 1000 / band times the change of the error, plus 1000 x error
// / band / integral time, plus a derivative part. An integral or derivative parameter of 0
// switches that part off.
TEST_F(PidStep, NumberCases)
{
    struct Case {
        const char *what;
        std::int16_t measured, target;
        std::uint8_t direction;
        std::uint16_t band;
        std::int16_t integral, derivative;
        // The two stored errors before the step; the derivative part needs both.
        std::int16_t last, prior;
        float start;
        float want_output;
        std::int16_t want_last;
    };
    // In the first row the error is 100 - 90 = 10. The proportional part is 1000 x 10 / 100 = 100
    // and the integral part is 100 / 60, about 1.67. In the derivative row, 5 x 100 / 10 = 50 is
    // added to the same 100. The band is unsigned, so a parameter of -1 arrives as 65535 and the
    // output hardly moves, by about 0.15.
    const Case cases[] = {
        {"proportional and integral", 90, 100, 0, 100, 60, 0, 0, 0, 0.0f, 100.0f + 100.0f / 60.0f, 10},
        {"integral alone once the error holds", 90, 100, 0, 100, 60, 0, 10, 0, 50.0f, 50.0f + 100.0f / 60.0f, 10},
        {"derivative counts a tenth", 90, 100, 0, 100, 0, 5, 0, 0, 0.0f, 150.0f, 10},
        {"too hot drives the output down", 120, 100, 0, 100, 0, 0, 0, 0, 0.0f, -200.0f, -20},
        {"direction 1 reverses the error", 120, 100, 1, 100, 0, 0, 0, 0, 0.0f, 200.0f, 20},
        {"any other direction has no error", 120, 100, 2, 100, 0, 0, 0, 0, 30.0f, 30.0f, 0},
        {"clamped high, stored error held to the band", 50, 100, 0, 1, 0, 0, 0, 0, 0.0f, 1000.0f, 1},
        {"clamped low", 150, 100, 0, 10, 0, 0, 0, 0, -900.0f, -1000.0f, -10},
        {"a negative band parameter is a wide band", 90, 100, 0, 0xffff, 0, 0, 0, 0, 0.0f,
         10.0f * 1000.0f / 65535.0f, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        pid_channels[0] = PidChannel{c.start, c.last, c.prior, 1};
        pid_step(0, c.measured, c.target, c.direction, c.band, c.integral, c.derivative);
        EXPECT_NEAR(pid_channels[0].output, c.want_output, 1e-3);
        // The stored error is limited to the band: with a band of 1 and a real error of 50, 1 is
        // kept.
        EXPECT_EQ(pid_channels[0].last_error, c.want_last);
        // The errors shift by one place at each step, so the former last error becomes the prior
        // one.
        EXPECT_EQ(pid_channels[0].prior_error, c.last);
    }
}

// The band is a divisor, so a band of 0 must end the step before any arithmetic. An infinite or
// undefined output would stay in the channel, because each step adds to the value before it.
TEST_F(PidStep, ZeroBandLeavesTheChannelFiniteAndUnchanged)
{
    pid_channels[1] = PidChannel{250.0f, 3, 1, 1};
    pid_step(1, 20, 180, 0, 0, 60, 5);
    EXPECT_TRUE(std::isfinite(pid_channels[1].output));
    EXPECT_FLOAT_EQ(pid_channels[1].output, 250.0f);
    // The error of this step would be 160; the old 3 shows that the error history was not touched
    // either.
    EXPECT_EQ(pid_channels[1].last_error, 3);

    // The burner test runs a boiler channel whatever its gains: band 0 must not reach the fan byte.
    set_params({{47, 1}, {292, 0}, {155, 20}, {156, 15}, {157, 60}});
    burner_test_active = 1;
    burner_test_number = 2;
    burner_test_phase = 4;
    heating_requests = HEAT_BOILER;
    tick(true);
    gas_heating();
    EXPECT_TRUE(std::isfinite(pid_channels[1].output));
    // This is the minimum speed from parameter 156: 15 x 100 rpm / 30 = 50.
    EXPECT_EQ(compute_burner_fan_speed(1, 2), 50);
}

using ElectricHeating = ControlTest;

// One tick of the chamber channel with a fixed PID output (no one-second step).
std::uint16_t chamber_on_time(float output)
{
    pid_channels[0] = PidChannel{output, 0, 0, 0};
    // With the period and on counters at 0, the tick below has to start a new period, so the
    // result depends only on the given output.
    heat_period_ticks[0] = 0;
    heat_on_ticks[0] = 0;
    heating_requests = HEAT_CHAMBER;
    tick_flags = {TICK_EVENT, 0};
    electric_heating();
    return heat_on_ticks[0];
}

// Parameter 302 gives the period in seconds and a tick is a tenth of a second, so 10 means 100
// ticks. The on-time is the output's share of 1000 plus one tick: 500 gives 50 + 1 = 51.
TEST_F(ElectricHeating, TimeProportioningOnTimes)
{
    struct Case {
        const char *what;
        int p304, p305;
        float output;
        std::uint16_t want_on;
        std::uint16_t want_period;
    };
    // An output of 50 gives 5 + 1 = 6 ticks, which is dropped when parameter 305 is 10 and kept
    // when it is 6. An output of 950 would leave fewer off ticks than the 10 that parameter 304 =
    // 1 s asks for, so the element stays on for the whole period. A negative output still starts a
    // period, but 0.0 does not.
    const Case cases[] = {
        {"half output", 0, 0, 500.0f, 51, 100},
        {"negative output gives no on-time", 0, 0, -300.0f, 0, 100},
        {"exactly 0.0 starts no period", 0, 0, 0.0f, 0, 0},
        {"on-time below parameter 305 becomes 0", 0, 10, 50.0f, 0, 100},
        {"on-time at parameter 305 stays", 0, 6, 50.0f, 6, 100},
        {"off-time below parameter 304 s: on for the whole period", 1, 0, 950.0f, 101, 100},
        {"full output", 0, 0, 1000.0f, 101, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Parameter 306 at 101 keeps stage A off even at the full output of 1000, so the rows test
        // the timing of stage B alone.
        set_params({{289, 50}, {302, 10}, {306, 101}, {304, c.p304}, {305, c.p305}});
        EXPECT_EQ(chamber_on_time(c.output), c.want_on);
        EXPECT_EQ(heat_period_ticks[0], c.want_period);
        EXPECT_EQ(out(OUT_CHAMBER_HEAT_B), c.want_on != 0);
        EXPECT_FALSE(out(OUT_CHAMBER_HEAT_A));
    }
}

// Stage B follows the request; stage A is added only when every condition allows it. Each of the
// holding rows changes one condition against the first row, so a failure points to that condition.
TEST_F(ElectricHeating, StagesByOutputDelayAndPhase)
{
    struct Case {
        const char *what;
        int p289;               // 0: the chamber channel does not run
        std::uint8_t requests;
        float output;
        std::uint16_t stage_delay;
        std::uint16_t mode;
        bool want_b, want_a;
    };
    // An output of 600 is 60 percent and lies above the 50 in parameter 306, so stage A is wanted.
    // In the fixed-stage rows the PID channel is off, and HEAT_CHAMBER_FULL in the request decides
    // about stage A.
    const Case cases[] = {
        {"high output adds stage A", 50, HEAT_CHAMBER, 600.0f, 0, MODE_CONVECTION, true, true},
        {"stage A waits for the stage delay", 50, HEAT_CHAMBER, 600.0f, 5, MODE_CONVECTION, true, false},
        {"a reduced-power phase never gets stage A", 50, HEAT_CHAMBER, 600.0f, 0, MODE_CONVECTION | 0x0010,
         true, false},
        {"boiler heat holds stage A back", 50, HEAT_CHAMBER | HEAT_BOILER, 600.0f, 0, MODE_CONVECTION, true, false},
        {"fixed stages: first stage only", 0, HEAT_CHAMBER, 0.0f, 0, MODE_CONVECTION, true, false},
        {"fixed stages: full power", 0, HEAT_CHAMBER | HEAT_CHAMBER_FULL, 0.0f, 0, MODE_CONVECTION, true, true},
        {"no request, no element", 50, 0, 600.0f, 0, MODE_CONVECTION, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Stage delay, outputs and period counters would otherwise carry over from the case
        // before.
        reset_control_state();
        set_params({{1, 5}, {289, c.p289}, {302, 10}, {306, 50}});
        set_phase(1, c.mode, 180);
        heating_requests = c.requests;
        pid_channels[0].output = c.output;
        chamber_stage_delay = c.stage_delay;
        tick_flags = {TICK_EVENT, 0};
        electric_heating();
        EXPECT_EQ(out(OUT_CHAMBER_HEAT_B), c.want_b);
        EXPECT_EQ(out(OUT_CHAMBER_HEAT_A), c.want_a);
    }
}

// The boiler channel differs from the chamber channel here: an output at or below zero gives the
// chamber no on-time, but the boiler still gets an on-count of 10 and keeps stage B on.
TEST_F(ElectricHeating, BoilerChannelAtOrBelowZeroKeepsStageBOn)
{
    set_params({{292, 20}, {303, 10}, {307, 100}, {1, 5}});
    set_phase(1, MODE_STEAM, 100);
    run_state = RUN_COOKING;
    heating_requests = HEAT_BOILER;
    for (float output : {-5.0f, 0.0f}) {
        SCOPED_TRACE(output);
        pid_channels[1] = PidChannel{output, 0, 0, 0};
        heat_on_ticks[1] = 0;
        // This pass carries no tick event, so the on-count is examined as it was set.
        tick_flags = {0, 0};
        electric_heating();
        EXPECT_TRUE(out(OUT_BOILER_HEAT_B));
        EXPECT_EQ(heat_on_ticks[1], 10);
    }
    // Without the heating level, or with the boiler too hot, no boiler element.
    set_input(11, false);
    electric_heating();
    EXPECT_FALSE(out(OUT_BOILER_HEAT_B));
    // The level is restored first, so that the alarm is the only thing left that can switch the
    // element off.
    set_input(11, true);
    alarm_word = alarm_bit(ALARM_HIGH_TEMP_BOILER);
    electric_heating();
    EXPECT_FALSE(out(OUT_BOILER_HEAT_B));
}

TEST_F(ElectricHeating, BoilerRegulationPairs)
{
    // The boiler channel's pair is chosen in order: warm-up or idle, low steam
    // phase, quench probe, boiler probe. Each case steps once from zero.
    struct Case {
        const char *what;
        bool warming;
        std::uint8_t run;
        std::int16_t setpoint;
        std::int16_t quench;
        float want_sign; // +1 heat, -1 too hot
    };
    // The temperatures are chosen so that the sign of the output tells which pair was used.
    // Warm-up: boiler 98 against 100 is too cold. Low steam: chamber 95 against 90 is too hot.
    // Quench: 85 against 80 is too hot. Without the quench probe: boiler 98 against 120 is too
    // cold.
    set_params({{292, 100}, {303, 10}, {57, 100}, {135, 90}, {219, 10}});
    chamber_temp = 95;
    boiler_temp = 98;
    quench_threshold = 80;
    const Case cases[] = {
        {"warm-up: boiler to parameter 57", true, RUN_COOKING, 120, 70, +1},
        {"idle: boiler to parameter 57", false, RUN_IDLE, 120, 70, +1},
        {"low steam: chamber to its set-point", false, RUN_COOKING, 90, 70, -1},
        {"quench probe to its threshold", false, RUN_COOKING, 120, 85, -1},
        {"quench probe missing: boiler to the set-point", false, RUN_COOKING, 120, PROBE_MISSING, +1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set_phase(1, MODE_STEAM, c.setpoint);
        chamber_setpoint = c.setpoint;
        quench_temp = c.quench;
        run_state = c.run;
        set_cflag(0, 1, c.warming);
        // From a cleared channel one step moves the output away from zero in the direction of the
        // error, so the sign is enough.
        pid_channels[1] = PidChannel{};
        pid_step_boiler(1, false);
        EXPECT_GT(pid_channels[1].output * c.want_sign, 0.0f);
    }
}

// Drives burner 1 one tick at a time and records its state and output after each pass, so the
// tests can count how long each state lasted. Ten passes are one second of the time parameters.
class BurnerSequencer : public ControlTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the parameters and the phase below are written over
        // the state it prepares.
        ControlTest::SetUp();
        // Gas, no boiler (burner 2 stays off), two burners, 10 s start delay and
        // purge, 20 s flame wait, ignition at 2000 rpm within 300 rpm.
        set_params({{47, 1}, {46, 1}, {167, 2}, {230, 10}, {231, 10}, {232, 20}, {151, 20}, {152, 15}, {153, 60},
                    {197, 3}, {1, 5}});
        set_phase(1, MODE_CONVECTION, 180);
        burner_fan_settle.fill(10);
        heating_requests = HEAT_CHAMBER;
    }

    // One pass: a tick of the real tick service, then the gas heating, with
    // a fan that spins up while the board fires the burner.
    void pass(bool flame)
    {
        tick_flags = {TICK_EVENT, 0};
        tick_service();
        // The feedback follows the state left by the previous pass, so the fan speed appears one
        // pass after the burner enters ignition. 2000 rpm is the ignition speed from parameter
        // 151, 20 x 100.
        burner_fan_feedback[0] = burner_state[0] >= BURNER_IGNITION && fan_running ? 2000 : 0;
        set_input(13, flame);
        gas_heating();
        // One entry goes into each list per pass, so states and outputs with the same index belong
        // together.
        states.push_back(burner_state[0]);
        outputs.push_back(out(OUT_CHAMBER_HEAT_B));
    }
    int passes_in(std::uint8_t state) const
    {
        int n = 0;
        for (std::uint8_t s : states)
            n += s == state;
        return n;
    }
    int passes_with_output() const
    {
        int n = 0;
        for (bool o : outputs)
            n += o;
        return n;
    }

    // A test sets this to false to simulate a fan that does not turn: the feedback is then 0 in
    // every state.
    bool fan_running = true;
    std::vector<std::uint8_t> states;
    std::vector<bool> outputs;
};

TEST_F(BurnerSequencer, IgnitesAfterStartDelayFanSettleAndPurge)
{
    fan_running = false;
    // The bound of 500 passes turns a sequencer that never gets to ignition into a failed check
    // instead of an endless loop.
    while (burner_state[0] != BURNER_IGNITION && states.size() < 500)
        pass(false);
    EXPECT_EQ(states.front(), BURNER_START_DELAY);
    // Parameter 230 is 10 s, so the start delay takes 100 passes.
    EXPECT_EQ(passes_in(BURNER_START_DELAY), 100);
    // In ignition without fan speed the output stays off.
    for (int i = 0; i < 5; ++i)
        pass(true);
    EXPECT_EQ(passes_with_output(), 0);

    // The fan reaches speed: the output waits for 10 ticks of steady speed.
    fan_running = true;
    // The settle time is 10 ticks: nine steady passes must not be enough, and the tenth switches
    // the output on.
    for (int i = 0; i < 9; ++i)
        pass(true);
    EXPECT_EQ(passes_with_output(), 0);
    pass(true);
    EXPECT_TRUE(out(OUT_CHAMBER_HEAT_B));

    // Then the purge runs with the output on; with the flame at its end: low fire.
    int purge_passes = 1;
    // The pass that switched the output on already counts as the first of the purge, so the total
    // of 100 matches the 10 s of parameter 231.
    while (burner_state[0] == BURNER_IGNITION && purge_passes < 500) {
        pass(true);
        ++purge_passes;
    }
    EXPECT_EQ(purge_passes, 100);
    EXPECT_EQ(burner_state[0], BURNER_LOW_FIRE);
    EXPECT_EQ(chamber_stage_delay, 5);
    pass(true);
    EXPECT_TRUE(out(OUT_CHAMBER_HEAT_B));
    // The command byte carries the state from bit 2 upwards and has bit 0 set while the burner
    // runs.
    EXPECT_EQ(burner_command[0], 0x01 | (BURNER_LOW_FIRE << 2));
    EXPECT_EQ(burner_command[1], 0);
}

TEST_F(BurnerSequencer, NoFlameGivesOneFlameWaitWithTheOutputOff)
{
    while (burner_state[0] != BURNER_IGNITION)
        pass(false);
    // The fan has long settled: the output comes at once and the purge runs out unanswered.
    for (int i = 0; i < 100; ++i)
        pass(false);
    // The purge has ended without a flame, and this flag shows that the wait has begun.
    ASSERT_EQ(burner_flame_wait_started[0], 1);
    const int before = passes_with_output();
    // 150 passes are 15 s and stay inside the 20 s flame wait of parameter 232, so the output must
    // not come on once in them.
    for (int i = 0; i < 150; ++i)
        pass(false);
    EXPECT_EQ(passes_with_output(), before);
    EXPECT_EQ(burner_state[0], BURNER_IGNITION);
}

TEST_F(BurnerSequencer, FanLossAndFlameLossReturnToIgnitionAndNoRequestToIdle)
{
    // Setting the state directly skips start delay and purge; the first pass then proves normal
    // low fire before the fan is taken away.
    burner_state[0] = BURNER_LOW_FIRE;
    pass(true);
    ASSERT_TRUE(out(OUT_CHAMBER_HEAT_B));
    // The fan drops below half the ignition speed while the output is on.
    fan_running = false;
    // The feedback falls to 0, below the 1000 rpm that is half the ignition speed. The flame input
    // stays on, so the fan alone causes the return to ignition.
    pass(true);
    EXPECT_EQ(burner_state[0], BURNER_IGNITION);

    fan_running = true;
    burner_state[0] = BURNER_LOW_FIRE;
    pass(false);
    EXPECT_EQ(burner_state[0], BURNER_IGNITION);
    // After a flame loss the full wait of 20 s, 200 ticks, is loaded before another attempt.
    EXPECT_GE(burner_flame_wait_timer[0], 200);

    heating_requests = 0;
    // Even with flame and fan present, a missing request takes the burner to idle within one pass.
    pass(true);
    EXPECT_EQ(burner_state[0], BURNER_IDLE);
    EXPECT_FALSE(out(OUT_CHAMBER_HEAT_B));
}

TEST_F(BurnerSequencer, AlternatesHighAndLowFire)
{
    // Parameter 85 gives 2 s of high fire and parameter 93 gives 3 s of low fire, so one round
    // takes 20 + 30 = 50 passes.
    set_params({{85, 2}, {93, 3}});
    heating_requests = HEAT_CHAMBER | HEAT_CHAMBER_FULL;
    burner_state[0] = BURNER_LOW_FIRE;
    for (int i = 0; i < 120; ++i)
        pass(true);
    // While full power is asked: high fire for 2 s, low fire for 3 s, in turn.
    EXPECT_EQ(passes_in(BURNER_HIGH_FIRE), 60);
    EXPECT_EQ(passes_in(BURNER_LOW_FIRE), 60);
    int changes = 0;
    for (std::size_t i = 1; i < states.size(); ++i)
        changes += states[i] != states[i - 1];
    // The 120 passes divide into 20, 30, 20, 30 and 20, which makes 60 in each state and four
    // changes between them.
    EXPECT_EQ(changes, 4);
}

TEST_F(ControlTest, BurnerFanSpeedIsClampedToItsByte)
{
    struct Case {
        int minimum, maximum;
        float output;
        std::uint16_t want;
    };
    // The speed runs from the minimum at output 0 to the maximum at output 1000, in units of 30
    // rpm. A maximum of 60 gives 60 x 100 / 30 = 200 and a minimum of 15 gives 50. A maximum of 90
    // would give 300 and is held at 255.
    const Case cases[] = {
        {15, 60, 1000.0f, 200}, {15, 60, 0.0f, 50}, {15, 60, -400.0f, 50}, {15, 90, 1000.0f, 255}, {100, 100, 0.0f, 255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.maximum);
        set_params({{152, c.minimum}, {153, c.maximum}});
        pid_channels[0].output = c.output;
        EXPECT_EQ(compute_burner_fan_speed(0, 1), c.want);
        // The function also writes to the channel: a negative output such as -400 is raised to 0,
        // so the next PID steps do not have to work it off first.
        EXPECT_GE(pid_channels[0].output, 0.0f);
    }
}

TEST_F(ControlTest, BurnerCountAndPairSync)
{
    set_params({{47, 1}, {46, 0}, {230, 10}, {151, 20}, {155, 20}, {159, 20}, {163, 20}, {197, 3}, {199, 3},
                {201, 3}, {203, 3}});
    set_phase(1, MODE_CONVECTION, 180);
    burner_fan_feedback.fill(2000);
    struct Case {
        int p167;
        std::array<bool, 4> runs;
    };
    // Parameter 167 takes burners away from the end: 0 runs all four, 1 leaves out burner 4, and 2
    // leaves out burners 3 and 4.
    const Case cases[] = {{0, {true, true, true, true}}, {1, {true, true, true, false}}, {2, {true, true, false, false}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.p167);
        set_param(167, c.p167);
        // From idle, one pass takes a permitted burner to its start delay, so the state after a
        // single call tells which burners are in use.
        burner_state.fill(BURNER_IDLE);
        heating_requests = HEAT_CHAMBER | HEAT_BOILER;
        tick_flags = {TICK_EVENT, 0};
        gas_heating();
        for (std::size_t b = 0; b < 4; ++b)
            EXPECT_EQ(burner_state[b] == BURNER_START_DELAY, c.runs[b]) << "burner " << b + 1;
    }

    // The cavity pair: both in low fire with flame are synced; when burner 3
    // loses its flame, burner 1 follows it back to ignition.
    set_param(167, 1);
    heating_requests = HEAT_CHAMBER;
    burner_state = {BURNER_LOW_FIRE, 0, BURNER_LOW_FIRE, 0};
    set_input(13, true);
    set_input(8, true);
    gas_heating();
    EXPECT_EQ(cavity_burners_synced, 1);
    set_input(8, false);
    // Input 13, the flame of burner 1, is still on. Burner 1 goes back only because it is synced
    // with burner 3, and it does so in the same pass.
    gas_heating();
    EXPECT_EQ(burner_state[2], BURNER_IGNITION);
    EXPECT_EQ(burner_state[0], BURNER_IGNITION);
}

TEST_F(ControlTest, BurnerSetupSpeedsAreClampedToTheirByte)
{
    // 80 x 100 / 30 = 266 units of 30 rpm: sent as 255, not as the low byte 10.
    set_params({{151, 80}, {152, 15}, {153, 90}, {154, 0}, {197, 3}, {198, 100}});
    relay_msg_type = 0;
    send_burner_setup = 1;
    relay_build_request();
    ASSERT_EQ(relay_tx_frame[1], 1);
    EXPECT_EQ(relay_tx_frame[3], 255);
    EXPECT_EQ(relay_tx_frame[4], 50);
    // The maximum of 90 gives 90 x 100 / 30 = 300, which does not fit the byte either and is sent
    // as 255.
    EXPECT_EQ(relay_tx_frame[5], 255);
    EXPECT_EQ(relay_tx_frame[8], 255);
    // The request flag and the message type are globals, so they are put back for the tests that
    // follow.
    send_burner_setup = 0;
    relay_msg_type = 0;
}

} // namespace
