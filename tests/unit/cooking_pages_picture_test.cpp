// The editors, popups and option pages of manual cooking as a cook sees
// them: drawn with the installed texts over the cooking and home pages,
// saved as PNGs, with their touch zones where their handlers expect them
// and every caption inside its box in each installed language.
#include "control/board_status.h"
#include "control/cycle_state.h"
#include "data/language_tables.h"
#include "data/param_store.h"
#include "fb_png.h"
#include "screen/display.h"
#include "screen/fonts.h"
#include "screen/page_engine.h"
#include "screen/page_widgets.h"
#include "screen/text_draw.h"
#include "screens/cooking_page.h"
#include "screens/home_page.h"
#include "screens/phase_popups.h"
#include "screens/ui_text.h"
#include "statemachine/cooking_options.h"
#include "statemachine/home_handlers.h"
#include "statemachine/screen_machine.h"
#include "temp_root.h"
#include "ui_world.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string picture_path(const std::string &name)
{
    // getenv gives null for an unset variable, and a std::string must not be built from null, so
    // /tmp steps in. A variable that is set but empty is kept and puts the picture in the root
    // directory, as "/name".
    const char *dir = std::getenv("PANEL_SCREENSHOT_DIR");
    return std::string(dir ? dir : "/tmp") + "/" + name;
}

// ASSERT_TRUE returns from this helper only and needs it to be void. After a failed save the
// calling test is marked failed but still runs its touch checks.
void save_picture(const std::string &name)
{
    // The rows of the back buffer lie one after another, so the address of the first pixel and 800
    // * 480 = 384000 pixels describe the whole screen.
    ASSERT_TRUE(back_buffer_to_png({&screen_back_buffer[0][0], 800 * 480}, picture_path(name)));
}

// Loads the list, texts and parameters that the pages draw from. The language index must be set
// before the string table is loaded, since the table is read for the current language.
void load_installation(std::uint16_t index)
{
    load_language_list();
    current_language = index;
    load_string_table();
    load_parameters();
    ASSERT_EQ(param_db_error, 0);
}

int zone_at(int x, int y) { return touch_zone_at(x, y); }

// The font is an index into font_table. The final 2 must stay the same as in the direct text_width
// call of the caption test, or the two kinds of width would not be comparable.
int width_of(int text, int font) { return text_width(language_text(text), font_table[static_cast<std::size_t>(font)], 2); }

// Draws the cooking page afresh before each popup, so that neither pixels nor zones of the
// previous popup remain. Phase 1 must be filled before the call. The popup offsets are not touched
// here, so a test that moves a popup has to set them back itself.
void cooking_page_beneath()
{
    screen_code = SCREEN_MANUAL_COOKING;
    bind_phase_to_screen(1);
    status_bar_kind = 2;
    show_page(PAGE_COOKING, -1, 1);
}

} // namespace

