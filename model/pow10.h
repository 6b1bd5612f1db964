// Powers of ten for scaling extended values: x × 10^k as up to three factors
// 10^(k mod 32) × 10^(32·((k div 32) mod 16)) × 10^(512·(k div 512)), each
// taken from a table of correctly rounded extended constants and applied with
// one rounding. Powers up to 10^27 are exact in extended precision.
//   Scale(5, 2)      -> 500
//   Scale(1, -1)     -> the extended value nearest 0.1
//   Scale(1, 5120)   -> infinity (5120 and beyond leave the table range)
#pragma once

#include <limits>

namespace vardel::pow10 {

// Decimal literals with an L suffix are rounded correctly by the compiler;
// tests check every entry against exact integer arithmetic.
inline constexpr long double kUnits[32] = { 1e0L, 1e1L, 1e2L, 1e3L, 1e4L, 1e5L, 1e6L, 1e7L, 1e8L, 1e9L, 1e10L,
    1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L,
    1e26L, 1e27L, 1e28L, 1e29L, 1e30L, 1e31L };
inline constexpr long double kThirtyTwos[16] = { 1e0L, 1e32L, 1e64L, 1e96L, 1e128L, 1e160L, 1e192L, 1e224L,
    1e256L, 1e288L, 1e320L, 1e352L, 1e384L, 1e416L, 1e448L, 1e480L };
inline constexpr long double kFiveTwelves[10]
    = { 1e0L, 1e512L, 1e1024L, 1e1536L, 1e2048L, 1e2560L, 1e3072L, 1e3584L, 1e4096L, 1e4608L };

inline constexpr int kLimit = 5120; // first power beyond the tables

// x × 10^k (a division by 10^-k for negative k).
inline long double Scale(long double x, int k)
{
    constexpr long double kInfinity = std::numeric_limits<long double>::infinity();
    if (k >= 0) {
        if (k >= kLimit)
            return x == 0 ? x : x * kInfinity;
        if (k & 31)
            x *= kUnits[k & 31];
        if (k >= 32) {
            if ((k >> 5) & 15)
                x *= kThirtyTwos[(k >> 5) & 15];
            if (k >= 512)
                x *= kFiveTwelves[k >> 9];
        }
    } else {
        k = -k;
        if (k >= kLimit)
            return x / kInfinity;
        if (k & 31)
            x /= kUnits[k & 31];
        if (k >= 32) {
            if ((k >> 5) & 15)
                x /= kThirtyTwos[(k >> 5) & 15];
            if (k >= 512)
                x /= kFiveTwelves[k >> 9];
        }
    }
    return x;
}

} // namespace vardel::pow10
