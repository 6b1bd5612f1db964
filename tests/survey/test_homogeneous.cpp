// Homogeneous sections and the statistics under them. The t quantiles are
// those of the NIST/SEMATECH e-Handbook of Statistical Methods, table
// 1.3.6.7.2 (three decimals), and the closed forms for one and two degrees
// of freedom; the Welch example was worked out with Python's decimal module.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "survey/homogeneous.h"

namespace vardel {
namespace {

TEST(StudentT, PublishedTable)
{
    struct Case
    {
        double p, df, t;
    };
    const Case cases[] = {
        { 0.975, 1, 12.706 },
        { 0.975, 2, 4.303 },
        { 0.975, 5, 2.571 },
        { 0.975, 10, 2.228 },
        { 0.975, 30, 2.042 },
        { 0.975, 100, 1.984 },
        { 0.95, 5, 2.015 },
        { 0.995, 5, 4.032 },
        { 0.999, 100, 3.174 },
        { 0.90, 1, 3.078 },
        { 0.025, 10, -2.228 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "p " << c.p << ", " << c.df << " degrees");
        const std::optional<double> t = StudentTQuantile(c.p, c.df);
        ASSERT_TRUE(t.has_value());
        EXPECT_NEAR(*t, c.t, 0.0005);
    }
    EXPECT_NEAR(*StudentTQuantile(0.975, INFINITY), 1.959963984540054, 1e-12);
}

// One degree of freedom is the Cauchy distribution, t = tan(π (p − 1/2));
// two give t = (2p − 1) / √(2 p (1 − p)). Far into the tails too, for the
// small probabilities that the many-places test asks for.
TEST(StudentT, ClosedForms)
{
    for (const double p : { 0.6, 0.9, 0.975, 0.999, 0.99999, 1 - 1e-7, 0.01 }) {
        SCOPED_TRACE(p);
        const double cauchy = std::tan(std::numbers::pi * (p - 0.5));
        EXPECT_NEAR(*StudentTQuantile(p, 1), cauchy, std::fabs(cauchy) * 1e-9);
        const double two = (2 * p - 1) / std::sqrt(2 * p * (1 - p));
        EXPECT_NEAR(*StudentTQuantile(p, 2), two, std::fabs(two) * 1e-9);
    }
    // A fractional number of degrees lies between its neighbours.
    const double t = *StudentTQuantile(0.975, 16.37);
    EXPECT_LT(t, *StudentTQuantile(0.975, 16));
    EXPECT_GT(t, *StudentTQuantile(0.975, 17));
    for (const double p : { 0.0, 1.0, -0.5, std::nan("") })
        EXPECT_FALSE(StudentTQuantile(p, 10).has_value()) << p;
    for (const double df : { 0.0, -3.0, std::nan("") })
        EXPECT_FALSE(StudentTQuantile(0.975, df).has_value()) << df;
}

TEST(StudentT, Welch)
{
    // Decimal: a = D(1)/10, b = D(4)/12; t = -1/(a+b).sqrt() = -1.519109...;
    // (a+b)**2/(a*a/9 + b*b/11) = 16.7477477...
    const std::optional<WelchT> w = WelchTest(10, 5, 1, 12, 6, 4);
    ASSERT_TRUE(w.has_value());
    EXPECT_NEAR(w->t, -1.5191090506254998, 1e-12);
    EXPECT_NEAR(w->degreesOfFreedom, 16.747747747747748, 1e-12);
    EXPECT_FALSE(WelchTest(1, 5, 0, 12, 6, 4).has_value());
    EXPECT_FALSE(WelchTest(10, 5, 0, 12, 6, 0).has_value());
}

// Normal noise from a fully specified generator, so that the profiles are
// the same with every standard library.
class Noise
{
public:
    explicit Noise(std::uint32_t seed)
        : FEngine(seed)
    {
    }
    double Next(double sd)
    {
        // Box-Muller on two uniforms in (0, 1).
        const double u1 = (static_cast<double>(FEngine()) + 0.5) / 4294967296.0;
        const double u2 = (static_cast<double>(FEngine()) + 0.5) / 4294967296.0;
        return sd * std::sqrt(-2 * std::log(u1)) * std::cos(2 * std::numbers::pi * u2);
    }
    double Uniform(double lo, double hi) { return lo + (hi - lo) * (FEngine() / 4294967296.0); }

private:
    std::mt19937 FEngine;
};

struct Level
{
    double fromM;
    double value;
};

// Stations from 0 to lengthM every spacingM (or at random gaps between
// spacingM / 3 and 5 spacingM / 3 when irregular), each at the level of the
// piece it lies in plus noise.
std::vector<StationValue> Profile(const std::vector<Level> &levels, double lengthM, double spacingM,
    double noiseSd, std::uint32_t seed, bool irregular = false)
{
    Noise noise(seed);
    std::vector<StationValue> values;
    for (double x = 0; x <= lengthM;) {
        double level = levels.front().value;
        for (const Level &l : levels)
            if (x >= l.fromM)
                level = l.value;
        values.push_back({ x, level + noise.Next(noiseSd) });
        x += irregular ? noise.Uniform(spacingM / 3, 5 * spacingM / 3) : spacingM;
    }
    return values;
}

std::vector<double> Boundaries(const HomogeneousResult &r)
{
    std::vector<double> b;
    for (std::size_t i = 1; i < r.sections.size(); ++i)
        b.push_back(r.sections[i].fromM);
    return b;
}

std::string Text(const std::vector<double> &v)
{
    std::string s;
    for (double x : v)
        s += std::to_string(x) + " ";
    return s;
}

// Each true boundary is found, within a station of where it lies. The test
// between neighbours holds 95 % for the lane, so now and then noise adds a
// boundary inside a constant piece: that may happen for at most 5 % of the
// pieces of the table (it happens for 5 of the 340 in this table).
TEST(HomogeneousSections, SplitAtTheTrueBoundaries)
{
    struct Case
    {
        const char *name;
        std::vector<Level> levels;
        double lengthM, spacingM, noiseSd;
        bool irregular;
    };
    const Case cases[] = {
        { "one step up", { { 0, 500 }, { 1000, 650 } }, 2000, 25, 20, false },
        { "up and down", { { 0, 500 }, { 1000, 650 }, { 2500, 400 } }, 4000, 25, 30, false },
        // Both boundaries lie below the lane's mean or above it: only the
        // method applied again inside the sections finds the first one.
        { "rising stairs", { { 0, 400 }, { 800, 600 }, { 1600, 1000 } }, 2400, 25, 25, false },
        { "a step of three noise sd", { { 0, 300 }, { 1200, 360 } }, 3000, 25, 20, false },
        { "a short stiff stretch", { { 0, 500 }, { 1000, 900 }, { 1200, 500 } }, 2400, 25, 40, false },
        { "stations 50 m apart", { { 0, 800 }, { 2000, 550 }, { 3000, 700 } }, 5000, 50, 40, false },
        // Each half holds as much of the stiff road as the other: the
        // largest turn of the lane's Z has alike sides.
        { "alternating",
            { { 0, 500 }, { 400, 600 }, { 800, 700 }, { 1200, 500 }, { 1600, 600 }, { 2000, 700 },
                { 2400, 500 }, { 2800, 600 }, { 3200, 700 }, { 3600, 500 }, { 4000, 600 }, { 4400, 700 } },
            4775, 25, 30, false },
        { "irregular spacing", { { 0, 500 }, { 1000, 650 }, { 2500, 400 } }, 4000, 25, 30, true },
        { "irregular, rising", { { 0, 400 }, { 800, 600 }, { 1600, 1000 } }, 2400, 25, 25, true },
    };
    int pieces = 0, spurious = 0;
    for (const Case &c : cases) {
        for (std::uint32_t seed = 1; seed <= 10; ++seed) {
            SCOPED_TRACE(testing::Message() << c.name << ", seed " << seed);
            const std::vector<StationValue> values
                = Profile(c.levels, c.lengthM, c.spacingM, c.noiseSd, seed, c.irregular);
            const HomogeneousResult r = HomogeneousSections(values);
            const std::vector<double> found = Boundaries(r);
            // A boundary lies between two stations; noise may move it by one
            // or two (the largest gap of the irregular spacing is 5/3 of it).
            const double tolerance = (c.irregular ? 5.0 / 3 : 1.0) * c.spacingM * 2.5;
            for (std::size_t i = 1; i < c.levels.size(); ++i) {
                const double truth = c.levels[i].fromM;
                EXPECT_TRUE(std::any_of(
                    found.begin(), found.end(), [&](double b) { return std::fabs(b - truth) <= tolerance; }))
                    << truth << " m not among " << Text(found);
            }
            pieces += static_cast<int>(c.levels.size());
            spurious += static_cast<int>(found.size()) - static_cast<int>(c.levels.size() - 1);
            EXPECT_EQ(r.sections.front().fromM, values.front().stationM);
            EXPECT_EQ(r.sections.back().toM, values.back().stationM);
            for (std::size_t i = 0; i < r.sections.size(); ++i) {
                const HomogeneousSection &s = r.sections[i];
                EXPECT_GE(s.toM - s.fromM, 100);
                if (i > 0) {
                    EXPECT_EQ(s.fromM, r.sections[i - 1].toM);
                }
            }
            // With exactly the true sections, their means are the levels.
            if (found.size() == c.levels.size() - 1) {
                for (std::size_t i = 0; i < r.sections.size(); ++i)
                    EXPECT_NEAR(r.sections[i].mean, c.levels[i].value,
                        4 * c.noiseSd / std::sqrt(r.sections[i].stations));
            }
        }
    }

    EXPECT_LE(spurious, pieces / 20) << spurious << " boundaries made by noise in " << pieces << " pieces";
}

// Noise alone: the first profiles, regular and irregular, stay one section,
// and over 300 profiles of 200 stations at most 5 % are split (3 are).
TEST(HomogeneousSections, NoiseAloneStaysOneSection)
{
    int split = 0;
    std::string which;
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        const std::vector<StationValue> values
            = Profile({ { 0, 500 } }, 199 * 25, 25, 50, seed, seed % 2 == 0);
        const HomogeneousResult r = HomogeneousSections(values);
        if (seed <= 10) {
            EXPECT_EQ(r.sections.size(), 1u) << "seed " << seed;
        }
        if (r.sections.size() != 1) {
            ++split;
            which += std::to_string(seed) + ":" + std::to_string(r.sections.size()) + " ";
        }
    }
    EXPECT_LE(split, 15) << which;
}

TEST(HomogeneousSections, Statistics)
{
    // 1, 2, 3, 4: mean 2.5, sd √(5/3) = 1.2909944487358056, characteristic
    // 2.5 + 1.645 sd = 4.623685868170400.
    const HomogeneousResult r = HomogeneousSections({ { 0, 1 }, { 25, 2 }, { 50, 3 }, { 75, 4 } });
    ASSERT_EQ(r.sections.size(), 1u);
    const HomogeneousSection &s = r.sections[0];
    EXPECT_EQ(s.fromM, 0);
    EXPECT_EQ(s.toM, 75);
    EXPECT_EQ(s.stations, 4);
    EXPECT_DOUBLE_EQ(s.mean, 2.5);
    EXPECT_NEAR(s.sd, 1.2909944487358056, 1e-14);
    EXPECT_NEAR(s.characteristic, 4.6236858681704, 1e-12);

    // A large common level does not eat the variance's digits.
    const HomogeneousResult big
        = HomogeneousSections({ { 0, 1e9 + 1 }, { 25, 1e9 + 2 }, { 50, 1e9 + 3 }, { 75, 1e9 + 4 } });
    EXPECT_NEAR(big.sections[0].sd, 1.2909944487358056, 1e-6);
}

TEST(HomogeneousSections, EdgeCases)
{
    EXPECT_TRUE(HomogeneousSections({}).sections.empty());

    const HomogeneousResult one = HomogeneousSections({ { 120, 480 } });
    ASSERT_EQ(one.sections.size(), 1u);
    EXPECT_EQ(one.sections[0].fromM, 120);
    EXPECT_EQ(one.sections[0].toM, 120);
    EXPECT_EQ(one.sections[0].stations, 1);
    EXPECT_EQ(one.sections[0].sd, 0);
    EXPECT_EQ(one.sections[0].characteristic, 480);

    // Values that are not finite are left out and counted.
    const HomogeneousResult holes
        = HomogeneousSections({ { 0, 500 }, { 25, NAN }, { NAN, 500 }, { 50, 510 }, { INFINITY, 1 } });
    EXPECT_EQ(holes.ignored, 3);
    ASSERT_EQ(holes.sections.size(), 1u);
    EXPECT_EQ(holes.sections[0].stations, 2);

    // Order does not matter.
    std::vector<StationValue> values = Profile({ { 0, 500 }, { 1000, 650 } }, 2000, 25, 20, 7);
    const HomogeneousResult sorted = HomogeneousSections(values);
    std::reverse(values.begin(), values.end());
    const HomogeneousResult reversed = HomogeneousSections(values);
    EXPECT_EQ(Boundaries(sorted), Boundaries(reversed));

    // A lane shorter than the minimum length stays whole, however it steps.
    const HomogeneousResult shortLane = HomogeneousSections(
        { { 0, 100 }, { 10, 101 }, { 20, 100 }, { 30, 900 }, { 40, 901 }, { 50, 900 } });
    EXPECT_EQ(shortLane.sections.size(), 1u);
    // Without a minimum length the same step is a boundary.
    const HomogeneousResult noMinimum = HomogeneousSections(
        { { 0, 100 }, { 10, 101 }, { 20, 100 }, { 30, 900 }, { 40, 901 }, { 50, 900 } }, { 0, 0.95 });
    ASSERT_EQ(noMinimum.sections.size(), 2u);
    EXPECT_EQ(noMinimum.sections[1].fromM, 25);

    // Repeated drops at one station are never split apart.
    std::vector<StationValue> repeated;
    for (int i = 0; i < 40; ++i)
        for (int drop = 0; drop < 3; ++drop)
            repeated.push_back({ i * 25.0, (i < 20 ? 500.0 : 800.0) + drop * (i == 19 ? 200.0 : 1.0) });
    const HomogeneousResult r = HomogeneousSections(repeated);
    ASSERT_EQ(r.sections.size(), 2u);
    EXPECT_EQ(r.sections[0].stations % 3, 0);
}

} // namespace
} // namespace vardel
