// relay_boot_loader.cpp - the relay board's firmware and "M16C/62P" boot loader.
//
// Written from the board's side of the dialogue alone; it shares nothing with
// the programmer. The board is in one state at a time:
// - running: the firmware at 9600 baud answers the version query ('d') and
//   the reset ('e'); every other request goes to the normal side. The older
//   boards (protocols 17 and 18) answer only the 13-byte status probe, a dead
//   board nothing;
// - reset window: for 5 s after a reset the boot loader listens at 19200 for
//   "boot"; without it the firmware starts again;
// - boot loader (19200): 'b' gives the ID, '2' 'y' erases every user block,
//   '4' 'y' 'y' receives a new image in 132-byte frames started by its NAKs
//   and ended by EOT, after which the board restarts on the new image. A board
//   whose flash holds no whole image stays in its boot loader;
// - off: no power, nothing at all comes back, not even the echo.
// The line echoes every byte while the board has power, at once and before
// any answer; everything the board sends goes out at the line's speed (12
// bits a character). Bytes at a speed the state does not listen at are noise:
// echoed, never answered. Faults bend the answers as a broken board would.
#include "relay_boot_loader.h"

#include "relay_port.h"
#include "sim_core.h"

#include "platform/clock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>

namespace {

constexpr std::int64_t kResetWindowUs = 5000000;
constexpr std::int64_t kEraseUs = 1500000;          // the erase takes this long
constexpr std::int64_t kFirstNakUs = 1000000;       // after "Ready": the receiver's start byte
constexpr std::int64_t kNakEveryUs = 1500000;
constexpr int kStartNaks = 20;                      // then the receiver gives up
constexpr std::int64_t kFrameGapUs = 40000;         // a frame cut short is dropped after this quiet
constexpr std::int64_t kTransferIdleUs = 10000000;  // a transfer that stops goes back to the prompt
constexpr std::size_t kFrameBytes = 132;
constexpr std::size_t kLogLimit = 20000;

constexpr std::uint8_t kStart = 0x82, kSoh = 0x01, kEot = 0x04, kAck = 0x06, kNak = 0x15;
constexpr std::uint8_t kVersionQuery[] = {kStart, 'd', 0x19};
constexpr std::uint8_t kReset[] = {kStart, 'e', 0x18};
constexpr std::uint8_t kProbe[] = {kStart, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x00, 0x6C};
constexpr char kBootWord[] = "boot";
constexpr char kBootId[] = "M16C/62P";
constexpr char kWrongBootId[] = "M16C/80 ";
constexpr char kErased[] = "All user blocks erased";

enum class Model { current, old17, old18, dead };
enum class State { running, reset_window, boot_loader, erase_asked, erasing, program_asked, program_confirm, receiving, off };

enum class Fault { version_silence, boot_id, erase_trailing, no_start, zero_start, nak, lost_frame, lost_ack, bad_ack, eot_nak };
struct FaultInfo {
    const char *name;
    Fault fault;
};
constexpr FaultInfo kFaults[] = {
    {"version-silence", Fault::version_silence}, {"boot-id", Fault::boot_id},   {"erase-trailing", Fault::erase_trailing},
    {"no-start", Fault::no_start},               {"zero-start", Fault::zero_start}, {"nak", Fault::nak},
    {"lost-frame", Fault::lost_frame},           {"lost-ack", Fault::lost_ack}, {"bad-ack", Fault::bad_ack},
    {"eot-nak", Fault::eot_nak},
};

struct Firmware {
    bool valid = true;
    std::uint16_t version = 301;
    std::uint16_t revision = 6;
};

struct Loader {
    Model model = Model::current;
    State state = State::running;
    Firmware firmware;
    std::vector<std::uint8_t> flash; // the data of the frames taken since the last erase
    bool erased = false;
    std::map<Fault, long> faults;    // -1 on, 0 off, N for the next N times
    long power_loss_at = 0;          // the power goes when this frame of a transfer starts
    std::uint64_t generation = 0;    // timers of an older state do nothing
    // Receiving.
    std::vector<std::uint8_t> frame;
    std::int64_t frame_last_us = 0;
    std::int64_t transfer_last_us = 0;
    std::uint8_t expected_block = 1;
    std::uint8_t last_block = 0;
    bool stored_any = false;         // a frame of this transfer was taken
    long frames_started = 0;
    bool transfer_started = false;
    int start_naks = 0;
    // The reset window's text so far.
    std::string window_text;
    // The line out: (program time due, byte).
    std::deque<std::pair<std::int64_t, std::uint8_t>> out;
    std::int64_t line_free_us = 0;
    bool draining = false;
    // What happened, for the tests.
    std::vector<std::string> log;
    std::uint64_t frames = 0, acks = 0, naks = 0, duplicates = 0, eots = 0, erases = 0, programmed = 0;
};
Loader ld;

bool fault_now(Fault f)
{
    auto it = ld.faults.find(f);
    return it != ld.faults.end() && it->second != 0;
}

// True when the fault bends this answer (and counts it used).
bool take_fault(Fault f)
{
    if (!fault_now(f))
        return false;
    auto it = ld.faults.find(f);
    if (it->second > 0)
        --it->second;
    return true;
}

void note(std::string what)
{
    if (ld.log.size() < kLogLimit)
        ld.log.push_back(std::move(what));
}

std::int64_t char_us()
{
    // 12 bits a character: start, 8 data, parity, 2 stop.
    return relay_port_baud() == 19200 ? 625 : 1250;
}

void drain_out()
{
    const std::int64_t now = clock_monotonic_us();
    std::vector<std::uint8_t> due;
    while (!ld.out.empty() && ld.out.front().first <= now) {
        due.push_back(ld.out.front().second);
        ld.out.pop_front();
    }
    if (!due.empty())
        relay_port_write(due.data(), due.size());
    if (ld.out.empty()) {
        ld.draining = false;
        return;
    }
    sim_after(ld.out.front().first - now, drain_out);
}

void send(const void *data, std::size_t size)
{
    const auto *b = static_cast<const std::uint8_t *>(data);
    const std::int64_t per = char_us();
    std::int64_t t = std::max(clock_monotonic_us(), ld.line_free_us);
    for (std::size_t i = 0; i < size; ++i) {
        t += per;
        ld.out.emplace_back(t, b[i]);
    }
    ld.line_free_us = t;
    if (!ld.draining && !ld.out.empty()) {
        ld.draining = true;
        drain_out();
    }
}

void send_text(const char *text) { send(text, std::strlen(text)); }
void send_byte(std::uint8_t b) { send(&b, 1); }

bool powered() { return ld.state != State::off; }

void enter(State s)
{
    ld.state = s;
    ++ld.generation;
}

// The board starts: its firmware when the flash holds a whole image, else its boot loader.
void restart()
{
    enter(ld.firmware.valid ? State::running : State::boot_loader);
    ld.frame.clear();
}

std::uint8_t not_sum(const std::uint8_t *b, std::size_t n)
{
    unsigned s = 0;
    for (std::size_t i = 0; i < n; ++i)
        s += b[i];
    return static_cast<std::uint8_t>(~s);
}

void answer_version()
{
    note("d");
    if (take_fault(Fault::version_silence))
        return;
    std::uint8_t r[7] = {kStart, 'd',
                         static_cast<std::uint8_t>(ld.firmware.version >> 8),
                         static_cast<std::uint8_t>(ld.firmware.version & 0xff),
                         static_cast<std::uint8_t>(ld.firmware.revision >> 8),
                         static_cast<std::uint8_t>(ld.firmware.revision & 0xff), 0};
    r[6] = not_sum(r, 6);
    send(r, sizeof r);
}

void answer_probe()
{
    note("probe");
    std::size_t body;
    if (ld.model == Model::old17)
        body = 24;
    else if (ld.model == Model::old18)
        body = 30;
    else
        return; // the current firmware does not know the old status request
    std::vector<std::uint8_t> r(body + 1);
    for (std::size_t i = 0; i < body; ++i)
        r[i] = static_cast<std::uint8_t>(0x20 + i * 7);
    r[body] = not_sum(r.data(), body);
    send(r.data(), r.size());
}

void start_reset_window()
{
    note("e");
    send_byte(kAck);
    enter(State::reset_window);
    ld.window_text.clear();
    const std::uint64_t g = ld.generation;
    sim_after(kResetWindowUs, [g] {
        if (ld.generation == g && ld.state == State::reset_window)
            restart();
    });
}

bool starts_with(const std::uint8_t *data, std::size_t size, const std::uint8_t *what, std::size_t n)
{
    return size >= n && std::memcmp(data, what, n) == 0;
}

void noise(std::size_t n)
{
    if (!ld.log.empty() && ld.log.back().rfind("noise=", 0) == 0) {
        const long before = std::strtol(ld.log.back().c_str() + 6, nullptr, 10);
        ld.log.back() = "noise=" + std::to_string(before + static_cast<long>(n));
    } else {
        note("noise=" + std::to_string(n));
    }
}

// The firmware at 9600: the programmer's commands, and everything else to the normal side.
void running_bytes(const std::uint8_t *data, std::size_t size, std::vector<std::uint8_t> &normal)
{
    std::size_t at = 0;
    while (at < size) {
        const std::uint8_t *p = data + at;
        const std::size_t left = size - at;
        if (starts_with(p, left, kVersionQuery, sizeof kVersionQuery)) {
            send(p, sizeof kVersionQuery);
            if (ld.model == Model::current)
                answer_version();
            else
                note("d");
            at += sizeof kVersionQuery;
        } else if (starts_with(p, left, kReset, sizeof kReset)) {
            send(p, sizeof kReset);
            if (ld.model == Model::current)
                start_reset_window();
            else
                note("e");
            at += sizeof kReset;
        } else if (starts_with(p, left, kProbe, sizeof kProbe)) {
            send(p, sizeof kProbe);
            answer_probe();
            at += sizeof kProbe;
        } else if (ld.model == Model::current) {
            normal.insert(normal.end(), p, p + left); // the panel's own requests, echoed by the normal side
            return;
        } else {
            send(p, left);
            noise(left);
            return;
        }
    }
}

void finish_erase(std::uint64_t g)
{
    if (ld.generation != g || ld.state != State::erasing)
        return;
    ld.flash.clear();
    ld.erased = true;
    ld.firmware.valid = false;
    ++ld.erases;
    send_text(kErased);
    if (take_fault(Fault::erase_trailing))
        send_text("\r\n");
    enter(State::boot_loader);
}

void start_naks(std::uint64_t g)
{
    if (ld.generation != g || ld.state != State::receiving || ld.transfer_started)
        return;
    if (ld.start_naks >= kStartNaks) {
        note("start-timeout");
        enter(State::boot_loader);
        return;
    }
    ++ld.start_naks;
    if (take_fault(Fault::zero_start))
        send_byte(0x00);
    else if (!fault_now(Fault::no_start))
        send_byte(kNak);
    sim_after(kNakEveryUs, [g] { start_naks(g); });
}

void begin_receiving()
{
    enter(State::receiving);
    ld.frame.clear();
    ld.expected_block = 1;
    ld.last_block = 0;
    ld.stored_any = false;
    ld.frames_started = 0;
    ld.transfer_started = false;
    ld.start_naks = 0;
    ld.transfer_last_us = clock_monotonic_us();
    const std::uint64_t g = ld.generation;
    sim_after(kFirstNakUs, [g] { start_naks(g); });
}

void judge_frame()
{
    const std::vector<std::uint8_t> f = std::move(ld.frame);
    ld.frame.clear();
    ++ld.frames;
    unsigned sum = 0;
    for (std::size_t i = 3; i < 131; ++i)
        sum += f[i];
    const bool sound = f[0] == kSoh && f[1] == static_cast<std::uint8_t>(~f[2]) && static_cast<std::uint8_t>(sum) == f[131];
    if (!sound) {
        note("frame-bad");
        ++ld.naks;
        send_byte(kNak);
        return;
    }
    const std::uint8_t block = f[1];
    if (block == ld.expected_block) {
        note("frame=" + std::to_string(block));
        if (take_fault(Fault::lost_frame))
            return; // lost on the way: not taken, not answered
        if (take_fault(Fault::nak)) {
            ++ld.naks;
            send_byte(kNak);
            return;
        }
        ld.flash.insert(ld.flash.end(), f.begin() + 3, f.begin() + 131);
        ld.last_block = block;
        ld.stored_any = true;
        ld.expected_block = static_cast<std::uint8_t>(block + 1);
        if (take_fault(Fault::lost_ack))
            return;
        if (take_fault(Fault::bad_ack)) {
            send_byte(0x86); // an ACK with a bit flipped on the line
            return;
        }
        ++ld.acks;
        send_byte(kAck);
    } else if (ld.stored_any && block == ld.last_block) {
        note("duplicate=" + std::to_string(block));
        ++ld.duplicates;
        ++ld.acks;
        send_byte(kAck);
    } else {
        note("frame-out-of-order=" + std::to_string(block));
        ++ld.naks;
        send_byte(kNak);
    }
}

void end_of_transfer()
{
    note("eot");
    ++ld.eots;
    if (take_fault(Fault::eot_nak)) {
        send_byte(kNak);
        return;
    }
    send_byte(kAck);
    // The image is whole: the board restarts on it, reporting the version of its header.
    if (ld.flash.size() >= 8) {
        ld.firmware.valid = true;
        ld.firmware.version = static_cast<std::uint16_t>(ld.flash[0] | (ld.flash[1] << 8));
        ld.firmware.revision = static_cast<std::uint16_t>(ld.flash[2] | (ld.flash[3] << 8));
        ld.erased = false;
    }
    ++ld.programmed;
    note("restart");
    restart();
}

void receiving_byte(std::uint8_t b)
{
    const std::int64_t now = clock_monotonic_us();
    if (!ld.frame.empty() && now - ld.frame_last_us > kFrameGapUs) {
        note("frame-short=" + std::to_string(ld.frame.size()));
        ld.frame.clear();
    }
    ld.frame_last_us = now;
    ld.transfer_last_us = now;
    if (ld.frame.empty()) {
        if (b == kSoh) {
            ++ld.frames_started;
            if (ld.power_loss_at > 0 && ld.frames_started == ld.power_loss_at) {
                ld.power_loss_at = 0;
                note("power-lost");
                enter(State::off);
                return;
            }
            ld.transfer_started = true;
            send_byte(b);
            ld.frame.push_back(b);
        } else if (b == kEot) {
            send_byte(b);
            end_of_transfer();
        } else {
            send_byte(b);
            noise(1);
        }
        return;
    }
    send_byte(b);
    ld.frame.push_back(b);
    if (ld.frame.size() == kFrameBytes)
        judge_frame();
}

// The boot loader's single-byte commands and their prompts.
void boot_loader_byte(std::uint8_t b)
{
    send_byte(b);
    switch (ld.state) {
    case State::boot_loader:
        if (b == 'b') {
            note("b");
            send_text("\r\n");
            send_text(take_fault(Fault::boot_id) ? kWrongBootId : kBootId);
            send_text(" boot loader\r\n");
        } else if (b == '2') {
            note("2");
            send_text("\r\nErase all user blocks? ");
            enter(State::erase_asked);
        } else if (b == '4') {
            note("4");
            if (ld.erased) {
                send_text("\r\nProgram flash? ");
                enter(State::program_asked);
            } else {
                send_text("\r\nFlash not blank\r\n");
            }
        }
        break;
    case State::erase_asked:
        if (b == 'y') {
            note("y");
            send_text("\r\nErasing...\r\n");
            enter(State::erasing);
            const std::uint64_t g = ld.generation;
            sim_after(kEraseUs, [g] { finish_erase(g); });
        } else {
            send_text("\r\nCancelled\r\n");
            enter(State::boot_loader);
        }
        break;
    case State::program_asked:
        if (b == 'y') {
            note("y");
            send_text("\r\nSure? ");
            enter(State::program_confirm);
        } else {
            send_text("\r\nCancelled\r\n");
            enter(State::boot_loader);
        }
        break;
    case State::program_confirm:
        if (b == 'y') {
            note("y");
            send_text("\r\nReady\r\n");
            begin_receiving();
        } else {
            send_text("\r\nCancelled\r\n");
            enter(State::boot_loader);
        }
        break;
    default:
        break; // erasing: busy
    }
}

// The boot loader's own side at 19200: "boot" (with its NUL) and the commands.
void boot_loader_bytes(const std::uint8_t *data, std::size_t size)
{
    std::size_t at = 0;
    while (at < size && powered()) {
        const std::uint8_t *p = data + at;
        const std::size_t left = size - at;
        if (ld.state == State::receiving) {
            receiving_byte(*p);
            ++at;
            continue;
        }
        if (ld.state == State::reset_window) {
            send_byte(*p);
            ld.window_text.push_back(static_cast<char>(*p));
            if (ld.window_text.size() > 16)
                ld.window_text.erase(0, ld.window_text.size() - 16);
            if (ld.window_text.find(kBootWord) != std::string::npos) {
                note("boot");
                enter(State::boot_loader);
                if (at + 1 < size && p[1] == 0) { // its NUL
                    send_byte(0);
                    ++at;
                }
            }
            ++at;
            continue;
        }
        if (starts_with(p, left, reinterpret_cast<const std::uint8_t *>(kBootWord), 4)) {
            // "boot" again while the boot loader runs: harmless.
            const std::size_t n = left > 4 && p[4] == 0 ? 5 : 4;
            send(p, n);
            note("boot");
            at += n;
            continue;
        }
        boot_loader_byte(*p);
        ++at;
    }
}

void check_transfer_idle()
{
    if (ld.state == State::receiving && ld.transfer_started &&
        clock_monotonic_us() - ld.transfer_last_us > kTransferIdleUs) {
        note("transfer-timeout");
        send_text("\r\nTransfer aborted\r\n");
        enter(State::boot_loader);
    }
}

std::string state_name()
{
    switch (ld.state) {
    case State::running: return "running";
    case State::reset_window: return "reset-window";
    case State::boot_loader: return "boot-loader";
    case State::erase_asked: return "erase-asked";
    case State::erasing: return "erasing";
    case State::program_asked: return "program-asked";
    case State::program_confirm: return "program-confirm";
    case State::receiving: return "receiving";
    case State::off: return "off";
    }
    return "?";
}

std::string model_name()
{
    switch (ld.model) {
    case Model::current: return "current";
    case Model::old17: return "old17";
    case Model::old18: return "old18";
    case Model::dead: return "dead";
    }
    return "?";
}

std::string describe()
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "state=%s model=%s firmware=%s version=%u revision=%u flash=%zu erased=%d baud=%d frames=%llu "
                  "acks=%llu naks=%llu duplicates=%llu eots=%llu erases=%llu programmed=%llu",
                  state_name().c_str(), model_name().c_str(), ld.firmware.valid ? "valid" : "none",
                  ld.firmware.version, ld.firmware.revision, ld.flash.size(), ld.erased ? 1 : 0, relay_port_baud(),
                  static_cast<unsigned long long>(ld.frames), static_cast<unsigned long long>(ld.acks),
                  static_cast<unsigned long long>(ld.naks), static_cast<unsigned long long>(ld.duplicates),
                  static_cast<unsigned long long>(ld.eots), static_cast<unsigned long long>(ld.erases),
                  static_cast<unsigned long long>(ld.programmed));
    return text;
}

