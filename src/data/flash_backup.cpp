// flash_backup.cpp - serial-flash status and mount, the backup child with its
// supervision, and the restore job.
//
// The backup child leads a process group of its own, so the 15-minute stop
// reaches it and every tar or copy it started: SIGTERM first, SIGKILL to what
// is left, and the child is reaped before the loop goes on. An archive on the
// flash is written next to its old one and renamed over it; the old one stays
// until the new one is whole. The restore extracts only the one database
// member it expects from each archive, checks that the database is sound, and
// installs it by a rename; the parameters are merged with the installed
// database's newer rows first. Neither job touches "/var/tmp" outside its
// own folder.
#include "data/flash_backup.h"

#include "control/alarm_detect.h"
#include "data/db_support.h"
#include "data/job_files.h"
#include "data/language_tables.h"
#include "data/machine_state.h"
#include "data/nameplate.h"
#include "data/param_store.h"
#include "data/param_transfer.h"
#include "frame/device_helpers.h"
#include "frame/program_frame.h"
#include "frame/wide_text.h"
#include "platform/board_path.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "platform/file_system.h"
#include "platform/shell.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/screen_kit.h"
#include "screens/clock_fields.h"
#include "statemachine/job_pages.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

std::uint8_t backup_running = 0;
pid_t backup_pid = -1;
std::uint8_t backup_timeout = 0;
std::uint16_t backup_bits = 0;
std::uint8_t backup_waiting = 0;
std::uint8_t restore_running = 0;

namespace {

struct Archive {
    std::uint16_t bit;
    const char *database; // the installed file
    const char *name;     // its plain name, the archive's one member
    const char *archive;  // on the flash
};
constexpr Archive kArchives[] = {
    {BACKUP_PARAMS, "/database/parametri.db", "parametri.db", "parametri.tar.gz"},
    {BACKUP_CONF, "/database/conf_macchina.db", "conf_macchina.db", "conf_macchina.tar.gz"},
    {BACKUP_USER_RECIPES, "/database/utente.db", "utente.db", "utente.tar.gz"},
    {BACKUP_ALARM_LOG, "/database/log/logallarmi.db", "logallarmi.db", "logallarmi.tar.gz"},
};
constexpr const char *kOldArchives[] = {"parametri_a.tar.gz", "utente_a.tar.gz", "conf_macchina_a.tar.gz",
                                        "log_allarmi_a.tar.gz"};
// Restore mask bits: parameters, machine configuration, user recipes.
constexpr unsigned kRestoreParams = 0x01;
constexpr unsigned kRestoreConf = 0x02;
constexpr unsigned kRestoreRecipes = 0x04;
constexpr unsigned kRestoreMaskStart = 0x0F;

constexpr int kKernelBuildWithFlash = 8;
constexpr int kFlashFault = 255;
constexpr std::int64_t kTermGraceUs = 3000000;

void kick() { (void)watchdog_command(WATCHDOG_KICK); }

std::string on_flash(const char *name) { return std::string(FLASH_MOUNT_POINT) + "/" + name; }
std::string in_folder(const char *folder, const char *name) { return std::string(folder) + "/" + name; }

void raise_flash_alarm() { alarm_word |= std::uint64_t{1} << ALARM_FLASH_SERIAL_ERROR; }

bool user_job_running()
{
    return restore_running != 0 || screen_code == SCREEN_JOB_WAIT ||
           (screen_code >= SCREEN_IMPORT_START && screen_code <= SCREEN_IMPORT_END);
}

// One archive onto the flash; true when it is there whole.
bool archive_to_flash(const Archive &a)
{
    const std::string copy = in_folder(JOB_FOLDER_BACKUP, a.name);
    const std::string archive = in_folder(JOB_FOLDER_BACKUP, a.archive);
    if (!snapshot_database(a.database, copy)) {
        std::fprintf(stderr, "backup: no copy of %s\n", a.database);
        return false;
    }
    kick();
    if (shell_run("cd {} && tar -czf {} {}", {board_path(JOB_FOLDER_BACKUP), a.archive, a.name}) != 0)
        return false;
    kick();
    const std::string target = on_flash(a.archive);
    const std::string beside = target + ".new";
    if (job_copy_file(archive, beside) != 0 || std::rename(board_path(beside).c_str(), board_path(target).c_str()) != 0) {
        (void)unlink(board_path(beside).c_str());
        std::fprintf(stderr, "backup: %s not written to the flash\n", a.archive);
        return false;
    }
    kick();
    return true;
}

// Extracts the one member `name` of a flash archive copied into the folder.
bool extract_member(const Archive &a)
{
    const std::string archive = in_folder(JOB_FOLDER_RESTORE, a.archive);
    if (!board_file_exists(archive))
        return false;
    if (shell_run("tar -xzf {} -C {} {}", {board_path(archive), board_path(JOB_FOLDER_RESTORE), a.name}) != 0)
        return false;
    return database_sound(in_folder(JOB_FOLDER_RESTORE, a.name));
}

void restore_child()
{
    unsigned mask = kRestoreMaskStart;
    (void)shell_run("rm -rf {}", {board_path(FLASH_ERROR_MARKER)});
    if (!job_folder_fresh(JOB_FOLDER_RESTORE)) {
        (void)shell_run("touch {}", {board_path(FLASH_ERROR_MARKER)});
        _exit(0);
    }
    for (const Archive &a : kArchives) {
        kick();
        if (board_file_exists(on_flash(a.archive)))
            (void)job_copy_file(on_flash(a.archive), in_folder(JOB_FOLDER_RESTORE, a.archive));
    }
    // The parameters: the flash's copy completed with the installed
    // database's newer rows, then installed.
    if (extract_member(kArchives[0]) &&
        std::rename(board_path(in_folder(JOB_FOLDER_RESTORE, "parametri.db")).c_str(),
                    board_path(in_folder(JOB_FOLDER_RESTORE, "param_flash.db")).c_str()) == 0 &&
        snapshot_database(PARAM_DB_FILE, in_folder(JOB_FOLDER_RESTORE, "param_copy.db")) &&
        merge_newer_params(JOB_FOLDER_RESTORE) == 0 &&
        install_file(in_folder(JOB_FOLDER_RESTORE, "param_flash.db"), PARAM_DB_FILE) == 0)
        mask &= ~kRestoreParams;
    kick();
    const struct {
        const Archive &archive;
        unsigned bit;
    } others[] = {{kArchives[1], kRestoreConf}, {kArchives[2], kRestoreRecipes}, {kArchives[3], 0}};
    for (const auto &o : others) {
        kick();
        if (extract_member(o.archive) &&
            install_file(in_folder(JOB_FOLDER_RESTORE, o.archive.name), o.archive.database) == 0)
            mask &= ~o.bit;
    }
    if (mask & (kRestoreParams | kRestoreConf | kRestoreRecipes))
        (void)shell_run("touch {}", {board_path(FLASH_ERROR_MARKER)});
    job_folder_remove(JOB_FOLDER_RESTORE);
    sync();
    std::fflush(stdout);
    _exit(0);
}

void show_refusal(int second_line)
{
    wide_copy(text_slots[1], string_table[398].data());
    wide_copy(text_slots[2], string_table[static_cast<std::size_t>(second_line)].data());
    wide_copy(text_slots[3], string_table[430].data());
    previous_screen = SCREEN_VERSIONS;
    previous_page = 724;
    popup_offset_x = popup_offset_y = 0;
    screen_code = SCREEN_JOB_DONE_VERSIONS;
    show_message_box(746, 0, 1, 0);
    redraw_request = 1;
}

// The backup has ended with this wait status: its bits are saved when it succeeded.
void backup_ended(int status)
{
    backup_running = 0;
    backup_pid = -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        flag_copia_db = static_cast<std::uint16_t>(flag_copia_db & ~backup_bits);
    else
        std::fprintf(stderr, "backup failed, retried at the next hour\n");
    backup_bits = 0;
}

} // namespace

