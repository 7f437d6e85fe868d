// special_cycles.h - the preheat pages: the manual preheat page (783, screen
// 58) preheats for manual cooking from a manual preheat slot, the recipe
// preheat page (396 with its state and status-line sub-pages, then 615;
// screen 87) preheats for a maker's recipe
// from the recipe's own preheat step (automatic step 8).
//
// Both start the one-step preheat at once when the chamber is colder than
// the step's set-point and no alarm stops the oven. A chamber at or above the
// set-point plus P217 percent is too hot: the page asks for cooling. A
// chamber probe that is missing is reported as missing, never as too hot.
#pragma once

#include <cstdint>

inline constexpr std::int16_t PAGE_SPECIAL_CYCLE_A = 783;
inline constexpr std::int16_t PAGE_SPECIAL_CYCLE_B = 396;
inline constexpr std::int16_t PAGE_SPECIAL_CYCLE_B_VALUES = 615;
inline constexpr std::int16_t PAGE_PREHEAT_STATE = 625;   // + preheat_state (626, 627)
inline constexpr std::int16_t PAGE_PREHEAT_LINES = 628;   // + preheat_state (629, 630)
// The automatic step of a maker's recipe preheat.
inline constexpr std::uint8_t AUTO_STEP_BUILDER_PREHEAT = 8;
// page_mode_icon on the manual preheat page, preheat_state on the recipe one.
inline constexpr std::uint8_t PREHEAT_PAGE_NORMAL = 2;
inline constexpr std::uint8_t PREHEAT_PAGE_TOO_HOT = 4;
inline constexpr std::uint8_t PREHEAT_STATE_NORMAL = 1;
inline constexpr std::uint8_t PREHEAT_STATE_TOO_HOT = 2;

// The places of the mode icons on the manual preheat page.
inline constexpr std::int16_t PREHEAT_ICON_Y = 165;
inline constexpr std::int16_t PREHEAT_CONVECTION_X = 10;
inline constexpr std::int16_t PREHEAT_STEAM_X = 150;
inline constexpr std::int16_t PREHEAT_COMBI_X = 290;

// The chamber against the set-point of the automatic step in use; unset
// while the step has no mode or no set-point (nothing to compare).
enum class PreheatChamber { colder, warm, too_hot, unset, probe_missing };
PreheatChamber preheat_chamber_state();
// The set-point of the automatic step in use.
std::int16_t preheat_setpoint();
// cooking_lines by the chamber state: too hot texts 502 and 654, a missing
// probe texts 331 and 3 ("Missing:", "Chamber probe"), otherwise both empty.
void set_preheat_lines(PreheatChamber state);

void show_special_cycle_a(); // page 783, screen 58
void show_special_cycle_b(); // pages 396 and 615, screen 87
