// The background jobs end to end, as one table of scenarios: each job
// confirmed on its page of the real main, its wait page, and the result page
// it ends on - for a job that went through and for one that failed (no stick,
// a full stick, a stick pulled during the copy, a damaged file on it, an
// empty flash). The result page is checked by the texts main presents: this
// process draws the same message box with the default installation's texts
// and the two frames must agree. Screenshots under
// PANEL_SCREENSHOT_DIR/job_results.
#include "panel_fixture.h"
#include "scenario_table.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The second number of a pair is the one box_shows takes: 746 for results with two lines of text,
// 747 for the recipe result with four. RECIPES_DONE_SHORT and RECIPES_DONE therefore share 72 and
// differ only there. EXPORT_DONE is expected after a failed service export; a good one returns to
// DISPLAY_EXPORT without a box, so the archive on the stick is its proof.
constexpr ScreenShown RECIPE_MANAGEMENT{70, 721}, EXPORT_CHOICE{112, 785}, RECIPES_DONE_SHORT{72, 746},
    RECIPES_DONE{72, 747}, PARAMETERS_DONE{85, 746}, VERSIONS{39, 724}, VERSIONS_DONE{80, 746},
    ALARM_LOG{90, 744}, ALARMS_DONE{102, 746}, DISPLAY_EXPORT{77, 721}, EXPORT_DONE{96, 746}, HACCP_MENU{75, 720},
    HACCP_DONE{74, 746}, WAIT{73, 746};
// The recipe export choice's select-all and export buttons; the parameter
// list's import and export; the versions page's update and restore.
constexpr int SELECT_ALL_X = 635, EXPORT_X = 455, CHOICE_BAR_Y = 441;
constexpr int PARAM_IMPORT_X = 468, PARAM_EXPORT_X = 686, PARAM_BAR_Y = 445;
constexpr int UPDATE_X = 136, RESTORE_X = 400, VERSIONS_BAR_Y = 405;
constexpr const char *kStickParameters = "/media/sda1/CEM101/parametri.db";

// The first button of the job confirmation, as a technician answers it.
std::vector<Step> confirmed(ScreenShown result, const char *name, Effect effect, const char *what)
{
    // The turn has to come first and leaves the page at JOB_CONFIRM; the OK then answers with the
    // focused button. The effect hangs on that second step, so it is judged with the result page
    // on screen.
    return {turn(-1, JOB_CONFIRM, "yes_focused"), with(key(Do::ok, 0, result, name), std::move(effect), what)};
}
// The same for a job that runs its child: the wait page comes before the result.
std::vector<Step> waited(ScreenShown result, const char *name, Effect effect, const char *what)
{
    // The wait page has no step of its own: the OK step expects the result page, and traced_after
    // looks for the wait page in the trace. both() asks for that and for the job's own effect in
    // the same step.
    return confirmed(result, name, both(traced_after(JOB_CONFIRM, WAIT), std::move(effect)), what);
}

// A failed command is a fatal failure, but ASSERT_EQ returns only from this function. The caller
// goes on with its next line, so later commands still run in a test already marked as failed.
void shell(const std::string &command) { ASSERT_EQ(run_command(command), 0) << command; }

// A file on the stick with its checksum list (CR LF, as the stick's lists are).
void on_stick(PanelRun &run, const std::string &name, const std::string &content, const std::string &list)
{
    shell("mkdir -p '" + run.root().host("/media/sda1") + "'");
    run.root().write_file("/media/sda1/" + name, content);
    // The cd keeps the host's path out of the list: md5sum writes the bare name, and sed puts a CR
    // before the line feed. The sum is taken from the bytes just written, so the list matches even
    // content that is meant to be unusable.
    shell("cd '" + run.root().host("/media/sda1") + "' && md5sum '" + name + "' | sed 's/$/\\r/' > '" + list + "'");
}

std::string user_recipes(PanelRun &run)
{
    // Counted in the panel's own database at the moment of the check: English names of recipes
    // numbered above 0. std::stoi throws on an answer that is empty or no number, so such an
    // answer cannot pass as a count.
    const int n = std::stoi(db_value(run, "/database/utente.db",
                                     "SELECT COUNT(*) FROM LINGUA_RICETTA WHERE RICETTA>0 AND ID_LINGUA='EN'"));
    char text[16];
    // At least two digits: 7 gives "07" and 123 stays "123". none() gives the same form for zero.
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

// The recipe jobs' result: two lines, the count of recipes, the advice.
Effect recipes_box(int first, int last, std::function<std::string(PanelRun &)> count)
{
    // count is copied into the effect and called only when the box is compared. The table is built
    // before a scenario's panel runs, so a number worked out here would have no database to come
    // from and could not follow what the job changed.
    return box_shows(747, [first, last, count](PanelRun &run) {
        return std::array<BoxLine, 4>{line(first), line(359, count(run)), line(0), line(last)};
    });
}
std::string none(PanelRun &) { return "00"; }

bool stick_has(PanelRun &run, const std::string &board_file) { return run.root().exists(board_file); }

bool serial_folder_holds_a_log(PanelRun &run)
{
    // With the error code the iterator does not throw on an absent folder; it equals the end
    // iterator, the loop is skipped and the answer is false.
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(run.root().host("/media/sda1/KV000001"), ec))
        if (e.path().filename().string().rfind("haccp", 0) == 0)
            return true;
    return false;
}

