// The tray-timer pages and handlers: the layout by oven size, the bounds of
// every level index, the generated names, the touch mapping, the placement
// of a dish preset, the level editor's store and limits, and the countdown
// the level page drives while a cycle runs.
#include "control/alarm_detect.h"
#include "control/board_status.h"
#include "control/cycle_pages.h"
#include "control/cycle_state.h"
#include "control/tick_service.h"
#include "control/tray_timers.h"
#include "data/recipe_db.h"
#include "data/recipe_lists.h"
#include "data/working_recipe.h"
#include "frame/program_frame.h"
#include "handler_inputs_fixture.h"
#include "screen/display.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screen/screen_kit.h"
#include "screens/cooking_page.h"
#include "screens/level_pages.h"
#include "statemachine/adjust_editors.h"
#include "statemachine/level_handlers.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"
#include "ui_world.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

// Unlike a direct call of one handler, this lets the screen machine pick the handler by
// screen_code, so a test can follow a touch from page to page. Clearing the inputs keeps a touch
// from acting twice.
void pass()
{
    run_screen_machine();
    handler_inputs::clear();
}

// A level program of the oven size `p235` on the level page, idle.
void open_levels(std::int16_t p235, std::uint8_t twin)
{
    // The model and the mode are set first because the generated names and the page are both built
    // from the layout they give.
    UiWorld::set_param(235, p235);
    level_mode = static_cast<std::uint8_t>(twin + 1);
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, -1));
    reset_level_names();
    show_levels_page(1);
}

// Target and remaining start equal, which means that nothing has been counted yet. For a core
// probe the value is a temperature, so 70 there means degrees and not minutes.
LevelRecord timer(const char16_t *name, int minutes, std::uint16_t kind = LEVEL_TIMER)
{
    LevelRecord r{};
    // The bound leaves the last element at the zero of the fresh record, so a long name is cut but
    // stays terminated.
    for (std::size_t i = 0; name[i] != 0 && i + 1 < r.name.size(); ++i)
        r.name[i] = name[i];
    r.flags = kind;
    r.target = r.remaining = static_cast<std::int16_t>(minutes);
    return r;
}

} // namespace

TEST(LevelLayout, ColumnsRowsAndItemsByOvenSizeWithinTheRecords)
{
    struct Case {
        std::int16_t p235;
        std::uint8_t twin;
        std::uint8_t twin_in_force, columns, rows, items;
        std::int16_t page;
    };
    // The twin request is honoured for 61, 62, 101 and 102 and dropped for the larger models
    // listed. Items need not equal columns times rows: 120 has 12 items on 2 x 5 rows and 200 has
    // 20, while from 201 up the 10 items are those of one half.
    const Case cases[] = {
        {61, 0, 0, 1, 6, 6, 427},   {61, 1, 1, 2, 6, 12, 428},  {62, 0, 0, 2, 3, 6, 430},
        {62, 1, 1, 4, 3, 12, 432},  {101, 0, 0, 2, 5, 10, 430}, {101, 1, 1, 4, 5, 20, 432},
        {102, 1, 1, 4, 5, 20, 432}, {120, 0, 0, 2, 5, 12, 430}, {120, 1, 0, 2, 5, 12, 430},
        {200, 0, 0, 2, 5, 20, 430}, {200, 1, 0, 2, 5, 20, 430}, {201, 0, 0, 2, 5, 10, 430},
        {201, 1, 0, 2, 5, 10, 430}, {202, 1, 0, 2, 5, 10, 430}, {210, 0, 0, 2, 5, 10, 430},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "P235 " << c.p235 << " twin " << int(c.twin));
        const LevelLayout l = level_layout(c.p235, c.twin);
        EXPECT_EQ(l.twin, c.twin_in_force);
        EXPECT_EQ(l.columns, c.columns);
        EXPECT_EQ(l.rows, c.rows);
        EXPECT_EQ(l.items, c.items);
        EXPECT_EQ(l.first_page, c.page);
        EXPECT_LE(l.items, LEVEL_RECORDS);
    }
}

