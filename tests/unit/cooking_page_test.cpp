// The cooking page binding: a phase of the working recipe into the page
// variables, the editor's repair and the empty manual recipe.
#include "control/alarm_detect.h"
#include "control/board_status.h"
#include "control/boiler.h"
#include "control/control_pass.h"
#include "control/control_timers.h"
#include "control/cycle_state.h"
#include "control/heating.h"
#include "control/maintenance_requests.h"
#include "control/pending_edits.h"
#include "control/setpoints.h"
#include "control/tick_service.h"
#include "control/tray_timers.h"
#include "data/recipe_db.h"
#include "frame/program_frame.h"
#include "screens/cooking_page.h"
#include "statemachine/common_tail.h"
#include "statemachine/screen_machine.h"
#include "ui_world.h"

#include <gtest/gtest.h>

namespace {

// Checks how a phase of the working recipe becomes the icons, values, state numbers and texts of
// the cooking page. Tests fill the phase table, parameters and cycle state, then bind_on sets the
// screen code and binds; the code has to come first, because the same phase is shown differently
// on different screens. Binding also changes state: it writes the clamped fan back, chooses the
// preheat slot and moves the smoothed temperature on, so a second bind can give another result.
// The last tests cover the option captions, the editor's repair of a phase and the two resets to
// an empty manual recipe.
void bind_on(std::uint8_t screen, std::uint8_t n)
{
    screen_code = screen;
    bind_phase_to_screen(n);
}

} // namespace

