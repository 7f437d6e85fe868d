// update_flow.cpp - the start, the update loop with its steps and questions,
// the summary and the normal start.
//
// What the flow guarantees beyond the steps themselves:
// - The database backup ("/database/db_backup.tar.gz" with the marker
//   "/database/db_backupok") is written last-marker-first: the marker is
//   touched only after the archive was checked, so the pair always holds the
//   databases from before the update. A pair already there belongs to an
//   update that was interrupted: it is kept, never replaced by the
//   half-installed files. It is deleted only after a verified restore, or
//   when the update's databases all went in; when one did not, it stays and
//   the next start restores the previous set whole.
// - Installed programs and firmware files are replaced only by whole,
//   verified copies; the old relay firmware is removed only once the new one
//   is in place.
// - The kernel image is written only when it fits the partition, and counts
//   as written only when dd succeeded and the partition reads back as the image.
// - Everything is flushed to its medium before the summary asks for the
//   power to go off.
// Shell commands are fixed texts; names from the stick never reach them.
#include "tools/updater/update_flow.h"

#include "platform/board_path.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "tools/minigui/tools_devices.h"
#include "tools/minigui/tools_screens.h"
#include "tools/minigui/touch_calibration.h"
#include "tools/updater/flash_erase.h"
#include "tools/updater/param_db_update.h"
#include "tools/updater/update_files.h"
#include "tools/updater/update_sources.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/kd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

std::uint32_t error = 0;
std::uint32_t update_flags = 0;
std::uint8_t updater_state = 0;
int kernel_build = 0;
std::uint8_t calibration_counter = 0;

namespace {

constexpr unsigned long kMountStick = 0xC0ED0000; // the traditional magic value, no flags
constexpr std::int64_t kDotInterval = 500'000;
constexpr std::int64_t kQuestionPause = 10'000; // between passes while a question waits
constexpr int kWorkDots = 11;
constexpr int kRestoreDots = 10;

const TouchZone kQuestionZones[2] = {{20, 600, 220, 660}, {260, 600, 460, 660}};

constexpr const char *kBackup = "/database/db_backup.tar.gz";
constexpr const char *kBackupMarker = "/database/db_backupok";

pid_t work_child = -1;   // the progress child of this work pass
bool database_kept = false; // a database file did not go in: the backup stays for the next start
bool confirmed = false;
std::int64_t ask_deadline_us = 0;

[[noreturn]] void finish(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

void messages(const char *m1, const char *m2, const char *m3, const char *m4, const char *m5, const char *m6 = "")
{
    ScreenTextLines &t = screen_text_lines;
    set_text_line(t.msg_line_1, m1);
    set_text_line(t.msg_line_2, m2);
    set_text_line(t.msg_line_3, m3);
    set_text_line(t.msg_line_4, m4);
    set_text_line(t.msg_line_5, m5);
    set_text_line(t.msg_line_6, m6);
}

// Shows a screen and says on the console what it tells.
void show(int screen, int focus)
{
    show_screen(screen, focus, 1);
    refresh_screen();
    const ScreenTextLines &t = screen_text_lines;
    std::printf("screen %d:", screen);
    for (const char *line : {t.msg_line_1, t.msg_line_2, t.msg_line_3, t.msg_line_4, t.msg_line_5, t.msg_line_6})
        if (line[0])
            std::printf(" [%s]", line);
    std::printf("\n");
    std::fflush(stdout);
}

// A message of a step on the second line, over the screen shown.
void step_message(const char *text)
{
    set_text_line(screen_text_lines.msg_line_2, text);
    refresh_screen();
    std::printf("%s\n", text);
}

// A child that shows running dots in `line` until it is stopped. It only
// ever redraws its own copy of the screen. -1 when it cannot be forked: the
// work goes on without the dots.
pid_t start_progress_child(char (&line)[SCREEN_TEXT_BYTES], int max_dots, bool work_pass)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        return -1;
    }
    if (pid > 0)
        return pid;
    if (work_pass && update_flags == 0)
        finish(0);
    updater_state = UPD_STATE_CHILD;
    std::signal(SIGTERM, SIG_DFL);
    char dots[SCREEN_TEXT_BYTES];
    for (int n = 1;; n = n % max_dots + 1) {
        std::memset(dots, '.', static_cast<std::size_t>(n));
        dots[n] = '\0';
        set_text_line(line, dots);
        refresh_screen();
        clock_sleep_us(kDotInterval);
    }
}

