// temp_root.h - a board root of its own for one test.
//
// A copy of the default installation (build/root-template) in a fresh
// temporary directory, removed again by the destructor. use_in_process() points
// this process's board layer at it (PANEL_ROOT), for unit tests that call the
// program's modules directly.
#pragma once

#include "platform/device.h"

#include <string>

class TempRoot {
public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot &) = delete;
    TempRoot &operator=(const TempRoot &) = delete;

    const std::string &path() const { return path_; }
    // The host path of a board path under this root.
    std::string host(const std::string &board_path) const { return path_ + board_path; }
    // The stand-in record of a device of this root ("/dev/wd_lh"); fails the test when missing.
    DeviceStandin *device(const std::string &board_path) const;

    // Sets PANEL_ROOT (and reloads the board layer) for this process.
    void use_in_process() const;

    bool exists(const std::string &board_path) const;
    std::string read_file(const std::string &board_path) const;
    void write_file(const std::string &board_path, const std::string &content) const;

    // Sets the stored value of parameter `number` in the root's parameter database.
    void set_parameter(int number, int value) const;

private:
    std::string path_;
};

// Runs a shell command line; returns its exit code (-1 when it did not exit).
int run_command(const std::string &command_line);
