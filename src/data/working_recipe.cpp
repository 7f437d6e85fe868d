// working_recipe.cpp - storage of the working recipe, its snapshot, the tray
// timers and the state that travels with them.
//
// Everything starts zeroed: an empty recipe (no phases) with no tray timers.
// The lowest core target of the level summary starts at 255, its "none" value.
#include "data/working_recipe.h"

RecipeBlock working_recipe{};
RecipeBlock recipe_snapshot{};
std::array<std::array<std::int16_t, 4>, RECIPE_PHASES> recipe_probe_setpoints{};

std::int16_t recipe_id = 0;
std::uint8_t recipe_from_builder = 0;
std::uint8_t level_mode = 0;
std::uint8_t recipe_phase_count = 0;
std::uint16_t shown_phase_count = 0;
std::uint8_t recipe_has_delta_t = 0;
RecipeText stored_recipe_name{};
std::int16_t chamber_setpoint_memory = 0;

std::array<LevelRecord, LEVEL_RECORDS> level_records{};
std::array<LevelRecord, LEVEL_RECORDS> dish_levels{};
std::uint32_t active_level_mask = 0;
std::uint8_t level_core_target_max = 0;
std::uint8_t level_core_target_min = 255;
std::uint16_t level_longest_time = 0;
