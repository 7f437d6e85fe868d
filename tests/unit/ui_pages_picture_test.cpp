// The home page and the cooking page as a cook sees them: rendered with the
// installed texts and parameters into the back buffer, saved as PNGs, with
// their touch zones where the handlers expect them and every caption inside
// its box in each installed language.
#include "control/board_status.h"
#include "control/cycle_state.h"
#include "control/maintenance_requests.h"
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
#include "screens/home_page.h"
#include "screens/ui_text.h"
#include "statemachine/screen_machine.h"
#include "temp_root.h"
#include "ui_world.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string picture_path(const std::string &name)
{
    // Without PANEL_SCREENSHOT_DIR the pictures go to /tmp.
    const char *dir = std::getenv("PANEL_SCREENSHOT_DIR");
    return std::string(dir ? dir : "/tmp") + "/" + name;
}

void save_picture(const std::string &name)
{
    // The back buffer is passed as one run of 800 x 480 pixels from its first element. A failed
    // ASSERT leaves only this helper, so the calling test goes on.
    ASSERT_TRUE(back_buffer_to_png({&screen_back_buffer[0][0], 800 * 480}, picture_path(name)));
}

// The installed texts and parameters of language `index`.
void load_installation(std::uint16_t index)
{
    // The order matters: the string table is loaded for current_language, so the language must be
    // chosen first.
    load_language_list();
    current_language = index;
    load_string_table();
    load_parameters();
    ASSERT_EQ(param_db_error, 0);
}

void expect_zones(std::initializer_list<int> zones)
{
    // Zones not listed are expected to be inactive, so a surplus zone fails as well as a missing
    // one.
    std::array<bool, TOUCH_ZONES> want{};
    for (int z : zones)
        want[static_cast<std::size_t>(z)] = true;
    for (int z = 0; z < TOUCH_ZONES; ++z)
        EXPECT_EQ(page_zones[static_cast<std::size_t>(z)].active != 0, want[static_cast<std::size_t>(z)]) << "zone " << z;
}

// The zone under a point, -1 for none.
int zone_at(int x, int y)
{
    // Box edges count as inside, and where zones overlap the lowest number wins.
    for (int z = 0; z < TOUCH_ZONES; ++z) {
        const PageTouchZone &t = page_zones[static_cast<std::size_t>(z)];
        if (t.active && t.x1 <= x && x <= t.x2 && t.y1 <= y && y <= t.y2)
            return z;
    }
    return -1;
}

// Measures a text by its number in the language loaded last; the overload below takes a line that
// is already joined.
int width_of(int text, int font) { return text_width(language_text(text), font_table[static_cast<std::size_t>(font)], 2); }

int width_of(const WideText &text, int font) { return text_width(text.data(), font_table[static_cast<std::size_t>(font)], 2); }

} // namespace

