// keyboard_handlers.h - the keyboard page (screen 17), the panel-lock
// question (screen 82) and the message after a password action (screen 84).
//
// The keyboard edits keyboard_text with its cursor mark "_" at keyboard_shift
// and, on OK, hands the text to what its mode flags name: a recipe name, a
// level name, the serial number, or a password of one of the four levels.
// Whichever way the keyboard is left, its password modes end with it and
// password_buffer gets back what the entry found there, so no later entry
// inherits a half-finished password change or panel unlock.
#pragma once

#include "frame/wide_text.h"
#include "screens/level_pages.h"
#include "screens/recipe_lists.h"
#include "statemachine/recipe_book_handlers.h"

#include <cstdint>

// Limits of the typed text, counting the cursor mark.
inline constexpr int KEYBOARD_NAME_LIMIT = 30;
inline constexpr int KEYBOARD_SERIAL_LIMIT = 15;
inline constexpr int KEYBOARD_PASSWORD_LIMIT = 25;

inline constexpr std::int16_t PAGE_SETTINGS_MENU = 729;
inline constexpr std::int16_t PAGE_CONFIGURATION = 765;

// The last key zone (6-48) the keyboard used.
extern std::uint8_t keyboard_last_key;
// name_before_edit (statemachine/recipe_book_handlers.h): the text a page had
// before the keyboard changed it (the recipe name before a rename; the
// password buffer while a password entry runs).
// The first typing of a new password.
extern WideText new_password;
// 1 while name_before_edit holds the password buffer of a running entry.
extern std::uint8_t password_buffer_kept;

void handle_keyboard();          // screen 17
void handle_password_prompt();   // screen 82
void handle_password_message();  // screen 84

// The keyboard's password modes end and password_buffer is given back: on
// every way out of the keyboard (START, the home key, cancel, a failed reset).
void leave_keyboard_modes();
