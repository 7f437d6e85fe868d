// The recipe import from a copy database on the simulator's USB stick.
//
// RecipeImportStart runs the starter in this process against the simulator
// for the starts that are refused (no stick, no copy, a list that does not
// match, a damaged copy, a full book): no child, the result page, the user
// book untouched.
//
// RecipeImportRig runs main's own start-up and superloop (what frame_main
// runs) in a forked process against the simulator and drives the import as a
// cook does: taps on the question and its answer-for-all box, a screenshot of
// each page. Nothing on the panel opens the recipe-management menu and its
// job confirmation yet, so the rig starts the job between two passes as that
// confirmation does (the stick probed, then the copy import). The import child
// forked out of that loop runs the loop on; main waits, reloads what the child
// wrote and goes on. A child that stops answering is stopped, and a SIGTERM to
// main during the import stops the child and shuts main down. The user book is
// checked with SQL.
#include "control/heating.h"
#include "control/washing.h"
#include "data/language_tables.h"
#include "data/machine_state.h"
#include "data/param_store.h"
#include "data/recipe_copy_import.h"
#include "data/recipe_db.h"
#include "data/recipe_transfer.h"
#include "frame/device_helpers.h"
#include "frame/program_frame.h"
#include "frame/wide_text.h"
#include "panel_fixture.h"
#include "platform/board_path.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen_check.h"
#include "screens/import_pages.h"
#include "statemachine/job_pages.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Program time runs five times faster: the import child's silence limit is
// then twelve seconds of real time, far above any pass of its loop.
constexpr double kScale = 5.0;

std::string quote(const std::string &text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

bool sql(const std::string &file, const std::string &text)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_busy_timeout(db, 20000);
        char *message = nullptr;
        ok = sqlite3_exec(db, text.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
        if (!ok)
            ADD_FAILURE() << (message ? message : "?") << " in " << text;
        sqlite3_free(message);
    }
    sqlite3_close(db);
    return ok;
}

long long number(const std::string &file, const std::string &query)
{
    sqlite3 *db = nullptr;
    long long v = -1;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 20000);
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, query.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            v = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return v;
}

std::string recipe(int id, const std::string &name, int phases, int minutes, int category = 9)
{
    std::string s = "INSERT INTO RICETTA VALUES(" + std::to_string(id) + ", " + std::to_string(category) + ", 0, 'N');"
                    "INSERT INTO LINGUA_RICETTA VALUES('EN', " + std::to_string(id) + ", " + quote(name) + ");";
    for (int k = 1; k <= phases; ++k)
        s += "INSERT INTO FASE VALUES(" + std::to_string(id) + ", " + std::to_string(k) + ", 1, 180, 0, 0, " +
             std::to_string(minutes) + ", 3, 0);";
    return s;
}

