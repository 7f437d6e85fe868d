// updater_test_support.cpp - parameter databases, queries, stick folders and runs of updater.
#include "updater_test_support.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifndef PANEL_UPDATER_BIN
#error "PANEL_UPDATER_BIN must name the updater binary"
#endif

namespace {

// A failed assertion returns from this helper only, so write_param_db still goes on to close its
// handle.
void exec_sql(sqlite3 *db, const std::string &sql)
{
    char *message = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "") << "\n" << sql.substr(0, 300);
}

// Works in tenths of a degree and rounds half away from zero, hence the subtraction for negatives,
// as C++ division truncates. Flag 0x08 marks an absolute temperature, which gets the 32 degree
// offset: 33 gives 914 and then 91. Without it the value is a difference and is only scaled: 10
// gives 180 and then 18.
int fahrenheit(int c, int dec)
{
    const int v = (dec & 0x08) ? 18 * c + 320 : 18 * c;
    return v >= 0 ? (v + 5) / 10 : (v - 5) / 10;
}

} // namespace

// The value follows from the number alone, so a test can work out what an untouched parameter
// holds: 13 gives 33, 53 gives 23, 19 gives 10 and 20 gives 20.
int built_default(int n)
{
    if (n % 10 == 3)
        return 20 + n % 50;
    if (n % 10 == 9)
        return 10;
    return n;
}

void write_param_db(const std::string &host_file, const ParamDbSpec &spec)
{
    // The tables are created without IF NOT EXISTS, so a database left at this path would make the
    // script fail.
    unlink(host_file.c_str());
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(host_file.c_str(), &db), SQLITE_OK) << host_file;
    std::ostringstream sql;
    sql << "BEGIN;"
        << "CREATE TABLE PARAMETRI (NUMERO INT(5) NOT NULL, TIPO_FORNO INT(5) NOT NULL, NOME VARCHAR(40), "
           "DEFAULT_VALUE INT(10), MIN_VALUE INT(10), MAX_VALUE INT(10), UNITA_MISURA INT(5), SET_VALUE INT(10), "
           "DEC INT(5), INDICE_UTENTE INT(5), INDICE_VIS INT(5), PRIMARY KEY (NUMERO, TIPO_FORNO));"
        << "CREATE TABLE LINGUA_PARAMETRI (NUMERO INT(5) NOT NULL, LINGUA VARCHAR(5) NOT NULL, NOME VARCHAR(40), "
           "PRIMARY KEY (NUMERO, LINGUA));";
    for (int n = 1; n <= spec.last; ++n) {
        int value = built_default(n);
        // These last digits must stay the same as in built_default: numbers ending in 3 are
        // absolute temperatures, those ending in 9 are differences.
        int dec = n % 10 == 3 ? 0x08 : n % 10 == 9 ? 0x20 : 0;
        int set = value;
        // The numbers set from the spec end in neither 3 nor 9, so their dec is 0 and the
        // Fahrenheit step below leaves them alone.
        if (n == 76)
            set = value = spec.p76;
        if (n == 46)
            set = value = spec.p46;
        if (n == 47)
            set = value = spec.p47;
        if (n == 218)
            set = value = spec.p218;
        if (n == 235)
            set = value = spec.p235;
        // Only SET_VALUE is converted; DEFAULT_VALUE stays in Celsius, and 0x40 records the
        // conversion. Parameter 13 ends up with default 33, set value 91 and DEC 0x48.
        if (spec.fahrenheit_flags && dec) {
            set = fahrenheit(value, dec);
            dec |= 0x40;
        }
        sql << "INSERT INTO PARAMETRI VALUES(" << n << ", 1, 'P" << n << "', " << value << ", -100, 1000, 0, " << set
            << ", " << dec << ", " << n << ", " << n << ");"
            << "INSERT INTO LINGUA_PARAMETRI VALUES(" << n << ", 'IT', 'P" << n << "');"
            << "INSERT INTO LINGUA_PARAMETRI VALUES(" << n << ", 'EN', 'Parameter " << n << "');";
    }
    if (spec.overrides_table) {
        sql << "CREATE TABLE MOD_PARAMETRI (INDICE int(5) NOT NULL default '0', BOILER int(5) default NULL, GAS int(5) "
               "default NULL, MODELLO int(5) default NULL, NUMEROPAR int(5) default NULL, VALORE int(5) default NULL"
            << (spec.washing_column ? ", LAVAGGIO int(5) default 0" : "") << ", PRIMARY KEY (INDICE));";
        for (const auto &r : spec.overrides) {
            sql << "INSERT INTO MOD_PARAMETRI VALUES(" << r[0] << ", " << r[1] << ", " << r[2] << ", " << r[3] << ", "
                << r[4] << ", " << r[5];
            // The INSERT names no columns, so the seventh value may be written only when the
            // LAVAGGIO column was created above.
            if (spec.washing_column)
                sql << ", " << r[6];
            sql << ");";
        }
    }
    if (spec.inverter_table) {
        sql << "CREATE TABLE PARAM_INVERTER (ID INT(4) NOT NULL, TIPO INT(2) NOT NULL, SET_VALUE INT(4), MIN_VALUE "
               "INT(4), MAX_VALUE INT(4), DEF_VALUE INT(4), NOME VARCHAR(30), PRIMARY KEY (ID, TIPO));";
        // r[2] serves as both set value and default. The doubled quote puts an apostrophe into the
        // name, as in R5's, so the data also exercises quoting.
        for (const auto &r : spec.inverters)
            sql << "INSERT INTO PARAM_INVERTER VALUES(" << r[0] << ", " << r[1] << ", " << r[2] << ", 0, 999, "
                << r[2] << ", 'R" << r[0] << "''s');";
    }
    sql << "COMMIT;";
    exec_sql(db, sql.str());
    sqlite3_close(db);
}

