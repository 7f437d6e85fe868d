// recipe_driver.cpp - a user recipe opened from the favourites.
#include "recipe_driver.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sstream>

namespace {

// Runs one or more semicolon-separated statements. The open mode lacks the create flag, so a
// missing database makes this return false instead of leaving a new empty file. Only an SQL error
// is reported here; a failed open shows just in the result, which the callers assert.
bool exec(const std::string &file, const std::string &sql)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (ok) {
        // Another connection may hold the lock; SQLite then retries for up to 10 seconds before it
        // gives up with a busy error.
        sqlite3_busy_timeout(db, 10000);
        char *message = nullptr;
        ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
        if (!ok)
            ADD_FAILURE() << file << ": " << (message ? message : "?") << " in " << sql;
        sqlite3_free(message);
    }
    // Reached after a failed open too, since SQLite can hand out a handle that still has to be
    // closed; closing null does nothing.
    sqlite3_close(db);
    return ok;
}

// Makes an SQL string literal by doubling each single quote: Cook's becomes 'Cook''s'.
std::string quoted(const std::string &text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// Gives -1 when the reply has no such field, so a caller waiting for a minimum count just keeps
// polling.
long replies(PanelRun &run)
{
    const std::string r = run.sim("relay-frames");
    const auto at = r.find("replies=");
    return at == std::string::npos ? -1 : std::stol(r.substr(at + 8));
}

// Screen and page must both match within 60 seconds; otherwise the failure lists every screen
// traced so far.
bool shows(PanelRun &run, const ScreenShown &want)
{
    if (wait_until([&] { return run.screen_shown() == want; }, 60))
        return true;
    std::ostringstream trace;
    for (const ScreenShown &s : run.screen_trace())
        trace << " " << s.screen << "/" << s.page;
    ADD_FAILURE() << "waited for screen " << want.screen << " page " << want.page << "; the screens shown:" << trace.str();
    return false;
}

// A tap, and its release read by main before anything else happens.
void tap(PanelRun &run, int x, int y)
{
    run.sim_ok("tap " + std::to_string(x) + " " + std::to_string(y));
    EXPECT_TRUE(wait_until(
        [&] {
            // The finger must be up and nothing left queued, or the next tap could be read
            // together with this one.
            std::istringstream state(run.sim_ok("touch-state"));
            std::string down;
            long read = 0, queued = 0;
            state >> down >> read >> queued;
            return down == "up" && queued == 0;
        },
        30));
}

} // namespace

void add_favourite(TempRoot &root, int id, const std::string &name, const std::vector<CookPhase> &phases, int finishes,
                   const std::string &language_code)
{
    std::ostringstream sql;
    sql << "INSERT INTO RICETTA VALUES(" << id << ", 9, " << finishes << ", '*');"
        << "INSERT INTO LINGUA_RICETTA VALUES('" << language_code << "', " << id << ", " << quoted(name) << ");";
    // Phases are numbered from 1, and each gets its FASE row plus a MULTISONDA row of zeros.
    for (std::size_t k = 0; k < phases.size(); ++k) {
        const CookPhase &p = phases[k];
        sql << "INSERT INTO FASE VALUES(" << id << ", " << k + 1 << ", " << p.mode << ", " << p.chamber << ", " << p.core
            << ", " << p.humidity << ", " << p.timer << ", " << p.fan << ", 0);"
            << "INSERT INTO MULTISONDA VALUES(" << id << ", " << k + 1 << ", 0, 0, 0, 0);";
    }
    ASSERT_TRUE(exec(root.host("/database/utente.db"), sql.str()));
}

void add_only_favourite(TempRoot &root, const std::string &name, const std::vector<CookPhase> &phases, int finishes,
                        const std::string &language_code)
{
    // The marks are cleared before the insert; afterwards, this would unmark the new recipe as
    // well.
    ASSERT_TRUE(exec(root.host("/database/utente.db"), "UPDATE RICETTA SET PREFERITI='N';"));
    ASSERT_TRUE(exec(root.host("/database/morvel.db"), "UPDATE RICETTA SET PREFERITI='N';"));
    add_favourite(root, 900, name, phases, finishes, language_code);
}

bool open_first_favourite(PanelRun &run)
{
    // The home page itself (the start-up's check has ended), past the
    // start-up countdown in which no page takes a touch.
    if (!shows(run, {0, 789}) || !wait_until([&] { return replies(run) > 40; }, 60))
        return false;
    tap(run, 298, 180);
    if (!shows(run, {7, 785}))
        return false;
    // The only favourite is the list's selected row: its open button.
    tap(run, 95, 441);
    const bool opened = wait_until(
        [&] {
            // Either page counts as opened: the cooking page (6/711) or the overview of a recipe
            // with several phases (94/712).
            const ScreenShown s = run.screen_shown();
            return s == ScreenShown{6, 711} || s == ScreenShown{94, 712};
        },
        60);
    if (!opened)
        ADD_FAILURE() << "the recipe's page did not come: screen " << run.screen_shown().screen << " page "
                      << run.screen_shown().page;
    return opened;
}
