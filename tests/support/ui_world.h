// ui_world.h - a known state of everything the screens and the screen state
// machine read, for the unit tests of subsystems 4 and 5.
//
// UiWorld zeroes the globals those modules read and write, fills the string
// table with "T%03d" (so a test can see which slot a caption came from) and
// gives setters for parameters and a builder for phases. Each test starts
// from a fresh UiWorld.
#pragma once

#include "data/working_recipe.h"
#include "frame/wide_text.h"

#include <cstdint>
#include <string>

class UiWorld {
public:
    UiWorld();

    // Parameter n (1 to 311) := value.
    static void set_param(int number, std::int16_t value);
    // The phase with these fields; time in minutes, -1 no limit.
    static PhaseSlot make_phase(std::uint16_t mode, std::int16_t camera, std::int16_t core, std::int16_t timer,
                                std::int16_t fan = 6, std::int16_t humidity = 0, std::int16_t vent = 0,
                                std::uint16_t flags = 0);
    // Phase n (1 to 15) of the working recipe := phase.
    static void set_phase(int n, const PhaseSlot &phase);
};

// A page text as 8-bit, for comparisons ("T025").
std::string narrow(const char16_t *text);
inline std::string narrow(const WideText &text) { return narrow(text.data()); }
// "T%03d" of slot n, the string table's test content.
std::string slot_text(int n);