void stop_child(pid_t &child)
{
    if (child > 0)
        (void)stop_progress_child(child);
    child = -1;
}

void mount_stick()
{
    (void)shell_ok("mkdir -p /var/tmp/mnt/usb");
    (void)fs_unmount("/var/tmp/mnt/usb");
}

std::string source(const char *name) { return std::string(update_source_dir()) + name; }

// "OverWBRFWVer" on the stick asks relayprog to flash at the next start whatever the versions.
void forced_relay_request()
{
    if (board_file_exists("/var/tmp/mnt/usb/OverWBRFWVer"))
        (void)shell_ok("touch /database/log/OWBRV001");
}

// --- the work steps -------------------------------------------------------

void shutdown_step()
{
    std::printf("... Copio Shutdown\n");
    (void)change_dir("/var/tmp");
    bool ok = package_mode || install_copy("/var/tmp/mnt/usb/shutdown.tar.gz", "/var/tmp/shutdown.tar.gz") == 0;
    ok = ok && unpack_flat_archive("/var/tmp", "/var/tmp/shutdown.tar.gz", "tar zxvf shutdown.tar.gz") == 0;
    ok = ok && check_md5_list("/var/tmp", "shutdown.md5", "shutdown") == 0;
    if (ok) {
        (void)shell_ok("killall shutdown");
        ok = shell_ok("mv shutdown /sbin");
        // The installed program runs again, the new one or, when it could not be moved, the old one.
        (void)shell_ok("/sbin/shutdown &");
    }
    if (!ok) {
        step_message("Shutdown ERROR");
        std::printf("MD5 Error Shutdown\n");
        error |= UPD_ERR_SHUTDOWN;
    }
}

void relay_firmware_step()
{
    std::printf("... Copio FW Base rele\n");
    const int rc = install_copy(source("basekelvra.bin"), "/usr/bin/basekelvra.bin");
    forced_relay_request();
    (void)shell_ok("rm -rf /var/tmp/basekelvra.bin");
    if (rc == 0) {
        (void)shell_ok("rm -rf /usr/bin/basekelvranew.bin");
    } else {
        step_message("Relay firmware error");
        error |= UPD_ERR_RELAY_FILES;
    }
}

void new_relay_firmware_step()
{
    std::printf("... Copio FW Base rele Nuovo\n");
    // One named file: with several, the one whose name sorts last.
    const std::vector<std::string> files = matching_files(package_mode ? "/var/tmp" : "/var/tmp/mnt/usb", "FW*.BIN");
    int rc = ENOENT;
    if (!files.empty()) {
        std::printf("relay firmware %s\n", files.back().c_str());
        rc = install_copy(source(files.back().c_str()), "/usr/bin/basekelvranew.bin");
    }
    forced_relay_request();
    (void)shell_ok("rm -rf /var/tmp/FW*.BIN");
    if (rc == 0) {
        (void)shell_ok("rm -rf /usr/bin/basekelvra.bin");
    } else {
        step_message("Relay firmware error");
        error |= UPD_ERR_RELAY_FILES;
    }
}

void relayprog_step()
{
    std::printf("... Copio Programmatore Base rele\n");
    const int rc = install_copy(source("relayprog"), "/usr/bin/relayprog", 0755);
    (void)shell_ok("rm -rf /var/tmp/relayprog");
    if (rc != 0) {
        step_message("Relayprog copy error");
        error |= UPD_ERR_RELAY_FILES;
    }
}

