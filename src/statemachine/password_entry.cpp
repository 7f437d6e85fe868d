// password_entry.cpp - the keyboard page prepared for a password.
#include "statemachine/password_entry.h"

#include "frame/input_devices.h"
#include "screen/keyboard.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screens/ui_text.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

// Holds the state and mode flags of the keyboard page and prepares them for a password: what an
// earlier use left is wiped, texts and return target are set, then the page is shown.
std::uint8_t keyboard_shift = 0;
std::uint8_t keyboard_force_upper = 0;
std::uint8_t keyboard_force_lower = 0;
std::uint8_t accent_count = 0;
std::uint8_t keyboard_password_mode = 0;
std::uint8_t keyboard_serial_mode = 0;
std::uint8_t password_change_step = 0;
std::uint8_t panel_unlock_mode = 0;
std::uint8_t level_naming = 0;
std::int16_t param_edit_pending = 0;

namespace {
constexpr char16_t kCursor = u'_';
} // namespace

void open_password_entry(int prompt_text, std::uint8_t return_screen, std::int16_t return_page)
{
    // These flags are globals that outlive a visit to the keyboard, so the other uses are switched
    // off before password mode goes on.
    keyboard_serial_mode = 0;
    panel_unlock_mode = 0;
    level_naming = 0;
    param_edit_pending = 0;
    password_change_step = 0;
    save_as_new = 0;
    new_recipe_naming = 0;
    recipe_stored = 0;
    keyboard_password_mode = 1;

    // The buffers are emptied before the cursor mark goes into slot 0; the other order would erase
    // it.
    clear_text(keyboard_text);
    clear_text(title_text);
    keyboard_text[0] = kCursor;
    title_text[0] = kCursor;
    keyboard_shift = 0;
    keyboard_text_long = 2;
    accent_popup_shown = 0;
    accent_count = 0;
    keyboard_select_key(0);
    set_language_text(keyboard_prompt, prompt_text);
    selected_item = 0;

    // The return pair comes from the caller, not from the current page.
    previous_screen = return_screen;
    previous_page = return_page;
    screen_code = SCREEN_KEYBOARD;
    show_page(PAGE_KEYBOARD, -1, 1);
    redraw_request = 1;
    touch_flags |= INPUT_CONSUMED | INPUT_KEYBOARD_PAGE;
}
