// level_pages.h - the pages of multi-level cooking: the level page (768,
// screen 59) with its paged level list laid out by oven size, the level
// editor (622, screen 60), the replace question (120) and the refusal note
// (121), the generated level names and the row providers of the level list
// and of the dish-preset list.
//
// Every level count and every level index is bounded by the twenty
// level_records, whatever the oven-size parameter (P235) says: an oven of
// more than 200 shows its twenty levels in two halves of ten, a twin layout
// is offered only while two positions per tray fit the records, and a row
// that would name a level past them shows nothing and writes nothing.
#pragma once

#include "data/working_recipe.h"
#include "frame/wide_text.h"

#include <cstdint>

inline constexpr std::int16_t PAGE_LEVELS = 768;
inline constexpr std::int16_t PAGE_LEVEL_EDITOR = 622;
inline constexpr std::int16_t PAGE_DISH_PRESETS = 726;
// The value pages of the level editor: core target, time under an hour, with hours.
inline constexpr std::int16_t PAGE_LEVEL_CORE_VALUE = 584;
inline constexpr std::int16_t PAGE_LEVEL_MINUTES = 585;
inline constexpr std::int16_t PAGE_LEVEL_HOURS = 586;
// First column pages: single one column, twin two columns, single two
// columns, twin four columns.
inline constexpr std::int16_t PAGE_LEVELS_SINGLE_1 = 427;
inline constexpr std::int16_t PAGE_LEVELS_TWIN_2 = 428;
inline constexpr std::int16_t PAGE_LEVELS_SINGLE_2 = 430;
inline constexpr std::int16_t PAGE_LEVELS_TWIN_4 = 432;

// The layout of the level list for an oven size and a single or twin request.
struct LevelLayout {
    std::uint8_t twin;     // the layout in force (a twin request may be taken as single)
    std::uint8_t columns;  // 1, 2 or 4
    std::uint8_t rows;     // rows per column
    std::uint8_t items;    // levels on the list (per half on an oven of more than 200)
    std::int16_t first_page;
};
LevelLayout level_layout(std::int16_t p235, std::uint8_t twin);
// An oven of more than 200 (twenty trays) shows its levels in two halves.
bool levels_in_halves();
// The layouts with one or two columns of up to six rows (P235 up to 61).
bool small_oven();

// Level page state (the half shown and the cursor are list_half and
// level_cursor of the cycle state; the core targets' range is
// level_core_target_min/max of the working recipe).
extern std::uint8_t level_selected;       // the level taken in the list (the probe choice: its row)
extern std::uint8_t level_preset_choice;  // the preset chosen in the preset list
extern std::uint8_t level_preset_count;   // rows of the preset list
extern std::uint8_t level_free_column;    // core-probe input of the next core-probe level
// The last result of level_timers_tick: bit 6 an event, bits 0-5 the first
// level with one, bit 7 events on both halves.
extern std::uint8_t level_event;

// All twenty records: generated single names, no target, free.
void reset_level_names();
// One record back to free with its generated name (single or twin form),
// copied into its list row.
void renumber_level(std::uint8_t index, std::uint8_t twin);
// Generated names for every level of the layout, each into its list row.
void name_level_columns(std::uint8_t twin);
// The generated name of level `index` (0-19) in the current layout.
void level_generated_name(WideText &dest, std::uint8_t index, std::uint8_t twin);
// The shelf-pair position of level number n (1-based) in a twin layout of r rows.
int twin_position(int n, int rows);
// The free core-probe input: 0 or 1, or with the multi-probe option 2 when
// both are used (without it 1 when input 0 is used). Sets the core targets' range.
std::uint8_t scan_levels();
// Lays paged_list out for the oven size; renames when the names are generated.
void setup_level_list(std::uint8_t twin);
void show_levels_page(std::uint8_t new_program);
void show_levels_half(std::uint8_t half, std::uint8_t cursor);
void show_level_editor();
// Puts dish_levels[preset] into the level, asks first, or refuses.
void assign_level_preset(std::uint8_t level, std::uint8_t preset, std::uint8_t force);
void show_level_replace_prompt();
void show_level_refused_note(std::uint8_t no_reason);
void level_row(std::int16_t row);
void level_preset_row(std::int16_t row);

// The level index that list position `position` of the page shown names,
// or -1 when none does.
int level_of_position(int position);
