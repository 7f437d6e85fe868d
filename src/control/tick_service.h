// tick_service.h - the oven's time base: the 100 ms tick and its duties.
//
// tick_service runs once per superloop pass and does nothing unless the
// superloop took a tick in this pass. On a tick it counts the software timers
// of the control down (control_timers.h), runs the blink and animation cycles
// and, every tenth tick, the one-second part with its minute, ten-minute and
// hourly duties. A countdown is decremented only when not 0; its owner loads
// it and tests it for 0, and a timer that reaches 0 on a tick is seen as 0 by
// every later step of the same pass.
#pragma once

#include <array>
#include <cstdint>

// tick_flags (frame/program_frame.h) bits set here; byte 0 bit 0 is the
// superloop's 100 ms tick.
inline constexpr std::uint8_t TICK_EVENT = 0x01;            // byte 0
inline constexpr std::uint8_t TICK_MINUTE = 0x02;           // byte 0
inline constexpr std::uint8_t TICK_BLINK_PHASE = 0x08;      // byte 0, toggles every 5 ticks, stays
inline constexpr std::uint8_t TICK_THIRTY_SECONDS = 0x10;   // byte 0
inline constexpr std::uint8_t TICK_ALARM_REMINDER = 0x20;   // byte 0, every 60 s while due
inline constexpr std::uint8_t TICK_BLINK_CHANGED = 0x40;    // byte 0
inline constexpr std::uint8_t TICK_SCREEN_TICK = 0x80;      // byte 0
inline constexpr std::uint8_t TICK_END_REPEAT_PHASE = 0x02; // byte 1, toggles every 30 s
inline constexpr std::uint8_t TICK_NOTICE_REPEAT_PHASE = 0x04; // byte 1, toggles every 10 s
inline constexpr std::uint8_t TICK_SECOND = 0x10;           // byte 1
inline constexpr std::uint8_t TICK_SIGNAL_REPEAT = 0x20;    // byte 1, a signal repeat is due

// Minutes of the running cooking cycle, counted on by the cooking minute.
extern std::int16_t cycle_elapsed_minutes;

// --- counters of the tick service (start values: tick_service_start_values)
extern std::uint8_t second_countdown;
extern std::uint8_t animation_countdown;
extern std::uint8_t animation_frame;          // 0 to 28
extern std::uint8_t blink_countdown;
extern std::uint8_t minute_event_countdown;   // seconds
extern std::uint8_t ten_minute_countdown;     // minutes
extern std::uint8_t hour_countdown;           // minutes
extern std::uint8_t thirty_second_countdown;  // seconds
extern std::uint8_t end_repeat_countdown;     // seconds
extern std::uint8_t notice_repeat_countdown;  // seconds
extern std::uint8_t notice_repeat_count;
extern std::uint8_t sixty_second_countdown;   // seconds
extern std::uint8_t cooking_minute_countdown; // seconds
extern std::uint8_t cooking_save_countdown;   // seconds to the next core-rise sample
extern std::uint8_t resume_save_countdown;    // cooking minutes
extern std::uint16_t clock_refresh_countdown; // ticks
extern std::uint8_t descaling_gate_seconds;
extern std::uint16_t minutes_since_start;     // up to 10, then held
extern std::uint16_t components_sample_ticks;
extern std::array<std::int16_t, 10> components_history;
extern std::uint8_t components_history_index;
extern std::uint8_t components_history_count;
extern std::uint8_t preheat_blink_step;
extern std::uint16_t preheat_blink_ticks;
extern std::int32_t preheat_blink_rounds;

void tick_service();
// The start values of the counters above (start-up step 13).
void tick_service_start_values();
