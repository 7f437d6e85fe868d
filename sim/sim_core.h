// sim_core.h - the simulator's event loop, command table and board root.
//
// Every piece of the simulated board (relay board, touch controller, encoder
// and keys, stick) registers its commands, its descriptors and its periodic
// work here from a static initializer; the loop in sim_main.cpp runs them all
// in one thread. Commands are one text line in, one text line out; a line
// break inside a reply travels as the two characters "\n" (a backslash as
// "\\"), which oven-simctl prints as it is meant.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using SimArgs = std::vector<std::string>;
// A command's handler returns the reply line: "ok ..." or "error ...".
using SimCommand = std::function<std::string(const SimArgs &)>;

struct SimCommandInfo {
    std::string group; // the device it belongs to ("relay board"), for the help
    std::string name;
    std::string usage; // "touch X Y: press at screen point X, Y"
    SimCommand handler;
};

void sim_register_command(std::string group, std::string name, std::string usage, SimCommand handler);
// Called whenever fd is readable.
void sim_watch_fd(int fd, std::function<void()> on_readable);
void sim_unwatch_fd(int fd);
// Called every period_us of program time (the time scale applies).
void sim_every(std::int64_t period_us, std::function<void()> work);
// Called once, delay_us of program time from now (the time scale applies).
void sim_after(std::int64_t delay_us, std::function<void()> work);
// Called once after the root is known and before the loop starts.
void sim_at_start(std::function<void()> start);

// The board root (PANEL_ROOT) and a host path under it.
const std::string &sim_root();
std::string sim_path(const std::string &board_path);

// Splits a command line into words.
SimArgs sim_split(const std::string &line);
// Parses a whole decimal or 0x number; false when the text is not one.
bool sim_number(const std::string &text, long &value);
