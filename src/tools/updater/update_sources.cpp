// update_sources.cpp - trigger files, the update package and the database installers.
//
// Trigger files are tested by the exit status of "ls", as the installation's
// other tools do, except the "*.db" test, which reads the directory so that
// main's recipe copy can be left out. No name read from the stick ever
// reaches a shell command: the package's names are read from the directory
// and copied without the shell, and every command holds fixed names only.
// The stick's "stati_macchina.db" pair is copied by its two names, never by a
// pattern that would take any file with that ending.
#include "tools/updater/update_sources.h"

#include "platform/board_path.h"
#include "platform/file_system.h"
#include "tools/updater/update_files.h"
#include "tools/updater/update_flow.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fnmatch.h>
#include <string>
#include <sys/stat.h>

std::uint8_t edition_flag = 0;
std::uint8_t package_mode = 0;

namespace {

struct Trigger {
    UpdFlags bit;
    const char *name;
};

// In the order they are tested; "dFsAuTo0x01" counts only on a later kernel.
constexpr std::array<Trigger, 9> kTriggers = {{
    {UPD_KERNEL, "zImage"},
    {UPD_DATABASES, "*.db"},
    {UPD_MAIN, "maintgz.tar.gz"},
    {UPD_RELAY_FW, "basekelvra.bin"},
    {UPD_RELAY_FW_NEW, "FW*.BIN"},
    {UPD_RELAY_PROG, "relayprog"},
    {UPD_SHUTDOWN, "shutdown.tar.gz"},
    {UPD_PARAM_SQL, "upd_p_db.sql"},
    {UPD_ERASE_FLASH, "dFsAuTo0x01"},
}};
constexpr std::array<const char *, 4> kEditionMarkers = {"TARNEL.txt", "TARNEL", "tarnel", "tarnel.txt"};
constexpr const char *kRecipeCopy = "utente_copy.db"; // main's recipe export, not an update

constexpr const char *kPackageArchive = "/var/tmp/KelvraUpdate.tar.gz";
constexpr const char *kPackageListCopy = "/var/tmp/KelvraUpdate1.md5";
constexpr const char *kPackageList = "/var/tmp/KelvraUpdate.md5";

bool ls(const std::string &dir, const char *name) { return shell_ok("ls " + dir + name); }

// Any database file of an update in `dir`.
bool has_update_database(const std::string &dir)
{
    for (const std::string &name : matching_files(dir.c_str(), "*.db"))
        if (name != kRecipeCopy)
            return true;
    return false;
}

int edition_in(const std::string &dir)
{
    for (const char *marker : kEditionMarkers)
        if (ls(dir, marker))
            return 1;
    return 0;
}

// The trigger files of `dir` ("/var/tmp/mnt/usb/" or "/var/tmp/").
int scan_triggers(const std::string &dir)
{
    int word = 0;
    for (const Trigger &t : kTriggers) {
        const bool present = t.bit == UPD_DATABASES ? has_update_database(dir) : ls(dir, t.name);
        if (!present)
            continue;
        if (t.bit == UPD_ERASE_FLASH && kernel_build <= 7)
            continue;
        word |= t.bit;
    }
    if (word == 0 && ls(dir, "BfxWjSRK0x49"))
        word |= UPD_TOUCH_CAL;
    if (ls(dir, "CleanHaccpLog"))
        word |= UPD_CLEAN_HACCP;
    if (ls(dir, "CleanCounters.sql"))
        word |= UPD_CLEAN_COUNTERS;
    return word;
}

// The first entry of the stick's root that matches the pattern, or the fallback.
std::string first_match(const char *pattern, const char *fallback)
{
    DIR *dir = opendir(board_path(STICK_DIR).c_str());
    if (!dir) {
        std::perror("Couldn't open the directory");
        return fallback;
    }
    std::string found = fallback;
    while (const dirent *e = readdir(dir)) {
        if (fnmatch(pattern, e->d_name, FNM_PATHNAME) == 0) {
            found = e->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

int package_refused()
{
    error |= UPD_ERR_PACKAGE;
    std::printf("Errore updated compresso\n");
    (void)shell_ok("rm -f /var/tmp/KelvraUpdate.tar.gz /var/tmp/KelvraUpdate1.md5 /var/tmp/KelvraUpdate.md5");
    package_mode = 0;
    return 0;
}

struct DbFile {
    const char *name;      // on the stick or in the package
    const char *installed; // in "/database"
    const char *other;     // the other edition's installed file of the same kind
};

// Edition 0 and edition 1, in the order they are copied; a later file of a
// kind wins ("ricette.db" is the maker's recipe book under another name).
constexpr std::array<DbFile, 6> kEdition0 = {{
    {"lingue.db", "lingue.db", nullptr},
    {"morvel.db", "morvel.db", nullptr},
    {"ricette.db", "morvel.db", nullptr},
    {"helpmo.db", "helpmo.db", nullptr},
    {"utente.db", "utente.db", nullptr},
    {"conf_macchina.db", "conf_macchina.db", nullptr},
}};
constexpr std::array<DbFile, 6> kEdition1 = {{
    {"lingue_a.db", "lingue_a.db", "lingue.db"},
    {"morvel_a.db", "morvel_a.db", "morvel.db"},
    {"ricette_a.db", "morvel_a.db", "morvel.db"},
    {"helpmo_a.db", "helpmo_a.db", "helpmo.db"},
    {"utente_a.db", "utente_a.db", "utente.db"},
    {"conf_macchina_a.db", "conf_macchina_a.db", "conf_macchina.db"},
}};

bool present(const std::string &dir, const char *name)
{
    return shell_ok("ls " + dir + name + " > /var/tmp/empty");
}

int install_one(const std::string &dir, const char *name, const char *installed)
{
    const int rc = install_database(dir + name, std::string("/database/") + installed);
    if (rc != 0)
        std::printf("Database %s not installed: %s\n", name, std::strerror(rc));
    return rc == 0 ? 0 : 1;
}

// The database installer of both sources: `from_package` removes the
// edition-0 files of the package where the stick installer removes the
// installed ones.
int install_databases(const std::string &dir, int edition, bool from_package)
{
    int failed = 0;
    const auto &files = edition == 1 ? kEdition1 : kEdition0;
    for (const DbFile &f : files) {
        if (!present(dir, f.name))
            continue;
        failed += install_one(dir, f.name, f.installed);
        if (f.other) {
            const std::string rm = std::string("rm ") + (from_package ? dir : std::string("/database/")) + f.other;
            (void)shell_ok(rm);
        }
    }
    const char *state = edition == 1 ? "stati_macchina_a.db" : "stati_macchina.db";
    const char *safe = edition == 1 ? "SAFE_stati_macchina_a.db" : "SAFE_stati_macchina.db";
    if (present(dir, state)) {
        failed += install_one(dir, state, state);
        if (present(dir, safe))
            failed += install_one(dir, safe, safe);
        else if (install_database(std::string("/database/") + state, std::string("/database/") + safe) != 0)
            failed += 1;
        if (edition == 1) {
            (void)shell_ok(from_package ? "rm /var/tmp/stati_macchina.db" : "rm /database/stati_macchina.db");
            (void)shell_ok(from_package ? "rm /var/tmp/SAFE_stati_macchina.db" : "rm /database/SAFE_stati_macchina.db");
        }
    }
    if (edition != 1)
        (void)shell_ok("rm /database/*_a.db");
    return failed;
}

} // namespace

const char *update_source_dir() { return package_mode ? "/var/tmp/" : "/var/tmp/mnt/usb/"; }

int scan_stick_for_updates()
{
    const std::string dir = std::string(STICK_DIR) + "/";
    edition_flag = static_cast<std::uint8_t>(edition_in(dir));
    std::printf("tipo update %d\n", edition_flag);
    if (ls(dir, "KelvraUpdate*.tar.gz"))
        return UPD_PACKAGE;
    return scan_triggers(dir);
}

void remove_update_leftovers()
{
    (void)shell_ok("rm -f /var/tmp/zImage /var/tmp/zImage.md5 /var/tmp/zImage1.md5 /var/tmp/maintgz.md5 "
                   "/var/tmp/maintgz1.md5 /var/tmp/main /var/tmp/mainok.md5 /var/tmp/basekelvra.bin /var/tmp/FW*.BIN "
                   "/var/tmp/relayprog /var/tmp/shutdown /var/tmp/shutdown.md5 /var/tmp/dFsAuTo0x01 "
                   "/var/tmp/BfxWjSRK0x49 /var/tmp/CleanHaccpLog /var/tmp/TARNEL.txt /var/tmp/TARNEL /var/tmp/tarnel "
                   "/var/tmp/tarnel.txt /var/tmp/Clienti.txt /var/tmp/Clienti /var/tmp/IgnoraApplicaMod "
                   "/var/tmp/EliminaFlagUSA /var/tmp/ResetUM_EU");
}

int unpack_update_package()
{
    (void)shell_ok("rm /var/tmp/*.db ");
    (void)shell_ok("rm /var/tmp/*.tar.gz ");
    (void)shell_ok("rm /var/tmp/*.sql");
    remove_update_leftovers();
    const std::string archive = first_match("KelvraUpdate_*.tar.gz", "KelvraUpdate.tar.gz");
    const std::string list = first_match("KelvraUpdate_*.md5", "KelvraUpdate.md5");
    std::uint64_t copied = 0;
    int rc = fs_copy_file(std::string(STICK_DIR) + "/" + archive, kPackageArchive, copied);
    if (rc == 0)
        rc = fs_copy_file(std::string(STICK_DIR) + "/" + list, kPackageListCopy, copied);
    if (rc != 0) {
        std::printf("Update package %s not copied: %s\n", archive.c_str(), std::strerror(rc));
        return package_refused();
    }
    if (copy_text_line_ends(kPackageListCopy, kPackageList, 2) != 0)
        return package_refused();
    if (check_md5_list(PACKAGE_DIR, "KelvraUpdate.md5", "KelvraUpdate.tar.gz") != 0)
        return package_refused();
    if (unpack_flat_archive(PACKAGE_DIR, kPackageArchive, "tar zxvf /var/tmp/KelvraUpdate.tar.gz") != 0)
        return package_refused();
    (void)shell_ok("rm /var/tmp/KelvraUpdate.tar.gz");
    (void)shell_ok("rm /var/tmp/KelvraUpdate.md5");
    (void)shell_ok("rm -f /var/tmp/KelvraUpdate1.md5");
    const std::string dir = std::string(PACKAGE_DIR) + "/";
    edition_flag = static_cast<std::uint8_t>(edition_in(dir));
    std::printf("tipo update da file compresso %d\n", edition_flag);
    const int word = scan_triggers(dir);
    package_mode = word != 0 ? 1 : 0;
    return word;
}

int install_databases_from_stick(int edition)
{
    return install_databases(std::string(STICK_DIR) + "/", edition, false);
}

int install_databases_from_package(int edition)
{
    return install_databases(std::string(PACKAGE_DIR) + "/", edition, true);
}

int copy_text_line_ends(const char *board_source, const char *board_destination, int mode)
{
    std::FILE *in = std::fopen(board_path(board_source).c_str(), "rb");
    std::FILE *out = std::fopen(board_path(board_destination).c_str(), "wb");
    if (!in || !out) {
        if (in)
            std::fclose(in);
        if (out)
            std::fclose(out);
        return -2;
    }
    bool ok = true;
    for (int c; (c = std::fgetc(in)) != EOF;) {
        if (c == '\r')
            continue;
        if (c == '\n' && mode == 1)
            ok = ok && std::fputc('\r', out) != EOF;
        ok = ok && std::fputc(c, out) != EOF;
    }
    std::fclose(in);
    if (std::fclose(out) != 0)
        ok = false;
    return ok ? 0 : -1;
}
