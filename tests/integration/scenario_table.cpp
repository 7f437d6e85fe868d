// scenario_table.cpp - the driver of the scenario tables.
#include "scenario_table.h"

#include "frame/wide_text.h"
#include "screen/page_vars.h"
#include "screen/screen_kit.h"
#include "screen_check.h"
#include "screens/ui_text.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>
#include <sstream>
#include <thread>

namespace {

// Runs main through one scenario. The constructor prepares the root and starts main, at_home waits
// until it takes input, then each step goes through input and reach. Waits are mostly paced by the
// count of relay replies instead of a fixed sleep, so a slow machine just takes longer.
class Driver {
public:
    Driver(const Scenario &s, const std::string &folder) : name_(s.name), run_(options())
    {
        // Popups and editors answer by the idle time-out only after P74
        // seconds: long enough that a slow pass of a loaded machine closes none.
        run_.root().set_parameter(74, 600);
        // Stored after P74, so a scenario may set its own value for it; parameters and files must
        // all be in place before start_main.
        for (const auto &[n, v] : s.params)
            run_.root().set_parameter(n, v);
        if (s.setup)
            s.setup(run_.root());
        // Without the variable the screenshots go into the run's own root.
        const char *dir = std::getenv("PANEL_SCREENSHOT_DIR");
        shots_ = std::string(dir ? dir : run_.root().path()) + "/" + folder;
        std::filesystem::create_directories(shots_);
        run_.start_main();
    }

    PanelRun &run() { return run_; }

    void input(const Step &s)
    {
        switch (s.what) {
        case Do::nothing:
            break;
        case Do::tap:
            run_.sim_ok("tap " + std::to_string(s.x) + " " + std::to_string(s.y));
            // The touch is over when the finger is up and no bytes are left queued; either alone
            // could let the next step come too early.
            EXPECT_TRUE(wait_until([&] { return touch_state() == "up" && queued() == 0; }, 30));
            break;
        case Do::turn: {
            // Detents go out one at a time, each taken and settled before the next. For x = -3 the
            // step is -1 and i runs 0, -1, -2; x = 0 sends nothing.
            const int step = s.x < 0 ? -1 : 1;
            for (int i = 0; i != s.x; i += step) {
                run_.sim_ok("encoder " + std::to_string(step));
                EXPECT_TRUE(wait_until([&] { return encoder_units_left() == 0; }, 30));
                settle();
            }
            break;
        }
        case Do::ok:
            run_.sim_ok("panel-key 1");
            break;
        case Do::board: {
            // The key stays down for four more replies, so with 100 counted before it is let go at
            // 104 and main has had the chance to see it pressed.
            const long before = replies();
            run_.sim_ok("board-key-hold " + std::to_string(s.x));
            EXPECT_TRUE(wait_until([&] { return replies() >= before + 4; }, 30));
            run_.sim_ok("board-key 0");
            break;
        }
        case Do::hold: {
            // Three seconds of program time and more, the key's long press.
            const double until = run_.program_time() + 4.0;
            run_.sim_ok("board-key-hold " + std::to_string(s.x));
            EXPECT_TRUE(wait_until([&] { return run_.program_time() >= until; }, 30));
            settle();
            run_.sim_ok("board-key 0");
            break;
        }
        case Do::sim:
            run_.sim_ok(s.command);
            break;
        case Do::call:
            s.action(run_);
            break;
        }
        // Runs after every kind of input, Do::nothing included, so reach looks at a page that had
        // time to react.
        settle();
    }

    bool reach(const Step &s)
    {
        // Page -1: any page of the screen.
        const auto shown = [&] {
            // Screen and page are compared from one reading, so they can't come from two different
            // moments.
            const ScreenShown now = run_.screen_shown();
            return now.screen == s.want.screen && (s.want.page < 0 || now.page == s.want.page);
        };
        const bool ok = wait_until(shown, s.timeout_s);
        // Taken before the result is judged, so a step that fails leaves its picture too.
        shot(s.name);
        if (!ok) {
            // Read again for the message; it may be newer than the last reading that the wait
            // compared.
            const ScreenShown now = run_.screen_shown();
            ADD_FAILURE() << s.name << ": waited for screen " << s.want.screen << " page " << s.want.page
                          << ", main shows screen " << now.screen << " page " << now.page << "\n"
                          << run_.main_output();
        }
        return ok;
    }