TEST(LevelLayout, EveryTrayOfEveryModelIsReachableAndNoIndexLeavesTheRecords)
{
    // 250 is in no layout row above; it is here to show that another model number over 200 also
    // stays within the records.
    for (const std::int16_t p235 : {61, 62, 101, 102, 120, 200, 201, 202, 210, 250}) {
        for (const std::uint8_t twin : {0, 1}) {
            UiWorld world;
            SCOPED_TRACE(::testing::Message() << "P235 " << p235 << " twin " << int(twin));
            open_levels(p235, twin);
            const LevelLayout l = level_layout(p235, twin);
            std::set<int> reached;
            // Both halves are tried on every model, also where there is just one. Levels reached
            // twice count once in the set, so the size gives the number of distinct trays.
            for (std::uint8_t half = 0; half < 2; ++half) {
                show_levels_half(half, 0);
                // 40 positions are more than any layout has. A position past the end may give a
                // negative index but must not give one beyond the records.
                for (int position = 0; position < 40; ++position) {
                    const int index = level_of_position(position);
                    EXPECT_LT(index, LEVEL_RECORDS);
                    if (index >= 0)
                        reached.insert(index);
                }
                // Every row of every column drawn: the level it names is a record.
                for (std::uint8_t column = 0; column < 4; ++column) {
                    paged_list.drawing_column = column;
                    for (std::int16_t row = 0; row < 12; ++row) {
                        level_row(row);
                        EXPECT_LE(level_number, LEVEL_RECORDS);
                    }
                }
            }
            // Above 200 the layout's items cover one half only, so the total is the full set of
            // records and not l.items.
            const int levels = p235 > 200 ? LEVEL_RECORDS : l.items;
            EXPECT_EQ(static_cast<int>(reached.size()), levels);
            EXPECT_EQ(level_count(), levels);
            if (p235 > 200) {
                // The loop ended on the second half, so the label has to point back to the first
                // ten trays.
                EXPECT_EQ(narrow(text_slots[2]), "<<01-10");
            }
        }
    }
}

TEST(LevelNames, SingleAndTwinFormsAndTheFourColumnPositions)
{
    UiWorld world;
    open_levels(101, 1);
    ASSERT_EQ(paged_list.columns, 4);
    // In the twin layout a record's place is not its tray number. Records 0 to 4 hold the odd
    // trays 01 to 09 and records 5 to 9 the even ones, so record 5 is tray 02; the second ten
    // follow in the same way.
    EXPECT_EQ(narrow(level_records[0].name.data()), slot_text(623) + " 01");
    EXPECT_EQ(narrow(level_records[5].name.data()), slot_text(623) + " 02");
    EXPECT_EQ(narrow(level_records[10].name.data()), slot_text(623) + " 11");
    EXPECT_EQ(narrow(level_records[19].name.data()), slot_text(623) + " 20");
    // Column by column: P01 P03 .. P09, P02 .. P10, P11 .. P19, P12 .. P20.
    std::vector<std::string> shown;
    for (std::uint8_t column = 0; column < 4; ++column) {
        // level_row takes its column from paged_list, so the column must be set before the rows
        // are asked for.
        paged_list.drawing_column = column;
        for (std::int16_t row = 0; row < 5; ++row) {
            level_row(row);
            shown.push_back(narrow(name_text));
        }
    }
    const std::vector<std::string> want = {"P01", "P03", "P05", "P07", "P09", "P02", "P04", "P06", "P08", "P10",
                                           "P11", "P13", "P15", "P17", "P19", "P12", "P14", "P16", "P18", "P20"};
    EXPECT_EQ(shown, want);

    open_levels(61, 0);
    // Row texts start at entry 1, so the sixth and last tray is entry 6.
    EXPECT_EQ(narrow(list_row_texts[6]), slot_text(308) + " 06");
    // The index counts from 0 and the name from 1, so level 2 becomes tray 03, and the level is
    // left free.
    renumber_level(2, 0);
    EXPECT_EQ(narrow(level_records[2].name.data()), slot_text(308) + " 03");
    EXPECT_EQ(level_records[2].flags, LEVEL_FREE);
}

