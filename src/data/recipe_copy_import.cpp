// recipe_copy_import.cpp - the copy import: its start and main's wait, and
// the import child's steps.
//
// The copy's list is read once, at the start, and kept here: the loads of a
// levels recipe write its tray names into the shared list rows, so the rows
// are put back from this list before each recipe. A recipe is written only
// when its load succeeded, with the working recipe, its probe targets and
// levels cleared before the load, so nothing of one recipe is stored with
// the next. A touch on the progress page (or the relay board's back key)
// stops the import after the recipe being handled; it is never turned into
// a question. main's wait is bounded by the child's heartbeat and ends at a
// SIGTERM; the child can never outlive it unseen.
#include "data/recipe_copy_import.h"

#include "control/control_timers.h"
#include "control/heating.h"
#include "control/relay_link.h"
#include "data/job_files.h"
#include "data/machine_state.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/recipe_lists.h"
#include "data/recipe_transfer.h"
#include "data/recipe_write.h"
#include "data/usb_stick.h"
#include "data/working_recipe.h"
#include "frame/device_helpers.h"
#include "frame/input_devices.h"
#include "frame/program_frame.h"
#include "frame/wide_text.h"
#include "platform/board_path.h"
#include "platform/clock.h"
#include "platform/shell.h"
#include "screen/page_engine.h"
#include "screen/page_widgets.h"
#include "screen/screen_kit.h"
#include "screens/import_pages.h"
#include "statemachine/handler_inputs.h"
#include "statemachine/job_pages.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

std::int32_t import_index = 0;
std::int32_t import_remaining = 0;
std::int32_t import_skipped = 0;
std::uint8_t import_answer = IMPORT_ASK;
std::uint8_t import_step_delay = 0;
std::uint8_t import_child = 0;
const std::array<const char *, 3> spinner_glyphs{"\\", "-", "/"};
std::uint8_t wait_spinner_index = 0;
std::uint8_t wait_spinner_countdown = 0;

