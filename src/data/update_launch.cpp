// update_launch.cpp - boot-chain installation and the update hand-over.
//
// Nothing from the stick becomes a program of the board unchecked: each file
// is copied next to its place, compared with the stick's file byte for byte
// and renamed into place; the main package is checked against its checksum
// list, and the checksum tools' archive gives up only its two tools.
// "/etc/updateok" is written only after every copy and the boot script are in
// place. The parent waits at most 600 s for the installation; one that has
// not ended by then is stopped and reported as failed.
#include "data/update_launch.h"

#include "control/cycle_state.h"
#include "data/job_files.h"
#include "data/language_tables.h"
#include "data/usb_stick.h"
#include "frame/device_helpers.h"
#include "frame/program_frame.h"
#include "frame/wide_text.h"
#include "platform/board_path.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/screen_kit.h"
#include "statemachine/job_pages.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The trailing slash matters: stick_file appends the bare file name directly, so "updater" becomes
// "/var/tmp/mnt/usb/updater".
constexpr const char *kStick = "/var/tmp/mnt/usb/";
constexpr const char *kBoot = "/var/tmp/S90main";
constexpr const char *kBootScriptLines[] = {"#!/bin/sh\n", "#Impostato per update automatico QNV\n\n",
                                            "/sbin/shutdown &\n\n", "/usr/bin/updater &\n\n"};

void kick() { (void)watchdog_command(WATCHDOG_KICK); }

// Takes a line from string_table by its number; slot_literal is for words that have no entry
// there, such as "MD5" or "Updater".
void slot_text(std::size_t slot, int language_text)
{
    wide_copy(text_slots[slot], string_table[static_cast<std::size_t>(language_text)].data());
}
void slot_literal(std::size_t slot, const char *text) { wide_copy(text_slots[slot], to_wide(text)); }

std::string stick_file(const char *name) { return std::string(kStick) + name; }

// A file that cannot be opened counts as different, so a missing copy never passes.
bool same_bytes(const std::string &a, const std::string &b)
{
    std::FILE *fa = std::fopen(board_path(a).c_str(), "rb");
    std::FILE *fb = std::fopen(board_path(b).c_str(), "rb");
    bool same = fa && fb;
    while (same) {
        const int ca = std::fgetc(fa);
        const int cb = std::fgetc(fb);
        // EOF lies outside the byte range 0 to 255, so a shorter file differs at its end: bytes
        // "AB" against "ABC" compare EOF with 'C' and give false. Only when both reach EOF
        // together does the result stay true.
        same = ca == cb;
        if (ca == EOF || cb == EOF)
            break;
    }
    if (fa)
        std::fclose(fa);
    if (fb)
        std::fclose(fb);
    return same;
}

// Copies a stick file to `target`: beside it first, compared, then renamed.
bool install_checked(const std::string &from, const std::string &target, bool executable)
{
    // The copy sits in the target's own directory, so the rename stays on one file system and
    // swaps the file in one step; until then the old target remains whole.
    const std::string beside = target + ".new";
    bool ok = job_copy_file(from, beside) == 0 && same_bytes(from, beside);
    // The execute bit is set before the rename, so a program never appears under its final name
    // without it.
    if (ok && executable)
        ok = shell_run("chmod +x {}", {board_path(beside)}) == 0;
    ok = ok && std::rename(board_path(beside).c_str(), board_path(target).c_str()) == 0;
    // After any failed step the target has not been replaced; only the leftover ".new" copy is
    // removed.
    if (!ok) {
        (void)unlink(board_path(beside).c_str());
        std::fprintf(stderr, "not installed: %s\n", target.c_str());
    }
    kick();
    return ok;
}

// Writes the script under /var/tmp only; install_boot_chain moves it into the boot directory once
// everything else has succeeded.
bool write_boot_script()
{
    std::FILE *out = std::fopen(board_path(kBoot).c_str(), "wb");
    if (!out)
        return false;
    bool ok = true;
    // The fputs stands before "&& ok", so later lines are still written after a failure while ok
    // stays false.
    for (const char *line : kBootScriptLines)
        ok = std::fputs(line, out) >= 0 && ok;
    // Buffered text may reach the disk only at the close, so a full disk can first show here; the
    // close also runs when ok is already false.
    ok = std::fclose(out) == 0 && ok;
    return ok && shell_run("chmod +x /var/tmp/S90main") == 0;
}

