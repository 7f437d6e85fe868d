// The page widgets on hand-assembled pages: the list moves with their scroll
// rules and redraws, the row provider, focus moves, the touch-zone lookup and
// the refresh of a row-template member.
#include "screen/display.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screen/screen_kit.h"
#include "script_encoder.h"
#include "statemachine/screen_machine.h"
#include "temp_root.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// The inks double as probes: the tests read single pixels of screen_back_buffer and compare them
// with these values. kFocusInk is set only as a focused colour (ffg), so finding it at a sample
// point means that the object there was drawn focused. The three values must stay different from
// one another.
constexpr std::uint16_t kRowInk = 0x0101;
constexpr std::uint16_t kBarInk = 0x001F;
constexpr std::uint16_t kFocusInk = 0x03E0;
constexpr int kListPage = 60;
constexpr int kRowPage = 61;
constexpr int kFocusPage = 62;

// The provider receives a row number and no context pointer, so it reports through these
// file-level variables. The order of the entries matters, because the tests compare the whole
// sequence of calls.
std::vector<int> rows_asked;
std::int16_t row_value = 0;

void provider(std::int16_t row)
{
    rows_asked.push_back(row);
    row_value = row;
}

TestObject rect(int x1, int y1, int x2, int y2, int colour)
{
    TestObject t;
    t.type = OBJ_FILLED_RECT;
    t.coords = {{{x1}, {y1}, {x2}, {y2}}};
    t.fg_mode = 3;
    t.fg = colour;
    return t;
}

// Builds the pages in memory as encoded scripts, hands them to the engine through page_assets and
// leaves the tests to call the real list, focus and touch functions. The results are read back
// from the engine's globals, from the pixels in screen_back_buffer and from the rows the provider
// was asked for. SetUp must run before any show_page, and a test that replaces a script has to
// rebuild the matching entry of tables.
class Widgets : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.use_in_process();
        gui_init();
        // Each table has one entry per page, so a page number serves directly as an index; pages
        // left empty here keep an empty script.
        scripts.assign(PAGE_COUNT, {});
        tables.assign(PAGE_COUNT, PageScript{});
        select_values.assign(PAGE_COUNT, 0);
        // The second binding points at row_value, which provider() sets to the row it is asked
        // for.
        bindings = {nullptr, &row_value};
        rows_asked.clear();

        // A list: box (0,100)-(399,399), scrollbar (400,100)-(419,399) and a
        // row template of 60 pixels whose row is a strip and a live value.
        TestObject box = rect(0, 100, 399, 399, 0x7FFF);
        box.list_part = LIST_BOX;
        TestObject bar = rect(400, 100, 419, 399, kBarInk);
        bar.list_part = LIST_SCROLLBAR;
        bar.bg_mode = 2;
        TestObject row;
        row.type = OBJ_SUBPAGE;
        row.number = kRowPage;
        row.list_part = LIST_ROW_TEMPLATE;
        row.row_height = 60;
        row.coords = {{{10}, {100}, std::nullopt, std::nullopt}};
        // The strip is placed from the row's own corner: on line k it covers x 10 to 310 and y 105
        // + 60k to 150 + 60k. focused_line() depends on this position.
        TestObject strip = rect(0, 5, 300, 50, kRowInk);
        strip.modes = {1, 1, 1, 1};
        strip.ffg_mode = 3;
        strip.ffg = kFocusInk;
        TestObject value;
        value.type = OBJ_VALUE;
        value.var_type = VAR_S16;
        value.live = true;
        value.font_byte = 4;
        value.fg_mode = 1;
        value.bg_mode = 2;
        value.box = {{60, 30, 10}};
        value.coords = {{{320}, {40}, std::nullopt, std::nullopt}};
        value.modes = {1, 1, 0, 0};
        scripts[kListPage] = encode_script(0, {box, bar, row});
        scripts[kRowPage] = encode_script(1, {strip, value});

        // Focusable rectangles with focus numbers 1, 3 and 7.
        std::vector<TestObject> focusables;
        // The gaps between the numbers are deliberate test data: focus moves have to skip the
        // empty slots. Number n covers x 20 + 100n to 80 + 100n, so number 7 lies at 720 to 780.
        for (int n : {1, 3, 7}) {
            TestObject f = rect(20 + 100 * n, 20, 80 + 100 * n, 60, kRowInk);
            f.ffg_mode = 3;
            f.ffg = kFocusInk;
            f.focus = n;
            focusables.push_back(f);
        }
        TestObject zone0;
        zone0.type = OBJ_TOUCH_ZONE;
        zone0.zone = 0;
        zone0.coords = {{{100}, {300}, {200}, {400}}};
        TestObject zone1 = zone0;
        zone1.zone = 1;
        // Both zones include x = 200, which lets the lookup test check which one wins on a shared
        // edge.
        zone1.coords = {{{200}, {300}, {300}, {400}}};
        focusables.push_back(zone0);
        focusables.push_back(zone1);
        scripts[kFocusPage] = encode_script(0, focusables);
        for (std::size_t i = 0; i < scripts.size(); ++i)
            tables[i] = PageScript{scripts[i]};
        page_assets = PageAssets{tables, select_values, bindings, image_table};
    }
    void TearDown() override
    {
        // The engine's state is global and outlives the fixture, so the provider is dropped here
        // and the assets are reset while the vectors they were built from still exist.
        page_assets_reset();
        list_set_provider(nullptr, 0, -1);
        (void)fb_close();
    }

    // The selected row: the visible line drawn in the focused colours.
    int focused_line() const
    {
        // Returns -1 when no line is focused and -2 when more than one is, so a row left
        // highlighted after a move fails the comparison instead of passing as the first match.
        // Once -2 is reached, further matches keep it. The sample point for line k, (20, 110 +
        // 60k), lies inside the strip.
        int line = -1;
        for (int k = 0; k < 5; ++k)
            if (screen_back_buffer[static_cast<std::size_t>(110 + 60 * k)][20] == kFocusInk)
                line = line == -1 ? k : -2;
        return line;
    }

    TempRoot root;
    std::vector<std::vector<std::uint8_t>> scripts;
    std::vector<PageScript> tables;
    std::vector<std::uint16_t> select_values;
    std::vector<void *> bindings;
};

} // namespace

