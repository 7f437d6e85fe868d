// The screen kit on the real page engine and the compiled pages: the message
// box with each button bar, the paged multi-column list, the row index of
// nine-row pages, the screen state reset and the washing-program texts.
#include "control/alarm_detect.h"
#include "control/boiler.h"
#include "control/control_pass.h"
#include "control/cycle_state.h"
#include "control/fan.h"
#include "control/gas_heating.h"
#include "control/maintenance_requests.h"
#include "data/param_store.h"
#include "data/working_recipe.h"
#include "fb_png.h"
#include "frame/input_devices.h"
#include "frame/wide_text.h"
#include "screen/display.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screen/screen_kit.h"
#include "screens/wash_programs.h"
#include "statemachine/password_entry.h"
#include "statemachine/screen_machine.h"
#include "temp_root.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Keeps the top five bits of each channel, red lowest and blue in bits 10 to 14. For (0, 40, 100)
// that gives 0, 5 and 12, so 5 << 5 plus 12 << 10 is 0x30A0.
std::uint16_t rgb555(int r, int g, int b)
{
    return static_cast<std::uint16_t>((r >> 3) | ((g >> 3) << 5) | ((b >> 3) << 10));
}
const std::uint16_t kDarkBlue = rgb555(0, 40, 100);
const std::uint16_t kLightGrey = rgb555(208, 208, 208);

// The row is the first index. Nothing checks the range, so callers must stay within 0-799 and
// 0-479.
std::uint16_t pixel(int x, int y) { return screen_back_buffer[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]; }

// Writes a picture only when PANEL_SCREENSHOT_DIR is set. The result of the write is dropped, so a
// picture that cannot be saved does not fail a test.
void save_picture(const std::string &name)
{
    const char *dir = std::getenv("PANEL_SCREENSHOT_DIR");
    if (dir)
        (void)back_buffer_to_png({&screen_back_buffer[0][0], 800 * 480}, std::string(dir) + "/" + name + ".png");
}

class ScreenKit : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The temporary root has to be in place before gui_init runs.
        root.use_in_process();
        gui_init();
        // Text slots and popup offsets are globals that outlive a test, so each fixture test
        // starts by emptying them.
        for (WideText &t : text_slots)
            t = {};
        popup_offset_x = popup_offset_y = 0;
    }
    void TearDown() override { (void)fb_close(); }
    TempRoot root;
};

// The cases fill this by position, so the order left, top, right, bottom matters.
struct ZoneBox {
    int x1, y1, x2, y2;
};

} // namespace