std::string cmd_fault(const SimArgs &a)
{
    if (a.size() == 2 && a[1] == "clear") {
        ld.faults.clear();
        ld.power_loss_at = 0;
        return "ok";
    }
    if (a.size() != 3)
        return "error usage: relay-boot fault NAME on|off|COUNT";
    for (const FaultInfo &fi : kFaults) {
        if (a[1] != fi.name)
            continue;
        long count;
        if (a[2] == "on")
            ld.faults[fi.fault] = -1;
        else if (a[2] == "off")
            ld.faults[fi.fault] = 0;
        else if (sim_number(a[2], count) && count >= 0)
            ld.faults[fi.fault] = count;
        else
            return "error usage: relay-boot fault NAME on|off|COUNT";
        return "ok";
    }
    return "error unknown fault '" + a[1] + "'";
}

std::string cmd_boot(const SimArgs &a)
{
    const SimArgs rest(a.begin() + 1, a.end());
    if (a.size() == 1 || (a.size() == 2 && a[1] == "state"))
        return "ok " + describe();
    const std::string &what = a[1];
    long v = 0, w = 0;
    if (what == "log") {
        if (a.size() == 3 && a[2] == "reset") {
            ld.log.clear();
            return "ok";
        }
        std::string out = "ok";
        for (const std::string &s : ld.log)
            out += " " + s;
        return out;
    }
    if (what == "model" && a.size() == 3) {
        const std::map<std::string, Model> models = {
            {"current", Model::current}, {"old17", Model::old17}, {"old18", Model::old18}, {"dead", Model::dead}};
        auto it = models.find(a[2]);
        if (it == models.end())
            return "error usage: relay-boot model current|old17|old18|dead";
        ld.model = it->second;
        if (powered())
            enter(State::running);
        return "ok";
    }
    if (what == "firmware" && a.size() == 3 && a[2] == "none") {
        ld.firmware.valid = false;
        ld.flash.clear();
        ld.erased = true;
        if (powered())
            restart();
        return "ok";
    }
    if (what == "firmware" && a.size() == 4 && sim_number(a[2], v) && sim_number(a[3], w) && v >= 0 && v <= 0xffff &&
        w >= 0 && w <= 0xffff) {
        ld.firmware = {true, static_cast<std::uint16_t>(v), static_cast<std::uint16_t>(w)};
        ld.erased = false;
        if (powered())
            restart();
        return "ok";
    }
    if (what == "power" && a.size() == 3 && (a[2] == "on" || a[2] == "off")) {
        if (a[2] == "off") {
            enter(State::off);
            ld.out.clear();
        } else if (!powered()) {
            restart();
        }
        return "ok";
    }
    if (what == "power-loss-at" && a.size() == 3 && sim_number(a[2], v) && v >= 0) {
        ld.power_loss_at = v;
        return "ok";
    }
    if (what == "fault")
        return cmd_fault(rest);
    if (what == "save" && a.size() == 3) {
        std::FILE *f = std::fopen(a[2].c_str(), "wb");
        if (!f)
            return "error cannot write " + a[2];
        const bool ok = std::fwrite(ld.flash.data(), 1, ld.flash.size(), f) == ld.flash.size();
        if (std::fclose(f) != 0 || !ok)
            return "error cannot write " + a[2];
        return "ok " + std::to_string(ld.flash.size());
    }
    if (what == "reset-counts" && a.size() == 2) {
        ld.frames = ld.acks = ld.naks = ld.duplicates = ld.eots = ld.erases = ld.programmed = 0;
        ld.log.clear();
        return "ok";
    }
    return "error usage: see help";
}