void kernel_step()
{
    std::printf("... Aggiorno Kernel\n");
    (void)change_dir("/var/tmp");
    bool ok;
    if (!package_mode) {
        ok = install_copy("/var/tmp/mnt/usb/zImage", "/var/tmp/zImage") == 0 &&
             copy_text_line_ends("/var/tmp/mnt/usb/zImage.md5", "/var/tmp/zImage.md5", 2) == 0;
    } else {
        ok = copy_text_line_ends("/var/tmp/zImage.md5", "/var/tmp/zImage1.md5", 2) == 0 &&
             shell_ok("cp /var/tmp/zImage1.md5 /var/tmp/zImage.md5");
    }
    ok = ok && check_md5_list("/var/tmp", "zImage.md5", "zImage") == 0;
    if (!ok) {
        step_message("KERNEL MD5 Error");
        std::printf("MD5 Error\n");
        error |= UPD_ERR_KERNEL;
    } else {
        struct stat st {};
        std::uint64_t partition = 0;
        const bool fits = stat(board_path("/var/tmp/zImage").c_str(), &st) == 0 &&
                          fs_device_size("/dev/mtdblock1", partition) == 0 &&
                          static_cast<std::uint64_t>(st.st_size) <= partition;
        // Written in place: the partition keeps its size.
        const bool written = fits && shell_ok("dd if=/var/tmp/zImage of=/dev/mtdblock1 conv=notrunc") &&
                             shell_ok("sync") && fs_compare_start("/dev/mtdblock1", "/var/tmp/zImage") == 0;
        if (!written) {
            step_message(fits ? "KERNEL write error" : "KERNEL too large");
            error |= UPD_ERR_KERNEL;
        }
    }
    (void)shell_ok("rm -rf /var/tmp/zImage");
    (void)shell_ok("rm -rf /var/tmp/zImage*.md5");
}

// The backup of the installed databases: 0 made (or nothing installed to
// back up), 1 the backup of an interrupted update kept, -1 none could be made.
int make_database_backup()
{
    if (board_file_exists(kBackup) && board_file_exists(kBackupMarker)) {
        std::printf("Database backup of an interrupted update kept\n");
        return 1;
    }
    (void)shell_ok("rm -f /database/db_backupok");
    (void)shell_ok("rm /database/db_backup.tar.gz");
    const std::vector<std::string> databases = matching_files("/database", "*.db");
    if (databases.empty()) {
        std::printf("No database installed: nothing to back up\n");
        return 0;
    }
    bool ok = shell_ok("tar zcvf db_backup.tar.gz *.db");
    std::vector<ArchiveMember> members;
    ok = ok && list_flat_archive(kBackup, members);
    std::vector<std::string> archived;
    for (const ArchiveMember &m : members)
        archived.push_back(m.name);
    std::sort(archived.begin(), archived.end());
    ok = ok && archived == databases; // every database, nothing else
    ok = ok && shell_ok("sync") && shell_ok("touch /database/db_backupok") && shell_ok("sync");
    if (!ok) {
        (void)shell_ok("rm -f /database/db_backupok /database/db_backup.tar.gz");
        return -1;
    }
    return 0;
}

// The database step; true when it stops the pass for the parameter question.
bool database_step()
{
    std::printf("... Aggiorno Database\n");
    (void)change_dir("/database");
    if (make_database_backup() < 0) {
        step_message("DB backup error");
        error |= UPD_ERR_DATABASE;
        (void)shell_ok("rm /var/tmp/*.db");
        update_flags &= ~UPD_DATABASES;
        return false;
    }
    const int failed = package_mode ? install_databases_from_package(edition_flag)
                                    : install_databases_from_stick(edition_flag);
    if (failed > 0) {
        step_message("DB copy error");
        error |= UPD_ERR_DATABASE;
        database_kept = true;
    }
    const char *name = edition_flag == 1 ? "parametri_a.db" : "parametri.db";
    if (shell_ok(std::string("ls ") + update_source_dir() + name + " > /var/tmp/empty")) {
        stop_child(work_child);
        updater_state = UPD_STATE_ASK_PARAMS;
        show(SCR_ASK_PARAMS, 1);
        tools_input.input_enabled = 1;
        return true;
    }
    if (!database_kept)
        (void)shell_ok("rm /database/db_backup.tar.gz");
    (void)shell_ok("rm /var/tmp/*.db");
    update_flags &= ~UPD_DATABASES;
    return false;
}

