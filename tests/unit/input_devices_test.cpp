// Touch, encoder, keys and board keys: the events of each pass, through the
// real tslib (touchkit and linear on a pseudo-terminal) and the root's device
// stand-ins.
#include "control/alarm_detect.h"
#include "control/relay_link.h"
#include "frame/input_devices.h"
#include "platform/clock.h"
#include "platform/touch_screen.h"
#include "screen/page_engine.h"
#include "statemachine/screen_machine.h"
#include "temp_root.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <sys/ioctl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <tslib.h>
#include <unistd.h>
#include <vector>

namespace {

// Coordinates are raw panel readings, before calibration. pass() packs each into four high and
// seven low bits, so a value has to lie between 0 and 2047 to arrive unchanged.
struct Sample {
    int x, y;
    bool touched;
};

// The input code keeps its state in globals that outlive a test, so they are put back by hand
// here. This also wipes page_zones, so set_zone() has to come after any call to this function.
void reset_input_state()
{
    touch_flags = key_flags = board_key_flags = board_key_repeat_flags = 0;
    touch_zone = TOUCH_NO_FINGER;
    touch_debounce = 0;
    touch_repeat_delay = 0;
    encoder_reading = ENCODER_REST;
    encoder_delta = encoder_accumulator = encoder_steps = 0;
    key_value = last_key_value = 0;
    key_code = 0;
    board_key_raw = last_board_key = board_key_code = board_key_repeat_code = 0;
    board_key_repeat_interval = 9;
    buzzer_command = 0;
    inputs_enabled = 1;
    page_zones = {};
}

// Both corners belong to the zone: the calibration test uses zones whose two corners are the same
// point and still expects a hit. The leading 1 sets the entry apart from the zeroed ones that
// reset_input_state() leaves.
void set_zone(int zone, int x1, int y1, int x2, int y2)
{
    page_zones[static_cast<std::size_t>(zone)] = {1, static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1),
                                                         static_cast<std::int16_t>(x2), static_cast<std::int16_t>(y2)};
}

