// handler_idiom.h - the tests and steps that every page handler shares: the
// inputs of the pass, the idle time-out, the touch-consumed bit, and the clock
// drawn again over the page when it changed.
//
// The tests only read the input events of the pass; the handlers decide what
// an input does. A touch that showed another page is marked consumed, so the
// next page does not take it again in the next pass.
#pragma once

#include <cstdint>

// Clock sub-pages and where they sit: the cooking and phase-list pages (683;
// 684 under the programmed-start notice), the home page (686; 688 with the
// panel lock, P141).
inline constexpr std::int16_t PAGE_CLOCK_COOKING = 683;
inline constexpr std::int16_t PAGE_CLOCK_DELAYED = 684;
inline constexpr std::int16_t PAGE_CLOCK_HOME = 686;
inline constexpr std::int16_t PAGE_CLOCK_HOME_LOCKED = 688;
inline constexpr std::int16_t CLOCK_COOKING_X = 713;
inline constexpr std::int16_t CLOCK_COOKING_Y = 130;
inline constexpr std::int16_t CLOCK_HOME_X = 20;
inline constexpr std::int16_t CLOCK_HOME_Y = 20;

// Inputs of the pass.
bool touch_pressed();  // a new press on a zone, not yet consumed
bool confirm_key();    // the panel's confirm key
bool back_key();       // a short press of the relay board's back/home key
bool start_key();      // the relay board's START/STOP key
// P74 seconds or more without input.
bool idle_timed_out();

// The touch-consumed bit: cleared after a handler's touch test, set when a
// handler showed another page.
void clear_consumed();
void consume_touch();

// The home page's clock sub-page (686, or 688 with P141 set).
std::int16_t home_clock_page();
// When clock_changed is set: the clock sub-page drawn at its place over the
// page shown (then the status bar, unless `with_status_bar` is false),
// current_page := `page_beneath`, and clock_changed := 0. True when it drew.
bool redraw_clock(std::int16_t clock_page, std::int16_t x, std::int16_t y, std::int16_t page_beneath,
                  bool with_status_bar = true);
