// program_frame.cpp - main's start-up, superloop, fatal page and shutdown.
//
// The order of the steps is fixed: the other modules rely on it. The pass has
// no sleep; its pace is set by the relay link's receive step. The watchdog is
// stopped only after the last step that draws or kicks, so a driver that
// re-arms on a kick can never reset the board under the fatal page or the
// shutdown countdown.
#include "frame/program_frame.h"

#include "control/alarm_detect.h"
#include "control/board_keys.h"
#include "control/board_status.h"
#include "control/boiler.h"
#include "control/buzzer_command.h"
#include "control/control_pass.h"
#include "control/control_timers.h"
#include "control/cycle_operations.h"
#include "control/cycle_state.h"
#include "control/cycle_supervisor.h"
#include "control/fan.h"
#include "control/indicator_bits.h"
#include "control/maintenance_requests.h"
#include "control/phase_scan.h"
#include "control/relay_link.h"
#include "control/setpoints.h"
#include "control/tick_service.h"
#include "control/washing.h"
#include "data/alarm_log.h"
#include "data/flash_backup.h"
#include "data/language_tables.h"
#include "data/machine_state.h"
#include "data/network_query.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/recipe_write.h"
#include "data/update_launch.h"
#include "data/working_recipe.h"
#include "data/working_recipe_copy.h"
#include "frame/device_helpers.h"
#include "frame/input_devices.h"
#include "frame/wide_text.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "platform/process.h"
#include "platform/screen_trace.h"
#include "platform/shell.h"
#include "screen/display.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/screen_kit.h"
#include "screens/ui_startup.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/kd.h>
#include <pthread.h>
#include <string>
#include <tslib.h>
#include <unistd.h>

// Runs the oven program from start-up to exit. frame_main calls frame_startup once and then
// repeats frame_pass, which carries inputs and relay replies through the tick, the alarms and the
// control to the screens, the setpoints and the buzzer, and clears the one-pass bits last. A
// SIGTERM only sets a flag; the next pass sees it, runs shutdown_process and hands over to the
// splash program. The tick, activity and shutdown state is kept here in globals that other modules
// can read.
std::int64_t tick_base = 0;
std::array<std::uint8_t, 2> tick_flags{};
std::time_t now_time = 0;
std::time_t last_input_time = 0;
std::time_t dim_now_time = 0;
std::time_t dim_last_input_time = 0;
std::uint8_t startup_delay = 0;
int kernel_build = 0;
std::uint8_t md5create_ok = 0;
std::int16_t flash_status = -1;
std::uint8_t shutting_down = 0;
std::uint64_t alarm_word_logged = 0;
bool backlight_dimmed = false;
// A signal handler may portably write only such a type, and volatile makes each pass read it
// afresh.
volatile std::sig_atomic_t terminate_requested = 0;

namespace {

constexpr std::int64_t kTickUs = 100000;

// One-pass bits of tick_flags, cleared at the end of every pass.
constexpr std::uint8_t kTickOnePassByte0 = 0x01 | 0x02 | 0x10 | 0x20 | 0x40 | 0x80;
constexpr std::uint8_t kTickOnePassByte1 = 0x10;
// Not a one-pass bit: it stays until frame_pass finds no buzzer request left.
constexpr std::uint8_t kTickSignalSounding = 0x20; // byte 1

// Meant for measuring idle time, not for dates.
std::time_t monotonic_seconds() { return static_cast<std::time_t>(clock_monotonic_us() / 1000000); }

// The result is ignored. A changed watchdog_timeout also reaches the driver through this call.
void kick() { (void)watchdog_command(WATCHDOG_KICK); }

void clear_one_pass_tick_flags()
{
    tick_flags[0] &= static_cast<std::uint8_t>(~kTickOnePassByte0);
    tick_flags[1] &= static_cast<std::uint8_t>(~kTickOnePassByte1);
}

// A forked job child must not inherit the shutdown or the splash exec: a
// SIGTERM ends it, a crash kills it.
void reset_handlers_in_child()
{
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGSEGV, SIG_DFL);
    // The child copies the parent's memory, so a SIGTERM noted just before the fork would
    // otherwise count as its own.
    terminate_requested = 0;
}

