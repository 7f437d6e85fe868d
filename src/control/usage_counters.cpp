// usage_counters.cpp - per-second accumulators folded into minute counters,
// ten-minute counts per mode, the two tanks, the doses and the program
// durations.
//
// Every sum that a long-lived counter or a parameter product could push
// past its width is taken wider: a tank level never wraps back to full, the
// overdue hours of the descaler never change sign, and a program longer than
// 109 minutes keeps its length. Counters saturate rather than wrap.
#include "control/usage_counters.h"

#include "control/control_bits.h"
#include "control/descaling.h"
#include "control/heating.h"
#include "control/washing.h"

#include <algorithm>
#include <limits>

std::array<std::uint16_t, 7> usage_second_accumulators{};
std::uint8_t extra_descaler_doses = 0;

namespace {

// The outputs counted in the first six accumulators, with their minute counters.
struct SecondCounter {
    RelayOutputBit output;
    std::uint32_t *minutes;
};

std::uint32_t &row0(int column) { return machine_state.usage_counters[static_cast<std::size_t>(column)]; }
std::uint32_t &row1(int column) { return machine_state.service_counters[static_cast<std::size_t>(column)]; }

void add(std::uint32_t &counter, std::uint64_t amount)
{
    const std::uint64_t sum = static_cast<std::uint64_t>(counter) + amount;
    counter = static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
}

std::array<SecondCounter, 6> second_counters()
{
    return {{
        {OUT_CONDENSER_VALVE, &row0(USAGE_CONDENSER_MINUTES)},
        {OUT_FILL_VALVE, &row0(USAGE_FILL_VALVE_MINUTES)},
        {OUT_HUMIDIFIER, &row0(USAGE_SPRAY_MINUTES)},
        {OUT_DETERGENT_PUMP, &row0(USAGE_DETERGENT_PUMP_MINUTES)},
        {OUT_WASH_PUMP, &row0(USAGE_WASH_PUMP_MINUTES)},
        {OUT_DESCALER_PUMP, &row1(SERVICE_DESCALER_PUMP_MINUTES)},
    }};
}

// One ten-minute count of cooking by the cooking mode of a phase word.
void count_cooking_mode(std::uint16_t word)
{
    const bool heating = heating_requests != 0;
    switch (word & MODE_MASK) {
    case MODE_CONVECTION:
        add(row0(USAGE_CONVECTION), 1);
        if (heating)
            add(row0(USAGE_CONVECTION_HEATING), 1);
        break;
    case MODE_COMBI:
        add(row0(USAGE_COMBI), 1);
        if (heating)
            add(row0(USAGE_COMBI_HEATING), 1);
        break;
    case MODE_STEAM:
        add(row0(USAGE_STEAM), 1);
        if (heating)
            add(row0(USAGE_STEAM_HEATING), 1);
        break;
    default:
        break;
    }
}

float tank_level(std::uint32_t consumed, int capacity)
{
    if (capacity <= 0)
        return 0.0f;
    // Consumption counts thousandths of the capacity unit. Taken in 64 bits:
    // a counter past 42,949,672 units must not wrap round to a full tank.
    const double used = static_cast<double>(static_cast<std::uint64_t>(consumed) * 100u) /
                        (static_cast<double>(capacity) * 1000.0);
    return static_cast<float>(std::clamp(100.0 - used, 0.0, 100.0));
}

std::uint32_t ticks(long long value) { return static_cast<std::uint32_t>(std::clamp<long long>(value, 0, 0xffffffffLL)); }

} // namespace

void usage_counters_second()
{
    for (std::size_t i = 0; i < 6; ++i)
        if (output_on(second_counters()[i].output) && usage_second_accumulators[i] < 0xffff)
            ++usage_second_accumulators[i];
    if (alarm_word != 0 && usage_second_accumulators[6] < 0xffff)
        ++usage_second_accumulators[6];
}

void usage_counters_fold()
{
    const auto counters = second_counters();
    for (std::size_t i = 0; i < usage_second_accumulators.size(); ++i) {
        const std::uint16_t minutes = static_cast<std::uint16_t>(usage_second_accumulators[i] / 60u);
        std::uint32_t &counter = i < 6 ? *counters[i].minutes : row0(USAGE_ALARM_MINUTES);
        add(counter, minutes);
        usage_second_accumulators[i] = static_cast<std::uint16_t>(usage_second_accumulators[i] - minutes * 60u);
    }
}

