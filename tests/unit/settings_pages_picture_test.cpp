// The settings, information, service, relay-board and inverter pages as a
// technician sees them: built by their builders with the installed texts and
// parameters into the back buffer and saved as PNGs (under the build's
// screenshots folder), with their touch zones where the handlers look for
// them and every caption inside its box in each installed language.
#include "control/board_status.h"
#include "control/cycle_state.h"
#include "control/heating.h"
#include "control/relay_link.h"
#include "data/language_tables.h"
#include "data/machine_state.h"
#include "data/nameplate.h"
#include "data/network_query.h"
#include "data/param_store.h"
#include "data/service_records.h"
#include "fb_png.h"
#include "frame/device_helpers.h"
#include "frame/program_frame.h"
#include "screen/display.h"
#include "screen/fonts.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screen/screen_kit.h"
#include "screen/text_draw.h"
#include "screens/clock_fields.h"
#include "screens/relay_board_pages.h"
#include "screens/service_pages.h"
#include "screens/settings_pages.h"
#include "screens/ui_text.h"
#include "statemachine/screen_machine.h"
#include "temp_root.h"
#include "ui_world.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::string picture_path(const std::string &name)
{
    // getenv gives null when the variable is not set, and a std::string must not be built from
    // null; the pictures then go to /tmp.
    const char *dir = std::getenv("PANEL_SCREENSHOT_DIR");
    return std::string(dir ? dir : "/tmp") + "/" + name;
}

void save_picture(const std::string &name)
{
    // Takes all 800 x 480 pixels from the first one on, so the page must be complete in the back
    // buffer before this call. A failed ASSERT leaves only this helper; the test goes on with its
    // next page.
    ASSERT_TRUE(back_buffer_to_png({&screen_back_buffer[0][0], 800 * 480}, picture_path(name)));
}

void load_installation(std::uint16_t index)
{
    // The order matters: current_language is an index into the list loaded here, the string table
    // is loaded for that index, and the parameters come last, because their names are texts of the
    // language too.
    load_language_list();
    current_language = index;
    load_string_table();
    load_parameters();
    ASSERT_EQ(param_db_error, 0);
}

// The zone under a point, -1 for none.
int zone_at(int x, int y)
{
    // The lowest active zone that holds the point wins, and the edges belong to the zone. Zones
    // left inactive by the page shown are passed over, whatever coordinates they still have.
    for (int z = 0; z < TOUCH_ZONES; ++z) {
        const PageTouchZone &t = page_zones[static_cast<std::size_t>(z)];
        if (t.active && t.x1 <= x && x <= t.x2 && t.y1 <= y && y <= t.y2)
            return z;
    }
    return -1;
}

// A point in screen pixels and the zone number expected there; -1 says that a touch at this point
// must hit nothing.
struct Spot {
    int x, y, zone;
};

void expect_spots(std::initializer_list<Spot> spots)
{
    // EXPECT and not ASSERT, so one run lists every misplaced zone of a page.
    for (const Spot &s : spots)
        EXPECT_EQ(zone_at(s.x, s.y), s.zone) << "at " << s.x << "," << s.y;
}

int width_of(const char16_t *text, int font) { return text_width(text, font_table[static_cast<std::size_t>(font)], 2); }
// Measures the text of the language loaded last, so the same number gives another width after
// load_string_table.
int width_of(int text, int font) { return width_of(language_text(text), font); }

// The builders draw into one global back buffer and fill one global zone table. Each test
// therefore builds a page, saves it and checks its spots before it builds the next, which replaces
// both.
class SettingsPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before the loads, which read their databases below this root.
        root.use_in_process();
        load_installation(0);
        gui_init();
        load_nameplate();
        load_gas_list();
        load_tray_list();
        // Fixed address, MAC and clock, so that the pictures do not depend on the machine or the
        // hour of the run.
        net_ip = {192, 168, 1, 60};
        net_mask = {255, 255, 255, 0};
        net_mac = {0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
        // Clears this one bit and leaves the other flags of the byte as they are.
        cycle_flags[6] &= static_cast<std::uint8_t>(~CF6_NO_NETWORK);
        clock_now = {17, 5, 31, 10, 42, 0};
    }
    // Runs before the members are destroyed, so the screen is closed while the root still exists.
    void TearDown() override { (void)fb_close(); }

    TempRoot root;
    UiWorld world;
};

} // namespace

