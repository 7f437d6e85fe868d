// The alarm page, the clock, the banners and the washing reminder as a cook
// meets them: the real main against the simulator, driven by the simulator's
// probes, relay-board faults, touches and board keys. Each step checks the
// screen code and page that main traces, compares the presented frame with
// the page the test draws itself with the same texts, and keeps the
// simulator's screenshot ("<scenario>_<step>.png" in the screenshots folder).
#include "panel_fixture.h"
#include "recipe_driver.h"
#include "screen_check.h"

#include "control/alarm_detect.h"
#include "screen/fonts.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/screen_kit.h"
#include "screen/text_draw.h"
#include "screens/alarm_texts.h"
#include "screens/clock_fields.h"
#include "screens/home_page.h"
#include "screens/ui_text.h"

#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int KEY_START_STOP = 2;
constexpr int KEY_BACK = 4;
constexpr ScreenShown HOME{0, 789};
constexpr ScreenShown ALARM{35, 701};
constexpr ScreenShown MANUAL_COOKING{6, 711};
constexpr ScreenShown PAUSE_POPUP{62, 746};
constexpr ScreenShown WASH_REMINDER{106, 746};

// The alarm box of page 701.
constexpr int BOX_X1 = 100, BOX_Y1 = 112, BOX_X2 = 690, BOX_Y2 = 428;

bool db_run(const std::string &file, const std::string &sql)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_busy_timeout(db, 5000);
        char *message = nullptr;
        ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
        if (!ok)
            ADD_FAILURE() << file << ": " << (message ? message : "?") << " in " << sql;
        sqlite3_free(message);
    }
    sqlite3_close(db);
    return ok;
}

// The alarm words of the alarm log, newest first.
std::vector<long long> logged_alarm_words(const std::string &file)
{
    std::vector<long long> words;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT ALLARME FROM LOG_ALLARMI ORDER BY INDICE DESC;", -1, &s, nullptr) ==
            SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW)
                words.push_back(sqlite3_column_int64(s, 0));
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return words;
}

std::string text_of(const ScreenShown &s)
{
    return "screen " + std::to_string(s.screen) + " page " + std::to_string(s.page);
}

// One run of main for a scenario: its steps, its screenshots, its keys.
class Scenario {
public:
    explicit Scenario(std::string name, double time_scale = 4.0)
        : name_(std::move(name)), run_(options(time_scale))
    {
    }

    PanelRun &run() { return run_; }

    void set_param(int number, int value)
    {
        ASSERT_TRUE(db_run(run_.root().host("/database/parametri.db"),
                           "UPDATE PARAMETRI SET SET_VALUE=" + std::to_string(value) +
                               " WHERE NUMERO=" + std::to_string(number) + ";"));
    }
    void sql_state(const std::string &sql) { ASSERT_TRUE(db_run(run_.root().host("/database/stati_macchina.db"), sql)); }
    void sql_conf(const std::string &sql) { ASSERT_TRUE(db_run(run_.root().host("/database/conf_macchina.db"), sql)); }

    void start()
    {
        run_.start_main();
        ASSERT_TRUE(wait_screen(HOME)) << run_.main_output();
    }

    bool wait_screen(const ScreenShown &want, double timeout_s = 60)
    {
        const bool ok = wait_until([&] { return run_.screen_shown() == want; }, timeout_s);
        if (!ok)
            keep_screenshot(run_, name_, "timed_out");
        if (!ok)
            ADD_FAILURE() << "waited for " << text_of(want) << ", main shows " << text_of(run_.screen_shown())
                          << "\n" << run_.sim("relay-frames") << "\n" << run_.main_output();
        return ok;
    }

    // The frame main presents, equal to the back buffer in the rectangle.
    bool wait_region_equal(int x1, int y1, int x2, int y2, double timeout_s = 30)
    {
        int last = -1;
        const bool ok = wait_until(
            [&] {
                last = ReferenceScreen::differing(presented_frame(run_.root()), x1, y1, x2, y2);
                return last == 0;
            },
            timeout_s);
        if (!ok)
            ADD_FAILURE() << last << " pixels differ in (" << x1 << ", " << y1 << ")-(" << x2 << ", " << y2 << ")";
        return ok;
    }

