// screenshot.cpp - screenshot [--portrait] FRAME_FILE PNG_FILE: a picture of the panel's
// screen, from the framebuffer file or a saved back buffer (both 800 x 480 panel
// pixels); --portrait turns it as the maintenance tools' portrait screens stand.
#include "fb_png.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    const bool portrait = argc == 4 && std::string(argv[1]) == "--portrait";
    if (argc != 3 && !portrait) {
        std::fprintf(stderr, "usage: screenshot [--portrait] FRAMEBUFFER_FILE PNG_FILE\n");
        return 2;
    }
    std::string error;
    if (!fb_file_to_png(argv[argc - 2], argv[argc - 1], error, portrait)) {
        std::fprintf(stderr, "screenshot: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