// Runs in the forked child. Returns true only when all steps, including the final marker, have
// succeeded.
bool install_boot_chain()
{
    bool ok = true;
    // Without the checksum tools they are unpacked first, because md5check is run further down on
    // the installed package.
    if (md5create_ok == 0) {
        const std::string tools = "/usr/bin/md5tools.tar.gz";
        ok = job_copy_file(stick_file("md5tools.tar.gz"), tools) == 0 &&
             shell_run("tar -xzf {} -C {} md5check md5create", {board_path(tools), board_path("/usr/bin")}) == 0;
        (void)unlink(board_path(tools).c_str());
        kick();
    }
    // Each call stands before "&& ok", so one failed file does not stop the others, and each
    // failure gets its own line on stderr. The package check below has the opposite order and is
    // skipped once anything has failed.
    ok = install_checked(stick_file("relayprog"), "/usr/bin/relayprog", true) && ok;
    ok = install_checked(stick_file("updater"), "/usr/bin/updater", true) && ok;
    ok = install_checked(stick_file("mainok.md5"), "/usr/bin/mainok.md5", false) && ok;
    ok = install_checked(stick_file("maintgz.tar.gz"), "/usr/bin/maintgz.tar.gz", false) && ok;
    ok = install_checked(stick_file("maintgz.md5"), "/usr/bin/maintgz.md5", false) && ok;
    // The package as installed must match its own checksum list.
    ok = ok && shell_exit_code(shell_run("md5check /usr/bin/maintgz.md5")) == 0;
    if (!write_boot_script()) {
        std::fprintf(stderr, "the boot script cannot be written\n");
        return false;
    }
    // A failure up to here leaves the script in /var/tmp, so the boot directory is not touched.
    if (!ok)
        return false;
    if (install_file(kBoot, "/etc/rcS.d/S90main") != 0)
        return false;
    (void)shell_run("rm -f /etc/rcS.d/S89opie");
    // This marker makes start_auto_update return at once on later starts, so it has to be the last
    // step.
    return shell_run("touch /etc/updateok") == 0;
}

// Callers fill the text slots before calling, since the page is refreshed here. The installation's
// progress note is the one shown without the button.
void show_note(bool with_button)
{
    popup_offset_x = popup_offset_y = 0;
    screen_code = SCREEN_UPDATE_NOTE;
    show_message_box(747, with_button ? 0 : -1, 1, 0);
    refresh_page();
}

// Stops an installation that outlived its time, and collects it.
void stop_child(pid_t pid)
{
    (void)kill(pid, SIGTERM);
    // Three seconds of grace after SIGTERM, polled every 20 ms with a watchdog kick each time; a
    // child still running then gets SIGKILL.
    const std::int64_t until = clock_monotonic_us() + 3000000;
    while (clock_monotonic_us() < until) {
        kick();
        // With WNOHANG, waitpid gives 0 while the child runs and its pid once it has been
        // collected, so no zombie is left.
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        clock_sleep_us(20000);
    }
    (void)kill(pid, SIGKILL);
    (void)waitpid(pid, nullptr, 0);
}

} // namespace