TEST(CookingBind, ModeAndFanIconsWithTheReducedFanClamp)
{
    struct Case {
        const char *what;
        std::uint16_t mode;
        std::uint16_t flags;
        std::int16_t fan;
        std::int16_t p281, p195;
        std::uint8_t want_conv, want_combi, want_steam;
        std::uint8_t want_full, want_reduced;
        std::int16_t want_fan;
    };
    // Without a flag the fan speed picks the icon: up to 3 is reduced, 4 and above is full.
    // PHASE_FAN_REDUCED makes that limit a clamp, so 5 becomes 3, or 2 with P195 set, while P281
    // lets 6 through and still lights the reduced icon. The fan option shows the same icons with
    // state 2 instead of 1.
    const Case cases[] = {
        {"convection, full fan", PHASE_CONVECTION, 0, 6, 0, 0, 1, 0, 0, 1, 0, 6},
        {"combi, fan 4 above the limit", PHASE_COMBI, 0, 4, 0, 0, 0, 1, 0, 1, 0, 4},
        {"steam, fan 3 is reduced", PHASE_STEAM, 0, 3, 0, 0, 0, 0, 1, 0, 1, 3},
        {"reduced fan 5 clamped to 3", PHASE_CONVECTION, PHASE_FAN_REDUCED, 5, 0, 0, 1, 0, 0, 0, 1, 3},
        {"P195 lowers the limit to 2", PHASE_CONVECTION, PHASE_FAN_REDUCED, 5, 0, 1, 1, 0, 0, 0, 1, 2},
        {"P281 lets every speed pass", PHASE_CONVECTION, PHASE_FAN_REDUCED, 6, 1, 0, 1, 0, 0, 0, 1, 6},
        {"fan option full", PHASE_COMBI, PHASE_FAN_OPTION, 6, 0, 0, 0, 1, 0, 2, 0, 6},
        {"fan option reduced", PHASE_COMBI, PHASE_FAN_OPTION, 2, 0, 0, 0, 1, 0, 0, 2, 2},
        {"two mode bits light no icon", PHASE_CONVECTION | PHASE_STEAM, 0, 6, 0, 0, 0, 0, 0, 1, 0, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UiWorld world;
        UiWorld::set_param(281, c.p281);
        UiWorld::set_param(195, c.p195);
        UiWorld::set_phase(1, UiWorld::make_phase(c.mode, 180, 0, 30, c.fan, 0, 0, c.flags));
        bind_on(SCREEN_MANUAL_COOKING, 1);
        EXPECT_EQ(icon_convection, c.want_conv);
        EXPECT_EQ(icon_combi, c.want_combi);
        EXPECT_EQ(icon_steam, c.want_steam);
        EXPECT_EQ(icon_fan_full, c.want_full);
        EXPECT_EQ(icon_fan_reduced, c.want_reduced);
        EXPECT_EQ(fan_value, c.want_fan);
        EXPECT_EQ(phase_table[1].SET_VENTOLE, c.want_fan) << "the clamp is written back into the recipe";
        EXPECT_EQ(fan_toggle_enabled, 1);
        EXPECT_EQ(status_bar_kind, 2);
    }
}

TEST(CookingBind, PhaseOneChoosesThePreheatSlotByMode)
{
    const std::pair<std::uint16_t, std::uint8_t> cases[] = {
        {PHASE_CONVECTION, 0}, {PHASE_COMBI, 2}, {PHASE_STEAM, 4}};
    for (auto [mode, slot] : cases) {
        UiWorld world;
        // 6 is a slot that none of the modes chooses, so a changed index proves that the bind
        // wrote it. Phase 2 is steam and would give 4 if it were allowed to choose.
        auto_step_index = 6;
        UiWorld::set_phase(1, UiWorld::make_phase(mode, 180, 0, 30));
        UiWorld::set_phase(2, UiWorld::make_phase(PHASE_STEAM, 100, 0, 30));
        bind_on(SCREEN_MANUAL_COOKING, 1);
        EXPECT_EQ(auto_step_index, slot);
        auto_step_index = 6;
        bind_on(SCREEN_MANUAL_COOKING, 2);
        EXPECT_EQ(auto_step_index, 6) << "only phase 1 chooses the slot";
    }
}

TEST(CookingBind, HumidityAndVent)
{
    struct Case {
        const char *what;
        std::int16_t humidity;
        std::uint16_t flags;
        std::int16_t preopen;
        std::uint8_t run;
        std::int16_t preopen_left;
        std::uint8_t want_hum, want_hum_off, want_vent;
    };
    // The vent icon has four states: 0 closed, 1 open, 2 pre-opening still to come or counting, 3
    // pre-opening over. No minutes left means over only during a cycle: with 10 set and 0 left the
    // icon is 2 while idle and 3 while running.
    const Case cases[] = {
        {"no humidity, vent closed", 0, 0, 0, 0, 0, 0, 1, 0},
        {"humidity 70", 70, 0, 0, 0, 0, 1, 0, 0},
        {"vent open", 0, PHASE_VENT_OPEN, 0, 0, 0, 0, 1, 1},
        {"pre-opening set", 0, 0, 10, 0, 0, 0, 1, 2},
        {"pre-opening running", 0, 0, 10, 1, 5, 0, 1, 2},
        {"pre-opening run out", 0, 0, 10, 1, 0, 0, 1, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UiWorld world;
        run_state = c.run;
        vent_preopen_minutes = c.preopen_left;
        UiWorld::set_phase(1, UiWorld::make_phase(PHASE_COMBI, 180, 0, 30, 6, c.humidity, c.preopen, c.flags));
        bind_on(SCREEN_MANUAL_COOKING, 1);
        EXPECT_EQ(humidity_value, c.humidity);
        EXPECT_EQ(icon_humidity, c.want_hum);
        EXPECT_EQ(icon_humidity_off, c.want_hum_off);
        EXPECT_EQ(icon_vent, c.want_vent);
    }
}

TEST(CookingBind, TimeShownByCycleStateAndScreen)
{
    struct Case {
        const char *what;
        std::uint8_t screen;
        std::uint8_t run;
        std::uint8_t mode;
        std::uint8_t n;
        std::uint8_t current;
        std::int16_t timer;
        std::uint8_t want_hours;
        std::int16_t want_minutes;
        std::uint8_t want_state;
    };
    // Times are split into hours and minutes, so 95 gives 1 and 35, and 130 gives 2 and 10.
    // time_state follows the width needed: 3 under an hour, 0 from one hour, 7 from ten hours, and
    // 4 without a limit, where the minutes stay at -1. On the phase options screen the running
    // phase shows its own time, so that the value being set is seen, but an earlier phase shows
    // the total.
    const Case cases[] = {
        {"idle: the phase's time", SCREEN_MANUAL_COOKING, 0, 0, 1, 1, 95, 1, 35, 0},
        {"under an hour", SCREEN_MANUAL_COOKING, 0, 0, 1, 1, 45, 0, 45, 3},
        {"ten hours or more", SCREEN_MANUAL_COOKING, 0, 0, 1, 1, 600, 10, 0, 7},
        {"no time limit", SCREEN_MANUAL_COOKING, 0, 0, 1, 1, -1, 0, -1, 4},
        {"running current phase: total left", SCREEN_MANUAL_COOKING, 1, 0, 2, 2, 95, 2, 10, 0},
        {"running earlier phase: total left", SCREEN_MANUAL_COOKING, 1, 0, 1, 2, 95, 2, 10, 0},
        {"running later phase: its own time", SCREEN_MANUAL_COOKING, 1, 0, 3, 2, 95, 1, 35, 0},
        {"recipe page: its own time", SCREEN_RECIPE_COOKING, 1, 0, 2, 2, 95, 1, 35, 0},
        {"phase options on the running phase", SCREEN_PHASE_OPTIONS, 1, 0, 2, 2, 95, 1, 35, 0},
        {"phase options on an earlier phase", SCREEN_PHASE_OPTIONS, 1, 0, 1, 2, 95, 2, 10, 0},
        {"holding step: the phase's minutes left", SCREEN_MANUAL_COOKING, 1, 9, 2, 2, 95, 0, 7, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UiWorld world;
        run_state = c.run;
        operating_mode = c.mode;
        current_phase = c.current;
        // The three sources differ on purpose: 130 is the cycle's total, 7 the phase's rest and 95
        // the recipe's time. The numbers on the page therefore tell which one was used.
        total_minutes_left = 130;
        phase_minutes_left = 7;
        recipe_phase_count = 3;
        for (int n = 1; n <= 3; ++n)
            UiWorld::set_phase(n, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, c.timer));
        bind_on(c.screen, c.n);
        EXPECT_EQ(time_hours, c.want_hours);
        EXPECT_EQ(time_minutes, c.want_minutes);
        EXPECT_EQ(time_state, c.want_state);
        EXPECT_EQ(time_mode_state, 1);
    }
}

TEST(CookingBind, CoreTargetDeltaTAndMultiprobe)
{
    struct Case {
        const char *what;
        std::uint16_t flags;
        std::int16_t core;
        std::uint8_t run;
        std::uint8_t level;
        std::uint8_t want_core_state, want_kind, want_time_mode, want_time_state;
        std::int16_t want_core_value;
        std::uint8_t want_marks;
    };
    // core_state is 0 by time, 1 with a core target, 3 for delta-T, and 4 or 5 for the multi-point
    // probe without or with a target. All these phases also carry 30 minutes, yet a target takes
    // their place and time_mode_state drops to 0. In the running phase the core field shows the
    // measured 52 and not the target of 75.
    const Case cases[] = {
        {"by time", 0, 0, 0, 0, 0, 1, 1, 3, 0, 0},
        {"core target", 0, 75, 0, 0, 1, 1, 0, 1, 75, 0},
        {"core target of the running phase shows the core", 0, 75, 1, 0, 1, 1, 0, 1, 52, 0},
        {"delta-T", PHASE_DELTA_T, 75, 0, 0, 3, 2, 0, 1, 75, 0},
        {"multiprobe without target", PHASE_MULTIPROBE, 0, 0, 0, 4, 1, 1, 3, 0, 1},
        {"multiprobe with target", PHASE_MULTIPROBE, 70, 0, 0, 5, 1, 0, 1, 70, 1},
        {"multiprobe on a level recipe: no marks", PHASE_MULTIPROBE, 70, 0, 1, 5, 1, 0, 1, 70, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UiWorld world;
        run_state = c.run;
        level_mode = c.level;
        core_temp = 52;
        UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, c.core, 30, 6, 0, 0, c.flags));
        bind_on(SCREEN_MANUAL_COOKING, 1);
        EXPECT_EQ(core_state, c.want_core_state);
        EXPECT_EQ(temp_kind_state, c.want_kind);
        EXPECT_EQ(time_mode_state, c.want_time_mode);
        EXPECT_EQ(time_state, c.want_time_state);
        if (c.core != 0) {
            EXPECT_EQ(core_setpoint_value, c.want_core_value);
        }
        EXPECT_EQ(multiprobe_marks[0], c.want_marks);
        if (c.want_marks) {
            EXPECT_EQ(narrow(multiprobe_caption), slot_text(620));
        }
    }
}

TEST(CookingBind, CookingAlarmOfTheRunningPhase)
{
    UiWorld world;
    run_state = 1;
    current_phase = 1;
    reminder_seconds = 120;
    // Bit 0 decides whether the alarm is shown. Below, the 120 seconds stay stored, and clearing
    // the bit alone brings the normal time display back.
    cycle_flags[5] = 0x01;
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 30));
    bind_on(SCREEN_MANUAL_COOKING, 1);
    EXPECT_EQ(time_mode_state, 2);
    cycle_flags[5] = 0;
    bind_on(SCREEN_MANUAL_COOKING, 1);
    EXPECT_EQ(time_mode_state, 1);
}

