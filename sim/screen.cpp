// screen.cpp - the simulator's picture of the panel's screen.
#include "fb_png.h"
#include "sim_core.h"

namespace {

const bool registered = [] {
    sim_register_command("screen", "screenshot", "screenshot [PNG]: the screen as a PNG (default screen.png in the root)",
                         [](const SimArgs &args) {
                             const std::string png = args.size() > 1 ? args[1] : sim_root() + "/screen.png";
                             std::string error;
                             if (!fb_file_to_png(sim_path("/dev/fb0"), png, error))
                                 return "error " + error;
                             return "ok " + png;
                         });
    return true;
}();

} // namespace
