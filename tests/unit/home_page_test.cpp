// The home page: captions, icon states, the preheat state and the pressed icon.
#include "control/alarm_detect.h"
#include "control/board_status.h"
#include "control/boiler.h"
#include "control/control_pass.h"
#include "control/control_timers.h"
#include "control/cycle_state.h"
#include "control/heating.h"
#include "control/maintenance_requests.h"
#include "control/tick_service.h"
#include "control/tray_timers.h"
#include "data/machine_state.h"
#include "data/recipe_lists.h"
#include "screen/page_engine.h"
#include "screens/home_page.h"
#include "screens/maintenance_banners.h"
#include "statemachine/screen_machine.h"
#include "ui_world.h"

#include <gtest/gtest.h>

// Checks what show_home_page derives from parameters, maintenance requests and temperatures. The
// tests build a UiWorld, set the inputs as globals, show the page and read back the globals that
// the page's icons and captions are drawn from; no touch or key is involved. The inputs must be
// set before the call, because the states are worked out while the page is being shown. The last
// test calls the list row providers directly.
TEST(HomePage, WashingIconByWashingSystemAndDescalingRequest)
{
    struct Case {
        std::int16_t p218;
        std::uint8_t requests;
        std::int16_t p249;
        std::uint8_t want;
    };
    // Either bit 0x02 or bit 0x10 is a descaling request, and it counts while P249 is 1. P218 at 1
    // then gives 4 instead of 2, at 2 it gives 6 instead of 5, and at 0 it gives 3 instead of 0.
    const Case cases[] = {
        {1, 0x02, 1, 4}, {1, 0x10, 1, 4}, {1, 0x00, 1, 2}, {2, 0x12, 1, 6}, {2, 0x00, 1, 5},
        {0, 0x02, 1, 3}, {3, 0x10, 1, 3}, {0, 0x00, 1, 0},
        // Without P249 a descaling request does not show.
        {1, 0x02, 0, 2}, {2, 0x10, 0, 5}, {0, 0x12, 0, 0},
        // Other maintenance requests are not descaling requests.
        {1, 0x01 | 0x04 | 0x20 | 0x40, 1, 2},
    };
    for (const Case &c : cases) {
        // The cast to int matters: a std::uint8_t would be printed as a character.
        SCOPED_TRACE(testing::Message() << "P218 " << c.p218 << " requests " << int(c.requests) << " P249 " << c.p249);
        UiWorld world;
        UiWorld::set_param(218, c.p218);
        UiWorld::set_param(249, c.p249);
        maint_requests = c.requests;
        show_home_page(HOME_ICON_NONE);
        EXPECT_EQ(wash_icon_state, c.want);
    }
}

TEST(HomePage, CaptionsStatusBarAndScreen)
{
    UiWorld world;
    UiWorld::set_param(142, 1);
    UiWorld::set_param(168, 1);
    // The screen, step, banner flag and burner test marks start at values that differ from the
    // expected ones, so the checks prove that showing the page changes them.
    screen_code = SCREEN_MANUAL_COOKING;
    auto_step_index = 0;
    cycle_flags[7] = 0x01;
    burner_test_hold_ignition = burner_test_low_fire = 1;
    show_home_page(HOME_ICON_NONE);
    EXPECT_EQ(screen_code, SCREEN_HOME);
    EXPECT_EQ(current_page, PAGE_HOME);
    EXPECT_EQ(status_bar_kind, 10);
    EXPECT_EQ(narrow(text_slots[1]), slot_text(18));
    EXPECT_EQ(narrow(text_slots[2]), slot_text(111));
    EXPECT_EQ(narrow(text_slots[3]), slot_text(19));
    EXPECT_EQ(narrow(text_slots[4]), slot_text(20));
    EXPECT_EQ(narrow(text_slots[5]), slot_text(21));
    EXPECT_EQ(home_demo_mark, 1);
    EXPECT_EQ(config_p168, 1);
    // Step 6 is the one whose value the preheat test below fills in.
    EXPECT_EQ(auto_step_index, 6);
    EXPECT_EQ(cycle_flags[7] & 0x01, 0) << "the banners are drawn again";
    EXPECT_EQ(home_reminder_ticks, 10u) << "banners one second later";
    EXPECT_EQ(burner_test_hold_ignition + burner_test_low_fire, 0);
    EXPECT_NE(redraw_request, 0);

    // A descaling request hides the demo mark.
    maint_requests = 0x10;
    // The world is kept and the page shown again, so the request is the only thing that changed.
    show_home_page(HOME_ICON_NONE);
    EXPECT_EQ(home_demo_mark, 0);
}

