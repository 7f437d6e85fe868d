// damper.cpp - the vent damper's command ring and its sequencer.
//
// Commands are queued at damper_write_index and run from damper_read_index,
// both advancing modulo 5. A running command's step drives the motor for its
// duration; when it ends the damper's position is recorded in
// control_flags 0.3 and the slot is emptied. While the damper is open and no
// command runs, the motor is pulsed to hold it open.
#include "control/damper.h"

#include "control/control_bits.h"

std::array<std::uint8_t, 5> damper_queue{};
std::uint8_t damper_read_index = 0;
std::uint8_t damper_write_index = 0;
std::uint8_t damper_last_index = 0;
std::uint8_t damper_step_index = 0;
std::uint8_t damper_hold_phase = 0;

namespace {

constexpr std::size_t kSlots = 5;

struct DamperStep {
    int duration_parameter; // ticks
    bool motor_on;
};

// The one-step lists of the three commands, normal and humid (a running
// phase that is not a steam phase has a humidity set-point).
DamperStep step_of(std::uint8_t command, bool humid)
{
    switch (command) {
    case DAMPER_CMD_OPEN:
        return {humid ? 11 : 12, true};
    case DAMPER_CMD_INIT:
    case DAMPER_CMD_CLOSE:
    default:
        return {10, false};
    }
}
constexpr std::uint8_t kStepsPerList = 1;

bool step_motor = false;

std::uint8_t pending() { return damper_queue[damper_read_index % kSlots]; }
std::uint8_t last_queued() { return damper_queue[damper_last_index % kSlots]; }

void enqueue(std::uint8_t command)
{
    const std::uint8_t slot = damper_write_index % kSlots;
    damper_queue[slot] = command;
    damper_last_index = slot;
    damper_write_index = static_cast<std::uint8_t>((slot + 1) % kSlots);
}

std::uint16_t ticks_of(int parameter_number)
{
    const int ticks = parameter(parameter_number);
    return static_cast<std::uint16_t>(ticks > 0 ? ticks : 0);
}

void hold_open()
{
    if (damper_closed()) {
        damper_hold_phase = 0;
        damper_hold_ticks = 0;
        output_set(OUT_DAMPER_MOTOR, false);
        return;
    }
    if (damper_hold_ticks == 0) {
        damper_hold_phase = damper_hold_phase ? 0 : 1;
        damper_hold_ticks = static_cast<std::uint16_t>(10 * (damper_hold_phase ? ticks_of(279) : ticks_of(280)));
    }
    output_set(OUT_DAMPER_MOTOR, damper_hold_phase != 0);
}

} // namespace

bool damper_closed() { return flag_test(control_flags, 0, 3); }

void damper_queue_push()
{
    if (pending() != DAMPER_CMD_INIT && last_queued() != DAMPER_CMD_INIT)
        enqueue(DAMPER_CMD_INIT);
}

void damper_queue_open()
{
    if ((damper_closed() || pending() != 0) && pending() != DAMPER_CMD_OPEN && last_queued() != DAMPER_CMD_OPEN &&
        last_queued() != DAMPER_CMD_INIT)
        enqueue(DAMPER_CMD_OPEN);
}

void damper_queue_close()
{
    if ((!damper_closed() || pending() != 0) && pending() != DAMPER_CMD_CLOSE && last_queued() != DAMPER_CMD_CLOSE &&
        !flag_test(cycle_flags, 5, 1))
        enqueue(DAMPER_CMD_CLOSE);
}

void damper_sequencer()
{
    damper_read_index %= kSlots;
    if (pending() == DAMPER_CMD_INIT && run_state != RUN_IDLE && (running_phase().MODO_COT & MODE_VENT_OPEN)) {
        flag_set(control_flags, 2, 3);
        vent_open_ticks = static_cast<std::uint16_t>(10 * ticks_of(279));
    }

    if (pending() == 0) {
        std::size_t found = kSlots;
        for (std::size_t i = 0; i < kSlots; ++i) {
            if (damper_queue[i] != 0) {
                found = i;
                break;
            }
        }
        if (found == kSlots) {
            damper_read_index = damper_last_index = damper_write_index = 0;
            hold_open();
            return;
        }
        damper_read_index = damper_last_index = static_cast<std::uint8_t>(found);
        damper_write_index = static_cast<std::uint8_t>((found + 1) % kSlots);
    }

    const std::uint8_t command = pending();
    const bool humid = run_state != RUN_IDLE && running_mode() != MODE_STEAM && running_phase().SET_UMIDITA != 0;
    if (damper_step_ticks == 0 && damper_step_index < kStepsPerList) {
        const DamperStep step = step_of(command, humid);
        damper_step_ticks = ticks_of(step.duration_parameter);
        step_motor = step.motor_on;
        ++damper_step_index;
        damper_moving = 1;
    } else if (damper_step_ticks == 0) {
        if (command == DAMPER_CMD_OPEN) {
            flag_clear(control_flags, 0, 3);
            damper_hold_phase = 1;
            damper_hold_ticks = static_cast<std::uint16_t>(10 * ticks_of(279));
        } else {
            flag_set(control_flags, 0, 3);
            damper_hold_phase = 0;
        }
        damper_queue[damper_read_index] = 0;
        damper_read_index = static_cast<std::uint8_t>((damper_read_index + 1) % kSlots);
        damper_step_index = 0;
        step_motor = false;
    }
    output_set(OUT_DAMPER_MOTOR, step_motor);
}
