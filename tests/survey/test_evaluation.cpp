// The evaluation formulas. Unless a row names a published source, its
// expected value was worked out by hand with Python's decimal module at 40
// digits from the formula as the road authorities state it, not from our
// code; the Python lines are given beside the values.
#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "survey/evaluation.h"
#include "survey/survey.h"

namespace vardel {
namespace {

constexpr double kRelative = 1e-12;

void ExpectNear(std::optional<double> got, double expected, const char *what)
{
    ASSERT_TRUE(got.has_value()) << what;
    EXPECT_NEAR(*got, expected, std::fabs(expected) * kRelative + 1e-12) << what;
}

// 50 kN on a 300 mm plate is the standard falling weight test load; its
// stress, 707 kPa, is the value the deflectometer literature quotes for it.
// Decimal: D(50)*10**6/(pi*D(150)**2) = 707.3553026306459367505945...
TEST(LoadNormalisation, PlateStress)
{
    struct Case
    {
        double loadKn, radiusMm;
        std::optional<double> kpa;
    };
    const Case cases[] = {
        { 50, 150, 707.3553026306459367506 },
        { 40, 150, 565.8842421045167494005 }, // D(40)*10**6/(pi*D(150)**2)
        { 50, 0, std::nullopt },
        { -50, 150, std::nullopt },
        { 0, 150, std::nullopt },
        { 50, NAN, std::nullopt },
        { INFINITY, 150, std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.loadKn << " kN on " << c.radiusMm << " mm");
        const std::optional<double> kpa = PlateStressKpa(c.loadKn, c.radiusMm);
        if (!c.kpa) {
            EXPECT_FALSE(kpa.has_value());
            continue;
        }
        ExpectNear(kpa, *c.kpa, "stress");
        ExpectNear(PlateLoadKn(*kpa, c.radiusMm), c.loadKn, "back to the load");
    }
    EXPECT_FALSE(PlateLoadKn(0, 150).has_value());
    EXPECT_FALSE(PlateLoadKn(700, -1).has_value());
}

TEST(LoadNormalisation, Factor)
{
    // Decimal: s = D(50)*10**6/(pi*D(150)**2); s/650 = 1.0882389271240706719...,
    // 400*s/650 = 435.2955708496282687696
    const double stress = *PlateStressKpa(50, 150);
    const std::optional<long double> factor = NormalisationFactor(stress, 650);
    ASSERT_TRUE(factor.has_value());
    EXPECT_NEAR(static_cast<double>(*factor), 1.0882389271240706719, 1e-15);
    EXPECT_NEAR(NormalisedDeflectionUm(400, *factor), 435.2955708496282687696, 1e-12);
    EXPECT_FALSE(NormalisationFactor(stress, 0).has_value());
    EXPECT_FALSE(NormalisationFactor(0, 650).has_value());
    EXPECT_FALSE(NormalisationFactor(stress, NAN).has_value());
}

// One scaling rule: the survey run's --normalise-stress gives exactly the
// deflections that the evaluation's factor gives.
TEST(LoadNormalisation, SameAsTheSurveyRun)
{
    const double stress = *PlateStressKpa(50, 150);
    SurveyOptions options;
    options.thicknessCm = 10;
    options.normaliseStressKpa = stress;
    std::istringstream in("station,stress_kpa,d0,d300\nA,653.1,512.3,301.7\nB,701.9,433.3,287.1\n");
    std::vector<SurveyInput> inputs { { "in", &in, 0 } };
    std::vector<SurveyRow> rows;
    SurveyRun run(options);
    ASSERT_TRUE(run.Run(
        inputs, [&](const SurveyRow &row) { rows.push_back(row); }, [](const Problem &) {}));
    ASSERT_EQ(rows.size(), 2u);
    const double measured[2][3] = { { 653.1, 512.3, 301.7 }, { 701.9, 433.3, 287.1 } };
    for (int i = 0; i < 2; ++i) {
        const long double factor = *NormalisationFactor(stress, measured[i][0]);
        EXPECT_EQ(*rows[i].d0Um, NormalisedDeflectionUm(measured[i][1], factor));
        EXPECT_EQ(*rows[i].dxUm, NormalisedDeflectionUm(measured[i][2], factor));
    }
}

std::vector<BasinPoint> Basin(std::initializer_list<std::pair<double, double>> points)
{
    std::vector<BasinPoint> basin;
    for (const auto &[offset, deflection] : points)
        basin.push_back({ offset, deflection });
    return basin;
}

TEST(BasinIndices, Values)
{
    // Decimal: 150*(500+2*300+2*180+120)/D(500) = 474;
    // D('0.24')*50000/(D('0.120')*900) = 111.1111111111111111111
    const BasinIndices a = ComputeBasinIndices(
        Basin({ { 0, 500 }, { 200, 380 }, { 300, 300 }, { 600, 180 }, { 900, 120 } }), 50);
    ExpectNear(a.sci300Um, 200, "sci300");
    ExpectNear(a.bdiUm, 120, "bdi");
    ExpectNear(a.bciUm, 60, "bci");
    ExpectNear(a.areaMm, 474, "area");
    ExpectNear(a.mrMpa, 111.1111111111111111111, "mr");
    EXPECT_EQ(a.subgradeOffsetMm, 900);
    EXPECT_TRUE(a.reasons.empty());

    // A flat basin has the largest area, 900 mm; the sensors may come in any
    // order, and the outermost (1800 mm) is the subgrade sensor.
    // Decimal: D('0.24')*D('56.6')*1000/(D('0.0213')*1800) = 354.3035993740219092332
    const BasinIndices flat = ComputeBasinIndices(
        Basin({ { 1800, 21.3 }, { 900, 250 }, { 600, 250 }, { 300, 250 }, { 0, 250 } }), 56.6);
    ExpectNear(flat.areaMm, 900, "flat area");
    ExpectNear(flat.mrMpa, 354.3035993740219092332, "mr at 1800 mm");
    EXPECT_EQ(flat.subgradeOffsetMm, 1800);

    // The subgrade sensor chosen by offset; an offset of 600.4 is the 600 mm sensor.
    // Decimal: D('0.24')*50000/(D('0.180')*600) = 111.1111111111111111111
    const BasinIndices chosen
        = ComputeBasinIndices(Basin({ { 0, 500 }, { 300, 300 }, { 600.4, 180 }, { 900, 120 } }), 50, 600);
    ExpectNear(chosen.mrMpa, 0.24 * 50000 / (0.180 * 600.4), "mr at the chosen sensor");
    EXPECT_EQ(chosen.subgradeOffsetMm, 600);
}

// The AASHTO 1993 Guide's back-calculation rule in US units, Mr = 0.24 P /
// (dr r) with P in lb, dr and r in inches, gives psi; the same basin in SI
// must give the same modulus. 9000 lb at 36 in with dr 2.5 mils:
// 0.24*9000/(0.0025*36) = 24 000 psi = 165.4741... MPa (1 psi = 6.894757293168 kPa).
TEST(BasinIndices, AashtoRuleInUsUnits)
{
    const double loadKn = 9000 * 4.4482216152605 / 1000;
    const double rMm = 36 * 25.4;
    const double drUm = 0.0025 * 25400;
    const BasinIndices b = ComputeBasinIndices(Basin({ { 0, 300 }, { rMm, drUm } }), loadKn);
    ExpectNear(b.mrMpa, 24000 * 6.894757293168361 / 1000, "24 000 psi");
}

TEST(BasinIndices, MissingSensorsGiveNoValueAndAReason)
{
    struct Case
    {
        const char *name;
        std::vector<BasinPoint> basin;
        std::optional<double> loadKn;
        std::optional<double> subgrade;
        bool sci, bdi, bci, area, mr;
        std::vector<std::string> reasons;
    };
    const Case cases[] = {
        { "no 600 mm sensor", Basin({ { 0, 500 }, { 300, 300 }, { 900, 120 } }), 50, {}, true, false, false,
            false, true,
            { "no sensor at 600 mm for bdi", "no sensor at 600 mm for bci",
                "no sensor at 600 mm for area_mm" } },
        { "no centre sensor", Basin({ { 300, 300 }, { 600, 180 }, { 900, 120 } }), 50, {}, false, true, true,
            false, true, { "no sensor at 0 mm for sci300", "no sensor at 0 mm for area_mm" } },
        { "a reading that is not a number counts as missing",
            Basin({ { 0, 500 }, { 300, NAN }, { 600, 180 }, { 900, 120 } }), 50, {}, false, false, true,
            false, true,
            { "no sensor at 300 mm for sci300", "no sensor at 300 mm for bdi",
                "no sensor at 300 mm for area_mm" } },
        { "no load", Basin({ { 0, 500 }, { 300, 300 }, { 600, 180 }, { 900, 120 } }), {}, {}, true, true,
            true, true, false, { "no load for mr_mpa" } },
        { "chosen sensor missing", Basin({ { 0, 500 }, { 300, 300 }, { 600, 180 }, { 900, 120 } }), 50,
            1200.0, true, true, true, true, false, { "no sensor at 1200 mm for mr_mpa" } },
        { "a sensor at 301 mm is not the one at 300 mm",
            Basin({ { 0, 500 }, { 301, 300 }, { 600, 180 }, { 900, 120 } }), 50, {}, false, false, true,
            false, true,
            { "no sensor at 300 mm for sci300", "no sensor at 300 mm for bdi",
                "no sensor at 300 mm for area_mm" } },
        { "chosen offset not a number", Basin({ { 0, 500 }, { 300, 300 }, { 600, 180 }, { 900, 120 } }), 50,
            std::nan(""), true, true, true, true, false, { "no subgrade offset for mr_mpa" } },
        { "centre sensor only", Basin({ { 0, 500 } }), 50, {}, false, false, false, false, false,
            { "no sensor at 300 mm for sci300", "no sensor at 300 mm for bdi", "no sensor at 600 mm for bci",
                "no sensor at 300 mm for area_mm", "no sensor away from the load for mr_mpa" } },
        { "zero centre deflection", Basin({ { 0, 0 }, { 300, 0 }, { 600, 0 }, { 900, 0 } }), 50, {}, true,
            true, true, false, false,
            { "d0 not above 0 for area_mm", "deflection at 900 mm not above 0 for mr_mpa" } },
        { "empty basin", {}, 50, {}, false, false, false, false, false,
            { "no sensor at 0 mm for sci300", "no sensor at 300 mm for bdi", "no sensor at 600 mm for bci",
                "no sensor at 0 mm for area_mm", "no sensor for mr_mpa" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const BasinIndices b = ComputeBasinIndices(c.basin, c.loadKn, c.subgrade);
        EXPECT_EQ(b.sci300Um.has_value(), c.sci);
        EXPECT_EQ(b.bdiUm.has_value(), c.bdi);
        EXPECT_EQ(b.bciUm.has_value(), c.bci);
        EXPECT_EQ(b.areaMm.has_value(), c.area);
        EXPECT_EQ(b.mrMpa.has_value(), c.mr);
        EXPECT_EQ(b.subgradeOffsetMm != 0, c.mr);
        EXPECT_EQ(b.reasons, c.reasons);
    }
}

TEST(Temperature, Fahrenheit)
{
    EXPECT_DOUBLE_EQ(FahrenheitToCelsius(32), 0);
    EXPECT_DOUBLE_EQ(FahrenheitToCelsius(212), 100);
    EXPECT_DOUBLE_EQ(FahrenheitToCelsius(-40), -40);
    EXPECT_DOUBLE_EQ(FahrenheitToCelsius(98.6), 37);
}

TEST(Temperature, CorrectionTo20C)
{
    struct Case
    {
        double asphaltC, d0, d0At20, sci, sciAt20;
    };
    // Decimal, t = T - 20:
    //   d = 1 + D('0.013926')*t + D('0.0002298')*t*t, then d0/d
    //   s = 1 + D('0.043535')*t + D('0.00098467')*t*t, then sci300/s
    const Case cases[] = {
        { 30, 500, 430.2037444933920704846, 200, 130.3936519154501482250 }, // d 1.16224, s 1.533817
        { 5, 500, 593.2500014831250037078, 200, 351.7870562591052384171 }, // d 0.842815, s 0.56852575
        { 20, 500, 500, 200, 200 },
        // t = -22.1, near the smallest curvature divisor: s = 0.5187991747
        // 200/s = 385.5056248222670890845
        { -2.1, 400, 400 / (1 - 0.013926 * 22.1 + 0.0002298 * 22.1 * 22.1), 200, 385.5056248222670890845 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.asphaltC << " °C");
        const Corrected d0 = D0At20C(c.d0, c.asphaltC);
        ExpectNear(d0.value, c.d0At20, "d0");
        EXPECT_EQ(d0.reason, "");
        const Corrected sci = Sci300At20C(c.sci, c.asphaltC);
        EXPECT_NEAR(*sci.value, c.sciAt20, c.sciAt20 * 1e-12);
        EXPECT_EQ(sci.reason, "");
    }
}

TEST(Temperature, OutsideTheRangeOrMissing)
{
    const Corrected hot = D0At20C(500, 95);
    ASSERT_TRUE(hot.value.has_value()); // a number, and a warning beside it
    EXPECT_NEAR(*hot.value, 500 / (1 + 0.013926 * 75 + 0.0002298 * 75 * 75), 1e-9);
    EXPECT_EQ(hot.reason, "asphalt temperature 95 °C outside -30..80 °C");
    EXPECT_EQ(Sci300At20C(200, -30.5).reason, "asphalt temperature -30.5 °C outside -30..80 °C");
    // The range's ends are inside.
    EXPECT_EQ(D0At20C(500, -30).reason, "");
    EXPECT_EQ(D0At20C(500, 80).reason, "");

    EXPECT_FALSE(D0At20C(500, std::nullopt).value.has_value());
    EXPECT_EQ(D0At20C(500, std::nullopt).reason, "no asphalt temperature for d0_20c");
    EXPECT_EQ(D0At20C(500, NAN).reason, "no asphalt temperature for d0_20c");
    EXPECT_FALSE(Sci300At20C(std::nullopt, 25).value.has_value());
    EXPECT_EQ(Sci300At20C(std::nullopt, 25).reason, "no sci300 to correct to 20 °C");

    // The divisors never reach 0: both quadratics have negative discriminants.
    for (double t = -1000; t <= 1000; t += 0.5) {
        EXPECT_GT(D0TemperatureDivisor(t), 0);
        EXPECT_GT(Sci300TemperatureDivisor(t), 0);
    }
}

} // namespace
} // namespace vardel
