// steam_regulation.cpp - the steam phase regulator.
//
// steam_demand collects what the chamber and the quenching probe ask for
// (chamber heat, full power, steam); a final table turns it into heating
// requests, depending on whether the boiler is in use. The row of the spray
// pair table is clamped to the table.
#include "control/steam_regulation.h"

#include "control/alarm_detect.h"
#include "control/chamber_regulation.h"
#include "control/control_bits.h"
#include "control/descaling.h"
#include "control/fan.h"
#include "control/gas_heating.h"
#include "control/heating.h"
#include "control/water_spray.h"

#include <algorithm>

// Runs one regulation pass in a fixed order: the chamber temperature sets the chamber and
// full-power bits, steam_bit adds the steam bit and may overwrite the others, the spray is chosen
// when the boiler is out of use, and the table writes heating_requests, which the last checks can
// only reduce. steam_demand survives between passes, so a bit that no branch touches keeps its
// value; the hysteresis bands depend on this.
std::uint8_t steam_demand = 0;

namespace {

constexpr std::uint8_t kAllDemand = STEAM_CHAMBER | STEAM_FULL | STEAM_STEAM;

bool washing_with_detergent_modes(std::uint8_t mode) { return (mode >= 21 && mode <= 25) || mode == 28 || mode == 29; }

void set_threshold(int value) { quench_threshold = static_cast<std::int16_t>(value); }

// Step 5: the steam bit and the quenching threshold.
void steam_bit(bool boiler_in_use)
{
    const int sp = chamber_setpoint;
    const int chamber = chamber_temp;
    const int q = quench_temp;
    const bool missing = quench_temp == PROBE_MISSING;
    const bool automatic = automatic_program();
    const int p17 = parameter(17);
    const int p39 = parameter(39);
    const int p135 = parameter(135);
    const int interpolated_low = p135 + parameter(219);
    const int hundred = parameter(76) != 0 ? 100 : 212;

    // The threshold falls with the set-point below parameter 17. With parameters 135, 17 and 311
    // at 90, 98 and 5, a set-point of 80 gives 90 - 18 * 5 / 10 = 81. The floors 40 and 104 are
    // the same temperature in °C and °F, as are 100 and 212 above.
    auto interpolated = [&] {
        int threshold = static_cast<int>(static_cast<float>(p135) -
                                         static_cast<float>(p17 - sp) * static_cast<float>(parameter(311)) / 10.0f);
        const int floor = parameter(76) != 0 ? 40 : 104;
        threshold = std::max(threshold, floor);
        set_threshold(threshold);
        if (q < threshold || missing || chamber < sp)
            steam_demand = kAllDemand;
        else
            steam_demand &= static_cast<std::uint8_t>(~STEAM_STEAM);
    };

    // The two wash cases return first, so the set-point ranges below never apply to them. This one
    // ignores the quenching probe.
    if (operating_mode == 26 && wash_phase == 19) {
        set_threshold(parameter(134));
        steam_demand = chamber < sp ? kAllDemand : 0;
        return;
    }
    if (parameter(242) != 0 && (operating_substate == 5 || operating_substate == 10) && boiler_in_use &&
        washing_with_detergent_modes(operating_mode)) {
        set_threshold(parameter(242));
        steam_demand = (q < parameter(242) || missing || chamber < sp) ? kAllDemand : 0;
        return;
    }
    if (sp < parameter(81) || sp >= interpolated_low || automatic) {
        if (sp > p17 && sp <= hundred && !automatic) {
            set_threshold(p135);
            // A missing probe counts as below the threshold, so steam stays demanded. Above
            // parameter 135 steam is asked for only while the probe is under parameter 39 and the
            // chamber is too cold.
            if (!missing && q > p135)
                steam_demand = (q < p39 && chamber < sp) ? STEAM_STEAM : 0;
            else
                steam_demand = chamber < sp ? kAllDemand : STEAM_STEAM;
        } else if (sp > hundred || automatic) {
            set_threshold(p39);
            if (q < p39) {
                steam_demand = kAllDemand;
                // Without the full bit the table takes case 5, which can heat the chamber beside
                // the boiler; case 7 with the boiler in use never requests HEAT_CHAMBER.
                if (chamber < sp)
                    steam_demand &= static_cast<std::uint8_t>(~STEAM_FULL);
            } else {
                steam_demand &= static_cast<std::uint8_t>(~STEAM_STEAM);
            }
        } else if (sp >= interpolated_low) {
            interpolated();
        }
        // Otherwise (low steam below parameter 81) the demand and threshold stay.
        return;
    }
    // Parameter 46 selects which parameter decides. When that one is 0 the threshold is fixed and
    // the chamber alone drives the demand.
    const bool pid_off = parameter(46) == 0 ? parameter(292) == 0 : parameter(289) == 0;
    if (pid_off) {
        set_threshold(p135);
        if (chamber < sp)
            steam_demand = kAllDemand;
        else
            steam_demand &= static_cast<std::uint8_t>(~STEAM_STEAM);
        return;
    }
    interpolated();
}

void boilerless_spray()
{
    const int sp = chamber_setpoint;
    const int chamber = chamber_temp;
    const int p17 = parameter(17);
    if (chamber < sp) {
        // Far below the set-point, heating comes before steam.
        if (chamber <= sp - parameter(58)) {
            steam_demand &= static_cast<std::uint8_t>(~STEAM_STEAM);
            steam_demand |= STEAM_FULL;
        }
    } else {
        steam_demand = 0;
    }
    if (quench_temp < parameter(39) || chamber <= p17) {
        spray_cooling = 1;
        if (washing_with_detergent_modes(operating_mode)) {
            // Above parameter 17 the spray is dosed from the pair table. With parameter 44 at 35
            // the row is 3, hence parameter 272; a value of 50 there and parameter 23 at 4 give 4
            // * 50 / 10 = 20 ticks.
            flag_set(control_flags, 3, 1);
        } else if (p17 < chamber && chamber < sp && sp > p17) {
            const int row = std::clamp(parameter(44) / 10, 0, 9);
            spray_on_ticks = static_cast<std::int16_t>(parameter(23) * spray_pair_value(static_cast<unsigned>(row), false) / 10);
            flag_set(control_flags, 2, 2);
            spray_period_ticks = 0;
        } else {
            spray_on_ticks = static_cast<std::int16_t>(parameter(23) * 10);
            flag_clear(control_flags, 2, 2);
            spray_period_alt_ticks = 0;
        }
    } else {
        spray_cooling = 0;
    }
}

void requests_from_demand(std::uint16_t word, bool boiler_in_use)
{
    const bool reduced = (word & MODE_REDUCED_POWER) != 0;
    const int sp = chamber_setpoint;
    const bool far_below = chamber_temp < sp - parameter(56);
    std::uint8_t r = 0;
    switch (steam_demand) {
    case 0:
        // No heat in this pass, but the chamber bit is left set. A chamber that then drops just
        // below the set-point can start with it, instead of waiting for the lower edge of the
        // band.
        steam_demand = STEAM_CHAMBER;
        break;
    case 1:
        r = HEAT_CHAMBER;
        break;
    case 3:
        r = HEAT_CHAMBER;
        if (!reduced && far_below)
            r |= HEAT_CHAMBER_FULL;
        break;
    case 4:
        r = boiler_in_use ? HEAT_BOILER : 0;
        break;
    case 5:
        r = boiler_in_use ? HEAT_BOILER : 0;
        if (sp > parameter(17) || !boiler_in_use)
            r |= HEAT_CHAMBER;
        break;
    case 7:
        r = boiler_in_use ? (HEAT_BOILER | HEAT_BOILER_FULL) : (HEAT_CHAMBER | HEAT_CHAMBER_FULL);
        // Reduced power always loses HEAT_CHAMBER_FULL here. With parameter 46 at 0 only a
        // boilerless oven gets it; otherwise the chamber must be more than parameter 56 below the
        // set-point, boiler or not.
        if (parameter(46) == 0) {
            if (reduced)
                r &= static_cast<std::uint8_t>(~HEAT_CHAMBER_FULL);
        } else if (!reduced && far_below) {
            r |= HEAT_CHAMBER_FULL;
        } else {
            r &= static_cast<std::uint8_t>(~HEAT_CHAMBER_FULL);
        }
        break;
    default: // 2 and 6
        break;
    }
    heating_requests = r;
}

} // namespace

