// network.cpp - the system's socket requests for the interface query.
#include "platform/network.h"

#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// ioctl is variadic and close returns an int, so neither fits NetRequests directly; these wrappers
// do, and net_requests starts as a replaceable copy of the constant table.
int system_socket() { return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
int system_request(int fd, unsigned long request, void *arg) { return ioctl(fd, request, arg); }
void system_close(int fd) { close(fd); }

} // namespace

const NetRequests NET_SYSTEM_REQUESTS{system_socket, system_request, system_close};
NetRequests net_requests = NET_SYSTEM_REQUESTS;
