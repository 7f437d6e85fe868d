// number_format.cpp - numbers and clock times into value texts.
//
// The text is built in a local buffer of twice the size any step may reach
// and copied into format_buffer only when it fits the 12 characters the
// format allows; anything longer gives length 0, and so do 12 decimals or
// more, before any padding.
#include "screen/number_format.h"

#include "screen/page_engine.h"

#include <algorithm>
#include <cstring>
#include <string_view>

// Turns integers and clock counts into the text of a value object and leaves it in format_buffer.
// format_value clamps the value to its type, builds digits in a local Text, then adds decimals,
// separators, sign, exponent and padding in that order, as current_object asks. Its exits all go
// through finish or nothing, so the buffer is terminated and agrees with the returned length. For
// the exponent kind read_variable must have run just before, since it leaves the power of ten in
// format_exponent.
std::array<char, 14> format_buffer{};
std::int16_t format_exponent = 0;

namespace {

constexpr int kMaxChars = 12;

// A small fixed text with bounded appends.
struct Text {
    // Holds up to 31 characters and the terminator. append and insert drop what goes beyond that
    // without telling the caller, so lengths are compared with kMaxChars afterwards.
    char c[32]{};
    int n = 0;
    void append(std::string_view s)
    {
        for (char ch : s)
            if (n < 31)
                c[n++] = ch;
        c[n] = 0;
    }
    // Shifts the tail, from at onwards, one place to the right; at equal to n appends. A position
    // outside 0 to n leaves the text as it was.
    void insert(int at, char ch)
    {
        if (n >= 31 || at < 0 || at > n)
            return;
        std::memmove(c + at + 1, c + at, static_cast<std::size_t>(n - at));
        c[at] = ch;
        c[++n] = 0;
    }
};

int finish(const Text &t)
{
    if (t.n > kMaxChars) {
        format_buffer[0] = 0;
        return 0;
    }
    std::memcpy(format_buffer.data(), t.c, static_cast<std::size_t>(t.n));
    format_buffer[static_cast<std::size_t>(t.n)] = 0;
    return t.n;
}

int nothing()
{
    format_buffer[0] = 0;
    return 0;
}

// v must be 0 to 99; 7 gives 07.
void two_digits(Text &t, int v)
{
    const char d[3] = {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10), 0};
    t.append(d);
}

} // namespace

// Collects the digits from the lowest up and then reverses them; the do loop gives 0 its one
// digit. The caller's buffer needs room for 11 characters, since 32 bits take up to 10 decimal
// digits and the terminator.
int number_to_text(std::uint32_t value, char *buffer, int base)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (base != 10 && base != 16)
        base = 10;
    char reversed[33];
    int n = 0;
    do {
        reversed[n++] = kDigits[value % static_cast<std::uint32_t>(base)];
        value /= static_cast<std::uint32_t>(base);
    } while (value != 0 && n < 32);
    if (n > kMaxChars) {
        buffer[0] = 0;
        return 0;
    }
    for (int i = 0; i < n; ++i)
        buffer[i] = reversed[n - 1 - i];
    buffer[n] = 0;
    return n;
}

