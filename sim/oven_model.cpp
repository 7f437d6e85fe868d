// oven_model.cpp - chamber, core, boiler, quench probe, water, door, gas, fan,
// the washing agents' tanks, the sump and the boiler's scale.
//
// Rates are per second of program time, scaled by `oven-speed` so that long
// cycles can be run quickly. Every number is a plausible oven, not a measured
// one: what matters is that each output moves what it drives, that the level
// probes switch in their order (lowest < heating < upper) without chatter, and
// that every fault a test can switch on has the effect the panel must detect.
#include "oven_model.h"

#include "sim_core.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace oven {
namespace {

// Input bits of the panel's view.
constexpr std::uint16_t IN_DETERGENT_MISSING = 1u << 0;
constexpr std::uint16_t IN_DOOR_CLOSED = 1u << 1;
constexpr std::uint16_t IN_CAVITY_LOCKOUT = 1u << 3;
constexpr std::uint16_t IN_FAN = 1u << 6;
constexpr std::uint16_t IN_LEVEL_UPPER = 1u << 10;
constexpr std::uint16_t IN_LEVEL_HEATING = 1u << 11;
constexpr std::uint16_t IN_BOILER_LOCKOUT = 1u << 12;
constexpr std::uint16_t IN_LEVEL_LOWEST = 1u << 15;
// Flame inputs of burners 1 to 4.
constexpr std::array<std::uint16_t, 4> kFlameBit = {1u << 13, 1u << 14, 1u << 8, 1u << 9};
// The output bit (byte 0) each burner fires with: 1 chamber B, 2 boiler B, 3 chamber A, 4 boiler A.
constexpr std::array<std::uint8_t, 4> kBurnerOutput = {0x04, 0x08, 0x01, 0x02};

constexpr double kAmbient = 20.0;
constexpr double kWaterIn = 15.0;
// Water level thresholds, percent of the boiler.
constexpr double kLevelLowest = 10.0;
constexpr double kLevelHeating = 30.0;
constexpr double kLevelUpper = 70.0;
constexpr double kFillRate = 2.5;   // %/s
constexpr double kDrainRate = 4.0;  // %/s
constexpr double kBoilOff = 0.08;   // %/s per heating stage while boiling
// A fully scaled boiler (scale 1) drains at this fraction of the clean rate.
constexpr double kScaledDrain = 0.15;
constexpr double kDetergentRate = 0.5; // tank %/s while its pump runs
constexpr double kDescalerRate = 0.5;  // tank %/s while its pump runs
constexpr double kDescalerInflow = 0.2; // boiler %/s the descaler pump adds
constexpr double kRinseInflow = 0.2;    // sump litres/s through the rinse valve
constexpr double kSumpDrain = 0.1;      // sump litres/s through the chamber drain
constexpr double kSumpMax = 5.0;

enum Slot { ELECTRONICS, AUX, CORE1, CORE2, CORE3, CORE4, CHAMBER, BOILER, QUENCH, SLOTS };

struct Pin {
    bool pinned = false;
    bool missing = false;
    double celsius = 0;
};

struct Model {
    Outputs out;
    double speed = 1.0;
    double chamber = 25.0;
    std::array<double, 4> core{20.0, 20.0, 20.0, 20.0};
    double boiler = 20.0;
    double quench = 20.0;
    double electronics = 35.0;
    double aux = 20.0;
    double humidity = 0.0;     // 0 dry to 1 saturated
    double water = 0.0;        // percent
    double detergent = 100.0;  // percent of the tank
    double descaler = 100.0;   // percent of the descaler tank
    double scale = 0.0;        // boiler scale: 0 clean, 1 heavily scaled
    double scale_rate = 0.05;  // scale added per hour of boiler heating
    double agent = 0.0;        // descaler in the boiler, percent of the boiler's volume
    double sump = 0.0;         // water in the chamber's sump, litres
    // Cumulated run time of the washing loads, seconds.
    double detergent_pump_s = 0, descaler_pump_s = 0, wash_pump_s = 0, rinse_s = 0;
    double damper = 0.0;       // 0 closed, 1 open
    bool door_closed = true;
    bool steaming = false;
    bool fan_feedback = false; // input 6 follows the fan (a running feedback), else it stays 0
    bool fill_dead = false;
    bool drain_dead = false;
    // Level probes as the board reports them, switched with a little hysteresis.
    bool lowest = false, heating = false, upper = false;
    std::array<std::uint8_t, 4> ignition_speed{50, 50, 50, 50}; // units of 30 rpm
    std::array<double, 4> flame_delay{};                        // s of ignition so far
    std::array<bool, 4> flame{};
    std::array<int, 4> lockout{};                               // 0 off, 1 on, 2 until reset
    std::array<Pin, SLOTS> pins{};
    std::array<std::optional<bool>, 16> forced{};               // input overrides
    std::array<double, 4> core_lag{500, 600, 700, 800};         // s
    std::array<double, 4> core_offset{0.0, 0.3, -0.3, 0.6};     // °C
};
Model m;

bool out_on(int byte, std::uint8_t mask) { return (m.out.relay[static_cast<std::size_t>(byte)] & mask) != 0; }

int burner_state(int b)
{
    switch (b) {
    case 0: return (m.out.burner_command[0] >> 2) & 0x07;
    case 1: return (m.out.burner_command[0] >> 5) & 0x07;
    case 2: return m.out.burner_command[1] & 0x07;
    default: return (m.out.burner_command[1] >> 3) & 0x07;
    }
}

// How much one heating output delivers now: an electric stage when its burner
// is idle, a flame when the burner sequencer runs.
bool heats(int b)
{
    if (!out_on(0, kBurnerOutput[static_cast<std::size_t>(b)]))
        return false;
    return burner_state(b) == 0 ? true : m.flame[static_cast<std::size_t>(b)];
}

void step_burners(double dt)
{
    for (int b = 0; b < 4; ++b) {
        const auto i = static_cast<std::size_t>(b);
        const int state = burner_state(b);
        const bool cavity = b == 0 || b == 2;
        const bool reset = cavity ? out_on(2, 0x20) : out_on(2, 0x40);
        if (m.lockout[i] == 2 && reset)
            m.lockout[i] = 0;
        const bool firing = out_on(0, kBurnerOutput[i]) && state >= 2 && state != 5 && m.lockout[i] == 0;
        if (!firing) {
            m.flame_delay[i] = 0;
            m.flame[i] = false;
            continue;
        }
        m.flame_delay[i] += dt;
        if (m.flame_delay[i] >= 1.0)
            m.flame[i] = true;
    }
}

double set_level(bool &probe, double water, double threshold)
{
    // 1 % of hysteresis: a probe never chatters while the level moves one way.
    if (!probe && water >= threshold + 0.5)
        probe = true;
    else if (probe && water < threshold - 0.5)
        probe = false;
    return water;
}

void step_water(double dt)
{
    const bool fill = out_on(1, 0x08) && !m.fill_dead;
    const bool drain = out_on(1, 0x02) && !m.drain_dead;
    double rate = 0;
    if (fill)
        rate += kFillRate;
    // Scale narrows the drain: a scaled boiler drains slowly.
    const double drain_rate = kDrainRate * (1.0 - (1.0 - kScaledDrain) * m.scale);
    if (drain)
        rate -= fill ? std::min(kFillRate, drain_rate) : drain_rate; // both open: rinsing
    const int stages = (out_on(0, 0x02) ? 1 : 0) + (out_on(0, 0x08) ? 1 : 0);
    if (m.steaming)
        rate -= kBoilOff * std::max(stages, 1);
    if (fill && m.water > 0.0) // fresh water cools the boiler
        m.boiler += (kWaterIn - m.boiler) * std::min(1.0, kFillRate * dt / std::max(m.water, 5.0));
    const double before = m.water;
    m.water = std::clamp(m.water + rate * dt, 0.0, 100.0);
    // What leaves takes its share of the descaler with it; fresh water dilutes it.
    if (m.water < before)
        m.agent = before > 0.0 ? m.agent * m.water / before : 0.0;
    set_level(m.lowest, m.water, kLevelLowest);
    set_level(m.heating, m.water, kLevelHeating);
    set_level(m.upper, m.water, kLevelUpper);
}

void step_boiler(double dt)
{
    const bool b_stage = heats(1);
    const bool a_stage = heats(3);
    const int stages = (b_stage ? 1 : 0) + (a_stage ? 1 : 0);
    const bool covered = m.water >= kLevelHeating;
    double rate = -(m.boiler - kAmbient) * 0.002;
    if (covered)
        rate += 0.9 * stages;
    else if (m.water > 0.0)
        rate += 0.3 * stages;
    m.boiler += rate * dt;
    m.steaming = stages > 0 && m.water > 0.0 && m.boiler >= 100.0;
    if (m.water > 0.0)
        m.boiler = std::min(m.boiler, 100.0); // boiling: the heat goes into steam
    else
        m.boiler = std::min(m.boiler, 140.0);
}

void step_chamber(double dt)
{
    const int chamber_stages = (heats(0) ? 1 : 0) + (heats(2) ? 1 : 0);
    double loss = 0.004;
    if (!m.door_closed)
        loss += 0.02;
    loss += 0.004 * m.damper;
    double rate = 0.6 * chamber_stages - loss * (m.chamber - kAmbient);
    if (out_on(1, 0x01)) // humidifier spray
        rate -= 0.4 + 0.002 * std::max(m.chamber - kAmbient, 0.0);
    if (out_on(1, 0x40)) // the rinse water runs in
        rate += (40.0 - m.chamber) * 0.02;
    if (out_on(1, 0x20) && m.sump > 0.5) // the wash pump sprays the sump's water
        rate += (40.0 - m.chamber) * 0.02;
    if (m.steaming) // steam heats the chamber towards 100 °C
        rate += (100.0 - m.chamber) * 0.03;
    m.chamber += rate * dt;

    double h_target = 0.05;
    if (m.steaming)
        h_target = 1.0;
    else if (out_on(1, 0x01) && m.chamber > 100.0)
        h_target = 0.7;
    double h_tau = 60.0;
    if (!m.door_closed || m.damper > 0.5)
        h_tau = 15.0;
    m.humidity += (h_target - m.humidity) * std::min(1.0, dt / h_tau);

    for (std::size_t i = 0; i < 4; ++i)
        m.core[i] += (m.chamber + m.core_offset[i] - m.core[i]) * std::min(1.0, dt / m.core_lag[i]);

    // The quench probe sits in the drain: it follows the steam, the condenser valve cools it.
    double q_target = 25.0 + 75.0 * m.humidity;
    double q_tau = 20.0;
    if (out_on(0, 0x40)) {
        q_target = 18.0;
        q_tau = 5.0;
    }
    m.quench += (q_target - m.quench) * std::min(1.0, dt / q_tau);
    m.aux += (kAmbient - m.aux) * std::min(1.0, dt / 300.0);
}

void step_damper()
{
    // The damper position as the panel shows it: 0x02 open, 0x03 moving (keeps its position).
    const std::uint8_t d = m.out.indicator_bits & 0x03;
    if (d == 0x02)
        m.damper = 1.0;
    else if (d == 0)
        m.damper = 0.0;
}

void step_washing(double dt)
{
    if (out_on(2, 0x02)) { // detergent pump
        m.detergent_pump_s += dt;
        m.detergent = std::max(0.0, m.detergent - kDetergentRate * dt);
    }
    if (out_on(2, 0x08)) { // descaler pump: the agent goes into the boiler while the tank holds some
        m.descaler_pump_s += dt;
        if (m.descaler > 0.0) {
            m.descaler = std::max(0.0, m.descaler - kDescalerRate * dt);
            const double in = std::min(kDescalerInflow * dt, 100.0 - m.water);
            m.water += in;
            m.agent += in;
        }
    }
    // The rinse valve fills the sump, the wash pump sprays from it, the drain empties it.
    if (out_on(1, 0x40)) {
        m.rinse_s += dt;
        m.sump = std::min(kSumpMax, m.sump + kRinseInflow * dt);
    }
    if (out_on(1, 0x20))
        m.wash_pump_s += dt;
    m.sump = std::max(0.0, m.sump - kSumpDrain * dt);
    // The boiler scales while it boils, and the agent dissolves the scale while it is hot.
    const bool heating = heats(1) || heats(3);
    if (heating && m.water > 0.0 && m.boiler >= 90.0)
        m.scale = std::min(1.0, m.scale + m.scale_rate * dt / 3600.0);
    if (m.water > 0.0 && m.agent > 0.0 && m.boiler >= 50.0)
        m.scale = std::max(0.0, m.scale - 2.0 * (m.agent / m.water) * dt / 60.0);
}

std::int16_t raw_of(double celsius)
{
    const double tenths = std::round(celsius * 10.0) + 200.0;
    return static_cast<std::int16_t>(std::clamp(tenths, -32768.0, 32766.0));
}

double slot_value(int s)
{
    switch (s) {
    case ELECTRONICS: return m.electronics;
    case AUX: return m.aux;
    case CORE1: case CORE2: case CORE3: case CORE4: return m.core[static_cast<std::size_t>(s - CORE1)];
    case CHAMBER: return m.chamber;
    case BOILER: return m.boiler;
    default: return m.quench;
    }
}

struct SlotName {
    const char *name;
    int first, last;
};
constexpr SlotName kSlotNames[] = {
    {"electronics", ELECTRONICS, ELECTRONICS}, {"aux", AUX, AUX}, {"core", CORE1, CORE4},
    {"core1", CORE1, CORE1}, {"core2", CORE2, CORE2}, {"core3", CORE3, CORE3}, {"core4", CORE4, CORE4},
    {"chamber", CHAMBER, CHAMBER}, {"boiler", BOILER, BOILER}, {"quench", QUENCH, QUENCH},
};

bool parse_double(const std::string &text, double &v)
{
    char *end = nullptr;
    v = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == '\0' && std::isfinite(v);
}

bool parse_on_off(const std::string &text, bool &v)
{
    if (text == "on" || text == "1") {
        v = true;
        return true;
    }
    if (text == "off" || text == "0") {
        v = false;
        return true;
    }
    return false;
}

std::string cmd_probe(const SimArgs &a)
{
    if (a.size() != 3)
        return "error usage: probe NAME CELSIUS|missing|model";
    for (const SlotName &sn : kSlotNames) {
        if (a[1] != sn.name)
            continue;
        Pin pin;
        if (a[2] == "missing") {
            pin.pinned = pin.missing = true;
        } else if (a[2] != "model") {
            double v;
            if (!parse_double(a[2], v) || v < -200 || v > 3000)
                return "error probe value must be degrees Celsius, 'missing' or 'model'";
            pin.pinned = true;
            pin.celsius = v;
        }
        for (int s = sn.first; s <= sn.last; ++s)
            m.pins[static_cast<std::size_t>(s)] = pin;
        return "ok";
    }
    return "error unknown probe '" + a[1] + "'";
}

std::string cmd_oven_set(const SimArgs &a)
{
    if (a.size() != 3)
        return "error usage: oven-set NAME VALUE";
    double v;
    if (!parse_double(a[2], v))
        return "error value must be a number";
    const std::string &n = a[1];
    if (n == "chamber") m.chamber = v;
    else if (n == "core") m.core.fill(v);
    else if (n == "boiler") m.boiler = v;
    else if (n == "quench") m.quench = v;
    else if (n == "electronics") m.electronics = v;
    else if (n == "water") m.water = std::clamp(v, 0.0, 100.0);
    else if (n == "detergent") m.detergent = std::clamp(v, 0.0, 100.0);
    else if (n == "descaler") m.descaler = std::clamp(v, 0.0, 100.0);
    else if (n == "scale") m.scale = std::clamp(v, 0.0, 1.0);
    else if (n == "scale-rate") m.scale_rate = std::clamp(v, 0.0, 1000.0);
    else if (n == "sump") m.sump = std::clamp(v, 0.0, kSumpMax);
    else if (n == "humidity") m.humidity = std::clamp(v, 0.0, 1.0);
    else if (n == "speed") {
        if (v <= 0 || v > 1000)
            return "error speed must be above 0 and at most 1000";
        m.speed = v;
    } else
        return "error unknown quantity '" + n + "'";
    if (n == "water") {
        m.lowest = m.water >= kLevelLowest;
        m.heating = m.water >= kLevelHeating;
        m.upper = m.water >= kLevelUpper;
    }
    return "ok";
}

std::string cmd_input(const SimArgs &a)
{
    long bit;
    if (a.size() != 3 || !sim_number(a[1], bit) || bit < 0 || bit > 15)
        return "error usage: input BIT on|off|toggle|model";
    auto &f = m.forced[static_cast<std::size_t>(bit)];
    if (a[2] == "model") {
        f.reset();
        return "ok";
    }
    if (a[2] == "toggle") {
        const bool now = (read().inputs >> bit) & 1u;
        f = !now;
        return "ok";
    }
    bool v;
    if (!parse_on_off(a[2], v))
        return "error usage: input BIT on|off|toggle|model";
    f = v;
    return "ok";
}

const bool registered = [] {
    sim_every(100000, [] { step(0.1); });
    sim_register_command("oven", "probe",
                         "probe NAME CELSIUS|missing|model: pin a probe (electronics, aux, core, core1..core4, "
                         "chamber, boiler, quench) to a temperature, make it missing, or give it back to the model",
                         cmd_probe);
    sim_register_command("oven", "oven-set",
                         "oven-set NAME VALUE: set the model's chamber, core, boiler, quench or electronics "
                         "temperature (C), water (boiler level %), detergent or descaler (tank %), scale (boiler "
                         "scale 0-1), scale-rate (scale per hour of boiling), sump (chamber sump, litres), humidity "
                         "(0-1) or speed (rate factor of the model)",
                         cmd_oven_set);
    sim_register_command("oven", "door", "door open|close: the oven door", [](const SimArgs &a) {
        if (a.size() != 2 || (a[1] != "open" && a[1] != "close"))
            return std::string("error usage: door open|close");
        m.door_closed = a[1] == "close";
        return std::string("ok");
    });
    sim_register_command("oven", "input",
                         "input BIT on|off|toggle|model: force an input bit as the panel reads it (1 = active; "
                         "0 detergent missing / end confirm, 1 door closed, 2 gas missing, 3 cavity lockout, 4 "
                         "boiler thermostat, 5 chamber thermostat, 6 fan, 7 water budget, 8/9/13/14 flames of "
                         "burners 3/4/1/2, 10 upper level, 11 heating level, 12 boiler lockout, 15 lowest level)",
                         cmd_input);
    sim_register_command("oven", "valve-dead", "valve-dead fill|drain on|off: a valve that opens without effect",
                         [](const SimArgs &a) {
                             bool v;
                             if (a.size() != 3 || (a[1] != "fill" && a[1] != "drain") || !parse_on_off(a[2], v))
                                 return std::string("error usage: valve-dead fill|drain on|off");
                             (a[1] == "fill" ? m.fill_dead : m.drain_dead) = v;
                             return std::string("ok");
                         });
    sim_register_command("oven", "burner-lockout",
                         "burner-lockout N on|off|once: lock burner N (1-4) out; 'once' lasts until the panel "
                         "pulses its reset output",
                         [](const SimArgs &a) {
                             long n;
                             if (a.size() != 3 || !sim_number(a[1], n) || n < 1 || n > 4)
                                 return std::string("error usage: burner-lockout N on|off|once");
                             int mode;
                             if (a[2] == "on") mode = 1;
                             else if (a[2] == "off") mode = 0;
                             else if (a[2] == "once") mode = 2;
                             else return std::string("error usage: burner-lockout N on|off|once");
                             m.lockout[static_cast<std::size_t>(n - 1)] = mode;
                             return std::string("ok");
                         });
    sim_register_command("oven", "fan-feedback",
                         "fan-feedback on|off: input 6 reports the fan running (on) or a thermal contact that "
                         "stays closed (off, the default)",
                         [](const SimArgs &a) {
                             bool v;
                             if (a.size() != 2 || !parse_on_off(a[1], v))
                                 return std::string("error usage: fan-feedback on|off");
                             m.fan_feedback = v;
                             return std::string("ok");
                         });
    sim_register_command("oven", "tank",
                         "tank detergent|descaler PERCENT|empty|full: the level of a washing agent's tank",
                         [](const SimArgs &a) {
                             if (a.size() != 3 || (a[1] != "detergent" && a[1] != "descaler"))
                                 return std::string("error usage: tank detergent|descaler PERCENT|empty|full");
                             double v;
                             if (a[2] == "empty")
                                 v = 0.0;
                             else if (a[2] == "full")
                                 v = 100.0;
                             else if (!parse_double(a[2], v) || v < 0.0 || v > 100.0)
                                 return std::string("error tank level must be 0 to 100, 'empty' or 'full'");
                             (a[1] == "detergent" ? m.detergent : m.descaler) = v;
                             return std::string("ok");
                         });
    sim_register_command("oven", "oven", "oven: the model's temperatures, water, humidity, door, damper and flames",
                         [](const SimArgs &) { return "ok " + describe(); });
    return true;
}();

} // namespace

