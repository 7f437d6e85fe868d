// alarm_texts.h - the title and text of the one alarm that the alarm page
// (page 701, screen 35) shows.
//
// alarm_text_low chooses among the alarms that stop the oven, alarm_text_high
// among the others; each looks at alarm_word in its own priority order (not
// the numeric one), takes the first active alarm and writes alarm_title,
// alarm_text and shown_alarm_number. They read alarm_word and never change
// it; the database alarm clears the error kind it has shown.
#pragma once

#include "control/alarm_detect.h"

#include <cstdint>

// shown_alarm_number when no alarm is shown.
inline constexpr std::uint16_t NO_ALARM_SHOWN = 255;

// The alarms that stop the oven: codes 0 to 19 and 41, and the boiler probe 23.
inline constexpr std::uint64_t SEVERE_ALARMS =
    (alarm_bit(20) - 1) | alarm_bit(ALARM_HIGH_TEMP_BOILER) | alarm_bit(ALARM_BOILER_PROBE);
// The alarms whose page comes back every 60 s and whenever one of them comes
// or goes, and which the back key may acknowledge: codes 20 to 38 and 40 (the
// tick service's 60-s alarm reminder has the same set). Code 23 is in both
// sets; where they disagree, severe wins.
inline constexpr std::uint64_t REPEATED_ALARMS =
    (alarm_bit(39) - alarm_bit(20)) | alarm_bit(ALARM_NO_DRAIN_REBOUND);
static_assert((SEVERE_ALARMS & alarm_bit(23)) != 0 && (REPEATED_ALARMS & alarm_bit(23)) != 0);
static_assert((REPEATED_ALARMS & alarm_bit(39)) == 0 && (REPEATED_ALARMS & alarm_bit(41)) == 0);

// Values of the page variable alarm_page_kind: the caller writes 0 (a severe
// alarm) or 1 (another) before the call; the connection and door alarms make
// it ALARM_PAGE_ATTEND.
inline constexpr std::uint8_t ALARM_PAGE_SEVERE = 0;
inline constexpr std::uint8_t ALARM_PAGE_OTHER = 1;
inline constexpr std::uint8_t ALARM_PAGE_ATTEND = 2;

// The alarm the alarm page shows, NO_ALARM_SHOWN for none. The common tail
// and the alarm page compare it with alarm_word.
extern std::uint16_t shown_alarm_number;

// True when `code` is one of SEVERE_ALARMS (a shown number of 255 or more is none).
bool alarm_is_severe(unsigned code);

// The first active alarm of SEVERE_ALARMS: title text 22 (or the connection
// alarm's own), its text, its number; text 23 and no number when none is set.
void alarm_text_low();
// The first active alarm of the others: title text 24 (or the database
// alarm's), its text, its number; text 23 and no number when none is set.
void alarm_text_high();
