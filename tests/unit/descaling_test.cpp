// The boiler-cleaning programs: their transition tables, the drain checks
// with retries and pauses, dosing, the waits beside the washing, the guards
// of a restored phase and the program lengths.
#include "program_driver.h"

#include <vector>

namespace {

class Descaling : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        short_boiler_params();
        set_cyflag(3, 2); // the boiler is wanted, as the descaling check leaves it
        boiler_temp = 25;
    }

    // The user on the drain alarm: once a check has waited its time with
    // water left, the failure is confirmed.
    void confirm_failed_checks(const std::vector<int> &check_phases)
    {
        // The phases are captured by value because the hook outlives this call. A failure is
        // confirmed only in a check phase, with its timer run out and the request still standing.
        // The test for an alarm already confirmed keeps one failure from being counted again on
        // the next pass.
        user = [this, check_phases] {
            const bool check = std::find(check_phases.begin(), check_phases.end(), wash_phase) != check_phases.end();
            if (check && boiler_step_timer == 0 && control_flag(drain_check_request) &&
                !control_flag(drain_alarm_confirmed)) {
                put_control_flag(drain_alarm_confirmed, true);
                ++drain_failures;
            }
        };
    }

    std::vector<int> phases_until(std::uint8_t last, int limit = 200000)
    {
        // The list runs from the phase at the start to the last one inclusive, with an entry per
        // change, so a retry shows up as repeated numbers.
        return sequence([] { return static_cast<int>(wash_phase); }, [last] { return wash_phase == last; }, limit);
    }
};

TEST_F(Descaling, TransitionTables)
{
    // Mode 26: phase -> {next with the boiler empty, next otherwise}.
    const int descaling[29][2] = {
        {1, 1},   {2, 2},   {3, 3},   {4, 4},   {6, 5},   {0, 0},   {7, 7},   {8, 8},   {8, 8},   {10, 10},
        {11, 11}, {12, 12}, {13, 13}, {14, 14}, {16, 15}, {11, 11}, {17, 17}, {18, 18}, {19, 19}, {20, 20},
        {21, 21}, {22, 22}, {23, 23}, {25, 24}, {20, 20}, {26, 26}, {27, 27}, {28, 28}, {28, 28}};
    // Rows with two different values are the drain checks: 4 goes on to 6 when empty and otherwise
    // to 5, which leads back to 0. Likewise 14 falls back through 15 to 11, and 23 through 24 to
    // 20. Phases 8 and 28 return themselves, so the table alone never leaves them.
    for (int p = 0; p < 29; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(next_descaling_phase(static_cast<std::uint8_t>(p), DRAIN_EMPTY), descaling[p][0]);
        EXPECT_EQ(next_descaling_phase(static_cast<std::uint8_t>(p), 1), descaling[p][1]);
    }
    // Numbers past the table come back unchanged, so the lookup does not read beyond its end.
    for (int p : {29, 41, 255})
        EXPECT_EQ(next_descaling_phase(static_cast<std::uint8_t>(p), DRAIN_EMPTY), p) << "stays";

    // Modes 27 to 29 (phase 21 below).
    const int automatic[41][2] = {
        {1, 1},   {2, 2},   {3, 3},   {4, 4},   {6, 5},   {0, 0},   {7, 7},   {8, 8},   {9, 9},   {10, 10},
        {11, 11}, {12, 12}, {14, 13}, {14, 14}, {15, 15}, {16, 16}, {17, 17}, {19, 18}, {14, 14}, {20, 20},
        {21, 21}, {0, 0},   {23, 23}, {24, 24}, {26, 25}, {21, 21}, {27, 27}, {28, 28}, {29, 29}, {30, 30},
        {32, 31}, {32, 32}, {33, 33}, {34, 34}, {36, 36}, {32, 32}, {37, 35}, {38, 38}, {39, 39}, {40, 40},
        {40, 40}};
    // Rows 4, 17, 24 and 36 branch back for a retry. Rows 12 and 30 branch as well, but forwards:
    // 13 and 31 are detours that rejoin at 14 and 32.
    for (int p = 0; p < 41; ++p) {
        // What follows 21 depends on extra_descaler_doses, which a row of two values cannot
        // express.
        if (p == 21)
            continue;
        SCOPED_TRACE(p);
        EXPECT_EQ(next_auto_descaling_phase(static_cast<std::uint8_t>(p), DRAIN_EMPTY), automatic[p][0]);
        EXPECT_EQ(next_auto_descaling_phase(static_cast<std::uint8_t>(p), 0), automatic[p][1]);
    }
    // Two doses and three are the two sides of the threshold: 29 passes over phases 22 to 28, and
    // 22 enters them.
    extra_descaler_doses = 2;
    EXPECT_EQ(next_auto_descaling_phase(21, DRAIN_EMPTY), 29) << "few extra doses skip the extra stage";
    extra_descaler_doses = 3;
    EXPECT_EQ(next_auto_descaling_phase(21, DRAIN_EMPTY), 22);
    EXPECT_EQ(next_auto_descaling_phase(41, 0), 41);
    EXPECT_EQ(next_auto_descaling_phase(200, 0), 200);
}

