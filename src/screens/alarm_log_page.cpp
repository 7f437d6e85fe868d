// alarm_log_page.cpp - the alarm log menu and its history rows.
//
// A row's text comes from alarm_text_low or alarm_text_high with the entry's
// one alarm bit in alarm_word; everything those functions touch (the alarm
// word, the shown alarm, the alarm page's title, text and kind, the database
// error kind and the counters' load failure) is put back afterwards, so a
// pending database alarm still tells its own reason and the alarm page is
// not changed by drawing the list. A logged database alarm is named by its
// title, without a reason (the log keeps none). A row outside the history
// is drawn empty.
#include "screens/alarm_log_page.h"

#include "control/alarm_detect.h"
#include "control/cycle_state.h"
#include "data/alarm_log.h"
#include "data/machine_state.h"
#include "data/recipe_db.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screens/alarm_texts.h"
#include "screens/ui_text.h"
#include "statemachine/screen_machine.h"

#include <cstdio>

namespace {

constexpr std::uint8_t kTechnicianAccess = 0x04; // cycle_flags byte 4

// The live alarm state that choosing a text changes.
struct AlarmState {
    std::uint64_t word;
    std::uint16_t shown;
    WideText title;
    WideText text;
    std::uint8_t kind;
    std::int32_t db_error;
    std::uint8_t counters_failed;
};

AlarmState keep_alarm_state()
{
    return {alarm_word, shown_alarm_number, alarm_title, alarm_text, alarm_page_kind, recipe_db_error,
            counters_load_failed};
}

void restore_alarm_state(const AlarmState &s)
{
    alarm_word = s.word;
    shown_alarm_number = s.shown;
    alarm_title = s.title;
    alarm_text = s.text;
    alarm_page_kind = s.kind;
    recipe_db_error = s.db_error;
    counters_load_failed = s.counters_failed;
}

void empty_row()
{
    clear_text(alarm_row_date);
    clear_text(alarm_row_time);
    clear_text(alarm_row_text);
}

} // namespace

void show_alarm_log()
{
    set_language_text(title_text, 486);
    set_language_text(text_slots[1], 487);
    set_language_text(text_slots[2], 488);
    set_language_text(text_slots[3], 451);
    alarm_log_delete_mark = (cycle_flags[4] & kTechnicianAccess) ? 1 : 0;
    show_page(PAGE_ALARM_LOG_MENU, -1, 1);
    screen_code = SCREEN_ALARM_LOG;
    redraw_request = 1;
}

void alarm_history_row(std::int16_t row)
{
    list_row_index = row;
    if (row == 0 && recipe_list_count == 0) {
        empty_row();
        wide_copy(alarm_row_text, to_wide("NO ALARMS"));
        return;
    }
    if (row < 0 || static_cast<std::size_t>(row) >= alarm_history.size()) {
        empty_row();
        return;
    }
    const AlarmHistoryEntry &entry = alarm_history[static_cast<std::size_t>(row)];
    char text[24];
    const std::int32_t date = entry.DATA < 0 ? 0 : entry.DATA;
    const std::int32_t time = entry.ORA < 0 ? 0 : entry.ORA;
    const unsigned long day = static_cast<unsigned long>(date % 100);
    const int month = static_cast<int>(date % 10000 / 100);
    const int year = static_cast<int>(date / 10000 % 100);
    std::snprintf(text, sizeof text, "%02lu/%02d/%02d", day, month, year);
    wide_copy(alarm_row_date, to_wide(text));
    const int hour = static_cast<int>(time / 100 % 100);
    const unsigned long minute = static_cast<unsigned long>(time % 100);
    std::snprintf(text, sizeof text, "%02d:%02lu", hour, minute);
    wide_copy(alarm_row_time, to_wide(text));

    const AlarmState live = keep_alarm_state();
    alarm_word = entry.mask;
    // The log keeps no reason of a database alarm: a logged one is told as a
    // database alarm of no particular reason, never with today's reason.
    recipe_db_error = 0;
    counters_load_failed = 0;
    if (entry.kind == 0)
        alarm_text_high();
    else
        alarm_text_low();
    // A database alarm without its reason is named by its title ("Database error").
    alarm_row_text = (entry.mask & alarm_bit(ALARM_DB_ERROR)) ? alarm_title : alarm_text;
    restore_alarm_state(live);
}
