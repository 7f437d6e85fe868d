// serial_flash.cpp - the board's serial data flash: its status device
// "/dev/flash_seriale" (the value its status request answers, 255 a fault)
// and its MTD partition "/dev/mtdblock3", a storage stand-in of 4 MiB whose
// files are "<root>/media/mtdblock3" and which the panel mounts as jffs2 on
// "/var/tmp/mnt/flash". A chip erase empties it.
#include "sim_core.h"

#include "platform/device.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/mman.h>

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kFlashBytes = 4 * 1024 * 1024;
constexpr std::int32_t kFault = 255;

std::string status_path() { return sim_path("/dev/flash_seriale"); }
std::string partition_path() { return sim_path("/dev/mtdblock3"); }
std::string content_path() { return sim_root() + "/media/mtdblock3"; }

// Adds up the lengths of the regular files at any depth; directories and file system overhead
// count as nothing. A missing directory gives 0.
std::int64_t bytes_used()
{
    std::int64_t total = 0;
    std::error_code ec;
    // The error_code forms keep a failing walk from throwing: it ends at the first error, and the
    // sum so far is returned.
    for (auto it = fs::recursive_directory_iterator(content_path(), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // A separate error code, because the loop ends on ec: a file whose type cannot be read is
        // skipped and the walk goes on.
        std::error_code size_ec;
        if (it->is_regular_file(size_ec))
            total += static_cast<std::int64_t>(it->file_size(size_ec));
    }
    return total;
}

// Applies `change` to a stand-in record; false when the file is not one.
template <typename Change> bool with_record(const std::string &path, Change change)
{
    DeviceStandin *rec = dev_map_standin(path);
    if (!rec)
        return false;
    // The record is mapped only while change runs, so callers copy values out and keep no pointer
    // into it.
    change(*rec);
    munmap(rec, sizeof *rec);
    return true;
}

// Sets the room the partition reports, whatever its files really take up. A negative figure
// becomes 0: 5 MiB of files would give -1048576, which is stored as 0.
void set_free(std::int64_t free_bytes)
{
    (void)with_record(partition_path(), [&](DeviceStandin &r) {
        __atomic_store_n(&r.space_total, kFlashBytes, __ATOMIC_SEQ_CST);
        __atomic_store_n(&r.space_free, free_bytes < 0 ? 0 : free_bytes, __ATOMIC_SEQ_CST);
        // The mode is stored last, so a reader that finds STORAGE_LIMITED newly set also finds the
        // two sizes in place.
        __atomic_store_n(&r.mode, STORAGE_LIMITED, __ATOMIC_SEQ_CST);
    });
}

std::string state()
{
    std::int32_t status = 0, fail = 0;
    if (!with_record(status_path(), [&](DeviceStandin &r) {
            status = __atomic_load_n(&r.value, __ATOMIC_SEQ_CST);
            fail = __atomic_load_n(&r.fail, __ATOMIC_SEQ_CST);
        }))
        return "error no status device /dev/flash_seriale";
    // Stays 0 when the partition has no record. The free figure is the stored one while the used
    // figure is counted afresh, so after "flash full" the two need not add up to 4 MiB.
    std::int64_t free_bytes = 0;
    (void)with_record(partition_path(), [&](DeviceStandin &r) { free_bytes = __atomic_load_n(&r.space_free, __ATOMIC_SEQ_CST); });
    std::error_code ec;
    const bool mounted = fs::is_symlink(sim_path("/var/tmp/mnt/flash"), ec);
    return "ok status=" + std::to_string(status) + (fail ? " failing" : "") + (mounted ? " mounted" : " unmounted") +
           " used=" + std::to_string(bytes_used()) + " free=" + std::to_string(free_bytes);
}

std::string flash_command(const SimArgs &a)
{
    const std::string usage = "error usage: flash status N | flash fault on|off | flash fail on|off | flash full "
                              "[BYTES] | flash roomy | flash state";
    // The 0 is also the room that "flash full" sets when no number follows it.
    long n = 0;
    if (a.size() == 2 && a[1] == "state")
        return state();
    if (a.size() == 3 && a[1] == "status" && sim_number(a[2], n) && n >= 0 && n <= 255) {
        (void)with_record(status_path(), [&](DeviceStandin &r) { __atomic_store_n(&r.value, static_cast<std::int32_t>(n), __ATOMIC_SEQ_CST); });
        return "ok";
    }
    if (a.size() == 3 && (a[1] == "fault" || a[1] == "fail") && (a[2] == "on" || a[2] == "off")) {
        // A fault replaces the status value and a failure has a field of its own. After "flash
        // status 7", "fault on" and "fault off" the status is therefore 0, not 7, whereas "fail
        // on" and "fail off" leave the 7 alone.
        const bool on = a[2] == "on";
        (void)with_record(status_path(), [&](DeviceStandin &r) {
            if (a[1] == "fault")
                __atomic_store_n(&r.value, on ? kFault : 0, __ATOMIC_SEQ_CST);
            else
                __atomic_store_n(&r.fail, on ? 1 : 0, __ATOMIC_SEQ_CST);
        });
        return "ok";
    }
    if (a[1] == "full" && a.size() <= 3) {
        if (a.size() == 3 && (!sim_number(a[2], n) || n < 0))
            return usage;
        set_free(n);
        return "ok";
    }
    if (a.size() == 2 && a[1] == "roomy") {
        // Measured at the time of the command; files written later do not lower the stored figure
        // here.
        set_free(kFlashBytes - bytes_used());
        return "ok";
    }
    return usage;
}

const bool registered = [] {
    // Put off until the start because the paths below need the root.
    sim_at_start([] {
        std::error_code ec;
        fs::create_directories(content_path(), ec);
        // A partition file left by an earlier run is kept, and only its sizes and mode are set
        // again below.
        if (!fs::is_regular_file(partition_path(), ec))
            (void)dev_create_standin(partition_path(), DeviceKind::storage);
        set_free(kFlashBytes - bytes_used());
        // A chip erase (the panel's request on the status device) empties
        // the flash: its file system's files go and its room is whole again.
        sim_every(20000, [] {
            // -1 means no count has been seen yet. The first look only notes the count, so erases
            // made before the simulator started do not empty the files. Later, a step from 2 to 3
            // empties them once, and so does a step from 2 to 5 between two looks.
            static std::int32_t erases_seen = -1;
            std::int32_t erases = 0;
            if (!with_record(status_path(), [&](DeviceStandin &r) {
                    erases = __atomic_load_n(&r.flash_erases, __ATOMIC_SEQ_CST);
                }))
                return;
            if (erases_seen >= 0 && erases != erases_seen) {
                std::error_code ec;
                // Only the entries go; the directory itself stays, ready for new files.
                for (const auto &entry : fs::directory_iterator(content_path(), ec))
                    fs::remove_all(entry.path(), ec);
                set_free(kFlashBytes);
            }
            erases_seen = erases;
        });
    });
    sim_register_command("serial flash", "flash",
                         "flash status N: the value of its status request | fault on|off: it answers 255 | fail "
                         "on|off: its requests fail | full [BYTES]: room for BYTES more (0) | roomy: its 4 MiB | "
                         "state: status, mount, bytes used and free (its files: media/mtdblock3 of the root)",
                         flash_command);
    return true;
}();

} // namespace
