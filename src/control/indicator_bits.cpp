// indicator_bits.cpp - update_indicator_bits, once per pass.
#include "control/indicator_bits.h"

#include "control/cycle_access.h"
#include "control/cycle_state.h"
#include "control/tick_service.h"
#include "control/washing.h"
#include "data/working_recipe.h"

// Keeps one status byte made of two separately updated fields. Each call works out the cycle field
// first, from the preheat blink, the run state with the output test flag, and the indicator
// values, in that order of precedence, and then the damper field. The byte persists between calls,
// so the early return during damper movement leaves the last damper bits standing.
std::uint8_t indicator_bits = 0;

namespace {

void set_bits(std::uint8_t mask) { indicator_bits |= mask; }
void clear_bits(std::uint8_t mask) { indicator_bits &= static_cast<std::uint8_t>(~mask); }

} // namespace

void update_indicator_bits()
{
    // The cycle field.
    const std::int16_t blink = param_at(189);
    if (preheat_hold != 0 && (blink == 1 || blink == 3)) {
        if (preheat_blink_step == 0)
            set_bits(0x20);
        else
            clear_bits(0x30);
    } else if (run_state == RUN_COOKING || run_state == 5 || cycle_flag(CF_OUTPUT_TEST_ON) || program_indicator == 1) {
        set_bits(0x20);
        clear_bits(0x10);
    } else if (run_state > RUN_COOKING || indicator_seconds != 0 || program_indicator == 2) {
        // A run state of 5 is taken by the branch before, so it shows as running, not as waiting
        // or ended.
        set_bits(0x30);
    } else {
        clear_bits(0x30);
    }

    // The damper field, left as it is while the damper moves.
    if (damper_moving != 0)
        return;
    const std::size_t slot = damper_read_index < damper_queue.size() ? damper_read_index : 0;
    if (damper_queue[slot] != 0) {
        set_bits(0x03);
    } else if (!ctl_flag(0, CTL0_DAMPER_CLOSED) ||
               (run_state != RUN_IDLE && (running_phase_slot().MODO_COT & MODE_VENT_OPEN))) {
        // Modes 12 to 19 get neither damper bit here, even with the damper open.
        if (operating_mode <= 11 || operating_mode > 19) {
            set_bits(0x02);
            clear_bits(0x01);
        } else {
            clear_bits(0x03);
        }
    } else {
        clear_bits(0x03);
    }
}
