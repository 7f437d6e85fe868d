// log_files.h - the file operations of the log modules: existence and size,
// folders and their sorted listings, verified copies, removals, and the lock
// that keeps a record from being lost while a job removes its log.
//
// Every path here is a board path. Nothing runs through the shell, so a file
// name that someone planted in a log folder ("a;reboot") is only ever a name.
// A copy is verified byte by byte against its source before it counts, and
// it reaches its final name only then: a failed copy leaves no file that
// looks like a good one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The size of a file in bytes; -1 when it does not exist.
long long log_file_size(const std::string &board_file);
bool log_file_exists(const std::string &board_file);

// mkdir -p; true when the folder is there afterwards.
bool make_log_folder(const std::string &board_folder);

// The names of the files of a folder (no "." and ".."), sorted by their bytes
// as alphasort sorts them in the C locale; empty when the folder is missing.
std::vector<std::string> log_folder_files(const std::string &board_folder);

// Removes one file; true when it is gone afterwards (also when it never was).
bool remove_log_file(const std::string &board_file);

// Removes every file and folder of `board_folder` whose name starts with `prefix`.
void remove_log_files_starting(const std::string &board_folder, const std::string &prefix);

// Copies `from` to `to` by way of "<to>.part", checks that the copy holds
// exactly the bytes read from `from`, and then renames it to `to`, replacing
// a file of that name. 0, or the errno value of the failure (EIO when the
// copy does not match); `bytes` gets the length copied.
int copy_log_verified(const std::string &from, const std::string &to, std::uint64_t &bytes);

// True when the first bytes of `board_file` are all of `board_prefix_file`.
bool log_file_starts_with(const std::string &board_file, const std::string &board_prefix_file);

// True when both files hold the same bytes.
bool log_files_equal(const std::string &a, const std::string &b);

// Held by the writers of the HACCP logs around a record, and by the jobs
// around their archive copies and removals, so that no record is appended
// to a log between its last copy and its removal. A lock file that cannot
// be opened leaves the holder unlocked rather than losing the record.
class HaccpLogLock {
public:
    HaccpLogLock();
    ~HaccpLogLock();
    HaccpLogLock(const HaccpLogLock &) = delete;
    HaccpLogLock &operator=(const HaccpLogLock &) = delete;

private:
    int fd_ = -1;
};
