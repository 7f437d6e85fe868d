// network.h - the socket requests that read the network interfaces.
//
// On the board and on a PC these are the system's own socket(2), ioctl(2)
// and close(2) on an IPv4 stream socket; reading the interfaces changes
// nothing. Tests put their own requests in net_requests (an interface list
// with loopback first, a failing request) to drive the query through cases
// the machine's own interfaces do not have.
#pragma once

struct NetRequests {
    int (*open_socket)();
    int (*request)(int fd, unsigned long request, void *arg);
    void (*close_socket)(int fd);
};
extern NetRequests net_requests;

// The system's own requests (what net_requests holds at start).
extern const NetRequests NET_SYSTEM_REQUESTS;
