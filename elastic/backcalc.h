// Back-calculation: the layer moduli that make the layered model's surface
// basin match a measured one.
//
// Given the layer thicknesses, Poisson's ratios and a range of moduli per
// layer, the plate's radius and pressure, and the measured deflections at
// the sensors' offsets, Fit finds the moduli E (one per layer, within their
// ranges) that minimise the root mean square of the relative differences
//   RMS = 100 % · sqrt( Σ ((computed − measured) / measured)² / sensors ),
// then computes from the fitted structure the two critical strains under
// the plate's centre: the horizontal strain at the bottom of the top layer
// (tension positive) and the vertical strain at the top of the last layer
// (compression negative).
//
// Method: Levenberg–Marquardt on ln E (Marquardt, J. SIAM 11(2), 1963), the
// Jacobian by forward differences in ln E, of which one column comes free:
// scaling every modulus by c scales every deflection by 1/c, so the
// columns add up to −(the basin). Bounds by projection: a modulus that hits
// its bound stays there while the gradient pushes outward. The start: the
// last layer's modulus from the outermost sensor (Boussinesq's point load,
// E = (1 − ν²) q a² / (r d)), the others at the geometric middle of their
// ranges, then every modulus scaled by the factor that fits the basin best.
// The search is deterministic: the same input gives the same moduli to the
// last bit, on any thread.
#pragma once

#include "elastic/basin.h"

#include <vector>

namespace vardel::elastic {

struct ModulusRange
{
    double minMpa = 0;
    double maxMpa = 0;
};

struct BackcalcSetup
{
    std::vector<double> thicknessMm; // every layer but the last (the subgrade), top down
    std::vector<double> poisson; // every layer
    std::vector<ModulusRange> bounds; // every layer
    double plateRadiusMm = 150;
    std::vector<double> offsetsMm; // one per sensor
};

struct BackcalcResult
{
    std::vector<double> modulusMpa; // top layer first
    std::vector<double> fittedUm; // the model's basin at the offsets, µm
    double rmsPct = 0;
    std::vector<bool> onBound; // per layer: the modulus ended at its min or max
    bool fewSensors = false; // fewer sensors than layers + 1: the fit is not determined
    double strainTop = 0; // εxx at the bottom of the top layer under the centre
    double strainSubgrade = 0; // εzz at the top of the last layer under the centre
    int iterations = 0;
    int basins = 0; // forward basins computed
};

class BackCalculator
{
public:
    // Throws std::invalid_argument naming what is wrong: fewer than two layers,
    // a count that does not match, a range with min <= 0 or min > max.
    explicit BackCalculator(const BackcalcSetup &setup);

    // One basin: deflections in µm, one per offset, each > 0 and finite
    // (otherwise std::invalid_argument); pressure in MPa. Const: one
    // BackCalculator may fit basins on several threads at once.
    BackcalcResult Fit(double pressureMpa, const std::vector<double> &deflectionsUm) const;

private:
    BackcalcSetup FSetup;
    SurfaceBasin FBasin;
};

} // namespace vardel::elastic