TEST(CookingBind, StatusLines)
{
    struct Case {
        const char *what;
        std::uint8_t screen;
        std::uint8_t n;
        std::uint8_t run;
        std::uint8_t current;
        bool armed, cooling, door_open, resuming;
        std::uint8_t mode;
        std::uint8_t want_hint;
        int want_line1, want_line2; // -1 empty
    };
    // The preheat offer needs an idle oven, phase 1 and the manual or level page; the recipe page
    // leaves both lines empty. The cooling message needs cooling and an open door together, so
    // with the door closed the offer returns. Text 323 marks a phase still to come: any phase
    // after the first while idle, but only those after current_phase while running. That is why
    // phase 2 loses it when it is the running one.
    const Case cases[] = {
        {"preheat offer", SCREEN_MANUAL_COOKING, 1, 0, 1, false, false, false, false, 0, 1, 25, 26},
        {"preheat offer on the level page", SCREEN_LEVEL_COOKING, 1, 0, 1, false, false, false, false, 0, 1, 25, 26},
        {"preheat done", SCREEN_MANUAL_COOKING, 1, 0, 1, true, false, false, false, 0, 0, 27, -1},
        {"no offer on the recipe page", SCREEN_RECIPE_COOKING, 1, 0, 1, false, false, false, false, 0, 0, -1, -1},
        {"idle later phase", SCREEN_MANUAL_COOKING, 2, 0, 1, false, false, false, false, 0, 0, -1, 323},
        {"running phase", SCREEN_MANUAL_COOKING, 2, 1, 2, false, false, false, false, 0, 0, -1, -1},
        {"running, later phase", SCREEN_MANUAL_COOKING, 3, 1, 2, false, false, false, false, 0, 0, -1, 323},
        {"cooling with the door open", SCREEN_MANUAL_COOKING, 1, 0, 1, false, true, true, false, 0, 0, 203, 206},
        {"cooling with the door closed", SCREEN_MANUAL_COOKING, 1, 0, 1, false, true, false, false, 0, 1, 25, 26},
        {"resuming a cycle", SCREEN_MANUAL_COOKING, 1, 0, 1, false, false, false, true, 0, 0, -1, -1},
        {"holding step", SCREEN_MANUAL_COOKING, 1, 1, 1, false, false, false, false, 9, 0, -1, 73},
        {"finishing step", SCREEN_RECIPE_COOKING, 1, 1, 1, false, false, false, false, 8, 0, -1, 74},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UiWorld world;
        run_state = c.run;
        current_phase = c.current;
        preheat_hold = c.armed ? 1 : 0;
        control_flags[0] = c.cooling ? 0x10 : 0;
        // The door input is set while the door is closed, so an open door is the cleared bit. A
        // world with all inputs at 0 therefore counts as having its door open.
        board_inputs = c.door_open ? 0 : 0x0002;
        cycle_flags[0] = c.resuming ? 0x10 : 0;
        operating_mode = c.mode;
        status_badge_flags[BADGE_STEAM] = 1;
        recipe_phase_count = 3;
        for (int n = 1; n <= 3; ++n)
            UiWorld::set_phase(n, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 30));
        bind_on(c.screen, c.n);
        EXPECT_EQ(start_hint, c.want_hint);
        EXPECT_EQ(narrow(cooking_lines[0]), c.want_line1 < 0 ? "" : slot_text(c.want_line1));
        EXPECT_EQ(narrow(cooking_lines[1]), c.want_line2 < 0 ? "" : slot_text(c.want_line2));
    }
}

