// working_recipe.h - the working recipe in memory: name, category, finishing
// options, fifteen phases with their multi-probe targets, the tray timers of
// a level recipe and the small state that travels with them.
//
// The records are plain, byte-packed, little-endian memory of fixed size so
// that the working-recipe copy can move and compare them as bytes. Phase n
// (1 to 15) is reached through phase_table[n]; a number outside 1 to 15 is
// clamped into that range, so a stray phase number never reads outside the
// fifteen phases. This module has no operations beyond that view.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "the recipe records are stored little-endian as they lie in memory");

inline constexpr int RECIPE_PHASES = 15;
inline constexpr int LEVEL_RECORDS = 20;
inline constexpr int RECIPE_TEXT_UNITS = 40;

using RecipeText = std::array<char16_t, RECIPE_TEXT_UNITS>;

// MODO_COT bits.
inline constexpr std::uint16_t MODE_CONVECTION = 0x0001;
inline constexpr std::uint16_t MODE_COMBI = 0x0002;
inline constexpr std::uint16_t MODE_STEAM = 0x0004;
inline constexpr std::uint16_t MODE_MASK = 0x0007;
inline constexpr std::uint16_t MODE_DAMPER_OPTION = 0x0008;  // damper decision, convection and combi
inline constexpr std::uint16_t MODE_REDUCED_POWER = 0x0290;  // bits 4, 7 and 9 tested together
inline constexpr std::uint16_t MODE_DELTA_T = 0x0020;
inline constexpr std::uint16_t MODE_VENT_OPEN = 0x0040;
inline constexpr std::uint16_t MODE_FAN_PULSE = 0x0080;      // bit 7
inline constexpr std::uint16_t MODE_MULTI_PROBE = 0x0400;

// FINITURE: low nibble first finishing step, high nibble of the low byte the
// holding step, bit 15 disables the board's vent key.
inline constexpr std::uint16_t FINISH_VENT_KEY_OFF = 0x8000;

inline constexpr std::int16_t PHASE_NO_TIME_LIMIT = -1;

struct PhaseSlot {
    std::uint16_t MODO_COT;     // 0: empty slot, the recipe ends here
    std::int16_t SET_UMIDITA;   // humidity set-point, 0 none
    std::int16_t SET_CAMERA;    // chamber set-point (delta-T: above the core)
    std::int16_t SET_SPILLONE;  // core set-point, 0 none
    std::int16_t SET_TIMER;     // minutes, PHASE_NO_TIME_LIMIT for none
    std::int16_t SET_VENTOLE;   // fan speed step
    std::int16_t PREAP_SFIATO;  // vent pre-opening, 0 none
    std::int16_t SPORCO;        // dirt value
};
static_assert(sizeof(PhaseSlot) == 16);
static_assert(offsetof(PhaseSlot, SET_TIMER) == 8);

#pragma pack(push, 1)
struct RecipeBlock {
    RecipeText recipe_name;
    RecipeText recipe_category_name;
    std::uint16_t recipe_finishes;
    std::array<PhaseSlot, RECIPE_PHASES> recipe_phases;
};
#pragma pack(pop)
static_assert(sizeof(RecipeBlock) == 402);
static_assert(offsetof(RecipeBlock, recipe_finishes) == 160);
static_assert(offsetof(RecipeBlock, recipe_phases) == 162);

// The live working recipe and the copy last written to the state database.
extern RecipeBlock working_recipe;
extern RecipeBlock recipe_snapshot;

// Phase-number view of the working recipe: slot n is phase n. Slot 0 of the
// original layout is not a phase; its finishing-options byte is
// working_recipe.recipe_finishes, and an index of 0 (or above 15) is clamped.
struct PhaseTableView {
    static constexpr std::size_t clamp(std::size_t n)
    {
        return n < 1 ? 1 : (n > RECIPE_PHASES ? RECIPE_PHASES : n);
    }
    PhaseSlot &operator[](std::size_t n) const { return working_recipe.recipe_phases[clamp(n) - 1]; }
    // Slots 0 to 15 of the view.
    static constexpr std::size_t size() { return RECIPE_PHASES + 1; }
};
inline constexpr PhaseTableView phase_table{};

