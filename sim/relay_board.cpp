// relay_board.cpp - the relay board's side of the serial line.
//
// Every valid request is echoed byte for byte (the RS-485 line does that on
// the real board) and answered at once: a status reply built from the oven
// model for types 0 to 6 and the stray types (type 2 acknowledges a setup
// request), an inverter tunnel reply for type 7 with the answer of the
// addressed inverter (inverters.h). Nothing follows the reply.
// The answer goes out in one write (fast, the default) or paced at 9600 baud
// 8E2, 1.25 ms a character. Fault modes bend the answer the way a broken line
// or board would; each can be on, off or on for the next N answers. The
// hang-up closes the board's side of the line in place of the answer, while
// the panel awaits it, and opens a new line at once. The bytes from the panel
// reach the board's firmware and boot loader first (relay_boot_loader.cpp):
// what they hand on is the panel's normal requests.
#include "inverters.h"
#include "oven_model.h"
#include "relay_boot_loader.h"
#include "relay_frame.h"
#include "relay_port.h"
#include "sim_core.h"

#include "platform/clock.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>

namespace {

constexpr std::int64_t kCharUs = 1250;        // one character at 9600 baud, 12 bits
constexpr std::int64_t kPieceGapUs = 60000;   // gaps of a reply in pieces, under the panel's 200 ms
constexpr std::int64_t kLongGapUs = 300000;   // a gap the panel must take for the end of the exchange
constexpr std::int64_t kStaleUs = 50000;      // bytes older than this cannot belong to the next request
// XORed onto the input word in status_payload: the bits set here travel inverted, so a board with
// no active input sends 0x8c35 and not 0.
constexpr std::uint16_t kInputXor = 0x8c35;

enum class Fault { silence, bad_crc, bad_start, no_echo, pieces, gap, long_length, trailing, hangup };
struct FaultInfo {
    const char *name;
    Fault fault;
};
// relay-fault finds a fault by its name in this table and walks the same table to list those on,
// so a new enumerator needs a row here before it can be switched on.
constexpr FaultInfo kFaults[] = {
    {"silence", Fault::silence},     {"bad-crc", Fault::bad_crc}, {"bad-start", Fault::bad_start},
    {"no-echo", Fault::no_echo},     {"pieces", Fault::pieces},   {"gap", Fault::gap},
    {"long-length", Fault::long_length}, {"trailing", Fault::trailing}, {"hangup", Fault::hangup},
};
// -1 on until switched off, 0 off, N > 0 for the next N answers.
std::map<Fault, long> faults;

// Only looks: the count is spent by fault_used, so a caller must pair the two for each answer it
// bends. It uses find because operator[] would add an entry for every fault asked about.
bool fault_now(Fault f)
{
    auto it = faults.find(f);
    return it != faults.end() && it->second != 0;
}

// Only positive counts go down: 2 becomes 1, then 0, which reads as off, while -1 stays as it is
// and keeps the fault on.
void fault_used(Fault f)
{
    auto it = faults.find(f);
    if (it != faults.end() && it->second > 0)
        --it->second;
}

// The one instance, bd, is shared by the receive path, the timer callbacks and the commands.
struct Board {
    bool paced = false;
    bool setup_ack = true;
    std::uint8_t status_byte = 0;
    std::uint8_t key = 0;
    std::int64_t key_until_us = 0; // 0: held until released
    // Kept here with inverter_value because cmd_board passes both to the inverters whenever one of
    // them is set.
    std::uint16_t inverter_word = 0x9d;
    std::uint16_t inverter_value = 0;
    board::FrameReader reader;
    // When bytes last came through to the normal side; on_bytes measures the quiet time from here.
    std::int64_t last_rx_us = 0;
    // Requests by type (0 to 255), and their last frames.
    std::array<std::uint64_t, 256> frames{};
    std::map<int, std::vector<std::uint8_t>> last_frame;
    std::uint64_t replies = 0;
    std::vector<std::uint8_t> last_reply;
    oven::Outputs outputs;
    // Type-0 requests counted by their buzzer command (one-shot commands that
    // a look at the last request would miss).
    std::array<std::uint64_t, 256> buzzer_counts{};
    // Type-0 requests since the last reset, and how many of them switched
    // each output on (byte * 8 + bit): outputs that pulse between two looks.
    std::uint64_t output_requests = 0;
    std::array<std::uint64_t, 24> output_counts{};
    // Line output queue: (program time due, bytes).
    std::deque<std::pair<std::int64_t, std::vector<std::uint8_t>>> queue;
    // True while a chain of drain_queue calls is under way. answer starts a chain only when this
    // is false, so two never run side by side.
    bool draining = false;
    // Timing of type-0 requests and whether the panel took each whole reply.
    std::int64_t last_request_us = 0;
    std::uint64_t intervals = 0;
    // The sum and the sum of squares are enough for mean and deviation, so no single interval has
    // to be stored.
    double interval_sum = 0, interval_sq = 0;
    std::int64_t interval_min = 0, interval_max = 0;
    std::uint64_t taken = 0, lost = 0;
    std::uint64_t overlaps = 0; // requests that came while a reply was still going out
    // Goes up with every reply queued, so a poll left over from an earlier reply can tell that it
    // is out of date.
    std::uint64_t watch_serial = 0; // the reply being watched
    bool watching = false;
};
Board bd;

std::string hex(const std::vector<std::uint8_t> &bytes)
{
    std::string out;
    // Room for a space, two hex digits and the closing NUL.
    char b[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", bytes[i]);
        out += b;
    }
    return out;
}

// No timer ends a key press. The expiry is checked when a reply is being built, so a hold shorter
// than the gap between two replies may never be reported.
std::uint8_t key_now()
{
    if (bd.key != 0 && bd.key_until_us != 0 && clock_monotonic_us() >= bd.key_until_us)
        bd.key = 0;
    return bd.key;
}

// Builds the 28 bytes shared by all status replies: 2 of inputs, 18 of probes, the key, 4 burner
// fans, burner status, board status and firmware revision. The order is fixed by position, so
// nothing may be inserted in between.
std::vector<std::uint8_t> status_payload()
{
    const oven::Reading r = oven::read();
    const std::uint16_t w = static_cast<std::uint16_t>(r.inputs ^ kInputXor);
    std::vector<std::uint8_t> p;
    // The input word goes low byte first: inputs 0x0001 become 0x8c34 after the XOR and are sent
    // as 34 8C.
    p.push_back(static_cast<std::uint8_t>(w & 0xff));
    p.push_back(static_cast<std::uint8_t>(w >> 8));
    // Probe words go high byte first, the other way round from the input word. 25.0 degrees is 250
    // + 200 = 450, or 0x01C2, sent as 01 C2.
    for (std::int16_t v : r.probes) {
        const auto u = static_cast<std::uint16_t>(v);
        p.push_back(static_cast<std::uint8_t>(u >> 8));
        p.push_back(static_cast<std::uint8_t>(u & 0xff));
    }
    p.push_back(key_now());
    for (std::uint8_t f : r.burner_fans)
        p.push_back(f);
    p.push_back(r.burner_status);
    p.push_back(bd.status_byte);
    p.push_back(firmware_revision_byte());
    return p;
}

std::vector<std::uint8_t> inverter_payload(const std::vector<std::uint8_t> &request)
{
    // Request payload: N inverter bytes, then the buzzer setting and command.
    const std::size_t n = request.size() >= 7 ? request[2] - 2u : 0;
    const std::uint8_t *inv = request.data() + 3;
    // The register number sits in the third and fourth inverter bytes; a message too short to hold
    // them reports register 0.
    const std::uint8_t reg_hi = n > 2 ? inv[2] : 0;
    const std::uint8_t reg_lo = n > 3 ? inv[3] : 0;
    std::vector<std::uint8_t> p = inverters::answer(inv, n);
    // No drive answered: address 0 and nothing of a drive, so that the
    // panel counts the reply without taking it for the drive's.
    if (p.empty())
        p.assign(7, 0);
    // A short answer is filled with zeros to 7 bytes, so the register marker never comes earlier
    // than index 7 of the payload.
    while (p.size() < 7)
        p.push_back(0);
    // The marker is the register asked for, then the board status and key.
    p.push_back(reg_hi);
    p.push_back(reg_lo);
    p.push_back(bd.status_byte);
    p.push_back(key_now());
    return p;
}

void watch_consumption(std::uint64_t serial, std::int64_t since_us);

// Writes what is due, then sets a timer for the next entry, until the queue is empty. Only then
// does the watch on the reply begin, since the panel cannot have read bytes that are still waiting
// here.
void drain_queue()
{
    const std::int64_t now = clock_monotonic_us();
    // Only the front entry is looked at. If a new answer is queued while an old one is still going
    // out, its bytes wait behind the old ones even when they are due earlier, so the order on the
    // line holds.
    while (!bd.queue.empty() && bd.queue.front().first <= now) {
        auto bytes = std::move(bd.queue.front().second);
        bd.queue.pop_front();
        relay_port_write(bytes.data(), bytes.size());
    }
    if (bd.queue.empty()) {
        bd.draining = false;
        // The flag may already be down: a request met by silence or a hang-up ends the watch on
        // the previous reply without starting a new one.
        if (bd.watching)
            watch_consumption(bd.watch_serial, now);
        return;
    }
    sim_after(bd.queue.front().first - now, drain_queue);
}

// After the last byte went out: the panel took the reply when it read every byte
// before its next request.
void watch_consumption(std::uint64_t serial, std::int64_t since_us)
{
    // Stops this chain of polls once its reply has been settled or a newer one has taken its
    // place, so that no reply is counted twice.
    if (!bd.watching || serial != bd.watch_serial)
        return;
    if (relay_port_unread() == 0) {
        ++bd.taken;
        bd.watching = false;
        return;
    }
    // Bytes still unread 400 ms after the queue ran empty count as a lost reply, even if the panel
    // sends no further request.
    if (clock_monotonic_us() - since_us > 400000) {
        ++bd.lost;
        bd.watching = false;
        return;
    }
    // Looks again in 2 ms. The start time is handed on unchanged, so the 400 ms run from the end
    // of sending and not from the last poll.
    sim_after(2000, [serial, since_us] { watch_consumption(serial, since_us); });
}

// Queues `bytes` to go out from `start` on, paced or in one piece.
std::int64_t queue_bytes(std::int64_t start, const std::vector<std::uint8_t> &bytes)
{
    if (bytes.empty())
        return start;
    // In fast mode the whole block is due at once and takes no line time, so the next block may
    // start at the same moment.
    if (!bd.paced) {
        bd.queue.emplace_back(start, bytes);
        return start;
    }
    // Each byte is due when its character would end on the line: a 19-byte echo started at 0 has
    // its first byte due at 1250 us and its last at 23750 us. The returned time is where the next
    // block starts.
    std::int64_t t = start;
    for (std::uint8_t b : bytes) {
        t += kCharUs;
        bd.queue.emplace_back(t, std::vector<std::uint8_t>{b});
    }
    return t;
}

// Builds the reply, bends it by the faults that are on, and queues it behind the echo. Several
// faults can bend one answer, but silence and hangup return before anything is built, and such a
// request adds nothing to the replies count.
void answer(const std::vector<std::uint8_t> &request)
{
    const std::uint8_t type = request[1];
    // Silence drops the echo too. It is tested first, so with hangup also on, the count of hangup
    // is not spent.
    if (fault_now(Fault::silence)) {
        fault_used(Fault::silence);
        return;
    }
    if (fault_now(Fault::hangup)) {
        fault_used(Fault::hangup);
        relay_port_hang_up();
        return;
    }
    std::vector<std::uint8_t> reply;
    if (type == 7) {
        reply = board::frame(7, inverter_payload(request));
    } else {
        // Types 1 to 6 are acknowledged under type 2 and all others but 7 answered under type 0;
        // the payload is the same status either way. With ack off, setup requests get type 0 as
        // well.
        const bool ack = bd.setup_ack && type >= 1 && type <= 6;
        reply = board::frame(ack ? 2 : 0, status_payload());
    }
    if (fault_now(Fault::bad_crc)) {
        fault_used(Fault::bad_crc);
        // Changed after framing, so nothing recomputes the CRC to match. This must come before the
        // trailing bytes are added, or back() would hit one of those and leave the CRC good.
        reply.back() ^= 0x5a;
    }
    if (fault_now(Fault::bad_start)) {
        fault_used(Fault::bad_start);
        reply[0] = 0x28;
    }
    if (fault_now(Fault::long_length)) {
        fault_used(Fault::long_length);
        reply[2] = 250; // announces more than fits behind the echo
    }
    if (fault_now(Fault::trailing)) {
        fault_used(Fault::trailing);
        reply.insert(reply.end(), {0x82, 0x00, 0x1c});
    }
    // Stored after the faults have acted, so relay-reply shows the bytes as they go out, bent or
    // not.
    bd.last_reply = reply;
    // Read before the count is spent: with a count of 1, fault_used brings it to 0 and fault_now
    // would then say that the echo is on.
    const bool echo = !fault_now(Fault::no_echo);
    if (!echo)
        fault_used(Fault::no_echo);

    std::int64_t t = clock_monotonic_us();
    if (echo)
        t = queue_bytes(t, request);
    // With both faults on, gap wins and only its count goes down.
    if (fault_now(Fault::pieces) || fault_now(Fault::gap)) {
        const bool long_gap = fault_now(Fault::gap);
        fault_used(long_gap ? Fault::gap : Fault::pieces);
        // The division rounds down and the last piece takes the rest: 35 bytes go out as 11, 11
        // and 13.
        const std::size_t third = reply.size() / 3;
        const std::vector<std::uint8_t> a(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(third));
        const std::vector<std::uint8_t> b(reply.begin() + static_cast<std::ptrdiff_t>(third),
                                          reply.begin() + static_cast<std::ptrdiff_t>(2 * third));
        const std::vector<std::uint8_t> c(reply.begin() + static_cast<std::ptrdiff_t>(2 * third), reply.end());
        t = queue_bytes(t, a);
        // Only the first gap can be the long one; the second is 60 ms under either fault.
        t = queue_bytes(t + (long_gap ? kLongGapUs : kPieceGapUs), b);
        t = queue_bytes(t + kPieceGapUs, c);
    } else {
        t = queue_bytes(t, reply);
    }
    ++bd.replies;
    bd.watching = true;
    // The new serial retires any poll still pending for an earlier reply.
    ++bd.watch_serial;
    // A running chain will reach the new entries by itself. Otherwise the first pass runs here,
    // and in fast mode without gaps it writes everything before answer returns.
    if (!bd.draining) {
        bd.draining = true;
        drain_queue();
    }
}

// Takes one whole request: settles the books on the previous reply, hands the outputs or burner
// setup to the model, and answers last, so that the reply is built after the model has the new
// outputs.
void on_frame(const std::vector<std::uint8_t> &f)
{
    const std::uint8_t type = f[1];
    bd.frames[type] += 1;
    bd.last_frame[type] = f;
    const std::int64_t now = clock_monotonic_us();
    // Must be tested before answer queues anything: bytes found here can only belong to an earlier
    // answer.
    if (!bd.queue.empty())
        ++bd.overlaps;
    if (bd.watching) { // the panel asked again before reading the whole reply
        ++bd.lost;
        bd.watching = false;
    }
    // Requests of every type are timed, not type 0 alone. Zero means that there is no earlier
    // request to measure from, so the first one after a start or a reset gives no interval.
    if (bd.last_request_us != 0) {
        const std::int64_t d = now - bd.last_request_us;
        // The first interval sets both limits; otherwise the initial 0 would stay the minimum for
        // good.
        if (bd.intervals == 0 || d < bd.interval_min)
            bd.interval_min = d;
        if (bd.intervals == 0 || d > bd.interval_max)
            bd.interval_max = d;
        ++bd.intervals;
        bd.interval_sum += static_cast<double>(d);
        bd.interval_sq += static_cast<double>(d) * static_cast<double>(d);
    }
    bd.last_request_us = now;
    // 19 bytes are 3 ahead of the payload, 14 of payload and 2 behind it. A type-0 request of
    // another length is still counted and answered but leaves the outputs as they were.
    if (type == 0 && f.size() == 19) {
        oven::Outputs o;
        o.relay = {f[3], f[4], f[5]};
        // The two burner command bytes lie apart in the request, and the first of the pair is the
        // later one, f[12].
        o.burner_command = {f[12], f[6]};
        o.buzzer_setting = f[7];
        o.buzzer_command = f[8];
        ++bd.buzzer_counts[f[8]];
        ++bd.output_requests;
        // Bit 13, for example, is bit 5 of relay[1], the wash pump in kOutputNames.
        for (std::size_t bit = 0; bit < bd.output_counts.size(); ++bit)
            if (o.relay[bit / 8] & (1u << (bit % 8)))
                ++bd.output_counts[bit];
        o.fan_command = f[9];
        o.indicator_bits = f[11];
        o.burner_fan_speed = {f[13], f[14], f[15], f[16]};
        bd.outputs = o;
        oven::apply_outputs(o);
    } else if (type >= 1 && type <= 4 && f.size() == 13) {
        // Type 1 sets up burner 0 and type 4 burner 3; the 8 payload bytes start behind the three
        // leading ones.
        oven::apply_burner_setup(type - 1, f.data() + 3);
    }
    answer(f);
}

void on_bytes(const std::uint8_t *data, std::size_t size)
{
    // The board's firmware and boot loader take the programmer's bytes first.
    std::vector<std::uint8_t> normal;
    // Bytes that the firmware or boot loader keeps for itself never reach the frame reader, nor do
    // they move last_rx_us.
    boot_loader_receive(data, size, normal);
    if (normal.empty())
        return;
    const std::int64_t now = clock_monotonic_us();
    // After more than 50 ms of quiet a half-received request is dropped; its bytes would otherwise
    // be joined to the start of the next one.
    if (now - bd.last_rx_us > kStaleUs)
        bd.reader.clear();
    bd.last_rx_us = now;
    bd.reader.feed(normal.data(), normal.size(), on_frame);
}

// Output names of the three output bytes, bit 0 first.
constexpr std::array<std::array<const char *, 7>, 3> kOutputNames = {{
    {"chamber-heat-a", "boiler-heat-a", "chamber-heat-b", "boiler-heat-b", "timed", "fan-high", "condenser"},
    {"humidifier", "drain", "damper", "fill", "lamp", "wash-pump", "wash-water"},
    {"fan-forward", "detergent", "fan-low", "descaler", "fan-reverse", "cavity-reset", "boiler-reset"},
}};

// Gives the raw bytes in hex, then the names of the outputs that are on. Bit 7 of each output byte
// has no name, so it shows only in the hex.
std::string describe_outputs()
{
    const oven::Outputs &o = bd.outputs;
    char text[256];
    std::snprintf(text, sizeof text,
                  "outputs=%02X,%02X,%02X burner=%02X,%02X buzzer-setting=%u buzzer=%u fan=%02X indicator=%02X "
                  "burner-fans=%u,%u,%u,%u on=",
                  o.relay[0], o.relay[1], o.relay[2], o.burner_command[0], o.burner_command[1], o.buzzer_setting,
                  o.buzzer_command, o.fan_command, o.indicator_bits, o.burner_fan_speed[0], o.burner_fan_speed[1],
                  o.burner_fan_speed[2], o.burner_fan_speed[3]);
    std::string out = text;
    bool any = false;
    for (std::size_t byte = 0; byte < 3; ++byte)
        for (std::size_t bit = 0; bit < 7; ++bit)
            if (o.relay[byte] & (1u << bit)) {
                out += any ? "," : "";
                out += kOutputNames[byte][bit];
                any = true;
            }
    if (!any)
        out += "none";
    return out;
}

std::string cmd_outputs(const SimArgs &a)
{
    // Both are cleared together, so that no output's count can exceed the number of requests it is
    // compared with.
    if (a.size() == 2 && a[1] == "reset") {
        bd.output_requests = 0;
        bd.output_counts.fill(0);
        return "ok";
    }
    if (a.size() != 1)
        return "error usage: relay-outputs [reset]";
    std::string out = "ok requests=" + std::to_string(bd.output_requests);
    // Seven names a byte, but the counts are laid out eight to a byte: drain, bit 1 of the second
    // byte, is count 9. Counts 7, 15 and 23 have no name and are not listed.
    for (std::size_t byte = 0; byte < kOutputNames.size(); ++byte)
        for (std::size_t bit = 0; bit < kOutputNames[byte].size(); ++bit)
            out += std::string(" ") + kOutputNames[byte][bit] + "=" + std::to_string(bd.output_counts[byte * 8 + bit]);
    return out;
}

std::string cmd_frames(const SimArgs &a)
{
    // Clears the counts kept in bd and the stored requests, so relay-last finds nothing until the
    // next request. The bad CRC, skipped byte and hang-up figures belong to the reader and the
    // port and run on.
    if (a.size() == 2 && a[1] == "reset") {
        bd.frames.fill(0);
        bd.last_frame.clear();
        bd.replies = 0;
        return "ok";
    }
    std::uint64_t total = 0;
    std::string per_type;
    for (std::size_t t = 0; t < bd.frames.size(); ++t) {
        total += bd.frames[t];
        if (bd.frames[t] != 0)
            per_type += " t" + std::to_string(t) + "=" + std::to_string(bd.frames[t]);
    }
    return "ok total=" + std::to_string(total) + per_type + " replies=" + std::to_string(bd.replies) +
           " bad-crc=" + std::to_string(bd.reader.bad_crc()) + " skipped=" + std::to_string(bd.reader.skipped_bytes()) +
           " hang-ups=" + std::to_string(relay_port_hang_ups());
}

std::string cmd_timing(const SimArgs &a)
{
    if (a.size() == 2 && a[1] == "reset") {
        // Without this the pause around the reset would be counted as the first new interval.
        bd.last_request_us = 0;
        bd.intervals = 0;
        bd.interval_sum = bd.interval_sq = 0;
        bd.interval_min = bd.interval_max = 0;
        bd.taken = bd.lost = bd.overlaps = 0;
        return "ok";
    }
    const double n = static_cast<double>(bd.intervals);
    const double mean = n > 0 ? bd.interval_sum / n : 0;
    // Sample variance from the two sums: intervals of 100 and 104 give (20816 - 2 * 102 * 102) / 1
    // = 8, a deviation of about 2.83. Rounding can push nearly equal intervals slightly below
    // zero, where sqrt would return NaN, hence the max.
    const double var = n > 1 ? std::max(0.0, (bd.interval_sq - n * mean * mean) / (n - 1)) : 0;
    char text[256];
    std::snprintf(text, sizeof text,
                  "ok intervals=%llu mean-us=%.0f stddev-us=%.0f min-us=%lld max-us=%lld taken=%llu lost=%llu "
                  "overlaps=%llu",
                  static_cast<unsigned long long>(bd.intervals), mean, std::sqrt(var),
                  static_cast<long long>(bd.interval_min), static_cast<long long>(bd.interval_max),
                  static_cast<unsigned long long>(bd.taken), static_cast<unsigned long long>(bd.lost),
                  static_cast<unsigned long long>(bd.overlaps));
    return text;
}

std::string cmd_fault(const SimArgs &a)
{
    if (a.size() == 2 && a[1] == "clear") {
        faults.clear();
        return "ok";
    }
    if (a.size() == 1) {
        std::string out = "ok";
        // fault_now comes first, so faults[] here only meets entries that exist. A fault that is
        // on for good is listed as -1.
        for (const FaultInfo &fi : kFaults)
            if (fault_now(fi.fault))
                out += std::string(" ") + fi.name + "=" + std::to_string(faults[fi.fault]);
        return out;
    }
    if (a.size() != 3)
        return "error usage: relay-fault NAME on|off|COUNT, relay-fault clear, relay-fault";
    for (const FaultInfo &fi : kFaults) {
        if (a[1] != fi.name)
            continue;
        // Negative numbers are refused below, so -1 can only come from the word "on"; a count of 0
        // is the same as off.
        long count;
        if (a[2] == "on")
            faults[fi.fault] = -1;
        else if (a[2] == "off")
            faults[fi.fault] = 0;
        else if (sim_number(a[2], count) && count >= 0)
            faults[fi.fault] = count;
        else
            return "error usage: relay-fault NAME on|off|COUNT";
        return "ok";
    }
    return "error unknown fault '" + a[1] + "'";
}

std::string cmd_key(const SimArgs &a)
{
    long code, ms = 300;
    if (a.size() < 2 || a.size() > 3 || !sim_number(a[1], code) || code < 0 || code > 255 ||
        (a.size() == 3 && (!sim_number(a[2], ms) || ms < 0)))
        return "error usage: board-key CODE [MS]";
    bd.key = static_cast<std::uint8_t>(code);
    // The hold runs in program time from now: 500 ms set at 2000000 us ends at 2500000. Code 0
    // gets an expiry as well, which key_now ignores because it tests the key first.
    bd.key_until_us = clock_monotonic_us() + ms * 1000;
    return "ok";
}

std::string cmd_board(const SimArgs &a)
{
    long v;
    if (a.size() == 3 && a[1] == "pace" && (a[2] == "line" || a[2] == "fast")) {
        // Applies to answers queued from now on; bytes already in the queue keep their due times.
        bd.paced = a[2] == "line";
        return "ok";
    }
    if (a.size() == 3 && a[1] == "ack" && (a[2] == "on" || a[2] == "off")) {
        bd.setup_ack = a[2] == "on";
        return "ok";
    }
    if (a.size() == 3 && sim_number(a[2], v) && v >= 0) {
        // Each branch checks its own range, so a known name with too large a value ends in the
        // usage error too, and nothing is changed.
        if (a[1] == "status" && v <= 255) bd.status_byte = static_cast<std::uint8_t>(v);
        else if (a[1] == "revision" && v <= 255) firmware_set_revision(static_cast<std::uint16_t>(v));
        else if (a[1] == "inverter-word" && v <= 0xffff) bd.inverter_word = static_cast<std::uint16_t>(v);
        else if (a[1] == "inverter-value" && v <= 0xffff) bd.inverter_value = static_cast<std::uint16_t>(v);
        else return "error usage: relay-board status|revision|inverter-word|inverter-value N";
        // Both values are passed whichever name was given, the other one as last stored.
        inverters::set_identification(bd.inverter_word, bd.inverter_value);
        return "ok";
    }
    return "error usage: relay-board pace line|fast, relay-board ack on|off, relay-board "
           "status|revision|inverter-word|inverter-value N";
}

// Initialising this constant is what runs the registration, before main; its value is not used.
const bool registered = [] {
    // The receiver is set in a start callback and not here, because the order in which the static
    // objects of different source files are initialised is not fixed.
    sim_at_start([] { relay_port_set_receiver(on_bytes); });
    sim_register_command("relay board", "relay-status",
                         "relay-status: the last outputs request: output bytes, burner commands, buzzer, fan, "
                         "indicator bits, burner fan speeds and the names of the outputs on",
                         [](const SimArgs &) { return "ok " + describe_outputs(); });
    sim_register_command("relay board", "relay-frames",
                         "relay-frames [reset]: requests counted by type (tN=count), replies sent, frames with a "
                         "bad CRC, bytes skipped and hang-ups of the line",
                         cmd_frames);
    sim_register_command("relay board", "relay-buzzer",
                         "relay-buzzer [reset]: output requests counted by their buzzer command (bN=count, "
                         "commands other than 0)",
                         [](const SimArgs &a) {
                             if (a.size() == 2 && a[1] == "reset") {
                                 bd.buzzer_counts.fill(0);
                                 return std::string("ok");
                             }
                             std::string out = "ok";
                             for (std::size_t c = 1; c < bd.buzzer_counts.size(); ++c)
                                 if (bd.buzzer_counts[c] != 0)
                                     out += " b" + std::to_string(c) + "=" + std::to_string(bd.buzzer_counts[c]);
                             return out;
                         });
    sim_register_command("relay board", "relay-outputs",
                         "relay-outputs [reset]: outputs requests since the last reset (requests=N) and, for "
                         "each output, how many of them switched it on (name=count)",
                         cmd_outputs);
    sim_register_command("relay board", "relay-last", "relay-last TYPE: the last request of that type, in hex",
                         [](const SimArgs &a) {
                             long t;
                             if (a.size() != 2 || !sim_number(a[1], t))
                                 return std::string("error usage: relay-last TYPE");
                             auto it = bd.last_frame.find(static_cast<int>(t));
                             if (it == bd.last_frame.end())
                                 return std::string("error no request of that type");
                             return "ok " + hex(it->second);
                         });
    sim_register_command("relay board", "relay-reply", "relay-reply: the last reply sent, in hex (the echo not included)",
                         [](const SimArgs &) {
                             if (bd.last_reply.empty())
                                 return std::string("error no reply sent");
                             return "ok " + hex(bd.last_reply);
                         });
    sim_register_command("relay board", "relay-timing",
                         "relay-timing [reset]: time between requests (program us: mean, stddev, min, max), "
                         "replies the panel read whole before its next request (taken) or not (lost), and "
                         "requests that came while a reply was still going out (overlaps)",
                         cmd_timing);
    sim_register_command("relay board", "relay-fault",
                         "relay-fault NAME on|off|COUNT: a line or board fault, on, off or for the next COUNT "
                         "answers: silence, bad-crc, bad-start, no-echo, pieces (gaps under 200 ms), gap (over "
                         "200 ms), long-length (length byte too large), trailing (bytes after the reply), hangup "
                         "(the line closed while the panel awaits the answer, then opened anew); "
                         "relay-fault clear; relay-fault lists those on",
                         cmd_fault);
    sim_register_command("relay board", "relay-board",
                         "relay-board pace line|fast (9600 baud pacing or one write, the default) | ack on|off "
                         "(type-2 answers to setup requests) | status N | revision N | inverter-word N | "
                         "inverter-value N",
                         cmd_board);
    sim_register_command("relay board", "board-key", "board-key CODE [MS]: the relay board's key CODE held for MS program ms "
                                      "(default 300); board-key 0 releases; a hold of 3000 or more is a long press",
                         cmd_key);
    sim_register_command("relay board", "board-key-hold", "board-key-hold CODE: the relay board's key CODE held until board-key 0",
                         [](const SimArgs &a) {
        long code;
        if (a.size() != 2 || !sim_number(a[1], code) || code < 0 || code > 255)
            return std::string("error usage: board-key-hold CODE");
        bd.key = static_cast<std::uint8_t>(code);
        // Zero switches off the expiry check in key_now. A later board-key overwrites both the
        // code and this time, which is how the hold ends.
        bd.key_until_us = 0;
        return std::string("ok");
    });
    return true;
}();

} // namespace