    // The home page after the start-up (its check's wait page gone), past the
    // start-up countdown in which no page takes a touch.
    bool at_home()
    {
        const bool ok = wait_until([&] { return run_.screen_shown() == HOME; }, 60) &&
                        wait_until([&] { return replies() > 40; }, 60);
        shot("home");
        return ok;
    }

    void shot(const char *step)
    {
        // A short pause lets the drawing catch up with the trace. The counter is raised before
        // use, so the home page of scenario "a" becomes a_01_home.png, and an extra effect_missing
        // picture takes a number as well.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        char file[512];
        std::snprintf(file, sizeof file, "%s/%s_%02d_%s.png", shots_.c_str(), name_.c_str(), ++step_, step);
        (void)run_.sim("screenshot " + std::string(file));
    }

private:
    static PanelOptions options()
    {
        PanelOptions o;
        // The constructor starts main itself once the parameters are stored; the trace is what
        // reach waits on.
        o.start_main = false;
        o.trace_screens = true;
        return o;
    }
    long replies()
    {
        const std::string r = run_.sim("relay-frames");
        const auto at = r.find("replies=");
        // Skips the 8 characters of "replies="; -1 stands for a reply without that field.
        return at == std::string::npos ? -1 : std::stol(r.substr(at + 8));
    }
    void settle()
    {
        // Waits for three further replies. A time-out is ignored here, as the step's own wait for
        // its screen reports the failure.
        const long before = replies();
        (void)wait_until([&] { return replies() >= before + 3; }, 30);
    }
    std::string touch_state()
    {
        std::istringstream in(run_.sim_ok("touch-state"));
        std::string state;
        in >> state;
        return state;
    }
    long queued()
    {
        std::istringstream in(run_.sim_ok("touch-state"));
        std::string state;
        // The reply holds the state, the samples and the bytes in this order; just the bytes count
        // here.
        long samples = 0, bytes = 0;
        in >> state >> samples >> bytes;
        return bytes;
    }
    long encoder_units_left()
    {
        const std::string s = run_.sim_ok("panel-keys-state");
        // The units left are the last word of the reply; a reply without a space counts as none
        // left.
        const auto at = s.rfind(' ');
        return at == std::string::npos ? 0 : std::atol(s.c_str() + at + 1);
    }

    std::string name_;
    PanelRun run_;
    std::string shots_;
    int step_ = 0;
};

// The pages this process draws to compare with main's, made once a test.
ReferenceScreen &reference()
{
    // Built at the first call and kept, so repeated polls of an effect draw into the same
    // reference.
    static std::unique_ptr<ReferenceScreen> screen;
    if (!screen)
        screen = std::make_unique<ReferenceScreen>();
    return *screen;
}

void set_line(WideText &slot, const BoxLine &line)
{
    // With text 0 the literal alone is used, and an empty one clears what an earlier box left in
    // the slot. A text without a literal is set as it is; with both, a space joins them.
    WideText literal{};
    wide_copy(literal, to_wide(line.literal.c_str()));
    if (line.text == 0)
        wide_copy(slot, literal.data());
    else if (line.literal.empty())
        set_language_text(slot, line.text);
    else
        wide_copy(slot, wide_join_space(language_text(line.text), literal.data()));
}

} // namespace

void run_scenario(const Scenario &s, const std::string &folder)
{
    Driver d(s, folder);
    // ASSERT leaves the function, so no step runs unless the home page came up.
    ASSERT_TRUE(d.at_home()) << d.run().main_output();
    for (const Step &step : s.steps) {
        SCOPED_TRACE(step.name);
        d.input(step);
        // A missed screen ends the scenario, since later touches would land on the wrong page. A
        // missing effect below is reported, but the steps go on.
        ASSERT_TRUE(d.reach(step));
        if (step.effect) {
            const bool ok = wait_until([&] { return step.effect(d.run()); }, 60);
            if (!ok)
                d.shot("effect_missing");
            EXPECT_TRUE(ok) << step.effect_name;
        }
    }
}

