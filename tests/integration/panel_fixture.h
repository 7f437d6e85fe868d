// panel_fixture.h - the real main against the simulator, in a root of its own.
//
// PanelRun copies the default installation into a temporary root, starts
// oven-sim on it and then the real main binary (PANEL_ROOT, a time scale and a
// shared time epoch in their environment), and ends both when it goes out of
// scope. Tests talk to the simulator with sim() and wait on conditions with
// wait_until(); nothing here depends on the machine's speed.
#pragma once

#include "temp_root.h"

#include <functional>
#include <map>
#include <string>
#include <vector>
#include <sys/types.h>

// Polls `condition` until it holds or `timeout_s` seconds of real time have passed.
bool wait_until(const std::function<bool()> &condition, double timeout_s = 30.0);

struct PanelOptions {
    double time_scale = 20.0;          // program time runs this much faster
    bool start_main = true;            // false: only the simulator (start_main() later)
    std::map<std::string, std::string> env; // more environment for main (PANEL_TIME_EPOCH: the
                                            // simulator's too; unset: the moment the run is made)
    bool trace_screens = false;        // main writes its screen-code and page changes
};

// One line of main's screen trace: the screen code and the page shown.
struct ScreenShown {
    int screen = -1;
    int page = -1;
    bool operator==(const ScreenShown &) const = default;
};

// The main binary that start_main() runs: the build's own, or the one that
// PANEL_MAIN_BIN in the test's environment names at that moment (the board
// build's main through its emulator, for instance).
const char *main_program();

class PanelRun {
public:
    explicit PanelRun(PanelOptions options = {});
    ~PanelRun();
    PanelRun(const PanelRun &) = delete;
    PanelRun &operator=(const PanelRun &) = delete;

    TempRoot &root() { return root_; }
    // The PANEL_TIME_EPOCH and PANEL_TIME_SCALE that the simulator and main run with.
    const std::string &time_epoch() const { return epoch_; }
    double time_scale() const { return options_.time_scale; }

    // One simulator command; the reply line ("ok ..." or "error ...").
    std::string sim(const std::string &command);
    // The same, failing the test unless the reply starts with "ok"; returns the text after "ok ".
    std::string sim_ok(const std::string &command);

    void start_main();
    // The (screen code, page) changes main traced, oldest first (trace_screens).
    std::vector<ScreenShown> screen_trace() const;
    // The last traced (screen code, page); -1, -1 before the first.
    ScreenShown screen_shown() const;
    // Program wall time now (the shared epoch and the time scale), in seconds.
    double program_time() const;
    pid_t main_pid() const { return main_pid_; }
    bool main_running();
    // Waits for main to end; its wait status in `status`. False on time-out.
    bool wait_main_exit(int &status, double timeout_s = 60.0);
    // What main printed (standard output and error).
    std::string main_output() const;
    // Sends a signal to main.
    void signal_main(int signal_number);

private:
    PanelOptions options_;
    TempRoot root_;
    pid_t sim_pid_ = -1;
    pid_t main_pid_ = -1;
    bool main_reaped_ = false;
    int main_status_ = 0;
    std::string epoch_;
};
