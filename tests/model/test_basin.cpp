#include <cfenv>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "model/basin.h"

namespace vardel {
namespace {

// Extended precision carries about 19 digits; a result that went through
// double on the way would be off by more than 1e-16.
constexpr long double kRelativeTolerance = 1e-17L;

constexpr long double kInfinity = std::numeric_limits<long double>::infinity();
constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();

struct RadiusCase
{
    long double d0Um, dxUm, xMm;
    long double radiusM; // reference value, see below
};

// References worked out with python3's decimal module at 40 digits from the
// decimal inputs, R = ((1000 x)^2 + D^2) / (2 D) / 10^6, and cut to 30
// significant digits.
const RadiusCase kRadiusCases[] = {
    { 500, 300, 300, 225.0001L }, { 612.5L, 401.2L, 200, 94.6522589864884051112162801704L },
    { 1200, 1150, 900, 8100.000025L },
    { 250.5L, 250, 300, 90000.00000025L }, // D = 0.5 µm: the D² term still counts
    { 87.25L, 31.75L, 1500, 20270.2702980202702702702702703L },
    { -100, -300, 450, 506.2501L }, // deflections below a zero line: only D matters
};

TEST(BasinRadiusMetres, AgainstReferenceValues)
{
    for (const RadiusCase &c : kRadiusCases) {
        SCOPED_TRACE(::testing::Message()
            << "d0 " << double(c.d0Um) << " dx " << double(c.dxUm) << " x " << double(c.xMm));
        const std::optional<long double> radius = BasinRadiusMetres(c.d0Um, c.dxUm, c.xMm);
        ASSERT_TRUE(radius.has_value());
        EXPECT_LE(std::fabs(*radius - c.radiusM) / c.radiusM, kRelativeTolerance)
            << "got " << double(*radius);
    }
}

struct NoValueCase
{
    const char *situation;
    long double d0Um, dxUm, xMm;
};

const NoValueCase kNoValueCases[] = {
    { "flat basin, D = 0", 300, 300, 300 },
    { "basin rises at the centre, D < 0", 280, 300, 300 },
    { "no offset", 500, 300, 0 },
    { "negative offset", 500, 300, -300 },
    { "d0 not a number", kNaN, 300, 300 },
    { "dx infinite", 500, -kInfinity, 300 },
    { "d0 infinite", kInfinity, 300, 300 },
    { "x infinite", 500, 300, kInfinity },
    { "D beyond the extended range", 1e4932L, -1e4932L, 300 },
    { "x² / D beyond the extended range", 300 + 1e-4940L, 300, 1e2000L },
};

TEST(BasinRadiusMetres, NoValue)
{
    for (const NoValueCase &c : kNoValueCases) {
        SCOPED_TRACE(c.situation);
        EXPECT_FALSE(BasinRadiusMetres(c.d0Um, c.dxUm, c.xMm).has_value());
    }
}

// The survey computes the strain right after the radius, and the strain
// reports any overflow flag it finds raised: a rejected radius must not leave
// one behind, nor clear one the caller had.
TEST(BasinRadiusMetres, OverflowLeavesTheCallersFlagsAsFound)
{
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_FALSE(BasinRadiusMetres(1e4932L, -1e4932L, 300).has_value());
    EXPECT_FALSE(std::fetestexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO));

    std::feraiseexcept(FE_OVERFLOW);
    EXPECT_FALSE(BasinRadiusMetres(1e4932L, -1e4932L, 300).has_value());
    EXPECT_TRUE(std::fetestexcept(FE_OVERFLOW));
    std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(BasinLengthCm, SpansBothSensors)
{
    const struct
    {
        long double xMm, lCm;
    } cases[] = { { 300, 60 }, { 200, 40 }, { 1500, 300 }, { 457.2L, 91.44L } };
    for (const auto &c : cases)
        EXPECT_LE(std::fabs(BasinLengthCm(c.xMm) - c.lCm) / c.lCm, kRelativeTolerance) << double(c.xMm);
}

} // namespace
} // namespace vardel
