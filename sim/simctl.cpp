// simctl.cpp - oven-simctl: sends one command to the simulator and prints its reply.
//
// Usage: oven-simctl [-s SOCKET] COMMAND [ARGS...]; the socket defaults to
// $PANEL_ROOT/sim.sock. Exits 0 for an "ok" reply, 1 for an error reply, 2
// when the simulator cannot be reached. Escaped line breaks of the reply
// ("\n") are printed as line breaks.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    std::string socket_path;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "-s") == 0) {
        socket_path = argv[2];
        first = 3;
    } else if (const char *root = std::getenv("PANEL_ROOT")) {
        socket_path = std::string(root) + "/sim.sock";
    }
    if (socket_path.empty() || first >= argc) {
        std::fprintf(stderr, "usage: oven-simctl [-s SOCKET] COMMAND [ARGS...] (PANEL_ROOT names the root)\n");
        return 2;
    }
    std::string line;
    for (int i = first; i < argc; ++i) {
        if (i > first)
            line += ' ';
        line += argv[i];
    }
    line += '\n';

    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_path.c_str());
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        std::fprintf(stderr, "oven-simctl: cannot reach the simulator at %s\n", socket_path.c_str());
        return 2;
    }
    if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        return 2;
    std::string reply;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n')
        reply += c;
    close(fd);
    // The reply came as one line with its line breaks escaped.
    std::string text;
    for (std::size_t i = 0; i < reply.size(); ++i) {
        if (reply[i] == '\\' && i + 1 < reply.size() && (reply[i + 1] == 'n' || reply[i + 1] == '\\')) {
            text += reply[i + 1] == 'n' ? '\n' : '\\';
            ++i;
        } else {
            text += reply[i];
        }
    }
    std::printf("%s\n", text.c_str());
    return reply.rfind("ok", 0) == 0 ? 0 : 1;
}
