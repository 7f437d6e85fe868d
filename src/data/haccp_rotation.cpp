// haccp_rotation.cpp - the space check, the policy, the rotation and the two exports.
//
// The parents follow the background-job rule: wait message, job code, fork,
// job_pid, the wait page. The children read only what they inherited and
// report through marker files and their exit status. Archive names come from
// directory listings, which anyone with access to the folders can fill; they
// are only ever passed to file calls, never to a shell.
#include "data/haccp_rotation.h"

#include "control/cycle_state.h"
#include "data/haccp_log.h"
#include "data/language_tables.h"
#include "data/log_files.h"
#include "data/nameplate.h"
#include "data/param_store.h"
#include "data/recipe_copy_import.h"
#include "data/usb_stick.h"
#include "frame/device_helpers.h"
#include "frame/wide_text.h"
#include "platform/board_path.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/screen_kit.h"
#include "screens/clock_fields.h"
#include "screens/home_page.h"
#include "screens/popups.h"
#include "screens/settings_pages.h"
#include "statemachine/job_pages.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <utility>
#include <vector>

// 0 when nothing is due, 1 when the cooking log is due for rotation, 2 when space is short.
// apply_haccp_policy derives it from the marker files, and a forked child works on the value it
// had at the fork.
std::uint8_t haccp_space_state = 0;

namespace {

constexpr std::uint8_t kSetupComplete = 3;
constexpr std::uint8_t SCREEN_RESULT = SCREEN_JOB_DONE_HACCP;

void kick() { (void)watchdog_command(WATCHDOG_KICK); }

// Creates the marker empty if it is not there and leaves an existing one as it is; a failure to
// create it is silent.
void touch(const char *board_file)
{
    const int fd = open(board_path(board_file).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        close(fd);
}

void remove_markers()
{
    (void)remove_log_file(HACCP_MARKER_DUE);
    (void)remove_log_file(HACCP_MARKER_FULL);
}

void clear_slot(std::size_t slot) { text_slots[slot][0] = 0; }

void set_slot_text(std::size_t slot, int text) { wide_copy(text_slots[slot], string_table[static_cast<std::size_t>(text)].data()); }

// The wait message of the check and the rotation.
void show_wait_message()
{
    set_slot_text(1, 269);
    clear_slot(2);
    clear_slot(3);
    show_message_box(746, -1, 1, 0);
    refresh_page();
}

// The result page of an export that cannot start.
void show_export_result(int line1, int line2)
{
    previous_screen = SCREEN_HACCP_MENU;
    popup_offset_x = 0;
    popup_offset_y = 0;
    previous_page = 721;
    set_slot_text(1, line1);
    set_slot_text(2, line2);
    set_slot_text(3, 430);
    // No child was started, so the screen goes straight to the job-done code instead of through
    // the wait page.
    screen_code = SCREEN_RESULT;
    show_message_box(746, 0, 1, 0);
    redraw_request = 1;
}

// fork with nothing buffered twice; -1 on failure (reported as the Part says).
pid_t fork_job()
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0)
        std::perror("The fork failed!");
    return pid;
}

// Runs in the parent only, after the fork. Clearing haccp_space_state here does not reach the
// child, which has its own copy of the memory; clearing it before the fork would make the child
// skip the steps that depend on it.
void parent_after_fork(pid_t pid)
{
    job_pid = pid;
    screen_code = SCREEN_JOB_WAIT;
    kick();
    haccp_space_state = 0;
}

// Leaves with _exit so that the exit handlers and static destructors inherited from the parent do
// not run in the child. _exit does not flush stdio either, hence the two explicit flushes.
[[noreturn]] void end_child(bool ok)
{
    if (!ok)
        touch(HACCP_ERROR_MARKER);
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(ok ? 0 : 1);
}

// Builds yyyymmdd from day, month and two-digit year so that it compares directly with a log start
// date: 15, 3, 26 gives 20000000 + 260000 + 300 + 15 = 20260315.
std::uint32_t today() { return 20000000u + clock_now[2] * 10000u + clock_now[1] * 100u + clock_now[0]; }

