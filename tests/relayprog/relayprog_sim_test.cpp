// The real relayprog against the simulator's relay board and boot loader over
// the pseudo-terminal, in a root of its own: what the board received (the
// simulator's log of commands and frames), the image it keeps, the exit
// status, the trace, and the screen left on the panel - compared pixel for
// pixel with the screen the tools' library draws for the texts the program
// must show, and kept as a portrait picture in the build's
// screenshots/relayprog/ for a person to look at.
#include "panel_fixture.h"
#include "tools_test_support.h"

#include "tools/minigui/tools_graphics.h"
#include "tools/minigui/tools_screens.h"
#include "tools/relayprog/boot_serial.h"
#include "tools/relayprog/relay_programmer.h"

#include "platform/clock.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef PANEL_RELAYPROG_BIN
#error "PANEL_RELAYPROG_BIN must name the relayprog binary"
#endif

namespace {

// Program time runs 4 times faster: the 10 s restart wait takes 2.5 s, while
// the 50 ms read windows of the dialogue stay 12.5 ms of real time.
constexpr double kScale = 4.0;

// Leaves main stopped, so relayprog is the program that talks to the board; the first test starts
// main itself afterwards. The scale here has to agree with the "4" that the children get in
// PANEL_TIME_SCALE, or program and simulator would disagree about timeouts.
PanelOptions sim_only() { return PanelOptions{.time_scale = kScale, .start_main = false, .env = {}}; }

// A firmware image: the version record at its start and as the trailer 10
// bytes before its end, a fixed pseudo-random body between.
std::string firmware_image(std::uint16_t version, std::uint16_t revision, std::size_t size, std::uint16_t trailer_version,
                           std::uint16_t trailer_revision)
{
    std::string b(size, '\0');
    // A fixed seed makes the body a function of its length alone, so a failing comparison can be
    // repeated with the same bytes. The multiplication wraps at 32 bits, which is defined for
    // unsigned values.
    std::uint32_t x = 0x1234567;
    for (char &c : b) {
        x = x * 1103515245u + 12345u;
        // Takes bits 16 to 23 because the low bits of such a generator repeat after very short
        // cycles.
        c = static_cast<char>(x >> 16);
    }
    // Writes one 8-byte record, low byte first: 301 is 0x012D and becomes 2D 01, then the
    // revision, then four zero bytes. The bound in the loop clips a record that would run past the
    // image.
    auto record = [&](std::size_t at, std::uint16_t v, std::uint16_t r) {
        const char rec[8] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8), static_cast<char>(r & 0xff),
                             static_cast<char>(r >> 8), 0, 0, 0, 0};
        for (std::size_t i = 0; i < 8 && at + i < size; ++i)
            b[at + i] = rec[i];
    };
    if (size >= 8)
        record(0, version, revision);
    // From 18 bytes on, the two records cannot overlap: the header takes 0 to 7 and the trailer
    // begins at 18 - 10 = 8. The check also keeps size - 10 from wrapping below zero. In a
    // 300-byte image the trailer fills 290 to 297, and the last two bytes stay pseudo-random.
    if (size >= 18)
        record(size - 10, trailer_version, trailer_revision);
    return b;
}
std::string firmware_image(std::uint16_t version, std::uint16_t revision, std::size_t size)
{
    // Both records agree here; tests that need header and trailer to disagree call the longer
    // form.
    return firmware_image(version, revision, size, version, revision);
}

// What a run leaves behind: its exit status and its standard output and error in one text. A real
// exit status lies between 0 and 255, so -1 cannot be mistaken for one.
struct ProgramRun {
    int status = -1; // the exit status, -1 when it did not exit
    std::string trace;
};

// The relayprog that runs: the build's own, or the one PANEL_RELAYPROG_BIN
// names (the board build's, through its emulator).
const char *relayprog_program()
{
    const char *program = std::getenv("PANEL_RELAYPROG_BIN");
    // A variable that is set but empty counts as unset, and the path compiled in is used.
    return program && *program ? program : PANEL_RELAYPROG_BIN;
}