TEST_F(ScreenKit, MessageBoxDrawsTheBarOfItsTypeWhereItsZonesAre)
{
    struct Case {
        const char *what;
        std::uint16_t page;
        int focus;
        std::uint8_t type;
        int bar_y;
        std::vector<ZoneBox> zones; // the bar's buttons, zones 0, 1, 2
        int box_y1, box_y2;         // the message box: x 100-699
    };
    // The type is not the number of buttons: 0 gives two, 1 gives one, 2 gives three and 3 none.
    // Page 748 comes with three types to show that the bar's height follows the type as well as
    // the page: 317 for one button, 277 for two or three.
    const Case cases[] = {
        {"747, one button at 317", 747, -1, 1, 317, {{279, 317, 520, 376}}, 40, 397},
        {"746, two buttons at 277, the first focused", 746, 0, 0, 277, {{199, 277, 388, 336}, {411, 277, 600, 336}},
         90, 357},
        {"752, three buttons at 307", 752, -1, 2, 307,
         {{125, 307, 294, 366}, {315, 307, 484, 366}, {505, 307, 674, 366}}, 30, 377},
        {"748 with one button: the bar lower", 748, -1, 1, 317, {{279, 317, 520, 376}}, 90, 397},
        {"748 with two buttons at 277", 748, 1, 0, 277, {{199, 277, 388, 336}, {411, 277, 600, 336}}, 90, 397},
        {"748 with three buttons at 277", 748, -1, 2, 277,
         {{125, 277, 294, 336}, {315, 277, 484, 336}, {505, 277, 674, 336}}, 90, 397},
        {"754, one button at 317", 754, 0, 1, 317, {{279, 317, 520, 376}}, 40, 397},
        {"746 with type 3: no bar", 746, -1, 3, 0, {}, 90, 357},
    };
    wide_copy(text_slots[1], to_wide("Line one"));
    wide_copy(text_slots[2], to_wide("Line two"));
    wide_copy(text_slots[3], to_wide("YES"));
    wide_copy(text_slots[4], to_wide("NO"));
    wide_copy(text_slots[5], to_wide("Line three"));
    wide_copy(text_slots[6], to_wide("Line four"));
    wide_copy(text_slots[7], to_wide("12:30"));
    wide_copy(text_slots[8], to_wide("Line five"));
    wide_copy(msgbox_third_caption, to_wide("LATER"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the previous box would count as drawing outside the next one: page 747
        // covers rows 40-397, but page 746 after it only 90-357.
        clear_screen();
        show_message_box(c.page, c.focus, c.type, 0);
        // Saved before the checks, so the picture exists even when an ASSERT ends the test. Page
        // and type together are different for every case, so no picture overwrites another.
        save_picture("msgbox_" + std::to_string(c.page) + "_" + std::to_string(c.type));
        EXPECT_EQ(current_page, c.page);
        EXPECT_EQ(msgbox_type, c.type);
        EXPECT_EQ(subpage_origin_x, 0);
        EXPECT_EQ(subpage_origin_y, 0);
        // Only the bar's zones are in force, exactly over its buttons.
        for (int z = 0; z < TOUCH_ZONES; ++z) {
            const PageTouchZone &zone = page_zones[static_cast<std::size_t>(z)];
            // Zones past the case's list must be off. This catches leftovers, such as zones 1 and
            // 2 when the one-button page 748 follows the three-button page 752.
            if (z < static_cast<int>(c.zones.size())) {
                const ZoneBox &b = c.zones[static_cast<std::size_t>(z)];
                ASSERT_EQ(zone.active, 1) << "zone " << z;
                EXPECT_EQ(zone.x1, b.x1);
                EXPECT_EQ(zone.y1, b.y1);
                EXPECT_EQ(zone.x2, b.x2);
                EXPECT_EQ(zone.y2, b.y2);
                // The button's border is drawn on the zone's edge.
                EXPECT_EQ(pixel(b.x1, b.y1 + 20), kDarkBlue) << "zone " << z;
                const bool focused = z == c.focus;
                // A point inside the button, where the fill shows the focus: for the zone at (199,
                // 277) it is (244, 283). A focus of -1 equals no zone, so every button must then
                // be light grey.
                EXPECT_EQ(pixel(b.x1 + 45, b.y1 + 6), focused ? kDarkBlue : kLightGrey) << "zone " << z;
            } else {
                EXPECT_EQ(zone.active, 0) << "zone " << z;
            }
        }
        if (c.focus >= 0 && c.type <= 2) {
            EXPECT_EQ(focus_index, c.focus);
        }
        // The page and its bar draw nothing outside the message box.
        int outside = 0;
        // Counted first and checked once, so a stray drawing gives one failure instead of one for
        // each pixel.
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 800; ++x)
                if ((x < 100 || x > 699 || y < c.box_y1 || y > c.box_y2) && pixel(x, y) != COLOUR_WHITE)
                    ++outside;
        EXPECT_EQ(outside, 0);
        // Two opposite corners must be painted, otherwise an empty screen would pass the count
        // above.
        EXPECT_NE(pixel(100, c.box_y1), COLOUR_WHITE);
        EXPECT_NE(pixel(699, c.box_y2), COLOUR_WHITE);
    }
}

TEST_F(ScreenKit, MessageBoxMovesWithThePopupOffsetButItsBarStays)
{
    wide_copy(text_slots[3], to_wide("OK"));
    popup_offset_x = 40;
    popup_offset_y = -20;
    show_message_box(746, -1, 1, 1);
    // Page 746 normally has its corner at (100, 90). The offsets 40 and -20 move it to (140, 70),
    // and the probe is 30 rows further down the left border.
    EXPECT_EQ(pixel(140, 70 + 30), kDarkBlue) << "the box's left border moved by the offsets";
    EXPECT_EQ(page_zones[0].x1, 279); // the one-button bar, centred on the box
    EXPECT_EQ(page_zones[0].y1, 277);
    EXPECT_EQ(msgbox_value, 1);
    // Tests outside the fixture do not run SetUp, so the offsets are put back here.
    popup_offset_x = popup_offset_y = 0;
}

TEST(PageRowIndex, ItemsOfNineRowPages)
{
    struct Case {
        std::int16_t item, page, want;
    };
    // An item on its page gives item - 9 * page, so 12 on page 1 is row 3. Past the page's end the
    // result is 9, as for 20 on page 1, yet item 10 on page 0 stays 10. Item 25 lies before page 5
    // and still gives 7, its row on page 2.
    const Case cases[] = {{0, 0, 0}, {10, 0, 10}, {12, 0, 9}, {12, 1, 3}, {18, 1, 9}, {20, 1, 9}, {20, 2, 2}, {25, 5, 7}};
    for (const Case &c : cases)
        EXPECT_EQ(page_row_index(c.item, c.page), c.want) << c.item << "," << c.page;
}

