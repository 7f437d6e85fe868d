// The tray-timer pages as a cook sees them: the level page of each oven size
// and layout, the level editor and the dish presets, rendered with the
// installed texts and parameters into the back buffer and saved as PNGs
// (build/screenshots), with their zones on the rows and controls and every
// caption inside its box in each installed language.
#include "control/board_status.h"
#include "control/cycle_state.h"
#include "data/language_tables.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/recipe_lists.h"
#include "fb_png.h"
#include "screen/display.h"
#include "screen/fonts.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screen/screen_kit.h"
#include "screen/text_draw.h"
#include "screens/cooking_page.h"
#include "screens/level_pages.h"
#include "screens/ui_text.h"
#include "statemachine/screen_machine.h"
#include "temp_root.h"
#include "ui_world.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

// The environment variable chooses the folder and /tmp serves when it is unset. The null test
// matters because a std::string cannot be built from a null pointer.
std::string picture_path(const std::string &name)
{
    const char *dir = std::getenv("PANEL_SCREENSHOT_DIR");
    return std::string(dir ? dir : "/tmp") + "/" + name;
}

// The back buffer is handed over as one run of 800 * 480 pixels from its first element. A failed
// save ends only this helper, and the zone checks of the calling test still run.
void save_picture(const std::string &name)
{
    ASSERT_TRUE(back_buffer_to_png({&screen_back_buffer[0][0], 800 * 480}, picture_path(name)));
}

// Scans the zones upwards, so the lowest number wins where two active zones overlap. Both edges of
// a zone belong to it, and -1 means that no active zone covers the point.
int zone_at(int x, int y)
{
    for (int z = 0; z < TOUCH_ZONES; ++z) {
        const PageTouchZone &t = page_zones[static_cast<std::size_t>(z)];
        if (t.active && t.x1 <= x && x <= t.x2 && t.y1 <= y && y <= t.y2)
            return z;
    }
    return -1;
}

// Both forms measure with the same spacing argument, so a width from the language table and one
// from a composed text can be held against box widths in the same way.
int width_of(int text, int font) { return text_width(language_text(text), font_table[static_cast<std::size_t>(font)], 2); }
int width_of(const WideText &text, int font) { return text_width(text.data(), font_table[static_cast<std::size_t>(font)], 2); }

void set_name(LevelRecord &level, const char *name)
{
    // The fill clears any longer name left behind, and the loop stops one element early, so the
    // name is zero-terminated even when it has to be cut. Each char is widened as it is, which
    // suits plain ASCII names only.
    level.name.fill(0);
    for (std::size_t i = 0; name[i] != 0 && i + 1 < level.name.size(); ++i)
        level.name[i] = static_cast<char16_t>(name[i]);
}

class LevelPictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order counts: the root comes first so that the loads read from it, the language is
        // set before its string table, and the parameters are checked before anything is drawn
        // from them.
        root.use_in_process();
        load_language_list();
        current_language = 0;
        load_string_table();
        load_parameters();
        ASSERT_EQ(param_db_error, 0);
        gui_init();
        chamber_temp = 182;
        shown_temperature_state = 182.0f;
        board_inputs = 0x0002;
        UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 190, 0, -1));
    }
    void TearDown() override { (void)fb_close(); }

    void open(std::int16_t p235, std::uint8_t twin)
    {
        // The array starts at 0, so P235 is element 234. The model and the mode must both be set
        // before the names and the page are made, since both follow from the layout. Twin 0 gives
        // mode 1 and twin 1 gives mode 2.
        param_values[234] = p235;
        level_mode = static_cast<std::uint8_t>(twin + 1);
        reset_level_names();
        show_levels_page(1);
    }

    TempRoot root;
    UiWorld world;
};

} // namespace