TEST_F(Widgets, ListMovesScrollAndRedrawOnlyWhatChanged)
{
    // A move is a function pointer, so one table can mix both directions. The steps of a case
    // share state: each starts from the selection and top row that the previous one left, so
    // reordering them changes the expected values.
    struct Step {
        int (*move)();
        int want_result;
        int want_selected, want_top;
        std::vector<int> want_rows; // rows asked of the provider by the move
    };
    struct Case {
        const char *what;
        std::int16_t count, selected;
        std::vector<Step> steps;
    };
    // A move without scrolling asks for two rows, the old selection first and then the new one, as
    // in {0, 1}. A move that scrolls asks for all five visible rows from the top. Scrolling down
    // starts one line early: going from row 3 to row 4 sets top to 1, so row 5 is already visible
    // below. Top stops at 10 - 5 = 5, after which the selection walks to the last line. Going up
    // mirrors this, with row 5 selected and top at 4.
    const Case cases[] = {
        {"10 rows, 5 visible: the window scrolls when the selection reaches row 4",
         10,
         0,
         {{list_down, 1, 1, 0, {0, 1}},
          {list_down, 1, 2, 0, {1, 2}},
          {list_down, 1, 3, 0, {2, 3}},
          {list_down, 1, 4, 1, {1, 2, 3, 4, 5}},
          {list_down, 1, 5, 2, {2, 3, 4, 5, 6}},
          {list_down, 1, 6, 3, {3, 4, 5, 6, 7}},
          {list_down, 1, 7, 4, {4, 5, 6, 7, 8}},
          {list_down, 1, 8, 5, {5, 6, 7, 8, 9}},
          {list_down, 1, 9, 5, {8, 9}},
          {list_down, 0, 9, 5, {}},
          {list_up, 1, 8, 5, {9, 8}},
          {list_up, 1, 7, 5, {8, 7}},
          {list_up, 1, 6, 5, {7, 6}},
          {list_up, 1, 5, 4, {4, 5, 6, 7, 8}},
          {list_up, 1, 4, 3, {3, 4, 5, 6, 7}}}},
        {"3 rows, 5 visible: the selection moves, nothing scrolls",
         3,
         0,
         {{list_down, 1, 1, 0, {0, 1}}, {list_down, 1, 2, 0, {1, 2}}, {list_down, 0, 2, 0, {}},
          {list_up, 1, 1, 0, {2, 1}}}},
        {"no selection: the window scrolls to the end, then stops",
         7,
         -1,
         {{list_down, 1, -1, 1, {1, 2, 3, 4, 5}},
          {list_down, 1, -1, 2, {2, 3, 4, 5, 6}},
          {list_down, 0, -1, 2, {}},
          {list_up, 1, -1, 1, {1, 2, 3, 4, 5}},
          {list_up, 1, -1, 0, {0, 1, 2, 3, 4}},
          {list_up, 0, -1, 0, {}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The provider is set before the page is shown because show_page already asks it for the
        // visible rows. Clearing the record in between leaves just the calls made by that drawing.
        list_set_provider(provider, c.count, c.selected);
        rows_asked.clear();
        show_page(kListPage, -1, 1);
        EXPECT_EQ(list_visible_rows, 5) << "a box of 100-399 with rows of 60";
        const int shown = c.count < 5 ? c.count : 5;
        EXPECT_EQ(static_cast<int>(rows_asked.size()), shown) << "one call per visible row";
        // The scrollbar is drawn only when rows are hidden.
        EXPECT_EQ(screen_back_buffer[250][410] != kBarInk, c.count > 5);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("move " + std::to_string(i + 1));
            const Step &s = c.steps[i];
            // Cleared before each move, so that a refused move is also seen to ask for nothing.
            rows_asked.clear();
            EXPECT_EQ(s.move(), s.want_result);
            EXPECT_EQ(list_selected_row, s.want_selected);
            EXPECT_EQ(list_top_row, s.want_top);
            EXPECT_EQ(rows_asked, s.want_rows);
            if (s.want_selected >= 0) {
                EXPECT_EQ(focused_line(), s.want_selected - s.want_top);
                // The offset is in pixels from the first visible line: row 4 with top 1 gives 60 *
                // 3 = 180. It is also 0 without a selection, so the offset alone can't tell "none"
                // from "first line".
                EXPECT_EQ(list_selected_offset(), 60 * (s.want_selected - s.want_top));
            } else {
                EXPECT_EQ(focused_line(), -1);
                EXPECT_EQ(list_selected_offset(), 0);
            }
        }
    }
}

TEST_F(Widgets, ProviderClampsAndListsNeedTheirParts)
{
    struct Case {
        std::int16_t count, selected, want_count, want_selected;
    };
    // A negative count becomes 0 and a negative selection becomes -1. A selection past the end
    // falls back to the last row, so 20 of 10 gives 9. With no rows the selection is -1 whatever
    // was passed.
    const Case cases[] = {{0, 0, 0, -1}, {-3, 2, 0, -1}, {10, -5, 10, -1}, {10, -1, 10, -1}, {10, 20, 10, 9}, {10, 4, 10, 4}};
    for (const Case &c : cases) {
        list_set_provider(provider, c.count, c.selected);
        EXPECT_EQ(list_row_count, c.want_count) << c.count << "," << c.selected;
        EXPECT_EQ(list_selected_row, c.want_selected) << c.count << "," << c.selected;
    }
    // A page without a list: every move is a no-op.
    list_set_provider(provider, 10, 3);
    show_page(kFocusPage, -1, 1);
    rows_asked.clear();
    EXPECT_EQ(list_down(), 0);
    EXPECT_EQ(list_up(), 0);
    EXPECT_EQ(list_selected_row, 3);
    EXPECT_TRUE(rows_asked.empty());
    // No rows: nothing either.
    list_set_provider(provider, 0, 0);
    show_page(kListPage, -1, 1);
    EXPECT_EQ(list_down(), 0);
    // The record was last cleared before the moves on the page without a list, so this also proves
    // that showing the empty list asks for no row.
    EXPECT_TRUE(rows_asked.empty());
}

TEST_F(Widgets, RefreshDrawsATemplateMemberOnlyOnTheSelectedRow)
{
    list_set_provider(provider, 10, 2);
    show_page(kListPage, -1, 1);
    // Paint a mark where the live value of a row above the list would go.
    for (int y = 0; y < 100; ++y)
        for (int x = 300; x < 420; ++x)
            screen_back_buffer[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = kBarInk;
    // Written directly, after the page was drawn with row 2 selected. Used as a row number with
    // top 0, -1 would place the row at y 100 - 60 = 40 and its value at y 80, inside the painted
    // area, so a refresh that ignored the missing selection would show up there.
    list_selected_row = -1;
    refresh_page();
    for (int y = 0; y < 100; ++y)
        for (int x = 300; x < 420; ++x)
            ASSERT_EQ(screen_back_buffer[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)], kBarInk)
                << "nothing is drawn above the list at " << x << "," << y;
    // With a selection the value is redrawn on the selected row (fourth line).
    list_selected_row = 4;
    list_top_row = 2;
    const int row_y = 100 + 60 * 2;
    for (int y = row_y; y < row_y + 60; ++y)
        for (int x = 330; x < 390; ++x)
            screen_back_buffer[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = kBarInk;
    refresh_page();
    int redrawn = 0;
    for (int y = row_y; y < row_y + 60; ++y)
        for (int x = 330; x < 390; ++x)
            redrawn += screen_back_buffer[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] != kBarInk;
    // The value starts at x 10 + 320 = 330 and y 220 + 40 = 260, so about 20 lines of 60 pixels in
    // the counted area can change, 1200 in all. The limit leaves room below that without accepting
    // a few stray pixels.
    EXPECT_GT(redrawn, 1000) << "the value's box on the selected row";
}

TEST_F(Widgets, FocusMovesBetweenOccupiedNumbersWithoutWrapping)
{
    // Samples the middle of object n, for example (150, 40) for number 1.
    auto focused = [](int n) { return screen_back_buffer[40][static_cast<std::size_t>(50 + 100 * n)] == kFocusInk; };
    show_page(kFocusPage, 1, 1);
    EXPECT_EQ(focus_index, 1);
    EXPECT_TRUE(focused(1));
    struct Step {
        int (*move)();
        int want_result, want_index;
    };
    // The moves go 1, 3, 7 and back. At either end the call returns 0 and the focus stays where it
    // was.
    const Step steps[] = {{focus_next, 1, 3}, {focus_next, 1, 7}, {focus_next, 0, 7}, {focus_prev, 1, 3},
                          {focus_prev, 1, 1}, {focus_prev, 0, 1}};
    for (const Step &s : steps) {
        EXPECT_EQ(s.move(), s.want_result);
        EXPECT_EQ(focus_index, s.want_index);
        for (int n : {1, 3, 7})
            EXPECT_EQ(focused(n), n == s.want_index) << "object " << n;
    }
    // A refused number leaves the focus alone, as the index check two lines on shows.
    EXPECT_EQ(focus_set(5), 0) << "an empty slot";
    EXPECT_EQ(focus_set(15), 0);
    EXPECT_EQ(focus_index, 1);
    EXPECT_EQ(focus_set(7), 1);
    EXPECT_TRUE(focused(7));
    EXPECT_FALSE(focused(1));
    // Here 0 doesn't mean "nothing changed": -1 removes the focus and redraws object 7 unfocused,
    // although the result is the same as for an empty slot.
    EXPECT_EQ(focus_set(-1), 0);
    EXPECT_EQ(focus_index, -1);
    for (int n : {1, 3, 7})
        EXPECT_FALSE(focused(n)) << "no object stays focused";
    EXPECT_EQ(focus_next(), 1) << "from none the search starts at 0";
    EXPECT_EQ(focus_index, 1);
    focus_clear();
    EXPECT_EQ(focus_index, -1);
    EXPECT_FALSE(focused(1));
}

TEST_F(Widgets, TouchZoneLookup)
{
    show_page(kFocusPage, -1, 1);
    struct Case {
        int x, y, want;
    };
    // Edges belong to a zone on all sides, so (100, 300) and (300, 400) both hit. On the shared
    // edge x = 200 zone 0 wins, and zone 1 starts to answer at 201. Points outside both zones,
    // negative ones included, give -1.
    const Case cases[] = {{150, 350, 0}, {100, 300, 0}, {200, 350, 0}, {201, 350, 1}, {300, 400, 1},
                          {301, 350, -1}, {150, 299, -1}, {800, 10, -1}, {-1, 350, -1}, {150, 480, -1}};
    for (const Case &c : cases)
        EXPECT_EQ(touch_zone_at(c.x, c.y), c.want) << c.x << "," << c.y;
}

namespace {

struct ColumnRow {
    int column, row;
    bool operator==(const ColumnRow &) const = default;
};
std::vector<ColumnRow> column_rows;

// The row argument counts within one column, so drawing_column is read during the call to tell the
// columns apart.
void column_provider(std::int16_t row) { column_rows.push_back({paged_list.drawing_column, row}); }

} // namespace

// The paged list of the recipe and settings lists: columns of nine rows, each
// column its own list page.
TEST_F(Widgets, PagedListMovesItsPageAndMark)
{
    TestObject box = rect(0, 100, 399, 639, 0x7FFF);
    box.list_part = LIST_BOX;
    // These coordinates replace the ones passed to rect(). The box is 450 pixels high, which at 50
    // per row gives the nine rows set in paged_list.rows below.
    box.coords = {{{0}, {0}, {399}, {449}}};
    TestObject row;
    row.type = OBJ_SUBPAGE;
    row.number = kRowPage;
    row.list_part = LIST_ROW_TEMPLATE;
    row.row_height = 50;
    row.coords = {{{10}, {0}, std::nullopt, std::nullopt}};
    TestObject box1 = box;
    box1.coords = {{{400}, {0}, {799}, {449}}};
    TestObject row1 = row;
    row1.coords = {{{410}, {0}, std::nullopt, std::nullopt}};
    // Column c is drawn from page column0_page + c, so the two pages must have consecutive
    // numbers.
    scripts[80] = encode_script(0, {box, row});
    scripts[81] = encode_script(0, {box1, row1});
    // page_assets is not assigned again, so the new scripts reach the engine through the entries
    // of tables being replaced in place.
    for (std::size_t i = 0; i < scripts.size(); ++i)
        tables[i] = PageScript{scripts[i]};

    paged_list.row_provider = column_provider;
    paged_list_clear();
    EXPECT_EQ(paged_list.row_provider, column_provider) << "the provider survives the clear";
    paged_list.rows = 9;
    paged_list.columns = 2;
    paged_list.count = 30;
    paged_list.column0_page = 80;
    paged_list.track_length = 200;
    list_selected_row = -1;
    // In the calls checked here the result tells whether the row within the column changed, not
    // whether the cursor did: -1 to 0 gives 1, while the later step from item 17 to 18 stays on
    // row 8 and gives 0.
    EXPECT_EQ(paged_list_scroll(0), 1) << "row 0 selected";
    EXPECT_EQ(current_page, 80) << "the cursor's column is drawn last";
    for (int i = 0; i < 17; ++i)
        paged_list_scroll(1);
    // Two columns of nine show 18 items, so slot 17 is the last visible place and the next step
    // has to move the window.
    EXPECT_EQ(paged_list.cursor, 17);
    EXPECT_EQ(paged_list.slot, 17);
    EXPECT_EQ(paged_list.first, 0);

    column_rows.clear();
    redraw_request = 0;
    EXPECT_EQ(paged_list_scroll(1), 0) << "still the last row of its column";
    EXPECT_EQ(paged_list.cursor, 18);
    EXPECT_EQ(paged_list.first, 1) << "the page moved by one item";
    EXPECT_EQ(paged_list.slot, 17);
    // Slot 17 splits into column 17 / 9 = 1 and row 17 % 9 = 8.
    EXPECT_EQ(paged_list.column, 1);
    EXPECT_EQ(paged_list_scroll_pos, 200 * 63 / 100);
    EXPECT_EQ(redraw_request, 1);
    // Both columns drawn, the cursor's column last, its row selected.
    ASSERT_EQ(column_rows.size(), 18u);
    EXPECT_EQ(column_rows.front(), (ColumnRow{0, 0}));
    EXPECT_EQ(column_rows.back(), (ColumnRow{1, 8}));
    EXPECT_EQ(current_page, 81);
    EXPECT_EQ(list_selected_row, 8);
    // The list code sees one column as a complete list of nine rows, not the 30 items.
    EXPECT_EQ(list_row_count, 9);

    // Back up into column 0: the column changes, so both columns are drawn again.
    column_rows.clear();
    EXPECT_EQ(paged_list_scroll(-9), 0);
    EXPECT_EQ(paged_list.cursor, 9);
    // The window stays at first = 1, so cursor 9 lies in slot 8, the last row of column 0.
    EXPECT_EQ(paged_list.slot, 8);
    EXPECT_EQ(paged_list.column, 0);
    EXPECT_EQ(current_page, 80);
    EXPECT_EQ(column_rows.size(), 18u);
    // Within the column only its rows and scrollbar are redrawn.
    column_rows.clear();
    EXPECT_EQ(paged_list_scroll(-1), 1);
    EXPECT_EQ(column_rows.size(), 9u);
    // 10: the cursor back to first + slot.
    paged_list.cursor = 3;
    // Taken as a step, 10 would lead to 13. With first 1 and slot 7 left by the previous move, the
    // cursor returns to 8 instead.
    paged_list_scroll(10);
    EXPECT_EQ(paged_list.cursor, paged_list.first + paged_list.slot);

    // An empty category: cursor 0, the mark at the start.
    paged_list.count = 0;
    paged_list.cursor = 0;
    paged_list.first = 0;
    paged_list.slot = 0;
    paged_list_scroll(1);
    EXPECT_EQ(paged_list.cursor, 0);
    EXPECT_EQ(paged_list.slot, 0);
    EXPECT_EQ(paged_list_scroll_pos, 0);
    paged_list_clear();
    // paged_list is global and its clear keeps the provider, so the pointer has to be removed
    // separately.
    paged_list.row_provider = nullptr;
}