// Checks the stick, then forks: the child copies while the parent keeps the watchdog fed and shows
// the result. Returns silently when the marker exists or bit 0x10 of cycle_flags[0] is set.
void start_auto_update()
{
    kick();
    if (board_file_exists(UPDATE_OK_MARKER) || (cycle_flags[0] & 0x10) != 0)
        return;
    slot_text(1, 477);
    slot_text(2, 478);
    if (mount_usb() != 0) {
        previous_screen = SCREEN_VERSIONS;
        previous_page = 724;
        slot_text(5, 360);
        slot_text(6, 361);
        slot_text(3, 430);
        show_note(true);
        return;
    }
    (void)shell_run("rm -f /var/tmp/update_error");
    previous_screen = 0;
    slot_text(3, 430);
    if (md5create_ok == 0 && !board_file_exists(stick_file("md5tools.tar.gz"))) {
        slot_literal(5, "MD5");
        slot_text(6, 479);
        show_note(true);
        (void)shell_run("touch /var/tmp/update_error");
    }
    // An entry is named on screen by its literal, or by its string_table number when the literal
    // is null. The first missing file ends the attempt: without relayprog, slot 5 reads
    // "Relayprog" and nothing is installed.
    const struct {
        const char *file;
        const char *literal;
        int text;
    } required[] = {{"updater", "Updater", 0},
                    {"relayprog", "Relayprog", 0},
                    {"maintgz.tar.gz", nullptr, 480},
                    {"maintgz.md5", nullptr, 481},
                    {"mainok.md5", nullptr, 482}};
    for (const auto &r : required) {
        kick();
        if (board_file_exists(stick_file(r.file)))
            continue;
        if (r.literal)
            slot_literal(5, r.literal);
        else
            slot_text(5, r.text);
        slot_text(6, 479);
        show_note(true);
        (void)shell_run("touch /var/tmp/update_error");
        unmount_usb();
        return;
    }
    slot_text(5, 483);
    slot_text(6, 484);
    text_slots[3][0] = 0;
    show_note(false);
    // Unflushed output would be duplicated into the child by fork and could be printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("The fork failed!");
        unmount_usb();
        return;
    }
    if (pid == 0) {
        // The child exits with 0 either way; its result reaches the parent through the two marker
        // files.
        if (!install_boot_chain())
            (void)shell_run("touch /var/tmp/update_error");
        unmount_usb();
        std::fflush(stdout);
        // _exit skips the exit handlers and static destructors inherited from the parent, and does
        // not flush stdio, hence the fflush before it.
        _exit(0);
    }
    job_pid = pid;
    const std::int64_t start = clock_monotonic_us();
    bool ended = false;
    while (!ended) {
        kick();
        ended = waitpid(pid, nullptr, WNOHANG | WUNTRACED) == pid;
        // The limit is 599 s of monotonic time, checked about every 50 ms, so the loop ends before
        // the full 600 s and a changed wall clock has no effect.
        if (ended || clock_monotonic_us() - start > static_cast<std::int64_t>(BOOT_CHAIN_SECONDS - 1) * 1000000)
            break;
        clock_sleep_us(50000);
    }
    if (!ended) {
        std::fprintf(stderr, "boot chain: the installation did not end in time\n");
        stop_child(pid);
        // A stopped child may not have reached its own unmount, so the parent releases the stick.
        unmount_usb();
    }
    // Requiring the ok marker as well catches a child that died before it could record an error.
    const bool failed = !ended || board_file_exists(UPDATE_ERROR_MARKER) || !board_file_exists(UPDATE_OK_MARKER);
    if (failed)
        slot_literal(5, "Error");
    else
        slot_text(5, 459);
    // Clears the second line left from the progress note.
    text_slots[6][0] = 0;
    slot_text(3, 430);
    show_note(true);
}

// On success this does not return, because the updater takes over the process.
std::uint8_t exec_updater()
{
    unmount_usb();
    kick();
    if (mount_usb() != 0)
        return EXEC_UPDATER_NO_STICK;
    kick();
    (void)watchdog_command(WATCHDOG_STOP);
    // The stick's updater replaces the installed one only when its own
    // checksum list confirms it.
    if (board_file_exists(stick_file("updater")) && job_folder_fresh(JOB_FOLDER_BOOT_CHAIN)) {
        const std::string copy = std::string(JOB_FOLDER_BOOT_CHAIN) + "/updater";
        const std::string list = std::string(JOB_FOLDER_BOOT_CHAIN) + "/updater.md5";
        // The list is checked against the private copy, and that same copy is installed, so the
        // bytes verified are the bytes used. The order matters: both copies must exist before the
        // list is evaluated.
        const bool checked = job_copy_file(stick_file("updater"), copy) == 0 &&
                             job_copy_file(stick_file("updater.md5"), list) == 0 && md5create_ok != 0 &&
                             md5_list_matches(list);
        if (checked)
            (void)install_checked(copy, "/usr/bin/updater", true);
        else
            std::fprintf(stderr, "the stick's updater does not match its checksum list: not installed\n");
        job_folder_remove(JOB_FOLDER_BOOT_CHAIN);
    }
    // A rejected stick updater does not end the hand-over; the one already installed is run
    // instead.
    if (board_file_exists("/usr/bin/updater")) {
        unmount_usb();
        // An exec discards unwritten stdio buffers, so pending messages are flushed first.
        std::fflush(stdout);
        std::fflush(stderr);
        platform_exec("/usr/bin/updater", "updater");
        // Reached only when the exec failed.
        return 0;
    }
    unmount_usb();
    watchdog_timeout = 10;
    kick();
    return EXEC_UPDATER_MISSING;
}
