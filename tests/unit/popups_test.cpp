// The popups and notices: the page they return to (never a message page),
// their lines and buttons, and the maintenance and washing reminders.
#include "control/boiler.h"
#include "control/cycle_state.h"
#include "control/maintenance_requests.h"
#include "control/phase_scan.h"
#include "data/machine_state.h"
#include "data/recipe_db.h"
#include "data/working_recipe_copy.h"
#include "frame/program_frame.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screens/clock_fields.h"
#include "screens/cooking_page.h"
#include "screens/maintenance_banners.h"
#include "screens/popups.h"
#include "statemachine/screen_machine.h"
#include "temp_root.h"
#include "ui_world.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The counters, the clock and the boiler as a fresh start has them.
void reset_counters_and_clock()
{
    // These are globals that outlive a test, so a drain mark or deadline from an earlier one would
    // otherwise change which lines a notice shows.
    machine_state.boiler_counters = {};
    machine_state.boiler_counters_row1 = {};
    machine_state.service_counters.fill(0);
    delayed_start = {};
    clock_now = {};
    core_probe_in_use = 0;
    boiler_state = 0;
    // Both times are equal, so no time has passed since the last input.
    last_input_time = now_time = 0;
}

// Fixture for the texts and the navigation without the installed languages: in this world text 226
// reads "T226", so an expected string names the text number directly.
class Popups : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The temporary root is in use before anything can save, so the working recipe written by
        // the washing reminder lands there.
        root.use_in_process();
        reset_counters_and_clock();
    }
    void TearDown() override
    {
        // Waits for the child that saves the working recipe. root is destroyed after TearDown, and
        // a child still writing would lose its folder.
        while (reap_save_child() == 0) {
        }
    }
    TempRoot root;
    UiWorld world;
};

// Slots 1, 2, 5 and 6 are the text lines of a notice from top to bottom. Slots 3 and 4 are left
// out because they hold the button captions.
std::vector<std::string> lines() { return {narrow(text_slots[1]), narrow(text_slots[2]), narrow(text_slots[5]), narrow(text_slots[6])}; }

} // namespace

TEST_F(Popups, NestedPopupsReturnToThePageBeneathThemAll)
{
    // The records flag says whether the popup stores the page beneath it as the one to return to.
    // The HACCP prompt and the delayed start note leave the stored return alone.
    struct Popup {
        const char *name;
        void (*open)();
        std::uint8_t screen;
        bool records;
    };
    const Popup popups[] = {
        {"pause", show_pause_popup, SCREEN_PAUSE, true},
        {"start", show_start_prompt, SCREEN_START_PROMPT, true},
        {"password", show_password_prompt, SCREEN_PASSWORD_PROMPT, true},
        {"boiler blocked", show_boiler_block_prompt, SCREEN_BOILER_BLOCK_PROMPT, true},
        {"mode blocked", show_mode_blocked_note, SCREEN_MODE_BLOCKED_NOTE, true},
        {"haccp", show_haccp_prompt, SCREEN_HACCP_PROMPT, false},
        {"probe", show_probe_notice, SCREEN_PROBE_NOTE, true},
        {"delayed start", show_delayed_start_note, SCREEN_DELAYED_START_NOTE, false},
        {"boiler state", show_boiler_state_note, SCREEN_BOILER_STATE_NOTE, true},
    };
    // Pages 711 and 749 are ordinary ones, the other five are message pages. Each popup is opened
    // over each of the seven.
    const std::int16_t covered[] = {711, 746, 747, 748, 752, 754, 749};
    for (const Popup &p : popups) {
        for (std::int16_t page : covered) {
            SCOPED_TRACE(std::string(p.name) + " over page " + std::to_string(page));
            screen_code = SCREEN_MANUAL_COOKING;
            current_page = page;
            // 77 and 777 are markers that no popup would write, so a return left untouched can be
            // told from one that was stored.
            previous_screen = 77;
            previous_page = 777;
            p.open();
            EXPECT_EQ(screen_code, p.screen);
            // A message page is never the page to return to; the brightness page 749 is a page like any other.
            const bool recorded = p.records && (page == 711 || page == 749);
            // For example, the pause popup over page 711 stores 711, while over page 746 the
            // marker 777 stays. The HACCP prompt leaves 777 in both cases.
            EXPECT_EQ(previous_screen, recorded ? SCREEN_MANUAL_COOKING : 77);
            EXPECT_EQ(previous_page, recorded ? page : 777);
            if (p.screen != SCREEN_DELAYED_START_NOTE) { // its page beneath presents it
                EXPECT_NE(redraw_request, 0) << "asks to be presented";
            }
            // Cleared so that the next popup has to raise its own request and cannot pass on this
            // one.
            redraw_request = 0;
        }
    }
    // The pause notice over the phase options (22) or the START question keeps the return.
    for (std::uint8_t screen : {SCREEN_PHASE_OPTIONS, SCREEN_START_PROMPT}) {
        screen_code = screen;
        // Page 711 would normally be recorded, so only the screen code can be the reason that the
        // return is kept here.
        current_page = 711;
        previous_screen = 77;
        show_pause_popup();
        EXPECT_EQ(previous_screen, 77);
    }
}

