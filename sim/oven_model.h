// oven_model.h - a small physical model of the oven behind the relay board.
//
// The model moves every 100 ms of program time with the last outputs the
// panel sent: chamber, core, boiler, quench and electronics temperatures with
// lags and losses, the boiler's water level with its fill and drain valves and
// level probes, the door, humidity, the damper, the fan and gas burner
// feedback and flames, the detergent and descaler tanks, the chamber's sump
// with the rinse valve and the wash pump, and the scale of the boiler, which
// grows while it boils, narrows its drain and is dissolved by hot descaler.
// Tests and people can pin any
// probe or input, and switch faults on (a valve without effect, a burner
// lockout). It knows nothing of the panel's parameters: what it cannot know
// (whether the fan input is a running feedback) is a setting.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace oven {

// The panel's last type-0 request, field by field.
struct Outputs {
    std::array<std::uint8_t, 3> relay{};
    std::array<std::uint8_t, 2> burner_command{};
    std::uint8_t buzzer_setting = 0;
    std::uint8_t buzzer_command = 0;
    std::uint8_t fan_command = 0;
    std::uint8_t indicator_bits = 0;
    std::array<std::uint8_t, 4> burner_fan_speed{};
};

// What the board reports: the inputs as the panel reads them (1 = active),
// the nine raw probe values (tenths of a degree Celsius + 200, or 0x7fff),
// burner fan feedback (units of 30 rpm) and lockout bits.
struct Reading {
    std::uint16_t inputs = 0;
    std::array<std::int16_t, 9> probes{};
    std::array<std::uint8_t, 4> burner_fans{};
    std::uint8_t burner_status = 0;
};

void apply_outputs(const Outputs &outputs);
// A burner setup request (types 1 to 4): burner 0 to 3 and its 8 payload bytes.
void apply_burner_setup(int burner, const std::uint8_t *payload);
Reading read();
// One step of the model; dt_s seconds of program time.
void step(double dt_s);
// The model's state as one line ("chamber=... boiler=...").
std::string describe();

} // namespace oven