TEST_F(LevelPictures, TenTraysWithThreePlacedWhileCooking)
{
    open(101, 0);
    // Three trays: a timer counting, one done, one on the core probe.
    level_records[0].flags = LEVEL_TIMER;
    level_records[0].target = 75;
    level_records[0].remaining = 48;
    level_records[3].flags = LEVEL_TIMER | LEVEL_DONE;
    level_records[3].target = 20;
    level_records[3].remaining = 20;
    level_records[6].flags = LEVEL_CORE_PROBE;
    level_records[6].target = 72;
    set_name(level_records[6], "Roast beef");
    name_level_columns(0);
    // This follows name_level_columns so that the text written here stays. Row texts are one ahead
    // of the records, so record 6 uses entry 7. At most ten characters are taken, which "Roast
    // beef" fills exactly.
    list_row_texts[7] = {};
    for (std::size_t i = 0; i < 10 && level_records[6].name[i]; ++i)
        list_row_texts[7][i] = level_records[6].name[i];
    multiprobe_temps[0] = 54;
    run_state = RUN_COOKING;
    // The second argument is the row within the half: 3 is the fourth tray, the one that is done.
    show_levels_half(0, 3);
    EXPECT_EQ(current_page, PAGE_LEVELS);
    EXPECT_EQ(screen_code, SCREEN_LEVELS);
    save_picture("levels_10_trays_cooking.png");
    // The zones: controls and the ten rows, five a column.
    EXPECT_EQ(zone_at(660, 150), 1);
    EXPECT_EQ(zone_at(600, 300), 0);
    EXPECT_EQ(zone_at(730, 300), 2);
    // Rows lie 77 pixels apart, so the last one is probed at y = 110 + 308 = 418 and must be zone
    // 7 on the left and zone 12 on the right.
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(zone_at(130, 110 + 77 * row), 3 + row);
        EXPECT_EQ(zone_at(400, 110 + 77 * row), 8 + row);
    }
}

TEST_F(LevelPictures, EveryLayout)
{
    open(102, 1);
    save_picture("levels_10_trays_twin.png");
    // Columns are 131 pixels apart and take five zones each, so the first rows at x = 70, 201, 332
    // and 463 are zones 3, 8, 13 and 18. The last row of the last column is then 18 + 4 = 22.
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(zone_at(70 + column * 131, 100), 3 + 5 * column);
    EXPECT_EQ(zone_at(470, 430), 22);

    open(61, 0);
    save_picture("levels_6_trays.png");
    // Six trays stand in one column here, so the zones run on from 3 to 8 without a break; the
    // twin form below continues with 9 to 14.
    EXPECT_EQ(zone_at(270, 430), 8);
    open(61, 1);
    save_picture("levels_6_trays_twin.png");
    EXPECT_EQ(zone_at(400, 430), 14);

    open(201, 0);
    // Record 12 is the third tray of the second half, 12 - 10 = 2, which is the row passed below.
    level_records[12].flags = LEVEL_TIMER;
    level_records[12].target = 30;
    level_records[12].remaining = 30;
    show_levels_half(1, 2);
    save_picture("levels_20_trays_second_half.png");
    EXPECT_EQ(narrow(text_slots[2]), "<<01-10");

    // Placing a preset: the hint on the right.
    open(101, 0);
    // The hint's texts are filled in by hand because this test does not go through the preset list
    // that would set them.
    level_placing = 1;
    set_language_text(text_slots[4], 636);
    set_language_text(text_slots[5], 637);
    wide_copy(text_slots[6], to_wide("Focaccia"));
    show_levels_half(0, 0);
    save_picture("levels_placing.png");
}