int format_value(std::int32_t v, std::uint8_t variable_type)
{
    const PageObject &o = current_object;
    const int kind = o.format_kind;
    const bool time = kind >= 3 && kind <= 9;
    const bool exact_kind = kind == FORMAT_DECIMAL || kind == FORMAT_EXPONENT;

    // 1. Clamp by type; a negative value of a signed type sets the minus flag.
    switch (variable_type) {
    case VAR_BOOL:
    case VAR_U8:
        v = std::clamp<std::int32_t>(v, 0, 255);
        break;
    case VAR_S8:
        v = std::clamp<std::int32_t>(v, -128, 127);
        break;
    case VAR_U16:
        v = std::clamp<std::int32_t>(v, 0, 65535);
        break;
    case VAR_S16:
        v = std::clamp<std::int32_t>(v, -32768, 32767);
        break;
    default:
        break;
    }
    const bool signed_type = variable_type == VAR_S8 || variable_type == VAR_S16 || variable_type == VAR_S32 ||
                             variable_type == VAR_FLOAT || variable_type == VAR_DOUBLE;
    bool minus = signed_type && v < 0;

    // 2. What each kind allows.
    const int decimals = exact_kind ? o.decimals : 0;
    bool plus = (o.style & STYLE_PLUS_SIGN) != 0;
    if (!exact_kind)
        minus = plus = false;
    const bool leading_zeros = (o.style & STYLE_LEADING_ZEROS) && o.pad_mode == 2;
    const bool strip_zeros = exact_kind && !(o.style & STYLE_KEEP_ZEROS) && variable_type != VAR_BOOL;
    const bool thousands = (o.style & STYLE_THOUSANDS) && (kind == FORMAT_DECIMAL || kind == FORMAT_HEX);
    const int width = o.field_width;

    // 3. The digits.
    Text t;
    char digits[16];
    if (exact_kind) {
        // Subtracting from unsigned zero also works for -2147483648, which has no positive int32
        // counterpart. For an unsigned type a negative v is just the bit pattern of a large value:
        // -294967296 of a VAR_U32 prints as 4000000000.
        const std::uint32_t magnitude = signed_type && v < 0 ? 0u - static_cast<std::uint32_t>(v)
                                                             : static_cast<std::uint32_t>(v);
        number_to_text(magnitude, digits, 10);
        t.append(digits);
    } else if (kind == FORMAT_HEX) {
        number_to_text(static_cast<std::uint32_t>(v), digits, 16);
        t.append(digits);
        if (v < 0) {
            int skip = 0;
            // Sign-extension digits are cut until one place of the field is left for the h. With
            // width 4, -1 goes from FFFFFFFF to FFF and ends as FFFh. The cut stops at the first
            // digit that is not F and leaves at least one digit.
            while (t.n - skip > 1 && t.c[skip] == 'F' && t.n - skip >= width)
                ++skip;
            Text cut;
            cut.append(std::string_view(t.c + skip, static_cast<std::size_t>(t.n - skip)));
            t = cut;
        }
    } else if (time) {
        const bool seconds = kind == 5 || kind == 7 || kind == 9;
        const std::int32_t modulus = seconds ? 360000 : 6000;
        // Wraps into 0 to modulus - 1 for negative counts too, where % alone would give a negative
        // remainder: -1 minute becomes 5999, shown as 99:59.
        const std::int32_t count = ((v % modulus) + modulus) % modulus;
        int hours, minutes, secs = 0;
        if (seconds) {
            hours = count / 3600;
            minutes = count / 60 % 60;
            secs = count % 60;
        } else {
            hours = count / 60;
            minutes = count % 60;
        }
        const bool twelve = kind >= 6;
        // Must be taken before hours is reduced to the 12-hour range. Minute count 1439 is 23:59,
        // so pm is true and the hour shown is 11; hour 0 shows as 12 with am.
        const bool pm = hours % 24 >= 12;
        if (twelve) {
            hours %= 12;
            if (hours == 0)
                hours = 12;
        }
        if (leading_zeros && hours < 10)
            t.append("0");
        number_to_text(static_cast<std::uint32_t>(hours), digits, 10);
        t.append(digits);
        t.append(":");
        two_digits(t, minutes);
        if (seconds) {
            t.append(":");
            two_digits(t, secs);
        }
        if (kind == 6 || kind == 7)
            t.append(pm ? "pm" : "am");
        else if (kind == 8 || kind == 9)
            t.append(pm ? "PM" : "AM");
    } else {
        return nothing();
    }

    // 4. Decimals: at least one integer digit, trailing zeros of the fraction
    // removed (the first fraction digit stays), the decimal comma.
    int integer_digits = t.n;
    if (decimals > 0) {
        // Padded to decimals + 1 digits the text can only be longer than the
        // format allows: nothing is built (a script's byte may say 255).
        if (decimals >= kMaxChars)
            return nothing();
        // Guarantees an integer digit in front of the comma: 5 with 2 decimals becomes 005 and
        // then 0,05.
        while (t.n < decimals + 1)
            t.insert(0, '0');
        if (t.n > kMaxChars)
            return nothing();
        if (strip_zeros) {
            int removed = 0;
            // 12300 with 3 decimals loses two zeros and becomes 123. One fraction digit is left,
            // so integer_digits is 3 - (3 - 2) = 2 and the text becomes 12,3.
            while (removed < decimals - 1 && t.n > 0 && t.c[t.n - 1] == '0') {
                t.c[--t.n] = 0;
                ++removed;
            }
            integer_digits = t.n - (decimals - removed);
        } else {
            integer_digits = t.n - decimals;
        }
        if (t.n > 11)
            return nothing();
        t.insert(integer_digits, ',');
    } else if (kind == FORMAT_HEX) {
        integer_digits = t.n;
    }

    // 5. Thousands separators among the integer digits.
    if (thousands) {
        // Works from the right, so an insertion does not move the places still to come: 1234567
        // gets a point at 4, then at 1, and reads 1.234.567.
        for (int at = integer_digits - 3; at > 0; at -= 3)
            t.insert(at, '.');
        if (t.n > 11)
            return nothing();
    }
    if (kind == FORMAT_HEX)
        t.append("h");

    // 6. The sign.
    if (minus || plus) {
        if (t.n > kMaxChars)
            return nothing();
        t.insert(0, minus ? '-' : '+');
    }

    // 7. The exponent.
    if (kind == FORMAT_EXPONENT) {
        if (t.n > 9)
            return nothing();
        const int e = format_exponent;
        t.append(e < 0 ? "E-" : "E+");
        const int magnitude = e < 0 ? -e : e;
        if (magnitude < 10)
            t.append("0");
        number_to_text(static_cast<std::uint32_t>(magnitude), digits, 10);
        t.append(digits);
    }

    // 8. The field.
    if (width == 0)
        return finish(t);
    if (width > kMaxChars)
        return nothing();
    // A text wider than its field is replaced by a full row of dashes, so no cut-off number can be
    // mistaken for a value.
    if (t.n > width) {
        Text dashes;
        for (int i = 0; i < width; ++i)
            dashes.append("-");
        return finish(dashes);
    }
    const int free = width - t.n;
    // Zeros go behind the sign: -5 in width 4 becomes -005. Clock times are left out because their
    // hour already got its zero above.
    if (leading_zeros && !time) {
        const int at = (minus || plus) ? 1 : 0;
        for (int i = 0; i < free; ++i)
            t.insert(at, '0');
        return finish(t);
    }
    switch (o.pad_mode) {
    case 0:
        for (int i = 0; i < free; ++i)
            t.append(" ");
        break;
    case 1:
        // With an odd number of free places the extra space goes to the right: 3 free places give
        // 1 before and 2 after.
        for (int i = 0; i < free / 2; ++i)
            t.insert(0, ' ');
        for (int i = 0; i < free - free / 2; ++i)
            t.append(" ");
        break;
    case 2:
        for (int i = 0; i < free; ++i)
            t.insert(0, ' ');
        break;
    default:
        break; // pad mode 3: the text as it is
    }
    return finish(t);
}
