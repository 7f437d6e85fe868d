// control_rig.h - main's frame and control in a child process against the
// simulator, driven the way the cycle code will drive them.
//
// ControlRig starts the simulator (PanelRun without main) and forks a child
// that runs the real start-up and superloop of main (frame_startup, then
// frame_pass for ever) in the simulator's root. Until the cycle supervisor
// and the parameter store exist, the child takes its parameters, working
// recipe, run_state and operating_mode from the test: commands the test
// writes to "/control.cmd" are applied between two passes. The child reports
// back through "/control.status" (a snapshot every few passes) and
// "/control.events" (one line per change of the alarm word or the boiler
// state). The rig kills the child when it goes out of scope.
#pragma once

#include "panel_fixture.h"

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

class ControlRig {
public:
    explicit ControlRig(double time_scale = 20.0);
    ~ControlRig();
    ControlRig(const ControlRig &) = delete;
    ControlRig &operator=(const ControlRig &) = delete;

    PanelRun &panel() { return run_; }
    std::string sim_ok(const std::string &command) { return run_.sim_ok(command); }

    // Lines of commands for the child (see control_rig.cpp for the words);
    // waits until the child has taken them.
    void command(const std::string &lines);
    // The child's last snapshot, as name -> value.
    std::map<std::string, std::string> status();
    long long status_number(const std::string &name);
    // The event lines so far.
    std::vector<std::string> events();
    // A number of the simulator's "oven" line (chamber, boiler, quench, water, ...).
    double oven(const std::string &name);
    // Waits until `condition` holds, failing with the last status when it does not.
    bool wait(const std::function<bool()> &condition, double timeout_s = 120.0);
    bool child_running();
    std::string log();

private:
    PanelRun run_;
    pid_t child_ = -1;
    int commands_sent_ = 0;
};

// The bit of alarm code `code` as the status reports alarm_word (hex).
bool alarm_in(const std::string &hex_word, int code);
