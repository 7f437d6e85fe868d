// screen_dispatch.h - the table that chooses the one handler of a pass.
//
// Every screen code 0 to 129 has one entry. Codes that share a handler point
// to the entry of the first code of their group; the codes 8, 12, 37, 45 and
// 46, which no page sets, and every code above 129 have none. A handler whose
// module is not part of the program yet is an empty entry: its code then runs
// only the common tail, like a code without a page.
#pragma once

#include "statemachine/screen_codes.h"

#include <array>
#include <cstdint>

using ScreenHandler = void (*)();

inline constexpr std::uint8_t NO_SCREEN_HANDLER = 0xFF;

// Groups of codes that share one handler.
inline constexpr std::array<std::array<std::uint8_t, 4>, 7> SHARED_SCREEN_HANDLERS{{
    {18, 27, 0, 0},
    {50, 116, 0, 0},
    {63, 113, 0, 0},
    {101, 124, 0, 0},
    {105, 122, 0, 0},
    {120, 121, 0, 0},
    {126, 127, 128, 129},
}};

// Codes that no page sets.
inline constexpr std::array<std::uint8_t, 5> SCREENS_WITHOUT_PAGE{8, 12, 37, 45, 46};

constexpr std::array<std::uint8_t, SCREEN_CODE_COUNT> make_screen_handler_slots()
{
    std::array<std::uint8_t, SCREEN_CODE_COUNT> slots{};
    for (int code = 0; code < SCREEN_CODE_COUNT; ++code)
        slots[static_cast<std::size_t>(code)] = static_cast<std::uint8_t>(code);
    for (std::uint8_t code : SCREENS_WITHOUT_PAGE)
        slots[code] = NO_SCREEN_HANDLER;
    for (const auto &group : SHARED_SCREEN_HANDLERS)
        for (std::uint8_t code : group)
            if (code != 0)
                slots[code] = group[0];
    return slots;
}

// The handler entry of each screen code: the code itself, the first code of
// its shared group, or NO_SCREEN_HANDLER.
inline constexpr std::array<std::uint8_t, SCREEN_CODE_COUNT> screen_handler_slot =
    make_screen_handler_slots();

// The handlers by entry. Entries of codes that share a handler, and of codes
// without a page, stay empty.
extern std::array<ScreenHandler, SCREEN_CODE_COUNT> screen_handlers;

// The entry of a code, NO_SCREEN_HANDLER for codes without a handler.
std::uint8_t screen_handler_entry(unsigned code);

// Runs the handler of `code` when it has one; true when a handler ran.
bool dispatch_screen(unsigned code);
