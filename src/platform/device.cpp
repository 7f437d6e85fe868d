// device.cpp - real devices on the board, stand-in records on a PC.
//
// The descriptor of a stand-in is a real descriptor of its file; a table by
// descriptor remembers which descriptors are stand-ins and where their record
// is mapped. A stand-in never opens, reads or changes anything outside its own
// file.
//
// The program opens and closes its devices for every request, as on the
// board, where that costs two system calls. A stand-in is opened and mapped
// once instead: dev_open finds it again by its board path while the root is
// the same and the path still names the same file (a removed or replaced file
// is opened anew, a missing one fails as before), and dev_close leaves it
// open. So a request to a stand-in costs what it costs on the board, and the
// PC's instruction counts stand for the board's.
#include "platform/device.h"

#include "platform/board_path.h"
#include "platform/clock.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <limits>
#include <fcntl.h>
#include <linux/kd.h>
#include <linux/rtc.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The record of each stand-in descriptor (nullptr: not a stand-in); a
// stand-in whose descriptor does not fit is not opened.
constexpr int kMaxStandinFd = 1024;
std::array<DeviceStandin *, kMaxStandinFd> standin_records{};

// Stand-ins kept open, found again by board path under their root.
struct KeptStandin {
    int fd = -1;
    std::string board;
    unsigned root = 0; // board_path_generation() when it was kept
    std::string host;
    dev_t device = 0;
    ino_t inode = 0;
};
std::array<KeptStandin, 16> kept_standins;

DeviceStandin *map_fd(int fd)
{
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size < static_cast<off_t>(sizeof(DeviceStandin)))
        return nullptr;
    void *p = mmap(nullptr, sizeof(DeviceStandin), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED)
        return nullptr;
    auto *rec = static_cast<DeviceStandin *>(p);
    if (std::memcmp(rec->magic, DEVICE_STANDIN_MAGIC, sizeof rec->magic) != 0) {
        munmap(p, sizeof(DeviceStandin));
        return nullptr;
    }
    return rec;
}

DeviceStandin *find(int fd) { return fd >= 0 && fd < kMaxStandinFd ? standin_records[static_cast<std::size_t>(fd)] : nullptr; }

int release(int fd)
{
    if (DeviceStandin *rec = find(fd)) {
        munmap(rec, sizeof(DeviceStandin));
        standin_records[static_cast<std::size_t>(fd)] = nullptr;
    }
    return close(fd);
}

KeptStandin *kept_of(int fd)
{
    for (KeptStandin &k : kept_standins)
        if (k.fd >= 0 && k.fd == fd)
            return &k;
    return nullptr;
}

void forget(KeptStandin &k)
{
    (void)release(k.fd);
    k.fd = -1;
}

// The host paths of the board paths opened, made once each (the serial port
// is opened for every exchange: its path must not be built every time).
struct HostPath {
    std::string board;
    unsigned root = 0;
    std::string host;
};
std::array<HostPath, 16> host_paths;
std::size_t next_host_path = 0;

const std::string &host_path_of(std::string_view path)
{
    for (const HostPath &h : host_paths)
        if (!h.board.empty() && h.root == board_path_generation() && h.board == path)
            return h.host;
    HostPath &h = host_paths[next_host_path++ % host_paths.size()];
    h.board = path;
    h.root = board_path_generation();
    h.host = board_path(path);
    return h.host;
}

// The kept stand-in of a board path, when its file is still the one kept.
int kept_open(std::string_view path)
{
    for (KeptStandin &k : kept_standins) {
        if (k.fd < 0 || k.board != path)
            continue;
        struct stat st {};
        if (k.root == board_path_generation() && stat(k.host.c_str(), &st) == 0 && st.st_dev == k.device &&
            st.st_ino == k.inode) {
            standin_records[static_cast<std::size_t>(k.fd)]->opens += 1;
            return k.fd;
        }
        forget(k);
    }
    return -1;
}