// A temporary root with a touch controller of the test's own: a pseudo-terminal
// linked at "/dev/input/event0", and a calibration that maps raw readings 1:1.
class InputDevices : public ::testing::Test {
protected:
    // The order matters: environment, root, touch line and calibration must all be in place before
    // input_open() looks for them. A failed ASSERT here skips the test body, but TearDown() still
    // runs.
    void SetUp() override
    {
        unsetenv("TSLIB_TSDEVICE");
        unsetenv("ENCODER_DEVICE");
        unsetenv("KEYS_DEVICE");
        root.use_in_process();
        reset_input_state();
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        const char *slave_name = ptsname(master);
        // The fixture keeps its own descriptor on this side, apart from the one tslib opens, so
        // that queued() can count unread bytes and the line stays open while a test closes and
        // reopens the touch screen.
        slave = open(slave_name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(slave, 0);
        termios t{};
        tcgetattr(slave, &t);
        // In the default line mode a reader gets nothing until a newline comes, and input is
        // echoed and translated. The five-byte packets are binary and carry no line ends, so the
        // line has to be raw.
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        mkdir(root.host("/dev/input").c_str(), 0755);
        ASSERT_EQ(symlink(slave_name, root.host("/dev/input/event0").c_str()), 0);
        // The first and fifth numbers scale x and y, and the seventh divides the result: a raw 150
        // becomes 150 * 65536 / 65536 = 150. Zones can therefore be given in the same numbers as
        // samples.
        root.write_file("/etc/pointercal", "65536 0 0 0 65536 0 65536 800 480 0\n");
        encoder = root.device("/dev/encoder");
        keys = root.device("/dev/keys");
        ASSERT_TRUE(encoder && keys);
        input_open();
        ASSERT_NE(ts_handle, nullptr);
        // tslib's touchkit sets up the line at its first read; read the
        // nothing that is there now so that no later packet is flushed.
        input_poll();
        // The poll above ran the real input code, so its traces are cleared and each test starts
        // from the same state.
        reset_input_state();
    }
    // Runs after a failed SetUp() too, hence the check before each close. The globals go back to
    // null and -1 so that the next test does not take a closed handle for an open one.
    void TearDown() override
    {
        if (ts_handle)
            ts_close(ts_handle);
        ts_handle = nullptr;
        for (int *fd : {&encoder_fd, &keys_fd})
            if (*fd >= 0) {
                dev_close(*fd);
                *fd = -1;
            }
        // What the board layer pointed tslib at must not leak into programs
        // that later tests start.
        unsetenv("TSLIB_CONFFILE");
        unsetenv("TSLIB_CALIBFILE");
        if (slave >= 0)
            close(slave);
        if (master >= 0)
            close(master);
    }

    // Counts the bytes that have reached the panel's side and that tslib has not read yet. If the
    // ioctl fails, n keeps its 0.
    int queued() const
    {
        int n = 0;
        ioctl(slave, FIONREAD, &n);
        return n;
    }

    // One pass of the superloop's input steps: a touch sample (or none), poll,
    // and, for a full pass, the end-of-pass clearing. Returns whether the pass
    // asked for a click; the relay link then takes the buzzer command.
    bool pass(std::optional<Sample> sample, bool full_pass = true)
    {
        if (sample) {
            // The first byte has its top bit set and carries the touch in bit 0; the other four
            // keep the top bit clear. For x = 400 the two bytes are 400 >> 7 = 3 and 400 & 0x7F =
            // 16, and 3 * 128 + 16 gives 400 again.
            const std::uint8_t packet[5] = {
                static_cast<std::uint8_t>(0x80 | (sample->touched ? 1 : 0)),
                static_cast<std::uint8_t>((sample->x >> 7) & 0x0F), static_cast<std::uint8_t>(sample->x & 0x7F),
                static_cast<std::uint8_t>((sample->y >> 7) & 0x0F), static_cast<std::uint8_t>(sample->y & 0x7F)};
            EXPECT_EQ(write(master, packet, sizeof packet), 5);
            // A write to the master may show up on the other side a little later. Polling too
            // early would look like a pass without a sample, so this waits up to about ten seconds
            // for all five bytes.
            for (int i = 0; i < 10000 && queued() < 5; ++i)
                usleep(1000);
            EXPECT_EQ(queued(), 5) << "the packet did not reach the panel's side";
        }
        input_poll();
        if (sample) {
            // Bytes left behind would be taken as part of the next sample and put every later step
            // out by one.
            EXPECT_EQ(queued(), 0) << "tslib read the whole packet";
        }
        // Copied between the poll and the end-of-pass calls, because those clear the event bits
        // the tests want to compare.
        flags_seen = touch_flags;
        zone_seen = touch_zone;
        const bool click = buzzer_command == BUZZER_KEY_CLICK;
        // Without this block the flags stay up for the next pass, which is what the start-up
        // countdown test needs.
        if (full_pass) {
            keys_end_pass();
            board_key_end_pass();
            touch_end_pass();
        }
        // Only a click is taken away. Another command stays in place, so a test can check that the
        // click did not replace it.
        if (click)
            buzzer_command = 0;
        return click;
    }

    TempRoot root;
    int master = -1;
    int slave = -1;
    DeviceStandin *encoder = nullptr;
    DeviceStandin *keys = nullptr;
    // These two hold what the last pass() saw straight after its poll; touch_flags itself may
    // already be cleared by the time pass() returns.
    std::uint8_t flags_seen = 0;
    std::uint16_t zone_seen = 0;
};

// A press differs from a release only by INPUT_HELD. That bit outlives the end of the pass and
// stands alone while the finger remains down.
constexpr std::uint8_t kPress = INPUT_EVENT | INPUT_ACTIVE | INPUT_SEEN | INPUT_HELD;
constexpr std::uint8_t kRelease = INPUT_EVENT | INPUT_ACTIVE | INPUT_SEEN;

} // namespace

