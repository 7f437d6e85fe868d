// User recipes to the simulator's USB stick and back in an SQL dump, with
// this process running the jobs as main would; stick faults during the
// export; a dump whose checksum list does not match.
#include "data/job_files.h"
#include "data/language_tables.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/recipe_lists.h"
#include "data/recipe_transfer.h"
#include "data/usb_stick.h"
#include "frame/program_frame.h"
#include "panel_fixture.h"
#include "screen/page_vars.h"
#include "screens/recipe_lists.h"
#include "statemachine/job_pages.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>

namespace {

// Gives the first column of the query's first row, or -1 when the file does not open, the SQL does
// not compile or no row comes back. A real COUNT(*) is 0 or more, so -1 cannot pass for one. The
// read-only open also keeps a missing file from being created empty by the check itself.
long long count(const std::string &file, const std::string &sql)
{
    sqlite3 *db = nullptr;
    long long v = -1;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            v = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
    }
    // Reached after a failed open too: SQLite can hand out a handle even then, and closing a null
    // one does nothing.
    sqlite3_close(db);
    return v;
}

// Runs the jobs without a main process: the test calls the start functions itself and collects the
// child through job_status(), reading the page and slot globals in between.
class RecipeTransfer : public ::testing::Test {
protected:
    RecipeTransfer() : run(options())
    {
        run.root().use_in_process();
        saved_path = std::getenv("PATH");
        // The root's own /usr/bin goes first, so its commands win over the system's. The
        // environment belongs to the whole process, hence the destructor puts the old value back.
        setenv("PATH", (run.root().host("/usr/bin") + ":" + saved_path).c_str(), 1);
        md5create_ok = 1;
        load_language_list();
        current_language = 0;
        load_string_table();
        load_parameters();
    }
    ~RecipeTransfer() override { setenv("PATH", saved_path.c_str(), 1); }
    static PanelOptions options()
    {
        PanelOptions o;
        o.start_main = false;
        return o;
    }
    // Blocks until the job's child ends and collects it, so it works once per started job. A
    // result of -1 means no job, a failed wait or a death by signal; 0 and up is the child's own
    // exit code.
    int job_status()
    {
        int status = 0;
        if (job_pid <= 0 || waitpid(job_pid, &status, 0) != job_pid || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }
    std::string user() { return run.root().host("/database/utente.db"); }
    PanelRun run;
    std::string saved_path;
};

} // namespace

TEST_F(RecipeTransfer, ExportTheMarkedThenImportADump)
{
    export_recipes_usb();
    EXPECT_EQ(screen_code, SCREEN_JOB_DONE_RECIPES) << "no stick";
    run.sim_ok("stick insert");
    read_recipe_db(RECIPE_OP_LIST_USER);
    const int rows = db_row_count;
    // With two rows or more, exporting one marked recipe differs from exporting the whole book.
    ASSERT_GE(rows, 2);
    recipe_marks.fill(0);
    marked_count = 0;
    export_recipes_usb();
    EXPECT_EQ(screen_code, SCREEN_JOB_DONE_RECIPES) << "nothing marked";
    EXPECT_EQ(std::u16string(text_slots[1].data()), std::u16string(string_table[419].data()));

    recipe_marks[0] = 1;
    marked_count = 1;
    export_recipes_usb();
    ASSERT_EQ(screen_code, SCREEN_JOB_WAIT);
    EXPECT_EQ(usb_job_count, 1);
    ASSERT_EQ(job_status(), 0) << run.main_output();
    const std::string copy = run.root().host("/media/sda1/utente_copy.db");
    // RICETTA>0 leaves recipe number 0 out of the count.
    EXPECT_EQ(count(copy, "SELECT COUNT(*) FROM LINGUA_RICETTA WHERE ID_LINGUA='EN' AND RICETTA>0"), 1);
    EXPECT_EQ(run_command("cd '" + run.root().host("/media/sda1") + "' && md5sum -c --status utente_copy.md5"), 0)
        << "a checksum list md5sum reads";
    EXPECT_FALSE(run.root().exists("/var/tmp/utente_copy.db"));

    // Full and pulled sticks fail the export and leave the earlier one.
    const std::string earlier = run.root().read_file("/media/sda1/utente_copy.db");
    recipe_marks.fill(1);
    marked_count = static_cast<std::uint16_t>(rows);
    for (const char *fault : {"stick full 2000", "stick pull-at 3000"}) {
        SCOPED_TRACE(fault);
        run.sim_ok(fault);
        export_recipes_usb();
        // Exactly 1 shows that a child was started and reported failure itself; a refused start or
        // a crash would give -1.
        EXPECT_EQ(job_status(), 1);
        EXPECT_TRUE(run.root().exists(RECIPE_ERROR_MARKER));
        EXPECT_EQ(run.root().read_file("/media/sda1/utente_copy.db"), earlier);
    }
    EXPECT_TRUE(wait_until([&] { return run.sim_ok("stick state") == "out"; }, 60));
    run.sim_ok("stick insert");
    run.sim_ok("stick roomy");

    // A dump with its list: imported with fresh numbers.
    const long long before = count(user(), "SELECT COUNT(*) FROM RICETTA");
    run.root().write_file("/media/sda1/utexport.sql",
                          "> TOTAL 1\r\nINSERT INTO \"RICETTA\" VALUES ('#nr', 9, 0, 'N');\r\n"
                          "INSERT INTO \"LINGUA_RICETTA\" VALUES ('IT', '#nr', #'Stick recipe');\r\n"
                          "INSERT INTO \"FASE\" VALUES ('#nr', 1, 1, 200, 0, 0, 15, 3, 0);\r\n\r\n");
    // The sed step ends the list's line with CR LF, so the import has to accept that form as well.
    ASSERT_EQ(run_command("cd '" + run.root().host("/media/sda1") + "' && md5sum utexport.sql | sed 's/$/\\r/' > utexport.md5"), 0);
    // Both bits are expected because the copy exported earlier still lies beside the dump.
    EXPECT_EQ(probe_import_source(), IMPORT_SOURCE_SQL | IMPORT_SOURCE_COPY);
    unmount_usb();
    import_recipes_sql();
    ASSERT_EQ(screen_code, SCREEN_JOB_WAIT);
    ASSERT_EQ(job_status(), 0) << run.main_output();
    EXPECT_EQ(count(user(), "SELECT COUNT(*) FROM RICETTA"), before + 1);
    // The dump's row says 'IT' and carries a # before the name, yet the recipe is looked up under
    // 'EN' with the plain name: the import has to adapt both.
    EXPECT_EQ(count(user(), "SELECT COUNT(*) FROM LINGUA_RICETTA WHERE NOME='Stick recipe' AND ID_LINGUA='EN'"), 1);

    // A dump that does not match its list is not run.
    run.root().write_file("/media/sda1/utexport.sql",
                          "INSERT INTO \"RICETTA\" VALUES ('#nr', 9, 0, 'N');\r\n");
    // Only the dump was rewritten; utexport.md5 still holds the sum of the previous one.
    import_recipes_sql();
    EXPECT_EQ(screen_code, SCREEN_JOB_DONE_RECIPES);
    EXPECT_EQ(std::u16string(text_slots[1].data()), std::u16string(string_table[378].data()));
    // Still before + 1, the recipe from the first dump, so the refused one added nothing.
    EXPECT_EQ(count(user(), "SELECT COUNT(*) FROM RICETTA"), before + 1);
}
