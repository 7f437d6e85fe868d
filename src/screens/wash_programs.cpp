// wash_programs.cpp - the program sets: texts / icon / mode / steps.
#include "screens/wash_programs.h"

namespace {

// The values follow the member order of WashProgram. kHardDescale, for instance, has title 521,
// list name 523 and second name 585, so its title becomes text 521, "+", text 585.
constexpr WashProgram kRinse{111, 183, 0, 2, 21, 3};
constexpr WashProgram kFast{609, 610, 0, 1, 22, 2};
constexpr WashProgram kSoft{112, 181, 0, 1, 23, 7};
constexpr WashProgram kHard{521, 523, 0, 1, 24, 12};
constexpr WashProgram kHardPlus{113, 180, 0, 1, 25, 17};
constexpr WashProgram kAutoDescale{585, 585, 0, 4, 27, 31};
constexpr WashProgram kHardDescale{521, 523, 585, 3, 28, 12};
constexpr WashProgram kHardPlusDescale{113, 180, 585, 3, 29, 17};
constexpr WashProgram kBoilerDescale{44, 44, 0, 7, 26, 21};
constexpr WashProgram kDrainClean{185, 185, 0, 8, 30, 5};

std::array<WashProgram, 1> set0{kRinse};
std::array<WashProgram, 2> set1{kAutoDescale, kRinse};
// The order counts: a resumed washing finds its program as mode minus 21, so mode 24 must stay at
// index 3.
std::array<WashProgram, 5> set2{kRinse, kFast, kSoft, kHard, kHardPlus};
std::array<WashProgram, 8> set3{kAutoDescale, kHardDescale, kHardPlusDescale, kRinse,
                                kFast,        kSoft,        kHard,            kHardPlus};
std::array<WashProgram, 2> set4{kBoilerDescale, kDrainClean};
// A resumed descaling takes mode minus 25 as its index here, so modes 27, 28 and 29 must stay at
// 2, 3 and 4.
std::array<WashProgram, 5> set5{kBoilerDescale, kDrainClean, kAutoDescale, kHardDescale, kHardPlusDescale};
std::array<WashProgram, 3> set6{kBoilerDescale, kDrainClean, kAutoDescale};

} // namespace

std::array<std::span<WashProgram>, WASH_PROGRAM_SETS> wash_program_sets{set0, set1, set2, set3, set4, set5, set6};
