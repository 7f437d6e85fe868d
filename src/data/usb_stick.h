// usb_stick.h - the USB stick as the jobs use it: mounted for one job and
// released after it, and the oven's own folder on it.
//
// The stick is "/dev/sda1", mounted as vfat on "/var/tmp/mnt/usb" with the
// flags 0xC0ED0000 and no options, after the mount point has been made and
// any earlier mount there released. The serial number names the oven's
// folder on the stick and its reports under "/var/tmp"; it comes from the
// rating plate, so it is outside input and is only ever used as one plain
// file-name component.
#pragma once

#include <string>

inline constexpr const char *USB_DEVICE = "/dev/sda1";
inline constexpr const char *USB_MOUNT_POINT = "/var/tmp/mnt/usb";
inline constexpr unsigned long USB_MOUNT_FLAGS = 0xC0ED0000; // MS_MGC_VAL, nothing else

// The name used in place of a serial number that is empty or not a plain file name.
inline constexpr const char *SERIAL_NAME_REPLACEMENT = "NO_SERIAL";

// Prepares the mount point, releases any mount on it and mounts the stick
// (watchdog kicks between the steps). 0 mounted, -1 not (errno from the mount).
int mount_usb();

// Releases the stick's mount; a point with nothing mounted is left as it is.
void unmount_usb();

// serial_number narrowed to 8 bits, or SERIAL_NAME_REPLACEMENT when that is
// empty, "." or "..", starts with '-' or holds '/', a control byte or DEL.
std::string serial_file_name();

// A text of 8-bit characters usable as one file-name component, by the same rule.
bool plain_file_name(const std::string &name);

// "/var/tmp/mnt/usb/<serial>": the oven's folder on the mounted stick.
std::string usb_serial_folder();