TEST(UiPagesPicture, HomePage)
{
    TempRoot root;
    root.use_in_process();
    UiWorld world;
    load_installation(0);
    gui_init();
    chamber_temp = 25;
    auto_steps[6].value = 180;
    show_home_page(HOME_ICON_NONE);
    EXPECT_EQ(current_page, PAGE_HOME);
    save_picture("home_page.png");
    expect_zones({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Each zone lies on its tile: a touch at the tile's centre finds it.
    struct Spot {
        int x, y, zone;
    };
    // The last spot lies below the tiles and must hit no zone.
    for (const Spot s : {Spot{103, 180, 0}, Spot{298, 180, 1}, Spot{493, 180, 2}, Spot{692, 180, 7},
                         Spot{138, 340, 8}, Spot{404, 340, 9}, Spot{666, 340, 3}, Spot{170, 50, 4},
                         Spot{630, 50, 5}, Spot{740, 50, 6}, Spot{400, 450, -1}})
        EXPECT_EQ(zone_at(s.x, s.y), s.zone) << s.x << "," << s.y;

    // The panel lock, a descaling request and a chamber too hot for the preheat.
    param_values[140] = 1;
    param_values[248] = 1;
    param_values[216] = 10;
    maint_requests = MAINT_DESCALE_HOURS;
    chamber_temp = 230;
    show_home_page(HOME_ICON_NONE);
    save_picture("home_page_locked.png");
    EXPECT_EQ(preheat_mark, 2);
    EXPECT_EQ(cooking_page_reshow, 2);
    (void)fb_close();
}

TEST(UiPagesPicture, CookingPageOfATwoPhaseRecipe)
{
    TempRoot root;
    root.use_in_process();
    UiWorld world;
    load_installation(0);
    gui_init();
    screen_code = SCREEN_MANUAL_COOKING;
    wide_copy(working_recipe.recipe_name.data(), to_wide("Roast chicken"));
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 35, 6));
    UiWorld::set_phase(2, UiWorld::make_phase(PHASE_COMBI, 160, 75, 0, 3, 60, 0, PHASE_FAN_REDUCED | PHASE_VENT_OPEN));
    working_recipe.recipe_finishes = 0x12;
    recipe_phase_count = 2;
    chamber_temp = 22;
    shown_phase = 1;
    // shown_phase and the bound phase must change together before show_page(), or the page would
    // draw the values of another phase.
    bind_phase_to_screen(1);
    status_bar_kind = 2;
    show_page(PAGE_COOKING, -1, 1);
    EXPECT_EQ(current_page, PAGE_COOKING);
    save_picture("cooking_page_phase1.png");
    expect_zones({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
    EXPECT_EQ(start_hint, 1) << "phase 1 of an idle manual recipe offers the preheat";

    shown_phase = 2;
    bind_phase_to_screen(2);
    show_page(PAGE_COOKING, -1, 1);
    save_picture("cooking_page_phase2.png");
    EXPECT_EQ(icon_combi, 1);
    EXPECT_EQ(core_state, 1);
    EXPECT_EQ(time_state, 1);

    // Items drawn on their own over the page, as the cycle tasks and the
    // common tail draw them, land on their places and leave the rest alone.
    const auto pixel = [](int x, int y) {
        return screen_back_buffer[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
    };
    const auto rgb555 = [](int r, int g, int b) {
        // Keeps the top five bits of each colour, with red lowest and blue highest: 0xFB gives 31,
        // so the face colour is 0x7FFF. Shades that differ only in the low three bits compare
        // equal.
        return static_cast<std::uint16_t>((r >> 3) | ((g >> 3) << 5) | ((b >> 3) << 10));
    };
    const auto draw_item = [](std::int16_t page, std::int16_t x, std::int16_t y) {
        // show_page() changes current_page, so it is put back after drawing an item. The origin
        // returns to 0, or later pages would be drawn shifted.
        const std::int16_t kept = current_page;
        subpage_origin_x = x;
        subpage_origin_y = y;
        show_page(page, -1, 1);
        current_page = kept;
        subpage_origin_x = subpage_origin_y = 0;
    };
    const std::uint16_t face = rgb555(0xFB, 0xFB, 0xFB);
    const std::uint16_t on_face = rgb555(0xBF, 0xD8, 0xF0);
    const std::uint16_t frame = rgb555(0, 40, 100);
    EXPECT_EQ(pixel(400, 230), face) << "phase 2 shows no preheat offer";
    // The offer is switched on by hand, since phase 2 has none, so the colour change at (400, 230)
    // can come only from this draw.
    start_hint = 1;
    draw_item(402, 0, 0);
    EXPECT_EQ(pixel(400, 230), rgb555(0xFC, 0xE6, 0xC4)) << "the preheat offer's box at its place";
    EXPECT_EQ(pixel(20, 225), face) << "the convection tile is off on a combi phase";
    // The two points checked lie on neighbouring tiles: (20, 225) must change, and (145, 225)
    // shows whether the draw spills over.
    draw_item(125, 10, 110);
    EXPECT_EQ(pixel(20, 225), on_face) << "convection drawn on at (10, 110)";
    EXPECT_EQ(pixel(145, 225), face) << "the steam tile is left alone";
    // This item takes its place from editor_x and editor_y instead of the origin. The point (390,
    // 420) is on its left edge, 44 rows below its top.
    editor_x = 390;
    editor_y = 376;
    draw_item(854, 0, 0);
    editor_x = editor_y = 0;
    EXPECT_EQ(pixel(390, 420), frame) << "the fan tile at (editor_x, editor_y)";
    EXPECT_EQ(pixel(600, 440), face) << "the options tile is left alone";
    EXPECT_EQ(current_page, PAGE_COOKING);

    // An empty phase: the mode captions.
    shown_phase = 3;
    reset_manual_page();
    show_page(PAGE_COOKING, -1, 1);
    save_picture("cooking_page_empty_phase.png");
    (void)fb_close();
}

TEST(UiPagesPicture, EveryCaptionFitsItsBoxInEachLanguage)
{
    TempRoot root;
    root.use_in_process();
    UiWorld world;
    load_language_list();
    // With a single language the loop below could not show that captions fit after a change of
    // language, so the test stops here.
    ASSERT_GE(language_count, 2);
    struct Fit {
        int text, font, width;
    };
    // Boxes of home.page and cooking.page (inner widths).
    const Fit fits[] = {
        {18, 4, 176}, {21, 4, 176}, {19, 4, 176}, {20, 4, 244}, {111, 4, 236},           // home tiles
        {286, 3, 244}, {287, 3, 244}, {204, 3, 244}, {430, 3, 244}, {500, 3, 244}, {501, 3, 244}, // preheat
        {25, 4, 300}, {26, 4, 300}, {27, 4, 300}, {203, 4, 300}, {206, 4, 300}, {323, 4, 300}, // status lines
        {73, 4, 300}, {74, 4, 300}, {197, 4, 300}, {201, 4, 300},
        {198, 3, 104}, {199, 3, 104}, {200, 3, 104},                                      // mode captions
        {620, 3, 172}, {407, 3, 205},                                                      // probe, fan option
        {17, 0, 406},                                                                      // manual recipe name
    };
    for (std::uint16_t language = 0; language < language_count; ++language) {
        current_language = language;
        // Needed on each round: without it the widths would still be those of the former language.
        load_string_table();
        // EXPECT lets the loop go on after a caption that is too wide, so one run names them all
        // with their language.
        for (const Fit &f : fits)
            EXPECT_LE(width_of(f.text, f.font), f.width)
                << "text " << f.text << " in language " << language_list[language].code.data();
        // The option lines join a prefix and a caption.
        const std::pair<int, int> options[] = {{405, 219}, {405, 220}, {406, 112}, {406, 222}, {406, 521}};
        for (const auto &[prefix, caption] : options) {
                // Both buffers start empty for each pair, so nothing of a longer line before it
                // remains. The prefix alone decides the box: 256 for 405, 205 for 406.
                WideText line{};
                WideText head{};
                set_language_text(head, prefix);
                wide_copy(line, wide_join_space(head.data(), language_text(caption)));
            EXPECT_LE(width_of(line, 3), prefix == 405 ? 256 : 205)
                << prefix << " + " << caption << " in " << language_list[language].code.data();
        }
        // Text 221 is measured without a prefix, against the same 256 as the lines that start with
        // 405.
        EXPECT_LE(width_of(221, 3), 256);
    }
}
