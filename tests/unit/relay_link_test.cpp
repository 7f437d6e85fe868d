// The relay link: request frames byte for byte, and the receive step against a
// real pseudo-terminal standing in for the board's line.
#include "control/alarm_detect.h"
#include "control/board_status.h"
#include "control/boiler.h"
#include "control/control_bits.h"
#include "control/control_pass.h"
#include "control/cycle_state.h"
#include "control/fan.h"
#include "control/gas_heating.h"
#include "control/maintenance_requests.h"
#include "control/relay_link.h"
#include "control/washing.h"
#include "data/machine_state.h"
#include "data/param_store.h"
#include "data/working_recipe.h"
#include "frame/input_devices.h"
#include "temp_root.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void reset_link()
{
    relay_outputs.fill(0);
    relay_link_flags = 0;
    relay_msg_type = 0;
    send_burner_setup = 0;
    send_fan_setup = 0;
    buzzer_command = 0;
    buzzer_setting = 0;
    board_status_byte = 0;
    burner_command.fill(0);
    burner_fan_speed.fill(0);
    fan_command = 0;
    indicator_bits = 0;
    cycle_flags.fill(0);
    param_values.fill(0);
    param_values[75] = 1; // Celsius
    alarm_word = 0;
    link_alive_counter = 50;
    inverter_reply_skip = 0;
    inverter_reply_marker = 2000;
    inverter_request_length = 6;
}

Bytes tx() { return Bytes(relay_tx_frame.begin(), relay_tx_frame.begin() + relay_tx_length); }

Bytes with_crc(Bytes f)
{
    const std::uint16_t c = crc16(static_cast<std::uint8_t>(f.size()), f.data());
    f.push_back(static_cast<std::uint8_t>(c >> 8));
    f.push_back(static_cast<std::uint8_t>(c & 0xff));
    return f;
}

// The status reply of the reference example: door closed, slot 0 at 35.0 °C,
// slot 1 missing, core 20 °C, chamber 25 °C, boiler and quench 20 °C, revision 6.
const Bytes kStatusExample = {0x82, 0x00, 0x1C, 0x37, 0x8C, 0x02, 0x26, 0x7F, 0xFF, 0x01, 0x90,
                              0x01, 0x90, 0x01, 0x90, 0x01, 0x90, 0x01, 0xC2, 0x01, 0x90, 0x01,
                              0x90, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x52, 0x4F};

void set_param(int number, int value) { param_values[static_cast<std::size_t>(number - 1)] = static_cast<std::int16_t>(value); }

} // namespace

TEST(RelayFrames, CrcIsModbusStoredHighByteFirst)
{
    const std::uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(crc16(9, check), 0x4B37);
    EXPECT_EQ(crc16(31, kStatusExample.data()), 0x524F); // the example's last two bytes, high first
}

TEST(RelayFrames, OutputsRequestCarriesEveryFieldInPlace)
{
    reset_link();
    relay_outputs = {0x41, 0x0A, 0x15};
    burner_command = {0x25, 0x1A};
    buzzer_setting = 7;
    buzzer_command = 0x20;
    fan_command = 0x13;
    indicator_bits = 0x30;
    burner_fan_speed = {1, 2, 3, 4};
    board_status_byte = 1; // never silences a type-0 request
    relay_build_request();
    const Bytes want_head = {0x82, 0x00, 0x0E, 0x41, 0x0A, 0x15, 0x1A, 7, 0x20, 0x13, 0, 0x30, 0x25, 1, 2, 3, 4};
    const Bytes got = tx();
    ASSERT_EQ(got.size(), 19u);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 17), want_head);
    EXPECT_EQ(got, with_crc(want_head));

    // Outputs off clears everything but the burner fan speeds.
    relay_outputs_off();
    EXPECT_EQ(tx(), with_crc({0x82, 0x00, 0x0E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}));
    // The outputs-off frame of the shutdown, exactly.
    burner_fan_speed.fill(0);
    relay_outputs_off();
    const Bytes off = {0x82, 0x00, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFC, 0x3E};
    EXPECT_EQ(tx(), off);
}