// Runs a line script step; the lines run and counted, as the summary needs them.
void script_step(bool parameters)
{
    int counted, run;
    if (parameters) {
        counted = count_param_script_lines();
        run = counted < 0 ? -1 : run_param_script(edition_flag);
    } else {
        counted = count_clean_counters_lines();
        run = counted < 0 ? -1 : run_clean_counters_script(edition_flag);
    }
    if (run < 0 || run != counted) {
        char text[SCREEN_TEXT_BYTES];
        if (run < 0)
            std::snprintf(text, sizeof text, "%s", parameters ? "Update param error" : "Clean Counters error");
        else
            std::snprintf(text, sizeof text, parameters ? "Update %d of %d" : "Clean %d of %d", run, counted);
        step_message(text);
        std::printf("%s\n", parameters ? "UPD ERROR" : "CleanCounters ERROR");
        error |= parameters ? UPD_ERR_PARAM_SQL : UPD_ERR_CLEAN_COUNTERS;
    }
    std::printf("Update %d/%d\n", run, counted);
}

void param_script_step()
{
    std::printf("... Aggiorno upd parametri\n");
    (void)change_dir("/var/tmp");
    show(SCR_UPDATING, -1);
    pid_t second = start_progress_child(screen_text_lines.msg_line_1, kWorkDots, false);
    script_step(true);
    stop_child(second);
}

void main_step()
{
    std::printf("... Aggiorno main\n");
    (void)change_dir("/var/tmp");
    bool ok;
    if (!package_mode) {
        ok = install_copy("/var/tmp/mnt/usb/maintgz.tar.gz", "/var/tmp/maintgz.tar.gz") == 0 &&
             copy_text_line_ends("/var/tmp/mnt/usb/maintgz.md5", "/var/tmp/maintgz.md5", 2) == 0;
    } else {
        ok = copy_text_line_ends("/var/tmp/maintgz.md5", "/var/tmp/maintgz1.md5", 2) == 0 &&
             shell_ok("cp /var/tmp/maintgz1.md5 /var/tmp/maintgz.md5");
        (void)shell_ok("rm /var/tmp/maintgz1.md5");
    }
    if (!ok || check_md5_list("/var/tmp", "maintgz.md5", "maintgz.tar.gz") != 0) {
        step_message("Process MD5 error");
        std::printf("MD5 Error\n");
        error |= UPD_ERR_MAIN;
        return;
    }
    // The package holds main and the check list of the installed files. It
    // goes in only when main passes that list already here: a package
    // without a list of its own would fail every later boot's check.
    ok = unpack_flat_archive("/var/tmp", "/var/tmp/maintgz.tar.gz", "tar zxvf maintgz.tar.gz") == 0 &&
         check_md5_list("/var/tmp", "mainok.md5", "main") == 0;
    if (!ok) {
        (void)shell_ok("rm -f /var/tmp/main /var/tmp/mainok.md5");
        step_message("Process package error");
        error |= UPD_ERR_MAIN;
        return;
    }
    // Installed, then checked where the next boot checks it.
    ok = shell_ok("mv main* /usr/bin") && shell_ok("chown root:root /usr/bin/main*") &&
         check_md5_list("/usr/bin", "mainok.md5", "main") == 0;
    if (!ok) {
        step_message("Process install error");
        error |= UPD_ERR_MAIN;
    }
}

void clean_haccp_step()
{
    (void)shell_ok("rm /database/log/haccp.*");
    (void)shell_ok("rm /database/log/tarnel_haccp.*");
    (void)shell_ok("rm /database/log/haccp/*");
    (void)shell_ok("rm /database/log/tarnel_haccp/*");
}

void clean_counters_step()
{
    script_step(false);
}