TEST(LevelTouches, ZonesMapToPositionsWithTheLayoutsOwnBoundary)
{
    struct Case {
        std::int16_t p235;
        std::uint8_t twin;
        int zone, position;
    };
    // Rows start at zone 3. With several columns each one takes five zones even if it has fewer
    // rows, so position = column x rows + row: on 62, zone 8 is column 1, row 0, position 3, and
    // zones 6 and 7 name nothing. The small ovens and 61 count straight on, so zone 9 of a twin is
    // position 6.
    const Case cases[] = {
        {30, 0, 3, 0},   {30, 0, 5, 2},   {30, 0, 6, -1},  {30, 0, 9, -1},  // 3 trays, one column
        {60, 1, 8, 5},   {60, 1, 9, 6},   {60, 1, 14, 11}, {60, 1, 15, -1}, // twin of six
        {61, 0, 8, 5},   {61, 0, 9, -1},  {61, 1, 9, 6},                    // 61: laid out as the small ovens
        {62, 0, 3, 0},   {62, 0, 5, 2},   {62, 0, 6, -1},  {62, 0, 8, 3},   // two columns of three
        {101, 1, 22, 19}, {101, 1, 8, 5}, {200, 0, 12, 9}, {201, 0, 12, 9}, {201, 0, 13, -1},
    };
    for (const Case &c : cases) {
        UiWorld world;
        SCOPED_TRACE(::testing::Message() << "P235 " << c.p235 << " twin " << int(c.twin) << " zone " << c.zone);
        open_levels(c.p235, c.twin);
        EXPECT_EQ(level_position_of_zone(c.zone), c.position);
    }
}

TEST(LevelTouches, ARowTouchOnThePageOpensTheEditorOfThatLevel)
{
    UiWorld world;
    open_levels(101, 0);
    handler_inputs::touch(9); // second column, second row: level 7
    pass();
    EXPECT_EQ(screen_code, SCREEN_LEVEL_EDITOR);
    EXPECT_EQ(level_selected, 6);
    EXPECT_EQ(level_number, 7);

    // On a twenty-tray oven the second half's rows are levels 11 to 20.
    UiWorld fresh;
    open_levels(201, 0);
    // Zone 2 turns to the other half. The position of a row then has 10 added to it: zone 12 is
    // position 9, which gives record 19.
    handler_inputs::touch(2);
    pass();
    EXPECT_EQ(list_half, 1);
    EXPECT_EQ(narrow(text_slots[2]), "<<01-10");
    handler_inputs::touch(12);
    pass();
    EXPECT_EQ(level_selected, 19);
}

