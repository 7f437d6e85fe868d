// panel_fixture.cpp - starting and ending the simulator and main for a test.
#include "panel_fixture.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef PANEL_MAIN_BIN
#error "PANEL_MAIN_BIN must name the main binary"
#endif

namespace {

// The child's setup runs between fork and exec. The parent gets the child's pid, or -1 when fork
// fails, which stop() and main_running() treat as no process.
pid_t spawn(const char *program, const std::string &root, const std::string &log,
            const std::vector<std::pair<std::string, std::string>> &env)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // A process group of its own lets stop() end whatever the program itself has started.
    setpgid(0, 0);
    // Appending keeps the output of earlier runs when a test starts main again in the same root.
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
    }
    const int null_in = open("/dev/null", O_RDONLY);
    if (null_in >= 0)
        dup2(null_in, 0);
    // _exit skips the exit handlers and buffered output that the child inherited from the test
    // process.
    if (chdir(root.c_str()) != 0)
        _exit(126);
    // Later pairs overwrite earlier ones, so the order of `env` decides which value the program
    // sees.
    for (const auto &[k, v] : env)
        setenv(k.c_str(), v.c_str(), 1);
    execl(program, program, static_cast<char *>(nullptr));
    _exit(127);
}

void stop(pid_t pid)
{
    // kill() gives 0 and -1 a wider meaning, the caller's own group and every process it may
    // signal, so neither may get through.
    if (pid <= 0)
        return;
    // The group may not exist yet if the child has not reached setpgid, so the pid is signalled as
    // well.
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

const char *main_program()
{
    const char *program = std::getenv("PANEL_MAIN_BIN");
    return program && *program ? program : PANEL_MAIN_BIN;
}

bool wait_until(const std::function<bool()> &condition, double timeout_s)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    while (true) {
        // Tested before the clock, so the condition is tried at least once even with a zero
        // time-out.
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

PanelRun::PanelRun(PanelOptions options) : options_(std::move(options))
{
    const auto epoch = options_.env.find("PANEL_TIME_EPOCH");
    // Fixed once per PanelRun, so a main started again later continues on the same program time.
    epoch_ = epoch == options_.env.end() ? std::to_string(std::time(nullptr)) : epoch->second;
    char scale[32];
    std::snprintf(scale, sizeof scale, "%g", options_.time_scale);
    sim_pid_ = spawn(PANEL_SIM_BIN, root_.path(), root_.host("/sim.log"),
                     {{"PANEL_ROOT", root_.path()}, {"PANEL_TIME_SCALE", scale}, {"PANEL_TIME_EPOCH", epoch_}});
    // The socket file alone does not prove that anyone answers, so the wait ends only on a reply
    // to ping.
    const bool ready = wait_until([this] { return root_.exists("/sim.sock") && sim("ping") == "ok"; }, 30);
    EXPECT_TRUE(ready) << "the simulator did not start:\n" << root_.read_file("/sim.log");
    if (ready && options_.start_main)
        start_main();
}

PanelRun::~PanelRun()
{
    // Once main is reaped its pid may belong to another process, so it must not be signalled.
    if (!main_reaped_)
        stop(main_pid_);
    stop(sim_pid_);
}

void PanelRun::start_main()
{
    char scale[32];
    std::snprintf(scale, sizeof scale, "%g", options_.time_scale);
    std::vector<std::pair<std::string, std::string>> env = {
        {"PANEL_ROOT", root_.path()}, {"PANEL_TIME_SCALE", scale}, {"PANEL_TIME_EPOCH", epoch_}};
    // Added after the three standard variables, so a test's own value replaces them in spawn().
    for (const auto &kv : options_.env)
        env.push_back(kv);
    if (options_.trace_screens)
        env.emplace_back("PANEL_SCREEN_TRACE", root_.host("/screen_trace.txt"));
    main_pid_ = spawn(main_program(), root_.path(), root_.host("/main.log"), env);
    main_reaped_ = false;
}

// Also collects main's exit: waitpid gives 0 while it runs and its pid once, when the status is
// stored.
bool PanelRun::main_running()
{
    if (main_pid_ <= 0 || main_reaped_)
        return false;
    const pid_t r = waitpid(main_pid_, &main_status_, WNOHANG);
    if (r == main_pid_) {
        main_reaped_ = true;
        return false;
    }
    return true;
}

bool PanelRun::wait_main_exit(int &status, double timeout_s)
{
    const bool ended = wait_until([this] { return !main_running(); }, timeout_s);
    status = main_status_;
    // False as well when main was never started, since then nothing was reaped.
    return ended && main_reaped_;
}

std::string PanelRun::main_output() const { return root_.read_file("/main.log"); }

std::vector<ScreenShown> PanelRun::screen_trace() const
{
    std::vector<ScreenShown> lines;
    std::istringstream in(root_.exists("/screen_trace.txt") ? root_.read_file("/screen_trace.txt") : "");
    std::string line;
    while (std::getline(in, line)) {
        ScreenShown s;
        // A line without both numbers is skipped.
        if (std::sscanf(line.c_str(), "screen %d page %d", &s.screen, &s.page) == 2)
            lines.push_back(s);
    }
    return lines;
}

ScreenShown PanelRun::screen_shown() const
{
    const std::vector<ScreenShown> lines = screen_trace();
    return lines.empty() ? ScreenShown{} : lines.back();
}

double PanelRun::program_time() const
{
    const double epoch = std::atof(epoch_.c_str());
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const double real = static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
    // With epoch 1000, real time 1030 and scale 20 this gives 1000 + 30 * 20 = 1600.
    return epoch + (real - epoch) * options_.time_scale;
}

void PanelRun::signal_main(int signal_number)
{
    if (main_pid_ > 0 && !main_reaped_)
        kill(main_pid_, signal_number);
}

std::string PanelRun::sim(const std::string &command)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return "error socket";
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", root_.host("/sim.sock").c_str());
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        close(fd);
        return "error cannot reach the simulator";
    }
    const std::string line = command + "\n";
    if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        close(fd);
        return "error write";
    }
    std::string reply;
    char c;
    // End of stream or a read error also ends the reply, leaving what came so far, perhaps
    // nothing.
    while (read(fd, &c, 1) == 1 && c != '\n')
        reply += c;
    close(fd);
    return reply;
}

std::string PanelRun::sim_ok(const std::string &command)
{
    const std::string reply = sim(command);
    EXPECT_EQ(reply.rfind("ok", 0), 0u) << command << " -> " << reply;
    // "ok out" gives "out"; a bare "ok" gives an empty string.
    return reply.size() > 3 ? reply.substr(3) : std::string();
}
