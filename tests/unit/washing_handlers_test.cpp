// The washing pages and their handlers: which programs a list offers, the
// tank check's arithmetic, and the washing page's start, follow, end and
// abort through run_screen_machine with a fake control that advances the
// step, the phase and the ticks as the real one does. The cleaning log is
// the real CSV of a temporary root.
#include "control/board_status.h"
#include "control/boiler.h"
#include "control/control_pass.h"
#include "control/control_timers.h"
#include "control/cycle_state.h"
#include "control/descaling.h"
#include "control/maintenance_requests.h"
#include "control/usage_counters.h"
#include "control/washing.h"
#include "data/haccp_log.h"
#include "data/machine_state.h"
#include "data/recipe_db.h"
#include "data/recipe_lists.h"
#include "frame/program_frame.h"
#include "handler_inputs_fixture.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/screen_kit.h"
#include "screens/clock_fields.h"
#include "screens/washing_pages.h"
#include "statemachine/screen_machine.h"
#include "statemachine/washing_handlers.h"
#include "temp_root.h"
#include "ui_world.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Exercises the washing screens through global state: a test writes parameters, counters and
// control variables, calls a page function or queues an input, and reads back the globals. Tests
// that need key input run it through pass(), one turn of the screen machine at a time. No control
// runs here, so the tests themselves write the steps, phases, ticks and drain failures that it
// would produce, and must do so before the pass meant to see them. The fixture zeroes the
// persistent counters first, because they outlive a single test. The constant below is the index
// of the service counter that goes up by one per automatic descaling run.
constexpr std::uint32_t kAutoRuns = 4;

// The state texts of the cleaning log, in order.
std::vector<std::string> cleaning_events(const TempRoot &root)
{
    // Holds one entry per recognised line. If the log was never written the stream fails to open,
    // the loop does not run and the result is empty, which is how the demo mode test sees that
    // nothing was logged.
    std::vector<std::string> events;
    std::ifstream in(root.host(HACCP_CLEANING_CSV));
    std::string line;
    while (std::getline(in, line)) {
        // Longer texts stand before the texts they begin with. The match below accepts the state
        // anywhere in the line, so with "END CLEAN" first a forced end would be reported as an
        // ordinary one.
        for (const char *state : {"END PHASE BOIL", "END PHASE", "END CLEAN FORCED", "END CLEAN", "START"}) {
            if (line.find(std::string("\t") + state + "\t") != std::string::npos ||
                line.find(std::string(";") + state + ";") != std::string::npos ||
                line.find(state) != std::string::npos) {
                events.emplace_back(state);
                // Stops at the first match, so a line "END PHASE BOIL" does not also count as "END
                // PHASE".
                break;
            }
        }
    }
    return events;
}

// Runs the screen machine once on whatever input is queued, then drops that input. Without the
// clearing, one touch would be handled again by the next pass, on whatever screen the first one
// opened.
void pass()
{
    run_screen_machine();
    handler_inputs::clear();
}

// Gives each test a temporary root and a world of its own, plus zeroed service and boiler
// counters, so that expected counts can be written as absolute numbers.
class WashingScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.use_in_process();
        machine_state.service_counters.fill(0);
        machine_state.boiler_counters = {};
        machine_state.boiler_counters_row1 = {};
        UiWorld::set_param(74, 60);
        // Both times are equal, so a test begins with no idle time behind it.
        now_time = last_input_time = 1000;
    }

    // The detergent and descaler tanks: doses per program, capacity.
    static void tanks(int detergent_doses, int detergent_capacity, int descaler_doses, int descaler_capacity)
    {
        // A dose count of 0 stands for a tank that is not fitted, whatever its capacity: the "no
        // detergent tank" case passes 0 doses with a capacity of 10.
        UiWorld::set_param(295, static_cast<std::int16_t>(detergent_doses));
        UiWorld::set_param(296, static_cast<std::int16_t>(detergent_capacity));
        UiWorld::set_param(297, static_cast<std::int16_t>(descaler_doses));
        UiWorld::set_param(298, static_cast<std::int16_t>(descaler_capacity));
    }

    // Declared before the world, so it is constructed first and destroyed last.
    TempRoot root;
    UiWorld world;
};

} // namespace

