// common_tail.h - what runs after the page handler in every pass.
//
// The tail ends each pass of the screen state machine: it presents the page
// once when redraw_request is set and clears the request, so a page that was
// shown or changed in the pass appears exactly once.
#pragma once

#include <array>
#include <cstdint>

// Badges over the cooking pages: cooling, steam, finishing step, holding step.
inline constexpr std::size_t BADGE_COOLING = 0;
inline constexpr std::size_t BADGE_STEAM = 1;
inline constexpr std::size_t BADGE_FINISHING = 2;
inline constexpr std::size_t BADGE_HOLDING = 3;
extern std::array<std::uint8_t, 4> status_badge_flags;

void run_common_tail();
