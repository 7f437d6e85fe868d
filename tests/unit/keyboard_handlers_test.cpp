// The keyboard page as a cook types on it (the cursor, the limits, the "*"
// mirror of a password), the password entries of the four levels with their
// outcomes, the panel-lock question, and every way out of the keyboard ending
// a password change.
#include "control/cycle_state.h"
#include "data/language_tables.h"
#include "data/nameplate.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/working_recipe.h"
#include "frame/input_devices.h"
#include "frame/program_frame.h"
#include "frame/wide_text.h"
#include "handler_inputs_fixture.h"
#include "screen/keyboard.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screens/cooking_page.h"
#include "screens/home_page.h"
#include "screens/popups.h"
#include "screens/ui_text.h"
#include "statemachine/keyboard_handlers.h"
#include "statemachine/password_entry.h"
#include "statemachine/recipe_saving.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"
#include "temp_root.h"
#include "ui_world.h"

#include <gtest/gtest.h>
#include <string>

namespace hi = handler_inputs;

namespace {

// The character keys fill zones 6 to 41, 26 letters and then 10 digits, so the editing keys follow
// directly from 42.
constexpr std::uint16_t kZoneLeft = 42;
constexpr std::uint16_t kZoneRight = 43;
constexpr std::uint16_t kZoneBackspace = 44;
constexpr std::uint16_t kZoneDelete = 45;
constexpr std::uint16_t kZoneSpace = 46;
constexpr std::uint16_t kZoneCancel = 47;
constexpr std::uint16_t kZoneOk = 48;

// The zone of the key that types `c` in the Latin layout (letters A-Z are
// keys 0-25, digits keys 26-35).
std::uint16_t zone_of(char c)
{
    // Digits come after the letters: '0' gives zone 32 and '9' gives 41.
    if (c >= '0' && c <= '9')
        return static_cast<std::uint16_t>(6 + 26 + (c - '0'));
    // 'a' gives zone 6 and 'z' gives 31. A capital gives the same zone as its small letter,
    // because the keyboard and not the touch decides the case.
    if (c >= 'a' && c <= 'z')
        return static_cast<std::uint16_t>(6 + (c - 'a'));
    // Expects a capital letter: spaces and signs have no zone here, so callers must treat them
    // separately.
    return static_cast<std::uint16_t>(6 + (c - 'A'));
}

// Plays a cook's touches on the keyboard page: each press is one touch followed by one pass of the
// handler for the current screen, so a test can follow the text, the cursor and the screen after
// every key.
class KeyboardHandlers : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.use_in_process();
        hi::clear();
        UiWorld::set_param(74, 30);
        // Equal times mean no idle time, so no entry closes by time-out while a test types.
        now_time = last_input_time = 100;
    }

    // The touch is cleared after the pass, so it counts once and a later direct call of a handler
    // does not see it again.
    static void press(std::uint16_t zone)
    {
        hi::touch(zone);
        handle_screen();
        hi::clear();
    }
    static void type(const std::string &text)
    {
        for (char c : text)
            press(c == ' ' ? kZoneSpace : zone_of(c));
    }
    // Chooses the handler by the screen code at the moment of the press, so one test can go from
    // the question to the keyboard and on to the message with the same press(). On any other
    // screen a press has no effect.
    static void handle_screen()
    {
        if (screen_code == SCREEN_KEYBOARD)
            handle_keyboard();
        else if (screen_code == SCREEN_PASSWORD_PROMPT)
            handle_password_prompt();
        else if (screen_code == SCREEN_PASSWORD_RESET_NOTE)
            handle_password_message();
    }
    // The name entry of the manual cooking page (save as a new recipe).
    static void open_name_entry()
    {
        // An empty entry is not an empty string: it holds the mark "_" alone. keyboard_shift is
        // the position of that mark, and so of the cursor.
        keyboard_text = {};
        keyboard_text[0] = u'_';
        keyboard_shift = 0;
        keyboard_select_key(0);
        // The screen that the entry goes back to, on cancel as well as on start.
        previous_screen = SCREEN_MANUAL_COOKING;
        previous_page = PAGE_COOKING;
        screen_code = SCREEN_KEYBOARD;
        selected_item = 0;
        show_page(394, -1, 1);
    }
    // The result includes the "_" mark, so two typed letters read as three characters.
    static std::string typed() { return narrow(keyboard_text); }

    // Waits for a child that a save may have started, because the temporary root it works in is
    // destroyed right after this.
    void TearDown() override { hi::wait_for_save_child(); }

    TempRoot root;
    UiWorld world;
};

} // namespace

