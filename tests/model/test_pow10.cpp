#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "model/extended.h"
#include "model/pow10.h"

namespace vardel {
namespace {

// Just enough unsigned big-integer arithmetic to compare a table entry with
// the exact power of ten: 32-bit limbs, least significant first.
class TBig
{
public:
    TBig(std::uint64_t low, std::uint32_t high)
        : FLimbs { static_cast<std::uint32_t>(low), static_cast<std::uint32_t>(low >> 32), high }
    {
    }

    void Multiply(std::uint32_t factor)
    {
        std::uint64_t carry = 0;
        for (std::uint32_t &limb : FLimbs) {
            carry += std::uint64_t { limb } * factor;
            limb = static_cast<std::uint32_t>(carry);
            carry >>= 32;
        }
        if (carry)
            FLimbs.push_back(static_cast<std::uint32_t>(carry));
    }

    void ShiftLeft(int bits)
    {
        FLimbs.insert(FLimbs.begin(), static_cast<std::size_t>(bits / 32), 0);
        for (int i = 0; i < bits % 32; ++i)
            Multiply(2);
    }

    friend int Compare(TBig a, TBig b)
    {
        a.Trim();
        b.Trim();
        if (a.FLimbs.size() != b.FLimbs.size())
            return a.FLimbs.size() < b.FLimbs.size() ? -1 : 1;
        for (std::size_t i = a.FLimbs.size(); i-- > 0;)
            if (a.FLimbs[i] != b.FLimbs[i])
                return a.FLimbs[i] < b.FLimbs[i] ? -1 : 1;
        return 0;
    }

private:
    void Trim()
    {
        while (FLimbs.size() > 1 && FLimbs.back() == 0)
            FLimbs.pop_back();
    }

    std::vector<std::uint32_t> FLimbs;
};

// entry = m · 2^e is 10^k correctly rounded when 10^k lies within half an
// ulp of it: (2m - 1) · 2^(e-1) <= 10^k <= (2m + 1) · 2^(e-1), with an even
// m on a tie. Writing 10^k = 5^k · 2^k, the powers of two move to whichever
// side keeps both integers.
::testing::AssertionResult CorrectlyRounded(long double entry, int k)
{
    const extended::Bits bits = extended::BitsOf(entry);
    const std::uint64_t m = bits.significand;
    const int e = bits.ExponentField() - extended::kExponentBias - 63;
    TBig below((m << 1) - 1, static_cast<std::uint32_t>((m >> 63) - ((m << 1) == 0 ? 1 : 0)));
    TBig above((m << 1) | 1, static_cast<std::uint32_t>(m >> 63));
    TBig power(1, 0);
    for (int i = 0; i < k; ++i)
        power.Multiply(5);
    const int shift = k - (e - 1); // 10^k / 2^(e-1) = 5^k · 2^shift
    if (shift >= 0) {
        power.ShiftLeft(shift);
    } else {
        below.ShiftLeft(-shift);
        above.ShiftLeft(-shift);
    }
    const int low = Compare(below, power), high = Compare(power, above);
    if (low < 0 && high < 0)
        return ::testing::AssertionSuccess();
    if ((low == 0 || high == 0) && m % 2 == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "10^" << k << " is not correctly rounded";
}

TEST(PowerTables, EveryEntryIsTheCorrectlyRoundedPower)
{
    for (int i = 0; i < 32; ++i)
        EXPECT_TRUE(CorrectlyRounded(pow10::kUnits[i], i));
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(CorrectlyRounded(pow10::kThirtyTwos[i], 32 * i));
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(CorrectlyRounded(pow10::kFiveTwelves[i], 512 * i));
}

TEST(PowerTables, CheckerRejectsAnEntryOneUlpOff)
{
    EXPECT_FALSE(CorrectlyRounded(std::nextafter(1e352L, 2e352L), 352));
    EXPECT_FALSE(CorrectlyRounded(std::nextafter(1e28L, 0.0L), 28));
}

TEST(PowerTables, Scale)
{
    constexpr long double kInfinity = std::numeric_limits<long double>::infinity();
    EXPECT_EQ(pow10::Scale(5, 2), 500);
    EXPECT_EQ(pow10::Scale(1, -1), 0.1L);
    EXPECT_EQ(pow10::Scale(1, 27), 1e27L); // exact
    // Three factors, three roundings: within a few ulps of the literal.
    EXPECT_NEAR(static_cast<double>(pow10::Scale(1, 4900) / 1e4900L), 1, 1e-18);
    EXPECT_NEAR(static_cast<double>(pow10::Scale(1e4900L, -4900)), 1, 1e-18);
    EXPECT_EQ(pow10::Scale(1, 5120), kInfinity);
    EXPECT_EQ(pow10::Scale(1, -5120), 0);
    EXPECT_EQ(pow10::Scale(0, 5120), 0);
}

} // namespace
} // namespace vardel
