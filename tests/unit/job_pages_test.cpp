// The job confirmation, the wait page and the job ends in a temporary root:
// the wait page watches a real child process, and each job's end reads the
// marker its child leaves before it names the outcome.
#include "control/board_keys.h"
#include "control/cycle_state.h"
#include "data/alarm_log.h"
#include "data/flash_backup.h"
#include "data/haccp_rotation.h"
#include "data/language_tables.h"
#include "data/machine_state.h"
#include "data/nameplate.h"
#include "data/param_store.h"
#include "data/param_transfer.h"
#include "data/recipe_copy_import.h"
#include "data/recipe_transfer.h"
#include "data/recipe_write.h"
#include "data/service_export.h"
#include "data/update_launch.h"
#include "fb_png.h"
#include "frame/device_helpers.h"
#include "frame/input_devices.h"
#include "frame/program_frame.h"
#include "frame/wide_text.h"
#include "screen/display.h"
#include "screen/fonts.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screen/text_draw.h"
#include "screens/home_page.h"
#include "screens/ui_text.h"
#include "statemachine/dialog_handlers.h"
#include "statemachine/job_pages.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"
#include "temp_root.h"
#include "ui_world.h"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Clears the touch, key, board key and encoder state, so a handler run next sees only what the
// test sets afterwards. The last input time and the present time both become 100, which makes the
// idle time zero; the time-out case of the confirmation test overrides the pair after calling
// this.
void no_input()
{
    touch_flags = 0;
    key_code = 0;
    key_flags = 0;
    board_key_code = board_key_repeat_code = board_key_repeat_flags = board_key_flags = 0;
    encoder_steps = 0;
    button_code = BUTTON_NONE;
    last_input_time = now_time = 100;
}
// Zone numbers count from 0, so zone 0 is a page's first button and zone 1 its second. All other
// input is cleared first, which leaves the touch as the one source a handler can react to.
void touch(int zone)
{
    no_input();
    touch_flags = INPUT_EVENT | INPUT_ACTIVE;
    button_code = static_cast<std::uint16_t>(zone);
}
// The key code and the short press travel in the repeat fields, while the plain flags say only
// that the key is released. A test that filled board_key_code instead would not be pressing the
// key in this way.
void press_back()
{
    no_input();
    board_key_repeat_code = BOARD_KEY_HOME;
    board_key_repeat_flags = BOARD_KEY_SHORT_PRESS;
    board_key_flags = INPUT_RELEASED;
}
// No zone is set here, so the button that gets answered is the one the page has in focus. That is
// why the confirmation cases state a focus for each input.
void ok_key()
{
    no_input();
    key_code = 1;
    key_flags = INPUT_EVENT;
}

// Gives each test its own temporary root and user interface state with no job running. Many of the
// values are globals that outlive a test, so SetUp writes the ones the job pages depend on instead
// of trusting their last value.
class JobPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.use_in_process();
        // As main's start-up makes it.
        (void)run_command("mkdir -p '" + root.host("/var/tmp/mnt/usb") + "'");
        // Parameter 74 is the idle limit of these pages: with 30 here, a last input at 0 and a
        // present time of 31 is a time-out.
        UiWorld::set_param(74, 30);
        // A pid of -1 means that no job child exists. With the countdown at 0 the first pass of
        // the wait page turns the spinner at once.
        job_pid = -1;
        wait_spinner_index = 0;
        wait_spinner_countdown = 0;
        no_input();
    }
    // Reaps a child still noted in job_pid, so that it cannot be met by the next test. The check
    // for a positive pid matters because waitpid takes 0 and -1 as "any child" of a wider set. The
    // wait blocks, so a test that leaves a child here has to make sure that it ends.
    void TearDown() override
    {
        if (job_pid > 0)
            waitpid(job_pid, nullptr, 0);
        job_pid = -1;
    }
    // The file is left empty: its presence alone is what turns an outcome into a failure in these
    // tests.
    void marker(const char *board_file) { root.write_file(board_file, ""); }
    void stick()
    {
        ASSERT_TRUE(dev_create_standin(root.host("/dev/sda1"), DeviceKind::storage));
        ASSERT_EQ(run_command("mkdir -p '" + root.host("/media/sda1") + "'"), 0);
    }
    // Declared before the world, so the root exists first and is removed last.
    TempRoot root;
    UiWorld world;
};

} // namespace

