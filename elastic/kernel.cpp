#include "elastic/kernel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vardel::elastic::detail {

WaveSolver::WaveSolver(const Structure &structure)
{
    FCount = static_cast<int>(structure.layers.size());
    double top = 0;
    for (int i = 0; i < FCount; ++i) {
        const Layer &layer = structure.layers[i];
        LayerConstants &c = FLayers[i];
        c.thickness = i + 1 < FCount ? layer.thicknessMm : 0.0;
        c.top = top;
        c.nu = layer.poisson;
        c.kappa = 3.0 - 4.0 * layer.poisson;
        c.frictionlessBelow = i + 1 < FCount && i < static_cast<int>(structure.interfaces.size())
            && structure.interfaces[i] == Interface::Frictionless;
        top += c.thickness;
    }
    double moduli[MaxLayers] = {};
    for (int i = 0; i < FCount; ++i) {
        moduli[i] = structure.layers[i].modulusMpa;
    }
    SetModuli(moduli);
}

void WaveSolver::SetModuli(const double *modulusMpa)
{
    FTopShear = modulusMpa[0] / (2.0 * (1.0 + FLayers[0].nu));
    for (int i = 0; i < FCount; ++i) {
        LayerConstants &c = FLayers[i];
        c.modulus = modulusMpa[i];
        c.g = FTopShear / (modulusMpa[i] / (2.0 * (1.0 + c.nu)));
    }
    for (int i = 0; i < FCount; ++i) {
        FTopOfLayer[i] = Decaying(i, 0.0);
    }
    FFreeSurface = FTopOfLayer[0].bottomRows<2>().inverse();
    for (int i = 0; i + 1 < FCount; ++i) {
        Matrix42 below = Growing(i, 0.0);
        if (FLayers[i].frictionlessBelow) {
            // Rows: uz, σzz, σrz above, σrz below (which has no (C, D) part).
            const Matrix42 grow = below;
            below.row(0) = grow.row(1);
            below.row(1) = grow.row(3);
            below.row(2) = grow.row(2);
            below.row(3).setZero();
        }
        FBelow[i] = below;
        const Eigen::Matrix4d q = Eigen::HouseholderQR<Matrix42>(below).householderQ();
        FAnnihilator[i] = q.rightCols<2>().transpose();
        FInverse[i] = (below.transpose() * below).inverse() * below.transpose();
    }
}

Matrix42 WaveSolver::Decaying(int layer, double x) const
{
    const LayerConstants &c = FLayers[layer];
    Matrix42 p;
    p << c.g, c.g * (x - c.kappa), //
        c.g, c.g * x, //
        -1.0, 2.0 * (1.0 - c.nu) - x, //
        -1.0, (1.0 - 2.0 * c.nu) - x;
    return p;
}

Matrix42 WaveSolver::Growing(int layer, double y) const
{
    const LayerConstants &c = FLayers[layer];
    Matrix42 p;
    p << -c.g, -c.g * (y - c.kappa), //
        c.g, c.g * y, //
        -1.0, 2.0 * (1.0 - c.nu) - y, //
        1.0, y - (1.0 - 2.0 * c.nu);
    return p;
}

void WaveSolver::Solve(double m, int deepest)
{
    FWave = m;
    const int last = FCount - 1;
    FReflect[last].setZero();
    for (int i = 0; i < last; ++i) {
        FDecay[i] = std::exp(-m * FLayers[i].thickness);
    }
    for (int i = last - 1; i >= 0; --i) {
        // The top of layer i + 1 per unit of its (A, B).
        Matrix42 below = FTopOfLayer[i + 1];
        if (i + 1 < last) {
            below += Growing(i + 1, m * FLayers[i + 1].thickness) * (FDecay[i + 1] * FReflect[i + 1]);
        }
        // The bottom of layer i: Growing(0) (C, D) + Decaying(η) e^{−η} (A, B).
        const Matrix42 decay = Decaying(i, m * FLayers[i].thickness) * FDecay[i];
        Matrix42 top = below;
        Matrix42 bottom = decay;
        if (FLayers[i].frictionlessBelow) {
            // uz and σzz continuous, σrz zero on either side.
            top.row(0) = below.row(1);
            top.row(1) = below.row(3);
            top.row(2).setZero();
            top.row(3) = below.row(2);
            bottom.row(0) = decay.row(1);
            bottom.row(1) = decay.row(3);
            bottom.row(2) = decay.row(2);
            bottom.row(3).setZero();
        }
        const Matrix2 transmit = (FAnnihilator[i] * top).inverse() * (FAnnihilator[i] * bottom);
        FTransmit[i] = transmit;
        FReflect[i] = FInverse[i] * (top * transmit - bottom);
    }
    // The surface: σrz = 0 and σzz = −1.
    Matrix42 surface = FTopOfLayer[0];
    Matrix2 reflected = Matrix2::Zero();
    if (last > 0) {
        reflected = (Growing(0, m * FLayers[0].thickness) * (FDecay[0] * FReflect[0])).bottomRows<2>();
        surface.bottomRows<2>() += reflected;
    }
    const Matrix2 traction = surface.bottomRows<2>();
    FTopCoefficients[0] = traction.inverse() * Vector2(0.0, -1.0);
    // Less the half-space: Decaying(0) (Δ) = −reflected (A, B) in the traction rows.
    FTopDifference = FFreeSurface * (-(reflected * FTopCoefficients[0]));
    for (int i = 0; i < deepest && i < last; ++i) {
        FTopCoefficients[i + 1] = FTransmit[i] * FTopCoefficients[i];
    }
}

