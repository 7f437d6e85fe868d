// value_editors.h - the four small editors over the cooking pages: the value
// editor (screen 19, page 771), the time editor (screen 20, page 772), the
// fan editor (screen 21, page 782) and the phase selector (screen 22, pages
// 773 and 774).
//
// The openers fill the editor's variables and show its page; these handlers
// act on input and close. The editors have no cancel: the confirm key, a
// touch, the back key and the idle time-out all keep the value shown (the
// fan editor's back key and the cooking alarm's back key excepted). The
// phase selector's action is chosen by the state that opened it, never by
// its caption.
#pragma once

#include "statemachine/dial_editors.h"
#include "statemachine/common_tail.h"

#include <cstdint>

// What screen 19 edits (editor_kind; EDITOR_CORE and EDITOR_HUMIDITY with
// the dial editors).
inline constexpr std::uint8_t EDITOR_SET_TEMPERATURE = EDITOR_CHAMBER;
inline constexpr std::uint8_t EDITOR_FAN = 5;

// The action the phase selector offers.
enum class PhaseAction : std::uint8_t { none, end_running_phase, delete_last_phase };

// The editors share edit_target (where screen 19 writes its value when it
// closes), edit_old_value (the value before the edit, for recipe_changed),
// delta_t_edit, editing_pending_value and time_edit_limited with the dial
// editors (statemachine/dial_editors.h).
// time_state_copy is the common tail's (statemachine/common_tail.h).
extern std::uint8_t finish_value_edit;
// Ticks during which the phase selector ignores input (the tick service counts it down).
extern std::uint8_t options_input_guard;
extern std::uint8_t phase_browse_bound;
extern std::uint8_t phase_browse_back;
extern std::uint16_t phase_browse_origin;
extern PhaseAction phase_action_kind;

void handle_value_editor();   // screen 19
void handle_phase_time_editor(); // screen 20
void handle_fan_editor();     // screen 21
void handle_phase_selector(); // screen 22

// time_hours and time_minutes of `minutes` (minutes outside 0-59 shown as 0).
void set_time_fields(std::int16_t minutes);
// edit_value kept within edit_min..edit_max (limits that cross leave it).
void keep_edit_value_in_limits();
// The page variant of the phase selector for shown_phase (its caption, its
// action and page 773 or 774). `opening`: the page is shown in any case;
// otherwise 773 only when it is not shown yet, and neither over the mode
// captions of an empty phase of the manual cooking page.
void choose_phase_selector_variant(bool opening);

// The time editor's hours and minutes of `minutes` (the tick service calls it
// while the running phase's time is being edited).
void set_time_editor_fields(std::int16_t minutes);