// Checks the choice of the program set from the mode, three parameters and the pending requests,
// one table row per combination.
TEST(WashingSets, TheListOffersTheSetOfTheWashingSystemAndWhatIsDue)
{
    struct Case {
        std::uint8_t mode;
        std::int16_t p218, p249, p46;
        std::uint8_t requests;
        std::uint8_t set;
        std::size_t programs;
    };
    // In mode 0, P218 picks the plain set (0 gives set 2, 1 gives set 0). The larger set with
    // descaling (3, or 1 when P218 is 1) needs P249 at 1, P46 at 0 and an hour request together.
    // In mode 1 the rows carry no request at all: P249 at 0 gives set 4, and with P249 at 1 the
    // set is 6 when P218 is 1 and 5 otherwise.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 2, 5},
        {0, 0, 1, 0, MAINT_DESCALE_HOURS, 3, 8},
        {0, 0, 1, 0, MAINT_DESCALE_HOURS_SOON, 3, 8},
        {0, 0, 1, 1, MAINT_DESCALE_HOURS, 2, 5},     // P46 set: no descaling sets
        {0, 0, 0, 0, MAINT_DESCALE_HOURS, 2, 5},     // no automatic descaling
        {0, 0, 1, 0, MAINT_DESCALE_DATE, 2, 5},      // only the hour requests count
        {0, 1, 0, 0, 0, 0, 1},
        {0, 1, 1, 0, MAINT_DESCALE_HOURS, 1, 2},
        {0, 2, 1, 0, MAINT_DESCALE_HOURS, 3, 8},
        {1, 1, 1, 0, 0, 6, 3},
        {1, 2, 1, 0, 0, 5, 5},
        {1, 0, 1, 0, 0, 5, 5},
        {1, 0, 0, 0, 0, 4, 2},
        {1, 1, 0, 0, 0, 4, 2},
    };
    for (const Case &c : cases) {
        UiWorld world;
        SCOPED_TRACE(::testing::Message() << "mode " << int(c.mode) << " P218 " << c.p218 << " P249 " << c.p249
                                          << " P46 " << c.p46 << " requests " << int(c.requests));
        // All four inputs are written for each row, zeros included, so no row depends on what the
        // one before it left.
        UiWorld::set_param(218, c.p218);
        UiWorld::set_param(249, c.p249);
        UiWorld::set_param(46, c.p46);
        maint_requests = c.requests;
        load_washing_programs(c.mode);
        EXPECT_EQ(wash_program_set, c.set);
        EXPECT_EQ(wash_programs.size(), c.programs);
        EXPECT_EQ(db_row_count, static_cast<std::int32_t>(c.programs));
        // The inputs stay as they were, so a mode 2 that chose afresh would show up: P218 at 1
        // with the rest 0 gives set 0 in mode 0 but set 4 in mode 1, and mode 2 must leave either
        // one standing.
        load_washing_programs(2);
        EXPECT_EQ(wash_program_set, c.set) << "mode 2 keeps the set";
    }
}