// Runs each case as a list of passes. State carries over from step to step, and each case finishes
// with the finger up so that the next one starts a fresh count.
TEST_F(InputDevices, TouchDebounceHoldSlideAndRelease)
{
    // Zones 0 and 1 touch without overlapping (199, then 200), so moving from on0 to on1 goes
    // straight from one zone to the other.
    set_zone(0, 100, 100, 199, 199);
    set_zone(1, 200, 100, 299, 199);
    set_zone(54, 700, 400, 799, 479);
    const Sample on0{150, 150, true}, on1{250, 150, true}, outside{400, 300, true};
    const Sample on54{750, 450, true}, up{0, 0, false};
    struct Step {
        std::optional<Sample> sample;
        std::uint8_t want_flags; // touch_flags after the poll
        std::uint16_t want_zone;
        bool want_click;
    };
    struct Case {
        const char *what;
        std::uint8_t preset_flags; // the screen state machine's keyboard bit
        std::vector<Step> steps;
    };
    // Four samples in one zone give only INPUT_EVENT and the fifth gives the press. In the slide
    // case three samples fall in zone 0 and do not count for zone 1, so the press comes on sample
    // 3 + 5 = 8. Once pressed, the zone is fixed: the held case moves to on1 and still reports
    // zone 0.
    const Case cases[] = {
        {"held: the press on the fifth sample, one click, nothing while held, the release pass",
         0,
         {{on0, INPUT_EVENT, 0, false},
          {on0, INPUT_EVENT, 0, false},
          {on0, INPUT_EVENT, 0, false},
          {on0, INPUT_EVENT, 0, false},
          {on0, kPress, 0, true},
          {on0, INPUT_HELD, 0, false},
          {on1, INPUT_HELD, 0, false},
          {std::nullopt, INPUT_HELD, 0, false},
          {up, kRelease, TOUCH_NO_FINGER, false},
          {std::nullopt, 0, TOUCH_NO_FINGER, false}}},
        {"a slide to another zone before the press starts the count again",
         0,
         {{on0, INPUT_EVENT, 0, false},
          {on0, INPUT_EVENT, 0, false},
          {on0, INPUT_EVENT, 0, false},
          {on1, INPUT_EVENT, 1, false},
          {on1, INPUT_EVENT, 1, false},
          {on1, INPUT_EVENT, 1, false},
          {on1, INPUT_EVENT, 1, false},
          {on1, kPress, 1, true},
          {up, kRelease, TOUCH_NO_FINGER, false}}},
        {"a tap of three samples gives only the release pass",
         0,
         {{on0, INPUT_EVENT, 0, false},
          {on0, INPUT_EVENT, 0, false},
          {on0, INPUT_EVENT, 0, false},
          {up, kRelease, TOUCH_NO_FINGER, false}}},
        {"outside every zone: zone 254 and no click",
         0,
         {{outside, INPUT_EVENT, TOUCH_NO_ZONE, false},
          {outside, INPUT_EVENT, TOUCH_NO_ZONE, false},
          {outside, INPUT_EVENT, TOUCH_NO_ZONE, false},
          {outside, INPUT_EVENT, TOUCH_NO_ZONE, false},
          {outside, kPress, TOUCH_NO_ZONE, false},
          {up, kRelease, TOUCH_NO_FINGER, false}}},
        {"zone 54 clicks without the keyboard page",
         0,
         {{on54, INPUT_EVENT, 54, false},
          {on54, INPUT_EVENT, 54, false},
          {on54, INPUT_EVENT, 54, false},
          {on54, INPUT_EVENT, 54, false},
          {on54, kPress, 54, true},
          {up, kRelease, TOUCH_NO_FINGER, false}}},
        {"zone 54 makes no click on the keyboard page",
         INPUT_KEYBOARD_PAGE,
         {{on54, INPUT_KEYBOARD_PAGE | INPUT_EVENT, 54, false},
          {on54, INPUT_KEYBOARD_PAGE | INPUT_EVENT, 54, false},
          {on54, INPUT_KEYBOARD_PAGE | INPUT_EVENT, 54, false},
          {on54, INPUT_KEYBOARD_PAGE | INPUT_EVENT, 54, false},
          {on54, INPUT_KEYBOARD_PAGE | kPress, 54, false},
          {up, INPUT_KEYBOARD_PAGE | kRelease, TOUCH_NO_FINGER, false}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The keyboard bit is set once for each case and not again for each step, so it has to
        // survive every end of pass.
        touch_flags = c.preset_flags;
        touch_zone = TOUCH_NO_FINGER;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("sample " + std::to_string(i + 1));
            const Step &s = c.steps[i];
            // Zeroed before each pass, so a value found afterwards was set by this pass and is not
            // left from an earlier one.
            touch_repeat_delay = 0;
            const bool click = pass(s.sample);
            EXPECT_EQ(flags_seen, s.want_flags);
            EXPECT_EQ(zone_seen, s.want_zone);
            EXPECT_EQ(click, s.want_click);
            // True for the press and for the release, which both carry the two bits. The passes
            // before the press have only INPUT_EVENT and the held passes only INPUT_HELD, so for
            // them the delay has to stay 0.
            const bool confirmed = (s.want_flags & INPUT_ACTIVE) && (s.want_flags & INPUT_EVENT);
            EXPECT_EQ(touch_repeat_delay, confirmed ? TOUCH_REPEAT_TICKS : 0);
        }
        // The end-of-pass calls must have removed every event bit, and the release INPUT_HELD,
        // leaving just the preset.
        EXPECT_EQ(touch_flags, c.preset_flags);
    }
}

TEST_F(InputDevices, TouchClickAndStartupCountdown)
{
    set_zone(3, 0, 0, 799, 479);
    const Sample on{400, 240, true}, up{400, 240, false};

    // A pending buzzer command is not overwritten by the click.
    for (int i = 0; i < 4; ++i)
        pass(on);
    // Set after four samples, so that the fifth, which makes the press, finds the buzzer command
    // already occupied.
    buzzer_command = BUZZER_END;
    pass(on);
    EXPECT_EQ(flags_seen, kPress);
    EXPECT_EQ(buzzer_command, BUZZER_END);
    buzzer_command = 0;
    pass(up);

    // During the start-up countdown inputs are disabled: a finger raises
    // nothing but its release, which stays until the first full pass.
    inputs_enabled = 0;
    // Six samples are one more than a press needs when inputs are enabled, so the zero flags come
    // from the disabled inputs and not from the debounce.
    for (int i = 0; i < 6; ++i) {
        EXPECT_FALSE(pass(on, false));
        EXPECT_EQ(flags_seen, 0);
    }
    EXPECT_FALSE(pass(up, false));
    EXPECT_EQ(flags_seen, kRelease);
    EXPECT_FALSE(pass(std::nullopt, false));
    EXPECT_EQ(flags_seen, kRelease);
    inputs_enabled = 1;
    pass(std::nullopt);
    EXPECT_EQ(touch_flags, 0);
}

// Follows the accumulator across passes: three units make a step in either direction, and a step
// empties the accumulator instead of keeping the rest.
TEST_F(InputDevices, EncoderStepsOfThreeUnits)
{
    struct Step {
        const char *what;
        int movement;
        bool enabled;
        bool read_fails;
        std::int16_t want_reading, want_steps, want_accumulator;
    };
    // 2 + 2 = 4 gives one step and leaves 0, not 1. The single unit kept from "+1" outlives the
    // disabled pass and the failed read, and then 1 + 2 = 3 gives the last step.
    const Step steps[] = {
        {"+2: no step yet", 2, true, false, 2, 0, 2},
        {"+2: one step, the fourth unit is lost", 2, true, false, 2, 1, 0},
        {"-4: one step back", -4, true, false, -4, -1, 0},
        {"+3: one step", 3, true, false, 3, 1, 0},
        {"+1 kept", 1, true, false, 1, 0, 1},
        {"inputs disabled: read and thrown away", 5, false, false, 0, 0, 1},
        {"nothing left of the disabled turn", 0, true, false, 0, 0, 1},
        {"a failed read is no movement", 0, true, true, 0, 0, 1},
        {"+2 after the failure", 2, true, false, 2, 1, 0},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        encoder->value += s.movement;
        encoder->fail = s.read_fails ? 1 : 0;
        inputs_enabled = s.enabled ? 1 : 0;
        pass(std::nullopt);
        EXPECT_EQ(encoder_reading, s.want_reading);
        EXPECT_EQ(encoder_delta, s.want_reading);
        EXPECT_EQ(encoder_steps, s.want_steps);
        EXPECT_EQ(encoder_accumulator, s.want_accumulator);
        // Cleared by hand so that the next step's comparison cannot be met by a leftover delta.
        encoder_delta = 0;
    }
    // Request 1 is the reading request. Nine steps give nine reads, the disabled and the failed
    // one included, and the extra one is the poll in SetUp().
    EXPECT_EQ(encoder->request_count[1], std::size(steps) + 1) << "one read per pass";
}

// The encoder stand-in answers 1000 plus the movement and takes it; a movement
// too large for the reading gives the largest reading, never a wrapped one.
TEST_F(InputDevices, EncoderStandInReadingIsNeverWrapped)
{
    struct Case {
        std::int32_t movement;
        int want;
    };
    // The limit cases sit on the edge: the largest value less 999, plus 1000, is one too many and
    // is held at the maximum. The smallest value plus 1000 still fits, so it is expected exactly.
    const Case cases[] = {
        {7, 1007},
        {-7, 993},
        {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<int>::max()},
        {std::numeric_limits<std::int32_t>::max() - 999, std::numeric_limits<int>::max()},
        {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<int>::min() + 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.movement);
        encoder->value = c.movement;
        EXPECT_EQ(dev_ioctl(encoder_fd, 1, 0), c.want);
        EXPECT_EQ(encoder->value, 0) << "the movement is taken by the read";
    }
}

// An event comes from a change against the last key value. A failed read, or a press while inputs
// are disabled, must leave that last value alone.
TEST_F(InputDevices, KeysPressAndRelease)
{
    struct Step {
        const char *what;
        int value;
        bool read_fails;
        bool enabled;
        std::uint8_t want_flags;
        std::uint16_t want_code;
        bool want_click;
    };
    // Key 7 goes down while inputs are disabled and is not recorded, so it counts as a new press
    // when they return. Going from 7 to 9 gives a press of 9 with no release in between.
    const Step steps[] = {
        {"no key", 0, false, true, 0, 0, false},
        {"key 5 pressed", 5, false, true, INPUT_EVENT | INPUT_ACTIVE | INPUT_SEEN, 5, true},
        {"key 5 held", 5, false, true, 0, 0, false},
        {"a failed read while held raises nothing", 5, true, true, 0, 0, false},
        {"key 5 released", 0, false, true, INPUT_EVENT | INPUT_ACTIVE | INPUT_SEEN | INPUT_RELEASED, 0, false},
        {"a failed read with no key raises nothing", 0, true, true, 0, 0, false},
        {"pressed while inputs are disabled", 7, false, false, 0, 0, false},
        {"still held when they come back", 7, false, true, INPUT_EVENT | INPUT_ACTIVE | INPUT_SEEN, 7, true},
        {"one key straight to another", 9, false, true, INPUT_EVENT | INPUT_ACTIVE | INPUT_SEEN, 9, true},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        keys->value = s.value;
        keys->fail = s.read_fails ? 1 : 0;
        inputs_enabled = s.enabled ? 1 : 0;
        // Polls directly because pass() would clear the key flags and take the click before they
        // could be compared.
        input_poll();
        EXPECT_EQ(key_flags, s.want_flags);
        EXPECT_EQ(key_code, s.want_code);
        EXPECT_EQ(buzzer_command == BUZZER_KEY_CLICK, s.want_click);
        // A click left here would be counted again in the next step, where the key is only held.
        buzzer_command = 0;
        keys_end_pass();
        EXPECT_EQ(key_flags, 0);
        EXPECT_EQ(key_code, 0);
    }
}

// Checks the press, the short-press bit, the hold steps and the release, with one call of
// board_pass() standing for 100 ms.
TEST_F(InputDevices, BoardKeysTapReleaseHoldAndRepeat)
{
    // One status reply per pass; the tick service counts the interval down
    // once per 100 ms pass.
    struct Seen {
        std::uint8_t flags, code, repeat_flags, repeat_code;
    };
    // Keeps the order detect, process, tick, copy, clear. The copy has to come before
    // board_key_end_pass(), which drops the flags, and the interval stops at 0 instead of wrapping
    // round.
    auto board_pass = [](std::uint8_t raw) {
        board_key_raw = raw;
        board_key_detect();
        board_key_process();
        if (board_key_repeat_interval != 0)
            --board_key_repeat_interval;
        const Seen seen{board_key_flags, board_key_code, board_key_repeat_flags, board_key_repeat_code};
        board_key_end_pass();
        return seen;
    };
    constexpr std::uint8_t K = 12;
    constexpr std::uint8_t kReleased = INPUT_EVENT | INPUT_ACTIVE | INPUT_SEEN | INPUT_RELEASED;
    struct Case {
        const char *what;
        int held_passes;
        std::uint8_t want_repeat_flags_at_release;
        std::uint8_t want_repeat_code_at_release;
    };
    // The press pass counts as the first held pass, so ten passes end at i = 9 with the
    // short-press bit still up. Twenty end at i = 19, after it has gone and before the hold, and
    // forty end at i = 39, past the hold at i = 30.
    const Case cases[] = {
        {"released after 1 s: a short press", 10, BOARD_KEY_SHORT_PRESS, K},
        {"released after 2 s: only the release", 20, 0, K},
        {"released after 4 s: held", 40, BOARD_KEY_HELD | BOARD_KEY_HOLD_EVENT, K},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        board_key_repeat_interval = 9;
        const Seen press = board_pass(K);
        EXPECT_EQ(press.flags, INPUT_EVENT | INPUT_ACTIVE | INPUT_SEEN);
        EXPECT_EQ(press.code, K);
        EXPECT_EQ(press.repeat_flags, BOARD_KEY_SHORT_PRESS);
        EXPECT_EQ(press.repeat_code, K);
        for (int i = 1; i < c.held_passes; ++i) {
            const Seen held = board_pass(K);
            EXPECT_EQ(held.flags, 0);
            // The press pass already takes one tick, so the interval runs from 30 to 29 there and
            // reaches 19 at i = 10. It is 0 after i = 29, so the hold shows from i = 30 on.
            EXPECT_EQ(held.code, 0);
            // The short-press bit goes at the end of the pass that counts the interval to 19.
            const std::uint8_t want = i <= 10  ? BOARD_KEY_SHORT_PRESS
                                      : i < 30 ? 0
                                               : BOARD_KEY_HELD | BOARD_KEY_HOLD_EVENT;
            ASSERT_EQ(held.repeat_flags, want) << "pass " << i;
        }
        // In the release pass the plain code is already 0, but the repeat code still names the
        // key, so a reader can tell which key the short press or hold belonged to. Both are gone
        // once the pass ends.
        const Seen release = board_pass(0);
        EXPECT_EQ(release.flags, kReleased);
        EXPECT_EQ(release.code, 0);
        EXPECT_EQ(release.repeat_flags, c.want_repeat_flags_at_release);
        EXPECT_EQ(release.repeat_code, c.want_repeat_code_at_release);
        EXPECT_EQ(board_key_flags, 0);
        EXPECT_EQ(board_key_repeat_flags, 0);
        EXPECT_EQ(board_key_repeat_code, 0);
    }

    // Held on: a hold step every 3 s reloads the interval.
    int hold_steps = 0;
    board_pass(K);
    for (int i = 1; i <= 95; ++i) {
        // Read before the pass, because a hold step happens in the pass that starts with the
        // interval at 0 and the same pass reloads it.
        const std::uint8_t before = board_key_repeat_interval;
        const Seen held = board_pass(K);
        if (before == 0) {
            ++hold_steps;
            EXPECT_EQ(held.repeat_flags, BOARD_KEY_HELD | BOARD_KEY_HOLD_EVENT);
        }
    }
    // The steps fall on passes 30, 60 and 90; the next would come at 120, beyond the 95 passes run
    // here.
    EXPECT_EQ(hold_steps, 3);
    // Straight to another key: a press of the new key.
    const Seen other = board_pass(K + 1);
    EXPECT_EQ(other.flags, INPUT_EVENT | INPUT_ACTIVE | INPUT_SEEN);
    EXPECT_EQ(other.code, K + 1);
    EXPECT_EQ(other.repeat_code, K + 1);
    // Lets go of the second key first, so that K below would be a fresh press if inputs were
    // enabled.
    board_pass(0);

    // Inputs disabled: no board key raises an event.
    inputs_enabled = 0;
    EXPECT_EQ(board_pass(K).flags, 0);
    inputs_enabled = 1;
}

// tslib's linear module divides by the file's seventh number: the file is
// checked first, and one tslib cannot use leaves the touch screen without
// calibration (raw readings as they come), said in the log.
TEST_F(InputDevices, UnusableCalibrationFileRunsAsWithoutOne)
{
    using namespace std::string_literals;
    struct Case {
        const char *what;
        std::string file;
        int scale;        // what the calibration in force multiplies raw readings by
        bool logged;
    };
    // 131072 / 65536 doubles the raw reading, so a refused file shows as scale 1 and an accepted
    // one as scale 2. The s suffix keeps the NUL in the string, and the text after it is a
    // separate literal because "\0" followed by digits would be read as one longer octal escape.
    const Case cases[] = {
        {"divisor 0", "0 0 0 0 0 0 0\n", 1, true},
        {"six numbers", "131072 0 0 0 131072 0\n", 1, true},
        {"not numbers", "calibrate me\n", 1, true},
        {"a number too large for tslib", "131072 0 0 0 131072 0 655360000000\n", 1, true},
        {"half a resolution", "131072 0 0 0 131072 0 65536 800\n", 1, true},
        {"a resolution of 0", "131072 0 0 0 131072 0 65536 0 480\n", 1, true},
        {"the calibration tool's text over a longer old file",
         "131072 0 0 0 131072 0 65536\0"s + "00 800 480 0\n", 2, false},
        {"with the resolution and rotation", "131072 0 0 0 131072 0 65536 800 480 0\n", 2, false},
    };
    // Each zone is a single point: raw (100, 60) hits zone 0 unscaled and zone 1 at (200, 120)
    // when doubled. Another scale would miss both.
    set_zone(0, 100, 60, 100, 60);
    set_zone(1, 200, 120, 200, 120);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp() has already opened everything, so the old handles are closed and reset before
        // input_open() runs again with the new file.
        ts_close(ts_handle);
        ts_handle = nullptr;
        dev_close(encoder_fd);
        dev_close(keys_fd);
        encoder_fd = keys_fd = -1;
        root.write_file("/etc/pointercal", c.file);
        testing::internal::CaptureStderr();
        input_open();
        // The captured text is fetched before the ASSERT below, so a failure there does not leave
        // stderr captured.
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_NE(ts_handle, nullptr);
        input_poll(); // touchkit sets up the line at its first read
        reset_input_state();
        // Set again because reset_input_state() has just emptied page_zones.
        set_zone(0, 100, 60, 100, 60);
        set_zone(1, 200, 120, 200, 120);
        EXPECT_EQ(log.find("without calibration") != std::string::npos, c.logged) << log;
        (void)pass(Sample{100, 60, true});
        // One sample is enough: the zone is known from the first touched poll, long before the
        // debounce confirms a press.
        EXPECT_EQ(zone_seen, c.scale == 1 ? 0 : 1) << "the raw reading (100, 60) lands through the calibration in force";
        (void)pass(Sample{100, 60, false});
        EXPECT_EQ(zone_seen, TOUCH_NO_FINGER);
    }
}

