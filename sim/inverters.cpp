// inverters.cpp - two motor inverters with their registers, their faults and
// a count of what the panel asked of them.
//
// Function 3 reads registers (register 1 answers the two identification
// words), function 6 writes one and echoes the request; any other function
// gets the Modbus exception "illegal function". A drive can be absent, answer
// the next N requests with an exception or not at all, or acknowledge writes
// without taking the value (a register that will not hold it).
#include "inverters.h"

#include "sim_core.h"

#include <array>
#include <map>
#include <string>

namespace inverters {
namespace {

struct Drive {
    bool present;
    // A register never set has no entry until it is looked up; the lookup with [] then creates it
    // as 0, so unset registers read as 0.
    std::map<std::uint16_t, std::uint16_t> registers;
    long exceptions = 0;  // -1 always, N > 0 the next N requests
    long silent = 0;      // the same, for no answer at all
    bool keep_values = false;
    std::uint64_t reads = 0, writes = 0;
};
std::array<Drive, 2> drives{{{true, {}}, {false, {}}}};
// Shared by both drives and kept apart from their register maps, so a write to register 1 is
// stored but does not change what function 3 answers for it.
std::uint16_t ident_word = 0x9d;
std::uint16_t ident_value = 0;

constexpr std::uint8_t kRead = 3;
constexpr std::uint8_t kWrite = 6;
constexpr std::uint8_t kIllegalFunction = 1;
constexpr std::uint8_t kDeviceFailure = 4;

// Tells whether a fault applies to this request and uses up one of its count: 2 gives true, true,
// then false, while -1 is never decremented and stays on. Call it once per request, since asking
// spends the count.
bool use(long &count)
{
    if (count == 0)
        return false;
    if (count > 0)
        --count;
    return true;
}

std::uint8_t hi(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }
std::uint8_t lo(std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xff); }

Drive *drive_arg(const std::string &text)
{
    long n;
    if (!sim_number(text, n) || n < 1 || n > 2)
        return nullptr;
    return &drives[static_cast<std::size_t>(n - 1)];
}

bool count_arg(const SimArgs &a, std::size_t at, long &count)
{
    // With no argument the fault is switched on for good, so "inverter 1 silent" means the same as
    // "inverter 1 silent on".
    count = -1;
    if (a.size() <= at)
        return true;
    if (a[at] == "on")
        return true;
    if (a[at] == "off") {
        count = 0;
        return true;
    }
    // A typed negative number is refused, which leaves "on" or a missing argument as the ways to
    // get -1.
    return sim_number(a[at], count) && count >= 0;
}

std::string cmd_inverter(const SimArgs &a)
{
    const char *usage = "error usage: inverter N present|absent | inverter N reg REG [VALUE] | inverter N "
                        "exception|silent on|off|COUNT | inverter N keep-values on|off | inverter N counts [reset]";
    if (a.size() < 3)
        return usage;
    Drive *d = drive_arg(a[1]);
    if (!d)
        return usage;
    const std::string &what = a[2];
    if (a.size() == 3 && (what == "present" || what == "absent")) {
        d->present = what == "present";
        return "ok";
    }
    if (what == "reg" && (a.size() == 4 || a.size() == 5)) {
        long reg, value;
        if (!sim_number(a[3], reg) || reg < 0 || reg > 0xffff)
            return usage;
        if (a.size() == 4)
            return "ok " + std::to_string(d->registers[static_cast<std::uint16_t>(reg)]);
        // Signed and unsigned notations are both accepted: -1 is stored as 0xffff, the same word
        // as 65535.
        if (!sim_number(a[4], value) || value < -32768 || value > 0xffff)
            return usage;
        d->registers[static_cast<std::uint16_t>(reg)] = static_cast<std::uint16_t>(value);
        return "ok";
    }
    if ((what == "exception" || what == "silent") && a.size() <= 4) {
        long count;
        if (!count_arg(a, 3, count))
            return usage;
        (what == "exception" ? d->exceptions : d->silent) = count;
        return "ok";
    }
    if (what == "keep-values" && a.size() == 4 && (a[3] == "on" || a[3] == "off")) {
        d->keep_values = a[3] == "on";
        return "ok";
    }
    if (what == "counts" && a.size() <= 4) {
        // The reply is built before the reset, so it carries the counts that are being cleared.
        const std::string out = "ok reads=" + std::to_string(d->reads) + " writes=" + std::to_string(d->writes);
        if (a.size() == 4 && a[3] == "reset")
            d->reads = d->writes = 0;
        return out;
    }
    return usage;
}

const bool registered = [] {
    sim_register_command("inverters", "inverter",
                         "inverter N present|absent (drive 1 is present at start, drive 2 absent) | inverter N reg "
                         "REG [VALUE]: read or set a register | inverter N exception|silent on|off|COUNT: answer "
                         "with a Modbus exception, or not at all | inverter N keep-values on|off: writes "
                         "acknowledged but not taken | inverter N counts [reset]: reads and writes asked of it",
                         cmd_inverter);
    return true;
}();

} // namespace

void set_identification(std::uint16_t word, std::uint16_t value)
{
    ident_word = word;
    ident_value = value;
}

std::vector<std::uint8_t> answer(const std::uint8_t *request, std::size_t size)
{
    // Bytes 0 to 5 are read below and a write echoes all six, so a shorter request must stop here.
    if (size < 6 || request[0] < 1 || request[0] > 2)
        return {};
    Drive &d = drives[static_cast<std::size_t>(request[0] - 1)];
    // The presence test comes first, so an absent drive does not spend its silent count. Requests
    // dropped here are not counted as reads or writes either.
    if (!d.present || use(d.silent))
        return {};
    const std::uint8_t address = request[0];
    const std::uint8_t function = request[1];
    const auto reg = static_cast<std::uint16_t>((request[2] << 8) | request[3]);
    const auto word = static_cast<std::uint16_t>((request[4] << 8) | request[5]);
    // Counted before the exception check, so a refused request still shows in the counts.
    if (function == kRead)
        ++d.reads;
    else if (function == kWrite)
        ++d.writes;
    if (use(d.exceptions))
        return {address, static_cast<std::uint8_t>(function | 0x80), kDeviceFailure};
    if (function == kRead) {
        std::vector<std::uint8_t> out{address, kRead};
        if (reg == 1) {
            out.insert(out.end(), {4, hi(ident_word), lo(ident_word), hi(ident_value), lo(ident_value)});
            return out;
        }
        // A quantity outside 1 to 8 is answered as one register. The byte count is twice the
        // quantity: 3 registers give 6.
        const std::uint16_t count = word >= 1 && word <= 8 ? word : 1;
        out.push_back(static_cast<std::uint8_t>(2 * count));
        for (std::uint16_t k = 0; k < count; ++k) {
            // The cast wraps the address, so a read running past 0xffff goes on at register 0.
            const std::uint16_t v = d.registers[static_cast<std::uint16_t>(reg + k)];
            out.push_back(hi(v));
            out.push_back(lo(v));
        }
        return out;
    }
    if (function == kWrite) {
        // With keep_values set the echo below is unchanged, so only reading the register back
        // shows that the old value stayed.
        if (!d.keep_values)
            d.registers[reg] = word;
        return {request, request + 6};
    }
    return {address, static_cast<std::uint8_t>(function | 0x80), kIllegalFunction};
}

} // namespace inverters
