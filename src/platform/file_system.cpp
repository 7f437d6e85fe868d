// file_system.cpp - statvfs, mount and whole-file copies on the board, and
// their stand-ins on a PC.
//
// A stand-in storage record is mapped only for the length of one call. Its
// free space is taken with an atomic compare-and-swap, because the simulator
// sets it from another process. A copy never writes more than the stand-in
// lets it, so a full stick behaves like one: the write that does not fit
// fails, and everything before it is on the medium.
#include "platform/file_system.h"

#include "platform/board_path.h"
#include "platform/device.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

bool on_pc() { return !panel_root().empty(); }

// A storage stand-in mapped for one call.
class StorageRecord {
public:
    // Leaves get() null when the file can't be opened or mapped, is too short, lacks the magic or
    // is of another kind. Callers must test get() first, because the other methods dereference the
    // record unchecked.
    explicit StorageRecord(const std::string &host_record)
    {
        const int fd = open(host_record.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat st {};
        // The size is checked before mapping because touching a mapped page that lies wholly
        // beyond the end of a file raises SIGBUS instead of returning an error.
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= static_cast<off_t>(sizeof(DeviceStandin))) {
            void *p = mmap(nullptr, sizeof(DeviceStandin), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (p != MAP_FAILED) {
                auto *rec = static_cast<DeviceStandin *>(p);
                if (std::memcmp(rec->magic, DEVICE_STANDIN_MAGIC, sizeof rec->magic) == 0 &&
                    rec->kind == DeviceKind::storage)
                    rec_ = rec;
                else
                    munmap(p, sizeof(DeviceStandin));
            }
        }
        // A mapping outlives the descriptor it was made from, so the record stays usable until the
        // destructor unmaps it.
        close(fd);
    }
    ~StorageRecord()
    {
        if (rec_)
            munmap(rec_, sizeof(DeviceStandin));
    }
    // A copy would hold the same mapping, and the second destructor would unmap an address range
    // that may by then belong to something else.
    StorageRecord(const StorageRecord &) = delete;
    StorageRecord &operator=(const StorageRecord &) = delete;

    DeviceStandin *get() const { return rec_; }
    bool failed() const { return __atomic_load_n(&rec_->fail, __ATOMIC_SEQ_CST) != 0; }
    bool limited() const { return __atomic_load_n(&rec_->mode, __ATOMIC_SEQ_CST) != STORAGE_ROOMY; }

    // Takes up to `wanted` bytes of the free space; returns how many may be written.
    std::int32_t take(std::int32_t wanted)
    {
        if (!limited())
            return wanted;
        // A failed exchange stores the current count in `free`, so each retry computes the grant
        // from fresh data. With 100 free and 300 wanted, 100 is granted and 0 remains; a zero or
        // negative count grants 0 and is left as it was.
        std::int32_t free = __atomic_load_n(&rec_->space_free, __ATOMIC_SEQ_CST);
        while (true) {
            const std::int32_t granted = free < wanted ? (free > 0 ? free : 0) : wanted;
            if (__atomic_compare_exchange_n(&rec_->space_free, &free, free - granted, false, __ATOMIC_SEQ_CST,
                                            __ATOMIC_SEQ_CST))
                return granted;
        }
    }
    // The errno of a write that did not fit; a stick pulled at this point is gone for good.
    int refuse()
    {
        if (__atomic_load_n(&rec_->mode, __ATOMIC_SEQ_CST) == STORAGE_PULLED_AT) {
            // Setting `fail` in the shared record makes later calls that check failed() return
            // EIO, in other processes too.
            __atomic_store_n(&rec_->fail, 1, __ATOMIC_SEQ_CST);
            return EIO;
        }
        return ENOSPC;
    }

private:
    DeviceStandin *rec_ = nullptr;
};

// Where a host path lives on a PC: the stand-in record of its storage
// ("<root>/dev/NAME" for a path inside "<root>/media/NAME", else
// "<root>/dev/rootfs"), or `dead` when the way to it runs through a dead
// mount point.
struct Placement {
    std::string record;
    bool dead = false;
};

// Climbs from the path to its nearest existing part, since a copy's destination may not exist yet,
// then resolves links there. A path through a mounted stick's link thus resolves into the media
// directory and is charged to the stick, not to the root.
Placement place(const std::string &host)
{
    Placement out;
    // The nearest part of the path that exists.
    std::string probe = host;
    while (true) {
        struct stat lst {};
        if (lstat(probe.c_str(), &lst) == 0) {
            struct stat st {};
            // lstat sees the link itself and stat follows it, so a link that passes the first and
            // fails the second points at nothing. That is how a mount point looks once the
            // directory behind it is gone.
            if (S_ISLNK(lst.st_mode) && stat(probe.c_str(), &st) != 0) {
                out.dead = true;
                return out;
            }
            break;
        }
        const std::size_t slash = probe.find_last_of('/');
        if (slash == std::string::npos || slash == 0)
            break;
        probe.erase(slash);
    }
    std::array<char, PATH_MAX> real{};
    const std::string &root = panel_root();
    // The probe is compared in resolved form, so the root must be resolved too; otherwise a root
    // reached through a link would never match the prefix.
    std::string root_real = root;
    if (realpath(root.c_str(), real.data()))
        root_real = real.data();
    if (!realpath(probe.c_str(), real.data()))
        return out;
    const std::string resolved = real.data();
    const std::string media = root_real + "/media/";
    // With a resolved root of /tmp/r, the path /tmp/r/media/sda1/logs/a leaves "sda1/logs/a" after
    // the prefix and "sda1" after the cut at the slash, giving the record dev/sda1 under the root.
    if (resolved.compare(0, media.size(), media) == 0) {
        std::string name = resolved.substr(media.size());
        name = name.substr(0, name.find('/'));
        if (!name.empty()) {
            out.record = root + "/dev/" + name;
            return out;
        }
    }
    out.record = root + "/dev/rootfs";
    return out;
}

int fail_with(int error)
{
    errno = error;
    return -1;
}

// Writes all of `size` bytes; 0 or an errno value.
int write_all(int fd, const char *data, std::size_t size)
{
    // write may accept fewer bytes than asked, so the loop advances by what was taken. A size of 0
    // writes nothing and succeeds, which the copy relies on when no space is granted.
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

} // namespace

int fs_space(std::string_view board, FsSpace &space)
{
    const std::string host = board_path(board);
    if (on_pc()) {
        const Placement where = place(host);
        if (where.dead)
            return fail_with(EIO);
        StorageRecord rec(where.record);
        if (rec.get()) {
            if (rec.failed())
                return fail_with(EIO);
            if (rec.limited()) {
                // place() accepts a path that doesn't exist, so existence is tested here to make
                // the limited case fail as statvfs would.
                struct stat st {};
                if (stat(host.c_str(), &st) != 0)
                    return -1;
                const std::int32_t total = __atomic_load_n(&rec.get()->space_total, __ATOMIC_SEQ_CST);
                const std::int32_t free = __atomic_load_n(&rec.get()->space_free, __ATOMIC_SEQ_CST);
                // The record counts bytes, so a block size of 1 lets both counts pass through
                // unchanged. Negative counts become 0 before the unsigned cast, which would
                // otherwise turn them into huge values.
                space.block_size = 1;
                space.blocks = static_cast<std::uint64_t>(total > 0 ? total : 0);
                space.free_blocks = static_cast<std::uint64_t>(free > 0 ? free : 0);
                return 0;
            }
        }
    }
    struct statvfs vfs {};
    if (statvfs(host.c_str(), &vfs) != 0)
        return -1;
    // statvfs counts blocks in units of f_frsize; f_bsize serves only when that field is 0.
    space.block_size = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
    space.blocks = vfs.f_blocks;
    space.free_blocks = vfs.f_bfree;
    return 0;
}

int fs_mount(std::string_view board_device, std::string_view board_target, const char *type, unsigned long flags)
{
    const std::string device = board_path(board_device);
    const std::string target = board_path(board_target);
    if (!on_pc())
        return mount(device.c_str(), target.c_str(), type, flags, "");
    StorageRecord rec(device);
    if (!rec.get())
        return fail_with(ENXIO);
    if (rec.failed())
        return fail_with(EIO);
    // The last part of the device path names the content directory: dev/sda1 is served from
    // media/sda1. place() relies on the same pairing in the other direction.
    const std::string name = device.substr(device.find_last_of('/') + 1);
    const std::string content = panel_root() + "/media/" + name;
    struct stat st {};
    if (stat(content.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fail_with(ENXIO);
    // lstat is needed so that an existing mount shows up as a link and yields EBUSY; stat would
    // follow it and report a plain directory. These checks come before rmdir, so a refused mount
    // leaves the mount point untouched.
    if (lstat(target.c_str(), &st) != 0)
        return -1;
    if (S_ISLNK(st.st_mode))
        return fail_with(EBUSY);
    if (!S_ISDIR(st.st_mode))
        return fail_with(ENOTDIR);
    // rmdir removes only an empty directory, so files lying in the mount point are never lost;
    // that case is reported as EBUSY.
    if (rmdir(target.c_str()) != 0)
        return fail_with(errno == ENOTEMPTY || errno == EEXIST ? EBUSY : errno);
    if (symlink(content.c_str(), target.c_str()) != 0) {
        // The errno is saved first because the mkdir that restores the mount point may overwrite
        // it.
        const int error = errno;
        (void)mkdir(target.c_str(), 0755);
        return fail_with(error);
    }
    return 0;
}

int fs_unmount(std::string_view board_target)
{
    const std::string target = board_path(board_target);
    if (!on_pc())
        return umount(target.c_str());
    struct stat st {};
    // Only the link is examined, not its target, so a mount point whose stick is gone can still be
    // unmounted.
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return fail_with(EINVAL);
    if (unlink(target.c_str()) != 0)
        return -1;
    return mkdir(target.c_str(), 0755);
}

// Each chunk is charged to the destination's record before it is written. With 100000 bytes free
// and a file of 150000, the first chunk takes 65536 and the second is granted the remaining 34464;
// those are written and counted, then the refusal ends the copy with `copied` at 100000.
int fs_copy_file(std::string_view board_from, std::string_view board_to, std::uint64_t &copied)
{
    copied = 0;
    const std::string from = board_path(board_from);
    const std::string to = board_path(board_to);
    std::string record;
    if (on_pc()) {
        // Placement is worked out before either file is opened, so a dead mount point fails
        // without creating or emptying anything.
        const Placement where = place(to);
        if (where.dead)
            return EIO;
        record = where.record;
    }
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        const int error = errno;
        close(in);
        return error;
    }
    int error = 0;
    std::array<char, 65536> buffer{};
    while (error == 0) {
        const ssize_t n = read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno != EINTR)
                error = errno;
            continue;
        }
        if (n == 0)
            break;
        std::int32_t allowed = static_cast<std::int32_t>(n);
        int refusal = 0;
        if (!record.empty()) {
            // The record is consulted again for every chunk, so a failure set by another process
            // during the copy stops it at the next chunk.
            StorageRecord rec(record);
            if (rec.get()) {
                if (rec.failed()) {
                    error = EIO;
                    break;
                }
                allowed = rec.take(allowed);
                if (allowed < n)
                    refusal = rec.refuse();
            }
        }
        error = write_all(out, buffer.data(), static_cast<std::size_t>(allowed));
        if (error == 0) {
            copied += static_cast<std::uint64_t>(allowed);
            // The refusal takes effect only after the granted part is written, so the medium holds
            // what fitted. A file that exactly uses up the space isn't refused, because the next
            // read returns 0 and ends the loop.
            error = refusal;
        }
    }
    close(in);
    // Delayed write errors can first appear at fsync or close, so both count towards the result,
    // but neither replaces an earlier error. A copy that has already failed isn't synced.
    if (error == 0 && fsync(out) != 0)
        error = errno;
    if (close(out) != 0 && error == 0)
        error = errno;
    return error;
}

