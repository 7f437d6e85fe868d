// cycle_state.h - the state of the cooking cycle: what the oven is doing
// (operating_mode), where the running cycle stands (run_state), the phase
// counters, the finishing and holding values and the nine shared flag bytes.
//
// The supervisor, the cycle operations and the board keys change these; the
// control, the tick service and the pages read them. Phase numbers that come
// from outside (the state database, the pages) are clamped to 1..15 before
// they index the working recipe.
#pragma once

#include "control/board_status.h"   // end_input_window
#include "control/control_timers.h" // end_wait_seconds, reminder_seconds, cooking_log_countdown

#include <array>
#include <cstdint>

// run_state values.
inline constexpr std::uint8_t RUN_IDLE = 0;
inline constexpr std::uint8_t RUN_COOKING = 1;
inline constexpr std::uint8_t RUN_PREHEAT = 2;
inline constexpr std::uint8_t RUN_PAUSED = 3;
inline constexpr std::uint8_t RUN_WAIT_BOILER = 4;
inline constexpr std::uint8_t RUN_END = 6;

// operating_mode values. 0 and MODE_EDITOR_CLOSED are the plain cooking context.
inline constexpr std::uint8_t MODE_TEMPERATURE_EDITOR = 1;
inline constexpr std::uint8_t MODE_TIME_EDITOR = 2;
inline constexpr std::uint8_t MODE_EDITOR_CLOSED = 7;
inline constexpr std::uint8_t MODE_FINISHING = 8;
inline constexpr std::uint8_t MODE_HOLDING = 9;
inline constexpr std::uint8_t MODE_DELAYED_START = 17;
inline constexpr std::uint8_t MODE_OUTPUT_TEST = 20;
inline constexpr std::uint8_t MODE_CL_CLEAN = 21;
inline constexpr std::uint8_t MODE_FAST_CLEAN = 22;
inline constexpr std::uint8_t MODE_SOFT_CLEAN = 23;
inline constexpr std::uint8_t MODE_HARD_CLEAN = 24;
inline constexpr std::uint8_t MODE_HARD_PLUS_CLEAN = 25;
inline constexpr std::uint8_t MODE_DE_CLEAN = 26;
inline constexpr std::uint8_t MODE_PURVEL = 27;
inline constexpr std::uint8_t MODE_HARD_CLEAN_PURVEL = 28;
inline constexpr std::uint8_t MODE_HARD_PLUS_CLEAN_PURVEL = 29;
inline constexpr std::uint8_t MODE_DRN_CLEAN = 30;

extern std::uint8_t operating_mode;
extern std::uint16_t operating_substate;
extern std::uint8_t run_state;

extern std::uint8_t current_phase;
extern std::uint8_t shown_phase;
extern std::int16_t phase_minutes_left;
extern std::int16_t total_minutes_left;
extern std::int16_t elapsed_minutes;
extern std::int16_t cooling_target;
extern std::uint8_t recipe_open_ended;
extern std::uint8_t preheat_cycle;
extern std::uint8_t preheat_hold;
extern std::int16_t finish_option;

// The running phase's fields as they were before a finishing or holding step
// changed them. saved_phase_flags says which of them hold an original (a
// held value of 0 or 100 is a real value).
extern std::int16_t saved_phase_mode;
extern std::int16_t saved_phase_fan;
extern std::int16_t saved_phase_chamber;
extern std::int16_t saved_phase_humidity;
inline constexpr std::uint8_t SAVED_MODE = 0x01;
inline constexpr std::uint8_t SAVED_FAN = 0x02;
inline constexpr std::uint8_t SAVED_CHAMBER = 0x04;
inline constexpr std::uint8_t SAVED_HUMIDITY = 0x08;
extern std::uint8_t saved_phase_flags;

extern std::int16_t holding_chamber_target;
extern std::int16_t holding_core_target;
extern std::int16_t edit_phase_timer;
extern std::int16_t edit_minutes_left;

inline constexpr std::size_t MODE_STACK_SIZE = 8;
extern std::array<std::uint8_t, MODE_STACK_SIZE> mode_stack;
extern std::uint8_t mode_stack_depth;
extern std::uint8_t cycle_ended;
extern std::uint8_t list_half;
extern std::uint8_t level_cursor;
extern std::uint8_t phase_list_state;
// door_check_off is a page variable of the burner and output test pages (screen/page_vars.def).
extern std::uint8_t burner_test_active;
extern std::uint8_t probe_target_mask;
extern std::uint8_t probe_choice_mask;
// 1 from a link loss until the link answers again, whatever alarm_word holds.
extern std::uint8_t link_loss_latched;

extern std::array<std::uint8_t, 9> cycle_flags;