TEST(CookingBind, SetTemperatureStates)
{
    UiWorld world;
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 30));
    // A phase is empty when its mode is 0, whatever else it holds: the 160 here does not count and
    // the state is 2. Phase 3 has a mode but the marker value in its temperature field, which
    // gives state 1.
    UiWorld::set_phase(2, UiWorld::make_phase(0, 160, 0, 0));
    UiWorld::set_phase(3, UiWorld::make_phase(PHASE_CONVECTION, PHASE_NO_SET_TEMPERATURE, 0, 30));
    UiWorld::set_phase(4, UiWorld::make_phase(PHASE_CONVECTION, 40, 60, 30, 6, 0, 0, PHASE_DELTA_T));
    bind_on(SCREEN_MANUAL_COOKING, 1);
    EXPECT_EQ(set_temperature, 180);
    EXPECT_EQ(set_temp_state, 0);
    EXPECT_EQ(chamber_value_hidden, 0);
    bind_on(SCREEN_MANUAL_COOKING, 2);
    EXPECT_EQ(set_temp_state, 2) << "an empty phase";
    bind_on(SCREEN_MANUAL_COOKING, 3);
    EXPECT_EQ(set_temp_state, 1) << "no set temperature";
    bind_on(SCREEN_MANUAL_COOKING, 4);
    EXPECT_EQ(set_temperature, 40);
    EXPECT_EQ(temp_kind_state, 2) << "a delta-T value";

    // The preheat page shows the automatic step's set-point and mode.
    auto_step_index = 4;
    auto_steps[4].type = PHASE_STEAM;
    auto_steps[4].value = 99;
    // Phase 4 still holds the delta-T convection phase with 40. Getting 99, steam and kind 1 shows
    // that on this screen the values come from auto_steps at auto_step_index and not from the
    // phase table.
    bind_on(SCREEN_SPECIAL_CYCLE_A, 4);
    EXPECT_EQ(set_temperature, 99);
    EXPECT_EQ(icon_steam, 1);
    EXPECT_EQ(icon_convection, 0);
    EXPECT_EQ(temp_kind_state, 1);
}

