// The tools' input through real tslib (a scripted touch controller), the
// encoder and the keys: which button a question screen's pass confirms for a
// table of touches, turns and keys, and the poll's own rules.
#include "tools_test_support.h"

#include "tools/minigui/tools_devices.h"
#include "tools/minigui/tools_screens.h"

#include <functional>
#include <gtest/gtest.h>
#include <tslib.h>

namespace {

// The question zones of the update flow and panel points inside them.
const TouchZone kZones[2] = {{20, 600, 220, 660}, {260, 600, 460, 660}};
// The touch controller reports landscape panel positions: x is 800 minus the interface's vertical
// position and y is its horizontal one. kButton0 is thus (170, 120) on the panel and (120, 630) in
// the interface, inside the first zone; kOutside has the vertical position 300, well above both
// zones.
struct Point {
    int x, y; // panel
};
constexpr Point kButton0{800 - 630, 120};
constexpr Point kButton1{800 - 630, 360};
constexpr Point kOutside{800 - 300, 240};

// Feeds scripted samples, turns and keys to the real poll and repeats the update flow's handling
// of a question. A press or lift queues samples, run_touch makes passes until they are read, and
// each pass may add the focused button to `chosen`, which the test compares. The members are
// public because the case table's lambdas reach them through a plain ToolsInput reference.
class ToolsInput : public ::testing::Test {
public:
    void SetUp() override
    {
        fresh_library(root);
        open_input_devices();
        ASSERT_NE(tools_touch, nullptr);
        // This has to happen before a test queues samples, or the flush would take them.
        poll_input_devices(); // tslib's touchkit module flushes the line at its first read
        end_pass();
        encoder = root.device("/dev/encoder");
        keys = root.device("/dev/keys");
    }
    void TearDown() override
    {
        close_touch_device();
        // Environment variables belong to the process and would carry over into later tests.
        unsetenv("TSLIB_CONFFILE");
        unsetenv("TSLIB_CALIBFILE");
    }

    // Ends a pass once its events are handled, so that the next one does not act on them again.
    // encoder_accumulator is left alone on purpose: two turns of 2 units in separate passes must
    // still add up to a step.
    void end_pass()
    {
        tools_input.key_flags &= static_cast<std::uint8_t>(~TOOLS_INPUT_EVENT);
        tools_input.encoder_delta = 0;
        clear_key_events();
        clear_touch_events();
    }

    // One pass of a question screen as the update flow runs it; the button
    // confirmed in this pass is added to `chosen`.
    void question_pass()
    {
        ToolsInputState &in = tools_input;
        bool confirm = false;
        poll_input_devices();
        // Set after the poll, so each poll works with the zones left by the pass before it.
        in.zone_count = 2;
        in.touch_zones = kZones;
        // A touch confirms only as a fresh event on one of the two buttons, still active and not
        // yet consumed. The focus moves first, because the push below records focused_button and
        // not the touched zone.
        if ((in.touch_flags & TOOLS_INPUT_EVENT) && (in.touch_zone == 0 || in.touch_zone == 1) &&
            (in.touch_flags & TOOLS_INPUT_ACTIVE) && !(in.touch_flags & TOOLS_INPUT_CONSUMED)) {
            confirm = true;
            (void)set_button_focus(in.touch_zone);
        }
        in.touch_flags &= static_cast<std::uint8_t>(~TOOLS_INPUT_CONSUMED);
        // The turn is applied before the key is looked at, so a turn and a key press in the same
        // pass confirm the newly focused button.
        if (in.encoder_steps < 0)
            (void)focus_prev_button();
        else if (in.encoder_steps > 0)
            (void)focus_next_button();
        if ((in.key_code == 1 && (in.key_flags & TOOLS_INPUT_EVENT)) || confirm)
            chosen.push_back(focused_button);
        end_pass();
    }

