#include "elastic/bessel.h"

#include <array>
#include <cmath>
#include <numbers>

namespace vardel::elastic {

namespace {

// Below this the ascending series, above it the asymptotic expansion: at 12
// the series loses about 4 digits to cancellation (largest term 4.2e3) and the
// expansion's smallest term is 1e-11, so both are good to about 1e-11.
constexpr double SeriesLimit = 12.0;
// Terms of the series in t = x²/4 up to k = 32: the last one at x = 12 is
// 36^32 / (32!)² < 1e-20.
constexpr int SeriesTerms = 33;

// c_k = (-1)^k / (k! (k + order)!), the series J_order(x) = (x/2)^order Σ c_k t^k.
constexpr std::array<double, SeriesTerms> SeriesCoefficients(int order)
{
    std::array<double, SeriesTerms> c {};
    double value = 1.0;
    for (int k = 1; k <= order; ++k) {
        value /= k;
    }
    for (int k = 0; k < SeriesTerms; ++k) {
        c[k] = value;
        value = -value / ((k + 1.0) * (k + 1.0 + order));
    }
    return c;
}

constexpr std::array<double, SeriesTerms> J0Series = SeriesCoefficients(0);
constexpr std::array<double, SeriesTerms> J1Series = SeriesCoefficients(1);

double Series(const std::array<double, SeriesTerms> &c, double t)
{
    double sum = 0.0;
    for (int k = SeriesTerms - 1; k >= 0; --k) {
        sum = sum * t + c[k];
    }
    return sum;
}

// J_n(x) = sqrt(2/(πx)) (P cos χ − Q sin χ), χ = x − (n/2 + 1/4)π, with
// P = 1 − (μ−1)(μ−9)/(2!(8x)²) + …, Q = (μ−1)/(8x) − (μ−1)(μ−9)(μ−25)/(3!(8x)³) + …,
// μ = 4n². Each term is the previous times (μ − (2k−1)²)/(k·8x); the series
// is asymptotic, so the sum stops at the smallest term if it comes first.
double Asymptotic(int order, double x)
{
    const double mu = 4.0 * order * order;
    const double eightX = 8.0 * x;
    double p = 1.0;
    double q = 0.0;
    double term = 1.0;
    double previous = 1.0;
    for (int k = 1; k < 40; ++k) {
        const double odd = 2.0 * k - 1.0;
        term *= (mu - odd * odd) / (k * eightX);
        const double size = std::fabs(term);
        if (size > previous) {
            break;
        }
        // Terms alternate between Q (odd k) and P (even k) with signs + − − + …
        const int phase = k % 4;
        if (phase == 1) {
            q += term;
        } else if (phase == 2) {
            p -= term;
        } else if (phase == 3) {
            q -= term;
        } else {
            p += term;
        }
        if (size < 1e-17) {
            break;
        }
        previous = size;
    }
    const double chi = x - (0.5 * order + 0.25) * std::numbers::pi;
    return std::sqrt(2.0 / (std::numbers::pi * x)) * (p * std::cos(chi) - q * std::sin(chi));
}

} // namespace

double BesselJ0(double x)
{
    x = std::fabs(x);
    if (x < SeriesLimit) {
        return Series(J0Series, 0.25 * x * x);
    }
    return Asymptotic(0, x);
}

double BesselJ1(double x)
{
    const double sign = x < 0 ? -1.0 : 1.0;
    x = std::fabs(x);
    if (x < SeriesLimit) {
        return sign * 0.5 * x * Series(J1Series, 0.25 * x * x);
    }
    return sign * Asymptotic(1, x);
}

} // namespace vardel::elastic