// Types short key sequences and compares text and cursor. The mark travels with the cursor inside
// the text: "ab" gives "Ab_", a left turns it into "A_b", and a backspace then removes the A and
// leaves "_b" with the cursor at 0.
TEST_F(KeyboardHandlers, EditingRules)
{
    struct Case {
        const char *what;
        std::string keys; // letters; < left, > right, # backspace, ~ delete after
        std::string want;
        std::uint8_t cursor;
    };
    // In the delete row "Abc_" becomes "A_bc" after two lefts, and the delete takes the b behind
    // the mark, which gives "A_c" with the cursor still at 1. The first letter comes out as a
    // capital and the following ones small, also after a space.
    const Case cases[] = {
        {"typing", "ab", "Ab_", 2},
        {"left then backspace", "ab<#", "_b", 0},
        {"backspace and left at position 0", "<#", "_", 0},
        {"delete after the cursor", "abc<<~", "A_c", 1},
        {"right at the end changes nothing", "a>", "A_", 1},
        {"a space", "a b", "A b_", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from an empty entry, since the text and the cursor are globals that
        // the case before has changed.
        open_name_entry();
        for (char k : c.keys) {
            switch (k) {
            case '<':
                press(kZoneLeft);
                break;
            case '>':
                press(kZoneRight);
                break;
            case '#':
                press(kZoneBackspace);
                break;
            case '~':
                press(kZoneDelete);
                break;
            case ' ':
                press(kZoneSpace);
                break;
            default:
                press(zone_of(k));
                break;
            }
        }
        EXPECT_EQ(typed(), c.want);
        // The cursor is the index of the mark in the text, so this also checks that the two have
        // not drifted apart.
        EXPECT_EQ(keyboard_shift, c.cursor);
    }
}

// The limit counts letters without the mark: 29 letters and the mark make 30 units.
TEST_F(KeyboardHandlers, NamesStopAt29CharactersAndTheMarkOnlyTakesNothing)
{
    open_name_entry();
    press(kZoneOk); // only the mark: nothing is taken
    EXPECT_EQ(screen_code, SCREEN_KEYBOARD);
    type(std::string(29, 'a'));
    EXPECT_EQ(text_length(keyboard_text), 30);
    press(zone_of('b')); // a 30th letter is ignored
    EXPECT_EQ(text_length(keyboard_text), 30);
    // Index 28 is the last of the 29 letters. It must still be the 'a', which shows that the extra
    // letter did not replace it.
    EXPECT_EQ(keyboard_text[28], u'a');
    press(kZoneLeft); // cursor moves and deletions still work
    press(kZoneBackspace);
    // One letter less leaves 28 letters and the mark, 29 units in all.
    EXPECT_EQ(text_length(keyboard_text), 29);
    EXPECT_EQ(keyboard_text_long, 1) << "longer than 20 units";
}

// The accent popup of a letter closes by itself after its time: the keys
// are all there again (the pass's preamble clears the key states first), and
// the next keyboard opened starts without a popup.
TEST_F(KeyboardHandlers, AnAccentPopupClosingByItselfLeavesEveryKeyInItsPlace)
{
    // Accents are offered only with a charset other than 0, so both the charset and the table
    // entry are set by hand. Entry 4 belongs to the E, as the A is key 0.
    current_charset = 1;
    // Three variants are in use, as the count says; the zeros only fill the remaining places.
    accent_table[4] = {3, {u'\u00E8', u'\u00E9', u'\u00C8', 0, 0, 0}};
    open_name_entry();
    type("EE");
    ASSERT_EQ(accent_count, 3) << "the second E offers its accents";
    ASSERT_EQ(accent_popup_shown, 1);
    // Stands for the popup's time having run out, so the next pass closes it.
    accent_popup_timer = 0;
    // Marks another key and so takes the highlight off the E. The closing popup has to put the
    // highlight back, which is checked after the loop.
    keyboard_mark_key(20); // the pass's preamble
    handle_keyboard();
    EXPECT_EQ(accent_popup_shown, 0);
    // A key shows its own number when it is at rest and 42 plus its number when highlighted. Any
    // other value would be the picture of another key left behind by the popup.
    for (int k = 1; k <= 40; ++k)
        EXPECT_TRUE(key_states[static_cast<std::size_t>(k)] == k || key_states[static_cast<std::size_t>(k)] == 42 + k)
            << "key " << k << " shows the picture of key " << int(key_states[static_cast<std::size_t>(k)]);
    EXPECT_EQ(key_states[4], 42 + 4) << "the E, touched last, highlighted";

    // Opens the popup again, so that the new entry below really has one to close.
    type("E");
    ASSERT_EQ(accent_count, 3);
    open_password_entry(237, SCREEN_MACHINE_DATA, 717);
    EXPECT_EQ(accent_count, 0) << "a new keyboard has no popup open";
    EXPECT_EQ(accent_popup_shown, 0);
    // Charset and accent table are globals; resetting them keeps this popup out of the tests that
    // run later.
    current_charset = 0;
    accent_table = {};
}

// The typed text stays readable in keyboard_text while the title shows one star for each character
// and the mark. Both must stop at the same limit, or the stars would no longer match the text.
TEST_F(KeyboardHandlers, PasswordsAreMirroredAndLimited)
{
    open_password_entry(237, SCREEN_SETTINGS, PAGE_SETTINGS_MENU);
    type("12ab");
    EXPECT_EQ(narrow(title_text), "****_");
    // Four characters and the mark.
    EXPECT_EQ(typed().size(), 5u);
    type(std::string(30, '7'));
    EXPECT_EQ(text_length(keyboard_text), KEYBOARD_PASSWORD_LIMIT);
    EXPECT_EQ(text_length(title_text), KEYBOARD_PASSWORD_LIMIT);
}

// Types a password into the settings and the configuration entry and checks where OK leads.
// Settings accepts levels 1 and 4, configuration levels 2 and 4, and level 4 gives technician
// access only through settings.
TEST_F(KeyboardHandlers, PasswordEntriesByLevel)
{
    // Not a real screen code: it marks the row where the test only requires that the keyboard has
    // been left.
    constexpr std::uint8_t kLeft = 0xFF;
    struct Case {
        const char *what;
        std::uint8_t opener;   // 40 settings, 41 configuration
        const char *typed;
        std::uint8_t screen;   // after OK (kLeft: the keyboard is left for the opener's return page)
        bool technician;
        std::uint8_t serial_mode;
    };
    // A right password for the configuration does not close the keyboard. It turns it into a
    // second entry, with keyboard_serial_mode at 1, so the screen code alone would not show that
    // it was accepted.
    const Case cases[] = {
        {"settings: the level-1 password", SCREEN_SETTINGS, "1111", SCREEN_SETTINGS, false, 0},
        {"settings: the level-4 password", SCREEN_SETTINGS, "4444", SCREEN_SETTINGS, true, 0},
        {"settings: wrong", SCREEN_SETTINGS, "9999", kLeft, false, 0},
        {"configuration: the level-2 password", SCREEN_CONFIGURATION, "2222", SCREEN_KEYBOARD, false, 1},
        {"configuration: the level-4 password", SCREEN_CONFIGURATION, "4444", SCREEN_KEYBOARD, false, 1},
        {"configuration: wrong", SCREEN_CONFIGURATION, "9999", SCREEN_CONFIGURATION, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a world of its own, hiding the fixture's, so technician access given by
        // one row does not carry over to the next. The idle limit is set again for it.
        UiWorld w;
        UiWorld::set_param(74, 30);
        open_password_entry(237, c.opener, c.opener == SCREEN_SETTINGS ? PAGE_SETTINGS_MENU : PAGE_CONFIGURATION);
        // Written after the entry is open, so that these known passwords are the ones compared,
        // whatever opening the entry put in the buffer.
        wide_copy(password_buffer, c.opener == SCREEN_SETTINGS ? u"1111" : u"2222");
        wide_copy(level4_password, u"4444");
        type(c.typed);
        press(kZoneOk);
        if (c.screen == kLeft)
            EXPECT_NE(screen_code, SCREEN_KEYBOARD);
        else
            EXPECT_EQ(screen_code, c.screen);
        EXPECT_EQ(cycle_flag(CF_TECHNICIAN_ACCESS), c.technician);
        EXPECT_EQ(keyboard_serial_mode, c.serial_mode);
        // Password mode has to end even where the keyboard stays open, or the next entry would be
        // shown as stars.
        EXPECT_EQ(keyboard_password_mode, 0);
        EXPECT_EQ(narrow(title_text).find('*'), std::string::npos) << "no password mirror left behind";
    }
}

// Walks through the three steps of a password change: step 1 takes the old password, step 2 the
// new one and step 3 its repetition. Each accepted OK moves the step on and changes the prompt.
TEST_F(KeyboardHandlers, PasswordChangeWithTwoDifferentTypingsChangesNothing)
{
    open_password_entry(383, SCREEN_SETTINGS_SUBMENU, PAGE_SETTINGS_MENU);
    password_change_step = 1;
    wide_copy(password_buffer, u"3333");
    type("3333");
    press(kZoneOk);
    ASSERT_EQ(screen_code, SCREEN_KEYBOARD);
    EXPECT_EQ(password_change_step, 2);
    EXPECT_EQ(narrow(keyboard_prompt), slot_text(384));
    type("5555");
    press(kZoneOk);
    EXPECT_EQ(password_change_step, 3);
    EXPECT_EQ(narrow(keyboard_prompt), slot_text(385));
    // Differs from the first typing in its last digit only, so a comparison that stopped early
    // would accept it.
    type("5556");
    press(kZoneOk);
    EXPECT_EQ(screen_code, SCREEN_PASSWORD_RESET_NOTE);
    EXPECT_EQ(narrow(text_slots[1]), slot_text(386));
    EXPECT_EQ(narrow(text_slots[2]), slot_text(388)) << "the two typings differ";
    // Answers the message, which ends the change and puts the step back to 0.
    press(0);
    EXPECT_EQ(password_change_step, 0);
}

// password_change_step is a global that the parameter entry shares. If a change abandoned half way
// left it above 1, a later parameter entry could take any text for a new password, so both the
// clearing and the check itself are tested.
TEST_F(KeyboardHandlers, AStalePasswordChangeNeverOpensAParameterForAnyText)
{
    // A password change reaches its new typings (step 2), then the cook
    // leaves with the held home key.
    open_password_entry(383, SCREEN_SETTINGS_SUBMENU, PAGE_SETTINGS_MENU);
    password_change_step = 1;
    wide_copy(password_buffer, u"3333");
    type("3333");
    press(kZoneOk);
    ASSERT_EQ(password_change_step, 2);
    board_key_repeat_code = BOARD_KEY_HOME;
    board_key_repeat_flags = BOARD_KEY_HOLD_EVENT;
    // The held home key is handled by the preamble that runs before the screen handlers, so the
    // keyboard handler is not called here.
    run_screen_preamble();
    hi::clear();
    EXPECT_EQ(password_change_step, 0);
    EXPECT_EQ(screen_code, SCREEN_HOME);
    // A protected parameter's entry: a wrong text is refused.
    open_password_entry(383, 83, 769);
    // Says that a parameter edit waits for this password. A refused text has to set it back to 0,
    // so that the edit cannot go on.
    param_edit_pending = 4;
    wide_copy(password_buffer, u"3333");
    type("1234");
    press(kZoneOk);
    EXPECT_EQ(param_edit_pending, 0);
    EXPECT_NE(screen_code, SCREEN_KEYBOARD);
    // Even with a change step left above 1 the parameter entry checks the text.
    open_password_entry(383, 83, 769);
    param_edit_pending = 4;
    // Set after the entry is open, as opening it could otherwise clear the stale step.
    password_change_step = 3;
    wide_copy(password_buffer, u"3333");
    type("1234");
    press(kZoneOk);
    EXPECT_EQ(keyboard_password_mode, 0);
    EXPECT_EQ(password_change_step, 0) << "the refused entry ends the stale change";
}

// Follows the lock question from the home page to the keyboard, the result message and back home.
// Parameter 141 holds the lock: 1 is locked, and only the right password sets it to 0.
TEST_F(KeyboardHandlers, PanelUnlockByThePasswordQuestion)
{
    struct Case {
        const char *typed;
        std::int16_t lock_after;
        int line;
    };
    const Case cases[] = {{"3333", 0, 396}, {"1234", 1, 395}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        UiWorld w;
        UiWorld::set_param(74, 30);
        UiWorld::set_param(141, 1);
        // Stands for the password that another entry may have in the buffer. The unlock borrows
        // the buffer for its own check and has to give this value back.
        wide_copy(password_buffer, u"0000");
        screen_code = SCREEN_HOME;
        show_home_page(HOME_ICON_NONE);
        show_password_prompt();
        ASSERT_EQ(screen_code, SCREEN_PASSWORD_PROMPT);
        EXPECT_EQ(previous_screen, SCREEN_HOME);
        press(0); // the first button: enter the password
        ASSERT_EQ(screen_code, SCREEN_KEYBOARD);
        EXPECT_EQ(panel_unlock_mode, 1);
        EXPECT_EQ(narrow(keyboard_prompt), slot_text(383));
        wide_copy(password_buffer, u"3333"); // what load_password(3) finds
        type(c.typed);
        press(kZoneOk);
        EXPECT_EQ(screen_code, SCREEN_PASSWORD_RESET_NOTE);
        EXPECT_EQ(param(141), c.lock_after);
        EXPECT_EQ(narrow(text_slots[1]), slot_text(394));
        EXPECT_EQ(narrow(text_slots[2]), slot_text(c.line));
        EXPECT_EQ(narrow(password_buffer), "0000") << "the password buffer given back";
        press(0);
        EXPECT_EQ(screen_code, SCREEN_HOME);
        EXPECT_EQ(panel_unlock_mode, 0);
    }
    // The second button: back to the home page, nothing asked.
    UiWorld w;
    UiWorld::set_param(141, 1);
    screen_code = SCREEN_HOME;
    show_home_page(HOME_ICON_NONE);
    show_password_prompt();
    // The second button declines, so no keyboard opens and the home page returns at once.
    press(1);
    EXPECT_EQ(screen_code, SCREEN_HOME);
}

// Start abandons the name being typed: the cooking page shows the recipe's stored name again and
// not "ab".
TEST_F(KeyboardHandlers, StartLeavesTheNameEntryOfTheCookingPage)
{
    wide_copy(working_recipe.recipe_name.data(), u"Roast");
    open_name_entry();
    type("ab");
    hi::start();
    // Start is a key and not a touched zone, so the handler is called directly instead of through
    // press().
    handle_keyboard();
    hi::clear();
    EXPECT_EQ(screen_code, SCREEN_MANUAL_COOKING);
    EXPECT_EQ(narrow(name_text), "Roast");
}

TEST_F(KeyboardHandlers, CancelReturnsWithoutTakingTheText)
{
    wide_copy(working_recipe.recipe_name.data(), u"Roast");
    // The displayed name starts equal to the stored one, as it would be on the cooking page.
    wide_copy(name_text, u"Roast");
    open_name_entry();
    type("xy");
    press(kZoneCancel);
    EXPECT_EQ(screen_code, SCREEN_MANUAL_COOKING);
    EXPECT_EQ(narrow(working_recipe.recipe_name.data()), "Roast");
}

TEST_F(KeyboardHandlers, AFullRecipeBookSaysSoAndStoresNothing)
{
    UiWorld::set_phase(1, UiWorld::make_phase(PHASE_CONVECTION, 180, 0, 20));
    // Setting the flag by hand is enough to make the insert refuse; no database has to be filled.
    user_db_full = 1;
    save_as_new = 1;
    open_name_entry();
    type("Soup");
    press(kZoneOk);
    // A full book is an expected answer and not a database error, so the stored flag and the error
    // code both stay at 0 and the cook gets a notice.
    EXPECT_EQ(recipe_stored, 0) << "a refused insert is not a stored recipe";
    EXPECT_EQ(recipe_db_error, 0) << "no database alarm for a full book";
    EXPECT_EQ(screen_code, SCREEN_CONFIRM);
    EXPECT_EQ(confirm_mode, 1) << "a notice";
    EXPECT_EQ(narrow(confirm_lines[0]), slot_text(415));
    EXPECT_EQ(narrow(confirm_lines[1]), slot_text(416));
    // The notice keeps the cooking page as the screen it came from, not the keyboard.
    EXPECT_EQ(previous_screen, SCREEN_MANUAL_COOKING);
}

// The service code works in an entry of another level: typed into the settings password, it puts
// the level-3 password back to the default in the settings file.
TEST_F(KeyboardHandlers, TheServiceCodeResetsTheUserPasswordFromAnyEntry)
{
    // The installation's service code (its settings file), typed into the
    // settings entry, which accepts levels 1 and 4 only.
    root.write_file("/etc/panel_settings", "default_password_3=3333\nservice_code=7777\n");
    // Differs from the default 3333, so the reset can be seen.
    save_password(3, u"5555");
    ASSERT_EQ(param_db_error, 0);
    open_password_entry(237, SCREEN_SETTINGS, PAGE_SETTINGS_MENU);
    // The entry itself accepts 1111, so 7777 can only succeed as the service code.
    wide_copy(password_buffer, u"1111");
    type("7777");
    press(kZoneOk);
    EXPECT_EQ(screen_code, SCREEN_PASSWORD_RESET_NOTE);
    EXPECT_EQ(narrow(text_slots[2]), slot_text(389));
    // Reads the stored level-3 password back into password_buffer, which until now held the
    // settings password.
    load_password(3);
    EXPECT_EQ(narrow(password_buffer), "3333") << "the level-3 password is its default again";
    // No service code in the settings: the same text is only a wrong password.
    root.write_file("/etc/panel_settings", "default_password_3=3333\n");
    open_password_entry(237, SCREEN_SETTINGS, PAGE_SETTINGS_MENU);
    wide_copy(password_buffer, u"1111");
    type("7777");
    press(kZoneOk);
    EXPECT_NE(screen_code, SCREEN_PASSWORD_RESET_NOTE);
}