// FINITURE of the working recipe, by its own name.
inline std::uint16_t &recipe_finishes = working_recipe.recipe_finishes;

// Byte 14 of slot 0 of the phase view: the low byte of recipe_finishes.
inline std::uint8_t finishing_options_byte() { return static_cast<std::uint8_t>(working_recipe.recipe_finishes & 0xff); }
// The holding-step option (high nibble of the low byte) and the first
// finishing option (low nibble), each 0 to 15 as stored.
inline std::uint8_t holding_option() { return static_cast<std::uint8_t>((working_recipe.recipe_finishes >> 4) & 0x0f); }
inline std::uint8_t finishing_option_low() { return static_cast<std::uint8_t>(working_recipe.recipe_finishes & 0x0f); }

// Multi-probe targets SP1, SP2, SP3 and an unused fourth value, phase n at index n - 1.
extern std::array<std::array<std::int16_t, 4>, RECIPE_PHASES> recipe_probe_setpoints;

extern std::int16_t recipe_id;
extern std::uint8_t recipe_from_builder;
extern std::uint8_t level_mode;
extern std::uint8_t recipe_phase_count;
extern std::uint16_t shown_phase_count;
extern std::uint8_t recipe_has_delta_t;
extern RecipeText stored_recipe_name;
extern std::int16_t chamber_setpoint_memory;

// LevelFlags: the flag bits of a LevelRecord. A level is in use while one of
// the three kind bits (LEVEL_ACTIVE_MASK) is set; bits 12-15 hold the
// core-probe input of a core-probe level.
inline constexpr std::uint16_t LEVEL_CORE_PROBE = 0x0001; // ends when its core-probe input reaches the target
inline constexpr std::uint16_t LEVEL_TIMER = 0x0002;      // plain timer, counts down from the start
inline constexpr std::uint16_t LEVEL_STAGGERED = 0x0004;  // loaded late so that it ends with the longest
inline constexpr std::uint16_t LEVEL_DONE = 0x0008;
inline constexpr std::uint16_t LEVEL_STOPPED = 0x0010;    // taken out
inline constexpr std::uint16_t LEVEL_FREE = 0x0020;       // holds nothing
inline constexpr std::uint16_t LEVEL_LOAD_NOW = 0x0040;   // staggered wait over: load the tray now
inline constexpr std::uint16_t LEVEL_LOADED = 0x0080;     // staggered tray loaded, counting its time
inline constexpr std::uint16_t LEVEL_EXCLUDED = 0x0100;   // skipped by the countdown
inline constexpr std::uint16_t LEVEL_PROBE_POINT_MASK = 0xF000;
inline constexpr int LEVEL_PROBE_POINT_SHIFT = 12;
inline constexpr std::uint16_t LEVEL_ACTIVE_MASK = 0x0007;
// The bits kept when level rows are inserted or copied.
inline constexpr std::uint16_t LEVEL_STORED_MASK = 0xF127;

#pragma pack(push, 1)
struct LevelRecord {
    RecipeText name;
    std::uint16_t flags;
    std::int16_t target;
    std::int16_t remaining;
};
#pragma pack(pop)
static_assert(sizeof(LevelRecord) == 86);

extern std::array<LevelRecord, LEVEL_RECORDS> level_records;
extern std::array<LevelRecord, LEVEL_RECORDS> dish_levels;
extern std::uint32_t active_level_mask;
extern std::uint8_t level_core_target_max;
extern std::uint8_t level_core_target_min;
extern std::uint16_t level_longest_time;

inline bool level_is_active(const LevelRecord &level) { return (level.flags & LEVEL_ACTIVE_MASK) != 0; }
inline std::uint16_t level_flags_for_storage(std::uint16_t flags) { return flags & LEVEL_STORED_MASK; }

// The cooking mode of a phase: MODE_CONVECTION, MODE_COMBI or MODE_STEAM (0 for an empty slot).
inline std::uint16_t phase_mode(const PhaseSlot &phase) { return phase.MODO_COT & MODE_MASK; }
