// The 80-bit extended format, seen bit by bit: 1 sign bit, a 15-bit exponent
// field (bias 16383) and a 64-bit significand whose integer bit is stored
// explicitly (bit 63). All bit-level access to `long double` lives here.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vardel::extended {

static_assert(std::numeric_limits<long double>::digits == 64,
    "the calculation needs the 80-bit extended type (64-bit significand)");
static_assert(sizeof(long double) >= 10);

inline constexpr int kExponentBias = 16383;
inline constexpr int kMaxExponentField = 0x7FFF; // infinities and NaNs
inline constexpr std::uint16_t kSignBit = 0x8000;
inline constexpr std::uint64_t kIntegerBit = 0x8000000000000000u;

struct Bits
{
    std::uint64_t significand;
    std::uint16_t signExponent;

    int ExponentField() const { return signExponent & kMaxExponentField; }
    bool Negative() const { return (signExponent & kSignBit) != 0; }
};

// The stored bits of value (little-endian: significand first, then sign and
// exponent).
inline Bits BitsOf(long double value)
{
    unsigned char raw[sizeof(long double)];
    std::memcpy(raw, &value, sizeof value);
    Bits bits;
    std::memcpy(&bits.significand, raw, 8);
    std::memcpy(&bits.signExponent, raw + 8, 2);
    return bits;
}

// The value with exactly these bits; also builds subnormals and the
// encodings that no arithmetic produces (pseudo-infinities, unnormals).
inline long double FromBits(bool negative, int exponentField, std::uint64_t significand)
{
    unsigned char raw[sizeof(long double)] = {};
    const auto signExponent
        = static_cast<std::uint16_t>((negative ? kSignBit : 0) | (exponentField & kMaxExponentField));
    std::memcpy(raw, &significand, 8);
    std::memcpy(raw + 8, &signExponent, 2);
    long double value;
    std::memcpy(&value, raw, sizeof value);
    return value;
}

// value rounded to an integer in the current rounding mode (x87 FRNDINT).
inline long double RoundToInteger(long double value)
{
    return std::rint(value);
}

// value, |value| < 2^63, stored as a 64-bit integer rounded in the current
// rounding mode (x87 FISTP, like the 18-digit packed-decimal store).
inline std::int64_t StoreInteger(long double value)
{
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
    std::int64_t result;
    asm("fistpll %0" : "=m"(result) : "t"(value) : "st");
    return result;
#else
    return std::llrint(value);
#endif
}

} // namespace vardel::extended
