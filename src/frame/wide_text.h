// wide_text.h - UTF-16 texts of the user interface and the 8-bit texts of
// databases, files and logs.
//
// Units and bytes convert one to one. The converting and joining helpers
// return one static buffer each, valid until the next call that uses it; the
// caller copies the result with wide_copy before calling again. Nothing here
// allocates. No helper reads more than 40 units of a source, so a text that
// fills 40 units without a terminator is handled whole.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int WIDE_TEXT_UNITS = 40;

// Storage for a text that receives a copy: 40 units and the terminator.
using WideText = std::array<char16_t, WIDE_TEXT_UNITS + 1>;

extern std::array<char16_t, 40> wide_buffer;
extern std::array<char, 40> narrow_buffer;
extern std::array<char16_t, 42> join_buffer;

const char16_t *to_wide(const char *text);
const char *to_narrow(const char16_t *text);
const char *to_narrow_padded(const char16_t *text, int width);
const char *narrow_padded(const char *text, int width);
// Units before the first 0 unit, at most 40.
std::int16_t wide_len(const char16_t *text);
const char16_t *wide_join_space(const char16_t *a, const char16_t *b);
const char16_t *wide_join(const char16_t *a, const char16_t *b);
char16_t *wide_copy(char16_t *destination, const char16_t *source);
char16_t *wide_ncopy(char16_t *destination, const char16_t *source, int n);
// 0 when equal (within 40 units), else below or above 0 as the first differing
// unit of a is below or above that of b (units compared unsigned).
std::int16_t wide_compare(const char16_t *a, const char16_t *b);
// The first place of pattern in text (both read up to 40 units); an empty
// pattern gives text itself, no occurrence gives null.
const char16_t *wide_find(const char16_t *text, const char16_t *pattern);
char16_t *wide_fill(char16_t *p, char16_t unit, int n);

// wide_copy into a WideText.
inline char16_t *wide_copy(WideText &destination, const char16_t *source)
{
    return wide_copy(destination.data(), source);
}
