// output_test.h - the service output test (operating mode 20): one relay
// output, chosen on the output test page (operating_substate, items 1 to
// 19), switched while the technician holds it on (cycle_flags byte 1 bit 3).
//
// An item with a limit switches off by itself when output_test_idle_ticks
// runs out; a held item stays on until it is switched off. Only the chosen
// item's outputs are ever on: a change of item first switches off what the
// item before it had on. A substate outside 1 to 19 switches nothing.
#pragma once

#include "control/relay_link.h"

#include <cstdint>

inline constexpr std::uint16_t OUTPUT_TEST_ITEMS = 19;

// What an item switches, and for how long it may stay on.
struct OutputTestItem {
    RelayOutputBit first;
    RelayOutputBit second;     // {0, 0}: none
    std::uint8_t condition;    // OUTPUT_TEST_ALWAYS, _BOILER_HEATING or _GAS_OVEN
    bool held;                 // loaded every pass: never switches off by itself
    std::int16_t seconds;      // the value loaded into output_test_idle_ticks
};
inline constexpr std::uint8_t OUTPUT_TEST_ALWAYS = 0;
inline constexpr std::uint8_t OUTPUT_TEST_BOILER_HEATING = 1; // heating level covered, no boiler over-temperature
inline constexpr std::uint8_t OUTPUT_TEST_GAS_OVEN = 2;

// Items 1 to 19 (index 0 is item 1). The fan items (17, 18) and the buzzer
// (19) switch no relay bit here; their seconds are set by the parameters
// where the item says so (item 17 and 18: parameter 6 x 80).
const OutputTestItem &output_test_item_of(std::uint16_t item);

void output_test();