TEST(RelayFrames, BurnerSetupGoesOutAsTypesOneToFourThenOutputs)
{
    reset_link();
    for (int i = 0; i < 4; ++i) {
        set_param(151 + 4 * i, 50 + i); // ignition speed, hundreds of rpm
        set_param(152 + 4 * i, 30);
        set_param(153 + 4 * i, 70);
        set_param(154 + 4 * i, 300);
        set_param(197 + 2 * i, 5);
        set_param(198 + 2 * i, 40);
    }
    buzzer_setting = 9;
    buzzer_command = 2;
    board_status_byte = 3; // a board status silences the setup requests
    send_burner_setup = 1;
    for (int type = 1; type <= 4; ++type) {
        SCOPED_TRACE(type);
        relay_build_request();
        const Bytes got = tx();
        const Bytes head = {0x82, static_cast<std::uint8_t>(type), 8, static_cast<std::uint8_t>((50 + type - 1) * 100 / 30),
                            100, 233, 0x2C, 5, 133, 9, 0x7F};
        EXPECT_EQ(got, with_crc(head));
    }
    EXPECT_EQ(send_burner_setup, 0);
    relay_build_request();
    EXPECT_EQ(relay_tx_frame[1], 0);
    EXPECT_EQ(relay_tx_length, 19);

    // Asked again while the type is still 4: the stray empty type 5, then type 0.
    relay_msg_type = 4;
    send_burner_setup = 1;
    relay_build_request();
    EXPECT_EQ(tx(), (Bytes{0x82, 0x05, 0x00, 0xB8, 0xD2}));
    send_burner_setup = 0;
    relay_build_request();
    EXPECT_EQ(relay_tx_frame[1], 0);
}

TEST(RelayFrames, FanSetupAndInverterRequests)
{
    reset_link();
    const int steps[] = {500, 600, 800, 1000, 1200, 1400};
    for (int i = 0; i < 6; ++i)
        set_param(173 + i, steps[i]);
    set_param(6, 3);
    set_param(171, 2);
    set_param(182, 1);
    buzzer_setting = 4;
    buzzer_command = 8;
    send_fan_setup = 1;
    relay_build_request();
    EXPECT_EQ(tx(), with_crc({0x82, 6, 10, 25, 30, 40, 50, 60, 70, 3, 0x12, 4, 8}));
    EXPECT_EQ(send_fan_setup, 0);
    EXPECT_EQ(relay_msg_type, 0);

    // The inverter tunnel: type 7 while the request flag stays set.
    inverter_request = {1, 3, 0x07, 0xD0, 0, 1};
    cycle_flags[4] |= CF4_INVERTER_REQUEST;
    relay_build_request();
    EXPECT_EQ(tx(), with_crc({0x82, 7, 8, 1, 3, 0x07, 0xD0, 0, 1, 4, 8}));
    relay_build_request();
    EXPECT_EQ(relay_tx_frame[1], 7);
    cycle_flags[4] = 0;
    relay_build_request();
    EXPECT_EQ(relay_tx_frame[1], 0);
}

// --- the receive step over a pseudo-terminal

