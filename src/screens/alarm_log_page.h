// alarm_log_page.h - the alarm log of the service pages: the menu (page 744,
// screen 90) and the row provider of the history list (page 745).
//
// The rows show the entries that read_alarm_log put into alarm_history: the
// date, the time and the alarm's text as the alarm page would give it. The
// text is chosen with the alarm page's own priority tables, without leaving
// any trace in the live alarm state.
#pragma once

#include <cstdint>

inline constexpr std::int16_t PAGE_ALARM_LOG_MENU = 744;
inline constexpr std::int16_t PAGE_ALARM_LOG_LIST = 745;

// The menu: the alarms, the attention messages and the deletion (active only
// with service access).
void show_alarm_log();

// Row provider of page 745: row `row` of alarm_history, or "NO ALARMS" in
// row 0 when the list is empty (recipe_list_count, the rows listed, is 0).
void alarm_history_row(std::int16_t row);