Step tap(int x, int y, ScreenShown want, const char *name, double timeout_s)
{
    return {Do::tap, x, y, "", want, name, timeout_s};
}
Step key(Do what, int code, ScreenShown want, const char *name, double timeout_s)
{
    // The key code travels in x, where input reads it for board and hold; Do::ok doesn't use it.
    return {what, code, 0, "", want, name, timeout_s};
}
Step turn(int detents, ScreenShown want, const char *name) { return {Do::turn, detents, 0, "", want, name}; }
Step sim(const std::string &command, ScreenShown want, const char *name, double timeout_s)
{
    return {Do::sim, 0, 0, command, want, name, timeout_s};
}
Step then(ScreenShown want, const char *name, double timeout_s) { return {Do::nothing, 0, 0, "", want, name, timeout_s}; }
Step call(std::function<void(PanelRun &)> action, ScreenShown want, const char *name)
{
    Step s{Do::call, 0, 0, "", want, name};
    s.action = std::move(action);
    return s;
}
Step with(Step s, Effect effect, const char *what)
{
    s.effect = std::move(effect);
    // Only the pointer is kept, so the text must outlive the step; a string literal does.
    s.effect_name = what;
    return s;
}

std::vector<Step> with_last(std::vector<Step> s, Effect effect, const char *what)
{
    // The list must not be empty, as back() needs a last step.
    s.back() = with(s.back(), std::move(effect), what);
    return s;
}

std::vector<Step> typed(const char *digits, ScreenShown after, const char *name)
{
    std::vector<Step> out;
    // The digit keys stand 78 pixels apart from x = 48: '0' is tapped at 48, '7' at 594, '9' at
    // 750. Other characters have no key here.
    for (const char *c = digits; *c; ++c)
        out.push_back(tap(48 + 78 * (*c - '0'), 140, KEYBOARD, "typing"));
    // The OK key carries the caller's name and awaited screen, so with_last puts its effect on
    // this tap.
    out.push_back(tap(711, 437, after, name));
    return out;
}

std::vector<Step> steps(std::initializer_list<std::vector<Step>> parts)
{
    std::vector<Step> out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Effect both(Effect a, Effect b)
{
    // b is asked only in a poll where a holds, and both must hold in that same poll.
    return [a = std::move(a), b = std::move(b)](PanelRun &run) { return a(run) && b(run); };
}

Effect box_shows(int page, std::array<BoxLine, 4> lines)
{
    return box_shows(page, [lines](PanelRun &) { return lines; });
}

Effect box_shows(int page, std::function<std::array<BoxLine, 4>(PanelRun &)> make)
{
    // wait_until calls this again and again: each poll makes the lines anew and redraws the box,
    // so a value that main changes meanwhile is followed.
    return [page, make = std::move(make)](PanelRun &run) {
        (void)reference();
        const std::array<BoxLine, 4> lines = make(run);
        constexpr std::size_t kSlots[] = {1, 2, 5, 6};
        for (std::size_t i = 0; i < lines.size(); ++i)
            set_line(text_slots[kSlots[i]], lines[i]);
        set_language_text(text_slots[3], 430);
        // Offsets left by an earlier popup would shift the box and make every comparison fail.
        popup_offset_x = 0;
        popup_offset_y = 0;
        show_message_box(static_cast<std::uint16_t>(page), 0, 1, 0);
        // The box of each page (message.page), over whatever page is beneath.
        const int y1 = page == 747 ? 40 : 90, y2 = page == 747 ? 397 : 357;
        // One differing pixel inside the box's region is enough to fail; the page around it is not
        // compared.
        return ReferenceScreen::differing(presented_frame(run.root()), 100, y1, 699, y2) == 0;
    };
}

Effect traced_after(ScreenShown after, ScreenShown shown)
{
    return [after, shown](PanelRun &run) {
        const std::vector<ScreenShown> trace = run.screen_trace();
        // Each `after` starts the search again: the trace shown, after gives false, while after,
        // shown gives true. Without any `after` in the trace, `shown` anywhere counts.
        bool seen = false;
        for (const ScreenShown &s : trace) {
            if (s == after)
                seen = false;
            else if (s == shown)
                seen = true;
        }
        return seen;
    };
}

std::string db_value(PanelRun &run, const std::string &board_file, const std::string &query)
{
    // Stays as the answer when the file can't be opened, the query fails, there is no row or the
    // value is NULL.
    std::string value = "(none)";
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(run.root().host(board_file).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // main may be writing to the same database, so a lock is waited out for up to 5 seconds.
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, query.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW &&
            sqlite3_column_text(s, 0) != nullptr)
            value = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
        // The text was copied into value before this, as finalizing ends the life of the column's
        // pointer.
        sqlite3_finalize(s);
    }
    // Needed after a failed open too, since SQLite usually hands out a handle even then; closing a
    // null one does nothing.
    sqlite3_close(db);
    return value;
}