void apply_outputs(const Outputs &outputs) { m.out = outputs; }

void apply_burner_setup(int burner, const std::uint8_t *payload)
{
    if (burner >= 0 && burner < 4)
        m.ignition_speed[static_cast<std::size_t>(burner)] = payload[0];
}

Reading read()
{
    Reading r;
    std::uint16_t n = 0;
    if (m.detergent <= 0.0)
        n |= IN_DETERGENT_MISSING;
    if (m.door_closed)
        n |= IN_DOOR_CLOSED;
    if (m.fan_feedback && (m.out.fan_command & 0x07) != 0)
        n |= IN_FAN;
    if (m.upper)
        n |= IN_LEVEL_UPPER;
    if (m.heating)
        n |= IN_LEVEL_HEATING;
    if (m.lowest)
        n |= IN_LEVEL_LOWEST;
    for (std::size_t b = 0; b < 4; ++b) {
        if (m.flame[b])
            n |= kFlameBit[b];
        if (m.lockout[b] != 0) {
            r.burner_status |= static_cast<std::uint8_t>(1u << b);
            n |= (b == 0 || b == 2) ? IN_CAVITY_LOCKOUT : IN_BOILER_LOCKOUT;
        }
        const int state = burner_state(static_cast<int>(b));
        if (state == 6)
            r.burner_fans[b] = m.out.burner_fan_speed[b];
        else if (state >= 1 && state <= 4 && m.lockout[b] == 0)
            r.burner_fans[b] = m.ignition_speed[b];
    }
    for (std::size_t bit = 0; bit < 16; ++bit)
        if (m.forced[bit].has_value())
            n = static_cast<std::uint16_t>(*m.forced[bit] ? n | (1u << bit) : n & ~(1u << bit));
    r.inputs = n;
    for (int s = 0; s < SLOTS; ++s) {
        const Pin &p = m.pins[static_cast<std::size_t>(s)];
        if (p.missing)
            r.probes[static_cast<std::size_t>(s)] = 0x7fff;
        else
            r.probes[static_cast<std::size_t>(s)] = raw_of(p.pinned ? p.celsius : slot_value(s));
    }
    return r;
}

