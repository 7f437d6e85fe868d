// washing_handlers.h - the handlers of the washing and descaling screens: the
// two program lists (10, 110), the answer to the tank check (111), the washing
// page that starts, follows, ends and aborts a program (11), its end and abort
// note that waits for the final boiler drain (56) and the tank page (123).
//
// A program starts only by START on the washing page: the handler sets
// operating_mode to the program's mode and the control runs it. The page
// follows what the control advances (step, phase, ticks left, drain failures),
// writes one cleaning-log record per step change and the end record, and
// books the counters of the program's kind at its end.
#pragma once

#include <array>
#include <cstdint>

// The step the washing page shows for each phase of the automatic descaling
// (mode 27, phases 0 to 40; in modes 28 and 29 the descaling beside the washing).
inline constexpr std::array<std::uint8_t, 41> AUTO_DESCALING_SHOWN_STEP = {
    0,  1,  2,  3,  3,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 14, 14, 15, 16,
    17, 18, 19, 19, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 28, 28, 29, 30, 31, 32};
static_assert(AUTO_DESCALING_SHOWN_STEP[40] == 32);

std::uint8_t auto_descaling_shown_step(std::uint8_t phase);

// The places of the drain-clean input marks on the washing page.
inline constexpr std::int16_t WASH_INPUT_X = 740;
inline constexpr std::array<std::int16_t, 3> WASH_INPUT_Y = {310, 365, 420};

void handle_wash_programs();   // screen 10
void handle_wash_programs_2(); // screen 110
void handle_tank_popup();      // screen 111
void handle_washing();         // screen 11
void handle_wash_end();        // screen 56
void handle_tank_levels();     // screen 123
