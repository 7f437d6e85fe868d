// relay_programmer.cpp - the relay board's version check, boot loader, erase
// and transfer.
//
// What it guarantees whatever the board or the file do:
// - an answer counts only when its bytes arrived: a reply cut short, a silent
//   board or a frame whose answer never came is no answer, however the buffer
//   looked before (each read's own count is judged, never a stale buffer);
// - a firmware file too short to hold its header and trailer is refused before
//   anything is sent to the board, so a board is never erased for it;
// - the file is sent whole: a read failure of the file ends the transfer as a
//   failure, and only a transfer whose every frame and whose end were
//   acknowledged is reported as programmed;
// - every wait has a bound, the end of the transfer's too; only the fatal
//   screens ("Check connections", "Board not connected", "Check power
//   supply") stay until the oven is switched off, and on a PC they end after
//   PC_FATAL_WAIT_S of program time.
// The port is reached through boot_serial only; files through board paths.
#include "tools/relayprog/relay_programmer.h"

#include "tools/relayprog/boot_serial.h"
#include "tools/relayprog/relay_frames.h"

#include "platform/board_path.h"
#include "platform/clock.h"
#include "platform/serial.h"
#include "tools/minigui/tools_devices.h"
#include "tools/minigui/tools_screens.h"

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace {

// The deleter lets every early return below close the file by itself. unique_ptr skips the deleter
// for a null pointer, so a failed fopen never reaches fclose.
struct CloseFile {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, CloseFile>;

// A tenth of a second in microseconds: the step of the waits below, between two looks at the port
// or at the clock.
constexpr std::int64_t kPollUs = 100000;

FilePtr open_firmware(const char *file)
{
    return FilePtr(std::fopen(board_path(file).c_str(), "rb"));
}

// Gives -1 when the size cannot be had; firmware_size_ok then refuses it like any size that is too
// small, so callers need no separate test.
long file_size(std::FILE *f)
{
    struct stat st{};
    if (fstat(fileno(f), &st) != 0)
        return -1;
    return static_cast<long>(st.st_size);
}

// The version record at `offset` of the file (the header at 0, the trailer 10
// bytes before the end); false when it cannot be read whole.
bool read_version_record(std::FILE *f, long offset, FirmwareVersionHeader &out)
{
    std::array<std::uint8_t, FIRMWARE_HEADER_BYTES> b{};
    // Leaves the file position after the record and `out` untouched on failure. The move does no
    // harm to the transfer, which opens the file anew.
    if (std::fseek(f, offset, SEEK_SET) != 0 || std::fread(b.data(), 1, b.size(), f) != b.size())
        return false;
    out = decode_firmware_header(b);
    return true;
}

// The least size is 8 + 10 = 18 bytes. At 18 the trailer record starts at offset 8, right behind
// the header; at 17 the two would overlap, and below 10 the trailer's offset would be negative.
bool firmware_size_ok(long size)
{
    if (size >= FIRMWARE_MIN_BYTES)
        return true;
    std::printf("Firmware file too short: %ld bytes, no firmware in it\r\n", size);
    return false;
}

ScreenTextLines &texts() { return screen_text_lines; }

// Changes the stored texts and the mode but draws nothing: follow it with show() or
// refresh_screen().
void message(int mode, const char *line_1, const char *line_2)
{
    texts().relay_message_mode = static_cast<std::uint8_t>(mode);
    set_text_line(texts().msg_line_1, line_1);
    set_text_line(texts().msg_line_2, line_2);
}

void show(int screen)
{
    show_screen(screen, -1, 1);
    refresh_screen();
}

// One byte from the port within `limit_s` whole seconds; -1 when none came.
int read_one_byte(int port, long limit_s)
{
    // The port is read before the clock is looked at, so a byte already waiting is taken even when
    // the limit has just passed.
    const std::time_t start = now_s();
    for (;;) {
        std::uint8_t b = 0;
        if (serial_read(port, &b, 1) == 1)
            return b;
        if (elapsed_s_over(start, limit_s))
            return -1;
        (void)serial_wait_readable(port, kPollUs);
    }
}

// Resends one frame until it is acknowledged; false after FRAME_RESENDS
// resends, when the program has shown "Check connections" and waited.
bool resend_frame(int port, const XmodemFrame &frame, int block)
{
    // 132 + 18 = 150 bytes, the count asked for by the clearing read before each send; keep the
    // two in step.
    std::array<std::uint8_t, XMODEM_FRAME_BYTES + 18> rx{};
    for (int resends = 0;; ++resends) {
        // Tested before sending, so resends 0 to 10 go out and the next pass gives up. With the
        // first send in send_firmware_file, one frame goes out at most 12 times.
        if (resends == FRAME_RESENDS) {
            message(1, "Communication Error", "Check connections");
            show(SCR_RELAY_UPDATE);
            std::printf("Retry too many times,Quit!\r");
            wait_on_fatal_screen();
            return false;
        }
        (void)read_with_timeout(port, rx.data(), 150, 50);
        const long written = send_bytes(port, frame);
        std::printf("Retry for ACK,%d,%ld...", block, written);
        // The line echoes what is sent, so the answer is the byte behind the echo. For 132 bytes
        // written, 133 are asked for and rx[132] is judged; with 132 or fewer received,
        // frame_answer gives -1.
        const int got = read_with_timeout(port, rx.data(), static_cast<int>(written) + 1, 200);
        const int answer = frame_answer(std::span(rx.data(), static_cast<std::size_t>(got)), static_cast<std::size_t>(written));
        // Anything but ACK, a NAK and silence alike, sends the same frame with the same block
        // number again.
        if (answer == XMODEM_ACK) {
            std::printf("OK\r");
            return true;
        }
        std::printf("Error! (%d)\r\n", answer);
    }
}

// The end of the transfer: EOT until the board answers ACK. The echoed EOT
// is read first and asks for another, so at least two go out.
bool end_transfer(int port)
{
    // Each pass sends one byte and reads one. The first pass normally reads its own echo, 0x04,
    // which is neither ACK nor silence, so the loop goes on; an ACK to the first EOT is then read
    // by the second pass. A line that keeps giving other bytes ends after EOT_SENDS passes.
    for (int sends = 0; sends < EOT_SENDS; ++sends) {
        const std::uint8_t eot = XMODEM_EOT;
        (void)send_bytes(port, std::span(&eot, 1));
        const int answer = read_one_byte(port, EOT_ANSWER_WAIT_S);
        if (answer == XMODEM_ACK)
            return true;
        if (answer < 0)
            return false; // nothing at all for a while: not even the echo
    }
    return false;
}

} // namespace

void set_start_texts()
{
    ScreenTextLines &t = texts();
    set_text_line(t.line_version, "VER132REV006");
    set_text_line(t.line_blank, "");
    set_text_line(t.line_board, "RELAY PC BOARD");
    set_text_line(t.line_erase_title, "ERASE SERIAL FLASH");
    set_text_line(t.line_product, "KELVRA VERSION");
    set_text_line(t.line_title, "SOFTWARE UPDATER");
}

// Off a PC this never returns, so whatever a caller does after it, such as returning -1, happens
// in PC runs alone. The watchdog command is repeated on every pass.
void wait_on_fatal_screen()
{
    const bool on_a_pc = !panel_root().empty();
    const std::time_t start = now_s();
    for (;;) {
        (void)watchdog_ioctl(2);
        if (on_a_pc && elapsed_s_over(start, PC_FATAL_WAIT_S)) {
            std::printf("\r\nA PC run: the wait ends after %ld s\r\n", PC_FATAL_WAIT_S);
            return;
        }
        clock_sleep_us(kPollUs);
    }
}

// The file is opened, measured and its header read before the query goes out, so FW_NO_FILE from
// these checks means the board was not asked. The order of results matters to auto_update_board,
// which asks again on FW_NO_ANSWER and takes any other value as final.
int query_board_version(const char *file, int port)
{
    (void)set_serial_9600(port);
    FilePtr f = open_firmware(file);
    if (!f) {
        std::perror("Can't open file!");
        return FW_NO_FILE;
    }
    const long size = file_size(f.get());
    FirmwareVersionHeader header{};
    if (!firmware_size_ok(size) || !read_version_record(f.get(), 0, header)) {
        // firmware_size_ok has already printed its own line for a short file; this one is for a
        // header that could not be read.
        if (size >= FIRMWARE_MIN_BYTES)
            std::perror("Can't read file!");
        return FW_NO_FILE;
    }

    std::printf("Invio il comando lettura versione\r");
    std::array<std::uint8_t, 16> rx{};
    (void)read_with_timeout(port, rx.data(), 10, 50);
    (void)send_bytes(port, kVersionQueryFrame);
    // Up to 15 bytes are asked for, though 10 make a whole reply: 3 of echo and 7 of answer. Fewer
    // than 10, or a wrong sum, is FW_NO_ANSWER.
    const int got = read_with_timeout(port, rx.data(), 15, 50);
    BoardVersion board{};
    if (!decode_version_reply(std::span(rx.data(), static_cast<std::size_t>(got)), board)) {
        std::printf("Timeout seriale\r");
        return FW_NO_ANSWER;
    }
    std::printf("Board Versione %d, Revisione %d\n", board.version, board.revision);
    std::printf("File  Versione %d, Revisione %d\n", header.version, header.revision);

    // The revision to compare comes from whichever record carries the board's version, the header
    // first. Example: board 4/1, header 3/5, trailer 4/2. The header's version differs, the
    // trailer's matches, so 2 is compared with 1 and the result is FW_NEWER; the header's 5 plays
    // no part.
    std::uint16_t file_revision = header.revision;
    if (board.version != header.version) {
        std::printf("Old version not ok, checking new one");
        FirmwareVersionHeader trailer{};
        if (!read_version_record(f.get(), size - FIRMWARE_TRAILER_FROM_END, trailer)) {
            std::perror("Can't open file!");
            return FW_NO_FILE;
        }
        std::printf("File NEW Versione %d, Revisione %d\n", trailer.version, trailer.revision);
        if (trailer.version != board.version) {
            message(1, "Software version not ok", "update manually");
            show(SCR_RELAY_CHECK);
            std::printf("Versione sw non corretta: %d\r\n", board.version);
            // In a forced run this result does not stop the programming: auto_update_board lets
            // `forced` override every result but FW_NO_FILE and FW_NO_ANSWER.
            return FW_WRONG_MAJOR;
        }
        file_revision = trailer.revision;
    }
    if (file_revision > board.revision) {
        std::printf("aggiornare base\r");
        return FW_NEWER;
    }
    if (file_revision == board.revision) {
        std::printf("Revisioni fw uguali: non aggiornare base\r");
        return FW_SAME;
    }
    std::printf("non aggiornare base\r");
    return FW_OLDER;
}

// Returns the number of bytes read back, the 3 of the echo included, without judging them. Whether
// the reset led into the boot loader is found out by request_boot_mode afterwards.
int reset_board(int port)
{
    relay_progress_percent = 0;
    message(1, "Waiting for reset", "");
    show(SCR_RELAY_CHECK);
    std::printf("Invio comando di reset\r");
    (void)set_serial_9600(port);
    (void)send_bytes(port, kResetFrame);
    std::array<std::uint8_t, 4> rx{};
    return read_with_timeout(port, rx.data(), 4, 50);
}

int probe_board_status(int port)
{
    std::printf("Invio comando standard\r");
    (void)set_serial_9600(port);
    (void)send_bytes(port, kProbeFrame);
    // The buffer is larger than the longest known reply, 44 bytes, because classify_probe_reply
    // goes by the exact count: a longer answer must show as longer, not be cut to a size that
    // fits.
    std::array<std::uint8_t, 50> rx{};
    const int got = read_with_timeout(port, rx.data(), 50, 50);
    relay_progress_percent = 0;
    texts().relay_message_mode = 1;
    set_text_line(texts().msg_line_1, "Trying to find software version");
    (void)backlight_ioctl(1, 100);
    const ProbeResult result = classify_probe_reply(std::span(rx.data(), static_cast<std::size_t>(got)));
    switch (result) {
    case PROBE_NO_POWER:
        std::printf("No Power\r");
        set_text_line(texts().msg_line_2, "No power");
        break;
    case PROBE_PROTOCOL_17:
        std::printf("Versione 17\r");
        set_text_line(texts().msg_line_2, "Version 17");
        break;
    case PROBE_PROTOCOL_18:
        std::printf("Versione 18\r");
        set_text_line(texts().msg_line_2, "Version 18");
        break;
    // Here something came but fitted neither protocol. A bare echo of 13 bytes ends here, while no
    // bytes at all is PROBE_NO_POWER.
    default:
        std::printf("Timeout\r");
        set_text_line(texts().msg_line_2, "Timeout connection");
        break;
    }
    show(SCR_RELAY_CHECK);
    return result;
}

// Sets the port to 19200 baud and leaves it there. The erase and the transfer do not set the speed
// themselves, so they must follow this call, with no reset_board, query or probe in between, as
// those go back to 9600.
int request_boot_mode(int port)
{
    (void)set_serial_19200(port);
    std::array<std::uint8_t, 150> rx{};
    (void)read_with_timeout(port, rx.data(), 50, 800);
    relay_progress_percent = 0;
    message(1, "Waiting for boot", "");
    show(SCR_RELAY_CHECK);
    std::printf("Invio richiesta di boot\r");
    (void)send_bytes(port, kBootRequest);
    (void)read_with_timeout(port, rx.data(), 150, 400);
    const std::uint8_t id_request = BOOT_ID_REQUEST;
    (void)send_bytes(port, std::span(&id_request, 1));
    // What came back to the boot request was read and dropped; the verdict rests on this answer to
    // 'b' alone, which must hold at least 11 bytes to contain the identifier at positions 3 to 10.
    const int got = read_with_timeout(port, rx.data(), 150, 200);
    if (!boot_id_matches(std::span(rx.data(), static_cast<std::size_t>(got)))) {
        set_text_line(texts().msg_line_2, "Board not in bootloader mode");
        refresh_screen();
        std::printf("\r\nBoard not in bootloader mode\r");
        return -1;
    }
    set_text_line(texts().msg_line_2, "Board in bootloader mode");
    refresh_screen();
    std::printf("\r\nBoard in bootloader mode\r");
    return 0;
}

// Needs a board already in its boot loader: the command byte goes first, its output is read away,
// then the confirmation starts the erase.
int erase_board_flash(int port)
{
    relay_progress_percent = 0;
    message(1, "Waiting for", "erasing flash");
    show(SCR_RELAY_UPDATE);
    std::array<std::uint8_t, 200> rx{};
    const std::uint8_t erase = BOOT_ERASE, yes = BOOT_YES;
    (void)send_bytes(port, std::span(&erase, 1));
    (void)read_serial_echo(port, rx.data(), 200, 300);
    (void)send_bytes(port, std::span(&yes, 1));
    int got = 0;
    // Gives the erase up to five reads to finish. More than 22 bytes ends the wait early; `got`
    // and the buffer then belong to the last read, and that read alone is judged, by its tail.
    for (int i = 0; i < 5; ++i) {
        got = read_serial_echo(port, rx.data(), 200, 2000);
        if (got > static_cast<int>(ERASE_DONE_BYTES))
            break;
    }
    if (!erase_reply_done(std::span(rx.data(), static_cast<std::size_t>(got)))) {
        message(1, "", "Flash not erased");
        refresh_screen();
        std::printf("Flash not erased\r");
        return -1;
    }
    message(1, "", "Flash erased");
    refresh_screen();
    std::printf("Flash erased\r");
    return 0;
}

int program_board_flash(const char *file, int port)
{
    relay_progress_percent = 0;
    set_text_line(texts().msg_line_1, "");
    texts().relay_message_mode = 0;
    set_text_line(texts().msg_line_2, "Waiting for program");
    show(SCR_RELAY_UPDATE);
    std::array<std::uint8_t, 299> rx{};
    (void)read_serial_echo(port, rx.data(), 299, 50);
    // Sent one at a time, with the output after each read away. These answers are not judged:
    // success or failure comes from send_firmware_file.
    for (std::uint8_t step : {BOOT_PROGRAM, BOOT_YES, BOOT_YES}) {
        (void)send_bytes(port, std::span(&step, 1));
        (void)read_serial_echo(port, rx.data(), 299, 100);
    }
    return send_firmware_file(file, port) < 0 ? -1 : 0;
}

int send_firmware_file(const char *file, int port)
{
    // A fresh handle starts at byte 0, so the header and the trailer are sent to the board as part
    // of the file.
    FilePtr f = open_firmware(file);
    if (!f) {
        std::perror("Can't open file!");
        return -1;
    }
    const long size = file_size(f.get());
    // Checked again because the menu can come here without query_board_version. It also keeps
    // `frames` at 1 or more, which the progress division relies on.
    if (!firmware_size_ok(size)) {
        message(1, "Firmware file not valid", "board not programmed");
        show(SCR_RELAY_UPDATE);
        return -1;
    }
    const long frames = xmodem_frame_count(size);
    // Leftover output of the commands before must go first, or it would be taken for the start
    // byte.
    drain_serial(port);
    std::printf("Pronto per trasmettere");

    // The boot loader starts the transfer with its first byte.
    const int start = read_one_byte(port, START_BYTE_WAIT_S);
    // Covers both silence (-1) and a zero byte. Any other value starts the transfer; it is printed
    // but not compared.
    if (start <= 0) {
        message(1, "Communication Error", "Timeout");
        show(SCR_RELAY_UPDATE);
        std::printf("Timeout!!");
        return -1;
    }
    std::printf("%c\r\n", start);

    std::array<std::uint8_t, XMODEM_FRAME_BYTES + 18> rx{};
    std::array<std::uint8_t, XMODEM_DATA_BYTES> data{};
    long sent_bytes = 0, progress_sum = 0;
    // Blocks count from 1 and are cut to 8 bits in the frame, so block 255 is followed by 0 and
    // then 1.
    for (unsigned block = 1;; ++block) {
        // Zero means the end of the file or a read error; the check after the loop tells them
        // apart.
        const std::size_t n = std::fread(data.data(), 1, data.size(), f.get());
        if (n == 0)
            break;
        if (n < data.size())
            std::printf("Start filling the last frame!\r");
        // Only the n bytes just read are passed on, so old data from the previous frame cannot
        // slip in. In a 300-byte file the third frame has 44 bytes of data and 84 of padding.
        const XmodemFrame frame = build_xmodem_frame(static_cast<std::uint8_t>(block), std::span(data.data(), n));
        const int shown_block = static_cast<std::uint8_t>(block);
        (void)read_with_timeout(port, rx.data(), 150, 50);
        const long written = send_bytes(port, frame);
        std::printf("waiting for ACK,%d,%ld,...", shown_block, written);
        // Each frame adds 100 and the sum is divided by the frame count: with 3 frames the screen
        // shows 33, 66, 100. It counts frames sent, before their answer is known, and redraws when
        // the figure changes.
        progress_sum += 100;
        const long percent = progress_sum / frames;
        if (percent != relay_progress_percent) {
            relay_progress_percent = static_cast<std::uint8_t>(percent);
            refresh_screen();
        }
        const int got = read_with_timeout(port, rx.data(), static_cast<int>(written) + 1, 500);
        const int answer = frame_answer(std::span(rx.data(), static_cast<std::size_t>(got)), static_cast<std::size_t>(written));
        if (answer == XMODEM_ACK) {
            std::printf("Ok!\r");
        } else {
            std::printf("Error! (%d)\r\n", answer);
            if (!resend_frame(port, frame, shown_block))
                return -1;
        }
        // Counts file bytes, not padding, and only once the frame is acknowledged, so the sum can
        // be held against the file's size below.
        sent_bytes += static_cast<long>(n);
    }
    // Checked before the end of transfer is sent: a file that could not be read whole is never
    // closed off as complete.
    if (std::ferror(f.get()) || sent_bytes != size) {
        std::perror("Can't read file!");
        message(1, "File read error", "board not programmed");
        show(SCR_RELAY_UPDATE);
        return -1;
    }

    std::printf("Waiting for complete ACK ...");
    if (!end_transfer(port)) {
        message(1, "Communication Error", "Timeout");
        show(SCR_RELAY_UPDATE);
        std::printf("Timeout!!");
        return -1;
    }
    std::printf("OK\r");
    std::printf("Sending file complete\r");
    message(1, "Sending file completed", "wait for restart");
    show(SCR_RELAY_UPDATE);
    // The message stays up while the board restarts; the return comes after this wait.
    const std::time_t done = now_s();
    while (!elapsed_s_over(done, RESTART_WAIT_S))
        clock_sleep_us(kPollUs);
    (void)backlight_ioctl(2, 0);
    return 0;
}

// Three paths. A board that answers the version query is reset into its boot loader, erased and
// programmed; one that is silent is tried directly in the boot loader; one silent there too is
// probed for an older protocol. Both programming paths reach program_board_flash only after an
// erase that succeeded.
int auto_update_board(const char *file, int port, int forced)
{
    int check = FW_NO_ANSWER;
    for (int i = 0; i < RELAY_TRIES && check == FW_NO_ANSWER; ++i)
        check = query_board_version(file, port);
    if (check == FW_NO_FILE)
        return 0;

    if (check != FW_NO_ANSWER) {
        if (check != FW_NEWER && forced != 1)
            return 0;
        (void)backlight_ioctl(1, 100);
        bool booted = false;
        // Every try repeats the reset as well as the boot request, since the request has to follow
        // a reset closely.
        for (int i = 0; i < RELAY_TRIES && !booted; ++i) {
            (void)reset_board(port);
            booted = request_boot_mode(port) == 0;
        }
        if (!booted) {
            message(1, "Board connected", "but not in boot mode");
            show(SCR_RELAY_UPDATE);
            std::printf("Board comunica ma non entra in boot");
            return -1;
        }
        if (erase_board_flash(port) != 0) {
            bool erased = false;
            // Up to four more erases after the failed one, each after a new boot request. That
            // request's result is ignored, as the erase reply decides.
            for (int i = 0; i < RELAY_TRIES && !erased; ++i) {
                (void)request_boot_mode(port);
                erased = erase_board_flash(port) == 0;
            }
            if (!erased)
                return -1;
        }
        message(0, "", "");
        show(SCR_RELAY_UPDATE);
        return program_board_flash(file, port);
    }

    // No answer in normal mode: a board whose boot loader answers is
    // programmed without a version check.
    (void)backlight_ioctl(1, 100);
    for (int i = 0; i < RELAY_TRIES; ++i)
        if (request_boot_mode(port) == 0 && erase_board_flash(port) == 0)
            return program_board_flash(file, port);

    int probe = PROBE_NO_ANSWER;
    for (int i = 0; i < RELAY_TRIES; ++i) {
        probe = probe_board_status(port);
        // Silence and an unreadable answer are worth another probe; a recognised protocol ends the
        // loop. After four tries the last result picks the message below.
        if (probe != PROBE_NO_ANSWER && probe != PROBE_NO_POWER)
            break;
    }
    if (probe == PROBE_PROTOCOL_17 || probe == PROBE_PROTOCOL_18)
        return probe;
    std::printf("La board non comunica in nessun modo");
    if (probe == PROBE_NO_POWER) {
        texts().relay_alarm_view = 1;
        message(1, "Check power supply", "relay PC board");
    } else {
        message(1, "Board not connected", "check connections");
    }
    show(SCR_RELAY_CHECK);
    wait_on_fatal_screen();
    return -1;
}
