// password_entry.h - opens the keyboard page for a password.
//
// The keyboard page (screen 17, page 394) types every text of the panel; its
// mode flags tell the keyboard handler what the text is for. A password entry
// starts from an empty text with the cursor mark alone, shows "*" for every
// typed character and returns to the screen and page given when it ends.
#pragma once

#include <cstdint>

inline constexpr std::int16_t PAGE_KEYBOARD = 394;

// The keyboard page's state kept by the screen state machine: the cursor
// position (passed to the caption writer as the shift), the flags that force
// the Latin layout in upper or lower case, and the entries of the open accent
// popup (0 closed).
extern std::uint8_t keyboard_shift;
extern std::uint8_t keyboard_force_upper;
extern std::uint8_t keyboard_force_lower;
extern std::uint8_t accent_count;

// Mode flags of the keyboard page (set by the opener, cleared by the handler).
extern std::uint8_t keyboard_password_mode;
extern std::uint8_t keyboard_serial_mode;
extern std::uint8_t password_change_step; // 0 none, 1 old, 2 new, 3 repeated
extern std::uint8_t panel_unlock_mode;
extern std::uint8_t level_naming;
extern std::int16_t param_edit_pending;   // row + 1 of a parameter waiting for the password

// Prepares and shows the keyboard page for a password with the prompt text
// `prompt_text`; a correct password leads to (return_screen, return_page).
void open_password_entry(int prompt_text, std::uint8_t return_screen, std::int16_t return_page);