TEST_F(LevelPictures, EditorAndPresets)
{
    open(101, 0);
    level_records[1].flags = LEVEL_TIMER;
    level_records[1].target = 95;
    level_records[1].remaining = 95;
    // The editor shows the level selected, so the selection has to precede the call.
    level_selected = 1;
    show_level_editor();
    EXPECT_EQ(screen_code, SCREEN_LEVEL_EDITOR);
    save_picture("level_editor_timer.png");
    for (auto [x, y, zone] : {std::tuple{100, 170, 2}, {290, 170, 3}, {480, 170, 4}, {300, 300, 5}, {690, 170, 1},
                              {690, 300, 0}, {690, 420, 6}})
        EXPECT_EQ(zone_at(x, y), zone);
    // 95 minutes split into 1 hour and 35, set by hand because no encoder pass has done it.
    edit_value = 95;
    time_hours = 1;
    time_minutes = 35;
    editor_x = -145;
    editor_y = 118;
    // The popup is a page drawn over the editor. The current page is kept and put back so that the
    // editor, not the popup, remains the page in force.
    const std::int16_t kept = current_page;
    show_page(PAGE_LEVEL_HOURS, -1, 1);
    current_page = kept;
    save_picture("level_editor_timer_editing.png");

    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 190, 0, -1, 6, 0, 0, PHASE_MULTIPROBE));
    level_records[2].flags = LEVEL_CORE_PROBE | 0x1000;
    level_records[2].target = 68;
    level_selected = 2;
    show_level_editor();
    save_picture("level_editor_core.png");

    set_language_text(text_slots[7], 273);
    // Each record is reset before it is filled, so no flag or time of an earlier preset is left in
    // it.
    auto preset = [](int i, const char *name, std::uint16_t kind, std::int16_t value) {
        dish_levels[static_cast<std::size_t>(i)] = LevelRecord{};
        set_name(dish_levels[static_cast<std::size_t>(i)], name);
        dish_levels[static_cast<std::size_t>(i)].flags = kind;
        dish_levels[static_cast<std::size_t>(i)].target = value;
    };
    preset(0, "Focaccia", LEVEL_TIMER, 18);
    preset(1, "Roast chicken", LEVEL_CORE_PROBE, 82);
    preset(2, "Vegetables", LEVEL_TIMER, 12);
    // The row count, the list height (3 * 30 - 30 = 60) and the provider's count all speak of the
    // same three presets and must change together.
    db_row_count = 3;
    recent_list_height = 3 * 30 - 30;
    list_set_provider(level_preset_row, 3, 0);
    show_page(PAGE_DISH_PRESETS, -1, 1);
    save_picture("level_presets.png");
    EXPECT_EQ(zone_at(400, 155), 1);
}

TEST(LevelPagesText, EveryCaptionFitsItsBoxInEachLanguage)
{
    TempRoot root;
    root.use_in_process();
    UiWorld world;
    load_language_list();
    // With fewer than two languages the loop below would prove little, so a short language list
    // fails the test at once.
    ASSERT_GE(language_count, 2);
    struct Fit {
        int text, font, width;
    };
    const Fit fits[] = {
        {402, 3, 510}, {310, 4, 510}, {426, 3, 240},                // heading, program, other half
        {25, 3, 240}, {26, 3, 240}, {203, 3, 240}, {206, 3, 240},   // status lines of the program
        {636, 3, 240}, {637, 3, 240},                               // placing hint
        {430, 0, 190}, {445, 3, 660},                               // editor
        {273, 4, 480}, {638, 0, 580}, {639, 0, 580}, {640, 0, 580}, {641, 0, 580}, // presets, question, note
    };
    for (std::uint16_t language = 0; language < language_count; ++language) {
        // The table must be loaded again after each switch, because language_text would otherwise
        // still return the captions of the language before.
        current_language = language;
        load_string_table();
        for (const Fit &f : fits)
            EXPECT_LE(width_of(f.text, f.font), f.width)
                << "text " << f.text << " in language " << language_list[language].code.data();
        // Generated names in the narrowest column that shows them (two columns).
        for (int caption : {308, 623}) {
            WideText name{};
            wide_copy(name, wide_join_space(language_text(caption), to_wide("20")));
            EXPECT_LE(width_of(name, 4), 180) << narrow(name);
        }
    }
}
