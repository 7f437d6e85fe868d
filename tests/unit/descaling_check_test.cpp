// The descaling check: the hour schedule, the calendar deadline and the
// notices on the message page.
#include "control/descaling_check.h"

#include "control_fixture.h"
#include "data/haccp_rotation.h"
#include "screen/page_engine.h"
#include "screen/screen_kit.h"
#include "screens/home_page.h"
#include "screens/maintenance_banners.h"
#include "statemachine/job_pages.h"
#include "ui_world.h"

#include <sys/wait.h>

namespace {

namespace {

// A check with nothing to tell ends in the background check of the HACCP log's
// space: its wait page is shown and its child is collected here.
void expect_space_check_started()
{
    EXPECT_EQ(job_code, JOB_HACCP_SPACE_CHECK);
    EXPECT_EQ(screen_code, SCREEN_JOB_WAIT);
    // This must stop the helper: with a pid of -1 waitpid would accept any child, and with 0 any
    // child of the process group, and the wait could then collect the wrong one.
    ASSERT_GT(job_pid, 0);
    int status = 0;
    EXPECT_EQ(waitpid(job_pid, &status, 0), job_pid);
    // Once collected, the pid no longer belongs to this child, so it must not be waited for again.
    job_pid = -1;
}

} // namespace

TEST(DescalingDates, DeadlinesAndDaysLeftAcrossMonthsAndYears)
{
    struct After {
        int y, m, d, days;
        std::uint32_t want;
    };
    // Dates are packed as year, month and day digits. 28 March plus 5 uses 3 days to reach the
    // 31st and 2 more to reach 2 April. 27 February plus 3 is 1 March in 2024 but 2 March in 2023,
    // and 20 November plus 90 crosses the year: 41 days to 31 December, 31 for January, 18 left.
    const After after[] = {
        {2024, 3, 28, 5, 20240402},  {2023, 12, 30, 5, 20240104}, {2024, 2, 27, 3, 20240301},
        {2023, 2, 27, 3, 20230302},  {2024, 1, 31, 28, 20240228}, {2024, 1, 15, 60, 20240315},
        {2023, 11, 20, 90, 20240218}, {2024, 12, 31, 1, 20250101}, {2024, 3, 1, 0, 20240301},
    };
    for (const After &a : after)
        EXPECT_EQ(date_after_days(a.y, a.m, a.d, a.days), a.want) << a.y << "-" << a.m << "-" << a.d << " + " << a.days;

    struct Between {
        std::uint32_t from, to;
        std::int32_t want;
    };
    // The result is signed, negative once the second date is the earlier one. Subtracting the
    // packed numbers would be wrong across a month: 20240402 - 20240328 is 74, while the days
    // between are 5.
    const Between between[] = {
        {20240328, 20240402, 5},  {20231231, 20240104, 4},   {20240402, 20240328, -5},
        {20240301, 20240301, 0},  {20240228, 20240301, 2},   {20230228, 20230301, 1},
        {20240101, 20250101, 366}, {20240310, 20240360, 50}, // a day past the month's end counts on
    };
    for (const Between &b : between)
        EXPECT_EQ(days_between(b.from, b.to), b.want) << b.from << " -> " << b.to;
}

class DescalingCheck : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        world_ = std::make_unique<UiWorld>();
        set_params({{76, 1}, {46, 0}, {128, 100}, {130, 10}, {183, 5}, {249, 0}, {286, 0}, {308, 0}, {257, 100}});
        // The hour schedule measures from this reading: with ORE_BOILER at 600 + n, n units of ten
        // minutes have gone by since the last descaling.
        machine_state.boiler_counters_row1.ORE_BOILER_ON = 600;
        // Day, month, year without its century, hour, minute: 28 March 2024, 10:00. With P183 at 5
        // the deadline becomes 2 April.
        clock_now = {28, 3, 24, 10, 0};
        screen_code = SCREEN_HOME;
    }
    std::unique_ptr<UiWorld> world_;

    // The hours past the interval (10 hours from P130 x 100 / P128), so the date schedule applies.
    static void hours_reached() { machine_state.boiler_counters.ORE_BOILER = 6 * 12; }
    static std::vector<std::string> lines()
    {
        // Slot 3 is left out because it holds the title, tested separately. A four-line notice
        // leaves slots 6 and 7 empty, so an expected list has five entries in either case.
        return {narrow(text_slots[1]), narrow(text_slots[2]), narrow(text_slots[5]), narrow(text_slots[6]),
                narrow(text_slots[7])};
    }
    // The notice over the page that was shown (the hour notices first show the home page).
    static void expect_notice(std::int16_t page, const std::vector<std::string> &want, std::int16_t under = -1)
    {
        EXPECT_EQ(screen_code, SCREEN_BOILER_COUNTERS);
        EXPECT_EQ(current_page, page);
        EXPECT_EQ(previous_page, under);
        EXPECT_EQ(narrow(text_slots[3]), slot_text(431));
        EXPECT_EQ(lines(), want);
        EXPECT_NE(redraw_request, 0);
    }
};