TEST_F(Popups, LinesAndButtonsByState)
{
    // The START question by the preheat indicator: the first button, the lines.
    struct Start {
        // Indicator 2 swaps the first caption to T226, while 1 and 3 keep T225; the second caption
        // is T541 in all three cases.
        std::uint8_t indicator;
        std::vector<std::string> lines;
        const char *yes;
    };
    for (const Start &s : {Start{2, {"T650", "T651", "T652", "T653"}, "T226"}, Start{3, {"T646", "T647", "T648", "T649"}, "T225"},
                           Start{1, {"T025", "T026", "T655", "T656"}, "T225"}}) {
        SCOPED_TRACE(s.indicator);
        preheat_indicator = s.indicator;
        show_start_prompt();
        EXPECT_EQ(lines(), s.lines);
        EXPECT_EQ(narrow(text_slots[3]), s.yes);
        EXPECT_EQ(narrow(text_slots[4]), "T541");
        EXPECT_EQ(current_page, 747);
        // The focus starts on the second button, so a confirmation without moving it does not
        // choose the first.
        EXPECT_EQ(focus_index, 1);
    }

    // The boiler state notice: the state's line; with a pending drain the
    // lines move down under texts 563/564 and the notice has no caption.
    struct Boiler {
        // A drain mark other than 0 means that a drain is pending. This adds two lines on top and
        // needs the larger page 747 instead of 746.
        std::uint8_t state;
        std::uint32_t drain_mark;
        std::vector<std::string> lines;
        std::int16_t page;
    };
    // States 2 and 3 share one line. State 1 appears twice, without and with the drain, so that
    // only the mark differs between the two results.
    const Boiler boilers[] = {
        {1, 0, {"T116", "T188"}, 746}, {2, 0, {"T116", "T185"}, 746}, {3, 0, {"T116", "T185"}, 746},
        {5, 0, {"T116", "T186"}, 746}, {7, 0, {"T116", "T175"}, 746},
        {1, 1, {"T563", "T564", "T116", "T188"}, 747},
    };
    for (const Boiler &b : boilers) {
        SCOPED_TRACE(b.state);
        boiler_state = b.state;
        // Written for each case, also when it is 0, so that no case depends on the mark of the one
        // before.
        machine_state.boiler_counters_row1.ORE_BOILER = b.drain_mark;
        current_page = 711;
        show_boiler_state_note();
        std::vector<std::string> got = lines();
        // A short notice fills only the first two lines, and the other slots may still hold text
        // from an earlier popup, so only the expected number of lines is compared.
        got.resize(b.lines.size());
        EXPECT_EQ(got, b.lines);
        EXPECT_EQ(current_page, b.page);
        EXPECT_EQ(shown_boiler_state, b.state);
        EXPECT_EQ(narrow(text_slots[3]), b.page == 746 ? "T430" : "");
    }

    // The core-probe notice scans the recipe for the probe in use.
    struct Probe {
        // The three cases are no probe, a core probe and a multipoint probe, which have to give 0,
        // 1 and 2.
        std::int16_t core;
        std::uint16_t flags;
        std::uint8_t in_use;
        const char *line;
    };
    for (const Probe &p : {Probe{0, 0, 0, "T552"}, Probe{70, 0, 1, "T553"}, Probe{70, PHASE_MULTIPROBE, 2, "T553"}}) {
        SCOPED_TRACE(p.in_use);
        // Phase 1 has no core temperature and only phase 2 may have one, so a scan that stopped at
        // the first phase would miss the probe.
        UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 20));
        UiWorld::set_phase(2, UiWorld::make_phase(PHASE_CONVECTION, 160, p.core, 0, 6, 0, 0, p.flags));
        // 9 is none of the expected results, so the notice has to write the value itself, also
        // when it is 0.
        core_probe_in_use = 9;
        show_probe_notice();
        EXPECT_EQ(core_probe_in_use, p.in_use);
        EXPECT_EQ(narrow(text_slots[2]), p.line);
        EXPECT_EQ(redraw_request, 19);
    }

    // The programmed start: its date and time.
    delayed_start = {3, 11, 31, 5, 7, 0};
    show_delayed_start_note();
    // In delayed_start the minute comes before the hour: the members 5 and 7 are shown as 07:05.
    EXPECT_EQ(narrow(text_slots[5]), "03/11/31");
    EXPECT_EQ(narrow(text_slots[6]), "T333 07:05");
    EXPECT_EQ(current_page, 747);
}