// Drives the wait page pass by pass against a real child held on a pipe. The countdown is set by
// hand where the tick service would lower it, so the test never waits for a real second.
TEST_F(JobPages, WaitPageTurnsItsSpinnerOnceASecondTakesNoInputAndEndsWithTheJob)
{
    // A job child that runs until the test lets it end.
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child must give up its own copy of the write end. With that copy open, its read
        // would never see the end of the pipe when the test closes the other one, and the child
        // would not finish.
        close(gate[1]);
        char c;
        (void)!read(gate[0], &c, 1);
        // _exit leaves without running the exit handlers or flushing the buffers copied from the
        // test process, which would otherwise print test output twice.
        _exit(0);
    }
    close(gate[0]);
    job_pid = child;
    job_code = JOB_EXPORT_PARAMETERS;
    screen_code = SCREEN_JOB_WAIT;

    // The countdown is 0, so this pass moves the index from 0 to 1, shows the matching mark and
    // starts the countdown again.
    handle_job_wait();
    EXPECT_EQ(wait_spinner_index, 1);
    EXPECT_EQ(narrow(text_slots[2]), "-");
    EXPECT_EQ(wait_spinner_countdown, WAIT_SPINNER_TICKS);
    EXPECT_EQ(current_page, 746);
    // Until the tick service has counted its second down, the mark stays.
    wait_spinner_countdown = 4;
    // With 4 ticks left the pass changes nothing, and the index stays at 1.
    handle_job_wait();
    EXPECT_EQ(wait_spinner_index, 1);
    // Touches, keys and the encoder do nothing while the job runs.
    for (auto input : {+[] { touch(0); }, +[] { press_back(); }, +[] { ok_key(); }}) {
        input();
        // Set after the input function, because each of those functions starts by clearing the
        // encoder steps.
        encoder_steps = 2;
        handle_job_wait();
        EXPECT_EQ(screen_code, SCREEN_JOB_WAIT);
    }
    // Stands for a full second gone by, so the next pass turns the mark.
    wait_spinner_countdown = 0;
    handle_job_wait();
    EXPECT_EQ(narrow(text_slots[2]), "/");
    wait_spinner_countdown = 0;
    handle_job_wait();
    EXPECT_EQ(narrow(text_slots[2]), "\\") << "the three marks in turn";

    // The child ends: the pass that reaps it still turns the spinner, the
    // next one runs the job's end.
    close(gate[1]);
    siginfo_t info{};
    // Waits until the child has really ended but, through WNOWAIT, leaves it to be reaped. A plain
    // waitpid would take the child away from the handler, whose own reaping is what the next lines
    // test.
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
    wait_spinner_countdown = 0;
    handle_job_wait();
    EXPECT_EQ(screen_code, SCREEN_JOB_WAIT);
    handle_job_wait();
    // The same -1 keeps TearDown from waiting for a pid that is already gone.
    EXPECT_EQ(job_pid, -1) << "the pid is forgotten with its child";
    EXPECT_EQ(screen_code, SCREEN_JOB_DONE_PARAMETERS);
    EXPECT_EQ(narrow(text_slots[1]), slot_text(457));
    EXPECT_EQ(narrow(text_slots[2]), slot_text(459));
    EXPECT_EQ(narrow(text_slots[3]), slot_text(430));
    EXPECT_EQ(watchdog_timeout, 10);
}