TEST_F(Descaling, DurationsFromAPhase)
{
    set_params({{250, 60}, {252, 30}, {251, 30}, {94, 30}, {96, 10}});
    const std::uint32_t drains = 60 * 2 + 30 + 30;
    struct Case {
        std::uint8_t phase;
        std::uint32_t want;
    };
    // The result shrinks with the stages still to run: three up to phase 8, two up to 21, one from
    // 22. Each stage adds 180 s of filling and draining in tenths of a second (1800) and 75 more.
    // The soaks are minutes: 40 is P94 + P96, and from phase 13 only the 10 of P96 remain. Phase
    // 22 gives 1800 + 75 = 1875.
    for (const Case c : {Case{0, drains * 30 + 40 * 600 + 225}, Case{8, drains * 30 + 40 * 600 + 225},
                         Case{9, (40 * 30 + drains) * 20 + 150}, Case{12, (40 * 30 + drains) * 20 + 150},
                         Case{13, (10 * 30 + drains) * 20 + 150}, Case{21, (10 * 30 + drains) * 20 + 150},
                         Case{22, drains * 10 + 75}, Case{28, drains * 10 + 75}}) {
        SCOPED_TRACE(int(c.phase));
        EXPECT_EQ(descaling_duration(c.phase), c.want);
    }
    EXPECT_EQ(wash_duration(MODE_DE_CLEAN), descaling_duration(1));
    // Soaks of hours: no 16-bit wrap.
    set_params({{94, 240}, {96, 120}});
    // The 360 minutes are 240 + 120. They alone make 216000, more than 16 bits can hold; with 5400
    // and 225 the total is 221625.
    EXPECT_EQ(descaling_duration(1), drains * 30 + 360u * 600 + 225);
    EXPECT_EQ(wash_duration(MODE_DRN_CLEAN), (60u * 2 + 30 + 30) * 10 + 75);
}

TEST_F(Descaling, DrainCleanFillsDrainsChecksFlushesAndEnds)
{
    operating_mode = MODE_DRN_CLEAN;
    std::vector<int> drain_phases, fill_phases, shown;
    int ran = 0; // the phase that ran in the pass
    // A pass may move wash_phase on after it has set the outputs, so the hook credits them to the
    // phase noted at the end of its previous call. With wash_phase itself, a valve could be
    // credited to the phase after the one that opened it.
    user = [&] {
        if (out(OUT_DRAIN_VALVE) && (drain_phases.empty() || drain_phases.back() != ran))
            drain_phases.push_back(ran);
        if (out(OUT_FILL_VALVE) && (fill_phases.empty() || fill_phases.back() != ran))
            fill_phases.push_back(ran);
        if (shown.empty() || shown.back() != shown_phase)
            shown.push_back(shown_phase);
        ran = wash_phase;
    };
    EXPECT_EQ(phases_until(8), (std::vector<int>{0, 1, 2, 3, 4, 6, 7, 8}));
    EXPECT_EQ(drain_phases, (std::vector<int>{2, 3, 4, 6}));
    // Phase 6 is in both lists: the flush fills while the drain is open.
    EXPECT_EQ(fill_phases, (std::vector<int>{1, 6}));
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 4, 5, 6})) << "the start is left at once";
    EXPECT_EQ(shown_phase_count, 5);
    EXPECT_EQ(boiler.water, 0.0);
    pass();
    EXPECT_EQ(wash_phase, 8) << "the end phase waits for the screen state machine";
    EXPECT_EQ(buzzer_request, BUZZER_END);
    EXPECT_EQ(end_signal_seconds, 30);
    EXPECT_EQ(program_indicator, 1);
    EXPECT_EQ(machine_state.resume_row.SOTTOSTATO, 8) << "the phase is the resume state";
}

