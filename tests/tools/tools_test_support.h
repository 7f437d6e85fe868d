// tools_test_support.h - what the tools' tests share: a touch controller
// scripted from the test, the panel's pixels as the portrait interface
// shows them, and the library's state made fresh for a test.
#pragma once

#include "temp_root.h"

#include <cstdint>
#include <string>
#include <vector>

// A touch controller that the test scripts: a pseudo-terminal linked at the
// root's "/dev/input/event0", fed with the 5-byte packets of tslib's touchkit
// module. The root's calibration is made the identity, so a raw reading (x, y)
// arrives through tslib as the panel point (x, y). tslib's touchkit module
// flushes the line when it first reads it, so a test lets the reader read once
// (prime) before it queues samples.
class ScriptedTouch {
public:
    explicit ScriptedTouch(const TempRoot &root, bool identity_calibration = true);
    ~ScriptedTouch();
    ScriptedTouch(const ScriptedTouch &) = delete;
    ScriptedTouch &operator=(const ScriptedTouch &) = delete;

    // `count` samples of a finger at panel (x, y); a lift (pressure 0) there.
    void press(int x, int y, int count = 1);
    void lift(int x, int y);
    // Bytes written and not yet read by the panel.
    int queued() const;

private:
    void arrive(int before, int bytes);
    int master_ = -1;
    int slave_ = -1;
};

// The panel pixel at user-interface (x, y) of a frame of 768,000 bytes.
std::uint16_t ui_pixel(const std::vector<std::uint8_t> &frame, int x, int y);
// The panel pixel at user-interface (x, y) of the back buffer.
std::uint16_t back_buffer_at(int x, int y);
// The root's framebuffer file.
std::vector<std::uint8_t> read_frame(const TempRoot &root);
// 15-bit colour of an 8-bit RGB colour, as the image converter makes it.
std::uint16_t rgb555(int r, int g, int b);

// The library as a program finds it at its start, on this root.
void fresh_library(const TempRoot &root);
// The text lines the test sets, all other lines empty.
void clear_text_lines();

// Copies the back buffer for comparison.
std::vector<std::uint16_t> back_buffer_copy();

// Starts a program with the root as PANEL_ROOT, output to `log`, in its own
// process group; returns its pid.
int spawn_program(const std::string &program, const std::vector<std::string> &args, const TempRoot &root,
                  const std::string &log);
// Waits for a started program; its wait status, or -1 on time-out (it is then killed).
int wait_program(int pid, double timeout_s);