TEST_F(SettingsPages, MachineDataMenusAndLanguages)
{
    service_info = {};
    const char16_t phone[] = u"0421555123";
    // std::end of the array lies behind the terminating zero, so the zero is copied along with the
    // ten digits.
    std::copy(std::begin(phone), std::end(phone), service_info.phone.begin());
    service_info.GG = 12;
    service_info.MM = 3;
    service_info.AA = 31;
    service_info_present = 1;
    show_machine_data();
    save_picture("settings_machine_data.png");
    // The last two points lie beside the menu rows, where the page must not react to a touch.
    expect_spots({{170, 150, 0}, {170, 240, 1}, {170, 330, 2}, {745, 50, 3}, {500, 300, -1}, {345, 150, -1}});

    show_settings_menu();
    save_picture("settings_menu.png");
    // Two columns of five: items 0 to 4 on the left, 5 to 9 on the right, with zone 10 in the top
    // corner.
    expect_spots({{200, 140, 0}, {200, 420, 4}, {600, 140, 5}, {600, 420, 9}, {745, 50, 10}});

    // With all four above zero the last item carries both tank names joined by a dash, its longest
    // caption; with one pair alone it would show a single name.
    UiWorld::set_param(295, 10);
    UiWorld::set_param(296, 10);
    UiWorld::set_param(297, 10);
    UiWorld::set_param(298, 10);
    show_settings_submenu();
    save_picture("settings_submenu.png");

    show_languages();
    save_picture("settings_languages.png");
    // The corner that is a zone on the two menus above is none on this page.
    expect_spots({{200, 140, 0}, {200, 210, 1}, {600, 420, 9}, {745, 50, -1}});
    // The thirteenth language: the list shows the last ten, its mark at the end of the track.
    ASSERT_EQ(language_count, 13);
    // Ten languages fit on the page, so index 12 gives first = 13 - 10 = 3 and slot = 12 - 3 = 9,
    // the last place. Only the index is changed; the string table stays that of language 0.
    current_language = 12;
    show_languages();
    EXPECT_EQ(paged_list.first, 3);
    EXPECT_EQ(paged_list.slot, 9);
    EXPECT_EQ(paged_list_scroll_pos, 760);
    save_picture("settings_languages_last.png");
    current_language = 0;
}

TEST_F(SettingsPages, VersionsNetworkContactAndHistory)
{
    // Three different numbers, so a value drawn beside the wrong label would stand out in the
    // picture.
    board_version = 301;
    board_revision = 17;
    kernel_build = 42;
    show_versions();
    save_picture("settings_versions.png");
    expect_spots({{136, 400, 0}, {400, 400, 1}, {664, 400, 2}, {400, 190, 3}});

    show_network(2);
    save_picture("settings_network.png");
    // The zone numbers do not follow the layout: at x 530 the upper spot is 9 and the lower one 8.
    // They are the numbers that the handler receives, so a page redrawn in another order must keep
    // them.
    expect_spots({{70, 275, 0}, {408, 385, 7}, {530, 150, 9}, {530, 420, 8}, {687, 420, 18}});

    service_info = {};
    // Eleven characters, as many as load_service_info keeps of a number; the array is twelve long
    // with its zero.
    const char16_t phone[] = u"04215+55123";
    std::copy(std::begin(phone), std::end(phone), service_info.phone.begin());
    service_info.GG = 12;
    service_info.MM = 3;
    service_info.AA = 31;
    show_service_contact(12);
    save_picture("settings_service_contact.png");
    expect_spots({{430, 185, 0}, {64, 293, 1}, {264, 293, 3}, {530, 420, 4}, {740, 330, 13}, {687, 420, 14},
                  {695, 50, 15}});

    show_service_history(0);
    save_picture("settings_service_history.png");
    // The upper right spot is zone 15 here as on the contact page.
    expect_spots({{165, 185, 0}, {164, 293, 2}, {635, 150, 6}, {695, 50, 15}});
}

TEST_F(SettingsPages, ConfigurationHaccpDisplayAndBrightness)
{
    show_configuration();
    save_picture("settings_configuration.png");
    // The zones at x 300 and 360 come in pairs, odd on the left and even on the right: 1 and 2 at
    // y 196, up to 7 and 8 at y 376. Then 9 and 10 sit in the right column, and the numbering
    // returns to the left for 11 and 12 at y 436.
    expect_spots({{200, 136, 0}, {300, 196, 1}, {360, 196, 2}, {300, 256, 3}, {360, 256, 4}, {300, 316, 5},
                  {360, 316, 6}, {300, 376, 7}, {360, 376, 8}, {700, 136, 9}, {760, 136, 10}, {300, 436, 11},
                  {360, 436, 12}, {715, 50, 13}, {600, 226, 14}, {600, 316, 15}, {600, 376, 16}, {600, 436, 17}});

    show_haccp_menu();
    save_picture("settings_haccp_menu.png");
    expect_spots({{400, 190, 0}, {400, 340, 1}});

    backlight_ready = 1;
    show_display_export_menu();
    save_picture("settings_display_export.png");
    expect_spots({{400, 190, 0}, {400, 340, 1}});

    // A value inside the range and not at an end, so a slider stuck at either end would fail the
    // check of its position.
    backlight_percent = 73;
    show_brightness();
    EXPECT_EQ(brightness_slider, 125);
    save_picture("settings_brightness.png");
}

