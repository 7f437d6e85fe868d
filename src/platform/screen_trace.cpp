// screen_trace.cpp - the optional trace of screen codes and pages.
//
// The file is opened once, for appending, at the first note; a file that
// cannot be opened leaves the trace off. Each line is flushed at once, so a
// reader sees it while main runs.
#include "platform/screen_trace.h"

#include <cstdio>
#include <cstdlib>

namespace {

std::FILE *trace_file = nullptr;
bool trace_tried = false;
int last_screen = -1;
int last_page = -2;

} // namespace

void screen_trace_note(std::uint8_t screen, std::int16_t page)
{
    if (!trace_tried) {
        trace_tried = true;
        if (const char *path = std::getenv("PANEL_SCREEN_TRACE"); path && *path)
            trace_file = std::fopen(path, "a");
    }
    if (!trace_file || (screen == last_screen && page == last_page))
        return;
    last_screen = screen;
    last_page = page;
    std::fprintf(trace_file, "screen %d page %d\n", screen, page);
    std::fflush(trace_file);
}
