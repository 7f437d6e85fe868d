// cycle_state.cpp - the cycle's variables with their start values.
#include "control/cycle_state.h"

// Holds the state shared by the cycle start, the cycle stop and the pages, beginning as idle with
// everything at zero. Both phase numbers start at 0, outside the valid 1..15, so they need
// clamp_phase before they index a phase.
std::uint8_t operating_mode = 0;
std::uint16_t operating_substate = 0;
std::uint8_t run_state = RUN_IDLE;

std::uint8_t current_phase = 0;
std::uint8_t shown_phase = 0;
std::int16_t phase_minutes_left = 0;
std::int16_t total_minutes_left = 0;
std::int16_t elapsed_minutes = 0;
std::int16_t cooling_target = 0;
std::uint8_t recipe_open_ended = 0;
std::uint8_t preheat_cycle = 0;
std::uint8_t preheat_hold = 0;
std::int16_t finish_option = 0;

std::int16_t saved_phase_mode = 0;
std::int16_t saved_phase_fan = 0;
std::int16_t saved_phase_chamber = 0;
std::int16_t saved_phase_humidity = 0;
std::uint8_t saved_phase_flags = 0;

std::int16_t holding_chamber_target = 0;
std::int16_t holding_core_target = 0;
std::int16_t edit_phase_timer = 0;
std::int16_t edit_minutes_left = 0;

std::array<std::uint8_t, MODE_STACK_SIZE> mode_stack{};
std::uint8_t mode_stack_depth = 0;
std::uint8_t cycle_ended = 0;
std::uint8_t list_half = 0;
std::uint8_t level_cursor = 0;
std::uint8_t phase_list_state = 0;
std::uint8_t burner_test_active = 0;
std::uint8_t probe_target_mask = 0;
std::uint8_t probe_choice_mask = 0;
std::uint8_t link_loss_latched = 0;

std::array<std::uint8_t, 9> cycle_flags{};

// Depth 0 is what empties the stack; entries above the first keep their old values. run_state and
// the phase counters are not touched, so this alone does not stop a cycle.
void reset_operating_mode()
{
    mode_stack_depth = 0;
    operating_mode = 0;
    mode_stack[0] = 0;
    operating_substate = 0;
}