int fs_device_size(std::string_view board_device, std::uint64_t &size)
{
    const std::string host = board_path(board_device);
    const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const off_t end = lseek(fd, 0, SEEK_END);
    // Saved before close, which may change errno; it is used only when the seek failed.
    const int error = errno;
    close(fd);
    if (end < 0)
        return fail_with(error);
    size = static_cast<std::uint64_t>(end);
    return 0;
}

int fs_compare_start(std::string_view board_device, std::string_view board_file)
{
    const int dev = open(board_path(board_device).c_str(), O_RDONLY | O_CLOEXEC);
    if (dev < 0)
        return -1;
    const int file = open(board_path(board_file).c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        close(dev);
        return -1;
    }
    // Reads exactly n bytes unless the end comes first; the count, or -1.
    auto read_full = [](int fd, char *buf, std::size_t n) -> ssize_t {
        // A short count from this helper means the end was reached, not merely a partial read. The
        // two sides therefore stay aligned, and their counts can be compared directly.
        std::size_t got = 0;
        while (got < n) {
            const ssize_t r = read(fd, buf + got, n - got);
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0)
                return -1;
            if (r == 0)
                break;
            got += static_cast<std::size_t>(r);
        }
        return static_cast<ssize_t>(got);
    };
    std::array<char, 65536> a{}, b{};
    int result = 0;
    while (true) {
        const ssize_t n = read_full(file, a.data(), a.size());
        if (n < 0) {
            result = -1;
            break;
        }
        // The file sets the length: 100000 bytes are compared as 65536 and then 34464, and
        // whatever follows on the device is ignored. An empty file therefore matches any device
        // that can be opened.
        if (n == 0)
            break;
        const ssize_t m = read_full(dev, b.data(), static_cast<std::size_t>(n));
        if (m < 0) {
            result = -1;
            break;
        }
        // A smaller m means the device ended before the file did. Testing it first keeps memcmp
        // from comparing bytes this round didn't read.
        if (m != n || std::memcmp(a.data(), b.data(), static_cast<std::size_t>(n)) != 0) {
            result = 1;
            break;
        }
    }
    close(file);
    close(dev);
    return result;
}
