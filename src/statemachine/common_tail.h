// common_tail.h - what runs after the page handler in every pass.
//
// The tail keeps the live values of the cooking pages, the phase lists and
// the running overview up to date by drawing small sub-pages (badges) over
// them, raises the popups no handler asks for (the near-end notice, the
// washing and maintenance reminders, the alarm page) and presents the page
// once when redraw_request is set. Every badge is compared with what it last
// showed, so nothing is drawn when nothing changed. It handles no input.
#pragma once

#include <array>
#include <cstdint>

// Badges over the cooking pages: cooling, steam, finishing step, holding step.
inline constexpr std::size_t BADGE_COOLING = 0;
inline constexpr std::size_t BADGE_STEAM = 1;
inline constexpr std::size_t BADGE_FINISHING = 2;
inline constexpr std::size_t BADGE_HOLDING = 3;
extern std::array<std::uint8_t, 4> status_badge_flags;

// What the running-phase badges of the lists last showed; the cycle start
// and stop reset them, the phase-row provider sets badge_phase_seen.
extern std::uint16_t badge_phase_seen;
extern std::int16_t badge_minutes_seen;
extern std::int16_t badge_temperature_seen;
// set_temp_state and time_state as the tail last saw them.
extern std::uint8_t set_temp_state_copy;
extern std::uint8_t time_state_copy;
// alarm_word as the alarm step last saw it.
extern std::uint64_t alarm_word_seen;
// The zone held on a cooking page for a long press (0xFFFF none) and its
// pending mark; the tail clears both once no touch is held.
extern std::uint16_t held_button;
extern std::uint8_t held_button_pending;

// Sub-page origins on the cooking pages and the lists.
inline constexpr std::int16_t PAGE_ALARM = 701;

void run_common_tail();

// The parts of the tail, in the order run_common_tail runs them (tests run
// them alone).
void tail_live_refresh();
void tail_reminders();
void tail_alarm_page();
void tail_present();

// Resets the running-phase badges' seen copies (a cycle starts or stops).
void reset_badges_seen();