TEST_F(Descaling, DrainCleanWithADeadDrainRetriesThenEndsOnTheThirdFailure)
{
    boiler.drain_works = false;
    operating_mode = MODE_DRN_CLEAN;
    confirm_failed_checks({4});
    const auto phases = phases_until(8);
    // A failed check at 4 goes through 5 to the start. This happens twice; on the third failure
    // the program goes from 4 to 7 and ends instead of trying again.
    const std::vector<int> retry = {1, 2, 3, 4, 5, 0};
    std::vector<int> want = {0};
    for (int i = 0; i < 2; ++i)
        want.insert(want.end(), retry.begin(), retry.end());
    want.insert(want.end(), {1, 2, 3, 4, 7, 8});
    EXPECT_EQ(phases, want);
    EXPECT_EQ(drain_failures, 3) << "a retry keeps the count";
    EXPECT_TRUE(maint_requests & MAINT_DRAIN);
}

TEST_F(Descaling, DescalingRunsItsThreeStagesAroundTheSoak)
{
    operating_mode = MODE_DE_CLEAN;
    std::vector<int> seen{0};
    user = [&] {
        // Phase 8 has no way out of its own, so the hook plays the key. It waits until 8 has been
        // recorded; moving on at the first sight of it would leave 8 out of the list.
        if (wash_phase == 8 && seen.back() == 8)
            wash_phase = 9; // the START key
        if (wash_phase != seen.back())
            seen.push_back(wash_phase);
    };
    ASSERT_TRUE(run_until([] { return wash_phase == 28; }, 400000));
    // The drain works, so the retry phases 5, 15 and 24 do not appear.
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 18, 19, 20, 21, 22, 23,
                                      25, 26, 27, 28}));
    EXPECT_EQ(shown_phase, 22);
    EXPECT_EQ(shown_phase_count, 21);
}

TEST_F(Descaling, DescalingSoakHeatsTheBoilerToItsTemperature)
{
    set_param(94, 240);
    operating_mode = MODE_DE_CLEAN;
    wash_phase = 9;
    boiler.water = 80;
    boiler.step();
    ASSERT_TRUE(run_until([] { return wash_phase == 10; }));
    // 144000 tenths of a second, less the one already counted, do not fit in 16 bits; a timer of
    // that width would cut the soak short.
    EXPECT_EQ(boiler_step_timer, 240u * 600 - 1) << "a four-hour soak keeps its length";
    int heated = 0, idle = 0;
    for (int i = 0; i < 400; ++i) {
        // Both counters have to rise: a heater that stays on or stays off would leave one of them
        // at zero.
        pass();
        (heating_requests & HEAT_BOILER ? heated : idle) += 1;
    }
    EXPECT_GT(heated, 0);
    EXPECT_GT(idle, 0) << "held at P95";
    EXPECT_GE(boiler_temp, 89);
    EXPECT_LE(boiler_temp, 91);
}

TEST_F(Descaling, DescalingWithADeadDrainPausesOnTheSecondFailure)
{
    boiler.drain_works = false;
    operating_mode = MODE_DE_CLEAN;
    // The drain checks of the three stages, taken from the two-way rows of this mode's table.
    confirm_failed_checks({4, 14, 23});
    ASSERT_TRUE(run_until([] { return control_flag(CTL_PROGRAM_PAUSED); }));
    EXPECT_EQ(drain_failures, 2);
    EXPECT_EQ(wash_phase, 5) << "the retry of the first stage";
    for (int i = 0; i < 100; ++i)
        pass();
    EXPECT_EQ(wash_phase, 5);
    EXPECT_EQ(program_indicator, 2);
    // The user goes on (START): the third failure is reported.
    put_control_flag(CTL_PROGRAM_PAUSED, false);
    // Both conditions are needed because the hook raises the count while the check phase is still
    // current, before the program has stepped to 5.
    ASSERT_TRUE(run_until([] { return drain_failures == 3 && wash_phase == 5; }));
    EXPECT_TRUE(maint_requests & MAINT_DRAIN);
}

TEST_F(Descaling, AutomaticDescalingDosesAndSkipsTheExtraStageWithFewDoses)
{
    set_params({{253, 3}, {297, 4}, {285, 10}, {257, 100}});
    operating_mode = MODE_PURVEL;
    int dosing_ticks = 0;
    user = [&] {
        if (out(OUT_DESCALER_PUMP))
            ++dosing_ticks;
    };
    const auto phases = phases_until(40, 400000);
    EXPECT_EQ(phases, (std::vector<int>{0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 19, 20, 21,
                                        29, 30, 31, 32, 33, 34, 36, 37, 38, 39, 40}));
    // Three seconds at ten passes a second.
    EXPECT_EQ(dosing_ticks, 30) << "P253 s of descaler pump";
    // The counter rises by P297 times P253, 4 x 3 = 12.
    EXPECT_EQ(machine_state.service_counters[SERVICE_DESCALER_CONSUMED], 4u * 3);
    EXPECT_EQ(shown_phase_count, 31);
    pass();
    EXPECT_EQ(buzzer_request, BUZZER_END);
}