TEST_F(Popups, MaintenanceReminderOpensOnlyWhereACookCanReadIt)
{
    // The phase1_mode flag gives phase 1 a cooking mode and running sets the run state; together
    // with the screen they decide whether the reminder may open.
    struct Where {
        std::uint8_t screen;
        bool phase1_mode, running, opens;
    };
    // Some screens depend on more than their code: manual cooking needs a mode in phase 1, and the
    // level screens need a running cycle. Level cooking with a mode but no cycle stays closed.
    const Where wheres[] = {
        {SCREEN_HOME, false, false, true},          {SCREEN_RUNNING_PHASES, false, false, true},
        {SCREEN_PHASE_LIST_EDITED, false, false, true}, {SCREEN_PHASE_LIST, false, false, true},
        {SCREEN_MANUAL_COOKING, true, false, true}, {SCREEN_MANUAL_COOKING, false, false, false},
        {SCREEN_RECIPE_COOKING, true, false, true}, {SCREEN_LEVEL_COOKING, true, false, false},
        {SCREEN_LEVEL_COOKING, true, true, true},   {SCREEN_LEVELS, false, true, true},
        {SCREEN_LEVELS, false, false, false},       {SCREEN_SETTINGS, false, false, false},
    };
    for (const Where &w : wheres) {
        SCOPED_TRACE(static_cast<int>(w.screen));
        screen_code = w.screen;
        current_page = 711;
        run_state = w.running ? RUN_COOKING : RUN_IDLE;
        UiWorld::set_phase(1, UiWorld::make_phase(w.phase1_mode ? PHASE_CONVECTION : 0, 180, 0, 20));
        // A request has to be pending, so that a reminder that stays closed is explained by the
        // screen and not by having nothing to say.
        maint_requests = MAINT_DESCALE_DATE_SOON;
        // Starting from 0 makes the reload to 300 visible. If a refused reminder left the
        // countdown at 0, it would be due again at once.
        reminder_countdown = 0;
        show_maintenance_reminder(REMINDER_PERIODIC);
        EXPECT_EQ(screen_code == SCREEN_REMINDER, w.opens);
        // The date request uses the fixed 300, as parameter 286 applies to the descaling by hours
        // checked below.
        EXPECT_EQ(reminder_countdown, 300) << "reloaded whether it opened or not";
    }
    // With P286 and a descaling by hours the countdown is P286.
    UiWorld::set_param(286, 120);
    maint_requests = MAINT_DESCALE_HOURS;
    screen_code = SCREEN_SETTINGS;
    // The settings screen does not let the reminder open, which shows that the countdown from P286
    // is loaded in that case too.
    show_maintenance_reminder(REMINDER_PERIODIC);
    EXPECT_EQ(reminder_countdown, 120);
    // After the alarm page (context 2) it opens anywhere and keeps the return.
    previous_screen = 5;
    previous_page = 784;
    // The return stored before the alarm page has to survive: recording page 701 here would send
    // the cook back to an alarm that is already over.
    current_page = 701;
    show_maintenance_reminder(REMINDER_AFTER_ALARM);
    EXPECT_EQ(screen_code, SCREEN_REMINDER);
    EXPECT_EQ(previous_screen, 5);
    EXPECT_EQ(previous_page, 784);
}