void usage_counters_10min()
{
    // 1, 2. Cooking, by the running phase or by the automatic step.
    if (preheat_hold != 0 || automatic_program())
        count_cooking_mode(current_auto_step().type);
    else if (run_state == RUN_COOKING)
        count_cooking_mode(running_phase().MODO_COT);
    // 3. Boiler warm-up with a boiler request.
    if (flag_test(control_flags, 0, 1) && (heating_requests & HEAT_BOILER))
        add(row1(SERVICE_BOILER_WARM_UP), 1);
    // 4. Cooling with the door open.
    if (flag_test(control_flags, 0, 4) && !door_closed())
        add(row0(USAGE_COOLING_DOOR_OPEN), 1);
    // 5. Washing by program.
    switch (operating_mode) {
    case MODE_HARD_PLUS_CLEAN:
    case MODE_HARD_PLUS_CLEAN_PURVEL:
        add(row1(SERVICE_WASH_HARD_PLUS), 1);
        break;
    case MODE_HARD_CLEAN:
    case MODE_HARD_CLEAN_PURVEL:
        add(row0(USAGE_WASH_HARD), 1);
        break;
    case MODE_SOFT_CLEAN:
        add(row0(USAGE_WASH_SOFT), 1);
        break;
    case MODE_FAST_CLEAN:
        add(row1(SERVICE_WASH_FAST), 1);
        break;
    default:
        break;
    }
}

float tank_level_detergent() { return tank_level(row1(SERVICE_DETERGENT_CONSUMED), parameter(296)); }
float tank_level_descaler() { return tank_level(row1(SERVICE_DESCALER_CONSUMED), parameter(298)); }

void add_detergent_consumption(std::uint16_t a, std::uint16_t b)
{
    add(row1(SERVICE_DETERGENT_CONSUMED), static_cast<std::uint64_t>(a) * b);
    save_counters();
}

void add_descaler_consumption(std::uint16_t a, std::uint16_t b)
{
    add(row1(SERVICE_DESCALER_CONSUMED), static_cast<std::uint64_t>(a) * b);
    save_counters();
}

void reset_detergent_consumption()
{
    row1(SERVICE_DETERGENT_CONSUMED) = 0;
    save_counters();
}

void reset_descaler_consumption()
{
    row1(SERVICE_DESCALER_CONSUMED) = 0;
    save_counters();
}

std::uint16_t detergent_dose()
{
    switch (parameter(218)) {
    case 0:
        return static_cast<std::uint16_t>(parameter(45) + parameter(127));
    case 2:
        return static_cast<std::uint16_t>(2 * parameter(127));
    default:
        return 0;
    }
}

std::uint16_t descaler_extra_doses()
{
    // Hours since the last descaling; a base above the hours (a rebase not
    // yet followed by any heating) is no time at all, not four billion hours.
    const std::uint32_t hours_now = machine_state.boiler_counters.ORE_BOILER;
    const std::uint32_t base = machine_state.boiler_counters_row1.ORE_BOILER_ON;
    const std::int64_t h = hours_now >= base ? (hours_now - base) / 6u : 0;
    // The overdue hours in full width: an 8-bit difference would change
    // sign past 127 hours either way.
    const std::int64_t d = static_cast<std::int64_t>(parameter(257)) - h;
    const std::int64_t overdue = d < 0 ? -d : 0;
    extra_descaler_doses = static_cast<std::uint8_t>(std::min<std::int64_t>(overdue, 10));
    const int dose = parameter(253);
    return static_cast<std::uint16_t>(dose + dose * extra_descaler_doses * parameter(285) / 100);
}

std::uint32_t wash_duration(std::uint8_t mode)
{
    switch (mode) {
    case MODE_CL_CLEAN:
        return ticks((static_cast<long long>(parameter(266)) + parameter(267)) * 600 - 1);
    case MODE_FAST_CLEAN:
    case MODE_SOFT_CLEAN:
    case MODE_HARD_CLEAN:
    case MODE_HARD_PLUS_CLEAN:
    case MODE_HARD_CLEAN_PURVEL:
    case MODE_HARD_PLUS_CLEAN_PURVEL:
        return washing_durations(mode);
    case MODE_DE_CLEAN:
        return descaling_duration(1);
    case MODE_PURVEL: {
        const long long dose = parameter(253);
        return ticks((static_cast<long long>(parameter(258)) * 60 + parameter(259) * 120LL + parameter(250) * 6LL +
                      parameter(252) * 3LL + parameter(251) * 3LL + dose +
                      parameter(285) * static_cast<long long>(extra_descaler_doses) * dose / 100 + parameter(261)) *
                     10);
    }
    case MODE_DRN_CLEAN:
        return ticks((parameter(250) * 2LL + parameter(252) + parameter(251)) * 10 + 75);
    default:
        return 0;
    }
}