// A copy on the stick (the oven's own user book emptied and refilled, as an
// export of another oven), with its checksum list as md5sum writes it.
void put_copy_on_stick(const TempRoot &root, const std::string &recipes, bool with_list = true)
{
    const std::string copy = root.host("/media/sda1/utente_copy.db");
    std::filesystem::copy_file(root.host("/database/utente.db"), copy, std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(sql(copy, "DELETE FROM LINGUA_LIVELLO; DELETE FROM LIVELLO; DELETE FROM MULTISONDA; DELETE FROM FASE;"
                          "DELETE FROM LINGUA_RICETTA; DELETE FROM RICETTA WHERE ID_RICETTA != 0;" +
                              recipes));
    std::filesystem::remove(root.host("/media/sda1/utente_copy.md5"));
    if (with_list) {
        ASSERT_EQ(run_command("cd '" + root.host("/media/sda1") + "' && md5sum utente_copy.db > utente_copy.md5"), 0);
    }
}

// In the copy's list order: a new recipe, three names the default user book
// has (a levels recipe with its trays among them), a new name with quotes.
std::string usual_recipes()
{
    std::string s = recipe(10, "Bread rolls", 2, 12) + recipe(11, "House roast chicken", 3, 21) +
                    recipe(12, "Jacket potatoes", 1, 55) + recipe(13, "Lunch trays", 1, 30, 20) +
                    recipe(14, "O'Neill's \"pie\"; DROP TABLE FASE;--", 1, 9);
    for (int k = 1; k <= 20; ++k)
        s += "INSERT INTO LIVELLO VALUES(13, " + std::to_string(k) + ", " + std::to_string(k) + ", 2);"
             "INSERT INTO LINGUA_LIVELLO VALUES('EN', 13, " + std::to_string(k) + ", 'Shelf " + std::to_string(k) + "');";
    return s;
}

// --- the starter in this process -------------------------------------------------

class RecipeImportStart : public ::testing::Test {
public:
    RecipeImportStart() : run(options())
    {
        run.root().use_in_process();
        saved_path = std::getenv("PATH");
        setenv("PATH", (run.root().host("/usr/bin") + ":" + saved_path).c_str(), 1);
        md5create_ok = 1;
        load_language_list();
        current_language = 0;
        load_string_table();
        load_parameters();
        load_machine_conf();
        load_counters();
    }
    ~RecipeImportStart() override { setenv("PATH", saved_path.c_str(), 1); }
    static PanelOptions options()
    {
        PanelOptions o;
        o.start_main = false;
        o.time_scale = kScale;
        return o;
    }
    std::string user() { return run.root().host("/database/utente.db"); }
    long long user_names()
    {
        return number(user(), "SELECT COUNT(*) FROM LINGUA_RICETTA WHERE ID_LINGUA='EN' AND RICETTA>0");
    }
    std::u16string slot(int n) const { return std::u16string(text_slots[static_cast<std::size_t>(n)].data()); }
    std::u16string text(int n) const { return std::u16string(string_table[static_cast<std::size_t>(n)].data()); }
    PanelRun run;
    std::string saved_path;
};

} // namespace

