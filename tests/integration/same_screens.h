// same_screens.h - the panel's own pages drawn in the test's process, in the
// language a scenario switched main to, by the same builders and handlers.
//
// A scenario compares main's presented frame with these pages region by
// region (ReferenceScreen::differing): equal pixels mean that main shows
// the page in that language. Each call leaves the page in the back buffer.
#pragma once

#include "screen_check.h"

#include <string>

struct SamePoint {
    int x, y;
};
struct SameRegion {
    int x1, y1, x2, y2;
};

class SameScreens {
public:
    // Language n (an index of the language list) chosen on the language page.
    void language(int n);
    // The first row of the language page while language `current` is chosen.
    int first_language_shown(int current);
    void machine_data();
    void home();
    // The keyboard that the machine data page's first row opens.
    void password_keyboard();
    // The keyboard of a new recipe's name from the recipe menu; the point of
    // the menu's row that opens it.
    SamePoint name_keyboard();
    // "latin", "cyrillic" or "greek": the script of the keyboard's letters.
    std::string keyboard_script() const;
    // The first letter key with accents in this language, -1 for none.
    int accented_letter() const;
    // The letter typed once on the name keyboard and touched again: its
    // accent popup; the point of its key.
    SamePoint open_accents(int letter);
    // The popup offers the accents of the language for that key.
    bool accents_are_the_languages(int letter) const;
    // The accent popup's entries (below the text field).
    static SameRegion accent_popup();
    // The popup closed by itself (its time run out): the keyboard again.
    void close_accents();

private:
    ReferenceScreen reference_;
};