int read_flash_status()
{
    int fd = dev_open(FLASH_STATUS_DEVICE, O_RDWR | O_NONBLOCK);
    if (fd < 0) {
        (void)shell_run("mknod /dev/flash_seriale c 249 0");
        fd = dev_open(FLASH_STATUS_DEVICE, O_RDWR | O_NONBLOCK);
        if (fd < 0)
            return -1;
    }
    const int status = dev_ioctl(fd, FLASH_STATUS_REQUEST, FLASH_STATUS_REQUEST);
    dev_close(fd);
    if (status == kFlashFault) {
        raise_flash_alarm();
        return -1;
    }
    return status;
}

std::int16_t mount_flash()
{
    if (read_flash_status() < 0 || kernel_build < kKernelBuildWithFlash) {
        raise_flash_alarm();
        return -1;
    }
    watchdog_timeout = 15;
    kick();
    (void)shell_run("mkdir -p /var/tmp/mnt/flash");
    (void)fs_unmount(FLASH_MOUNT_POINT);
    const int rc = fs_mount(FLASH_DEVICE, FLASH_MOUNT_POINT, "jffs2", FLASH_MOUNT_FLAGS);
    watchdog_timeout = 10;
    if (rc != 0) {
        raise_flash_alarm();
        return -1;
    }
    return 0;
}

void unmount_flash()
{
    if (flash_status == 0)
        (void)fs_unmount(FLASH_MOUNT_POINT);
}

