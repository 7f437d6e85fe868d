// screen.cpp - the simulator's picture of the panel's screen.
#include "fb_png.h"
#include "sim_core.h"

namespace {

// The lambda runs during static initialization, which puts the command in the table before main
// starts.
const bool registered = [] {
    sim_register_command("screen", "screenshot",
                         "screenshot [PNG] [portrait]: the screen as a PNG (default screen.png in the root); portrait "
                         "turns it as the maintenance tools' screens stand",
                         [](const SimArgs &args) {
                             const bool portrait = args.size() > 1 && args.back() == "portrait";
                             // The word "portrait" is left out of the count, so "screenshot
                             // portrait" gives 1 and the default name, while "screenshot a.png
                             // portrait" gives 2 and a.png. A given name is used as it stands, not
                             // placed under the root.
                             const std::size_t named = args.size() - (portrait ? 1 : 0);
                             const std::string png = named > 1 ? args[1] : sim_root() + "/screen.png";
                             std::string error;
                             if (!fb_file_to_png(sim_path("/dev/fb0"), png, error, portrait))
                                 return "error " + error;
                             return "ok " + png;
                         });
    return true;
}();

} // namespace
