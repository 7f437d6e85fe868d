// finishing_steps.cpp - operating modes 8 and 9 of the supervisor.
#include "control/finishing_steps.h"

#include "control/alarm_detect.h"
#include "control/core_rise.h"
#include "control/cycle_access.h"
#include "control/cycle_operations.h"
#include "control/cycle_pages.h"
#include "control/cycle_state.h"
#include "data/working_recipe.h"
#include "screen/page_vars.h"
#include "screens/phase_lists.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

// Rewrites the running phase in place for the drying step of mode 8 and the holding step of mode
// 9. finishing_step_due decides from the remaining time or the core reading, begin_finishing_step
// sets the mode, and the two run functions then adjust the phase slot pass by pass. save_once
// stands in front of these changes: saved_phase_flags records which originals are already kept,
// and its result gates the changes that may happen only once.
std::uint8_t finish_icons_drawn = 0;

namespace {

std::int16_t clamp16(int v) { return static_cast<std::int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v)); }

// The core threshold of option n: parameter 107 + n - 1, or the measured
// core rise with parameter 191 = 1; none for other values of parameter 191.
bool core_threshold(int option, int &threshold)
{
    if (param_at(191) == 0) {
        threshold = param_at(106 + option);
        return true;
    }
    if (param_at(191) == 1) {
        threshold = core_rise;
        return true;
    }
    // threshold keeps the caller's value here, so the result has to be tested before it is used,
    // as the && chain in finishing_step_due does.
    return false;
}

// The finishing icons, drawn once per step.
void show_finishing_icons()
{
    if (finish_icons_drawn != 0)
        return;
    finish_icons_drawn = 1;
    switch (screen_code) {
    case SCREEN_MANUAL_COOKING:
    case SCREEN_RECIPE_COOKING:
    case SCREEN_LEVEL_COOKING:
        draw_subpage(125, 10, 165);
        draw_subpage(343, 165, 165);
        draw_subpage(287, 320, 165);
        icon_steam = 0;
        icon_combi = 0;
        redraw_request = 1;
        break;
    case SCREEN_RUNNING_PHASES:
        show_running_phases(list_half);
        break;
    case SCREEN_PHASE_LIST:
    case SCREEN_PHASE_LIST_EDITED:
        show_phase_list(screen_code == SCREEN_PHASE_LIST ? 1 : 0);
        break;
    default:
        break;
    }
}

// Saves a field once; true when it was saved now (its first change).
bool save_once(std::uint8_t flag, std::int16_t &saved, std::int16_t value)
{
    // The caller passes the field's present value, so the call must come before the field is
    // overwritten. The true result marks the one pass in which a relative change may be applied.
    if (saved_phase_flags & flag)
        return false;
    saved = value;
    saved_phase_flags |= flag;
    return true;
}

void power_fail_start()
{
    if (!power_fail_resume())
        return;
    // While an alarm severity is reported the resume flag stays set and the next pass tries again;
    // it is cleared only after start_cooking has been called.
    if (alarm_severity() == 0) {
        start_cooking();
        clear_cycle_flag(CF_POWER_FAIL_RESUME);
    }
}

} // namespace

bool finishing_step_due()
{
    const int option = finishing_nibble();
    if (option < 1 || option > 3 || preheat_cycle != 0 || run_state == RUN_IDLE)
        return false;
    if (total_minutes_left <= param_at(103 + option) && recipe_open_ended == 0)
        return true;
    // The core route needs the last phase as well. With a core target of 70, a reading of 62 and a
    // threshold of 8 the gap is 8, so the step is due; at 61 it is not.
    int threshold = 0;
    return core_phase() && core_threshold(option, threshold) &&
           running_phase_slot().SET_SPILLONE - core_temp <= threshold && last_phase(shown_phase);
}

// Only the mode and option change here. The phase slot is first touched by run_finishing_step,
// which reads the option again from finishing_nibble.
void begin_finishing_step(std::uint8_t option)
{
    operating_mode = MODE_FINISHING;
    finish_option = option;
    // The saved fields keep the originals they may hold from an earlier
    // round of this step; the running phase still has the finishing values.
}

