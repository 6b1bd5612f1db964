#include <cfenv>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "model/fatigue.h"

namespace vardel {
namespace {

// The powers amplify the rounding of their arguments by the exponent times
// the logarithm; extended precision still keeps well inside 1e-17, a
// calculation in double does not.
constexpr long double kRelativeTolerance = 1e-17L;

constexpr long double kInfinity = std::numeric_limits<long double>::infinity();
constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();

struct LifeCase
{
    FatigueModel model;
    long double strain, modulusMpa, thicknessCm;
    MixVolumetrics mix;
    long double life; // reference value, see below
};

// References worked out with python3's decimal module at 40 digits straight
// from the published forms (E_psi = E_MPa · 145.0377377, h_in = h_cm / 2.54,
// C = 10^M), cut to 30 significant digits. For the MEPDG rows k1 and C are:
//   h 10 cm: k1 264.731177970266; h 25 cm: k1 250.000000016602;
//   h 4 cm: k1 2425.32868199531
//   Va 5, Vb 11: C 0.972523266236347; Va 7, Vb 9.5: C 0.279941101212445;
//   Va 4, Vb 12: C 1.95164130028583; Va 0, Vb 11: C 31.6519156722626
const LifeCase kLifeCases[] = {
    { FatigueModel::AsphaltInstitute, 1e-4L, 3000, 10, {}, 17764243.9142760919633149117203L },
    { FatigueModel::AsphaltInstitute, 2.5e-4L, 5000, 10, {}, 562946.763944144166377262221661L },
    { FatigueModel::AsphaltInstitute, 0.00062L, 1200, 10, {}, 95857.5765255493369074443858089L },
    { FatigueModel::Shell, 1e-4L, 3000, 10, {}, 156918230.955927635387473658424L },
    { FatigueModel::Shell, 7.3e-5L, 8000, 10, {}, 92088489.4714125935046044375582L },
    { FatigueModel::Shell, 0.00062L, 1200, 10, {}, 43888.6652032002310780951980571L },
    { FatigueModel::Mepdg, 1e-4L, 3000, 10, {}, 416811150.685882208471064082776L },
    { FatigueModel::Mepdg, 1e-4L, 3000, 25, { 5, 11 }, 393617361.118282099473491556910L },
    { FatigueModel::Mepdg, 1e-4L, 3000, 10, { 7, 9.5L }, 119979209.312073485157708332236L },
    { FatigueModel::Mepdg, 2.5e-4L, 5000, 4, { 4, 12 }, 106824755.873322206331150901713L },
    { FatigueModel::Mepdg, 1e-4L, 3000, 25, { 0, 11 }, 12810740836.5350470020491933875L },
};

TEST(FatigueLife, AgainstReferenceValues)
{
    for (const LifeCase &c : kLifeCases) {
        SCOPED_TRACE(::testing::Message()
            << FatigueModelName(c.model) << " strain " << double(c.strain) << " E " << double(c.modulusMpa)
            << " h " << double(c.thicknessCm) << " Va " << double(c.mix.airVoidsPct) << " Vb "
            << double(c.mix.binderPct));
        const std::optional<long double> life
            = FatigueLife(c.model, c.strain, c.modulusMpa, c.thicknessCm, c.mix);
        ASSERT_TRUE(life.has_value());
        EXPECT_LE(std::fabs(*life - c.life) / c.life, kRelativeTolerance) << "got " << double(*life);
    }
}

struct NoValueCase
{
    const char *situation;
    FatigueModel model;
    long double strain, modulusMpa, thicknessCm;
    MixVolumetrics mix;
};

const NoValueCase kNoValueCases[] = {
    { "no tension", FatigueModel::AsphaltInstitute, 0, 3000, 10, {} },
    { "compression", FatigueModel::Shell, -1e-4L, 3000, 10, {} },
    { "compression", FatigueModel::Mepdg, -1e-4L, 3000, 10, {} },
    { "no modulus", FatigueModel::AsphaltInstitute, 1e-4L, 0, 10, {} },
    { "negative modulus", FatigueModel::Mepdg, 1e-4L, -3000, 10, {} },
    { "strain not a number", FatigueModel::Shell, kNaN, 3000, 10, {} },
    { "modulus infinite", FatigueModel::AsphaltInstitute, 1e-4L, kInfinity, 10, {} },
    { "no layer", FatigueModel::Mepdg, 1e-4L, 3000, 0, {} },
    { "thickness not a number", FatigueModel::Mepdg, 1e-4L, 3000, kNaN, {} },
    { "negative air voids", FatigueModel::Mepdg, 1e-4L, 3000, 10, { -1, 11 } },
    { "no binder", FatigueModel::Mepdg, 1e-4L, 3000, 10, { 5, 0 } },
    { "no voids and no binder: Vb / (Va + Vb) is 0 / 0", FatigueModel::Mepdg, 1e-4L, 3000, 10, { 0, 0 } },
    { "life beyond the extended range", FatigueModel::Shell, 1e-1000L, 3000, 10, {} },
};

TEST(FatigueLife, NoValue)
{
    for (const NoValueCase &c : kNoValueCases) {
        SCOPED_TRACE(::testing::Message() << FatigueModelName(c.model) << ": " << c.situation);
        std::feclearexcept(FE_ALL_EXCEPT);
        EXPECT_FALSE(FatigueLife(c.model, c.strain, c.modulusMpa, c.thicknessCm, c.mix).has_value());
        // The survey computes the next row's strain after this; it must not
        // find an overflow standing.
        EXPECT_FALSE(std::fetestexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO));
    }
}

// The thickness and the mix belong to the MEPDG model only; the other two
// give a life whatever they hold.
TEST(FatigueLife, UnusedInputsDoNotMatter)
{
    for (FatigueModel model : { FatigueModel::AsphaltInstitute, FatigueModel::Shell }) {
        const auto life = FatigueLife(model, 1e-4L, 3000, 10);
        ASSERT_TRUE(life.has_value());
        EXPECT_EQ(FatigueLife(model, 1e-4L, 3000, kNaN, { -1, 0 }), life);
    }
}

TEST(FatigueModelName, RoundTrip)
{
    const struct
    {
        FatigueModel model;
        const char *name;
    } cases[] = {
        { FatigueModel::AsphaltInstitute, "ai" },
        { FatigueModel::Shell, "shell" },
        { FatigueModel::Mepdg, "mepdg" },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(FatigueModelName(c.model), c.name);
        EXPECT_EQ(FatigueModelFromName(c.name), c.model);
    }
    for (const char *unknown : { "", "AI", "Shell", "mepdg ", "asphalt-institute", "nchrp" })
        EXPECT_FALSE(FatigueModelFromName(unknown).has_value()) << '"' << unknown << '"';
}

} // namespace
} // namespace vardel
