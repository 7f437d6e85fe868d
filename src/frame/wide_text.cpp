// wide_text.cpp - copies, joins, comparisons and 8-bit conversions of WideText.
//
// The cut rule: a text of up to 39 characters is taken whole, a longer one is
// cut to its first 30, so a result never needs more than 40 units or bytes.
// A source may fill 40 units without a terminator (the language string table
// does, and so do the 40-unit name fields of the records): every reader stops
// after 40 units, the length, the comparison and the search included.
#include "frame/wide_text.h"

std::array<char16_t, 40> wide_buffer{};
std::array<char, 40> narrow_buffer{};
std::array<char16_t, 42> join_buffer{};

namespace {

template <typename Unit> int cut_length(const Unit *text)
{
    int n = 0;
    while (n < 40 && text[n] != 0)
        ++n;
    return n <= 39 ? n : 30;
}

template <typename Unit> const char *pad_into_narrow(const Unit *text, int width)
{
    if (width > 30)
        width = 30;
    if (width < 0)
        width = 0;
    const int n = cut_length(text);
    int len = 0;
    for (; len < n; ++len)
        narrow_buffer[len] = static_cast<char>(static_cast<unsigned>(text[len]) & 0xFF);
    while (len < width)
        narrow_buffer[len++] = ' ';
    narrow_buffer[len] = '\0';
    return narrow_buffer.data() + (len - width);
}

int join_into(const char16_t *a, const char16_t *b, bool space)
{
    int w = 0;
    if (a[0] != 0) {
        while (w < 40 && a[w] != 0) {
            join_buffer[w] = a[w];
            ++w;
        }
        if (space)
            join_buffer[w++] = u' ';
    }
    if (w <= 37)
        for (int i = 0; w < 40 && b[i] != 0; ++i)
            join_buffer[w++] = b[i];
    join_buffer[w] = 0;
    return w;
}

} // namespace

const char16_t *to_wide(const char *text)
{
    const int n = cut_length(text);
    for (int i = 0; i < n; ++i)
        wide_buffer[i] = static_cast<unsigned char>(text[i]);
    wide_buffer[n] = 0;
    return wide_buffer.data();
}

const char *to_narrow(const char16_t *text)
{
    const int n = cut_length(text);
    for (int i = 0; i < n; ++i)
        narrow_buffer[i] = static_cast<char>(text[i] & 0xFF);
    narrow_buffer[n] = '\0';
    return narrow_buffer.data();
}

const char *to_narrow_padded(const char16_t *text, int width) { return pad_into_narrow(text, width); }

const char *narrow_padded(const char *text, int width)
{
    return pad_into_narrow(reinterpret_cast<const unsigned char *>(text), width);
}

std::int16_t wide_len(const char16_t *text)
{
    std::int16_t n = 0;
    while (n < WIDE_TEXT_UNITS && text[n] != 0)
        ++n;
    return n;
}

const char16_t *wide_join_space(const char16_t *a, const char16_t *b)
{
    join_into(a, b, true);
    return join_buffer.data();
}

const char16_t *wide_join(const char16_t *a, const char16_t *b)
{
    join_into(a, b, false);
    return join_buffer.data();
}

char16_t *wide_copy(char16_t *destination, const char16_t *source)
{
    int i = 0;
    for (; i < 40 && source[i] != 0; ++i)
        destination[i] = source[i];
    destination[i] = 0;
    return destination;
}

char16_t *wide_ncopy(char16_t *destination, const char16_t *source, int n)
{
    int i = 0;
    for (; i < n && source[i] != 0; ++i)
        destination[i] = source[i];
    for (; i < n; ++i)
        destination[i] = 0;
    return destination;
}

// Units compare as unsigned values. The difference is returned while it fits a
// signed 16-bit number; a wider one (U+8BF7 against "A") gives its sign only,
// so the order never flips. Two texts that agree in 40 units are equal.
std::int16_t wide_compare(const char16_t *a, const char16_t *b)
{
    int i = 0;
    while (i < WIDE_TEXT_UNITS && a[i] != 0 && a[i] == b[i])
        ++i;
    if (i == WIDE_TEXT_UNITS)
        return 0;
    const int diff = static_cast<int>(a[i]) - static_cast<int>(b[i]);
    if (diff > 0x7fff)
        return 0x7fff;
    if (diff < -0x7fff)
        return -0x7fff;
    return static_cast<std::int16_t>(diff);
}

const char16_t *wide_find(const char16_t *text, const char16_t *pattern)
{
    const int text_len = wide_len(text);
    const int pattern_len = wide_len(pattern);
    if (pattern_len == 0)
        return text;
    for (int start = 0; start + pattern_len <= text_len; ++start) {
        int i = 0;
        while (i < pattern_len && text[start + i] == pattern[i])
            ++i;
        if (i == pattern_len)
            return text + start;
    }
    return nullptr;
}

char16_t *wide_fill(char16_t *p, char16_t unit, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] = unit;
    return p;
}
