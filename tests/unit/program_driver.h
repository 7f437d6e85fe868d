// program_driver.h - runs washing and descaling programs pass by pass
// through the real tick service and control pass, with a chamber that
// follows its set-point and a small hydraulic boiler.
//
// The boiler fills while the fill valve is open and empties while the drain
// valve is open (unless the drain is dead); its three level inputs follow
// the water, and it warms while the boiler heating is asked for. The user
// is a callback that runs after each pass.
#pragma once

#include "control_fixture.h"

#include <functional>
#include <vector>

struct FakeBoiler {
    double water = 0.0; // percent
    bool drain_works = true;
    bool follow_chamber = true;

    void step()
    {
        if (out(OUT_FILL_VALVE))
            water += 2.0;
        if (out(OUT_DRAIN_VALVE) && drain_works)
            water -= 3.0;
        if (out(OUT_DESCALER_PUMP))
            water += 0.2;
        water = water < 0.0 ? 0.0 : (water > 100.0 ? 100.0 : water);
        set_input(15, water >= 10.0);
        set_input(11, water >= 30.0);
        set_input(10, water >= 70.0);
        set_cyflag(5, 7); // the board has reported its inputs
        if (heating_requests & (HEAT_BOILER | HEAT_BOILER_FULL)) {
            if (boiler_temp < 100)
                ++boiler_temp;
        } else if (boiler_temp > 25) {
            --boiler_temp;
        }
        if (follow_chamber)
            chamber_temp = chamber_setpoint;
    }
};

class ProgramTest : public ControlTest {
protected:
    FakeBoiler boiler;
    std::function<void()> user = [] {};

    // One superloop pass with a 100 ms tick: timers, control, then the oven.
    void pass()
    {
        tick();
        tick_service();
        control_pass();
        boiler.step();
        user();
    }

    // Short programs: every step of a few seconds, washing system `type`.
    static void short_washing_params(int type)
    {
        set_params({{218, type}, {6, 10}, {8, 120}, {116, 60}, {117, 60}, {118, 90}, {119, 70}, {120, 80},
                    {121, 90}, {122, 70}, {123, 60}, {124, 100}, {125, 1}, {126, 1}, {127, 2}, {134, 80},
                    {236, 1}, {238, 2}, {239, 1}, {240, 1}, {241, 1}, {243, 1}, {247, 2}, {262, 0}, {21, 3},
                    {45, 1}, {263, 0}, {266, 1}, {267, 1}, {268, 100}, {5, 60}, {295, 1}});
    }
    static void short_boiler_params()
    {
        set_params({{250, 3}, {252, 2}, {251, 2}, {22, 2}, {213, 1}, {36, 120}, {260, 180}, {246, 0}, {35, 1},
                    {94, 1}, {95, 90}, {96, 1}, {97, 100}, {253, 2}, {254, 90}, {257, 100}, {258, 1},
                    {259, 1}, {261, 2}, {285, 10}, {297, 1}, {134, 80}, {118, 90}});
    }

    // Runs passes until `done` holds or `limit` passes have run; true when done.
    bool run_until(const std::function<bool()> &done, int limit = 100000)
    {
        for (int i = 0; i < limit; ++i) {
            if (done())
                return true;
            pass();
        }
        return done();
    }

    // The distinct values of `value` over the passes until `done`.
    std::vector<int> sequence(const std::function<int()> &value, const std::function<bool()> &done,
                              int limit = 100000)
    {
        std::vector<int> seen{value()};
        for (int i = 0; i < limit && !done(); ++i) {
            pass();
            if (value() != seen.back())
                seen.push_back(value());
        }
        return seen;
    }
};
