// The board build's main, run through the ARM emulator, against the host
// simulator: one run that shows the program works on the board's instruction
// set. The home page it presents is the host build's, pixel for pixel; the
// relay link runs clean; the board's START key starts the cycle of a recipe
// opened from the favourites, whose outputs and resume row come back; SIGTERM
// ends it with the outputs-off frames.
//
// PANEL_BOARD_MAIN names the board's main (a script that runs it through
// qemu-arm); the board build's ctest sets it. The reference run uses the host
// build's own main.
#include "panel_fixture.h"
#include "recipe_driver.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

constexpr int KEY_START_STOP = 2;
const char *kOutputsOff = "82 00 0E 00 00 00 00 00 00 00 00 00 00 00 00 00 00 FC 3E";

// A number after "name=" in a reply line of the simulator; -1 when missing.
long field(const std::string &line, const std::string &name)
{
    const auto at = line.find(name + "=");
    if (at == std::string::npos)
        return -1;
    return std::strtol(line.c_str() + at + name.size() + 1, nullptr, 10);
}

unsigned hex_field(const std::string &line, const std::string &name)
{
    const auto at = line.find(name + "=");
    return at == std::string::npos ? 0u : static_cast<unsigned>(std::strtoul(line.c_str() + at + name.size() + 1, nullptr, 16));
}

// The presented frame (800 x 480 RGB565); empty while it cannot be read.
std::vector<char> presented_frame(TempRoot &root)
{
    std::vector<char> bytes(800 * 480 * 2);
    std::ifstream in(root.host("/dev/fb0"), std::ios::binary);
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        bytes.clear();
    return bytes;
}

// The outputs that a relay-status reply lists after "on=" (none: empty).
std::vector<std::string> outputs_on(const std::string &status)
{
    std::vector<std::string> names;
    const auto at = status.find("on=");
    if (at == std::string::npos) {
        ADD_FAILURE() << "no outputs in: " << status;
        return names;
    }
    const auto end = status.find_first_of(" \r\n", at);
    std::istringstream list(status.substr(at + 3, end == std::string::npos ? std::string::npos : end - at - 3));
    for (std::string name; std::getline(list, name, ',');)
        if (name != "none")
            names.push_back(name);
    return names;
}

bool home_page_shown(TempRoot &root)
{
    // The header's colour at a point that no icon covers.
    const unsigned header = (0xC9 >> 3) | ((0xD6 >> 3) << 5) | ((0xE3 >> 3) << 10);
    const std::vector<char> frame = presented_frame(root);
    const std::size_t at = (50 * 800 + 400) * 2;
    return !frame.empty() &&
           (static_cast<std::uint8_t>(frame[at]) | (static_cast<std::uint8_t>(frame[at + 1]) << 8)) == header;
}

