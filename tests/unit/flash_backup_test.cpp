// The serial-flash backup and restore with the flash folder of a temporary
// root (the flash mount point as a plain folder): archives that tar reads,
// databases damaged and brought back, a backup that fails or is stopped.
#include "data_test_support.h"

#include "data/flash_backup.h"
#include "data/job_files.h"
#include "data/nameplate.h"
#include "frame/program_frame.h"
#include "screen/page_vars.h"
#include "screens/clock_fields.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char *kParams = "/database/parametri.db";
constexpr const char *kUser = "/database/utente.db";
constexpr const char *kConf = "/database/conf_macchina.db";

struct FlashRoot : DataRoot {
    FlashRoot()
    {
        load_language_list();
        current_language = 0;
        load_string_table();
        flash_status = 0;
        backup_running = 0;
        restore_running = 0;
        backup_waiting = 0;
        screen_code = SCREEN_HOME;
    }
    ~FlashRoot() { setenv("PATH", saved_path.c_str(), 1); }
    std::string saved_path = std::getenv("PATH");

    // Runs one backup to its end as the superloop supervises it.
    int backup()
    {
        start_flash_backup();
        if (!backup_running)
            return -1;
        int result = 0;
        for (int i = 0; i < 3000 && (result = supervise_flash_backup()) == 0; ++i)
            usleep(10000);
        return result;
    }
    std::string tar_list(const char *archive)
    {
        const std::string out = root.host("/var/tmp/list.txt");
        run_command("tar -tzf '" + root.host(std::string(FLASH_MOUNT_POINT) + "/" + archive) + "' > '" + out + "'");
        return root.read_file("/var/tmp/list.txt");
    }
    void restore()
    {
        restore_from_flash();
        ASSERT_EQ(screen_code, SCREEN_JOB_WAIT);
        int status = 0;
        ASSERT_EQ(waitpid(job_pid, &status, 0), job_pid);
        ASSERT_TRUE(WIFEXITED(status));
    }
};

// Processes of a process group that have not ended (zombies waiting for
// their parent to collect them do not count).
int live_in_group(pid_t group)
{
    int live = 0;
    for (int tries = 0; tries < 100; ++tries) {
        live = 0;
        for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            if (!std::getline(stat, line))
                continue;
            const auto close = line.rfind(')');
            if (close == std::string::npos)
                continue;
            std::istringstream rest(line.substr(close + 2));
            char state = 0;
            long ppid = 0, pgrp = 0;
            rest >> state >> ppid >> pgrp;
            if (pgrp == group && state != 'Z' && state != 'X')
                ++live;
        }
        if (live == 0)
            return 0;
        usleep(20000);
    }
    return live;
}

} // namespace

TEST(FlashBackup, FlashStatus)
{
    FlashRoot f;
    DeviceStandin *flash = f.root.device(FLASH_STATUS_DEVICE);
    ASSERT_NE(flash, nullptr);
    alarm_word = 0;
    flash->value = 0;
    EXPECT_EQ(read_flash_status(), 0);
    EXPECT_EQ(flash->last_request, FLASH_STATUS_REQUEST);
    EXPECT_EQ(flash->last_arg, FLASH_STATUS_REQUEST);
    flash->value = 3;
    EXPECT_EQ(read_flash_status(), 3);
    EXPECT_EQ(alarm_word, 0u);
    flash->value = 255;
    EXPECT_EQ(read_flash_status(), -1);
    EXPECT_EQ(alarm_word, std::uint64_t{1} << ALARM_FLASH_SERIAL_ERROR);

    // Mounted only with a sound flash and a kernel build of 8 or more.
    alarm_word = 0;
    kernel_build = 7;
    flash->value = 0;
    EXPECT_EQ(mount_flash(), -1);
    EXPECT_NE(alarm_word, 0u);
    alarm_word = 0;
    kernel_build = 12;
    ASSERT_EQ(mount_flash(), 0);
    EXPECT_EQ(alarm_word, 0u);
    f.root.write_file(std::string(FLASH_MOUNT_POINT) + "/probe", "x");
    EXPECT_TRUE(f.root.exists("/media/mtdblock3/probe")) << "the partition's files";
    flash_status = 0;
    unmount_flash();
    EXPECT_FALSE(f.root.exists(std::string(FLASH_MOUNT_POINT) + "/probe"));
}

