// The surface deflection basin of a layered road under one circular plate:
// the forward model that a deflectometer measurement is compared with.
// Prepared once for a geometry (layer thicknesses, Poisson's ratios, plate
// radius, sensor offsets), it computes the basin for any moduli; everything
// that does not depend on the moduli (the wavenumbers and the Bessel
// factors of every sensor) is computed at construction.
//
// The deflections are the same as ComputeResponses' uz at (offset, 0, 0),
// to 1e-9 mm, as long as the moduli stay within the ratio the basin was
// prepared for (the quadrature resolves structures up to that stiffness
// contrast; beyond it, accuracy degrades gracefully).
#pragma once

#include "elastic/layered.h"

#include <vector>

namespace vardel::elastic {

struct BasinGeometry
{
    std::vector<double> thicknessMm; // every layer but the last, top down
    std::vector<double> poisson; // every layer, top down
    double plateRadiusMm = 150;
    std::vector<double> offsetsMm; // from the plate's centre, >= 0
};

class SurfaceBasin
{
public:
    // `stiffest` holds, per layer, the largest modulus it will be given, and
    // `softestLast` the smallest for the last layer: they set how fine the
    // quadrature must be near m = 0. Throws std::invalid_argument on an
    // invalid geometry.
    SurfaceBasin(const BasinGeometry &geometry, const std::vector<double> &stiffest, double softestLast);

    int LayerCount() const { return static_cast<int>(FGeometry.poisson.size()); }
    const BasinGeometry &Geometry() const { return FGeometry; }

    // Deflections in mm at the offsets, for moduli in MPa (one per layer)
    // and the plate's pressure in MPa. Const and without shared state: one
    // SurfaceBasin may serve several threads.
    void Deflections(const double *modulusMpa, double pressureMpa, double *deflectionMm) const;

private:
    BasinGeometry FGeometry;
    Structure FStructure; // thicknesses and ν; moduli set per call
    std::vector<double> FWave; // the quadrature's wavenumbers
    // Per wavenumber k and sensor j: weight · J1(m a) · J0(m r) / m, stored
    // k-major so that a basin is one pass over it.
    std::vector<double> FFactor;
    std::vector<double> FSurfaceW; // the top half-space's closed-form integral per sensor
};

} // namespace vardel::elastic