namespace {

class RelayLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The 200 ms reply wait is 100 ms of real time here.
        setenv("PANEL_TIME_SCALE", "2", 1);
        root.use_in_process();
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        const std::string slave = ptsname(master);
        keep = open(slave.c_str(), O_RDWR | O_NOCTTY); // the line never hangs up between exchanges
        ASSERT_GE(keep, 0);
        termios t{};
        tcgetattr(keep, &t);
        cfmakeraw(&t);
        tcsetattr(keep, TCSANOW, &t);
        unlink(root.host("/dev/ttyAM0").c_str());
        ASSERT_EQ(symlink(slave.c_str(), root.host("/dev/ttyAM0").c_str()), 0);
        reset_link();
        relay_port_open = 0;
        relay_fd = -1;
    }
    void TearDown() override
    {
        relay_close();
        close(keep);
        close(master);
        unsetenv("PANEL_TIME_SCALE");
        root.use_in_process();
    }

    // The request as the board sees it.
    Bytes request()
    {
        Bytes got;
        for (int i = 0; i < 100 && got.size() < relay_tx_length; ++i) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            std::uint8_t b[256];
            const ssize_t n = read(master, b, sizeof b);
            if (n > 0)
                got.insert(got.end(), b, b + n);
        }
        return got;
    }
    int unread()
    {
        int n = 0;
        ioctl(keep, FIONREAD, &n);
        return n;
    }
    // Waits until the bytes the board wrote have all reached the line, then drops them.
    void settle_and_flush()
    {
        int last = -1;
        for (int i = 0; i < 100; ++i) {
            const int now = unread();
            if (now == last)
                break;
            last = now;
            poll(nullptr, 0, 10);
        }
        tcflush(keep, TCIFLUSH);
    }
    void board_sends(const Bytes &bytes) { ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
    // Sends a request and answers it with the echo and `reply`.
    void exchange(const Bytes &reply)
    {
        relay_send();
        const Bytes req = request();
        ASSERT_EQ(req, tx());
        Bytes line = req;
        line.insert(line.end(), reply.begin(), reply.end());
        board_sends(line);
    }
    // Receive steps until the exchange is over (each waits at most 200 ms).
    void receive_until_done()
    {
        for (int i = 0; i < 50 && (relay_link_flags & LINK_REPLY_AWAITED); ++i)
            relay_receive();
        ASSERT_FALSE(relay_link_flags & LINK_REPLY_AWAITED);
    }

    TempRoot root;
    int master = -1;
    int keep = -1;
};

Bytes status_with_chamber(int tenths)
{
    Bytes r(kStatusExample.begin(), kStatusExample.end() - 2);
    const int raw = tenths + 200;
    r[17] = static_cast<std::uint8_t>(raw >> 8);
    r[18] = static_cast<std::uint8_t>(raw & 0xff);
    return with_crc(r);
}

} // namespace

TEST_F(RelayLine, ReplyIsTakenWholeFromAfterTheEcho)
{
    exchange(kStatusExample);
    receive_until_done();
    EXPECT_EQ(link_alive_counter, LINK_ALIVE_TICKS);
    EXPECT_EQ(chamber_temp, 25);
    EXPECT_EQ(components_temp, 35);
    EXPECT_EQ(aux_probe_temp, PROBE_MISSING);
    EXPECT_EQ(board_revision, 6);
    EXPECT_FALSE(relay_link_flags & LINK_REPLY_PENDING) << "the decoder consumed it";
    EXPECT_EQ(relay_port_open, 0) << "the port is closed after every exchange";
}

TEST_F(RelayLine, ReplyInPiecesOverSeveralPassesIsAssembled)
{
    relay_send();
    const Bytes req = request();
    ASSERT_EQ(req.size(), 19u);
    Bytes line = req;
    line.insert(line.end(), kStatusExample.begin(), kStatusExample.end());
    const std::size_t cuts[] = {10, 21, 35, line.size()}; // inside the echo, inside the header, inside the body
    std::size_t sent = 0;
    for (std::size_t cut : cuts) {
        board_sends(Bytes(line.begin() + static_cast<std::ptrdiff_t>(sent), line.begin() + static_cast<std::ptrdiff_t>(cut)));
        sent = cut;
        if (cut != line.size()) {
            relay_receive();
            EXPECT_TRUE(relay_link_flags & LINK_REPLY_AWAITED) << "still awaiting after " << cut << " bytes";
        }
    }
    receive_until_done();
    EXPECT_EQ(link_alive_counter, LINK_ALIVE_TICKS);
    EXPECT_EQ(chamber_temp, 25);
}