TEST(CookingBind, ShownChamberTemperatureSmoothsDownToTheSetPoint)
{
    UiWorld world;
    UiWorld::set_param(100, 5);
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 150, 0, 30));
    run_state = 0; // idle: cooling down with the door open
    chamber_setpoint = 150;
    shown_temperature = 150;

    // Without the approach mark the shown value follows the probe.
    chamber_temp = 200;
    // This bind also seeds the smoothing: it leaves the shown value at 200, the starting point of
    // the expected series below.
    bind_on(SCREEN_MANUAL_COOKING, 1);
    EXPECT_EQ(chamber_temp_value, 200);

    // A cool-down: the shown value comes down by 1 % of the gap per half second
    // and only on the half-second passes.
    cycle_flags[2] = 0x10;
    chamber_temp = 100;
    float expected = 200.0f;
    // Forty passes with the tick on the even ones make twenty steps. The first gives (200 * 99 +
    // 100) / 100 = 199, the second 198.01, and after twenty the value is about 181.8, still well
    // above the probe's 100. The page variable cuts the fraction off, so 198.01 is shown as 198.
    // Stepping on every pass would tie the speed of the display to the length of the program loop.
    for (int pass = 0; pass < 40; ++pass) {
        const bool half_second = pass % 2 == 0;
        tick_flags[0] = half_second ? 0x80 : 0;
        bind_on(SCREEN_MANUAL_COOKING, 1);
        if (half_second)
            expected = (expected * 99.0f + 100.0f) / 100.0f;
        // ASSERT stops at the first wrong pass, as each value builds on the one before and the
        // later failures would only repeat it.
        ASSERT_FLOAT_EQ(shown_temperature_state, expected) << "pass " << pass;
        EXPECT_EQ(chamber_temp_value, static_cast<std::int16_t>(expected));
    }
    EXPECT_LT(chamber_temp_value, 200);
    EXPECT_GT(chamber_temp_value, 100);

    // The shown value never goes below the probe: when the probe reads one
    // above the shown value the approach mark ends the smoothing.
    chamber_temp = static_cast<std::int16_t>(static_cast<int>(shown_temperature_state) + 1);
    tick_flags[0] = 0;
    bind_on(SCREEN_MANUAL_COOKING, 1);
    EXPECT_EQ(cycle_flags[2] & 0x10, 0);
    bind_on(SCREEN_MANUAL_COOKING, 1);
    EXPECT_EQ(chamber_temp_value, chamber_temp);
}

TEST(CookingBind, ShownTemperatureHeldAtTheSetPointBandWhileRunning)
{
    UiWorld world;
    UiWorld::set_param(100, 5);
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 150, 0, 30));
    run_state = 1;
    chamber_setpoint = 150;
    shown_temperature = 150;
    cycle_flags[2] = 0x10;
    shown_temperature_prev = 170.0f;
    // The band ends at the set-point plus parameter 100, 150 + 5 = 155. The probe's 160 lies above
    // it, so the display is held at 155 while the cycle runs.
    chamber_temp = 160; // reached while running, above the band
    bind_on(SCREEN_MANUAL_COOKING, 1);
    EXPECT_FLOAT_EQ(shown_temperature_state, 155.0f);
    EXPECT_EQ(shown_temperature, 150);
    EXPECT_EQ(chamber_temp_value, 155);

    // Above the set-point the shown temperature is left alone.
    shown_temperature = 151;
    // With 151 against a set-point of 150 the hold does not apply. 190 is far from both the probe
    // and the band, so any write to the state would show.
    shown_temperature_state = 190.0f;
    bind_on(SCREEN_MANUAL_COOKING, 1);
    EXPECT_FLOAT_EQ(shown_temperature_state, 190.0f);
}

TEST(CookingBind, PendingEditMarkOnTheRecipePage)
{
    struct Case {
        const char *what;
        std::string name;
        std::uint16_t changes;
        std::string want;
    };
    const std::string thirty(30, 'a');
    const std::string forty(40, 'b');
    // Any set change bit asks for the mark, and a name that already ends in it does not get a
    // second one. The mark goes no further than index 30: 29 units put it at index 29, 30 units at
    // index 30, and with 40 units it replaces the unit at index 30 and the rest is dropped,
    // leaving 31 units.
    const Case cases[] = {
        {"mark appended", "Roast", 0x0010, "Roast*"},
        {"mark kept", "Roast*", 0x0001, "Roast*"},
        {"mark removed", "Roast*", 0, "Roast"},
        {"no mark", "Roast", 0, "Roast"},
        {"29 units: appended", std::string(29, 'c'), 0x0100, std::string(29, 'c') + "*"},
        {"30 units: the mark takes unit 30 and the text ends", thirty, 0x0001, thirty + "*"},
        {"40 units: unit 30 replaced, text cut after it", forty, 0x0001, std::string(30, 'b') + "*"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UiWorld world;
        for (std::size_t i = 0; i < c.name.size(); ++i)
            working_recipe.recipe_name[i] = static_cast<char16_t>(c.name[i]);
        wide_copy(working_recipe.recipe_category_name.data(), to_wide("Meat"));
        pending_change_bits = c.changes;
        UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 30));
        bind_on(SCREEN_RECIPE_COOKING, 1);
        EXPECT_EQ(narrow(name_text), c.want);
        EXPECT_EQ(name_text[40], 0) << "always terminated";
        EXPECT_EQ(narrow(title_text), "Meat");
        // The flag goes by the length of the name with its mark, not by title_text, which is
        // "Meat" in every case. "Roast*" has 6 units and gives 0, the cut name has 31 and gives 1.
        EXPECT_EQ(title_is_long, c.want.size() > 20 ? 1 : 0);
        EXPECT_EQ(cooking_page_variant, 0);
        EXPECT_EQ(auto_step_index, 0) << "phase 1 chooses the convection slot after the recipe slot 8";
    }
    // Other pages show the name as it is.
    UiWorld world;
    wide_copy(working_recipe.recipe_name.data(), to_wide("Roast"));
    pending_change_bits = 1;
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 30));
    bind_on(SCREEN_MANUAL_COOKING, 1);
    EXPECT_EQ(narrow(name_text), "Roast");
}