// Starts relayprog on the run's root, its input from `input`.
pid_t start_relayprog(PanelRun &run, const std::vector<std::string> &args, const std::string &input = "")
{
    TempRoot &root = run.root();
    const std::string log = root.host("/relayprog.log");
    const std::string in = root.host("/relayprog.in");
    // The old log goes before the fork, so a child that fails early cannot leave an earlier run's
    // trace to be read as its own. The input is written here too, because the child opens it at
    // once.
    unlink(log.c_str());
    root.write_file("/relayprog.in", input);
    const pid_t pid = fork();
    if (pid == 0) {
        // A process group of its own lets a signal reach the program and whatever it starts, such
        // as an emulator's processes, without hitting the test runner.
        setpgid(0, 0);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int fd_in = open(in.c_str(), O_RDONLY);
        // 126 means the set-up failed and 127 below that the program could not be executed.
        // Neither is a status the tests expect, so both show up as failures. _exit leaves the
        // parent's buffered output and exit handlers alone.
        if (out < 0 || fd_in < 0 || chdir(root.path().c_str()) != 0)
            _exit(126);
        // Both streams share one open file and so one write position; opened separately, they
        // would overwrite each other's lines.
        dup2(out, 1);
        dup2(out, 2);
        dup2(fd_in, 0);
        setenv("PANEL_ROOT", root.path().c_str(), 1);
        setenv("PANEL_TIME_SCALE", "4", 1);
        // The child gets the run's own epoch as well as the scale, so its program time is counted
        // from the same start.
        setenv("PANEL_TIME_EPOCH", run.time_epoch().c_str(), 1);
        const char *program = relayprog_program();
        std::vector<char *> argv{const_cast<char *>(program)};
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        // execv needs the closing null pointer. The other pointers refer to strings in args, which
        // live until the program image is replaced.
        argv.push_back(nullptr);
        execv(program, argv.data());
        _exit(127);
    }
    return pid;
}

// Waits for a started relayprog (the fatal screens end on a PC after 30 s of program time).
ProgramRun finish_relayprog(PanelRun &run, pid_t pid)
{
    ProgramRun r;
    // A negative result, or an end by a signal, leaves status at -1. The trace is read after the
    // wait, when the program has finished writing it.
    const int status = wait_program(pid, 240);
    if (status >= 0 && WIFEXITED(status))
        r.status = WEXITSTATUS(status);
    r.trace = run.root().read_file("/relayprog.log");
    return r;
}

ProgramRun run_relayprog(PanelRun &run, const std::vector<std::string> &args, const std::string &input = "")
{
    return finish_relayprog(run, start_relayprog(run, args, input));
}

