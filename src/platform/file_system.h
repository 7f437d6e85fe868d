// file_system.h - the file systems the program writes to, as it sees them:
// their space, mounting a device's file system, and copying a file whole.
//
// On the board these are statvfs(2), mount(2), umount(2) and plain reads and
// writes. On a PC nothing of the machine itself is ever mounted: a storage
// device is a stand-in record of kind `storage` (platform/device.h), such as
// "/dev/sda1" while the simulator's stick is inserted, and its files are the
// directory "/media/<device name>" under the root. Mounting makes that
// directory visible at the mount point (a symbolic link in place of the empty
// mount-point directory); unmounting puts the empty directory back. A stick
// pulled while mounted leaves a dead mount point, whose every access fails.
// A stand-in in STORAGE_LIMITED or STORAGE_PULLED_AT mode reports its own
// space and lets a copy take no more than it has free: a full stick fails the
// copy with ENOSPC, a stick pulled during it with EIO. "/dev/rootfs" is the
// stand-in of the file system that holds the rest of the root; without it
// the root's space is the machine's own.
#pragma once

#include <cstdint>
#include <string_view>

// What statvfs(2) says of a file system: free_blocks counts the blocks
// reserved for the superuser too (f_bfree), blocks and free_blocks are in
// units of block_size bytes.
struct FsSpace {
    std::uint64_t block_size;
    std::uint64_t blocks;
    std::uint64_t free_blocks;
};

// The space of the file system that holds a board path. 0, or -1 with errno
// set (a path that does not exist, a dead mount point).
int fs_space(std::string_view board_path, FsSpace &space);

// mount(2) of the file system on a board device at a board mount point, with
// an empty option text; 0, or -1 with errno set.
int fs_mount(std::string_view board_device, std::string_view board_target, const char *type, unsigned long flags);
// umount(2) of a board mount point; 0, or -1 with errno set (EINVAL: nothing mounted there).
int fs_unmount(std::string_view board_target);

// Copies a file whole into `board_to` (created, or emptied when it exists),
// synced to its medium before it is closed. 0, or the errno value of the
// first failure (the destination then holds part of the copy at most).
// `copied` receives the bytes written.
int fs_copy_file(std::string_view board_from, std::string_view board_to, std::uint64_t &copied);

// The size of a block device (or, on a PC, of the regular file that stands
// for it), as seeking to its end gives it: 0, or -1 with errno set.
int fs_device_size(std::string_view board_device, std::uint64_t &size);

// Whether a device (a partition just written) begins with the bytes of a
// file: 0 when it does, 1 when it differs or is shorter, -1 when either
// cannot be read.
int fs_compare_start(std::string_view board_device, std::string_view board_file);