// Graphics mode keeps the kernel console from drawing text over the pages. Without the device this
// is skipped.
void set_console_graphics()
{
    const int fd = dev_open("/dev/tty0", O_WRONLY);
    if (fd < 0)
        return;
    (void)dev_ioctl(fd, KDSETMODE, KD_GRAPHICS);
    dev_close(fd);
}

void discard_pending_serial_bytes(int fd)
{
    // The zero wait only asks whether bytes are there, so the read does not hold up the start on a
    // quiet line.
    if (fd < 0 || clock_wait_readable(fd, 0) <= 0)
        return;
    char buffer[256];
    (void)read(fd, buffer, sizeof buffer);
}

void set_slot(std::size_t slot, const char *text) { wide_copy(text_slots[slot], to_wide(text)); }

// Slot 3 holds the countdown, with at least two digits: 7 gives "07 s".
void set_slot_seconds(unsigned seconds)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02u s", seconds);
    set_slot(3, text);
}

// Slot 2 (and 6) of the drain page: "text 576: hhh" of hours left, or the
// "no hours left" text when none are.
void set_hours_left_slot(std::size_t slot, int hours_left, int text_when_zero)
{
    if (hours_left == 0) {
        wide_copy(text_slots[slot], string_table[static_cast<std::size_t>(text_when_zero)].data());
        return;
    }
    char number[16];
    // 12 hours give ": 012" after the label.
    std::snprintf(number, sizeof number, ": %03d", hours_left);
    WideText label{};
    wide_copy(label, string_table[576].data());
    wide_copy(text_slots[slot], wide_join_space(label.data(), to_wide(number)));
}

// Chooses between three sets of texts: a single line when no drain time is set, the descaling
// request, or the normal drain with the boiler's hours.
void fill_drain_page_texts(std::uint16_t drain_ticks, bool from_descaling_request)
{
    // This empties slot 3 as well, so the seconds must be written after this call.
    for (std::size_t slot = 1; slot <= 6; ++slot)
        text_slots[slot][0] = 0;
    if (drain_ticks == 0) {
        wide_copy(text_slots[2], string_table[269].data());
    } else if (from_descaling_request) {
        wide_copy(text_slots[1], string_table[555].data());
        wide_copy(text_slots[2], string_table[556].data());
        wide_copy(text_slots[5], string_table[557].data());
    } else {
        wide_copy(text_slots[1], string_table[44].data());
        const BoilerCountersRow0 &row0 = machine_state.boiler_counters;
        const BoilerCountersRow1 &row1 = machine_state.boiler_counters_row1;
        const auto hours_used = static_cast<std::int32_t>(row0.ORE_BOILER);
        const std::int32_t interval = descaling_interval * 6;
        // The division by 6 turns counter units into hours. An interval of 100 becomes 600; with
        // 540 used, 60 / 6 = 10 hours are left. Fewer than 6 units left also give 0 and so show
        // the zero text.
        set_hours_left_slot(2, interval == hours_used ? 0 : (interval - hours_used) / 6, 579);
        if (param(249) != 0 && row1.ORE_BOILER == 0) {
            wide_copy(text_slots[5], string_table[585].data());
            // Hours since the stored switch-on count: 540 now and 300 then give 240 / 6 = 40. With
            // param(257) at 50 the page shows 10 hours left.
            const std::int32_t since =
                (static_cast<std::int32_t>(row0.ORE_BOILER) - static_cast<std::int32_t>(row1.ORE_BOILER_ON)) / 6;
            if (param(257) > since)
                set_hours_left_slot(6, param(257) - since, 580);
            else
                wide_copy(text_slots[6], string_table[580].data());
        } else if (row1.ORE_BOILER != 0) {
            wide_copy(text_slots[5], string_table[578].data());
        }
    }
}

