// update_files.cpp - checked copies, checksum lists and flat archives.
//
// Copies go through the board layer's whole-file copy (synced to its medium,
// limited by the medium's room), never through a shell "cp" whose failure
// would go unseen. A ".part" file that a copy leaves behind after a failure
// is removed at once; one left by a power cut is overwritten by the next copy
// to the same target.
#include "tools/updater/update_files.h"

#include "platform/board_path.h"
#include "platform/file_system.h"
#include "platform/shell.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fnmatch.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Puts files in place and takes archives apart for the update steps, reporting failures as return
// values and console lines. An installation goes through copy_beside, which leaves a verified
// ".part" file, and then rename_into_place; the two install functions differ in the mode and in
// the handling of an SQLite journal. An archive goes through list_flat_archive first, and the
// member list it yields drives the room check, the check after unpacking and the removal after a
// failure. The checksum check and the unpacking change the working directory of the whole process,
// and listings share one fixed temporary file, so these calls must not overlap.
constexpr const char *kArchiveListing = "/var/tmp/archive_list";

// A member name the updater accepts: one plain component.
bool plain_name(const std::string &name)
{
    if (name.empty() || name == "." || name == ".." || name.size() > 255)
        return false;
    // The cast matters because isalnum is undefined for negative values, which a plain char can
    // hold for bytes above 127. A slash is not in the accepted set, so "sub/main" fails here.
    return std::all_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return std::isalnum(u) || c == '.' || c == '_' || c == '-' || c == '+';
    });
}

void remove_board_file(std::string_view board_file) { (void)unlink(board_path(board_file).c_str()); }

// Leaves the finished copy's name in `part` for rename_into_place. The mode is set before the
// rename, so the target does not appear with other permissions in between.
int copy_beside(std::string_view board_from, std::string_view board_to, mode_t mode, std::string &part)
{
    part = std::string(board_to) + ".part";
    std::uint64_t copied = 0;
    int rc = fs_copy_file(board_from, part, copied);
    // A copy that reports success but reads back differently has no errno of its own, so it is
    // reported as EIO.
    if (rc == 0 && !same_file_bytes(board_from, part))
        rc = EIO;
    if (rc == 0 && chmod(board_path(part).c_str(), mode) != 0)
        rc = errno;
    if (rc != 0)
        remove_board_file(part);
    return rc;
}

int rename_into_place(const std::string &part, std::string_view board_to)
{
    if (std::rename(board_path(part).c_str(), board_path(board_to).c_str()) != 0) {
        // Saved first, because the unlink that follows may overwrite errno.
        const int rc = errno;
        remove_board_file(part);
        return rc;
    }
    return 0;
}

} // namespace

bool shell_ok(std::string_view fixed_text) { return shell_exit_code(shell_run(fixed_text)) == 0; }

// The change holds for the whole process and is inherited by the shell commands started later,
// which is how their relative file names find the right directory.
int change_dir(const char *board_dir)
{
    if (chdir(board_path(board_dir).c_str()) != 0) {
        std::perror(board_dir);
        return -1;
    }
    return 0;
}