Vector4 WaveSolver::State(int layer, double s) const
{
    const double x = FWave * s;
    Vector4 y = Decaying(layer, x) * (std::exp(-x) * FTopCoefficients[layer]);
    if (layer + 1 < FCount) {
        const double t = FWave * (FLayers[layer].thickness - s);
        y += Growing(layer, t) * (std::exp(-t) * (FReflect[layer] * FTopCoefficients[layer]));
    }
    return y;
}

Vector4 WaveSolver::StateLessTop(double z) const
{
    const double x = FWave * z;
    Vector4 y = Decaying(0, x) * (std::exp(-x) * FTopDifference);
    if (FCount > 1) {
        const double t = FWave * (FLayers[0].thickness - z);
        y += Growing(0, t) * (std::exp(-t) * (FReflect[0] * FTopCoefficients[0]));
    }
    return y;
}

double WaveSolver::SurfaceDeflectionLessTop() const
{
    if (FCount == 1) {
        return 0.0;
    }
    // Row 1 of Decaying(0, 0) is (g, 0) with g = 1; that of Growing(0, η) is (1, η).
    const double eta = FWave * FLayers[0].thickness;
    const Vector2 grown = FDecay[0] * (FReflect[0] * FTopCoefficients[0]);
    return FTopDifference[0] + grown[0] + eta * grown[1];
}

Vector4 WaveSolver::TopHalfSpaceState(double m, double z) const
{
    // Unit surface pressure on a half-space: (A, B) = (2(1 − ν), 1).
    const double x = m * z;
    return Decaying(0, x) * (std::exp(-x) * Vector2(2.0 * (1.0 - FLayers[0].nu), 1.0));
}

namespace {

struct GaussLegendre
{
    std::array<double, PanelOrder> node {}; // on [0, 1]
    std::array<double, PanelOrder> weight {};
};

// Newton's method on the Legendre polynomial from the usual cosine guesses.
GaussLegendre MakeGaussLegendre()
{
    GaussLegendre rule;
    const int n = PanelOrder;
    for (int i = 0; i < n; ++i) {
        double x = std::cos(std::numbers::pi * (i + 0.75) / (n + 0.5));
        double derivative = 0;
        for (int iteration = 0; iteration < 100; ++iteration) {
            double p0 = 1.0;
            double p1 = x;
            for (int k = 2; k <= n; ++k) {
                const double p2 = ((2.0 * k - 1.0) * x * p1 - (k - 1.0) * p0) / k;
                p0 = p1;
                p1 = p2;
            }
            derivative = n * (x * p1 - p0) / (x * x - 1.0);
            const double step = p1 / derivative;
            x -= step;
            if (std::fabs(step) < 1e-16) {
                break;
            }
        }
        rule.node[i] = 0.5 * (1.0 - x);
        rule.weight[i] = 1.0 / ((1.0 - x * x) * derivative * derivative);
    }
    return rule;
}

const GaussLegendre &PanelRule()
{
    static const GaussLegendre rule = MakeGaussLegendre();
    return rule;
}

} // namespace

const double *PanelNodes()
{
    return PanelRule().node.data();
}

QuadratureRule MakeRule(double end, double width, double fine)
{
    const GaussLegendre &gauss = PanelRule();
    const int panels = std::max(MinPanels, static_cast<int>(std::ceil(end / width)));
    const double step = end / panels;
    std::vector<double> bounds { 0.0 };
    // Halving panels towards m = 0 down to `fine`.
    double first = step;
    while (first > fine) {
        first *= 0.5;
    }
    for (double b = first; b < step * 0.75; b *= 2.0) {
        bounds.push_back(b);
    }
    for (int p = 1; p <= panels; ++p) {
        bounds.push_back(p * step);
    }
    QuadratureRule rule;
    rule.step = step;
    rule.uniformPanels = panels - 1;
    rule.uniformFrom = (bounds.size() - static_cast<std::size_t>(panels)) * PanelOrder;
    for (std::size_t p = 0; p + 1 < bounds.size(); ++p) {
        const double h = bounds[p + 1] - bounds[p];
        for (int k = 0; k < PanelOrder; ++k) {
            rule.wave.push_back(bounds[p] + gauss.node[k] * h);
            rule.weight.push_back(gauss.weight[k] * h);
        }
    }
    return rule;
}

double PanelWidth(double rPlusA, double deepestInterface)
{
    return 2.0 * std::numbers::pi / std::max(rPlusA, 2.0 * deepestInterface);
}

double FinestPanel(const Structure &structure)
{
    const std::size_t count = structure.layers.size();
    double depth = 0;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const double ratio = structure.layers[i].modulusMpa / structure.layers[count - 1].modulusMpa;
        depth += structure.layers[i].thicknessMm * std::cbrt(std::max(1.0, ratio));
    }
    return depth > 0 ? 0.125 / depth : 1e300;
}

double SurfaceIntegralW(double r, double a)
{
    if (r <= a) {
        return 2.0 / std::numbers::pi * std::comp_ellint_2(r / a);
    }
    const double k = a / r;
    return 2.0 / std::numbers::pi / k * (std::comp_ellint_2(k) - (1.0 - k * k) * std::comp_ellint_1(k));
}

double SurfaceIntegralU(double r, double a)
{
    return r <= a ? r / (2.0 * a) : a / (2.0 * r);
}

double SurfaceIntegralS(double r, double a)
{
    if (r < a) {
        return 1.0 / a;
    }
    return r == a ? 0.5 / a : 0.0;
}

} // namespace vardel::elastic::detail