TEST_F(SettingsPages, ParameterListAndEditor)
{
    show_full_parameter_list(3);
    save_picture("settings_parameter_list.png");
    expect_spots({{755, 180, 0}, {755, 330, 1}, {180, 445, 2}, {468, 445, 3}, {686, 445, 4}});
    // Row 3 counts in the view that the list above has just built, so the list must be shown
    // before the editor opens.
    open_parameter_editor(3);
    save_picture("settings_parameter_editor.png");

    show_user_parameter_list(0);
    save_picture("settings_user_parameter_list.png");
    // The same places as on the full list, but the user list has no zone 3: the spot at x 468 must
    // be dead.
    expect_spots({{755, 180, 0}, {755, 330, 1}, {180, 445, 2}, {468, 445, -1}});
}

namespace {
// Kept outside the test, because the observer below is a plain function that is handed no place to
// store what it sees.
std::vector<std::u16string> drawn_texts;
// Called while a page is drawn. It copies text_buffer at once, since the next object drawn may
// overwrite it.
void keep_drawn_text(std::int16_t, int object)
{
    if (object < 0)
        return;
    std::u16string t;
    // The size is tested before the character, so a buffer filled to its end without a zero is not
    // read beyond it.
    for (std::size_t i = 0; i < text_buffer.size() && text_buffer[i] != 0; ++i)
        t += text_buffer[i];
    if (!t.empty())
        drawn_texts.push_back(t);
}
} // namespace

// A parameter kept in tenths (P1, 0 to 600 tenths, default 100) shows its limits and its
// default as it shows its value: 0,0 - 60,0 and 10,0, not the tenths 0 - 600 and 100.
TEST_F(SettingsPages, EditorWritesLimitsAndDefaultAsTheValue)
{
    show_full_parameter_list(0);
    std::int16_t row = 0;
    // Goes from the row of the view to the display row and on to its index, which is the parameter
    // number less one: 0 is P1. Without P1 the loop ends at param_view_count, and the ASSERT below
    // stops the test before that row is used.
    while (row < param_view_count &&
           param_display_rows[static_cast<std::size_t>(param_view[static_cast<std::size_t>(row)])].index != 0)
        ++row;
    ASSERT_LT(row, param_view_count);
    const ParamDescriptor &d = param_descriptors[0];
    // The strings expected below hold only for these installed values, so a changed database stops
    // the test here and does not look like a drawing error.
    ASSERT_TRUE(d.DEC & DEC_ONE_DECIMAL);
    ASSERT_EQ(d.MAX_VALUE, 600);
    ASSERT_EQ(d.DEFAULT_VALUE, 100);
    drawn_texts.clear();
    // Set for the editor alone: the texts of the list, drawn before, are not collected. It is
    // taken off again afterwards, so that later pages add nothing.
    page_draw_observer = keep_drawn_text;
    open_parameter_editor(row);
    page_draw_observer = nullptr;
    save_picture("settings_parameter_editor_tenths.png");
    // Compares whole texts, so "60,0" and "600" cannot be taken for each other.
    const auto has = [](const char16_t *t) {
        return std::find(drawn_texts.begin(), drawn_texts.end(), std::u16string(t)) != drawn_texts.end();
    };
    EXPECT_TRUE(has(u"60,0"));
    EXPECT_TRUE(has(u"10,0"));
    EXPECT_TRUE(has(u"0,0"));
    // Needed besides the checks above: a value that stands at 10,0 would satisfy has(u"10,0") by
    // itself, while a default written in tenths would still show up as 100.
    EXPECT_FALSE(has(u"600"));
    EXPECT_FALSE(has(u"100"));
}