    void shot(const std::string &step) { keep_screenshot(run_, name_, step); }

    long replies()
    {
        const std::string reply = run_.sim("relay-frames");
        const auto at = reply.find("replies=");
        return at == std::string::npos ? -1 : std::stol(reply.substr(at + 8));
    }

    // A short press of a relay-board key: held for half a program second by
    // the simulator itself (a press ends after 1.1 s; a hold timed from here
    // could outgrow that on a loaded machine), then the release read in later
    // replies.
    void press(int key)
    {
        const long before = replies();
        run_.sim_ok("board-key " + std::to_string(key) + " 500");
        EXPECT_TRUE(wait_until([&] { return replies() >= before + 10; }, 30));
    }

    void tap(int x, int y) { run_.sim_ok("tap " + std::to_string(x) + " " + std::to_string(y)); }

    std::vector<long long> alarm_log() { return logged_alarm_words(run_.root().host("/database/log/logallarmi.db")); }

private:
    static PanelOptions options(double time_scale)
    {
        PanelOptions o;
        o.time_scale = time_scale;
        o.start_main = false;
        o.trace_screens = true;
        o.env["TZ"] = "UTC0";
        return o;
    }

    std::string name_;
    PanelRun run_;
};

// The alarm page as main would draw it for `code`, into the back buffer.
void draw_alarm_page(AlarmCode code)
{
    alarm_word = alarm_bit(code);
    if ((SEVERE_ALARMS & alarm_bit(code)) != 0) {
        alarm_page_kind = ALARM_PAGE_SEVERE;
        alarm_text_low();
    } else {
        alarm_page_kind = ALARM_PAGE_OTHER;
        alarm_text_high();
    }
    alarm_word = 0;
    show_page(701, -1, 1);
}

// No screen change away from `stay` after the first time it was shown.
bool stayed_on(const std::vector<ScreenShown> &trace, const ScreenShown &stay)
{
    bool seen = false;
    for (const ScreenShown &s : trace) {
        if (s == stay)
            seen = true;
        else if (seen)
            return false;
    }
    return seen;
}

} // namespace

