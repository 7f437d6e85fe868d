// updater_test_support.h - what the updater's tests share: parameter
// databases built to order, SQL queries on a root's files, the project's
// own update script, and the updater program run against the simulator.
#pragma once

#include "panel_fixture.h"
#include "temp_root.h"

#include <array>
#include <string>
#include <sys/types.h>
#include <vector>

// A parameter database in main's layout. Parameters 1 to `last`, oven type 1,
// each with an Italian name "P<n>" (and an English one); DEFAULT_VALUE and
// SET_VALUE = n, except: every n ending in 3 is an absolute temperature
// (DEC 0x08) with the default 20 + n % 50, every n ending in 9 a temperature
// difference (DEC 0x20) with the default 10; P76, P46, P47, P218 and P235
// take the values below.
struct ParamDbSpec {
    int last = 300;
    int p76 = 1, p46 = 0, p47 = 0, p218 = 0, p235 = 101;
    bool overrides_table = true;
    bool washing_column = true;
    std::vector<std::array<int, 7>> overrides = {}; // INDICE, BOILER, GAS, MODELLO, NUMEROPAR, VALORE, LAVAGGIO
    bool inverter_table = true;
    std::vector<std::array<int, 3>> inverters = {}; // ID, TIPO, SET_VALUE
    bool fahrenheit_flags = false;             // the temperatures already converted (DEC 0x40, SET in °F)
};
void write_param_db(const std::string &host_file, const ParamDbSpec &spec);

// The default of parameter n in a built database.
int built_default(int n);

// One value of a query on a database file (the first column of the first
// row as text; "" when there is none, "error: ..." on an error).
std::string sql_value(const std::string &host_file, const std::string &query);
// Every row of a query, columns joined by '|', rows by '\n'.
std::string sql_rows(const std::string &host_file, const std::string &query);
// "ok" when the database passes PRAGMA integrity_check.
std::string integrity(const std::string &host_file);

// Runs scripts/make_update into `out` with the build's programs; the test
// fails when it does not succeed.
void make_update(const std::string &out, const std::string &arguments);

// Small files the tests put on sticks (in the build's own directory).
std::string test_file(const std::string &name, const std::string &content, bool executable = false);

// The updater run against the simulator in a root of its own: the stick's
// files go to media/sda1 (`stick insert` plugs it in), the program runs with
// the root's time scale, and everything it started (main included) is killed
// at the end.
class UpdaterRun {
public:
    explicit UpdaterRun(double time_scale = 2.0);
    ~UpdaterRun();
    UpdaterRun(const UpdaterRun &) = delete;
    UpdaterRun &operator=(const UpdaterRun &) = delete;

    PanelRun &panel() { return run_; }
    TempRoot &root() { return run_.root(); }
    std::string stick() const { return run_root_path_ + "/media/sda1"; }
    void insert_stick();
    void pull_stick();

    // Starts updater (the build's, unless the root's own is asked for) with
    // `env` added to its environment; the log of this start is output().
    void start(bool installed_program = false);
    std::vector<std::pair<std::string, std::string>> env;
    std::string output() const;
    bool running();
    // Waits for the program to end: its wait status, -1 on time-out.
    int wait_exit(double timeout_s = 120);
    // Waits for a text in this start's output.
    bool wait_output(const std::string &text, double timeout_s = 120);
    // Kills the program and everything it started (SIGKILL to its group).
    void kill_all();

    // A touch held at the portrait user-interface point (u, v) for `samples` samples.
    void tap_ui(int u, int v, int samples = 8);
    void confirm_left() { tap_ui(120, 630); }  // START UPDATE, OVERWRITE, NO
    void confirm_right() { tap_ui(360, 630); } // NO UPDATE, APPEND, ERASE
    // A portrait screenshot into the build's screenshots/updater/NAME.png.
    void screenshot(const std::string &name);

    // Whether main (started by the updater) runs: the relay board answers it.
    bool main_talks(double timeout_s = 60);
    std::string relayprog_calls() const;

private:
    PanelRun run_;
    std::string run_root_path_;
    pid_t pid_ = -1;
    int status_ = 0;
    bool reaped_ = true;
    int starts_ = 0;
};
