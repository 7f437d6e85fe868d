// panel_keys.cpp - the panel's rotary encoder and keys device.
//
// Both are the device stand-ins of the root ("/dev/encoder", "/dev/keys"):
// the encoder's record collects movement that the panel's next read takes;
// the keys record holds the code of the key held (0 none). A key tap is let
// go only after the panel has read the key at least twice, so no tap is lost
// to a slow pass, whatever the machine's speed. (The relay board's own keys
// are the relay board model's "key" commands.)
#include "sim_core.h"

#include "platform/clock.h"
#include "platform/device.h"

#include <cstdint>
#include <string>

namespace {

constexpr long kUnitsPerStep = 3;

DeviceStandin *encoder = nullptr;
DeviceStandin *keys = nullptr;
bool tap_pending = false;
std::uint64_t tap_reads_at_press = 0;

bool map_devices()
{
    if (!encoder)
        encoder = dev_map_standin(sim_path("/dev/encoder"));
    if (!keys)
        keys = dev_map_standin(sim_path("/dev/keys"));
    return encoder && keys;
}

std::uint64_t key_reads() { return __atomic_load_n(&keys->request_count[1], __ATOMIC_SEQ_CST); }

void set_key(long code)
{
    __atomic_store_n(&keys->value, static_cast<std::int32_t>(code), __ATOMIC_SEQ_CST);
}

void release_tapped_key()
{
    if (tap_pending && keys && key_reads() >= tap_reads_at_press + 2) {
        set_key(0);
        tap_pending = false;
    }
}

std::string turn(const SimArgs &args, long units_per_count)
{
    long count = 0;
    if (args.size() != 2 || !sim_number(args[1], count) || count < -300 || count > 300)
        return "error usage: " + args[0] + " N (-300 to 300)";
    if (!map_devices())
        return std::string("error no encoder or keys device in the root");
    __atomic_fetch_add(&encoder->value, static_cast<std::int32_t>(count * units_per_count), __ATOMIC_SEQ_CST);
    return std::string("ok");
}

std::string key_command(const SimArgs &args, bool tap)
{
    long code = 0;
    if (args.size() != 2 || !sim_number(args[1], code) || code < 1 || code > 0x7fff)
        return "error usage: " + args[0] + " CODE (1-32767)";
    if (!map_devices())
        return std::string("error no encoder or keys device in the root");
    set_key(code);
    tap_pending = tap;
    tap_reads_at_press = key_reads();
    return std::string("ok");
}

const bool registered = [] {
    sim_at_start([] {
        (void)map_devices();
        sim_every(static_cast<std::int64_t>(20000 * clock_time_scale()), release_tapped_key); // 20 ms of real time
    });
    sim_register_command("encoder and keys", "encoder", "encoder STEPS: turns the encoder by STEPS detents (negative: back)",
                         [](const SimArgs &args) { return turn(args, kUnitsPerStep); });
    sim_register_command("encoder and keys", "encoder-units", "encoder-units N: turns the encoder by N raw units (3 a detent)",
                         [](const SimArgs &args) { return turn(args, 1); });
    sim_register_command("encoder and keys", "panel-key", "panel-key CODE: presses a key of the panel's keys device and lets it go once the panel has read it",
                         [](const SimArgs &args) { return key_command(args, true); });
    sim_register_command("encoder and keys", "panel-key-press", "panel-key-press CODE: presses a key of the panel's keys device and holds it",
                         [](const SimArgs &args) { return key_command(args, false); });
    sim_register_command("encoder and keys", "panel-key-release", "panel-key-release: lets the panel's key go", [](const SimArgs &) {
        if (!map_devices())
            return std::string("error no encoder or keys device in the root");
        set_key(0);
        tap_pending = false;
        return std::string("ok");
    });
    sim_register_command("encoder and keys", "panel-keys-state", "panel-keys-state: the panel key held, the panel's key reads, encoder units not yet read",
                         [](const SimArgs &) {
                             if (!map_devices())
                                 return std::string("error no encoder or keys device in the root");
                             return "ok " + std::to_string(__atomic_load_n(&keys->value, __ATOMIC_SEQ_CST)) + " " +
                                    std::to_string(key_reads()) + " " +
                                    std::to_string(__atomic_load_n(&encoder->value, __ATOMIC_SEQ_CST));
                         });
    return true;
}();

} // namespace