TEST(AlarmScreens, HomePageProbeRelayAndAttentionAlarms)
{
    ReferenceScreen reference;
    Scenario sc("alarm_home");
    sc.start();
    sc.shot("1_home");

    // A chamber probe made missing: the severe alarm page with its text.
    sc.run().sim_ok("probe chamber missing");
    ASSERT_TRUE(sc.wait_screen(ALARM));
    draw_alarm_page(ALARM_CAVITY_SENSOR);
    EXPECT_TRUE(sc.wait_region_equal(BOX_X1, BOX_Y1, BOX_X2, BOX_Y2));
    sc.shot("2_chamber_probe_missing");
    // The back key cannot leave it while the probe is missing.
    const std::size_t shown_at = sc.run().screen_trace().size();
    sc.press(KEY_BACK);
    sc.run().sim_ok("probe chamber model");
    sc.press(KEY_BACK);
    ASSERT_TRUE(sc.wait_screen(HOME));
    const std::vector<ScreenShown> trace = sc.run().screen_trace();
    EXPECT_TRUE(stayed_on({trace.begin() + static_cast<long>(shown_at) - 1, trace.end() - 1}, ALARM))
        << "the severe alarm's page stayed until the probe was back and the back key came";
    // The home page is built again beneath.
    show_home_page(HOME_ICON_NONE);
    EXPECT_TRUE(sc.wait_region_equal(BOX_X1, BOX_Y1, BOX_X2, BOX_Y2));
    sc.shot("3_home_again");

    // The relay board stops answering: the connection alarm.
    sc.run().sim_ok("relay-fault silence on");
    ASSERT_TRUE(sc.wait_screen(ALARM));
    draw_alarm_page(ALARM_NO_CONNECTION);
    EXPECT_TRUE(sc.wait_region_equal(BOX_X1, BOX_Y1, BOX_X2, BOX_Y2));
    sc.shot("4_no_connection");
    sc.run().sim_ok("relay-fault silence off");
    // The first reply clears the alarm; the key is pressed once the link is
    // back, not in the same reply (a key read with the alarm still on is not
    // taken).
    const long answered = sc.replies();
    ASSERT_TRUE(wait_until([&] { return sc.replies() >= answered + 10; }, 60));
    sc.press(KEY_BACK);
    ASSERT_TRUE(sc.wait_screen(HOME));

    // An attention alarm (the quenching probe): the back key acknowledges it,
    // even while it lasts (the idle oven then keeps it in its memory).
    sc.run().sim_ok("probe quench missing");
    ASSERT_TRUE(sc.wait_screen(ALARM));
    draw_alarm_page(ALARM_QUENCHING_PROBE);
    EXPECT_TRUE(sc.wait_region_equal(BOX_X1, BOX_Y1, BOX_X2, BOX_Y2));
    sc.shot("5_quench_probe_missing");
    sc.press(KEY_BACK);
    ASSERT_TRUE(sc.wait_screen(HOME));
    sc.shot("6_acknowledged");
    sc.run().sim_ok("probe quench model");

    // The alarm log lists what came: the chamber probe and the quenching probe.
    std::vector<long long> words;
    ASSERT_TRUE(wait_until(
        [&] {
            words = sc.alarm_log();
            return words.size() >= 3;
        },
        30));
    bool chamber = false, quench = false;
    for (long long w : words) {
        chamber |= (w & (1LL << ALARM_CAVITY_SENSOR)) != 0;
        quench |= (w & (1LL << ALARM_QUENCHING_PROBE)) != 0;
    }
    EXPECT_TRUE(chamber);
    EXPECT_TRUE(quench);
}

TEST(AlarmScreens, CookingPageAndPopupAreBuiltAgain)
{
    ReferenceScreen reference;
    Scenario sc("alarm_cooking");
    // A recipe whose phase ends by the core probe: START pauses for the probe.
    add_only_favourite(sc.run().root(), "Core roast", {{1, 180, 60, 0, 0, 6}});
    sc.start();

    // Home -> favourites -> the recipe's cooking page.
    ASSERT_TRUE(open_first_favourite(sc.run()));
    ASSERT_TRUE(sc.wait_screen(MANUAL_COOKING));
    sc.shot("1_cooking_page");
    sc.run().sim_ok("probe chamber missing");
    ASSERT_TRUE(sc.wait_screen(ALARM));
    draw_alarm_page(ALARM_CAVITY_SENSOR);
    EXPECT_TRUE(sc.wait_region_equal(BOX_X1, BOX_Y1, BOX_X2, BOX_Y2));
    sc.shot("2_alarm_over_cooking_page");
    sc.run().sim_ok("probe chamber model");
    sc.press(KEY_BACK);
    ASSERT_TRUE(sc.wait_screen(MANUAL_COOKING)) << "back to the cooking page, built again";
    sc.shot("3_cooking_page_again");

    // START: the cycle waits for the core probe (the pause popup over the page).
    sc.press(KEY_START_STOP);
    ASSERT_TRUE(sc.wait_screen(PAUSE_POPUP));
    sc.shot("4_pause_popup");
    sc.run().sim_ok("probe chamber missing");
    ASSERT_TRUE(sc.wait_screen(ALARM));
    sc.shot("5_alarm_over_popup");
    sc.run().sim_ok("probe chamber model");
    sc.press(KEY_BACK);
    ASSERT_TRUE(sc.wait_screen(PAUSE_POPUP)) << "back to the popup, shown again";
    sc.shot("6_popup_again");
}

