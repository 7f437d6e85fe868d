// cooking_handlers.h - the handler of the cooking pages (screens 6, 14, 61).
//
// What it does today: the clock in the delayed-start tile kept current and
// the touch-consumed bit cleared after the touch test, so that touches keep
// clicking. The page's controls come with the cooking page's own handler.
#pragma once

void handle_cooking_screen();
