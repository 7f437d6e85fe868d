// tools_test_support.cpp - the scripted touch controller and the helpers of the tools' tests.
#include "tools_test_support.h"

#include "tools/minigui/tools_devices.h"
#include "tools/minigui/tools_screens.h"
#include "tools/minigui/tools_text.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

// Gives the tests a scripted touch line, pixel access in portrait coordinates, a resettable
// library and child processes with a time limit. The test writes packets to the master end of a
// pseudo-terminal, the panel reads them through a link to the slave end, and the slave descriptor
// kept here tells how many bytes are unread. The pixel helpers share one rotation, portrait x
// being the row and 799 - y the column. A pid from spawn_program belongs in wait_program, which
// relies on the process group made at the start.
ScriptedTouch::ScriptedTouch(const TempRoot &root, bool identity_calibration)
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        // A constructor cannot use the ASSERT macros, so it records the failure and returns;
        // slave_ stays -1 and the destructor skips it.
        ADD_FAILURE() << "no pseudo-terminal";
        return;
    }
    const char *name = ptsname(master_);
    slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    tcgetattr(slave_, &t);
    // In the default line mode the terminal would hold the bytes back until a newline and alter
    // some of them.
    cfmakeraw(&t);
    tcsetattr(slave_, TCSANOW, &t);
    mkdir(root.host("/dev/input").c_str(), 0755);
    // symlink fails if the name exists, so an earlier link is removed first.
    unlink(root.host("/dev/input/event0").c_str());
    EXPECT_EQ(symlink(name, root.host("/dev/input/event0").c_str()), 0);
    if (identity_calibration)
        root.write_file("/etc/pointercal", "65536 0 0 0 65536 0 65536\n");
}

ScriptedTouch::~ScriptedTouch()
{
    if (slave_ >= 0)
        close(slave_);
    if (master_ >= 0)
        close(master_);
}

namespace {

void packet(int fd, bool touched, int x, int y)
{
    // A coordinate is split into 4 high and 7 low bits, which limits it to 0..2047. A touch at
    // (300, 200) is sent as 81 02 2C 01 48.
    const std::uint8_t p[5] = {static_cast<std::uint8_t>(0x80 | (touched ? 1 : 0)),
                               static_cast<std::uint8_t>((x >> 7) & 0x0F), static_cast<std::uint8_t>(x & 0x7F),
                               static_cast<std::uint8_t>((y >> 7) & 0x0F), static_cast<std::uint8_t>(y & 0x7F)};
    ASSERT_EQ(write(fd, p, sizeof p), static_cast<ssize_t>(sizeof p));
}

} // namespace

// The terminal layer hands written bytes to the reading side a moment later:
// wait until they are there, so that queued() tells what is left to read.
void ScriptedTouch::arrive(int before, int bytes)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Counting from `before` allows for packets still unread. Nothing may read the line meanwhile,
    // or the sum is not reached and the wait runs its full 10 seconds.
    while (queued() < before + bytes && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    EXPECT_GE(queued(), before + bytes) << "the packets did not reach the line";
}

void ScriptedTouch::press(int x, int y, int count)
{
    const int before = queued();
    for (int i = 0; i < count; ++i)
        packet(master_, true, x, y);
    arrive(before, 5 * count);
}

void ScriptedTouch::lift(int x, int y)
{
    const int before = queued();
    packet(master_, false, x, y);
    arrive(before, 5);
}

int ScriptedTouch::queued() const
{
    int n = 0;
    return ioctl(slave_, FIONREAD, &n) == 0 ? n : -1;
}

std::uint16_t ui_pixel(const std::vector<std::uint8_t> &frame, int x, int y)
{
    // A row is 800 pixels of 2 bytes. Portrait (20, 600) lies at 20 * 1600 + 199 * 2 = 32398.
    const std::size_t at = static_cast<std::size_t>(x) * 1600 + static_cast<std::size_t>(799 - y) * 2;
    return static_cast<std::uint16_t>(frame.at(at) | (frame.at(at + 1) << 8));
}

std::uint16_t back_buffer_at(int x, int y)
{
    return back_buffer.at(static_cast<std::size_t>(x)).at(static_cast<std::size_t>(799 - y));
}

std::vector<std::uint8_t> read_frame(const TempRoot &root)
{
    std::ifstream in(root.host("/dev/fb0"), std::ios::binary);
    std::vector<std::uint8_t> bytes(768000);
    in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_EQ(in.gcount(), 768000);
    return bytes;
}

// Red takes the low five bits: (0xd0, 0x18, 0x18) gives 26 + (3 << 5) + (3 << 10) = 0x0C7A.
std::uint16_t rgb555(int r, int g, int b) { return static_cast<std::uint16_t>((r >> 3) | ((g >> 3) << 5) | ((b >> 3) << 10)); }

void clear_text_lines() { screen_text_lines = ScreenTextLines{}; }

void fresh_library(const TempRoot &root)
{
    root.use_in_process();
    close_touch_device();
    tools_input = ToolsInputState{};
    // Zero would be a valid descriptor, standard input, so closed devices are marked -1.
    tools_input.keys_fd = tools_input.encoder_fd = -1;
    tools_input.touch_zone = TOOLS_NO_ZONE;
    tools_input.input_enabled = 1;
    clear_text_lines();
    number_format = {0, 0, 0, 0};
    text_char_range = 0;
    overlay_script = {};
    init_display();
}

std::vector<std::uint16_t> back_buffer_copy()
{
    std::vector<std::uint16_t> out;
    out.reserve(800 * 480);
    for (const auto &row : back_buffer)
        out.insert(out.end(), row.begin(), row.end());
    return out;
}

int spawn_program(const std::string &program, const std::vector<std::string> &args, const TempRoot &root,
                  const std::string &log)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // Its own group lets wait_program kill the program together with children it has started.
    setpgid(0, 0);
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
    }
    const int null_in = open("/dev/null", O_RDONLY);
    if (null_in >= 0)
        dup2(null_in, 0);
    if (chdir(root.path().c_str()) != 0)
        _exit(126);
    setenv("PANEL_ROOT", root.path().c_str(), 1);
    // Inherited tslib paths could point the program at the files of another root.
    unsetenv("TSLIB_CONFFILE");
    unsetenv("TSLIB_CALIBFILE");
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached when execv fails; 127 tells this apart from 126, the failed chdir.
    _exit(127);
}

int wait_program(int pid, double timeout_s)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return status;
        if (r < 0 && errno != EINTR)
            return -1;
        if (std::chrono::steady_clock::now() > end) {
            // The second kill covers a child that has not yet made its group. The waitpid after it
            // reaps the process, so no zombie is left.
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
