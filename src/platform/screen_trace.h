// screen_trace.h - a trace of the screen codes and pages that main shows,
// for the tests that drive main from outside.
//
// With PANEL_SCREEN_TRACE naming a file, screen_trace_note appends one line
// "screen page" each time the pair differs from the one noted before; without
// it nothing is written. The trace is never needed by the program itself.
#pragma once

#include <cstdint>

void screen_trace_note(int screen, int page);
