// program_frame.h - start-up, superloop, fatal error page and orderly
// shutdown of main.
//
// main has one thread. The SIGTERM handler only records the request; the
// superloop runs the shutdown at the start of its next pass, never inside
// another step. The 100 ms tick, the countdowns and the idle tests run on the
// monotonic clock, so setting the time of day never stops them.
#pragma once

#include <array>
#include <csignal>
#include <cstdint>
#include <ctime>

enum : std::uint8_t {
    FATAL_SERIAL = 0,
    FATAL_TOUCH_OPEN = 1,
    FATAL_TOUCH_CONFIG = 2,
    FATAL_ENCODER = 3,
    FATAL_KEYS = 4,
    FATAL_PARAMETERS = 5,
};

// The exit status of a fatal code: the code itself, except FATAL_SERIAL,
// which must not exit with the status of success.
inline constexpr int FATAL_SERIAL_EXIT_STATUS = 10;

// Program monotonic time (µs) at which the last 100 ms tick was taken.
extern std::int64_t tick_base;
// Byte 0 bit 0: the 100 ms tick of this pass; the other bits are the tick service's.
extern std::array<std::uint8_t, 2> tick_flags;
// Seconds of the monotonic clock of this pass and of the last input; the
// screen machine compares them for its idle time-outs.
extern std::time_t now_time;
extern std::time_t last_input_time;
// The same pair, kept by the superloop for the dimming test.
extern std::time_t dim_now_time;
extern std::time_t dim_last_input_time;
extern std::uint8_t startup_delay;
extern int kernel_build;
extern std::uint8_t md5create_ok;
extern std::int16_t flash_status;
extern std::uint8_t shutting_down;
// The alarm word as the loop last logged it: a non-zero word that differs
// from it is logged as a change.
extern std::uint64_t alarm_word_logged;
// True while the backlight is at its idle level.
extern bool backlight_dimmed;
// Set by on_terminate; read at the start of every pass.
extern volatile std::sig_atomic_t terminate_requested;

void on_segfault(int signal_number);
void on_terminate(int signal_number);
// SIGSEGV and SIGTERM for the program; a forked child gets the defaults back.
void frame_install_signal_handlers();

// The reason text of a fatal code ("CHECK SERIAL", ..., "UNKNOW").
const char *fatal_reason_text(std::uint8_t code);
int fatal_exit_status(std::uint8_t code);
[[noreturn]] void show_fatal_error(std::uint8_t code);

void shutdown_process();

// The build number from the tail of a kernel release name ("2.6.17_8" -> 8).
int kernel_build_from_release(const char *release);

// The whole program: start-up, then passes until a signal or a fatal error.
[[noreturn]] void frame_main();
void frame_startup();
void frame_pass();
