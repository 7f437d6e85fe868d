// The chamber and steam regulators: cooling entries, convection and combi
// hysteresis, the combi humidity by the quenching probe, the gas staircase
// and the steam demand with its mapping to heating requests.
#include "control_fixture.h"

namespace {

using Regulation = ControlTest;

// The start is strict: with set-point 60 in Celsius, 61 does not cool and 62 does; in Fahrenheit
// 140 needs more than 142. Parameter 76 selects the unit, 1 for Celsius and 0 for Fahrenheit, and
// parameter 17, the boundary, is given in the same unit so that each set-point stays below it.
TEST_F(Regulation, SteamCoolingStartsOneDegreeAboveInCelsiusAndTwoInFahrenheit)
{
    set_params({{17, 100}, {220, 5}, {23, 3}});
    struct Case {
        int p76, p17;
        std::int16_t setpoint, chamber;
        bool want;
    };
    const Case cases[] = {{1, 100, 60, 61, false}, {1, 100, 60, 62, true}, {0, 212, 140, 142, false},
                          {0, 212, 140, 143, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chamber);
        set_params({{76, c.p76}, {17, c.p17}});
        // The third case expects no cooling right after the second one has turned it on, so flag
        // and spray are cleared to keep the cases independent.
        set_cflag(0, 4, false);
        spray_cooling = 0;
        chamber_setpoint = c.setpoint;
        chamber_temp = c.chamber;
        cooling_control();
        EXPECT_EQ(cflag(0, 4), c.want);
        EXPECT_EQ(spray_cooling, c.want);
    }
    // Washing modes never cool this way.
    operating_mode = 22;
    chamber_temp = 90;
    cooling_control();
    EXPECT_FALSE(cflag(0, 4));
}

// The steps form one sequence and must keep their order, because cooling holds its state between
// calls. It starts above 120 + 5 and lasts until the chamber is back at 120, so 122 still cools
// although 125 on the way up did not. The spray ends earlier, at 120 + 2.
TEST_F(Regulation, SteamCoolingAboveTheBoundaryUsesItsMargins)
{
    set_params({{17, 100}, {53, 5}, {54, 2}, {220, 5}, {221, 4}});
    chamber_setpoint = 120;
    const struct {
        std::int16_t chamber;
        bool cooling, spray;
    } steps[] = {{125, false, false}, {126, true, true}, {123, true, true}, {122, true, false}, {120, false, false}};
    for (const auto &s : steps) {
        SCOPED_TRACE(s.chamber);
        chamber_temp = s.chamber;
        cooling_control();
        EXPECT_EQ(cflag(0, 4), s.cooling);
        EXPECT_EQ(spray_cooling, s.spray);
    }
}

// Parameter 18 is the margin here: with set-point 180 and margin 10, 191 enters cooling and 190
// leaves it again, so this entry has no hysteresis.
TEST_F(Regulation, CoolingEntryOpensTheDamperAndDropsChamberHeat)
{
    set_params({{18, 10}, {220, 5}, {23, 3}});
    set_phase(1, MODE_CONVECTION, 180);
    chamber_setpoint = 180;
    heating_requests = HEAT_CHAMBER | HEAT_CHAMBER_FULL;
    set_cflag(0, 3); // the damper is closed
    chamber_temp = 191;
    set_input(1, false); // door open: no cooling entry
    phase_cooling_entry();
    EXPECT_FALSE(cflag(0, 4));
    set_input(1, true);
    phase_cooling_entry();
    EXPECT_TRUE(cflag(0, 4));
    EXPECT_EQ(heating_requests, 0);
    // Parameter 23 counts ten ticks a unit: 3 gives 30.
    EXPECT_EQ(spray_on_ticks, 30);
    EXPECT_EQ(damper_queue[damper_read_index], DAMPER_CMD_OPEN);
    chamber_temp = 190;
    phase_cooling_entry();
    EXPECT_FALSE(cflag(0, 4));
    EXPECT_EQ(spray_cooling, 0);
}

TEST_F(Regulation, ConvectionHysteresisTable)
{
    set_params({{55, 5}, {56, 10}});
    chamber_setpoint = 180;
    struct Case {
        const char *what;
        std::uint16_t mode;
        std::uint8_t before;
        std::int16_t chamber;
        std::uint8_t want;
    };
    // The chamber temperature alone does not decide inside a band, so each row also gives the
    // requests before the call. With set-point 180 and parameter 56 at 10, full power ends at 170.
    // At 177 heating goes on if it was on and stays off if it was off. In the boiler row the old
    // bits are dropped, but the request was not zero, so chamber heat results where a previous 0
    // gives 0.
    const Case cases[] = {
        {"far below: both stages", MODE_CONVECTION, 0, 160, HEAT_CHAMBER | HEAT_CHAMBER_FULL},
        {"second-stage band keeps full power", MODE_CONVECTION, HEAT_CHAMBER | HEAT_CHAMBER_FULL, 168,
         HEAT_CHAMBER | HEAT_CHAMBER_FULL},
        {"second-stage band does not start it", MODE_CONVECTION, 0, 168, HEAT_CHAMBER},
        {"at set-point - 56 full power ends", MODE_CONVECTION, HEAT_CHAMBER | HEAT_CHAMBER_FULL, 170, HEAT_CHAMBER},
        {"first-stage band keeps heating", MODE_CONVECTION, HEAT_CHAMBER, 177, HEAT_CHAMBER},
        {"first-stage band does not start it", MODE_CONVECTION, 0, 177, 0},
        {"at the set-point: off", MODE_CONVECTION, HEAT_CHAMBER, 180, 0},
        {"boiler bits are never the convection's", MODE_CONVECTION, HEAT_BOILER | HEAT_BOILER_FULL, 177,
         HEAT_CHAMBER},
        {"reduced power: never full", MODE_CONVECTION | 0x0200, 0, 160, HEAT_CHAMBER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set_phase(1, c.mode, 180);
        // Seeds the hysteresis with the row's own history instead of the result of the row before.
        heating_requests = c.before;
        chamber_temp = c.chamber;
        convection_regulation();
        EXPECT_EQ(heating_requests, c.want);
    }
}

TEST_F(Regulation, FanPulseAtTheSetPoint)
{
    set_params({{55, 5}, {143, 20}, {144, 40}});
    set_phase(1, MODE_CONVECTION | MODE_FAN_PULSE, 180);
    chamber_setpoint = 180;
    chamber_temp = 181;
    convection_regulation();
    // Parameters 143 and 144 fill the four steps in turn, 20 and 40 seconds, twice over.
    EXPECT_EQ(fan_step_seconds, (std::array<std::int16_t, 4>{20, 40, 20, 40}));
    EXPECT_EQ(fan_hold_flags, 1);
    EXPECT_TRUE(cflag(2, 0));
    // Cooled below the band: heat only in a run step of the pulse cycle.
    chamber_temp = 170;
    // Nothing is reset after the first call, so this part continues the pulse cycle that it began.
    // At 170 the chamber is below the band and calls for heat, yet state 2 withholds it and state
    // 3 lets it through.
    fan_cycle_state = 2;
    convection_regulation();
    EXPECT_EQ(fan_hold_flags, 3);
    EXPECT_EQ(heating_requests & HEAT_CHAMBER, 0);
    fan_cycle_state = 3;
    convection_regulation();
    EXPECT_EQ(heating_requests & HEAT_CHAMBER, HEAT_CHAMBER);
}

TEST_F(Regulation, CombiHumidityByTheQuenchingProbe)
{
    set_params({{3, 70}, {58, 5}, {4, 150}, {23, 4}});
    struct Case {
        const char *what;
        bool boiler_in_use;
        std::int16_t setpoint;
        std::uint8_t before;
        std::int16_t quench;
        std::uint8_t want;
        std::uint8_t want_spray;
    };
    // The threshold is parameter 3, 70, and the band below it is parameter 58, 5 wide. At 60 the
    // chamber is dry, at 67 the steam that was already on stays on, and at 75 it ends. Without the
    // boiler, 65 is the lower edge of the band and already sprays. Parameter 4, 150, lies between
    // the two set-points used, 180 and 140.
    const Case cases[] = {
        {"dry: steam, no full chamber power", true, 180, HEAT_CHAMBER | HEAT_CHAMBER_FULL, 60,
         HEAT_CHAMBER | HEAT_BOILER, 0},
        {"band with steam on: chamber waits", true, 180, HEAT_CHAMBER | HEAT_BOILER, 67, HEAT_BOILER, 0},
        {"humid enough: no steam", true, 180, HEAT_CHAMBER | HEAT_BOILER | HEAT_BOILER_FULL, 75, HEAT_CHAMBER, 0},
        {"humid, low set-point: no full power either", true, 140, HEAT_CHAMBER | HEAT_CHAMBER_FULL, 75,
         HEAT_CHAMBER, 0},
        {"no boiler: dry sprays", false, 180, HEAT_CHAMBER, 65, HEAT_CHAMBER, 1},
        {"no boiler: humid stops the spray", false, 180, HEAT_CHAMBER, 71, HEAT_CHAMBER, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set_phase(1, MODE_COMBI, c.setpoint);
        set_cflag(0, 2, c.boiler_in_use);
        chamber_setpoint = c.setpoint;
        heating_requests = c.before;
        quench_temp = c.quench;
        spray_cooling = 0;
        combi_humidity_regulation();
        EXPECT_EQ(heating_requests, c.want);
        EXPECT_EQ(spray_cooling, c.want_spray);
        EXPECT_EQ(quench_threshold, 70);
    }
    // Set by the dry row without a boiler, 4 x 10 ticks, and left alone by the humid row after it.
    EXPECT_EQ(spray_on_ticks, 40);
}

TEST_F(Regulation, GasStaircasePausesTwiceOnTheWayUp)
{
    set_params({{47, 1}, {209, 30}, {210, 10}, {211, 5}, {223, 300}, {224, 400}});
    set_phase(1, MODE_CONVECTION, 200);
    chamber_setpoint = 200;
    // The request is raised anew before each call, so the result tells whether the staircase
    // withdrew it. The staircase remembers its pauses between calls, so the order of the
    // temperatures below is part of the test.
    auto at = [](std::int16_t chamber) {
        chamber_temp = chamber;
        heating_requests = HEAT_CHAMBER;
        gas_preheat_hysteresis();
        return (heating_requests & HEAT_CHAMBER) != 0;
    };
    EXPECT_TRUE(at(150));
    EXPECT_FALSE(at(175)); // first pause
    // Parameter 211 gives the pause, 5 x 10 ticks. While ticks remain, the heat stays off even as
    // the chamber rises; setting the count to zero by hand plays the part of the elapsed time.
    EXPECT_EQ(gas_preheat_hold_ticks, 50);
    EXPECT_FALSE(at(176));
    gas_preheat_hold_ticks = 0;
    EXPECT_TRUE(at(180));
    EXPECT_FALSE(at(192)); // second pause close to the set-point
    gas_preheat_hold_ticks = 0;
    EXPECT_TRUE(at(195));
    EXPECT_FALSE(at(200)); // reached
    // After reaching it, no pause again close to the set-point ...
    EXPECT_TRUE(at(195));
    EXPECT_TRUE(at(185));
    // ... until the chamber falls below set-point - band.
    EXPECT_TRUE(at(165));
    // 165 lies below 200 - 30 = 170 and arms the pauses again, which 185 did not, so 192 pauses as
    // on the first climb.
    EXPECT_FALSE(at(192));
}

// Fixture for the steam regulator with the boiler in use. One call of regulate is one regulation
// pass; steam_demand is not cleared between passes, so a test that needs a fresh start must zero
// it itself.
class SteamRegulation : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        set_params({{17, 90}, {39, 95}, {54, 3}, {56, 10}, {58, 5}, {59, 5}, {81, 50}, {135, 80}, {219, 10},
                    {292, 20}, {311, 100}});
        set_cflag(0, 2); // boiler in use
        run_state = RUN_COOKING;
    }
    std::uint8_t regulate(std::int16_t setpoint, std::int16_t chamber, std::int16_t quench)
    {
        set_phase(1, MODE_STEAM, setpoint);
        chamber_setpoint = setpoint;
        chamber_temp = chamber;
        quench_temp = quench;
        steam_mode_regulation();
        return heating_requests;
    }
};

TEST_F(SteamRegulation, DemandByRange)
{
    struct Case {
        const char *what;
        std::int16_t setpoint, chamber, quench;
        std::uint8_t want;
        std::int16_t threshold;
    };
    // At set-point 98 the quench threshold is parameter 135, 80; at 120 it is parameter 39, 95.
    // Below 100 C a cold chamber adds the second boiler stage, while above it a humid chamber gets
    // full chamber power instead of steam.
    const Case cases[] = {
        {"up to 100 C: dry and cold, full steam", 98, 70, 70, HEAT_BOILER | HEAT_BOILER_FULL, 80},
        {"up to 100 C: humid, steam alone", 98, 70, 85, HEAT_BOILER, 80},
        {"up to 100 C: probe missing counts as dry", 98, 98, PROBE_MISSING, HEAT_BOILER, 80},
        {"above 100 C: quench low, chamber and steam", 120, 70, 70, HEAT_BOILER | HEAT_CHAMBER, 95},
        {"above 100 C: humid, chamber at full power", 120, 70, 96, HEAT_CHAMBER | HEAT_CHAMBER_FULL, 95},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        steam_demand = 0;
        EXPECT_EQ(regulate(c.setpoint, c.chamber, c.quench), c.want);
        EXPECT_EQ(quench_threshold, c.threshold);
    }
}

// The threshold falls from parameter 135 by the distance of the set-point to 135 + 219, times
// parameter 311 in tenths. For set-point 60 the distance is 90 - 60 = 30, so a slope of 100 gives
// 80 - 300, which is raised to the floor of 40. In Fahrenheit the floor is 104, the same
// temperature.
TEST_F(SteamRegulation, InterpolatedThresholdNeverBelowFortyDegrees)
{
    // Set-point 60 lies from parameter 81 up to below parameter 135 + 219.
    regulate(60, 60, 45);
    EXPECT_EQ(quench_threshold, 40);
    EXPECT_EQ(steam_demand & STEAM_STEAM, 0);
    regulate(60, 60, 35);
    EXPECT_EQ(steam_demand, STEAM_CHAMBER | STEAM_FULL | STEAM_STEAM);
    set_param(311, 1); // a gentle slope: 80 - 30 x 0.1
    regulate(60, 60, 35);
    EXPECT_EQ(quench_threshold, 77);
    set_params({{76, 0}, {311, 100}, {17, 194}, {81, 122}, {135, 176}, {219, 18}});
    regulate(140, 140, 100);
    EXPECT_EQ(quench_threshold, 104);
}

TEST_F(SteamRegulation, ZeroDemandAsksNothingThenChamberHeat)
{
    // Set-point 45 is below parameter 81 and the boundary: only the chamber bits decide.
    steam_demand = 0;
    // The first pass starts from a zero demand and asks for nothing, but leaves the chamber bit in
    // steam_demand; the second pass, with the same inputs, turns that bit into a heating request.
    EXPECT_EQ(regulate(45, 43, 30), 0);
    EXPECT_EQ(steam_demand, STEAM_CHAMBER);
    EXPECT_EQ(regulate(45, 43, 30), HEAT_CHAMBER);
}

TEST_F(SteamRegulation, UncoveredHeatingLevelAsksNoBoilerHeat)
{
    // Entries 1 and 3 must go idle when input 11 reports the level uncovered, while entry 0 keeps
    // firing. The temperatures are those of the first DemandByRange row, which asks for both
    // boiler stages.
    burner_state = {BURNER_LOW_FIRE, BURNER_LOW_FIRE, 0, BURNER_LOW_FIRE};
    set_input(11, false);
    EXPECT_EQ(regulate(98, 70, 70) & (HEAT_BOILER | HEAT_BOILER_FULL), 0);
    EXPECT_EQ(burner_state[1], BURNER_IDLE);
    EXPECT_EQ(burner_state[3], BURNER_IDLE);
    EXPECT_EQ(burner_state[0], BURNER_LOW_FIRE);
}

TEST_F(SteamRegulation, BoilerNotInUseSpraysWithTheLowHumidityPair)
{
    set_cflag(0, 2, false);
    set_params({{23, 10}, {44, 250}, {278, 40}}); // 250 / 10 is beyond the table: the last pair
    // The chamber is 20 degrees below the set-point, so this spray is for humidity and not for
    // cooling. Its 40 ticks match parameter 278; parameter 23 at ten ticks a unit would give 100.
    regulate(120, 100, 50);
    EXPECT_EQ(spray_cooling, 1);
    EXPECT_EQ(spray_on_ticks, 40);
    EXPECT_TRUE(cflag(2, 2));
    EXPECT_EQ(heating_requests & (HEAT_BOILER | HEAT_BOILER_FULL), 0);
    // Humid enough and above the boundary: no spray.
    regulate(120, 100, 96);
    EXPECT_EQ(spray_cooling, 0);
}

} // namespace