// The phase number of the resume row (CONF_MACCHINA row 0), -1 when unread.
long resume_phase(TempRoot &root)
{
    long phase = -1;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(root.host("/database/stati_macchina.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT NUM_F FROM CONF_MACCHINA WHERE NUMERO=0;", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            phase = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return phase;
}

// Both runs have the same user recipe, the only favourite: one convection
// phase of 30 minutes at 180 degrees, fan step 3. The board's run opens it
// from the favourites, as a cook does, before its START.
void set_recipe(PanelRun &run) { add_only_favourite(run.root(), "Board cycle", {{1, 180, 0, 0, 30, 3}}); }

PanelOptions later_start()
{
    PanelOptions o;
    o.start_main = false;
    return o;
}

} // namespace

TEST(BoardRun, HomePageLinkCycleAndShutdown)
{
    const char *board_main = std::getenv("PANEL_BOARD_MAIN");
    ASSERT_TRUE(board_main && *board_main) << "PANEL_BOARD_MAIN must name the board build's main";

    // The host build's main draws the reference home page beside the board's,
    // at the same program time: the page shows the clock, which at the time
    // scale turns a minute every few seconds.
    auto host = std::make_unique<PanelRun>(later_start());
    set_recipe(*host);
    PanelOptions same_time = later_start();
    same_time.env["PANEL_TIME_EPOCH"] = host->time_epoch();
    same_time.trace_screens = true;
    PanelRun run{same_time};
    set_recipe(run);
    unsetenv("PANEL_MAIN_BIN");
    host->start_main();
    setenv("PANEL_MAIN_BIN", board_main, 1);
    run.start_main();
    unsetenv("PANEL_MAIN_BIN");
    ASSERT_TRUE(wait_until([&] { return home_page_shown(host->root()); }, 60)) << host->main_output();

    // The screen: fonts, images and page scripts drawn as on the host, the
    // clock's time and date with them.
    EXPECT_TRUE(wait_until(
        [&] {
            const std::vector<char> board = presented_frame(run.root());
            return !board.empty() && home_page_shown(run.root()) && board == presented_frame(host->root());
        },
        120))
        << "the board's home page differs from the host's\n" << run.main_output();
    const char *dir = std::getenv("PANEL_SCREENSHOT_DIR");
    run.sim_ok("screenshot " + (dir ? std::string(dir) : run.root().path()) + "/board_home_page.png");
    host.reset();

    // The relay link: one request at a time, every frame whole, besides the
    // outputs requests only the five setup requests after the parameter load,
    // an idle oven: every output off but the boiler's heating, which keeps
    // its water hot once the boiler is ready.
    ASSERT_TRUE(wait_until([&] { return field(run.sim_ok("relay-frames"), "t0") >= 30; }, 120)) << run.main_output();
    run.sim_ok("relay-timing reset");
    ASSERT_TRUE(wait_until([&] { return field(run.sim_ok("relay-timing"), "taken") >= 30; }, 120));
    EXPECT_EQ(field(run.sim_ok("relay-timing"), "overlaps"), 0);
    const std::string frames = run.sim_ok("relay-frames");
    EXPECT_EQ(field(frames, "bad-crc"), 0) << frames;
    EXPECT_EQ(field(frames, "skipped"), 0) << frames;
    EXPECT_EQ(field(frames, "total"), field(frames, "t0") + 5) << frames;
    for (const char *type : {"t1", "t2", "t3", "t4", "t6"})
        EXPECT_EQ(field(frames, type), 1) << type << ": " << frames;
    // Once the boiler's check at start-up has filled it.
    const auto only_boiler_heat = [&] {
        const std::vector<std::string> on = outputs_on(run.sim_ok("relay-status"));
        return std::all_of(on.begin(), on.end(),
                           [](const std::string &o) { return o == "boiler-heat-a" || o == "boiler-heat-b"; });
    };
    EXPECT_TRUE(wait_until(only_boiler_heat, 300)) << run.sim("relay-status");
    ASSERT_TRUE(open_first_favourite(run)) << run.main_output();

    // The board's START key, held until the panel has read it in a few status
    // replies: the cycle runs its phase with fan step 3 and heats the chamber,
    // and the resume row names phase 1.
    const long replies = field(run.sim_ok("relay-frames"), "replies");
    run.sim_ok("board-key-hold " + std::to_string(KEY_START_STOP));
    EXPECT_TRUE(wait_until([&] { return field(run.sim_ok("relay-frames"), "replies") >= replies + 4; }, 60));
    run.sim_ok("board-key 0");
    EXPECT_TRUE(wait_until(
        [&] {
            const std::string status = run.sim_ok("relay-status");
            return (hex_field(status, "indicator") & 0x30) != 0 && (hex_field(status, "fan") & 0x07) == 3 &&
                   status.find("chamber-heat") != std::string::npos;
        },
        120))
        << run.sim("relay-status") << "\n" << run.main_output();
    // Polled slowly: a reader holding the database when main writes the row
    // would make that write fail.
    EXPECT_TRUE(wait_until(
        [&] {
            if (resume_phase(run.root()) == 1)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            return false;
        },
        120))
        << run.main_output();

    // The orderly shutdown ends with the outputs-off frames, then the splash program.
    run.signal_main(SIGTERM);
    int status = 0;
    ASSERT_TRUE(run.wait_main_exit(status, 180)) << run.main_output();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << run.main_output();
    EXPECT_EQ(run.sim_ok("relay-last 0"), kOutputsOff);
}