void step(double dt_s)
{
    // Large speed factors are taken in small steps, so the lags stay stable.
    double left = dt_s * m.speed;
    while (left > 0) {
        const double dt = std::min(left, 0.5);
        left -= dt;
        step_burners(dt);
        step_damper();
        step_water(dt);
        step_boiler(dt);
        step_chamber(dt);
        step_washing(dt);
    }
}

std::string describe()
{
    char text[768];
    std::snprintf(text, sizeof text,
                  "chamber=%.1f core=%.1f,%.1f,%.1f,%.1f boiler=%.1f quench=%.1f electronics=%.1f water=%.1f "
                  "humidity=%.2f door=%s damper=%.0f steaming=%d detergent=%.1f flames=%d%d%d%d descaler=%.1f "
                  "scale=%.3f agent=%.2f sump=%.2f detergent_s=%.0f descaler_s=%.0f wash_pump_s=%.0f rinse_s=%.0f",
                  m.chamber, m.core[0], m.core[1], m.core[2], m.core[3], m.boiler, m.quench, m.electronics, m.water,
                  m.humidity, m.door_closed ? "closed" : "open", m.damper, m.steaming ? 1 : 0, m.detergent,
                  m.flame[0] ? 1 : 0, m.flame[1] ? 1 : 0, m.flame[2] ? 1 : 0, m.flame[3] ? 1 : 0, m.descaler, m.scale,
                  m.agent, m.sump, m.detergent_pump_s, m.descaler_pump_s, m.wash_pump_s, m.rinse_s);
    return text;
}

} // namespace oven
