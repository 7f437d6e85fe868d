// dial_editors.h - the running overview (screen 94, page 712) and the encoder
// editors of the phase pages: screen 92 (page 777, a chamber or core value)
// and screen 93 (pages 778 and 779, a phase time), with the editor state
// that the pages opening them set.
//
// An editor has no cancel: the confirm key, a touch, the back key and the
// idle time-out all store the value shown. A chamber or core value goes into
// the working recipe at the confirm; the time of a phase that is not running
// on every step; the time of the running phase through
// store_running_phase_edit at the confirm, so that the resume record follows.
#pragma once

#include "screen/page_vars.h"

#include <cstdint>

inline constexpr std::int16_t PAGE_DIAL_EDITOR = 777;
inline constexpr std::int16_t PAGE_TIME_EDITOR = 778;
inline constexpr std::int16_t PAGE_TIME_EDITOR_NO_LIMIT = 779;
inline constexpr std::int16_t PAGE_STATUS_BAR_FIRST_KIND = 554;

// editor_kind values.
inline constexpr std::uint8_t EDITOR_CHAMBER = 0;
inline constexpr std::uint8_t EDITOR_CORE = 2;
inline constexpr std::uint8_t EDITOR_HUMIDITY = 4;

// The editor state (edit_value, edit_min, edit_max, editor_kind and
// editor_unit_shown are page variables).
extern std::int16_t *edit_target;        // the page variable that takes the value at the confirm
extern std::int16_t edit_old_value;      // the value when the editor opened
extern std::uint8_t editing_pending_value; // the value is one of the pending edits
extern std::uint8_t time_edit_limited;     // the time stays within a time entry's limits
extern std::uint8_t delta_t_edit;          // the chamber value is a delta-T difference
extern std::int16_t time_before_edit;
extern std::int16_t remaining_total_before_edit;

void handle_running_phases(); // 94
void handle_dial_editor();    // 92
void handle_time_editor();    // 93

// `page` drawn over the page shown, then the status bar; current_page kept.
void draw_over_page(std::int16_t page);