// A running boiler step has priority over the drain time. Ten ticks make a second and fractions
// are cut, so 59 ticks show 5.
unsigned seconds_shown(std::uint16_t drain_ticks)
{
    return boiler_step_timer != 0 ? boiler_step_timer / 10u : drain_ticks / 10u;
}

// Every 100 ms one frame, every iteration one receive step; at most
// `limit_us` of program time (0: no limit). Returns false when the limit ended it.
template <typename PerTick> bool run_link_cycles(PerTick per_tick, bool (*more)(), std::int64_t limit_us = 0)
{
    // The first call of per_tick comes a full 100 ms after the start, not at once.
    const std::int64_t start = clock_monotonic_us();
    std::int64_t last = start;
    while (more()) {
        // Tested between iterations, so a receive step under way is finished first.
        if (limit_us > 0 && clock_monotonic_us() - start >= limit_us)
            return false;
        // frame_pass does not run during these loops, so they must keep the watchdog alive
        // themselves.
        kick();
        const std::int64_t now = clock_monotonic_us();
        if (now - last >= kTickUs) {
            // Counted from the moment noticed: a late tick moves the following ones back instead
            // of being made up.
            last = now;
            per_tick();
        }
        relay_receive();
    }
    return true;
}

// The ten outputs-off frames take one second on a working line and about two
// when every reply is missing (each exchange then waits 200 ms); the loop
// never runs longer than this, whatever the line does.
constexpr std::int64_t kOffFramesLimitUs = 3000000;
constexpr int kOffFrames = 10;

// Kept outside the functions because run_link_cycles takes its condition as a plain function
// pointer, and a lambda that captures locals cannot become one.
std::uint16_t drain_ticks_left = 0;
int off_frames_sent = 0;

} // namespace

// A successful exec replaces the process, so _exit is reached only when it fails. _exit skips the
// exit handlers, which could touch broken state.
void on_segfault(int)
{
    std::fflush(stderr);
    platform_exec("/usr/bin/splash", "splash");
    _exit(1);
}

// Only notes the request. The shutdown then starts at the top of a pass, never in the middle of a
// relay exchange or a page; during start-up it waits for the first pass.
void on_terminate(int) { terminate_requested = 1; }

void frame_install_signal_handlers()
{
    // Fork handlers cannot be taken back, so a second call must not register them again.
    static bool atfork_registered = false;
    if (!atfork_registered) {
        pthread_atfork(nullptr, nullptr, reset_handlers_in_child);
        atfork_registered = true;
    }
    std::signal(SIGSEGV, on_segfault);
    std::signal(SIGTERM, on_terminate);
}

const char *fatal_reason_text(std::uint8_t code)
{
    switch (code) {
    case FATAL_SERIAL:
        return "CHECK SERIAL";
    case FATAL_TOUCH_OPEN:
    case FATAL_TOUCH_CONFIG:
        return "CHECK TOUCH";
    case FATAL_ENCODER:
        return "CHECK ENCODER";
    case FATAL_KEYS:
        return "CHECK KEYS";
    case FATAL_PARAMETERS:
        return "RELOAD PARAMETERS";
    default:
        return "UNKNOW";
    }
}

// Codes other than FATAL_SERIAL are themselves the exit status.
int fatal_exit_status(std::uint8_t code) { return code == FATAL_SERIAL ? FATAL_SERIAL_EXIT_STATUS : code; }

// Reports on stderr in every case and on the screen when there is one, then ends the program.
// Callers rely on it not returning: input_open uses the touch handle right after its check.
void show_fatal_error(std::uint8_t code)
{
    wide_copy(text_slots[3], to_wide(""));
    wide_copy(text_slots[1], to_wide("FATAL ERROR"));
    wide_copy(text_slots[2], to_wide(fatal_reason_text(code)));
    std::fprintf(stderr, "FATAL ERROR: %s\n", fatal_reason_text(code));
    // This kicks the watchdog, so it has to come before the stop below.
    backlight_command(BACKLIGHT_ON, 100);
    // input_open runs before gui_init, so a touch or encoder error can arrive before there is a
    // screen to draw on.
    if (fb_ready()) {
        show_message_box(746, -1, 1, 0);
        refresh_page();
    }
    (void)watchdog_command(WATCHDOG_STOP);
    std::exit(fatal_exit_status(code));
}

