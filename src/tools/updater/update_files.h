// update_files.h - the updater's file work: shell tests, copies installed by
// rename, checksum lists and the archives it unpacks.
//
// Every file the updater puts in place is first written whole beside its
// target ("NAME.part"), compared with its source and then renamed over the
// target, so that a power cut leaves either the old file or the whole new
// one, never a part. Archives from a stick are listed before they are
// unpacked and taken only when every member is a plain file stored without
// directories, so unpacking can only ever create files in the directory the
// updater chose; they are unpacked only when that directory has room for
// them, and a member that did not arrive whole fails the unpack. A checksum
// list (md5sum's format, as the installation's md5check reads it) counts only
// when it has a line for the file it guards.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// Runs a fixed command text through the shell; true when it exits with 0.
bool shell_ok(std::string_view fixed_text);

// Changes the working directory to a board directory; 0 or -1.
int change_dir(const char *board_dir);

// Whether a board path names an existing file (no shell).
bool board_file_exists(std::string_view board_file);

// Copies `board_from` over `board_to` as above, with the permissions `mode`.
// 0, or an errno value (the target is then as it was).
int install_copy(std::string_view board_from, std::string_view board_to, mode_t mode = 0644);

// The same for an SQLite database: a journal left beside the old file is
// removed before the rename, so that it can never be played into the new one.
int install_database(std::string_view board_from, std::string_view board_to);

// Whether two board files hold the same bytes.
bool same_file_bytes(std::string_view board_a, std::string_view board_b);

// Checks a checksum list in `board_dir`: the list must have a line for
// `guarded`, then "md5check LIST" must end with 0 there (the working
// directory is left there). 0 when both hold, 1 when the list does not name
// the file (or cannot be read), 2 when md5check refuses it.
int check_md5_list(const char *board_dir, const char *list, const char *guarded);

struct ArchiveMember {
    std::string name;     // as unpacked, without a leading "./"
    std::uint64_t size;   // bytes
};

// Lists a gzip-compressed tar archive ("tar -tzvf"): false when tar cannot
// read it or a member is not a plain file with a plain name (no directory,
// link, device, "..", blank or shell character).
bool list_flat_archive(std::string_view board_archive, std::vector<ArchiveMember> &members);

// Unpacks a flat archive in `board_dir` with the fixed command `tar_text`
// (run there): listed first, refused without room for its members (with a
// margin), and checked afterwards (tar's status, every member whole).
// 0 on success; -1 otherwise, with the members it made removed again.
int unpack_flat_archive(const char *board_dir, std::string_view board_archive, std::string_view tar_text,
                        std::vector<ArchiveMember> *members = nullptr);

// The names in a board directory that match a shell pattern (fnmatch with
// FNM_PATHNAME), regular files only, in byte order.
std::vector<std::string> matching_files(const char *board_dir, const char *pattern);
