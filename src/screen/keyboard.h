// keyboard.h - the state that the on-screen keyboard pages show: the caption
// of every key in the layout and case of the current language, the look of
// every key (normal or highlighted) and the accent popup.
//
// The screen state machine decides what a key does and edits the typed text;
// this module only keeps the page variables of the keys in step. Accented
// letters come from the language database's accent table: whatever consumes a
// typed text must validate it after narrowing.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int KEYBOARD_KEYS = 43;
inline constexpr int KEYBOARD_CHARACTER_KEYS = 36;
inline constexpr int KEYBOARD_ACCENTS = 6;
inline constexpr int KEY_CURSOR_LEFT = 36;
inline constexpr int KEY_CURSOR_RIGHT = 37;
inline constexpr int KEY_BACKSPACE = 38;
inline constexpr int KEY_DELETE = 39;
inline constexpr int KEY_SPACE = 40;
inline constexpr int KEY_ENTER = 41;
inline constexpr int KEY_LANGUAGE_TEXT = 42;
// Accent entry states: i (0-5) normal, ACCENT_HIDDEN, ACCENT_HIGHLIGHTED + i.
inline constexpr std::uint8_t ACCENT_HIDDEN = 6;
inline constexpr std::uint8_t ACCENT_HIGHLIGHTED = 7;
inline constexpr std::uint8_t ACCENT_POPUP_TICKS = 20;

// The key state page variables (key_states) and the accent entry states
// (accent_states), one pointer a key or entry.
extern std::array<std::uint8_t *, KEYBOARD_KEYS> key_state_ptrs;
extern std::array<std::uint8_t *, KEYBOARD_ACCENTS> accent_state_ptrs;
// 100 ms ticks; the tick service counts it down, the keyboard page closes the popup at 0.
extern std::uint8_t accent_popup_timer;
// The letter keys show lower case (1 at start).
extern std::uint8_t keyboard_lower_case;
// The Latin layout is in use.
extern std::uint8_t keyboard_latin;

// The state byte of key n: normal and highlighted.
constexpr std::uint8_t key_normal_value(int n) { return n == KEY_ENTER ? 84 : n == KEY_LANGUAGE_TEXT ? 41 : static_cast<std::uint8_t>(n); }
constexpr std::uint8_t key_highlighted_value(int n)
{
    return n == KEY_ENTER ? 85 : n == KEY_LANGUAGE_TEXT ? 83 : static_cast<std::uint8_t>(42 + n);
}

// Every key normal, key n (0-42) highlighted, then the captions for
// keyboard_shift; n below 0 does nothing at all.
void keyboard_select_key(int n);
// Every key state 0, then key n's 1 when n is 1-42 and not 20 (on/off marks).
void keyboard_mark_key(int n);
// Every key normal; the popup entries below the accent count shown, the
// others hidden, entry n (0-5) highlighted.
void keyboard_highlight_accent(int n);
// Fills the popup with the accented variants of character key n (0-35) and
// starts its timer; the number of variants, 0 (nothing changed) without any.
int keyboard_fill_accents(int n);
// Sets the case and the layout and writes the captions.
void keyboard_write_captions(int shift);