// One bit of cycle_flags.
struct CycleFlag {
    std::uint8_t byte;
    std::uint8_t mask;
};
inline constexpr CycleFlag CF_OPEN_ENDED{0, 0x08};         // 0.3 a remaining phase has no time limit
inline constexpr CycleFlag CF_POWER_FAIL_RESUME{0, 0x10};  // 0.4 power_fail_resume
inline constexpr CycleFlag CF_CORE_PHASE{0, 0x20};         // 0.5 core_phase
inline constexpr CycleFlag CF_LAMP_KEY{1, 0x04};           // 1.2 lamp switched on by the key
inline constexpr CycleFlag CF_OUTPUT_TEST_ON{1, 0x08};     // 1.3
inline constexpr CycleFlag CF_PROBE_NOTE_CONFIRMED{1, 0x10}; // 1.4
inline constexpr CycleFlag CF_TIME_EDIT_ALARM{1, 0x40};    // 1.6 the time editor shows the cooking alarm or the minutes cooked
inline constexpr CycleFlag CF_NO_STEAM{2, 0x02};           // 2.1 remaining phases need no steam
inline constexpr CycleFlag CF_TIME_EDITED{2, 0x04};        // 2.2
inline constexpr CycleFlag CF_HUMIDITY_USED{2, 0x08};      // 2.3
inline constexpr CycleFlag CF_COOL_DOWN{2, 0x10};          // 2.4
inline constexpr CycleFlag CF_DOOR_CHANGED{2, 0x40};       // 2.6 (this pass)
inline constexpr CycleFlag CF_BOILER_WANTED{3, 0x04};      // 3.2
inline constexpr CycleFlag CF_SKIP_DIRT{3, 0x08};          // 3.3
inline constexpr CycleFlag CF_HOLD_CORE_ENTERED{3, 0x40};  // 3.6
inline constexpr CycleFlag CF_FAN_PULSE_PHASE{3, 0x80};    // 3.7 some phase has MODO_COT bit 7
inline constexpr CycleFlag CF_AUTO_PROGRAM{4, 0x01};       // 4.0
inline constexpr CycleFlag CF_PREHEAT_REACHED{4, 0x02};    // 4.1
inline constexpr CycleFlag CF_TECHNICIAN_ACCESS{4, 0x04};  // 4.2 the settings were entered with the level-4 password
inline constexpr CycleFlag CF_PARAM_EDIT_FROZEN{4, 0x08};  // 4.3 the encoder does not move the parameter editor's value
inline constexpr CycleFlag CF_TIME_EDIT_DIRECT{4, 0x80};   // 4.7 the encoder moves the time editor's value itself
inline constexpr CycleFlag CF_REMINDER_ARMED{5, 0x01};     // 5.0 the cooking alarm runs (reminder_seconds)
inline constexpr CycleFlag CF_VENT_KEY_OPEN{5, 0x02};      // 5.1
inline constexpr CycleFlag CF_DOOR_CLOSED_NOW{5, 0x04};    // 5.2 (this pass)
inline constexpr CycleFlag CF_MAINT_OVERRIDE{5, 0x08};     // 5.3
inline constexpr CycleFlag CF_WASH_NORMAL_LIST{6, 0x80};   // 6.7 the washing page returns to the normal list
inline constexpr CycleFlag CF_LEVEL_TIMERS{7, 0x04};       // 7.2 synchronised tray timers (the levels staggered)
inline constexpr CycleFlag CF_LEVELS_DEFAULT_NAMES{7, 0x08}; // 7.3 the level names are generated
inline constexpr CycleFlag CF_VENT_PREOPENED{7, 0x10};     // 7.4
inline constexpr CycleFlag CF_INPUT0_CHANGED{7, 0x20};     // 7.5 (this pass)
inline constexpr CycleFlag CF_INPUT0_TOGGLE{7, 0x80};      // 7.7
inline constexpr CycleFlag CF_LEVELS_LAYOUT_LOCKED{8, 0x01}; // 8.0 single or twin may no longer be switched
inline constexpr CycleFlag CF_LEVELS_NAMED{8, 0x02};       // 8.1 the level program took its name from the list
inline constexpr CycleFlag CF_PREHEAT_PAGE{8, 0x04};       // 8.2 the preheat was reached
inline constexpr CycleFlag CF_COOLING_KEY_INJECTED{8, 0x08}; // 8.3 (this pass)

inline bool cycle_flag(CycleFlag f) { return (cycle_flags[f.byte] & f.mask) != 0; }
inline void set_cycle_flag(CycleFlag f) { cycle_flags[f.byte] |= f.mask; }
inline void clear_cycle_flag(CycleFlag f) { cycle_flags[f.byte] &= static_cast<std::uint8_t>(~f.mask); }
inline void put_cycle_flag(CycleFlag f, bool on) { on ? set_cycle_flag(f) : clear_cycle_flag(f); }

inline bool power_fail_resume() { return cycle_flag(CF_POWER_FAIL_RESUME); }
inline bool core_phase() { return cycle_flag(CF_CORE_PHASE); }

// A phase number as an index of the working recipe: 1..15.
inline std::uint8_t clamp_phase(int n) { return static_cast<std::uint8_t>(n < 1 ? 1 : (n > 15 ? 15 : n)); }

// The cooking contexts (editors, finishing, holding, delayed start), as
// opposed to the output test and the washing programs.
inline bool cooking_context() { return operating_mode <= MODE_DELAYED_START; }

// Ends any sub-mode: back to the plain cooking context with an empty mode stack.
void reset_operating_mode();