std::vector<std::string> words(const std::string &line)
{
    // Splits at any white space, line ends included, so a reply over several lines gives one flat
    // list and an empty reply gives an empty one.
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// What the board took, in order ("d", "e", "boot", "frame=1", "eot", ...).
std::vector<std::string> board_log(PanelRun &run) { return words(run.sim_ok("relay-boot log")); }

std::string joined(const std::vector<std::string> &w)
{
    std::string out;
    for (const std::string &s : w)
        out += (out.empty() ? "" : " ") + s;
    return out;
}

// A field of the boot loader's state ("programmed", "state", ...).
std::string board_field(PanelRun &run, const std::string &name)
{
    for (const std::string &w : words(run.sim_ok("relay-boot state")))
        if (w.rfind(name + "=", 0) == 0)
            return w.substr(name.size() + 1);
    return "";
}

int count_of(const std::string &text, const std::string &what)
{
    int n = 0;
    // Counts substrings, not whole words, and moves on by one character, so overlapping matches
    // count too. Use has() where a short token must stand alone.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

bool has(const std::vector<std::string> &w, const std::string &token)
{
    // Compares whole tokens: "e" is not found in a log that holds just "eot".
    return std::find(w.begin(), w.end(), token) != w.end();
}

// The frames the board took as new, in order.
std::vector<std::string> frames_taken(const std::vector<std::string> &log)
{
    std::vector<std::string> out;
    for (const std::string &w : log)
        if (w.rfind("frame=", 0) == 0)
            out.push_back(w.substr(6));
    return out;
}

// The screen a run must leave: the relay screen with its texts.
struct Screen {
    int number;
    int mode;       // relay_message_mode
    int alarm_view; // relay_alarm_view
    const char *line_1;
    const char *line_2;
    int percent = 0; // relay_progress_percent
};

// Draws the expected screen with the tools' library in this process (on a
// scratch root) and compares it with the run's panel, pixel for pixel; the
// run's picture is kept.
void expect_screen(PanelRun &run, const Screen &want, const std::string &picture)
{
    // The result is ignored because the directory usually exists from an earlier comparison.
    mkdir(PANEL_RELAYPROG_SCREENSHOT_DIR, 0755);
    // The picture is saved before anything is compared, so a failing check has it to look at. The
    // run's frame is read next, before the library is set up on the scratch root to draw the
    // expected one.
    run.sim_ok(std::string("screenshot ") + PANEL_RELAYPROG_SCREENSHOT_DIR + "/" + picture + ".png portrait");
    const std::vector<std::uint8_t> frame = read_frame(run.root());
    TempRoot scratch;
    fresh_library(scratch);
    set_start_texts();
    // The wanted values go in after the start texts, which would otherwise replace them, and
    // before show_screen, which draws from them into the back buffer.
    screen_text_lines.relay_message_mode = static_cast<std::uint8_t>(want.mode);
    screen_text_lines.relay_alarm_view = static_cast<std::uint8_t>(want.alarm_view);
    set_text_line(screen_text_lines.msg_line_1, want.line_1);
    set_text_line(screen_text_lines.msg_line_2, want.line_2);
    relay_progress_percent = static_cast<std::uint8_t>(want.percent);
    show_screen(want.number, -1, 1);
    long differ = 0;
    for (int y = 0; y < UI_HEIGHT; ++y)
        for (int x = 0; x < UI_WIDTH; ++x)
            differ += ui_pixel(frame, x, y) != back_buffer_at(x, y);
    EXPECT_EQ(differ, 0) << "the panel is not screen " << want.number << " with \"" << want.line_1 << "\" / \""
                         << want.line_2 << "\": see " << picture << ".png";
}

// The flash's data as the board keeps it: the file in whole frames, padded with 0xFF.
void expect_image(PanelRun &run, const std::string &file)
{
    const std::string saved = run.root().host("/flash.bin");
    // The board stores whole 128-byte frames: 300 bytes give (300 + 127) / 128 = 3 frames, or 384
    // bytes, while exactly 256 stay 256. The simulator answers the save with that size. A failed
    // ASSERT leaves this helper, not the calling test.
    ASSERT_EQ(run.sim_ok("relay-boot save " + saved), std::to_string((file.size() + 127) / 128 * 128));
    std::string padded = file;
    padded.resize((file.size() + 127) / 128 * 128, '\xff');
    // Compared as a plain truth value, so that a mismatch does not print two binary images into
    // the test output.
    EXPECT_TRUE(run.root().read_file("/flash.bin") == padded) << "the image the board received differs from the file";
}

// The board as delivered: firmware 301 revision 6, running, no fault.
void fresh_board(PanelRun &run)
{
    // Loops call this before each case because one simulator serves them all. Without it, a case
    // that programmed revision 7 would make the next file with revision 7 look equal and not worth
    // programming. The counts are reset last, so the log and the erase count start empty for the
    // run.
    run.sim_ok("relay-boot fault clear");
    run.sim_ok("relay-boot model current");
    run.sim_ok("relay-boot power on");
    run.sim_ok("relay-boot firmware 301 6");
    run.sim_ok("relay-boot reset-counts");
}

} // namespace

TEST(RelayprogRun, NewerRevisionIsProgrammedAndMainSeesIt)
{
    PanelRun run(sim_only());
    // Revision 7 against the board's 6 makes the file newer. Its 300 bytes go out as three frames,
    // the last with 44 data bytes and 84 bytes of padding.
    const std::string file = firmware_image(301, 7, 300);
    run.root().write_file("/usr/bin/basekelvra.bin", file);
    const ProgramRun r = run_relayprog(run, {"/usr/bin/basekelvra.bin"});
    EXPECT_EQ(r.status, 0) << r.trace;
    for (const char *line : {"QNV bootloader started...\r", "Board Versione 301, Revisione 6\n",
                             "File  Versione 301, Revisione 7\n", "aggiornare base\r", "Invio comando di reset\r",
                             "\r\nBoard in bootloader mode\r", "Flash erased\r", "Pronto per trasmettere",
                             "Start filling the last frame!\r", "Waiting for complete ACK ...", "Sending file complete\r"})
        EXPECT_NE(r.trace.find(line), std::string::npos) << line << "\n" << r.trace;
    const std::vector<std::string> log = board_log(run);
    EXPECT_EQ(frames_taken(log), (std::vector<std::string>{"1", "2", "3"})) << joined(log);
    EXPECT_TRUE(has(log, "e") && has(log, "boot") && has(log, "eot") && has(log, "restart")) << joined(log);
    EXPECT_EQ(board_field(run, "programmed"), "1");
    EXPECT_EQ(board_field(run, "erases"), "1");
    EXPECT_EQ(board_field(run, "revision"), "7");
    expect_image(run, file);
    expect_screen(run, {SCR_RELAY_UPDATE, 1, 0, "Sending file completed", "wait for restart"}, "programmed");
    EXPECT_EQ(run.root().device("/dev/lcdlight")->last_request, 2) << "the backlight is handed over off";

    // main, started next as at every boot, is answered by the new firmware.
    run.start_main();
    ASSERT_TRUE(wait_until([&] {
        // The raw reply carries "ok" in front of 33 bytes, hence 34 words here and 33 below, where
        // sim_ok has taken the "ok" off. Until main has been answered the reply is shorter, so
        // this polls.
        const std::vector<std::string> reply = words(run.sim("relay-reply"));
        return reply.size() == 34 && reply[0] == "ok";
    }, 60)) << run.main_output();
    const std::vector<std::string> reply = words(run.sim_ok("relay-reply"));
    ASSERT_EQ(reply.size(), 33u);
    EXPECT_EQ(reply[30], "07") << "the status reply's revision byte";
}

TEST(RelayprogRun, NothingToProgramSendsOnlyTheQueryOrNothing)
{
    PanelRun run(sim_only());
    TempRoot &root = run.root();
    root.write_file("/usr/bin/older.bin", firmware_image(301, 5, 300));
    // The board runs 301; this header says 300 and the trailer 302, so neither place matches,
    // although revision 9 would be newer. The cut file below keeps a whole header but has 12
    // bytes, under the 18 that a usable file needs.
    root.write_file("/usr/bin/strange.bin", firmware_image(300, 9, 300, 302, 9));
    root.write_file("/usr/bin/empty.bin", "");
    root.write_file("/usr/bin/cut.bin", firmware_image(301, 7, 300).substr(0, 12));
    struct Case {
        const char *what;
        std::vector<std::string> args;
        int status;
        const char *said;
        bool queried; // the board got version queries and nothing else; otherwise nothing at all
    };
    // The first case uses the file the run's root already holds, so it must stay at 301 revision
    // 6. The refusals end with status 0, like a successful run, so the trace and the board's log
    // tell them apart; a missing argument ends with 255.
    const Case cases[] = {
        {"equal revision (the installed file)", {"/usr/bin/basekelvra.bin"}, 0,
         "Revisioni fw uguali: non aggiornare base\r", true},
        {"older revision", {"/usr/bin/older.bin"}, 0, "non aggiornare base\r", true},
        {"neither header nor trailer of the board's version", {"/usr/bin/strange.bin"}, 0,
         "Versione sw non corretta: 301\r\n", true},
        {"missing file", {"/usr/bin/missing.bin"}, 0, "Can't open file!", false},
        {"empty file", {"/usr/bin/empty.bin"}, 0, "Firmware file too short: 0 bytes", false},
        {"truncated file", {"/usr/bin/cut.bin"}, 0, "Firmware file too short: 12 bytes", false},
        {"invalid option", {"/usr/bin/basekelvra.bin", "-x"}, 0, "Parametro non valido", false},
        {"no file named", {}, 255, "usage: relayprog <firmware file> [-f|-m]", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fresh_board(run);
        const ProgramRun r = run_relayprog(run, c.args);
        EXPECT_EQ(r.status, c.status) << r.trace;
        EXPECT_NE(r.trace.find(c.said), std::string::npos) << r.trace;
        const std::vector<std::string> log = board_log(run);
        if (c.queried) {
            // Checked first because the loop below would pass on an empty log without having
            // compared anything.
            EXPECT_FALSE(log.empty());
            for (const std::string &w : log)
                EXPECT_EQ(w, "d") << joined(log);
        } else {
            EXPECT_TRUE(log.empty()) << joined(log);
        }
        EXPECT_EQ(board_field(run, "state"), "running");
        EXPECT_EQ(board_field(run, "erases"), "0");
        // The case is picked by the beginning of its description, so a change to that text has to
        // be made here too.
        if (std::string(c.what).rfind("neither", 0) == 0)
            expect_screen(run, {SCR_RELAY_CHECK, 1, 0, "Software version not ok", "update manually"}, "update_manually");
    }
    // A port that cannot be opened.
    ASSERT_EQ(unlink(root.host("/dev/ttyAM0").c_str()), 0);
    // This stands last because the port's device is gone for the rest of the run.
    const ProgramRun r = run_relayprog(run, {"/usr/bin/basekelvra.bin"});
    EXPECT_EQ(r.status, 255) << r.trace;
    EXPECT_NE(r.trace.find("Can't open serial port!"), std::string::npos) << r.trace;
}

TEST(RelayprogRun, ForcedProgramsWhateverTheVersions)
{
    PanelRun run(sim_only());
    // Neither 300 nor 302 is the board's 301, so without -f this file would be refused like
    // strange.bin above. The mismatch is still reported, and then the transfer goes ahead: 520
    // bytes make (520 + 127) / 128 = 5 frames.
    const std::string file = firmware_image(300, 1, 520, 302, 1);
    run.root().write_file("/usr/bin/basekelvra.bin", file);
    const ProgramRun r = run_relayprog(run, {"/usr/bin/basekelvra.bin", "-f"});
    EXPECT_EQ(r.status, 0) << r.trace;
    EXPECT_NE(r.trace.find("Versione sw non corretta: 301\r\n"), std::string::npos) << r.trace;
    EXPECT_NE(r.trace.find("Sending file complete\r"), std::string::npos) << r.trace;
    EXPECT_EQ(frames_taken(board_log(run)), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(board_field(run, "programmed"), "1");
    EXPECT_EQ(board_field(run, "version"), "300") << "the board restarted on the file's header";
    expect_image(run, file);
}

TEST(RelayprogRun, TrailerDecidesAndEveryLostAnswerIsResent)
{
    PanelRun run(sim_only());
    // The header's 299 does not match the board, but the trailer's 301 revision 8 does and is
    // newer than 6, so the trailer alone justifies programming. 700 bytes make six frames.
    const std::string file = firmware_image(299, 1, 700, 301, 8);
    run.root().write_file("/usr/bin/basekelvranew.bin", file);
    // Frame 1 is lost, then answered NAK, then its ACK is lost; frame 2's ACK
    // arrives corrupted; the first end of transfer is answered NAK.
    for (const char *fault : {"lost-frame", "nak", "lost-ack", "bad-ack", "eot-nak"})
        run.sim_ok(std::string("relay-boot fault ") + fault + " 1");
    const ProgramRun r = run_relayprog(run, {"/usr/bin/basekelvranew.bin"});
    EXPECT_EQ(r.status, 0) << r.trace;
    // The numbers in brackets are what came back after the echo: -1 for no answer, 21 for NAK
    // (0x15), and 134 for the corrupted ACK, which is 0x86 instead of 0x06.
    for (const char *line : {"Old version not ok, checking new one", "File NEW Versione 301, Revisione 8\n",
                             "aggiornare base\r", "waiting for ACK,1,132,...Error! (-1)\r\n",
                             "Retry for ACK,1,132...Error! (21)\r\n", "Retry for ACK,1,132...Error! (-1)\r\n",
                             "Retry for ACK,1,132...OK\r", "waiting for ACK,2,132,...Error! (134)\r\n",
                             "Retry for ACK,2,132...OK\r", "Sending file complete\r"})
        EXPECT_NE(r.trace.find(line), std::string::npos) << line << "\n" << r.trace;
    const std::vector<std::string> log = board_log(run);
    // Frame 1 is sent four times. The lost one, the one answered NAK and the one whose ACK is lost
    // are each logged as new; the fourth comes after the board has stored the frame, so it is
    // logged as a duplicate. Frame 2 is stored at once, and its resend is a duplicate too.
    EXPECT_EQ(frames_taken(log), (std::vector<std::string>{"1", "1", "1", "2", "3", "4", "5", "6"})) << joined(log);
    EXPECT_TRUE(has(log, "duplicate=1") && has(log, "duplicate=2")) << joined(log);
    EXPECT_GE(count_of(joined(log), "eot"), 2) << joined(log);
    EXPECT_EQ(board_field(run, "programmed"), "1");
    expect_image(run, file);
}

TEST(RelayprogRun, PowerLostInTheMiddleThenOnlyTheBootLoaderAnswers)
{
    PanelRun run(sim_only());
    // 600 bytes need five frames, so losing power at the third leaves an incomplete image in the
    // flash.
    const std::string file = firmware_image(301, 7, 600);
    run.root().write_file("/usr/bin/basekelvra.bin", file);
    run.sim_ok("relay-boot power-loss-at 3");
    const ProgramRun lost = run_relayprog(run, {"/usr/bin/basekelvra.bin"});
    EXPECT_EQ(lost.status, 255) << lost.trace;
    // The first send is traced as "waiting for ACK", so the "Retry" lines count the resends alone.
    EXPECT_EQ(count_of(lost.trace, "Retry for ACK,3,132..."), FRAME_RESENDS) << lost.trace;
    EXPECT_NE(lost.trace.find("Retry too many times,Quit!\r"), std::string::npos) << lost.trace;
    EXPECT_EQ(lost.trace.find("Sending file complete"), std::string::npos) << lost.trace;
    EXPECT_EQ(board_field(run, "state"), "off");
    EXPECT_EQ(board_field(run, "programmed"), "0");
    expect_screen(run, {SCR_RELAY_UPDATE, 1, 0, "Communication Error", "Check connections"}, "check_connections");

    // The power comes back: the flash holds no whole image, so only the boot
    // loader answers, and the board is programmed without a version check.
    run.sim_ok("relay-boot power on");
    EXPECT_EQ(board_field(run, "state"), "boot-loader");
    // Clears the log of the broken run; its frames would otherwise stand before those of the
    // second one.
    run.sim_ok("relay-boot reset-counts");
    const ProgramRun again = run_relayprog(run, {"/usr/bin/basekelvra.bin"});
    EXPECT_EQ(again.status, 0) << again.trace;
    // Each version query has to time out before the program turns to the boot loader. No reset
    // command may follow, since the board is already there; the missing "e" in the log below
    // confirms it.
    EXPECT_EQ(count_of(again.trace, "Timeout seriale\r"), RELAY_TRIES) << again.trace;
    EXPECT_EQ(again.trace.find("Invio comando di reset"), std::string::npos) << again.trace;
    EXPECT_EQ(again.trace.find("Board Versione"), std::string::npos) << again.trace;
    const std::vector<std::string> log = board_log(run);
    EXPECT_FALSE(has(log, "e")) << joined(log);
    EXPECT_EQ(frames_taken(log), (std::vector<std::string>{"1", "2", "3", "4", "5"})) << joined(log);
    EXPECT_EQ(board_field(run, "programmed"), "1");
    EXPECT_EQ(board_field(run, "state"), "running");
    expect_image(run, file);
}

TEST(RelayprogRun, FourthQueryAnsweredAndWholeFramesReachAHundredPercent)
{
    PanelRun run(sim_only());
    TempRoot &root = run.root();
    // 256 bytes are exactly two frames. A frame count that added one for an empty remainder would
    // give three, and the progress would stop at two thirds.
    root.write_file("/usr/bin/basekelvra.bin", firmware_image(301, 7, 256));
    run.sim_ok("relay-boot fault version-silence 3");
    // The programmer's own operations in a child of this process, so the
    // percentage it shows can be read at the end.
    const std::string log = root.host("/in_process.log");
    // The child is a copy of the test, so it can read relay_progress_percent, which a separate
    // relayprog process would keep to itself. The library's state and the redirected output stay
    // out of the parent.
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        // Without buffering, each line reaches the file at once; the child leaves by _exit, which
        // would drop whatever stdio still held.
        setvbuf(stdout, nullptr, _IONBF, 0);
        setenv("PANEL_TIME_SCALE", "4", 1);
        setenv("PANEL_TIME_EPOCH", run.time_epoch().c_str(), 1);
        // The clock has to take up the two variables just set, before the library and the port are
        // used with it.
        clock_reload();
        fresh_library(root);
        set_start_texts();
        const int port = open_boot_serial();
        const int result = auto_update_board("/usr/bin/basekelvra.bin", port, 0);
        std::printf("\nresult %d percent %d\n", result, relay_progress_percent);
        // A normal exit would run the test program's own exit handlers inside the copy.
        _exit(0);
    }
    ASSERT_GT(child, 0);
    ASSERT_GE(wait_program(child, 240), 0);
    const std::string out = root.read_file("/in_process.log");
    EXPECT_NE(out.find("result 0 percent 100\n"), std::string::npos) << out;
    EXPECT_EQ(count_of(out, "Timeout seriale\r"), 3) << out;
    const std::vector<std::string> board = board_log(run);
    // Guards the slice of five entries below, which would run past the end of a shorter log.
    ASSERT_GE(board.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(board.begin(), board.begin() + 5),
              (std::vector<std::string>{"d", "d", "d", "d", "e"}))
        << "answered on the fourth query, the board is handled as an answering one: " << joined(board);
    EXPECT_EQ(frames_taken(board), (std::vector<std::string>{"1", "2"})) << joined(board);
    EXPECT_EQ(board_field(run, "programmed"), "1");
}

TEST(RelayprogRun, BoardsThatCannotBeProgrammed)
{
    PanelRun run(sim_only());
    struct Case {
        const char *what;
        const char *setup;
        int status;
        const char *said;
        Screen screen;
        const char *picture;
    };
    const Case cases[] = {
        {"echo only", "relay-boot model dead", 255, "La board non comunica in nessun modo",
         {SCR_RELAY_CHECK, 1, 0, "Board not connected", "check connections"}, "board_not_connected"},
        {"no power", "relay-boot power off", 255, "No Power\r",
         {SCR_RELAY_CHECK, 1, 1, "Check power supply", "relay PC board"}, "check_power_supply"},
        {"protocol 17", "relay-boot model old17", 254, "Versione 17\r",
         {SCR_RELAY_CHECK, 1, 0, "Trying to find software version", "Version 17"}, "version_17"},
        {"protocol 18", "relay-boot model old18", 253, "Versione 18\r",
         {SCR_RELAY_CHECK, 1, 0, "Trying to find software version", "Version 18"}, "version_18"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fresh_board(run);
        // Comes after fresh_board, which would set the model and the power back to normal.
        run.sim_ok(c.setup);
        const ProgramRun r = run_relayprog(run, {"/usr/bin/basekelvra.bin"});
        EXPECT_EQ(r.status, c.status) << r.trace;
        EXPECT_NE(r.trace.find(c.said), std::string::npos) << r.trace;
        // The old boards are recognised at the first probe, so it is sent once. A board that gives
        // no usable answer is asked RELAY_TRIES times before the program gives up with 255.
        EXPECT_EQ(count_of(r.trace, "Invio comando standard\r"), c.status == 255 ? RELAY_TRIES : 1) << r.trace;
        EXPECT_EQ(board_field(run, "erases"), "0");
        EXPECT_EQ(board_field(run, "programmed"), "0");
        expect_screen(run, c.screen, c.picture);
    }
}

TEST(RelayprogRun, TransferFailuresAreNeverReportedAsProgrammed)
{
    PanelRun run(sim_only());
    const std::string file = firmware_image(301, 7, 300);
    run.root().write_file("/usr/bin/basekelvra.bin", file);
    struct Case {
        const char *what;
        const char *fault;
        int status;
        const char *said;
        Screen screen;
        const char *picture;
    };
    // The count in "nak 12" has to cover the first send and all FRAME_RESENDS resends, or a later
    // attempt would be acknowledged and the transfer would go on. In the last case the extra text
    // keeps the erase message from ending the read, so the flash is erased a second time and the
    // run then succeeds.
    const Case cases[] = {
        {"twelve NAKs on one frame", "nak 12", 255, "Retry too many times,Quit!\r",
         {SCR_RELAY_UPDATE, 1, 0, "Communication Error", "Check connections"}, "twelve_naks"},
        {"no start byte", "no-start on", 255, "Timeout!!", {SCR_RELAY_UPDATE, 1, 0, "Communication Error", "Timeout"},
         "no_start_byte"},
        {"a zero start byte", "zero-start 1", 255, "Timeout!!",
         {SCR_RELAY_UPDATE, 1, 0, "Communication Error", "Timeout"}, "zero_start_byte"},
        {"a wrong boot ID", "boot-id on", 255, "Board comunica ma non entra in boot",
         {SCR_RELAY_UPDATE, 1, 0, "Board connected", "but not in boot mode"}, "not_in_boot_mode"},
        {"text after the erase message", "erase-trailing 1", 0, "Sending file complete\r",
         {SCR_RELAY_UPDATE, 1, 0, "Sending file completed", "wait for restart"}, "erased_again"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fresh_board(run);
        run.sim_ok(std::string("relay-boot fault ") + c.fault);
        // Started without waiting, so that the screen can be examined while the program is still
        // running.
        const pid_t pid = start_relayprog(run, {"/usr/bin/basekelvra.bin"});
        if (std::string(c.fault) == "no-start on") {
            // While the boot loader keeps it waiting for its start byte, the
            // programming screen shows 0 % and "Waiting for program".
            ASSERT_TRUE(wait_until([&] { return board_field(run, "state") == "receiving"; }, 60));
            // This must be compared while the program still waits, before it replaces the screen
            // with its timeout message.
            expect_screen(run, {SCR_RELAY_UPDATE, 0, 0, "", "Waiting for program", 0}, "waiting_for_program");
        }
        const ProgramRun r = finish_relayprog(run, pid);
        EXPECT_EQ(r.status, c.status) << r.trace;
        EXPECT_NE(r.trace.find(c.said), std::string::npos) << r.trace;
        EXPECT_EQ(board_field(run, "programmed"), c.status == 0 ? "1" : "0");
        if (c.status != 0) {
            EXPECT_EQ(r.trace.find("Sending file complete"), std::string::npos) << r.trace;
        }
        // The panel keeps the last screen after the program has ended, so this needs no timing.
        expect_screen(run, c.screen, c.picture);
        if (std::string(c.fault).rfind("nak", 0) == 0) {
            EXPECT_EQ(count_of(r.trace, "Retry for ACK,1,132..."), FRAME_RESENDS) << r.trace;
        }
        if (std::string(c.fault).rfind("erase", 0) == 0) {
            EXPECT_NE(r.trace.find("Flash not erased\r"), std::string::npos) << r.trace;
            EXPECT_EQ(board_field(run, "erases"), "2");
            expect_image(run, file);
        }
    }
}

TEST(RelayprogRun, TechnicianMenu)
{
    PanelRun run(sim_only());
    const std::string file = firmware_image(301, 7, 300);
    run.root().write_file("/usr/bin/basekelvra.bin", file);
    // Each step by hand; an unknown command shows the help again.
    const ProgramRun r = run_relayprog(run, {"/usr/bin/basekelvra.bin", "-m"}, "v\nz\nr\nb please\ne\np\nx\n");
    EXPECT_EQ(r.status, 0) << r.trace;
    EXPECT_EQ(count_of(r.trace, "QNV programmer 2007\r\n"), 2) << r.trace;
    for (const char *line : {"v: chiedi versione (solo in funzionamento normale)\r\n",
                             "e: cancella flash (solo in  bootloader)\r\n", "p: programma la flash (solo in bootloader)\r\n",
                             "x: esci\r\n>", "aggiornare base\r", "\r\nBoard in bootloader mode\r", "Flash erased\r",
                             "Sending file complete\r"})
        EXPECT_NE(r.trace.find(line), std::string::npos) << line << "\n" << r.trace;
    EXPECT_EQ(frames_taken(board_log(run)), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(board_field(run, "programmed"), "1");
    EXPECT_EQ(run.root().device("/dev/lcdlight")->last_request, 2);

    // The end of the input ends the menu.
    run.sim_ok("relay-boot reset-counts");
    // There is no "x" in this input, so the menu has to stop at its end with status 0 instead of
    // reading on. The help is printed once, and the single query is all the board receives.
    const ProgramRun eof = run_relayprog(run, {"/usr/bin/basekelvra.bin", "-m"}, "v\n");
    EXPECT_EQ(eof.status, 0) << eof.trace;
    EXPECT_EQ(count_of(eof.trace, "QNV programmer 2007"), 1) << eof.trace;
    EXPECT_EQ(joined(board_log(run)), "d");
}
