// The alarm page, the yes/no dialog, the popups and notices, the banners, the
// descaling counter, the alarm log and the clocks as a cook sees them: drawn
// with the installed texts into the back buffer and saved as PNGs (under the
// build's screenshots folder), with their touch zones where the handlers look
// for them and every text inside its box in each installed language.
#include "control/alarm_detect.h"
#include "control/board_status.h"
#include "control/boiler.h"
#include "control/cycle_state.h"
#include "control/maintenance_requests.h"
#include "control/phase_scan.h"
#include "data/language_tables.h"
#include "data/machine_state.h"
#include "data/param_store.h"
#include "data/working_recipe_copy.h"
#include "fb_png.h"
#include "screen/display.h"
#include "screen/fonts.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screen/text_draw.h"
#include "screens/alarm_log_page.h"
#include "screens/alarm_texts.h"
#include "data/alarm_log.h"
#include "data/recipe_db.h"
#include "screens/clock_fields.h"
#include "screens/cooking_page.h"
#include "screens/home_page.h"
#include "screens/maintenance_banners.h"
#include "screens/page_overlays.h"
#include "screens/popups.h"
#include "screens/ui_text.h"
#include "statemachine/common_tail.h"
#include "statemachine/dialog_handlers.h"
#include "statemachine/screen_machine.h"
#include "temp_root.h"
#include "ui_world.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

// PANEL_SCREENSHOT_DIR picks the folder and /tmp is the fallback only when the variable is unset.
// The folder is not created here, so it has to exist before the first picture is written.
std::string picture_path(const std::string &name)
{
    const char *dir = std::getenv("PANEL_SCREENSHOT_DIR");
    return std::string(dir ? dir : "/tmp") + "/" + name;
}

// Passes the whole 800 by 480 back buffer to the PNG writer as one run of pixels starting at row
// 0. The ASSERT returns from this helper only: a picture that cannot be written fails the test,
// but the caller goes on with its remaining checks.
void save_picture(const std::string &name)
{
    ASSERT_TRUE(back_buffer_to_png({&screen_back_buffer[0][0], 800 * 480}, picture_path(name)));
}

// The order matters: the string table is loaded for current_language, so the index is set first.
// When the parameters fail to load, the fatal failure raised here inside SetUp makes GoogleTest
// skip the test body.
void load_installation(std::uint16_t index)
{
    load_language_list();
    current_language = index;
    load_string_table();
    load_parameters();
    ASSERT_EQ(param_db_error, 0);
}

// Looks a point up by scanning page_zones from index 0. Both edges of a zone count as inside, the
// lowest index wins where zones overlap, and -1 means that no active zone holds the point.
// Inactive entries are passed over, so zones left by an earlier page do not count once they are
// switched off.
int zone_at(int x, int y)
{
    for (int z = 0; z < TOUCH_ZONES; ++z) {
        const PageTouchZone &t = page_zones[static_cast<std::size_t>(z)];
        if (t.active && t.x1 <= x && x <= t.x2 && t.y1 <= y && y <= t.y2)
            return z;
    }
    return -1;
}

