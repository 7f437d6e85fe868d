// device.h - the board's character devices as the program sees them.
//
// dev_open maps the board path under the root. A real character device is
// opened as it is (on the board; on a PC only pseudo-terminals, so that no run
// ever reaches a device of the machine itself). A regular file that starts
// with a DeviceStandin record is a stand-in: it is opened and mapped shared,
// and dev_ioctl on it acts on the record, where tests and the simulator read
// what the program did and set what the device answers. A missing file fails
// the open like a missing device.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class DeviceKind : std::uint32_t {
    watchdog = 1,   // "/dev/wd_lh": raw requests 0 to 3, int argument
    backlight = 2,  // "/dev/lcdlight": requests 1 to 4 and 8; request 4 returns the DMA counter
    rtc = 3,        // "/dev/rtc", "/dev/misc/rtc": RTC_RD_TIME, RTC_SET_TIME
    console = 4,    // "/dev/tty0": KDSETMODE
    value = 5,      // "/dev/encoder", "/dev/keys": request 1 returns the reading (VALUE_*)
    flash = 6,      // "/dev/flash_seriale": the serial flash's SPI opcodes as requests (FLASH_*)
    storage = 7,    // a block device with a file system: "/dev/sda1" while the stick is in,
                    // "/dev/rootfs" the root's own; no requests (platform/file_system.h)
};

// Backlight DMA counter behaviour (DeviceStandin::mode of a backlight).
enum : std::int32_t {
    DMA_LIVE = 0,      // advances once per 60 Hz frame of program time
    DMA_FROZEN = 1,    // stays at `value`: a stalled controller
    DMA_NO_DRIVER = 2, // the read fails (-1)
};

// Value device behaviour (DeviceStandin::mode of a value device).
enum : std::int32_t {
    VALUE_LEVEL = 0,    // request 1 returns `value` as it stands (keys: the key held, 0 none)
    VALUE_MOVEMENT = 1, // request 1 returns 1000 + `value` and takes it (encoder: the movement
                        // since the last read), cut to the int range; the simulator adds to
                        // `value` atomically
};

inline constexpr char DEVICE_STANDIN_MAGIC[8] = {'P', 'A', 'N', 'E', 'L', 'D', 'E', 'V'};
inline constexpr int DEVICE_MAX_REQUEST = 16;

// Storage behaviour (DeviceStandin::mode of a storage device).
enum : std::int32_t {
    STORAGE_ROOMY = 0,     // the machine's own figures; writes are not limited
    STORAGE_LIMITED = 1,   // space_total and space_free are reported; a write that would
                           // take more than space_free fails with ENOSPC (a full stick or disk)
    STORAGE_PULLED_AT = 2, // as STORAGE_LIMITED, but when space_free runs out the device is
                           // gone: that write fails with EIO and so does everything after
                           // (`fail` is set), as when the stick is pulled during a copy
};

// Serial flash: the request is the SPI opcode. Every request answers `value`,
// the status register (255: no flash there); after a chip erase the next
// `mode` status reads answer it with the busy bit 0 set, as a flash does
// while it erases.
enum : std::uint32_t {
    FLASH_WRITE_STATUS = 0x01,
    FLASH_READ_STATUS = 0x05,
    FLASH_WRITE_ENABLE = 0x06,
    FLASH_CHIP_ERASE = 0xC7,
};

// The shared record at the start of a stand-in file. Fields above `calls` are
// set by tests and the simulator; the rest is what the program did.
struct DeviceStandin {
    char magic[8];
    DeviceKind kind;
    std::uint32_t version;         // 1
    std::int32_t fail;             // non-zero: every request fails with -1
    std::int32_t fail_request;     // >= 0: this request number fails with -1
    std::int32_t mode;             // kind-specific (backlight: DMA_*; flash: busy reads after an erase)
    std::int32_t value;            // value devices: the reading; frozen DMA: the count
    std::int64_t offset_s;         // rtc: seconds the clock is ahead of program wall time
    std::uint64_t calls;           // requests taken
    std::uint64_t request_count[DEVICE_MAX_REQUEST];
    std::int32_t last_request;
    std::int32_t last_arg;
    std::int32_t last_arg_of[DEVICE_MAX_REQUEST];
    std::int64_t last_call_us;     // program monotonic time of the last request
    std::int64_t max_gap_us;       // longest time between two requests
    std::int64_t opens;
    // Storage, in bytes (at most 2 GiB; 32 bits, so the board's processor
    // has the atomic operations the simulator and the program share them by):
    std::int32_t space_total;      // in all (STORAGE_LIMITED, STORAGE_PULLED_AT)
    std::int32_t space_free;       // that may still be written; copies take from it
    // Serial flash:
    std::int32_t flash_erases;     // chip erases taken
    std::int32_t flash_busy_left;  // status reads still to answer busy
};

int dev_open(std::string_view board_path, int flags);
int dev_ioctl(int fd, unsigned long request, long arg);
int dev_ioctl_ptr(int fd, unsigned long request, void *arg);
int dev_close(int fd);

// Writes a fresh stand-in record of that kind to a host path (installation step, tests).
bool dev_create_standin(const std::string &host_path, DeviceKind kind);

// Maps a stand-in file for reading and setting its record (tests, simulator);
// nullptr when the file is missing or not a stand-in. Stays mapped for the process.
DeviceStandin *dev_map_standin(const std::string &host_path);
