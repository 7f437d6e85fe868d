// screen_follow.cpp - keeps "screen.png" in the root current for a person
// watching the panel (scripts/run sets PANEL_SCREEN_FOLLOW).
//
// Every 100 ms of real time the framebuffer file is compared with the last
// picture taken; a changed frame (a present) is written as a new PNG, renamed
// into place so that a viewer never reads half a file.
#include "fb_png.h"
#include "sim_core.h"

#include "platform/clock.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

std::uint64_t last_hash = 0;

std::uint64_t fnv1a(const std::vector<std::uint8_t> &bytes)
{
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint8_t b : bytes)
        h = (h ^ b) * 1099511628211ull;
    return h;
}

void follow()
{
    std::ifstream in(sim_path("/dev/fb0"), std::ios::binary);
    std::vector<std::uint8_t> pixels(FB_BYTES);
    if (!in.read(reinterpret_cast<char *>(pixels.data()), FB_BYTES))
        return;
    const std::uint64_t h = fnv1a(pixels);
    if (h == last_hash)
        return;
    const std::string png = sim_root() + "/screen.png";
    const std::string part = png + ".part";
    if (frame_bytes_to_png(pixels, part) && std::rename(part.c_str(), png.c_str()) == 0)
        last_hash = h;
}

const bool registered = [] {
    sim_at_start([] {
        if (std::getenv("PANEL_SCREEN_FOLLOW"))
            sim_every(static_cast<std::int64_t>(100000 * clock_time_scale()), follow);
    });
    return true;
}();

} // namespace
