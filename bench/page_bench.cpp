// page_bench.cpp - main's start-up, every page and the superloop under callgrind.
//
//   page_bench          (run by bench/run_page_bench, in a root served by oven-sim)
//
// Runs the real start-up of main (frame_startup), lets the start-up countdown
// pass, then, for every page of page_table that has objects:
//   show     show_page (page, -1, 1), drawn over whatever the screen showed;
//   refresh  the page's live variables changed, then refresh_page (the live
//            objects redrawn and presented);
//   present  fb_present alone;
//   pass     the superloop passes while the page changes: a screen handler
//            shows the page in a pass that also takes a tick (request sent,
//            receive step, tick service, control), and the passes after it
//            until the reply has been taken;
//   idle     one pass with no reply awaited and no tick due.
// Each figure is one callgrind dump named "<figure> <screen set> <page>" (and
// "startup main 0" for frame_startup); bench/run_page_bench reads the dumps
// and prints them against the goals. Nothing here is timed: the waits for a
// tick or a reply only decide which pass is counted.
//
// The allocations made inside the counted passes are counted by the malloc
// family below (this program's own definitions, which the C and C++ libraries
// call) and printed as "allocations in passes N of M passes".
#include "control/relay_link.h"
#include "frame/program_frame.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "screen/display.h"
#include "screen/page_engine.h"
#include "screen/page_format.h"
#include "statemachine/screen_dispatch.h"
#include "statemachine/screen_machine.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <valgrind/callgrind.h>

// --- allocations counted while `counting_allocations` is set
extern "C" void *__libc_malloc(std::size_t);
extern "C" void *__libc_calloc(std::size_t, std::size_t);
extern "C" void *__libc_realloc(void *, std::size_t);
extern "C" void *__libc_memalign(std::size_t, std::size_t);
extern "C" void __libc_free(void *);

namespace {
volatile bool counting_allocations = false;
volatile unsigned long allocations = 0;
void count_allocation()
{
    if (counting_allocations)
        allocations = allocations + 1;
}
} // namespace

extern "C" void *malloc(std::size_t n)
{
    count_allocation();
    return __libc_malloc(n);
}
extern "C" void *calloc(std::size_t n, std::size_t size)
{
    count_allocation();
    return __libc_calloc(n, size);
}
extern "C" void *realloc(void *p, std::size_t n)
{
    count_allocation();
    return __libc_realloc(p, n);
}
extern "C" void *memalign(std::size_t alignment, std::size_t n)
{
    count_allocation();
    return __libc_memalign(alignment, n);
}
extern "C" int posix_memalign(void **out, std::size_t alignment, std::size_t n)
{
    count_allocation();
    *out = __libc_memalign(alignment, n);
    return *out ? 0 : 12; // ENOMEM
}
extern "C" void *aligned_alloc(std::size_t alignment, std::size_t n)
{
    count_allocation();
    return __libc_memalign(alignment, n);
}
extern "C" void free(void *p) { __libc_free(p); }

