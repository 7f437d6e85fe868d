// usb_stick.cpp - the USB stick: a folder of the root that is plugged in as
// the device "/dev/sda1" and pulled again.
//
// The stick's files are "<root>/media/sda1"; they stay there when the stick
// is pulled, so a test or a person can read what an export left on it. While
// the stick is in, "/dev/sda1" is a storage stand-in record that the panel's
// board layer mounts (platform/file_system.h). Pulling it while it is
// mounted leaves the mount point dead, as the kernel leaves a mount of a
// vanished device: every access through it fails until the panel unmounts.
// A stick can also be full (room for a number of bytes more) or go away
// once a number of bytes more have been written to it, mid-copy.
#include "sim_core.h"

#include "platform/clock.h"
#include "platform/device.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/mman.h>

namespace {

namespace fs = std::filesystem;

constexpr long kMaxBytes = 0x7fffffff; // the stand-in keeps 32-bit byte counts

void munmap_record(DeviceStandin *rec) { munmap(rec, sizeof *rec); }

std::string record_path() { return sim_path("/dev/sda1"); }
std::string content_path() { return sim_root() + "/media/sda1"; }
std::string mount_point() { return sim_path("/var/tmp/mnt/usb"); }

bool inserted()
{
    std::error_code ec;
    return fs::is_regular_file(record_path(), ec);
}

bool mounted()
{
    std::error_code ec;
    return fs::is_symlink(mount_point(), ec);
}

long long bytes_on_stick()
{
    long long total = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(content_path(), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::error_code size_ec;
        if (it->is_regular_file(size_ec))
            total += static_cast<long long>(it->file_size(size_ec));
    }
    return total;
}

// The device goes; a mount of it is left dead (a link to nowhere).
void pull()
{
    std::error_code ec;
    fs::remove(record_path(), ec);
    if (mounted()) {
        fs::remove(mount_point(), ec);
        fs::create_symlink(content_path() + ".gone", mount_point(), ec);
    }
}

// The panel's last write ran into a stick that was to be pulled there (the
// board layer marks it failed): the pull is completed.
void finish_pull_when_gone()
{
    if (!inserted())
        return;
    DeviceStandin *rec = dev_map_standin(record_path());
    const bool gone = rec && __atomic_load_n(&rec->fail, __ATOMIC_SEQ_CST) != 0;
    if (rec)
        munmap_record(rec);
    if (gone)
        pull();
}

std::string state()
{
    std::string out = "ok ";
    if (!inserted())
        return out + "out" + (mounted() ? " mount-dead" : "");
    DeviceStandin *rec = dev_map_standin(record_path());
    if (!rec)
        return "error /dev/sda1 is not a storage stand-in";
    out += mounted() ? "mounted" : "in";
    const std::int32_t mode = __atomic_load_n(&rec->mode, __ATOMIC_SEQ_CST);
    if (mode == STORAGE_LIMITED)
        out += " full-at free=" + std::to_string(__atomic_load_n(&rec->space_free, __ATOMIC_SEQ_CST));
    else if (mode == STORAGE_PULLED_AT)
        out += " pull-at free=" + std::to_string(__atomic_load_n(&rec->space_free, __ATOMIC_SEQ_CST));
    out += " used=" + std::to_string(bytes_on_stick());
    munmap_record(rec);
    return out;
}

std::string limit(std::int32_t mode, const SimArgs &args)
{
    long bytes = 0;
    if (args.size() > 3 || (args.size() == 3 && (!sim_number(args[2], bytes) || bytes < 0 || bytes > kMaxBytes)))
        return "error usage: stick " + args[1] + " [BYTES] (0 to " + std::to_string(kMaxBytes) + ")";
    if (!inserted())
        return std::string("error no stick inserted");
    DeviceStandin *rec = dev_map_standin(record_path());
    if (!rec)
        return std::string("error /dev/sda1 is not a storage stand-in");
    const long long total = std::min<long long>(bytes_on_stick() + bytes, kMaxBytes);
    __atomic_store_n(&rec->space_free, static_cast<std::int32_t>(bytes), __ATOMIC_SEQ_CST);
    __atomic_store_n(&rec->space_total, static_cast<std::int32_t>(total), __ATOMIC_SEQ_CST);
    __atomic_store_n(&rec->mode, mode, __ATOMIC_SEQ_CST);
    munmap_record(rec);
    return std::string("ok");
}

std::string stick_command(const SimArgs &args)
{
    const std::string usage = "error usage: stick insert|pull|full [BYTES]|pull-at BYTES|roomy|state";
    if (args.size() < 2)
        return usage;
    const std::string &what = args[1];
    if (what == "insert") {
        std::error_code ec;
        fs::create_directories(content_path(), ec);
        if (ec)
            return "error cannot make " + content_path() + ": " + ec.message();
        if (!inserted() && !dev_create_standin(record_path(), DeviceKind::storage))
            return "error cannot write " + record_path();
        return std::string("ok");
    }
    if (what == "pull") {
        if (!inserted())
            return std::string("error no stick inserted");
        pull();
        return std::string("ok");
    }
    if (what == "full")
        return limit(STORAGE_LIMITED, args);
    if (what == "pull-at") {
        if (args.size() != 3)
            return "error usage: stick pull-at BYTES";
        return limit(STORAGE_PULLED_AT, args);
    }
    if (what == "roomy") {
        if (!inserted())
            return std::string("error no stick inserted");
        DeviceStandin *rec = dev_map_standin(record_path());
        if (!rec)
            return std::string("error /dev/sda1 is not a storage stand-in");
        __atomic_store_n(&rec->mode, STORAGE_ROOMY, __ATOMIC_SEQ_CST);
        munmap_record(rec);
        return std::string("ok");
    }
    if (what == "state")
        return state();
    return usage;
}

const bool registered = [] {
    sim_at_start([] { sim_every(static_cast<std::int64_t>(100000 * clock_time_scale()), finish_pull_when_gone); }); // 100 ms of real time
    sim_register_command("USB stick", "stick",
                         "stick insert|pull|full [BYTES]|pull-at BYTES|roomy|state: the stick (its files: media/sda1 "
                         "of the root) plugged in, pulled (its mount goes dead), full with room for BYTES more (0), "
                         "pulled once BYTES more are written, with room again, or its state",
                         stick_command);
    return true;
}();

} // namespace