bool board_file_exists(std::string_view board_file)
{
    // stat follows links, so a link to a regular file counts, while a directory or a dangling link
    // does not.
    struct stat st {};
    return stat(board_path(board_file).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool same_file_bytes(std::string_view board_a, std::string_view board_b)
{
    std::ifstream a(board_path(board_a), std::ios::binary), b(board_path(board_b), std::ios::binary);
    if (!a || !b)
        return false;
    std::array<char, 65536> ba{}, bb{};
    while (true) {
        a.read(ba.data(), ba.size());
        b.read(bb.data(), bb.size());
        const std::streamsize na = a.gcount(), nb = b.gcount();
        // Comparing the counts first keeps memcmp within bytes that both reads delivered.
        if (na != nb || std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(na)) != 0)
            return false;
        // A short block is either the end or a read error, and only a clean end of both files
        // counts as equal. With two equal files of 65536 bytes, the first round is full and the
        // second reads 0 and 0 bytes and ends here.
        if (na < static_cast<std::streamsize>(ba.size()))
            return a.eof() && b.eof() && !a.bad() && !b.bad();
    }
}

int install_copy(std::string_view board_from, std::string_view board_to, mode_t mode)
{
    std::string part;
    if (const int rc = copy_beside(board_from, board_to, mode, part); rc != 0) {
        std::fprintf(stderr, "copy %.*s: %s\n", static_cast<int>(board_from.size()), board_from.data(),
                     std::strerror(rc));
        return rc;
    }
    return rename_into_place(part, board_to);
}

int install_database(std::string_view board_from, std::string_view board_to)
{
    std::string part;
    if (const int rc = copy_beside(board_from, board_to, 0644, part); rc != 0) {
        std::fprintf(stderr, "copy %.*s: %s\n", static_cast<int>(board_from.size()), board_from.data(),
                     std::strerror(rc));
        return rc;
    }
    // Done only after the copy succeeded, so a failed copy leaves the old database together with
    // its journal.
    remove_board_file(std::string(board_to) + "-journal");
    return rename_into_place(part, board_to);
}

int check_md5_list(const char *board_dir, const char *list, const char *guarded)
{
    if (change_dir(board_dir) != 0)
        return 1;
    std::ifstream in(board_path(std::string(board_dir) + "/" + list));
    bool named = false;
    for (std::string line; std::getline(in, line);) {
        // A list with CR LF line ends would otherwise yield the name "main\r" and miss the guarded
        // file.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // "<32 hex digits><blank><blank or *><name>"
        if (line.size() < 35 || line[32] != ' ' || (line[33] != ' ' && line[33] != '*'))
            continue;
        if (!std::all_of(line.begin(), line.begin() + 32, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
            continue;
        // Compares the whole rest of the line, so an entry for "mainok.md5" does not count for
        // "main".
        if (line.compare(34, std::string::npos, guarded) == 0)
            named = true;
    }
    if (!named) {
        std::printf("%s does not list %s\n", list, guarded);
        return 1;
    }
    return shell_ok(std::string("md5check ") + list) ? 0 : 2;
}

bool list_flat_archive(std::string_view board_archive, std::vector<ArchiveMember> &members)
{
    members.clear();
    // A listing left by an earlier call must not be read as this archive's.
    remove_board_file(kArchiveListing);
    // The archive path enters the shell text unquoted, so callers must pass a fixed path without
    // blanks or shell characters.
    const std::string command = "tar -tzvf " + std::string(board_archive) + " > " + kArchiveListing;
    if (!shell_ok(command))
        return false;
    std::ifstream in(board_path(kArchiveListing));
    bool ok = true;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;)
            f.push_back(w);
        if (f.empty())
            continue;
        // mode, owner, size, date, time, name: a blank in a name, a link's
        // arrow or anything else makes more or fewer fields.
        if (f.size() != 6 || f[0].empty()) {
            ok = false;
            break;
        }
        std::string name = f[5];
        if (name.rfind("./", 0) == 0)
            name.erase(0, 2);
        // An archive packed from "." lists that directory as "./", which is empty by now. A
        // directory such as "sub/" still has a name and is refused below.
        if (f[0][0] == 'd' && name.empty())
            continue; // the archive's own "./"
        char *end = nullptr;
        const unsigned long long size = std::strtoull(f[2].c_str(), &end, 10);
        // The leading '-' of the mode marks a regular file. The size must be a number to its last
        // character, since the room check and the later size comparison rely on it.
        if (f[0][0] != '-' || !plain_name(name) || !end || *end != '\0') {
            ok = false;
            break;
        }
        members.push_back({name, size});
    }
    remove_board_file(kArchiveListing);
    if (!ok) {
        std::printf("%.*s: only plain files without directories are taken\n", static_cast<int>(board_archive.size()),
                    board_archive.data());
        members.clear();
    }
    // An archive without members is refused as well, though without a message.
    return ok && !members.empty();
}

int unpack_flat_archive(const char *board_dir, std::string_view board_archive, std::string_view tar_text,
                        std::vector<ArchiveMember> *members_out)
{
    std::vector<ArchiveMember> members;
    if (!list_flat_archive(board_archive, members))
        return -1;
    std::uint64_t total = 0;
    for (const ArchiveMember &m : members)
        total += m.size;
    FsSpace space{};
    // When the free space cannot be read the check is skipped, and a full medium then shows up in
    // the member check after unpacking.
    if (fs_space(board_dir, space) == 0) {
        // For members of 1000000 bytes the limit is 1000000 + 100000 + 65536 = 1165536 bytes.
        const std::uint64_t room = space.free_blocks * space.block_size;
        // Room for the members and a tenth more, for the file system's own blocks.
        if (room < total + total / 10 + 65536) {
            std::printf("%s: no room to unpack %.*s (%llu bytes needed, %llu free)\n", board_dir,
                        static_cast<int>(board_archive.size()), board_archive.data(),
                        static_cast<unsigned long long>(total), static_cast<unsigned long long>(room));
            return -1;
        }
    }
    if (change_dir(board_dir) != 0)
        return -1;
    bool ok = shell_ok(tar_text);
    for (const ArchiveMember &m : members) {
        struct stat st {};
        const std::string file = std::string(board_dir) + "/" + m.name;
        // lstat does not follow links, so a link under a member's name fails the check even if its
        // target has the right size.
        if (lstat(board_path(file).c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            static_cast<std::uint64_t>(st.st_size) != m.size)
            ok = false;
    }
    if (!ok) {
        std::printf("%.*s: not unpacked whole\n", static_cast<int>(board_archive.size()), board_archive.data());
        for (const ArchiveMember &m : members)
            remove_board_file(std::string(board_dir) + "/" + m.name);
        return -1;
    }
    // Moved out only on success and after the last use of `members`; on failure the caller's
    // vector stays untouched.
    if (members_out)
        *members_out = std::move(members);
    return 0;
}

// A directory that cannot be opened gives the same empty result as one without matches.
std::vector<std::string> matching_files(const char *board_dir, const char *pattern)
{
    std::vector<std::string> names;
    DIR *dir = opendir(board_path(board_dir).c_str());
    if (!dir)
        return names;
    while (const dirent *e = readdir(dir)) {
        if (fnmatch(pattern, e->d_name, FNM_PATHNAME) != 0)
            continue;
        struct stat st {};
        const std::string file = std::string(board_dir) + "/" + e->d_name;
        if (stat(board_path(file).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names.emplace_back(e->d_name);
    }
    closedir(dir);
    // readdir has no defined order. The database backup compares this list with a sorted one, and
    // the relay firmware step takes its last name, so both depend on the sort.
    std::sort(names.begin(), names.end());
    return names;
}
