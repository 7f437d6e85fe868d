// screen_trace.cpp - the optional trace of screen codes and pages.
#include "platform/screen_trace.h"

#include <cstdio>
#include <cstdlib>

namespace {
int last_screen = -1;
int last_page = -2;
} // namespace

void screen_trace_note(int screen, int page)
{
    static const char *file = std::getenv("PANEL_SCREEN_TRACE");
    if (file == nullptr || file[0] == 0 || (screen == last_screen && page == last_page))
        return;
    last_screen = screen;
    last_page = page;
    if (std::FILE *f = std::fopen(file, "a")) {
        std::fprintf(f, "%d %d\n", screen, page);
        std::fclose(f);
    }
}