TEST_F(SettingsPages, ServicePages)
{
    // Makes the oven a gas one, the only kind for which the settings menu opens the burner list.
    UiWorld::set_param(47, 1);
    show_burner_list();
    save_picture("service_burner_list.png");
    expect_spots({{400, 150, 0}, {400, 420, 3}});

    burner_test_param_a = 120;
    burner_test_param_b = 30;
    chamber_temp = 185;
    show_burner_test(1);
    save_picture("service_burner_test.png");

    show_counters(0);
    save_picture("service_counters.png");

    show_probe_readings();
    save_picture("service_probe_readings.png");

    show_output_test();
    save_picture("service_output_test.png");

    UiWorld::set_param(214, 2);
    show_readings();
    save_picture("service_readings.png");
}

TEST_F(SettingsPages, RelayBoardInverterAndProcedure)
{
    show_relay_board();
    save_picture("relay_board.png");
    // A global that keeps its last value, so it is set before each of the two pages and the
    // pictures do not depend on what ran earlier.
    operating_substate = 0;
    show_inverter_params();
    save_picture("relay_inverter_params.png");
    operating_substate = 5;
    show_procedure();
    save_picture("relay_procedure.png");
}

TEST_F(SettingsPages, EveryTextFitsItsBoxInEachLanguage)
{
    // With a single language the loop below would say nothing about translations.
    ASSERT_GE(language_count, 2);
    // A text number, an index into font_table and the room in pixels. A text has one entry for
    // each place with its own limit: 244 may take 750 as a title of the burner list but only 460
    // on the burner test.
    struct Fit {
        int text, font, width;
    };
    std::vector<Fit> fits = {
        // Titles in their header bands.
        {48, 0, 590}, {35, 0, 670}, {342, 0, 670}, {47, 0, 670}, {38, 0, 770}, {592, 0, 570}, {53, 0, 500},
        {345, 0, 770}, {517, 0, 770}, {37, 0, 670}, {46, 0, 670}, {243, 0, 710}, {92, 0, 540}, {97, 0, 670},
        {75, 0, 680}, {274, 0, 580}, {527, 0, 770},
        // Machine data: the menu rows and the labels beside the values.
        {45, 4, 280}, {342, 4, 315}, {47, 4, 315}, {50, 3, 212}, {51, 3, 212}, {49, 3, 212}, {52, 3, 212},
        {593, 3, 212}, {594, 3, 212},
        // Settings menu and sub-menu rows.
        {36, 4, 360}, {37, 4, 360}, {38, 4, 360}, {39, 4, 360}, {41, 4, 360}, {42, 4, 360}, {43, 4, 360},
        {486, 4, 360}, {517, 4, 360}, {592, 4, 360}, {46, 4, 360}, {345, 4, 360}, {346, 4, 360}, {397, 4, 360},
        {596, 4, 360}, {611, 4, 360}, {612, 4, 360},
        // Versions: the labels, the buttons.
        {52, 4, 380}, {241, 4, 380}, {240, 4, 380}, {242, 4, 380}, {440, 3, 240}, {441, 3, 240},
        // Contact and history, the configuration's labels and choices.
        {593, 3, 430}, {594, 3, 430}, {51, 3, 320}, {54, 3, 255}, {55, 3, 255}, {56, 3, 255}, {57, 3, 255},
        {58, 3, 255}, {59, 3, 300}, {60, 3, 250}, {61, 3, 250}, {62, 3, 250}, {503, 4, 305}, {504, 4, 305},
        {505, 4, 305}, {525, 3, 305}, {585, 3, 305},
        // HACCP, display and export, brightness, the editor.
        {382, 0, 580}, {381, 0, 580}, {520, 4, 580}, {518, 0, 560}, {519, 4, 560}, {526, 0, 580}, {380, 4, 580},
        {526, 0, 310}, {411, 3, 110}, {412, 3, 180},
        // Burner list and test.
        {244, 0, 750}, {245, 0, 750}, {246, 0, 750}, {247, 0, 750}, {249, 0, 750}, {244, 0, 460}, {245, 0, 460},
        {247, 0, 460}, {249, 0, 460}, {447, 4, 150},
        // Counters, probe readings and their maximum, readings.
        {451, 4, 200}, {93, 4, 400}, {618, 4, 400}, {586, 4, 400}, {302, 4, 400}, {299, 4, 400}, {522, 4, 400},
        {523, 4, 400}, {602, 4, 400}, {300, 4, 400}, {610, 4, 400}, {301, 4, 400}, {581, 4, 400}, {591, 4, 400},
        {590, 4, 400}, {543, 4, 400}, {95, 4, 400}, {3, 4, 280}, {109, 4, 280}, {107, 4, 280}, {108, 4, 280},
        {297, 4, 280}, {296, 4, 280}, {110, 4, 280}, {98, 3, 200}, {99, 3, 110}, {100, 3, 120}, {101, 3, 120},
        {448, 4, 470}, {449, 4, 470}, {450, 4, 390}, {451, 4, 390}, {3, 0, 470}, {107, 0, 470}, {108, 0, 470},
        {110, 0, 470}, {209, 4, 320}, {106, 3, 195}, {109, 3, 195}, {210, 3, 195}, {107, 3, 195}, {108, 3, 195},
        {110, 3, 195},
        // The relay board, the procedure.
        {278, 3, 225}, {280, 3, 225}, {279, 3, 400}, {528, 4, 480}, {532, 4, 480}, {533, 4, 480}, {535, 0, 480},
        {536, 4, 480}, {537, 4, 480}, {538, 4, 480}, {539, 4, 480}, {540, 0, 480}, {541, 0, 250}, {542, 0, 250},
    };
    // Texts 296 and 297 are in the table above too, with 280 in the same font; both limits are
    // checked, so the narrower one decides.
    for (int t = 288; t <= 298; ++t)
        fits.push_back({t, 4, 400});
    // These four appear in two places, in font 4 with 280 pixels and in font 3 with 195.
    for (int t = 102; t <= 105; ++t) {
        fits.push_back({t, 4, 280});
        fits.push_back({t, 3, 195});
    }
    // Returns the line by value. The temporary lasts until the end of the expression that calls
    // joined, which is enough, because width_of gives back a plain number.
    const auto joined = [](int text, const char *tail) {
        WideText line{};
        wide_copy(line, wide_join_space(language_text(text), to_wide(tail)));
        return line;
    };
    for (std::uint16_t language = 0; language < language_count; ++language) {
        // Puts the language code into each failure message, as the text number alone does not tell
        // which translation is too long.
        SCOPED_TRACE(language_list[language].code.data());
        current_language = language;
        // Both loads follow the new index: the string table for the captions, the parameters for
        // the names measured at the end of the pass.
        load_string_table();
        load_parameters();
        for (const Fit &f : fits)
            EXPECT_LE(width_of(f.text, f.font), f.width) << "text " << f.text << " in font " << f.font;
        // Joined lines: the sub-menu's tanks, the probe rows, the counters with a
        // multiplier, the procedure's steps, a power line.
        WideText both{};
        // Built in two steps, the first name with the dash and then the second name, the way the
        // sub-menu shows them when both tanks are present.
        wide_copy(both, wide_join_space(language_text(611), u"-"));
        wide_copy(both, wide_join_space(both.data(), language_text(612)));
        EXPECT_LE(width_of(both.data(), 4), 360);
        for (int t : {210, 107})
            EXPECT_LE(width_of(joined(t, "2").data(), 4), 280);
        // A multiplier of one digit in brackets; the line with it may take 460 pixels, against 400
        // for the caption alone.
        for (int t : {93, 288, 291, 292, 293, 294, 581, 591})
            EXPECT_LE(width_of(joined(t, "(9)").data(), 4), 460) << "text " << t;
        for (int t : {529, 530, 531})
            EXPECT_LE(width_of(joined(t, "2").data(), 0), 480) << "text " << t;
        // Apart from the three steps above because this one is measured in font 4, not in font 0.
        for (int t : {534})
            EXPECT_LE(width_of(joined(t, "2").data(), 4), 480) << "text " << t;
        WideText power{};
        wide_copy(power, wide_join_space(language_text(275), language_text(276)));
        // The figure has two digits before the point, so the line is measured with a wide number
        // and not only with its words.
        wide_copy(power, wide_join_space(power.data(), to_wide("10.50kW")));
        EXPECT_LE(width_of(power.data(), 4), 330);
        // The output test's items: two lines of 188 in font 3, no word longer than a line.
        for (int t = 76; t <= 91; ++t)
            EXPECT_LE(width_of(t, 3), 2 * 170) << "text " << t;
        // Text 554 lies outside the run 76 to 91 but has the same room. The limit is 340 and not
        // the full 2 x 188 = 376: the 36 pixels left over allow for a first line that breaks at a
        // word before it is full.
        EXPECT_LE(width_of(554, 3), 2 * 170);
        // Every parameter's name in the rows of the parameter list.
        for (int r = 0; r < param_row_count; ++r)
            EXPECT_LE(width_of(param_display_rows[static_cast<std::size_t>(r)].name.data(), 4), 440)
                << "parameter row " << r << " (P" << param_display_rows[static_cast<std::size_t>(r)].index + 1 << ")";
    }
    // The index and the string table go back together, so that they match again for what runs next
    // in this process; the parameters are loaded anew by SetUp.
    current_language = 0;
    load_string_table();
}
