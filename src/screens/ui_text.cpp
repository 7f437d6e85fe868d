// ui_text.cpp - captions of the current language for the page builders.
#include "screens/ui_text.h"

#include "data/language_tables.h"
#include "frame/wide_text.h"

namespace {
// A lone terminator, handed out for a slot outside the table so that callers can copy or compare
// the result like any other caption.
constexpr char16_t kEmpty[1] = {0};
}

const char16_t *language_text(int n)
{
    if (n < 0 || static_cast<std::size_t>(n) >= string_table.size())
        return kEmpty;
    return string_table[static_cast<std::size_t>(n)].data();
}

void set_language_text(WideText &dest, int n) { wide_copy(dest, language_text(n)); }

void clear_text(WideText &dest) { dest.fill(0); }

int text_length(const WideText &text)
{
    int n = 0;
    // The limit is tested before the unit is read, so a text that fills all its units still ends
    // the loop.
    while (n < WIDE_TEXT_UNITS && text[static_cast<std::size_t>(n)] != 0)
        ++n;
    return n;
}
