// touch_controller.cpp - the panel's touch controller: a pseudo-terminal that
// speaks the 5-byte serial packets of tslib's touchkit module.
//
// The slave is linked at the root's "/dev/input/event0". While a finger is
// down the controller streams a sample about 60 times a second of real time
// (whatever the time scale), as a real controller does, but never runs more
// than one packet ahead of the reader, so a slow reader sees the finger's
// current position and its release at once.
// Screen points are turned into raw readings by inverting the calibration the
// panel's tslib uses ("/etc/pointercal" under the root), so a touch at (x, y)
// reaches the panel at (x, y). The raw commands give the controller's own
// readings instead, as a touch screen that is not yet calibrated reports them,
// optionally with a jitter of a few units that follows a fixed pattern.
#include "sim_core.h"

#include "platform/clock.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kPacketBytes = 5;
constexpr int kRawMax = 2047;
constexpr std::int64_t kSamplePeriodUs = 16667;
constexpr long kDefaultTapSamples = 8;

int master_fd = -1;
int slave_keep_fd = -1;

bool finger_down = false;
int raw_x = 0, raw_y = 0;
int jitter = 0;                       // raw units a touched sample may lie off the finger
bool release_pending = false;
long tap_samples = 0;                 // > 0: release once this many samples were read
std::uint64_t packets_written = 0;
std::uint64_t samples_at_touch = 0;   // packets_written when the finger came down

// tslib's linear calibration: x' = (c2 + c0 x + c1 y) / c6, y' = (c5 + c3 x + c4 y) / c6.
struct Calibration {
    std::array<long long, 7> c{25600, 0, 0, 0, 15360, 0, 65536};
};

Calibration read_calibration()
{
    Calibration cal;
    std::ifstream in(sim_path("/etc/pointercal"));
    std::array<long long, 7> c{};
    for (long long &v : c)
        if (!(in >> v))
            return cal;
    if (c[6] != 0)
        cal.c = c;
    return cal;
}

long long calibrated(const Calibration &cal, int axis, long long x, long long y)
{
    const auto &c = cal.c;
    return axis == 0 ? (c[2] + c[0] * x + c[1] * y) / c[6] : (c[5] + c[3] * x + c[4] * y) / c[6];
}

// The raw reading that the calibration maps onto the screen point, found by
// inverting it and searching the neighbourhood for an exact hit.
bool raw_for_point(int sx, int sy, int &rx, int &ry)
{
    const Calibration cal = read_calibration();
    const auto &c = cal.c;
    const double det = static_cast<double>(c[0]) * c[4] - static_cast<double>(c[1]) * c[3];
    if (det == 0)
        return false;
    const double bx = (sx + 0.5) * c[6] - c[2];
    const double by = (sy + 0.5) * c[6] - c[5];
    const long gx = std::lround((bx * c[4] - by * c[1]) / det);
    const long gy = std::lround((by * c[0] - bx * c[3]) / det);
    for (int radius = 0; radius <= 4; ++radius)
        for (long x = gx - radius; x <= gx + radius; ++x)
            for (long y = gy - radius; y <= gy + radius; ++y) {
                if (x < 0 || y < 0 || x > kRawMax || y > kRawMax)
                    continue;
                if (calibrated(cal, 0, x, y) == sx && calibrated(cal, 1, x, y) == sy) {
                    rx = static_cast<int>(x);
                    ry = static_cast<int>(y);
                    return true;
                }
            }
    return false;
}

int bytes_queued()
{
    int n = 0;
    if (ioctl(slave_keep_fd, FIONREAD, &n) != 0)
        return 0;
    return n;
}

std::uint64_t samples_read()
{
    const std::uint64_t queued = static_cast<std::uint64_t>((bytes_queued() + kPacketBytes - 1) / kPacketBytes);
    return packets_written > queued ? packets_written - queued : 0;
}

// The jitter pattern: every offset lies within one jitter of the finger.
constexpr std::array<int, 8> kJitterX = {0, 1, -1, 1, 0, -1, 1, -1};
constexpr std::array<int, 8> kJitterY = {1, 0, -1, -1, 1, 0, 1, -1};

bool write_packet(bool touched)
{
    int x = raw_x, y = raw_y;
    if (touched && jitter > 0) {
        x = std::clamp(x + kJitterX[packets_written % kJitterX.size()] * jitter, 0, kRawMax);
        y = std::clamp(y + kJitterY[packets_written % kJitterY.size()] * jitter, 0, kRawMax);
    }
    const std::uint8_t packet[kPacketBytes] = {
        static_cast<std::uint8_t>(0x80 | (touched ? 1 : 0)),
        static_cast<std::uint8_t>((x >> 7) & 0x0F), static_cast<std::uint8_t>(x & 0x7F),
        static_cast<std::uint8_t>((y >> 7) & 0x0F), static_cast<std::uint8_t>(y & 0x7F)};
    const ssize_t n = write(master_fd, packet, sizeof packet);
    if (n != static_cast<ssize_t>(sizeof packet))
        return false; // the line is full: the sample is lost, as on a real line
    ++packets_written;
    return true;
}

void stream()
{
    if (finger_down && tap_samples > 0 && samples_read() >= samples_at_touch + static_cast<std::uint64_t>(tap_samples)) {
        finger_down = false;
        release_pending = true;
        tap_samples = 0;
    }
    if (release_pending) {
        if (write_packet(false))
            release_pending = false;
        return;
    }
    if (finger_down && bytes_queued() < kPacketBytes)
        (void)write_packet(true);
}

