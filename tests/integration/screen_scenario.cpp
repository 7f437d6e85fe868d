// screen_scenario.cpp - driving main through the simulator's touch screen,
// encoder and keys, and reading what it did.
#include "screen_scenario.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sstream>
#include <thread>

// Drives one run of main by simulator commands and paces them by polling. The constructor stores
// the parameters while main is still stopped; start() then launches it. Each touch, detent or key
// is followed by settle(), which counts relay replies, so the next input comes only after main has
// gone on exchanging frames. The screen trace answers reach() and traced_since(), while the free
// functions at the end read databases and text files directly.
ScreenScenario::ScreenScenario(std::string folder, std::string name, std::vector<std::pair<int, int>> params,
                               double time_scale)
    : run_(options(time_scale)), name_(std::move(name))
{
    // Editors, popups and notices take their answer after P74 seconds of
    // program time: long enough here that no slow pass of a loaded machine
    // answers one in the cook's place.
    run_.root().set_parameter(74, 600);
    // These come after P74, so a scenario that names 74 itself has the last word.
    for (const auto &[number, value] : params)
        run_.root().set_parameter(number, value);
    const char *dir = std::getenv("PANEL_SCREENSHOT_DIR");
    shots_ = std::string(dir ? dir : run_.root().path()) + "/" + folder;
    std::filesystem::create_directories(shots_);
}

PanelOptions ScreenScenario::options(double time_scale)
{
    PanelOptions o;
    o.time_scale = time_scale;
    // Leaves the launch to start(), after the constructor has stored its parameters.
    o.start_main = false;
    o.trace_screens = true;
    return o;
}

bool ScreenScenario::start()
{
    run_.start_main();
    const bool home = reach(ui::HOME, ui::PAGE_HOME, "home");
    if (!home)
        ADD_FAILURE() << run_.main_output();
    return home;
}

std::pair<int, int> ScreenScenario::screen()
{
    const ScreenShown shown = run_.screen_shown();
    return {shown.screen, shown.page};
}

bool ScreenScenario::reach(int screen_code, int page, const std::string &step, double timeout_s)
{
    const bool ok = wait_until(
        [&] {
            const auto [s, p] = screen();
            return s == screen_code && (page < 0 || p == page);
        },
        timeout_s);
    // Taken before the result is looked at, so a step that timed out leaves its picture too.
    shot(step);
    if (!ok) {
        // Read afresh after the shot, so the message names the screen shown now, not the one at
        // the timeout.
        const auto [s, p] = screen();
        ADD_FAILURE() << name_ << ", " << step << ": screen " << s << " page " << p << ", not " << screen_code << "/"
                      << page;
    }
    return ok;
}

void ScreenScenario::shot(const std::string &step)
{
    // The page is presented at the end of the pass that drew it.
    settle();
    char file[512];
    // The counter goes up with each shot, so the files of a scenario sort in the order of its
    // steps, and a step name used twice does not overwrite the first picture.
    std::snprintf(file, sizeof file, "%s/%s_%02d_%s.png", shots_.c_str(), name_.c_str(), ++step_, step.c_str());
    (void)run_.sim("screenshot " + std::string(file));
}

std::size_t ScreenScenario::traced() { return run_.screen_trace().size(); }

bool ScreenScenario::traced_since(std::size_t since, int screen_code)
{
    const std::vector<ScreenShown> trace = run_.screen_trace();
    // A count taken with traced() before an action is the index of the first entry after it: with
    // 5 entries then, the search starts at the sixth.
    for (std::size_t i = since; i < trace.size(); ++i)
        if (trace[i].screen == screen_code)
            return true;
    return false;
}

void ScreenScenario::tap(Point p)
{
    run_.sim_ok("tap " + std::to_string(p.x) + " " + std::to_string(p.y));
    // Both are needed: the finger can be up while bytes of the touch still wait to be read. rfind
    // with position 0 tests only the start of the reply.
    EXPECT_TRUE(wait_until(
        [&] { return run_.sim_ok("touch-state").rfind("up ", 0) == 0 && touch_bytes_queued() == 0; }, 30));
    settle();
}