TEST(HomeClock, FollowsTheHardwareClockAcrossAMinuteAnHourAndMidnight)
{
    ReferenceScreen reference;
    // Each minute lasts 12 s of real time, well beyond main's start-up on a
    // loaded machine.
    Scenario sc("home_clock", 5.0);
    // 31 December 2030, 23:58:00 when main starts.
    std::tm target{};
    target.tm_year = 2030 - 1900;
    target.tm_mon = 11;
    target.tm_mday = 31;
    target.tm_hour = 23;
    target.tm_min = 58;
    target.tm_sec = 0;
    sc.run().root().device("/dev/rtc")->offset_s =
        static_cast<std::int64_t>(timegm(&target)) - static_cast<std::int64_t>(sc.run().program_time());
    sc.start();

    struct Shown {
        const char *step;
        int year, month, day, hour, minute;
    };
    const Shown steps[] = {
        {"1_2358", 2030, 12, 31, 23, 58},
        {"2_2359", 2030, 12, 31, 23, 59},
        {"3_midnight", 2031, 1, 1, 0, 0},
    };
    for (const Shown &s : steps) {
        SCOPED_TRACE(s.step);
        const auto u = [](int v) { return static_cast<std::uint16_t>(v); };
        clock_fields = {u(s.day), u(s.month), u(s.year - 2000), u(s.year), u(s.hour), u(s.minute),
                        u(s.hour * 60 + s.minute), u(s.hour * 60 + s.minute)};
        show_home_page(HOME_ICON_NONE);
        // The clock's part of the tile.
        EXPECT_TRUE(sc.wait_region_equal(20, 20, 248, 90, 60));
        sc.shot(s.step);
    }
    EXPECT_EQ(sc.run().screen_shown(), HOME);
}

TEST(HomeBanners, ServiceDueBannerWithTheWidthOfItsText)
{
    ReferenceScreen reference;
    Scenario sc("home_banner");
    // The service interval has run out: 10 hours, 100 ten-minute units counted.
    sc.set_param(299, 10);
    sc.sql_conf("UPDATE CONTATORI SET ON_DETERGENTE=100 WHERE NUMERO=1;"); // row 1, 12th counter
    sc.start();
    // The banner is right-aligned to x 665: its frame starts 46 before its text.
    const int width = text_width(language_text(619), font_table[3], 2);
    const int left = 665 - width - 46;
    const auto frame = [&] { return presented_frame(sc.run().root()); };
    const auto at = [](const std::vector<std::uint16_t> &f, int x, int y) {
        return f.empty() ? 0 : f[static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x)];
    };
    const std::uint16_t blue = static_cast<std::uint16_t>(0 | ((40 >> 3) << 5) | ((100 >> 3) << 10));
    ASSERT_TRUE(wait_until([&] { return at(frame(), left, 445) == blue && at(frame(), 675, 445) == blue; }, 60))
        << "the banner's frame from x " << left << " to 675";
    EXPECT_NE(at(frame(), left - 1, 445), blue);
    sc.shot("1_service_due");
}

TEST(HomeBanners, WashingReminderAfterItsCookingTime)
{
    ReferenceScreen reference;
    Scenario sc("wash_reminder");
    // Washing due after 5 hours of cooking; 6 hours since the last washing.
    sc.set_param(264, 5);
    sc.sql_conf("UPDATE CONTATORI SET CONTA_MODO_VAP=6 WHERE NUMERO=1;"); // row 1, 3rd counter
    sc.run().start_main();
    ASSERT_TRUE(sc.wait_screen(WASH_REMINDER)) << sc.run().main_output();
    // Texts 582 and 583 (washing system 0) on the message page, one button.
    show_home_page(HOME_ICON_NONE);
    set_language_text(text_slots[1], 582);
    set_language_text(text_slots[2], 583);
    set_language_text(text_slots[3], 430);
    show_message_box(746, 0, 1, 0);
    EXPECT_TRUE(sc.wait_region_equal(100, 90, 699, 357));
    sc.shot("1_washing_required");
}