TEST(WashingSets, ARowShowsTheProgramsNameAndItsLengthPlusAMinute)
{
    UiWorld world;
    UiWorld::set_param(218, 2);
    UiWorld::set_param(249, 1);
    maint_requests = MAINT_DESCALE_HOURS;
    for (int n : {266, 267})
        UiWorld::set_param(n, 5); // the rinse: 10 minutes less one tick
    load_washing_programs(0);
    ASSERT_EQ(wash_program_set, 3);
    // Durations are in ticks, 600 to the minute. The division drops the remainder and the 1 rounds
    // up: the rinse's 5,999 ticks give 9, shown as 10. An exact 6,000 would show 11.
    for (std::size_t i = 0; i < wash_programs.size(); ++i)
        EXPECT_EQ(list_row_values[i], static_cast<std::int32_t>(wash_duration(wash_programs[i].mode) / 600 + 1)) << i;
    EXPECT_EQ(narrow(list_row_texts[2]), slot_text(523) + "+" + slot_text(585));
    EXPECT_EQ(narrow(list_row_texts[4]), slot_text(183));
    EXPECT_EQ(list_row_values[3], 10) << "5 + 5 minutes less a tick is 9 whole minutes, shown as 10";

    // The rows of both columns: index = first + row + rows x column.
    show_wash_programs();
    // The row function takes only the row as its argument and reads the column from this global,
    // so it has to be set before each call that changes column.
    paged_list.drawing_column = 1;
    washing_program_row(0);
    EXPECT_EQ(narrow(name_text), slot_text(181)) << "row 0 of column 2 is program 5";
    EXPECT_EQ(wash_program_icon, 5) << "a detergent washing on a type-2 system";
    paged_list.drawing_column = 0;
    washing_program_row(1);
    EXPECT_EQ(narrow(name_text), slot_text(523));
    EXPECT_EQ(narrow(second_name_text), "+" + slot_text(585));
    EXPECT_EQ(wash_program_icon, 6);
    paged_list.drawing_column = 1;
    // Row 0 of this column was program 5, so row 3 is index 8, the first one past the eight
    // programs of set 3.
    washing_program_row(3);
    // The previous call left a name in this buffer, so an empty string here means that the
    // function clears it instead of just returning.
    EXPECT_TRUE(name_text[0] == 0) << "no row past the programs";

    washing_program_title(1);
    EXPECT_EQ(narrow(text_slots[1]), slot_text(521) + "+" + slot_text(585));
}