TEST(FlashBackup, BackupThenDamageThenRestore)
{
    FlashRoot f;
    // Only the builder-recipe bit: a child that copies nothing and succeeds.
    flag_copia_db = BACKUP_BUILDER_RECIPES;
    EXPECT_EQ(f.backup(), 1);
    EXPECT_EQ(flag_copia_db, 0);
    EXPECT_FALSE(f.root.exists(std::string(FLASH_MOUNT_POINT) + "/parametri.tar.gz"));

    db_exec(f.root, kParams, "UPDATE PARAMETRI SET SET_VALUE=123 WHERE NUMERO=14;");
    f.root.write_file(std::string(FLASH_MOUNT_POINT) + "/utente_a.tar.gz", "old name");
    flag_copia_db = BACKUP_PARAMS | BACKUP_CONF | BACKUP_USER_RECIPES | BACKUP_ALARM_LOG;
    ASSERT_EQ(run_command("sqlite3 '" + f.root.host("/database/log/logallarmi.db") +
                          "' 'CREATE TABLE IF NOT EXISTS LOG_ALLARMI (INDICE INT(5), DATA INT(10), ORA INT(10), "
                          "ALLARME INT(10), TIPO INT(1)); INSERT INTO LOG_ALLARMI VALUES (1, 20260315, 1000, 16, 1);'"),
              0);
    EXPECT_EQ(f.backup(), 1);
    EXPECT_EQ(flag_copia_db, 0);
    EXPECT_EQ(f.tar_list("parametri.tar.gz"), "parametri.db\n");
    EXPECT_EQ(f.tar_list("conf_macchina.tar.gz"), "conf_macchina.db\n");
    EXPECT_EQ(f.tar_list("utente.tar.gz"), "utente.db\n");
    EXPECT_EQ(f.tar_list("logallarmi.tar.gz"), "logallarmi.db\n");
    EXPECT_FALSE(f.root.exists(std::string(FLASH_MOUNT_POINT) + "/utente_a.tar.gz"));
    EXPECT_FALSE(f.root.exists(JOB_FOLDER_BACKUP));

    // The drop bit takes the alarm-log archive off the flash.
    flag_copia_db = BACKUP_ALARM_LOG | BACKUP_DROP_ALARM_LOG;
    EXPECT_EQ(f.backup(), 1);
    EXPECT_FALSE(f.root.exists(std::string(FLASH_MOUNT_POINT) + "/logallarmi.tar.gz"));

    // Damage: values changed, recipes gone, the counters file broken; and a
    // parameter that the installed software knows beyond the flash's copy.
    const long long recipes = db_int(f.root, kUser, "SELECT COUNT(*) FROM RICETTA");
    ASSERT_GT(recipes, 0);
    db_exec(f.root, kParams, "UPDATE PARAMETRI SET SET_VALUE=77 WHERE NUMERO=14;"
                             "INSERT INTO PARAMETRI SELECT 312, TIPO_FORNO, NOME, 1, 0, 9, UNITA_MISURA, 5, DEC, "
                             "312, 312 FROM PARAMETRI WHERE NUMERO=311;"
                             "INSERT INTO LINGUA_PARAMETRI VALUES (312, 'EN', 'New one');");
    db_exec(f.root, kUser, "DELETE FROM RICETTA;");
    f.root.write_file(kConf, "not a database any more");
    clock_now = {16, 3, 26, 9, 0};
    machine_state.config_row.MORVEL = 2;
    f.restore();
    EXPECT_TRUE(finish_restore_job());
    EXPECT_EQ(db_int(f.root, kParams, "SELECT SET_VALUE FROM PARAMETRI WHERE NUMERO=14"), 123);
    EXPECT_EQ(db_int(f.root, kParams, "SELECT SET_VALUE FROM PARAMETRI WHERE NUMERO=312"), 5) << "merged";
    EXPECT_EQ(db_int(f.root, kUser, "SELECT COUNT(*) FROM RICETTA"), recipes);
    EXPECT_GT(db_int(f.root, kConf, "SELECT COUNT(*) FROM CONTATORI"), 0);
    EXPECT_EQ(machine_state.config_row.COPIA_STRUCT, 260316u);
    EXPECT_EQ(machine_state.config_row.MORVEL, 3);
    EXPECT_EQ(param(14), 123) << "the parameters reloaded";
    EXPECT_FALSE(f.root.exists(JOB_FOLDER_RESTORE));
    EXPECT_FALSE(f.root.exists("/database/parametri.db.new"));

    // A corrupt archive and a missing one: nothing installed from them, the marker says so.
    f.root.write_file(std::string(FLASH_MOUNT_POINT) + "/utente.tar.gz", "not gzip");
    (void)std::remove(f.root.host(std::string(FLASH_MOUNT_POINT) + "/conf_macchina.tar.gz").c_str());
    const std::string user_before = f.root.read_file(kUser);
    f.restore();
    EXPECT_FALSE(finish_restore_job());
    EXPECT_TRUE(f.root.exists(FLASH_ERROR_MARKER));
    EXPECT_EQ(f.root.read_file(kUser), user_before);
    EXPECT_EQ(machine_state.config_row.MORVEL, 3) << "no restore counted";

    // Refused while the flash is not usable, and while a backup runs.
    flash_status = -1;
    restore_from_flash();
    EXPECT_EQ(screen_code, SCREEN_JOB_DONE_VERSIONS);
    EXPECT_EQ(std::u16string(text_slots[2].data()), std::u16string(string_table[400].data()));
}