TEST_F(RecipeImportStart, RefusedStartsShowTheirResultWithoutAChild)
{
    struct Case {
        const char *what;
        std::function<void(RecipeImportStart &)> prepare;
        int line1, line2; // 0: empty
    };
    const Case cases[] = {
        {"no stick", [](RecipeImportStart &) {}, 360, 361},
        {"no copy on the stick", [](RecipeImportStart &t) { t.run.sim_ok("stick insert"); }, 0, 379},
        {"a copy without its checksum list",
         [](RecipeImportStart &t) {
             t.run.sim_ok("stick insert");
             put_copy_on_stick(t.run.root(), usual_recipes(), false);
         },
         378, 0},
        {"a copy that does not match its list",
         [](RecipeImportStart &t) {
             t.run.sim_ok("stick insert");
             put_copy_on_stick(t.run.root(), usual_recipes());
             ASSERT_TRUE(sql(t.run.root().host("/media/sda1/utente_copy.db"), "DELETE FROM FASE WHERE RICETTA=10;"));
         },
         378, 0},
        {"a damaged copy that matches its list",
         [](RecipeImportStart &t) {
             t.run.sim_ok("stick insert");
             t.run.root().write_file("/media/sda1/utente_copy.db", std::string(4096, 'Z'));
             ASSERT_EQ(run_command("cd '" + t.run.root().host("/media/sda1") +
                                   "' && md5sum utente_copy.db > utente_copy.md5"),
                       0);
         },
         378, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        run.sim("stick pull");
        c.prepare(*this);
        const long long before = user_names();
        screen_code = SCREEN_JOB_CONFIRM;
        job_pid = -1;
        import_child = 0;
        start_recipe_copy_import();
        ASSERT_EQ(import_child, 0) << "no child";
        EXPECT_EQ(job_pid, -1);
        EXPECT_EQ(screen_code, SCREEN_JOB_DONE_RECIPES);
        EXPECT_EQ(previous_screen, SCREEN_RECIPE_MANAGEMENT);
        EXPECT_EQ(slot(1), c.line1 ? text(c.line1) : u"");
        EXPECT_EQ(slot(2), c.line2 ? text(c.line2) : u"");
        EXPECT_EQ(slot(3), text(430));
        EXPECT_EQ(user_names(), before);
        EXPECT_FALSE(run.root().exists(IMPORT_RESULT_FILE));
    }

    // A full user book: no job and no page change.
    run.sim_ok("stick insert");
    put_copy_on_stick(run.root(), usual_recipes());
    const long long have = user_names();
    ASSERT_TRUE(sql(user(), "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                std::to_string(400 - have) +
                                ") INSERT INTO LINGUA_RICETTA SELECT 'EN', 1000 + i, 'Filler ' || i FROM n;"));
    screen_code = SCREEN_JOB_CONFIRM;
    job_pid = -1;
    start_recipe_copy_import();
    ASSERT_EQ(import_child, 0);
    EXPECT_EQ(recipe_db_error, RDB_USER_FULL);
    EXPECT_EQ(screen_code, SCREEN_JOB_CONFIRM);
    EXPECT_EQ(job_pid, -1);
    EXPECT_EQ(user_names(), 400);
}

// --- main's superloop in a rig ----------------------------------------------------

namespace {

// The rig's main: frame_main's start-up and superloop; between passes the
// word in "/rig.cmd" ("N word", applied once per N): "import" starts the job
// as the job confirmation does (the stick probed, then the copy import when
// it holds a copy), "bump" adds 100 to the first usage counter in the import
// child (as its loop would count). "/rig.status" tells the process running
// the loop and what it holds.
void write_status(const std::string &root)
{
    std::ostringstream out;
    out << "pid " << getpid() << "\nscreen " << static_cast<int>(screen_code) << "\npage " << current_page
        << "\nusage0 " << machine_state.usage_counters[0] << "\nflags " << static_cast<unsigned>(flag_copia_db)
        << "\np142 " << param(142) << "\nheat " << static_cast<unsigned>(heating_requests) << "\nwatchdog "
        << static_cast<unsigned>(watchdog_timeout) << "\njobs " << usb_job_count << "\nsource "
        << static_cast<unsigned>(usb_import_source) << "\nbox " << static_cast<unsigned>(import_box_ticked)
        << "\nanswer " << static_cast<unsigned>(import_answer) << "\nname " << to_narrow(text_slots[2].data())
        << "\n";
    const std::string tmp = root + "/rig.status." + std::to_string(getpid());
    {
        std::ofstream file(tmp);
        file << out.str();
    }
    std::rename(tmp.c_str(), (root + "/rig.status").c_str());
}

[[noreturn]] void rig_main(const std::string &root, const std::string &epoch)
{
    setpgid(0, 0);
    const int log = open((root + "/main.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (log >= 0) {
        dup2(log, 1);
        dup2(log, 2);
        close(log);
    }
    if (chdir(root.c_str()) != 0)
        _exit(126);
    char scale[32];
    std::snprintf(scale, sizeof scale, "%g", kScale);
    setenv("PANEL_ROOT", root.c_str(), 1);
    setenv("PANEL_TIME_SCALE", scale, 1);
    setenv("PANEL_TIME_EPOCH", epoch.c_str(), 1);
    setenv("PANEL_SCREEN_TRACE", (root + "/screen_trace.txt").c_str(), 1);
    board_path_reload();
    clock_reload();
    platform_init();
    frame_startup();
    int applied = 0;
    unsigned long passes = 0;
    int shown = -1;
    for (;;) {
        if (passes % 4 == 0) {
            std::ifstream in(root + "/rig.cmd");
            int n = 0;
            std::string word;
            if (in >> n >> word && n > applied) {
                applied = n;
                if (word == "import" && import_child == 0) {
                    job_code = JOB_IMPORT_RECIPES;
                    usb_import_source = probe_import_source();
                    if (usb_import_source & IMPORT_SOURCE_COPY)
                        start_recipe_copy_import();
                } else if (word == "bump" && import_child != 0) {
                    machine_state.usage_counters[0] += 100;
                }
            }
        }
        frame_pass();
        ++passes;
        if (passes % 8 == 0 || shown != screen_code) {
            shown = screen_code;
            write_status(root);
        }
    }
}

class ImportRig {
public:
    ImportRig() : run_(options())
    {
        const std::string root = run_.root().path();
        std::fflush(nullptr);
        rig_ = fork();
        if (rig_ == 0)
            rig_main(root, run_.time_epoch());
        EXPECT_GT(rig_, 0);
        EXPECT_TRUE(wait_until([this] { return number_of("screen") == SCREEN_HOME && number_of("pid") == rig_; }, 120))
            << log();
    }
    ~ImportRig()
    {
        const long long child = number_of("pid");
        if (child > 0 && child != rig_)
            (void)kill(-static_cast<pid_t>(child), SIGKILL);
        if (rig_ > 0 && !rig_ended_) {
            (void)kill(-rig_, SIGKILL);
            (void)kill(rig_, SIGKILL);
            int status = 0;
            while (waitpid(rig_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    static PanelOptions options()
    {
        PanelOptions o;
        o.start_main = false;
        o.time_scale = kScale;
        return o;
    }
    PanelRun &run() { return run_; }
    pid_t rig() const { return rig_; }
    void command(const std::string &word)
    {
        ++commands_;
        run_.root().write_file("/rig.cmd.new", std::to_string(commands_) + " " + word + "\n");
        std::rename(run_.root().host("/rig.cmd.new").c_str(), run_.root().host("/rig.cmd").c_str());
    }
    std::string status(const std::string &name)
    {
        if (!run_.root().exists("/rig.status"))
            return "";
        std::istringstream in(run_.root().read_file("/rig.status"));
        std::string line;
        while (std::getline(in, line))
            if (line.rfind(name + " ", 0) == 0)
                return line.substr(name.size() + 1);
        return "";
    }
    long long number_of(const std::string &name)
    {
        const std::string v = status(name);
        return v.empty() ? -1 : std::atoll(v.c_str());
    }
    // How often the screen trace shows screen `screen` (each time it is entered).
    int times_shown(int screen)
    {
        int n = 0;
        for (const ScreenShown &s : run_.screen_trace())
            n += s.screen == screen ? 1 : 0;
        return n;
    }
    bool child_runs() { return number_of("pid") > 0 && number_of("pid") != rig_; }
    // The import child asks its `n`th question of the run.
    bool asking(int n) { return child_runs() && number_of("screen") == SCREEN_IMPORT_QUESTION && times_shown(SCREEN_IMPORT_QUESTION) == n; }
    // Main goes on with the job's wait page, which ends the job in the same
    // pass: its result page (72) follows.
    bool back_in_main()
    {
        const long screen = number_of("screen");
        return number_of("pid") == rig_ && (screen == SCREEN_JOB_WAIT || screen == SCREEN_JOB_DONE_RECIPES);
    }
    // A tap, and the finger's release read by the loop before the next input.
    void tap(int x, int y)
    {
        run_.sim_ok("tap " + std::to_string(x) + " " + std::to_string(y));
        EXPECT_TRUE(wait_until(
            [&] {
                std::istringstream state(run_.sim_ok("touch-state"));
                std::string down;
                long read = 0, queued = 0;
                state >> down >> read >> queued;
                return down == "up" && queued == 0;
            },
            30));
    }
    void keep(const std::string &step) { keep_screenshot(run_, "recipe_import", step); }
    bool rig_exited(double timeout_s)
    {
        rig_ended_ = wait_until(
            [&] {
                int status = 0;
                return waitpid(rig_, &status, WNOHANG) == rig_;
            },
            timeout_s);
        return rig_ended_;
    }
    // main's output, its last status and its screen trace.
    std::string log()
    {
        std::string trace;
        for (const ScreenShown &s : run_.screen_trace())
            trace += std::to_string(s.screen) + "/" + std::to_string(s.page) + " ";
        return run_.main_output() + "\nstatus:\n" +
               (run_.root().exists("/rig.status") ? run_.root().read_file("/rig.status") : "") + "trace: " + trace;
    }

private:
    PanelRun run_;
    pid_t rig_ = -1;
    bool rig_ended_ = false;
    int commands_ = 0;
};

// Screen points of the import's pages (page 752 and its two-button bar, the box of page 797).
constexpr int kYesX = 294, kNoX = 506, kButtonY = 337;
constexpr int kBoxX = 400, kBoxY = 214;

} // namespace

TEST(RecipeImportRig, ACookAnswersTheQuestionsAndMainGoesOnWithTheChildsRecords)
{
    ImportRig rig;
    PanelRun &run = rig.run();
    const std::string user = run.root().host("/database/utente.db");
    const std::string conf = run.root().host("/database/conf_macchina.db");
    const auto names = [&](const std::string &where) {
        return number(user, "SELECT COUNT(*) FROM LINGUA_RICETTA WHERE ID_LINGUA='EN' AND RICETTA>0 AND " + where);
    };
    run.sim_ok("stick insert");
    put_copy_on_stick(run.root(), usual_recipes());
    const long long counter = rig.number_of("usage0");
    const long long before = names("1");

    // "Bread rolls" is new and imported; "House roast chicken" is asked about: no.
    rig.command("import");
    ASSERT_TRUE(wait_until([&] { return rig.asking(1); }, 60)) << rig.log();
    EXPECT_EQ(rig.status("name"), "House roast chicken");
    EXPECT_EQ(run.screen_shown(), (ScreenShown{SCREEN_IMPORT_QUESTION, PAGE_IMPORT}));
    EXPECT_EQ(rig.number_of("p142"), 1) << "the child runs in demo mode";
    EXPECT_EQ(rig.number_of("watchdog"), 15);
    rig.keep("1_question");
    rig.tap(kNoX, kButtonY);

    // The stick may go now: the import works on its own copy. "Jacket
    // potatoes": the answer-for-all box ticked, then yes.
    ASSERT_TRUE(wait_until([&] { return rig.asking(2); }, 60)) << rig.log();
    EXPECT_EQ(rig.status("name"), "Jacket potatoes");
    run.sim_ok("stick pull");
    rig.command("bump");
    rig.tap(kBoxX, kBoxY);
    ASSERT_TRUE(wait_until([&] { return rig.number_of("box") == 1; }, 30)) << rig.log();
    EXPECT_EQ(rig.number_of("answer"), IMPORT_ASK_TICKED);
    EXPECT_EQ(rig.number_of("screen"), SCREEN_IMPORT_QUESTION) << "the box answers nothing";
    rig.keep("2_box_ticked");
    rig.tap(kYesX, kButtonY);
    if (wait_until([&] { return rig.child_runs() && rig.number_of("screen") == SCREEN_IMPORT_RECIPE; }, 10))
        rig.keep("3_progress");

    // "Lunch trays" is imported without a question, then the last new name; main goes on.
    ASSERT_TRUE(wait_until([&] { return rig.back_in_main(); }, 60)) << rig.log();
    EXPECT_EQ(rig.times_shown(SCREEN_IMPORT_QUESTION), 2);
    EXPECT_EQ(rig.times_shown(SCREEN_IMPORT_END), 1);
    EXPECT_EQ(run.root().read_file(IMPORT_RESULT_FILE), " 1/5");
    EXPECT_FALSE(run.root().exists(RECIPE_ERROR_MARKER));
    EXPECT_FALSE(run.root().exists("/var/tmp/utente_copy.db"));
    EXPECT_EQ(names("1"), before + 4);
    for (const std::string name : {"Bread rolls", "Jacket potatoes(001)", "Lunch trays(001)",
                                   "O'Neill's \"pie\"; DROP TABLE FASE;--"})
        EXPECT_EQ(names("NOME=" + quote(name)), 1) << name;
    EXPECT_EQ(names("NOME='House roast chicken(001)'"), 0);
    EXPECT_EQ(number(user, "SELECT COUNT(*) FROM LINGUA_LIVELLO WHERE RICETTA=(SELECT RICETTA FROM LINGUA_RICETTA "
                           "WHERE NOME='Lunch trays(001)')"),
              20);
    EXPECT_EQ(number(user, "SELECT COUNT(*) FROM FASE WHERE RICETTA=(SELECT RICETTA FROM LINGUA_RICETTA "
                           "WHERE NOME='Bread rolls')"),
              2);
    // main: the job's figures, what the child counted and marked read back,
    // demo mode and the heating requests gone, the watchdog back at 10.
    EXPECT_EQ(rig.number_of("jobs"), before);
    EXPECT_EQ(rig.number_of("source") & IMPORT_SOURCE_COPY, 0);
    const long long saved = number(conf, "SELECT SCHEDA_ON FROM CONTATORI WHERE NUMERO=0");
    EXPECT_GE(saved, counter + 100);
    EXPECT_TRUE(wait_until([&] { return rig.number_of("usage0") >= saved; }, 10)) << rig.log();
    EXPECT_NE(rig.number_of("flags") & BACKUP_USER_RECIPES, 0);
    EXPECT_EQ(rig.number_of("p142"), 0);
    EXPECT_EQ(rig.number_of("heat"), 0);
    EXPECT_EQ(rig.number_of("watchdog"), 10);

    // A child that stops running is stopped and collected, and tells no
    // result. Every name of the copy is in the book now: the first is asked about.
    run.sim_ok("stick insert");
    put_copy_on_stick(run.root(), usual_recipes());
    const long long after_first = names("1");
    rig.command("import");
    ASSERT_TRUE(wait_until([&] { return rig.asking(3); }, 60)) << rig.log();
    EXPECT_EQ(rig.status("name"), "Bread rolls");
    const auto hung = static_cast<pid_t>(rig.number_of("pid"));
    ASSERT_EQ(kill(hung, SIGSTOP), 0);
    ASSERT_TRUE(wait_until([&] { return rig.back_in_main(); }, 120)) << rig.log();
    EXPECT_TRUE(wait_until([&] { return kill(hung, 0) != 0; }, 10)) << "collected";
    EXPECT_TRUE(run.root().exists(RECIPE_ERROR_MARKER));
    EXPECT_FALSE(run.root().exists(IMPORT_RESULT_FILE));
    EXPECT_FALSE(run.root().exists("/var/tmp/utente_copy.db"));
    EXPECT_EQ(names("1"), after_first);
    EXPECT_EQ(rig.number_of("watchdog"), 10);

    // SIGTERM to main during an import: the child is stopped, main shuts down.
    run.sim_ok("stick insert");
    put_copy_on_stick(run.root(), usual_recipes());
    rig.command("import");
    ASSERT_TRUE(wait_until([&] { return rig.asking(4); }, 60)) << rig.log();
    const auto asking = static_cast<pid_t>(rig.number_of("pid"));
    ASSERT_EQ(kill(rig.rig(), SIGTERM), 0);
    EXPECT_TRUE(rig.rig_exited(120)) << rig.log();
    EXPECT_NE(rig.log().find("fine!\n"), std::string::npos) << rig.log();
    EXPECT_NE(kill(asking, 0), 0) << "the import child is gone";
}