// Checks the popup shown before a program starts: its page, its bar, its lines and its flags,
// against what is left in the tanks.
TEST_F(WashingScreens, TheTankCheckWeighsEachFittedTankAgainstTheProgramsNeed)
{
    // Detergent: 10 units (10,000 counted), 2 doses of P45 + P127 = 200 for
    // the light washing: a need of 400. Descaler: 5 units, 1 dose of P253 = 50.
    UiWorld::set_param(45, 100);
    UiWorld::set_param(127, 100);
    UiWorld::set_param(253, 50);
    UiWorld::set_param(249, 1);
    struct Case {
        const char *what;
        std::uint8_t set, index; // the program
        int detergent_doses, detergent_capacity, descaler_doses, descaler_capacity;
        std::uint32_t detergent_used, descaler_used;
        std::int16_t page;
        std::uint8_t bar;
        int line2, line5; // text slots 2 and 5 (0 empty)
        std::uint8_t flags;
    };
    // A tank is short when what is left is no more than the need, and low when it is no more than
    // twice the need. With a need of 400, 9,600 used leaves 400 (short), 9,200 leaves 800 (low)
    // and 9,199 leaves 801 (no message). The strong washing needs 800, so the same 9,200 is short
    // for it. In the flags, 0x01 marks the detergent short, 0x02 the descaler short, and 0x04
    // comes with page 747.
    const Case cases[] = {
        {"light washing, plenty", 2, 2, 2, 10, 0, 0, 0, 0, 746, 0, 0, 0, 0},
        {"light washing, exactly the need", 2, 2, 2, 10, 0, 0, 9600, 0, 747, 2, 613, 614, 0x05},
        {"light washing, exactly twice the need", 2, 2, 2, 10, 0, 0, 9200, 0, 746, 0, 615, 0, 0},
        {"light washing, a little more", 2, 2, 2, 10, 0, 0, 9199, 0, 746, 0, 0, 0, 0},
        {"strong washing doses twice", 2, 3, 2, 10, 0, 0, 9200, 0, 747, 2, 613, 614, 0x05},
        {"extra strong doses three times", 2, 4, 2, 10, 0, 0, 8400, 0, 746, 0, 615, 0, 0},
        {"no detergent tank", 2, 2, 0, 10, 0, 0, 0, 0, 746, 0, 598, 0, 0},
        {"auto descaling, short", 1, 0, 0, 0, 1, 5, 0, 4950, 747, 2, 616, 614, 0x06},
        {"auto descaling, low", 1, 0, 0, 0, 1, 5, 0, 4900, 746, 0, 617, 0, 0},
        {"auto descaling without a descaler tank is not short", 1, 0, 0, 0, 0, 5, 0, 0, 746, 0, 600, 0, 0},
        {"washing with descaling, both fine", 3, 1, 2, 10, 1, 5, 0, 0, 747, 0, 0, 0, 0x04},
        {"washing with descaling, descaler short", 3, 1, 2, 10, 1, 5, 0, 4950, 747, 2, 0, 616, 0x06},
        {"washing with descaling, no descaler tank", 3, 1, 2, 10, 0, 0, 0, 0, 747, 0, 0, 0, 0x04},
        {"washing with descaling, no detergent tank", 3, 1, 0, 0, 1, 5, 0, 0, 747, 0, 598, 0, 0x04},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tanks(c.detergent_doses, c.detergent_capacity, c.descaler_doses, c.descaler_capacity);
        machine_state.service_counters[SERVICE_DETERGENT_CONSUMED] = c.detergent_used;
        machine_state.service_counters[SERVICE_DESCALER_CONSUMED] = c.descaler_used;
        // The set is put in place directly, without load_washing_programs, so a row can use any
        // set without the parameters and requests that would select it.
        wash_program_set = c.set;
        wash_programs = wash_program_sets[c.set];
        info_focus = c.index;
        // The previous row left the popup open. Going back to the list makes the checks on the new
        // screen, the new page and the remembered previous screen meaningful for each row.
        screen_code = SCREEN_WASH_PROGRAMS;
        current_page = PAGE_WASH_PROGRAMS;
        show_tank_popup();
        EXPECT_EQ(screen_code, SCREEN_TANK_POPUP);
        EXPECT_EQ(current_page, c.page) << "the screen code comes with the page it handles";
        EXPECT_EQ(msgbox_type, c.bar);
        EXPECT_EQ(focus_index, 1);
        EXPECT_EQ(narrow(text_slots[2]), c.line2 ? slot_text(c.line2) : "");
        EXPECT_EQ(narrow(text_slots[5]), c.line5 ? slot_text(c.line5) : "");
        EXPECT_EQ(tank_check_flags, c.flags);
        EXPECT_EQ(previous_screen, SCREEN_WASH_PROGRAMS);
        // The buttons say what they do.
        if (c.bar == 2) {
            // With a short tank, text 225 moves to the third button and text 451 takes its place
            // in slot 3. A handler that mixes up the two layouts would act against its caption.
            EXPECT_EQ(narrow(text_slots[3]), slot_text(451));
            EXPECT_EQ(narrow(msgbox_third_caption), slot_text(225));
        } else {
            EXPECT_EQ(narrow(text_slots[3]), slot_text(225));
        }
    }
}

