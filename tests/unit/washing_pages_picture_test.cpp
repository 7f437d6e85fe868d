// The washing pages as a cook sees them: the program lists, the washing page
// before and during a program, the tank check and the tank page, rendered
// with the installed texts and parameters into the back buffer and saved as
// PNGs (build/screenshots), with their touch zones where the handlers expect
// them and every caption inside its box in each installed language.
#include "control/board_status.h"
#include "control/cycle_pages.h"
#include "control/cycle_state.h"
#include "control/maintenance_requests.h"
#include "data/language_tables.h"
#include "data/machine_state.h"
#include "data/param_store.h"
#include "fb_png.h"
#include "screen/display.h"
#include "screen/fonts.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/screen_kit.h"
#include "screen/text_draw.h"
#include "screens/ui_text.h"
#include "screens/washing_pages.h"
#include "statemachine/screen_machine.h"
#include "temp_root.h"
#include "ui_world.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string picture_path(const std::string &name)
{
    const char *dir = std::getenv("PANEL_SCREENSHOT_DIR");
    return std::string(dir ? dir : "/tmp") + "/" + name;
}

void save_picture(const std::string &name)
{
    ASSERT_TRUE(back_buffer_to_png({&screen_back_buffer[0][0], 800 * 480}, picture_path(name)));
}

void load_installation(std::uint16_t index)
{
    load_language_list();
    current_language = index;
    load_string_table();
    load_parameters();
    ASSERT_EQ(param_db_error, 0);
}

int zone_at(int x, int y)
{
    for (int z = 0; z < TOUCH_ZONES; ++z) {
        const PageTouchZone &t = page_zones[static_cast<std::size_t>(z)];
        if (t.active && t.x1 <= x && x <= t.x2 && t.y1 <= y && y <= t.y2)
            return z;
    }
    return -1;
}

std::uint16_t pixel(int x, int y) { return screen_back_buffer[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]; }

int width_of(int text, int font) { return text_width(language_text(text), font_table[static_cast<std::size_t>(font)], 2); }
int width_of(const WideText &text, int font) { return text_width(text.data(), font_table[static_cast<std::size_t>(font)], 2); }

class WashingPictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.use_in_process();
        load_installation(0);
        gui_init();
        chamber_temp = 31;
        board_inputs = 0x0002;
    }
    void TearDown() override { (void)fb_close(); }

    TempRoot root;
    UiWorld world;
};

} // namespace

TEST_F(WashingPictures, ProgramListsWithTheirRowsAndZones)
{
    param_values[217] = 0;  // P218: washing system 0
    param_values[248] = 1;  // P249: automatic descaling
    param_values[45] = 0;   // P46
    maint_requests = MAINT_DESCALE_HOURS;
    show_wash_programs();
    EXPECT_EQ(screen_code, SCREEN_WASH_PROGRAMS);
    EXPECT_EQ(current_page, PAGE_WASH_PROGRAMS);
    EXPECT_EQ(wash_program_set, 3);
    save_picture("washing_list_descaling_due.png");
    // Eight programs: five in the first column, three in the second; every
    // row's zone is on its row.
    for (int z = 0; z < 10; ++z) {
        const int x = z < 5 ? 200 : 600;
        const int y = 140 + 71 * (z % 5);
        EXPECT_EQ(zone_at(x, y), z) << "row " << z;
    }
    EXPECT_EQ(zone_at(400, 50), -1);

    maint_requests = 0;
    param_values[217] = 2;
    show_wash_programs_2();
    EXPECT_EQ(screen_code, SCREEN_WASH_PROGRAMS_2);
    EXPECT_EQ(wash_program_set, 5);
    save_picture("washing_list_boiler_programs.png");
}

TEST_F(WashingPictures, WashingPageBeforeAndDuringAProgram)
{
    param_values[294] = 2;   // P295: doses per program
    param_values[295] = 10;  // P296: capacity
    param_values[296] = 1;   // P297
    param_values[297] = 5;   // P298
    maint_requests = MAINT_DESCALE_HOURS;
    param_values[248] = 1;
    load_washing_programs(0);
    ASSERT_EQ(wash_program_set, 3);
    // The hard washing with descaling (index 1), after the tank check.
    show_washing_page(1, WashGauges::by_mode);
    EXPECT_EQ(screen_code, SCREEN_WASHING);
    EXPECT_EQ(current_page, PAGE_WASHING);
    EXPECT_EQ(tank_gauge_state[GAUGE_DETERGENT], GAUGE_ON_WASHING_PAGE);
    EXPECT_EQ(tank_gauge_state[GAUGE_DESCALER], GAUGE_ON_WASHING_PAGE);
    save_picture("washing_page_chosen.png");

    // Running: the step, the time left, the boiler line of the descaling.
    shown_step = 4;
    draw_subpage(PAGE_WASH_STEP, WASH_STEP_X, WASH_STEP_Y);
    time_hours = 1;
    time_minutes = 5;
    time_state = WASH_TIME_HOURS;
    draw_subpage(PAGE_WASH_TIME_FIELD + WASH_TIME_HOURS, WASH_TIME_X, WASH_TIME_Y);
    wash_boiler_value = 96;
    wash_descaling_step = 12;
    draw_subpage(PAGE_DESCALING_STEP, WASH_DESCALING_X, WASH_DESCALING_Y);
    set_language_text(text_slots[10], 567);
    set_language_text(wash_extra_line, 568);
    draw_subpage(PAGE_WASH_EXTRA_LINES, 0, 0);
    set_language_text(name_text, 523);
    draw_subpage(PAGE_WASH_STATUS_LINE, 0, 0);
    set_tank_gauge(GAUGE_DETERGENT, 40.0f, GAUGE_ON_WASHING_PAGE);
    draw_subpage(PAGE_DETERGENT_GAUGE, WASH_DETERGENT_X, WASH_DETERGENT_Y);
    EXPECT_EQ(current_page, PAGE_WASHING);
    save_picture("washing_page_running.png");
    // The detergent bar ends at 40 % of 220 pixels.
    const std::uint16_t track = pixel(530 + 150, 305 + 36);
    EXPECT_NE(pixel(530 + 80, 305 + 36), track) << "filled part";
    EXPECT_EQ(pixel(530 + 95, 305 + 36), track) << "empty part";

    // The drain cleaning of the second list with its three boiler inputs.
    param_values[217] = 0;
    load_washing_programs(1);
    board_inputs = 0x0802;
    show_boiler_program_page(1);
    EXPECT_EQ(row_frame, 1);
    EXPECT_EQ(wash_input_states[1], 1);
    save_picture("washing_page_drain_clean.png");
}

