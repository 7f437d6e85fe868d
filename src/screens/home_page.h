// home_page.h - the home page (page 789, screen 0) and two row providers.
//
// show_home_page builds the home page from the parameters and the maintenance
// state and shows it (not presented: the tail of the pass presents it). Its
// input is handled by the home page handler of the screen state machine.
#pragma once

#include <cstdint>

inline constexpr std::int16_t PAGE_HOME = 789;

// The icon drawn pressed: 3 washing, 4 clock, 5 machine data, 6 help; 0 or 1 none.
inline constexpr std::int16_t HOME_ICON_NONE = 0;
inline constexpr std::int16_t HOME_ICON_LOCKED = 1;
inline constexpr std::int16_t HOME_ICON_WASHING = 3;
inline constexpr std::int16_t HOME_ICON_CLOCK = 4;
inline constexpr std::int16_t HOME_ICON_MACHINE_DATA = 5;
inline constexpr std::int16_t HOME_ICON_HELP = 6;

void show_home_page(std::int16_t pressed);

// The washing icon's state by the washing system (P218) and a descaling
// request that P249 lets through.
std::uint8_t home_wash_icon_state(std::int16_t washing_system, bool descaling_request);

// Row providers of the page list.
void bare_row(std::int16_t row);
void help_line_row(std::int16_t row);
