// The fast Bessel functions against the standard library's, across the
// switch from the series to the asymptotic expansion and far out.
#include "elastic/bessel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using vardel::elastic::BesselJ0;
using vardel::elastic::BesselJ1;

TEST(Bessel, MatchesTheStandardLibrary)
{
    struct Range
    {
        double from, to, step;
    };
    // Dense around the switch at 12, then sampled up to the largest m r the
    // model meets (a 3 m offset at the truncation of a shallow point).
    for (const Range range :
        { Range { 0, 30, 0.0137 }, Range { 11.9, 12.1, 1e-4 }, Range { 30, 5000, 1.37 } }) {
        for (double x = range.from; x <= range.to; x += range.step) {
            ASSERT_NEAR(BesselJ0(x), std::cyl_bessel_j(0.0, x), 2e-12) << "x = " << x;
            ASSERT_NEAR(BesselJ1(x), std::cyl_bessel_j(1.0, x), 2e-12) << "x = " << x;
        }
    }
}

TEST(Bessel, HeaderExamplesAndParity)
{
    EXPECT_EQ(BesselJ0(0), 1.0);
    EXPECT_EQ(BesselJ1(0), 0.0);
    EXPECT_NEAR(BesselJ0(2.404825557695773), 0.0, 1e-11);
    EXPECT_NEAR(BesselJ1(1.841183781340659), 0.5818652242815, 1e-12);
    for (const double x : { 0.3, 7.0, 12.0, 40.0 }) {
        EXPECT_EQ(BesselJ0(-x), BesselJ0(x));
        EXPECT_EQ(BesselJ1(-x), -BesselJ1(x));
    }
}

// The panel form carries cos and sin from panel to panel; its values must be
// those of the one-by-one functions, across the switch at 12 and after many
// panels.
TEST(Bessel, PanelsMatchOneByOne)
{
    const double nodes[] = { 0.013, 0.2, 0.5, 0.77, 0.998 };
    for (const double step : { 0.0, 0.37, 3.1, 40.0 }) {
        std::vector<double> j0(200 * 5), j1(200 * 5);
        vardel::elastic::BesselPanels(0, step, nodes, 5, 1, 200, j0.data());
        vardel::elastic::BesselPanels(1, step, nodes, 5, 1, 200, j1.data());
        for (int i = 0; i < 200; ++i) {
            for (int k = 0; k < 5; ++k) {
                const double x = (1 + i + nodes[k]) * step;
                ASSERT_NEAR(j0[i * 5 + k], BesselJ0(x), 1e-13) << "x = " << x;
                ASSERT_NEAR(j1[i * 5 + k], BesselJ1(x), 1e-13) << "x = " << x;
            }
        }
    }
}