    // Passes until the touch controller's line is read, and a few more.
    void run_touch()
    {
        // The limit ends the loop if the line is never drained; the case then fails on queued()
        // instead of hanging.
        for (int i = 0; i < 1000 && touch.queued() > 0; ++i)
            question_pass();
        for (int i = 0; i < 3; ++i)
            question_pass();
    }
    void turn(int units)
    {
        // The value is not put back to 0, unlike in key(): a read uses it up. Otherwise the passes
        // of a following key would turn again, and "encoder forward" would end on button 1.
        encoder->value = units;
        question_pass();
    }
    void key(int code)
    {
        // One pass for the press and one for the release, so that the next call counts as a new
        // press.
        keys->value = code;
        question_pass();
        keys->value = 0;
        question_pass();
    }

    TempRoot root;
    ScriptedTouch touch{root};
    DeviceStandin *encoder = nullptr;
    DeviceStandin *keys = nullptr;
    std::vector<int> chosen;
};

} // namespace

TEST_F(ToolsInput, TouchesTurnsAndKeysChooseAButton)
{
    using Steps = std::function<void(ToolsInput &)>;
    struct Case {
        const char *what;
        int focus;
        int enabled;
        Steps steps;
        std::vector<int> chosen;
    };
    // Five samples in a row on one button confirm it and four do not. Sliding to the other button
    // starts the count anew: 3 + 5 samples confirm the second, 3 + 4 confirm nothing although
    // seven were taken. After a confirm the finger has to lift before another can follow, so 40
    // samples give one entry, as does sliding on to the other button.
    const Case cases[] = {
        {"held on a button for five samples", 0, 1, [](ToolsInput &t) { t.touch.press(kButton1.x, kButton1.y, 5); t.touch.lift(kButton1.x, kButton1.y); t.run_touch(); }, {1}},
        {"four samples, then lifted", 0, 1, [](ToolsInput &t) { t.touch.press(kButton1.x, kButton1.y, 4); t.touch.lift(kButton1.x, kButton1.y); t.run_touch(); }, {}},
        {"slides to the other button before the count ends", 1, 1, [](ToolsInput &t) { t.touch.press(kButton0.x, kButton0.y, 3); t.touch.press(kButton1.x, kButton1.y, 5); t.touch.lift(kButton1.x, kButton1.y); t.run_touch(); }, {1}},
        {"slides on before the new count ends", 1, 1, [](ToolsInput &t) { t.touch.press(kButton0.x, kButton0.y, 3); t.touch.press(kButton1.x, kButton1.y, 4); t.touch.lift(kButton1.x, kButton1.y); t.run_touch(); }, {}},
        {"held on long after the confirm", 1, 1, [](ToolsInput &t) { t.touch.press(kButton0.x, kButton0.y, 40); t.touch.lift(kButton0.x, kButton0.y); t.run_touch(); }, {0}},
        {"slides away after the confirm", 1, 1, [](ToolsInput &t) { t.touch.press(kButton0.x, kButton0.y, 5); t.touch.press(kButton1.x, kButton1.y, 10); t.touch.lift(kButton1.x, kButton1.y); t.run_touch(); }, {0}},
        {"two taps, two confirms", 0, 1, [](ToolsInput &t) { t.touch.press(kButton1.x, kButton1.y, 5); t.touch.lift(kButton1.x, kButton1.y); t.touch.press(kButton0.x, kButton0.y, 6); t.touch.lift(kButton0.x, kButton0.y); t.run_touch(); }, {1, 0}},
        {"a touch beside the buttons", 0, 1, [](ToolsInput &t) { t.touch.press(kOutside.x, kOutside.y, 10); t.touch.lift(kOutside.x, kOutside.y); t.run_touch(); }, {}},
        {"encoder forward from no focus, then the confirm key", -1, 1, [](ToolsInput &t) { t.turn(3); t.key(1); }, {0}},
        {"encoder back from button 1, then the key", 1, 1, [](ToolsInput &t) { t.turn(-3); t.key(1); }, {0}},
        {"two small turns make one step", -1, 1, [](ToolsInput &t) { t.turn(2); t.turn(2); t.key(1); }, {0}},
        {"the key confirms the focused button", 1, 1, [](ToolsInput &t) { t.key(1); }, {1}},
        {"another key confirms nothing", 1, 1, [](ToolsInput &t) { t.key(4); }, {}},
        {"input disabled: no touch, no turn, no key", 0, 0, [](ToolsInput &t) { t.touch.press(kButton1.x, kButton1.y, 10); t.touch.lift(kButton1.x, kButton1.y); t.run_touch(); t.turn(6); t.key(1); }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one fixture, so the result of the case before has to go.
        chosen.clear();
        show_screen(SCR_ASK_UPDATE, c.focus, 1);
        tools_input.zone_count = 2; // the question's zones from its first pass, as the update flow sets them
        tools_input.touch_zones = kZones;
        tools_input.input_enabled = static_cast<std::uint8_t>(c.enabled);
        c.steps(*this);
        EXPECT_EQ(chosen, c.chosen);
        // A sample left in the line would be read by the next case.
        EXPECT_EQ(touch.queued(), 0);
        if (!c.enabled) {
            EXPECT_EQ(focused_button, c.focus) << "the focus stays";
        }
        tools_input.input_enabled = 1;
        EXPECT_EQ(tools_input.touch_zone, TOOLS_NO_ZONE) << "every case ends with the finger lifted";
    }
}

TEST_F(ToolsInput, SamplesBecomeInterfaceCoordinates)
{
    ToolsInputState &in = tools_input;
    // 800 - 500 gives the vertical 300, and the panel's y of 240 becomes the horizontal position.
    touch.press(500, 240);
    poll_input_devices();
    EXPECT_EQ(in.touch_u, 240);
    EXPECT_EQ(in.touch_v, 300);
    EXPECT_EQ(in.zone_hit, in.zone_count) << "no zones: no zone hit";
    EXPECT_TRUE(in.touch_flags & TOOLS_INPUT_EVENT);
    end_pass();
    touch.press(0, 0);
    poll_input_devices();
    EXPECT_TRUE(in.touch_flags & TOOLS_INPUT_AT_ORIGIN);
    touch.lift(0, 0);
    poll_input_devices();
    EXPECT_EQ(in.touch_zone, TOOLS_NO_ZONE);
}

TEST_F(ToolsInput, EncoderStepsAndKeyEvents)
{
    ToolsInputState &in = tools_input;
    struct Turn {
        int units, movement, steps;
    };
    // Three units make a step. 2 is too few; 2 more make 4, which is one step, and the extra unit
    // is dropped: if it were kept, the following -3 would only reach -2 and give no step. Then -2
    // and -1 add up to -3, one step back, and the accumulator ends at 0.
    for (const Turn &t : {Turn{2, 2, 0}, Turn{2, 2, 1}, Turn{-3, -3, -1}, Turn{-2, -2, 0}, Turn{-1, -1, -1}}) {
        encoder->value = t.units;
        poll_input_devices();
        EXPECT_EQ(in.encoder_delta, t.movement) << t.units;
        EXPECT_EQ(in.encoder_steps, t.steps) << t.units;
        end_pass();
    }
    EXPECT_EQ(in.encoder_accumulator, 0);

    keys->value = 1;
    poll_input_devices();
    EXPECT_EQ(in.key_code, 1);
    EXPECT_TRUE((in.key_flags & TOOLS_INPUT_EVENT) && (in.key_flags & TOOLS_INPUT_ACTIVE));
    end_pass();
    // The code is cleared with the pass although the key is still down, so a held key cannot be
    // recognised by key_code.
    EXPECT_EQ(in.key_code, 0);
    poll_input_devices();
    EXPECT_EQ(in.key_flags & TOOLS_INPUT_EVENT, 0) << "a key held raises no second press";
    end_pass();
    keys->value = 0;
    poll_input_devices();
    EXPECT_TRUE(in.key_flags & TOOLS_INPUT_RELEASED);
    // The release comes without a code; only the flag tells of it.
    EXPECT_EQ(in.key_code, 0);
    end_pass();

    // Failed reads are no movement and no key.
    encoder->fail = 1;
    keys->fail = 1;
    // 3 units would be a full step, so a poll that used the value despite the failed read would
    // show up here.
    encoder->value = 3;
    poll_input_devices();
    EXPECT_EQ(in.encoder_delta, 0);
    EXPECT_EQ(in.encoder_steps, 0);
    EXPECT_EQ(in.key_flags & (TOOLS_INPUT_EVENT | TOOLS_INPUT_ACTIVE), 0);
}
