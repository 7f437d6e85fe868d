// ui_text.h - captions of the current language for the page builders.
//
// A caption is named by its slot in string_table. A slot outside the table
// reads as an empty text, so a wrong number can never read past it.
#pragma once

#include "frame/wide_text.h"

#include <cstdint>

// Slot n of the current language's string table.
const char16_t *language_text(int n);
// dest := slot n.
void set_language_text(WideText &dest, int n);
// dest := the empty text.
void clear_text(WideText &dest);
// Units before the terminator, at most 40.
int text_length(const WideText &text);
