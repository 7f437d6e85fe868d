// screen_check.h - what a scenario sees of main's screen.
//
// The presented frame is read from the run's framebuffer file and compared,
// region by region, with pages that the test draws itself with the same
// engine, texts and parameters (ReferenceScreen): equal pixels mean that main
// shows that page with those values. Each step of a scenario keeps the
// simulator's screenshot under the build's screenshots folder.
#pragma once

#include "panel_fixture.h"
#include "temp_root.h"

#include <cstdint>
#include <string>
#include <vector>

// The presented frame of a run (800 x 480 pixels); empty when not there yet.
std::vector<std::uint16_t> presented_frame(const TempRoot &root);

// The default installation's texts (language 0) and parameters in a root of
// its own, and the screen engine drawing into this process's back buffer.
class ReferenceScreen {
public:
    ReferenceScreen();
    ~ReferenceScreen();
    ReferenceScreen(const ReferenceScreen &) = delete;
    ReferenceScreen &operator=(const ReferenceScreen &) = delete;

    // Pixels of the rectangle (inclusive) in which `frame` and the back buffer differ.
    static int differing(const std::vector<std::uint16_t> &frame, int x1, int y1, int x2, int y2);

private:
    TempRoot root_;
};

// The simulator's screenshot "<scenario>_<step>.png" in the screenshots folder.
void keep_screenshot(PanelRun &run, const std::string &scenario, const std::string &step);