// Reads the number from the last three characters at most, stopping at an underscore. A release
// ending in "_7" fills "007" and gives 7, "_42" gives 42, and "_1234" gives 234. A null or empty
// release gives 0.
int kernel_build_from_release(const char *release)
{
    char text[4] = {'0', '0', '0', '\0'};
    const std::size_t n = release ? std::strlen(release) : 0;
    if (n >= 1) {
        text[2] = release[n - 1];
        if (n >= 2 && release[n - 2] != '_') {
            text[1] = release[n - 2];
            if (n >= 3 && release[n - 3] != '_')
                text[0] = release[n - 3];
        }
    }
    // Base 10 is stated because the padding zeros would otherwise make strtol read an octal
    // number.
    return static_cast<int>(std::strtol(text, nullptr, 10));
}

// Takes the oven from any state to outputs off and the link closed, with a drain countdown when
// one is due. It returns to frame_pass, which then starts the splash program.
void shutdown_process()
{
    // 1. Inputs closed. The watchdog keeps running until the last step that
    // draws or kicks; it is stopped at the end.
    if (encoder_fd >= 0)
        dev_close(encoder_fd);
    if (keys_fd >= 0)
        dev_close(keys_fd);
    // Marks both devices as closed, since other code tests these descriptors before using them.
    encoder_fd = keys_fd = -1;
    if (ts_handle) {
        touch_drain();
        ts_close(ts_handle);
        ts_handle = nullptr;
    }
    popup_offset_x = popup_offset_y = 0;
    std::printf("Chiudo processo....\n");
    std::fflush(stdout);

    // 2. Drain time in ticks; wide enough for any parameter value.
    std::uint16_t drain_ticks = 0;
    bool from_descaling_request = false;
    if (param(46) == 0) {
        // The parameter is in seconds and a tick is 100 ms, so 12 becomes 120 ticks. A negative
        // value gives no drain time.
        drain_ticks = static_cast<std::uint16_t>(param(283) > 0 ? param(283) * 10 : 0);
        // Only a parameter of exactly 0 lets a descaling request choose the time, a fixed 50 ticks
        // or 5 s.
        if (param(283) == 0 && (maint_requests & (MAINT_DESCALE_HOURS | MAINT_DESCALE_HOURS_SOON))) {
            drain_ticks = 50;
            from_descaling_request = true;
        }
    }

    // 3 to 8. The drain countdown, when anything is to be drained.
    const bool boiler_busy = boiler_state >= 2 && boiler_state <= 6;
    if (boiler_step_timer != 0 || drain_ticks != 0) {
        // Comes before the inner test, so the outputs go off even when no countdown follows.
        relay_outputs_off();
        if (boiler_busy || operating_mode > 20 || drain_ticks != 0 ||
            (screen_code == SCREEN_WASH_END && boiler_step_timer != 0)) {
            cycle_flags[5] &= static_cast<std::uint8_t>(~0x40);
            // On the wash end page the running timer is kept. Elsewhere a wash is ended first, or
            // boiler states 2 to 5 get a fresh time; state 6 keeps the timer it has.
            if (screen_code != SCREEN_WASH_END) {
                if (operating_mode > 20)
                    wash_end();
                else if (boiler_state >= 2 && boiler_state <= 5)
                    boiler_step_timer = static_cast<std::uint16_t>(param(250) * 10 + drain_extra_ticks);
            }
            backlight_command(BACKLIGHT_ON, 100);
            // Must come before set_slot_seconds, because it empties the slot with the seconds.
            fill_drain_page_texts(drain_ticks, from_descaling_request);
            unsigned shown = seconds_shown(drain_ticks);
            set_slot_seconds(shown);
            show_message_box(747, -1, 1, 0);
            refresh_page();

            drain_ticks_left = drain_ticks;
            run_link_cycles(
                [&shown] {
                    // The valve is open only while extra ticks remain, and it is set before the
                    // send so that the frame can carry the new state.
                    relay_output_set(OUT_DRAIN_VALVE, drain_extra_ticks != 0);
                    relay_send();
                    // tick_service does not run in this loop, so the three counters are counted
                    // down here. The loop has no time limit and ends because these counters reach
                    // 0.
                    if (boiler_step_timer != 0)
                        --boiler_step_timer;
                    if (drain_ticks_left != 0)
                        --drain_ticks_left;
                    if (drain_extra_ticks != 0)
                        --drain_extra_ticks;
                    const unsigned now_shown = seconds_shown(drain_ticks_left);
                    // The page is redrawn only when the shown second changes, not at every tick.
                    if (now_shown != shown) {
                        shown = now_shown;
                        set_slot_seconds(shown);
                        refresh_page();
                    }
                },
                [] { return boiler_step_timer != 0 || drain_ticks_left != 0; });
        }
    }

    // 9. Everything off, the cycle stopped without a HACCP line, counters saved.
    backlight_command(BACKLIGHT_OFF, 0);
    // Set before the cycle is stopped and the counters are saved, so the code called there can
    // already see it.
    shutting_down = 1;
    if (operating_mode <= 19)
        stop_cooking();
    save_counters();
    fb_close();
    // Needed again, because the countdown above may have changed the drain valve.
    relay_outputs_off();

    // 10. One more second of outputs-off frames.
    off_frames_sent = 0;
    const bool all_sent = run_link_cycles(
        [] {
            // A request goes out only when no reply is awaited: count what is sent.
            if (!(relay_link_flags & LINK_REPLY_AWAITED))
                ++off_frames_sent;
            relay_send();
        },
        [] { return off_frames_sent < kOffFrames; }, kOffFramesLimitUs);
    // A line that does not answer is reported but does not stop the shutdown.
    if (!all_sent)
        std::fprintf(stderr, "Outputs-off frames: %d of %d sent before the time-out\n", off_frames_sent, kOffFrames);
    // Only after the last frame, as nothing can be sent once the link is closed.
    relay_close();
    (void)watchdog_command(WATCHDOG_STOP);
    std::printf("fine!\n");
    std::fflush(stdout);
}

