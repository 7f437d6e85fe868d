// sim_main.cpp - the simulator's loop: the control socket and every
// registered piece of the board, in one thread.
//
// The control socket is "sim.sock" in the root. A line in is one command; the
// reply is one line. The loop never blocks longer than the next periodic work.
#include "sim_core.h"

#include "platform/board_path.h"
#include "platform/clock.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Work that repeats. Both times are in microseconds of program time, and next_us means nothing
// until main sets it just before the loop.
struct Periodic {
    std::int64_t period_us;
    std::int64_t next_us;
    std::function<void()> work;
};

// The table is a static inside a function because other source files register from their static
// initializers, whose order across files is not fixed. The first call builds it, whichever file
// comes first. The other tables reached through functions below work the same way.
std::vector<SimCommandInfo> &commands()
{
    static std::vector<SimCommandInfo> c;
    return c;
}
std::map<int, std::function<void()>> &watched()
{
    static std::map<int, std::function<void()>> w;
    return w;
}
std::vector<Periodic> &periodic()
{
    static std::vector<Periodic> p;
    return p;
}
struct OneShot {
    std::int64_t due_us;
    std::function<void()> work;
};
std::vector<OneShot> &one_shots()
{
    static std::vector<OneShot> o;
    return o;
}

// Runs the one-shot work that is due; returns the program time to the next one (or `limit`).
std::int64_t run_due_one_shots(std::int64_t now, std::int64_t limit)
{
    // Due work is moved out of the list before any of it runs, since a call to sim_after from
    // inside it appends to that list and could invalidate the iterators. Work runs in the order it
    // was scheduled, not by due time.
    std::vector<OneShot> due;
    auto &all = one_shots();
    for (auto it = all.begin(); it != all.end();) {
        if (it->due_us <= now) {
            due.push_back(std::move(*it));
            it = all.erase(it);
        } else {
            ++it;
        }
    }
    for (OneShot &o : due)
        o.work(); // may schedule more
    // Counted after the work has run, so newly scheduled items are included. With now at 1000, a
    // limit of 50000 and an item due at 3000, the result is 2000. An item added with no delay
    // waits for the next call.
    std::int64_t wait = limit;
    for (const OneShot &o : all)
        wait = std::min(wait, o.due_us - now);
    return wait;
}

std::vector<std::function<void()>> &starters()
{
    static std::vector<std::function<void()>> s;
    return s;
}

// A signal handler may portably write only a few kinds of object, this being one. The loop tests
// it once per pass, so a pass under way is finished first.
volatile std::sig_atomic_t stop_requested = 0;
void on_stop(int) { stop_requested = 1; }

// One open control connection; pending holds received bytes that do not yet make a whole line.
struct Client {
    int fd;
    std::string pending;
};
std::map<int, Client> clients;

// Every command on a line of its own, under its device; devices in
// alphabetical order, commands in the order they were registered.
std::string help_text()
{
    std::vector<std::string> groups;
    for (const SimCommandInfo &c : commands())
        if (std::find(groups.begin(), groups.end(), c.group) == groups.end())
            groups.push_back(c.group);
    std::sort(groups.begin(), groups.end());
    std::string out = "ok";
    for (const std::string &g : groups) {
        out += "\n" + g + ":";
        for (const SimCommandInfo &c : commands())
            if (c.group == g)
                out += "\n  " + c.usage;
    }
    return out;
}