void keep(std::string_view path, const std::string &host, int fd, const struct stat &st)
{
    KeptStandin *slot = nullptr;
    for (KeptStandin &k : kept_standins) {
        if (k.fd >= 0 && k.root != board_path_generation())
            forget(k); // kept under a root that is gone
        if (k.fd < 0 && !slot)
            slot = &k;
    }
    if (!slot)
        return; // opened and closed per request, like a real device
    slot->fd = fd;
    slot->board = path;
    slot->root = board_path_generation();
    slot->host = host;
    slot->device = st.st_dev;
    slot->inode = st.st_ino;
}

bool is_pseudo_terminal(const struct stat &st)
{
    const unsigned maj = major(st.st_rdev);
    return maj >= 136 && maj <= 143;
}

void record(DeviceStandin *rec, unsigned long request, long arg)
{
    const std::int64_t now = clock_monotonic_us();
    if (rec->calls > 0 && now - rec->last_call_us > rec->max_gap_us)
        rec->max_gap_us = now - rec->last_call_us;
    rec->last_call_us = now;
    rec->calls += 1;
    rec->last_request = static_cast<std::int32_t>(request);
    rec->last_arg = static_cast<std::int32_t>(arg);
    if (request < DEVICE_MAX_REQUEST) {
        rec->request_count[request] += 1;
        rec->last_arg_of[request] = static_cast<std::int32_t>(arg);
    }
}

bool fails(const DeviceStandin *rec, unsigned long request)
{
    return rec->fail != 0 ||
           (rec->fail_request >= 0 && static_cast<unsigned long>(rec->fail_request) == request);
}

int rtc_request(DeviceStandin *rec, unsigned long request, void *arg)
{
    auto *tm_rtc = static_cast<rtc_time *>(arg);
    const unsigned long short_req = request == RTC_RD_TIME ? 0 : 1;
    record(rec, short_req, 0);
    if (fails(rec, short_req) || !tm_rtc) {
        errno = EIO;
        return -1;
    }
    if (request == RTC_RD_TIME) {
        const std::time_t t = clock_base_time() + rec->offset_s;
        std::tm b{};
        gmtime_r(&t, &b);
        std::memset(tm_rtc, 0, sizeof *tm_rtc);
        tm_rtc->tm_sec = b.tm_sec;
        tm_rtc->tm_min = b.tm_min;
        tm_rtc->tm_hour = b.tm_hour;
        tm_rtc->tm_mday = b.tm_mday;
        tm_rtc->tm_mon = b.tm_mon;
        tm_rtc->tm_year = b.tm_year;
        tm_rtc->tm_wday = b.tm_wday;
        tm_rtc->tm_yday = b.tm_yday;
        return 0;
    }
    if (request == RTC_SET_TIME) {
        std::tm b{};
        b.tm_sec = tm_rtc->tm_sec;
        b.tm_min = tm_rtc->tm_min;
        b.tm_hour = tm_rtc->tm_hour;
        b.tm_mday = tm_rtc->tm_mday;
        b.tm_mon = tm_rtc->tm_mon;
        b.tm_year = tm_rtc->tm_year;
        rec->offset_s = timegm(&b) - clock_base_time();
        return 0;
    }
    errno = ENOTTY;
    return -1;
}