// The buffer is indexed by row first, so y comes before x. There is no bounds check: x must stay
// in 0 to 799 and y in 0 to 479.
std::uint16_t pixel(int x, int y)
{
    return screen_back_buffer[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
}

// Keeps the upper five bits of each colour, with red in the lowest bits and blue in the highest.
// For example (0, 40, 100) becomes 0, 5 << 5 and 12 << 10, together 0x30A0. Inputs have to be 0 to
// 255, or one colour spills into the next.
std::uint16_t rgb555(int r, int g, int b)
{
    return static_cast<std::uint16_t>((r >> 3) | ((g >> 3) << 5) | ((b >> 3) << 10));
}

// The clock fields and clock_now as refresh_clock_fields leaves them.
void set_clock_for_test(int year, int month, int day, int hour, int minute)
{
    // Braced initialisation refuses a narrowing from a run-time int, hence the casting helpers.
    // The fields take the year both short and in full and the minute of the day twice: 10:42 on 17
    // May 2031 gives 31, 2031 and 642.
    const auto u = [](int v) { return static_cast<std::uint16_t>(v); };
    clock_fields = {u(day), u(month), u(year - 2000), u(year), u(hour), u(minute), u(hour * 60 + minute),
                    u(hour * 60 + minute)};
    // clock_now is made of bytes, so it gets only the short year, and its last member, the
    // seconds, stays 0. Setting both structures from one call keeps the drawn clock and the date
    // arithmetic on the same day.
    const auto b = [](int v) { return static_cast<std::uint8_t>(v); };
    clock_now = {b(day), b(month), b(year - 2000), b(hour), b(minute), 0};
}

// Measures with the same font table the pages draw from, always with 2 as the last argument of
// text_width, so widths from different calls can be compared with each other.
int width_of(const char16_t *text, int font) { return text_width(text, font_table[static_cast<std::size_t>(font)], 2); }
// Takes a text number instead of characters. The result depends on the string table loaded at that
// moment, so a language change needs load_string_table before the next measurement.
int width_of(int text, int font) { return width_of(language_text(text), font); }

// Fixture for tests that draw with the installed texts and fonts. The screen, the counters and the
// alarm state are globals shared by the tests of a process, so SetUp puts back those that decide
// what a popup shows.
class PopupPages : public ::testing::Test {
protected:
    // The temporary root has to be in use before load_installation reads the language and
    // parameter files. The cleared counters, delayed start, boiler state and probe keep an earlier
    // test from adding lines to a notice or choosing another page.
    void SetUp() override
    {
        root.use_in_process();
        load_installation(0);
        gui_init();
        machine_state.boiler_counters = {};
        machine_state.boiler_counters_row1 = {};
        delayed_start = {};
        boiler_state = 0;
        core_probe_in_use = 0;
    }
    // The loop repeats for as long as reap_save_child returns 0 and has no time limit, so a child
    // that never ended would hang the test here. The framebuffer is closed last and its result is
    // ignored.
    void TearDown() override
    {
        // The washing reminder saves the working recipe in a child: let it end
        // before the root goes.
        while (reap_save_child() == 0) {
        }
        (void)fb_close();
    }

    // Declared before world, so it is built first and destroyed last: the files are still there
    // while world is being torn down.
    TempRoot root;
    UiWorld world;
};

} // namespace