TEST(LevelPresets, PlacePromptOrRefuseByTheLevelAndTheCycle)
{
    struct Case {
        const char *what;
        std::uint16_t level_flags;
        std::uint16_t preset_flags;
        bool running, staggered, force, other_core_level;
        std::uint8_t screen; // 59 placed (or nothing shown), 120 asked, 121 refused
        bool placed;
    };
    // An idle level in use leads to a question, and force answers it in advance. Force does not
    // lift a refusal: a second core probe is turned down either way. While cooking, a done level
    // can be filled again unless the staggered set is on, and a level still counting cannot.
    const Case cases[] = {
        {"a free level", LEVEL_FREE, LEVEL_TIMER, false, false, false, false, SCREEN_LEVELS, true},
        {"idle, in use: asked", LEVEL_TIMER, LEVEL_TIMER, false, false, false, false, SCREEN_LEVEL_REPLACE, false},
        {"idle, in use, forced", LEVEL_TIMER, LEVEL_TIMER, false, false, true, false, SCREEN_LEVELS, true},
        {"idle, not in use, not free", LEVEL_DONE, LEVEL_TIMER, false, false, false, false, SCREEN_LEVEL_REFUSED, false},
        {"running, staggered set", LEVEL_DONE, LEVEL_TIMER, true, true, false, false, SCREEN_LEVEL_REFUSED, false},
        {"running, a done level", LEVEL_DONE, LEVEL_TIMER, true, false, false, false, SCREEN_LEVELS, true},
        {"running, a level in use", LEVEL_TIMER, LEVEL_TIMER, true, false, false, false, SCREEN_LEVEL_REFUSED, false},
        {"a second core probe", LEVEL_FREE, LEVEL_CORE_PROBE, false, false, false, true, SCREEN_LEVEL_REFUSED, false},
        {"a second core probe, forced", LEVEL_TIMER, LEVEL_CORE_PROBE, false, false, true, true, SCREEN_LEVEL_REFUSED,
         false},
    };
    for (const Case &c : cases) {
        UiWorld world;
        SCOPED_TRACE(c.what);
        open_levels(101, 0);
        level_records[4].flags = c.level_flags;
        // A level in use gets a target of 20 so that its record agrees with its flags; a free one
        // has none.
        level_records[4].target = c.level_flags == LEVEL_FREE ? 0 : 20;
        if (c.other_core_level) {
            level_records[0].flags = LEVEL_CORE_PROBE;
            level_records[0].target = 70;
        }
        // The preset sits at index 1, so the row count below must be at least 2 for the index to
        // name a row of the list.
        dish_levels[1] = timer(u"Fish", 35, c.preset_flags);
        db_row_count = 2;
        run_state = c.running ? RUN_COOKING : RUN_IDLE;
        put_cycle_flag(CF_LEVEL_TIMERS, c.staggered);
        screen_code = SCREEN_LEVELS;
        // Placing is switched on in every case so that the check below proves it ends whatever the
        // outcome, also when the preset is refused or the cook is asked.
        level_placing = 1;
        assign_level_preset(4, 1, c.force ? 1 : 0);
        EXPECT_EQ(screen_code, c.screen);
        EXPECT_EQ(level_placing, 0);
        // The comparison works both ways: the name must be there when the preset was placed and
        // must be absent when it was not.
        EXPECT_EQ(narrow(level_records[4].name.data()) == "Fish", c.placed);
        if (c.screen == SCREEN_LEVEL_REFUSED) {
            // The explaining line is given for a level that cannot take the preset; when the
            // reason is the second core probe, the slot is left empty.
            EXPECT_EQ(narrow(text_slots[2]), c.other_core_level ? "" : slot_text(641));
        }
        if (c.placed) {
            // Placing a preset by hand both locks the layout and ends the generated names.
            EXPECT_TRUE(cycle_flag(CF_LEVELS_LAYOUT_LOCKED));
            EXPECT_FALSE(cycle_flag(CF_LEVELS_DEFAULT_NAMES));
        }
    }
}

TEST(LevelPresets, TheListPlacesThePresetOnTheNextLevelTouched)
{
    UiWorld world;
    // A long time-out keeps the passes below from leaving the page early; only the jump to 800
    // passes it, 700 seconds after the input at 100.
    UiWorld::set_param(74, 600);
    now_time = last_input_time = 100;
    open_levels(101, 0);
    recipe_from_builder = 1;
    dish_levels[0] = timer(u"Bread", 25);
    dish_levels[1] = timer(u"Roast", 70, LEVEL_CORE_PROBE);
    level_preset_count = 2;
    // The row count and the provider's count must match the two presets stored above.
    db_row_count = 2;
    list_set_provider(level_preset_row, 2, 0);
    screen_code = SCREEN_DISH_PRESETS;
    show_page(PAGE_DISH_PRESETS, -1, 1);
    handler_inputs::touch(1);
    pass();
    EXPECT_EQ(screen_code, SCREEN_LEVELS);
    EXPECT_EQ(level_placing, 1);
    EXPECT_EQ(narrow(text_slots[6]), "Roast");
    // Zone 0 leads to the presets only when nothing is being placed; here the touch must leave
    // both the page and the pending preset as they are.
    handler_inputs::touch(0); // presets refused while placing
    pass();
    EXPECT_EQ(screen_code, SCREEN_LEVELS);
    // Zone 5 is position 5 - 3 = 2, so record 2 is checked below.
    handler_inputs::touch(5); // level 3
    pass();
    EXPECT_EQ(level_placing, 0);
    EXPECT_EQ(narrow(level_records[2].name.data()), "Roast");
    EXPECT_EQ(level_records[2].flags, LEVEL_CORE_PROBE) << "the free input 0";
    // The back key and the idle time-out cancel a placing.
    level_placing = 1;
    handler_inputs::back();
    pass();
    EXPECT_EQ(level_placing, 0);
    EXPECT_EQ(screen_code, SCREEN_LEVELS);
    level_placing = 1;
    now_time = 800;
    pass();
    EXPECT_EQ(level_placing, 0);
    EXPECT_EQ(narrow(level_records[2].name.data()), "Roast") << "no level changed";
}