TEST(WashProgramTexts, Parameter310SwitchesTheHeavyPrograms)
{
    // Flattens the title and row of every program in table order, so two snapshots can be compared
    // entry by entry.
    auto snapshot = [] {
        std::vector<std::pair<int, int>> texts;
        for (const auto &set : wash_program_sets)
            for (const WashProgram &p : set)
                texts.emplace_back(p.title, p.row);
        return texts;
    };
    // The index i runs on across the sets in the order snapshot used, which is how a difference is
    // credited to its set. Both lists must come from snapshot, since their lengths are not
    // checked.
    auto changed_in = [](const std::vector<std::pair<int, int>> &a, const std::vector<std::pair<int, int>> &b) {
        std::array<int, WASH_PROGRAM_SETS> per_set{};
        std::size_t i = 0;
        for (std::size_t s = 0; s < wash_program_sets.size(); ++s)
            for (std::size_t k = 0; k < wash_program_sets[s].size(); ++k, ++i)
                per_set[s] += a[i] != b[i] ? 1 : 0;
        return per_set;
    };
    // Parameter numbers start at 1, so parameter 310 is element 309.
    param_values[309] = 0;
    select_wash_program_texts();
    const auto off = snapshot();
    param_values[309] = 1;
    select_wash_program_texts();
    const auto on = snapshot();
    EXPECT_EQ(changed_in(off, on), (std::array<int, WASH_PROGRAM_SETS>{0, 0, 2, 4, 0, 2, 0}));
    // The parameter is still 1 here, so these are the switched texts.
    for (const auto &set : wash_program_sets)
        for (const WashProgram &p : set) {
            if (p.mode == 24 || p.mode == 28) {
                EXPECT_EQ(std::make_pair(p.title, p.row), std::make_pair(601, 602));
            }
            if (p.mode == 25 || p.mode == 29) {
                EXPECT_EQ(std::make_pair(p.title, p.row), std::make_pair(521, 523));
            }
        }
    param_values[309] = 0;
    select_wash_program_texts();
    EXPECT_EQ(snapshot(), off) << "switching back restores them";
}

TEST(ResetScreenState, TransientStateBackToItsStartValues)
{
    // Every field gets a value other than the one expected afterwards, so a field the reset misses
    // shows up.
    home_zone = 7;
    last_injected_button = 3;
    touch_zone = 12;
    touch_flags = INPUT_KEYBOARD_PAGE | INPUT_CONSUMED | INPUT_HELD;
    redraw_request = 1;
    popup_offset_y = 90;
    subpage_origin_y = 10;
    door_check_off = 1;
    keyboard_shift = 4;
    keyboard_force_upper = keyboard_force_lower = 1;
    selected_item = 9;
    buzzer_silenced = 1;
    // All bits set shows both which bits the reset clears and that it leaves the others alone.
    cycle_flags[4] = 0xFF;
    cycle_flags[5] = 0xFF;
    cycle_flags[8] = 0xFF;
    screen_state_counter = 0;
    reset_screen_state();
    EXPECT_EQ(screen_state_counter, 6);
    EXPECT_EQ(home_zone, 0);
    // The resting value here is 0xFFFF, not zero.
    EXPECT_EQ(last_injected_button, 0xFFFF);
    EXPECT_EQ(touch_zone, TOUCH_NO_FINGER);
    EXPECT_EQ(touch_flags, INPUT_HELD) << "the screen machine's bits cleared, the input module's kept";
    EXPECT_EQ(redraw_request, 0);
    EXPECT_EQ(popup_offset_y, 0);
    EXPECT_EQ(subpage_origin_y, 0);
    EXPECT_EQ(door_check_off, 0);
    EXPECT_EQ(keyboard_shift, 0);
    EXPECT_EQ(keyboard_force_upper, 0);
    EXPECT_EQ(keyboard_force_lower, 0);
    EXPECT_EQ(selected_item, 0);
    EXPECT_EQ(buzzer_silenced, 0);
    // From 0xFF, 0xFC means bits 0 and 1 were cleared, 0xDF bit 5 and 0xFB bit 2.
    EXPECT_EQ(cycle_flags[4], 0xFC);
    EXPECT_EQ(cycle_flags[5], 0xDF);
    EXPECT_EQ(cycle_flags[8], 0xFB);
    // The reset leaves INPUT_HELD and most cycle flags set, and they would carry over into later
    // tests in the same process.
    touch_flags = 0;
    cycle_flags = {};
}