std::string press_raw(int rx, int ry, long tap, int jitter_units);

std::string put_finger(const SimArgs &args, long tap)
{
    long x = 0, y = 0;
    if (args.size() < 3 || !sim_number(args[1], x) || !sim_number(args[2], y) || x < 0 || x > 799 || y < 0 ||
        y > 479)
        return "error usage: " + args[0] + " X Y (0-799, 0-479)";
    int rx = 0, ry = 0;
    if (!raw_for_point(static_cast<int>(x), static_cast<int>(y), rx, ry))
        return "error the calibration cannot reach that point";
    return press_raw(rx, ry, tap, 0);
}

std::string press_raw(int rx, int ry, long tap, int jitter_units)
{
    raw_x = rx;
    raw_y = ry;
    jitter = jitter_units;
    if (!finger_down || release_pending) {
        release_pending = false;
        samples_at_touch = samples_read();
    }
    finger_down = true;
    tap_samples = tap;
    stream();
    return "ok raw " + std::to_string(rx) + " " + std::to_string(ry);
}

std::string put_raw(const SimArgs &args, bool tap)
{
    long x = 0, y = 0, samples = 0, units = 0;
    const std::size_t jitter_at = tap ? 4 : 3;
    const bool ok = args.size() >= jitter_at && args.size() <= jitter_at + 1 && sim_number(args[1], x) &&
                    sim_number(args[2], y) && x >= 0 && x <= kRawMax && y >= 0 && y <= kRawMax &&
                    (!tap || (sim_number(args[3], samples) && samples >= 1)) &&
                    (args.size() == jitter_at || (sim_number(args[jitter_at], units) && units >= 0 && units <= 3));
    if (!ok)
        return tap ? std::string("error usage: tap-raw RX RY SAMPLES [JITTER] (0-2047, JITTER 0-3)")
                   : std::string("error usage: touch-raw RX RY [JITTER] (0-2047, JITTER 0-3)");
    return press_raw(static_cast<int>(x), static_cast<int>(y), tap ? samples : 0, static_cast<int>(units));
}

void open_controller()
{
    master_fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master_fd < 0 || grantpt(master_fd) != 0 || unlockpt(master_fd) != 0) {
        std::perror("oven-sim: touch pseudo-terminal");
        std::exit(1);
    }
    const char *slave_name = ptsname(master_fd);
    // A slave kept open: the panel's open and close never hang the line up,
    // and it tells how far the panel has read.
    slave_keep_fd = open(slave_name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    tcgetattr(slave_keep_fd, &t);
    cfmakeraw(&t);
    cfsetspeed(&t, B9600);
    tcsetattr(slave_keep_fd, TCSANOW, &t);
    mkdir(sim_path("/dev/input").c_str(), 0755);
    const std::string link = sim_path("/dev/input/event0");
    unlink(link.c_str());
    if (symlink(slave_name, link.c_str()) != 0) {
        std::perror("oven-sim: link /dev/input/event0");
        std::exit(1);
    }
    // What the panel writes to the controller is read and dropped.
    sim_watch_fd(master_fd, [] {
        char buffer[256];
        (void)!read(master_fd, buffer, sizeof buffer);
    });
    // The stream runs on the machine's time, as the controller's own clock
    // would; only the panel's program time is scaled.
    sim_every(static_cast<std::int64_t>(static_cast<double>(kSamplePeriodUs) * clock_time_scale()), stream);
}

const bool registered = [] {
    sim_at_start(open_controller);
    sim_register_command("touch screen", "touch", "touch X Y: a finger down at screen point X, Y (or moved there)",
                         [](const SimArgs &args) { return put_finger(args, 0); });
    sim_register_command("touch screen", "tap", "tap X Y [SAMPLES]: a finger at X, Y lifted after the panel read SAMPLES samples (8)",
                         [](const SimArgs &args) {
                             long samples = kDefaultTapSamples;
                             if (args.size() > 3 && (!sim_number(args[3], samples) || samples < 1))
                                 return std::string("error usage: tap X Y [SAMPLES]");
                             return put_finger(args, samples);
                         });
    sim_register_command("touch screen", "touch-raw",
                         "touch-raw RX RY [JITTER]: a finger down where the controller reads RX, RY (0-2047), each sample up to JITTER (0-3) units off",
                         [](const SimArgs &args) { return put_raw(args, false); });
    sim_register_command("touch screen", "tap-raw",
                         "tap-raw RX RY SAMPLES [JITTER]: the same, lifted after the panel read SAMPLES samples",
                         [](const SimArgs &args) { return put_raw(args, true); });
    sim_register_command("touch screen", "release", "release: the finger leaves the screen", [](const SimArgs &) {
        if (finger_down) {
            finger_down = false;
            tap_samples = 0;
            release_pending = true;
            stream();
        }
        return std::string("ok");
    });
    sim_register_command("touch screen", "touch-state", "touch-state: down|up, samples the panel read, bytes not yet read",
                         [](const SimArgs &) {
                             return std::string("ok ") + (finger_down || release_pending ? "down" : "up") + " " +
                                    std::to_string(samples_read()) + " " + std::to_string(bytes_queued());
                         });
    return true;
}();

} // namespace