TEST_F(Descaling, OverdueDescalingGetsExtraDosesAndTheExtraStage)
{
    set_params({{253, 10}, {285, 10}, {257, 100}});
    machine_state.boiler_counters_row1.ORE_BOILER_ON = 600;
    // 630 units are 105 hours against the 100 of P257. The five hours over become five extra
    // doses, above the two that would still skip phases 22 to 28.
    machine_state.boiler_counters.ORE_BOILER = 600 + 105 * 6; // five hours overdue
    operating_mode = MODE_PURVEL;
    int dosing_ticks = 0;
    user = [&] {
        if (out(OUT_DESCALER_PUMP))
            ++dosing_ticks;
    };
    const auto phases = phases_until(40, 400000);
    EXPECT_EQ(extra_descaler_doses, 5);
    EXPECT_NE(std::find(phases.begin(), phases.end(), 22), phases.end());
    EXPECT_NE(std::find(phases.begin(), phases.end(), 28), phases.end());
    // P253 gives 10 s, and each of the five extra doses adds P285 = 10 percent of it: 10 + 500 /
    // 100 = 15 s, or 150 passes. Multiplying before dividing keeps the integer result exact.
    EXPECT_EQ(dosing_ticks, (10 + 10 * 5 * 10 / 100) * 10);
}

TEST_F(Descaling, BesideTheWashingTheHotHoldWaitsForTheWashingStep)
{
    operating_mode = MODE_HARD_CLEAN_PURVEL;
    wash_phase = 12;
    // The timer has run out and the boiler is hot, so the washing step is the only thing left that
    // can hold phase 12.
    boiler_step_timer = 0;
    boiler_temp = 95;
    for (std::uint16_t step : {4, 5, 6}) {
        operating_substate = step;
        // Called directly instead of through a whole pass, so that the washing step stays as the
        // test has set it.
        auto_descaling_program(1);
        EXPECT_EQ(wash_phase, 12);
    }
    operating_substate = 7;
    auto_descaling_program(1);
    EXPECT_EQ(wash_phase, 14) << "the chamber steam (13) is skipped";
    wash_phase = 30;
    operating_substate = 11;
    auto_descaling_program(1);
    EXPECT_EQ(wash_phase, 30);
    // Phase 30 is held in the same way, but up to washing step 12, and then goes straight to 32.
    operating_substate = 12;
    auto_descaling_program(1);
    EXPECT_EQ(wash_phase, 32);
    EXPECT_EQ(machine_state.resume_row.SOTTOSTATO, 0) << "the washing step is the resume state";
}

TEST_F(Descaling, RestoredPhasesOutsideTheTablesAreBroughtIntoThem)
{
    struct Case {
        std::uint8_t mode;
        std::uint8_t phase;
        std::uint8_t want;
    };
    // Out-of-range phases do not all go to the same place: the automatic program is sent to phase
    // 1, the other two to their end phases, 28 and 8.
    for (const Case c : {Case{MODE_PURVEL, 50, 1}, Case{MODE_PURVEL, 255, 1}, Case{MODE_DE_CLEAN, 40, 28},
                         Case{MODE_DRN_CLEAN, 20, 8}, Case{MODE_DRN_CLEAN, 255, 8}}) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " " << int(c.phase));
        operating_mode = c.mode;
        wash_phase = c.phase;
        // With the tick flags cleared and one call, the result comes from a single pass in which
        // no time counts.
        tick_flags = {0, 0};
        control_pass();
        EXPECT_EQ(wash_phase, c.want);
    }
}

TEST_F(Descaling, HeldProgramKeepsItsDrainAndItsCheck)
{
    operating_mode = MODE_DE_CLEAN;
    boiler.water = 80;
    boiler.step();
    ASSERT_TRUE(run_until([] { return wash_phase == 4; }));
    set_input(1, false); // door open
    // Set by hand, so that finding it at zero after the pass proves that the hold takes the
    // request away while drain and check go on.
    heating_requests = HEAT_BOILER;
    pass();
    EXPECT_TRUE(out(OUT_DRAIN_VALVE));
    EXPECT_TRUE(control_flag(drain_check_request));
    EXPECT_EQ(program_indicator, 2);
    EXPECT_EQ(heating_requests, 0);
    set_input(1, true);

    // The door opened while the descaling waits for START starts the fan reversal.
    wash_phase = 8;
    // One pass with the door still closed, so that opening it afterwards is a change that happens
    // in the waiting phase.
    pass();
    set_input(1, false);
    pass();
    EXPECT_EQ(fan_step_seconds, (std::array<std::int16_t, 4>{300, 15, 300, 15}));
    EXPECT_EQ(fan_cycle_state, 3);
}

} // namespace