void decide_hourly_backup()
{
    kick();
    if (flash_status >= 0)
        flash_status = static_cast<std::int16_t>(read_flash_status());
    if (buzzer_silenced != 0 || backup_running != 0 || flash_status < 0)
        return;
    if (user_job_running()) {
        backup_waiting = 1;
        return;
    }
    backup_waiting = 0;
    start_flash_backup();
}

void start_waiting_backup()
{
    if (backup_waiting != 0 && !user_job_running())
        decide_hourly_backup();
}

void start_flash_backup()
{
    if (flag_copia_db == 0 || backup_running != 0)
        return;
    backup_timeout = BACKUP_MINUTES;
    const std::uint16_t bits = flag_copia_db;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("The fork failed!");
        return;
    }
    if (pid == 0) {
        (void)setpgid(0, 0);
        std::signal(SIGINT, on_backup_sigint);
        const bool ok = backup_databases_to_flash(bits);
        std::fflush(stdout);
        _exit(ok ? 0 : 1);
    }
    (void)setpgid(pid, pid); // also here, so that the group exists before any stop
    kick();
    backup_pid = pid;
    backup_bits = bits;
    backup_running = 1;
}

bool backup_databases_to_flash(std::uint16_t bits)
{
    std::printf("Start salvataggio %d\n", read_flash_status());
    for (const char *old : kOldArchives)
        (void)unlink(board_path(on_flash(old)).c_str());
    if (!job_folder_fresh(JOB_FOLDER_BACKUP))
        return false;
    bool ok = true;
    for (const Archive &a : kArchives)
        if (bits & a.bit)
            ok = archive_to_flash(a) && ok;
    if (bits & BACKUP_DROP_ALARM_LOG)
        (void)unlink(board_path(on_flash("logallarmi.tar.gz")).c_str());
    job_folder_remove(JOB_FOLDER_BACKUP);
    sync();
    std::printf("fine copia %x\n", static_cast<unsigned>(read_flash_status()));
    return ok;
}

void on_backup_sigint(int) { _exit(1); }

int supervise_flash_backup()
{
    kick();
    int status = 0;
    const pid_t r = waitpid(backup_pid, &status, WNOHANG | WUNTRACED);
    if (r == backup_pid && !WIFSTOPPED(status)) {
        backup_ended(status);
        return 1;
    }
    if (r < 0) {
        backup_ended(1 << 8); // already collected elsewhere: its outcome is unknown
        return 1;
    }
    if (backup_timeout != 0)
        return 0;
    if (kill(-backup_pid, SIGTERM) != 0) {
        std::printf(errno == ESRCH ? "Group does not exist!\n" : "No permission to send signal!\n");
        return 0;
    }
    (void)kill(-backup_pid, SIGCONT);
    kick();
    const std::int64_t until = clock_monotonic_us() + kTermGraceUs;
    bool reaped = false;
    while (!reaped && clock_monotonic_us() < until) {
        kick();
        reaped = waitpid(backup_pid, &status, WNOHANG) == backup_pid;
        if (!reaped)
            clock_sleep_us(20000);
    }
    // Whatever of the group is still there (a tar or copy that outlived its parent).
    (void)kill(-backup_pid, SIGKILL);
    if (!reaped)
        (void)waitpid(backup_pid, &status, 0);
    std::printf("Signal sent. All Ok!\n");
    backup_ended(1 << 8);
    watchdog_timeout = 10;
    kick();
    return 2;
}

void restore_from_flash()
{
    if (flash_status != 0 || backup_running != 0) {
        show_refusal(backup_running != 0 ? 444 : 400);
        return;
    }
    job_code = JOB_RESTORE_BACKUP;
    popup_offset_x = popup_offset_y = 0;
    wide_copy(text_slots[1], string_table[269].data());
    text_slots[2][0] = 0;
    text_slots[3][0] = 0;
    show_message_box(746, -1, 1, 0);
    refresh_page();
    watchdog_timeout = 15;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("The fork failed!");
        watchdog_timeout = 10;
        return;
    }
    if (pid == 0)
        restore_child();
    job_pid = pid;
    restore_running = 1;
    screen_code = SCREEN_JOB_WAIT;
    kick();
}

bool finish_restore_job()
{
    restore_running = 0;
    watchdog_timeout = 10;
    const bool restored = !board_file_exists(FLASH_ERROR_MARKER);
    if (!restored)
        return false;
    // What the restore brought back equals the flash: nothing left to save.
    flag_copia_db = 0;
    machine_state.config_row.COPIA_STRUCT =
        static_cast<std::uint32_t>(clock_now[2] * 10000 + clock_now[1] * 100 + clock_now[0]);
    machine_state.config_row.MORVEL = static_cast<std::uint16_t>(machine_state.config_row.MORVEL + 1);
    kick();
    load_parameters();
    kick();
    load_counters();
    load_boiler_counters();
    kick();
    load_nameplate();
    load_tray_list();
    load_gas_list();
    return true;
}