void check_child()
{
    kick();
    remove_markers();
    const std::uint32_t date = get_cooking_log_start_date();
    // With no log, or one begun today, the child ends with neither marker present, which reads
    // back as state 0. A date of 1 (unreadable start or oversized log) matches neither test and
    // goes on to be marked.
    if (date == 0 || date == today())
        end_child(true);
    (void)make_log_folder(HACCP_COOKING_ARCHIVES);
    const std::vector<std::string> archives = log_folder_files(HACCP_COOKING_ARCHIVES);
    long long total = 0;
    for (const std::string &name : archives) {
        const long long size = log_file_size(std::string(HACCP_COOKING_ARCHIVES) + "/" + name);
        if (size > 0)
            total += size;
    }
    std::printf("numero di log presenti %d\n", static_cast<int>(archives.size()) + 1);
    // The log folder is on the file system of every log, and always there.
    get_fs_space_mb(HACCP_LOG_FOLDER, fs_total_mb, fs_free_mb);
    // Any one limit is enough. Only the cooking archives count towards the number and the total; a
    // total of exactly 1536000 bytes is not yet full, 1536001 is. The free space keeps its
    // inherited value if the measurement fails.
    const bool full = static_cast<int>(archives.size()) >= HACCP_ARCHIVE_FILE_LIMIT ||
                      total > HACCP_LOG_LIMIT_BYTES || fs_free_mb < 1.0;
    touch(full ? HACCP_MARKER_FULL : HACCP_MARKER_DUE);
    end_child(true);
}

bool current_log_present()
{
    return log_file_exists(HACCP_COOKING_CSV) || log_file_exists(HACCP_COOKING_DB) ||
           log_file_exists(HACCP_CLEANING_CSV);
}

// Takes the first listed name as the oldest, so it depends on log_folder_files listing names in
// ascending order, where the yyyymmdd in each name makes name order date order. An empty folder is
// left alone.
void delete_oldest_archive(const char *folder)
{
    const std::vector<std::string> names = log_folder_files(folder);
    if (!names.empty())
        (void)remove_log_file(std::string(folder) + "/" + names.front());
}

void rotate_child()
{
    kick();
    (void)remove_log_file(HACCP_ERROR_MARKER);
    HaccpArchiveSet set;
    (void)archive_haccp_logs(set);
    // The logs are archived before they are removed, and `set` carries the proof: a log without a
    // verified archive stays and makes the result false.
    bool ok = remove_archived_haccp_logs(set, true, true);
    // Archives are deleted only in state 2. With parameter 187 at 3 all cooking archives go,
    // including the copies just made; otherwise one file goes from each archive folder.
    if (haccp_space_state > 1) {
        if (param(187) == 3) {
            // The removal stands before `&& ok`, so one failed delete is remembered but does not
            // stop the others.
            for (const std::string &name : log_folder_files(HACCP_COOKING_ARCHIVES))
                ok = remove_log_file(std::string(HACCP_COOKING_ARCHIVES) + "/" + name) && ok;
        } else {
            delete_oldest_archive(HACCP_COOKING_ARCHIVES);
            delete_oldest_archive(HACCP_CLEANING_ARCHIVES);
        }
    }
    end_child(ok);
}

// Copies one file into the oven's folder on the stick, as `name` unless
// that would replace a copy of another log; true when verified. `to` gets
// the copy's path.
bool copy_to_stick(const std::string &from, const std::string &name, std::string &to)
{
    kick();
    std::uint64_t bytes = 0;
    const std::string folder = usb_serial_folder();
    // The chosen name can differ from `name`, so callers must take the final name from `to`. `to`
    // is also set when the copy itself fails, and means something only when the result is true.
    const std::string chosen = haccp_copy_name(from, folder, name);
    if (chosen.empty()) {
        std::fprintf(stderr, "Errore USB: no free name for %s in %s\n", name.c_str(), folder.c_str());
        return false;
    }
    to = folder + "/" + chosen;
    const int error = copy_log_verified(from, to, bytes);
    if (error != 0) {
        std::fprintf(stderr, "Errore USB: %s: %s\n", to.c_str(), std::strerror(error));
        return false;
    }
    return true;
}

// Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is
// returned.
std::string file_name(const std::string &path) { return path.substr(path.find_last_of('/') + 1); }

