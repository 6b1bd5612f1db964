// From a measured deflection basin to the calculator's inputs R and L.
// Standard library only.
#pragma once

#include <optional>

namespace vardel {

// The radius, in metres, of the circle through the basin's lowest point
// (offset 0, deflection d0) and the two points at offsets -x and +x
// (deflection dx): R = (x² + D²) / (2 D), D = d0 − dx, in extended precision.
// Deflections in micrometres, x in millimetres (taken as 1000 x µm); the
// radius comes out in µm and is divided by 10^6. D is tiny beside x, so R is
// close to x² / (2 D), but the D² term is kept.
// No value when D <= 0 (the basin does not dip at the centre), when x <= 0,
// or when an input or the result is not finite; a rejected radius leaves the
// caller's floating-point flags as found.
//   (d0 500, dx 300, x 300)    -> D 200 µm, R = (300000² + 200²) / 400 µm = 225.0001 m
//   (d0 1200, dx 1150, x 900)  -> D 50 µm, R = 8100.000025 m
//   (d0 300, dx 300, x 300)    -> no value (flat basin)
std::optional<long double> BasinRadiusMetres(long double d0Um, long double dxUm, long double xMm);

// The arc that the strain uses spans the two sensors: L = 2x mm = x / 5 cm.
//   x 300 mm -> 60 cm
//   x 200 mm -> 40 cm
long double BasinLengthCm(long double xMm);

} // namespace vardel
