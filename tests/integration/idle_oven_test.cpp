// An idle oven after power-on, the real main against the simulator: the setup
// requests that follow the parameter load and the outputs over minutes.
#include "panel_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A number after " name=" in a reply line of the simulator; -1 when missing.
long field(const std::string &line, const std::string &name)
{
    const std::string padded = " " + line;
    const auto at = padded.find(" " + name + "=");
    if (at == std::string::npos)
        return -1;
    return std::strtol(padded.c_str() + at + name.size() + 2, nullptr, 10);
}

// The payload of the last request of a type, as bytes.
std::vector<int> last_payload(PanelRun &run, int type)
{
    std::istringstream in(run.sim_ok("relay-last " + std::to_string(type)));
    std::vector<int> bytes;
    std::string b;
    while (in >> b)
        bytes.push_back(static_cast<int>(std::strtol(b.c_str(), nullptr, 16)));
    if (bytes.size() < 5)
        return {};
    return {bytes.begin() + 3, bytes.end() - 2};
}

} // namespace

TEST(IdleOven, GasOvenGetsItsSetupRequestsAndKeepsEveryOutputOff)
{
    PanelRun run{PanelOptions{20.0, false, {}}};
    run.root().set_parameter(47, 1); // gas heating
    // Burner 1's speeds (hundreds of rpm) and its two further setup bytes.
    run.root().set_parameter(151, 33);
    run.root().set_parameter(152, 12);
    run.root().set_parameter(153, 54);
    run.root().set_parameter(154, 7);
    run.root().set_parameter(197, 5);
    run.root().set_parameter(198, 9);
    run.start_main();
    ASSERT_TRUE(wait_until([&] { return field(run.sim_ok("relay-frames"), "t0") >= 60; }, 60)) << run.main_output();

    // After the parameters are loaded: the four burner setups and the fan
    // setup, each once.
    const std::string frames = run.sim_ok("relay-frames");
    for (const char *type : {"t1", "t2", "t3", "t4", "t6"})
        EXPECT_EQ(field(frames, type), 1) << type << ": " << frames;
    EXPECT_EQ(field(frames, "t5"), -1) << frames;
    const std::vector<int> burner = last_payload(run, 1);
    ASSERT_EQ(burner.size(), 8u);
    EXPECT_EQ(std::vector<int>(burner.begin(), burner.begin() + 6), (std::vector<int>{110, 40, 180, 7, 5, 30}))
        << "ignition, minimum and maximum speed x 100 / 30, byte 3, tolerance, byte 5 x 100 / 30";
    const std::vector<int> fan = last_payload(run, 6);
    ASSERT_EQ(fan.size(), 10u);
    EXPECT_EQ(std::vector<int>(fan.begin(), fan.begin() + 8), (std::vector<int>{25, 34, 43, 52, 61, 70, 10, 1}))
        << "the six speed steps / 20, the reversal pause, the drive code";

    // Three minutes of an idle oven: the vent damper was driven closed once
    // after power-on and no output is switched on but the boiler's valves,
    // which drain and rinse the boiler once a day from power-on.
    run.sim_ok("relay-outputs reset");
    ASSERT_TRUE(wait_until([&] { return field(run.sim_ok("relay-outputs"), "requests") >= 1800; }, 120));
    const std::string outputs = run.sim_ok("relay-outputs");
    std::istringstream counts(outputs);
    std::string item;
    while (counts >> item) {
        const auto eq = item.find('=');
        if (eq == std::string::npos || item.rfind("requests=", 0) == 0 || item.rfind("drain=", 0) == 0 ||
            item.rfind("fill=", 0) == 0)
            continue;
        EXPECT_EQ(item.substr(eq + 1), "0") << item << " in " << outputs;
    }
    const std::string status = run.sim_ok("relay-status");
    const auto indicator = status.find("indicator=");
    ASSERT_NE(indicator, std::string::npos);
    EXPECT_EQ(std::strtol(status.c_str() + indicator + 10, nullptr, 16) & 0x03, 0) << "the damper shown closed";
    EXPECT_EQ(field(run.sim_ok("oven"), "damper"), 0);
    EXPECT_TRUE(run.main_running());
}
