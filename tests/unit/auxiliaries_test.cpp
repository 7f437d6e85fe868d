// The auxiliaries: fan cycle lengths, speed and relays, the damper queue,
// lamp, condenser valve, water spray and timed output. Sequences run pass by
// pass with the real tick service counting the timers.
#include "control_fixture.h"

#include <map>
#include <string>
#include <vector>

namespace {

// One pass is one tick, and ten ticks make a second. Both flag bytes are written anew, so nothing
// set in the last pass is carried over, and the event is raised before tick_service() counts the
// timers.
void tick_pass()
{
    tick_flags = {TICK_EVENT, 0};
    tick_service();
}

using FanCycle = ControlTest;

// A standard cycle gives each run half of parameter 8 less the pause of parameter 6: 120 / 2 - 10
// = 50 s.
TEST_F(FanCycle, LengthsFitTheRemainingPhaseTime)
{
    struct Case {
        const char *what;
        int p6, p8, p9;
        std::int16_t minutes_left;
        std::int16_t timer;
        std::int16_t core;
        std::uint8_t mode;
        // Forward run, pause, reverse run, pause, in seconds; fan_cycle_state 1 to 4 picks the
        // entry one below it.
        std::array<std::int16_t, 4> want;
    };
    // With 8 minutes left, 480 s less one pause of 10 s leaves a run of 470 s. With 20 minutes
    // left, the steps add up to 108 s, and eleven such cycles fill 1188 of the 1200 s. A full
    // cycle of 0 gives 0 / 2 - 10 = -10, and the negative run is the expected value.
    const Case cases[] = {
        {"3 minutes with parameter 9 = 600: forward to the end", 10, 120, 600, 3, 30, 0, 0, {180, 0, 0, 0}},
        {"up to parameter 9: one run and one pause", 10, 120, 600, 8, 30, 0, 0, {470, 10, 0, 0}},
        {"whole cycles over the remaining time", 10, 120, 600, 20, 30, 0, 0, {44, 10, 44, 10}},
        {"half cycle not above the pause: standard", 60, 120, 600, 20, 30, 0, 0, {0, 60, 0, 60}},
        {"no time left: standard", 10, 120, 600, 0, 30, 0, 0, {50, 10, 50, 10}},
        {"no time limit: standard", 10, 120, 600, 20, -1, 0, 0, {50, 10, 50, 10}},
        {"core-probe phase: standard", 10, 120, 600, 20, 30, 70, 0, {50, 10, 50, 10}},
        {"holding step: standard", 10, 120, 600, 20, 30, 0, 9, {50, 10, 50, 10}},
        {"washing: standard", 10, 120, 600, 20, 30, 0, 22, {50, 10, 50, 10}},
        {"a full cycle of 0 s never divides", 10, 0, 600, 20, 30, 0, 0, {-10, 10, -10, 10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set_params({{6, c.p6}, {8, c.p8}, {9, c.p9}});
        set_phase(1, MODE_CONVECTION, 180, 0, c.timer);
        // The core target is not among the arguments of set_phase(), so it goes straight into the
        // phase row before the lengths are computed.
        phase(1).SET_SPILLONE = c.core;
        phase_minutes_left = c.minutes_left;
        operating_mode = c.mode;
        compute_fan_cycle();
        EXPECT_EQ(fan_step_seconds, c.want);
    }
}

TEST_F(FanCycle, DirectionAfterThePause)
{
    set_params({{6, 10}, {8, 120}});
    struct Case {
        std::uint8_t state;
        std::uint16_t run_seconds;
        std::uint8_t want;
    };
    // After a run of 20 s the pause leads to the opposite direction, 2 to 3 and 4 to 1. After only
    // 5 s the same direction is taken up again, 2 to 1 and 4 to 3. State 0 starts forward.
    const Case cases[] = {{4, 20, 1}, {2, 20, 3}, {2, 5, 1}, {4, 5, 3}, {0, 0, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int{c.state});
        fan_cycle_state = c.state;
        fan_run_seconds = c.run_seconds;
        compute_fan_cycle();
        EXPECT_EQ(fan_cycle_state, c.want);
        // States count from 1 and the array from 0, hence the index. The factor 10 turns seconds
        // into ticks, so a step of 50 s would load 500.
        EXPECT_EQ(fan_cycle_ticks, static_cast<std::uint16_t>(fan_step_seconds[c.want - 1u] * 10));
    }
}

TEST_F(FanCycle, RecipeSpeedNeverSpillsIntoDirectionBits)
{
    run_state = RUN_COOKING;
    // Stored speeds are limited to 0 to 6: 9 and 255 become 6, and -3 becomes 0.
    for (auto [stored, want] : {std::pair{9, 6}, std::pair{6, 6}, std::pair{2, 2}, std::pair{-3, 0}, std::pair{255, 6}}) {
        SCOPED_TRACE(stored);
        set_phase(1, MODE_CONVECTION, 180, 0, -1, stored);
        // Cleared for each row, so that the comparison of the whole command below also fails on a
        // bit set outside the speed field.
        fan_command = 0;
        fan_speed_select();
        EXPECT_EQ(fan_command, want);
    }
}

// The relays over two full cycles: run 3 s, pause 3 s, with the run's
// direction contactor held while the brake ticks run. The brake is loaded
// with 20 in the last run pass and counted once before the first pause pass,
// so 19 pause passes see it.
TEST_F(FanCycle, ContactorsThroughTheReversalCycle)
{
    // 12 / 2 - 3 leaves runs of 3 s beside pauses of 3 s, so each of the four steps takes 30
    // passes and the 240 passes make two cycles.
    set_params({{6, 3}, {8, 12}});
    set_phase(1, MODE_CONVECTION, 180, 0, -1, 4);
    run_state = RUN_COOKING;
    std::map<std::string, int> seen;
    for (int i = 0; i < 240; ++i) {
        tick_pass();
        fan_cycle();
        // The key joins the state to the contactors that are on, such as "1:FH", and the map
        // counts the passes spent in each combination.
        std::string key = std::to_string(fan_cycle_state) + ":";
        key += out(OUT_FAN_FORWARD) ? "F" : "";
        key += out(OUT_FAN_REVERSE) ? "R" : "";
        key += out(OUT_FAN_HIGH) ? "H" : "";
        key += out(OUT_FAN_LOW) ? "L" : "";
        if (fan_cycle_state == 2 || fan_cycle_state == 4) {
            // In a pause the speed field must be 0 and the pause bit set; one masked comparison
            // checks both.
            EXPECT_EQ(fan_command & (FAN_SPEED_MASK | FAN_PAUSE), FAN_PAUSE);
        }
        ++seen[key];
    }
    // Each pause of 30 passes splits into 19 with the old direction held and 11 with the next one
    // already in, doubled over two cycles to 38 and 22. Neither speed contactor is on in a pause.
    // A combination that should not occur, such as both directions together, would add a key and
    // fail the comparison.
    const std::map<std::string, int> want = {{"1:FH", 60}, {"2:F", 38}, {"2:R", 22},
                                             {"3:RH", 60}, {"4:R", 38}, {"4:F", 22}};
    EXPECT_EQ(seen, want);
}

TEST_F(FanCycle, RelayTable)
{
    struct Case {
        const char *what;
        int p195, p281, p215, p301;
        std::uint8_t state;
        std::uint8_t speed;
        bool forward, reverse, high, low;
    };
    const Case cases[] = {
        {"steps 4-6 on the high contactor", 0, 0, 0, 0, 1, 4, true, false, true, false},
        {"steps 1-3 on the low contactor", 0, 0, 0, 0, 1, 3, true, false, false, true},
        {"parameter 195 moves the split", 1, 0, 0, 0, 3, 3, false, true, true, false},
        {"inverter: direction only", 0, 1, 0, 0, 3, 6, false, true, false, false},
        {"fan out of service", 0, 0, 1, 5, 1, 6, false, false, false, false},
        {"stopped", 0, 0, 0, 0, 1, 0, false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // All four parameters are written for each row, zeros included, so no setting stays on
        // from the row before.
        set_params({{195, c.p195}, {281, c.p281}, {215, c.p215}, {301, c.p301}});
        fan_cycle_state = c.state;
        fan_command = c.speed;
        fan_outputs();
        EXPECT_EQ(out(OUT_FAN_FORWARD), c.forward);
        EXPECT_EQ(out(OUT_FAN_REVERSE), c.reverse);
        EXPECT_EQ(out(OUT_FAN_HIGH), c.high);
        EXPECT_EQ(out(OUT_FAN_LOW), c.low);
    }
}

using Damper = ControlTest;

TEST_F(Damper, QueueScript)
{
    // In ticks, parameter 10 is the init and close step, 11 the opening in a humid phase and 12
    // the normal opening. Parameters 279 and 280 are in seconds.
    set_params({{10, 5}, {11, 6}, {12, 8}, {279, 2}, {280, 3}});
    // Despite its general name, damper_queue_push() queues the init command, as the queue compared
    // below shows.
    damper_queue_push();
    damper_queue_push();  // the init is pending: not twice
    damper_queue_open();  // the last queued is an init: no open
    damper_queue_close();
    damper_queue_close(); // not twice in a row
    // Five calls leave only two entries, in the order of the calls.
    EXPECT_EQ(damper_queue, (std::array<std::uint8_t, 5>{DAMPER_CMD_INIT, DAMPER_CMD_CLOSE, 0, 0, 0}));

    // Init and close each run their one step of parameter 10 ticks with the motor off.
    int motor_ticks = 0;
    int passes = 0;
    // Only the first two slots were filled, so the queue is done when both are 0. The limit of 100
    // passes ends the loop if the sequencer never clears them.
    while ((damper_queue[0] || damper_queue[1]) && passes < 100) {
        tick_pass();
        damper_sequencer();
        motor_ticks += out(OUT_DAMPER_MOTOR);
        ++passes;
    }
    EXPECT_EQ(motor_ticks, 0);
    EXPECT_TRUE(damper_closed());
    // Two steps of 5 ticks each cannot end in fewer than 10 passes.
    EXPECT_GE(passes, 10);

    // Open: the motor runs parameter 12 ticks, then holds the damper open by
    // pulsing parameter 279 s on and parameter 280 s off.
    damper_queue_close(); // already closed: nothing to do
    damper_queue_open();
    // Read through damper_read_index, since the init and the close that have run may have moved
    // the reading place on from slot 0.
    EXPECT_EQ(damper_queue[damper_read_index], DAMPER_CMD_OPEN);
    std::vector<bool> motor;
    // Opening takes 8 ticks, one pass is spare, and two holding periods of 20 + 30 ticks take 100.
    for (int i = 0; i < 8 + 1 + 100; ++i) {
        tick_pass();
        damper_sequencer();
        motor.push_back(out(OUT_DAMPER_MOTOR));
    }
    EXPECT_FALSE(damper_closed());
    int on = 0;
    for (bool m : motor)
        on += m;
    // 8 ticks of the opening step, then 20 on and 30 off, twice.
    EXPECT_EQ(on, 8 + 20 + 20);
    EXPECT_TRUE(motor[1]);
}

TEST_F(Damper, HumidPhaseUsesTheShorterOpeningAndRepeatsAreRefused)
{
    set_params({{10, 5}, {11, 6}, {12, 8}});
    set_cflag(0, 3); // closed
    // The humidity of 60 makes this a humid phase, which takes the opening time from parameter 11
    // instead of 12.
    set_phase(1, MODE_COMBI, 180, 60);
    run_state = RUN_COOKING;
    damper_queue_open();
    int motor_ticks = 0;
    for (int i = 0; i < 20; ++i) {
        tick_pass();
        damper_sequencer();
        // Ticks count only while slot 0 still holds the open command, which leaves out the later
        // pulses that hold the damper open.
        motor_ticks += out(OUT_DAMPER_MOTOR) && damper_queue[0] == DAMPER_CMD_OPEN;
    }
    EXPECT_EQ(motor_ticks, 6);

    // While an open is pending no second open is queued, and a close only once.
    reset_control_state();
    // The damper is marked closed again after the reset, so the sequence starts from the same
    // state as above.
    set_cflag(0, 3);
    damper_queue_open();
    damper_queue_close();
    damper_queue_open();
    damper_queue_close();
    // 2 is the open and 3 the close; the second call of each has left no entry.
    EXPECT_EQ(damper_queue, (std::array<std::uint8_t, 5>{2, 3, 0, 0, 0}));
    // Closing may be forbidden (cycle_flags 5.1).
    reset_control_state();
    set_cyflag(5, 1);
    damper_queue_close();
    EXPECT_EQ(damper_queue, (std::array<std::uint8_t, 5>{0, 0, 0, 0, 0}));
}

using Lamp = ControlTest;

TEST_F(Lamp, KeyTimerAndEndBlink)
{
    set_cyflag(1, 2);
    lamp_control();
    EXPECT_TRUE(out(OUT_LAMP));
    // The output test switches the lamp off and also clears the key's flag, so the lamp does not
    // come back by itself afterwards.
    operating_mode = MODE_OUTPUT_TEST;
    lamp_control();
    EXPECT_FALSE(out(OUT_LAMP));
    EXPECT_FALSE(cyflag(1, 2));

    operating_mode = 0;
    set_param(75, 30);
    // The key's flag is clear here, so the running timer alone lights the lamp.
    lamp_timer = 5;
    lamp_control();
    EXPECT_TRUE(out(OUT_LAMP));
    // With parameter 75 set, a timer at 0 overrules the key: the flag is set again below, yet the
    // lamp goes out and the flag is cleared.
    lamp_timer = 0;
    set_cyflag(1, 2);
    lamp_control();
    EXPECT_FALSE(out(OUT_LAMP));
    EXPECT_FALSE(cyflag(1, 2));

    // At the end of a cycle, parameter 189 = 1 blinks one second on, one second off.
    set_param(189, 1);
    run_state = RUN_END;
    int toggles = 0;
    // Starts from the present output, so the first pass counts as a toggle only if the lamp really
    // changes.
    bool last = out(OUT_LAMP);
    for (int i = 0; i < 100; ++i) {
        tick_pass();
        lamp_control();
        toggles += out(OUT_LAMP) != last;
        last = out(OUT_LAMP);
    }
    // 100 passes are 10 s, with one change in each second.
    EXPECT_EQ(toggles, 10);
    set_param(189, 0);
    const bool held = out(OUT_LAMP);
    // Three seconds are long enough to catch a blink that goes on after parameter 189 is cleared.
    // The lamp may rest on or off; it only has to stay as it was.
    for (int i = 0; i < 30; ++i) {
        tick_pass();
        lamp_control();
        EXPECT_EQ(out(OUT_LAMP), held);
    }
}

TEST_F(ControlTest, CondenserValveTable)
{
    // Parameter 30 is the humidity table's row 5 and 34 its last row. At humidity 50 the threshold
    // is 60 + 2 * 5 = 70, and at 255 it is 70 + 2 * 5 = 80; in both cases the threshold itself
    // opens the valve and one degree less does not.
    set_params({{5, 50}, {134, 80}, {40, 5}, {83, 4}, {30, 60}, {34, 70}});
    struct Case {
        const char *what;
        std::uint16_t mode;
        std::uint8_t humidity;
        std::int16_t quench;
        std::uint8_t run;
        std::uint8_t op_mode;
        // True means closed: it is written to input 1, which is on while the door is shut.
        bool door;
        std::uint16_t delay, pulse;
        bool want;
    };
    const Case cases[] = {
        {"dry convection above parameter 5", MODE_CONVECTION, 0, 60, RUN_COOKING, 0, true, 0, 0, true},
        {"dry convection, no cycle", MODE_CONVECTION, 0, 60, RUN_IDLE, 0, true, 0, 0, false},
        {"output test runs it without a cycle", MODE_CONVECTION, 0, 60, RUN_IDLE, 20, true, 0, 0, true},
        {"door open: never", MODE_CONVECTION, 0, 60, RUN_COOKING, 0, false, 0, 0, false},
        {"steam uses parameter 134", MODE_STEAM, 0, 60, RUN_COOKING, 0, true, 0, 0, false},
        {"convection, probe missing: shut", MODE_CONVECTION, 0, PROBE_MISSING, RUN_COOKING, 0, true, 0, 0, false},
        {"combi, probe missing: open", MODE_COMBI, 0, PROBE_MISSING, RUN_COOKING, 0, true, 0, 0, true},
        {"humidity 50: row 5 plus twice parameter 40", MODE_CONVECTION, 50, 70, RUN_COOKING, 0, true, 0, 0, true},
        {"humidity 50: below it", MODE_CONVECTION, 50, 69, RUN_COOKING, 0, true, 0, 0, false},
        {"humidity 255 reads the last row", MODE_CONVECTION, 255, 80, RUN_COOKING, 0, true, 0, 0, true},
        {"humidity 255, just below the last row", MODE_CONVECTION, 255, 79, RUN_COOKING, 0, true, 0, 0, false},
        {"condensing pulse after a vent", MODE_COMBI, 50, 20, RUN_COOKING, 0, true, 0, 3, true},
        {"pulse waits for the vent delay", MODE_COMBI, 50, 20, RUN_COOKING, 0, true, 2, 3, false},
        {"humidity, probe missing: shut", MODE_COMBI, 50, PROBE_MISSING, RUN_COOKING, 0, true, 0, 3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set_phase(1, c.mode, 180, c.humidity);
        // The humidity is given both to the phase and to the set point, so the two agree in every
        // row.
        humidity_setpoint = c.humidity;
        quench_temp = c.quench;
        run_state = c.run;
        operating_mode = c.op_mode;
        set_input(1, c.door);
        condenser_delay_timer = c.delay;
        condenser_pulse_timer = static_cast<std::uint8_t>(c.pulse);
        // Held at 0 throughout, so that only the delay and pulse timers of the row decide about
        // the condensing pulse.
        vent_hold_timer = 0;
        condenser_valve_control();
        EXPECT_EQ(out(OUT_CONDENSER_VALVE), c.want);
    }
}

TEST_F(ControlTest, SprayPeriodWithTheFanStoppedCarriesTheMissedTime)
{
    set_param(23, 10); // a period of 100 ticks
    set_phase(1, MODE_CONVECTION, 180);
    run_state = RUN_COOKING;
    spray_cooling = 1;
    spray_on_ticks = 30;
    std::vector<int> sprayed(4, 0);
    for (int i = 0; i < 400; ++i) {
        tick_pass();
        // Set after the tick and before the spray control, so each pass sees the fan state meant
        // for it.
        fan_command = i < 100 ? 0 : 3; // the fan stands in the first period
        water_spray_control();
        sprayed[static_cast<std::size_t>(i / 100)] += out(OUT_HUMIDIFIER);
    }
    // The 30 ticks missed in the first period are added to the 30 of the second, making 60. The
    // debt is then paid, and the later periods return to 30.
    EXPECT_EQ(sprayed, (std::vector<int>{0, 60, 30, 30}));
}

TEST_F(ControlTest, ManualSprayKeyAndItsEnd)
{
    run_state = RUN_COOKING;
    board_key_code = BOARD_KEY_SPRAY;
    board_key_flags = 0x22;
    water_spray_control();
    EXPECT_TRUE(out(OUT_HUMIDIFIER));
    EXPECT_TRUE(cflag(1, 0));
    // The key is released here, but the spray goes on because flag 1.0 keeps the manual spray
    // latched.
    board_key_code = 0;
    board_key_flags = 0;
    water_spray_control();
    EXPECT_TRUE(out(OUT_HUMIDIFIER));
    // A pause (door opened) or the end of the cycle ends a manual spray.
    run_state = RUN_PAUSED;
    water_spray_control();
    EXPECT_FALSE(out(OUT_HUMIDIFIER));
    EXPECT_FALSE(cflag(1, 0));

    // With parameter 78 the spray runs only while the key is held.
    set_param(78, 1);
    run_state = RUN_COOKING;
    // The held key is read from the repeat code, not from board_key_code, which was cleared above;
    // when the repeat code goes to 0 the spray ends.
    board_key_repeat_code = BOARD_KEY_SPRAY;
    water_spray_control();
    EXPECT_TRUE(out(OUT_HUMIDIFIER));
    board_key_repeat_code = 0;
    water_spray_control();
    EXPECT_FALSE(out(OUT_HUMIDIFIER));
    EXPECT_FALSE(cflag(1, 0));
}

TEST_F(ControlTest, TimedOutputRunsAtMostParameter136Seconds)
{
    set_param(136, 2);
    run_state = RUN_COOKING;
    // Input 1 off is the open door.
    set_input(1, false);
    set_cyflag(2, 6); // the door has just opened
    int on = 0;
    for (int i = 0; i < 60; ++i) {
        tick_pass();
        timed_output_control();
        on += out(OUT_TIMED);
        // The door event lasts for the first pass only, so the output must keep running on its own
        // timer afterwards.
        set_cyflag(2, 6, false);
    }
    // 2 s are 20 ticks, although the door stays open for all 60 passes.
    EXPECT_EQ(on, 20);
    EXPECT_FALSE(out(OUT_TIMED));
}

} // namespace