// The update has ended and the oven is to be switched off: nothing of it
// stays behind in "/var/tmp", and everything written is on its medium.
void end_of_update()
{
    remove_update_leftovers();
    (void)shell_ok("sync");
}

[[noreturn]] void summary()
{
    stop_child(work_child);
    end_of_update();
    (void)fs_unmount("/var/tmp/mnt/usb");
    messages("", "", "", "", "", "");
    ScreenTextLines &t = screen_text_lines;
    if (error == 0) {
        messages("Update completed", "Disconnect USB stick", "and reboot the oven", "", "");
    } else {
        set_text_line(t.msg_line_1, "Found error:");
        struct Line {
            std::uint32_t bit;
            const char *text;
        };
        // Each writes the second line, so the last one that is set stays.
        for (const Line &l : {Line{UPD_ERR_KERNEL, "Kernel copy"}, Line{UPD_ERR_SHUTDOWN, "Shutdown copy"},
                              Line{UPD_ERR_PARAM_SQL, "Update param execute"},
                              Line{UPD_ERR_CLEAN_COUNTERS, "CleanCounters Error"},
                              Line{UPD_ERR_FLASH_ERASE, "Flash erase error"},
                              Line{UPD_ERR_RELAY_FILES, "Relay board copy"}, Line{UPD_ERR_PACKAGE, "Packed update error"}})
            if (error & l.bit)
                set_text_line(t.msg_line_2, l.text);
        if (error & UPD_ERR_DATABASE)
            set_text_line(t.msg_line_3, "Database copy");
        if (error & UPD_ERR_MAIN)
            set_text_line(t.msg_line_4, "Process copy");
        set_text_line(t.msg_line_5, "Check updates and restart");
        set_text_line(t.msg_line_6, "the update process");
    }
    show(SCR_SUMMARY, -1);
    std::printf("chiudo update\n");
    finish(0);
}

// One pass of UPD_STATE_WORK.
void work_pass()
{
    tools_input.zone_count = 0;
    (void)change_dir("/var/tmp");
    tools_input.input_enabled = 0;
    if (update_flags & UPD_PACKAGE)
        update_flags = static_cast<std::uint32_t>(unpack_update_package());
    work_child = start_progress_child(screen_text_lines.msg_line_1, kWorkDots, true);

    struct Step {
        UpdFlags bit;
        void (*run)();
    };
    for (const Step &s : {Step{UPD_SHUTDOWN, shutdown_step}, Step{UPD_RELAY_FW, relay_firmware_step},
                          Step{UPD_RELAY_FW_NEW, new_relay_firmware_step}, Step{UPD_RELAY_PROG, relayprog_step},
                          Step{UPD_KERNEL, kernel_step}}) {
        if (update_flags & s.bit) {
            s.run();
            update_flags &= ~s.bit;
        }
    }
    if ((update_flags & UPD_DATABASES) && database_step())
        return; // the parameter question
    if (update_flags & UPD_PARAM_SQL) {
        param_script_step();
        update_flags &= ~UPD_PARAM_SQL;
    }
    if (update_flags & UPD_MAIN) {
        main_step();
        update_flags &= ~UPD_MAIN;
    }
    if (update_flags & UPD_ERASE_FLASH) {
        stop_child(work_child);
        updater_state = UPD_STATE_ASK_ERASE;
        show(SCR_ASK_ERASE, 0);
        tools_input.input_enabled = 1;
        return;
    }
    if (update_flags & UPD_TOUCH_CAL) {
        stop_child(work_child);
        updater_state = UPD_STATE_CALIBRATE;
        messages("Calibrate Touch", "Press in center of", "cross to calibrate", "Don't move and wait",
                 "red box light on");
        show(SCR_CALIB_TEXT, 0);
        calibration_counter = 0;
        close_touch_device();
        tools_input.input_enabled = 0;
        return;
    }
    if (update_flags & UPD_CLEAN_HACCP) {
        clean_haccp_step();
        update_flags &= ~UPD_CLEAN_HACCP;
    }
    if (update_flags & UPD_CLEAN_COUNTERS) {
        clean_counters_step();
        update_flags &= ~UPD_CLEAN_COUNTERS;
    }
    if (update_flags == 0)
        summary();
    stop_child(work_child);
}

