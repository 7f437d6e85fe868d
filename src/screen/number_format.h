// number_format.h - numbers and clock times into the text of a value object.
//
// The format (kind, decimals, field width, pad mode and the style bits plus
// sign, leading zeros, keep trailing zeros, thousands separator) is the page
// engine's current object's. A result that does not fit gives length 0: the
// object shows no text. Nothing is written past the 14-byte format buffer.
#pragma once

#include <array>
#include <cstdint>

// Format kinds: 0 decimal, 1 exponent, 2 hexadecimal, 3-9 clock times
// (3, 4, 6, 8 minutes; 5, 7, 9 seconds; 6-9 on a 12-hour clock).
enum : std::uint8_t {
    FORMAT_DECIMAL = 0,
    FORMAT_EXPONENT = 1,
    FORMAT_HEX = 2,
};

extern std::array<char, 14> format_buffer;
// The exponent of the last float or double read with kind 1 (read_variable).
extern std::int16_t format_exponent;

// Digits of an unsigned value in base 10 or 16, most significant first;
// more than 12 digits give the empty text. Returns the number of digits.
int number_to_text(std::uint32_t value, char *buffer, int base);
// Formats v of a variable type into format_buffer; returns its length.
int format_value(std::int32_t v, std::uint8_t variable_type);
