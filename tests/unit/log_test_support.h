// log_test_support.h - a temporary root for the log tests, the record state
// the writers read set to known values, and helpers to read logs back, to
// plug a stick into the root and to limit the space of a stand-in storage.
#pragma once

#include "control/alarm_detect.h"
#include "control/board_status.h"
#include "control/control_timers.h"
#include "control/cycle_state.h"
#include "control/descaling.h"
#include "control/phase_scan.h"
#include "control/tick_service.h"
#include "control/tray_timers.h"
#include "data/alarm_log.h"
#include "data/haccp_log.h"
#include "data/haccp_rotation.h"
#include "data/language_tables.h"
#include "data/machine_state.h"
#include "data/nameplate.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/working_recipe.h"
#include "frame/wide_text.h"
#include "platform/device.h"
#include "screen/page_vars.h"
#include "screens/clock_fields.h"
#include "statemachine/job_pages.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"
#include "temp_root.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

inline void log_set_param(int number, int value) { param_values[static_cast<std::size_t>(number - 1)] = static_cast<std::int16_t>(value); }

inline void set_recipe_name(const char16_t *name)
{
    working_recipe.recipe_name.fill(0);
    for (std::size_t i = 0; i < working_recipe.recipe_name.size() && name[i] != 0; ++i)
        working_recipe.recipe_name[i] = name[i];
}

// The lines of a file without their "\r\n"; `crlf` false when a line lacks it.
inline std::vector<std::string> file_lines(const std::string &host_file, bool *crlf = nullptr)
{
    std::ifstream in(host_file, std::ios::binary);
    std::vector<std::string> out;
    std::string line;
    if (crlf)
        *crlf = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        else if (crlf)
            *crlf = false;
        out.push_back(line);
    }
    return out;
}

inline std::vector<std::string> tab_fields(const std::string &line)
{
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t'))
        out.push_back(field);
    if (!line.empty() && line.back() == '\t')
        out.push_back("");
    return out;
}

// Plugs the stick into the root as the simulator does: its files
// "media/sda1", its record "/dev/sda1".
inline DeviceStandin *plug_stick(const TempRoot &root)
{
    EXPECT_EQ(run_command("mkdir -p '" + root.path() + "/media/sda1'"), 0);
    EXPECT_TRUE(dev_create_standin(root.host("/dev/sda1"), DeviceKind::storage));
    return dev_map_standin(root.host("/dev/sda1"));
}

// A storage stand-in with `free_bytes` left of 64 MB.
inline void limit_storage(DeviceStandin *rec, std::int32_t mode, std::int32_t free_bytes)
{
    ASSERT_NE(rec, nullptr);
    rec->space_total = 64 * 1048576;
    rec->space_free = free_bytes;
    rec->mode = mode;
}

// Waits for the job child in job_pid; its exit code (-1 when it did not exit).
inline int wait_job()
{
    int status = 0;
    if (job_pid <= 0 || waitpid(job_pid, &status, 0) != job_pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The output and exit code of a shell command line.
inline int command_output(const std::string &command_line, std::string &output)
{
    output.clear();
    std::FILE *p = popen(command_line.c_str(), "r");
    if (!p)
        return -1;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        output.append(buffer, n);
    const int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The state the writers read, at known values: 15 March 2026, 10:30; a
// recipe "Roast beef" on phase 2 after 45 minutes; chamber 180, core 54.
inline void reset_log_world()
{
    param_values.fill(0);
    log_set_param(132, 1);
    machine_state = MachineStateRecord{};
    current_language = 0;
    clock_now = {15, 3, 26, 10, 30};
    working_recipe = RecipeBlock{};
    set_recipe_name(u"Roast beef");
    shown_phase = 2;
    cycle_elapsed_minutes = 45;
    chamber_temp = 180;
    core_temp = 54;
    boiler_temp = 98;
    board_inputs = INPUT_DOOR_CLOSED;
    operating_mode = 0;
    core_probe_in_use = 0;
    wash_phase = 0;
    wash_elapsed_ticks = 0;
    cycle_flags.fill(0);
    screen_code = SCREEN_MANUAL_COOKING;
    recipe_db_error = 0;
    recipe_db_rc = 0;
    alarm_word = 0;
    fs_total_mb = fs_free_mb = 0.0;
    level_probe_bits = 0;
    periodic_log_countdown = 0;
    haccp_space_state = 0;
    setup_state = 3;
    job_code = 0;
    job_pid = -1;
    serial_number.fill(0);
    wide_copy(serial_number, u"N.D.");
    model_code.fill(0);
    auto_steps = {};
    auto_step_index = 0;
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.use_in_process();
        reset_log_world();
    }
    std::string host(const std::string &board) const { return root.host(board); }
    std::vector<std::string> lines(const std::string &board, bool *crlf = nullptr) const
    {
        return file_lines(host(board), crlf);
    }
    TempRoot root;
};