// --- questions ------------------------------------------------------------

// The input of a question pass; true when the focused button is confirmed.
bool question_confirmed()
{
    ToolsInputState &in = tools_input;
    in.zone_count = 2;
    in.touch_zones = kQuestionZones;
    in.input_enabled = 1;
    if ((in.touch_flags & TOOLS_INPUT_EVENT) && (in.touch_zone == 0 || in.touch_zone == 1) &&
        (in.touch_flags & TOOLS_INPUT_ACTIVE) && !(in.touch_flags & TOOLS_INPUT_CONSUMED)) {
        confirmed = true;
        (void)set_button_focus(in.touch_zone);
    }
    in.touch_flags &= static_cast<std::uint8_t>(~TOOLS_INPUT_CONSUMED);
    if (in.encoder_steps < 0) {
        (void)focus_prev_button();
        refresh_screen();
    } else if (in.encoder_steps > 0) {
        (void)focus_next_button();
        refresh_screen();
    }
    return (in.key_code == 1 && (in.key_flags & TOOLS_INPUT_EVENT)) || confirmed;
}

bool input_seen()
{
    const ToolsInputState &in = tools_input;
    return (in.touch_flags & TOOLS_INPUT_EVENT) || in.encoder_steps != 0 || (in.key_flags & TOOLS_INPUT_EVENT);
}

[[noreturn]] void normal_start_and_exit();

void ask_update_pass()
{
    if (input_seen())
        ask_deadline_us = clock_monotonic_us() + ASK_UPDATE_TIMEOUT_US;
    if (!question_confirmed()) {
        if (clock_monotonic_us() > ask_deadline_us) {
            std::printf("No answer to the update question: normal start\n");
            normal_start_and_exit();
        }
        return;
    }
    if (focused_button == 0) {
        show(SCR_UPDATING, -1);
        updater_state = UPD_STATE_WORK;
    } else if (focused_button == 1) {
        normal_start_and_exit();
    }
}

void ask_params_pass()
{
    if (!question_confirmed() || (focused_button != 0 && focused_button != 1))
        return;
    for (const char *marker : {"ls /var/tmp/Clienti.txt", "ls /var/tmp/Clienti", "ls /var/tmp/mnt/usb/Clienti.txt",
                               "ls /var/tmp/mnt/usb/Clienti"}) {
        if (shell_ok(marker)) {
            focused_button = 1; // a customer's oven: its own parameters are kept
            break;
        }
    }
    const char *name = edition_flag == 1 ? "parametri_a.db" : "parametri.db";
    if (focused_button == 0) {
        show(SCR_UPDATING, -1);
        if (install_database(source(name), std::string("/database/") + name) != 0) {
            step_message("DB copy error");
            error |= UPD_ERR_DATABASE;
            database_kept = true;
        }
        (void)shell_ok(edition_flag == 1 ? "rm /database/parametri.db" : "rm /database/parametri_a.db");
    } else {
        show(SCR_UPDATING, -1);
        pid_t child = start_progress_child(screen_text_lines.msg_line_1, kWorkDots, false);
        if (merge_param_db(edition_flag) != 0) {
            step_message("DB Param Error");
            error |= UPD_ERR_DATABASE;
        }
        stop_child(child);
    }
    if (!database_kept)
        (void)shell_ok("rm /database/db_backup.tar.gz");
    (void)shell_ok("rm /var/tmp/*.db");
    (void)shell_ok("rm /var/tmp/Clienti.*");
    update_flags &= ~UPD_DATABASES;
    show(SCR_UPDATING, -1);
    updater_state = UPD_STATE_WORK;
}

void ask_erase_pass()
{
    if (!question_confirmed() || (focused_button != 0 && focused_button != 1))
        return;
    update_flags &= ~UPD_ERASE_FLASH;
    if (focused_button == 1 && erase_serial_flash() != 0)
        error |= UPD_ERR_FLASH_ERASE;
    updater_state = UPD_STATE_WORK;
}

