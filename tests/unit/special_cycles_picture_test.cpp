// The preheat pages as a cook sees them, rendered with the installed texts
// and parameters and saved as PNGs (build/screenshots), with their zones on
// their controls and every caption inside its box in each installed language.
#include "control/alarm_detect.h"
#include "control/board_status.h"
#include "control/cycle_state.h"
#include "control/tray_timers.h"
#include "data/language_tables.h"
#include "data/param_store.h"
#include "fb_png.h"
#include "screen/display.h"
#include "screen/fonts.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/text_draw.h"
#include "screens/cooking_page.h"
#include "screens/special_cycles.h"
#include "screens/ui_text.h"
#include "statemachine/screen_machine.h"
#include "temp_root.h"
#include "ui_world.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

// Draws the preheat pages into the back buffer, checks which touch zone lies under given points,
// and measures captions against their boxes. A test first points the process at a temporary root,
// then loads the language list, texts and parameters, and sets the alarm, inputs, steps and
// temperatures as globals. The page functions read that state, draw and fill page_zones, which the
// helpers here inspect afterwards. Texts must be loaded after the language is chosen.
void save_picture(const std::string &name)
{
    const char *dir = std::getenv("PANEL_SCREENSHOT_DIR");
    // ASSERT_TRUE leaves only this helper, so the calling test goes on after a failed picture.
    ASSERT_TRUE(back_buffer_to_png({&screen_back_buffer[0][0], 800 * 480}, std::string(dir ? dir : "/tmp") + "/" + name));
}

int zone_at(int x, int y)
{
    // Edges belong to the zone, and where zones overlap the lowest number wins.
    for (int z = 0; z < TOUCH_ZONES; ++z) {
        const PageTouchZone &t = page_zones[static_cast<std::size_t>(z)];
        if (t.active && t.x1 <= x && x <= t.x2 && t.y1 <= y && y <= t.y2)
            return z;
    }
    return -1;
}

int width_of(int text, int font) { return text_width(language_text(text), font_table[static_cast<std::size_t>(font)], 2); }

void set_name(std::array<char16_t, 40> &name, const char *text)
{
    // Clearing first removes the rest of a longer old name. At most 39 characters are copied, so
    // the last element stays 0 as terminator.
    name.fill(0);
    for (std::size_t i = 0; text[i] != 0 && i + 1 < name.size(); ++i)
        name[i] = static_cast<char16_t>(text[i]);
}

} // namespace

TEST(PreheatPictures, ManualAndRecipePreheatPages)
{
    TempRoot root;
    root.use_in_process();
    UiWorld world;
    load_language_list();
    current_language = 0;
    load_string_table();
    load_parameters();
    ASSERT_EQ(param_db_error, 0);
    gui_init();
    alarm_word = std::uint64_t{1} << 1; // an alarm keeps the preheats from starting here
    board_inputs = 0x0002;
    auto_step_index = 0;
    set_name(auto_steps[0].name, "Convection preheat");
    auto_steps[0].type = PHASE_CONVECTION;
    auto_steps[0].value = 200;
    // 245 is above 220, the step's 200 plus the 20 of parameter 216, which gives the too-hot
    // picture.
    chamber_temp = 245;
    param_values[216] = 20;
    // Starting from another screen shows that the call itself switches the page.
    screen_code = SCREEN_MANUAL_COOKING;
    show_special_cycle_a();
    EXPECT_EQ(screen_code, SCREEN_SPECIAL_CYCLE_A);
    save_picture("preheat_a_too_hot.png");
    // One point for each of the six controls, and a last one between them that must hit nothing.
    for (auto [x, y, zone] : {std::tuple{60, 220, 0}, {200, 220, 1}, {340, 220, 2}, {200, 380, 3}, {510, 380, 4},
                              {700, 380, 5}, {600, 200, -1}})
        EXPECT_EQ(zone_at(x, y), zone) << x << "," << y;

    chamber_temp = 60;
    board_inputs = 0;
    show_special_cycle_a();
    save_picture("preheat_a_door_open.png");

    set_name(working_recipe.recipe_name, "Roast pork");
    set_name(working_recipe.recipe_category_name, "Meat");
    // The recipe page is prepared through step 8, the manual page above through step 0. Here 210
    // is above 170 + 20 = 190.
    auto_steps[8].type = PHASE_COMBI;
    auto_steps[8].value = 170;
    chamber_temp = 210;
    board_inputs = 0x0002;
    show_special_cycle_b();
    EXPECT_EQ(screen_code, SCREEN_SPECIAL_CYCLE_B);
    refresh_page(); // as the end of the pass presents it
    save_picture("preheat_b_too_hot.png");
    EXPECT_EQ(zone_at(250, 350), 0);
    EXPECT_EQ(zone_at(650, 350), 1);
    (void)fb_close();
}

TEST(PreheatPagesText, EveryCaptionFitsItsBoxInEachLanguage)
{
    TempRoot root;
    root.use_in_process();
    UiWorld world;
    load_language_list();
    struct Fit {
        int text, font, width;
    };
    // A text used on both pages is listed with each width: 502 has 650 on the recipe page but must
    // also fit 360 on the manual one.
    const Fit fits[] = {
        {266, 3, 660}, {267, 3, 380}, {268, 4, 360},                               // manual page's lines
        {502, 4, 360}, {654, 4, 360}, {331, 4, 360}, {3, 4, 360}, {206, 4, 360}, // status lines, manual page
        {502, 4, 650}, {654, 4, 650}, {203, 4, 650},                              // status lines, recipe page
        {470, 4, 480}, {471, 4, 480}, {206, 4, 480},                              // door line, recipe page
    };
    for (std::uint16_t language = 0; language < language_count; ++language) {
        current_language = language;
        // Without this reload every round would measure the texts of the language loaded before.
        load_string_table();
        for (const Fit &f : fits)
            EXPECT_LE(width_of(f.text, f.font), f.width)
                << "text " << f.text << " in language " << language_list[language].code.data();
    }
}