TEST(LevelEditor, StoresTheKindAndValueChosen)
{
    UiWorld world;
    UiWorld::set_param(74, 600);
    UiWorld::set_param(50, 90);
    UiWorld::set_param(145, 20);
    now_time = last_input_time = 100;
    open_levels(101, 0);
    // Level 2 as a plain timer of 45 minutes.
    level_selected = 1;
    show_level_editor();
    // Zone 2 chooses the plain timer and begins the editing in the same pass, which is why the
    // limits can be checked before the encoder moves.
    handler_inputs::touch(2);
    pass();
    EXPECT_EQ(field_editing, 1);
    EXPECT_EQ(edit_max, 599);
    handler_inputs::encoder(45);
    pass();
    EXPECT_EQ(time_minutes, 45);
    // Zone 0 confirms: the value is stored under the chosen kind and the level page returns. Until
    // then the record is not checked.
    handler_inputs::touch(0);
    pass();
    EXPECT_EQ(screen_code, SCREEN_LEVELS);
    EXPECT_EQ(level_records[1].flags, LEVEL_TIMER);
    EXPECT_EQ(level_records[1].target, 45);
    EXPECT_EQ(level_records[1].remaining, 45);
    // Bit n of the mask stands for record n, so the second level is 0x2.
    EXPECT_NE(active_level_mask & 0x2, 0u);
    EXPECT_FALSE(cycle_flag(CF_LEVELS_DEFAULT_NAMES));

    // Level 3 on the core probe: at most P50, below the chamber by P145.
    level_selected = 2;
    show_level_editor();
    handler_inputs::touch(3);
    pass();
    // Two limits apply and the lower one wins: P50 gives 90, while the chamber less P145 gives 180
    // - 20 = 160.
    EXPECT_EQ(edit_max, 90);
    // 200 steps go far past the limit, so the value must stop at 90 and not wrap or overshoot.
    handler_inputs::encoder(200);
    pass();
    EXPECT_EQ(edit_value, 90);
    handler_inputs::touch(0);
    pass();
    EXPECT_EQ(level_records[2].flags, LEVEL_CORE_PROBE);
    EXPECT_EQ(level_records[2].target, 90);

    // Running: a plain timer's new time left moves its target by as much.
    run_state = RUN_COOKING;
    // 30 of 45 minutes are left. The encoder adds 10 to the time left, giving 40, and the target
    // moves by the same 10 to 55, so the 15 minutes already counted are kept.
    level_records[1].remaining = 30;
    level_selected = 1;
    show_level_editor();
    handler_inputs::touch(2);
    pass();
    EXPECT_EQ(edit_value, 30) << "the time left";
    handler_inputs::encoder(10);
    pass();
    handler_inputs::touch(0);
    pass();
    EXPECT_EQ(level_records[1].remaining, 40);
    EXPECT_EQ(level_records[1].target, 55);

    // A value of 0 empties the level; the last one makes the names generated again.
    run_state = RUN_IDLE;
    // The two levels in use are emptied in turn. After the first one the other is still in use, so
    // the mask and the generated names can be checked only after the loop.
    for (std::uint8_t l : {1, 2}) {
        level_selected = l;
        show_level_editor();
        // Confirming without an edit comes first. The level is then selected again and the editor
        // opened afresh, since the confirmation has left it.
        handler_inputs::touch(0);
        pass();
        level_selected = l;
        show_level_editor();
        // Zone 5 edits the value of the kind the level already has, so the same steps serve the
        // timer of level 2 and the probe of level 3. -200 is larger than both values, 55 and 90,
        // and must stop at 0.
        handler_inputs::touch(5);
        pass();
        handler_inputs::encoder(-200);
        pass();
        handler_inputs::touch(0);
        pass();
        EXPECT_EQ(level_records[l].flags, LEVEL_FREE);
    }
    EXPECT_EQ(active_level_mask, 0u);
    EXPECT_TRUE(cycle_flag(CF_LEVELS_DEFAULT_NAMES));
}