void export_current_child()
{
    kick();
    (void)remove_log_file(HACCP_ERROR_MARKER);
    HaccpArchiveSet set;
    (void)archive_haccp_logs(set);
    bool ok = make_log_folder(usb_serial_folder());
    if (!ok)
        std::fprintf(stderr, "Errore USB: cannot make %s\n", usb_serial_folder().c_str());
    // The stick gets the archive copies just made, under their names; the
    // cleaning log's copy is numbered like the cooking log's copy there.
    std::string stem;
    for (const std::size_t kind : {HACCP_LOG_COOKING_CSV, HACCP_LOG_COOKING_DB}) {
        const HaccpArchiveCopy &copy = set[kind];
        if (!copy.present)
            continue;
        if (!copy.archived) {
            ok = false;
            continue;
        }
        std::string to;
        // `ok &&` comes first, so after any failure nothing more is copied to the stick.
        ok = ok && copy_to_stick(copy.archive, file_name(copy.archive), to);
        // The stem comes from the path on the stick, not from the oven's archive, because the copy
        // may have been renumbered. The first cooking log copied sets it.
        if (ok && stem.empty())
            stem = haccp_archive_stem(to);
    }
    const HaccpArchiveCopy &cleaning = set[HACCP_LOG_CLEANING];
    // The cleaning log goes out only alongside a cooking log. If the cooking copy became
    // "haccp20260315_002.csv", the stem is "20260315_002" and the name asked for is
    // "haccp_cl_20260315_002.csv".
    if (cleaning.present && (set[HACCP_LOG_COOKING_CSV].present || set[HACCP_LOG_COOKING_DB].present)) {
        if (!cleaning.archived)
            ok = false;
        else {
            std::string to;
            ok = ok && copy_to_stick(cleaning.archive,
                                     "haccp_cl_" + (stem.empty() ? haccp_archive_stem(cleaning.archive) : stem) + ".csv",
                                     to);
        }
    }
    unmount_usb();
    // The current logs are removed only if a rotation was pending and every copy succeeded; in
    // state 0 they stay and go on growing. This tests the child's inherited value, since the
    // parent clears its own after the fork.
    if (haccp_space_state != 0)
        ok = ok && remove_archived_haccp_logs(set, true, true);
    end_child(ok);
}

void export_archive_child()
{
    kick();
    (void)remove_log_file(HACCP_ERROR_MARKER);
    HaccpArchiveSet set;
    (void)archive_haccp_logs(set);
    bool ok = make_log_folder(usb_serial_folder());
    if (!ok)
        std::fprintf(stderr, "Errore USB: cannot make %s\n", usb_serial_folder().c_str());
    // Each archive with the name it has on the oven; only what is on the
    // stick, verified, leaves the oven.
    std::vector<std::pair<std::string, std::string>> exported; // the archive, its copy on the stick
    for (const char *folder : {HACCP_COOKING_ARCHIVES, HACCP_CLEANING_ARCHIVES}) {
        for (const std::string &name : log_folder_files(folder)) {
            const std::string path = std::string(folder) + "/" + name;
            // Names ending in ".part" are passed over without counting as a failure, and stay on
            // the oven.
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0)
                continue;
            std::string to;
            // The first failure stops further copying, but archives already in `exported` are
            // still processed below, so a partial export frees what it managed to copy.
            if (ok && copy_to_stick(path, name, to))
                exported.emplace_back(path, to);
            else
                ok = false;
        }
    }
    // The current cooking log goes once its archive is on the stick.
    HaccpArchiveSet cooking = set;
    // Withdraws the archived flag from a log whose archive did not reach the stick, so that
    // remove_archived_haccp_logs keeps that log.
    for (HaccpArchiveCopy &copy : cooking) {
        bool on_stick = false;
        for (const auto &[path, to] : exported)
            on_stick = on_stick || path == copy.archive;
        copy.archived = copy.archived && on_stick;
    }
    // Must come before the archives are deleted, because it checks the log against its archive and
    // may first add late records to it. Such an archive then differs from its copy on the stick,
    // and the loop below keeps it. The current cleaning log is not removed here.
    ok = remove_archived_haccp_logs(cooking, true, false) && ok;
    for (const auto &[path, to] : exported) {
        // An archive that took records after its copy went to the stick stays.
        if (log_files_equal(path, to))
            ok = remove_log_file(path) && ok;
        else
            ok = false;
    }
    // The stick stays mounted until here because log_files_equal reads the copies on it.
    unmount_usb();
    end_child(ok);
}

} // namespace

