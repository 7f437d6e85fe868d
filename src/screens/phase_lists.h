// phase_lists.h - the pages that show the working recipe phase by phase: the
// phase list of a maker's recipe with its adjustment dials (page 705, screen
// 13), the plain phase list (page 706, screen 118), the overview of a recipe
// being cooked (page 712, screen 94) and the row provider of all three.
//
// The builders copy the recipe, the cycle and the probes into page variables,
// set screen_code and show the page; none reads input and none changes the
// recipe. A dial's needle covers its whole arc for any range of values.
#pragma once

#include <cstdint>

inline constexpr std::int16_t PAGE_PHASE_LIST_EDITED = 705;
inline constexpr std::int16_t PAGE_PHASE_LIST = 706;
inline constexpr std::int16_t PAGE_RUNNING_PHASES = 712;
inline constexpr std::int16_t PAGE_DIAL_FIRST = 759; // the live dial of entry 1 (760, 761)
inline constexpr int PHASES_PER_HALF = 6;
inline constexpr int PHASE_ROW_HEIGHT = 51;

// 0 only the adjustments may be touched, 1 every value (the recipe unlocked).
extern std::uint8_t phase_edit_unlocked;

void show_phase_list(std::uint8_t variant);
void show_running_phases(std::uint8_t half);
void build_phase_rows();
void phase_row(std::int16_t row);

// The needle of a dial, 5 to 265 degrees, for v within min..max.
std::int16_t dial_needle_angle(int v, int min, int max);
// The needle of dial i (0 to 2) at `angle`: dial_angle and the needle's end.
void set_dial_needle(int i, int angle);
// Dial i (0 to 2) from entry i of the pending edits: caption, value, format, icon, needle.
void build_dial(int i);
// The remaining-time fields and the status line of a running cycle.
void set_running_header();