TEST_F(RelayLine, SilenceEndsTheExchangeAndALateReplyIsFlushed)
{
    link_alive_counter = 7;
    relay_send();
    const Bytes req = request();
    Bytes half(req.begin(), req.end());
    half.insert(half.end(), kStatusExample.begin(), kStatusExample.begin() + 10);
    board_sends(half);
    receive_until_done(); // the first piece, then 200 ms without a byte
    EXPECT_EQ(relay_rx_count, 29);
    EXPECT_EQ(relay_port_open, 0);
    EXPECT_EQ(link_alive_counter, 7) << "no reply, no refresh";
    // The rest comes late; the next exchange starts clean and is answered.
    board_sends(Bytes(kStatusExample.begin() + 10, kStatusExample.end()));
    for (int i = 0; i < 100 && unread() < 23; ++i)
        poll(nullptr, 0, 10);
    ASSERT_EQ(unread(), 23) << "the late bytes wait on the line";
    exchange(status_with_chamber(1234));
    receive_until_done();
    EXPECT_EQ(link_alive_counter, LINK_ALIVE_TICKS);
    EXPECT_EQ(chamber_temp, 123);
}

TEST_F(RelayLine, CorruptOrOversizedRepliesAreDroppedWithoutEffect)
{
    struct Case {
        const char *what;
        Bytes reply;
        bool echo;
    };
    Bytes bad_crc = status_with_chamber(900);
    bad_crc.back() ^= 1;
    Bytes bad_start = status_with_chamber(900);
    bad_start[0] = 0x83;
    Bytes too_long = status_with_chamber(900);
    too_long[2] = 240; // 19 + 245 does not fit the 256-byte buffer
    Bytes too_long_full = too_long;
    too_long_full.resize(256, 0x55);
    const Case cases[] = {
        {"crc wrong", bad_crc, true},
        {"start byte wrong", bad_start, true},
        {"no echo", status_with_chamber(900), false},
        {"length beyond the buffer", too_long, true},
        {"length beyond the buffer, bytes to spare", too_long_full, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        link_alive_counter = 7;
        chamber_temp = -5;
        relay_send();
        Bytes line = c.echo ? request() : (request(), Bytes{});
        line.insert(line.end(), c.reply.begin(), c.reply.end());
        board_sends(line);
        receive_until_done();
        EXPECT_EQ(link_alive_counter, 7);
        EXPECT_EQ(chamber_temp, -5);
        EXPECT_FALSE(relay_link_flags & LINK_REPLY_PENDING);
        settle_and_flush();
    }
    // The link works on after all of them.
    exchange(status_with_chamber(900));
    receive_until_done();
    EXPECT_EQ(chamber_temp, 90);
}

TEST_F(RelayLine, BytesAfterACompleteReplyDoNotLoseIt)
{
    // A short valid reply (L = 0) and more bytes behind it in the same read:
    // the first read may take up to 33 bytes after the echo before the length is known.
    const Bytes short_reply = with_crc({0x82, 0x00, 0x00});
    Bytes reply = short_reply;
    reply.insert(reply.end(), kStatusExample.begin(), kStatusExample.end());
    link_alive_counter = 7;
    exchange(reply);
    receive_until_done();
    EXPECT_EQ(link_alive_counter, LINK_ALIVE_TICKS);

    // A status reply followed by stray bytes: the reply is kept and the stray
    // bytes do not reach the next exchange.
    Bytes trailing = status_with_chamber(777);
    trailing.insert(trailing.end(), {0x82, 0x00, 0x1C, 0x00});
    exchange(trailing);
    receive_until_done();
    EXPECT_EQ(chamber_temp, 78);
    exchange(status_with_chamber(555));
    receive_until_done();
    EXPECT_EQ(chamber_temp, 56);
}

TEST_F(RelayLine, ValidReplyClearsTheLostLinkAlarmAndRestoresTheBacklight)
{
    DeviceStandin *bl = root.device("/dev/lcdlight");
    ASSERT_NE(bl, nullptr);
    backlight_percent = 80;
    alarm_word = (std::uint64_t{1} << ALARM_NO_CONNECTION) | (std::uint64_t{1} << 12);
    Bytes bad = kStatusExample;
    bad[31] ^= 0xff;
    exchange(bad);
    receive_until_done();
    EXPECT_EQ(bl->request_count[3], 0u) << "a corrupt reply restores nothing";
    EXPECT_TRUE(alarm_word & 1u);

    exchange(kStatusExample);
    receive_until_done();
    EXPECT_EQ(alarm_word, std::uint64_t{1} << 12) << "only the lost-link alarm is cleared";
    EXPECT_EQ(bl->request_count[3], 1u);
    EXPECT_EQ(bl->last_arg_of[3], 80);

    exchange(kStatusExample);
    receive_until_done();
    EXPECT_EQ(bl->request_count[3], 1u) << "restored once, when the alarm was set";
}

TEST_F(RelayLine, InverterRepliesAreMatchedSkippedAndBounded)
{
    inverter_request = {1, 3, 0x00, 0x01, 0, 1};
    inverter_reply_marker = 0x0001;
    relay_link_flags |= LINK_INVERTER_EXPECTED;
    // Inverter bytes: slave, function, count, word, value; then marker, board status, key.
    const Bytes good = with_crc({0x82, 7, 11, 1, 3, 4, 0x00, 0x9D, 0x01, 0x2C, 0x00, 0x01, 0x00, 0x10});
    inverter_reply_skip = 2;
    for (int i = 0; i < 2; ++i) {
        cycle_flags[4] = CF4_INVERTER_REQUEST;
        exchange(good);
        receive_until_done();
        EXPECT_FALSE(cycle_flags[4] & CF4_INVERTER_REPLY) << "skipped reply " << i;
        EXPECT_EQ(board_key_raw, 0x10) << "the key code reaches the key helpers";
    }
    exchange(good);
    receive_until_done();
    EXPECT_TRUE(cycle_flags[4] & CF4_INVERTER_REPLY);
    EXPECT_TRUE(cycle_flags[4] & CF4_INVERTER_VALUE);
    EXPECT_EQ(inverter_reply_word, 0x9D);
    EXPECT_EQ(inverter_reply_value, 300);

    // Another address, or a reply too short for its fields, sets nothing.
    struct Case {
        const char *what;
        Bytes reply;
    };
    const Case cases[] = {
        {"other slave", with_crc({0x82, 7, 11, 2, 3, 4, 0x00, 0x9D, 0x01, 0x2C, 0x00, 0x01, 0x00, 0x10})},
        {"other marker", with_crc({0x82, 7, 11, 1, 3, 4, 0x00, 0x9D, 0x01, 0x2C, 0x00, 0x02, 0x00, 0x10})},
        {"no payload", with_crc({0x82, 7, 0})},
        {"six bytes", with_crc({0x82, 7, 6, 1, 3, 0x00, 0x01, 0x00, 0x10})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cycle_flags[4] = CF4_INVERTER_REQUEST;
        board_key_raw = 0x77;
        exchange(c.reply);
        receive_until_done();
        EXPECT_FALSE(cycle_flags[4] & CF4_INVERTER_REPLY);
        EXPECT_FALSE(relay_link_flags & LINK_REPLY_PENDING);
    }
}

TEST_F(RelayLine, AMissingPortIsTheFatalSerialError)
{
    unlink(root.host("/dev/ttyAM0").c_str());
    EXPECT_EXIT(relay_open(), ::testing::ExitedWithCode(10), "CHECK SERIAL");
}