// Walks from the list through the popup to the washing page, with both answers of the popup, and
// back home.
TEST_F(WashingScreens, ARefilledTankIsResetAndTheProgramWaitsForStart)
{
    UiWorld::set_param(45, 100);
    UiWorld::set_param(127, 100);
    tanks(2, 10, 0, 0);
    machine_state.service_counters[SERVICE_DETERGENT_CONSUMED] = 10000; // empty
    show_wash_programs();
    ASSERT_EQ(wash_program_set, 2);
    handler_inputs::touch(2); // the light washing
    pass();
    ASSERT_EQ(screen_code, SCREEN_TANK_POPUP);
    EXPECT_EQ(current_page, MSGBOX_PAGE_FOUR_LINES);
    handler_inputs::touch(1); // no: back to the list
    pass();
    EXPECT_EQ(screen_code, SCREEN_WASH_PROGRAMS);
    EXPECT_EQ(current_page, PAGE_WASH_PROGRAMS);
    // The "no" left the counter at 10,000, so the same choice raises the popup again, and the next
    // touch answers that popup.
    handler_inputs::touch(2);
    pass();
    handler_inputs::touch(0); // refilled
    pass();
    EXPECT_EQ(screen_code, SCREEN_WASHING);
    EXPECT_EQ(current_page, PAGE_WASHING);
    EXPECT_EQ(machine_state.service_counters[SERVICE_DETERGENT_CONSUMED], 0u);
    EXPECT_EQ(tank_gauge_state[GAUGE_DETERGENT], GAUGE_ON_WASHING_PAGE);
    EXPECT_EQ(tank_gauge_percent[GAUGE_DETERGENT], 100);
    EXPECT_EQ(operating_mode, 0) << "chosen, not started";
    EXPECT_EQ(phase_count_shown, 7);
    // The hold bit is checked after one more pass on the washing page, with no input queued.
    pass();
    EXPECT_NE(control_flags[1] & 0x08, 0) << "held until START";

    // The rinse goes to the washing page without a check, without a gauge.
    show_wash_programs();
    // The screen in front gives a touch its meaning: 0 was the "refilled" answer in the popup,
    // here it is the first program of the list.
    handler_inputs::touch(0);
    pass();
    EXPECT_EQ(screen_code, SCREEN_WASHING);
    EXPECT_EQ(tank_gauge_state[GAUGE_DETERGENT], GAUGE_HIDDEN);
    handler_inputs::back();
    pass();
    EXPECT_EQ(screen_code, SCREEN_WASH_PROGRAMS);
    // Set 2 has five programs, indexes 0 to 4, so a touch of 7 has to be ignored and must not
    // index past the end.
    handler_inputs::touch(7); // no program there
    pass();
    EXPECT_EQ(screen_code, SCREEN_WASH_PROGRAMS);
    handler_inputs::back();
    pass();
    EXPECT_EQ(screen_code, SCREEN_HOME);
}

