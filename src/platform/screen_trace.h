// screen_trace.h - a trace of the screens and pages main shows, for tests
// and people who drive a panel from outside.
//
// Only when the environment variable PANEL_SCREEN_TRACE names a file (a path
// of this machine, not of the board): every change of the screen code or of
// the page shown appends one line "screen N page P" to it. On the board the
// variable is unset and nothing is written.
#pragma once

#include <cstdint>

// Appends a line when (screen, page) differs from the last one written.
void screen_trace_note(std::uint8_t screen, std::int16_t page);
