// screen_dispatch.cpp - the handler table of run_screen_machine.
//
// One handler runs per pass at most; none runs another. The handler modules
// put their functions into the table below as they are written.
#include "statemachine/screen_dispatch.h"

#include "statemachine/cooking_handlers.h"
#include "statemachine/dialog_handlers.h"
#include "statemachine/home_handlers.h"

std::array<ScreenHandler, SCREEN_CODE_COUNT> screen_handlers = [] {
    std::array<ScreenHandler, SCREEN_CODE_COUNT> table{};
    table[SCREEN_HOME] = handle_home_screen;
    table[SCREEN_MANUAL_COOKING] = handle_cooking_screen;
    table[SCREEN_RECIPE_COOKING] = handle_cooking_screen;
    table[SCREEN_LEVEL_COOKING] = handle_cooking_screen;
    table[SCREEN_CONFIRM] = handle_confirm_dialog;
    table[SCREEN_ALARM] = handle_alarm_page;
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