TEST(CookingBind, LayoutVariables)
{
    UiWorld world;
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 30));
    recipe_phase_count = 1;
    bind_on(SCREEN_MANUAL_COOKING, 1);
    EXPECT_EQ(cooking_page_variant, 1);
    EXPECT_EQ(phase_bar_state, 3);

    recipe_phase_count = 2;
    bind_on(SCREEN_MANUAL_COOKING, 1);
    EXPECT_EQ(phase_bar_state, 0);

    // A user level recipe on the level cooking page.
    cycle_flags[8] = 0x02;
    bind_on(SCREEN_LEVEL_COOKING, 1);
    EXPECT_EQ(cooking_page_variant, 4);
    EXPECT_EQ(level_row_icon, 1);

    // A maker's recipe: the recipe's own preheat slot and the run mark.
    UiWorld maker;
    recipe_from_builder = 1;
    recipe_phase_count = 3;
    run_state = 1;
    UiWorld::set_phase(2, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 30));
    // Phase 2 is bound because phase 1 would replace the recipe's own slot 8 with the slot of its
    // mode.
    bind_on(SCREEN_RECIPE_COOKING, 2);
    EXPECT_EQ(recipe_run_mark, 2);
    EXPECT_EQ(auto_step_index, 8);
    EXPECT_EQ(phase_bar_state, 0) << "not a level category";
    recipe_category_flags[2] = 1;
    bind_on(SCREEN_RECIPE_COOKING, 2);
    EXPECT_EQ(phase_bar_state, 3);
}

TEST(OptionCaptions, FinishingOptionsAndFanOption)
{
    struct Case {
        std::uint16_t finishes;
        std::uint16_t flags;
        std::string want1, want2, want3;
    };
    const std::string t405 = slot_text(405), t406 = slot_text(406);
    // The high nibble picks the holding caption and the low nibble the finishing caption. 0x23
    // splits into 2 and 3, giving texts 220 and 521 behind their headings. Holding 3 is the
    // exception, as text 221 stands without heading 405. The third line depends on the phase's fan
    // option and not on the finishes.
    const Case cases[] = {
        {0x00, 0, "", "", ""},
        {0x10, 0, t405 + " " + slot_text(219), "", ""},
        {0x20, 0, t405 + " " + slot_text(220), "", ""},
        {0x30, 0, slot_text(221), "", ""},
        {0x01, 0, "", t406 + " " + slot_text(112), ""},
        {0x02, 0, "", t406 + " " + slot_text(222), ""},
        {0x23, PHASE_FAN_OPTION, t405 + " " + slot_text(220), t406 + " " + slot_text(521), slot_text(407)},
        {0x5F, 0, "", "", ""}, // nibbles without a caption row show nothing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.finishes);
        UiWorld world;
        working_recipe.recipe_finishes = c.finishes;
        // set_option_captions takes no argument and finds the phase through shown_phase, so this
        // has to be set before the call.
        shown_phase = 1;
        UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 30, 6, 0, 0, c.flags));
        set_option_captions();
        EXPECT_EQ(narrow(option_lines[0]), c.want1);
        EXPECT_EQ(narrow(option_lines[1]), c.want2);
        EXPECT_EQ(narrow(option_lines[2]), c.want3);
    }
}

