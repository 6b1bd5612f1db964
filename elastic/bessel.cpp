#include "elastic/bessel.h"

#include <array>
#include <cmath>
#include <numbers>

namespace vardel::elastic {

namespace {

// Below this the ascending series, above it the asymptotic expansion: at 12
// the series loses about 4 digits to cancellation (largest term 4.2e3) and the
// expansion's smallest term is 1e-11, so both are good to about 1e-12.
constexpr double SeriesLimit = 12.0;
// Terms of the series in t = x²/4 up to k = 32: the last one at x = 12 is
// 36^32 / (32!)² < 1e-20. Smaller x need fewer (x < 4: 14, x < 8: 23).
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

double Series(const std::array<double, SeriesTerms> &c, double x)
{
    const double t = 0.25 * x * x;
    const int terms = x < 4.0 ? 14 : (x < 8.0 ? 23 : SeriesTerms);
    double sum = 0.0;
    for (int k = terms - 1; k >= 0; --k) {
        sum = sum * t + c[k];
    }
    return sum;
}

// Hankel's expansion: J_n(x) = sqrt(2/(πx)) (P cos χ − Q sin χ),
// χ = x − (n/2 + 1/4)π, with
//   P = 1 − (μ−1)(μ−9)/(2!(8x)²) + (μ−1)(μ−9)(μ−25)(μ−49)/(4!(8x)⁴) − …
//   Q = (μ−1)/(8x) − (μ−1)(μ−9)(μ−25)/(3!(8x)³) + …,  μ = 4n².
// Term k is term k−1 times (μ − (2k−1)²)/(8k) / x; the signs run + − − + …
// The count of terms is fixed per range of x so that the last is below 1e-13
// (x >= 12: 20; >= 20: 12; >= 40: 8; >= 100: 5).
constexpr int AsymptoticTerms = 20;

constexpr std::array<double, AsymptoticTerms + 1> AsymptoticRatios(int order)
{
    std::array<double, AsymptoticTerms + 1> r {};
    const double mu = 4.0 * order * order;
    for (int k = 1; k <= AsymptoticTerms; ++k) {
        const double odd = 2.0 * k - 1.0;
        r[k] = (mu - odd * odd) / (8.0 * k);
    }
    return r;
}

constexpr std::array<double, AsymptoticTerms + 1> J0Ratios = AsymptoticRatios(0);
constexpr std::array<double, AsymptoticTerms + 1> J1Ratios = AsymptoticRatios(1);

double Asymptotic(const std::array<double, AsymptoticTerms + 1> &ratio, double phase, double x)
{
    const int terms = x >= 100.0 ? 5 : (x >= 40.0 ? 8 : (x >= 20.0 ? 12 : AsymptoticTerms));
    const double inverse = 1.0 / x;
    double p = 1.0;
    double q = 0.0;
    double term = 1.0;
    for (int k = 1; k <= terms; ++k) {
        term *= ratio[k] * inverse;
        switch (k & 3) {
        case 1:
            q += term;
            break;
        case 2:
            p -= term;
            break;
        case 3:
            q -= term;
            break;
        default:
            p += term;
            break;
        }
    }
    // cos χ and sin χ from those of x: χ = x − phase.
    const double c = std::cos(x);
    const double s = std::sin(x);
    const double cp = std::cos(phase);
    const double sp = std::sin(phase);
    const double cosChi = c * cp + s * sp;
    const double sinChi = s * cp - c * sp;
    return std::sqrt(2.0 / std::numbers::pi * inverse) * (p * cosChi - q * sinChi);
}

} // namespace

double BesselJ0(double x)
{
    x = std::fabs(x);
    if (x < SeriesLimit) {
        return Series(J0Series, x);
    }
    return Asymptotic(J0Ratios, 0.25 * std::numbers::pi, x);
}

double BesselJ1(double x)
{
    const double sign = x < 0 ? -1.0 : 1.0;
    x = std::fabs(x);
    if (x < SeriesLimit) {
        return sign * 0.5 * x * Series(J1Series, x);
    }
    return sign * Asymptotic(J1Ratios, 0.75 * std::numbers::pi, x);
}

} // namespace vardel::elastic