// Rows are joined by newlines and columns by '|', with NULL spelled out. A failure comes back as
// text starting with "error:", so a comparison in a test fails with the reason visible. No rows
// give an empty string.
std::string sql_rows(const std::string &host_file, const std::string &query)
{
    sqlite3 *db = nullptr;
    // Read-only opening keeps a query from creating a missing database. SQLite can hand out a
    // handle even when opening fails, so it is closed on this path too.
    if (sqlite3_open_v2(host_file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "error: cannot open " + host_file;
    }
    // main may be running on these databases (and writing them): wait for its lock.
    sqlite3_busy_timeout(db, 20000);
    std::string out;
    char *message = nullptr;
    const int rc = sqlite3_exec(
        db, query.c_str(),
        [](void *arg, int n, char **values, char **) {
            auto &text = *static_cast<std::string *>(arg);
            if (!text.empty())
                text += '\n';
            for (int i = 0; i < n; ++i) {
                if (i)
                    text += '|';
                text += values[i] ? values[i] : "NULL";
            }
            return 0;
        },
        &out, &message);
    // Rows gathered before the failure are dropped, so a partial result can't pass for a whole
    // one.
    if (rc != SQLITE_OK)
        out = std::string("error: ") + (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
    return out;
}

std::string sql_value(const std::string &host_file, const std::string &query)
{
    const std::string rows = sql_rows(host_file, query);
    // Error text is returned uncut, since the message may itself contain a '|' or a newline.
    if (rows.rfind("error:", 0) == 0)
        return rows;
    return rows.substr(0, rows.find_first_of("|\n"));
}

// A sound database gives "ok"; otherwise this is the first problem SQLite reports, or the error
// text.
std::string integrity(const std::string &host_file) { return sql_value(host_file, "PRAGMA integrity_check;"); }

// The arguments go into the shell command as they are, so callers must quote paths that need it.
// Only standard output is discarded; error messages of the script still show.
void make_update(const std::string &out, const std::string &arguments)
{
    const std::string command = std::string(PANEL_SOURCE_DIR) + "/scripts/make_update '" + out + "' --build '" +
                                PANEL_BUILD_DIR + "' " + arguments + " > /dev/null";
    ASSERT_EQ(run_command(command), 0) << command;
}

std::string test_file(const std::string &name, const std::string &content, bool executable)
{
    // A folder of this test process, so that the file keeps its own name.
    const std::string dir = std::string(PANEL_BUILD_DIR) + "/updater-test-files/" + std::to_string(getpid());
    (void)run_command("mkdir -p '" + dir + "'");
    struct RemoveAtExit {
        std::string dir;
        ~RemoveAtExit() { (void)run_command("rm -rf '" + dir + "'"); }
    };
    // Being static, it is built on the first call and removes the folder once, at normal process
    // exit. The path depends only on the process id, so it holds for later calls too.
    static RemoveAtExit files{dir};
    const std::string path = dir + "/" + name;
    {
        // The inner block closes the stream, so the content is on disk before the path is handed
        // out.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
    }
    if (executable)
        chmod(path.c_str(), 0755);
    return path;
}

UpdaterRun::UpdaterRun(double time_scale)
    : run_(PanelOptions{.time_scale = time_scale, .start_main = false, .env = {}}), run_root_path_(run_.root().path())
{
    mkdir(stick().c_str(), 0755);
    // relayprog as the tests see it: it records how it was called.
    root().write_file("/usr/bin/relayprog",
                      "#!/bin/sh\necho \"relayprog $*\" >> \"$PANEL_ROOT/var/tmp/relayprog_called\"\nexit 0\n");
    chmod(root().host("/usr/bin/relayprog").c_str(), 0755);
}

// Runs before the members are destroyed, so no started process outlives the panel run it uses.
UpdaterRun::~UpdaterRun() { kill_all(); }

void UpdaterRun::insert_stick() { run_.sim_ok("stick insert"); }
void UpdaterRun::pull_stick() { run_.sim_ok("stick pull"); }

void UpdaterRun::start(bool installed_program)
{
    kill_all();
    // Each start gets its own log, so output() shows the latest run only and text from an earlier
    // one can't satisfy a check.
    ++starts_;
    const std::string log = root().host("/updater" + std::to_string(starts_) + ".log");
    const std::string program = installed_program ? root().host("/usr/bin/updater") : PANEL_UPDATER_BIN;
    char scale[32];
    std::snprintf(scale, sizeof scale, "%g", run_.time_scale());
    const std::string epoch = run_.time_epoch();
    const std::string root_path = root().path();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Parent and child both set the group, so it exists whichever runs first. kill_all relies
        // on it to reach everything the updater started.
        setpgid(0, 0);
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        const int null_in = open("/dev/null", O_RDONLY);
        if (null_in >= 0)
            dup2(null_in, 0);
        if (chdir(root_path.c_str()) != 0)
            _exit(126);
        // The relayprog script written by the constructor inherits this and needs it to find its
        // call log.
        setenv("PANEL_ROOT", root_path.c_str(), 1);
        setenv("PANEL_TIME_SCALE", scale, 1);
        setenv("PANEL_TIME_EPOCH", epoch.c_str(), 1);
        unsetenv("TSLIB_CONFFILE");
        unsetenv("TSLIB_CALIBFILE");
        unsetenv("TSLIB_TSDEVICE");
        // Applied last and overwriting, so a test can replace any of the settings above.
        for (const auto &[k, v] : env)
            setenv(k.c_str(), v.c_str(), 1);
        execl(program.c_str(), "updater", static_cast<char *>(nullptr));
        // Reached only when execl fails. _exit skips the static destructors, so the child does not
        // delete the folder of test_file.
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    setpgid(pid, pid);
    pid_ = pid;
    reaped_ = false;
}

namespace {

// A file that does not exist reads as empty, so polling may begin before the child has created its
// log.
std::string read_host_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

std::string UpdaterRun::output() const
{
    return read_host_file(run_root_path_ + "/updater" + std::to_string(starts_) + ".log");
}

bool UpdaterRun::running()
{
    if (reaped_ || pid_ <= 0)
        return false;
    // A successful waitpid consumes the status, so it is kept in status_, and reaped_ stops
    // further waits on a process id that is no longer ours.
    if (waitpid(pid_, &status_, WNOHANG) == pid_) {
        reaped_ = true;
        return false;
    }
    return true;
}

// Returns the raw waitpid status, to be unpacked with WIFEXITED and WEXITSTATUS, or -1 on a
// time-out, which leaves the program running.
int UpdaterRun::wait_exit(double timeout_s)
{
    if (!wait_until([this] { return !running(); }, timeout_s))
        return -1;
    return reaped_ ? status_ : -1;
}

// Searches the whole log of the current start, so text already printed matches at once; a second
// appearance can't be awaited this way.
bool UpdaterRun::wait_output(const std::string &text, double timeout_s)
{
    return wait_until([&] { return output().find(text) != std::string::npos; }, timeout_s);
}

void UpdaterRun::kill_all()
{
    if (pid_ <= 0)
        return;
    // The negative id signals the whole group, even when the updater itself has already exited and
    // left main running.
    kill(-pid_, SIGKILL);
    if (!reaped_) {
        kill(pid_, SIGKILL);
        // The leader must be reaped before the wait below: as a zombie it would still count as a
        // group member, and the group would never look empty.
        while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
    }
    // What the program started lives on in its group until it is gone too.
    (void)wait_until([this] { return kill(-pid_, 0) != 0; }, 30);
    // Forgetting the id keeps a later call from signalling an unrelated process that has been
    // given the same number.
    pid_ = -1;
}

void UpdaterRun::tap_ui(int u, int v, int samples)
{
    // The finger of the last touch must have left and the panel read it so;
    // a touch given while it is still down would only move that finger, and
    // the updater takes a new button only after a lift. The updater does not
    // read the touch screen while it works, so that lift may come only with
    // the next question.
    EXPECT_TRUE(wait_until(
        [this] {
            const std::string state = run_.sim("touch-state");
            std::istringstream in(state);
            std::string ok, down;
            // queued starts at -1 so that a reply ending early is not taken for an empty queue.
            long read = 0, queued = -1;
            in >> ok >> down >> read >> queued;
            return down == "up" && queued == 0;
        },
        60))
        << run_.sim("touch-state");
    // The portrait interface stands on the landscape panel turned: u is the
    // panel's y, v counts from the panel's right edge.
    run_.sim_ok("tap " + std::to_string(800 - v) + " " + std::to_string(u) + " " + std::to_string(samples));
}

void UpdaterRun::screenshot(const std::string &name)
{
    // Only the last folder level is created here; one that already exists is fine.
    const std::string dir = std::string(PANEL_SCREENSHOT_DIR) + "/updater";
    mkdir(dir.c_str(), 0755);
    run_.sim_ok("screenshot " + dir + "/" + name + ".png portrait");
}

bool UpdaterRun::main_talks(double timeout_s)
{
    auto replies = [this] {
        const std::string r = run_.sim("relay-frames");
        const std::size_t at = r.find("replies=");
        return at == std::string::npos ? -1L : std::atol(r.c_str() + at + 8);
    };
    // The count must rise above its value at the time of the call, so replies from an earlier run
    // of main prove nothing.
    const long before = replies();
    return wait_until([&] { return replies() > before; }, timeout_s);
}

// relayprog appends to this file across starts, so a test that wants the calls of one start must
// empty it first.
std::string UpdaterRun::relayprog_calls() const { return read_host_file(run_root_path_ + "/var/tmp/relayprog_called"); }