// State 0 goes home whatever the parameter. For example, parameter 2 rotates in state 1 but asks
// in state 2, while parameter 3 goes home in state 1 and rotates in state 2. An unknown parameter
// goes home.
HaccpPolicyAction haccp_policy_action(int param_187, std::uint8_t state)
{
    if (state == 0)
        return HaccpPolicyAction::home;
    switch (param_187) {
    case 0: return HaccpPolicyAction::ask;
    case 1: return state == 1 ? HaccpPolicyAction::rotate : HaccpPolicyAction::home;
    case 2: return state == 1 ? HaccpPolicyAction::rotate : HaccpPolicyAction::ask;
    case 3: return state == 2 ? HaccpPolicyAction::rotate : HaccpPolicyAction::home;
    default: return HaccpPolicyAction::home;
    }
}

void check_haccp_space_bg()
{
    haccp_space_state = 0;
    if (power_fail_resume())
        return;
    job_code = JOB_HACCP_SPACE_CHECK;
    wait_spinner_countdown = 0;
    wait_spinner_index = 0;
    show_wait_message();
    watchdog_timeout = 15;
    const pid_t pid = fork_job();
    if (pid < 0)
        return;
    // check_child never returns, so only the parent reaches parent_after_fork.
    if (pid == 0)
        check_child();
    parent_after_fork(pid);
}

void apply_haccp_policy()
{
    // The full marker wins over the due marker if both exist. The state must be read before
    // remove_markers at the end consumes them.
    haccp_space_state = log_file_exists(HACCP_MARKER_FULL) ? 2 : log_file_exists(HACCP_MARKER_DUE) ? 1 : 0;
    kick();
    // Until setup is complete the logs are rotated whatever parameter 187 and the state say, even
    // in state 0.
    const HaccpPolicyAction action =
        setup_state != kSetupComplete ? HaccpPolicyAction::rotate : haccp_policy_action(param(187), haccp_space_state);
    switch (action) {
    case HaccpPolicyAction::rotate:
        // Set before the call because rotate_haccp_logs_bg reads it to choose between the home
        // page and the settings submenu when there is nothing to rotate.
        job_code = JOB_ARCHIVE_HACCP_ASKED;
        rotate_haccp_logs_bg();
        break;
    case HaccpPolicyAction::ask:
        show_haccp_prompt();
        break;
    case HaccpPolicyAction::home:
        show_home_page(HOME_ICON_NONE);
        redraw_request = 1;
        break;
    }
    remove_markers();
}

void rotate_haccp_logs_bg()
{
    bool archives = false;
    // With parameter 187 at 3, a cooking archive alone is reason enough to start the job.
    // Comparing from position 0 is valid even for names shorter than two characters; they just do
    // not match.
    if (param(187) == 3)
        for (const std::string &name : log_folder_files(HACCP_COOKING_ARCHIVES))
            archives = archives || name.compare(0, 2, "ha") == 0;
    if (!current_log_present() && !archives) {
        kick();
        if (job_code == JOB_ARCHIVE_HACCP_ASKED)
            show_home_page(HOME_ICON_NONE);
        else
            show_settings_submenu();
        return;
    }
    show_wait_message();
    watchdog_timeout = 15;
    const pid_t pid = fork_job();
    if (pid < 0)
        return;
    if (pid == 0)
        rotate_child();
    parent_after_fork(pid);
}

void export_haccp_current_usb()
{
    if (mount_usb() != 0) {
        std::perror("Errore USB");
        show_export_result(360, 361);
        return;
    }
    // A cleaning log alone does not start this export. On this path the parent unmounts the stick
    // itself; once a child runs, the child does it.
    if (!log_file_exists(HACCP_COOKING_CSV) && !log_file_exists(HACCP_COOKING_DB)) {
        unmount_usb();
        show_export_result(373, 374);
        return;
    }
    watchdog_timeout = 15;
    const pid_t pid = fork_job();
    if (pid < 0)
        return;
    if (pid == 0)
        export_current_child();
    parent_after_fork(pid);
}

void export_haccp_archive_usb()
{
    if (mount_usb() != 0) {
        std::perror("Errore USB");
        show_export_result(360, 361);
        return;
    }
    // Only the cooking archives decide whether there is something to export, although the child
    // also exports the cleaning archives.
    if (log_folder_files(HACCP_COOKING_ARCHIVES).empty()) {
        unmount_usb();
        show_export_result(373, 374);
        return;
    }
    watchdog_timeout = 15;
    const pid_t pid = fork_job();
    if (pid < 0)
        return;
    if (pid == 0)
        export_archive_child();
    parent_after_fork(pid);
}