void run_finishing_step()
{
    const int option = finishing_nibble();
    PhaseSlot &phase = running_phase_slot();
    // Running out of minutes ends the step only outside a core phase; in a core phase it ends once
    // the probe reaches the target.
    if (option == 0 || (total_minutes_left == 0 && !core_phase()) ||
        (core_phase() && phase.SET_SPILLONE <= core_temp)) {
        reset_operating_mode();
    } else {
        finish_option = static_cast<std::int16_t>(option);
        std::int16_t mode = static_cast<std::int16_t>(phase.MODO_COT);
        save_once(SAVED_MODE, saved_phase_mode, mode);
        save_once(SAVED_FAN, saved_phase_fan, phase.SET_VENTOLE);
        // The raise is tied to the first save because it adds to the current value: repeated every
        // pass, 180 with a raise of 10 would climb to 190, 200 and on to the limit. During a
        // power-failure resume the value is saved but not raised.
        if (save_once(SAVED_CHAMBER, saved_phase_chamber, phase.SET_CAMERA) && !power_fail_resume()) {
            int raise = param_at(102);
            if (phase.SET_CAMERA < param_at(225))
                raise = param_at(101);
            else if (phase.SET_CAMERA > param_at(226))
                raise = param_at(103);
            phase.SET_CAMERA = clamp16(phase.SET_CAMERA + raise);
        }
        save_once(SAVED_HUMIDITY, saved_phase_humidity, phase.SET_UMIDITA);
        if (phase.SET_CAMERA > param_at(16))
            phase.SET_CAMERA = param_at(16);
        phase.MODO_COT = 0x41;
        phase.SET_UMIDITA = 0;
        phase.SET_VENTOLE = 6;
        show_finishing_icons();
    }
    power_fail_start();
}

void run_holding_step()
{
    int option = holding_nibble();
    if (option == 0) {
        reset_operating_mode();
        return;
    }
    if (option > 3)
        option = 3;
    finish_option = static_cast<std::int16_t>(option);
    const PhaseSlot &last = phase_table[clamp_phase(recipe_phase_count)];
    // A resume rebuilds the targets from the recipe's last phase; otherwise they are used as they
    // stand. Clearing the flag at the end keeps later passes from restarting the fan cycle and
    // damper movement.
    if (power_fail_resume()) {
        const std::int16_t limit = option == 3 ? param_at(111) : param_at(110);
        // With a limit of 80, a last phase at 65 is held at 65, while one at 180 takes
        // holding_temperature for the option.
        holding_chamber_target = last.SET_CAMERA < limit ? last.SET_CAMERA : holding_temperature(option);
        holding_core_target = last.SET_SPILLONE;
        set_fan_cycle(param_at(115), param_at(43));
        fan_hold_flags |= 0x01;
        fan_cycle_ticks = 0;
        fan_cycle_state = 2;
        if (option == 1)
            damper_queue_open();
        else
            damper_queue_close();
        run_state = RUN_COOKING;
        clear_cycle_flag(CF_POWER_FAIL_RESUME);
    }
    PhaseSlot &phase = running_phase_slot();
    save_once(SAVED_MODE, saved_phase_mode, static_cast<std::int16_t>(phase.MODO_COT));
    save_once(SAVED_FAN, saved_phase_fan, phase.SET_VENTOLE);
    if (save_once(SAVED_CHAMBER, saved_phase_chamber, phase.SET_CAMERA))
        phase.SET_CAMERA = core_phase() ? clamp16(param_at(138) + holding_core_target) : holding_chamber_target;
    // The mode was saved above, before the vent bit is cleared, so the saved copy still has that
    // bit as it was.
    if (save_once(SAVED_HUMIDITY, saved_phase_humidity, phase.SET_UMIDITA)) {
        phase.SET_UMIDITA = option == 3 ? 30 : 0;
        if (phase.SET_UMIDITA != 0)
            phase.MODO_COT &= static_cast<std::uint16_t>(~MODE_VENT_OPEN);
    }
    if (phase.SET_CAMERA > param_at(16))
        phase.SET_CAMERA = param_at(16);
    // Bits outside the mode mask are kept except the two cleared ones, and repeating this on every
    // pass gives the same value.
    phase.MODO_COT = static_cast<std::uint16_t>(((phase.MODO_COT & ~MODE_MASK) | MODE_CONVECTION | 0x0010) &
                                                ~(MODE_DELTA_T | 0x0200));
    phase.SET_VENTOLE = 3;
    show_finishing_icons();
}
