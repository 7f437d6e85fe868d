// The simulator's command list as a person reads it from oven-simctl: one
// command a line, under the device it belongs to.
#include "panel_fixture.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifndef PANEL_SIMCTL_BIN
#error "PANEL_SIMCTL_BIN must name the oven-simctl binary"
#endif

TEST(SimHelp, OneCommandALineGroupedByDevice)
{
    PanelRun run{PanelOptions{20.0, false, {}}};
    const std::string command = std::string("'") + PANEL_SIMCTL_BIN + "' -s '" + run.root().host("/sim.sock") + "' help";
    FILE *out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
        text.append(buffer, n);
    ASSERT_EQ(pclose(out), 0) << text;

    // Group headings end with ':' at the start of a line; commands are indented under them.
    std::map<std::string, std::string> group_of; // command name -> heading above it
    std::map<std::string, int> lines_of;         // command name -> lines starting with it
    std::string heading;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "ok");
    while (std::getline(lines, line)) {
        if (line.rfind("  ", 0) == 0) {
            const std::string name = line.substr(2, line.find_first_of(" :", 2) - 2);
            group_of[name] = heading;
            ++lines_of[name];
        } else {
            ASSERT_FALSE(line.empty());
            EXPECT_EQ(line.back(), ':') << line;
            heading = line;
        }
    }
    const std::map<std::string, std::string> want = {
        {"relay-fault", "relay board:"}, {"board-key", "relay board:"},  {"relay-bytes", "relay board:"},
        {"probe", "oven:"},              {"door", "oven:"},               {"tap", "touch screen:"},
        {"touch-state", "touch screen:"}, {"encoder", "encoder and keys:"}, {"panel-key", "encoder and keys:"},
        {"screenshot", "screen:"},        {"help", "simulator:"},          {"quit", "simulator:"},
    };
    for (const auto &[name, group] : want) {
        SCOPED_TRACE(name);
        EXPECT_EQ(lines_of[name], 1) << text;
        EXPECT_EQ(group_of[name], group) << text;
    }
    EXPECT_GE(lines_of.size(), 30u) << text;
    // The hang-up of the relay line is listed with the board's faults.
    EXPECT_NE(text.find("hangup"), std::string::npos);
}
