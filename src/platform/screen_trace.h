// screen_trace.h - a trace of the screens the program shows, for tests.
//
// With PANEL_SCREEN_TRACE naming a file (on a PC), every change of the screen
// code or the page at the end of a pass is appended to it as one line
// "screen S page P". With the variable unset, as on the board, nothing is
// written and nothing is opened.
#pragma once

// Appends a line when (screen, page) differs from the last one traced.
void screen_trace(int screen, int page);
