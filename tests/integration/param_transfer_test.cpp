// The parameter database to the simulator's USB stick and back, with this
// process running the jobs as main would: the export's clean copy, the
// import's merge and serial number, stick faults during the export, and stick
// content that must not reach anything but the intended files.
#include "data/language_tables.h"
#include "data/nameplate.h"
#include "data/param_store.h"
#include "data/param_transfer.h"
#include "data/usb_stick.h"
#include "panel_fixture.h"
#include "screen/page_vars.h"
#include "statemachine/job_pages.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>

namespace {

constexpr const char *kStickFile = "/media/sda1/CEM101/parametri.db";

long long query(const std::string &file, const std::string &sql)
{
    sqlite3 *db = nullptr;
    long long v = -99999;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            v = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return v;
}
std::string text(const std::string &file, const std::string &sql)
{
    sqlite3 *db = nullptr;
    std::string v = "(none)";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            v = sqlite3_column_text(s, 0) ? reinterpret_cast<const char *>(sqlite3_column_text(s, 0)) : "";
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return v;
}
bool exec(const std::string &file, const std::string &sql)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

class ParamTransfer : public ::testing::Test {
protected:
    ParamTransfer() : run(options())
    {
        run.root().use_in_process();
        load_language_list();
        current_language = 0;
        load_string_table();
        load_parameters();
        load_nameplate();
    }
    static PanelOptions options()
    {
        PanelOptions o;
        o.start_main = false;
        return o;
    }
    std::string host(const std::string &board) { return run.root().host(board); }
    std::string params() { return host("/database/parametri.db"); }
    // The job's child to its end; true when it left no failure marker.
    bool job_succeeded()
    {
        int status = 0;
        EXPECT_EQ(screen_code, SCREEN_JOB_WAIT);
        if (job_pid <= 0 || waitpid(job_pid, &status, 0) != job_pid)
            return false;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return !run.root().exists(PARAM_ERROR_MARKER);
    }
    std::u16string slot(int n) { return std::u16string(text_slots[static_cast<std::size_t>(n)].data()); }

    PanelRun run;
};

} // namespace

TEST_F(ParamTransfer, ExportChangeImportBack)
{
    // No stick: neither transfer starts, and the page says why.
    export_params_usb();
    EXPECT_EQ(screen_code, SCREEN_JOB_DONE_PARAMETERS);
    EXPECT_EQ(slot(1), u"USB stick not found");
    EXPECT_EQ(previous_screen, SCREEN_USER_PARAMETERS);

    run.sim_ok("stick insert");
    import_params_usb();
    EXPECT_EQ(screen_code, SCREEN_JOB_DONE_PARAMETERS) << "no file for this model yet";
    EXPECT_EQ(slot(1), std::u16string(string_table[453].data()));
    unmount_usb();

    ASSERT_TRUE(exec(params(), "UPDATE PARAMETRI SET SET_VALUE=191 WHERE NUMERO=14;"));
    export_params_usb();
    ASSERT_TRUE(job_succeeded()) << run.main_output();
    EXPECT_EQ(run.sim_ok("stick state").substr(0, 2), "in") << "released after the job";
    const std::string stick = host(kStickFile);
    EXPECT_EQ(text(stick, "SELECT MATRICOLA FROM DATI_TARGA WHERE MODELLO='CEM101'"), "") << "no serial on a stick";
    EXPECT_EQ(query(stick, "SELECT COUNT(*) FROM PASSWORD"), 0) << "no passwords on a stick";
    EXPECT_EQ(query(stick, "SELECT SET_VALUE FROM PARAMETRI WHERE NUMERO=14"), 191);
    EXPECT_EQ(query(params(), "SELECT COUNT(*) FROM PASSWORD"), 4) << "the oven keeps its own";
    EXPECT_FALSE(run.root().exists("/var/tmp/job_param_export"));

    // Another oven of the model: its own serial number and passwords; the
    // file was saved by older software (parameters 1 to 300, no overrides).
    ASSERT_TRUE(exec(stick, "DELETE FROM PARAMETRI WHERE NUMERO > 300; DELETE FROM LINGUA_PARAMETRI WHERE NUMERO > "
                            "300; DROP TABLE MOD_PARAMETRI; INSERT INTO PASSWORD VALUES (1, 'stick!');"));
    ASSERT_TRUE(exec(params(), "UPDATE PARAMETRI SET SET_VALUE=150 WHERE NUMERO=14; UPDATE PARAMETRI SET SET_VALUE=3 "
                               "WHERE NUMERO=305; UPDATE DATI_TARGA SET MATRICOLA='OVEN 2';"
                               "UPDATE PASSWORD SET PASSWD='own-1' WHERE NUMERO=1;"));
    load_nameplate();
    const long long overrides = query(params(), "SELECT COUNT(*) FROM MOD_PARAMETRI");
    import_params_usb();
    ASSERT_TRUE(job_succeeded()) << run.main_output();
    load_parameters();
    EXPECT_EQ(param_db_error, 0);
    EXPECT_EQ(param(14), 191) << "the file's value";
    EXPECT_EQ(param(305), 3) << "a parameter the file did not know comes from the installed database";
    EXPECT_EQ(param_row_count, PARAM_COUNT);
    EXPECT_EQ(query(params(), "SELECT COUNT(*) FROM MOD_PARAMETRI"), overrides);
    EXPECT_EQ(text(params(), "SELECT MATRICOLA FROM DATI_TARGA WHERE MODELLO='CEM101'"), "OVEN 2");
    EXPECT_EQ(text(params(), "SELECT PASSWD FROM PASSWORD WHERE NUMERO=1"), "own-1");
    EXPECT_FALSE(run.root().exists("/database/parametri.db.new"));

    // A file without a rating-plate row for this model: refused, nothing installed.
    ASSERT_TRUE(exec(stick, "UPDATE DATI_TARGA SET MODELLO='OTHER';"));
    const std::string installed = run.root().read_file("/database/parametri.db");
    import_params_usb();
    EXPECT_FALSE(job_succeeded());
    EXPECT_EQ(run.root().read_file("/database/parametri.db"), installed);
    // A file that is no database at all.
    run.root().write_file(kStickFile, "garbage, not a database");
    import_params_usb();
    EXPECT_FALSE(job_succeeded());
    EXPECT_EQ(run.root().read_file("/database/parametri.db"), installed);
}

