// phase_popups.h - three popups over the cooking pages and the phase lists,
// and the row providers of their lists: the cooking-alarm form of the time
// editor (screen 20), the cooking options popup (screen 29) and the core-probe
// choice of a multi-probe phase (screen 117).
//
// Every popup works on shown_phase. The builders fill the page variables,
// set screen_code for the handler that answers and show the page; none reads
// input. The time editor never opens with a value outside its own limits.
#pragma once

#include "screens/level_pages.h"

#include <array>
#include <cstdint>

inline constexpr std::int16_t PAGE_VALUE_EDITOR = 771;
inline constexpr std::int16_t PAGE_PHASE_TIME_EDITOR = 772;
inline constexpr std::int16_t PAGE_PHASE_SELECTOR = 773;
inline constexpr std::int16_t PAGE_PHASE_SELECTOR_ACTION = 774;
inline constexpr std::int16_t PAGE_FAN_EDITOR = 782;
inline constexpr std::int16_t PAGE_COOKING_OPTIONS = 770;
inline constexpr std::int16_t PAGE_PROBE_CHOICE = 623;
inline constexpr std::int16_t PAGE_ALARM_EDITOR_BACKGROUND = 624;

// The longest cooking alarm that can be set on a phase without time limit, minutes.
inline constexpr std::int16_t COOKING_ALARM_MAX_MINUTES = 599;

// 0 the options popup was opened from a cooking page, 1 from the running
// overview, 2 its two-row form while the oven preheats or waits.
extern std::uint8_t options_variant;
// The probe row (0 or 1) the probe popup works on is level_selected
// (screens/level_pages.h), the row taken in a list.
// The two probe readings when the probe popup was built.
extern std::array<std::int16_t, 2> probe_choice_readings;

// The cooking alarm form of the time editor for shown_phase.
void show_time_editor();
// The options popup with `row` selected.
void show_cooking_options(std::uint8_t row);
// The probe popup with probe row `row` (0 or 1) chosen.
void show_probe_choice(std::uint8_t row);

// Row providers (list_set_provider).
void option_caption_row(std::int16_t row);
void cooking_option_row(std::int16_t row);
void preheat_option_row(std::int16_t row);
void probe_target_row(std::int16_t row);

// The caption of row 0 of the options lists: text 324 (the cooking alarm)
// while the shown phase is the running phase of a one-level cycle with time
// to set an alarm in, else text 547 (the minutes cooked).
int options_row0_text();