namespace {

constexpr const char *kCopyDb = "/var/tmp/utente_copy.db";
constexpr const char *kCopyList = "/var/tmp/utente_copy.md5";
constexpr int kRecipeLimit = 399;
constexpr std::uint8_t kStepDelay = 20;
constexpr std::uint8_t kAnsweredDelay = 10;
constexpr std::uint8_t kSpinnerTicks = 10;
constexpr std::int64_t kPollUs = 100000;
constexpr std::int64_t kStopGraceUs = 3000000;
constexpr std::int64_t kEndGraceUs = 5000000;

void kick() { (void)watchdog_command(WATCHDOG_KICK); }

// --- the import child's state ------------------------------------------------------

// The copy's list as read at the start: names and kinds (9, 20 or 21).
std::array<WideText, LIST_ROWS> copy_names{};
std::array<std::int32_t, LIST_ROWS> copy_kinds{};
int heartbeat_fd = -1;
std::int64_t last_heartbeat_us = 0;
bool stop_asked = false;    // a touch or the back key on the progress page
bool import_failed = false; // a recipe could not be read or stored

void send_heartbeat()
{
    const std::int64_t now = clock_monotonic_us();
    if (heartbeat_fd < 0 || now - last_heartbeat_us < IMPORT_HEARTBEAT_US)
        return;
    last_heartbeat_us = now;
    const char beat = 1;
    (void)!write(heartbeat_fd, &beat, 1);
}

void remove_copy_files() { (void)shell_run("rm -f /var/tmp/utente_copy.db /var/tmp/utente_copy.md5 /var/tmp/utente_copy1.md5"); }

// The end of the child: result file, files removed, what main reloads saved.
[[noreturn]] void end_import()
{
    std::printf("fine import\n");
    remove_copy_files();
    kick();
    bool written = false;
    if (std::FILE *f = std::fopen(board_path(IMPORT_RESULT_FILE).c_str(), "w")) {
        written = std::fprintf(f, " %d/%d", import_skipped, static_cast<int>(import_total)) > 0;
        written = std::fclose(f) == 0 && written;
    }
    save_machine_conf_if_changed();
    save_counters();
    const bool ok = written && !import_failed;
    if (!ok)
        (void)shell_run("touch {}", {board_path(RECIPE_ERROR_MARKER)});
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(ok ? 0 : 1);
}

bool levels_kind(std::int32_t kind) { return kind == CATEGORY_LEVELS_ONE_COLUMN || kind == CATEGORY_LEVELS_TWO_COLUMNS; }

// The working recipe cleared and the row import_index put back as the
// recipe to handle: its name in recipe_name and as the name looked up.
void take_row()
{
    const auto row = static_cast<std::size_t>(import_index);
    working_recipe = RecipeBlock{};
    for (auto &targets : recipe_probe_setpoints)
        targets.fill(0);
    for (LevelRecord &level : level_records) {
        level = LevelRecord{};
        level.flags = LEVEL_FREE;
    }
    recipe_phase_count = 0;
    shown_phase_count = 0;
    list_row_texts[row + 1] = copy_names[row];
    list_row_values[row] = copy_kinds[row];
    recipe_list_row = static_cast<std::uint16_t>(import_index);
    wide_ncopy(working_recipe.recipe_name.data(), copy_names[row].data(), RECIPE_TEXT_UNITS);
    wide_copy(recipe_name_work, copy_names[row].data());
    recipe_name_arg = recipe_name_work.data();
}

// The recipe of the row from the copy into the user recipes.
void import_row()
{
    const std::int32_t kind = copy_kinds[static_cast<std::size_t>(import_index)];
    read_recipe_copy_db(levels_kind(kind) ? RECIPE_OP_LOAD_LEVELS : RECIPE_OP_LOAD_USER);
    kick();
    // A recipe that the copy cannot give whole (not found, no phases) is not stored.
    if (recipe_db_error == RDB_OK && recipe_phase_count == 0)
        recipe_db_error = RDB_READ_FAILED;
    if (recipe_db_error != RDB_OK) {
        std::fprintf(stderr, "import: recipe %d of the copy cannot be read (%d)\n", import_index, recipe_db_error);
        import_failed = true;
        return;
    }
    write_recipe_db(levels_kind(kind) ? RECIPE_OP_INSERT_LEVELS : RECIPE_OP_INSERT_USER);
    kick();
    if (recipe_db_error != RDB_OK && recipe_db_error != RDB_USER_FULL) {
        std::fprintf(stderr, "import: recipe %d not stored (%d)\n", import_index, recipe_db_error);
        import_failed = true;
    }
}

// After a recipe: the end of the import, or the next row.
void after_row()
{
    if (user_db_full != 0 || recipe_db_error != RDB_OK)
        screen_code = SCREEN_IMPORT_END;
    else
        ++import_index;
    if (--import_remaining <= 0)
        screen_code = SCREEN_IMPORT_END;
    if (stop_asked)
        screen_code = SCREEN_IMPORT_END;
}

void start_step()
{
    wait_spinner_index = 0;
    wait_spinner_countdown = kSpinnerTicks;
    kick();
    // The level recipes keep their kind: no level list is on screen.
    paged_list.columns = 0;
    import_index = 0;
    read_recipe_copy_db(RECIPE_OP_LIST_USER);
    int rows = db_row_count < LIST_ROWS ? db_row_count : LIST_ROWS;
    if (recipe_db_error != RDB_OK && recipe_db_error != RDB_USER_FULL) {
        std::fprintf(stderr, "import: the copy's recipes cannot be listed (%d)\n", recipe_db_error);
        import_failed = true;
        rows = 0;
    }
    for (int i = 0; i < rows; ++i) {
        copy_names[static_cast<std::size_t>(i)] = list_row_texts[static_cast<std::size_t>(i) + 1];
        copy_kinds[static_cast<std::size_t>(i)] = list_row_values[static_cast<std::size_t>(i)];
    }
    import_remaining = rows;
    import_total = static_cast<std::uint16_t>(rows);
    import_skipped = 0;
    import_answer = IMPORT_ASK;
    stop_asked = false;
    screen_code = rows > 0 ? SCREEN_IMPORT_RECIPE : SCREEN_IMPORT_END;
    show_import_progress();
    kick();
}

void recipe_step()
{
    kick();
    const bool touched = touch_pressed();
    if (touched)
        touch_latch = 1;
    clear_consumed();
    if (touched || back_key()) {
        stop_asked = true;
        screen_code = SCREEN_IMPORT_END;
    }
    if (wait_spinner_countdown == 0) {
        wait_spinner_index = static_cast<std::uint8_t>((wait_spinner_index + 1) % spinner_glyphs.size());
        show_import_progress();
        wait_spinner_countdown = kSpinnerTicks;
    }
    if ((tick_flags[0] & 0x01) && import_step_delay != 0)
        --import_step_delay;
    if (import_step_delay != 0)
        return;
    take_row();
    const bool exists = recipe_name_exists() != 0;
    if (!exists || import_answer == IMPORT_ALL) {
        import_step_delay = kStepDelay;
        import_row();
    } else if (import_answer == IMPORT_SKIP_ALL) {
        ++import_skipped;
    } else if (stop_asked) {
        return; // stopped: the recipe is neither asked about nor counted
    } else {
        show_import_question(copy_names[static_cast<std::size_t>(import_index)].data(),
                             levels_kind(copy_kinds[static_cast<std::size_t>(import_index)]));
        screen_code = SCREEN_IMPORT_QUESTION;
        return;
    }
    after_row();
}

void toggle_answer_box()
{
    import_answer = import_answer == IMPORT_ASK_TICKED ? IMPORT_ASK : IMPORT_ASK_TICKED;
    show_import_question_again(import_answer == IMPORT_ASK_TICKED);
}

void question_step()
{
    kick();
    const bool touched = touch_pressed();
    if (touched) {
        (void)focus_set(button_code);
        redraw_request = 95;
        touch_latch = 1;
    }
    clear_consumed();
    if (encoder_steps < 0) {
        (void)focus_prev();
        redraw_request = 96;
    } else if (encoder_steps > 0) {
        (void)focus_next();
        redraw_request = 97;
    }
    const bool confirmed = touched || confirm_key() || back_key();
    if (!confirmed)
        return;
    // The box answers nothing: a touch on it, or a confirmation while it has
    // the focus, ticks or unticks it.
    if ((touched && button_code == IMPORT_ANSWER_BOX_ZONE) || focus_index == IMPORT_ANSWER_BOX_ZONE) {
        toggle_answer_box();
        return;
    }
    if (focus_index == 0) {
        import_step_delay = kAnsweredDelay;
        if (import_answer == IMPORT_ASK_TICKED)
            import_answer = IMPORT_ALL;
        take_row();
        import_row();
    } else if (focus_index == 1) {
        ++import_skipped;
        if (import_answer == IMPORT_ASK_TICKED)
            import_answer = IMPORT_SKIP_ALL;
    } else {
        return;
    }
    after_row();
    if (screen_code != SCREEN_IMPORT_END) {
        screen_code = SCREEN_IMPORT_RECIPE;
        show_import_progress();
    }
}

// --- main's side ------------------------------------------------------------------

// Stops the child's process group (SIGTERM, then SIGKILL) and collects the child.
void stop_import_child(pid_t pid)
{
    if (kill(-pid, SIGTERM) != 0)
        (void)kill(pid, SIGTERM);
    (void)kill(-pid, SIGCONT);
    const std::int64_t until = clock_monotonic_us() + kStopGraceUs;
    int status = 0;
    while (clock_monotonic_us() < until) {
        kick();
        if (waitpid(pid, &status, WNOHANG) == pid)
            break;
        clock_sleep_us(20000);
    }
    (void)kill(-pid, SIGKILL);
    (void)kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

enum class ChildEnd { succeeded, failed, stopped };

// main waits here while the child runs the loop; the link is kept from
// counting as lost and the watchdog is kicked on every turn.
ChildEnd wait_for_import_child(pid_t pid, int beats)
{
    std::int64_t last_beat = clock_monotonic_us();
    std::int64_t closed_at = -1;
    for (;;) {
        kick();
        link_alive_counter = 100;
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG | WUNTRACED);
        if (r == pid && !WIFSTOPPED(status))
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ChildEnd::succeeded : ChildEnd::failed;
        if (r < 0 && errno != EINTR)
            return ChildEnd::failed; // collected elsewhere: what it did is not known
        if (terminate_requested) {
            std::fprintf(stderr, "import: SIGTERM during the import, the import child is stopped\n");
            stop_import_child(pid);
            return ChildEnd::stopped;
        }
        const std::int64_t now = clock_monotonic_us();
        if (now - last_beat > IMPORT_SILENCE_LIMIT_US || (closed_at >= 0 && now - closed_at > kEndGraceUs)) {
            std::fprintf(stderr, "import: the import child does not answer, it is stopped\n");
            stop_import_child(pid);
            return ChildEnd::stopped;
        }
        if (closed_at >= 0) {
            clock_sleep_us(20000);
            continue;
        }
        if (clock_wait_readable(beats, kPollUs) > 0) {
            char buffer[64];
            const ssize_t n = read(beats, buffer, sizeof buffer);
            if (n > 0)
                last_beat = clock_monotonic_us();
            else if (n == 0)
                closed_at = clock_monotonic_us(); // the child is ending
        }
    }
}

// What the child wrote, read again: the configuration row (with the
// flash-backup bits), the counters, the boiler counters, the probe maxima.
void reload_after_import()
{
    kick();
    load_machine_conf();
    kick();
    load_counters();
    kick();
    load_boiler_counters();
    kick();
    load_max_probes();
    kick();
    count_user_recipes();
}

} // namespace