// Runs one washing from START to the closing note and checks the log, the resume record and the
// dirt counter along the way.
TEST_F(WashingScreens, StartFollowEndOfAWashingLogsEachStepOnce)
{
    wash_program_set = 2;
    wash_programs = wash_program_sets[2];
    show_washing_page(2, WashGauges::none); // the light washing (mode 23)
    UiWorld::set_param(264, 200); // the washing reminder at 200
    UiWorld::set_param(265, 30);
    // Below the reminder level of 200. At the end P265 is subtracted: 100 - 30 = 70.
    dirt_counter = 100;
    handler_inputs::start();
    pass();
    ASSERT_EQ(operating_mode, MODE_SOFT_CLEAN);
    EXPECT_EQ(cleaning_events(root), (std::vector<std::string>{"START"}));

    // The control's steps: the shown phase follows them; step 14 is the end.
    struct Step {
        std::uint16_t substate;
        std::uint8_t shown;
        std::uint32_t ticks;
    };
    // The shown step goes 1, 1, 2, 2, 5, 7. Only a change of it writes a record, so the move from
    // substate 1 to 2 adds nothing, and the jump from 2 to 5 adds one record, not one for each
    // number skipped.
    for (const Step s : {Step{1, 1, 30000}, Step{2, 1, 29000}, Step{3, 2, 20000}, Step{3, 2, 19000}, Step{8, 5, 3000},
                         Step{13, 7, 100}}) {
        // These three globals belong to the control. They are set together before the pass, which
        // compares them with what the page showed last.
        operating_substate = s.substate;
        shown_phase = s.shown;
        program_ticks_left = s.ticks;
        pass();
        EXPECT_EQ(screen_code, SCREEN_WASHING);
        EXPECT_EQ(shown_step, s.shown);
    }
    EXPECT_EQ(time_state, WASH_TIME_MINUTES);
    EXPECT_EQ(time_minutes, 1) << "100 ticks left: the last minute";
    EXPECT_EQ(machine_state.resume_row.STATI, MODE_SOFT_CLEAN) << "a power failure resumes on this page";
    EXPECT_EQ(machine_state.resume_row.STATO, SCREEN_WASHING);
    // A single pass on the last step does the whole ending: it stops the mode, writes the log,
    // lowers the dirt counter, clears the resume record and opens the note.
    operating_substate = WASH_LAST_STEP;
    pass();
    EXPECT_EQ(screen_code, SCREEN_WASH_END);
    EXPECT_EQ(current_page, MSGBOX_PAGE_TWO_LINES);
    EXPECT_EQ(operating_mode, 0);
    EXPECT_EQ(narrow(text_slots[1]), slot_text(178));
    // Steps 1, 2 and 5 were logged when the next began; step 7, the last, is the end.
    EXPECT_EQ(cleaning_events(root),
              (std::vector<std::string>{"START", "END PHASE", "END PHASE", "END PHASE", "END CLEAN"}));
    EXPECT_EQ(dirt_counter, 70u) << "a light washing takes P265 off the dirt";
    EXPECT_EQ(machine_state.resume_row.STATI, 0) << "the resume record is cleared";

    handler_inputs::touch(0);
    pass();
    EXPECT_EQ(screen_code, SCREEN_HOME);
    EXPECT_EQ(step_banner_kind, STEP_BANNER_NONE);
}

// P142 at 1 turns on demo mode, where START leaves the mode at 0. A due descaling is still booked
// as done, but the cleaning log gets no record.
TEST_F(WashingScreens, DemoModeNeverStartsAndBooksADueDescaling)
{
    UiWorld::set_param(142, 1);
    UiWorld::set_param(249, 1);
    maint_requests = MAINT_DESCALE_HOURS;
    // The end of the booking copies this reading into the second counter row, from which the next
    // interval is counted.
    machine_state.boiler_counters.ORE_BOILER = 600;
    load_washing_programs(0);
    ASSERT_EQ(wash_program_set, 3);
    show_washing_page(0, WashGauges::none); // the automatic descaling
    handler_inputs::start();
    pass();
    EXPECT_EQ(operating_mode, 0);
    EXPECT_EQ(machine_state.service_counters[kAutoRuns], 1u);
    EXPECT_EQ(machine_state.boiler_counters_row1.ORE_BOILER_ON, 600u) << "the descaling interval starts over";
    EXPECT_EQ(maint_requests & (MAINT_DESCALE_HOURS | MAINT_DESCALE_HOURS_SOON), 0);
    EXPECT_TRUE(cleaning_events(root).empty());

    // Without a descaling due, START in demo mode does nothing at all.
    show_washing_page(3, WashGauges::none); // the rinse
    // The first START already cleared the hour requests, so nothing is due now although P249 is
    // still 1, and the run counter stays at 1.
    handler_inputs::start();
    pass();
    EXPECT_EQ(operating_mode, 0);
    EXPECT_EQ(machine_state.service_counters[kAutoRuns], 1u);
}