std::int16_t spray_pair_value(unsigned row, bool boiler_in_use)
{
    // Rows beyond 9 read the last row, so the parameter number stays within 64 to 73 or 269 to
    // 278.
    const int r = static_cast<int>(std::min(row, 9u));
    return parameter(boiler_in_use ? 64 + r : 269 + r);
}

void steam_mode_regulation()
{
    const std::uint16_t word = regulation_phase_word();
    const bool pulse = (word & MODE_FAN_PULSE) != 0;
    const bool boiler_in_use = flag_test(control_flags, 0, 2);
    const int sp = chamber_setpoint;
    const int chamber = chamber_temp;

    flag_set(control_flags, 3, 3);
    cooling_control();

    if (chamber < sp) {
        // With a set-point of 100 and parameter 58 at 2, the chamber bit may be set at 98, is
        // cleared at 100 and keeps its state at 99.
        if (chamber <= sp - parameter(58)) {
            if (!pulse) {
                steam_demand |= STEAM_CHAMBER;
            } else {
                if (fan_hold_flags & 0x01)
                    fan_hold_flags |= 0x02;
                flag_clear(control_flags, 2, 0);
                flag_set(control_flags, 2, 1);
                // Once a pulse cycle has begun, heat is allowed only in fan states 1 and 3. With
                // no cycle begun the hold flags are 0 and heat is allowed at once.
                const bool run_step = fan_cycle_state == 1 || fan_cycle_state == 3;
                if ((fan_hold_flags == 3 && run_step) || fan_hold_flags == 0)
                    steam_demand |= STEAM_CHAMBER;
                else
                    steam_demand &= static_cast<std::uint8_t>(~STEAM_CHAMBER);
            }
        }
    } else {
        // Flag 2,0 lets the cycle start once per arrival at the set-point; the heating branch
        // clears it for the next arrival.
        if (pulse && !flag_test(control_flags, 2, 0)) {
            set_fan_cycle(parameter(143), parameter(144));
            fan_hold_flags |= 0x01;
            flag_set(control_flags, 2, 0);
            flag_clear(control_flags, 2, 1);
        }
        fan_hold_flags &= static_cast<std::uint8_t>(~0x02);
        steam_demand &= static_cast<std::uint8_t>(~STEAM_CHAMBER);
    }
    if (!pulse) {
        fan_hold_flags = 0;
        flag_clear(control_flags, 2, 0);
    }

    if (parameter(47) == 0) {
        // Parameter 59 moves the band down: with a set-point of 100, parameter 59 at 5 and
        // parameter 58 at 2, full power starts at 93 and stops at 95.
        if (chamber <= sp - parameter(59) - parameter(58))
            steam_demand |= STEAM_FULL;
        else if (chamber >= sp - parameter(59))
            steam_demand &= static_cast<std::uint8_t>(~STEAM_FULL);
    } else {
        if (chamber <= sp - parameter(58))
            steam_demand |= STEAM_FULL;
        else if (chamber >= sp)
            steam_demand &= static_cast<std::uint8_t>(~STEAM_FULL);
    }

    gas_preheat_hysteresis();
    steam_bit(boiler_in_use);

    heating_requests = 0;
    const bool cooling = flag_test(control_flags, 0, 4);
    // Must precede boilerless_spray, which may switch the spray on again.
    if ((chamber <= sp + parameter(54) || sp <= parameter(17)) && !cooling)
        spray_cooling = 0;
    if (!boiler_in_use && !cooling)
        boilerless_spray();

    requests_from_demand(word, boiler_in_use);

    if ((automatic_program() && chamber >= sp) || flag_test(control_flags, 0, 4))
        heating_requests = 0;
    // Comes last so that nothing can restore a boiler request while input 11 is off.
    if (!input_on(11)) {
        heating_requests &= static_cast<std::uint8_t>(~(HEAT_BOILER | HEAT_BOILER_FULL));
        burner_set_idle(2);
        burner_set_idle(4);
    }
}