void start_recipe_copy_import()
{
    count_user_recipes();
    const std::int32_t before = db_row_count;
    if (before > kRecipeLimit) {
        recipe_db_error = RDB_USER_FULL;
        return;
    }
    if (mount_usb() != 0) {
        show_recipe_job_result(360, 361);
        return;
    }
    kick();
    const bool copied = job_copy_file(std::string(USB_MOUNT_POINT) + "/utente_copy.db", kCopyDb) == 0;
    // With the checksum tools, a copy without its list does not match.
    const bool listed =
        md5create_ok == 0 || job_copy_file(std::string(USB_MOUNT_POINT) + "/utente_copy.md5", kCopyList) == 0;
    unmount_usb();
    kick();
    // A copy that SQLite cannot read whole counts as one that does not match.
    const bool matches = !copied || (listed && md5_list_matches(kCopyList) && database_sound(kCopyDb));
    if (!copied || !matches) {
        // What came from the stick stays in /var/tmp until the next transfer.
        show_recipe_job_result(matches ? 0 : 378, copied ? 0 : 379);
        return;
    }
    (void)shell_run("rm -f {} {}", {board_path(IMPORT_RESULT_FILE), board_path(RECIPE_ERROR_MARKER)});
    int beats[2] = {-1, -1};
    if (pipe2(beats, O_CLOEXEC) != 0) {
        std::perror("import: no pipe for the import child");
        return;
    }
    watchdog_timeout = 15;
    kick();
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("The fork failed!");
        close(beats[0]);
        close(beats[1]);
        watchdog_timeout = 10;
        return;
    }
    if (pid == 0) {
        // The import child: the main loop goes on here, in demo mode, under the import's screens.
        (void)setpgid(0, 0);
        close(beats[0]);
        heartbeat_fd = beats[1];
        (void)fcntl(heartbeat_fd, F_SETFL, O_NONBLOCK);
        last_heartbeat_us = 0;
        import_child = 1;
        import_failed = false;
        param_values[141] = 1;
        heating_requests = 0;
        screen_code = SCREEN_IMPORT_START;
        return;
    }
    (void)setpgid(pid, pid);
    close(beats[1]);
    job_pid = pid;
    usb_import_source &= static_cast<std::uint8_t>(~IMPORT_SOURCE_COPY);
    const ChildEnd end = wait_for_import_child(pid, beats[0]);
    close(beats[0]);
    watchdog_timeout = 10;
    heating_requests = 0;
    chamber_stage_delay = static_cast<std::uint16_t>(param(1));
    boiler_stage_delay = static_cast<std::uint16_t>(param(1));
    reload_after_import();
    if (end != ChildEnd::succeeded) {
        // The child that did not end by itself left no result: nothing is half said.
        remove_copy_files();
        if (end == ChildEnd::stopped)
            (void)shell_run("rm -f {}", {board_path(IMPORT_RESULT_FILE)});
        (void)shell_run("touch {}", {board_path(RECIPE_ERROR_MARKER)});
    }
    screen_code = SCREEN_JOB_WAIT;
    usb_job_count = before;
    // The cook was at the panel all along: no idle time-out or dimming at once.
    ui_activity = 1;
    redraw_request = 1;
    kick();
}

void run_recipe_import()
{
    if (import_child == 0)
        return;
    send_heartbeat();
    switch (screen_code) {
    case SCREEN_IMPORT_START: start_step(); break;
    case SCREEN_IMPORT_RECIPE: recipe_step(); break;
    case SCREEN_IMPORT_QUESTION: question_step(); break;
    case SCREEN_IMPORT_END: end_import();
    // The alarm page returns to the import's page when it is left.
    case SCREEN_ALARM: break;
    // Any other page (the settings key, the held home key) ends the import here.
    default: end_import();
    }
}