TEST(CookingPagesPicture, EditorsLieOverTheirControls)
{
    TempRoot root;
    // The root is redirected before anything is loaded, so the language and parameter files are
    // looked up below the temporary directory. Being declared first, it also outlives the UiWorld.
    root.use_in_process();
    UiWorld world;
    load_installation(0);
    gui_init();
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 95, 6));
    chamber_temp = 22;

    // The set-temperature editor over its tile: a touch on the editor is the
    // tile's own zone, a touch elsewhere the cooking page's zone there.
    cooking_page_beneath();
    // The edited value 185 differs from the 180 of the phase, which lets the two be told apart in
    // the picture.
    edit_value = 185;
    edit_min = 30;
    edit_max = 300;
    editor_kind = 0;
    editor_unit_shown = 1;
    msgbox_type = 0;
    show_page(PAGE_VALUE_EDITOR, -1, 1);
    save_picture("editor_set_temperature.png");
    // The same height with x 260 and x 180 gives zones 15 and 5: the tile is split into two zones
    // side by side, and the editor has to keep both.
    EXPECT_EQ(zone_at(260, 300), 15);
    EXPECT_EQ(zone_at(180, 300), 5);
    EXPECT_EQ(zone_at(440, 300), 8) << "the vent tile beneath";
    EXPECT_EQ(zone_at(400, 475), 54) << "outside every control";

    // Humidity at (350, 0), the core target at (0, 125): their own zones.
    cooking_page_beneath();
    popup_offset_x = 350;
    editor_kind = 4;
    msgbox_type = 1;
    edit_value = 70;
    edit_min = 0;
    edit_max = 99;
    show_page(PAGE_VALUE_EDITOR, -1, 1);
    save_picture("editor_humidity.png");
    EXPECT_EQ(zone_at(520, 300), 9);
    EXPECT_EQ(zone_at(700, 300), 17);
    cooking_page_beneath();
    popup_offset_x = 0;
    popup_offset_y = 125;
    // Only the kind, the box type and the place change. The value 70 and the limits 0 and 99 are
    // still those of the humidity editor.
    editor_kind = 2;
    msgbox_type = 0;
    show_page(PAGE_VALUE_EDITOR, -1, 1);
    save_picture("editor_core.png");
    EXPECT_EQ(zone_at(150, 420), 7);
    EXPECT_EQ(zone_at(300, 420), 16);
    // The offset is shared by the popups and outlasts a page, so it goes back to 0 before the next
    // editor.
    popup_offset_y = 0;

    // The time editor over the time field (zone 16, the time's second zone).
    cooking_page_beneath();
    time_hours = 1;
    time_minutes = 5;
    time_format = 0;
    show_page(PAGE_PHASE_TIME_EDITOR, -1, 1);
    save_picture("editor_time.png");
    EXPECT_EQ(zone_at(290, 420), 16);

    // The fan editor over the fan tile (zones 10 and 18).
    cooking_page_beneath();
    edit_value = 4;
    icon_fan_full = 2;
    show_page(PAGE_FAN_EDITOR, -1, 1);
    save_picture("editor_fan.png");
    EXPECT_EQ(zone_at(420, 420), 10);
    EXPECT_EQ(zone_at(480, 420), 18);

    // The phase selector with its action.
    cooking_page_beneath();
    phase_number_shown = 2;
    // The title is filled before the page is shown, because showing the page draws it. The caption
    // test measures the same text 208 against 307 pixels.
    set_language_text(phase_options_title, 208);
    show_page(PAGE_PHASE_SELECTOR_ACTION, -1, 1);
    save_picture("phase_selector_action.png");
    EXPECT_EQ(zone_at(570, 130), 50);
    EXPECT_EQ(zone_at(570, 200), 51);
    (void)fb_close();
}

TEST(CookingPagesPicture, OptionPagesAndTheClockEditor)
{
    TempRoot root;
    root.use_in_process();
    UiWorld world;
    load_installation(1);
    gui_init();
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 95, 6));
    // The running state is set by hand; no cycle is started, as only the pages are looked at.
    run_state = RUN_COOKING;
    phase_minutes_left = 60;

    cooking_page_beneath();
    show_cooking_options(2);
    save_picture("cooking_options_it.png");
    // Rows are 50 pixels high from y 72, and the extra 25 hits the middle: row 0 is touched at 97,
    // row 7 at 447. The zone number equals the row number.
    for (int row = 0; row < 8; ++row)
        EXPECT_EQ(zone_at(400, 72 + row * 50 + 25), row) << "row " << row;
    // The two-row form: no zones below its rows.
    operating_mode = MODE_FINISHING;
    cooking_page_beneath();
    show_cooking_options(0);
    // y is 72 + 150 = 222, where row 3 begins in the eight-row form. The answer has to be -1 and
    // not a zone of the cooking page, unlike the value editor, which leaves the tiles around it
    // open to touch.
    EXPECT_EQ(zone_at(400, 72 + 3 * 50), -1);
    operating_mode = 0;

    // The vent pre-opening list, a yes/no choice, a notice.
    cooking_page_beneath();
    set_language_text(text_slots[1], 71);
    set_language_text(option_captions[0], 215);
    wide_copy(option_captions[1], wide_join_space(to_wide("9"), language_text(216)));
    recent_list_height = 0;
    // The screen is 800 pixels wide, so x 800 is the first column outside it and the unused tail
    // rows disappear to the right.
    option_tail_rows_x = 800;
    // The row count 2 matches the two captions filled above and has to be set before the page is
    // shown.
    list_set_provider(option_caption_row, 2, 1);
    show_page(PAGE_OPTION_LIST, -1, 1);
    save_picture("option_vent_it.png");
    EXPECT_EQ(zone_at(400, 175), 0);
    EXPECT_EQ(zone_at(400, 225), 1);
    EXPECT_EQ(zone_at(400, 275), -1) << "the hidden rows take no touch";

    cooking_page_beneath();
    set_language_text(text_slots[1], 218);
    set_language_text(confirm_lines[2], 436);
    set_language_text(confirm_lines[3], 435);
    show_page(PAGE_OPTION_YES_NO, 1, 1);
    save_picture("option_fan_yes_no_it.png");
    EXPECT_EQ(zone_at(300, 250), 0);
    EXPECT_EQ(zone_at(500, 250), 1);

    cooking_page_beneath();
    set_language_text(text_slots[1], 211);
    set_language_text(text_slots[2], 212);
    popup_offset_y = 100;
    show_page(PAGE_OPTION_NOTICE, -1, 1);
    save_picture("option_notice_it.png");
    popup_offset_y = 0;

    // The delayed-start editor over the cooking page.
    cooking_page_beneath();
    popup_offset_x = 300;
    popup_offset_y = -60;
    clock_fields = {24, 12, 26, 2026, 18, 45, 0, 0};
    set_language_text(text_slots[7], 261);
    set_language_text(text_slots[10], 432);
    show_page(PAGE_CLOCK_EDITOR, 5, 1);
    save_picture("delayed_start_it.png");
    // The touch points are written as a corner at (350, 270) plus a distance inside the editor, so
    // this one is (445, 340).
    EXPECT_EQ(zone_at(350 + 95, 270 + 70), 0);
    EXPECT_EQ(zone_at(350 + 251, 270 + 70), 2);
    EXPECT_EQ(zone_at(350 + 406, 270 + 70), 4);
    EXPECT_EQ(zone_at(350 + 220, 270 + 120), 5);
    (void)fb_close();
}

