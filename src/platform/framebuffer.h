// framebuffer.h - the display's frame memory as the screen engine reaches it.
//
// On the board these are the real calls on "/dev/fb0": open, the screen
// information requests, the mapping, blanking and close. On a PC, where the
// path under the root is a regular file (a 768,000-byte picture of one frame),
// the file is mapped like the device's frame memory and the information
// requests answer a fixed 800 x 480 x 16 panel with 1,600-byte rows; activate
// and blank requests are recorded in fbdev_record, and so is every present,
// for the tests. Nothing else of the program touches the device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <linux/fb.h>
#include <string_view>

// The requests the screen engine issues (the kernel's numbers).
inline constexpr unsigned long FB_GET_VSCREENINFO = 0x4600;
inline constexpr unsigned long FB_PUT_VSCREENINFO = 0x4601;
inline constexpr unsigned long FB_GET_FSCREENINFO = 0x4602;
inline constexpr unsigned long FB_BLANK = 0x4611;

// What the PC stand-in did, and what it is to answer (tests set the last two).
struct FbDeviceRecord {
    std::uint64_t opens;
    std::uint64_t closes;
    std::uint64_t activates;       // FBIOPUT_VSCREENINFO requests
    std::uint32_t last_activate;   // their activate field
    std::uint64_t blanks;          // FBIOBLANK requests
    long last_blank;               // their argument
    std::uint64_t presents;        // fbdev_present calls
    std::size_t last_present_bytes;
    // Test settings: a frame-memory length other than one frame (0: 768,000),
    // and a mapping that fails as mmap can.
    std::uint32_t smem_len_override;
    bool fail_map;
};
extern FbDeviceRecord fbdev_record;

// Opens the board path read-write; -1 when it cannot be opened.
int fbdev_open(std::string_view board_path);
// FB_GET_FSCREENINFO / FB_GET_VSCREENINFO / FB_PUT_VSCREENINFO with a pointer,
// FB_BLANK with a value; returns like ioctl(2).
int fbdev_ioctl(int fd, unsigned long request, void *arg);
int fbdev_blank(int fd, long how);
// Maps `length` bytes shared for reading and writing at offset 0; MAP_FAILED on failure.
void *fbdev_map(int fd, std::size_t length);
int fbdev_unmap(void *memory, std::size_t length);
int fbdev_close(int fd);
// Copies a frame into the mapped memory: the one write that the user sees.
void fbdev_present(void *memory, const void *frame, std::size_t bytes);
