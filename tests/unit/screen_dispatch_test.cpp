// The dispatch of run_screen_machine: one handler per screen code at most.
#include "frame/input_devices.h"
#include "statemachine/screen_dispatch.h"
#include "statemachine/screen_machine.h"
#include "ui_world.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

std::vector<int> handler_calls;

template <int Entry> void spy_handler() { handler_calls.push_back(Entry); }

template <std::size_t... I> std::array<ScreenHandler, SCREEN_CODE_COUNT> make_spies(std::index_sequence<I...>)
{
    return {&spy_handler<static_cast<int>(I)>...};
}

// Puts a recording handler into every entry for the life of the object.
class SpyHandlers {
public:
    SpyHandlers() : saved_(screen_handlers) { screen_handlers = make_spies(std::make_index_sequence<SCREEN_CODE_COUNT>{}); }
    ~SpyHandlers() { screen_handlers = saved_; }

private:
    std::array<ScreenHandler, SCREEN_CODE_COUNT> saved_;
};

} // namespace

TEST(ScreenDispatch, EveryCodeHasOneHandlerOrNone)
{
    const std::set<int> without_page{8, 12, 37, 45, 46};
    const std::vector<std::vector<int>> shared{{18, 27}, {50, 116}, {63, 113}, {101, 124},
                                              {105, 122}, {120, 121}, {126, 127, 128, 129}};
    std::map<int, int> entry_owner; // entry -> first code seen with it
    for (int code = 0; code < SCREEN_CODE_COUNT; ++code) {
        SCOPED_TRACE(code);
        const std::uint8_t entry = screen_handler_entry(static_cast<unsigned>(code));
        if (without_page.count(code)) {
            EXPECT_EQ(entry, NO_SCREEN_HANDLER);
            continue;
        }
        ASSERT_NE(entry, NO_SCREEN_HANDLER);
        entry_owner.emplace(entry, code);
    }
    for (const auto &group : shared)
        for (int code : group)
            EXPECT_EQ(screen_handler_entry(static_cast<unsigned>(code)), screen_handler_entry(static_cast<unsigned>(group[0])))
                << "code " << code << " shares the handler of " << group[0];
    // 125 codes with a page, 9 of them sharing the handler of another code.
    EXPECT_EQ(entry_owner.size(), 116u) << "every other code has a handler of its own";
    for (unsigned code : {130u, 200u, 255u})
        EXPECT_EQ(screen_handler_entry(code), NO_SCREEN_HANDLER) << code;
}

TEST(ScreenDispatch, OnePassRunsExactlyTheHandlerOfTheCode)
{
    SpyHandlers spies;
    for (int code = 0; code <= 255; ++code) {
        SCOPED_TRACE(code);
        UiWorld world;
        handler_calls.clear();
        screen_code = static_cast<std::uint8_t>(code);
        redraw_request = 1;
        run_screen_machine();
        const std::uint8_t entry = screen_handler_entry(static_cast<unsigned>(code));
        if (entry == NO_SCREEN_HANDLER) {
            EXPECT_TRUE(handler_calls.empty());
        } else {
            ASSERT_EQ(handler_calls.size(), 1u);
            EXPECT_EQ(handler_calls[0], entry);
        }
        EXPECT_EQ(redraw_request, 0) << "the tail presents and clears the request in every pass";
        EXPECT_EQ(inputs_enabled, 1);
    }
}

TEST(ScreenDispatch, HandlerOfThePreamblesScreenRuns)
{
    // The settings key changes the screen in the preamble: the keyboard's
    // handler runs in the same pass, not the one of the page that was shown.
    SpyHandlers spies;
    UiWorld world;
    handler_calls.clear();
    screen_code = SCREEN_MANUAL_COOKING;
    board_key_code = settings_key;
    board_key_flags = 0x20 | 0x02;
    run_screen_machine();
    ASSERT_EQ(handler_calls.size(), 1u);
    EXPECT_EQ(handler_calls[0], SCREEN_KEYBOARD);
}
