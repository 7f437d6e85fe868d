// keyboard.cpp - key states, captions by layout and case, and the accent popup.
//
// The layout follows the current language's index in the language list (8
// and 12 Cyrillic, 11 Greek, any other Latin); a forced case always writes
// the Latin layout. Captions are one character and a terminator.
#include "screen/keyboard.h"

#include "data/language_tables.h"
#include "frame/wide_text.h"
#include "screen/page_vars.h"
#include "statemachine/password_entry.h"

namespace {

// Entry i holds the address of element i, so the array passed in must outlive the result; taking
// it by reference is what keeps the addresses on the caller's storage.
template <std::size_t N, typename T> std::array<T *, N> pointers_to(std::array<T, N> &storage)
{
    std::array<T *, N> p{};
    for (std::size_t i = 0; i < N; ++i)
        p[i] = &storage[i];
    return p;
}

enum class Layout { latin, cyrillic, greek };

void set_caption(int key, char16_t unit)
{
    WideText &caption = key_captions[static_cast<std::size_t>(key)];
    // Clearing the whole text first removes what a longer caption left behind and puts the
    // terminator after the single unit.
    caption = {};
    caption[0] = unit;
}

// Maps a key index to its unit: letters first, then digits from key 26 (Latin, Greek) or 32
// (Cyrillic). Each base already has the first key of its run subtracted, so k is added unchanged.
char16_t character_caption(Layout layout, int k, bool lower)
{
    switch (layout) {
    case Layout::latin:
        if (k <= 25)
            return static_cast<char16_t>((lower ? u'a' : u'A') + k);
        return static_cast<char16_t>(u'0' + (k - 26));
    case Layout::cyrillic:
        if (k <= 25)
            return static_cast<char16_t>((lower ? 0x0430 : 0x0410) + k);
        // Keys 26-28 take the last three letters of the alphabet ahead of the signs on 29-31:
        // upper case 0x0413 + 26 = 0x042D, while key 29 gives 0x040D + 29 = 0x042A.
        if (k <= 28)
            return static_cast<char16_t>((lower ? 0x0433 : 0x0413) + k);
        if (k <= 31)
            return static_cast<char16_t>((lower ? 0x042D : 0x040D) + k);
        return static_cast<char16_t>(u'0' + (k - 32));
    case Layout::greek:
        // The layout skips the code point between rho and sigma.
        if (k <= 16)
            return static_cast<char16_t>((lower ? 0x03B1 : 0x0391) + k);
        if (k <= 23)
            return static_cast<char16_t>((lower ? 0x03B2 : 0x0392) + k);
        // Greek has 24 letters, so keys 24 and 25 get an empty caption and the digits still start
        // at key 26 as in Latin.
        if (k <= 25)
            return 0;
        return static_cast<char16_t>(u'0' + (k - 26));
    }
    return 0;
}

void set_all_keys_normal()
{
    for (int k = 0; k < KEYBOARD_KEYS; ++k)
        *key_state_ptrs[static_cast<std::size_t>(k)] = key_normal_value(k);
}

} // namespace

// Key states are written through these pointers, so changing an entry redirects the writes for
// that key.
std::array<std::uint8_t *, KEYBOARD_KEYS> key_state_ptrs = pointers_to(key_states);
std::array<std::uint8_t *, KEYBOARD_ACCENTS> accent_state_ptrs = pointers_to(accent_states);
std::uint8_t accent_popup_timer = 0;
std::uint8_t keyboard_lower_case = 1;
std::uint8_t keyboard_latin = 0;

// A negative n changes nothing; an n past the last key removes the highlight and still refreshes
// the captions.
void keyboard_select_key(int n)
{
    if (n < 0)
        return;
    set_all_keys_normal();
    if (n < KEYBOARD_KEYS)
        *key_state_ptrs[static_cast<std::size_t>(n)] = key_highlighted_value(n);
    keyboard_write_captions(keyboard_shift);
}

void keyboard_mark_key(int n)
{
    for (std::uint8_t *state : key_state_ptrs)
        *state = 0;
    // Keys 0 and 20 are never marked: either one, like an n out of range, just leaves every state
    // at 0.
    if (n >= 1 && n < KEYBOARD_KEYS && n != 20)
        *key_state_ptrs[static_cast<std::size_t>(n)] = 1;
}

