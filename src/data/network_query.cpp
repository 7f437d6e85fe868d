// network_query.cpp - the interface list through the socket requests.
//
// The list request has room for 16 interfaces, so it never comes back empty
// for want of room, and the loopback (which Linux lists first) is passed
// over: the first interface that is not the loopback and has a hardware
// address is the oven's. The socket is closed on every path. A request that
// fails is printed with perror("ioctl").
#include "data/network_query.h"

#include "control/cycle_state.h"
#include "platform/network.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>

std::array<std::uint8_t, 4> net_ip{};
std::array<std::uint8_t, 4> net_mask{};
std::array<std::uint8_t, 6> net_mac{};

namespace {

class SocketGuard {
public:
    explicit SocketGuard(int fd) : fd_(fd) {}
    ~SocketGuard()
    {
        if (fd_ >= 0)
            net_requests.close_socket(fd_);
    }
    SocketGuard(const SocketGuard &) = delete;
    SocketGuard &operator=(const SocketGuard &) = delete;

private:
    int fd_;
};

void copy_ipv4(const sockaddr &address, std::array<std::uint8_t, 4> &out)
{
    sockaddr_in in{};
    std::memcpy(&in, &address, sizeof in);
    std::memcpy(out.data(), &in.sin_addr.s_addr, out.size());
}

bool request(int fd, unsigned long what, ifreq &req)
{
    if (net_requests.request(fd, what, &req) == 0)
        return true;
    std::perror("ioctl");
    return false;
}

} // namespace

std::uint8_t query_network()
{
    cycle_flags[6] |= CF6_NO_NETWORK;
    const int fd = net_requests.open_socket();
    if (fd < 0) {
        std::perror("socket");
        return 0;
    }
    SocketGuard guard(fd);
    std::array<ifreq, NET_INTERFACES_LISTED> list{};
    ifconf conf{};
    conf.ifc_len = static_cast<int>(sizeof list);
    conf.ifc_req = list.data();
    if (net_requests.request(fd, SIOCGIFCONF, &conf) != 0) {
        std::perror("ioctl");
        return 0;
    }
    const int listed = std::min<int>(conf.ifc_len / static_cast<int>(sizeof(ifreq)), NET_INTERFACES_LISTED);
    for (int i = 0; i < listed; ++i) {
        ifreq req = list[static_cast<std::size_t>(i)];
        req.ifr_name[IFNAMSIZ - 1] = '\0';
        std::array<std::uint8_t, 4> ip{};
        copy_ipv4(req.ifr_addr, ip);
        if (!request(fd, SIOCGIFFLAGS, req))
            continue;
        if (req.ifr_flags & IFF_LOOPBACK)
            continue;
        ifreq mask = list[static_cast<std::size_t>(i)];
        mask.ifr_name[IFNAMSIZ - 1] = '\0';
        if (!request(fd, SIOCGIFNETMASK, mask))
            continue;
        ifreq hw = list[static_cast<std::size_t>(i)];
        hw.ifr_name[IFNAMSIZ - 1] = '\0';
        if (!request(fd, SIOCGIFHWADDR, hw))
            continue;
        net_ip = ip;
        copy_ipv4(mask.ifr_netmask, net_mask);
        std::memcpy(net_mac.data(), hw.ifr_hwaddr.sa_data, net_mac.size());
        cycle_flags[6] &= static_cast<std::uint8_t>(~CF6_NO_NETWORK);
        return 1;
    }
    return 0;
}