// A cooking log whose first record is of an earlier day: the start-up's
// check finds it due, and P187 = 3 keeps it until it is exported.
void old_cooking_log(TempRoot &root)
{
    // Two heading lines come first, so the first record is the third line. A record has nine
    // tab-separated fields and ends in CR LF; for i = 7 it is 15/03/2026, 10:07, Manual, 1, 7,
    // 180, 20, M, 1.
    std::string log = "Cooking log\r\nDate\tTime\tRecipe\r\n";
    for (int i = 0; i < 40; ++i)
        log += "15/03/2026\t10:" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "\tManual\t1\t" +
               std::to_string(i) + "\t180\t20\tM\t1\r\n";
    shell("mkdir -p '" + root.host("/database/log") + "'");
    root.write_file("/database/log/haccp.csv", log);
}

const std::vector<Scenario> &scenarios()
{
    // Built at the first call and kept, so the range, the test names and the tests index the same
    // list. steps() takes groups, which lets confirmed() and waited() stand between plain key
    // presses. State carries over inside a scenario: a stick inserted, filled or damaged stays so
    // for the steps after it, so they cannot be reordered freely.
    static const std::vector<Scenario> all = {
        {"recipe_transfers",
         {},
         nullptr,
         steps({{tap(HOME_MACHINE_DATA_X, HOME_MACHINE_DATA_Y, MACHINE_DATA, "machine_data"),
                 tap(MACHINE_ROW_X, SUBMENU_ROW_Y, SUBMENU, "settings_submenu"),
                 tap(menu_x(2), menu_y(2), RECIPE_MANAGEMENT, "recipe_management"),
                 tap(MENU_ITEM_X, MENU_SECOND_Y, JOB_CONFIRM, "import_asked")},
                confirmed(RECIPES_DONE_SHORT, "import_without_a_stick", box_shows(746, {line(360), line(361)}),
                          "no USB stick"),
                {key(Do::ok, 0, RECIPE_MANAGEMENT, "answered"),
                 call(
                     [](PanelRun &run) {
                         // The checksum list is made from these very bytes and agrees with them,
                         // so the copy is wrong by its content alone. The refusal is asked for
                         // with confirmed() and not waited(), so no wait page is looked for.
                         on_stick(run, "utente_copy.db", "not a database, a damaged file", "utente_copy.md5");
                         run.sim_ok("stick insert");
                     },
                     RECIPE_MANAGEMENT, "a_damaged_copy_on_the_stick"),
                 tap(MENU_ITEM_X, MENU_SECOND_Y, JOB_CONFIRM, "import_asked_again")},
                confirmed(RECIPES_DONE_SHORT, "the_damaged_copy_refused", box_shows(746, {line(378), line(0)}),
                          "the copy does not check"),
                {key(Do::ok, 0, RECIPE_MANAGEMENT, "answered_again"),
                 call(
                     [](PanelRun &run) {
                         // With the copy deleted, the dump is the recipe file left to import. The
                         // copy's checksum list stays behind.
                         shell("rm -f '" + run.root().host("/media/sda1/utente_copy.db") + "'");
                         // The checksum matches here too, but the INSERT names a table that does
                         // not exist, so the statement fails while the job runs. That is why the
                         // wait page is expected first and the result counts "00" recipes.
                         on_stick(run, "utexport.sql", "> TOTAL 1\r\nINSERT INTO \"NO_SUCH_TABLE\" VALUES (1);\r\n\r\n",
                                  "utexport.md5");
                     },
                     RECIPE_MANAGEMENT, "a_dump_that_cannot_be_run"),
                 tap(MENU_ITEM_X, MENU_SECOND_Y, JOB_CONFIRM, "import_of_the_dump_asked")},
                waited(RECIPES_DONE, "the_dump_failed", recipes_box(455, 456, none), "the import failed, nothing imported"),
                {key(Do::ok, 0, RECIPE_MANAGEMENT, "back_to_the_menu"),
                 tap(MENU_ITEM_X, MENU_FIRST_Y, EXPORT_CHOICE, "export_choice"),
                 tap(SELECT_ALL_X, CHOICE_BAR_Y, EXPORT_CHOICE, "all_marked"),
                 sim("stick full 2000", EXPORT_CHOICE, "the_stick_nearly_full"),
                 tap(EXPORT_X, CHOICE_BAR_Y, JOB_CONFIRM, "export_asked")},
                waited(RECIPES_DONE, "export_to_a_full_stick", recipes_box(455, 456, user_recipes), "the export failed"),
                {key(Do::ok, 0, RECIPE_MANAGEMENT, "failure_answered"),
                 sim("stick roomy", RECIPE_MANAGEMENT, "room_on_the_stick"),
                 tap(MENU_ITEM_X, MENU_FIRST_Y, EXPORT_CHOICE, "export_choice_again"),
                 tap(SELECT_ALL_X, CHOICE_BAR_Y, EXPORT_CHOICE, "all_marked_again"),
                 tap(EXPORT_X, CHOICE_BAR_Y, JOB_CONFIRM, "export_asked_again")},
                waited(RECIPES_DONE, "exported", both(recipes_box(355, 356, user_recipes),
                                                      [](PanelRun &run) {
                                                          // The damaged utente_copy.db was deleted earlier in
                                                          // the scenario, so the file found here cannot be
                                                          // that one. The count in the box is compared with
                                                          // the panel's database, not with the stick.
                                                          return stick_has(run, "/media/sda1/utente_copy.db");
                                                      }),
                       "every recipe on the stick and said so"),
                {key(Do::ok, 0, RECIPE_MANAGEMENT, "done")}})},
        {"parameter_transfers",
         {},
         nullptr,
         steps({{key(Do::board, KEY_SETTINGS, KEYBOARD, "settings_key")},
                typed("1111", SETTINGS, "settings"),
                {tap(menu_x(1), menu_y(1), PARAMETERS, "parameter_list"),
                 tap(PARAM_EXPORT_X, PARAM_BAR_Y, JOB_CONFIRM, "export_asked")},
                confirmed(PARAMETERS_DONE, "export_without_a_stick", box_shows(746, {line(360), line(361)}),
                          "no USB stick"),
                {key(Do::ok, 0, PARAMETERS, "answered"), sim("stick insert", PARAMETERS, "stick_in"),
                 sim("stick full 2000", PARAMETERS, "the_stick_nearly_full"),
                 tap(PARAM_EXPORT_X, PARAM_BAR_Y, JOB_CONFIRM, "export_asked_again")},
                waited(PARAMETERS_DONE, "export_to_a_full_stick", box_shows(746, {line(455), line(456)}),
                       "the export failed"),
                {key(Do::ok, 0, PARAMETERS, "failure_answered"), sim("stick roomy", PARAMETERS, "room_on_the_stick"),
                 tap(PARAM_EXPORT_X, PARAM_BAR_Y, JOB_CONFIRM, "export_asked_a_third_time")},
                waited(PARAMETERS_DONE, "exported", both(box_shows(746, {line(457), line(459)}),
                                                         [](PanelRun &run) { return stick_has(run, kStickParameters); }),
                       "the parameters on the stick and said so"),
                {key(Do::ok, 0, PARAMETERS, "export_answered"),
                 call(
                     [](PanelRun &run) {
                         const std::string file = run.root().host(kStickParameters);
                         // The good export is set aside before it is overwritten, and a later step
                         // moves it back for the import that must succeed. This needs the export
                         // above to have gone through.
                         shell("cp '" + file + "' '" + file + ".good'");
                         // Text in place of a database, under the right name: the file is there to
                         // be found, so the failure is expected after the wait page and not as a
                         // missing stick.
                         run.root().write_file(kStickParameters, "a damaged file, no database");
                     },
                     PARAMETERS, "the_file_on_the_stick_damaged"),
                 tap(PARAM_IMPORT_X, PARAM_BAR_Y, JOB_CONFIRM, "import_asked")},
                waited(PARAMETERS_DONE, "the_damaged_file_failed", box_shows(746, {line(455), line(456)}),
                       "the import failed"),
                {key(Do::ok, 0, PARAMETERS, "import_failure_answered"),
                 call(
                     [](PanelRun &run) {
                         const std::string file = run.root().host(kStickParameters);
                         shell("mv '" + file + ".good' '" + file + "'");
                         // Changed in the stick's file and not in the panel's database, so the
                         // value has to travel through the import to reach the panel.
                         shell("sqlite3 '" + file + "' 'UPDATE PARAMETRI SET SET_VALUE=1 WHERE NUMERO=141'");
                     },
                     PARAMETERS, "the_panel_lock_set_in_the_file"),
                 tap(PARAM_IMPORT_X, PARAM_BAR_Y, JOB_CONFIRM, "import_asked_again")},
                waited(PARAMETERS_DONE, "imported",
                       both(box_shows(746, {line(458), line(459)}),
                            [](PanelRun &run) {
                                // Asks the panel's database, so a job that merely reports success
                                // does not pass. db_value answers with text, hence the comparison
                                // with "1".
                                return db_value(run, "/database/parametri.db",
                                                "SELECT SET_VALUE FROM PARAMETRI WHERE NUMERO=141") == "1";
                            }),
                       "the file's parameters installed and said so"),
                {key(Do::ok, 0, PARAMETERS, "import_answered"), key(Do::board, KEY_BACK, SETTINGS, "settings_menu"),
                 key(Do::board, KEY_BACK, MACHINE_DATA, "machine_data"), key(Do::board, KEY_BACK, HOME, "home"),
                 // The parameters read again: the imported lock holds at once.
                 tap(HOME_MANUAL_X, HOME_LOWER_Y, {82, 746}, "the_panel_locked_by_the_imported_parameter")}})},
        {"versions_alarm_log_and_service_export",
         {},
         nullptr,
         steps({{key(Do::board, KEY_SETTINGS, KEYBOARD, "settings_key")},
                typed("4444", SETTINGS, "technician_settings"),
                {tap(menu_x(2), menu_y(2), VERSIONS, "versions"),
                 tap(RESTORE_X, VERSIONS_BAR_Y, JOB_CONFIRM, "restore_asked")},
                waited(VERSIONS_DONE, "restore_from_an_empty_flash",
                       box_shows(746, {line(398), line(0, "NO DATA")}), "the restore failed"),
                {key(Do::ok, 0, VERSIONS, "answered"),
                 call(
                     [](PanelRun &run) {
                         // A backup of the databases as they are, as the hourly backup leaves it.
                         const std::string flash = run.root().host("/media/mtdblock3");
                         // The first restore had to meet an empty flash, so the archives are made
                         // only now: parametri.tar.gz, conf_macchina.tar.gz and utente.tar.gz. The
                         // cd makes tar store the bare file name, such as utente.db, without the
                         // host's folders.
                         for (const char *name : {"parametri", "conf_macchina", "utente"})
                             shell("cd '" + run.root().host("/database") + "' && tar -czf '" + flash + "/" + name +
                                   ".tar.gz' " + name + ".db");
                     },
                     VERSIONS, "a_backup_on_the_flash"),
                 tap(RESTORE_X, VERSIONS_BAR_Y, JOB_CONFIRM, "restore_asked_again")},
                waited(VERSIONS_DONE, "restored", box_shows(746, {line(442), line(443)}), "restored and said so"),
                {key(Do::ok, 0, VERSIONS, "restore_answered"),
                 tap(UPDATE_X, VERSIONS_BAR_Y, JOB_CONFIRM, "update_asked")},
                confirmed(VERSIONS_DONE, "update_without_a_stick", box_shows(746, {line(360), line(361)}),
                          "no USB stick"),
                {key(Do::ok, 0, VERSIONS, "update_answered"), key(Do::board, KEY_BACK, SETTINGS, "settings_menu"),
                 tap(menu_x(7), menu_y(7), ALARM_LOG, "alarm_log"),
                 tap(MENU_ITEM_X, 375, {33, 707}, "deletion_asked"), turn(-1, {33, 707}, "yes_focused"),
                 with(key(Do::ok, 0, ALARMS_DONE, "alarm_log_deleted"),
                      both(traced_after({33, 707}, WAIT),
                           both(box_shows(746, {line(561), line(562)}),
                                [](PanelRun &run) { return !run.root().exists("/database/log/logallarmi.db"); })),
                      "the log gone and said so"),
                 key(Do::ok, 0, ALARM_LOG, "deletion_answered"), key(Do::board, KEY_BACK, SETTINGS, "settings_again"),
                 tap(menu_x(8), menu_y(8), DISPLAY_EXPORT, "display_and_export"),
                 tap(MENU_ITEM_X, MENU_FIRST_Y, JOB_CONFIRM, "service_export_asked")},
                confirmed(EXPORT_DONE, "service_export_without_a_stick", box_shows(746, {line(360), line(361)}),
                          "no USB stick"),
                {key(Do::ok, 0, DISPLAY_EXPORT, "answered_without_a_stick"),
                 sim("stick insert", DISPLAY_EXPORT, "stick_in"),
                 sim("stick pull-at 100", DISPLAY_EXPORT, "the_stick_to_be_pulled"),
                 tap(MENU_ITEM_X, MENU_FIRST_Y, JOB_CONFIRM, "service_export_asked_again")},
                waited(EXPORT_DONE, "stick_pulled_during_the_export", box_shows(746, {line(455), line(456)}),
                       "the export failed"),
                {key(Do::ok, 0, DISPLAY_EXPORT, "failure_answered"),
                 call(
                     [](PanelRun &run) {
                         // The pull has to be over before the stick goes in again, or the insert
                         // would meet a stick that still counts as present. If "out" does not come
                         // in time, the ASSERT leaves this lambda and the insert is not sent.
                         ASSERT_TRUE(wait_until([&] { return run.sim_ok("stick state") == "out"; }, 60));
                         run.sim_ok("stick insert");
                         run.sim_ok("stick roomy");
                     },
                     DISPLAY_EXPORT, "stick_in_again"),
                 tap(MENU_ITEM_X, MENU_FIRST_Y, JOB_CONFIRM, "service_export_asked_a_third_time")},
                waited(DISPLAY_EXPORT, "exported_back_to_the_menu",
                       [](PanelRun &run) { return stick_has(run, "/media/sda1/Export_KV000001.tar.gz"); },
                       "the archive on the stick")})},
        {"haccp_exports",
         {{187, 3}},
         old_cooking_log,
         steps({{tap(HOME_MACHINE_DATA_X, HOME_MACHINE_DATA_Y, MACHINE_DATA, "machine_data"),
                 tap(MACHINE_ROW_X, SUBMENU_ROW_Y, SUBMENU, "settings_submenu"),
                 tap(menu_x(1), menu_y(1), HACCP_MENU, "haccp_menu"),
                 tap(MENU_ITEM_X, MENU_FIRST_Y, JOB_CONFIRM, "export_asked")},
                confirmed(HACCP_DONE, "export_without_a_stick", box_shows(746, {line(360), line(361)}),
                          "no USB stick"),
                {key(Do::ok, 0, HACCP_MENU, "answered"), sim("stick insert", HACCP_MENU, "stick_in"),
                 sim("stick full 100", HACCP_MENU, "the_stick_nearly_full"),
                 tap(MENU_ITEM_X, MENU_FIRST_Y, JOB_CONFIRM, "export_asked_again")},
                waited(HACCP_DONE, "export_to_a_full_stick",
                       both(box_shows(746, {line(455), line(456)}),
                            [](PanelRun &run) { return run.root().exists("/database/log/haccp.csv"); }),
                       "the export failed and the log stays"),
                {key(Do::ok, 0, HACCP_MENU, "failure_answered"), sim("stick roomy", HACCP_MENU, "room_on_the_stick"),
                 tap(MENU_ITEM_X, MENU_FIRST_Y, JOB_CONFIRM, "export_asked_a_third_time")},
                waited(HACCP_DONE, "exported", both(box_shows(746, {line(375), line(376)}), serial_folder_holds_a_log),
                       "the log on the stick and said so"),
                {key(Do::ok, 0, HACCP_MENU, "export_answered"),
                 tap(MENU_ITEM_X, MENU_SECOND_Y, JOB_CONFIRM, "archive_export_asked")},
                waited(HACCP_DONE, "archives_exported", box_shows(746, {line(375), line(376)}),
                       "the archives on the stick and said so"),
                {key(Do::ok, 0, HACCP_MENU, "archive_export_answered")}})},
    };
    return all;
}

// The parameter is an index into scenarios() and not a Scenario, so gtest has a plain number to
// copy and print.
class JobResults : public ::testing::TestWithParam<std::size_t> {};

} // namespace

TEST_P(JobResults, Scenario) { run_scenario(scenarios()[GetParam()], "job_results"); }

// The range is half open: four scenarios give the indices 0 to 3, and an entry added to the table
// gets its test without a change here. Test names read like
// Table/JobResults.Scenario/haccp_exports, which is the form a filter needs.
INSTANTIATE_TEST_SUITE_P(Table, JobResults, ::testing::Range<std::size_t>(0, scenarios().size()),
                         [](const ::testing::TestParamInfo<std::size_t> &info) {
                             // gtest accepts letters, digits and underscores here and wants no
                             // name twice, so a scenario's name has to keep to that; a space in it
                             // would stop the run at registration.
                             std::string name = scenarios()[info.param].name;
                             return name;
                         });