TEST_F(PopupPages, AlarmPageOverTheHomePageKeepsItsClockBeside)
{
    // The clock is set before the home page is drawn, because the figures in the clock tile are
    // what the later checks look for.
    set_clock_for_test(2031, 5, 17, 10, 42);
    show_home_page(HOME_ICON_NONE);
    const std::uint16_t tile = rgb555(0xFB, 0xFB, 0xFB);
    // Makes sure that (40, 40) lies on a figure and not on the tile's background. Without this the
    // same check in the loop below could not tell a surviving clock from an overwritten one.
    EXPECT_NE(pixel(40, 40), tile) << "the clock's figures are drawn in the clock tile";

    // The frame colour is listed apart from the severe flag because one does not follow from the
    // other: the connection alarm is severe, yet its frame is blue and not the dark red of the
    // cavity sensor.
    struct Case {
        const char *file;
        AlarmCode code;
        bool severe;
        std::uint16_t frame;
    };
    const Case cases[] = {
        {"alarm_page_severe.png", ALARM_CAVITY_SENSOR, true, rgb555(0x8B, 0, 0)},
        {"alarm_page_attention.png", ALARM_QUENCHING_PROBE, false, rgb555(0xB8, 0x6E, 0x00)},
        {"alarm_page_connection.png", ALARM_NO_CONNECTION, true, rgb555(0, 40, 100)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // The home page is drawn afresh for each case, so that no part of the previous alarm box
        // can satisfy the pixel checks.
        show_home_page(HOME_ICON_NONE);
        // The alarm word and the page kind are set before the text is chosen. Severe alarms take
        // their text from alarm_text_low, the others from alarm_text_high, and show_page then
        // draws what these left behind.
        alarm_word = alarm_bit(c.code);
        alarm_page_kind = c.severe ? ALARM_PAGE_SEVERE : ALARM_PAGE_OTHER;
        c.severe ? alarm_text_low() : alarm_text_high();
        show_page(PAGE_ALARM, -1, 1);
        // The point (100, 300) lies on the coloured frame of the box, so one pixel is enough to
        // tell the three kinds of page apart.
        EXPECT_EQ(pixel(100, 300), c.frame);
        EXPECT_NE(pixel(40, 40), tile) << "the home clock stays visible beside the box";
        EXPECT_EQ(zone_at(400, 300), -1) << "the alarm page takes no touch";
        save_picture(c.file);
    }
}

TEST_F(PopupPages, DialogQuestionAndNotice)
{
    show_home_page(HOME_ICON_NONE);
    set_language_text(confirm_lines[0], 282);
    set_language_text(confirm_lines[1], 283);
    set_language_text(confirm_lines[2], 225);
    set_language_text(confirm_lines[3], 226);
    confirm_mode = 0;
    show_page(PAGE_CONFIRM, 1, 1);
    save_picture("confirm_question.png");
    // The second argument of show_page arrives as the focused button: 1 puts the focus on the
    // second one.
    EXPECT_EQ(focus_index, 1);
    EXPECT_EQ(zone_at(380, 390), 0);
    EXPECT_EQ(zone_at(620, 390), 1);

    // The job confirmation's place: moved up and left, both buttons on screen.
    popup_offset_x = -172;
    popup_offset_y = -150;
    confirm_mode = 1;
    // The notice has no first button, so its caption is cleared; otherwise the text of the
    // question above would still be in the line.
    clear_text(confirm_lines[2]);
    set_language_text(confirm_lines[3], 430);
    show_home_page(HOME_ICON_NONE);
    // The offset is set again directly before the dialog, so it applies whatever drawing the home
    // page does to it.
    popup_offset_x = -172;
    popup_offset_y = -150;
    show_page(PAGE_CONFIRM, 1, 1);
    save_picture("confirm_notice_moved.png");
    // The zones have to move with the picture. With the offset of -172 and -150, the point (328,
    // 240) is (500, 390) of the unmoved dialog, and (150, 240) is (322, 390).
    EXPECT_EQ(zone_at(328, 240), 1) << "the notice's one button";
    EXPECT_EQ(zone_at(150, 240), -1) << "no first button on a notice";
    // The offsets are globals, so they go back to 0 or the next dialog would be drawn moved as
    // well.
    popup_offset_x = popup_offset_y = 0;
}

TEST_F(PopupPages, PopupsAndReminders)
{
    // The date is two days before the end of February in a leap year, which the reminder with the
    // deadline 20240301 further down relies on.
    set_clock_for_test(2024, 2, 27, 9, 5);
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 70, 0));
    // A plain function pointer is enough to open a popup: the lambdas in the table capture nothing
    // and change globals only. Each one sets the state its popup reads before opening it.
    struct Shot {
        const char *file;
        void (*open)();
    };
    // The entries run in order and share their state: a boiler state or parameter set by one is
    // still there for the next. The washing reminder comes last because it replaces the working
    // recipe with an empty one.
    const Shot shots[] = {
        {"popup_pause.png", show_pause_popup},
        {"popup_start_prompt.png", [] { preheat_indicator = 1; show_start_prompt(); }},
        {"popup_start_prompt_hot.png", [] { preheat_indicator = 2; show_start_prompt(); }},
        {"popup_start_prompt_cold.png", [] { preheat_indicator = 3; show_start_prompt(); }},
        {"popup_password.png", show_password_prompt},
        {"popup_boiler_block.png", show_boiler_block_prompt},
        {"popup_mode_blocked.png", show_mode_blocked_note},
        {"popup_haccp.png", show_haccp_prompt},
        {"popup_probe_notice.png", show_probe_notice},
        {"popup_delayed_start.png", [] { delayed_start = {28, 2, 24, 30, 6, 0}; show_delayed_start_note(); }},
        {"popup_boiler_state.png", [] { boiler_state = 2; show_boiler_state_note(); }},
        {"popup_boiler_drain.png",
         [] { boiler_state = 5; machine_state.boiler_counters_row1.ORE_BOILER = 1; show_boiler_state_note(); }},
        {"reminder_descaling_soon.png",
         [] { maint_requests = MAINT_DESCALE_DATE_SOON; machine_state.boiler_counters.GIORNI_DISINCRO = 20240301;
              show_maintenance_reminder(REMINDER_PERIODIC); }},
        {"reminder_blocking.png",
         [] { UiWorld::set_param(308, 1); maint_requests = MAINT_DESCALE_HOURS | MAINT_ANY;
              // The deadline request is replaced here, not added to, so this picture shows the
              // descaling by hours together with parameter 308.
              show_maintenance_reminder(REMINDER_PERIODIC); }},
        {"reminder_washing.png", show_washing_reminder},
    };
    for (const Shot &s : shots) {
        SCOPED_TRACE(s.file);
        // Each popup opens over an ordinary page. Without this it would open over the previous
        // popup, and the picture could keep parts of it.
        show_home_page(HOME_ICON_NONE);
        s.open();
        EXPECT_TRUE(message_page_shown());
        save_picture(s.file);
        if (std::string(s.file) == "reminder_descaling_soon.png") {
            // Counted over 28 February, 29 February and 1 March, which makes 3; a common year
            // would give 2.
            EXPECT_EQ(narrow(text_slots[5]), "Days left: 03") << "27 February 2024 to 1 March: a leap year";
        }
    }
}