TEST_F(Popups, MaintenanceReminderLines)
{
    // One request pattern with its two parameters and its context: 0 is the periodic reminder, 1
    // the end and 3 the start of cooking. The slots, the caption, the value and the page are what
    // must come out.
    struct Case {
        const char *what;
        std::uint8_t bits;
        std::int16_t p286, p308;
        std::uint8_t context;
        bool running;
        std::vector<std::string> slots; // 1, 2, 5, 6, 7
        const char *button;
        std::uint8_t value;
        std::int16_t page;
    };
    const std::vector<std::string> kept = {"k1", "k2", "k5", "k6", "k7"};
    // A drain goes before a descaling by date when both are set, as the first case shows.
    // Descaling by hours blocks when P286 is 0 and only warns when it is 60. The five-line page
    // 754 appears where P308 and MAINT_ANY are both set.
    const Case cases[] = {
        {"drain, long", MAINT_DRAIN | MAINT_DESCALE_DATE | MAINT_ANY, 0, 1, 0, false,
         {"T629", "T630", "T631", "T643", "T644"}, "T431", 1, 754},
        {"drain, short: slot 7 kept", MAINT_DRAIN | MAINT_DESCALE_DATE, 0, 0, 0, false,
         {"T567", "T568", "T571", "T572", "k7"}, "T431", 1, 747},
        {"descaling by hours blocks (P286 0)", MAINT_DESCALE_HOURS, 0, 0, 0, false,
         {"T567", "T569", "T571", "T572", "k7"}, "T431", 1, 747},
        {"descaling by date, long", MAINT_DESCALE_DATE | MAINT_ANY, 0, 1, 0, false,
         {"T629", "T630", "T631", "T634", "T635"}, "T431", 1, 754},
        {"descaling by hours at the start of cooking", MAINT_DESCALE_HOURS, 60, 0, 3, true,
         {"T555", "T556", "T124", "T271", "k7"}, "T541", 0, 747},
        {"descaling by hours at the end of cooking", MAINT_DESCALE_HOURS, 60, 0, 1, false,
         {"T327", "T555", "T556", "", "k7"}, "T430", 0, 747},
        {"descaling by hours, periodic", MAINT_DESCALE_HOURS, 60, 0, 0, false, {"T555", "T556", "", "", "k7"}, "T431",
         1, 747},
        {"descaling by hours soon", MAINT_DESCALE_HOURS_SOON, 60, 0, 0, false, {"T574", "T575", "", "", "k7"},
         "T431", 1, 747},
        {"descaling by date soon at the start: the warning and its advice", MAINT_DESCALE_DATE_SOON, 0, 0, 3, true,
         {"T336", "T337", "T124", "T271", "k7"}, "T541", 0, 747},
        {"only MAINT_ANY", MAINT_ANY, 0, 1, 0, false, {"T629", "T630", "T631", "", ""}, "T431", 1, 754},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each slot starts with its own marker, which separates two results that look alike on
        // screen: "k7" is a slot the reminder did not touch, an empty string one that it cleared.
        for (std::size_t i : {1, 2, 5, 6, 7})
            wide_copy(text_slots[i], to_wide(("k" + std::to_string(i)).c_str()));
        UiWorld::set_param(286, c.p286);
        UiWorld::set_param(308, c.p308);
        maint_requests = c.bits;
        run_state = c.running ? RUN_COOKING : RUN_IDLE;
        screen_code = SCREEN_HOME;
        category_group = 0;
        show_maintenance_reminder(c.context);
        EXPECT_EQ((std::vector<std::string>{narrow(text_slots[1]), narrow(text_slots[2]), narrow(text_slots[5]),
                                            narrow(text_slots[6]), narrow(text_slots[7])}),
                  c.slots);
        EXPECT_EQ(narrow(text_slots[3]), c.button);
        // The value goes with the caption: T431 gives 1, while T430 and T541 give 0.
        EXPECT_EQ(msgbox_value, c.value);
        EXPECT_EQ(current_page, c.page);
    }
    (void)kept;
}