namespace {

// The pixels of the editor's value popup (pages 584-586 over the value).
std::vector<std::uint16_t> value_popup_pixels()
{
    // The area is 200 by 80 pixels, read row by row, so two copies can be compared element by
    // element and a single stale pixel is enough to tell them apart.
    std::vector<std::uint16_t> pixels;
    for (int y = 268; y < 348; ++y)
        for (int x = 355; x < 555; ++x)
            pixels.push_back(screen_back_buffer[y][x]);
    return pixels;
}

} // namespace

TEST(LevelEditor, TheValuePopupShowsEveryValueTheEncoderSets)
{
    UiWorld world;
    UiWorld::set_param(74, 600);
    now_time = last_input_time = 100;
    open_levels(101, 0);
    level_selected = 3;
    show_level_editor();
    handler_inputs::touch(2);
    pass();
    // The popup at 0 minutes is the reference: a value that was set but not drawn would leave the
    // pixels equal to it.
    const std::vector<std::uint16_t> at_zero = value_popup_pixels();
    // The steps add up: 12 minutes, then 12 + 50 = 62. The second one crosses the hour, so the
    // popup also has to change from its minutes page to its hours page.
    for (int units : {12, 50}) { // 12 minutes, then 1 h 02
        handler_inputs::encoder(units);
        pass();
        // The pixels are copied before the fresh drawing below, which paints over the same area.
        const std::vector<std::uint16_t> shown = value_popup_pixels();
        EXPECT_NE(shown, at_zero);
        // The popup drawn afresh with the value the editor holds looks the same.
        editor_x = -145;
        editor_y = 118;
        draw_subpage(time_hours == 0 ? PAGE_LEVEL_MINUTES : PAGE_LEVEL_HOURS, 0, 0);
        editor_x = editor_y = 0;
        EXPECT_EQ(value_popup_pixels(), shown) << edit_value << " minutes";
    }
    EXPECT_EQ(edit_value, 62);
}

// While cooking, a staggered time must stay below the longest time still to run. With 30 minutes
// that makes 29 the highest value; with 0 it would come to -1, so the limit is held at 0 and the
// range never turns upside down.
TEST(LevelEditor, AStaggeredTimeWhileCookingIsBoundedEvenWithNoTimeLeft)
{
    UiWorld world;
    UiWorld::set_param(74, 600);
    now_time = last_input_time = 100;
    open_levels(101, 0);
    set_cycle_flag(CF_LEVEL_TIMERS);
    run_state = RUN_COOKING;
    level_longest_time = 0;
    level_selected = 0;
    show_level_editor();
    handler_inputs::touch(4);
    pass();
    EXPECT_LE(edit_min, edit_max);
    EXPECT_EQ(edit_max, 0);
    level_longest_time = 30;
    // The limits are worked out when the field is chosen, so the editor is opened and touched
    // again after the longest time has changed.
    show_level_editor();
    handler_inputs::touch(4);
    pass();
    EXPECT_EQ(edit_max, 29);
}