void ScreenScenario::turn(int detents)
{
    // turn(-3) sends "encoder -1" three times; turn(0) sends nothing.
    const int step = detents < 0 ? -1 : 1;
    for (int i = 0; i != detents; i += step) {
        run_.sim_ok("encoder " + std::to_string(step));
        EXPECT_TRUE(wait_until([&] { return encoder_units_left() == 0; }, 30));
        settle();
    }
}

void ScreenScenario::confirm()
{
    run_.sim_ok("panel-key 1");
    settle();
}

void ScreenScenario::board_key(int code)
{
    // Counted before the press: from 10 replies, the key is let go once 14 are reached.
    const long before = replies();
    run_.sim_ok("board-key-hold " + std::to_string(code));
    EXPECT_TRUE(wait_until([&] { return replies() >= before + 4; }, 30));
    run_.sim_ok("board-key 0");
    settle();
}

void ScreenScenario::settle()
{
    // Running out of the 30 seconds is no failure here; the scenario's next check has to notice
    // it.
    const long before = replies();
    (void)wait_until([&] { return replies() >= before + 3; }, 30);
}

double ScreenScenario::oven(const std::string &name)
{
    // The added space lets the first name match like the others, and keeps a name from matching
    // the tail of a longer one. The 2 skips that space and the "=".
    const std::string reply = " " + run_.sim_ok("oven");
    const auto at = reply.find(" " + name + "=");
    return at == std::string::npos ? -1000.0 : std::atof(reply.c_str() + at + name.size() + 2);
}

bool ScreenScenario::output_on(const std::string &name)
{
    const std::string text = run_.sim_ok("relay-status");
    const auto at = text.find("on=");
    if (at == std::string::npos)
        return false;
    std::istringstream list(text.substr(at + 3));
    std::string item;
    // An item counts up to its first space and must match whole, so "lamp" is not found in
    // "lamp2".
    while (std::getline(list, item, ','))
        if (item.substr(0, item.find(' ')) == name)
            return true;
    return false;
}

bool ScreenScenario::cooking()
{
    const std::string reply = run_.sim_ok("relay-status");
    const auto at = reply.find("indicator=");
    if (at == std::string::npos)
        return false;
    // Of the two bits only 0x20 may be set: 0x20 and 0x2f pass, 0x10 and 0x30 do not.
    return (std::stoul(reply.substr(at + 10), nullptr, 16) & 0x30) == 0x20;
}

long ScreenScenario::replies()
{
    // The -1 of a reply without the field is below any count waited for, so the polling simply
    // goes on.
    const std::string r = run_.sim("relay-frames");
    const auto at = r.find("replies=");
    return at == std::string::npos ? -1 : std::stol(r.substr(at + 8));
}

long ScreenScenario::touch_bytes_queued()
{
    std::istringstream in(run_.sim_ok("touch-state"));
    std::string state;
    long samples = 0, bytes = 0;
    in >> state >> samples >> bytes;
    return bytes;
}

long ScreenScenario::encoder_units_left()
{
    // The count is the last field of the reply; a reply without a space counts as nothing left.
    const std::string s = run_.sim_ok("panel-keys-state");
    const auto at = s.rfind(' ');
    return at == std::string::npos ? 0 : std::atol(s.c_str() + at + 1);
}

std::string db_value(const std::string &file, const std::string &query)
{
    std::string value = "(none)";
    sqlite3 *db = nullptr;
    // A failed open, a failed query, no row and a NULL column all end as "(none)", so the caller
    // cannot tell them apart.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // Waits up to five seconds for a lock held by another connection, such as main's.
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, query.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW &&
            sqlite3_column_text(s, 0) != nullptr)
            value = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
        // The statement has to go before the close, which is refused while one is open; a null
        // statement is accepted.
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return value;
}

bool db_exec(const std::string &file, const std::string &sql)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_busy_timeout(db, 5000);
        char *message = nullptr;
        ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
        if (!ok)
            ADD_FAILURE() << (message ? message : "?") << " in " << sql;
        sqlite3_free(message);
    }
    // SQLite can hand back a handle even when the open fails, so it is closed on both paths.
    sqlite3_close(db);
    return ok;
}

std::vector<std::string> lines_with(const std::string &file, const std::string &text)
{
    std::vector<std::string> found;
    // A file that cannot be opened gives an empty list, the same as one without a match.
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (line.find(text) != std::string::npos)
            found.push_back(line);
    return found;
}