const bool registered = [] {
    sim_every(1000000, check_transfer_idle);
    sim_register_command(
        "relay board", "relay-boot",
        "relay-boot [state] | log [reset] | model current|old17|old18|dead | firmware VERSION REVISION | firmware none "
        "(only the boot loader answers) | power on|off | power-loss-at FRAME (the power goes when that frame of the next "
        "transfer starts) | fault NAME on|off|COUNT (version-silence, boot-id, erase-trailing, no-start, zero-start, "
        "nak, lost-frame, lost-ack, bad-ack, eot-nak) | fault clear | save PATH (the flash's data) | reset-counts: "
        "the board's firmware and boot loader as the programmer meets them",
        cmd_boot);
    return true;
}();

} // namespace

void boot_loader_receive(const std::uint8_t *data, std::size_t size, std::vector<std::uint8_t> &normal)
{
    if (!powered())
        return;
    if (ld.model == Model::dead) {
        send(data, size);
        noise(size);
        return;
    }
    // The firmware listens at 9600 baud and the boot loader at 19200; to the
    // firmware only the boot loader's speed is noise, so a line whose speed
    // cannot be read (an emulated panel) still reaches it.
    const bool fast = relay_port_baud() == 19200;
    if (ld.state == State::running) {
        if (!fast) {
            running_bytes(data, size, normal);
        } else {
            send(data, size);
            noise(size);
        }
        return;
    }
    if (!fast) {
        send(data, size);
        noise(size);
        return;
    }
    boot_loader_bytes(data, size);
}

std::uint8_t firmware_revision_byte() { return static_cast<std::uint8_t>(ld.firmware.revision & 0xff); }

void firmware_set_revision(std::uint16_t revision) { ld.firmware.revision = revision; }