// Runs the descaling to its normal end. Here the shown step follows wash_phase, not
// operating_substate as in a washing.
TEST_F(WashingScreens, TheAutomaticDescalingEndsWithItsCountersAndOneRecordPerStep)
{
    UiWorld::set_param(249, 1);
    UiWorld::set_param(218, 1);
    maint_requests = MAINT_DESCALE_HOURS;
    UiWorld::set_param(257, 10);
    // The counter runs in sixths of an hour. With P257 at 10 hours the limit is 60, so 78 is 18
    // sixths, or 3 hours, too late.
    machine_state.boiler_counters.ORE_BOILER = 6 * 13; // 3 hours overdue
    clock_now = {26, 12, 26, 22, 45, 0};
    load_washing_programs(0);
    ASSERT_EQ(wash_program_set, 1);
    show_washing_page(0, WashGauges::by_mode);
    EXPECT_EQ(set_temp_state, 2) << "the chamber is not shown during the descaling";
    handler_inputs::start();
    pass();
    ASSERT_EQ(operating_mode, MODE_PURVEL);
    // Phases 4 and 5 both show step 3, so the pass between them must not write a record.
    for (std::uint8_t phase : {1, 2, 4, 5, 6, 13, 20}) {
        wash_phase = phase;
        program_ticks_left = 6000;
        pass();
        EXPECT_EQ(shown_step, auto_descaling_shown_step(phase));
        EXPECT_EQ(wash_descaling_step, auto_descaling_shown_step(phase));
    }
    wash_phase = 40;
    // Set to a value other than 0, so that the 0 expected below can only come from the code that
    // ends the program.
    boiler_step_timer = 500;
    pass();
    EXPECT_EQ(screen_code, SCREEN_WASH_END);
    EXPECT_EQ(boiler_step_timer, 0u) << "no final drain after a descaling";
    EXPECT_EQ(machine_state.service_counters[kAutoRuns], 1u);
    EXPECT_EQ(machine_state.service_counters[SERVICE_DESCALER_RUNS_LATE], 1u);
    EXPECT_EQ(machine_state.service_counters[SERVICE_DESCALER_HOURS_LATE], 3u);
    // Built as a decimal number: 12 x 1,000,000 + 26 x 10,000 + 22 x 100 + 45 = 12,262,245.
    EXPECT_EQ(machine_state.boiler_counters.SCARICO_BOILER, 12262245u) << "the drain date, MMDDhhmm";
    // Phases 1 2 4 5 6 13 20 show steps 1 2 3 3 4 11 16: five changes after the first.
    const std::vector<std::string> events = cleaning_events(root);
    // START, five phase records and the end make 7. The assertion stops the test on a mismatch, so
    // front() and back() are never called on an empty list.
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(events.front(), "START");
    for (std::size_t i = 1; i + 1 < events.size(); ++i)
        EXPECT_EQ(events[i], "END PHASE BOIL");
    EXPECT_EQ(events.back(), "END CLEAN");
}

// Follows a descaling that fails to drain, from the warning on the page to the forced end, and
// then the note that stays until the final drain is over.
TEST_F(WashingScreens, AnAbortDrainsTheBoilerAndTheNoteWaitsForTheDrain)
{
    UiWorld::set_param(249, 1);
    UiWorld::set_param(250, 30); // the final drain: 30 s
    maint_requests = MAINT_DESCALE_HOURS;
    load_washing_programs(0);
    show_washing_page(0, WashGauges::none); // the automatic descaling
    handler_inputs::start();
    pass();
    wash_phase = 3; // a drain phase: the final drain runs
    pass();

    // Two failed drains: the page shows the drain lines; the third aborts.
    drain_failures = 2;
    // Two failures change only the text lines and the program goes on. Three is the limit, and the
    // next pass aborts.
    pass();
    EXPECT_EQ(narrow(text_slots[10]), slot_text(563));
    EXPECT_EQ(screen_code, SCREEN_WASHING);
    drain_failures = 3;
    pass();
    EXPECT_EQ(operating_mode, 0);
    EXPECT_EQ(screen_code, SCREEN_WASH_END);
    EXPECT_EQ(current_page, MSGBOX_PAGE_TWO_LINES);
    EXPECT_EQ(narrow(text_slots[1]), slot_text(193));
    EXPECT_EQ(narrow(text_slots[2]), slot_text(194));
    // The checks below rely on a drain that is running, so the test stops here if none was
    // started.
    ASSERT_GT(boiler_step_timer, 0u);
    EXPECT_EQ(narrow(text_slots[3]), "30 s");
    // The abort resets the failures; otherwise the next descaling would begin at the limit.
    EXPECT_EQ(drain_failures, 0);
    EXPECT_NE(maint_requests & MAINT_DRAIN, 0) << "a descaling stopped by its drain asks for the service";
    EXPECT_EQ(machine_state.boiler_counters_row1.ORE_BOILER, 1u);
    EXPECT_EQ(cleaning_events(root).back(), "END CLEAN FORCED");

    // The note counts the drain down and closes only once it has run out.
    boiler_step_timer = 95;
    pass();
    // The timer is in tenths of a second: 95 gives 9 whole seconds, padded to two digits.
    EXPECT_EQ(narrow(text_slots[3]), "09 s");
    // Refused while the timer is above 0. pass() drops the touch afterwards, so it is not kept for
    // later and closing the note takes a new one.
    handler_inputs::touch(0);
    pass();
    EXPECT_EQ(screen_code, SCREEN_WASH_END);
    boiler_step_timer = 0;
    pass();
    EXPECT_EQ(narrow(text_slots[3]), slot_text(431));
    EXPECT_EQ(narrow(text_slots[2]), "") << "the boiler no longer drains";
    handler_inputs::touch(0);
    pass();
    EXPECT_EQ(screen_code, SCREEN_HOME);
}

