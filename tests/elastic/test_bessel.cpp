// The fast Bessel functions against the standard library's, across the
// switch from the series to the asymptotic expansion and far out.
#include "elastic/bessel.h"

#include <gtest/gtest.h>

#include <cmath>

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