void keyboard_highlight_accent(int n)
{
    set_all_keys_normal();
    // Every state is rewritten before the highlight is added, so repeated calls move the highlight
    // instead of adding it twice.
    for (int i = 0; i < KEYBOARD_ACCENTS; ++i)
        *accent_state_ptrs[static_cast<std::size_t>(i)] = i < accent_count ? static_cast<std::uint8_t>(i) : ACCENT_HIDDEN;
    if (n >= 0 && n < KEYBOARD_ACCENTS)
        *accent_state_ptrs[static_cast<std::size_t>(n)] += ACCENT_HIGHLIGHTED;
}

// Returns the number of variants offered. On 0 the texts, states and timer keep their earlier
// values; the count is returned, not stored in accent_count, which keyboard_highlight_accent
// reads.
int keyboard_fill_accents(int n)
{
    if (current_charset == 0 || n < 0 || n >= KEYBOARD_CHARACTER_KEYS)
        return 0;
    const AccentEntry &entry = accent_table[static_cast<std::size_t>(n)];
    const int count = entry.count > KEYBOARD_ACCENTS ? KEYBOARD_ACCENTS : entry.count;
    if (count == 0)
        return 0;
    for (int i = 0; i < KEYBOARD_ACCENTS; ++i) {
        WideText &text = accent_texts[static_cast<std::size_t>(i)];
        text = {};
        if (i < count) {
            text[0] = entry.variants[static_cast<std::size_t>(i)];
            *accent_state_ptrs[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
        } else {
            *accent_state_ptrs[static_cast<std::size_t>(i)] = ACCENT_HIDDEN;
        }
    }
    accent_popup_timer = ACCENT_POPUP_TICKS;
    return count;
}

void keyboard_write_captions(int shift)
{
    keyboard_cyrillic = keyboard_latin == 0 ? 1 : 0;
    // Read before the branches below overwrite the case, since they compare against what the
    // captions show now.
    const bool was_lower = keyboard_lower_case != 0;
    bool write = true;
    const bool forced = keyboard_force_upper != 0 || keyboard_force_lower != 0;
    // Upper case wins when both force flags are set. A forced case already on show is skipped only
    // if the layout is Latin too; after Cyrillic or Greek captions keyboard_latin is 0 and they
    // are rewritten.
    if (keyboard_force_upper) {
        keyboard_lower_case = 0;
        write = was_lower || keyboard_latin == 0;
    } else if (keyboard_force_lower) {
        keyboard_lower_case = 1;
        write = !was_lower || keyboard_latin == 0;
    } else if (shift != 0) {
        // A non-zero shift means lower case and returns early when that is already set; zero means
        // upper case and always rewrites.
        write = !was_lower;
        if (write)
            keyboard_lower_case = 1;
    } else {
        keyboard_lower_case = 0;
    }
    if (!write)
        return;

    Layout layout = Layout::latin;
    if (!forced && (current_language == 8 || current_language == 12))
        layout = Layout::cyrillic;
    else if (!forced && current_language == 11)
        layout = Layout::greek;
    keyboard_latin = layout == Layout::latin ? 1 : 0;
    keyboard_cyrillic = layout == Layout::cyrillic ? 1 : 0;

    const bool lower = keyboard_lower_case != 0;
    for (int k = 0; k < KEYBOARD_CHARACTER_KEYS; ++k)
        set_caption(k, character_caption(layout, k, lower));
    // Indexed by distance from KEY_CURSOR_LEFT, so the order here must follow the key constants up
    // to KEY_ENTER.
    static constexpr const char *kSymbolKeys[] = {"\x8f", "\x90", "<<", "canc", "SPACE", "ESC"};
    for (int k = KEY_CURSOR_LEFT; k <= KEY_ENTER; ++k)
        wide_copy(key_captions[static_cast<std::size_t>(k)], to_wide(kSymbolKeys[k - KEY_CURSOR_LEFT]));
    wide_copy(key_captions[KEY_LANGUAGE_TEXT], string_table[431].data());
}