// Stops a washing, not a descaling, by key: the same note appears, but without a drain, a
// countdown or a service request.
TEST_F(WashingScreens, TheSettingsKeyAbortsARunningProgram)
{
    load_washing_programs(0);
    show_washing_page(1, WashGauges::none); // the fast washing
    handler_inputs::start();
    pass();
    ASSERT_EQ(operating_mode, MODE_FAST_CLEAN);
    operating_substate = 5;
    pass();
    // The key goes straight into the board's input globals. The code alone is not enough: the
    // flags mark it as a new event and as held down.
    board_key_code = settings_key;
    board_key_flags = INPUT_EVENT | INPUT_ACTIVE;
    pass();
    EXPECT_EQ(operating_mode, 0);
    EXPECT_EQ(screen_code, SCREEN_WASH_END);
    EXPECT_EQ(narrow(text_slots[1]), slot_text(193));
    EXPECT_EQ(narrow(text_slots[2]), "") << "a washing has no final drain: the note does not say the boiler drains";
    EXPECT_EQ(narrow(text_slots[3]), slot_text(431));
    EXPECT_EQ(maint_requests & MAINT_DRAIN, 0);
}

// Touch 0 stands for the detergent tank and touch 1 for the descaler. Each clears its consumption
// counter only if that tank is fitted.
TEST_F(WashingScreens, TheTankPageResetsOnlyAFittedTank)
{
    tanks(2, 10, 0, 0);
    // 5,000 used out of 10 units, counted as 10,000, leaves 50 percent.
    machine_state.service_counters[SERVICE_DETERGENT_CONSUMED] = 5000;
    // Not 0 although this tank has no doses set, so that a wrong reset would be noticed.
    machine_state.service_counters[SERVICE_DESCALER_CONSUMED] = 3000;
    show_tank_levels();
    EXPECT_EQ(tank_gauge_percent[GAUGE_DETERGENT], 50);
    EXPECT_EQ(tank_gauge_state[GAUGE_DESCALER], GAUGE_HIDDEN);
    handler_inputs::touch(1);
    pass();
    EXPECT_EQ(machine_state.service_counters[SERVICE_DESCALER_CONSUMED], 3000u) << "no descaler tank";
    handler_inputs::touch(0);
    pass();
    EXPECT_EQ(machine_state.service_counters[SERVICE_DETERGENT_CONSUMED], 0u);
    EXPECT_EQ(tank_gauge_percent[GAUGE_DETERGENT], 100);
    EXPECT_EQ(screen_code, SCREEN_TANK_LEVELS);
}
