// output_test.cpp - one pass of the output test: the burners off, the
// chosen item's outputs by its on bit and condition, and its time limit.
#include "control/output_test.h"

#include "control/control_bits.h"
#include "control/fan.h"
#include "control/gas_heating.h"

#include <algorithm>

namespace {

// Drives the chosen item from a constant table, with the fan items passing through a four-step
// cycle and the buzzer item through buzzer_request. Each pass first idles the burners, then
// switches off the item of the pass before if the choice has changed, and then writes the new
// item's state. The time limit rests on output_test_idle_ticks: reloading it holds the limit off,
// and leaving it alone lets the time run.
constexpr RelayOutputBit kNone{0, 0};

// The position in the table is the item number less one. Moving a row would also break the code
// that tests for items 11, 17, 18 and 19 by number.
constexpr std::array<OutputTestItem, OUTPUT_TEST_ITEMS> kItems = {{
    {OUT_CHAMBER_HEAT_B, kNone, OUTPUT_TEST_ALWAYS, false, 20},
    {OUT_BOILER_HEAT_B, kNone, OUTPUT_TEST_BOILER_HEATING, false, 20},
    {OUT_CHAMBER_HEAT_A, kNone, OUTPUT_TEST_ALWAYS, false, 20},
    {OUT_BOILER_HEAT_A, kNone, OUTPUT_TEST_BOILER_HEATING, false, 20},
    {OUT_CONDENSER_VALVE, kNone, OUTPUT_TEST_ALWAYS, true, 5},
    {OUT_HUMIDIFIER, kNone, OUTPUT_TEST_ALWAYS, true, 5},
    {OUT_DRAIN_VALVE, kNone, OUTPUT_TEST_ALWAYS, true, 35},
    {OUT_DAMPER_MOTOR, kNone, OUTPUT_TEST_ALWAYS, true, 5},
    {OUT_FILL_VALVE, kNone, OUTPUT_TEST_ALWAYS, false, 5},
    {OUT_LAMP, kNone, OUTPUT_TEST_ALWAYS, true, 5},
    {OUT_WASH_PUMP, OUT_WASH_WATER, OUTPUT_TEST_ALWAYS, true, 5},
    {OUT_WASH_WATER, kNone, OUTPUT_TEST_ALWAYS, true, 5},
    {OUT_DETERGENT_PUMP, OUT_WASH_WATER, OUTPUT_TEST_ALWAYS, true, 5},
    {OUT_CAVITY_BURNER_RESET, kNone, OUTPUT_TEST_GAS_OVEN, false, 40},
    {OUT_BOILER_BURNER_RESET, kNone, OUTPUT_TEST_GAS_OVEN, false, 40},
    {OUT_DESCALER_PUMP, kNone, OUTPUT_TEST_ALWAYS, true, 5},
    {kNone, kNone, OUTPUT_TEST_ALWAYS, false, 0},
    {kNone, kNone, OUTPUT_TEST_ALWAYS, false, 0},
    {kNone, kNone, OUTPUT_TEST_ALWAYS, true, 5},
}};
// Has static storage, so output_test_item_of can return a reference to it for a number outside the
// table.
constexpr OutputTestItem kNoItem{kNone, kNone, OUTPUT_TEST_ALWAYS, false, 0};

constexpr bool is_fan_item(std::uint16_t item) { return item == 17 || item == 18; }
constexpr bool valid_item(std::uint16_t item) { return item >= 1 && item <= OUTPUT_TEST_ITEMS; }

// The item of the previous pass, so that a change of item never leaves
// the former item's outputs on.
std::uint16_t last_item = 0;

bool has(RelayOutputBit bit) { return bit.mask != 0; }

void switch_item(const OutputTestItem &item, bool on)
{
    if (has(item.first))
        output_set(item.first, on);
    if (has(item.second))
        output_set(item.second, on);
}

// Evaluated on each pass, so an output drops as soon as its condition fails, even while the item
// is still held on.
bool condition_holds(const OutputTestItem &item)
{
    switch (item.condition) {
    case OUTPUT_TEST_BOILER_HEATING:
        return input_on(11) && !alarm_active(ALARM_HIGH_TEMP_BOILER);
    case OUTPUT_TEST_GAS_OVEN:
        return parameter(47) != 0;
    default:
        return true;
    }
}

// State 4 with no ticks left makes the next pass of fan_item begin at step 1, so a restarted test
// runs forward first.
void fan_stopped()
{
    fan_cycle_state = 4;
    fan_cycle_ticks = 0;
    fan_command = 0;
    fan_outputs();
}

void fan_item(std::uint16_t item, bool on)
{
    if (!on) {
        fan_stopped();
        return;
    }
    const long p6 = std::max<long>(parameter(6), 0);
    const std::uint8_t speed = (item == 17 || parameter(281) != 0) ? 6 : 1;
    if (fan_cycle_ticks == 0) {
        // The steps go 1 forward, 2 pause, 3 reverse, 4 pause, and back to 1. State 0 also leads
        // to 1.
        fan_cycle_state = static_cast<std::uint8_t>(fan_cycle_state >= 4 || fan_cycle_state == 0 ? 1 : fan_cycle_state + 1);
        const bool run = fan_cycle_state == 1 || fan_cycle_state == 3;
        // With parameter 6 at 20 a run lasts 600 ticks and a pause 200. The cap keeps a large
        // parameter from wrapping in the 16-bit counter.
        fan_cycle_ticks = static_cast<std::uint16_t>(std::min<long>(p6 * (run ? 30 : 10), 0xffff));
        switch (fan_cycle_state) {
        case 1:
            fan_command = speed;
            break;
        case 2:
            // The direction bit is given here without a speed, ahead of the reverse run in step 3.
            fan_command = FAN_REVERSE;
            break;
        case 3:
            fan_command = static_cast<std::uint8_t>(speed | FAN_REVERSE);
            break;
        default:
            fan_command = 0;
            break;
        }
    }
    fan_outputs();
}

// The outputs an item leaves on when another item is chosen.
void item_off(std::uint16_t item)
{
    // Before the first choice last_item is 0, which is not valid, so there is nothing to switch
    // off.
    if (!valid_item(item))
        return;
    switch_item(output_test_item_of(item), false);
    if (is_fan_item(item))
        fan_stopped();
    if (item == 19)
        buzzer_request = 0;
}

} // namespace

