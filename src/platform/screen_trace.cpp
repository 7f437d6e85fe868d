// screen_trace.cpp - the screen trace file, opened at the first change.
#include "platform/screen_trace.h"

#include <cstdio>
#include <cstdlib>

namespace {
// Remembers the last pair traced and the log file between calls; the starting pair (-1, -2) makes
// a first call with any other pair count as a change.
std::FILE *trace_file = nullptr;
bool trace_checked = false;
int last_screen = -1;
int last_page = -2;
} // namespace

void screen_trace(int screen, int page)
{
    if (screen == last_screen && page == last_page)
        return;
    last_screen = screen;
    last_page = page;
    // Looked up once: an unset variable or a failed fopen leaves tracing off for good.
    if (!trace_checked) {
        trace_checked = true;
        const char *path = std::getenv("PANEL_SCREEN_TRACE");
        if (path != nullptr && *path != 0)
            trace_file = std::fopen(path, "a");
    }
    if (trace_file == nullptr)
        return;
    std::fprintf(trace_file, "screen %d page %d\n", screen, page);
    std::fflush(trace_file);
}