TEST_F(Popups, DaysLeftToTheDescalingDeadline)
{
    // The deadline is a date written as one number, year, month and day: 20240301 is 1 March 2024.
    struct Case {
        int year, month, day;
        std::uint32_t deadline;
        int days;
    };
    // The cases cross a leap day, stay within a month, cross a year's end and lie in the past,
    // where the result is negative: 10 March to 1 March is -9. A deadline of 0 means none and
    // gives 0 days.
    const Case cases[] = {
        {2024, 2, 27, 20240301, 3}, {2031, 2, 20, 20310228, 8}, {2031, 12, 31, 20320101, 1},
        {2031, 3, 10, 20310301, -9}, {2031, 3, 10, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.deadline);
        // days_until gets today's date from clock_now, which holds the year without its century,
        // so 2024 is stored as 24.
        clock_now = {static_cast<std::uint8_t>(c.day), static_cast<std::uint8_t>(c.month),
                     static_cast<std::uint8_t>(c.year - 2000), 0, 0, 0};
        EXPECT_EQ(days_until(c.deadline), c.days);
    }
}

TEST_F(Popups, WashingReminderOnlyWhileNothingRuns)
{
    // Gives the working recipe something to lose: the reminder empties it when it opens, so a
    // phase still in place proves that it stayed closed.
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 20));
    // A cycle or a programmed start runs: the recipe and its resume record stay.
    for (const auto &[state, mode] : {std::pair{RUN_COOKING, 0}, std::pair{RUN_PAUSED, int{MODE_DELAYED_START}},
                                     std::pair{RUN_IDLE, int{MODE_SOFT_CLEAN}}}) {
        // Either one is enough to keep the reminder closed: a run state other than idle, or an
        // operating mode while the run state is idle, as with the soft clean.
        run_state = state;
        operating_mode = static_cast<std::uint8_t>(mode);
        screen_code = SCREEN_HOME;
        show_washing_reminder();
        EXPECT_EQ(screen_code, SCREEN_HOME);
        EXPECT_EQ(phase_table[1].MODO_COT, PHASE_CONVECTION) << "the running recipe is kept";
    }
    // Both have to be cleared before the reminder may open.
    run_state = RUN_IDLE;
    operating_mode = 0;
    for (const auto &[system, first, second] : {std::tuple{1, "T587", "T588"}, std::tuple{0, "T582", "T583"},
                                               std::tuple{2, "T582", "T583"}}) {
        // Parameter 218 chooses the wording: 1 gives T587 and T588, while 0 and 2 share T582 and
        // T583.
        UiWorld::set_param(218, static_cast<std::int16_t>(system));
        show_washing_reminder();
        EXPECT_EQ(screen_code, SCREEN_WASH_REMINDER);
        EXPECT_EQ(narrow(text_slots[1]), first);
        EXPECT_EQ(narrow(text_slots[2]), second);
        EXPECT_EQ(phase_table[1].MODO_COT, 0) << "the working recipe is an empty manual one";
    }
}