const OutputTestItem &output_test_item_of(std::uint16_t item)
{
    return valid_item(item) ? kItems[static_cast<std::size_t>(item - 1)] : kNoItem;
}

void output_test()
{
    burner_command = {0, 0};
    burner_state.fill(BURNER_IDLE);
    const std::uint16_t item = operating_substate;
    if (item != last_item) {
        item_off(last_item);
        last_item = item;
    }
    if (!valid_item(item))
        return;
    const OutputTestItem &chosen = output_test_item_of(item);
    if (item == 11)
        flag_clear(control_flags, 1, 1);
    const bool on = cycle_flag(CF_OUTPUT_TEST_ON);
    const bool holds = condition_holds(chosen);
    // Off is written too, so releasing the item or losing its condition clears the outputs in the
    // same pass.
    switch_item(chosen, on && holds);
    if (is_fan_item(item))
        fan_item(item, on);
    if (item == 19)
        buzzer_request = on ? BUZZER_ALARM : 0;

    // Parameter 6 at 20 gives 1600; from 410 upwards the product passes 32767 and is held there,
    // so it cannot turn negative.
    const std::int16_t seconds =
        is_fan_item(item) ? static_cast<std::int16_t>(std::clamp<long>(parameter(6) * 80L, 0, 32767)) : chosen.seconds;
    // The value is left to run down just for an item without held that is on with its condition
    // met. In the other cases it is reloaded, so each new switch-on gets the full time.
    if (chosen.held || !on || !holds)
        output_test_idle_ticks = seconds;
}
