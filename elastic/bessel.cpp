#include "elastic/bessel.h"

#include <algorithm>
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
// (x >= 12: 20; >= 20: 12; >= 40: 8; >= 100: 6).
constexpr int AsymptoticTerms = 20;

// P and Q as polynomials in y = 1/x²: P = Σ p_j y^j, Q = (1/x) Σ q_j y^j, with
// p_j = (−1)^j Π_{i<=2j} r_i and q_j = (−1)^j Π_{i<=2j+1} r_i, r_i the ratios above.
constexpr int HalfTerms = AsymptoticTerms / 2;
struct AsymptoticPolynomials
{
    std::array<double, HalfTerms + 1> p {};
    std::array<double, HalfTerms> q {};
};

constexpr AsymptoticPolynomials MakeAsymptotic(int order)
{
    AsymptoticPolynomials poly;
    const double mu = 4.0 * order * order;
    double product = 1.0;
    poly.p[0] = 1.0;
    for (int k = 1; k <= AsymptoticTerms; ++k) {
        const double odd = 2.0 * k - 1.0;
        product *= (mu - odd * odd) / (8.0 * k);
        const int j = k / 2;
        const double sign = j % 2 == 0 ? 1.0 : -1.0;
        if (k % 2 == 1) {
            poly.q[(k - 1) / 2] = sign * product;
        } else {
            poly.p[j] = sign * product;
        }
    }
    return poly;
}

constexpr AsymptoticPolynomials J0Asymptotic = MakeAsymptotic(0);
constexpr AsymptoticPolynomials J1Asymptotic = MakeAsymptotic(1);

// With cos x and sin x given (cosX, sinX).
double Asymptotic(const AsymptoticPolynomials &poly, double phase, double x, double cosX, double sinX)
{
    // Terms kept: all 20 from 12, 12 from 20, 8 from 40, 6 from 100.
    const int half = x >= 100.0 ? 3 : (x >= 40.0 ? 4 : (x >= 20.0 ? 6 : HalfTerms));
    const double inverse = 1.0 / x;
    const double y = inverse * inverse;
    double p = poly.p[half];
    double q = poly.q[half - 1];
    for (int j = half - 1; j >= 0; --j) {
        p = p * y + poly.p[j];
    }
    for (int j = half - 2; j >= 0; --j) {
        q = q * y + poly.q[j];
    }
    q *= inverse;
    // cos χ and sin χ from those of x: χ = x − phase.
    const double cp = std::cos(phase);
    const double sp = std::sin(phase);
    const double cosChi = cosX * cp + sinX * sp;
    const double sinChi = sinX * cp - cosX * sp;
    return std::sqrt(2.0 / std::numbers::pi * inverse) * (p * cosChi - q * sinChi);
}

} // namespace

double BesselJ0(double x)
{
    x = std::fabs(x);
    if (x < SeriesLimit) {
        return Series(J0Series, x);
    }
    return Asymptotic(J0Asymptotic, 0.25 * std::numbers::pi, x, std::cos(x), std::sin(x));
}

double BesselJ1(double x)
{
    const double sign = x < 0 ? -1.0 : 1.0;
    x = std::fabs(x);
    if (x < SeriesLimit) {
        return sign * 0.5 * x * Series(J1Series, x);
    }
    return sign * Asymptotic(J1Asymptotic, 0.75 * std::numbers::pi, x, std::cos(x), std::sin(x));
}

void BesselPanels(
    int besselOrder, double step, const double *nodes, int order, int firstPanel, int panels, double *out)
{
    const bool one = besselOrder == 1;
    // cos and sin of x = (p + t) step by angle addition: those of t step once
    // per node, those of p step carried from panel to panel by a rotation
    // through step, and computed afresh every 32 panels so that rounding
    // cannot pile up.
    std::array<double, 64> nodeCos {}, nodeSin {};
    const int count = std::min(order, 64);
    for (int k = 0; k < count; ++k) {
        nodeCos[k] = std::cos(nodes[k] * step);
        nodeSin[k] = std::sin(nodes[k] * step);
    }
    const double stepCos = std::cos(step);
    const double stepSin = std::sin(step);
    double panelCos = 0;
    double panelSin = 0;
    for (int i = 0; i < panels; ++i) {
        const int p = firstPanel + i;
        if (i % 32 == 0) {
            panelCos = std::cos(p * step);
            panelSin = std::sin(p * step);
        }
        for (int k = 0; k < count; ++k) {
            const double x = (p + nodes[k]) * step;
            double &value = out[static_cast<std::size_t>(i) * count + k];
            if (x < SeriesLimit) {
                value = one ? 0.5 * x * Series(J1Series, x) : Series(J0Series, x);
            } else {
                const double c = panelCos * nodeCos[k] - panelSin * nodeSin[k];
                const double s = panelSin * nodeCos[k] + panelCos * nodeSin[k];
                value = one ? Asymptotic(J1Asymptotic, 0.75 * std::numbers::pi, x, c, s)
                            : Asymptotic(J0Asymptotic, 0.25 * std::numbers::pi, x, c, s);
            }
        }
        const double rotatedCos = panelCos * stepCos - panelSin * stepSin;
        panelSin = panelSin * stepCos + panelCos * stepSin;
        panelCos = rotatedCos;
    }
}

} // namespace vardel::elastic
