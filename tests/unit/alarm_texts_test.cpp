// The alarm page's title, text, number and kind for every alarm code, the
// priorities among alarms that come together, and the database alarm's texts.
#include "control/alarm_detect.h"
#include "data/machine_state.h"
#include "data/recipe_db.h"
#include "screen/page_vars.h"
#include "screens/alarm_texts.h"
#include "ui_world.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The four results of one alarm lookup, copied out of the page globals by value, so a row still
// compares its own results after the next call of show() has overwritten them.
struct Shown {
    std::string title, text;
    unsigned number;
    unsigned kind;
};

// What the common tail shows for this alarm word: the severe table when a
// severe alarm is among them, the other table otherwise.
Shown show(std::uint64_t word)
{
    // The text functions take no arguments, so the word reaches them through this global and must
    // be set before either is called.
    alarm_word = word;
    // One severe bit is enough to choose the severe table. With bits 25 and 7 set, 7 is severe, so
    // alarm_text_low() runs and the page shows 7 with T363.
    if (word & SEVERE_ALARMS) {
        // The kind is set before the text call and read back after it, because the call may
        // replace it: codes 0 and 42 both end with kind 2, although 0 takes this branch and 42 the
        // other one.
        alarm_page_kind = ALARM_PAGE_SEVERE;
        alarm_text_low();
    } else {
        alarm_page_kind = ALARM_PAGE_OTHER;
        alarm_text_high();
    }
    return {narrow(alarm_title), narrow(alarm_text), shown_alarm_number, alarm_page_kind};
}

} // namespace

