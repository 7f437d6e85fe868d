// screenshot.cpp - screenshot FRAME_FILE PNG_FILE: a picture of the panel's screen, from the
// framebuffer file or a saved back buffer (both 800 x 480 panel pixels).
#include "fb_png.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: screenshot FRAMEBUFFER_FILE PNG_FILE\n");
        return 2;
    }
    std::string error;
    if (!fb_file_to_png(argv[1], argv[2], error)) {
        std::fprintf(stderr, "screenshot: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