TEST(PreparePhaseEditor, RepairsThePhaseToItsModesLimits)
{
    struct Case {
        const char *what;
        int phase;
        std::uint16_t modo;
        std::int16_t camera, core, humidity, timer;
        std::uint16_t want_modo;
        std::int16_t want_camera, want_core, want_humidity, want_timer;
    };
    // Limits: convection P51 50 .. P16 250, combi P80 60 .. P41 240,
    // steam P81 30 .. P42 130, core P50 99, manual default P51.
    const Case cases[] = {
        {"convection raised to P51", 1, PHASE_CONVECTION, 20, 0, 0, 30, PHASE_CONVECTION, 50, 0, 0, 30},
        {"convection lowered to P16", 1, PHASE_CONVECTION, 300, 0, 0, 30, PHASE_CONVECTION, 250, 0, 0, 30},
        {"combi within limits", 1, PHASE_COMBI, 180, 0, 50, 30, PHASE_COMBI, 180, 0, 50, 30},
        {"steam lowered to P42", 2, PHASE_STEAM, 180, 0, 0, 30, PHASE_STEAM, 130, 0, 0, 30},
        {"mode 3 uses the steam limits", 2, PHASE_CONVECTION | PHASE_COMBI, 10, 0, 0, 30,
         PHASE_CONVECTION | PHASE_COMBI, 30, 0, 0, 30},
        {"core above P50", 1, PHASE_CONVECTION, 180, 120, 0, 30, PHASE_CONVECTION, 180, 99, 0, 30},
        {"negative core read unsigned", 1, PHASE_CONVECTION, 180, -5, 0, 30, PHASE_CONVECTION, 180, 99, 0, 30},
        {"humidity above 100", 1, PHASE_COMBI, 180, 0, 150, 30, PHASE_COMBI, 180, 0, 100, 30},
        {"MODO_COT 255 is emptied, phase 1 unlimited", 1, 255, 180, 60, 50, 30, 0, 50, 0, 0, -1},
        {"empty phase 2 gets time 0", 2, 0, 180, 60, 50, 30, 0, 50, 0, 0, 0},
        {"mode 5 has no limits: emptied", 3, PHASE_CONVECTION | PHASE_STEAM, 400, 0, 0, 30, 0, 50, 0, 0, 0},
        {"mode 7 has no limits: emptied", 3, 7, -400, 0, 0, 30, 0, 50, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UiWorld world;
        UiWorld::set_param(51, 50);
        UiWorld::set_param(16, 250);
        UiWorld::set_param(80, 60);
        UiWorld::set_param(41, 240);
        UiWorld::set_param(81, 30);
        UiWorld::set_param(42, 130);
        UiWorld::set_param(50, 99);
        shown_phase = static_cast<std::uint8_t>(c.phase);
        recipe_changed = 1;
        UiWorld::set_phase(c.phase, UiWorld::make_phase(0, c.camera, c.core, c.timer, 2, c.humidity, 4));
        // The mode is written straight into the slot after make_phase, so that raw values such as
        // 255 and 7 reach the repair unchanged. The fan starts at 2 so that the 6 expected below
        // must come from the repair.
        phase_table[static_cast<std::size_t>(c.phase)].MODO_COT = c.modo;
        prepare_phase_editor();
        const PhaseSlot &p = phase_table[static_cast<std::size_t>(c.phase)];
        EXPECT_EQ(p.MODO_COT, c.want_modo);
        EXPECT_EQ(p.SET_CAMERA, c.want_camera);
        EXPECT_EQ(p.SET_SPILLONE, c.want_core);
        EXPECT_EQ(p.SET_UMIDITA, c.want_humidity);
        EXPECT_EQ(p.SET_TIMER, c.want_timer);
        EXPECT_EQ(p.SET_VENTOLE, 6) << "the fan of an edited phase is always 6";
        EXPECT_EQ(set_temperature, c.want_camera);
        EXPECT_EQ(core_setpoint_value, c.want_core);
        EXPECT_EQ(fan_value, 6);
        EXPECT_EQ(humidity_value, c.want_humidity);
        EXPECT_EQ(recipe_changed, 0);
        EXPECT_EQ(time_state, c.want_timer == -1 ? 4 : 3);
        EXPECT_EQ(start_hint, c.phase == 1 ? 1 : 0);
    }
}

TEST(ResetManualRecipe, EmptiesEveryPhaseAndTheRecipeState)
{
    UiWorld world;
    UiWorld::set_param(51, 50);
    for (int n = 1; n <= 3; ++n)
        UiWorld::set_phase(n, UiWorld::make_phase(PHASE_COMBI, 180, 70, 30, 4, 50, 5));
    // A gap at phase 4: the phases after it must not survive.
    UiWorld::set_phase(6, UiWorld::make_phase(PHASE_STEAM, 100, 0, 20));
    UiWorld::set_phase(15, UiWorld::make_phase(PHASE_CONVECTION, 200, 0, 20));
    wide_copy(working_recipe.recipe_name.data(), to_wide("Old recipe"));
    wide_copy(working_recipe.recipe_category_name.data(), to_wide("Meat"));
    working_recipe.recipe_finishes = 0x21;
    recipe_probe_setpoints[2] = {60, 65, 70, 0};
    recipe_id = 42;
    store_on_start = recipe_stored = new_recipe_naming = save_as_new = 1;
    shown_phase = current_phase = 3;
    // The flag bytes are shared with other state, so the reset may clear only its own bits. Here
    // 0x83 must become 0x80, and cycle_flags[8] goes from 0x0F to 0x08. In the same way the buzzer
    // request 0x11 keeps its 0x01.
    cycle_flags[4] = 0x03 | 0x80;
    cycle_flags[6] = 0x04;
    cycle_flags[7] = 0x04;
    cycle_flags[8] = 0x07 | 0x08;
    auto_steps[8] = AutoStepRecord{{}, PHASE_CONVECTION, 200};
    recipe_has_delta_t = 1;
    preheat_indicator = 3;
    preheat_hold = 1;
    buzzer_request = 0x10 | 0x01;
    level_longest_time = 90;
    level_core_target_max = 80;
    level_core_target_min = 60;
    recipe_changed = 1;

    reset_manual_recipe();

    // Slots count from 1. Unlike the editor's repair, which gives an empty later phase time 0, the
    // reset leaves -1 in all fifteen.
    for (int n = 1; n <= 15; ++n) {
        SCOPED_TRACE(n);
        const PhaseSlot &p = phase_table[static_cast<std::size_t>(n)];
        EXPECT_EQ(p.MODO_COT, 0);
        EXPECT_EQ(p.SET_CAMERA, 50);
        EXPECT_EQ(p.SET_SPILLONE, 0);
        EXPECT_EQ(p.SET_TIMER, -1);
        EXPECT_EQ(p.SET_VENTOLE, 6);
        EXPECT_EQ(p.SET_UMIDITA, 0);
        EXPECT_EQ(p.PREAP_SFIATO, 0);
        EXPECT_EQ(p.SPORCO, 0);
    }
    EXPECT_EQ(narrow(working_recipe.recipe_name.data()), slot_text(17));
    EXPECT_EQ(working_recipe.recipe_category_name[0], 0);
    EXPECT_EQ(narrow(name_text), slot_text(17));
    EXPECT_EQ(working_recipe.recipe_finishes, 0);
    EXPECT_EQ(recipe_probe_setpoints[2][0], 0);
    EXPECT_EQ(recipe_id, 0);
    // The four marks were set to 1, so a single one left over makes the sum differ from 0.
    EXPECT_EQ(store_on_start + recipe_stored + new_recipe_naming + save_as_new, 0);
    EXPECT_EQ(shown_phase, 1);
    EXPECT_EQ(current_phase, 1);
    EXPECT_EQ(cycle_flags[4], 0x80);
    EXPECT_EQ(cycle_flags[6], 0);
    EXPECT_EQ(cycle_flags[7], 0x08) << "default level names";
    EXPECT_EQ(cycle_flags[8], 0x08);
    EXPECT_EQ(auto_steps[8].type, 0);
    EXPECT_EQ(auto_steps[8].value, 0);
    EXPECT_EQ(recipe_has_delta_t, 0);
    EXPECT_EQ(preheat_indicator, 0);
    EXPECT_EQ(preheat_hold, 0);
    EXPECT_EQ(buzzer_request, 0x01);
    EXPECT_EQ(level_longest_time, 0);
    EXPECT_EQ(level_core_target_max, 0);
    // The smallest target starts at 255 and the largest at 0, so the first real target compared
    // replaces both.
    EXPECT_EQ(level_core_target_min, 255);
    EXPECT_EQ(recipe_changed, 0);
}

TEST(ResetManualPage, EmptyManualPhaseOnTheCookingPage)
{
    UiWorld world;
    UiWorld::set_param(51, 50);
    // The screen code decides whether level_mode is cleared, so it is set before the call. The
    // other values start away from 0 to show that the reset writes them.
    screen_code = SCREEN_MANUAL_COOKING;
    level_mode = 2;
    recipe_from_builder = 1;
    popup_offset_x = 300;
    popup_offset_y = -60;
    reset_manual_page();
    EXPECT_EQ(icon_convection + icon_combi + icon_steam, 0);
    EXPECT_EQ(set_temp_state, 2);
    EXPECT_EQ(time_state, 4);
    EXPECT_EQ(icon_humidity_off, 1);
    EXPECT_EQ(fan_value, 6);
    EXPECT_EQ(chamber_value_hidden, 1);
    EXPECT_EQ(phase_bar_state, 3);
    EXPECT_EQ(cooking_page_variant, 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(narrow(mode_captions[static_cast<std::size_t>(i)]), slot_text(197 + i));
    EXPECT_EQ(start_hint, 1);
    EXPECT_EQ(narrow(cooking_lines[0]), slot_text(25));
    EXPECT_EQ(popup_offset_x, 0);
    EXPECT_EQ(popup_offset_y, 0);
    EXPECT_EQ(recipe_from_builder, 0);
    EXPECT_EQ(level_mode, 0);

    // The level pages keep their level mode; the preheat done shows text 27.
    UiWorld levels;
    screen_code = SCREEN_LEVEL_COOKING;
    level_mode = 1;
    reset_manual_page();
    EXPECT_EQ(level_mode, 1);
    UiWorld armed;
    screen_code = SCREEN_MANUAL_COOKING;
    // reset_manual_recipe clears preheat_hold, but the page reset still acts on it: a finished
    // preheat keeps its text 27, and the start hint stays off.
    preheat_hold = 1;
    reset_manual_page();
    EXPECT_EQ(start_hint, 0);
    EXPECT_EQ(narrow(cooking_lines[0]), slot_text(27));
}