TEST_F(PopupPages, BannersOverTheHomePage)
{
    show_home_page(HOME_ICON_NONE);
    draw_maintenance_banner(1);
    // Measured right away, because the service banner writes its own text into the same slot 1.
    const int maintenance = width_of(text_slots[1].data(), 3);
    // dial_angle[0] carries a width here, not an angle: the text's width plus 5 for the
    // maintenance banner, and the bare width for the service banner below.
    EXPECT_EQ(dial_angle[0], maintenance + 5);
    service_time_left = 0;
    draw_service_due_banner(1);
    const int service = width_of(text_slots[1].data(), 3);
    EXPECT_EQ(dial_angle[0], service);
    // Banners are drawn onto the page that is showing. They must not become the current page, or
    // the home page's touches would go to the wrong handler.
    EXPECT_EQ(current_page, PAGE_HOME);
    save_picture("home_banners.png");
    // The service banner's text ends at x 665 whatever its width.
    EXPECT_EQ(zone_at(140, 180), 0) << "the home page's zones are back after the banner";
    draw_service_due_banner(0);
    save_picture("home_banner_short.png");
}

TEST_F(PopupPages, DescalingCounterPages)
{
    // The boiler counter runs in sixths of an hour. 1803 / 6 gives 300 full hours, while (333 * 6
    // - 1803) / 6 is 32.5 and leaves 32 hours. Subtracting the rounded 300 from 333 would give 33,
    // so the checks below also pin the rounding.
    descaling_interval = 333;
    machine_state.boiler_counters.ORE_BOILER = 300 * 6 + 3; // 300 hours: more than one byte holds
    show_descaling_counter();
    EXPECT_EQ(current_page, PAGE_DESCALING_COUNTER);
    EXPECT_EQ(descaling_hours_since, 300);
    EXPECT_EQ(edit_min, 32);
    EXPECT_EQ(edit_max, 333);
    EXPECT_EQ(zone_at(400, 200), 0);
    save_picture("descaling_counter.png");

    // With these two parameters the automatic page is shown. Its own 100-hour interval counts from
    // a base of 250 hours: at 400 hours 150 have passed, so 0 are left. The manual interval of 333
    // is exceeded too, and both remainders must stop at 0.
    UiWorld::set_param(249, 1);
    UiWorld::set_param(257, 100);
    machine_state.boiler_counters_row1.ORE_BOILER_ON = 250 * 6;
    machine_state.boiler_counters.ORE_BOILER = 400 * 6; // past the interval
    show_descaling_counter();
    EXPECT_EQ(current_page, PAGE_DESCALING_COUNTER_AUTO);
    EXPECT_EQ(edit_min, 0) << "past the interval: 0 hours left, never a wrapped value";
    EXPECT_EQ(auto_descaling_left, 0) << "150 hours since the base of a 100-hour interval";
    EXPECT_EQ(zone_at(400, 380), 1);
    save_picture("descaling_counter_auto.png");
}

