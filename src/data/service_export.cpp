// service_export.cpp - the service report and the export archive.
//
// S, the serial number narrowed to 8 bits, names a folder and files only
// when it is a plain file name (else it is replaced, usb_stick.h); it goes
// into commands only as a quoted operand. Values that count down to a due
// date are computed signed, so an overdue one shows as 0 or below instead of
// wrapping to a huge number. The archive is written beside its earlier copy
// on the stick and renamed over it when whole; a failed step ends the child
// with status 1 and leaves SERVICE_ERROR_MARKER for the job's end.
#include "data/service_export.h"

#include "control/board_status.h"
#include "control/maintenance_requests.h"
#include "control/usage_counters.h"
#include "data/alarm_log.h"
#include "data/job_files.h"
#include "data/language_tables.h"
#include "data/machine_state.h"
#include "data/nameplate.h"
#include "data/param_store.h"
#include "data/service_records.h"
#include "data/usb_stick.h"
#include "frame/device_helpers.h"
#include "frame/program_frame.h"
#include "frame/wide_text.h"
#include "platform/board_path.h"
#include "platform/shell.h"
#include "screen/page_vars.h"
#include "screen/screen_kit.h"
#include "screens/clock_fields.h"
#include "statemachine/job_pages.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

namespace {

// Collects counters, versions, settings and histories into a text report, packs it with the HACCP
// logs and puts the archive on the USB stick. export_service_data mounts the stick and forks: the
// child works through export_child, while the parent notes the pid and turns to the wait screen.
// After the fork the two share no variables, so the outcome travels back as the exit status and
// the marker file. write_service_report prints both histories out of the one history_entries
// array, so each must be printed before the next is loaded. The watchdog is kicked between the
// long steps.
constexpr const char *kStars = "**************************************\r\n";
constexpr const char *kDashes = "--------------------------------------\r\n";
constexpr const char *kBangs = "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\r\n";

void kick() { (void)watchdog_command(WATCHDOG_KICK); }

// Borrows the open file: it does not close it, and it ignores write errors, because
// write_service_report asks ferror once after the last line.
struct Report {
    std::FILE *out;
    // The format attribute counts the hidden this pointer as argument 1, hence 2 for the format
    // and 3 for the first value.
    void line(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        std::vfprintf(out, format, args);
        va_end(args);
    }
    // Splits a date packed as a decimal number: 240315 gives 240315 % 100 = 15, 2403 % 100 = 3 and
    // 240315 / 10000 = 24, printed as 15/03/24.
    void date_line(const char *label, std::uint32_t yymmdd)
    {
        line("%s%02u/%02u/%02u\r\n", label, yymmdd % 100, yymmdd / 100 % 100, yymmdd / 10000);
    }
};

// The index is not checked, so k must stay inside usage_counters; c1 has the same rule for
// service_counters.
std::uint32_t c0(int k) { return machine_state.usage_counters[static_cast<std::size_t>(k)]; }
std::uint32_t c1(int k) { return machine_state.service_counters[static_cast<std::size_t>(k)]; }
// The counters run in units of ten minutes, six to the hour, and the division drops the rest: 605
// units print as 100 hours, 5 units as 0.
int hours(std::uint32_t ten_minutes) { return static_cast<int>(ten_minutes / 6); }

// Keeps the low byte of each UTF-16 unit, so characters up to U+00FF survive as single bytes while
// a higher one turns into another character (U+0141 becomes 0x41, 'A'). It stops at the first zero
// or after HISTORY_NAME_UNITS, so a name that fills its field needs no terminator.
std::string narrow_name(const char16_t *text)
{
    std::string out;
    for (int i = 0; i < HISTORY_NAME_UNITS && text[i] != 0; ++i)
        out += static_cast<char>(text[i] & 0xFF);
    return out;
}

// Copies the HACCP logs: every file of the archive folder, and the files of
// the log folder named "haccp...<dot>...". A folder that is missing has
// nothing to copy; one that cannot be read to its end fails the copy.
bool copy_haccp(const std::string &into)
{
    bool ok = true;
    // Both folders are copied into the same target folder, the archive folder first. The name
    // filter applies to the log folder alone, since that one also holds other files.
    for (const char *folder : {"/database/log/haccp", "/database/log"}) {
        const bool top = std::string(folder) == "/database/log";
        DIR *d = opendir(board_path(folder).c_str());
        if (!d) {
            // ENOENT leaves ok as it was; another reason, such as missing rights, turns it false.
            // In both cases the loop goes on with the next folder.
            ok = errno == ENOENT && ok;
            continue;
        }
        while (true) {
            // readdir returns null both at the end and on an error, and leaves errno alone at the
            // end. Clearing it before each call is what lets the test below tell the two apart.
            errno = 0;
            const dirent *e = readdir(d);
            if (!e) {
                ok = errno == 0 && ok;
                break;
            }
            const std::string name = e->d_name;
            if (name == "." || name == ".." || !plain_file_name(name))
                continue;
            // compare returns 0 when the first five characters are "haccp"; a name without a dot
            // is passed over even then.
            if (top && (name.compare(0, 5, "haccp") != 0 || name.find('.') == std::string::npos))
                continue;
            const std::string from = std::string(folder) + "/" + name;
            struct stat st {};
            // Directories and other special entries are skipped without failing the copy, and so
            // is a file that vanished after readdir listed it. This is also what keeps the haccp
            // subfolder out when the log folder is read.
            if (stat(board_path(from).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            kick();
            // The copy stands before "&& ok", so the remaining files are still copied after one
            // has failed, and the failure is kept.
            ok = job_copy_file(from, into + "/" + name) == 0 && ok;
        }
        closedir(d);
    }
    return ok;
}

// Runs in the forked child and returns whether the export succeeded. The working folder and the
// archive under /var/tmp are removed before the start, so leftovers of an interrupted run cannot
// get into the new archive, and again at the end.
bool export_child(const std::string &s)
{
    const std::string folder = "/var/tmp/" + s;
    const std::string archive = "/var/tmp/Export_" + s + ".tar.gz";
    (void)shell_run("rm -rf {}", {board_path(folder)});
    (void)unlink(board_path(archive).c_str());
    // With -p, one command creates both the working folder and its haccp subfolder; the report and
    // the logs need them to exist.
    if (shell_run("mkdir -p {}", {board_path(folder + "/haccp")}) != 0)
        return false;
    // A report that cannot be written is only noted on the output; the export goes on with the
    // logs and its result does not change.
    if (!write_service_report(folder + "/OV_" + s + ".txt"))
        std::printf("nofile\n");
    kick();
    (void)read_alarm_log(0, 1);
    kick();
    bool ok = copy_haccp(folder + "/haccp");
    // The cd makes the archive hold the relative path s instead of the full path on the board. tar
    // runs even when a log copy failed, so what was gathered is still packed, while "&& ok" keeps
    // the earlier failure.
    ok = shell_run("cd {} && tar -czf {} {}", {board_path("/var/tmp"), board_path(archive), s}) == 0 && ok;
    kick();
    const std::string target = std::string(USB_MOUNT_POINT) + "/Export_" + s + ".tar.gz";
    // The rename stays on the stick, within one file system, so the final name changes over in one
    // step. When the copy or the rename fails, the partial .new file is removed and an earlier
    // export keeps its name.
    if (job_copy_file(archive, target + ".new") != 0 ||
        std::rename(board_path(target + ".new").c_str(), board_path(target).c_str()) != 0) {
        (void)unlink(board_path(target + ".new").c_str());
        ok = false;
    }
    // The unmount comes after the last access to the stick, including the removal of the .new
    // file; the cleaning that follows touches only /var/tmp.
    unmount_usb();
    (void)shell_run("rm -rf {}", {board_path(folder)});
    (void)unlink(board_path(archive).c_str());
    return ok;
}

} // namespace

// Reads live values as it goes, so the report is not a snapshot of one instant. It loads both
// histories, which overwrites history_entries and blanks the text lines of the service call page;
// in the export job this happens in the child's own memory and leaves the running screen alone.
bool write_service_report(const std::string &board_file)
{
    std::FILE *out = std::fopen(board_path(board_file).c_str(), "wb");
    if (!out)
        return false;
    Report r{out};
    const ConfRow &conf = machine_state.config_row;
    r.line("%s%s%s", kStars, "Kelvra. Exported Values\r\n", kStars);
    r.line("Serial number: %s\r\n", serial_file_name().c_str());
    r.line("Model        : %s\r\n", model_code.data());
    // STATO and COPIA_STRUCT hold dates packed as decimal numbers, with 0 standing for no date;
    // hence the test before date_line, which would print 00/00/00.
    if (conf.STATO == 0)
        r.line("On Service from : NOT SAVED\r\n");
    else
        r.date_line("On Service from : ", conf.STATO);
    if (conf.COPIA_STRUCT == 0) {
        r.line("Last Recovery from serial flash : NEVER\r\n");
    } else {
        r.date_line("Last Recovery from serial flash : ", conf.COPIA_STRUCT);
        r.line("Number of recovery from serial flash : %02u\r\n", conf.MORVEL);
    }
    r.line("%sSoftware installed\r\n", kDashes);
    r.line("Keyboard       : %s\r\n", "VER306REV003");
    r.line("Kernel         : %s%03d\r\n", "VER103REV", kernel_build);
    r.line("Relay pc board : VER%03uREV%03u\r\n", board_version, board_revision);
    r.line("%sDB Versions\r\n", kDashes);
    r.line("Builder recipes   : %02u/%02u\r\n", db_versions[2], db_versions[3]);
    r.line("User recipes      : %02u/%02u\r\n", db_versions[6], db_versions[7]);
    r.line("Parameters (%03d)  : %02u/%02u\r\n", param_row_count, db_versions[0], db_versions[1]);
    r.line("Languages  (%03d)  : %02u/%02u\r\n", language_count, db_versions[4], db_versions[5]);
    r.line("%sDegree\r\n", kDashes);
    // The literals are split because F and C are hex digits: written as one, "\xB0F" would be read
    // as a single escape. The byte 0xB0 is the degree sign in Latin-1.
    r.line("%s", param(76) == 0 ? "USA (\xB0" "F)\r\n" : "Normal (\xB0" "C)\r\n");
    r.line("%sCounters\r\n", kDashes);
    r.line("Card on (h)                   : %03d\r\n", hours(c0(0)));
    if (param(299) != 0)
        r.line("Hour to service (h)           : %03d\r\n", service_time_left / 6);
    else
        r.line("Hour to service (h)           : N/A \r\n");
    const char *timed[] = {"Convenction (h)               ", "Steam (h)                     ",
                           "Combi mode (h)                ", "Cavity Heating (h)            ",
                           "Boiler Heating (h)            ", "Combi heating (h)             ",
                           "Cool Down (h)                 "};
    // Label k belongs to usage counter k + 1, because counter 0 is the card time printed above.
    // The order of the labels must therefore follow counters 1 to 7.
    for (int k = 0; k < 7; ++k)
        r.line("%s: %03d \r\n", timed[k], hours(c0(k + 1)));
    const char *valves[] = {"Quenching valve (m)           ", "Boiler valve (m)              ",
                            "Humidifier valve (m)          ", "Detergent pump (m)            ",
                            "Self wash valve (m)           "};
    // Labels 0 to 4 belong to usage counters 8 to 12. These are printed as stored, without the
    // division by six.
    for (int k = 0; k < 5; ++k)
        r.line("%s: %03u \r\n", valves[k], c0(k + 8));
    r.line("Hard wash (h)                 : %03d \r\n", hours(c1(0)));
    r.line("Medium wash (h)               : %03d \r\n", hours(c0(13)));
    r.line("Soft wash (h)                 : %03d \r\n", hours(c0(14)));
    r.line("Fast Rapid wash (h)           : %03d \r\n", hours(c1(8)));
    r.line("Vestrol(Tank %02d l) (%c)  : %02.1f \r\n", param(296), '%', static_cast<double>(tank_level_detergent()));
    r.line("Alarms (m)                    : %03u \r\n", c0(15));
    if (param(264) != 0)
        r.line("Index of dirty oven           : %03u \r\n", c1(2));
    r.line("Number of descaling           : %03u \r\n", c1(5));
    r.line("Boiler pre-heat  (h)          : %03d \r\n", hours(c1(1)));
    const BoilerCountersRow0 &b0 = machine_state.boiler_counters;
    const BoilerCountersRow1 &b1 = machine_state.boiler_counters_row1;
    r.line("Boiler hours Tot (h)          : %03d \r\n", hours(b0.ORE_BOILER_ON));
    r.line("Boiler hours (h)              : %03d \r\n", hours(b0.ORE_BOILER));
    // Both terms are widened and brought to ten-minute units before the subtraction. With an
    // interval of 500 h and 3060 units run, (3000 - 3060) / 6 gives -10; less than a full hour
    // overdue rounds to 0.
    const long long to_descaling =
        (static_cast<long long>(descaling_interval) * 6 - static_cast<long long>(b0.ORE_BOILER)) / 6;
    r.line("Hour to descaling (h)         : %03lld \r\n", to_descaling);
    r.line("%sWashing system\r\n", kDashes);
    const int washing = param(218);
    r.line("%s", washing == 0 ? "with RVD System\r\n" : washing == 1 ? "without Washing System\r\n" : "with PKT System\r\n");
    r.line("%s", kDashes);
    const bool purvel = param(249) != 0;
    const bool notice = conf.NUM_P != 0;
    if (purvel && notice)
        r.line("The PURVEL is enabled with a user manual operation after a disable operation\r\n"
               "The oven are waiting for a descaling\r\n");
    // The counters are left out only when param(249) and NUM_P are both 0, so a PURVEL that is
    // switched off while NUM_P is set still shows its figures.
    if (!purvel && !notice) {
        r.line("without PURVEL\r\n");
    } else {
        if (notice)
            r.line("The PURVEL is disabled with a user manual operation\r\n");
        r.line("Number of PURVEL              : %03u \r\n", c1(4));
        r.line("PURVEL pump (m)               : %03u \r\n", c1(3));
        // The hours used are the difference between two boiler readings, row 1 holding the
        // starting one. With param(257) at 1000 and readings of 6600 and 600, 6000 / 6 = 1000
        // hours are used and 0 remain.
        const long long to_purvel =
            param(257) - (static_cast<long long>(b0.ORE_BOILER) - static_cast<long long>(b1.ORE_BOILER_ON)) / 6;
        r.line("Hour to PURVEL (h)            : %03lld \r\n", to_purvel);
        r.line("Number of PURVEL out of time  : %03u \r\n", c1(6));
        r.line("Hour of PURVEL out of time (h): %03u \r\n", c1(7));
        r.line("Mildra(Tank %02d l) (%c)        : %02.1f \r\n", param(298), '%',
               static_cast<double>(tank_level_descaler()));
    }
    r.line("%sMax value of sensors\r\n", kDashes);
    const struct {
        const char *label;
        int slot;
    } probes[] = {{"Chamber  ", 0}, {"Boiler   ", 6}, {"Quenching", 7}, {"Card     ", 15}};
    for (const auto &p : probes) {
        const ProbeMaximum &m = machine_state.probe_maxima[static_cast<std::size_t>(p.slot)];
        r.line("%s : max %03d max ass %03d \r\n", p.label, m.MAX_REL, m.MAX_ASS);
    }
    load_service_calls();
    r.line("%sLast #%02d Service calls\r\n", kBangs, HISTORY_ENTRIES);
    for (int i = 0; i < HISTORY_ENTRIES; ++i) {
        const HistoryEntry &e = history_entries[static_cast<std::size_t>(i)];
        // A day of 0 marks an unused entry, since a real date has no day 0.
        if (e.GG != 0)
            r.line("%02d: Tec#%03d - %02u/%02u/%02u\r\n", i + 1, static_cast<int>(e.TEC_CODE), e.GG, e.MM, e.AA);
    }
    // Replaces the service calls in history_entries, so this load must stay below the loop that
    // prints them.
    load_serial_history();
    r.line("%sLast #%02d Oven Reg Numbers\r\n", kBangs, HISTORY_ENTRIES);
    for (int i = 0; i < HISTORY_ENTRIES; ++i) {
        const HistoryEntry &e = history_entries[static_cast<std::size_t>(i)];
        if (e.GG != 0)
            r.line("%02d: %02u/%02u/%02u - %c - %s \r\n", i + 1, e.GG, e.MM, e.AA, e.SPECIAL ? '*' : ' ',
                   narrow_name(e.name.data()).c_str());
    }
    r.line("%sDate: %02u/%02u/%02u  Time: %02u:%02u\r\n%s", kStars, clock_now[0], clock_now[1], clock_now[2],
           clock_now[3], clock_now[4], kStars);
    // ferror has to be asked while the file is open. fclose comes first in the return expression,
    // so the file is closed even after a write error, and a failure to flush the last buffer, as
    // on a full disk, also counts.
    const bool written = std::ferror(out) == 0;
    return std::fclose(out) == 0 && written;
}

// Called from the running program and returns without waiting for the export; the screen state it
// leaves behind decides what is shown next.
void export_service_data()
{
    (void)shell_run("mkdir -p /var/tmp/mnt/usb");
    kick();
    // Without a stick no child is started: the message texts and the screen to return to are set
    // here, and the function ends.
    if (mount_usb() != 0) {
        previous_screen = SCREEN_DISPLAY_EXPORT_MENU;
        popup_offset_x = popup_offset_y = 0;
        previous_page = 769;
        wide_copy(text_slots[1], string_table[360].data());
        wide_copy(text_slots[2], string_table[361].data());
        wide_copy(text_slots[3], string_table[430].data());
        screen_code = SCREEN_JOB_DONE_EXPORT;
        show_message_box(746, 0, 1, 0);
        return;
    }
    job_code = JOB_SERVICE_EXPORT;
    const std::string s = serial_file_name();
    // The child inherits a copy of the stdio buffers. Text still waiting in them would be written
    // twice, once by each process.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("The fork failed!");
        return;
    }
    if (pid == 0) {
        (void)shell_run("rm -f {}", {board_path(SERVICE_ERROR_MARKER)});
        const bool ok = export_child(s);
        if (!ok)
            (void)shell_run("touch {}", {board_path(SERVICE_ERROR_MARKER)});
        std::fflush(stdout);
        // _exit skips the exit handlers and static destructors inherited from the parent, which
        // must not run a second time in the child. It does not flush stdio either, hence the
        // fflush calls before it.
        _exit(ok ? 0 : 1);
    }
    // Only the parent gets here. It needs the pid to recognise the end of this job while the wait
    // screen is shown.
    job_pid = pid;
    screen_code = SCREEN_JOB_WAIT;
    kick();
}
