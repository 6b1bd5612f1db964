// The layered model at one wavenumber, and the quadrature over wavenumbers:
// the shared core of the response computation (layered.cpp) and the
// back-calculation (backcalc.cpp). Internal to the library.
//
// State vector at a depth, for the surface traction −J0(m r) of unit
// amplitude: Y = (2μ₀ m U, 2μ₀ m W, τ, σ) with ur = U J1(m r), uz = W J0(m r),
// σrz = τ J1(m r), σzz = σ J0(m r), μ₀ the top layer's shear modulus (so every
// entry is of order 1 whatever the units).
//
// In a layer with shear modulus μ, ν, κ = 3 − 4ν and g = μ₀/μ, with x = m s
// (s below the layer's top) and y = m t (t above its bottom), Navier's
// equations give Y = Pdec(x) e^{−x} (A, B) + Pgrow(y) e^{−y} (C, D):
//   Pdec(x)  = [ g, g (x − κ) ;  g, g x ;  −1, 2(1−ν) − x ;  −1, (1−2ν) − x ]
//   Pgrow(y) = [ −g, −g (y − κ) ;  g, g y ;  −1, 2(1−ν) − y ;  1, y − (1−2ν) ]
// (the second is the first mirrored in z). The bottom-decaying coefficients
// are (C, D) = R (A, B); the half-space below the last interface has R = 0,
// and each interface gives the R of the layer above it and the matrix T that
// carries (A, B) down: (A, B) below = T (A, B) above.
#pragma once

#include "elastic/layered.h"

#include <Eigen/Core>
#include <Eigen/LU>
#include <Eigen/QR>

#include <array>
#include <vector>

namespace vardel::elastic::detail {

using Matrix42 = Eigen::Matrix<double, 4, 2>;
using Vector4 = Eigen::Vector4d;
using Vector2 = Eigen::Vector2d;
using Matrix2 = Eigen::Matrix2d;

struct LayerConstants
{
    double thickness = 0; // mm; 0 for the last layer
    double top = 0; // depth of its top, mm
    double modulus = 0;
    double nu = 0;
    double kappa = 0; // 3 − 4ν
    double g = 0; // μ₀ / μ
    bool frictionlessBelow = false;
};

class WaveSolver
{
public:
    explicit WaveSolver(const Structure &structure);
    // For the back-calculation: new moduli, same thicknesses and ν.
    void SetModuli(const double *modulusMpa);

    int LayerCount() const { return FCount; }
    const LayerConstants &Constants(int layer) const { return FLayers[layer]; }
    double TopShearModulus() const { return FTopShear; }

    // Solves at wavenumber m > 0 for the coefficients of layers 0 to deepest.
    void Solve(double m, int deepest);
    // The state at s below the top of a layer (solved down to it).
    Vector4 State(int layer, double s) const;
    // In the top layer, at depth z: the state less that of a half-space of
    // the top layer's material, which decays as e^{−m(2h₁−z)} instead of e^{−mz}.
    Vector4 StateLessTop(double z) const;
    // The surface deflection entry (2μ₀ m W at z = 0) less the top half-space's.
    double SurfaceDeflectionLessTop() const;
    // The top layer's half-space at depth z and wavenumber m (no Solve needed).
    Vector4 TopHalfSpaceState(double m, double z) const;

private:
    Matrix42 Decaying(int layer, double x) const;
    Matrix42 Growing(int layer, double y) const;