TEST_F(PopupPages, EveryTextFitsItsBoxInEachLanguage)
{
    // With a single language the loop below would say nothing about translations, so the
    // installation has to bring at least two.
    ASSERT_GE(language_count, 2);
    struct Fit {
        int text, font, width;
    };
    // Inner widths of the boxes: message pages 584 (746, 747, 754), the
    // message bars' captions, the alarm box, the banners' frames keep up with
    // their texts by themselves but must stay on the screen, the descaling
    // counter's captions 330, the alarm log rows 400 and menu rows 660.
    std::vector<Fit> fits = {
        {312, 0, 584}, {313, 0, 584}, {621, 0, 584}, {390, 0, 584}, {391, 0, 584}, {565, 0, 584},
        {566, 0, 584}, {627, 0, 584}, {628, 0, 584}, {381, 0, 584}, {345, 0, 584}, {551, 0, 584},
        {552, 0, 584}, {553, 0, 584}, {116, 0, 584}, {188, 0, 584}, {185, 0, 584}, {186, 0, 584},
        {175, 0, 584}, {563, 0, 584}, {564, 0, 584}, {582, 0, 584}, {583, 0, 584}, {587, 0, 584},
        {588, 0, 584}, {328, 0, 584}, {330, 0, 584}, {332, 0, 584},
        // Lines 2-4 of the tall pages (font 4) and their first lines (font 0).
        {25, 0, 584}, {26, 4, 584}, {655, 4, 584}, {656, 4, 584}, {650, 0, 584}, {651, 4, 584},
        {652, 4, 584}, {653, 4, 584}, {646, 0, 584}, {647, 4, 584}, {648, 4, 584}, {649, 4, 584},
        {563, 0, 584}, {564, 4, 584}, {116, 4, 584}, {188, 4, 584}, {185, 4, 584}, {186, 4, 584},
        {175, 4, 584},
        // The button captions of the message bars (203 one-button, 186 two-button).
        {225, 0, 203}, {226, 0, 203}, {430, 0, 203}, {431, 0, 203}, {541, 0, 203}, {225, 0, 186},
        {226, 0, 186}, {392, 0, 186}, {393, 0, 186}, {541, 0, 186},
        // The alarm box: the title in its band (centred at 420, clipped from
        // 170), the text wrapped in font 0 (two lines of 566 at most here).
        {22, 0, 500}, {24, 0, 500}, {259, 0, 500}, {413, 0, 500}, {345, 0, 500}, {486, 0, 500},
        {23, 0, 1100}, {260, 0, 1100}, {414, 0, 1100}, {415, 0, 1100}, {416, 0, 1100}, {417, 0, 1100},
        {418, 0, 1100}, {157, 0, 1100}, {413, 4, 400},
        // The banners: the service banner is placed at 665 - width, its frame from 46 before.
        {580, 3, 540}, {619, 3, 600},
        // Descaling counter and alarm log.
        {343, 0, 760}, {95, 3, 760}, {44, 4, 330}, {585, 4, 330}, {576, 3, 330}, {486, 0, 570},
        {487, 0, 660}, {488, 0, 660}, {451, 0, 660},
    };
    // These texts are measured twice, since the same alarm text appears wrapped on the alarm page
    // and on one line in a row of the log.
    const int alarm_texts[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 363, 364, 365,
                               366, 367, 368, 369, 370, 371, 372, 398, 424, 472, 473, 496, 516, 524,
                               546, 573, 584, 642};
    for (int t : alarm_texts) {
        // The limit of 1100 is for the whole text before wrapping, a little under two lines of
        // 566, because a break between words leaves some of the first line empty.
        fits.push_back({t, 0, 1100}); // the alarm page, wrapped
        fits.push_back({t, 4, 400});  // a row of the alarm log
    }
    // The reminders' lines: slot 1 on the tall pages is font 0, the others font 4.
    for (int t : {629, 567, 555, 574, 336, 506, 327})
        fits.push_back({t, 0, 584});
    // Text 336 is in both lists on purpose: it is used as a first line in font 0 and as a later
    // line in font 4.
    for (int t : {630, 631, 632, 633, 634, 635, 643, 644, 568, 569, 570, 571, 572, 556, 575, 337, 124, 271, 336})
        fits.push_back({t, 4, 584});
    for (std::uint16_t language = 0; language < language_count; ++language) {
        // The index alone changes nothing: the texts are those of the last load_string_table. The
        // loop ends on the last language, and SetUp brings back language 0 for the next test.
        current_language = language;
        load_string_table();
        for (const Fit &f : fits)
            EXPECT_LE(width_of(f.text, f.font), f.width)
                << "text " << f.text << " in language " << language_list[language].code.data();
        // Joined texts: the near-end lines and the days left.
        WideText line{};
        // Texts joined with a value at run time are wider than their table entry, so they are
        // measured as joined, with a sample value. The order differs: here the number comes first,
        // in the next ones the text.
        wide_copy(line, wide_join_space(to_wide("5"), language_text(329)));
        EXPECT_LE(width_of(line.data(), 0), 584);
        // The space after \xB0 is needed: without it the C would be read as another hexadecimal
        // digit of the escape.
        wide_copy(line, wide_join_space(language_text(331), to_wide("12 \xB0 C")));
        EXPECT_LE(width_of(line.data(), 0), 584);
        wide_copy(line, wide_join_space(language_text(338), to_wide("120")));
        EXPECT_LE(width_of(line.data(), 4), 584);
        wide_copy(line, wide_join_space(language_text(16), to_wide("#2")));
        EXPECT_LE(width_of(line.data(), 0), 1100);
        EXPECT_LE(width_of(line.data(), 4), 400);
    }
}