void calibrate_pass()
{
    if (calibration_counter > 6) {
        end_of_update(); // the new calibration file too
        finish(calibration_exit_status());
    }
    if (calibration_step(calibration_counter) != 0)
        ++calibration_counter;
}

[[noreturn]] void update_loop()
{
    for (;;) {
        (void)watchdog_ioctl(0);
        confirmed = false;
        const bool question = updater_state != UPD_STATE_WORK && updater_state != UPD_STATE_CALIBRATE;
        if (question)
            poll_input_devices();
        switch (updater_state) {
        case UPD_STATE_ASK: ask_update_pass(); break;
        case UPD_STATE_WORK: work_pass(); break;
        case UPD_STATE_ASK_PARAMS: ask_params_pass(); break;
        case UPD_STATE_ASK_ERASE: ask_erase_pass(); break;
        case UPD_STATE_CALIBRATE: calibrate_pass(); break;
        default: break;
        }
        tools_input.key_flags &= static_cast<std::uint8_t>(~TOOLS_INPUT_EVENT);
        tools_input.encoder_delta = 0;
        clear_key_events();
        clear_touch_events();
        if (question)
            clock_sleep_us(kQuestionPause);
    }
}

// --- the normal start -----------------------------------------------------

[[noreturn]] void critical_error(bool light)
{
    messages("Found a critical error", "cannot start the oven", "Please load into USB stick", "new process files",
             "and restart the oven");
    if (light)
        (void)backlight_ioctl(1, 100);
    show(SCR_CRITICAL, -1);
    finish(0);
}

void run_relayprog()
{
    bool forced = false;
    if (shell_ok("ls /database/log/OWBRV001")) {
        (void)shell_ok("rm /database/log/OWBRV001");
        forced = true;
    }
    const bool base = shell_ok("ls /usr/bin/basekelvra.bin");
    std::string command = std::string("/usr/bin/relayprog ") +
                          (base ? "/usr/bin/basekelvra.bin" : "/usr/bin/basekelvranew.bin") + (forced ? " -f" : "");
    std::printf("%s\n", command.c_str());
    (void)shell_run(command);
    (void)backlight_ioctl(2, 0);
}

// Puts every database of the backup back; the backup is deleted only when
// all of them went in whole, otherwise it stays for the next start.
void restore_databases()
{
    const bool archive = shell_ok("ls -l /database/db_backup.tar.gz");
    const bool marker = shell_ok("ls -l /database/db_backupok");
    if (!(archive && marker)) {
        (void)shell_ok("rm /database/db_backup.tar.gz");
        (void)shell_ok("rm /database/db_backupok");
        return;
    }
    (void)backlight_ioctl(1, 100);
    show(SCR_DB_RESTORE, -1);
    (void)shell_ok("mkdir -p /var/tmp/db/");
    (void)shell_ok("rm -f /var/tmp/db/*");
    pid_t child = start_progress_child(screen_text_lines.msg_line_3, kRestoreDots, false);
    std::vector<ArchiveMember> members;
    bool ok = unpack_flat_archive("/var/tmp/db", kBackup, "tar zxvf /database/db_backup.tar.gz", &members) == 0;
    for (std::size_t i = 0; ok && i < members.size(); ++i)
        ok = install_database("/var/tmp/db/" + members[i].name, "/database/" + members[i].name) == 0;
    if (ok) {
        (void)shell_ok("sync");
        (void)shell_ok("rm /database/db_backup.tar.gz");
        (void)shell_ok("rm /database/db_backupok");
        std::printf("Databases restored from the backup\n");
    } else {
        std::printf("Database restore failed: the backup stays for the next start\n");
    }
    (void)shell_ok("rm -rf /var/tmp/db");
    stop_child(child);
}

