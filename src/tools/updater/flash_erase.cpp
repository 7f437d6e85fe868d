// flash_erase.cpp - the serial-flash erase: write enable, status cleared,
// chip erase, wait while busy, then the jffs2 partition mounted again.
#include "tools/updater/flash_erase.h"

#include "platform/clock.h"
#include "platform/device.h"
#include "platform/file_system.h"
#include "tools/minigui/tools_screens.h"
#include "tools/updater/update_files.h"

#include <cstdio>
#include <fcntl.h>

namespace {

constexpr unsigned long kMountFlash = 0xC0ED0010; // the traditional magic, synchronous writes
constexpr std::int64_t kSecond = 1'000'000;
constexpr int kFlashAbsent = 255;

// Changes the second message line alone and redraws before returning, so a stage's name is already
// on the panel while the ioctl or sleep after it blocks.
void say(const char *text)
{
    set_text_line(screen_text_lines.msg_line_2, text);
    std::printf("%s\n", text);
    show_screen(SCR_ERASE_PROGRESS, -1, 1);
    refresh_screen();
}

// Holds the message for a second, then closes the descriptor if there is one; fd is negative when
// the open itself failed. The fixed -1 lets callers return this call directly.
int fail(int fd, const char *text)
{
    say(text);
    clock_sleep_us(kSecond);
    if (fd >= 0)
        dev_close(fd);
    return -1;
}

} // namespace

int erase_serial_flash()
{
    (void)fs_unmount("/var/tmp/mnt/flash");
    (void)fs_unmount("/mnt/flash");
    set_text_line(screen_text_lines.msg_line_1, "Please wait");
    int fd = dev_open("/dev/flash_seriale", O_RDWR | O_NONBLOCK);
    // The device node may be missing: it is made with major 249, minor 0, and the open is tried
    // once more.
    if (fd < 0) {
        (void)shell_ok("mknod /dev/flash_seriale c 249 0");
        fd = dev_open("/dev/flash_seriale", O_RDWR | O_NONBLOCK);
    }
    if (fd < 0)
        return fail(fd, "Error");
    const int status = dev_ioctl(fd, FLASH_READ_STATUS, 5);
    if (status == kFlashAbsent)
        return fail(fd, "Flash not found");
    if (status < 0)
        return fail(fd, "Error");

    say("Enabling...");
    if (dev_ioctl(fd, FLASH_WRITE_ENABLE, 5) < 0)
        return fail(fd, "Error");
    clock_sleep_us(kSecond);
    if (dev_ioctl(fd, FLASH_WRITE_STATUS, 0) < 0) // every protection bit cleared
        return fail(fd, "Error");
    clock_sleep_us(kSecond);
    // A SPI flash drops its write-enable latch after a status write, so the chip erase needs an
    // enable of its own.
    if (dev_ioctl(fd, FLASH_WRITE_ENABLE, 5) < 0)
        return fail(fd, "Error");
    clock_sleep_us(kSecond);

    say("Erasing...");
    if (dev_ioctl(fd, FLASH_CHIP_ERASE, 5) < 0)
        return fail(fd, "Error");
    // Bit 0 of the status is the busy bit. Each round reads, sleeps a second and then tests, so
    // 300 busy reads give up after about five minutes.
    for (int polls = 0;; ++polls) {
        if (polls >= FLASH_ERASE_MAX_POLLS)
            return fail(fd, "Error"); // still busy: the erase never ended
        const int s = dev_ioctl(fd, FLASH_READ_STATUS, 5);
        if (s < 0)
            return fail(fd, "Error");
        clock_sleep_us(kSecond);
        if ((s & 1) == 0)
            break;
    }

    set_text_line(screen_text_lines.msg_line_2, "Erase ok!");
    std::printf("Erase ok!\n");
    (void)shell_ok("mkdir -p /var/tmp/mnt/flash");
    (void)fs_unmount("/var/tmp/mnt/flash");
    // From here the result hangs on the mount alone: an erased chip whose partition does not mount
    // returns -1.
    const int mounted = fs_mount("/dev/mtdblock3", "/var/tmp/mnt/flash", "jffs2", kMountFlash);
    if (mounted != 0)
        std::perror("mount /dev/mtdblock3");
    show_screen(SCR_ERASE_PROGRESS, -1, 1);
    refresh_screen();
    clock_sleep_us(2 * kSecond);
    dev_close(fd);
    return mounted == 0 ? 0 : -1;
}