// Calls end_job directly, without a child: the job code and the marker file are enough to select
// the result screen and its lines. Each row is one such pair.
TEST_F(JobPages, EachJobsEndTellsItsOutcome)
{
    struct Case {
        const char *what;
        std::uint8_t job;
        const char *marker; // left by the child; nullptr: none
        int screen;
        std::string line1, line2;
    };
    // The alarm log rows work the other way round from the rest. There the log database itself is
    // the marker, since a log that still exists after the job means that it was not deleted.
    const Case cases[] = {
        {"parameter export", JOB_EXPORT_PARAMETERS, nullptr, 85, slot_text(457), slot_text(459)},
        {"parameter export failed", JOB_EXPORT_PARAMETERS, PARAM_ERROR_MARKER, 85, slot_text(455), slot_text(456)},
        {"parameter import failed", JOB_IMPORT_PARAMETERS, PARAM_ERROR_MARKER, 85, slot_text(455), slot_text(456)},
        {"HACCP export", JOB_EXPORT_HACCP, nullptr, 74, slot_text(375), slot_text(376)},
        {"HACCP export failed", JOB_EXPORT_HACCP, HACCP_ERROR_MARKER, 74, slot_text(455), slot_text(456)},
        {"HACCP archive export failed", JOB_EXPORT_HACCP_ARCHIVE, HACCP_ERROR_MARKER, 74, slot_text(455),
         slot_text(456)},
        {"recipe export", JOB_EXPORT_RECIPES, nullptr, 72, slot_text(355), slot_text(359) + " 04"},
        {"recipe export failed", JOB_EXPORT_RECIPES, RECIPE_ERROR_MARKER, 72, slot_text(455), slot_text(359) + " 04"},
        {"restore failed", JOB_RESTORE_BACKUP, FLASH_ERROR_MARKER, 80, slot_text(398), "NO DATA"},
        {"alarm log deleted", JOB_DELETE_ALARM_LOG, nullptr, 102, slot_text(561), slot_text(562)},
        {"alarm log still there", JOB_DELETE_ALARM_LOG, ALARM_LOG_DB, 102, slot_text(561), slot_text(540)},
        {"service export failed", JOB_SERVICE_EXPORT, SERVICE_ERROR_MARKER, 96, slot_text(455), slot_text(456)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Removes every marker before each case, so that a case meets only the one it creates and
        // a success row cannot inherit an earlier failure.
        for (const char *m : {PARAM_ERROR_MARKER, HACCP_ERROR_MARKER, RECIPE_ERROR_MARKER, FLASH_ERROR_MARKER,
                              ALARM_LOG_DB, SERVICE_ERROR_MARKER})
            (void)run_command("rm -f '" + root.host(m) + "'");
        if (c.marker)
            marker(c.marker);
        // Neighbouring rows expect the same texts, so lines left from the previous case could pass
        // for new ones.
        text_slots = {};
        job_code = c.job;
        // The recipe result appends this count with two digits: 4 gives the " 04" in the table.
        usb_job_count = 4;
        // Starts away from 10, so the value read below can only come from end_job.
        watchdog_timeout = 15;
        screen_code = SCREEN_JOB_WAIT;
        end_job();
        EXPECT_EQ(screen_code, c.screen);
        EXPECT_EQ(narrow(text_slots[1]), c.line1);
        EXPECT_EQ(narrow(text_slots[2]), c.line2);
        EXPECT_EQ(narrow(text_slots[3]), slot_text(430)) << "the page's one button";
        EXPECT_EQ(watchdog_timeout, 10);
        // Only the recipe result page has this further line, text 356 after a success and 456
        // after a failure, and it uses the message box type as well.
        if (c.screen == 72) {
            EXPECT_EQ(narrow(text_slots[6]), slot_text(c.marker ? 456 : 356));
            EXPECT_EQ(msgbox_type, 1) << "one answer, one button";
        }
    }
}

// With no error marker in the root, end_job takes the restore for a success and reads the restored
// data again.
TEST_F(JobPages, RestoreEndReloadsAndCountsTheRestore)
{
    // Read before the call, because end_job raises this counter by one.
    const std::uint16_t restores = machine_state.config_row.MORVEL;
    job_code = JOB_RESTORE_BACKUP;
    // Cleared so that SETUP_COMPLETE below proves that the reload ran.
    setup_state = 0;
    end_job();
    EXPECT_EQ(screen_code, SCREEN_JOB_DONE_VERSIONS);
    EXPECT_EQ(narrow(text_slots[1]), slot_text(442));
    EXPECT_EQ(narrow(text_slots[2]), slot_text(443));
    EXPECT_EQ(machine_state.config_row.MORVEL, restores + 1) << "restore_count";
    EXPECT_GT(param_row_count, 0) << "the parameters read again from the restored database";
    EXPECT_EQ(setup_state, SETUP_COMPLETE) << "the rating plate found again";
    EXPECT_FALSE(power_fail_resume());
}

TEST_F(JobPages, FavouritesSetAndConfigurationSavedEndOnANotice)
{
    job_code = JOB_SET_FAVOURITES;
    // Mode and style start at the opposite of the values expected below, which shows that end_job
    // writes both and does not just find them right.
    confirm_mode = 0;
    confirm_style = 1;
    end_job();
    EXPECT_EQ(screen_code, SCREEN_CONFIRM);
    EXPECT_EQ(previous_screen, SCREEN_USER_BOOK);
    EXPECT_EQ(confirm_mode, 1) << "a notice: its only answer never deletes the marked recipes";
    EXPECT_EQ(confirm_style, 0);
    EXPECT_EQ(narrow(confirm_lines[0]), slot_text(229));
    EXPECT_EQ(narrow(confirm_lines[1]), slot_text(230));
    EXPECT_EQ(narrow(confirm_lines[2]), "");
    EXPECT_EQ(narrow(confirm_lines[3]), slot_text(430));
    EXPECT_EQ(focus_index, 1);
}

// Crosses each input with a focus and checks whether the job starts. Only an answer on the first
// button may start it; the second button, the back key and the idle time-out all lead back to the
// menu.
TEST_F(JobPages, ConfirmationStartsOnlyOnItsFirstButton)
{
    struct Case {
        const char *what;
        void (*input)();
        int focus;
        bool started;
    };
    // The touch rows put the focus on the other button on purpose: the touched zone has to win
    // over the focus. The back key and the time-out rows focus the first button, so neither may be
    // taken for an OK.
    const Case cases[] = {
        {"OK on the first button", ok_key, 0, true},
        {"a touch of the first button", [] { touch(0); }, 1, true},
        {"OK on the second button", ok_key, 1, false},
        {"a touch of the second button", [] { touch(1); }, 0, false},
        {"the back key, whatever the focus", press_back, 0, false},
        {"the idle time-out", [] { no_input(); last_input_time = 0; now_time = 31; }, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The import of recipes, with no stick: its start answers with the
        // result page at once.
        job_code = JOB_IMPORT_RECIPES;
        screen_code = SCREEN_JOB_CONFIRM;
        // The page and its focus are set up again for every case, since the case before has left
        // for another screen.
        show_page(PAGE_CONFIRM, c.focus, 1);
        c.input();
        handle_job_confirm();
        if (c.started) {
            EXPECT_EQ(screen_code, SCREEN_JOB_DONE_RECIPES);
            EXPECT_EQ(narrow(text_slots[1]), slot_text(360)) << "no stick";
            EXPECT_EQ(narrow(text_slots[2]), slot_text(361));
        } else {
            EXPECT_EQ(screen_code, SCREEN_RECIPE_MANAGEMENT) << "back to the menu";
        }
    }
}

// Fills the user recipe book, then confirms an import that has an SQL file to read, and expects a
// return to the menu with no child started.
TEST_F(JobPages, StarterThatCannotStartLeavesForTheMenu)
{
    // The SQL import refuses to start when the user recipes are full; the
    // confirmation then goes back to the menu, not to a wait page without a job.
    stick();
    root.write_file("/media/sda1/utexport.sql", "");
    // The recursion starts at 1000 and adds one while the number is below 1400, so it yields 1000
    // to 1400, which is 401 rows.
    const std::string numbers = "WITH RECURSIVE n(i) AS (SELECT 1000 UNION ALL SELECT i + 1 FROM n WHERE i < 1400) ";
    // A WITH clause serves a single statement, so the number list is repeated for each INSERT.
    // Every recipe gets an English name, from r1000 to r1400.
    ASSERT_EQ(run_command("sqlite3 '" + root.host("/database/utente.db") + "' \"" + numbers +
                          "INSERT INTO RICETTA SELECT i, 9, 0, 'N' FROM n; " + numbers +
                          "INSERT INTO LINGUA_RICETTA SELECT 'EN', i, 'r' || i FROM n;\""),
              0);
    load_language_list();
    current_language = 0;
    job_code = JOB_IMPORT_RECIPES;
    screen_code = SCREEN_JOB_CONFIRM;
    show_page(PAGE_CONFIRM, 0, 1);
    ok_key();
    handle_job_confirm();
    EXPECT_EQ(screen_code, SCREEN_RECIPE_MANAGEMENT);
    EXPECT_EQ(job_pid, -1) << "no child";
}

// Confirms the same update twice, first with no stick and then with a stick that carries no
// updater. The two refusals end on the same screen and differ in their texts.
TEST_F(JobPages, UpdateThatCannotBeHandedOverSaysWhy)
{
    job_code = JOB_UPDATE_SOFTWARE;
    screen_code = SCREEN_JOB_CONFIRM;
    show_page(PAGE_CONFIRM, 0, 1);
    ok_key();
    handle_job_confirm();
    EXPECT_EQ(screen_code, SCREEN_JOB_DONE_VERSIONS);
    EXPECT_EQ(narrow(text_slots[1]), slot_text(360));
    // A stick, and no updater installed nor on the stick (the installed one
    // would replace this test).
    stick();
    ASSERT_EQ(run_command("rm -f '" + root.host("/usr/bin/updater") + "'"), 0);
    // The first attempt left the result screen active, so the confirmation has to be set up again
    // before the second OK.
    screen_code = SCREEN_JOB_CONFIRM;
    show_page(PAGE_CONFIRM, 0, 1);
    ok_key();
    handle_job_confirm();
    EXPECT_EQ(screen_code, SCREEN_JOB_DONE_VERSIONS);
    EXPECT_EQ(narrow(text_slots[1]), slot_text(442));
    EXPECT_EQ(narrow(text_slots[2]), slot_text(479)) << "no updater on the stick";
}

// --- the job pages as a cook sees them ---------------------------------------

namespace {

// The pictures go to the directory named by the environment variable, or to /tmp when it is not
// set.
std::string picture_path(const std::string &name)
{
    const char *dir = std::getenv("PANEL_SCREENSHOT_DIR");
    return std::string(dir ? dir : "/tmp") + "/" + name;
}

int width_of(const char16_t *text, int font) { return text_width(text, font_table[static_cast<std::size_t>(font)], 2); }

// Adds what drawing needs to the job fixture: the texts of language 0, the parameters and the
// display. The language is chosen before load_string_table, which loads the texts of the current
// language.
class JobPagePictures : public JobPages {
protected:
    void SetUp() override
    {
        JobPages::SetUp();
        load_language_list();
        current_language = 0;
        load_string_table();
        load_parameters();
        gui_init();
    }
    // Closes the display before the base class reaps the child, the reverse of the order in SetUp.
    void TearDown() override
    {
        (void)fb_close();
        JobPages::TearDown();
    }
};

} // namespace

TEST_F(JobPagePictures, WaitAndResultPages)
{
    struct Case {
        const char *file;
        std::uint8_t job;
        const char *marker;
    };
    // No marker is removed between these cases, so a row that expects success must stand before a
    // failing row that uses the same marker, as the two recipe rows do.
    const Case cases[] = {
        {"job_result_recipes.png", JOB_EXPORT_RECIPES, nullptr},
        {"job_result_recipes_failed.png", JOB_IMPORT_RECIPES, RECIPE_ERROR_MARKER},
        {"job_result_restore_failed.png", JOB_RESTORE_BACKUP, FLASH_ERROR_MARKER},
        {"job_result_parameters.png", JOB_EXPORT_PARAMETERS, nullptr},
        {"job_result_haccp_failed.png", JOB_EXPORT_HACCP, HACCP_ERROR_MARKER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // Each picture starts from a freshly drawn home page, so nothing of the previous result
        // can show in it.
        show_home_page(HOME_ICON_NONE);
        if (c.marker)
            marker(c.marker);
        job_code = c.job;
        usb_job_count = 3;
        end_job();
        EXPECT_EQ(focus_index, 0) << "the OK button focused";
        ASSERT_TRUE(back_buffer_to_png({&screen_back_buffer[0][0], 800 * 480}, picture_path(c.file)));
    }
    // The wait page with its spinner's second mark.
    show_home_page(HOME_ICON_NONE);
    job_pid = -1;
    job_code = JOB_SERVICE_EXPORT;
    wait_spinner_index = 0;
    wait_spinner_countdown = 0;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Sleeps until a signal arrives. The SIGTERM at the end of the test ends the child,
        // without which the waitpid in TearDown would block.
        pause();
        _exit(0);
    }
    job_pid = child;
    // A single pass is enough: with index and countdown at 0 it draws the page and moves on to the
    // second mark.
    handle_job_wait();
    ASSERT_TRUE(back_buffer_to_png({&screen_back_buffer[0][0], 800 * 480}, picture_path("job_wait_page.png")));
    kill(child, SIGTERM);
}

// Measures the result texts in every installed language against the width of their box, so that a
// longer translation is caught here and not on the panel.
TEST_F(JobPagePictures, EveryResultTextFitsItsBoxInEachLanguage)
{
    ASSERT_GE(language_count, 2);
    // Lines of the message pages (584 inside their box), font 0 (746 and the
    // first line of 747) and font 4 (747's other lines).
    const int line_texts[] = {269, 355, 360, 361, 375, 376, 398, 442, 443, 455, 456, 457,
                              458, 459, 479, 540, 561, 562, 114, 115, 423, 282, 283, 229, 230};
    for (std::uint16_t language = 0; language < language_count; ++language) {
        current_language = language;
        load_string_table();
        SCOPED_TRACE(language_list[language].code.data());
        for (int t : line_texts) {
            // Every text is measured in both fonts, so the list need not say which line uses
            // which, and a text may move between lines without a change here.
            EXPECT_LE(width_of(language_text(t), 0), 584) << "text " << t;
            EXPECT_LE(width_of(language_text(t), 4), 584) << "text " << t;
        }
        // The recipe line is the text plus a count, so it is measured joined, with a three-digit
        // number to take the room.
        EXPECT_LE(width_of(wide_join_space(language_text(359), to_wide("399")), 4), 584);
        EXPECT_LE(width_of(language_text(430), 0), 203) << "the one button";
    }
}
