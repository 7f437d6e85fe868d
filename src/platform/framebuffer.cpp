// framebuffer.cpp - "/dev/fb0" on the board, a mapped frame file on a PC.
//
// A descriptor is a stand-in when its file is a regular file; then the
// information requests are answered here and never reach the kernel. The
// record counts what a test wants to see; it never changes what is drawn.
#include "platform/framebuffer.h"

#include "platform/board_path.h"

#include <array>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

FbDeviceRecord fbdev_record{};

namespace {

constexpr std::uint32_t kWidth = 800;
constexpr std::uint32_t kHeight = 480;
constexpr std::uint32_t kRowBytes = kWidth * 2;
constexpr std::uint32_t kFrameBytes = kRowBytes * kHeight;

std::array<int, 8> standin_fds = {-1, -1, -1, -1, -1, -1, -1, -1};

bool is_standin(int fd)
{
    if (fd < 0)
        return false;
    for (int s : standin_fds)
        if (s == fd)
            return true;
    return false;
}

void forget_standin(int fd)
{
    for (int &s : standin_fds)
        if (s == fd)
            s = -1;
}

void fill_fixed(fb_fix_screeninfo *fix)
{
    std::memset(fix, 0, sizeof *fix);
    std::memcpy(fix->id, "panel-fb", 8);
    fix->smem_len = fbdev_record.smem_len_override ? fbdev_record.smem_len_override : kFrameBytes;
    fix->type = FB_TYPE_PACKED_PIXELS;
    fix->visual = FB_VISUAL_TRUECOLOR;
    fix->line_length = kRowBytes;
}

void fill_variable(fb_var_screeninfo *var)
{
    std::memset(var, 0, sizeof *var);
    var->xres = var->xres_virtual = kWidth;
    var->yres = var->yres_virtual = kHeight;
    var->bits_per_pixel = 16;
    // The panel's pixels: red in the low bits, five bits a colour.
    var->red = {0, 5, 0};
    var->green = {5, 5, 0};
    var->blue = {10, 5, 0};
}

int standin_request(unsigned long request, void *arg)
{
    switch (request) {
    case FB_GET_FSCREENINFO:
        fill_fixed(static_cast<fb_fix_screeninfo *>(arg));
        return 0;
    case FB_GET_VSCREENINFO:
        fill_variable(static_cast<fb_var_screeninfo *>(arg));
        return 0;
    case FB_PUT_VSCREENINFO:
        fbdev_record.activates += 1;
        fbdev_record.last_activate = static_cast<const fb_var_screeninfo *>(arg)->activate;
        return 0;
    default:
        return -1;
    }
}

} // namespace

int fbdev_open(std::string_view path)
{
    const std::string host = board_path(path);
    struct stat st {};
    if (stat(host.c_str(), &st) != 0)
        return -1;
    if (S_ISCHR(st.st_mode)) {
        if (!panel_root().empty())
            return -1; // a PC run never reaches the machine's own display
        return open(host.c_str(), O_RDWR | O_CLOEXEC);
    }
    if (!S_ISREG(st.st_mode))
        return -1;
    const int fd = open(host.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return -1;
    for (int &s : standin_fds) {
        if (s < 0) {
            s = fd;
            fbdev_record.opens += 1;
            return fd;
        }
    }
    close(fd);
    return -1;
}

int fbdev_ioctl(int fd, unsigned long request, void *arg)
{
    if (is_standin(fd))
        return standin_request(request, arg);
    return ioctl(fd, request, arg);
}

int fbdev_blank(int fd, long how)
{
    if (is_standin(fd)) {
        fbdev_record.blanks += 1;
        fbdev_record.last_blank = how;
        return 0;
    }
    return ioctl(fd, FB_BLANK, how);
}

void *fbdev_map(int fd, std::size_t length)
{
    if (fd < 0 || length == 0)
        return MAP_FAILED;
    if (is_standin(fd)) {
        if (fbdev_record.fail_map)
            return MAP_FAILED;
        // The frame file holds one frame; a longer frame memory (as some drivers
        // report) is mapped anonymously past it, so every byte of it exists.
        struct stat st {};
        if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(kFrameBytes))
            return MAP_FAILED;
        if (length <= kFrameBytes)
            return mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        void *all = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (all == MAP_FAILED)
            return MAP_FAILED;
        if (mmap(all, kFrameBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) == MAP_FAILED) {
            munmap(all, length);
            return MAP_FAILED;
        }
        return all;
    }
    return mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
}

int fbdev_unmap(void *memory, std::size_t length) { return munmap(memory, length); }

int fbdev_close(int fd)
{
    if (is_standin(fd)) {
        forget_standin(fd);
        fbdev_record.closes += 1;
    }
    return close(fd);
}

namespace {

#if defined(__x86_64__) && !defined(__clang__)
// The frame is moved in blocks of 128 bytes, 32 bytes a load and a store
// where the processor has them, as the board's memcpy moves eight registers
// at a time; the rest with memcpy. The C library's memcpy of a whole frame
// uses a string instruction here whose steps callgrind counts one by one, so
// the PC's figure would not stand for the board's. The empty asm keeps the
// compiler from turning the loop back into that memcpy.
__attribute__((target_clones("avx2", "default"))) void copy_frame(void *to, const void *from, std::size_t bytes)
{
    using Block = std::uint8_t __attribute__((vector_size(32)));
    auto *d = static_cast<std::uint8_t *>(to);
    const auto *s = static_cast<const std::uint8_t *>(from);
    std::size_t i = 0;
    for (; i + 128 <= bytes; i += 128) {
        Block a, b, c, e;
        std::memcpy(&a, s + i, 32);
        std::memcpy(&b, s + i + 32, 32);
        std::memcpy(&c, s + i + 64, 32);
        std::memcpy(&e, s + i + 96, 32);
        std::memcpy(d + i, &a, 32);
        std::memcpy(d + i + 32, &b, 32);
        std::memcpy(d + i + 64, &c, 32);
        std::memcpy(d + i + 96, &e, 32);
        asm volatile("" : : : "memory");
    }
    std::memcpy(d + i, s + i, bytes - i);
}
#else
void copy_frame(void *to, const void *from, std::size_t bytes) { std::memcpy(to, from, bytes); }
#endif

} // namespace

void fbdev_present(void *memory, const void *frame, std::size_t bytes)
{
    copy_frame(memory, frame, bytes);
    fbdev_record.presents += 1;
    fbdev_record.last_present_bytes = bytes;
}