TEST_F(PopupPages, AlarmLogMenuAndRowsFromTheLog)
{
    // The menu: the deletion row is open only with service access.
    show_alarm_log();
    EXPECT_EQ(screen_code, SCREEN_ALARM_LOG);
    // The menu rows are 105 pixels apart, and their zone numbers 0 to 2 follow them from top to
    // bottom.
    EXPECT_EQ(zone_at(400, 165), 0);
    EXPECT_EQ(zone_at(400, 270), 1);
    EXPECT_EQ(zone_at(400, 375), -1) << "no deletion without service access";
    save_picture("alarm_log_menu.png");
    // This bit of cycle_flags[4] is the service access. The menu has to be shown again afterwards,
    // because the zones are laid out when the page is shown.
    cycle_flags[4] |= 0x04;
    show_alarm_log();
    EXPECT_EQ(zone_at(400, 375), 2);
    save_picture("alarm_log_menu_service.png");

    // Three changes of the alarm word logged on two days.
    set_clock_for_test(2024, 3, 4, 22, 10);
    alarm_word = alarm_bit(ALARM_CAVITY_SENSOR);
    // An entry takes its date and time from the clock at the moment of logging, so the clock is
    // set before each day's first call.
    log_alarm_word();
    set_clock_for_test(2024, 3, 5, 7, 45);
    // Two alarms in one change of the word: one belongs to the severe list and one to the
    // attention list. With the cavity sensor and the database alarm each list ends up with two
    // rows.
    alarm_word = alarm_bit(ALARM_CHAMBER_THERMOSTAT) | alarm_bit(ALARM_WATER_PRESSURE_SWITCH);
    log_alarm_word();
    alarm_word = alarm_bit(ALARM_DB_ERROR);
    log_alarm_word();

    // The live alarm state, which drawing the rows must leave as it is: a
    // pending database alarm with its reason.
    alarm_word = alarm_bit(ALARM_DB_ERROR);
    shown_alarm_number = ALARM_DB_ERROR;
    recipe_db_error = 4;
    counters_load_failed = 1;
    alarm_page_kind = ALARM_PAGE_OTHER;
    // Neither string comes from the language table, so a row that built its text in these shared
    // buffers would be noticed at the end.
    wide_copy(alarm_title, to_wide("live title"));
    wide_copy(alarm_text, to_wide("live text"));

    struct Row {
        const char *date, *time;
        int text;
    };
    // Newest first: row 0 is the later day.
    const Row alarms[] = {{"05/03/24", "07:45", 0}, {"04/03/24", "22:10", 3}};
    // The argument 1 reads the severe alarms, 0 further down the others. The count goes into
    // recipe_list_count, which alarm_history_row also looks at, and the ASSERT stops the test
    // before rows are read that do not exist.
    recipe_list_count = static_cast<std::uint16_t>(read_alarm_log(1, 0));
    ASSERT_EQ(recipe_list_count, 2);
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        // The row is handed over through the globals alarm_row_date, alarm_row_time and
        // alarm_row_text, which the next call overwrites.
        alarm_history_row(static_cast<std::int16_t>(row));
        EXPECT_EQ(narrow(alarm_row_date), alarms[row].date);
        EXPECT_EQ(narrow(alarm_row_time), alarms[row].time);
        EXPECT_EQ(narrow(alarm_row_text), narrow(language_text(alarms[row].text)));
    }
    set_language_text(title_text, 487);
    set_language_text(text_slots[8], 486);
    // The list page fetches its rows through this provider, so it has to be registered with the
    // row count before show_page draws.
    list_set_provider(alarm_history_row, static_cast<std::int16_t>(recipe_list_count), 0);
    show_page(PAGE_ALARM_LOG_LIST, -1, 1);
    save_picture("alarm_log_alarms.png");
    EXPECT_EQ(zone_at(740, 200), 0);
    EXPECT_EQ(zone_at(740, 380), 1);
    EXPECT_EQ(zone_at(700, 50), 2);

    recipe_list_count = static_cast<std::uint16_t>(read_alarm_log(0, 0));
    ASSERT_EQ(recipe_list_count, 2);
    alarm_history_row(0);
    EXPECT_EQ(narrow(alarm_row_text), narrow(language_text(413))) << "a logged database alarm, without today's reason";
    alarm_history_row(1);
    EXPECT_EQ(narrow(alarm_row_text), narrow(language_text(9)));
    set_language_text(title_text, 488);
    list_set_provider(alarm_history_row, static_cast<std::int16_t>(recipe_list_count), 0);
    show_page(PAGE_ALARM_LOG_LIST, -1, 1);
    save_picture("alarm_log_attention.png");

    // Checked after both lists have been drawn, as the rows look up the texts of logged alarms
    // while another alarm is live.
    EXPECT_EQ(alarm_word, alarm_bit(ALARM_DB_ERROR));
    EXPECT_EQ(shown_alarm_number, ALARM_DB_ERROR);
    EXPECT_EQ(recipe_db_error, 4);
    EXPECT_EQ(counters_load_failed, 1);
    EXPECT_EQ(alarm_page_kind, ALARM_PAGE_OTHER);
    EXPECT_EQ(narrow(alarm_title), "live title");
    EXPECT_EQ(narrow(alarm_text), "live text");

    // An empty log: one row, "NO ALARMS", no date or time.
    recipe_list_count = 0;
    alarm_history_row(0);
    EXPECT_EQ(narrow(alarm_row_text), "NO ALARMS");
    EXPECT_EQ(narrow(alarm_row_date), "");
    // The provider is given one row although the log has none; with 0 rows the page would not ask
    // for the line that says so.
    list_set_provider(alarm_history_row, 1, 0);
    show_page(PAGE_ALARM_LOG_LIST, -1, 1);
    save_picture("alarm_log_empty.png");
}