int standin_request(DeviceStandin *rec, unsigned long request, long arg)
{
    record(rec, request, arg);
    if (fails(rec, request)) {
        errno = EIO;
        return -1;
    }
    switch (rec->kind) {
    case DeviceKind::watchdog:
        if (request > 3) {
            errno = EINVAL;
            return -1;
        }
        return 0;
    case DeviceKind::backlight:
        if (request == 4) {
            if (rec->mode == DMA_NO_DRIVER)
                return -1;
            if (rec->mode == DMA_FROZEN)
                return rec->value;
            return static_cast<int>((clock_monotonic_us() / 16667) & 0x7fffffff);
        }
        return 0;
    case DeviceKind::console:
        if (request != KDSETMODE) {
            errno = ENOTTY;
            return -1;
        }
        rec->value = static_cast<std::int32_t>(arg);
        return 0;
    case DeviceKind::value:
        if (rec->mode == VALUE_MOVEMENT) {
            // Wide, so that no movement the simulator or a test can store
            // overflows; a reading beyond an int is the largest one.
            const std::int64_t reading =
                1000 + static_cast<std::int64_t>(__atomic_exchange_n(&rec->value, 0, __ATOMIC_SEQ_CST));
            return static_cast<int>(std::clamp<std::int64_t>(reading, std::numeric_limits<int>::min(),
                                                              std::numeric_limits<int>::max()));
        }
        return __atomic_load_n(&rec->value, __ATOMIC_SEQ_CST);
    case DeviceKind::flash:
        if (request == FLASH_CHIP_ERASE) {
            rec->flash_erases += 1;
            rec->flash_busy_left = rec->mode;
        }
        if (request == FLASH_READ_STATUS && rec->flash_busy_left > 0) {
            rec->flash_busy_left -= 1;
            return rec->value | 1;
        }
        return rec->value;
    case DeviceKind::rtc:
    case DeviceKind::storage:
        break;
    }
    errno = ENOTTY;
    return -1;
}

} // namespace

int dev_open(std::string_view path, int flags)
{
    if (const int fd = kept_open(path); fd >= 0)
        return fd;
    const std::string &host = host_path_of(path);
    struct stat st {};
    if (stat(host.c_str(), &st) != 0)
        return -1;
    if (S_ISCHR(st.st_mode)) {
        if (!panel_root().empty() && !is_pseudo_terminal(st)) {
            errno = EACCES; // a PC run never reaches the machine's own devices
            return -1;
        }
        return open(host.c_str(), flags);
    }
    const int fd = open(host.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return -1;
    DeviceStandin *rec = map_fd(fd);
    if (!rec) {
        close(fd);
        errno = ENODEV;
        return -1;
    }
    if (fd >= kMaxStandinFd) {
        munmap(rec, sizeof(DeviceStandin));
        close(fd);
        errno = EMFILE;
        return -1;
    }
    standin_records[static_cast<std::size_t>(fd)] = rec;
    rec->opens += 1;
    keep(path, host, fd, st);
    return fd;
}

int dev_ioctl(int fd, unsigned long request, long arg)
{
    if (DeviceStandin *rec = find(fd)) {
        if (rec->kind == DeviceKind::rtc)
            return rtc_request(rec, request, reinterpret_cast<void *>(arg));
        return standin_request(rec, request, arg);
    }
    return ioctl(fd, request, arg);
}

int dev_ioctl_ptr(int fd, unsigned long request, void *arg)
{
    if (DeviceStandin *rec = find(fd)) {
        if (rec->kind == DeviceKind::rtc)
            return rtc_request(rec, request, arg);
        return standin_request(rec, request, reinterpret_cast<long>(arg));
    }
    return ioctl(fd, request, arg);
}

int dev_close(int fd)
{
    if (kept_of(fd))
        return 0; // kept open for the next request
    return release(fd);
}

bool dev_create_standin(const std::string &host_path, DeviceKind kind)
{
    DeviceStandin rec{};
    std::memcpy(rec.magic, DEVICE_STANDIN_MAGIC, sizeof rec.magic);
    rec.kind = kind;
    rec.version = 1;
    rec.fail_request = -1;
    rec.last_request = -1;
    const int fd = open(host_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = write(fd, &rec, sizeof rec) == static_cast<ssize_t>(sizeof rec);
    return close(fd) == 0 && ok;
}

DeviceStandin *dev_map_standin(const std::string &host_path)
{
    const int fd = open(host_path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    DeviceStandin *rec = map_fd(fd);
    close(fd);
    return rec;
}
