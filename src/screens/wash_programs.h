// wash_programs.h - the built-in table of washing and descaling programs, in
// seven sets chosen by the kind of oven and by what is due.
//
// Only the screen kit's text choice (select_wash_program_texts) changes it:
// the title and row texts of the programs of operating modes 24, 25, 28 and
// 29 in the sets 2, 3 and 5.
#pragma once

#include <array>
#include <cstdint>
#include <span>

struct WashProgram {
    std::int32_t title;  // language slot of the title on the washing page
    std::int32_t row;    // language slot of the name in the list
    std::int32_t second; // 0, or the slot of a second name joined with "+"
    std::uint8_t icon;   // 1 detergent washing, 2 rinse, 3 washing with descaling, 4 automatic descaling,
                         // 7 boiler descaling, 8 boiler drain cleaning
    std::uint8_t mode;   // the operating mode that runs it (21-30)
    std::uint32_t steps; // steps shown on the washing page
};

inline constexpr int WASH_PROGRAM_SETS = 7;
extern std::array<std::span<WashProgram>, WASH_PROGRAM_SETS> wash_program_sets;
