// same_screens.cpp - pages drawn here by the panel's builders and handlers.
#include "same_screens.h"

#include "data/language_tables.h"
#include "frame/input_devices.h"
#include "screen/keyboard.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/screen_kit.h"
#include "screens/home_page.h"
#include "screens/recipe_lists.h"
#include "screens/settings_pages.h"
#include "statemachine/password_entry.h"
#include "statemachine/screen_dispatch.h"
#include "statemachine/screen_machine.h"

namespace {

// One pass of the handler of screen_code with a touch of `zone`.
void press(std::uint16_t zone)
{
    // The keyboard-page bit is carried over from the earlier pass; the event and active bits are
    // set anew for this one.
    touch_flags = static_cast<std::uint8_t>((touch_flags & INPUT_KEYBOARD_PAGE) | INPUT_EVENT | INPUT_ACTIVE);
    touch_zone = zone;
    button_code = zone;
    (void)dispatch_screen(screen_code);
    // The touch is taken back after its pass, so a later dispatch without a press, as in
    // close_accents, finds no finger.
    touch_flags &= INPUT_KEYBOARD_PAGE;
    touch_zone = TOUCH_NO_FINGER;
    button_code = BUTTON_NONE;
    touch_latch = 0;
}

SamePoint zone_centre(int zone)
{
    // page_zones follows the page on show, so callers take the centre before the press that
    // changes the page.
    const PageTouchZone &z = page_zones[static_cast<std::size_t>(zone)];
    return {(z.x1 + z.x2) / 2, (z.y1 + z.y2) / 2};
}

// Letter k is touch zone 6 + k: letter 0 is zone 6, letter 35 zone 41.
constexpr int kFirstKeyZone = 6;

} // namespace

void SameScreens::language(int n)
{
    // Chosen as main chooses it: the language page's handler takes the
    // cursor's language with the confirm key.
    screen_code = SCREEN_LANGUAGES;
    show_languages();
    // Set after the page is drawn and before the dispatch, so the confirm key finds row n under
    // the cursor.
    paged_list.cursor = static_cast<std::int16_t>(n);
    key_code = 1;
    key_flags = INPUT_EVENT | INPUT_ACTIVE;
    (void)dispatch_screen(screen_code);
    key_code = 0;
    key_flags = 0;
}

int SameScreens::first_language_shown(int current)
{
    // The language is swapped just for the drawing; paged_list.first keeps the row which that
    // drawing chose.
    const std::uint16_t kept = current_language;
    current_language = static_cast<std::uint16_t>(current);
    show_languages();
    current_language = kept;
    return paged_list.first;
}

void SameScreens::machine_data() { show_machine_data(); }

void SameScreens::home() { show_home_page(HOME_ICON_NONE); }

void SameScreens::password_keyboard()
{
    show_machine_data();
    press(0);
}

SamePoint SameScreens::name_keyboard()
{
    show_recipe_menu();
    const SamePoint row = zone_centre(1);
    press(1);
    return row;
}

std::string SameScreens::keyboard_script() const
{
    // The first key's letter decides by its code, in either case: the Latin, Cyrillic and Greek
    // capital A look alike but are 0x41, 0x0410 and 0x0391.
    const char16_t a = key_captions[0][0];
    if (a == u'A' || a == u'a')
        return "latin";
    if (a == 0x0410 || a == 0x0430)
        return "cyrillic";
    if (a == 0x0391 || a == 0x03B1)
        return "greek";
    return "other";
}

int SameScreens::accented_letter() const
{
    if (current_charset == 0)
        return -1;
    // A key with a single variant is passed over; more than one is needed.
    for (int k = 0; k < 36; ++k)
        if (accent_table[static_cast<std::size_t>(k)].count > 1)
            return k;
    return -1;
}

SamePoint SameScreens::open_accents(int letter)
{
    // For letter 4 this is zone 10, pressed twice: the first press types it, the second opens the
    // popup.
    const auto zone = static_cast<std::uint16_t>(kFirstKeyZone + letter);
    const SamePoint key = zone_centre(zone);
    press(zone);
    press(zone);
    return key;
}

bool SameScreens::accents_are_the_languages(int letter) const
{
    // The popup must be open with the same number of entries before they are compared in order,
    // each by its first character.
    const AccentEntry &e = accent_table[static_cast<std::size_t>(letter)];
    if (accent_popup_shown != 1 || accent_count != e.count)
        return false;
    for (int i = 0; i < e.count; ++i)
        if (accent_texts[static_cast<std::size_t>(i)][0] != e.variants[static_cast<std::size_t>(i)])
            return false;
    return true;
}

SameRegion SameScreens::accent_popup() { return {175, 100, 624, 178}; }

void SameScreens::close_accents()
{
    // With the time at zero and no touch set, the dispatch below closes the popup.
    accent_popup_timer = 0;
    keyboard_mark_key(20); // as the preamble of every pass does
    (void)dispatch_screen(screen_code);
}