TEST(CookingPagesPicture, EveryCaptionFitsItsBoxInEachLanguage)
{
    TempRoot root;
    root.use_in_process();
    UiWorld world;
    load_language_list();
    // With an empty list the loop below would check nothing and the test would pass.
    ASSERT_GE(language_count, 2);
    struct Fit {
        int text, font, width;
    };
    // Each entry is a text number, a font index and the pixels its box offers. A text exactly as
    // wide as its box still passes.
    const Fit fits[] = {
        {68, 4, 285},                                                                   // options title
        {324, 4, 360}, {547, 4, 360}, {70, 4, 360}, {71, 4, 360}, {72, 4, 360}, {73, 4, 360},
        {74, 4, 360},  {620, 4, 360}, {69, 4, 360},                                     // option rows
        {548, 4, 360}, {215, 4, 360}, {436, 4, 360}, {219, 4, 360}, {220, 4, 360}, {221, 4, 360},
        {112, 4, 360}, {222, 4, 360}, {521, 4, 360},                                    // option lists
        {218, 4, 375}, {211, 4, 375}, {212, 4, 375}, {217, 4, 375},                     // titles, notices
        {435, 0, 166}, {436, 0, 166},                                                   // yes/no buttons
        {207, 4, 307}, {208, 4, 307},                                                   // selector action
        {118, 4, 330}, {261, 4, 330}, {433, 4, 232}, {432, 4, 232},                     // clock editor
        {263, 4, 360}, {264, 4, 360}, {265, 4, 360},                                    // save choice
    };
    for (std::uint16_t language = 0; language < language_count; ++language) {
        current_language = language;
        // Without a reload for each language the widths would be those of the texts loaded before.
        load_string_table();
        // EXPECT rather than ASSERT lets one run report every caption that is too wide, in all
        // languages.
        for (const Fit &f : fits)
            EXPECT_LE(width_of(f.text, f.font), f.width)
                << "text " << f.text << " in language " << language_list[language].code.data();
        WideText line{};
        // The row is measured as it is drawn, number and text joined, which is why 216 is not in
        // the table. Three digits are wider than the 9 of the option page picture.
        wide_copy(line, wide_join_space(to_wide("599"), language_text(216)));
        EXPECT_LE(text_width(line.data(), font_table[4], 2), 360) << "the pre-opening row";
        // Both parts share one line with 16 pixels between them: if the first takes 400, the
        // second may take 344.
        EXPECT_LE(width_of(119, 4) + 16 + width_of(120, 3), 760) << "the help legend";
        // The help texts are not one unbroken range, 137 to 142 for example are not among them, so
        // they are listed one by one.
        for (int line_text : {136, 143, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158,
                              159, 160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 125, 126, 127, 128, 129,
                              130, 131, 132, 133, 134, 135, 314, 315, 316, 317, 318, 319, 320, 321, 322, 403})
            EXPECT_LE(width_of(line_text, 3), 610) << "help line " << line_text;
    }
}
