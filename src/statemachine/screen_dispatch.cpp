// screen_dispatch.cpp - the handler table of run_screen_machine.
//
// One handler runs per pass at most; none runs another. The handler modules
// put their functions into the table below as they are written.
#include "statemachine/screen_dispatch.h"

#include "statemachine/level_handlers.h"
#include "statemachine/washing_handlers.h"

std::array<ScreenHandler, SCREEN_CODE_COUNT> screen_handlers = [] {
    std::array<ScreenHandler, SCREEN_CODE_COUNT> table{};
    // Washing and descaling.
    table[SCREEN_WASH_PROGRAMS] = handle_wash_programs;
    table[SCREEN_WASH_PROGRAMS_2] = handle_wash_programs_2;
    table[SCREEN_TANK_POPUP] = handle_tank_popup;
    table[SCREEN_WASHING] = handle_washing;
    table[SCREEN_WASH_END] = handle_wash_end;
    table[SCREEN_TANK_LEVELS] = handle_tank_levels;
    // Multi-level cooking.
    table[SCREEN_LEVELS] = handle_levels;
    table[SCREEN_LEVEL_EDITOR] = handle_level_editor;
    table[SCREEN_DISH_PRESETS] = handle_dish_presets;
    table[SCREEN_LEVEL_REPLACE] = handle_level_answer; // and 121
    return table;
}();

std::uint8_t screen_handler_entry(unsigned code)
{
    if (code >= static_cast<unsigned>(SCREEN_CODE_COUNT))
        return NO_SCREEN_HANDLER;
    return screen_handler_slot[code];
}

bool dispatch_screen(unsigned code)
{
    const std::uint8_t entry = screen_handler_entry(code);
    if (entry == NO_SCREEN_HANDLER)
        return false;
    const ScreenHandler handler = screen_handlers[entry];
    if (handler == nullptr)
        return false;
    handler();
    return true;
}
