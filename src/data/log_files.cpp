// log_files.cpp - file calls under board_path(), never the shell.
#include "data/log_files.h"

#include "platform/board_path.h"
#include "platform/file_system.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Only the flock on this file matters: nothing is written to it, and it stays in place after the
// lock is released.
constexpr const char *kLockFile = "/var/tmp/haccp_log.lock";

// Reads up to `size` bytes; the count read, or -1.
ssize_t read_full(int fd, char *buffer, std::size_t size)
{
    std::size_t got = 0;
    // One read may return fewer bytes than asked, so it repeats until the buffer is full. A count
    // below `size` therefore means end of file, which same_bytes relies on.
    while (got < size) {
        const ssize_t n = read(fd, buffer + got, size - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// Compares the first `length` bytes of two files (all of `a` when length < 0);
// with `a_whole`, `a` must end there too.
bool same_bytes(const std::string &board_a, const std::string &board_b, long long length, bool b_whole)
{
    const int a = open(board_path(board_a).c_str(), O_RDONLY | O_CLOEXEC);
    const int b = open(board_path(board_b).c_str(), O_RDONLY | O_CLOEXEC);
    bool same = a >= 0 && b >= 0;
    std::array<char, 65536> x{};
    std::array<char, 65536> y{};
    long long left = length;
    while (same) {
        // A limit of 100000 bytes gives blocks of 65536 and 34464, then 0, which ends the loop. A
        // negative limit always asks for a full block.
        std::size_t want = x.size();
        if (left >= 0 && static_cast<unsigned long long>(left) < want)
            want = static_cast<std::size_t>(left);
        if (want == 0)
            break;
        const ssize_t na = read_full(a, x.data(), want);
        if (na < 0) {
            same = false;
            break;
        }
        if (na == 0) {
            same = left < 0 || left == 0;
            break;
        }
        // `b` is asked only for what `a` gave, so a shorter `b` fails here while a longer one
        // still matches.
        const ssize_t nb = read_full(b, y.data(), static_cast<std::size_t>(na));
        same = nb == na && std::memcmp(x.data(), y.data(), static_cast<std::size_t>(na)) == 0;
        if (left >= 0)
            left -= na;
    }
    if (same && b_whole) {
        // Only a result of 0 proves that `b` ends here; a read error gives -1 and counts as
        // different.
        char extra = 0;
        same = read_full(b, &extra, 1) == 0;
    }
    if (a >= 0)
        close(a);
    if (b >= 0)
        close(b);
    return same;
}

} // namespace

long long log_file_size(const std::string &board_file)
{
    struct stat st {};
    // Any failure of stat gives -1, so log_file_exists also answers false for a path it cannot
    // reach.
    if (stat(board_path(board_file).c_str(), &st) != 0)
        return -1;
    return static_cast<long long>(st.st_size);
}

bool log_file_exists(const std::string &board_file) { return log_file_size(board_file) >= 0; }

bool make_log_folder(const std::string &board_folder)
{
    std::error_code ec;
    const fs::path host = board_path(board_folder);
    fs::create_directories(host, ec);
    // create_directories returns false for a folder that already existed, so the answer comes from
    // this check instead.
    return fs::is_directory(host, ec);
}

std::vector<std::string> log_folder_files(const std::string &board_folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code forms do not throw: a missing folder gives an empty list, and an error midway
    // keeps the names read so far.
    for (auto it = fs::directory_iterator(board_path(board_folder), ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end(),
              [](const std::string &a, const std::string &b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });
    return names;
}

bool remove_log_file(const std::string &board_file)
{
    const std::string host = board_path(board_file);
    if (unlink(host.c_str()) == 0 || errno == ENOENT)
        return true;
    std::perror(host.c_str());
    return false;
}

void remove_log_files_starting(const std::string &board_folder, const std::string &prefix)
{
    // The listing is complete before the first removal, so deleting entries cannot disturb the
    // walk.
    for (const std::string &name : log_folder_files(board_folder)) {
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::error_code ec;
        fs::remove_all(board_path(board_folder + "/" + name), ec);
    }
}

int copy_log_verified(const std::string &from, const std::string &to, std::uint64_t &bytes)
{
    const std::string part = to + ".part";
    int error = fs_copy_file(from, part, bytes);
    // The size check rules out extra bytes in the copy. The source may be longer: if 500 bytes
    // were copied and it has since grown to 520, the copy still passes.
    if (error == 0 && (log_file_size(part) != static_cast<long long>(bytes) || !same_bytes(part, from, -1, false)))
        error = EIO;
    // The part file sits beside its target, so the rename replaces the old file in one step.
    if (error == 0 && std::rename(board_path(part).c_str(), board_path(to).c_str()) != 0)
        error = errno;
    if (error != 0) {
        std::error_code ec;
        fs::remove(board_path(part), ec);
    }
    return error;
}

bool log_file_starts_with(const std::string &board_file, const std::string &board_prefix_file)
{
    return same_bytes(board_prefix_file, board_file, -1, false);
}

bool log_files_equal(const std::string &a, const std::string &b) { return same_bytes(a, b, -1, true); }

HaccpLogLock::HaccpLogLock()
{
    // A flock belongs to the open file, so a descriptor inherited across exec would hold it past
    // the destructor; O_CLOEXEC prevents that.
    fd_ = open(board_path(kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0)
        return;
    // This waits without a time limit. A second HaccpLogLock nested in the same thread opens the
    // file anew and would wait on the first forever.
    while (flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            close(fd_);
            fd_ = -1;
            return;
        }
    }
}

HaccpLogLock::~HaccpLogLock()
{
    if (fd_ >= 0)
        close(fd_); // releases the lock
}
