// The washing and rinse programs: step order, dosing windows, program
// lengths, the pause, the waits beside the descaling, and the shared end.
#include "program_driver.h"

#include <algorithm>
#include <vector>

namespace {

// Drives the washing and rinse control code and checks which step it stands in, how long its
// timers run and which relays are on. A test loads parameters, sets operating_mode and lets the
// program advance operating_substate, or writes a step or phase directly to start in the middle.
// Mode, step, timers and relays are shared globals, so a test that runs several whole programs
// resets the control state between them. steps_of supplies the START key in step 2 and returns the
// steps seen up to the mode's last one. One second is 10 ticks, one minute 600.
class Washing : public ProgramTest {
protected:
    // The steps a program runs from its start to its last step; the START
    // key is pressed wherever the program waits for it.
    std::vector<int> steps_of(std::uint8_t mode, std::vector<int> *phases = nullptr)
    {
        operating_mode = mode;
        operating_substate = 0;
        // The stop condition needs the mode's own last step: the rinse ends at 5, the washing
        // programs at 14, as the tables below expect.
        const std::uint16_t last = mode == MODE_CL_CLEAN ? RINSE_LAST_STEP : WASH_LAST_STEP;
        int waited = 0;
        user = [&] {
            // The START key, a pass after the program began to wait for it.
            waited = operating_substate == 2 ? waited + 1 : 0;
            // The rinse is moved on by writing step 3 itself, while the washing programs get the
            // confirmation flag and leave step 2 by their own logic.
            if (waited > 1 && mode == MODE_CL_CLEAN)
                operating_substate = 3;
            else if (waited > 1)
                put_control_flag(CTL_DETERGENT_CONFIRMED, true);
            // A phase is stored when it differs from the last one stored, so a long phase gives
            // one entry, and a return to an earlier phase would show as a new entry.
            if (phases && (phases->empty() || phases->back() != shown_phase))
                phases->push_back(shown_phase);
        };
        return sequence([] { return static_cast<int>(operating_substate); }, [&] { return operating_substate == last; },
                        200000);
    }
};

// Both ends are included: range(3, 7) gives 3, 4, 5, 6, 7. A from above to gives an empty list.
std::vector<int> range(int from, int to)
{
    std::vector<int> v;
    for (int i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

// Order and duplicates are kept, which the HARD PLUS sequence needs: its steps 3 to 7 appear twice
// in a row.
std::vector<int> join(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> v;
    for (const auto &p : parts)
        v.insert(v.end(), p.begin(), p.end());
    return v;
}

// FAST goes from step 1 straight to 12 and so needs no START key, SOFT skips 6 to 10, HARD walks
// through 0 to 14, and HARD PLUS returns from 7 to 3 once before going on to 8.
TEST_F(Washing, EachProgramRunsItsStepsInOrder)
{
    struct Case {
        std::uint8_t mode;
        int type;
        std::vector<int> steps;
    };
    const Case cases[] = {
        {MODE_FAST_CLEAN, 0, {0, 1, 12, 13, 14}},
        {MODE_SOFT_CLEAN, 0, join({range(0, 5), range(11, 14)})},
        {MODE_SOFT_CLEAN, 2, join({range(0, 5), range(11, 14)})},
        {MODE_HARD_CLEAN, 2, range(0, 14)},
        {MODE_HARD_PLUS_CLEAN, 0, join({range(0, 7), range(3, 7), range(8, 14)})},
        {MODE_HARD_PLUS_CLEAN, 2, join({range(0, 7), range(3, 7), range(8, 14)})},
        {MODE_CL_CLEAN, 0, range(0, 5)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " type " << c.type);
        reset_control_state();
        short_washing_params(c.type);
        EXPECT_EQ(steps_of(c.mode), c.steps);
    }
}

// HARD PLUS runs 20 steps but shows 17 phases, and SOFT runs 10 but shows 7, so a phase number is
// not a step number. Comparing with an unbroken range also proves that the number does not fall
// back when steps 3 to 7 are repeated.
TEST_F(Washing, PhasesShownOnTheWashingPage)
{
    short_washing_params(2);
    std::vector<int> phases;
    (void)steps_of(MODE_HARD_PLUS_CLEAN, &phases);
    EXPECT_EQ(phases, range(1, 17)) << "2-6, 7-11 for the repeated pass, then 12-17";
    EXPECT_EQ(shown_phase_count, 17);

    reset_control_state();
    short_washing_params(2);
    phases.clear();
    (void)steps_of(MODE_SOFT_CLEAN, &phases);
    EXPECT_EQ(phases, range(1, 7));
    EXPECT_EQ(shown_phase_count, 7);
}

TEST_F(Washing, DetergentAndWashPumpWindowsByWashingSystem)
{
    // Type 0: priming, then two windows of P127 / 2 s, P6 s after the
    // priming and P6 s after two thirds of the reference.
    set_params({{218, 0}, {6, 10}, {127, 20}, {45, 10}});
    // 1899 is P45's 10 s of priming, 100 ticks, on top of the 1799-tick dosing reference. The two
    // later windows are measured from the reference, not from the full step.
    wash_step_timer = washing_fan_timing(10);
    EXPECT_EQ(wash_step_timer, 1899u);
    EXPECT_EQ(dosing_reference_ticks, 1799);
    std::vector<int> pump_on;
    // t is the time left, moved by hand from the start of the step to 0. The list therefore comes
    // out in falling order and is sorted before the comparison.
    for (long t = wash_step_timer; t >= 0; --t) {
        wash_step_timer = static_cast<std::uint32_t>(t);
        // Cleared before the call, so a relay seen on was requested for this very tick and is not
        // left over from an earlier one.
        relay_outputs = {0, 0, 0};
        detergent_pump_control();
        EXPECT_TRUE(out(OUT_WASH_WATER));
        if (out(OUT_DETERGENT_PUMP))
            pump_on.push_back(static_cast<int>(t));
        // No tick service runs in this loop, so the test counts the priming down itself.
        if (detergent_prime_ticks > 0)
            --detergent_prime_ticks;
    }
    // The first window opens P6 x 10 = 100 ticks below the reference, at 1698, and lasts P127 / 2
    // = 10 s. The second opens 100 ticks into the last third: 1799 / 3 = 599, less 100 gives 499,
    // so its first tick is 498.
    const std::vector<int> want_type0 = join({range(1800, 1899), range(1599, 1698), range(399, 498)});
    std::vector<int> got = pump_on;
    std::sort(got.begin(), got.end());
    std::vector<int> want = want_type0;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);

    // Type 2: a = P127 + P238 = 50 is not below c = P247 = 30: runs 20 s,
    // pauses 45 s and 15 s; the windows of P127 s at R and R / 2, each
    // followed by P238 s of wash pump.
    set_params({{218, 2}, {127, 20}, {238, 30}, {247, 30}});
    wash_step_timer = washing_fan_pause();
    // The initial pause of P247 x 10 = 300 ticks plus one fan cycle of 20 + 45 + 20 + 15 = 100 s,
    // 1000 ticks, makes 1300.
    EXPECT_EQ(wash_step_timer, 1300u);
    EXPECT_EQ(fan_step_seconds, (std::array<std::int16_t, 4>{20, 45, 20, 15}));
    EXPECT_EQ(fan_cycle_state, 4);
    EXPECT_EQ(fan_cycle_ticks, 300);
    std::vector<int> detergent, pump;
    for (long t = 1300; t >= 0; --t) {
        wash_step_timer = static_cast<std::uint32_t>(t);
        relay_outputs = {0, 0, 0};
        detergent_pump_control();
        if (out(OUT_DETERGENT_PUMP))
            detergent.push_back(static_cast<int>(t));
        if (out(OUT_WASH_PUMP))
            pump.push_back(static_cast<int>(t));
    }
    std::sort(detergent.begin(), detergent.end());
    std::sort(pump.begin(), pump.end());
    // With R = 1300 the detergent runs 200 ticks from 1299 and the wash pump the next 300, down to
    // 800. The same pair starts again below R / 2 = 650, and in the last 150 ticks neither pump is
    // on.
    EXPECT_EQ(detergent, join({range(450, 649), range(1100, 1299)}));
    EXPECT_EQ(pump, join({range(150, 449), range(800, 1099)}));

    // a below c: both runs a s and both pauses 15 s.
    set_params({{127, 5}, {238, 5}, {247, 30}});
    // a = 5 + 5 = 10 s, so the length is 300 ticks of initial pause plus 50 s of fan cycle, 800
    // ticks in all.
    EXPECT_EQ(washing_fan_pause(), 300u + 10u * (10 + 15 + 10 + 15));
    EXPECT_EQ(fan_step_seconds, (std::array<std::int16_t, 4>{10, 15, 10, 15}));
}

TEST_F(Washing, ProgramLengthsInFullTicks)
{
    // Type 0 (A = 1799, B = P45 x 10) and type 2 (A = the paused step).
    set_params({{218, 0}, {45, 10}, {125, 18}, {126, 12}, {241, 18}, {236, 10}, {239, 5}, {240, 10}, {243, 10}});
    EXPECT_EQ(washing_durations(MODE_FAST_CLEAN), 18u * 100 + 599);
    // SOFT has one detergent step: 18000 ticks for the 30 minutes, 3000 for the shorter parts,
    // 1799 for the reference and 100 for the priming make 22899.
    EXPECT_EQ(washing_durations(MODE_SOFT_CLEAN), (10u + 10 + 10) * 600 + (12 + 18) * 100 + 1799 + 100);
    // HARD has two detergent steps, so A counts twice, but the priming B enters once: 33000 + 4800
    // + 3598 + 100 + 1 = 41499.
    EXPECT_EQ(washing_durations(MODE_HARD_CLEAN),
              ((10u + 10) * 2 + 10 + 5) * 600 + (18 + 12 + 18) * 100 + 2 * 1799 + 100 + 1);
    EXPECT_EQ(washing_durations(MODE_HARD_PLUS_CLEAN_PURVEL),
              ((10u + 10) * 3 + 5 * 2 + 10) * 600 + (18 * 2 + 12 + 18) * 100 + 3 * 1799 + 100 + 2);
    // Programs far longer than 109 minutes keep their length (no 16-bit wrap).
    set_params({{236, 60}, {240, 60}, {239, 60}, {243, 60}});
    // 540 minutes make 324000 ticks and the rest 12099, so 336099 in total; cut to 16 bits it
    // would read 8419.
    const std::uint32_t hard_plus = ((60u + 60) * 3 + 60 * 2 + 60) * 600 + (18 * 2 + 12 + 18) * 100 + 3 * 1799 + 100 + 2;
    EXPECT_EQ(washing_durations(MODE_HARD_PLUS_CLEAN), hard_plus);
    EXPECT_GT(hard_plus, 65535u);
    EXPECT_EQ(wash_duration(MODE_HARD_PLUS_CLEAN), hard_plus);

    set_params({{218, 2}, {127, 20}, {238, 30}, {247, 30}});
    // Type 2 has no priming share: the 1300 ticks of the paused step take the place of A + B.
    EXPECT_EQ(washing_durations(MODE_SOFT_CLEAN), (60u + 60 + 60) * 600 + (12 + 18) * 100 + 1300);
    // Asking for a length leaves a running detergent step's timing alone.
    (void)washing_fan_timing(10);
    // The timing helpers leave their results in shared globals. The length is asked for with type
    // 2 parameters, whose own timing differs from the values just set, so an overwrite would show.
    const auto fan = fan_step_seconds;
    (void)washing_durations(MODE_HARD_CLEAN);
    EXPECT_EQ(detergent_prime_ticks, 100);
    EXPECT_EQ(dosing_reference_ticks, 1799);
    EXPECT_EQ(fan_step_seconds, fan);

    // The rinse program and the cooking modes.
    set_params({{266, 10}, {267, 100}});
    // P266 + P267 = 110 minutes make 66000 ticks, less one; at 65999 the rinse also exceeds 16
    // bits.
    EXPECT_EQ(wash_duration(MODE_CL_CLEAN), 110u * 600 - 1);
    EXPECT_EQ(wash_duration(0), 0u);
    EXPECT_EQ(wash_duration(9), 0u);
}

TEST_F(Washing, TypeZeroDetergentStepPrimesThePump)
{
    short_washing_params(0);
    set_param(45, 3);
    operating_mode = MODE_SOFT_CLEAN;
    ASSERT_TRUE(run_until([] { return operating_substate == 2; }));
    put_control_flag(CTL_DETERGENT_CONFIRMED, true);
    ASSERT_TRUE(run_until([] { return operating_substate == 3; }));
    // The step begins with P45 s of priming, the pump on.
    EXPECT_EQ(wash_step_timer, 30u + 1799u);
    pass();
    EXPECT_TRUE(out(OUT_DETERGENT_PUMP));
    EXPECT_TRUE(out(OUT_WASH_WATER));
    EXPECT_GT(detergent_prime_ticks, 20);
    // At its end the dose is booked: P295 x (P45 + P127).
    const std::uint32_t before = machine_state.service_counters[SERVICE_DETERGENT_CONSUMED];
    ASSERT_TRUE(run_until([] { return operating_substate == 4; }));
    EXPECT_EQ(machine_state.service_counters[SERVICE_DETERGENT_CONSUMED], before + 1u * (3 + 2));
}

TEST_F(Washing, LongStepsKeepTheirLength)
{
    short_washing_params(2);
    set_params({{236, 120}, {240, 180}});
    operating_mode = MODE_HARD_CLEAN;
    ASSERT_TRUE(run_until([] { return operating_substate == 4; }));
    // 72000 ticks, more than 16 bits can hold.
    EXPECT_EQ(wash_step_timer, 120u * 600);
    // Cutting the timer to 1 ends the step early instead of running it out; the next step must
    // still load its full 108000 ticks.
    wash_step_timer = 1;
    ASSERT_TRUE(run_until([] { return operating_substate == 5; }));
    EXPECT_EQ(wash_step_timer, 180u * 600);
    // (10800 - 15) / 2 is 5392 in integer division, the half second being dropped.
    EXPECT_EQ(fan_step_seconds[0], (180 * 60 - 15) / 2) << "fan a/b: a = (P240 x 60 - 15) / 2, b = 15";
    EXPECT_EQ(fan_step_seconds[1], 15);
}

TEST_F(Washing, DoorAlarmAndPauseHoldTheSteps)
{
    short_washing_params(2);
    set_params({{262, 1}, {236, 5}});
    operating_mode = MODE_HARD_CLEAN;
    ASSERT_TRUE(run_until([] { return operating_substate == 4; }));
    pass();

    struct Case {
        const char *what;
        std::function<void(bool)> cause;
    };
    const Case cases[] = {
        {"door open", [](bool on) { set_input(1, !on); }},
        {"pause bit", [](bool on) { put_control_flag(CTL_PROGRAM_PAUSED, on); }},
        {"alarm", [](bool on) { alarm_word = on ? alarm_bit(ALARM_CHAMBER_THERMOSTAT) : 0; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.cause(true);
        pass();
        // The reference times are taken one pass after the cause begins, so the check covers the
        // standing still and not the pass of the change.
        const std::uint32_t step = wash_step_timer;
        const std::uint32_t program = program_ticks_left;
        // Both heat requests are raised by hand; the held program must take back the chamber heat,
        // while the boiler request is left unchecked.
        heating_requests = HEAT_CHAMBER | HEAT_BOILER;
        for (int i = 0; i < 200; ++i)
            pass();
        EXPECT_EQ(operating_substate, 4);
        EXPECT_EQ(wash_step_timer, step) << "the step's time stands";
        EXPECT_EQ(program_ticks_left, program);
        EXPECT_EQ(program_indicator, 2);
        EXPECT_EQ(heating_requests & (HEAT_CHAMBER | HEAT_CHAMBER_FULL), 0);
        EXPECT_TRUE(out(OUT_WASH_WATER)) << "the water inlet follows P262 in steps 0 to 12";
        EXPECT_FALSE(out(OUT_WASH_PUMP));
        // The cases share one run, so the cause is withdrawn and one pass given: the next case
        // again starts from a running step 4.
        c.cause(false);
        pass();
        EXPECT_EQ(program_indicator, 1);
    }
    ASSERT_TRUE(run_until([] { return operating_substate == 5; }));
}

TEST_F(Washing, CoolDownEndsWithTheDoorOpen)
{
    short_washing_params(2);
    boiler.follow_chamber = false;
    chamber_temp = 150;
    operating_mode = MODE_HARD_CLEAN;
    pass();
    pass();
    EXPECT_EQ(operating_substate, 1);
    EXPECT_TRUE(control_flag(CTL_COOL_DOWN_DIRECTION));
    set_input(1, false);
    for (int i = 0; i < 50; ++i)
        pass();
    EXPECT_EQ(operating_substate, 1) << "still too hot";
    // The door is still open here: the cool-down target is judged with it open, while the wait in
    // step 2 that follows is not counted on.
    chamber_temp = 60;
    pass();
    EXPECT_EQ(operating_substate, 2) << "reached with the door open";
    EXPECT_EQ(wash_step_timer, 100u) << "type 2 waits P6 s";
    pass();
    EXPECT_EQ(operating_substate, 2) << "with the door open nothing else advances";
}

TEST_F(Washing, FastCleanLetsTheWaterInFirst)
{
    short_washing_params(0);
    set_params({{262, 1}, {21, 5}});
    operating_mode = MODE_FAST_CLEAN;
    pass();
    EXPECT_EQ(wash_water_ticks, 50);
    ASSERT_TRUE(run_until([] { return operating_substate == 12; }));
    EXPECT_EQ(wash_water_ticks, 0);
    // The program's time stands at its full length on reaching step 12, so the 50 ticks of water
    // before it are not part of that length.
    EXPECT_EQ(program_ticks_left, washing_durations(MODE_FAST_CLEAN));
    EXPECT_EQ(shown_phase, 2);
    pass();
    EXPECT_TRUE(out(OUT_WASH_PUMP));
    EXPECT_TRUE(out(OUT_WASH_WATER));
    EXPECT_EQ(chamber_setpoint, 10);
    ASSERT_TRUE(run_until([] { return operating_substate == 13; }));
    EXPECT_EQ(wash_step_timer, 0u);
    pass();
    EXPECT_EQ(operating_substate, 14) << "no drying in FAST CLEAN";
    EXPECT_EQ(buzzer_request, BUZZER_END);
}

TEST_F(Washing, RetimingInTheSecondDetergentStepChangesOnlyTheDifference)
{
    short_washing_params(2);
    operating_mode = MODE_HARD_CLEAN;
    ASSERT_TRUE(run_until([] { return operating_substate == 8; }));
    for (int i = 0; i < 50; ++i)
        pass();
    const std::uint32_t step = wash_step_timer;
    const std::uint32_t program = program_ticks_left;
    set_param(247, 20); // a longer initial pause: a longer step
    put_control_flag(CTL_RETIMING_REQUEST, true);
    // No tick is due in this pass, so a change in the two times comes from the retiming and not
    // from the countdown.
    tick_flags = {0, 0};
    control_pass();
    const std::uint32_t new_step = wash_step_timer;
    EXPECT_GT(new_step, step);
    // The program time moves by the same amount as the step: if the step grew by 100 ticks, the
    // program would too, leaving the share of the later steps as it was.
    EXPECT_EQ(program_ticks_left, program - step + new_step);
    EXPECT_FALSE(control_flag(CTL_RETIMING_REQUEST));
}

TEST_F(Washing, BesideTheDescalingTheProgramTimeStandsInStepsFourNineAndThirteen)
{
    short_washing_params(2);
    operating_mode = MODE_HARD_CLEAN_PURVEL;
    wash_phase = 3;
    // The washing program alone: the descaling's phase is set by the test.
    const auto washing_pass = [this] {
        tick();
        tick_service();
        washing_program();
        boiler.step();
    };
    struct Wait {
        std::uint16_t step;
        std::uint8_t phase;
    };
    for (const Wait w : {Wait{4, 12}, Wait{9, 30}, Wait{13, 40}}) {
        SCOPED_TRACE(testing::Message() << "step " << w.step);
        // Runs until the step's own time is used up and just the descaling holds it. The count
        // bounds the loop should that point not be reached.
        for (int i = 0; i < 100000 && !(operating_substate == w.step && wash_step_timer == 0); ++i) {
            if (operating_substate == 2)
                put_control_flag(CTL_DETERGENT_CONFIRMED, true);
            washing_pass();
        }
        ASSERT_EQ(operating_substate, w.step);
        const std::uint32_t held = program_ticks_left;
        EXPECT_GT(held, 0u);
        for (int i = 0; i < 300; ++i)
            washing_pass();
        EXPECT_EQ(operating_substate, w.step);
        EXPECT_EQ(program_ticks_left, held) << "stands still while it waits";
        // The phase keeps its value while the washing runs on to the next wait, so 12 is shown to
        // release step 4 but not step 9, and 30 to release step 9 but not step 13.
        wash_phase = w.phase;
        washing_pass();
        EXPECT_NE(operating_substate, w.step);
    }
    EXPECT_EQ(operating_substate, 14);
}

TEST_F(Washing, LastStepMarksTheEndAndAStepFromADamagedRecordDoesNothing)
{
    short_washing_params(2);
    operating_mode = MODE_HARD_CLEAN;
    operating_substate = 14;
    heating_requests = HEAT_CHAMBER;
    tick_flags = {0, 0};
    washing_program();
    EXPECT_EQ(machine_state.resume_row.STATI, RESUME_WASH_ENDED);
    EXPECT_EQ(operating_substate, 0);
    EXPECT_EQ(heating_requests, 0);

    // 14 is the last step, so these values match none. The step must stay as it is and no pump or
    // water relay may come on.
    for (std::uint16_t step : {15, 200, 0xffff}) {
        operating_substate = step;
        relay_outputs = {0, 0, 0};
        washing_program();
        EXPECT_EQ(operating_substate, step);
        EXPECT_FALSE(out(OUT_WASH_PUMP) || out(OUT_DETERGENT_PUMP) || out(OUT_WASH_WATER));
        EXPECT_EQ(program_indicator, 0);
    }
}

// The phase alone does not decide: phase 3 drains in MODE_DE_CLEAN, as the runs below show, but
// gives keep in MODE_HARD_CLEAN.
TEST_F(Washing, WashEndDrainsTheBoilerByModeAndPhase)
{
    struct Case {
        std::uint8_t mode;
        std::uint8_t phase;
        FinalDrain want;
    };
    const Case cases[] = {
        {MODE_PURVEL, 2, FinalDrain::drain},   {MODE_PURVEL, 37, FinalDrain::drain},
        {MODE_PURVEL, 5, FinalDrain::keep},    {MODE_HARD_CLEAN_PURVEL, 41, FinalDrain::keep},
        {MODE_PURVEL, 1, FinalDrain::none},    {MODE_HARD_PLUS_CLEAN_PURVEL, 40, FinalDrain::none},
        {MODE_DE_CLEAN, 14, FinalDrain::drain}, {MODE_DE_CLEAN, 5, FinalDrain::keep},
        {MODE_DE_CLEAN, 8, FinalDrain::none},   {MODE_DE_CLEAN, 26, FinalDrain::keep},
        {MODE_DRN_CLEAN, 6, FinalDrain::drain}, {MODE_DRN_CLEAN, 7, FinalDrain::keep},
        {MODE_DRN_CLEAN, 8, FinalDrain::none},  {MODE_HARD_CLEAN, 3, FinalDrain::keep},
        {MODE_CL_CLEAN, 0, FinalDrain::keep},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " phase " << int(c.phase));
        EXPECT_EQ(final_drain_of(c.mode, c.phase), c.want);
    }

    set_param(250, 20);
    operating_mode = MODE_DE_CLEAN;
    struct Run {
        std::uint8_t phase;
        std::uint32_t timer_before;
        std::uint32_t timer_after;
        std::uint8_t state_after;
    };
    // A drain loads drain_extra_ticks plus P250 x 10, 40 + 200 = 240. Keep also puts the boiler
    // into BOILER_DRAIN but leaves the 77 ticks standing, and none clears the timer and leaves the
    // boiler ready.
    for (const Run r : {Run{3, 0, 40 + 200, BOILER_DRAIN}, Run{5, 77, 77, BOILER_DRAIN}, Run{8, 77, 0, BOILER_READY}}) {
        SCOPED_TRACE(int(r.phase));
        boiler_state = BOILER_READY;
        drain_extra_ticks = 40;
        boiler_step_timer = r.timer_before;
        wash_phase = r.phase;
        set_cyflag(5, 6);
        program_indicator = 1;
        wash_end();
        EXPECT_EQ(boiler_step_timer, r.timer_after);
        EXPECT_EQ(boiler_state, r.state_after);
        EXPECT_EQ(wash_phase, 0);
        EXPECT_EQ(program_indicator, 0);
        EXPECT_FALSE(cyflag(5, 6));
        EXPECT_EQ(operating_mode, MODE_DE_CLEAN) << "the caller ends the mode";
    }
    // A failed drain on record raises the drain request.
    machine_state.boiler_counters_row1.ORE_BOILER = 1;
    wash_end();
    EXPECT_TRUE(maint_requests & MAINT_DRAIN);
}

TEST_F(Washing, ControlPassEndsTheDescalingBesideTheWashingAfterThreeFailedDrains)
{
    short_washing_params(2);
    operating_mode = MODE_HARD_CLEAN_PURVEL;
    operating_substate = 9;
    wash_phase = 17;
    drain_failures = 3;
    tick_flags = {0, 0};
    control_pass();
    // The third failure turns phase 17 into 41 in this pass, but the washing leaves step 9 in the
    // next one, 41 lying past the 30 it waits for.
    EXPECT_EQ(operating_substate, 9) << "waits for the descaling's phase 30";
    EXPECT_EQ(wash_phase, 41);
    EXPECT_EQ(operating_mode, MODE_HARD_CLEAN_PURVEL) << "the washing goes on";
    control_pass();
    EXPECT_EQ(wash_phase, 41);
    EXPECT_EQ(operating_substate, 10) << "no longer waits for the descaling";
}

} // namespace
