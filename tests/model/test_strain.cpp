#include <cfenv>
#include <limits>

#include <gtest/gtest.h>

#include "model/fpu.h"
#include "model/number_text.h"
#include "model/strain.h"

namespace vardel {
namespace {

struct StrainCase
{
    long double h, rMetres, l, n;
    const char *b;
    const char *strain;
};

// b and the strain as the result boxes show them (15 significant digits).
const StrainCase kStrainCases[] = {
    { 5, 100, 50, 0, "50.0250521095216", "0.000501042190431163" },
    { 5, 100, 50, 2.5, "50.0125520965007", "0.000251041930013764" },
    { 5, 100, 50, -10, "50.075052161605", "0.00150104323210076" }, // 15th digit of b is 0
    { 5, 100, 50, 20, "49.9250520053546", "-0.00149895989290803" },
    { 5, 100, 50, 50, "49.7750518491042", "-0.00449896301791682" },
    { 5, 10, 50, 0, "50.2552358477159", "0.00510471695431767" },
    { 5, 1, 200, 0, "329.867228626928", "0.649336143134641" }, // x = 1: arcsin = pi/2
    { 50, 10000, 200, -50, "200.020000333367", "0.000100001666833341" },
};

TEST(ComputeStrain, ResultTexts)
{
    for (const StrainCase &c : kStrainCases) {
        SCOPED_TRACE(ExtendedToText(c.n, 15, 0));
        const StrainResult result = ComputeStrain(c.h, c.rMetres, c.l, c.n);
        EXPECT_EQ(ExtendedToText(result.b, 15, 0), c.b);
        EXPECT_EQ(ExtendedToText(result.strain, 15, 0), c.strain);
    }
}

// Strains below 0.0001 switch to exponent form; their last mantissa digits
// come from the cancellation in b / L - 1, so only the stable ends count.
TEST(ComputeStrain, SmallStrainsInExponentForm)
{
    const std::string neutralAtBottom = ExtendedToText(ComputeStrain(5, 100, 50, 5).strain, 15, 0);
    EXPECT_EQ(neutralAtBottom.rfind("1.0416695963", 0), 0u) << neutralAtBottom;
    EXPECT_TRUE(neutralAtBottom.ends_with("E-6")) << neutralAtBottom;

    const std::string flatArc = ExtendedToText(ComputeStrain(5, 1000, 50, 0).strain, 15, 0);
    EXPECT_EQ(flatArc.rfind("5.00104", 0), 0u) << flatArc;
    EXPECT_TRUE(flatArc.ends_with("E-5")) << flatArc;
}

constexpr long double kInfinity = std::numeric_limits<long double>::infinity();

struct ErrorCase
{
    const char *situation;
    long double h, rMetres, l, n;
    const char *message;
};

const ErrorCase kErrorCases[] = {
    { "R = 0, L != 0: L / 0", 5, 0, 50, 0, "Floating point division by zero" },
    { "R = 0, L = 0: 0 / 0", 5, 0, 0, 0, "Invalid floating point operation" },
    { "L = 0: b / L is 0 / 0", 5, 100, 0, 0, "Invalid floating point operation" },
    { "L > 2R: root of a negative", 5, 1, 201, 0, "Invalid floating point operation" },
    { "R negative, L > 2|R|", 5, -1, 201, 0, "Invalid floating point operation" },
    { "h - N beyond the extended range", 1e4932L, 100, 50, -1e4932L, "Floating point overflow" },
    { "R infinite: 0 times infinity", 5, kInfinity, 50, 0, "Invalid floating point operation" },
};

TEST(ComputeStrain, FloatingPointErrors)
{
    for (const ErrorCase &c : kErrorCases) {
        SCOPED_TRACE(c.situation);
        try {
            ComputeStrain(c.h, c.rMetres, c.l, c.n);
            ADD_FAILURE() << "no error";
        } catch (const FloatingPointError &error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        // The failed run leaves no reported flag behind to spoil the next one.
        EXPECT_EQ(std::fetestexcept(fpu::kReported), 0);
        EXPECT_NO_THROW(ComputeStrain(5, 100, 50, 0));
    }
}

// A flag the caller raised earlier is neither blamed on the calculation nor
// lost by it.
TEST(ComputeStrain, KeepsTheCallersFlags)
{
    std::feclearexcept(FE_ALL_EXCEPT);
    std::feraiseexcept(FE_OVERFLOW);
    EXPECT_NO_THROW(ComputeStrain(5, 100, 50, 0));
    EXPECT_EQ(std::fetestexcept(fpu::kReported), FE_OVERFLOW);

    EXPECT_THROW(ComputeStrain(5, 0, 50, 0), FloatingPointError);
    EXPECT_EQ(std::fetestexcept(fpu::kReported), FE_OVERFLOW);
    std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(ComputeStrain, RepeatedRunGivesTheSameResult)
{
    const StrainResult first = ComputeStrain(5, 100, 50, 0);
    const StrainResult second = ComputeStrain(5, 100, 50, 0);
    EXPECT_EQ(first.b, second.b);
    EXPECT_EQ(first.strain, second.strain);
}

TEST(SectionStateOf, NeutralLineAgainstTheLayer)
{
    struct Case
    {
        long double n, h;
        SectionState state;
    };
    const Case cases[] = {
        { 0, 5, SectionState::Normal },
        { 5, 5, SectionState::Normal },
        { 2.5, 5, SectionState::Normal },
        { -0.1L, 5, SectionState::Traction },
        { 5.1L, 5, SectionState::Compression },
        { -10, 5, SectionState::Traction },
    };
    for (const Case &c : cases)
        EXPECT_EQ(SectionStateOf(c.n, c.h), c.state) << static_cast<double>(c.n);
}

} // namespace
} // namespace vardel