// Brings up the devices, the stored data and the screen in a fixed order. The kicks between the
// steps give each shell command or database load a full watchdog period of its own. Parameters are
// loaded before the timers and start values that use them.
void frame_startup()
{
    // 1, 2.
    watchdog_timeout = 10;
    // Installed before the first shell command, so that children forked from here on get the
    // default handlers back.
    frame_install_signal_handlers();

    // 3.
    kick();
    (void)shell_run("mkdir -p /database/log/haccp");
    kick();
    (void)shell_run("mkdir -p /var/tmp/mnt/usb");
    kick();
    (void)shell_run("mkdir -p /var/tmp/mnt/flash");
    // 4.
    kick();
    // Only an exit status of 0 counts as success.
    md5create_ok = shell_run("md5create > /var/tmp/empty") == 0 ? 1 : 0;
    // 5.
    kick();
    set_console_graphics();
    // 6, 7.
    kick();
    kick();
    // Before gui_init, so an input that fails here is reported on stderr without a page.
    input_open();
    kick();
    gui_init();
    // 8, 9.
    kick();
    const std::string release = platform_kernel_release();
    kick();
    query_network();
    maint_requests = 0;
    kernel_build = kernel_build_from_release(release.c_str());
    // 10.
    kick();
    load_machine_conf();
    kick();
    load_delayed_start();
    kick();
    load_language_list();
    // A stored language the list no longer has falls back to the first one, before its strings are
    // loaded.
    if (current_language >= language_count)
        current_language = 0;
    kick();
    load_string_table();
    // 11.
    kick();
    load_parameters();
    // An empty table is as fatal as a read error, because the timers and the control below take
    // their values from it.
    if (param_db_error != 0 || param_row_count == 0)
        show_fatal_error(FATAL_PARAMETERS);
    // 12.
    kick();
    ensure_state_multiprobe_table();
    kick();
    ensure_user_multiprobe_table();
    kick();
    load_boiler_counters();
    kick();
    load_counters();
    kick();
    load_boiler_drain_and_hours();
    kick();
    read_builder_db_version();
    kick();
    read_user_db_version();
    kick();
    compute_fan_cycle();
    // 13.
    board_inputs = BOARD_INPUTS_START;
    // While this is not 0, frame_pass stops after the link and tick steps: no alarms, no control
    // and no screen machine.
    startup_delay = 30;
    link_alive_counter = 50;
    recipe_id = 0;
    no_water_timer = static_cast<std::uint16_t>(param(36));
    fill_limit_timer = static_cast<std::uint16_t>(param(246));
    control_start_values();
    tick_service_start_values();
    // 14.
    relay_open();
    // Bytes left on the line from before the start must not be taken for a reply. The link is
    // opened here only to drop them.
    discard_pending_serial_bytes(relay_fd);
    relay_close();
    // 15 to 18.
    backlight_command(BACKLIGHT_INIT, 0);
    start_user_interface();
    flash_status = mount_flash();
    backlight_command(BACKLIGHT_ON, backlight_percent);
    // 19.
    kick();
    // Taken near the end, so that the time spent starting up counts neither as a due tick nor as
    // operator idle time.
    tick_base = clock_monotonic_us();
    now_time = last_input_time = monotonic_seconds();
    dim_now_time = dim_last_input_time = now_time;
    // 20, 21.
    start_auto_update();
    clock_refresh_countdown = 0;
    buzzer_repeat_count = static_cast<std::uint8_t>(param(237) & 0xff);
    if (param(132) == 0)
        param_values[131] = 1;
    if (param(131) == 0)
        param_values[130] = 1;
}