// A reply on the wire is one line: line breaks and backslashes are escaped.
std::string wire_line(const std::string &reply)
{
    std::string out;
    out.reserve(reply.size() + 16);
    for (char c : reply) {
        // Doubling the backslash keeps a reply that itself contains a backslash and an n from
        // being read back as a line break.
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string run_command(const std::string &line)
{
    const SimArgs args = sim_split(line);
    if (args.empty())
        return "error empty command";
    // The first command registered under a name wins. Its handler gets the name as args[0], so its
    // own arguments begin at args[1].
    for (const SimCommandInfo &c : commands())
        if (c.name == args[0])
            return c.handler(args);
    return "error unknown command '" + args[0] + "' (try help)";
}

void client_readable(int fd)
{
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) {
        // Reached at end of file or on a read error. The descriptor leaves the table before it is
        // closed, because the system may give the same number to the next connection.
        sim_unwatch_fd(fd);
        close(fd);
        clients.erase(fd);
        return;
    }
    Client &c = clients[fd];
    c.pending.append(buffer, static_cast<std::size_t>(n));
    // Whole lines are taken out after every read of at most 4096 bytes, so going over this limit
    // means at least 61441 bytes had already come in without a line break. The buffer is dropped
    // without a reply and the connection stays open.
    if (c.pending.size() > 65536) {
        c.pending.clear();
        return;
    }
    std::size_t eol;
    // One read may bring several commands or part of one: "ping\nhe" answers the ping and keeps
    // "he" for the next read.
    while ((eol = c.pending.find('\n')) != std::string::npos) {
        std::string line = c.pending.substr(0, eol);
        c.pending.erase(0, eol + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string reply = wire_line(run_command(line));
        reply += '\n';
        (void)!write(fd, reply.data(), reply.size());
    }
}

int listen_socket(const std::string &path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path must leave room for its terminating zero; otherwise snprintf would cut it short and
    // the socket would appear under another name.
    if (path.size() >= sizeof addr.sun_path) {
        std::fprintf(stderr, "oven-sim: socket path too long: %s\n", path.c_str());
        close(fd);
        return -1;
    }
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    // A socket file left by a run that did not end normally would make bind fail.
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) {
        std::perror("oven-sim: control socket");
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

void sim_register_command(std::string group, std::string name, std::string usage, SimCommand handler)
{
    commands().push_back({std::move(group), std::move(name), std::move(usage), std::move(handler)});
}

void sim_watch_fd(int fd, std::function<void()> on_readable) { watched()[fd] = std::move(on_readable); }

void sim_unwatch_fd(int fd) { watched().erase(fd); }

// For use before the loop starts, where main sets the first due time. Periodic work must not call
// this itself: the loop holds a reference into the list, which may move as it grows.
void sim_every(std::int64_t period_us, std::function<void()> work)
{
    periodic().push_back({period_us, 0, std::move(work)});
}

void sim_after(std::int64_t delay_us, std::function<void()> work)
{
    one_shots().push_back({clock_monotonic_us() + delay_us, std::move(work)});
}

void sim_at_start(std::function<void()> start) { starters().push_back(std::move(start)); }

const std::string &sim_root() { return panel_root(); }

std::string sim_path(const std::string &board) { return board_path(board); }

// Runs of spaces and tabs count as one break and there is no quoting, so a word cannot contain a
// space.
SimArgs sim_split(const std::string &line)
{
    SimArgs out;
    std::string word;
    for (char c : line) {
        if (c == ' ' || c == '\t') {
            if (!word.empty())
                out.push_back(std::move(word));
            // A moved-from string has no specified content, so it is cleared before the next word.
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        out.push_back(std::move(word));
    return out;
}

bool sim_number(const std::string &text, long &value)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    errno = 0;
    // Base 0 takes the base from the prefix: "0x10" gives 16 and "010" gives 8. The value is
    // written even when the result is false, as "12ab" leaves 12 in it.
    value = std::strtol(text.c_str(), &end, 0);
    return errno == 0 && end && *end == '\0';
}

int main()
{
    if (sim_root().empty()) {
        std::fprintf(stderr, "oven-sim: PANEL_ROOT must name the board root\n");
        return 2;
    }
    std::signal(SIGTERM, on_stop);
    std::signal(SIGINT, on_stop);
    // Writing a reply to a client that has gone then returns an error instead of ending the
    // simulator.
    std::signal(SIGPIPE, SIG_IGN);

    sim_register_command("simulator", "help", "help: every command, one a line, grouped by device",
                         [](const SimArgs &) { return help_text(); });
    sim_register_command("simulator", "ping", "ping: answers ok", [](const SimArgs &) { return std::string("ok"); });
    sim_register_command("simulator", "quit", "quit: ends the simulator", [](const SimArgs &) {
        stop_requested = 1;
        return std::string("ok");
    });

    // The board's pieces are set up before the control socket exists, so no command can reach one
    // that has not started.
    for (auto &start : starters())
        start();

    const std::string socket_path = sim_root() + "/sim.sock";
    const int listener = listen_socket(socket_path);
    if (listener < 0)
        return 1;
    sim_watch_fd(listener, [listener] {
        const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        clients[fd] = Client{fd, {}};
        sim_watch_fd(fd, [fd] { client_readable(fd); });
    });
    std::printf("oven-sim: ready, control socket %s\n", socket_path.c_str());
    // Output to a pipe or file is buffered, so without the flush a script waiting for this line
    // might not see it.
    std::fflush(stdout);

    // The first run comes one full period after this point, so time spent in the starters makes
    // nothing overdue.
    const std::int64_t start = clock_monotonic_us();
    for (Periodic &p : periodic())
        p.next_us = start + p.period_us;

    while (!stop_requested) {
        std::int64_t now = clock_monotonic_us();
        // The longest wait in program time. It also bounds how long a stop signal that lands just
        // before ppoll goes unnoticed.
        std::int64_t wait_us = 50000;
        for (Periodic &p : periodic()) {
            if (now >= p.next_us) {
                p.work();
                // Work that is on time keeps its beat: period 20000, due at 100000 and run at
                // 105000, it is next due at 120000. Run at 150000, it is due again at once, and
                // the other missed runs are dropped instead of piling up.
                p.next_us = std::max(p.next_us + p.period_us, now);
            }
            wait_us = std::min(wait_us, p.next_us - now);
        }
        wait_us = std::min(wait_us, run_due_one_shots(clock_monotonic_us(), wait_us));
        // Built anew on each pass because handlers add and remove descriptors; order[i] belongs to
        // fds[i].
        std::vector<pollfd> fds;
        std::vector<int> order;
        for (const auto &[fd, handler] : watched()) {
            fds.push_back({fd, POLLIN, 0});
            order.push_back(fd);
        }
        // Program time to real time, to the microsecond: paced line output
        // needs waits far below a millisecond at high time scales.
        const double scale = clock_time_scale();
        // At a scale of 10, a wait of 50000 becomes 5000 microseconds of real time.
        const auto real_us = static_cast<std::int64_t>(static_cast<double>(std::max<std::int64_t>(wait_us, 0)) / scale);
        const timespec timeout{static_cast<time_t>(real_us / 1000000), static_cast<long>(real_us % 1000000) * 1000};
        const int ready = ppoll(fds.data(), fds.size(), &timeout, nullptr);
        // Timed work that fell due during the wait runs before the descriptors'
        // handlers, so it sees the line as it was before the new bytes.
        (void)run_due_one_shots(clock_monotonic_us(), 0);
        // Nothing is readable, or a signal broke the wait; either way the loop condition is tested
        // again.
        if (ready <= 0)
            continue;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            // A hang-up or error also calls the handler, whose read then fails or finds the end
            // and lets it clean up.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            // Looked up again because a handler that ran earlier in this pass may have removed the
            // descriptor.
            auto it = watched().find(order[i]);
            if (it != watched().end()) {
                auto handler = it->second; // the handler may unwatch itself
                handler();
            }
        }
    }
    unlink(socket_path.c_str());
    return 0;
}