TEST(LevelCountdown, DoorEventsAndTheStaggeredEndOnTheLevelPage)
{
    UiWorld world;
    open_levels(101, 0);
    level_records[0] = timer(u"A", 2);
    level_records[1] = timer(u"B", 5);
    level_records[2] = timer(u"C", 1, LEVEL_STAGGERED);
    // The staggered level is marked as due to be loaded, and it must not count until the door
    // event says it is in the oven.
    level_records[2].flags |= LEVEL_LOAD_NOW;
    run_state = RUN_COOKING;
    // The elapsed minutes run one ahead of the last minute counted, so this pass takes one minute
    // off each running level: 2 becomes 1 for the first. The second pass sees the same minute and
    // must take nothing.
    cycle_elapsed_minutes = 1;
    level_tick_minute = 0;
    pass();
    EXPECT_EQ(level_records[0].remaining, 1);
    pass();
    EXPECT_EQ(level_records[0].remaining, 1) << "once per cooking minute";
    // The first level goes from 1 to 0, is marked done and raises the event that moves the cursor.
    cycle_elapsed_minutes = 2;
    pass();
    EXPECT_NE(level_records[0].flags & LEVEL_DONE, 0);
    EXPECT_NE(level_event & LEVEL_EVENT_FIRST, 0);
    EXPECT_EQ(level_cursor, 0) << "the page moves to the level done";

    // The door: the done level was taken out, the due level loaded.
    set_cycle_flag(CF_DOOR_CHANGED);
    pass();
    clear_cycle_flag(CF_DOOR_CHANGED);
    EXPECT_EQ(level_records[0].flags & (LEVEL_DONE | LEVEL_STOPPED), LEVEL_STOPPED);
    EXPECT_EQ(level_records[2].flags & (LEVEL_LOAD_NOW | LEVEL_LOADED), LEVEL_LOADED);
    // Two minutes went by while this level waited, yet its one minute is still whole, because
    // counting starts with the loading.
    EXPECT_EQ(level_records[2].remaining, 1);

    // A staggered set ends the cycle when its last level is done.
    set_cycle_flag(CF_LEVEL_TIMERS);
    level_records[1].flags = LEVEL_FREE;
    level_records[1].target = 0;
    level_records[0].flags = LEVEL_FREE;
    level_records[0].target = 0;
    cycle_elapsed_minutes = 3;
    pass();
    EXPECT_EQ(screen_code, SCREEN_COOKING_END);
    EXPECT_EQ(narrow(text_slots[1]), slot_text(327));
    EXPECT_EQ(run_state, RUN_IDLE);
}

TEST(LevelCountdown, TheHalfShownFollowsEventsOnlyAndTellsOfTheOtherHalf)
{
    UiWorld world;
    UiWorld::set_param(74, 600);
    now_time = last_input_time = 100;
    open_levels(201, 0);
    // Trays 2 and 12 end together at minute 3, one in each half, and tray 15 ends alone at minute
    // 1 in the second half.
    level_records[1] = timer(u"B", 3);
    level_records[11] = timer(u"L", 3);
    level_records[14] = timer(u"O", 1);
    run_state = RUN_COOKING;
    // Both counts start at 0, so nothing is due until a minute is added below.
    cycle_elapsed_minutes = level_tick_minute = 0;
    // The cook looks at trays 11-20; a minute passes with the event of tray 15 there.
    handler_inputs::touch(2);
    pass();
    ASSERT_EQ(list_half, 1);
    cycle_elapsed_minutes = 1;
    pass();
    EXPECT_NE(level_records[14].flags & LEVEL_DONE, 0);
    EXPECT_EQ(list_half, 1);
    // The cursor is a row within the half shown: record 14 less the 10 of the first half is 4.
    EXPECT_EQ(level_cursor, 4);
    // A minute without an event keeps the half the cook sees and touches.
    cycle_elapsed_minutes = 2;
    pass();
    EXPECT_EQ(level_event, 0);
    EXPECT_EQ(list_half, 1);
    // Zone 4 is position 1, and with the second half shown that is record 11. Had the page gone
    // back to the first half on its own, the touch would have opened tray 2 instead.
    handler_inputs::touch(4); // second row of the first column: tray 12
    pass();
    EXPECT_EQ(level_selected, 11);
    // The editor must be left before the next minute, since the event is checked on the level
    // page.
    handler_inputs::back();
    pass();
    ASSERT_EQ(screen_code, SCREEN_LEVELS);
    // Trays 2 and 12 end together: the page shows tray 2 and tells of the other half.
    cycle_elapsed_minutes = 3;
    pass();
    EXPECT_NE(level_records[1].flags & LEVEL_DONE, 0);
    EXPECT_NE(level_records[11].flags & LEVEL_DONE, 0);
    EXPECT_EQ(list_half, 0);
    EXPECT_EQ(level_cursor, 1);
    EXPECT_EQ(narrow(text_slots[3]), slot_text(426));
    EXPECT_EQ(narrow(text_slots[2]), "11-20>>");
    // On trays 11-20 the note to check them is dropped.
    handler_inputs::touch(2);
    pass();
    EXPECT_EQ(list_half, 1);
    EXPECT_EQ(narrow(text_slots[3]), "");
}