TEST(AlarmTexts, EveryCodeHasItsTitleTextNumberAndKind)
{
    // Held in a named local so that it lives until the test ends; an unnamed temporary would be
    // destroyed at once.
    UiWorld world;
    struct Case {
        int code;
        const char *title, *text;
        unsigned kind;
    };
    // Some codes share a text, such as 32 and 42 with T516, so number and kind are needed to tell
    // them apart. Code 38 has no row here; the priority test uses it only together with 42.
    const Case cases[] = {
        {0, "T259", "T260", 2},  {1, "T022", "T000", 0},  {2, "T022", "T001", 0},  {3, "T022", "T002", 0},
        {4, "T022", "T003", 0},  {5, "T022", "T004", 0},  {6, "T022", "T005", 0},  {7, "T022", "T363", 0},
        {8, "T022", "T364", 0},  {9, "T022", "T365", 0},  {10, "T022", "T366", 0}, {11, "T022", "T367", 0},
        {12, "T022", "T368", 0}, {13, "T022", "T369", 0}, {14, "T022", "T472", 0}, {15, "T022", "T370", 0},
        {16, "T022", "T371", 0}, {17, "T022", "T372", 0}, {18, "T022", "T473", 0}, {19, "T022", "T424", 0},
        {20, "T024", "T007", 1}, {21, "T024", "T008", 1}, {22, "T024", "T009", 1},
        {23, "T022", "T010", 0}, // the boiler probe: severe and repeated, the severe table wins
        {24, "T024", "T011", 1}, {25, "T024", "T012", 1}, {26, "T024", "T013", 1}, {27, "T024", "T014", 1},
        {28, "T024", "T015", 1}, {29, "T024", "T016", 1}, {30, "T024", "T398", 1}, {31, "T024", "T496", 1},
        {32, "T024", "T516", 1}, {33, "T024", "T524", 1}, {34, "T024", "T546", 1}, {35, "T024", "T573", 1},
        {36, "T024", "RTC ERROR", 1}, {37, "T024", "T584", 1},
        {39, "T024", "T016 #1", 1}, {40, "T024", "T016 #2", 1}, // the drain retries carry their number
        {41, "T022", "T642", 0}, {42, "T024", "T516", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        const Shown s = show(alarm_bit(c.code));
        EXPECT_EQ(s.title, c.title);
        EXPECT_EQ(s.text, c.text);
        EXPECT_EQ(s.number, static_cast<unsigned>(c.code));
        EXPECT_EQ(s.kind, c.kind);
        // show() writes the word and then calls only a text function, so an equal value here
        // proves that this function left the word as it was.
        EXPECT_EQ(alarm_word, alarm_bit(c.code)) << "the alarm word is only read";
    }
    // No alarm of the table: the fallback text and no number.
    const Shown none = show(0);
    // A word of 0 has no severe bit and so goes through alarm_text_high().
    EXPECT_EQ(none.text, "T023");
    EXPECT_EQ(none.number, NO_ALARM_SHOWN);
}

TEST(AlarmTexts, PriorityAmongAlarmsThatComeTogether)
{
    UiWorld world;
    struct Case {
        const char *what;
        std::uint64_t word;
        unsigned number;
        const char *text;
    };
    // Priority does not follow the code numbers: 41 goes before 5 but after 4, 30 goes before 21,
    // and 25 before 24. A change to the order of the checks in the text functions shows up here.
    const Case cases[] = {
        {"connection before a thermostat", alarm_bit(0) | alarm_bit(1), 0, "T260"},
        {"chamber before boiler thermostat", alarm_bit(1) | alarm_bit(2), 1, "T000"},
        {"cavity sensor before the boiler high temperature", alarm_bit(4) | alarm_bit(41), 4, "T003"},
        {"boiler high temperature before no gas", alarm_bit(41) | alarm_bit(5), 41, "T642"},
        {"severe among others", alarm_bit(25) | alarm_bit(7), 7, "T363"},
        {"flash error first of the others", alarm_bit(21) | alarm_bit(30) | alarm_bit(36), 30, "T398"},
        {"no drain before its retry", alarm_bit(29) | alarm_bit(40), 29, "T016"},
        {"quench before core probe", alarm_bit(24) | alarm_bit(25), 25, "T012"},
        {"door last but one", alarm_bit(42) | alarm_bit(38), 42, "T516"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Shown s = show(c.word);
        EXPECT_EQ(s.number, c.number);
        EXPECT_EQ(s.text, c.text);
    }
}

TEST(AlarmTexts, DatabaseAlarmTellsItsKindOnceAndTheCountersOnItsTextLine)
{
    UiWorld world;
    struct Case {
        std::int32_t kind;
        std::uint8_t counters_failed;
        const char *title, *text;
    };
    // Kinds 22 and 23 share their text and differ only in the title. Kind 18 gets T023, the same
    // fallback text as an empty alarm word.
    const Case cases[] = {
        {3, 0, "T413", "T157"}, {4, 0, "T413", "T414"}, {5, 0, "T413", "T416"},
        {6, 0, "T413", "T417"}, {7, 0, "T413", "T418"}, {21, 0, "T413", "T415"},
        {22, 0, "T345", "Please clean log"}, {23, 0, "T486", "Please clean log"},
        // Any other kind: "database error, call the service" (texts 419 and 420
        // say that no recipe was marked, which is not what failed).
        {18, 0, "T413", "T023"},
        // The counters' load failure, where page 701 shows it.
        {0, 1, "T413", "Counters problem"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        // Both inputs are loaded again for each row, since the show() of the row before has
        // cleared them.
        recipe_db_error = c.kind;
        counters_load_failed = c.counters_failed;
        // The alarm bit is the same in each row, so the differences in title and text come from
        // the two failure variables alone.
        const Shown s = show(alarm_bit(ALARM_DB_ERROR));
        EXPECT_EQ(s.title, c.title);
        EXPECT_EQ(s.text, c.text);
        EXPECT_EQ(s.number, static_cast<unsigned>(ALARM_DB_ERROR));
        // This check has force in the rows with a kind other than 0, the next one only in the last
        // row, where the counters flag was set.
        EXPECT_EQ(recipe_db_error, 0) << "each failure is told once";
        EXPECT_EQ(counters_load_failed, 0);
    }
}

TEST(AlarmSets, SevereAndRepeatedCodes)
{
    for (int code = 0; code < ALARM_CODE_COUNT; ++code) {
        SCOPED_TRACE(code);
        // The two sets overlap in 23, which is severe and also lies within 20 to 38. Code 39 is in
        // neither set, while its neighbour 40 is repeated and 41 is severe.
        const bool severe = code <= 19 || code == 41 || code == 23;
        const bool repeated = (code >= 20 && code <= 38) || code == 40;
        EXPECT_EQ((SEVERE_ALARMS >> code) & 1u, severe ? 1u : 0u);
        EXPECT_EQ((REPEATED_ALARMS >> code) & 1u, repeated ? 1u : 0u);
        EXPECT_EQ(alarm_is_severe(static_cast<unsigned>(code)), severe);
    }
    // The marker for no alarm is tested apart from the loop, which covers real codes only.
    EXPECT_FALSE(alarm_is_severe(NO_ALARM_SHOWN));
}