TEST_F(WashingPictures, TankCheckAndTankPage)
{
    param_values[294] = 2;
    param_values[295] = 10;
    param_values[296] = 1;
    param_values[297] = 5;
    machine_state.service_counters[9] = 1000000; // the detergent tank is empty
    load_washing_programs(0);
    info_focus = 2; // the light washing of set 2
    screen_code = SCREEN_WASH_PROGRAMS;
    current_page = PAGE_WASH_PROGRAMS;
    show_tank_popup();
    EXPECT_EQ(screen_code, SCREEN_TANK_POPUP);
    EXPECT_EQ(current_page, MSGBOX_PAGE_FOUR_LINES);
    EXPECT_EQ(previous_screen, SCREEN_WASH_PROGRAMS);
    save_picture("washing_tank_check_short.png");
    EXPECT_EQ(zone_at(210, 345), 0);
    EXPECT_EQ(zone_at(400, 345), 1);
    EXPECT_EQ(zone_at(590, 345), 2);
    EXPECT_EQ(narrow(text_slots[3]), narrow(string_table[451].data())) << "the reset button resets";
    EXPECT_EQ(narrow(msgbox_third_caption), narrow(string_table[225].data()));

    show_tank_levels();
    EXPECT_EQ(screen_code, SCREEN_TANK_LEVELS);
    save_picture("washing_tank_page.png");
    EXPECT_EQ(zone_at(660, 200), 0);
    EXPECT_EQ(zone_at(660, 375), 1);
}

TEST(WashingPagesText, EveryCaptionFitsItsBoxInEachLanguage)
{
    TempRoot root;
    root.use_in_process();
    UiWorld world;
    load_language_list();
    ASSERT_GE(language_count, 2);
    struct Fit {
        int text, font, width;
    };
    const Fit fits[] = {
        {116, 0, 660}, {596, 0, 660},                                        // list titles
        {111, 0, 690}, {112, 0, 690}, {113, 0, 690}, {521, 0, 690}, {585, 0, 690}, {44, 0, 690}, {185, 0, 690},
        {609, 0, 690}, {601, 0, 690},                                        // program titles
        {172, 0, 770}, {173, 0, 770}, {174, 0, 770}, {175, 0, 770}, {176, 0, 770}, {177, 0, 770}, {180, 0, 770},
        {181, 0, 770}, {182, 0, 770}, {183, 0, 770}, {184, 0, 770}, {185, 0, 770}, {186, 0, 770}, {187, 0, 770},
        {188, 0, 770}, {192, 0, 770}, {401, 0, 770}, {523, 0, 770}, {602, 0, 770}, {609, 0, 770}, // status lines
        {563, 3, 770}, {564, 3, 770}, {565, 3, 770}, {589, 3, 770}, {567, 3, 770}, {568, 3, 770}, // extra lines
        {611, 3, 160}, {612, 3, 160},                                        // gauge captions (washing page)
        {611, 0, 520}, {612, 0, 520}, {451, 0, 200},                         // tank page
        {597, 0, 580}, {599, 0, 580}, {598, 0, 580}, {600, 0, 580}, {613, 4, 580}, {614, 4, 580},
        {615, 0, 580}, {616, 4, 580}, {617, 4, 580}, {616, 0, 580}, {617, 0, 580}, // tank check
        {178, 0, 580}, {179, 0, 580}, {193, 0, 580}, {194, 0, 580},          // end and abort notes
        {225, 3, 160}, {226, 3, 160}, {451, 3, 160},                         // three-button bar
    };
    for (std::uint16_t language = 0; language < language_count; ++language) {
        current_language = language;
        load_string_table();
        for (const Fit &f : fits)
            EXPECT_LE(width_of(f.text, f.font), f.width)
                << "text " << f.text << " in language " << language_list[language].code.data();
        // List rows: the name on the first line, its "+" part on the second.
        for (std::uint8_t set = 0; set < WASH_PROGRAM_SETS; ++set) {
            for (const WashProgram &p : wash_program_sets[set]) {
                EXPECT_LE(width_of(p.row, 4), 310) << p.row << " in " << language_list[language].code.data();
                if (p.second != 0) {
                    WideText second{};
                    second[0] = u'+';
                    const char16_t *t = language_text(p.second);
                    for (std::size_t i = 0; t[i] != 0 && i + 1 < WIDE_TEXT_UNITS; ++i)
                        second[i + 1] = t[i];
                    EXPECT_LE(width_of(second, 3), 250) << narrow(second) << " in " << language_list[language].code.data();
                }
            }
        }
        WideText title{};
        wide_copy(title, wide_join_space(language_text(611), to_wide("-")));
        WideText both{};
        wide_copy(both, wide_join_space(title.data(), language_text(612)));
        EXPECT_LE(width_of(both, 4), 660);
    }
}
