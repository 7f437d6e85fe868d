// usb_stick.cpp - the stick's mount through the board layer, and the serial folder name.
#include "data/usb_stick.h"

#include "data/nameplate.h"
#include "frame/device_helpers.h"
#include "frame/wide_text.h"
#include "platform/file_system.h"
#include "screen/page_vars.h"

#include "data/log_files.h"

int mount_usb()
{
    (void)make_log_folder(USB_MOUNT_POINT);
    (void)watchdog_command(WATCHDOG_KICK);
    (void)fs_unmount(USB_MOUNT_POINT);
    (void)watchdog_command(WATCHDOG_KICK);
    // Any non-zero mount result becomes -1, and nothing runs after the mount that could change
    // errno.
    return fs_mount(USB_DEVICE, USB_MOUNT_POINT, "vfat", USB_MOUNT_FLAGS) == 0 ? 0 : -1;
}

void unmount_usb() { (void)fs_unmount(USB_MOUNT_POINT); }

bool plain_file_name(const std::string &name)
{
    // The empty test comes first because front() needs at least one character. A leading '-' could
    // be taken for an option by a shell command.
    if (name.empty() || name == "." || name == ".." || name.front() == '-')
        return false;
    for (const char c : name) {
        // Where char is signed, byte 0xE9 would be -23 and fail the control-byte test; as unsigned
        // it is 233 and passes.
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || u < 0x20 || u == 0x7f)
            return false;
    }
    return true;
}

std::string serial_file_name()
{
    const std::string name = to_narrow(serial_number.data());
    // A serial of "12/34" gives "NO_SERIAL", so it cannot open a subfolder.
    return plain_file_name(name) ? name : std::string(SERIAL_NAME_REPLACEMENT);
}

std::string usb_serial_folder() { return std::string(USB_MOUNT_POINT) + "/" + serial_file_name(); }
