// temp_root.cpp - temporary board roots for tests.
#include "temp_root.h"

#include "platform/board_path.h"
#include "platform/clock.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef PANEL_TEMPLATE_ROOT
#error "PANEL_TEMPLATE_ROOT must name the default installation's template"
#endif

// Gives each test its own copy of the default installation and helpers to reach the files, devices
// and database in it. The constructor makes the directory, notes it in path_ and copies the
// template there; the file, device and database helpers find it through host(), and the destructor
// removes it. Copying and removal go through run_command, where -1 stands for a failed system() or
// a shell ended by a signal, so any nonzero result means failure.
int run_command(const std::string &command_line)
{
    const int status = std::system(command_line.c_str());
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TempRoot::TempRoot()
{
    // mkdtemp overwrites the X characters in place, so this has to be a writable array.
    char pattern[] = "/tmp/panel-XXXXXX";
    const char *dir = mkdtemp(pattern);
    if (!dir) {
        ADD_FAILURE() << "mkdtemp failed";
        return;
    }
    path_ = dir;
    // The "/." copies the template's contents, dot files included, into the existing directory
    // instead of nesting the template inside it.
    const std::string copy = std::string("cp -a '") + PANEL_TEMPLATE_ROOT + "/.' '" + path_ + "/'";
    if (run_command(copy) != 0)
        ADD_FAILURE() << "cannot copy the default installation from " << PANEL_TEMPLATE_ROOT;
}

TempRoot::~TempRoot()
{
    // rm -rf runs only on a path with the constructor's prefix; after a failed mkdtemp path_ is
    // empty and nothing is removed.
    if (!path_.empty() && path_.rfind("/tmp/panel-", 0) == 0)
        (void)run_command("rm -rf '" + path_ + "'");
}

DeviceStandin *TempRoot::device(const std::string &board) const
{
    DeviceStandin *rec = dev_map_standin(host(board));
    EXPECT_NE(rec, nullptr) << "no device stand-in at " << board;
    return rec;
}

void TempRoot::use_in_process() const
{
    setenv("PANEL_ROOT", path_.c_str(), 1);
    board_path_reload();
    clock_reload();
}

bool TempRoot::exists(const std::string &board) const
{
    struct stat st {};
    return lstat(host(board).c_str(), &st) == 0;
}

std::string TempRoot::read_file(const std::string &board) const
{
    // A file that cannot be opened reads as an empty string; exists() tells the two apart.
    std::ifstream in(host(board), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void TempRoot::write_file(const std::string &board, const std::string &content) const
{
    std::ofstream out(host(board), std::ios::binary | std::ios::trunc);
    out << content;
}

void TempRoot::set_parameter(int number, int value) const
{
    sqlite3 *db = nullptr;
    const std::string file = host("/database/parametri.db");
    // Without the create flag a missing database fails here instead of appearing as a new empty
    // file.
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK) << file;
    sqlite3_stmt *stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "UPDATE PARAMETRI SET SET_VALUE = ?1 WHERE NUMERO = ?2", -1, &stmt, nullptr),
              SQLITE_OK);
    sqlite3_bind_int(stmt, 1, value);
    sqlite3_bind_int(stmt, 2, number);
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
    // An UPDATE that matches no row still ends in SQLITE_DONE, so only the change count reveals an
    // unknown number.
    EXPECT_EQ(sqlite3_changes(db), 1) << "no parameter " << number;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}
