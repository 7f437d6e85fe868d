// tools_colour_math.cpp - Q12 trigonometry, integer square root and colour
// channel arithmetic. Results are clamped to their channel's range.
#include "tools/minigui/tools_colour_math.h"

#include <algorithm>
#include <cstdint>

namespace {

// Stateless integer helpers. Angles are wrapped to one turn and reduced to a first-quarter
// argument before a series evaluates them; the degree versions convert first and take the same
// path. Colour operations split a value into channels, change them and pack them again, and the
// packing step does the clamping.
constexpr std::int64_t kOne = 4096;                  // 1.0 in Q12
constexpr int kQuarter = Q12_FULL_TURN / 4;          // 6434
constexpr int kHalf = Q12_FULL_TURN / 2;

std::int64_t q12_mul(std::int64_t a, std::int64_t b) { return a * b / kOne; }

// Sine and cosine of an angle of the first quarter (0 .. kQuarter).
int taylor_sine(std::int64_t x)
{
    // At kQuarter the powers come to 10106, 15874, 39165 and 96631, so the sum is 6434 - 2645 +
    // 326 - 19 = 4096, exactly 1.0.
    const std::int64_t x2 = q12_mul(x, x);
    const std::int64_t x3 = q12_mul(x2, x), x5 = q12_mul(x3, x2), x7 = q12_mul(x5, x2);
    return static_cast<int>(std::clamp<std::int64_t>(x - x3 / 6 + x5 / 120 - x7 / 5040, 0, kOne));
}

int taylor_cosine(std::int64_t x)
{
    const std::int64_t x2 = q12_mul(x, x);
    const std::int64_t x4 = q12_mul(x2, x2), x6 = q12_mul(x4, x2);
    // The cut-off series can slip below zero near the quarter: at 6434 it gives 4096 - 5053 + 1038
    // - 85 = -4, which the clamp turns into 0.
    return static_cast<int>(std::clamp<std::int64_t>(kOne - x2 / 2 + x4 / 24 - x6 / 720, 0, kOne));
}

int wrap_turn(int angle)
{
    int a = angle % Q12_FULL_TURN;
    // The remainder keeps the sign of the angle, so -1 becomes 25735 here; the folding in the
    // callers needs a non-negative value.
    return a < 0 ? a + Q12_FULL_TURN : a;
}

int channel(std::uint32_t colour, int shift) { return static_cast<int>((colour >> shift) & 0xFF); }

std::uint32_t with_channel(std::uint32_t colour, int shift, int value)
{
    // Clamped before the shift, since 256 would spill into the next channel. The top byte of the
    // colour survives here, while pack888 leaves it zero.
    const auto v = static_cast<std::uint32_t>(std::clamp(value, 0, 255));
    return (colour & ~(0xFFu << shift)) | (v << shift);
}

std::uint32_t pack888(int r, int g, int b)
{
    return static_cast<std::uint32_t>(std::clamp(r, 0, 255)) | static_cast<std::uint32_t>(std::clamp(g, 0, 255)) << 8 |
           static_cast<std::uint32_t>(std::clamp(b, 0, 255)) << 16;
}

std::uint16_t pack555(int r, int g, int b)
{
    return static_cast<std::uint16_t>(std::clamp(r, 0, 31) | std::clamp(g, 0, 31) << 5 | std::clamp(b, 0, 31) << 10);
}

template <typename Move> std::uint32_t each888(std::uint32_t c, Move move)
{
    return pack888(move(colour_red(c), 255), move(colour_green(c), 255), move(colour_blue(c), 255));
}

template <typename Move> std::uint16_t each555(std::uint16_t p, Move move)
{
    return pack555(move(p & 31, 31), move((p >> 5) & 31, 31), move((p >> 10) & 31, 31));
}

} // namespace

// Both conversions truncate, so a round trip can lose a degree: 1 becomes 71, and 71 becomes 0.
int degrees_to_q12(int degrees) { return static_cast<int>(static_cast<std::int64_t>(degrees) * Q12_FULL_TURN / 360); }

int q12_to_degrees(int angle) { return static_cast<int>(static_cast<std::int64_t>(angle) * 360 / Q12_FULL_TURN); }

int sine_q12(int angle)
{
    const int a = wrap_turn(angle);
    // For 270 degrees a is 19302, so the sign is negative and b is 6434, giving -4096.
    const int sign = a >= kHalf ? -1 : 1;
    int b = a % kHalf;
    if (b > kQuarter)
        b = kHalf - b;
    return sign * taylor_sine(b);
}