TEST_F(ParamTransfer, StickFaultsAndHostileModelCodes)
{
    run.sim_ok("stick insert");
    export_params_usb();
    ASSERT_TRUE(job_succeeded());
    const std::string good_export = run.root().read_file(kStickFile);
    const std::string installed = run.root().read_file("/database/parametri.db");
    ASSERT_TRUE(exec(params(), "UPDATE PARAMETRI SET SET_VALUE=111 WHERE NUMERO=14;"));
    const std::string changed = run.root().read_file("/database/parametri.db");

    // Full, then pulled in the middle of the copy: failure, the earlier export
    // on the stick and the installed database as they were.
    for (const char *fault : {"stick full 4096", "stick pull-at 8192"}) {
        SCOPED_TRACE(fault);
        run.sim_ok(fault);
        export_params_usb();
        EXPECT_FALSE(job_succeeded());
        EXPECT_EQ(run.root().read_file("/database/parametri.db"), changed);
        EXPECT_EQ(run.root().read_file(kStickFile), good_export);
        EXPECT_FALSE(run.root().exists("/media/sda1/CEM101/parametri.db.new"));
    }
    EXPECT_TRUE(wait_until([&] { return run.sim_ok("stick state") == "out"; }, 60));
    run.sim_ok("stick insert");
    run.sim_ok("stick roomy");

    // Model codes that are not plain file names never name a path or a word
    // of a command: the export fails, the import finds no file.
    run.root().write_file("/var/tmp/marker", "untouched");
    run.root().write_file("/media/sda1/x/parametri.db", good_export);
    for (const char *model : {"..", "../x", "-rf", "a/b", "", "a\nb"}) {
        SCOPED_TRACE(std::string("model ") + model);
        model_code.fill(0);
        std::memcpy(model_code.data(), model, std::strlen(model));
        export_params_usb();
        EXPECT_FALSE(job_succeeded());
        import_params_usb();
        EXPECT_EQ(screen_code, SCREEN_JOB_DONE_PARAMETERS);
        unmount_usb();
        EXPECT_EQ(run.root().read_file("/var/tmp/marker"), "untouched");
        EXPECT_EQ(run.root().read_file("/database/parametri.db"), changed);
    }
    for (const char *model : {"a'b", "$(touch x)", "a b;c"}) {
        SCOPED_TRACE(std::string("model ") + model);
        model_code.fill(0);
        std::memcpy(model_code.data(), model, std::strlen(model));
        export_params_usb();
        EXPECT_TRUE(job_succeeded()) << "a plain name, however odd, is one folder";
        EXPECT_TRUE(run.root().exists(std::string("/media/sda1/") + model + "/parametri.db"));
        EXPECT_FALSE(run.root().exists("/var/tmp/x"));
    }
    (void)installed;
}