TEST_F(DescalingCheck, DeadlineIsFixedOnTheFirstCheckAfterTheInterval)
{
    hours_reached();
    check_descaling_schedule();
    EXPECT_EQ(descaling_deadline, 20240402u);
    EXPECT_EQ(clock_now[0], 28) << "today is not changed";
    EXPECT_EQ(clock_now[1], 3);
    EXPECT_EQ(screen_code, SCREEN_HOME) << "no notice yet";
    EXPECT_TRUE(cyflag(3, 2)) << "the boiler is wanted";
    // The counter runs in ten-minute units: 72 / 6 = 12 hours, two past the interval of 10.
    EXPECT_EQ(boiler_hours_at_start, 12u);
    // The deadline was saved.
    descaling_deadline = 0;
    // The variable was cleared just before, so the date can only come from what the check saved.
    load_boiler_counters();
    EXPECT_EQ(descaling_deadline, 20240402u);

    // A deadline far ahead is a real date.
    descaling_deadline = 0;
    set_param(183, 60);
    // 15 January plus 60 days takes 16 days to the end of January and 29 for the leap February,
    // leaving 15 March. Adding 60 to the day digits would give 20240175, which is no date.
    clock_now = {15, 1, 24, 10, 0};
    check_descaling_schedule();
    EXPECT_EQ(descaling_deadline, 20240315u);
}

TEST_F(DescalingCheck, DaysLeftBeforeTheDeadlineAndTheDueNoticeAfterIt)
{
    hours_reached();
    // A deadline that is already set is kept, so this check goes on to compare it with today
    // instead of fixing a new one.
    descaling_deadline = 20240402;
    set_param(183, 30);
    check_descaling_schedule();
    EXPECT_TRUE(maint_requests & MAINT_DESCALE_DATE_SOON);
    // 28 March to 2 April is 5 days, within the 30 of P183, and the number is shown with two
    // digits.
    expect_notice(MSGBOX_PAGE_FOUR_LINES, {slot_text(336), slot_text(337), slot_text(338) + " 05", "", ""});

    // From the last day of a year to a deadline in January.
    UiWorld fresh;
    set_params({{128, 100}, {130, 10}, {183, 30}});
    descaling_deadline = 20240104;
    // The year 23 has to be read as 2023 for the 4 days to come out; the packed dates themselves
    // differ by 8873.
    clock_now = {31, 12, 23, 10, 0};
    check_descaling_schedule();
    EXPECT_EQ(lines()[2], slot_text(338) + " 04");

    // Passed.
    UiWorld again;
    set_params({{128, 100}, {130, 10}, {183, 5}});
    // Three days after the deadline, so the notice changes from the days left to the due texts.
    clock_now = {5, 4, 24, 10, 0};
    descaling_deadline = 20240402;
    check_descaling_schedule();
    EXPECT_TRUE(maint_requests & MAINT_DESCALE_DATE);
    expect_notice(MSGBOX_PAGE_FOUR_LINES, {slot_text(339), slot_text(340), slot_text(341), "", ""});
}

TEST_F(DescalingCheck, BlockingNoticesHaveFiveLines)
{
    hours_reached();
    // The date situation is that of the passed deadline above; P308 alone turns the notice into
    // the five-line one and changes its texts.
    set_param(308, 1);
    clock_now = {5, 4, 24, 10, 0};
    descaling_deadline = 20240402;
    check_descaling_schedule();
    EXPECT_TRUE(maint_requests & MAINT_ANY);
    expect_notice(MSGBOX_PAGE_FIVE_LINES,
                  {slot_text(629), slot_text(630), slot_text(631), slot_text(634), slot_text(635)});
}

TEST_F(DescalingCheck, PendingAutomaticDescalingIsDueAtOnce)
{
    set_param(249, 1);
    descaling_pending = 1;
    // One unit, ten minutes, since the last descaling: neither hours nor a deadline can be what
    // raises the request.
    machine_state.boiler_counters.ORE_BOILER = 601; // hours far below the interval
    check_descaling_schedule();
    EXPECT_TRUE(maint_requests & MAINT_DESCALE_DATE);
    EXPECT_EQ(descaling_deadline, 0u) << "no deadline is fixed for it";
    expect_notice(MSGBOX_PAGE_FOUR_LINES, {slot_text(339), slot_text(340), slot_text(341), "", ""});
}