TEST(HomePage, IconStatesByPanelLockServiceIntervalAndPressedIcon)
{
    struct Case {
        const char *what;
        std::int16_t p141;
        std::int32_t service_left;
        std::uint8_t screen;
        std::int16_t pressed;
        std::uint8_t want_wash, want_clock, want_info, want_help;
    };
    // In the wanted states 0 is plain, 1 is pressed or, for the machine data icon, service due,
    // and 2 is locked. The lock wins over a service interval that has run out: with P141 at 1 and
    // 0 left the icon is 2, not 1.
    const Case cases[] = {
        {"nothing special", 0, 100, SCREEN_HOME, HOME_ICON_NONE, 0, 0, 0, 0},
        {"service interval run out", 0, 0, SCREEN_HOME, HOME_ICON_NONE, 0, 0, 1, 0},
        {"washing pressed", 0, 100, SCREEN_HOME, HOME_ICON_WASHING, 1, 0, 0, 0},
        {"clock pressed", 0, 100, SCREEN_HOME, HOME_ICON_CLOCK, 0, 1, 0, 0},
        {"machine data pressed", 0, 100, SCREEN_HOME, HOME_ICON_MACHINE_DATA, 0, 0, 1, 0},
        {"help pressed", 0, 100, SCREEN_HOME, HOME_ICON_HELP, 0, 0, 0, 1},
        {"help legend shows the help icon", 0, 100, SCREEN_HELP_LEGEND, HOME_ICON_NONE, 0, 0, 0, 1},
        {"panel lock: locked icons", 1, 0, SCREEN_HOME, HOME_ICON_NONE, 0, 2, 2, 0},
        {"panel lock draws no pressed icon", 1, 100, SCREEN_HOME, HOME_ICON_CLOCK, 0, 2, 2, 0},
        {"panel lock, help legend keeps its pressed icon", 1, 100, SCREEN_HELP_LEGEND, HOME_ICON_WASHING, 1, 2, 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UiWorld world;
        UiWorld::set_param(141, c.p141);
        service_time_left = c.service_left;
        screen_code = c.screen;
        show_home_page(c.pressed);
        EXPECT_EQ(wash_icon_state, c.want_wash);
        // Despite their names, cooking_page_reshow and list_page_mode carry the clock and help
        // icon states on this page.
        EXPECT_EQ(cooking_page_reshow, c.want_clock);
        EXPECT_EQ(home_info_icon, c.want_info);
        EXPECT_EQ(list_page_mode, c.want_help);
        EXPECT_EQ(home_restricted, c.p141);
        EXPECT_EQ(screen_code, c.screen == SCREEN_HELP_LEGEND ? SCREEN_HELP_LEGEND : SCREEN_HOME)
            << "the legend keeps its screen and draws the home page beneath";
    }
}

TEST(HomePage, PreheatStateOfTheAutomaticStep)
{
    // The inputs of the preheat check and its result. A want_line2 of -1 stands for an empty
    // second line.
    struct Case {
        const char *what;
        std::int16_t p217;
        std::int16_t chamber;
        std::int16_t step;
        bool armed;
        std::uint8_t want_mark;
        int want_line1, want_line2;
    };
    // The band is P217 percent of the step value. At 150 and 10 it is 15, so a chamber at 165 is
    // already too hot, while 160 has reached the step and shows mark 1 if a cycle is armed. With
    // P217 at 0 there is no upper limit: even 400 against 150 keeps mark 0.
    const Case cases[] = {
        {"too hot without an armed cycle", 10, 165, 150, false, 2, 500, 501},
        {"band truncates towards zero", 10, 164, 149, false, 2, 500, 501}, // 149 + 14
        {"reached and armed", 10, 160, 150, true, 1, 204, 430},
        {"reached but not armed", 10, 160, 150, false, 0, 286, 287},
        {"cold", 10, 40, 150, true, 0, 286, 287},
        {"no band without P217", 0, 400, 150, false, 0, 286, 287},
        // Nothing to compare: no preheat state, and no claim about it.
        {"missing chamber probe", 10, 0x7FFF, 150, false, 0, 286, -1},
        {"missing chamber probe, armed", 10, 0x7FFF, 150, true, 0, 286, -1},
        {"automatic step not loaded", 10, 40, 0, false, 0, 286, -1},
        {"automatic step not loaded, armed", 0, 40, 0, true, 0, 286, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UiWorld world;
        UiWorld::set_param(217, c.p217);
        // 0x7FFF is the reading of a missing probe. As a plain number it is the largest 16-bit
        // value, so a comparison without a check for it would report a chamber that is far too
        // hot.
        chamber_temp = c.chamber;
        auto_steps[6].value = c.step;
        preheat_hold = c.armed ? 1 : 0;
        show_home_page(HOME_ICON_NONE);
        EXPECT_EQ(preheat_mark, c.want_mark);
        EXPECT_EQ(narrow(text_slots[10]), slot_text(c.want_line1));
        EXPECT_EQ(narrow(preheat_line_2), c.want_line2 < 0 ? "" : slot_text(c.want_line2));
    }
}

TEST(HomePage, RowProviders)
{
    UiWorld world;
    wide_copy(help_lines[3], to_wide("third line"));
    // A row provider is given a row number and leaves that row's content in the shared globals,
    // here the index and text slot 6.
    help_line_row(3);
    EXPECT_EQ(list_row_index, 3);
    EXPECT_EQ(narrow(text_slots[6]), "third line");
    help_line_row(21); // past the help lines: an empty row, never a read past them
    EXPECT_EQ(narrow(text_slots[6]), "");
    bare_row(7);
    EXPECT_EQ(list_row_index, 7);
}