TEST(FlashBackup, FailedOrStoppedBackupsAreRetriedAndStopWhole)
{
    FlashRoot f;
    // A tar that never ends: the backup hangs in the middle of its first archive.
    f.root.write_file("/usr/bin/tar", "#!/bin/sh\nsleep 120\n");
    ASSERT_EQ(run_command("chmod +x '" + f.root.host("/usr/bin/tar") + "'"), 0);
    setenv("PATH", (f.root.host("/usr/bin") + ":" + f.saved_path).c_str(), 1);

    // Killed in the middle: the bits stay for the next hour.
    flag_copia_db = BACKUP_PARAMS | BACKUP_CONF;
    start_flash_backup();
    ASSERT_EQ(backup_running, 1);
    const pid_t backup_pid_of_last = backup_pid;
    usleep(200000);
    ASSERT_EQ(kill(backup_pid, SIGKILL), 0);
    int result = 0;
    for (int i = 0; i < 500 && (result = supervise_flash_backup()) == 0; ++i)
        usleep(10000);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(backup_running, 0);
    EXPECT_EQ(flag_copia_db, BACKUP_PARAMS | BACKUP_CONF);
    // Its shell and tar were left behind in its group; they go with the group.
    kill(-backup_pid_of_last, SIGKILL);

    // Stopped after its 15 minutes: the whole group goes, the child is reaped.
    start_flash_backup();
    ASSERT_EQ(backup_running, 1);
    const pid_t group = backup_pid;
    usleep(200000);
    EXPECT_EQ(supervise_flash_backup(), 0) << "within its time";
    backup_timeout = 0;
    EXPECT_EQ(supervise_flash_backup(), 2);
    EXPECT_EQ(backup_running, 0);
    EXPECT_EQ(live_in_group(group), 0) << "no tar or shell of the backup is left";
    EXPECT_EQ(waitpid(group, nullptr, WNOHANG), -1) << "reaped";
    EXPECT_EQ(flag_copia_db, BACKUP_PARAMS | BACKUP_CONF) << "retried at the next hour";

    // The hourly decision waits while a user job runs, and starts after it.
    setenv("PATH", f.saved_path.c_str(), 1);
    screen_code = SCREEN_JOB_WAIT;
    decide_hourly_backup();
    EXPECT_EQ(backup_running, 0);
    EXPECT_EQ(backup_waiting, 1);
    screen_code = SCREEN_HOME;
    start_waiting_backup();
    EXPECT_EQ(backup_running, 1);
    int end = 0;
    for (int i = 0; i < 3000 && (end = supervise_flash_backup()) == 0; ++i)
        usleep(10000);
    EXPECT_EQ(end, 1);
    EXPECT_EQ(flag_copia_db, 0);
}
