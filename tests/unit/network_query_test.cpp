// The network query through fake socket requests: where the loopback stands,
// how many interfaces there are, and requests that fail.
#include "control/cycle_state.h"
#include "data/network_query.h"
#include "platform/network.h"

#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <net/if.h>
#include <string>
#include <sys/ioctl.h>
#include <vector>

namespace {

// The addresses are dotted text that put_ipv4 converts when a request asks for them. Of the
// hardware address only the last byte differs between interfaces.
struct FakeInterface {
    std::string name;
    const char *ip;
    const char *mask;
    bool loopback;
    std::uint8_t mac_last;
};
std::vector<FakeInterface> fake_interfaces;
// Zero stands for no failure, as none of the requests answered here has that number.
unsigned long failing_request = 0;
int sockets_open = 0;
bool socket_fails = false;

// The pointer goes into fake_interfaces and holds only until that vector is assigned again.
const FakeInterface *find(const char *name)
{
    for (const FakeInterface &f : fake_interfaces)
        if (f.name == name)
            return &f;
    return nullptr;
}

void put_ipv4(sockaddr &out, const char *text)
{
    sockaddr_in in{};
    in.sin_family = AF_INET;
    inet_pton(AF_INET, text, &in.sin_addr);
    // Copying the bytes avoids writing to a sockaddr through a pointer of another type; both
    // structures have the same size on Linux.
    std::memcpy(&out, &in, sizeof in);
}

// A refused socket is not counted. If the query closed it all the same, sockets_open would drop to
// -1 and the last check of the case would fail.
int fake_socket()
{
    if (socket_fails)
        return -1;
    ++sockets_open;
    return 42;
}
void fake_close(int) { --sockets_open; }
int fake_request(int, unsigned long request, void *arg)
{
    // Tested before anything else, so the chosen request fails for every interface.
    if (request == failing_request)
        return -1;
    if (request == SIOCGIFCONF) {
        auto *conf = static_cast<ifconf *>(arg);
        // On entry ifc_len is the size of the caller's buffer in bytes, on return the bytes
        // filled. Interfaces that do not fit are left out, as the system does.
        const int room = conf->ifc_len / static_cast<int>(sizeof(ifreq));
        int n = 0;
        for (const FakeInterface &f : fake_interfaces) {
            if (n >= room)
                break;
            ifreq &r = conf->ifc_req[n++];
            std::memset(&r, 0, sizeof r);
            // The entry was zeroed and at most IFNAMSIZ - 1 characters are copied, so the name is
            // always terminated.
            std::strncpy(r.ifr_name, f.name.c_str(), IFNAMSIZ - 1);
            put_ipv4(r.ifr_addr, f.ip);
        }
        conf->ifc_len = n * static_cast<int>(sizeof(ifreq));
        return 0;
    }
    auto *r = static_cast<ifreq *>(arg);
    const FakeInterface *f = find(r->ifr_name);
    // A name that is not in the list fails like a request for an unknown device.
    if (!f)
        return -1;
    if (request == SIOCGIFFLAGS)
        r->ifr_flags = static_cast<short>(IFF_UP | (f->loopback ? IFF_LOOPBACK : 0));
    else if (request == SIOCGIFNETMASK)
        put_ipv4(r->ifr_netmask, f->mask);
    else if (request == SIOCGIFHWADDR) {
        std::memset(r->ifr_hwaddr.sa_data, 0, sizeof r->ifr_hwaddr.sa_data);
        r->ifr_hwaddr.sa_data[0] = 0x02;
        r->ifr_hwaddr.sa_data[5] = static_cast<char>(f->mac_last);
    } else
        return -1;
    return 0;
}

// The destructor puts the system requests back even when an assertion leaves the test early. The
// fake interfaces and failure settings are not reset, so each case sets them.
struct FakeNet {
    FakeNet() { net_requests = {fake_socket, fake_request, fake_close}; }
    ~FakeNet() { net_requests = NET_SYSTEM_REQUESTS; }
};

} // namespace

TEST(NetworkQuery, FindsTheInterfaceBesideTheLoopback)
{
    FakeNet fake;
    struct Case {
        const char *what;
        std::vector<FakeInterface> interfaces;
        unsigned long failing;
        bool socket_fails;
        std::uint8_t result;
        std::uint8_t ip_last, mac_last;
    };
    const FakeInterface lo{"lo", "127.0.0.1", "255.0.0.0", true, 0};
    const FakeInterface eth0{"eth0", "192.0.2.17", "255.255.255.0", false, 0x17};
    const FakeInterface eth1{"eth1", "198.51.100.9", "255.255.0.0", false, 0x09};
    // The last two numbers are the final bytes of the IP and hardware addresses. They are 0 in
    // each failing case, so an address must not stay behind when only the hardware address request
    // fails.
    const Case cases[] = {
        {"loopback first", {lo, eth0}, 0, false, 1, 17, 0x17},
        {"eth0 first", {eth0, lo}, 0, false, 1, 17, 0x17},
        {"two interfaces: the first one", {lo, eth1, eth0}, 0, false, 1, 9, 0x09},
        {"only the loopback", {lo}, 0, false, 0, 0, 0},
        {"no interface", {}, 0, false, 0, 0, 0},
        {"the list request fails", {lo, eth0}, SIOCGIFCONF, false, 0, 0, 0},
        {"the hardware address request fails", {lo, eth0}, SIOCGIFHWADDR, false, 0, 0, 0},
        {"no socket", {lo, eth0}, 0, true, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fake_interfaces = c.interfaces;
        failing_request = c.failing;
        socket_fails = c.socket_fails;
        // Without clearing, the addresses found by the case before could satisfy this one.
        net_ip = {};
        net_mac = {};
        cycle_flags[6] = 0;
        EXPECT_EQ(query_network(), c.result);
        EXPECT_EQ(cycle_flags[6] & CF6_NO_NETWORK, c.result ? 0 : CF6_NO_NETWORK);
        EXPECT_EQ(net_ip[3], c.ip_last);
        EXPECT_EQ(net_mac[5], c.mac_last);
        // Only eth0 ends in 17; the mask of eth1 has 0 in this byte.
        if (c.result && c.ip_last == 17) {
            EXPECT_EQ(net_mask[2], 255);
        }
        EXPECT_EQ(sockets_open, 0) << "the socket is closed on every path";
    }
}
