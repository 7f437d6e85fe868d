// cooking_handlers.cpp - the cooking pages' handler.
#include "statemachine/cooking_handlers.h"

#include "screens/cooking_page.h"
#include "statemachine/handler_idiom.h"
#include "statemachine/screen_machine.h"

void handle_cooking_screen()
{
    if (redraw_clock(PAGE_CLOCK_COOKING, CLOCK_COOKING_X, CLOCK_COOKING_Y, PAGE_COOKING))
        redraw_request = 100;
    clear_consumed();
}