// One trip through the superloop. Inputs are read first, the relay exchange and the tick come
// next, then control and screens act on them, and the one-pass events are cleared last. Work that
// must see an event has to stand before that clearing.
void frame_pass()
{
    // 0.
    if (terminate_requested) {
        shutdown_process();
        // exec discards what is still buffered, so stderr is flushed before it. The lines after
        // exec run only when it fails.
        std::fflush(stderr);
        platform_exec("/usr/bin/splash", "splash");
        std::fflush(stdout);
        std::exit(1);
    }
    // 1, 2.
    kick();
    backlight_command(BACKLIGHT_DMA_COUNTER, 0);
    (void)reap_save_child();
    input_poll();
    // 3. A key click goes out at once, after any awaited reply.
    if (buzzer_command == BUZZER_KEY_CLICK) {
        // Only one exchange can be open at a time, so the awaited reply is taken in before the
        // click is sent.
        while (relay_link_flags & LINK_REPLY_AWAITED)
            relay_receive();
        // Parameter 180 applies to the click frame alone; the line after this block returns to
        // parameter 79 for all other frames.
        buzzer_setting = static_cast<std::uint8_t>(param(180));
        relay_send();
    }
    buzzer_setting = static_cast<std::uint8_t>(param(79));
    // 4. The tick: the base is the moment the tick was noticed, so ticks never burst.
    // This is the pass's one reading of the clock; steps 8 and 9 take their
    // seconds from it.
    const std::int64_t now_us = clock_monotonic_us();
    const auto pass_seconds = static_cast<std::time_t>(now_us / 1000000);
    // When a pass notices the tick 250 ms after the last one, it raises one tick, not two, and the
    // next is due 100 ms later.
    if (now_us - tick_base >= kTickUs) {
        tick_base = now_us;
        tick_flags[0] |= 0x01;
        relay_send();
    }
    // 5.
    relay_receive();
    tick_service();
    if (backup_running)
        (void)supervise_flash_backup();
    // 6.
    if (startup_delay != 0) {
        // The early return must clear these as well, or one tick would be served again in the next
        // pass. The input events are not cleared, so a key pressed now waits for the first full
        // pass.
        clear_one_pass_tick_flags();
        return;
    }
    // 7. The phase scan runs again only when the recipe, the phase or what else it reads changed.
    scan_phase_table_when_changed();
    if (param(142) == 0) {
        alarm_detect();
        // Logs each change to a new alarm word that is not 0, not every pass in which it lasts.
        if (alarm_word != alarm_word_logged && alarm_word != 0)
            log_alarm_word();
        // Stored even when it is 0, so an alarm that goes away and comes back is logged again.
        alarm_word_logged = alarm_word;
        control_pass();
    } else {
        control_off_pass();
    }
    // 8. Activity.
    if (encoder_reading != 0 || (board_key_flags & 0x20) || (key_flags & 0x20) ||
        (touch_flags & 0x20) || ui_activity != 0) {
        // Must come before the request bits are cleared below. A signal is silenced only while it
        // sounds and when one of these three is the sole request.
        if ((tick_flags[1] & kTickSignalSounding) &&
            (buzzer_request == BUZZER_MESSAGE || buzzer_request == BUZZER_END ||
             buzzer_request == BUZZER_PHASE))
            buzzer_command = BUZZER_SILENCE;
        // Other buzzer requests stay in place; operator activity ends only these three.
        buzzer_request &= static_cast<std::uint8_t>(~(BUZZER_MESSAGE | BUZZER_END | BUZZER_PHASE));
        last_input_time = now_time = pass_seconds;
        dim_last_input_time = dim_now_time = now_time;
        // Restores full light on the first activity. The event itself is kept, so the touch that
        // wakes the screen still reaches the screen machine.
        if (backlight_dimmed) {
            backlight_command(BACKLIGHT_LEVEL, backlight_percent);
            backlight_dimmed = false;
        }
        ui_activity = 0;
    }
    // 9.
    if (buzzer_request == 0)
        tick_flags[1] &= static_cast<std::uint8_t>(~kTickSignalSounding);
    // Follows the activity step, so an input in this pass leaves an idle time of 0.
    now_time = dim_now_time = pass_seconds;
    // 10. Dimming.
    if (param(188) != 0 && dim_now_time - dim_last_input_time > param(188) * 60 &&
        !backlight_dimmed && param(142) == 0 && (run_state == 0 || operating_mode == 8 ||
                                                 operating_mode == 9)) {
        // The parameter is in minutes: 5 dims once more than 300 s have passed, and only when no
        // cycle runs or the mode is 8 or 9. The flag set next keeps the command from being sent in
        // every pass.
        backlight_command(BACKLIGHT_LEVEL, backlight_percent / 2);
        backlight_dimmed = true;
    }
    // 11.
    run_screen_machine();
    // Follows the screen machine, so the supervisor already works with what the operator changed
    // in this pass. The buzzer command is worked out last, after the steps that may ask for a
    // signal.
    supervise_cycle();
    handle_board_keys();
    update_setpoints();
    update_indicator_bits();
    save_machine_conf_if_changed();
    update_buzzer_command();
    screen_trace(screen_code, current_page);
    // 12.
    clear_one_pass_tick_flags();
    // These cycle bits last for one pass like the tick bits, so they are cleared only after the
    // screen machine and the supervisor have run.
    cycle_flags[2] &= static_cast<std::uint8_t>(~0x40);
    cycle_flags[5] &= static_cast<std::uint8_t>(~0x04);
    cycle_flags[7] &= static_cast<std::uint8_t>(~0x20);
    cycle_flags[8] &= static_cast<std::uint8_t>(~0x08);
    encoder_delta = 0;
    // These three release the active bits, without which the next press or release would not be
    // detected.
    keys_end_pass();
    board_key_end_pass();
    touch_end_pass();
}

// Never returns: the program leaves through std::exit, or through an exec, from inside a pass or
// the start-up.
void frame_main()
{
    platform_init();
    frame_startup();
    for (;;)
        frame_pass();
}
