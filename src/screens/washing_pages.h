// washing_pages.h - the pages of the washing and descaling programs: the two
// program lists (page 741, screens 10 and 110), the washing page on which a
// program is started and followed (page 740, screen 11), the tank check asked
// before a program that doses detergent or descaler (screen 111) and the page
// of the two chemical tanks (page 718, screen 123).
//
// The builders only fill page variables, choose the program set and show the
// pages; the programs themselves run in the oven control once operating_mode
// holds their mode. A program index that comes from a list is checked against
// the set in use before it addresses a program, and a tank that is not fitted
// is neither shown nor checked.
#pragma once

#include "screens/wash_programs.h"

#include <array>
#include <cstdint>
#include <span>

inline constexpr std::int16_t PAGE_WASH_PROGRAMS = 741;
inline constexpr std::int16_t PAGE_WASH_COLUMN = 230; // column 2 is 231
inline constexpr std::int16_t PAGE_WASHING = 740;
inline constexpr std::int16_t PAGE_TANK_LEVELS = 718;
// Sub-pages of the washing page, drawn over it at their places.
inline constexpr std::int16_t PAGE_DETERGENT_GAUGE = 86;
inline constexpr std::int16_t PAGE_DESCALER_GAUGE = 88;
inline constexpr std::int16_t PAGE_WASH_STEP = 695;
inline constexpr std::int16_t PAGE_DESCALING_STEP = 697;
inline constexpr std::int16_t PAGE_WASH_STATUS_LINE = 408;
inline constexpr std::int16_t PAGE_WASH_EXTRA_LINES = 661;
inline constexpr std::int16_t PAGE_CHAMBER_VALUE = 100;     // 101 probe missing, 102 hidden
inline constexpr std::int16_t PAGE_WASH_TIME_FIELD = 346;   // + time_state
inline constexpr std::int16_t PAGE_BOILER_INPUT_FIRST = 90; // 90-95: three inputs, off / on

// Where the washing page's sub-pages go.
inline constexpr std::int16_t WASH_CHAMBER_X = 224, WASH_CHAMBER_Y = 323;
inline constexpr std::int16_t WASH_TIME_X = 200, WASH_TIME_Y = 440;
inline constexpr std::int16_t WASH_DETERGENT_X = 530, WASH_DETERGENT_Y = 305;
inline constexpr std::int16_t WASH_DESCALER_X = 530, WASH_DESCALER_Y = 392;
inline constexpr std::int16_t WASH_STEP_X = 726, WASH_STEP_Y = 283;
inline constexpr std::int16_t WASH_DESCALING_X = 456, WASH_DESCALING_Y = 235;

// A full gauge bar, in pixels.
inline constexpr int TANK_BAR_FULL = 220;

// The gauge entries of the tank page variables.
inline constexpr std::size_t GAUGE_DETERGENT = 0;
inline constexpr std::size_t GAUGE_DESCALER = 1;
// Gauge states: shown on the washing page, shown on the tank page (detergent,
// descaler), hidden.
inline constexpr std::uint8_t GAUGE_ON_WASHING_PAGE = 1;
inline constexpr std::uint8_t GAUGE_DETERGENT_SHOWN = 2;
inline constexpr std::uint8_t GAUGE_DESCALER_SHOWN = 3;
inline constexpr std::uint8_t GAUGE_HIDDEN = 4;

// time_state of the washing page: hours and minutes, minutes only, no time.
inline constexpr std::uint8_t WASH_TIME_HOURS = 0;
inline constexpr std::uint8_t WASH_TIME_MINUTES = 3;
inline constexpr std::uint8_t WASH_TIME_NONE = 6;

// Bits of tank_check_flags.
inline constexpr std::uint8_t TANK_DETERGENT_SHORT = 0x01;
inline constexpr std::uint8_t TANK_DESCALER_SHORT = 0x02;
inline constexpr std::uint8_t TANK_CHECK_SHOWN = 0x04;

// The set in use (0-6) and its programs.
extern std::uint8_t wash_program_set;
extern std::span<WashProgram> wash_programs;
// The program chosen on the lists (an index into wash_programs); the row of
// the cooking options popup last confirmed.
extern std::uint8_t info_focus;
extern std::uint8_t tank_check_flags;
// The step last written to the cleaning log by the washing page; 0 before the first.
extern std::uint8_t wash_logged_step;
// 1 while the washing page's status line says that the chamber cools.
extern std::uint8_t wash_cooling_mark;

// Chooses the set by the washing system and what is due (mode 0 the normal
// list, 1 the second list of the boiler programs, 2 the set in use) and fills
// the list rows, icons and durations.
void load_washing_programs(std::uint8_t mode);
// Text slot 1 := the title of program `index`, with "+" and its second text.
void washing_program_title(std::uint8_t index);
void show_wash_programs();   // screen 10
void show_wash_programs_2(); // screen 110
// The washing page for the detergent washing of set 2 (the washing reminder's program).
void show_washing_program();
// The washing page for program `index` of the set in use, chosen but not
// started, with no gauge, the gauges of the fitted tanks its mode doses (the
// start after the tank check) or the detergent gauge alone.
enum class WashGauges { none, by_mode, detergent };
void show_washing_page(std::uint8_t index, WashGauges gauges);
// The washing page for a boiler program of the second list, opened without a
// tank check: the chamber temperature hidden, and for the drain cleaning its
// three boiler inputs (row_frame 1).
void show_boiler_program_page(std::uint8_t index);
// The boiler inputs that the drain cleaning shows, in the order of its rows:
// the second lower level probe, the heating level, the upper level.
inline constexpr std::array<std::uint16_t, 3> BOILER_INPUT_BITS = {0x8000, 0x0800, 0x0400};
void show_tank_levels();     // screen 123
void show_tank_popup();      // screen 111, for program info_focus
void washing_program_row(std::int16_t row);

// The gauge of one tank from its level: percent (truncated) and bar.
void set_tank_gauge(std::size_t gauge, float percent, std::uint8_t state);
// A detergent tank is fitted (P295 and P296 set); a descaler tank (P297 and P298).
bool detergent_tank_fitted();
bool descaler_tank_fitted();
// The program at `index` of the set in use, or nullptr when there is none.
const WashProgram *wash_program_at(std::size_t index);
// The step indicator (page 695) shows the washing step while this is 1; the
// cooking page's phase banner, the same page, shows nothing.
inline constexpr std::uint8_t STEP_BANNER_NONE = 0;
inline constexpr std::uint8_t STEP_BANNER_WASHING = 1;