namespace {

constexpr std::int64_t kTickUs = 100000;
constexpr int kMaxPassesAfterChange = 10;

unsigned long passes_counted = 0;

// The dump's name is made before the count starts, so that making it is not counted.
char dump_name[64];
void name_dump(const char *figure, const char *set, int page)
{
    std::snprintf(dump_name, sizeof dump_name, "%s %s %d", figure, set, page);
}
void dump() { CALLGRIND_DUMP_STATS_AT(dump_name); }

bool reply_awaited() { return (relay_link_flags & LINK_REPLY_AWAITED) != 0; }
std::int64_t since_tick_us() { return clock_monotonic_us() - tick_base; }

// One pass of the superloop, counted as `figure`.
void counted_pass(const char *figure, int page)
{
    name_dump(figure, "main", page);
    CALLGRIND_ZERO_STATS;
    counting_allocations = true;
    frame_pass();
    counting_allocations = false;
    dump();
    ++passes_counted;
}

// The page that the bench's screen handler shows in the next pass (-1 none),
// and the handler it stands in front of.
std::int16_t page_to_show = -1;
ScreenHandler handler_behind = nullptr;

void bench_screen_handler()
{
    if (handler_behind)
        handler_behind();
    if (page_to_show >= 0) {
        show_page(page_to_show, -1, 1);
        redraw_request = 1;
        page_to_show = -1;
    }
}

// The bytes of a live variable, kept so that each page starts from the values
// the start-up left and changing them never piles up from page to page.
struct SavedVariable {
    void *at;
    std::size_t size;
    std::array<std::uint8_t, 84> bytes;
};
std::array<SavedVariable, LIVE_SLOTS> saved_variables{};
int saved_count = 0;

std::size_t variable_size(std::uint8_t type)
{
    switch (type) {
    case VAR_BOOL:
    case VAR_U8:
    case VAR_S8:
        return 1;
    case VAR_U16:
    case VAR_S16:
        return 2;
    case VAR_U32:
    case VAR_S32:
    case VAR_FLOAT:
        return 4;
    case VAR_DOUBLE:
        return 8;
    case VAR_TEXT:
        return 82; // 41 UTF-16 units
    default:
        return 0;
    }
}

// A new value for every live variable of the page shown: numbers step by
// one (a flag flips), the figures of a text turn over.
void change_live_values()
{
    saved_count = 0;
    for (int i = 0; i < live_count; ++i) {
        const PageObject &o = live_slots[static_cast<std::size_t>(i)];
        const std::size_t size = variable_size(o.variable_type);
        if (!o.variable || size == 0)
            continue;
        void *at = const_cast<void *>(o.variable);
        bool seen = false;
        for (int k = 0; k < saved_count; ++k)
            seen = seen || saved_variables[static_cast<std::size_t>(k)].at == at;
        if (seen)
            continue;
        SavedVariable &s = saved_variables[static_cast<std::size_t>(saved_count++)];
        s.at = at;
        s.size = size;
        std::memcpy(s.bytes.data(), at, size);
        switch (o.variable_type) {
        case VAR_BOOL:
            *static_cast<std::uint8_t *>(at) = *static_cast<std::uint8_t *>(at) ? 0 : 1;
            break;
        case VAR_U8:
        case VAR_S8:
            *static_cast<std::uint8_t *>(at) = static_cast<std::uint8_t>(*static_cast<std::uint8_t *>(at) + 1);
            break;
        case VAR_U16:
        case VAR_S16: {
            std::uint16_t v;
            std::memcpy(&v, at, 2);
            v = static_cast<std::uint16_t>(v + 1);
            std::memcpy(at, &v, 2);
            break;
        }
        case VAR_U32:
        case VAR_S32: {
            std::uint32_t v;
            std::memcpy(&v, at, 4);
            ++v;
            std::memcpy(at, &v, 4);
            break;
        }
        case VAR_FLOAT: {
            float v;
            std::memcpy(&v, at, 4);
            v += 1.0f;
            std::memcpy(at, &v, 4);
            break;
        }
        case VAR_DOUBLE: {
            double v;
            std::memcpy(&v, at, 8);
            v += 1.0;
            std::memcpy(at, &v, 8);
            break;
        }
        case VAR_TEXT: {
            auto *units = static_cast<char16_t *>(at);
            for (int u = 0; u < 40 && units[u] != 0; ++u)
                if (units[u] >= u'0' && units[u] <= u'9')
                    units[u] = units[u] == u'9' ? u'0' : static_cast<char16_t>(units[u] + 1);
            break;
        }
        default:
            break;
        }
    }
}

void restore_live_values()
{
    for (int k = 0; k < saved_count; ++k) {
        const SavedVariable &s = saved_variables[static_cast<std::size_t>(k)];
        std::memcpy(s.at, s.bytes.data(), s.size);
    }
    saved_count = 0;
}

bool page_has_objects(std::size_t page)
{
    const PageScript &s = page_assets.pages[page];
    return s.size() >= 3 && s[2] != 0;
}

void measure_page(std::int16_t page)
{
    name_dump("show", "main", page);
    CALLGRIND_ZERO_STATS;
    show_page(page, -1, 1);
    dump();

    change_live_values();
    name_dump("refresh", "main", page);
    CALLGRIND_ZERO_STATS;
    refresh_page();
    dump();
    restore_live_values();

    name_dump("present", "main", page);
    CALLGRIND_ZERO_STATS;
    (void)fb_present();
    dump();

    // The page change in a pass that takes a tick: wait, uncounted, until the
    // next pass will send a request.
    while (reply_awaited() || since_tick_us() < kTickUs)
        frame_pass();
    page_to_show = page;
    counted_pass("pass", page);
    for (int k = 0; k < kMaxPassesAfterChange && reply_awaited(); ++k)
        counted_pass("pass", page);

    // A pass with nothing to wait for and no tick due within it.
    while (reply_awaited() || since_tick_us() > kTickUs / 2)
        frame_pass();
    counted_pass("idle", page);
}

} // namespace

int main()
{
    platform_init();
    name_dump("startup", "main", 0);
    CALLGRIND_ZERO_STATS;
    frame_startup();
    dump();

    while (startup_delay != 0)
        frame_pass();

    const std::uint8_t entry = screen_handler_entry(screen_code);
    if (entry == NO_SCREEN_HANDLER) {
        std::fprintf(stderr, "page_bench: screen code %u has no handler entry\n", static_cast<unsigned>(screen_code));
        return 1;
    }
    handler_behind = screen_handlers[entry];
    screen_handlers[entry] = bench_screen_handler;

    int pages = 0;
    for (std::size_t page = 0; page < page_assets.pages.size(); ++page) {
        if (!page_has_objects(page))
            continue;
        measure_page(static_cast<std::int16_t>(page));
        ++pages;
    }
    screen_handlers[entry] = handler_behind;

    // The tools' screens (src/tools/minigui) are measured by a bench program
    // of their own, which names its dumps "<figure> tools <screen>"; see
    // bench/run_page_bench.
    std::printf("pages %d\n", pages);
    std::printf("allocations in passes %lu of %lu passes\n", static_cast<unsigned long>(allocations), passes_counted);
    return 0;
}