    int FCount = 0;
    double FTopShear = 0;
    std::array<LayerConstants, MaxLayers> FLayers {};
    // Per interface, independent of m: the conditions read
    // Below (C, D) − S' (A', B') = −Q' (A, B), S' and Q' the top of the layer
    // below and the bottom of the one above (rows chosen by the bonding);
    // Annihilator · Below = 0 and Inverse · Below = I solve them by
    // elimination: T = (N S')⁻¹ N Q', R = Below⁺ (S' T − Q').
    std::array<Matrix42, MaxLayers> FBelow {};
    std::array<Matrix42, MaxLayers> FTopOfLayer {}; // Decaying(layer, 0)
    Matrix2 FFreeSurface; // the inverse of the traction rows of Decaying(0, 0)
    std::array<Eigen::Matrix<double, 2, 4>, MaxLayers> FAnnihilator {};
    std::array<Eigen::Matrix<double, 2, 4>, MaxLayers> FInverse {};
    // Per solve:
    double FWave = 0;
    std::array<double, MaxLayers> FDecay {}; // e^{−m h}
    std::array<Matrix2, MaxLayers> FReflect {}; // R
    std::array<Matrix2, MaxLayers> FTransmit {}; // T below each interface
    std::array<Vector2, MaxLayers> FTopCoefficients {}; // (A, B)
    Vector2 FTopDifference; // (A, B) of the top layer less the half-space's
};

// The wavenumbers and weights of a composite Gauss–Legendre rule on [0, end]:
// equal panels of at most `width` (at least MinPanels of them), the first one
// halved again and again towards m = 0 until its first piece is at most
// `fine`; PanelOrder points per panel.
constexpr int PanelOrder = 12;
constexpr int MinPanels = 8;
struct QuadratureRule
{
    std::vector<double> wave;
    std::vector<double> weight;
    // From node uniformFrom on, the panels are [p step, (p + 1) step] for
    // p = 1 to uniformPanels, their nodes (p + PanelNodes()[k]) step.
    std::size_t uniformFrom = 0;
    int uniformPanels = 0;
    double step = 0;
};
const double *PanelNodes(); // PanelOrder nodes on [0, 1]
QuadratureRule MakeRule(double end, double width, double fine);

// Truncation: every integrand decays at least as e^{−m d} (d the depth of
// the point, or 2h₁ − z for the difference from the top half-space) times a
// polynomial of low degree in m d, so the integral stops at m = Truncation / d,
// where e^{−Truncation} = 9e−14 leaves far below 1e−6 of the integral even
// after that polynomial (whose degree grows with the layers: 36 keeps 1e−9 at
// (m d)^4).
constexpr double Truncation = 36.0;

// The integration's controls, so that a test can tighten them all and see
// the answers stay put: the truncation above, and factors on the panel
// widths and on the finest panel near m = 0.
struct IntegrationControls
{
    double truncation = Truncation;
    double panelScale = 1.0;
    double fineScale = 1.0;
};

// Panels: each spans at most one period 2π / (r + a) of the fastest
// oscillation in J1(m a) J·(m r) (12 Gauss points integrate a cosine over a
// period to 1e−12) and at most 2π / (2 Z), Z the deepest interface, so that
// the layering's slowest exponential e^{−2 m Z} changes by at most e^{2π}
// in one; towards m = 0 they shrink to 1/(8 Zeq), where Zeq, the depth of
// the interfaces with each layer made as stiff as the last (Odemark:
// Σ h (E/E_last)^{1/3}, at least Z), is the scale on which stiff layers over
// a soft one spread the load and the integrand turns from the last layer's
// behaviour to the top layer's.
double PanelWidth(double rPlusA, double deepestInterface);
double FinestPanel(const Structure &structure);

// The closed forms of the top half-space's integrals on the surface:
//   ∫ J1(ma) J0(mr) dm / m, ∫ J1(ma) J1(mr) dm / m, ∫ J1(ma) J0(mr) dm
// (Gradshteyn & Ryzhik 6.512, 6.574; complete elliptic integrals for the
// first, r > a and r < a; the third is 1/a inside, 1/(2a) at r = a, 0 outside).
double SurfaceIntegralW(double r, double a);
double SurfaceIntegralU(double r, double a);
double SurfaceIntegralS(double r, double a);

} // namespace vardel::elastic::detail