// Checks the text test alone, with no device or file. Seven numbers are enough, but a resolution
// has to come as a positive pair.
TEST(TouchCalibration, WhatTslibCanUse)
{
    using namespace std::string_literals;
    struct Case {
        const char *what;
        std::string text;
        bool usable;
    };
    // 2147483648 is one above the largest int and is refused, while -2147483648 is still an int.
    // Only the text before a NUL counts: garbage after seven numbers does no harm, and a seventh
    // number after the NUL does not help.
    const Case cases[] = {
        {"the default installation's", "25600 0 0 0 15360 0 65536 800 480 0\n", true},
        {"seven numbers alone", "25600 0 0 0 15360 0 65536", true},
        {"signs and blank lines", " +25600\t-3 0\n0 15360 0 -65536\n\n", true},
        {"the tool's NUL over an older file", "1 0 0 0 1 0 1\0"s + "garbage", true},
        {"empty", "", false},
        {"divisor 0", "0 0 0 0 0 0 0", false},
        {"six numbers", "1 0 0 0 1 0", false},
        {"a word among them", "1 0 0 x 1 0 1", false},
        {"beyond an int", "1 0 0 0 1 0 2147483648", false},
        {"the smallest int is one", "-2147483648 0 0 0 1 0 1", true},
        {"one resolution number", "1 0 0 0 1 0 1 800", false},
        {"a negative resolution", "1 0 0 0 1 0 1 -800 480", false},
        {"words after the numbers", "1 0 0 0 1 0 1 calibrated", false},
        {"cut by its NUL to six", "1 0 0 0 1 0\0"s + "1", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        EXPECT_EQ(touch_calibration_usable(c.text, why), c.usable);
        // The reason has to be given exactly when the text is refused, and stay empty otherwise.
        EXPECT_EQ(why.empty(), c.usable) << why;
    }
}

// Forty packets of five bytes make 200 queued bytes, and a single touch_drain() has to remove them
// all.
TEST_F(InputDevices, DrainDiscardsPendingSamples)
{
    for (int i = 0; i < 40; ++i) {
        const std::uint8_t packet[5] = {0x81, 0, 10, 0, 10};
        ASSERT_EQ(write(master, packet, sizeof packet), 5);
    }
    for (int i = 0; i < 10000 && queued() < 200; ++i)
        usleep(1000);
    // Without this check the test could pass with nothing on the line to discard.
    ASSERT_EQ(queued(), 200);
    touch_drain();
    EXPECT_EQ(queued(), 0);
}

// Opening fails the way the start-up expects; the fatal error ends the process.
TEST(InputOpen, FatalCodesForMissingDevices)
{
    struct Case {
        const char *what;
        const char *variable;
        const char *value;
        int want_status;
    };
    // Statuses 1 to 3 come from input_open() itself. The child adds its own: 20 and 21 when the
    // pseudo-terminal or its link cannot be made, and 30 when input_open() returns but the handles
    // are not as expected.
    const Case cases[] = {
        {"no touch device", "TSLIB_TSDEVICE", "/dev/input/none", 1},
        {"tslib cannot be configured", "TSLIB_CONFFILE", "/etc/no-ts.conf", 2},
        {"no encoder", "ENCODER_DEVICE", "/dev/none", 3},
        {"no keys device: not fatal", "KEYS_DEVICE", "/dev/none", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempRoot root;
        root.use_in_process();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The touch device: a pseudo-terminal of the child's own.
            const int m = posix_openpt(O_RDWR | O_NOCTTY);
            // _exit() leaves the child without running the exit handlers or flushing the output
            // buffers it copied from the test program.
            if (m < 0 || grantpt(m) != 0 || unlockpt(m) != 0)
                _exit(20);
            mkdir(root.host("/dev/input").c_str(), 0755);
            if (symlink(ptsname(m), root.host("/dev/input/event0").c_str()) != 0)
                _exit(21);
            std::string value = c.value;
            // This one value is turned into a path under the temporary root, so the missing file
            // is looked for there and not in the machine's own /etc.
            if (std::string(c.variable) == "TSLIB_CONFFILE")
                value = root.host(c.value);
            // Set only in the child, so the parent's environment stays as it was for the next
            // case.
            setenv(c.variable, value.c_str(), 1);
            input_open();
            // Reached only when nothing was fatal. It gives 0 for the case without a keys device,
            // where the touch screen and encoder must still be open.
            _exit(keys_fd < 0 && encoder_fd >= 0 && ts_handle ? 0 : 30);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child ended by a signal has no exit status to compare, so that is ruled out first.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.want_status);
    }
}