TEST_F(DescalingCheck, HourScheduleSoonAndDue)
{
    struct Case {
        const char *what;
        std::uint32_t hours_since; // ten-minute units since the last descaling
        int p286, p308;
        std::uint8_t request;
        std::int16_t page;
        std::vector<int> texts;
        std::int16_t reminder;
    };
    // P257 at 100 hours is 600 units, so 597 is half an hour short and 600 is just due. P286 above
    // zero keeps the milder texts of the early notice and becomes the reminder time; with 0 the
    // countdown is 300. P308 selects the five-line page.
    const Case cases[] = {
        {"soon", 597, 0, 0, MAINT_DESCALE_HOURS_SOON, MSGBOX_PAGE_FOUR_LINES, {555, 556, 557}, 300},
        {"due, blocking", 600, 0, 0, MAINT_DESCALE_HOURS, MSGBOX_PAGE_FOUR_LINES, {558, 559, 560}, 300},
        {"due, with a reminder", 600, 1800, 0, MAINT_DESCALE_HOURS, MSGBOX_PAGE_FOUR_LINES, {555, 556, 557}, 1800},
        {"due, the oven blocked", 600, 0, 1, MAINT_DESCALE_HOURS, MSGBOX_PAGE_FIVE_LINES,
         {629, 630, 631, 632, 633}, 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UiWorld world;
        // Requests and flags are bits that would outlast a round, and a bit left by the case
        // before could satisfy the test of this one.
        maint_requests = 0;
        cycle_flags.fill(0);
        // P130 at 500 gives a date interval of 500 hours. The counter reaches 1200 units at most,
        // which is 200 hours, so only the hour schedule can act.
        set_params({{46, 0}, {128, 100}, {130, 500}, {249, 1}, {257, 100}, {286, c.p286}, {308, c.p308}});
        machine_state.boiler_counters_row1.ORE_BOILER_ON = 600;
        machine_state.boiler_counters.ORE_BOILER = 600 + c.hours_since;
        screen_code = SCREEN_HOME;
        check_descaling_schedule();
        EXPECT_TRUE(maint_requests & c.request);
        std::vector<std::string> want;
        for (int t : c.texts)
            want.push_back(slot_text(t));
        // Pads the expected texts with empty lines to the five that lines() returns.
        want.resize(5);
        expect_notice(c.page, want, PAGE_HOME);
        EXPECT_EQ(reminder_countdown, c.reminder);
    }

    // Not due: the maintenance overrides' mark goes and no notice is shown.
    UiWorld world;
    maint_requests = 0;
    set_params({{46, 0}, {128, 100}, {130, 500}, {249, 1}, {257, 100}});
    // 100 units are 16 hours and 40 minutes, far from the 100 hours of P257.
    machine_state.boiler_counters.ORE_BOILER = 600 + 100;
    set_cyflag(5, 3);
    screen_code = SCREEN_HOME;
    check_descaling_schedule();
    EXPECT_EQ(maint_requests, 0);
    EXPECT_FALSE(cyflag(5, 3));
    expect_space_check_started();
}

TEST_F(DescalingCheck, APowerFailResumeShowsNoNoticeAndAnOvenWithoutBoilerIsNotChecked)
{
    hours_reached();
    descaling_deadline = 20240301;
    // This flag marks the resumption after a power failure. The deadline set above lies 27 days
    // back, so without the flag a notice would be due.
    set_cyflag(0, 4);
    check_descaling_schedule();
    EXPECT_EQ(screen_code, SCREEN_HOME);
    EXPECT_EQ(maint_requests, 0) << "a fixed deadline is not tested during the resumption";

    set_params({{249, 1}, {130, 500}});
    // 600 units after the last descaling are exactly the 100 hours of P257, and the date interval
    // of 500 hours is not reached.
    machine_state.boiler_counters.ORE_BOILER = 600 + 600;
    check_descaling_schedule();
    EXPECT_TRUE(maint_requests & MAINT_DESCALE_HOURS) << "the request is still set";
    EXPECT_EQ(screen_code, SCREEN_HOME);

    // A pending automatic descaling without a deadline is due: the request
    // is set during the resumption too, only its notice waits.
    maint_requests = 0;
    set_param(249, 1);
    descaling_pending = 1;
    descaling_deadline = 0;
    check_descaling_schedule();
    EXPECT_TRUE(maint_requests & MAINT_DESCALE_DATE);
    EXPECT_EQ(descaling_deadline, 0u);
    EXPECT_EQ(screen_code, SCREEN_HOME);
    descaling_pending = 0;

    UiWorld world;
    maint_requests = 0;
    cycle_flags.fill(0);
    // P46 at 1 is the oven without a boiler; the flag that asks for the boiler then stays clear
    // although the hour schedule is switched on.
    set_params({{46, 1}, {249, 1}, {257, 100}});
    check_descaling_schedule();
    EXPECT_EQ(maint_requests, 0);
    EXPECT_FALSE(cyflag(3, 2));
    expect_space_check_started();
}

} // namespace
