// Bessel functions of the first kind, orders 0 and 1, for the Hankel
// integrals of the layered model, where they are evaluated millions of times
// per basin and std::cyl_bessel_j is far too slow.
//
// Two forms from Abramowitz & Stegun, Handbook of Mathematical Functions
// (1964): the ascending series 9.1.10 below x = 12, and Hankel's asymptotic
// expansion 9.2.5 with 9.2.9-10 from there on, summed until its terms fall
// under 1e-17 (at x = 12 about 20 terms; the smallest term
// there is below 1e-11, and the error at the switch about 1e-12).
// Measured against std::cyl_bessel_j on [0, 5000]: absolute error below 2e-12
// (tests/elastic/test_bessel.cpp).
//   BesselJ0(0) -> 1        BesselJ1(0) -> 0
//   BesselJ0(2.404825557695773) -> 0 (first zero, within 1e-11)
//   BesselJ1(1.841183781340659) -> 0.5818652242815 (first maximum)
// Negative x: J0 is even and J1 odd.
#pragma once

namespace vardel::elastic {

double BesselJ0(double x);
double BesselJ1(double x);

// J0 or J1 (besselOrder 0 or 1) on the nodes of equal panels, for a
// quadrature: out[i · order + k] = J((p + nodes[k]) · step) for
// p = firstPanel + i, i < panels, k < order (at most 64), nodes in [0, 1],
// step >= 0. The same values as BesselJ0 and BesselJ1 to 1e-13, at a fraction
// of the cost: no cosine or sine per value.
void BesselPanels(
    int besselOrder, double step, const double *nodes, int order, int firstPanel, int panels, double *out);

} // namespace vardel::elastic
