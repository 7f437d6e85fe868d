// cooking_page.h - the cooking page's view of the working recipe.
//
// The cooking page (page 711) is shared by the manual, recipe and multi-level
// cooking screens. The functions here turn one phase of the working recipe
// into the page variables, repair a phase before an editor opens and reset the
// working recipe to an empty manual one. None of them reads input or shows a
// page: the callers show the page afterwards. The working recipe changes here
// only by the editor's repair, the reset and the reduced-fan clamp.
#pragma once

#include "data/working_recipe.h"
#include "screen/page_vars.h"
#include "frame/wide_text.h"

#include <array>
#include <cstdint>

inline constexpr std::int16_t PAGE_COOKING = 711;

// Bits of a phase's MODO_COT as the cooking pages use them. The mode is the
// value of bits 0-2; 0 is an empty phase.
enum PhaseModeBits : std::uint16_t {
    PHASE_CONVECTION = 0x0001,
    PHASE_COMBI = 0x0002,
    PHASE_STEAM = 0x0004,
    PHASE_MODE_MASK = 0x0007,
    PHASE_FAN_REDUCED = 0x0010,
    PHASE_DELTA_T = 0x0020,
    PHASE_VENT_OPEN = 0x0040,
    PHASE_FAN_OPTION = 0x0080,
    PHASE_MULTIPROBE = 0x0400,
};

inline constexpr std::int16_t PHASE_NO_SET_TEMPERATURE = 0x7FFF;
inline constexpr std::int16_t PHASE_TIME_UNLIMITED = -1;
inline constexpr std::int16_t PHASE_DEFAULT_FAN = 6;
inline constexpr std::uint16_t PHASE_MODO_COT_INVALID = 255;

// Per-mode set-temperature limits: parameter numbers, by mode value 1 to 4.
inline constexpr std::array<std::uint16_t, 4> temp_limit_min{51, 80, 81, 81};
inline constexpr std::array<std::uint16_t, 4> temp_limit_max{16, 41, 42, 42};

// The highest fan speed that counts as reduced: 6 with P281, else 3 - P195.
std::int16_t fan_reduced_limit();

// The editor accepts a phase whose mode value has a limit-table entry (1 to
// 4) and whose MODO_COT is not 255. Mode values 5 to 7 have no limits: such a
// phase is treated as invalid and emptied by prepare_phase_editor.
bool phase_valid_for_editor(const PhaseSlot &phase);

// State of the cooking pages that the cycle tasks keep besides the page
// variables above (the start hint, the set temperature and the mode icons are
// page variables of their own).
struct CookingPageVars {
    std::uint8_t delayed_start_mark;
    std::uint8_t status_message_kind;
    std::uint8_t remaining_kind;
    std::int16_t remaining_hours;
    std::int16_t remaining_minutes;
    std::int16_t remaining_core;
    std::uint8_t shows_core_target;
    std::uint8_t first_page_flag;
    std::uint8_t running_list_marks;
    std::uint8_t level_edit_mark;
    std::array<std::uint8_t, 4> page_flags;
    std::uint8_t option_phase;
    std::array<std::uint8_t, 2> recipe_list_states;
};
extern CookingPageVars cooking_page_vars;

// The chamber temperature shown on the cooking pages, smoothed while the
// chamber approaches the set-point from above (shared with the set-point task).
extern std::int16_t shown_temperature;
extern float shown_temperature_state;
extern float shown_temperature_prev;
// One step of the shown chamber temperature: it follows the chamber, and
// while the chamber comes down to the set-point (the approach bit) it moves 1 %
// of the gap each half second and is pinned to the set-point once it is there.
void update_shown_temperature();

// The captions of the finishing options, chosen by set_option_captions.
extern std::array<WideText, 4> option_captions;
// Set when the shown phase was changed by an editor; cleared when an editor opens.
extern std::uint8_t recipe_changed;

// Phase n (1 to 15) of the working recipe into the cooking page variables.
void bind_phase_to_screen(std::uint8_t n);
// Repairs phase shown_phase to its mode's limits and loads it into the page.
void prepare_phase_editor();
// The three option lines from the finishing options and the shown phase.
void set_option_captions();
// Empties the working recipe into a manual recipe, saves it and clears the resume row.
void reset_manual_recipe();
// The page variables of an empty manual phase.
void reset_manual_page();
