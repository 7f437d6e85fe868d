// pending_edits.h - the three modifiable values of a maker's recipe that the
// cook changed on the phase list and that are not stored yet.
//
// An entry with phase 20 (kind 5) is empty; the list ends at the first empty
// entry.
#pragma once

#include "screen/page_vars.h"

#include <array>
#include <cstdint>

struct PendingEdit {
    std::uint16_t phase;      // FASE; 20 marks an empty entry
    std::uint8_t kind;        // TIPO: 0 chamber, 1 time, 2 core, 3 humidity; 5 empty
    std::int16_t minimum;     // VAL_MIN
    std::int16_t maximum;     // VAL_MAX
    std::int16_t current;     // the value the cook chose
    std::int16_t default_value;
    std::int16_t reference;   // the value as last stored
    std::uint16_t recipe;     // RICETTA
};

inline constexpr std::uint16_t PENDING_EMPTY_PHASE = 20;
inline constexpr std::uint8_t PENDING_EMPTY_KIND = 5;

extern std::array<PendingEdit, 3> pending_edits;
// pending_edit_count (the filled entries) is a page variable: screen/page_vars.h.
extern std::uint16_t pending_change_bits;
extern std::uint8_t pending_edit_cursor;
extern std::uint8_t edits_removed;

void clear_pending_edits();
// Removes entry i (0 to 2; other values remove nothing).
void remove_pending_edit(std::uint8_t i);
void count_pending_edits();