// main's files checked, and put back from their package when they fail.
void check_main_files()
{
    (void)change_dir("/usr/bin");
    if (shell_ok("md5check mainok.md5"))
        return;
    if (!shell_ok("ls -l /usr/bin/maintgz.tar.gz"))
        critical_error(true);
    (void)backlight_ioctl(1, 100);
    show(SCR_MAIN_RESTORE, -1);
    pid_t child = start_progress_child(screen_text_lines.msg_line_3, kRestoreDots, false);
    if (!shell_ok("md5check maintgz.md5")) {
        stop_child(child);
        critical_error(false);
    }
    // Unpacked beside the installation first, so a failure leaves it as it was.
    (void)shell_ok("rm -rf /var/tmp/mainrestore");
    (void)shell_ok("mkdir -p /var/tmp/mainrestore");
    const bool ok = unpack_flat_archive("/var/tmp/mainrestore", "/usr/bin/maintgz.tar.gz",
                                        "tar zxvf /usr/bin/maintgz.tar.gz") == 0 &&
                    shell_ok("mv /var/tmp/mainrestore/main* /usr/bin") &&
                    shell_ok("chown root:root /usr/bin/main*");
    (void)shell_ok("rm -rf /var/tmp/mainrestore");
    stop_child(child);
    (void)change_dir("/usr/bin");
    if (!ok || !shell_ok("md5check mainok.md5"))
        critical_error(false);
}

[[noreturn]] void normal_start_and_exit()
{
    (void)backlight_ioctl(2, 0);
    (void)fs_unmount("/var/tmp/mnt/usb");
    run_relayprog();
    restore_databases();
    check_main_files();
    (void)backlight_ioctl(2, 0);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("The fork failed!");
        finish(0);
    }
    if (pid == 0) {
        (void)shell_run("/usr/bin/main &");
        finish(0);
    }
    finish(1);
}

void start_texts()
{
    ScreenTextLines &t = screen_text_lines;
    set_text_line(t.line_version, "VER133REV012");
    set_text_line(t.line_board, "LCD BOARD");
    set_text_line(t.line_blank, "");
    set_text_line(t.line_erase_title, "ERASE SERIAL FLASH");
    set_text_line(t.line_product, "KELVRA VERSION");
    set_text_line(t.line_title, "SOFTWARE UPDATER");
}

void console_graphics()
{
    const int fd = dev_open("/dev/tty0", O_WRONLY);
    if (fd < 0) {
        std::printf("No /dev/tty0 device\n");
        return;
    }
    (void)dev_ioctl(fd, KDSETMODE, KD_GRAPHICS);
    dev_close(fd);
}

} // namespace

int parse_kernel_build(const std::string &release)
{
    if (release.empty())
        return 0;
    std::string tail(1, release.back());
    for (std::size_t back = 2; back <= 3 && back <= release.size(); ++back) {
        const char c = release[release.size() - back];
        if (c == '_')
            break;
        tail.insert(tail.begin(), c);
    }
    const std::string field = std::string(3 - tail.size(), '0') + tail;
    int value = 0;
    for (char c : field) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
    }
    return value;
}

int updater_main()
{
    error = 0;
    (void)watchdog_ioctl(2);
    init_display();
    open_input_devices();
    kernel_build = parse_kernel_build(platform_kernel_release());
    start_texts();
    console_graphics();
    (void)change_dir("/");
    (void)shell_ok("killall main");
    mount_stick();
    const bool mounted = fs_mount("/dev/sda1", "/var/tmp/mnt/usb", "vfat", kMountStick) == 0;
    if (mounted && (update_flags = static_cast<std::uint32_t>(scan_stick_for_updates())) != 0) {
        (void)backlight_ioctl(1, 100);
        (void)watchdog_ioctl(2);
        show(SCR_ASK_UPDATE, 0);
        tools_input.zone_count = 2;
        tools_input.touch_zones = kQuestionZones;
        tools_input.input_enabled = 1;
        tools_input.touch_zone = TOOLS_NO_ZONE;
        updater_state = UPD_STATE_ASK;
        ask_deadline_us = clock_monotonic_us() + ASK_UPDATE_TIMEOUT_US;
        update_loop();
    }
    normal_start_and_exit();
}
