// pending_edits.cpp - the list of pending edits of a maker's recipe.
#include "control/pending_edits.h"

#include "data/recipe_db.h"
#include "data/working_recipe.h"
#include "screen/page_vars.h"

std::array<PendingEdit, 3> pending_edits{};
std::uint16_t pending_change_bits = 0;
std::uint8_t pending_edit_cursor = 0;
std::uint8_t edits_removed = 0;

namespace {

constexpr PendingEdit kEmpty{PENDING_EMPTY_PHASE, PENDING_EMPTY_KIND, 0, 0, 0, 0, 0, 0};
constexpr std::uint16_t kChangeBit[3] = {0x001, 0x010, 0x100};

} // namespace

void clear_pending_edits()
{
    pending_edit_cursor = 0;
    pending_edits.fill(kEmpty);
}

void remove_pending_edit(std::uint8_t i)
{
    pending_edit_cursor = 0;
    if (i >= pending_edits.size())
        return;
    for (std::size_t k = i; k + 1 < pending_edits.size(); ++k)
        pending_edits[k] = pending_edits[k + 1];
    pending_edits.back() = kEmpty;
    count_pending_edits();
    edits_removed = 1;
}

// The recipe database status 15 marks the count in progress; a 15 left by a
// failed read of the edits counts as an empty list. The status is 0 after.
void count_pending_edits()
{
    const bool failed_read = recipe_db_error == 15;
    recipe_db_error = 15;
    pending_change_bits = 0;
    std::size_t entries = 0;
    while (!failed_read && entries < pending_edits.size() && pending_edits[entries].phase != PENDING_EMPTY_PHASE) {
        const PendingEdit &edit = pending_edits[entries];
        bool differs;
        if (edit.kind == 1) {
            const std::uint16_t reference = static_cast<std::uint16_t>(edit.reference);
            differs = edit.phase >= 1 && edit.phase <= 15 &&
                      phase_table[edit.phase].SET_TIMER != static_cast<int>(reference);
        } else {
            differs = edit.current != edit.reference;
        }
        if (differs)
            pending_change_bits |= kChangeBit[entries];
        ++entries;
    }
    db_row_count = static_cast<std::int32_t>(entries);
    pending_edit_count = static_cast<std::uint8_t>(entries);
    recipe_db_error = 0;
}