int cosine_q12(int angle)
{
    int a = wrap_turn(angle);
    if (a > kHalf)
        a = Q12_FULL_TURN - a;
    if (a > kQuarter)
        return -taylor_cosine(kHalf - a);
    return taylor_cosine(a);
}

int sine_degrees(int degrees) { return sine_q12(degrees_to_q12(degrees)); }

int cosine_degrees(int degrees) { return cosine_q12(degrees_to_q12(degrees)); }

std::uint32_t integer_sqrt(std::uint32_t n)
{
    // Without this exit the loop would bring x down to 0 and then divide by it.
    if (n == 0)
        return 0;
    std::uint64_t x = n / 2 + 1;
    std::uint64_t y = (x + n / x) / 2;
    // The estimate starts at or above the root and falls until it stops shrinking: for 10 it goes
    // 6, 3, then 3 again, and 3 is returned.
    while (y < x) {
        x = y;
        y = (x + n / x) / 2;
    }
    return static_cast<std::uint32_t>(x);
}

int colour_red(std::uint32_t colour) { return channel(colour, 0); }
int colour_green(std::uint32_t colour) { return channel(colour, 8); }
int colour_blue(std::uint32_t colour) { return channel(colour, 16); }
std::uint32_t set_colour_red(std::uint32_t colour, int red) { return with_channel(colour, 0, red); }
std::uint32_t set_colour_green(std::uint32_t colour, int green) { return with_channel(colour, 8, green); }
std::uint32_t set_colour_blue(std::uint32_t colour, int blue) { return with_channel(colour, 16, blue); }

std::uint16_t rgb888_to_rgb555(std::uint32_t colour)
{
    return pack555(colour_red(colour) * 31 / 255, colour_green(colour) * 31 / 255, colour_blue(colour) * 31 / 255);
}

std::uint32_t rgb555_to_rgb888(std::uint16_t pixel)
{
    // Adding 15, half the divisor, rounds to the nearest: 16 becomes 4095 / 31 = 132.
    auto widen = [](int v) { return (v * 255 + 15) / 31; };
    return pack888(widen(pixel & 31), widen((pixel >> 5) & 31), widen((pixel >> 10) & 31));
}

int rgb888_grey(std::uint32_t colour) { return (colour_red(colour) + colour_green(colour) + colour_blue(colour)) / 3; }

std::uint32_t grey_to_rgb888(int grey) { return pack888(grey, grey, grey); }

int rgb555_grey(std::uint16_t pixel) { return ((pixel & 31) + ((pixel >> 5) & 31) + ((pixel >> 10) & 31)) / 3; }

std::uint16_t grey_to_rgb555(int grey) { return pack555(grey, grey, grey); }

std::uint32_t lighten_rgb888(std::uint32_t colour, int per_mille)
{
    // 0 leaves a channel as it is and 1000 takes it to its top: 100 at 500 becomes 100 + 77 = 177.
    return each888(colour, [per_mille](int v, int top) { return v + (top - v) * per_mille / 1000; });
}

std::uint16_t lighten_rgb555(std::uint16_t pixel, int per_mille)
{
    return each555(pixel, [per_mille](int v, int top) { return v + (top - v) * per_mille / 1000; });
}

std::uint32_t darken_rgb888(std::uint32_t colour, int per_mille)
{
    return each888(colour, [per_mille](int v, int) { return v - v * per_mille / 1000; });
}

std::uint16_t darken_rgb555(std::uint16_t pixel, int per_mille)
{
    return each555(pixel, [per_mille](int v, int) { return v - v * per_mille / 1000; });
}

std::uint32_t contrast_rgb888(std::uint32_t colour, int per_mille)
{
    const int sum = colour_red(colour) + colour_green(colour) + colour_blue(colour);
    return sum >= 384 ? darken_rgb888(colour, per_mille) : lighten_rgb888(colour, per_mille);
}

std::uint16_t contrast_rgb555(std::uint16_t pixel, int per_mille)
{
    // Widened only to judge brightness against the 8-bit threshold; the change itself is made on
    // the 5-bit channels. Grey 15 sums to 369 and is lightened, grey 16 to 396 and is darkened.
    const std::uint32_t wide = rgb555_to_rgb888(pixel);
    const int sum = colour_red(wide) + colour_green(wide) + colour_blue(wide);
    return sum >= 384 ? darken_rgb555(pixel, per_mille) : lighten_rgb555(pixel, per_mille);
}
