// cycle_world.h - a clean cycle state for the unit tests of the cycle
// tasks: every cycle variable and the neighbours they read back to zero,
// the parameters they use at neutral values, and a recipe builder.
#pragma once

#include "control/board_keys.h"
#include "control/core_rise.h"
#include "control/cycle_access.h"
#include "control/cycle_operations.h"
#include "control/cycle_state.h"
#include "control/indicator_bits.h"
#include "control/pending_edits.h"
#include "control/phase_scan.h"
#include "control/setpoints.h"
#include "data/param_store.h"
#include "data/working_recipe.h"
#include "frame/program_frame.h"

#include "temp_root.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

inline void set_param(int n, std::int16_t value) { param_values[static_cast<std::size_t>(n - 1)] = value; }

struct PhaseFields {
    std::uint16_t mode = MODE_CONVECTION;
    std::int16_t chamber = 180;
    std::int16_t core = 0;
    std::int16_t timer = 10;
    std::int16_t humidity = 0;
    std::int16_t fan = 3;
    std::int16_t preopen = 0;
};

// The working recipe with these phases (the others empty) and finishing options.
void set_recipe(const std::vector<PhaseFields> &phases, std::uint16_t finishes = 0);

// Everything the cycle tasks touch back to its start; door closed, chamber
// and core at 20 degrees.
void reset_cycle_world();

// The HACCP events written since the last reset, read back from the cooking
// log by their state texts (0xff: a state text of no event, "PF").
std::vector<std::uint8_t> haccp_events();

// One relay-board key event of a pass, as the key helpers leave it.
void press_board_key(std::uint8_t key);
void tap_board_key(std::uint8_t key);
void clear_board_keys();

void open_door();
void close_door();

// A test of the cycle tasks: a board root of its own (the resume row, the
// counters and the logs are written there) and a clean cycle state.
class CycleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_.use_in_process();
        reset_cycle_world();
    }
    TempRoot root_;
};
